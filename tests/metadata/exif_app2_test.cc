// Tagged APP2 segments: the layout written (chunk sizes, ids, indexes,
// padding), a destination too small, reading back through other segments,
// the blocks refused with their cause, and exiv2, exiftool and djpeg
// reading a file they are spliced into.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "metadata/meta_result_internal.h"
#include "tests/metadata/tool_support.h"
#include "zul/zul_metadata.h"

namespace zultest {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Be16(const Bytes& b, size_t at) { return b[at] << 8 | b[at + 1]; }
uint32_t Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
// Le16 returns uint32_t, so shifting the upper half by 16 is done unsigned and cannot overflow an
// int.
uint32_t Le32(const Bytes& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 13 + i / 256);
  return b;
}

// The segments for `data` with `total`, written into a buffer of exactly
// the size they need (with a guard byte after it).
Bytes Write(const Bytes& data, MLong total, MWord id, size_t capacity) {
  // One byte more than the capacity passed on: the last 0xA5 must survive the call, and is removed
  // before returning. A capacity larger than needed would leave 0xA5 bytes at the end, which
  // Segments would then trip over.
  Bytes out(capacity + 1, 0xA5);
  EXPECT_EQ(MeWriteExifApp2(out.data(), static_cast<MLong>(capacity), id, data.data(), static_cast<MLong>(data.size()),
                            total),
            0);
  EXPECT_EQ(out.back(), 0xA5);
  out.pop_back();
  return out;
}

// `length` is the stored field, which counts itself but not the marker. Ahead of the chunk it
// covers 2 bytes of length, 10 of signature, 2 of id, 4 of total and 2 of index, so the chunk has
// length - 20 bytes.
struct SegmentView {
  uint32_t length, id, total, index;
  size_t chunk_at;
};

std::vector<SegmentView> Segments(const Bytes& b) {
  std::vector<SegmentView> out;
  // 22 is the marker plus the 20 bytes before the chunk, the least a segment can take; a shorter
  // tail is ignored.
  for (size_t at = 0; at + 22 <= b.size();) {
    EXPECT_EQ(b[at], 0xFF);
    EXPECT_EQ(b[at + 1], 0xE2);
    EXPECT_EQ(Bytes(b.begin() + at + 4, b.begin() + at + 14), Bytes({'F', 'P', 'X', 'R', 0, 0, 'V', 'X', 0, 0}));
    // The length is big-endian, the numbers after it little-endian.
    const SegmentView s = {Be16(b, at + 2), Le16(b, at + 14), Le32(b, at + 16), Le16(b, at + 20), at + 22};
    out.push_back(s);
    // The 2 added bytes are the marker, which the length leaves out.
    at += s.length + 2;
  }
  return out;
}

TEST(ExifApp2, DataAndPaddingSegments) {
  const Bytes data = Pattern(70000);
  // Each segment costs 22 bytes besides its chunk, and 70000 bytes need two: 65514 in the first,
  // 70000 - 65514 = 4486 in the second.
  const Bytes two = Write(data, 70000, 7, 70000 + 2 * 22);
  const std::vector<SegmentView> s = Segments(two);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].length - 20, 65514u);
  EXPECT_EQ(s[1].length - 20, 4486u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(s[i].id, 7u);
    EXPECT_EQ(s[i].total, 70000u);
    EXPECT_EQ(s[i].index, i);
  }
  // 65600 bytes of padding: two more segments, id 0, FF bytes.
  const Bytes four = Write(data, 135600, 7, 135600 + 4 * 22);
  const std::vector<SegmentView> p = Segments(four);
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[2].id, 0u);
  EXPECT_EQ(p[2].index, 2u);
  EXPECT_EQ(p[3].length - 20, 65600u - 65514u);
  EXPECT_EQ(p[3].total, 135600u);
  EXPECT_EQ(four[p[3].chunk_at], 0xFF);
  EXPECT_EQ(four.back(), 0xFF);
  // Nothing to write.
  Bytes none(4, 0xA5);
  EXPECT_EQ(MeWriteExifApp2(none.data(), 0, 7, nullptr, 0, 0), 0);
  EXPECT_EQ(none, Bytes(4, 0xA5));
}

