// The job record of the post-processing engine and the argument record every
// dispatcher and kernel receives. A job is built once by MPPCreate and never
// changes afterwards, except for the plane addresses and pitches each
// MPProcess call stores in it.
//
// Coordinates. A target pixel has true coordinates (tx, ty) in the target
// image. Kernels work in source-aligned target coordinates (x, y): the
// rectangle is reflected inside the used target area for a mirror (x) and a
// flip (y), then its axes are exchanged when the job transposes, so x runs
// along source columns and y along source rows. Moving one pixel along x
// advances a target plane address by lDstWalkUnit[p] (the plane's bytes per
// unit, negated when mirroring); one row along y by the pitch passed in the
// kernel arguments (negated when flipping). A transposing job exchanges the
// two: x advances by the pitch, y by lDstWalkUnit[p].
#ifndef ZUL_POSTPROCESS_ENGINE_PP_JOB_INTERNAL_H
#define ZUL_POSTPROCESS_ENGINE_PP_JOB_INTERNAL_H

#include <cstdint>

#include "postprocess/format/pixel_format_internal.h"
#include "postprocess/rows/rows_internal.h"
#include "zul/mpp.h"

namespace zul {
namespace pp {

// Conversion kinds.
enum ConversionKind : uint32_t {
  kKindYuvToYuv = 0,  // neither side RGB
  kKindYuvToRgb = 1,
  kKindRgbToRgb = 2,
  kKindRgbToYuv = 3,
};

// Colour standards (bits 12-13 of YUV ids, normalised).
enum ColourStandard : uint32_t {
  kBt601Limited = 0,
  kBt601Full = 1,
  kBt709Limited = 2,
  kBt709Full = 3,
};

inline bool IsFullRange(uint32_t standard) { return (standard & 1u) != 0; }

// One side of a job.
struct PPFormat {
  uint32_t dwSpaceID;       // as given (0x37000777/0x37001777 already mapped)
  uint32_t dwClass;         // FormatClass
  int32_t lWidth;
  int32_t lHeight;
  uint32_t dwStandard;      // ColourStandard of YUV and grey sides
  uint32_t dwBitsPerPixel;  // plane 0: 16/24/32 RGB, 1/4/8 indexed, 8 grey/planar,
                            // 16 packed 4:2:2, 24 packed 4:4:4, 32 YUV+spare
  // RGB sides: masks of red, green, blue, and their width and lowest bit.
  uint32_t dwMask[3];
  uint32_t dwMaskWidth[3];
  uint32_t dwMaskPos[3];
  uint32_t bRgbReversed;    // bit 12 of the id
  // YUV sides: sub-sampling of planes 0 (Y), 1 (U), 2 (V) in true image axes.
  uint32_t dwSubX[3];
  uint32_t dwSubY[3];
  // Plane layout (true layout; planes in Y, U, V order after the exchange of
  // V-first planar classes).
  uint32_t dwPlanes;        // 1 or 3 (semi-planar counts 3: Y, U, V addresses)
  uint32_t bInterleaved;    // Y, U, V inside plane 0
  int32_t lUnit[3];         // bytes per sample unit of planes 0, 1, 2
  uint32_t dwOffset[3];     // interleaved: byte offsets of Y, U, V in a unit
  uint32_t bVFirst;         // V-first planar (planes 1 and 2 exchanged on input),
                            // NV21 and 0x70000005 (V byte first)
  uint32_t bLumaSwapped;    // packed 4:2:2 twins: Y1 stored before Y0
  const uint8_t* pPalette;  // indexed sources
};

// Lookup tables of a handle, built once and shared by its jobs.
struct PPTables {
  uint32_t dwKind;
  // Kind 1 (YUV or grey to RGB): the block of the packed arithmetic. For
  // targets wider than 16 bits: clamp at 0 (1280 bytes), then Y, U, V
  // tables of 256 uint32 at 1280, 2304, 3328. For 16-bit targets: 5-bit
  // clamp (160), 6-bit clamp (320), tables at 480, 1504, 2528.
  alignas(16) uint8_t abBlock[4352];
  const uint8_t* pClamp;   // = abBlock
  const uint32_t* pY;      // packed tables inside abBlock
  const uint32_t* pU;
  const uint32_t* pV;
  uint32_t b16Bit;         // block in the 16-bit layout
  // The packed halves are floor((A + i x c) / 4096): A and c of the U high,
  // U low, V high and V low halves, valid when bChromaLine is set (every
  // A + i x c fits 32 bits).
  int32_t alChromaLine[4][2];
  uint32_t bChromaLine;
  // Kind 1, unpacked form for jobs whose packed arithmetic is out of range
  // ("wide"): the two halves of each U and V entry before packing, and Y.
  int64_t llY[256];
  int64_t llUHigh[256];    // blue, in 1/16 units (before << 16)
  int64_t llULow[256];     // green part of U
  int64_t llVHigh[256];    // red
  int64_t llVLow[256];     // green part of V, with the green bias
  // Kind 3 (RGB to YUV or grey): 16.16 tables T0..T7.
  int32_t alRgbToYuv[8][256];
  // Kind 0 with the adjustment flag: luma and chroma maps.
  uint8_t abMapY[256];
  uint8_t abMapC[256];
};

struct PPFastPlan;  // position tables of the generic path (engine-internal)

// Sampling rule of one source-aligned axis. A target index t maps to the 16.16
// source position (t - lDstOrigin) x llStep + llSrcOrigin, plus llStep/2 -
// 0x8000 when bBilinear. Positions before lValidLo take lValidLo with weight
// 0; positions at or after lValidHi - 1 take lValidHi - 1 with weight 0. With
// bSpanRule (columns) target indices before lSpanLo take lValidLo and those
// at or after lSpanHi - 1 take lValidHi - 1, both with weight 0.
// AxisSample() in pp_arith_internal.h applies the rule.
struct PPAxis {
  int64_t llStep;
  int64_t llSrcOrigin;
  int32_t lDstOrigin;
  int32_t lValidLo;
  int32_t lValidHi;
  int32_t lSpanLo;
  int32_t lSpanHi;
  uint32_t bBilinear;
  uint32_t bSpanRule;
};

// Target chroma cells along one source-aligned axis. A target pixel whose
// true coordinate on the matching true axis is t lies in true cell t / dwSub;
// its aligned cell is that index, reflected as lCellMin + lCellMax - cell
// when the axis is mirrored. lCellMin = origin / dwSub and lCellMax =
// (origin + used size - 1) / dwSub, in true coordinates.
struct PPCellAxis {
  uint32_t dwSub;
  uint32_t bReflect;
  int32_t lCellMin;
  int32_t lCellMax;
};

struct PPJob {
  PPFormat dst;             // true target layout
  PPFormat src;

