// Raw views of a JPEG file's metadata: the gathered metadata segments and
// the IFD1 thumbnail cut out of them.
#include <cstring>

#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"
#include "metadata/tiff_reader_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr uint16_t kTagJpegInterchangeFormat = 513;
constexpr uint16_t kTagJpegInterchangeFormatLength = 514;

// APP0, APP1, APP2, APP12, APP13, APP14 and COM are gathered.
bool IsGathered(uint8_t marker) {
  return marker == kMarkerAPP0 || marker == kMarkerAPP1 || marker == kMarkerAPP2 ||
         (marker >= 0xEC && marker <= 0xEE) || marker == kMarkerCOM;
}

bool EndsMetadata(uint8_t marker) { return marker == kMarkerSOS || marker == kMarkerEOI; }

// First pass: the total size and number of the gathered segments.
ReadCause CountSegments(HMSTREAM stream, uint64_t* total, uint32_t* count) {
  StreamSource source(stream, 0);
  SegmentWalker<StreamSource> walker(source);
  Segment segment;
  if (!walker.ExpectSoi() || !walker.NextMarker(&segment)) return walker.cause();
  if (segment.marker == kMarkerDQT) return ReadCause::kOk;
  while (!EndsMetadata(segment.marker)) {
    if (!walker.ReadLength(&segment)) break;
    if (IsGathered(segment.marker)) {
      *total += segment.size();
      ++*count;
    }
    if (!walker.SkipPayload(segment) || !walker.NextMarker(&segment)) break;
  }
  return walker.cause();
}

// Second pass from just after SOI: copies `count` segments into `out`,
// never past `total` bytes. A stream that no longer matches the first pass
// is a read failure.
ReadCause CopySegments(HMSTREAM stream, uint8_t* out, uint64_t total, uint32_t count) {
  StreamSource source(stream, 2);
  SegmentWalker<StreamSource> walker(source);
  uint64_t used = 0;
  for (uint32_t copied = 0; copied < count;) {
    Segment segment;
    if (!walker.Next(&segment)) return walker.cause();
    if (EndsMetadata(segment.marker)) return ReadCause::kTruncated;
    if (!IsGathered(segment.marker)) {
      if (!walker.SkipPayload(segment)) return walker.cause();
      continue;
    }
    if (segment.size() > total - used) return ReadCause::kTruncated;
    uint8_t* at = out + used;
    at[0] = 0xFF;
    at[1] = segment.marker;
    at[2] = static_cast<uint8_t>(segment.length >> 8);
    at[3] = static_cast<uint8_t>(segment.length);
    BoundedReader<StreamSource> payload = walker.Payload(segment);
    if (!payload.Read(at + 4, payload.remaining())) {
      payload.RelabelShortRead(ReadCause::kTruncated);
      return payload.cause();
    }
    used += segment.size();
    ++copied;
  }
  return ReadCause::kOk;
}

// Finds the IFD1 thumbnail inside gathered segments: its position in the
// block and its length.
ReadCause LocateThumbnail(const uint8_t* data, uint64_t size, uint64_t* position, uint64_t* length) {
  BlockSource source(data, size);
  SegmentWalker<BlockSource> walker(source, size);
  Segment segment;
  for (;;) {
    if (source.Position() == size) return ReadCause::kNotFound;  // no APP1
    if (!walker.Next(&segment)) return walker.cause();
    if (segment.marker == kMarkerAPP1) break;
    if (!walker.SkipPayload(segment)) return walker.cause();
  }
  BoundedReader<BlockSource> payload = walker.Payload(segment);
  if (!TakeSignature(payload, kExifSignature)) return payload.ok() ? ReadCause::kBadSignature : payload.cause();
  const uint64_t tiff_start = source.Position();
  TiffReader tiff(data + tiff_start, payload.remaining());
  uint32_t ifd0 = 0;
  uint32_t ifd1 = 0;
  TiffDirectory dir;
  if (!tiff.FirstDirectoryOffset(&ifd0) || !tiff.OpenDirectory(ifd0, &dir) ||
      !tiff.NextDirectoryOffset(dir, &ifd1)) {
    return tiff.cause();
  }
  if (ifd1 == 0) return ReadCause::kNotFound;
  if (!tiff.OpenDirectory(ifd1, &dir)) return tiff.cause();
  bool found = false;
  uint32_t thumb_length = 0;
  for (uint16_t i = 0; i < dir.count; ++i) {
    TiffEntry e;
    if (!tiff.ReadEntry(dir, i, &e)) return tiff.cause();
    uint32_t value = 0;
    if (e.tag == kTagJpegInterchangeFormat && tiff.Element(e, 0, &value) && value < size) {
      *position = tiff_start + value;
      found = true;
    } else if (e.tag == kTagJpegInterchangeFormatLength && tiff.Element(e, 0, &value)) {
      thumb_length = value;
    }
  }
  if (!found) return ReadCause::kNotFound;
  if (*position > size) return ReadCause::kOffsetOutside;
  // A length that leaves the block, or none, runs to the end of the block.
  const uint64_t available = size - *position;
  *length = thumb_length >= 1 && thumb_length <= available ? thumb_length : available;
  return *length > 0 ? ReadCause::kOk : ReadCause::kEmptyValue;
}

}  // namespace
}  // namespace zul::meta

