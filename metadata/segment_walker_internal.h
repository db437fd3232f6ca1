// The one walker over JPEG marker segments (ITU-T T.81, B.1.1) for the
// metadata code, on the bounded reader, over a platform stream or a block.
// Any number of FF fill bytes may precede a marker; TEM, RST0-7, SOI and EOI
// have no length; any other marker's length L counts itself, so L < 2 is a
// broken file. Over a block the walker is bound to the block, so a segment
// that does not end inside it is refused.
#ifndef ZUL_METADATA_SEGMENT_WALKER_INTERNAL_H
#define ZUL_METADATA_SEGMENT_WALKER_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/bounded_reader_internal.h"

namespace zul::meta {

constexpr uint8_t kMarkerTEM = 0x01;
constexpr uint8_t kMarkerSOI = 0xD8;
constexpr uint8_t kMarkerEOI = 0xD9;
constexpr uint8_t kMarkerSOS = 0xDA;
constexpr uint8_t kMarkerDQT = 0xDB;
constexpr uint8_t kMarkerAPP0 = 0xE0;
constexpr uint8_t kMarkerAPP1 = 0xE1;
constexpr uint8_t kMarkerAPP2 = 0xE2;
constexpr uint8_t kMarkerAPP15 = 0xEF;
constexpr uint8_t kMarkerCOM = 0xFE;

constexpr char kExifSignature[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr char kFpxrSignature[] = {'F', 'P', 'X', 'R'};

inline bool HasNoLength(uint8_t marker) {
  return marker == kMarkerTEM || (marker >= 0xD0 && marker <= kMarkerEOI);
}

inline bool IsAppOrCom(uint8_t marker) {
  return (marker >= kMarkerAPP0 && marker <= kMarkerAPP15) || marker == kMarkerCOM;
}

struct Segment {
  uint8_t marker = 0;
  uint64_t start = 0;   // position of the FF before the marker byte
  uint32_t length = 0;  // the length field L; 0 for a marker without one
  // Bytes of the whole segment: marker, length field and payload.
  uint64_t size() const { return length ? uint64_t{length} + 2 : 2; }
};

template <typename Source>
class SegmentWalker {
 public:
  SegmentWalker(Source& source, uint64_t bound = kUnbounded) : reader_(source, bound) {}

  // The first two bytes must be SOI (FF D8).
  bool ExpectSoi() {
    uint8_t soi[2] = {0, 0};
    if (!reader_.Read(soi, 2)) return false;
    return (soi[0] == 0xFF && soi[1] == kMarkerSOI) || reader_.Fail(ReadCause::kNotJpeg);
  }

  // Reads up to the next marker byte, over FF fill bytes. A byte other than
  // FF before it is refused, except in a byte scan, which steps over such
  // bytes and reads a DB among them as DQT.
  bool NextMarker(Segment* segment, bool byte_scan = false) {
    uint8_t byte = reader_.U8();
    while (reader_.ok() && byte != 0xFF) {
      if (!byte_scan) return reader_.Fail(ReadCause::kNoMarker);
      if (byte == kMarkerDQT) break;
      byte = reader_.U8();
    }
    if (!reader_.ok()) return false;
    segment->length = 0;
    if (byte == kMarkerDQT) {  // a bare DB byte met by the byte scan
      segment->marker = byte;
      segment->start = reader_.source().Position() - 1;
      return true;
    }
    while (byte == 0xFF && reader_.ok()) byte = reader_.U8();
    if (!reader_.ok()) return false;
    segment->marker = byte;
    segment->start = reader_.source().Position() - 2;
    return true;
  }

  // Reads the segment's length field; markers without one keep length 0.
  bool ReadLength(Segment* segment) {
    if (HasNoLength(segment->marker)) return true;
    const uint16_t length = reader_.U16BE();
    if (!reader_.ok()) return false;
    if (length < 2) return reader_.Fail(ReadCause::kLengthBelowTwo);
    segment->length = length;
    return true;
  }

  bool Next(Segment* segment) { return NextMarker(segment) && ReadLength(segment); }

  // A reader over the payload (L - 2 bytes) of a segment whose length was
  // read; it must be finished or skipped before the walk goes on.
  BoundedReader<Source> Payload(const Segment& segment) {
    return reader_.Sub(segment.length ? segment.length - 2u : 0u);
  }

  // Steps over the payload of a segment whose length was read.
  bool SkipPayload(const Segment& segment) {
    BoundedReader<Source> payload = Payload(segment);
    return payload.SkipRest() || reader_.Fail(payload.cause());
  }

  BoundedReader<Source>& reader() { return reader_; }
  bool ok() const { return reader_.ok(); }
  ReadCause cause() const { return reader_.cause(); }

 private:
  BoundedReader<Source> reader_;
};

// Whether a payload starts with `signature`: compared only when the payload
// holds it (L >= 2 + its length); the compared bytes are consumed.
template <typename Source, size_t N>
bool TakeSignature(BoundedReader<Source>& payload, const char (&signature)[N]) {
  if (payload.remaining() < N) return false;
  char bytes[N];
  return payload.Read(bytes, N) && std::memcmp(bytes, signature, N) == 0;
}

}  // namespace zul::meta

#endif  // ZUL_METADATA_SEGMENT_WALKER_INTERNAL_H
