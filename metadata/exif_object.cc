// The EXIF object: one handle holding what the library read from a JPEG
// file's metadata (the info record, the thumbnail, the APP2 "FPXR" payload
// and the extended-data trailer), giving it out and changing it by tag, with
// the pseudo tags it answers itself, and building the APP1 block (with FPXR
// segments) and the trailer block to write back.
#include <cstring>

#include "metadata/exif_info_internal.h"
#include "metadata/jpeg_frame_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "platform/bounded_reader_internal.h"
#include "zul/zul_mem.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr MRESULT kMeErrNoRecord = 5;
constexpr MDWord kMaxThumbnail = 65535;  // what one APP1 beside IFD1 can carry

// A block handed out by MExif_LockExifData, kept until the next unlock.
struct LockedBlock {
  MByte* block;
  LockedBlock* next;
};

// The handle. Every buffer it points to is its own.
struct ExifObject {
  MHandle mem;  // the memory manager the handle itself came from
  ExifInfo* info;
  MByte* thumb;
  MDWord thumb_size;
  MDWord thumb_width;  // from the thumbnail's frame header; 0 when it has none
  MDWord thumb_height;
  HMSTREAM source;  // the stream of the last init; not owned
  MByte* fpxr;
  MDWord fpxr_size;
  MDWord modified;   // a change of record, thumbnail or FPXR data; for callers
  MDWord thumb_set;  // a thumbnail stored through ME_TAG_THUMBNAIL; for callers
  LockedBlock* locked;
  ExtExifInfo* ext;
  MDWord ext_modified;  // an extended-data field written; for callers
  LockedBlock* locked_ext;
};

ExifObject* ObjectOf(HMEXIF handle) { return static_cast<ExifObject*>(handle); }

// Forgets locked blocks; freeing them is then the caller's part.
void ForgetLocked(LockedBlock** list) {
  while (*list) {
    LockedBlock* next = (*list)->next;
    MetaFree(*list);
    *list = next;
  }
}

void FreeLocked(LockedBlock** list) {
  for (LockedBlock* node = *list; node; node = node->next) MeFreeExifData(node->block);
  ForgetLocked(list);
}

// Hands out a block a writer `made`, remembered in `list` until the next
// unlock; an earlier block stays valid. When memory runs out the block is
// freed and the outputs stay as they were.
MRESULT HandOut(LockedBlock** list, MRESULT made, MByte* block, MLong size, MByte** out, MLong* out_size) {
  if (made != kMeOk) return made;
  auto* node = static_cast<LockedBlock*>(MetaAlloc(sizeof(LockedBlock)));
  if (!node) {
    MeFreeExifData(block);
    return kMeErrNoMemory;
  }
  node->block = block;
  node->next = *list;
  *list = node;
  *out = block;
  *out_size = size;
  return kMeOk;
}

// Frees everything the handle holds and clears it, its memory manager kept.
// Locked blocks become the caller's.
void Empty(ExifObject* object) {
  MeFreeExifInfo(object->info);
  MetaFree(object->thumb);
  MetaFree(object->fpxr);
  MeFreeExtExifInfo(object->ext);
  ForgetLocked(&object->locked);
  ForgetLocked(&object->locked_ext);
  const MHandle mem = object->mem;
  std::memset(object, 0, sizeof *object);
  object->mem = mem;
}

MByte* Copy(const MByte* data, MDWord size) {
  auto* copy = static_cast<MByte*>(MetaAlloc(size));
  if (copy) std::memcpy(copy, data, size);
  return copy;
}

// Records the thumbnail's frame size in the handle and the record, so the
// IFD1 written describes the image it carries.
void SetThumbnailSize(ExifObject* object, MDWord width, MDWord height) {
  object->thumb_width = width;
  object->thumb_height = height;
  if (object->info) {
    object->info->dwThumbnailWidth = width;
    object->info->dwThumbnailLength = height;
  }
}

