// AVX2 forms of the row primitives (rows_internal.h): the same bytes in the
// same places, 32 target bytes or more per step (a last half vector through
// the 128-bit forms where there is one).
#include "postprocess/rows/rows_simd_internal.h"

#if ZUL_PP_X86
#include <immintrin.h>

// Moves, blends and converts pixel rows with 256-bit vectors, returning from each row function how
// many samples or pixels were produced so that the caller can finish the rest. Most AVX2 shuffles,
// packs and unpacks work inside each 128-bit lane, so much of the code either permutes lanes
// afterwards or arranges its inputs so that the lane order comes out right. The blends floor
// exactly as Lerp8 does, which keeps vector and portable samples identical within one row. No
// state is shared between calls.
ZUL_TARGET_REGION_BEGIN("avx2")

#include "postprocess/rows/rows_rgb_simd_internal.h"

namespace zul {
namespace pp {
namespace avx2 {

namespace {

ZUL_TARGET("avx2") inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZUL_TARGET("avx2") inline void Store32(uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

}  // namespace

// Computes d[i] = s[-i], so s points at the last source byte of the run and loads reach downwards
// from it. With n = 100 the first loop does 64 bytes, the second 32, and the SSSE3 form is offered
// the last 4.
ZUL_TARGET("avx2") int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
  // Bytes reversed inside each 128-bit lane, then the lanes exchanged.
  const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                       14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    // The load starts 31 bytes below s - i because target byte i comes from the highest address of
    // the vector.
    const __m256i x = _mm256_shuffle_epi8(Load32(s - i - 31), rev);
    const __m256i y = _mm256_shuffle_epi8(Load32(s - i - 63), rev);
    // 0x4E swaps the two 128-bit halves, completing the reversal that the byte shuffle could only
    // do within each half.
    Store32(d + i, _mm256_permute4x64_epi64(x, 0x4E));
    Store32(d + i + 32, _mm256_permute4x64_epi64(y, 0x4E));
  }
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_shuffle_epi8(Load32(s - i - 31), rev);
    Store32(d + i, _mm256_permute4x64_epi64(x, 0x4E));
  }
  return i + ssse3::ReverseCopy(d + i, s - i, n - i);
}

ZUL_TARGET("avx2") int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load32(a + i), y = Load32(b + i);
    // Lane-wise unpacks hold pairs 0-7 | 16-23 and 8-15 | 24-31.
    const __m256i lo = _mm256_unpacklo_epi8(x, y), hi = _mm256_unpackhi_epi8(x, y);
    // 0x20 joins the two low lanes (pairs 0-15) and 0x31 the two high lanes (pairs 16-31), so the
    // 64 target bytes come out in order.
    Store32(d + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(d + 2 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i + sse2::InterleavePairs(d + 2 * i, a + i, b + i, n - i);
}

ZUL_TARGET("avx2") int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n) {
  // The pack saturates signed words to 0..255, so the second byte of each pair must be masked off
  // first: the pair 0x12, 0x34 reads as 0x3412 and would pack to 255 instead of 0x12.
  const __m256i low = _mm256_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load32(s + 2 * i), y = Load32(s + 2 * i + 32);
    // Lane-wise packs give x0 y0 x1 y1 in 8-byte quarters: reorder them.
    const __m256i first = _mm256_packus_epi16(_mm256_and_si256(x, low), _mm256_and_si256(y, low));
    const __m256i second = _mm256_packus_epi16(_mm256_srli_epi16(x, 8), _mm256_srli_epi16(y, 8));
    // 0xD8 selects quarters 0, 2, 1, 3, which puts the 16 samples of x before the 16 of y.
    Store32(a + i, _mm256_permute4x64_epi64(first, 0xD8));
    Store32(b + i, _mm256_permute4x64_epi64(second, 0xD8));
  }
  return i + sse2::SplitPairs(a + i, b + i, s + 2 * i, n - i);
}

