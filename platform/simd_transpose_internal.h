// The 8x8 transpose of 16-bit lanes shared by the SSE2 kernels: three rounds
// of unpacking (16-, 32- and 64-bit).
#ifndef ZUL_PLATFORM_SIMD_TRANSPOSE_INTERNAL_H
#define ZUL_PLATFORM_SIMD_TRANSPOSE_INTERNAL_H

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "platform/simd_target_internal.h"

namespace zul {

// out[c] holds lane c of in[0..7] (column c of the rows in order).
ZUL_TARGET("sse2") inline void Transpose8x8Epi16(const __m128i* in, __m128i* out) {
  const __m128i c0 = _mm_unpacklo_epi16(in[0], in[1]), c1 = _mm_unpackhi_epi16(in[0], in[1]);
  const __m128i c2 = _mm_unpacklo_epi16(in[2], in[3]), c3 = _mm_unpackhi_epi16(in[2], in[3]);
  const __m128i c4 = _mm_unpacklo_epi16(in[4], in[5]), c5 = _mm_unpackhi_epi16(in[4], in[5]);
  const __m128i c6 = _mm_unpacklo_epi16(in[6], in[7]), c7 = _mm_unpackhi_epi16(in[6], in[7]);
  const __m128i d0 = _mm_unpacklo_epi32(c0, c2), d1 = _mm_unpackhi_epi32(c0, c2);
  const __m128i d2 = _mm_unpacklo_epi32(c1, c3), d3 = _mm_unpackhi_epi32(c1, c3);
  const __m128i d4 = _mm_unpacklo_epi32(c4, c6), d5 = _mm_unpackhi_epi32(c4, c6);
  const __m128i d6 = _mm_unpacklo_epi32(c5, c7), d7 = _mm_unpackhi_epi32(c5, c7);
  out[0] = _mm_unpacklo_epi64(d0, d4);
  out[1] = _mm_unpackhi_epi64(d0, d4);
  out[2] = _mm_unpacklo_epi64(d1, d5);
  out[3] = _mm_unpackhi_epi64(d1, d5);
  out[4] = _mm_unpacklo_epi64(d2, d6);
  out[5] = _mm_unpackhi_epi64(d2, d6);
  out[6] = _mm_unpacklo_epi64(d3, d7);
  out[7] = _mm_unpackhi_epi64(d3, d7);
}

}  // namespace zul

#endif
#endif  // ZUL_PLATFORM_SIMD_TRANSPOSE_INTERNAL_H
