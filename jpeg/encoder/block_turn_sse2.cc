// SSE2 turn of a coefficient block: an 8x8 transpose of 16-bit values for
// the quarter turns, then the sign pattern of
// the turn as an exclusive-or and subtraction of a mask (negation where the
// mask is all ones), bit for bit the portable TurnBlockPortable.
#include "jpeg/encoder/transcode_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "platform/simd_transpose_internal.h"

namespace zul::jpeg::enc::sse2 {
namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Signed(__m128i v, __m128i mask) { return _mm_sub_epi16(_mm_xor_si128(v, mask), mask); }

void Transpose(const int16_t* in, __m128i* c) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = Load(in + 8 * i);
  zul::Transpose8x8Epi16(r, c);
}

}  // namespace

void TurnBlock(const int16_t* in, int32_t angle, int16_t* out) {
  const __m128i odd_columns = _mm_set_epi16(-1, 0, -1, 0, -1, 0, -1, 0);
  const __m128i all = _mm_set1_epi16(-1);
  const __m128i none = _mm_setzero_si128();
  if (angle == 180) {
    const __m128i even_row = odd_columns, odd_row = _mm_xor_si128(odd_columns, all);
    for (int u = 0; u < 8; ++u) Store(out + 8 * u, Signed(Load(in + 8 * u), (u & 1) ? odd_row : even_row));
    return;
  }
  __m128i c[8];
  Transpose(in, c);
  for (int u = 0; u < 8; ++u) {
    const __m128i mask = angle == 90 ? odd_columns : ((u & 1) ? all : none);
    Store(out + 8 * u, Signed(c[u], mask));
  }
}

}  // namespace zul::jpeg::enc::sse2
#endif
