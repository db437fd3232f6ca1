// Region decoding against a full decode and against libjpeg-turbo: a
// 512 x 512 rectangle (centre and bottom-right) of the 12 MP camera-like
// mosaic (bench/camera_inputs.h, cjpeg -quality 95 -sample 2x2) at 1/1 and
// 1/4, from memory.
//   ours:  a new decoder loads the file's index (interval 1, made once
//          beforehand) and decodes the rectangle's MCU rows, one
//          vogJpgDecoderReadMCUs request each, into planar samples
//   full:  our decode of the whole image at the same scale
//   peer:  libjpeg-turbo's jpeg_crop_scanline + jpeg_skip_scanlines in
//          scanline mode to JCS_YCbCr (its raw-data mode refuses cropping)
// Then the same mosaic written by TurboJPEG as a progressive file, which has
// no index: our region re-decodes every scan from the start down to the
// rectangle's last MCU row, one row of coefficients at a time.
// Runs alternate on one thread; medians, the ratios (region / full, peer /
// ours) and each side's peak heap are printed.
// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/camera_inputs.h"
#include "bench/heap_count.h"
#include "fuzz/fuzz_memory_stream.h"
#include "zul/jpg_decoder.h"

namespace {

constexpr MDWord kBufferSize = 48128;
constexpr int kWidth = 4000, kHeight = 3000, kRegion = 512, kRuns = 9;

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

VOG_JPGDECODER Open(zulfuzz::Input* in, MDWord scale) {
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  param.fnStreamIO = zulfuzz::StreamIO;
  param.dwSrcIOBuffSize = kBufferSize;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return nullptr;
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
  return dec;
}

std::vector<uint8_t> BuildIndex(const std::vector<uint8_t>& jpeg) {
  zulfuzz::Input in = {jpeg.data(), jpeg.size(), 0};
  VOG_JPGDECODER dec = Open(&in, 1);
  std::vector<uint8_t> block;
  MDWord budget = 0xA00000, unused = 0;
  VOG_JpgIndexMemory m = {0, nullptr};
  if (dec && vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &budget, 4) == VOG_JPG_OK &&
      vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, 0) == VOG_JPG_OK &&
      vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m) == VOG_JPG_OK)
    block.assign(static_cast<uint8_t*>(m.pMemory), static_cast<uint8_t*>(m.pMemory) + m.dwSize);
  if (dec) vogJpgDecoderDestroy(dec);
  return block;
}

struct Result {
  double ms = -1;
  int64_t heap = 0;
};

// Planes of a 4:2:0 image at 1/scale, as the decoder writes them.
struct Planes {
  std::vector<uint8_t> plane[3];
  MLong pitch[3];
  explicit Planes(int w, int h, int scale) {
    const int sw = (w + scale - 1) / scale, cw = ((w + 1) / 2 + scale - 1) / scale;
    const int sh = (h + scale - 1) / scale, ch = ((h + 1) / 2 + scale - 1) / scale;
    pitch[0] = sw;
    pitch[1] = pitch[2] = cw;
    plane[0].resize(static_cast<size_t>(sw) * (sh + 16));
    plane[1].resize(static_cast<size_t>(cw) * (ch + 8));
    plane[2].resize(plane[1].size());
  }
};

Result FullOurs(const std::vector<uint8_t>& jpeg, int scale, Planes& out) {
  Result r;
  const double t0 = Now();
  zulfuzz::Input in = {jpeg.data(), jpeg.size(), 0};
  VOG_JPGDECODER dec = Open(&in, static_cast<MDWord>(scale));
  if (!dec) return r;
  MByte* planes[3] = {out.plane[0].data(), out.plane[1].data(), out.plane[2].data()};
  MLong lines = kHeight;
  const MDWord rc = vogJpgDecoderScanlines(dec, planes, out.pitch, nullptr, &lines);
  vogJpgDecoderDestroy(dec);
  if (rc == VOG_JPG_OK) r.ms = Now() - t0;
  return r;
}

// The rectangle's MCU rows, through `index` when it is not empty, into
// `out` (one band of the rectangle's MCU columns, all its MCU rows).
Result RegionOurs(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& index, int left, int top, int scale,
                  std::vector<uint8_t> (&out)[3]) {
  Result r;
  zulbench::HeapWatch heap;
  const double t0 = Now();
  zulfuzz::Input in = {jpeg.data(), jpeg.size(), 0};
  VOG_JPGDECODER dec = Open(&in, static_cast<MDWord>(scale));
  if (!dec) return r;
  VOG_JpgIndexMemory m = {static_cast<MDWord>(index.size()), const_cast<uint8_t*>(index.data())};
  MDWord rc = index.empty() ? VOG_JPG_OK : vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m);
  const int c0 = left / 16, c1 = (left + kRegion - 1) / 16, r0 = top / 16, r1 = (top + kRegion - 1) / 16;
  const int cols = c1 - c0 + 1, luma = 16 / scale, chroma = 8 / scale;
  MLong pitch[3] = {cols * luma, cols * chroma, cols * chroma};
  for (int i = 0; i < 3; ++i) out[i].resize(static_cast<size_t>(pitch[i]) * (r1 - r0 + 1) * (i ? chroma : luma));
  for (int y = r0; rc == VOG_JPG_OK && y <= r1; ++y) {
    MByte* planes[3];
    for (int i = 0; i < 3; ++i) planes[i] = out[i].data() + static_cast<size_t>(y - r0) * pitch[i] * (i ? chroma : luma);
    VOG_JpgMCUBuffers buffers = {planes, pitch};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, cols, static_cast<MDWord>(c0), static_cast<MDWord>(y), &buffers};
    rc = vogJpgDecoderReadMCUs(dec, &req);
  }
  vogJpgDecoderDestroy(dec);
  if (rc == VOG_JPG_OK) r.ms = Now() - t0;
  r.heap = heap.PeakBytes();
  return r;
}

