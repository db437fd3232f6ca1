// Streams: the seek, read, write and size rules of each stream kind, the
// growable block chain, the 64-bit file family, copying and mixed handles.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/mem_internal.h"
#include "platform/stream_internal.h"
#include "tests/platform/memory_stream_model.h"
#include "tests/platform/temp_dir.h"
#include "zul/zul_file.h"
#include "zul/zul_stream.h"

namespace {

// Byte i is seed + 13 * i + (i >> 8), cut to eight bits. The first two terms alone repeat after
// 256 bytes, so the last one shifts each further run of 256 by one: with seed 1, index 0 gives 1
// and index 256 gives 2. Data that lands 256 or 16384 bytes off its place therefore still compares
// unequal.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13 + (i >> 8));
  return v;
}

// --- Memory streams: explicit cases -------------------------------------

enum class MemOp { kWrite, kRead, kSeek, kSetSize };

// One operation and the complete state it must leave. Steps build on one another, since a step
// starts from the position and size that the step before it left behind.
struct MemStep {
  MemOp op;
  MLong a;        // count, origin or size
  // Read by kSeek alone; the other operations leave it at 0.
  MLong b;        // seek offset
  MLong result;   // expected result
  MLong position; // expected position afterwards
  MLong size;     // expected size afterwards
};

// A stream to open and the steps to run on it. A caller buffer starts out full, its size being
// open_size and its position 0, while a growable stream starts with the prefilled bytes and its
// position behind them.
struct MemCase {
  const char* name;
  bool caller_buffer;  // else growable
  MLong open_size;     // buffer size or size hint
  MLong prefill;       // bytes written right after opening (growable)
  std::vector<MemStep> steps;
};

// In the first case the write of 15 bytes at position 4 of a 10-byte buffer returns 6 and the next
// write returns 0. A size cut does not move the position: in SetSizeShrinksOnly it stays at 30
// above a size of 10, so a read returns 0 until a seek brings it back. In BlockEndStaysInBlock the
// hint of 8 puts position 8 exactly where the first block ends and the second begins.
const MemCase kMemCases[] = {
    {"CallerWriteStopsAtBufferEnd", true, 10, 0,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 4, 0, 4, 10}, {MemOp::kWrite, 15, 0, 6, 10, 10},
      {MemOp::kWrite, 1, 0, 0, 10, 10}}},
    {"SeekClampsToData", false, 0, 30,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 50, 0, 30, 30}, {MemOp::kSeek, STREAM_SEEK_BEGIN, -5, 0, 0, 30},
      {MemOp::kSeek, STREAM_SEEK_CUR, 12, 0, 12, 30}, {MemOp::kSeek, 3, 5, 1, 12, 30},
      {MemOp::kSeek, -1, 5, 1, 12, 30}, {MemOp::kSeek, STREAM_SEEK_END, -4, 0, 26, 30},
      {MemOp::kSeek, STREAM_SEEK_END, 4, 0, 30, 30}, {MemOp::kSeek, STREAM_SEEK_CUR, -100, 0, 0, 30}}},
    {"CallerSeekClampsToBuffer", true, 30, 0,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 50, 0, 30, 30}, {MemOp::kSeek, STREAM_SEEK_END, -30, 0, 0, 30},
      {MemOp::kSeek, STREAM_SEEK_CUR, 0x7FFFFFFF, 0, 30, 30}}},
    {"ReadStopsAtDataEnd", false, 0, 30,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 25, 0, 25, 30}, {MemOp::kRead, 100, 0, 5, 30, 30},
      {MemOp::kRead, 1, 0, 0, 30, 30}}},
    {"SetSizeShrinksOnly", false, 100, 30,
     {{MemOp::kSetSize, 10, 0, 10, 30, 10}, {MemOp::kRead, 5, 0, 0, 30, 10},
      {MemOp::kSetSize, 20, 0, 10, 30, 10}, {MemOp::kSeek, STREAM_SEEK_END, 0, 0, 10, 10},
      {MemOp::kWrite, 4, 0, 4, 14, 14}, {MemOp::kSetSize, -1, 0, 0, 14, 0}}},
    {"CallerSetSizeLimitsReads", true, 30, 0,
     {{MemOp::kSetSize, 10, 0, 10, 0, 10}, {MemOp::kSeek, STREAM_SEEK_BEGIN, 8, 0, 8, 10},
      {MemOp::kRead, 20, 0, 2, 10, 10}, {MemOp::kWrite, 5, 0, 5, 15, 15}}},
    {"NegativeCountsDoNothing", false, 0, 30,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 3, 0, 3, 30}, {MemOp::kRead, -1, 0, 0, 3, 30},
      {MemOp::kWrite, -8, 0, 0, 3, 30}, {MemOp::kRead, 0, 0, 0, 3, 30}}},
    {"WriteInsideKeepsSize", false, 8, 30,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 5, 0, 5, 30}, {MemOp::kWrite, 10, 0, 10, 15, 30},
      {MemOp::kSeek, STREAM_SEEK_CUR, 10, 0, 25, 30}, {MemOp::kWrite, 10, 0, 10, 35, 35}}},
    {"BlockEndStaysInBlock", false, 8, 30,
     {{MemOp::kSeek, STREAM_SEEK_BEGIN, 8, 0, 8, 30}, {MemOp::kRead, 1, 0, 1, 9, 30},
      {MemOp::kSeek, STREAM_SEEK_BEGIN, 8, 0, 8, 30}, {MemOp::kWrite, 1, 0, 1, 9, 30}}},
    {"EmptyCallerBuffer", true, 0, 0,
     {{MemOp::kWrite, 4, 0, 0, 0, 0}, {MemOp::kRead, 4, 0, 0, 0, 0}, {MemOp::kSeek, STREAM_SEEK_END, 3, 0, 0, 0}}},
};

// GoogleTest finds this overload by the argument's type and prints the case name in its messages,
// where it would otherwise dump the bytes of the struct.
void PrintTo(const MemCase& c, std::ostream* os) { *os << c.name; }

