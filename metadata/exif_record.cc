// Making and releasing EXIF info records.
#include <cstring>

#include "metadata/exif_record_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"

namespace zul::meta {

// Makes zero-filled EXIF records of two kinds and releases them again. The kind word set at
// creation steers the release: a full record first gives up the heap blocks its fields point to,
// found by walking the tag table, and then its own block. A form stored as a pointer has to be
// listed in OwnsBlock, or its blocks are never freed.
bool OwnsBlock(const TagInfo* row) {
  switch (row->form) {
    case Form::kText:
    case Form::kCodedText:
    case Form::kInteropIndex:
    case Form::kIsoArray:
    case Form::kMakerNote: return true;
    default: return false;
  }
}

void FreeOwnedParts(ExifInfo* info) {
  for (const TagInfo& row : kTagTable) {
    // Other rows hold their values inline, so reading them as a pointer would free garbage.
    if (!OwnsBlock(&row)) continue;
    void** field = FieldOf<void*>(info, &row);
    MetaFree(*field);
    *field = nullptr;
  }
}

ExifInfo* NewBlankExifInfo() {
  // The zero fill leaves owned pointers null and presence counts at 0.
  auto* info = static_cast<ExifInfo*>(MetaAlloc(sizeof(ExifInfo), true));
  if (!info) return nullptr;
  info->dwKind = kRecordKindFull;
  std::memcpy(info->ExifVersion, "0210", 4);
  // Y, Cb, Cr, none (EXIF 2.2, 4.6.5): the bytes 1 2 3 0.
  const MByte components[4] = {1, 2, 3, 0};
  std::memcpy(info->ComponentsConfiguration, components, 4);
  std::memcpy(info->FlashpixVersion, "0100", 4);
  info->wColorSpace = 1;
  info->wPixelXDimension = 1;
  info->wPixelYDimension = 1;
  return info;
}

}  // namespace zul::meta

using namespace zul::meta;

ZUL_CAPI MRESULT MeCreateExifInfo(ExifInfo** ppInfo, MLong lKind) {
  if (!ppInfo) return kMeErrParam;
  *ppInfo = nullptr;
  if (lKind == static_cast<MLong>(kRecordKindFull)) {
    *ppInfo = NewBlankExifInfo();
    return *ppInfo ? kMeOk : kMeErrNoMemory;
  }
  if (lKind != static_cast<MLong>(kRecordKindBasic)) return kMeErrNoMemory;
  auto* basic = static_cast<BasicExifInfo*>(MetaAlloc(sizeof(BasicExifInfo), true));
  if (!basic) return kMeErrNoMemory;
  basic->dwKind = kRecordKindBasic;
  basic->dwXResolution = 300;
  basic->dwYResolution = 300;
  basic->dwResolutionUnit = 2;  // inches
  *ppInfo = reinterpret_cast<ExifInfo*>(basic);
  return kMeOk;
}

ZUL_CAPI MVoid MeFreeExifInfo(ExifInfo* pInfo) {
  if (!pInfo) return;
  // A basic record has another layout, so the table's ExifInfo offsets do not apply to it.
  if (pInfo->dwKind == kRecordKindFull) FreeOwnedParts(pInfo);
  MetaFree(pInfo);
}
