// Separate handles from separate threads: eight threads each decode, crop,
// encode and run a post-processing job on their own file and sizes, twice,
// while the others do the same. Every result equals the one of a run on a
// single thread. The ThreadSanitizer build runs this program too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/codec/codec_support.h"
#include "zul/mpp.h"

namespace {

using zultest::DecodeToVector;
using zultest::ReadFixture;

struct ThreadJob {
  const char* file;
  BitmapFormat format;
  MLong w, h;  // decode target (rotated for 90 and 270)
  int angle;
  __tag_rect crop;
  MLong pp_w, pp_h;  // post-processing target of the decoded image
};

// Everything one thread makes from its job.
struct Results {
  MLong codes[4] = {-1, -1, -1, -1};
  std::vector<uint8_t> decoded, cropped, encoded, processed;
  bool operator==(const Results& o) const {
    return std::memcmp(codes, o.codes, sizeof codes) == 0 && decoded == o.decoded && cropped == o.cropped &&
           encoded == o.encoded && processed == o.processed;
  }
};

// The decoded NV21 image resized to pp_w x pp_h as I420, nearest, through
// the engine's own handle.
MLong Process(const ThreadJob& job, std::vector<uint8_t>& decoded, std::vector<uint8_t>* out) {
  MPIXELINFO src = {MPAF_NV21, static_cast<MDWord>(job.w), static_cast<MDWord>(job.h), nullptr};
  MPIXELINFO dst = {MPAF_I420, static_cast<MDWord>(job.pp_w), static_cast<MDWord>(job.pp_h), nullptr};
  MPPPARAM param;
  std::memset(&param, 0, sizeof param);
  param.dwResampleMode = 2;
  param.dwBlockMode = 256;
  param.dwAlpha = 255;
  MPPHandle h = nullptr;
  MRESULT r = MPPCreate(&dst, &src, &param, &h);
  if (r != MPP_OK) return r;
  out->assign(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I420, job.pp_w, job.pp_h)), 0);
  const zultest::Planes s = zultest::LayOut(BITMAP_FORMAT_NV21, job.w, job.h, decoded.data());
  const zultest::Planes d = zultest::LayOut(BITMAP_FORMAT_I420, job.pp_w, job.pp_h, out->data());
  MByte* sp[3] = {s.plane[0], s.plane[1], s.plane[2]};
  MByte* dp[3] = {d.plane[0], d.plane[1], d.plane[2]};
  const MInt32 spitch[3] = {static_cast<MInt32>(s.pitch[0]), static_cast<MInt32>(s.pitch[1]),
                            static_cast<MInt32>(s.pitch[2])};
  const MInt32 dpitch[3] = {static_cast<MInt32>(d.pitch[0]), static_cast<MInt32>(d.pitch[1]),
                            static_cast<MInt32>(d.pitch[2])};
  r = MPProcess(h, dp, nullptr, dpitch, sp, spitch);
  MPPDestroy(h);
  return r;
}

