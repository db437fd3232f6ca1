// The progressive and multi-scan route without a reference library:
// random access backwards, the 1/8 route that reads only DC scans, hostile
// scan structures (bombs, odd components, spectral and approximation
// parameters out of range, DNL, cuts) and a byte-flip and truncation sweep.
// The fixtures rst*420.jpg are one 48x104 4:2:0 image with a restart every
// two MCUs: baseline, progressive (jpegtran's default script) and three
// single-component sequential scans Cr, Cb, Y.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to)); }

Bytes Repeat(const Bytes& b, size_t n) {
  Bytes out;
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), b.begin(), b.end());
  return out;
}

// A start-of-scan segment: (component id, table selectors) pairs, then
// Ss, Se, Ah, Al.
Bytes Sos(std::initializer_list<std::pair<uint8_t, uint8_t>> comps, uint8_t ss, uint8_t se, uint8_t ah, uint8_t al) {
  Bytes out = {0xFF, 0xDA, 0, static_cast<uint8_t>(6 + 2 * comps.size()), static_cast<uint8_t>(comps.size())};
  for (const auto& c : comps) {
    out.push_back(c.first);
    out.push_back(c.second);
  }
  out.insert(out.end(), {ss, se, static_cast<uint8_t>(ah << 4 | al)});
  return out;
}

// A Huffman table with one code of length 1 for `symbol`.
Bytes OneCodeTable(uint8_t class_id, uint8_t symbol) {
  Bytes out(22, 0);
  const uint8_t head[] = {0xFF, 0xC4, 0x00, 20, class_id, 1};
  std::copy(head, head + sizeof head, out.begin());
  out[21] = symbol;
  return out;
}

const Bytes kEoi = {0xFF, 0xD9};

// Offsets in progressive.jpg (16x16 4:2:0): frame height and width, the
// first scan (DC, components 1, 2, 3, Al 1) and its end, the first AC scan.
constexpr size_t kSofHeight = 163, kSofWidth = 165;
constexpr size_t kFirstScan = 223, kFirstScanEnd = 242, kAcScan = 268;

struct HostileCase {
  const char* what;
  Bytes bytes;
  MDWord create;
  MDWord decode;
};

