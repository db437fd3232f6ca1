// The quality rule, the constant tables behind the FDCT multipliers, and
// the Huffman code construction.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "jpeg/encoder/encoder_internal.h"
#include "tests/jpeg/encoder/encoder_test_support.h"

namespace {

using namespace zul::jpeg::enc;

// One row of the quality table. The scale is 5000 / q below 50 and 200 - 2q from 50 up, so 21
// gives 238 and 75 gives 50. The chrominance scale stops at 240: quality 20 scales luminance by
// 250, (16 x 250 + 50) / 100 = 40, but chrominance by 240, (17 x 240 + 50) / 100 = 41.
struct QualityCase {
  int32_t q;
  int32_t quality_class;
  int32_t luma_scale;
  int32_t chroma_scale;
  uint16_t luma0;    // (16 x scale + 50) / 100, limited to 1..255
  uint16_t chroma0;  // (17 x min(scale, 240) + 50) / 100
  uint16_t luma63;   // from K.1[63] = 99
};

// The rows sit on both sides of each change: 20 and 21 for the chrominance cap, 39/40, 89/90,
// 93/94 and 95/96 for the classes. Qualities below 1 act as 1. 101 gets the scale of 100 but class
// 4, because class 5 belongs to exactly 100.
const QualityCase kQualities[] = {
    {-5, 0, 5000, 240, 255, 41, 255}, {0, 0, 5000, 240, 255, 41, 255},  {1, 0, 5000, 240, 255, 41, 255},
    {10, 0, 500, 240, 80, 41, 255},   {20, 0, 250, 240, 40, 41, 248},   {21, 0, 238, 238, 38, 40, 236},
    {39, 0, 128, 128, 20, 22, 127},   {40, 1, 125, 125, 20, 21, 124},   {49, 1, 102, 102, 16, 17, 101},
    {50, 1, 100, 100, 16, 17, 99},    {75, 1, 50, 50, 8, 9, 50},        {85, 1, 30, 30, 5, 5, 30},
    {89, 1, 22, 22, 4, 4, 22},        {90, 2, 20, 20, 3, 3, 20},        {93, 2, 14, 14, 2, 2, 14},
    {94, 3, 12, 12, 2, 2, 12},        {95, 3, 10, 10, 2, 2, 10},        {96, 4, 8, 8, 1, 1, 8},
    {99, 4, 2, 2, 1, 1, 2},           {100, 5, 0, 0, 1, 1, 1},          {101, 4, 0, 0, 1, 1, 1},
};

// An encoder record to run the set-up functions on.
struct Record {
  enctest::Sink sink;
  VOG_JpgEncoderHandle handle = nullptr;
  explicit Record(MDWord raw_type = 1, MDWord sampling = 0) {
    handle = enctest::CreateOnSink(&sink, 16, 16, raw_type, sampling);
    EXPECT_NE(handle, nullptr);
  }
  // The destructor body runs before the members go, so the sink is still there while the encoder
  // is destroyed.
  ~Record() { vogJpgEncoderDestroy(handle); }
  // The public handle is the internal record itself, which lets the tests read fields such as
  // quant directly.
  JpgEncoder* enc() { return static_cast<JpgEncoder*>(handle); }
};

TEST(EncoderTables, QualityRule) {
  Record r;
  for (const QualityCase& c : kQualities) {
    EXPECT_EQ(QualityClass(c.q), c.quality_class) << c.q;
    EXPECT_EQ(QualityScale(c.q), c.luma_scale) << c.q;
    // The same record serves each row, so this also shows that a new quality replaces the tables
    // of the one before.
    SetQuality(r.enc(), c.q);
    EXPECT_EQ(r.enc()->quant[0][0], c.luma0) << c.q;
    EXPECT_EQ(r.enc()->quant[0][63], c.luma63) << c.q;
    EXPECT_EQ(r.enc()->quant[1][0], c.chroma0) << c.q;
    // The chrominance table follows the capped scale.
    const int32_t chroma_entry = (17 * c.chroma_scale + 50) / 100;
    // Recomputes the entry from the capped scale, which ties the chroma_scale column to the table.
    // At quality 100 the scale is 0 and (0 + 50) / 100 = 0, which has to be raised to 1 because a
    // quantiser cannot be zero.
    EXPECT_EQ(r.enc()->quant[1][0], chroma_entry < 1 ? 1 : chroma_entry > 255 ? 255 : chroma_entry) << c.q;
  }
}

TEST(EncoderTables, QualityFiftyIsAnnexKAndHundredIsAllOnes) {
  // The values are in row order, not zigzag: entry 8 x row + column. The quant tables are compared
  // index by index, so they must keep that order too.
  static const uint16_t kK1[64] = {
      16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
      69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
      81, 104, 113, 92, 49, 64, 78,  87,  103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  Record r;
  SetQuality(r.enc(), 50);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(r.enc()->quant[0][k], kK1[k]) << k;
    EXPECT_EQ(r.enc()->quant[1][k], jpg_std_chrominance_quant_tbl[k]) << k;
  }
  // The loop above compares with the encoder's own constant, so two literal entries pin that
  // constant. Index 3 being 47 also shows row order; in zigzag order it would be 24.
  EXPECT_EQ(jpg_std_chrominance_quant_tbl[3], 47);
  EXPECT_EQ(jpg_std_chrominance_quant_tbl[36], 99);
  SetQuality(r.enc(), 100);
  for (int t = 0; t < 2; ++t) {
    for (int k = 0; k < 64; ++k) EXPECT_EQ(r.enc()->quant[t][k], 1) << t << " " << k;
  }
  EXPECT_EQ(r.enc()->quality_class, 5);
}

TEST(EncoderTables, ReciprocalAndScaleTables) {
  // Reciprocals are in units of 1/32768, rounded to nearest: 32768 / 3 = 10922.67 is stored as
  // 10923.
  for (int q = 2; q < 256; ++q) EXPECT_EQ(jpg_invquant_tbl[q], std::lround(32768.0 / q)) << q;
  // Zero has no reciprocal, so its entry is fixed at the value for 1.
  EXPECT_EQ(jpg_invquant_tbl[0], 32768);
  EXPECT_EQ(jpg_invquant_tbl[1], 32768);
  const double pi = std::acos(-1.0);
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      // These are the AAN scale factors, 1 for frequency 0 and sqrt(2) x cos(k x pi / 16)
      // otherwise. The table holds the inverse of their product in units of 1/4096: entry 0 is
      // 4096, and entry 1 is 4096 / 1.38704, rounded to 2953.
      const double au = u ? std::sqrt(2.0) * std::cos(u * pi / 16) : 1.0;
      const double av = v ? std::sqrt(2.0) * std::cos(v * pi / 16) : 1.0;
      EXPECT_EQ(jpg_aanscale_tbl[8 * u + v], std::lround(4096.0 / (au * av))) << u << "," << v;
    }
  }
  // The number of bits needed to write each index: 0 needs none, 5 needs three, 16 to 31 need
  // five.
  const uint8_t bits[32] = {0, 1, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4,
                            5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_EQ(0, std::memcmp(jpg_valbits_tbl, bits, 32));
  // The RGB tables: white is Y 255 and neutral chroma; red is Y 76, Cb 85,
  // Cr 255 (JFIF full range).
  const MLong* t = jpg_rgb2ycc_tbl;
  EXPECT_EQ((t[255] + t[256 + 255] + t[512 + 255]) >> 16, 255);
  EXPECT_EQ((t[768 + 255] + t[1024 + 255] + t[1280 + 255]) >> 16, 128);
  EXPECT_EQ((t[255] + t[256] + t[512]) >> 16, 76);
  EXPECT_EQ((t[768 + 255] + t[1024] + t[1280]) >> 16, 85);
  // Half of 255 plus 128 is 255.5; the result must stay at 255, because 256 would not fit a byte.
  EXPECT_EQ((t[1280 + 255] + t[1536] + t[1792]) >> 16, 255);
}

