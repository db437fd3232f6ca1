// The frame-header probe: the first start-of-frame segment of a JPEG stream
// or block (ITU-T T.81, B.2.2) and what its header says. Used on the target
// of an insertion and by the EXIF object on thumbnails.
#ifndef ZUL_METADATA_JPEG_FRAME_INTERNAL_H
#define ZUL_METADATA_JPEG_FRAME_INTERNAL_H

#include <cstdint>

#include "metadata/meta_result_internal.h"
#include "metadata/segment_walker_internal.h"

namespace zul::meta {

struct FrameHeader {
  uint16_t height = 0;
  uint16_t width = 0;
  uint8_t components = 0;
  uint8_t marker = 0;
  // 4 baseline (C0), 5 progressive (C2, C6, CA), 1 any other process.
  int Kind() const {
    if (marker == 0xC0) return 4;
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA ? 5 : 1;
  }
  // Bits per pixel: 8 per component, four components counted as three.
  int BitCount() const { return 8 * (components == 4 ? 3 : components); }
};

// SOF0-3, 5-7, 9-11, 13-15: every start-of-frame marker but DHT, JPG, DAC.
inline bool IsStartOfFrame(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks from SOI to the first start-of-frame segment. 0; 3 not a JPEG, SOS
// or EOI first, a broken segment or a frame header too short; 4101 a failed
// skip; 4102 a short read.
template <typename Source>
MRESULT ProbeFrameHeader(Source& source, FrameHeader* frame) {
  SegmentWalker<Source> walker(source);
  if (!walker.ExpectSoi()) return walker.cause() == ReadCause::kShortRead ? kMeErrRead : kMeErrFormat;
  for (;;) {
    Segment segment;
    if (!walker.Next(&segment)) break;
    if (segment.marker == kMarkerSOS || segment.marker == kMarkerEOI) return kMeErrFormat;
    if (!IsStartOfFrame(segment.marker)) {
      if (!walker.SkipPayload(segment)) break;
      continue;
    }
    BoundedReader<Source> header = walker.Payload(segment);
    header.U8();  // sample precision
    frame->height = header.U16BE();
    frame->width = header.U16BE();
    frame->components = header.U8();
    frame->marker = segment.marker;
    if (!header.ok()) return header.cause() == ReadCause::kShortRead ? kMeErrRead : kMeErrFormat;
    return kMeOk;
  }
  switch (walker.cause()) {
    case ReadCause::kShortRead: return kMeErrRead;
    case ReadCause::kSeekFailed: return kMeErrSeek;
    default: return kMeErrFormat;
  }
}

}  // namespace zul::meta

#endif  // ZUL_METADATA_JPEG_FRAME_INTERNAL_H
