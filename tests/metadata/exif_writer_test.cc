// The EXIF writer: the fixed layout of a blank record, inline and
// out-of-line values, the thumbnail's IFD1, FPXR segments, the delete flags
// the writer honours, the segment-length limit and allocation failures.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/exif_info_internal.h"
#include "metadata/exif_tags_internal.h"
#include "metadata/exif_writer_internal.h"
#include "metadata/meta_mem_internal.h"
#include "platform/mem_internal.h"
#include "tests/metadata/exif_record_support.h"
#include "zul/zul_metadata.h"

namespace zul::meta {
namespace {

using zultest::Block;
using zultest::RecordPtr;

// The bytes are promoted to int before the shift, so the result stays within 0 to 65535 and p
// needs no alignment.
uint32_t Le16(const uint8_t* p) { return p[0] | p[1] << 8; }
// Le16 returns an unsigned value, so shifting the high half left by 16 cannot overflow a signed
// int.
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// A view of the TIFF data of a block we wrote (little-endian).
struct Tiff {
  // Points at the "II" byte-order mark, from which TIFF offsets count, so an offset read from the
  // block indexes base directly. The memory is borrowed: the Block must outlive the view and must
  // not be reallocated while it is in use.
  const uint8_t* base;
  size_t size;
  // Lists the tags in stored order, so comparing with a literal list checks the order of the
  // entries as well as which ones exist.
  std::vector<uint16_t> Tags(uint32_t dir) const {
    std::vector<uint16_t> tags;
    for (uint32_t i = 0; i < Le16(base + dir); ++i) tags.push_back(static_cast<uint16_t>(Le16(base + dir + 2 + 12 * i)));
    return tags;
  }
  // Scans the directory's 12-byte entries, which start after its 2-byte count. In the returned
  // entry the tag is at 0, the type at 2, the count at 4 and the value or offset at 8. An absent
  // tag gives nullptr, which callers must not add an offset to.
  const uint8_t* Entry(uint32_t dir, uint16_t tag) const {
    for (uint32_t i = 0; i < Le16(base + dir); ++i) {
      const uint8_t* e = base + dir + 2 + 12 * i;
      if (Le16(e) == tag) return e;
    }
    return nullptr;
  }
  // The link to the next IFD is the four bytes behind the last entry: for one entry at 8 it is
  // read at 8 + 2 + 12 = 22. Zero ends the chain.
  uint32_t Next(uint32_t dir) const { return Le32(base + dir + 2 + 12 * Le16(base + dir)); }
  // Reads the value field as an offset, for sub-IFD pointers and for values stored out of line. An
  // absent tag gives 0, which cannot be mistaken for a directory because the TIFF header stands
  // there.
  uint32_t Pointer(uint32_t dir, uint16_t tag) const {
    const uint8_t* e = Entry(dir, tag);
    return e ? Le32(e + 8) : 0;
  }
};

// Skips the marker (2 bytes), the segment length (2) and "Exif\0\0" (6). A block shorter than 10
// bytes would make the size wrap, so it must not be empty.
Tiff TiffOf(const Block& block) { return {block.data() + 10, block.size() - 10}; }

TEST(ExifWriterTest, BlankRecordHasTheFixedLayout) {
  RecordPtr info = zultest::BlankRecord();
  const Block block = zultest::Make(info.get());
  ASSERT_FALSE(block.empty());
  // IFD0 at 8 with one entry: E = 26; six EXIF entries: I = 104; the
  // reserved Interoperability area and GPS words: T = 104 + 18 + 6.
  ASSERT_EQ(block.size(), 10u + 128u);
  // The length field counts itself but not the marker: 138 - 2 = 136, high byte first, although
  // the TIFF data behind it is little-endian.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 18),
            (std::vector<uint8_t>{0xFF, 0xE1, 0x00, 136, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0, 8, 0, 0, 0}));
  const Tiff tiff = TiffOf(block);
  EXPECT_EQ(tiff.Tags(8), (std::vector<uint16_t>{34665}));
  EXPECT_EQ(tiff.Next(8), 0u);
  EXPECT_EQ(tiff.Pointer(8, 34665), 26u);
  EXPECT_EQ(tiff.Tags(26), (std::vector<uint16_t>{36864, 37121, 40960, 40961, 40962, 40963}));
  EXPECT_EQ(0, std::memcmp(tiff.Entry(26, 36864) + 8, "0210", 4));
  EXPECT_EQ(std::vector<uint8_t>(tiff.Entry(26, 37121) + 8, tiff.Entry(26, 37121) + 12),
            (std::vector<uint8_t>{1, 2, 3, 0}));
  EXPECT_EQ(0, std::memcmp(tiff.Entry(26, 40960) + 8, "0100", 4));
  for (uint16_t tag : {40961, 40962, 40963}) {
    // Type 3 is SHORT, which fills two of the four value bytes. Reading all four as 1 on the next
    // line also proves that the unused two are zero.
    EXPECT_EQ(Le16(tiff.Entry(26, tag) + 2), 3u) << tag;
    EXPECT_EQ(Le32(tiff.Entry(26, tag) + 8), 1u) << tag;
  }
  EXPECT_EQ(tiff.Next(26), 0u);
  for (size_t i = 104; i < 128; ++i) EXPECT_EQ(tiff.base[i], 0) << "reserved byte " << i;
}

TEST(ExifWriterTest, ShortTextsStandInlineLongerOnesInTheValueArea) {
  RecordPtr info = zultest::BlankRecord();
  // With its terminator "ABC" takes exactly the four bytes of the value field, while "ABCD" needs
  // five and moves out of line. The tags are set as 271, 305, 272 but must come out ascending.
  zultest::SetText(info.get(), 271, "ABC");
  zultest::SetText(info.get(), 305, "ABC");
  zultest::SetText(info.get(), 272, "ABCD");
  const Block block = zultest::Make(info.get());
  const Tiff tiff = TiffOf(block);
  EXPECT_EQ(tiff.Tags(8), (std::vector<uint16_t>{271, 272, 305, 34665}));
  const uint8_t* make = tiff.Entry(8, 271);
  EXPECT_EQ(Le16(make + 2), 2u);
  EXPECT_EQ(Le32(make + 4), 4u);
  EXPECT_EQ(0, std::memcmp(make + 8, "ABC", 4));
  EXPECT_EQ(Le32(tiff.Entry(8, 305) + 4), 4u);
  const uint8_t* model = tiff.Entry(8, 272);
  EXPECT_EQ(Le32(model + 4), 5u);
  // The value area follows IFD0's four entries.
  EXPECT_EQ(Le32(model + 8), 8u + 2 + 4 * 12 + 4);
  EXPECT_EQ(0, std::memcmp(tiff.base + Le32(model + 8), "ABCD", 5));
  // The EXIF IFD follows the five text bytes directly, at 67, with no padding to an even offset.
  EXPECT_EQ(tiff.Pointer(8, 34665), 8u + 54 + 5);
}

TEST(ExifWriterTest, ThumbnailGetsIfd1AtTheEnd) {
  RecordPtr info = zultest::BlankRecord();
  info->dwThumbnailWidth = 160;
  info->dwThumbnailLength = 120;
  const uint8_t thumb[10] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  MByte* data = nullptr;
  MLong size = 0;
  ASSERT_EQ(MeMakeExifDataEx(info.get(), thumb, 10, &data, &size), 0);
  // Copied so that the writer's buffer can be freed at once and data reused for the placeholder
  // call below.
  const Block block(data, data + size);
  MeFreeExifData(data);
  const uint32_t t = 128;  // the blank record's T
  // The 160 bytes are IFD1 with nine entries (2 + 108 + 4 = 114), two 8-byte resolutions at 114
  // and 122, the 10-byte thumbnail at 130 and 20 bytes after it.
  ASSERT_EQ(block.size(), 10u + t + 160);
  EXPECT_EQ(block[2] << 8 | block[3], static_cast<int>(block.size() - 2));
  const Tiff tiff = TiffOf(block);
  EXPECT_EQ(tiff.Next(8), t);
  EXPECT_EQ(tiff.Tags(t), (std::vector<uint16_t>{256, 257, 259, 274, 282, 283, 296, 513, 514}));
  EXPECT_EQ(Le32(tiff.Entry(t, 256) + 8), 160u);
  EXPECT_EQ(Le32(tiff.Entry(t, 257) + 8), 120u);
  EXPECT_EQ(Le16(tiff.Entry(t, 259) + 8), 6u);
  EXPECT_EQ(Le16(tiff.Entry(t, 274) + 8), 1u) << "orientation 0 is written as 1";
  EXPECT_EQ(Le32(tiff.Entry(t, 282) + 8), t + 114);
  EXPECT_EQ(Le32(tiff.Entry(t, 283) + 8), t + 122);
  EXPECT_EQ(Le32(tiff.base + t + 114), 72u);
  EXPECT_EQ(Le32(tiff.base + t + 118), 1u);
  EXPECT_EQ(Le32(tiff.Entry(t, 513) + 8), t + 130);
  EXPECT_EQ(Le32(tiff.Entry(t, 514) + 8), 10u);
  EXPECT_EQ(0, std::memcmp(tiff.base + t + 130, thumb, 10));
  EXPECT_EQ(tiff.Next(t), 0u);

  // The placeholder is ten zero bytes in the same place.
  ASSERT_EQ(MeMakeExifData(info.get(), 1, &data, &size), 0);
  ASSERT_EQ(size, static_cast<MLong>(block.size()));
  // Entry index 8 is the ninth and last, tag 514, the thumbnail's length.
  EXPECT_EQ(Le32(data + 10 + t + 2 + 12 * 8 + 8), 10u);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(data[10 + t + 130 + i], 0);
  MeFreeExifData(data);
}

TEST(ExifWriterTest, PayloadIsCutIntoFpxrSegments) {
  RecordPtr info = zultest::BlankRecord();
  std::vector<uint8_t> payload(65519);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 31 + 7);
  MByte* data = nullptr;
  MLong size = 0;
  ASSERT_EQ(MeMakeExifDataWithExternStream(info.get(), nullptr, 0, payload.data(), 65519, &data, &size), 0);
  const uint8_t* app2 = data + 138;
  // A segment holds at most 65518 payload bytes behind its 17-byte header, so 65519 bytes need two
  // segments, the second carrying a single byte.
  ASSERT_EQ(size, 138 + 65519 + 2 * 17);
  // The length 0xFFFD is 65533 = 15 header bytes after the marker + 65518 payload bytes. In the
  // second header it is 15 + 1 = 16, and the byte after the 2 goes from 0 to 1.
  const uint8_t first[17] = {0xFF, 0xE2, 0xFF, 0xFD, 'F', 'P', 'X', 'R', 0, 0, 2, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(app2, first, 17));
  EXPECT_EQ(0, std::memcmp(app2 + 17, payload.data(), 65518));
  const uint8_t* second = app2 + 17 + 65518;
  const uint8_t header[17] = {0xFF, 0xE2, 0x00, 16, 'F', 'P', 'X', 'R', 0, 0, 2, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(second, header, 17));
  EXPECT_EQ(second[17], payload.back());
  MeFreeExifData(data);
}

