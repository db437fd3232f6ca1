// The EXIF reader, the segment gatherer and the thumbnail cut-out on the
// crafted files of make_exif_inputs.py: a row per defect or layout, each
// asserting the entry point's code, the parser's cause and the fields,
// sizes or bytes it promises.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "metadata/meta_result_internal.h"
#include "tests/metadata/memory_stream_support.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace zul::meta {
namespace {

using Bytes = std::vector<uint8_t>;

// One line of the manifest. name is the stem of a .jpg beside it, entry picks the call to test,
// code is the expected return value, cause is the text CauseName must give, and checks holds
// key=value words.
struct Row {
  std::string name, entry, cause;
  long code = 0;
  std::vector<std::string> checks;
};

// Pieces between two separators in a row come back empty, but nothing follows a separator that
// ends the string: "a,,b" gives three pieces, "a," only one, and an empty string none.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(s);
  while (std::getline(in, piece, by)) out.push_back(piece);
  return out;
}

// A manifest that can't be opened gives no rows and no error here; the row count asserted in the
// test catches that.
std::vector<Row> Manifest() {
  std::ifstream in(std::string(ZUL_EXIF_INPUTS_DIR) + "/manifest.tsv");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 4) continue;
    Row r;
    r.name = f[0];
    r.entry = f[1];
    r.code = std::strtol(f[2].c_str(), nullptr, 10);
    r.cause = f[3];
    if (f.size() > 4) {
      // Two spaces in a row make an empty word, which would otherwise be taken for a check.
      for (const std::string& c : Split(f[4], ' '))
        if (!c.empty()) r.checks.push_back(c);
    }
    rows.push_back(r);
  }
  return rows;
}

// A file that can't be opened gives an empty vector, the same as an empty file.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lowercase, high half of the byte first: 0x0A 0xFF gives "0aff". The manifest's values are
// compared as text, so they must use the same case.
std::string Hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += kDigits[p[i] >> 4];
    s += kDigits[p[i] & 15];
  }
  return s;
}


// Each check is tag=hex or tag=absent with the tag in decimal. A first call with a null buffer
// asks for the size, a second fetches the value. A failed ASSERT returns only from this helper, so
// the caller still frees the record.
void CheckFields(ExifInfo* info, const std::vector<std::string>& checks) {
  for (const std::string& check : checks) {
    const size_t eq = check.find('=');
    const std::string key = check.substr(0, eq), want = check.substr(eq + 1);
    if (key == "size" || key == "thumb") continue;
    SCOPED_TRACE(check);
    const MDWord tag = static_cast<MDWord>(std::strtoul(key.c_str(), nullptr, 10));
    MDWord size = 0;
    const MRESULT rc = MeGetExifFieldData(info, tag, nullptr, &size);
    if (want == "absent") {
      EXPECT_EQ(rc, ME_ERR_TAG_ABSENT);
      continue;
    }
    ASSERT_EQ(rc, 0);
    std::vector<uint8_t> value(size);
    ASSERT_EQ(MeGetExifFieldData(info, tag, value.data(), &size), 0);
    EXPECT_EQ(Hex(value.data(), size), want);
  }
}

// Comparing the key together with its "=" keeps "size" from matching a longer key. An empty result
// means that the row doesn't have the key.
std::string Want(const Row& row, const std::string& key) {
  for (const std::string& c : row.checks)
    if (c.compare(0, key.size() + 1, key + "=") == 0) return c.substr(key.size() + 1);
  return "";
}

TEST(ExifInputs, EachRowGivesItsCodeCauseAndFields) {
  const std::vector<Row> rows = Manifest();
  // Without this floor an empty or cut-off manifest would pass, as the loop would have little or
  // nothing to check.
  ASSERT_GT(rows.size(), 50u) << "no manifest in " << ZUL_EXIF_INPUTS_DIR;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name + " (" + row.entry + ")");
    // Declared before the stream that is given its address, so it is destroyed after it.
    Bytes bytes = ReadFile(std::string(ZUL_EXIF_INPUTS_DIR) + "/" + row.name + ".jpg");
    zultest::Stream stream(&bytes);  // over the file's own bytes
    ASSERT_NE(stream.handle, nullptr);
    MRESULT rc = 0;
    if (row.entry == "exif_info" || row.entry == "exif_info_kind0") {
      ExifInfo* info = nullptr;
      rc = MeGetExifInfo(stream.handle, &info, row.entry == "exif_info" ? 1 : 0);
      // A record must come back exactly when the call succeeds.
      EXPECT_EQ(rc == 0, info != nullptr);
      if (info) CheckFields(info, row.checks);
      MeFreeExifInfo(info);
    } else if (row.entry == "exif_data") {
      MByte* data = nullptr;
      // A value no successful read should leave: if the call returned 0 without setting the size,
      // "-7" would fail against the manifest.
      MLong size = -7;
      rc = MeGetExifData(stream.handle, &data, &size);
      if (rc == 0) {
        EXPECT_EQ(std::to_string(size), Want(row, "size"));
        // Success with no data is allowed, but only as a null pointer and a size of 0 together.
        EXPECT_EQ(data == nullptr, size == 0);
      } else {
        EXPECT_EQ(data, nullptr);
      }
      MeFreeExifData(data);
    } else if (row.entry == "thumbnail") {
      MByte* thumb = nullptr;
      MLong size = -7;
      rc = MeGetThumbnailData(stream.handle, &thumb, &size);
      if (rc == 0) {
        EXPECT_EQ(std::to_string(size), Want(row, "size"));
        const std::string hex = Want(row, "thumb");
        // The thumbnail's bytes are optional in a row; its size is checked on every success.
        if (!hex.empty()) {
          EXPECT_EQ(Hex(thumb, static_cast<size_t>(size)), hex);
        }
        MeFreeThumbnailData(thumb);
      } else {
        EXPECT_EQ(thumb, nullptr);
      }
    } else {
      // Nothing was called, so rc is still 0 and the code and cause checks below would mean
      // nothing.
      ADD_FAILURE() << "unknown entry point " << row.entry;
      continue;
    }
    EXPECT_EQ(rc, row.code);
    // Read after the record or buffer is freed, so the free functions must leave the cause as the
    // read set it.
    EXPECT_STREQ(CauseName(TestLastReadCause()), row.cause.c_str());
  }
}

}  // namespace
}  // namespace zul::meta
