// Every metadata edit of a JPEG file on memory streams, on arbitrary bytes.
// The first byte picks an allocation to fail, the next two split the rest
// into the file and a block. The edits: EXIF insertion (both kinds), the
// XMP segment given and the photo-fix settings, the QZTK block given and
// one built from the block, the trailer given and one built from the
// block, and the EXIF object's write-back of what it read from the file
// (its EXIF block and its trailer). Each runs on a growable memory stream,
// on one over a buffer of the file's size, which cannot grow, and on a
// growable one with the chosen allocation failing.
// Checked: an edit that fails leaves the bytes exactly as they were; one
// that needed room fails on the fixed buffer with 4103.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_platform_stream.h"
#include "platform/mem_internal.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zulfuzz::Bytes;
using zulfuzz::Check;
using zulfuzz::Contents;
using zulfuzz::Growable;

// An edit of `stream` with a block it may modify.
using Edit = MRESULT (*)(HMSTREAM stream, MByte* block, MLong size);

MRESULT PhotoFixSegment(HMSTREAM stream, MByte* block, MLong size) {
  return MeAddPhotoFixInfoToJpegFile(stream, block, size);
}

MRESULT PhotoFixSettings(HMSTREAM stream, MByte* block, MLong size) {
  PhotoFixInfo info{};
  if (size > 0) std::memcpy(&info, block, static_cast<size_t>(size) < sizeof info ? static_cast<size_t>(size) : sizeof info);
  return MExif_AddPhotoFixInfoToJpegFile(stream, &info);
}

MRESULT MakerBlock(HMSTREAM stream, MByte* block, MLong size) { return MeAddedQZTKTOStream(stream, block, size); }

// A maker block built with the block as field 4097 and its half as 4098.
MRESULT BuiltMakerBlock(HMSTREAM stream, MByte* block, MLong size) {
  QZTKInfo* info = nullptr;
  MeCreateQZTKInfo(&info, nullptr, 0);
  if (info == nullptr) return 4;
  MByte* made = nullptr;
  MLong made_size = 0;
  MRESULT result = MeSetQZTKFieldData(info, 4097, block, size);
  if (result == 0) result = MeSetQZTKFieldData(info, 4098, block, size / 2);
  if (result == 0) result = MeMakeQZTKData(info, &made, &made_size);
  if (result == 0) result = MeAddedQZTKTOStream(stream, made, made_size);
  MeFreeExifData(made);
  MeDestoryQZTKInfo(info);
  return result;
}

MRESULT Trailer(HMSTREAM stream, MByte* block, MLong size) { return MExif_AddExtExifToJpegFile(stream, block, size); }

// A trailer built with the block as its data.
MRESULT BuiltTrailer(HMSTREAM stream, MByte* block, MLong size) {
  ExtExifInfo* info = nullptr;
  if (MeCreateExtExifInfo(&info) != 0) return 4;
  MByte* made = nullptr;
  MLong made_size = 0;
  MRESULT result = MeSetExtExifFieldData(info, ME_TAG_EXTENDED_DATA, block, size);
  if (result == 0) result = MeMakeExtExifData(info, &made, &made_size);
  if (result == 0) result = MeAddExtExifToJpegFile(stream, made, made_size);
  MeFreeExifData(made);
  MeFreeExtExifInfo(info);
  return result;
}

// The object's write-back of what it read from the file, the block as new
// data: the EXIF block (Make and the FPXR payload set) or, with `trailer`,
// the extended trailer (its data set), locked and inserted.
MRESULT ObjectWriteBack(HMSTREAM stream, MByte* block, MLong size, bool trailer) {
  HMEXIF object = nullptr;
  MRESULT result = MExif_Create(nullptr, &object);
  if (result != 0) return result;
  MByte* locked = nullptr;
  MLong locked_size = 0;
  if (trailer) {
    MExif_InitExtExifFromStream(object, stream);
    result = MExif_SetFieldData(object, ME_TAG_EXTENDED_DATA, block, size);
    if (result == 0) result = MExif_LockExtExifData(object, &locked, &locked_size);
    if (result == 0) result = MExif_AddExtExifToJpegFile(stream, locked, locked_size);
  } else {
    result = MExif_InitFromStream(object, stream);
    if (result == 0) result = MExif_SetFieldData(object, 0x010F, block, size);  // Make
    if (result == 0) result = MExif_SetFieldData(object, ME_TAG_FPXR_DATA, block, size);
    if (result == 0) result = MExif_LockExifData(object, &locked, &locked_size);
    if (result == 0) result = MExif_AddExifToJpegFile(stream, locked, locked_size);
  }
  MExif_Destroy(object);  // a block still locked is the caller's
  MeFreeExifData(locked);
  return result;
}

MRESULT WriteBack(HMSTREAM stream, MByte* block, MLong size) { return ObjectWriteBack(stream, block, size, false); }

MRESULT TrailerWriteBack(HMSTREAM stream, MByte* block, MLong size) {
  return ObjectWriteBack(stream, block, size, true);
}

const Edit kEdits[] = {MExif_AddExifToJpegFile,
                       MExif_AddExifToReservedSpaceInJpegFile,
                       PhotoFixSegment,
                       PhotoFixSettings,
                       MakerBlock,
                       BuiltMakerBlock,
                       Trailer,
                       BuiltTrailer,
                       WriteBack,
                       TrailerWriteBack};

// Runs `edit` with a fresh copy of the block; a failure must leave the
// stream's bytes as `file` had them.
MRESULT Run(Edit edit, HMSTREAM stream, const Bytes& file, const Bytes& block) {
  Bytes b = block;
  const MRESULT result = edit(stream, b.empty() ? nullptr : b.data(), static_cast<MLong>(b.size()));
  if (result != 0) Check(Contents(stream) == file);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  const long fail_after = data[0];
  const size_t split = (data[1] | data[2] << 8) % (size - 2);
  const Bytes file(data + 3, data + 3 + split);
  const Bytes block(data + 3 + split, data + size);

  for (Edit edit : kEdits) {
    HMSTREAM stream = Growable(file);
    const MRESULT grown = Run(edit, stream, file, block);
    const size_t grown_size = static_cast<size_t>(MStreamGetSize(stream));
    MStreamClose(stream);

    if (!file.empty()) {
      Bytes fixed = file;
      HMSTREAM over = MStreamOpenFromMemoryBlock(fixed.data(), static_cast<MLong>(fixed.size()));
      Check(over != nullptr);
      const MRESULT in_place = Run(edit, over, file, block);
      MStreamClose(over);
      if (grown == 0 && grown_size > file.size()) Check(in_place == 4103);
      if (in_place != 0) Check(fixed == file);
    }

    stream = Growable(file);
    zul::TestFailAllocationAfter(fail_after);
    Run(edit, stream, file, block);
    zul::TestFailAllocationAfter(-1);
    MStreamClose(stream);
  }
  return 0;
}
