// Plain descriptors the object layer shares with the post-processing engine:
// the engine's bitmap descriptor (MBITMAP) and the rectangle and point
// records (__tag_rect, __tag_point).
#ifndef ZUL_CODEC_CODEC_GEOMETRY_H
#define ZUL_CODEC_CODEC_GEOMETRY_H

#include "zul/mpp.h"

#endif  // ZUL_CODEC_CODEC_GEOMETRY_H
