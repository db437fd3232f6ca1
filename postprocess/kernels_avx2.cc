// AVX2 forms of the kernels' plain row loops (kernel_rows_internal.h): the
// same bytes in the same places, 32 target bytes or more per step. Built
// with a target attribute so the rest of the library keeps its baseline
// instruction set; a job calls them only when its dwCpuFeatures hold AVX2.
#include "postprocess/kernel_simd_internal.h"

#if ZUL_PP_HAVE_X86
#include <immintrin.h>

#define ZUL_AVX2 __attribute__((target("avx2")))

namespace zul {
namespace pp {
namespace kern {
namespace avx2 {

namespace {

ZUL_AVX2 inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ZUL_AVX2 inline void Store32(uint8_t* p, __m256i x) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
}

}  // namespace

ZUL_AVX2 int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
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
  return i;
}

ZUL_AVX2 int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = Load32(a + i), y = Load32(b + i);
    // Lane-wise unpacks hold pairs 0-7 | 16-23 and 8-15 | 24-31.
    const __m256i lo = _mm256_unpacklo_epi8(x, y), hi = _mm256_unpackhi_epi8(x, y);
    Store32(d + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store32(d + 2 * i + 32, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}

ZUL_AVX2 int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n) {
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
  return i;
}

ZUL_AVX2 int PackYuyv(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n) {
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

}  // namespace avx2
}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_HAVE_X86
