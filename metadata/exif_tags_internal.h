// The one tag table of the EXIF record: for every field its tag number and
// directory, how callers reach it, how it is stored, its size, the TIFF types
// the reader accepts for it and its exiftool name. The reader, field access,
// the writer and the command-line tool all work from these rows.
#ifndef ZUL_METADATA_EXIF_TAGS_INTERNAL_H
#define ZUL_METADATA_EXIF_TAGS_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "metadata/exif_info_internal.h"

namespace zul::meta {

// TIFF 6.0 field types (section 2, "IFD Entry").
enum TiffType : uint16_t {
  kTiffByte = 1,
  kTiffAscii = 2,
  kTiffShort = 3,
  kTiffLong = 4,
  kTiffRational = 5,
  kTiffUndefined = 7,
  kTiffSLong = 9,
  kTiffSRational = 10,
};

constexpr uint16_t TypeBit(TiffType t) { return static_cast<uint16_t>(1u << t); }

// Accepted-type sets of the reader.
constexpr uint16_t kTypesInteger =
    TypeBit(kTiffByte) | TypeBit(kTiffShort) | TypeBit(kTiffLong) | TypeBit(kTiffSLong);
constexpr uint16_t kTypesInteger8 = kTypesInteger | TypeBit(kTiffUndefined);
constexpr uint16_t kTypesGpsRef = kTypesInteger8 | TypeBit(kTiffAscii);
constexpr uint16_t kTypesRational = TypeBit(kTiffRational) | TypeBit(kTiffSRational);
constexpr uint16_t kTypesBytes = TypeBit(kTiffByte) | TypeBit(kTiffAscii) | TypeBit(kTiffUndefined);

enum class Ifd : uint8_t { kIfd0, kExif, kInterop, kGps, kIfd1 };

// How field access (MeGetExifFieldData / MeSetExifFieldData) reaches a row.
enum class Access : uint8_t {
  kFixed,     // exactly `size` bytes, read and write
  kReadOnly,  // exactly `size` bytes, set only by the reader
  kText,      // NUL-terminated text, size = length + 1
  kArray,     // ISOSpeedRatings: 2 bytes per value
  kBytes,     // MakerNote: presence-count bytes
  kNone,      // not reachable by tag (GPSInfoIFDPointer, thumbnail fields)
};

// How the record stores a row's value.
enum class Form : uint8_t {
  kU8,
  kChar,       // GPS references: the first character of the value
  kU16,
  kU16Pair,    // SubjectLocation
  kU32,
  kRational,
  kSRational,
  kRational3,  // GPS coordinates
  kBytes4,     // versions, ComponentsConfiguration
  kDate20,     // 20 characters, copied only when the count is exactly 20
  kText,
  kCodedText,  // UserComment, GPSAreaInformation: 8-byte character code first
  kInteropIndex,
  kIsoArray,
  kMakerNote,
};

struct TagInfo {
  uint32_t field_tag;  // the tag callers name; the TIFF number but for Interop
  uint16_t number;     // tag number inside its directory
  uint16_t alias;      // byte-swapped number the reader also accepts, or 0
  Ifd ifd;
  Access access;
  Form form;
  uint8_t size;        // bytes of a fixed or read-only field
  uint16_t types;      // accepted TIFF types (TypeBit set)
  uint16_t offset;     // of the field inside ExifInfo
  const char* name;    // exiftool's tag name; the group is GroupName(ifd)
};

// Rows with a presence slot come first, the slot being the row index.
constexpr int kTagCount = kPresenceSlots + 3;
extern const TagInfo kTagTable[kTagCount];

// exiftool's -G1 group of a directory: IFD0, ExifIFD, InteropIFD, GPS, IFD1.
const char* GroupName(Ifd ifd);

// The row a caller's field tag names among the slot rows, or null.
const TagInfo* FindFieldTag(uint32_t field_tag);

// The row of a directory entry (aliases included), or null for a tag the
// record does not hold.
const TagInfo* FindDirectoryTag(Ifd ifd, uint16_t number);

inline int SlotOf(const TagInfo* row) {
  const ptrdiff_t index = row - kTagTable;
  return index < kPresenceSlots ? static_cast<int>(index) : -1;
}

template <typename T>
T* FieldOf(ExifInfo* info, const TagInfo* row) {
  return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(info) + row->offset);
}

template <typename T>
const T* FieldOf(const ExifInfo* info, const TagInfo* row) {
  return reinterpret_cast<const T*>(reinterpret_cast<const unsigned char*>(info) + row->offset);
}

}  // namespace zul::meta

#endif  // ZUL_METADATA_EXIF_TAGS_INTERNAL_H
