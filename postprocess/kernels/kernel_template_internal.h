// The one definition behind every YUV- and YUYV-target conversion kernel.
//
// A kernel produces the rectangle it is given (source-aligned target
// coordinates) and nothing else. It reads the direction, the plane layouts,
// the sub-sampling, the steps and the valid rectangles from the job; its
// template arguments only say what kind of source it reads, how it
// resamples, which loop order suits its walk and how many rows it handles
// per band. Every target sample is written exactly once:
//   - luma per pixel;
//   - a target chroma sample once per chroma cell, from the source position
//     of the cell's last pixel in walk order inside the rectangle (nearest
//     and 1:1 jobs), or interpolated on the chroma plane's own grid
//     (bilinear jobs).
// Loop order and band height therefore never change the bytes produced;
// bands that do not fit the rectangle fall back to single rows, so the
// ragged remainder is handled like every other row.
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_TEMPLATE_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_TEMPLATE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "postprocess/kernels/kernel_geometry_internal.h"
#include "postprocess/rows/rows_internal.h"
#include "postprocess/engine/pp_job_internal.h"

namespace zul {
namespace pp {
namespace kern {

enum SrcKind { kSrcYuv, kSrcGrey, kSrcRgb, kSrcNone };
// kDstYuv: Y plane plus two chroma planes (or grey) through the layout;
// kDstRgb: packed RGB pixels (kernel_rgb_internal.h).
enum DstKind { kDstYuv, kDstRgb };
enum Resampler { kResOne, kResNearest, kResBilinear };
// Direction bits: 1 transpose, 2 mirror, 4 flip; kOrAny: every direction.
enum Orientation {
  kOrR0 = 0,
  kOrSwapXY = 1,
  kOrMirror = 2,
  kOrR90 = 3,
  kOrFlip = 4,
  kOrR270 = 5,
  kOrR180 = 6,
  kOrAny = 8,
};
// Loop order inside a band: along the target's rows. kWalkAny decides per
// call from the job's transpose bit.
enum Walk { kWalkRows, kWalkColumns, kWalkAny };

constexpr Walk WalkOf(Orientation o) {
  return o == kOrAny ? kWalkAny : ((o & 1) ? kWalkColumns : kWalkRows);
}

// Columns handled per stripe; the per-column tables live on the stack (up to
// about 60 KB in bilinear jobs). Narrower stripes cost more in per-row set-up
// than they save.
constexpr int kStripe = 1024;

// Source pixel of a packed RGB side converted to Y, U, V through the job's
// RGB-to-YUV tables (no rounding is added; the result keeps its low byte).
struct RgbReader {
  const int32_t (*t)[256];
  uint32_t bytes;
  uint32_t pos[3];
  uint32_t width[3];

  // 8-bit channels on byte boundaries (every 24- and 32-bit id in use) are
  // read as bytes.
  bool bytewise = true;
  uint32_t index[3];

  explicit RgbReader(const PPJob& job)
      : t(job.pTables->alRgbToYuv), bytes(job.src.dwBitsPerPixel / 8) {
    for (int c = 0; c < 3; ++c) {
      pos[c] = job.src.dwMaskPos[c];
      width[c] = job.src.dwMaskWidth[c];
      index[c] = pos[c] / 8;
      bytewise = bytewise && width[c] == 8 && pos[c] % 8 == 0 && index[c] < bytes;
    }
  }
  // Channel value left-aligned to 8 bits.
  static uint32_t Align8(uint32_t v, uint32_t w) {
    if (w == 0) return 0;
    return w >= 8 ? (v >> (w - 8)) & 0xFF : (v << (8 - w)) & 0xFF;
  }
  void Channels(const uint8_t* p, uint32_t rgb[3]) const {
    if (bytewise) {
      for (int c = 0; c < 3; ++c) rgb[c] = p[index[c]];
      return;
    }
    uint32_t word = 0;
    for (uint32_t i = 0; i < bytes; ++i) word |= uint32_t(p[i]) << (8 * i);
    for (int c = 0; c < 3; ++c) {
      const uint32_t mask = width[c] >= 32 ? 0xFFFFFFFFu : ((1u << width[c]) - 1u);
      rgb[c] = Align8((word >> pos[c]) & mask, width[c]);
    }
  }
  uint8_t Y(const uint8_t* p) const {
    uint32_t c[3];
    Channels(p, c);
    return uint8_t((t[0][c[0]] + t[1][c[1]] + t[2][c[2]]) >> 16);
  }
  void UV(const uint8_t* p, uint8_t* u, uint8_t* v) const {
    uint32_t c[3];
    Channels(p, c);
    *u = uint8_t((t[3][c[0]] + t[4][c[1]] + t[5][c[2]]) >> 16);
    *v = uint8_t((t[5][c[0]] + t[6][c[1]] + t[7][c[2]]) >> 16);
  }
  // d[i * ds] = Y of the pixel at row + off[i].
  void LumaRow(uint8_t* __restrict d, ptrdiff_t ds, const uint8_t* row, const ptrdiff_t* off,
               int n) const {
    if (!bytewise) {
      for (int i = 0; i < n; ++i) d[i * ds] = Y(row + off[i]);
      return;
    }
    const int32_t* t0 = t[0];
    const int32_t* t1 = t[1];
    const int32_t* t2 = t[2];
    const uint32_t r = index[0], g = index[1], b = index[2];
    for (int i = 0; i < n; ++i) {
      const uint8_t* q = row + off[i];
      d[i * ds] = uint8_t((t0[q[r]] + t1[q[g]] + t2[q[b]]) >> 16);
    }
  }
  // du[k * su] and dv[k * sv] = U and V of the pixel at row + off[k].
  void ChromaRow(uint8_t* __restrict du, ptrdiff_t su, uint8_t* __restrict dv, ptrdiff_t sv,
                 const uint8_t* row, const ptrdiff_t* off, int n) const {
    if (!bytewise) {
      for (int k = 0; k < n; ++k) UV(row + off[k], &du[k * su], &dv[k * sv]);
      return;
    }
    const int32_t* t3 = t[3];
    const int32_t* t4 = t[4];
    const int32_t* t5 = t[5];
    const int32_t* t6 = t[6];
    const int32_t* t7 = t[7];
    const uint32_t r = index[0], g = index[1], b = index[2];
    for (int k = 0; k < n; ++k) {
      const uint8_t* q = row + off[k];
      du[k * su] = uint8_t((t3[q[r]] + t4[q[g]] + t5[q[b]]) >> 16);
      dv[k * sv] = uint8_t((t5[q[r]] + t6[q[g]] + t7[q[b]]) >> 16);
    }
  }
};

// One interpolated sample: two horizontal passes truncated to whole values,
// then the vertical pass.

inline uint8_t Bilinear(const uint8_t* up, const uint8_t* lo, ptrdiff_t o0, ptrdiff_t o1,
                        int32_t fx, int32_t fy) {
  const int32_t top = Lerp8(up[o0], up[o1], fx);
  if (fy == 0) return uint8_t(top);
  const int32_t bottom = Lerp8(lo[o0], lo[o1], fx);
  return uint8_t(Lerp8(top, bottom, fy));
}

// One row of bilinear samples: d[i * ds] from the upper and lower source
// rows; a row of weight 0 reads only the upper one.
inline void BilinearRow(uint8_t* __restrict d, ptrdiff_t ds, const uint8_t* up, const uint8_t* lo,
                        const ptrdiff_t* o0, const ptrdiff_t* o1, const int32_t* fx, int32_t fy,
                        int n) {
  if (fy == 0) {
    for (int i = 0; i < n; ++i) d[i * ds] = uint8_t(Lerp8(up[o0[i]], up[o1[i]], fx[i]));
    return;
  }
  for (int i = 0; i < n; ++i) {
    const int32_t top = Lerp8(up[o0[i]], up[o1[i]], fx[i]);
    const int32_t bottom = Lerp8(lo[o0[i]], lo[o1[i]], fx[i]);
    d[i * ds] = uint8_t(Lerp8(top, bottom, fy));
  }
}

// The horizontal pass of the last two source rows a plane's bilinear rows
// used, so consecutive target rows sharing a source row compute it once.
struct RowCache {
  const uint8_t* tag[2] = {nullptr, nullptr};
  uint8_t h[2][kStripe];
  int next = 0;
  // Window groups of the two tap tables (SSSE3), or null.
  const GatherGroup* g0 = nullptr;
  const GatherGroup* g1 = nullptr;