class MemoryStreamCase : public ::testing::TestWithParam<MemCase> {};

// Runs the steps of one case and compares result, position and size after each of them, so a
// failure points at the step that caused it. Steps may write at most the 100 bytes of data and
// read at most the 200 bytes of scratch; a longer step needs larger arrays here.
TEST_P(MemoryStreamCase, FollowsSeekReadWriteSizeRules) {
  const MemCase& c = GetParam();
  // The 16 extra bytes of 0xEE lie behind the size passed to the open call. They act as a guard
  // zone that the loop at the end of the test checks for stray writes.
  std::vector<uint8_t> buffer(static_cast<size_t>(c.open_size) + 16, 0xEE);
  HMSTREAM s = MStreamOpenFromMemoryBlock(c.caller_buffer ? buffer.data() : nullptr, c.open_size);
  ASSERT_NE(s, nullptr);
  const std::vector<uint8_t> data = Pattern(100);
  // The position is left behind the prefilled bytes, not rewound, so the first step of such a case
  // starts at the end of the data.
  if (c.prefill > 0) {
    ASSERT_EQ(MStreamWrite(s, data.data(), c.prefill), c.prefill);
  }
  std::vector<uint8_t> scratch(200);
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const MemStep& st = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    MLong result = 0;
    switch (st.op) {
      case MemOp::kWrite: result = MStreamWrite(s, data.data(), st.a); break;
      case MemOp::kRead: result = MStreamRead(s, scratch.data(), st.a); break;
      // The origin travels in the count field. Values such as 3 and -1 are passed on unchanged to
      // check that an unknown origin returns 1 and keeps the position.
      case MemOp::kSeek: result = MStreamSeek(s, static_cast<MShort>(st.a), st.b); break;
      case MemOp::kSetSize: result = MStreamSetSize(s, st.a); break;
    }
    EXPECT_EQ(result, st.result);
    EXPECT_EQ(MStreamTell(s), st.position);
    EXPECT_EQ(MStreamGetSize(s), st.size);
  }
  EXPECT_EQ(MStreamClose(s), 1);
  // Checked after the close, so that a stray write made while closing would be noticed too.
  if (c.caller_buffer) {
    for (size_t i = static_cast<size_t>(c.open_size); i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], 0xEE) << "wrote past the caller's buffer at " << i;
    }
  }
}

// The case name becomes part of the test name, so it has to be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Rules, MemoryStreamCase, ::testing::ValuesIn(kMemCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryStream, OpenRejectsNegativeSizes) {
  uint8_t byte = 0;
  EXPECT_EQ(MStreamOpenFromMemoryBlock(&byte, -1), nullptr);
  EXPECT_EQ(MStreamOpenFromMemoryBlock(nullptr, -16384), nullptr);
}

// The chain's first block holds the size hint (capped at 16384, 16384 for
// a hint of 0); later blocks hold 16384 bytes each.
TEST(MemoryStream, BlockChainGrowsAcrossBoundaries) {
  // The expected lengths are block capacities, not bytes in use. With hint 100, 20000 bytes fill
  // 100 and 16384 and leave 3516 for a third block, which is still listed as 16384. A write that
  // exactly fills a block adds no empty one after it: 16384 bytes give one block, 16385 give two.
  struct Case {
    MLong hint;
    MLong bytes;
    std::vector<uint32_t> blocks;
  } cases[] = {
      {100, 20000, {100, 16384, 16384}},
      {0, 16384, {16384}},
      {0, 16385, {16384, 16384}},
      {20000, 16384, {16384}},
      {1, 1, {1}},
      {1, 2, {1, 16384}},
      {7, 7 + 2 * 16384 + 1, {7, 16384, 16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("hint " + std::to_string(c.hint) + " bytes " + std::to_string(c.bytes));
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, c.hint);
    ASSERT_NE(s, nullptr);
    const std::vector<uint8_t> data = Pattern(static_cast<size_t>(c.bytes), 7);
    ASSERT_EQ(MStreamWrite(s, data.data(), c.bytes), c.bytes);
    EXPECT_EQ(MStreamTell(s), c.bytes);
    EXPECT_EQ(MStreamGetSize(s), c.bytes);
    // The handle is cast back to the internal record because the public functions do not show how
    // the bytes are divided into blocks. A change to the record or chain layout has to be followed
    // here.
    const auto* record = static_cast<const zul::MemoryStream*>(s);
    std::vector<uint32_t> blocks;
    for (const zul::MemBlock* b = record->chain->first; b != nullptr; b = b->next) blocks.push_back(b->length);
    EXPECT_EQ(blocks, c.blocks);
    // The chain header and the first block are one allocation.
    EXPECT_EQ(reinterpret_cast<const void*>(record->chain->first), reinterpret_cast<const void*>(record->chain + 1));
    // Read back in odd pieces that straddle every block boundary.
    ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, 0), 0);
    std::vector<uint8_t> back(data.size());
    size_t at = 0;
    // Piece sizes run 1, 4, 13, 40, 121 and so on, and the last one is cut to what is left. For
    // 20000 bytes the first nine pieces cover 14757, and the tenth is cut from 29524 to 5243,
    // which carries it over the boundary at 16484.
    for (MLong piece = 1; at < back.size(); piece = piece * 3 + 1) {
      const MLong want = static_cast<MLong>(std::min<size_t>(static_cast<size_t>(piece), back.size() - at));
      ASSERT_EQ(MStreamRead(s, back.data() + at, want), want);
      at += static_cast<size_t>(want);
    }
    EXPECT_EQ(back, data);
    // Seeks to each boundary land on the right byte.
    MLong boundary = 0;
    // Boundaries are running sums of the block lengths. For hint 100 and 20000 bytes the loop
    // probes 100 and 16484, then stops at 32868, since no data byte lies there to read.
    for (uint32_t length : c.blocks) {
      boundary += static_cast<MLong>(length);
      if (boundary >= c.bytes) break;
      uint8_t byte = 0;
      ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, boundary), 0);
      EXPECT_EQ(MStreamTell(s), boundary);
      ASSERT_EQ(MStreamRead(s, &byte, 1), 1);
      EXPECT_EQ(byte, data[static_cast<size_t>(boundary)]);
    }
    EXPECT_EQ(MStreamClose(s), 1);
  }
}

