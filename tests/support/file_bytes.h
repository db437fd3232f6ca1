// Whole-file reads for the tests and benchmarks.
#ifndef ZUL_TESTS_SUPPORT_FILE_BYTES_H
#define ZUL_TESTS_SUPPORT_FILE_BYTES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zultest {

// The bytes of the file at `path`; empty when it cannot be opened.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_FILE_BYTES_H
