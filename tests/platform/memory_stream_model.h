// The memory-stream rules as a plain byte array, a position and a size,
// for tests and fuzz targets to compare a stream against.
#ifndef ZUL_TESTS_PLATFORM_MEMORY_STREAM_MODEL_H
#define ZUL_TESTS_PLATFORM_MEMORY_STREAM_MODEL_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "zul/zul_stream.h"

namespace zultest {

struct MemoryModel {
  bool caller_buffer;
  size_t capacity;  // caller buffer size
  std::vector<uint8_t> bytes;
  int64_t position = 0;
  int64_t size = 0;

  // Every write, even one that copies nothing, ends by raising the size to
  // the position.
  MLong Write(const uint8_t* src, MLong n) {
    if (n < 0) return 0;
    int64_t k = n;
    if (caller_buffer) k = std::min<int64_t>(n, static_cast<int64_t>(capacity) - position);
    size = std::max(size, position);
    if (k <= 0) return 0;
    if (bytes.size() < static_cast<size_t>(position + k)) bytes.resize(static_cast<size_t>(position + k));
    std::memcpy(bytes.data() + position, src, static_cast<size_t>(k));
    position += k;
    size = std::max(size, position);
    return static_cast<MLong>(k);
  }
  MLong Read(uint8_t* dst, MLong n) {
    const int64_t k = std::min<int64_t>(n, size - position);
    if (n <= 0 || k < 1) return 0;
    std::memcpy(dst, bytes.data() + position, static_cast<size_t>(k));
    position += k;
    return static_cast<MLong>(k);
  }
  MLong Seek(MShort origin, MLong offset) {
    int64_t target;
    if (origin == STREAM_SEEK_BEGIN) target = offset;
    else if (origin == STREAM_SEEK_END) target = size + offset;
    else if (origin == STREAM_SEEK_CUR) target = position + offset;
    else return 1;
    position = std::clamp<int64_t>(target, 0, size);
    return 0;
  }
  // Room for `count` fill bytes at `at` in a growable stream, the position
  // left there; false, nothing changed, when it cannot be made.
  bool Insert(int64_t at, int64_t count, uint8_t fill) {
    if (caller_buffer || at < 0 || count < 0 || at > size || count > INT32_MAX - size) return false;
    if (bytes.size() < static_cast<size_t>(at)) bytes.resize(static_cast<size_t>(at));
    bytes.insert(bytes.begin() + at, static_cast<size_t>(count), fill);
    size += count;
    position = at;
    return true;
  }
  MLong SetSize(MLong n) {
    size = std::max<int64_t>(0, std::min<int64_t>(size, n));
    return static_cast<MLong>(size);
  }
};

}  // namespace zultest

#endif  // ZUL_TESTS_PLATFORM_MEMORY_STREAM_MODEL_H