  void Reset() { tag[0] = tag[1] = nullptr; }
  // The horizontal pass of source row `row` (n samples), computed unless
  // cached; `keep` is a row that must stay cached.
  const uint8_t* Get(const uint8_t* row, const uint8_t* keep, const ptrdiff_t* o0,
                     const ptrdiff_t* o1, const int32_t* fx, int n, const RowFns& f) {
    for (int k = 0; k < 2; ++k)
      if (tag[k] == row) return h[k];
    const int slot = tag[0] == keep ? 1 : (tag[1] == keep ? 0 : next);
    next = 1 - slot;
    tag[slot] = row;
    uint8_t* out = h[slot];
    const int i = BlendWindows(out, row, nullptr, 0, fx, g0, g1, n, f, [&](int c) {
      HorizontalRun(out + c, row, o0 + c, o1 + c, fx + c, 16, f);
    });
    HorizontalRun(out + i, row, o0 + i, o1 + i, fx + i, n - i, f);
    return out;
  }
};

// One row of bilinear samples through a row cache: the vertical pass over
// the two cached horizontal passes.
inline void CachedBilinearRow(RowCache& c, uint8_t* __restrict d, ptrdiff_t ds, const uint8_t* up,
                              const uint8_t* lo, const ptrdiff_t* o0, const ptrdiff_t* o1,
                              const int32_t* fx, int32_t fy, int n, const RowFns& f) {
  const uint8_t* top = c.Get(up, fy != 0 ? lo : nullptr, o0, o1, fx, n, f);
  if (fy == 0) {
    StridedCopy(d, ds, top, 1, n, f);
    return;
  }
  const uint8_t* bottom = c.Get(lo, up, o0, o1, fx, n, f);
  if (ds == 1) {
    VerticalRun(d, top, bottom, fy, n, f);
  } else {
    for (int i = 0; i < n; ++i) d[i * ds] = uint8_t(Lerp8(top[i], bottom[i], fy));
  }
}

// One row of nearest samples through a column table.
inline void GatherRow(uint8_t* __restrict d, ptrdiff_t ds, const uint8_t* __restrict s,
                      const ptrdiff_t* off, int n) {
  for (int i = 0; i < n; ++i) d[i * ds] = s[off[i]];
}

template <SrcKind S, Resampler R, Walk W, int B>
struct Converter {
  static_assert(B == 1 || B == 2 || B == 4, "bands of 1, 2 or 4 rows");
  static constexpr bool kBilinear = R == kResBilinear;

  const PPJob& job;
  const PPKernelArgs& a;
  TargetWalk walk;
  int planes;          // target planes written: 1 (grey) or 3
  bool columns;        // loop order inside a band
  mutable RowCache cache[kBilinear ? 3 : 1];  // bilinear rows of planes 0, 1, 2
  int32_t rowBase;     // source row of the rectangle's first row
  bool rowUnit;        // source rows run one by one over the rectangle
  // Window groups of the stripe's luma and chroma column tables for nearest
  // rows with SSSE3 (null: sample by sample).
  const GatherGroup* gatherY = nullptr;
  const GatherGroup* gatherC = nullptr;

  Converter(const PPKernelArgs& args)
      : job(*args.pJob), a(args), walk(*args.pJob, args.rc, args.lDstPitch) {
    planes = job.dst.dwClass == kClassGrey ? 1 : 3;
    columns = W == kWalkColumns || (W == kWalkAny && job.bTranspose != 0);
    // With a unit row step the source row rises by 0 or 1 per row (0 only
    // where the edge rules clamp): first and last decide whether it rises
    // by 1 everywhere.
    const MRECT& rc = args.rc;
    rowBase = AxisSample(job.axLumaY, rc.top).lIndex0;
    rowUnit = job.lStepY == 0x10000 &&
              AxisSample(job.axLumaY, rc.bottom - 1).lIndex0 - rowBase == rc.bottom - 1 - rc.top;
  }

