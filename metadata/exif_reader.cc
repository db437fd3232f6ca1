// The EXIF directory reader: finds the EXIF APP1 segment of a JPEG stream
// and reads IFD0, the EXIF IFD, the Interoperability IFD, the GPS IFD and
// IFD1 (EXIF 2.2, section 4.6) into the record. Tags outside the tag table
// are dropped; a tag whose type or count the record cannot hold is skipped.
#include <cstring>

#include "metadata/exif_record_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"
#include "metadata/tiff_reader_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

// A directory walk goes on (kOk), stops early keeping what it read (a
// structural cause), or fails the whole read (FailsRead).
bool FailsRead(ReadCause cause) {
  return cause == ReadCause::kNoMemory || cause == ReadCause::kValueTooLarge ||
         cause == ReadCause::kEmptyValue;
}

// The 8-byte character code of a coded text (EXIF 2.2, 4.6.6, table 6), or
// the first bytes of InteropIndex, compared with "Unicode" ignoring case as
// a NUL-terminated string of at most `n` bytes.
bool IsUnicodeCode(const uint8_t* bytes, uint64_t n) {
  static constexpr char kUnicode[] = "unicode";
  uint64_t i = 0;
  for (; i < n && bytes[i] != 0; ++i) {
    if (i >= 7) return false;
    uint8_t c = bytes[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(kUnicode[i])) return false;
  }
  return i == 7;
}

// Replaces an owned text field with a copy of `n` bytes and a terminator.
bool StoreText(char** field, const uint8_t* bytes, uint64_t n) {
  auto* copy = static_cast<char*>(MetaAlloc(n + 1));
  if (!copy) return false;
  if (n) std::memcpy(copy, bytes, static_cast<size_t>(n));
  copy[n] = 0;
  MetaFree(*field);
  *field = copy;
  return true;
}

uint32_t ElementOrZero(const TiffReader& tiff, const TiffEntry& e, uint32_t i) {
  uint32_t v = 0;
  tiff.Element(e, i, &v);
  return v;
}

template <typename R>
R RationalOf(const TiffReader& tiff, const TiffEntry& e, uint32_t i) {
  uint32_t num = 0;
  uint32_t den = 0;
  tiff.RationalElement(e, i, &num, &den);
  return R{static_cast<decltype(R::num)>(num), static_cast<decltype(R::den)>(den)};
}

