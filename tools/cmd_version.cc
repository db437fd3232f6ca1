#include <cstdio>

#include "tools/commands.h"
#include "zul/zul_version.h"

namespace {

int RunVersion(int, char**) {
  std::printf("library %s\n", ZUL_LIBRARY_VERSION);
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(version, "version", RunVersion, "version")
