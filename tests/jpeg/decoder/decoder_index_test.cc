// Random-access index and region decoding: regions equal a full decode
// cropped, at every sampling and scale, without an index and through
// recorded, built and loaded ones; the index block's layout and
// recording rules; loading into other streams; refusals of foreign or
// broken blocks; what a region costs in reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "jpeg/common/jpg_index_format_internal.h"
#include "jpeg/decoder/decoder_index_internal.h"
#include "jpeg/decoder/decoder_internal.h"
#include "platform/mem_internal.h"
#include "tests/jpeg/decoder/decoder_test_support.h"
#include "zul/zul_stream.h"

namespace zultest::jpegdec {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fmt = zul::jpeg::index;

Bytes IndexFixture(const char* name) { return ReadFixture((std::string("index/") + name).c_str()); }

// A decoder over its own test stream.
class Decoder {
 public:
  explicit Decoder(const Bytes& jpeg, MDWord interval = 0, MDWord buffer_size = 256, int64_t start = 0)
      : stream_(new MemoryStream(jpeg)) {
    stream_->pos = start;
    VOG_JpgDecoderParam param = stream_->Param();
    param.dwIndexInterval = interval;
    param.dwSrcIOBuffSize = buffer_size;
    rc = vogJpgDecoderCreate(&dec_, &param);
  }
  ~Decoder() {
    if (dec_) vogJpgDecoderDestroy(dec_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  VOG_JPGDECODER get() const { return dec_; }
  JpgDecContext* ctx() const { return static_cast<JpgDecContext*>(dec_); }
  MemoryStream& stream() { return *stream_; }
  MDWord SetScale(MDWord denominator) {
    return vogJpgDecoderSetProp(dec_, VX_JPG_DECODER_PROP_ZOOM_SCALE, &denominator, sizeof denominator);
  }
  MDWord Build() {
    MDWord unused = 0;
    return vogJpgDecoderGetProp(dec_, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, 0);
  }
  MDWord GetIndex(Bytes* out) {
    VOG_JpgIndexMemory m = {0, nullptr};
    const MDWord r = vogJpgDecoderGetProp(dec_, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m);
    if (r == VOG_JPG_OK) out->assign(static_cast<uint8_t*>(m.pMemory), static_cast<uint8_t*>(m.pMemory) + m.dwSize);
    return r;
  }
  MDWord Load(const Bytes& block) {
    VOG_JpgIndexMemory m = {static_cast<MDWord>(block.size()), const_cast<uint8_t*>(block.data())};
    return vogJpgDecoderSetProp(dec_, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m);
  }
  MDWord SetBudget(MDWord bytes) { return vogJpgDecoderSetProp(dec_, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &bytes, 4); }

  MDWord rc;

 private:
  std::unique_ptr<MemoryStream> stream_;
  VOG_JPGDECODER dec_ = nullptr;
};

// The index block of `jpeg` at `interval`, built at once.
Bytes BuiltIndex(const Bytes& jpeg, MDWord interval) {
  Decoder d(jpeg, interval);
  Bytes block;
  if (d.rc != VOG_JPG_OK || d.Build() != VOG_JPG_OK || d.GetIndex(&block) != VOG_JPG_OK) block.clear();
  return block;
}

// One layer-2 request per MCU row of `rect`; each component's window.
MDWord DecodeRegion(const Decoder& d, const Rect& rect, std::vector<Bytes>* out) {
  return DecodeRegion(d.get(), rect, out);
}

// Rectangles with edges at -1, 0 and +1 around the first MCU boundaries and
// at the image edges, mixing the horizontal and vertical choices.
std::vector<Rect> EdgeRects(uint32_t w, uint32_t h, uint32_t mw, uint32_t mh) {
  const uint32_t xs[] = {0, mw - 1, mw, mw + 1, w - 1}, xe[] = {1, 2 * mw - 1, 2 * mw, 2 * mw + 1, w};
  const uint32_t ys[] = {0, mh - 1, mh, mh + 1, h - 1}, ye[] = {1, 2 * mh - 1, 2 * mh, 2 * mh + 1, h};
  std::vector<Rect> rects;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      const int k = (i + 2 * j) % 5, m = (j + 3 * i) % 5;
      Rect r = {xs[i], ys[k], xe[j], ye[m]};
      if (r.l < r.r && r.t < r.b) rects.push_back(r);
    }
  return rects;
}

enum class IndexMode { kNone, kRecording, kLoaded1, kLoaded3 };

const char* ModeName(IndexMode m) {
  switch (m) {
    case IndexMode::kNone: return "no index";
    case IndexMode::kRecording: return "interval 3 recorded on the way";
    case IndexMode::kLoaded1: return "interval 1 loaded";
    case IndexMode::kLoaded3: return "interval 3 loaded";
  }
  return "";
}

// A decoder of `jpeg` at 1/scale with the index of `mode`.
std::unique_ptr<Decoder> OpenWith(const Bytes& jpeg, IndexMode mode, MDWord scale, MDWord buffer_size = 256) {
  auto d = std::make_unique<Decoder>(jpeg, mode == IndexMode::kRecording ? 3 : 0, buffer_size);
  if (d->rc != VOG_JPG_OK) return d;
  if (mode == IndexMode::kLoaded1 || mode == IndexMode::kLoaded3) {
    const Bytes block = BuiltIndex(jpeg, mode == IndexMode::kLoaded1 ? 1 : 3);
    d->rc = block.empty() ? VOG_JPG_ERR_NO_INDEX : d->Load(block);
  }
  if (d->rc == VOG_JPG_OK) d->rc = d->SetScale(scale);
  return d;
}

TEST(DecoderRegion, EqualsTheFullDecodeCropped) {
  // Progressive and multi-scan files keep no index: the interval given at
  // creation is ignored, and going backwards re-decodes every scan.
  const struct {
    const char* file;
    bool single_scan;
  } files[] = {{"grey_75x53.jpg", true},
               {"yuv420_157x99.jpg", true},
               {"yuv422_157x53.jpg", true},
               {"yuv440_75x99.jpg", true},
               {"yuv444_75x53.jpg", true},
               {"yuv420_157x99_rst8.jpg", true},
               {"yuv420_157x99_progressive.jpg", false},
               {"yuv440_75x99_progressive_rst5.jpg", false},
               {"yuv422_157x53_multiscan.jpg", false}};
  for (const auto& f : files) {
    const char* file = f.file;
    const Bytes jpeg = IndexFixture(file);
    ASSERT_FALSE(jpeg.empty()) << file;
    std::vector<IndexMode> modes = {IndexMode::kNone, IndexMode::kRecording};
    if (f.single_scan) modes.insert(modes.end(), {IndexMode::kLoaded1, IndexMode::kLoaded3});
    for (MDWord scale : {1u, 2u, 4u, 8u}) {
      Planes full;
      ASSERT_EQ(Decode(jpeg, scale, &full), VOG_JPG_OK);
      for (IndexMode mode : modes) {
        SCOPED_TRACE(testing::Message() << file << " 1/" << scale << ", " << ModeName(mode));
        // One decoder serves every rectangle, so each request starts from
        // wherever the previous one left it.
        auto d = OpenWith(jpeg, mode, scale);
        ASSERT_EQ(d->rc, VOG_JPG_OK);
        const JpgDecContext* ctx = d->ctx();
        for (const Rect& rect : EdgeRects(ctx->width, ctx->height, 8 * ctx->max_h, 8 * ctx->max_v)) {
          SCOPED_TRACE(testing::Message() << rect.l << "," << rect.t << "," << rect.r << "," << rect.b);
          std::vector<Bytes> got;
          ASSERT_EQ(DecodeRegion(*d, rect, &got), VOG_JPG_OK);
          ASSERT_EQ(got, Crop(ctx, full, rect));
        }
      }
    }
  }
}

TEST(DecoderRegion, SeededSampleOfAPhoto) {
  const Bytes jpeg = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/photos/rocket_420.jpg");
  ASSERT_FALSE(jpeg.empty());
  std::mt19937 rng(20261231);
  for (MDWord scale : {1u, 2u, 4u, 8u}) {
    Planes full;
    ASSERT_EQ(Decode(jpeg, scale, &full), VOG_JPG_OK);
    for (IndexMode mode : {IndexMode::kNone, IndexMode::kLoaded1, IndexMode::kLoaded3}) {
      SCOPED_TRACE(testing::Message() << "1/" << scale << ", " << ModeName(mode));
      auto d = OpenWith(jpeg, mode, scale, 4096);
      ASSERT_EQ(d->rc, VOG_JPG_OK);
      const JpgDecContext* ctx = d->ctx();
      for (int k = 0; k < 6; ++k) {
        const uint32_t l = static_cast<uint32_t>(rng() % ctx->width), t = static_cast<uint32_t>(rng() % ctx->height);
        const uint32_t w = static_cast<uint32_t>(1 + rng() % (ctx->width - l));
        const uint32_t h = static_cast<uint32_t>(1 + rng() % std::min(ctx->height - t, 200u));
        const Rect rect = {l, t, l + w, t + h};
        SCOPED_TRACE(testing::Message() << rect.l << "," << rect.t << "," << rect.r << "," << rect.b);
        std::vector<Bytes> got;
        ASSERT_EQ(DecodeRegion(*d, rect, &got), VOG_JPG_OK);
        ASSERT_EQ(got, Crop(ctx, full, rect));
      }
    }
  }
}

// One MCU row of layer-2 output, full width.
MDWord ReadRow(const Decoder& d, uint32_t row, std::vector<Bytes>* out) {
  const JpgDecContext* ctx = d.ctx();
  Rect rect = {0, row * 8 * ctx->max_v, ctx->width, std::min(ctx->height, (row + 1) * 8 * ctx->max_v)};
  return DecodeRegion(d, rect, out);
}

TEST(DecoderRegion, BackwardAccessEqualsAFreshDecoder) {
  const struct {
    const char* file;
    IndexMode mode;
  } cases[] = {{"yuv420_157x99_rst8.jpg", IndexMode::kNone},
               {"yuv420_157x99_rst8.jpg", IndexMode::kRecording},
               {"yuv420_157x99_rst8.jpg", IndexMode::kLoaded1},
               {"yuv440_75x99_progressive_rst5.jpg", IndexMode::kNone},
               {"yuv422_157x53_multiscan.jpg", IndexMode::kRecording}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << ", " << ModeName(c.mode));
    const Bytes jpeg = IndexFixture(c.file);
    auto d = OpenWith(jpeg, c.mode, 1);
    std::vector<Bytes> row5, row2, fresh;
    ASSERT_EQ(ReadRow(*d, 5, &row5), VOG_JPG_OK);
    ASSERT_EQ(ReadRow(*d, 2, &row2), VOG_JPG_OK);
    auto other = OpenWith(jpeg, IndexMode::kNone, 1);
    ASSERT_EQ(ReadRow(*other, 2, &fresh), VOG_JPG_OK);
    EXPECT_EQ(row2, fresh);
  }
}

// --- The index block --------------------------------------------------------------

uint32_t Word(const Bytes& block, size_t offset) { return fmt::Load32(block.data() + offset); }
uint32_t StoredPosition(const Bytes& block, uint64_t e) { return Word(block, fmt::kHeaderBytes + 4 * e); }

// Bit position of the reader on MCU (x, y), reached by skimming from the
// scan start in a decoder without an index.
int64_t PositionOf(const Bytes& jpeg, uint32_t x, uint32_t y) {
  Decoder d(jpeg);
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 1, x, y, nullptr};
  if (vogJpgDecoderReadMCUs(d.get(), &req) != VOG_JPG_OK) return -1;
  return zul::jpeg::dec::BitPosition(d.ctx()->reader);
}

