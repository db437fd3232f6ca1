// Decoder speed against libjpeg-turbo: planar YUV output at 1/1, 1/2, 1/4
// and 1/8, decoded from memory, with the peak heap of each. Inputs: the
// camera-like mosaic (bench/camera_inputs.h) written by cjpeg -sample 2x2 at
// quality 95, at 85, at 95 with a restart marker every MCU row, and at
// 4001x3001, and by TurboJPEG as a progressive file (TJFLAG_PROGRESSIVE,
// 4:2:0, quality 95), which we decode one MCU row of coefficients at a
// time where libjpeg-turbo holds the whole image's; as extra rows the older
// synthetic input (an enlarged photo
// with white noise on every pixel, which favours us). Runs alternate
// between the two decoders on one thread; the median of each is printed
// with the ratio (their time / ours); then what recording a random-access
// index costs our full decode; last, hostile progressive files of a
// 4096x4096 frame (1000 scans of maximal end-of-band runs, or of
// refinements over empty blocks) against a normal progressive file of that
// frame: time and the heap of the header pass.
//
// At 1/2 and 1/4 our reduced transforms are cheaper and less accurate than
// libjpeg-turbo's scaled ones, so the scaled ratios do not compare equal
// work.
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/camera_inputs.h"
#include "bench/heap_count.h"
#include "fuzz/fuzz_memory_stream.h"
#include "zul/jpg_decoder.h"

namespace {

// Enlarges a photo bilinearly to w x h and adds grain, then encodes 4:2:0.
std::vector<uint8_t> MakeTestImage(const std::vector<uint8_t>& photo, int w, int h, int grain, int quality) {
  tjhandle d = tjInitDecompress();
  int pw, ph, ss, cs;
  tjDecompressHeader3(d, photo.data(), photo.size(), &pw, &ph, &ss, &cs);
  std::vector<uint8_t> src(static_cast<size_t>(pw) * ph * 3);
  tjDecompress2(d, photo.data(), photo.size(), src.data(), pw, 0, ph, TJPF_RGB, 0);
  tjDestroy(d);
  std::vector<uint8_t> big(static_cast<size_t>(w) * h * 3);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    const float fy = (y + 0.5f) * ph / h - 0.5f;
    const int y0 = std::max(0, std::min(ph - 2, static_cast<int>(fy)));
    const float ty = std::max(0.f, std::min(1.f, fy - y0));
    for (int x = 0; x < w; ++x) {
      const float fx = (x + 0.5f) * pw / w - 0.5f;
      const int x0 = std::max(0, std::min(pw - 2, static_cast<int>(fx)));
      const float tx = std::max(0.f, std::min(1.f, fx - x0));
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) % (2 * grain + 1)) - grain;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return src[(static_cast<size_t>(yy) * pw + xx) * 3 + c]; };
        const float v = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) +
                        ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
        const int s = static_cast<int>(v + 0.5f) + noise;
        big[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(std::max(0, std::min(255, s)));
      }
    }
  }
  tjhandle e = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(e, big.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0);
  std::vector<uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(e);
  return out;
}

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Planes {
  std::vector<uint8_t> y, u, v;
  int pitch[3];
};

Planes MakePlanes(int w, int h, int scale) {
  Planes p;
  const int sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
  const int cw = ((w + 1) / 2 + scale - 1) / scale, ch = ((h + 1) / 2 + scale - 1) / scale;
  p.pitch[0] = sw + 16;
  p.pitch[1] = p.pitch[2] = cw + 16;
  p.y.resize(static_cast<size_t>(p.pitch[0]) * (sh + 16));
  p.u.resize(static_cast<size_t>(p.pitch[1]) * (ch + 16));
  p.v.resize(p.u.size());
  return p;
}

// Our decode of the whole image at 1/scale; with index_interval > 0 the
// decoder records a random-access index entry every that many MCUs.
double DecodeOurs(const std::vector<uint8_t>& jpeg, int scale, Planes& p, MDWord index_interval = 0) {
  const double t0 = Now();
  zulfuzz::Input m = {jpeg.data(), jpeg.size(), 0};
  VOG_JpgDecoderParam param = {};
  param.hStream = &m;
  param.fnStreamIO = zulfuzz::StreamIO;
  param.dwSrcIOBuffSize = 48128;
  param.dwIndexInterval = index_interval;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return -1;
  MDWord s = static_cast<MDWord>(scale);
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &s, sizeof s);
  MByte* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  MLong pitches[3] = {p.pitch[0], p.pitch[1], p.pitch[2]};
  MLong lines = 1 << 20;
  const MDWord rc = vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines);
  vogJpgDecoderDestroy(dec);
  return rc == VOG_JPG_OK ? Now() - t0 : -1;
}