std::vector<HostileCase> HostileCases() {
  const Bytes p = ReadFixture("progressive.jpg");
  const Bytes big = ReadFixture("rstprog420.jpg");
  const Bytes header = Slice(p, 0, kFirstScan);
  const Bytes dc_first = Slice(p, kFirstScan, kFirstScanEnd);
  const Bytes dc_refine = Cat({Sos({{1, 0}, {2, 0}, {3, 0}}, 0, 0, 1, 0), {0x00}});
  const Bytes eob_runs = Cat({Sos({{1, 0}}, 1, 63, 0, 0), {0x7F, 0xFF}});
  const Bytes empty_refine = Cat({Sos({{1, 0}}, 1, 63, 1, 0), {0x7F, 0xFF}});
  const Bytes eob14 = OneCodeTable(0x10, 0xE0);  // end-of-band run of 2^14 + 14 bits
  auto patched = [](Bytes b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  auto spliced = [](const Bytes& b, size_t at, const Bytes& insert) {
    return Cat({Slice(b, 0, at), insert, Slice(b, at, b.size())});
  };
  Bytes huge = patched(patched(patched(patched(p, kSofHeight, 0xFF), kSofHeight + 1, 0xFF), kSofWidth, 0xFF),
                       kSofWidth + 1, 0xFF);
  const Bytes dnl10 = {0xFF, 0xDC, 0x00, 0x04, 0x00, 10};
  const Bytes dnl0 = {0xFF, 0xDC, 0x00, 0x04, 0x00, 0};
  return {
      {"intact, tables redefined between scans", p, VOG_JPG_OK, VOG_JPG_OK},
      {"1001 scans", Cat({header, dc_first, Repeat(dc_refine, 1000), kEoi}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"5000 scans", Cat({header, dc_first, Repeat(dc_refine, 4999), kEoi}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"1000 scans", Cat({header, dc_first, Repeat(dc_refine, 999), kEoi}), VOG_JPG_OK, VOG_JPG_OK},
      {"999 scans of maximal end-of-band runs", Cat({header, dc_first, eob14, Repeat(eob_runs, 999), kEoi}),
       VOG_JPG_OK, VOG_JPG_OK},
      {"999 refinements over empty blocks", Cat({header, dc_first, eob14, Repeat(empty_refine, 999), kEoi}),
       VOG_JPG_OK, VOG_JPG_OK},
      {"DC scan of Cr then Y", Cat({header, Sos({{3, 0x10}, {1, 0x00}}, 0, 0, 0, 1), Slice(p, kFirstScan + 14, p.size())}),
       VOG_JPG_OK, VOG_JPG_OK},
      {"DC scan of components 0 and 2", Cat({header, Sos({{1, 0x00}, {3, 0x10}}, 0, 0, 0, 1), Slice(p, kFirstScan + 14, p.size())}),
       VOG_JPG_OK, VOG_JPG_OK},
      {"Se 200", patched(p, kAcScan + 8, 200), VOG_JPG_OK, VOG_JPG_OK},
      {"Ss 200", patched(p, kAcScan + 7, 200), VOG_JPG_OK, VOG_JPG_OK},
      {"Al 15 in the DC scan", patched(p, kFirstScan + 13, 0x0F), VOG_JPG_OK, VOG_JPG_OK},
      {"Ah 15, Al 15 in an AC scan", patched(p, kAcScan + 9, 0xFF), VOG_JPG_OK, VOG_JPG_OK},
      {"refinement of size 2",
       Cat({header, dc_first, OneCodeTable(0x10, 0x02), Sos({{1, 0}}, 1, 63, 1, 0), {0x00, 0x00}, kEoi}), VOG_JPG_OK,
       VOG_JPG_OK},
      {"AC scan without its table", Cat({header, dc_first, Sos({{1, 0x03}}, 1, 63, 0, 0), {0x00}, kEoi}),
       VOG_JPG_ERR_BAD_DATA, 0},
      {"DC refinement needs no table", Cat({header, dc_first, Sos({{1, 0x33}}, 0, 0, 1, 0), {0x00}, kEoi}), VOG_JPG_OK,
       VOG_JPG_OK},
      {"DC scans only", Cat({header, dc_first, dc_refine, kEoi}), VOG_JPG_OK, VOG_JPG_OK},
      {"smaller DNL", spliced(p, kFirstScanEnd, dnl10), VOG_JPG_OK, VOG_JPG_OK},
      {"DNL 0", spliced(p, kFirstScanEnd, dnl0), VOG_JPG_ERR_BAD_DATA, 0},
      {"cut in the DC scan", Slice(big, 0, 239 + 14 + 40), VOG_JPG_OK, VOG_JPG_OK},
      {"cut in the last scan", Slice(big, 0, 1800), VOG_JPG_OK, VOG_JPG_OK},
      {"cut in the first scan's header", Slice(p, 0, kFirstScan + 6), VOG_JPG_ERR_BAD_DATA, 0},
      // A frame far larger than its data is refused before anything is
      // painted.
      {"65535 x 65535", huge, VOG_JPG_OK, VOG_JPG_ERR_BAD_DATA},
  };
}

// Decodes up to 64 bands of 16 rows into one buffer, so a huge header never
// makes the test allocate planes of its size.
MDWord DecodeBands(VOG_JPGDECODER dec) {
  constexpr MLong kPitch = 65536;
  std::vector<uint8_t> planes[3];
  MByte* ptr[3];
  MLong pitch[3];
  for (int i = 0; i < 3; ++i) {
    planes[i].assign(static_cast<size_t>(kPitch) * 16, 0);
    ptr[i] = planes[i].data();
    pitch[i] = kPitch;
  }
  for (int band = 0; band < 64; ++band) {
    MLong lines = 16;
    if (MDWord rc = vogJpgDecoderScanlines(dec, ptr, pitch, nullptr, &lines)) return rc;
    if (lines == 0) break;
  }
  return VOG_JPG_OK;
}

TEST(DecoderProgressive, HostileScansGiveTheirCodes) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(c.bytes);
    VOG_JPGDECODER dec = reinterpret_cast<VOG_JPGDECODER>(1);
    const MDWord rc = Open(stream, &dec);
    ASSERT_EQ(rc, c.create);
    if (rc != VOG_JPG_OK) {
      EXPECT_EQ(dec, nullptr);
      continue;
    }
    MDWord size[2] = {0, 0};
    vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_IMG_SIZE, size, 8);
    EXPECT_EQ(DecodeBands(dec), c.decode);
    vogJpgDecoderDestroy(dec);
    if (size[0] <= 64 && size[1] <= 128) {
      Planes out;
      EXPECT_EQ(Decode(c.bytes, 1, &out), c.decode);
      EXPECT_TRUE(out.footprint_ok);
      EXPECT_EQ(out.height[0], size[1]);  // nothing below the (DNL) height
    }
  }
}

