// The JPEG engine and the façade's decode jobs: scale choice, the decoded
// bitmap's geometry and padding, odd targets, crops and rotations checked
// through their output, bounds, failures and the log of one decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/log_internal.h"
#include "tests/codec/codec_support.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/log_capture.h"
#include "zul/codec/jpeg_codec.h"

namespace {

using zultest::DecodeInto;
using zultest::DecodeToVector;
using zultest::LayOut;
using zultest::Planes;
using zultest::ReadFixture;

const char kPhoto[] = "photos/rocket_420.jpg";  // 1600x1067, 4:2:0

// The ratio r is the larger of tw/sw and th/sh, and the scale is the largest of 1, 2, 4 and 8 with
// r <= 1/scale. For 501x375 out of 4000x3000, r = 501/4000 is just above 1/8, since an eighth has
// only 500 columns, so the answer is 4. For 480x640, r = 640/3000 = 0.213, which also gives 4.
TEST(DecodeScale, LargestReductionThatCoversTheTarget) {
  const struct {
    MLong sw, sh, tw, th, scale;
  } cases[] = {
      {4000, 3000, 500, 375, 8},    // r = 0.125 exactly
      {4000, 3000, 501, 375, 4},    // r = 0.12525
      {4000, 3000, 1000, 750, 4},   // r = 0.25
      {4000, 3000, 2000, 1500, 2},  // r = 0.5
      {4000, 3000, 2001, 1500, 1},
      {4000, 3000, 1000, 2000, 1},  // the larger ratio decides
      {4000, 3000, 480, 640, 4},    // a rotated target against the unrotated source
      {15, 4000, 1, 1, 1},          // sources below 16 pixels are not reduced
      {4000, 15, 1, 1, 1},
      {4000, 3000, 0, 0, 8},
  };
  CJpegCodec codec;
  for (const auto& c : cases) {
    __tag_point source = {c.sw, c.sh};
    __tag_point target = {c.tw, c.th};
    EXPECT_EQ(codec.GetDecodeScaleSize(source, target), c.scale)
        << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th;
  }
}

// Engine type 0 gives an engine whose calls return 0 and do nothing, so a zero result alone does
// not prove that a picture was decoded. The checks therefore look at the bitmap, the picture and
// the target bytes.
TEST(CodecEngine, PlainEngineLeavesEverythingUntouched) {
  std::unique_ptr<CCodecEngFactory> factory(new CCodecEngFactory());
  std::unique_ptr<CCodecEng> engine(CCodecEngFactory::createCodecEng(static_cast<CODEC_ENG_TYPE>(0)));
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(dynamic_cast<CJpegCodec*>(engine.get()), nullptr);
  std::vector<uint8_t> jpeg = ReadFixture(kPhoto);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
  ZUL_Bitmap bitmap(64, 48, BITMAP_FORMAT_NV21, nullptr, false);
  EXPECT_EQ(engine->Decoding(&bitmap, &picture), 0);
  EXPECT_EQ(engine->Encoding(&picture, &bitmap, 90), 0);
  EXPECT_EQ(engine->getImageBound(&picture), 0);
  EXPECT_EQ(bitmap.GetPlane()[0], nullptr);
  EXPECT_EQ(picture.GetWidth(), 0);

  // The façade with engine type 0 reports success and leaves the buffer.
  std::vector<uint8_t> target(64 * 48 * 3 / 2, 0x5a);
  MByte* planes[3] = {target.data(), nullptr, nullptr};
  ZUL_Bitmap out(64, 48, BITMAP_FORMAT_NV21, planes, false);
  ImageCodec codec;
  codec.setCodecEngType(static_cast<CODEC_ENG_TYPE>(0));
  codec.initParam(&out, &picture);
  EXPECT_EQ(codec.DecodingRotate(), 0);
  EXPECT_EQ(target, std::vector<uint8_t>(64 * 48 * 3 / 2, 0x5a));

  std::unique_ptr<CCodecEng> jpegEngine(CCodecEngFactory::createCodecEng(CODEC_ENG_JPEG));
  EXPECT_NE(dynamic_cast<CJpegCodec*>(jpegEngine.get()), nullptr);
}

// Copies one plane of a bitmap out, row by row.
std::vector<uint8_t> PlaneRows(const uint8_t* plane, MLong pitch, MLong w, MLong h) {
  // Leaves out the bytes between w and the pitch, so planes with different pitches can be compared
  // as plain vectors.
  std::vector<uint8_t> rows;
  for (MLong y = 0; y < h; ++y) rows.insert(rows.end(), plane + y * pitch, plane + y * pitch + w);
  return rows;
}

TEST(DecodedBitmap, GeometryAndPaddingPerSampling) {
  const struct {
    const char* file;
    MLong tw, th;  // requested size
    MLong w, h;    // bitmap handed on
    BitmapFormat format;
    MLong imageW, imageH;  // image size at the chosen scale, unrounded
  } cases[] = {
      {"codec/yuv422_1001x601.jpg", 1001, 601, 1002, 602, BITMAP_FORMAT_I422H, 1001, 601},
      // 1/2: 500x300 is reported, 501x301 samples are written.
      {"codec/yuv422_1001x601.jpg", 400, 300, 500, 300, BITMAP_FORMAT_I422H, 500, 300},
      {"codec/yuv422_1001x601.jpg", 125, 75, 126, 76, BITMAP_FORMAT_I422H, 126, 76},
      {"codec/gray_37x23.jpg", 37, 23, 38, 24, BITMAP_FORMAT_I420, 37, 23},
      {"codec/yuv444_37x23.jpg", 37, 23, 38, 24, BITMAP_FORMAT_I444, 37, 23},
      {"codec/yuv440_203x77.jpg", 203, 77, 204, 78, BITMAP_FORMAT_I422V, 203, 77},
      {"codec/yuv411_203x77.jpg", 203, 77, 204, 78, BITMAP_FORMAT_I420, 203, 77},
      {"codec/yuv420_203x77.jpg", 100, 38, 102, 38, BITMAP_FORMAT_I420, 102, 39},
      {kPhoto, 640, 427, 800, 534, BITMAP_FORMAT_I420, 800, 534},
      // The progressive and multi-scan twins of two files above.
      {"codec/progressive_1001x601.jpg", 400, 300, 500, 300, BITMAP_FORMAT_I422H, 500, 300},
      {"codec/multiscan_203x77.jpg", 100, 38, 102, 38, BITMAP_FORMAT_I420, 102, 39},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " -> " << c.tw << "x" << c.th);
    std::vector<uint8_t> jpeg = ReadFixture(c.file);
    ASSERT_FALSE(jpeg.empty());
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
    // The bitmap goes in with the requested size and no planes, and the decoder replaces size,
    // format, planes and pitches. The format that comes back follows the file's sampling and not
    // the NV21 asked for here; the scaling to the exact target is not part of this call.
    ZUL_Bitmap bitmap(c.tw, c.th, BITMAP_FORMAT_NV21, nullptr, false);
    CJpegCodec codec;
    ASSERT_EQ(codec.Decoding(&bitmap, &picture), 0);
    EXPECT_EQ(bitmap.GetWidth(), c.w);
    EXPECT_EQ(bitmap.GetHeight(), c.h);
    EXPECT_EQ(bitmap.GetFormat(), c.format);
    ASSERT_NE(bitmap.GetPlane()[0], nullptr);
    MByte** p = bitmap.GetPlane();
    MLong* pitch = bitmap.GetPitch();
    // Padding columns and rows repeat the last decoded ones.
    if (c.imageW < c.w) {
      // With 1001 decoded columns in a 1002 wide bitmap, column 1001 must repeat column 1000 in
      // every row.
      for (MLong y = 0; y < c.h; ++y) {
        ASSERT_EQ(p[0][y * pitch[0] + c.w - 1], p[0][y * pitch[0] + c.w - 2]) << "row " << y;
      }
    }
    // The same for rows: with 601 decoded and 602 handed on, row 601 repeats row 600. Where the
    // image is taller than the bitmap, as with 39 against 38, there is no padding row to check.
    if (c.imageH < c.h) {
      EXPECT_EQ(PlaneRows(p[0] + (c.h - 1) * pitch[0], pitch[0], c.w, 1),
                PlaneRows(p[0] + (c.h - 2) * pitch[0], pitch[0], c.w, 1));
    }
    if (std::strstr(c.file, "gray") != nullptr) {
      // A grey file has no chroma, yet it is handed on as I420, so both chroma planes must hold
      // the neutral value 128. For 38x24 that is 19 x 12 = 228 samples in each.
      const MLong cw = c.w / 2, ch = c.h / 2;
      EXPECT_EQ(PlaneRows(p[1], pitch[1], cw, ch), std::vector<uint8_t>(cw * ch, 128));
      EXPECT_EQ(PlaneRows(p[2], pitch[2], cw, ch), std::vector<uint8_t>(cw * ch, 128));
    }
  }
}

