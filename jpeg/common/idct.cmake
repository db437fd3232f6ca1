# Scaled inverse transforms: the portable reference, the instruction-set
# variants (each file compiles on every target; its functions carry their own
# target attributes) and the run-time choice between them.
zul_add_module(zul_jpeg_idct
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/idct_c.cc
    ${CMAKE_CURRENT_LIST_DIR}/idct_dispatch.cc
    ${CMAKE_CURRENT_LIST_DIR}/idct_sse2.cc
    ${CMAKE_CURRENT_LIST_DIR}/idct_avx2.cc
  DEPS zul_cpu)
