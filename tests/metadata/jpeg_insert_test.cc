// Insertion into JPEG files in memory: the metadata region and its sizes,
// the APP0 rule, the size patch, reserved space, a stream that cannot grow,
// thumbnail replacement and the FPXR payload. Every edit must leave the
// bytes from the first table segment on as they were, so the image decodes
// to the same pixels.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metadata/jpeg_frame_internal.h"
#include "metadata/meta_mem_internal.h"
#include "platform/mem_internal.h"
#include "tests/metadata/exif_record_support.h"
#include "tests/metadata/memory_stream_support.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zultest::Block;
using zultest::Stream;

Block ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The photo's image data from its first DQT on (it starts SOI, a 16-byte
// JFIF APP0, DQT).
const Block& Body() {
  static const Block body = [] {
    const Block photo = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/photos/rocket_420.jpg");
    EXPECT_GT(photo.size(), 20u);
    EXPECT_EQ(photo[20], 0xFF);
    EXPECT_EQ(photo[21], 0xDB);
    return Block(photo.begin() + 20, photo.end());
  }();
  return body;
}

Block Segment(uint8_t marker, const Block& payload) {
  Block s(4 + payload.size());
  s[0] = 0xFF;
  s[1] = marker;
  s[2] = static_cast<uint8_t>((payload.size() + 2) >> 8);
  s[3] = static_cast<uint8_t>(payload.size() + 2);
  std::copy(payload.begin(), payload.end(), s.begin() + 4);
  return s;
}

// A segment of `total` bytes whose payload starts with `head` and is then
// filled with `fill`.
Block SizedSegment(uint8_t marker, size_t total, const std::string& head, uint8_t fill = 0x5A) {
  Block payload(head.begin(), head.end());
  payload.resize(total - 4, fill);
  return Segment(marker, payload);
}

Block Exif(size_t total) { return SizedSegment(0xE1, total, std::string("Exif\0\0", 6)); }
Block Jfif() { return SizedSegment(0xE0, 18, std::string("JFIF\0", 5), 0); }

Block Jpeg(const std::vector<Block>& segments) {
  Block file = {0xFF, 0xD8};
  for (const Block& s : segments) file.insert(file.end(), s.begin(), s.end());
  file.insert(file.end(), Body().begin(), Body().end());
  return file;
}

Block Cat(const std::vector<Block>& parts) {
  Block out;
  for (const Block& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool EndsWithBody(const Block& file) {
  return file.size() >= Body().size() && std::equal(Body().begin(), Body().end(), file.end() - Body().size());
}

uint32_t Be16(const uint8_t* p) { return p[0] << 8 | p[1]; }


// The insertion into a stream holding `file` at position 7; `fail_after`
// arms the allocation failure hook for the insertion alone.
MRESULT Insert(const Block& file, Block block, Block* result, long fail_after = -1) {
  Stream stream(file);
  MStreamSeek(stream.handle, STREAM_SEEK_BEGIN, 7);
  zul::TestFailAllocationAfter(fail_after);
  const MRESULT r = MeAddExifToJpegFile(stream.handle, block.data(), static_cast<MLong>(block.size()));
  zul::TestFailAllocationAfter(-1);
  EXPECT_EQ(MStreamTell(stream.handle), std::min<MLong>(7, static_cast<MLong>(file.size())))
      << "the entry position is restored";
  *result = stream.Bytes();
  return r;
}

TEST(JpegInsertTest, BlockReplacesTheMetadataRegion) {
  const Block block = Exif(1000);
  struct Case {
    const char* name;
    Block file;
    Block expected;  // SOI and what stands before the body
  };
  Block grown_in_place = block;
  grown_in_place[2] = 1998 >> 8;
  grown_in_place[3] = 1998 & 0xFF;
  grown_in_place.resize(2000, 0xFF);
  const Block com = SizedSegment(0xFE, 40, "a comment");
  const Block app13 = SizedSegment(0xED, 60, "Photoshop 3.0");
  const Case cases[] = {
      // The file's JFIF header is the whole region: +982 bytes.
      {"jfif only", Jpeg({Jfif()}), Cat({{0xFF, 0xD8}, block})},
      // A 2000-byte EXIF APP1: the new one is stretched over it.
      {"larger exif", Jpeg({Exif(2000)}), Cat({{0xFF, 0xD8}, grown_in_place})},
      // A JFIF header before the EXIF segment stays; the COM behind it is
      // part of the region and goes.
      {"jfif, exif, com", Jpeg({Jfif(), Exif(500), com}), Cat({{0xFF, 0xD8}, Jfif(), block})},
      // Without EXIF every APPn and COM before DQT is the region.
      {"com and app13", Jpeg({com, app13}), Cat({{0xFF, 0xD8}, block})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block out;
    ASSERT_EQ(Insert(c.file, block, &out), 0);
    EXPECT_EQ(out, Cat({c.expected, Body()}));
  }
  Block out;
  ASSERT_EQ(Insert(Jpeg({Jfif()}), block, &out), 0);
  EXPECT_EQ(out.size(), Jpeg({Jfif()}).size() + 982);

  // When the stretched APP1 would pass 16 bits, or the block has no APP1,
  // the spare bytes follow the block as fill bytes between segments.
  const Block big_region = Jpeg({Exif(65000), SizedSegment(0xFE, 2000, "c")});
  ASSERT_EQ(Insert(big_region, block, &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, block, Block(67000 - 1000, 0xFF), Body()}));
  ASSERT_EQ(Insert(Jpeg({Exif(500)}), com, &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, com, Block(500 - 40, 0xFF), Body()}));
  // The APP1 grows over the spare bytes; the block's later segments follow.
  const Block two = Cat({block, com});
  ASSERT_EQ(Insert(Jpeg({Exif(2000)}), two, &out), 0);
  Block stretched = block;
  stretched[2] = (1000 + 960 - 2) >> 8;
  stretched[3] = (1000 + 960 - 2) & 0xFF;
  stretched.resize(1960, 0xFF);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, stretched, com, Body()}));
}

