// Memory bounds of the decode and crop jobs: a tiny file under a huge frame
// header is refused before any memory is taken, while truncated files of
// ordinary size still decode with grey and a real large file at a low bit
// rate decodes as libjpeg-turbo decodes it. The bytes each job asks for are
// counted and held to what zul/jpg_decoder.h and zul/codec/image_codec.h
// state for the frame and the target.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "platform/mem_internal.h"
#include "tests/codec/codec_support.h"
#include "zul/jpg_common.h"
#include "zul/jpg_decoder.h"
#include "zul/zul_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kUntouched = 0xa5;
constexpr size_t kSofHeight = 163, kSofWidth = 165, kScanData = 623;

// The 623 bytes of tiny420.jpg in front of its scan data, saying w x h.
Bytes HeaderOnly(uint16_t w, uint16_t h) {
  Bytes b = zultest::ReadFixture("jpeg_decoder/tiny420.jpg");
  b.resize(kScanData);
  b[kSofHeight] = static_cast<uint8_t>(h >> 8);
  b[kSofHeight + 1] = static_cast<uint8_t>(h);
  b[kSofWidth] = static_cast<uint8_t>(w >> 8);
  b[kSofWidth + 1] = static_cast<uint8_t>(w);
  return b;
}

// A smooth I420 image (broad waves and a little texture) encoded by the
// façade at `quality`.
Bytes Encoded(MLong w, MLong h, int quality) {
  Bytes pixels(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I420, w, h)), 128);
  for (MLong y = 0; y < h; ++y)
    for (MLong x = 0; x < w; ++x)
      pixels[static_cast<size_t>(y * w + x)] =
          static_cast<uint8_t>(128 + 90 * std::sin(x / 300.0) * std::cos(y / 200.0) + ((x ^ y) & 1));
  MByte* planes[3] = {pixels.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_I420, planes, false);
  ZUL_Picture picture;
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setQuality(quality);
  EXPECT_EQ(codec.Encoding(), 0);
  return Bytes(picture.getData(), picture.getData() + picture.getDataSize());
}

// What the decoder takes itself, as zul/jpg_decoder.h states it: the
// context and tables (about 10 KiB), a built table per Huffman DC and AC
// table its scans use, the input buffer and, for progressive and
// multi-scan images, one MCU row of coefficients and a reader per scan.
constexpr uint64_t kKiB = 1024;
constexpr uint64_t kDefaultInput = 4096, kFacadeInput = 48128;
struct DecoderUse {
  uint64_t dc_tables, ac_tables;
  uint64_t input = kDefaultInput;
  uint64_t coefficient_row_blocks = 0;
  uint64_t scans = 0;
};
uint64_t DecoderBytes(const DecoderUse& u) {
  return 10 * kKiB + 5 * kKiB * u.dc_tables + 13 * kKiB * u.ac_tables + (u.input + 672) +
         128 * u.coefficient_row_blocks + 2 * kKiB * u.scans;
}

// A random-access index of one entry per MCU (4 bytes and 2 per
// component) within `budget`, with its header.
uint64_t IndexBytes(uint64_t mcus, uint64_t components, uint64_t budget) {
  return std::min(budget, 64 + mcus * (4 + 2 * components));
}
constexpr uint64_t kDecodeIndexBudget = 10 << 20;

// The façade's own objects (the job's engine and the decoder's handle).
constexpr uint64_t kFacadeObjects = 2 * kKiB;

// What the façade's decoder takes for a three-component baseline file when
// the decode is refused: context, two DC and two AC tables, input buffer.
const uint64_t kRefusedJob = DecoderBytes({2, 2, kFacadeInput}) + kFacadeObjects;

// What a decode job of a three-component baseline file of `mcus` MCUs to a
// target of `format` takes for the frame decoded at W' x H'
// (image_codec.h): the image in the target's format, a scratch of
// 3 x W' x H' bytes, the decoder with its index, and the façade's objects.
uint64_t DecodeJobBytes(BitmapFormat format, MLong scaled_w, MLong scaled_h, uint64_t mcus) {
  return static_cast<uint64_t>(zul::BitmapFormatMemSize64(format, scaled_w, scaled_h)) +
         3 * static_cast<uint64_t>(scaled_w) * static_cast<uint64_t>(scaled_h) + kRefusedJob +
         IndexBytes(mcus, 3, kDecodeIndexBudget);
}

// Bytes the library asks its allocators for on this thread during `call`.
template <typename Call>
uint64_t BytesAllocated(Call&& call) {
  const uint64_t before = zul::TestAllocatedBytes();
  call();
  return zul::TestAllocatedBytes() - before;
}

