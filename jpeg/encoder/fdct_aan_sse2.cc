// SSE2 forward DCT with quantisation, bit-exact with the portable
// transform: eight 16-bit lanes carry eight columns (then, after a
// transpose, eight rows) through the same butterflies. Every shift-and-add
// fraction is a high-half multiply: (x * n) >> s equals the top 16 bits of
// x * (n << (16 - s)), taken from 2x where the factor would not fit in 16
// bits. All intermediate values of 8-bit samples stay within +-13000, so the
// doubled operands cannot overflow.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#define ZUL_TARGET_SSE2 __attribute__((target("sse2")))

namespace zul::jpeg::enc::sse2 {
namespace {

ZUL_TARGET_SSE2 inline __m128i MulC4(__m128i x) {  // x * 45 >> 6
  return _mm_mulhi_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(23040));
}
ZUL_TARGET_SSE2 inline __m128i MulC6(__m128i x) {  // x * 3 >> 3
  return _mm_mulhi_epi16(x, _mm_set1_epi16(24576));
}
ZUL_TARGET_SSE2 inline __m128i MulC2mC6(__m128i x) {  // x * 17 >> 5
  return _mm_mulhi_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(17408));
}
ZUL_TARGET_SSE2 inline __m128i MulC2pC6(__m128i x) {  // (x * 19 >> 6) + x
  return _mm_add_epi16(_mm_mulhi_epi16(x, _mm_set1_epi16(19456)), x);
}

// The butterfly of the portable transform on eight lanes at once; `bias2`
// is twice the level shift subtracted from each even sum.
ZUL_TARGET_SSE2 inline void Butterfly(const __m128i d[8], __m128i bias2, __m128i o[8]) {
  const __m128i s07 = _mm_add_epi16(d[0], d[7]);
  const __m128i s16 = _mm_add_epi16(d[1], d[6]);
  const __m128i s25 = _mm_add_epi16(d[2], d[5]);
  const __m128i s34 = _mm_add_epi16(d[3], d[4]);
  const __m128i t10 = _mm_sub_epi16(_mm_add_epi16(s07, s34), bias2);
  const __m128i t11 = _mm_sub_epi16(_mm_add_epi16(s16, s25), bias2);
  const __m128i t13 = _mm_sub_epi16(s07, s34);
  const __m128i t12 = _mm_sub_epi16(s16, s25);
  o[0] = _mm_add_epi16(t10, t11);
  o[4] = _mm_sub_epi16(t10, t11);
  const __m128i z1 = MulC4(_mm_add_epi16(t12, t13));
  o[2] = _mm_add_epi16(t13, z1);
  o[6] = _mm_sub_epi16(t13, z1);

  const __m128i t4 = _mm_sub_epi16(d[3], d[4]);
  const __m128i t5 = _mm_sub_epi16(d[2], d[5]);
  const __m128i t6 = _mm_sub_epi16(d[1], d[6]);
  const __m128i t7 = _mm_sub_epi16(d[0], d[7]);
  const __m128i t45 = _mm_add_epi16(t4, t5);
  const __m128i t67 = _mm_add_epi16(t6, t7);
  const __m128i z5 = MulC6(_mm_sub_epi16(t45, t67));
  const __m128i z2 = _mm_add_epi16(z5, MulC2mC6(t45));
  const __m128i z4 = _mm_add_epi16(MulC2pC6(t67), z5);
  const __m128i z3 = MulC4(_mm_add_epi16(t5, t6));
  const __m128i z11 = _mm_add_epi16(t7, z3);
  const __m128i z13 = _mm_sub_epi16(t7, z3);
  o[5] = _mm_add_epi16(z13, z2);
  o[3] = _mm_sub_epi16(z13, z2);
  o[1] = _mm_add_epi16(z11, z4);
  o[7] = _mm_sub_epi16(z11, z4);
}

ZUL_TARGET_SSE2 inline void Transpose(const __m128i r[8], __m128i c[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
  const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
  const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
  const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
  const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  c[0] = _mm_unpacklo_epi64(b0, b4);
  c[1] = _mm_unpackhi_epi64(b0, b4);
  c[2] = _mm_unpacklo_epi64(b1, b5);
  c[3] = _mm_unpackhi_epi64(b1, b5);
  c[4] = _mm_unpacklo_epi64(b2, b6);
  c[5] = _mm_unpackhi_epi64(b2, b6);
  c[6] = _mm_unpacklo_epi64(b3, b7);
  c[7] = _mm_unpackhi_epi64(b3, b7);
}

// Eight samples of one row as 16-bit lanes. Each loader touches only the
// bytes from the first to the last sample.
ZUL_TARGET_SSE2 inline __m128i LoadStep1(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

ZUL_TARGET_SSE2 inline __m128i LoadStep2(const uint8_t* p) {
  // Bytes 0..7 give samples 0..3 (even bytes), bytes 7..14 samples 4..7.
  const __m128i lo = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(0x00FF));
  const __m128i hi = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 7)), 8);
  return _mm_unpacklo_epi64(lo, hi);
}