  // Source row of target row y (nearest rule; the lower row of bilinear
  // jobs comes from AxisSample).
  int32_t RowIndex(int32_t y) const {
    return rowUnit ? rowBase + (y - a.rc.top) : AxisSample(job.axLumaY, y).lIndex0;
  }

  // The row forms the job may use.
  const RowFns& Fns() const { return job.rows; }

  // Byte offset of source sample column c (luma index) in plane p's row.
  ptrdiff_t SrcColumn(int p, int32_t c) const {
    if (S == kSrcRgb) return ptrdiff_t(c) * (job.src.dwBitsPerPixel / 8);
    return ptrdiff_t(DivSub(c, int32_t(job.src.dwSubX[p]))) * job.src.lUnit[p];
  }
  const uint8_t* SrcRow(int p, int32_t r) const {
    return a.pSrc[p] + ptrdiff_t(DivSub(r, int32_t(job.src.dwSubY[p]))) * a.lSrcPitch[p];
  }
  // Luma source rows of target rows y .. y + rows - 1, from byte o: one
  // pitch apart when the rows run one by one.
  void LumaRows(int32_t y, int rows, ptrdiff_t o, const uint8_t** s) const {
    if (rowUnit && job.src.dwSubY[0] == 1) {
      const uint8_t* r = SrcRow(0, RowIndex(y)) + o;
      for (int j = 0; j < rows; ++j) s[j] = r + ptrdiff_t(j) * a.lSrcPitch[0];
      return;
    }
    for (int j = 0; j < rows; ++j) s[j] = SrcRow(0, RowIndex(y + j)) + o;
  }

  void Run() {
    const MRECT& rc = a.rc;
    if (kBilinear && S == kSrcRgb) {
      RgbBilinear();
      return;
    }
    if (!kBilinear && S != kSrcRgb && RunAffine()) return;
    for (int32_t xs = rc.left; xs < rc.right; xs += kStripe) {
      const int32_t xe = rc.right - xs > kStripe ? xs + kStripe : rc.right;
      Stripe(xs, xe);
    }
  }

  void Stripe(int32_t xs, int32_t xe) {
    const MRECT& rc = a.rc;
    for (RowCache& c : cache) c.Reset();
    const int n = xe - xs;
    // Luma columns.
    ptrdiff_t offY[kStripe];
    ptrdiff_t offY2[kBilinear ? kStripe : 1];
    int32_t fx[kBilinear ? kStripe : 1];
    ptrdiff_t dstY[kStripe];
    for (int i = 0; i < n; ++i) {
      const int32_t x = xs + i;
      dstY[i] = ptrdiff_t(walk.x[0].Cell(x)) * walk.colStep[0];
      if (kBilinear) {
        const PPSample t = AxisSample(job.axLumaX, x);
        offY[i] = SrcColumn(0, t.lIndex0);
        offY2[i] = SrcColumn(0, t.lIndex1);
        fx[i] = int32_t(t.dwWeight);
      } else {
        offY[i] = SrcColumn(0, AxisSample(job.axLumaX, x).lIndex0);
      }
    }
    // Chroma cells whose last column lies in this stripe.
    int cells = 0;
    int32_t cellIndex[kStripe];
    ptrdiff_t offC[kStripe];
    ptrdiff_t offC2[kBilinear ? kStripe : 1];
    int32_t fxC[kBilinear ? kStripe : 1];
    offC[0] = offC2[0] = 0;
    fxC[0] = 0;
    if (planes == 3) {
      const CellAxis& ax = walk.x[1];
      const int32_t kEnd = ax.Cell(xe - 1);
      for (int32_t k = ax.Cell(xs); k <= kEnd; ++k) {
        const int32_t last = ax.LastOf(k, rc.right);
        if (last < xe) {
          cellIndex[cells] = k;
          if (S == kSrcRgb || S == kSrcYuv) {
            if (kBilinear) {
              const PPSample t = AxisSample(job.axChromaX, walk.alignedX0 + k);
              offC[cells] = ptrdiff_t(t.lIndex0) * job.src.lUnit[1];
              offC2[cells] = ptrdiff_t(t.lIndex1) * job.src.lUnit[1];
              fxC[cells] = int32_t(t.dwWeight);
            } else {
              offC[cells] = SrcColumn(1, AxisSample(job.axLumaX, last).lIndex0);
            }
          }
          ++cells;
        }
      }
    }

    // Source columns in arithmetic runs are moved with fixed strides
    // instead of through the tables.
    const bool sampled = !kBilinear && S != kSrcRgb;
    const ptrdiff_t lumaStride = sampled ? RunStride(offY, n) : 0;
    ptrdiff_t chromaStride = 0;
    if (sampled && S == kSrcYuv && cells > 0) chromaStride = RunStride(offC, cells);
    // Nearest rows through column tables: sixteen samples per shuffle pair.
    GatherGroup groupsY[sampled ? kStripe / 16 : 1];
    GatherGroup groupsC[sampled ? kStripe / 16 : 1];
    gatherY = gatherC = nullptr;
    // Bilinear horizontal passes: both taps of sixteen samples likewise.
    constexpr int kTapGroups = kBilinear && S == kSrcYuv ? kStripe / 16 : 1;
    GatherGroup tapsY[2][kTapGroups];
    GatherGroup tapsC[2][kTapGroups];
    for (RowCache& c : cache) c.g0 = c.g1 = nullptr;
    if (kBilinear && S == kSrcYuv && Fns().blendGroups != nullptr) {
      // Only where some group fits its window.
      const ptrdiff_t lastY = SrcColumn(0, job.src.lWidth - 1);
      if (BuildGatherGroups(offY, n, lastY, tapsY[0]) > 0 &&
          BuildGatherGroups(offY2, n, lastY, tapsY[1]) > 0) {
        cache[0].g0 = tapsY[0];
        cache[0].g1 = tapsY[1];
      }
      const ptrdiff_t lastC = SrcColumn(1, job.src.lWidth - 1);
      if (planes == 3 && BuildGatherGroups(offC, cells, lastC, tapsC[0]) > 0 &&
          BuildGatherGroups(offC2, cells, lastC, tapsC[1]) > 0) {
        for (int p = 1; p < 3; ++p) {
          cache[p].g0 = tapsC[0];
          cache[p].g1 = tapsC[1];
        }
      }
    }
    if (sampled && Fns().gatherGroups != nullptr) {
      if (lumaStride == 0 && BuildGatherGroups(offY, n, SrcColumn(0, job.src.lWidth - 1), groupsY))
        gatherY = groupsY;
      if (S == kSrcYuv && planes == 3 && chromaStride == 0 &&
          BuildGatherGroups(offC, cells, SrcColumn(1, job.src.lWidth - 1), groupsC))
        gatherC = groupsC;
    }
    Rows(n, offY, offY2, fx, dstY, lumaStride, cells, cellIndex, offC, offC2, fxC, chromaStride,
         false);
  }