// libjpeg-turbo: crop the scanlines to the rectangle's columns, skip the
// rows above it, read its rows as interleaved YCbCr.
Result RegionPeer(const std::vector<uint8_t>& jpeg, int left, int top, int scale, std::vector<uint8_t>& out) {
  Result r;
  zulbench::HeapWatch heap;
  const double t0 = Now();
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_YCbCr;
  cinfo.scale_num = 1;
  cinfo.scale_denom = static_cast<unsigned>(scale);
  jpeg_start_decompress(&cinfo);
  JDIMENSION x = static_cast<JDIMENSION>(left / scale), w = static_cast<JDIMENSION>(kRegion / scale);
  jpeg_crop_scanline(&cinfo, &x, &w);
  jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(top / scale));
  const JDIMENSION rows = static_cast<JDIMENSION>(kRegion / scale);
  out.resize(static_cast<size_t>(cinfo.output_width) * 3 * rows);
  while (cinfo.output_scanline < static_cast<JDIMENSION>(top / scale) + rows) {
    JSAMPROW row = out.data() + static_cast<size_t>(cinfo.output_scanline - top / scale) * cinfo.output_width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  r.ms = Now() - t0;
  r.heap = heap.PeakBytes();
  return r;
}

// Both region decoders against our full decode at 1/1 and 1/4, centre and
// bottom-right.
void BenchRegions(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& index) {
  struct Place {
    const char* name;
    int left, top;
  };
  const Place places[] = {{"centre", (kWidth - kRegion) / 2, (kHeight - kRegion) / 2},
                          {"bottom-right", kWidth - kRegion, kHeight - kRegion}};
  for (int scale : {1, 4}) {
    Planes whole(kWidth, kHeight, scale);
    std::vector<double> full;
    for (int r = 0; r < kRuns; ++r) full.push_back(FullOurs(jpeg, scale, whole).ms);
    const double mf = Median(full);
    for (const Place& p : places) {
      std::vector<uint8_t> ours[3], theirs;
      std::vector<double> a, b;
      int64_t heap_a = 0, heap_b = 0;
      for (int r = 0; r < kRuns; ++r) {
        const Result ra = RegionOurs(jpeg, index, p.left, p.top, scale, ours);
        const Result rb = RegionPeer(jpeg, p.left, p.top, scale, theirs);
        a.push_back(ra.ms);
        b.push_back(rb.ms);
        heap_a = std::max(heap_a, ra.heap);
        heap_b = std::max(heap_b, rb.heap);
      }
      const double ma = Median(a), mb = Median(b);
      std::printf("  1/%d %-12s zul %7.2f ms (%.1f%% of its full decode, %.2f ms)  libjpeg-turbo %7.2f ms  "
                  "speed ratio %.2f  heap zul %.2f MB, libjpeg-turbo %.2f MB\n",
                  scale, p.name, ma, 100.0 * ma / mf, mf, mb, mb / ma, heap_a / 1e6, heap_b / 1e6);
    }
  }
}

}  // namespace

int main() {
  const zulbench::RgbImage mosaic = zulbench::BuildMosaic(kWidth, kHeight);
  const std::vector<uint8_t> jpeg = zulbench::CjpegEncode(mosaic, 95);
  const std::vector<uint8_t> progressive = zulbench::ProgressiveEncode(mosaic, 95);
  if (jpeg.empty() || progressive.empty()) return 1;
  const std::vector<uint8_t> index = BuildIndex(jpeg);
  if (index.empty()) {
    std::fprintf(stderr, "no index\n");
    return 1;
  }
  std::printf("camera-like q95 4:2:0 %dx%d, %.2f bit/px, index %zu bytes; region %dx%d\n", kWidth, kHeight,
              zulbench::BitsPerPixel(jpeg.size(), kWidth, kHeight), index.size(), kRegion, kRegion);
  BenchRegions(jpeg, index);
  std::printf("camera-like q95 4:2:0 %dx%d, progressive, %.2f bit/px, no index; region %dx%d\n", kWidth, kHeight,
              zulbench::BitsPerPixel(progressive.size(), kWidth, kHeight), kRegion, kRegion);
  BenchRegions(progressive, {});
  return 0;
}
