// The forward DCT with quantisation: every instruction-set variant equals
// the portable transform bit for bit (over blocks that drive the
// intermediate values to their extremes, every sample step and both
// rounding modes), and the portable transform stays close to an exact
// floating-point DCT.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg/encoder/encoder_internal.h"
#include "platform/cpu_features_internal.h"

namespace {

using namespace zul::jpeg::enc;

struct Variant {
  const char* name;
  uint32_t needs;
  FdctFn fdct[kFdctQuantisers];
};

std::vector<Variant> Variants() {
  std::vector<Variant> v;
#if defined(__x86_64__) || defined(__i386__)
  v.push_back({"sse2", zul::kCpuSse2, {sse2::FdctQuant, sse2::FdctQuantRound, sse2::FdctQuantRoundHalf}});
#endif
  return v;
}

// Blocks of samples: random, flat extremes, checkerboards, and for every
// DCT basis function the 0/255 pattern of its signs (which maximises that
// coefficient and the butterfly sums feeding it).
std::vector<std::vector<uint8_t>> TestBlocks() {
  std::vector<std::vector<uint8_t>> blocks;
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    std::vector<uint8_t> b(64);
    for (auto& s : b) s = static_cast<uint8_t>(rng());
    blocks.push_back(b);
  }
  for (int v : {0, 1, 127, 128, 254, 255}) blocks.push_back(std::vector<uint8_t>(64, static_cast<uint8_t>(v)));
  const double pi = std::acos(-1.0);
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      std::vector<uint8_t> b(64), inverse(64);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const double basis = std::cos((2 * y + 1) * u * pi / 16) * std::cos((2 * x + 1) * v * pi / 16);
          b[8 * y + x] = basis >= 0 ? 255 : 0;
          inverse[8 * y + x] = basis >= 0 ? 0 : 255;
        }
      }
      blocks.push_back(b);
      blocks.push_back(inverse);
    }
  }
  return blocks;
}

// The portable transform of each quantiser (the rounding one for both
// rounding quantisers).
const FdctFn kPortable[kFdctQuantisers] = {FdctQuantPortable, FdctQuantRoundPortable, FdctQuantRoundPortable};

// Whether a table may take the quantiser (the halving one only where every
// rounding term is 2^14).
bool Applies(int quantiser, const std::vector<uint16_t>& table) {
  return quantiser != kFdctRoundHalf || QuantiserFor(1, table.data()) == kFdctRoundHalf;
}

// Quantisation multipliers for quantisers all q, and for quality 100.
std::vector<std::vector<uint16_t>> TestMultipliers() {
  std::vector<std::vector<uint16_t>> tables;
  for (int q : {1, 2, 16, 99, 255}) {
    uint16_t quant[64];
    for (auto& v : quant) v = static_cast<uint16_t>(q);
    std::vector<uint16_t> m(128);
    BuildMultiplierTable(quant, m.data());
    tables.push_back(m);
  }
  return tables;
}

// The block placed in a plane with the given sample step (other bytes of
// the plane hold noise the transform must not see).
std::vector<uint8_t> Spread(const std::vector<uint8_t>& block, int step, int pitch) {
  std::vector<uint8_t> plane(static_cast<size_t>(pitch) * 8, 0xA5);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) plane[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * step] = block[8 * y + x];
  }
  return plane;
}

TEST(EncoderFdct, VariantsEqualThePortableTransform) {
  const uint32_t cpu = zul::CpuFeaturesEnabled();
  const auto blocks = TestBlocks();
  const auto tables = TestMultipliers();
  for (const Variant& variant : Variants()) {
    if ((cpu & variant.needs) != variant.needs) continue;
    for (int step : {1, 2, 3, 4}) {
      const int pitch = 8 * step + 5;
      for (size_t b = 0; b < blocks.size(); ++b) {
        const auto plane = Spread(blocks[b], step, pitch);
        for (size_t t = 0; t < tables.size(); ++t) {
          for (int mode = 0; mode < kFdctQuantisers; ++mode) {
            if (!Applies(mode, tables[t])) continue;
            int16_t want[64], got[64];
            kPortable[mode](want, plane.data(), step, pitch, tables[t].data());
            variant.fdct[mode](got, plane.data(), step, pitch, tables[t].data());
            ASSERT_EQ(0, std::memcmp(want, got, sizeof want))
                << variant.name << " step " << step << " block " << b << " table " << t << " mode " << mode;
          }
        }
      }
    }
  }
}

// Orthonormal 2-D DCT-II of a level-shifted block (T.81 A.3.3).
void ExactDct(const uint8_t* block, double out[64]) {
  const double pi = std::acos(-1.0);
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          sum += (block[8 * y + x] - 128.0) * std::cos((2 * y + 1) * u * pi / 16) * std::cos((2 * x + 1) * v * pi / 16);
        }
      }
      out[8 * u + v] = sum * (u ? 0.5 : std::sqrt(0.125)) * (v ? 0.5 : std::sqrt(0.125));
    }
  }
}