// A growable stream ends at 2^31 - 1 bytes with a short write instead of
// wrapping its signed size. The record is set up as if the stream already
// held that much, which saves writing 2 GiB.
TEST(MemoryStream, GrowableStopsAtLargestSize) {
  HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(s, nullptr);
  auto* record = static_cast<zul::MemoryStream*>(s);
  // The block start is part of the reported position, so an empty first block now stands at
  // INT32_MAX - 5. Five more bytes fit: the write of 100 returns 5 and the following write of one
  // byte returns 0.
  record->block_start = INT32_MAX - 5;
  const std::vector<uint8_t> data = Pattern(100);
  EXPECT_EQ(MStreamWrite(s, data.data(), 100), 5);
  EXPECT_EQ(MStreamTell(s), INT32_MAX);
  EXPECT_EQ(MStreamGetSize(s), INT32_MAX);
  EXPECT_EQ(MStreamWrite(s, data.data(), 1), 0);
  EXPECT_EQ(MStreamGetSize(s), INT32_MAX);
  // The faked start is taken back before the close, so that the record again describes the single
  // block it really has.
  record->block_start = 0;
  EXPECT_EQ(MStreamClose(s), 1);
}

// Room made inside a growable stream splits the block it falls in: at the
// start, inside a block, on a block boundary (which leaves an empty block
// behind), at the end of the data and at the end of the last block; then
// every byte reads as the model's, the old bytes after the room are where
// the room pushed them, and a write over the room lands in it.
TEST(MemoryStream, InsertSplitsOneBlock) {
  // With hint 0 the blocks hold 16384 bytes, which fixes what each place means: 20000 bytes end
  // inside the second block, 32768 fill two blocks exactly, and 16384 is the first byte of the
  // second block.
  struct Case {
    const char* name;
    MLong bytes;  // written first, hint 0
    int64_t at;
    int64_t count;
  } cases[] = {
      {"at the start", 20000, 0, 10},
      {"inside the first block", 20000, 500, 3000},
      {"on a block boundary", 40000, 16384, 7},
      {"twice on the same place", 40000, 16384, 20000},
      {"at the end of the data", 20000, 20000, 100},
      {"at the end of the last block", 32768, 32768, 1},
      {"nothing", 100, 50, 0},
  };
  const std::vector<uint8_t> data = Pattern(40000, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
    ASSERT_EQ(MStreamWrite(s, data.data(), c.bytes), c.bytes);
    // The model receives the same calls as the stream and supplies the expected bytes, so the test
    // needs no hand-written result for each split.
    zultest::MemoryModel model{false, 0, {}};
    model.Write(data.data(), c.bytes);
    // The repeat is chosen by the case name, so renaming that row means changing this string as
    // well. The second insert pushes the first room back behind the new one.
    const int times = std::string(c.name) == "twice on the same place" ? 2 : 1;
    for (int i = 0; i < times; ++i) {
      ASSERT_TRUE(zul::MemoryStreamInsert(s, c.at, c.count, 0xFF));
      ASSERT_TRUE(model.Insert(c.at, c.count, 0xFF));
      EXPECT_EQ(MStreamTell(s), c.at);
      EXPECT_EQ(MStreamGetSize(s), model.size);
    }
    // The insert leaves the position at the start of the room, so the marks go there without a
    // seek. Their number is limited to the room's size, 1 for a room of one byte and 0 for an
    // empty one, which keeps them from overwriting the old bytes behind it.
    const uint8_t mark[3] = {1, 2, 3};
    const MLong marked = static_cast<MLong>(std::min<int64_t>(3, c.count));
    EXPECT_EQ(MStreamWrite(s, mark, marked), marked);
    model.Write(mark, marked);
    std::vector<uint8_t> got(static_cast<size_t>(model.size));
    std::vector<uint8_t> want(got.size());
    ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, 0), 0);
    model.Seek(STREAM_SEEK_BEGIN, 0);
    // The model's read fills want as a side effect of this comparison, and the checks below depend
    // on it.
    EXPECT_EQ(MStreamRead(s, got.data(), static_cast<MLong>(got.size())), model.Read(want.data(), model.size));
    EXPECT_EQ(got, want);
    // Reads from each byte around the room.
    for (int64_t at : {c.at - 1, c.at, c.at + c.count - 1, c.at + c.count}) {
      // Some places fall outside the data: a room at 0 has no byte before it, and one at the end
      // of the data has none after it.
      if (at < 0 || at >= model.size) continue;
      uint8_t byte = 0;
      ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, static_cast<MLong>(at)), 0);
      ASSERT_EQ(MStreamRead(s, &byte, 1), 1);
      EXPECT_EQ(byte, want[static_cast<size_t>(at)]) << at;
    }
    EXPECT_EQ(MStreamClose(s), 1);
  }
}

