// SSE2 transforms: four 32-bit lanes. SSE2 has no 32-bit low multiply, so
// products by transform constants are built from 16-bit halves and the
// dequantisation products from two 32x32->64 multiplies.
#include "jpeg/decoder/idct_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include <cstring>

#include "jpeg/decoder/idct_simd_internal.h"

namespace zul {
namespace {

using idct_pass::kLevelShift;
using idct_simd::M;
using idct_simd::U32x4;
using idct_simd::V4;

// Low 32 bits of the lane products a x b.
ZUL_IDCT_INLINE __m128i MulLo32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

struct Sse2 {
  using V = U32x4;
  // x = h 2^16 + l, so x c mod 2^32 = l c + ((h c + hi16(l c)) mod 2^16) 2^16:
  // pmullw gives l c and h c in the low and high halves, pmulhuw against
  // (c, 0) gives hi16(l c) in the low half.
  template <int c>
  static ZUL_IDCT_INLINE V Mul8(V x) {
    constexpr int kMag = c < 0 ? -c : c;
    const __m128i lo = _mm_mullo_epi16(M(x), _mm_set1_epi16(static_cast<short>(kMag)));
    const __m128i hi = _mm_mulhi_epu16(M(x), _mm_set1_epi32(kMag));
    __m128i product = _mm_add_epi16(lo, _mm_slli_epi32(hi, 16));
    if (c < 0) product = _mm_sub_epi32(_mm_setzero_si128(), product);
    return V4(_mm_srai_epi32(product, 8));
  }
};

// (coefficient x factor) >> 6 for four coefficients of a row.
ZUL_IDCT_INLINE U32x4 Dequant4(const MShort* coef, const MLong* deq) {
  return V4(_mm_srai_epi32(MulLo32(idct_simd::Widen4(coef), _mm_loadu_si128(reinterpret_cast<const __m128i*>(deq))), 6));
}

// Second pass and output of the 1/1 transforms. first[g][r] holds row r,
// columns 4g..4g+3 of the first pass; kGroups of them are inputs (the other
// inputs are zero and Pass does not read them).
template <int kGroups, void (*Pass)(U32x4 (&)[8])>
ZUL_IDCT_INLINE void SecondPass(const U32x4 (&first)[kGroups][8], MByte* dst, MLong step, MLong pitch,
                                MLong double_rows) {
  U32x4 top[8], bottom[8];  // column k, rows 0-3 / 4-7
  for (int g = 0; g < kGroups; ++g) {
    U32x4* t = top + 4 * g;
    U32x4* b = bottom + 4 * g;
    for (int k = 0; k < 4; ++k) {
      t[k] = first[g][k];
      b[k] = first[g][4 + k];
    }
    idct_simd::Transpose4(t[0], t[1], t[2], t[3]);
    idct_simd::Transpose4(b[0], b[1], b[2], b[3]);
  }
  top[0] += kLevelShift;
  bottom[0] += kLevelShift;
  Pass(top);
  Pass(bottom);
  idct_simd::EmitColumns8(top, bottom, dst, step, pitch, double_rows);
}

void Idct8Low(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 first[1][8];  // row r, columns 0-3
  for (int r = 0; r < 4; ++r) {
    first[0][r] = Dequant4(coef + 8 * r, deq + 8 * r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coef + 8 * r), _mm_setzero_si128());
  }
  idct_pass::Aan8Low<Sse2>(first[0]);
  SecondPass<1, idct_pass::Aan8Low<Sse2>>(first, dst, step, pitch, double_rows);
}

void Idct8Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 first[2][8];  // row r, columns 0-3 / 4-7
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 2; ++g) first[g][r] = Dequant4(coef + 8 * r + 4 * g, deq + 8 * r + 4 * g);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + 8 * i), _mm_setzero_si128());
  idct_pass::Aan8<Sse2>(first[0]);
  idct_pass::Aan8<Sse2>(first[1]);
  SecondPass<2, idct_pass::Aan8<Sse2>>(first, dst, step, pitch, double_rows);
}

void Idct4Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  U32x4 x[4];  // row r, columns 0-3
  for (int r = 0; r < 4; ++r) {
    x[r] = Dequant4(coef + 8 * r, deq + 8 * r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coef + 8 * r), _mm_setzero_si128());
  }
  idct_pass::Butterfly4<Sse2>(x);
  idct_simd::Transpose4(x[0], x[1], x[2], x[3]);
  x[0] += kLevelShift;
  idct_pass::Butterfly4<Sse2>(x);
  // x[j]: output column j, rows 0-3. Bytes as columns 0, 2, 1, 3, then two
  // interleaves give the rows.
  const __m128i cols = _mm_packus_epi16(_mm_packs_epi32(_mm_srai_epi32(M(x[0]), 11), _mm_srai_epi32(M(x[2]), 11)),
                                        _mm_packs_epi32(_mm_srai_epi32(M(x[1]), 11), _mm_srai_epi32(M(x[3]), 11)));
  const __m128i pairs = _mm_unpacklo_epi8(cols, _mm_srli_si128(cols, 8));
  const __m128i rows = _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8));
  alignas(16) MByte samples[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(samples), rows);
  if (step != 1) {
    idct_portable::StoreSamples(samples, 4, dst, step, pitch, double_rows);
    return;
  }
  const ptrdiff_t half = double_rows ? static_cast<ptrdiff_t>(pitch) / 2 : 0;
  for (int r = 0; r < 4; ++r) {
    MByte* row = dst + r * static_cast<ptrdiff_t>(pitch);
    std::memcpy(row, samples + 4 * r, 4);
    if (double_rows) std::memcpy(row + half, samples + 4 * r, 4);
  }
}

}  // namespace

namespace idct_sse2 {

void Idct8Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  alignas(16) uint32_t column[8], terms[8];
  idct_portable::Sparse8Terms(coef, deq, column, terms);
  const __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(terms));
  const __m128i right = _mm_load_si128(reinterpret_cast<const __m128i*>(terms + 4));
  __m128i rows[4];
  for (int i = 0; i < 4; ++i) {
    __m128i half_rows[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i c = _mm_set1_epi32(static_cast<int>(column[2 * i + h]));
      half_rows[h] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(left, c), 11),
                                     _mm_srai_epi32(_mm_add_epi32(right, c), 11));
    }
    rows[i] = _mm_packus_epi16(half_rows[0], half_rows[1]);
  }
  idct_simd::StoreRowPairs8(rows, dst, step, pitch, double_rows);
}

MVoid Idct8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  const uint32_t p = static_cast<uint32_t>(lLastPos);
  if (p == 0)
    idct_portable::Idct8Dc(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
  else if (p <= 2)
    Idct8Sparse(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
  else if (p <= 9)
    Idct8Low(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
  else
    Idct8Full(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
}

MVoid Idct4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  const uint32_t p = static_cast<uint32_t>(lLastPos);
  if (p == 0)
    idct_portable::Idct4Dc(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
  else if (p <= 2)
    idct_portable::Idct4Sparse(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
  else
    Idct4Full(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
}

}  // namespace idct_sse2
}  // namespace zul

#endif  // __SSE2__
