// The post-processing engine: job creation (steps, fitting, block mode,
// valid spans, tables), strip processing and the chain of family
// dispatchers with the generic path as the last resort.
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/cpu_features_internal.h"
#include "postprocess/engine/pp_arith_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "zul/mpp.h"
#include "zul/zul_mem.h"

#ifdef ZUL_PP_HAVE_KERNELS
#include "postprocess/kernels/kernel_dispatch_internal.h"
#endif

namespace zul {
namespace pp {

namespace {

// The family dispatchers in the order they are asked: the kernels module's
// chain when it is linked, none otherwise (the generic path does every job).
#ifdef ZUL_PP_HAVE_KERNELS
const PPDispatcherFn (&kDispatchChain)[kDispatcherCount] = kDispatcherChain;
#else
// Every entry is null here; RunBand skips null entries, so each band on the normal route drops
// straight through to the generic path.
const PPDispatcherFn kDispatchChain[kDispatcherCount] = {};
#endif

// What an MPPHandle points to. CreateHandle zeroes it before filling it, so DestroyHandle can also
// tear down a handle whose construction stopped halfway.
struct PPHandle {
  // The mode as the caller asked for it, where 256 makes Process split each rectangle between the
  // jobs. The mode a job really runs with is its own dwBlockMode, which BuildJob may have lowered.
  uint32_t dwBlockMode;
  // Slot 0 is the job that format checks and MPPAlign read. Slots 1 and 2 are filled only in
  // automatic mode, built with block modes 2 and 3; otherwise they stay null.
  PPJob* apJob[3];
  // Owned by the handle. The jobs hold the same pointer without owning it, which is why FreeJob
  // leaves it alone.
  PPTables* pTables;
};

// Rounds towards minus infinity where C++ division truncates: FloorDiv(-1, 2) has quotient 0 and
// remainder -1 with differing signs, so it gives -1. Target origins may be negative, and
// truncation would merge the chroma cells on both sides of zero.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Accepts null, so unused slots need no test. The job owns its plan; the const_cast is needed
// because the job holds the plan through a pointer to const.
void FreeJob(PPJob* job) {
  if (job == nullptr) return;
  if (job->pPlan != nullptr) DestroyFastPlan(const_cast<PPFastPlan*>(job->pPlan));
  MMemFree(nullptr, job);
}

inline int64_t ColumnOffset(const PPFormat& f, int p, int64_t col) {
  return PlaneColumnOffset(f, p, col);
}

// The double modulo makes the remainder non-negative, so negative values also move down: for v =
// -3 and m = 4 the remainder is 1 and the result -4. A multiple of 0 or 1 leaves v unchanged.
int32_t RoundDown(int32_t v, int32_t m) { return m <= 1 ? v : v - (v % m + m) % m; }
int32_t RoundUp(int32_t v, int32_t m) { return m <= 1 ? v : RoundDown(v + m - 1, m); }

// Offset of a fitted span of `used` samples centred in `full`: letterboxing
// rounds the used size down and the offset up to the block multiple,
// cropping the source rounds both down.
int32_t FitOffset(int64_t used64, int32_t full, int32_t round, bool letterbox) {
  // With used 270, full 480 and a multiple of 4, used becomes 268 and the raw offset (481 - 268)
  // >> 1 = 106. Letterboxing returns 108, cropping 104. The caller takes twice the offset off the
  // full size, giving 264 or 272, so the final span need not equal the rounded used size.
  const int32_t used = RoundDown(static_cast<int32_t>(used64), round);
  const int32_t off = (full + 1 - used) >> 1;
  return letterbox ? RoundUp(off, round) : RoundDown(off, round);
}

// Bundles one axis of the source-aligned grid. Steps and the source origin are 16.16 fixed point;
// the target origin, valid range and span are whole samples.
PPAxis MakeAxis(int64_t step, int32_t srcOrigin, int32_t dstOrigin, int32_t validLo,
               int32_t validHi, int32_t spanLo, int32_t spanHi, uint32_t bilinear,
               uint32_t spanRule) {
  PPAxis a;
  a.llStep = step;
  // Multiplied rather than shifted, because a source origin can be negative.
  a.llSrcOrigin = static_cast<int64_t>(srcOrigin) * 65536;
  a.lDstOrigin = dstOrigin;
  a.lValidLo = validLo;
  a.lValidHi = validHi;
  a.lSpanLo = spanLo;
  a.lSpanHi = spanHi;
  a.bBilinear = bilinear;
  a.bSpanRule = spanRule;
  return a;
}

// Columns follow the valid target span; rows only the position rule.
void SetLumaAxes(PPJob* j) {
  // Reads the fitted steps, both origins and both valid rectangles, so BuildJob calls it only
  // after all of these are final.
  j->axLumaX = MakeAxis(j->lStepX, j->ptSrcOrigin.x, j->ptDstOrigin.x, j->rcSrcValid.left,
                        j->rcSrcValid.right, j->rcDstValid.left, j->rcDstValid.right,
                        j->bInterpolate, 1);
  j->axLumaY = MakeAxis(j->lStepY, j->ptSrcOrigin.y, j->ptDstOrigin.y, j->rcSrcValid.top,
                        j->rcSrcValid.bottom, j->rcDstValid.top, j->rcDstValid.bottom,
                        j->bInterpolate, 0);
}

// Valid target span of a source span [lo, hi) along one axis.
void TargetSpan(int64_t step, int64_t srcOrigin16, int64_t dstOrigin, int64_t lo, int64_t hi,
                int32_t* spanLo, int32_t* spanHi) {
  *spanLo = static_cast<int32_t>((step / 2 + 0x8000 + lo * 65536 - srcOrigin16) / step + dstOrigin);
  *spanHi = static_cast<int32_t>(dstOrigin + 1 +
                                 (step / 2 + 0x8000 + (hi - 1) * 65536 - srcOrigin16) / step);
}

// Derives the chroma grids from the luma axes. SetLumaAxes must have run, and the cells' dwSub and
// lCellMin must be set, since positions here count target chroma cells rather than pixels.
void SetChromaAxes(PPJob* j) {
  const uint32_t ssx = j->dwSrcChromaSubX, ssy = j->dwSrcChromaSubY;
  const PPCellAxis* cells[2] = {&j->cellX, &j->cellY};
  PPAxis* axes[2] = {&j->axChromaX, &j->axChromaY};
  const PPAxis* luma[2] = {&j->axLumaX, &j->axLumaY};
  const uint32_t ssub[2] = {ssx, ssy};
  const int32_t srcSize[2] = {j->src.lWidth, j->src.lHeight};
  for (int k = 0; k < 2; ++k) {
    PPAxis& a = *axes[k];
    // One target cell covers dwSub luma pixels and one source chroma sample covers ssub of them.
    // At a luma step of 0x10000, a source halved in x gives 0x8000 for an RGB target (cell size 1)
    // and 0x10000 for a target that is halved too.
    const int64_t step = luma[k]->llStep * cells[k]->dwSub / ssub[k];
    // The division can bring a very small luma step to 0, and TargetSpan divides by this value.
    a.llStep = step < 1 ? 1 : step;
    a.llSrcOrigin = luma[k]->llSrcOrigin / ssub[k];
    a.lDstOrigin = cells[k]->lCellMin;
    // The low edge rounds down and the high edge up, so a chroma sample that is only partly
    // covered still counts: luma [3, 7) with a sub-sampling of 2 becomes [1, 4).
    a.lValidLo = luma[k]->lValidLo / static_cast<int32_t>(ssub[k]);
    // An odd luma size still has a chroma sample for its last column or row, so 7 luma samples
    // make 4 chroma samples.
    const int32_t chromaSize = (srcSize[k] + static_cast<int32_t>(ssub[k]) - 1) / static_cast<int32_t>(ssub[k]);
    int32_t hi = (luma[k]->lValidHi + static_cast<int32_t>(ssub[k]) - 1) / static_cast<int32_t>(ssub[k]);
    a.lValidHi = hi > chromaSize ? chromaSize : hi;
    a.bBilinear = j->bInterpolate;
    a.bSpanRule = luma[k]->bSpanRule;
    TargetSpan(a.llStep, a.llSrcOrigin, a.lDstOrigin, a.lValidLo, a.lValidHi, &a.lSpanLo, &a.lSpanHi);
  }
}

// Builds one job. `fitRound` is the block multiple fitting rounds to (0 =
// from the job's own block mode).
MRESULT BuildJob(const MPIXELINFO& dstInfo, const MPIXELINFO& srcInfo, const MPPPARAM& prm,
                 uint32_t blockMode, int32_t fitRound, PPJob** out) {
  *out = nullptr;
  // All four sizes serve as divisors in the step calculation below.
  if (dstInfo.dwWidth == 0 || dstInfo.dwHeight == 0 || srcInfo.dwWidth == 0 ||
      srcInfo.dwHeight == 0)
    return MPP_ERR_PARAM;
  // Tested while still unsigned, so a huge value cannot turn negative in the int32_t casts further
  // down.
  if (dstInfo.dwWidth > static_cast<MDWord>(kMaxDimension) ||
      dstInfo.dwHeight > static_cast<MDWord>(kMaxDimension) ||
      srcInfo.dwWidth > static_cast<MDWord>(kMaxDimension) ||
      srcInfo.dwHeight > static_cast<MDWord>(kMaxDimension))
    return MPP_ERR_PARAM;
  PPJob* j = static_cast<PPJob*>(MMemAlloc(nullptr, sizeof(PPJob)));
  if (j == nullptr) return MPP_ERR_NOMEM;
  // Several fields are only ever raised from zero later, such as bAdjust, bUnity,
  // bFastI420Bilinear, bPlanTried and pPlan, so the clearing is part of their logic.
  std::memset(j, 0, sizeof(PPJob));

  j->dwAlpha = prm.dwAlpha > 255 ? 255 : prm.dwAlpha;
  j->bDither = prm.bDither ? 1u : 0u;
  MRESULT r = ParseSpaceId(dstInfo.dwSpaceID, &j->dst);
  // Indexed colour is accepted as a source only.
  if (r == MPP_OK && j->dst.dwClass == kClassIndexed) r = MPP_ERR_FORMAT;
  if (r == MPP_OK) r = ParseSpaceId(srcInfo.dwSpaceID, &j->src);
  // The job reaches *out only at the very end, so each error exit from here on has to free it
  // itself; the caller's slot stays null.
  if (r != MPP_OK) {
    MMemFree(nullptr, j);
    return r;
  }
  j->dst.lWidth = static_cast<int32_t>(dstInfo.dwWidth);
  j->dst.lHeight = static_cast<int32_t>(dstInfo.dwHeight);
  j->src.lWidth = static_cast<int32_t>(srcInfo.dwWidth);
  j->src.lHeight = static_cast<int32_t>(srcInfo.dwHeight);
  // Only the pointer is stored. A null palette does not fail creation; CheckCall refuses it at
  // processing time if the source is indexed.
  j->src.pPalette = srcInfo.pPalette;

  // Bit 0 transposes, bit 1 mirrors and bit 2 flips, so direction 3 is transpose plus mirror and 5
  // is transpose plus flip. Higher bits are dropped.
  j->dwDirection = prm.dwDirection & 7u;
  j->bTranspose = prm.dwDirection & 1u;
  j->bMirror = (prm.dwDirection >> 1) & 1u;
  j->bFlip = (prm.dwDirection >> 2) & 1u;
  j->dwResampleMode = prm.dwResampleMode;
  j->dwStripMode = prm.dwStripMode;
  j->dwFitMode = prm.dwFitMode;
  j->dwBlockModeGiven = blockMode;

  // Steps, exact in 64-bit integers.
  int32_t W = j->dst.lWidth, H = j->dst.lHeight;
  // From here on W and H belong to the source's x and y axes. When transposing, source columns run
  // along the target's height, so the two sizes trade places.
  if (j->bTranspose) {
    W = j->dst.lHeight;
    H = j->dst.lWidth;
  }
  int32_t w = j->src.lWidth, h = j->src.lHeight;
  // Source samples per target sample in 16.16, with the reciprocal beside it. Going from 1920 to
  // 1280 gives a step of 98304 (0x18000, or 1.5) and an inverse of 43690.
  int64_t stepX = (static_cast<int64_t>(w) << 16) / W;
  int64_t stepY = (static_cast<int64_t>(h) << 16) / H;
  int64_t invX = (static_cast<int64_t>(W) << 16) / w;
  int64_t invY = (static_cast<int64_t>(H) << 16) / h;
  // The job stores these as int32_t, so a ratio of 32768 or more in either direction is refused,
  // as is one that truncates to zero.
  if (stepX <= 0 || stepY <= 0 || stepX > INT32_MAX || stepY > INT32_MAX || invX <= 0 ||
      invY <= 0 || invX > INT32_MAX || invY > INT32_MAX) {
    MMemFree(nullptr, j);
    return MPP_ERR_PARAM;
  }

  auto clamp128 = [](int32_t v) { return v < -128 ? -128 : (v > 128 ? 128 : v); };
  j->lBrightness = clamp128(prm.lBrightness);
  j->lContrast = clamp128(prm.lContrast);
  j->lSaturation = clamp128(prm.lSaturation);

  // Judged before fitting. Fitting can still make the scale one to one, so the final flags test it
  // again on the fitted steps.
  const bool unityBefore = stepX == 0x10000 && stepY == 0x10000;
  // Resample mode 2 interpolates, but a one-to-one job has nothing to interpolate.
  j->bInterpolate = (prm.dwResampleMode == 2 && !unityBefore) ? 1u : 0u;

  // Conversion kind and the adjustment flag.
  const bool srcRgb = IsRgbSide(j->src), dstRgb = IsRgbSide(j->dst);
  j->dwKind = !srcRgb ? (!dstRgb ? kKindYuvToYuv : kKindYuvToRgb)
                      : (dstRgb ? kKindRgbToRgb : kKindRgbToYuv);
  // Only YUV-to-YUV jobs get this flag: when a brightness, contrast or saturation value is set, or
  // when the two sides differ in full versus limited range.
  if (j->dwKind == kKindYuvToYuv &&
      (j->lBrightness != 0 || j->lContrast != 0 || j->lSaturation != 0 ||
       IsFullRange(j->src.dwStandard) != IsFullRange(j->dst.dwStandard)))
    j->bAdjust = 1;
  // Dither survives only for 16-bit RGB targets. RunRect also picks its band height from this
  // flag.
  if (j->dst.dwBitsPerPixel != 16 || !dstRgb) j->bDither = 0;

  // Effective block mode.
  uint32_t bm = (blockMode >= 2 && blockMode <= 4) ? blockMode : 1;
  if (IsGenericPlanar(j->src) || IsGenericPlanar(j->dst) || j->src.dwClass == kClassIndexed) bm = 1;
  const bool oneToOne = unityBefore;
  // Mode 4 is kept only for interpolated I420 to I420 in directions 0, 3 and 5. Any other job
  // continues as mode 3 and is then subject to the mode 3 rules below.
  if (bm == 4) {
    const uint32_t d = j->dwDirection;
    if (j->bInterpolate && j->src.dwClass == kClassI420 && j->dst.dwClass == kClassI420 &&
        (d == 0 || d == 3 || d == 5)) {
      j->bFastI420Bilinear = 1;
    } else {
      bm = 3;
    }
  }
  if (bm == 3) {
    // Only raises the mode back to 3, so it has an effect only after an earlier rule has lowered
    // it to 2.
    auto yuyvRule = [&]() {
      if (j->src.dwClass == kClassI420 && j->dst.dwClass == kClassYuyv && !oneToOne &&
          j->dwDirection == 3)
        bm = 3;
    };
    // Returns true when the pair is compatible (and the YUYV rule is skipped).
    auto semiPlanarRule = [&]() -> bool {
      // For NV21 or NV12 sources, any target other than I420 or the opposite semi-planar order
      // lowers the mode to 2. Returning false then lets yuyvRule run, but that rule needs an I420
      // source and cannot undo this change.
      const uint32_t s = j->src.dwClass, d = j->dst.dwClass;
      if (s == kClassNv21) {
        if (d != kClassI420 && d != kClassNv12) { bm = 2; return false; }
        return true;
      }
      if (s == kClassNv12) {
        if (d != kClassI420 && d != kClassNv21) { bm = 2; return false; }
        return true;
      }
      return false;
    };
    const bool interleavedSide = IsInterleavedYuv(j->src) || IsInterleavedYuv(j->dst);
    // The YUYV rule runs after a change to 2 and can bring a scaled,
    // rotated I420-to-YUYV job back to 3.
    if (j->bInterpolate) {
      // bInterpolate implies a scaled job, so every pair except NV21 to NV21 drops to 2 here, and
      // yuyvRule may then restore 3.
      if (j->src.dwClass != kClassNv21 || j->dst.dwClass != kClassNv21) {
        if (!oneToOne) bm = 2;
        yuyvRule();
      }
    } else {
      // A scaled I420-to-YUYV job in direction 3 is first lowered to 2, then semiPlanarRule
      // returns false for its I420 source, and yuyvRule sets it back to 3. The order of these two
      // lines decides the result.
      if (interleavedSide && !oneToOne) bm = 2;
      if (!semiPlanarRule()) yuyvRule();
    }
  }

  // Fitting, in source-aligned coordinates.
  MPOINT dstO = prm.ptDstOrigin;
  // Brings the target origin into the same swapped axes as W and H.
  if (j->bTranspose) dstO = {prm.ptDstOrigin.y, prm.ptDstOrigin.x};
  MPOINT srcO = prm.ptSrcOrigin;
  // An explicit fitRound wins over the job's own mode, so jobs with different modes can share one
  // geometry.
  const int32_t round = fitRound > 0 ? fitRound : (bm == 2 ? 2 : (bm >= 3 ? 4 : 1));
  // Shrinks one axis to the fitted span and gives its step the other's value.
  auto fit = [round](int64_t used, int32_t full, bool letterbox, int32_t* origin, int32_t* size,
                     int64_t* step, int64_t* inv, int64_t otherStep, int64_t otherInv) {
    // The offset comes off both ends, which keeps the span centred. Step and inverse are copied
    // from the other axis rather than recomputed from the rounded size, so both axes scale by
    // exactly the same factor.
    const int32_t off = FitOffset(used, full, round, letterbox);
    *origin += off;
    *size -= 2 * off;
    *step = otherStep;
    *inv = otherInv;
  };
  // Letterbox: the axis with the smaller step shrinks in the target. For 1920x1080 into 1280x960
  // the steps are 98304 and 73728, the used height is 1080 * 1280 / 1920 = 720, the offset 120,
  // and stepY becomes 98304.
  if ((prm.dwFitMode & 1u) && stepX != stepY) {
    if (stepY < stepX)
      fit(static_cast<int64_t>(h) * W / w, H, true, &dstO.y, &H, &stepY, &invY, stepX, invX);
    else
      fit(static_cast<int64_t>(w) * H / h, W, true, &dstO.x, &W, &stepX, &invX, stepY, invY);
  }
  // Crop: the axis with the larger step loses source samples. For the same sizes the used width is
  // 1080 * 1280 / 960 = 1440, the source offset 240, and stepX becomes 73728. If the letterbox
  // branch has run, the steps are already equal and this does nothing.
  if ((prm.dwFitMode & 2u) && stepX != stepY) {
    if (stepX < stepY)
      fit(static_cast<int64_t>(w) * H / W, h, false, &srcO.y, &h, &stepY, &invY, stepX, invX);
    else
      fit(static_cast<int64_t>(h) * W / H, w, false, &srcO.x, &w, &stepX, &invX, stepY, invY);
  }
  // Rounding the offset up can remove more than a small target holds. A size of 0 makes RunRect
  // clip every rectangle away.
  if (W < 0) W = 0;
  if (H < 0) H = 0;
  j->lStepX = static_cast<int32_t>(stepX);
  j->lStepY = static_cast<int32_t>(stepY);
  j->lInvStepX = static_cast<int32_t>(invX);
  j->lInvStepY = static_cast<int32_t>(invY);
  j->ptSrcOrigin = srcO;
  j->ptDstOrigin = dstO;
  j->lDstUsedW = W;
  j->lDstUsedH = H;
  j->lSrcUsedW = w;
  j->lSrcUsedH = h;
  if (j->bTranspose) {
    // The same origin and size with the transposition undone, in the coordinates callers use.
    // RunRect clips with these, and RunBand reflects within them.
    j->ptDstOriginTrue = {dstO.y, dstO.x};
    j->lDstUsedWTrue = H;
    j->lDstUsedHTrue = W;
  } else {
    j->ptDstOriginTrue = dstO;
    j->lDstUsedWTrue = W;
    j->lDstUsedHTrue = H;
  }

  // Final flags.
  if (j->lStepX == 0x10000 && j->lStepY == 0x10000) {
    j->bUnity = 1;
    j->bFastI420Bilinear = 0;
    j->bInterpolate = 0;
    if (bm == 4) bm = 3;
  }
  // Placed after the change from mode 4 to 3 above, so a job lowered there is caught as well.
  if (j->bAdjust && j->bUnity && bm == 3) bm = 2;
  j->dwBlockMode = bm;

  // Target walk.
  for (int p = 0; p < 3; ++p) {
    // A mirrored job starts at the right edge of its rectangle and walks left, hence the negative
    // unit. When transposing, a step along the source's x axis moves down the target, so the
    // sub-sampling factors trade places.
    j->lDstWalkUnit[p] = j->bMirror ? -j->dst.lUnit[p] : j->dst.lUnit[p];
    j->dwDstWalkSubX[p] = j->bTranspose ? j->dst.dwSubY[p] : j->dst.dwSubX[p];
    j->dwDstWalkSubY[p] = j->bTranspose ? j->dst.dwSubX[p] : j->dst.dwSubY[p];
  }

  // Valid source rectangle (before fitting: the whole source) and the valid
  // target span derived from it.
  MRECT v = prm.rcSrcValid;
  // An all-zero rectangle means the whole source.
  if (v.left == 0 && v.top == 0 && v.right == 0 && v.bottom == 0)
    v = {0, 0, j->src.lWidth, j->src.lHeight};
  if (v.left < 0) v.left = 0;
  if (v.top < 0) v.top = 0;
  if (v.right > j->src.lWidth) v.right = j->src.lWidth;
  if (v.bottom > j->src.lHeight) v.bottom = j->src.lHeight;
  // A valid area that is empty, or lies wholly outside the source, fails creation.
  if (v.left >= v.right || v.top >= v.bottom) {
    MMemFree(nullptr, j);
    return MPP_ERR_PARAM;
  }
  j->rcSrcValid = v;
  // Uses the fitted steps and origins, so the result is in source-aligned target coordinates, not
  // the caller's when the job transposes.
  TargetSpan(stepX, static_cast<int64_t>(srcO.x) * 65536, dstO.x, v.left, v.right,
             &j->rcDstValid.left, &j->rcDstValid.right);
  TargetSpan(stepY, static_cast<int64_t>(srcO.y) * 65536, dstO.y, v.top, v.bottom,
             &j->rcDstValid.top, &j->rcDstValid.bottom);
  // A step below 0x10000 means the target is larger than the source on that axis. Jobs without
  // interpolation leave both flags at zero.
  if (j->bInterpolate) {
    j->bEnlargeX = stepX < 0x10000;
    j->bEnlargeY = stepY < 0x10000;
  }

  // Must follow the valid rectangles above and precede SetChromaAxes, which builds on the luma
  // axes.
  SetLumaAxes(j);
  // Target chroma cells and the chroma planes' own grids.
  const bool dstYuv = !dstRgb && j->dst.dwClass != kClassGrey;
  // RGB and grey targets have no chroma planes, so their cells are single pixels.
  j->cellX.dwSub = dstYuv ? j->dwDstWalkSubX[1] : 1;
  j->cellY.dwSub = dstYuv ? j->dwDstWalkSubY[1] : 1;
  // Cells follow the source-aligned axes: when transposing, a vertical flip of the target reflects
  // the aligned x axis.
  j->cellX.bReflect = j->bTranspose ? j->bFlip : j->bMirror;
  j->cellY.bReflect = j->bTranspose ? j->bMirror : j->bFlip;
  {
    const int32_t ox = j->bTranspose ? j->ptDstOriginTrue.y : j->ptDstOriginTrue.x;
    const int32_t oy = j->bTranspose ? j->ptDstOriginTrue.x : j->ptDstOriginTrue.y;
    // First and last cell touched, both inclusive: origin 5 with 4 used pixels and a sub-sampling
    // of 2 covers pixels 5 to 8 and so cells 2 to 4.
    j->cellX.lCellMin = static_cast<int32_t>(FloorDiv(ox, j->cellX.dwSub));
    j->cellX.lCellMax = static_cast<int32_t>(FloorDiv(static_cast<int64_t>(ox) + W - 1, j->cellX.dwSub));
    j->cellY.lCellMin = static_cast<int32_t>(FloorDiv(oy, j->cellY.dwSub));
    j->cellY.lCellMax = static_cast<int32_t>(FloorDiv(static_cast<int64_t>(oy) + H - 1, j->cellY.dwSub));
  }
  const bool srcYuv = !srcRgb && j->src.dwClass != kClassGrey;
  j->dwSrcChromaSubX = srcYuv ? j->src.dwSubX[1] : 1;
  j->dwSrcChromaSubY = srcYuv ? j->src.dwSubY[1] : 1;
  SetChromaAxes(j);
  // Read once per job, so the row functions stay fixed for the job's lifetime.
  j->dwCpuFeatures = CpuFeaturesEnabled();
  SelectRowFns(j->dwCpuFeatures, &j->rows);
  *out = j;
  return MPP_OK;
}

// The caller's planes of one side in Y, U, V order.
struct SidePlanes {
  uint8_t* p[3];
  int32_t pitch[3];
};

// Turns the caller's plane order into Y, U, V. Formats without three planes read only planes[0]
// and pitch[0]; interleaved ones get one pointer per component, each at its byte offset within the
// shared buffer.
SidePlanes SetUpPlanes(const PPFormat& f, uint8_t* const planes[3], const int32_t pitch[3]) {
  SidePlanes s{};
  if (f.dwPlanes == 3) {
    for (int i = 0; i < 3; ++i) {
      s.p[i] = planes[i];
      s.pitch[i] = pitch[i];
    }
    // A range test on enum values: whatever class lies between these two is treated as storing V
    // before U, so a new class must not be inserted there unless it does too.
    if (f.dwClass >= kClassYv12 && f.dwClass <= kClassYv24) {
      std::swap(s.p[1], s.p[2]);
      std::swap(s.pitch[1], s.pitch[2]);
    } else if (f.dwClass == kClassPlanarGenericVFirst) {
      std::swap(s.p[1], s.p[2]);
      std::swap(s.pitch[1], s.pitch[2]);
    }
  } else {
    for (int i = 0; i < 3; ++i) {
      s.p[i] = planes[0] + (f.bInterleaved ? f.dwOffset[i] : 0);
      s.pitch[i] = pitch[0];
    }
  }
  return s;
}

// Runs one band (true target coordinates, already clipped) through the
// dispatch chain. (wx, wy) is the true coordinate the target planes point
// at (0, 0 for whole images, the window corner for MPProcessEx).
// Returns true when the generic path produced the band.
bool RunBand(PPJob* j, const SidePlanes& dst, const SidePlanes& src, MRECT r, int32_t wx,
             int32_t wy, RouteMode route) {
  PPKernelArgs a{};
  // Reflection is done by the start point and the direction: a flipped band begins on its last row
  // with a negated pitch, and a mirrored one on its last column. Both are read from r before it is
  // converted below.
  const int32_t row = j->bFlip ? r.bottom - 1 : r.top;
  const int32_t col = j->bMirror ? r.right - 1 : r.left;
  const int planes = j->dst.dwPlanes == 3 ? 3 : (j->dst.bInterleaved ? 3 : 1);
  for (int p = 0; p < planes; ++p) {
    const int32_t vs = static_cast<int32_t>(j->dst.dwSubY[p]);
    // Row and window corner are each divided first, giving whole plane rows: row 11 in a window
    // starting at 4 with vertical sub-sampling 2 is chroma row 5 - 2 = 3 of the buffer.
    const int64_t rowOff = static_cast<int64_t>(row / vs - wy / vs) * dst.pitch[p];
    // The window starts on a whole sample unit of every plane (wx is a
    // multiple of the chroma sub-sampling), so its offset is unit-aligned.
    const int64_t colOff = ColumnOffset(j->dst, p, col) -
                           static_cast<int64_t>(wx / static_cast<int32_t>(j->dst.dwSubX[p])) * j->dst.lUnit[p];
    a.pDst[p] = dst.p[p] + rowOff + colOff;
    a.lDstPitch[p] = j->bFlip ? -dst.pitch[p] : dst.pitch[p];
  }
  for (int p = 0; p < 3; ++p) {
    a.pSrc[p] = src.p[p];
    a.lSrcPitch[p] = src.pitch[p];
  }
  const MRECT bounds = {j->ptDstOriginTrue.x, j->ptDstOriginTrue.y,
                        j->ptDstOriginTrue.x + j->lDstUsedWTrue,
                        j->ptDstOriginTrue.y + j->lDstUsedHTrue};
  // Converts the band to source-aligned coordinates. The reflections come before the swap because
  // bounds is in true target coordinates, and the target pointers above already refer to the
  // unconverted band.
  if (j->bFlip) FlipUpDownRect(&bounds, &r);
  if (j->bMirror) MFlipLeftRightRect(&bounds, &r);
  if (j->bTranspose) MSwapRect(&r);
  a.rc = r;
  a.pJob = j;
  a.lStepX = j->lStepX;
  a.lStepY = j->lStepY;
  // Each step of the chain gets its own copy: a declining dispatcher may have
  // filled in fields of its own.
  if (route == kRouteNormal) {
    for (PPDispatcherFn fn : kDispatchChain) {
      PPKernelArgs copy = a;
      // The first dispatcher to return MPP_OK has written the band and ends the search; any other
      // result means it declined.
      if (fn != nullptr && fn(&copy) == MPP_OK) return false;
    }
  }
  // The reference route skips both the dispatchers and the fast plan. A route that is neither
  // normal nor reference skips only the dispatchers.
  if (route == kRouteReference) {
    GenericReference(&a);
  } else {
    // Marked as tried before the attempt, so a job for which no plan can be made does not try
    // again on every band.
    if (!j->bPlanTried) {
      j->bPlanTried = 1;
      j->pPlan = CreateFastPlan(*j);
    }
    ANY_ANY_C_SLOW(&a);
  }
  return true;
}

void RunRect(PPJob* j, const SidePlanes& dst, const SidePlanes& src, MRECT r, int32_t wx,
             int32_t wy, RouteMode route) {
  // Clip to the used target area and to the image.
  const int32_t ox = j->ptDstOriginTrue.x, oy = j->ptDstOriginTrue.y;
  // Computed in 64 bits, since the caller's origin plus the used size may exceed int32_t.
  const int64_t ex = static_cast<int64_t>(ox) + j->lDstUsedWTrue;
  const int64_t ey = static_cast<int64_t>(oy) + j->lDstUsedHTrue;
  if (r.left < ox) r.left = ox;
  if (r.top < oy) r.top = oy;
  if (r.right > ex) r.right = static_cast<int32_t>(ex);
  if (r.bottom > ey) r.bottom = static_cast<int32_t>(ey);
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > j->dst.lWidth) r.right = j->dst.lWidth;
  if (r.bottom > j->dst.lHeight) r.bottom = j->dst.lHeight;
  // Nothing left after clipping is not an error: areas outside the fitted picture, such as
  // letterbox bars, are simply not written.
  if (r.left >= r.right || r.top >= r.bottom) return;
  // Per-call state kept in the job, like the plan created in RunBand. Calls on one handle
  // therefore must not overlap.
  j->pDstPlane[0] = dst.p[0];
  j->pDstPlane[1] = dst.p[1];
  j->pDstPlane[2] = dst.p[2];
  for (int p = 0; p < 3; ++p) {
    j->lDstPitch[p] = dst.pitch[p];
    j->pSrcPlane[p] = src.p[p];
    j->lSrcPitch[p] = src.pitch[p];
  }
  if (!j->bTranspose) {
    RunBand(j, dst, src, r, wx, wy, route);
    return;
  }
  // Transposing jobs work in bands of target rows to keep the column-wise
  // writes in cache; undithered bands are aligned to the band height, so a
  // band edge never splits a target chroma cell (dithered targets are RGB).
  // When the dispatchers leave the first band to a fast plan of the generic
  // path, the plan takes the rest in one call: it blocks its own work, and
  // its output is the reference's whatever the split.
  // Dither carries restart at every kernel call, so a dithered job's bytes
  // depend on its bands: exactly 32 rows (64 with strip mode 4) from the
  // rectangle's top. Undithered bytes do not, and those bands stay aligned.
  const bool dither = j->bDither != 0;
  const int32_t band = j->dwStripMode == 4 ? 64 : (dither ? 32 : 128);
  for (int32_t top = r.top; top < r.bottom;) {
    // From top 100, undithered bands of 128 end at 128 and then 256, while a dithered band of 32
    // ends at 132. Clipping has made top non-negative, so the truncating division is a floor.
    int32_t bottom = dither ? top + band : (top / band + 1) * band;
    if (bottom > r.bottom) bottom = r.bottom;
    MRECT b = {r.left, top, r.right, bottom};
    const bool generic = RunBand(j, dst, src, b, wx, wy, route);
    top = bottom;
    if (generic && j->pPlan != nullptr && route != kRouteReference && top < r.bottom) {
      RunBand(j, dst, src, MRECT{r.left, top, r.right, r.bottom}, wx, wy, route);
      break;
    }
  }
}

// Planes 1 and 2 are required only for three-plane formats; others may leave them null.
bool PlanesPresent(const PPFormat& f, uint8_t* const planes[3]) {
  if (planes[0] == nullptr) return false;
  if (f.dwPlanes == 3 && (planes[1] == nullptr || planes[2] == nullptr)) return false;
  return true;
}

// Has to pass before Process, which dereferences slot 0 and the plane arrays unchecked. Slot 0 can
// stand for all jobs because CreateHandle builds them from the same two formats.
MRESULT CheckCall(PPHandle* h, uint8_t* const dstPlane[3], const int32_t* dstPitch,
                  uint8_t* const srcPlane[3], const int32_t* srcPitch) {
  if (h == nullptr || dstPlane == nullptr || dstPitch == nullptr || srcPlane == nullptr ||
      srcPitch == nullptr)
    return MPP_ERR_PARAM;
  const PPJob* j = h->apJob[0];
  if (j == nullptr) return MPP_ERR_PARAM;
  if (!PlanesPresent(j->dst, dstPlane) || !PlanesPresent(j->src, srcPlane)) return MPP_ERR_PARAM;
  if (j->src.dwClass == kClassIndexed && j->src.pPalette == nullptr) return MPP_ERR_PARAM;
  return MPP_OK;
}

MRESULT Process(PPHandle* h, uint8_t* dstPlane[3], const MRECT* pRect, const int32_t* dstPitch,
                uint8_t* srcPlane[3], const int32_t* srcPitch, int32_t wx, int32_t wy,
                RouteMode route) {
  PPJob* j0 = h->apJob[0];
  // A null rectangle means the whole target; an empty one succeeds without writing anything.
  MRECT r = pRect ? *pRect : MRECT{0, 0, j0->dst.lWidth, j0->dst.lHeight};
  if (r.left >= r.right || r.top >= r.bottom) return MPP_OK;
  const SidePlanes dst = SetUpPlanes(j0->dst, dstPlane, dstPitch);
  const SidePlanes src = SetUpPlanes(j0->src, srcPlane, srcPitch);
  if (h->dwBlockMode != 256) {
    RunRect(j0, dst, src, r, wx, wy, route);
    return MPP_OK;
  }
  // Automatic block mode: an aligned interior for the block jobs, border
  // strips for the pixel job.
  auto aligned4 = [](const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3u) == 0; };
  const bool noReflect = !j0->bMirror && !j0->bFlip;
  const bool sizes4 = (j0->dst.lWidth % 4) == 0 && (j0->dst.lHeight % 4) == 0;
  // The 4-pixel interior needs plane 0 of both sides to have an address and pitch divisible by 4,
  // and a reflecting job also needs target sizes divisible by 4. Otherwise the interior is aligned
  // to 2.
  const bool four = (dstPitch[0] % 4) == 0 && (srcPitch[0] % 4) == 0 && aligned4(dstPlane[0]) &&
                    aligned4(srcPlane[0]) && (noReflect || sizes4);
  MRECT in;
  if (four) {
    // With strip mode 5 an aligned edge stays where it is; otherwise it always moves to the next
    // multiple, so 8 becomes 12 and 5 becomes 8, and the left and top borders go to the pixel job.
    auto raise = [&](int32_t v) {
      return j0->dwStripMode == 5 ? RoundUp(v, 4) : RoundDown(v, 4) + 4;
    };
    in = {raise(r.left), raise(r.top), RoundDown(r.right, 4), RoundDown(r.bottom, 4)};
  } else {
    in = {RoundUp(r.left, 2), RoundUp(r.top, 2), RoundDown(r.right, 2), RoundDown(r.bottom, 2)};
  }
  // In a narrow rectangle the rounded edges can cross: columns [5, 7) give left 8 and right 4.
  // Collapsing both to 4 skips the interior, empties the left strip, and lets the right strip,
  // clamped to start at 5, cover everything.
  if (in.left > in.right) in.left = in.right;
  if (in.top > in.bottom) in.top = in.bottom;
  if (in.left < in.right && in.top < in.bottom) {
    // Slot 2 was built with block mode 3 and slot 1 with mode 2.
    PPJob* block = h->apJob[four ? 2 : 1];
    RunRect(block, dst, src, in, wx, wy, route);
  }
  // The top and bottom strips take the full width and the side strips only the interior's rows, so
  // no pixel is processed twice.
  const MRECT strips[4] = {{r.left, r.top, r.right, in.top},
                           {r.left, in.bottom, r.right, r.bottom},
                           {r.left, in.top, in.left, in.bottom},
                           {in.right, in.top, r.right, in.bottom}};
  const bool differs[4] = {in.top != r.top, in.bottom != r.bottom, in.left != r.left,
                           in.right != r.right};
  for (int k = 0; k < 4; ++k) {
    MRECT s = strips[k];
    if (!differs[k]) continue;
    if (s.top < r.top) s.top = r.top;
    if (s.bottom > r.bottom) s.bottom = r.bottom;
    if (s.left < r.left) s.left = r.left;
    if (s.right > r.right) s.right = r.right;
    if (s.left >= s.right || s.top >= s.bottom) continue;
    RunRect(j0, dst, src, s, wx, wy, route);
  }
  return MPP_OK;
}

// Accepts null and partly built handles. Jobs are freed before the tables they point to.
void DestroyHandle(PPHandle* h) {
  if (h == nullptr) return;
  for (PPJob* j : h->apJob) FreeJob(j);
  MMemFree(nullptr, h->pTables);
  MMemFree(nullptr, h);
}

}  // namespace