// Walks one codec through its buffer states: a first allocation, the same request again, a change
// of sampling alone, and a size that cannot be had. 70000 x 70000 is 4.9 billion luma samples,
// more than 32 bits can count, and must end in an error code. Clearing must still work after that
// failure.
TEST(DecodedBitmap, SameRequestKeepsTheDecoderBuffer) {
  zultest::LogCapture log;
  CJpegCodec codec;
  ASSERT_EQ(codec.initDecoderDstPlane(VOG_JPG_SAMPLING_YUV420, 64, 32), 0);
  EXPECT_EQ(codec.initDecoderDstPlane(VOG_JPG_SAMPLING_YUV420, 64, 32), 0);
  EXPECT_TRUE(log.Contains("The format and size are same with previous."));
  EXPECT_EQ(codec.initDecoderDstPlane(VOG_JPG_SAMPLING_YUV444, 64, 32), 0);
  EXPECT_EQ(codec.initDecoderDstPlane(VOG_JPG_SAMPLING_YUV420, 70000, 70000),
            static_cast<MLong>(VOG_JPG_ERR_NOMEM));
  EXPECT_TRUE(log.Contains("pImg initialize failed."));
  EXPECT_EQ(codec.clearDecoderDstPlane(), 0);
}

// Mean absolute difference of two equally sized sample vectors.
double MeanAbsDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  // The loop runs over a's length, so b must be at least as long.
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : sum / a.size();
}

