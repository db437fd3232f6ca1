// Opt-in decoding of a whole sequential image on several threads
// (decoder_parallel.cc).
#ifndef ZUL_JPEG_DECODER_DECODER_PARALLEL_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_PARALLEL_INTERNAL_H

#include <cstdint>

#include "jpeg/decoder/decoder_internal.h"

namespace zul::jpeg::dec {

// Decodes the `lines` rows of a vogJpgDecoderScanlines call (planes bound,
// layer set) on the decoder's threads when the call and the data allow it,
// leaving the decoder as the one-thread decode does; *rc gets the result.
// False, with nothing changed, when the call is for the calling thread.
bool DecodeOnThreads(JpgDecContext* ctx, int64_t lines, MDWord* rc);

}  // namespace zul::jpeg::dec

#endif  // ZUL_JPEG_DECODER_DECODER_PARALLEL_INTERNAL_H
