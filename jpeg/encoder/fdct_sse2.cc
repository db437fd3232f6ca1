// SSE2 forward DCT with quantisation: one block in eight 16-bit lanes, the
// shared 16-bit transform (fdct_simd_internal.h) over SSE2 traits.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "platform/simd_target_internal.h"

// Turns 64 byte samples into 64 quantised coefficients. The loader that fits the sample spacing
// widens each row to 16 bits, the shared code transforms and quantises the rows in place, and they
// are then stored one after another. The public functions differ only in the rounding mode, a
// template argument, so the choice is made at compile time. No state survives a call.
ZUL_TARGET_REGION_BEGIN("sse2")

#include "jpeg/encoder/fdct_simd_internal.h"

namespace zul::jpeg::enc::sse2 {
namespace {

// The shared code applies +, -, ^ and >> directly to this type, lane by lane. The element must
// stay signed: the quantisers need x >> 15 to give 0 or -1 as a sign mask.
typedef int16_t I16x8 __attribute__((vector_size(16)));

inline __m128i M(I16x8 v) { return reinterpret_cast<__m128i>(v); }
inline I16x8 V8(__m128i m) { return reinterpret_cast<I16x8>(m); }

struct Sse2 {
  using V = I16x8;
  static V Set1(int16_t c) { return V8(_mm_set1_epi16(c)); }
  static V MulHi(V a, V b) { return V8(_mm_mulhi_epi16(M(a), M(b))); }
  static V MulHiU(V a, V b) { return V8(_mm_mulhi_epu16(M(a), M(b))); }
  static V MulLo(V a, V b) { return V8(_mm_mullo_epi16(M(a), M(b))); }
  static V UnpackLo16(V a, V b) { return V8(_mm_unpacklo_epi16(M(a), M(b))); }
  static V UnpackHi16(V a, V b) { return V8(_mm_unpackhi_epi16(M(a), M(b))); }
  static V UnpackLo32(V a, V b) { return V8(_mm_unpacklo_epi32(M(a), M(b))); }
  static V UnpackHi32(V a, V b) { return V8(_mm_unpackhi_epi32(M(a), M(b))); }
  static V UnpackLo64(V a, V b) { return V8(_mm_unpacklo_epi64(M(a), M(b))); }
  static V UnpackHi64(V a, V b) { return V8(_mm_unpackhi_epi64(M(a), M(b))); }
  static V AddWrap(V a, V b) { return V8(_mm_add_epi16(M(a), M(b))); }
  static V AvgU(V a, V b) { return V8(_mm_avg_epu16(M(a), M(b))); }
  template <int n>
  static V ShiftLeftWrap(V a) {
    return V8(_mm_slli_epi16(M(a), n));
  }
  template <int n>
  static V ShiftRightU16(V a) {
    return V8(_mm_srli_epi16(M(a), n));
  }
};

// Eight samples of one row as 16-bit lanes. Each loader touches only the
// bytes from the first to the last sample.
inline __m128i LoadStep1(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i LoadStep2(const uint8_t* p) {
  // Bytes 0..7 give samples 0..3 (even bytes), bytes 7..14 samples 4..7.
  const __m128i lo = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi16(0x00FF));
  // Loading from p + 7 puts samples 4..7 in the odd bytes, hence the shift by 8. A load from p + 8
  // would read byte 15, one past the last sample at byte 14.
  const __m128i hi = _mm_srli_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 7)), 8);
  return _mm_unpacklo_epi64(lo, hi);
}

inline __m128i LoadStep4(const uint8_t* p) {
  // Bytes 0..15 give samples 0..3, bytes 13..28 samples 4..7.
  const __m128i lo = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi32(0xFF));
  // Sample 4 (byte 16) is byte 3 of the load from p + 13, the top of its 32-bit lane, so a shift
  // by 24 isolates it.
  const __m128i hi = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 13)), 24);
  // Values are at most 255, so the signed saturation never changes one.
  return _mm_packs_epi32(lo, hi);
}

// Takes whatever spacing has no loader of its own: step 3 reads bytes 0, 3, ..., 21. The array is
// aligned because _mm_load_si128 requires it.
inline __m128i LoadGather(const uint8_t* p, int32_t step) {
  alignas(16) int16_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = p[static_cast<ptrdiff_t>(i) * step];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

inline void LoadBlock(const uint8_t* samples, int32_t step, int32_t pitch, I16x8 (&rows)[8]) {
  const ptrdiff_t p = pitch;
  switch (step) {
    case 1:
      for (int i = 0; i < 8; ++i) rows[i] = V8(LoadStep1(samples + i * p));
      break;
    case 2:
      for (int i = 0; i < 8; ++i) rows[i] = V8(LoadStep2(samples + i * p));
      break;
    case 4:
      for (int i = 0; i < 8; ++i) rows[i] = V8(LoadStep4(samples + i * p));
      break;
    default:
      for (int i = 0; i < 8; ++i) rows[i] = V8(LoadGather(samples + i * p, step));
      break;
  }
}

template <int kMode>
inline void FdctQuantBlock(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                           const uint16_t* multipliers) {
  I16x8 rows[8];
  LoadBlock(samples, step, pitch, rows);
  // Rows 8..15 of the table are fetched in kQuantRound only, so that mode needs 128 entries behind
  // `multipliers` and the others 64. The loads are unaligned, so the table may start anywhere.
  fdct_simd::FdctQuantRows<Sse2, kMode>(
      rows, [multipliers](int k) { return V8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * k))); });
  for (int r = 0; r < 8; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * r), M(rows[r]));
}

}  // namespace

void FdctQuant(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch, const uint16_t* multipliers) {
  FdctQuantBlock<fdct_simd::kQuantTruncate>(out, samples, step, pitch, multipliers);
}

void FdctQuantRound(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                    const uint16_t* multipliers) {
  FdctQuantBlock<fdct_simd::kQuantRound>(out, samples, step, pitch, multipliers);
}

// Matches FdctQuantRound only if every rounding term is 16384. With |x| = 3 and m = 16384, the
// high half of 12 * m is 3, and averaging with 0 gives 2; truncation would give 1.
void FdctQuantRoundHalf(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                        const uint16_t* multipliers) {
  FdctQuantBlock<fdct_simd::kQuantRoundHalf>(out, samples, step, pitch, multipliers);
}

}  // namespace zul::jpeg::enc::sse2

ZUL_TARGET_REGION_END

#endif  // x86