  // Bilinear RGB sources: every channel interpolated, then converted; each
  // pixel writes its Y and the U and V of its chroma cells, so the cell's
  // last pixel in walk order decides them.
  void RgbBilinear() {
    const MRECT& rc = a.rc;
    const RgbReader rgb(job);
    const int32_t(*t)[256] = rgb.t;
    const ptrdiff_t bpp = ptrdiff_t(job.src.dwBitsPerPixel / 8);
    for (int32_t y = rc.top; y < rc.bottom; ++y) {
      const PPSample rs = AxisSample(job.axLumaY, y);
      const uint8_t* up = SrcRow(0, rs.lIndex0);
      const uint8_t* lo = SrcRow(0, rs.lIndex1);
      uint8_t* dy = a.pDst[0] + ptrdiff_t(walk.y[0].Cell(y)) * walk.rowStep[0];
      uint8_t* du = a.pDst[1] + ptrdiff_t(walk.y[1].Cell(y)) * walk.rowStep[1];
      uint8_t* dv = a.pDst[2] + ptrdiff_t(walk.y[2].Cell(y)) * walk.rowStep[2];
      for (int32_t x = rc.left; x < rc.right; ++x) {
        const PPSample cs = AxisSample(job.axLumaX, x);
        uint32_t c00[3], c01[3], c10[3], c11[3], v[3];
        rgb.Channels(up + cs.lIndex0 * bpp, c00);
        rgb.Channels(up + cs.lIndex1 * bpp, c01);
        rgb.Channels(lo + cs.lIndex0 * bpp, c10);
        rgb.Channels(lo + cs.lIndex1 * bpp, c11);
        for (int c = 0; c < 3; ++c) {
          const int32_t fx = int32_t(cs.dwWeight);
          const int32_t upper = Lerp8(int32_t(c00[c]), int32_t(c01[c]), fx);
          const int32_t lower = Lerp8(int32_t(c10[c]), int32_t(c11[c]), fx);
          v[c] = uint32_t(Lerp8(upper, lower, int32_t(rs.dwWeight)));
        }
        dy[ptrdiff_t(walk.x[0].Cell(x)) * walk.colStep[0]] =
            uint8_t((t[0][v[0]] + t[1][v[1]] + t[2][v[2]]) >> 16);
        if (planes == 3) {
          du[ptrdiff_t(walk.x[1].Cell(x)) * walk.colStep[1]] =
              uint8_t((t[3][v[0]] + t[4][v[1]] + t[5][v[2]]) >> 16);
          dv[ptrdiff_t(walk.x[2].Cell(x)) * walk.colStep[2]] =
              uint8_t((t[5][v[0]] + t[6][v[1]] + t[7][v[2]]) >> 16);
        }
      }
    }
  }

  // Luma offset of column x in the source row.
  ptrdiff_t LumaOffset(int32_t x) const { return SrcColumn(0, AxisSample(job.axLumaX, x).lIndex0); }