// Cut inside its DC scan, the rest of the image is flat grey: every block
// of the coefficient row starts each row at zero.
TEST(DecoderProgressive, ACutDcScanLeavesFlatGrey) {
  const Bytes big = ReadFixture("rstprog420.jpg");
  Planes out;
  ASSERT_EQ(Decode(Slice(big, 0, 239 + 14 + 40), 1, &out), VOG_JPG_OK);
  for (uint32_t p = 0; p < 3; ++p) {
    const size_t last_rows = static_cast<size_t>(out.width[p]) * (p == 0 ? 32 : 16);
    const auto tail = out.samples[p].end() - static_cast<long>(last_rows);
    EXPECT_TRUE(std::all_of(tail, out.samples[p].end(), [](uint8_t v) { return v == 128; })) << "plane " << p;
  }
}

// One MCU row through vogJpgDecoderReadMCUs in layer 1 or 2.
Bytes ReadRow(VOG_JPGDECODER dec, MDWord layer, uint32_t row, MDWord* rc) {
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  const uint32_t per_row = ctx->mcus_per_row;
  Bytes out;
  std::vector<MShort> coef;
  std::vector<uint8_t> y(48 * 16), cb(24 * 8), cr(24 * 8);
  MByte* planes[3] = {y.data(), cb.data(), cr.data()};
  MLong pitches[3] = {48, 24, 24};
  if (layer == VOG_JPG_LAYER_COEF) {
    coef.assign(per_row * ctx->blocks_per_mcu * 64, 0);
    planes[0] = reinterpret_cast<MByte*>(coef.data());
    pitches[0] = static_cast<MLong>(coef.size());
  }
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest req = {layer, static_cast<MLong>(per_row), 0, row, &buffers};
  *rc = vogJpgDecoderReadMCUs(dec, &req);
  if (layer == VOG_JPG_LAYER_COEF) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(coef.data());
    return Bytes(bytes, bytes + coef.size() * sizeof(MShort));
  }
  return Cat({y, cb, cr});
}

TEST(DecoderProgressive, ReadingBackwardsEqualsAFreshDecoder) {
  for (const char* name : {"rstprog420.jpg", "rstmulti420.jpg", "rstseq420.jpg"}) {
    const Bytes file = ReadFixture(name);
    for (MDWord layer : {VOG_JPG_LAYER_YCBCR, VOG_JPG_LAYER_COEF}) {
      SCOPED_TRACE(testing::Message() << name << " layer " << layer);
      MemoryStream first(file), second(file);
      VOG_JPGDECODER dec = nullptr, fresh = nullptr;
      ASSERT_EQ(Open(first, &dec), VOG_JPG_OK);
      ASSERT_EQ(Open(second, &fresh), VOG_JPG_OK);
      MDWord rc;
      const Bytes row5 = ReadRow(dec, layer, 5, &rc);
      ASSERT_EQ(rc, VOG_JPG_OK);
      const Bytes row2 = ReadRow(dec, layer, 2, &rc);
      ASSERT_EQ(rc, VOG_JPG_OK);
      EXPECT_EQ(row2, ReadRow(fresh, layer, 2, &rc));
      EXPECT_EQ(row5, ReadRow(fresh, layer, 5, &rc));
      vogJpgDecoderDestroy(dec);
      vogJpgDecoderDestroy(fresh);
    }
  }
}

