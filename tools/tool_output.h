// The one way writing commands produce their output file. A regular (or
// missing) OUT is built in a temporary file beside it and renamed over it
// only once every write, the flush, fsync and close succeeded, so a failure
// leaves OUT as it was and no temporary behind. A non-regular OUT (a device,
// a pipe) is written directly, every write checked.
#ifndef ZUL_TOOLS_TOOL_OUTPUT_H
#define ZUL_TOOLS_TOOL_OUTPUT_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "zul/zul_stream.h"
#include "zul/zul_types.h"

namespace zultool {

// Changes the output in place through a read-write stream that holds the
// initial bytes; returns the library's result code (0 on success).
using OutputEdit = std::function<MLong(HMSTREAM stream)>;

// The result of writing OUT: 0, the edit's code, or 4103 when OUT could not
// be written (the code a failed stream write has in the library).
struct OutputResult {
  MLong code;
  int64_t size;  // bytes in OUT on success
};

constexpr MLong kOutputWriteFailed = 4103;

// Writes `size` bytes to OUT, then applies `edit` (when given) to them.
OutputResult WriteOutput(const std::string& out, const uint8_t* data, size_t size,
                         const OutputEdit& edit = nullptr);

// The short name of a library result code ("unsupported" for 0x8008), or
// "unknown". The layers share one table: where two layers use one value
// (4, out of memory, in the metadata and post-processing layers alike) the
// name fits both.
const char* ResultName(MLong code);

// Prints the tool's result line on `out` (stdout by default): "result 0x0"
// on success, "result 0x8008 (unsupported)" for a failure.
void PrintResult(MLong code, FILE* out = stdout);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_OUTPUT_H
