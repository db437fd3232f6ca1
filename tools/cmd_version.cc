/*
 * Prints the versions of the library, the post-processing engine and the JPEG codec, and accepts
 * no arguments. The engine line is fixed text, while the codec's numbers and build date come from
 * a call at run time.
 */
#include <cstdio>
#include <string>

#include "tools/commands.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_version.h"

namespace {

int RunVersion(int argc, char** argv) {
  if (argc > 1) return zultool::UsageError(std::string("unexpected argument ") + argv[1]);
  std::printf("library %s\n", ZUL_LIBRARY_VERSION);
  std::printf("post-processing engine 1.0.8 (SVN:01762)\n");
  {
    MDWord major = 0, minor = 0, build = 0;
    char date[9];
    vogJpgGetVersionInfo(&major, &minor, &build, date, sizeof date);
    std::printf("JPEG codec %u.%u.%u (build %s)\n", unsigned(major), unsigned(minor), unsigned(build), date);
  }
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(version, "version", RunVersion, "version")
