// The geometry of every pixel format the library names: for a colour-space
// id, its planes, chroma sub-sampling, bytes per sample unit and byte order,
// and from those the plane layout of a w x h image under each pitch rule.
// The engine parses ids through it, the containers lay out their buffers by
// it, and the adapter and the JPEG engine size planes with it; no other
// place spells out a format's geometry.
#ifndef ZUL_POSTPROCESS_FORMAT_PIXEL_FORMAT_INTERNAL_H
#define ZUL_POSTPROCESS_FORMAT_PIXEL_FORMAT_INTERNAL_H

#include <cstdint>

#include "zul/mpp.h"
#include "zul/zul_types.h"

namespace zul {
namespace pp {

// Format classes of a parsed colour-space id; the engine picks its kernels
// by them.
enum FormatClass : uint32_t {
  kClassRgb = 1,        // packed RGB, masks from the id
  kClassIndexed,        // 1, 4 or 8 bits per pixel with a palette
  kClassGrey,           // Y only
  kClassYuyv,           // Y0 U Y1 V (0x50000010)
  kClassYvyu,           // Y0 V Y1 U (0x50000210)
  kClassUyvy,           // U Y0 V Y1 (0x50000410)
  kClassVyuy,           // V Y0 U Y1 (0x50000610)
  kClassPacked444,      // three bytes per pixel, order in the offsets
  kClassI420,           // planar, U plane first
  kClassI422H,
  kClassI422V,
  kClassI444,
  kClassYv12,           // the same four with the V plane first
  kClassYv16H,
  kClassYv16V,
  kClassYv24,
  kClassPlanarGeneric,        // other planar sub-samplings, U first
  kClassPlanarGenericVFirst,  // other planar sub-samplings, V first
  kClassNv21,           // 0x70000002: Y plane, then V U V U
  kClassNv12,           // 0x70000003: Y plane, then U V U V
  kClassYuv422Sp,       // 0x70000004: 4:2:2 semi-planar, U before V
  kClassYuv422SpVu,     // 0x70000005: 4:2:2 semi-planar, V before U
  kClassY0Y1UV,         // 0x70000008: packed Y0 Y1 U V
  kClassYuvx,           // 0x70000009: Y U V spare
  // The packed 4:2:2 orders with Y1 stored before Y0, classes of their own
  // so that no kernel takes them for the plain orders.
  kClassYuyvTwin,       // 0x50000110
  kClassYvyuTwin,       // 0x50000310
  kClassUyvyTwin,       // 0x50000510
  kClassVyuyTwin,       // 0x50000710
};

}  // namespace pp

// How the samples of a format share memory.
enum PlaneArrangement : uint8_t {
  kArrangePacked,      // every sample of a pixel in plane 0 (RGB, indexed, packed YUV)
  kArrangeLumaOnly,    // grey: one plane of Y samples
  kArrangePlanar,      // Y, U and V planes
  kArrangeSemiPlanar,  // a Y plane and one plane of interleaved chroma pairs
};

// Colour-standard bits of YUV, grey and semi-planar ids.
constexpr MDWord kColourStandardBits = 0x3000u;

struct PixelFormat {
  MDWord id;                // the id with its colour-standard bits cleared
  pp::FormatClass formatClass;
  PlaneArrangement arrangement;
  uint8_t subX;             // chroma sub-sampling, horizontal and vertical
  uint8_t subY;
  uint8_t bitsPerPixel;     // of plane 0
  uint8_t unitY;            // bytes per sample unit of plane 0
  uint8_t unitC;            // and of the chroma planes
  uint8_t offset[3];        // packed YUV: byte offsets of Y, U, V in a unit
  bool vFirst;              // V plane or V byte before U
  bool lumaSwapped;         // packed 4:2:2: Y1 stored before Y0
};

// The table entry of a named format (colour-standard bits ignored), or null.
const PixelFormat* FindNamedFormat(MDWord id);

// The geometry of `id`: the named formats from the table, the other planar
// sub-samplings and the RGB widths by rule. RGB ids give 8 to 32 bits per
// pixel (size codes 4 to 7); which of them a layer accepts is its own
// choice. False for an id no format answers to.
bool DescribePixelFormat(MDWord id, PixelFormat* out);

// Number of plane addresses a format is handed with: 3 for planar and
// semi-planar formats (Y, U, V), else 1.
inline int PlaneCount(const PixelFormat& f) {
  return f.arrangement == kArrangePlanar || f.arrangement == kArrangeSemiPlanar ? 3 : 1;
}
inline bool IsYuvFormat(const PixelFormat& f) {
  return f.formatClass != pp::kClassRgb && f.formatClass != pp::kClassIndexed;
}

// How chroma sizes of an odd-sized image are rounded: the containers' tight
// layouts round down; the JPEG decoder and the engine round up.
enum ChromaRounding : uint8_t { kChromaDown, kChromaUp };

// Samples per row and rows of each plane of a w x h image (the two chroma
// planes of a semi-planar format count their own samples).
struct PlaneExtent {
  MInt64 width[3];
  MInt64 height[3];
};
PlaneExtent PlaneExtents(const PixelFormat& f, MInt64 w, MInt64 h, ChromaRounding rounding);

// Pitch rules of a buffer laid out from plane 0.
enum PitchRule : uint8_t {
  // The containers: rows as wide as the samples they hold, each plane right
  // behind the previous one; chroma planes of area / (subX x subY) bytes,
  // the whole buffer w x h x bytes per pixel (rounded down).
  kPitchTight,
  // The adapter's own allocation: plane 0 rows rounded up to 32-bit words,
  // YUV heights to a multiple of 4, chroma pitches plane 0's divided by the
  // horizontal sub-sampling (the semi-planar chroma row is plane 0's).
  kPitchWordAligned,
};

// Byte offsets from plane 0 (-1: no such plane), pitches and total size of a
// layout. For semi-planar formats offsets 1 and 2 are the first U and the
// first V byte. Sizes are in 64 bits and saturate; the caller caps them.
struct PlaneLayout {
  MInt64 pitch[3];
  MInt64 offset[3];
  MInt64 planeBytes[3];  // bytes each plane holds (semi-planar chroma in [1])
  MInt64 size;
};
PlaneLayout LayOutPlanes(const PixelFormat& f, MInt64 w, MInt64 h, PitchRule rule);

}  // namespace zul

#endif  // ZUL_POSTPROCESS_FORMAT_PIXEL_FORMAT_INTERNAL_H
