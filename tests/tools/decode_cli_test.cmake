# zulcodec decode and bounds from the command line: results, exit codes and
# the files written (none on failure).
#   TOOL: the zulcodec binary   PHOTO: a JPEG   OUT: a scratch directory
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_support.cmake)

# The main job: a rotated NV21 target and its preview.
run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/a.yuv --size 720x1080 --format nv21 --rotate 90 --png ${OUT}/a.png)
file(SIZE ${OUT}/a.yuv size)
if(NOT size EQUAL 1166400)
  message(FATAL_ERROR "NV21 720x1080 should be 1166400 bytes, got ${size}")
endif()
file(READ ${OUT}/a.png signature LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "not a PNG: ${signature}")
endif()
# A crop of an odd size into a 4:2:0 layout.
run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/b.yuv --size 641x481 --format i420 --crop 10,20,651,501)
file(SIZE ${OUT}/b.yuv size)
if(NOT size EQUAL 462481)
  message(FATAL_ERROR "I420 641x481 should be 462481 bytes, got ${size}")
endif()

# Failures write nothing.
run(1 "result 0x1008" decode ${OUT}/missing.jpg -o ${OUT}/c.yuv --size 64x48 --format nv21)
run(1 "result 0x2" decode ${PHOTO} -o ${OUT}/c.yuv --size 64x48 --format nv21 --crop 0,0,1601,10)
if(EXISTS ${OUT}/c.yuv)
  message(FATAL_ERROR "a failed decode wrote its output")
endif()
# Refused arguments.
run(2 "cannot be combined" decode ${PHOTO} -o ${OUT}/d.yuv --size 64x48 --format nv21 --rotate 90 --crop 0,0,8,8)
run(2 "--rotate" decode ${PHOTO} -o ${OUT}/d.yuv --size 64x48 --format nv21 --rotate 45)
run(2 "--size" decode ${PHOTO} -o ${OUT}/d.yuv --size 0x48 --format nv21)
run(2 "--format" decode ${PHOTO} -o ${OUT}/d.yuv --size 64x48 --format rgb)

# Bounds are rounded up to even.
run(0 "width 1600\nheight 1068\nresult 0x0" bounds ${PHOTO})
file(REMOVE_RECURSE ${OUT})
