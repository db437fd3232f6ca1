// Four-lane transforms shared by the instruction-set variants: vector types
// for the butterflies, transposes, output stages, and the 1/1, 1/2 and 1/4
// kernels over a traits class T that adds to the butterfly traits
//   static V Dequant4(const MShort* coef, const MLong* deq);
// ((coefficient x factor) >> 6 for four coefficients of a row).
//
// Include only from a variant's .cc file, after the intrinsic headers and
// inside that file's target region: everything here has internal linkage,
// so each variant gets its own copy compiled for its instruction set.
#ifndef ZUL_JPEG_COMMON_IDCT_SIMD_INTERNAL_H
#define ZUL_JPEG_COMMON_IDCT_SIMD_INTERNAL_H

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "jpeg/common/idct_butterfly_internal.h"
#include "jpeg/common/idct_internal.h"

namespace zul {
namespace {
namespace idct_simd {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint32_t U32x8 __attribute__((vector_size(32)));

ZUL_ALWAYS_INLINE __m128i M(U32x4 v) { return reinterpret_cast<__m128i>(v); }
ZUL_ALWAYS_INLINE U32x4 V4(__m128i m) { return reinterpret_cast<U32x4>(m); }

// Transposes a 4x4 block of 32-bit lanes in place.
ZUL_ALWAYS_INLINE void Transpose4(U32x4& r0, U32x4& r1, U32x4& r2, U32x4& r3) {
  const __m128i t0 = _mm_unpacklo_epi32(M(r0), M(r1)), t1 = _mm_unpacklo_epi32(M(r2), M(r3));
  const __m128i t2 = _mm_unpackhi_epi32(M(r0), M(r1)), t3 = _mm_unpackhi_epi32(M(r2), M(r3));
  r0 = V4(_mm_unpacklo_epi64(t0, t1));
  r1 = V4(_mm_unpackhi_epi64(t0, t1));
  r2 = V4(_mm_unpacklo_epi64(t2, t3));
  r3 = V4(_mm_unpackhi_epi64(t2, t3));
}

// Writes 8 rows of 8 samples given as row pairs (row 2i in the low half of
// rows[i], row 2i + 1 in the high half).
ZUL_ALWAYS_INLINE void StoreRowPairs8(const __m128i (&rows)[4], MByte* dst, MLong step, MLong pitch,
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
ZUL_ALWAYS_INLINE void EmitColumns8(const U32x4 (&top)[8], const U32x4 (&bottom)[8], MByte* dst, MLong step,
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

// Second pass and output of the 1/1 transforms. first[g][r] holds row r,
// columns 4g..4g+3 of the first pass; kGroups of them are inputs (the other
// inputs are zero and Pass does not read them).
template <int kGroups, void (*Pass)(U32x4 (&)[8])>
ZUL_ALWAYS_INLINE void SecondPass(const U32x4 (&first)[kGroups][8], MByte* dst, MLong step, MLong pitch,
                                MLong double_rows) {
  U32x4 top[8], bottom[8];  // column k, rows 0-3 / 4-7
  for (int g = 0; g < kGroups; ++g) {
    U32x4* t = top + 4 * g;
    U32x4* b = bottom + 4 * g;
    for (int k = 0; k < 4; ++k) {
      t[k] = first[g][k];
      b[k] = first[g][4 + k];
    }
    Transpose4(t[0], t[1], t[2], t[3]);
    Transpose4(b[0], b[1], b[2], b[3]);
  }
  top[0] += idct_pass::kLevelShift;
  bottom[0] += idct_pass::kLevelShift;
  Pass(top);
  Pass(bottom);
  EmitColumns8(top, bottom, dst, step, pitch, double_rows);
}

template <class T>
void Idct8Low(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 first[1][8];  // row r, columns 0-3
  for (int r = 0; r < 4; ++r) {
    first[0][r] = T::Dequant4(coef + 8 * r, deq + 8 * r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coef + 8 * r), _mm_setzero_si128());
  }
  idct_pass::Aan8Low<T>(first[0]);
  SecondPass<1, idct_pass::Aan8Low<T>>(first, dst, step, pitch, double_rows);
}

template <class T>
void Idct8Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 first[2][8];  // row r, columns 0-3 / 4-7
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 2; ++g) first[g][r] = T::Dequant4(coef + 8 * r + 4 * g, deq + 8 * r + 4 * g);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + 8 * i), _mm_setzero_si128());
  idct_pass::Aan8<T>(first[0]);
  idct_pass::Aan8<T>(first[1]);
  SecondPass<2, idct_pass::Aan8<T>>(first, dst, step, pitch, double_rows);
}

