// Static pool: unit accounting, the top region, first fit from the free list,
// every merge rule, resizing, and robustness against foreign pointers.
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zul/zul_mem.h"

namespace {

constexpr size_t kUnit = 32;
// The pool header and the block headers are both four 32-bit words, so one constant serves for
// both.
constexpr size_t kHeader = 16;

using FreeList = std::vector<std::pair<uint32_t, uint32_t>>;  // (unit, size), in list order

// Reads the pool's bookkeeping as laid out in the caller's block.
struct PoolView {
  uint8_t* base;
  // Words: the top unit, the number of units from there to the end, then the unit and size of the
  // first free block.
  const uint32_t* header() const { return reinterpret_cast<const uint32_t*>(base); }
  // A block header begins at its unit: own unit, size in units, and for a free block the unit and
  // size of the next one in the list.
  const uint32_t* block(uint32_t unit) const {
    return reinterpret_cast<const uint32_t*>(base + kHeader + unit * kUnit);
  }
  uint32_t top() const { return header()[0]; }
  uint32_t top_count() const { return header()[1]; }
  FreeList free_list() const {
    FreeList list;
    uint32_t unit = header()[2];
    uint32_t size = header()[3];
    // A size of 0 ends the list, since unit 0 is a valid block and cannot serve as the end mark.
    // The limit of 1000 entries stops the walk if the links form a loop.
    while (size != 0 && list.size() < 1000) {
      list.emplace_back(unit, size);
      const uint32_t* b = block(unit);
      EXPECT_EQ(b[0], unit) << "free block header does not name its unit";
      EXPECT_EQ(b[1], size) << "link size differs from the block's size";
      unit = b[2];
      size = b[3];
    }
    return list;
  }
  // Takes off the pool header and the block header: base + 32 is unit 0 and base + 96 is unit 2.
  // The division truncates, so the result means something only for pointers the pool returned.
  uint32_t unit_of(const void* p) const {
    return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - base - kHeader - kHeader) / kUnit);
  }
};

// GoogleTest builds a new fixture for each test, so each starts with an empty pool whose top is 0.
class PoolTest : public ::testing::Test {
 protected:
  // A 4-aligned 1000-byte block holds (1000 - 16) / 32 = 30 units.
  void SetUp() override {
    pool_ = MMemMgrCreate(storage_, 1000);
    ASSERT_NE(pool_, nullptr);
    view_.base = static_cast<uint8_t*>(pool_);
  }
  alignas(8) uint8_t storage_[1000];
  MHandle pool_ = nullptr;
  PoolView view_{};
};

enum class Op { kAlloc, kFree, kRealloc };

struct Step {
  Op op;
  int id;             // which allocation
  uint32_t bytes;     // request size (alloc, realloc)
  int expect_unit;    // unit of the resulting block, -1 for null
};

// One script and the state it must leave. In FirstFitSkipsSmallBlocks the frees leave {3, 1} and
// {0, 2}; 40 bytes need two units, so the search passes unit 3 and takes unit 0, which leaves {3,
// 1}. The top is already 30, so the request can only come from the list.
struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  uint32_t top;
  FreeList free_list;
};

Step A(int id, uint32_t bytes, int unit) { return {Op::kAlloc, id, bytes, unit}; }
Step F(int id) { return {Op::kFree, id, 0, 0}; }
// Growing costs one unit more than a fresh allocation of that size. In
// ReallocGrowTakesOneUnitMore, 40 bytes would need two units, but the block moves to unit 2 and
// the top ends at 5, so three were taken; the old unit 0 goes to the free list.
Step R(int id, uint32_t bytes, int unit) { return {Op::kRealloc, id, bytes, unit}; }

