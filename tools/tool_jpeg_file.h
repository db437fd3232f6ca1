// Reads a whole file through the façade's file helpers, as the file entry
// points of the Java binding do, into a buffer that is not cleared first.
#ifndef ZUL_TOOLS_TOOL_JPEG_FILE_H
#define ZUL_TOOLS_TOOL_JPEG_FILE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zul/zul_types.h"

namespace zultool {

// Bytes that the next step overwrites in full (a file's contents, a decoded
// image), so they are allocated without being zero-filled.
struct ByteBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;

  void Allocate(size_t n) {
    bytes.reset(new uint8_t[n > 0 ? n : 1]);
    size = n;
  }
  uint8_t* data() { return bytes.get(); }
};

// The façade's code for a file that cannot be opened, which the tools also
// give when a platform stream cannot be opened on IN.
constexpr MLong kOpenFailed = 4104;

// 0, or the helpers' code: 4104 the file cannot be opened, 4102 nothing
// could be read.
MLong ReadWholeFile(const std::string& path, ByteBuffer* buffer);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_JPEG_FILE_H
