// The notation of the selection tables (kernels_dispatch.cc and
// kernels_dispatch_rgb.cc): format classes, kinds, directions, block modes
// and scales as row bits, and the row macros.
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_SELECT_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_SELECT_INTERNAL_H

#include <cstdint>

#include "postprocess/kernels/kernel_dispatch_internal.h"

namespace zul {
namespace pp {
namespace sel {

constexpr uint32_t Cl(FormatClass c) { return 1u << c; }
constexpr uint32_t kPlanar = Cl(kClassI420) | Cl(kClassI422H) | Cl(kClassI422V) | Cl(kClassI444);
constexpr uint32_t kI422 = Cl(kClassI422H) | Cl(kClassI422V);
constexpr uint32_t kSemi = Cl(kClassNv21) | Cl(kClassNv12);
constexpr uint32_t kPlanarGrey = kPlanar | Cl(kClassGrey);
constexpr uint32_t kRgb = Cl(kClassRgb);

constexpr uint8_t Kind(ConversionKind k) { return uint8_t(1u << k); }
constexpr uint8_t kK0 = Kind(kKindYuvToYuv);
constexpr uint8_t kK1 = Kind(kKindYuvToRgb);
constexpr uint8_t kK2 = Kind(kKindRgbToRgb);
constexpr uint8_t kK3 = Kind(kKindRgbToYuv);

// Directions: T = 1, M = 2, F = 4.
constexpr uint8_t D(int d) { return uint8_t(1u << d); }
constexpr uint8_t kNone = D(0);
constexpr uint8_t kT = D(1), kM = D(2), kTM = D(3), kF = D(4), kTF = D(5), kMF = D(6);
constexpr uint8_t kTMFAny = D(3) | D(7);  // T+M, F any
constexpr uint8_t kTFMAny = D(5) | D(7);  // T+F, M any
constexpr uint8_t kNoTNoM = D(0) | D(4);
constexpr uint8_t kAnyDir = 0xFF;

constexpr uint8_t Bk(int b) { return uint8_t(1u << b); }
constexpr uint8_t kAnyB = Bk(1) | Bk(2) | Bk(3) | Bk(4);
constexpr uint8_t Not(int b) { return uint8_t(kAnyB & ~Bk(b)); }
constexpr uint8_t kB23 = Bk(2) | Bk(3);

constexpr uint8_t kOne = kScaleOne, kNear = kScaleNearest, kBil = kScaleBilinear;
constexpr uint8_t kOneNear = kScaleOne | kScaleNearest;
constexpr uint8_t kScaled = kScaleNearest | kScaleBilinear;

// RGB sides.
constexpr uint8_t kNotRedLow = kRedHigh | kRedOther;

}  // namespace sel
}  // namespace pp
}  // namespace zul

#define ZUL_PP_ROW(kinds, src, dst, scales, dirs, blocks, rule, kernel) \
  {kinds, src, dst, scales, dirs, blocks, rule, &::kernel, #kernel}

// A row with RGB sides and further conditions (SelectFlags).
#define ZUL_PP_RGB_ROW(kinds, src, srcRgb, dst, dstRgb, scales, dirs, blocks, flags, kernel) \
  {kinds, src, dst, scales, dirs, blocks, kRuleNone, &::kernel, #kernel, srcRgb, dstRgb, flags}

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_SELECT_INTERNAL_H
