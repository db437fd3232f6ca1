// The EXIF object: arguments, the camera files' thumbnails against
// exiftool's readings, a file without EXIF, a thumbnail without a frame
// header, FPXR payloads written by our writer and read back, memory running
// out at each allocation of an init, the pseudo tags' writes, delete flags,
// locking, and the camera files' EXIF carried into another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "metadata/exif_tags_internal.h"
#include "tests/metadata/exif_record_support.h"
#include "tests/metadata/memory_stream_support.h"
#include "tests/support/alloc_failure.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace zultest {
namespace {

Block ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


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

// Memory running out at each allocation of an init in turn: either the
// record read gave up (no record, 0) or the handle is emptied with 4; never
// a handle half filled, never a leak.
TEST(ExifObject, EveryAllocationFailureEmptiesOrDropsTheRecord) {
  const Block file = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/gps_DSCN0010.jpg");
  Object object;
  Stream stream(file);
  bool emptied = false;
  MRESULT result = 0;
  SweepAllocationFailures([&](long) { result = MExif_InitFromStream(object.handle, stream.handle); },
                          [&](long k, bool failed) {
                            SCOPED_TRACE(k);
                            const size_t thumb = object.Bytes(ME_TAG_THUMBNAIL).size();
                            if (!failed) {
                              EXPECT_EQ(result, 0);
                              EXPECT_EQ(object.Present(), 1u);
                              EXPECT_EQ(thumb, 6702u);
                            } else if (result == 4) {
                              EXPECT_EQ(object.Present(), 0u);
                              EXPECT_EQ(thumb, 0u);
                              emptied = true;
                            } else {
                              EXPECT_EQ(result, 0);
                            }
                          });
  EXPECT_TRUE(emptied);
}

Block FieldBytes(HMEXIF object, MDWord tag, MRESULT* result) {
  MDWord size = 0;
  *result = MExif_GetFieldData(object, tag, nullptr, &size);
  Block value(size);
  if (*result == 0 && size) *result = MExif_GetFieldData(object, tag, value.data(), &size);
  return value;
}

Block CameraThumbnailBytes(const char* file) {
  Object object;
  EXPECT_EQ(object.Init(ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/" + file)), 0);
  return object.Bytes(ME_TAG_THUMBNAIL);
}

TEST(ExifObject, PseudoTagWrites) {
  const Block thumb = CameraThumbnailBytes("Nikon_D70.jpg");  // 66x43
  ASSERT_EQ(thumb.size(), 1700u);
  const Block big(65536, 0xFF);
  const std::string not_jpeg = "not a JPEG stream";
  struct Step {
    const char* what;
    MDWord tag;
    const void* data;
    MLong size;
    MRESULT result;
    size_t thumb_after;  // thumbnail bytes held afterwards
    MDWord width_after;
  };
  const Step steps[] = {
      {"EXIF presence is read only", ME_TAG_EXIF_PRESENT, thumb.data(), 4, 3, 0, 0},
      {"thumbnail size is read only", ME_TAG_THUMBNAIL_SIZE, thumb.data(), 8, 3, 0, 0},
      {"the first FPXR tag is read only", ME_TAG_FPXR_DATA_READ, thumb.data(), 4, 3, 0, 0},
      {"a JPEG thumbnail", ME_TAG_THUMBNAIL, thumb.data(), 1700, 0, 1700, 66},
      {"a negative size changes nothing", ME_TAG_THUMBNAIL, thumb.data(), -1, 2, 1700, 66},
      {"above 65535 bytes", ME_TAG_THUMBNAIL, big.data(), 65536, 2, 1700, 66},
      {"not a JPEG stream removes it", ME_TAG_THUMBNAIL, not_jpeg.data(), 17, 3, 0, 0},
      {"the JPEG thumbnail again", ME_TAG_THUMBNAIL, thumb.data(), 1700, 0, 1700, 66},
      {"null data removes it", ME_TAG_THUMBNAIL, nullptr, 5, 0, 0, 0},
      {"no extended-data record", ME_TAG_EXTENDED_LENGTH, thumb.data(), 4, 2, 0, 0},
  };
  Object object;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(MExif_SetFieldData(object.handle, step.tag, step.data, step.size), step.result);
    EXPECT_EQ(object.Bytes(ME_TAG_THUMBNAIL).size(), step.thumb_after);
    MDWord wh[2] = {9, 9}, size = 8;
    EXPECT_EQ(MExif_GetFieldData(object.handle, ME_TAG_THUMBNAIL_SIZE, wh, &size), 0);
    EXPECT_EQ(wh[0], step.width_after);
  }
  const Block payload = {1, 2, 3, 4, 5};
  EXPECT_EQ(MExif_SetFieldData(object.handle, ME_TAG_FPXR_DATA, payload.data(), 5), 0);
  EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA), payload);
  EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA_READ), payload);
  EXPECT_EQ(MExif_SetFieldData(object.handle, ME_TAG_FPXR_DATA, nullptr, 0), 0);
  EXPECT_EQ(object.Bytes(ME_TAG_FPXR_DATA).size(), 0u);
}

