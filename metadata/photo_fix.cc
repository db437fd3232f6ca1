// The photo-fix settings as an XMP packet in an APP1 segment: the packet
// written from one fixed template (Camera Raw Settings attributes), the
// reader that accepts only packets following it, and the placement of the
// segment in a JPEG file in place.
//
// Placement never takes the EXIF insertion path: without an XMP segment the
// new one goes right behind the file's leading APPn and COM segments, so no
// other segment is dropped, doubled or rewritten.
#include <cstdio>
#include <cstring>

#include "metadata/byte_order_internal.h"
#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "metadata/photo_fix_internal.h"
#include "metadata/segment_walker_internal.h"
#include "metadata/stream_edit_internal.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

// The XMP APP1 identifier (the XMP namespace name) and its zero byte.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
constexpr uint32_t kSignatureSize = sizeof kXmpSignature;  // 29, with the zero
constexpr uint32_t kMinXmpLength = 2 + kSignatureSize;     // 31

constexpr char kTemplateHead[] =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    " <x:xmpmeta xmlns:x=\"adobe:ns:meta/\" x:xmptk=\"Adobe XMP Core 4.2-c020 1.124078\">"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    " <rdf:Description rdf:about=\"\""
    " xmlns:aas=\"http://ns.apple.com/adjustment-settings/1.0/\""
    " xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
    " xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\""
    " xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\""
    " xmlns:xap=\"http://ns.adobe.com/xap/1.0/\""
    " aas:Curve0x=\"0.119111\" aas:Curve0y=\"0\" aas:Curve1x=\"0.41627\" aas:Curve1y=\"0.321927\""
    " aas:Curve2x=\"0.686275\" aas:Curve2y=\"0.643853\" aas:Curve3x=\"0.839894\" aas:Curve3y=\"0.821927\""
    " aas:Curve4x=\"1\" aas:Curve4y=\"1\"";
constexpr char kTemplateTail[] =
    " crs:AlreadyApplied=\"False\" xap:Rating=\"0\">"
    " <crs:ToneCurve> <rdf:Seq> <rdf:li>30, 0</rdf:li> <rdf:li>106, 82</rdf:li>"
    " <rdf:li>175, 164</rdf:li> <rdf:li>214, 210</rdf:li> <rdf:li>255, 255</rdf:li>"
    " </rdf:Seq> </crs:ToneCurve> </rdf:Description> </rdf:RDF> </x:xmpmeta>"
    " <?xpacket end=\"w\"?>";
constexpr uint32_t kHeadSize = sizeof kTemplateHead - 1;
constexpr uint32_t kTailSize = sizeof kTemplateTail - 1;
constexpr char kAttributePrefix[] = "crs:";

// Seventeen " crs:Name=\"-2147483648\"" fit (474 bytes and the NUL).
constexpr size_t kSettingsTextSize = 500;

bool EndsMetadata(uint8_t marker) { return marker == kMarkerSOS || marker == kMarkerEOI; }

// One walk of the file's segments up to the first XMP APP1, SOS or EOI,
// noting where the leading run of APPn and COM segments ends. A DQT right
// after SOI ends the walk: such a file has no packet.
struct XmpScan {
  bool found = false;
  uint64_t start = 0;   // of the XMP segment
  uint32_t length = 0;  // its length field
  uint64_t run_end = 2;
};

ReadCause ScanFile(HMSTREAM stream, XmpScan* scan) {
  StreamSource source(stream, 0);
  if (source.SeekTo(0) != ReadCause::kOk) return ReadCause::kSeekFailed;
  SegmentWalker<StreamSource> walker(source);
  Segment segment;
  if (!walker.ExpectSoi() || !walker.NextMarker(&segment)) return walker.cause();
  if (segment.marker == kMarkerDQT) return ReadCause::kOk;
  bool in_run = true;
  while (!EndsMetadata(segment.marker)) {
    if (!walker.ReadLength(&segment)) return walker.cause();
    in_run = in_run && IsAppOrCom(segment.marker);
    if (in_run) scan->run_end = segment.start + segment.size();
    BoundedReader<StreamSource> payload = walker.Payload(segment);
    if (segment.marker == kMarkerAPP1 && segment.length >= kMinXmpLength && TakeSignature(payload, kXmpSignature)) {
      // The first XMP segment is the packet's; what follows is not read.
      scan->found = true;
      scan->start = segment.start;
      scan->length = segment.length;
      return ReadCause::kOk;
    }
    if (!payload.SkipRest()) {
      payload.RelabelShortRead(ReadCause::kTruncated);
      return payload.cause();
    }
    if (!walker.NextMarker(&segment)) return walker.cause();
  }
  return ReadCause::kOk;
}

