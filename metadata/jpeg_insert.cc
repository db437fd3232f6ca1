// Putting a metadata block into a JPEG file in place: the insertion over the
// file's metadata region and the write into a reserved APP1. Both drop the
// block's first APP0 when the file has one (a second JFIF header would make
// the file invalid) and set the block's pixel dimensions to the file's frame.
// All reads and checks come before the one in-place edit.
#include <cstring>

#include "metadata/block_segments_internal.h"
#include "metadata/byte_order_internal.h"
#include "metadata/jpeg_frame_internal.h"
#include "metadata/jpeg_region_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"
#include "metadata/stream_edit_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {


// Whether an APP0 segment comes before DQT, SOS or EOI in the file.
MRESULT FileHasApp0(HMSTREAM stream, bool* has) {
  *has = false;
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return kMeErrSeek;
  StreamSource source(stream, 0);
  SegmentWalker<StreamSource> walker(source);
  if (!walker.ExpectSoi()) return kMeOk;
  Segment segment;
  while (walker.Next(&segment)) {
    if (segment.marker == kMarkerAPP0) {
      *has = true;
      return kMeOk;
    }
    if (segment.marker == kMarkerDQT || segment.marker == kMarkerSOS || segment.marker == kMarkerEOI) break;
    if (!walker.SkipPayload(segment)) break;
  }
  return walker.cause() == ReadCause::kSeekFailed ? kMeErrSeek : kMeOk;
}

// Removes the block's first APP0 segment; the block shrinks.
void RemoveFirstApp0(MByte* block, uint64_t* size) {
  BlockSegments segments(block, *size);
  Segment segment;
  while (segments.Next(&segment)) {
    if (segment.marker != kMarkerAPP0) continue;
    const uint64_t end = segment.start + segment.size();
    std::memmove(block + segment.start, block + end, static_cast<size_t>(*size - end));
    *size -= segment.size();
    return;
  }
}

// The steps both insertions share: the APP0 rule and the size patch.
// `empty` tells that nothing of the block is left to write.
MRESULT PrepareBlock(HMSTREAM stream, MByte* block, uint64_t* size, bool probe_seek_is_read, bool* empty) {
  bool has_app0 = false;
  MRESULT result = FileHasApp0(stream, &has_app0);
  if (result != kMeOk) return result;
  if (has_app0) RemoveFirstApp0(block, size);
  *empty = *size == 0;
  if (*empty) return kMeOk;
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return kMeErrSeek;
  StreamSource source(stream, 0);
  FrameHeader frame;
  result = ProbeFrameHeader(source, &frame);
  if (result == kMeErrSeek && probe_seek_is_read) result = kMeErrRead;
  if (result != kMeOk) return result;
  MeReplaceImageSize(block, static_cast<MLong>(*size), frame.width, frame.height);
  return kMeOk;
}

struct App1Place {
  bool found = false;
  uint64_t start = 0;
  uint64_t end = 0;
};

App1Place FirstApp1(const MByte* block, uint64_t size) {
  BlockSegments segments(block, size);
  Segment segment;
  while (segments.Next(&segment)) {
    if (segment.marker == kMarkerAPP1) return {true, segment.start, segment.start + segment.size()};
  }
  return {};
}

// Lays the block out in `room` bytes (at least its size): the first APP1
// grows by the spare bytes, as FF fill inside it, and the segments after it
// follow; when the APP1's length would pass 16 bits, or there is no APP1,
// the spare bytes follow the block as fill bytes between segments.
int LayOut(MByte* block, uint64_t size, uint64_t room, Piece* pieces) {
  const uint64_t spare = room - size;
  const App1Place app1 = FirstApp1(block, size);
  if (app1.found && spare > 0 && GetBE16(block + app1.start + 2) + spare <= kMaxSegmentLength) {
    PutBE16(block + app1.start + 2, static_cast<uint32_t>(GetBE16(block + app1.start + 2) + spare));
    pieces[0] = {block, app1.end};
    pieces[1] = {nullptr, spare};
    pieces[2] = {block + app1.end, size - app1.end};
    return 3;
  }
  pieces[0] = {block, size};
  pieces[1] = {nullptr, spare};
  return 2;
}

MRESULT AddToJpegFile(HMSTREAM stream, MByte* block, uint64_t size) {
  MetadataRegion region;
  MRESULT result = ScanMetadataRegion(stream, &region);
  bool empty = false;
  if (result == kMeOk) result = PrepareBlock(stream, block, &size, true, &empty);
  if (result != kMeOk || empty) return result;
  Piece pieces[3];
  int count = 1;
  pieces[0] = {block, size};
  if (size <= region.length()) count = LayOut(block, size, region.length(), pieces);
  return ReplaceInStream(stream, region.start, region.length(), pieces, count);
}

