// The extended-data trailer: the block's layout, its fields' rules, putting
// it behind the EOI or over an older trailer, the files and blocks refused
// (code, cause, bytes unchanged), a stream that cannot grow, the EXIF
// object's side of it, and exiftool and djpeg reading a file carrying one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/meta_result_internal.h"
#include "tests/metadata/memory_stream_support.h"
#include "tests/metadata/tool_support.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace zultest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Photo() { return ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/tiny420.jpg"); }


// The trailer block for `data` as the record builds it.
Bytes Block(const Bytes& data) {
  ExtExifInfo* record = nullptr;
  EXPECT_EQ(MeCreateExtExifInfo(&record), 0);
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, data.empty() ? nullptr : data.data(),
                                  static_cast<MLong>(data.size())),
            0);
  MByte* block = nullptr;
  MLong size = 0;
  EXPECT_EQ(MeMakeExtExifData(record, &block, &size), 0);
  Bytes out(block, block + size);
  MeFreeExifData(block);
  MeFreeExtExifInfo(record);
  return out;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ExtExif, BlockLayout) {
  const Bytes five = {'a', 'b', 'c', 'd', 'e'};
  // The 16-bit value 1 is little-endian, the length big-endian.
  const Bytes expected = {'a', 'b', 'c', 'd', 'e', 1, 0, 0, 1, 'V', 'X', 0, 0, 0, 15, 0xFF, 0xEA};
  EXPECT_EQ(Block(five), expected);
  EXPECT_EQ(Block({}), Bytes({1, 0, 0, 1, 'V', 'X', 0, 0, 0, 10, 0xFF, 0xEA}));
}

TEST(ExtExif, FieldRules) {
  ExtExifInfo* record = nullptr;
  ASSERT_EQ(MeCreateExtExifInfo(&record), 0);
  const Bytes data(100, 0x5A);
  MDWord n = 0, size = 4;
  ASSERT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, data.data(), 100), 0);
  EXPECT_EQ(MeGetExtExifFieldData(record, ME_TAG_EXTENDED_LENGTH, &n, &size), 0);
  EXPECT_EQ(n, 100u);
  // A count above what is held, a size other than 4, a negative data size.
  n = 101;
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_LENGTH, &n, 4), 2);
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_LENGTH, &n, 2), 2);
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, data.data(), -1), 2);
  n = 40;
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_LENGTH, &n, 4), 0);
  Bytes got(40);
  size = 39;
  EXPECT_EQ(MeGetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, got.data(), &size), 2);
  size = 40;
  EXPECT_EQ(MeGetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, got.data(), &size), 0);
  EXPECT_EQ(got, Bytes(40, 0x5A));
  MByte* block = nullptr;
  MLong block_size = 0;
  ASSERT_EQ(MeMakeExtExifData(record, &block, &block_size), 0);
  EXPECT_EQ(block_size, 52);  // 40 bytes and the trailer
  MeFreeExifData(block);
  // A length of none: 10, an empty block.
  EXPECT_EQ(MeSetExtExifFieldData(record, ME_TAG_EXTENDED_LENGTH, nullptr, 0), 0);
  ASSERT_EQ(MeMakeExtExifData(record, &block, &block_size), 0);
  EXPECT_EQ(block_size, 12);
  MeFreeExifData(block);
  EXPECT_EQ(MeSetExtExifFieldData(nullptr, ME_TAG_EXTENDED_DATA, data.data(), 1), 2);
  EXPECT_EQ(MeGetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, nullptr, nullptr), 2);
  MeFreeExtExifInfo(record);
  MeFreeExtExifInfo(nullptr);
}

TEST(ExtExif, PutBehindEoiThenOverTheOldTrailer) {
  const Bytes photo = Photo();
  Stream stream(photo);
  Bytes hundred = Block(Bytes(88, 0x11));  // a 100-byte block
  ASSERT_EQ(hundred.size(), 100u);
  ASSERT_EQ(MeAddExtExifToJpegFile(stream.handle, hundred.data(), 100), 0);
  EXPECT_EQ(stream.Bytes(), Cat(photo, hundred));
  Bytes sixty = Block(Bytes(48, 0x22));
  ASSERT_EQ(sixty.size(), 60u);
  ASSERT_EQ(MeAddExtExifToJpegFile(stream.handle, sixty.data(), 60), 0);
  EXPECT_EQ(stream.Bytes(), Cat(Cat(photo, Bytes(40, 0xFF)), sixty));
  ExtExifInfo* record = nullptr;
  ASSERT_EQ(MeGetExtExifInfo(stream.handle, &record), 0);
  Bytes data(48);
  MDWord size = 48;
  EXPECT_EQ(MeGetExtExifFieldData(record, ME_TAG_EXTENDED_DATA, data.data(), &size), 0);
  EXPECT_EQ(data, Bytes(48, 0x22));
  MeFreeExtExifInfo(record);
  // A larger block over the 60-byte one grows the file.
  Bytes big = Block(Bytes(200, 0x33));
  ASSERT_EQ(MeAddExtExifToJpegFile(stream.handle, big.data(), static_cast<MLong>(big.size())), 0);
  EXPECT_EQ(stream.Bytes(), Cat(Cat(photo, Bytes(40, 0xFF)), big));
}

