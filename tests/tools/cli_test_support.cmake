# Shared by the zulcodec command-line tests: run(EXPECTED_EXIT TEXT ARGS...)
# runs the tool and fails unless it exits with EXPECTED_EXIT and, when TEXT is
# not empty, prints something matching TEXT.
function(run expect_rc expect_text)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "zulcodec ${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}${err}")
  endif()
  if(expect_text AND NOT "${out}${err}" MATCHES "${expect_text}")
    message(FATAL_ERROR "zulcodec ${ARGN}: output lacks '${expect_text}'\n${out}${err}")
  endif()
endfunction()
