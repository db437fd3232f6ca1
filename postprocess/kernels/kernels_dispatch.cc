// Family dispatchers with YUV and YUYV targets: each is a table of rows
// tried top to bottom; the first row whose conditions all hold names the
// kernel, and a dispatcher with no applicable row declines (3).
#include <atomic>
#include <cstdint>

#include "postprocess/kernels/kernel_select_internal.h"

namespace zul {
namespace pp {
namespace {

using namespace sel;

// Arguments run in the order kinds, source classes, destination classes, scales, directions, block
// modes, rule, kernel. Apart from the rule and the kernel they are sets of accepted values, so a
// single row can cover several formats or turns.
#define ROW ZUL_PP_ROW

// Order matters because the first match wins, so narrow rows stand above the wider ones that would
// shadow them. For example, a unity same-class planar job in direction kNone and block mode 3
// takes the NO_4x4 kernel, while I444, or another block mode, falls through to NO_1x1. Likewise
// the kAnyDir row for NV12/NV21 swaps comes last, behind the rows for kMF and kNone.
const SelectRow kYuv2YuvRows[] = {
    ROW(kK0, kI422, Cl(kClassI420), kOne, kNoTNoM, kAnyB, kRuleNone, I422_TO_I420_NORESAMPLE_4x4),
    ROW(kK0, Cl(kClassI420), kI422, kOne, kNoTNoM, kAnyB, kRuleNone, I422_TO_I420_NORESAMPLE_4x4),
    ROW(kK0, kPlanar & ~Cl(kClassI444), kPlanar, kOne, kNone, Bk(3), kRuleSameClass,
        YUV_TO_YUV_NORESAMPLE_NO_4x4),
    ROW(kK0, kPlanar, kPlanar, kOne, kNone, kAnyB, kRuleSameClass, YUV_TO_YUV_NORESAMPLE_NO_1x1),
    ROW(kK0, Cl(kClassNv21), Cl(kClassI420), kOne, kNone, Bk(3), kRuleNone,
        NV21toI420Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassNv21), Cl(kClassI420), kOne, kTFMAny, Bk(3), kRuleNone,
        NV21VtoI420Fast_NORESAMPLE_R270_4x4),
    ROW(kK0, Cl(kClassNv21), Cl(kClassI420), kOne, kTFMAny, Bk(2), kRuleNone,
        NV21VtoI420Fast_NORESAMPLE_R270_2x2),
    ROW(kK0, Cl(kClassNv21), Cl(kClassI420), kOneNear, kNone, Bk(3), kRuleNone,
        NV21toI420Fast_Nearest_RESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassNv21), Cl(kClassI420), kOneNear, kNone, kAnyB, kRuleNone,
        NV21toI420Fast_Nearest_RESAMPLE_R0_1x1),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassI420), kOne, kNone, Bk(3), kRuleNone,
        YUYVtoI420Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassNv12), Cl(kClassI420), kOne, kNone, Bk(3), kRuleNone,
        NV21toI420Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassNv12), Cl(kClassI420), kOne, kNone, Not(3), kRuleNone,
        NV21toI420Fast_Nearest_RESAMPLE_R0_1x1),
    ROW(kK0, kSemi, kSemi, kOne, kMF, Bk(3), kRuleOtherSemiPlanar, NV12_TO_NV21_NORESAMPLE_R180_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kMF, kAnyB, kRuleOtherSemiPlanar, NV12_TO_NV21_NORESAMPLE_R180),
    ROW(kK0, kSemi, kSemi, kOne, kNone, Bk(3), kRuleOtherSemiPlanar, NV12_TO_NV21_NORESAMPLE_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kNone, kAnyB, kRuleOtherSemiPlanar, NV12_TO_NV21_NORESAMPLE),
    ROW(kK0, kSemi, kSemi, kOne, kAnyDir, kAnyB, kRuleOtherSemiPlanar, NV12_TO_NV21_NORESAMPLE_Rotate),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kNone, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kM, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_H_Flip_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kF, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kMF, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_R180_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kT, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_SwapXY_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kTM, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_R90_4x4),
    ROW(kK0, kPlanarGrey, kSemi, kOne, kTF, Bk(3), kRuleNone, YUVtoNV21Fast_NORESAMPLE_R270_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassI420), kOne, kNone, Bk(3), kRuleNone,
        YUV422toI420Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kOne, kM, Bk(3), kRuleNone,
        YUV422toYUV422Fast_NORESAMPLE_H_Flip_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kOne, kTM, Bk(3), kRuleNone,
        YUV422toYUV422Fast_NORESAMPLE_R90_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kOne, kTF, Bk(3), kRuleNone,
        YUV422toYUV422Fast_NORESAMPLE_R270_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kOne, kF, Bk(3), kRuleNone,
        YUV422toYUV422Fast_NORESAMPLE_V_Flip_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kOne, kMF, Bk(3), kRuleNone,
        YUV422toYUV422Fast_NORESAMPLE_R180_4x4),
    ROW(kK0, Cl(kClassYuv422Sp), Cl(kClassYuv422Sp), kNear, kNone, Bk(3), kRuleNone,
        YUV422toYUV422Fast_N_RESAMPLE_R0_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kTF, Bk(3), kRuleSameClass, NV21toNV21Fast_NORESAMPLE_R270_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kTF | kTM, Not(3), kRuleSameClass, NV12_TO_NV12_NORESAMPLE_Rotate),
    ROW(kK0, kSemi, kSemi, kOne, kMF, Bk(3), kRuleSameClass, NV21toNV21Fast_NORESAMPLE_R180_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kMF, Not(3), kRuleSameClass, NV12_TO_NV12_NORESAMPLE_Rotate180),
    ROW(kK0, kSemi, kSemi, kOne, kF, Bk(3), kRuleSameClass, NV21toNV21Fast_NORESAMPLE_V_Flip_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kM, Bk(3), kRuleSameClass, NV21toNV21Fast_NORESAMPLE_H_Flip_4x4),
    ROW(kK0, kSemi, kSemi, kOne, kTM, Bk(3), kRuleSameClass, NV21toNV21Fast_NORESAMPLE_R90_4x4),
    ROW(kK0, kSemi, kSemi, kBil, kNone, Bk(3), kRuleSameClass,
        NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast_2x2),
    ROW(kK0, kSemi, kSemi, kBil, kNone, Not(3), kRuleSameClass,
        NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast),
    ROW(kK0, kSemi, kSemi, kNear, kNone, Bk(3), kRuleSameClass, NV21toNV21Fast_N_RESAMPLE_R0_4x4),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassYuyv), kNear, kNone, Bk(2), kRuleNone,
        YUYVtoYUYVFast_N_RESAMPLE_R0_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kNone, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_R0_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kM, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_H_Flip_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kF, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_V_Flip_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kMF, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_R180_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kT, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_SwapXY_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kTM, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_R90_4x4),
    ROW(kK0, kPlanarGrey, Cl(kClassYuv422Sp), kOne, kTF, Bk(3), kRuleNone,
        YUVtoYUV422Fast_NORESAMPLE_R270_4x4),
};

