#include "metadata/meta_result_internal.h"

namespace zul::meta {
namespace {

MRESULT MapCause(ReadCause cause, Entry entry) {
  if (entry == Entry::kGetExifInfo) {
    // Only a source that ends before a marker or length is a read failure;
    // a cut-off EXIF segment, a value that cannot be copied, a kind other
    // than 1 or any broken structure is "no EXIF".
    switch (cause) {
      case ReadCause::kOk: return kMeOk;
      case ReadCause::kSeekFailed: return kMeErrSeek;
      case ReadCause::kShortRead: return kMeErrRead;
      default: return kMeErrNoExif;
    }
  }
  switch (cause) {
    case ReadCause::kOk: return kMeOk;
    case ReadCause::kBadArgument: return kMeErrParam;
    case ReadCause::kSeekFailed: return kMeErrSeek;
    default: break;
  }
  const bool short_read = cause == ReadCause::kShortRead || cause == ReadCause::kTruncated;
  const bool no_memory = cause == ReadCause::kNoMemory;
  switch (entry) {
    case Entry::kGetExifInfo: break;  // above
    case Entry::kGetExifData:
      if (short_read) return kMeErrRead;
      return no_memory || cause == ReadCause::kValueTooLarge ? kMeErrNoMemory : kMeErrFormat;
    case Entry::kGetThumbnailData:
    case Entry::kGetExternStreamData:
    case Entry::kReplaceThumbnail:
    case Entry::kReadExifApp2:
      // These parse a gathered block: whatever leaves it is broken structure.
      if (no_memory) return kMeErrNoMemory;
      return cause == ReadCause::kEmptyValue ? kMeErrEmptyThumbnail : kMeErrFormat;
    case Entry::kSetExifInfo:
      if (no_memory) return kMeErrNoMemory;
      return cause == ReadCause::kNotJpeg ? kMeErrParam : kMeErrRead;
    case Entry::kAddExifToJpegFile:
      if (short_read) return kMeErrRead;
      if (no_memory) return kMeErrNoMemory;
      return cause == ReadCause::kNotJpeg || cause == ReadCause::kLengthBelowTwo ||
                     cause == ReadCause::kBadSignature
                 ? kMeErrNoExif
                 : kMeErrFormat;
    case Entry::kGetExtExifInfo:
    case Entry::kAddExtExifToJpegFile:
      // No trailer (or EOI) at the end, a broken one, or a short read.
      return no_memory ? kMeErrNoMemory : kMeErrRead;
    case Entry::kAddExifToReservedSpace:
      if (short_read) return kMeErrRead;
      return no_memory ? kMeErrNoMemory : kMeErrFormat;
    case Entry::kReadQztk:
    case Entry::kAddQztk:
      if (short_read) return kMeErrRead;
      if (no_memory) return kMeErrNoMemory;
      // No tail to find the block by is 3; a block that is not one is 2.
      return cause == ReadCause::kNotFound ? kMeErrFormat : kMeErrParam;
    case Entry::kGetPhotoFix:
    case Entry::kAddPhotoFix:
      if (short_read) return kMeErrRead;
      if (no_memory) return kMeErrNoMemory;
      // Not a JPEG or a broken marker chain: the reader's 3, the placement's
      // -1, both before anything is written.
      return entry == Entry::kGetPhotoFix ? kMeErrFormat : kMeErrNoExif;
  }
  return kMeErrFormat;
}

}  // namespace

MRESULT ResultOf(ReadCause cause, Entry entry) {
  NoteReadCause(cause);
  return MapCause(cause, entry);
}

}  // namespace zul::meta
