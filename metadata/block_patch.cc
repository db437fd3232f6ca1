// Changes to a metadata block: the EXIF pixel dimensions, the IFD1
// thumbnail, and the payload gathered from APP2 "FPXR" segments.
#include <cstring>

#include "metadata/block_segments_internal.h"
#include "metadata/byte_order_internal.h"
#include "metadata/exif_writer_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/tiff_reader_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

// Edits or extracts data held in a block of whole JPEG segments. Both patching calls locate the
// TIFF data with FindExifApp1 and walk its directories through a TiffReader that ends where the
// APP1 segment ends. The image size is overwritten in place, while a new thumbnail needs a newly
// allocated block that takes the old one's place in the caller's pointer. The extraction call
// fetches its own block from the stream, checks and sizes it in one walk, then copies in a second.
// BlockSegments answers about the segment it returned last, so its payload must be examined before
// the next call to Next.
constexpr uint16_t kTagExifIfdPointer = 34665;
constexpr uint16_t kTagPixelXDimension = 40962;
constexpr uint16_t kTagPixelYDimension = 40963;
constexpr uint16_t kTagJpegInterchangeFormat = 513;
constexpr uint16_t kTagJpegInterchangeFormatLength = 514;
// A segment's length field leaves out the two marker bytes that kFpxrHeader includes, so
// subtracting this from the length gives the payload bytes behind the header.
constexpr uint32_t kFpxrMinLength = kFpxrHeader - 2;

// The TIFF data of the block's first EXIF APP1: where the segment and its
// TIFF data start, and the TIFF data's size.
struct ExifApp1 {
  // The three values are byte offsets from the start of the block. The segment offset is that of
  // the marker, with the length field two bytes on, and segment_end lies one past the last byte.
  uint64_t segment = 0;
  uint64_t segment_end = 0;
  uint64_t tiff = 0;
};

bool FindExifApp1(const MByte* block, uint64_t size, ExifApp1* app1) {
  BlockSegments segments(block, size);
  Segment segment;
  while (segments.Next(&segment)) {
    if (segment.marker != kMarkerAPP1) continue;
    // The search ends at the first APP1 whatever it holds: when that one lacks the EXIF signature,
    // a later EXIF segment is not looked for.
    if (!segments.StartsWith(segment, kExifSignature, sizeof(kExifSignature))) return false;
    app1->segment = segment.start;
    app1->segment_end = segment.start + segment.size();
    app1->tiff = segments.PayloadStart() + sizeof(kExifSignature);
    return true;
  }
  return false;
}

// Overwrites the first element of a SHORT or LONG entry.
void PutEntryValue(uint8_t* tiff, const TiffReader& reader, const TiffEntry& entry, uint32_t value) {
  // An empty entry, or one whose value falls outside the TIFF data, is left alone without any
  // report to the caller. The same goes for types other than SHORT and LONG.
  if (entry.count < 1 || !reader.ValueInside(entry)) return;
  // The value is written in the byte order of the existing TIFF data, at the width its type
  // already has, so nothing in the block moves.
  if (entry.type == kTiffShort) PutWord(tiff + entry.value_position, value & 0xFFFF, 2, reader.little_endian());
  if (entry.type == kTiffLong) PutWord(tiff + entry.value_position, value, 4, reader.little_endian());
}

// Finds `tag` among the entries of an open directory.
bool FindEntry(TiffReader& reader, const TiffDirectory& dir, uint16_t tag, TiffEntry* entry) {
  // Stops at the first match, leaving that entry in the output. An unreadable entry ends the
  // search as if the tag were missing.
  for (uint16_t i = 0; i < dir.count; ++i) {
    if (!reader.ReadEntry(dir, i, entry)) return false;
    if (entry->tag == tag) return true;
  }
  return false;
}

}  // namespace
}  // namespace zul::meta