// YUV2YUV_Fast stands earlier in kDispatcherChain and has rows for unity same-class planar copies
// in direction kNone, so the kAnyDir row here mainly serves the other directions. The scaled
// same-class rows are tied to one block mode each: 3 for nearest, 2 for bilinear. I444 has no
// bilinear row, so such a job is declined.
const SelectRow kI420I422Rows[] = {
    ROW(kK0, Cl(kClassI420), kI422, kOne, kTMFAny, kAnyB, kRuleNone, I420_To_I422_Fast_NORESAMPLE_90),
    ROW(kK0, Cl(kClassI420), kI422, kNear, kTMFAny | kNone, kAnyB, kRuleNone, I420_To_I422_Fast_90),
    ROW(kK0, kPlanar, kPlanar, kOne, kAnyDir, kAnyB, kRuleSameClass, YUV_To_YUV_NOREAMPLE_ROTATE_Fast),
    ROW(kK0, Cl(kClassI420), Cl(kClassI420), kNear, kNone, Bk(3), kRuleNone,
        I420_To_I420_REAMPLE_NOROTATE_Fast),
    ROW(kK0, Cl(kClassI420), Cl(kClassI420), kBil, kNone, Bk(2), kRuleNone,
        I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast),
    ROW(kK0, Cl(kClassI422H), Cl(kClassI422H), kNear, kNone, Bk(3), kRuleNone,
        I422H_To_I422H_REAMPLE_NOROTATE_Fast),
    ROW(kK0, Cl(kClassI422H), Cl(kClassI422H), kBil, kNone, Bk(2), kRuleNone,
        I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast),
    ROW(kK0, Cl(kClassI422V), Cl(kClassI422V), kNear, kNone, Bk(3), kRuleNone,
        I422V_To_I422V_REAMPLE_NOROTATE_Fast),
    ROW(kK0, Cl(kClassI422V), Cl(kClassI422V), kBil, kNone, Bk(2), kRuleNone,
        I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast),
    ROW(kK0, Cl(kClassI444), Cl(kClassI444), kNear, kNone, Bk(3), kRuleNone,
        I444_To_I444_REAMPLE_NOROTATE_Fast),
};

