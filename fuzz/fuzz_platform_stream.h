// Growable platform memory streams for the metadata fuzz targets, the check
// that ends a run when an invariant fails, and the photo-fix readers run
// with theirs.
#ifndef ZUL_FUZZ_FUZZ_PLATFORM_STREAM_H
#define ZUL_FUZZ_FUZZ_PLATFORM_STREAM_H

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace zulfuzz {

using Bytes = std::vector<uint8_t>;

inline void Check(bool ok) {
  if (!ok) std::abort();
}

// A memory stream that grows as it is written, holding `file`.
inline HMSTREAM Growable(const Bytes& file) {
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, 0);
  Check(stream != nullptr);
  if (!file.empty()) MStreamWrite(stream, file.data(), static_cast<MLong>(file.size()));
  return stream;
}

// Every byte of `stream`, read from its start.
inline Bytes Contents(HMSTREAM stream) {
  Bytes out(static_cast<size_t>(MStreamGetSize(stream)));
  MStreamSeek(stream, STREAM_SEEK_BEGIN, 0);
  if (!out.empty()) Check(MStreamRead(stream, out.data(), static_cast<MLong>(out.size())) == static_cast<MLong>(out.size()));
  return out;
}

// Reads the photo-fix packet and its settings: a packet is handed out with
// its size or not at all, and the stream's position stays where it was.
inline void ReadPhotoFix(HMSTREAM stream, PhotoFixInfo* info) {
  const MLong position = MStreamTell(stream);
  MByte* packet = nullptr;
  MLong size = -1;
  if (MeGetPhotoFixInfoFromExif(stream, &packet, &size) == 0) {
    Check((packet == nullptr) == (size == 0));
  } else {
    Check(packet == nullptr && size == 0);
  }
  MeFreeExifData(packet);
  Check(MStreamTell(stream) == position);
  MExif_GetPhotoFixInfoFromJpegFile(stream, info);
  Check(MStreamTell(stream) == position);
}

}  // namespace zulfuzz

#endif  // ZUL_FUZZ_FUZZ_PLATFORM_STREAM_H
