// The EXIF writer. The TIFF data is little-endian, and its parts stand in a
// fixed order, each directory followed by its value area:
//
//   header | IFD0 + values | EXIF IFD + values | Interoperability area |
//   GPS IFD + values | IFD1, its two resolutions, the thumbnail
//
// The Interoperability area (18 bytes) and the GPS IFD's count and next
// words (6 bytes) are reserved as zeros when those directories are absent.
// Every size is known from the record before a byte is written, so the block
// is sized by the same rules that fill it and allocated once, zeroed. Entries
// are 12 bytes (TIFF 6.0, section 2), in ascending tag order; values of four
// bytes or fewer stand left-justified in the entry.
#include "metadata/exif_writer_internal.h"

#include <cstring>

#include "metadata/byte_order_internal.h"
#include "metadata/exif_tags_internal.h"
#include "metadata/meta_mem_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr MRESULT kResultBadArgument = 2;
constexpr MRESULT kResultNoMemory = 4;

constexpr uint32_t kApp1Header = 10;       // FF E1, length, "Exif" 00 00
constexpr uint32_t kTiffHeader = 8;        // "II", 42, IFD0 at 8
constexpr uint32_t kIfd1Entries = 9;
constexpr uint32_t kIfd1Size = 2 + 12 * kIfd1Entries + 4;
constexpr uint32_t kThumbnailStart = kIfd1Size + 16;  // behind the two resolutions
constexpr uint32_t kThumbnailPadding = 20;            // zeros ending the segment
constexpr uint32_t kEmptyInteropArea = 18;
constexpr uint32_t kMakerNotePadding = 8;
constexpr uint8_t kPlaceholderThumbnail[10] = {};
constexpr char kAsciiCode[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
constexpr Rational kThumbResolution = {72, 1};

// An entry to write: tag, type and count, and where its value comes from:
// `elements` host-order numbers of `width` bytes at `data` (or the one
// number `scalar`), after the 8-byte character code for coded texts.
struct DirEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint64_t count = 0;  // checked against the segment limit before it is written
  const void* data = nullptr;
  uint32_t scalar = 0;
  uint8_t width = 1;
  uint64_t elements = 1;
  bool coded = false;
  bool out_of_line = false;  // the maker note goes to the value area whatever its size
  uint32_t padding = 0;      // zeros behind the value in the value area

  uint64_t ValueSize() const { return count * TypeSize(type); }
  bool InValueArea() const { return out_of_line || ValueSize() > 4; }
  uint64_t AreaBytes() const { return InValueArea() ? ValueSize() + padding : 0; }

  static uint32_t TypeSize(uint16_t type) {
    switch (type) {
      case kTiffShort: return 2;
      case kTiffLong:
      case kTiffSLong: return 4;
      case kTiffRational:
      case kTiffSRational: return 8;
      default: return 1;
    }
  }
};

// At most one entry per tag-table row of a directory.
constexpr int kMaxEntries = kPresenceSlots;

struct Directory {
  DirEntry entries[kMaxEntries];
  int count = 0;
  uint64_t area = 0;  // bytes of the value area

  DirEntry& Add(const DirEntry& entry) {
    DirEntry& added = entries[count++] = entry;
    area += added.AreaBytes();
    return added;
  }
  uint64_t TableBytes() const { return 2 + uint64_t{12} * count + 4; }
};

// --- Which entries the record gives ---------------------------------------

bool Present(const ExifInfo* info, const TagInfo& row) {
  const int slot = SlotOf(&row);
  return slot >= 0 && info->wPresence[slot] != 0;
}

bool Deleted(const ExifInfo* info, const TagInfo& row) {
  const int slot = SlotOf(&row);
  return slot >= 0 && info->dwDeleteFlag[slot] != 0;
}

// The few tags whose delete flag leaves them out of the output.
bool HonoursDeleteFlag(uint16_t tag) {
  switch (tag) {
    case 33434: case 34855: case 37377: case 37378: case 37379: case 37380: case 37385: return true;
    default: return false;
  }
}

