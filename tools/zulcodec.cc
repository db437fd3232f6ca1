// zulcodec: the library's jobs from the command line.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/log_internal.h"
#include "tools/commands.h"

namespace {

const zultool::Command kCommands[] = {
    {"version", zultool::RunVersion, "version"},
};

void PrintUsage() {
  std::fprintf(stderr, "usage: zulcodec [--verbose] COMMAND ...\ncommands:\n");
  for (const auto& command : kCommands) std::fprintf(stderr, "  %s\n", command.usage);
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
  for (const auto& command : kCommands) {
    if (std::strcmp(args[0], command.name) == 0)
      return command.run(static_cast<int>(args.size()), args.data());
  }
  std::fprintf(stderr, "zulcodec: unknown command '%s'\n", args[0]);
  PrintUsage();
  return 2;
}