// Puts the stream back where the caller had it.
class PositionKeeper {
 public:
  explicit PositionKeeper(HMSTREAM stream) : stream_(stream), position_(MStreamTell(stream)) {}
  ~PositionKeeper() {
    if (position_ != -1) MStreamSeek(stream_, STREAM_SEEK_BEGIN, position_);
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  HMSTREAM stream_;
  MLong position_;
};

// Reads a decimal value up to its closing quote: '-' anywhere negates, '+'
// is ignored, any other character counts as a digit (its code minus 48).
// The sum runs in 32 unsigned bits; false when the packet ends first.
bool ReadValue(const uint8_t*& p, const uint8_t* end, MLong* value) {
  uint32_t magnitude = 0;
  bool negative = false;
  for (; p < end && *p != '"'; ++p) {
    if (*p == '-') {
      negative = true;
    } else if (*p != '+') {
      magnitude = magnitude * 10u + static_cast<uint32_t>(*p - '0');
    }
  }
  if (p == end) return false;
  ++p;
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  std::memcpy(value, &bits, sizeof bits);
  return true;
}

bool Expect(const uint8_t*& p, const uint8_t* end, const char* text) {
  const size_t n = std::strlen(text);
  if (static_cast<size_t>(end - p) < n || std::memcmp(p, text, n) != 0) return false;
  p += n;
  return true;
}

// The template's settings from a packet text; false at the first mismatch
// (what was read before stays set).
bool ParseSettings(const uint8_t* text, uint64_t size, PhotoFixInfo* info) {
  if (size < uint64_t{kHeadSize} + kTailSize || std::memcmp(text, kTemplateHead, kHeadSize) != 0) return false;
  *info = PhotoFixInfo{};
  const uint8_t* p = text + kHeadSize;
  const uint8_t* end = text + size;
  for (const PhotoFixSetting& setting : kPhotoFixSettings) {
    if (!Expect(p, end, " ") || !Expect(p, end, kAttributePrefix) || !Expect(p, end, setting.name) ||
        !Expect(p, end, "=\"") || !ReadValue(p, end, &(info->*setting.field))) {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace zul::meta

using namespace zul;
using namespace zul::meta;

ZUL_CAPI MRESULT MeGetPhotoFixInfoFromExif(HMSTREAM hStream, MByte** ppPacket, MLong* plSize) {
  if (ppPacket != nullptr) *ppPacket = nullptr;
  if (plSize != nullptr) *plSize = 0;
  if (hStream == nullptr || plSize == nullptr) return ResultOf(ReadCause::kBadArgument, Entry::kGetPhotoFix);
  PositionKeeper keep(hStream);
  XmpScan scan;
  ReadCause cause = ScanFile(hStream, &scan);
  if (cause != ReadCause::kOk || !scan.found) return ResultOf(cause, Entry::kGetPhotoFix);
  // The payload after the identifier: its zero byte, then the packet.
  const uint64_t size = scan.length - 2u - (kSignatureSize - 1);
  if (ppPacket != nullptr) {
    auto* packet = static_cast<MByte*>(MetaAlloc(size));
    if (packet == nullptr) return ResultOf(ReadCause::kNoMemory, Entry::kGetPhotoFix);
    StreamSource source(hStream, 0);
    cause = source.SeekTo(scan.start + 4 + (kSignatureSize - 1));
    if (cause == ReadCause::kOk) cause = source.Read(packet, size);
    if (cause != ReadCause::kOk) {
      MetaFree(packet);
      return ResultOf(cause, Entry::kGetPhotoFix);
    }
    *ppPacket = packet;
  }
  *plSize = static_cast<MLong>(size);
  return ResultOf(ReadCause::kOk, Entry::kGetPhotoFix);
}

ZUL_CAPI MRESULT MExif_GetPhotoFixInfoFromJpegFile(HMSTREAM hStream, PhotoFixInfo* pInfo) {
  if (hStream == nullptr || pInfo == nullptr) return kMeErrParam;
  MByte* packet = nullptr;
  MLong size = 0;
  const MRESULT result = MeGetPhotoFixInfoFromExif(hStream, &packet, &size);
  if (result != kMeOk) return result;
  if (packet == nullptr) return kMeErrEmptyThumbnail;  // no packet: 12
  // The packet text follows the identifier's zero byte.
  const bool parsed = ParseSettings(packet + 1, static_cast<uint64_t>(size) - 1, pInfo);
  MetaFree(packet);
  return parsed ? kMeOk : kMeErrEmptyThumbnail;
}

ZUL_CAPI MRESULT MeAddPhotoFixInfoToJpegFile(HMSTREAM hStream, const MByte* pSegment, MLong lSize) {
  if (hStream == nullptr || pSegment == nullptr || lSize < static_cast<MLong>(kMinXmpLength + 2) ||
      pSegment[0] != 0xFF || pSegment[1] != kMarkerAPP1 || GetBE16(pSegment + 2) != static_cast<uint32_t>(lSize - 2) ||
      std::memcmp(pSegment + 4, kXmpSignature, kSignatureSize) != 0) {
    return ResultOf(ReadCause::kBadArgument, Entry::kAddPhotoFix);
  }
  PositionKeeper keep(hStream);
  XmpScan scan;
  const ReadCause cause = ScanFile(hStream, &scan);
  if (cause != ReadCause::kOk) return ResultOf(cause, Entry::kAddPhotoFix);
  NoteReadCause(ReadCause::kOk);
  const uint64_t size = static_cast<uint64_t>(lSize);
  if (!scan.found) {
    const Piece piece{pSegment, size};
    return ReplaceInStream(hStream, scan.run_end, 0, &piece, 1);
  }
  const uint64_t old_size = uint64_t{scan.length} + 2;
  if (size >= old_size) {
    const Piece piece{pSegment, size};
    return ReplaceInStream(hStream, scan.start, old_size, &piece, 1);
  }
  // A shorter segment keeps the old one's length; spaces fill the rest,
  // inside the segment. The caller's bytes stay as they are: the length goes
  // out from a copy of the segment's first four bytes.
  const uint64_t spaces = old_size - size;
  auto* fill = static_cast<MByte*>(MetaAlloc(spaces));
  if (fill == nullptr) return kMeErrNoMemory;
  std::memset(fill, ' ', static_cast<size_t>(spaces));
  uint8_t head[4] = {0xFF, kMarkerAPP1, 0, 0};
  PutBE16(head + 2, scan.length);
  const Piece pieces[] = {{head, 4}, {pSegment + 4, size - 4}, {fill, spaces}};
  const MRESULT result = ReplaceInStream(hStream, scan.start, old_size, pieces, 3);
  MetaFree(fill);
  return result;
}

ZUL_CAPI MRESULT MExif_AddPhotoFixInfoToJpegFile(HMSTREAM hStream, const PhotoFixInfo* pInfo) {
  if (hStream == nullptr || pInfo == nullptr) return kMeErrParam;
  char settings[kSettingsTextSize];
  size_t used = 0;
  for (const PhotoFixSetting& setting : kPhotoFixSettings) {
    const int n = std::snprintf(settings + used, sizeof settings - used, " %s%s=\"%ld\"", kAttributePrefix,
                                setting.name, static_cast<long>(pInfo->*setting.field));
    if (n < 0 || static_cast<size_t>(n) >= sizeof settings - used) return kMeErrParam;
    used += static_cast<size_t>(n);
  }
  const uint64_t packet = uint64_t{kHeadSize} + used + kTailSize;
  const uint64_t size = 4 + kSignatureSize + packet;
  auto* segment = static_cast<MByte*>(MetaAlloc(size));
  if (segment == nullptr) return kMeErrNoMemory;
  segment[0] = 0xFF;
  segment[1] = kMarkerAPP1;
  PutBE16(segment + 2, static_cast<uint32_t>(size - 2));
  MByte* p = segment + 4;
  std::memcpy(p, kXmpSignature, kSignatureSize);
  p += kSignatureSize;
  std::memcpy(p, kTemplateHead, kHeadSize);
  p += kHeadSize;
  std::memcpy(p, settings, used);
  p += used;
  std::memcpy(p, kTemplateTail, kTailSize);
  const MRESULT result = MeAddPhotoFixInfoToJpegFile(hStream, segment, static_cast<MLong>(size));
  MetaFree(segment);
  return result;
}