// Tags written when nonzero or merely present (a caller may set them to 0).
bool WrittenWhenPresent(uint16_t tag) {
  return tag == 37384 || tag == 37385 || (tag >= 41985 && tag <= 41994);
}

// EXIF tags the record holds that the writer does not write.
bool NotWritten(uint16_t tag) { return tag == 34856 || tag == 40964 || tag == 41484; }

DirEntry Scalar(uint16_t tag, uint16_t type, uint32_t value) {
  DirEntry e;
  e.tag = tag;
  e.type = type;
  e.count = 1;
  e.scalar = value;
  e.width = static_cast<uint8_t>(DirEntry::TypeSize(type));
  return e;
}

DirEntry Elements(uint16_t tag, uint16_t type, uint64_t count, const void* data, uint8_t width, uint64_t elements) {
  DirEntry e;
  e.tag = tag;
  e.type = type;
  e.count = count;
  e.data = data;
  e.width = width;
  e.elements = elements;
  return e;
}

// The entry a tag-table row gives, with whether the record asks for it.
// Pointer entries get their offsets after the layout is known.
bool EntryFor(const ExifInfo* info, const TagInfo& row, DirEntry* out) {
  const uint16_t tag = row.number;
  const bool gps = row.ifd == Ifd::kGps;
  bool write = false;
  switch (row.form) {
    case Form::kU8: {
      const uint8_t v = *FieldOf<uint8_t>(info, &row);
      write = gps ? Present(info, row) : v != 0;
      *out = Scalar(tag, gps ? kTiffByte : kTiffUndefined, v);
      break;
    }
    case Form::kChar:  // the reference character and a terminating zero
      write = Present(info, row);
      *out = Elements(tag, kTiffAscii, 2, FieldOf<char>(info, &row), 1, 1);
      break;
    case Form::kU16: {
      const uint16_t v = *FieldOf<uint16_t>(info, &row);
      write = v != 0 || (WrittenWhenPresent(tag) && Present(info, row));
      *out = Scalar(tag, kTiffShort, v);
      break;
    }
    case Form::kU16Pair: {
      const uint16_t* v = FieldOf<uint16_t>(info, &row);
      write = v[1] != 0;
      *out = Elements(tag, kTiffShort, 2, v, 2, 2);
      break;
    }
    case Form::kU32: {
      if (tag == 34665 || tag == 34853 || tag == 40965 || row.ifd == Ifd::kIfd1) return false;
      const uint32_t v = *FieldOf<uint32_t>(info, &row);  // ResolutionUnit, MeteringMode
      write = v != 0;
      *out = Scalar(tag, kTiffShort, v & 0xFFFF);
      break;
    }
    case Form::kRational:
    case Form::kSRational: {
      const Rational* v = FieldOf<Rational>(info, &row);
      write = gps ? Present(info, row) : v->den != 0 || (WrittenWhenPresent(tag) && Present(info, row));
      *out = Elements(tag, row.form == Form::kRational ? kTiffRational : kTiffSRational, 1, v, 4, 2);
      break;
    }
    case Form::kRational3:
      write = Present(info, row);
      *out = Elements(tag, kTiffRational, 3, FieldOf<Rational>(info, &row), 4, 6);
      break;
    case Form::kBytes4: {
      const uint8_t* v = FieldOf<uint8_t>(info, &row);
      if (tag == 36864) write = v[0] != 0;                   // ExifVersion
      else if (tag == 40960) write = v[0] != 0 || v[1] != 0;  // FlashpixVersion
      else if (gps) write = Present(info, row);               // GPSVersionID
      else write = true;  // ComponentsConfiguration, InteroperabilityVersion
      *out = Elements(tag, gps ? kTiffByte : kTiffUndefined, 4, v, 1, 4);
      break;
    }
    case Form::kDate20: {
      const char* v = FieldOf<char>(info, &row);
      write = v[0] != 0;
      *out = Elements(tag, kTiffAscii, 20, v, 1, 20);
      break;
    }
    case Form::kText:
    case Form::kInteropIndex: {
      const char* v = *FieldOf<char*>(info, &row);
      write = v != nullptr && !(v[0] == 0 && (tag == 271 || tag == 272 || tag == 305));
      if (!write) return false;
      const uint64_t length = std::strlen(v);
      *out = Elements(tag, kTiffAscii, length + 1, v, 1, length + 1);
      break;
    }
    case Form::kCodedText: {  // "ASCII" code, then the text without terminator
      const char* v = *FieldOf<char*>(info, &row);
      if (v == nullptr) return false;
      const uint64_t length = std::strlen(v);
      *out = Elements(tag, kTiffUndefined, sizeof(kAsciiCode) + length, v, 1, length);
      out->coded = true;
      write = true;
      break;
    }
    case Form::kIsoArray: {
      const uint16_t* v = *FieldOf<uint16_t*>(info, &row);
      const uint32_t count = info->wPresence[SlotOf(&row)];
      write = v != nullptr && count > 0;  // a zero count would not read back
      *out = Elements(tag, kTiffShort, count, v, 2, count);
      break;
    }
    case Form::kMakerNote: {
      const uint8_t* v = *FieldOf<uint8_t*>(info, &row);
      const uint32_t count = info->wPresence[SlotOf(&row)];
      write = v != nullptr && count > 0;
      *out = Elements(tag, kTiffUndefined, count, v, 1, count);
      out->out_of_line = true;
      out->padding = kMakerNotePadding;
      break;
    }
  }
  if (HonoursDeleteFlag(tag) && Deleted(info, row)) return false;
  return write;
}