ZUL_CAPI MVoid MeReplaceImageSize(MByte* pData, MLong lSize, MLong lWidth, MLong lHeight) {
  using namespace zul::meta;
  if (pData == nullptr || lSize <= 0) return;
  ExifApp1 app1;
  if (!FindExifApp1(pData, static_cast<uint64_t>(lSize), &app1)) return;
  uint8_t* tiff = pData + app1.tiff;
  TiffReader reader(tiff, app1.segment_end - app1.tiff);
  uint32_t ifd0 = 0, exif = 0;
  TiffDirectory dir;
  TiffEntry entry;
  // The order matters because dir is reused: the pointer must be found among the IFD0 entries
  // before the last call makes dir the EXIF directory.
  if (!reader.FirstDirectoryOffset(&ifd0) || !reader.OpenDirectory(ifd0, &dir) ||
      !FindEntry(reader, dir, kTagExifIfdPointer, &entry) || !reader.Element(entry, 0, &exif) ||
      !reader.OpenDirectory(exif, &dir)) {
    return;
  }
  // Both tags are looked for in one pass, and either may be missing. An unreadable entry ends the
  // loop, but a dimension patched before it stays patched.
  for (uint16_t i = 0; i < dir.count && reader.ReadEntry(dir, i, &entry); ++i) {
    if (entry.tag == kTagPixelXDimension) PutEntryValue(tiff, reader, entry, static_cast<uint32_t>(lWidth));
    if (entry.tag == kTagPixelYDimension) PutEntryValue(tiff, reader, entry, static_cast<uint32_t>(lHeight));
  }
}

// Until the new block is complete, each failure returns with the caller's pointer, size and old
// block unchanged. Success frees the old block, so other pointers into it become invalid. A size
// of 0 removes the thumbnail bytes, and pThumb may then be null.
ZUL_CAPI MRESULT MeReplaceThumbnailInExif(MByte** ppData, MLong* plSize, const MByte* pThumb, MLong lThumbSize) {
  using namespace zul::meta;
  if (ppData == nullptr || plSize == nullptr || *ppData == nullptr || *plSize <= 0 || lThumbSize < 0 ||
      (pThumb == nullptr && lThumbSize > 0)) {
    return kMeErrParam;
  }
  MByte* old_block = *ppData;
  const uint64_t old_size = static_cast<uint64_t>(*plSize);
  ExifApp1 app1;
  if (!FindExifApp1(old_block, old_size, &app1)) return kMeErrFormat;
  TiffReader reader(old_block + app1.tiff, app1.segment_end - app1.tiff);
  uint32_t ifd0 = 0, ifd1 = 0;
  TiffDirectory dir;
  if (!reader.FirstDirectoryOffset(&ifd0) || !reader.OpenDirectory(ifd0, &dir) ||
      !reader.NextDirectoryOffset(dir, &ifd1)) {
    return kMeErrFormat;
  }
  // Without an IFD1, or without a thumbnail offset in it, there is nothing to replace: the call
  // succeeds and the new thumbnail is not added.
  if (ifd1 == 0) return kMeOk;
  if (!reader.OpenDirectory(ifd1, &dir)) return kMeErrFormat;
  TiffEntry entry, length_entry;
  bool has_offset = false, has_length = false;
  uint32_t offset = 0;
  for (uint16_t i = 0; i < dir.count; ++i) {
    if (!reader.ReadEntry(dir, i, &entry)) return kMeErrFormat;
    if (entry.tag == kTagJpegInterchangeFormat) has_offset = reader.Element(entry, 0, &offset);
    if (entry.tag == kTagJpegInterchangeFormatLength) {
      // The entry is kept whole because its value position is needed later, once it is known which
      // part of the segment survives.
      length_entry = entry;
      has_length = true;
    }
  }
  if (!has_offset) return kMeOk;
  // The new thumbnail replaces everything from the old one's first byte to
  // the end of the APP1 segment.
  const uint64_t thumb_at = app1.tiff + uint64_t{offset};
  // An offset equal to the segment's end is accepted; the new thumbnail is then simply appended.
  if (thumb_at > app1.segment_end) return kMeErrFormat;
  const uint64_t new_segment = thumb_at - app1.segment + uint64_t(lThumbSize);
  // The stored length counts itself but not the marker. With segment 0, TIFF data at 10, offset
  // 1000 and a 5000-byte thumbnail, thumb_at is 1010, new_segment 6010 and the length 6008.
  if (new_segment - 2 > kMaxSegmentLength) return kMeErrFormat;
  const uint64_t after = old_size - app1.segment_end;
  const uint64_t new_size = app1.segment + new_segment + after;
  auto* block = static_cast<MByte*>(MetaAlloc(new_size));
  if (block == nullptr) return kMeErrNoMemory;
  std::memcpy(block, old_block, static_cast<size_t>(thumb_at));
  if (lThumbSize > 0) std::memcpy(block + thumb_at, pThumb, static_cast<size_t>(lThumbSize));
  std::memcpy(block + thumb_at + lThumbSize, old_block + app1.segment_end, static_cast<size_t>(after));
  // The copied prefix still carries the old segment length, so it is corrected here.
  PutBE16(block + app1.segment + 2, static_cast<uint32_t>(new_segment - 2));
  // The length entry is patched when its value stands before the thumbnail,
  // in the part of the segment that was kept.
  if (has_length && length_entry.value_position + 4 <= offset) {
    PutEntryValue(block + app1.tiff, reader, length_entry, static_cast<uint32_t>(lThumbSize));
  }
  // Freed only now, because the reader used for the length patch was built on the old block.
  MeFreeExifData(old_block);
  *ppData = block;
  *plSize = static_cast<MLong>(new_size);
  return kMeOk;
}