  // Whole rows when every source column of the rectangle (and the source
  // chroma sample of every target chroma cell) forms an arithmetic run, as in
  // every 1:1 job: no tables, no stripes.
  bool RunAffine() {
    const MRECT& rc = a.rc;
    const int n = rc.right - rc.left;
    // With a unit step the source index rises by 0 or 1 per column (0 only
    // where the edge rules clamp), so first and last decide whether it rises
    // by 1 everywhere.
    const int32_t i0 = AxisSample(job.axLumaX, rc.left).lIndex0;
    const bool unitRun =
        job.lStepX == 0x10000 && AxisSample(job.axLumaX, rc.right - 1).lIndex0 - i0 == n - 1;
    auto lumaIndex = [&](int32_t x) {
      return unitRun ? i0 + (x - rc.left) : AxisSample(job.axLumaX, x).lIndex0;
    };
    const ptrdiff_t o0 = SrcColumn(0, i0);
    const ptrdiff_t ls = n > 1 ? SrcColumn(0, lumaIndex(rc.left + 1)) - o0 : 1;
    if (ls == 0) return false;
    if (!unitRun) {
      for (int i = 2; i < n; ++i)
        if (LumaOffset(rc.left + i) != o0 + i * ls) return false;
    }
    int cells = 0;
    ptrdiff_t c0 = 0, cs = 1;
    if (planes == 3) {
      const CellAxis& ax = walk.x[1];
      cells = ax.Cell(rc.right - 1) + 1;
      if (S == kSrcYuv) {
        auto chroma = [&](int32_t k) { return SrcColumn(1, lumaIndex(ax.LastOf(k, rc.right))); };
        c0 = chroma(0);
        if (cells > 1) cs = chroma(1) - c0;
        if (cs == 0) return false;
        for (int32_t k = 2; k < cells; ++k)
          if (chroma(k) != c0 + k * cs) return false;
      }
    }
    // YUYV rows from planar runs are packed in one pass.
    const bool pack = S == kSrcYuv && job.dst.dwClass == kClassYuyv && !job.bTranspose &&
                      walk.colStep[0] == 2 && walk.x[1].phase == 0 && ls == 1 && cs == 1 &&
                      a.pDst[1] == a.pDst[0] + 1 && a.pDst[2] == a.pDst[0] + 3;
    // YUYV to YUYV with the cells of both sides aligned: plain row copies.
    const bool copy = S == kSrcYuv && job.src.dwClass == kClassYuyv &&
                      job.dst.dwClass == kClassYuyv && !job.bTranspose && walk.colStep[0] == 2 &&
                      walk.x[1].phase == 0 && ls == 2 && cs == 4 && o0 % 4 == 0 &&
                      a.pSrc[1] == a.pSrc[0] + 1 && a.pSrc[2] == a.pSrc[0] + 3 &&
                      a.pDst[1] == a.pDst[0] + 1 && a.pDst[2] == a.pDst[0] + 3;
    if (copy) {
      for (int32_t y = rc.top; y < rc.bottom; ++y) {
        const uint8_t* s = SrcRow(0, RowIndex(y)) + o0;
        uint8_t* d = a.pDst[0] + ptrdiff_t(walk.y[0].Cell(y)) * walk.rowStep[0];
        const int pairs = n / 2;
        std::memcpy(d, s, size_t(pairs) * 4);
        if (n & 1) {  // a last pixel alone in its cell: Y, U and V
          d[4 * pairs] = s[4 * pairs];
          d[4 * pairs + 1] = s[4 * pairs + 1];
          d[4 * pairs + 3] = s[4 * pairs + 3];
        }
      }
      return true;
    }
    const ptrdiff_t zero = 0;
    const int32_t firstCell = 0;
    Rows(n, &o0, nullptr, nullptr, &zero, ls, cells, &firstCell, &c0, nullptr, nullptr, cs, pack);
    return true;
  }

  // The rows of one stripe of n columns. With a non-zero stride only the
  // first entry of each column table is read.
  void Rows(int n, const ptrdiff_t* offY, const ptrdiff_t* offY2, const int32_t* fx,
            const ptrdiff_t* dstY, ptrdiff_t lumaStride, int cells, const int32_t* cellIndex,
            const ptrdiff_t* offC, const ptrdiff_t* offC2, const int32_t* fxC,
            ptrdiff_t chromaStride, bool pack) {
    const MRECT& rc = a.rc;
    // YUYV targets walked along their rows, cells starting with the
    // rectangle: whole Y U Y V groups per row.
    const bool yuyvRows = pack || (S == kSrcYuv && !kBilinear && job.dst.dwClass == kClassYuyv &&
                                   !job.bTranspose && walk.colStep[0] == 2 &&
                                   walk.x[1].phase == 0 && a.pDst[1] == a.pDst[0] + 1 &&
                                   a.pDst[2] == a.pDst[0] + 3);
    if (yuyvRows) {
      const bool runs = lumaStride != 0 && chromaStride != 0;
      for (int32_t y = rc.top; y < rc.bottom; ++y) {
        const int32_t r = RowIndex(y);
        uint8_t* d = a.pDst[0] + ptrdiff_t(walk.y[0].Cell(y)) * walk.rowStep[0] + dstY[0];
        if (pack) {
          PackYuyv(d, SrcRow(0, r) + offY[0], SrcRow(1, r) + offC[0], SrcRow(2, r) + offC[0], n,
                   Fns());
        } else if (runs) {
          PackYuyvRuns(d, SrcRow(0, r) + offY[0], lumaStride, SrcRow(1, r) + offC[0],
                       SrcRow(2, r) + offC[0], chromaStride, n);
        } else {
          PackYuyvGather(d, SrcRow(0, r), offY, SrcRow(1, r), SrcRow(2, r), offC, n);
        }
      }
      return;
    }
    if (columns && lumaStride != 0 &&
        TransposedRows(n, offY[0], lumaStride, dstY[0], cells, cellIndex[0], offC, chromaStride))
      return;
    int32_t y = rc.top;
    while (y < rc.bottom) {
      const int rows = (B > 1 && rc.bottom - y >= B) ? B : 1;
      LumaBand(y, rows, n, offY, offY2, fx, dstY, lumaStride);
      if (planes == 3) {
        for (int r = 0; r < rows; ++r) {
          const int32_t yy = y + r;
          if (walk.y[1].LastOf(walk.y[1].Cell(yy), rc.bottom) == yy)
            ChromaRow(yy, cells, cellIndex, offC, offC2, fxC, chromaStride);
        }
      }
      y += rows;
    }
  }