// Takes 32 luma samples and 16 of each chroma plane per step. The result is a multiple of 32,
// hence even, as the portable PackYuyv needs when it resumes at chroma index done / 2; with n = 70
// it returns 64 and three pairs remain.
ZUL_TARGET("avx2") int PackYuyv(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m128i cu = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i / 2));
    const __m128i cv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i / 2));
    // U V pairs 0-7 in the low lane, 8-15 in the high lane, so that the
    // lane-wise unpacks with the luma give groups 0-3 | 8-11 and 4-7 | 12-15.
    const __m256i uv = _mm256_setr_m128i(_mm_unpacklo_epi8(cu, cv), _mm_unpackhi_epi8(cu, cv));
    const __m256i l = Load32(y + i);
    const __m256i lo = _mm256_unpacklo_epi8(l, uv), hi = _mm256_unpackhi_epi8(l, uv);
    Store32(d + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(d + 2 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

namespace {

// a + floor((b - a) x f / 65536) per 16-bit lane (lanes::Blend).
ZUL_TARGET("avx2") inline __m256i Blend(__m256i a, __m256i b, __m256i f) {
  const __m256i d = _mm256_sub_epi16(b, a);
  const __m256i h =
      _mm256_sub_epi16(_mm256_mulhi_epu16(d, f), _mm256_and_si256(f, _mm256_srai_epi16(d, 15)));
  return _mm256_add_epi16(a, h);
}

// Joins two unrelated 16-byte blocks, lo in the low lane and hi in the high one, so one lane-wise
// shuffle can serve two groups with different windows. Neither address needs alignment.
ZUL_TARGET("avx2") inline __m256i Both(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
      _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

// Sixteen weights 0..65535 in order as unsigned 16-bit lanes.
ZUL_TARGET("avx2") inline __m256i Weights16(const int32_t* f) {
  const __m256i p = _mm256_packus_epi32(Load32(reinterpret_cast<const uint8_t*>(f)),
                                        Load32(reinterpret_cast<const uint8_t*>(f + 8)));
  return _mm256_permute4x64_epi64(p, 0xD8);
}

// The samples of groups k (low lane) and k + 1 (high lane) of a row.
ZUL_TARGET("avx2") inline __m256i Pick2(const uint8_t* row, const GatherGroup& a, const GatherGroup& b) {
  __m256i v = _mm256_setzero_si256();
  for (int w = 0; w < 2; ++w) {
    // The second window can be skipped only if both groups fit one. When they differ, the
    // one-window group repeats its first base and its masks 2 and 3 are all 0x80, so the extra
    // round adds zeros to its lane.
    if (w == 1 && a.ok == 1 && b.ok == 1) break;
    const uint8_t* pa = row + a.base[w];
    const uint8_t* pb = row + b.base[w];
    v = _mm256_or_si256(v, _mm256_shuffle_epi8(Both(pa, pb), Both(a.mask[2 * w], b.mask[2 * w])));
    v = _mm256_or_si256(
        v, _mm256_shuffle_epi8(Both(pa + 16, pb + 16), Both(a.mask[2 * w + 1], b.mask[2 * w + 1])));
  }
  return v;
}

// The horizontal pass of two groups: samples 0-7 of both in `lo`, 8-15 in
// `hi` (lane k for group k).
ZUL_TARGET("avx2") inline void Horizontal2(const uint8_t* row, const GatherGroup* g0, const GatherGroup* g1,
                                 __m256i wlo, __m256i whi, __m256i* lo, __m256i* hi) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i a = Pick2(row, g0[0], g0[1]), b = Pick2(row, g1[0], g1[1]);
  *lo = Blend(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), wlo);
  *hi = Blend(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), whi);
}

}  // namespace

ZUL_TARGET("avx2") int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off,
                                    const GatherGroup* g, int n) {
  int i = 0, k = 0;
  // The length test comes first so that g[k + 1] is read only when the table has that group. The
  // loop stops at the first pair with an unmarked group, and the SSSE3 form resumes from there
  // with all pointers advanced together.
  for (; i + 32 <= n && g[k].ok && g[k + 1].ok; k += 2, i += 32) Store32(d + i, Pick2(s, g[k], g[k + 1]));
  return i + ssse3::GatherGroups(d + i, s, off + i, g + k, n - i);
}