TEST(DecodedBitmap, FactorAboveTwoGivesPlausibleChroma) {
  // The same picture in 4:1:1 and 4:2:0: after the conversion to the 4:2:0
  // layout, the chroma planes must nearly agree.
  std::vector<std::vector<uint8_t>> chroma;
  for (const char* file : {"codec/yuv411_203x77.jpg", "codec/yuv420_203x77.jpg"}) {
    std::vector<uint8_t> jpeg = ReadFixture(file);
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
    ZUL_Bitmap bitmap(203, 77, BITMAP_FORMAT_I420, nullptr, false);
    CJpegCodec codec;
    ASSERT_EQ(codec.Decoding(&bitmap, &picture), 0);
    ASSERT_EQ(bitmap.GetFormat(), BITMAP_FORMAT_I420);
    // 203x77 is rounded up to 204x78, which makes each chroma plane 102x39.
    std::vector<uint8_t> uv = PlaneRows(bitmap.GetPlane()[1], bitmap.GetPitch()[1], 102, 39);
    std::vector<uint8_t> v = PlaneRows(bitmap.GetPlane()[2], bitmap.GetPitch()[2], 102, 39);
    // V is put behind U so that one average covers both planes.
    uv.insert(uv.end(), v.begin(), v.end());
    chroma.push_back(uv);
  }
  // 4:1:1 and 4:2:0 files store different chroma samples, so the planes cannot be expected to
  // match byte for byte; an average difference below 3 of 255 levels is accepted.
  EXPECT_LT(MeanAbsDiff(chroma[0], chroma[1]), 3.0);
}

// The two size queries differ on purpose: getImageBound gives sizes rounded up to even, which a
// caller can use for a target, while deliverBitmapInfo gives the file's own 1001x601.
TEST(Bounds, RoundedUpToEvenAndUnroundedInfo) {
  std::vector<uint8_t> jpeg = ReadFixture("codec/yuv422_1001x601.jpg");
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
  ImageCodec codec;
  EXPECT_EQ(codec.getImageBound(&picture), 0);
  EXPECT_EQ(picture.GetWidth(), 1002);
  EXPECT_EQ(picture.GetHeight(), 602);
  EXPECT_EQ(picture.getDataSize(), static_cast<MLong>(jpeg.size()));

  // For compressed data the CBitmap's width carries the byte count and its height is 0.
  CBitmap compressed(static_cast<MLong>(jpeg.size()), 0, jpeg.data(), false);
  BITMAP_INFO info = {};
  CJpegCodec engine;
  EXPECT_EQ(engine.deliverBitmapInfo(&info, &compressed), 0);
  EXPECT_EQ(info.lWidth, 1001);
  EXPECT_EQ(info.lHeight, 601);
}