// The YUYV-target pattern shared by 24-bit RGB, planar and grey sources.
#define YUYV_PATTERN(KINDS, SRC, RULE, P)                                                          \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kTMFAny, kB23, RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2_R90),  \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kM, kB23, RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2_MLR),       \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kMF, kB23, RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2_R180),     \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kT, kB23, RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2_SXY),       \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kTF, kB23, RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2_R270),     \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kNoTNoM, Bk(3), RULE, P##toYUYVFast_NORESAMPLE),           \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kNoTNoM, Bk(2), RULE, P##_To_YUYV_Fast_NORESAMPLE_2x2),     \
  ROW(KINDS, SRC, Cl(kClassYuyv), kOne, kAnyDir, kAnyB, RULE, P##_To_YUYV_NOREAMPLE_ROTATE_Fast),   \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kTMFAny, kB23, RULE, P##_To_YUYV_Fast_2x2_R90),            \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kM, kB23, RULE, P##_To_YUYV_Fast_2x2_MLR),                 \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kMF, kB23, RULE, P##_To_YUYV_Fast_2x2_R180),               \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kT, kB23, RULE, P##_To_YUYV_Fast_2x2_SXY),                 \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kTF, kB23, RULE, P##_To_YUYV_Fast_2x2_R270),               \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kNone, Bk(3), RULE, P##toYUYVFast_RESAMPLE),              \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kNone, Bk(2), RULE, P##_To_YUYV_Fast_2x2),                 \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kF, kB23, RULE, P##_To_YUYV_Fast_2x2),                     \
  ROW(KINDS, SRC, Cl(kClassYuyv), kNear, kAnyDir, kAnyB, RULE, P##_To_YUYV_Fast)

// The I420 row has to precede the planar pattern, whose first row also accepts kTMFAny at unity
// scale and would otherwise take block mode 3 jobs. The RGB24 pattern is the only one that uses
// kK3; the rest need kK0. No row accepts bilinear scaling, so those jobs are declined here.
const SelectRow kYuvYuyvRows[] = {
    ROW(kK0, Cl(kClassI420), Cl(kClassYuyv), kOne, kTMFAny, Bk(3), kRuleNone,
        I420toYUYVFast_NORESAMPLE_90),
    YUYV_PATTERN(kK3, Cl(kClassRgb), kRuleRgb24NotRedLow, RGB24),
    YUYV_PATTERN(kK0, kPlanar, kRuleNone, I420),
    YUYV_PATTERN(kK0, Cl(kClassGrey), kRuleNone, Gray),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassYuyv), kOne, kNone, Bk(3), kRuleNone, YUYVtoYUYVFast_NORESAMPLE),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassYuyv), kOne, kTMFAny, Bk(3), kRuleNone,
        YUYVtoYUYVFast_NORESAMPLE_90),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassYuyv), kOne, kMF, Bk(3), kRuleNone,
        YUYVtoYUYVFast_NORESAMPLE_180),
    ROW(kK0, Cl(kClassYuyv), Cl(kClassYuyv), kOne, kTF, Bk(3), kRuleNone,
        YUYVtoYUYVFast_NORESAMPLE_270),
};

