// The EXIF object: one handle holding what the library read from a JPEG
// file's metadata (the info record, the thumbnail and the APP2 "FPXR"
// payload) and giving it out by tag, with the pseudo tags it answers
// itself.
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
};

ExifObject* ObjectOf(HMEXIF handle) { return static_cast<ExifObject*>(handle); }

// Frees everything the handle holds and clears it, its memory manager kept.
void Empty(ExifObject* object) {
  MeFreeExifInfo(object->info);
  MetaFree(object->thumb);
  MetaFree(object->fpxr);
  const MHandle mem = object->mem;
  std::memset(object, 0, sizeof *object);
  object->mem = mem;
}

MByte* Copy(const MByte* data, MDWord size) {
  auto* copy = static_cast<MByte*>(MetaAlloc(size));
  if (copy) std::memcpy(copy, data, size);
  return copy;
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
  if (ProbeFrameHeader(source, &frame) == kMeOk) {
    object->thumb_width = frame.width;
    object->thumb_height = frame.height;
  }
  // The IFD1 written from the record then describes the image it carries.
  if (object->info) {
    object->info->dwThumbnailWidth = object->thumb_width;
    object->info->dwThumbnailLength = object->thumb_height;
  }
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
    case ME_TAG_EXTENDED_LENGTH: return kMeErrParam;  // the handle holds no extended-data record
    default:
      if (!object->info) return kMeErrNoRecord;
      return MeGetExifFieldData(object->info, dwTag, pData, pdwSize);
  }
}
