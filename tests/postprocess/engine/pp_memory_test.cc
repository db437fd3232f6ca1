// Allocation failures of the engine: MPPCreate and MPProcess with their
// k-th allocation failing, for every k. Creation gives MPP_ERR_NOMEM and no
// handle; processing either gives MPP_ERR_NOMEM with the target untouched
// or, where only a fast path's plan could not be made, the bytes of a run
// without failures.
#include <gtest/gtest.h>

#include "tests/postprocess/pp_test_image.h"
#include "tests/support/alloc_failure.h"

namespace {

using pptest::Params;
using pptest::TestImage;
using zultest::SweepAllocationFailures;

struct MemoryCase {
  const char* what;
  uint32_t dst_id, src_id;
  int dw, dh, sw, sh;
  MPPPARAM params;
};

TEST(PostProcessMemory, CreateAndProcess) {
  const MemoryCase cases[] = {
      {"I420 to NV21, bilinear, turned, three block jobs", MPAF_NV21, MPAF_I420, 64, 96, 203, 77,
       Params(2, 3, 256)},
      {"NV21 to I420, nearest, 1:1", MPAF_I420, MPAF_NV21, 100, 60, 100, 60, Params(1, 0)},
      {"YUYV to RGB565, dithered", MPAF_RGB16_R5G6B5, MPAF_YUYV, 50, 30, 37, 23, Params(2, 0)},
  };
  long process_failures = 0;  // the YUV jobs' fast plans allocate
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestImage src(c.src_id, c.sw, c.sh);
    src.FillRandom(7);
    TestImage want(c.dst_id, c.dw, c.dh);
    want.FillByte(pptest::kCanary);
    ASSERT_EQ(pptest::RunJob(want, src, c.params), MPP_OK);
    MPIXELINFO di = {c.dst_id, static_cast<MDWord>(c.dw), static_cast<MDWord>(c.dh), nullptr};
    MPIXELINFO si = {c.src_id, static_cast<MDWord>(c.sw), static_cast<MDWord>(c.sh), nullptr};
    MPPPARAM p = c.params;
    MPPHandle h = nullptr;
    MRESULT r = MPP_OK;
    const long create_failures = SweepAllocationFailures(
        [&](long) {
          // A failed handle allocation clears the caller's ids: each run
          // starts from fresh descriptions.
          MPIXELINFO d = di, s = si;
          MPPPARAM q = p;
          h = nullptr;
          r = MPPCreate(&d, &s, &q, &h);
        },
        [&](long k, bool failed) {
          if (!failed) return;
          EXPECT_EQ(r, MPP_ERR_NOMEM) << "allocation " << k;
          EXPECT_EQ(h, nullptr) << "allocation " << k;
        });
    ASSERT_EQ(r, MPP_OK);
    EXPECT_GE(create_failures, 2);
    MPPDestroy(h);

    const std::vector<uint8_t> untouched = [&] {
      TestImage blank(c.dst_id, c.dw, c.dh);
      blank.FillByte(pptest::kCanary);
      return blank.Bytes();
    }();
    // The process call alone fails; the handle is made before it.
    for (long k = 0;; ++k) {
      TestImage dst(c.dst_id, c.dw, c.dh);
      dst.FillByte(pptest::kCanary);
      ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
      const bool failed = zultest::RunWithAllocationFailure(k, [&] {
        r = MPProcess(h, dst.planes(), nullptr, dst.pitches(), src.planes(), src.pitches());
      });
      MPPDestroy(h);
      if (r == MPP_OK) {
        EXPECT_EQ(dst.Bytes(), want.Bytes()) << "allocation " << k;
      } else {
        EXPECT_EQ(r, MPP_ERR_NOMEM) << "allocation " << k;
        EXPECT_EQ(dst.Bytes(), untouched) << "allocation " << k;
      }
      if (!failed) break;
      ++process_failures;
    }
  }
  EXPECT_GE(process_failures, 4);
}

}  // namespace
