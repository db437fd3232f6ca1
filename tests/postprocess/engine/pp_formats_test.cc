// Every colour-space id the engine parses converts, in both directions, in
// scaled and rotated jobs against guard pages; hostile jobs stay inside
// their buffers; format-specific behaviour of the generic path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "postprocess/engine/pp_engine_internal.h"
#include "tests/postprocess/pp_test_image.h"
#include "zul/mpp.h"

namespace {

using pptest::Params;
using pptest::RunJob;
using pptest::TestImage;
using zul::pp::kRouteReference;

// g_dwSpaceID plus the other classes the parser accepts.
std::vector<uint32_t> AllIds() {
  std::vector<uint32_t> ids(g_dwSpaceID, g_dwSpaceID + MPP_SPACE_ID_COUNT);
  const uint32_t more[] = {
      MPAF_YV12, 0x50000A10, 0x50000A01, 0x50000A00,  // V-first planar
      MPAF_YUV422_SP, MPAF_YUV422_SP_VU, MPAF_GRAY8,
      0x50000610, 0x50000110, 0x50000710,            // VYUY and twins
      0x50000200, 0x50000400, 0x50000600,            // packed 4:4:4 orders
      0x70000008, 0x70000009,                        // Y0 Y1 U V, YUV + spare
      0x50000813, 0x50000A33,                        // generic planar
      0x35000444, 0x17000999 & 0x1FFFFFFF,           // family 3 spare-low, 10-bit channels
      MPAF_NV21 | MPAF_BT709_FULL,
  };
  ids.insert(ids.end(), std::begin(more), std::end(more));
  return ids;
}

uint8_t gPalette[256 * 4];

// A constant colour survives a round trip through every id (exactly for
// YUV layouts, within quantisation for RGB ones).
TEST(PostProcessFormats, ConstantColourRoundTrip) {
  for (uint32_t id : AllIds()) {
    TestImage src(MPAF_I444, 6, 4), mid(id, 6, 4), back(MPAF_I444, 6, 4);
    ASSERT_TRUE(mid.ok()) << std::hex << id;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        src.At(0, y, x) = 120;
        src.At(1, y, x) = 100;
        src.At(2, y, x) = 160;
      }
    MPPPARAM p = Params(0, 0, 256);
    ASSERT_EQ(RunJob(mid, src, p), MPP_OK) << std::hex << id;
    ASSERT_EQ(RunJob(back, mid, p), MPP_OK) << std::hex << id;
    zul::pp::PPFormat f;
    ASSERT_EQ(zul::pp::ParseSpaceId(id, &f), MPP_OK);
    const bool rgb = zul::pp::IsRgbSide(f);
    const bool grey = f.dwClass == zul::pp::kClassGrey;
    const bool full = zul::pp::IsFullRange(f.dwStandard);
    const int tol = rgb ? (f.dwBitsPerPixel == 16 || f.dwMaskWidth[0] < 8 ? 6 : 2) : (full ? 2 : 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_NEAR(back.At(0, y, x), 120, tol) << std::hex << id;
        EXPECT_NEAR(back.At(1, y, x), grey ? 128 : 100, tol) << std::hex << id;
        EXPECT_NEAR(back.At(2, y, x), grey ? 128 : 160, tol) << std::hex << id;
      }
    EXPECT_TRUE(mid.GapsIntact() && back.GapsIntact()) << std::hex << id;
  }
}

