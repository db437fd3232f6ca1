# References for tests and benchmarks only (never linked into the library):
# libjpeg-turbo (its TurboJPEG and libjpeg APIs, and the cjpeg and djpeg
# tools) and libyuv, found for the target architecture (i386 for -m32, the
# cross toolchain's for arm64; the tools run on the host).
#
# A configuration never goes without its oracles silently: with
# ZUL_REQUIRE_REFERENCES (the default when CI is set in the environment) a
# missing reference fails the configure step; without it, every test that
# needs one is still registered and fails, naming the Debian packages to
# install (ZUL_MISSING_REFERENCES).
if(DEFINED ENV{CI})
  set(zul_require_default ON)
else()
  set(zul_require_default OFF)
endif()
option(ZUL_REQUIRE_REFERENCES "Fail to configure when a reference library or tool is missing"
  ${zul_require_default})

# Debian's multiarch directories of the target; -m32 only changes flags, so
# CMake's detection still names the host's.
if(ZUL_M32)
  set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
  set(zul_reference_arch ":i386")
elseif(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(zul_reference_arch ":arm64")
else()
  set(zul_reference_arch "")
endif()

find_library(ZUL_TURBOJPEG_LIB turbojpeg)
find_path(ZUL_TURBOJPEG_INCLUDE turbojpeg.h)
find_library(ZUL_LIBJPEG_LIB jpeg)
find_path(ZUL_LIBJPEG_INCLUDE jpeglib.h)
find_library(ZUL_YUV_LIB yuv)
find_path(ZUL_YUV_INCLUDE libyuv.h)
find_program(ZUL_CJPEG cjpeg NO_CMAKE_FIND_ROOT_PATH)
find_program(ZUL_DJPEG djpeg NO_CMAKE_FIND_ROOT_PATH)
find_program(ZUL_JPEGTRAN jpegtran NO_CMAKE_FIND_ROOT_PATH)
find_program(ZUL_JPEGINFO jpeginfo NO_CMAKE_FIND_ROOT_PATH)

set(ZUL_MISSING_REFERENCES "")
if(NOT ZUL_TURBOJPEG_LIB OR NOT ZUL_TURBOJPEG_INCLUDE)
  list(APPEND ZUL_MISSING_REFERENCES "TurboJPEG (libturbojpeg0-dev${zul_reference_arch})")
endif()
if(NOT ZUL_LIBJPEG_LIB OR NOT ZUL_LIBJPEG_INCLUDE)
  list(APPEND ZUL_MISSING_REFERENCES "libjpeg (libjpeg62-turbo-dev${zul_reference_arch})")
endif()
if(NOT ZUL_YUV_LIB OR NOT ZUL_YUV_INCLUDE)
  list(APPEND ZUL_MISSING_REFERENCES "libyuv (libyuv-dev${zul_reference_arch})")
endif()
if(NOT ZUL_CJPEG OR NOT ZUL_DJPEG OR NOT ZUL_JPEGTRAN)
  list(APPEND ZUL_MISSING_REFERENCES "cjpeg, djpeg and jpegtran (libjpeg-turbo-progs)")
endif()
if(NOT ZUL_JPEGINFO)
  list(APPEND ZUL_MISSING_REFERENCES "jpeginfo (jpeginfo)")
endif()
list(JOIN ZUL_MISSING_REFERENCES ", " zul_missing_text)

if(ZUL_MISSING_REFERENCES AND ZUL_REQUIRE_REFERENCES)
  message(FATAL_ERROR "Reference libraries or tools missing: ${zul_missing_text}. "
    "Install them (scripts/install-deps.sh does), or configure with "
    "-DZUL_REQUIRE_REFERENCES=OFF to build with failing reference tests.")
endif()

set(ZUL_HAVE_REFERENCES OFF)
if(ZUL_MISSING_REFERENCES)
  message(WARNING "Reference tests will fail: missing ${zul_missing_text}")
else()
  set(ZUL_HAVE_REFERENCES ON)
  add_library(zul_references INTERFACE)
  target_include_directories(zul_references INTERFACE ${ZUL_TURBOJPEG_INCLUDE} ${ZUL_YUV_INCLUDE})
  target_link_libraries(zul_references INTERFACE ${ZUL_TURBOJPEG_LIB} ${ZUL_YUV_LIB})
  target_compile_definitions(zul_references INTERFACE ZUL_HAVE_REFERENCES=1
    ZUL_CJPEG="${ZUL_CJPEG}" ZUL_DJPEG="${ZUL_DJPEG}" ZUL_JPEGTRAN="${ZUL_JPEGTRAN}"
    ZUL_JPEGINFO="${ZUL_JPEGINFO}")
endif()