TEST(DecoderIndex, EntriesAtSpanStartsOfEveryRow) {
  // 10 MCUs per row and interval 4: entries at columns 0, 4 and 8.
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  const Bytes block = BuiltIndex(jpeg, 4);
  ASSERT_EQ(block.size(), 16u + 21 * (2 * 3 + 4));
  EXPECT_EQ(Word(block, 0), 0x18100C0Du);
  EXPECT_EQ(block[0], 0x0D);  // little-endian
  EXPECT_EQ(Word(block, 4), 4u);
  EXPECT_EQ(Word(block, 8), 21u);
  EXPECT_EQ(Word(block, 12), 63u);
  for (uint32_t row = 0; row < 7; ++row)
    for (uint32_t k = 0; k < 3; ++k)
      EXPECT_EQ(StoredPosition(block, row * 3 + k), PositionOf(jpeg, 4 * k, row)) << row << "," << k;
  // A request for column 9 jumps to column 8 and skims one MCU: spoiling
  // the entry of column 8 spoils it, the entry of column 4 does not.
  Planes full;
  ASSERT_EQ(Decode(jpeg, 1, &full), VOG_JPG_OK);
  const Rect mcu9 = {144, 32, 157, 48};
  for (uint32_t spoiled : {1u, 2u}) {
    Bytes tampered = block;
    const size_t dc = fmt::kHeaderBytes + 4 * 21 + 2 * 3 * (2 * 3 + spoiled);
    tampered[dc] ^= 0x40;  // luma DC predictor of entry (row 2, span `spoiled`)
    Decoder d(jpeg);
    ASSERT_EQ(d.Load(tampered), VOG_JPG_OK);
    std::vector<Bytes> got;
    ASSERT_EQ(DecodeRegion(d, mcu9, &got), VOG_JPG_OK);
    EXPECT_EQ(got == Crop(d.ctx(), full, mcu9), spoiled != 2);
  }
}

