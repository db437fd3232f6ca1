// Fast specialisations of the generic path for the decoder's main jobs:
// planar 4:2:0, 4:2:2 and 4:4:4 sources to NV21, NV12, packed 4:2:2 and
// planar targets, nearest or bilinear, in every orientation and at any scale.
//
// Every target sample depends only on one source-row sample and one
// source-column sample (index pair and weight). At job creation those are
// tabulated per true target column and per true target row (mirroring and
// flipping folded into the tables), for luma and for the chroma planes'
// own grids; a call then only gathers and blends. Nearest jobs take the
// chroma of a cell from the pixel the reference writes last (the last of the
// cell in walk order, inside the rectangle), so those chroma tables are
// derived per call from the luma tables. The output is the reference's, bit
// for bit.
#include <cstdlib>
#include <cstring>

#include "postprocess/engine/pp_arith_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "postprocess/rows/rows_internal.h"
#include "zul/zul_mem.h"

namespace zul {
namespace pp {

namespace {

// Sample taps of one table: source index pair and the weight of the second.
struct Taps {
  int32_t* i0;
  int32_t* i1;
  uint32_t* w;
  int32_t count;
};

bool AllocTaps(Taps* t, int32_t count) {
  t->count = count;
  const MDWord bytes = static_cast<MDWord>(sizeof(int32_t) * (count > 0 ? count : 1));
  t->i0 = static_cast<int32_t*>(MMemAlloc(nullptr, bytes));
  t->i1 = static_cast<int32_t*>(MMemAlloc(nullptr, bytes));
  t->w = static_cast<uint32_t*>(MMemAlloc(nullptr, bytes));
  return t->i0 != nullptr && t->i1 != nullptr && t->w != nullptr;
}

void FreeTaps(Taps* t) {
  MMemFree(nullptr, t->i0);
  MMemFree(nullptr, t->i1);
  MMemFree(nullptr, t->w);
  t->i0 = t->i1 = nullptr;
  t->w = nullptr;
}

inline void SetTap(Taps* t, int32_t k, const PPSample& s) {
  t->i0[k] = s.lIndex0;
  t->i1[k] = s.lIndex1;
  t->w[k] = s.dwWeight;
}

// One plane of the target: where it is and how samples are spaced.
struct OutPlane {
  uint8_t* base;    // true (left or cell-left, top or cell-top) of the rectangle
  int64_t pitch;    // true pitch
  int32_t stride;   // bytes between neighbouring samples of a row
};

// How one plane's rows are blended: the job's rows, the taps of the table
// that picks source columns which allow 4-byte reads (for the gathering
// rows), and the window groups of that table's two index columns (or null).
struct RowBlender {
  const RowFns* f;
  int32_t safeLo, safeHi;
  const GatherGroup* g0;
  const GatherGroup* g1;
};

// The blender of a table of `count` taps with window groups `g` (or null).
RowBlender Blender(const RowFns& f, const GatherGroup* g, int32_t count) {
  RowBlender rb;
  rb.f = &f;
  rb.safeLo = rb.safeHi = 0;
  rb.g0 = g;
  rb.g1 = g != nullptr ? g + count / 16 : nullptr;
  return rb;
}

// Window groups of t's first and second indices (two arrays of t.count / 16
// in one block), or null when too few of them fit (strong reductions), so
// the general rows serve the table.
GatherGroup* BuildGroups(const Taps& t, int32_t width) {
  const int32_t count = t.count / 16;
  if (count == 0) return nullptr;
  GatherGroup* g = static_cast<GatherGroup*>(
      MMemAlloc(nullptr, static_cast<MDWord>(sizeof(GatherGroup) * 2 * static_cast<size_t>(count))));
  if (g == nullptr) return nullptr;
  const int32_t fit0 = BuildGatherGroups(t.i0, t.count, width - 1, g);
  const int32_t fit1 = BuildGatherGroups(t.i1, t.count, width - 1, g + count);
  if (fit0 * 4 < count * 3 || fit1 * 4 < count * 3) {
    MMemFree(nullptr, g);
    return nullptr;
  }
  return g;
}

// Taps [lo, hi) of t whose 4-byte reads stay inside a plane row of `width`
// samples: the first run of such taps.
void SafeRange(const Taps& t, int32_t lo, int32_t hi, int32_t width, int32_t* safeLo,
               int32_t* safeHi) {
  int32_t k = lo;
  while (k < hi && t.i0[k] > width - 4) ++k;
  *safeLo = k;
  while (k < hi && t.i0[k] <= width - 4) ++k;
  *safeHi = k;
}

inline void BlendRowPortable(const uint8_t* a, const uint8_t* b, const Taps& t, int32_t k0,
                             int32_t n, uint32_t fy, uint8_t* out) {
  const int32_t* i0 = t.i0 + k0;
  const int32_t* i1 = t.i1 + k0;
  const uint32_t* w = t.w + k0;
  if (fy == 0) {
    for (int32_t c = 0; c < n; ++c)
      out[c] = static_cast<uint8_t>(Lerp8(a[i0[c]], a[i1[c]], static_cast<int32_t>(w[c])));
    return;
  }
  for (int32_t c = 0; c < n; ++c) {
    const int32_t h0 = Lerp8(a[i0[c]], a[i1[c]], static_cast<int32_t>(w[c]));
    const int32_t h1 = Lerp8(b[i0[c]], b[i1[c]], static_cast<int32_t>(w[c]));
    out[c] = static_cast<uint8_t>(Lerp8(h0, h1, static_cast<int32_t>(fy)));
  }
}

void BlendRowGeneral(const RowBlender& rb, const uint8_t* a, const uint8_t* b, const Taps& t,
                     int32_t k0, int32_t n, uint32_t fy, uint8_t* out);

// Taps [k0, k0 + n) of t into out[0, n): window rows for the groups of
// sixteen that fit, the general rows for the rest.
void BlendRow(const RowBlender& rb, const uint8_t* a, const uint8_t* b, const Taps& t, int32_t k0,
              int32_t n, uint32_t fy, uint8_t* out) {
  const int32_t first = (k0 + 15) / 16 * 16;  // the first group's first tap
  if (rb.g0 == nullptr || k0 + n - first < 16) {
    BlendRowGeneral(rb, a, b, t, k0, n, fy, out);
    return;
  }
  BlendRowGeneral(rb, a, b, t, k0, first - k0, fy, out);
  const int32_t m = (k0 + n - first) / 16 * 16;
  uint8_t* o = out + (first - k0);
  const int32_t done = BlendWindows(
      o, a, b, static_cast<int32_t>(fy), reinterpret_cast<const int32_t*>(t.w + first),
      rb.g0 + first / 16, rb.g1 + first / 16, m, *rb.f,
      [&](int c) { BlendRowGeneral(rb, a, b, t, first + c, 16, fy, o + c); });
  BlendRowGeneral(rb, a, b, t, first + done, k0 + n - first - done, fy, o + done);
}

// Taps [k0, k0 + n) of t into out[0, n): the gathering vector rows where
// their reads are safe, the portable rows elsewhere.
void BlendRowGeneral(const RowBlender& rb, const uint8_t* a, const uint8_t* b, const Taps& t,
                     int32_t k0, int32_t n, uint32_t fy, uint8_t* out) {
  if (n <= 0) return;
  int32_t sl = rb.safeLo > k0 ? rb.safeLo : k0;
  int32_t sh = rb.safeHi < k0 + n ? rb.safeHi : k0 + n;
  if (rb.f->blendTaps == nullptr || sh - sl < 16) {
    BlendRowPortable(a, b, t, k0, n, fy, out);
    return;
  }
  BlendRowPortable(a, b, t, k0, sl - k0, fy, out);
  const int32_t done = rb.f->blendTaps(a, b, t.i0 + sl, t.w + sl, fy, sh - sl, out + (sl - k0));
  BlendRowPortable(a, b, t, sl + done, k0 + n - (sl + done), fy, out + (sl + done - k0));
}

inline void StoreRow(const uint8_t* v, int32_t n, const uint8_t* map, uint8_t* o, int32_t stride) {
  if (map == nullptr) {
    for (int32_t c = 0; c < n; ++c) o[c * stride] = v[c];
  } else {
    for (int32_t c = 0; c < n; ++c) o[c * stride] = map[v[c]];
  }
}

// Produces rows [0, rows) x columns [0, cols) of one plane. rowTaps[r0 + r]
// and colTaps[c0 + c] are the taps of output row r and column c. Without
// transposition a row tap picks source rows and a column tap source
// columns; with transposition the other way round. `tmp` holds a row.
void ResamplePlane(const uint8_t* src, int64_t srcPitch, const Taps& rowTaps, int32_t r0,
                   int32_t rows, const Taps& colTaps, int32_t c0, int32_t cols, bool transposed,
                   const RowBlender& rb, const uint8_t* map, const OutPlane& out, uint8_t* tmp) {
  if (!transposed) {
    const bool direct = map == nullptr && out.stride == 1;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t k = r0 + r;
      const uint8_t* a = src + rowTaps.i0[k] * srcPitch;
      const uint8_t* b = src + rowTaps.i1[k] * srcPitch;
      uint8_t* o = out.base + r * out.pitch;
      BlendRow(rb, a, b, colTaps, c0, cols, rowTaps.w[k], direct ? o : tmp);
      if (!direct) StoreRow(tmp, cols, map, o, out.stride);
    }
    return;
  }
  // Transposed: output rows take source columns, output columns source
  // rows. Bands of output rows: each output column of a band is one blended
  // segment of a source row pair (contiguous reads). Sixteen columns at a
  // time are collected and written as whole row pieces through a 16 x 16
  // transposition where the plane is contiguous.
  constexpr int32_t kBand = 128;
  alignas(16) uint8_t tile[16 * kBand];
  for (int32_t rb0 = 0; rb0 < rows; rb0 += kBand) {
    const int32_t n = rows - rb0 < kBand ? rows - rb0 : kBand;
    uint8_t* o = out.base + rb0 * out.pitch;
    for (int32_t cb = 0; cb < cols; cb += 16) {
      const int32_t m = cols - cb < 16 ? cols - cb : 16;
      for (int32_t i = 0; i < m; ++i) {
        const int32_t kc = c0 + cb + i;
        const uint8_t* a = src + colTaps.i0[kc] * srcPitch;
        const uint8_t* b = src + colTaps.i1[kc] * srcPitch;
        BlendRow(rb, a, b, rowTaps, r0 + rb0, n, colTaps.w[kc], tile + i * kBand);
      }
      if (map == nullptr && out.stride == 1) {
        const uint8_t* cols16[16];
        for (int32_t i = 0; i < m; ++i) cols16[i] = tile + i * kBand;
        TransposeRows(cols16, m, n, o + cb, out.pitch, 1, *rb.f);
        continue;
      }
      for (int32_t k = 0; k < n; ++k) {
        uint8_t* row = o + k * out.pitch + static_cast<int64_t>(cb) * out.stride;
        for (int32_t i = 0; i < m; ++i) {
          const uint8_t v = tile[i * kBand + k];
          row[i * out.stride] = map != nullptr ? map[v] : v;
        }
      }
    }
  }
}

bool CoveredSource(uint32_t c) {
  return c == kClassI420 || c == kClassI422H || c == kClassI422V || c == kClassI444 ||
         c == kClassYv12 || c == kClassYv16H || c == kClassYv16V || c == kClassYv24;
}

bool CoveredTarget(const PPFormat& f) {
  switch (f.dwClass) {
    case kClassNv21:
    case kClassNv12:
    case kClassI420:
    case kClassI422H:
    case kClassI422V:
    case kClassI444:
      return true;
    case kClassYuyv:
    case kClassYvyu:
    case kClassUyvy:
    case kClassVyuy:
      return f.bLumaSwapped == 0;
    default:
      return false;
  }
}

// True coordinate -> source-aligned coordinate along one true axis.
inline int32_t Reflect(bool reflect, int32_t origin, int32_t used, int32_t t) {
  return reflect ? 2 * origin + used - 1 - t : t;
}

// Chroma taps of nearest jobs for cells [c0, c1) along one true axis: the
// cell's pixel inside [lo, hi) with the largest aligned coordinate (the last
// one the reference writes), its luma tap divided by the source chroma
// sub-sampling.
void WinnerTaps(const Taps& luma, int32_t c0, int32_t c1, int32_t sub, int32_t lo, int32_t hi,
                bool reflected, int32_t srcSub, Taps* chroma) {
  for (int32_t c = c0; c < c1; ++c) {
    const int32_t first = c * sub > lo ? c * sub : lo;
    const int32_t last = (c + 1) * sub < hi ? (c + 1) * sub - 1 : hi - 1;
    const int32_t s = luma.i0[reflected ? first : last] / srcSub;
    chroma->i0[c] = chroma->i1[c] = s;
    chroma->w[c] = 0;
  }
}

}  // namespace

struct PPFastPlan {
  bool transposed;
  bool nearest;
  // Luma taps per true target column (tx) and row (ty).
  Taps lumaTX, lumaTY;
  // Chroma taps per true chroma column and row (bilinear: from the chroma
  // grids at creation; nearest: rebuilt per call).
  Taps chromaTX, chromaTY;
  int32_t chromaSubX, chromaSubY;  // target chroma sub-sampling, true axes
  int32_t srcSubTX, srcSubTY;      // source chroma sub-sampling along the
                                   // source axis each true axis maps to
  int32_t srcLumaW, srcChromaW;    // source plane widths in samples
  int32_t lumaSafeLo, lumaSafeHi;  // safe taps of the luma column table
  // Window groups of the luma and chroma column tables (BuildGroups), or
  // null.
  GatherGroup* lumaGroups;
  GatherGroup* chromaGroups;
  uint8_t* tmp;                    // one target row
};

PPFastPlan* CreateFastPlan(const PPJob& j) {
  if (j.dwKind != kKindYuvToYuv || !CoveredSource(j.src.dwClass) || !CoveredTarget(j.dst))
    return nullptr;
  PPFastPlan* p = static_cast<PPFastPlan*>(MMemAlloc(nullptr, sizeof(PPFastPlan)));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, sizeof(PPFastPlan));
  p->transposed = j.bTranspose != 0;
  p->nearest = j.bInterpolate == 0;
  const int32_t W = j.dst.lWidth, H = j.dst.lHeight;
  p->chromaSubX = static_cast<int32_t>(j.dst.dwSubX[1]);
  p->chromaSubY = static_cast<int32_t>(j.dst.dwSubY[1]);
  const int32_t cw = (W + p->chromaSubX - 1) / p->chromaSubX;
  const int32_t ch = (H + p->chromaSubY - 1) / p->chromaSubY;
  const size_t longest = static_cast<size_t>(W > H ? W : H);
  p->tmp = static_cast<uint8_t*>(MMemAlloc(nullptr, static_cast<MDWord>(longest)));
  bool ok = p->tmp != nullptr && AllocTaps(&p->lumaTX, W) && AllocTaps(&p->lumaTY, H) &&
            AllocTaps(&p->chromaTX, cw) && AllocTaps(&p->chromaTY, ch);
  if (!ok) {
    DestroyFastPlan(p);
    return nullptr;
  }
  // Which aligned axis each true axis is: without transposition tx is x and
  // ty is y; with it tx is y and ty is x.
  const PPAxis& axTX = p->transposed ? j.axLumaY : j.axLumaX;
  const PPAxis& axTY = p->transposed ? j.axLumaX : j.axLumaY;
  const PPAxis& cxTX = p->transposed ? j.axChromaY : j.axChromaX;
  const PPAxis& cxTY = p->transposed ? j.axChromaX : j.axChromaY;
  const PPCellAxis& cellTX = p->transposed ? j.cellY : j.cellX;
  const PPCellAxis& cellTY = p->transposed ? j.cellX : j.cellY;
  p->srcSubTX = static_cast<int32_t>(p->transposed ? j.dwSrcChromaSubY : j.dwSrcChromaSubX);
  p->srcSubTY = static_cast<int32_t>(p->transposed ? j.dwSrcChromaSubX : j.dwSrcChromaSubY);
  const int32_t ox = j.ptDstOriginTrue.x, oy = j.ptDstOriginTrue.y;
  for (int32_t tx = 0; tx < W; ++tx)
    SetTap(&p->lumaTX, tx, AxisSample(axTX, Reflect(j.bMirror, ox, j.lDstUsedWTrue, tx)));
  for (int32_t ty = 0; ty < H; ++ty)
    SetTap(&p->lumaTY, ty, AxisSample(axTY, Reflect(j.bFlip, oy, j.lDstUsedHTrue, ty)));
  if (!p->nearest) {
    for (int32_t c = 0; c < cw; ++c)
      SetTap(&p->chromaTX, c, AxisSample(cxTX, CellIndex(cellTX, c * p->chromaSubX)));
    for (int32_t c = 0; c < ch; ++c)
      SetTap(&p->chromaTY, c, AxisSample(cxTY, CellIndex(cellTY, c * p->chromaSubY)));
  }
  p->srcLumaW = j.src.lWidth;
  p->srcChromaW = (j.src.lWidth + static_cast<int32_t>(j.src.dwSubX[1]) - 1) /
                  static_cast<int32_t>(j.src.dwSubX[1]);
  // The table that picks source columns: tx without transposition, ty with.
  const Taps& lumaCols = p->transposed ? p->lumaTY : p->lumaTX;
  if (j.rows.blendGroups != nullptr) {
    p->lumaGroups = BuildGroups(lumaCols, p->srcLumaW);
    if (!p->nearest)
      p->chromaGroups = BuildGroups(p->transposed ? p->chromaTY : p->chromaTX, p->srcChromaW);
  }
  SafeRange(lumaCols, 0, lumaCols.count, p->srcLumaW, &p->lumaSafeLo, &p->lumaSafeHi);
  return p;
}

