// Record-level helpers shared by the reader, field access, the writer and
// the EXIF object: making and releasing records, presence counts, and
// reading a TIFF block (the payload of an EXIF APP1 after "Exif\0\0") into a
// record.
#ifndef ZUL_METADATA_EXIF_RECORD_INTERNAL_H
#define ZUL_METADATA_EXIF_RECORD_INTERNAL_H

#include <cstdint>

#include "metadata/exif_tags_internal.h"
#include "platform/bounded_reader_internal.h"
#include "zul/zul_types.h"

namespace zul::meta {

// A blank kind-1 record (the defaults of MeCreateExifInfo), or null.
ExifInfo* NewBlankExifInfo();

// Frees the texts, the ISOSpeedRatings array and the MakerNote of a kind-1
// record and clears their pointers.
void FreeOwnedParts(ExifInfo* info);

// Whether a row's field owns a heap block (texts, array, maker note).
bool OwnsBlock(const TagInfo* row);

inline MWord& PresenceOf(ExifInfo* info, const TagInfo* row) { return info->wPresence[SlotOf(row)]; }

// Presence counts are 16-bit; larger sizes saturate (only ISO and MakerNote
// counts are used as numbers, and both are refused above 65535).
inline MWord SaturatedCount(uint64_t n) { return static_cast<MWord>(n > 0xFFFF ? 0xFFFF : n); }

// Reads the TIFF block into `info`. A directory, entry or value outside the
// block or a directory met twice ends the walk with what was read so far:
// kOk, with that cause in *stop. A value that cannot be copied (kNoMemory),
// a zero-count ISOSpeedRatings (kEmptyValue) or a value size above INT32_MAX
// (kValueTooLarge) fails the read.
ReadCause ReadTiffBlock(const uint8_t* data, uint64_t size, ExifInfo* info, ReadCause* stop);

}  // namespace zul::meta

#endif  // ZUL_METADATA_EXIF_RECORD_INTERNAL_H