TEST(DecoderIndex, RestartStateAfterAJump) {
  // Restart interval 8: a jump to linear MCU 16 (row 1, column 6) expects
  // RST1 next and processes it before the MCU.
  const Bytes jpeg = IndexFixture("yuv420_157x99_rst8.jpg");
  Decoder d(jpeg);
  ASSERT_EQ(d.Load(BuiltIndex(jpeg, 1)), VOG_JPG_OK);
  VOG_JpgMCURequest skim = {VOG_JPG_LAYER_STREAM, 1, 6, 1, nullptr};
  ASSERT_EQ(vogJpgDecoderReadMCUs(d.get(), &skim), VOG_JPG_OK);
  EXPECT_EQ(d.ctx()->reader->restart_countdown, 0u);
  EXPECT_EQ(d.ctx()->reader->restart_expected, 1u);
  Planes full;
  ASSERT_EQ(Decode(jpeg, 1, &full), VOG_JPG_OK);
  const Rect mcu16 = {96, 16, 112, 32};
  std::vector<Bytes> got;
  ASSERT_EQ(DecodeRegion(d, mcu16, &got), VOG_JPG_OK);
  EXPECT_EQ(got, Crop(d.ctx(), full, mcu16));
}

// `jpeg` with a comment segment of `bytes` bytes after its start-of-image.
Bytes WithComment(const Bytes& jpeg, size_t bytes) {
  Bytes com = {0xFF, 0xFE, static_cast<uint8_t>((bytes - 2) >> 8), static_cast<uint8_t>(bytes - 2)};
  com.resize(bytes, 'x');
  Bytes out = jpeg;
  out.insert(out.begin() + 2, com.begin(), com.end());
  return out;
}