void RemoveThumbnail(ExifObject* object) {
  MetaFree(object->thumb);
  object->thumb = nullptr;
  object->thumb_size = 0;
  object->thumb_set = 0;
  SetThumbnailSize(object, 0, 0);
}

// Stores a copy of a JPEG thumbnail and its frame size; bytes without a
// readable frame header remove the thumbnail and give the probe's code.
MRESULT StoreThumbnail(ExifObject* object, const MByte* data, MLong size) {
  if (size < 0 || size > static_cast<MLong>(kMaxThumbnail)) return kMeErrParam;
  if (!data || size == 0) {
    RemoveThumbnail(object);
    return kMeOk;
  }
  BlockSource source(data, static_cast<uint64_t>(size));
  FrameHeader frame;
  const MRESULT probed = ProbeFrameHeader(source, &frame);
  if (probed != kMeOk) {
    RemoveThumbnail(object);
    return probed;
  }
  MByte* copy = Copy(data, static_cast<MDWord>(size));
  if (!copy) return kMeErrNoMemory;
  MetaFree(object->thumb);
  object->thumb = copy;
  object->thumb_size = static_cast<MDWord>(size);
  SetThumbnailSize(object, frame.width, frame.height);
  object->thumb_set = 1;
  object->modified = 1;
  return kMeOk;
}

MRESULT StoreFpxrData(ExifObject* object, const MByte* data, MLong size) {
  if (size < 0) return kMeErrParam;
  MByte* copy = nullptr;
  if (data && size > 0) {
    copy = Copy(data, static_cast<MDWord>(size));
    if (!copy) return kMeErrNoMemory;
  }
  MetaFree(object->fpxr);
  object->fpxr = copy;
  object->fpxr_size = copy ? static_cast<MDWord>(size) : 0;
  object->modified = 1;
  return kMeOk;
}

// Copies the thumbnail out of the gathered metadata and reads its frame
// size; a thumbnail without a readable frame header keeps width and height
// 0. False when memory runs out.
bool TakeThumbnail(ExifObject* object, HMSTREAM stream) {
  MByte* thumb = nullptr;
  MLong size = 0;
  if (MeGetThumbnailData(stream, &thumb, &size) != kMeOk || size <= 0) {
    MeFreeThumbnailData(thumb);
    return true;
  }
  object->thumb = Copy(thumb, static_cast<MDWord>(size));
  MeFreeThumbnailData(thumb);
  if (!object->thumb) return false;
  object->thumb_size = static_cast<MDWord>(size);
  BlockSource source(object->thumb, object->thumb_size);
  FrameHeader frame;
  if (ProbeFrameHeader(source, &frame) == kMeOk) SetThumbnailSize(object, frame.width, frame.height);
  return true;
}

bool TakeFpxrData(ExifObject* object, HMSTREAM stream) {
  MByte* payload = nullptr;
  MLong size = 0;
  if (MeGetExternStreamData(stream, &payload, &size) != kMeOk || size <= 0) {
    MMemFree(nullptr, payload);
    return true;
  }
  object->fpxr = Copy(payload, static_cast<MDWord>(size));
  MMemFree(nullptr, payload);
  if (!object->fpxr) return false;
  object->fpxr_size = static_cast<MDWord>(size);
  return true;
}

// A fixed-size pseudo field: with a null buffer its size, else the size
// given must be exactly it.
MRESULT GetFixed(const void* value, MDWord value_size, MVoid* data, MDWord* size) {
  if (!data) {
    *size = value_size;
    return kMeOk;
  }
  if (*size != value_size) return kMeErrParam;
  std::memcpy(data, value, value_size);
  return kMeOk;
}

// A byte-string pseudo field: with a null buffer its length (0 when there
// is none); else the buffer must hold it and it must exist.
MRESULT GetBytes(const MByte* bytes, MDWord length, MVoid* data, MDWord* size) {
  if (!data) {
    *size = bytes ? length : 0;
    return kMeOk;
  }
  if (!bytes || length == 0 || *size < length) return kMeErrParam;
  std::memcpy(data, bytes, length);
  *size = length;
  return kMeOk;
}

}  // namespace
}  // namespace zul::meta

