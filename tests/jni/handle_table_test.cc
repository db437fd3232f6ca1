// The native memory handle table: what a Java handle may name, and when a
// block is freed.
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "jni/handle_table_internal.h"

namespace {

using zul::jni::CreateMemoryHandle;
using zul::jni::DestroyMemoryHandle;
using zul::jni::PinMemoryHandle;

TEST(HandleTable, SizesBelowOneGiveNoHandle) {
  for (int32_t size : {0, -1, INT32_MIN}) EXPECT_EQ(CreateMemoryHandle(size), 0) << size;
}

TEST(HandleTable, OnlyLiveIdsNameABlock) {
  const int32_t id = CreateMemoryHandle(64);
  ASSERT_NE(id, 0);
  {
    zul::jni::PinnedBlock block = PinMemoryHandle(id);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.size(), 64u);
    std::memset(block.data(), 0x5a, block.size());  // the whole block is ours
  }
  DestroyMemoryHandle(id);
  DestroyMemoryHandle(id);  // a second destroy finds nothing
  for (int32_t other : {id, 0, id + 1000, -id}) EXPECT_FALSE(PinMemoryHandle(other)) << other;
  // A new block never takes the old id.
  const int32_t next = CreateMemoryHandle(64);
  EXPECT_NE(next, id);
  DestroyMemoryHandle(next);
}

TEST(HandleTable, DestroyWhilePinnedFreesAtTheLastUnpin) {
  const int32_t id = CreateMemoryHandle(256);
  zul::jni::PinnedBlock first = PinMemoryHandle(id);
  zul::jni::PinnedBlock second = PinMemoryHandle(id);
  ASSERT_TRUE(first && second);
  DestroyMemoryHandle(id);
  EXPECT_FALSE(PinMemoryHandle(id)) << "a destroyed id is refused at once";
  // Both pins still own valid memory (AddressSanitizer checks the writes).
  std::memset(first.data(), 1, first.size());
  first.Release();
  std::memset(second.data(), 2, second.size());
  zul::jni::PinnedBlock moved = std::move(second);
  EXPECT_FALSE(second);
  EXPECT_EQ(moved.data()[255], 2);
}

TEST(HandleTable, ThreadsCreatePinAndDestroyTheirOwnBlocks) {
  std::vector<std::thread> threads;
  std::vector<std::vector<int32_t>> ids(8);
  for (size_t t = 0; t < ids.size(); ++t) {
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < 200; ++i) {
        const int32_t id = CreateMemoryHandle(32 + i);
        zul::jni::PinnedBlock block = PinMemoryHandle(id);
        std::memset(block.data(), static_cast<int>(t), block.size());
        if (i % 2) DestroyMemoryHandle(id);  // destroyed while pinned
        ids[t].push_back(id);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<int32_t> all;
  for (const auto& list : ids) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was given out twice";
  for (int32_t id : all) DestroyMemoryHandle(id);
}

}  // namespace
