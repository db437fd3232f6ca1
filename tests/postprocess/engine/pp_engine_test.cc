// The engine's entry points, its job set-up (steps, fitting, edge rules,
// orientation) and the generic path's reference behaviour on small jobs
// whose results are worked out by hand from the arithmetic.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "postprocess/engine/pp_arith_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "tests/postprocess/pp_test_image.h"
#include "zul/mpp.h"

namespace {

using pptest::Params;
using pptest::RunJob;
using pptest::TestImage;
using zul::pp::kRouteReference;

// One 8-bit plane with one byte per pixel, so At(0, y, x) addresses exactly one pixel and expected
// results can be written as plain row-major lists.
constexpr uint32_t kGrey = MPAF_GRAY8;

// Takes packed rows without padding. The vector must hold at least width x height values, because
// the index is not checked.
void SetGrey(TestImage& img, const std::vector<uint8_t>& v) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) img.At(0, y, x) = v[y * img.width() + x];
}

// Reads pixel by pixel through At rather than copying the buffer, so the result has no row padding
// and compares directly with a packed list of expected values.
std::vector<uint8_t> GetGrey(TestImage& img) {
  std::vector<uint8_t> v;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) v.push_back(img.At(0, y, x));
  return v;
}

// Bilinear 4x2 -> 8x4: half-pixel centred positions, the edge rows and the
// columns outside the valid target span (worked out in 16.16 by hand).
TEST(PostProcessReference, BilinearEdgeRowsAndColumns) {
  // Both axes step by 0.5, so target x sits at source position (x + 0.5) x 0.5 - 0.5. That gives
  // -0.25, 0.25, 0.75 and so on up to 3.25; the first and last fall outside the span and take
  // columns 0 and 3.
  TestImage src(kGrey, 4, 2), dst(kGrey, 8, 4);
  SetGrey(src, {0, 100, 200, 40, 255, 55, 0, 40});
  ASSERT_EQ(RunJob(dst, src, Params(2, 0), nullptr, kRouteReference), MPP_OK);
  // Source row 0 resampled horizontally. Column 3 is at 1.25, giving 100 + 0.25 x 100 = 125, and
  // column 5 is at 2.25, giving 200 - 0.25 x 160 = 160.
  const std::vector<uint8_t> upper = {0, 25, 75, 125, 175, 160, 80, 40};
  // Source row 1 with fractions dropped: column 3 is 55 - 0.25 x 55 = 41.25, stored as 41, and
  // column 4 is 13.75, stored as 13.
  const std::vector<uint8_t> lower = {255, 205, 105, 41, 13, 10, 30, 40};
  std::vector<uint8_t> want;
  want.insert(want.end(), upper.begin(), upper.end());  // row 0: above the top, weight 0
  // Row 1 is at 0.25, which is 16384 in 16.16. The blend starts from the already truncated
  // horizontal results, and the shift rounds negative differences down: column 4 is 175 + (-162 x
  // 16384 >> 16) = 175 - 41 = 134, not 135.
  for (int x = 0; x < 8; ++x) want.push_back(static_cast<uint8_t>(upper[x] + ((lower[x] - upper[x]) * 16384 >> 16)));
  // Row 2 is at 0.75, a weight of 49152 for the lower row.
  for (int x = 0; x < 8; ++x) want.push_back(static_cast<uint8_t>(upper[x] + ((lower[x] - upper[x]) * 49152 >> 16)));
  want.insert(want.end(), lower.begin(), lower.end());  // row 3: last valid row
  EXPECT_EQ(GetGrey(dst), want);
  EXPECT_TRUE(dst.GapsIntact());
}

TEST(PostProcessReference, NearestTakesTruncatedPositions) {
  TestImage src(kGrey, 4, 4), dst(kGrey, 2, 2);
  std::vector<uint8_t> v(16);
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(i * 10);
  SetGrey(src, v);
  ASSERT_EQ(RunJob(dst, src, Params(0, 0), nullptr, kRouteReference), MPP_OK);
  // The step is 2.0, so target positions 0 and 1 read source positions 0 and 2 on both axes. That
  // selects elements 0, 2, 8 and 10 of the source, whose values are ten times their index.
  EXPECT_EQ(GetGrey(dst), (std::vector<uint8_t>{0, 20, 80, 100}));
}

// Valid source rectangle rows 1-2 and columns 1-2 of a 4x4 source at 1:1:
// rows above the valid top and (nearest) below the valid bottom take the
// edge rows; columns outside the valid target span take the edge columns.
TEST(PostProcessReference, ValidRectangleEdges) {
  TestImage src(kGrey, 4, 4), dst(kGrey, 4, 4);
  std::vector<uint8_t> v(16);
  for (int i = 0; i < 16; ++i) v[i] = static_cast<uint8_t>(i);
  SetGrey(src, v);
  MPPPARAM p = Params(0, 0);
  // Right and bottom are exclusive, so only the values 5, 6, 9 and 10 may be read. Each of them
  // appears four times in the 4x4 result.
  p.rcSrcValid = {1, 1, 3, 3};
  ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK);
  EXPECT_EQ(GetGrey(dst), (std::vector<uint8_t>{5, 5, 6, 6, 5, 5, 6, 6, 9, 9, 10, 10, 9, 9, 10, 10}));
}

