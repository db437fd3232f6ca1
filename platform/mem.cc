// System-heap memory functions and plain memory utilities. A non-null
// manager handle routes allocation to the static pool (mem_pool.cc).
#include "zul/zul_mem.h"

#include <cstdlib>
#include <cstring>

#include "platform/mem_internal.h"

namespace zul {
namespace {

// Allocations left before one fails (negative = never). One per thread so
// parallel tests cannot disturb each other.
thread_local long t_fail_countdown = -1;
// Only ever added to, so a test measures one operation by taking the difference of two readings.
thread_local unsigned long long t_allocated_bytes = 0;

}  // namespace

void TestFailAllocationAfter(long count) { t_fail_countdown = count; }

bool TestAllocationFailurePending() { return t_fail_countdown >= 0; }

unsigned long long TestAllocatedBytes() { return t_allocated_bytes; }

// With a countdown of 2, two calls return false (2 to 1, 1 to 0), the third returns true and sets
// -1, and later calls succeed again.
bool TakeTestAllocationFailure() {
  if (t_fail_countdown < 0) return false;
  if (t_fail_countdown == 0) {
    t_fail_countdown = -1;
    return true;
  }
  --t_fail_countdown;
  return false;
}

}  // namespace zul

ZUL_CAPI MVoid* MMemAlloc(MHandle hMemMgr, MDWord dwSize) {
  // Added before the failure check and before the allocation, so refused requests count too.
  zul::t_allocated_bytes += dwSize;
  // The hook comes before the choice of heap, so pool requests use up the countdown as well.
  if (zul::TakeTestAllocationFailure()) return nullptr;
  if (hMemMgr != nullptr) return MMemAllocStatic(hMemMgr, dwSize);
  return std::malloc(dwSize);
}

ZUL_CAPI MVoid MMemFree(MHandle hMemMgr, MVoid* pMem) {
  if (hMemMgr != nullptr) {
    MMemFreeStatic(hMemMgr, pMem);
    return;
  }
  std::free(pMem);
}

ZUL_CAPI MVoid* MMemRealloc(MHandle /*hMemMgr*/, MVoid* pMem, MDWord dwSize) {
  zul::t_allocated_bytes += dwSize;
  // On a forced failure pMem is neither freed nor moved, just as when realloc itself fails; the
  // caller still owns it.
  if (zul::TakeTestAllocationFailure()) return nullptr;
  return std::realloc(pMem, dwSize);
}

ZUL_CAPI MVoid* MMemCpy(MVoid* pDst, const MVoid* pSrc, MDWord dwSize) {
  // Returning early lets callers pass null pointers with a size of 0, which memcpy does not
  // permit.
  if (dwSize == 0) return pDst;
  return std::memcpy(pDst, pSrc, dwSize);
}

ZUL_CAPI MVoid* MMemMove(MVoid* pDst, const MVoid* pSrc, MDWord dwSize) {
  if (dwSize == 0) return pDst;
  return std::memmove(pDst, pSrc, dwSize);
}

ZUL_CAPI MVoid* MMemSet(MVoid* pDst, MByte byVal, MDWord dwSize) {
  if (dwSize == 0) return pDst;
  return std::memset(pDst, byVal, dwSize);
}

ZUL_CAPI MLong MMemCmp(const MVoid* pBuf1, const MVoid* pBuf2, MDWord dwSize) {
  // Two empty ranges compare equal, and the pointers are not looked at.
  if (dwSize == 0) return 0;
  return std::memcmp(pBuf1, pBuf2, dwSize);
}

ZUL_CAPI MVoid* MHugeMemAlloc(MHandle /*hContext*/, MDWord dwSize) {
  // Goes straight to the system heap, outside the failure countdown and the byte total.
  return std::malloc(dwSize);
}

ZUL_CAPI MVoid MHugeMemFree(MHandle /*hContext*/, MVoid* pMem) { std::free(pMem); }

ZUL_CAPI MVoid* MHugeMemReAlloc(MHandle /*hContext*/, MVoid* pMem, MDWord dwSize) {
  return std::realloc(pMem, dwSize);
}

// Blocks do not move while allocated, so locking hands back the same pointer and unlocking has
// nothing to undo.
ZUL_CAPI MVoid* MHugeMemLock(MHandle /*hContext*/, MVoid* pMem) { return pMem; }

ZUL_CAPI MVoid MHugeMemUnlock(MHandle /*hContext*/, MVoid* /*pMem*/) {}