TEST(ExifWriterTest, OnlySomeDeleteFlagsLeaveTagsOut) {
  RecordPtr info = zultest::BlankRecord();
  zultest::SetText(info.get(), 271, "Make");
  info->wFlash = 0;  // present with value 0: written
  zultest::MarkPresent(info.get(), 37385);
  // The rationals are set straight in the record without MarkPresent, and ExposureTime is still
  // expected in the output.
  info->ExposureTime = {1, 100};
  info->FNumber = {28, 10};
  Tiff tiff = {nullptr, 0};
  Block kept = zultest::Make(info.get());
  tiff = TiffOf(kept);
  const uint32_t exif = tiff.Pointer(8, 34665);
  EXPECT_NE(tiff.Entry(exif, 37385), nullptr);
  EXPECT_NE(tiff.Entry(exif, 33434), nullptr);
  for (uint32_t tag : {271u, 37385u, 33434u, 33437u}) zultest::SetDeleteFlag(info.get(), tag);
  const Block deleted = zultest::Make(info.get());
  tiff = TiffOf(deleted);
  EXPECT_NE(tiff.Entry(8, 271), nullptr) << "Make ignores its delete flag";
  // The offset is looked up again because it belongs to the new block. The view now borrows from
  // deleted, no longer from kept.
  const uint32_t exif2 = tiff.Pointer(8, 34665);
  EXPECT_EQ(tiff.Entry(exif2, 37385), nullptr) << "Flash honours it";
  EXPECT_EQ(tiff.Entry(exif2, 33434), nullptr) << "ExposureTime honours it";
  EXPECT_NE(tiff.Entry(exif2, 33437), nullptr) << "FNumber ignores it";
}