  // Direction bits and the target walk.
  uint32_t dwDirection;
  uint32_t bTranspose;
  uint32_t bMirror;
  uint32_t bFlip;
  int32_t lDstWalkUnit[3];    // +-dst.lUnit[p] (negated when mirroring)
  uint32_t dwDstWalkSubX[3];  // target sub-sampling along source-aligned x
  uint32_t dwDstWalkSubY[3];  // ... and y (exchanged when transposing)

  // Steps (16.16 source pixels per target pixel, source-aligned axes) and
  // their inverses.
  int32_t lStepX;
  int32_t lStepY;
  int32_t lInvStepX;
  int32_t lInvStepY;

  // Origins: source coordinates of target origin; target origin in
  // source-aligned and in true coordinates; used target area size.
  MPOINT ptSrcOrigin;
  MPOINT ptDstOrigin;       // source-aligned
  MPOINT ptDstOriginTrue;
  int32_t lDstUsedW;        // source-aligned size of the used target area
  int32_t lDstUsedH;
  int32_t lDstUsedWTrue;
  int32_t lDstUsedHTrue;
  int32_t lSrcUsedW;        // source size after fitting
  int32_t lSrcUsedH;

  MRECT rcSrcValid;         // valid source pixels (intersected with the source)
  MRECT rcDstValid;         // valid target span, source-aligned coordinates

