// Result codes of the metadata library, and the one mapping from a parser's
// refusal cause and the entry point that met it to the code that entry point
// reports (a segment length of 1 is -1 for MeGetExifInfo, 3 for
// MeGetExifData, 4102 for MeSetExifInfo).
#ifndef ZUL_METADATA_META_RESULT_INTERNAL_H
#define ZUL_METADATA_META_RESULT_INTERNAL_H

#include "platform/bounded_reader_internal.h"
#include "zul/zul_types.h"

namespace zul::meta {

constexpr MRESULT kMeOk = 0;
constexpr MRESULT kMeErrParam = 2;
constexpr MRESULT kMeErrFormat = 3;
constexpr MRESULT kMeErrNoMemory = 4;
constexpr MRESULT kMeErrEmptyThumbnail = 12;
constexpr MRESULT kMeErrSeek = 4101;
constexpr MRESULT kMeErrRead = 4102;
constexpr MRESULT kMeErrWrite = 4103;
constexpr MRESULT kMeErrTagAbsent = 0x80008;
constexpr MRESULT kMeErrNoExif = -1;

enum class Entry {
  kGetExifInfo,
  kGetExifData,
  kGetThumbnailData,
  kSetExifInfo,
  kAddExifToJpegFile,
  kAddExifToReservedSpace,
  kGetExternStreamData,
  kReplaceThumbnail,
  kGetExtExifInfo,
  kAddExtExifToJpegFile,
  kReadExifApp2,
  kReadQztk,  // MeReadQZTKFormStream
  kAddQztk,   // MeAddedQZTKTOStream
  kGetPhotoFix,  // MeGetPhotoFixInfoFromExif
  kAddPhotoFix,  // MeAddPhotoFixInfoToJpegFile
};

// The entry point's code for `cause`, noted for the hostile-input tests
// (NoteReadCause).
MRESULT ResultOf(ReadCause cause, Entry entry);

}  // namespace zul::meta

#endif  // ZUL_METADATA_META_RESULT_INTERNAL_H