// The directory's entries from the rows of the tag table, in table order,
// which is ascending tag order within each directory.
void Collect(const ExifInfo* info, Ifd ifd, Directory* dir) {
  for (int i = 0; i < kPresenceSlots; ++i) {
    const TagInfo& row = kTagTable[i];
    if (row.ifd != ifd || (ifd == Ifd::kExif && NotWritten(row.number))) continue;
    DirEntry entry;
    if (EntryFor(info, row, &entry)) dir->Add(entry);
    // The pointers stand where their tags sort; values are set later.
    if (row.number == 34665 && ifd == Ifd::kIfd0) dir->Add(Scalar(34665, kTiffLong, 0));
    if (row.number == 34853 && ifd == Ifd::kIfd0 && bExistGps(info)) dir->Add(Scalar(34853, kTiffLong, 0));
    if (row.number == 40965 && bExistInteroperabilty(info)) dir->Add(Scalar(40965, kTiffLong, 0));
  }
}

void SetPointer(Directory* dir, uint16_t tag, uint64_t offset) {
  for (int i = 0; i < dir->count; ++i) {
    if (dir->entries[i].tag == tag) dir->entries[i].scalar = static_cast<uint32_t>(offset);
  }
}

// --- Writing --------------------------------------------------------------

void PutValue(uint8_t* p, const DirEntry& e) {
  if (e.coded) {
    std::memcpy(p, kAsciiCode, sizeof(kAsciiCode));
    p += sizeof(kAsciiCode);
  }
  if (e.data == nullptr) {
    if (e.width == 2) PutLE16(p, e.scalar);
    else if (e.width == 4) PutLE32(p, e.scalar);
    else p[0] = static_cast<uint8_t>(e.scalar);
    return;
  }
  const auto* src = static_cast<const uint8_t*>(e.data);
  for (uint64_t i = 0; i < e.elements; ++i) {
    if (e.width == 1) {
      p[i] = src[i];
    } else if (e.width == 2) {
      uint16_t v;
      std::memcpy(&v, src + 2 * i, 2);
      PutLE16(p + 2 * i, v);
    } else {
      uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      PutLE32(p + 4 * i, v);
    }
  }
}

