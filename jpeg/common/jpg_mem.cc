// Memory adapters of the JPEG codec: 16-byte aligned blocks from the system
// heap or from a caller's allocator, with an 18-slot table recording which
// raw blocks the caller's allocator produced.
#include <cstdint>
#include <cstring>

#include "platform/mem_internal.h"
#include "zul/jpg_common.h"
#include "zul/zul_mem.h"

namespace zul::jpeg {
namespace {

constexpr MDWord kAlignment = 16;

}  // namespace
}  // namespace zul::jpeg

ZUL_CAPI MVoid* JpgMemAlloc(MDWord dwSize, JpgFnMemAlloc fnAlloc, MVoid** ppSlots, MVoid* pUserData) {
  if (dwSize > UINT32_MAX - zul::jpeg::kAlignment) return nullptr;
  const MDWord raw_size = dwSize + zul::jpeg::kAlignment;
  MByte* raw = nullptr;
  if (fnAlloc && ppSlots) {
    for (int i = 0; i < JPG_MEM_SLOT_COUNT; ++i) {
      if (ppSlots[i]) continue;
      // The system heap below counts its own calls against the test hook.
      if (zul::TakeTestAllocationFailure()) return nullptr;
      raw = static_cast<MByte*>(fnAlloc(raw_size, pUserData));
      if (raw) ppSlots[i] = raw;
      break;
    }
  }
  if (!raw) raw = static_cast<MByte*>(MMemAlloc(nullptr, raw_size));
  if (!raw) return nullptr;
  // Round up to the next multiple of 16; an aligned block moves a full 16
  // bytes so that the distance word always fits in front of the result.
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  const MDWord shift = zul::jpeg::kAlignment - static_cast<MDWord>(address % zul::jpeg::kAlignment);
  MByte* aligned = raw + shift;
  const uint32_t distance = shift;
  std::memcpy(aligned - sizeof distance, &distance, sizeof distance);
  return aligned;
}

ZUL_CAPI MVoid JpgMemFree(MVoid* pMem, JpgFnMemFree fnFree, MVoid** ppSlots, MVoid* pUserData) {
  if (!pMem) return;
  MByte* aligned = static_cast<MByte*>(pMem);
  uint32_t distance;
  std::memcpy(&distance, aligned - sizeof distance, sizeof distance);
  MByte* raw = aligned - distance;
  if (ppSlots) {
    for (int i = 0; i < JPG_MEM_SLOT_COUNT; ++i) {
      if (ppSlots[i] != raw) continue;
      ppSlots[i] = nullptr;
      if (fnFree) fnFree(raw, pUserData);
      return;
    }
  }
  MMemFree(nullptr, raw);
}

ZUL_CAPI MVoid* JpgMemCopy(MVoid* pDst, const MVoid* pSrc, MDWord dwCount) {
  return MMemCpy(pDst, pSrc, dwCount);
}

ZUL_CAPI MVoid* JpgMemSet(MVoid* pDst, MByte byValue, MDWord dwCount) {
  return MMemSet(pDst, byValue, dwCount);
}