  uint32_t dwKind;          // ConversionKind
  uint32_t dwResampleMode;
  uint32_t bInterpolate;    // bilinear and not 1:1
  uint32_t bUnity;          // both steps 0x10000
  uint32_t bAdjust;         // kind 0 with brightness/contrast/saturation/range
  uint32_t bWide;           // kind 1 whose packed arithmetic is out of range
  uint32_t bFastI420Bilinear;
  uint32_t bEnlargeX;
  uint32_t bEnlargeY;
  uint32_t dwBlockMode;     // effective, 1..4
  uint32_t dwBlockModeGiven;
  uint32_t dwStripMode;
  uint32_t dwFitMode;
  uint32_t dwAlpha;         // 0..255
  uint32_t bDither;
  int32_t lBrightness;      // clamped to -128..128
  int32_t lContrast;
  int32_t lSaturation;

  const PPTables* pTables;  // owned by the handle
  uint32_t dwCpuFeatures;   // instruction sets the job may use
  RowFns rows;              // the row forms those sets allow (SelectRowFns)

  // Per call: the caller's plane addresses (pixel 0,0) and pitches, planes in
  // Y, U, V order (V-first planar classes exchanged, interleaved layouts at
  // plane 0 plus the byte offsets).
  uint8_t* pDstPlane[3];
  int32_t lDstPitch[3];
  const uint8_t* pSrcPlane[3];
  int32_t lSrcPitch[3];

  const PPFastPlan* pPlan;  // engine-internal: made when the generic path first
  uint32_t bPlanTried;      // runs the job (jobs the kernels serve never need one)

  // Sampling rules (see PPAxis): luma (and RGB) along aligned x and y; the
  // chroma planes' own grids used by bilinear jobs with YUV or grey targets.
  PPAxis axLumaX;
  PPAxis axLumaY;
  PPAxis axChromaX;
  PPAxis axChromaY;
  PPCellAxis cellX;         // target chroma cells along aligned x and y
  PPCellAxis cellY;
  uint32_t dwSrcChromaSubX; // source chroma sub-sampling (planes 1, 2)
  uint32_t dwSrcChromaSubY;
};

// Arguments of every dispatcher and kernel.
struct PPKernelArgs {
  MRECT rc;                 // rectangle to produce, source-aligned coordinates
  int32_t lDstPitch[3];     // target pitches, negated when flipping
  int32_t lSrcPitch[3];
  uint8_t* pDst[3];         // the rectangle's first pixel in each target plane
  const uint8_t* pSrc[3];   // source planes at pixel 0,0
  const PPJob* pJob;
  // Set by a dispatcher for resampling kernels.
  int32_t lStartPos;        // 16.16 row position before the first row (low
                            // 32 bits of llStartPos)
  int32_t lStepX;
  int32_t lStepY;
  uint32_t dwChromaShiftX;  // log2 of the source chroma sub-sampling
  uint32_t dwChromaShiftY;
  uint32_t bVFirst;         // semi-planar target stores V first (NV21)
  int64_t llStartPos;       // exact start position (sources up to 65535 rows)
};

// Kernels and dispatchers: 0 when the rectangle was produced, 3 when the
// dispatcher does not handle the job.
typedef MRESULT (*PPKernelFn)(PPKernelArgs* pArgs);
typedef PPKernelFn PPDispatcherFn;

// Number of family dispatchers asked before the generic path.
constexpr int kDispatcherCount = 8;

}  // namespace pp
}  // namespace zul

// The generic path, exported under its name.
ZUL_CAPI MRESULT ANY_ANY_C_SLOW(zul::pp::PPKernelArgs* pArgs);

#endif  // ZUL_POSTPROCESS_ENGINE_PP_JOB_INTERNAL_H
