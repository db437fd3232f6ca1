// SSSE3 rows of the generic path's fast plans for tap tables whose groups of
// four taps fall inside 16-byte windows (enlarging and moderate reductions):
// two window loads and byte shuffles per eight target samples instead of
// gathers, and the 16.16 blends in 16-bit lanes. Bit-exact with the
// portable rows: for d = b - a in -255..255 and a weight f in 0..65535,
// floor(d x f / 65536) is the unsigned high product of (d mod 65536) and f,
// less f when d is negative.
#include "postprocess/pp_fast_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

namespace zul {
namespace pp {
namespace ssse3 {

namespace {

__attribute__((target("ssse3"))) inline __m128i BlendLanes(__m128i a, __m128i b, __m128i f) {
  const __m128i d = _mm_sub_epi16(b, a);
  const __m128i hi = _mm_mulhi_epu16(d, f);
  return _mm_add_epi16(a, _mm_sub_epi16(hi, _mm_and_si128(f, _mm_srai_epi16(d, 15))));
}

__attribute__((target("ssse3"))) inline void Pairs(const uint8_t* row, const TapGroup& g,
                                                   __m128i* lo, __m128i* hi) {
  const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[0]));
  const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[1]));
  const __m128i* m = reinterpret_cast<const __m128i*>(g.mask);
  *lo = _mm_or_si128(_mm_shuffle_epi8(wa, _mm_load_si128(m + 0)),
                     _mm_shuffle_epi8(wb, _mm_load_si128(m + 1)));
  *hi = _mm_or_si128(_mm_shuffle_epi8(wa, _mm_load_si128(m + 2)),
                     _mm_shuffle_epi8(wb, _mm_load_si128(m + 3)));
}

}  // namespace

__attribute__((target("ssse3"))) int32_t BlendGroups(const uint8_t* a, const uint8_t* b,
                                                     const TapGroup* groups, int32_t count,
                                                     uint32_t fy, uint8_t* out) {
  const __m128i vfy = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int32_t g = 0;
  for (; g < count; ++g) {
    const TapGroup& t = groups[g];
    if (!t.valid) break;
    const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(t.weight));
    __m128i lo, hi;
    Pairs(a, t, &lo, &hi);
    __m128i v = BlendLanes(lo, hi, w);
    if (fy != 0) {
      Pairs(b, t, &lo, &hi);
      v = BlendLanes(v, BlendLanes(lo, hi, w), vfy);
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), _mm_packus_epi16(v, v));
  }
  return g;
}

__attribute__((target("ssse3"))) void Transpose16x16(const uint8_t* src, int64_t srcStride,
                                                     uint8_t* dst, int64_t dstStride) {
  __m128i r[16];
  for (int i = 0; i < 16; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * srcStride));
  // Four rounds of interleaving: bytes, words, double words, quad words.
  __m128i t[16];
  for (int i = 0; i < 8; ++i) {
    t[2 * i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
    t[2 * i + 1] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 4; ++i) {
    for (int h = 0; h < 2; ++h) {
      r[4 * i + h] = _mm_unpacklo_epi16(t[4 * i + h], t[4 * i + 2 + h]);
      r[4 * i + 2 + h] = _mm_unpackhi_epi16(t[4 * i + h], t[4 * i + 2 + h]);
    }
  }
  for (int i = 0; i < 2; ++i) {
    for (int h = 0; h < 4; ++h) {
      t[8 * i + h] = _mm_unpacklo_epi32(r[8 * i + h], r[8 * i + 4 + h]);
      t[8 * i + 4 + h] = _mm_unpackhi_epi32(r[8 * i + h], r[8 * i + 4 + h]);
    }
  }
  for (int h = 0; h < 8; ++h) {
    r[h] = _mm_unpacklo_epi64(t[h], t[8 + h]);
    r[8 + h] = _mm_unpackhi_epi64(t[h], t[8 + h]);
  }
  // r[] now holds output rows in an interleaved order.
  static const int kOrder[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + kOrder[i] * dstStride), r[i]);
}

}  // namespace ssse3
}  // namespace pp
}  // namespace zul

#endif
