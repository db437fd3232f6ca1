// Rows of the generic path's fast plans, per instruction set.
#ifndef ZUL_POSTPROCESS_PP_FAST_INTERNAL_H
#define ZUL_POSTPROCESS_PP_FAST_INTERNAL_H

#include <cstdint>

namespace zul {
namespace pp {

// Blends n target samples of one row: for tap c the source samples i0[c]
// and i0[c] + 1 of rows a and b, weights w[c] (horizontal) and fy
// (vertical, 0 = row a only). Every tap must allow a 4-byte read at
// a + i0[c] and b + i0[c]. Returns how many samples it produced (a multiple
// of its vector width); the caller finishes the rest.
typedef int32_t (*FastBlendRowFn)(const uint8_t* a, const uint8_t* b, const int32_t* i0,
                                  const uint32_t* w, uint32_t fy, int32_t n, uint8_t* out);

// Eight consecutive taps whose two halves read inside 16-byte windows of a
// source row: the window starts, the byte shuffles that pick the first and
// second sample of each tap into 16-bit lanes, and the weights.
struct alignas(16) TapGroup {
  uint8_t mask[64];  // first samples from window 0, from window 1; second samples
  uint16_t weight[8];
  int32_t base[2];
  int32_t valid;     // 0: the taps need the general rows
};

namespace ssse3 {
// Blends groups [0, count) into out (8 samples each) up to the first group
// that is not valid; returns how many it produced.
int32_t BlendGroups(const uint8_t* a, const uint8_t* b, const TapGroup* groups, int32_t count,
                    uint32_t fy, uint8_t* out);
// dst row j, byte i = src row i, byte j, for a 16 x 16 block.
void Transpose16x16(const uint8_t* src, int64_t srcStride, uint8_t* dst, int64_t dstStride);
}  // namespace ssse3

namespace avx2 {
// As ssse3::BlendGroups, two groups per step (stops before an odd last one).
int32_t BlendGroups(const uint8_t* a, const uint8_t* b, const TapGroup* groups, int32_t count,
                    uint32_t fy, uint8_t* out);
int32_t BlendRow(const uint8_t* a, const uint8_t* b, const int32_t* i0, const uint32_t* w,
                 uint32_t fy, int32_t n, uint8_t* out);
}  // namespace avx2

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_PP_FAST_INTERNAL_H
