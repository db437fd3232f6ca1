// Scaled inverse transforms: hand-worked blocks, a floating-point model of
// the cell-averaged inverse DCT, the output footprint, and every
// instruction-set variant against the portable reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jpeg/common/idct_internal.h"
#include "platform/cpu_features_internal.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/sanitized.h"

namespace {

using zul::IdctKernels;
using zul::JpgIdctFn;

constexpr double kPi = 3.14159265358979323846;

using zultest::kSanitized;

int Size(int scale) { return 8 >> scale; }

// The cell-averaging weight w_s(u): 1 for u = 0, else sqrt(2) times the mean
// of cos((2x+1) u pi / 16) over the 2^s samples of the first cell.
double Weight(int scale, int u) {
  if (u == 0) return 1.0;
  const int cell = 1 << scale;
  double sum = 0;
  for (int x = 0; x < cell; ++x) sum += std::cos((2 * x + 1) * u * kPi / 16);
  return std::sqrt(2.0) * sum / cell;
}

// Dequantisation factors for raw quantisers q at a scale, built from the
// definition of the prescale weights (2^14 = 1) rather than from the
// library's table.
std::array<MLong, 64> Factors(int scale, const std::array<int, 64>& q) {
  std::array<MLong, 64> f{};
  const int n = Size(scale);
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) {
      const int k = v * 8 + u;
      if (scale == 3) {
        f[k] = k == 0 ? 64 * q[0] : 0;
      } else if (u < n && v < n) {
        const long w = std::lround(16384 * Weight(scale, u) * Weight(scale, v));
        f[k] = static_cast<MLong>(static_cast<uint32_t>(w) * static_cast<uint32_t>(q[k]));
      }
    }
  return f;
}

std::array<int, 64> Uniform(int q) {
  std::array<int, 64> a;
  a.fill(q);
  return a;
}

// Runs a transform into a tight n x n block (step 1, pitch n).
std::vector<uint8_t> Transform(JpgIdctFn fn, int scale, std::array<MShort, 64>& coef, const std::array<MLong, 64>& deq,
                         MLong last) {
  const int n = Size(scale);
  std::vector<uint8_t> out(n * n, 0xA5);
  MLong workspace[64];
  fn(out.data(), coef.data(), 1, n, deq.data(), 0, last, workspace);
  return out;
}

const JpgIdctFn kPortable[4] = {JpgDQIDCT8, JpgDQIDCT4, JpgDQIDCT2, JpgDQIDCT1};

// ---------------------------------------------------------------------------
// Hand-worked blocks. Worked example for "mirrored": q = 1, c(1,0) = 1 gives
// b = (22725 >> 6) = 355 and (355 x -51) >> 8 = -71, so row 3 of column 0 is
// 0x40000 + 71 before the row pass; c(0,1) = -179 adds (-179 x 22725) >> 6 =
// -63559, and 0x40000 + 71 - 63559 = (128 - 31) x 2048 exactly: 97. A row-3
// term computed as +((355 x 51) >> 8) = +70 would give 96.
struct HandCase {
  const char* name;
  int scale;
  MLong last;
  int q;                          // raw quantiser of every position
  std::vector<std::pair<int, int>> coef;  // natural position, value
  bool hostile;                   // every coefficient +32767 / -32768
  std::vector<uint8_t> expected;  // one value: the whole block
};

