// The shared JPEG adapters: 16-byte aligned blocks with the distance word in
// front, the 18-slot table of a caller's allocator and its fall-back to the
// system heap, and the stream adapters' argument pairs and count clamping.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zul/jpg_common.h"

namespace {

// Test allocator whose storage owns every block until the Pool is destroyed. Growing the outer
// vector moves the inner ones without moving their bytes, so pointers already handed out stay
// valid.
struct Pool {
  std::vector<void*> given;
  std::vector<void*> taken_back;
  size_t offset = 0;  // makes the callback return blocks at this misalignment
  bool fail = false;
  std::vector<std::vector<uint8_t>> storage;
};

MVoid* PoolAlloc(MDWord size, MVoid* user) {
  auto* pool = static_cast<Pool*>(user);
  if (pool->fail) return nullptr;
  // The 32 spare bytes cover up to 15 for alignment plus the largest offset used here, 15.
  pool->storage.emplace_back(size + 32);
  uint8_t* base = pool->storage.back().data();
  // The outer % 16 turns a shift of 16 into 0 when base is already aligned. With base % 16 == 9
  // and offset 4, p is base + 7 + 4.
  uint8_t* p = base + (16 - reinterpret_cast<uintptr_t>(base) % 16) % 16 + pool->offset;
  pool->given.push_back(p);
  return p;
}

// Only records the pointer; the memory stays in storage, so a later block can't reuse its address.
MVoid PoolFree(MVoid* p, MVoid* user) { static_cast<Pool*>(user)->taken_back.push_back(p); }

// Copies the word with memcpy, which needs neither alignment nor a cast to uint32_t.
uint32_t DistanceWord(const void* p) {
  uint32_t d;
  std::memcpy(&d, static_cast<const uint8_t*>(p) - 4, 4);
  return d;
}

TEST(JpgMem, AlignmentAndDistanceWord) {
  for (size_t offset : {0u, 1u, 4u, 15u}) {
    SCOPED_TRACE(offset);
    Pool pool;
    pool.offset = offset;
    // A null entry marks a free slot, so the table must start zeroed.
    MVoid* slots[JPG_MEM_SLOT_COUNT] = {};
    void* p = JpgMemAlloc(100, PoolAlloc, slots, &pool);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // An aligned raw block moves a full 16 bytes.
    EXPECT_EQ(DistanceWord(p), offset == 0 ? 16u : 16u - offset);
    EXPECT_EQ(static_cast<uint8_t*>(p) - DistanceWord(p), pool.given[0]);
    EXPECT_EQ(slots[0], pool.given[0]);
    JpgMemFree(p, PoolFree, slots, &pool);
    EXPECT_EQ(slots[0], nullptr);
    ASSERT_EQ(pool.taken_back.size(), 1u);
    EXPECT_EQ(pool.taken_back[0], pool.given[0]);
  }
  void* heap = JpgMemAlloc(1, nullptr, nullptr, nullptr);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(heap) % 16, 0u);
  JpgMemFree(heap, nullptr, nullptr, nullptr);
  // Adding 16 bytes to this size would wrap to 8 in 32 bits; the request has to fail instead of
  // returning a tiny block.
  EXPECT_EQ(JpgMemAlloc(0xFFFFFFF8u, nullptr, nullptr, nullptr), nullptr);
}

