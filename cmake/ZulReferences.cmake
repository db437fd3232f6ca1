# Reference libraries for tests and benchmarks only (never linked into the
# library): libjpeg-turbo's TurboJPEG API and libyuv. They are amd64 packages,
# so the -m32 build goes without them.
set(ZUL_HAVE_REFERENCES OFF)
if(NOT ZUL_M32)
  find_library(ZUL_TURBOJPEG_LIB turbojpeg)
  find_path(ZUL_TURBOJPEG_INCLUDE turbojpeg.h)
  find_library(ZUL_YUV_LIB yuv)
  find_path(ZUL_YUV_INCLUDE libyuv.h)
  if(ZUL_TURBOJPEG_LIB AND ZUL_TURBOJPEG_INCLUDE AND ZUL_YUV_LIB AND ZUL_YUV_INCLUDE)
    set(ZUL_HAVE_REFERENCES ON)
    add_library(zul_references INTERFACE)
    target_include_directories(zul_references INTERFACE ${ZUL_TURBOJPEG_INCLUDE} ${ZUL_YUV_INCLUDE})
    target_link_libraries(zul_references INTERFACE ${ZUL_TURBOJPEG_LIB} ${ZUL_YUV_LIB})
    target_compile_definitions(zul_references INTERFACE ZUL_HAVE_REFERENCES=1)
  endif()
endif()
# libjpeg-turbo's command-line tools, for tests that encode inputs or decode
# our files.
find_program(ZUL_CJPEG cjpeg)
find_program(ZUL_DJPEG djpeg)