// Writes a 4x4 block of samples given row-major in one vector.
ZUL_ALWAYS_INLINE void StoreRows4(__m128i rows, MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  if (step != 1) {
    alignas(16) MByte samples[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(samples), rows);
    idct_portable::StoreSamples(samples, 4, dst, step, pitch, double_rows);
    return;
  }
  const ptrdiff_t p = pitch;
  const ptrdiff_t half = p / 2;
  for (int r = 0; r < 4; ++r) {
    const int32_t v = _mm_cvtsi128_si32(rows);
    std::memcpy(dst + r * p, &v, 4);
    if (double_rows) std::memcpy(dst + r * p + half, &v, 4);
    rows = _mm_srli_si128(rows, 4);
  }
}

// Sample rows of the 1/2 transforms: v[r] holds row r (11 fraction bits,
// level shift included). Shifts, clamps by saturation and stores.
ZUL_ALWAYS_INLINE void EmitRows4(const __m128i (&v)[4], MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  const __m128i rows = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(v[0], 11), _mm_srai_epi32(v[1], 11)),
                                        _mm_packs_epi32(_mm_srai_epi32(v[2], 11), _mm_srai_epi32(v[3], 11)));
  StoreRows4(rows, dst, step, pitch, double_rows);
}

// (coefficient x factor) >> 6 for one coefficient, wrapping.
ZUL_ALWAYS_INLINE uint32_t DequantOne(const MShort* coef, const MLong* deq, int k) {
  return static_cast<uint32_t>(
      static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(coef[k])) * static_cast<uint32_t>(deq[k])) >>
      6);
}

// DC-only 1/2 transform: a flat block of clamp(((c0 x q0) >> 6 + level
// shift) >> 11).
ZUL_ALWAYS_INLINE void Idct4Dc(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq,
                             MLong double_rows) {
  const int32_t s = static_cast<int32_t>(DequantOne(coef, deq, 0) + idct_pass::kLevelShift) >> 11;
  coef[0] = 0;
  const uint32_t pattern = static_cast<uint32_t>(s < 0 ? 0 : (s > 255 ? 255 : s)) * 0x01010101u;
  if (step != 1) {
    StoreRows4(_mm_set1_epi32(static_cast<int>(pattern)), dst, step, pitch, double_rows);
    return;
  }
  const ptrdiff_t p = pitch;
  for (int r = 0; r < 4; ++r) std::memcpy(dst + r * p, &pattern, 4);
  if (double_rows)
    for (int r = 0; r < 4; ++r) std::memcpy(dst + r * p + p / 2, &pattern, 4);
}

// p <= 2 shortcut of the 1/2 transform: sample (x, y) = column[y] +
// row_terms[x], column = a + b (1, tan(pi/8), -tan(pi/8), -1) with the level
// shift in a, row_terms the same expansion of c(0,1) from zero.
ZUL_ALWAYS_INLINE void Idct4Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq,
                                 MLong double_rows) {
  const uint32_t a = DequantOne(coef, deq, 0) + idct_pass::kLevelShift;
  const uint32_t h = DequantOne(coef, deq, 1), b = DequantOne(coef, deq, 8);
  coef[0] = coef[1] = coef[8] = 0;
  const uint32_t tb = static_cast<uint32_t>(static_cast<int32_t>(b * 106u) >> 8);
  const uint32_t th = static_cast<uint32_t>(static_cast<int32_t>(h * 106u) >> 8);
  const __m128i terms = _mm_setr_epi32(static_cast<int>(h), static_cast<int>(th), static_cast<int>(0u - th),
                                       static_cast<int>(0u - h));
  const uint32_t column[4] = {a + b, a + tb, a - tb, a - b};
  __m128i v[4];
  for (int r = 0; r < 4; ++r) v[r] = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(column[r])), terms);
  EmitRows4(v, dst, step, pitch, double_rows);
}