// No room: a caller's buffer, a place outside the stream, a size past
// 2^31 - 1, memory running out; the stream keeps its bytes and position.
TEST(MemoryStream, InsertRefusedChangesNothing) {
  // The data is copied into the caller's buffer, so the original stays available for comparison
  // whatever happens to the copy.
  const std::vector<uint8_t> data = Pattern(20000, 9);
  std::vector<uint8_t> buffer = data;
  HMSTREAM caller = MStreamOpenFromMemoryBlock(buffer.data(), static_cast<MLong>(buffer.size()));
  EXPECT_FALSE(zul::MemoryStreamInsert(caller, 0, 1, 0));
  EXPECT_EQ(MStreamGetSize(caller), 20000);
  MStreamClose(caller);
  EXPECT_FALSE(zul::MemoryStreamInsert(nullptr, 0, 1, 0));
  // The refused places lie one step past the limits: position 20000 would still be a valid append,
  // and 20001 is not. The count INT32_MAX - 19999 added to 20000 existing bytes gives INT32_MAX +
  // 1, one byte too many.
  struct Case {
    const char* name;
    int64_t at, count;
    bool fail_allocation;
  } cases[] = {
      {"before the start", -1, 1, false},
      {"past the end", 20001, 1, false},
      {"negative count", 0, -1, false},
      {"past 2^31 - 1", 0, INT32_MAX - 19999, false},
      {"no memory", 100, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMSTREAM s = MStreamOpenFromMemoryBlock(nullptr, 0);
    ASSERT_EQ(MStreamWrite(s, data.data(), 20000), 20000);
    // A position in the middle of the data shows up a refused insert that moved it; 0 or 20000
    // could also be the result of a reset or a stray seek.
    ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, 123), 0);
    // The failure is switched on after the stream has been opened and filled, so that it hits the
    // insert and not the setup. It is switched off straight afterwards, because the setting would
    // otherwise carry over into later calls and cases.
    if (c.fail_allocation) zul::TestFailAllocationAfter(0);
    EXPECT_FALSE(zul::MemoryStreamInsert(s, c.at, c.count, 0));
    zul::TestFailAllocationAfter(-1);
    // Position and size are compared before the content, since reading the content back needs a
    // seek that would hide a moved position.
    EXPECT_EQ(MStreamTell(s), 123);
    EXPECT_EQ(MStreamGetSize(s), 20000);
    std::vector<uint8_t> got(20000);
    ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, 0), 0);
    ASSERT_EQ(MStreamRead(s, got.data(), 20000), 20000);
    EXPECT_EQ(got, data);
    EXPECT_EQ(MStreamClose(s), 1);
  }
}

// --- Memory streams against a model --------------------------------------

TEST(MemoryStream, RandomUseMatchesModel) {
  // The growable hints cover the default block, a one-byte first block and two ordinary sizes. The
  // caller buffers cover one large enough for long writes and one that is full after a single
  // byte.
  struct Form {
    bool caller_buffer;
    MLong size;
  } forms[] = {{false, 0}, {false, 1}, {false, 100}, {false, 5000}, {true, 40000}, {true, 1}};
  // The fixed seed makes a given build repeat the same operations, so the step number in a failure
  // message can be reached again in a debugger.
  std::mt19937 rng(99);
  // A write takes at most 39994 bytes from an offset below 20000, so it ends before 59994 and
  // stays inside the 70000 bytes. Raising either limit means raising this size too.
  const std::vector<uint8_t> source = Pattern(70000, 3);
  std::vector<uint8_t> got(70000);
  std::vector<uint8_t> want(70000);
  for (const Form& f : forms) {
    SCOPED_TRACE(std::string(f.caller_buffer ? "caller " : "growable ") + std::to_string(f.size));
    std::vector<uint8_t> buffer(static_cast<size_t>(f.size), 0);
    HMSTREAM s = MStreamOpenFromMemoryBlock(f.caller_buffer ? buffer.data() : nullptr, f.size);
    ASSERT_NE(s, nullptr);
    zultest::MemoryModel model{f.caller_buffer, buffer.size(), {}};
    // A stream over a caller's buffer counts the whole buffer as data from the start, so the model
    // gets the same bytes and size. For a growable form it starts empty, and the capacity it was
    // given is not used.
    if (f.caller_buffer) {
      model.bytes = buffer;
      model.size = f.size;
    }
    for (int i = 0; i < 600; ++i) {
      SCOPED_TRACE(i);
      // About one count in eight comes from the wide range up to 39994, enough to cross several
      // blocks, and the others end at 294. Subtracting 5 mixes in zero and negative counts down to
      // -5, which write and read must answer with 0.
      const MLong n = static_cast<MLong>(rng() % (rng() % 8 == 0 ? 40000 : 300)) - 5;
      // Writes get three of the eight values and reads and seeks two each. The last value is
      // shared by size cuts, inserts and doing nothing, which keeps cuts rare enough for the
      // stream to grow between them.
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          const size_t from = rng() % 20000;
          ASSERT_EQ(MStreamWrite(s, source.data() + from, n), model.Write(source.data() + from, n));
          break;
        }
        case 3:
        case 4: {
          const MLong r = MStreamRead(s, got.data(), n);
          ASSERT_EQ(r, model.Read(want.data(), n));
          ASSERT_TRUE(std::equal(got.begin(), got.begin() + r, want.begin()));
          break;
        }
        case 5:
        case 6: {
          // Of the four values, 3 is no valid origin, so some of the seeks check the refusal.
          const MShort origin = static_cast<MShort>(rng() % 4);
          // Offsets run from -25000 to 24999 and often point outside the data, so clamping at both
          // ends is tested.
          const MLong offset = static_cast<MLong>(rng() % 50000) - 25000;
          ASSERT_EQ(MStreamSeek(s, origin, offset), model.Seek(origin, offset));
          break;
        }
        default:
          if (rng() % 4 == 0) {
            // Multiplying by ten often asks for more than the current size, which must leave it
            // unchanged. A negative count becomes a cut to 0.
            ASSERT_EQ(MStreamSetSize(s, n * 10), model.SetSize(n * 10));
          } else if (rng() % 2 == 0) {
            // Gives places from -1 to the size: the first is refused, and the last is an append.
            // Adding 2 also keeps the divisor above zero for an empty stream, where the choice is
            // between -1 and 0.
            const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(model.size + 2)) - 1;
            const uint8_t fill = static_cast<uint8_t>(rng());
            // Negative counts and caller buffers reach this call too, and there both sides must
            // return false and change nothing.
            ASSERT_EQ(zul::MemoryStreamInsert(s, at, n, fill), model.Insert(at, n, fill));
          }
          break;
      }
      // Comparing after each operation stops the test at the first one that differs, before later
      // operations blur the cause.
      ASSERT_EQ(MStreamTell(s), model.position);
      ASSERT_EQ(MStreamGetSize(s), model.size);
    }
    // The whole content matches as well.
    ASSERT_EQ(MStreamSeek(s, STREAM_SEEK_BEGIN, 0), 0);
    model.Seek(STREAM_SEEK_BEGIN, 0);
    const MLong all = MStreamRead(s, got.data(), 70000);
    ASSERT_EQ(all, model.Read(want.data(), 70000));
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + all, want.begin()));
    EXPECT_EQ(MStreamClose(s), 1);
  }
}

