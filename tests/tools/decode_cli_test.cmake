# zulcodec decode and bounds from the command line: results, exit codes and
# the files written (none on failure).
#   TOOL: the zulcodec binary   PHOTO: a JPEG   OUT: a scratch directory
#   TWINS: the codec fixture directory, whose progressive and multi-scan
#   files are lossless jpegtran twins of two baseline files there
#   RESTART: a JPEG with restart markers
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

# A progressive or multi-scan twin has the baseline file's coefficients, and
# at half size and below the decoder's transforms give the same samples on
# both routes: the NV21 files, plain and turned, are identical. (The scale
# is chosen against the turned target, so the turned sizes are small in
# both directions.)
foreach(pair "progressive_1001x601;yuv422_1001x601;500x300;150x250"
             "multiscan_203x77;yuv420_203x77;100x38;38x38")
  list(GET pair 0 twin)
  list(GET pair 1 base)
  list(GET pair 2 plain)
  list(GET pair 3 turned)
  foreach(job "0;${plain}" "90;${turned}")
    list(GET job 0 angle)
    list(GET job 1 size)
    foreach(file ${twin} ${base})
      run(0 "result 0x0" decode ${TWINS}/${file}.jpg -o ${OUT}/${file}_${angle}.yuv --size ${size}
          --format nv21 --rotate ${angle})
    endforeach()
    file(SHA256 ${OUT}/${twin}_${angle}.yuv got)
    file(SHA256 ${OUT}/${base}_${angle}.yuv want)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "${twin} at ${size}, rotated ${angle}, differs from ${base}")
    endif()
  endforeach()
  # So are the decoder's planes at 1/4.
  foreach(file ${twin} ${base})
    run(0 "result 0x0" planes ${TWINS}/${file}.jpg --scale 4 -o ${OUT}/${file}.planes)
  endforeach()
  file(SHA256 ${OUT}/${twin}.planes got)
  file(SHA256 ${OUT}/${base}.planes want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the planes of ${twin} at 1/4 differ from those of ${base}")
  endif()
endforeach()

# On several threads the main job and the planes are those of one thread:
# a small target, and targets of several bands of conversion rows (straight,
# turned, odd) whose conversion is shared among the threads too.
foreach(threads 1 2 3 4)
  run(0 "result 0x0" decode ${RESTART} -o ${OUT}/rst_${threads}.yuv --size 80x50 --format nv21 --threads ${threads})
  run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/main_${threads}.yuv --size 640x480 --format nv21 --threads ${threads})
  run(0 "result 0x0" decode ${PHOTO} -o ${OUT}/turned_${threads}.yuv --size 481x641 --format nv21 --rotate 90
      --threads ${threads})
  run(0 "result 0x0" planes ${RESTART} --scale 1 --threads ${threads} -o ${OUT}/rst_${threads}.planes)
endforeach()
foreach(kind rst.yuv main.yuv turned.yuv rst.planes)
  string(REPLACE "." "_1." want_file ${kind})
  file(SHA256 ${OUT}/${want_file} want)
  foreach(threads 2 3 4)
    string(REPLACE "." "_${threads}." got_file ${kind})
    file(SHA256 ${OUT}/${got_file} got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "the ${kind} output on ${threads} threads differs from the one on 1")
    endif()
  endforeach()
endforeach()

# info lists the scans of progressive and multi-scan files, in file order.
run(0 "scan mode 2 [^\n]*\n.*blocks per mcu 6\nscans 2\nscan 1 components 0 ss 0 se 63 ah 0 al 0\nscan 2 components 1,2 ss 0 se 63 ah 0 al 0\n$"
    info ${TWINS}/multiscan_203x77.jpg)
run(0 "scans 10\nscan 1 components 0,1,2 ss 0 se 0 ah 0 al 1\nscan 2 components 0 ss 1 se 5 ah 0 al 2\n.*scan 10 components 0 ss 1 se 63 ah 1 al 0\n$"
    info ${TWINS}/progressive_1001x601.jpg)
execute_process(COMMAND ${TOOL} info ${TWINS}/yuv420_203x77.jpg OUTPUT_VARIABLE out)
if(out MATCHES "\nscans? [0-9]")
  message(FATAL_ERROR "a single-scan file lists scans:\n${out}")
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
run(2 "--threads" decode ${PHOTO} -o ${OUT}/d.yuv --size 64x48 --format nv21 --threads 0)
run(2 "--threads" planes ${PHOTO} --scale 1 --threads 33 -o ${OUT}/d.planes)

# Bounds are rounded up to even.
run(0 "width 1600\nheight 1068\nresult 0x0" bounds ${PHOTO})
file(REMOVE_RECURSE ${OUT})
