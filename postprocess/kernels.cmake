# The conversion kernels and their family dispatchers.
zul_add_module(zul_pp_kernels
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kernels_yuv.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels_dispatch.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels_dispatch_rgb.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels_sse2.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels_ssse3.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels_avx2.cc
  DEPS zul_cpu zul_log)

# Every name of the YUV-target area (kernels, dispatchers and the engine) is
# exported.
set_property(GLOBAL APPEND PROPERTY ZUL_EXPORT_AREAS postprocess-yuv)
