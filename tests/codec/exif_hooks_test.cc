// The engine's metadata hooks on memory streams: the facts getExifData
// reports for camera files (checked with exiv2 and exiftool), the camera
// block carried into a freshly encoded file of another size (read back by
// exiftool and decoded by djpeg), and the refusals.
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/codec/codec_support.h"
#include "tests/metadata/tool_support.h"
#include "tests/support/log_capture.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

using zultest::Bytes;
using zultest::RunOnFile;

Bytes Camera(const std::string& name) { return zultest::ReadFixture("camera/" + name); }

// The total length of the APP0, APP1, APP2, APP12, APP13, APP14 and COM
// segments before SOS, from exiv2's structure listing.
long KeptSegmentsByExiv2(const Bytes& file) {
  // exiv2's -pS listing is the reference that is independent of the engine: its rows are parsed,
  // filtered by marker and summed, so the tests need no JPEG parser of their own.
  const zultest::ToolRun run = RunOnFile("exiv2 -pS %f", file, "kept.jpg");
  EXPECT_EQ(run.status, 0) << "exiv2 is needed: " << run.output;
  // Group 1 is the marker's low byte in hex, group 2 the decimal length column. A row with no
  // number in that column does not match and so adds nothing.
  const std::regex row(R"(\|\s*0xff([0-9a-f]{2})\s+\w+\s*\|\s*(\d+))");
  long total = 0;
  for (std::sregex_iterator it(run.output.begin(), run.output.end(), row), end; it != end; ++it) {
    const int marker = std::stoi((*it)[1].str(), nullptr, 16);
    // 0xda is SOS. The kept segments are counted up to it, so rows after the first scan header
    // must not add to the sum.
    if (marker == 0xda) break;
    const bool kept = (marker >= 0xe0 && marker <= 0xe2) || (marker >= 0xec && marker <= 0xee) || marker == 0xfe;
    // The length field of a JPEG segment counts itself but not the two marker bytes in front of
    // it. A row of length 16 therefore adds 18.
    if (kept) total += 2 + std::stol((*it)[2].str());
  }
  return total;
}

// A number exiftool -j -n reports for a tag; -1 when absent.
long ExiftoolNumber(const std::string& json, const std::string& tag) {
  std::smatch m;
  // The tag goes into the pattern unescaped, so it must hold no regex metacharacters. The value
  // has to start with a digit or a minus sign; a quoted value gives -1, just like an absent tag.
  if (!std::regex_search(json, m, std::regex("\"" + tag + R"(\": (-?\d+))"))) return -1;
  return std::stol(m[1].str());
}

std::string ExiftoolString(const std::string& json, const std::string& tag) {
  std::smatch m;
  // An absent tag and an empty value both give an empty string, so a caller that compares two
  // results must also check that one of them is not empty.
  if (!std::regex_search(json, m, std::regex("\"" + tag + R"(\": \"([^\"]*)\")"))) return {};
  return m[1].str();
}

std::string ExiftoolJson(const Bytes& file) {
  const zultest::ToolRun run = RunOnFile("exiftool -j -n %f", file, "exif.jpg");
  EXPECT_EQ(run.status, 0) << "exiftool is needed: " << run.output;
  return run.output;
}

Bytes ThumbnailByExiftool(const Bytes& file) {
  // The captured output is taken as raw image bytes, so exiftool's messages are thrown away to
  // keep them out of the picture. A file without a thumbnail gives an empty vector, which the
  // callers read as "no thumbnail".
  const zultest::ToolRun run = RunOnFile("{ exiftool -b -ThumbnailImage %f 2>/dev/null; }", file, "thumb.jpg");
  return Bytes(run.output.begin(), run.output.end());
}

struct Facts {
  MLong result;
  MLong size;
  MLong thumb_w;
  MLong thumb_h;
};

