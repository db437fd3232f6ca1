// The baseline block coder and the writer, bit for bit on blocks whose
// codes can be read off tables K.3 and K.5: DC-only blocks, a full block
// without EOB, ZRL, byte stuffing, restart padding, and the error cases.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg/encoder/encoder_internal.h"
#include "platform/cpu_features_internal.h"
#include "tests/jpeg/encoder/encoder_test_support.h"

namespace {

using namespace zul::jpeg::enc;

// A luminance component of a real encoder, writing into a sink.
struct Coder {
  enctest::Sink sink;
  VOG_JpgEncoderHandle handle = nullptr;
  Coder() {
    handle = enctest::CreateOnSink(&sink, 16, 16, 0, 4);
    EXPECT_NE(handle, nullptr);
  }
  ~Coder() { vogJpgEncoderDestroy(handle); }
  JpgEncoder* enc() { return static_cast<JpgEncoder*>(handle); }
  uint32_t Block(const int16_t* block) { return JpgEncBlock(&enc()->writer, block, &enc()->components[0]); }
  // Pads the last byte with 1 bits and hands everything to the sink.
  std::vector<uint8_t> Bytes() {
    WriterAlignToByte(&enc()->writer);
    JpgHufFlush(&enc()->writer);
    return sink.data;
  }
};

// Bytes of a bit string ('0'/'1', spaces ignored), padded with 1 bits.
std::vector<uint8_t> FromBits(const std::string& text) {
  std::string bits;
  for (char c : text) {
    if (c == '0' || c == '1') bits += c;
  }
  while (bits.size() % 8) bits += '1';
  std::vector<uint8_t> out;
  for (size_t i = 0; i < bits.size(); i += 8) out.push_back(static_cast<uint8_t>(std::stoi(bits.substr(i, 8), nullptr, 2)));
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct BlockCase {
  const char* name;
  int16_t dc;
  std::vector<std::pair<int, int16_t>> ac;  // zigzag position, value
  std::string bits;                          // DC code, value bits, AC codes
};

TEST(EncoderBlockCoder, CodesBlocksBitForBit) {
  const BlockCase cases[] = {
      // DC size 0 "00", EOB "1010".
      {"flat", 0, {}, "00 1010"},
      {"dc 1", 1, {}, "010 1 1010"},
      {"dc -1", -1, {}, "010 0 1010"},
      {"dc -3", -3, {}, "011 00 1010"},
      // Size 11 "111111110" then 11 one bits: the first byte is 0xFF and
      // gets a stuffed zero.
      {"dc 2047 stuffs", 2047, {}, "111111110 11111111111 1010"},
      // 0x01 "00" + value bit; 0x11 "1100"; ZRL "11111111001".
      {"ac 1 at 1", 0, {{1, 1}}, "00 00 1 1010"},
      {"ac -1 after one zero", 0, {{2, -1}}, "00 1100 0 1010"},
      {"17 zeros: ZRL and run 1", 0, {{18, 1}}, "00 11111111001 1100 1 1010"},
      {"16 zeros: ZRL then run 0", 0, {{17, 1}}, "00 11111111001 00 1 1010"},
  };
  for (const BlockCase& c : cases) {
    Coder coder;
    int16_t block[64] = {};
    block[0] = c.dc;
    for (const auto& [pos, value] : c.ac) block[kZigzag[pos]] = value;
    ASSERT_EQ(coder.Block(block), 0u) << c.name;
    std::vector<uint8_t> want = FromBits(c.bits);
    // Stuffing after every 0xFF byte of the coded data.
    std::vector<uint8_t> stuffed;
    for (uint8_t b : want) {
      stuffed.push_back(b);
      if (b == 0xFF) stuffed.push_back(0x00);
    }
    EXPECT_EQ(coder.Bytes(), stuffed) << c.name;
    EXPECT_EQ(coder.enc()->components[0].dc_predictor, c.dc) << c.name;
  }
}

TEST(EncoderBlockCoder, LastCoefficientSetEndsWithoutEob) {
  int16_t block[64];
  for (auto& v : block) v = 1;
  block[0] = 0;
  Coder full;
  ASSERT_EQ(full.Block(block), 0u);
  EXPECT_EQ(full.Bytes(), FromBits("00" + Repeat("001", 63)));
  EXPECT_EQ(full.enc()->components[0].last_nonzero, 63);
  block[kZigzag[63]] = 0;
  Coder open;
  ASSERT_EQ(open.Block(block), 0u);
  EXPECT_EQ(open.Bytes(), FromBits("00" + Repeat("001", 62) + "1010"));
  EXPECT_EQ(open.enc()->components[0].last_nonzero, 62);
}

TEST(EncoderBlockCoder, DcIsCodedAgainstThePredictor) {
  Coder coder;
  int16_t block[64] = {};
  block[0] = 5;
  ASSERT_EQ(coder.Block(block), 0u);  // diff 5: "100 101"
  block[0] = 2;
  ASSERT_EQ(coder.Block(block), 0u);  // diff -3: "011 00"
  EXPECT_EQ(coder.Bytes(), FromBits("100 101 1010 011 00 1010"));
}

TEST(EncoderBlockCoder, RestartPadsWithOnesAndResetsPredictors) {
  Coder coder;
  int16_t block[64] = {};
  block[0] = 3;
  ASSERT_EQ(coder.Block(block), 0u);  // "011 11 1010": 9 bits
  ASSERT_EQ(JpgEncRestart(coder.enc()), 0u);
  EXPECT_EQ(coder.enc()->components[0].dc_predictor, 0);
  ASSERT_EQ(coder.Block(block), 0u);  // coded from 0 again
  EXPECT_EQ(coder.Bytes(), (std::vector<uint8_t>{0x7D, 0x7F, 0xFF, 0xD0, 0x7D, 0x7F}));
  EXPECT_EQ(coder.enc()->writer.restart_number, 1);
  // Padding that completes a 0xFF byte gets its stuffed zero before the
  // marker.
  Coder ff;
  ff.enc()->writer.bits = 0x7F;
  ff.enc()->writer.bit_count = 7;
  ASSERT_EQ(JpgEncRestart(ff.enc()), 0u);
  EXPECT_EQ(ff.Bytes(), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0xD0}));
  // Eight markers later the number wraps to 0.
  for (int i = 0; i < 7; ++i) JpgEncRestart(ff.enc());
  EXPECT_EQ(ff.enc()->writer.restart_number, 0);
}

