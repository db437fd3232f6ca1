// Raw input whose sub-sampled chroma is rounded down, as the bitmap
// containers hold it: for an odd width (or, with vertical sub-sampling, an
// odd height) the file's chroma still covers the size rounded up, and the
// encoder repeats the caller's last chroma column and row into it (for a
// later Scanlines call whose own rows hold no chroma row, the row above its
// first). Without held chroma at all (a side of 1) the chroma is coded
// neutral.
#ifndef ZUL_JPEG_ENCODER_CHROMA_ROUNDING_INTERNAL_H
#define ZUL_JPEG_ENCODER_CHROMA_ROUNDING_INTERNAL_H

#include "zul/jpg_encoder.h"

namespace zul::jpeg::enc {

// vogJpgEncoderCreate for planes whose chroma is rounded down, odd widths of
// packed 4:2:2 included.
MDWord CreateChromaRoundedDown(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderParam* pParam);

}  // namespace zul::jpeg::enc

#endif  // ZUL_JPEG_ENCODER_CHROMA_ROUNDING_INTERNAL_H
