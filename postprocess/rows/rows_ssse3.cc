// SSSE3 forms of the row primitives: byte reversal with one shuffle, and
// nearest-sample rows and bilinear rows whose taps are picked from 32-byte
// windows by shuffles. Same bytes as the portable loops.
#include "postprocess/rows/rows_simd_internal.h"

#if ZUL_PP_X86
#include <tmmintrin.h>

#include "postprocess/rows/rows_lanes_internal.h"

namespace zul {
namespace pp {
namespace ssse3 {

ZUL_TARGET("ssse3") int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
  const __m128i rev = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 15));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 31));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, rev));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), _mm_shuffle_epi8(b, rev));
  }
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, rev));
  }
  return i;
}

namespace {

ZUL_TARGET("ssse3") inline __m128i Shuffle(const uint8_t* p, const uint8_t* mask) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
}

// Sixteen samples of a row from a marked group's windows.
ZUL_TARGET("ssse3") inline __m128i Pick(const uint8_t* s, const GatherGroup& g) {
  const uint8_t* w = s + g.base[0];
  const __m128i first = _mm_or_si128(Shuffle(w, g.mask[0]), Shuffle(w + 16, g.mask[1]));
  if (g.ok == 1) return first;
  const uint8_t* x = s + g.base[1];
  return _mm_or_si128(first, _mm_or_si128(Shuffle(x, g.mask[2]), Shuffle(x + 16, g.mask[3])));
}

// The horizontal pass of sixteen samples of `row` as two halves of eight
// 16-bit lanes.
ZUL_TARGET("ssse3") inline void Horizontal(const uint8_t* row, const GatherGroup& g0,
                                           const GatherGroup& g1, __m128i wlo, __m128i whi,
                                           __m128i* lo, __m128i* hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = Pick(row, g0), b = Pick(row, g1);
  *lo = lanes::Blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wlo);
  *hi = lanes::Blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), whi);
}

}  // namespace

ZUL_TARGET("ssse3") int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off,
                                     const GatherGroup* g, int n) {
  int i = 0;
  for (int k = 0; i + 16 <= n; ++k, i += 16) {
    if (!g[k].ok) {
      for (int c = i; c < i + 16; ++c) d[c] = s[off[c]];
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Pick(s, g[k]));
  }
  return i;
}

ZUL_TARGET("ssse3") int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower,
                                    int32_t fy, const int32_t* fx, const GatherGroup* g0,
                                    const GatherGroup* g1, int n) {
  const __m128i vfy = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int i = 0;
  for (int k = 0; i + 16 <= n && g0[k].ok && g1[k].ok; ++k, i += 16) {
    const __m128i wlo = lanes::Weights(fx + i), whi = lanes::Weights(fx + i + 8);
    __m128i lo, hi;
    Horizontal(upper, g0[k], g1[k], wlo, whi, &lo, &hi);
    if (fy != 0) {
      __m128i lo2, hi2;
      Horizontal(lower, g0[k], g1[k], wlo, whi, &lo2, &hi2);
      lo = lanes::Blend(lo, lo2, vfy);
      hi = lanes::Blend(hi, hi2, vfy);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

}  // namespace ssse3
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_X86
