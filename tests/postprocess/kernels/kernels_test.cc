// The YUV-target kernels against the generic path's literal reference, and
// the family dispatchers' selection tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cpu_features_internal.h"
#include "postprocess/kernels/kernel_dispatch_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "tests/postprocess/kernels/kernel_test_support.h"
#include "zul/mpp.h"

namespace {

using zul::pp::Family;
using zul::pp::KernelInfo;
using zul::pp::PPJob;
using zul::pp::PPKernelArgs;
using zultest::Job;
using zultest::JobDesc;
using zultest::MakeArgs;
using zultest::Side;
namespace kern = zul::pp::kern;

constexpr uint32_t kRgb24 = MPAF_RGB24_R8G8B8;

std::string Describe(const JobDesc& s, const MRECT& r) {
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "src %08x %dx%d -> dst %08x %dx%d mode %u dir %u block %u fit %u valid (%d,%d,%d,%d) "
                "rect (%d,%d,%d,%d)",
                s.srcId, s.srcW, s.srcH, s.dstId, s.dstW, s.dstH, s.resample, s.direction,
                s.blockMode, s.fitMode, s.srcValid.left, s.srcValid.top, s.srcValid.right,
                s.srcValid.bottom, r.left, r.top, r.right, r.bottom);
  return buf;
}

// Rectangles of a W x H target: whole, inner with odd edges, ragged right and
// bottom parts, one row, one column, one pixel.
std::vector<MRECT> Rects(int32_t w, int32_t h) {
  std::vector<MRECT> r = {{0, 0, w, h}};
  if (w > 2 && h > 2) r.push_back({1, 1, w - 1, h - 1});
  if (w > 1 || h > 1) r.push_back({w / 3, h / 2, w, h});
  r.push_back({0, h - 1, w, h});
  r.push_back({w - 1, 0, w, h});
  r.push_back({w / 2, h / 2, w / 2 + 1, h / 2 + 1});
  return r;
}

// Runs `fn` and the literal reference on the same rectangle of identical
// targets; both targets must be byte-identical and their margins intact.
// The kernel runs with the job's instruction sets, with each older level
// (SSSE3 and SSE2, SSE2 alone) and with none.
void ExpectSameAsReference(const Job& job, zul::pp::PPKernelFn fn, const char* name) {
  const JobDesc& s = job.desc();
  Side src(job.job().src, /*guarded=*/true, s.srcW * 131 + s.srcH);
  const uint32_t levels[] = {~0u, zul::kCpuSse2 | zul::kCpuSsse3, zul::kCpuSse2, 0u};
  for (uint32_t level : levels)
  for (MRECT r : Rects(s.dstW, s.dstH)) {
    PPJob j = job.job();
    j.dwCpuFeatures &= level;
    zul::pp::SelectRowFns(j.dwCpuFeatures, &j.rows);
    // Inside the used target area (fitting may shrink it).
    r.left = std::max(r.left, j.ptDstOriginTrue.x);
    r.top = std::max(r.top, j.ptDstOriginTrue.y);
    r.right = std::min(r.right, j.ptDstOriginTrue.x + j.lDstUsedWTrue);
    r.bottom = std::min(r.bottom, j.ptDstOriginTrue.y + j.lDstUsedHTrue);
    if (r.left >= r.right || r.top >= r.bottom) continue;
    Side out(j.dst, false, 7);
    Side ref(j.dst, false, 7);
    PPKernelArgs a = MakeArgs(j, r, out, src);
    PPKernelArgs b = MakeArgs(j, r, ref, src);
    zul::pp::PrepareKernelArgs(&a);
    zul::pp::PrepareKernelArgs(&b);
    ASSERT_EQ(fn(&a), MPP_OK) << name;
    zul::pp::GenericReference(&b);
    ASSERT_TRUE(out.MarginsIntact()) << name << ": " << Describe(s, r);
    ASSERT_TRUE(out.SameAs(ref)) << name << ": " << Describe(s, r);
  }
}

struct Size {
  int32_t w, h;
};
// The widest runs past one stripe of the kernel template once scaled up.
const Size kSizes[] = {{1, 1}, {2, 2}, {3, 5}, {7, 4}, {33, 17}, {701, 3}};