// --- Every stream kind ----------------------------------------------------

enum class Kind { kCallerBuffer, kGrowable, kBufferedFile, kDescriptorFile };

// The descriptor name is the default, so a new kind would be reported under it until it gets a
// case of its own.
const char* KindName(Kind k) {
  switch (k) {
    case Kind::kCallerBuffer: return "caller buffer";
    case Kind::kGrowable: return "growable";
    case Kind::kBufferedFile: return "buffered file";
    default: return "descriptor file";
  }
}

// One stream of any kind behind the operations of its family.
struct AnyStream {
  Kind kind;
  HMSTREAM h = nullptr;
  // Backs the caller-buffer kind and has to live as long as the handle. Moving the struct keeps
  // the vector's storage address, but a copy would pair the same handle with a different buffer.
  std::vector<uint8_t> buffer;

  // Picks the function family for the methods below; descriptor files are the one kind that needs
  // the 64 functions.
  bool is64() const { return kind == Kind::kDescriptorFile; }
  MLong Write(const void* p, MLong n) { return is64() ? MStreamWrite64(h, p, n) : MStreamWrite(h, p, n); }
  MLong Read(void* p, MLong n) { return is64() ? MStreamRead64(h, p, n) : MStreamRead(h, p, n); }
  MLong Seek(MShort origin, MLong offset) {
    return is64() ? MStreamSeek64(h, origin, offset) : MStreamSeek(h, origin, offset);
  }
  int64_t Tell() { return is64() ? MStreamTell64(h) : MStreamTell(h); }
  int64_t Size() { return is64() ? MStreamGetSize64(h) : MStreamGetSize(h); }
  MBool Close() {
    const MBool r = is64() ? MStreamClose64(h) : MStreamClose(h);
    // Cleared even when the close reports a failure, so the old handle is not used again through
    // this struct.
    h = nullptr;
    return r;
  }
};

// Filled brings the four kinds into the same state, so one test body can run over kAll and compare
// them. A new kind needs an entry in kAll and a case in Filled.
class StreamKinds : public zultest::TempDirTest {
 protected:
  // A stream that holds `n` bytes written through it, positioned at n.
  AnyStream Filled(Kind kind, const std::vector<uint8_t>& data) {
    AnyStream s{kind, nullptr, {}};
    const MLong n = static_cast<MLong>(data.size());
    switch (kind) {
      case Kind::kCallerBuffer:
        // The buffer gets its final size before the stream is opened on it, since a later resize
        // could move the storage the handle was given.
        s.buffer.assign(data.size(), 0);
        s.h = MStreamOpenFromMemoryBlock(s.buffer.data(), n);
        break;
      // A hint of 8 is smaller than the 30 bytes the tests write, so the data spans two blocks.
      case Kind::kGrowable: s.h = MStreamOpenFromMemoryBlock(nullptr, 8); break;
      case Kind::kBufferedFile: s.h = MStreamOpenFromFileS(Path("buffered").c_str(), STREAM_MODE_WRITE_UPDATE); break;
      case Kind::kDescriptorFile:
        s.h = MStreamOpenFromFile64S(Path("descriptor").c_str(), STREAM_MODE_WRITE_UPDATE);
        break;
    }
    EXPECT_NE(s.h, nullptr);
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value. A failed open
    // is therefore recorded here, and the tests check the handle themselves before they go on.
    if (s.h != nullptr) {
      EXPECT_EQ(s.Write(data.data(), n), n);
    }
    return s;
  }
  static constexpr Kind kAll[] = {Kind::kCallerBuffer, Kind::kGrowable, Kind::kBufferedFile, Kind::kDescriptorFile};
};

TEST_F(StreamKinds, SeekOriginsAreBeginEndCurrent) {
  // The rows form one path: from 30 after filling, to 26, 20, 3, 8, 30 and 0. Rows that seek from
  // the current position depend on the row before them, so the order matters.
  struct Case {
    MShort origin;
    MLong offset;
    int64_t position;
  } cases[] = {
      {STREAM_SEEK_END, -4, 26}, {STREAM_SEEK_CUR, -6, 20}, {STREAM_SEEK_BEGIN, 3, 3},
      {STREAM_SEEK_CUR, 5, 8},   {STREAM_SEEK_END, 0, 30},  {STREAM_SEEK_BEGIN, 0, 0},
  };
  const std::vector<uint8_t> data = Pattern(30);
  for (Kind kind : kAll) {
    SCOPED_TRACE(KindName(kind));
    AnyStream s = Filled(kind, data);
    ASSERT_NE(s.h, nullptr);
    EXPECT_EQ(s.Size(), 30);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.origin) + " " + std::to_string(c.offset));
      ASSERT_EQ(s.Seek(c.origin, c.offset), 0);
      EXPECT_EQ(s.Tell(), c.position);
      uint8_t byte = 0;
      // Reading one byte proves that the position is real and not just reported. The step back by
      // one restores it for the next row; at 30 there is nothing to read and nothing to undo.
      if (c.position < 30) {
        ASSERT_EQ(s.Read(&byte, 1), 1);
        EXPECT_EQ(byte, data[static_cast<size_t>(c.position)]);
        ASSERT_EQ(s.Seek(STREAM_SEEK_CUR, -1), 0);
      }
    }
    // Reading the size leaves the position where it was.
    ASSERT_EQ(s.Seek(STREAM_SEEK_BEGIN, 11), 0);
    EXPECT_EQ(s.Size(), 30);
    EXPECT_EQ(s.Tell(), 11);
    // Reads stop at the end; negative counts never reach the system.
    std::vector<uint8_t> out(64, 0);
    // From position 11 of 30 bytes a request for 64 yields the remaining 19, and the next read
    // yields 0.
    EXPECT_EQ(s.Read(out.data(), 64), 19);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 19, data.begin() + 11));
    EXPECT_EQ(s.Read(out.data(), 8), 0);
    // The two families differ here: a negative count gives -1 from the 64 functions and 0 from the
    // others.
    EXPECT_EQ(s.Read(out.data(), -3), s.is64() ? -1 : 0);
    EXPECT_EQ(s.Write(out.data(), -3), s.is64() ? -1 : 0);
    EXPECT_EQ(s.Close(), 1);
  }
}

