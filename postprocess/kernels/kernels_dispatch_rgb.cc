// Family dispatchers with RGB targets (and the RGB sources of those
// families): tables of rows tried top to bottom, as in kernels_dispatch.cc.
// Jobs whose kernel is not among the rows go on down the chain.
#include "postprocess/kernels/kernel_select_internal.h"

namespace zul {
namespace pp {
namespace {

using namespace sel;

// Short alias that is undefined after the last table. The columns run: job kind, source class and
// its RGB bits, target class and its RGB bits, scaling, turn, block, extra conditions, kernel. In
// all five tables a side that is not RGB has 0 as its RGB bits.
#define ROW ZUL_PP_RGB_ROW

// Each pair joins a depth with one side of the red-position test, so a row can fix both in a
// single column. Rows that use a bare kRgb16, kRgb24 or kRgb32 leave the red position open in that
// column.
constexpr uint8_t k16RL = kRgb16 | kRedLow, k16NotRL = kRgb16 | kNotRedLow;
constexpr uint8_t k24RL = kRgb24 | kRedLow, k24NotRL = kRgb24 | kNotRedLow;
constexpr uint8_t k32RL = kRgb32 | kRedLow, k32NotRL = kRgb32 | kNotRedLow;
// kRedHigh is a different flag from kNotRedLow, and rows for the same depth use one or the other.
// In kRgb32Rows the bilinear 32-bit rows ask for kRedHigh on both sides, while the kSameMasks row
// takes k32NotRL as its target. Check which one a row needs before copying it.
constexpr uint8_t k32RH = kRgb32 | kRedHigh;
// Values for the extra-conditions column, which is wider than the RGB bits because conditions are
// ORed there, as in kNoDi | kStepsNotUnit. A row with 0 there does not test dithering at all.
constexpr uint16_t kDi = kDitherOn, kNoDi = kDitherOff;
// Cl turns a class into a mask, so a class column can name several classes at once.
constexpr uint32_t kI420 = Cl(kClassI420), kI444 = Cl(kClassI444), kNv21 = Cl(kClassNv21),
                   kNv12 = Cl(kClassNv12), kYuyv = Cl(kClassYuyv);
// Lets one row serve both classes. Rows for kI420 alone have to stand above the rows using this
// mask wherever they share the other conditions.
constexpr uint32_t kI420I422 = kI420 | kI422;
// M alone, T alone, F alone, M+F or T+F.
constexpr uint8_t kOtherTurns = kM | kT | kF | kMF | kTF;
// M alone, T+M, M+F and direction 7. It closes the nearest 24-bit 4x4 rows of kR8G8B8Rows, where
// the rows above it name kNone, kF, kT and kTF, so those five rows overlap in no direction and can
// be reordered among themselves.
constexpr uint8_t kWithM = kM | kTM | kMF | D(7);

// Bk(3) and Not(3) rows exclude each other, as do Bk(2) and Not(2). For example, a nearest kK2
// job, 24-bit and not red-low on both sides, with turn kF and block 3, fails the Not(3) row and
// the kNone row and stops at the _VERTICAL kernel. The kI420 4x4 row must stay above the kPlanar
// row with the same scaling, which takes any turn and block. Red-low to red-low has no kOne row,
// and its bilinear row takes block 2 only, so other such jobs find nothing here.
const SelectRow kR8G8B8Rows[] = {
    ROW(kK1, kPlanar, 0, kRgb, k24RL, kOne, kAnyDir, kAnyB, 0, YUV2RGBFast_NORESAMPLE_B8G8R8),
    ROW(kK1, kPlanar, 0, kRgb, k24RL, kNear, kAnyDir, kAnyB, 0, YUV2RGBFast_B8G8R8_Nearest),
    ROW(kK1, kPlanar, 0, kRgb, k24RL, kBil, kAnyDir, kAnyB, 0, YUV2RGBFast_B8G8R8),
    ROW(kK1, kPlanar, 0, kRgb, k24NotRL, kOne, kAnyDir, kAnyB, 0, YUV2RGBFast_NORESAMPLE),
    ROW(kK1, kPlanar, 0, kRgb, k24NotRL, kNear, kAnyDir, kAnyB, 0, YUV2RGBFast_R8G8B8_Nearest),
    ROW(kK1, kPlanar, 0, kRgb, k24NotRL, kBil, kAnyDir, kAnyB, 0, YUV2RGBFast),
    ROW(kK2, kRgb, k24RL, kRgb, kRgb24 | kRedHigh, kNear, kAnyDir, Bk(3), 0,
        BGR2RGBFast_RGB888_N_RESIZE_4x4),
    ROW(kK2, kRgb, k24RL, kRgb, k24RL, kNear, kAnyDir, Bk(3), 0, RGB2RGBFast_RGB888_N_RESIZE_4x4),
    ROW(kK2, kRgb, k24RL, kRgb, k24RL, kNear, kAnyDir, Not(3), 0, RGB2RGBFast_RGB888_N_RESIZE),
    ROW(kK2, kRgb, k24RL, kRgb, k24RL, kBil, kAnyDir, Bk(2), 0, RGB2RGBFast_RGB888_N_RESIZE_2x2),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kOne, kAnyDir, kAnyB, 0, RGB2RGBFast_NORESAMPLE),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kBil, kAnyDir, Bk(2), 0, RGB2RGBFast_RGB888_N_RESIZE_2x2),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kBil, kAnyDir, Not(2), 0, RGB2RGBFast),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kAnyDir, Not(3), 0, RGB2RGBFast_RGB888_N_RESIZE),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kNone, Bk(3), 0,
        RGB2RGBFast_RGB888_N_RESIZE_4x4_R0),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kF, Bk(3), 0,
        RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kT, Bk(3), 0,
        RGB2RGBFast_RGB888_N_RESIZE_4x4_SwapXY),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kTF, Bk(3), 0,
        RGB2RGBFast_RGB888_N_RESIZE_4x4_R270),
    ROW(kK2, kRgb, k24NotRL, kRgb, k24NotRL, kNear, kWithM, Bk(3), 0,
        RGB2RGBFast_RGB888_N_RESIZE_4x4),
    ROW(kK3, kRgb, k24NotRL, kI420, 0, kOne, kNone, Bk(3), 0,
        RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4),
    ROW(kK3, kRgb, k24NotRL, kPlanar, 0, kOne, kAnyDir, kAnyB, 0, RGB2YUVFast_NORESAMPLE),
    ROW(kK3, kRgb, k24NotRL, kPlanar, 0, kBil, kAnyDir, kAnyB, 0, RGB2YUVFast),
    ROW(kK2, kRgb, kRgb32 | kRedHigh, kRgb, kRgb24 | kRedHigh, kOne, kAnyDir, kAnyB, 0,
        RGB2RGBFast_RGB32_TO_RGB24_NORESAMPLE),
};

