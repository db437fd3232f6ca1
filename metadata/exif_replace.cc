// MeSetExifInfo: copies a JPEG stream to another with a new EXIF APP1 right
// after SOI in place of the input's leading APP0, APP1 and APP2 segments
// (JFIF header, old EXIF, FlashPix data; an XMP or ICC segment among them
// goes too). Segments after the first other marker are copied as they are.
#include "metadata/exif_info_internal.h"
#include "metadata/exif_writer_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

constexpr MLong kCopyChunk = 65536;

bool IsReplaced(uint8_t marker) { return marker >= kMarkerAPP0 && marker <= kMarkerAPP2; }

// Walks SOI and the leading APP0/1/2 segments; `rest` is where the input
// goes on (fill or stray bytes behind the last dropped segment stay).
MRESULT FindRest(HMSTREAM in, uint64_t* rest) {
  if (MStreamSeek(in, STREAM_SEEK_BEGIN, 0) != 0) return kMeErrSeek;
  StreamSource source(in, 0);
  SegmentWalker<StreamSource> walker(source);
  if (!walker.ExpectSoi()) return ResultOf(walker.cause(), Entry::kSetExifInfo);
  *rest = source.Position();
  for (;;) {
    Segment segment;
    if (!walker.NextMarker(&segment)) {
      if (walker.cause() == ReadCause::kNoMarker) return kMeOk;
      return ResultOf(walker.cause(), Entry::kSetExifInfo);
    }
    if (!IsReplaced(segment.marker)) return kMeOk;
    if (!walker.ReadLength(&segment) || !walker.SkipPayload(segment)) {
      return ResultOf(walker.cause(), Entry::kSetExifInfo);
    }
    *rest = source.Position();
  }
}

bool WriteAll(HMSTREAM out, const uint8_t* data, MLong size) {
  return size == 0 || MStreamWrite(out, data, size) == size;
}

// Copies the input from `from` to its end in chunks; the end is the
// stream's size, so a read that comes short of it is a read failure, not the
// end of the copy.
MRESULT CopyRest(HMSTREAM in, uint64_t from, HMSTREAM out) {
  const MLong size = MStreamGetSize(in);
  if (size < 0 || from > static_cast<uint64_t>(size)) return kMeErrRead;
  if (MStreamSeek(in, STREAM_SEEK_BEGIN, static_cast<MLong>(from)) != 0) return kMeErrSeek;
  auto* chunk = static_cast<uint8_t*>(MetaAlloc(kCopyChunk));
  if (chunk == nullptr) return kMeErrNoMemory;
  MRESULT result = kMeOk;
  for (uint64_t left = static_cast<uint64_t>(size) - from; left > 0 && result == kMeOk;) {
    const MLong want = left < static_cast<uint64_t>(kCopyChunk) ? static_cast<MLong>(left) : kCopyChunk;
    if (MStreamRead(in, chunk, want) != want) {
      result = kMeErrRead;
    } else if (!WriteAll(out, chunk, want)) {
      result = kMeErrWrite;
    }
    left -= static_cast<uint64_t>(want);
  }
  MetaFree(chunk);
  return result;
}

}  // namespace
}  // namespace zul::meta

ZUL_CAPI MRESULT MeSetExifInfo(HMSTREAM hOut, HMSTREAM hIn, ExifInfo* pInfo, const MByte* pThumb, MLong lThumbSize) {
  using namespace zul::meta;
  if (hOut == nullptr || hIn == nullptr || pInfo == nullptr || hOut == hIn) return kMeErrParam;
  MByte* block = nullptr;
  MLong block_size = 0;
  if (pInfo->dwKind == kRecordKindFull) {
    const MRESULT made = _MakeExif1(pInfo, pThumb, lThumbSize, &block, &block_size);
    if (made != kMeOk) return made;
  }
  uint64_t rest = 0;
  MRESULT result = FindRest(hIn, &rest);
  if (result == kMeOk && MStreamSeek(hOut, STREAM_SEEK_BEGIN, 0) != 0) result = kMeErrSeek;
  static const uint8_t kSoi[2] = {0xFF, kMarkerSOI};
  if (result == kMeOk && (!WriteAll(hOut, kSoi, 2) || !WriteAll(hOut, block, block_size))) result = kMeErrWrite;
  MeFreeExifData(block);
  if (result == kMeOk) result = CopyRest(hIn, rest, hOut);
  return result;
}