TEST(EncoderFdct, PortableTransformIsCloseToTheExactDct) {
  // With quantiser 1 the output is the DCT itself, rounded to nearest in
  // mode 1: the shift-and-add constants keep it within a few units.
  uint16_t quant[64];
  for (auto& v : quant) v = 1;
  uint16_t m[128];
  BuildMultiplierTable(quant, m);
  double worst = 0;
  for (const auto& block : TestBlocks()) {
    double exact[64];
    ExactDct(block.data(), exact);
    int16_t got[64];
    FdctQuantRoundPortable(got, block.data(), 1, 8, m);
    for (int k = 0; k < 64; ++k) worst = std::max(worst, std::fabs(got[k] - exact[k]));
  }
  EXPECT_LT(worst, 24.0);  // of a range of +-1024, against gross wiring errors
  // A smooth block stays within a unit or two.
  std::vector<uint8_t> ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = static_cast<uint8_t>(100 + 3 * (i % 8) + 2 * (i / 8));
  double exact[64];
  ExactDct(ramp.data(), exact);
  int16_t got[64];
  FdctQuantRoundPortable(got, ramp.data(), 1, 8, m);
  for (int k = 0; k < 64; ++k) EXPECT_NEAR(got[k], exact[k], 2.0) << k;
}

TEST(EncoderFdct, FlatBlocksAndRounding) {
  uint16_t quant[64];
  for (auto& v : quant) v = 25;
  uint16_t m[128];
  BuildMultiplierTable(quant, m);
  const std::vector<FdctFn> fns = {FdctQuantPortable, FdctQuantRoundPortable};
  for (FdctFn fn : fns) {
    const std::vector<uint8_t> grey(64, 128);
    int16_t out[64];
    fn(out, grey.data(), 1, 8, m);
    for (int k = 0; k < 64; ++k) EXPECT_EQ(out[k], 0) << k;
  }
  // A flat block of 136: DC = 8 x 8 = 64, and 64 / 25 = 2.56. Mode 0 cuts
  // it to 2, mode 1 rounds it to 3; the AC coefficients stay 0.
  const std::vector<uint8_t> flat(64, 136);
  int16_t truncated[64], rounded[64];
  FdctQuantPortable(truncated, flat.data(), 1, 8, m);
  FdctQuantRoundPortable(rounded, flat.data(), 1, 8, m);
  EXPECT_EQ(truncated[0], 2);
  EXPECT_EQ(rounded[0], 3);
  const std::vector<uint8_t> dark(64, 120);  // -2.56: towards zero, and away from it
  FdctQuantPortable(truncated, dark.data(), 1, 8, m);
  FdctQuantRoundPortable(rounded, dark.data(), 1, 8, m);
  EXPECT_EQ(truncated[0], -2);
  EXPECT_EQ(rounded[0], -3);
  for (int k = 1; k < 64; ++k) EXPECT_EQ(rounded[k], 0) << k;
  // The exported entry points are the portable transforms.
  int16_t exported[64];
  JpgFDCTQ_HQ(exported, dark.data(), 1, 8, m);
  EXPECT_EQ(0, std::memcmp(exported, rounded, sizeof rounded));
}

}  // namespace

namespace {

// Both paired kernels against two portable transforms: two blocks side by
// side (the second 8 samples on), and two blocks whose samples alternate
// (the second 1 byte on, both at step 2).
TEST(EncoderFdct, PairedTransformsEqualTwoPortableOnes) {
#if defined(__x86_64__) || defined(__i386__)
  if (!(zul::CpuFeaturesEnabled() & zul::kCpuAvx2)) GTEST_SKIP() << "no AVX2";
  struct Layout {
    const char* name;
    FdctPairFn fns[kFdctQuantisers];
    int32_t step;       // of each block's samples
    int32_t second;     // byte offset of the second block
  };
  const Layout layouts[] = {
      {"side by side", {avx2::FdctQuantPair, avx2::FdctQuantRoundPair, avx2::FdctQuantRoundHalfPair}, 1, 8},
      {"interleaved",
       {avx2::FdctQuantInterleavedPair, avx2::FdctQuantRoundInterleavedPair, avx2::FdctQuantRoundHalfInterleavedPair},
       2,
       1},
  };
  const auto blocks = TestBlocks();
  const auto tables = TestMultipliers();
  const int pitch = 21;
  for (const Layout& l : layouts) {
    for (size_t b = 0; b + 1 < blocks.size(); ++b) {
      // Both blocks in one plane; the bytes around them hold another value.
      std::vector<uint8_t> plane(static_cast<size_t>(pitch) * 8, 0x5A);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          plane[static_cast<size_t>(y) * pitch + x * l.step] = blocks[b][8 * y + x];
          plane[static_cast<size_t>(y) * pitch + l.second + x * l.step] = blocks[b + 1][8 * y + x];
        }
      }
      for (size_t t = 0; t < tables.size(); ++t) {
        for (int mode = 0; mode < kFdctQuantisers; ++mode) {
          if (!Applies(mode, tables[t])) continue;
          int16_t want_1[64], want_2[64], got_1[64], got_2[64];
          kPortable[mode](want_1, plane.data(), l.step, pitch, tables[t].data());
          kPortable[mode](want_2, plane.data() + l.second, l.step, pitch, tables[t].data());
          l.fns[mode](got_1, got_2, plane.data(), pitch, tables[t].data());
          ASSERT_EQ(0, std::memcmp(want_1, got_1, sizeof want_1))
              << l.name << " block " << b << " table " << t << " mode " << mode;
          ASSERT_EQ(0, std::memcmp(want_2, got_2, sizeof want_2))
              << l.name << " block " << b << " table " << t << " mode " << mode;
        }
      }
    }
  }
#else
  GTEST_SKIP() << "x86 only";
#endif
}

}  // namespace