const HandCase kHandCases[] = {
    // DC only: (-1024 x 16384) >> 6 = -262144 cancels the level shift;
    // (1016 x 16384) >> 6 + 0x40000 = 255 x 2048; DC 8 gives 129 (and
    // (8 x 64) >> 9 = 1 at 1/8).
    {"dc_min_8", 0, 0, 1, {{0, -1024}}, false, {0}},
    {"dc_min_4", 1, 0, 1, {{0, -1024}}, false, {0}},
    {"dc_min_2", 2, 0, 1, {{0, -1024}}, false, {0}},
    {"dc_min_1", 3, 0, 1, {{0, -1024}}, false, {0}},
    {"dc_max_8", 0, 0, 1, {{0, 1016}}, false, {255}},
    {"dc_max_4", 1, 0, 1, {{0, 1016}}, false, {255}},
    {"dc_max_2", 2, 0, 1, {{0, 1016}}, false, {255}},
    {"dc_max_1", 3, 0, 1, {{0, 1016}}, false, {255}},
    {"dc_8_8", 0, 0, 1, {{0, 8}}, false, {129}},
    {"dc_8_1", 3, 0, 1, {{0, 8}}, false, {129}},
    // A DC-only block whose last position says "unknown" takes the full
    // path and must give the same flat block.
    {"dc_full_path", 0, 63, 1, {{0, 8}}, false, {129}},
    // 1/8: (-3 x 320) >> 9 = -2 (toward minus infinity), 2000 clamps.
    {"dc_floor_1", 3, 0, 5, {{0, -3}}, false, {126}},
    {"dc_clamp_1", 3, 0, 1, {{0, 2000}}, false, {255}},
    // Single vertical AC, p <= 2: b = 3550, terms 3550, 3009, 2010, 708,
    // -708, -2010, -3009, -3550 around 0x40000.
    {"single_ac_8", 0, 2, 1, {{8, 10}}, false,
     {129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129, 129,
      128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
      127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127, 127,
      126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126, 126}},
    {"mirrored_8", 0, 2, 1, {{1, -179}, {8, 1}}, false,
     {97, 101, 110, 121, 134, 145, 154, 159, 97, 101, 110, 121, 134, 145, 154, 159,
      97, 101, 110, 121, 134, 145, 154, 159, 97, 101, 110, 121, 134, 145, 154, 159,
      96, 101, 110, 121, 134, 145, 154, 159, 96, 101, 110, 121, 134, 145, 154, 158,
      96, 101, 110, 121, 134, 145, 154, 158, 96, 101, 110, 121, 134, 145, 154, 158}},
    {"low_corner_8", 0, 9, 2, {{0, -20}, {24, 5}, {9, -7}, {2, 3}}, false,
     {122, 122, 122, 122, 124, 125, 127, 128, 120, 120, 120, 121, 122, 123, 125, 126,
      120, 120, 119, 119, 120, 121, 123, 124, 122, 121, 121, 120, 121, 121, 122, 123,
      125, 124, 123, 123, 122, 123, 123, 124, 127, 126, 125, 124, 123, 123, 123, 123,
      127, 126, 124, 122, 121, 121, 121, 121, 125, 124, 123, 121, 119, 119, 119, 119}},
    {"full_8", 0, 63, 3, {{0, 31}, {1, -12}, {8, 9}, {7, 4}, {56, -3}, {63, 2}, {27, -6}, {36, 5}}, false,
     {136, 136, 144, 144, 147, 139, 148, 154, 137, 140, 143, 139, 145, 149, 152, 147,
      137, 134, 137, 132, 146, 147, 150, 140, 139, 134, 134, 140, 147, 145, 146, 148,
      131, 128, 137, 135, 142, 133, 142, 146, 126, 135, 141, 136, 136, 138, 145, 146,
      126, 129, 136, 129, 136, 136, 143, 139, 134, 126, 127, 132, 142, 139, 140, 139}},
    // Products far beyond 32 bits: the results of 32-bit wrap-around.
    {"wrap_8", 0, 63, 65535, {}, true,
     {0,   255, 0,   255, 0,   255, 0,   255, 255, 0,   255, 0,   255, 0,   255, 0,
      0,   255, 0,   255, 0,   255, 0,   255, 0,   0,   255, 0,   255, 0,   255, 0,
      0,   255, 0,   0,   0,   255, 0,   0,   255, 0,   255, 255, 255, 0,   255, 0,
      0,   255, 0,   0,   0,   255, 0,   0,   255, 0,   255, 0,   0,   0,   255, 0}},
    // The reduced pass of p <= 9 under wrap-around: (x2 x 106) >> 8 is not
    // ((x2 x 362) >> 8) - x2 here, so the complete pass would differ.
    {"wrap_low_8", 0, 9, 65535, {}, true,
     {255, 0,   0,   0,   0,   0,   0,   0,   0, 255, 100, 255, 255, 255, 0,   0,
      255, 0,   0,   0,   0,   0,   0,   0,   0, 255, 0,   255, 0,   255, 0,   255,
      0,   0,   0,   0,   0,   0,   0,   255, 0, 255, 0,   255, 0,   255, 0,   255,
      0,   0,   0,   0,   0,   0,   0,   0,   0, 0,   255, 255, 255, 255, 255, 0}},
    {"sparse_4", 1, 2, 1, {{0, 40}, {1, 12}, {8, -9}}, false,
     {133, 132, 130, 129, 134, 133, 131, 130, 135, 134, 132, 131, 136, 135, 133, 132}},
    {"full_4", 1, 24, 2, {{0, -33}, {3, 7}, {24, -5}, {27, 4}, {9, 6}, {18, -2}}, false,
     {122, 118, 120, 115, 122, 120, 120, 120, 119, 114, 121, 118, 118, 118, 123, 121}},
    {"wrap_4", 1, 24, 65535, {}, true, {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255}},
    // a = 4096, b = -464, c = 695, d = 210 (a, b, c, d as in the 2x2 rule).
    {"pair_2", 2, 4, 1, {{0, 16}, {1, 3}, {8, -2}, {9, 1}}, false, {130, 129, 130, 129}},
    // 32767 x 65535 x 64 wraps to a negative product.
    {"wrap_1", 3, 0, 65535, {}, true, {0}},
};

