// Quality of the decoder's main job against libyuv: a scaled (and a scaled
// and rotated) I420 to NV21 conversion is close to libyuv's bilinear scale,
// rotation and NV21 packing, measured by PSNR.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libyuv.h"
#include "tests/postprocess/smooth_picture.h"
#include "zul/mpp.h"

namespace {

// Planar picture without row padding, so w and cw() serve as both plane widths and pitches in the
// calls below. Chroma sides round up: a 5x3 picture gets 3x2 chroma planes.
struct I420 {
  int w, h;
  std::vector<uint8_t> y, u, v;
  // v takes its size from u, which works because members are initialised in declaration order; u
  // must stay declared before v.
  I420(int w_, int h_) : w(w_), h(h_), y(w_ * h_), u(((w_ + 1) / 2) * ((h_ + 1) / 2)), v(u.size()) {}
  int cw() const { return (w + 1) / 2; }
  int ch() const { return (h + 1) / 2; }
};

// The smooth picture in one of these images.
void Paint(I420* img) {
  pptest::PaintSmooth(img->w, img->h, img->y.data(), img->w, img->u.data(), img->v.data(), img->cw());
}

// The bytes promote to int before subtracting, so negative differences square correctly. Identical
// buffers return 99 instead of dividing by zero.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += (a[i] - b[i]) * (a[i] - b[i]);
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * n / se);
}

struct Case {
  const char* what;
  uint32_t direction;  // 0 or 3 (90 degrees clockwise)
  int sw, sh, dw, dh;  // dw x dh before rotation
};

TEST(PostProcessLibyuv, ScaledNv21IsCloseToLibyuv) {
  const Case cases[] = {
      {"reduce", 0, 800, 600, 320, 240},
      {"enlarge", 0, 160, 120, 400, 300},
      {"reduce and rotate", 3, 800, 600, 320, 240},
  };
  for (const auto& c : cases) {
    I420 src(c.sw, c.sh);
    Paint(&src);
    // libyuv: bilinear scale, rotate, pack.
    I420 scaled(c.dw, c.dh);
    libyuv::I420Scale(src.y.data(), src.w, src.u.data(), src.cw(), src.v.data(), src.cw(), src.w,
                      src.h, scaled.y.data(), scaled.w, scaled.u.data(), scaled.cw(),
                      scaled.v.data(), scaled.cw(), scaled.w, scaled.h, libyuv::kFilterBilinear);
    const bool rot = c.direction == 3;
    // A quarter turn exchanges the sides: the 320x240 case ends as 240x320. The engine's target is
    // described with these final sizes, while libyuv scales to dw x dh first and turns afterwards.
    const int ow = rot ? c.dh : c.dw, oh = rot ? c.dw : c.dh;
    I420 oriented(ow, oh);
    if (rot) {
      libyuv::I420Rotate(scaled.y.data(), scaled.w, scaled.u.data(), scaled.cw(), scaled.v.data(),
                         scaled.cw(), oriented.y.data(), ow, oriented.u.data(), oriented.cw(),
                         oriented.v.data(), oriented.cw(), scaled.w, scaled.h, libyuv::kRotate90);
    } else {
      oriented = scaled;
    }
    // One VU row holds cw() pairs, hence a pitch of cw() * 2 bytes, which exceeds the luma width
    // by one when that is odd.
    std::vector<uint8_t> theirsY(ow * oh), theirsVU(oriented.cw() * 2 * oriented.ch());
    libyuv::I420ToNV21(oriented.y.data(), ow, oriented.u.data(), oriented.cw(), oriented.v.data(),
                       oriented.cw(), theirsY.data(), ow, theirsVU.data(), oriented.cw() * 2, ow, oh);
    // Ours: one job.
    std::vector<uint8_t> oursY(ow * oh), oursVU(theirsVU.size());
    MPIXELINFO di = {MPAF_NV21, static_cast<MDWord>(ow), static_cast<MDWord>(oh), nullptr};
    MPIXELINFO si = {MPAF_I420, static_cast<MDWord>(c.sw), static_cast<MDWord>(c.sh), nullptr};
    MPPPARAM p;
    // Parameters not assigned below stay zero.
    std::memset(&p, 0, sizeof(p));
    p.dwResampleMode = 2;
    p.dwDirection = c.direction;
    p.dwStripMode = 5;
    p.dwBlockMode = 256;
    p.dwFitMode = 2;
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&di, &si, &p, &h), MPP_OK);
    // Plane pointers go in Y, U, V order, but NV21 stores V first in each pair. U therefore starts
    // at byte 1 and V at byte 0 of the same buffer, with equal pitches.
    MByte* dp[3] = {oursY.data(), oursVU.data() + 1, oursVU.data()};
    MInt32 dpitch[3] = {ow, oriented.cw() * 2, oriented.cw() * 2};
    MByte* sp[3] = {src.y.data(), src.u.data(), src.v.data()};
    MInt32 spitch[3] = {c.sw, src.cw(), src.cw()};
    ASSERT_EQ(MPProcess(h, dp, nullptr, dpitch, sp, spitch), MPP_OK);
    MPPDestroy(h);
    const double psnrY = Psnr(oursY.data(), theirsY.data(), oursY.size());
    const double psnrVU = Psnr(oursVU.data(), theirsVU.data(), oursVU.size());
    std::printf("%-18s PSNR against libyuv: Y %.1f dB, VU %.1f dB\n", c.what, psnrY, psnrVU);
    // 38 dB allows a mean squared error of about 10.3 (65025 / 10^3.8), roughly 3.2 levels RMS.
    // EXPECT lets the chroma check and the remaining cases still run after a miss.
    EXPECT_GT(psnrY, 38.0) << c.what;
    EXPECT_GT(psnrVU, 38.0) << c.what;
  }
}

}  // namespace
