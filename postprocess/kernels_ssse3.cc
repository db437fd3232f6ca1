// SSSE3 forms of the kernels' row loops: byte reversal with one shuffle
// instead of the SSE2 word shuffles, and nearest-sample rows picked from
// 32-byte windows by shuffles. Same bytes as the portable loops.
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

}  // namespace ssse3
}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_HAVE_X86