TEST(DecoderIndex, LoadsIntoAnotherStreamOfTheSameImage) {
  const Bytes plain = IndexFixture("yuv420_157x99_rst8.jpg");
  const Bytes longer = WithComment(plain, 2000);
  Planes full;
  ASSERT_EQ(Decode(plain, 1, &full), VOG_JPG_OK);
  const Rect all = {0, 0, 157, 99}, corner = {130, 70, 157, 99};
  struct Case {
    const char* what;
    const Bytes& from;
    const Bytes& into;
    int64_t start;  // stream position at creation
  };
  Bytes prefixed = plain;
  prefixed.insert(prefixed.begin(), 1234, 0x55);
  const Case cases[] = {
      {"into a 2000-byte larger COM", plain, longer, 0},
      {"from a 2000-byte larger COM", longer, plain, 0},
      {"into a stream not at offset 0", plain, prefixed, 1234},
      {"from a stream not at offset 0", prefixed, plain, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes block;
    {
      Decoder from(c.from, 1, 256, &c.from == &prefixed ? 1234 : 0);
      ASSERT_EQ(from.Build(), VOG_JPG_OK);
      ASSERT_EQ(from.GetIndex(&block), VOG_JPG_OK);
    }
    Decoder d(c.into, 0, 256, c.start);
    ASSERT_EQ(d.Load(block), VOG_JPG_OK);
    for (const Rect& rect : {corner, all}) {
      std::vector<Bytes> got;
      ASSERT_EQ(DecodeRegion(d, rect, &got), VOG_JPG_OK);
      EXPECT_EQ(got, Crop(d.ctx(), full, rect));
    }
  }
}

TEST(DecoderIndex, MemoryBudgetPicksTheInterval) {
  // 10 x 7 MCUs of three components: 10 bytes per entry, 70 per entry column.
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  struct Case {
    MDWord budget;
    uint32_t interval, entries;
  };
  const Case cases[] = {
      {1, 10, 7},             // less than one entry per row: one entry per row
      {3 * 70, 3, 4 * 7},     // quotient 3: interval 3, four entries per row
      {10 * 70, 1, 10 * 7},   // room for every MCU
      {0xA00000, 1, 10 * 7},  // the engine's 10 MiB
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    Decoder d(jpeg);
    ASSERT_EQ(d.SetBudget(c.budget), VOG_JPG_OK);
    ASSERT_EQ(d.Build(), VOG_JPG_OK);
    Bytes block;
    ASSERT_EQ(d.GetIndex(&block), VOG_JPG_OK);
    EXPECT_EQ(Word(block, 4), c.interval);
    EXPECT_EQ(Word(block, 8), c.entries);
    EXPECT_EQ(block.size(), 16u + c.entries * 10);
  }
}

TEST(DecoderIndex, SecondIndexAndRebuild) {
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  Decoder d(jpeg, 5);
  // Incomplete: another interval rebuilds the primary.
  ASSERT_EQ(d.SetBudget(1), VOG_JPG_OK);
  EXPECT_EQ(d.ctx()->index->interval, 10u);
  EXPECT_EQ(d.ctx()->index->second, nullptr);
  ASSERT_EQ(d.Build(), VOG_JPG_OK);
  // Complete: a coarser budget changes nothing, a finer one adds a second
  // index that records while the primary keeps being handed out.
  ASSERT_EQ(d.SetBudget(1), VOG_JPG_OK);
  EXPECT_EQ(d.ctx()->index->second, nullptr);
  ASSERT_EQ(d.SetBudget(0xA00000), VOG_JPG_OK);
  ASSERT_NE(d.ctx()->index->second, nullptr);
  Bytes block;
  ASSERT_EQ(d.GetIndex(&block), VOG_JPG_OK);
  EXPECT_EQ(Word(block, 4), 10u);
  ASSERT_EQ(d.Build(), VOG_JPG_OK);
  ASSERT_EQ(d.GetIndex(&block), VOG_JPG_OK);
  EXPECT_EQ(Word(block, 4), 1u);
  EXPECT_EQ(block, BuiltIndex(jpeg, 1));
}

TEST(DecoderIndex, AllocationFailureKeepsTheOldIndex) {
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  for (bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete primary" : "incomplete primary");
    Decoder d(jpeg, 5);
    if (complete) {
      ASSERT_EQ(d.Build(), VOG_JPG_OK);
    }
    // The new index's block, or its descriptor, cannot be had.
    for (long k : {0L, 1L}) {
      zul::TestFailAllocationAfter(k);
      const MDWord rc = d.SetBudget(0xA00000);
      zul::TestFailAllocationAfter(-1);
      if (!complete && k == 1) {
        EXPECT_EQ(rc, VOG_JPG_OK);  // a rebuild allocates only the block
        break;
      }
      EXPECT_EQ(rc, VOG_JPG_ERR_NOMEM);
      const JpgDecIndex* index = d.ctx()->index;
      EXPECT_EQ(index->interval, 5u);
      EXPECT_EQ(index->second, nullptr);
      EXPECT_EQ(index->to_record == 0, complete);
    }
  }
  // An index asked for at creation that cannot be had fails the creation.
  for (long k = 0;; ++k) {
    MemoryStream stream(jpeg);
    VOG_JpgDecoderParam param = stream.Param();
    param.dwIndexInterval = 1;
    VOG_JPGDECODER dec = nullptr;
    zul::TestFailAllocationAfter(k);
    const MDWord rc = vogJpgDecoderCreate(&dec, &param);
    zul::TestFailAllocationAfter(-1);
    if (rc == VOG_JPG_OK) {
      EXPECT_NE(static_cast<JpgDecContext*>(dec)->index, nullptr);
      vogJpgDecoderDestroy(dec);
      break;
    }
    EXPECT_EQ(rc, VOG_JPG_ERR_NOMEM) << "failing allocation " << k;
    EXPECT_EQ(dec, nullptr);
  }
}

TEST(DecoderIndex, BuiltAtOnceOrCompleteAfterOneFullDecode) {
  const Bytes jpeg = IndexFixture("yuv420_157x99_rst8.jpg");
  Bytes built;
  {
    Decoder d(jpeg, 1);
    ASSERT_EQ(d.Build(), VOG_JPG_OK);
    ASSERT_EQ(d.GetIndex(&built), VOG_JPG_OK);
    EXPECT_EQ(Word(built, 0), fmt::kMagic);
    for (uint64_t e = 0; e < 70; ++e) EXPECT_NE(StoredPosition(built, e), 0u) << e;
    // The decoder stands at the end of the image: rows produce nothing.
    std::vector<uint8_t> y(160 * 16, 7), c(80 * 8, 7);
    MByte* planes[3] = {y.data(), c.data(), c.data()};
    MLong pitches[3] = {160, 80, 80};
    MLong lines = 16;
    EXPECT_EQ(vogJpgDecoderScanlines(d.get(), planes, pitches, nullptr, &lines), VOG_JPG_OK);
    EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](uint8_t v) { return v == 7; }));
  }
  // Row decoding records every entry, the rows wholly inside the image
  // included, exactly as the skim does, also where spans cover several
  // MCUs (interval 3: 10 MCUs a row, the last span one MCU).
  const Bytes built3 = BuiltIndex(jpeg, 3);
  for (const auto& [interval, band] : {std::pair{1u, 0u}, {1u, 16u}, {3u, 0u}, {3u, 16u}}) {
    SCOPED_TRACE(testing::Message() << "interval " << interval << ", band " << band);
    MemoryStream stream(jpeg);
    VOG_JpgDecoderParam param = stream.Param();
    param.dwIndexInterval = interval;
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
    VOG_JpgIndexMemory m = {0, nullptr};
    EXPECT_EQ(vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m), VOG_JPG_ERR_NO_INDEX);
    std::vector<uint8_t> y(160 * 112), cb(80 * 56), cr(80 * 56);
    for (uint32_t top = 0; top < 99; top += band ? band : 99) {
      MByte* planes[3] = {y.data() + top * 160, cb.data() + top / 2 * 80, cr.data() + top / 2 * 80};
      MLong pitches[3] = {160, 80, 80};
      MLong lines = band ? band : 99;
      ASSERT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
    }
    ASSERT_EQ(vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m), VOG_JPG_OK);
    EXPECT_EQ(Bytes(static_cast<uint8_t*>(m.pMemory), static_cast<uint8_t*>(m.pMemory) + m.dwSize),
              interval == 1 ? built : built3);
    vogJpgDecoderDestroy(dec);
  }
}