// Files refuse a target before the start, where memory streams clamp it to 0. From position 30 an
// offset of -100 would lead to -70, so the call returns -1 and the position stays at 30.
TEST_F(StreamKinds, FilesSeekFailuresReportMinusOne) {
  for (Kind kind : {Kind::kBufferedFile, Kind::kDescriptorFile}) {
    SCOPED_TRACE(KindName(kind));
    AnyStream s = Filled(kind, Pattern(30));
    ASSERT_NE(s.h, nullptr);
    EXPECT_EQ(s.Seek(STREAM_SEEK_BEGIN, -5), -1);
    EXPECT_EQ(s.Seek(STREAM_SEEK_CUR, -100), -1);
    EXPECT_EQ(s.Tell(), 30);
    EXPECT_EQ(s.Close(), 1);
  }
}

TEST_F(StreamKinds, OpenModes) {
  // Modes 0 and 9 lie outside the named modes and act like reading: the file opens and the write
  // leaves it unchanged. The update mode for reading overwrites from the start without cutting the
  // file, which turns abcdef into XYcdef.
  struct Case {
    MWord mode;
    bool exists;
    bool opens;
    const char* after;  // content after writing "XY" and closing
  } cases[] = {
      {STREAM_MODE_READ, true, true, "abcdef"},
      {STREAM_MODE_READ, false, false, "<missing>"},
      {STREAM_MODE_WRITE, true, true, "XY"},
      {STREAM_MODE_WRITE, false, true, "XY"},
      {STREAM_MODE_APPEND, true, true, "abcdefXY"},
      {STREAM_MODE_APPEND, false, true, "XY"},
      {STREAM_MODE_READ_UPDATE, true, true, "XYcdef"},
      {STREAM_MODE_READ_UPDATE, false, false, "<missing>"},
      {STREAM_MODE_WRITE_UPDATE, true, true, "XY"},
      {STREAM_MODE_APPEND_UPDATE, true, true, "abcdefXY"},
      {STREAM_MODE_APPEND_UPDATE, false, true, "XY"},
      {0, true, true, "abcdef"},
      {9, true, true, "abcdef"},
  };
  for (bool descriptor : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(descriptor ? "descriptor" : "buffered") + " mode " + std::to_string(c.mode) +
                   (c.exists ? " existing" : " missing"));
      const std::string path = Path("mode");
      // The same path serves all the rows for both families, so what the previous row left must go
      // first; otherwise the rows for a missing file would find one.
      std::remove(path.c_str());
      if (c.exists) WriteFile(path, "abcdef");
      HMSTREAM s = descriptor ? MStreamOpenFromFile64S(path.c_str(), c.mode)
                              : MStreamOpenFromFileS(path.c_str(), c.mode);
      ASSERT_EQ(s != nullptr, c.opens);
      if (s == nullptr) {
        EXPECT_EQ(ReadFile(path), c.after);
        continue;
      }
      if (descriptor) {
        // The result is not checked because the modes for reading refuse the write. The content
        // compared after the close shows whether it took effect.
        MStreamWrite64(s, "XY", 2);
        EXPECT_EQ(MStreamClose64(s), 1);
      } else {
        MStreamWrite(s, "XY", 2);
        EXPECT_EQ(MStreamClose(s), 1);
      }
      EXPECT_EQ(ReadFile(path), c.after);
    }
  }
}

// The recorded size of a descriptor stream grows by what was really
// written, wherever the bytes went.
TEST_F(StreamKinds, DescriptorSizeFollowsWrites) {
  const std::string path = Path("size64");
  HMSTREAM s = MStreamOpenFromFile64S(path.c_str(), STREAM_MODE_WRITE_UPDATE);
  ASSERT_NE(s, nullptr);
  // The third step seeks 3 past the end, to 8, and writes 2 bytes, so the size becomes 10 and not
  // 7. The fourth goes back to 6 and overwrites one byte, which must not add to the size.
  struct Step {
    MShort origin;
    int64_t offset;
    MLong count;
    MLong written;
    int64_t size;
  } steps[] = {
      {STREAM_SEEK_BEGIN, 0, 5, 5, 5},
      {STREAM_SEEK_BEGIN, 0, 2, 2, 5},
      {STREAM_SEEK_END, 3, 2, 2, 10},
      {STREAM_SEEK_CUR, -4, 1, 1, 10},
      {STREAM_SEEK_CUR, 0, 0, 0, 10},
  };
  const std::vector<uint8_t> data = Pattern(16);
  for (const Step& st : steps) {
    ASSERT_EQ(MStreamSeek64(s, st.origin, st.offset), 0);
    EXPECT_EQ(MStreamWrite64(s, data.data(), st.count), st.written);
    EXPECT_EQ(MStreamGetSize64(s), st.size);
  }
  EXPECT_EQ(MStreamClose64(s), 1);
  EXPECT_EQ(ReadFile(path).size(), 10u);

  // Appending records the end where the bytes landed, even after a seek back.
  s = MStreamOpenFromFile64S(path.c_str(), STREAM_MODE_APPEND_UPDATE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamTell64(s), 10);
  EXPECT_EQ(MStreamGetSize64(s), 10);
  ASSERT_EQ(MStreamSeek64(s, STREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MStreamWrite64(s, data.data(), 3), 3);
  // The write started from position 0 but its bytes went to 10 to 12, so the new size cannot be
  // worked out from the position before the write.
  EXPECT_EQ(MStreamGetSize64(s), 13);
  EXPECT_EQ(MStreamClose64(s), 1);

  // A failed write leaves the size alone.
  s = MStreamOpenFromFile64S(path.c_str(), STREAM_MODE_READ);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite64(s, data.data(), 4), -1);
  EXPECT_EQ(MStreamGetSize64(s), 13);
  EXPECT_EQ(MStreamClose64(s), 1);
}