using namespace zul::meta;

ZUL_CAPI MRESULT MExif_Create(MHandle hMemMgr, HMEXIF* phExif) {
  if (!phExif) return kMeErrParam;
  *phExif = nullptr;
  auto* object = static_cast<ExifObject*>(MMemAlloc(hMemMgr, sizeof(ExifObject)));
  if (!object) return kMeErrNoMemory;
  std::memset(object, 0, sizeof *object);
  object->mem = hMemMgr;
  *phExif = object;
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_Destroy(HMEXIF hExif) {
  ExifObject* object = ObjectOf(hExif);
  if (!object) return kMeOk;
  Empty(object);
  MMemFree(object->mem, object);
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_UnInit(HMEXIF hExif) {
  if (!hExif) return kMeErrParam;
  Empty(ObjectOf(hExif));
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_InitBlank(HMEXIF hExif) {
  ExifObject* object = ObjectOf(hExif);
  if (!object) return kMeErrParam;
  if (object->info) return kMeOk;
  return MeCreateExifInfo(&object->info, 1);
}

ZUL_CAPI MRESULT MExif_InitFromStream(HMEXIF hExif, HMSTREAM hStream) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !hStream) return kMeErrParam;
  Empty(object);
  object->source = hStream;
  // A file without a readable EXIF segment leaves the handle without a
  // record; that is no failure.
  if (MeGetExifInfo(hStream, &object->info, 1) != kMeOk) object->info = nullptr;
  if (!TakeThumbnail(object, hStream) || !TakeFpxrData(object, hStream)) {
    // Out of memory: an empty handle, and a code that says so (a caller
    // going on would write a blank record over the file's).
    Empty(object);
    object->source = hStream;
    return kMeErrNoMemory;
  }
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_GetFieldData(HMEXIF hExif, MDWord dwTag, MVoid* pData, MDWord* pdwSize) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !pdwSize) return kMeErrParam;
  switch (dwTag) {
    case ME_TAG_EXIF_PRESENT: {
      const MDWord present = object->info ? 1 : 0;
      return GetFixed(&present, sizeof present, pData, pdwSize);
    }
    case ME_TAG_THUMBNAIL_SIZE: {
      const MDWord wh[2] = {object->thumb_width, object->thumb_height};
      return GetFixed(wh, sizeof wh, pData, pdwSize);
    }
    case ME_TAG_THUMBNAIL: return GetBytes(object->thumb, object->thumb_size, pData, pdwSize);
    case ME_TAG_FPXR_DATA_READ:
    case ME_TAG_FPXR_DATA: return GetBytes(object->fpxr, object->fpxr_size, pData, pdwSize);
    case ME_TAG_EXTENDED_DATA:
    case ME_TAG_EXTENDED_LENGTH:
      if (!object->ext) return kMeErrParam;
      return MeGetExtExifFieldData(object->ext, dwTag, pData, pdwSize);
    default:
      if (!object->info) return kMeErrNoRecord;
      return MeGetExifFieldData(object->info, dwTag, pData, pdwSize);
  }
}

ZUL_CAPI MRESULT MExif_SetFieldData(HMEXIF hExif, MDWord dwTag, const MVoid* pData, MLong lSize) {
  ExifObject* object = ObjectOf(hExif);
  if (!object) return kMeErrParam;
  if (!object->info) {
    const MRESULT created = MeCreateExifInfo(&object->info, 1);
    if (created != kMeOk) return created;
  }
  if (!object->ext) {
    const MRESULT created = MeCreateExtExifInfo(&object->ext);
    if (created != kMeOk) return created;
  }
  const auto* data = static_cast<const MByte*>(pData);
  MRESULT result;
  switch (dwTag) {
    case ME_TAG_EXIF_PRESENT:
    case ME_TAG_THUMBNAIL_SIZE:
    case ME_TAG_FPXR_DATA_READ: return kMeErrFormat;
    case ME_TAG_EXTENDED_DATA:
    case ME_TAG_EXTENDED_LENGTH:
      result = MeSetExtExifFieldData(object->ext, dwTag, pData, lSize);
      if (result == kMeOk) object->ext_modified = 1;
      break;
    case ME_TAG_THUMBNAIL: result = StoreThumbnail(object, data, lSize); break;
    case ME_TAG_FPXR_DATA: result = StoreFpxrData(object, data, lSize); break;
    default:
      result = MeSetExifFieldData(object->info, dwTag, pData, lSize);
      if (result == kMeOk) object->modified = 1;
      break;
  }
  if (result == kMeOk) MeSetDeleteTagFlag(object->info, dwTag, 0);
  return result;
}

