// Walking the segments of a metadata block (whole JPEG segments one after
// another) with the segment walker bound to the block, so every segment
// found ends inside it.
#ifndef ZUL_METADATA_BLOCK_SEGMENTS_INTERNAL_H
#define ZUL_METADATA_BLOCK_SEGMENTS_INTERNAL_H

#include <cstdint>

#include "metadata/segment_walker_internal.h"

namespace zul::meta {

class BlockSegments {
 public:
  BlockSegments(const uint8_t* data, uint64_t size) : source_(data, size), walker_(source_, size) {}

  // The next whole segment, or false at the end of the block or at a byte
  // that is not a marker, a length below 2 or a segment passing the end.
  bool Next(Segment* segment) {
    if (source_.Position() >= source_.Size() || !walker_.Next(segment)) return false;
    payload_ = source_.Position();
    return walker_.SkipPayload(*segment);
  }
  // Where the payload of the segment last returned starts.
  uint64_t PayloadStart() const { return payload_; }
  uint64_t PayloadSize(const Segment& segment) const { return segment.length ? segment.length - 2u : 0u; }
  bool StartsWith(const Segment& segment, const char* signature, uint64_t n) const {
    return PayloadSize(segment) >= n && std::memcmp(source_.Data() + payload_, signature, n) == 0;
  }
  bool ok() const { return walker_.ok(); }

 private:
  BlockSource source_;
  SegmentWalker<BlockSource> walker_;
  uint64_t payload_ = 0;
};

}  // namespace zul::meta

#endif  // ZUL_METADATA_BLOCK_SEGMENTS_INTERNAL_H