ZUL_TARGET_SSE2 inline __m128i LoadStep4(const uint8_t* p) {
  // Bytes 0..15 give samples 0..3, bytes 13..28 samples 4..7.
  const __m128i lo = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(0xFF));
  const __m128i hi = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 13)), 24);
  return _mm_packs_epi32(lo, hi);
}

ZUL_TARGET_SSE2 inline __m128i LoadGather(const uint8_t* p, int32_t step) {
  alignas(16) int16_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = p[static_cast<ptrdiff_t>(i) * step];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

ZUL_TARGET_SSE2 inline void LoadBlock(const uint8_t* samples, int32_t step, int32_t pitch, __m128i rows[8]) {
  switch (step) {
    case 1:
      for (int i = 0; i < 8; ++i) rows[i] = LoadStep1(samples + static_cast<ptrdiff_t>(i) * pitch);
      break;
    case 2:
      for (int i = 0; i < 8; ++i) rows[i] = LoadStep2(samples + static_cast<ptrdiff_t>(i) * pitch);
      break;
    case 4:
      for (int i = 0; i < 8; ++i) rows[i] = LoadStep4(samples + static_cast<ptrdiff_t>(i) * pitch);
      break;
    default:
      for (int i = 0; i < 8; ++i) rows[i] = LoadGather(samples + static_cast<ptrdiff_t>(i) * pitch, step);
      break;
  }
}

// Columns, transpose, rows, transpose back: rows[r] holds row r of the
// unquantised coefficients.
ZUL_TARGET_SSE2 inline void Transform(const uint8_t* samples, int32_t step, int32_t pitch, __m128i out[8]) {
  __m128i rows[8];
  __m128i tmp[8];
  LoadBlock(samples, step, pitch, rows);
  Butterfly(rows, _mm_set1_epi16(512), tmp);
  Transpose(tmp, rows);
  Butterfly(rows, _mm_setzero_si128(), tmp);
  Transpose(tmp, out);
}

ZUL_TARGET_SSE2 inline __m128i QuantTruncate(__m128i x, __m128i m) {
  const __m128i sign = _mm_srai_epi16(x, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
  // (|x| * m) >> 15 as the high half of 2|x| * m.
  const __m128i q = _mm_mulhi_epu16(_mm_add_epi16(magnitude, magnitude), m);
  return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}

ZUL_TARGET_SSE2 inline __m128i QuantRound(__m128i x, __m128i m, __m128i rounding) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i sign = _mm_srai_epi16(x, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
  const __m128i lo = _mm_mullo_epi16(magnitude, m);
  const __m128i hi = _mm_mulhi_epu16(magnitude, m);
  const __m128i p0 = _mm_add_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpacklo_epi16(rounding, zero));
  const __m128i p1 = _mm_add_epi32(_mm_unpackhi_epi16(lo, hi), _mm_unpackhi_epi16(rounding, zero));
  const __m128i q = _mm_packs_epi32(_mm_srli_epi32(p0, 15), _mm_srli_epi32(p1, 15));
  return _mm_sub_epi16(_mm_xor_si128(q, sign), sign);
}

inline const __m128i* Vec(const uint16_t* p) { return reinterpret_cast<const __m128i*>(p); }

}  // namespace

ZUL_TARGET_SSE2 void FdctQuant(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                               const uint16_t* multipliers) {
  __m128i x[8];
  Transform(samples, step, pitch, x);
  for (int r = 0; r < 8; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), QuantTruncate(x[r], _mm_loadu_si128(Vec(multipliers + 8 * r))));
  }
}

ZUL_TARGET_SSE2 void FdctQuantRound(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                                    const uint16_t* multipliers) {
  __m128i x[8];
  Transform(samples, step, pitch, x);
  for (int r = 0; r < 8; ++r) {
    const __m128i m = _mm_loadu_si128(Vec(multipliers + 8 * r));
    const __m128i rounding = _mm_loadu_si128(Vec(multipliers + 64 + 8 * r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), QuantRound(x[r], m, rounding));
  }
}

}  // namespace zul::jpeg::enc::sse2

#endif  // x86