// Blends two groups of sixteen per step, horizontally and then, unless fy is 0, vertically between
// the two rows. With fy = 0 the loop does not read `lower`. All four groups of a step must be
// marked, since both tap tables are read through windows.
ZUL_TARGET("avx2") int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                         const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n) {
  // The cast keeps the 16-bit pattern of fy; Blend multiplies it as unsigned, so weights above
  // 32767 work.
  const __m256i vfy = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int i = 0, k = 0;
  for (; i + 32 <= n && g0[k].ok && g1[k].ok && g0[k + 1].ok && g1[k + 1].ok; k += 2, i += 32) {
    const __m256i w0 = Weights16(fx + i), w1 = Weights16(fx + i + 16);
    // w0 covers samples 0-15 and w1 samples 16-31. Regrouping gives weights 0-7 | 16-23 and 8-15 |
    // 24-31, matching the lanes of Horizontal2.
    const __m256i wlo = _mm256_permute2x128_si256(w0, w1, 0x20);
    const __m256i whi = _mm256_permute2x128_si256(w0, w1, 0x31);
    __m256i lo, hi;
    Horizontal2(upper, g0 + k, g1 + k, wlo, whi, &lo, &hi);
    if (fy != 0) {
      __m256i lo2, hi2;
      Horizontal2(lower, g0 + k, g1 + k, wlo, whi, &lo2, &hi2);
      lo = Blend(lo, lo2, vfy);
      hi = Blend(hi, hi2, vfy);
    }
    // No permute is needed here: each lane already pairs samples 0-7 and 8-15 of its own group, so
    // the lane-wise pack yields samples 0-31 in order.
    Store32(out + i, _mm256_packus_epi16(lo, hi));
  }
  return i + ssse3::BlendGroups(out + i, upper, lower, fy, fx + i, g0 + k, g1 + k, n - i);
}

namespace {

// Samples i and i + 1 of a row for eight taps (one 32-bit gather; a tap
// whose second index equals its first has weight 0, so the extra byte
// never counts).
ZUL_TARGET("avx2") inline __m256i HorizontalTaps(const uint8_t* row, __m256i idx, __m256i w) {
  const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), idx, 1);
  const __m256i mask = _mm256_set1_epi32(0xFF);
  const __m256i lo = _mm256_and_si256(v, mask);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(v, 8), mask);
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(hi, lo), w);
  return _mm256_add_epi32(lo, _mm256_srai_epi32(d, 16));
}

ZUL_TARGET("avx2") inline __m256i VerticalTaps(__m256i h0, __m256i h1, __m256i fy) {
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(h1, h0), fy);
  return _mm256_add_epi32(h0, _mm256_srai_epi32(d, 16));
}

}  // namespace

// Needs no window groups, so taps may lie anywhere in the row at the price of a gather per eight
// taps. It does sixteen per step and leaves up to fifteen to the caller, with no 128-bit tail.
ZUL_TARGET("avx2") int BlendTaps(const uint8_t* a, const uint8_t* b, const int32_t* i0, const uint32_t* w,
                       uint32_t fy, int n, uint8_t* out) {
  const __m256i vfy = _mm256_set1_epi32(static_cast<int32_t>(fy));
  int c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i idx0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + c));
    const __m256i idx1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + c + 8));
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c + 8));
    __m256i r0 = HorizontalTaps(a, idx0, w0);
    __m256i r1 = HorizontalTaps(a, idx1, w1);
    if (fy != 0) {
      // The second row is blended horizontally with the same taps, and the vertical step then
      // works on already floored values, the same order of rounding as the 16-bit blends.
      r0 = VerticalTaps(r0, HorizontalTaps(b, idx0, w0), vfy);
      r1 = VerticalTaps(r1, HorizontalTaps(b, idx1, w1), vfy);
    }
    // 16 values of 0..255 to bytes, in order.
    __m256i p = _mm256_packus_epi32(r0, r1);
    // The first permute restores order after the 32-bit pack. Packing p with itself then leaves
    // samples 0-7 in quarter 0 and 8-15 in quarter 2, which 0x08 brings together in the low half.
    p = _mm256_permute4x64_epi64(p, 0xD8);
    p = _mm256_packus_epi16(p, p);
    p = _mm256_permute4x64_epi64(p, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm256_castsi256_si128(p));
  }
  return c;
}


