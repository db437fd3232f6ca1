// AVX2 forms of the row primitives (rows_internal.h): the same bytes in the
// same places, 32 target bytes or more per step (a last half vector through
// the 128-bit forms where there is one).
#include "postprocess/rows/rows_simd_internal.h"

#include <cstring>

#if ZUL_PP_X86
#include <immintrin.h>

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

ZUL_TARGET("avx2") int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
  // Bytes reversed inside each 128-bit lane, then the lanes exchanged.
  const __m256i rev = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15,
                                       14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i x = _mm256_shuffle_epi8(Load32(s - i - 31), rev);
    const __m256i y = _mm256_shuffle_epi8(Load32(s - i - 63), rev);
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
    Store32(d + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(d + 2 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i + sse2::InterleavePairs(d + 2 * i, a + i, b + i, n - i);
}

ZUL_TARGET("avx2") int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n) {
  const __m256i low = _mm256_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load32(s + 2 * i), y = Load32(s + 2 * i + 32);
    // Lane-wise packs give x0 y0 x1 y1 in 8-byte quarters: reorder them.
    const __m256i first = _mm256_packus_epi16(_mm256_and_si256(x, low), _mm256_and_si256(y, low));
    const __m256i second = _mm256_packus_epi16(_mm256_srli_epi16(x, 8), _mm256_srli_epi16(y, 8));
    Store32(a + i, _mm256_permute4x64_epi64(first, 0xD8));
    Store32(b + i, _mm256_permute4x64_epi64(second, 0xD8));
  }
  return i + sse2::SplitPairs(a + i, b + i, s + 2 * i, n - i);
}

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

ZUL_TARGET("avx2") int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                         const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n) {
  const __m256i vfy = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int i = 0, k = 0;
  for (; i + 32 <= n && g0[k].ok && g1[k].ok && g0[k + 1].ok && g1[k + 1].ok; k += 2, i += 32) {
    const __m256i w0 = Weights16(fx + i), w1 = Weights16(fx + i + 16);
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
      r0 = VerticalTaps(r0, HorizontalTaps(b, idx0, w0), vfy);
      r1 = VerticalTaps(r1, HorizontalTaps(b, idx1, w1), vfy);
    }
    // 16 values of 0..255 to bytes, in order.
    __m256i p = _mm256_packus_epi32(r0, r1);
    p = _mm256_permute4x64_epi64(p, 0xD8);
    p = _mm256_packus_epi16(p, p);
    p = _mm256_permute4x64_epi64(p, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm256_castsi256_si128(p));
  }
  return c;
}


namespace {

// The constants of one row.
struct RgbLanes {
  __m256i ym;        // Y table entry 1: entry i is i times it (modulo 2^32)
  __m256i line[4][2];  // RgbPack::line, when set
  bool linear;
  __m256i bias[3];   // zero[c] << shift[c], taken off before the shift
  __m128i shift[3], pos[3];
  __m256i max[3];
  __m256i spare;     // 16-bit words: OR'ed in; 8-bit channels: the spare byte
  __m256i order;     // 8-bit channels: bytes R0-3 G0-3 B0-3 S0-3 of a lane to pixels
  const uint32_t* u;
  const uint32_t* v;
  int bytes;
};

// The chroma terms of eight samples: red, green and blue sums less Y, with
// the channel biases taken off.
struct Chroma8 {
  __m256i r, g, b;
};

ZUL_TARGET("avx2") inline __m256i Half(const __m256i* line, __m256i i) {
  return _mm256_srai_epi32(_mm256_add_epi32(line[0], _mm256_mullo_epi32(i, line[1])), 12);
}

ZUL_TARGET("avx2") inline Chroma8 ChromaOf8(const RgbLanes& l, const uint8_t* u, const uint8_t* v) {
  const __m256i ui = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)));
  const __m256i vi = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)));
  __m256i ut, vt;
  if (l.linear) {
    const __m256i low = _mm256_set1_epi32(0xFFFF);
    ut = _mm256_or_si256(_mm256_slli_epi32(Half(l.line[0], ui), 16),
                         _mm256_and_si256(Half(l.line[1], ui), low));
    vt = _mm256_or_si256(_mm256_slli_epi32(Half(l.line[2], vi), 16),
                         _mm256_and_si256(Half(l.line[3], vi), low));
  } else {
    ut = _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.u), ui, 4);
    vt = _mm256_i32gather_epi32(reinterpret_cast<const int*>(l.v), vi, 4);
  }
  Chroma8 c;
  c.r = _mm256_sub_epi32(vt, l.bias[0]);
  c.g = _mm256_sub_epi32(_mm256_slli_epi32(_mm256_add_epi32(ut, vt), 16), l.bias[1]);
  c.b = _mm256_sub_epi32(ut, l.bias[2]);
  return c;
}

ZUL_TARGET("avx2") inline Chroma8 Permute(const Chroma8& c, __m256i idx) {
  return {_mm256_permutevar8x32_epi32(c.r, idx), _mm256_permutevar8x32_epi32(c.g, idx),
          _mm256_permutevar8x32_epi32(c.b, idx)};
}

