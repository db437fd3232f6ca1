// The QZTK maker block on arbitrary bytes: the input as a file whose tail
// may point to a block (found, parsed, rebuilt), as a block parsed and
// stored into a small file, and a fixed block stored into the input on a
// growable memory stream and on one over a buffer of the input's size.
// Checked: a block found is the one the tail describes and parses; a stored
// block is found again byte for byte; the fixed buffer, when the store
// needed room, fails with 4103 and keeps its bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_platform_stream.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zulfuzz::Bytes;
using zulfuzz::Check;
using zulfuzz::Contents;
using zulfuzz::Growable;

Bytes Find(HMSTREAM stream, MRESULT* result) {
  MByte* block = nullptr;
  MLong size = 0;
  *result = MeReadQZTKFormStream(stream, &block, &size);
  Bytes out;
  if (*result == 0) {
    Check(block != nullptr && size >= 16);
    out.assign(block, block + size);
  } else {
    Check(block == nullptr);
  }
  MeFreeExifData(block);
  return out;
}

void ParseAndRebuild(const Bytes& block) {
  QZTKInfo* info = nullptr;
  MeCreateQZTKInfo(&info, block.empty() ? nullptr : block.data(), static_cast<MLong>(block.size()));
  if (info == nullptr) return;
  MByte* made = nullptr;
  MLong made_size = 0;
  if (MeMakeQZTKData(info, &made, &made_size) == 0) {
    QZTKInfo* again = nullptr;
    Check(MeCreateQZTKInfo(&again, made, made_size) == 0 || again == nullptr);
    if (again != nullptr) {
      Check(again->n4097 == info->n4097 || info->n4097 <= 4);
      Check(again->n4098 == info->n4098 || info->n4098 <= 4);
    }
    MeDestoryQZTKInfo(again);
  }
  MeFreeExifData(made);
  MeDestoryQZTKInfo(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty file is left out: a block stored into it would start the file,
  // where no tail may point (its distance must be below the file size).
  if (size == 0 || size > (1u << 20)) return 0;
  const Bytes file(data, data + size);

  HMSTREAM stream = Growable(file);
  MRESULT found = 0;
  const Bytes block = Find(stream, &found);
  MStreamClose(stream);
  if (found == 0) ParseAndRebuild(block);
  ParseAndRebuild(file);

  // The input as a block stored into a small file.
  const Bytes small = {0xFF, 0xD8, 0xFF, 0xD9};
  stream = Growable(small);
  if (MeAddedQZTKTOStream(stream, file.data(), static_cast<MLong>(file.size())) == 0) {
    Check(Contents(stream).size() == small.size() + file.size() + 20);
  }
  MStreamClose(stream);

  // A fixed block stored into the input.
  static const uint8_t kBlock[] = {'Q', 'Z', 'T', 'K', 16, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                                   0x01, 0x10, 0, 0, 5, 0, 0, 0, 28, 0, 0, 0, 'm', 'a', 'k', 'e', 'r'};
  stream = Growable(file);
  const MRESULT grown = MeAddedQZTKTOStream(stream, kBlock, sizeof kBlock);
  const Bytes out = Contents(stream);
  if (grown == 0) {
    HMSTREAM again = Growable(out);
    MRESULT result = 0;
    const Bytes stored = Find(again, &result);
    MStreamClose(again);
    Check(result == 0 && stored == Bytes(kBlock, kBlock + sizeof kBlock));
  } else {
    Check(out == file);
  }
  MStreamClose(stream);

  Bytes fixed = file;
  HMSTREAM over = MStreamOpenFromMemoryBlock(fixed.empty() ? nullptr : fixed.data(), static_cast<MLong>(fixed.size()));
  if (over == nullptr) return 0;
  const MRESULT in_place = MeAddedQZTKTOStream(over, kBlock, sizeof kBlock);
  MStreamClose(over);
  if (grown == 0 && out.size() > file.size()) {
    Check(in_place == 4103);
    Check(fixed == file);
  }
  return 0;
}