  // Transposing walks with unit source strides: blocks of eight rows are
  // written as eight target rows. Luma always; chroma when its source runs
  // have unit stride and the target holds chroma in single bytes (planar) or
  // U/V byte pairs (semi-planar). False when the walk does not fit.
  // (dstY0, firstCell: where the stripe starts in the target walk.)
  bool TransposedRows(int n, ptrdiff_t o0, ptrdiff_t ls, ptrdiff_t dstY0, int cells,
                      int32_t firstCell, const ptrdiff_t* offC, ptrdiff_t chromaStride) {
    const ptrdiff_t c0 = offC[0];
    const MRECT& rc = a.rc;
    const ptrdiff_t rs0 = walk.rowStep[0];
    // YUYV targets: each target row holds Y at even and U, V at odd bytes;
    // walk cells pair consecutive rows.
    // (Walking against memory order, the first pixel is the second of its
    // cell: U one byte before it, V one after.)
    if ((rs0 == 2 || rs0 == -2) && job.dst.dwClass == kClassYuyv &&
        a.pDst[1] == a.pDst[0] + (rs0 > 0 ? 1 : -1) && a.pDst[2] == a.pDst[1] + 2 &&
        walk.y[1].phase == 0 && walk.y[1].sub == 2 &&
        walk.rowStep[1] == 2 * rs0 && walk.rowStep[2] == 2 * rs0 &&
        walk.colStep[1] == walk.colStep[0] && walk.colStep[2] == walk.colStep[0] &&
        walk.x[1].sub == 1 && cells == n && (S == kSrcGrey || S == kSrcYuv)) {
      TransposedYuyv(n, o0, ls, dstY0, offC, chromaStride);
      return true;
    }
    if ((rs0 != 1 && rs0 != -1) || ls != 1) return false;
    // Chroma sources: unit-stride planes, or U/V byte pairs of one plane.
    const bool srcPairs = chromaStride == 2 && a.lSrcPitch[1] == a.lSrcPitch[2] &&
                          (a.pSrc[2] - a.pSrc[1] == 1 || a.pSrc[1] - a.pSrc[2] == 1);
    bool chroma = planes == 3 && S == kSrcYuv && (chromaStride == 1 || srcPairs);
    const ptrdiff_t rs1 = walk.rowStep[1];
    const bool pairs = a.pDst[2] - a.pDst[1] == 1 || a.pDst[1] - a.pDst[2] == 1;
    chroma = chroma && walk.rowStep[2] == rs1 &&
             (pairs ? (rs1 == 2 || rs1 == -2) && walk.colStep[1] == walk.colStep[2]
                    : (rs1 == 1 || rs1 == -1));
    if (planes == 3 && S != kSrcGrey && !chroma) return false;
    const RowFns& f = Fns();
    // Luma.
    // Sixteen rows per block with SSE2 (whole 16-byte runs per target row),
    // else eight; the last rows as they come.
    for (int32_t y = rc.top, rows = 0; y < rc.bottom; y += rows) {
      const int32_t left = rc.bottom - y;
      rows = (f.transposeRows16 != nullptr && left >= 16) ? 16 : (left >= 8 ? 8 : left);
      const uint8_t* s[16];
      LumaRows(y, rows, o0, s);
      TransposeRows(s, rows, n, a.pDst[0] + dstY0 + ptrdiff_t(y - rc.top) * rs0, walk.colStep[0],
                    rs0, f);
    }
    if (planes != 3) return true;
    // Chroma, eight cell rows at a time.
    const CellAxis& ay = walk.y[1];
    const int32_t cellRows = ay.Cell(rc.bottom - 1) + 1;
    for (int32_t k = 0; k < cellRows; k += 8) {
      const int rows = cellRows - k >= 8 ? 8 : cellRows - k;
      const uint8_t* u[8];
      const uint8_t* v[8];
      for (int j = 0; j < rows; ++j) {
        const int32_t r = RowIndex(ay.LastOf(k + j, rc.bottom));
        u[j] = SrcRow(1, r) + c0;
        v[j] = SrcRow(2, r) + c0;
      }
      uint8_t* du = a.pDst[1] + ptrdiff_t(k) * rs1 + ptrdiff_t(firstCell) * walk.colStep[1];
      uint8_t* dv = a.pDst[2] + ptrdiff_t(k) * rs1 + ptrdiff_t(firstCell) * walk.colStep[2];
      if (S == kSrcGrey) {
        for (int j = 0; j < rows; ++j) {
          StridedFill(du + j * rs1, walk.colStep[1], 128, cells);
          StridedFill(dv + j * rs1, walk.colStep[2], 128, cells);
        }
      } else if (srcPairs) {
        const bool uFirst = a.pSrc[1] < a.pSrc[2];
        const uint8_t* const* first = uFirst ? u : v;
        if (pairs) {
          TransposePairRows(first, rows, cells, du < dv ? du : dv, walk.colStep[1], rs1,
                            uFirst != (du < dv), f);
        } else if (uFirst) {
          TransposeSplitRows(first, rows, cells, du, walk.colStep[1], dv, walk.colStep[2], rs1, f);
        } else {
          TransposeSplitRows(first, rows, cells, dv, walk.colStep[2], du, walk.colStep[1], rs1, f);
        }
      } else if (!pairs) {
        TransposeRows(u, rows, cells, du, walk.colStep[1], rs1, f);
        TransposeRows(v, rows, cells, dv, walk.colStep[2], rs1, f);
      } else if (dv == du + 1) {
        TransposeRowPairs(u, v, rows, cells, du, walk.colStep[1], rs1, f);
      } else {
        TransposeRowPairs(v, u, rows, cells, dv, walk.colStep[1], rs1, f);
      }
    }
    return true;
  }

