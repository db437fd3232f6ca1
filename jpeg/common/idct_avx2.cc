// AVX2 transforms. At 1/1 eight 32-bit lanes: one vector per row in the
// column pass and one per column in the row pass, with vpmulld for every
// product; at 1/2 the four-lane kernel with pmulld. Every function here carries the AVX2 target itself, so the file
// builds with the default flags (and with -m32) and runs only where the
// dispatcher found AVX2.
#include "jpeg/common/idct_internal.h"

#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))

#include <immintrin.h>

#include <cstring>

#include "platform/simd_target_internal.h"

ZUL_TARGET_REGION_BEGIN("avx2")

#include "jpeg/common/idct_simd_internal.h"

namespace zul {
namespace {

using idct_pass::kLevelShift;
using idct_simd::U32x4;
using idct_simd::U32x8;

ZUL_ALWAYS_INLINE __m256i M(U32x8 v) { return reinterpret_cast<__m256i>(v); }
ZUL_ALWAYS_INLINE U32x8 V8(__m256i m) { return reinterpret_cast<U32x8>(m); }

struct Avx2 {
  using V = U32x8;
  template <int c>
  static ZUL_ALWAYS_INLINE V Mul8(V x) {
    return V8(_mm256_srai_epi32(_mm256_mullo_epi32(M(x), _mm256_set1_epi32(c)), 8));
  }
};

struct Sse41 {
  using V = U32x4;
  template <int c>
  static ZUL_ALWAYS_INLINE V Mul8(V x) {
    return idct_simd::V4(_mm_srai_epi32(_mm_mullo_epi32(idct_simd::M(x), _mm_set1_epi32(c)), 8));
  }
  static ZUL_ALWAYS_INLINE V Dequant4(const MShort* coef, const MLong* deq) {
    const __m128i c = _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coef)));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(deq));
    return idct_simd::V4(_mm_srai_epi32(_mm_mullo_epi32(c, q), 6));
  }
};

// Transposes 8x8 32-bit lanes in place.
ZUL_ALWAYS_INLINE void Transpose8(U32x8 (&x)[8]) {
  __m256i t[8], u[8];
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = _mm256_unpacklo_epi32(M(x[2 * i]), M(x[2 * i + 1]));
    t[2 * i + 1] = _mm256_unpackhi_epi32(M(x[2 * i]), M(x[2 * i + 1]));
  }
  for (int h = 0; h < 2; ++h) {  // rows 0-3, rows 4-7
    const __m256i* s = t + 4 * h;
    u[4 * h + 0] = _mm256_unpacklo_epi64(s[0], s[2]);  // columns 0 | 4
    u[4 * h + 1] = _mm256_unpackhi_epi64(s[0], s[2]);  // columns 1 | 5
    u[4 * h + 2] = _mm256_unpacklo_epi64(s[1], s[3]);  // columns 2 | 6
    u[4 * h + 3] = _mm256_unpackhi_epi64(s[1], s[3]);  // columns 3 | 7
  }
  for (int k = 0; k < 4; ++k) {
    x[k] = V8(_mm256_permute2x128_si256(u[k], u[4 + k], 0x20));
    x[k + 4] = V8(_mm256_permute2x128_si256(u[k], u[4 + k], 0x31));
  }
}

// Output stage after the row pass: y[j] is output column j over rows 0-7
// (level shift included). Shifts, clamps (by saturation), transposes to rows
// and stores.
ZUL_ALWAYS_INLINE void EmitColumns8(const U32x8 (&y)[8], MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  __m256i s[4];  // per 128-bit half: column 2i then 2i + 1, rows 0-3 | 4-7
  for (int i = 0; i < 4; ++i)
    s[i] = _mm256_packs_epi32(_mm256_srai_epi32(M(y[2 * i]), 11), _mm256_srai_epi32(M(y[2 * i + 1]), 11));
  // Bytes per half: columns 0-3 (or 4-7) of rows 0-3 (4-7), column-major;
  // the shuffle makes them row-major.
  const __m256i to_rows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                           9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i left = _mm256_shuffle_epi8(_mm256_packus_epi16(s[0], s[1]), to_rows);
  const __m256i right = _mm256_shuffle_epi8(_mm256_packus_epi16(s[2], s[3]), to_rows);
  const __m256i even = _mm256_unpacklo_epi32(left, right);  // rows 0, 1 | 4, 5
  const __m256i odd = _mm256_unpackhi_epi32(left, right);   // rows 2, 3 | 6, 7
  const __m128i rows[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd),
                           _mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)};
  idct_simd::StoreRowPairs8(rows, dst, step, pitch, double_rows);
}

void Idct8Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x8 x[8];  // first pass: row r, columns 0-7
  for (int r = 0; r < 8; ++r) {
    const __m256i c = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * r)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(deq + 8 * r));
    x[r] = V8(_mm256_srai_epi32(_mm256_mullo_epi32(c, q), 6));
  }
  for (int i = 0; i < 4; ++i) _mm256_storeu_si256(reinterpret_cast<__m256i*>(coef + 16 * i), _mm256_setzero_si256());
  idct_pass::Aan8<Avx2>(x);
  Transpose8(x);  // second pass: column k, rows 0-7
  x[0] += kLevelShift;
  idct_pass::Aan8<Avx2>(x);
  EmitColumns8(x, dst, step, pitch, double_rows);
}

void Idct8Low(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 w[8];  // first pass: row r, columns 0-3
  for (int r = 0; r < 4; ++r) {
    w[r] = Sse41::Dequant4(coef + 8 * r, deq + 8 * r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coef + 8 * r), _mm_setzero_si128());
  }
  idct_pass::Aan8Low<Sse41>(w);
  idct_simd::Transpose4(w[0], w[1], w[2], w[3]);
  idct_simd::Transpose4(w[4], w[5], w[6], w[7]);
  U32x8 x[8];  // second pass: column k, rows 0-7
  for (int k = 0; k < 4; ++k) x[k] = V8(_mm256_setr_m128i(idct_simd::M(w[k]), idct_simd::M(w[4 + k])));
  x[0] += kLevelShift;
  idct_pass::Aan8Low<Avx2>(x);
  EmitColumns8(x, dst, step, pitch, double_rows);
}

}  // namespace

namespace idct_avx2 {

MVoid Idct8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  idct_pass::ByLastPosition<idct_portable::Idct8Dc, idct_sse2::Idct8Sparse, Idct8Low, 9, Idct8Full>(
      pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

MVoid Idct4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  idct_pass::ByLastPosition<idct_simd::Idct4Dc, idct_simd::Idct4Sparse, idct_simd::Idct4Full<Sse41>, 2,
                            idct_simd::Idct4Full<Sse41>>(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

}  // namespace idct_avx2
}  // namespace zul

ZUL_TARGET_REGION_END

#endif  // SSE2 on x86
