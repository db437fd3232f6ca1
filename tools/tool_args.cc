/*
 * Converts option text to range-checked numbers, refusing trailing characters.
 */
#include "tools/tool_args.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zultool {

bool ParseSize(const char* text, long* w, long* h) {
  char x = 0;
  char extra = 0;
  // The fourth conversion detects trailing text: "640x480" converts three items, "640x480p" four,
  // and only three passes.
  return std::sscanf(text, "%ld%c%ld%c", w, &x, h, &extra) == 3 && (x == 'x' || x == 'X') &&
         *w >= 1 && *h >= 1 && *w <= 65535 && *h <= 65535;
}

bool ParseLong(const char* text, long lo, long hi, long* value) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *value = v;
  return true;
}

}  // namespace zultool