// Allocations of 1..16 bytes take one unit, 17..48 two, 880 bytes 28.
const SequenceCase kSequences[] = {
    {"UnitsIncludeTheBlockHeader", {A(0, 1, 0), A(1, 16, 1), A(2, 17, 2), A(3, 48, 4)}, 6, {}},
    {"FreeNewestReturnsToTop", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), F(2)}, 2, {}},
    {"FreeOlderGoesToFreeList", {A(0, 1, 0), A(1, 1, 1), F(0)}, 2, {{0, 1}}},
    {"OnlyFreeBlockThenNextSearchEnds", {A(0, 1, 0), A(1, 1, 1), F(0), A(2, 880, 2), A(3, 40, -1)}, 30, {{0, 1}}},
    {"AdjacentFreedLowFirst", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), F(1), F(2)}, 4, {{1, 2}}},
    {"AdjacentFreedHighFirst", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), F(2), F(1)}, 4, {{1, 2}}},
    {"MiddleJoinsBothNeighbours",
     {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), A(4, 1, 4), F(1), F(3), F(2)}, 5, {{1, 3}}},
    {"MiddleJoinsLowerNeighbourOnly",
     {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), A(4, 1, 4), A(5, 1, 5), F(4), F(1), F(2)}, 6,
     {{4, 1}, {1, 2}}},
    {"MiddleJoinsUpperNeighbourOnly",
     {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), A(4, 1, 4), A(5, 1, 5), F(4), F(1), F(3)}, 6,
     {{3, 2}, {1, 1}}},
    {"MiddleLinkedBetweenStrangers",
     {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), A(4, 1, 4), A(5, 1, 5), A(6, 1, 6), F(5), F(1), F(3)}, 7,
     {{5, 1}, {3, 1}, {1, 1}}},
    {"AboveHighestFreeNotAdjacent", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), F(0), F(2)}, 4,
     {{2, 1}, {0, 1}}},
    {"AboveHighestFreeAdjacent", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), F(0), F(1)}, 3, {{0, 2}}},
    {"UnitZeroJoinsLastBlock", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), F(1), F(0)}, 3, {{0, 2}}},
    {"UnitZeroAppendedAsLast", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), F(2), F(0)}, 4,
     {{2, 1}, {0, 1}}},
    {"UnitZeroBelowSeveral",
     {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), A(4, 1, 4), F(3), F(1), F(0)}, 5, {{3, 1}, {0, 2}}},
    {"TopTakesHighestFreeBlockAlong", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), F(1), F(2)}, 1, {}},
    {"TopTakesOnlyTheAdjacentBlock", {A(0, 1, 0), A(1, 1, 1), A(2, 1, 2), A(3, 1, 3), F(0), F(2), F(3)}, 2,
     {{0, 1}}},
    {"FirstFitSplitsLargerBlock", {A(0, 48, 0), A(1, 880, 2), F(0), A(2, 1, 0)}, 30, {{1, 1}}},
    {"FirstFitTakesExactBlock", {A(0, 48, 0), A(1, 880, 2), F(0), A(2, 40, 0), A(3, 1, -1)}, 30, {}},
    {"FirstFitSkipsSmallBlocks",
     {A(0, 48, 0), A(1, 1, 2), A(2, 1, 3), A(3, 816, 4), F(2), F(0), A(4, 40, 0)}, 30, {{3, 1}}},
    {"ReallocSameUnitsKeepsBlock", {A(0, 20, 0), A(1, 1, 2), R(0, 48, 0)}, 3, {}},
    {"ReallocShrinkFreesTail", {A(0, 100, 0), A(1, 1, 4), R(0, 10, 0)}, 5, {{1, 3}}},
    {"ReallocShrinkTailReturnsToTop", {A(0, 100, 0), R(0, 10, 0)}, 1, {}},
    {"ReallocShrinkTailMergesWithFreeNeighbour",
     {A(0, 100, 0), A(1, 1, 4), A(2, 1, 5), F(1), R(0, 10, 0)}, 6, {{1, 4}}},
    {"ReallocGrowTakesOneUnitMore", {A(0, 1, 0), A(1, 1, 1), R(0, 40, 2)}, 5, {{0, 1}}},
    {"ReallocGrowFailsKeepsBlock", {A(0, 1, 0), A(1, 1, 1), R(0, 900, -1)}, 2, {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SequenceCase; without it a failure would print the raw bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class PoolSequence : public PoolTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(PoolSequence, LeavesExpectedTopAndFreeList) {
  const SequenceCase& c = GetParam();
  std::map<int, void*> live;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& s = c.steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    void* p = nullptr;
    switch (s.op) {
      case Op::kAlloc: p = MMemAlloc(pool_, s.bytes); break;
      case Op::kRealloc: p = MMemReallocStatic(pool_, live[s.id], s.bytes); break;
      case Op::kFree:
        MMemFree(pool_, live[s.id]);
        live.erase(s.id);
        continue;
    }
    // A failed resize leaves live[s.id] as it was, because the old block is still allocated and
    // later steps may use it.
    if (s.expect_unit < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(view_.unit_of(p), static_cast<uint32_t>(s.expect_unit));
    live[s.id] = p;
  }
  EXPECT_EQ(view_.top(), c.top);
  // Freed blocks below the top still count as part of it, so the two numbers add up to the pool's
  // 30 units whatever the free list holds.
  EXPECT_EQ(view_.top() + view_.top_count(), 30u);
  EXPECT_EQ(view_.free_list(), c.free_list);
}

// These names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, PoolSequence, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// Aligning the start costs bytes before the header is paid for. Offset 1 with 1000 bytes loses 3:
// (997 - 16) / 32 is still 30 units. Offset 2 with 20 bytes leaves 18, which is refused, while 20
// aligned bytes give a pool of 0 units. Offset 1 with 2 bytes would skip more than there is, so an
// unsigned subtraction would wrap.
TEST(PoolCreate, AlignsAndSizesTheUnits) {
  alignas(8) uint8_t block[1100];
  struct Case {
    size_t offset;
    MDWord size;
    bool valid;
    uint32_t units;
  } cases[] = {
      {0, 1000, true, 30}, {1, 1000, true, 30}, {3, 1003, true, 30}, {0, 16, false, 0},
      {0, 17, false, 0},   {0, 20, true, 0},    {2, 20, false, 0},   {1, 2, false, 0},
  };
  for (const Case& c : cases) {
    // Folds both inputs into one number: offset 3 with size 1003 shows as 31003.
    SCOPED_TRACE(c.offset * 10000 + c.size);
    MHandle pool = MMemMgrCreate(block + c.offset, c.size);
    if (!c.valid) {
      EXPECT_EQ(pool, nullptr);
      continue;
    }
    ASSERT_NE(pool, nullptr);
    const uintptr_t base = reinterpret_cast<uintptr_t>(pool);
    EXPECT_EQ(base % 4, 0u);
    EXPECT_EQ(base, (reinterpret_cast<uintptr_t>(block + c.offset) + 3) & ~uintptr_t{3});
    const uint32_t* header = static_cast<uint32_t*>(pool);
    EXPECT_EQ(header[0], 0u);
    EXPECT_EQ(header[1], c.units);
    MMemMgrDestroy(pool);
  }
  EXPECT_EQ(MMemMgrCreate(nullptr, 1000), nullptr);
}

TEST_F(PoolTest, FirstPointerIsBasePlus32) {
  void* p = MMemAllocStatic(pool_, 1);
  EXPECT_EQ(static_cast<uint8_t*>(p), view_.base + 32);
}

TEST_F(PoolTest, HugeSizesDoNotWrapIntoSmallRequests) {
  // Header and round-up add 16 + 31 = 47 to a request. In 32 bits 0xFFFFFFD1 + 47 wraps to 0 and
  // 0xFFFFFFFF + 47 to 46, which would pass for one unit; 0xFFFFFFD0 is the largest size that does
  // not wrap.
  for (MDWord size : {0xFFFFFFFFu, 0xFFFFFFF0u, 0xFFFFFFD1u, 0xFFFFFFD0u, 0x80000000u}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(MMemAllocStatic(pool_, size), nullptr);
    // Resizing needs a live block. Its successful free after the refused resize brings the top
    // back to 0 for the next size.
    void* p = MMemAllocStatic(pool_, 8);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MMemReallocStatic(pool_, p, size), nullptr);
    MMemFreeStatic(pool_, p);
  }
  EXPECT_EQ(view_.top(), 0u);
  EXPECT_EQ(MMemAllocStatic(pool_, 0), nullptr);
}

TEST_F(PoolTest, ForeignAndStalePointersAreIgnored) {
  // Each block takes two units: a at 0, b at 2, c at 4, with the top at 6. The header position of
  // unit 3 therefore lies 16 bytes into b's memory.
  void* a = MMemAllocStatic(pool_, 40);
  void* b = MMemAllocStatic(pool_, 40);
  void* c = MMemAllocStatic(pool_, 40);
  MMemFreeStatic(pool_, a);
  // A fake block header on the unit boundary inside b's memory (unit 3)
  // lures a check that trusts whatever header sits before the pointer.
  auto* fake = static_cast<uint32_t*>(b) + 4;
  // Unit 3, size 1: what a real one-unit block at this place would hold, so only a check against
  // the actual blocks can tell them apart.
  fake[0] = 3;
  fake[1] = 1;
  fake[2] = 0;
  fake[3] = 0;
  const FreeList before = view_.free_list();
  const uint32_t top = view_.top();
  int local = 0;
  void* foreign[] = {
      &local,                                 // not in the pool at all
      static_cast<uint8_t*>(b) + 32,          // inside a block, after the fake header
      static_cast<uint8_t*>(b) + 1,           // misaligned
      a,                                      // already free
      view_.base + kHeader + 20 * kUnit + kHeader,  // above the top
      view_.base,                             // the pool header
  };
  for (void* p : foreign) {
    MMemFreeStatic(pool_, p);
    EXPECT_EQ(MMemReallocStatic(pool_, p, 8), nullptr);
  }
  EXPECT_EQ(view_.free_list(), before);
  EXPECT_EQ(view_.top(), top);
  // b joins the free a to form {0, 4}. c then touches the top, which drops to 4 and takes that
  // free block along, down to 0.
  MMemFreeStatic(pool_, b);
  MMemFreeStatic(pool_, c);
  EXPECT_EQ(view_.top(), 0u);
  EXPECT_TRUE(view_.free_list().empty());
  MMemFreeStatic(nullptr, b);
  MMemFreeStatic(pool_, nullptr);
}

TEST_F(PoolTest, ReallocGrowCopiesCallerMemory) {
  auto* p = static_cast<uint8_t*>(MMemAllocStatic(pool_, 40));  // 2 units, 48 usable bytes
  // Sits at unit 2, right above p, so p has no room to grow where it is and its contents must be
  // copied.
  void* blocker = MMemAllocStatic(pool_, 1);
  // Fills all 48 bytes rather than the 40 asked for: the copy has to cover the whole old block.
  for (int i = 0; i < 48; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
  auto* q = static_cast<uint8_t*>(MMemReallocStatic(pool_, p, 200));
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  for (int i = 0; i < 48; ++i) ASSERT_EQ(q[i], static_cast<uint8_t>(i * 7 + 1)) << i;
  EXPECT_EQ(view_.free_list(), (FreeList{{0, 2}}));
  EXPECT_EQ(MMemReallocStatic(pool_, nullptr, 8), nullptr);
  // A resize to 0 is refused and does not free: q is still valid and is freed below.
  EXPECT_EQ(MMemReallocStatic(pool_, q, 0), nullptr);
  EXPECT_EQ(MMemReallocStatic(nullptr, q, 8), nullptr);
  MMemFreeStatic(pool_, blocker);
  MMemFreeStatic(pool_, q);
  EXPECT_EQ(view_.top(), 0u);
  EXPECT_TRUE(view_.free_list().empty());
}

// Random allocations, frees and resizes checked against the pool's
// invariants: blocks tile the units below the top, the free list descends,
// no two free blocks touch, no free block touches the top, and every live
// block keeps its contents.
TEST(PoolStress, InvariantsHoldUnderRandomUse) {
  std::vector<uint8_t> storage(64 * 1024 + 3);
  // The odd start makes the pool align itself, and the 3 spare bytes keep its declared 64 KiB
  // inside the vector.
  MHandle pool = MMemMgrCreate(storage.data() + 1, 64 * 1024);
  ASSERT_NE(pool, nullptr);
  PoolView view{static_cast<uint8_t*>(pool)};
  const uint32_t units = view.top_count();
  std::mt19937 rng(1234);
  struct Live {
    uint8_t* p;
    uint32_t bytes;
    uint8_t seed;
  };
  std::vector<Live> live;
  auto fill = [](const Live& l) {
    for (uint32_t i = 0; i < l.bytes; ++i) l.p[i] = static_cast<uint8_t>(l.seed + i);
  };
  for (int iter = 0; iter < 4000; ++iter) {
    const int action = static_cast<int>(rng() % 10);
    // Five in ten actions allocate, three free and two resize, so the pool tends to fill up and
    // refusals occur too.
    if (action < 5 || live.empty()) {
      const uint32_t bytes = 1 + rng() % (rng() % 4 == 0 ? 3000 : 200);
      auto* p = static_cast<uint8_t*>(MMemAllocStatic(pool, bytes));
      // A full pool is no failure here. This skips the checks for the round, but the next round
      // that reaches them walks the same bookkeeping.
      if (p == nullptr) continue;
      live.push_back({p, bytes, static_cast<uint8_t>(rng())});
      fill(live.back());
    } else if (action < 8) {
      const size_t k = rng() % live.size();
      MMemFreeStatic(pool, live[k].p);
      live.erase(live.begin() + static_cast<long>(k));
    } else {
      Live& l = live[rng() % live.size()];
      const uint32_t bytes = 1 + rng() % 2000;
      auto* p = static_cast<uint8_t*>(MMemReallocStatic(pool, l.p, bytes));
      if (p == nullptr) continue;
      // Only bytes that were both filled before and still asked for are comparable; growing from
      // 10 to 50 compares 10, shrinking from 50 to 10 also 10.
      for (uint32_t i = 0; i < std::min(bytes, l.bytes); ++i) {
        ASSERT_EQ(p[i], static_cast<uint8_t>(l.seed + i)) << "resize lost data at " << i;
      }
      l.p = p;
      l.bytes = bytes;
      // Writes the pattern over the added bytes as well, since later checks cover the new length.
      fill(l);
    }
    // Invariants.
    const FreeList free_list = view.free_list();
    std::map<uint32_t, uint32_t> free_blocks(free_list.begin(), free_list.end());
    for (size_t i = 1; i < free_list.size(); ++i) {
      // The list runs from high to low units. Equality would mean two touching blocks that were
      // not merged: {2, 1} followed by {1, 1} gives 2 < 2 and fails.
      ASSERT_LT(free_list[i].first + free_list[i].second, free_list[i - 1].first) << "order or merge broken";
    }
    if (!free_list.empty()) {
      // The first entry is the highest; if it ended at the top, its units should have gone back to
      // the top region.
      ASSERT_LT(free_list[0].first + free_list[0].second, view.top());
    }
    ASSERT_EQ(view.top() + view.top_count(), units);
    std::map<uint32_t, uint32_t> live_blocks;
    for (const Live& l : live) live_blocks[view.unit_of(l.p)] = 0;
    uint32_t at = 0;
    // Steps from header to header by block size. A size of 0 would loop forever, hence the check
    // that it is positive before the step.
    while (at < view.top()) {
      const uint32_t* b = view.block(at);
      ASSERT_EQ(b[0], at);
      ASSERT_GT(b[1], 0u);
      const bool is_free = free_blocks.count(at) != 0;
      // A block must be either free or live. Both would mean memory in use is on offer again,
      // neither that the units are lost.
      ASSERT_NE(is_free, live_blocks.count(at) != 0) << "unit " << at;
      at += b[1];
    }
    ASSERT_EQ(at, view.top());
  }
  // Contents are checked just before each free, so damage done by the earlier frees shows up.
  // Whatever the order of the frees, merging must bring the pool back to empty.
  for (const Live& l : live) {
    for (uint32_t i = 0; i < l.bytes; ++i) ASSERT_EQ(l.p[i], static_cast<uint8_t>(l.seed + i));
    MMemFreeStatic(pool, l.p);
  }
  EXPECT_EQ(view.top(), 0u);
  EXPECT_TRUE(view.free_list().empty());
}

}  // namespace
