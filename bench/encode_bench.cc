// JPEG encoding speed against libjpeg-turbo, side by side in one process
// (interleaved runs, one thread, median), on a camera-like frame: the
// mosaic of real photos (bench/camera_inputs.h) written by cjpeg at
// quality 95 and decoded to NV21 4000x3000. The peer converts NV21 to I420
// with libyuv (counted) and encodes with tjCompressFromYUVPlanes, with its
// default (accurate) transform and with TJFLAG_FASTDCT (ours is the fast
// kind). Three comparisons, since our default quantiser truncates and
// writes smaller files of lower PSNR than the peer at the same nominal
// quality:
//   same nominal quality        ours q85 against the peer at q85;
//   rounding against the peer   ours q85 with the rounding quantiser
//                               (quality mode 1, the same tables and
//                               rounding as the peer) against the peer at q85;
//   nearest file size           ours q85 against the peer at the quality
//                               whose file size is nearest to ours;
//   nearest Y PSNR              ours q85 against the peer at the quality
//                               whose Y PSNR is nearest to ours.
// Then file sizes and Y PSNR by quality.
//
// Usage: encode_bench [runs, default 9]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <libyuv.h>
#include <turbojpeg.h>

#include "bench/camera_inputs.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulbench::I420Image;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Our encoder over a caller-buffer memory stream, as the codec engine runs it.
size_t EncodeOurs(uint32_t raw_type, int w, int h, MByte* planes[3], MLong pitches[3], int quality,
                  std::vector<uint8_t>& out, MLong fdct_mode = 0) {
  HMSTREAM stream = MStreamOpenFromMemoryBlock(out.data(), static_cast<MLong>(out.size()));
  VOG_JpgEncoderParam p = {};
  p.hStream = stream;
  p.lWidth = w;
  p.lHeight = h;
  p.dwRawType = raw_type;
  p.dwSamplingType = 0;
  VOG_JpgEncoderHandle enc = nullptr;
  MDWord size = 0;
  if (vogJpgEncoderCreate(&enc, &p) == 0) {
    MLong q = quality;
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4);
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY_MODE, &fdct_mode, 4);
    MLong start = 0, lines = h;
    if (vogJpgEncoderScanlines(enc, planes, pitches, &start, &lines) != 0) std::printf("ours: Scanlines failed\n");
    vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
    vogJpgEncoderDestroy(enc);
  }
  MStreamClose(stream);
  return size;
}

size_t EncodePeer(tjhandle tj, const uint8_t* planes[3], int w, int h, int quality, int flags,
                  std::vector<uint8_t>& out) {
  unsigned char* buf = out.data();
  unsigned long size = static_cast<unsigned long>(out.size());
  const int strides[3] = {w, w / 2, w / 2};
  if (tjCompressFromYUVPlanes(tj, planes, w, strides, h, TJSAMP_420, &buf, &size, quality,
                              flags | TJFLAG_NOREALLOC) != 0) {
    std::printf("peer: %s\n", tjGetErrorStr2(tj));
    return 0;
  }
  return size;
}

// An NV21 frame: the Y plane, then V and U interleaved.
struct Nv21 {
  int w = 0, h = 0;
  std::vector<uint8_t> bytes;
  uint8_t* vu() { return bytes.data() + static_cast<size_t>(w) * h; }
};

Nv21 ToNv21(const I420Image& f) {
  Nv21 n;
  n.w = f.width;
  n.h = f.height;
  n.bytes.resize(static_cast<size_t>(f.width) * f.height * 3 / 2);
  std::memcpy(n.bytes.data(), f.y.data(), f.y.size());
  uint8_t* vu = n.vu();
  for (size_t i = 0; i < f.u.size(); ++i) {
    vu[2 * i] = f.v[i];
    vu[2 * i + 1] = f.u[i];
  }
  return n;
}

double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// Y PSNR of a file against the source frame, decoded by the reference.
double DecodedPsnr(const uint8_t* jpeg, size_t size, const I420Image& f) {
  const I420Image d = zulbench::DecodeToI420(std::vector<uint8_t>(jpeg, jpeg + size));
  return d.width == f.width ? PlanePsnr(d.y.data(), f.y.data(), f.y.size()) : 0;
}

// One side of a comparison: how it encodes, and what it wrote.
struct Side {
  explicit Side(const char* label) : name(label) {}
  const char* name;
  size_t size = 0;
  double psnr = 0;
  std::vector<double> times;
};

