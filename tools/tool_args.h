// Option values shared by several subcommands.
#ifndef ZUL_TOOLS_TOOL_ARGS_H
#define ZUL_TOOLS_TOOL_ARGS_H

namespace zultool {

// "WxH" (or "WXH") with both sides 1 to 65535.
bool ParseSize(const char* text, long* w, long* h);

// A whole decimal number from lo to hi.
bool ParseLong(const char* text, long lo, long hi, long* value);

}  // namespace zultool

#endif  // ZUL_TOOLS_TOOL_ARGS_H
