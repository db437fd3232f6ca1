# Installs the build into a scratch prefix, builds consumer.c against it once
# through pkg-config and once through find_package(ZulImageCodec), and checks
# that both decode the photo into the same NV21 bytes as zulcodec decode.
#   BUILD, CC, PKG_CONFIG, TOOL (zulcodec), SOURCE (this folder), PHOTO, OUT
file(REMOVE_RECURSE ${OUT})
set(prefix ${OUT}/prefix)

function(check_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

check_run("install" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix})
file(GLOB_RECURSE pc_file ${prefix}/*/zul_imagecodec.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no zul_imagecodec.pc installed under ${prefix}")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
get_filename_component(lib_dir ${pc_dir} DIRECTORY)

check_run("pkg-config" ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
          ${PKG_CONFIG} --cflags --libs zul_imagecodec)
separate_arguments(flags UNIX_COMMAND "${output}")
check_run("cc with pkg-config's flags"
          ${CC} -std=c99 -Wall -Wextra -Werror ${SOURCE}/consumer.c ${flags} -o ${OUT}/consumer_pc)

check_run("configure the find_package consumer"
          ${CMAKE_COMMAND} -S ${SOURCE}/cmake_consumer -B ${OUT}/cmake_build
          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_C_COMPILER=${CC} -DCMAKE_C_FLAGS=-Werror)
check_run("build the find_package consumer" ${CMAKE_COMMAND} --build ${OUT}/cmake_build)

check_run("zulcodec decode" ${TOOL} decode ${PHOTO} -o ${OUT}/tool.nv21 --size 720x1080
          --format nv21 --rotate 90)
foreach(consumer ${OUT}/consumer_pc ${OUT}/cmake_build/consumer)
  check_run("${consumer}" ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${lib_dir}
            ${consumer} ${PHOTO} ${OUT}/consumer.nv21)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/consumer.nv21 ${OUT}/tool.nv21
                  RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "${consumer} decoded other NV21 bytes than zulcodec decode")
  endif()
endforeach()
file(REMOVE_RECURSE ${OUT})