// The coefficient layer is the file's coefficients at every scale, except
// that at 1/8 a progressive file's AC scans are not read at all.
TEST(DecoderProgressive, CoefficientLayerAtEveryScale) {
  for (const char* name : {"rstprog420.jpg", "rstmulti420.jpg"}) {
    const Bytes file = ReadFixture(name);
    Bytes at_full;
    for (MDWord scale : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE(testing::Message() << name << " 1/" << scale);
      MemoryStream stream(file);
      VOG_JPGDECODER dec = nullptr;
      ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
      ASSERT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, sizeof scale), VOG_JPG_OK);
      const auto* ctx = static_cast<const JpgDecContext*>(dec);
      Bytes all;
      for (uint32_t row = 0; row < ctx->mcu_rows; ++row) {
        MDWord rc;
        const Bytes r = ReadRow(dec, VOG_JPG_LAYER_COEF, row, &rc);
        ASSERT_EQ(rc, VOG_JPG_OK);
        all.insert(all.end(), r.begin(), r.end());
      }
      vogJpgDecoderDestroy(dec);
      if (scale == 1) {
        at_full = all;
        continue;
      }
      const bool dc_only = scale == 8 && std::strcmp(name, "rstprog420.jpg") == 0;
      if (!dc_only) {
        EXPECT_TRUE(all == at_full);
        continue;
      }
      // Each block keeps its DC coefficient; every AC coefficient is 0.
      ASSERT_EQ(all.size(), at_full.size());
      size_t nonzero_ac = 0;
      for (size_t i = 0; i < all.size(); i += 2) {
        const bool dc = (i / 2) % 64 == 0;
        if (dc) {
          EXPECT_EQ(all[i], at_full[i]);
          EXPECT_EQ(all[i + 1], at_full[i + 1]);
        } else {
          EXPECT_EQ(all[i] | all[i + 1], 0) << "coefficient " << i / 2;
          nonzero_ac += (at_full[i] | at_full[i + 1]) != 0;
        }
      }
      EXPECT_GT(nonzero_ac, 0u);
    }
  }
}

// A new stream set after creation serves every scan's reader: the first
// stream is gone (its pages unmapped) before any row is decoded, and the
// scans' data is larger than their readers' first fill.
TEST(DecoderProgressive, NewStreamServesEveryScan) {
  for (const char* name : {"../codec/progressive_1001x601.jpg", "../codec/multiscan_203x77.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes file = ReadFixture(name);
    ASSERT_FALSE(file.empty());
    auto first = std::make_unique<MemoryStream>(file);
    MemoryStream second(file), reference(file);
    VOG_JPGDECODER dec = nullptr, fresh = nullptr;
    ASSERT_EQ(Open(*first, &dec), VOG_JPG_OK);
    ASSERT_EQ(Open(reference, &fresh), VOG_JPG_OK);
    MHandle handle = second.handle();
    ASSERT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_STREAM, &handle, sizeof handle), VOG_JPG_OK);
    first.reset();
    const auto* ctx = static_cast<const JpgDecContext*>(dec);
    const Rect whole = {0, 0, ctx->width, ctx->height};
    std::vector<Bytes> got, want;
    ASSERT_EQ(DecodeRegion(dec, whole, &got), VOG_JPG_OK);
    ASSERT_EQ(DecodeRegion(fresh, whole, &want), VOG_JPG_OK);
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(second.reads.empty());
    vogJpgDecoderDestroy(dec);
    vogJpgDecoderDestroy(fresh);
  }
}