double DecodeTurbo(tjhandle tj, const std::vector<uint8_t>& jpeg, int w, int h, int scale, Planes& p) {
  const double t0 = Now();
  const tjscalingfactor sf = {1, scale};
  unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  int strides[3] = {p.pitch[0], p.pitch[1], p.pitch[2]};
  if (tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, TJSCALED(w, sf), strides, TJSCALED(h, sf), 0))
    return -1;
  return Now() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Times of both decoders at every scale, with their peak heap.
void BenchImage(tjhandle tj, const char* name, const std::vector<uint8_t>& jpeg, int w, int h, int runs) {
  std::printf("%s %dx%d, %.2f bit/px\n", name, w, h, zulbench::BitsPerPixel(jpeg.size(), w, h));
  for (int scale : {1, 2, 4, 8}) {
    Planes ours = MakePlanes(w, h, scale), theirs = MakePlanes(w, h, scale);
    std::vector<double> a, b;
    int64_t our_heap = 0, their_heap = 0;
    for (int r = 0; r < runs; ++r) {
      {
        zulbench::HeapWatch heap;
        a.push_back(DecodeOurs(jpeg, scale, ours));
        our_heap = std::max(our_heap, heap.PeakBytes());
      }
      {
        zulbench::HeapWatch heap;
        b.push_back(DecodeTurbo(tj, jpeg, w, h, scale, theirs));
        their_heap = std::max(their_heap, heap.PeakBytes());
      }
    }
    const double ma = Median(a), mb = Median(b);
    std::printf("  1/%d  zul %8.2f ms  libjpeg-turbo %8.2f ms  speed ratio %.2f  heap %6.1f KB vs %6.1f KB\n", scale,
                ma, mb, mb / ma, our_heap / 1024.0, their_heap / 1024.0);
  }
}

// What recording a random-access index at every MCU costs a full decode.
void BenchIndexRecording(const char* name, const std::vector<uint8_t>& jpeg, int w, int h, int runs) {
  std::printf("%s %dx%d, recording an index\n", name, w, h);
  Planes plain = MakePlanes(w, h, 1), indexed = MakePlanes(w, h, 1);
  std::vector<double> a, b;
  for (int r = 0; r < runs; ++r) {
    a.push_back(DecodeOurs(jpeg, 1, plain));
    b.push_back(DecodeOurs(jpeg, 1, indexed, 1));
  }
  const double ma = Median(a), mb = Median(b);
  std::printf("  1/1  zul %8.2f ms  recording an index entry every MCU %8.2f ms  cost %+.1f%%\n", ma, mb,
              100.0 * (mb - ma) / ma);
}

// Offset of the first start-of-scan marker at or after `from`, and of the
// first marker after that scan's entropy-coded data.
size_t FindMarker(const std::vector<uint8_t>& b, size_t from, uint8_t marker) {
  for (size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == marker) return i;
  return b.size();
}

size_t ScanEnd(const std::vector<uint8_t>& b, size_t sos) {
  for (size_t i = sos + 2 + (b[sos + 2] << 8 | b[sos + 3]); i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)) return i;
  return b.size();
}