// The size is that of the target, so the odd directions list 2x3 for the 3x2 source.
struct OrientationCase {
  uint32_t direction;
  int w, h;
  std::vector<uint8_t> want;
};

// A 3x2 source [1 2 3; 4 5 6] in each of the eight orientations.
TEST(PostProcessReference, EveryOrientation) {
  // The expected pictures show how the direction bits combine: bit 0 exchanges rows and columns
  // first, then bit 1 mirrors the target left to right and bit 2 turns it upside down. Direction 3
  // transposes to 1 4, 2 5, 3 6 and mirrors that to 4 1, 5 2, 6 3.
  const OrientationCase cases[] = {
      {0, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}},
      {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {6, 3, 2, {6, 5, 4, 3, 2, 1}},
      {1, 2, 3, {1, 4, 2, 5, 3, 6}}, {3, 2, 3, {4, 1, 5, 2, 6, 3}},
      {5, 2, 3, {3, 6, 2, 5, 1, 4}}, {7, 2, 3, {6, 3, 5, 2, 4, 1}},
  };
  for (const auto& c : cases) {
    // At 1:1 every bilinear position falls exactly on a source pixel, so nearest (0) and bilinear
    // (2) must both reproduce the source values unchanged.
    for (uint32_t resample : {0u, 2u}) {
      TestImage src(kGrey, 3, 2), dst(kGrey, c.w, c.h);
      SetGrey(src, {1, 2, 3, 4, 5, 6});
      ASSERT_EQ(RunJob(dst, src, Params(resample, c.direction), nullptr, kRouteReference), MPP_OK);
      EXPECT_EQ(GetGrey(dst), c.want) << "direction " << c.direction;
      // The normal route (dispatchers, fast path) gives the same.
      TestImage dst2(kGrey, c.w, c.h);
      ASSERT_EQ(RunJob(dst2, src, Params(resample, c.direction, 256)), MPP_OK);
      EXPECT_EQ(GetGrey(dst2), c.want) << "direction " << c.direction;
    }
  }
}

// Direction 3: the target width is the source height; steps follow the
// exchanged axes.
TEST(PostProcessEngine, TransposedStepsUseExchangedAxes) {
  MPIXELINFO dst = {MPAF_I420, 30, 80, nullptr}, src = {MPAF_I420, 40, 60, nullptr};
  MPPPARAM p = Params(2, 3);
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&dst, &src, &p, &h), MPP_OK);
  const zul::pp::PPJob* j = zul::pp::HandleJob(h, 0);
  // Source width over target height: 40 / 80 = 0.5, or 32768 in 16.16. Dividing by the target
  // width of 30 instead would give a different step, so a missed exchange shows up here.
  EXPECT_EQ(j->lStepX, (40 << 16) / 80);
  // Source height over target width: 60 / 30 = 2.0, or 131072.
  EXPECT_EQ(j->lStepY, (60 << 16) / 30);
  MPPDestroy(h);
}

// Fit 2 crops the source to fill the target, and fit 1 shrinks the used target area to keep the
// whole source. The crop rows therefore expect a source offset and the letterbox rows a target
// offset.
struct FitCase {
  const char* what;
  uint32_t fit, block;
  int sw, sh, dw, dh;
  int srcY, dstY, dstH;  // expected source origin y, target origin y, used height
};

TEST(PostProcessEngine, Fitting) {
  // Cropping 48 rows to 36 leaves 12 over, 6 on each side; with automatic blocks the 6 is brought
  // down to 4. Letterboxing 48 rows into 62 leaves 14, which would put the origin at 7. The
  // automatic case expects 8 with 46 used rows, so 8 rows stay free above and below.
  const FitCase cases[] = {
      // 4:3 source into a 16:9 target, cropping: rows cut equally top and bottom.
      {"crop pixel", 2, 1, 64, 48, 64, 36, 6, 0, 36},
      {"crop 2x2", 2, 2, 64, 48, 64, 36, 6, 0, 36},
      // Automatic block mode rounds once to 4 for all three jobs.
      {"crop auto", 2, 256, 64, 48, 64, 36, 4, 0, 36},
      // Letterbox: the used target height shrinks, centred.
      {"letterbox", 1, 1, 64, 48, 64, 64, 0, 8, 48},
      {"letterbox auto", 1, 256, 64, 48, 64, 62, 0, 8, 46},
  };
  for (const auto& c : cases) {
    MPIXELINFO dst = {MPAF_I420, static_cast<MDWord>(c.dw), static_cast<MDWord>(c.dh), nullptr};
    MPIXELINFO src = {MPAF_I420, static_cast<MDWord>(c.sw), static_cast<MDWord>(c.sh), nullptr};
    MPPPARAM p = Params(0, 0, c.block, c.fit);
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&dst, &src, &p, &h), MPP_OK) << c.what;
    // The automatic mode sets up three jobs in one handle, and all of them must agree on origin
    // and size. For a fixed block size only slot 0 is looked at.
    for (int slot = 0; slot < (c.block == 256 ? 3 : 1); ++slot) {
      const zul::pp::PPJob* j = zul::pp::HandleJob(h, slot);
      EXPECT_EQ(j->ptSrcOrigin.y, c.srcY) << c.what;
      EXPECT_EQ(j->ptDstOriginTrue.y, c.dstY) << c.what;
      EXPECT_EQ(j->lDstUsedHTrue, c.dstH) << c.what;
      // Equal steps on both axes mean that the picture keeps its proportions whichever way it was
      // fitted.
      EXPECT_EQ(j->lStepX, j->lStepY) << c.what;
    }
    MPPDestroy(h);
  }
}