using namespace zul::meta;
using zul::ReadCause;
using zul::ReadCause;

ZUL_CAPI MRESULT MeGetExifData(HMSTREAM hStream, MByte** ppData, MLong* plSize) {
  if (ppData) *ppData = nullptr;
  if (!hStream || !plSize) return ResultOf(ReadCause::kBadArgument, Entry::kGetExifData);
  *plSize = 0;
  if (MStreamSeek(hStream, STREAM_SEEK_BEGIN, 0) != 0) return ResultOf(ReadCause::kSeekFailed, Entry::kGetExifData);
  uint64_t total = 0;
  uint32_t count = 0;
  ReadCause cause = CountSegments(hStream, &total, &count);
  if (cause == ReadCause::kOk && total > kMaxAllocation) cause = ReadCause::kValueTooLarge;
  if (cause != ReadCause::kOk) return ResultOf(cause, Entry::kGetExifData);
  if (!ppData || total == 0) {
    *plSize = static_cast<MLong>(total);
    return ResultOf(ReadCause::kOk, Entry::kGetExifData);
  }
  auto* block = static_cast<MByte*>(MetaAlloc(total));
  if (!block) return ResultOf(ReadCause::kNoMemory, Entry::kGetExifData);
  cause = MStreamSeek(hStream, STREAM_SEEK_BEGIN, 2) != 0 ? ReadCause::kSeekFailed
                                                          : CopySegments(hStream, block, total, count);
  if (cause != ReadCause::kOk) {
    MetaFree(block);
    return ResultOf(cause, Entry::kGetExifData);
  }
  *ppData = block;
  *plSize = static_cast<MLong>(total);
  return ResultOf(ReadCause::kOk, Entry::kGetExifData);
}

ZUL_CAPI MVoid MeFreeExifData(MVoid* pData) { MetaFree(pData); }

// The address of the gathered block goes into the pointer-sized word just
// before the thumbnail, most significant byte first (the thumbnail starts
// at least 10 bytes into the block, behind its APP1 header).
ZUL_CAPI MRESULT MeGetThumbnailData(HMSTREAM hStream, MByte** ppThumb, MLong* plSize) {
  if (!ppThumb || !plSize) return ResultOf(ReadCause::kBadArgument, Entry::kGetThumbnailData);
  *ppThumb = nullptr;
  *plSize = 0;
  MByte* block = nullptr;
  MLong size = 0;
  MRESULT result = MeGetExifData(hStream, &block, &size);
  if (result != kMeOk) return result;
  if (!block) return ResultOf(ReadCause::kNotFound, Entry::kGetThumbnailData);
  uint64_t position = 0;
  uint64_t length = 0;
  ReadCause cause = LocateThumbnail(block, static_cast<uint64_t>(size), &position, &length);
  // A walk or directory read that stops without naming a cause found no
  // thumbnail (and no room for the block's address in front of one).
  if (cause == ReadCause::kOk && length == 0) cause = ReadCause::kNotFound;
  if (cause != ReadCause::kOk) {
    MetaFree(block);
    return ResultOf(cause, Entry::kGetThumbnailData);
  }
  MByte* thumb = block + position;
  uintptr_t address = reinterpret_cast<uintptr_t>(block);
  for (size_t i = 1; i <= sizeof(void*); ++i, address >>= 8) thumb[-static_cast<ptrdiff_t>(i)] = static_cast<MByte>(address);
  *ppThumb = thumb;
  *plSize = static_cast<MLong>(length);
  return kMeOk;
}

ZUL_CAPI MVoid MeFreeThumbnailData(MVoid* pThumb) {
  if (!pThumb) return;
  const auto* thumb = static_cast<const MByte*>(pThumb);
  uintptr_t address = 0;
  for (size_t i = sizeof(void*); i >= 1; --i) address = address << 8 | thumb[-static_cast<ptrdiff_t>(i)];
  MetaFree(reinterpret_cast<void*>(address));
}
