// JSON text for the tools' --json output: strings and one-line objects.
#ifndef ZUL_TOOLS_TOOL_JSON_H
#define ZUL_TOOLS_TOOL_JSON_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "zul/zul_types.h"

namespace zultool {

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes pass as they are (UTF-8 stays UTF-8).
std::string JsonString(const char* bytes, size_t n);
std::string JsonString(const std::string& s);

// One JSON object on one line, members in the order they were added.
class JsonObject {
 public:
  JsonObject& Number(const char* key, int64_t value);
  JsonObject& Bool(const char* key, bool value);
  JsonObject& String(const char* key, const std::string& value);
  JsonObject& Numbers(const char* key, std::initializer_list<int64_t> values);
  // "result": the code as a number, and for a failure "error": its name.
  JsonObject& Result(MLong code);
  // A member whose value is JSON text already (an array of objects).
  JsonObject& Raw(const char* key, const std::string& json);
  // {"key": value, ...}
  std::string Text() const { return "{" + members_ + "}"; }

 private:
  std::string members_;
};

// The arguments of a command that reads one file and can print JSON:
// IN.jpg and an optional --json.
struct FileArgs {
  const char* in = nullptr;
  bool json = false;
};

// kExitOk with `args` filled, or the exit code of the usage error reported.
int ParseFileArgs(int argc, char** argv, FileArgs* args);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_JSON_H
