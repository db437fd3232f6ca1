// Fuzz target of the JPEG decoder: header parsing at creation, row decoding
// at the four scales, whole small images on three threads, and runs of MCUs
// in every layer, forwards and back, on arbitrary bytes.
// The last input byte chooses the options; the rest is the file. Planes are
// never allocated at the header's size: rows are decoded in MCU-row bands
// into one band buffer (at most 65535 samples by 32 rows per component),
// so frames of any size up to 65535 x 65535 meet the decoder's bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_memory_stream.h"
#include "fuzz/fuzz_whole_image.h"
#include "jpeg/decoder/decoder_internal.h"
#include "zul/jpg_decoder.h"

namespace {

using zulfuzz::Input;
using zulfuzz::StreamIO;

void DecodeRows(VOG_JPGDECODER dec, const JpgDecContext* ctx) {
  const uint32_t shift = ctx->scale;
  const uint32_t band = 8 * ctx->max_v;
  std::vector<uint8_t> planes[3];
  MByte* p[3] = {nullptr, nullptr, nullptr};
  MLong pitch[3] = {0, 0, 0};
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const uint32_t w = (ctx->components[i].width + (1u << shift) - 1) >> shift;
    const uint32_t rows = (8 * ctx->components[i].v) >> shift;
    pitch[i] = static_cast<MLong>(w);
    planes[i].resize(static_cast<size_t>(w) * (rows ? rows : 1));
    p[i] = planes[i].data();
  }
  for (uint32_t top = 0, n = 0; top < ctx->height && n < 64; top += band, ++n) {
    MLong lines = static_cast<MLong>(band);
    if (vogJpgDecoderScanlines(dec, p, pitch, nullptr, &lines) != VOG_JPG_OK) break;
  }
}

void ReadRun(VOG_JPGDECODER dec, const JpgDecContext* ctx, uint32_t layer, uint32_t where, uint32_t count) {
  const uint32_t mpr = ctx->scan_mcus_per_row, rows = ctx->scan_mcu_rows;
  if (mpr == 0 || rows == 0) return;
  count = count % 16 + 1;
  const uint32_t mcu_w = 8 * ctx->max_h, mcu_h = 8 * ctx->max_v;
  // Each MCU row the run wraps into takes one more buffer row of MCUs.
  const uint64_t bytes_per_row = layer == VOG_JPG_LAYER_COEF ? uint64_t{count} * ctx->blocks_per_mcu * 128
                                                             : uint64_t{count} * mcu_w;
  const uint64_t rows_of_buffer = layer == VOG_JPG_LAYER_COEF ? count : uint64_t{count} * mcu_h;
  std::vector<uint8_t> buf[3];
  MByte* p[3];
  MLong pitch[3];
  for (int i = 0; i < 3; ++i) {
    buf[i].assign(bytes_per_row * rows_of_buffer, 0);
    p[i] = buf[i].data();
    pitch[i] = static_cast<MLong>(layer == VOG_JPG_LAYER_COEF ? bytes_per_row / 2 : bytes_per_row);
  }
  VOG_JpgMCUBuffers buffers = {p, pitch};
  VOG_JpgMCURequest req = {layer, static_cast<MLong>(count), (where & 0xFFFF) % mpr, (where >> 16) % rows, &buffers};
  vogJpgDecoderReadMCUs(dec, &req);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint8_t options = data[size - 1];
  const uint32_t where = static_cast<uint32_t>(data[size - 2]) << 16 | data[size - 3];
  Input in = {data, size - 3, 0};
  VOG_JpgDecoderParam param = {};
  param.hStream = &in;
  param.fnStreamIO = StreamIO;
  param.dwSrcIOBuffSize = (options & 0x40) ? 256 : 0;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return 0;
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  MDWord scale = 1u << (options & 3);
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
  if (options & 4) DecodeRows(dec, ctx);
  else if (options & 0x20) zulfuzz::DecodeWholeImage(dec, ctx, 3);
  ReadRun(dec, ctx, (options >> 3) & 3, where, data[size - 2] ^ data[size - 3]);
  if (options & 0x80) {
    ReadRun(dec, ctx, VOG_JPG_LAYER_YCBCR, where >> 3, 3);
    // Back to MCU row 0: a rewind of every scan, or a jump by the index.
    ReadRun(dec, ctx, (options >> 3) & 3, where & 0xFFFF, 1);
  }
  vogJpgDecoderDestroy(dec);
  return 0;
}
