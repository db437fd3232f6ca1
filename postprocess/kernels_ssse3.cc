// SSSE3 forms of the kernels' row loops: byte reversal with one shuffle
// instead of the SSE2 word shuffles, and nearest-sample rows and the
// horizontal bilinear pass picked from 32-byte windows by shuffles. Same
// bytes as the portable loops.
#include "postprocess/kernel_simd_internal.h"

#if ZUL_PP_HAVE_X86
#include <tmmintrin.h>

#define ZUL_SSSE3 __attribute__((target("ssse3")))

namespace zul {
namespace pp {
namespace kern {
namespace ssse3 {

ZUL_SSSE3 int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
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

ZUL_SSSE3 int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off,
                           const GatherGroup* g, int n) {
  int i = 0;
  for (int k = 0; i + 16 <= n; ++k, i += 16) {
    if (!g[k].ok) {
      for (int c = i; c < i + 16; ++c) d[c] = s[off[c]];
      continue;
    }
    const uint8_t* w = s + g[k].base;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16));
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g[k].lo));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g[k].hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_or_si128(_mm_shuffle_epi8(a, lo), _mm_shuffle_epi8(b, hi)));
  }
  return i;
}

namespace {

// Sixteen samples of a row from a marked group's window.
ZUL_SSSE3 inline __m128i Pick(const uint8_t* s, const GatherGroup& g) {
  const uint8_t* w = s + g.base;
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16));
  return _mm_or_si128(_mm_shuffle_epi8(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.lo))),
                      _mm_shuffle_epi8(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.hi))));
}

// Eight weights 0..65535 as unsigned 16-bit lanes.
ZUL_SSSE3 inline __m128i Weights(const int32_t* f) {
  const __m128i bias = _mm_set1_epi32(0x8000);
  const __m128i lo = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)), bias);
  const __m128i hi = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4)), bias);
  return _mm_add_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(-0x8000));
}

// a + floor((b - a) x f / 65536) in 16-bit lanes: the unsigned high product
// of (b - a) mod 65536 and f is that floor plus f where b - a is negative.
ZUL_SSSE3 inline __m128i Blend(__m128i a, __m128i b, __m128i f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i h = _mm_sub_epi16(_mm_mulhi_epu16(d, f), _mm_and_si128(f, _mm_srai_epi16(d, 15)));
  return _mm_add_epi16(a, h);
}

}  // namespace

ZUL_SSSE3 int HorizontalPass(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0,
                             const ptrdiff_t* o1, const int32_t* fx, const GatherGroup* g0,
                             const GatherGroup* g1, int n) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (int k = 0; i + 16 <= n; ++k, i += 16) {
    if (!g0[k].ok || !g1[k].ok) {  // taps too far apart: the SSE2 pass
#if ZUL_PP_HAVE_SSE2
      sse2::HorizontalPass(out + i, row, o0 + i, o1 + i, fx + i, 16);
#else
      for (int c = i; c < i + 16; ++c) {
        const int32_t a = row[o0[c]], b = row[o1[c]];
        out[c] = uint8_t(a + (((b - a) * fx[c]) >> 16));
      }
#endif
      continue;
    }
    const __m128i a = Pick(row, g0[k]), b = Pick(row, g1[k]);
    const __m128i lo = Blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), Weights(fx + i));
    const __m128i hi =
        Blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), Weights(fx + i + 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

}  // namespace ssse3
}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_HAVE_X86