TEST(FacadeBounds, TinyFilesUnderHugeHeadersTakeNoMemory) {
  // Decoding a 65535 x 65535 header to 64 x 64 would take an 8192 x 8192
  // scratch at 1/8 and paint it grey; cropping 64 x 64 out of 32768 x 32768
  // would decode it at full size.
  const Bytes huge = HeaderOnly(65535, 65535);
  ASSERT_EQ(huge.size(), 623u);
  std::vector<uint8_t> target(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_NV21, 64, 64)),
                              kUntouched);
  const std::vector<uint8_t> untouched = target;
  EXPECT_EQ(zultest::DecodeInto(huge, BITMAP_FORMAT_NV21, 64, 64, 0, target.data()),
            static_cast<MLong>(VOG_JPG_ERR_BAD_DATA));
  EXPECT_EQ(target, untouched);
  __tag_rect rect = {0, 0, 64, 64};
  const Bytes large = HeaderOnly(32768, 32768);
  EXPECT_EQ(zultest::DecodeInto(large, BITMAP_FORMAT_NV21, 64, 64, 0, target.data(), &rect), 1);
  EXPECT_EQ(target, untouched);
  // Below the bound nothing changes: 2048 x 2048 with no data is grey.
  const Bytes small = HeaderOnly(2048, 2048);
  EXPECT_EQ(zultest::DecodeInto(small, BITMAP_FORMAT_NV21, 64, 64, 0, target.data()), 0);
  for (uint8_t v : target) ASSERT_EQ(v, 128);
}

TEST(FacadeBounds, TruncatedTwelveMegapixelFileStillDecodesGrey) {
  const MLong w = 4000, h = 3000;
  Bytes jpeg = Encoded(w, h, 90);
  ASSERT_GT(jpeg.size(), 20000u);
  jpeg.resize(20000);
  MLong result = -1;
  std::vector<uint8_t> out;
  const uint64_t bytes =
      BytesAllocated([&] { out = zultest::DecodeToVector(jpeg, BITMAP_FORMAT_I420, w, h, 0, &result); });
  EXPECT_EQ(result, 0);
  EXPECT_LE(bytes, DecodeJobBytes(BITMAP_FORMAT_I420, w, h, (w / 16) * ((h + 15) / 16)));
  // The first rows decoded, the rest is grey.
  EXPECT_GT(out[470], 200);
  for (MLong x = 0; x < w; ++x) ASSERT_EQ(out[static_cast<size_t>((h - 1) * w + x)], 128) << x;
}

// A real 8192 x 8192 file near the floor of the standard tables (a DC
// difference and an end of block in every block), made once.
constexpr MLong kLargeSide = 8192;
const Bytes& LargeLowBitRateFile() {
  static const Bytes jpeg = Encoded(kLargeSide, kLargeSide, 15);
  return jpeg;
}

TEST(FacadeBounds, LargeFileAtALowBitRateDecodes) {
  const MLong w = kLargeSide, h = kLargeSide;
  const Bytes& jpeg = LargeLowBitRateFile();
  const double bits_per_pixel = 8.0 * static_cast<double>(jpeg.size()) / static_cast<double>(w * h);
  RecordProperty("bits_per_pixel", std::to_string(bits_per_pixel));
  // About the floor of the standard tables: a DC difference and an end of
  // block in every block.
  EXPECT_LT(bits_per_pixel, 0.15);
  MLong result = -1;
  std::vector<uint8_t> out;
  const uint64_t bytes =
      BytesAllocated([&] { out = zultest::DecodeToVector(jpeg, BITMAP_FORMAT_I420, w, h, 0, &result); });
  ASSERT_EQ(result, 0);
  EXPECT_LE(bytes, DecodeJobBytes(BITMAP_FORMAT_I420, w, h, (w / 16) * (h / 16)));
  // libjpeg-turbo's luma of the same file.
  tjhandle tj = tjInitDecompress();
  ASSERT_NE(tj, nullptr);
  std::vector<uint8_t> ref(static_cast<size_t>(w * h));
  const int rc = tjDecompress2(tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), ref.data(),
                               static_cast<int>(w), 0, static_cast<int>(h), TJPF_GRAY, 0);
  tjDestroy(tj);
  ASSERT_EQ(rc, 0) << "libjpeg-turbo could not decode the file";
  double se = 0;
  for (size_t i = 0; i < ref.size(); ++i) se += std::pow(double(out[i]) - double(ref[i]), 2);
  const double psnr = 10 * std::log10(255.0 * 255.0 * static_cast<double>(ref.size()) / (se + 1e-9));
  RecordProperty("luma_psnr_against_libjpeg_turbo", std::to_string(psnr));
  EXPECT_GE(psnr, 45.0) << bits_per_pixel << " bit/px";
}

