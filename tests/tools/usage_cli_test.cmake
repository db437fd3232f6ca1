# zulcodec's command line as a whole: every subcommand answers --help with
# its usage (exit 0) and a bad command line with the reason and the usage
# (exit 2); library failures name their code (exit 1); info and bounds print
# one JSON object with --json that agrees with their text output. The list
# of subcommands comes from the tool's own usage, so a new subcommand is
# held to the same rules as soon as it registers.
#   TOOL: the zulcodec binary   PHOTO: a JPEG   PROGRESSIVE: a progressive JPEG
#   OUT: a scratch directory
cmake_minimum_required(VERSION 3.19)  # string(JSON)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

include(${CMAKE_CURRENT_LIST_DIR}/cli_test_support.cmake)

# run_split(RC OUT ERR ARGS...): the exit code, stdout and stderr of one run.
function(run_split rc_var out_var err_var)
  execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${rc_var} "${rc}" PARENT_SCOPE)
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
endfunction()

# expect(MESSAGE CONDITION...): fails with MESSAGE unless CONDITION holds.
function(expect message)
  if(${ARGN})
  else()
    message(FATAL_ERROR "${message}")
  endif()
endfunction()

# ---- The command list and the global usage ----
run_split(rc out err --help)
expect("zulcodec --help: exit ${rc}\n${out}${err}" rc EQUAL 0)
expect("zulcodec --help lists no exit codes:\n${out}" out MATCHES "exit codes: 0 [^\n]*, 1 [^\n]*, 2 usage error")
string(REGEX MATCH "commands:\n(.*)exit codes:" listing "${out}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "\n${CMAKE_MATCH_1}")
list(TRANSFORM names REPLACE "^\n  " "")
list(LENGTH names count)
expect("zulcodec --help lists only ${count} commands:\n${out}" count GREATER_EQUAL 10)
foreach(name decode encode info bounds version)
  expect("zulcodec --help does not list ${name}" name IN_LIST names)
endforeach()

run_split(rc out err)
expect("zulcodec alone: exit ${rc}, usage on stderr expected\n${out}${err}" rc EQUAL 2 AND err MATCHES "^usage: zulcodec")
run_split(rc out err no-such-command)
expect("unknown command: exit ${rc}\n${err}" rc EQUAL 2 AND err MATCHES "unknown command 'no-such-command'")
run_split(rc out err help no-such-command)
expect("help for an unknown command: exit ${rc}\n${err}" rc EQUAL 2)

# ---- Every subcommand ----
foreach(name IN LISTS names)
  foreach(help --help -h)
    # The help flag also counts after other arguments.
    foreach(args "${help}" "${PHOTO};${help}")
      run_split(rc out err ${name} ${args})
      expect("zulcodec ${name} ${args}: exit ${rc}, expected 0\n${out}${err}" rc EQUAL 0)
      expect("zulcodec ${name} ${args}: no usage on stdout\n${out}" out MATCHES "^usage: zulcodec ${name}( |\n)")
      expect("zulcodec ${name} ${args}: wrote to stderr\n${err}" err MATCHES "^$")
    endforeach()
  endforeach()
  run_split(rc help_out err help ${name})
  expect("zulcodec help ${name}: exit ${rc}" rc EQUAL 0)
  expect("zulcodec help ${name} differs from ${name} --help" help_out STREQUAL out)

  run_split(rc out err ${name} --no-such-option)
  expect("zulcodec ${name} --no-such-option: exit ${rc}, expected 2\n${out}${err}" rc EQUAL 2)
  expect("zulcodec ${name} --no-such-option: no reason and usage on stderr\n${err}"
         err MATCHES "^zulcodec ${name}: [^\n]+\nusage: zulcodec ${name}")
  expect("zulcodec ${name} --no-such-option: printed a result\n${out}" NOT out MATCHES "result")
  # Commands that take arguments refuse to run without them.
  if(help_out MATCHES "^usage: zulcodec ${name} ")
    run_split(rc out err ${name})
    expect("zulcodec ${name} without arguments: exit ${rc}, expected 2\n${out}${err}" rc EQUAL 2)
  endif()
endforeach()

# ---- Library failures keep the result line and name the code ----
run(1 "result 0x1008 \\(cannot open file\\)\n" bounds ${OUT}/missing.jpg)
run(1 "result 0x1008 \\(cannot open file\\)\n" info ${OUT}/missing.jpg)
run(1 "result 0x1008 \\(cannot open file\\)\n" decode ${OUT}/missing.jpg -o ${OUT}/x.yuv --size 8x8 --format nv21)
run(1 "result 0x8008 \\(unsupported\\)\n" index ${PROGRESSIVE} -o ${OUT}/p.idx)
file(WRITE ${OUT}/not.jpg "not a JPEG file")
run(1 "result 0x8010 \\(bad data\\)\n" info ${OUT}/not.jpg)

# ---- --json: one object that agrees with the text ----
# json_object(JSON TEXT_ARGS...): fails unless JSON is one line holding one
# object; returns it in JSON.
function(json_object var)
  run_split(rc out err ${ARGN})
  set(${var}_rc ${rc} PARENT_SCOPE)
  string(REGEX REPLACE "\n$" "" line "${out}")
  expect("zulcodec ${ARGN}: not one line\n${out}" NOT line MATCHES "\n" AND line MATCHES "^{.*}$")
  string(JSON type ERROR_VARIABLE error TYPE "${line}")
  expect("zulcodec ${ARGN}: not a JSON object (${error})\n${out}" type STREQUAL "OBJECT")
  set(${var} "${line}" PARENT_SCOPE)
endfunction()

# json_agrees(JSON KEY TEXT_LINE_PATTERN TEXT): the member equals the value
# the text output prints on its line.
function(json_agrees json key pattern text)
  string(JSON value GET "${json}" ${key})
  string(REGEX MATCH "${pattern}" line "${text}")
  expect("${key}: '${pattern}' not in the text output\n${text}" line)
  expect("${key} is ${value} in JSON, '${CMAKE_MATCH_1}' in the text" value STREQUAL CMAKE_MATCH_1)
endfunction()

# json_numbers_agree(JSON TEXT KEY...): each numeric member equals the number
# on the text line named like it ("scan_mode" on "scan mode N").
function(json_numbers_agree json text)
  foreach(key ${ARGN})
    string(REPLACE "_" " " label ${key})
    json_agrees("${json}" ${key} "\n${label} ([0-9]+)[\n ]" "\n${text}")
  endforeach()
endfunction()

run_split(rc text err bounds ${PHOTO})
json_object(bounds bounds ${PHOTO} --json)
expect("bounds --json: exit ${bounds_rc}" bounds_rc EQUAL 0)
json_numbers_agree("${bounds}" "${text}" size width height)
json_agrees("${bounds}" result "result 0x(0)" "${text}")

foreach(jpeg ${PHOTO} ${PROGRESSIVE})
  run_split(rc text err info ${jpeg})
  json_object(info info ${jpeg} --json)
  expect("info --json: exit ${info_rc}" info_rc EQUAL 0)
  json_numbers_agree("${info}" "${text}" width height components sampling scan_mode restart_interval blocks_per_mcu)
  json_agrees("${info}" sampling_name "sampling [0-9]+ \\(([^)]+)\\)" "${text}")
  json_agrees("${info}" scan_mode_name "scan mode [0-9]+ \\(([^)]+)\\)" "${text}")
  # Progressive files list their scans, each as on its text line.
  if(text MATCHES "\nscans ([0-9]+)\n")
    set(scans ${CMAKE_MATCH_1})
    string(JSON length LENGTH "${info}" scans)
    expect("${length} scans in JSON, ${scans} in the text" length EQUAL scans)
    math(EXPR last "${scans} - 1")
    foreach(k RANGE ${last})
      string(JSON components GET "${info}" scans ${k} components)
      string(JSON n LENGTH "${info}" scans ${k} components)
      set(indices "")
      math(EXPR n_last "${n} - 1")
      foreach(c RANGE ${n_last})
        string(JSON index GET "${info}" scans ${k} components ${c})
        list(APPEND indices ${index})
      endforeach()
      list(JOIN indices "," indices)
      set(line "scan")
      math(EXPR number "${k} + 1")
      string(APPEND line " ${number} components ${indices}")
      foreach(key ss se ah al)
        string(JSON v GET "${info}" scans ${k} ${key})
        string(APPEND line " ${key} ${v}")
      endforeach()
      expect("'${line}' not in the text\n${text}" text MATCHES "\n${line}\n")
    endforeach()
  elseif(jpeg STREQUAL PROGRESSIVE)
    message(FATAL_ERROR "info lists no scans for the progressive file\n${text}")
  endif()
  string(JSON rgb GET "${info}" rgb)
  expect("rgb ${rgb} in JSON for a YCbCr file" rgb STREQUAL "OFF")
endforeach()

foreach(command bounds info)
  json_object(failed ${command} ${OUT}/missing.jpg --json)
  expect("${command} --json of a missing file: exit ${failed_rc}" failed_rc EQUAL 1)
  string(JSON result GET "${failed}" result)
  string(JSON error GET "${failed}" error)
  expect("${command} --json of a missing file: ${failed}" result EQUAL 4104 AND error STREQUAL "cannot open file")
endforeach()