#undef YUYV_PATTERN
#undef ROW

// SelectKernel indexes this array directly with the Family value, so the entries must keep the
// order of the enumerators below kFamilyR8G8B8. A table added here needs an enumerator at the same
// position.
const FamilyTable kYuvFamilies[] = {Table(kYuv2YuvRows), Table(kI420I422Rows),
                                    Table(kYuvYuyvRows)};

// The mask class of an RGB side (RgbBits).
uint8_t MaskClass(const PPFormat& f) {
  // Classifies by the position and width of the three colour masks, in the order red, green, blue.
  // It does not check that the side is RGB at all; callers that care test dwClass or the depth
  // themselves.
  const uint32_t* p = f.dwMaskPos;
  const uint32_t* w = f.dwMaskWidth;
  if (f.dwBitsPerPixel == 16) {
    // Sixteen-bit formats count only with 5-6-5 widths, so a 5-5-5 layout is kRedOther wherever
    // its red sits.
    if (w[0] != 5 || w[1] != 6 || w[2] != 5) return kRedOther;
    // Positions are bit offsets from the low end: 11, 5, 0 puts red in the top five bits, and 0,
    // 5, 11 puts it in the lowest five.
    if (p[0] == 11 && p[1] == 5 && p[2] == 0) return kRedHigh;
    if (p[0] == 0 && p[1] == 5 && p[2] == 11) return kRedLow;
    return kRedOther;
  }
  // Every depth other than 16 lands here, so 24 and 32 bit share the same 8-8-8 test. A fourth
  // channel is not looked at.
  if (w[0] != 8 || w[1] != 8 || w[2] != 8) return kRedOther;
  if (p[0] == 16 && p[1] == 8 && p[2] == 0) return kRedHigh;
  if (p[0] == 0 && p[1] == 8 && p[2] == 16) return kRedLow;
  return kRedOther;
}

bool RedLow24(const PPFormat& f) { return f.dwBitsPerPixel == 24 && MaskClass(f) == kRedLow; }

// An RGB condition of a row against one side.
bool RgbHolds(uint8_t cond, const PPFormat& f) {
  // Zero means the row sets no RGB condition. This must come before the class test, or rows with a
  // YUV side would never match.
  if (cond == 0) return true;
  if (f.dwClass != kClassRgb) return false;
  // An unlisted depth gives 0, which fails any depth condition but still passes a row that only
  // names a mask class.
  const uint8_t bpp = f.dwBitsPerPixel == 16 ? kRgb16
                      : f.dwBitsPerPixel == 24 ? kRgb24
                      : f.dwBitsPerPixel == 32 ? kRgb32 : 0;
  const uint8_t bppCond = cond & (kRgb16 | kRgb24 | kRgb32);
  const uint8_t classCond = cond & (kRedHigh | kRedLow | kRedOther);
  // Bits within a group are alternatives, while the two groups must both hold. A condition of
  // kRgb24 | kRgb32 | kRedLow accepts a 32-bit side with red at bit 0, but rejects a 16-bit one on
  // depth and a red-high one on class.
  return (bppCond == 0 || (bppCond & bpp) != 0) && (classCond == 0 || (classCond & MaskClass(f)) != 0);
}

// Each flag set in the row adds one requirement, and the first that fails rejects the row; a row
// with no flags passes.
bool FlagsHold(uint16_t flags, const PPJob& job, const MRECT* rc) {
  if ((flags & kDitherOn) && !job.bDither) return false;
  if ((flags & kDitherOff) && job.bDither) return false;
  if ((flags & kGiven3) && job.dwBlockModeGiven != 3) return false;
  if ((flags & kGivenNot3) && job.dwBlockModeGiven == 3) return false;
  // Steps are 16.16 fixed point, so 0x10000 is exactly one source pixel per target pixel. Both
  // axes must differ from it: a job that scales only horizontally still has a unit lStepY and
  // fails.
  if ((flags & kStepsNotUnit) && (job.lStepX == 0x10000 || job.lStepY == 0x10000)) return false;
  // Compares the raw masks, which is stricter than an equal MaskClass: two different layouts can
  // both be kRedOther.
  if ((flags & kSameMasks) &&
      (job.src.dwMask[0] != job.dst.dwMask[0] || job.src.dwMask[1] != job.dst.dwMask[1] ||
       job.src.dwMask[2] != job.dst.dwMask[2]))
    return false;
  if ((flags & kNotBothRedLow) && MaskClass(job.src) == kRedLow && MaskClass(job.dst) == kRedLow)
    return false;
  // OR-ing the edges gathers their low bits, so one test checks that all four are multiples of 8.
  // Edges 0, 8, 64 and 36 give 108, whose low three bits are 4, and the row is rejected. Without a
  // rectangle the condition cannot be shown to hold, so the row fails.
  if (flags & kRectBy8) {
    if (rc == nullptr) return false;
    if ((rc->left | rc->top | rc->right | rc->bottom) & 7) return false;
  }
  return true;
}

