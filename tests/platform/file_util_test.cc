// Whole-file utilities on a temporary directory, and the time stamp.
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/temp_dir.h"
#include "zul/zul_file.h"
#include "zul/zul_stream.h"
#include "zul/zul_time.h"

namespace {

class FileUtil : public zultest::TempDirTest {};

// Widens char by char and adds the terminating 0, because callers pass data() as a zero-terminated
// string. Each char becomes one unit, so this suits ASCII paths only.
std::vector<MWChar> Wide(const std::string& s) {
  std::vector<MWChar> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

TEST_F(FileUtil, SizeAndExistence) {
  WriteFile(Path("five"), "12345");
  WriteFile(Path("empty"), "");
  // An empty file gives 0 and a missing one -1, so the size alone tells them apart.
  struct Case {
    std::string path;
    MLong size;
    MBool exists;
  } cases[] = {
      {Path("five"), 5, 1},
      {Path("empty"), 0, 1},
      {Path("missing"), -1, 0},
      {Path("missing/below"), -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MStreamFileGetSizeS(c.path.c_str()), c.size);
    EXPECT_EQ(MStreamFileGetSize64S(c.path.c_str()), c.size);
    EXPECT_EQ(MStreamFileGetSize64W(Wide(c.path).data()), c.size);
    EXPECT_EQ(MStreamFileExistsS(c.path.c_str()), c.exists);
    EXPECT_EQ(MStreamFileExistsW(Wide(c.path).data()), c.exists);
  }
  EXPECT_EQ(MStreamFileGetSize64S(nullptr), -1);
  EXPECT_EQ(MStreamFileGetSize64W(nullptr), -1);
  EXPECT_EQ(MStreamFileExistsS(nullptr), 0);
  EXPECT_EQ(MStreamFileExistsW(nullptr), 0);
}

// Rename takes (old, new); move and copy take the destination first.
TEST_F(FileUtil, RenameMoveAndDelete) {
  WriteFile(Path("a"), "first");
  EXPECT_EQ(MStreamFileMoveS(Path("b").c_str(), Path("a").c_str()), 1);
  EXPECT_EQ(ReadFile(Path("a")), "<missing>");
  EXPECT_EQ(ReadFile(Path("b")), "first");
  EXPECT_EQ(MStreamFileRenameS(Path("b").c_str(), Path("c").c_str()), 1);
  EXPECT_EQ(ReadFile(Path("c")), "first");
  // b has just become c, so a rename and a move that start from it must both report 0.
  EXPECT_EQ(MStreamFileRenameS(Path("b").c_str(), Path("d").c_str()), 0);
  EXPECT_EQ(MStreamFileMoveS(Path("d").c_str(), Path("b").c_str()), 0);
  EXPECT_EQ(MStreamFileDeleteS(Path("c").c_str()), 1);
  EXPECT_EQ(MStreamFileDeleteS(Path("c").c_str()), 0);
  EXPECT_EQ(MStreamFileDeleteS(nullptr), 0);
  EXPECT_EQ(MStreamFileRenameS(nullptr, Path("c").c_str()), 0);
}

TEST_F(FileUtil, CopyReportsEveryFailure) {
  std::string big(70000, '\0');
  // The factor 31 is odd, so the pattern (7, 38, 69, ...) runs through all 256 byte values, zero
  // included, before it repeats; a copy that stopped at a zero byte would fail the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  WriteFile(Path("src"), big);
  WriteFile(Path("old"), "previous content");
  // On Linux a directory can be opened for reading but not read, which makes it the source for
  // SourceReadFails.
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0700), 0);
  // /dev/full can be opened but refuses writes as a full disk would. Where it is absent, the case
  // falls back to a path in a directory that was never made, which must give 0 as well.
  const bool have_dev_full = access("/dev/full", W_OK) == 0;
  struct Case {
    const char* name;
    std::string destination;
    std::string source;
    MBool result;
  } cases[] = {
      {"WholeFile", Path("dst"), Path("src"), 1},
      {"OverwritesDestination", Path("old"), Path("src"), 1},
      {"MissingSource", Path("dst2"), Path("none"), 0},
      {"DestinationCannotOpen", Path("none/dst"), Path("src"), 0},
      {"OntoItself", Path("src"), Path("src"), 0},
      {"OntoItselfByAnotherName", Path("./src"), Path("src"), 0},
      {"SourceReadFails", Path("dst3"), Path("dir"), 0},
      {"DestinationFull", have_dev_full ? "/dev/full" : Path("none/full"), Path("src"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MStreamFileCopyS(c.destination.c_str(), c.source.c_str()), c.result);
    if (c.result == 1) {
      EXPECT_EQ(ReadFile(c.destination), big);
    }
  }
  // A refused self-copy leaves the source whole.
  EXPECT_EQ(ReadFile(Path("src")), big);
  EXPECT_EQ(MStreamFileCopyS(nullptr, Path("src").c_str()), 0);
}

TEST(TimeStamp, IsWallClockMilliseconds) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // Rounds to the nearest millisecond: 1499 microseconds count as 1, 1500 as 2. Truncation on one
  // side only could put the stamp one below this value, and the unsigned difference would then
  // wrap to 4294967295.
  const uint64_t expected = static_cast<uint64_t>(tv.tv_sec) * 1000 + (static_cast<uint64_t>(tv.tv_usec) + 500) / 1000;
  const MDWord stamp = MGetCurTimeStamp();
  // The low 32 bits of the 64-bit millisecond count, give or take the
  // time between the two readings.
  EXPECT_LE(static_cast<MDWord>(stamp - static_cast<MDWord>(expected)), 50u);
  const MDWord before = MGetCurTimeStamp();
  usleep(3000);
  const MDWord elapsed = MGetCurTimeStamp() - before;
  // The sleep lasts at least 3 ms, so a clock counting seconds would normally fall short of 2, and
  // one counting microseconds would exceed 1000.
  EXPECT_GE(elapsed, 2u);
  EXPECT_LT(elapsed, 1000u);
}

}  // namespace
