#include "zul/codec/post_process.h"

#include <pthread.h>

#include <cstdint>
#include <cstring>

#include "codec/bitmap_format_internal.h"
#include "codec/post_process_threads_internal.h"
#include "platform/log_internal.h"
#include "zul/mpp.h"
#include "zul/zul_mem.h"
#include "zul/zul_time.h"

namespace {

inline long PtrAsLong(const void* p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// ------------------------------------------------------------------------
// Containers of odd size.
//
// The container layouts round chroma sizes down (an I420 image of 641x481
// has 320x240 chroma planes), while the engine produces and reads
// ceil(w/2) x ceil(h/2) chroma samples. Such images are converted through an
// even-padded scratch image and copied between the container's layout and
// the scratch plane by plane.

// The planes of a layout: plane starts (for the semi-planar layouts plane 1
// is the start of the interleaved chroma plane and plane 2 is unused), row
// counts and bytes per row.
struct LayoutPlanes {
  int count;
  MByte* start[3];
  MLong pitch[3];
  MLong rows[3];
  MLong rowBytes[3];
};

bool NeedsEvenPadding(const MBITMAP& b) {
  zul::PixelFormat f;
  if (!zul::DescribePixelFormat(b.dwSpaceID, &f) || !zul::IsYuvFormat(f)) return false;
  return (f.subX == 2 && (b.dwWidth & 1u)) || (f.subY == 2 && (b.dwHeight & 1u));
}

// Row geometry of the image: with `rounding` down, what its container
// layout holds (rows as wide as the container's pitch); up, the samples the
// engine works with.
LayoutPlanes PlanesOf(const MBITMAP& b, zul::ChromaRounding rounding) {
  zul::PixelFormat f;
  zul::DescribePixelFormat(b.dwSpaceID, &f);
  const zul::PlaneExtent extent = zul::PlaneExtents(f, b.dwWidth, b.dwHeight, rounding);
  const zul::PlaneLayout tight = zul::LayOutPlanes(f, b.dwWidth, b.dwHeight, zul::kPitchTight);
  const bool up = rounding == zul::kChromaUp;
  LayoutPlanes p = {};
  p.count = f.arrangement == zul::kArrangePacked ? 1 : f.arrangement == zul::kArrangeSemiPlanar ? 2 : 3;
  for (int i = 0; i < p.count; ++i) {
    p.rows[i] = static_cast<MLong>(extent.height[i]);
    p.rowBytes[i] = static_cast<MLong>(i == 0 ? extent.width[0] : up ? extent.width[i] * f.unitC : tight.pitch[i]);
  }
  if (f.arrangement == zul::kArrangePacked) {
    // Pixel pairs of four bytes.
    p.rowBytes[0] = static_cast<MLong>(up ? extent.width[0] / f.subX * f.unitC + (extent.width[0] % f.subX ? f.unitC : 0)
                                          : tight.pitch[0]);
  }
  p.start[0] = b.pPlane[0];
  p.pitch[0] = b.lPitch[0];
  if (p.count == 2) {
    p.start[1] = f.vFirst ? b.pPlane[2] : b.pPlane[1];
    p.pitch[1] = f.vFirst ? b.lPitch[2] : b.lPitch[1];
  } else if (p.count == 3) {
    for (int i = 1; i < 3; ++i) {
      p.start[i] = b.pPlane[i];
      p.pitch[i] = b.lPitch[i];
    }
  }
  return p;
}

// Copies what both layouts hold (the container's rounded-down rows and
// bytes) from one image to the other.
void CopyCommonPlanes(const LayoutPlanes& from, const LayoutPlanes& to) {
  for (int i = 0; i < from.count; ++i) {
    const MLong rows = from.rows[i] < to.rows[i] ? from.rows[i] : to.rows[i];
    const MLong bytes = from.rowBytes[i] < to.rowBytes[i] ? from.rowBytes[i] : to.rowBytes[i];
    if (rows <= 0 || bytes <= 0 || from.start[i] == nullptr || to.start[i] == nullptr) continue;
    for (MLong r = 0; r < rows; ++r) {
      std::memcpy(to.start[i] + static_cast<ptrdiff_t>(r) * to.pitch[i],
                  from.start[i] + static_cast<ptrdiff_t>(r) * from.pitch[i],
                  static_cast<size_t>(bytes));
    }
  }
}

// Fills the samples of the padded layout that the container has not got:
// the last chroma column and row repeat their neighbours (a chroma plane of
// no samples at all becomes neutral grey).
void ReplicatePaddedEdges(MDWord id, const LayoutPlanes& have, const LayoutPlanes& padded) {
  zul::PixelFormat f;
  zul::DescribePixelFormat(id, &f);
  const bool packed = f.arrangement == zul::kArrangePacked;
  for (int i = 0; i < padded.count; ++i) {
    MByte* base = padded.start[i];
    if (base == nullptr) continue;
    const MLong pitch = padded.pitch[i];
    const MLong unit = i == 0 ? 1 : f.unitC;
    for (MLong r = 0; r < have.rows[i] && r < padded.rows[i]; ++r) {
      MByte* row = base + static_cast<ptrdiff_t>(r) * pitch;
      if (packed) {
        // A lone last pixel: its pair repeats Y and takes the previous V.
        const MLong end = have.rowBytes[0];
        if (end < padded.rowBytes[0] && end >= 2) {
          row[end] = row[end - 2];
          row[end + 1] = end >= 4 ? row[end - 1 - 2] : 128;
        }
        continue;
      }
      for (MLong x = have.rowBytes[i]; x < padded.rowBytes[i]; ++x) {
        row[x] = x >= unit ? row[x - unit] : 128;
      }
    }
    for (MLong r = have.rows[i] < 0 ? 0 : have.rows[i]; r < padded.rows[i]; ++r) {
      MByte* row = base + static_cast<ptrdiff_t>(r) * pitch;
      if (r > 0) {
        std::memcpy(row, row - pitch, static_cast<size_t>(padded.rowBytes[i]));
      } else {
        std::memset(row, 128, static_cast<size_t>(padded.rowBytes[i]));
      }
    }
  }
}

// Creates the engine job with the adapter's banners around it.
MRESULT CreateLoggedJob(MPIXELINFO& dst, MPIXELINFO& src, MPPPARAM& param, MPPHandle* handle) {
  zul::LogInfo(
      "MPPCreate********in*********,PixelDst.dwHeight:%ld,PixelDst.dwWidth:%ld,"
      "PixelDst.dwSpaceID:%ld",
      static_cast<long>(dst.dwHeight), static_cast<long>(dst.dwWidth),
      static_cast<long>(dst.dwSpaceID));
  MRESULT result = MPPCreate(&dst, &src, &param, handle);
  zul::LogInfo(
      "MPPCreate********out*********,PixelDst.dwHeight:%ld,PixelDst.dwWidth:%ld,"
      "PixelDst.dwSpaceID:%ld",
      static_cast<long>(dst.dwHeight), static_cast<long>(dst.dwWidth),
      static_cast<long>(dst.dwSpaceID));
  if (result != MPP_OK) zul::LogError("MPPCreate return res = %d", static_cast<int>(result));
  return result;
}

}  // namespace

CPostProcess::CPostProcess()
    : m_dwResampleMode(2), m_dwFitMode(2), m_dwStripMode(5), m_dwBlockMode(256), m_bDither(0),
      m_dwAlpha(0), m_dwDirection(0) {}

CPostProcess::~CPostProcess() {}

MLong CPostProcess::checkFormat(MDWord dwSpaceID) {
  for (MDWord id : g_dwSpaceID) {
    if (id == dwSpaceID) return MPP_OK;
  }
  return MPP_ERR_FORMAT;
}

MLong CPostProcess::DoPostProcess(MBITMAP* pSrc, MBITMAP* pDst) { return RunJob(pSrc, pDst, false); }

MLong CPostProcess::RunJob(MBITMAP* pSrc, MBITMAP* pDst, bool bContainerDst) {
  if (pSrc == nullptr || pDst == nullptr) return MPP_ERR_PARAM;
  MLong result = checkFormat(pSrc->dwSpaceID);
  if (result != MPP_OK) return result;
  result = checkFormat(pDst->dwSpaceID);
  if (result != MPP_OK) return result;
  zul::LogInfo("DoPostProcess********in*********");

  MPPPARAM param;
  std::memset(&param, 0, sizeof param);
  param.dwResampleMode = m_dwResampleMode;
  param.dwDirection = m_dwDirection;
  param.dwStripMode = m_dwStripMode;
  param.dwBlockMode = m_dwBlockMode;
  param.dwFitMode = m_dwFitMode;
  param.bDither = m_bDither;
  param.dwAlpha = m_dwAlpha;
  MPIXELINFO src = {pSrc->dwSpaceID, pSrc->dwWidth, pSrc->dwHeight, nullptr};
  MPIXELINFO dst = {pDst->dwSpaceID, pDst->dwWidth, pDst->dwHeight, nullptr};

  MPPHandle handle = nullptr;
  result = CreateLoggedJob(dst, src, param, &handle);
  if (result != MPP_OK) return result;
  zul::LogInfo("DST SIZE{%d, %d}, PLANE{%p, %p, %p}, PITCH{%d, %d, %d}, FORMAT:%x",
               static_cast<int>(pDst->dwWidth), static_cast<int>(pDst->dwHeight),
               static_cast<void*>(pDst->pPlane[0]), static_cast<void*>(pDst->pPlane[1]),
               static_cast<void*>(pDst->pPlane[2]), static_cast<int>(pDst->lPitch[0]),
               static_cast<int>(pDst->lPitch[1]), static_cast<int>(pDst->lPitch[2]),
               static_cast<unsigned>(pDst->dwSpaceID));
  const MDWord start = MGetCurTimeStamp();
  result = ProcessTarget(handle, dst, src, param, pDst, pSrc->pPlane, pSrc->lPitch, bContainerDst);
  zul::LogInfo("MPProcess cost:%ld", static_cast<long>(MGetCurTimeStamp() - start));
  MPPDestroy(handle);
  return result;
}

namespace {

// Runs `job(src, dst)` on engine descriptors of two containers, padding an
// odd-sized sub-sampled side to even through scratch planes.
template <typename Job>
MLong RunOnContainers(CPostProcess& pp, ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst, Job job) {
  if (pSrc == nullptr || pDst == nullptr) return MPP_ERR_PARAM;
  MBITMAP src;
  MBITMAP dst;
  std::memset(&src, 0, sizeof src);
  std::memset(&dst, 0, sizeof dst);
  pSrc->buildMBitmap(&src);
  pDst->buildMBitmap(&dst);
  // Unknown formats fail the format check inside the job, before any copy.
  if (pp.checkFormat(src.dwSpaceID) != MPP_OK || pp.checkFormat(dst.dwSpaceID) != MPP_OK) {
    return job(&src, &dst);
  }
  if (!NeedsEvenPadding(src) || src.pPlane[0] == nullptr) return job(&src, &dst);
  MBITMAP paddedSrc = src;
  MLong r = pp.MBitmapAlloc(paddedSrc);
  if (r != MPP_OK) return r;
  const LayoutPlanes have = PlanesOf(src, zul::kChromaDown);
  const LayoutPlanes padded = PlanesOf(paddedSrc, zul::kChromaUp);
  CopyCommonPlanes(have, padded);
  ReplicatePaddedEdges(src.dwSpaceID, have, padded);
  r = job(&paddedSrc, &dst);
  pp.MBitmapFree(paddedSrc);
  return r;
}

// Copies what a container holds of a window of its image from a scratch
// image of the window (laid out with the engine's rounded-up chroma).
void CopyWindowIntoContainer(const MBITMAP& scratch, const MBITMAP& container, const MRECT& window) {
  zul::PixelFormat f;
  zul::DescribePixelFormat(container.dwSpaceID, &f);
  const LayoutPlanes from = PlanesOf(scratch, zul::kChromaUp);
  LayoutPlanes to = PlanesOf(container, zul::kChromaDown);
  for (int i = 0; i < to.count; ++i) {
    const MLong rowOffset = i == 0 ? window.top : window.top / f.subY;
    const MLong byteOffset = i == 0 ? window.left * f.unitY : window.left / f.subX * f.unitC;
    if (to.start[i] != nullptr) to.start[i] += static_cast<ptrdiff_t>(rowOffset) * to.pitch[i] + byteOffset;
    to.rows[i] -= rowOffset;
    to.rowBytes[i] -= byteOffset;
  }
  CopyCommonPlanes(from, to);
}

// ------------------------------------------------------------------------
// Target rows on several threads.
//
// A job's bytes do not depend on how its target is cut into rectangles when
// every cut keeps the engine's own partition: the automatic block mode runs
// the block jobs on the rectangle's interior rounded inward to 4 rows (strip
// mode 5; other strip modes start the interior 4 rows below any top) and the
// pixel job on the rest, and transposing jobs run bands of 128 aligned rows
// (64 with strip mode 4). Bands whose edges are multiples of 128 rows keep
// all of it. Dither restarts at every call, so dithered jobs stay whole.
constexpr MInt32 kBandRows = 128;

thread_local unsigned t_postProcessThreads = 0;

// One engine job over the target and what it takes to make it again.
struct RowJob {
  MPPHandle handle;
  MPIXELINFO dst, src;
  MPPPARAM param;
  MByte** dstPlane;
  MInt32* dstPitch;
  MByte** srcPlane;
  MInt32* srcPitch;
};

struct RowBand {
  const RowJob* job;
  MPPHandle handle;
  MRECT rows;
  MRESULT result;
  pthread_t thread;
  bool started;
};

void* RunRowBand(void* arg) {
  RowBand* b = static_cast<RowBand*>(arg);
  b->result = MPProcess(b->handle, b->job->dstPlane, &b->rows, b->job->dstPitch, b->job->srcPlane,
                        b->job->srcPitch);
  return nullptr;
}

// Runs the job over `rect` (its top-left corner at 0, 0; null: the whole
// target): in one call, or in bands of whole kBandRows units, one per
// thread, each on a job of its own (a job keeps per-call state), the
// calling thread taking the first. Any job that cannot be made leaves it all
// to one call.
MLong ProcessRows(const RowJob& job, const MRECT* rect) {
  const MRECT whole = rect != nullptr ? *rect
                                      : MRECT{0, 0, static_cast<MInt32>(job.dst.dwWidth),
                                              static_cast<MInt32>(job.dst.dwHeight)};
  const MInt32 w = whole.right, h = whole.bottom;
  const MInt32 units = h > 0 ? (h + kBandRows - 1) / kBandRows : 0;
  MInt32 n = static_cast<MInt32>(t_postProcessThreads < 32 ? t_postProcessThreads : 32);
  if (n > units) n = units;
  if (n < 2 || w <= 0 || job.param.bDither != 0 || job.param.dwStripMode != 5) {
    return MPProcess(job.handle, job.dstPlane, rect, job.dstPitch, job.srcPlane, job.srcPitch);
  }
  RowBand bands[32];
  MInt32 made = 1;
  for (MInt32 k = 0; k < n; ++k) {
    const MInt32 top = units * k / n * kBandRows, bottom = units * (k + 1) / n * kBandRows;
    bands[k] = {&job, job.handle, {0, top, w, bottom < h ? bottom : h}, MPP_OK, {}, false};
    if (k == 0) continue;
    MPIXELINFO dst = job.dst, src = job.src;
    MPPPARAM param = job.param;
    if (MPPCreate(&dst, &src, &param, &bands[k].handle) != MPP_OK) break;
    made = k + 1;
  }
  MLong result = MPP_OK;
  if (made < n) {
    result = MPProcess(job.handle, job.dstPlane, rect, job.dstPitch, job.srcPlane, job.srcPitch);
  } else {
    for (MInt32 k = 1; k < n; ++k) {
      bands[k].started = pthread_create(&bands[k].thread, nullptr, RunRowBand, &bands[k]) == 0;
    }
    for (MInt32 k = 0; k < n; ++k) {
      if (!bands[k].started) RunRowBand(&bands[k]);
    }
    for (MInt32 k = 1; k < n; ++k) {
      if (bands[k].started) pthread_join(bands[k].thread, nullptr);
    }
    for (MInt32 k = 0; k < n && result == MPP_OK; ++k) result = bands[k].result;
  }
  for (MInt32 k = 1; k < made; ++k) MPPDestroy(bands[k].handle);
  return result;
}

}  // namespace

namespace zul {

PostProcessThreads::PostProcessThreads(unsigned threads) : previous_(t_postProcessThreads) {
  t_postProcessThreads = threads;
}

PostProcessThreads::~PostProcessThreads() { t_postProcessThreads = previous_; }

}  // namespace zul

MLong CPostProcess::ProcessTarget(MPPHandle hJob, const MPIXELINFO& dstInfo, const MPIXELINFO& srcInfo,
                                  const MPPPARAM& param, MBITMAP* pDst, MByte** ppSrcPlane,
                                  MInt32* plSrcPitch, bool bContainerDst) {
  const RowJob rows = {hJob, dstInfo, srcInfo, param, pDst->pPlane, pDst->lPitch, ppSrcPlane, plSrcPitch};
  if (!bContainerDst || !NeedsEvenPadding(*pDst) || pDst->pPlane[0] == nullptr) {
    return ProcessRows(rows, nullptr);
  }
  // An odd container: the even part straight into it; the last column and
  // row, whose chroma the container holds only in part, through a scratch
  // strip each. Edge pixels are the engine's pixel kernels' either way.
  zul::PixelFormat f;
  zul::DescribePixelFormat(pDst->dwSpaceID, &f);
  const MInt32 w = static_cast<MInt32>(pDst->dwWidth);
  const MInt32 h = static_cast<MInt32>(pDst->dwHeight);
  const MInt32 evenW = f.subX == 2 ? w & ~1 : w;
  const MInt32 evenH = f.subY == 2 ? h & ~1 : h;
  // The strips are allocated first: a job that fails leaves the target
  // untouched.
  const MRECT edges[2] = {{evenW, 0, w, h}, {0, evenH, evenW, h}};
  MBITMAP strips[2];
  MLong result = MPP_OK;
  for (int i = 0; i < 2; ++i) {
    std::memset(&strips[i], 0, sizeof strips[i]);
    const MRECT& edge = edges[i];
    if (edge.left >= edge.right || edge.top >= edge.bottom || result != MPP_OK) continue;
    strips[i].dwSpaceID = pDst->dwSpaceID;
    strips[i].dwWidth = static_cast<MDWord>(edge.right - edge.left);
    strips[i].dwHeight = static_cast<MDWord>(edge.bottom - edge.top);
    result = MBitmapAlloc(strips[i]);
  }
  if (result == MPP_OK && evenW > 0 && evenH > 0) {
    const MRECT inner = {0, 0, evenW, evenH};
    result = ProcessRows(rows, &inner);
  }
  for (int i = 0; i < 2; ++i) {
    if (strips[i].pPlane[0] == nullptr) continue;
    if (result == MPP_OK) {
      result = MPProcessEx(hJob, strips[i].pPlane, &edges[i], &edges[i], strips[i].lPitch, ppSrcPlane,
                           plSrcPitch);
      if (result == MPP_OK) CopyWindowIntoContainer(strips[i], *pDst, edges[i]);
    }
    MBitmapFree(strips[i]);
  }
  return result;
}

MLong CPostProcess::DoPostProcess(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst) {
  return RunOnContainers(*this, pSrc, pDst,
                         [this](MBITMAP* s, MBITMAP* d) { return RunJob(s, d, true); });
}

MLong CPostProcess::DoPostProcess(TRNX_OFFSCREEN* pSrc, TRNX_OFFSCREEN* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return MPP_ERR_PARAM;
  MBITMAP src;
  MBITMAP dst;
  MLong result = BuildMBITMAP(*pSrc, &src);
  if (result != MPP_OK) return result;
  result = BuildMBITMAP(*pDst, &dst);
  if (result != MPP_OK) return result;
  return DoPostProcess(&src, &dst);
}

MLong CPostProcess::DoPostProcess(MBITMAP* pSrc, TRNX_OFFSCREEN* pDst) {
  if (pDst == nullptr) return MPP_ERR_PARAM;
  MBITMAP dst;
  const MLong result = BuildMBITMAP(*pDst, &dst);
  if (result != MPP_OK) return result;
  return DoPostProcess(pSrc, &dst);
}

MLong CPostProcess::DoPostProcess(TRNX_OFFSCREEN* pSrc, MBITMAP* pDst) {
  if (pSrc == nullptr) return MPP_ERR_PARAM;
  MBITMAP src;
  const MLong result = BuildMBITMAP(*pSrc, &src);
  if (result != MPP_OK) return result;
  return DoPostProcess(&src, pDst);
}

MLong CPostProcess::DoPostProcess(CBitmap* pSrc, CBitmap* pDst) {
  if (pSrc == nullptr || pDst == nullptr) return MPP_ERR_PARAM;
  TRNX_OFFSCREEN src;
  TRNX_OFFSCREEN dst;
  std::memset(&src, 0, sizeof src);
  std::memset(&dst, 0, sizeof dst);
  pSrc->getTrnxOffScreen(&src);
  pDst->getTrnxOffScreen(&dst);
  return DoPostProcess(&src, &dst);
}

MLong CPostProcess::DoPostProcessCrop(MBITMAP* pSrc, MBITMAP* pDst, __tag_rect rcSrc) {
  return RunCropJob(pSrc, pDst, rcSrc, false);
}

MLong CPostProcess::RunCropJob(MBITMAP* pSrc, MBITMAP* pDst, __tag_rect rcSrc, bool bContainerDst) {
  if (pSrc == nullptr || pDst == nullptr) return MPP_ERR_PARAM;
  MLong result = checkFormat(pSrc->dwSpaceID);
  if (result != MPP_OK) return result;
  zul::LogInfo("DoPostProcessCrop SrcRect[%ld,%ld,%ld,%ld]", static_cast<long>(rcSrc.left),
               static_cast<long>(rcSrc.right), static_cast<long>(rcSrc.top),
               static_cast<long>(rcSrc.bottom));
  result = checkFormat(pDst->dwSpaceID);
  if (result != MPP_OK) return result;
  // The moved planes must stay inside the source.
  if (rcSrc.left < 0 || rcSrc.top < 0 || rcSrc.left >= rcSrc.right ||
      rcSrc.top >= rcSrc.bottom || static_cast<MInt64>(rcSrc.right) > pSrc->dwWidth ||
      static_cast<MInt64>(rcSrc.bottom) > pSrc->dwHeight) {
    zul::LogError("DoPostProcessCrop rect outside the source %ldx%ld",
                  static_cast<long>(pSrc->dwWidth), static_cast<long>(pSrc->dwHeight));
    return MPP_ERR_PARAM;
  }
  zul::LogInfo("DoPostProcess3********in*********");

  MPIXELINFO src = {pSrc->dwSpaceID, static_cast<MDWord>(rcSrc.right - rcSrc.left),
                    static_cast<MDWord>(rcSrc.bottom - rcSrc.top), nullptr};
  MPIXELINFO dst = {pDst->dwSpaceID, pDst->dwWidth, pDst->dwHeight, nullptr};
  MPPPARAM param;
  std::memset(&param, 0, sizeof param);
  param.dwResampleMode = m_dwResampleMode;
  param.dwDirection = m_dwDirection;
  param.dwStripMode = 0;
  param.dwBlockMode = m_dwBlockMode;
  param.dwFitMode = m_dwFitMode;
  param.bDither = m_bDither;
  param.dwAlpha = m_dwAlpha;
  zul::LogDebug("DoPostProcessCrop m_dwDirection:%d,%d", static_cast<int>(m_dwDirection), 3);

  MPPHandle handle = nullptr;
  result = CreateLoggedJob(dst, src, param, &handle);
  if (result != MPP_OK) return result;
  zul::LogVerbose(
      "DoPostProcessCrop SRC SIZE{%d, %d}, PLANE{%p, %p, %p}, PITCH{%d, %d, %d}, FORMAT:%x",
      static_cast<int>(pSrc->dwWidth), static_cast<int>(pSrc->dwHeight),
      static_cast<void*>(pSrc->pPlane[0]), static_cast<void*>(pSrc->pPlane[1]),
      static_cast<void*>(pSrc->pPlane[2]), static_cast<int>(pSrc->lPitch[0]),
      static_cast<int>(pSrc->lPitch[1]), static_cast<int>(pSrc->lPitch[2]),
      static_cast<unsigned>(pSrc->dwSpaceID));
  zul::LogInfo(
      "DoPostProcessCrop DST SIZE{%d, %d}, PLANE{%ld, %p, %p}, PITCH{%d, %d, %d}, FORMAT:%x",
      static_cast<int>(pDst->dwWidth), static_cast<int>(pDst->dwHeight),
      PtrAsLong(pDst->pPlane[0]), static_cast<void*>(pDst->pPlane[1]),
      static_cast<void*>(pDst->pPlane[2]), static_cast<int>(pDst->lPitch[0]),
      static_cast<int>(pDst->lPitch[1]), static_cast<int>(pDst->lPitch[2]),
      static_cast<unsigned>(pDst->dwSpaceID));

  MDWord hf = 1, vf = 1, bits = 8, planes = 1, unit = 1;
  MdUtilsFormatColorIDEx(pSrc->dwSpaceID, &hf, &vf, &bits, &planes, &unit);
  if (MdUtilsFormatColorIDEx(pDst->dwSpaceID, nullptr, nullptr, nullptr, nullptr, nullptr) !=
      MPP_OK) {
    zul::LogError("MdUtilsFormatColorIDEx failed");
  }
  zul::LogInfo("start offset2 ppDst[%ld,%ld,%ld]", PtrAsLong(pDst->pPlane[0]),
               PtrAsLong(pDst->pPlane[1]), PtrAsLong(pDst->pPlane[2]));
  zul::LogInfo("DoPostProcessCrop start offset ppSrc,dwSrcPlanes:%d", static_cast<int>(planes));
  if (hf == 0) hf = 1;
  if (vf == 0) vf = 1;

  const MInt64 left = rcSrc.left;
  const MInt64 top = rcSrc.top;
  const MInt64 bytesPerSample = bits / 8;
  MByte* moved[3] = {pSrc->pPlane[0], pSrc->pPlane[1], pSrc->pPlane[2]};
  if (moved[0] != nullptr) {
    moved[0] += static_cast<ptrdiff_t>(top * pSrc->lPitch[0] + left * bytesPerSample);
  }
  if (planes == 3) {
    const bool semiPlanar = pSrc->dwSpaceID == MPAF_NV21 || pSrc->dwSpaceID == MPAF_NV12;
    const MInt64 chromaX = semiPlanar ? bytesPerSample * unit * (left / hf)
                                      : bytesPerSample * ((left * unit) / hf);
    for (int i = 1; i < 3; ++i) {
      if (moved[i] != nullptr) {
        moved[i] += static_cast<ptrdiff_t>((top / vf) * pSrc->lPitch[i] + chromaX);
      }
    }
    if (semiPlanar) {
      zul::LogInfo("DoPostProcessCrop start offset ppSrc[%p,%p,%p]", static_cast<void*>(moved[0]),
                   static_cast<void*>(moved[1]), static_cast<void*>(moved[2]));
    } else {
      zul::LogInfo(
          "DoPostProcessCrop2 start offset ppSrc[%p,%p,%p,%p],dwXPitchSrc:%ld,dwSrcSX:%ld,"
          "dwSrcSY:%ld,dwSrcBitCount:%ld",
          static_cast<void*>(moved[0]), static_cast<void*>(moved[1]),
          static_cast<void*>(moved[2]), static_cast<void*>(nullptr),
          static_cast<long>(chromaX), static_cast<long>(hf), static_cast<long>(vf),
          static_cast<long>(bits));
    }
  }

  const MDWord start = MGetCurTimeStamp();
  result = ProcessTarget(handle, dst, src, param, pDst, moved, pSrc->lPitch, bContainerDst);
  zul::LogInfo("DoPostProcessCrop cost:%ld", static_cast<long>(MGetCurTimeStamp() - start));
  MPPDestroy(handle);
  return result;
}

MLong CPostProcess::DoPostProcessCrop(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst, __tag_rect rcSrc) {
  return RunOnContainers(*this, pSrc, pDst, [this, rcSrc](MBITMAP* s, MBITMAP* d) {
    return RunCropJob(s, d, rcSrc, true);
  });
}

MLong CPostProcess::BuildMBITMAP(TRNX_OFFSCREEN& offscreen, MBITMAP* pMBitmap) {
  if (pMBitmap == nullptr) return MPP_ERR_PARAM;
  pMBitmap->dwWidth = static_cast<MDWord>(offscreen.i32Width);
  pMBitmap->dwHeight = static_cast<MDWord>(offscreen.i32Height);
  for (int i = 0; i < 3; ++i) pMBitmap->lPitch[i] = offscreen.pi32Pitch[i];
  MDWord id = 0;
  if (!zul::SpaceIdOfOffscreenCode(offscreen.u32PixelArrayFormat, &id)) return MPP_ERR_FORMAT;
  pMBitmap->dwSpaceID = id;
  MByte** off = offscreen.ppu8Plane;
  pMBitmap->pPlane[0] = off[0];
  if (offscreen.u32PixelArrayFormat == TRNX_PAF_NV12) {
    pMBitmap->pPlane[1] = off[1];
    pMBitmap->pPlane[2] = off[1] ? off[1] + 1 : nullptr;
  } else if (offscreen.u32PixelArrayFormat == TRNX_PAF_NV21) {
    pMBitmap->pPlane[1] = off[1] ? off[1] + 1 : nullptr;
    pMBitmap->pPlane[2] = off[1];
  } else {
    pMBitmap->pPlane[1] = off[1];
    pMBitmap->pPlane[2] = off[2];
  }
  return MPP_OK;
}

MLong CPostProcess::BuildTRNXOFFSCREEN(MBITMAP* pMBitmap, TRNX_OFFSCREEN& offscreen) {
  if (pMBitmap == nullptr) return MPP_ERR_PARAM;
  offscreen.i32Width = static_cast<MLong>(pMBitmap->dwWidth);
  offscreen.i32Height = static_cast<MLong>(pMBitmap->dwHeight);
  for (int i = 0; i < 3; ++i) offscreen.pi32Pitch[i] = pMBitmap->lPitch[i];
  MDWord code = 0;
  if (!zul::OffscreenCodeOfSpaceId(pMBitmap->dwSpaceID, &code)) return MPP_ERR_FORMAT;
  offscreen.u32PixelArrayFormat = code;
  offscreen.ppu8Plane[0] = pMBitmap->pPlane[0];
  if (pMBitmap->dwSpaceID == MPAF_NV21) {
    offscreen.ppu8Plane[1] = pMBitmap->pPlane[2];
    offscreen.ppu8Plane[2] = nullptr;
  } else if (pMBitmap->dwSpaceID == MPAF_NV12) {
    offscreen.ppu8Plane[1] = pMBitmap->pPlane[1];
    offscreen.ppu8Plane[2] = pMBitmap->pPlane[1] ? pMBitmap->pPlane[1] + 1 : nullptr;
  } else {
    offscreen.ppu8Plane[1] = pMBitmap->pPlane[1];
    offscreen.ppu8Plane[2] = pMBitmap->pPlane[2];
  }
  return MPP_OK;
}

MLong CPostProcess::MdUtilsFormatColorIDEx(MDWord dwSpaceID, MDWord* pdwHFactor,
                                           MDWord* pdwVFactor, MDWord* pdwBitCount,
                                           MDWord* pdwPlanes, MDWord* pdwUnit) {
  zul::LogInfo("MdUtilsFormatColorIDEx:%ld,%ld,%ld", static_cast<long>(dwSpaceID),
               static_cast<long>(MPAF_NV21), static_cast<long>(MPAF_I422H));
  // Ids of other families are answered as semi-planar 4:2:0.
  MDWord h = 2, v = 2, bits = 8, planes = 3, unit = 2;
  const MDWord family = dwSpaceID >> 28;
  zul::PixelFormat f;
  bool known = true;
  if (family == 1 || family == 3) {
    known = zul::DescribePixelFormat(dwSpaceID, &f);
  } else if (family == 6) {
    // Every grey id is described as the plain 8-bit one.
    known = zul::DescribePixelFormat(MPAF_GRAY8, &f);
  } else if (family == 5) {
    // The named YUV formats only.
    const zul::PixelFormat* named = zul::FindNamedFormat(dwSpaceID);
    known = named != nullptr;
    if (known) f = *named;
  }
  if (!known) return MPP_ERR_FORMAT;
  if (family == 1 || family == 3 || family == 5 || family == 6) {
    // Chroma factors and units are those of separate planes; formats with
    // all samples in plane 0 give 1.
    const bool planar = f.arrangement == zul::kArrangePlanar;
    h = planar ? f.subX : 1;
    v = planar ? f.subY : 1;
    bits = f.bitsPerPixel;
    planes = static_cast<MDWord>(zul::PlaneCount(f));
    unit = 1;
  }
  if (pdwHFactor) *pdwHFactor = h;
  if (pdwVFactor) *pdwVFactor = v;
  if (pdwBitCount) *pdwBitCount = bits;
  if (pdwPlanes) *pdwPlanes = planes;
  if (pdwUnit) *pdwUnit = unit;
  return MPP_OK;
}

namespace {

// The ids the adapter allocates planes for, and the format whose geometry
// lays them out.
const struct {
  MDWord id;
  MDWord layoutAs;
} kAllocatable[] = {
    {MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5},
    {MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8},
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8},
    {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8},
    {MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8},
    {MPAF_RGB32_A8R8G8B8, MPAF_RGB32_A8R8G8B8},
    {MPAF_RGB32_A8B8G8R8, MPAF_RGB32_A8B8G8R8},
    {MPAF_RGB32_R8G8B8A8, MPAF_RGB32_R8G8B8A8},
    {MPAF_RGB32_B8G8R8A8, MPAF_RGB32_B8G8R8A8},
    {MPAF_YUV444_YUV, MPAF_YUV444_YUV},
    {MPAF_YUV444_YVU, MPAF_YUV444_YVU},
    // Laid out with three bytes per pixel, as the packed 4:4:4 ids.
    {MPAF_Y1VY0U, MPAF_YUV444_YVU},
    {MPAF_YUV444_UVY, MPAF_YUV444_UVY},
    {MPAF_YUV444_VUY, MPAF_YUV444_VUY},
    {MPAF_YUV444_YUV | MPAF_BT601_FULL, MPAF_YUV444_YUV},
    {MPAF_YUV444_YVU | MPAF_BT601_FULL, MPAF_YUV444_YVU},
    {MPAF_YUV444_UVY | MPAF_BT601_FULL, MPAF_YUV444_UVY},
    {MPAF_YUYV, MPAF_YUYV},
    {MPAF_YVYU, MPAF_YVYU},
    {MPAF_UYVY, MPAF_UYVY},
    {MPAF_VYUY, MPAF_VYUY},
    {MPAF_YUYV | MPAF_BT601_FULL, MPAF_YUYV},
    {MPAF_YVYU | MPAF_BT601_FULL, MPAF_YVYU},
    {MPAF_UYVY | MPAF_BT601_FULL, MPAF_UYVY},
    {MPAF_VYUY | MPAF_BT601_FULL, MPAF_VYUY},
    {MPAF_I444, MPAF_I444},
    {MPAF_I444 | MPAF_BT601_FULL, MPAF_I444},
    {MPAF_I422H, MPAF_I422H},
    {MPAF_I422H | MPAF_BT601_FULL, MPAF_I422H},
    {MPAF_I420, MPAF_I420},
    {MPAF_YV12, MPAF_YV12},
    {MPAF_I420 | MPAF_BT601_FULL, MPAF_I420},
    {MPAF_YV12 | MPAF_BT601_FULL, MPAF_YV12},
    {MPAF_NV21, MPAF_NV21},
    {MPAF_NV12, MPAF_NV12},
    {MPAF_NV21 | MPAF_BT601_FULL, MPAF_NV21},
    {MPAF_NV12 | MPAF_BT601_FULL, MPAF_NV12},
    {MPAF_I422V, MPAF_I422V},
    {MPAF_I422V | MPAF_BT601_FULL, MPAF_I422V},
};

}  // namespace

