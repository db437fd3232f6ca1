// The table of named pixel formats, the rules for the ids the table does
// not list, and the plane layouts derived from a format's geometry.
#include "postprocess/format/pixel_format_internal.h"

#include <cstdint>

namespace zul {

using namespace pp;  // the format classes

namespace {

constexpr PixelFormat Planar(MDWord id, FormatClass cls, uint8_t subX, uint8_t subY, bool vFirst) {
  return {id, cls, kArrangePlanar, subX, subY, 8, 1, 1, {0, 0, 0}, vFirst, false};
}
constexpr PixelFormat SemiPlanar(MDWord id, FormatClass cls, uint8_t subY, bool vFirst) {
  return {id, cls, kArrangeSemiPlanar, 2, subY, 8, 1, 2, {0, 0, 0}, vFirst, false};
}
constexpr PixelFormat Packed422(MDWord id, FormatClass cls, uint8_t offY, uint8_t offU, uint8_t offV,
                                bool lumaSwapped) {
  return {id, cls, kArrangePacked, 2, 1, 16, 2, 4, {offY, offU, offV}, false, lumaSwapped};
}
constexpr PixelFormat Packed444(MDWord id, uint8_t offY, uint8_t offU, uint8_t offV) {
  return {id, kClassPacked444, kArrangePacked, 1, 1, 24, 3, 3, {offY, offU, offV}, false, false};
}
constexpr PixelFormat Indexed(MDWord id, uint8_t bits) {
  return {id, kClassIndexed, kArrangePacked, 1, 1, bits, 1, 1, {0, 0, 0}, false, false};
}

// Every format the library names. Ids are listed without colour-standard
// bits; the planar ids with a chroma factor above 2 are the JPEG samplings
// the adapter describes.
constexpr PixelFormat kNamedFormats[] = {
    Planar(MPAF_I420, kClassI420, 2, 2, false),
    Planar(MPAF_I422H, kClassI422H, 2, 1, false),
    Planar(MPAF_I422V, kClassI422V, 1, 2, false),
    Planar(MPAF_I444, kClassI444, 1, 1, false),
    Planar(MPAF_YV12, kClassYv12, 2, 2, true),
    Planar(MPAF_YV16H, kClassYv16H, 2, 1, true),
    Planar(MPAF_YV16V, kClassYv16V, 1, 2, true),
    Planar(MPAF_YV24, kClassYv24, 1, 1, true),
    Planar(MPAF_PLANAR_H1V4, kClassPlanarGeneric, 1, 4, false),
    Planar(MPAF_PLANAR_H2V4, kClassPlanarGeneric, 2, 4, false),
    Planar(MPAF_PLANAR_H3V1, kClassPlanarGeneric, 3, 1, false),
    Planar(MPAF_PLANAR_H4V1, kClassPlanarGeneric, 4, 1, false),
    SemiPlanar(MPAF_NV21, kClassNv21, 2, true),
    SemiPlanar(MPAF_NV12, kClassNv12, 2, false),
    SemiPlanar(MPAF_YUV422_SP, kClassYuv422Sp, 1, false),
    SemiPlanar(MPAF_YUV422_SP_VU, kClassYuv422SpVu, 1, true),
    Packed422(MPAF_YUYV, kClassYuyv, 0, 1, 3, false),
    Packed422(MPAF_Y1UY0V, kClassYuyvTwin, 0, 1, 3, true),
    Packed422(MPAF_YVYU, kClassYvyu, 0, 3, 1, false),
    Packed422(MPAF_Y1VY0U, kClassYvyuTwin, 0, 3, 1, true),
    Packed422(MPAF_UYVY, kClassUyvy, 1, 0, 2, false),
    Packed422(MPAF_UY1VY0, kClassUyvyTwin, 1, 0, 2, true),
    Packed422(MPAF_VYUY, kClassVyuy, 1, 2, 0, false),
    Packed422(MPAF_VY1UY0, kClassVyuyTwin, 1, 2, 0, true),
    // Y0 Y1 U V: the luma pair shares a four-byte unit.
    Packed422(MPAF_Y0Y1UV, kClassY0Y1UV, 0, 2, 3, false),
    Packed444(MPAF_YUV444_YUV, 0, 1, 2),
    Packed444(MPAF_YUV444_YVU, 0, 2, 1),
    Packed444(MPAF_YUV444_UVY, 2, 0, 1),
    Packed444(MPAF_YUV444_VUY, 2, 1, 0),
    {MPAF_YUVX, kClassYuvx, kArrangePacked, 1, 1, 32, 4, 4, {0, 1, 2}, false, false},
    {MPAF_GRAY8, kClassGrey, kArrangeLumaOnly, 1, 1, 8, 1, 1, {0, 0, 0}, false, false},
    Indexed(MPAF_INDEXED1, 1),
    Indexed(MPAF_INDEXED4, 4),
    Indexed(MPAF_INDEXED8, 8),
};

inline MDWord Family(MDWord id) { return id >> 28; }

// Ids whose colour-standard bits belong to the format rather than to the id
// (RGB channel order, indexed) are looked up as they are.
inline MDWord WithoutStandard(MDWord id) {
  const MDWord family = Family(id);
  return family == 5 || family == 6 || family == 7 ? id & ~kColourStandardBits : id;
}

MInt64 Times(MInt64 a, MInt64 b) {
  constexpr MInt64 kMax = INT64_MAX;
  if (a <= 0 || b <= 0) return 0;
  return a > kMax / b ? kMax : a * b;
}

// Sum of two sizes that stays saturated once a size has saturated.
MInt64 Plus(MInt64 a, MInt64 b) {
  constexpr MInt64 kMax = INT64_MAX;
  return a > kMax - b ? kMax : a + b;
}

MInt64 Gcd(MInt64 a, MInt64 b) {
  while (b != 0) {
    const MInt64 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

inline MInt64 CeilDiv(MInt64 n, MInt64 d) { return n / d + (n % d != 0 ? 1 : 0); }

}  // namespace

const PixelFormat* FindNamedFormat(MDWord id) {
  const MDWord bare = WithoutStandard(id);
  for (const PixelFormat& f : kNamedFormats) {
    if (f.id == bare) return &f;
  }
  return nullptr;
}

bool DescribePixelFormat(MDWord id, PixelFormat* out) {
  if (const PixelFormat* named = FindNamedFormat(id)) {
    *out = *named;
    return true;
  }
  const MDWord bare = WithoutStandard(id);
  switch (Family(id)) {
    case 1:
    case 3: {
      // Packed RGB: bits 24-27 give the pixel size, 8 bits per code step.
      const MDWord sizeCode = (id >> 24) & 0xF;
      if (sizeCode < 4 || sizeCode > 7) return false;
      const uint8_t bytes = static_cast<uint8_t>(sizeCode - 3);
      *out = {id, kClassRgb, kArrangePacked, 1, 1, static_cast<uint8_t>(8 * bytes), bytes, bytes,
              {0, 0, 0}, false, false};
      return true;
    }
    case 5: {
      // Other planar sub-samplings: layout 8 (U first) or 0xA (V first),
      // factors minus one in bits 4-7 and 0-3.
      const MDWord layout = (bare >> 8) & 0xF;
      if ((bare & 0x0FFF0000u) != 0 || layout < 8 || (layout & 0x5u) != 0) return false;
      const bool vFirst = (layout & 0x2u) != 0;
      *out = Planar(bare, vFirst ? kClassPlanarGenericVFirst : kClassPlanarGeneric,
                    static_cast<uint8_t>(((bare >> 4) & 0xF) + 1), static_cast<uint8_t>((bare & 0xF) + 1),
                    vFirst);
      return true;
    }
    case 6:
      // Grey: the pixel size nibble must be 4; the other bits are free.
      if (((id >> 24) & 0xF) != 4) return false;
      *out = *FindNamedFormat(MPAF_GRAY8);
      out->id = bare;
      return true;
    default:
      return false;
  }
}

PlaneExtent PlaneExtents(const PixelFormat& f, MInt64 w, MInt64 h, ChromaRounding rounding) {
  PlaneExtent e = {{w, 0, 0}, {h, 0, 0}};
  if (f.arrangement != kArrangePlanar && f.arrangement != kArrangeSemiPlanar) return e;
  const bool up = rounding == kChromaUp;
  for (int i = 1; i < 3; ++i) {
    e.width[i] = up ? CeilDiv(w, f.subX) : w / f.subX;
    e.height[i] = up ? CeilDiv(h, f.subY) : h / f.subY;
  }
  return e;
}

PlaneLayout LayOutPlanes(const PixelFormat& f, MInt64 w, MInt64 h, PitchRule rule) {
  PlaneLayout l = {{0, 0, 0}, {0, -1, -1}, {0, 0, 0}, 0};
  if (w < 1 || h < 1) return l;
  const bool chroma = f.arrangement == kArrangePlanar || f.arrangement == kArrangeSemiPlanar;
  const bool semiPlanar = f.arrangement == kArrangeSemiPlanar;
  if (rule == kPitchTight) {
    const MInt64 area = Times(w, h);
    if (f.bitsPerPixel % 8 == 0) {
      // Products of the area so that a saturated size stays saturated.
      l.pitch[0] = Times(w, f.bitsPerPixel / 8);
      l.planeBytes[0] = Times(area, f.bitsPerPixel / 8);
    } else {
      l.pitch[0] = CeilDiv(Times(w, f.bitsPerPixel), 8);
      l.planeBytes[0] = Times(l.pitch[0], h);
    }
    l.size = l.planeBytes[0];
    if (!chroma) return l;
    // Chroma of area / (subX x subY) bytes per plane, rounded down; the
    // whole buffer is area x (s + 2) / s, reduced so that it rounds down
    // once.
    const MInt64 s = static_cast<MInt64>(f.subX) * f.subY;
    const MInt64 chromaBytes = area / s;
    const MInt64 g = Gcd(s + 2, s);
    l.size = Times(area, (s + 2) / g) / (s / g);
    if (semiPlanar) {
      l.pitch[1] = l.pitch[2] = w;
      l.planeBytes[1] = Times(area, 2) / s;
      l.offset[1] = Plus(area, f.vFirst ? 1 : 0);
      l.offset[2] = Plus(area, f.vFirst ? 0 : 1);
    } else {
      l.pitch[1] = l.pitch[2] = w / f.subX;
      l.planeBytes[1] = l.planeBytes[2] = chromaBytes;
      l.offset[1] = area;
      l.offset[2] = Plus(area, chromaBytes);
    }
    return l;
  }
  // Word-aligned rows; YUV heights to a multiple of 4.
  l.pitch[0] = CeilDiv(Times(w, f.bitsPerPixel), 32) * 4;
  const MInt64 rows = IsYuvFormat(f) ? (h + 3) & ~static_cast<MInt64>(3) : h;
  l.planeBytes[0] = Times(l.pitch[0], rows);
  l.size = l.planeBytes[0];
  if (!chroma) return l;
  const MInt64 chromaPitch = semiPlanar ? l.pitch[0] : l.pitch[0] / f.subX;
  const MInt64 chromaRows = rows / f.subY;
  l.pitch[1] = l.pitch[2] = chromaPitch;
  l.size = Plus(l.planeBytes[0], Times(2, Times(chromaPitch, chromaRows)));
  if (semiPlanar) {
    l.planeBytes[1] = Times(chromaPitch, chromaRows);
    l.offset[1] = Plus(l.planeBytes[0], f.vFirst ? 1 : 0);
    l.offset[2] = Plus(l.planeBytes[0], f.vFirst ? 0 : 1);
  } else {
    l.planeBytes[1] = l.planeBytes[2] = Times(chromaPitch, chromaRows);
    l.offset[1] = l.planeBytes[0];
    l.offset[2] = Plus(l.offset[1], l.planeBytes[1]);
  }
  return l;
}

}  // namespace zul
