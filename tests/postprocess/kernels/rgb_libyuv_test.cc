// RGB targets through the engine (automatic block mode, as the adapter runs
// them) against libyuv: YUV to RGB within the tolerances of two fixed-point
// models of the same formulas, RGB to RGB moves byte-identical, RGB to I420
// luma close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "libyuv.h"
#include "tests/postprocess/smooth_picture.h"
#include "tests/support/file_bytes.h"
#include "turbojpeg.h"
#include "tests/postprocess/kernels/adapter_job.h"
#include "zul/mpp.h"

namespace {

// A tight image: planar YUV (Y, U, V planes), NV21 (Y, then V U pairs) or
// packed RGB of `bpp` bytes per pixel.
struct Image {
  uint32_t id;
  int w, h, bpp;
  std::vector<uint8_t> bytes;
  MByte* plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};

  Image(uint32_t id_, int w_, int h_, int bpp_ = 0) : id(id_), w(w_), h(h_), bpp(bpp_) {
    const size_t luma = size_t(w) * h;
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    if (bpp > 0) {
      bytes.resize(luma * bpp);
      plane[0] = bytes.data();
      pitch[0] = w * bpp;
      return;
    }
    bytes.resize(luma + 2 * size_t(cw) * ch);
    plane[0] = bytes.data();
    pitch[0] = w;
    if ((id & 0xFFFF0FFFu) == MPAF_NV21) {
      plane[2] = bytes.data() + luma;  // V first
      plane[1] = plane[2] + 1;
      pitch[1] = pitch[2] = 2 * cw;
    } else {
      plane[1] = bytes.data() + luma;
      plane[2] = plane[1] + size_t(cw) * ch;
      pitch[1] = pitch[2] = cw;
    }
  }
  int cw() const { return (w + 1) / 2; }
  void Fill(uint32_t seed) {
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
    }
  }
};

// Largest difference and PSNR over the bytes at positions `channel` of
// every `stride` (all bytes: stride 1).
struct Diff {
  int max = 0;
  double psnr = 99.0;
};

Diff Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int stride,
             int channels) {
  Diff d;
  double se = 0;
  size_t n = 0;
  for (size_t i = 0; i + stride <= a.size(); i += stride) {
    for (int c = 0; c < channels; ++c) {
      const int e = std::abs(int(a[i + c]) - int(b[i + c]));
      d.max = std::max(d.max, e);
      se += double(e) * e;
      ++n;
    }
  }
  if (se > 0) d.psnr = 10.0 * std::log10(255.0 * 255.0 * double(n) / se);
  return d;
}

const int kSizes[][2] = {{640, 480}, {97, 61}};

// The largest difference of any 5- or 6-bit channel of two RGB565 images.
int Rgb565Steps(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i + 1 < a.bytes.size(); i += 2) {
    const int x = a.bytes[i] | a.bytes[i + 1] << 8;
    const int y = b.bytes[i] | b.bytes[i + 1] << 8;
    const int shifts[3] = {11, 5, 0}, masks[3] = {31, 63, 31};
    for (int c = 0; c < 3; ++c)
      worst = std::max(worst, std::abs(((x >> shifts[c]) & masks[c]) - ((y >> shifts[c]) & masks[c])));
  }
  return worst;
}

