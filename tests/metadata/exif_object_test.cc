// The EXIF object's read side: arguments, the camera files' thumbnails
// against exiftool's readings, a file without EXIF, a thumbnail without a
// frame header, FPXR payloads written by our writer and read back, and
// memory running out at each allocation of an init.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/meta_mem_internal.h"
#include "platform/mem_internal.h"
#include "tests/metadata/exif_record_support.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace zultest {
namespace {

Block ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A growable memory stream holding `file`.
struct Stream {
  HMSTREAM handle;
  explicit Stream(const Block& file) : handle(MStreamOpenFromMemoryBlock(nullptr, 0)) {
    MStreamWrite(handle, file.data(), static_cast<MLong>(file.size()));
    MStreamSeek(handle, STREAM_SEEK_BEGIN, 0);
  }
  ~Stream() { MStreamClose(handle); }
};

struct Object {
  HMEXIF handle = nullptr;
  Object() { EXPECT_EQ(MExif_Create(nullptr, &handle), 0); }
  ~Object() { EXPECT_EQ(MExif_Destroy(handle), 0); }
  MRESULT Init(const Block& file) {
    Stream stream(file);
    return MExif_InitFromStream(handle, stream.handle);
  }
  MDWord Present() {
    MDWord present = 7, size = 4;
    EXPECT_EQ(MExif_GetFieldData(handle, ME_TAG_EXIF_PRESENT, &present, &size), 0);
    return present;
  }
  // The bytes of a byte-string pseudo tag, after asking for its size.
  Block Bytes(MDWord tag) {
    MDWord size = 12345;
    EXPECT_EQ(MExif_GetFieldData(handle, tag, nullptr, &size), 0);
    Block bytes(size);
    if (size == 0) {
      uint8_t buffer[4];
      MDWord given = sizeof buffer;
      EXPECT_EQ(MExif_GetFieldData(handle, tag, buffer, &given), 2);  // nothing to copy
      return bytes;
    }
    MDWord short_size = size - 1;
    EXPECT_EQ(MExif_GetFieldData(handle, tag, bytes.data(), &short_size), 2);
    Block roomy(size + 10);
    MDWord given = static_cast<MDWord>(roomy.size());
    EXPECT_EQ(MExif_GetFieldData(handle, tag, roomy.data(), &given), 0);
    EXPECT_EQ(given, size);
    roomy.resize(size);
    return roomy;
  }
};

TEST(ExifObject, NullArgumentsGiveTwo) {
  Object object;
  Block file = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/Nikon_D70.jpg");
  Stream stream(file);
  MDWord size = 4;
  EXPECT_EQ(MExif_Create(nullptr, nullptr), 2);
  EXPECT_EQ(MExif_InitFromStream(nullptr, stream.handle), 2);
  EXPECT_EQ(MExif_InitFromStream(object.handle, nullptr), 2);
  EXPECT_EQ(MExif_GetFieldData(nullptr, ME_TAG_EXIF_PRESENT, nullptr, &size), 2);
  EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_EXIF_PRESENT, nullptr, nullptr), 2);
  EXPECT_EQ(MExif_UnInit(nullptr), 2);
  EXPECT_EQ(MExif_InitBlank(nullptr), 2);
  EXPECT_EQ(MExif_Destroy(nullptr), 0);
}

// Thumbnail sizes, widths and heights as exiftool reads them
// (`exiftool -b -ThumbnailImage`, then its ImageWidth and ImageHeight); the
// two files with uncompressed thumbnails hold none for the object.
struct CameraThumbnail {
  const char* file;
  MDWord bytes, width, height;
};

const CameraThumbnail kCameraThumbnails[] = {
    {"Nikon_D70.jpg", 1700, 66, 43},
    {"PaintTool_sample.jpg", 2251, 77, 88},
    {"exif-org_canon-ixus.jpg", 5342, 160, 120},
    {"exif-org_fujifilm-finepix40i.jpg", 8691, 160, 120},
    {"exif-org_kodak-dc210.jpg", 0, 0, 0},
    {"exif-org_kodak-dc240.jpg", 6934, 160, 120},
    {"exif-org_nikon-e950.jpg", 4662, 160, 120},
    {"exif-org_olympus-c960.jpg", 5145, 160, 120},
    {"exif-org_ricoh-rdc5300.jpg", 5046, 160, 120},
    {"exif-org_sanyo-vpcg250.jpg", 3602, 80, 60},
    {"exif-org_sony-d700.jpg", 0, 0, 0},
    {"gps_DSCN0010.jpg", 6702, 160, 120},
    {"long_description.jpg", 1322, 73, 53},
    {"tests_32-lens_data.jpg", 3538, 133, 88},
    {"xmp_BlueSquare.jpg", 1725, 160, 96},
};

