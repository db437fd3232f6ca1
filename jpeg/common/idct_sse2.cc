// SSE2 transforms: four 32-bit lanes. SSE2 has no 32-bit low multiply, so
// products by transform constants are built from 16-bit halves and the
// dequantisation products from two 32x32->64 multiplies. (SSE4.1's pmulld
// is faster on large cores but several times slower on the Atom cores of
// x86 Android devices, so this variant keeps to SSE2.)
#include "jpeg/common/idct_internal.h"

#if defined(__SSE2__)

#include <emmintrin.h>

#include "jpeg/common/idct_simd_internal.h"

namespace zul {
namespace {

using idct_simd::M;
using idct_simd::U32x4;
using idct_simd::V4;

// Low 32 bits of the lane products a x b.
ZUL_ALWAYS_INLINE __m128i MulLo32(__m128i a, __m128i b) {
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
  static ZUL_ALWAYS_INLINE V Mul8(V x) {
    constexpr int kMag = c < 0 ? -c : c;
    const __m128i lo = _mm_mullo_epi16(M(x), _mm_set1_epi16(static_cast<short>(kMag)));
    const __m128i hi = _mm_mulhi_epu16(M(x), _mm_set1_epi32(kMag));
    __m128i product = _mm_add_epi16(lo, _mm_slli_epi32(hi, 16));
    if (c < 0) product = _mm_sub_epi32(_mm_setzero_si128(), product);
    return V4(_mm_srai_epi32(product, 8));
  }
  static ZUL_ALWAYS_INLINE V Dequant4(const MShort* coef, const MLong* deq) {
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(coef));
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(c, c), 16);
    return V4(_mm_srai_epi32(MulLo32(wide, _mm_loadu_si128(reinterpret_cast<const __m128i*>(deq))), 6));
  }
};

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
  idct_pass::ByLastPosition<idct_portable::Idct8Dc, Idct8Sparse, idct_simd::Idct8Low<Sse2>, 9,
                            idct_simd::Idct8Full<Sse2>>(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

MVoid Idct4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  idct_pass::ByLastPosition<idct_simd::Idct4Dc, idct_simd::Idct4Sparse, idct_simd::Idct4Full<Sse2>, 2,
                            idct_simd::Idct4Full<Sse2>>(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

MVoid Idct2(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* /*pWorkspace*/) {
  idct_simd::Idct2(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

}  // namespace idct_sse2
}  // namespace zul

#endif  // __SSE2__