// Runs our q85 encode of the NV21 frame and the peer at `peer_quality`
// (default transform and fast transform), interleaved, and prints the
// three lines of one comparison.
void Compare(const char* title, Nv21& frame, const I420Image& source, int peer_quality, MLong fdct_mode, int runs) {
  std::vector<uint8_t> out(frame.bytes.size() * 2 + 65536);
  std::vector<uint8_t> y(source.y.size()), u(source.u.size()), v(source.v.size());
  const int w = frame.w, h = frame.h;
  tjhandle tj = tjInitCompress();
  MByte* planes[3] = {frame.bytes.data(), frame.vu() + 1, frame.vu()};
  MLong pitches[3] = {w, w, w};
  const uint8_t* peer_planes[3] = {y.data(), u.data(), v.data()};
  Side ours(fdct_mode ? "ours q85, rounding quantiser" : "ours q85");
  Side peer("libjpeg-turbo"), fast("libjpeg-turbo, fast DCT");
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    ours.size = EncodeOurs(22, w, h, planes, pitches, 85, out, fdct_mode);
    const auto t1 = Clock::now();
    if (i == 0) ours.psnr = DecodedPsnr(out.data(), ours.size, source);
    const auto t2 = Clock::now();
    libyuv::NV21ToI420(frame.bytes.data(), w, frame.vu(), w, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
    peer.size = EncodePeer(tj, peer_planes, w, h, peer_quality, 0, out);
    const auto t3 = Clock::now();
    if (i == 0) peer.psnr = DecodedPsnr(out.data(), peer.size, source);
    const auto t4 = Clock::now();
    libyuv::NV21ToI420(frame.bytes.data(), w, frame.vu(), w, y.data(), w, u.data(), w / 2, v.data(), w / 2, w, h);
    fast.size = EncodePeer(tj, peer_planes, w, h, peer_quality, TJFLAG_FASTDCT, out);
    const auto t5 = Clock::now();
    if (i == 0) fast.psnr = DecodedPsnr(out.data(), fast.size, source);
    ours.times.push_back(Seconds(t0, t1));
    peer.times.push_back(Seconds(t2, t3));
    fast.times.push_back(Seconds(t4, t5));
  }
  tjDestroy(tj);
  const double o = Median(ours.times);
  std::printf("%s (peer at q%d)\n", title, peer_quality);
  for (const Side* s : {&ours, &peer, &fast}) {
    const double t = Median(s->times);
    std::printf("  %-32s %8.2f ms %9zu B %5.2f bit/px  Y PSNR %6.2f dB", s->name, t * 1e3, s->size,
                zulbench::BitsPerPixel(s->size, w, h), s->psnr);
    if (s != &ours) std::printf("  ratio %.2f", t / o);
    std::printf("\n");
  }
}

// The peer quality whose file comes nearest to `target` by `measure` (of
// the file's bytes and size: its size, or its Y PSNR).
template <class Measure>
int NearestPeerQuality(const I420Image& f, double target, Measure measure) {
  std::vector<uint8_t> out(f.y.size() * 3 + 65536);
  tjhandle tj = tjInitCompress();
  const uint8_t* planes[3] = {f.y.data(), f.u.data(), f.v.data()};
  int best = 85;
  double best_gap = 1e300;
  for (int q = 40; q <= 95; ++q) {
    const size_t size = EncodePeer(tj, planes, f.width, f.height, q, 0, out);
    const double gap = std::fabs(measure(out.data(), size) - target);
    if (gap < best_gap) {
      best_gap = gap;
      best = q;
    }
  }
  tjDestroy(tj);
  return best;
}

void QualityTable(const I420Image& f) {
  std::vector<uint8_t> out(f.y.size() * 3 + 65536);
  tjhandle tj = tjInitCompress();
  MByte* planes[3] = {const_cast<MByte*>(f.y.data()), const_cast<MByte*>(f.u.data()), const_cast<MByte*>(f.v.data())};
  MLong pitches[3] = {f.width, f.width / 2, f.width / 2};
  const uint8_t* peer_planes[3] = {f.y.data(), f.u.data(), f.v.data()};
  std::printf("file size and Y PSNR by quality (I420 input)\n");
  for (int q : {50, 75, 85, 95}) {
    const size_t ours = EncodeOurs(1, f.width, f.height, planes, pitches, q, out);
    const double ours_psnr = DecodedPsnr(out.data(), ours, f);
    const size_t hq = EncodeOurs(1, f.width, f.height, planes, pitches, q, out, 1);
    const double hq_psnr = DecodedPsnr(out.data(), hq, f);
    const size_t peer = EncodePeer(tj, peer_planes, f.width, f.height, q, 0, out);
    const double peer_psnr = DecodedPsnr(out.data(), peer, f);
    std::printf("  q%-3d ours %5.2f bit/px %6.2f dB | ours rounding %5.2f bit/px %6.2f dB | turbo %5.2f bit/px %6.2f dB\n",
                q, zulbench::BitsPerPixel(ours, f.width, f.height), ours_psnr,
                zulbench::BitsPerPixel(hq, f.width, f.height), hq_psnr,
                zulbench::BitsPerPixel(peer, f.width, f.height), peer_psnr);
  }
  tjDestroy(tj);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const std::vector<uint8_t> camera = zulbench::CjpegEncode(zulbench::BuildMosaic(4000, 3000), 95);
  const I420Image source = zulbench::DecodeToI420(camera);
  if (source.width == 0) {
    std::printf("camera-like input missing\n");
    return 1;
  }
  std::printf("input: camera-like mosaic 4000x3000 (cjpeg q95 4:2:0, %.2f bit/px) decoded to NV21\n",
              zulbench::BitsPerPixel(camera.size(), 4000, 3000));
  Nv21 frame = ToNv21(source);
  std::vector<uint8_t> out(frame.bytes.size() * 2 + 65536);
  MByte* planes[3] = {frame.bytes.data(), frame.vu() + 1, frame.vu()};
  MLong pitches[3] = {frame.w, frame.w, frame.w};
  const size_t ours_size = EncodeOurs(22, frame.w, frame.h, planes, pitches, 85, out);
  const double ours_psnr = DecodedPsnr(out.data(), ours_size, source);
  Compare("same nominal quality", frame, source, 85, 0, runs);
  Compare("rounding quantiser against the peer", frame, source, 85, 1, runs);
  const int by_size = NearestPeerQuality(source, static_cast<double>(ours_size),
                                         [](const uint8_t*, size_t size) { return static_cast<double>(size); });
  Compare("nearest file size", frame, source, by_size, 0, runs);
  const int by_psnr = NearestPeerQuality(source, ours_psnr, [&source](const uint8_t* jpeg, size_t size) {
    return DecodedPsnr(jpeg, size, source);
  });
  Compare("nearest Y PSNR", frame, source, by_psnr, 0, runs);
  QualityTable(source);
  return 0;
}