TEST(JpegInsertTest, RegionEndsAtTheFirstMarkerThatIsNotAppOrCom) {
  // SOI APP1 DHT APP2 DQT: a DHT before DQT ends the region, so it and the
  // APP2 behind it stay where they are.
  const Block dht(Body().begin() + 157, Body().begin() + 187);
  ASSERT_EQ(dht[1], 0xC4);
  const Block app2 = SizedSegment(0xE2, 30, "ICC_PROFILE");
  const Block file = Jpeg({Exif(40), dht, app2});
  const Block block = Exif(300);
  Block out;
  ASSERT_EQ(Insert(file, block, &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, block, dht, app2, Body()}));
}

TEST(JpegInsertTest, App0RuleAndEmptyBlocks) {
  const Block app1 = Exif(100);
  Block out;
  // The block's own JFIF header goes when the file has one.
  ASSERT_EQ(Insert(Jpeg({Jfif()}), Cat({Jfif(), app1}), &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, app1, Body()}));
  // Its first APP0 goes wherever it stands.
  ASSERT_EQ(Insert(Jpeg({Jfif()}), Cat({app1, Jfif()}), &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, app1, Body()}));
  // A file without APP0 keeps the block's.
  ASSERT_EQ(Insert(Jpeg({}), Cat({Jfif(), app1}), &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, Jfif(), app1, Body()}));
  // Nothing left to write: nothing changes.
  const Block file = Jpeg({Jfif()});
  ASSERT_EQ(Insert(file, Jfif(), &out), 0);
  EXPECT_EQ(out, file);
}

