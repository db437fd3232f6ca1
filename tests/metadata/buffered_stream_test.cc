// Buffered stream: buffer sizing, argument checks, read-ahead, write-back and
// the moments pending bytes reach the platform stream, pass-through handles
// from a too-small pool, a platform stream that refuses writes, and random
// operation sequences against a plain memory stream.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zul/zul_mem.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

constexpr MLong kRead = 1;
constexpr MLong kWrite = 2;

// Since 7 is odd, 256 consecutive positions give 256 different bytes, and the shifted term makes
// the next block differ too: position 0 gives 3 and position 256 gives 4. A byte delivered from
// the wrong offset therefore shows up, even when it is off by a whole block.
uint8_t PatternByte(int64_t position) { return static_cast<uint8_t>(position * 7 + (position >> 8) + 3); }

// Bytes depend on the absolute position, so data written at `from` matches what a pattern-filled
// stream already holds there.
std::vector<uint8_t> Pattern(int64_t from, int64_t n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = PatternByte(from + i);
  return v;
}

// Reads the whole platform stream from the start, then puts its position back. It sees just what
// has reached the platform, so bytes still pending in a buffered handle are missing until that
// handle is flushed or closed.
std::vector<uint8_t> StreamBytes(HMSTREAM s) {
  const MLong position = MStreamTell(s);
  std::vector<uint8_t> bytes(static_cast<size_t>(MStreamGetSize(s)));
  MStreamSeek(s, STREAM_SEEK_BEGIN, 0);
  EXPECT_EQ(MStreamRead(s, bytes.data(), static_cast<MLong>(bytes.size())), static_cast<MLong>(bytes.size()));
  MStreamSeek(s, STREAM_SEEK_BEGIN, position);
  return bytes;
}

// --- Opening --------------------------------------------------------------

TEST(BufferedStreamTest, CapacityIsRequestRoundedTo64AtLeast512) {
  struct Row {
    MLong request;
    MLong capacity;
  };
  // Expected capacity is the request rounded up to a multiple of 64, then raised to 512 if
  // smaller: 513 becomes 576, 1100 becomes 18 * 64 = 1152, and 1 becomes 512.
  const Row rows[] = {{1, 512}, {511, 512}, {512, 512}, {513, 576}, {600, 640}, {1100, 1152}, {4096, 4096}};
  for (const Row& row : rows) {
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
    HMDBSTREAM bs = nullptr;
    ASSERT_EQ(MdBSInit(s, kRead, nullptr, row.request, &bs), 0);
    // The capacity is probed from outside: a pre-read is accepted up to the buffer's size and
    // refused one byte above it. The stream is empty, so the accepted call returns 1 although
    // there is nothing to fetch.
    EXPECT_EQ(MdBSPreRead(bs, row.capacity), 1) << row.request;
    EXPECT_EQ(MdBSPreRead(bs, row.capacity + 1), 0) << row.request;
    EXPECT_EQ(MdBSUninit(bs), 0);
    MStreamClose(s);
  }
}

TEST(BufferedStreamTest, BadArgumentsAllocateNothing) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  struct Row {
    const char* name;
    HMSTREAM stream;
    MLong mode;
    MLong size;
    bool out;
  };
  const Row rows[] = {
      {"mode 0", s, 0, 100, true},         {"mode 3", s, 3, 100, true},
      {"null stream", nullptr, 1, 100, true}, {"size 0", s, 1, 0, true},
      {"negative size", s, 2, -5, true},   {"null out", s, 1, 100, false},
      {"size near 2^31", s, 1, INT32_MAX, true}, {"size above the largest", s, 1, INT32_MAX - 64, true},
  };
  for (const Row& row : rows) {
    // A non-null start value makes the null check below meaningful: a failed MdBSInit has to clear
    // the output itself.
    HMDBSTREAM bs = reinterpret_cast<MHandle>(1);
    EXPECT_EQ(MdBSInit(row.stream, row.mode, nullptr, row.size, row.out ? &bs : nullptr), 2) << row.name;
    if (row.out) {
      EXPECT_EQ(bs, nullptr) << row.name;
    }
  }
  MStreamClose(s);
}

// --- Step tables ----------------------------------------------------------

enum class Op { kRead, kWrite, kSeek, kPreRead, kFlush, kGetSize, kBuffToStream, kNeedWrite, kUninit };

