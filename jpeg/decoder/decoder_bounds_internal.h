// What a decode may cost against the data behind it. A complete scan codes
// every block in at least 2 bits (a DC code and an end of block), so a
// stream much shorter than that for its frame is a tiny file under a huge
// header: a decode that would take more than kUnbackedBytes of memory, or
// walk a frame of as many samples at full size (whatever its scale), is
// refused before it starts.
#ifndef ZUL_JPEG_DECODER_DECODER_BOUNDS_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_BOUNDS_INTERNAL_H

#include <cstdint>

#include "zul/jpg_decoder.h"

namespace zul::jpeg::dec {

// Memory a decode may take whatever data the stream holds.
constexpr uint64_t kUnbackedBytes = uint64_t{64} << 20;

// VOG_JPG_ERR_BAD_DATA when a decode of the decoder's current image that
// needs `bytes` of memory or painted samples, or whose frame has more full-
// size samples than kUnbackedBytes, is not backed: the data from the image's first scan to the end of the stream
// cannot hold a tenth of 2 bits per block. VOG_JPG_OK otherwise, and when
// the stream cannot tell its size.
MDWord CheckBacking(VOG_JPGDECODER decoder, uint64_t bytes);

}  // namespace zul::jpeg::dec

#endif  // ZUL_JPEG_DECODER_DECODER_BOUNDS_INTERNAL_H