TEST(JpegInsertTest, RefusalsLeaveTheBytesAlone) {
  const Block block = Exif(300);
  struct Case {
    const char* name;
    Block file;
    MRESULT code;
  };
  Block no_soi = Jpeg({Jfif()});
  no_soi[1] = 0xD9;
  const Block short_exif = Segment(0xE1, Block{'E', 'x', 'i', 'f'});
  const Block broken_length = {0xFF, 0xE0, 0x00, 0x01};
  Block no_frame = {0xFF, 0xD8};
  const Block jfif = Jfif();
  no_frame.insert(no_frame.end(), jfif.begin(), jfif.end());
  no_frame.insert(no_frame.end(), {0xFF, 0xDA, 0, 2, 0xFF, 0xD9});
  const Case cases[] = {
      {"not a jpeg", no_soi, -1},
      {"exif app1 shorter than its signature", Jpeg({short_exif}), -1},
      {"length below 2", Jpeg({broken_length}), -1},
      {"no frame header before sos", no_frame, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block out;
    EXPECT_EQ(Insert(c.file, block, &out), c.code);
    EXPECT_EQ(out, c.file);
  }
  Block b = block;
  Stream s(Jpeg({}));
  EXPECT_EQ(MeAddExifToJpegFile(s.handle, b.data(), 0), 2);
  EXPECT_EQ(MeAddExifToJpegFile(nullptr, b.data(), 300), 2);
  EXPECT_EQ(MeAddExifToJpegFile(s.handle, nullptr, 300), 2);
}

TEST(JpegInsertTest, StreamThatCannotGrowFailsBeforeAByteMoves) {
  // A memory stream over the caller's buffer has a fixed size.
  for (size_t extra : {1u, 100u, 40000u}) {
    Block file = Jpeg({Jfif()});
    const Block before = file;
    Block block = Exif(18 + extra);
    {
      Stream fixed(&file);
      EXPECT_EQ(MeAddExifToJpegFile(fixed.handle, block.data(), static_cast<MLong>(block.size())), 4103) << extra;
    }
    EXPECT_EQ(file, before) << extra;
  }
  // The same stream takes a block that fits.
  Block file = Jpeg({Exif(400)});
  Block block = Exif(300);
  {
    Stream fixed(&file);
    EXPECT_EQ(MeAddExifToJpegFile(fixed.handle, block.data(), static_cast<MLong>(block.size())), 0);
  }
  EXPECT_EQ(Be16(file.data() + 4), 398u);
  EXPECT_TRUE(EndsWithBody(file));
}

TEST(JpegInsertTest, FailedAllocationsHalveTheCopyBufferOrGiveNoMemory) {
  const Block file = Jpeg({Jfif()});
  Block expected;
  ASSERT_EQ(Insert(file, Exif(300), &expected), 0);
  // The insertion allocates the copy buffer, then the block that makes the
  // room in the growable stream: a refused buffer size is halved and the
  // edit is the same; a refused block gives 4 with the file as it was.
  const struct {
    long fail_after;
    MRESULT result;
  } rows[] = {{0, 0}, {1, 4}, {2, 0}};
  for (const auto& row : rows) {
    Block out;
    EXPECT_EQ(Insert(file, Exif(300), &out, row.fail_after), row.result) << row.fail_after;
    EXPECT_EQ(out, row.result == 0 ? expected : file) << row.fail_after;
  }
  // Gathering the FPXR payload allocates the gathered segments, then the
  // payload: each failure gives 4 and nothing.
  zultest::RecordPtr info = zultest::BlankRecord();
  const Block payload(100, 7);
  Block with_fpxr;
  ASSERT_EQ(Insert(file, zultest::Make(info.get(), nullptr, 0, payload.data(), 100), &with_fpxr), 0);
  for (long n = 0; n < 2; ++n) {
    Stream stream(with_fpxr);
    MByte* got = reinterpret_cast<MByte*>(1);
    MLong size = 7;
    zul::TestFailAllocationAfter(n);
    EXPECT_EQ(MeGetExternStreamData(stream.handle, &got, &size), 4) << n;
    zul::TestFailAllocationAfter(-1);
    EXPECT_EQ(got, nullptr) << n;
    EXPECT_EQ(size, 0) << n;
  }
}

// The EXIF segment written for the full record, inserted into the photo,
// reads back through the reader, with the pixel dimensions of the photo's
// frame.
TEST(JpegInsertTest, WrittenBlockReadsBackWithTheFrameSize) {
  zultest::RecordPtr info = zultest::FullRecord();
  const Block block = zultest::Make(info.get());
  ASSERT_FALSE(block.empty());
  Block out;
  ASSERT_EQ(Insert(Jpeg({Jfif()}), block, &out), 0);
  EXPECT_TRUE(EndsWithBody(out));
  Stream stream(out);
  ExifInfo* read = nullptr;
  ASSERT_EQ(MeGetExifInfo(stream.handle, &read, 1), 0);
  const uint8_t* sof = Body().data() + 138;
  ASSERT_EQ(sof[0], 0xFF);
  ASSERT_EQ(sof[1], 0xC0);
  MWord width = 0, height = 0;
  MDWord size = sizeof(width);
  ASSERT_EQ(MeGetExifFieldData(read, 40962, &width, &size), 0);
  size = sizeof(height);
  ASSERT_EQ(MeGetExifFieldData(read, 40963, &height, &size), 0);
  EXPECT_EQ(width, Be16(sof + 7));
  EXPECT_EQ(height, Be16(sof + 5));
  char make[32] = {};
  size = sizeof(make);
  ASSERT_EQ(MeGetExifFieldData(read, 271, make, &size), 0);
  EXPECT_STREQ(make, "Korvani");
  MeFreeExifInfo(read);
}

// A big-endian EXIF block whose PixelXDimension is a SHORT and whose
// PixelYDimension is a LONG.
Block BigEndianBlock() {
  Block tiff = {'M', 'M', 0, 42, 0, 0, 0, 8,
                0, 1,  // IFD0: one entry
                0x87, 0x69, 0, 4, 0, 0, 0, 1, 0, 0, 0, 26, 0, 0, 0, 0,
                0, 2,  // EXIF IFD at 26
                0xA0, 0x02, 0, 3, 0, 0, 0, 1, 0x11, 0x11, 0x22, 0x22,
                0xA0, 0x03, 0, 4, 0, 0, 0, 1, 0x11, 0x11, 0x22, 0x22,
                0, 0, 0, 0};
  Block payload = {'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, payload);
}

TEST(JpegInsertTest, SizePatchWritesEachEntryInItsTypeAndByteOrder) {
  Block block = BigEndianBlock();
  MeReplaceImageSize(block.data(), static_cast<MLong>(block.size()), 0x0A0B, 0x01020304);
  const uint8_t* exif = block.data() + 10 + 26;
  EXPECT_EQ(Block(exif + 2 + 8, exif + 2 + 12), (Block{0x0A, 0x0B, 0x22, 0x22}));
  EXPECT_EQ(Block(exif + 14 + 8, exif + 14 + 12), (Block{0x01, 0x02, 0x03, 0x04}));
  // A block cut inside the EXIF IFD is left as it is from there on.
  for (size_t cut = 4; cut < block.size(); ++cut) {
    Block part = BigEndianBlock();
    part.resize(cut);
    const Block before = part;
    MeReplaceImageSize(part.data(), static_cast<MLong>(part.size()), 1, 1);
    EXPECT_EQ(part, before) << cut;
  }
}

// A file whose first APP1 is a reserved space of `room` bytes.
Block Reserved(size_t room) { return Jpeg({Jfif(), SizedSegment(0xE1, room, "", 0)}); }

TEST(JpegInsertTest, ReservedSpaceTakesTheBlockBehindItsLengthField) {
  zultest::RecordPtr info = zultest::FullRecord();
  Block payload(3000);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + 1);
  const Block block = zultest::Make(info.get(), nullptr, 0, payload.data(), static_cast<MLong>(payload.size()));
  ASSERT_FALSE(block.empty());
  const size_t app1 = 2 + Be16(block.data() + 2);
  for (size_t room : {block.size(), block.size() + 500, size_t{block.size() - 1}}) {
    SCOPED_TRACE(room);
    Block file = Reserved(room);
    Stream stream(file);
    Block b = block;
    ASSERT_EQ(MeAddExifToReservedSpaceInJpegFile(stream.handle, b.data(), static_cast<MLong>(b.size())), 0);
    const Block out = stream.Bytes();
    ASSERT_TRUE(EndsWithBody(out));
    // SOI and the JFIF header stay; the reserved segment keeps its size when
    // the block fits.
    EXPECT_EQ(Block(out.begin(), out.begin() + 20), Block(file.begin(), file.begin() + 20));
    const size_t head = out.size() - Body().size() - 20;
    EXPECT_EQ(head, std::max(room, block.size()));
    // The FPXR payload and the record read back.
    Stream back(out);
    MByte* got = nullptr;
    MLong got_size = 0;
    ASSERT_EQ(MeGetExternStreamData(back.handle, &got, &got_size), 0);
    EXPECT_EQ(Block(got, got + got_size), payload);
    zul::meta::MetaFree(got);
    ExifInfo* read = nullptr;
    ASSERT_EQ(MeGetExifInfo(back.handle, &read, 1), 0);
    MeFreeExifInfo(read);
    // The block's APP1 keeps its length; the reserved bytes it leaves stand
    // between it and the block's APP2 segments.
    EXPECT_EQ(out[20 + app1], room > block.size() ? 0 : 0xFF);
    EXPECT_EQ(Block(out.end() - Body().size() - (block.size() - app1), out.end() - Body().size()),
              Block(block.begin() + app1, block.end()));
  }
  // The block must start with an APP1; the file must have one before SOS.
  Block app0_first = Cat({Jfif(), block});
  Stream s(Reserved(5000));
  EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(s.handle, app0_first.data(), static_cast<MLong>(app0_first.size())), 2);
  Stream none(Jpeg({Jfif()}));
  Block b = block;
  EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(none.handle, b.data(), static_cast<MLong>(b.size())), 3);
}