// A handle given to the other family's operations, or a null handle, gets
// the documented neutral results and is left untouched.
TEST_F(StreamKinds, MixedAndNullHandles) {
  HMSTREAM mem = MStreamOpenFromMemoryBlock(nullptr, 0);
  HMSTREAM fd = MStreamOpenFromFile64S(Path("fd").c_str(), STREAM_MODE_WRITE_UPDATE);
  HMSTREAM file = MStreamOpenFromFileS(Path("file").c_str(), STREAM_MODE_WRITE_UPDATE);
  ASSERT_NE(mem, nullptr);
  ASSERT_NE(fd, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(MStreamWrite(mem, "abc", 3), 3);
  ASSERT_EQ(MStreamWrite64(fd, "abc", 3), 3);
  ASSERT_EQ(MStreamWrite(file, "abc", 3), 3);
  // The plain columns apply to handles of the 64 family and the 64 columns to plain handles;
  // columns that a row does not use hold 0. In the 64 functions a null handle gives -1, while a
  // handle of the wrong family gives 0.
  struct Case {
    const char* name;
    HMSTREAM h;
    bool plain_family;  // else the 64 family owns the handle
    MLong read, write, set_size, get_size;
    MLong read64, write64, seek64;
    int64_t tell64, size64;
  } cases[] = {
      {"descriptor", fd, false, 0, 0, -1, 0, 0, 0, 0, 0, 0},
      {"buffered", file, true, 0, 0, -1, 0, 0, 0, 0, 0, 0},
      {"memory", mem, true, 0, 0, -1, 0, 0, 0, 0, 0, 0},
      {"null", nullptr, false, 0, 0, -1, 0, -1, -1, -1, -1, -1},
  };
  uint8_t byte = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls go just to the family that does not own the handle, as the owning one would really
    // read, write or resize. The null handle belongs to neither and passes through both blocks,
    // although here it is given to MStreamSetSize alone.
    if (!c.plain_family) {
      if (c.h != nullptr) {
        EXPECT_EQ(MStreamRead(c.h, &byte, 1), c.read);
        EXPECT_EQ(MStreamWrite(c.h, "z", 1), c.write);
      }
      EXPECT_EQ(MStreamSetSize(c.h, 1), c.set_size);
      if (c.h != nullptr) {
        EXPECT_EQ(MStreamGetSize(c.h), c.get_size);
      }
    }
    if (c.plain_family || c.h == nullptr) {
      EXPECT_EQ(MStreamRead64(c.h, &byte, 1), c.read64);
      EXPECT_EQ(MStreamWrite64(c.h, "z", 1), c.write64);
      EXPECT_EQ(MStreamSeek64(c.h, STREAM_SEEK_BEGIN, 0), c.seek64);
      EXPECT_EQ(MStreamTell64(c.h), c.tell64);
      EXPECT_EQ(MStreamGetSize64(c.h), c.size64);
    }
  }
  // Nothing moved or changed; closing with the other family's function
  // refuses, except that MStreamClose64 also closes memory streams.
  EXPECT_EQ(MStreamTell64(fd), 3);
  EXPECT_EQ(MStreamTell(file), 3);
  EXPECT_EQ(MStreamTell(mem), 3);
  EXPECT_EQ(MStreamGetSize(mem), 3);
  // A refused close returns 0 and leaves the stream open, which is why the proper closes further
  // down can still return 1.
  EXPECT_EQ(MStreamClose(fd), 0);
  EXPECT_EQ(MStreamClose64(file), 0);
  EXPECT_EQ(MStreamClose64(nullptr), 0);
  EXPECT_EQ(MStreamFlush(mem), 1);
  EXPECT_EQ(MStreamFlush(file), 1);
  EXPECT_EQ(MStreamClose64(mem), 1);
  EXPECT_EQ(MStreamClose64(fd), 1);
  EXPECT_EQ(MStreamClose(file), 1);
  // Read after the closes, when buffered bytes have reached the file. The content is still abc, so
  // the z sent through the wrong family was not written.
  EXPECT_EQ(ReadFile(Path("fd")), "abc");
  EXPECT_EQ(ReadFile(Path("file")), "abc");
  EXPECT_EQ(MStreamOpenFromFile64S(nullptr, STREAM_MODE_READ), nullptr);
  EXPECT_EQ(MStreamOpenFromFileS(nullptr, STREAM_MODE_READ), nullptr);
}

TEST_F(StreamKinds, CloseReportsAFailedFlush) {
  // This Linux device accepts an open but fails writes as if the disk were full. Systems without
  // it skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  HMSTREAM s = MStreamOpenFromFileS("/dev/full", STREAM_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "abcdef", 6), 6);  // still in the buffer
  EXPECT_EQ(MStreamClose(s), 0);
  // The second round asks for the flush directly, to show that it reports the failure itself and
  // does not leave it to the close.
  s = MStreamOpenFromFileS("/dev/full", STREAM_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamWrite(s, "abcdef", 6), 6);
  EXPECT_EQ(MStreamFlush(s), 0);
  // The result is left unchecked: this close just releases the stream after the flush has already
  // failed.
  MStreamClose(s);
}

