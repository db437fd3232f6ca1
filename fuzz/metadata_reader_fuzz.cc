// The EXIF readers on arbitrary bytes: the record reader with every field
// read back by tag, the segment gatherer, the thumbnail cut-out and the
// FPXR payload, the tagged APP2 segments, the QZTK block, the extended-data
// trailer, the EXIF object with its pseudo
// tags and both locked blocks; then the size patch
// and the thumbnail replacement on the gathered block. The input is copied
// into a memory stream of its own size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "metadata/exif_tags_internal.h"
#include "zul/zul_metadata.h"
#include "zul/zul_mem.h"
#include "zul/zul_stream.h"

namespace {

// The stream lies over the vector's own storage, so the vector has to stay alive and unresized
// until the stream is closed. The size limit at the top of the fuzz entry keeps the cast to MLong
// in range.
HMSTREAM OpenCopy(std::vector<uint8_t>& copy) {
  return MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
}

void ReadEveryField(ExifInfo* info) {
  // Each field is read in two calls: a null buffer asks for the size, then a buffer of exactly
  // that size takes the value. A zero size still gets one byte, because data() of an empty vector
  // may be null and would turn the second call into another size query.
  for (const zul::meta::TagInfo& row : zul::meta::kTagTable) {
    MDWord size = 0;
    if (MeGetExifFieldData(info, row.field_tag, nullptr, &size) != 0) continue;
    std::vector<uint8_t> value(size ? size : 1);
    MeGetExifFieldData(info, row.field_tag, value.data(), &size);
  }
}

void ReadEveryObjectField(HMEXIF object) {
  const MDWord pseudo[] = {ME_TAG_EXIF_PRESENT, ME_TAG_THUMBNAIL_SIZE, ME_TAG_THUMBNAIL, ME_TAG_FPXR_DATA_READ,
                           ME_TAG_FPXR_DATA, ME_TAG_EXTENDED_DATA, ME_TAG_EXTENDED_LENGTH};
  for (MDWord tag : pseudo) {
    MDWord size = 0;
    if (MExif_GetFieldData(object, tag, nullptr, &size) != 0) continue;
    std::vector<uint8_t> value(size ? size : 1);
    MExif_GetFieldData(object, tag, value.data(), &size);
  }
  for (const zul::meta::TagInfo& row : zul::meta::kTagTable) {
    MDWord size = 0;
    if (MExif_GetFieldData(object, row.field_tag, nullptr, &size) != 0) continue;
    std::vector<uint8_t> value(size ? size : 1);
    MExif_GetFieldData(object, row.field_tag, value.data(), &size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  HMSTREAM stream = OpenCopy(copy);
  if (!stream) return 0;

  ExifInfo* info = nullptr;
  if (MeGetExifInfo(stream, &info, 1) == 0) ReadEveryField(info);
  // Runs after a failed read too, which is why the pointer starts out null.
  MeFreeExifInfo(info);

  HMEXIF object = nullptr;
  if (MExif_Create(nullptr, &object) == 0) {
    if (MExif_InitFromStream(object, stream) == 0) {
      // The result is ignored on purpose of coverage: the fields are read back and both blocks
      // locked whether or not extended data was found.
      MExif_InitExtExifFromStream(object, stream);
      ReadEveryObjectField(object);
      MByte* locked = nullptr;
      MLong locked_size = 0;
      MExif_LockExifData(object, &locked, &locked_size);
      MExif_LockExtExifData(object, &locked, &locked_size);
      MExif_UnLockExifData(object);
      MExif_UnLockExtExifData(object);
    }
    MExif_Destroy(object);
  }

  MByte* qztk = nullptr;
  MLong qztk_size = 0;
  if (MeReadQZTKFormStream(stream, &qztk, &qztk_size) == 0) {
    QZTKInfo* info4097 = nullptr;
    MeCreateQZTKInfo(&info4097, qztk, qztk_size);
    // The parsed info goes first and the bytes it was made from after it, so the info never
    // outlives its source block.
    MeDestoryQZTKInfo(info4097);
    MeFreeExifData(qztk);
  }
  QZTKInfo* parsed = nullptr;
  // Here the whole input is taken as the block itself, so the parser also sees bytes in which the
  // stream reader would find nothing.
  MeCreateQZTKInfo(&parsed, copy.data(), static_cast<MLong>(copy.size()));
  MeDestoryQZTKInfo(parsed);

  MByte* thumb = nullptr;
  MLong thumb_size = 0;
  if (MeGetThumbnailData(stream, &thumb, &thumb_size) == 0 && thumb_size > 0) {
    // Touches both ends of the returned range, so a size larger than the allocation shows up under
    // a sanitizer. The volatile sink keeps the reads from being optimised away, and the size test
    // above rules out index -1.
    volatile uint8_t sink = thumb[0] ^ thumb[thumb_size - 1];
    (void)sink;
  }
  MeFreeThumbnailData(thumb);

  MByte* payload = nullptr;
  MLong payload_size = 0;
  if (MeGetExternStreamData(stream, &payload, &payload_size) == 0) MMemFree(nullptr, payload);

  MByte* block = nullptr;
  MLong block_size = 0;
  if (MeGetExifData(stream, &block, &block_size) == 0 && block) {
    for (MWord id : {0, 1}) {
      MByte* tagged = nullptr;
      MLong tagged_size = 0, total = 0;
      if (MeReadExifApp2(block, block_size, id, &tagged, &tagged_size, &total) == 0) MeFreeExifData(tagged);
    }
    // The changes come after the APP2 reads, which thus see the block as gathered. The replacement
    // takes the addresses of pointer and size, so the free below must use their current values.
    MeReplaceImageSize(block, block_size, 4000, 3000);
    // Only the JPEG start and end markers, with no image between them.
    const MByte new_thumb[] = {0xFF, 0xD8, 0xFF, 0xD9};
    MeReplaceThumbnailInExif(&block, &block_size, new_thumb, sizeof new_thumb);
  }
  MeFreeExifData(block);
  MStreamClose(stream);
  return 0;
}