// Failures reach the caller in two forms. A plain decode passes on a code from 0x8001 to 0x8FFF,
// while a decode with a crop rectangle reports any such failure as 1.
TEST(DecodeFailures, CodesNotCrashes) {
  std::vector<uint8_t> photo = ReadFixture(kPhoto);
  std::vector<uint8_t> garbage(4096, 0x42);
  // The first 300 bytes start like a valid JPEG, so the failure comes later than with garbage,
  // which does not even have the start marker.
  std::vector<uint8_t> headerOnly(photo.begin(), photo.begin() + 300);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } inputs[] = {{"garbage", garbage}, {"header only", headerOnly}, {"empty", {}}};
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.what);
    MLong result = 0;
    std::vector<uint8_t> out = DecodeToVector(in.bytes, BITMAP_FORMAT_NV21, 64, 48, 0, &result);
    EXPECT_GE(result, 0x8001);
    EXPECT_LE(result, 0x8FFF);
    __tag_rect rect = {0, 0, 16, 16};
    DecodeToVector(in.bytes, BITMAP_FORMAT_NV21, 16, 16, 0, &result, &rect);
    EXPECT_EQ(result, 1);  // a failed decode of the crop job
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(in.bytes.data()),
                        static_cast<MLong>(in.bytes.size()), false);
    ImageCodec codec;
    EXPECT_NE(codec.getImageBound(&picture), 0);
  }
  // Every truncation of a small file ends in a code or in an image.
  std::vector<uint8_t> small = ReadFixture("codec/yuv420_203x77.jpg");
  // Steps of 97 bytes spread the cuts over the whole file without trying each length; n = 0 is the
  // empty input.
  for (size_t n = 0; n < small.size(); n += 97) {
    std::vector<uint8_t> cut(small.begin(), small.begin() + n);
    MLong result = 0;
    DecodeToVector(cut, BITMAP_FORMAT_I420, 101, 39, 90, &result);
    // Success is allowed because a decoder may still deliver an image when part of the scan data
    // is missing.
    EXPECT_TRUE(result == 0 || (result >= 0x8001 && result <= 0x8FFF)) << n << ": " << result;
  }
}

// The tests use these values as indices into arrays of 7, and index 0 is read as the I420 result.
// A format with a value of 7 or more would need larger arrays.
const BitmapFormat kAllFormats[] = {BITMAP_FORMAT_I420,  BITMAP_FORMAT_NV21,  BITMAP_FORMAT_NV12,
                                    BITMAP_FORMAT_YUYV,  BITMAP_FORMAT_I422H, BITMAP_FORMAT_I422V,
                                    BITMAP_FORMAT_I444};

// Samples of one plane of a container layout, `step` bytes apart.
std::vector<uint8_t> Samples(const uint8_t* plane, MLong pitch, MLong w, MLong h, MLong step) {
  // The step picks one component out of interleaved data: 1 for a plane of its own, 2 for NV12 and
  // NV21 chroma or YUYV luma, 4 for YUYV chroma.
  std::vector<uint8_t> out;
  for (MLong y = 0; y < h; ++y)
    for (MLong x = 0; x < w; ++x) out.push_back(plane[y * pitch + x * step]);
  return out;
}

