# zulcodec encode from the command line: a raw frame made by zulcodec decode
# goes back to JPEG, and that file decodes and reports its size; refused
# inputs and failures write nothing.
#   TOOL: the zulcodec binary   PHOTO: a JPEG   CAMERA: a camera file with a
#   thumbnail   OUT: a scratch directory
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_support.cmake)

function(expect_jpeg path)
  file(READ ${path} head LIMIT 2 HEX)
  file(SIZE ${path} size)
  math(EXPR tail_at "${size} - 2")
  file(READ ${path} tail OFFSET ${tail_at} LIMIT 2 HEX)
  if(NOT head STREQUAL "ffd8" OR NOT tail STREQUAL "ffd9")
    message(FATAL_ERROR "${path} is not a whole JPEG: ${head} .. ${tail}")
  endif()
endfunction()

# Even and odd sizes, semi-planar and planar.
run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/a.nv21 --size 640x480 --format nv21)
run(0 "result 0x0\nsize [1-9][0-9]*\nbits per pixel [0-9.]+\ntime" encode ${OUT}/a.nv21 -o ${OUT}/a.jpg --size 640x480 --format nv21 --quality 90)
expect_jpeg(${OUT}/a.jpg)
run(0 "width 640\nheight 480\nresult 0x0" bounds ${OUT}/a.jpg)
run(0 "result 0x0" decode ${OUT}/a.jpg -o ${OUT}/a2.nv21 --size 640x480 --format nv21)
run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/b.i420 --size 641x481 --format i420)
run(0 "result 0x0" encode ${OUT}/b.i420 -o ${OUT}/b.jpg --size 641x481 --format i420)
expect_jpeg(${OUT}/b.jpg)
run(0 "width 642\nheight 482" bounds ${OUT}/b.jpg)

# The encoder's own settings: without them the direct path writes the
# façade's bytes; the rounding quantiser gives a different, larger file;
# a restart interval adds DRI and RST markers and the file still decodes.
run(0 "result 0x0" encode ${OUT}/a.nv21 -o ${OUT}/d.jpg --size 640x480 --format nv21 --quality 90 --restart 0)
file(READ ${OUT}/a.jpg facade HEX)
file(READ ${OUT}/d.jpg direct HEX)
if(NOT facade STREQUAL direct)
  message(FATAL_ERROR "--restart 0 wrote other bytes than the façade")
endif()
run(0 "result 0x0" encode ${OUT}/a.nv21 -o ${OUT}/hq.jpg --size 640x480 --format nv21 --quality 90 --hq)
expect_jpeg(${OUT}/hq.jpg)
file(SIZE ${OUT}/a.jpg facade_size)
file(SIZE ${OUT}/hq.jpg hq_size)
if(NOT hq_size GREATER facade_size)
  message(FATAL_ERROR "--hq: ${hq_size} bytes, not more than the truncating quantiser's ${facade_size}")
endif()
run(0 "result 0x0" encode ${OUT}/a.nv21 -o ${OUT}/rst.jpg --size 640x480 --format nv21 --restart 4 --hq)
expect_jpeg(${OUT}/rst.jpg)
file(READ ${OUT}/rst.jpg rst HEX)
string(FIND "${rst}" "ffdd00040004" dri)
string(FIND "${rst}" "ffd7" rst7)
if(dri LESS 0 OR rst7 LESS 0)
  message(FATAL_ERROR "--restart 4: no DRI of 4 MCUs or no RST7 marker")
endif()
run(0 "result 0x0" decode ${OUT}/rst.jpg -o ${OUT}/rst.nv21 --size 640x480 --format nv21)

# A camera file's EXIF data and thumbnail carried into an encode of another
# size: exiftool reads the camera's Make and thumbnail and the encoded size,
# the encoder's JFIF segment has given way and djpeg decodes the file. A
# source without EXIF adds nothing.
find_program(EXIFTOOL exiftool)
find_program(DJPEG djpeg)
if(NOT EXIFTOOL OR NOT DJPEG)
  message(FATAL_ERROR "exiftool (libimage-exiftool-perl) and djpeg (libjpeg-turbo-progs) are needed")
