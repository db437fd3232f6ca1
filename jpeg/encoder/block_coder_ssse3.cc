// SSSE3 block coder: the shared coder (block_coder_internal.h) over an
// SSSE3 scan of the block. The 64 coefficients are narrowed to bytes
// (saturating, so non-zero stays non-zero), put into zigzag order with byte
// shuffles, and compared with zero, giving the zigzag mask of non-zero
// coefficients without moving the coefficients themselves.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

#include <cstring>

#include "platform/simd_target_internal.h"

ZUL_TARGET_REGION_BEGIN("ssse3")

#include "jpeg/encoder/block_coder_internal.h"

namespace zul::jpeg::enc::ssse3 {
namespace {

// Source s holds natural bytes 16s..16s+15.
constexpr ZigzagShuffles<16> kShuffles = MakeZigzagShuffles<16>([](int s, int q) { return 16 * s + q; });

inline __m128i Take(__m128i src, int o, int s) {
  return _mm_shuffle_epi8(src, _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.control[o][s])));
}

}  // namespace

uint64_t NonzeroMask(const int16_t* natural) {
  const __m128i* p = reinterpret_cast<const __m128i*>(natural);
  __m128i bytes[4];
  for (int s = 0; s < 4; ++s) {
    bytes[s] = _mm_packs_epi16(_mm_loadu_si128(p + 2 * s), _mm_loadu_si128(p + 2 * s + 1));
  }
  const __m128i zero = _mm_setzero_si128();
  // Zigzag bytes 0-15 come from natural bytes 0-32, 16-47 from all four
  // registers, 48-63 from natural bytes 27-63.
  const __m128i z0 = _mm_or_si128(_mm_or_si128(Take(bytes[0], 0, 0), Take(bytes[1], 0, 1)), Take(bytes[2], 0, 2));
  const __m128i z1 = _mm_or_si128(_mm_or_si128(Take(bytes[0], 1, 0), Take(bytes[1], 1, 1)),
                                  _mm_or_si128(Take(bytes[2], 1, 2), Take(bytes[3], 1, 3)));
  const __m128i z2 = _mm_or_si128(_mm_or_si128(Take(bytes[0], 2, 0), Take(bytes[1], 2, 1)),
                                  _mm_or_si128(Take(bytes[2], 2, 2), Take(bytes[3], 2, 3)));
  const __m128i z3 = _mm_or_si128(_mm_or_si128(Take(bytes[1], 3, 1), Take(bytes[2], 3, 2)), Take(bytes[3], 3, 3));
  const uint64_t m0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z0, zero)));
  const uint64_t m1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z1, zero)));
  const uint64_t m2 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z2, zero)));
  const uint64_t m3 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(z3, zero)));
  return ~(m0 | (m1 << 16) | (m2 << 32) | (m3 << 48));
}

uint32_t EncodeBlock(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c) {
  return CodeBlockBits(w, block, c, NonzeroMask);
}

uint32_t EncodeBlocks(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                      int count) {
  return CodeBlocksBits(w, blocks, components, count, NonzeroMask);
}

}  // namespace zul::jpeg::enc::ssse3

ZUL_TARGET_REGION_END

#endif  // x86