TEST(DecodeTargets, OddSizesStayInsideTheirLayout) {
  std::vector<uint8_t> jpeg = ReadFixture(kPhoto);
  // Covers odd sizes, a target below 16 pixels, a quarter turn and a single pixel. At 1x1 the
  // halved chroma sizes are 0, so the chroma comparisons have nothing to compare and luma alone is
  // checked.
  const struct {
    MLong w, h;
    int angle;
  } sizes[] = {{641, 481, 0}, {15, 15, 0}, {481, 641, 90}, {1, 1, 0}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> out[7];
    for (BitmapFormat format : kAllFormats) {
      SCOPED_TRACE(testing::Message() << "format " << format << " " << s.w << "x" << s.h);
      const size_t size = static_cast<size_t>(zul::BitmapFormatMemSize64(format, s.w, s.h));
      // Flush against a guard page behind, canaries in front.
      zultest::GuardedBuffer guarded(size);
      // The two runs use different fills. A byte the decoder wrote is the same in both, while a
      // byte it skipped shows 0xA5 in one and 0x5A in the other.
      std::memset(guarded.data(), 0xA5, size);
      EXPECT_EQ(DecodeInto(jpeg, format, s.w, s.h, s.angle, guarded.data()), 0);
      zultest::CanaryBuffer canary(size, 0x5A);
      EXPECT_EQ(DecodeInto(jpeg, format, s.w, s.h, s.angle, canary.data()), 0);
      EXPECT_TRUE(canary.MarginsIntact());
      // Bytes the two runs left with their different fills were never
      // written: only the spare bytes of the rounded-down chroma layouts.
      size_t untouched = 0;
      for (size_t i = 0; i < size; ++i) untouched += canary.data()[i] != guarded.data()[i];
      // The limit grows with the edges and not with the area: for 641x481 it is 2244 bytes, so a
      // skipped block of the picture would exceed it.
      EXPECT_LE(untouched, static_cast<size_t>(2 * s.w + 2 * s.h));
      // The result is copied because the guarded buffer goes away at the end of this round.
      out[format].assign(guarded.data(), guarded.data() + size);
    }
    // The padded layouts hold what the unpadded ones do: one luma for every
    // format, one chroma within each sub-sampling.
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    Planes p[7];
    // The planes point into the out vectors, which must not be resized or reassigned while p is in
    // use.
    for (BitmapFormat f : kAllFormats) p[f] = LayOut(f, s.w, s.h, out[f].data());
    const std::vector<uint8_t> luma = Samples(p[BITMAP_FORMAT_I444].plane[0], s.w, s.w, s.h, 1);
    for (BitmapFormat f : kAllFormats) {
      const MLong step = f == BITMAP_FORMAT_YUYV ? 2 : 1;
      EXPECT_EQ(Samples(p[f].plane[0], p[f].pitch[0], s.w, s.h, step), luma) << "format " << f;
    }
    // Halves are rounded down, so 641x481 compares 320x240 chroma samples, and the odd last column
    // and row are left out.
    const MLong cw = s.w / 2, ch = s.h / 2;
    for (int i = 1; i < 3; ++i) {
      const std::vector<uint8_t> c420 = Samples(p[0].plane[i], p[0].pitch[i], cw, ch, 1);
      // In LayOut's result plane 1 is U and plane 2 is V for both interleaved formats, whichever
      // byte comes first in memory, so the same index fits the I420 plane.
      EXPECT_EQ(Samples(p[BITMAP_FORMAT_NV21].plane[i], s.w, cw, ch, 2), c420);
      EXPECT_EQ(Samples(p[BITMAP_FORMAT_NV12].plane[i], s.w, cw, ch, 2), c420);
      // YUYV holds U at byte 1 and V at byte 3 of every pixel pair.
      EXPECT_EQ(Samples(p[BITMAP_FORMAT_YUYV].plane[0] + 2 * i - 1, 2 * s.w, cw, s.h, 4),
                Samples(p[BITMAP_FORMAT_I422H].plane[i], p[BITMAP_FORMAT_I422H].pitch[i], cw, s.h, 1));
    }
  }
}