// The file's first APP1 segment, whatever it holds: the reserved space.
MRESULT FindReservedSpace(HMSTREAM stream, Segment* reserved) {
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return kMeErrSeek;
  StreamSource source(stream, 0);
  SegmentWalker<StreamSource> walker(source);
  if (!walker.ExpectSoi()) return ResultOf(walker.cause(), Entry::kAddExifToReservedSpace);
  while (walker.Next(reserved)) {
    if (reserved->marker == kMarkerSOS || reserved->marker == kMarkerEOI) return kMeErrFormat;
    if (reserved->marker == kMarkerAPP1) return kMeOk;
    if (!walker.SkipPayload(*reserved)) break;
  }
  return ResultOf(walker.cause(), Entry::kAddExifToReservedSpace);
}

MRESULT AddToReservedSpace(HMSTREAM stream, MByte* block, uint64_t size) {
  Segment reserved;
  MRESULT result = FindReservedSpace(stream, &reserved);
  bool empty = false;
  if (result == kMeOk) result = PrepareBlock(stream, block, &size, false, &empty);
  if (result != kMeOk || empty) return result;
  const uint64_t room = reserved.size();
  if (size > room) {
    const Piece whole = {block, size};
    return ReplaceInStream(stream, reserved.start, room, &whole, 1);
  }
  // The block's APP1 payload goes behind the reserved segment's length
  // field; the reserved bytes it does not fill stay as they were. Segments
  // after the block's APP1 end the reserved room, outside the APP1, whose
  // length shrinks by theirs.
  const uint64_t app1_end = 2 + uint64_t{GetBE16(block + 2)};
  const uint64_t later = size - app1_end;
  uint8_t length[2];
  PutBE16(length, static_cast<uint32_t>(reserved.length - later));
  const Piece pieces[4] = {{length, 2},
                           {block + 4, app1_end - 4},
                           {nullptr, room - size, true},
                           {block + app1_end, later}};
  return ReplaceInStream(stream, reserved.start + 2, room - 2, pieces, 4);
}

// A block that starts with a whole APP1 segment.
bool StartsWithApp1(const MByte* block, uint64_t size) {
  if (size < 4 || block[0] != 0xFF || block[1] != kMarkerAPP1) return false;
  const uint16_t length = GetBE16(block + 2);
  return length >= 2 && uint64_t{length} + 2 <= size;
}

}  // namespace

// Any marker other than APPn or COM ends the region, DQT as well as a DHT,
// SOF or DRI standing before it.
MRESULT ScanMetadataRegion(HMSTREAM stream, MetadataRegion* region) {
  *region = MetadataRegion();
  if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0) return kMeErrSeek;
  StreamSource source(stream, 0);
  SegmentWalker<StreamSource> walker(source);
  if (!walker.ExpectSoi()) return ResultOf(walker.cause(), Entry::kAddExifToJpegFile);
  for (;;) {
    Segment segment;
    if (!walker.NextMarker(&segment)) {
      if (walker.cause() == ReadCause::kNoMarker) return kMeOk;  // broken beyond: the region ends
      return ResultOf(walker.cause(), Entry::kAddExifToJpegFile);
    }
    if (!IsAppOrCom(segment.marker)) return kMeOk;
    if (!walker.ReadLength(&segment)) return ResultOf(walker.cause(), Entry::kAddExifToJpegFile);
    BoundedReader<StreamSource> payload = walker.Payload(segment);
    bool exif = false;
    if (segment.marker == kMarkerAPP1) {
      if (payload.remaining() < sizeof(kExifSignature)) {
        // An APP1 that holds only the start of "Exif\0\0" is a broken EXIF
        // segment, not a region to overwrite.
        char head[sizeof(kExifSignature)] = {};
        const uint64_t n = payload.remaining();
        if (!payload.Read(head, n)) return ResultOf(payload.cause(), Entry::kAddExifToJpegFile);
        if (std::memcmp(head, kExifSignature, static_cast<size_t>(n)) == 0) return kMeErrNoExif;
      } else {
        exif = TakeSignature(payload, kExifSignature);
      }
    }
    if (!payload.SkipRest()) return ResultOf(payload.cause(), Entry::kAddExifToJpegFile);
    region->end = segment.start + segment.size();
    if (exif) {
      region->start = segment.start;
      region->has_exif = true;
      region->exif_end = region->end;
    }
  }
}

}  // namespace zul::meta

ZUL_CAPI MRESULT MeAddExifToJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  using namespace zul::meta;
  if (hStream == nullptr || pData == nullptr || lSize <= 0) return kMeErrParam;
  const MLong entry_position = MStreamTell(hStream);
  const MRESULT result = AddToJpegFile(hStream, pData, static_cast<uint64_t>(lSize));
  if (entry_position != -1) MStreamSeek(hStream, STREAM_SEEK_BEGIN, entry_position);
  return result;
}

ZUL_CAPI MRESULT MeAddExifToReservedSpaceInJpegFile(HMSTREAM hStream, MByte* pData, MLong lSize) {
  using namespace zul::meta;
  if (hStream == nullptr || pData == nullptr || lSize <= 0 || !StartsWithApp1(pData, static_cast<uint64_t>(lSize))) {
    return kMeErrParam;
  }
  return AddToReservedSpace(hStream, pData, static_cast<uint64_t>(lSize));
}
