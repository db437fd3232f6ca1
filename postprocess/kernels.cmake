# The conversion kernels and their family dispatchers.
zul_add_module(zul_pp_kernels
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/kernels/kernels.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels/kernels_dispatch.cc
    ${CMAKE_CURRENT_LIST_DIR}/kernels/kernels_dispatch_rgb.cc
  DEPS zul_cpu zul_log zul_pp_rows)

# Every name of the post-processing area (kernels, dispatchers and the
# engine) is exported.
set_property(GLOBAL APPEND PROPERTY ZUL_EXPORT_AREAS postprocess-all)
