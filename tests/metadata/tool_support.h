// Files for the tests of the maker block and the photo-fix packet: a clean
// cjpeg file to put them in, and the reference tools (exiftool, exiv2,
// djpeg) run on bytes written to a scratch file.
#ifndef ZUL_TESTS_METADATA_TOOL_SUPPORT_H
#define ZUL_TESTS_METADATA_TOOL_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace zultest {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path);
bool WriteBytes(const std::string& path, const Bytes& bytes);
Bytes Concat(const std::vector<Bytes>& parts);

// A small baseline JPEG written by cjpeg (from the fixture photo reduced
// by djpeg), with nothing but its JFIF APP0 before the tables.
const Bytes& CleanJpeg();

struct ToolRun {
  int status;  // the exit status; 127 when the tool is missing
  std::string output;  // stdout and stderr
};

// Runs `command` through the shell, with "%f" replaced by a scratch file
// holding `file`.
ToolRun RunOnFile(const std::string& command, const Bytes& file, const std::string& name);

}  // namespace zultest

#endif  // ZUL_TESTS_METADATA_TOOL_SUPPORT_H
