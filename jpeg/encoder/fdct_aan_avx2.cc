// AVX2 forward DCT with quantisation of two horizontally adjacent blocks at
// once (the two luma blocks of an MCU row half): the low 128-bit lane
// carries the left block, the high lane the right one, through the same
// butterflies and in-lane transposes as the SSE2 version, so each lane is
// bit-exact with the portable transform.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Transforms and quantises a 16x8 sample area as two blocks, writing 64 coefficients to each of
// two outputs. FdctQuantPair and FdctQuantRoundPair share Transform and differ only in how they
// scale the result. Both blocks use the same multiplier table, and the samples of a row must be
// adjacent bytes. The target attribute enables AVX2 for single functions whatever the build flags,
// so callers must make sure the CPU has it.
#define ZUL_TARGET_AVX2 __attribute__((target("avx2")))

namespace zul::jpeg::enc::avx2 {
namespace {

// mulhi keeps the top 16 bits of the product, a shift by 16. The factor 45 << 10 = 46080 exceeds a
// signed 16-bit value, so half of it multiplies 2x. For x = 100, 200 * 23040 >> 16 = 70, the same
// as 4500 >> 6.
ZUL_TARGET_AVX2 inline __m256i MulC4(__m256i x) {  // x * 45 >> 6
  return _mm256_mulhi_epi16(_mm256_add_epi16(x, x), _mm256_set1_epi16(23040));
}
ZUL_TARGET_AVX2 inline __m256i MulC6(__m256i x) {  // x * 3 >> 3
  return _mm256_mulhi_epi16(x, _mm256_set1_epi16(24576));
}
ZUL_TARGET_AVX2 inline __m256i MulC2mC6(__m256i x) {  // x * 17 >> 5
  return _mm256_mulhi_epi16(_mm256_add_epi16(x, x), _mm256_set1_epi16(17408));
}
// Only the fraction 19/64 goes through the multiply; the whole part of the factor is added as x
// itself.
ZUL_TARGET_AVX2 inline __m256i MulC2pC6(__m256i x) {  // (x * 19 >> 6) + x
  return _mm256_add_epi16(_mm256_mulhi_epi16(x, _mm256_set1_epi16(19456)), x);
}

// The arrays d and o must not overlap, because the even outputs are written before the odd half
// reads d again. bias2 is 512 on the column pass, the 256 of both sums in one subtraction: eight
// samples of 200 give o[0] = 2 * (800 - 512) = 576, which is 8 * (200 - 128).
ZUL_TARGET_AVX2 inline void Butterfly(const __m256i d[8], __m256i bias2, __m256i o[8]) {
  const __m256i s07 = _mm256_add_epi16(d[0], d[7]);
  const __m256i s16 = _mm256_add_epi16(d[1], d[6]);
  const __m256i s25 = _mm256_add_epi16(d[2], d[5]);
  const __m256i s34 = _mm256_add_epi16(d[3], d[4]);
  const __m256i t10 = _mm256_sub_epi16(_mm256_add_epi16(s07, s34), bias2);
  const __m256i t11 = _mm256_sub_epi16(_mm256_add_epi16(s16, s25), bias2);
  const __m256i t13 = _mm256_sub_epi16(s07, s34);
  const __m256i t12 = _mm256_sub_epi16(s16, s25);
  o[0] = _mm256_add_epi16(t10, t11);
  o[4] = _mm256_sub_epi16(t10, t11);
  const __m256i z1 = MulC4(_mm256_add_epi16(t12, t13));
  o[2] = _mm256_add_epi16(t13, z1);
  o[6] = _mm256_sub_epi16(t13, z1);

  const __m256i t4 = _mm256_sub_epi16(d[3], d[4]);
  const __m256i t5 = _mm256_sub_epi16(d[2], d[5]);
  const __m256i t6 = _mm256_sub_epi16(d[1], d[6]);
  const __m256i t7 = _mm256_sub_epi16(d[0], d[7]);
  const __m256i t45 = _mm256_add_epi16(t4, t5);
  const __m256i t67 = _mm256_add_epi16(t6, t7);
  // z5 is the shared term of the odd rotation; computing it once and adding it to both z2 and z4
  // saves a multiply.
  const __m256i z5 = MulC6(_mm256_sub_epi16(t45, t67));
  const __m256i z2 = _mm256_add_epi16(z5, MulC2mC6(t45));
  const __m256i z4 = _mm256_add_epi16(MulC2pC6(t67), z5);
  const __m256i z3 = MulC4(_mm256_add_epi16(t5, t6));
  const __m256i z11 = _mm256_add_epi16(t7, z3);
  const __m256i z13 = _mm256_sub_epi16(t7, z3);
  o[5] = _mm256_add_epi16(z13, z2);
  o[3] = _mm256_sub_epi16(z13, z2);
  o[1] = _mm256_add_epi16(z11, z4);
  o[7] = _mm256_sub_epi16(z11, z4);
}

// 8x8 transpose of 16-bit values in each 128-bit lane.
ZUL_TARGET_AVX2 inline void Transpose(const __m256i r[8], __m256i c[8]) {
  // Unpack instructions work inside each 128-bit lane, so the two blocks never mix. This stage
  // pairs values of neighbouring rows.
  const __m256i a0 = _mm256_unpacklo_epi16(r[0], r[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(r[0], r[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(r[2], r[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(r[2], r[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(r[4], r[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(r[4], r[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(r[6], r[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(r[6], r[7]);
  // Pairs become groups of four: b0 holds columns 0 and 1 of rows 0 to 3, b4 the same columns of
  // rows 4 to 7.
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  // Joining the 64-bit halves completes a column: c[0] is column 0 of all eight rows.
  c[0] = _mm256_unpacklo_epi64(b0, b4);
  c[1] = _mm256_unpackhi_epi64(b0, b4);
  c[2] = _mm256_unpacklo_epi64(b1, b5);
  c[3] = _mm256_unpackhi_epi64(b1, b5);
  c[4] = _mm256_unpacklo_epi64(b2, b6);
  c[5] = _mm256_unpackhi_epi64(b2, b6);
  c[6] = _mm256_unpacklo_epi64(b3, b7);
  c[7] = _mm256_unpackhi_epi64(b3, b7);
}

ZUL_TARGET_AVX2 inline void Transform(const uint8_t* samples, int32_t pitch, __m256i out[8]) {
  __m256i rows[8];
  __m256i tmp[8];
  // One 16-byte load per row covers both blocks: samples 0-7 widen into
  // the low lane, 8-15 into the high lane.
  for (int i = 0; i < 8; ++i) {
    // All 16 bytes must be readable in each of the eight rows, including the last one.
    rows[i] = _mm256_cvtepu8_epi16(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + static_cast<ptrdiff_t>(i) * pitch)));
  }
  Butterfly(rows, _mm256_set1_epi16(512), tmp);
  // Butterfly combines values across vectors, so the rows have to be turned into columns before
  // the second pass.
  Transpose(tmp, rows);
  // The level shift was already removed in the column pass, so the bias is zero here.
  Butterfly(rows, _mm256_setzero_si256(), tmp);
  // The second transpose restores row order, which the multiplier rows and the stored output rely
  // on.
  Transpose(tmp, out);
}

// Copies eight table entries into both lanes, so left and right blocks are scaled alike.
ZUL_TARGET_AVX2 inline __m256i Row(const uint16_t* table) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
}

ZUL_TARGET_AVX2 inline void Store(int16_t* left, int16_t* right, int r, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * r), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * r), _mm256_extracti128_si256(v, 1));
}

}  // namespace

ZUL_TARGET_AVX2 void FdctQuantPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                                   const uint16_t* multipliers) {
  __m256i x[8];
  Transform(samples, pitch, x);
  for (int r = 0; r < 8; ++r) {
    // The sign is 0 or -1 per value; xor and subtract negate where it is -1. Scaling the magnitude
    // and restoring the sign afterwards truncates towards zero on both sides.
    const __m256i sign = _mm256_srai_epi16(x[r], 15);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(x[r], sign), sign);
    // Doubling the magnitude turns the shift by 15 into the high half: for x = -100 and m = 3000,
    // 200 * 3000 >> 16 = 9, stored as -9.
    const __m256i q = _mm256_mulhi_epu16(_mm256_add_epi16(magnitude, magnitude), Row(multipliers + 8 * r));
    Store(left, right, r, _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
  }
}

// Needs all 128 table entries, as the rounding terms follow the 64 multipliers.
ZUL_TARGET_AVX2 void FdctQuantRoundPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                                        const uint16_t* multipliers) {
  __m256i x[8];
  Transform(samples, pitch, x);
  const __m256i zero = _mm256_setzero_si256();
  for (int r = 0; r < 8; ++r) {
    const __m256i m = Row(multipliers + 8 * r);
    const __m256i rounding = Row(multipliers + 64 + 8 * r);
    const __m256i sign = _mm256_srai_epi16(x[r], 15);
    const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(x[r], sign), sign);
    // The rounding term must be added before the shift, so the full 32-bit product is rebuilt from
    // its low and high halves. With x = -100, m = 3200 and rounding 16384, 336384 >> 15 = 10 gives
    // -10, where truncation would give -9.
    const __m256i lo = _mm256_mullo_epi16(magnitude, m);
    const __m256i hi = _mm256_mulhi_epu16(magnitude, m);
    const __m256i p0 = _mm256_add_epi32(_mm256_unpacklo_epi16(lo, hi), _mm256_unpacklo_epi16(rounding, zero));
    const __m256i p1 = _mm256_add_epi32(_mm256_unpackhi_epi16(lo, hi), _mm256_unpackhi_epi16(rounding, zero));
    // The pack works per lane and undoes the unpack order. It saturates as signed, but magnitudes
    // up to 13000 give at most about 26000, so nothing is clipped.
    const __m256i q = _mm256_packs_epi32(_mm256_srli_epi32(p0, 15), _mm256_srli_epi32(p1, 15));
    Store(left, right, r, _mm256_sub_epi16(_mm256_xor_si256(q, sign), sign));
  }
}

}  // namespace zul::jpeg::enc::avx2

#endif  // x86
