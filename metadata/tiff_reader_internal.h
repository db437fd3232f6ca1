// The one bounded reader of TIFF structures (TIFF 6.0, section 2; EXIF 2.2,
// section 4.5) inside a block: the byte order, directories, entries and the
// elements of their values. Every access is checked in 64 bits against the
// block (an offset plus a size never wraps); entry i is read only when the
// count and entries 0..i lie in the block, element i only when i < count of
// an accepted type. A directory offset met a second time is refused, so a
// walk over directories that point at each other ends.
#ifndef ZUL_METADATA_TIFF_READER_INTERNAL_H
#define ZUL_METADATA_TIFF_READER_INTERNAL_H

#include <cstdint>

#include "metadata/exif_tags_internal.h"
#include "platform/bounded_reader_internal.h"

namespace zul::meta {

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint64_t value_size = 0;      // count x element size; 0 for an unknown type
  uint64_t value_position = 0;  // inline (inside the entry) or the offset
  uint64_t position = 0;        // of the entry's first byte
};

struct TiffDirectory {
  uint64_t offset = 0;
  uint16_t count = 0;
};

// Bytes per element of a TIFF type, 0 for a type the library does not read.
inline uint32_t TiffElementSize(uint16_t type) {
  switch (type) {
    case kTiffByte:
    case kTiffAscii:
    case kTiffUndefined: return 1;
    case kTiffShort: return 2;
    case kTiffLong:
    case kTiffSLong: return 4;
    case kTiffRational:
    case kTiffSRational: return 8;
    default: return 0;
  }
}

class TiffReader {
 public:
  // The block starts with the byte-order mark: "II" is little-endian,
  // anything else is taken as big-endian.
  TiffReader(const uint8_t* data, uint64_t size)
      : data_(data), size_(size), little_(size >= 2 && data[0] == 'I' && data[1] == 'I') {}

  bool little_endian() const { return little_; }
  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

  bool Holds(uint64_t offset, uint64_t length) const {
    return offset <= size_ && length <= size_ - offset;
  }

  bool U16At(uint64_t offset, uint16_t* out) const {
    if (!Holds(offset, 2)) return false;
    const uint8_t* p = data_ + offset;
    *out = little_ ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
    return true;
  }

  bool U32At(uint64_t offset, uint32_t* out) const {
    if (!Holds(offset, 4)) return false;
    const uint8_t* p = data_ + offset;
    *out = little_ ? (uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24)
                   : (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
    return true;
  }

  // The IFD0 offset, the 32-bit word at block offset 4.
  bool FirstDirectoryOffset(uint32_t* out) const { return U32At(4, out); }

  // Opens the directory at `offset`: its entry count must lie in the block
  // and the offset must not have been opened before.
  bool OpenDirectory(uint64_t offset, TiffDirectory* dir) {
    for (int i = 0; i < visited_count_; ++i) {
      if (visited_[i] == offset) return Fail(ReadCause::kDirectoryLoop);
    }
    if (!U16At(offset, &dir->count)) return Fail(ReadCause::kOffsetOutside);
    if (visited_count_ < kMaxDirectories) visited_[visited_count_++] = offset;
    dir->offset = offset;
    return true;
  }

  // Entry i of an open directory; the entry must lie in the block.
  bool ReadEntry(const TiffDirectory& dir, uint16_t i, TiffEntry* entry) {
    if (i >= dir.count) return Fail(ReadCause::kPastBound);
    const uint64_t position = dir.offset + 2 + uint64_t{12} * i;
    if (!Holds(position, 12)) return Fail(ReadCause::kOffsetOutside);
    U16At(position, &entry->tag);
    U16At(position + 2, &entry->type);
    U32At(position + 4, &entry->count);
    entry->position = position;
    entry->value_size = uint64_t{entry->count} * TiffElementSize(entry->type);
    if (entry->value_size <= 4) {
      entry->value_position = position + 8;
    } else {
      uint32_t offset = 0;
      U32At(position + 8, &offset);
      entry->value_position = offset;
    }
    return true;
  }

  // The next-directory word behind a directory's entries.
  bool NextDirectoryOffset(const TiffDirectory& dir, uint32_t* out) {
    const uint64_t position = dir.offset + 2 + uint64_t{12} * dir.count;
    return U32At(position, out) || Fail(ReadCause::kOffsetOutside);
  }

  // Whether the whole value of an entry lies in the block.
  bool ValueInside(const TiffEntry& entry) const {
    return Holds(entry.value_position, entry.value_size);
  }

  // Element i of an integer or byte value at its own width (BYTE, ASCII,
  // UNDEFINED, SHORT, LONG, SLONG); the value must lie in the block.
  bool Element(const TiffEntry& entry, uint32_t i, uint32_t* out) const {
    const uint32_t width = TiffElementSize(entry.type);
    if (i >= entry.count || width == 0 || width > 4 || !ValueInside(entry)) return false;
    const uint64_t at = entry.value_position + uint64_t{width} * i;
    if (width == 1) {
      *out = data_[at];
      return true;
    }
    if (width == 2) {
      uint16_t v = 0;
      U16At(at, &v);
      *out = v;
      return true;
    }
    return U32At(at, out);
  }

  // Element i of a RATIONAL or SRATIONAL value, as numerator and
  // denominator words.
  bool RationalElement(const TiffEntry& entry, uint32_t i, uint32_t* num, uint32_t* den) const {
    if (i >= entry.count || (entry.type != kTiffRational && entry.type != kTiffSRational) ||
        !ValueInside(entry)) {
      return false;
    }
    const uint64_t at = entry.value_position + uint64_t{8} * i;
    return U32At(at, num) && U32At(at + 4, den);
  }

  // The value's bytes as stored; only for an entry whose value lies inside.
  const uint8_t* ValueBytes(const TiffEntry& entry) const { return data_ + entry.value_position; }

  bool Fail(ReadCause cause) {
    if (cause_ == ReadCause::kOk) cause_ = cause;
    return false;
  }
  ReadCause cause() const { return cause_; }

 private:
  static constexpr int kMaxDirectories = 8;
  const uint8_t* data_;
  uint64_t size_;
  bool little_;
  uint64_t visited_[kMaxDirectories] = {};
  int visited_count_ = 0;
  ReadCause cause_ = ReadCause::kOk;
};

}  // namespace zul::meta

#endif  // ZUL_METADATA_TIFF_READER_INTERNAL_H
