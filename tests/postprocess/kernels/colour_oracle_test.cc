// Exhaustive colour oracle: every (y, u, v) of the cube through the engine's
// dispatched kernels (one 1:1 I444 job, automatic blocks) into every 16-, 24-
// and 32-bit layout the kernels serve, at every instruction-set level, against
// this file's own transcription of the conversion formulas (64-bit tables,
// packed 32-bit arithmetic, clamp tables). Jobs outside the packed range go
// to the generic path, which must equal the unpacked formulas with real
// clamping. RGB to YUV is exhaustive the same way. Float BT.601/709 bounds
// the fixed-point error over the nominal range.
//
// Under AddressSanitizer a 512x512 sample of the cube (every y, u and v
// value, a spread of combinations) keeps the run short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu_features_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "tests/support/sanitized.h"
#include "zul/mpp.h"

namespace {

using zultest::kSanitized;

// Side of the square image holding the cube (or its sample).
constexpr int kSide = kSanitized ? 512 : 4096;
constexpr int64_t kPixels = int64_t(kSide) * kSide;
constexpr int64_t kStride = (int64_t(1) << 24) / kPixels;

// Cube point of pixel n: the whole cube in order, or every kStride-th point
// shifted by n mod kStride so that all low bits still vary.
uint32_t CubePoint(int64_t n) { return uint32_t(n * kStride + n % kStride); }

// ---- The formulas, transcribed -------------------------------------------

// YUV to RGB, 16.16: G, c_VR, c_VG, c_UB, c_UG, o_R, o_G, o_B, indexed by
// the colour standard code (0 BT.601 limited, 1 BT.601 full, 2 BT.709
// limited, 3 BT.709 full).
const int64_t kToRgb[4][8] = {
    {76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517},
    {65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613},
    {76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401},
    {65536, 103206, 30677, 121609, 12275, 13210380, 5497894, 15565901},
};
// RGB to YUV, 16.16: c_RY, c_GY, c_BY, c_RU, c_GU, c_BU (= c_RV), c_GV, c_BV.
const int32_t kToYuv[4][8] = {
    {16763, 32910, 6391, 9676, 18999, 28672, 24012, 4663},
    {19595, 38470, 7471, 11058, 21710, 32768, 27439, 5329},
    {11921, 40095, 4050, 6573, 22099, 28672, 26044, 2629},
    {13933, 46871, 4732, 7510, 25258, 32768, 29766, 3005},
};

// round(|f| |x| / 256), half up on the magnitude, with the sign of f x.
int64_t Mul(int64_t f, int64_t x) {
  const int64_t m = (std::llabs(f) * std::llabs(x) + 128) / 256;
  return (f < 0) == (x < 0) || m == 0 ? m : -m;
}

struct Adjust {
  int32_t b = 0, k = 0, s = 0;
};

// The YUV-to-RGB table of one standard and target width, in 64 bits, with
// the packed 32-bit words built from it.
struct RgbTable {
  bool is16;
  int64_t y[256], uHigh[256], uLow[256], vHigh[256], vLow[256];
  uint32_t py[256], pu[256], pv[256];
  uint8_t clamp[1280];  // 8-bit: i - 512; 16-bit: 5-bit at 0, 6-bit at 160