TEST(JpegInsertTest, FpxrPayloadIsGatheredInFileOrder) {
  zultest::RecordPtr info = zultest::BlankRecord();
  Block payload(65519);
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 5);
  const Block block = zultest::Make(info.get(), nullptr, 0, payload.data(), static_cast<MLong>(payload.size()));
  Block out;
  ASSERT_EQ(Insert(Jpeg({Jfif(), Exif(2000)}), block, &out), 0);
  Stream stream(out);
  MByte* got = nullptr;
  MLong size = 0;
  ASSERT_EQ(MeGetExternStreamData(stream.handle, &got, &size), 0);
  EXPECT_EQ(Block(got, got + size), payload);
  zul::meta::MetaFree(got);

  struct Case {
    const char* name;
    Block file;
  };
  const Case refused[] = {
      {"an ICC profile", Jpeg({Exif(100), SizedSegment(0xE2, 60, std::string("ICC_PROFILE\0", 12))})},
      {"no FPXR segment", Jpeg({Exif(100)})},
      {"FPXR with L 14", Jpeg({Exif(100), SizedSegment(0xE2, 16, "FPXR")})},
      {"FPXR with L 10", Jpeg({Exif(100), SizedSegment(0xE2, 12, "FPXR")})},
  };
  for (const Case& c : refused) {
    Stream s(c.file);
    got = reinterpret_cast<MByte*>(1);
    EXPECT_EQ(MeGetExternStreamData(s.handle, &got, &size), 3) << c.name;
    EXPECT_EQ(got, nullptr) << c.name;
  }
  // L 15: an empty chunk, so no payload.
  Stream empty(Jpeg({Exif(100), SizedSegment(0xE2, 17, "FPXR")}));
  EXPECT_EQ(MeGetExternStreamData(empty.handle, &got, &size), 3);
}