// A kernel, on the job its name describes, at several sizes and scales,
// equals the generic path byte for byte in every rectangle. Kernels with
// RGB targets also run with dither, alpha and adjustments.
void ExpectKernelEqualsTheGenericPath(const KernelInfo& info) {
  std::vector<uint32_t> dirs;
  if (info.orient == kern::kOrAny) {
    for (uint32_t d = 0; d < 8; ++d) dirs.push_back(d);
  } else {
    dirs.push_back(uint32_t(info.orient));
  }
  for (const Size& sz : kSizes) {
    std::vector<Size> targets;
    if (info.res != kern::kResBilinear) targets.push_back(sz);
    if (info.res != kern::kResOne) {
      targets.push_back({sz.w * 3 / 2 + 1, sz.h * 2 / 3 + 1});
      targets.push_back({(sz.w + 1) / 2, sz.h * 2});
    }
    for (const Size& t : targets) {
      for (uint32_t d : dirs) {
        const bool swap = (d & 1) != 0;
        JobDesc s{info.srcId, info.dstId, sz.w, sz.h, swap ? t.h : t.w, swap ? t.w : t.h,
                  info.res == kern::kResBilinear ? 2u : 0u, d,
                  info.block == 4 ? 3u : uint32_t(info.block)};
        // Scaled jobs also with letterbox and crop fitting (moved origins,
        // cells off the rectangle's corner) and with a valid source part
        // smaller than the source (the edge rules).
        std::vector<JobDesc> variants = {s};
        if (t.w != sz.w || t.h != sz.h) {
          for (uint32_t fit : {1u, 2u}) {
            variants.push_back(s);
            variants.back().fitMode = fit;
          }
          if (sz.w > 2 && sz.h > 2) {
            variants.push_back(s);
            variants.back().srcValid = {1, 1, sz.w - 1, sz.h - 1};
          }
        }
        if (info.dst == kern::kDstRgb) {
          variants.push_back(s);
          variants.back().dither = 1;
          variants.back().alpha = 300;
          variants.push_back(s);
          variants.back().alpha = 17;
          variants.back().contrast = 20;
          variants.back().saturation = -40;
          variants.back().brightness = 30;
        }
        for (const JobDesc& v : variants) {
          Job job(v);
          ASSERT_TRUE(job.ok()) << info.name << ": " << Describe(v, {});
          ExpectSameAsReference(job, info.fn, info.name);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// Every kernel of a list but the two that do nothing, one test each, so
// the long lists spread over the test program's shards (kernels.cmake).
std::vector<const KernelInfo*> Kernels(const KernelInfo* list, size_t count) {
  std::vector<const KernelInfo*> kernels;
  for (size_t k = 0; k < count; ++k)
    if (list[k].src != kern::kSrcNone) kernels.push_back(&list[k]);
  return kernels;
}

std::string KernelName(const ::testing::TestParamInfo<const KernelInfo*>& p) { return p.param->name; }

class EveryKernel : public ::testing::TestWithParam<const KernelInfo*> {};

TEST_P(EveryKernel, EqualsTheGenericPath) { ExpectKernelEqualsTheGenericPath(*GetParam()); }

INSTANTIATE_TEST_SUITE_P(YuvKernels, EveryKernel,
                         ::testing::ValuesIn(Kernels(zul::pp::kYuvKernels, zul::pp::kYuvKernelCount)), KernelName);
INSTANTIATE_TEST_SUITE_P(RgbKernels, EveryKernel,
                         ::testing::ValuesIn(Kernels(zul::pp::kRgbKernels, zul::pp::kRgbKernelCount)), KernelName);

TEST(YuvKernels, EmptyMembersWriteNothing) {
  for (zul::pp::PPKernelFn fn : {&I420toYUYVFast, &I420_To_YUYV_Fast_90}) {
    Job job({MPAF_I420, MPAF_YUYV, 8, 6, 8, 6, 0, 0, 1});
    ASSERT_TRUE(job.ok());
    Side src(job.job().src, true, 3);
    Side out(job.job().dst, false, 9);
    Side before(job.job().dst, false, 9);
    PPKernelArgs a = MakeArgs(job.job(), {0, 0, 8, 6}, out, src);
    EXPECT_EQ(fn(&a), MPP_OK);
    EXPECT_TRUE(out.SameAs(before));
  }
}

// Kernels called directly with a job whose layouts they cannot walk decline
// and leave the target alone.
TEST(YuvKernels, MismatchedJobsAreDeclined) {
  struct Case {
    zul::pp::PPKernelFn fn;
    uint32_t srcId, dstId;
  };
  const Case cases[] = {
      {&YUVtoNV21Fast_NORESAMPLE_R0_4x4, kRgb24, MPAF_YUYV},
      {&NV21toI420Fast_NORESAMPLE_R0_4x4, MPAF_I420, MPAF_RGB32_R8G8B8},
      {&RGB24_To_YUYV_Fast, MPAF_I420, MPAF_YUYV},
      {&Gray_To_YUYV_Fast, kRgb24, MPAF_YUYV},
      {&YUV_To_YUV_NOREAMPLE_ROTATE_Fast, MPAF_YVYU | 0x100, MPAF_I420},
  };
  for (const Case& c : cases) {
    Job job({c.srcId, c.dstId, 8, 6, 8, 6, 0, 0, 1});
    ASSERT_TRUE(job.ok()) << std::hex << c.srcId << " " << c.dstId;
    Side src(job.job().src, true, 3);
    Side out(job.job().dst, false, 9);
    Side before(job.job().dst, false, 9);
    PPKernelArgs a = MakeArgs(job.job(), {0, 0, 8, 6}, out, src);
    EXPECT_EQ(c.fn(&a), MPP_ERR_FORMAT) << std::hex << c.srcId << " " << c.dstId;
    EXPECT_TRUE(out.SameAs(before));
    EXPECT_EQ(c.fn(nullptr), MPP_ERR_PARAM);
  }
}

const uint32_t kSources[] = {MPAF_I420, MPAF_I422H, MPAF_I422V, MPAF_I444, MPAF_NV21,
                             MPAF_NV12, MPAF_YUV422_SP, MPAF_YUYV, MPAF_GRAY8, kRgb24};
const uint32_t kTargets[] = {MPAF_I420, MPAF_I422H, MPAF_I422V, MPAF_I444,
                             MPAF_NV21, MPAF_NV12, MPAF_YUV422_SP, MPAF_YUYV};
// The families in the order of the dispatch chain.
const Family kFamilies[] = {zul::pp::kFamilyR8G8B8,    zul::pp::kFamilyYuv2Yuv,
                            zul::pp::kFamilyR5G6B5,    zul::pp::kFamilyI420I422,
                            zul::pp::kFamilyYuvYuyv,   zul::pp::kFamilyYuvRgb32,
                            zul::pp::kFamilyYuyvRgb32, zul::pp::kFamilyRgb32};

const zul::pp::SelectRow* ChainSelection(const PPJob& j, const MRECT* rc = nullptr) {
  for (Family f : kFamilies)
    if (const zul::pp::SelectRow* row = zul::pp::SelectKernel(f, j, rc)) return row;
  return nullptr;
}

// The row the first of these dispatchers that takes a job of the handle
// picks (any of the three jobs of the automatic block mode).
const zul::pp::SelectRow* HandleSelection(const Job& job) {
  for (int slot = 0; slot < 3; ++slot) {
    const PPJob* j = zul::pp::HandleJob(job.handle(), slot);
    if (j == nullptr) continue;
    if (const zul::pp::SelectRow* row = ChainSelection(*j)) return row;
  }
  return nullptr;
}

// Names of the kernels the engine ran while a trace was set.
std::set<std::string>& KernelsRan() {
  static std::set<std::string> names;
  return names;
}

// For a job one of the dispatchers takes: the normal route (dispatch chain)
// and the literal reference give the same target, on a rectangle with odd
// edges and on the whole target with pitches and planes on 32-bit words
// (which lets the automatic block mode use its 4x4 job; strip mode 5, as
// the adapter asks, starts that job at the rectangle's corner).
void ExpectRoutesAgree(JobDesc s) {
  for (bool words : {false, true}) {
    s.stripMode = words ? 5 : 0;
    Job job(s);
    ASSERT_TRUE(job.ok()) << Describe(s, {});
    const zul::pp::SelectRow* row = HandleSelection(job);
    if (row == nullptr) return;
    const PPJob& j = job.job();
    Side src(j.src, !words, 5, words);
    Side out(j.dst, false, 1, words);
    Side ref(j.dst, false, 1, words);
    const MRECT r = words ? MRECT{0, 0, s.dstW, s.dstH} : MRECT{1, 0, s.dstW, s.dstH - 1};
    for (auto* side : {&out, &ref}) {
      const auto route = side == &out ? zul::pp::kRouteNormal : zul::pp::kRouteReference;
      ASSERT_EQ(zul::pp::ProcessWithRoute(job.handle(), side->plane, &r, side->pitch, src.plane,
                                          src.pitch, route),
                MPP_OK);
    }
    ASSERT_TRUE(out.MarginsIntact()) << Describe(s, r);
    ASSERT_TRUE(out.SameAs(ref)) << row->name << ": " << Describe(s, r) << " dither " << s.dither;
  }
}

// Through the engine: for every job one of these dispatchers takes, the
// normal route (dispatch chain) and the literal reference give the same
// target, for every block mode (the automatic one too, whose interior and
// border strips go to different jobs) and direction, and up, down and 1:1
// scales.
TEST(YuvKernels, DispatchedJobsEqualTheReferenceRoute) {
  const Size scales[] = {{9, 7}, {13, 11}, {5, 4}};
  for (uint32_t srcId : kSources)
    for (uint32_t dstId : kTargets)
      for (uint32_t dir = 0; dir < 8; ++dir)
        for (const Size& t : scales)
          for (uint32_t mode : {0u, 2u})
            for (uint32_t block : {1u, 2u, 3u, 4u, 256u}) {
              const bool swap = (dir & 1) != 0;
              JobDesc s{srcId, dstId, 9, 7, swap ? t.h : t.w, swap ? t.w : t.h, mode, dir, block};
              ExpectRoutesAgree(s);
              if (HasFatalFailure()) return;
            }
}

// The same through the RGB families: every pair with an RGB side among the
// ids below, every direction, 1:1, down and up, nearest and bilinear, the
// automatic block mode, with and without dither and alpha.
TEST(RgbKernels, DispatchedJobsEqualTheReferenceRoute) {
  const uint32_t yuv[] = {MPAF_I420, MPAF_I422H, MPAF_I422V, MPAF_I444, MPAF_YV12, MPAF_NV21,
                          MPAF_NV12, MPAF_YUYV,  MPAF_GRAY8, MPAF_I420 | MPAF_BT709_FULL};
  const uint32_t rgb[] = {MPAF_RGB16_R5G6B5,   MPAF_RGB16_B5G6R5,   MPAF_RGB24_R8G8B8,
                          MPAF_RGB24_B8G8R8,   MPAF_RGB32_R8G8B8,   MPAF_RGB32_B8G8R8,
                          MPAF_RGB32_A8R8G8B8, MPAF_RGB32_R8G8B8A8, MPAF_RGB32_B8G8R8A8};
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  for (uint32_t s : yuv)
    for (uint32_t d : rgb) pairs.push_back({s, d});
  for (uint32_t s : rgb) {
    for (uint32_t d : rgb) pairs.push_back({s, d});
    for (uint32_t d : {MPAF_I420, MPAF_I444, MPAF_YUYV, MPAF_NV21}) pairs.push_back({s, d});
  }
  const Size scales[] = {{16, 8}, {21, 11}, {7, 5}, {24, 12}};
  KernelsRan().clear();
  zul::pp::SetKernelTrace([](const zul::pp::SelectRow* row) { KernelsRan().insert(row->name); });
  for (const auto& p : pairs)
    for (uint32_t dir = 0; dir < 8; ++dir)
      for (const Size& t : scales)
        for (uint32_t mode : {0u, 2u})
          for (uint32_t variant = 0; variant < 2; ++variant) {
            const bool swap = (dir & 1) != 0;
            JobDesc s{p.first, p.second, 16, 8, swap ? t.h : t.w, swap ? t.w : t.h, mode, dir, 256};
            s.dither = variant;
            s.alpha = variant ? 300 : 17;
            ExpectRoutesAgree(s);
            if (HasFatalFailure()) break;
          }
  zul::pp::SetKernelTrace(nullptr);
  // The trace: every kernel of the five RGB tables produced a strip, but
  // the two whose rows ask for an NV21 source with block mode 3: job set-up
  // turns that mode into 2 for NV21 sources with RGB targets (the
  // semi-planar rule), so only direct callers reach them (tested above).
  const std::set<std::string> unreachable = {"NV21_To_RGB565_NoResample_4x4",
                                             "NV21_To_RGB565_NoResample_4x4_R270"};
  std::string missing;
  for (const zul::pp::FamilyTable& t : zul::pp::kRgbFamilies)
    for (size_t i = 0; i < t.count; ++i) {
      const std::string name = t.rows[i].name;
      EXPECT_NE(KernelsRan().count(name) != 0, unreachable.count(name) != 0) << name;
      if (KernelsRan().count(name) == 0 && unreachable.count(name) == 0) missing += " " + name;
    }
  EXPECT_TRUE(missing.empty()) << "never ran:" << missing;
}

// Planar layouts whose V plane is stored before U.
bool VPlaneFirst(const zul::pp::PPFormat& f) {
  return f.bVFirst && f.dwPlanes == 3 && !f.bInterleaved && f.lUnit[1] == 1;
}

// The selected kernels called directly on the job's bands, the way the
// strip processing cuts them (transposing jobs: bands of 32 target rows from
// the rectangle's top when dithering, of 128 aligned rows otherwise), each
// in chain order until one takes it; the literal reference for bands no
// kernel takes. `r` is in true target coordinates.
void RunSelectedKernels(const PPJob& j, MRECT r, const Side& dst, const Side& src) {
  r.left = std::max(r.left, j.ptDstOriginTrue.x);
  r.top = std::max(r.top, j.ptDstOriginTrue.y);
  r.right = std::min(r.right, j.ptDstOriginTrue.x + j.lDstUsedWTrue);
  r.bottom = std::min(r.bottom, j.ptDstOriginTrue.y + j.lDstUsedHTrue);
  const int32_t band = !j.bTranspose ? r.bottom : j.dwStripMode == 4 ? 64 : j.bDither ? 32 : 128;
  for (int32_t top = r.top; top < r.bottom;) {
    int32_t bottom = j.bDither || !j.bTranspose ? top + band : (top / band + 1) * band;
    bottom = std::min(bottom, r.bottom);
    PPKernelArgs a = MakeArgs(j, {r.left, top, r.right, bottom}, dst, src);
    // The sides hold V-first planes in storage order, as callers pass them;
    // kernels get them in Y, U, V order.
    if (VPlaneFirst(j.dst)) {
      std::swap(a.pDst[1], a.pDst[2]);
      std::swap(a.lDstPitch[1], a.lDstPitch[2]);
    }
    if (VPlaneFirst(j.src)) {
      std::swap(a.pSrc[1], a.pSrc[2]);
      std::swap(a.lSrcPitch[1], a.lSrcPitch[2]);
    }
    top = bottom;
    bool done = false;
    for (Family f : kFamilies) {
      const zul::pp::SelectRow* row = zul::pp::SelectKernel(f, j, &a.rc);
      if (row == nullptr) continue;
      PPKernelArgs k = a;
      zul::pp::PrepareKernelArgs(&k);
      if (row->fn(&k) == MPP_OK) {
        done = true;
        break;
      }
    }
    if (!done) zul::pp::GenericReference(&a);
  }
}

// Rows wider than two column stripes, which the in-place kernels convert
// whole (stripes joined, a first pixel alone in its chroma pair on the odd
// rectangle), straight, mirrored and turned.
TEST(RgbKernels, WideRowsEqualTheReferenceRoute) {
  const uint32_t sources[] = {MPAF_I420, MPAF_NV21, MPAF_I444, MPAF_GRAY8, MPAF_RGB24_R8G8B8,
                              MPAF_RGB32_B8G8R8};
  const uint32_t targets[] = {MPAF_RGB32_R8G8B8, MPAF_RGB24_B8G8R8, MPAF_RGB16_R5G6B5};
  for (uint32_t srcId : sources)
    for (uint32_t dstId : targets)
      for (uint32_t dir : {0u, 2u, 3u}) {
        const bool swap = (dir & 1) != 0;
        ExpectRoutesAgree({srcId, dstId, 2101, 6, swap ? 6 : 2101, swap ? 2101 : 6, 0, dir, 256});
        if (HasFatalFailure()) return;
      }
}

// A seeded sample of jobs with an RGB side that varies what the matrix
// above keeps fixed: block modes 1, 2 and 3, dither, dwAlpha 0, 17 and 300,
// brightness, contrast and saturation (packed-range and wide), strip modes,
// fitting, valid source rectangles, odd rectangles and MPProcessEx windows.
// Three targets must be byte-identical: the engine (MPProcess or
// MPProcessEx), the engine's literal reference route with the same strips,
// and the selected kernels called directly. ZUL_PP_SAMPLE_SEED and
// ZUL_PP_SAMPLE_COUNT choose another or a bigger sample.
TEST(RgbKernels, SeededSampleAgreesThreeWays) {
  const uint32_t ids[] = {MPAF_RGB16_R5G6B5,   MPAF_RGB16_B5G6R5,   MPAF_RGB24_R8G8B8,
                          MPAF_RGB24_B8G8R8,   MPAF_RGB32_R8G8B8,   MPAF_RGB32_B8G8R8,
                          MPAF_RGB32_A8R8G8B8, MPAF_RGB32_A8B8G8R8, MPAF_RGB32_R8G8B8A8,
                          MPAF_RGB32_B8G8R8A8, MPAF_I420,           MPAF_I422H,
                          MPAF_I422V,          MPAF_I444,           MPAF_YV12,
                          MPAF_NV21,           MPAF_NV12,           MPAF_YUYV,
                          MPAF_YUV444_YUV,     MPAF_GRAY8,          MPAF_YUV422_SP,
                          MPAF_I420 | MPAF_BT709_FULL, MPAF_NV21 | MPAF_BT601_FULL};
  const size_t rgbCount = 10;  // the first ids are RGB
  const char* seedText = std::getenv("ZUL_PP_SAMPLE_SEED");
  const char* countText = std::getenv("ZUL_PP_SAMPLE_COUNT");
  const uint32_t seed = seedText ? uint32_t(std::strtoul(seedText, nullptr, 0)) : 20261231u;
  const long count = countText ? std::strtol(countText, nullptr, 0) : 20000;
  std::mt19937 rng(seed);
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  const size_t idCount = sizeof ids / sizeof ids[0];
  for (long n = 0; n < count; ++n) {
    JobDesc s{};
    // One side RGB, the other anything.
    const uint32_t rgb = ids[pick(rgbCount)], any = ids[pick(idCount)];
    const bool rgbTarget = pick(2) == 0;
    s.srcId = rgbTarget ? any : rgb;
    s.dstId = rgbTarget ? rgb : any;
    s.direction = pick(8);
    s.srcW = 1 + int32_t(pick(40));
    s.srcH = 1 + int32_t(pick(40));
    const uint32_t scale = pick(3);  // 1:1, down, up
    int32_t w = s.srcW, h = s.srcH;
    if (scale != 0) {
      w = 1 + int32_t(pick(scale == 1 ? uint32_t(s.srcW) : 48u));
      h = 1 + int32_t(pick(scale == 1 ? uint32_t(s.srcH) : 48u));
    }
    const bool swap = (s.direction & 1) != 0;
    s.dstW = swap ? h : w;
    s.dstH = swap ? w : h;
    s.resample = pick(2) ? 2u : 0u;
    s.blockMode = 1 + pick(3);
    s.dither = pick(2);
    const uint32_t alphas[] = {0, 17, 300};
    s.alpha = alphas[pick(3)];
    switch (pick(5)) {
      case 0:  // within the packed range
        s.brightness = int32_t(pick(61)) - 30;
        s.contrast = int32_t(pick(41)) - 20;
        s.saturation = int32_t(pick(81)) - 40;
        break;
      case 1: {  // wide: the generic path's unpacked form
        const int32_t extremes[] = {-128, 128};
        s.contrast = extremes[pick(2)];
        s.saturation = int32_t(pick(257)) - 128;
        s.brightness = int32_t(pick(257)) - 128;
        break;
      }
      default:
        break;
    }
    s.fitMode = pick(4);
    if (pick(4) == 0 && s.srcW > 2 && s.srcH > 2) {
      const int32_t l = int32_t(pick(uint32_t(s.srcW / 2))), t = int32_t(pick(uint32_t(s.srcH / 2)));
      s.srcValid = {l, t, l + 1 + int32_t(pick(uint32_t(s.srcW - l))),
                    t + 1 + int32_t(pick(uint32_t(s.srcH - t)))};
    }
    const uint32_t stripModes[] = {0, 4, 5};
    s.stripMode = stripModes[pick(3)];
    Job job(s);
    ASSERT_TRUE(job.ok()) << "case " << n << ": " << Describe(s, {});
    MPPHandle handle = job.handle();
    const PPJob& j = *zul::pp::HandleJob(handle, 0);
    // An odd rectangle, the whole target, or a window of the target.
    MRECT r = {0, 0, s.dstW, s.dstH};
    if (pick(3) != 0) {
      r.left = int32_t(pick(uint32_t(s.dstW)));
      r.top = int32_t(pick(uint32_t(s.dstH)));
      r.right = r.left + 1 + int32_t(pick(uint32_t(s.dstW - r.left)));
      r.bottom = r.top + 1 + int32_t(pick(uint32_t(s.dstH - r.top)));
    }
    const bool window = pick(5) == 0;
    MRECT win = {0, 0, s.dstW, s.dstH};
    if (window) {  // edges on every chroma grid
      win.left = int32_t(pick(uint32_t(s.dstW + 1) / 2)) & ~1;
      win.top = int32_t(pick(uint32_t(s.dstH + 1) / 2)) & ~1;
      win.right = std::min(s.dstW, win.left + 1 + int32_t(pick(uint32_t(s.dstW))));
      win.bottom = std::min(s.dstH, win.top + 1 + int32_t(pick(uint32_t(s.dstH))));
    }
    MRECT clipped = {std::max(r.left, win.left), std::max(r.top, win.top),
                     std::min(r.right, win.right), std::min(r.bottom, win.bottom)};
    const std::string what = "case " + std::to_string(n) + ": " + Describe(s, clipped) +
                             " strip " + std::to_string(s.stripMode) + " alpha " +
                             std::to_string(s.alpha) + " dither " + std::to_string(s.dither) +
                             " bcs " + std::to_string(s.brightness) + "," +
                             std::to_string(s.contrast) + "," + std::to_string(s.saturation) +
                             (window ? " window" : "");
    Side src(j.src, true, uint32_t(n));
    Side out(j.dst, false, 1), ref(j.dst, false, 1), direct(j.dst, false, 1);
    if (window) {
      uint8_t* at[3];
      const int planes = j.dst.dwPlanes == 3 ? 3 : 1;
      for (int p = 0; p < 3; ++p) {
        const int q = p < planes ? p : 0;
        at[p] = out.plane[q] + ptrdiff_t(win.top / int32_t(j.dst.dwSubY[q])) * out.pitch[q] +
                ptrdiff_t(win.left / int32_t(j.dst.dwSubX[q])) * j.dst.lUnit[q];
      }
      // A rectangle wholly outside the window is refused.
      const bool outside = clipped.left >= clipped.right || clipped.top >= clipped.bottom;
      ASSERT_EQ(MPProcessEx(handle, at, &win, &r, out.pitch, src.plane, src.pitch),
                outside ? MPP_ERR_PARAM : MPP_OK)
          << what;
    } else {
      ASSERT_EQ(zul::pp::ProcessWithRoute(handle, out.plane, &r, out.pitch, src.plane, src.pitch,
                                          zul::pp::kRouteNormal),
                MPP_OK)
          << what;
    }
    if (clipped.left < clipped.right && clipped.top < clipped.bottom) {
      ASSERT_EQ(zul::pp::ProcessWithRoute(handle, ref.plane, &clipped, ref.pitch, src.plane,
                                          src.pitch, zul::pp::kRouteReference),
                MPP_OK);
      RunSelectedKernels(j, clipped, direct, src);
    }
    ASSERT_TRUE(out.MarginsIntact() && direct.MarginsIntact()) << what;
    ASSERT_TRUE(out.SameAs(ref)) << "engine differs from the reference; " << what;
    ASSERT_TRUE(direct.SameAs(ref)) << "kernels called directly differ; " << what;
  }
}

// Selection: which kernel the first dispatcher of the chain that takes the
// job picks, or none. Jobs are made through MPPCreate and their effective
// block mode then set to the row's value (RGB cases: also the given one).
struct SelectCase {
  uint32_t srcId, dstId;
  uint32_t scale;  // 0 = 1:1, 1 = nearest, 2 = bilinear
  uint32_t dir;
  uint32_t block;
  const char* kernel;  // null: declined
  int32_t brightness = 0;
  uint32_t dither = 0;
  uint32_t given = 0;  // dwBlockMode as given (0: as made)
};

const SelectCase kSelectCases[] = {
    {MPAF_I422H, MPAF_I420, 0, 4, 1, "I422_TO_I420_NORESAMPLE_4x4"},
    {MPAF_I420, MPAF_I422V, 0, 0, 3, "I422_TO_I420_NORESAMPLE_4x4"},
    {MPAF_I420, MPAF_I422V, 0, 3, 3, "I420_To_I422_Fast_NORESAMPLE_90"},
    {MPAF_I420, MPAF_I422H, 1, 7, 2, "I420_To_I422_Fast_90"},
    {MPAF_I420, MPAF_I422H, 1, 0, 2, "I420_To_I422_Fast_90"},
    {MPAF_I420, MPAF_I422H, 1, 2, 2, nullptr},
    {MPAF_I420, MPAF_I420, 0, 0, 3, "YUV_TO_YUV_NORESAMPLE_NO_4x4"},
    {MPAF_I444, MPAF_I444, 0, 0, 3, "YUV_TO_YUV_NORESAMPLE_NO_1x1"},
    {MPAF_I422H, MPAF_I422H, 0, 0, 2, "YUV_TO_YUV_NORESAMPLE_NO_1x1"},
    {MPAF_I422V, MPAF_I422V, 0, 2, 3, "YUV_To_YUV_NOREAMPLE_ROTATE_Fast"},
    {MPAF_I444, MPAF_I420, 0, 0, 3, nullptr},
    {MPAF_NV21, MPAF_I420, 0, 0, 3, "NV21toI420Fast_NORESAMPLE_R0_4x4"},
    {MPAF_NV21, MPAF_I420, 0, 0, 1, "NV21toI420Fast_Nearest_RESAMPLE_R0_1x1"},
    {MPAF_NV21, MPAF_I420, 0, 7, 3, "NV21VtoI420Fast_NORESAMPLE_R270_4x4"},
    {MPAF_NV21, MPAF_I420, 0, 5, 2, "NV21VtoI420Fast_NORESAMPLE_R270_2x2"},
    {MPAF_NV21, MPAF_I420, 0, 5, 1, nullptr},
    {MPAF_NV21, MPAF_I420, 1, 0, 3, "NV21toI420Fast_Nearest_RESAMPLE_R0_4x4"},
    {MPAF_NV21, MPAF_I420, 1, 0, 2, "NV21toI420Fast_Nearest_RESAMPLE_R0_1x1"},
    {MPAF_NV21, MPAF_I420, 2, 0, 2, nullptr},
    {MPAF_NV12, MPAF_I420, 0, 0, 3, "NV21toI420Fast_NORESAMPLE_R0_4x4"},
    {MPAF_NV12, MPAF_I420, 0, 0, 2, "NV21toI420Fast_Nearest_RESAMPLE_R0_1x1"},
    {MPAF_NV12, MPAF_I420, 1, 0, 3, nullptr},
    {MPAF_YUYV, MPAF_I420, 0, 0, 3, "YUYVtoI420Fast_NORESAMPLE_R0_4x4"},
    {MPAF_YUYV, MPAF_I420, 0, 0, 2, nullptr},
    {MPAF_NV12, MPAF_NV21, 0, 6, 3, "NV12_TO_NV21_NORESAMPLE_R180_4x4"},
    {MPAF_NV12, MPAF_NV21, 0, 6, 2, "NV12_TO_NV21_NORESAMPLE_R180"},
    {MPAF_NV21, MPAF_NV12, 0, 0, 3, "NV12_TO_NV21_NORESAMPLE_4x4"},
    {MPAF_NV21, MPAF_NV12, 0, 0, 1, "NV12_TO_NV21_NORESAMPLE"},
    {MPAF_NV21, MPAF_NV12, 0, 1, 1, "NV12_TO_NV21_NORESAMPLE_Rotate"},
    {MPAF_NV21, MPAF_NV12, 1, 0, 3, nullptr},
    {MPAF_GRAY8, MPAF_NV12, 0, 3, 3, "YUVtoNV21Fast_NORESAMPLE_R90_4x4"},
    {MPAF_I422V, MPAF_NV21, 0, 4, 3, "YUVtoNV21Fast_NORESAMPLE_V_Flip_4x4"},
    {MPAF_I444, MPAF_NV21, 0, 7, 3, nullptr},
    {MPAF_I420, MPAF_NV21, 0, 0, 2, nullptr},
    {MPAF_YUV422_SP, MPAF_I420, 0, 0, 3, "YUV422toI420Fast_NORESAMPLE_R0_4x4"},
    {MPAF_YUV422_SP, MPAF_YUV422_SP, 0, 0, 3, nullptr},
    {MPAF_YUV422_SP, MPAF_YUV422_SP, 0, 3, 3, "YUV422toYUV422Fast_NORESAMPLE_R90_4x4"},
    {MPAF_YUV422_SP, MPAF_YUV422_SP, 1, 0, 3, "YUV422toYUV422Fast_N_RESAMPLE_R0_4x4"},
    {MPAF_YUV422_SP_VU, MPAF_I420, 0, 0, 3, nullptr},
    {MPAF_NV21, MPAF_NV21, 0, 0, 3, nullptr},
    {MPAF_NV21, MPAF_NV21, 0, 5, 3, "NV21toNV21Fast_NORESAMPLE_R270_4x4"},
    {MPAF_NV21, MPAF_NV21, 0, 5, 2, "NV12_TO_NV12_NORESAMPLE_Rotate"},
    {MPAF_NV12, MPAF_NV12, 0, 3, 1, "NV12_TO_NV12_NORESAMPLE_Rotate"},
    {MPAF_NV12, MPAF_NV12, 0, 3, 3, "NV21toNV21Fast_NORESAMPLE_R90_4x4"},
    {MPAF_NV12, MPAF_NV12, 0, 7, 3, nullptr},
    {MPAF_NV21, MPAF_NV21, 0, 6, 1, "NV12_TO_NV12_NORESAMPLE_Rotate180"},
    {MPAF_NV21, MPAF_NV21, 2, 0, 3, "NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast_2x2"},
    {MPAF_NV21, MPAF_NV21, 2, 0, 2, "NV21_To_NV21_REAMPLE_NOROTATE_BILINEAR_Fast"},
    {MPAF_NV21, MPAF_NV21, 1, 0, 3, "NV21toNV21Fast_N_RESAMPLE_R0_4x4"},
    {MPAF_NV21, MPAF_NV21, 1, 0, 2, nullptr},
    {MPAF_YUYV, MPAF_YUYV, 1, 0, 2, "YUYVtoYUYVFast_N_RESAMPLE_R0_4x4"},
    {MPAF_YUYV, MPAF_YUYV, 1, 0, 3, nullptr},
    {MPAF_I420, MPAF_YUV422_SP, 0, 5, 3, "YUVtoYUV422Fast_NORESAMPLE_R270_4x4"},
    {MPAF_I420, MPAF_I420, 1, 0, 3, "I420_To_I420_REAMPLE_NOROTATE_Fast"},
    {MPAF_I420, MPAF_I420, 1, 0, 2, nullptr},
    {MPAF_I420, MPAF_I420, 2, 0, 2, "I420_To_I420_REAMPLE_NOROTATE_BILINEAR_Fast"},
    {MPAF_I420, MPAF_I420, 2, 0, 4, nullptr},
    {MPAF_I422H, MPAF_I422H, 2, 0, 2, "I422H_To_I422H_REAMPLE_NOROTATE_BILINEAR_Fast"},
    {MPAF_I422H, MPAF_I422H, 1, 0, 3, "I422H_To_I422H_REAMPLE_NOROTATE_Fast"},
    {MPAF_I422V, MPAF_I422V, 2, 0, 2, "I422V_To_I422V_REAMPLE_BILINEAR_NOROTATE_Fast"},
    {MPAF_I444, MPAF_I444, 1, 0, 3, "I444_To_I444_REAMPLE_NOROTATE_Fast"},
    {MPAF_I444, MPAF_I444, 2, 0, 2, nullptr},
    {MPAF_I420, MPAF_YUYV, 0, 3, 3, "I420toYUYVFast_NORESAMPLE_90"},
    {MPAF_I420, MPAF_YUYV, 0, 7, 2, "I420_To_YUYV_Fast_NORESAMPLE_2x2_R90"},
    {MPAF_I422H, MPAF_YUYV, 0, 3, 3, "I420_To_YUYV_Fast_NORESAMPLE_2x2_R90"},
    {MPAF_I420, MPAF_YUYV, 0, 4, 3, "I420toYUYVFast_NORESAMPLE"},
    {MPAF_I444, MPAF_YUYV, 0, 4, 2, "I420_To_YUYV_Fast_NORESAMPLE_2x2"},
    {MPAF_I420, MPAF_YUYV, 0, 6, 1, "I420_To_YUYV_NOREAMPLE_ROTATE_Fast"},
    {MPAF_I420, MPAF_YUYV, 1, 3, 3, "I420_To_YUYV_Fast_2x2_R90"},
    {MPAF_I420, MPAF_YUYV, 2, 0, 2, nullptr},
    {kRgb24, MPAF_YUYV, 1, 4, 3, "RGB24_To_YUYV_Fast_2x2"},
    {kRgb24, MPAF_YUYV, 1, 0, 3, "RGB24toYUYVFast_RESAMPLE"},
    {kRgb24, MPAF_YUYV, 1, 0, 2, "RGB24_To_YUYV_Fast_2x2"},
    {kRgb24, MPAF_YUYV, 1, 5, 1, "RGB24_To_YUYV_Fast"},
    {kRgb24, MPAF_YUYV, 0, 2, 3, "RGB24_To_YUYV_Fast_NORESAMPLE_2x2_MLR"},
    {MPAF_RGB24_B8G8R8, MPAF_YUYV, 0, 0, 3, nullptr},
    {MPAF_RGB32_R8G8B8, MPAF_YUYV, 0, 0, 3, "RGB32toYUYV_Fast_NORESAMPLE"},
    {MPAF_GRAY8, MPAF_YUYV, 1, 6, 2, "Gray_To_YUYV_Fast_2x2_R180"},
    {MPAF_GRAY8, MPAF_YUYV, 0, 1, 3, "Gray_To_YUYV_Fast_NORESAMPLE_2x2_SXY"},
    {MPAF_YUYV, MPAF_YUYV, 0, 0, 3, "YUYVtoYUYVFast_NORESAMPLE"},
    {MPAF_YUYV, MPAF_YUYV, 0, 7, 3, "YUYVtoYUYVFast_NORESAMPLE_90"},
    {MPAF_YUYV, MPAF_YUYV, 0, 6, 3, "YUYVtoYUYVFast_NORESAMPLE_180"},
    {MPAF_YUYV, MPAF_YUYV, 0, 2, 3, nullptr},
    {MPAF_YUYV, MPAF_YUYV, 0, 0, 2, nullptr},
    {MPAF_YVYU, MPAF_YUYV, 0, 0, 3, nullptr},
    {MPAF_YV12, MPAF_I420, 0, 0, 3, nullptr},
    // Brightness, contrast, saturation and range conversion: declined.
    {MPAF_I420, MPAF_I420, 0, 0, 3, nullptr, 10},
    {MPAF_I420 | MPAF_BT601_FULL, MPAF_I420, 0, 0, 3, nullptr},
    {MPAF_I420, MPAF_I422H, 0, 3, 3, nullptr, -5},
    {MPAF_GRAY8, MPAF_YUYV, 0, 0, 3, nullptr, 1},
    {MPAF_I420 | MPAF_BT709_LIMITED, MPAF_NV21, 0, 0, 3, "YUVtoNV21Fast_NORESAMPLE_R0_4x4"},
    // RGB targets.
    {MPAF_I420, MPAF_RGB24_B8G8R8, 0, 5, 1, "YUV2RGBFast_NORESAMPLE_B8G8R8"},
    {MPAF_I444, MPAF_RGB24_B8G8R8, 1, 0, 3, "YUV2RGBFast_B8G8R8_Nearest"},
    {MPAF_I422H, MPAF_RGB24_R8G8B8, 2, 3, 2, "YUV2RGBFast"},
    {MPAF_I420, MPAF_RGB24_R8G8B8, 0, 0, 3, "YUV2RGBFast_NORESAMPLE"},
    {MPAF_NV21, MPAF_RGB24_R8G8B8, 0, 0, 3, nullptr},
    {MPAF_RGB24_R8G8B8, MPAF_I420, 0, 0, 3, "RGB2YUVFast_NORESAMPLE_NOROTATE_R8G8B8_4x4"},
    {MPAF_RGB24_R8G8B8, MPAF_I444, 0, 3, 1, "RGB2YUVFast_NORESAMPLE"},
    {MPAF_RGB24_B8G8R8, MPAF_I420, 0, 0, 3, nullptr},
    {MPAF_I420, MPAF_RGB16_B5G6R5, 0, 0, 2, "YUV2RGBFast_NORESAMPLE_B5G6R5"},
    {MPAF_I420, MPAF_RGB16_B5G6R5, 0, 0, 3, "YUV2RGBFast_NORESAMPLE_B5G6R5_4x4"},
    {MPAF_I420, MPAF_RGB16_B5G6R5, 0, 0, 3, nullptr, 0, 1},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 0, 0, 3, "YUV2RGBFast_NORESAMPLE_R5G6B5_4x4_Dither", 0, 1},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 0, 6, 3, "YUV2RGBFast_NORESAMPLE_R5G6B5_4x4"},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 2, 0, 2, "YUV2RGBFast_R5G6B5_NODither_2x2"},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 2, 2, 2, "YUV2RGBFast_R5G6B5_NODither"},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 2, 2, 2, "YUV2RGBFast_R5G6B5", 0, 1},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 1, 0, 3, "YUV2RGBFast_R5G6B5_Nearest_2x2"},
    {MPAF_I420, MPAF_RGB16_R5G6B5, 1, 0, 3, nullptr, 0, 1},
    {MPAF_NV12, MPAF_RGB16_R5G6B5, 1, 4, 2, "NV21_TO_RGBFast_R5G6B5_Nearest_2x2"},
    {MPAF_NV12, MPAF_RGB16_R5G6B5, 0, 0, 3, "NV21_TO_RGBFast_R5G6B5_NoResample"},
    {MPAF_NV12, MPAF_RGB16_R5G6B5, 0, 2, 3, nullptr},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 0, 0, 3, "NV21_To_RGB565_NoResample_4x4"},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 0, 4, 2, "NV21_To_RGB565_NoResample_2x2_Dither", 0, 1},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 0, 7, 3, "NV21_To_RGB565_NoResample_4x4_R270"},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 0, 5, 2, "NV21_To_RGB565_NoResample_2x2_R270"},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 0, 0, 1, nullptr},
    {MPAF_NV21, MPAF_RGB16_R5G6B5, 1, 0, 1, "NV21_TO_RGBFast_R5G6B5_Nearest"},
    {MPAF_RGB16_R5G6B5, MPAF_I420, 0, 0, 2, "RGB2YUVFast_NORESAMPLE_NOROTATE_R5G6B5_2x2"},
    {MPAF_RGB16_B5G6R5, MPAF_YUYV, 0, 0, 3, "BGR2YUYVFast_NORESAMPLE_NOROTATE_B5G6R5_4x4"},
    {MPAF_RGB16_R5G6B5, MPAF_YUYV, 0, 0, 1, "RGB2YUYVFast_NORESAMPLE_R5G6B5"},
    {MPAF_I420, MPAF_RGB32_B8G8R8, 0, 0, 3, "I420toBGR32_Fast_NORESAMPLE"},
    {MPAF_I422V, MPAF_RGB32_B8G8R8, 0, 6, 3, "I420toBGR32_Any_Fast_1x1"},
    {MPAF_I420, MPAF_RGB32_B8G8R8, 1, 0, 3, "I420toBGR32_Fast_4x4"},
    {MPAF_I420, MPAF_RGB32_B8G8R8, 2, 1, 1, "I420toBGR32_Fast_BilNear"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 0, 3, 3, "I420toRGB32_Fast_NORESAMPLE_90"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 0, 0, 2, "I420toRGB32_Fast_NORESAMPLE_1x1"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 0, 0, 3, "I420toRGB32_Any_Fast_1x1"},
    {MPAF_I420, MPAF_RGB32_R8G8B8A8, 1, 0, 3, "I420toRGB32_Fast"},
    {MPAF_I420, MPAF_RGB32_A8R8G8B8, 1, 0, 1, "I420toRGB32_Fast_1x1"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 2, 0, 3, "I420toRGB32_R0_Fast_BilNear_4x4", 0, 0, 3},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 2, 0, 3, "I420toRGB32_Fast_BilNear", 0, 0, 2},
    {MPAF_I422H, MPAF_RGB32_R8G8B8, 1, 0, 3, "I420toRGB32_Fast_BilNear"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 1, 5, 3, "I420toRGB32_Any_Fast_1x1"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 1, 7, 3, "I420toRGB32_Fast_90"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 1, 3, 1, "I420toRGB32_Fast_90_1x1"},
    {MPAF_I420, MPAF_RGB32_R8G8B8, 2, 3, 1, "I420toRGB32_Fast_BilNear"},
    {MPAF_GRAY8, MPAF_RGB32_B8G8R8, 1, 6, 1, "GreytoBGR32_Fast_BilNear"},
    {MPAF_GRAY8, MPAF_RGB32_R8G8B8, 0, 0, 1, nullptr},
    {MPAF_YV12, MPAF_RGB32_R8G8B8, 0, 0, 3, "YV12toRGB32_Fast_NORESAMPLE_4x4", 0, 0, 3},
    {MPAF_YV12, MPAF_RGB32_R8G8B8, 0, 0, 3, "YV12toRGB32_Fast_NORESAMPLE_1x1", 0, 0, 1},
    {MPAF_YV12, MPAF_RGB32_R8G8B8, 0, 2, 3, "I420toRGB32_Any_Fast_1x1"},
    {MPAF_I444, MPAF_RGB32_B8G8R8, 1, 0, 3, "I444toRGB32_Any_Fast_1x1"},
    {MPAF_I444, MPAF_RGB32_R8G8B8, 0, 0, 3, "I444_TO_RGB32Fast_NORESAMPLE"},
    {MPAF_I444, MPAF_RGB32_B8G8R8, 2, 0, 3, "I444toBGR32_Fast_BilNear"},
    {MPAF_YUYV, MPAF_RGB32_R8G8B8, 0, 0, 3, "YUYVtoRGB32_Fast_NORESAMPLE"},
    {MPAF_YUYV, MPAF_RGB32_R8G8B8, 0, 0, 2, nullptr},
    {MPAF_RGB32_B8G8R8, MPAF_YUYV, 0, 3, 3, "RGB32toYUYV_Fast_NORESAMPLE_90"},
    {MPAF_RGB32_B8G8R8, MPAF_YUYV, 0, 5, 3, "RGB32toYUYV_Fast_NORESAMPLE_270"},
    {MPAF_RGB32_B8G8R8, MPAF_YUYV, 0, 2, 3, nullptr},
    {MPAF_NV21, MPAF_RGB32_R8G8B8, 0, 0, 2, "NV12_TO_RGB32Fast_NORESAMPLE_4x4"},
    {MPAF_NV12, MPAF_RGB32_A8R8G8B8, 0, 0, 1, "NV12_TO_RGB32Fast_NORESAMPLE"},
    {MPAF_NV12, MPAF_RGB32_R8G8B8A8, 0, 0, 1, nullptr},
    // RGB to RGB.
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_R8G8B8, 1, 6, 3, "BGR2RGBFast_RGB888_N_RESIZE_4x4"},
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8, 1, 0, 2, "RGB2RGBFast_RGB888_N_RESIZE"},
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8, 2, 0, 2, "RGB2RGBFast_RGB888_N_RESIZE_2x2"},
    {MPAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8, 0, 0, 2, nullptr},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 0, 3, 3, "RGB2RGBFast_NORESAMPLE"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 2, 0, 3, "RGB2RGBFast"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 1, 4, 3, "RGB2RGBFast_RGB888_N_RESIZE_4x4_VERTICAL"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 1, 5, 3, "RGB2RGBFast_RGB888_N_RESIZE_4x4_R270"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 1, 7, 3, "RGB2RGBFast_RGB888_N_RESIZE_4x4"},
    {MPAF_RGB32_R8G8B8, MPAF_RGB24_R8G8B8, 0, 2, 1, "RGB2RGBFast_RGB32_TO_RGB24_NORESAMPLE"},
    {MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5, 0, 3, 2, "RGB2RGBFast_NORESAMPLE_R5G6B5_2x2_R90"},
    {MPAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5, 0, 3, 1, "RGB2RGBFast_NORESAMPLE_R5G6B5"},
    {MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5, 2, 0, 2, "RGB2RGBFast_R5G6B5_BILINAR_RESIZE_2x2"},
    {MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5, 2, 0, 3, nullptr},
    {MPAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5, 1, 0, 3, "RGB2RGBFast_R5G6B5_N_RESIZE_4x4"},
    {MPAF_RGB16_B5G6R5, MPAF_RGB16_R5G6B5, 1, 0, 3, nullptr},
    {MPAF_RGB24_B8G8R8, MPAF_RGB16_R5G6B5, 1, 1, 3, "BGR888Fast_R5G6B5_Resample_4x4"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5, 0, 0, 3, "RGB888Fast_NORESAMPLE_R5G6B5_Dither", 0, 1},
    {MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5, 0, 0, 3, "RGB888Fast_NORESAMPLE_R5G6B5"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5, 1, 2, 3, "RGB888Fast_R5G6B5_Resample_4x4"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB16_R5G6B5, 1, 0, 3, "RGB888Fast_R5G6B5"},
    {MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8, 0, 0, 3, "RGB2RGBFast_BGR32_N_RESIZE_4x4_R0"},
    {MPAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8, 1, 3, 1, "RGB2RGBFast_BGR32_N_RESIZE_1x1"},
    {MPAF_RGB32_R8G8B8A8, MPAF_RGB32_R8G8B8A8, 0, 0, 3, "RGB2RGBFast_RGB32_N_RESIZE"},
    {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8A8, 1, 0, 3, "RGB2RGBFast_RGBA_N_RESIZE_4x4", 0, 0, 3},
    {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8A8, 1, 0, 3, nullptr, 0, 0, 1},
    {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 2, 0, 2, "RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_4x4"},
    {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 2, 0, 1, "RGB2RGBFast_RGB32_TO_RGB32__BILINEARN_RESIZE_1x1"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8, 0, 0, 1, "RGB2RGBFast_RGB24_To_RGB32_NO_NO_AlphaSpecial"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8, 0, 3, 2, "RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_2x2"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8, 0, 3, 3, "RGB2RGBFast_RGB24_TO_RGB32__NoResample"},
    {MPAF_RGB24_R8G8B8, MPAF_RGB32_R8G8B8, 2, 3, 3, "RGB2RGBFast_RGB24_TO_RGB32__BILINEARN_RESIZE_1x1"},
    {MPAF_RGB24_B8G8R8, MPAF_RGB32_B8G8R8, 1, 0, 3, "RGB2RGBFast_BGR24_TO_BGR32_N_RESIZE_4x4"},
    {MPAF_RGB32_R8G8B8, MPAF_RGB24_R8G8B8, 2, 0, 3, "RGB2RGBFast_RGB32_TO_RGB24_N_RESIZE_2x2"},
    {MPAF_RGB32_B8G8R8, MPAF_RGB24_B8G8R8, 1, 0, 3, "RGB2RGBFast_BGR32_TO_BGR24_N_RESIZE_4x4"},
    {MPAF_RGB24_R8G8B8, MPAF_I420, 2, 0, 3, "RGB2YUVFast"},
    {MPAF_RGB16_R5G6B5, MPAF_I422H, 2, 0, 3, "RGB2YUVFast_R5G6B5"},
    // Adjusted YUV-to-RGB jobs go through the table; wide ones are declined.
    {MPAF_I420, MPAF_RGB32_R8G8B8, 0, 0, 2, "I420toRGB32_Fast_NORESAMPLE_1x1", 30},
};

