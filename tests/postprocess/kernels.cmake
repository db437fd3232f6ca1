# Conversion kernels and their dispatchers against the generic path.
zul_add_gtest(pp_kernels_tests SHARDS 6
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
zul_add_gtest(pp_colour_oracle_tests SHARDS 4
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernels/colour_oracle_test.cc
  LIBS zul_pp)

# Not in CI: the seeded three-way sample at a million jobs
# (`cmake --build BUILD --target pp_kernels_sample_large`; ZUL_PP_SAMPLE_SEED
# picks another sample).
add_custom_target(pp_kernels_sample_large
  COMMAND ${CMAKE_COMMAND} -E env ZUL_PP_SAMPLE_COUNT=1000000 $<TARGET_FILE:pp_kernels_tests>
          --gtest_filter=RgbKernels.SeededSampleAgreesThreeWays
  DEPENDS pp_kernels_tests
  USES_TERMINAL)