// tiny420.jpg with `copies` more copies of its four DHT segments in front
// of its scan header.
Bytes WithRepeatedTables(size_t copies) {
  constexpr size_t kFirstDht = 177, kScanHeader = 609;
  const Bytes t = zultest::ReadFixture("jpeg_decoder/tiny420.jpg");
  Bytes b(t.begin(), t.begin() + kScanHeader);
  for (size_t i = 0; i < copies; ++i) b.insert(b.end(), t.begin() + kFirstDht, t.begin() + kScanHeader);
  b.insert(b.end(), t.begin() + kScanHeader, t.end());
  return b;
}

struct ByteCase {
  const char* name;
  Bytes jpeg;
  BitmapFormat format;
  MLong w, h;
  bool crop;      // a crop of the target's size at the top left
  MLong result;   // of the job
  uint64_t bound; // bytes the job may ask for
};

// The rows of the resource-bound table, each job's bytes held to what the
// frame and the target allow.
TEST(FacadeBounds, JobsTakeWhatTheirFrameAndTargetAllow) {
  const Bytes& large = LargeLowBitRateFile();
  const uint64_t large_mcus = (kLargeSide / 16) * (kLargeSide / 16);
  const ByteCase cases[] = {
      {"65535 x 65535 header, 623 bytes, to 64 x 64", HeaderOnly(65535, 65535), BITMAP_FORMAT_NV21, 64, 64, false,
       static_cast<MLong>(VOG_JPG_ERR_BAD_DATA), kRefusedJob},
      // The crop job asks for the bounds first: two decoders, one after
      // the other.
      {"32768 x 32768 header, 623 bytes, a 64 x 64 crop", HeaderOnly(32768, 32768), BITMAP_FORMAT_NV21, 64, 64, true,
       1, 2 * kRefusedJob},
      // At 1/8 its image is only 16 MiB, but the decode would walk its
      // eight million blocks (and its index would take 10 MiB).
      {"12800 x 26624 header, 623 bytes, to 64 x 64", HeaderOnly(12800, 26624), BITMAP_FORMAT_NV21, 64, 64, false,
       static_cast<MLong>(VOG_JPG_ERR_BAD_DATA), kRefusedJob},
      {"2048 x 2048 header, 623 bytes, to 64 x 64 (grey)", HeaderOnly(2048, 2048), BITMAP_FORMAT_NV21, 64, 64, false,
       0, DecodeJobBytes(BITMAP_FORMAT_NV21, 256, 256, 128 * 128)},
      {"8192 x 8192 at a low bit rate, to 64 x 64", large, BITMAP_FORMAT_NV21, 64, 64, false, 0,
       DecodeJobBytes(BITMAP_FORMAT_NV21, 1024, 1024, large_mcus)},
      {"8192 x 8192 at a low bit rate, to 1000 x 1000 in I444", large, BITMAP_FORMAT_I444, 1000, 1000, false, 0,
       DecodeJobBytes(BITMAP_FORMAT_I444, 1024, 1024, large_mcus)},
  };
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> target(static_cast<size_t>(zul::BitmapFormatMemSize64(c.format, c.w, c.h)));
    __tag_rect rect = {0, 0, c.w, c.h};
    MLong result = -1;
    const uint64_t bytes = BytesAllocated(
        [&] { result = zultest::DecodeInto(c.jpeg, c.format, c.w, c.h, 0, target.data(), c.crop ? &rect : nullptr); });
    EXPECT_EQ(result, c.result);
    EXPECT_LE(bytes, c.bound);
  }
}

// Many DHT segments cost no memory: each replaces the one before.
TEST(FacadeBounds, RepeatedTablesTakeNoMoreMemory) {
  const Bytes plain = WithRepeatedTables(0), spam = WithRepeatedTables(2000);
  ASSERT_GT(spam.size(), 800000u);
  uint64_t bytes[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    const Bytes& jpeg = i ? spam : plain;
    std::vector<uint8_t> target(static_cast<size_t>(zul::BitmapFormatMemSize64(BITMAP_FORMAT_NV21, 16, 16)));
    bytes[i] = BytesAllocated([&] {
      EXPECT_EQ(zultest::DecodeInto(jpeg, BITMAP_FORMAT_NV21, 16, 16, 0, target.data()), 0);
      ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()),
                          false);
      ImageCodec codec;
      EXPECT_EQ(codec.getImageBound(&picture), 0);
    });
  }
  EXPECT_EQ(bytes[1], bytes[0]);
}