// Covers relations between the two sides that the separate class sets of a row cannot express,
// since those would accept every pairing of their members.
bool RuleHolds(uint8_t rule, const PPJob& job) {
  switch (rule) {
    case kRuleSameClass:
      return job.src.dwClass == job.dst.dwClass;
    case kRuleOtherSemiPlanar:
      return (job.src.dwClass == kClassNv21 && job.dst.dwClass == kClassNv12) ||
             (job.src.dwClass == kClassNv12 && job.dst.dwClass == kClassNv21);
    case kRuleRgb24NotRedLow:
      // The depth test is needed on its own: RedLow24 is also false for 16 and 32 bit sources,
      // which would otherwise pass.
      return job.src.dwBitsPerPixel == 24 && !RedLow24(job.src);
    default:
      return true;
  }
}

// Yields a single bit to be tested against the scales set of a row. Unity wins over bInterpolate,
// so an unscaled job never asks for a bilinear kernel.
uint8_t ScaleOf(const PPJob& job) {
  if (job.bUnity) return kScaleOne;
  return job.bInterpolate ? kScaleBilinear : kScaleNearest;
}

// The range check keeps the shift defined, as shifting a 32-bit value by 32 or more is undefined.
// An out-of-range value simply matches no row.
bool Bit(uint32_t mask, uint32_t index) { return index < 32 && ((mask >> index) & 1u) != 0; }

}  // namespace

namespace {
std::atomic<KernelTraceFn> g_kernelTrace{nullptr};
}  // namespace

// A null pointer turns tracing off. The swap does not wait for running conversions, so a call that
// has already loaded the old function may still invoke it after this returns.
void SetKernelTrace(KernelTraceFn trace) { g_kernelTrace.store(trace); }

// Selects a row, fills in the derived arguments and runs the kernel. Every failure, including a
// kernel's own error code, is reported as MPP_ERR_FORMAT, which callers read as a decline. The
// derived fields of args stay changed even when the kernel declines.
MRESULT RunFamily(Family family, PPKernelArgs* args) {
  if (args == nullptr || args->pJob == nullptr) return MPP_ERR_FORMAT;
  const SelectRow* row = SelectKernel(family, *args->pJob, &args->rc);
  if (row == nullptr) return MPP_ERR_FORMAT;
  // Must run before the kernel, which receives nothing but args and so relies on the steps, start
  // position and chroma shifts set here.
  PrepareKernelArgs(args);
  // A kernel that cannot walk the job declines too, and the chain goes on.
  if (row->fn(args) != MPP_OK) return MPP_ERR_FORMAT;
  // The pointer is loaded once into a local, so the null test and the call see the same function
  // even if it is replaced in between. Only successful conversions are traced.
  if (KernelTraceFn trace = g_kernelTrace.load(std::memory_order_relaxed)) trace(row);
  return MPP_OK;
}