// Scaled, rotated, bilinear and nearest jobs into and out of every id, odd
// sizes, against guard pages and canaries; the normal route equals the
// reference.
TEST(PostProcessFormats, EveryIdScaledAndRotated) {
  for (int i = 0; i < 256 * 4; ++i) gPalette[i] = static_cast<uint8_t>(i * 37);
  uint32_t seed = 1;
  for (uint32_t id : AllIds()) {
    for (uint32_t dir : {3u, 4u}) {
      for (uint32_t res : {0u, 2u}) {
        MPPPARAM p = Params(res, dir, 256, 2);
        {
          TestImage src(MPAF_I420, 11, 7);
          src.FillRandom(seed++);
          TestImage a(id, 9, 13), b(id, 9, 13);
          ASSERT_EQ(RunJob(a, src, p), MPP_OK) << std::hex << id;
          ASSERT_EQ(RunJob(b, src, p, nullptr, kRouteReference), MPP_OK) << std::hex << id;
          EXPECT_EQ(a.Bytes(), b.Bytes()) << "to " << std::hex << id << " dir " << dir;
          EXPECT_TRUE(a.GapsIntact()) << std::hex << id;
        }
        {
          TestImage src(id, 11, 7);
          src.FillRandom(seed++);
          TestImage a(MPAF_NV21, 9, 13), b(MPAF_NV21, 9, 13);
          ASSERT_EQ(RunJob(a, src, p, nullptr, zul::pp::kRouteNormal, gPalette), MPP_OK) << std::hex << id;
          ASSERT_EQ(RunJob(b, src, p, nullptr, kRouteReference, gPalette), MPP_OK) << std::hex << id;
          EXPECT_EQ(a.Bytes(), b.Bytes()) << "from " << std::hex << id << " dir " << dir;
          EXPECT_TRUE(a.GapsIntact()) << std::hex << id;
        }
      }
    }
  }
  for (uint32_t id : {MPAF_INDEXED1, MPAF_INDEXED4, MPAF_INDEXED8}) {
    TestImage src(id, 13, 5);
    src.FillRandom(id);
    TestImage dst(MPAF_RGB32_B8G8R8, 7, 9);
    ASSERT_EQ(RunJob(dst, src, Params(2, 5, 256), nullptr, zul::pp::kRouteNormal, gPalette), MPP_OK);
    EXPECT_TRUE(dst.GapsIntact());
  }
}

// A 1:1 copy between identical layouts reproduces the source exactly, in
// every block mode (even width: packed pairs have no unused byte).
TEST(PostProcessFormats, OneToOneCopyEqualsSource) {
  for (uint32_t id : {MPAF_NV21, MPAF_YUYV, MPAF_I422V, MPAF_RGB32_R8G8B8A8, 0x50000110u}) {
    for (uint32_t block : {1u, 3u, 256u}) {
      TestImage src(id, 14, 9), dst(id, 14, 9);
      src.FillRandom(id + block);
      ASSERT_EQ(RunJob(dst, src, Params(2, 0, block)), MPP_OK);
      EXPECT_EQ(dst.Bytes(), src.Bytes()) << std::hex << id << " block " << block;
    }
  }
}

// The spare byte of 32-bit targets: the job's alpha (at most 255) for
// sources without one, the source's own for 32-bit sources.
TEST(PostProcessFormats, SpareByteOfRgb32Targets) {
  struct Case {
    uint32_t srcId;
    uint32_t alpha;
    int want;  // -1: the source's spare byte
  };
  const Case cases[] = {{MPAF_RGB24_R8G8B8, 300, 255}, {MPAF_I420, 17, 17}, {MPAF_RGB16_R5G6B5, 0, 0},
                        {MPAF_RGB32_B8G8R8, 9, -1}};
  for (const auto& c : cases) {
    for (uint32_t dstId : {MPAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8A8}) {
      TestImage src(c.srcId, 4, 2), dst(dstId, 4, 2);
      src.FillRandom(c.alpha);
      MPPPARAM p = Params(0, 0);
      p.dwAlpha = c.alpha;
      ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK);
      const int spareAt = dstId == MPAF_RGB32_R8G8B8 ? 3 : 0;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          const int want = c.want >= 0 ? c.want : src.At(0, y, 4 * x + 3);
          EXPECT_EQ(dst.At(0, y, 4 * x + spareAt), want) << std::hex << c.srcId << " -> " << dstId;
        }
    }
  }
}

