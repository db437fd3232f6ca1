// SSSE3 forms of the row primitives: byte reversal with one shuffle, and
// nearest-sample rows and bilinear rows whose taps are picked from 32-byte
// windows by shuffles. Same bytes as the portable loops.
#include "postprocess/rows/rows_simd_internal.h"

#if ZUL_PP_X86
#include <tmmintrin.h>

#include "postprocess/rows/rows_lanes_internal.h"

// Reverses rows, gathers or blends samples at scattered offsets, reorders pixel bytes and converts
// YUV rows to RGB, using the SSSE3 byte shuffle. GatherGroups and BlendGroups work on sixteen
// columns per GatherGroup, whose base offsets and masks tell Pick where the samples lie. The RGB
// conversion is a shared template, which takes its register operations from Lanes128. The row
// loops return the number of columns done, and the caller continues from there.
ZUL_TARGET_REGION_BEGIN("ssse3")

#include "postprocess/rows/rows_rgb_simd_internal.h"

namespace zul {
namespace pp {
namespace ssse3 {

ZUL_TARGET("ssse3") int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
  // setr lists result byte 0 first, so that byte takes source byte 15.
  const __m128i rev = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 15));
    // The source is walked downwards, so the sixteen bytes at the lower address go second in d.
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 31));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, rev));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), _mm_shuffle_epi8(b, rev));
  }
  // Takes a remaining block of sixteen: n = 50 does 32, then 16, and returns 48.
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 15));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_shuffle_epi8(a, rev));
  }
  return i;
}

namespace {

// A mask byte with its top bit set yields zero, which is what lets Pick merge several shuffles
// with OR.
ZUL_TARGET("ssse3") inline __m128i Shuffle(const uint8_t* p, const uint8_t* mask) {
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask)));
}

// Sixteen samples of a row from a marked group's windows.
ZUL_TARGET("ssse3") inline __m128i Pick(const uint8_t* s, const GatherGroup& g) {
  // A window is 32 bytes, read as two registers with one mask each. For every result byte, only
  // one of the masks may select a sample; the others must give zero.
  const uint8_t* w = s + g.base[0];
  const __m128i first = _mm_or_si128(Shuffle(w, g.mask[0]), Shuffle(w + 16, g.mask[1]));
  // ok equal to 1 means one window holds all sixteen samples. Any other value reads the second
  // window, so callers must sort out groups with ok equal to 0 beforehand.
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
  // g0 picks the first tap of each column and g1 the second, both from the same row.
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
      // A group without windows is copied byte by byte through off, and the loop goes on. The
      // return value is thus always n rounded down to a multiple of 16.
      for (int c = i; c < i + 16; ++c) d[c] = s[off[c]];
      continue;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), Pick(s, g[k]));
  }
  return i;
}

// Bilinear blend of two rows: each is first blended horizontally with fx, then the two results
// vertically with fy. The values stay in 16-bit lanes until the final pack.
ZUL_TARGET("ssse3") int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower,
                                    int32_t fy, const int32_t* fx, const GatherGroup* g0,
                                    const GatherGroup* g1, int n) {
  const __m128i vfy = _mm_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int i = 0;
  // Unlike GatherGroups, this stops at the first group that lacks windows for either tap. With n =
  // 64 and group 2 unmarked it returns 32, and the caller has to finish all columns from there.
  for (int k = 0; i + 16 <= n && g0[k].ok && g1[k].ok; ++k, i += 16) {
    const __m128i wlo = lanes::Weights(fx + i), whi = lanes::Weights(fx + i + 8);
    __m128i lo, hi;
    Horizontal(upper, g0[k], g1[k], wlo, whi, &lo, &hi);
    // A zero fy leaves the upper row as it is, so lower is not read at all.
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

ZUL_TARGET("ssse3") int ShuffleBytes(uint8_t* d, int db, const uint8_t* s, int sb,
                                     const uint8_t* m, uint8_t alpha, int n) {
  // The aligned loads below require 16-byte alignment.
  alignas(16) uint8_t mask[16], fill[16];
  MakeShuffle(db, sb, m, alpha, mask, fill);
  const __m128i vm = _mm_load_si128(reinterpret_cast<const __m128i*>(mask));
  const __m128i vf = _mm_load_si128(reinterpret_cast<const __m128i*>(fill));
  // Each round loads and stores 16 bytes but advances four pixels, just 12 bytes when a pixel has
  // three. Requiring two more pixels keeps the access inside the row: 6 * 3 = 18 bytes cover 16,
  // whereas 5 * 3 = 15 would not.
  const int extra = db == 3 || sb == 3 ? 2 : 0;
  int i = 0;
  for (; i + 4 + extra <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * sb));
    // With 3-byte output, the last four bytes stored belong to the next pixels and are overwritten
    // when those are written.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * db),
                     _mm_or_si128(_mm_shuffle_epi8(x, vm), vf));
  }
  return i;
}

