# Scaled inverse transforms: worked values, the floating-point model, the
# output footprint and every instruction-set variant against the portable one.
zul_add_gtest(jpeg_idct_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/idct_test.cc
  LIBS zul_jpeg_idct zul_cpu)
