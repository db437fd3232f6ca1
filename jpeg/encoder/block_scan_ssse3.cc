// SSSE3 scan of a coefficient block for the block coder: the 64
// coefficients are narrowed to bytes (saturating, so non-zero stays
// non-zero), put into zigzag order with byte shuffles, and compared with
// zero, giving the zigzag mask of non-zero coefficients without moving the
// coefficients themselves.
#include "jpeg/encoder/encoder_internal.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

#include <array>

#include "platform/simd_target_internal.h"

namespace zul::jpeg::enc::ssse3 {
namespace {

// ITU-T T.81 Figure A.6: natural position of each zigzag index.
constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Shuffle controls: for zigzag bytes 16o..16o+15, the bytes taken from
// natural source register s (natural bytes 16s..16s+15); 0x80 elsewhere.
struct ShuffleTable {
  alignas(16) uint8_t control[4][4][16];
};

constexpr ShuffleTable MakeShuffles() {
  ShuffleTable t{};
  for (int o = 0; o < 4; ++o) {
    for (int s = 0; s < 4; ++s) {
      for (int i = 0; i < 16; ++i) {
        const int natural = kZigzag[16 * o + i];
        t.control[o][s][i] = static_cast<uint8_t>(natural / 16 == s ? natural % 16 : 0x80);
      }
    }
  }
  return t;
}

constexpr ShuffleTable kShuffles = MakeShuffles();

ZUL_TARGET("ssse3") inline __m128i Take(__m128i src, int o, int s) {
  return _mm_shuffle_epi8(src, _mm_load_si128(reinterpret_cast<const __m128i*>(kShuffles.control[o][s])));
}

}  // namespace

ZUL_TARGET("ssse3") uint64_t NonzeroMask(const int16_t* natural) {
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

}  // namespace zul::jpeg::enc::ssse3

#endif  // x86
