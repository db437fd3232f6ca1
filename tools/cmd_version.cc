#include <cstdio>

#include "tools/commands.h"
#include "zul/zul_version.h"

namespace {

int RunVersion(int, char**) {
  std::printf("library %s\n", ZUL_LIBRARY_VERSION);
  std::printf("post-processing engine 1.0.8 (SVN:01762)\n");
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(version, "version", RunVersion, "version")