// Stores one entry whose row and type are known. The presence count gets
// the value size, or 1 for a fixed field.
ReadCause StoreEntry(const TiffReader& tiff, const TiffEntry& e, const TagInfo* row, ExifInfo* info) {
  if (!tiff.ValueInside(e)) return ReadCause::kOffsetOutside;
  const uint8_t* bytes = tiff.ValueBytes(e);
  const uint64_t size = e.value_size;
  const int slot = SlotOf(row);
  MWord presence = 1;
  switch (row->form) {
    case Form::kU8:
    case Form::kChar:
      if (e.count < 1) return ReadCause::kOk;
      *FieldOf<MByte>(info, row) = static_cast<MByte>(ElementOrZero(tiff, e, 0));
      break;
    case Form::kU16:
      if (e.count < 1) return ReadCause::kOk;
      *FieldOf<MWord>(info, row) = static_cast<MWord>(ElementOrZero(tiff, e, 0));
      break;
    case Form::kU16Pair:
      if (e.count < 2) return ReadCause::kOk;
      FieldOf<MWord>(info, row)[0] = static_cast<MWord>(ElementOrZero(tiff, e, 0));
      FieldOf<MWord>(info, row)[1] = static_cast<MWord>(ElementOrZero(tiff, e, 1));
      break;
    case Form::kU32:
      if (e.count < 1) return ReadCause::kOk;
      *FieldOf<MDWord>(info, row) = ElementOrZero(tiff, e, 0);
      break;
    case Form::kRational:
      if (e.count < 1) return ReadCause::kOk;
      *FieldOf<Rational>(info, row) = RationalOf<Rational>(tiff, e, 0);
      break;
    case Form::kSRational:
      if (e.count < 1) return ReadCause::kOk;
      *FieldOf<SRational>(info, row) = RationalOf<SRational>(tiff, e, 0);
      break;
    case Form::kRational3:
      if (e.count < 3) return ReadCause::kOk;
      for (uint32_t i = 0; i < 3; ++i) FieldOf<Rational>(info, row)[i] = RationalOf<Rational>(tiff, e, i);
      break;
    case Form::kBytes4:
      if (e.count < 4) return ReadCause::kOk;
      std::memcpy(FieldOf<MByte>(info, row), bytes, 4);
      break;
    case Form::kDate20:
      // Copied only at its exact size; present either way.
      if (e.count == 20) std::memcpy(FieldOf<char>(info, row), bytes, 20);
      presence = 20;
      break;
    case Form::kText:
      if (e.count < 1) return ReadCause::kOk;
      if (!StoreText(FieldOf<char*>(info, row), bytes, size)) return ReadCause::kNoMemory;
      presence = SaturatedCount(size);
      break;
    case Form::kCodedText:
      if (e.count < 1) return ReadCause::kOk;
      presence = SaturatedCount(size);
      if (size >= 8 && !IsUnicodeCode(bytes, 8) &&
          !StoreText(FieldOf<char*>(info, row), bytes + 8, size - 8)) {
        return ReadCause::kNoMemory;
      }
      break;
    case Form::kInteropIndex:
      if (e.count < 1 || IsUnicodeCode(bytes, size < 8 ? size : 8)) return ReadCause::kOk;
      if (size >= 5 && size <= 7) {
        info->wPresence[slot] = 0;
        return ReadCause::kOk;
      }
      if (!StoreText(FieldOf<char*>(info, row), size >= 8 ? bytes + 8 : bytes, size >= 8 ? size - 8 : size)) {
        return ReadCause::kNoMemory;
      }
      presence = SaturatedCount(size);
      break;
    case Form::kIsoArray: {
      if (e.count == 0) return ReadCause::kEmptyValue;
      if (e.count > 0xFFFF) return ReadCause::kOk;
      auto* values = static_cast<MWord*>(MetaAlloc(uint64_t{2} * e.count));
      if (!values) return ReadCause::kNoMemory;
      for (uint32_t i = 0; i < e.count; ++i) values[i] = static_cast<MWord>(ElementOrZero(tiff, e, i));
      MWord** field = FieldOf<MWord*>(info, row);
      MetaFree(*field);
      *field = values;
      presence = static_cast<MWord>(e.count);
      break;
    }
    case Form::kMakerNote: {
      if (size < 1 || size > 0xFFFF) return ReadCause::kOk;
      auto* note = static_cast<MByte*>(MetaAlloc(size + 1));
      if (!note) return ReadCause::kNoMemory;
      std::memcpy(note, bytes, static_cast<size_t>(size));
      note[size] = 0;
      MByte** field = FieldOf<MByte*>(info, row);
      MetaFree(*field);
      *field = note;
      presence = static_cast<MWord>(size);
      break;
    }
  }
  if (slot >= 0) info->wPresence[slot] = presence;
  return ReadCause::kOk;
}

// Reads one directory's known entries. `next` (when given) receives the
// next-directory offset behind the entries.
ReadCause WalkDirectory(TiffReader& tiff, Ifd ifd, uint64_t offset, ExifInfo* info, uint32_t* next) {
  TiffDirectory dir;
  if (!tiff.OpenDirectory(offset, &dir)) return tiff.cause();
  for (uint16_t i = 0; i < dir.count; ++i) {
    TiffEntry e;
    if (!tiff.ReadEntry(dir, i, &e)) return tiff.cause();
    if (TiffElementSize(e.type) == 0) continue;
    if (e.value_size > INT32_MAX) return ReadCause::kValueTooLarge;
    const TagInfo* row = FindDirectoryTag(ifd, e.tag);
    if (!row || !(row->types & TypeBit(static_cast<TiffType>(e.type)))) continue;
    const ReadCause stored = StoreEntry(tiff, e, row, info);
    if (stored != ReadCause::kOk) return stored;
  }
  if (next && !tiff.NextDirectoryOffset(dir, next)) return tiff.cause();
  return ReadCause::kOk;
}

// The offset a pointer tag holds, 0 when it is absent.
uint32_t PointerOf(ExifInfo* info, uint32_t tag) {
  const TagInfo* row = FindFieldTag(tag);
  return PresenceOf(info, row) ? *FieldOf<MDWord>(info, row) : 0;
}