Results RunJob(const ThreadJob& job, const std::vector<uint8_t>& jpeg) {
  Results r;
  r.decoded = DecodeToVector(jpeg, BITMAP_FORMAT_NV21, job.w, job.h, job.angle, &r.codes[0]);
  __tag_rect crop = job.crop;
  const MLong cw = crop.right - crop.left, ch = crop.bottom - crop.top;
  r.cropped = DecodeToVector(jpeg, job.format, cw, ch, 0, &r.codes[1], &crop);
  MByte* planes[3] = {r.decoded.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(job.w, job.h, BITMAP_FORMAT_NV21, planes, false);
  ZUL_Picture picture;
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setQuality(85);
  r.codes[2] = codec.Encoding();
  if (picture.getData() != nullptr) {
    r.encoded.assign(picture.getData(), picture.getData() + picture.getDataSize());
  }
  r.codes[3] = Process(job, r.decoded, &r.processed);
  return r;
}

TEST(Threads, DecodeCropEncodeAndProcessGiveTheSingleThreadedResults) {
  const ThreadJob jobs[] = {
      {"codec/yuv420_203x77.jpg", BITMAP_FORMAT_I420, 100, 38, 0, {10, 4, 90, 60}, 64, 24},
      {"codec/yuv422_1001x601.jpg", BITMAP_FORMAT_NV21, 150, 250, 90, {500, 300, 580, 340}, 75, 125},
      {"codec/yuv411_203x77.jpg", BITMAP_FORMAT_YUYV, 202, 76, 180, {0, 0, 64, 32}, 101, 38},
      {"codec/yuv440_203x77.jpg", BITMAP_FORMAT_I422H, 78, 204, 270, {100, 10, 200, 76}, 40, 100},
      {"codec/gray_37x23.jpg", BITMAP_FORMAT_I444, 36, 22, 0, {1, 1, 37, 23}, 18, 12},
      {"codec/yuv444_37x23.jpg", BITMAP_FORMAT_NV12, 24, 38, 90, {2, 2, 30, 20}, 48, 76},
      {"photos/rocket_420.jpg", BITMAP_FORMAT_I420, 200, 134, 0, {800, 500, 864, 548}, 100, 66},
      {"codec/yuv420_203x77.jpg", BITMAP_FORMAT_I422V, 78, 204, 90, {150, 40, 203, 77}, 40, 40},
  };
  constexpr int kThreads = sizeof jobs / sizeof jobs[0];
  std::vector<uint8_t> files[kThreads];
  Results alone[kThreads], together[kThreads][2];
  for (int i = 0; i < kThreads; ++i) {
    files[i] = ReadFixture(jobs[i].file);
    ASSERT_FALSE(files[i].empty()) << jobs[i].file;
    alone[i] = RunJob(jobs[i], files[i]);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(alone[i].codes[k], 0) << jobs[i].file << " job " << k;
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (Results& round : together[i]) round = RunJob(jobs[i], files[i]);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    for (const Results& round : together[i]) EXPECT_TRUE(round == alone[i]) << jobs[i].file;
  }
}

// Opt-in threads for one job: the decode and the conversion after it share
// the rows, and the bitmap and result are those of the job on one thread.
// The main job's shape (a large 4:2:0 photo decoded at 1/2 and resized to
// NV21), turned each way, at odd sizes (the last row and column go through
// scratch strips), in planar and packed layouts, and a crop (whose
// conversion stays whole). Targets span several bands of 128 rows, the last
// one partial.
TEST(Threads, OptInThreadsGiveTheOneThreadBitmap) {
  struct Case {
    BitmapFormat format;
    MLong w, h;
    int angle;
    __tag_rect crop;  // empty: a whole-image decode
  };
  const Case cases[] = {
      {BITMAP_FORMAT_NV21, 640, 480, 0, {}},      {BITMAP_FORMAT_NV21, 480, 640, 90, {}},
      {BITMAP_FORMAT_NV21, 641, 481, 0, {}},      {BITMAP_FORMAT_NV12, 427, 641, 270, {}},
      {BITMAP_FORMAT_I420, 801, 533, 180, {}},    {BITMAP_FORMAT_YUYV, 533, 399, 90, {}},
      {BITMAP_FORMAT_I422H, 800, 534, 0, {}},     {BITMAP_FORMAT_NV21, 1301, 951, 0, {99, 50, 1400, 1001}},
  };
  const std::vector<uint8_t> jpeg = ReadFixture("photos/rocket_420.jpg");
  ASSERT_FALSE(jpeg.empty());
  for (const Case& c : cases) {
    __tag_rect crop = c.crop;
    __tag_rect* cropped = crop.right > crop.left ? &crop : nullptr;
    const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " format " +
                             std::to_string(c.format) + " angle " + std::to_string(c.angle) +
                             (cropped ? " cropped" : "");
    MLong result = -1;
    const std::vector<uint8_t> one = DecodeToVector(jpeg, c.format, c.w, c.h, c.angle, &result, cropped, 1);
    ASSERT_EQ(result, 0) << what;
    for (int threads : {2, 3, 4}) {
      MLong r = -1;
      EXPECT_TRUE(DecodeToVector(jpeg, c.format, c.w, c.h, c.angle, &r, cropped, threads) == one)
          << what << " on " << threads << " threads";
      EXPECT_EQ(r, 0) << what << " on " << threads << " threads";
    }
  }
}

}  // namespace