// Narrow rows stand before the wide ones that would hide them: undithered bilinear 2x2 before any
// block, and the kTM copy before the copy for any turn. A 24-bit to 16-bit nearest job, not
// red-low on either side, with no turn and block 3 takes RGB888Fast_R5G6B5, because the kNone row
// precedes the 4x4 one; with a turn it reaches the 4x4 kernel. NV21_TO_RGBFast_R5G6B5_Nearest
// serves both kNv12 and kNv21 rows, so a change to that kernel touches both classes. Planar
// nearest to a target that is not red-low has rows for dithering off only.
const SelectRow kR5G6B5Rows[] = {
    ROW(kK1, kPlanar, 0, kRgb, k16RL, kOne, kAnyDir, Not(3), 0, YUV2RGBFast_NORESAMPLE_B5G6R5),
    ROW(kK1, kPlanar, 0, kRgb, k16RL, kOne, kAnyDir, Bk(3), kNoDi, YUV2RGBFast_NORESAMPLE_B5G6R5_4x4),
    ROW(kK1, kPlanar, 0, kRgb, k16RL, kNear, kAnyDir, kAnyB, 0, YUV2RGBFast_B5G6R5_Nearest),
    ROW(kK1, kPlanar, 0, kRgb, k16RL, kBil, kAnyDir, kAnyB, 0, YUV2RGBFast_B5G6R5),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kOne, kAnyDir, Not(3), 0, YUV2RGBFast_NORESAMPLE_R5G6B5),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kOne, kAnyDir, Bk(3), kDi,
        YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kOne, kAnyDir, Bk(3), kNoDi,
        YUV2RGBFast_NORESAMPLE_R5G6B5_4x4),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kBil, kAnyDir, kAnyB, kDi, YUV2RGBFast_R5G6B5),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kBil, kNone, Bk(2), kNoDi, YUV2RGBFast_R5G6B5_NODither_2x2),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kBil, kAnyDir, kAnyB, kNoDi, YUV2RGBFast_R5G6B5_NODither),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kNear, kNone, Bk(3), kNoDi, YUV2RGBFast_R5G6B5_Nearest_2x2),
    ROW(kK1, kPlanar, 0, kRgb, k16NotRL, kNear, kAnyDir, kAnyB, kNoDi, YUV2RGBFast_R5G6B5_Nearest),
    ROW(kK1, kNv12, 0, kRgb, k16NotRL, kNear, kNoTNoM, Bk(2), kNoDi,
        NV21_TO_RGBFast_R5G6B5_Nearest_2x2),
    ROW(kK1, kNv12, 0, kRgb, k16NotRL, kNear, kNoTNoM, Not(2), kNoDi, NV21_TO_RGBFast_R5G6B5_Nearest),
    ROW(kK1, kNv12, 0, kRgb, k16NotRL, kOne, kNoTNoM, Bk(2), kNoDi,
        NV21_TO_RGBFast_R5G6B5_NoResample_2x2),
    ROW(kK1, kNv12, 0, kRgb, k16NotRL, kOne, kNoTNoM, Not(2), kNoDi,
        NV21_TO_RGBFast_R5G6B5_NoResample),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kNoTNoM, Bk(2), kNoDi, NV21_To_RGB565_NoResample_2x2),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kNoTNoM, Bk(3), kNoDi, NV21_To_RGB565_NoResample_4x4),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kNoTNoM, Bk(2), kDi, NV21_To_RGB565_NoResample_2x2_Dither),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kTFMAny, Bk(3), kNoDi,
        NV21_To_RGB565_NoResample_4x4_R270),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kTFMAny, Bk(2), kNoDi,
        NV21_To_RGB565_NoResample_2x2_R270),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kOne, kTFMAny, Bk(2), kDi,
        NV21_To_RGB565_NoResample_2x2_R270_Dither),
    ROW(kK1, kNv21, 0, kRgb, k16NotRL, kNear, kNoTNoM, kAnyB, kNoDi | kStepsNotUnit,
        NV21_TO_RGBFast_R5G6B5_Nearest),
    ROW(kK2, kRgb, k16NotRL, kRgb, k16NotRL, kOne, kTM, kB23, 0,
        RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90),
    ROW(kK2, kRgb, k16NotRL, kRgb, k16NotRL, kOne, kAnyDir, kAnyB, 0, RGB2RGBFast_NORESAMPLE_R5G6B5),
    ROW(kK2, kRgb, kRgb16, kRgb, kRgb16, kBil, kAnyDir, Bk(2), kSameMasks,
        RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2),
    ROW(kK2, kRgb, k16NotRL, kRgb, k16NotRL, kBil, kAnyDir, kAnyB, 0, RGB2RGBFast_R5G6B5),
    ROW(kK2, kRgb, kRgb16, kRgb, kRgb16, kNear, kNone, Bk(3), kSameMasks,
        RGB2RGBFast_R5G6B5_N_RESIZE_4x4),
    ROW(kK2, kRgb, kRgb16, kRgb, kRgb16, kNear, kAnyDir, kAnyB, kSameMasks,
        RGB2RGBFast_R5G6B5_N_Resize),
    ROW(kK3, kRgb, k16NotRL, kI420, 0, kOne, kNone, Bk(3), 0,
        RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4),
    ROW(kK3, kRgb, k16NotRL, kI420, 0, kOne, kNone, Bk(2), 0,
        RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2),
    ROW(kK3, kRgb, k16NotRL, kPlanar, 0, kOne, kAnyDir, kAnyB, 0, RGB2YUVFast_NORESAMPLE_R5G6B5),
    ROW(kK3, kRgb, k16NotRL, kPlanar, 0, kBil, kAnyDir, kAnyB, 0, RGB2YUVFast_R5G6B5),
    ROW(kK3, kRgb, k16RL, kYuyv, 0, kOne, kNone, Bk(3), 0, BGR2YUYVFast_NORESAMPLE_NOROTATE_B5G6R5_4x4),
    ROW(kK3, kRgb, k16RL, kYuyv, 0, kOne, kNone, kAnyB, 0, BGR2YUYVFast_NORESAMPLE_B5G6R5),
    ROW(kK3, kRgb, k16NotRL, kYuyv, 0, kOne, kNone, Bk(3), 0,
        RGB2YUYVFast_NORESAMPLE_NOROTATE_R5G6B5_4x4),
    ROW(kK3, kRgb, k16NotRL, kYuyv, 0, kOne, kNone, kAnyB, 0, RGB2YUYVFast_NORESAMPLE_R5G6B5),
    ROW(kK2, kRgb, k24RL, kRgb, k16NotRL, kNear, kAnyDir, Bk(3), 0, BGR888Fast_R5G6B5_Resample_4x4),
    ROW(kK2, kRgb, k24RL, kRgb, k16RL, kBil, kAnyDir, Bk(2), 0,
        RGB888Fast_R5G6B5_Resample_BILINEAR_2x2),
    ROW(kK2, kRgb, k24RL, kRgb, k16RL, kNear, kAnyDir, Bk(3), 0, RGB888Fast_R5G6B5_Resample_4x4),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kOne, kNone, kAnyB, kDi,
        RGB888Fast_NORESAMPLE_R5G6B5_Dither),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kOne, kNone, kAnyB, kNoDi, RGB888Fast_NORESAMPLE_R5G6B5),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kBil, kAnyDir, Bk(2), 0,
        RGB888Fast_R5G6B5_Resample_BILINEAR_2x2),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kBil, kAnyDir, kAnyB, 0,
        RGB888Fast_R5G6B5_Resample_BILINEAR_1x1),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kNear, kNone, kAnyB, 0, RGB888Fast_R5G6B5),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kNear, kAnyDir, Bk(3), 0, RGB888Fast_R5G6B5_Resample_4x4),
    ROW(kK2, kRgb, k24NotRL, kRgb, k16NotRL, kNear, kAnyDir, kAnyB, 0, RGB888Fast_R5G6B5_Resample),
};