// A progressive file's header and first (DC) scan, then an AC table with
// one code, an end-of-band run of 2^14 + 14 bits, and 999 one-component
// scans of Ss 1, Se 63 holding just that run, first (ah 0) or refinements
// (ah 1).
std::vector<uint8_t> Bomb(const std::vector<uint8_t>& progressive, bool refinements) {
  const size_t sos = FindMarker(progressive, 2, 0xDA), end = ScanEnd(progressive, sos);
  std::vector<uint8_t> out(progressive.begin(), progressive.begin() + static_cast<long>(end));
  std::vector<uint8_t> table(22, 0);
  const uint8_t head[] = {0xFF, 0xC4, 0x00, 20, 0x10, 1};
  std::copy(head, head + sizeof head, table.begin());
  table[21] = 0xE0;
  out.insert(out.end(), table.begin(), table.end());
  const uint8_t scan[] = {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, static_cast<uint8_t>(refinements ? 0x10 : 0x00),
                          0x7F, 0xFF};
  for (int i = 0; i < 999; ++i) out.insert(out.end(), scan, scan + sizeof scan);
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Peak heap of creating a decoder of `jpeg` (its header pass).
int64_t HeaderHeap(const std::vector<uint8_t>& jpeg) {
  zulbench::HeapWatch heap;
  zulfuzz::Input m = {jpeg.data(), jpeg.size(), 0};
  VOG_JpgDecoderParam param = {};
  param.hStream = &m;
  param.fnStreamIO = zulfuzz::StreamIO;
  param.dwSrcIOBuffSize = 48128;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return -1;
  const int64_t peak = heap.PeakBytes();
  vogJpgDecoderDestroy(dec);
  return peak;
}

void BenchBombs(const zulbench::RgbImage& frame, int runs) {
  const std::vector<uint8_t> normal = zulbench::ProgressiveEncode(frame, 95);
  if (normal.empty()) return;
  const int w = frame.width, h = frame.height;
  std::printf("hostile progressive files of a %dx%d frame against a normal one\n", w, h);
  Planes p = MakePlanes(w, h, 1);
  std::vector<double> base;
  for (int r = 0; r < runs; ++r) base.push_back(DecodeOurs(normal, 1, p));
  const double mb = Median(base);
  std::printf("  normal, %zu bytes           zul %8.2f ms  header pass heap %7.1f KB\n", normal.size(), mb,
              HeaderHeap(normal) / 1024.0);
  for (bool refinements : {false, true}) {
    const std::vector<uint8_t> bomb = Bomb(normal, refinements);
    std::vector<double> t;
    for (int r = 0; r < runs; ++r) t.push_back(DecodeOurs(bomb, 1, p));
    const double mt = Median(t);
    std::printf("  1000 scans of %-12s zul %8.2f ms  %.2f times the normal file  header pass heap %7.1f KB\n",
                refinements ? "refinements" : "runs", mt, mt / mb, HeaderHeap(bomb) / 1024.0);
  }
}

}  // namespace

int main() {
  const zulbench::RgbImage mosaic = zulbench::BuildMosaic(4000, 3000);
  const zulbench::RgbImage odd_mosaic = zulbench::BuildMosaic(4001, 3001);
  const std::vector<uint8_t> photo =
      zulbench::ReadFile(std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/photos/hubble_deep_field.jpg");
  if (mosaic.width == 0 || odd_mosaic.width == 0 || photo.empty()) {
    std::fprintf(stderr, "fixtures missing\n");
    return 1;
  }
  struct Input {
    const char* name;
    std::vector<uint8_t> jpeg;
    int w, h, runs;
  };
  const Input inputs[] = {
      {"camera-like q95", zulbench::CjpegEncode(mosaic, 95), 4000, 3000, 7},
      {"camera-like q85", zulbench::CjpegEncode(mosaic, 85), 4000, 3000, 7},
      {"camera-like q95, restart every MCU row", zulbench::CjpegEncode(mosaic, 95, 1), 4000, 3000, 7},
      {"camera-like q95", zulbench::CjpegEncode(odd_mosaic, 95), 4001, 3001, 7},
      {"camera-like q95, progressive", zulbench::ProgressiveEncode(mosaic, 95), 4000, 3000, 7},
      {"extra, synthetic: enlarged photo with white noise, q92", MakeTestImage(photo, 4000, 3000, 11, 92), 4000, 3000,
       7},
  };
  tjhandle tj = tjInitDecompress();
  for (const Input& in : inputs) {
    if (in.jpeg.empty()) return 1;
    BenchImage(tj, in.name, in.jpeg, in.w, in.h, in.runs);
  }
  BenchIndexRecording(inputs[0].name, inputs[0].jpeg, inputs[0].w, inputs[0].h, inputs[0].runs);
  BenchBombs(zulbench::BuildMosaic(4096, 4096), 5);
  tjDestroy(tj);
  return 0;
}