ZUL_CAPI MRESULT MExif_DeleteFieldData(HMEXIF hExif, MDWord dwTag) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !object->info) return kMeErrParam;
  return MeSetDeleteTagFlag(object->info, dwTag, 1);
}

ZUL_CAPI MRESULT MExif_LockExifData(HMEXIF hExif, MByte** ppData, MLong* plSize) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !ppData || !plSize) return kMeErrParam;
  if (!object->info) {
    *ppData = nullptr;
    *plSize = 0;
    return kMeOk;
  }
  MByte* block = nullptr;
  MLong size = 0;
  MRESULT result;
  if (object->fpxr) {
    result = MeMakeExifDataWithExternStream(object->info, object->thumb, static_cast<MLong>(object->thumb_size),
                                            object->fpxr, static_cast<MLong>(object->fpxr_size), &block, &size);
  } else if (object->thumb) {
    result = MeMakeExifDataEx(object->info, object->thumb, static_cast<MLong>(object->thumb_size), &block, &size);
  } else {
    result = MeMakeExifData(object->info, 0, &block, &size);
  }
  return HandOut(&object->locked, result, block, size, ppData, plSize);
}

ZUL_CAPI MRESULT MExif_UnLockExifData(HMEXIF hExif) {
  ExifObject* object = ObjectOf(hExif);
  if (!object) return kMeOk;
  FreeLocked(&object->locked);
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_InitExtExifFromStream(HMEXIF hExif, HMSTREAM hStream) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !hStream) return kMeErrParam;
  // Only the extended-data record is replaced: what InitFromStream read
  // stays.
  MeFreeExtExifInfo(object->ext);
  object->ext = nullptr;
  object->source = hStream;
  return MeGetExtExifInfo(hStream, &object->ext);
}

ZUL_CAPI MRESULT MExif_LockExtExifData(HMEXIF hExif, MByte** ppData, MLong* plSize) {
  ExifObject* object = ObjectOf(hExif);
  if (!object || !ppData || !plSize) return kMeErrParam;
  if (!object->ext) {
    *ppData = nullptr;
    *plSize = 0;
    return kMeOk;
  }
  MByte* block = nullptr;
  MLong size = 0;
  const MRESULT result = MeMakeExtExifData(object->ext, &block, &size);
  return HandOut(&object->locked_ext, result, block, size, ppData, plSize);
}

ZUL_CAPI MRESULT MExif_UnLockExtExifData(HMEXIF hExif) {
  ExifObject* object = ObjectOf(hExif);
  if (!object) return kMeOk;
  FreeLocked(&object->locked_ext);
  return kMeOk;
}

ZUL_CAPI MRESULT MExif_AddExtExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  if (!hStream || !pData || lSize <= 0) return kMeErrParam;
  return MeAddExtExifToJpegFile(hStream, pData, lSize);
}

ZUL_CAPI MRESULT MExif_AddExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  if (!hStream || !pData || lSize <= 0) return kMeErrParam;
  return MeAddExifToJpegFile(hStream, pData, lSize);
}

ZUL_CAPI MRESULT MExif_AddExifToReservedSpaceInJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  if (!hStream || !pData || lSize <= 0) return kMeErrParam;
  return MeAddExifToReservedSpaceInJpegFile(hStream, pData, lSize);
}
