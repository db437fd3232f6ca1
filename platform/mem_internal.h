// Test hook of the memory services: every allocation the library makes goes
// through MMemAlloc (or the JPEG codec's allocator), so one countdown can
// fail each of them in turn.
#ifndef ZUL_PLATFORM_MEM_INTERNAL_H
#define ZUL_PLATFORM_MEM_INTERNAL_H

namespace zul {

// Tests only: on this thread, let `count` more allocations succeed and fail
// the next one (then the hook switches itself off). Negative disarms.
void TestFailAllocationAfter(long count);

// Tests only: true while an armed failure has not happened yet.
bool TestAllocationFailurePending();

// Counts one allocation against the countdown: true when it must fail.
bool TakeTestAllocationFailure();

// Tests only: the bytes MMemAlloc and MMemRealloc have been asked for on
// this thread (granted or not), a running total.
unsigned long long TestAllocatedBytes();

}  // namespace zul

#endif  // ZUL_PLATFORM_MEM_INTERNAL_H
