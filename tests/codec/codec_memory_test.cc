// Allocation failures in every job of the façade: the k-th allocation of a
// decode, crop, bounds or encode job fails, for every k the job makes. Each
// failure gives the job's documented failure code, frees everything
// (LeakSanitizer checks in the sanitizer build) and leaves the caller's
// buffers as they were; a failure the job recovers from (a fast path it can
// do without, a memory callback the heap stands in for) gives the result of
// a run without failures.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "tests/codec/codec_support.h"
#include "tests/support/alloc_failure.h"
#include "zul/jpg_common.h"

namespace {

using zultest::ReadFixture;
using zultest::SweepAllocationFailures;

// Runs decode, crop, bounds and encode jobs under SweepAllocationFailures, which takes one lambda
// that does the job and one that checks its outcome. The two share captured locals, such as the
// result code and the output buffer, so the job must set them afresh on every run. Decode and
// encode outcomes are compared with a reference made before the sweep, the bounds job with fixed
// dimensions. A run passes if it gives the full correct result, or an accepted failure code with
// no partial output.
constexpr uint8_t kUntouched = 0xa5;
constexpr MLong kEngineNoMemory = 4;  // no engine, or the post-processing job's memory code
constexpr MLong kStreamNotOpened = VOG_JPG_ERR_BAD_DATA;  // the stream record is allocated

struct DecodeCase {
  const char* what;
  const char* file;
  BitmapFormat format;
  MLong width, height;
  int angle;
  bool crop;
};

TEST(FacadeMemory, DecodeAndCropJobs) {
  const DecodeCase cases[] = {
      {"scaled and rotated", "codec/yuv420_203x77.jpg", BITMAP_FORMAT_NV21, 40, 100, 90, false},
      {"full size 4:2:2", "codec/yuv422_1001x601.jpg", BITMAP_FORMAT_I420, 1001, 601, 0, false},
      {"grey to YUYV", "codec/gray_37x23.jpg", BITMAP_FORMAT_YUYV, 38, 24, 180, false},
      {"crop", "codec/yuv444_37x23.jpg", BITMAP_FORMAT_I422H, 20, 10, 0, true},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> jpeg = ReadFixture(c.file);
    ASSERT_FALSE(jpeg.empty());
    const size_t size = static_cast<size_t>(zul::BitmapFormatMemSize64(c.format, c.width, c.height));
    // Spans 23 - 3 = 20 by 14 - 4 = 10, the target size of the crop case.
    __tag_rect rect = {3, 4, 23, 14};
    __tag_rect* crop = c.crop ? &rect : nullptr;
    std::vector<uint8_t> reference(size, kUntouched);
    ASSERT_EQ(zultest::DecodeInto(jpeg, c.format, c.width, c.height, c.angle, reference.data(), crop), 0);
    // Crop jobs and plain decodes report failures through different codes, so each kind has its
    // own set.
    const std::set<MLong> allowed =
        c.crop ? std::set<MLong>{1, kEngineNoMemory}
               : std::set<MLong>{kEngineNoMemory, kStreamNotOpened, VOG_JPG_ERR_NOMEM};
    const std::vector<uint8_t> untouched(size, kUntouched);
    std::vector<uint8_t> target(size);
    MLong result = 0;
    const long failures = SweepAllocationFailures(
        [&](long) {
          // Refilled before every run, so that pixels from an earlier successful run can neither
          // pass for a result nor spoil the untouched check.
          std::memset(target.data(), kUntouched, size);
          result = zultest::DecodeInto(jpeg, c.format, c.width, c.height, c.angle, target.data(), crop);
        },
        [&](long k, bool) {
          // Success in spite of a failed allocation means the job recovered, and then every byte
          // must match the reference.
          if (result == 0) {
            EXPECT_EQ(target, reference) << "allocation " << k;
            return;
          }
          EXPECT_EQ(allowed.count(result), 1u) << "allocation " << k << ": " << result;
          EXPECT_EQ(target, untouched) << "allocation " << k;
        });
    // Guards against a sweep that exercises next to nothing, in which case the checks above would
    // pass without proving much.
    EXPECT_GE(failures, 10);
  }
}

TEST(FacadeMemory, BoundsJob) {
  const std::vector<uint8_t> jpeg = ReadFixture("codec/yuv422_1001x601.jpg");
  MLong result = 0;
  MLong width = 0, height = 0;
  const long failures = SweepAllocationFailures(
      [&](long) {
        // Picture and codec are created inside the lambda, so each run starts without leftovers
        // and their own allocations are part of the sweep.
        ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(jpeg.data()),
                            static_cast<MLong>(jpeg.size()), false);
        ImageCodec codec;
        result = codec.getImageBound(&picture);
        width = picture.GetWidth();
        height = picture.GetHeight();
      },
      [&](long k, bool failed) {
        if (!failed || result == 0) {
          EXPECT_EQ(result, 0) << k;
          // The 1001x601 picture is reported with both dimensions rounded up to even numbers.
          EXPECT_EQ(width, 1002);
          EXPECT_EQ(height, 602);
          return;
        }
        EXPECT_TRUE(result == kEngineNoMemory || result == kStreamNotOpened ||
                    result == static_cast<MLong>(VOG_JPG_ERR_NOMEM))
            << "allocation " << k << ": " << result;
        // A failed job must not leave a width behind that looks valid.
        EXPECT_EQ(width, 0) << "allocation " << k;
      });
  EXPECT_GE(failures, 5);
}

TEST(FacadeMemory, EncodeJob) {
  const MLong w = 97, h = 61;
  std::vector<uint8_t> source(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_NV21, w, h)));
  // The i / 97 term adds one per luma row of 97 bytes, so rows differ by more than the steady step
  // of 7: byte 97 is 679 + 1 = 680, stored as 168.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + i / 97);
  const std::vector<uint8_t> original = source;
  // The picture belongs to the caller, so the encoded data can be read after the codec and bitmap
  // are gone.
  auto encode = [&](ZUL_Picture* picture) {
    MByte* planes[3] = {source.data(), nullptr, nullptr};
    ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_NV21, planes, false);
    ImageCodec codec;
    codec.initParam(&bitmap, picture);
    codec.setQuality(90);
    return codec.Encoding();
  };
  ZUL_Picture reference;
  ASSERT_EQ(encode(&reference), 0);
  const std::vector<uint8_t> expected(reference.getData(), reference.getData() + reference.getDataSize());
  MLong result = 0;
  std::vector<uint8_t> file;
  const long failures = SweepAllocationFailures(
      [&](long) {
        ZUL_Picture picture;
        result = encode(&picture);
        // With a null data pointer the range is empty and the size is not consulted, so a failed
        // job gives an empty file.
        file.assign(picture.getData(), picture.getData() + (picture.getData() ? picture.getDataSize() : 0));
      },
      [&](long k, bool) {
        // Checked on success and failure alike, since the encoder works directly on the caller's
        // planes.
        EXPECT_EQ(source, original) << "allocation " << k;
        if (result == 0) {
          EXPECT_EQ(file, expected) << "allocation " << k;
          return;
        }
        // Encoding has one accepted failure code, whichever allocation failed.
        EXPECT_EQ(result, 1) << "allocation " << k;
        EXPECT_TRUE(file.empty()) << "allocation " << k << ": " << file.size() << " bytes";
      });
  EXPECT_GE(failures, 5);
}

}  // namespace
