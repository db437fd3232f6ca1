/*
 * Builds one-line JSON text and parses the arguments of commands that offer it. The typed member
 * methods turn their value into JSON text and pass it to Raw, which adds the separator and the
 * escaped key, so calls can be chained.
 */
#include "tools/tool_json.h"

#include <cstdio>
#include <cstring>

#include "tools/commands.h"
#include "tools/tool_output.h"

namespace zultool {

std::string JsonString(const char* bytes, size_t n) {
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, because with a signed char the bytes of UTF-8 sequences would be negative and be
    // escaped as control characters.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonString(const std::string& s) { return JsonString(s.data(), s.size()); }

JsonObject& JsonObject::Raw(const char* key, const std::string& json) {
  if (!members_.empty()) members_ += ", ";
  members_ += JsonString(key) + ": " + json;
  return *this;
}

JsonObject& JsonObject::Number(const char* key, int64_t value) { return Raw(key, std::to_string(value)); }

JsonObject& JsonObject::Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }

JsonObject& JsonObject::String(const char* key, const std::string& value) { return Raw(key, JsonString(value)); }

JsonObject& JsonObject::Numbers(const char* key, std::initializer_list<int64_t> values) {
  std::string list = "[";
  // The list starts as "[", so a size above 1 means an element is already there and a separator is
  // due.
  for (const int64_t v : values) list += (list.size() > 1 ? ", " : "") + std::to_string(v);
  return Raw(key, list + "]");
}

JsonObject& JsonObject::Result(MLong code) {
  // Goes through MDWord so that a code of -1 appears as 4294967295, not as a negative number.
  Number("result", static_cast<MDWord>(code));
  return code == 0 ? *this : String("error", ResultName(code));
}

int ParseFileArgs(int argc, char** argv, FileArgs* args) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      args->json = true;
    } else if (!args->in && argv[i][0] != '-') {
      args->in = argv[i];
    } else {
      return UsageError(std::string("unexpected argument ") + argv[i]);
    }
  }
  return args->in ? kExitOk : UsageError("needs IN.jpg");
}

}  // namespace zultool