ZUL_CAPI MRESULT MeGetExternStreamData(HMSTREAM hStream, MByte** ppData, MLong* plSize) {
  using namespace zul::meta;
  if (ppData == nullptr || plSize == nullptr) return kMeErrParam;
  *ppData = nullptr;
  *plSize = 0;
  MByte* gathered = nullptr;
  MLong gathered_size = 0;
  MRESULT result = MeGetExifData(hStream, &gathered, &gathered_size);
  if (result != kMeOk) return result;
  // Every APP1 must be EXIF and every APP2 a whole FPXR header.
  uint64_t total = 0;
  uint64_t copy_from = 0;
  bool seen_app1 = false;
  // This first walk settles validity and total size before any payload memory is allocated.
  BlockSegments first(gathered, static_cast<uint64_t>(gathered_size));
  Segment segment;
  while (result == kMeOk && first.Next(&segment)) {
    if (segment.marker == kMarkerAPP1) {
      if (!first.StartsWith(segment, kExifSignature, sizeof(kExifSignature))) result = kMeErrFormat;
      // Remembers the end of the first APP1 only. It stays 0 when the block has none, and the
      // second walk then starts at the beginning.
      if (!seen_app1) copy_from = segment.start + segment.size();
      seen_app1 = true;
    } else if (segment.marker == kMarkerAPP2) {
      if (segment.length < kFpxrMinLength || !first.StartsWith(segment, kFpxrSignature, sizeof(kFpxrSignature))) {
        result = kMeErrFormat;
      } else {
        total += segment.length - kFpxrMinLength;
      }
    }
  }
  // Next returns false both at a regular end and at a malformed segment, so ok() tells them apart.
  // Segments holding nothing but headers give a total of 0, which is an error too.
  if (result == kMeOk && (!first.ok() || total == 0)) result = kMeErrFormat;
  MByte* payload = nullptr;
  if (result == kMeOk) {
    payload = static_cast<MByte*>(MetaAlloc(total, true));
    if (payload == nullptr) result = kMeErrNoMemory;
  }
  if (result == kMeOk) {
    // FPXR segments are copied from behind the EXIF segment on.
    BlockSegments second(gathered + copy_from, static_cast<uint64_t>(gathered_size) - copy_from);
    uint64_t used = 0;
    while (second.Next(&segment)) {
      if (segment.marker != kMarkerAPP2) continue;
      // Cannot wrap below zero, since the first walk refused any APP2 shorter than the header.
      const uint64_t n = segment.length - kFpxrMinLength;
      // Segment offsets from this walk count from copy_from, which is therefore added back to
      // reach the position in the gathered block.
      std::memcpy(payload + used, gathered + copy_from + segment.start + kFpxrHeader, static_cast<size_t>(n));
      used += n;
    }
    *ppData = payload;
    *plSize = static_cast<MLong>(total);
  }
  // The gathered block is released on success and failure alike; the caller receives only the
  // separate payload.
  MeFreeExifData(gathered);
  return result;
}
