// The EXIF writer read back by the reader, on records built from arbitrary
// field writes. The input is a list of writes (a tag-table row, a length
// byte, that many value bytes), then a byte choosing the thumbnail and FPXR
// payload lengths taken from what is left. When the writer makes a block,
// it must stand in a JPEG as a whole segment chain: the reader accepts it,
// every text reads back as it was set, the gathered segments are the block
// and the FPXR payload comes back whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "metadata/exif_tags_internal.h"
#include "metadata/meta_mem_internal.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok) {
  if (!ok) std::abort();
}

bool IsText(const zul::meta::TagInfo& row) {
  return row.access == zul::meta::Access::kText && row.form != zul::meta::Form::kCodedText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 18)) return 0;
  ExifInfo* info = nullptr;
  Check(MeCreateExifInfo(&info, 1) == 0);
  size_t at = 0;
  const size_t writes = data[at++] % 16;
  for (size_t i = 0; i < writes && at + 2 <= size; ++i) {
    const zul::meta::TagInfo& row = zul::meta::kTagTable[data[at] % zul::meta::kPresenceSlots];
    size_t n = data[at + 1];
    at += 2;
    if (n > size - at) n = size - at;
    Bytes value(data + at, data + at + n);
    at += n;
    if (IsText(row)) {
      // Texts stop at their first zero byte.
      value.erase(std::find(value.begin(), value.end(), 0), value.end());
    }
    if (row.access == zul::meta::Access::kFixed) value.resize(row.size);
    MeSetExifFieldData(info, row.field_tag, value.empty() ? nullptr : value.data(), static_cast<MLong>(value.size()));
  }
  const uint8_t lengths = at < size ? data[at++] : 0;
  const size_t rest = size - at;
  const size_t thumb_size = (lengths & 0x0F) == 0 ? 0 : rest * (lengths & 0x0F) / 15;
  const size_t payload_size = rest - thumb_size;
  const MByte* thumb = thumb_size ? data + at : nullptr;
  const MByte* payload = (lengths & 0x80) && payload_size ? data + at + thumb_size : nullptr;

  MByte* block = nullptr;
  MLong block_size = 0;
  const MRESULT made = MeMakeExifDataWithExternStream(info, thumb, static_cast<MLong>(thumb_size), payload,
                                                      payload ? static_cast<MLong>(payload_size) : 0, &block,
                                                      &block_size);
  if (made != 0) {
    Check(block == nullptr);
    MeFreeExifInfo(info);
    return 0;
  }
  Bytes file = {0xFF, 0xD8};
  file.insert(file.end(), block, block + block_size);
  const uint8_t tail[] = {0xFF, 0xDB, 0x00, 0x02, 0xFF, 0xD9};
  file.insert(file.end(), tail, tail + sizeof tail);
  HMSTREAM stream = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size()));
  Check(stream != nullptr);

  ExifInfo* read = nullptr;
  Check(MeGetExifInfo(stream, &read, 1) == 0);
  for (int i = 0; i < zul::meta::kPresenceSlots; ++i) {
    const zul::meta::TagInfo& row = zul::meta::kTagTable[i];
    if (!IsText(row) || row.number == 34856 || row.number == 40964 || row.number == 41484) continue;
    const char* written = *zul::meta::FieldOf<char*>(info, &row);
    const char* got = *zul::meta::FieldOf<char*>(read, &row);
    // Make, Model and Software are left out when empty. The reader takes an
    // InteropIndex of 5 to 7 bytes for broken and one of 8 or more for a
    // coded text behind a character code: only short ones come back.
    if (written == nullptr || (written[0] == 0 && (row.number == 271 || row.number == 272 || row.number == 305)) ||
        (row.form == zul::meta::Form::kInteropIndex && std::strlen(written) >= 4)) {
      continue;
    }
    Check(got != nullptr && std::strcmp(written, got) == 0);
  }
  MeFreeExifInfo(read);

  MByte* gathered = nullptr;
  MLong gathered_size = 0;
  Check(MeGetExifData(stream, &gathered, &gathered_size) == 0);
  Check(gathered_size == block_size && std::memcmp(gathered, block, static_cast<size_t>(block_size)) == 0);
  MeFreeExifData(gathered);

  if (payload != nullptr) {
    MByte* back = nullptr;
    MLong back_size = 0;
    Check(MeGetExternStreamData(stream, &back, &back_size) == 0);
    Check(static_cast<size_t>(back_size) == payload_size && std::memcmp(back, payload, payload_size) == 0);
    zul::meta::MetaFree(back);
  }
  MStreamClose(stream);
  MeFreeExifData(block);
  MeFreeExifInfo(info);
  return 0;
}
