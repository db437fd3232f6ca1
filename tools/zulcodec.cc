// zulcodec: the library's jobs from the command line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/log_internal.h"
#include "tools/commands.h"

namespace zultool {

namespace {
Command* g_first_command = nullptr;
}  // namespace

bool RegisterCommand(Command* command) {
  // Keep the list sorted by name so the usage text is stable.
  Command** link = &g_first_command;
  while (*link && std::strcmp((*link)->name, command->name) < 0) link = &(*link)->next;
  command->next = *link;
  *link = command;
  return true;
}

const Command* FirstCommand() { return g_first_command; }

}  // namespace zultool

namespace {

void PrintUsage() {
  std::fprintf(stderr, "usage: zulcodec [--verbose] COMMAND ...\ncommands:\n");
  for (auto* command = zultool::FirstCommand(); command; command = command->next)
    std::fprintf(stderr, "  %s\n", command->usage);
}

}  // namespace

int main(int argc, char** argv) {
  // The library logs banners on every call; keep them off unless asked.
  std::vector<char*> args;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      args.push_back(argv[i]);
  }
  zul::LogSetOpen(verbose);
  if (args.empty()) {
    PrintUsage();
    return 2;
  }
  for (auto* command = zultool::FirstCommand(); command; command = command->next) {
    if (std::strcmp(args[0], command->name) == 0)
      return command->run(static_cast<int>(args.size()), args.data());
  }
  std::fprintf(stderr, "zulcodec: unknown command '%s'\n", args[0]);
  PrintUsage();
  return 2;
}