namespace {

// 128-bit lanes for rows_rgb_simd_internal.h.
struct Lanes128 {
  using T = __m128i;
  using C = __m128i;
  static constexpr int kLanes = 8;
  static T Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  // Eight bytes as 16-bit lanes.
  static T LoadHalf(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
  }
  static T Set8(int8_t x) { return _mm_set1_epi8(x); }
  static T Set16(int16_t x) { return _mm_set1_epi16(x); }
  static T Set32(int32_t x) { return _mm_set1_epi32(x); }
  static T Zero() { return _mm_setzero_si128(); }
  // Sra16 and Sll16 take their shift count from a register, which this prepares; the shifts with
  // an int argument do not need it.
  static C Count(int x) { return _mm_cvtsi32_si128(x); }
  static T Order(const uint8_t* m) { return Load(m); }
  static T And(T a, T b) { return _mm_and_si128(a, b); }
  static T Or(T a, T b) { return _mm_or_si128(a, b); }
  static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
  static T Add16(T a, T b) { return _mm_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm_sub_epi16(a, b); }
  static T Add32(T a, T b) { return _mm_add_epi32(a, b); }
  static T Mullo16(T a, T b) { return _mm_mullo_epi16(a, b); }
  // The high half of an unsigned product, whereas Cmpgt16, Min16 and Max16 treat the lanes as
  // signed.
  static T Mulhi16(T a, T b) { return _mm_mulhi_epu16(a, b); }
  static T Madd(T a, T b) { return _mm_madd_epi16(a, b); }
  static T Cmpgt16(T a, T b) { return _mm_cmpgt_epi16(a, b); }
  static T Min16(T a, T b) { return _mm_min_epi16(a, b); }
  static T Max16(T a, T b) { return _mm_max_epi16(a, b); }
  static T Slli16(T a, int n) { return _mm_slli_epi16(a, n); }
  static T Srli16(T a, int n) { return _mm_srli_epi16(a, n); }
  static T Srai16(T a, int n) { return _mm_srai_epi16(a, n); }
  static T Srai32(T a, int n) { return _mm_srai_epi32(a, n); }
  static T Sra16(T a, C n) { return _mm_sra_epi16(a, n); }
  static T Sll16(T a, C n) { return _mm_sll_epi16(a, n); }
  // Saturates to the signed 16-bit range; Packus16 below clamps signed words to 0..255.
  static T Packs32(T a, T b) { return _mm_packs_epi32(a, b); }
  static T Packus16(T a, T b) { return _mm_packus_epi16(a, b); }
  static T Unpacklo8(T a, T b) { return _mm_unpacklo_epi8(a, b); }
  static T Unpackhi8(T a, T b) { return _mm_unpackhi_epi8(a, b); }
  static T Unpacklo16(T a, T b) { return _mm_unpacklo_epi16(a, b); }
  static T Unpackhi16(T a, T b) { return _mm_unpackhi_epi16(a, b); }
  static T Unpacklo32(T a, T b) { return _mm_unpacklo_epi32(a, b); }
  static T Unpackhi32(T a, T b) { return _mm_unpackhi_epi32(a, b); }
  static T Shuffle8(T a, T m) { return _mm_shuffle_epi8(a, m); }
  static void Store(uint8_t* q, T x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(q), x); }
  // Sixteen 16-bit words, even pixels in e and odd ones in o.
  static void StoreWords(uint8_t* q, T e, T o) {
    Store(q, _mm_unpacklo_epi16(e, o));
    Store(q + 16, _mm_unpackhi_epi16(e, o));
  }
  // Sixteen pixels, four in each of p (24-bit: in their first 12 bytes).
  static void StorePixels(uint8_t* q, int bytes, const T* p) {
    // 24-bit stores overlap: each spills four bytes, which the next one covers, so they must run
    // in ascending order. The last begins at 36 and ends at 52, so q needs four writable bytes
    // beyond the 48 of pixel data.
    const int step = bytes == 3 ? 12 : 16;
    for (int j = 0; j < 4; ++j) Store(q + j * step, p[j]);
  }
};

}  // namespace

ZUL_TARGET("ssse3") int YuvToRgb(uint8_t* const* d, const uint8_t* const* y, int rows,
                                 const uint8_t* u, const uint8_t* v, int chromaStride,
                                 int chromaShift, int n, int bytes, const RgbPack& p) {
  return rgbrows::Rows<Lanes128>(d, y, rows, u, v, chromaStride, chromaShift, n, bytes, p);
}

}  // namespace ssse3
}  // namespace pp
}  // namespace zul

ZUL_TARGET_REGION_END

#endif  // ZUL_PP_X86