// The planes here point at the image's first pixel, hence the window corner 0, 0. The route lets a
// caller bypass the dispatchers.
MRESULT ProcessWithRoute(void* hPP, uint8_t* pDstPlane[3], const MRECT* pDstRect,
                         const int32_t* pDstPitch, uint8_t* pSrcPlane[3],
                         const int32_t* pSrcPitch, RouteMode route) {
  PPHandle* h = static_cast<PPHandle*>(hPP);
  const MRESULT r = CheckCall(h, pDstPlane, pDstPitch, pSrcPlane, pSrcPitch);
  if (r != MPP_OK) return r;
  return Process(h, pDstPlane, pDstRect, pDstPitch, pSrcPlane, pSrcPitch, 0, 0, route);
}

// The job still belongs to the handle. Slots that were not built return null, just like an index
// out of range.
const PPJob* HandleJob(void* hPP, int slot) {
  PPHandle* h = static_cast<PPHandle*>(hPP);
  return (h == nullptr || slot < 0 || slot > 2) ? nullptr : h->apJob[slot];
}

// Writes *out only on success and *noHandle only when the handle itself cannot be allocated, so
// the caller must initialise both. Failures after that point free everything built so far.
MRESULT CreateHandle(const MPIXELINFO& dstIn, const MPIXELINFO& srcIn, const MPPPARAM& prm,
                     void** out, bool* noHandle) {
  PPHandle* h = static_cast<PPHandle*>(MMemAlloc(nullptr, sizeof(PPHandle)));
  if (h == nullptr) {
    *noHandle = true;
    return MPP_ERR_NOMEM;
  }
  std::memset(h, 0, sizeof(PPHandle));
  h->dwBlockMode = prm.dwBlockMode;
  // Works on copies, so the id mapping and the dither change below do not reach the caller's
  // structures.
  MPIXELINFO dst = dstIn, src = srcIn;
  MPPPARAM p = prm;
  auto mapAlpha = [](MDWord id) {
    if (id == MPAF_RGB32_A8B8G8R8) return static_cast<MDWord>(MPAF_RGB32_B8G8R8);
    if (id == MPAF_RGB32_A8R8G8B8) return static_cast<MDWord>(MPAF_RGB32_R8G8B8);
    return id;
  };
  dst.dwSpaceID = mapAlpha(dst.dwSpaceID);
  src.dwSpaceID = mapAlpha(src.dwSpaceID);
  // Checked on the mapped id. BuildJob applies its own test on bits per pixel and colour class,
  // and dither stays on only if both agree.
  if ((dst.dwSpaceID >> 24) != 0x15) p.bDither = 0;
  MRESULT r = MPP_OK;
  const bool automatic = prm.dwBlockMode == 256;
  const uint32_t modes[3] = {1, 2, 3};
  const int count = automatic ? 3 : 1;
  for (int k = 0; k < count && r == MPP_OK; ++k) {
    // Automatic mode passes a rounding of 4 for all three jobs. They then share origins and sizes,
    // without which the block interior and the pixel borders would not meet in Process.
    r = BuildJob(dst, src, p, automatic ? modes[k] : prm.dwBlockMode, automatic ? 4 : 0,
                 &h->apJob[k]);
  }
  if (r == MPP_OK) {
    // One table per handle, shared by its jobs.
    h->pTables = static_cast<PPTables*>(MMemAlloc(nullptr, sizeof(PPTables)));
    if (h->pTables == nullptr) {
      r = MPP_ERR_NOMEM;
    } else {
      // Built from slot 0 alone, as the jobs share formats and adjustments. Its bWide is copied
      // afterwards so that every job agrees with the shared table.
      BuildTables(h->apJob[0], h->pTables);
      for (int k = 0; k < count; ++k) {
        h->apJob[k]->pTables = h->pTables;
        h->apJob[k]->bWide = h->apJob[0]->bWide;
      }
    }
  }
  if (r != MPP_OK) {
    DestroyHandle(h);
    return r;
  }
  *out = h;
  return MPP_OK;
}

}  // namespace pp
}  // namespace zul