void DestroyFastPlan(PPFastPlan* p) {
  if (p == nullptr) return;
  FreeTaps(&p->lumaTX);
  FreeTaps(&p->lumaTY);
  FreeTaps(&p->chromaTX);
  FreeTaps(&p->chromaTY);
  MMemFree(nullptr, p->tmp);
  MMemFree(nullptr, p->lumaGroups);
  MMemFree(nullptr, p->chromaGroups);
  MMemFree(nullptr, p);
}

bool RunFastPlan(const PPFastPlan& planIn, PPKernelArgs* args) {
  PPFastPlan& plan = const_cast<PPFastPlan&>(planIn);  // per-call chroma taps (one thread per handle)
  const PPKernelArgs& a = *args;
  const PPJob& j = *a.pJob;
  // The rectangle in true coordinates.
  MRECT r = a.rc;
  if (r.left >= r.right || r.top >= r.bottom) return true;
  if (j.bTranspose) r = {r.top, r.left, r.bottom, r.right};
  {
    const int32_t ox = j.ptDstOriginTrue.x, oy = j.ptDstOriginTrue.y;
    if (j.bMirror) {
      const int32_t s = 2 * ox + j.lDstUsedWTrue;
      r = {s - r.right, r.top, s - r.left, r.bottom};
    }
    if (j.bFlip) {
      const int32_t s = 2 * oy + j.lDstUsedHTrue;
      r = {r.left, s - r.bottom, r.right, s - r.top};
    }
  }
  if (r.left < 0 || r.top < 0 || r.right > j.dst.lWidth || r.bottom > j.dst.lHeight) return false;
  const int32_t row0 = j.bFlip ? r.bottom - 1 : r.top;
  const int32_t col0 = j.bMirror ? r.right - 1 : r.left;
  const uint8_t* mapY = j.bAdjust ? j.pTables->abMapY : nullptr;
  const uint8_t* mapC = j.bAdjust ? j.pTables->abMapC : nullptr;

  // Luma.
  {
    const Taps& cols = plan.transposed ? plan.lumaTY : plan.lumaTX;
    RowBlender lumaRows = Blender(j.rows, plan.lumaGroups, cols.count);
    lumaRows.safeLo = plan.lumaSafeLo;
    lumaRows.safeHi = plan.lumaSafeHi;
    const int64_t pitch = j.bFlip ? -static_cast<int64_t>(a.lDstPitch[0]) : a.lDstPitch[0];
    OutPlane o;
    o.base = a.pDst[0] + (r.top - row0) * pitch + (PlaneColumnOffset(j.dst, 0, r.left) - PlaneColumnOffset(j.dst, 0, col0));
    o.pitch = pitch;
    o.stride = j.dst.lUnit[0];
    ResamplePlane(a.pSrc[0], a.lSrcPitch[0], plan.lumaTY, r.top, r.bottom - r.top, plan.lumaTX,
                  r.left, r.right - r.left, plan.transposed, lumaRows, mapY, o, plan.tmp);
  }
  // Chroma cells touched by the rectangle.
  const int32_t hs = plan.chromaSubX, vs = plan.chromaSubY;
  const int32_t cl = r.left / hs, cr = (r.right - 1) / hs + 1;
  const int32_t ct = r.top / vs, cb = (r.bottom - 1) / vs + 1;
  if (plan.nearest) {
    // The pixel written last in walk order: the largest aligned coordinate
    // of the cell inside the rectangle on each axis.
    WinnerTaps(plan.lumaTX, cl, cr, hs, r.left, r.right, j.bMirror != 0, plan.srcSubTX,
               &plan.chromaTX);
    WinnerTaps(plan.lumaTY, ct, cb, vs, r.top, r.bottom, j.bFlip != 0, plan.srcSubTY,
               &plan.chromaTY);
  }
  const int32_t rowC0 = row0 / vs, colC0 = col0 / hs;
  RowBlender chromaRows = Blender(
      j.rows, plan.chromaGroups, (plan.transposed ? plan.chromaTY : plan.chromaTX).count);
  if (plan.transposed)
    SafeRange(plan.chromaTY, ct, cb, plan.srcChromaW, &chromaRows.safeLo, &chromaRows.safeHi);
  else
    SafeRange(plan.chromaTX, cl, cr, plan.srcChromaW, &chromaRows.safeLo, &chromaRows.safeHi);
  for (int p = 1; p < 3; ++p) {
    const int64_t pitch = j.bFlip ? -static_cast<int64_t>(a.lDstPitch[p]) : a.lDstPitch[p];
    OutPlane o;
    o.base = a.pDst[p] + (ct - rowC0) * pitch + static_cast<int64_t>(cl - colC0) * j.dst.lUnit[p];
    o.pitch = pitch;
    o.stride = j.dst.lUnit[p];
    ResamplePlane(a.pSrc[p], a.lSrcPitch[p], plan.chromaTY, ct, cb - ct, plan.chromaTX, cl,
                  cr - cl, plan.transposed, chromaRows, mapC, o, plan.tmp);
  }
  return true;
}

}  // namespace pp
}  // namespace zul
