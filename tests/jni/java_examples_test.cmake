# The Java examples run as a user runs them: DecodeToPng's NV21 bytes equal
# zulcodec decode's for the same job, its PNG is within 2 per channel of
# zulcodec's preview (the two convert to RGB separately), and EncodeFromFile
# writes a JPEG that djpeg decodes at the right size.
#   JAVA, CLASSPATH (jars of the classes and the examples), LIBDIR (holds the
#   library), CHECKS (class path of PngCompare), TOOL (zulcodec), DJPEG,
#   PHOTO, OUT (scratch directory)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(check_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
endfunction()

set(java ${JAVA} -Djava.awt.headless=true -Djava.library.path=${LIBDIR} -cp ${CLASSPATH})
# Each job: WIDTH HEIGHT ANGLE, the output size as zulcodec decode --size.
foreach(job "720;1080;90" "400;268;0" "534;800;270" "1600;1066;180")
  list(GET job 0 w)
  list(GET job 1 h)
  list(GET job 2 angle)
  set(name ${OUT}/${w}x${h}_${angle})
  check_run("DecodeToPng ${w}x${h} ${angle}"
    ${java} DecodeToPng ${PHOTO} ${w} ${h} ${angle} ${name}_java.png ${name}_java.nv21)
  check_run("zulcodec decode ${w}x${h} ${angle}"
    ${TOOL} decode ${PHOTO} -o ${name}_tool.nv21 --size ${w}x${h} --format nv21 --rotate ${angle}
    --png ${name}_tool.png)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${name}_java.nv21 ${name}_tool.nv21
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${w}x${h} at ${angle}: DecodeToPng's NV21 bytes differ from zulcodec decode's")
  endif()
  check_run("PNG of ${w}x${h} at ${angle} within 2 of zulcodec's"
    ${JAVA} -Djava.awt.headless=true -cp ${CHECKS} zultest.jni.PngCompare
    ${name}_java.png ${name}_tool.png 2)

  check_run("EncodeFromFile ${w}x${h}" ${java} EncodeFromFile ${name}_tool.nv21 ${w} ${h} 85 ${name}.jpg)
  check_run("djpeg of EncodeFromFile's ${w}x${h}" ${DJPEG} -outfile ${name}.ppm ${name}.jpg)
  file(READ ${name}.ppm header LIMIT 20)
  if(NOT header MATCHES "^P6\n${w} ${h}\n255\n")
    message(FATAL_ERROR "djpeg decoded ${name}.jpg to a PPM headed '${header}', want ${w}x${h}")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