TEST(EncoderBlockCoder, RefusesWhatBaselineCannotCode) {
  struct Case {
    const char* name;
    int16_t predictor;
    int16_t dc;
    int ac_pos;
    int16_t ac;
    uint32_t want;
  };
  const Case cases[] = {
      {"dc diff 2047", 0, 2047, 0, 0, 0},
      {"dc diff 2048", 0, 2048, 0, 0, VOG_JPG_ERR_OVERFLOW},
      {"dc diff -2048", 0, -2048, 0, 0, VOG_JPG_ERR_OVERFLOW},
      {"dc diff over 16 bits", -30000, 30000, 0, 0, VOG_JPG_ERR_OVERFLOW},
      {"ac 1023", 0, 0, 5, 1023, 0},
      {"ac -1024", 0, 0, 5, -1024, VOG_JPG_ERR_OVERFLOW},
  };
  for (const Case& c : cases) {
    Coder coder;
    coder.enc()->components[0].dc_predictor = c.predictor;
    int16_t block[64] = {};
    block[0] = c.dc;
    if (c.ac_pos) block[kZigzag[c.ac_pos]] = c.ac;
    EXPECT_EQ(coder.Block(block), c.want) << c.name;
  }
  // A symbol without a code fails instead of writing nothing.
  Coder coder;
  coder.enc()->writer.dc[0][3].length = 0;
  int16_t block[64] = {};
  block[0] = 4;
  EXPECT_EQ(coder.Block(block), VOG_JPG_ERR_UNSUPPORTED);
  block[0] = 0;
  coder.enc()->components[0].dc_predictor = 0;
  coder.enc()->writer.ac[0][0x00].length = 0;
  EXPECT_EQ(coder.Block(block), VOG_JPG_ERR_UNSUPPORTED);
  // An AC run/size symbol without a code, positive and negative values,
  // small ones and ones beyond the coder's entries.
  for (int16_t value : {1, -1, 40, -40}) {
    Coder ac_coder;
    JpgEncWriter* w = &ac_coder.enc()->writer;
    w->ac[0][value == 1 || value == -1 ? 0x21 : 0x26].length = 0;  // run 2, size 1 or 6
    BuildAcEntries(w->ac[0], w->ac_entries[0]);
    int16_t ac_block[64] = {};
    ac_block[kZigzag[2]] = value;
    EXPECT_EQ(ac_coder.Block(ac_block), 0u) << "run 1 still codes";
    ac_block[kZigzag[2]] = 0;
    ac_block[kZigzag[3]] = value;
    EXPECT_EQ(ac_coder.Block(ac_block), VOG_JPG_ERR_UNSUPPORTED) << value;
  }
}

