// Subcommands of zulcodec. Each returns the process exit code and prints the
// library's result code on failure.
#ifndef ZUL_TOOLS_COMMANDS_H
#define ZUL_TOOLS_COMMANDS_H

namespace zultool {

// argv[0] is the subcommand's name; the global options are already removed.
using CommandFn = int (*)(int argc, char** argv);

struct Command {
  const char* name;
  CommandFn run;
  const char* usage;
};

int RunVersion(int argc, char** argv);

}  // namespace zultool

#endif  // ZUL_TOOLS_COMMANDS_H
