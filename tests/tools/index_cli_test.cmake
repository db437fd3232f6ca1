# zulcodec index and region from the command line: the block's facts, the
# region's windows against the planes the decoder writes for the whole
# image, exit codes, and no file on failure.
#   TOOL: the zulcodec binary   JPEG: a 157x99 4:2:0 file (10 x 7 MCUs)
#   OTHER: a JPEG of another MCU grid   PROGRESSIVE: a progressive JPEG
#   TWIN: a progressive jpegtran twin of JPEG (the same coefficients, so the
#   same samples at 1/2)
#   OUT: a scratch directory
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_support.cmake)

function(expect_size path bytes)
  file(SIZE ${path} size)
  if(NOT size EQUAL bytes)
    message(FATAL_ERROR "${path}: ${size} bytes, expected ${bytes}")
  endif()
endfunction()

function(expect_missing path)
  if(EXISTS ${path})
    message(FATAL_ERROR "a failed run wrote ${path}")
  endif()
endfunction()

# Index blocks: 16 + entries x (2 x 3 + 4) bytes.
run(0 "interval 1\nentries 70\nbytes 716\nresult 0x0\n" index ${JPEG} -o ${OUT}/all.idx)
expect_size(${OUT}/all.idx 716)
file(READ ${OUT}/all.idx magic LIMIT 4 HEX)
if(NOT magic STREQUAL "0d0c1018")
  message(FATAL_ERROR "index magic ${magic}")
endif()
run(0 "interval 3\nentries 28\nbytes 296" index ${JPEG} -o ${OUT}/three.idx --interval 3)
run(0 "interval 10\nentries 7\nbytes 86" index ${JPEG} -o ${OUT}/tiny.idx --budget 1)
run(0 "interval 1\nentries 6" index ${OTHER} -o ${OUT}/other.idx)
run(1 "result 0x8008" index ${PROGRESSIVE} -o ${OUT}/p.idx)
expect_missing(${OUT}/p.idx)
run(2 "usage" index ${JPEG} -o ${OUT}/x.idx --interval 2 --budget 100)

# `planes` at 1/2: Y 79x50, Cb and Cr 40x25.
run(0 "result 0x0" planes ${JPEG} --scale 2 -o ${OUT}/planes.yuv)
# The windows of rectangle 17,9,100,77 at 1/2 cut from those planes.
set(expected "")
foreach(window "0;79;8;4;42;35" "3950;40;4;2;21;18" "4950;40;4;2;21;18")
  list(GET window 0 base)
  list(GET window 1 pitch)
  list(GET window 2 x)
  list(GET window 3 y)
  list(GET window 4 w)
  list(GET window 5 h)
  math(EXPR last "${y} + ${h} - 1")
  foreach(row RANGE ${y} ${last})
    math(EXPR offset "${base} + ${row} * ${pitch} + ${x}")
    file(READ ${OUT}/planes.yuv bytes OFFSET ${offset} LIMIT ${w} HEX)
    string(APPEND expected "${bytes}")
  endforeach()
endforeach()
foreach(index "" "--index;${OUT}/all.idx" "--index;${OUT}/three.idx" "--index;${OUT}/tiny.idx")
  file(REMOVE ${OUT}/r.yuv)
  run(0 "plane 0 8,4 42x35\nplane 1 4,2 21x18\nplane 2 4,2 21x18\nresult 0x0\ntime"
      region ${JPEG} --rect 17,9,100,77 --scale 2 ${index} -o ${OUT}/r.yuv)
  file(READ ${OUT}/r.yuv got HEX)
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "region ${index}: the windows differ from the planes")
  endif()
endforeach()
# The progressive twin, without an index, gives the same windows.
file(REMOVE ${OUT}/r.yuv)
run(0 "plane 0 8,4 42x35\nplane 1 4,2 21x18\nplane 2 4,2 21x18\nresult 0x0\ntime"
    region ${TWIN} --rect 17,9,100,77 --scale 2 -o ${OUT}/r.yuv)
file(READ ${OUT}/r.yuv got HEX)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "region of the progressive twin: the windows differ from the planes")
endif()
# The whole image at 1/8 is the whole planes.
run(0 "plane 0 0,0 20x13\nplane 1 0,0 10x7" region ${JPEG} --rect 0,0,157,99 --scale 8 -o ${OUT}/whole.yuv)
run(0 "result 0x0" planes ${JPEG} --scale 8 -o ${OUT}/planes8.yuv)
file(READ ${OUT}/whole.yuv got HEX)
file(READ ${OUT}/planes8.yuv want HEX)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "region of the whole image differs from the planes")
endif()

# Rectangles outside the image, empty ones and bad arguments: exit 2.
foreach(rect "0,0,158,99" "0,0,157,100" "10,10,10,20" "20,10,10,20" "0,0,1")
  run(2 "" region ${JPEG} --rect ${rect} --scale 1 -o ${OUT}/bad.yuv)
endforeach()
run(2 "usage" region ${JPEG} --rect 0,0,8,8 --scale 3 -o ${OUT}/bad.yuv)
expect_missing(${OUT}/bad.yuv)
# Another image's index, or an index for a progressive file: 0x8008, exit 1.
run(1 "result 0x8008" region ${JPEG} --rect 0,0,8,8 --scale 1 --index ${OUT}/other.idx -o ${OUT}/bad.yuv)
run(1 "result 0x8008" region ${PROGRESSIVE} --rect 0,0,8,8 --scale 1 --index ${OUT}/all.idx -o ${OUT}/bad.yuv)
expect_missing(${OUT}/bad.yuv)
file(REMOVE_RECURSE ${OUT})