// One call and the state expected after it. Comparing `tell` with `platform_tell` shows what the
// buffer holds: on a read handle the platform is ahead by the bytes fetched but not consumed, on a
// write handle it is behind by the bytes pending.
struct Step {
  Op op;
  MLong a;  // count or origin
  MLong b;  // seek offset
  MLong result;
  MLong tell;           // MdBSTell afterwards (not checked after kUninit)
  MLong platform_tell;  // the platform stream's position afterwards
  MLong platform_size;  // the platform stream's size afterwards
};

struct Case {
  const char* name;
  MLong mode;
  MLong request;
  MLong platform_bytes;  // growable stream prefilled with this many pattern bytes
  MLong caller_buffer;   // > 0: a caller-buffer stream of this size instead
  std::vector<Step> steps;
};

// Each step starts from the state the previous one left, so rows cannot be reordered. In the first
// case a read of 10 moves the platform to 128; the read of 8 fetches 128 more although 118 bytes
// are unread, while the read of 200 finds 238 unread and fetches none. In
// LargeWriteDrainsThenGoesDirect, 100 pending plus 2000 go out together (2100), 412 + 100 fill the
// 512-byte buffer exactly and stay pending, and one more byte pushes those 512 out (2612).
const Case kCases[] = {
    {"ReadFetches128Ahead", kRead, 512, 1000, 0,
     {{Op::kRead, 10, 0, 10, 10, 128, 1000}, {Op::kRead, 8, 0, 8, 18, 256, 1000},
      {Op::kRead, 200, 0, 200, 218, 256, 1000}, {Op::kRead, 30, 0, 30, 248, 384, 1000}}},
    {"ReadEndsShort", kRead, 512, 1000, 0,
     {{Op::kSeek, STREAM_SEEK_BEGIN, 995, 0, 995, 995, 1000}, {Op::kRead, 8, 0, 5, 1000, 1000, 1000},
      {Op::kRead, 8, 0, 0, 1000, 1000, 1000}}},
    {"ReadLargerThanBufferBypassesIt", kRead, 512, 2000, 0,
     {{Op::kRead, 10, 0, 10, 10, 128, 2000}, {Op::kRead, 600, 0, 600, 610, 610, 2000},
      {Op::kRead, 10, 0, 10, 620, 738, 2000}, {Op::kRead, 5000, 0, 1380, 2000, 2000, 2000},
      {Op::kRead, 600, 0, 0, 2000, 2000, 2000}}},
    {"SeekInsideBufferLeavesPlatformAlone", kRead, 512, 1000, 0,
     {{Op::kRead, 10, 0, 10, 10, 128, 1000}, {Op::kSeek, STREAM_SEEK_BEGIN, 100, 0, 100, 128, 1000},
      {Op::kSeek, STREAM_SEEK_CUR, -50, 0, 50, 128, 1000}, {Op::kSeek, STREAM_SEEK_CUR, 77, 0, 127, 128, 1000},
      {Op::kSeek, STREAM_SEEK_CUR, 200, 0, 327, 327, 1000}, {Op::kRead, 1, 0, 1, 328, 455, 1000},
      {Op::kSeek, STREAM_SEEK_END, -4, 0, 996, 996, 1000}, {Op::kRead, 8, 0, 4, 1000, 1000, 1000},
      {Op::kSeek, STREAM_SEEK_BEGIN, 2000, 0, 1000, 1000, 1000}, {Op::kSeek, STREAM_SEEK_BEGIN, 7, 0, 7, 7, 1000},
      {Op::kSeek, 3, 5, 1, 7, 7, 1000}, {Op::kSeek, STREAM_SEEK_CUR, INT32_MAX, 0, 1000, 1000, 1000}}},
    {"PreReadCompactsUnreadBytes", kRead, 512, 2000, 0,
     {{Op::kRead, 400, 0, 400, 400, 400, 2000}, {Op::kPreRead, 300, 0, 1, 400, 700, 2000},
      {Op::kRead, 300, 0, 300, 700, 700, 2000}, {Op::kPreRead, 513, 0, 0, 700, 700, 2000},
      {Op::kPreRead, -1, 0, 0, 700, 700, 2000}}},
    {"WriteWaitsForFlush", kWrite, 512, 0, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 0}, {Op::kNeedWrite, 0, 0, 1, 100, 0, 0},
      {Op::kFlush, 0, 0, 1, 100, 100, 100}, {Op::kNeedWrite, 0, 0, 0, 100, 100, 100}}},
    {"WriteWaitsForSeek", kWrite, 512, 0, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 0}, {Op::kSeek, STREAM_SEEK_BEGIN, 40, 0, 40, 40, 100},
      {Op::kWrite, 100, 0, 1, 140, 40, 100}, {Op::kSeek, STREAM_SEEK_CUR, -10, 0, 130, 130, 140}}},
    {"WriteWaitsForGetSize", kWrite, 512, 0, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 0}, {Op::kGetSize, 0, 0, 100, 100, 100, 100}}},
    {"WriteWaitsForUninit", kWrite, 512, 0, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 0}, {Op::kUninit, 0, 0, 0, 0, 100, 100}}},
    {"WriteWaitsForBuffToStream", kWrite, 512, 0, 0,
     {{Op::kWrite, 512, 0, 1, 512, 0, 0}, {Op::kBuffToStream, 0, 0, 0, 512, 512, 512},
      {Op::kBuffToStream, 0, 0, 1, 512, 512, 512}}},
    {"LargeWriteDrainsThenGoesDirect", kWrite, 512, 0, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 0}, {Op::kWrite, 2000, 0, 1, 2100, 2100, 2100},
      {Op::kWrite, 412, 0, 1, 2512, 2100, 2100}, {Op::kWrite, 100, 0, 1, 2612, 2100, 2100},
      {Op::kWrite, 1, 0, 1, 2613, 2612, 2612}}},
    {"ReadThroughWriteHandleWritesPendingFirst", kWrite, 512, 300, 0,
     {{Op::kWrite, 100, 0, 1, 100, 0, 300}, {Op::kRead, 50, 0, 50, 150, 150, 300},
      {Op::kWrite, 10, 0, 1, 160, 150, 300}, {Op::kFlush, 0, 0, 1, 160, 160, 300}}},
    {"WriteOnReadHandleChangesNothing", kRead, 512, 300, 0,
     {{Op::kRead, 10, 0, 10, 10, 128, 300}, {Op::kWrite, 10, 0, 0, 10, 128, 300},
      {Op::kFlush, 0, 0, 0, 10, 128, 300}, {Op::kBuffToStream, 0, 0, 1, 10, 128, 300},
      {Op::kNeedWrite, 0, 0, 0, 10, 128, 300}}},
    {"NegativeCountsDoNothing", kWrite, 512, 0, 0,
     {{Op::kWrite, -1, 0, 0, 0, 0, 0}, {Op::kRead, -1, 0, 0, 0, 0, 0}, {Op::kWrite, 0, 0, 1, 0, 0, 0}}},
    // A caller-buffer stream of 40 bytes takes 40 of the 100 pending bytes
    // (a partial write counts as taken; the rest is dropped), then nothing.
    {"FullPlatformStreamFailsDrains", kWrite, 512, 0, 40,
     {{Op::kWrite, 100, 0, 1, 100, 0, 40}, {Op::kFlush, 0, 0, 1, 40, 40, 40},
      {Op::kWrite, 10, 0, 1, 50, 40, 40}, {Op::kFlush, 0, 0, 0, 40, 40, 40},
      {Op::kWrite, 10, 0, 1, 50, 40, 40}, {Op::kSeek, STREAM_SEEK_BEGIN, 0, 1, 40, 40, 40},
      {Op::kWrite, 2000, 0, 0, 40, 40, 40}, {Op::kWrite, 10, 0, 1, 50, 40, 40},
      {Op::kUninit, 0, 0, 4103, 0, 40, 40}}},
};