  RgbTable(uint32_t standard, bool sixteen, Adjust a) : is16(sixteen) {
    const int64_t* c = kToRgb[standard];
    const int64_t k = a.k < 0 ? a.k >> 1 : a.k;
    const int64_t s = a.s < 0 ? a.s >> 1 : a.s;
    auto contrast = [&](int64_t x) { return Mul(256 + 4 * k, x); };
    auto saturate = [&](int64_t x) { return Mul(256 + 4 * s, x); };
    auto pivot = [&](int64_t o, int64_t co) {
      const int64_t o1 = o - 2 * s * co;
      return o1 + Mul(-4 * k, 0x800000 - o1);
    };
    const int64_t g = c[0];
    const int64_t slope = contrast(g);
    const int64_t vr = contrast(saturate(c[1])), vg = contrast(saturate(c[2]));
    const int64_t ub = contrast(saturate(c[3])), ug = contrast(saturate(c[4]));
    const int64_t offR = pivot(g * a.b - c[5], c[1]);
    const int64_t offG = pivot(g * a.b + c[6] + 0x8000, -(c[2] + c[4]));
    const int64_t offB = pivot(g * a.b - c[7], c[3]);
    const int64_t bias8 = 512LL * 65536, bias5 = 64LL * 65536 * 8, bias6 = 288LL * 65536 * 4;
    const int64_t biasRB = is16 ? bias5 : bias8, biasG = is16 ? bias6 : bias8;
    for (int64_t i = 0; i < 256; ++i) {
      y[i] = 16 * i * slope;
      uHigh[i] = (biasRB + offB + 0x8000 + i * ub) >> 12;
      uLow[i] = (-i * ug) >> 12;
      vHigh[i] = (biasRB + offR + 0x8000 + i * vr) >> 12;
      vLow[i] = (biasG + offG - i * vg) >> 12;
      py[i] = uint32_t(y[i]);
      pu[i] = (uint32_t(uHigh[i]) << 16) + (uint32_t(uLow[i]) & 0xFFFF);
      pv[i] = (uint32_t(vHigh[i]) << 16) + (uint32_t(vLow[i]) & 0xFFFF);
    }
    for (int i = 0; i < 1280; ++i) clamp[i] = uint8_t(std::min(255, std::max(0, i - 512)));
    if (is16) {
      for (int i = 0; i < 160; ++i) clamp[i] = uint8_t(std::min(31, std::max(0, i - 64)));
      for (int i = 0; i < 320; ++i) clamp[160 + i] = uint8_t(std::min(63, std::max(0, i - 128)));
    }
  }

  // Packed arithmetic through the clamp tables; false when an index leaves
  // its table (the formulas then do not apply).
  bool Packed(uint32_t yi, uint32_t ui, uint32_t vi, uint8_t rgb[3]) const {
    const uint32_t yt = py[yi], ut = pu[ui], vt = pv[vi];
    const uint32_t sums[3] = {vt + yt, ((ut + vt) << 16) + yt, ut + yt};
    for (int ch = 0; ch < 3; ++ch) {
      uint32_t idx;
      if (!is16) {
        idx = sums[ch] >> 20;
        if (idx >= 1280) return false;
      } else if (ch == 1) {
        idx = sums[ch] >> 22;
        if (idx < 160 || idx >= 480) return false;
      } else {
        idx = sums[ch] >> 23;
        if (idx >= 160) return false;
      }
      rgb[ch] = clamp[idx];
    }
    return true;
  }