TEST(YuvDispatchers, SelectionTables) {
  for (const SelectCase& c : kSelectCases) {
    const bool swap = (c.dir & 1) != 0;
    const int32_t w = c.scale == 0 ? 8 : 12, h = c.scale == 0 ? 6 : 10;
    JobDesc s{c.srcId, c.dstId, 8, 6, swap ? h : w, swap ? w : h, c.scale == 2 ? 2u : 0u,
              c.dir, 1, c.brightness};
    s.dither = c.dither;
    Job job(s);
    ASSERT_TRUE(job.ok()) << Describe(s, {});
    PPJob j = job.job();
    j.dwBlockMode = c.block;
    if (c.given != 0) j.dwBlockModeGiven = c.given;
    const zul::pp::SelectRow* row = ChainSelection(j);
    const std::string got = row ? row->name : "(declined)";
    EXPECT_EQ(got, c.kernel ? c.kernel : "(declined)") << Describe(s, {}) << " B " << c.block;
  }
}

// Jobs whose packed arithmetic leaves its range (here contrast 128) are
// declined by every dispatcher, and the kernels refuse them.
TEST(RgbDispatchers, WideJobsAreDeclined) {
  JobDesc s{MPAF_I420, MPAF_RGB32_R8G8B8, 8, 6, 8, 6, 0, 0, 1};
  s.contrast = 128;
  Job job(s);
  ASSERT_TRUE(job.ok());
  ASSERT_TRUE(job.job().bWide);
  EXPECT_EQ(ChainSelection(job.job()), nullptr);
  Side src(job.job().src, true, 3);
  Side out(job.job().dst, false, 9), before(job.job().dst, false, 9);
  PPKernelArgs a = MakeArgs(job.job(), {0, 0, 8, 6}, out, src);
  EXPECT_EQ(I420toRGB32_Fast_NORESAMPLE_1x1(&a), MPP_ERR_FORMAT);
  EXPECT_TRUE(out.SameAs(before));
}

