// Refusal of decodes that the stream's data cannot back, and the stream
// length it is measured against.
#include "jpeg/decoder/decoder_bounds_internal.h"

#include "jpeg/decoder/decoder_internal.h"

namespace zul::jpeg::dec {

int64_t StreamLength(JpgHufReader* r) {
  const MLong saved = JpgStreamTell(r->stream, r->stream_io);
  int64_t length = -1;
  if (JpgStreamSeek(r->stream, 1, 0, r->stream_io) == 0) {
    const int64_t end = JpgStreamTell(r->stream, r->stream_io);
    if (end >= r->origin) length = end - r->origin;
  }
  JpgStreamSeek(r->stream, 0, saved, r->stream_io);
  return length;
}

uint64_t OutputBytes(const JpgDecContext* ctx) {
  const uint32_t s = ctx->scale & 3;
  uint64_t bytes = 0;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const JpgDecComponent& c = ctx->components[i];
    bytes += ((uint64_t{c.width} + (1u << s) - 1) >> s) * ((uint64_t{c.height} + (1u << s) - 1) >> s);
  }
  return bytes;
}

MDWord CheckBacking(VOG_JPGDECODER decoder, uint64_t bytes) {
  const JpgDecContext* ctx = static_cast<const JpgDecContext*>(decoder);
  if (!ctx || ctx->stream_length < 0 || ctx->data_start < 0) return VOG_JPG_OK;
  uint64_t blocks = 0;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const JpgDecComponent& c = ctx->components[i];
    blocks += ((uint64_t{c.width} + 7) / 8) * ((uint64_t{c.height} + 7) / 8);
  }
  // A decode walks every block at every scale: at 1/8 a block costs one
  // output byte but as much work as its 64 samples at full size.
  if (bytes <= kUnbackedBytes && blocks * 64 <= kUnbackedBytes) return VOG_JPG_OK;
  // A tenth of 2 bits per block, in bytes.
  const uint64_t needed = blocks / 40;
  const int64_t remaining = ctx->stream_length - ctx->data_start;
  if (remaining < 0 || static_cast<uint64_t>(remaining) < needed) return Refused(ReadCause::kTooLittleData);
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::dec