  // The same sums unpacked in 64 bits, clamped to the channel range.
  void Unpacked(uint32_t yi, uint32_t ui, uint32_t vi, uint8_t rgb[3]) const {
    const int64_t sums[3] = {vHigh[vi] * 65536 + (vLow[vi] & 0xFFFF) + y[yi],
                             (uLow[ui] + vLow[vi]) * 65536 + y[yi],
                             uHigh[ui] * 65536 + (uLow[ui] & 0xFFFF) + y[yi]};
    for (int ch = 0; ch < 3; ++ch) {
      int64_t v, hi;
      if (!is16) {
        v = (sums[ch] >> 20) - 512;
        hi = 255;
      } else if (ch == 1) {
        v = (sums[ch] >> 22) - 288;
        hi = 63;
      } else {
        v = (sums[ch] >> 23) - 64;
        hi = 31;
      }
      rgb[ch] = uint8_t(std::min(hi, std::max<int64_t>(0, v)));
    }
  }
};

// Target layouts: bytes per pixel and how (r, g, b, spare) are stored.
struct Target {
  uint32_t id;
  const char* name;
  int bytes;
};
const Target kTargets[] = {
    {MPAF_RGB16_R5G6B5, "RGB16_R5G6B5", 2}, {MPAF_RGB16_B5G6R5, "RGB16_B5G6R5", 2},
    {MPAF_RGB24_R8G8B8, "RGB24_R8G8B8", 3}, {MPAF_RGB24_B8G8R8, "RGB24_B8G8R8", 3},
    {MPAF_RGB32_R8G8B8, "RGB32_R8G8B8", 4}, {MPAF_RGB32_R8G8B8A8, "RGB32_R8G8B8A8", 4},
};

void Store(uint32_t id, const uint8_t rgb[3], uint8_t spare, uint8_t* out) {
  const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
  switch (id) {
    case MPAF_RGB16_R5G6B5: {
      const uint32_t w = (uint32_t(r) << 11) | (uint32_t(g) << 5) | b;
      out[0] = uint8_t(w);
      out[1] = uint8_t(w >> 8);
      break;
    }
    case MPAF_RGB16_B5G6R5: {
      const uint32_t w = (uint32_t(b) << 11) | (uint32_t(g) << 5) | r;
      out[0] = uint8_t(w);
      out[1] = uint8_t(w >> 8);
      break;
    }
    case MPAF_RGB24_R8G8B8:
      out[0] = b, out[1] = g, out[2] = r;
      break;
    case MPAF_RGB24_B8G8R8:
      out[0] = r, out[1] = g, out[2] = b;
      break;
    case MPAF_RGB32_R8G8B8:
      out[0] = b, out[1] = g, out[2] = r, out[3] = spare;
      break;
    default:  // MPAF_RGB32_R8G8B8A8
      out[0] = spare, out[1] = b, out[2] = g, out[3] = r;
      break;
  }
}

// ---- Running the engine ------------------------------------------------

// ZUL_SIMD_MASK values giving each instruction-set level (added to any mask
// already in the environment), newest first.
struct Level {
  const char* name;
  uint32_t mask;
};
const Level kLevels[] = {
    {"all", 0},
    {"ssse3", zul::kCpuAvx2 | zul::kCpuSse41},
    {"sse2", zul::kCpuAvx2 | zul::kCpuSse41 | zul::kCpuSsse3},
    {"portable", 0xFFFFFFFFu},
};

// Sets ZUL_SIMD_MASK for the jobs created in its lifetime.
class SimdMask {
 public:
  explicit SimdMask(uint32_t mask) {
    const char* old = std::getenv("ZUL_SIMD_MASK");
    had_ = old != nullptr;
    if (had_) old_ = old;
    const uint32_t base = had_ ? uint32_t(std::strtoul(old, nullptr, 0)) : 0u;
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%x", base | mask);
    setenv("ZUL_SIMD_MASK", buf, 1);
  }
  ~SimdMask() {
    if (had_)
      setenv("ZUL_SIMD_MASK", old_.c_str(), 1);
    else
      unsetenv("ZUL_SIMD_MASK");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// The levels that differ on this machine (and under the mask already in
// the environment).
std::vector<Level> Levels();

struct Planes {
  std::vector<uint8_t> p[3];
  MByte* plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};
};

// 1:1 job of the adapter's kind (automatic blocks) over a whole image of
// kSide x rows. Returns false when the job cannot be made; *wide receives the
// job's flag.
bool RunJob(uint32_t srcId, Planes& src, uint32_t dstId, Planes& dst, Adjust a, uint32_t alpha,
         bool* wide, int rows = kSide) {
  MPIXELINFO d{dstId, MDWord(kSide), MDWord(rows), nullptr};
  MPIXELINFO s{srcId, MDWord(kSide), MDWord(rows), nullptr};
  MPPPARAM prm{};
  prm.dwResampleMode = 2;
  prm.dwStripMode = 5;
  prm.dwBlockMode = 256;
  prm.dwAlpha = alpha;
  prm.lBrightness = a.b;
  prm.lContrast = a.k;
  prm.lSaturation = a.s;
  MPPHandle h = nullptr;
  if (MPPCreate(&d, &s, &prm, &h) != MPP_OK) return false;
  if (wide != nullptr) *wide = zul::pp::HandleJob(h, 0)->bWide != 0;
  const MRESULT r = MPProcess(h, dst.plane, nullptr, dst.pitch, src.plane, src.pitch);
  MPPDestroy(h);
  return r == MPP_OK;
}

std::vector<Level> Levels() {
  std::vector<Level> out;
  std::vector<uint32_t> seen;
  for (const Level& level : kLevels) {
    SimdMask mask(level.mask);
    const uint32_t sets = zul::CpuFeaturesEnabled();
    if (std::find(seen.begin(), seen.end(), sets) != seen.end()) continue;
    seen.push_back(sets);
    out.push_back(level);
  }
  return out;
}

Planes I444Cube() {
  Planes c;
  for (int p = 0; p < 3; ++p) {
    c.p[p].resize(size_t(kPixels));
    c.plane[p] = c.p[p].data();
    c.pitch[p] = kSide;
  }
  for (int64_t n = 0; n < kPixels; ++n) {
    const uint32_t q = CubePoint(n);
    c.p[0][size_t(n)] = uint8_t(q);
    c.p[1][size_t(n)] = uint8_t(q >> 8);
    c.p[2][size_t(n)] = uint8_t(q >> 16);
  }
  return c;
}

Planes Packed(int bytes, int rows = kSide) {
  Planes c;
  c.p[0].assign(size_t(kSide) * size_t(rows) * size_t(bytes), 0);
  c.plane[0] = c.plane[1] = c.plane[2] = c.p[0].data();
  c.pitch[0] = c.pitch[1] = c.pitch[2] = kSide * bytes;
  return c;
}

std::string Where(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int bytes,
                  bool rgbSource) {
  size_t i = 0;
  while (i < got.size() && got[i] == want[i]) ++i;
  if (i == got.size()) return "same";
  const int64_t n = int64_t(i) / bytes;
  const uint32_t q = CubePoint(n);
  char buf[160];
  std::snprintf(buf, sizeof buf, "first difference at pixel %lld (%s %u,%u,%u): byte %d is %d, expected %d",
                static_cast<long long>(n), rgbSource ? "b,g,r" : "y,u,v", q & 255, (q >> 8) & 255,
                q >> 16, int(i % size_t(bytes)), got[i], want[i]);
  return buf;
}

// Every target, standard and level; adjusted jobs on two targets each.
TEST(ColourOracle, YuvToRgbEqualsTheFormulasAtEveryLevel) {
  Planes cube = I444Cube();
  Planes out16 = Packed(2), out24 = Packed(3), out32 = Packed(4);
  struct Case {
    Adjust a;
    std::vector<uint32_t> targets;  // empty: all
    int standard;                   // -1: all
  };
  const Case cases[] = {
      {{}, {}, -1},
      {{30, 0, 0}, {MPAF_RGB32_R8G8B8, MPAF_RGB16_R5G6B5}, 0},
      {{0, 20, -40}, {MPAF_RGB24_B8G8R8, MPAF_RGB16_B5G6R5}, 3},
      {{-20, -30, 24}, {MPAF_RGB32_R8G8B8A8, MPAF_RGB24_R8G8B8}, 1},
  };
  const uint32_t alpha = 300;  // stored as 255
  for (const Case& c : cases)
    for (uint32_t standard = 0; standard < 4; ++standard)
      for (const Target& t : kTargets) {
        if (c.standard >= 0 && uint32_t(c.standard) != standard) continue;
        if (!c.targets.empty() &&
            std::find(c.targets.begin(), c.targets.end(), t.id) == c.targets.end())
          continue;
        SCOPED_TRACE(std::string(t.name) + " standard " + std::to_string(standard) + " adjust " +
                     std::to_string(c.a.b) + "," + std::to_string(c.a.k) + "," +
                     std::to_string(c.a.s));
        const RgbTable table(standard, t.bytes == 2, c.a);
        std::vector<uint8_t> want(size_t(kPixels) * size_t(t.bytes));
        for (int64_t n = 0; n < kPixels; ++n) {
          const uint32_t q = CubePoint(n);
          uint8_t rgb[3];
          ASSERT_TRUE(table.Packed(q & 255, (q >> 8) & 255, q >> 16, rgb))
              << "a non-wide job left the clamp tables at " << q;
          Store(t.id, rgb, 255, &want[size_t(n) * size_t(t.bytes)]);
        }
        const uint32_t srcId = MPAF_I444 | (standard << 12);
        Planes& out = t.bytes == 2 ? out16 : t.bytes == 3 ? out24 : out32;
        for (const Level& level : Levels()) {
          SCOPED_TRACE(level.name);
          SimdMask mask(level.mask);
          std::memset(out.p[0].data(), 0x5A, out.p[0].size());
          bool wide = true;
          ASSERT_TRUE(RunJob(srcId, cube, t.id, out, c.a, alpha, &wide));
          ASSERT_FALSE(wide);
          ASSERT_TRUE(out.p[0] == want) << Where(out.p[0], want, t.bytes, false);
        }
      }
}

// Jobs outside the packed range (the kernels decline them) are produced by
// the generic path from the unpacked formulas with real clamping.
TEST(ColourOracle, WideJobsEqualTheUnpackedFormulas) {
  Planes cube = I444Cube();
  const Adjust wide[] = {{0, 128, 0}, {0, 0, 128}, {-128, 100, 100}};
  for (const Adjust& a : wide)
    for (uint32_t standard : {0u, 3u})
      for (const Target& t : {kTargets[0], kTargets[4]}) {
        SCOPED_TRACE(std::string(t.name) + " standard " + std::to_string(standard) + " adjust " +
                     std::to_string(a.b) + "," + std::to_string(a.k) + "," + std::to_string(a.s));
        const RgbTable table(standard, t.bytes == 2, a);
        // A sample is enough here: every y, u and v, 1/16 of the cube.
        const int rows = kSide / 16;
        Planes src;
        for (int p = 0; p < 3; ++p) {
          src.plane[p] = cube.plane[p];
          src.pitch[p] = kSide * 16;  // every 16th row of the cube
        }
        Planes out = Packed(t.bytes);
        bool isWide = false;
        ASSERT_TRUE(RunJob(MPAF_I444 | (standard << 12), src, t.id, out, a, 17, &isWide, rows));
        ASSERT_TRUE(isWide);
        for (int64_t row = 0; row < rows; ++row)
          for (int64_t x = 0; x < kSide; ++x) {
            const uint32_t q = CubePoint(row * 16 * kSide + x);
            uint8_t rgb[3], want[4];
            table.Unpacked(q & 255, (q >> 8) & 255, q >> 16, rgb);
            Store(t.id, rgb, 17, want);
            const uint8_t* got = &out.p[0][size_t(row * kSide + x) * size_t(t.bytes)];
            ASSERT_EQ(0, std::memcmp(got, want, size_t(t.bytes)))
                << "y,u,v " << (q & 255) << "," << ((q >> 8) & 255) << "," << (q >> 16);
          }
      }
}

// RGB to YUV: every (r, g, b) of 24-bit pixels and every 16-bit pixel into
// I444 of each standard, at every level, against T0..T7.
TEST(ColourOracle, RgbToYuvEqualsTheTables) {
  Planes rgb = Packed(3);
  for (int64_t n = 0; n < kPixels; ++n) {
    const uint32_t q = CubePoint(n);
    std::memcpy(&rgb.p[0][size_t(n) * 3], &q, 3);  // bytes b, g, r
  }
  // Every 16-bit pixel once, in kSide x rows16.
  const int rows16 = (1 << 16) / kSide;
  Planes rgb16 = Packed(2, rows16);
  for (int64_t n = 0; n < int64_t(kSide) * rows16; ++n) {
    rgb16.p[0][size_t(n) * 2] = uint8_t(n);
    rgb16.p[0][size_t(n) * 2 + 1] = uint8_t(n >> 8);
  }
  Planes out = I444Cube();
  for (uint32_t standard = 0; standard < 4; ++standard) {
    const int32_t* c = kToYuv[standard];
    int32_t T[8][256];
    for (int32_t i = 0; i < 256; ++i) {
      T[0][i] = i * c[0] + ((standard & 1) ? 0 : 16 << 16);
      T[1][i] = i * c[1];
      T[2][i] = i * c[2];
      T[3][i] = -i * c[3];
      T[4][i] = -i * c[4];
      T[5][i] = (128 << 16) + i * c[5];
      T[6][i] = -i * c[6];
      T[7][i] = -i * c[7];
    }
    for (int bits : {24, 16}) {
      SCOPED_TRACE("standard " + std::to_string(standard) + " source bits " + std::to_string(bits));
      const int rows = bits == 24 ? kSide : rows16;
      const int64_t pixels = int64_t(kSide) * rows;
      std::vector<uint8_t> want(size_t(pixels) * 3);
      for (int64_t n = 0; n < pixels; ++n) {
        uint32_t r, g, b;
        if (bits == 24) {
          const uint32_t q = CubePoint(n);
          b = q & 255, g = (q >> 8) & 255, r = q >> 16;
        } else {
          const uint32_t w = uint32_t(n) & 0xFFFF;
          r = (w >> 11) << 3, g = ((w >> 5) & 63) << 2, b = (w & 31) << 3;
        }
        want[size_t(n)] = uint8_t((T[0][r] + T[1][g] + T[2][b]) >> 16);
        want[size_t(pixels + n)] = uint8_t((T[3][r] + T[4][g] + T[5][b]) >> 16);
        want[size_t(2 * pixels + n)] = uint8_t((T[5][r] + T[6][g] + T[7][b]) >> 16);
      }
      for (const Level& level : Levels()) {
        SCOPED_TRACE(level.name);
        SimdMask mask(level.mask);
        for (int p = 0; p < 3; ++p) std::memset(out.p[p].data(), 0x5A, out.p[p].size());
        ASSERT_TRUE(RunJob(bits == 24 ? MPAF_RGB24_R8G8B8 : MPAF_RGB16_R5G6B5, bits == 24 ? rgb : rgb16,
                           MPAF_I444 | (standard << 12), out, {}, 0, nullptr, rows));
        for (int p = 0; p < 3; ++p) {
          const bool same =
              std::memcmp(out.p[p].data(), &want[size_t(p * pixels)], size_t(pixels)) == 0;
          ASSERT_TRUE(same) << "plane " << p;
        }
      }
    }
  }
}

// Float BT.601 and BT.709 over the nominal range (limited: Y 16..235, U and
// V 16..240; full: everything): every channel of the 32-bit output within 2.
TEST(ColourOracle, CloseToTheFloatModel) {
  Planes cube = I444Cube();
  for (uint32_t standard = 0; standard < 4; ++standard) {
    const double kr = standard < 2 ? 0.299 : 0.2126, kb = standard < 2 ? 0.114 : 0.0722;
    const bool full = (standard & 1) != 0;
    Planes out = Packed(4);
    ASSERT_TRUE(RunJob(MPAF_I444 | (standard << 12), cube, MPAF_RGB32_R8G8B8, out, {}, 255, nullptr));
    double worst = 0;
    for (int64_t n = 0; n < kPixels; ++n) {
      const uint32_t q = CubePoint(n);
      const int y = int(q & 255), u = int((q >> 8) & 255), v = int(q >> 16);
      if (!full && (y < 16 || y > 235 || u < 16 || u > 240 || v < 16 || v > 240)) continue;
      const double yy = full ? y : (y - 16) * 255.0 / 219.0;
      const double pb = (u - 128) * (full ? 1.0 : 255.0 / 224.0);
      const double pr = (v - 128) * (full ? 1.0 : 255.0 / 224.0);
      const double r = yy + 2 * (1 - kr) * pr;
      const double b = yy + 2 * (1 - kb) * pb;
      const double g = (yy - kr * r - kb * b) / (1 - kr - kb);
      const double f[3] = {b, g, r};
      for (int ch = 0; ch < 3; ++ch) {
        const double e = std::fabs(std::min(255.0, std::max(0.0, f[ch])) -
                                   out.p[0][size_t(n) * 4 + size_t(ch)]);
        worst = std::max(worst, e);
      }
    }
    std::printf("standard %u: largest channel error against float %.3f\n", standard, worst);
    EXPECT_LE(worst, 2.0) << "standard " << standard;
  }
}

}  // namespace