TEST(DecoderIndex, ScanAfterTheSingleScanEndsTheImage) {
  // A second scan (luma only) between the one scan and the end of the
  // image: whole decodes, a built index and regions are those of the file
  // without it, and no region writes outside its one-row buffers.
  const Bytes plain = IndexFixture("yuv444_75x53.jpg");
  ASSERT_GE(plain.size(), 2u);
  ASSERT_EQ(plain[plain.size() - 2], 0xFF);
  ASSERT_EQ(plain[plain.size() - 1], 0xD9);
  Decoder header(plain);
  ASSERT_EQ(header.rc, VOG_JPG_OK);
  const auto luma = static_cast<uint8_t>(header.ctx()->components[0].id);
  Bytes extra = {0xFF, 0xDA, 0x00, 0x08, 0x01, luma, 0x00, 0x00, 0x3F, 0x00};
  extra.insert(extra.end(), 64, 0x5A);
  Bytes jpeg(plain.begin(), plain.end() - 2);
  jpeg.insert(jpeg.end(), extra.begin(), extra.end());
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  for (MDWord scale : {1u, 4u}) {
    SCOPED_TRACE(scale);
    Planes want, got;
    ASSERT_EQ(Decode(plain, scale, &want), VOG_JPG_OK);
    ASSERT_EQ(Decode(jpeg, scale, &got), VOG_JPG_OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(got.samples[i], want.samples[i]) << i;
    Decoder d(jpeg, 1);
    ASSERT_EQ(d.rc, VOG_JPG_OK);
    ASSERT_EQ(d.Build(), VOG_JPG_OK);
    ASSERT_EQ(d.SetScale(scale), VOG_JPG_OK);
    Bytes built;
    ASSERT_EQ(d.GetIndex(&built), VOG_JPG_OK);
    EXPECT_EQ(built, BuiltIndex(plain, 1));
    for (const Rect& rect : {Rect{16, 8, 64, 40}, Rect{0, 0, 75, 53}}) {
      std::vector<Bytes> region;
      ASSERT_EQ(DecodeRegion(d, rect, &region), VOG_JPG_OK);
      EXPECT_EQ(region, Crop(d.ctx(), want, rect));
    }
  }
}

TEST(DecoderIndex, RefusedBlocksAndRoutes) {
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  const Bytes good = BuiltIndex(jpeg, 3);
  ASSERT_FALSE(good.empty());
  auto patched = [&](size_t offset, uint32_t value) {
    Bytes b = good;
    fmt::Store32(b.data() + offset, value);
    return b;
  };
  struct Case {
    const char* what;
    Bytes block;
    MDWord rc;
  };
  const Case cases[] = {
      {"the same image's index", good, VOG_JPG_OK},
      {"another grid's index", BuiltIndex(ReadFixture("tiny420.jpg"), 3), VOG_JPG_ERR_UNSUPPORTED},
      {"the same grid's with one component", BuiltIndex(IndexFixture("grey_75x53.jpg"), 3), VOG_JPG_ERR_UNSUPPORTED},
      {"interval 0", patched(4, 0), VOG_JPG_ERR_UNSUPPORTED},
      {"another interval", patched(4, 4), VOG_JPG_ERR_UNSUPPORTED},
      {"size 8", Bytes(good.begin(), good.begin() + 8), VOG_JPG_ERR_UNSUPPORTED},
      {"one byte short", Bytes(good.begin(), good.end() - 1), VOG_JPG_ERR_UNSUPPORTED},
      {"wrong magic", patched(0, 0x0D0C1018), VOG_JPG_ERR_UNSUPPORTED},
      {"entry count", patched(8, 29), VOG_JPG_ERR_UNSUPPORTED},
      {"DC count", patched(12, 28 * 2), VOG_JPG_ERR_UNSUPPORTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Decoder d(jpeg);
    EXPECT_EQ(d.Load(c.block), c.rc);
    EXPECT_EQ(d.ctx()->index != nullptr, c.rc == VOG_JPG_OK);
  }
  Decoder d(jpeg);
  VOG_JpgIndexMemory null_block = {16, nullptr};
  EXPECT_EQ(vogJpgDecoderSetProp(d.get(), VX_JPG_DECODER_PROP_INDEX, &null_block, sizeof null_block),
            VOG_JPG_ERR_PARAM);
  EXPECT_EQ(d.Build(), VOG_JPG_ERR_PARAM);  // no index record
  // The decoder's own block loads as a no-op.
  Decoder own(jpeg, 2);
  ASSERT_EQ(own.Build(), VOG_JPG_OK);
  VOG_JpgIndexMemory m = {0, nullptr};
  ASSERT_EQ(vogJpgDecoderGetProp(own.get(), VX_JPG_DECODER_PROP_INDEX, &m, sizeof m), VOG_JPG_OK);
  EXPECT_EQ(vogJpgDecoderSetProp(own.get(), VX_JPG_DECODER_PROP_INDEX, &m, sizeof m), VOG_JPG_OK);
  // Progressive and multi-scan images keep no index.
  for (const char* file : {"progressive.jpg", "multiscan.jpg"}) {
    SCOPED_TRACE(file);
    Decoder p(ReadFixture(file), 1);
    ASSERT_EQ(p.rc, VOG_JPG_OK);
    EXPECT_EQ(p.ctx()->index, nullptr);
    EXPECT_EQ(p.Load(good), VOG_JPG_ERR_UNSUPPORTED);
    EXPECT_EQ(p.SetBudget(1 << 20), VOG_JPG_OK);
    EXPECT_EQ(p.ctx()->index, nullptr);
    EXPECT_EQ(p.Build(), VOG_JPG_ERR_UNSUPPORTED);
    Bytes block;
    EXPECT_EQ(p.GetIndex(&block), VOG_JPG_ERR_NO_INDEX);
  }
}

// A single-scan image whose data holds a further start-of-scan of fewer
// components (its first scan cut short): decoding or skimming reaches it
// as a sequential scan, never the multi-scan route, whose scan records and
// routines a sequential decoder does not have.
TEST(DecoderIndex, AFurtherScanInTheDataStaysSequential) {
  const Bytes file = IndexFixture("yuv444_75x53.jpg");
  size_t sos = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) sos = i;
  ASSERT_GT(sos, 0u);
  const size_t data = sos + 2 + (file[sos + 2] << 8 | file[sos + 3]);
  Bytes jpeg(file.begin(), file.begin() + static_cast<long>(data + 60));
  const Bytes second = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0x34, 0x56, 0xFF, 0xD9};
  jpeg.insert(jpeg.end(), second.begin(), second.end());
  for (bool build : {true, false}) {
    SCOPED_TRACE(build ? "built at once" : "decoded");
    Decoder d(jpeg, 1);
    ASSERT_EQ(d.rc, VOG_JPG_OK);
    if (build) {
      EXPECT_TRUE(IsResultCode(d.Build()));
    } else {
      Planes out;
      EXPECT_TRUE(IsResultCode(Decode(jpeg, 1, &out)));
      EXPECT_TRUE(out.footprint_ok);
    }
    EXPECT_EQ(d.ctx()->multi_scan, nullptr);
    std::vector<Bytes> got;
    const Rect rect = {8, 16, 40, 32};
    EXPECT_TRUE(IsResultCode(DecodeRegion(d, rect, &got)));
    EXPECT_EQ(d.ctx()->multi_scan, nullptr);
  }
}