TEST(JpgMem, SlotsFillInOrderThenTheSystemHeapServes) {
  Pool pool;
  MVoid* slots[JPG_MEM_SLOT_COUNT] = {};
  std::vector<void*> blocks;
  // Three requests more than there are slots: with the table full, the callback must not be
  // called.
  for (int i = 0; i < JPG_MEM_SLOT_COUNT + 3; ++i) blocks.push_back(JpgMemAlloc(64, PoolAlloc, slots, &pool));
  EXPECT_EQ(pool.given.size(), static_cast<size_t>(JPG_MEM_SLOT_COUNT));
  // Releasing slot 4 makes it the first empty one again.
  JpgMemFree(blocks[4], PoolFree, slots, &pool);
  EXPECT_EQ(slots[4], nullptr);
  blocks[4] = JpgMemAlloc(64, PoolAlloc, slots, &pool);
  // Since released storage is kept, this match proves that the callback was asked again.
  EXPECT_EQ(slots[4], pool.given.back());
  // A failing callback leaves the block to the system heap.
  pool.fail = true;
  JpgMemFree(blocks[5], PoolFree, slots, &pool);
  blocks[5] = JpgMemAlloc(64, PoolAlloc, slots, &pool);
  ASSERT_NE(blocks[5], nullptr);
  EXPECT_EQ(slots[5], nullptr);
  // Slots 4 and 5 were already released once, so the final loop is counted from here. Of its
  // blocks, the three extra ones and blocks[5] came from the heap, which leaves one less than the
  // slot count.
  const size_t before = pool.taken_back.size();
  for (void* b : blocks) JpgMemFree(b, PoolFree, slots, &pool);
  // Only blocks of the callback go back to it; the rest went to the heap.
  EXPECT_EQ(pool.taken_back.size() - before, static_cast<size_t>(JPG_MEM_SLOT_COUNT - 1));
  for (void* s : slots) EXPECT_EQ(s, nullptr);
}

struct Call {
  MDWord op;
  intptr_t a0, a1;
};

struct FakeStream {
  std::vector<Call> calls;
  MLong answer = 0;
};

// Missing args are recorded as zeros, so tell and flush may pass either null or a zero pair. The
// answer is returned raw, leaving any clamping to the adapter.
MLong FakeIO(MDWord op, MHandle h, VOG_JpgStreamIOArgs* args) {
  auto* s = static_cast<FakeStream*>(h);
  s->calls.push_back({op, args ? args->lArg0 : 0, args ? args->lArg1 : 0});
  return s->answer;
}

TEST(JpgStream, ArgumentPairsAndClampedCounts) {
  uint8_t buf[8];
  struct Case {
    const char* what;
    MLong answer;
    MLong (*run)(MHandle, uint8_t*);
    Call expected;
    MLong result;
  };
  // For a request of 8, an answer of 99 must come back as 8 and -3 as 0, while tell passes 1234
  // through unchanged.
  const Case cases[] = {
      {"read", 5, [](MHandle h, uint8_t* b) { return JpgStreamRead(h, b, 8, FakeIO); },
       {JPG_STREAM_OP_READ, 0, 8}, 5},
      {"read beyond the request", 99, [](MHandle h, uint8_t* b) { return JpgStreamRead(h, b, 8, FakeIO); },
       {JPG_STREAM_OP_READ, 0, 8}, 8},
      {"read of a negative count", -3, [](MHandle h, uint8_t* b) { return JpgStreamRead(h, b, 8, FakeIO); },
       {JPG_STREAM_OP_READ, 0, 8}, 0},
      {"write", 8, [](MHandle h, uint8_t* b) { return JpgStreamWrite(h, b, 8, FakeIO); },
       {JPG_STREAM_OP_WRITE, 0, 8}, 8},
      {"seek", 0, [](MHandle h, uint8_t*) { return JpgStreamSeek(h, 1, -20, FakeIO); }, {JPG_STREAM_OP_SEEK, 1, -20}, 0},
      {"tell", 1234, [](MHandle h, uint8_t*) { return JpgStreamTell(h, FakeIO); }, {JPG_STREAM_OP_TELL, 0, 0}, 1234},
      {"flush", 1, [](MHandle h, uint8_t*) { return JpgStreamFlush(h, FakeIO); }, {JPG_STREAM_OP_FLUSH, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeStream s;
    s.answer = c.answer;
    EXPECT_EQ(c.run(&s, buf), c.result);
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0].op, c.expected.op);
    // The buffer address isn't known in the table, so its a0 of 0 is not compared for read and
    // write.
    if (c.expected.op == JPG_STREAM_OP_READ || c.expected.op == JPG_STREAM_OP_WRITE)
      EXPECT_EQ(s.calls[0].a0, reinterpret_cast<intptr_t>(buf));
    else
      EXPECT_EQ(s.calls[0].a0, c.expected.a0);
    EXPECT_EQ(s.calls[0].a1, c.expected.a1);
    // A null stream does nothing.
    EXPECT_EQ(c.run(nullptr, buf), 0);
    // The count stays at 1 because the adapter returns before reaching the callback, which would
    // dereference the null handle.
    EXPECT_EQ(s.calls.size(), 1u);
  }
}

}  // namespace
