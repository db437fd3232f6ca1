// Memory streams for the metadata tests: a growable one holding a copy of a
// file, or one over a caller's buffer that cannot grow.
#ifndef ZUL_TESTS_METADATA_MEMORY_STREAM_SUPPORT_H
#define ZUL_TESTS_METADATA_MEMORY_STREAM_SUPPORT_H

#include <cstdint>
#include <vector>

#include "zul/zul_stream.h"

namespace zultest {

struct Stream {
  HMSTREAM handle;
  explicit Stream(const std::vector<uint8_t>& file) : handle(MStreamOpenFromMemoryBlock(nullptr, 0)) {
    MStreamWrite(handle, file.data(), static_cast<MLong>(file.size()));
    MStreamSeek(handle, STREAM_SEEK_BEGIN, 0);
  }
  explicit Stream(std::vector<uint8_t>* fixed)
      : handle(MStreamOpenFromMemoryBlock(fixed->data(), static_cast<MLong>(fixed->size()))) {}
  ~Stream() { MStreamClose(handle); }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // The stream's whole contents.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(static_cast<size_t>(MStreamGetSize(handle)));
    MStreamSeek(handle, STREAM_SEEK_BEGIN, 0);
    MStreamRead(handle, out.data(), static_cast<MLong>(out.size()));
    return out;
  }
};

}  // namespace zultest

#endif  // ZUL_TESTS_METADATA_MEMORY_STREAM_SUPPORT_H