TEST(EncoderTables, FdctMultipliers) {
  uint16_t quant[64];
  uint16_t m[128];
  for (int k = 0; k < 64; ++k) quant[k] = 1;
  // The first 64 outputs are multipliers, the last 64 the rounding terms that go with them.
  // Quantiser 1 has the reciprocal 32768, so its multiplier is the unchanged scale factor.
  BuildMultiplierTable(quant, m);
  for (int k = 0; k < 64; ++k) {
    EXPECT_EQ(m[k], jpg_aanscale_tbl[k]) << k;
    EXPECT_EQ(m[64 + k], jpg_aanscale_tbl[k] >> 1) << k;  // quantiser 1 rounds by the scale
  }
  for (int k = 0; k < 64; ++k) quant[k] = static_cast<uint16_t>(2 + k);
  BuildMultiplierTable(quant, m);
  for (int k = 0; k < 64; ++k) {
    // The reciprocal's 15 fraction bits are shifted out again, which leaves the multiplier in the
    // units of the scale table. The rounding term 16384 is half of 1 << 15.
    EXPECT_EQ(m[k], (jpg_invquant_tbl[2 + k] * static_cast<uint32_t>(jpg_aanscale_tbl[k])) >> 15) << k;
    EXPECT_EQ(m[64 + k], 16384) << k;
  }
  EXPECT_EQ(m[0], 2048);  // 16384 x 4096 >> 15
}

