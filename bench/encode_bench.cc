// JPEG encoding speed against libjpeg-turbo, side by side in one process
// (interleaved runs, one thread, median): a 4000x3000 camera-like frame and
// a 640x480 NV21 frame at quality 85, both 4:2:0. The peer encodes with
// tjCompressFromYUVPlanes, once with default flags and once with
// TJFLAG_FASTDCT (our transform is the fast kind); for NV21 its NV21 to
// I420 conversion is counted. Then, for qualities 50, 75, 85 and 95 on real
// photos, the file sizes and PSNR of both.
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

#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

#ifndef ZUL_SOURCE_DIR
#define ZUL_SOURCE_DIR "."
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct I420 {
  int w = 0, h = 0;
  std::vector<uint8_t> y, u, v;
};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> data;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return data;
  std::fseek(f, 0, SEEK_END);
  data.resize(static_cast<size_t>(std::ftell(f)));
  std::fseek(f, 0, SEEK_SET);
  if (std::fread(data.data(), 1, data.size(), f) != data.size()) data.clear();
  std::fclose(f);
  return data;
}

// A photo decoded to I420 by the reference (its own sampling converted).
I420 LoadPhoto(const std::string& name) {
  I420 img;
  const std::vector<uint8_t> jpeg = ReadFile(std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/photos/" + name);
  if (jpeg.empty()) return img;
  tjhandle tj = tjInitDecompress();
  int w, h, ss, cs;
  tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs);
  std::vector<uint8_t> argb(static_cast<size_t>(w) * h * 4);
  tjDecompress2(tj, jpeg.data(), jpeg.size(), argb.data(), w, 0, h, TJPF_BGRA, 0);
  tjDestroy(tj);
  img.w = w & ~1;
  img.h = h & ~1;
  img.y.resize(static_cast<size_t>(img.w) * img.h);
  img.u.resize(static_cast<size_t>(img.w / 2) * (img.h / 2));
  img.v.resize(img.u.size());
  libyuv::ARGBToJ420(argb.data(), w * 4, img.y.data(), img.w, img.u.data(), img.w / 2, img.v.data(), img.w / 2, img.w,
                     img.h);
  return img;
}

// A camera-sized frame: the photo mirror-tiled, with sensor-like noise so
// that the entropy coder sees camera-like detail.
I420 MakeCameraFrame(const I420& photo, int w, int h) {
  I420 f;
  f.w = w;
  f.h = h;
  f.y.resize(static_cast<size_t>(w) * h);
  f.u.resize(static_cast<size_t>(w / 2) * (h / 2));
  f.v.resize(f.u.size());
  uint32_t seed = 1;
  auto noise = [&seed](int amplitude) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 16) % (2 * amplitude + 1)) - amplitude;
  };
  auto mirror = [](int i, int n) {
    const int period = 2 * n;
    i %= period;
    return i < n ? i : period - 1 - i;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int v = photo.y[static_cast<size_t>(mirror(y, photo.h)) * photo.w + mirror(x, photo.w)] + noise(22);
      f.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
  }
  const int pw = photo.w / 2, ph = photo.h / 2;
  for (int y = 0; y < h / 2; ++y) {
    for (int x = 0; x < w / 2; ++x) {
      const size_t s = static_cast<size_t>(mirror(y, ph)) * pw + mirror(x, pw);
      f.u[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(std::clamp(photo.u[s] + noise(2), 0, 255));
      f.v[static_cast<size_t>(y) * (w / 2) + x] = static_cast<uint8_t>(std::clamp(photo.v[s] + noise(2), 0, 255));
    }
  }
  return f;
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

void BenchI420(const char* label, const I420& f, int runs) {
  std::vector<uint8_t> out(static_cast<size_t>(f.w) * f.h * 2 + 65536);
  tjhandle tj = tjInitCompress();
  MByte* planes[3] = {const_cast<MByte*>(f.y.data()), const_cast<MByte*>(f.u.data()), const_cast<MByte*>(f.v.data())};
  MLong pitches[3] = {f.w, f.w / 2, f.w / 2};
  const uint8_t* peer_planes[3] = {f.y.data(), f.u.data(), f.v.data()};
  std::vector<double> ours, ours_hq, peer, peer_fast;
  size_t ours_size = 0, hq_size = 0, peer_size = 0, fast_size = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    ours_size = EncodeOurs(1, f.w, f.h, planes, pitches, 85, out);
    auto t1 = Clock::now();
    peer_size = EncodePeer(tj, peer_planes, f.w, f.h, 85, 0, out);
    auto t2 = Clock::now();
    fast_size = EncodePeer(tj, peer_planes, f.w, f.h, 85, TJFLAG_FASTDCT, out);
    auto t3 = Clock::now();
    hq_size = EncodeOurs(1, f.w, f.h, planes, pitches, 85, out, 1);
    auto t4 = Clock::now();
    ours.push_back(Seconds(t0, t1));
    peer.push_back(Seconds(t1, t2));
    peer_fast.push_back(Seconds(t2, t3));
    ours_hq.push_back(Seconds(t3, t4));
  }
  tjDestroy(tj);
  const double o = Median(ours), oh = Median(ours_hq), p = Median(peer), pf = Median(peer_fast);
  const double px = static_cast<double>(f.w) * f.h;
  std::printf("%-22s ours %8.2f ms %9zu B (%.2f bit/px) | turbo %8.2f ms %9zu B (%.2f bit/px) ratio %.2f | turbo "
              "fastdct %8.2f ms ratio %.2f\n",
              label, o * 1e3, ours_size, ours_size * 8 / px, p * 1e3, peer_size, peer_size * 8 / px, p / o, pf * 1e3,
              pf / o);
  std::printf("%-22s ours, rounding quantiser (quality mode 1) %8.2f ms %9zu B (%.2f bit/px) ratio %.2f\n", label,
              oh * 1e3, hq_size, hq_size * 8 / px, p / oh);
  (void)fast_size;
}