ZUL_TARGET("avx2") inline RgbLanes MakeLanes(int bytes, const RgbPack& p) {
  RgbLanes l;
  l.bytes = bytes;
  l.u = p.u;
  l.v = p.v;
  l.ym = _mm256_set1_epi32(int32_t(p.y[1]));
  l.linear = p.line != nullptr;
  for (int h = 0; h < 4 && l.linear; ++h)
    for (int k = 0; k < 2; ++k) l.line[h][k] = _mm256_set1_epi32(p.line[h][k]);
  uint32_t posSum = 0;
  for (int c = 0; c < 3; ++c) {
    l.shift[c] = _mm_cvtsi32_si128(int32_t(p.shift[c]));
    l.pos[c] = _mm_cvtsi32_si128(int32_t(p.pos[c]));
    l.bias[c] = _mm256_set1_epi32(int32_t(uint32_t(p.zero[c]) << p.shift[c]));
    l.max[c] = _mm256_set1_epi32(p.max[c]);
    posSum += p.pos[c];
  }
  if (bytes != 3 && bytes != 4) {  // 16-bit words, or (0) chroma terms only
    l.spare = _mm256_set1_epi32(bytes == 2 ? int32_t(p.spare) : 0);
    l.order = _mm256_setzero_si256();
    return l;
  }
  // Byte k of a pixel holds the channel at bit 8k; the one left over (the
  // spare byte of 32-bit pixels) the spare value. 24-bit pixels keep bytes
  // 0 to 2 and lanes pack their four pixels into 12 bytes.
  int channelOf[4] = {3, 3, 3, 3};
  for (int c = 0; c < 3; ++c) channelOf[p.pos[c] / 8] = c;
  alignas(32) int8_t m[32];
  for (int lane = 0; lane < 2; ++lane) {
    for (int i = 0; i < 16; ++i) {
      int8_t v;
      if (bytes == 4) {
        v = int8_t(4 * channelOf[i % 4] + i / 4);
      } else {
        v = i < 12 ? int8_t(4 * channelOf[i % 3] + i / 3) : int8_t(-1);
      }
      m[16 * lane + i] = v;
    }
  }
  l.order = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
  l.spare = _mm256_set1_epi32(bytes == 4 ? int32_t(p.spare >> (48 - posSum)) : 0);
  return l;
}

// One channel of a 16-bit target word: clamped, at its position.
ZUL_TARGET("avx2") inline __m256i Channel(__m256i x, __m256i max, __m128i pos) {
  x = _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), max);
  return _mm256_sll_epi32(x, pos);
}

// Eight pixels at q from their Y entries and chroma terms.
ZUL_TARGET("avx2") inline void Pixels8(uint8_t* q, const RgbLanes& l, __m256i yt, const Chroma8& c) {
  const __m256i r = _mm256_sra_epi32(_mm256_add_epi32(c.r, yt), l.shift[0]);
  const __m256i g = _mm256_sra_epi32(_mm256_add_epi32(c.g, yt), l.shift[1]);
  const __m256i b = _mm256_sra_epi32(_mm256_add_epi32(c.b, yt), l.shift[2]);
  if (l.bytes == 2) {
    __m256i w = _mm256_or_si256(l.spare, Channel(r, l.max[0], l.pos[0]));
    w = _mm256_or_si256(w, Channel(g, l.max[1], l.pos[1]));
    w = _mm256_or_si256(w, Channel(b, l.max[2], l.pos[2]));
    const __m256i h = _mm256_permute4x64_epi64(_mm256_packus_epi32(w, w), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(h));
    return;
  }
  // 8-bit channels: the signed saturation to 16 bits keeps every value, the
  // unsigned one to 8 bits is the clamp to 0..255.
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(r, g), _mm256_packs_epi32(b, l.spare));
  const __m256i t = _mm256_shuffle_epi8(bytes, l.order);
  if (l.bytes == 4) {
    Store32(q, t);
    return;
  }
  // Lane 0 as 16 bytes (its last four are rewritten by lane 1), lane 1 as
  // exactly 12.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(t));
  const __m128i hi = _mm256_extracti128_si256(t, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 12), hi);
  const int32_t last = _mm_extract_epi32(hi, 2);
  std::memcpy(q + 20, &last, 4);
}

ZUL_TARGET("avx2") inline void StoreTerms(const RgbTerms& t, int i, const Chroma8& c) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.c[0] + i), c.r);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.c[1] + i), c.g);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.c[2] + i), c.b);
}

ZUL_TARGET("avx2") inline Chroma8 LoadTerms(const RgbTerms& t, int i) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.c[0] + i)),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.c[1] + i)),
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.c[2] + i))};
}

}  // namespace

ZUL_TARGET("avx2") int ChromaTerms(const RgbTerms& t, const uint8_t* u, const uint8_t* v,
                                  int chromaShift, int n, const RgbPack& p) {
  const RgbLanes l = MakeLanes(0, p);
  int i = 0;
  if (chromaShift != 0) {
    // Sixteen pixels share eight chroma samples.
    const __m256i lo = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i hi = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    for (; i + 16 <= n; i += 16) {
      const Chroma8 c = ChromaOf8(l, u + i / 2, v + i / 2);
      StoreTerms(t, i, Permute(c, lo));
      StoreTerms(t, i + 8, Permute(c, hi));
    }
    return i;
  }
  for (; i + 8 <= n; i += 8) StoreTerms(t, i, ChromaOf8(l, u + i, v + i));
  return i;
}

ZUL_TARGET("avx2") int TermsToRgb(uint8_t* d, int bytes, const uint8_t* y, const RgbTerms& t,
                                 int n, const RgbPack& p) {
  const RgbLanes l = MakeLanes(bytes, p);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i yy = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + i)));
    const Chroma8 c = LoadTerms(t, i);
    Pixels8(d + ptrdiff_t(i) * bytes, l, _mm256_mullo_epi32(yy, l.ym), c);
  }
  return i;
}

}  // namespace avx2
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_X86