// The 1:1 I420 to 32-bit 4x4 kernel takes a rectangle only when its four
// edges are multiples of 8; the pixel kernel takes the others and writes the
// same bytes.
TEST(RgbDispatchers, BlockKernelOnlyForRectanglesOnTheGridOf8) {
  Job job({MPAF_I420, MPAF_RGB32_R8G8B8, 32, 16, 32, 16, 0, 0, 3});
  ASSERT_TRUE(job.ok());
  const MRECT aligned = {8, 0, 32, 16}, shifted = {4, 0, 32, 16};
  const zul::pp::SelectRow* a = ChainSelection(job.job(), &aligned);
  const zul::pp::SelectRow* b = ChainSelection(job.job(), &shifted);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_STREQ(a->name, "I420toRGB32_Fast_NORESAMPLE");
  EXPECT_STREQ(b->name, "I420toRGB32_Any_Fast_1x1");
  Side src(job.job().src, true, 4);
  Side outA(job.job().dst, false, 1), outB(job.job().dst, false, 1);
  PPKernelArgs pa = MakeArgs(job.job(), shifted, outA, src);
  PPKernelArgs pb = MakeArgs(job.job(), shifted, outB, src);
  ASSERT_EQ(I420toRGB32_Fast_NORESAMPLE(&pa), MPP_OK);
  ASSERT_EQ(YUV_RGB32_C_FAST(&pb), MPP_OK);
  EXPECT_TRUE(outA.SameAs(outB));
}