TEST(ExifObject, CameraFilesGiveRecordAndThumbnail) {
  for (const CameraThumbnail& c : kCameraThumbnails) {
    SCOPED_TRACE(c.file);
    const Block file = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/" + c.file);
    Object object;
    ASSERT_EQ(object.Init(file), 0);
    EXPECT_EQ(object.Present(), 1u);
    MDWord size = 0;
    EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_THUMBNAIL_SIZE, nullptr, &size), 0);
    EXPECT_EQ(size, 8u);
    MDWord wh[2] = {1, 1};
    EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_THUMBNAIL_SIZE, wh, &size), 0);
    EXPECT_EQ(wh[0], c.width);
    EXPECT_EQ(wh[1], c.height);
    size = 4;
    EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_THUMBNAIL_SIZE, wh, &size), 2);
    const Block thumb = object.Bytes(ME_TAG_THUMBNAIL);
    ASSERT_EQ(thumb.size(), c.bytes);
    if (c.bytes) {
      EXPECT_EQ(thumb[0], 0xFF);
      EXPECT_EQ(thumb[1], 0xD8);
    }
    // Ordinary tags come from the record, as a record read alone has them.
    ExifInfo* info = nullptr;
    Stream stream(file);
    ASSERT_EQ(MeGetExifInfo(stream.handle, &info, 1), 0);
    for (MDWord tag : {271u, 272u, 306u, 33434u, 41728u}) {
      MDWord a = 0, b = 0;
      const MRESULT ra = MExif_GetFieldData(object.handle, tag, nullptr, &a);
      EXPECT_EQ(ra, MeGetExifFieldData(info, tag, nullptr, &b)) << tag;
      if (ra != 0) continue;
      Block va(a), vb(b);
      EXPECT_EQ(MExif_GetFieldData(object.handle, tag, va.data(), &a), 0);
      EXPECT_EQ(MeGetExifFieldData(info, tag, vb.data(), &b), 0);
      EXPECT_EQ(va, vb) << tag;
    }
    MeFreeExifInfo(info);
    EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA).size(), 0u);
  }
}

TEST(ExifObject, NoExifLeavesNoRecordAndBlankMakesOne) {
  Object object;
  ASSERT_EQ(object.Init(ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/tiny420.jpg")), 0);
  EXPECT_EQ(object.Present(), 0u);
  MDWord size = 0;
  EXPECT_EQ(MExif_GetFieldData(object.handle, 271, nullptr, &size), 5);
  EXPECT_EQ(object.Bytes(ME_TAG_THUMBNAIL).size(), 0u);
  MDWord extended = 0;
  EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_EXTENDED_LENGTH, nullptr, &extended), 2);
  // A blank record holds no ExifVersion presence; a second InitBlank keeps it.
  ASSERT_EQ(MExif_InitBlank(object.handle), 0);
  ASSERT_EQ(MExif_InitBlank(object.handle), 0);
  EXPECT_EQ(object.Present(), 1u);
  EXPECT_EQ(MExif_GetFieldData(object.handle, 36864, nullptr, &size), ME_ERR_TAG_ABSENT);
  EXPECT_EQ(MExif_UnInit(object.handle), 0);
  EXPECT_EQ(object.Present(), 0u);
}

TEST(ExifObject, ThumbnailWithoutFrameHeaderKeepsItsBytes) {
  Object object;
  ASSERT_EQ(object.Init(ReadFile(std::string(ZUL_EXIF_INPUTS_DIR) + "/thumbnail.jpg")), 0);
  const std::string bytes = "\xff\xd8thumbnail\xff\xd9";
  EXPECT_EQ(object.Bytes(ME_TAG_THUMBNAIL), Block(bytes.begin(), bytes.end()));
  MDWord wh[2] = {1, 1}, size = 8;
  EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_THUMBNAIL_SIZE, wh, &size), 0);
  EXPECT_EQ(wh[0], 0u);
  EXPECT_EQ(wh[1], 0u);
}

// A camera file with our APP1 and FPXR segments in place of its own: the
// object gives the payload under both tags and the thumbnail it was written
// with.
TEST(ExifObject, FpxrPayloadsComeBackIntact) {
  const Block camera = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/exif-org_canon-ixus.jpg");
  Block thumb;
  {
    Object source;
    ASSERT_EQ(source.Init(camera), 0);
    thumb = source.Bytes(ME_TAG_THUMBNAIL);
  }
  const Block photo = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/tiny420.jpg");
  for (size_t payload_size : {1u, 65518u, 65519u, 70000u}) {
    SCOPED_TRACE(payload_size);
    Block payload(payload_size);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 251);
    RecordPtr record = BlankRecord();
    Block block = Make(record.get(), thumb.data(), static_cast<MLong>(thumb.size()), payload.data(),
                       static_cast<MLong>(payload.size()));
    ASSERT_FALSE(block.empty());
    Stream stream(photo);
    ASSERT_EQ(MeAddExifToJpegFile(stream.handle, block.data(), static_cast<MLong>(block.size())), 0);
    Object object;
    ASSERT_EQ(MExif_InitFromStream(object.handle, stream.handle), 0);
    EXPECT_EQ(object.Present(), 1u);
    EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA), payload);
    EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA_READ), payload);
    EXPECT_EQ(object.Bytes(ME_TAG_THUMBNAIL), thumb);
  }
}

// Memory running out at each allocation in turn: either the record read
// gave up (no record, 0) or the handle is emptied with 4; never a handle
// half filled, never a leak.
TEST(ExifObject, EveryAllocationFailureEmptiesOrDropsTheRecord) {
  const Block file = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/gps_DSCN0010.jpg");
  bool completed = false, emptied = false;
  for (long n = 0; n < 200 && !completed; ++n) {
    SCOPED_TRACE(n);
    Object object;
    Stream stream(file);  // opened before the hook is armed: only the read counts
    zul::TestFailAllocationAfter(n);
    const MRESULT r = MExif_InitFromStream(object.handle, stream.handle);
    zul::TestFailAllocationAfter(-1);
    const size_t thumb = object.Bytes(ME_TAG_THUMBNAIL).size();
    if (r == 4) {
      EXPECT_EQ(object.Present(), 0u);
      EXPECT_EQ(thumb, 0u);
      emptied = true;
      continue;
    }
    ASSERT_EQ(r, 0);
    completed = object.Present() == 1 && thumb == 6702;
  }
  EXPECT_TRUE(completed);
  EXPECT_TRUE(emptied);
}

}  // namespace
}  // namespace zultest
