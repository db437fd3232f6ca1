// The progressive and multi-scan route without a reference library.
#include <gtest/gtest.h>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {
namespace {
}  // namespace
}  // namespace zultest::jpegdec