TEST(ExifApp2, DestinationTooSmallWritesNothing) {
  const Bytes data = Pattern(70000);
  Bytes out(70000 + 2 * 22, 0xA5);
  // One byte short of the 70044 needed. The whole buffer is compared afterwards, so the size has
  // to be checked before the first segment is written.
  EXPECT_EQ(MeWriteExifApp2(out.data(), static_cast<MLong>(out.size() - 1), 7, data.data(), 70000, 70000), 2);
  EXPECT_EQ(out, Bytes(out.size(), 0xA5));
  EXPECT_EQ(MeWriteExifApp2(out.data(), static_cast<MLong>(out.size()), 7, nullptr, 10, 10), 2);
  EXPECT_EQ(MeWriteExifApp2(out.data(), static_cast<MLong>(out.size()), 7, data.data(), -1, 10), 2);
}

TEST(ExifApp2, ReadBackThroughOtherSegments) {
  const Bytes a = Pattern(70000), b = Pattern(100);
  Bytes block = {0xFF, 0xE1, 0x00, 0x06, 'E', 'x', 'i', 'f'};  // other segments are stepped over
  // Two data segments and one with 100 bytes of padding, hence three times 22.
  const Bytes first = Write(a, 70100, 7, 70100 + 3 * 22);
  const Bytes second = Write(b, 100, 9, 100 + 22);
  block.insert(block.end(), first.begin(), first.end());
  block.insert(block.end(), second.begin(), second.end());
  block.insert(block.end(), {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'});
  // The two sequences lie one after the other in the block and are told apart by id alone; id 0
  // selects the padding.
  for (MWord id : {7, 9, 0}) {
    SCOPED_TRACE(id);
    MByte* data = nullptr;
    MLong size = 0, total = 0;
    ASSERT_EQ(MeReadExifApp2(block.data(), static_cast<MLong>(block.size()), id, &data, &size, &total), 0);
    // The reader hands out memory that the caller must release with MeFreeExifData, so copy it
    // first.
    const Bytes got(data, data + size);
    MeFreeExifData(data);
    if (id == 7) {
      EXPECT_EQ(got, a);
      // The total is the one stored in the segments, padding included, and so exceeds the 70000
      // bytes returned.
      EXPECT_EQ(total, 70100);
    } else if (id == 9) {
      EXPECT_EQ(got, b);
      EXPECT_EQ(total, 100);
    } else {
      EXPECT_EQ(got, Bytes(100, 0xFF));  // the padding of the first sequence
    }
  }
}

TEST(ExifApp2, BlocksRefused) {
  const Bytes good = Write(Pattern(30), 30, 7, 30 + 22);
  auto patched = [&](size_t at, uint8_t v) {
    Bytes b = good;
    b[at] = v;
    return b;
  };
  Bytes short_app2 = {0xFF, 0xE2, 0x00, 0x13, 'F', 'P', 'X', 'R'};  // L 19
  // Filled up to marker plus 19 bytes, so the segment lies completely inside the block and is
  // refused for its length, not for running past the end.
  short_app2.resize(2 + 19, 0);
  // Well formed and with the wanted id 7, but length 20 leaves no room for a chunk; a sequence
  // without data counts as not found.
  Bytes empty_chunk = {0xFF, 0xE2, 0x00, 0x14, 'F', 'P', 'X', 'R', 0, 0, 'V', 'X', 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    Bytes block;
    MRESULT code;
    const char* cause;
  };
  const Case cases[] = {
      {"an APP2 without FPXR", patched(4, 'G'), 3, "BadSignature"},
      {"an APP2 of length 19", short_app2, 3, "BadSignature"},
      {"only an empty chunk (length 20)", empty_chunk, 3, "NotFound"},
      {"no segment with the id", Write(Pattern(30), 30, 8, 30 + 22), 3, "NotFound"},
      {"a segment past the block", Bytes(good.begin(), good.end() - 1), 3, "PastBound"},
      {"a length below 2", {0xFF, 0xE2, 0x00, 0x01}, 3, "LengthBelowTwo"},
      {"no marker", patched(0, 0x00), 3, "NoMarker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Non-null and non-zero start values show that a failed read resets the pointer and the size.
    MByte* data = reinterpret_cast<MByte*>(1);
    MLong size = 5, total = 5;
    EXPECT_EQ(MeReadExifApp2(c.block.data(), static_cast<MLong>(c.block.size()), 7, &data, &size, &total), c.code);
    // The rows share result code 3, so the recorded cause is what tells them apart. It describes
    // the last read and must be fetched before another one.
    EXPECT_STREQ(zul::CauseName(zul::TestLastReadCause()), c.cause);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
  }
}

// Segments of 65514 and 4486 bytes of data and one of padding, spliced
// behind the SOI of a clean cjpeg file: exiv2 lists each APP2 where it
// stands, exiftool warns of nothing but the FPXR type it does not know, once
// per segment, and djpeg decodes the file.
TEST(ExifApp2, ReferencesReadSplicedSegments) {
  const Bytes data = Pattern(65514 + 4486);
  const MLong total = static_cast<MLong>(data.size()) + 300;
  // Three segments: 65514 and 4486 bytes of data, then the 300 bytes by which the total exceeds
  // the data.
  const Bytes segments = Write(data, total, 0x5856, 3 * 22 + data.size() + 300);
  const Bytes& clean = CleanJpeg();
  // The first two bytes of a JPEG file are the SOI marker, so the segments go between it and the
  // rest.
  const Bytes file = Concat({Bytes(clean.begin(), clean.begin() + 2), segments, Bytes(clean.begin() + 2, clean.end())});

  const ToolRun structure = RunOnFile("exiv2 -pS %f", file, "app2.jpg");
  ASSERT_EQ(structure.status, 0) << "exiv2 is needed: " << structure.output;
  size_t at = 2;
  for (const SegmentView& s : Segments(segments)) {
    char line[64];
    // The expected line holds the file offset of the marker and the stored length. The offset
    // starts at 2, behind SOI, and grows by length + 2.
    std::snprintf(line, sizeof line, "%8zu | 0xffe2 APP2  | %7u | FPXR", at, s.length);
    EXPECT_NE(structure.output.find(line), std::string::npos) << line << "\n" << structure.output;
    at += s.length + 2;
  }
  const ToolRun validate = RunOnFile("exiftool -validate -warning -a %f", file, "app2.jpg");
  // 127 is the shell's status for a command it cannot find. Other statuses are let through, since
  // the output is what gets judged.
  ASSERT_NE(validate.status, 127) << "exiftool (libimage-exiftool-perl) is needed: " << validate.output;
  EXPECT_NE(validate.output.find("Validate                        : 3 Warnings"), std::string::npos)
      << validate.output;
  size_t warnings = 0, known = 0;
  // The two spaces after the word match the tag column and keep the "3 Warnings" summary out of
  // the count.
  for (size_t p = validate.output.find("Warning  "); p != std::string::npos;
       p = validate.output.find("Warning  ", p + 1)) {
    ++warnings;
    const size_t end = validate.output.find('\n', p);
    // Compares up to the line end, so a warning with further text does not count as known. The
    // padding segment is expected to give the same type 86 despite its id 0.
    if (validate.output.compare(p, end - p, "Warning                         : Unknown FPXR segment (type 86)") == 0) {
      ++known;
    }
  }
  EXPECT_EQ(warnings, 3u) << validate.output;
  EXPECT_EQ(known, 3u) << validate.output;
  // The image goes to /dev/null, so the output expected to be empty cannot contain the decoded
  // pixels.
  const ToolRun decode = RunOnFile("djpeg %f > /dev/null", file, "app2.jpg");
  EXPECT_EQ(decode.status, 0) << "djpeg (libjpeg-turbo-progs) is needed: " << decode.output;
  EXPECT_EQ(decode.output, "");
}

}  // namespace
}  // namespace zultest
