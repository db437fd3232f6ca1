// Encoding through the engine and the façade: every encodable container
// format, small and odd sizes (the output is never cut short and nothing
// outside the caller's buffer is read), files larger than two bytes per
// pixel, the default quality, and the refused formats. The files are
// decoded by libjpeg-turbo and compared with the source planes.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "tests/support/guarded_buffer.h"
#include "zul/codec/image_codec.h"
#include "zul/codec/jpeg_codec.h"

namespace {

uint8_t Sample(int x, int y, int salt) {
  // The wave stays within 60 of 128 and the remainder term adds -6 to 6, so values lie between 62
  // and 194 and the clamp is only a guard. At x = 0, y = 0, salt = 0 the result is 128 + 0 + 0 - 6
  // = 122.
  const double v = 128 + 60 * std::sin(x / 9.0 + salt) * std::cos(y / 7.0) + ((x * 31 + y * 17 + salt) % 13) - 6;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// A bitmap of the container layout with known Y, U, V at every pixel (U and
// V of a chroma cell are those of its top-left pixel).
struct Source {
  BitmapFormat format;
  MLong w, h;
  std::vector<uint8_t> bytes;
  uint8_t Y(int x, int y) const { return Sample(x, y, 0); }
  // Clearing the lowest bit gives the four pixels of a 2x2 cell one value: pixel (5, 3) uses the
  // sample at (4, 2). MakeSource and the later comparison both go through these functions, so they
  // agree on the expected chroma.
  uint8_t U(int x, int y) const { return Sample(x & ~1, y & ~1, 1); }
  uint8_t V(int x, int y) const { return Sample(x & ~1, y & ~1, 2); }
};

Source MakeSource(BitmapFormat format, MLong w, MLong h) {
  Source s{format, w, h, {}};
  s.bytes.assign(static_cast<size_t>(zul::BitmapFormatMemSize64(format, w, h)), 0);
  MByte* planes[3] = {s.bytes.data(), nullptr, nullptr};
  // This bitmap only borrows the bytes. It is built for its plane pointers and pitches, so that
  // the fill follows the container's layout instead of repeating it.
  ZUL_Bitmap layout(w, h, format, planes, false);
  MByte** p = layout.GetPlane();
  MLong* pitch = layout.GetPitch();
  for (MLong y = 0; y < h; ++y) {
    for (MLong x = 0; x < w; ++x) {
      if (format == BITMAP_FORMAT_YUYV) {
        uint8_t* px = p[0] + y * pitch[0] + 2 * x;
        px[0] = s.Y(static_cast<int>(x), static_cast<int>(y));
        // Each pixel takes two bytes, luma first. Even columns carry U and odd columns carry V, so
        // a row of odd width ends with a U that has no V.
        px[1] = (x & 1) ? s.V(static_cast<int>(x), static_cast<int>(y)) : s.U(static_cast<int>(x), static_cast<int>(y));
        continue;
      }
      p[0][y * pitch[0] + x] = s.Y(static_cast<int>(x), static_cast<int>(y));
    }
  }
  if (format == BITMAP_FORMAT_YUYV) return s;
  const bool half_h = format != BITMAP_FORMAT_I422H;
  // Chroma sizes round down as in the container: a 15x15 I420 image stores 7x7 chroma samples, and
  // a 1x1 image stores none.
  const MLong cw = w / 2, ch = half_h ? h / 2 : h;
  for (MLong y = 0; y < ch; ++y) {
    for (MLong x = 0; x < cw; ++x) {
      const int sx = static_cast<int>(2 * x), sy = static_cast<int>(half_h ? 2 * y : y);
      // Planes 1 and 2 already point at U and V, so a step of 2 fills both NV21 and NV12 correctly
      // without a case for their byte order.
      const MLong step = (format == BITMAP_FORMAT_NV21 || format == BITMAP_FORMAT_NV12) ? 2 : 1;
      p[1][y * pitch[1] + x * step] = s.U(sx, sy);
      p[2][y * pitch[2] + x * step] = s.V(sx, sy);
    }
  }
  return s;
}

struct Decoded {
  bool ok = false;
  int w = 0, h = 0, subsamp = -1;
  std::vector<uint8_t> plane[3];
  int pw[3] = {0, 0, 0};
};

Decoded TurboDecode(const uint8_t* jpeg, size_t size) {
  Decoded d;
  tjhandle tj = tjInitDecompress();
  int cs = 0;
  // The header must be read first, because its size and subsampling determine the plane buffers
  // that the decompression call then fills.
  if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(size), &d.w, &d.h, &d.subsamp, &cs) == 0) {
    unsigned char* planes[3];
    for (int i = 0; i < 3; ++i) {
      d.pw[i] = tjPlaneWidth(i, d.w, d.subsamp);
      d.plane[i].resize(static_cast<size_t>(d.pw[i]) * tjPlaneHeight(i, d.h, d.subsamp));
      planes[i] = d.plane[i].data();
    }
    // Null strides mean that rows are packed at the plane widths, the same widths that sized the
    // buffers above. Decoding straight to planes keeps colour conversion out of the measured
    // error.
    d.ok = tjDecompressToYUVPlanes(tj, jpeg, static_cast<unsigned long>(size), planes, d.w, nullptr, d.h, 0) == 0;
  }
  tjDestroy(tj);
  return d;
}

