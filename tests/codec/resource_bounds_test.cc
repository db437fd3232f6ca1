// Memory bounds of the decode and crop jobs: a tiny file under a huge frame
// header is refused before any memory is taken, while truncated files of
// ordinary size still decode with grey and a real large file at a low bit
// rate decodes as libjpeg-turbo decodes it.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "tests/codec/codec_support.h"
#include "zul/jpg_common.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xa5;
constexpr size_t kSofHeight = 163, kSofWidth = 165, kScanData = 623;

// The 623 bytes of tiny420.jpg in front of its scan data, saying w x h.
Bytes HeaderOnly(uint16_t w, uint16_t h) {
  Bytes b = zultest::ReadFixture("jpeg_decoder/tiny420.jpg");
  b.resize(kScanData);
  b[kSofHeight] = static_cast<uint8_t>(h >> 8);
  b[kSofHeight + 1] = static_cast<uint8_t>(h);
  b[kSofWidth] = static_cast<uint8_t>(w >> 8);
  b[kSofWidth + 1] = static_cast<uint8_t>(w);
  return b;
}

// A smooth I420 image (broad waves and a little texture) encoded by the
// façade at `quality`.
Bytes Encoded(MLong w, MLong h, int quality) {
  Bytes pixels(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I420, w, h)), 128);
  for (MLong y = 0; y < h; ++y)
    for (MLong x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y * w + x)] =
          static_cast<uint8_t>(128 + 90 * std::sin(x / 300.0) * std::cos(y / 200.0) + ((x ^ y) & 1));
  MByte* planes[3] = {pixels.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_I420, planes, false);
  ZUL_Picture picture;
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setQuality(quality);
  EXPECT_EQ(codec.Encoding(), 0);
  return Bytes(picture.getData(), picture.getData() + picture.getDataSize());
}

TEST(FacadeBounds, TinyFilesUnderHugeHeadersTakeNoMemory) {
  // Decoding a 65535 x 65535 header to 64 x 64 would take an 8192 x 8192
  // scratch at 1/8 and paint it grey; cropping 64 x 64 out of 32768 x 32768
  // would decode it at full size.
  const Bytes huge = HeaderOnly(65535, 65535);
  ASSERT_EQ(huge.size(), 623u);
  std::vector<uint8_t> target(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_NV21, 64, 64)),
                              kUntouched);
  const std::vector<uint8_t> untouched = target;
  EXPECT_EQ(zultest::DecodeInto(huge, BITMAP_FORMAT_NV21, 64, 64, 0, target.data()),
            static_cast<MLong>(VOG_JPG_ERR_BAD_DATA));
  EXPECT_EQ(target, untouched);
  __tag_rect rect = {0, 0, 64, 64};
  const Bytes large = HeaderOnly(32768, 32768);
  EXPECT_EQ(zultest::DecodeInto(large, BITMAP_FORMAT_NV21, 64, 64, 0, target.data(), &rect), 1);
  EXPECT_EQ(target, untouched);
  // Below the bound nothing changes: 2048 x 2048 with no data is grey.
  const Bytes small = HeaderOnly(2048, 2048);
  EXPECT_EQ(zultest::DecodeInto(small, BITMAP_FORMAT_NV21, 64, 64, 0, target.data()), 0);
  for (uint8_t v : target) ASSERT_EQ(v, 128);
}

TEST(FacadeBounds, TruncatedTwelveMegapixelFileStillDecodesGrey) {
  const MLong w = 4000, h = 3000;
  Bytes jpeg = Encoded(w, h, 90);
  ASSERT_GT(jpeg.size(), 20000u);
  jpeg.resize(20000);
  MLong result = -1;
  const std::vector<uint8_t> out = zultest::DecodeToVector(jpeg, BITMAP_FORMAT_I420, w, h, 0, &result);
  EXPECT_EQ(result, 0);
  // The first rows decoded, the rest is grey.
  EXPECT_GT(out[470], 200);
  for (MLong x = 0; x < w; ++x) ASSERT_EQ(out[static_cast<size_t>((h - 1) * w + x)], 128) << x;
}

TEST(FacadeBounds, LargeFileAtALowBitRateDecodes) {
  const MLong w = 8192, h = 8192;
  const Bytes jpeg = Encoded(w, h, 15);
  const double bits_per_pixel = 8.0 * static_cast<double>(jpeg.size()) / static_cast<double>(w * h);
  RecordProperty("bits_per_pixel", std::to_string(bits_per_pixel));
  // About the floor of the standard tables: a DC difference and an end of
  // block in every block.
  EXPECT_LT(bits_per_pixel, 0.15);
  MLong result = -1;
  const std::vector<uint8_t> out = zultest::DecodeToVector(jpeg, BITMAP_FORMAT_I420, w, h, 0, &result);
  ASSERT_EQ(result, 0);
  // libjpeg-turbo's luma of the same file.
  tjhandle tj = tjInitDecompress();
  ASSERT_NE(tj, nullptr);
  std::vector<uint8_t> ref(static_cast<size_t>(w * h));
  const int rc = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), ref.data(),
                               static_cast<int>(w), 0, static_cast<int>(h), TJPF_GRAY, 0);
  tjDestroy(tj);
  ASSERT_EQ(rc, 0) << "libjpeg-turbo could not decode the file";
  double se = 0;
  for (size_t i = 0; i < ref.size(); ++i) se += std::pow(double(out[i]) - double(ref[i]), 2);
  const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(ref.size()) / (se + 1e-9));
  RecordProperty("luma_psnr_against_libjpeg_turbo", std::to_string(psnr));
  EXPECT_GE(psnr, 45.0) << bits_per_pixel << " bit/px";
}

}  // namespace
