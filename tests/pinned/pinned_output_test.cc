// Pinned output: 64-bit FNV-1a digests of decoded planes at every scale, of
// encoded files in both quantiser modes, with and without restart markers,
// in one call or several, with the reduced picture drawn while encoding,
// and of the main decode and encode jobs through the façade. Speed work must
// leave every byte as it is, on every CPU and instruction-set level; a
// digest that changes means the output changed.
//
// The inputs are committed JPEG fixtures and pictures derived from their
// decoded samples with integer arithmetic only, so the digests are the same
// on every host (64-bit, 32-bit, any architecture). When a change of output
// is intended, the failure message gives the new digest to paste here.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/codec/codec_support.h"
#include "tests/jpeg/decoder/decoder_test_support.h"
#include "tests/jpeg/encoder/encoder_test_support.h"

namespace {

// 64-bit FNV-1a over everything fed in.
class Digest {
 public:
  void Bytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ p[i]) * 0x100000001B3ull;
  }
  void Bytes(const std::vector<uint8_t>& v) { Bytes(v.data(), v.size()); }
  void Word(uint32_t w) {
    const uint8_t b[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                          static_cast<uint8_t>(w >> 24)};
    Bytes(b, 4);
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xCBF29CE484222325ull;
};

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
  return text;
}

std::vector<uint8_t> Fixture(const std::string& relative) {
  return zultest::ReadFile(std::string(ZUL_FIXTURE_DIR) + "/" + relative);
}

// ---- Decoded planes ----

struct DecodeCase {
  const char* fixture;      // under tests/fixtures
  uint64_t digest[4];       // at 1/1, 1/2, 1/4, 1/8
};

const DecodeCase kDecodeCases[] = {
    {"photos/rocket_420.jpg", {0x104077cccdfca627, 0x3fd566ed4fe8b0a7, 0xa56acc9b9125b664, 0xf5b7771f708f1ea9}},
    {"photos/hubble_deep_field.jpg", {0x312462ce39f93a2e, 0x0247942da2f7eae6, 0x331f766922f3b5e4, 0x6be8c53e2ff5ca61}},
    {"codec/yuv422_1001x601.jpg", {0x475b5ad1b779ba16, 0xaad3668b4dd807d8, 0xdf39857103c29ff4, 0xf576c1e2a5830141}},
    {"codec/yuv411_203x77.jpg", {0x4f8931657ec8dec1, 0x1cbe621e3e124efb, 0x770b2561814b4e2b, 0xcff9a00f3316a413}},
    {"codec/yuv440_203x77.jpg", {0xca5ea036531e16fc, 0x60eb5d217ea0ea35, 0x664c14420b2c2087, 0xa19f58180910a204}},
    {"codec/gray_37x23.jpg", {0xf0c089b91ec85e85, 0x13d2ab8c407e1a04, 0xe1fb8e61fea13979, 0xd487d8ebd60aa054}},
    {"jpeg_decoder/noise420.jpg", {0x461796f4ec0eda57, 0x5c4e8e08a8fd88eb, 0xd1786044fa13bf0f, 0x779c7ed63a8ce799}},
    {"jpeg_decoder/rst420.jpg", {0x3699aaf69a6fefc5, 0x1e6a9dee01bfed69, 0xe7626cf82c111ca5, 0xe475aa9ae9d8de47}},
    {"jpeg_decoder/rstgrey.jpg", {0x699d6e99387e2c52, 0x07ae446151d63f96, 0xde1e0aaa202eefcc, 0x79c1b933154fd683}},
    {"jpeg_decoder/odd422.jpg", {0xa11f274120ff390f, 0xe297265e6c6a119f, 0x4c54b7aed8bbdf75, 0xf07ce746a0b75e14}},
    {"jpeg_decoder/odd444.jpg", {0x0a9fc6b6f60d7c90, 0xf8e8793941006c54, 0x700a788452f6d2f2, 0x3a990d12805e4b55}},
    {"jpeg_decoder/camera121x47.jpg", {0x4d95ea509692f1ae, 0x6c3a8e94d2630051, 0xc6ae065171353f97, 0x179a87fce3624f43}},
};

