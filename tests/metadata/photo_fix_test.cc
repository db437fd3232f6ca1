// The photo-fix packet: settings written and read back, the reader's
// template rules, placement over an old packet (same size with spaces, or
// grown) or behind the leading APPn and COM segments with every other byte
// kept, refusals with their causes and the file unchanged, a stream that
// cannot grow, allocation failures, and exiftool and exiv2 reading ours.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "metadata/photo_fix_internal.h"
#include "platform/bounded_reader_internal.h"
#include "tests/metadata/memory_stream_support.h"
#include "tests/metadata/tool_support.h"
#include "tests/support/alloc_failure.h"
#include "zul/zul_metadata.h"

namespace {

using zultest::Bytes;
using zultest::Concat;
using zultest::Stream;
using zul::meta::kPhotoFixSettings;

// The identifier is 28 characters long. With the four bytes of marker and length in front, its
// closing zero byte lands at offset 32 of a segment and the packet text at 33, offsets the tests
// below use directly.
constexpr char kXmpId[] = "http://ns.adobe.com/xap/1.0/";

// Fills the 17 settings through the member pointers of kPhotoFixSettings, starting over when
// `values` runs out: with five values, setting 5 gets values[0] again. `values` must not be empty,
// since its size is the divisor.
PhotoFixInfo Settings(const std::vector<MLong>& values) {
  PhotoFixInfo info{};
  for (size_t i = 0; i < 17; ++i) info.*kPhotoFixSettings[i].field = values[i % values.size()];
  return info;
}

// Gives each setting a different value, so two settings swapped on the way out or back would show.
PhotoFixInfo OneToSeventeen() {
  PhotoFixInfo info{};
  for (int i = 0; i < 17; ++i) info.*kPhotoFixSettings[i].field = i + 1;
  return info;
}

// Compares raw bytes, so anything in the struct outside the 17 table entries counts too; the
// builders above therefore start from a zeroed struct.
bool Same(const PhotoFixInfo& a, const PhotoFixInfo& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The length field is big-endian and counts its own two bytes but not the marker: a 9-byte payload
// gives 00 0B and 13 bytes in all. A payload above 65533 bytes would not fit the field.
Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes s(payload.size() + 4);
  s[0] = 0xFF;
  s[1] = marker;
  s[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
  s[3] = static_cast<uint8_t>(payload.size() + 2);
  std::copy(payload.begin(), payload.end(), s.begin() + 4);
  return s;
}

// Zero bytes inside the string are kept, but a bare literal ends at its first one, so text holding
// zeros must come as a std::string built with a length.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An APP1 carrying the XMP identifier, its zero byte and `packet`.
Bytes XmpSegment(const std::string& packet) { return Segment(0xE1, Concat({Text(kXmpId), Bytes{0}, Text(packet)})); }

// Head and Body take begin and end from separate calls, which works only because each call refers
// to the same object.
const Bytes& Jpeg() { return zultest::CleanJpeg(); }
// The clean file's SOI, JFIF APP0 and the rest from its first DQT.
Bytes Head() { return Bytes(Jpeg().begin(), Jpeg().begin() + 20); }
// Offset 20 is two bytes of SOI, two of APP0 marker and 16 of APP0 segment.
Bytes Body() { return Bytes(Jpeg().begin() + 20, Jpeg().end()); }

MRESULT Write(Stream& stream, const PhotoFixInfo& info) { return MExif_AddPhotoFixInfoToJpegFile(stream.handle, &info); }

// `info` goes to the reader as the caller filled it, so a test can preset values and see which
// ones the reader left alone.
MRESULT ReadSettings(const Bytes& file, PhotoFixInfo* info) {
  Stream stream(file);
  return MExif_GetPhotoFixInfoFromJpegFile(stream.handle, info);
}

// The segment MExif_AddPhotoFixInfoToJpegFile writes for `info`.
Bytes OurSegment(const PhotoFixInfo& info) {
  // The clean file has only its APP0 in front, so the new segment starts at offset 20 and its
  // length field sits at 22 and 23. That length counts from offset 22, which makes 22 + length the
  // end of the segment.
  Stream stream(Jpeg());
  EXPECT_EQ(Write(stream, info), 0);
  const Bytes file = stream.Bytes();
  const size_t length = file[22] << 8 | file[23];
  return Bytes(file.begin() + 20, file.begin() + 22 + static_cast<long>(length));
}

// Returns a copy of what MeGetPhotoFixInfoFromExif hands out and frees the original. The bytes are
// empty when no packet came back, so callers need `result` to tell an absent packet from a refused
// file.
Bytes Packet(const Bytes& file, MRESULT* result) {
  Stream stream(file);
  MByte* packet = nullptr;
  MLong size = -1;
  *result = MeGetPhotoFixInfoFromExif(stream.handle, &packet, &size);
  Bytes out(packet, packet + (packet != nullptr ? size : 0));
  MeFreeExifData(packet);
  return out;
}

// Covers the sign, zero and both ends of the 32-bit range, then a mix in which neighbouring
// settings differ.
TEST(PhotoFix, RoundTrip) {
  const std::vector<PhotoFixInfo> rows = {
      OneToSeventeen(), Settings({-25}), Settings({INT32_MIN}), Settings({INT32_MAX}), Settings({0}),
      Settings({INT32_MIN, INT32_MAX, -1, 0, 1}),
  };
  for (const PhotoFixInfo& info : rows) {
    Stream stream(Jpeg());
    ASSERT_EQ(Write(stream, info), 0);
    const Bytes file = stream.Bytes();
    // Starts from a value no row uses, so a setting the reader skipped would fail the comparison.
    PhotoFixInfo back = Settings({99});
    EXPECT_EQ(ReadSettings(file, &back), 0);
    EXPECT_TRUE(Same(back, info));
    // Behind the JFIF APP0, every other byte as it was.
    EXPECT_EQ(file, Concat({Head(), OurSegment(info), Body()}));
  }
  // Pins the text form as well: plain decimal in quotes, one space before each attribute, RedHue
  // followed by GreenHue.
  const Bytes minus = OurSegment(Settings({-25}));
  EXPECT_NE(std::string(minus.begin(), minus.end()).find(" crs:RedHue=\"-25\" crs:GreenHue=\"-25\""), std::string::npos);
}

// Covers both ways of replacing a packet: a shorter one is padded up to the old segment's size, a
// longer one pushes the rest of the file back.
TEST(PhotoFix, OverAnOldPacket) {
  Stream stream(Jpeg());
  // INT32_MIN takes 11 characters, the most a setting can need, so any other settings fit into
  // this segment.
  ASSERT_EQ(Write(stream, Settings({INT32_MIN})), 0);
  const Bytes longest = stream.Bytes();
  // Shorter settings keep the size: spaces fill the segment.
  ASSERT_EQ(Write(stream, OneToSeventeen()), 0);
  Bytes file = stream.Bytes();
  ASSERT_EQ(file.size(), longest.size());
  const Bytes ours = OurSegment(OneToSeventeen());
  // The old values take 17 * 11 = 187 characters, the new ones 9 * 1 + 8 * 2 = 25, which leaves
  // 162 spaces.
  const size_t spaces = longest.size() - Jpeg().size() - ours.size();
  Bytes expected_segment = Concat({ours, Bytes(spaces, ' ')});
  // The padding belongs to the segment, so the length field must stay that of the old one;
  // otherwise a reader would look for the next marker among the spaces.
  expected_segment[2] = longest[22];
  expected_segment[3] = longest[23];
  EXPECT_EQ(file, Concat({Head(), expected_segment, Body()}));
  PhotoFixInfo back{};
  EXPECT_EQ(ReadSettings(file, &back), 0);
  EXPECT_TRUE(Same(back, OneToSeventeen()));
  MRESULT result = -9;
  const Bytes packet = Packet(file, &result);
  EXPECT_EQ(result, 0);
  // The packet handed out lacks the four bytes of marker and length and the 28 of identifier, but
  // it keeps the identifier's zero byte as its first byte and the padding at its end.
  EXPECT_EQ(packet.size(), expected_segment.size() - 4 - 28);
  EXPECT_EQ(packet[0], 0);
  // Longer settings grow the file by the difference.
  Stream shorter(Concat({Head(), OurSegment(Settings({0})), Body()}));
  const size_t before = shorter.Bytes().size();
  // Each value grows from one character to eight, so the file gains 17 * 7 = 119 bytes.
  ASSERT_EQ(Write(shorter, Settings({-1000000})), 0);
  file = shorter.Bytes();
  EXPECT_EQ(file.size() - before, OurSegment(Settings({-1000000})).size() - OurSegment(Settings({0})).size());
  EXPECT_EQ(file, Concat({Head(), OurSegment(Settings({-1000000})), Body()}));
  // The caller's segment is never changed, though it is shorter.
  Bytes segment = OurSegment(Settings({7}));
  // The padding has to be made outside the caller's buffer: 170 spaces are missing here, and the
  // buffer has no room for them.
  const Bytes copy = segment;
  Stream third(longest);
  ASSERT_EQ(MeAddPhotoFixInfoToJpegFile(third.handle, segment.data(), static_cast<MLong>(segment.size())), 0);
  EXPECT_EQ(segment, copy);
}

// The new segment goes behind the last leading APPn or COM segment, or straight behind SOI when
// there is none. An APP1 too short to hold the identifier and its zero byte counts as one more
// segment to step over, not as an old packet.
TEST(PhotoFix, PlacementKeepsEverySegment) {
  const Bytes ours = OurSegment(OneToSeventeen());
  const Bytes com = Segment(0xFE, Text("a comment"));
  const Bytes dqt_first = Concat({Bytes{0xFF, 0xD8}, Body()});
  struct Row {
    const char* name;
    Bytes file;
    Bytes expected;
  };
  // The explicit length 6 keeps the two zero bytes that end the EXIF identifier.
  const Bytes exif = Segment(0xE1, Concat({Text(std::string("Exif\0\0", 6)), Bytes(40, 0x4D)}));
  const Bytes app3 = Segment(0xE3, Text("Meta data"));
  const Bytes short30 = Segment(0xE1, Concat({Text(kXmpId)}));  // L 30: no zero byte
  // 19 characters and the two length bytes make L 21, the figure in the row's name.
  const Bytes short20 = Segment(0xE1, Text("http://ns.adobe.com"));
  // A COM after the first DQT: outside the leading run.
  const Bytes body = Body();
  // The first DQT takes 69 bytes: a marker, two length bytes, one byte of table information and 64
  // table values. The COM goes right behind it.
  const Bytes body_with_com = Concat({Bytes(body.begin(), body.begin() + 69), com, Bytes(body.begin() + 69, body.end())});
  const Row rows[] = {
      {"DQT first", dqt_first, Concat({Bytes{0xFF, 0xD8}, ours, Body()})},
      {"EXIF and APP3", Concat({Bytes{0xFF, 0xD8}, exif, app3, Body()}), Concat({Bytes{0xFF, 0xD8}, exif, app3, ours, Body()})},
      {"COM after DQT", Concat({Head(), body_with_com}), Concat({Head(), ours, body_with_com})},
      {"APP1 L 30 skipped", Concat({Head(), short30, Body()}), Concat({Head(), short30, ours, Body()})},
      {"APP1 L 21 skipped", Concat({Head(), short20, Body()}), Concat({Head(), short20, ours, Body()})},
      {"JFIF only", Jpeg(), Concat({Head(), ours, Body()})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Stream stream(row.file);
    // A position that is neither the start nor a segment boundary shows that the call puts the
    // caller's position back. It has to be checked before Bytes(), which moves it.
    MStreamSeek(stream.handle, STREAM_SEEK_BEGIN, 7);
    ASSERT_EQ(Write(stream, OneToSeventeen()), 0);
    EXPECT_EQ(MStreamTell(stream.handle), 7);
    EXPECT_EQ(stream.Bytes(), row.expected);
    // Runs on the file before the edit: having no packet is a success with nothing returned, also
    // when a short APP1 is present.
    MRESULT result = -9;
    EXPECT_TRUE(Packet(row.file, &result).empty());
    EXPECT_EQ(result, 0);
  }
  // The camera file keeps its EXIF and APP3 byte for byte and once.
  const Bytes camera = zultest::ReadBytes(std::string(ZUL_FIXTURE_DIR) + "/camera/exif-org_kodak-dc240.jpg");
  // Offset 8782, behind the camera's own leading segments, is used as an iterator below, so a
  // shorter file must stop the test here.
  ASSERT_GT(camera.size(), 8782u);
  Stream stream(camera);
  ASSERT_EQ(Write(stream, OneToSeventeen()), 0);
  EXPECT_EQ(stream.Bytes(), Concat({Bytes(camera.begin(), camera.begin() + 8782), ours, Bytes(camera.begin() + 8782, camera.end())}));
}

// The settings reader follows the text of our own template. Packets too short for it leave the
// caller's struct alone; past that check the struct is cleared and filled in order, so a later
// mismatch returns 12 with the earlier values set and the rest zero.
TEST(PhotoFix, ForeignAndBrokenPackets) {
  // Skips marker, length, identifier and zero byte (4 + 28 + 1), leaving the packet text.
  const std::string head = std::string(reinterpret_cast<const char*>(OurSegment(Settings({5})).data()) + 33,
                                       OurSegment(Settings({5})).size() - 33);
  const size_t settings_at = head.find(" crs:RedHue");
  ASSERT_NE(settings_at, std::string::npos);
  std::string plus_and_junk = head;
  // Searching from the first setting avoids a quoted 5 earlier in the packet. The digits 1 and 2
  // are read as 12, and the minus between them makes it -12.
  plus_and_junk.replace(plus_and_junk.find("\"5\"", settings_at), 3, "\"+1-2\"");
  std::string mismatch = head;
  // The replacement has the same length, so the packet still passes the length check and fails
  // only at the third name.
  mismatch.replace(mismatch.find("crs:BlueHue"), 11, "crs:BlueHux");
  std::string empty_value = head;
  empty_value.replace(empty_value.find("\"5\"", settings_at), 3, "\"\"");
  struct Row {
    const char* name;
    std::string packet;
    MRESULT result;
    std::vector<MLong> first_three;
  };
  // In the row cut in a value, the digits run to the end without a closing quote; there are as
  // many as `head` has characters, so the packet is long enough to be parsed. RedHue stays 0
  // because an unfinished value is not stored.
  const Row rows[] = {
      {"'+' ignored, '-' anywhere negates", plus_and_junk, 0, {-12, 5, 5}},
      {"empty value", empty_value, 0, {0, 5, 5}},
      {"attribute mismatch: earlier settings stay", mismatch, 12, {5, 5, 0}},
      {"shorter than the template", head.substr(0, settings_at + 40), 12, {7, 7, 7}},
      {"cut in a value", head.substr(0, settings_at) + " crs:RedHue=\"" + std::string(head.size(), '1'), 12, {0, 0, 0}},
      {"foreign packet", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'/>", 12, {7, 7, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Sevens tell the two failures apart: a 7 afterwards means the struct was not touched, a 0
    // means it was cleared first.
    PhotoFixInfo info = Settings({7});
    EXPECT_EQ(ReadSettings(Concat({Head(), XmpSegment(row.packet), Body()}), &info), row.result);
    EXPECT_EQ((std::vector<MLong>{info.RedHue, info.GreenHue, info.BlueHue}), row.first_three);
  }
  PhotoFixInfo info{};
  // A sound JPEG without a packet gives 12 here, although MeGetPhotoFixInfoFromExif reports the
  // same file as success with size 0.
  EXPECT_EQ(ReadSettings(Jpeg(), &info), 12);
  EXPECT_EQ(MExif_GetPhotoFixInfoFromJpegFile(nullptr, &info), 2);
  Stream stream(Jpeg());
  EXPECT_EQ(MExif_GetPhotoFixInfoFromJpegFile(stream.handle, nullptr), 2);
  EXPECT_EQ(MExif_AddPhotoFixInfoToJpegFile(stream.handle, nullptr), 2);
  EXPECT_EQ(MeGetPhotoFixInfoFromExif(stream.handle, nullptr, nullptr), 2);
  // With a size pointer the packet pointer may be null; with both null the call above returned 2.
  MLong size = -1;
  EXPECT_EQ(MeGetPhotoFixInfoFromExif(stream.handle, nullptr, &size), 0);
  EXPECT_EQ(size, 0);
}

// The same broken file gives different codes by call: a bad structure is 3 when reading and -1
// when placing, while a file that ends too early is 4102 in both. The recorded cause agrees, and
// the file must come out unchanged.
TEST(PhotoFix, RefusedFiles) {
  const Bytes head = Head();
  struct Row {
    const char* name;
    Bytes file;
    MRESULT read, place;
    zul::ReadCause cause;
  };
  const Row rows[] = {
      {"not a JPEG", Concat({Bytes{0xFF, 0xD9}, Body()}), 3, -1, zul::ReadCause::kNotJpeg},
      {"no marker", Concat({Head(), Bytes{0x00}, Body()}), 3, -1, zul::ReadCause::kNoMarker},
      {"length 1", Concat({Head(), Bytes{0xFF, 0xE1, 0x00, 0x01}, Body()}), 3, -1, zul::ReadCause::kLengthBelowTwo},
      {"cut in a segment", Bytes(head.begin(), head.end() - 3), 4102, 4102, zul::ReadCause::kShortRead},
      {"ends before SOS", Head(), 4102, 4102, zul::ReadCause::kShortRead},
  };
  const Bytes segment = OurSegment(OneToSeventeen());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MRESULT result = 0;
    Packet(row.file, &result);
    EXPECT_EQ(result, row.read);
    // The cause is that of the latest call, so it is checked before the next one runs.
    EXPECT_EQ(zul::TestLastReadCause(), row.cause) << zul::CauseName(zul::TestLastReadCause());
    Stream stream(row.file);
    EXPECT_EQ(MeAddPhotoFixInfoToJpegFile(stream.handle, segment.data(), static_cast<MLong>(segment.size())), row.place);
    EXPECT_EQ(zul::TestLastReadCause(), row.cause);
    EXPECT_EQ(stream.Bytes(), row.file);
  }
  // Segments refused before the file is read.
  Bytes wrong_length = segment;
  // Each variant breaks one condition: a length field off by one, no zero byte behind the
  // identifier, a marker other than APP1, and a buffer that ends just before the zero byte.
  wrong_length[3] ^= 1;
  Bytes no_zero = segment;
  no_zero[32] = ' ';
  Bytes app2 = segment;
  app2[1] = 0xE2;
  const Bytes refused[] = {wrong_length, no_zero, app2, Bytes(segment.begin(), segment.begin() + 32)};
  for (const Bytes& b : refused) {
    Stream stream(Jpeg());
    EXPECT_EQ(MeAddPhotoFixInfoToJpegFile(stream.handle, b.data(), static_cast<MLong>(b.size())), 2);
    EXPECT_EQ(zul::TestLastReadCause(), zul::ReadCause::kBadArgument);
    EXPECT_EQ(stream.Bytes(), Jpeg());
  }
}

// The first XMP segment is the packet's: what follows it is not walked, so
// a chain broken behind it neither hides the packet nor stops its update.
TEST(PhotoFix, NothingBehindThePacketIsRead) {
  const Bytes broken = Concat({Head(), OurSegment(Settings({3})), Bytes{0x00, 0x11}, Body()});
  PhotoFixInfo back{};
  EXPECT_EQ(ReadSettings(broken, &back), 0);
  EXPECT_TRUE(Same(back, Settings({3})));
  Stream stream(broken);
  // -4 is one character longer than 3, so the segment grows by 17 bytes and the broken tail has to
  // move along unread.
  ASSERT_EQ(Write(stream, Settings({-4})), 0);
  EXPECT_EQ(stream.Bytes(), Concat({Head(), OurSegment(Settings({-4})), Bytes{0x00, 0x11}, Body()}));
}

// Growing must fail with 4103 before anything is written, both for a new segment and for a longer
// packet over an old one. The inner scopes close the stream before the buffer is compared.
TEST(PhotoFix, StreamThatCannotGrow) {
  Bytes buffer = Jpeg();
  {
    Stream fixed(&buffer);
    EXPECT_EQ(Write(fixed, OneToSeventeen()), 4103);
  }
  EXPECT_EQ(buffer, Jpeg());
  buffer = Concat({Head(), OurSegment(Settings({0})), Body()});
  const Bytes before = buffer;
  {
    Stream fixed(&buffer);
    // Going from 0 to -1 needs 17 more bytes, one for each setting.
    EXPECT_EQ(Write(fixed, Settings({-1})), 4103);
  }
  EXPECT_EQ(buffer, before);
  // In place, no room needed.
  buffer = Concat({Head(), OurSegment(Settings({INT32_MIN})), Body()});
  {
    Stream fixed(&buffer);
    EXPECT_EQ(Write(fixed, Settings({1})), 0);
  }
  PhotoFixInfo back{};
  EXPECT_EQ(ReadSettings(buffer, &back), 0);
  EXPECT_TRUE(Same(back, Settings({1})));
}

// Fails allocation k for rising k until a round finishes without reaching it. The clean file
// covers inserting a segment, the longer one writing over an old packet.
TEST(PhotoFix, AllocationFailures) {
  const Bytes longer = Concat({Head(), OurSegment(Settings({INT32_MIN})), Body()});
  for (const Bytes& file : {Jpeg(), longer}) {
    for (long k = 0;; ++k) {
      SCOPED_TRACE(k);
      // The streams are made outside the guarded call, so only allocations of the two functions
      // under test can fail.
      Stream read(longer), edit(file);
      PhotoFixInfo info{};
      MRESULT got = -9, added = -9;
      const bool failed = zultest::RunWithAllocationFailure(k, [&] {
        got = MExif_GetPhotoFixInfoFromJpegFile(read.handle, &info);
        added = Write(edit, OneToSeventeen());
      });
      EXPECT_TRUE(got == 0 || got == 4) << got;
      EXPECT_TRUE(added == 0 || added == 4) << added;
      // A failed edit must leave the file as it was, so memory has to be in hand before the first
      // write.
      if (added != 0) {
        EXPECT_EQ(edit.Bytes(), file);
      }
      if (!failed) break;
    }
  }
}

// Checks the output against independent readers, with a negative value and the longest possible
// one among the settings.
TEST(PhotoFix, ReferencesReadOurs) {
  Stream stream(Jpeg());
  PhotoFixInfo info = OneToSeventeen();
  info.Saturation = -25;
  info.Zoom = INT32_MIN;
  ASSERT_EQ(Write(stream, info), 0);
  const Bytes file = stream.Bytes();
  const zultest::ToolRun crs = zultest::RunOnFile("exiftool -XMP-crs:all -j %f", file, "xmp.jpg");
  ASSERT_EQ(crs.status, 0) << "exiftool (libimage-exiftool-perl) is needed: " << crs.output;
  for (const auto& setting : kPhotoFixSettings) {
    // The comma after the value keeps 1 from matching the start of 17.
    const std::string line = "\"" + std::string(setting.name) + "\": " + std::to_string(info.*setting.field) + ",";
    EXPECT_NE(crs.output.find(line), std::string::npos) << line << "\n" << crs.output;
  }
  const zultest::ToolRun validate = zultest::RunOnFile("exiftool -validate -warning -a %f", file, "xmp.jpg");
  EXPECT_NE(validate.output.find("Validate                        : OK"), std::string::npos) << validate.output;
  EXPECT_EQ(validate.output.find("Warning"), std::string::npos) << validate.output;
  const zultest::ToolRun exiv2 = zultest::RunOnFile("exiv2 -px %f", file, "xmp.jpg");
  ASSERT_EQ(exiv2.status, 0) << "exiv2 is needed: " << exiv2.output;
  for (const auto& setting : kPhotoFixSettings) {
    // The space after the name keeps a setting from matching a longer name that begins the same
    // way.
    const std::string key = "Xmp.crs." + std::string(setting.name) + " ";
    const size_t at = exiv2.output.find(key);
    ASSERT_NE(at, std::string::npos) << key << "\n" << exiv2.output;
    const std::string line = exiv2.output.substr(at, exiv2.output.find('\n', at) - at);
    // The value is compared at the end of the line with a space in front, so 5 does not pass for
    // 15.
    const std::string value = " " + std::to_string(info.*setting.field);
    EXPECT_EQ(line.substr(line.size() - value.size()), value) << line;
  }
  const zultest::ToolRun structure = zultest::RunOnFile("exiv2 -pS %f", file, "xmp.jpg");
  EXPECT_NE(structure.output.find("APP1  |    " + std::to_string(file[22] << 8 | file[23]) + " | http://ns.adobe.com/xap/1.0/"),
            std::string::npos) << structure.output;
  const zultest::ToolRun decode = zultest::RunOnFile("djpeg %f > /dev/null", file, "xmp.jpg");
  EXPECT_EQ(decode.status, 0) << decode.output;
}

// An EXIF edit by exiftool keeps our packet byte for byte; a packet exiftool
// writes is foreign to the template.
TEST(PhotoFix, BesideExiftool) {
  Stream stream(Jpeg());
  ASSERT_EQ(Write(stream, OneToSeventeen()), 0);
  const Bytes ours = stream.Bytes();
  MRESULT result = -9;
  const Bytes packet = Packet(ours, &result);
  ASSERT_EQ(result, 0);
  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  // The process id keeps test runs at the same time from sharing the file.
  const std::string path = dir + "/zul_photofix_" + std::to_string(getpid()) + ".jpg";
  ASSERT_TRUE(zultest::WriteBytes(path, ours));
  // The command edits `path` itself, so the input given to RunOnFile is empty; -overwrite_original
  // leaves no backup copy beside it.
  zultest::ToolRun edit = zultest::RunOnFile("exiftool -q -overwrite_original -Artist=Someone " + path + " && cat " + path + " > %f", {}, "unused");
  ASSERT_EQ(edit.status, 0) << "exiftool is needed: " << edit.output;
  const Bytes edited = zultest::ReadBytes(path);
  // Proves that the edit took place; otherwise the equal packets below would say nothing.
  EXPECT_NE(edited, ours);
  EXPECT_EQ(Packet(edited, &result), packet);
  PhotoFixInfo back{};
  EXPECT_EQ(ReadSettings(edited, &back), 0);
  EXPECT_TRUE(Same(back, OneToSeventeen()));
  // This edit touches the XMP, so exiftool writes the packet anew in its own layout and the
  // settings reader answers 12.
  edit = zultest::RunOnFile("exiftool -q -overwrite_original -XMP-dc:Title=Sunset " + path + " && cat " + path + " > %f", {}, "unused");
  ASSERT_EQ(edit.status, 0) << edit.output;
  EXPECT_EQ(ReadSettings(zultest::ReadBytes(path), &back), 12);
  std::remove(path.c_str());
}

}  // namespace
