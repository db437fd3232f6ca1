# Compiler flags shared by the library, tools, tests and benchmarks.
find_package(Threads REQUIRED)

add_library(zul_build_flags INTERFACE)
target_compile_options(zul_build_flags INTERFACE -Wall -Wextra)

if(ZUL_M32)
  target_compile_options(zul_build_flags INTERFACE -m32 -msse2 -mfpmath=sse)
  target_link_options(zul_build_flags INTERFACE -m32)
  set(CMAKE_REQUIRED_FLAGS "-m32")
endif()

if(ZUL_SANITIZE STREQUAL "thread")
  # ThreadSanitizer (with clang): the thread tests, on a small workload.
  set(ZUL_SANITIZER_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  target_compile_options(zul_build_flags INTERFACE ${ZUL_SANITIZER_FLAGS})
  target_link_options(zul_build_flags INTERFACE ${ZUL_SANITIZER_FLAGS})
elseif(ZUL_SANITIZE)
  set(ZUL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(zul_build_flags INTERFACE ${ZUL_SANITIZER_FLAGS})
  target_link_options(zul_build_flags INTERFACE ${ZUL_SANITIZER_FLAGS})
endif()

if(ZUL_BUILD_FUZZ STREQUAL "counters")
  # Edge counters only, without comparison tracing: libFuzzer still follows
  # coverage, and the tests of a build that runs them too stay fast.
  target_compile_options(zul_build_flags INTERFACE -fsanitize-coverage=inline-8bit-counters,pc-table)
elseif(ZUL_BUILD_FUZZ)
  # Coverage instrumentation for libFuzzer in every object (clang only).
  target_compile_options(zul_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
