// SSE2 turn of a coefficient block: an 8x8 transpose of 16-bit values by
// three rounds of unpacking for the quarter turns, then the sign pattern of
// the turn as an exclusive-or and subtraction of a mask (negation where the
// mask is all ones), bit for bit the portable TurnBlockPortable.
#include "jpeg/encoder/transcode_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

namespace zul::jpeg::enc::sse2 {
namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Signed(__m128i v, __m128i mask) { return _mm_sub_epi16(_mm_xor_si128(v, mask), mask); }

void Transpose(const int16_t* in, __m128i* c) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = Load(in + 8 * i);
  const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]), t1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]), t3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]), t5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]), t7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  c[0] = _mm_unpacklo_epi64(u0, u4);
  c[1] = _mm_unpackhi_epi64(u0, u4);
  c[2] = _mm_unpacklo_epi64(u1, u5);
  c[3] = _mm_unpackhi_epi64(u1, u5);
  c[4] = _mm_unpacklo_epi64(u2, u6);
  c[5] = _mm_unpackhi_epi64(u2, u6);
  c[6] = _mm_unpacklo_epi64(u3, u7);
  c[7] = _mm_unpackhi_epi64(u3, u7);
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