class BufferedStreamSteps : public ::testing::TestWithParam<Case> {};

TEST_P(BufferedStreamSteps, FollowsTable) {
  const Case& c = GetParam();
  // Backs the fixed-size platform stream, so it has to outlive `s`, which is closed at the end of
  // the test. It stays empty for cases that use a growable stream.
  std::vector<uint8_t> caller(static_cast<size_t>(c.caller_buffer));
  HMSTREAM s = c.caller_buffer > 0 ? MStreamOpenFromMemoryBlock(caller.data(), c.caller_buffer)
                                   : MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(s, nullptr);
  if (c.platform_bytes > 0) {
    const std::vector<uint8_t> fill = Pattern(0, c.platform_bytes);
    ASSERT_EQ(MStreamWrite(s, fill.data(), c.platform_bytes), c.platform_bytes);
    // Filling left the position at the end; the tables count from 0, so rewind before the buffered
    // handle is opened.
    MStreamSeek(s, STREAM_SEEK_BEGIN, 0);
  }
  HMDBSTREAM bs = nullptr;
  ASSERT_EQ(MdBSInit(s, c.mode, nullptr, c.request, &bs), 0);
  bool open = true;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& st = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    // The logical position before the call selects the pattern bytes, both those a read should
    // deliver and those a write supplies. With 100 bytes pending the platform still stands at 0,
    // so its position would not do.
    const MLong before = MdBSTell(bs);
    MLong result = 0;
    std::vector<uint8_t> data;
    switch (st.op) {
      case Op::kRead:
        // Counts of 0 and -1 occur in the tables. At least one byte is allocated so that data() is
        // a usable pointer, while the call itself still gets the original count.
        data.resize(static_cast<size_t>(std::max<MLong>(st.a, 1)));
        result = MdBSRead(bs, data.data(), st.a);
        if (result > 0) {
          // Cut to the delivered length before comparing, since a read near the end is short: 8
          // bytes wanted at 995 of 1000 give 5.
          data.resize(static_cast<size_t>(result));
          EXPECT_EQ(data, Pattern(before, result)) << "bytes delivered";
        }
        break;
      case Op::kWrite:
        data = Pattern(before, std::max<MLong>(st.a, 1));
        result = MdBSWrite(bs, data.data(), st.a);
        break;
      case Op::kSeek: result = MdBSSeek(bs, static_cast<MShort>(st.a), st.b); break;
      case Op::kPreRead: result = MdBSPreRead(bs, st.a); break;
      case Op::kFlush: result = MdBSFlush(bs); break;
      case Op::kGetSize: result = MdBSGetSize(bs); break;
      case Op::kBuffToStream: result = MdBuffToStream(bs); break;
      case Op::kNeedWrite: result = MdNeedWriteToStream(bs); break;
      case Op::kUninit:
        result = MdBSUninit(bs);
        // The handle is gone after this, so the position check below and the closing MdBSUninit
        // must both be skipped. The platform stream stays open and is still checked.
        open = false;
        break;
    }
    EXPECT_EQ(result, st.result);
    if (open) {
      EXPECT_EQ(MdBSTell(bs), st.tell);
    }
    EXPECT_EQ(MStreamTell(s), st.platform_tell);
    EXPECT_EQ(MStreamGetSize(s), st.platform_size);
  }
  // Has to come before the bytes are collected, because a case may end with data pending:
  // LargeWriteDrainsThenGoesDirect leaves one byte that reaches the platform here.
  if (open) MdBSUninit(bs);
  // Every byte that reached the platform stream is the one written at its
  // position.
  const std::vector<uint8_t> bytes = StreamBytes(s);
  EXPECT_EQ(bytes, Pattern(0, static_cast<int64_t>(bytes.size())));
  MStreamClose(s);
}

