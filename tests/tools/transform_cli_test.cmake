# zulcodec transform from the command line: turns, trimming, refusals with
# their reasons, re-coding with the source's tables, the index it writes
# (the block zulcodec index builds on the output), appending, exit codes,
# and no file on failure.
#   TOOL: the zulcodec binary   JPEG: a 157x99 4:2:0 file (10 x 7 MCUs)
#   CAMERA: an 800x600 camera file with EXIF
#   DJPEG, JPEGINFO: the references   OUT: a scratch directory
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_support.cmake)

function(expect_missing path)
  if(EXISTS ${path})
    message(FATAL_ERROR "a failed run wrote ${path}")
  endif()
endfunction()

function(expect_accepted path)
  execute_process(COMMAND ${JPEGINFO} -c ${path} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "jpeginfo -c rejects ${path}: ${out}")
  endif()
  execute_process(COMMAND ${DJPEG} -outfile ${OUT}/check.ppm ${path} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "djpeg on ${path}: ${rc} ${err}")
  endif()
endfunction()

# The last `bytes` bytes of djpeg's unsmoothed picture of `path`, in hex.
function(picture path bytes var)
  execute_process(COMMAND ${DJPEG} -nosmooth -pnm -outfile ${OUT}/pic.ppm ${path} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "djpeg failed on ${path}")
  endif()
  file(SIZE ${OUT}/pic.ppm size)
  math(EXPR offset "${size} - ${bytes}")
  file(READ ${OUT}/pic.ppm hex OFFSET ${offset} HEX)
  set(${var} ${hex} PARENT_SCOPE)
endfunction()

# Neither side is whole MCUs: every turn is refused with a hint, and
# trimming drops the partial row (90), column (270) or both (180).
foreach(angle 90 180 270)
  run(1 "result 0x8008.*--trim" transform ${JPEG} --rotate ${angle} -o ${OUT}/r${angle}.jpg)
  expect_missing(${OUT}/r${angle}.jpg)
endforeach()
run(0 "result 0x0\n99x144\n" transform ${JPEG} --rotate 270 --trim -o ${OUT}/r270.jpg)
expect_accepted(${OUT}/r270.jpg)
run(0 "result 0x0\n96x157\n" transform ${JPEG} --rotate 90 --trim -o ${OUT}/r90.jpg)
expect_accepted(${OUT}/r90.jpg)
run(0 "result 0x0\n144x96\n" transform ${JPEG} --rotate 180 --trim --restart 3 -o ${OUT}/r180.jpg)
expect_accepted(${OUT}/r180.jpg)

# The source's tables, and the index of the output with interval 1.
run(0 "result 0x0\n157x99\n" transform ${JPEG} --tables source --index ${OUT}/ours.idx -o ${OUT}/same.jpg)
run(0 "entries 70" index ${OUT}/same.jpg -o ${OUT}/built.idx --interval 1)
file(READ ${OUT}/ours.idx ours HEX)
file(READ ${OUT}/built.idx built HEX)
if(NOT ours STREQUAL built)
  message(FATAL_ERROR "the index written while transforming differs from the one built on the file")
endif()

# Appending: two attachable 144x96 images, and a third behind those.
run(0 "result 0x0" transform ${JPEG} --rotate 180 --trim --attachable -o ${OUT}/top.jpg)
run(0 "result 0x0\n144x192\n" transform ${OUT}/top.jpg --append ${OUT}/top.jpg --attachable -o ${OUT}/two.jpg)
run(0 "result 0x0\n144x288\n" transform ${OUT}/two.jpg --append ${OUT}/top.jpg -o ${OUT}/three.jpg)
expect_accepted(${OUT}/three.jpg)
picture(${OUT}/top.jpg 41472 one)
picture(${OUT}/three.jpg 124416 stacked)
if(NOT stacked STREQUAL "${one}${one}${one}")
  message(FATAL_ERROR "the appended picture is not the three pictures stacked")
endif()
# Without a record behind it the last file cannot take more.
run(1 "result 0x8010" transform ${OUT}/three.jpg --append ${OUT}/top.jpg -o ${OUT}/four.jpg)
expect_missing(${OUT}/four.jpg)

# --copy all keeps the source's APPn and COM segments (an EXIF block here);
# --copy none writes JFIF APP0 alone.
run(0 "result 0x0\n800x600\n" transform ${CAMERA} --copy all -o ${OUT}/copied.jpg)
expect_accepted(${OUT}/copied.jpg)
file(READ ${OUT}/copied.jpg head LIMIT 64 HEX)
if(NOT head MATCHES "ffe1....457869660000")
  message(FATAL_ERROR "--copy all lost the EXIF segment: ${head}")
endif()
run(0 "result 0x0" transform ${CAMERA} --copy none -o ${OUT}/plain.jpg)
file(READ ${OUT}/plain.jpg head LIMIT 11 HEX)
if(NOT head MATCHES "^ffd8ffe0....4a46494600")
  message(FATAL_ERROR "--copy none wrote no JFIF APP0 first: ${head}")
endif()

# A source cut short.
execute_process(COMMAND head -c 2000 ${JPEG} OUTPUT_FILE ${OUT}/cut.jpg)
run(1 "ends before the last MCU" transform ${OUT}/cut.jpg -o ${OUT}/cut_out.jpg)
expect_missing(${OUT}/cut_out.jpg)

# Usage errors.
run(2 "usage" transform ${JPEG} --rotate 45 -o ${OUT}/x.jpg)
run(2 "usage" transform ${JPEG} --attachable --restart 2 -o ${OUT}/x.jpg)
run(2 "usage" transform ${JPEG} --append ${JPEG} --rotate 90 -o ${OUT}/x.jpg)
run(2 "usage" transform ${JPEG})