TEST(JpegInsertTest, ThumbnailReplacementPatchesLengthAndSegment) {
  zultest::RecordPtr info = zultest::FullRecord();
  const uint8_t old_thumb[10] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  const Block block = zultest::Make(info.get(), old_thumb, 10);
  const Block com = SizedSegment(0xFE, 20, "after");
  const Block whole = Cat({block, com});
  const Block thumb(300, 0xAB);
  MLong size = static_cast<MLong>(whole.size());
  auto* data = static_cast<MByte*>(zul::meta::MetaAlloc(whole.size()));
  std::memcpy(data, whole.data(), whole.size());
  ASSERT_EQ(MeReplaceThumbnailInExif(&data, &size, thumb.data(), static_cast<MLong>(thumb.size())), 0);
  // The old thumbnail and the 20 padding bytes after it go; the COM stays.
  ASSERT_EQ(static_cast<size_t>(size), whole.size() - 30 + 300);
  EXPECT_EQ(Be16(data + 2) + 2u, block.size() - 30 + 300);
  EXPECT_EQ(Block(data + size - 20, data + size), com);
  const Block out = Cat({{0xFF, 0xD8}, Block(data, data + size), Body()});
  MeFreeExifData(data);
  Stream stream(out);
  MByte* got = nullptr;
  MLong got_size = 0;
  ASSERT_EQ(MeGetThumbnailData(stream.handle, &got, &got_size), 0);
  EXPECT_EQ(Block(got, got + got_size), thumb);
  MeFreeThumbnailData(got);

  // Without IFD1, and with an IFD1 whose thumbnail offset lies outside the
  // segment: unchanged.
  const Block plain = zultest::Make(info.get());
  data = static_cast<MByte*>(zul::meta::MetaAlloc(plain.size()));
  std::memcpy(data, plain.data(), plain.size());
  size = static_cast<MLong>(plain.size());
  ASSERT_EQ(MeReplaceThumbnailInExif(&data, &size, thumb.data(), 300), 0);
  EXPECT_EQ(Block(data, data + size), plain);
  MeFreeExifData(data);
}

}  // namespace

