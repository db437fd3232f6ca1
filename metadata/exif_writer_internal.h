// The EXIF writer inside the library: the record to an APP1 EXIF segment
// (little-endian TIFF, a fixed arrangement of directories, optional IFD1
// thumbnail), followed by APP2 "FPXR" segments carrying an opaque payload.
// The EXIF object and the trailer writer build on these.
#ifndef ZUL_METADATA_EXIF_WRITER_INTERNAL_H
#define ZUL_METADATA_EXIF_WRITER_INTERNAL_H

#include <cstdint>

#include "metadata/exif_info_internal.h"
#include "metadata/exif_tags_internal.h"

namespace zul::meta {

// Payload bytes per APP2 "FPXR" segment and the bytes each segment adds.
constexpr uint32_t kFpxrChunk = 65518;
constexpr uint32_t kFpxrHeader = 17;

// Whether the record has GPS data (any of GPS tags 0 to 6 present) or an
// Interoperability IFD to write.
bool bExistGps(const ExifInfo* info);
bool bExistInteroperabilty(const ExifInfo* info);

// Whether the writer writes the entry of a tag-table row for this record.
bool WritesEntry(const ExifInfo* info, const TagInfo& row);

// Builds the block into one new allocation freed with MeFreeExifData: 0;
// 2 for a kind-0 record, a negative length, or an APP1 whose length field
// would pass 65535 (nothing is dropped to make it fit); 4 no memory.
MRESULT _MakeExif1EX(const ExifInfo* info, const MByte* thumb, MLong thumb_size, const MByte* payload,
                     MLong payload_size, MByte** block, MLong* block_size);
MRESULT _MakeExif1(const ExifInfo* info, const MByte* thumb, MLong thumb_size, MByte** block,
                   MLong* block_size);

}  // namespace zul::meta

#endif  // ZUL_METADATA_EXIF_WRITER_INTERNAL_H
