// Subcommands of zulcodec. A subcommand lives in its own cmd_*.cc file and
// registers itself with ZUL_TOOL_COMMAND, so adding one touches no shared
// table: main() lists it in the usage, answers its --help and runs it.
//
// Exit codes, the same for every subcommand:
//   0  done;
//   1  the library or a file operation failed: the "result 0x... (name)"
//      line gives the code;
//   2  the command line is wrong: the reason and the usage go to stderr.
#ifndef ZUL_TOOLS_COMMANDS_H
#define ZUL_TOOLS_COMMANDS_H

#include <string>

namespace zultool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// argv[0] is the subcommand's name; the global options are already removed,
// and so is the case of a --help or -h anywhere on the line.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  CommandFn run;
  // The synopsis after "zulcodec "; lines after the first describe the
  // options and appear in the command's own --help only.
  const char* usage;
  Command* next;
};

// Links a command into the list walked by main(); called from static
// initialisers, so the list is complete before main() runs.
bool RegisterCommand(Command* command);
const Command* FirstCommand();

// Prints "zulcodec NAME: why" and the running command's usage on stderr and
// returns kExitUsage, for `return UsageError("...")` on a bad command line.
int UsageError(const std::string& why);

}  // namespace zultool

#define ZUL_TOOL_COMMAND(ident, name, fn, usage)                   \
  namespace {                                                      \
  zultool::Command ident##_command = {name, fn, usage, nullptr};   \
  const bool ident##_registered = zultool::RegisterCommand(&ident##_command); \
  }

#endif  // ZUL_TOOLS_COMMANDS_H