// Palette colours are interpolated, not palette indices.
TEST(PostProcessFormats, IndexedSourceInterpolatesPaletteColours) {
  uint8_t palette[8] = {0, 0, 0, 0, 50, 100, 200, 0};  // index 1: red 200, green 100, blue 50
  TestImage src(MPAF_INDEXED8, 2, 1), dst(MPAF_RGB24_B8G8R8, 4, 1);
  src.At(0, 0, 0) = 0;
  src.At(0, 0, 1) = 1;
  ASSERT_EQ(RunJob(dst, src, Params(2, 0), nullptr, kRouteReference, palette), MPP_OK);
  // Pixel 1 sits a quarter of the way from colour 0 to colour 1.
  EXPECT_EQ(dst.At(0, 0, 3), 50);
  EXPECT_EQ(dst.At(0, 0, 4), 25);
  EXPECT_EQ(dst.At(0, 0, 5), 12);
  EXPECT_EQ(dst.At(0, 0, 9), 200);
}

// Packed 4:2:2 byte orders and exchanged luma pairs read the same image.
TEST(PostProcessFormats, PackedByteOrdersReadTheSameImage) {
  TestImage yuyv(MPAF_YUYV, 8, 4);
  yuyv.FillRandom(11);
  struct Order {
    uint32_t id;
    int map[4];  // byte k of the variant = byte map[k] of Y0 U Y1 V
  };
  const Order orders[] = {{MPAF_YVYU, {0, 3, 2, 1}}, {MPAF_UYVY, {1, 0, 3, 2}}, {0x50000610, {3, 0, 1, 2}},
                          {0x50000110, {2, 1, 0, 3}}, {0x70000008, {0, 2, 1, 3}}};
  TestImage want(MPAF_I420, 8, 4);
  ASSERT_EQ(RunJob(want, yuyv, Params(0, 0, 256)), MPP_OK);
  for (const auto& o : orders) {
    TestImage v(o.id, 8, 4), got(MPAF_I420, 8, 4);
    for (int y = 0; y < 4; ++y)
      for (int i = 0; i < 16; i += 4)
        for (int k = 0; k < 4; ++k) v.At(0, y, i + k) = yuyv.At(0, y, i + o.map[k]);
    ASSERT_EQ(RunJob(got, v, Params(0, 0, 256)), MPP_OK);
    EXPECT_EQ(got.Bytes(), want.Bytes()) << std::hex << o.id;
  }
}

// One-dimensional error diffusion to RGB565: the carries start at 3, 1, 3
// and run on into the next row.
TEST(PostProcessFormats, DitherCarriesAcrossRows) {
  TestImage src(MPAF_RGB24_R8G8B8, 4, 2), dst(MPAF_RGB16_R5G6B5, 4, 2);
  src.FillByte(101);
  MPPPARAM p = Params(0, 0);
  p.bDither = 1;
  ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK);
  const int red[8] = {13, 12, 13, 12, 13, 13, 12, 13};
  const int green[8] = {25, 25, 26, 25, 25, 25, 26, 25};
  for (int i = 0; i < 8; ++i) {
    const int y = i / 4, x = i % 4;
    const int word = dst.At(0, y, 2 * x) | (dst.At(0, y, 2 * x + 1) << 8);
    EXPECT_EQ(word >> 11, red[i]) << i;
    EXPECT_EQ((word >> 5) & 63, green[i]) << i;
    EXPECT_EQ(word & 31, red[i]) << i;
  }
  // Without dither (and for a 24-bit target the flag is ignored) it is flat.
  p.bDither = 0;
  ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK);
  EXPECT_EQ(dst.At(0, 1, 7) >> 3, 12);
  TestImage d24(MPAF_RGB24_R8G8B8, 4, 2);
  p.bDither = 1;
  ASSERT_EQ(RunJob(d24, src, p, nullptr, kRouteReference), MPP_OK);
  EXPECT_EQ(d24.Bytes(), src.Bytes());
}