TEST(DecoderIndex, StoredPositionsPastTheData) {
  // A loaded position only seeds a seek: where the stream refuses it the
  // request fails with 0x8010; where a memory stream clamps it the data
  // ends there, and the MCUs are grey.
  const Bytes jpeg = IndexFixture("yuv420_157x99.jpg");
  Bytes block = BuiltIndex(jpeg, 1);
  const uint64_t e = 4 * 10 + 3;  // MCU (3, 4)
  fmt::Store32(block.data() + fmt::kHeaderBytes + 4 * e, 0xFFFFFFF0u);
  const Rect mcu = {48, 64, 64, 80};
  {
    Decoder d(jpeg);
    ASSERT_EQ(d.Load(block), VOG_JPG_OK);
    std::vector<Bytes> got;
    EXPECT_EQ(DecodeRegion(d, mcu, &got), VOG_JPG_ERR_BAD_DATA);
    // The decoder recovers for the next request.
    Planes full;
    ASSERT_EQ(Decode(jpeg, 1, &full), VOG_JPG_OK);
    const Rect other = {0, 80, 157, 99};
    ASSERT_EQ(DecodeRegion(d, other, &got), VOG_JPG_OK);
    EXPECT_EQ(got, Crop(d.ctx(), full, other));
  }
  Bytes copy = jpeg;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(copy.data(), static_cast<MLong>(copy.size()));
  ASSERT_NE(stream, nullptr);
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  VOG_JpgIndexMemory m = {static_cast<MDWord>(block.size()), block.data()};
  ASSERT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m), VOG_JPG_OK);
  std::vector<uint8_t> y(16 * 16, 0), c(8 * 8, 0);
  MByte* planes[3] = {y.data(), c.data(), c.data()};
  MLong pitches[3] = {16, 8, 8};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, 1, 3, 4, &buffers};
  EXPECT_EQ(vogJpgDecoderReadMCUs(dec, &req), VOG_JPG_OK);
  EXPECT_TRUE(std::all_of(y.begin(), y.end(), [](uint8_t v) { return v == 128; }));
  vogJpgDecoderDestroy(dec);
  MStreamClose(stream);
}