// Returns a pointer into the static tables, so the caller must not free it, or null when no row
// applies. It changes nothing, so it can be used to ask which kernel a job would get.
const SelectRow* SelectKernel(Family family, const PPJob& job, const MRECT* rc) {
  // Brightness, contrast, saturation and range conversion of YUV targets,
  // and YUV-to-RGB jobs whose packed arithmetic is out of range, are only
  // done by the generic path.
  if (job.bAdjust || job.bWide) return nullptr;
  if (family < 0 || family >= kFamilyCount) return nullptr;
  // The YUV families come first in the enum; the rest are rebased so that kFamilyR8G8B8 becomes
  // entry 0 of kRgbFamilies.
  const FamilyTable& t =
      family < kFamilyR8G8B8 ? kYuvFamilies[family] : kRgbFamilies[family - kFamilyR8G8B8];
  const uint8_t scale = ScaleOf(job);
  for (size_t i = 0; i < t.count; ++i) {
    const SelectRow& r = t.rows[i];
    // Kinds, classes, directions and block modes are plain numbers in the job and are looked up as
    // bit positions. The scale is already a bit, so it is masked directly. Only the low three bits
    // of the direction count, giving eight possible values.
    if (Bit(r.kinds, job.dwKind) && Bit(r.src, job.src.dwClass) && Bit(r.dst, job.dst.dwClass) &&
        (r.scales & scale) != 0 && Bit(r.dirs, job.dwDirection & 7u) &&
        Bit(r.blocks, job.dwBlockMode) && RuleHolds(r.rule, job) && RgbHolds(r.srcRgb, job.src) &&
        RgbHolds(r.dstRgb, job.dst) && FlagsHold(r.flags, job, rc))
      return &r;
  }
  return nullptr;
}

// Needs a non-null pJob, which RunFamily has checked by then.
void PrepareKernelArgs(PPKernelArgs* args) {
  const PPJob& job = *args->pJob;
  args->lStepX = job.lStepX;
  args->lStepY = job.lStepY;
  // Nearest form: the kernel adds one step before each row.
  const int64_t start = int64_t(args->rc.top - job.ptDstOrigin.y - 1) * job.lStepY +
                        int64_t(job.ptSrcOrigin.y) * 65536;
  // With rc.top 10, target origin 2, source origin 4 and a step of 1.5 (0x18000), this is 7 * 1.5
  // + 4 = 14.5 in 16.16. The kernel's first added step then gives source row 16, which equals 4 +
  // 8 * 1.5. The value is negative when the first row maps to source row 0.
  args->llStartPos = start;
  // Keeps the low 32 bits, going through unsigned types so the narrowing wraps. Small negative
  // starts survive, but from source row 32768 on the value no longer fits and only llStartPos is
  // right.
  args->lStartPos = int32_t(uint32_t(uint64_t(start)));
  uint32_t sx = job.src.dwSubX[1], sy = job.src.dwSubY[1];
  // Turns the subsampling factor of plane 1 into a shift: 0 and 1 give 0, 2 and 3 give 1, and 4 or
  // more gives 2.
  args->dwChromaShiftX = sx >= 2 ? (sx >= 4 ? 2 : 1) : 0;
  args->dwChromaShiftY = sy >= 2 ? (sy >= 4 ? 2 : 1) : 0;
  // NV21 stores V before U in its interleaved chroma and NV12 the reverse. The flag lets one
  // kernel serve both targets, as the kSemi rows for planar and grey sources require.
  args->bVFirst = job.dst.dwClass == kClassNv21 ? 1u : 0u;
}

// The extern gives the table external linkage, which a const at namespace scope lacks by default.
// Position is priority, so moving an entry can change which kernel handles a job that two families
// accept.
extern const PPDispatcherFn kDispatcherChain[kDispatcherCount] = {
    &::ANY_ANY_C_FAST_R8G8B8, &::YUV2YUV_Fast,    &::ANY_ANY_C_FAST_R5G6B5, &::I420_To_I422_Fast,
    &::YUV_YUV_C_FAST,        &::YUV_RGB32_C_FAST, &::YUYV_RGB32_FAST,       &::ANY_ANY_C_FAST_RGB32,
};

}  // namespace pp
}  // namespace zul

using zul::pp::PPKernelArgs;

// The exported entry points only bind a family to RunFamily, which also handles null arguments.
ZUL_CAPI MRESULT YUV2YUV_Fast(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyYuv2Yuv, pArgs);
}

ZUL_CAPI MRESULT I420_To_I422_Fast(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyI420I422, pArgs);
}

ZUL_CAPI MRESULT YUV_YUV_C_FAST(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyYuvYuyv, pArgs);
}