// The case name becomes part of the test name, so googletest requires it to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BufferedStreamSteps, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Null handles ---------------------------------------------------------

TEST(BufferedStreamTest, NullHandleGivesEachFailureResult) {
  // A real one-byte buffer, so that the null handle is the sole thing wrong with the calls below.
  uint8_t byte = 0;
  EXPECT_EQ(MdBSTell(nullptr), -1);
  EXPECT_EQ(MdBSGetSize(nullptr), -1);
  EXPECT_EQ(MdBSFlush(nullptr), 0);
  EXPECT_EQ(MdBSRead(nullptr, &byte, 1), 0);
  EXPECT_EQ(MdBSReadBuf(nullptr, &byte, 1), 0);
  EXPECT_EQ(MdBSPreRead(nullptr, 1), 0);
  EXPECT_EQ(MdBSWrite(nullptr, &byte, 1), 0);
  EXPECT_EQ(MdBSWriteBuf(nullptr, &byte, 1), 0);
  EXPECT_NE(MdBSSeek(nullptr, STREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MdNeedWriteToStream(nullptr), 0);
  // Here 1 is the result for having written nothing, as the step tables also show when no bytes
  // are pending; 0 means that bytes were handed over. MdBSFlush works the other way round, with 1
  // for success.
  EXPECT_EQ(MdBuffToStream(nullptr), 1);
  EXPECT_EQ(MdBSUninit(nullptr), 2);
}

// --- Pass-through ---------------------------------------------------------

// A pool with room for the handle's fields but not for a 512-byte buffer.
class PassThroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pool_ = MMemMgrCreate(pool_memory_, sizeof(pool_memory_));
    ASSERT_NE(pool_, nullptr);
    stream_ = MStreamOpenFromMemoryBlock(nullptr, 0);
    const std::vector<uint8_t> fill = Pattern(0, 1000);
    ASSERT_EQ(MStreamWrite(stream_, fill.data(), 1000), 1000);
    MStreamSeek(stream_, STREAM_SEEK_BEGIN, 0);
  }
  void TearDown() override {
    MStreamClose(stream_);
    MMemMgrDestroy(pool_);
  }
  // The pool works inside this array, which as a member outlives the MMemMgrDestroy call in
  // TearDown. At 256 bytes it is smaller than the smallest buffer of 512, so growing it past that
  // could turn these tests into buffered ones.
  alignas(8) uint8_t pool_memory_[256];
  MHandle pool_ = nullptr;
  HMSTREAM stream_ = nullptr;
};

