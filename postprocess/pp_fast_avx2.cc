// AVX2 rows of the generic path's fast plans: the same two-pass blend as the
// portable rows (horizontal 16.16 blend of each source row truncated, then
// the vertical blend), eight target samples per step with gathered pairs.
#include "postprocess/pp_fast_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace zul {
namespace pp {
namespace avx2 {

namespace {

// Samples i and i + 1 of a row for eight taps (one 32-bit gather; a tap
// whose second index equals its first has weight 0, so the extra byte
// never counts).
__attribute__((target("avx2"))) inline __m256i HorizontalBlend(const uint8_t* row, __m256i idx,
                                                               __m256i w) {
  // With scale 1 the indices are byte offsets. Each tap loads four bytes, so the row must be
  // readable up to three bytes past its highest index.
  const __m256i v = _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), idx, 1);
  const __m256i mask = _mm256_set1_epi32(0xFF);
  const __m256i lo = _mm256_and_si256(v, mask);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(v, 8), mask);
  // The largest product, 255 x 65535, fits in 32 bits. The arithmetic shift rounds down: 20
  // towards 19 at weight 32768 gives -32768 >> 16 = -1, so 19.
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(hi, lo), w);
  return _mm256_add_epi32(lo, _mm256_srai_epi32(d, 16));
}

// Blends values the horizontal step has already rounded down. Doing the vertical step first could
// change the bytes.
__attribute__((target("avx2"))) inline __m256i Vertical(__m256i h0, __m256i h1, __m256i fy) {
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(h1, h0), fy);
  return _mm256_add_epi32(h0, _mm256_srai_epi32(d, 16));
}

}  // namespace

// Returns how many samples were written, a multiple of 16. The rest, or all of them when n is
// below 16, are left to the caller.
__attribute__((target("avx2"))) int32_t BlendRow(const uint8_t* a, const uint8_t* b,
                                                 const int32_t* i0, const uint32_t* w,
                                                 uint32_t fy, int32_t n, uint8_t* out) {
  const __m256i vfy = _mm256_set1_epi32(static_cast<int32_t>(fy));
  int32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    const __m256i idx0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + c));
    const __m256i idx1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(i0 + c + 8));
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + c + 8));
    __m256i r0 = HorizontalBlend(a, idx0, w0);
    __m256i r1 = HorizontalBlend(a, idx1, w1);
    // Row b is read only when fy is not 0.
    if (fy != 0) {
      r0 = Vertical(r0, HorizontalBlend(b, idx0, w0), vfy);
      r1 = Vertical(r1, HorizontalBlend(b, idx1, w1), vfy);
    }
    // 16 values of 0..255 to bytes, in order.
    __m256i p = _mm256_packus_epi32(r0, r1);
    // The pack works per lane and leaves quarters r0, r1, r0, r1; 0xD8 puts both halves of r0
    // first.
    p = _mm256_permute4x64_epi64(p, 0xD8);
    p = _mm256_packus_epi16(p, p);
    // Packing p with itself doubles each lane's eight bytes, so quarters 0 and 2 hold the sixteen
    // results.
    p = _mm256_permute4x64_epi64(p, 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm256_castsi256_si128(p));
  }
  return c;
}

namespace {

// The unsigned high product is too large by f when b - a is negative, so f is taken off. For a =
// 20, b = 10, f = 32768: 65526 x 32768 >> 16 = 32763, minus 32768 is -5, giving 15.
__attribute__((target("avx2"))) inline __m256i BlendLanes16(__m256i a, __m256i b, __m256i f) {
  const __m256i d = _mm256_sub_epi16(b, a);
  const __m256i hi = _mm256_mulhi_epu16(d, f);
  return _mm256_add_epi16(a, _mm256_sub_epi16(hi, _mm256_and_si256(f, _mm256_srai_epi16(d, 15))));
}

// Keeps each group in its own lane, as the byte shuffle cannot cross lanes.
__attribute__((target("avx2"))) inline __m256i Both(const void* lo, const void* hi) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(lo))),
      _mm_loadu_si128(static_cast<const __m128i*>(hi)), 1);
}

// Each group's samples come from two 16-byte windows. The OR works only if a mask has its top bit
// set, which yields zero, wherever the other window supplies the byte.
__attribute__((target("avx2"))) inline void Pairs2(const uint8_t* row, const TapGroup& g0,
                                                   const TapGroup& g1, __m256i* lo, __m256i* hi) {
  const __m256i wa = Both(row + g0.base[0], row + g1.base[0]);
  const __m256i wb = Both(row + g0.base[1], row + g1.base[1]);
  *lo = _mm256_or_si256(_mm256_shuffle_epi8(wa, Both(g0.mask, g1.mask)),
                        _mm256_shuffle_epi8(wb, Both(g0.mask + 16, g1.mask + 16)));
  *hi = _mm256_or_si256(_mm256_shuffle_epi8(wa, Both(g0.mask + 32, g1.mask + 32)),
                        _mm256_shuffle_epi8(wb, Both(g0.mask + 48, g1.mask + 48)));
}

}  // namespace

// Returns groups, not samples, and stops at the first pair holding an invalid group. With five
// groups and groups[3] invalid, it writes 16 bytes and returns 2.
__attribute__((target("avx2"))) int32_t BlendGroups(const uint8_t* a, const uint8_t* b,
                                                    const TapGroup* groups, int32_t count,
                                                    uint32_t fy, uint8_t* out) {
  // Only the low 16 bits of fy survive, so it must be below 65536.
  const __m256i vfy = _mm256_set1_epi16(static_cast<int16_t>(static_cast<uint16_t>(fy)));
  int32_t g = 0;
  for (; g + 2 <= count; g += 2) {
    const TapGroup& t0 = groups[g];
    const TapGroup& t1 = groups[g + 1];
    if (!t0.valid || !t1.valid) break;
    const __m256i w = Both(t0.weight, t1.weight);
    __m256i lo, hi;
    Pairs2(a, t0, t1, &lo, &hi);
    __m256i v = BlendLanes16(lo, hi, w);
    if (fy != 0) {
      Pairs2(b, t0, t1, &lo, &hi);
      v = BlendLanes16(v, BlendLanes16(lo, hi, w), vfy);
    }
    const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * g), _mm256_castsi256_si128(p));
  }
  return g;
}

}  // namespace avx2
}  // namespace pp
}  // namespace zul

#endif
