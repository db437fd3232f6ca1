// The object layer in one include: image containers, codec engines, the
// post-processing adapter, the conversion helper and the codec façade.
#ifndef ZUL_ZUL_IMAGE_CODEC_H
#define ZUL_ZUL_IMAGE_CODEC_H

#include "zul/codec/codec_eng.h"
#include "zul/codec/image_codec.h"
#include "zul/codec/zul_bitmap.h"

#endif  // ZUL_ZUL_IMAGE_CODEC_H
