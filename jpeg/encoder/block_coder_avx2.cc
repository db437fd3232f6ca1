// AVX2 block coder: the shared coder (block_coder_internal.h) compiled with
// BMI1/BMI2 for its bit and shift operations, over an AVX2 scan of the
// block. The 64 coefficients are narrowed to bytes (saturating, so non-zero
// stays non-zero) and compared with zero; each 128-bit quarter of those
// bytes, copied into both halves of a register, gives every zigzag byte it
// holds through one in-lane shuffle, and the ORed shuffles give the zigzag
// mask of zero coefficients.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstring>

#include "platform/simd_target_internal.h"

ZUL_TARGET_REGION_BEGIN("avx2,bmi,bmi2")

#include "jpeg/encoder/block_coder_internal.h"

namespace zul::jpeg::enc::avx2 {
namespace {

// Byte q of quarter j of the narrowed block: the pack of the registers of
// coefficients 32r..32r+15 and 32r+16..32r+31 holds 32r + 0..7 then
// 32r + 16..23 in its low lane, 32r + 8..15 then 32r + 24..31 in its high
// lane; quarter j is lane j % 2 of pack j / 2.
constexpr ZigzagShuffles<32> kShuffles = MakeZigzagShuffles<32>([](int quarter, int q) {
  return 32 * (quarter / 2) + 8 * (quarter % 2) + (q < 8 ? q : q + 8);
});

inline __m256i Take(__m256i quarter, int o, int j) {
  return _mm256_shuffle_epi8(quarter, _mm256_load_si256(reinterpret_cast<const __m256i*>(kShuffles.control[o][j])));
}

}  // namespace

uint64_t NonzeroMask(const int16_t* natural) {
  const __m256i* p = reinterpret_cast<const __m256i*>(natural);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i z0 = _mm256_cmpeq_epi8(_mm256_packs_epi16(_mm256_loadu_si256(p), _mm256_loadu_si256(p + 1)), zero);
  const __m256i z1 = _mm256_cmpeq_epi8(_mm256_packs_epi16(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(p + 3)), zero);
  const __m256i q[4] = {_mm256_permute2x128_si256(z0, z0, 0x00), _mm256_permute2x128_si256(z0, z0, 0x11),
                        _mm256_permute2x128_si256(z1, z1, 0x00), _mm256_permute2x128_si256(z1, z1, 0x11)};
  const __m256i lo = _mm256_or_si256(_mm256_or_si256(Take(q[0], 0, 0), Take(q[1], 0, 1)),
                                     _mm256_or_si256(Take(q[2], 0, 2), Take(q[3], 0, 3)));
  const __m256i hi = _mm256_or_si256(_mm256_or_si256(Take(q[0], 1, 0), Take(q[1], 1, 1)),
                                     _mm256_or_si256(Take(q[2], 1, 2), Take(q[3], 1, 3)));
  const uint64_t zeros_lo = static_cast<uint32_t>(_mm256_movemask_epi8(lo));
  const uint64_t zeros_hi = static_cast<uint32_t>(_mm256_movemask_epi8(hi));
  return ~(zeros_lo | (zeros_hi << 32));
}

uint32_t EncodeBlock(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c) {
  return CodeBlockBits(w, block, c, NonzeroMask);
}

uint32_t EncodeBlocks(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                      int count) {
  return CodeBlocksBits(w, blocks, components, count, NonzeroMask);
}

}  // namespace zul::jpeg::enc::avx2

ZUL_TARGET_REGION_END

#endif  // x86