// Writes a directory at `offset` of the TIFF data, its value area behind it.
void PutDirectory(uint8_t* tiff, uint64_t offset, const Directory& dir, uint32_t next) {
  uint8_t* p = tiff + offset;
  PutLE16(p, static_cast<uint32_t>(dir.count));
  uint64_t area = offset + dir.TableBytes();
  for (int i = 0; i < dir.count; ++i) {
    const DirEntry& e = dir.entries[i];
    uint8_t* entry = p + 2 + 12 * i;
    PutLE16(entry, e.tag);
    PutLE16(entry + 2, e.type);
    PutLE32(entry + 4, static_cast<uint32_t>(e.count));
    if (e.InValueArea()) {
      PutLE32(entry + 8, static_cast<uint32_t>(area));
      PutValue(tiff + area, e);
      area += e.AreaBytes();
    } else {
      PutValue(entry + 8, e);
    }
  }
  PutLE32(p + 2 + 12 * dir.count, next);
}

void PutFpxrSegments(uint8_t* out, const MByte* payload, uint64_t size) {
  for (uint32_t index = 0; size > 0; ++index) {
    const uint32_t chunk = size > kFpxrChunk ? kFpxrChunk : static_cast<uint32_t>(size);
    out[0] = 0xFF;
    out[1] = 0xE2;
    PutBE16(out + 2, chunk + kFpxrHeader - 2);
    std::memcpy(out + 4, "FPXR", 4);
    out[10] = 0x02;
    PutLE16(out + 11, index);
    std::memcpy(out + kFpxrHeader, payload, chunk);
    out += kFpxrHeader + chunk;
    payload += chunk;
    size -= chunk;
  }
}

}  // namespace

bool bExistGps(const ExifInfo* info) {
  for (int i = 0; i < kPresenceSlots; ++i) {
    const TagInfo& row = kTagTable[i];
    if (row.ifd == Ifd::kGps && row.number <= 6 && info->wPresence[i] != 0) return true;
  }
  return false;
}

bool bExistInteroperabilty(const ExifInfo* info) {
  return info->wPresence[SlotOf(FindFieldTag(ME_TAG_INTEROP_INDEX))] != 0 ||
         info->wPresence[SlotOf(FindFieldTag(40965))] != 0;
}

bool WritesEntry(const ExifInfo* info, const TagInfo& row) {
  if (row.ifd == Ifd::kExif && NotWritten(row.number)) return false;
  if (row.ifd == Ifd::kInterop && !bExistInteroperabilty(info)) return false;
  if (row.ifd == Ifd::kGps && !bExistGps(info)) return false;
  DirEntry entry;
  return EntryFor(info, row, &entry);
}

