#include "zul/codec/post_process.h"

#include <cstdint>
#include <cstring>

#include "platform/log_internal.h"
#include "zul/mpp.h"
#include "zul/zul_mem.h"
#include "zul/zul_time.h"

namespace {

constexpr MDWord kNv21 = 0x70000002;
constexpr MDWord kNv12 = 0x70000003;

inline long PtrAsLong(const void* p) { return static_cast<long>(reinterpret_cast<intptr_t>(p)); }

// Offscreen pixel-format codes and engine colour-space ids, used both ways.
const struct {
  MDWord code;
  MDWord id;
} kCodeToId[] = {
    {TRNX_PAF_RGB16_B5G6R5, 0x15001454},  {TRNX_PAF_RGB16_R5G6B5, 0x15000454},
    {TRNX_PAF_RGB24_B8G8R8, 0x16001777},  {TRNX_PAF_RGB24_R8G8B8, 0x16000777},
    {TRNX_PAF_RGB32_B8G8R8, 0x17001777},  {TRNX_PAF_RGB32_A8B8G8R8, 0x37001777},
    {TRNX_PAF_RGB32_R8G8B8, 0x17000777},  {TRNX_PAF_RGB32_A8R8G8B8, 0x37000777},
    {TRNX_PAF_YUV444_YUV, 0x50000000},    {TRNX_PAF_YUV444_LAYOUT2, 0x50000200},
    {TRNX_PAF_YUV444_LAYOUT4, 0x50000400}, {TRNX_PAF_YUV444_LAYOUT6, 0x50000600},
    {TRNX_PAF_YUYV, 0x50000010},          {TRNX_PAF_YVYU, 0x50000210},
    {TRNX_PAF_UYVY, 0x50000410},          {TRNX_PAF_YUV422_LAYOUT6, 0x50000610},
    {TRNX_PAF_I420, 0x50000811},          {TRNX_PAF_I422V, 0x50000801},
    {TRNX_PAF_I422H, 0x50000810},         {TRNX_PAF_I444, 0x50000800},
    {TRNX_PAF_YUV420_LAYOUTA, 0x50000a11}, {TRNX_PAF_NV12, 0x70000003},
    {TRNX_PAF_NV21, 0x70000002},
};

bool IdOfCode(MDWord code, MDWord* id) {
  for (const auto& e : kCodeToId) {
    if (e.code == code) {
      *id = e.id;
      return true;
    }
  }
  return false;
}

bool CodeOfId(MDWord id, MDWord* code) {
  for (const auto& e : kCodeToId) {
    if (e.id == id) {
      *code = e.code;
      return true;
    }
  }
  return false;
}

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
// counts and bytes per row, rounded down as the container layouts are.
struct LayoutPlanes {
  int count;
  MByte* start[3];
  MLong pitch[3];
  MLong rows[3];
  MLong rowBytes[3];
};

struct Subsampling {
  bool horizontal;
  bool vertical;
};

Subsampling SubsamplingOf(MDWord id) {
  switch (id) {
    case 0x50000811:
    case kNv21:
    case kNv12:
      return {true, true};
    case 0x50000010:
    case 0x50000810:
      return {true, false};
    case 0x50000801:
      return {false, true};
    default:
      return {false, false};
  }
}

bool NeedsEvenPadding(const MBITMAP& b) {
  const Subsampling s = SubsamplingOf(b.dwSpaceID);
  return (s.horizontal && (b.dwWidth & 1u)) || (s.vertical && (b.dwHeight & 1u));
}

// Row geometry of the id at w x h; `ceilChroma` gives the sizes the engine
// works with instead of the container's rounded-down ones.
LayoutPlanes PlanesOf(const MBITMAP& b, bool ceilChroma) {
  const MLong w = static_cast<MLong>(b.dwWidth);
  const MLong h = static_cast<MLong>(b.dwHeight);
  const MLong cw = ceilChroma ? (w + 1) / 2 : w / 2;
  const MLong ch = ceilChroma ? (h + 1) / 2 : h / 2;
  LayoutPlanes p = {};
  p.start[0] = b.pPlane[0];
  p.pitch[0] = b.lPitch[0];
  p.rows[0] = h;
  p.rowBytes[0] = w;
  p.count = 3;
  switch (b.dwSpaceID) {
    case 0x50000811:
      p.rows[1] = p.rows[2] = ch;
      p.rowBytes[1] = p.rowBytes[2] = cw;
      break;
    case kNv21:
    case kNv12:
      p.count = 2;
      p.rows[1] = ch;
      // The container's chroma row holds as many bytes as its pitch, w.
      p.rowBytes[1] = ceilChroma ? 2 * cw : w;
      break;
    case 0x50000010:
      p.count = 1;
      p.rowBytes[0] = ceilChroma ? 4 * cw : 2 * w;
      break;
    case 0x50000810:
      p.rows[1] = p.rows[2] = h;
      p.rowBytes[1] = p.rowBytes[2] = cw;
      break;
    case 0x50000801:
      p.rows[1] = p.rows[2] = ch;
      p.rowBytes[1] = p.rowBytes[2] = w;
      break;
    default:
      p.rows[1] = p.rows[2] = h;
      p.rowBytes[1] = p.rowBytes[2] = w;
      break;
  }
  if (p.count == 2) {
    const bool vuFirst = b.dwSpaceID == kNv21;
    p.start[1] = vuFirst ? b.pPlane[2] : b.pPlane[1];
    p.pitch[1] = vuFirst ? b.lPitch[2] : b.lPitch[1];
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
  for (int i = 0; i < padded.count; ++i) {
    MByte* base = padded.start[i];
    if (base == nullptr) continue;
    const MLong pitch = padded.pitch[i];
    const MLong unit = (id == kNv21 || id == kNv12) && i == 1 ? 2 : 1;
    for (MLong r = 0; r < have.rows[i] && r < padded.rows[i]; ++r) {
      MByte* row = base + static_cast<ptrdiff_t>(r) * pitch;
      if (id == 0x50000010 && i == 0) {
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

MLong CPostProcess::DoPostProcess(MBITMAP* pSrc, MBITMAP* pDst) {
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
  result = MPProcess(handle, pDst->pPlane, nullptr, pDst->lPitch, pSrc->pPlane, pSrc->lPitch);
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

  MBITMAP paddedSrc = src;
  MBITMAP paddedDst = dst;
  const bool padSrc = NeedsEvenPadding(src) && src.pPlane[0] != nullptr;
  const bool padDst = NeedsEvenPadding(dst) && dst.pPlane[0] != nullptr;
  if (padSrc) {
    MLong r = pp.MBitmapAlloc(paddedSrc);
    if (r != MPP_OK) return r;
    const LayoutPlanes have = PlanesOf(src, false);
    const LayoutPlanes padded = PlanesOf(paddedSrc, true);
    CopyCommonPlanes(have, padded);
    ReplicatePaddedEdges(src.dwSpaceID, have, padded);
  }
  if (padDst) {
    MLong r = pp.MBitmapAlloc(paddedDst);
    if (r != MPP_OK) {
      if (padSrc) pp.MBitmapFree(paddedSrc);
      return r;
    }
  }
  MLong result = job(&paddedSrc, &paddedDst);
  if (padDst) {
    if (result == MPP_OK) CopyCommonPlanes(PlanesOf(paddedDst, true), PlanesOf(dst, false));
    pp.MBitmapFree(paddedDst);
  }
  if (padSrc) pp.MBitmapFree(paddedSrc);
  return result;
}

}  // namespace

MLong CPostProcess::DoPostProcess(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst) {
  return RunOnContainers(*this, pSrc, pDst,
                         [this](MBITMAP* s, MBITMAP* d) { return DoPostProcess(s, d); });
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
    const bool semiPlanar = pSrc->dwSpaceID == kNv21 || pSrc->dwSpaceID == kNv12;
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
  result = MPProcess(handle, pDst->pPlane, nullptr, pDst->lPitch, moved, pSrc->lPitch);
  zul::LogInfo("DoPostProcessCrop cost:%ld", static_cast<long>(MGetCurTimeStamp() - start));
  MPPDestroy(handle);
  return result;
}

MLong CPostProcess::DoPostProcessCrop(ZUL_Bitmap* pSrc, ZUL_Bitmap* pDst, __tag_rect rcSrc) {
  return RunOnContainers(*this, pSrc, pDst, [this, rcSrc](MBITMAP* s, MBITMAP* d) {
    return DoPostProcessCrop(s, d, rcSrc);
  });
}

MLong CPostProcess::BuildMBITMAP(TRNX_OFFSCREEN& offscreen, MBITMAP* pMBitmap) {
  if (pMBitmap == nullptr) return MPP_ERR_PARAM;
  pMBitmap->dwWidth = static_cast<MDWord>(offscreen.i32Width);
  pMBitmap->dwHeight = static_cast<MDWord>(offscreen.i32Height);
  for (int i = 0; i < 3; ++i) pMBitmap->lPitch[i] = offscreen.pi32Pitch[i];
  MDWord id = 0;
  if (!IdOfCode(offscreen.u32PixelArrayFormat, &id)) return MPP_ERR_FORMAT;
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
  if (!CodeOfId(pMBitmap->dwSpaceID, &code)) return MPP_ERR_FORMAT;
  offscreen.u32PixelArrayFormat = code;
  offscreen.ppu8Plane[0] = pMBitmap->pPlane[0];
  if (pMBitmap->dwSpaceID == kNv21) {
    offscreen.ppu8Plane[1] = pMBitmap->pPlane[2];
    offscreen.ppu8Plane[2] = nullptr;
  } else if (pMBitmap->dwSpaceID == kNv12) {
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
               static_cast<long>(0x70000002), static_cast<long>(0x50000810));
  MDWord h = 2, v = 2, bits = 8, planes = 3, unit = 2;
  const MDWord family = dwSpaceID >> 28;
  if (family == 1 || family == 3) {
    const MDWord size = (dwSpaceID >> 24) & 0xF;
    if (size < 4 || size > 7) return MPP_ERR_FORMAT;
    h = v = 1;
    bits = 8 * (size - 3);
    planes = unit = 1;
  } else if (family == 6) {
    h = v = 1;
    bits = 8;
    planes = unit = 1;
  } else if (family == 5) {
    const MDWord id = dwSpaceID & ~0x3000u;
    unit = 1;
    switch (id) {
      case 0x50000000: case 0x50000200: case 0x50000400: case 0x50000600:
        h = v = 1; bits = 24; planes = 1;
        break;
      case 0x50000010: case 0x50000110: case 0x50000210: case 0x50000310:
      case 0x50000410: case 0x50000510: case 0x50000610: case 0x50000710:
        h = v = 1; bits = 16; planes = 1;
        break;
      case 0x50000800: case 0x50000a00: h = 1; v = 1; break;
      case 0x50000801: case 0x50000a01: h = 1; v = 2; break;
      case 0x50000803: h = 1; v = 4; break;
      case 0x50000810: case 0x50000a10: h = 2; v = 1; break;
      case 0x50000811: case 0x50000a11: h = 2; v = 2; break;
      case 0x50000813: h = 2; v = 4; break;
      case 0x50000820: h = 3; v = 1; break;
      case 0x50000830: h = 4; v = 1; break;
      default:
        return MPP_ERR_FORMAT;
    }
  }
  if (pdwHFactor) *pdwHFactor = h;
  if (pdwVFactor) *pdwVFactor = v;
  if (pdwBitCount) *pdwBitCount = bits;
  if (pdwPlanes) *pdwPlanes = planes;
  if (pdwUnit) *pdwUnit = unit;
  return MPP_OK;
}

MLong CPostProcess::MBitmapAlloc(MBITMAP& bitmap) {
  for (int i = 0; i < 3; ++i) {
    bitmap.lPitch[i] = 0;
    bitmap.pPlane[i] = nullptr;
  }
  // Row pitch of n bits, rounded up to whole 32-bit words.
  auto wordPitch = [](MInt64 bitsPerRow) { return ((bitsPerRow + 31) / 32) * 4; };
  const MInt64 w = bitmap.dwWidth;
  const MInt64 H = (static_cast<MInt64>(bitmap.dwHeight) + 3) & ~static_cast<MInt64>(3);
  const MDWord id = bitmap.dwSpaceID;
  MInt64 p0 = 0, p1 = 0, p2 = 0, size = 0;
  MDWord chromaRowDivisor = 1;
  switch (id) {
    case 0x15000454: case 0x15001454:
      p0 = wordPitch(w * 16); size = p0 * bitmap.dwHeight; break;
    case 0x16000777: case 0x16001777:
      p0 = wordPitch(w * 24); size = p0 * bitmap.dwHeight; break;
    case 0x17000777: case 0x17001777: case 0x37000777: case 0x37001777:
    case 0x37004777: case 0x37005777:
      p0 = wordPitch(w * 32); size = p0 * bitmap.dwHeight; break;
    case 0x50000000: case 0x50000200: case 0x50000310: case 0x50000400:
    case 0x50000600: case 0x50001000: case 0x50001200: case 0x50001400:
      p0 = wordPitch(w * 24); size = p0 * H; break;
    case 0x50000010: case 0x50000210: case 0x50000410: case 0x50000610:
    case 0x50001010: case 0x50001210: case 0x50001410: case 0x50001610:
      p0 = wordPitch(w * 16); size = p0 * H; break;
    case 0x50000800: case 0x50001800:
      p0 = p1 = p2 = wordPitch(w * 8); size = 3 * p0 * H; break;
    case 0x50000810: case 0x50001810:
      p0 = wordPitch(w * 8); p1 = p2 = p0 / 2; size = p0 * H + 2 * (p0 / 2) * H; break;
    case 0x50000811: case 0x50000a11: case 0x50001811: case 0x50001a11:
      p0 = wordPitch(w * 8); p1 = p2 = p0 / 2; size = p0 * H + 2 * (p0 / 2) * (H / 2);
      chromaRowDivisor = 2;
      break;
    case 0x70000002: case 0x70000003: case 0x70001002: case 0x70001003:
    case 0x50000801: case 0x50001801:
      p0 = p1 = p2 = wordPitch(w * 8); size = p0 * H + 2 * (H / 2) * p0;
      chromaRowDivisor = 2;
      break;
    default:
      return MPP_ERR_FORMAT;
  }
  if (size <= 0 || size > INT32_MAX) return MPP_ERR_NOMEM;
  MByte* buffer = static_cast<MByte*>(MMemAlloc(nullptr, static_cast<MDWord>(size)));
  if (buffer == nullptr) return MPP_ERR_NOMEM;
  std::memset(buffer, 0, static_cast<size_t>(size));
  bitmap.lPitch[0] = static_cast<MInt32>(p0);
  bitmap.lPitch[1] = static_cast<MInt32>(p1);
  bitmap.lPitch[2] = static_cast<MInt32>(p2);
  bitmap.pPlane[0] = buffer;
  if (id == 0x70000002 || id == 0x70001002) {
    bitmap.pPlane[2] = buffer + H * p0;
    bitmap.pPlane[1] = bitmap.pPlane[2] + 1;
  } else if (id == 0x70000003 || id == 0x70001003) {
    bitmap.pPlane[1] = buffer + H * p0;
    bitmap.pPlane[2] = bitmap.pPlane[1] + 1;
  } else {
    if (p1 != 0) bitmap.pPlane[1] = buffer + p0 * H;
    if (p2 != 0) bitmap.pPlane[2] = bitmap.pPlane[1] + (H / chromaRowDivisor) * p1;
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
