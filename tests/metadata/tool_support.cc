/*
 * Supplies the metadata tests with byte buffers and runs command-line tools on them. RunOnFile
 * writes a buffer to a scratch file, puts its quoted path into the command, runs it through Shell
 * and deletes the file. CleanJpeg uses the same shell path once to make the JPEG that tests build
 * on, then serves it from memory.
 */
#include "tests/metadata/tool_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace zultest {

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

namespace {

std::string ScratchDir() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp");
}

ToolRun Shell(const std::string& command) {
  // Status -1 stands for a pipe that did not open or a command that did not exit normally.
  ToolRun run{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

const Bytes& CleanJpeg() {
  // Built on first use and kept for the whole process; a failed tool run is recorded by EXPECT,
  // and whatever was read is kept.
  static const Bytes jpeg = [] {
    const std::string path = ScratchDir() + "/zul_clean_" + std::to_string(getpid()) + ".jpg";
    const ToolRun run = Shell("djpeg -scale 1/8 '" + std::string(ZUL_FIXTURE_DIR) +
                              "/photos/rocket_420.jpg' | cjpeg -quality 80 > '" + path + "'");
    EXPECT_EQ(run.status, 0) << "djpeg/cjpeg (libjpeg-turbo-progs) are needed: " << run.output;
    Bytes bytes = ReadBytes(path);
    std::remove(path.c_str());
    EXPECT_GT(bytes.size(), 100u);
    return bytes;
  }();
  return jpeg;
}

ToolRun RunOnFile(const std::string& command, const Bytes& file, const std::string& name) {
  // The process id keeps test processes running at the same time apart.
  const std::string path = ScratchDir() + "/zul_" + std::to_string(getpid()) + "_" + name;
  if (!WriteBytes(path, file)) return ToolRun{-1, "cannot write " + path};
  std::string expanded = command;
  // Resumes at the path's last character, so a %f inside the path itself is not expanded again.
  for (size_t at = expanded.find("%f"); at != std::string::npos; at = expanded.find("%f", at + path.size())) {
    expanded.replace(at, 2, "'" + path + "'");
  }
  ToolRun run = Shell(expanded);
  std::remove(path.c_str());
  return run;
}

}  // namespace zultest
