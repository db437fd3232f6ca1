// SSE2 pieces shared by the instruction-set variants: vector types for the
// butterflies, transposes and the output stage of the 1/1 transform.
//
// Include only from a variant's .cc file, after the intrinsic headers and
// inside that file's target region: everything here has internal linkage,
// so each variant gets its own copy compiled for its instruction set.
#ifndef ZUL_JPEG_DECODER_IDCT_SIMD_INTERNAL_H
#define ZUL_JPEG_DECODER_IDCT_SIMD_INTERNAL_H

#include <emmintrin.h>

#include <cstdint>

#include "jpeg/decoder/idct_butterfly_internal.h"
#include "jpeg/decoder/idct_internal.h"

namespace zul {
namespace {
namespace idct_simd {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));

ZUL_IDCT_INLINE __m128i M(U32x4 v) { return reinterpret_cast<__m128i>(v); }
ZUL_IDCT_INLINE U32x4 V4(__m128i m) { return reinterpret_cast<U32x4>(m); }

// Transposes a 4x4 block of 32-bit lanes in place.
ZUL_IDCT_INLINE void Transpose4(U32x4& r0, U32x4& r1, U32x4& r2, U32x4& r3) {
  const __m128i t0 = _mm_unpacklo_epi32(M(r0), M(r1)), t1 = _mm_unpacklo_epi32(M(r2), M(r3));
  const __m128i t2 = _mm_unpackhi_epi32(M(r0), M(r1)), t3 = _mm_unpackhi_epi32(M(r2), M(r3));
  r0 = V4(_mm_unpacklo_epi64(t0, t1));
  r1 = V4(_mm_unpackhi_epi64(t0, t1));
  r2 = V4(_mm_unpacklo_epi64(t2, t3));
  r3 = V4(_mm_unpackhi_epi64(t2, t3));
}

// 4 x 16-bit coefficients sign-extended to 32-bit lanes.
ZUL_IDCT_INLINE __m128i Widen4(const MShort* p) {
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
}

// Writes 8 rows of 8 samples given as row pairs (row 2i in the low half of
// rows[i], row 2i + 1 in the high half).
ZUL_IDCT_INLINE void StoreRowPairs8(const __m128i (&rows)[4], MByte* dst, MLong step, MLong pitch,
                                    MLong double_rows) {
  if (step != 1) {
    alignas(16) MByte samples[64];
    for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(samples + 16 * i), rows[i]);
    idct_portable::StoreSamples(samples, 8, dst, step, pitch, double_rows);
    return;
  }
  const ptrdiff_t p = pitch;
  for (int i = 0; i < 4; ++i) {
    MByte* r = dst + 2 * i * p;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r), rows[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + p), _mm_unpackhi_epi64(rows[i], rows[i]));
  }
  if (double_rows) {
    const ptrdiff_t half = p / 2;
    for (int i = 0; i < 4; ++i) {
      MByte* r = dst + 2 * i * p + half;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(r), rows[i]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(r + p), _mm_unpackhi_epi64(rows[i], rows[i]));
    }
  }
}

// Output stage of the 1/1 transforms after a row pass on four-lane vectors:
// top[j] and bottom[j] hold output column j for rows 0-3 and 4-7 (level
// shift included). Shifts, clamps, transposes to rows and stores.
ZUL_IDCT_INLINE void EmitColumns8(const U32x4 (&top)[8], const U32x4 (&bottom)[8], MByte* dst, MLong step,
                                  MLong pitch, MLong double_rows) {
  __m128i z[8];  // column j, rows 0-7, 16-bit (saturation keeps the clamp)
  for (int j = 0; j < 8; ++j) z[j] = _mm_packs_epi32(_mm_srai_epi32(M(top[j]), 11), _mm_srai_epi32(M(bottom[j]), 11));
  const __m128i q04 = _mm_packus_epi16(z[0], z[4]), q15 = _mm_packus_epi16(z[1], z[5]);
  const __m128i q26 = _mm_packus_epi16(z[2], z[6]), q37 = _mm_packus_epi16(z[3], z[7]);
  const __m128i c01 = _mm_unpacklo_epi8(q04, q15), c45 = _mm_unpackhi_epi8(q04, q15);
  const __m128i c23 = _mm_unpacklo_epi8(q26, q37), c67 = _mm_unpackhi_epi8(q26, q37);
  const __m128i lo0 = _mm_unpacklo_epi16(c01, c23), lo1 = _mm_unpackhi_epi16(c01, c23);
  const __m128i hi0 = _mm_unpacklo_epi16(c45, c67), hi1 = _mm_unpackhi_epi16(c45, c67);
  const __m128i rows[4] = {_mm_unpacklo_epi32(lo0, hi0), _mm_unpackhi_epi32(lo0, hi0), _mm_unpacklo_epi32(lo1, hi1),
                           _mm_unpackhi_epi32(lo1, hi1)};
  StoreRowPairs8(rows, dst, step, pitch, double_rows);
}

}  // namespace idct_simd
}  // namespace
}  // namespace zul

#endif  // ZUL_JPEG_DECODER_IDCT_SIMD_INTERNAL_H