ZUL_TARGET("avx2") int ShuffleBytes(uint8_t* d, int db, const uint8_t* s, int sb,
                                    const uint8_t* m, uint8_t alpha, int n) {
  alignas(16) uint8_t mask[16], fill[16];
  // One 16-byte pattern is built for four pixels and repeated in both lanes, since the shuffle
  // indexes within its own lane; the fill is then ORed over the shuffled bytes.
  MakeShuffle(db, sb, m, alpha, mask, fill);
  const __m256i vm =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask)));
  const __m256i vf =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(fill)));
  // With 3-byte pixels the second 16-byte access starts 12 bytes in and ends at byte 28, while
  // eight pixels take 24. Requiring two more pixels guarantees 30 bytes; with 4-byte pixels on
  // both sides the 32 bytes fit exactly.
  const int extra = db == 3 || sb == 3 ? 2 : 0;
  int i = 0;
  // Pixels 0-3 in the low half, 4-7 in the high half.
  for (; i + 8 + extra <= n; i += 8) {
    const __m256i x = Both(s + i * sb, s + (i + 4) * sb);
    const __m256i t = _mm256_or_si256(_mm256_shuffle_epi8(x, vm), vf);
    if (db == 4) {
      Store32(d + i * 4, t);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 3), _mm256_castsi256_si128(t));
      // Must follow the store before it, whose last four bytes it overwrites with pixels 4 and 5.
      // Its own four surplus bytes fall on pixels 8 and 9, which are still to be written.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i * 3 + 12), _mm256_extracti128_si256(t, 1));
    }
  }
  return i + ssse3::ShuffleBytes(d + i * db, db, s + i * sb, sb, m, alpha, n - i);
}

