// The metadata region of a JPEG stream: the bytes an insertion of a metadata
// block replaces. It is the EXIF APP1 segment and every APPn or COM segment
// after it, or, in a stream without EXIF, every APPn and COM segment after
// SOI; any other marker (DQT, and also DHT, SOF or DRI, which must not be
// overwritten) ends it.
#ifndef ZUL_METADATA_JPEG_REGION_INTERNAL_H
#define ZUL_METADATA_JPEG_REGION_INTERNAL_H

#include <cstdint>

#include "zul/zul_stream.h"
#include "zul/zul_types.h"

namespace zul::meta {

struct MetadataRegion {
  uint64_t start = 2;
  uint64_t end = 2;
  // The EXIF APP1 segment, when the stream has one: it starts the region.
  bool has_exif = false;
  uint64_t exif_end = 2;
  uint64_t length() const { return end - start; }
};

// 0; -1 not a JPEG, a length below 2 or an EXIF APP1 too short for its
// signature; 4101 a failed seek; 4102 a short read.
MRESULT ScanMetadataRegion(HMSTREAM stream, MetadataRegion* region);

}  // namespace zul::meta

#endif  // ZUL_METADATA_JPEG_REGION_INTERNAL_H
