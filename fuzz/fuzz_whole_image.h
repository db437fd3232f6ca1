// Fuzz helper: a whole-image vogJpgDecoderScanlines call that may run on
// several threads, into planes of the sizes the decoder writes, for frames
// whose planes are small.
#ifndef ZUL_FUZZ_FUZZ_WHOLE_IMAGE_H
#define ZUL_FUZZ_FUZZ_WHOLE_IMAGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_decoder_threads.h"

namespace zulfuzz {

// Decodes the whole image on up to `threads` threads when its planes take
// at most 4 MiB at the decoder's scale; the thread count is set back to 1.
inline void DecodeWholeImage(VOG_JPGDECODER dec, const JpgDecContext* ctx, MDWord threads) {
  if (zul::jpeg::dec::OutputBytes(ctx) > (4u << 20)) return;
  const uint32_t shift = ctx->scale;
  std::vector<uint8_t> planes[3];
  MByte* p[3] = {nullptr, nullptr, nullptr};
  MLong pitch[3] = {0, 0, 0};
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const uint32_t w = (ctx->components[i].width + (1u << shift) - 1) >> shift;
    const uint32_t h = (ctx->components[i].height + (1u << shift) - 1) >> shift;
    pitch[i] = static_cast<MLong>(w);
    planes[i].resize(static_cast<size_t>(w) * h + 1);
    p[i] = planes[i].data();
  }
  vogJpgDecoderSetThreads(dec, threads);
  MLong lines = static_cast<MLong>(ctx->height);
  vogJpgDecoderScanlines(dec, p, pitch, nullptr, &lines);
  vogJpgDecoderSetThreads(dec, 1);
}

}  // namespace zulfuzz

#endif  // ZUL_FUZZ_FUZZ_WHOLE_IMAGE_H
