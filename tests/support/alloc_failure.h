// Allocation-failure sweeps: a call is run with its first, second, third ...
// allocation failing until a run needs no more allocations than it was
// allowed. The library counts every allocation (MMemAlloc, the JPEG codec's
// allocator and, in a test program linked with this support, every
// `new (std::nothrow)`) against one per-thread countdown.
#ifndef ZUL_TESTS_SUPPORT_ALLOC_FAILURE_H
#define ZUL_TESTS_SUPPORT_ALLOC_FAILURE_H

#include "platform/mem_internal.h"

namespace zultest {

// Runs `call` with the allocation after `k` successful ones failing; true
// when that failure happened (the call tried more than k allocations).
template <typename Call>
bool RunWithAllocationFailure(long k, Call&& call) {
  zul::TestFailAllocationAfter(k);
  call();
  const bool failed = !zul::TestAllocationFailurePending();
  zul::TestFailAllocationAfter(-1);
  return failed;
}

// Runs `call(k)` with allocation k failing for k = 0, 1, ... and then once
// more with nothing failing: `check(k, failed)` judges each run (failed is
// false only for the last). Returns the number of runs with a failure.
template <typename Call, typename Check>
long SweepAllocationFailures(Call&& call, Check&& check) {
  constexpr long kMaxAllocations = 100000;
  for (long k = 0; k < kMaxAllocations; ++k) {
    const bool failed = RunWithAllocationFailure(k, [&] { call(k); });
    check(k, failed);
    if (!failed) return k;
  }
  return kMaxAllocations;
}

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_ALLOC_FAILURE_H