  // Transposing walk into YUYV: eight rows (four cells) at a time, each
  // target row written as whole Y U Y V groups.
  void TransposedYuyv(int n, ptrdiff_t o0, ptrdiff_t ls, ptrdiff_t dstY0, const ptrdiff_t* offC,
                      ptrdiff_t chromaStride) {
    const MRECT& rc = a.rc;
    const ptrdiff_t cs = walk.colStep[0], rs = walk.rowStep[0];
    // Source chroma offset of target row i (one chroma cell per row).
    auto chroma = [&](int i) { return chromaStride != 0 ? offC[0] + i * chromaStride : offC[i]; };
    for (int32_t y = rc.top; y < rc.bottom; y += 8) {
      const int rows = rc.bottom - y >= 8 ? 8 : rc.bottom - y;
      const int cellRows = (rows + 1) / 2;
      const uint8_t* s[8];
      const uint8_t* u[4] = {nullptr, nullptr, nullptr, nullptr};
      const uint8_t* v[4] = {nullptr, nullptr, nullptr, nullptr};
      LumaRows(y, rows, o0, s);
      if (S != kSrcGrey) {
        for (int k = 0; k < cellRows; ++k) {
          const int32_t last = y + 2 * k + 1 < rc.bottom ? y + 2 * k + 1 : rc.bottom - 1;
          const int32_t r = RowIndex(last);
          u[k] = SrcRow(1, r);
          v[k] = SrcRow(2, r);
        }
      }
      uint8_t* p = a.pDst[0] + dstY0 + ptrdiff_t(y - rc.top) * rs;
      int i = 0;
      if (rows == 8 && Fns().transposeYuyv8 != nullptr && S != kSrcGrey) {
        for (; i + 8 <= n; i += 8) {
          // The chroma of these eight target rows gathered into a block.
          uint8_t block[8][8];
          const uint8_t* bu[4];
          const uint8_t* bv[4];
          for (int k = 0; k < 4; ++k) {
            for (int c = 0; c < 8; ++c) {
              const ptrdiff_t o = chroma(i + c);
              block[k][c] = u[k][o];
              block[4 + k][c] = v[k][o];
            }
            bu[k] = block[k];
            bv[k] = block[4 + k];
          }
          // Luma read in place when its samples are adjacent, else gathered.
          uint8_t lumaBlock[8][8];
          const uint8_t* bs[8];
          for (int j = 0; j < 8; ++j) {
            if (ls == 1) {
              bs[j] = s[j] + i;
            } else {
              for (int c = 0; c < 8; ++c) lumaBlock[j][c] = s[j][(i + c) * ls];
              bs[j] = lumaBlock[j];
            }
          }
          Fns().transposeYuyv8(bs, bu, bv, 8, p + i * cs, cs, rs);
        }
      }
      for (; i < n; ++i) {
        uint8_t* q = p + i * cs;
        for (int j = 0; j < rows; ++j) q[j * rs] = s[j][i * ls];
        const ptrdiff_t o = chroma(i);
        for (int k = 0; k < cellRows; ++k) {
          // The cell's U and V follow the Y of its first pixel in memory order.
          uint8_t* c = q + 2 * k * rs + (rs > 0 ? 1 : rs + 1);
          c[0] = S == kSrcGrey ? 128 : u[k][o];
          c[2] = S == kSrcGrey ? 128 : v[k][o];
        }
      }
    }
  }

  void LumaBand(int32_t y, int rows, int n, const ptrdiff_t* offY,
                const ptrdiff_t* offY2, const int32_t* fx, const ptrdiff_t* dstY,
                ptrdiff_t lumaStride) const {
    uint8_t* dst[B];
    const uint8_t* up[B];
    const uint8_t* lo[B];
    int32_t fy[B];
    for (int r = 0; r < rows; ++r) {
      const int32_t yy = y + r;
      dst[r] = a.pDst[0] + ptrdiff_t(walk.y[0].Cell(yy)) * walk.rowStep[0];
      if (kBilinear) {
        const PPSample t = AxisSample(job.axLumaY, yy);
        up[r] = SrcRow(0, t.lIndex0);
        lo[r] = SrcRow(0, t.lIndex1);
        fy[r] = int32_t(t.dwWeight);
      } else {
        up[r] = SrcRow(0, RowIndex(yy));
        lo[r] = up[r];
        fy[r] = 0;
      }
    }
    if (lumaStride != 0) {
      const ptrdiff_t ds = walk.colStep[0];
      if (columns && rows > 1) {
        const ptrdiff_t rs = walk.rowStep[0];
        uint8_t* d = dst[0] + dstY[0];
        for (int i = 0; i < n; ++i, d += ds) {
          const ptrdiff_t o = offY[0] + i * lumaStride;
          for (int r = 0; r < rows; ++r) d[r * rs] = up[r][o];
        }
      } else {
        for (int r = 0; r < rows; ++r)
          StridedCopy(dst[r] + dstY[0], ds, up[r] + offY[0], lumaStride, n, Fns());
      }
      return;
    }
    RgbReader rgb(job);
    auto sample = [&](int r, int i) -> uint8_t {
      if (S == kSrcRgb) return rgb.Y(up[r] + offY[i]);
      if (kBilinear) return Bilinear(up[r], lo[r], offY[i], offY2[i], fx[i], fy[r]);
      return up[r][offY[i]];
    };
    if (columns && rows > 1) {
      for (int i = 0; i < n; ++i)
        for (int r = 0; r < rows; ++r) dst[r][dstY[i]] = sample(r, i);
    } else if (S == kSrcRgb) {
      for (int r = 0; r < rows; ++r) rgb.LumaRow(dst[r] + dstY[0], walk.colStep[0], up[r], offY, n);
    } else {
      // Plane 0 has one sample per pixel: dstY[i] = dstY[0] + i x step.
      const ptrdiff_t ds = walk.colStep[0];
      for (int r = 0; r < rows; ++r) {
        if (kBilinear) {
          CachedBilinearRow(cache[0], dst[r] + dstY[0], ds, up[r], lo[r], offY, offY2, fx, fy[r], n,
                            Fns());
        } else {
          if (ds == 1) {
            GatherUnitRow(dst[r] + dstY[0], up[r], offY, gatherY, n, Fns());
          } else {
            GatherRow(dst[r] + dstY[0], ds, up[r], offY, n);
          }
        }
      }
    }
  }

