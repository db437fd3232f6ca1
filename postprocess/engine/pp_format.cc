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

void SetPlanar(PPFormat* f, uint32_t cls, uint32_t subX, uint32_t subY, bool vFirst) {
  f->dwClass = cls;
  f->dwBitsPerPixel = 8;
  f->dwPlanes = 3;
  f->bInterleaved = 0;
  f->lUnit[0] = f->lUnit[1] = f->lUnit[2] = 1;
  f->dwSubX[0] = f->dwSubY[0] = 1;
  f->dwSubX[1] = f->dwSubX[2] = subX;
  f->dwSubY[1] = f->dwSubY[2] = subY;
  f->bVFirst = vFirst ? 1u : 0u;
}

void SetSemiPlanar(PPFormat* f, uint32_t cls, uint32_t subY, bool vFirst) {
  f->dwClass = cls;
  f->dwBitsPerPixel = 8;
  f->dwPlanes = 3;
  f->bInterleaved = 0;
  f->lUnit[0] = 1;
  f->lUnit[1] = f->lUnit[2] = 2;
  f->dwSubX[0] = f->dwSubY[0] = 1;
  f->dwSubX[1] = f->dwSubX[2] = 2;
  f->dwSubY[1] = f->dwSubY[2] = subY;
  f->bVFirst = vFirst ? 1u : 0u;
}

void SetInterleaved(PPFormat* f, uint32_t cls, uint32_t bits, int32_t unitY, int32_t unitC,
                    uint32_t subX, uint32_t offY, uint32_t offU, uint32_t offV) {
  f->dwClass = cls;
  f->dwBitsPerPixel = bits;
  f->dwPlanes = 1;
  f->bInterleaved = 1;
  f->lUnit[0] = unitY;
  f->lUnit[1] = f->lUnit[2] = unitC;
  f->dwSubX[0] = f->dwSubY[0] = 1;
  f->dwSubX[1] = f->dwSubX[2] = subX;
  f->dwSubY[1] = f->dwSubY[2] = 1;
  f->dwOffset[0] = offY;
  f->dwOffset[1] = offU;
  f->dwOffset[2] = offV;
}