using zul::pp::PPHandle;

// Once phPP is known to be valid the handle is cleared first, so a failed call leaves null there
// rather than a stale value.
ZUL_API MRESULT MPPCreate(MPIXELINFO* pDst, MPIXELINFO* pSrc, MPPPARAM* pParam, MPPHandle* phPP) {
  if (phPP == nullptr) return MPP_ERR_PARAM;
  *phPP = nullptr;
  if (pDst == nullptr || pSrc == nullptr || pParam == nullptr) return MPP_ERR_PARAM;
  void* h = nullptr;
  bool noHandle = false;
  const MRESULT r = zul::pp::CreateHandle(*pDst, *pSrc, *pParam, &h, &noHandle);
  if (noHandle) {
    // The handle itself could not be allocated: the caller sees both ids and
    // the dither switch cleared.
    pDst->dwSpaceID = 0;
    pSrc->dwSpaceID = 0;
    pParam->bDither = 0;
  }
  if (r == MPP_OK) *phPP = h;
  return r;
}

// A null handle is accepted and also returns MPP_OK.
ZUL_API MRESULT MPPDestroy(MPPHandle hPP) {
  zul::pp::DestroyHandle(static_cast<PPHandle*>(hPP));
  return MPP_OK;
}

ZUL_API MRESULT MPProcess(MPPHandle hPP, MByte* pDstPlane[3], const MRECT* pDstRect,
                          const MInt32* pDstPitch, MByte* pSrcPlane[3], const MInt32* pSrcPitch) {
  return zul::pp::ProcessWithRoute(hPP, pDstPlane, pDstRect, pDstPitch, pSrcPlane, pSrcPitch,
                                   zul::pp::kRouteNormal);
}

