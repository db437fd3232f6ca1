// Output quality of the decode job against a reference doing the same job:
// libjpeg-turbo decoding at the same DCT scale, then libyuv's bilinear scale
// (and rotation) to the target. Real photos; luma must reach 30 dB.
#include <gtest/gtest.h>
#include <libyuv.h>
#include <turbojpeg.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/codec/codec_support.h"
#include "zul/codec/jpeg_codec.h"

namespace {

using zultest::DecodeToVector;
using zultest::LayOut;
using zultest::Planes;
using zultest::ReadFixture;

// Decodes photos with the codec and with a reference path, then compares the planes by peak
// signal-to-noise ratio. Each case asks CJpegCodec for its DCT scale and hands that to
// ReferenceJob, so the reference is scaled from the same reduced size. Reencode derives other
// chroma samplings and a progressive file from one photo. NV21 results are split into separate U
// and V first, so that one Psnr loop serves both formats. Chroma is compared only for 4:2:0 files,
// the case in which ReferenceJob fills it.
double Psnr(const uint8_t* a, int aPitch, const uint8_t* b, int bPitch, int w, int h) {
  double se = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = double(a[y * aPitch + x]) - double(b[y * bPitch + x]);
      se += d * d;
    }
  }
  const double mse = se / (double(w) * h);
  // Identical planes would divide by zero, so they score 99. The 30 dB limit used below is a mean
  // squared error of 65025 / 1000, about 65, or a root mean square of 8 levels.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Re-encodes a JPEG in another chroma sampling, through RGB; `flags` are
// TurboJPEG's (TJFLAG_PROGRESSIVE for a progressive file).
std::vector<uint8_t> Reencode(const std::vector<uint8_t>& jpeg, int subsamp, int flags = 0) {
  tjhandle d = tjInitDecompress();
  int w = 0, h = 0, s = 0, cs = 0;
  tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &s, &cs);
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  tjDecompress2(d, jpeg.data(), jpeg.size(), rgb.data(), w, 0, h, TJPF_RGB, 0);
  tjDestroy(d);
  tjhandle c = tjInitCompress();
  // A null buffer of size 0 lets TurboJPEG allocate the output, so the bytes are copied to a
  // vector and the buffer goes back through tjFree.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(c, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsamp, 90, flags);
  std::vector<uint8_t> bytes(out, out + size);
  tjFree(out);
  tjDestroy(c);
  return bytes;
}

// Holds the planes after rotation. For other samplings u and v stay empty, which the test uses to
// skip the chroma check.
struct Reference {
  std::vector<uint8_t> y, u, v;  // target planes; chroma only for 4:2:0
  int chromaW = 0, chromaH = 0;
};

// libjpeg-turbo at 1/scale, libyuv bilinear to the unrotated target, then
// the rotation.
Reference ReferenceJob(const std::vector<uint8_t>& jpeg, int scale, int tw, int th, int angle) {
  tjhandle d = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, cs = 0;
  tjDecompressHeader3(d, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &cs);
  // TJSCALED rounds up: 1001 x 601 at 1/2 becomes 501 x 301.
  const tjscalingfactor sf = {1, scale};
  const int sw = TJSCALED(w, sf), sh = TJSCALED(h, sf);
  const bool quarter = angle == 90 || angle == 270;
  // Scaling comes before rotation, so a quarter turn needs the target's sides swapped here: 427 x
  // 640 at 90 degrees is first made as 640 x 427.
  const int uw = quarter ? th : tw, uh = quarter ? tw : th;  // unrotated target
  std::vector<uint8_t> planes[3];
  int strides[3];
  unsigned char* p[3];
  for (int i = 0; i < 3; ++i) {
    strides[i] = tjPlaneWidth(i, sw, subsamp);
    planes[i].resize(tjPlaneSizeYUV(i, sw, 0, sh, subsamp));
    p[i] = planes[i].data();
  }
  // TurboJPEG takes no scale factor in this call but finds one from the wanted size, so sw and sh
  // must be what TJSCALED gives for the file.
  EXPECT_EQ(tjDecompressToYUVPlanes(d, jpeg.data(), jpeg.size(), p, sw, strides, sh, 0), 0)
      << tjGetErrorStr2(d);
  tjDestroy(d);

  const libyuv::RotationMode mode = angle == 90    ? libyuv::kRotate90
                                    : angle == 180 ? libyuv::kRotate180
                                    : angle == 270 ? libyuv::kRotate270
                                                   : libyuv::kRotate0;
  Reference ref;
  std::vector<uint8_t> y(size_t(uw) * uh);
  if (subsamp == TJSAMP_420) {
    // Rounded up, as libyuv expects for I420: 1599 x 1067 has chroma of 800 x 534.
    const int cw = (uw + 1) / 2, ch = (uh + 1) / 2;
    std::vector<uint8_t> u(size_t(cw) * ch), v(size_t(cw) * ch);
    libyuv::I420Scale(p[0], strides[0], p[1], strides[1], p[2], strides[2], sw, sh, y.data(), uw,
                      u.data(), cw, v.data(), cw, uw, uh, libyuv::kFilterBilinear);
    ref.chromaW = quarter ? ch : cw;
    ref.chromaH = quarter ? cw : ch;
    ref.y.resize(y.size());
    ref.u.resize(u.size());
    ref.v.resize(v.size());
    libyuv::I420Rotate(y.data(), uw, u.data(), cw, v.data(), cw, ref.y.data(), tw, ref.u.data(),
                       ref.chromaW, ref.v.data(), ref.chromaW, uw, uh, mode);
  } else {
    // With 4:4:4 or 4:2:2 the decoded chroma is not halved in both directions, so I420Scale does
    // not fit and only luma is made.
    libyuv::ScalePlane(p[0], strides[0], sw, sh, y.data(), uw, uw, uh, libyuv::kFilterBilinear);
    ref.y.resize(y.size());
    libyuv::RotatePlane(y.data(), uw, ref.y.data(), tw, uw, uh, mode);
  }
  return ref;
}

