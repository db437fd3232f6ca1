// Allocation failures in the Java entry points, driven without a VM through
// the fake JNIEnv: the k-th allocation of each entry point fails, for every
// k it makes. Each failure gives the entry point's memory or failure code,
// calls no setter, gives back every element and string it took, frees what
// it allocated (LeakSanitizer in the sanitizer build) and leaves the Java
// buffers and the target file as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "jni/natives_internal.h"
#include "tests/codec/codec_support.h"
#include "tests/platform/temp_dir.h"
#include "tests/support/alloc_failure.h"
#include "tests/support/fake_jni.h"
#include "zul/codec/zul_bitmap.h"
#include "zul/jpg_common.h"

namespace {

using zultest::FakeArray;
using zultest::FakeImage;
using zultest::FakeJni;
using zultest::SweepAllocationFailures;

constexpr jint kJavaJpeg = 0x100001;
constexpr uint8_t kCanary = 0xa5;
const char kJpeg[] = "codec/yuv420_203x77.jpg";

class NativesMemory : public zultest::TempDirTest {
 protected:
  // Runs `call` under the allocation-failure sweep with a fresh fake VM and
  // images made by `set_up`; `check(result, failed)` judges each run after
  // the common checks on the fake.
  void Sweep(const std::function<void(FakeJni&)>& set_up,
             const std::function<jint(FakeJni&)>& call,
             const std::function<void(FakeJni&, jint, long, bool)>& check) {
    std::unique_ptr<FakeJni> jni;
    jint result = 0;
    const long failures = SweepAllocationFailures(
        [&](long) {
          jni = std::make_unique<FakeJni>();
          set_up(*jni);
          result = call(*jni);
        },
        [&](long k, bool failed) {
          SCOPED_TRACE("allocation " + std::to_string(k));
          EXPECT_EQ(jni->misuse(), std::vector<std::string>());
          EXPECT_EQ(jni->elements_taken(), 0);
          EXPECT_EQ(jni->strings_taken(), 0);
          EXPECT_EQ(jni->local_refs(), 0);
          EXPECT_FALSE(jni->pending);
          check(*jni, result, k, failed);
        });
    EXPECT_GE(failures, 3);
  }

  std::vector<uint8_t> jpeg_ = zultest::ReadFixture(kJpeg);
  FakeImage source_, target_;
  FakeArray* target_data_ = nullptr;

