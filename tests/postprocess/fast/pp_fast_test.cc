// The generic path's fast specialisations against its literal reference:
// byte-identical targets over class pairs, scales, orientations, odd sizes,
// resamplers, block modes and rectangles; rectangles processed piecewise
// equal one run over the whole target.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "postprocess/engine/pp_engine_internal.h"
#include "tests/postprocess/pp_test_image.h"
#include "zul/mpp.h"

namespace {

using pptest::Params;
using pptest::RunJob;
using pptest::TestImage;
using zul::pp::kRouteGeneric;
using zul::pp::kRouteReference;

const uint32_t kSources[] = {MPAF_I420, MPAF_I422H, MPAF_I422V, MPAF_I444, MPAF_YV12};
const uint32_t kTargets[] = {MPAF_NV21, MPAF_NV12, MPAF_YUYV, MPAF_UYVY,
                             MPAF_I420, MPAF_I444, MPAF_I422V};

struct Geometry {
  int sw, sh, dw, dh;
};
// Source and target sizes (before exchanging axes for transposing jobs):
// odd and even, enlarging, reducing, anisotropic and 1:1.
const Geometry kGeometries[] = {
    {13, 9, 20, 14}, {21, 17, 14, 11}, {16, 12, 16, 12}, {9, 15, 33, 7}, {3, 5, 2, 2}, {1, 1, 5, 3},
    {101, 75, 66, 50},
};

std::string Describe(uint32_t s, uint32_t d, const Geometry& g, uint32_t dir, uint32_t res,
                     uint32_t block) {
  char buf[160];
  std::snprintf(buf, sizeof(buf), "src %08x %dx%d -> dst %08x %dx%d dir %u resample %u block %u",
                s, g.sw, g.sh, d, g.dw, g.dh, dir, res, block);
  return buf;
}

TEST(PostProcessFastPath, EqualsReferenceByteForByte) {
  std::mt19937 rng(2024);
  int covered = 0;
  for (uint32_t s : kSources) {
    for (uint32_t d : kTargets) {
      for (uint32_t dir = 0; dir < 8; ++dir) {
        for (uint32_t res : {0u, 2u}) {
          const Geometry& g = kGeometries[rng() % (sizeof(kGeometries) / sizeof(kGeometries[0]))];
          const uint32_t block = (rng() & 1) ? 256u : 1u;
          const uint32_t fit = rng() % 3;
          const bool t = dir & 1;
          TestImage src(s, g.sw, g.sh);
          src.FillRandom(rng());
          const int dw = t ? g.dh : g.dw, dh = t ? g.dw : g.dh;
          TestImage ref(d, dw, dh), fast(d, dw, dh);
          MPPPARAM p = Params(res, dir, block, fit);
          const std::string what = Describe(s, d, g, dir, res, block) + " fit " + std::to_string(fit);
          // A whole run, then an odd sub-rectangle on top of it.
          ASSERT_EQ(RunJob(ref, src, p, nullptr, kRouteReference), MPP_OK) << what;
          ASSERT_EQ(RunJob(fast, src, p, nullptr, kRouteGeneric), MPP_OK) << what;
          ASSERT_EQ(fast.Bytes(), ref.Bytes()) << what;
          const MRECT sub = {dw / 3, dh / 4 + 1, dw - 1, dh};
          TestImage ref2(d, dw, dh), fast2(d, dw, dh);
          ASSERT_EQ(RunJob(ref2, src, p, &sub, kRouteReference), MPP_OK) << what;
          ASSERT_EQ(RunJob(fast2, src, p, &sub, kRouteGeneric), MPP_OK) << what;
          ASSERT_EQ(fast2.Bytes(), ref2.Bytes()) << what << " sub-rectangle";
          ASSERT_TRUE(fast.GapsIntact() && fast2.GapsIntact()) << what;
          ++covered;
        }
      }
    }
  }
  EXPECT_GT(covered, 0);
}

// Every job of the table that the generic path runs has a plan
// (otherwise the comparison above would compare the reference with itself).
TEST(PostProcessFastPath, CoveredJobsHaveAPlan) {
  for (uint32_t s : kSources) {
    for (uint32_t d : kTargets) {
      MPIXELINFO di = {d, 20, 14, nullptr}, si = {s, 13, 9, nullptr};
      MPPPARAM p = Params(2, 3, 256);
      MPPHandle h = nullptr;
      ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
      TestImage src(s, 13, 9), dst(d, 20, 14);
      ASSERT_EQ(zul::pp::ProcessWithRoute(h, dst.planes(), nullptr, dst.pitches(), src.planes(),
                                          src.pitches(), kRouteGeneric),
                MPP_OK);
      // The plan is made when a job first needs the generic path.
      int ran = 0;
      for (int slot = 0; slot < 3; ++slot) {
        const zul::pp::PPJob* j = zul::pp::HandleJob(h, slot);
        if (!j->bPlanTried) continue;
        ++ran;
        EXPECT_NE(j->pPlan, nullptr) << std::hex << s << " " << d;
      }
      EXPECT_GT(ran, 0) << std::hex << s << " " << d;
      MPPDestroy(h);
    }
  }
}

// The vector rows reproduce the portable rows: the same jobs with every
// instruction set masked give the same bytes (rows long enough for the
// vector loops, both walk directions, reductions and enlargements).
TEST(PostProcessFastPath, VectorRowsEqualPortableRows) {
  struct Case {
    uint32_t src, dst, dir, res;
    int sw, sh, dw, dh;
  };
  const Case cases[] = {
      {MPAF_I420, MPAF_NV21, 0, 2, 203, 151, 128, 96}, {MPAF_I420, MPAF_NV21, 3, 2, 203, 151, 96, 128},
      {MPAF_I422H, MPAF_YUYV, 6, 2, 90, 70, 150, 110}, {MPAF_I444, MPAF_I420, 5, 0, 77, 130, 61, 47},
  };
  for (const auto& c : cases) {
    TestImage src(c.src, c.sw, c.sh);
    src.FillRandom(c.dw);
    TestImage vec(c.dst, c.dw, c.dh), portable(c.dst, c.dw, c.dh), ref(c.dst, c.dw, c.dh);
    const MPPPARAM p = Params(c.res, c.dir, 256, 2);
    const char* saved = std::getenv("ZUL_SIMD_MASK");
    const std::string keep = saved ? saved : "";
    unsetenv("ZUL_SIMD_MASK");
    ASSERT_EQ(RunJob(vec, src, p, nullptr, kRouteGeneric), MPP_OK);
    setenv("ZUL_SIMD_MASK", "0xffffffff", 1);
    ASSERT_EQ(RunJob(portable, src, p, nullptr, kRouteGeneric), MPP_OK);
    if (saved) setenv("ZUL_SIMD_MASK", keep.c_str(), 1); else unsetenv("ZUL_SIMD_MASK");
    ASSERT_EQ(RunJob(ref, src, p, nullptr, kRouteReference), MPP_OK);
    EXPECT_EQ(vec.Bytes(), portable.Bytes()) << std::hex << c.src << " -> " << c.dst;
    EXPECT_EQ(vec.Bytes(), ref.Bytes()) << std::hex << c.src << " -> " << c.dst;
  }
}

// Target tiles with even edges, processed one by one in any order, give the
// whole-target result (cells of sub-sampled chroma never straddle a tile).
TEST(PostProcessFastPath, TilesEqualOneRun) {
  struct Case {
    uint32_t src, dst, dir, res;
  };
  const Case cases[] = {
      {MPAF_I420, MPAF_NV21, 3, 2}, {MPAF_I444, MPAF_NV21, 0, 0}, {MPAF_I422H, MPAF_YUYV, 5, 0},
      {MPAF_I420, MPAF_I420, 6, 2}, {MPAF_I444, MPAF_YUYV, 7, 2},
  };
  for (const auto& c : cases) {
    TestImage src(c.src, 37, 29);
    src.FillRandom(c.dir * 7 + c.res);
    const bool t = c.dir & 1;
    const int dw = t ? 20 : 26, dh = t ? 26 : 20;
    TestImage whole(c.dst, dw, dh), tiled(c.dst, dw, dh);
    MPPPARAM p = Params(c.res, c.dir, 256, 2);
    ASSERT_EQ(RunJob(whole, src, p), MPP_OK);
    MPIXELINFO di = {c.dst, static_cast<MDWord>(dw), static_cast<MDWord>(dh), nullptr};
    MPIXELINFO si = {c.src, 37, 29, nullptr};
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
    const int xs[] = {0, 6, 14, dw}, ys[] = {0, 4, 12, dh};
    for (int ty = 2; ty >= 0; --ty)
      for (int tx = 0; tx < 3; ++tx) {
        const MRECT r = {xs[tx], ys[ty], xs[tx + 1], ys[ty + 1]};
        ASSERT_EQ(MPProcess(h, tiled.planes(), &r, tiled.pitches(), src.planes(), src.pitches()), MPP_OK);
      }
    MPPDestroy(h);
    EXPECT_EQ(tiled.Bytes(), whole.Bytes()) << std::hex << c.src << " -> " << c.dst << " dir " << c.dir;
  }
}

}  // namespace