TEST_F(PassThroughTest, ReadHandleHandsEveryCallOn) {
  HMDBSTREAM bs = nullptr;
  // Even a request of 1 needs a 512-byte buffer. Failing to get it is not an error: MdBSInit still
  // returns 0 and the handle works directly on the platform stream.
  ASSERT_EQ(MdBSInit(stream_, kRead, pool_, 1, &bs), 0);
  uint8_t buf[16];
  EXPECT_EQ(MdBSRead(bs, buf, 10), 10);
  EXPECT_EQ(MStreamTell(stream_), 10) << "no read-ahead without a buffer";
  EXPECT_EQ(MdBSTell(bs), 10);
  EXPECT_EQ(MdBSPreRead(bs, 1), 0);
  EXPECT_EQ(MdBSReadBuf(bs, buf, 1), 0);
  EXPECT_EQ(MdBSSeek(bs, STREAM_SEEK_END, -3), 0);
  EXPECT_EQ(MdBSTell(bs), 997);
  EXPECT_EQ(MdBSRead(bs, buf, 16), 3);
  EXPECT_EQ(MdBSSeek(bs, 3, 0), 1) << "the platform stream's own result";
  EXPECT_EQ(MdBSGetSize(bs), 1000);
  EXPECT_EQ(MdBSFlush(bs), 1);
  EXPECT_EQ(MdBSUninit(bs), 0);
}

TEST_F(PassThroughTest, WriteHandleWritesAtOnceAndFreesIntoPool) {
  // Opening and closing repeatedly on one small pool checks that a handle can be created again
  // after MdBSUninit has given its memory back.
  for (int round = 0; round < 3; ++round) {
    HMDBSTREAM bs = nullptr;
    ASSERT_EQ(MdBSInit(stream_, kWrite, pool_, 100, &bs), 0);
    const std::vector<uint8_t> data = Pattern(1000, 100);
    // Moving the platform stream behind the handle's back works here because a pass-through handle
    // writes wherever that stream stands.
    MStreamSeek(stream_, STREAM_SEEK_END, 0);
    // The result differs by kind of handle: a buffered write returns 1 for success, a pass-through
    // write the number of bytes, here 100.
    EXPECT_EQ(MdBSWrite(bs, data.data(), 100), 100) << "the platform stream's count";
    EXPECT_EQ(MStreamGetSize(stream_), 1100) << "nothing held back";
    EXPECT_EQ(MdBSWriteBuf(bs, data.data(), 1), 0);
    EXPECT_EQ(MdNeedWriteToStream(bs), 0);
    EXPECT_EQ(MdBSUninit(bs), 0);
    // Cut the appended 100 bytes off again, so that the next round also grows the stream from 1000
    // to 1100.
    MStreamSetSize(stream_, 1000);
  }
}