// I420 and NV21 to 32-bit RGB: libyuv's ARGB has our MPAF_RGB32_R8G8B8
// byte order (blue first).
TEST(RgbLibyuv, YuvToArgbIsCloseToLibyuv) {
  struct Case {
    const char* name;
    uint32_t srcId;
    int maxDiff;
    double minPsnr;
    std::function<void(const Image&, Image*)> ref;
  };
  const Case cases[] = {
      {"I420ToARGB", MPAF_I420, 4, 45.0,
       [](const Image& s, Image* d) {
         libyuv::I420ToARGB(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                            s.pitch[2], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"NV21ToARGB", MPAF_NV21, 4, 45.0,
       [](const Image& s, Image* d) {
         libyuv::NV21ToARGB(s.plane[0], s.pitch[0], s.plane[2], s.pitch[2], d->plane[0],
                            d->pitch[0], s.w, s.h);
       }},
      {"J420ToARGB", MPAF_I420 | MPAF_BT601_FULL, 1, 50.0,
       [](const Image& s, Image* d) {
         libyuv::J420ToARGB(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                            s.pitch[2], d->plane[0], d->pitch[0], s.w, s.h);
       }},
  };
  for (const Case& c : cases)
    for (const auto& sz : kSizes) {
      Image src(c.srcId, sz[0], sz[1]);
      src.Fill(uint32_t(sz[0]));
      Image ours(MPAF_RGB32_R8G8B8, sz[0], sz[1], 4), ref(MPAF_RGB32_R8G8B8, sz[0], sz[1], 4);
      zultest::RunAdapterJob(src, &ours, 0);
      c.ref(src, &ref);
      const Diff d = Compare(ours.bytes, ref.bytes, 4, 3);
      EXPECT_LE(d.max, c.maxDiff) << c.name << " " << sz[0] << "x" << sz[1];
      EXPECT_GE(d.psnr, c.minPsnr) << c.name << " " << sz[0] << "x" << sz[1];
      // The spare byte holds the alpha.
      for (size_t i = 3; i < ours.bytes.size(); i += 4) ASSERT_EQ(ours.bytes[i], 255) << c.name;
    }
}

// I420 to RGB565: each channel within one step of libyuv's.
TEST(RgbLibyuv, YuvToRgb565IsWithinOneStep) {
  for (const auto& sz : kSizes) {
    Image src(MPAF_I420, sz[0], sz[1]);
    src.Fill(7);
    Image ours(MPAF_RGB16_R5G6B5, sz[0], sz[1], 2), ref(MPAF_RGB16_R5G6B5, sz[0], sz[1], 2);
    zultest::RunAdapterJob(src, &ours, 0);
    libyuv::I420ToRGB565(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2],
                         src.pitch[2], ref.plane[0], ref.pitch[0], sz[0], sz[1]);
    EXPECT_LE(Rgb565Steps(ours, ref), 1) << sz[0] << "x" << sz[1];
  }
}

// One bilinear job that scales an I420 picture to 720x480 and turns it by
// 90 degrees, against libyuv's bilinear scale, rotation and conversion:
// the PSNR of the B, G and R channels.
std::vector<double> ScaledAndRotatedPsnr(const Image& src) {
  const int sw = 720, sh = 480;
  Image scaled(MPAF_I420, sw, sh), turned(MPAF_I420, sh, sw);
  libyuv::I420Scale(src.plane[0], src.pitch[0], src.plane[1], src.pitch[1], src.plane[2],
                    src.pitch[2], src.w, src.h, scaled.plane[0], scaled.pitch[0], scaled.plane[1],
                    scaled.pitch[1], scaled.plane[2], scaled.pitch[2], sw, sh,
                    libyuv::kFilterBilinear);
  libyuv::I420Rotate(scaled.plane[0], scaled.pitch[0], scaled.plane[1], scaled.pitch[1],
                     scaled.plane[2], scaled.pitch[2], turned.plane[0], turned.pitch[0],
                     turned.plane[1], turned.pitch[1], turned.plane[2], turned.pitch[2], sw, sh,
                     libyuv::kRotate90);
  Image ours(MPAF_RGB32_R8G8B8, sh, sw, 4), ref(MPAF_RGB32_R8G8B8, sh, sw, 4);
  libyuv::I420ToARGB(turned.plane[0], turned.pitch[0], turned.plane[1], turned.pitch[1],
                     turned.plane[2], turned.pitch[2], ref.plane[0], ref.pitch[0], sh, sw);
  zultest::RunAdapterJob(src, &ours, 3, 255, /*fit=*/0);
  std::vector<double> psnr;
  for (int ch = 0; ch < 3; ++ch)
    psnr.push_back(Compare(std::vector<uint8_t>(ours.bytes.begin() + ch, ours.bytes.end()),
                           std::vector<uint8_t>(ref.bytes.begin() + ch, ref.bytes.end()), 4, 1)
                       .psnr);
  return psnr;
}

// On the smooth picture every channel is within 40 dB of libyuv's.
TEST(RgbLibyuv, ScaledAndRotatedSmoothPictureIsCloseToLibyuv) {
  for (const auto& sz : {std::pair<int, int>{1600, 1067}, std::pair<int, int>{400, 300}}) {
    Image src(MPAF_I420, sz.first, sz.second);
    pptest::PaintSmooth(src.w, src.h, src.plane[0], src.pitch[0], src.plane[1], src.plane[2],
                        src.pitch[1]);
    const std::vector<double> psnr = ScaledAndRotatedPsnr(src);
    for (int ch = 0; ch < 3; ++ch) {
      std::printf("smooth %dx%d scaled and rotated, channel %c: PSNR %.1f dB\n", sz.first,
                  sz.second, "BGR"[ch], psnr[size_t(ch)]);
      EXPECT_GE(psnr[size_t(ch)], 40.0) << "channel " << "BGR"[ch] << " " << sz.first;
    }
  }
}

// A decoded photograph (libjpeg-turbo's planes of a 4:2:0 JPEG) through the
// adapter's jobs against libyuv: the bars of the random pictures above, and
// one scaled and rotated job against libyuv's scale, rotation and
// conversion in three steps, per channel.
TEST(RgbLibyuv, DecodedPhotoIsCloseToLibyuv) {
  const std::vector<uint8_t> jpeg =
      zultest::ReadFile(std::string(ZUL_FIXTURE_DIR) + "/photos/rocket_420.jpg");
  ASSERT_FALSE(jpeg.empty()) << "photos/rocket_420.jpg is missing";
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  ASSERT_EQ(tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &sub, &cs), 0);
  ASSERT_EQ(sub, TJSAMP_420);
  Image photo(MPAF_I420, w, h);
  int strides[3] = {photo.pitch[0], photo.pitch[1], photo.pitch[2]};
  unsigned char* planes[3] = {photo.plane[0], photo.plane[1], photo.plane[2]};
  ASSERT_EQ(tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, w, strides, h, 0), 0);
  tjDestroy(tj);
  Image nv21(MPAF_NV21, w, h);
  libyuv::I420ToNV21(photo.plane[0], photo.pitch[0], photo.plane[1], photo.pitch[1], photo.plane[2],
                     photo.pitch[2], nv21.plane[0], nv21.pitch[0], nv21.plane[2], nv21.pitch[2], w, h);
  Image full = photo;
  full.id = MPAF_I420 | MPAF_BT601_FULL;
  full.plane[0] = full.bytes.data();
  full.plane[1] = full.plane[0] + (photo.plane[1] - photo.plane[0]);
  full.plane[2] = full.plane[0] + (photo.plane[2] - photo.plane[0]);

  struct Case {
    const char* name;
    const Image* src;
    int maxDiff;
    double minPsnr;
    std::function<void(Image*)> ref;
  };
  const Case cases[] = {
      {"I420ToARGB", &photo, 4, 45.0,
       [&](Image* d) {
         libyuv::I420ToARGB(photo.plane[0], photo.pitch[0], photo.plane[1], photo.pitch[1],
                            photo.plane[2], photo.pitch[2], d->plane[0], d->pitch[0], w, h);
       }},
      {"NV21ToARGB", &nv21, 4, 45.0,
       [&](Image* d) {
         libyuv::NV21ToARGB(nv21.plane[0], nv21.pitch[0], nv21.plane[2], nv21.pitch[2], d->plane[0],
                            d->pitch[0], w, h);
       }},
      {"J420ToARGB", &full, 1, 50.0,
       [&](Image* d) {
         libyuv::J420ToARGB(photo.plane[0], photo.pitch[0], photo.plane[1], photo.pitch[1],
                            photo.plane[2], photo.pitch[2], d->plane[0], d->pitch[0], w, h);
       }},
  };
  for (const Case& c : cases) {
    Image ours(MPAF_RGB32_R8G8B8, w, h, 4), ref(MPAF_RGB32_R8G8B8, w, h, 4);
    zultest::RunAdapterJob(*c.src, &ours, 0);
    c.ref(&ref);
    const Diff d = Compare(ours.bytes, ref.bytes, 4, 3);
    std::printf("photo %s: largest difference %d, PSNR %.1f dB\n", c.name, d.max, d.psnr);
    EXPECT_LE(d.max, c.maxDiff) << c.name;
    EXPECT_GE(d.psnr, c.minPsnr) << c.name;
  }

  // RGB565: within one step per channel.
  Image ours565(MPAF_RGB16_R5G6B5, w, h, 2), ref565(MPAF_RGB16_R5G6B5, w, h, 2);
  zultest::RunAdapterJob(photo, &ours565, 0);
  libyuv::I420ToRGB565(photo.plane[0], photo.pitch[0], photo.plane[1], photo.pitch[1], photo.plane[2],
                       photo.pitch[2], ref565.plane[0], ref565.pitch[0], w, h);
  EXPECT_LE(Rgb565Steps(ours565, ref565), 1);

  // Scaled and rotated: the engine takes chroma uninterpolated from the
  // upper-left sample of each bilinear cell, libyuv interpolates it, and the
  // photo's sharp colour edges (the rocket against the sky) make blue and
  // red differ far more than on smooth pictures; green, mostly luma, holds
  // the 40 dB bar. The lower bars are the measured values less 1 dB.
  const std::vector<double> psnr = ScaledAndRotatedPsnr(photo);
  const double bars[3] = {29.0, 40.0, 35.0};
  for (int ch = 0; ch < 3; ++ch) {
    std::printf("photo scaled and rotated, channel %c: PSNR %.1f dB\n", "BGR"[ch], psnr[size_t(ch)]);
    EXPECT_GE(psnr[size_t(ch)], bars[ch]) << "channel " << "BGR"[ch];
  }
}