TEST(EncoderTables, HuffmanCodesOfTheStandardTables) {
  JpgEncHuffSpec spec = {};
  JpgEncHuffCode codes[256];
  LoadHuffSpec(&spec, jpg_bits_dc_luminance, jpg_val_dc_luminance);
  ASSERT_TRUE(BuildHuffmanCodes(spec, codes));
  struct Code {
    int symbol, length, code;
  };
  // Codes count up within a length and double when the length grows. Symbol 0 takes 00; length 3
  // starts at (0 + 1) x 2 = 2, so symbols 1 to 5 take 2 to 6; length 4 starts at 7 x 2 = 0xE.
  for (const Code& c : {Code{0, 2, 0x0}, Code{1, 3, 0x2}, Code{5, 3, 0x6}, Code{6, 4, 0xE}, Code{11, 9, 0x1FE}}) {
    EXPECT_EQ(codes[c.symbol].length, c.length) << c.symbol;
    EXPECT_EQ(codes[c.symbol].code, c.code) << c.symbol;
  }
  LoadHuffSpec(&spec, jpg_bits_ac_luminance, jpg_val_ac_luminance);
  ASSERT_TRUE(BuildHuffmanCodes(spec, codes));
  for (const Code& c : {Code{0x01, 2, 0x0}, Code{0x00, 4, 0xA}, Code{0x11, 4, 0xC}, Code{0xF0, 11, 0x7F9},
                        Code{0x82, 15, 0x7FC0}, Code{0xFA, 16, 0xFFFE}}) {
    EXPECT_EQ(codes[c.symbol].length, c.length) << c.symbol;
    EXPECT_EQ(codes[c.symbol].code, c.code) << c.symbol;
  }
  // In the DC table built just before into the same array, symbol 0x0B had length 9. Zero here
  // shows that a build also clears the entries of symbols it does not code.
  EXPECT_EQ(codes[0x0B].length, 0);  // size 11 is not a baseline AC symbol
  for (const auto& table : {std::pair{jpg_bits_dc_chrominance, jpg_val_dc_chrominance},
                            std::pair{jpg_bits_ac_chrominance, jpg_val_ac_chrominance},
                            std::pair{jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip},
                            std::pair{jpg_bits_ac_chrominance_clip, jpg_val_ac_chrominance_clip}}) {
    LoadHuffSpec(&spec, table.first, table.second);
    EXPECT_TRUE(BuildHuffmanCodes(spec, codes));
  }
  // The reduced tables code no ZRL.
  LoadHuffSpec(&spec, jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip);
  ASSERT_TRUE(BuildHuffmanCodes(spec, codes));
  // 0xF0 stands for sixteen zeros in a row. Without it, a block coded with these tables cannot
  // have that many zeros ahead of a later nonzero coefficient.
  EXPECT_EQ(codes[0xF0].length, 0);
  EXPECT_EQ(spec.symbol_count, 41u);
}