// Blocks from sparse to dense, with long zero runs (ZRL), values of every
// size up to 10 bits, values that saturate when narrowed to bytes, and
// every 50th block one AC value too large for baseline coding.
std::vector<std::vector<int16_t>> CoderTestBlocks() {
  std::vector<std::vector<int16_t>> blocks;
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    std::vector<int16_t> block(64, 0);
    const uint32_t density = 1 + i % 9;  // about one in density non-zero
    for (int k = 0; k < 64; ++k) {
      const uint32_t r = next();
      if (r % density) continue;
      const int size = 1 + static_cast<int>(r >> 4) % 10;
      const int magnitude = (1 << (size - 1)) + static_cast<int>((r >> 8) % (1u << (size - 1)));
      block[k] = static_cast<int16_t>((r & 1) ? -magnitude : magnitude);
    }
    if (i % 7 == 0) block[next() % 64] = (i & 8) ? 256 : -256;
    if (i % 50 == 49) block[1 + next() % 63] = 1024;
    block[0] = static_cast<int16_t>(static_cast<int>(next() % 2001) - 1000);
    blocks.push_back(block);
  }
  return blocks;
}

struct CoderVariant {
  const char* name;
  NonzeroMaskFn mask;
  EncodeBlockFn encode;
  EncodeBlocksFn encode_mcu;
};

// The SIMD coders this machine runs.
std::vector<CoderVariant> CoderVariants() {
  std::vector<CoderVariant> variants;
#if defined(__x86_64__) || defined(__i386__)
  const uint32_t cpu = zul::CpuFeaturesEnabled();
  if (cpu & zul::kCpuSsse3) {
    variants.push_back({"ssse3", ssse3::NonzeroMask, ssse3::EncodeBlock, ssse3::EncodeBlocks});
  }
  if ((cpu & zul::kCpuAvx2) && (cpu & zul::kCpuBmi2)) {
    variants.push_back({"avx2", avx2::NonzeroMask, avx2::EncodeBlock, avx2::EncodeBlocks});
  }
#endif
  return variants;
}

TEST(EncoderBlockCoder, ScanVariantsFindTheSameCoefficients) {
  for (const auto& block : CoderTestBlocks()) {
    const uint64_t want = NonzeroMaskPortable(block.data());
    for (const CoderVariant& v : CoderVariants()) ASSERT_EQ(v.mask(block.data()), want) << v.name;
  }
}