uint64_t DecodedDigest(const std::vector<uint8_t>& jpeg, uint32_t scale) {
  zultest::jpegdec::Planes planes;
  const MDWord rc = zultest::jpegdec::Decode(jpeg, scale, &planes);
  Digest d;
  d.Word(rc);
  d.Word(planes.ncomp);
  for (uint32_t i = 0; i < planes.ncomp; ++i) {
    d.Word(planes.width[i]);
    d.Word(planes.height[i]);
    d.Bytes(planes.samples[i]);
  }
  return d.value();
}

TEST(PinnedOutput, DecodedPlanesAtEveryScale) {
  for (const DecodeCase& c : kDecodeCases) {
    const std::vector<uint8_t> jpeg = Fixture(c.fixture);
    ASSERT_FALSE(jpeg.empty()) << c.fixture;
    for (int s = 0; s < 4; ++s) {
      const uint64_t got = DecodedDigest(jpeg, 1u << s);
      EXPECT_EQ(Hex(got), Hex(c.digest[s])) << c.fixture << " at 1/" << (1 << s);
    }
  }
}

// ---- Encoded files ----

// The encoder's source picture: the rocket photo decoded at 1/2 (800x534,
// 4:2:0), cut to 777x533 (776x533 for the packed 4:2:2 layouts, which hold
// pixel pairs) so that the right and bottom MCUs are partial. Other
// samplings take their chroma from it by nearest neighbour.
enctest::Planes SourcePicture(int32_t width, uint32_t sampling) {
  zultest::jpegdec::Planes decoded;
  const MDWord rc = zultest::jpegdec::Decode(Fixture("photos/rocket_420.jpg"), 2, &decoded);
  EXPECT_EQ(rc, 0u);
  enctest::Planes p;
  p.width = width;
  p.height = 533;
  p.sampling = sampling;
  if (rc != 0 || decoded.ncomp != 3) return p;
  p.y.resize(static_cast<size_t>(p.width) * p.height);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      p.y[static_cast<size_t>(y) * p.width + x] = decoded.samples[0][static_cast<size_t>(y) * decoded.width[0] + x];
  const int32_t cw = p.chroma_width();
  const int32_t ch = p.chroma_height();
  p.cb.resize(static_cast<size_t>(cw) * ch);
  p.cr.resize(static_cast<size_t>(cw) * ch);
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      const size_t sx = static_cast<size_t>(x) * static_cast<size_t>(p.width) / static_cast<size_t>(cw) / 2;
      const size_t sy = static_cast<size_t>(y) * static_cast<size_t>(p.height) / static_cast<size_t>(ch) / 2;
      p.cb[static_cast<size_t>(y) * cw + x] = decoded.samples[1][sy * decoded.width[1] + sx];
      p.cr[static_cast<size_t>(y) * cw + x] = decoded.samples[2][sy * decoded.width[2] + sx];
    }
  }
  return p;
}

// Packed R, G, B of the 4:2:0 picture (integer BT.601, chroma of each 2x2
// cell shared).
enctest::RawInput PackRgb(const enctest::Planes& p) {
  enctest::RawInput in;
  in.storage[0].resize(static_cast<size_t>(p.width) * p.height * 3);
  const int32_t cw = p.chroma_width();
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      const int32_t l = p.y[static_cast<size_t>(y) * p.width + x];
      const size_t ci = static_cast<size_t>(y / 2) * cw + x / 2;
      const int32_t u = p.cb[ci] - 128;
      const int32_t v = p.cr[ci] - 128;
      const int32_t rgb[3] = {l + ((91881 * v) >> 16), l - ((22554 * u + 46802 * v) >> 16), l + ((116130 * u) >> 16)};
      uint8_t* out = in.storage[0].data() + (static_cast<size_t>(y) * p.width + x) * 3;
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(rgb[k] < 0 ? 0 : (rgb[k] > 255 ? 255 : rgb[k]));
    }
  }
  in.planes[0] = in.storage[0].data();
  in.pitches[0] = p.width * 3;
  return in;
}