// A 1:1 NV21 to NV21 copy without direction is declined by every dispatcher
// of the chain, so the generic path does it.
TEST(YuvDispatchers, PlainNv21CopyIsDeclinedByTheWholeChain) {
  for (uint32_t block : {1u, 2u, 3u}) {
    Job job({MPAF_NV21, MPAF_NV21, 16, 8, 16, 8, 0, 0, block});
    ASSERT_TRUE(job.ok());
    Side src(job.job().src, true, 1);
    Side out(job.job().dst, false, 2);
    Side before(job.job().dst, false, 2);
    for (zul::pp::PPDispatcherFn fn : zul::pp::kDispatcherChain) {
      PPKernelArgs a = MakeArgs(job.job(), {0, 0, 16, 8}, out, src);
      EXPECT_EQ(fn(&a), MPP_ERR_FORMAT);
    }
    EXPECT_TRUE(out.SameAs(before));
  }
}

}  // namespace

namespace {

// One uniform 4x2 picture converted through the engine (1:1, automatic
// blocks): the target's first pixel.
std::vector<uint8_t> ConvertUniform(uint32_t srcId, const std::vector<uint8_t>& sample,
                                    uint32_t dstId, int dstBytes, MPPPARAM prm) {
  const int w = 4, h = 2;
  std::vector<uint8_t> planes[3];
  MByte* sp[3] = {nullptr, nullptr, nullptr};
  MInt32 spitch[3] = {0, 0, 0};
  if (sample.size() == 3 && (srcId >> 24) == 0x50) {  // planar 4:4:4
    for (int p = 0; p < 3; ++p) {
      planes[p].assign(size_t(w) * h, sample[size_t(p)]);
      sp[p] = planes[p].data();
      spitch[p] = w;
    }
  } else {  // packed pixels
    for (int i = 0; i < w * h; ++i) planes[0].insert(planes[0].end(), sample.begin(), sample.end());
    sp[0] = sp[1] = sp[2] = planes[0].data();
    spitch[0] = spitch[1] = spitch[2] = w * int(sample.size());
  }
  std::vector<uint8_t> out[3];
  MByte* dp[3] = {nullptr, nullptr, nullptr};
  MInt32 dpitch[3] = {0, 0, 0};
  if (dstBytes > 0) {
    out[0].assign(size_t(w) * h * size_t(dstBytes), 0);
    dp[0] = dp[1] = dp[2] = out[0].data();
    dpitch[0] = dpitch[1] = dpitch[2] = w * dstBytes;
  } else {  // I444
    for (int p = 0; p < 3; ++p) {
      out[p].assign(size_t(w) * h, 0);
      dp[p] = out[p].data();
      dpitch[p] = w;
    }
  }
  MPIXELINFO d{dstId, w, h, nullptr};
  MPIXELINFO s{srcId, w, h, nullptr};
  MPPHandle hpp = nullptr;
  EXPECT_EQ(MPPCreate(&d, &s, &prm, &hpp), MPP_OK);
  EXPECT_EQ(MPProcess(hpp, dp, nullptr, dpitch, sp, spitch), MPP_OK);
  MPPDestroy(hpp);
  if (dstBytes > 0) return std::vector<uint8_t>(out[0].begin(), out[0].begin() + dstBytes);
  return {out[0][0], out[1][0], out[2][0]};
}

// Points computed by hand from the table formulas (BT.601 limited unless
// the id says otherwise).
TEST(RgbKernels, HandComputedPoints) {
  struct Point {
    uint32_t srcId;
    uint8_t y, u, v;
    int32_t brightness, contrast, saturation;
    uint8_t r, g, b;
  };
  const Point points[] = {
      {MPAF_I444, 16, 128, 128, 0, 0, 0, 0, 0, 0},
      {MPAF_I444, 235, 128, 128, 0, 0, 0, 255, 255, 255},
      {MPAF_I444, 128, 128, 128, 0, 0, 0, 131, 131, 131},
      {MPAF_I444, 100, 100, 200, 0, 0, 0, 214, 50, 41},
      {MPAF_I444 | MPAF_BT601_FULL, 100, 100, 200, 0, 0, 0, 201, 58, 50},
      {MPAF_I444 | MPAF_BT709_LIMITED, 100, 100, 200, 0, 0, 0, 228, 66, 39},
      {MPAF_I444 | MPAF_BT709_FULL, 100, 100, 200, 0, 0, 0, 213, 72, 48},
      {MPAF_I444, 100, 100, 200, 0, 20, 0, 240, 26, 14},
      {MPAF_I444, 100, 100, 200, 0, 0, -40, 178, 65, 59},
      {MPAF_I444, 100, 100, 200, 30, 0, 0, 249, 85, 77},
      {MPAF_I444 | MPAF_BT601_FULL, 0, 128, 128, 0, 0, 0, 0, 0, 0},
  };
  for (const Point& p : points) {
    MPPPARAM prm{};
    prm.dwBlockMode = 256;
    prm.dwAlpha = 300;
    prm.lBrightness = p.brightness;
    prm.lContrast = p.contrast;
    prm.lSaturation = p.saturation;
    const std::vector<uint8_t> px = ConvertUniform(p.srcId, {p.y, p.u, p.v}, MPAF_RGB32_R8G8B8, 4, prm);
    EXPECT_EQ(px, (std::vector<uint8_t>{p.b, p.g, p.r, 255}))
        << std::hex << p.srcId << std::dec << " " << int(p.y) << "," << int(p.u) << "," << int(p.v);
  }
  // The same point as RGB565.
  MPPPARAM prm{};
  prm.dwBlockMode = 256;
  EXPECT_EQ(ConvertUniform(MPAF_I444, {100, 100, 200}, MPAF_RGB16_R5G6B5, 2, prm),
            (std::vector<uint8_t>{0x85, 0xD1}));
  // RGB (24-bit, blue first in memory) to BT.601 limited YUV, no rounding.
  struct Back {
    uint8_t r, g, b, y, u, v;
  };
  const Back back[] = {{255, 0, 0, 81, 90, 239},
                       {0, 255, 0, 144, 54, 34},
                       {0, 0, 255, 40, 239, 109},
                       {255, 255, 255, 234, 127, 127}};
  for (const Back& k : back)
    EXPECT_EQ(ConvertUniform(MPAF_RGB24_R8G8B8, {k.b, k.g, k.r}, MPAF_I444, 0, prm),
              (std::vector<uint8_t>{k.y, k.u, k.v}))
        << int(k.r) << "," << int(k.g) << "," << int(k.b);
}

}  // namespace