// Letterboxed rows outside the used area are left alone; the used rows are
// the source at 1:1.
TEST(PostProcessEngine, LetterboxLeavesBordersUntouched) {
  TestImage src(kGrey, 8, 6), dst(kGrey, 8, 10);
  src.FillRandom(7);
  // A known byte everywhere makes any write outside the used rows visible in the comparison below.
  dst.FillByte(0xEE);
  ASSERT_EQ(RunJob(dst, src, Params(0, 0, 1, 1)), MPP_OK);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 8; ++x) {
      // Six source rows in ten target rows leave four over, two above and two below. Target rows 2
      // to 7 therefore hold source rows 0 to 5.
      const uint8_t want = (y >= 2 && y < 8) ? src.At(0, y - 2, x) : 0xEE;
      ASSERT_EQ(dst.At(0, y, x), want) << x << "," << y;
    }
}

struct ColourCase {
  const char* what;
  uint32_t srcId, dstId;
  uint8_t in[3];   // Y U V or B G R (bytes of the first pixel)
  uint8_t out[3];  // first three bytes of the target pixel
  int32_t brightness;
};

// End points of the colour standards and the range conversions.
TEST(PostProcessReference, ColourStandardsAndRanges) {
  // The 57344 chroma factor is 0.875 around the centre 128, so full-range 255 becomes 128 + 127 x
  // 0.875 = 239.125, stored as 239, and 0 becomes 128 - 112 = 16. The luma 255 gives 15378174 >>
  // 16 = 234.
  const ColourCase cases[] = {
      {"601 limited black", MPAF_YUV444_YUV, MPAF_RGB24_B8G8R8, {16, 128, 128}, {0, 0, 0}, 0},
      {"601 limited white", MPAF_YUV444_YUV, MPAF_RGB24_B8G8R8, {235, 128, 128}, {255, 255, 255}, 0},
      {"601 full black", MPAF_YUV444_YUV | MPAF_BT601_FULL, MPAF_RGB24_B8G8R8, {0, 128, 128}, {0, 0, 0}, 0},
      {"709 limited white", MPAF_YUV444_YUV | MPAF_BT709_LIMITED, MPAF_RGB24_B8G8R8, {235, 128, 128}, {255, 255, 255}, 0},
      // (255 x (16763 + 32910 + 6391) + 16 x 65536) >> 16 = 234, no rounding.
      {"white to 601 limited", MPAF_RGB24_B8G8R8, MPAF_YUV444_YUV, {255, 255, 255}, {234, 127, 127}, 0},
      {"white to 601 full", MPAF_RGB24_B8G8R8, MPAF_YUV444_YUV | MPAF_BT601_FULL, {255, 255, 255}, {255, 128, 128}, 0},
      // Full to limited: Y (16.0 + 0x8000 + y x 56066) >> 16, chroma with 57344.
      {"full to limited", MPAF_YUV444_YUV | MPAF_BT601_FULL, MPAF_YUV444_YUV, {255, 255, 0}, {234, 239, 16}, 0},
      // Limited to full: Y (0x8000 - 1225728 + y x 76608) >> 16, clamped.
      {"limited to full", MPAF_YUV444_YUV, MPAF_YUV444_YUV | MPAF_BT601_FULL, {16, 128, 235}, {0, 128, 250}, 0},
      // Brightness 200 is taken as 128.
      {"brightness clamps", MPAF_YUV444_YUV, MPAF_YUV444_YUV, {100, 128, 128}, {228, 128, 128}, 200},
      {"brightness 128", MPAF_YUV444_YUV, MPAF_YUV444_YUV, {100, 128, 128}, {228, 128, 128}, 128},
  };
  for (const auto& c : cases) {
    TestImage src(c.srcId, 2, 2), dst(c.dstId, 2, 2);
    // All four pixels get the same colour, so only the colour arithmetic can change the result,
    // not which pixel is sampled. At counts bytes here, hence three per pixel.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        for (int k = 0; k < 3; ++k) src.At(0, y, 3 * x + k) = c.in[k];
    MPPPARAM p = Params(0, 0);
    p.lBrightness = c.brightness;
    ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK) << c.what;
    // Checks the second pixel of the second row rather than the first of the image, so pixel
    // spacing and row pitch have to be right as well.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(dst.At(0, 1, 3 + k), c.out[k]) << c.what << " byte " << k;
  }
}