void BenchNv21(const I420& f, int runs) {
  // NV21: Y plane, then interleaved V, U.
  std::vector<uint8_t> nv21(static_cast<size_t>(f.w) * f.h * 3 / 2);
  std::memcpy(nv21.data(), f.y.data(), f.y.size());
  uint8_t* vu = nv21.data() + f.y.size();
  for (size_t i = 0; i < f.u.size(); ++i) {
    vu[2 * i] = f.v[i];
    vu[2 * i + 1] = f.u[i];
  }
  std::vector<uint8_t> out(static_cast<size_t>(f.w) * f.h * 2 + 65536);
  std::vector<uint8_t> y(f.y.size()), u(f.u.size()), v(f.v.size());
  tjhandle tj = tjInitCompress();
  MByte* planes[3] = {nv21.data(), vu + 1, vu};
  MLong pitches[3] = {f.w, f.w, f.w};
  std::vector<double> ours, peer, peer_fast;
  size_t ours_size = 0, peer_size = 0, fast_size = 0;
  const uint8_t* peer_planes[3] = {y.data(), u.data(), v.data()};
  for (int i = 0; i < runs * 5; ++i) {
    auto t0 = Clock::now();
    ours_size = EncodeOurs(22, f.w, f.h, planes, pitches, 85, out);
    auto t1 = Clock::now();
    libyuv::NV21ToI420(nv21.data(), f.w, vu, f.w, y.data(), f.w, u.data(), f.w / 2, v.data(), f.w / 2, f.w, f.h);
    peer_size = EncodePeer(tj, peer_planes, f.w, f.h, 85, 0, out);
    auto t2 = Clock::now();
    libyuv::NV21ToI420(nv21.data(), f.w, vu, f.w, y.data(), f.w, u.data(), f.w / 2, v.data(), f.w / 2, f.w, f.h);
    fast_size = EncodePeer(tj, peer_planes, f.w, f.h, 85, TJFLAG_FASTDCT, out);
    auto t3 = Clock::now();
    ours.push_back(Seconds(t0, t1));
    peer.push_back(Seconds(t1, t2));
    peer_fast.push_back(Seconds(t2, t3));
  }
  tjDestroy(tj);
  const double o = Median(ours), p = Median(peer), pf = Median(peer_fast);
  std::printf("%-22s ours %8.2f ms %9zu B | turbo %8.2f ms %9zu B ratio %.2f | turbo fastdct %8.2f ms %9zu B ratio "
              "%.2f\n",
              "640x480 NV21 q85", o * 1e3, ours_size, p * 1e3, peer_size, p / o, pf * 1e3, fast_size, pf / o);
}

double PlanePsnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += (static_cast<double>(a[i]) - b[i]) * (static_cast<double>(a[i]) - b[i]);
  return se == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

// Y PSNR of a file against the source frame, decoded by the reference.
double DecodedPsnr(const uint8_t* jpeg, size_t size, const I420& f) {
  tjhandle tj = tjInitDecompress();
  std::vector<uint8_t> y(f.y.size()), u(f.u.size()), v(f.v.size());
  unsigned char* planes[3] = {y.data(), u.data(), v.data()};
  int strides[3] = {f.w, f.w / 2, f.w / 2};
  const int ok = tjDecompressToYUVPlanes(tj, jpeg, static_cast<unsigned long>(size), planes, f.w, strides, f.h, 0);
  tjDestroy(tj);
  return ok == 0 ? PlanePsnr(y.data(), f.y.data(), y.size()) : 0;
}

void QualityTable(const char* name, const I420& f) {
  std::vector<uint8_t> out(static_cast<size_t>(f.w) * f.h * 3 + 65536);
  tjhandle tj = tjInitCompress();
  MByte* planes[3] = {const_cast<MByte*>(f.y.data()), const_cast<MByte*>(f.u.data()), const_cast<MByte*>(f.v.data())};
  MLong pitches[3] = {f.w, f.w / 2, f.w / 2};
  const uint8_t* peer_planes[3] = {f.y.data(), f.u.data(), f.v.data()};
  for (int q : {50, 75, 85, 95}) {
    const size_t ours = EncodeOurs(1, f.w, f.h, planes, pitches, q, out);
    const double ours_psnr = DecodedPsnr(out.data(), ours, f);
    const size_t peer = EncodePeer(tj, peer_planes, f.w, f.h, q, 0, out);
    const double peer_psnr = DecodedPsnr(out.data(), peer, f);
    std::printf("%-10s %dx%d q%-3d ours %8zu B  Y PSNR %6.2f dB | turbo %8zu B  Y PSNR %6.2f dB\n", name, f.w, f.h, q,
                ours, ours_psnr, peer, peer_psnr);
  }
  tjDestroy(tj);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  const I420 hubble = LoadPhoto("hubble_deep_field.jpg");
  const I420 rocket = LoadPhoto("rocket.jpg");
  if (hubble.w == 0 || rocket.w == 0) {
    std::printf("photos not found\n");
    return 1;
  }
  BenchI420("4000x3000 I420 q85", MakeCameraFrame(hubble, 4000, 3000), runs);
  BenchNv21(MakeCameraFrame(rocket, 640, 480), runs);
  QualityTable("rocket", rocket);
  QualityTable("hubble", hubble);
  return 0;
}