// Each coder variant writes the portable coder's bytes, predictors, last
// positions and results over a long run of blocks (the accumulator crossing
// its word boundary at every offset, 0xFF bytes stuffed).
TEST(EncoderBlockCoder, CoderVariantsWriteThePortableBytes) {
  const std::vector<CoderVariant> variants = CoderVariants();
  if (variants.empty()) GTEST_SKIP() << "no SIMD coder on this machine";
  const auto blocks = CoderTestBlocks();
  auto code = [&blocks](EncodeBlockFn fn, std::vector<uint32_t>* results, std::vector<int32_t>* lasts) {
    Coder coder;
    JpgEncWriter* w = &coder.enc()->writer;
    JpgEncComponent* c = &coder.enc()->components[0];
    for (const auto& block : blocks) {
      results->push_back(fn(w, block.data(), c));
      lasts->push_back(c->last_nonzero);
      if (w->pos >= w->size) JpgHufFlush(w);
    }
    return coder.Bytes();
  };
  std::vector<uint32_t> want_results;
  std::vector<int32_t> want_lasts;
  const std::vector<uint8_t> want = code(EncodeBlockPortable, &want_results, &want_lasts);
  ASSERT_GT(want.size(), 10000u);
  ASSERT_GT(std::count(want_results.begin(), want_results.end(), VOG_JPG_ERR_OVERFLOW), 10);
  for (const CoderVariant& v : variants) {
    std::vector<uint32_t> results;
    std::vector<int32_t> lasts;
    EXPECT_EQ(code(v.encode, &results, &lasts), want) << v.name;
    EXPECT_EQ(results, want_results) << v.name;
    EXPECT_EQ(lasts, want_lasts) << v.name;
  }
}

// The MCU coders (every variant, the portable one included) write what the
// portable block coder writes block by block: MCUs of six blocks of
// components 0, 0, 0, 0, 1, 2, the buffer flushed after any block that
// passes its size, an MCU ended by its first failing block.
TEST(EncoderBlockCoder, McuCodersWriteWhatTheBlockCoderWrites) {
  std::vector<CoderVariant> variants = CoderVariants();
  variants.push_back({"portable", NonzeroMaskPortable, EncodeBlockPortable, EncodeBlocksPortable});
  const auto blocks = CoderTestBlocks();
  constexpr int kMcu = 6;
  const int kComponent[kMcu] = {0, 0, 0, 0, 1, 2};
  struct Coded {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> results;
    std::vector<int16_t> predictors;
  };
  auto code = [&](const CoderVariant* v) {
    Coder coder;
    JpgEncoder* enc = coder.enc();
    Coded out;
    for (size_t first = 0; first + kMcu <= blocks.size(); first += kMcu) {
      int16_t mcu[kMcu][kBlockSize];
      JpgEncComponent* components[kMcu];
      for (int b = 0; b < kMcu; ++b) {
        std::memcpy(mcu[b], blocks[first + b].data(), sizeof mcu[b]);
        components[b] = &enc->components[kComponent[b] % enc->component_count];
      }
      uint32_t result = VOG_JPG_OK;
      if (v) {
        result = v->encode_mcu(&enc->writer, mcu, components, kMcu);
      } else {
        for (int b = 0; b < kMcu && !result; ++b) {
          result = EncodeBlockPortable(&enc->writer, mcu[b], components[b]);
          if (!result && enc->writer.pos >= enc->writer.size) result = JpgHufFlush(&enc->writer);
        }
      }
      out.results.push_back(result);
      for (int i = 0; i < enc->component_count; ++i) out.predictors.push_back(enc->components[i].dc_predictor);
    }
    out.bytes = coder.Bytes();
    return out;
  };
  const Coded want = code(nullptr);
  ASSERT_GT(std::count(want.results.begin(), want.results.end(), VOG_JPG_ERR_OVERFLOW), 10);
  for (const CoderVariant& v : variants) {
    const Coded got = code(&v);
    EXPECT_EQ(got.bytes, want.bytes) << v.name;
    EXPECT_EQ(got.results, want.results) << v.name;
    EXPECT_EQ(got.predictors, want.predictors) << v.name;
  }
}

}  // namespace