TEST(PostProcessEngine, AlphaIdsAreProcessedAsPlainIdsAndCallerSeesOwnIds) {
  TestImage src(MPAF_I420, 4, 4);
  src.FillRandom(3);
  TestImage a(MPAF_RGB32_A8R8G8B8, 4, 4), b(MPAF_RGB32_R8G8B8, 4, 4);
  ASSERT_EQ(RunJob(a, src, Params(0, 0)), MPP_OK);
  ASSERT_EQ(RunJob(b, src, Params(0, 0)), MPP_OK);
  // Comparing whole buffers also covers the spare byte: the id with alpha and the one without must
  // fill it in the same way.
  EXPECT_EQ(a.Bytes(), b.Bytes());
  MPIXELINFO dst = {MPAF_RGB32_A8R8G8B8, 4, 4, nullptr}, si = {MPAF_RGB32_A8B8G8R8, 4, 4, nullptr};
  MPPPARAM p = Params(0, 0);
  // Dither is requested for a 32-bit target. The job is expected to drop it, while the caller's
  // parameter block keeps the request.
  p.bDither = 1;
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&dst, &si, &p, &h), MPP_OK);
  // Creation receives these structures by pointer and works with plain ids internally, so these
  // checks make sure that the replacement happens on a copy and not in the caller's data.
  EXPECT_EQ(dst.dwSpaceID, MPAF_RGB32_A8R8G8B8);
  EXPECT_EQ(si.dwSpaceID, MPAF_RGB32_A8B8G8R8);
  EXPECT_EQ(p.bDither, 1u);
  EXPECT_EQ(zul::pp::HandleJob(h, 0)->bDither, 0u);
  MPPDestroy(h);
}

struct CreateErrorCase {
  const char* what;
  uint32_t dstId, srcId;
  MDWord dw, dh, sw, sh;
  MRECT valid;
  MRESULT want;
};

TEST(PostProcessEngine, CreateErrors) {
  // An all-zero valid rectangle stands for no restriction, while {2, 2, 2, 3} is a real rectangle
  // of zero width and is refused. The 65536 source is refused for its size, as its step to 4 would
  // only be 16384.0; 65535 to 1 is within the size limit, but its step of 65535 << 16 exceeds
  // INT32_MAX.
  const CreateErrorCase cases[] = {
      {"zero target width", MPAF_I420, MPAF_I420, 0, 4, 4, 4, {}, MPP_ERR_PARAM},
      {"zero source height", MPAF_I420, MPAF_I420, 4, 4, 4, 0, {}, MPP_ERR_PARAM},
      {"oversized source", MPAF_I420, MPAF_I420, 4, 4, 65536, 4, {}, MPP_ERR_PARAM},
      {"step out of range", MPAF_I420, MPAF_I420, 1, 1, 65535, 4, {}, MPP_ERR_PARAM},
      {"unknown family", 0x20000000, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"family 7 value 6", 0x70000006, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"indexed target", MPAF_INDEXED8, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"rgb pixel size", 0x18000777, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"rgb wider than pixel", 0x15000777, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"grey size nibble", 0x65000000, MPAF_I420, 4, 4, 4, 4, {}, MPP_ERR_FORMAT},
      {"valid rect outside", MPAF_I420, MPAF_I420, 4, 4, 4, 4, {10, 10, 20, 20}, MPP_ERR_PARAM},
      {"valid rect empty", MPAF_I420, MPAF_I420, 4, 4, 4, 4, {2, 2, 2, 3}, MPP_ERR_PARAM},
      {"valid rect clipped", MPAF_I420, MPAF_I420, 4, 4, 4, 4, {-5, -5, 50, 50}, MPP_OK},
      {"generic planar", MPAF_I420, 0x50000813, 4, 4, 4, 4, {}, MPP_OK},
  };
  for (const auto& c : cases) {
    MPIXELINFO dst = {c.dstId, c.dw, c.dh, nullptr}, src = {c.srcId, c.sw, c.sh, nullptr};
    MPPPARAM p = Params(2, 0, 256);
    p.rcSrcValid = c.valid;
    // Starts as a non-null dummy so that the null check below proves that a failed creation clears
    // the handle, rather than leaving it as it was.
    MPPHandle h = reinterpret_cast<MPPHandle>(1);
    EXPECT_EQ(MPPCreate(&dst, &src, &p, &h), c.want) << c.what;
    if (c.want != MPP_OK) {
      EXPECT_EQ(h, nullptr) << c.what;
    }
    // Runs for failed cases too. This depends on the handle having been cleared, since destroying
    // null is accepted but the dummy value is not a real handle.
    MPPDestroy(h);
  }
  MPIXELINFO d = {MPAF_I420, 4, 4, nullptr};
  MPPPARAM p = Params(0, 0);
  MPPHandle h;
  EXPECT_EQ(MPPCreate(nullptr, &d, &p, &h), MPP_ERR_PARAM);
  EXPECT_EQ(MPPCreate(&d, &d, nullptr, &h), MPP_ERR_PARAM);
  EXPECT_EQ(MPPCreate(&d, &d, &p, nullptr), MPP_ERR_PARAM);
  EXPECT_EQ(MPPDestroy(nullptr), MPP_OK);
}

