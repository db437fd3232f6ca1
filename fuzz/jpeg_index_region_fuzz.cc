// Fuzz target of the random-access index and region decoding: an index
// block and a JPEG from the input; the block is loaded (or an index is
// recorded, budgeted or built) and a rectangle is decoded at a scale, one
// request per MCU row, then a second one behind it; a loaded block may
// first serve a whole-image decode on three threads.
// Layout: 4 bytes block length N (little-endian), N bytes block, the JPEG,
// then 5 bytes: rectangle corners as fractions of the image (x0, y0, x1,
// y1 in 1/255), and an options byte (scale, buffer size, index source, a
// whole-image decode first).
// Planes never take the header's size: the region's columns and rows are
// capped.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "fuzz/fuzz_memory_stream.h"
#include "fuzz/fuzz_whole_image.h"
#include "jpeg/common/jpg_index_format_internal.h"
#include "jpeg/decoder/decoder_internal.h"
#include "zul/jpg_decoder.h"

namespace {

constexpr size_t kTrailer = 5;
constexpr uint32_t kMaxRegionMcus = 64;  // per side
constexpr uint64_t kMaxGridMcus = 1u << 18;

struct Corners {
  uint32_t x0, y0, x1, y1;  // MCU columns and rows, inclusive
};

Corners RegionOf(const JpgDecContext* ctx, const uint8_t* t) {
  const uint32_t cols = ctx->scan_mcus_per_row, rows = ctx->scan_mcu_rows;
  auto at = [](uint32_t n, uint8_t f) { return static_cast<uint32_t>(uint64_t{n - 1} * f / 255); };
  Corners c = {at(cols, t[0]), at(rows, t[1]), at(cols, t[2]), at(rows, t[3])};
  if (c.x1 < c.x0) std::swap(c.x0, c.x1);
  if (c.y1 < c.y0) std::swap(c.y0, c.y1);
  if (c.x1 - c.x0 >= kMaxRegionMcus) c.x1 = c.x0 + kMaxRegionMcus - 1;
  if (c.y1 - c.y0 >= kMaxRegionMcus) c.y1 = c.y0 + kMaxRegionMcus - 1;
  return c;
}

// One layer-2 request per MCU row into a buffer of one MCU row.
void DecodeRegion(VOG_JPGDECODER dec, const JpgDecContext* ctx, const Corners& c) {
  const uint32_t cols = c.x1 - c.x0 + 1;
  std::vector<uint8_t> rows[3];
  MByte* p[3] = {nullptr, nullptr, nullptr};
  MLong pitch[3] = {0, 0, 0};
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const uint32_t w = (8 * ctx->components[i].h) >> ctx->scale, h = (8 * ctx->components[i].v) >> ctx->scale;
    pitch[i] = static_cast<MLong>(cols * w);
    rows[i].resize(static_cast<size_t>(cols) * w * h);
    p[i] = rows[i].data();
  }
  for (uint32_t y = c.y0; y <= c.y1; ++y) {
    VOG_JpgMCUBuffers buffers = {p, pitch};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, static_cast<MLong>(cols), c.x0, y, &buffers};
    if (vogJpgDecoderReadMCUs(dec, &req) != VOG_JPG_OK) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 + kTrailer) return 0;
  const uint32_t n = zul::jpeg::index::Load32(data);
  if (n > size - 4 - kTrailer) return 0;
  std::vector<uint8_t> block(data + 4, data + 4 + n);  // a block of its own size, for ASan
  const uint8_t* trailer = data + size - kTrailer;
  const uint8_t options = trailer[4];
  zulfuzz::Input in = {data + 4 + n, size - kTrailer - 4 - n, 0};
  VOG_JpgDecoderParam param = {};
  param.hStream = &in;
  param.fnStreamIO = zulfuzz::StreamIO;
  param.dwSrcIOBuffSize = (options & 4) ? 256 : 0;
  const uint32_t source = (options >> 3) & 3;
  if (source == 2) param.dwIndexInterval = 1 + (options >> 5);
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return 0;
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  if (uint64_t{ctx->scan_mcus_per_row} * ctx->scan_mcu_rows <= kMaxGridMcus) {
    MDWord scale = 1u << (options & 3);
    vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
    VOG_JpgIndexMemory memory = {n, block.empty() ? nullptr : block.data()};
    MDWord unused = 0;
    switch (source) {
      case 0:
        vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &memory, sizeof memory);
        if (options & 0x20) zulfuzz::DecodeWholeImage(dec, ctx, 3);
        break;
      case 1: {
        // A budget, then the whole index at once and handed out.
        MDWord budget = n * 64u;
        vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &budget, sizeof budget);
        vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, 0);
        vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &memory, sizeof memory);
        break;
      }
      case 3:
        // Loaded, then a finer budget records a second index.
        vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &memory, sizeof memory);
        unused = 0xA00000;
        vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &unused, sizeof unused);
        break;
      default:
        break;  // recorded while the region is decoded
    }
    const Corners region = RegionOf(ctx, trailer);
    DecodeRegion(dec, ctx, region);
    // Backwards: from the region's first row to the image's first rows.
    const Corners back = {region.x0, 0, region.x1, region.y0 / 2};
    DecodeRegion(dec, ctx, back);
  }
  vogJpgDecoderDestroy(dec);
  return 0;
}