// Finds the first APP1 by a byte scan and, when it is EXIF, reads its TIFF
// block into the record.
ReadCause ReadExifSegment(HMSTREAM stream, MLong kind, ExifInfo* info, ReadCause* stop) {
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return ReadCause::kSeekFailed;
  StreamSource source(stream, 0);
  SegmentWalker<StreamSource> walker(source);
  if (!walker.ExpectSoi()) return walker.cause();
  for (;;) {
    Segment segment;
    if (!walker.NextMarker(&segment, /*byte_scan=*/true)) return walker.cause();
    if (segment.marker == kMarkerDQT) return ReadCause::kNotFound;  // no EXIF before the tables
    if (!IsAppOrCom(segment.marker)) continue;                       // scan on after the marker
    if (!walker.ReadLength(&segment)) return walker.cause();
    if (segment.marker != kMarkerAPP1) {
      if (!walker.SkipPayload(segment)) return walker.cause();
      continue;
    }
    // The first APP1 decides: EXIF, or no EXIF at all. Its TIFF block must
    // hold at least one byte.
    if (segment.length <= 2 + sizeof kExifSignature) return ReadCause::kBadSignature;
    BoundedReader<StreamSource> payload = walker.Payload(segment);
    if (!TakeSignature(payload, kExifSignature)) {
      return payload.ok() ? ReadCause::kBadSignature : payload.cause();
    }
    const uint64_t size = payload.remaining();
    auto* block = static_cast<uint8_t*>(MetaAlloc(size));
    if (!block) return ReadCause::kNoMemory;
    ReadCause cause = ReadCause::kOk;
    if (!payload.Read(block, size)) {
      payload.RelabelShortRead(ReadCause::kTruncated);
      cause = payload.cause();
    } else if (kind != static_cast<MLong>(kRecordKindFull)) {
      cause = ReadCause::kBadArgument;
    } else {
      cause = ReadTiffBlock(block, size, info, stop);
    }
    MetaFree(block);
    return cause;
  }
}

}  // namespace

ReadCause ReadTiffBlock(const uint8_t* data, uint64_t size, ExifInfo* info, ReadCause* stop) {
  TiffReader tiff(data, size);
  uint32_t ifd0 = 0;
  uint32_t ifd1 = 0;
  ReadCause cause = tiff.FirstDirectoryOffset(&ifd0) ? WalkDirectory(tiff, Ifd::kIfd0, ifd0, info, &ifd1)
                                                     : ReadCause::kOffsetOutside;
  // The EXIF, Interoperability and GPS IFDs by their pointers, then IFD1 by
  // IFD0's next pointer; IFD1's own next pointer is never followed.
  const struct {
    Ifd ifd;
    uint32_t pointer_tag;  // 0: IFD0's next pointer
  } steps[] = {{Ifd::kExif, 34665}, {Ifd::kInterop, 40965}, {Ifd::kGps, 34853}, {Ifd::kIfd1, 0}};
  for (const auto& step : steps) {
    if (cause != ReadCause::kOk) break;
    const uint32_t offset = step.pointer_tag ? PointerOf(info, step.pointer_tag) : ifd1;
    if (offset != 0) cause = WalkDirectory(tiff, step.ifd, offset, info, nullptr);
  }
  if (FailsRead(cause)) return cause;
  *stop = cause;
  return ReadCause::kOk;
}

}  // namespace zul::meta

using namespace zul::meta;
using zul::ReadCause;

ZUL_CAPI MRESULT MeGetExifInfo(HMSTREAM hStream, ExifInfo** ppInfo, MLong lKind) {
  if (!ppInfo || !hStream) {
    if (ppInfo) *ppInfo = nullptr;
    return ResultOf(ReadCause::kBadArgument, Entry::kGetExifInfo);
  }
  *ppInfo = nullptr;
  ExifInfo* info = static_cast<ExifInfo*>(MetaAlloc(sizeof(ExifInfo), true));
  if (!info) return kMeErrNoMemory;
  info->dwKind = kRecordKindFull;  // so that a failure frees what was read
  ReadCause stop = ReadCause::kOk;
  const ReadCause cause = ReadExifSegment(hStream, lKind, info, &stop);
  if (cause != ReadCause::kOk) {
    MeFreeExifInfo(info);
    return ResultOf(cause, Entry::kGetExifInfo);
  }
  NoteReadCause(stop);  // a walk that ended early keeps what it read
  *ppInfo = info;
  return kMeOk;
}