MLong CPostProcess::MBitmapAlloc(MBITMAP& bitmap) {
  for (int i = 0; i < 3; ++i) {
    bitmap.lPitch[i] = 0;
    bitmap.pPlane[i] = nullptr;
  }
  MDWord layoutAs = 0;
  for (const auto& e : kAllocatable) {
    if (e.id == bitmap.dwSpaceID) layoutAs = e.layoutAs;
  }
  zul::PixelFormat f;
  if (layoutAs == 0 || !zul::DescribePixelFormat(layoutAs, &f)) return MPP_ERR_FORMAT;
  const zul::PlaneLayout layout =
      zul::LayOutPlanes(f, bitmap.dwWidth, bitmap.dwHeight, zul::kPitchWordAligned);
  if (layout.size <= 0 || layout.size > INT32_MAX) return MPP_ERR_NOMEM;
  MByte* buffer = static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(layout.size)));
  if (buffer == nullptr) return MPP_ERR_NOMEM;
  std::memset(buffer, 0, static_cast<size_t>(layout.size));
  bitmap.pPlane[0] = buffer;
  for (int i = 0; i < 3; ++i) {
    bitmap.lPitch[i] = static_cast<MInt32>(layout.pitch[i]);
    if (i > 0 && layout.offset[i] >= 0) bitmap.pPlane[i] = buffer + layout.offset[i];
  }
  return MPP_OK;
}

MLong CPostProcess::MBitmapFree(MBITMAP& bitmap) {
  if (bitmap.pPlane[0] != nullptr) {
    MMemFree(nullptr, bitmap.pPlane[0]);
    bitmap.pPlane[0] = nullptr;
  }
  return MPP_OK;
}
