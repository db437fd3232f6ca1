// zulcodec region IN.jpg --rect L,T,R,B --scale 1|2|4|8 [--index INDEX]
// -o OUT.yuv: decodes a rectangle through random access, one request per
// MCU row, and writes for each component the window of the plane that
// `planes --scale S` writes: columns floor(floor(L H / Hmax) / S) to
// ceil(ceil(R H / Hmax) / S), clipped to the plane, rows likewise; Y, Cb, Cr
// tightly packed one after another.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_stream.h"

namespace {

// Decodes the MCU rows that a rectangle touches and keeps only the samples inside it, one window
// per component. RunRegion parses the rectangle, checks it against the image size, sets the scale,
// loads an index if one is given and calls DecodeRegion. That takes each component's window from
// WindowOf, requests one MCU row at a time into a reused buffer and copies the matching part out.
// The scale has to be set before this, because window and buffer sizes are computed from the
// decoder's context.
struct Rect {
  uint32_t l = 0, t = 0, r = 0, b = 0;
};

// Reads four decimal numbers separated by single commas. Each has to be 0 to 65535, and text after
// the fourth is refused. Whether the edges are in order and inside the image is left to RunRegion.
bool ParseRect(const char* text, Rect* rect) {
  long v[4];
  char* end = const_cast<char*>(text);
  for (int i = 0; i < 4; ++i) {
    v[i] = std::strtol(end, &end, 10);
    // For the first three numbers the test also steps over the comma. After the fourth, `end`
    // stays put for the final check.
    if (v[i] < 0 || v[i] > 65535 || (i < 3 && *end++ != ',')) return false;
  }
  *rect = {static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]),
           static_cast<uint32_t>(v[3])};
  return *end == '\0';
}

// The window of one component's plane, and its samples.
struct Window {
  // Plane coordinates after scaling. x1 and y1 are exclusive.
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<MByte> samples;
  uint32_t width() const { return x1 - x0; }
  uint32_t height() const { return y1 - y0; }
};

// Maps the rectangle to one component's plane, rounding the start down and the end up so that
// partly covered samples are kept. With scale 2, h 1 and max_h 2, columns 10 to 21 become 10/2/2 =
// 2 and, rounded up, 21/2 = 11, then 11/2 = 6: four samples wide.
Window WindowOf(const JpgDecContext* ctx, uint32_t i, const Rect& rect) {
  const JpgDecComponent& c = ctx->components[i];
  const uint64_t n = uint64_t{1} << ctx->scale;
  auto lo = [&](uint64_t v, uint32_t f, uint32_t fmax) { return static_cast<uint32_t>(v * f / fmax / n); };
  auto hi = [&](uint64_t v, uint32_t f, uint32_t fmax) {
    return static_cast<uint32_t>(((v * f + fmax - 1) / fmax + n - 1) / n);
  };
  const uint32_t plane_w = static_cast<uint32_t>((c.width + n - 1) / n);
  const uint32_t plane_h = static_cast<uint32_t>((c.height + n - 1) / n);
  Window w;
  w.x0 = lo(rect.l, c.h, ctx->max_h);
  w.y0 = lo(rect.t, c.v, ctx->max_v);
  // Clipped so that the window does not reach past the last sample of the plane.
  w.x1 = std::min(hi(rect.r, c.h, ctx->max_h), plane_w);
  w.y1 = std::min(hi(rect.b, c.v, ctx->max_v), plane_h);
  w.samples.resize(static_cast<size_t>(w.width()) * w.height());
  return w;
}

// Decodes the MCU rows covering `rect` one request each into a row buffer
// and copies each component's window out of it.
MDWord DecodeRegion(VOG_JPGDECODER decoder, const Rect& rect, std::vector<Window>* windows) {
  const auto* ctx = static_cast<const JpgDecContext*>(decoder);
  const uint32_t mcu_w = 8 * ctx->max_h, mcu_h = 8 * ctx->max_v, s = ctx->scale;
  // The right and bottom edges are exclusive, hence the -1: with MCUs 16 wide, columns 16 to 32
  // touch only MCU 1. An empty rectangle would break this arithmetic, and RunRegion refuses it
  // beforehand.
  const uint32_t c0 = rect.l / mcu_w, c1 = (rect.r - 1) / mcu_w;
  const uint32_t r0 = rect.t / mcu_h, r1 = (rect.b - 1) / mcu_h;
  const uint32_t cols = c1 - c0 + 1;
  windows->clear();
  std::vector<MByte> rows[3];
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  uint32_t block_w[3] = {0, 0, 0}, block_h[3] = {0, 0, 0};
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    windows->push_back(WindowOf(ctx, i, rect));
    // Samples that one MCU adds to this plane: h 2 at scale 8 gives 16 >> 3 = 2.
    block_w[i] = (8 * ctx->components[i].h) >> s;
    block_h[i] = (8 * ctx->components[i].v) >> s;
    // The buffer holds just the requested columns of one MCU row, and each request overwrites it.
    pitches[i] = static_cast<MLong>(cols * block_w[i]);
    rows[i].resize(static_cast<size_t>(pitches[i]) * block_h[i]);
    planes[i] = rows[i].data();
  }
  for (uint32_t y = r0; y <= r1; ++y) {
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest request = {VOG_JPG_LAYER_YCBCR, static_cast<MLong>(cols), c0, y, &buffers};
    // On an error the windows stay partly filled. The caller then writes no file.
    if (MDWord rc = vogJpgDecoderReadMCUs(decoder, &request)) return rc;
    for (uint32_t i = 0; i < ctx->ncomp; ++i) {
      Window& w = (*windows)[i];
      // Plane position of the buffer's first sample, needed to line the buffer up with the window.
      const uint32_t top = y * block_h[i], left = c0 * block_w[i];
      for (uint32_t k = 0; k < block_h[i]; ++k) {
        const uint32_t plane_row = top + k;
        // The first and last MCU rows can stick out of the window. At full size without
        // subsampling, a top edge of 10 lies in the MCU row that starts at 8, so rows 8 and 9 are
        // skipped.
        if (plane_row < w.y0 || plane_row >= w.y1) continue;
        // The offset cannot go below 0, since MCU c0 starts at or left of the rectangle. Column c1
        // likewise covers its right edge, so the copy stays within the buffer row.
        std::memcpy(w.samples.data() + static_cast<size_t>(plane_row - w.y0) * w.width(),
                    rows[i].data() + static_cast<size_t>(k) * pitches[i] + (w.x0 - left), w.width());
      }
    }
  }
  return VOG_JPG_OK;
}