// Takes the summed squared error over n samples. A perfect match returns 99 to avoid dividing by
// zero; a mean squared error of about 65 gives 30 dB, the limit used for the format test.
double Psnr(double se, double n) { return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * n / se); }

// PSNR of the decoded Y and of the decoded chroma against the source's
// chroma at the top-left pixel of each cell (the edge cells of odd sizes
// repeat the last stored column and row).
void ExpectDecodesTo(const Source& s, const ZUL_Picture& picture, int subsamp, double floor, const std::string& what) {
  // A failed ASSERT leaves only this helper, so the calling test goes on with its next format or
  // size.
  ASSERT_NE(picture.getData(), nullptr) << what;
  const Decoded d = TurboDecode(picture.getData(), static_cast<size_t>(picture.getDataSize()));
  ASSERT_TRUE(d.ok) << what;
  ASSERT_EQ(d.w, s.w) << what;
  ASSERT_EQ(d.h, s.h) << what;
  ASSERT_EQ(d.subsamp, subsamp) << what;
  double se = 0;
  for (int y = 0; y < d.h; ++y) {
    for (int x = 0; x < d.w; ++x) {
      // Rows are indexed by the plane width because libjpeg-turbo pads luma for subsampled files:
      // a 15-pixel row of a 4:2:0 image occupies 16 bytes.
      const double e = d.plane[0][static_cast<size_t>(y) * d.pw[0] + x] - s.Y(x, y);
      se += e * e;
    }
  }
  EXPECT_GE(Psnr(se, static_cast<double>(d.w) * d.h), floor) << what << " Y";
  const int cx = subsamp == TJSAMP_444 ? 1 : 2;
  const int cy = subsamp == TJSAMP_420 ? 2 : 1;
  // The file rounds chroma up while most containers round it down. A 17x33 image in 4:2:0 has 9x17
  // chroma samples in the file, but I420 stores only 8x16.
  const int cw = (d.w + cx - 1) / cx, ch = (d.h + cy - 1) / cy;
  // Stored chroma: floor-sized in the container layouts (YUYV keeps every
  // even row).
  const int sw = std::max(1, static_cast<int>(s.w / 2));
  const int sh = std::max(1, static_cast<int>(s.format == BITMAP_FORMAT_YUYV ? (s.h + 1) / 2 : cy == 2 ? s.h / 2 : s.h));
  double su = 0;
  for (int y = 0; y < ch; ++y) {
    for (int x = 0; x < cw; ++x) {
      // Samples past the stored chroma are expected to repeat the last one. With 8 stored columns,
      // column 8 is clamped to 7 and compared with the source at x = 14.
      const int px = 2 * std::min(x, sw - 1), py = cy * std::min(y, sh - 1);
      // With no stored chroma cell the neutral value 128 is expected. YUYV is exempt from the
      // height test because its row 0 carries chroma even in an image one row high.
      const bool none = s.w < 2 || (cy == 2 && s.h < 2 && s.format != BITMAP_FORMAT_YUYV);
      const double want = none ? 128 : s.U(px, py);
      const double e = d.plane[1][static_cast<size_t>(y) * d.pw[1] + x] - want;
      su += e * e;
    }
  }
  EXPECT_GE(Psnr(su, static_cast<double>(cw) * ch), floor) << what << " U";
}

struct FormatCase {
  const char* name;
  BitmapFormat format;
  // The subsampling the encoded file must declare, which may differ from the source's: YUYV has
  // chroma in every row but is written as 4:2:0.
  int subsamp;
};
const FormatCase kFormats[] = {
    {"i420", BITMAP_FORMAT_I420, TJSAMP_420}, {"nv21", BITMAP_FORMAT_NV21, TJSAMP_420},
    {"nv12", BITMAP_FORMAT_NV12, TJSAMP_420}, {"yuyv", BITMAP_FORMAT_YUYV, TJSAMP_420},
    {"i422h", BITMAP_FORMAT_I422H, TJSAMP_422},
};