struct EncodeCase {
  const char* name;
  uint32_t raw_type;
  uint32_t sampling;
  int32_t quality;
  uint32_t fdct_mode;  // 1 = rounding quantiser
  int32_t restart;
  uint64_t digest;             // of the file, then the reduced picture's planes
  std::vector<int32_t> calls;  // rows per Scanlines call; empty = all at once
  MLong thumb_scale = 0;       // reduced picture drawn while encoding at 1/n
};

const EncodeCase kEncodeCases[] = {
    {"i420 q85", 1, VOG_JPG_SAMPLING_YUV420, 85, 0, 0, 0xf084743b717e0465, {}},
    {"i420 q85 rounding", 1, VOG_JPG_SAMPLING_YUV420, 85, 1, 0, 0x8c0387bc8f88337c, {}},
    {"i420 q95 restart 7", 1, VOG_JPG_SAMPLING_YUV420, 95, 0, 7, 0x8d77864457e4b195, {}},
    {"semi-planar 21 q90 rounding restart 1", 21, VOG_JPG_SAMPLING_YUV420, 90, 1, 1, 0x9a4e6f2e52b37646, {}},
    {"semi-planar 22 q75", 22, VOG_JPG_SAMPLING_YUV420, 75, 0, 0, 0x0d514e2d0e3f30cd, {}},
    {"yuyv 4:2:2 q85 rounding", 7, VOG_JPG_SAMPLING_YUV422H, 85, 1, 0, 0x8ed7b56cee15608f, {}},
    {"yuyv as 4:2:0 q85 restart 3", 7, VOG_JPG_SAMPLING_YUV420, 85, 0, 3, 0xebc58a9af36fca0f, {}},
    {"uyvy 4:2:2 q60", 8, VOG_JPG_SAMPLING_YUV422H, 60, 0, 0, 0x43f66fad9fa6154f, {}},
    {"planar half height q85", 3, VOG_JPG_SAMPLING_YUV422V, 85, 0, 0, 0x9d05f30bb5f8d096, {}},
    {"planar 4:4:4 q92 rounding", 4, VOG_JPG_SAMPLING_YUV444, 92, 1, 0, 0xc3acca751fde1948, {}},
    {"packed 4:4:4 q85", 15, VOG_JPG_SAMPLING_YUV444, 85, 0, 0, 0x15fe1305aaf5a9b3, {}},
    {"grey q50 restart 2", 0, VOG_JPG_SAMPLING_GRAY, 50, 0, 2, 0x19e2bad366be74d0, {}},
    {"packed rgb 4:2:0 q85", 16, VOG_JPG_SAMPLING_YUV420, 85, 0, 0, 0x2d3b0b2282b23ced, {}},
    {"packed rgb 4:4:4 q85 rounding", 16, VOG_JPG_SAMPLING_YUV444, 85, 1, 0, 0xba3237c3d5aad324, {}},
    // Rows in several calls, the last ending inside an MCU row.
    {"i420 q85 in calls", 1, VOG_JPG_SAMPLING_YUV420, 85, 0, 0, 0xf084743b717e0465, {16, 48, 469}},
    {"semi-planar 22 q80 rounding in calls", 22, VOG_JPG_SAMPLING_YUV420, 80, 1, 0, 0x92b62e664322d327, {48, 485}},
    {"yuyv 4:2:2 q85 in calls", 7, VOG_JPG_SAMPLING_YUV422H, 85, 0, 2, 0x46d2f21ab65d87f0, {8, 525}},
    {"i420 q85 reduced 1/2", 1, VOG_JPG_SAMPLING_YUV420, 85, 0, 0, 0x9d18df851b70d6e0, {64, 469}, 2},
    {"semi-planar 21 q85 reduced 1/8", 21, VOG_JPG_SAMPLING_YUV420, 85, 0, 0, 0x73a456e3e370c3e7, {64, 469}, 8},
    {"yuyv 4:2:2 q85 reduced 1/4", 7, VOG_JPG_SAMPLING_YUV422H, 85, 0, 0, 0xc4d09aaf61b21b89, {64, 469}, 4},
};