// Decodes a mixed set of jobs one after the other, then all at once, and wants identical bytes.
// Shared mutable state in the codec could show up here as a difference or an error code.
TEST(DecodeTargets, ThreadsGiveTheSingleThreadedResults) {
  const struct {
    const char* file;
    BitmapFormat format;
    MLong w, h;
    int angle;
  } jobs[] = {
      {kPhoto, BITMAP_FORMAT_NV21, 640, 480, 0},
      {kPhoto, BITMAP_FORMAT_I420, 480, 640, 90},
      {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_YUYV, 320, 192, 180},
      {"codec/yuv411_203x77.jpg", BITMAP_FORMAT_NV12, 77, 203, 270},
      {"codec/gray_37x23.jpg", BITMAP_FORMAT_I444, 37, 23, 0},
      {"codec/yuv440_203x77.jpg", BITMAP_FORMAT_I422H, 101, 39, 0},
      {"codec/yuv444_37x23.jpg", BITMAP_FORMAT_I422V, 23, 37, 90},
      {"codec/yuv420_203x77.jpg", BITMAP_FORMAT_NV21, 203, 77, 0},
  };
  constexpr int kJobs = sizeof jobs / sizeof jobs[0];
  std::vector<uint8_t> files[kJobs], alone[kJobs], together[kJobs];
  MLong results[kJobs];
  for (int i = 0; i < kJobs; ++i) {
    files[i] = ReadFixture(jobs[i].file);
    // The reference results are complete before the first thread starts.
    alone[i] = DecodeToVector(files[i], jobs[i].format, jobs[i].w, jobs[i].h, jobs[i].angle,
                              &results[i]);
    ASSERT_EQ(results[i], 0) << jobs[i].file;
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kJobs; ++i) {
    // i is captured by value because the loop goes on changing it. The arrays are captured by
    // reference and outlive the threads, which are joined in this scope. Each thread writes to its
    // own elements only, so no lock is needed.
    threads.emplace_back([&, i] {
      // Repeating the jobs gives them more time to overlap; the output of the last round is the
      // one compared.
      for (int round = 0; round < 3; ++round) {
        together[i] = DecodeToVector(files[i], jobs[i].format, jobs[i].w, jobs[i].h,
                                     jobs[i].angle, &results[i]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_EQ(results[i], 0) << jobs[i].file;
    EXPECT_EQ(together[i], alone[i]) << jobs[i].file;
  }
}

// Region [x0, x0 + w) x [y0, y0 + h) of a plane.
std::vector<uint8_t> Region(const uint8_t* plane, MLong pitch, MLong x0, MLong y0, MLong w,
                            MLong h) {
  // There is no bounds check, so the caller has to keep the region inside the plane.
  return PlaneRows(plane + y0 * pitch + x0, pitch, w, h);
}

// Both the full decode and the crops ask for exactly the size they cover, so no scaling takes
// place and the bytes must match exactly. The reference is decoded once, and each crop is compared
// with the same region of it.
TEST(DecodeCrop, EqualsTheRegionOfAFullDecode) {
  std::vector<uint8_t> jpeg = ReadFixture(kPhoto);
  const MLong W = 1600, H = 1068;  // the decoded size, rounded up to even
  MLong result = 0;
  std::vector<uint8_t> full = DecodeToVector(jpeg, BITMAP_FORMAT_I420, W, H, 0, &result);
  ASSERT_EQ(result, 0);
  Planes f = LayOut(BITMAP_FORMAT_I420, W, H, full.data());

  const struct {
    __tag_rect rect;
    BitmapFormat format;
    bool chroma;  // odd offsets shift the chroma phase: compare luma only
  } cases[] = {
      {{100, 50, 500, 350}, BITMAP_FORMAT_I420, true},
      {{0, 0, 1600, 1068}, BITMAP_FORMAT_I420, true},
      {{1200, 768, 1600, 1068}, BITMAP_FORMAT_NV21, true},
      {{101, 51, 501, 351}, BITMAP_FORMAT_I420, false},
      {{333, 7, 634, 408}, BITMAP_FORMAT_NV12, false},
  };
  for (const auto& c : cases) {
    const __tag_rect r = c.rect;
    SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom);
    // Right and bottom are exclusive: {100, 50, 500, 350} is 400 x 300.
    const MLong w = r.right - r.left, h = r.bottom - r.top;
    // The helper takes a mutable pointer, so it gets a copy and r stays valid for the comparison.
    __tag_rect rect = r;
    std::vector<uint8_t> crop = DecodeToVector(jpeg, c.format, w, h, 0, &result, &rect);
    ASSERT_EQ(result, 0);
    Planes p = LayOut(c.format, w, h, crop.data());
    EXPECT_EQ(Region(p.plane[0], p.pitch[0], 0, 0, w, h),
              Region(f.plane[0], f.pitch[0], r.left, r.top, w, h));
    if (!c.chroma) continue;
    for (int i = 1; i < 3; ++i) {
      std::vector<uint8_t> got;
      if (c.format == BITMAP_FORMAT_I420) {
        got = Region(p.plane[i], p.pitch[i], 0, 0, w / 2, h / 2);
      } else {
        // In NV21 the samples of one chroma component are two bytes apart, so they are gathered
        // into the layout that Region returns.
        for (MLong y = 0; y < h / 2; ++y)
          for (MLong x = 0; x < w / 2; ++x) got.push_back(p.plane[i][y * p.pitch[i] + 2 * x]);
      }
      // Chroma offsets are half the luma ones: a crop at 100,50 starts at 50,25. This works for
      // even offsets only, which is why the odd cases stop after luma.
      EXPECT_EQ(got, Region(f.plane[i], f.pitch[i], r.left / 2, r.top / 2, w / 2, h / 2)) << i;
    }
  }
}

// The cases are zero width, right before left, a negative left, a negative top, and one pixel too
// far to the right and at the bottom. They give 2, apart from the 1 that stands for a failed
// decode.
TEST(DecodeCrop, RectanglesOutsideTheImageAreRefused) {
  std::vector<uint8_t> jpeg = ReadFixture("codec/yuv420_203x77.jpg");  // decodes as 204x78
  const __tag_rect bad[] = {{0, 0, 0, 10},  {10, 0, 5, 10},  {-1, 0, 10, 10},
                            {0, -2, 10, 10}, {0, 0, 205, 10}, {0, 0, 10, 79}};
  for (const __tag_rect& r : bad) {
    __tag_rect rect = r;
    MLong result = 0;
    DecodeToVector(jpeg, BITMAP_FORMAT_NV21, 16, 16, 0, &result, &rect);
    EXPECT_EQ(result, 2) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  // The limit is the rounded size, so a rectangle of 204x78 is accepted although the file is
  // 203x77.
  __tag_rect whole = {0, 0, 204, 78};
  MLong result = 0;
  DecodeToVector(jpeg, BITMAP_FORMAT_NV21, 204, 78, 0, &result, &whole);
  EXPECT_EQ(result, 0);
}

// Turns a w x h plane a quarter (clockwise), half or three-quarter turn.
std::vector<uint8_t> Rotate(const std::vector<uint8_t>& src, MLong w, MLong h, int angle) {
  // For quarter turns the output is h wide and w high. In a 3x2 plane the pixel at 0,0 goes to
  // index 1 for 90 degrees, the top right corner, and to index 4 for 270 degrees, the bottom left
  // one. Other angles leave the output zero.
  std::vector<uint8_t> out(src.size());
  for (MLong y = 0; y < h; ++y) {
    for (MLong x = 0; x < w; ++x) {
      const uint8_t v = src[y * w + x];
      if (angle == 90) out[x * h + (h - 1 - y)] = v;
      if (angle == 180) out[(h - 1 - y) * w + (w - 1 - x)] = v;
      if (angle == 270) out[(w - 1 - x) * h + y] = v;
    }
  }
  return out;
}

TEST(DecodeRotate, IdentityScaleMatchesARotationOfTheFullDecode) {
  for (const char* file : {"codec/yuv420_203x77.jpg", kPhoto}) {
    std::vector<uint8_t> jpeg = ReadFixture(file);
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
    ImageCodec bounds;
    ASSERT_EQ(bounds.getImageBound(&picture), 0);
    // The rounded bounds serve as the target size, so the decoder has nothing to scale and a
    // turned decode must equal a turned copy of the full one.
    const MLong W = picture.GetWidth(), H = picture.GetHeight();
    MLong result = 0;
    std::vector<uint8_t> full = DecodeToVector(jpeg, BITMAP_FORMAT_I420, W, H, 0, &result);
    ASSERT_EQ(result, 0);
    Planes f = LayOut(BITMAP_FORMAT_I420, W, H, full.data());
    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << file << " angle " << angle);
      const bool quarter = angle != 180;
      // A quarter turn swaps the target's sides: 204x78 becomes 78x204. The caller must give the
      // size after the turn.
      const MLong w = quarter ? H : W, h = quarter ? W : H;
      std::vector<uint8_t> turned = DecodeToVector(jpeg, BITMAP_FORMAT_I420, w, h, angle, &result);
      ASSERT_EQ(result, 0);
      Planes t = LayOut(BITMAP_FORMAT_I420, w, h, turned.data());
      EXPECT_EQ(Region(t.plane[0], t.pitch[0], 0, 0, w, h),
                Rotate(Region(f.plane[0], f.pitch[0], 0, 0, W, H), W, H, angle));
      for (int i = 1; i < 3; ++i) {
        // Each chroma plane is turned by itself at half size, here 102x39 for the smaller file;
        // the rounding up to even makes the halves exact.
        EXPECT_EQ(Region(t.plane[i], t.pitch[i], 0, 0, w / 2, h / 2),
                  Rotate(Region(f.plane[i], f.pitch[i], 0, 0, W / 2, H / 2), W / 2, H / 2, angle))
            << "plane " << i;
      }
    }
  }
}

TEST(DecodeLog, OneDecodeTellsItsSteps) {
  std::vector<uint8_t> jpeg = ReadFixture(kPhoto);
  // 480 x 720 is the size after the turn. The scale is still chosen against the unturned
  // 1600x1067, so 720/1067 = 0.67 rules out a reduction, and the log must say "lScale = 1".
  std::vector<uint8_t> target(480 * 720 * 3 / 2);
  std::vector<zultest::LogLine> lines;
  {
    zultest::LogCapture log;
    ASSERT_EQ(DecodeInto(jpeg, BITMAP_FORMAT_NV21, 480, 720, 90, target.data()), 0);
    // The lines are copied out so that this capture can end before the second one begins.
    lines = log.Lines();
  }
  // Messages of the steps in order, with their priorities (2 verbose,
  // 3 debug, 4 information); a prefix stands for a message with a time.
  const struct {
    int priority;
    std::string text;
    bool prefix;
  } expected[] = {
      {4, "~ImageCodec *****in****", false},
      {4, "CJpegCodec::setRotateAngle:90", false},
      {2, "decoding <---", false},
      {4, "lJpgfileLen:" + std::to_string(jpeg.size()) + ",pSrcPlane[0]:", true},
      {4, "vogJpgDecoderCreate dwIndexInterval:0,dwSrcIOBuffSize:48128", false},
      {3, "srcPoint[1600,1067],dstPoint[480,720]", false},
      {3, "lScale = 1,srcPoint[1600,1067],dstPoint[480,720]", false},
      {2, "VX_JPG_DECODER_PROP_SUBSAMPLING :0", false},
      {4, "eScaledSize.x:1600,eScaledSize.y:1067 after init", false},
      {4, "eScaledSize.x:1600,eScaledSize.y:1068", false},
      {4, "JpegCodec vogJpgDecoderScanlines cost:", true},
      {4, "2222*bitmapTmp.getBitmapPlane():", true},
      {2, "CLEAR the plane data for decoder.", false},
      {4, "decoding --->", false},
      {4, "DoPostProcess********in*********", false},
      {4, "MPPCreate********in*********,PixelDst.dwHeight:720,PixelDst.dwWidth:480,"
          "PixelDst.dwSpaceID:1879048194", false},
      {4, "MPPCreate********out*********,PixelDst.dwHeight:720,PixelDst.dwWidth:480,"
          "PixelDst.dwSpaceID:1879048194", false},
      {4, "DST SIZE{480, 720}, PLANE{", true},
      {4, "MPProcess cost:", true},
      {4, "JpegCodec bitmapRotate cost:", true},
      {4, "jpegCodec->decoding cost:", true},
      {4, "~ImageCodec *****in****", false},
  };
  // The position is kept from one message to the next, and a matched line is used up. Messages
  // must therefore come in this order, though others may stand between them, and the destructor
  // line listed twice needs two log lines. After one miss the search has reached the end, so the
  // messages behind it are reported missing too.
  size_t at = 0;
  for (const auto& e : expected) {
    bool found = false;
    for (; at < lines.size() && !found; ++at) {
      const std::string& text = lines[at].text;
      found = lines[at].priority == e.priority &&
              (e.prefix ? text.compare(0, e.text.size(), e.text) == 0 : text == e.text);
    }
    EXPECT_TRUE(found) << "missing in order: " << e.text;
  }
  for (const auto& line : lines) EXPECT_EQ(line.tag, "Korvani");

  // With the switch off nothing is logged.
  zultest::LogCapture quiet;
  zul::LogSetOpen(false);
  // This is the same decode that logged the messages above, so an empty capture is due to the
  // switch and not to a different path.
  ASSERT_EQ(DecodeInto(jpeg, BITMAP_FORMAT_NV21, 480, 720, 90, target.data()), 0);
  EXPECT_TRUE(quiet.Lines().empty());
}

}  // namespace