MLong EncodeThroughFacade(BitmapFormat format, MLong w, MLong h, uint8_t* data, int quality, ZUL_Picture* picture) {
  MByte* planes[3] = {data, nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, format, planes, false);
  ImageCodec codec;
  codec.initParam(&bitmap, picture);
  codec.setQuality(quality);
  return codec.Encoding();
}

TEST(CodecEncode, EveryFormatAndSizeDecodesComplete) {
  for (const FormatCase& f : kFormats) {
    // The sizes lie around the 16-pixel block of a 4:2:0 JPEG: smaller than one chroma cell, one
    // short of a block, exactly one, and one past it.
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {15, 15}, {16, 16}, {17, 33}, {640, 480}}) {
      const Source s = MakeSource(f.format, w, h);
      // The bitmap's buffer ends at a guard page: exactly its memory size.
      zultest::GuardedBuffer buffer(s.bytes.size());
      std::memcpy(buffer.data(), s.bytes.data(), s.bytes.size());
      ZUL_Picture picture;
      const std::string what = std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h);
      ASSERT_EQ(EncodeThroughFacade(f.format, w, h, buffer.data(), 90, &picture), 0) << what;
      ExpectDecodesTo(s, picture, f.subsamp, 30.0, what);
    }
  }
}

TEST(CodecEncode, FilesLargerThanTwoBytesPerPixelAreKept) {
  // Noise at quality 100 needs more than 2 bytes per pixel.
  const MLong w = 64, h = 64;
  std::vector<uint8_t> data(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I420, w, h)));
  uint32_t seed = 1;
  for (auto& b : data) {
    seed = seed * 1103515245u + 12345u;
    // The fixed seed makes the noise repeatable, and taking bits from 16 upwards avoids the short
    // cycles in the low bits of such a generator.
    b = static_cast<uint8_t>(seed >> 16);
  }
  ZUL_Picture picture;
  ASSERT_EQ(EncodeThroughFacade(BITMAP_FORMAT_I420, w, h, data.data(), 100, &picture), 0);
  EXPECT_GT(picture.getDataSize(), 2 * w * h);
  const Decoded d = TurboDecode(picture.getData(), static_cast<size_t>(picture.getDataSize()));
  ASSERT_TRUE(d.ok);
  double se = 0;
  // A flat index works because the luma width of 64 needs no padding, so source and decoded rows
  // are both 64 bytes apart.
  for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) se += std::pow(d.plane[0][i] - data[i], 2);
  EXPECT_GE(Psnr(se, static_cast<double>(w * h)), 40.0);
}

TEST(CodecEncode, QualityZeroIsTheDefaultAndRefusedFormatsLeaveNoData) {
  Source s = MakeSource(BITMAP_FORMAT_NV21, 64, 48);
  ZUL_Picture q0, q85;
  ASSERT_EQ(EncodeThroughFacade(BITMAP_FORMAT_NV21, 64, 48, s.bytes.data(), 0, &q0), 0);
  ASSERT_EQ(EncodeThroughFacade(BITMAP_FORMAT_NV21, 64, 48, s.bytes.data(), 85, &q85), 0);
  ASSERT_EQ(q0.getDataSize(), q85.getDataSize());
  EXPECT_EQ(0, std::memcmp(q0.getData(), q85.getData(), static_cast<size_t>(q0.getDataSize())));
  for (BitmapFormat refused : {BITMAP_FORMAT_I444, BITMAP_FORMAT_I422V}) {
    Source r = MakeSource(refused, 16, 16);
    MByte* planes[3] = {r.bytes.data(), nullptr, nullptr};
    ZUL_Bitmap bitmap(16, 16, refused, planes, false);
    ZUL_Picture picture;
    CJpegCodec engine;
    // The engine is called directly to see its own error code. The same refusal through the
    // façade, checked below, comes back as 1.
    EXPECT_EQ(engine.Encoding(&picture, &bitmap, 90), static_cast<MLong>(VOG_JPG_ERR_PARAM));
    EXPECT_EQ(picture.getData(), nullptr);
    EXPECT_EQ(picture.getDataSize(), 0);
    ZUL_Picture via_facade;
    EXPECT_EQ(EncodeThroughFacade(refused, 16, 16, r.bytes.data(), 90, &via_facade), 1);
  }
}

}  // namespace