template <class T>
void Idct4Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 x[4];  // row r, columns 0-3
  for (int r = 0; r < 4; ++r) {
    x[r] = T::Dequant4(coef + 8 * r, deq + 8 * r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coef + 8 * r), _mm_setzero_si128());
  }
  idct_pass::Butterfly4<T>(x);
  Transpose4(x[0], x[1], x[2], x[3]);
  x[0] += idct_pass::kLevelShift;
  idct_pass::Butterfly4<T>(x);
  // x[j]: output column j, rows 0-3. Bytes as columns 0, 2, 1, 3, then two
  // interleaves give the rows.
  const __m128i cols = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(M(x[0]), 11), _mm_srai_epi32(M(x[2]), 11)),
                                        _mm_packs_epi32(_mm_srai_epi32(M(x[1]), 11), _mm_srai_epi32(M(x[3]), 11)));
  const __m128i pairs = _mm_unpacklo_epi8(cols, _mm_srli_si128(cols, 8));
  StoreRows4(_mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8)), dst, step, pitch, double_rows);
}

// The 1/4 transform: a 2x2 block from c(0,0), c(1,0), c(0,1), c(1,1) (only
// c(0,0) when the last position is 0), clamped by saturation.
ZUL_ALWAYS_INLINE void Idct2(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows,
                           MLong last_pos) {
  __m128i sums;
  if (static_cast<uint32_t>(last_pos) == 0) {
    sums = _mm_set1_epi32(static_cast<int>(DequantOne(coef, deq, 0) + idct_pass::kLevelShift));
    coef[0] = 0;
  } else {
    const uint32_t a = DequantOne(coef, deq, 0) + idct_pass::kLevelShift, b = DequantOne(coef, deq, 8);
    const uint32_t c = DequantOne(coef, deq, 1), d = DequantOne(coef, deq, 9);
    coef[0] = coef[1] = coef[8] = coef[9] = 0;
    const uint32_t ab = a + b, a_b = a - b, cd = c + d, c_d = c - d;
    // (0,0), (1,0), (0,1), (1,1)
    sums = _mm_setr_epi32(static_cast<int>(ab + cd), static_cast<int>(ab - cd), static_cast<int>(a_b + c_d),
                          static_cast<int>(a_b - c_d));
  }
  const __m128i words = _mm_packs_epi32(_mm_srai_epi32(sums, 11), sums);
  const uint32_t bytes = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
  const uint16_t top = static_cast<uint16_t>(bytes), bottom = static_cast<uint16_t>(bytes >> 16);
  const ptrdiff_t p = pitch;
  if (step == 1) {
    std::memcpy(dst, &top, 2);
    std::memcpy(dst + p, &bottom, 2);
    if (double_rows) {
      std::memcpy(dst + p / 2, &top, 2);
      std::memcpy(dst + p + p / 2, &bottom, 2);
    }
    return;
  }
  const MByte samples[4] = {static_cast<MByte>(top), static_cast<MByte>(top >> 8), static_cast<MByte>(bottom),
                            static_cast<MByte>(bottom >> 8)};
  idct_portable::StoreSamples(samples, 2, dst, step, pitch, double_rows);
}

}  // namespace idct_simd
}  // namespace
}  // namespace zul

#endif  // ZUL_JPEG_COMMON_IDCT_SIMD_INTERNAL_H