// Like MPProcess, but the target planes point at the top-left corner of pBufferRect. Both
// rectangles remain in whole-image coordinates; RunBand subtracts the window corner when it forms
// the addresses.
ZUL_API MRESULT MPProcessEx(MPPHandle hPP, MByte* pDstPlaneAtRect[3], const MRECT* pBufferRect,
                            const MRECT* pDstRect, const MInt32* pDstPitch, MByte* pSrcPlane[3],
                            const MInt32* pSrcPitch) {
  PPHandle* h = static_cast<PPHandle*>(hPP);
  MRESULT r = zul::pp::CheckCall(h, pDstPlaneAtRect, pDstPitch, pSrcPlane, pSrcPitch);
  if (r != MPP_OK) return r;
  if (pBufferRect == nullptr) return MPP_ERR_PARAM;
  const zul::pp::PPJob* j = h->apJob[0];
  const MRECT w = *pBufferRect;
  if (w.left < 0 || w.top < 0 || w.left >= w.right || w.top >= w.bottom) return MPP_ERR_PARAM;
  // Window edges on the target's chroma grid, so each plane's window starts
  // at a whole sample.
  for (int p = 0; p < 3; ++p) {
    // With a horizontal sub-sampling of 2, a window starting at column 3 is refused, because it
    // would begin in the middle of a chroma sample. The right and bottom edges are not restricted.
    const int32_t hs = static_cast<int32_t>(j->dst.dwSubX[p]);
    const int32_t vs = static_cast<int32_t>(j->dst.dwSubY[p]);
    if (w.left % hs != 0 || w.top % vs != 0) return MPP_ERR_PARAM;
  }
  // Without a target rectangle the whole window is processed.
  MRECT rc = pDstRect ? *pDstRect : w;
  if (rc.left < w.left) rc.left = w.left;
  if (rc.top < w.top) rc.top = w.top;
  if (rc.right > w.right) rc.right = w.right;
  if (rc.bottom > w.bottom) rc.bottom = w.bottom;
  // Separates two cases: a rectangle that was empty from the start succeeds with no work, while a
  // non-empty one that misses the window is a parameter error.
  if (pDstRect != nullptr && (rc.left >= rc.right || rc.top >= rc.bottom)) {
    const MRECT& q = *pDstRect;
    if (q.left < q.right && q.top < q.bottom) return MPP_ERR_PARAM;  // outside the window
    return MPP_OK;
  }
  return zul::pp::Process(h, pDstPlaneAtRect, &rc, pDstPitch, pSrcPlane, pSrcPitch, w.left,
                          w.top, zul::pp::kRouteNormal);
}