// Take an unscaled, unturned kI420 job with block 3 and a target that is not red-low. If it meets
// kRectBy8 it gets I420toRGB32_Fast_NORESAMPLE; if not, the Not(3) row refuses it too and it ends
// at I420toRGB32_Any_Fast_1x1. Each kGiven3 row for a YUV source must precede its twin without the
// condition, or it is never reached. Class Yv12 has unscaled rows only, and only for targets that
// are not red-low. The uint8_t cast there is needed because & and ~ work in int, which would
// narrow inside the braces.
const SelectRow kYuvRgb32Rows[] = {
    ROW(kK1, kI420, 0, kRgb, k32RL, kOne, kNone, Bk(3), 0, I420toBGR32_Fast_NORESAMPLE),
    ROW(kK1, kI420I422, 0, kRgb, k32RL, kOne, kAnyDir, kAnyB, 0, I420toBGR32_Any_Fast_1x1),
    ROW(kK1, kI420, 0, kRgb, k32RL, kBil, kNone, Bk(3), 0, I420toBGR32_Fast_BilNear),
    ROW(kK1, kI420, 0, kRgb, k32RL, kNear, kNone, Bk(3), 0, I420toBGR32_Fast_4x4),
    ROW(kK1, kI420I422, 0, kRgb, k32RL, kBil, kAnyDir, kAnyB, 0, I420toBGR32_Fast_BilNear),
    ROW(kK1, kI420I422, 0, kRgb, k32RL, kNear, kAnyDir, kAnyB, 0, I420toBGR32_Any_Fast_1x1),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kOne, kTMFAny, Bk(3), 0, I420toRGB32_Fast_NORESAMPLE_90),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kOne, kNone, Bk(3), kRectBy8, I420toRGB32_Fast_NORESAMPLE),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kOne, kNone, Not(3), 0, I420toRGB32_Fast_NORESAMPLE_1x1),
    ROW(kK1, kI420I422, 0, kRgb, k32NotRL, kOne, kAnyDir, kAnyB, 0, I420toRGB32_Any_Fast_1x1),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kNear, kNone, Bk(3), 0, I420toRGB32_Fast),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kNear, kNone, kAnyB, 0, I420toRGB32_Fast_1x1),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kBil, kNone, kAnyB, kGiven3, I420toRGB32_R0_Fast_BilNear_4x4),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kBil, kNone, kAnyB, 0, I420toRGB32_Fast_BilNear),
    ROW(kK1, kI422, 0, kRgb, k32NotRL, kScaled, kNone, kAnyB, 0, I420toRGB32_Fast_BilNear),
    ROW(kK1, kI420I422, 0, kRgb, k32NotRL, kNear, kOtherTurns, kAnyB, 0, I420toRGB32_Any_Fast_1x1),
    ROW(kK1, kI420I422, 0, kRgb, k32NotRL, kBil, kOtherTurns, kAnyB, 0, I420toRGB32_Fast_BilNear),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kNear, kTMFAny, Bk(3), 0, I420toRGB32_Fast_90),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kNear, kTMFAny, kAnyB, 0, I420toRGB32_Fast_90_1x1),
    ROW(kK1, kI420, 0, kRgb, k32NotRL, kBil, kTMFAny, kAnyB, 0, I420toRGB32_Fast_BilNear),
    ROW(kK1, kI422, 0, kRgb, k32NotRL, kScaled, kTMFAny, kAnyB, 0, I420toRGB32_Fast_BilNear),
    ROW(kK1, Cl(kClassGrey), 0, kRgb, k32RL, kOne | kScaled, kAnyDir, kAnyB, 0,
        GreytoBGR32_Fast_BilNear),
    ROW(kK1, Cl(kClassYv12), 0, kRgb, k32NotRL, kOne, kNone, kAnyB, kGiven3,
        YV12toRGB32_Fast_NORESAMPLE_4x4),
    ROW(kK1, Cl(kClassYv12), 0, kRgb, k32NotRL, kOne, kNone, kAnyB, 0, YV12toRGB32_Fast_NORESAMPLE_1x1),
    ROW(kK1, Cl(kClassYv12), 0, kRgb, k32NotRL, kOne, uint8_t(kAnyDir & ~kNone), kAnyB, 0,
        I420toRGB32_Any_Fast_1x1),
    ROW(kK1, kI444, 0, kRgb, k32RL, kOneNear, kNone, kAnyB, 0, I444toRGB32_Any_Fast_1x1),
    ROW(kK2, kRgb, kRgb32, kRgb, kRgb32, kNear, kAnyDir, kAnyB, kGiven3 | kNotBothRedLow,
        RGB2RGBFast_RGBA_N_RESIZE_4x4),
};