// The sampling of the planes a raw type carries.
uint32_t PlaneSampling(const EncodeCase& c) {
  if (c.raw_type == 16) return VOG_JPG_SAMPLING_YUV420;
  return c.sampling;
}

TEST(PinnedOutput, EncodedFiles) {
  for (const EncodeCase& c : kEncodeCases) {
    const bool pairs = c.raw_type >= 7 && c.raw_type <= 10;
    const enctest::Planes picture = SourcePicture(pairs ? 776 : 777, PlaneSampling(c));
    ASSERT_FALSE(picture.y.empty());
    const enctest::RawInput in = c.raw_type == 16 ? PackRgb(picture) : enctest::PackYCbCr(picture, c.raw_type);
    enctest::EncodeOptions o;
    o.raw_type = c.raw_type;
    o.sampling = c.sampling;
    o.width = picture.width;
    o.height = picture.height;
    o.quality = c.quality;
    o.fdct_mode = c.fdct_mode;
    o.restart = c.restart;
    o.calls = c.calls;
    o.thumb_scale = c.thumb_scale;
    const enctest::EncodeResult r = enctest::Encode(o, in.planes, in.pitches, picture.height);
    EXPECT_EQ(r.create | r.rows | r.finish | r.destroy, 0u) << c.name;
    EXPECT_EQ(r.size, r.jpeg.size()) << c.name;
    Digest d;
    d.Bytes(r.jpeg);
    for (const auto& plane : r.thumb.storage) d.Bytes(plane);
    EXPECT_EQ(Hex(d.value()), Hex(c.digest)) << c.name << " (" << r.jpeg.size() << " bytes)";
  }
}

// ---- The main jobs through the façade ----

struct MainJobCase {
  const char* fixture;
  BitmapFormat format;
  MLong width;
  MLong height;
  int angle;
  __tag_rect crop;  // all zero: the whole picture through the decode job
  uint64_t digest;
};

