// Threads that share nothing but the logging switch and the native memory
// handle table: eight threads, each with its own (fake) JNIEnv, create
// native memory handles, decode their own JPEG into them through the
// decoding entry point, read them back, destroy them, try ids other threads
// destroyed (stale ids are refused with "no buffer"), and switch the log on
// and off while they log. Every decode equals the single-threaded one. The
// ThreadSanitizer build runs this program too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "jni/handle_table_internal.h"
#include "jni/natives_internal.h"
#include "tests/codec/codec_support.h"
#include "tests/support/fake_jni.h"
#include "tests/support/log_capture.h"
#include "zul/codec/zul_bitmap.h"

namespace {

using zultest::FakeArray;
using zultest::FakeImage;
using zultest::FakeJni;

constexpr jint kJavaJpeg = 0x100001;
constexpr jint kNoBuffer = 4;

struct ThreadCase {
  const char* file;
  jint format;
  jint w, h, angle;
};

// Decodes `jpeg` through Native_DecodingAndRotate into the native block of
// `handle`; the block's bytes after the call, or empty when the call failed.
std::vector<uint8_t> DecodeIntoHandle(const std::vector<uint8_t>& jpeg, const ThreadCase& c, jint handle,
                                      jint* result) {
  FakeJni jni;
  FakeArray* bytes = jni.NewArray(false, jpeg.size());
  bytes->bytes = jpeg;
  FakeImage source;
  source.size = static_cast<jint>(jpeg.size());
  source.pixel_format = kJavaJpeg;
  source.data = bytes;
  FakeImage target;
  target.width = c.w;
  target.height = c.h;
  target.pixel_format = c.format;
  target.mem_plane = jni.NewArray(true, 1);
  target.mem_plane->values[0] = handle;
  *result = zul::jni::Native_DecodingAndRotate(jni.env(), jni.Codec(), jni.Image(&target), jni.Image(&source),
                                               c.angle);
  EXPECT_TRUE(jni.misuse().empty());
  std::vector<uint8_t> out;
  zul::jni::PinnedBlock block = zul::jni::PinMemoryHandle(handle);
  if (*result == 0 && block) out.assign(block.data(), block.data() + block.size());
  return out;
}

jint BufferSize(const ThreadCase& c) {
  return static_cast<jint>(zul::BitmapFormatMemSize64(
      c.format == TRNX_PAF_NV21 ? BITMAP_FORMAT_NV21 : c.format == TRNX_PAF_I420 ? BITMAP_FORMAT_I420
                                                                                : BITMAP_FORMAT_YUYV,
      c.w, c.h));
}

TEST(NativesThreads, HandlesAndLogSwitchSharedByEightThreads) {
  const ThreadCase cases[] = {
      {"codec/yuv420_203x77.jpg", TRNX_PAF_NV21, 100, 38, 0},
      {"codec/yuv422_1001x601.jpg", TRNX_PAF_I420, 150, 250, 90},
      {"codec/yuv411_203x77.jpg", TRNX_PAF_YUYV, 202, 76, 180},
      {"codec/yuv440_203x77.jpg", TRNX_PAF_NV21, 78, 204, 270},
      {"codec/gray_37x23.jpg", TRNX_PAF_I420, 36, 22, 0},
      {"codec/yuv444_37x23.jpg", TRNX_PAF_YUYV, 24, 38, 90},
      {"codec/yuv420_203x77.jpg", TRNX_PAF_I420, 64, 24, 180},
      {"codec/yuv422_1001x601.jpg", TRNX_PAF_NV21, 250, 150, 0},
  };
  constexpr int kThreads = sizeof cases / sizeof cases[0];
  constexpr int kRounds = 4;
  std::vector<uint8_t> files[kThreads], alone[kThreads];
  for (int i = 0; i < kThreads; ++i) {
    files[i] = zultest::ReadFixture(cases[i].file);
    const jint handle = zul::jni::Native_createMemHandler(nullptr, nullptr, BufferSize(cases[i]));
    ASSERT_NE(handle, 0);
    jint result = -1;
    alone[i] = DecodeIntoHandle(files[i], cases[i], handle, &result);
    ASSERT_EQ(result, 0) << cases[i].file;
    zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);
  }
  zultest::LogCapture log;  // takes the lines of the threads that switch the log on
  std::atomic<jint> destroyed[kThreads];
  for (auto& d : destroyed) d.store(0);
  std::vector<std::vector<uint8_t>> together[kThreads];
  jint stale_results[kThreads][kRounds];
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        zul::jni::Native_OpenLog(nullptr, nullptr, (i + round) % 2 ? JNI_TRUE : JNI_FALSE);
        const jint handle = zul::jni::Native_createMemHandler(nullptr, nullptr, BufferSize(cases[i]));
        jint result = -1;
        together[i].push_back(DecodeIntoHandle(files[i], cases[i], handle, &result));
        EXPECT_EQ(result, 0) << cases[i].file;
        zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);
        zul::jni::Native_destoryMemHandler(nullptr, nullptr, handle);  // a second destroy finds nothing
        destroyed[i].store(handle);
        // Some other thread's destroyed id (or 0 before it has one): refused.
        const jint stale = destroyed[(i + 1 + round) % kThreads].load();
        DecodeIntoHandle(files[i], cases[i], stale, &stale_results[i][round]);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    for (const std::vector<uint8_t>& out : together[i]) EXPECT_EQ(out, alone[i]) << cases[i].file;
    for (jint r : stale_results[i]) EXPECT_EQ(r, kNoBuffer) << cases[i].file;
  }
}

}  // namespace
