// zulcodec: the library's jobs from the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log_internal.h"
#include "tools/commands.h"

namespace zultool {

namespace {
// Constant-initialised, so registrations that run before main find a valid empty list.
Command* g_first_command = nullptr;
// Stays null until main has chosen a command; UsageError checks for that.
const Command* g_running = nullptr;

// The first line of a command's usage, the synopsis.
std::string Synopsis(const Command& command) {
  const char* end = std::strchr(command.usage, '\n');
  return end ? std::string(command.usage, end) : std::string(command.usage);
}

void PrintCommandUsage(FILE* out, const Command& command) {
  std::fprintf(out, "usage: zulcodec %s\n", command.usage);
}
}  // namespace

// Links the caller's own object without copying it, so it must outlive the list. A repeated name
// goes in front of the earlier one, and Find then returns the newer.
bool RegisterCommand(Command* command) {
  // Keep the list sorted by name so the usage text is stable.
  Command** link = &g_first_command;
  while (*link && std::strcmp((*link)->name, command->name) < 0) link = &(*link)->next;
  // link points at the pointer to change, so inserting at the head needs no special case. next
  // must be set before *link is overwritten, or the rest of the list is lost.
  command->next = *link;
  *link = command;
  return true;
}

const Command* FirstCommand() { return g_first_command; }

// Returns the usage exit code so that a command can report and leave in one statement.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "zulcodec %s: %s\n", g_running ? g_running->name : "", why.c_str());
  if (g_running) PrintCommandUsage(stderr, *g_running);
  return kExitUsage;
}

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: zulcodec [--verbose] COMMAND ...\n"
                    "       zulcodec COMMAND --help\n"
                    "commands:\n");
  for (auto* command = FirstCommand(); command; command = command->next)
    std::fprintf(out, "  %s\n", Synopsis(*command).c_str());
  std::fprintf(out, "exit codes: %d done, %d the library or a file failed (see the result line), "
                    "%d usage error\n", kExitOk, kExitFailed, kExitUsage);
}

const Command* Find(const char* name) {
  for (auto* command = FirstCommand(); command; command = command->next)
    if (std::strcmp(name, command->name) == 0) return command;
  return nullptr;
}

bool IsHelp(const char* arg) { return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0; }

}  // namespace
}  // namespace zultool

int main(int argc, char** argv) {
  using namespace zultool;
  // The library logs banners on every call; keep them off unless asked.
  std::vector<char*> args;
  bool verbose = false;
  // --verbose is taken out wherever it stands, so commands never see it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      args.push_back(argv[i]);
  }
  zul::LogSetOpen(verbose);
  if (args.empty()) {
    PrintUsage(stderr);
    return kExitUsage;
  }
  // zulcodec --help, zulcodec help [COMMAND].
  if (IsHelp(args[0]) || std::strcmp(args[0], "help") == 0) {
    if (args.size() == 1) {
      PrintUsage(stdout);
      return kExitOk;
    }
    const Command* command = args.size() == 2 ? Find(args[1]) : nullptr;
    if (command == nullptr) {
      std::fprintf(stderr, "zulcodec help: no command '%s'\n", args[1]);
      PrintUsage(stderr);
      return kExitUsage;
    }
    PrintCommandUsage(stdout, *command);
    return kExitOk;
  }
  const Command* command = Find(args[0]);
  if (command == nullptr) {
    std::fprintf(stderr, "zulcodec: unknown command '%s'\n", args[0]);
    PrintUsage(stderr);
    return kExitUsage;
  }
  // A help request anywhere after the name wins over running the command.
  for (size_t i = 1; i < args.size(); ++i) {
    if (IsHelp(args[i])) {
      PrintCommandUsage(stdout, *command);
      return kExitOk;
    }
  }
  // Set before run, since UsageError reads it to name the command and print its usage.
  g_running = command;
  // args[0] is still the command name, as in main's argv, but no null follows the last entry, so
  // run must go by the count.
  return command->run(static_cast<int>(args.size()), args.data());
}