const MainJobCase kMainJobCases[] = {
    {"photos/rocket_420.jpg", BITMAP_FORMAT_NV21, 640, 426, 0, {0, 0, 0, 0}, 0xdea85274ba468930},
    {"photos/rocket_420.jpg", BITMAP_FORMAT_NV21, 426, 640, 90, {0, 0, 0, 0}, 0x30a416eb9d060ed8},
    {"photos/rocket_420.jpg", BITMAP_FORMAT_NV12, 1600, 1067, 180, {0, 0, 0, 0}, 0x0adf2087cd0f85dd},
    {"photos/rocket_420.jpg", BITMAP_FORMAT_I420, 401, 267, 270, {0, 0, 0, 0}, 0xac42ac7d814d1c81},
    {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_YUYV, 500, 300, 0, {0, 0, 0, 0}, 0x69170dd1c7c363bb},
    {"codec/yuv411_203x77.jpg", BITMAP_FORMAT_NV21, 203, 77, 90, {0, 0, 0, 0}, 0x8596fbbd979bb970},
    // Decoded planes larger than the bitmap (odd scaled sizes), planes
    // smaller than it (odd image sizes at 1/1), grey, a sampling factor
    // above 2 at a reduced scale, and odd targets of every sub-sampling.
    {"photos/rocket_420.jpg", BITMAP_FORMAT_NV21, 400, 267, 0, {0, 0, 0, 0}, 0x7e1871102bcc8e9c},
    {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_I420, 500, 300, 0, {0, 0, 0, 0}, 0x67c84bc2c0f87e1a},
    {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_NV12, 1001, 601, 0, {0, 0, 0, 0}, 0xa03b49ef416369da},
    {"codec/gray_37x23.jpg", BITMAP_FORMAT_NV21, 37, 23, 0, {0, 0, 0, 0}, 0x54ed81f562287d20},
    {"codec/yuv440_203x77.jpg", BITMAP_FORMAT_I420, 100, 38, 270, {0, 0, 0, 0}, 0x1f6c6cb44e2e4962},
    {"jpeg_decoder/odd444.jpg", BITMAP_FORMAT_YUYV, 21, 19, 0, {0, 0, 0, 0}, 0x64413a6d3e3b8e39},
    {"codec/yuv411_203x77.jpg", BITMAP_FORMAT_I420, 50, 19, 0, {0, 0, 0, 0}, 0xf2f46d433b624450},
    {"photos/hubble_deep_field.jpg", BITMAP_FORMAT_I422H, 250, 217, 90, {0, 0, 0, 0}, 0x5c838423912fb866},
    {"jpeg_decoder/camera121x47.jpg", BITMAP_FORMAT_NV12, 60, 23, 180, {0, 0, 0, 0}, 0xc93d0cfc8bde5a33},
    // The crop job: a rectangle of the full-size decode into odd targets.
    {"photos/rocket_420.jpg", BITMAP_FORMAT_NV21, 333, 221, 0, {101, 57, 1400, 900}, 0xa0d1e6a334e143f5},
    {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_I420, 99, 65, 0, {3, 2, 998, 600}, 0xa1b26827c92b22a6},
    {"codec/gray_37x23.jpg", BITMAP_FORMAT_YUYV, 15, 9, 0, {1, 1, 36, 22}, 0xd35805899f5da856},
    {"jpeg_decoder/camera121x47.jpg", BITMAP_FORMAT_I422H, 61, 23, 0, {0, 0, 121, 47}, 0xf9e88598cf8595bf},
};

TEST(PinnedOutput, MainDecodeJob) {
  for (const MainJobCase& c : kMainJobCases) {
    const std::vector<uint8_t> jpeg = Fixture(c.fixture);
    ASSERT_FALSE(jpeg.empty()) << c.fixture;
    MLong result = -1;
    __tag_rect crop = c.crop;
    const bool cropped = crop.right > crop.left;
    const std::vector<uint8_t> out =
        zultest::DecodeToVector(jpeg, c.format, c.width, c.height, c.angle, &result, cropped ? &crop : nullptr);
    Digest d;
    d.Word(static_cast<uint32_t>(result));
    d.Bytes(out);
    EXPECT_EQ(Hex(d.value()), Hex(c.digest)) << c.fixture << " " << c.width << "x" << c.height << " rotated " << c.angle;
  }
}

TEST(PinnedOutput, MainEncodeJob) {
  // The NV21 main-job output of the rocket photo, encoded back.
  MLong result = -1;
  std::vector<uint8_t> nv21 =
      zultest::DecodeToVector(Fixture("photos/rocket_420.jpg"), BITMAP_FORMAT_NV21, 801, 533, 0, &result);
  ASSERT_EQ(result, 0);
  struct Job {
    int quality;
    uint64_t digest;
  };
  const Job jobs[] = {{85, 0xe4cb15cb992eb2a5}, {95, 0xdc0be525a75f4bbc}};
  for (const Job& job : jobs) {
    MByte* planes[3] = {nv21.data(), nullptr, nullptr};
    ZUL_Bitmap bitmap(801, 533, BITMAP_FORMAT_NV21, planes, false);
    ZUL_Picture picture;
    ImageCodec codec;
    codec.initParam(&bitmap, &picture);
    codec.setQuality(job.quality);
    ASSERT_EQ(codec.Encoding(), 0);
    Digest d;
    d.Bytes(picture.getData(), static_cast<size_t>(picture.getDataSize()));
    EXPECT_EQ(Hex(d.value()), Hex(job.digest)) << "q" << job.quality << " (" << picture.getDataSize() << " bytes)";
  }
}