TEST(EncoderTables, HuffmanSpecificationsThatCannotBeBuilt) {
  struct Case {
    const char* name;
    uint8_t counts[16];
    uint8_t symbols[4];
    bool ok;
  };
  // JPEG reserves the code made only of ones at each length. Counts {1, 2} would give 0, 10 and
  // 11, and 11 is reserved; {1, 1} stops at 10 and is valid.
  const Case cases[] = {
      {"two codes of length 1 use the all-ones code", {2}, {0, 1}, false},
      {"one of length 1, two of length 2", {1, 2}, {0, 1, 2}, false},
      {"one of length 1, one of length 2", {1, 1}, {0, 1}, true},
      {"a symbol twice", {0, 2}, {5, 5}, false},
      {"no codes", {0}, {0}, false},
  };
  for (const Case& c : cases) {
    JpgEncHuffSpec spec = {};
    std::memcpy(spec.counts, c.counts, 16);
    std::memcpy(spec.symbols, c.symbols, 4);
    JpgEncHuffCode codes[256];
    // The fill pattern makes any write visible. A failed build must leave it alone, so the
    // specification has to be checked before the first entry is stored or cleared.
    std::memset(codes, 0x5A, sizeof codes);
    EXPECT_EQ(BuildHuffmanCodes(spec, codes), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(codes[0].length, 0x5A5A) << c.name << ": table left as it was";
    }
  }
  JpgEncHuffSpec spec = {};
  // Each count fits its byte and stays below 256; only the sum of 510 is too large, so the check
  // has to work on the total.
  spec.counts[15] = 255;  // 255 + 255 codes: more than 256
  spec.counts[14] = 255;
  JpgEncHuffCode codes[256];
  EXPECT_FALSE(BuildHuffmanCodes(spec, codes));
}

TEST(EncoderTables, GeometryBySampling) {
  struct Case {
    MDWord raw, sampling;
    int32_t width, height;
    // per_row and rows round up to cover the picture, the full_ counts round down to the MCUs
    // lying wholly inside it. At 17 pixels and 16-pixel MCUs that is 2 and 1; a picture one row
    // high has one MCU row and no full one.
    int components, blocks, mcu_w, mcu_h, per_row, rows, full_per_row, full_rows;
  };
  const Case cases[] = {
      {1, 0, 17, 17, 3, 6, 16, 16, 2, 2, 1, 1},  {2, 1, 17, 17, 3, 4, 16, 8, 2, 3, 1, 2},
      {3, 2, 17, 17, 3, 4, 8, 16, 3, 2, 2, 1},   {4, 3, 17, 17, 3, 3, 8, 8, 3, 3, 2, 2},
      {0, 4, 17, 17, 1, 1, 8, 8, 3, 3, 2, 2},    {1, 0, 640, 480, 3, 6, 16, 16, 40, 30, 40, 30},
      {16, 4, 9, 1, 1, 1, 8, 8, 2, 1, 1, 0},
  };
  for (const Case& c : cases) {
    // The encoder writes through a pointer to this sink, so the sink must outlive the destroy call
    // at the end of the pass.
    enctest::Sink sink;
    VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, c.width, c.height, c.raw, c.sampling);
    ASSERT_NE(h, nullptr);
    const JpgEncoder* e = static_cast<JpgEncoder*>(h);
    EXPECT_EQ(e->component_count, c.components);
    EXPECT_EQ(e->blocks_per_mcu, c.blocks);
    EXPECT_EQ(e->mcu_width, c.mcu_w);
    EXPECT_EQ(e->mcu_height, c.mcu_h);
    EXPECT_EQ(e->mcus_per_row, c.per_row);
    EXPECT_EQ(e->mcu_rows, c.rows);
    EXPECT_EQ(e->full_mcus_per_row, c.full_per_row);
    EXPECT_EQ(e->full_mcu_rows, c.full_rows);
    if (c.components == 1) {
      EXPECT_EQ(e->components[0].quant_table, 0);
    }
    vogJpgEncoderDestroy(h);
  }
}

}  // namespace