namespace {

// 256-bit lanes for rows_rgb_simd_internal.h: 16 lanes of 16 bits, those of
// pixels 0-15 in the low half and 16-31 in the high half.
struct Lanes256 {
  using T = __m256i;
  using C = __m128i;
  static constexpr int kLanes = 16;
  static T Load(const uint8_t* p) { return Load32(p); }
  // Sixteen bytes as 16-bit lanes.
  static T LoadHalf(const uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static T Set8(int8_t x) { return _mm256_set1_epi8(x); }
  static T Set16(int16_t x) { return _mm256_set1_epi16(x); }
  static T Set32(int32_t x) { return _mm256_set1_epi32(x); }
  static T Zero() { return _mm256_setzero_si256(); }
  // Shift count for Sra16 and Sll16, which take it from a 128-bit register and apply it to all
  // lanes.
  static C Count(int x) { return _mm_cvtsi32_si128(x); }
  // Repeats a 16-byte shuffle pattern in both lanes, so each half is reordered alike.
  static T Order(const uint8_t* m) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
  }
  static T And(T a, T b) { return _mm256_and_si256(a, b); }
  static T Or(T a, T b) { return _mm256_or_si256(a, b); }
  static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
  static T Add16(T a, T b) { return _mm256_add_epi16(a, b); }
  static T Sub16(T a, T b) { return _mm256_sub_epi16(a, b); }
  static T Add32(T a, T b) { return _mm256_add_epi32(a, b); }
  static T Mullo16(T a, T b) { return _mm256_mullo_epi16(a, b); }
  // High half of the unsigned product, unlike Cmpgt16, Min16 and Max16, which treat their lanes as
  // signed.
  static T Mulhi16(T a, T b) { return _mm256_mulhi_epu16(a, b); }
  static T Madd(T a, T b) { return _mm256_madd_epi16(a, b); }
  static T Cmpgt16(T a, T b) { return _mm256_cmpgt_epi16(a, b); }
  static T Min16(T a, T b) { return _mm256_min_epi16(a, b); }
  static T Max16(T a, T b) { return _mm256_max_epi16(a, b); }
  static T Slli16(T a, int n) { return _mm256_slli_epi16(a, n); }
  static T Srli16(T a, int n) { return _mm256_srli_epi16(a, n); }
  static T Srai16(T a, int n) { return _mm256_srai_epi16(a, n); }
  static T Srai32(T a, int n) { return _mm256_srai_epi32(a, n); }
  static T Sra16(T a, C n) { return _mm256_sra_epi16(a, n); }
  static T Sll16(T a, C n) { return _mm256_sll_epi16(a, n); }
  static T Packs32(T a, T b) { return _mm256_packs_epi32(a, b); }
  static T Packus16(T a, T b) { return _mm256_packus_epi16(a, b); }
  static T Unpacklo8(T a, T b) { return _mm256_unpacklo_epi8(a, b); }
  static T Unpackhi8(T a, T b) { return _mm256_unpackhi_epi8(a, b); }
  static T Unpacklo16(T a, T b) { return _mm256_unpacklo_epi16(a, b); }
  static T Unpackhi16(T a, T b) { return _mm256_unpackhi_epi16(a, b); }
  static T Unpacklo32(T a, T b) { return _mm256_unpacklo_epi32(a, b); }
  static T Unpackhi32(T a, T b) { return _mm256_unpackhi_epi32(a, b); }
  static T Shuffle8(T a, T m) { return _mm256_shuffle_epi8(a, m); }
  // Thirty-two 16-bit words, even pixels in e and odd ones in o.
  static void StoreWords(uint8_t* q, T e, T o) {
    // Interleaving gives pixels 0-7 | 16-23 and 8-15 | 24-31; the permutes then store pixels 0-15
    // and 16-31.
    const T lo = _mm256_unpacklo_epi16(e, o), hi = _mm256_unpackhi_epi16(e, o);
    Store32(q, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(q + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  // Thirty-two pixels: p[j] holds pixels 4j to 4j + 3 in its low half and
  // 16 + 4j to 19 + 4j in its high half (24-bit: in the first 12 bytes of
  // each half).
  static void StorePixels(uint8_t* q, int bytes, const T* p) {
    if (bytes == 4) {
      // Low halves go out first, as they hold pixels 0-15: p[0] and p[1] give pixels 0-7, p[2] and
      // p[3] pixels 8-15. The high halves follow as pixels 16-31.
      Store32(q, _mm256_permute2x128_si256(p[0], p[1], 0x20));
      Store32(q + 32, _mm256_permute2x128_si256(p[2], p[3], 0x20));
      Store32(q + 64, _mm256_permute2x128_si256(p[0], p[1], 0x31));
      Store32(q + 96, _mm256_permute2x128_si256(p[2], p[3], 0x31));
      return;
    }
    // Each store writes 16 bytes but advances 12, so the stores must run in ascending order for
    // the next to cover the four surplus bytes. The last one starts at byte 84 and ends at 100,
    // four past the 96 bytes of the 32 pixels.
    for (int j = 0; j < 4; ++j)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 12 * j), _mm256_castsi256_si128(p[j]));
    for (int j = 0; j < 4; ++j)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 48 + 12 * j),
                       _mm256_extracti128_si256(p[j], 1));
  }
};

}  // namespace

// Pixel 0 must start a chroma sample: YuvToRgbRows writes a lone leading pixel itself before
// calling, then adds the returned count to its position and finishes the remaining pixels with
// RgbWord.
ZUL_TARGET("avx2") int YuvToRgb(uint8_t* const* d, const uint8_t* const* y, int rows,
                                const uint8_t* u, const uint8_t* v, int chromaStride,
                                int chromaShift, int n, int bytes, const RgbPack& p) {
  return rgbrows::Rows<Lanes256>(d, y, rows, u, v, chromaStride, chromaShift, n, bytes, p);
}

}  // namespace avx2
}  // namespace pp
}  // namespace zul

ZUL_TARGET_REGION_END

#endif  // ZUL_PP_X86