TEST_F(StreamKinds, CopyStopsAtSourceEndAndShortWrites) {
  const std::vector<uint8_t> data = Pattern(300000, 5);
  // The expected number is the smallest of the count, the source size and the destination's size
  // if it has a fixed one, with negative counts taken as 0. For example, 300000 bytes into a
  // 10-byte buffer give 10.
  struct Case {
    const char* name;
    MLong source_bytes;
    MLong count;
    MLong destination_buffer;  // 0: growable
    MLong copied;
  } cases[] = {
      {"ZeroCount", 1000, 0, 0, 0},
      {"NegativeCount", 1000, -5, 0, 0},
      {"SeveralChunks", 300000, 300000, 0, 300000},
      {"CountBelowSource", 300000, 140000, 0, 140000},
      {"SourceShorterThanCount", 1000, 5000, 0, 1000},
      {"ShortWriteStops", 300000, 300000, 10, 10},
      {"ShortWriteInSecondChunk", 300000, 300000, 131073, 131073},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HMSTREAM src = MStreamOpenFromMemoryBlock(nullptr, 0);
    ASSERT_EQ(MStreamWrite(src, data.data(), c.source_bytes), c.source_bytes);
    // The copy reads from the source's current position, which the filling write left at the end;
    // without the rewind it would find nothing to copy.
    ASSERT_EQ(MStreamSeek(src, STREAM_SEEK_BEGIN, 0), 0);
    std::vector<uint8_t> out(static_cast<size_t>(c.destination_buffer));
    // A value of 0 serves twice: it selects a growable destination and is also its size hint.
    HMSTREAM dst = MStreamOpenFromMemoryBlock(c.destination_buffer ? out.data() : nullptr, c.destination_buffer);
    EXPECT_EQ(MStreamCopy(src, dst, c.count), c.copied);
    EXPECT_EQ(MStreamTell(dst), c.copied);
    std::vector<uint8_t> back(static_cast<size_t>(c.copied));
    ASSERT_EQ(MStreamSeek(dst, STREAM_SEEK_BEGIN, 0), 0);
    ASSERT_EQ(MStreamRead(dst, back.data(), c.copied), c.copied);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), data.begin()));
    MStreamClose(src);
    MStreamClose(dst);
  }
}

TEST_F(StreamKinds, CopyBetweenFileAndMemory) {
  const std::vector<uint8_t> data = Pattern(200000, 9);
  const std::string path = Path("copy_src");
  WriteFile(path, std::string(data.begin(), data.end()));
  HMSTREAM src = MStreamOpenFromFileS(path.c_str(), STREAM_MODE_READ);
  HMSTREAM dst = MStreamOpenFromMemoryBlock(nullptr, 100);
  ASSERT_NE(src, nullptr);
  // The count is far above the source size, so the copy has to end by itself when the file runs
  // out and return the 200000 bytes really moved.
  EXPECT_EQ(MStreamCopy(src, dst, 0x7FFFFFFF), 200000);
  EXPECT_EQ(MStreamGetSize(dst), 200000);
  HMSTREAM out = MStreamFileCreateS(Path("copy_dst").c_str());
  ASSERT_NE(out, nullptr);
  // The first copy left this stream at its end, and it now becomes the source of the second.
  ASSERT_EQ(MStreamSeek(dst, STREAM_SEEK_BEGIN, 0), 0);
  EXPECT_EQ(MStreamCopy(dst, out, 200000), 200000);
  // The file is closed before its content is compared, so that bytes still in the stream's buffer
  // are written out.
  EXPECT_EQ(MStreamClose(out), 1);
  EXPECT_EQ(ReadFile(Path("copy_dst")), std::string(data.begin(), data.end()));
  MStreamClose(src);
  MStreamClose(dst);
}

// Wide paths are narrowed to their first 255 units.
TEST_F(StreamKinds, WidePathsAreCutAt255Units) {
  // Pads the path to exactly 255 characters, the length at which wide paths are cut. The temporary
  // directory's own path has to be shorter than that for the padding to reach it.
  std::string narrow = dir_ + "/";
  while (narrow.size() < 255) narrow += 'w';
  WriteFile(narrow, "wide");
  std::vector<MWChar> wide(narrow.begin(), narrow.end());
  // The 45 extra units make 300, or 301 with the terminator. A function that kept them would look
  // for a different name, and the file would not be found.
  for (int i = 0; i < 45; ++i) wide.push_back('x');
  wide.push_back(0);
  ASSERT_EQ(wide.size(), 301u);
  EXPECT_EQ(MStreamFileExistsW(wide.data()), 1);
  EXPECT_EQ(MStreamFileGetSize64W(wide.data()), 4);
  HMSTREAM s = MStreamOpenFromFileW(wide.data(), STREAM_MODE_READ);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamGetSize(s), 4);
  EXPECT_EQ(MStreamClose(s), 1);
  s = MStreamOpenFromFile64W(wide.data(), STREAM_MODE_APPEND);
  ASSERT_NE(s, nullptr);
  // Appending to the four bytes of the existing file gives a size of 5, which proves that the
  // shortened name was opened and no new file was made.
  EXPECT_EQ(MStreamWrite64(s, "!", 1), 1);
  EXPECT_EQ(MStreamGetSize64(s), 5);
  EXPECT_EQ(MStreamClose64(s), 1);
  // Creating through the same long path empties the file, so the empty content read back under the
  // short name shows that creation cuts the path too.
  s = MStreamFileCreateW(wide.data());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(MStreamClose(s), 1);
  EXPECT_EQ(ReadFile(narrow), "");
  EXPECT_EQ(MStreamOpenFromFileW(nullptr, STREAM_MODE_READ), nullptr);
  EXPECT_EQ(MStreamOpenFromFile64W(nullptr, STREAM_MODE_READ), nullptr);
}

}  // namespace