TEST(ExifObject, WritesOnAFreshHandleMakeABlankRecord) {
  Object object;
  EXPECT_EQ(MExif_DeleteFieldData(object.handle, 37385), 2);  // no record yet
  MByte* block = reinterpret_cast<MByte*>(1);
  MLong size = 7;
  EXPECT_EQ(MExif_LockExifData(object.handle, &block, &size), 0);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(MExif_LockExifData(object.handle, nullptr, &size), 2);
  EXPECT_EQ(MExif_LockExifData(object.handle, &block, nullptr), 2);
  ASSERT_EQ(MExif_SetFieldData(object.handle, 271, "ABC", 4), 0);
  MRESULT r = 0;
  const Block make = FieldBytes(object.handle, 271, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(std::string(make.begin(), make.end()), std::string("ABC", 4));
  FieldBytes(object.handle, 36864, &r);
  EXPECT_EQ(r, ME_ERR_TAG_ABSENT);
  uint8_t one = 1;
  EXPECT_EQ(MExif_AddExifToJpegFile(nullptr, &one, 1), 2);
  EXPECT_EQ(MExif_AddExifToJpegFile(reinterpret_cast<HMSTREAM>(&one), nullptr, 1), 2);
  EXPECT_EQ(MExif_AddExifToJpegFile(reinterpret_cast<HMSTREAM>(&one), &one, 0), 2);
  EXPECT_EQ(MExif_AddExifToReservedSpaceInJpegFile(reinterpret_cast<HMSTREAM>(&one), &one, -1), 2);
}

// Locking twice keeps the first block valid; one unlock frees both; an
// unlock with nothing locked and a block left locked at UnInit (the
// caller's to free) are both clean under LeakSanitizer.
TEST(ExifObject, LockedBlocksLiveUntilTheUnlock) {
  Object object;
  ASSERT_EQ(object.Init(ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/gps_DSCN0010.jpg")), 0);
  MByte* first = nullptr;
  MByte* second = nullptr;
  MLong first_size = 0, second_size = 0;
  ASSERT_EQ(MExif_LockExifData(object.handle, &first, &first_size), 0);
  const Block copy(first, first + first_size);
  ASSERT_EQ(MExif_LockExifData(object.handle, &second, &second_size), 0);
  EXPECT_EQ(Block(first, first + first_size), copy);
  EXPECT_EQ(Block(second, second + second_size), copy);
  EXPECT_EQ(MExif_UnLockExifData(object.handle), 0);
  EXPECT_EQ(MExif_UnLockExifData(object.handle), 0);
  EXPECT_EQ(MExif_UnLockExifData(nullptr), 0);
  MByte* kept = nullptr;
  ASSERT_EQ(MExif_LockExifData(object.handle, &kept, &first_size), 0);
  EXPECT_EQ(MExif_UnInit(object.handle), 0);
  EXPECT_EQ(MExif_UnLockExifData(object.handle), 0);  // no longer the handle's
  MeFreeExifData(kept);
}

// Flash set, then deleted or not: only the kept one is written.
TEST(ExifObject, DeletedTagIsNotWritten) {
  const Block photo = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/tiny420.jpg");
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted);
    Object object;
    const MWord flash = 0x19;
    ASSERT_EQ(MExif_SetFieldData(object.handle, 37385, &flash, 2), 0);
    if (deleted) {
      ASSERT_EQ(MExif_DeleteFieldData(object.handle, 37385), 0);
    }
    MByte* block = nullptr;
    MLong size = 0;
    ASSERT_EQ(MExif_LockExifData(object.handle, &block, &size), 0);
    Stream stream(photo);
    EXPECT_EQ(MExif_AddExifToJpegFile(stream.handle, block, size), 0);
    EXPECT_EQ(MExif_UnLockExifData(object.handle), 0);
    Object copy;
    ASSERT_EQ(MExif_InitFromStream(copy.handle, stream.handle), 0);
    MRESULT r = 0;
    const Block value = FieldBytes(copy.handle, 37385, &r);
    if (deleted) {
      EXPECT_EQ(r, ME_ERR_TAG_ABSENT);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(value, Block({0x19, 0x00}));
    }
  }
}

// Tags whose values an insertion or the writer's layout sets anew.
bool RewrittenOnWrite(MDWord tag) {
  return tag == 40962 || tag == 40963 ||  // the pixel size of the file written into
         tag == 513 || tag == 514 ||      // the thumbnail's place
         tag == 34665 || tag == 40965;    // directory offsets
}

// What the writer changes on purpose: the tags it never writes, the
// ComponentsConfiguration it writes when a record has none, and values it
// writes only when nonzero.
bool WriterChanges(MDWord tag, MRESULT before, const Block& value, MRESULT after) {
  if (tag == 34856 || tag == 40964 || tag == 41484) return true;
  if (tag == 37121 && before == ME_ERR_TAG_ABSENT) return true;
  return before == 0 && after == ME_ERR_TAG_ABSENT &&
         std::all_of(value.begin(), value.end(), [](uint8_t b) { return b == 0; });
}

// Each camera file's EXIF, thumbnail and FPXR data locked, inserted into
// another file and read back: the same values, tag by tag.
TEST(ExifObject, CameraExifCarriedIntoAnotherFile) {
  const Block photo = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/tiny420.jpg");
  for (const CameraThumbnail& c : kCameraThumbnails) {
    SCOPED_TRACE(c.file);
    Object source;
    ASSERT_EQ(source.Init(ReadFile(std::string(ZUL_FIXTURE_DIR) + "/camera/" + c.file)), 0);
    MByte* block = nullptr;
    MLong size = 0;
    ASSERT_EQ(MExif_LockExifData(source.handle, &block, &size), 0);
    Stream stream(photo);
    const MRESULT inserted = MExif_AddExifToJpegFile(stream.handle, block, size);
    EXPECT_EQ(MExif_UnLockExifData(source.handle), 0);
    ASSERT_EQ(inserted, 0);
    Object copy;
    ASSERT_EQ(MExif_InitFromStream(copy.handle, stream.handle), 0);
    EXPECT_EQ(copy.Bytes(ME_TAG_THUMBNAIL), source.Bytes(ME_TAG_THUMBNAIL));
    EXPECT_EQ(copy.Bytes(ME_TAG_FPXR_DATA), source.Bytes(ME_TAG_FPXR_DATA));
    int compared = 0;
    for (const zul::meta::TagInfo& row : zul::meta::kTagTable) {
      if (RewrittenOnWrite(row.field_tag)) continue;
      MRESULT ra = 0, rb = 0;
      const Block a = FieldBytes(source.handle, row.field_tag, &ra);
      const Block b = FieldBytes(copy.handle, row.field_tag, &rb);
      if (WriterChanges(row.field_tag, ra, a, rb)) continue;
      EXPECT_EQ(ra, rb) << row.field_tag << " " << row.name;
      EXPECT_EQ(a, b) << row.field_tag;
      compared += ra == 0;
    }
    EXPECT_GT(compared, 5);
  }
}

}  // namespace
}  // namespace zultest
