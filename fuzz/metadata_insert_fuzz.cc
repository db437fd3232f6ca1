// Insertion of a metadata block into a JPEG file, on arbitrary bytes. The
// first two bytes split the rest into the file and the block. Both insertion
// functions run on a growable memory stream and on one over a buffer of the
// file's size, which cannot grow; then the size patch, thumbnail replacement
// and FPXR gathering run on the block and the file. Checked: an insertion
// that succeeds leaves everything behind the metadata region as it was, and
// one over the fixed buffer that needed room fails with 4103, bytes intact.
#include <cstdint>
#include <cstring>
#include <vector>

#include "metadata/jpeg_region_internal.h"
#include "metadata/meta_mem_internal.h"
#include "fuzz/fuzz_platform_stream.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zulfuzz::Bytes;
using zulfuzz::Check;
using zulfuzz::Contents;
using zulfuzz::Growable;

bool EndsWith(const Bytes& out, const uint8_t* tail, size_t n) {
  return out.size() >= n && std::memcmp(out.data() + out.size() - n, tail, n) == 0;
}

using Insert = MRESULT (*)(HMSTREAM, MByte*, MLong);

void RunInsert(Insert insert, const Bytes& file, const Bytes& block, bool check_tail) {
  zul::meta::MetadataRegion region;
  HMSTREAM probe = Growable(file);
  const bool scanned = zul::meta::ScanMetadataRegion(probe, &region) == 0;
  MStreamClose(probe);

  Bytes b = block;
  HMSTREAM stream = Growable(file);
  const MRESULT grown = insert(stream, b.data(), static_cast<MLong>(b.size()));
  const Bytes out = Contents(stream);
  MStreamClose(stream);
  if (grown == 0 && check_tail && scanned) {
    Check(EndsWith(out, file.data() + region.end, file.size() - region.end));
  }

  Bytes fixed = file;
  b = block;
  HMSTREAM over = MStreamOpenFromMemoryBlock(fixed.empty() ? nullptr : fixed.data(), static_cast<MLong>(fixed.size()));
  if (over == nullptr) return;
  const MRESULT in_place = insert(over, b.data(), static_cast<MLong>(b.size()));
  MStreamClose(over);
  if (grown == 0 && out.size() > file.size()) {
    Check(in_place == 4103);
    Check(fixed == file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 20)) return 0;
  const size_t split = (data[0] | data[1] << 8) % (size - 1);
  const Bytes file(data + 2, data + 2 + split);
  const Bytes block(data + 2 + split, data + size);

  RunInsert(MeAddExifToJpegFile, file, block, true);
  RunInsert(MeAddExifToReservedSpaceInJpegFile, file, block, false);

  if (!block.empty()) {
    Bytes b = block;
    MeReplaceImageSize(b.data(), static_cast<MLong>(b.size()), 0x1234, 0x56789A);
    auto* owned = static_cast<MByte*>(zul::meta::MetaAlloc(block.size()));
    std::memcpy(owned, block.data(), block.size());
    MLong owned_size = static_cast<MLong>(block.size());
    const uint8_t thumb[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    MeReplaceThumbnailInExif(&owned, &owned_size, thumb, sizeof thumb);
    MeFreeExifData(owned);
  }

  HMSTREAM stream = Growable(file);
  MByte* payload = nullptr;
  MLong payload_size = 0;
  if (MeGetExternStreamData(stream, &payload, &payload_size) == 0) Check(payload != nullptr && payload_size > 0);
  zul::meta::MetaFree(payload);
  MStreamClose(stream);
  return 0;
}
