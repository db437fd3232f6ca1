// The photo-fix packet on arbitrary bytes taken as a JPEG file: the packet
// and the settings read, then settings written on a growable memory stream
// and on one over a buffer of the file's size. Checked: what was written
// reads back as written; a refused write leaves the bytes as they were, and
// the fixed buffer, when the write needed room, fails with 4103 intact.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_platform_stream.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

using zulfuzz::Bytes;
using zulfuzz::Check;
using zulfuzz::Contents;
using zulfuzz::Growable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const Bytes file(data, data + size);

  HMSTREAM stream = Growable(file);
  PhotoFixInfo read{};
  zulfuzz::ReadPhotoFix(stream, &read);

  PhotoFixInfo info{};
  MLong* values = &info.RedHue;
  for (int i = 0; i < 17; ++i) values[i] = static_cast<MLong>(size * 2654435761u + static_cast<unsigned>(i) * 40503u);
  const MRESULT grown = MExif_AddPhotoFixInfoToJpegFile(stream, &info);
  const Bytes out = Contents(stream);
  if (grown == 0) {
    PhotoFixInfo back{};
    Check(MExif_GetPhotoFixInfoFromJpegFile(stream, &back) == 0);
    Check(std::memcmp(&back, &info, sizeof info) == 0);
  } else {
    Check(out == file);
  }
  MStreamClose(stream);

  if (file.empty()) return 0;  // a stream over no buffer is a growable one
  Bytes fixed = file;
  HMSTREAM over = MStreamOpenFromMemoryBlock(fixed.empty() ? nullptr : fixed.data(), static_cast<MLong>(fixed.size()));
  if (over == nullptr) return 0;
  const MRESULT in_place = MExif_AddPhotoFixInfoToJpegFile(over, &info);
  MStreamClose(over);
  if (grown == 0 && out.size() > file.size()) {
    Check(in_place == 4103);
    Check(fixed == file);
  }
  return 0;
}
