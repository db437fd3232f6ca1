// zulcodec planes IN.jpg --scale N [--rows N] [--threads N] -o OUT.yuv: the
// decoder's raw output, planes tightly packed (Y, then Cb, then Cr, each at
// the size the decoder writes: ceil(component size / scale)).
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
#include "zul/jpg_decoder_threads.h"
#include "zul/zul_stream.h"

namespace {

// The decoder writes every sample of the planes' width x height, so their
// buffers are not cleared first.
struct Plane {
  // Size of the scaled output plane, not of the component in the file.
  uint32_t width = 0, height = 0;
  zultool::ByteBuffer bytes;
};

// Decodes the image in bands from top to bottom into planes held in memory. The output file is
// opened only after the last band has succeeded, so a failed decode leaves an existing file as it
// was.
int RunPlanes(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  MDWord scale = 1;
  // 0 stands for the whole image in one call. It is replaced by the height once the decoder knows
  // it.
  long band = 0;
  long threads = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = static_cast<MDWord>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      band = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threads = std::strtol(argv[++i], nullptr, 10);
      // Checked while still a signed long: a negative count would turn into a huge one in the
      // later cast to MDWord.
      if (threads < 1 || threads > VOG_JPG_DECODER_MAX_THREADS) return zultool::UsageError("--threads takes 1 to 32");
    } else if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (!in && argv[i][0] != '-') {
      in = argv[i];
    } else {
      return zultool::UsageError(std::string("unexpected argument ") + argv[i]);
    }
  }
  if (!in || !out) return zultool::UsageError("needs IN.jpg --scale N -o OUT.yuv");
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
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderSetProp(decoder, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderSetThreads(decoder, static_cast<MDWord>(threads));
  std::vector<Plane> planes;
  if (rc == VOG_JPG_OK) {
    const auto* ctx = static_cast<const JpgDecContext*>(decoder);
    // The context keeps the scale as a power of two: --scale 8 is a shift of 3.
    const uint32_t shift = ctx->scale;
    const uint32_t mcu_h = 8 * ctx->max_v;
    if (band <= 0) band = static_cast<long>(ctx->height);
    // Each band has to start on an MCU row. With max_v 2 an MCU is 16 rows high, so --rows 24 is
    // refused for a 100-row image. A band that covers the whole height needs just one call and may
    // have any size.
    if (band % mcu_h != 0 && band < static_cast<long>(ctx->height)) {
      vogJpgDecoderDestroy(decoder);
      MStreamClose(stream);
      return zultool::UsageError("--rows must be a multiple of " + std::to_string(mcu_h));
    }
    planes.resize(ctx->ncomp);
    for (uint32_t i = 0; i < ctx->ncomp; ++i) {
      // The size is rounded up twice, first for subsampling, then for the scale. Width 101 with h
      // 1, max_h 2 and shift 1 gives 51, then 26.
      const uint64_t w = ctx->width * uint64_t{ctx->components[i].h};
      const uint64_t h = ctx->height * uint64_t{ctx->components[i].v};
      const uint32_t cw = static_cast<uint32_t>((w + ctx->max_h - 1) / ctx->max_h);
      const uint32_t ch = static_cast<uint32_t>((h + ctx->max_v - 1) / ctx->max_v);
      planes[i].width = (cw + (1u << shift) - 1) >> shift;
      planes[i].height = (ch + (1u << shift) - 1) >> shift;
      // Room for whole MCU rows below the last image row.
      planes[i].bytes.Allocate(static_cast<size_t>(planes[i].width) * (planes[i].height + 16));
    }
    for (long top = 0; rc == VOG_JPG_OK && top < static_cast<long>(ctx->height); top += band) {
      MByte* ptrs[3] = {nullptr, nullptr, nullptr};
      MLong pitches[3] = {0, 0, 0};
      for (uint32_t i = 0; i < ctx->ncomp; ++i) {
        // Turns an image row into a plane row. Top 32 with v 1, max_v 2 and shift 1 gives 16, then
        // 8. The division leaves no remainder, as top is a multiple of the MCU height.
        const uint64_t row = (static_cast<uint64_t>(top) * ctx->components[i].v / ctx->max_v) >> shift;
        ptrs[i] = planes[i].bytes.data() + row * planes[i].width;
        pitches[i] = static_cast<MLong>(planes[i].width);
      }
      // Set anew for each call, which gets its address. The last band asks for the full count even
      // if fewer rows remain: 150 rows in bands of 64 start at 0, 64 and 128.
      MLong lines = static_cast<MLong>(band);
      rc = vogJpgDecoderScanlines(decoder, ptrs, pitches, nullptr, &lines);
    }
  }
  zultool::PrintResult(static_cast<MLong>(rc));
  if (decoder) vogJpgDecoderDestroy(decoder);
  MStreamClose(stream);
  if (rc != VOG_JPG_OK) return 1;
  FILE* f = std::fopen(out, "wb");
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  // Writes only the rows that belong to the plane. The spare rows allocated below them stay out of
  // the file.
  for (Plane& p : planes) std::fwrite(p.bytes.data(), 1, static_cast<size_t>(p.width) * p.height, f);
  const bool ok = std::fclose(f) == 0;
  return ok ? 0 : 1;
}

}  // namespace

ZUL_TOOL_COMMAND(planes, "planes", RunPlanes, "planes IN.jpg --scale 1|2|4|8 [--rows N] [--threads N] -o OUT.yuv")