// All rows are unscaled with block 3, and no two accept the same job, so their order is free. From
// kYuyv there is only the unturned row. Towards kYuyv, M alone, T alone and F alone have no row,
// so those jobs match nothing here.
const SelectRow kYuyvRgb32Rows[] = {
    ROW(kK1, kYuyv, 0, kRgb, kRgb32, kOne, kNone, Bk(3), 0, YUYVtoRGB32_Fast_NORESAMPLE),
    ROW(kK3, kRgb, kRgb32, kYuyv, 0, kOne, kNone, Bk(3), 0, RGB32toYUYV_Fast_NORESAMPLE),
    ROW(kK3, kRgb, kRgb32, kYuyv, 0, kOne, kTMFAny, Bk(3), 0, RGB32toYUYV_Fast_NORESAMPLE_90),
    ROW(kK3, kRgb, kRgb32, kYuyv, 0, kOne, kMF, Bk(3), 0, RGB32toYUYV_Fast_NORESAMPLE_180),
    ROW(kK3, kRgb, kRgb32, kYuyv, 0, kOne, kTF, Bk(3), 0, RGB32toYUYV_Fast_NORESAMPLE_270),
};

// For red-low 32-bit pairs with block 3, the _R0 row must precede the row for any turn. In the
// 24-bit to 32-bit rows with kTM, block 2 goes to the BILINEARN 2x2 kernel even when unscaled,
// because that row accepts kOne | kBil. With block 3 the unscaled job goes on to the NoResample
// kernel and the bilinear one to the 1x1 kernel. An unscaled 24-bit to 32-bit job with a turn
// other than kTM matches no row.
const SelectRow kRgb32Rows[] = {
    ROW(kK2, kRgb, k32RL, kRgb, k32RL, kOneNear, kAnyDir, Not(3), 0, RGB2RGBFast_BGR32_N_RESIZE_1x1),
    ROW(kK2, kRgb, k32RL, kRgb, k32RL, kOneNear, kNone, Bk(3), 0, RGB2RGBFast_BGR32_N_RESIZE_4x4_R0),
    ROW(kK2, kRgb, k32RL, kRgb, k32RL, kOneNear, kAnyDir, Bk(3), 0, RGB2RGBFast_BGR32_N_RESIZE_4x4),
    ROW(kK2, kRgb, kRgb32, kRgb, k32NotRL, kOneNear, kAnyDir, kAnyB, kSameMasks,
        RGB2RGBFast_RGB32_N_RESIZE),
    ROW(kK2, kRgb, k32RH, kRgb, k32RH, kBil, kAnyDir, kB23, 0,
        RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_4x4),
    ROW(kK2, kRgb, k32RH, kRgb, k32RH, kBil, kAnyDir, kAnyB, 0,
        RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_1x1),
    ROW(kK2, kRgb, kRgb24, kRgb, kRgb32, kOne, kNone, kAnyB, 0,
        RGB2RGBFast_RGB24_To_RGB32_NO_NO_AlphaSpecial),
    ROW(kK2, kRgb, kRgb24, kRgb, kRgb32, kOne | kBil, kTM, Bk(2), 0,
        RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_2x2),
    ROW(kK2, kRgb, kRgb24, kRgb, kRgb32, kOne, kTM, kAnyB, 0, RGB2RGBFast_RGB24_TO_RGB32__NoResample),
    ROW(kK2, kRgb, kRgb24, kRgb, kRgb32, kBil, kAnyDir, kAnyB, 0,
        RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_1x1),
    ROW(kK2, kRgb, k24RL, kRgb, k32RL, kNear, kAnyDir, Bk(3), 0, RGB2RGBFast_BGR24_TO_BGR32_N_RESIZE_4x4),
    ROW(kK2, kRgb, k32RH, kRgb, kRgb24 | kRedHigh, kBil, kAnyDir, kB23, 0,
        RGB2RGBFast_RGB32_TO_RGB24_N_RESIZE_2x2),
    ROW(kK2, kRgb, k32RH, kRgb, kRgb24 | kRedHigh, kBil, kAnyDir, kAnyB, 0,
        RGB2RGBFast_RGB32_TO_RGB24_N_RESIZE_1x1),
    ROW(kK2, kRgb, k32RL, kRgb, k24RL, kNear, kAnyDir, Bk(3), 0, RGB2RGBFast_BGR32_TO_BGR24_N_RESIZE_4x4),
    ROW(kK1, kSemi, 0, kRgb, k32RH, kOne, kNone, kB23, 0, NV12_TO_RGB32Fast_NORESAMPLE_4x4),
    ROW(kK1, kSemi, 0, kRgb, k32RH, kOne, kNone, kAnyB, 0, NV12_TO_RGB32Fast_NORESAMPLE),
    ROW(kK1, kI444, 0, kRgb, kRgb32, kOne, kNone, kAnyB, 0, I444_TO_RGB32Fast_NORESAMPLE),
    ROW(kK1, kI444, 0, kRgb, k32RL, kBil, kNone, kAnyB, 0, I444toBGR32_Fast_BilNear),
};

