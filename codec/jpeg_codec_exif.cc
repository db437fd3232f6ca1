// The engine's metadata hooks: they hand the JPEG file behind a stream
// (an HMSTREAM) to the metadata library.
#include "platform/log_internal.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

constexpr MLong kNullStream = 2;

}  // namespace

MLong CJpegCodec::getExifData(void* pSrcStream, char*, MLong& lExifSize, MLong& lThumbWidth,
                              MLong& lThumbHeight) {
  HMSTREAM stream = pSrcStream;
  if (stream == nullptr) return kNullStream;
  // Only the total of the kept segments is wanted: a gathered block could
  // never reach the caller, whose block pointer comes by value.
  MLong size = 0;
  MRESULT result = MeGetExifData(stream, nullptr, &size);
  if (result != 0) {
    zul::LogError("MeGetExifData failed.");
    return result;
  }
  lExifSize = size;

  HMEXIF exif = nullptr;
  result = MExif_Create(nullptr, &exif);
  if (result != 0) {
    zul::LogError("MExif_Create failed.");
    return result;
  }
  MDWord pair[2] = {0, 0};
  result = MExif_InitFromStream(exif, stream);
  if (result != 0) {
    zul::LogError("MExif_InitFromStream failed.");
  } else {
    MDWord n = 0;
    result = MExif_GetFieldData(exif, ME_TAG_THUMBNAIL_SIZE, nullptr, &n);
    if (result != 0) {
      zul::LogError("MExif_GetFieldData failed. 1 %d", static_cast<int>(result));
    } else {
      if (n > sizeof pair) n = sizeof pair;
      result = MExif_GetFieldData(exif, ME_TAG_THUMBNAIL_SIZE, pair, &n);
      if (result != 0) zul::LogError("MExif_GetFieldData failed. 2 %d", static_cast<int>(result));
    }
  }
  MExif_UnLockExifData(exif);
  MExif_Destroy(exif);
  if (result != 0) return result;
  lThumbWidth = static_cast<MLong>(pair[0]);
  lThumbHeight = static_cast<MLong>(pair[1]);
  return 0;
}

MLong CJpegCodec::setExifData(void* pDstStream, char* pExifData, MLong lExifSize, MLong, MLong) {
  HMSTREAM stream = pDstStream;
  if (stream == nullptr) return kNullStream;
  const MRESULT result = MExif_AddExifToJpegFile(stream, reinterpret_cast<MByte*>(pExifData), lExifSize);
  if (result != 0) zul::LogError("MExif_AddExifToJpegFile failed.");
  return result;
}
