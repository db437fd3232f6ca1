// The row primitives through each instruction-set level's table give the
// bytes of the portable forms (the empty table), on runs long and short
// enough to cover whole vectors, half vectors and tails.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_features_internal.h"
#include "postprocess/rows/rows_internal.h"

namespace {

using zul::pp::RowFns;

// The seed fixes the bytes, so the run under test and the portable run it is compared with read
// identical input, and a failure repeats on the next start.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

// One primitive run on fixed inputs into a fresh target (`n` samples).
struct Case {
  const char* name;
  // The result is the whole target buffer, including any bytes the primitive is not meant to
  // touch. They start from the same fill in both runs, so a stray write by one level shows up as a
  // mismatch.
  std::function<std::vector<uint8_t>(const RowFns&, int n)> run;
};

constexpr int kLong = 200;  // the longest run; inputs hold twice that
// The 32-bit pixel cases set the size: at the longest run they read 4 * 200 bytes from a start of
// up to 5, so 805 of these 864. A case with a larger offset or a longer run must still fit.
const std::vector<uint8_t> kA = Noise(4 * kLong + 64, 1), kB = Noise(4 * kLong + 64, 2);

// Column tables for the gathering and blending rows: enlarging, reducing
// (one window and two windows per group) and with jumps wider than a window.
std::vector<ptrdiff_t> Offsets(int n, int kind) {
  // The extra entry lets BlendWindows use the table shifted by one as its right-hand neighbours.
  std::vector<ptrdiff_t> o(size_t(n) + 1);
  // The kinds differ in how far 16 outputs reach: output 15 reads offset 9 for kind 0, 26 for kind
  // 1 and 45 for kind 2. Kind 3 also steps backwards, from 51 at i = 17 to 18 at i = 18.
  for (int i = 0; i <= n; ++i)
    o[size_t(i)] = kind == 0   ? (i * 5) / 8
                   : kind == 1 ? (i * 7) / 4
                   : kind == 2 ? 3 * i
                               : (i % 17 == 0 ? 3 * i : i);
  return o;
}

std::vector<int32_t> Weights(int n) {
  std::vector<int32_t> w(static_cast<size_t>(n));
  // The mask keeps weights in 0 to 65535 and scatters them: i = 0, 1, 2 give 0, 40503, 15470.
  for (int i = 0; i < n; ++i) w[size_t(i)] = int32_t((uint32_t(i) * 40503u) & 0xFFFF);
  return w;
}

// A packed YUV-to-RGB table of BT.601 limited range (gain 76605,
// coefficients 105048, 53510, 132796, 25788 and offsets 14671780, 8924535,
// 18223517, unadjusted) for a target of channel widths w and positions pos
// (red, green, blue) in `bytes`-byte pixels, with alpha 200.
struct Pack {
  // The pointers in p refer to the arrays of this same object, so a Pack must stay where it was
  // built. A copy would still point into the original.
  uint32_t y[256], u[256], v[256];
  int32_t line[4][2];
  zul::pp::RgbPack p;
  zul::pp::RgbRowConsts lanes;

