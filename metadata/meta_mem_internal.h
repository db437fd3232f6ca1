// The one allocation path of the metadata library: the system heap, sizes
// taken in 64 bits so a size computed from a file is refused rather than
// truncated to size_t, counted against the platform's test failure hook.
#ifndef ZUL_METADATA_META_MEM_INTERNAL_H
#define ZUL_METADATA_META_MEM_INTERNAL_H

#include <cstdint>

namespace zul::meta {

// Sizes above this are refused: every size the library hands back is a
// signed 32-bit count.
constexpr uint64_t kMaxAllocation = INT32_MAX;

// A block of `size` bytes (cleared when `zeroed`), or null when the size is
// above kMaxAllocation, the heap is exhausted or the test hook fires
// (zul::TestFailAllocationAfter, platform/mem_internal.h).
// A size of 0 gets a valid one-byte block.
void* MetaAlloc(uint64_t size, bool zeroed = false);
void MetaFree(void* block);

}  // namespace zul::meta

#endif  // ZUL_METADATA_META_MEM_INTERNAL_H