// MeSetExifInfo copies the input with the new APP1 right after SOI; every
// leading APP0, APP1 and APP2 goes (the JFIF header, old EXIF, and on
// purpose also XMP and ICC), later segments stay.
TEST(SetExifInfoTest, NewApp1ReplacesTheLeadingAppSegments) {
  zultest::RecordPtr info = zultest::FullRecord();
  const Block app1 = zultest::Make(info.get());
  const Block xmp = SizedSegment(0xE1, 80, std::string("http://ns.adobe.com/xap/1.0/\0", 29));
  const Block icc = SizedSegment(0xE2, 60, std::string("ICC_PROFILE\0", 12));
  const Block com = SizedSegment(0xFE, 20, "comment");
  struct Case {
    const char* name;
    Block in;
    Block expected_head;  // what follows SOI before the body
  };
  const Case cases[] = {
      {"jfif and exif", Jpeg({Jfif(), Exif(300)}), app1},
      {"xmp and icc are dropped too", Jpeg({xmp, icc, Jfif()}), app1},
      {"a comment ends the run", Jpeg({Jfif(), com, xmp}), Cat({app1, com, xmp})},
      {"nothing to drop", Jpeg({}), app1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream in(c.in);
    Stream out(Block{});
    ASSERT_EQ(MeSetExifInfo(out.handle, in.handle, info.get(), nullptr, 0), 0);
    EXPECT_EQ(out.Bytes(), Cat({{0xFF, 0xD8}, c.expected_head, Body()}));
  }
  // A basic record writes no APP1 at all.
  ExifInfo* basic = nullptr;
  ASSERT_EQ(MeCreateExifInfo(&basic, 0), 0);
  Stream in(Jpeg({Jfif(), Exif(300)}));
  Stream out(Block{});
  ASSERT_EQ(MeSetExifInfo(out.handle, in.handle, basic, nullptr, 0), 0);
  EXPECT_EQ(out.Bytes(), Cat({{0xFF, 0xD8}, Body()}));
  MeFreeExifInfo(basic);
}

TEST(SetExifInfoTest, RefusalsComeBeforeTheFirstOutputByte) {
  zultest::RecordPtr info = zultest::FullRecord();
  Block not_jpeg = Jpeg({});
  not_jpeg[0] = 0x00;
  struct Case {
    const char* name;
    Block in;
    MRESULT code;
  };
  const Case cases[] = {
      {"not starting FF D8", not_jpeg, 2},
      {"length 1", Jpeg({Block{0xFF, 0xE0, 0x00, 0x01}}), 4102},
      {"length 0 after a whole APP0", Jpeg({Jfif(), Block{0xFF, 0xE1, 0x00, 0x00}}), 4102},
      {"segment past the end", Cat({{0xFF, 0xD8}, Jfif(), {0xFF, 0xE1, 0x40, 0x00, 'E'}}), 4102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream in(c.in);
    Stream out(Block{});
    EXPECT_EQ(MeSetExifInfo(out.handle, in.handle, info.get(), nullptr, 0), c.code);
    EXPECT_EQ(MStreamGetSize(out.handle), 0);
  }
  Stream same(Jpeg({}));
  EXPECT_EQ(MeSetExifInfo(same.handle, same.handle, info.get(), nullptr, 0), 2);
  EXPECT_EQ(MeSetExifInfo(nullptr, same.handle, info.get(), nullptr, 0), 2);
  EXPECT_EQ(MeSetExifInfo(same.handle, nullptr, info.get(), nullptr, 0), 2);
  Stream other(Block{});
  EXPECT_EQ(MeSetExifInfo(other.handle, same.handle, nullptr, nullptr, 0), 2);
  // An output over a buffer too small for the copy.
  Block small(100);
  Stream fixed(&small);
  Stream in(Jpeg({Jfif()}));
  EXPECT_EQ(MeSetExifInfo(fixed.handle, in.handle, info.get(), nullptr, 0), 4103);
  // A record too large for one APP1 produces nothing.
  zultest::SetMakerNote(info.get(), std::vector<uint8_t>(65400, 1));
  Stream out(Block{});
  EXPECT_EQ(MeSetExifInfo(out.handle, in.handle, info.get(), nullptr, 0), 2);
  EXPECT_EQ(MStreamGetSize(out.handle), 0);
}

// Broken inputs to every insertion entry point: each gets its code and no
// byte of the file changes. Cut at every segment boundary and inside every
// segment header of a file, the insertion never reads or writes outside
// what it was given (the sanitizer builds run this).
TEST(JpegInsertTest, BrokenFilesAtEverySegmentBoundary) {
  const Block xmp = SizedSegment(0xE1, 60, std::string("http://ns.adobe.com/xap/1.0/\0", 29));
  const Block whole = Jpeg({Jfif(), Exif(400), xmp, SizedSegment(0xFE, 20, "c")});
  zultest::RecordPtr info = zultest::BlankRecord();
  const Block block = zultest::Make(info.get());
  for (size_t cut = 0; cut <= 2 + 18 + 400 + 60 + 20 + 200; ++cut) {
    const Block file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    SCOPED_TRACE(cut);
    Block out;
    const MRESULT r = Insert(file, block, &out);
    if (r != 0) {
      EXPECT_EQ(out, file);
      EXPECT_TRUE(r == -1 || r == 3 || r == 4102) << r;
    }
    Stream s(file);
    Block b = block;
    const MRESULT reserved = MeAddExifToReservedSpaceInJpegFile(s.handle, b.data(), static_cast<MLong>(b.size()));
    if (reserved != 0) {
      EXPECT_EQ(s.Bytes(), file);
    }
    MByte* payload = nullptr;
    MLong size = 0;
    EXPECT_NE(MeGetExternStreamData(s.handle, &payload, &size), 0);
    EXPECT_EQ(payload, nullptr);
  }
}

TEST(JpegInsertTest, ThumbnailReplacementRefusesBrokenIfd1) {
  zultest::RecordPtr info = zultest::BlankRecord();
  const uint8_t old_thumb[10] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  const Block good = zultest::Make(info.get(), old_thumb, 10);
  const uint32_t t = 128;  // the blank record's T: IFD1 there, its 513 entry eighth
  const size_t offset_value = 10 + t + 2 + 12 * 7 + 8;
  ASSERT_EQ(good[10 + t + 2 + 12 * 7], 0x01);  // 513 little-endian
  ASSERT_EQ(good[10 + t + 2 + 12 * 7 + 1], 0x02);
  struct Case {
    const char* name;
    size_t at;
    std::vector<uint8_t> bytes;
    MRESULT code;
  };
  const Case cases[] = {
      {"thumbnail offset past the APP1", offset_value, {0xFF, 0xFF, 0, 0}, 3},
      {"thumbnail offset wrapping 32 bits", offset_value, {0xFF, 0xFF, 0xFF, 0xFF}, 3},
      {"IFD1 past the segment", 10 + 8 + 2 + 12 + 0, {0xF0, 0xFF, 0, 0}, 3},
      {"IFD1 entry count past the segment", 10 + t, {0xFF, 0x7F}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block broken = good;
    std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + static_cast<std::ptrdiff_t>(c.at));
    auto* data = static_cast<MByte*>(zul::meta::MetaAlloc(broken.size()));
    std::memcpy(data, broken.data(), broken.size());
    MLong size = static_cast<MLong>(broken.size());
    const uint8_t thumb[4] = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(MeReplaceThumbnailInExif(&data, &size, thumb, 4), c.code);
    EXPECT_EQ(Block(data, data + size), broken);
    MeFreeExifData(data);
  }
  // A new thumbnail that would push the APP1 past 65535 bytes: untouched.
  auto* data = static_cast<MByte*>(zul::meta::MetaAlloc(good.size()));
  std::memcpy(data, good.data(), good.size());
  MLong size = static_cast<MLong>(good.size());
  const Block huge(65536, 0xAB);
  EXPECT_EQ(MeReplaceThumbnailInExif(&data, &size, huge.data(), static_cast<MLong>(huge.size())), 3);
  EXPECT_EQ(Block(data, data + size), good);
  MeFreeExifData(data);
}

// Each allocation failed in turn: the function's code, nothing half made
// (LeakSanitizer checks nothing is left behind in the sanitizer build).
TEST(SetExifInfoTest, EachAllocationFailureGivesNoMemory) {
  zultest::RecordPtr info = zultest::FullRecord();
  const Block file = Jpeg({Jfif(), Exif(300)});
  // MeSetExifInfo: the APP1 block, then the copy chunk.
  for (long n = 0; n < 2; ++n) {
    Stream in(file);
    Stream out(Block{});
    zul::TestFailAllocationAfter(n);
    EXPECT_EQ(MeSetExifInfo(out.handle, in.handle, info.get(), nullptr, 0), 4) << n;
    zul::TestFailAllocationAfter(-1);
  }
  // Thumbnail replacement: the new block; the old one stays the caller's.
  const uint8_t old_thumb[10] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9};
  const Block block = zultest::Make(info.get(), old_thumb, 10);
  auto* data = static_cast<MByte*>(zul::meta::MetaAlloc(block.size()));
  std::memcpy(data, block.data(), block.size());
  MLong size = static_cast<MLong>(block.size());
  zul::TestFailAllocationAfter(0);
  EXPECT_EQ(MeReplaceThumbnailInExif(&data, &size, old_thumb, 10), 4);
  zul::TestFailAllocationAfter(-1);
  EXPECT_EQ(Block(data, data + size), block);
  MeFreeExifData(data);
}

// The frame-header probe over a block: the first start-of-frame segment's
// size, process and bit count, over any segments and fill bytes before it.
TEST(FrameProbeTest, ReadsTheFirstFrameHeader) {
  const auto sof = [](uint8_t marker, uint8_t components) {
    return Segment(marker, Block{8, 0x01, 0xAB, 0x02, 0x80, components, 1, 0x11, 0});
  };
  struct Case {
    const char* name;
    Block file;
    MRESULT code;
    int kind;
    int bits;
  };
  const Case cases[] = {
      {"baseline after metadata and fill bytes", Cat({{0xFF, 0xD8}, Jfif(), {0xFF, 0xFF}, sof(0xC0, 3)}), 0, 4, 24},
      {"progressive", Cat({{0xFF, 0xD8}, sof(0xC2, 1)}), 0, 5, 8},
      {"arithmetic progressive", Cat({{0xFF, 0xD8}, sof(0xCA, 3)}), 0, 5, 24},
      {"extended, four components counted as three", Cat({{0xFF, 0xD8}, sof(0xC1, 4)}), 0, 1, 24},
      {"DHT is not a frame", Cat({{0xFF, 0xD8}, Segment(0xC4, Block(20)), sof(0xC0, 3)}), 0, 4, 24},
      {"SOS first", Cat({{0xFF, 0xD8}, {0xFF, 0xDA, 0, 2}, sof(0xC0, 3)}), 3, 0, 0},
      {"EOI first", Cat({{0xFF, 0xD8}, {0xFF, 0xD9}}), 3, 0, 0},
      {"not a JPEG", Cat({{0xFF, 0xD9}, sof(0xC0, 3)}), 3, 0, 0},
      {"frame header cut short", Cat({{0xFF, 0xD8}, {0xFF, 0xC0, 0, 11, 8, 1}}), 4102, 0, 0},
      {"end before a frame", Cat({{0xFF, 0xD8}, Jfif()}), 4102, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zul::BlockSource source(c.file.data(), c.file.size());
    zul::meta::FrameHeader frame;
    ASSERT_EQ(zul::meta::ProbeFrameHeader(source, &frame), c.code);
    if (c.code != 0) continue;
    EXPECT_EQ(frame.height, 0x01AB);
    EXPECT_EQ(frame.width, 0x0280);
    EXPECT_EQ(frame.Kind(), c.kind);
    EXPECT_EQ(frame.BitCount(), c.bits);
  }
}

// A length below 2 met by each walk the insertions make, in the file or in
// the block: the code of the entry point, and nothing written.
TEST(JpegInsertTest, LengthBelowTwoAtEachWalk) {
  const Block bad0 = {0xFF, 0xE3, 0x00, 0x00};
  const Block bad1 = {0xFF, 0xE3, 0x00, 0x01};
  const Block dqt_bad = {0xFF, 0xDB, 0x00, 0x01};
  const Block block = Exif(300);
  struct Case {
    const char* name;
    Block file;
    MRESULT insert;    // MeAddExifToJpegFile
    MRESULT reserved;  // MeAddExifToReservedSpaceInJpegFile
  };
  const Case cases[] = {
      // The region scan: -1; the reserved-space walk: 3.
      {"region, L 0", Jpeg({bad0, Exif(400)}), -1, 3},
      {"region, L 1 after the EXIF segment (the probe's walk for reserved space)", Jpeg({Exif(400), bad1}), -1,
       3},
      // Behind the region, where only the frame probe walks: 3.
      {"frame probe, DQT L 1", Cat({{0xFF, 0xD8}, Exif(400), dqt_bad, Body()}), 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Block out;
    EXPECT_EQ(Insert(c.file, block, &out), c.insert);
    if (c.insert != 0) {
      EXPECT_EQ(out, c.file);
    }
    Stream s(c.file);
    Block b = block;
    EXPECT_EQ(MeAddExifToReservedSpaceInJpegFile(s.handle, b.data(), static_cast<MLong>(b.size())), c.reserved);
    if (c.reserved != 0) {
      EXPECT_EQ(s.Bytes(), c.file);
    }
  }
  // In the block the walks stop at the broken segment: an APP0 behind it is
  // not removed, the size patch finds no EXIF segment, and the spare room
  // follows the block as fill bytes.
  const Block broken_block = Cat({bad1, Jfif()});
  Block out;
  ASSERT_EQ(Insert(Jpeg({Jfif(), Exif(100)}), broken_block, &out), 0);
  EXPECT_EQ(out, Cat({{0xFF, 0xD8}, Jfif(), broken_block, Block(100 - broken_block.size(), 0xFF), Body()}));
}