TEST(DecodeQuality, MatchesTurbojpegAndLibyuv) {
  const std::vector<uint8_t> photo = ReadFixture("photos/rocket_420.jpg");
  const std::vector<uint8_t> odd422 = ReadFixture("codec/yuv422_1001x601.jpg");
  const std::vector<uint8_t> photo444 = Reencode(photo, TJSAMP_444);
  const std::vector<uint8_t> photo422 = Reencode(photo, TJSAMP_422);
  // Progressive and multi-scan files take the decoder's other route.
  const std::vector<uint8_t> progressive = Reencode(photo, TJSAMP_420, TJFLAG_PROGRESSIVE);
  const std::vector<uint8_t> progressive422 = ReadFixture("codec/progressive_1001x601.jpg");
  const std::vector<uint8_t> multiscan = ReadFixture("codec/multiscan_203x77.jpg");
  constexpr BitmapFormat kI420 = BITMAP_FORMAT_I420, kNV21 = BITMAP_FORMAT_NV21;
  const struct {
    const char* name;
    const std::vector<uint8_t>* jpeg;
    int w, h, angle;
    BitmapFormat format;
  } cases[] = {
      {"4:2:0", &photo, 1200, 800, 0, kI420},
      {"4:2:0", &photo, 640, 427, 0, kI420},
      {"4:2:0", &photo, 640, 427, 0, kNV21},
      {"4:2:0", &photo, 320, 213, 0, kI420},
      {"4:2:0", &photo, 160, 107, 0, kI420},
      {"4:2:0", &photo, 427, 640, 90, kI420},
      {"4:2:0", &photo, 640, 427, 180, kI420},
      {"4:2:0", &photo, 213, 320, 270, kI420},
      {"4:2:0", &photo, 1599, 1067, 0, kI420},
      {"4:4:4", &photo444, 400, 267, 0, kI420},
      {"4:2:2", &photo422, 267, 400, 90, kI420},
      {"4:2:2 1001x601", &odd422, 400, 240, 0, kI420},
      {"progressive", &progressive, 1600, 1066, 0, kNV21},
      {"progressive", &progressive, 400, 600, 90, kNV21},
      {"progressive", &progressive, 200, 133, 0, kNV21},
      {"prog 4:2:2", &progressive422, 1000, 600, 0, kNV21},
      {"prog 4:2:2", &progressive422, 300, 500, 90, kNV21},
      {"multi-scan", &multiscan, 202, 76, 0, kNV21},
      {"multi-scan", &multiscan, 76, 202, 90, kNV21},
  };
  // Asked only for the scale; the decoding goes through DecodeToVector.
  CJpegCodec engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " -> " << c.w << "x" << c.h << " @" << c.angle);
    tjhandle d = tjInitDecompress();
    int w = 0, h = 0, s = 0, cs = 0;
    tjDecompressHeader3(d, c.jpeg->data(), c.jpeg->size(), &w, &h, &s, &cs);
    tjDestroy(d);
    const int scale = engine.GetDecodeScaleSize({w, h}, {c.w, c.h});

    MLong result = 0;
    std::vector<uint8_t> ours = DecodeToVector(*c.jpeg, c.format, c.w, c.h, c.angle, &result);
    ASSERT_EQ(result, 0);
    // These planes point into ours, and for NV21 later into u and v, so all three vectors must
    // live until the last Psnr call.
    Planes o = LayOut(c.format, c.w, c.h, ours.data());
    std::vector<uint8_t> u, v;  // NV21's interleaved U and V (planes 1 and 2), apart
    if (c.format == kNV21) {
      const int cw = c.w / 2, ch = c.h / 2;
      u.resize(size_t(cw) * ch);
      v.resize(u.size());
      for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
          // Both plane pointers lead into the same interleaved rows, each at its own first sample,
          // so the step is 2 for U and V alike.
          u[size_t(y) * cw + x] = o.plane[1][y * o.pitch[1] + 2 * x];
          v[size_t(y) * cw + x] = o.plane[2][y * o.pitch[2] + 2 * x];
        }
      o.plane[1] = u.data();
      o.plane[2] = v.data();
      o.pitch[1] = o.pitch[2] = cw;
    }
    const Reference ref = ReferenceJob(*c.jpeg, scale, c.w, c.h, c.angle);
    const double luma = Psnr(o.plane[0], o.pitch[0], ref.y.data(), c.w, c.w, c.h);
    std::printf("[ quality  ] %-15s %4dx%-4d rot %3d scale 1/%d: luma %.2f dB", c.name, c.w, c.h,
                c.angle, scale, luma);
    if (!ref.u.empty()) {
      // Our layout rounds chroma down; compare what both have.
      const int cw = c.w / 2, ch = c.h / 2;
      // Each side keeps its own pitch: for a 427 x 640 target ours is 213 wide and the reference
      // 214, so its extra column is left out while the rows stay aligned.
      const double u = Psnr(o.plane[1], o.pitch[1], ref.u.data(), ref.chromaW, cw, ch);
      const double v = Psnr(o.plane[2], o.pitch[2], ref.v.data(), ref.chromaW, cw, ch);
      std::printf(", U %.2f dB, V %.2f dB", u, v);
      EXPECT_GE(u, 30.0);
      EXPECT_GE(v, 30.0);
    }
    std::printf("\n");
    EXPECT_GE(luma, 30.0);
  }
}

}  // namespace