TEST(ExifWriterTest, GpsAndInteroperabilityDirectories) {
  RecordPtr info = zultest::BlankRecord();
  // GPSAreaInformation alone (without the GPSVersionID that field access
  // adds beside it) makes no GPS IFD.
  auto* area_text = static_cast<char*>(MetaAlloc(5));
  std::memcpy(area_text, "area", 5);
  info->pGPSAreaInformation = area_text;
  Block block = zultest::Make(info.get());
  EXPECT_EQ(TiffOf(block).Entry(8, 34853), nullptr);
  // The same size as a blank record's block, so the unused area text takes no room either.
  EXPECT_EQ(block.size(), 138u);

  // A real GPS field makes the writer produce the GPS IFD, and the area text set earlier now
  // appears in it as tag 28.
  info->GPSLatitude[0] = {52, 1};
  zultest::MarkPresent(info.get(), 2);
  zultest::SetText(info.get(), ME_TAG_INTEROP_INDEX, "R98");
  zultest::MarkPresent(info.get(), ME_TAG_INTEROP_INDEX);
  std::memcpy(info->InteroperabilityVersion, "0100", 4);
  block = zultest::Make(info.get());
  const Tiff tiff = TiffOf(block);
  const uint32_t gps = tiff.Pointer(8, 34853);
  ASSERT_NE(gps, 0u);
  EXPECT_EQ(tiff.Tags(gps), (std::vector<uint16_t>{2, 28}));
  EXPECT_EQ(Le32(tiff.base + tiff.Pointer(gps, 2)), 52u);
  const uint8_t* area = tiff.Entry(gps, 28);
  // The count is the 8-byte character code "ASCII\0\0\0" plus the four letters; the text's
  // terminator is not written.
  EXPECT_EQ(Le32(area + 4), 8u + 4);
  EXPECT_EQ(0, std::memcmp(tiff.base + Le32(area + 8), "ASCII\0\0\0area", 12));
  const uint32_t exif = tiff.Pointer(8, 34665);
  const uint32_t interop = tiff.Pointer(exif, 40965);
  ASSERT_NE(interop, 0u);
  EXPECT_EQ(tiff.Tags(interop), (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(0, std::memcmp(tiff.Entry(interop, 1) + 8, "R98", 4));
  // The Interoperability IFD takes 2 + 2 * 12 + 4 = 30 bytes, and both of its values fit inline,
  // so nothing stands between the two directories.
  EXPECT_EQ(gps, interop + 2 + 24 + 4) << "the GPS IFD follows the Interoperability area";
}

TEST(ExifWriterTest, RefusesWhatCannotBeWrittenWhole) {
  RecordPtr info = zultest::BlankRecord();
  // Neither output starts as null or zero, so the checks after the call prove that a refusal
  // clears both.
  MByte* data = reinterpret_cast<MByte*>(1);
  MLong size = 7;
  // A thumbnail that pushes the APP1 length past 65535: nothing is produced.
  const uint32_t room = 65535 + 2 - 138 - 150;
  // room is 65249: 138 bytes of blank block and the 150 bytes around the thumbnail bring the total
  // to 65537, whose length field is exactly 65535. One byte more no longer fits 16 bits.
  std::vector<uint8_t> thumb(room + 1, 0xAB);
  EXPECT_EQ(MeMakeExifDataEx(info.get(), thumb.data(), room + 1, &data, &size), 2);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
  ASSERT_EQ(MeMakeExifDataEx(info.get(), thumb.data(), room, &data, &size), 0);
  EXPECT_EQ(size, 65537);
  EXPECT_EQ(data[2] << 8 | data[3], 65535);
  MeFreeExifData(data);
  // A maker note too large next to a long text.
  std::vector<uint8_t> note(65000, 1);
  // The note alone would fit in a segment, but with the 600-character text the values reach 65600
  // bytes.
  zultest::SetMakerNote(info.get(), note);
  zultest::SetText(info.get(), 270, std::string(600, 'x'));
  EXPECT_EQ(MeMakeExifData(info.get(), 0, &data, &size), 2);
  EXPECT_EQ(data, nullptr);
  // A basic record, and negative lengths.
  MByte basic_record[64] = {};
  // Only 64 bytes stand behind this pointer, so the refusal has to come before any field beyond
  // them is read.
  EXPECT_EQ(MeMakeExifData(reinterpret_cast<ExifInfo*>(basic_record), 0, &data, &size), 2);
  RecordPtr blank = zultest::BlankRecord();
  EXPECT_EQ(MeMakeExifDataEx(blank.get(), thumb.data(), -1, &data, &size), 2);
  EXPECT_EQ(MeMakeExifDataWithExternStream(blank.get(), nullptr, 0, thumb.data(), -5, &data, &size), 2);
  EXPECT_EQ(MeMakeExifData(nullptr, 0, &data, &size), 2);
}

TEST(ExifWriterTest, AllocationFailureGivesNoMemory) {
  RecordPtr info = zultest::FullRecord();
  MByte* data = reinterpret_cast<MByte*>(1);
  MLong size = 7;
  // Armed only after FullRecord has made its own allocations, so the first one inside
  // MeMakeExifData is the one that fails.
  zul::TestFailAllocationAfter(0);
  EXPECT_EQ(MeMakeExifData(info.get(), 1, &data, &size), 4);
  // Disarms the hook, which would otherwise stay set for later allocations and tests.
  zul::TestFailAllocationAfter(-1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0);
}

}  // namespace
}  // namespace zul::meta