namespace {

// Dither carries restart at every kernel call, so dithered transposing jobs
// cut their rectangle into bands of exactly 32 target rows (64 with strip
// mode 4) counted from the rectangle's top, the last band taking the rest.
// Expected: the literal reference called once per such band. Both routes of
// the engine give it, and one call for the whole rectangle does not (the
// bands are visible in the bytes).
TEST(RgbKernels, DitheredTransposingJobsUseBandsFromTheRectangleTop) {
  struct Case {
    uint32_t srcId;
    uint32_t direction;
    uint32_t stripMode;
    uint32_t block;
  };
  const Case cases[] = {
      {kRgb24, 3, 0, 1},    {kRgb24, 5, 4, 1}, {MPAF_I420, 3, 0, 1},
      {MPAF_I420, 7, 4, 1}, {MPAF_NV21, 5, 0, 2},
  };
  const int32_t w = 40, h = 150;  // target; the source is 150 x 40
  const MRECT rect = {3, 5, 37, 147};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.srcId << std::dec << " dir " << c.direction
                                    << " strip " << c.stripMode << " block " << c.block);
    JobDesc s{c.srcId, MPAF_RGB16_R5G6B5, h, w, w, h, 0, c.direction, c.block};
    s.dither = 1;
    MPIXELINFO dst{s.dstId, MDWord(w), MDWord(h), nullptr};
    MPIXELINFO srcInfo{s.srcId, MDWord(h), MDWord(w), nullptr};
    MPPPARAM prm{};
    prm.dwDirection = c.direction;
    prm.dwBlockMode = c.block;
    prm.dwStripMode = c.stripMode;
    prm.bDither = 1;
    MPPHandle handle = nullptr;
    ASSERT_EQ(MPPCreate(&dst, &srcInfo, &prm, &handle), MPP_OK);
    const PPJob& j = *zul::pp::HandleJob(handle, 0);
    ASSERT_TRUE(j.bDither && j.bTranspose);
    Side src(j.src, true, 11);
    Side banded(j.dst, false, 3), single(j.dst, false, 3);
    const int32_t band = c.stripMode == 4 ? 64 : 32;
    for (int32_t top = rect.top; top < rect.bottom; top += band) {
      PPKernelArgs a = MakeArgs(j, {rect.left, top, rect.right, std::min(top + band, rect.bottom)},
                                banded, src);
      zul::pp::GenericReference(&a);
    }
    PPKernelArgs a = MakeArgs(j, rect, single, src);
    zul::pp::GenericReference(&a);
    EXPECT_FALSE(single.SameAs(banded));
    for (auto route : {zul::pp::kRouteNormal, zul::pp::kRouteReference}) {
      Side out(j.dst, false, 3);
      ASSERT_EQ(zul::pp::ProcessWithRoute(handle, out.plane, &rect, out.pitch, src.plane,
                                          src.pitch, route),
                MPP_OK);
      EXPECT_TRUE(out.SameAs(banded)) << "route " << route;
    }
    MPPDestroy(handle);
  }
}

}  // namespace