MRESULT _MakeExif1EX(const ExifInfo* info, const MByte* thumb, MLong thumb_size, const MByte* payload,
                     MLong payload_size, MByte** block, MLong* block_size) {
  if (block != nullptr) *block = nullptr;
  if (block_size != nullptr) *block_size = 0;
  if (info == nullptr || block == nullptr || block_size == nullptr || info->dwKind != kRecordKindFull ||
      thumb_size < 0 || payload_size < 0) {
    return kResultBadArgument;
  }
  const bool with_thumb = thumb != nullptr && thumb_size > 0;
  const uint64_t fpxr_bytes = payload != nullptr ? uint64_t(payload_size) : 0;

  // Sizing, by the rules the writing below follows.
  Directory ifd0, exif, interop, gps;
  Collect(info, Ifd::kIfd0, &ifd0);
  Collect(info, Ifd::kExif, &exif);
  const bool with_interop = bExistInteroperabilty(info);
  if (with_interop) Collect(info, Ifd::kInterop, &interop);
  const bool with_gps = bExistGps(info);  // GPSAreaInformation alone makes no GPS IFD
  if (with_gps) Collect(info, Ifd::kGps, &gps);

  const uint64_t e = kTiffHeader + ifd0.TableBytes() + ifd0.area;
  const uint64_t i = e + exif.TableBytes() + exif.area;
  const uint64_t interop_bytes = with_interop ? interop.TableBytes() + interop.area : kEmptyInteropArea;
  const uint64_t g = i + interop_bytes;
  const uint64_t t = g + gps.TableBytes() + gps.area;
  const uint64_t thumb_bytes = with_thumb ? kThumbnailStart + uint64_t(thumb_size) + kThumbnailPadding : 0;
  const uint64_t app1 = kApp1Header + t + thumb_bytes;
  if (app1 - 2 > kMaxSegmentLength) return kResultBadArgument;
  const uint64_t segments = (fpxr_bytes + kFpxrChunk - 1) / kFpxrChunk;
  const uint64_t total = app1 + fpxr_bytes + kFpxrHeader * segments;
  if (total > INT32_MAX) return kResultBadArgument;

  auto* out = static_cast<uint8_t*>(MetaAlloc(total, true));
  if (out == nullptr) return kResultNoMemory;

  out[0] = 0xFF;
  out[1] = 0xE1;
  PutBE16(out + 2, static_cast<uint32_t>(app1 - 2));
  std::memcpy(out + 4, "Exif", 4);
  uint8_t* tiff = out + kApp1Header;
  std::memcpy(tiff, "II*\0", 4);
  PutLE32(tiff + 4, kTiffHeader);

  SetPointer(&ifd0, 34665, e);
  SetPointer(&ifd0, 34853, g);
  SetPointer(&exif, 40965, i);
  PutDirectory(tiff, kTiffHeader, ifd0, with_thumb ? static_cast<uint32_t>(t) : 0);
  PutDirectory(tiff, e, exif, 0);
  if (with_interop) PutDirectory(tiff, i, interop, 0);
  if (with_gps) PutDirectory(tiff, g, gps, 0);

  if (with_thumb) {
    Directory ifd1;
    ifd1.Add(Scalar(256, kTiffLong, info->dwThumbnailWidth));
    ifd1.Add(Scalar(257, kTiffLong, info->dwThumbnailLength));
    ifd1.Add(Scalar(259, kTiffShort, 6));  // JPEG compression
    ifd1.Add(Scalar(274, kTiffShort, info->wThumbnailOrientation ? info->wThumbnailOrientation : 1));
    ifd1.Add(Elements(282, kTiffRational, 1, &kThumbResolution, 4, 2));
    ifd1.Add(Elements(283, kTiffRational, 1, &kThumbResolution, 4, 2));
    ifd1.Add(Scalar(296, kTiffShort, 2));  // inches
    ifd1.Add(Scalar(513, kTiffLong, static_cast<uint32_t>(t + kThumbnailStart)));
    ifd1.Add(Scalar(514, kTiffLong, static_cast<uint32_t>(thumb_size)));
    PutDirectory(tiff, t, ifd1, 0);
    std::memcpy(tiff + t + kThumbnailStart, thumb, static_cast<size_t>(thumb_size));
  }
  if (fpxr_bytes > 0) PutFpxrSegments(out + app1, payload, fpxr_bytes);
  *block = out;
  *block_size = static_cast<MLong>(total);
  return 0;
}

MRESULT _MakeExif1(const ExifInfo* info, const MByte* thumb, MLong thumb_size, MByte** block, MLong* block_size) {
  return _MakeExif1EX(info, thumb, thumb_size, nullptr, 0, block, block_size);
}

}  // namespace zul::meta

ZUL_CAPI MRESULT MeMakeExifDataEx(ExifInfo* pInfo, const MByte* pThumb, MLong lThumbSize, MByte** ppData,
                                  MLong* plSize) {
  return zul::meta::_MakeExif1(pInfo, pThumb, lThumbSize, ppData, plSize);
}

ZUL_CAPI MRESULT MeMakeExifData(ExifInfo* pInfo, MBool bThumbPlaceholder, MByte** ppData, MLong* plSize) {
  using zul::meta::kPlaceholderThumbnail;
  return bThumbPlaceholder ? zul::meta::_MakeExif1(pInfo, kPlaceholderThumbnail, sizeof(kPlaceholderThumbnail),
                                                   ppData, plSize)
                           : zul::meta::_MakeExif1(pInfo, nullptr, 0, ppData, plSize);
}

ZUL_CAPI MRESULT MeMakeExifDataWithExternStream(ExifInfo* pInfo, const MByte* pThumb, MLong lThumbSize,
                                                const MByte* pPayload, MLong lPayloadSize, MByte** ppData,
                                                MLong* plSize) {
  return zul::meta::_MakeExif1EX(pInfo, pThumb, lThumbSize, pPayload, lPayloadSize, ppData, plSize);
}