MRESULT ParseRgb(uint32_t id, PPFormat* f) {
  const uint32_t sizeCode = (id >> 24) & 0xF;
  uint32_t bits;
  switch (sizeCode) {
    case 5: bits = 16; break;
    case 6: bits = 24; break;
    case 7: bits = 32; break;
    default: return MPP_ERR_FORMAT;
  }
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
  f->dwClass = kClassRgb;
  f->dwBitsPerPixel = bits;
  f->dwPlanes = 1;
  f->bInterleaved = 1;
  f->lUnit[0] = f->lUnit[1] = f->lUnit[2] = static_cast<int32_t>(bits / 8);
  f->dwSubX[0] = f->dwSubX[1] = f->dwSubX[2] = 1;
  f->dwSubY[0] = f->dwSubY[1] = f->dwSubY[2] = 1;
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

MRESULT ParseFamily5(uint32_t id, PPFormat* f) {
  const uint32_t bare = id & ~0x3000u;
  const uint32_t layout = (bare >> 8) & 0xF;
  switch (bare) {
    case 0x50000811: SetPlanar(f, kClassI420, 2, 2, false); return MPP_OK;
    case 0x50000810: SetPlanar(f, kClassI422H, 2, 1, false); return MPP_OK;
    case 0x50000801: SetPlanar(f, kClassI422V, 1, 2, false); return MPP_OK;
    case 0x50000800: SetPlanar(f, kClassI444, 1, 1, false); return MPP_OK;
    case 0x50000A11: SetPlanar(f, kClassYv12, 2, 2, true); return MPP_OK;
    case 0x50000A10: SetPlanar(f, kClassYv16H, 2, 1, true); return MPP_OK;
    case 0x50000A01: SetPlanar(f, kClassYv16V, 1, 2, true); return MPP_OK;
    case 0x50000A00: SetPlanar(f, kClassYv24, 1, 1, true); return MPP_OK;
    default: break;
  }
  if ((bare & 0x0FFFF0FFu) == 0x10 && layout < 8) {
    // Packed 4:2:2: Y0 U Y1 V, Y0 V Y1 U, U Y0 V Y1, V Y0 U Y1; odd layouts
    // store Y1 before Y0.
    static const uint32_t kClass[8] = {kClassYuyv, kClassYuyvTwin, kClassYvyu, kClassYvyuTwin,
                                       kClassUyvy, kClassUyvyTwin, kClassVyuy, kClassVyuyTwin};
    static const uint32_t kOff[4][3] = {{0, 1, 3}, {0, 3, 1}, {1, 0, 2}, {1, 2, 0}};
    const uint32_t k = layout >> 1;
    SetInterleaved(f, kClass[layout], 16, 2, 4, 2, kOff[k][0], kOff[k][1], kOff[k][2]);
    f->bLumaSwapped = layout & 1u;
    return MPP_OK;
  }
  if ((bare & 0x0FFFF0FFu) == 0 && layout < 8 && (layout & 1u) == 0) {
    // Packed 4:4:4: Y U V, Y V U, U V Y, V U Y.
    static const uint32_t kOff[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};
    const uint32_t k = layout >> 1;
    SetInterleaved(f, kClassPacked444, 24, 3, 3, 1, kOff[k][0], kOff[k][1], kOff[k][2]);
    return MPP_OK;
  }
  if ((bare & 0x0FFF0000u) == 0 && layout >= 8 && (layout & 0x5u) == 0) {
    const uint32_t subY = (bare & 0xF) + 1;
    const uint32_t subX = ((bare >> 4) & 0xF) + 1;
    const bool vFirst = (layout & 0x2u) != 0;
    SetPlanar(f, vFirst ? kClassPlanarGenericVFirst : kClassPlanarGeneric, subX, subY, vFirst);
    return MPP_OK;
  }
  return MPP_ERR_FORMAT;
}

MRESULT ParseFamily7(uint32_t id, PPFormat* f) {
  switch (id & ~0x3000u) {
    case 0x70000002: SetSemiPlanar(f, kClassNv21, 2, true); return MPP_OK;
    case 0x70000003: SetSemiPlanar(f, kClassNv12, 2, false); return MPP_OK;
    case 0x70000004: SetSemiPlanar(f, kClassYuv422Sp, 1, false); return MPP_OK;
    case 0x70000005: SetSemiPlanar(f, kClassYuv422SpVu, 1, true); return MPP_OK;
    case 0x70000008:
      // Y0 Y1 U V: the luma pair shares a four-byte unit (see LumaOffset).
      SetInterleaved(f, kClassY0Y1UV, 16, 2, 4, 2, 0, 2, 3);
      return MPP_OK;
    case 0x70000009: SetInterleaved(f, kClassYuvx, 32, 4, 4, 1, 0, 1, 2); return MPP_OK;
    default: return MPP_ERR_FORMAT;
  }
}

}  // namespace

MRESULT ParseSpaceId(uint32_t id, PPFormat* f) {
  std::memset(f, 0, sizeof(*f));
  f->dwSpaceID = id;
  MRESULT r = MPP_ERR_FORMAT;
  switch (id >> 28) {
    case 1:
    case 3:
      r = ParseRgb(id, f);
      break;
    case 4:
      if (id == MPAF_INDEXED1 || id == MPAF_INDEXED4 || id == MPAF_INDEXED8) {
        f->dwClass = kClassIndexed;
        f->dwBitsPerPixel = id == MPAF_INDEXED1 ? 1 : (id == MPAF_INDEXED4 ? 4 : 8);
        f->dwPlanes = 1;
        f->bInterleaved = 1;
        f->lUnit[0] = f->lUnit[1] = f->lUnit[2] = 1;
        f->dwSubX[0] = f->dwSubX[1] = f->dwSubX[2] = 1;
        f->dwSubY[0] = f->dwSubY[1] = f->dwSubY[2] = 1;
        f->dwMaskWidth[0] = f->dwMaskWidth[1] = f->dwMaskWidth[2] = 8;
        r = MPP_OK;
      }
      break;
    case 5:
      r = ParseFamily5(id, f);
      break;
    case 6:
      if (((id >> 24) & 0xF) == 4) {
        f->dwClass = kClassGrey;
        f->dwBitsPerPixel = 8;
        f->dwPlanes = 1;
        f->bInterleaved = 0;
        f->lUnit[0] = f->lUnit[1] = f->lUnit[2] = 1;
        f->dwSubX[0] = f->dwSubX[1] = f->dwSubX[2] = 1;
        f->dwSubY[0] = f->dwSubY[1] = f->dwSubY[2] = 1;
        r = MPP_OK;
      }
      break;
    case 7:
      r = ParseFamily7(id, f);
      break;
    default:
      break;
  }
  if (r != MPP_OK) return r;
  if (!IsRgbSide(*f)) f->dwStandard = (id >> 12) & 3u;
  return MPP_OK;
}

}  // namespace pp
}  // namespace zul
