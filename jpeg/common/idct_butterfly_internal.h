// The 1-D passes of the scaled inverse transforms, written once for the
// portable code (V = uint32_t) and for the vector variants (V = a GCC vector
// of uint32_t lanes), and the choice of path by last position. Adds and
// products wrap; T::Mul8 shifts arithmetically.
//
// Everything here has internal linkage: each including file gets its own
// copy, compiled for that file's instruction set.
//
// A traits class T provides
//   using V = ...;                      // uint32_t or unsigned 32-bit lanes
//   template <int c> static V Mul8(V);  // (x * c) >> 8, c may be negative
#ifndef ZUL_JPEG_COMMON_IDCT_BUTTERFLY_INTERNAL_H
#define ZUL_JPEG_COMMON_IDCT_BUTTERFLY_INTERNAL_H

#include <cstdint>

#include "jpeg/common/idct_internal.h"
#include "platform/simd_target_internal.h"

namespace zul {
namespace {
namespace idct_pass {

constexpr uint32_t kLevelShift = 0x40000;  // 128 << 11

// Outputs 0..7 of the 8-point pass from its even and odd parts.
template <class V>
ZUL_ALWAYS_INLINE void Combine8(V (&x)[8], V e0, V e1, V e2, V e3, V t4, V t5, V t6, V t7) {
  x[0] = e0 + t7;
  x[1] = e1 + t6;
  x[2] = e2 + t5;
  x[3] = e3 - t4;
  x[4] = e3 + t4;
  x[5] = e2 - t5;
  x[6] = e1 - t6;
  x[7] = e0 - t7;
}

// AAN (Arai, Agui, Nakajima) scaled 8-point 1-D inverse DCT, in place.
template <class T>
ZUL_ALWAYS_INLINE void Aan8(typename T::V (&x)[8]) {
  using V = typename T::V;
  const V tmp10 = x[0] + x[4], tmp11 = x[0] - x[4];
  const V tmp13 = x[2] + x[6];
  const V tmp12 = T::template Mul8<362>(x[2] - x[6]) - tmp13;
  const V e0 = tmp10 + tmp13, e3 = tmp10 - tmp13;
  const V e1 = tmp11 + tmp12, e2 = tmp11 - tmp12;
  const V z13 = x[5] + x[3], z10 = x[5] - x[3];
  const V z11 = x[1] + x[7], z12 = x[1] - x[7];
  const V t7 = z11 + z13;
  const V t11 = T::template Mul8<362>(z11 - z13);
  const V z5 = T::template Mul8<473>(z10 + z12);
  const V t10 = T::template Mul8<277>(z12) - z5;
  const V t12 = T::template Mul8<-669>(z10) + z5;
  const V t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
  Combine8(x, e0, e1, e2, e3, t4, t5, t6, t7);
}

// The same transform with inputs 4..7 taken as zero: x[0..3] in, x[0..7]
// out.
template <class T>
ZUL_ALWAYS_INLINE void Aan8Low(typename T::V (&x)[8]) {
  using V = typename T::V;
  const V m2 = T::template Mul8<106>(x[2]);
  const V e0 = x[0] + x[2], e1 = x[0] + m2, e2 = x[0] - m2, e3 = x[0] - x[2];
  const V d13 = x[1] - x[3];
  const V t7 = x[1] + x[3];
  const V z5 = T::template Mul8<473>(d13);
  const V t6 = T::template Mul8<669>(x[3]) - t7 + z5;
  const V t5 = T::template Mul8<362>(d13) - t6;
  const V t4 = T::template Mul8<277>(x[1]) - z5 + t5;
  Combine8(x, e0, e1, e2, e3, t4, t5, t6, t7);
}

// The 4-point butterfly of the 1/2 transform, in place.
template <class T>
ZUL_ALWAYS_INLINE void Butterfly4(typename T::V (&x)[4]) {
  using V = typename T::V;
  const V s02 = x[0] + x[2], d02 = x[0] - x[2];
  const V s13 = x[1] + x[3];
  const V odd = T::template Mul8<106>(x[1]) - T::template Mul8<618>(x[3]);
  x[0] = s02 + s13;
  x[1] = d02 + odd;
  x[2] = d02 - odd;
  x[3] = s02 - s13;
}

// One path of a transform: (dst, coef, step, pitch, factors, row doubling).
using IdctPath = void (*)(MByte*, MShort*, MLong, MLong, const MLong*, MLong);

// Runs the path of the block's last-position class: 0 (DC only), 1-2
// (c(0,0), c(0,1), c(1,0) only), 3..kLowLast (the 4x4 corner), above. The
// position is compared unsigned, so one outside 0..63 (never stored by the
// block decoder) counts as unknown and takes the complete transform.
template <IdctPath kDc, IdctPath kSparse, IdctPath kLow, uint32_t kLowLast, IdctPath kFull>
ZUL_ALWAYS_INLINE void ByLastPosition(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq,
                                    MLong double_rows, MLong last_pos) {
  const uint32_t p = static_cast<uint32_t>(last_pos);
  if (p == 0)
    kDc(dst, coef, step, pitch, deq, double_rows);
  else if (p <= 2)
    kSparse(dst, coef, step, pitch, deq, double_rows);
  else if (p <= kLowLast)
    kLow(dst, coef, step, pitch, deq, double_rows);
  else
    kFull(dst, coef, step, pitch, deq, double_rows);
}

}  // namespace idct_pass
}  // namespace
}  // namespace zul

#endif  // ZUL_JPEG_COMMON_IDCT_BUTTERFLY_INTERNAL_H
