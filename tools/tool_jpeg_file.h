// Reads a whole JPEG file through the façade's file helpers, as the file
// entry points of the Java binding do.
#ifndef ZUL_TOOLS_TOOL_JPEG_FILE_H
#define ZUL_TOOLS_TOOL_JPEG_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "zul/zul_types.h"

namespace zultool {

// 0, or the helpers' code: 4104 the file cannot be opened, 4102 nothing
// could be read.
MLong ReadJpegFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_JPEG_FILE_H