endif()
run(0 "result 0x0\nsize [1-9][0-9]*\n.*exif [1-9][0-9]*\nthumbnail 160x120\n" encode ${OUT}/a.nv21 -o ${OUT}/e.jpg
    --size 640x480 --format nv21 --exif-from ${CAMERA})
execute_process(COMMAND ${EXIFTOOL} -j -n -Make -ExifImageWidth -ExifImageHeight -JFIFVersion -ThumbnailLength ${OUT}/e.jpg
                OUTPUT_VARIABLE tags RESULT_VARIABLE rc)
execute_process(COMMAND ${EXIFTOOL} -n -ThumbnailLength -s3 ${CAMERA} OUTPUT_VARIABLE source_thumb)
string(STRIP "${source_thumb}" source_thumb)
if(NOT rc EQUAL 0 OR NOT tags MATCHES "\"Make\": \"Canon\"" OR NOT tags MATCHES "\"ExifImageWidth\": 640"
   OR NOT tags MATCHES "\"ExifImageHeight\": 480" OR tags MATCHES "JFIFVersion"
   OR NOT tags MATCHES "\"ThumbnailLength\": ${source_thumb}")
  message(FATAL_ERROR "--exif-from: exiftool reads ${tags}")
endif()
execute_process(COMMAND ${DJPEG} -outfile ${OUT}/e.ppm ${OUT}/e.jpg RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err)
  message(FATAL_ERROR "--exif-from: djpeg exit ${rc}: ${err}")
endif()
run(0 "exif 0\nthumbnail 0x0\n" encode ${OUT}/a.nv21 -o ${OUT}/plain.jpg --size 640x480 --format nv21 --quality 90
    --exif-from ${OUT}/d.jpg)
file(READ ${OUT}/plain.jpg plain HEX)
file(READ ${OUT}/d.jpg direct HEX)
if(NOT plain STREQUAL direct)
  message(FATAL_ERROR "--exif-from a file without EXIF changed the output")
endif()
run(1 "result 0x3" encode ${OUT}/a.nv21 -o ${OUT}/c.jpg --size 640x480 --format nv21 --exif-from ${OUT}/a.nv21)

# Refusals and failures write nothing.
run(2 "--restart" encode ${OUT}/a.nv21 -o ${OUT}/c.jpg --size 640x480 --format nv21 --restart x)
run(2 "even" encode ${OUT}/b.i420 -o ${OUT}/c.jpg --size 641x481 --format i420 --hq)
run(2 "needs" encode ${OUT}/a.nv21 -o ${OUT}/c.jpg --size 641x481 --format nv21)
run(2 "--format" encode ${OUT}/a.nv21 -o ${OUT}/c.jpg --size 640x480 --format i444)
run(2 "--quality" encode ${OUT}/a.nv21 -o ${OUT}/c.jpg --size 640x480 --format nv21 --quality 0)
run(1 "result 0x1007" encode ${OUT}/a.nv21 -o ${OUT}/missing/c.jpg --size 640x480 --format nv21)
if(EXISTS ${OUT}/c.jpg OR EXISTS ${OUT}/missing)
  message(FATAL_ERROR "a refused encode wrote its output")
endif()

# A device is written directly and its failure reported; a failed write
# over an existing file leaves it and no temporary behind.
run(1 "result 0x1007" encode ${OUT}/a.nv21 -o /dev/full --size 640x480 --format nv21)
run(0 "result 0x0" encode ${OUT}/a.nv21 -o /dev/null --size 640x480 --format nv21)
file(READ ${OUT}/a.jpg before HEX)
execute_process(COMMAND sh -c "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\""
                  ${TOOL} encode ${OUT}/a.nv21 -o ${OUT}/a.jpg --size 640x480 --format nv21 --quality 100
                RESULT_VARIABLE rc OUTPUT_VARIABLE text)
file(READ ${OUT}/a.jpg after HEX)
file(GLOB left ${OUT}/.a.jpg.*)
if(NOT rc EQUAL 1 OR NOT text MATCHES "result 0x1007" OR NOT before STREQUAL after OR left)
  message(FATAL_ERROR "a write over the file size limit: exit ${rc}, ${text}, left ${left}")
endif()
file(REMOVE_RECURSE ${OUT})