TEST(PostProcessEngine, ProcessErrorsWriteNothing) {
  TestImage src(MPAF_I420, 8, 8), dst(MPAF_I420, 8, 8);
  src.FillRandom(1);
  MPIXELINFO di = {MPAF_I420, 8, 8, nullptr}, si = {MPAF_I420, 8, 8, nullptr};
  MPPPARAM p = Params(2, 0, 256);
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
  // One snapshot serves every call below, refused or empty, up to the palette case at the end. Any
  // write by one of them would make a later comparison fail.
  const std::vector<uint8_t> before = dst.Bytes();
  // I420 uses three separate planes, so one null entry makes the array unusable even though the
  // array pointer itself is valid. The target lacks U here and the source lacks Y in the next one.
  uint8_t* noU[3] = {dst.planes()[0], nullptr, dst.planes()[2]};
  uint8_t* noY[3] = {nullptr, src.planes()[1], src.planes()[2]};
  EXPECT_EQ(MPProcess(nullptr, dst.planes(), nullptr, dst.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  EXPECT_EQ(MPProcess(h, nullptr, nullptr, dst.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  EXPECT_EQ(MPProcess(h, dst.planes(), nullptr, nullptr, src.planes(), src.pitches()), MPP_ERR_PARAM);
  EXPECT_EQ(MPProcess(h, noU, nullptr, dst.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  EXPECT_EQ(MPProcess(h, dst.planes(), nullptr, dst.pitches(), noY, src.pitches()), MPP_ERR_PARAM);
  // Zero width, wholly outside and right less than left all leave nothing to draw. MPProcess
  // treats that as success, unlike the missing pointers above.
  const MRECT empty = {4, 4, 4, 8}, outside = {100, 100, 200, 200}, inverted = {6, 6, 2, 2};
  EXPECT_EQ(MPProcess(h, dst.planes(), &empty, dst.pitches(), src.planes(), src.pitches()), MPP_OK);
  EXPECT_EQ(MPProcess(h, dst.planes(), &outside, dst.pitches(), src.planes(), src.pitches()), MPP_OK);
  EXPECT_EQ(MPProcess(h, dst.planes(), &inverted, dst.pitches(), src.planes(), src.pitches()), MPP_OK);
  EXPECT_EQ(dst.Bytes(), before);
  MPPDestroy(h);
  // An indexed source without a palette.
  TestImage idx(MPAF_INDEXED8, 8, 8);
  EXPECT_EQ(RunJob(dst, idx, Params(0, 0)), MPP_ERR_PARAM);
  EXPECT_EQ(dst.Bytes(), before);
}

// A rectangle reaching past the target is clipped to it; one running past
// the used area of a letterboxed job too.
TEST(PostProcessEngine, RectanglesAreClippedToTheTarget) {
  TestImage src(MPAF_I420, 9, 7);
  src.FillRandom(5);
  TestImage whole(MPAF_NV21, 13, 11), part(MPAF_NV21, 13, 11);
  // Odd sizes, a transposing direction and bilinear sampling together, so clipping has to hold
  // where chroma is rounded and the axes are exchanged.
  ASSERT_EQ(RunJob(whole, src, Params(2, 3, 256)), MPP_OK);
  const MRECT big = {-100, -100, 1000, 1000};
  ASSERT_EQ(RunJob(part, src, Params(2, 3, 256), &big), MPP_OK);
  EXPECT_EQ(part.Bytes(), whole.Bytes());
  EXPECT_TRUE(part.GapsIntact());
}

TEST(PostProcessEngine, ProcessExWindows) {
  TestImage src(MPAF_I420, 20, 14);
  src.FillRandom(9);
  MPIXELINFO di = {MPAF_I420, 24, 16, nullptr}, si = {MPAF_I420, 20, 14, nullptr};
  MPPPARAM p = Params(2, 6, 256);
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
  TestImage whole(MPAF_I420, 24, 16);
  ASSERT_EQ(MPProcess(h, whole.planes(), nullptr, whole.pitches(), src.planes(), src.pitches()), MPP_OK);
  // A window (6, 4)-(18, 14) held in its own buffers.
  TestImage win(MPAF_I420, 12, 10);
  // The rectangle is in target coordinates, but the planes hold only the window: pixel (0, 0) of
  // the buffer is target pixel (6, 4). The 12x10 buffer must match the size of the rectangle.
  const MRECT window = {6, 4, 18, 14};
  ASSERT_EQ(MPProcessEx(h, win.planes(), &window, nullptr, win.pitches(), src.planes(), src.pitches()), MPP_OK);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) ASSERT_EQ(win.At(0, y, x), whole.At(0, y + 4, x + 6)) << x << "," << y;
  // Chroma has half the resolution on both axes, so the window is 6x5 there and its offset (6, 4)
  // becomes (3, 2).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      ASSERT_EQ(win.At(1, y, x), whole.At(1, y + 2, x + 3));
      ASSERT_EQ(win.At(2, y, x), whole.At(2, y + 2, x + 3));
    }
  EXPECT_TRUE(win.GapsIntact());
  // A rectangle partly inside is clipped to the window; fully outside is 2.
  TestImage win2(MPAF_I420, 12, 10);
  // Both are in target coordinates, not relative to the window. The first meets the window in (6,
  // 4)-(10, 8), a 4x4 area.
  const MRECT partly = {0, 0, 10, 8}, outside = {0, 0, 4, 4};
  ASSERT_EQ(MPProcessEx(h, win2.planes(), &window, &partly, win2.pitches(), src.planes(), src.pitches()), MPP_OK);
  // Buffer pixel (3, 3) is target pixel (9, 7), the last one inside the clipped area, so it must
  // already hold the picture.
  EXPECT_EQ(win2.At(0, 3, 3), whole.At(0, 7, 9));
  // An empty intersection is an error here, whereas MPProcess returns MPP_OK for a rectangle
  // outside the target.
  EXPECT_EQ(MPProcessEx(h, win2.planes(), &window, &outside, win2.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  // Window edges off the chroma grid, and no window.
  const MRECT odd = {5, 4, 17, 14};
  EXPECT_EQ(MPProcessEx(h, win2.planes(), &odd, nullptr, win2.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  EXPECT_EQ(MPProcessEx(h, win2.planes(), nullptr, nullptr, win2.pitches(), src.planes(), src.pitches()), MPP_ERR_PARAM);
  MPPDestroy(h);
}

TEST(PostProcessEngine, AlignMapsRectanglesBothWays) {
  MPIXELINFO di = {MPAF_I420, 32, 32, nullptr}, si = {MPAF_I420, 64, 64, nullptr};
  MPPPARAM p = Params(0, 0);
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
  // The all-zero rectangle marks the side to be filled in. Here the target is given and the source
  // is computed.
  MRECT d = {4, 8, 12, 16}, s = {};
  ASSERT_EQ(MPPAlign(h, &d, &s), MPP_OK);
  EXPECT_EQ(s.left, 8);
  EXPECT_EQ(s.top, 16);
  // The step is 2.0 and the right edge is exclusive: the last target column, 11, reads source
  // column 22, so the edge is 23 and not 24. The bottom follows in the same way from row 15: 30 +
  // 1 = 31.
  EXPECT_EQ(s.right, 23);
  EXPECT_EQ(s.bottom, 31);
  MRECT d2 = {};
  // In the other direction the edges are simply halved, so a source right edge of 24 gives a
  // target edge of 12.
  MRECT s2 = {8, 16, 24, 32};
  ASSERT_EQ(MPPAlign(h, &d2, &s2), MPP_OK);
  EXPECT_EQ(d2.left, 4);
  EXPECT_EQ(d2.top, 8);
  EXPECT_EQ(d2.right, 12);
  EXPECT_EQ(d2.bottom, 16);
  // Both rectangles are filled by now, so there is no side left to compute and the call is
  // refused.
  EXPECT_EQ(MPPAlign(h, &d, &s2), MPP_ERR_PARAM);
  MPPDestroy(h);
}

TEST(PostProcessHelpers, RectanglesMasksAndVersion) {
  const MRECT bounds = {0, 0, 100, 50};
  MRECT r = {10, 0, 20, 10};
  // The helpers work in place and each check builds on the previous result, so the order matters.
  // Flipping within a height of 50 turns rows 0-10 into 40-50; mirroring within a width of 100
  // then turns columns 10-20 into 80-90.
  FlipUpDownRect(&bounds, &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(r.bottom, 50);
  MFlipLeftRightRect(&bounds, &r);
  EXPECT_EQ(r.left, 80);
  EXPECT_EQ(r.right, 90);
  // Exchanges x and y, so {80, 40, 90, 50} becomes {40, 80, 50, 90}.
  MSwapRect(&r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 90);
  MRECT c;
  RectCopy(&c, &r);
  EXPECT_EQ(std::memcmp(&c, &r, sizeof(r)), 0);
  EXPECT_EQ(MGetMaskSize(0xF800), 5u);
  EXPECT_EQ(MGetMaskPos(0xF800), 11u);
  // An empty mask has no lowest bit to search for; both helpers are expected to return 0 for it.
  EXPECT_EQ(MGetMaskSize(0), 0u);
  EXPECT_EQ(MGetMaskPos(0), 0u);
  EXPECT_EQ(MGetMaskPos(0x80000000u), 31u);
  // Each start value differs from the expected one, minor beginning at 9 because 0 is expected, so
  // a number that is not written is noticed.
  MDWord major = 0, minor = 9, build = 0;
  char text[16];
  std::memset(text, 'x', sizeof(text));
  EXPECT_EQ(PostProcessGetVersionInfo(&major, &minor, &build, text, sizeof(text)), MPP_OK);
  EXPECT_EQ(major, 1u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(build, 8u);
  EXPECT_STREQ(text, "SVN:01762");
  // Exactly the nine characters fit and there is no room for a terminator, which is why the bytes
  // are compared with memcmp and not as a string.
  char small[9];
  std::memset(small, 'x', sizeof(small));
  PostProcessGetVersionInfo(nullptr, nullptr, nullptr, small, sizeof(small));
  EXPECT_EQ(std::memcmp(small, "SVN:01762", 9), 0);
  // Too short for the text. The first byte must stay as it was, so a cut-off version string is not
  // delivered.
  char tiny[4] = {'x', 'x', 'x', 'x'};
  PostProcessGetVersionInfo(nullptr, nullptr, nullptr, tiny, sizeof(tiny));
  EXPECT_EQ(tiny[0], 'x');
}

}  // namespace

namespace {

// The packed 32-bit YUV-to-RGB arithmetic the kernels use gives the generic
// path's unpacked result for every (y, u, v) of jobs that are not wide;
// strong contrast and saturation make a job wide.
TEST(PostProcessTables, PackedArithmeticMatchesUnpackedUnlessWide) {
  struct Case {
    uint32_t srcId, dstId;
    int32_t contrast, saturation, brightness;
    bool wide;
  };
  const Case cases[] = {
      {MPAF_I420, MPAF_RGB32_B8G8R8, 0, 0, 0, false},
      {MPAF_I420 | MPAF_BT709_FULL, MPAF_RGB24_R8G8B8, 20, -40, 10, false},
      {MPAF_I420 | MPAF_BT601_FULL, MPAF_RGB16_R5G6B5, 0, 0, -30, false},
      // Contrast -128 flattens everything onto the pivot.
      {MPAF_I420, MPAF_RGB16_B5G6R5, -128, 128, 0, false},
      {MPAF_I420, MPAF_RGB16_B5G6R5, 0, 128, 0, true},
      {MPAF_I420, MPAF_RGB32_B8G8R8, 60, 0, 0, true},
      {MPAF_I420, MPAF_RGB32_R8G8B8, 128, 128, 0, true},
  };
  for (const auto& c : cases) {
    MPIXELINFO di = {c.dstId, 4, 4, nullptr}, si = {c.srcId, 4, 4, nullptr};
    MPPPARAM p = Params(0, 0);
    p.lContrast = c.contrast;
    p.lSaturation = c.saturation;
    p.lBrightness = c.brightness;
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
    const zul::pp::PPJob& j = *zul::pp::HandleJob(h, 0);
    const zul::pp::PPTables& t = *j.pTables;
    EXPECT_EQ(j.bWide != 0, c.wide) << std::hex << c.dstId << " contrast " << std::dec << c.contrast;
    const bool is16 = j.dst.dwBitsPerPixel == 16;
    // Wide jobs skip the comparison, since the packed sums are not expected to hold their values.
    // The strides 3, 5 and 7 keep it to 86 x 52 x 37 = 165464 combinations per case instead of 16
    // million.
    for (uint32_t y = 0; y < 256 && !c.wide; y += 3)
      for (uint32_t u = 0; u < 256; u += 5)
        for (uint32_t v = 0; v < 256; v += 7) {
          const uint32_t Yt = t.pY[y], Ut = t.pU[u], Vt = t.pV[v];
          // Each sum carries its channel in the top bits. The green parts of U and V lie in the
          // lower halves of their entries, so the shift by 16 moves them up and pushes the other
          // halves out before luma is added. Unsigned wrap-around is part of the scheme.
          const uint32_t sums[3] = {(Vt + Yt), ((Ut + Vt) << 16) + Yt, (Ut + Yt)};  // r, g, b
          const zul::pp::PPRgbIndex idx = zul::pp::YuvToRgbIndex(t, y, u, v);
          const int64_t un[3] = {idx.llRed, idx.llGreen, idx.llBlue};
          for (int k = 0; k < 3; ++k) {
            if (!is16) {
              // The index is offset by 512 so that results below black still give a non-negative
              // table position: an index of 600 is channel value 88, and 500 clamps to 0.
              ASSERT_EQ(t.pClamp[sums[k] >> 20], zul::pp::Clamp255(un[k] - 512));
            } else {
              // Mask widths are read in the same red, green, blue order as the sums, so in a 5-6-5
              // target only green takes the six-bit branch.
              const bool six = j.dst.dwMaskWidth[k] == 6;
              // Shifting by 23 or 22 instead of 20 drops the three or two low bits that a 5- or
              // 6-bit channel cannot hold, so the table gives the reduced channel value directly.
              const uint32_t packed = t.pClamp[six ? (sums[k] >> 22) : (sums[k] >> 23)];
              // Six-bit channels carry an offset of 1152, 640 more than the others, so that they
              // can use a different part of the same clamp table.
              const int64_t v8 = un[k] - (six ? 1152 : 512);
              // Negative values are settled before the shift, then the result is capped at 31 or
              // 63. An offset-free 100 gives 100 >> 3 = 12 in five bits and 100 >> 2 = 25 in six.
              const int64_t want = v8 < 0 ? 0 : ((v8 >> (six ? 2 : 3)) > (six ? 63 : 31) ? (six ? 63 : 31) : (v8 >> (six ? 2 : 3)));
              ASSERT_EQ(packed, static_cast<uint32_t>(want)) << y << " " << u << " " << v;
            }
          }
        }
    MPPDestroy(h);
  }
}

// A wide job still clamps: saturated input gives full-scale channels.
TEST(PostProcessTables, WideJobsClampInTheGenericPath) {
  TestImage src(MPAF_YUV444_YUV, 2, 1), dst(MPAF_RGB24_B8G8R8, 2, 1);
  const uint8_t px[6] = {255, 255, 255, 0, 0, 0};
  for (int i = 0; i < 6; ++i) src.At(0, 0, i) = px[i];
  MPPPARAM p = Params(0, 0);
  p.lContrast = 128;
  p.lSaturation = 128;
  ASSERT_EQ(RunJob(dst, src, p, nullptr, kRouteReference), MPP_OK);
  // (255, 255, 255): red and blue far above white, green far below black.
  EXPECT_EQ(dst.At(0, 0, 0), 255);
  // U and V enter green with negative weights, so their maximum pulls green down while it pushes
  // red and blue up. The second pixel, with both at 0, shows the reverse.
  EXPECT_EQ(dst.At(0, 0, 1), 0);
  EXPECT_EQ(dst.At(0, 0, 2), 255);
  // (0, 0, 0): red and blue below black, green above white.
  EXPECT_EQ(dst.At(0, 0, 3), 0);
  EXPECT_EQ(dst.At(0, 0, 4), 255);
  EXPECT_EQ(dst.At(0, 0, 5), 0);
}

}  // namespace

namespace {

// Holds the requested mode in block and the mode expected after set-up in want, which can be lower
// when the formats or the geometry do not allow the request.
struct BlockCase {
  const char* what;
  uint32_t srcId, dstId;
  int sw, sh, dw, dh;
  uint32_t resample, direction, block;
  int32_t brightness;
  uint32_t want;
  bool fastI420;
};

// The effective block mode chosen at creation.
TEST(PostProcessEngine, EffectiveBlockMode) {
  // Neighbouring rows mostly vary one condition. Nearest I420 to YUYV drops from 3 to 2 upright
  // but keeps 3 when rotated by 90 degrees; a brightness of 10 lowers even a 1:1 copy to 2; and a
  // request of 7, outside the known modes, ends up as 1.
  const BlockCase cases[] = {
      {"I420 bilinear mode 4", MPAF_I420, MPAF_I420, 64, 48, 32, 24, 2, 0, 4, 0, 4, true},
      {"mode 4 rotated 90 stays", MPAF_I420, MPAF_I420, 64, 48, 24, 32, 2, 3, 4, 0, 4, true},
      {"mode 4 rotated 180 falls to 2", MPAF_I420, MPAF_I420, 64, 48, 32, 24, 2, 6, 4, 0, 2, false},
      {"mode 4 at 1:1", MPAF_I420, MPAF_I420, 32, 24, 32, 24, 2, 0, 4, 0, 3, false},
      {"NV21 bilinear pair keeps 3", MPAF_NV21, MPAF_NV21, 64, 48, 32, 24, 2, 0, 3, 0, 3, false},
      {"bilinear scaled to 2", MPAF_I420, MPAF_NV21, 64, 48, 32, 24, 2, 0, 3, 0, 2, false},
      {"YUYV rule brings back 3", MPAF_I420, MPAF_YUYV, 64, 48, 24, 32, 0, 3, 3, 0, 3, false},
      {"interleaved nearest to 2", MPAF_I420, MPAF_YUYV, 64, 48, 32, 24, 0, 0, 3, 0, 2, false},
      {"NV21 to YUYV at 1:1", MPAF_NV21, MPAF_YUYV, 32, 24, 32, 24, 0, 0, 3, 0, 2, false},
      {"NV21 to I420 keeps 3", MPAF_NV21, MPAF_I420, 64, 48, 32, 24, 0, 0, 3, 0, 3, false},
      {"NV12 to RGB to 2", MPAF_NV12, MPAF_RGB32_B8G8R8, 32, 24, 32, 24, 0, 0, 3, 0, 2, false},
      {"generic planar", 0x50000813, MPAF_I420, 32, 24, 32, 24, 0, 0, 3, 0, 1, false},
      {"adjusted 1:1", MPAF_I420, MPAF_I420, 32, 24, 32, 24, 0, 0, 3, 10, 2, false},
      {"out of range mode", MPAF_I420, MPAF_I420, 32, 24, 32, 24, 0, 0, 7, 0, 1, false},
  };
  for (const auto& c : cases) {
    MPIXELINFO di = {c.dstId, static_cast<MDWord>(c.dw), static_cast<MDWord>(c.dh), nullptr};
    MPIXELINFO si = {c.srcId, static_cast<MDWord>(c.sw), static_cast<MDWord>(c.sh), nullptr};
    MPPPARAM p = Params(c.resample, c.direction, c.block);
    p.lBrightness = c.brightness;
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK) << c.what;
    EXPECT_EQ(zul::pp::HandleJob(h, 0)->dwBlockMode, c.want) << c.what;
    // In these cases the flag is expected exactly where mode 4 survives. A request for 4 that ends
    // up as 3 or 2 must leave it clear.
    EXPECT_EQ(zul::pp::HandleJob(h, 0)->bFastI420Bilinear != 0, c.fastI420) << c.what;
    MPPDestroy(h);
  }
}

}  // namespace