// Odd sizes of the sub-sampled layouts, whose containers hold chroma
// rounded down while the file's chroma covers the rounded-up size: the right
// column and bottom row of chroma repeat the last stored ones. Widths of
// 16k + 1 and heights of 16k + 1 put that repeated chroma alone in a block;
// a width or height of 1 leaves no stored chroma at all. The pictures are
// the main decode job's output in each layout.
TEST(PinnedOutput, MainEncodeJobOddSizes) {
  struct Job {
    BitmapFormat format;
    MLong width;
    MLong height;
    uint64_t digest;
  };
  const Job jobs[] = {
      {BITMAP_FORMAT_I420, 801, 534, 0xa87fd8b0b36f0245}, {BITMAP_FORMAT_I420, 800, 529, 0x468f9b5fb0409b12},
      {BITMAP_FORMAT_I420, 803, 533, 0x7086bf6c5862a55b},
      {BITMAP_FORMAT_NV21, 801, 529, 0x155992f7b9699116}, {BITMAP_FORMAT_NV21, 37, 18, 0xe1e05bed44454565},
      {BITMAP_FORMAT_NV21, 38, 17, 0x74f41737e1b9cdca},
      {BITMAP_FORMAT_NV12, 817, 533, 0xcda32910f8e70d37}, {BITMAP_FORMAT_NV12, 800, 533, 0xf77535fbaca230ac},
      {BITMAP_FORMAT_NV12, 17, 17, 0x20f72282a8d08eae},
      {BITMAP_FORMAT_YUYV, 801, 534, 0x8a972e5c8b3b19b2}, {BITMAP_FORMAT_YUYV, 803, 529, 0xfe07d952adddc7af},
      {BITMAP_FORMAT_YUYV, 17, 9, 0xc4b6c90c1cb458f2},
      {BITMAP_FORMAT_I422H, 801, 534, 0x184aa7b71caae6a6}, {BITMAP_FORMAT_I422H, 801, 529, 0x9df495857fd4bc11},
      {BITMAP_FORMAT_I422H, 33, 7, 0x978c7322270cf49b},
      {BITMAP_FORMAT_I420, 1, 1, 0xc484cc9b54be6302}, {BITMAP_FORMAT_NV21, 1, 20, 0xf8401ab65a97652f},
      {BITMAP_FORMAT_NV12, 20, 1, 0xebee58e497ea2a9f},
      {BITMAP_FORMAT_YUYV, 1, 3, 0x082862056a1adb24}, {BITMAP_FORMAT_I422H, 1, 5, 0xba87e5b2a3929b4d},
  };
  const std::vector<uint8_t> jpeg = Fixture("photos/rocket_420.jpg");
  ASSERT_FALSE(jpeg.empty());
  for (const Job& job : jobs) {
    MLong result = -1;
    std::vector<uint8_t> pixels = zultest::DecodeToVector(jpeg, job.format, job.width, job.height, 0, &result);
    ASSERT_EQ(result, 0) << job.format << " " << job.width << "x" << job.height;
    MByte* planes[3] = {pixels.data(), nullptr, nullptr};
    ZUL_Bitmap bitmap(job.width, job.height, job.format, planes, false);
    ZUL_Picture picture;
    ImageCodec codec;
    codec.initParam(&bitmap, &picture);
    codec.setQuality(85);
    const MLong encoded = codec.Encoding();
    Digest d;
    d.Word(static_cast<uint32_t>(encoded));
    d.Bytes(picture.getData(), static_cast<size_t>(picture.getDataSize()));
    EXPECT_EQ(Hex(d.value()), Hex(job.digest))
        << job.format << " " << job.width << "x" << job.height << " (" << picture.getDataSize() << " bytes)";
  }
}

}  // namespace
