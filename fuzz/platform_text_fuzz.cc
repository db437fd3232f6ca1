// Text converters on arbitrary bytes: the UTF-8 readers on terminated and
// counted input, the UTF-16 writers on arbitrary units, each into a
// destination of a capacity taken from the input. Buffers are exact heap
// allocations so any read or write past them is caught by the sanitizers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zul/zul_string.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename T>
std::unique_ptr<T[]> Exact(size_t n) {
  return std::unique_ptr<T[]>(new T[n == 0 ? 1 : n]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const MLong capacity = data[0] % 64;
  data += 1;
  size -= 1;

  // Terminated UTF-8: measure, then convert into `capacity` units.
  std::vector<MChar> text(data, data + size);
  text.push_back(0);
  const MLong units = MUTF8ToUnicode(text.data(), nullptr, 0);
  {
    auto out = Exact<MWChar>(static_cast<size_t>(capacity));
    const MLong r = MUTF8ToUnicode(text.data(), capacity > 0 ? out.get() : nullptr, capacity);
    if (capacity > 0) {
      Check(r == -1 || (r >= 0 && r < capacity));
      if (units >= 0 && units < capacity && capacity >= 2) Check(r == units);
    }
  }

  // Counted UTF-8 without a terminator behind it.
  {
    auto in = Exact<MChar>(size);
    std::memcpy(in.get(), data, size);
    auto out = Exact<MWChar>(static_cast<size_t>(capacity));
    const MLong r = MMultiByteToWideChar(0, in.get(), static_cast<MLong>(size), out.get(), capacity);
    Check(r >= 0 && r <= capacity);
  }

  // The same bytes as UTF-16 units.
  const size_t count = size / 2;
  if (count > 0) {
    auto in = Exact<MWChar>(count);
    std::memcpy(in.get(), data, count * 2);
    auto out = Exact<MChar>(static_cast<size_t>(capacity));
    const MLong r = MWideCharToMultiByte(0, in.get(), static_cast<MLong>(count), out.get(), capacity);
    if (capacity > 0) Check(r >= 0 && r < capacity && out[r] == 0);

    std::vector<MWChar> terminated(in.get(), in.get() + count);
    terminated.push_back(0);
    const MLong bytes = MUnicodeToUTF8(terminated.data(), nullptr, 0);
    const MLong written = MUnicodeToUTF8(terminated.data(), capacity > 0 ? out.get() : nullptr, capacity);
    if (capacity > 0) Check(written == (bytes < capacity ? bytes : 0));
    // A text that fits comes back unchanged.
    if (capacity > 0 && bytes < capacity) {
      const MLong len = MWCsLen(terminated.data());
      std::vector<MWChar> back(static_cast<size_t>(len) + 1);
      Check(MUTF8ToUnicode(out.get(), back.data(), len + 1) == len || len == 0);
      Check(std::memcmp(back.data(), terminated.data(), static_cast<size_t>(len) * 2) == 0);
    }
  }
  return 0;
}
