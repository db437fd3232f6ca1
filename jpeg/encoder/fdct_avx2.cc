// AVX2 forward DCT with quantisation of two blocks at once: two horizontally
// adjacent blocks (the two luma blocks of an MCU row half), or the two
// blocks whose samples alternate in one row (the chroma of NV21 and NV12).
// The low 128 bits carry the left (even-byte) block, the high 128 bits the
// right (odd-byte) one, through the shared 16-bit transform
// (fdct_simd_internal.h), so each half is bit-exact with the portable
// transform.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "platform/simd_target_internal.h"

ZUL_TARGET_REGION_BEGIN("avx2")

#include "jpeg/encoder/fdct_simd_internal.h"

namespace zul::jpeg::enc::avx2 {
namespace {

typedef int16_t I16x16 __attribute__((vector_size(32)));

inline __m256i M(I16x16 v) { return reinterpret_cast<__m256i>(v); }
inline I16x16 V16(__m256i m) { return reinterpret_cast<I16x16>(m); }

struct Avx2 {
  using V = I16x16;
  static V Set1(int16_t c) { return V16(_mm256_set1_epi16(c)); }
  static V MulHi(V a, V b) { return V16(_mm256_mulhi_epi16(M(a), M(b))); }
  static V MulHiU(V a, V b) { return V16(_mm256_mulhi_epu16(M(a), M(b))); }
  static V MulLo(V a, V b) { return V16(_mm256_mullo_epi16(M(a), M(b))); }
  static V UnpackLo16(V a, V b) { return V16(_mm256_unpacklo_epi16(M(a), M(b))); }
  static V UnpackHi16(V a, V b) { return V16(_mm256_unpackhi_epi16(M(a), M(b))); }
  static V UnpackLo32(V a, V b) { return V16(_mm256_unpacklo_epi32(M(a), M(b))); }
  static V UnpackHi32(V a, V b) { return V16(_mm256_unpackhi_epi32(M(a), M(b))); }
  static V UnpackLo64(V a, V b) { return V16(_mm256_unpacklo_epi64(M(a), M(b))); }
  static V UnpackHi64(V a, V b) { return V16(_mm256_unpackhi_epi64(M(a), M(b))); }
  static V AddWrap(V a, V b) { return V16(_mm256_add_epi16(M(a), M(b))); }
  static V AvgU(V a, V b) { return V16(_mm256_avg_epu16(M(a), M(b))); }
  template <int n>
  static V ShiftLeftWrap(V a) {
    return V16(_mm256_slli_epi16(M(a), n));
  }
  template <int n>
  static V ShiftRightU16(V a) {
    return V16(_mm256_srli_epi16(M(a), n));
  }
};

template <int kMode, bool kInterleaved>
inline void FdctQuantPairBlocks(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                                const uint16_t* multipliers) {
  // One 16-byte load per row covers both blocks: bytes 0-7 widen into the
  // low half and 8-15 into the high half, or, interleaved, the even bytes
  // into the low half and the odd ones into the high half.
  const __m128i even_then_odd = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  I16x16 rows[8];
  for (int i = 0; i < 8; ++i) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + static_cast<ptrdiff_t>(i) * pitch));
    if constexpr (kInterleaved) row = _mm_shuffle_epi8(row, even_then_odd);
    rows[i] = V16(_mm256_cvtepu8_epi16(row));
  }
  // Both blocks share the table: each row goes into both halves.
  fdct_simd::FdctQuantRows<Avx2, kMode>(rows, [multipliers](int k) {
    return V16(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(multipliers + 8 * k))));
  });
  for (int r = 0; r < 8; ++r) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(left + 8 * r), _mm256_castsi256_si128(M(rows[r])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(right + 8 * r), _mm256_extracti128_si256(M(rows[r]), 1));
  }
}

}  // namespace

void FdctQuantPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                   const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantTruncate, false>(left, right, samples, pitch, multipliers);
}

void FdctQuantRoundPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                        const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantRound, false>(left, right, samples, pitch, multipliers);
}

void FdctQuantRoundHalfPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                            const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantRoundHalf, false>(left, right, samples, pitch, multipliers);
}

void FdctQuantInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                              const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantTruncate, true>(even, odd, samples, pitch, multipliers);
}

void FdctQuantRoundInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                                   const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantRound, true>(even, odd, samples, pitch, multipliers);
}

void FdctQuantRoundHalfInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                                       const uint16_t* multipliers) {
  FdctQuantPairBlocks<fdct_simd::kQuantRoundHalf, true>(even, odd, samples, pitch, multipliers);
}

}  // namespace zul::jpeg::enc::avx2

ZUL_TARGET_REGION_END

#endif  // x86