// Hands a block saved in a file to the decoder. A file that cannot be read is reported as a
// parameter error, so it shows up in the result like a decoder failure.
MDWord LoadIndex(VOG_JPGDECODER decoder, const char* path) {
  zultool::ByteBuffer block;
  if (zultool::ReadWholeFile(path, &block) != 0) return VOG_JPG_ERR_PARAM;
  // The size field of the block is an MDWord, and a larger size would be cut off by the cast.
  if (block.size > UINT32_MAX) return VOG_JPG_ERR_UNSUPPORTED;
  VOG_JpgIndexMemory memory = {static_cast<MDWord>(block.size), block.data()};
  return vogJpgDecoderSetProp(decoder, VX_JPG_DECODER_PROP_INDEX, &memory, sizeof memory);
}

int RunRegion(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  const char* index = nullptr;
  Rect rect;
  bool have_rect = false;
  // 0 is no valid scale, so leaving out --scale ends in the usage error below.
  MDWord scale = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rect") == 0 && i + 1 < argc) {
      if (!ParseRect(argv[++i], &rect)) return zultool::UsageError("--rect takes L,T,R,B, 0 to 65535");
      have_rect = true;
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = static_cast<MDWord>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--index") == 0 && i + 1 < argc) {
      index = argv[++i];
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (!in && argv[i][0] != '-') {
      in = argv[i];
    } else {
      return zultool::UsageError(std::string("unexpected argument ") + argv[i]);
    }
  }
  if (!in || !out || !have_rect) return zultool::UsageError("needs IN.jpg --rect L,T,R,B --scale N -o OUT.yuv");
  if (scale != 1 && scale != 2 && scale != 4 && scale != 8) return zultool::UsageError("--scale takes 1, 2, 4 or 8");
  HMSTREAM stream = MStreamOpenFromFileS(in, 1);
  if (!stream) {
    zultool::PrintResult(zultool::kOpenFailed);
    return zultool::kExitFailed;
  }
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  VOG_JPGDECODER decoder = nullptr;
  MDWord rc = vogJpgDecoderCreate(&decoder, &param);
  MDWord size[2] = {0, 0};
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(decoder, VX_JPG_DECODER_PROP_IMG_SIZE, size, sizeof size);
  // This check has to wait for the decoder, which supplies the image size. The right and bottom
  // edges may equal the size, as they are exclusive.
  if (rc == VOG_JPG_OK && (rect.l >= rect.r || rect.t >= rect.b || rect.r > size[0] || rect.b > size[1])) {
    vogJpgDecoderDestroy(decoder);
    MStreamClose(stream);
    return zultool::UsageError("--rect must lie inside the " + std::to_string(size[0]) + "x" +
                               std::to_string(size[1]) + " image");
  }
  // The time covers setting the scale, loading the index and decoding, but not creating the
  // decoder or writing the file.
  const auto start = std::chrono::steady_clock::now();
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderSetProp(decoder, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
  if (rc == VOG_JPG_OK && index) rc = LoadIndex(decoder, index);
  std::vector<Window> windows;
  if (rc == VOG_JPG_OK) rc = DecodeRegion(decoder, rect, &windows);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (size_t i = 0; rc == VOG_JPG_OK && i < windows.size(); ++i)
    std::printf("plane %zu %u,%u %ux%u\n", i, windows[i].x0, windows[i].y0, windows[i].width(), windows[i].height());
  zultool::PrintResult(static_cast<MLong>(rc));
  std::printf("time %.2f ms\n", ms);
  if (decoder) vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  if (rc != VOG_JPG_OK) return 1;
  FILE* f = std::fopen(out, "wb");
  // Once false, `ok` stops all further writes, so a null file never reaches fwrite.
  bool ok = f != nullptr;
  for (const Window& w : windows)
    ok = ok && std::fwrite(w.samples.data(), 1, w.samples.size(), f) == w.samples.size();
  // Buffered data may reach the disk only on closing, so a failure here counts as a failed write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(region, "region", RunRegion,
                 "region IN.jpg --rect L,T,R,B --scale 1|2|4|8 [--index INDEX] -o OUT.yuv")
