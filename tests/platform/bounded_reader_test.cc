// The bounded reader over both sources: reads and skips inside the bound,
// refusals past it with a sticky cause, the consumed == declared check, and
// sub-readers charged to their parent.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/bounded_reader_internal.h"
#include "zul/zul_stream.h"

namespace zul {
namespace {

const std::vector<uint8_t> kBytes = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

// The same script on a block source and a stream source.
template <typename Source>
void RunScript(Source& source) {
  BoundedReader<Source> reader(source, 6);
  EXPECT_EQ(reader.U16BE(), 0x1234);
  BoundedReader<Source> sub = reader.Sub(3);
  EXPECT_EQ(reader.remaining(), 1u);  // charged at once
  EXPECT_EQ(sub.U8(), 0x56);
  EXPECT_FALSE(sub.Finish());
  EXPECT_EQ(sub.cause(), ReadCause::kBytesLeftOver);
  BoundedReader<Source> sub2 = reader.Sub(2);  // only 1 left
  EXPECT_EQ(sub2.cause(), ReadCause::kPastBound);
  EXPECT_EQ(reader.cause(), ReadCause::kPastBound);
  EXPECT_EQ(reader.U8(), 0);  // sticky: no read after a refusal
}

TEST(BoundedReader, BoundsSubReadersAndStickyCause) {
  BlockSource block(kBytes.data(), kBytes.size());
  RunScript(block);
  std::vector<uint8_t> copy = kBytes;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
  ASSERT_NE(stream, nullptr);
  StreamSource source(stream, 0);
  RunScript(source);
  MStreamClose(stream);
}

struct EndCase {
  uint64_t bound;
  uint64_t read;
  ReadCause cause;
};

TEST(BoundedReader, SourceEndAndBoundEnd) {
  const EndCase cases[] = {
      {8, 8, ReadCause::kOk},
      {9, 9, ReadCause::kShortRead},  // the source ends first
      {4, 5, ReadCause::kPastBound},  // the bound ends first
      {kUnbounded, 9, ReadCause::kShortRead},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.read);
    std::vector<uint8_t> out(c.read);
    BlockSource block(kBytes.data(), kBytes.size());
    BoundedReader<BlockSource> r1(block, c.bound);
    r1.Read(out.data(), c.read);
    EXPECT_EQ(r1.cause(), c.cause);
    std::vector<uint8_t> copy = kBytes;
    HMSTREAM stream = MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
    StreamSource source(stream, 0);
    BoundedReader<StreamSource> r2(source, c.bound);
    r2.Read(out.data(), c.read);
    EXPECT_EQ(r2.cause(), c.cause);
    MStreamClose(stream);
  }
}

TEST(BoundedReader, SkipRestAndFinish) {
  BlockSource block(kBytes.data(), kBytes.size());
  BoundedReader<BlockSource> reader(block, 5);
  EXPECT_TRUE(reader.Skip(2));
  EXPECT_TRUE(reader.SkipRest());
  EXPECT_TRUE(reader.Finish());
  EXPECT_EQ(block.Position(), 5u);
  EXPECT_FALSE(reader.Skip(1));
  EXPECT_EQ(reader.cause(), ReadCause::kPastBound);
  // A huge declared length cannot wrap the bound arithmetic.
  BlockSource again(kBytes.data(), kBytes.size());
  BoundedReader<BlockSource> wide(again, kUnbounded);
  EXPECT_TRUE(wide.Skip(3));
  EXPECT_FALSE(wide.Skip(UINT64_MAX - 1));
  EXPECT_EQ(wide.cause(), ReadCause::kPastBound);
  BlockSource third(kBytes.data(), kBytes.size());
  BoundedReader<BlockSource> open(third, kUnbounded);
  EXPECT_TRUE(open.Skip(3));
  EXPECT_FALSE(open.Skip(UINT64_MAX - 4));
  EXPECT_EQ(open.cause(), ReadCause::kShortRead);
  EXPECT_EQ(third.Position(), 3u);
}

}  // namespace
}  // namespace zul