  void ChromaRow(int32_t y, int cells, const int32_t* cellIndex, const ptrdiff_t* offC,
                 const ptrdiff_t* offC2, const int32_t* fxC, ptrdiff_t chromaStride) const {
    const int32_t wy = walk.y[1].Cell(y);
    uint8_t* du = a.pDst[1] + ptrdiff_t(wy) * walk.rowStep[1];
    uint8_t* dv = a.pDst[2] + ptrdiff_t(wy) * walk.rowStep[2];
    const ptrdiff_t cu = walk.colStep[1];
    const ptrdiff_t cv = walk.colStep[2];
    if (cells == 0) return;
    if (S == kSrcGrey || S == kSrcNone) {
      StridedFill(du + ptrdiff_t(cellIndex[0]) * cu, cu, 128, cells);
      StridedFill(dv + ptrdiff_t(cellIndex[0]) * cv, cv, 128, cells);
      return;
    }
    if (S == kSrcRgb) {
      const uint8_t* row = SrcRow(0, RowIndex(y));
      RgbReader(job).ChromaRow(du + ptrdiff_t(cellIndex[0]) * cu, cu, dv + ptrdiff_t(cellIndex[0]) * cv,
                               cv, row, offC, cells);
      return;
    }
    if (kBilinear) {
      const PPSample t = AxisSample(job.axChromaY, walk.alignedY0 + wy);
      const int32_t fy = int32_t(t.dwWeight);
      const uint8_t* u0 = a.pSrc[1] + ptrdiff_t(t.lIndex0) * a.lSrcPitch[1];
      const uint8_t* u1 = a.pSrc[1] + ptrdiff_t(t.lIndex1) * a.lSrcPitch[1];
      const uint8_t* v0 = a.pSrc[2] + ptrdiff_t(t.lIndex0) * a.lSrcPitch[2];
      const uint8_t* v1 = a.pSrc[2] + ptrdiff_t(t.lIndex1) * a.lSrcPitch[2];
      // Cells of a stripe are consecutive: cellIndex[k] = cellIndex[0] + k.
      CachedBilinearRow(cache[1], du + ptrdiff_t(cellIndex[0]) * cu, cu, u0, u1, offC, offC2, fxC,
                        fy, cells, Fns());
      CachedBilinearRow(cache[2], dv + ptrdiff_t(cellIndex[0]) * cv, cv, v0, v1, offC, offC2, fxC,
                        fy, cells, Fns());
      return;
    }
    const int32_t r = RowIndex(y);
    const uint8_t* su = SrcRow(1, r);
    const uint8_t* sv = SrcRow(2, r);
    if (chromaStride != 0) {
      uint8_t* pu = du + ptrdiff_t(cellIndex[0]) * cu;
      uint8_t* pv = dv + ptrdiff_t(cellIndex[0]) * cv;
      const uint8_t* qu = su + offC[0];
      const uint8_t* qv = sv + offC[0];
      if (cu == cv && (cu == 2 || cu == -2) && (pv == pu + 1 || pu == pv + 1)) {
        if (pv == pu + 1) {
          InterleavePair(pu, cu, qu, qv, chromaStride, cells, Fns());
        } else {
          InterleavePair(pv, cv, qv, qu, chromaStride, cells, Fns());
        }
      } else if (cu == cv && (chromaStride == 2 || chromaStride == -2) &&
                 (qv == qu + 1 || qu == qv + 1)) {
        if (qv == qu + 1) {
          SplitPair(pu, pv, cu, qu, chromaStride, cells, Fns());
        } else {
          SplitPair(pv, pu, cv, qv, chromaStride, cells, Fns());
        }
      } else {
        StridedCopy(pu, cu, qu, chromaStride, cells, Fns());
        StridedCopy(pv, cv, qv, chromaStride, cells, Fns());
      }
      return;
    }
    if (cu == 1 && cv == 1) {
      GatherUnitRow(du + cellIndex[0], su, offC, gatherC, cells, Fns());
      GatherUnitRow(dv + cellIndex[0], sv, offC, gatherC, cells, Fns());
      return;
    }
    GatherRow(du + ptrdiff_t(cellIndex[0]) * cu, cu, su, offC, cells);
    GatherRow(dv + ptrdiff_t(cellIndex[0]) * cv, cv, sv, offC, cells);
  }
};

// True when the job's sides have the layouts a kernel reading source kind S
// into a YUV or grey target can walk: a kernel called directly with some
// other job declines instead of dividing by a zero sub-sampling.
template <SrcKind S>
bool Fits(const PPJob& j) {
  const PPFormat& d = j.dst;
  const bool dstGrey = d.dwClass == kClassGrey;
  const bool dstYuv = d.dwClass != kClassRgb && d.dwClass != kClassIndexed &&
                      (d.dwPlanes == 3 || d.bInterleaved) && !d.bLumaSwapped &&
                      d.dwClass != kClassY0Y1UV;
  if (!dstGrey && !dstYuv) return false;
  for (int p = 0; p < (dstGrey ? 1 : 3); ++p)
    if (j.dwDstWalkSubX[p] == 0 || j.dwDstWalkSubY[p] == 0 || d.lUnit[p] == 0) return false;
  const PPFormat& s = j.src;
  if (S == kSrcRgb)
    return s.dwClass == kClassRgb && (s.dwBitsPerPixel == 16 || s.dwBitsPerPixel == 24 ||
                                      s.dwBitsPerPixel == 32);
  if (s.dwClass == kClassRgb || s.dwClass == kClassIndexed || s.bLumaSwapped ||
      s.dwClass == kClassY0Y1UV)
    return false;
  const int planes = (S == kSrcGrey || s.dwClass == kClassGrey) ? 1 : 3;
  for (int p = 0; p < planes; ++p)
    if (s.dwSubX[p] == 0 || s.dwSubY[p] == 0 || s.lUnit[p] == 0) return false;
  return true;
}

template <SrcKind S, Resampler R, Orientation O, int B>
MRESULT ConvertToRgb(PPKernelArgs* args);

template <SrcKind S, DstKind D, Resampler R, Orientation O, int B>
MRESULT Convert(PPKernelArgs* args) {
  if (S == kSrcNone) return MPP_OK;
  if (args == nullptr || args->pJob == nullptr) return MPP_ERR_PARAM;
  if constexpr (D == kDstRgb) {
    return ConvertToRgb<S, R, O, B>(args);
  } else {
    if (!Fits<S>(*args->pJob) || (S == kSrcRgb && args->pJob->pTables == nullptr))
      return MPP_ERR_FORMAT;
    if (args->rc.right <= args->rc.left || args->rc.bottom <= args->rc.top) return MPP_OK;
    // The planar kernels also serve grey sources (U = V = 128).
    if (S == kSrcYuv && args->pJob->src.dwClass == kClassGrey) {
      Converter<kSrcGrey, R, WalkOf(O), B>(*args).Run();
    } else {
      Converter<S, R, WalkOf(O), B>(*args).Run();
    }
    return MPP_OK;
  }
}

}  // namespace kern
}  // namespace pp
}  // namespace zul

#include "postprocess/kernels/kernel_rgb_internal.h"

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_TEMPLATE_INTERNAL_H
