// Colour-space ids: parsing into format classes and plane layouts, and the
// exported table of the ids the adapter accepts.
#include <cstring>

#include "postprocess/engine/pp_engine_internal.h"
#include "zul/mpp.h"

ZUL_API extern const MDWord g_dwSpaceID[MPP_SPACE_ID_COUNT] = {
    MPAF_RGB16_R5G6B5,   MPAF_RGB16_B5G6R5,   MPAF_RGB24_R8G8B8,   MPAF_RGB24_B8G8R8,
    MPAF_RGB32_R8G8B8,   MPAF_RGB32_B8G8R8,   MPAF_RGB32_A8R8G8B8, MPAF_RGB32_A8B8G8R8,
    MPAF_RGB32_R8G8B8A8, MPAF_RGB32_B8G8R8A8, MPAF_YUV444_YUV,     MPAF_I420,
    MPAF_I422V,          MPAF_I422H,          MPAF_I444,           MPAF_NV21,
    MPAF_NV12,           MPAF_YUYV,           MPAF_YVYU,           MPAF_UYVY,
};

namespace zul {
namespace pp {

namespace {

// Channel masks of a packed RGB id: widths minus one in bits 8-11, 4-7 and
// 0-3; bit 12 reverses the order; family 3 puts the spare bits lowest.
MRESULT SetRgbMasks(uint32_t id, PPFormat* f) {
  const uint32_t bits = f->dwBitsPerPixel;
  const uint32_t wr = ((id >> 8) & 0xF) + 1;
  const uint32_t wg = ((id >> 4) & 0xF) + 1;
  const uint32_t wb = (id & 0xF) + 1;
  // Channels wider than the pixel would put mask bits outside it.
  if (wr + wg + wb > bits) return MPP_ERR_FORMAT;
  const bool reversed = (id & 0x1000u) != 0;
  const uint32_t base = (id >> 28) == 3 ? bits - (wr + wg + wb) : 0;
  uint32_t posR, posG, posB;
  if (!reversed) {
    posB = base;
    posG = base + wb;
    posR = base + wb + wg;
  } else {
    posR = base;
    posG = base + wr;
    posB = base + wr + wg;
  }
  f->bRgbReversed = reversed ? 1u : 0u;
  const uint32_t widths[3] = {wr, wg, wb};
  const uint32_t pos[3] = {posR, posG, posB};
  for (int c = 0; c < 3; ++c) {
    f->dwMaskWidth[c] = widths[c];
    f->dwMaskPos[c] = pos[c];
    f->dwMask[c] = ((widths[c] >= 32) ? 0xFFFFFFFFu : ((1u << widths[c]) - 1u)) << pos[c];
  }
  return MPP_OK;
}

}  // namespace

MRESULT ParseSpaceId(uint32_t id, PPFormat* f) {
  std::memset(f, 0, sizeof(*f));
  f->dwSpaceID = id;
  PixelFormat g;
  if (!DescribePixelFormat(id, &g)) return MPP_ERR_FORMAT;
  // The kernels handle RGB pixels of 16, 24 and 32 bits.
  if (g.formatClass == kClassRgb && g.bitsPerPixel < 16) return MPP_ERR_FORMAT;
  f->dwClass = g.formatClass;
  f->dwBitsPerPixel = g.bitsPerPixel;
  f->dwPlanes = static_cast<uint32_t>(PlaneCount(g));
  f->bInterleaved = g.arrangement == kArrangePacked ? 1u : 0u;
  f->lUnit[0] = g.unitY;
  f->lUnit[1] = f->lUnit[2] = g.unitC;
  f->dwSubX[0] = f->dwSubY[0] = 1;
  f->dwSubX[1] = f->dwSubX[2] = g.subX;
  f->dwSubY[1] = f->dwSubY[2] = g.subY;
  for (int i = 0; i < 3; ++i) f->dwOffset[i] = g.offset[i];
  f->bVFirst = g.vFirst ? 1u : 0u;
  f->bLumaSwapped = g.lumaSwapped ? 1u : 0u;
  if (g.formatClass == kClassRgb) return SetRgbMasks(id, f);
  if (g.formatClass == kClassIndexed) {
    f->dwMaskWidth[0] = f->dwMaskWidth[1] = f->dwMaskWidth[2] = 8;
    return MPP_OK;
  }
  f->dwStandard = (id >> 12) & 3u;
  return MPP_OK;
}

}  // namespace pp
}  // namespace zul