void PrintTo(const HandCase& c, std::ostream* os) { *os << c.name; }

class IdctHand : public testing::TestWithParam<HandCase> {};

TEST_P(IdctHand, GivesWorkedValues) {
  const HandCase& c = GetParam();
  std::array<MShort, 64> coef{};
  if (c.hostile)
    for (int k = 0; k < 64; ++k) coef[k] = (k & 1) ? -32768 : 32767;
  for (const auto& [pos, value] : c.coef) coef[pos] = static_cast<MShort>(value);
  const std::array<MLong, 64> deq = Factors(c.scale, Uniform(c.q));
  const int n = Size(c.scale);
  std::vector<uint8_t> expected = c.expected;
  if (expected.size() == 1) expected.assign(n * n, expected[0]);
  EXPECT_EQ(Transform(kPortable[c.scale], c.scale, coef, deq, c.last), expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, IdctHand, testing::ValuesIn(kHandCases),
                         [](const testing::TestParamInfo<HandCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The coefficients each path reads are cleared; the others are untouched (a
// caller relies on both: the block is clean for the next one, and layouts
// that keep coefficients outside the read area stay intact).
struct ClearCase {
  int scale;
  MLong last;
  int corner;  // the read area is the corner x corner square ...
  bool three;  // ... or only c(0,0), c(0,1), c(1,0)
};

TEST(Idct, ClearsExactlyWhatItReads) {
  const ClearCase cases[] = {
      {0, 0, 1, false}, {0, 2, 0, true}, {0, 9, 4, false},  {0, 63, 8, false}, {0, -1, 8, false},
      {1, 0, 1, false}, {1, 2, 0, true}, {1, 24, 4, false}, {1, 63, 4, false}, {2, 0, 1, false},
      {2, 4, 2, false}, {3, 0, 1, false}, {3, 63, 1, false},
  };
  const std::array<MLong, 64> ones = [] {
    std::array<MLong, 64> a;
    a.fill(1 << 14);
    return a;
  }();
  size_t count = 0;
  const IdctKernels* variants = zul::IdctVariants(&count);
  for (size_t v = 0; v < count; ++v) {
    if ((variants[v].required & zul::CpuFeaturesEnabled()) != variants[v].required) continue;
    for (const ClearCase& c : cases) {
      SCOPED_TRACE(std::string(variants[v].name) + " scale " + std::to_string(c.scale) + " last " +
                   std::to_string(c.last));
      std::array<MShort, 64> coef;
      for (int k = 0; k < 64; ++k) coef[k] = static_cast<MShort>(k + 1);
      Transform(variants[v].byScale[c.scale], c.scale, coef, ones, c.last);
      for (int k = 0; k < 64; ++k) {
        const int r = k / 8, col = k % 8;
        const bool read = c.three ? (k == 0 || k == 1 || k == 8) : (r < c.corner && col < c.corner);
        EXPECT_EQ(coef[k], read ? 0 : k + 1) << "position " << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Against the definition.

// C(u) cos((2x+1) u pi / 16), C(0) = 1 / sqrt(2).
double Basis(int x, int u) {
  static const auto table = [] {
    std::array<std::array<double, 8>, 8> t;
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) t[i][j] = (j ? 1.0 : std::sqrt(0.5)) * std::cos((2 * i + 1) * j * kPi / 16);
    return t;
  }();
  return table[x][u];
}

// Each output is 128 plus the mean over its cell of the inverse DCT (ITU-T
// T.81 A.3.3) restricted to the frequencies below the reduced size, clamped.
std::vector<double> Model(int scale, const std::array<MShort, 64>& coef, const std::array<int, 64>& q) {
  const int n = Size(scale), cell = 1 << scale;
  std::vector<double> out(n * n);
  for (int oy = 0; oy < n; ++oy)
    for (int ox = 0; ox < n; ++ox) {
      double sum = 0;
      for (int y = oy * cell; y < (oy + 1) * cell; ++y)
        for (int x = ox * cell; x < (ox + 1) * cell; ++x)
          for (int v = 0; v < n; ++v)
            for (int u = 0; u < n; ++u)
              sum += 0.25 * coef[v * 8 + u] * q[v * 8 + u] * Basis(x, u) * Basis(y, v);
      out[oy * n + ox] = std::fmin(255.0, std::fmax(0.0, 128 + sum / (cell * cell)));
    }
  return out;
}

// ITU-T T.81 K.1 luminance table, as a camera at high quality scales it.
std::array<int, 64> CameraQuantisers() {
  static const int k[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  std::array<int, 64> q;
  for (int i = 0; i < 64; ++i) q[i] = std::max(1, k[i] / 4);
  return q;
}

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// A block with coefficients of natural magnitude in zigzag positions 0..last.
std::array<MShort, 64> SaneBlock(std::mt19937& rng, const std::array<int, 64>& q, int last) {
  std::array<MShort, 64> coef{};
  for (int z = 0; z <= last; ++z) {
    const int k = kZigzag[z], u = k % 8, v = k / 8;
    const int range = z == 0 ? 1000 / q[0] : std::max(1, 400 / (q[k] * (1 + u + v)));
    coef[k] = static_cast<MShort>(std::uniform_int_distribution<int>(-range, range)(rng));
  }
  return coef;
}

TEST(Idct, PortableMatchesFloatingPointModel) {
  struct Class {
    int scale;
    int last;        // zigzag positions filled
    double bound;    // largest |ours - model|
  };
  // Results round toward minus infinity and every product is truncated, so
  // ours lies up to a step and a half from the model (a DC-only block less
  // than one step).
  const Class classes[] = {{0, 0, 1.0}, {0, 2, 1.5}, {0, 9, 1.5}, {0, 63, 1.5}, {1, 0, 1.0},
                           {1, 2, 1.5}, {1, 24, 1.5}, {2, 0, 1.0}, {2, 4, 1.5}, {3, 0, 1.0}};
  std::mt19937 rng(7);
  const std::array<int, 64> q = CameraQuantisers();
  for (const Class& c : classes) {
    const std::array<MLong, 64> deq = Factors(c.scale, q);
    double worst = 0;
    for (int i = 0; i < 3000; ++i) {
      std::array<MShort, 64> coef = SaneBlock(rng, q, c.last);
      const std::vector<double> model = Model(c.scale, coef, q);
      const std::vector<uint8_t> ours = Transform(kPortable[c.scale], c.scale, coef, deq, c.last);
      for (size_t j = 0; j < ours.size(); ++j) worst = std::max(worst, std::fabs(ours[j] - model[j]));
    }
    EXPECT_LE(worst, c.bound) << "scale " << c.scale << " last " << c.last;
    std::printf("scale %d last %2d: max error %.3f\n", c.scale, c.last, worst);
  }
}

// ---------------------------------------------------------------------------
// Footprint: sample (x, y) lands at dst + y * pitch + x * step, with row
// doubling also at + pitch / 2; nothing else in the plane changes, and the
// last sample may be the last byte before an inaccessible page.
TEST(Idct, WritesOnlyItsSamples) {
  struct Layout {
    MLong step;
    MLong double_rows;
  };
  const Layout layouts[] = {{1, 0}, {3, 0}, {1, 1}, {2, 1}};
  std::mt19937 rng(11);
  const std::array<int, 64> q = CameraQuantisers();
  size_t count = 0;
  const IdctKernels* variants = zul::IdctVariants(&count);
  for (size_t v = 0; v < count; ++v) {
    if ((variants[v].required & zul::CpuFeaturesEnabled()) != variants[v].required) continue;
    for (int scale = 0; scale < 4; ++scale) {
      for (const Layout& l : layouts) {
        for (MLong last : {0, 2, 9, 63}) {
          SCOPED_TRACE(std::string(variants[v].name) + " scale " + std::to_string(scale) + " step " +
                       std::to_string(l.step) + " doubled " + std::to_string(l.double_rows) + " last " +
                       std::to_string(last));
          const std::array<MLong, 64> deq = Factors(scale, q);
          const std::array<MShort, 64> block = SaneBlock(rng, q, last);
          std::array<MShort, 64> coef = block;
          const std::vector<uint8_t> expected = Transform(kPortable[scale], scale, coef, deq, last);
          const int n = Size(scale);
          const MLong plane_pitch = (n - 1) * l.step + 1 + 5;  // 5 bytes past each row's last sample
          const MLong pitch = l.double_rows ? 2 * plane_pitch : plane_pitch;
          const int plane_rows = l.double_rows ? 2 * n : n;
          // The last sample written is the buffer's last byte.
          const size_t size = static_cast<size_t>(plane_rows - 1) * plane_pitch + (n - 1) * l.step + 1;
          zultest::GuardedBuffer plane(size);
          std::memset(plane.data(), 0xA5, size);
          coef = block;
          variants[v].byScale[scale](plane.data(), coef.data(), l.step, pitch, deq.data(), l.double_rows, last,
                                     nullptr);
          std::vector<uint8_t> want(size, 0xA5);
          for (int y = 0; y < plane_rows; ++y)
            for (int x = 0; x < n; ++x) {
              const int src_row = l.double_rows ? y / 2 : y;
              want[y * plane_pitch + x * l.step] = expected[src_row * n + x];
            }
          EXPECT_EQ(std::vector<uint8_t>(plane.data(), plane.data() + size), want);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Every instruction-set variant against the portable reference, bit for bit,
// on random blocks of every kind: natural, full-range, extreme values, and
// hostile factor tables, for every last-position class and for positions
// the block decoder never stores.
class RandomBlocks {
 public:
  // Fills coef and deq; returns the last position to pass.
  MLong Next(std::array<MShort, 64>& coef, std::array<MLong, 64>& deq) {
    static const MLong kLast[] = {0, 1, 2, 3, 4, 5, 9, 10, 24, 25, 63, 64, 78, -1, 1000, 0x7FFFFFFF};
    static const MShort kExtremes[] = {-32768, 32767, -32767, 0, 1, -1, 1024, -1024, 2047, -2048, 0, 0, 0, 0, 0, 0};
    static const uint32_t kExtremeFactors[] = {0,          1,          16384,      0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                               2065728735, 0x00010000, 0xFFFF0000, 0x0000FFFF, 65535u * 16384u,
                                               0x40000000, 0xC0000000, 3,          16384 * 255, 0x00008000};
    const uint64_t pick = Bits();
    const MLong last = kLast[pick % std::size(kLast)];
    const unsigned kind = (pick >> 8) % 4;
    for (int k = 0; k < 64; ++k) {
      const uint64_t r = Bits();
      switch (kind) {
        case 0:  // natural magnitudes in the zigzag prefix, sane factors
          coef[k] = 0;
          deq[k] = static_cast<MLong>((1 + r % 64) * 16384u);
          break;
        case 1:  // full-range coefficients and factors
          coef[k] = static_cast<MShort>(r);
          deq[k] = static_cast<MLong>(static_cast<uint32_t>(r >> 32));
          break;
        case 2:  // extremes
          coef[k] = kExtremes[r % 16];
          deq[k] = static_cast<MLong>(kExtremeFactors[(r >> 8) % 16]);
          break;
        default:  // the largest quantisers of 16-bit tables
          coef[k] = static_cast<MShort>(static_cast<int>(r % 4096) - 2048);
          deq[k] = static_cast<MLong>(65535u * (16384u + static_cast<uint32_t>(r >> 32) % 15137u));
          break;
      }
    }
    if (kind == 0) {
      const int filled = last >= 0 && last < 64 ? static_cast<int>(last) : 63;
      for (int z = 0; z <= filled; ++z) coef[kZigzag[z]] = static_cast<MShort>(static_cast<int>(Bits() % 801) - 400);
    }
    return last;
  }

 private:
  // SplitMix64: fast and good enough to spread blocks over every class.
  uint64_t Bits() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t state_ = 12345;
};

TEST(Idct, VariantsMatchPortable) {
  size_t count = 0;
  const IdctKernels* variants = zul::IdctVariants(&count);
  const int blocks = kSanitized ? 50000 : 600000;  // per variant and scale
  for (size_t v = 1; v < count; ++v) {
    if ((variants[v].required & zul::CpuFeaturesEnabled()) != variants[v].required) {
      std::printf("%s: not offered by this CPU or masked, skipped\n", variants[v].name);
      continue;
    }
    for (int scale = 0; scale < 4; ++scale) {
      SCOPED_TRACE(std::string(variants[v].name) + " scale " + std::to_string(scale));
      if (variants[v].byScale[scale] == kPortable[scale]) continue;  // shares the portable code
      RandomBlocks gen;
      const int n = Size(scale);
      int failures = 0;
      for (int i = 0; i < blocks && failures < 5; ++i) {
        std::array<MShort, 64> coef_a, coef_b;
        std::array<MLong, 64> deq;
        const MLong last = gen.Next(coef_a, deq);
        coef_b = coef_a;
        const std::array<MShort, 64> before = coef_a;
        uint8_t out_a[64], out_b[64];
        std::memset(out_a, 0x5A, sizeof(out_a));
        std::memset(out_b, 0x5A, sizeof(out_b));
        kPortable[scale](out_a, coef_a.data(), 1, n, deq.data(), 0, last, nullptr);
        variants[v].byScale[scale](out_b, coef_b.data(), 1, n, deq.data(), 0, last, nullptr);
        if (std::memcmp(out_a, out_b, sizeof(out_a)) != 0 || coef_a != coef_b) {
          ++failures;
          std::string dump = "block " + std::to_string(i) + " last " + std::to_string(last) + "\n coef:";
          for (int k = 0; k < 64; ++k) dump += " " + std::to_string(before[k]);
          dump += "\n deq:";
          for (int k = 0; k < 64; ++k) dump += " " + std::to_string(deq[k]);
          ADD_FAILURE() << dump;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------
TEST(Idct, SelectionFollowsTheEnabledSets) {
  size_t count = 0;
  const IdctKernels* variants = zul::IdctVariants(&count);
  ASSERT_GE(count, 1u);
  EXPECT_STREQ(variants[0].name, "portable");
  EXPECT_STREQ(zul::SelectIdctKernels(0).name, "portable");
  // The widest variant whose sets are all present.
  const uint32_t all = ~0u;
  EXPECT_STREQ(zul::SelectIdctKernels(all).name, variants[count - 1].name);
  for (size_t v = 0; v < count; ++v) {
    const IdctKernels chosen = zul::SelectIdctKernels(variants[v].required);
    EXPECT_EQ(chosen.required & ~variants[v].required, 0u) << variants[v].name;
  }

  // ZUL_SIMD_MASK switches sets off for every job created afterwards.
  const char* old = std::getenv("ZUL_SIMD_MASK");
  const std::string saved = old ? old : "";
  setenv("ZUL_SIMD_MASK", "0xffffffff", 1);
  EXPECT_STREQ(zul::SelectIdctKernels(zul::CpuFeaturesEnabled()).name, "portable");
  setenv("ZUL_SIMD_MASK", std::to_string(zul::kCpuAvx2).c_str(), 1);
  EXPECT_EQ(zul::SelectIdctKernels(zul::CpuFeaturesEnabled()).required & zul::kCpuAvx2, 0u);
  if (old)
    setenv("ZUL_SIMD_MASK", saved.c_str(), 1);
  else
    unsetenv("ZUL_SIMD_MASK");
}

}  // namespace
