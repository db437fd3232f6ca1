// Whole-file helpers of the façade: sizes and reads of regular files only,
// with the result codes the file entry points pass on.
// Files past 2 GiB are made on 32-bit targets too.
#define _FILE_OFFSET_BITS 64

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/log_capture.h"
#include "zul/codec/image_codec.h"

namespace {

// Gives each test a fresh directory and a list of the paths handed out in it, which TearDown uses
// to clean up.
class FileHelpers : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zul_codec_files_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    for (const std::string& p : created_) std::remove(p.c_str());
    // rmdir removes an empty directory only, so a test must get the name of each file it creates
    // from Path().
    rmdir(dir_.c_str());
  }
  std::string Path(const char* name) {
    created_.push_back(dir_ + "/" + name);
    return created_.back();
  }
  std::string WriteFile(const char* name, const std::string& bytes) {
    std::string path = Path(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  static unsigned char* U(const std::string& s) {
    // The helpers take mutable unsigned char pointers. The result points into the string, which
    // must outlive the call.
    return reinterpret_cast<unsigned char*>(const_cast<char*>(s.c_str()));
  }
  std::string dir_;
  std::vector<std::string> created_;
  ImageCodec codec_;
};

TEST_F(FileHelpers, SizeOfWhatCanBeRead) {
  const std::string data = WriteFile("data.bin", std::string(1234, 'x'));
  const std::string empty = WriteFile("empty.bin", "");
  const std::string fifo = Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A sparse file whose size does not fit a signed 32-bit count.
  const std::string huge = Path("huge.bin");
  FILE* f = std::fopen(huge.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // 1 << 31 is 2147483648, one more than a signed 32-bit count can hold. The cast comes before the
  // shift so that it is done in off_t.
  ASSERT_EQ(ftruncate(fileno(f), static_cast<off_t>(1) << 31), 0);
  std::fclose(f);
  const struct {
    std::string path;
    MLong result;
    MLong size;
  } cases[] = {
      {data, 0, 1234},
      {empty, 0, 0},
      {dir_ + "/missing.jpg", 4104, -1},
      {dir_, 4104, -1},  // a directory
      {fifo, 4104, -1},  // would block a plain open until a writer comes
      {huge, 4102, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Starting at -1 shows that a failed call leaves the size alone.
    MLong size = -1;
    EXPECT_EQ(codec_.GetFileSize(size, U(c.path)), c.result);
    EXPECT_EQ(size, c.size);
    std::vector<unsigned char> buffer(2000);
    const MLong read = codec_.GetFileData(buffer.data(), 2000, U(c.path));
    // An empty file has a valid size of 0 but cannot be read as data: GetFileSize gives 0 and
    // GetFileData 4102. The other failures give the same code from both.
    EXPECT_EQ(read, c.result == 0 ? (c.size > 0 ? 0 : 4102) : c.result);
  }
  MLong size = 0;
  EXPECT_EQ(codec_.GetFileSize(size, nullptr), 1);
  EXPECT_EQ(codec_.GetFileData(nullptr, 10, nullptr), 1);
}

TEST_F(FileHelpers, DumpWritesOrLogsTheFailedOpen) {
  const std::string path = Path("dump.bin");
  char bytes[] = "abc";
  codec_.DumpData(const_cast<char*>(path.c_str()), bytes, 3);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 3);
  // Two bytes appended to the three already there make 5; a mode that truncated the file would
  // leave 2.
  codec_.DumpDataMode(const_cast<char*>(path.c_str()), bytes, 2, 3 /* append */);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);

  zultest::LogCapture log;
  std::string missing = dir_ + "/no/such/dir/out.bin";
  codec_.DumpData(const_cast<char*>(missing.c_str()), bytes, 3);
  // "(nil)" is how glibc prints a null pointer, here the handle of the failed open.
  EXPECT_TRUE(log.Contains("DumpData 2 " + missing + " ,hFile:(nil)"));
  EXPECT_FALSE(log.Contains("DumpData success"));
}

}  // namespace
