// Memory streams driven by an operation script, compared after every step
// with a plain model of the rules. The first byte picks the stream form and
// its size; then each operation is three bytes (operation, two of argument):
// write, read, seek, set size, room made inside, back to the start.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/stream_internal.h"
#include "tests/platform/memory_stream_model.h"
#include "zul/zul_stream.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool caller_buffer = (data[0] & 1) != 0;
  // Small sizes keep the blocks of a growable stream small in number but
  // still cross boundaries; hints above 16384 are capped.
  static const MLong kSizes[] = {0, 1, 7, 100, 4096, 16383, 16384, 20000};
  const MLong open_size = kSizes[(data[0] >> 1) % 8];
  std::vector<uint8_t> buffer(static_cast<size_t>(open_size) + 1);
  HMSTREAM s = MStreamOpenFromMemoryBlock(caller_buffer ? buffer.data() : nullptr, open_size);
  Check(s != nullptr);
  zultest::MemoryModel model{caller_buffer, static_cast<size_t>(open_size), {}};
  if (caller_buffer) {
    model.bytes.assign(buffer.begin(), buffer.end() - 1);
    model.size = open_size;
  }
  std::vector<uint8_t> source(70000);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  std::vector<uint8_t> got(70000);
  std::vector<uint8_t> want(70000);
  for (size_t i = 1; i + 3 <= size; i += 3) {
    const uint8_t op = data[i];
    const int arg = static_cast<int16_t>(data[i + 1] | (data[i + 2] << 8));
    // Counts up to 64 KiB (the low bits of op scale them), some negative.
    const MLong count = (op & 0x80) ? arg : (arg & 0x7FFF) * ((op >> 4) & 3 ? 1 : 2);
    switch (op & 7) {
      case 0:
      case 1: {
        const MLong n = count < 65536 ? count : 65535;
        Check(MStreamWrite(s, source.data(), n) == model.Write(source.data(), n));
        break;
      }
      case 2:
      case 3: {
        const MLong n = count < 65536 ? count : 65535;
        const MLong r = MStreamRead(s, got.data(), n);
        Check(r == model.Read(want.data(), n));
        for (MLong k = 0; k < r; ++k) Check(got[static_cast<size_t>(k)] == want[static_cast<size_t>(k)]);
        break;
      }
      case 4:
      case 5: {
        const MShort origin = static_cast<MShort>((op >> 3) & 3);
        const MLong offset = arg * ((op & 0x40) ? 4 : 1);
        Check(MStreamSeek(s, origin, offset) == model.Seek(origin, offset));
        break;
      }
      case 6: Check(MStreamSetSize(s, arg) == model.SetSize(arg)); break;
      default: {
        if (op & 0x40) {
          // Room made at a place from the arguments (some outside), filled
          // with a byte from the operation.
          const int64_t at = (op & 0x20) ? static_cast<int64_t>(arg) : model.size - (arg & 0xFF);
          Check(zul::MemoryStreamInsert(s, at, count, op) == model.Insert(at, count, op));
          break;
        }
        Check(MStreamSeek(s, STREAM_SEEK_BEGIN, 0) == 0);
        model.Seek(STREAM_SEEK_BEGIN, 0);
        break;
      }
    }
    Check(MStreamTell(s) == model.position);
    Check(MStreamGetSize(s) == model.size);
  }
  Check(MStreamClose(s) == 1);
  return 0;
}
