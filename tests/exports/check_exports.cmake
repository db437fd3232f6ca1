# Compares the C names the shared library exports with the promised lists.
#   LIB:      the shared library
#   REQUIRED: list files whose every name must be exported
#   KNOWN:    list files that together hold every C name we may export
#   HIDDEN:   list files of internal names no exported symbol may contain
execute_process(COMMAND nm -D --defined-only ${LIB}
  OUTPUT_VARIABLE nm_out RESULT_VARIABLE nm_rc)
if(NOT nm_rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" nm_lines "${nm_out}")
set(exported "")
foreach(line IN LISTS nm_lines)
  if(line MATCHES "^[0-9a-fA-F]+ [A-Za-z] ([^ ]+)$")
    list(APPEND exported ${CMAKE_MATCH_1})
  endif()
endforeach()

function(read_names out)
  set(names "")
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} lines)
    foreach(name IN LISTS lines)
      string(STRIP "${name}" name)
      if(name AND NOT name MATCHES "^#")
        list(APPEND names ${name})
      endif()
    endforeach()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

read_names(required ${REQUIRED})
read_names(known ${KNOWN})

set(missing "")
foreach(name IN LISTS required)
  list(FIND exported ${name} idx)
  if(idx EQUAL -1)
    list(APPEND missing ${name})
  endif()
endforeach()

# Unmangled names outside every list leak internals (C++ classes are mangled
# and exported on purpose; the linker's own markers, the sanitizer's
# per-global ODR indicators and the bounds of the fuzzing coverage sections
# are ignored).
set(extra "")
foreach(name IN LISTS exported)
  if(name MATCHES "^_Z" OR name MATCHES "^(_init|_fini|_edata|_end|__bss_start|_ITM_.*|__gmon_start__)$" OR name MATCHES "^__odr_asan" OR name MATCHES "^__(start|stop)___sancov_")
    continue()
  endif()
  list(FIND known ${name} idx)
  if(idx EQUAL -1)
    list(APPEND extra ${name})
  endif()
endforeach()

read_names(hidden ${HIDDEN})
foreach(name IN LISTS hidden)
  foreach(symbol IN LISTS exported)
    string(FIND "${symbol}" "${name}" at)
    if(NOT at EQUAL -1)
      list(APPEND extra "${symbol} (internal ${name})")
    endif()
  endforeach()
endforeach()

if(missing OR extra)
  list(LENGTH missing n_missing)
  list(LENGTH extra n_extra)
  message(FATAL_ERROR "exports differ: ${n_missing} missing: ${missing}\n${n_extra} unexpected: ${extra}")
endif()
list(LENGTH required n_required)
message(STATUS "all ${n_required} promised names exported, none unexpected")
