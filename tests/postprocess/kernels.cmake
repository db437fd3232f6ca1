# Conversion kernels and their dispatchers against the generic path.
zul_add_gtest(pp_kernels_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/kernels_test.cc
  LIBS zul_pp)

# 1:1 layout changes and rotations against libyuv.
zul_add_gtest(pp_kernels_libyuv_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/kernels_libyuv_test.cc
  LIBS zul_pp
  REFERENCES)

# RGB targets and sources against libyuv.
zul_add_gtest(pp_rgb_libyuv_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/rgb_libyuv_test.cc
  LIBS zul_pp
  REFERENCES)

# Every colour of the cube through the kernels against the formulas.
zul_add_gtest(pp_colour_oracle_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/colour_oracle_test.cc
  LIBS zul_pp)
