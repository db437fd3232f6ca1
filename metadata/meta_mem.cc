/*
 * Wraps malloc, calloc and free behind a size cap and a test failure hook.
 */
#include "metadata/meta_mem_internal.h"

#include <cstdlib>

#include "platform/mem_internal.h"

namespace zul::meta {

void* MetaAlloc(uint64_t size, bool zeroed) {
  if (size > kMaxAllocation) return nullptr;
  if (TakeTestAllocationFailure()) return nullptr;
  // malloc(0) may return null, which callers would take for a failed allocation.
  const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
  return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void MetaFree(void* block) { std::free(block); }

}  // namespace zul::meta