// A bottom-up source (last row first, negative pitch) reads as a flip
// (1:1, where flipping the target and the source are the same picture).
TEST(PostProcessFormats, NegativeSourcePitchIsAFlip) {
  TestImage src(MPAF_I420, 10, 8);
  src.FillRandom(4);
  TestImage flipped(MPAF_NV21, 10, 8), bottomUp(MPAF_NV21, 10, 8);
  ASSERT_EQ(RunJob(flipped, src, Params(2, 4, 256)), MPP_OK);
  MPIXELINFO di = {MPAF_NV21, 10, 8, nullptr}, si = {MPAF_I420, 10, 8, nullptr};
  MPPPARAM p = Params(2, 0, 256);
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
  uint8_t* planes[3];
  int32_t pitches[3];
  const int rows[3] = {8, 4, 4};
  for (int k = 0; k < 3; ++k) {
    planes[k] = src.planes()[k] + (rows[k] - 1) * src.pitches()[k];
    pitches[k] = -src.pitches()[k];
  }
  ASSERT_EQ(MPProcess(h, bottomUp.planes(), nullptr, bottomUp.pitches(), planes, pitches), MPP_OK);
  MPPDestroy(h);
  EXPECT_EQ(bottomUp.Bytes(), flipped.Bytes());
}

struct HostileCase {
  const char* what;
  uint32_t srcId, dstId;
  int sw, sh, dw, dh;
  MPOINT srcOrigin, dstOrigin;
  MRECT valid;
  MRECT rect;
};

// Origins and valid rectangles far outside, extreme steps and rectangles
// past the target: every access stays inside the buffers.
TEST(PostProcessFormats, HostileJobsStayInBounds) {
  const HostileCase cases[] = {
      {"source origin far right", MPAF_I420, MPAF_NV21, 8, 8, 6, 6, {100000, 70000}, {0, 0}, {}, {0, 0, 6, 6}},
      {"source origin negative", MPAF_I420, MPAF_NV21, 8, 8, 6, 6, {-50000, -3}, {0, 0}, {}, {0, 0, 6, 6}},
      {"target origin outside", MPAF_I420, MPAF_YUYV, 8, 8, 6, 6, {0, 0}, {40, -9}, {}, {-5, -5, 60, 60}},
      {"valid corner", MPAF_I420, MPAF_NV21, 8, 8, 12, 12, {0, 0}, {0, 0}, {5, 5, 6, 6}, {0, 0, 12, 12}},
      {"one source pixel", MPAF_I420, MPAF_RGB16_R5G6B5, 1, 1, 300, 3, {0, 0}, {0, 0}, {}, {0, 0, 300, 3}},
      {"wide source", MPAF_YUYV, MPAF_I420, 32767, 1, 2, 2, {0, 0}, {0, 0}, {}, {0, 0, 2, 2}},
      {"huge rectangle", MPAF_RGB24_R8G8B8, MPAF_RGB32_B8G8R8, 5, 3, 7, 5, {0, 0}, {0, 0}, {}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
  };
  for (const auto& c : cases) {
    for (uint32_t dir : {0u, 3u, 6u}) {
      for (uint32_t res : {0u, 2u}) {
        TestImage src(c.srcId, c.sw, c.sh);
        src.FillRandom(3);
        const bool t = dir & 1;
        TestImage dst(c.dstId, t ? c.dh : c.dw, t ? c.dw : c.dh);
        MPPPARAM p = Params(res, dir, 256);
        p.ptSrcOrigin = c.srcOrigin;
        p.ptDstOrigin = c.dstOrigin;
        p.rcSrcValid = c.valid;
        EXPECT_EQ(RunJob(dst, src, p, &c.rect), MPP_OK) << c.what;
        EXPECT_TRUE(dst.GapsIntact()) << c.what;
      }
    }
  }
}

}  // namespace