  Pack(int bytes, const int (&w)[3], const int (&pos)[3]) {
    int64_t bias[3];
    // The bias keeps channel sums above zero, so they can be shifted as unsigned numbers. It is
    // 512 in 8-bit units, or 1152 for a 6-bit channel of a 16-bit pixel, and must match the value
    // that `zero` takes off again.
    for (int c = 0; c < 3; ++c) bias[c] = bytes == 2 && w[c] == 6 ? 288LL * 65536 * 4 : 512LL * 65536;
    // Each row is an offset and a slope over the chroma byte: blue from U, green from U, red from
    // V, green from V. Green gets its bias and its rounding half (0x8000) once, in the V row,
    // because its two parts are added.
    const int64_t a[4][2] = {{bias[2] - 18223517 + 0x8000, 132796},
                             {0, -25788},
                             {bias[0] - 14671780 + 0x8000, 105048},
                             {bias[1] + 8924535 + 0x8000, -53510}};
    // These are the same offsets and slopes that `half` evaluates below, so the tables and the
    // lines describe one conversion.
    for (int h = 0; h < 4; ++h)
      for (int k = 0; k < 2; ++k) line[h][k] = int32_t(a[h][k]);
    for (int64_t i = 0; i < 256; ++i) {
      // Dropping 12 of the 16 fraction bits leaves 4, which fits a biased channel into 16 bits.
      // Green from U is negative for i > 0 and wraps: i = 255 gives -1606, stored as 63930. Adding
      // the V part modulo 65536 brings it back.
      auto half = [&](int h) { return uint32_t((a[h][0] + i * a[h][1]) >> 12) & 0xFFFFu; };
      // The factor 16 puts luma on the scale of a chroma half in the upper 16 bits. With Y 16 and
      // U 128, blue is (19610880 + (7900 << 16)) >> 20 = 512, and less the `zero` of 512 that is
      // 0, black.
      y[i] = uint32_t(16 * i * 76605);
      u[i] = half(0) << 16 | half(1);
      v[i] = half(2) << 16 | half(3);
    }
    p.y = y;
    p.u = u;
    p.v = v;
    p.line = line;
    uint32_t posSum = 0;
    for (int c = 0; c < 3; ++c) {
      // Narrow channels lose their low bits in the same shift, so `zero` shrinks with them: 5 bits
      // give shift 23, zero 64 and max 31, and 6 bits in a 16-bit pixel give shift 22, zero 288
      // and max 63.
      const int drop = 8 - w[c];
      p.shift[c] = uint32_t(20 + drop);
      p.zero[c] = (bytes == 2 && w[c] == 6 ? 1152 : 512) >> drop;
      p.max[c] = (1 << w[c]) - 1;
      p.pos[c] = uint32_t(pos[c]);
      posSum += uint32_t(pos[c]);
    }
    // The four byte positions 0, 8, 16 and 24 add up to 48, so 48 less the three used is the free
    // one: 24 for {16, 8, 0}, and 0 for {24, 16, 8}.
    p.spare = bytes == 4 ? 200u << (48 - posSum) : 0;
    // This comes last because it is given the finished p. A null `lanes` records that the
    // constants could not be made for this table.
    p.lanes = zul::pp::MakeRgbRowConsts(p, bytes, &lanes) ? &lanes : nullptr;
  }
};

std::vector<Case> Cases() {
  using zul::pp::GatherGroup;
  // The lambdas run after the loops below have ended, so they capture the loop variables by value.
  std::vector<Case> c;
  c.push_back({"ReverseCopy", [](const RowFns& f, int n) {
                 std::vector<uint8_t> d(static_cast<size_t>(n));
                 // The source pointer starts n bytes in, leaving at least n readable bytes on
                 // either side of it.
                 zul::pp::ReverseCopy(d.data(), kA.data() + n, n, f);
                 return d;
               }});
  c.push_back({"InterleavePair", [](const RowFns& f, int n) {
                 std::vector<uint8_t> d(2 * size_t(n));
                 zul::pp::InterleavePair(d.data(), 2, kA.data(), kB.data(), 1, n, f);
                 return d;
               }});
  c.push_back({"SplitPair", [](const RowFns& f, int n) {
                 std::vector<uint8_t> d(2 * size_t(n));
                 zul::pp::SplitPair(d.data(), d.data() + n, 1, kA.data(), 2, n, f);
                 return d;
               }});
  c.push_back({"PackYuyv", [](const RowFns& f, int n) {
                 // The two spare bytes leave room for a complete last pair when n is odd.
                 std::vector<uint8_t> d(2 * size_t(n) + 2, 0x5A);
                 zul::pp::PackYuyv(d.data(), kA.data(), kB.data(), kB.data() + kLong, n, f);
                 return d;
               }});
  for (int rows : {8, 16, 5}) {
    for (int step : {1, -1}) {
      c.push_back({"TransposeRows", [rows, step](const RowFns& f, int n) {
                     const uint8_t* s[16];
                     for (int j = 0; j < rows; ++j) s[j] = kA.data() + j * 37;
                     std::vector<uint8_t> d(size_t(n) * 16);
                     // A negative step fills each target row from right to left, so the start is
                     // the column of the last source row: 4 for five rows.
                     uint8_t* p = d.data() + (step < 0 ? rows - 1 : 0);
                     zul::pp::TransposeRows(s, rows, n, p, 16, step, f);
                     return d;
                   }});
    }
  }
  for (int step : {2, -2}) {
    c.push_back({"TransposeRowPairs", [step](const RowFns& f, int n) {
                   const uint8_t* a[8];
                   const uint8_t* b[8];
                   for (int j = 0; j < 8; ++j) a[j] = kA.data() + j * 41, b[j] = kB.data() + j * 43;
                   std::vector<uint8_t> d(size_t(n) * 16);
                   zul::pp::TransposeRowPairs(a, b, 8, n, d.data() + (step < 0 ? 14 : 0), 16, step,
                                              f);
                   return d;
                 }});
    for (bool swap : {false, true}) {
      c.push_back({"TransposePairRows", [step, swap](const RowFns& f, int n) {
                     const uint8_t* s[8];
                     // The rows start 50 bytes apart and overlap, which is harmless for input. The
                     // last one ends at 350 + 400 = 750.
                     for (int j = 0; j < 8; ++j) s[j] = kA.data() + j * 2 * kLong / 8;
                     std::vector<uint8_t> d(size_t(n) * 16);
                     zul::pp::TransposePairRows(s, 8, n, d.data() + (step < 0 ? 14 : 0), 16, step,
                                                swap, f);
                     return d;
                   }});
    }
  }
  // Byte maps of 24- and 32-bit pixels: the same order, red and blue
  // exchanged, the spare byte moved, the alpha filled in.
  const struct {
    // Target and source bytes per pixel. 0xFF occurs only in maps from 3 to 4 bytes, where the
    // source has no fourth byte to take.
    int db, sb;
    uint8_t m[4];
  } maps[] = {{4, 4, {0, 1, 2, 3}}, {4, 4, {2, 1, 0, 3}}, {4, 4, {3, 0, 1, 2}},
              {4, 3, {0, 1, 2, 0xFF}}, {4, 3, {0xFF, 2, 1, 0}}, {3, 4, {2, 1, 0, 0}},
              {3, 3, {2, 1, 0, 0}}, {3, 3, {0, 1, 2, 0}}};
  for (const auto& mp : maps) {
    c.push_back({"ShuffleBytes", [mp](const RowFns& f, int n) {
                   std::vector<uint8_t> d(size_t(mp.db) * n + 16, 0x5A);
                   zul::pp::ShuffleBytes(d.data(), mp.db, kA.data(), mp.sb, mp.m, 0xC3, n, f);
                   return d;
                 }});
  }
  for (int step : {4, -4}) {
    c.push_back({"TransposeWords4", [step](const RowFns& f, int n) {
                   const int pitch = 4 * 4 + 12;  // target rows 12 bytes apart beyond the band
                   std::vector<uint8_t> d(size_t(pitch) * n + 16, 0x5A);
                   const uint8_t* s[4] = {kA.data(), kA.data() + 3, kB.data(), kB.data() + 5};
                   zul::pp::TransposeWords4(d.data() + (step < 0 ? 12 : 0), pitch, step, s, n, f);
                   return d;
                 }});
  }
  c.push_back({"TransposeSplitRows", [](const RowFns& f, int n) {
                 const uint8_t* s[8];
                 for (int j = 0; j < 8; ++j) s[j] = kA.data() + j * 2 * kLong / 8;
                 std::vector<uint8_t> d(size_t(n) * 24);
                 // The two targets share one buffer: n rows at pitch 16, then n rows at pitch 8.
                 zul::pp::TransposeSplitRows(s, 8, n, d.data(), 16, d.data() + 16 * size_t(n), 8,
                                             1, f);
                 return d;
               }});
  for (int kind : {0, 1, 2, 3}) {
    c.push_back({"GatherUnitRow", [kind](const RowFns& f, int n) {
                   const std::vector<ptrdiff_t> off = Offsets(n, kind);
                   // One group covers 16 outputs; the added one keeps the table from being empty
                   // when n is below 16.
                   std::vector<GatherGroup> g(size_t(n) / 16 + 1);
                   const ptrdiff_t last = ptrdiff_t(kA.size()) - 1;
                   zul::pp::BuildGatherGroups(off.data(), n, last, g.data());
                   std::vector<uint8_t> d(static_cast<size_t>(n));
                   zul::pp::GatherUnitRow(d.data(), kA.data(), off.data(), g.data(), n, f);
                   return d;
                 }});
    for (int32_t fy : {0, 1, 40000, 65535}) {
      c.push_back({"BlendWindows", [kind, fy](const RowFns& f, int n) {
                     const std::vector<ptrdiff_t> o0 = Offsets(n, kind);
                     std::vector<ptrdiff_t> o1(o0.begin() + 1, o0.end());
                     const std::vector<int32_t> w = Weights(n);
                     std::vector<GatherGroup> g0(size_t(n) / 16 + 1), g1(size_t(n) / 16 + 1);
                     const ptrdiff_t last = ptrdiff_t(kA.size()) - 1;
                     zul::pp::BuildGatherGroups(o0.data(), n, last, g0.data());
                     zul::pp::BuildGatherGroups(o1.data(), n, last, g1.data());
                     std::vector<uint8_t> d(static_cast<size_t>(n));
                     const uint8_t* up = kA.data();
                     const uint8_t* lo = kB.data();
                     // Blends m outputs from position i in two passes, first along each source row
                     // and then between the two results. It serves both the groups of 16 that
                     // BlendWindows hands back and the rest after `done`, where m may be 0.
                     auto tail = [&](int i, int m) {
                       std::vector<uint8_t> t(static_cast<size_t>(m)), b(static_cast<size_t>(m));
                       zul::pp::HorizontalRun(t.data(), up, o0.data() + i, o1.data() + i,
                                              w.data() + i, m, f);
                       zul::pp::HorizontalRun(b.data(), lo, o0.data() + i, o1.data() + i,
                                              w.data() + i, m, f);
                       zul::pp::VerticalRun(d.data() + i, t.data(), b.data(), fy, m, f);
                     };
                     const int done = zul::pp::BlendWindows(d.data(), up, lo, fy, w.data(),
                                                            g0.data(), g1.data(), n, f,
                                                            [&](int i) { tail(i, 16); });
                     tail(done, n - done);
                     return d;
                   }});
    }
  }
  // YUV to RGB: 16-bit words both ways round, 24-bit and 32-bit pixels red
  // high, red low and with the spare byte lowest; one or two luma rows, 4:4:4
  // or 4:2:0 chroma, planar or interleaved, a first pixel alone in its pair.
  struct Target {
    int bytes, w[3], pos[3];
  };
  const Target targets[] = {{2, {5, 6, 5}, {11, 5, 0}}, {2, {5, 6, 5}, {0, 5, 11}},
                            {3, {8, 8, 8}, {16, 8, 0}}, {3, {8, 8, 8}, {0, 8, 16}},
                            {4, {8, 8, 8}, {16, 8, 0}}, {4, {8, 8, 8}, {0, 8, 16}},
                            {4, {8, 8, 8}, {24, 16, 8}}};
  for (const Target& t : targets) {
    for (int rows : {1, 2}) {
      for (int shape = 0; shape < 4; ++shape) {  // 4:4:4, 4:2:0, interleaved, phase 1
        c.push_back({"YuvToRgbRows", [t, rows, shape](const RowFns& f, int n) {
                       const Pack pack(t.bytes, t.w, t.pos);
                       std::vector<uint8_t> d(size_t(rows) * t.bytes * n + 8, 0x5A);
                       // The second row begins right where the first ends, and the 8 filler bytes
                       // follow the last one.
                       uint8_t* out[2] = {d.data(), d.data() + size_t(t.bytes) * n};
                       const uint8_t* y[2] = {kA.data(), kA.data() + kLong};
                       const int stride = shape == 2 ? 2 : 1;
                       // The interleaved shape puts V first, so U starts one byte later. In the
                       // planar shapes V lies 400 bytes on, clear of the longest U run.
                       const uint8_t* u = kB.data() + (shape == 2 ? 1 : 0);
                       const uint8_t* v = kB.data() + (shape == 2 ? 0 : 2 * kLong);
                       zul::pp::YuvToRgbRows(out, y, rows, u, v, stride, shape == 0 ? 0 : 1,
                                             shape == 3 ? 1 : 0, n, t.bytes, pack.p, f);
                       return d;
                     }});
      }
    }
  }
  return c;
}

TEST(Rows, EveryLevelGivesThePortableBytes) {
  RowFns portable;
  zul::pp::SelectRowFns(0, &portable);
  const uint32_t all = zul::CpuFeaturesEnabled();
  // Masking with the enabled features keeps unsupported instructions out. On a machine with fewer
  // features some levels coincide and simply repeat.
  const uint32_t levels[] = {all, all & (zul::kCpuSse2 | zul::kCpuSsse3), all & zul::kCpuSse2};
  // The lengths sit on and beside multiples of 16, where the change from vectors to tail is most
  // likely to go wrong.
  const int lengths[] = {1, 7, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 100, kLong};
  for (const Case& c : Cases()) {
    for (uint32_t level : levels) {
      RowFns f;
      zul::pp::SelectRowFns(level, &f);
      for (int n : lengths)
        ASSERT_EQ(c.run(f, n), c.run(portable, n)) << c.name << " level " << level << " n " << n;
    }
  }
}

// The vector rows serve the standard tables of every packed layout (a
// table they decline would silently leave whole runs to the portable loop).
TEST(Rows, VectorRgbRowsTakeTheStandardTables) {
  const struct {
    int bytes, w[3], pos[3];
  } targets[] = {{2, {5, 6, 5}, {11, 5, 0}}, {2, {6, 5, 5}, {10, 5, 0}},
                 {3, {8, 8, 8}, {16, 8, 0}}, {4, {8, 8, 8}, {24, 16, 8}}};
  // The temporary Pack lives until the end of the statement, and its pointer is only compared with
  // null.
  for (const auto& t : targets) EXPECT_NE(Pack(t.bytes, t.w, t.pos).p.lanes, nullptr) << t.bytes;
}

}  // namespace