// Files whose end is not a trailer MeGetExtExifInfo reads, nor a place
// MeAddExtExifToJpegFile writes to: 4102, the cause, the bytes unchanged.
TEST(ExtExif, FilesRefused) {
  const Bytes photo = Photo();
  const Bytes good = Block(Bytes(5, 'x'));
  auto with_length = [&](uint32_t length) {
    Bytes b = Cat(photo, good);
    const size_t at = b.size() - 6;
    b[at] = static_cast<uint8_t>(length >> 24);
    b[at + 1] = static_cast<uint8_t>(length >> 16);
    b[at + 2] = static_cast<uint8_t>(length >> 8);
    b[at + 3] = static_cast<uint8_t>(length);
    return b;
  };
  Bytes no_vx = Cat(photo, good);
  no_vx[no_vx.size() - 8] = 'W';
  Bytes qztk = photo;
  const Bytes tail = {'Q', 'Z', 'T', 'K', 0, 16, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 36};
  qztk.insert(qztk.end(), 16, 0);
  qztk = Cat(qztk, tail);
  qztk[qztk.size() - 2] = 0xFF;  // even when the distance's bytes read FF D9
  qztk[qztk.size() - 1] = 0xD9;
  const uint32_t whole = static_cast<uint32_t>(photo.size() + good.size());
  struct Case {
    const char* what;
    Bytes file;
    const char* get_cause;  // of MeGetExtExifInfo
    const char* add_cause;  // of MeAddExtExifToJpegFile
  };
  const Case cases[] = {
      {"length 0", with_length(0), "OffsetOutside", "NotFound"},
      {"length 9", with_length(9), "OffsetOutside", "NotFound"},
      {"length 0x7FFFFFFF", with_length(0x7FFFFFFF), "OffsetOutside", "NotFound"},
      {"length of the file size - 1", with_length(whole - 1), "OffsetOutside", "NotFound"},
      {"no VX", no_vx, "BadSignature", "NotFound"},
      {"a QZTK tail", qztk, "NotFound", "NotFound"},
      {"neither trailer nor EOI", Cat(photo, {0x12, 0x34}), "NotFound", "NotFound"},
      {"two bytes", {0xFF, 0xEA}, "NotFound", "NotFound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stream stream(c.file);
    ExtExifInfo* record = reinterpret_cast<ExtExifInfo*>(1);
    EXPECT_EQ(MeGetExtExifInfo(stream.handle, &record), 4102);
    EXPECT_STREQ(zul::CauseName(zul::TestLastReadCause()), c.get_cause);
    EXPECT_EQ(record, nullptr);
    Bytes block = good;
    EXPECT_EQ(MeAddExtExifToJpegFile(stream.handle, block.data(), static_cast<MLong>(block.size())), 4102);
    EXPECT_STREQ(zul::CauseName(zul::TestLastReadCause()), c.add_cause);
    EXPECT_EQ(stream.Bytes(), c.file);
  }
  // The largest length that fits: the whole file before FF EA is data.
  Stream fits(with_length(whole - 2));
  ExtExifInfo* record = nullptr;
  EXPECT_EQ(MeGetExtExifInfo(fits.handle, &record), 0);
  MeFreeExtExifInfo(record);
}

TEST(ExtExif, BlocksRefused) {
  const Bytes photo = Photo();
  const Bytes good = Block(Bytes(5, 'x'));
  Bytes no_marker = good;
  no_marker.back() = 0xEB;
  Bytes no_vx = good;
  no_vx[good.size() - 7] = 'Y';
  Bytes longer = Cat({0}, good);  // length no longer size - 2
  const Bytes blocks[] = {Bytes(good.begin() + 6, good.end()), no_marker, no_vx, longer};
  for (const Bytes& b : blocks) {
    Stream stream(photo);
    Bytes block = b;
    EXPECT_EQ(MeAddExtExifToJpegFile(stream.handle, block.data(), static_cast<MLong>(block.size())), 2);
    EXPECT_EQ(stream.Bytes(), photo);
  }
  Stream stream(photo);
  Bytes block = good;
  EXPECT_EQ(MeAddExtExifToJpegFile(nullptr, block.data(), 17), 2);
  EXPECT_EQ(MExif_AddExtExifToJpegFile(stream.handle, block.data(), 0), 2);
  EXPECT_EQ(MExif_AddExtExifToJpegFile(stream.handle, nullptr, 17), 2);
}

// A caller-buffer stream of exactly the file's size cannot grow: 4103 and
// the bytes as they were; a block no longer than the old trailer fits.
TEST(ExtExif, StreamThatCannotGrow) {
  Bytes file = Cat(Photo(), Block(Bytes(30, 0x44)));
  const Bytes before = file;
  {
    Stream fixed(&file);
    Bytes longer = Block(Bytes(31, 0x55));
    EXPECT_EQ(MeAddExtExifToJpegFile(fixed.handle, longer.data(), static_cast<MLong>(longer.size())), 4103);
  }
  EXPECT_EQ(file, before);
  {
    Stream fixed(&file);
    Bytes shorter = Block(Bytes(20, 0x66));
    EXPECT_EQ(MeAddExtExifToJpegFile(fixed.handle, shorter.data(), static_cast<MLong>(shorter.size())), 0);
  }
  EXPECT_EQ(file, Cat(Cat(Photo(), Bytes(10, 0xFF)), Block(Bytes(20, 0x66))));
}

// InitFromStream, then InitExtExifFromStream: the handle holds both; its
// trailer block locks and unlocks like the EXIF block.
TEST(ExtExif, ObjectHoldsRecordAndTrailer) {
  const Bytes camera = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/gps_DSCN0010.jpg");
  const Bytes data = {1, 2, 3, 4, 5, 6, 7};
  Stream stream(Cat(camera, Block(data)));
  HMEXIF object = nullptr;
  ASSERT_EQ(MExif_Create(nullptr, &object), 0);
  MDWord size = 0;
  EXPECT_EQ(MExif_GetFieldData(object, ME_TAG_EXTENDED_DATA, nullptr, &size), 2);  // none yet
  ASSERT_EQ(MExif_InitFromStream(object, stream.handle), 0);
  ASSERT_EQ(MExif_InitExtExifFromStream(object, stream.handle), 0);
  MDWord present = 0;
  size = 4;
  EXPECT_EQ(MExif_GetFieldData(object, ME_TAG_EXIF_PRESENT, &present, &size), 0);
  EXPECT_EQ(present, 1u);
  Bytes got(7);
  size = 7;
  EXPECT_EQ(MExif_GetFieldData(object, ME_TAG_EXTENDED_DATA, got.data(), &size), 0);
  EXPECT_EQ(got, data);
  const Bytes more = {9, 9, 9};
  EXPECT_EQ(MExif_SetFieldData(object, ME_TAG_EXTENDED_DATA, more.data(), 3), 0);
  MByte* first = nullptr;
  MByte* second = nullptr;
  MLong first_size = 0, second_size = 0;
  ASSERT_EQ(MExif_LockExtExifData(object, &first, &first_size), 0);
  ASSERT_EQ(MExif_LockExtExifData(object, &second, &second_size), 0);
  EXPECT_EQ(Bytes(first, first + first_size), Block(more));
  EXPECT_EQ(Bytes(second, second + second_size), Block(more));
  EXPECT_EQ(MExif_LockExtExifData(object, nullptr, &first_size), 2);
  EXPECT_EQ(MExif_AddExtExifToJpegFile(stream.handle, first, first_size), 0);
  EXPECT_EQ(MExif_UnLockExtExifData(object), 0);
  EXPECT_EQ(MExif_UnLockExtExifData(object), 0);
  // A file without a trailer: 4102 and no extended-data record.
  Stream plain(camera);
  EXPECT_EQ(MExif_InitExtExifFromStream(object, plain.handle), 4102);
  EXPECT_EQ(MExif_GetFieldData(object, ME_TAG_EXTENDED_DATA, nullptr, &size), 2);
  EXPECT_EQ(MExif_Destroy(object), 0);
  EXPECT_EQ(stream.Bytes(), Cat(camera, Cat(Bytes(4, 0xFF), Block(more))));
}

// A clean cjpeg file given a trailer, then a shorter one over it (40 FF
// bytes before it): exiftool validates both without a warning and djpeg
// decodes them.
TEST(ExtExif, ReferencesReadTheFile) {
  Stream stream(CleanJpeg());
  Bytes hundred = Block(Bytes(88, 0x11));
  Bytes sixty = Block(Bytes(48, 0x22));
  for (Bytes* block : {&hundred, &sixty}) {
    ASSERT_EQ(MeAddExtExifToJpegFile(stream.handle, block->data(), static_cast<MLong>(block->size())), 0);
    const Bytes file = stream.Bytes();
    const ToolRun validate = RunOnFile("exiftool -validate -warning -a %f", file, "trailer.jpg");
    EXPECT_EQ(validate.status, 0) << "exiftool (libimage-exiftool-perl) is needed: " << validate.output;
    EXPECT_NE(validate.output.find("Validate                        : OK"), std::string::npos) << validate.output;
    EXPECT_EQ(validate.output.find("Warning"), std::string::npos) << validate.output;
    const ToolRun decode = RunOnFile("djpeg %f > /dev/null", file, "trailer.jpg");
    EXPECT_EQ(decode.status, 0) << "djpeg (libjpeg-turbo-progs) is needed: " << decode.output;
    EXPECT_EQ(decode.output, "");
  }
  EXPECT_EQ(stream.Bytes(), Cat(Cat(CleanJpeg(), Bytes(40, 0xFF)), sixty));
}

}  // namespace
}  // namespace zultest
