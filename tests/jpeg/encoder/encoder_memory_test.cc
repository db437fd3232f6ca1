// Allocation failures of the encoder: creation, rows and finishing with the
// k-th allocation failing, for every k. The failing call gives
// VOG_JPG_ERR_NOMEM, every call after it refuses too, destroy releases
// everything (LeakSanitizer in the sanitizer build), and the caller's rows
// are not touched.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "tests/jpeg/encoder/encoder_test_support.h"
#include "tests/support/alloc_failure.h"

namespace {

using enctest::EncodeOptions;
using enctest::EncodeResult;

TEST(EncoderMemory, EveryAllocationFailureIsReported) {
  struct Case {
    const char* what;
    EncodeOptions options;
  };
  EncodeOptions plain;
  plain.width = 61;
  plain.height = 37;
  EncodeOptions headers = plain;
  headers.header_at_create = true;
  headers.restart = 2;
  headers.buffer_size = 256;
  EncodeOptions rows = plain;
  rows.height = 0;  // counted from the rows
  rows.calls = {16, 16, 5};
  const Case cases[] = {{"one call", plain}, {"headers at creation, restarts, small buffer", headers},
                        {"unknown height, three calls", rows}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const enctest::Planes picture = enctest::MakePicture(61, 37, 0);
    enctest::RawInput input = enctest::PackYCbCr(picture, c.options.raw_type);
    const enctest::RawInput original = enctest::PackYCbCr(picture, c.options.raw_type);
    const EncodeResult want = enctest::Encode(c.options, input.planes, input.pitches, 37);
    ASSERT_EQ(want.create | want.rows | want.finish, 0u);
    EncodeResult got;
    const long failures = zultest::SweepAllocationFailures(
        [&](long) { got = enctest::Encode(c.options, input.planes, input.pitches, 37); },
        [&](long k, bool failed) {
          for (int p = 0; p < 3; ++p) EXPECT_EQ(input.storage[p], original.storage[p]) << k;
          if (!failed) {
            EXPECT_EQ(got.jpeg, want.jpeg);
            return;
          }
          const uint32_t first = got.create ? got.create : got.rows ? got.rows : got.finish;
          EXPECT_EQ(first, VOG_JPG_ERR_NOMEM) << "allocation " << k;
          if (got.create == 0) {
            EXPECT_NE(got.finish, 0u) << "allocation " << k << ": finished anyway";
          }
          EXPECT_EQ(got.destroy, 0u) << "allocation " << k;
        });
    EXPECT_GE(failures, 2);  // the encoder and its output buffer
  }
}

}  // namespace