TEST(DecoderProgressive, ReadMCUsArgumentsAndLayers) {
  const Bytes file = ReadFixture("rstprog420.jpg");  // 3 x 7 MCUs
  MemoryStream stream(file);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  std::vector<uint8_t> y(48 * 32), c(24 * 16);
  MByte* planes[3] = {y.data(), c.data(), c.data()};
  MLong pitches[3] = {48, 24, 24};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  struct Row {
    MDWord layer;
    MLong count;
    MDWord column, row;
    MDWord rc;
    MLong left;
  };
  const Row rows[] = {
      {VOG_JPG_LAYER_STREAM, 1, 0, 0, VOG_JPG_ERR_UNSUPPORTED, 1},
      {VOG_JPG_LAYER_RGB, 1, 0, 0, VOG_JPG_ERR_UNSUPPORTED, 1},
      {4, 1, 0, 0, VOG_JPG_ERR_UNSUPPORTED, 1},
      {VOG_JPG_LAYER_YCBCR, 1, 3, 0, VOG_JPG_ERR_PARAM, 1},
      {VOG_JPG_LAYER_YCBCR, 1, 0, 7, VOG_JPG_ERR_PARAM, 1},
      {VOG_JPG_LAYER_YCBCR, 0, 0, 0, VOG_JPG_OK, 0},
      {VOG_JPG_LAYER_YCBCR, -5, 0, 0, VOG_JPG_OK, -5},
      // Past the end: stops after the last MCU.
      {VOG_JPG_LAYER_YCBCR, 100, 1, 6, VOG_JPG_OK, 98},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "layer " << r.layer << " count " << r.count << " at " << r.column << "," << r.row);
    VOG_JpgMCURequest req = {r.layer, r.count, r.column, r.row, &buffers};
    EXPECT_EQ(vogJpgDecoderReadMCUs(dec, &req), r.rc);
    EXPECT_EQ(req.lCount, r.left);
  }
  // Rows after the last MCU row give nothing more.
  MLong lines = 1000;
  EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
  vogJpgDecoderDestroy(dec);
}

// At 1/8 only the DC coefficient is used: the AC scans are not read, so the
// file decodes as it does with every AC scan and its table removed.
TEST(DecoderProgressive, AtOneEighthOnlyDcScansCount) {
  const Bytes file = ReadFixture("rstprog420.jpg");
  // AC scans (Ss > 0) with the Huffman table segment before each.
  const size_t ac_scans[][2] = {{358, 1298}, {1354, 1983}};
  const Bytes dc_only = Cat({Slice(file, 0, ac_scans[0][0]), Slice(file, ac_scans[0][1], ac_scans[1][0]), kEoi});
  Planes all, dc;
  ASSERT_EQ(Decode(file, 8, &all), VOG_JPG_OK);
  ASSERT_EQ(Decode(dc_only, 8, &dc), VOG_JPG_OK);
  for (uint32_t p = 0; p < 3; ++p) EXPECT_EQ(all.samples[p], dc.samples[p]) << "plane " << p;
  Planes full;
  ASSERT_EQ(Decode(dc_only, 1, &full), VOG_JPG_OK);
  EXPECT_NE(full.samples[0], Planes().samples[0]);
}

TEST(DecoderProgressive, TruncationAndByteFlipsGiveACode) {
  for (const char* name : {"progressive.jpg", "multiscan.jpg"}) {
    const Bytes t = ReadFixture(name);
    std::vector<Bytes> inputs;
    for (size_t len = 0; len < t.size(); ++len) inputs.emplace_back(t.begin(), t.begin() + static_cast<long>(len));
    for (size_t i = 0; i < t.size(); ++i) {
      Bytes flipped = t;
      flipped[i] ^= 0xFF;
      inputs.push_back(flipped);
    }
    for (size_t k = 0; k < inputs.size(); ++k) {
      Planes out;
      const MDWord rc = Decode(inputs[k], 1u << (k % 4), &out);
      ASSERT_TRUE(IsResultCode(rc)) << name << " input " << k << " gave " << std::hex << rc;
      ASSERT_TRUE(out.footprint_ok) << name << " input " << k;
    }
  }
}

}  // namespace
}  // namespace zultest::jpegdec