Facts GetFacts(const Bytes& file) {
  // The stream takes a pointer to writable memory, so it works on a copy. Comparing that copy with
  // the file after the close shows whether the hook wrote to it.
  Bytes copy = file;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
  EXPECT_NE(stream, nullptr);
  // The outputs start at -1 so that a value the hook did not set cannot pass for the 0 that is
  // expected when a file has no thumbnail.
  Facts f{-1, -1, -1, -1};
  CJpegCodec engine;
  f.result = engine.getExifData(stream, nullptr, f.size, f.thumb_w, f.thumb_h);
  MStreamClose(stream);
  EXPECT_EQ(copy, file) << "reading changed the file";
  return f;
}

TEST(ExifHooks, GetExifDataReportsKeptSegmentsAndThumbnailSize) {
  for (const char* name : {"exif-org_canon-ixus.jpg", "Nikon_D70.jpg", "gps_DSCN0010.jpg",
                           "exif-org_sony-d700.jpg", "xmp_BlueSquare.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = Camera(name);
    const Facts f = GetFacts(file);
    ASSERT_EQ(f.result, 0);
    EXPECT_EQ(f.size, KeptSegmentsByExiv2(file));
    const Bytes thumb = ThumbnailByExiftool(file);
    // These stay 0 when exiftool finds no thumbnail, and the hook must then report 0 x 0 as well.
    long w = 0, h = 0;
    if (!thumb.empty()) {
      const zultest::ToolRun run = RunOnFile("exiftool -j -n -ImageWidth -ImageHeight %f", thumb, "t.jpg");
      w = ExiftoolNumber(run.output, "ImageWidth");
      h = ExiftoolNumber(run.output, "ImageHeight");
      // ExiftoolNumber gives -1 when the size is missing, so a thumbnail that exiftool cannot
      // measure stops the test here.
      ASSERT_GT(w, 0) << run.output;
    }
    EXPECT_EQ(f.thumb_w, w);
    EXPECT_EQ(f.thumb_h, h);
  }
}

TEST(ExifHooks, NullStreamsGiveTwoWithoutALogLine) {
  zultest::LogCapture log;
  CJpegCodec engine;
  // The 7s show that a refused call leaves its outputs as the caller set them.
  MLong size = 7, w = 7, h = 7;
  EXPECT_EQ(engine.getExifData(nullptr, nullptr, size, w, h), 2);
  EXPECT_EQ(size, 7);
  EXPECT_EQ(w, 7);
  char block[4] = {};
  EXPECT_EQ(engine.setExifData(nullptr, block, sizeof block, 0, 0), 2);
  EXPECT_TRUE(log.Texts().empty());
}

// An NV21 picture of w x h with a smooth pattern, encoded by the engine.
Bytes EncodeNv21(MLong w, MLong h) {
  // NV21 needs one luma byte per pixel plus half as many interleaved chroma bytes: 320 x 240 gives
  // 76800 + 38400 = 115200.
  std::vector<uint8_t> pixels(static_cast<size_t>(w * h * 3 / 2));
  // The values rise by 7 every 5 bytes and wrap inside 28 to 227, so neither black nor full white
  // occurs.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 / 5) % 200 + 28);
  MByte* planes[3] = {pixels.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_NV21, planes, false);
  ZUL_Picture picture;
  CJpegCodec engine;
  EXPECT_EQ(engine.Encoding(&picture, &bitmap, 90), 0);
  return Bytes(picture.getData(), picture.getData() + picture.getDataSize());
}

// The source's EXIF block as the object builds it (with its thumbnail).
Bytes CameraBlock(const Bytes& source) {
  Bytes copy = source;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
  HMEXIF exif = nullptr;
  // The order matters: create, fill from the stream, lock, copy, unlock, destroy, and close the
  // stream last. The bytes are copied while the lock is held because the pointer belongs to the
  // EXIF object.
  EXPECT_EQ(MExif_Create(nullptr, &exif), 0);
  EXPECT_EQ(MExif_InitFromStream(exif, stream), 0);
  MByte* data = nullptr;
  MLong size = 0;
  EXPECT_EQ(MExif_LockExifData(exif, &data, &size), 0);
  Bytes block(data, data + size);
  MExif_UnLockExifData(exif);
  MExif_Destroy(exif);
  MStreamClose(stream);
  return block;
}

TEST(ExifHooks, CameraBlockCarriedIntoAnEncodeOfAnotherSize) {
  const Bytes source = Camera("exif-org_canon-ixus.jpg");
  const std::string source_json = ExiftoolJson(source);
  // If the source already said 320, the width check on the result would pass even with the block
  // carried over unchanged.
  ASSERT_NE(ExiftoolNumber(source_json, "ExifImageWidth"), 320);
  Bytes block = CameraBlock(source);
  ASSERT_FALSE(block.empty());

  const Bytes encoded = EncodeNv21(320, 240);
  ASSERT_FALSE(encoded.empty());
  // Without a caller's buffer the stream manages its own memory and can grow, which the inserted
  // block needs.
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(MStreamWrite(stream, encoded.data(), static_cast<MLong>(encoded.size())),
            static_cast<MLong>(encoded.size()));
  CJpegCodec engine;
  ASSERT_EQ(engine.setExifData(stream, reinterpret_cast<char*>(block.data()), static_cast<MLong>(block.size()), 0, 0),
            0);
  // The size is taken after setExifData, because the file has become longer, and the seek puts the
  // read position back to the start.
  Bytes out(static_cast<size_t>(MStreamGetSize(stream)));
  MStreamSeek(stream, STREAM_SEEK_BEGIN, 0);
  ASSERT_EQ(MStreamRead(stream, out.data(), static_cast<MLong>(out.size())), static_cast<MLong>(out.size()));
  MStreamClose(stream);

  const std::string json = ExiftoolJson(out);
  EXPECT_EQ(ExiftoolString(json, "Make"), ExiftoolString(source_json, "Make"));
  EXPECT_EQ(ExiftoolString(json, "Model"), ExiftoolString(source_json, "Model"));
  // Two missing tags would compare equal as empty strings; this shows that there was a model to
  // carry over.
  EXPECT_FALSE(ExiftoolString(json, "Model").empty());
  EXPECT_EQ(ExiftoolNumber(json, "ExifImageWidth"), 320) << json;
  EXPECT_EQ(ExiftoolNumber(json, "ExifImageHeight"), 240) << json;
  const Bytes thumb = ThumbnailByExiftool(out);
  EXPECT_FALSE(thumb.empty());
  EXPECT_EQ(thumb, ThumbnailByExiftool(source));

  const zultest::ToolRun djpeg = RunOnFile("djpeg %f > /dev/null", out, "out.jpg");
  EXPECT_EQ(djpeg.status, 0) << djpeg.output;
  // The decoded picture goes to /dev/null, so any text left here would be a message about the
  // file.
  EXPECT_EQ(djpeg.output, "");

  const Facts f = GetFacts(out);
  EXPECT_EQ(f.result, 0);
  EXPECT_EQ(f.size, KeptSegmentsByExiv2(out));
  // The thumbnail keeps the camera's 160 x 120 although the picture around it is now 320 x 240.
  EXPECT_EQ(f.thumb_w, 160);
  EXPECT_EQ(f.thumb_h, 120);
}

TEST(ExifHooks, CallerBufferStreamCannotGrow) {
  const Bytes encoded = EncodeNv21(64, 48);
  Bytes block = CameraBlock(Camera("Nikon_D70.jpg"));
  Bytes picture = encoded;
  // This stream lies on a buffer of exactly the picture's length, so there is no room for the
  // extra segment.
  HMSTREAM stream = MStreamOpenFromMemoryBlock(picture.data(), static_cast<MLong>(picture.size()));
  ASSERT_NE(stream, nullptr);
  zultest::LogCapture log;
  CJpegCodec engine;
  EXPECT_EQ(engine.setExifData(stream, reinterpret_cast<char*>(block.data()), static_cast<MLong>(block.size()), 0, 0),
            4103);
  EXPECT_TRUE(log.Contains("MExif_AddExifToJpegFile failed."));
  MStreamClose(stream);
  // The refusal must come before any byte of the caller's picture is changed.
  EXPECT_EQ(picture, encoded);
}

}  // namespace
