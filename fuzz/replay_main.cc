// Runs a fuzz target over files and folders of inputs, without libFuzzer,
// so ctest replays the committed seed corpus in every build.
#include <dirent.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Defined by the fuzz target linked with this main.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool RunFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  // An empty file arrives as size 0, possibly with a null pointer. The return value is not looked
  // at: a failed check aborts the process inside the target.
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return true;
}

int RunPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  if (!S_ISDIR(st.st_mode)) return RunFile(path) ? 1 : 0;
  int count = 0;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      // Skipping dot names keeps "." and ".." from recursing without end; hidden files are left
      // out too.
      if (entry->d_name[0] == '.') continue;
      count += RunPath(path + "/" + entry->d_name);
    }
    closedir(dir);
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  // Paths that cannot be read add nothing to the count.
  for (int i = 1; i < argc; ++i) count += RunPath(argv[i]);
  std::printf("replayed %d inputs\n", count);
  return 0;
}
