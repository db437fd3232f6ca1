// Lane helpers shared by the SSE2, SSSE3 and AVX2 row files: the 16.16
// bilinear step in 16-bit lanes and the weights packed for it.
#ifndef ZUL_POSTPROCESS_ROWS_ROWS_LANES_INTERNAL_H
#define ZUL_POSTPROCESS_ROWS_ROWS_LANES_INTERNAL_H

#include <cstdint>

#include "postprocess/rows/rows_simd_internal.h"

#if ZUL_PP_X86
#include <emmintrin.h>

namespace zul {
namespace pp {
namespace lanes {

// a + floor((b - a) x f / 65536) per 16-bit lane, for samples 0..255 and f
// taken as unsigned: the unsigned high product of (b - a) mod 65536 and f
// is that floor plus f where b - a is negative.
ZUL_TARGET("sse2") inline __m128i Blend(__m128i a, __m128i b, __m128i f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i h = _mm_sub_epi16(_mm_mulhi_epu16(d, f), _mm_and_si128(f, _mm_srai_epi16(d, 15)));
  return _mm_add_epi16(a, h);
}

// Eight 32-bit weights 0..65535 as unsigned 16-bit lanes.
ZUL_TARGET("sse2") inline __m128i Weights(const int32_t* f) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i lo = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)), bias);
  const __m128i hi = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4)), bias);
  return _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-0x8000));
}

}  // namespace lanes
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_X86

#endif  // ZUL_POSTPROCESS_ROWS_ROWS_LANES_INTERNAL_H