#undef ROW

}  // namespace

// A table's position is its only link to a family, so the order must follow the enumerators from
// kFamilyR8G8B8 upwards. A new RGB family needs its enumerator and its table in the same place.
// The extern is needed because a const at namespace scope otherwise has internal linkage and could
// not be used from other source files.
extern const FamilyTable kRgbFamilies[kFamilyCount - kFamilyR8G8B8] = {
    Table(kR8G8B8Rows), Table(kR5G6B5Rows), Table(kYuvRgb32Rows), Table(kYuyvRgb32Rows),
    Table(kRgb32Rows),
};

}  // namespace pp
}  // namespace zul

using zul::pp::PPKernelArgs;

// The name does not limit this entry to 24-bit targets: kR8G8B8Rows also turns 24-bit RGB into
// planar YUV.
ZUL_CAPI MRESULT ANY_ANY_C_FAST_R8G8B8(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyR8G8B8, pArgs);
}

// Besides writing 16-bit RGB, this family reads it, with kK3 rows to planar YUV and to kYuyv.
ZUL_CAPI MRESULT ANY_ANY_C_FAST_R5G6B5(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyR5G6B5, pArgs);
}

// Nearly all rows behind this entry read YUV or grey, but the last one resizes 32-bit RGB to
// 32-bit RGB.
ZUL_CAPI MRESULT YUV_RGB32_C_FAST(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyYuvRgb32, pArgs);
}

// Works in both directions, from kYuyv to 32-bit RGB and back.
ZUL_CAPI MRESULT YUYV_RGB32_FAST(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyYuyvRgb32, pArgs);
}

// Its rows also cover 32-bit to 24-bit RGB, so the target is not always 32 bits wide.
ZUL_CAPI MRESULT ANY_ANY_C_FAST_RGB32(PPKernelArgs* pArgs) {
  return zul::pp::RunFamily(zul::pp::kFamilyRgb32, pArgs);
}