// RGB to RGB moves and rotations: byte-identical to libyuv.
TEST(RgbLibyuv, RgbMovesEqualLibyuv) {
  struct Case {
    const char* name;
    uint32_t srcId, dstId;
    int srcBpp, dstBpp;
    uint32_t direction;
    std::function<void(const Image&, Image*)> ref;
  };
  const Case cases[] = {
      {"ARGBRotate 90", MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 4, 4, 3,
       [](const Image& s, Image* d) {
         libyuv::ARGBRotate(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h,
                            libyuv::kRotate90);
       }},
      {"ARGBRotate 180", MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 4, 4, 6,
       [](const Image& s, Image* d) {
         libyuv::ARGBRotate(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h,
                            libyuv::kRotate180);
       }},
      {"ARGBRotate 270", MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 4, 4, 5,
       [](const Image& s, Image* d) {
         libyuv::ARGBRotate(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h,
                            libyuv::kRotate270);
       }},
      {"ARGBMirror", MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 4, 4, 2,
       [](const Image& s, Image* d) {
         libyuv::ARGBMirror(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"ARGBToRGB24", MPAF_RGB32_R8G8B8, MPAF_RGB24_R8G8B8, 4, 3, 0,
       [](const Image& s, Image* d) {
         libyuv::ARGBToRGB24(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"ARGBToRAW", MPAF_RGB32_R8G8B8, MPAF_RGB24_B8G8R8, 4, 3, 0,
       [](const Image& s, Image* d) {
         libyuv::ARGBToRAW(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"ARGBToABGR", MPAF_RGB32_R8G8B8, MPAF_RGB32_B8G8R8, 4, 4, 0,
       [](const Image& s, Image* d) {
         libyuv::ARGBToABGR(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"ARGBToRGBA", MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8A8, 4, 4, 0,
       [](const Image& s, Image* d) {
         libyuv::ARGBToRGBA(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"ARGBToRGB565", MPAF_RGB32_R8G8B8, MPAF_RGB16_R5G6B5, 4, 2, 0,
       [](const Image& s, Image* d) {
         libyuv::ARGBToRGB565(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"RGB24ToARGB", MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8, 3, 4, 0,
       [](const Image& s, Image* d) {
         libyuv::RGB24ToARGB(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], s.w, s.h);
       }},
  };
  for (const Case& c : cases)
    for (const auto& sz : kSizes) {
      const bool t = (c.direction & 1) != 0;
      Image src(c.srcId, sz[0], sz[1], c.srcBpp);
      src.Fill(uint32_t(sz[1]));
      const int dw = t ? sz[1] : sz[0], dh = t ? sz[0] : sz[1];
      Image ours(c.dstId, dw, dh, c.dstBpp), ref(c.dstId, dw, dh, c.dstBpp);
      zultest::RunAdapterJob(src, &ours, c.direction);
      c.ref(src, &ref);
      EXPECT_TRUE(ours.bytes == ref.bytes) << c.name << " " << sz[0] << "x" << sz[1];
    }
}

// RGB to I420: luma within 2 of libyuv's.
TEST(RgbLibyuv, ArgbToI420LumaIsClose) {
  for (const auto& sz : kSizes) {
    Image src(MPAF_RGB32_R8G8B8, sz[0], sz[1], 4);
    src.Fill(3);
    Image ours(MPAF_I420, sz[0], sz[1]), ref(MPAF_I420, sz[0], sz[1]);
    zultest::RunAdapterJob(src, &ours, 0);
    libyuv::ARGBToI420(src.plane[0], src.pitch[0], ref.plane[0], ref.pitch[0], ref.plane[1],
                       ref.pitch[1], ref.plane[2], ref.pitch[2], sz[0], sz[1]);
    std::vector<uint8_t> a(ours.bytes.begin(), ours.bytes.begin() + size_t(sz[0]) * sz[1]);
    std::vector<uint8_t> b(ref.bytes.begin(), ref.bytes.begin() + size_t(sz[0]) * sz[1]);
    EXPECT_LE(Compare(a, b, 1, 1).max, 2) << sz[0] << "x" << sz[1];
  }
}

}  // namespace
