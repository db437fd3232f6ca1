#include "metadata/meta_mem_internal.h"

#include <cstdlib>

namespace zul::meta {
namespace {

// Allocations left before one fails (negative = never). One per thread so
// parallel tests cannot disturb each other.
thread_local long t_fail_countdown = -1;

bool TakeTestFailure() {
  if (t_fail_countdown < 0) return false;
  if (t_fail_countdown == 0) {
    t_fail_countdown = -1;
    return true;
  }
  --t_fail_countdown;
  return false;
}

}  // namespace

void* MetaAlloc(uint64_t size, bool zeroed) {
  if (size > kMaxAllocation) return nullptr;
  if (TakeTestFailure()) return nullptr;
  const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
  return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
}

void MetaFree(void* block) { std::free(block); }

void TestFailAllocationAfter(long count) { t_fail_countdown = count; }

}  // namespace zul::meta