  // A JPEG source image and a 64x40 NV21 target filled with the canary.
  void DecodeImages(FakeJni& jni) {
    FakeArray* bytes = jni.NewArray(false, jpeg_.size());
    bytes->bytes = jpeg_;
    source_ = FakeImage();
    source_.size = static_cast<jint>(jpeg_.size());
    source_.pixel_format = kJavaJpeg;
    source_.data = bytes;
    target_ = FakeImage();
    target_.width = 64;
    target_.height = 40;
    target_.pixel_format = TRNX_PAF_NV21;
    target_data_ = jni.NewArray(false, 64 * 40 * 3 / 2);
    std::memset(target_data_->bytes.data(), kCanary, target_data_->bytes.size());
    target_.data = target_data_;
  }
  bool TargetUntouched() const {
    for (uint8_t b : target_data_->bytes) {
      if (b != kCanary) return false;
    }
    return true;
  }
};

TEST_F(NativesMemory, DecodingEntryPoints) {
  const std::set<jint> memory_codes = {4, VOG_JPG_ERR_NOMEM, VOG_JPG_ERR_BAD_DATA};
  // The file helpers report a stream they could not open (its record is
  // allocated) as the open failure 4104.
  std::set<jint> file_codes = memory_codes;
  file_codes.insert(4104);
  const std::string path = std::string(ZUL_FIXTURE_DIR) + "/" + kJpeg;
  struct Case {
    const char* what;
    std::function<jint(FakeJni&, FakeImage*, FakeImage*)> call;
    std::set<jint> codes;
  };
  const Case cases[] = {
      {"decoding", [](FakeJni& j, FakeImage* t, FakeImage* s) {
         return zul::jni::Native_Decoding(j.env(), j.Codec(), j.Image(t), j.Image(s));
       }, memory_codes},
      {"decoding turned", [](FakeJni& j, FakeImage* t, FakeImage* s) {
         t->width = 40;
         t->height = 64;
         return zul::jni::Native_DecodingAndRotate(j.env(), j.Codec(), j.Image(t), j.Image(s), 270);
       }, memory_codes},
      {"crop", [](FakeJni& j, FakeImage* t, FakeImage* s) {
         return zul::jni::Native_DecodingWithRect(j.env(), j.Codec(), j.Image(t), j.Image(s), 10, 150, 5, 70);
       }, {1, 4}},
      {"from file", [&path](FakeJni& j, FakeImage* t, FakeImage*) {
         return zul::jni::Native_DecodingFromFileAndRotate(j.env(), j.Codec(), j.Image(t), j.String(path), 180);
       }, file_codes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> reference;
    {
      FakeJni jni;
      DecodeImages(jni);
      ASSERT_EQ(c.call(jni, &target_, &source_), 0);
      reference = target_data_->bytes;
    }
    Sweep([&](FakeJni& jni) { DecodeImages(jni); },
          [&](FakeJni& jni) { return c.call(jni, &target_, &source_); },
          [&](FakeJni&, jint result, long, bool) {
            if (result == 0) {
              EXPECT_EQ(target_data_->bytes, reference);
              return;
            }
            EXPECT_EQ(c.codes.count(result), 1u) << result;
            EXPECT_TRUE(TargetUntouched());
          });
  }
}

TEST_F(NativesMemory, BoundsEntryPoints) {
  const std::string path = std::string(ZUL_FIXTURE_DIR) + "/" + kJpeg;
  for (bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "from file" : "in memory");
    Sweep([&](FakeJni& jni) { DecodeImages(jni); },
          [&](FakeJni& jni) {
            return from_file
                       ? zul::jni::Native_getImageBoundFromFile(jni.env(), jni.Codec(), jni.Image(&source_),
                                                              jni.String(path))
                       : zul::jni::Native_getImageBound(jni.env(), jni.Codec(), jni.Image(&source_));
          },
          [&](FakeJni&, jint result, long, bool) {
            if (result == 0 && !source_.set_calls.empty()) {
              const std::vector<std::pair<zultest::ImageSetter, jint>> want = {
                  {zultest::kSetSize, static_cast<jint>(jpeg_.size())},
                  {zultest::kSetWidth, 204},
                  {zultest::kSetHeight, 78}};
              EXPECT_EQ(source_.set_calls, want);
              return;
            }
            // A failure reports nothing: the memory code, or 0 with no setter called.
            EXPECT_TRUE(source_.set_calls.empty());
            EXPECT_TRUE(result == 0 || result == 4 || result == static_cast<jint>(VOG_JPG_ERR_NOMEM) ||
                        result == static_cast<jint>(VOG_JPG_ERR_BAD_DATA) || (from_file && result == 4104))
                << result;
          });
  }
}

TEST_F(NativesMemory, EncodingEntryPoints) {
  const jint w = 45, h = 31;
  const size_t size = static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I420, w, h));
  std::vector<uint8_t> pixels(size);
  for (size_t i = 0; i < size; ++i) pixels[i] = static_cast<uint8_t>(i * 13 + i / 45);
  FakeImage output;
  auto set_up = [&](FakeJni& jni) {
    source_ = FakeImage();
    source_.width = w;
    source_.height = h;
    source_.pixel_format = TRNX_PAF_I420;
    source_.data = jni.NewArray(false, size);
    source_.data->bytes = pixels;
    output = FakeImage();
  };
  // In memory: the file reaches Java whole, or no setter is called.
  std::vector<uint8_t> file;
  {
    FakeJni jni;
    set_up(jni);
    ASSERT_EQ(zul::jni::Native_encoding(jni.env(), jni.Codec(), jni.Image(&output), jni.Image(&source_), 80), 0);
    ASSERT_NE(output.set_data, nullptr);
    file = output.set_data->bytes;
  }
  Sweep(set_up,
        [&](FakeJni& jni) {
          return zul::jni::Native_encoding(jni.env(), jni.Codec(), jni.Image(&output), jni.Image(&source_), 80);
        },
        [&](FakeJni&, jint result, long, bool) {
          EXPECT_EQ(source_.data->bytes, pixels);
          if (result == 0) {
            ASSERT_NE(output.set_data, nullptr);
            EXPECT_EQ(output.set_data->bytes, file);
            return;
          }
          EXPECT_EQ(result, 1);
          EXPECT_TRUE(output.set_calls.empty());
          EXPECT_EQ(output.set_data, nullptr);
        });
  // To a file: an existing file keeps its bytes and no temporary is left.
  const std::string target = Path("out.jpg");
  Sweep(
      [&](FakeJni& jni) {
        set_up(jni);
        WriteFile(target, "older file");
      },
      [&](FakeJni& jni) {
        return zul::jni::Native_encodingToFile(jni.env(), jni.Codec(), jni.Image(&source_), jni.String(target), 80);
      },
      [&](FakeJni&, jint result, long, bool) {
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")), {}), 1);
        if (result == 0) {
          EXPECT_EQ(ReadFile(target), std::string(file.begin(), file.end()));
          return;
        }
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ReadFile(target), "older file");
      });
}

TEST_F(NativesMemory, MemoryHandles) {
  for (long k = 0;; ++k) {
    jint handle = 0;
    const bool failed = zultest::RunWithAllocationFailure(
        k, [&] { handle = zul::jni::Native_createMemHandler(nullptr, nullptr, 4096); });
    if (!failed) {
      EXPECT_NE(handle, 0);
      zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);
      break;
    }
    EXPECT_EQ(handle, 0) << "allocation " << k;
  }
}

}  // namespace