TEST(DecoderIndex, DefaultScanlinesForgetsTheOldStream) {
  // After a further image, the entries point into the new stream.
  const Bytes plain = IndexFixture("yuv420_157x99.jpg");
  const Bytes next = WithComment(plain, 2000);
  Decoder d(plain, 1);
  ASSERT_EQ(d.Build(), VOG_JPG_OK);
  MemoryStream stream(Bytes(next.begin() + 2, next.end()));
  std::vector<uint8_t> y(160 * 112), cb(80 * 56), cr(80 * 56);
  MByte* planes[3] = {y.data(), cb.data(), cr.data()};
  MLong pitches[3] = {160, 80, 80};
  MLong lines = 99;
  ASSERT_EQ(vogJpgDecoderDefaultScanlines(d.get(), planes, pitches, nullptr, &lines, stream.handle()), VOG_JPG_OK);
  Planes full;
  ASSERT_EQ(Decode(plain, 1, &full), VOG_JPG_OK);
  const Rect corner = {100, 40, 157, 99};
  std::vector<Bytes> got;
  ASSERT_EQ(DecodeRegion(d, corner, &got), VOG_JPG_OK);
  EXPECT_EQ(got, Crop(d.ctx(), full, corner));
}

TEST(DecoderIndex, BottomRightRegionReadsItsSpansOnly) {
  const Bytes jpeg = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/photos/rocket_420.jpg");
  const Bytes block = BuiltIndex(jpeg, 1);
  ASSERT_FALSE(block.empty());
  constexpr MDWord kBuffer = 4096;
  Decoder d(jpeg, 0, kBuffer);
  ASSERT_EQ(d.Load(block), VOG_JPG_OK);
  const JpgDecContext* ctx = d.ctx();
  const uint32_t mpr = ctx->mcus_per_row, rows = ctx->mcu_rows;
  const Rect rect = {ctx->width - 256, ctx->height - 256, ctx->width, ctx->height};
  const uint32_t c0 = rect.l / 16, r0 = rect.t / 16;
  // Bytes of each row's span: from the entry of its first MCU to the
  // entry after its last (the data's end after the last row).
  uint64_t spans = 0;
  for (uint32_t y = r0; y < rows; ++y) {
    const uint64_t from = StoredPosition(block, uint64_t{y} * mpr + c0) / 8;
    const uint64_t to = y + 1 < rows ? StoredPosition(block, uint64_t{y + 1} * mpr) / 8 : jpeg.size();
    spans += to - from;
  }
  d.stream().reads.clear();
  std::vector<Bytes> got;
  ASSERT_EQ(DecodeRegion(d, rect, &got), VOG_JPG_OK);
  uint64_t read = 0;
  for (long n : d.stream().reads) read += static_cast<uint64_t>(n);
  const uint64_t jumps = rows - r0;
  // One buffer per jump, plus the spans rounded to whole refills.
  EXPECT_LE(read, spans + jumps * (2 * kBuffer + 128));
  EXPECT_LT(read, jpeg.size() / 2);
  Planes full;
  ASSERT_EQ(Decode(jpeg, 1, &full), VOG_JPG_OK);
  EXPECT_EQ(got, Crop(ctx, full, rect));
}

}  // namespace
}  // namespace zultest::jpegdec
