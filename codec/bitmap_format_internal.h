// The object layer's pixel-format vocabulary on the geometry model: the
// geometry of a BitmapFormat, and the offscreen pixel-format codes with the
// colour-space ids they stand for.
#ifndef ZUL_CODEC_BITMAP_FORMAT_INTERNAL_H
#define ZUL_CODEC_BITMAP_FORMAT_INTERNAL_H

#include "postprocess/format/pixel_format_internal.h"
#include "zul/codec/zul_bitmap.h"

namespace zul {

// The geometry of a BitmapFormat; false for the formats without one (7-9).
bool BitmapFormatGeometry(MLong format, PixelFormat* out);

// Offscreen pixel-format codes and colour-space ids, used both ways.
bool SpaceIdOfOffscreenCode(MDWord code, MDWord* id);
bool OffscreenCodeOfSpaceId(MDWord id, MDWord* code);

}  // namespace zul

#endif  // ZUL_CODEC_BITMAP_FORMAT_INTERNAL_H