// Bytes asked of the decoder's memory callbacks, which take the system
// heap.
MVoid* CountingAlloc(MDWord size, MVoid* user) {
  *static_cast<uint64_t*>(user) += size;
  return std::malloc(size);
}
MVoid CountingFree(MVoid* block, MVoid*) { std::free(block); }

// Decodes the whole of `jpeg` at 1/`scale`, an MCU row at a time, with an
// index entry every `index_interval` MCUs (or none), through the decoder
// with the counting callbacks; the bytes it asked for (through them, and
// through the system heap once its callback slots are taken) in `*bytes`.
MDWord DecodeCounted(const Bytes& jpeg, MDWord scale, MDWord index_interval, uint64_t* bytes) {
  *bytes = 0;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  param.dwIndexInterval = index_interval;
  param.pMemUserData = bytes;
  param.fnMemAlloc = CountingAlloc;
  param.fnMemFree = CountingFree;
  VOG_JPGDECODER dec = nullptr;
  MDWord rc = VOG_JPG_OK;
  const uint64_t heap = BytesAllocated([&] {
    rc = vogJpgDecoderCreate(&dec, &param);
    if (rc == VOG_JPG_OK) rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale);
    MLong size[2] = {0, 0}, mcu[2] = {0, 0};
    if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_IMG_SIZE, size, sizeof size);
    if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_SIZE, mcu, sizeof mcu);
    if (rc == VOG_JPG_OK) {
      // One MCU row at a time into planes of the scaled luma width, which
      // every component fits.
      const MLong pitch = size[0] / static_cast<MLong>(scale) + 16;
      std::vector<uint8_t> planes[3];
      MByte* p[3];
      MLong pitches[3];
      for (int i = 0; i < 3; ++i) {
        planes[i].assign(static_cast<size_t>(pitch) * static_cast<size_t>(mcu[1]), 0);
        p[i] = planes[i].data();
        pitches[i] = pitch;
      }
      for (MLong done = 0; rc == VOG_JPG_OK && done < size[1]; done += mcu[1]) {
        MLong lines = mcu[1];
        rc = vogJpgDecoderScanlines(dec, p, pitches, nullptr, &lines);
      }
    }
    if (dec) vogJpgDecoderDestroy(dec);
  });
  MStreamClose(stream);
  *bytes += heap;
  return rc;
}

// The decoder's own memory is small whatever the frame: what the header
// states for the tables a file's scans use and, for progressive and
// multi-scan files, one MCU row of coefficients and a reader per scan.
TEST(DecoderBounds, TakesWhatTheHeaderStates) {
  struct Case {
    const char* name;
    Bytes jpeg;
    MDWord scale;
    MDWord index_interval;
    MDWord result;
    uint64_t bound;
  };
  const Case cases[] = {
      {"8192 x 8192 at a low bit rate, 1/8", LargeLowBitRateFile(), 8, 0, VOG_JPG_OK, DecoderBytes({2, 2})},
      {"8192 x 8192 at a low bit rate, 1/1", LargeLowBitRateFile(), 1, 0, VOG_JPG_OK, DecoderBytes({2, 2})},
      {"65535 x 65535 header, 623 bytes", HeaderOnly(65535, 65535), 1, 0, VOG_JPG_ERR_BAD_DATA, DecoderBytes({2, 2})},
      // An index of every MCU would take 160 MiB.
      {"65535 x 65535 header, 623 bytes, an index entry per MCU", HeaderOnly(65535, 65535), 1, 1,
       VOG_JPG_ERR_BAD_DATA, DecoderBytes({2, 2})},
      // 4:2:2: 63 MCUs of 4 blocks per row; ten scans, each with its table
      // (two DC tables, eight AC tables).
      {"1001 x 601 progressive", zultest::ReadFixture("codec/progressive_1001x601.jpg"), 1, 0, VOG_JPG_OK,
       DecoderBytes({2, 8, kDefaultInput, 63 * 4, 10})},
      // 4:2:0: 13 MCUs of 6 blocks per row; two scans.
      {"203 x 77 in two scans, 1/2", zultest::ReadFixture("codec/multiscan_203x77.jpg"), 2, 0, VOG_JPG_OK,
       DecoderBytes({2, 2, kDefaultInput, 13 * 6, 2})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t bytes = 0;
    EXPECT_EQ(DecodeCounted(c.jpeg, c.scale, c.index_interval, &bytes), c.result);
    EXPECT_LE(bytes, c.bound);
  }
}

}  // namespace
