# Conversion kernels and their dispatchers against the generic path.
zul_add_gtest(pp_kernels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels_test.cc
  LIBS zul_pp)