TEST(BufferedStreamTest, PoolTooSmallForFieldsGivesNoMemory) {
  alignas(8) uint8_t memory[48];  // pool header and one 32-byte unit
  MHandle pool = MMemMgrCreate(memory, sizeof(memory));
  ASSERT_NE(pool, nullptr);
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  HMDBSTREAM bs = reinterpret_cast<MHandle>(1);
  // Doing without the buffer is tolerated, doing without the handle's own fields is not: the
  // result is 4, distinct from the 2 for bad arguments, and the output is cleared.
  EXPECT_EQ(MdBSInit(s, kRead, pool, 1, &bs), 4);
  EXPECT_EQ(bs, nullptr);
  MStreamClose(s);
  MMemMgrDestroy(pool);
}

// --- Random sequences against a plain stream ------------------------------

// Every read, seek and tell of a buffered handle gives what the same call
// gives on the platform stream itself, and the bytes a write handle leaves
// equal those of writing straight through.
TEST(BufferedStreamTest, RandomSequencesMatchPlainStream) {
  // A fixed seed repeats the same sequence on each run, so the round and operation numbers in a
  // failure message identify a reproducible case.
  std::mt19937 rng(12);
  for (int round = 0; round < 200; ++round) {
    const MLong mode = round % 2 ? kWrite : kRead;
    const MLong size = static_cast<MLong>(rng() % 5000);
    const std::vector<uint8_t> init = Pattern(round, size);
    HMSTREAM plain = MStreamOpenFromMemoryBlock(nullptr, 0);
    HMSTREAM under = MStreamOpenFromMemoryBlock(nullptr, 0);
    MStreamWrite(plain, init.data(), size);
    MStreamWrite(under, init.data(), size);
    MStreamSeek(plain, STREAM_SEEK_BEGIN, 0);
    MStreamSeek(under, STREAM_SEEK_BEGIN, 0);
    HMDBSTREAM bs = nullptr;
    // Requests run from 1 to 1200, which gives capacities from 512 to 1216.
    ASSERT_EQ(MdBSInit(under, mode, nullptr, static_cast<MLong>(1 + rng() % 1200), &bs), 0);
    for (int i = 0; i < 60; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " op " + std::to_string(i));
      // Picks 0 to 3 read and 7 to 9 seek. Picks 4 to 6 write in write rounds and fall through to
      // a seek in read rounds, so reads are mixed with pending writes just in odd rounds.
      const uint32_t pick = rng() % 10;
      if (pick < 4) {
        // Two thirds of the counts stay below 200 and mostly test the buffer; the rest reach 2999,
        // more than the largest capacity used, and so also cover the bypass.
        const MLong n = static_cast<MLong>(rng() % 3 ? rng() % 200 : rng() % 3000);
        std::vector<uint8_t> a(static_cast<size_t>(n) + 1), b(static_cast<size_t>(n) + 1);
        const MLong got = MdBSRead(bs, a.data(), n);
        const MLong want = MStreamRead(plain, b.data(), n);
        ASSERT_EQ(got, want);
        // A negative count would turn into a huge size_t, hence the lower limit of 0.
        ASSERT_EQ(0, std::memcmp(a.data(), b.data(), static_cast<size_t>(std::max<MLong>(got, 0))));
      } else if (pick < 7 && mode == kWrite) {
        const MLong n = static_cast<MLong>(rng() % 3 ? rng() % 300 : rng() % 3000);
        // The data starts at a random pattern offset unrelated to the stream position, so
        // overwritten bytes usually differ from the old ones and a lost or misplaced write becomes
        // visible. The extra byte keeps the vector non-empty when n is 0.
        const std::vector<uint8_t> data = Pattern(rng() % 1000, n + 1);
        ASSERT_EQ(MdBSWrite(bs, data.data(), n), 1);
        ASSERT_EQ(MStreamWrite(plain, data.data(), n), n);
      } else {
        const MShort origin = static_cast<MShort>(rng() % 3);
        // Offsets from -3000 to 2999 often point before the start or past the end. No fixed result
        // is expected there, only the one the plain stream gives.
        const MLong offset = static_cast<MLong>(rng() % 6000) - 3000;
        ASSERT_EQ(MdBSSeek(bs, origin, offset), MStreamSeek(plain, origin, offset));
      }
      ASSERT_EQ(MdBSTell(bs), MStreamTell(plain));
    }
    // Closing comes first because it hands over the pending bytes, without which the two streams
    // could differ.
    EXPECT_EQ(MdBSUninit(bs), 0);
    EXPECT_EQ(StreamBytes(under), StreamBytes(plain));
    MStreamClose(plain);
    MStreamClose(under);
  }
}

}  // namespace
