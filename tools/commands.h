// Subcommands of zulcodec. Each returns the process exit code and prints the
// library's result code on failure. A subcommand lives in its own cmd_*.cc
// file and registers itself with ZUL_TOOL_COMMAND, so adding one touches no
// shared table.
#ifndef ZUL_TOOLS_COMMANDS_H
#define ZUL_TOOLS_COMMANDS_H

namespace zultool {

// argv[0] is the subcommand's name; the global options are already removed.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  CommandFn run;
  const char* usage;
  Command* next;
};

// Links a command into the list walked by main(); called from static
// initialisers, so the list is complete before main() runs.
bool RegisterCommand(Command* command);
const Command* FirstCommand();

}  // namespace zultool

#define ZUL_TOOL_COMMAND(ident, name, fn, usage)                   \
  namespace {                                                      \
  zultool::Command ident##_command = {name, fn, usage, nullptr};   \
  const bool ident##_registered = zultool::RegisterCommand(&ident##_command); \
  }

#endif  // ZUL_TOOLS_COMMANDS_H
