# zul_add_module(NAME SOURCES ... [DEPS ...])
# One static archive per module (position independent, hidden symbols). The
# shared library takes every module whole; tests link only the modules they
# exercise, so one module's work in progress never blocks another's tests.
function(zul_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  target_link_libraries(${name} PUBLIC zul_build_flags Threads::Threads ${ARG_DEPS})
  if(ZUL_ANDROID)
    target_link_libraries(${name} PUBLIC ${ZUL_LOG_LIBRARY})
  endif()
  set_property(GLOBAL APPEND PROPERTY ZUL_MODULES ${name})
endfunction()