// Each output is optional. A text buffer shorter than 9 bytes is left untouched, and the call
// still returns MPP_OK.
ZUL_API MRESULT PostProcessGetVersionInfo(MDWord* pMajor, MDWord* pMinor, MDWord* pBuild,
                                          char* pText, MDWord lTextSize) {
  if (pMajor) *pMajor = 1;
  if (pMinor) *pMinor = 0;
  if (pBuild) *pBuild = 8;
  if (pText != nullptr && lTextSize >= 9) {
    static const char kText[] = "SVN:01762";
    std::memset(pText, 0, 9);
    const MDWord n = lTextSize < sizeof(kText) ? lTextSize : static_cast<MDWord>(sizeof(kText));
    std::memcpy(pText, kText, n);
  }
  return MPP_OK;
}

namespace {

bool AllZero(const MRECT& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

// True target rectangle <-> source-aligned rectangle of a job.
MRECT TrueToAligned(const zul::pp::PPJob& j, MRECT r) {
  // Follows the same order as RunBand, so MPPAlign works on the rectangle a kernel would be given.
  const MRECT bounds = {j.ptDstOriginTrue.x, j.ptDstOriginTrue.y,
                        j.ptDstOriginTrue.x + j.lDstUsedWTrue, j.ptDstOriginTrue.y + j.lDstUsedHTrue};
  if (j.bFlip) FlipUpDownRect(&bounds, &r);
  if (j.bMirror) MFlipLeftRightRect(&bounds, &r);
  if (j.bTranspose) MSwapRect(&r);
  return r;
}

// The transposition is undone first, because the reflections use bounds in true target
// coordinates.
MRECT AlignedToTrue(const zul::pp::PPJob& j, MRECT r) {
  if (j.bTranspose) MSwapRect(&r);
  const MRECT bounds = {j.ptDstOriginTrue.x, j.ptDstOriginTrue.y,
                        j.ptDstOriginTrue.x + j.lDstUsedWTrue, j.ptDstOriginTrue.y + j.lDstUsedHTrue};
  if (j.bMirror) MFlipLeftRightRect(&bounds, &r);
  if (j.bFlip) FlipUpDownRect(&bounds, &r);
  return r;
}

}  // namespace

// The all-zero rectangle marks the one to compute; if both are filled in the call fails. Geometry
// comes from slot 0 alone.
ZUL_API MRESULT MPPAlign(MPPHandle hPP, MRECT* pDstRect, MRECT* pSrcRect) {
  PPHandle* h = static_cast<PPHandle*>(hPP);
  if (h == nullptr || h->apJob[0] == nullptr || pDstRect == nullptr || pSrcRect == nullptr)
    return MPP_ERR_PARAM;
  const zul::pp::PPJob& j = *h->apJob[0];
  const bool bil = j.bInterpolate != 0;
  if (AllZero(*pSrcRect)) {
    // Target to source: the source pixels the kernels read.
    if (pDstRect->left >= pDstRect->right || pDstRect->top >= pDstRect->bottom) return MPP_ERR_PARAM;
    const MRECT a = TrueToAligned(j, *pDstRect);
    auto map = [&](int32_t t, int64_t step, int32_t dstO, int32_t srcO) {
      // Interpolation samples at pixel centres. At a step of 0x18000 the shift is 49152 - 32768 =
      // 16384, so target 10 with zero origins maps to 983040 + 16384, or 15.25, and the shift by
      // 16 gives source pixel 15.
      const int64_t off = bil ? step / 2 - 0x8000 : 0;
      return static_cast<int64_t>(t - dstO) * step + off + static_cast<int64_t>(srcO) * 65536;
    };
    int64_t l = map(a.left, j.lStepX, j.ptDstOrigin.x, j.ptSrcOrigin.x) >> 16;
    int64_t t = map(a.top, j.lStepY, j.ptDstOrigin.y, j.ptSrcOrigin.y) >> 16;
    // Maps the last target pixel, then adds 1 for an exclusive edge. Interpolation adds 3 instead:
    // if that pixel maps to 15, the edge is 18 and the range takes in 15, 16 and 17.
    int64_t r = (map(a.right - 1, j.lStepX, j.ptDstOrigin.x, j.ptSrcOrigin.x) >> 16) + (bil ? 3 : 1);
    int64_t b = (map(a.bottom - 1, j.lStepY, j.ptDstOrigin.y, j.ptSrcOrigin.y) >> 16) + (bil ? 3 : 1);
    auto clampTo = [](int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); };
    // The result never leaves the valid source area, and may be empty if the target lies outside
    // what it feeds.
    const MRECT& v = j.rcSrcValid;
    l = clampTo(l, v.left, v.right);
    t = clampTo(t, v.top, v.bottom);
    r = clampTo(r, v.left, v.right);
    b = clampTo(b, v.top, v.bottom);
    *pSrcRect = {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r),
                 static_cast<int32_t>(b)};
    return MPP_OK;
  }
  if (!AllZero(*pDstRect)) return MPP_ERR_PARAM;
  // Source to target: the target pixels produced from the source rectangle.
  const MRECT s = *pSrcRect;
  if (s.left >= s.right || s.top >= s.bottom) return MPP_ERR_PARAM;
  auto inv = [&](int32_t lo, int32_t hi, int32_t full, int64_t step, int32_t srcO, int32_t dstO,
                 int32_t size, int32_t* outLo, int32_t* outHi) {
    // The negative of the centre shift used in the other direction.
    const int64_t cut = bil ? 0x8000 - step / 2 : 0;
    int64_t a = cut + static_cast<int64_t>(lo - srcO) * 65536;
    // Positions before the source origin count as the origin; this also keeps the truncating
    // division below from seeing a negative value.
    if (a < 0) a = 0;
    // A rectangle reaching the image edge maps the edge itself, and the cap on r trims the excess.
    // For 8 source pixels onto 4, hi = 8 gives 8 / 2 + 1 = 5, capped to 4, whereas an inner range
    // [2, 6) gives 1 to 3.
    const int32_t last = hi == full ? hi : hi - 1;
    int64_t b = cut + static_cast<int64_t>(last - srcO) * 65536;
    if (b < 0) b = 0;
    int64_t l = a / step + dstO;
    int64_t r = b / step + 1 + dstO;
    if (r > static_cast<int64_t>(dstO) + size) r = static_cast<int64_t>(dstO) + size;
    // A source range beyond the used area yields an empty target span, not a reversed one.
    if (l > r) l = r;
    *outLo = static_cast<int32_t>(l);
    *outHi = static_cast<int32_t>(r);
  };
  MRECT a;
  inv(s.left, s.right, j.src.lWidth, j.lStepX, j.ptSrcOrigin.x, j.ptDstOrigin.x, j.lDstUsedW,
      &a.left, &a.right);
  inv(s.top, s.bottom, j.src.lHeight, j.lStepY, j.ptSrcOrigin.y, j.ptDstOrigin.y, j.lDstUsedH,
      &a.top, &a.bottom);
  *pDstRect = AlignedToTrue(j, a);
  return MPP_OK;
}
