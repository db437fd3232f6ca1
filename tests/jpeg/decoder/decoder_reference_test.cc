// Decoded planes against libjpeg-turbo's planar output at every scale and
// sampling, on real photos and on generated images with restart intervals,
// optimised tables and odd sizes. At 1/2 and 1/4 the reduced transform is
// the cell average of the inverse DCT restricted to the low frequencies,
// which differs from libjpeg-turbo's on high-frequency content; generated
// images are checked there against a floating-point model of that
// definition, computed from the coefficients the decoder hands out.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_reference_support.h"
#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {
namespace {

// The reduced transform's definition in floating point: each output is the
// mean over its cell of the inverse DCT restricted to frequencies below
// 8 / scale, level-shifted and clamped. Built from the quantised
// coefficients of the coefficient layer and the file's quantisation tables.
bool ModelPlanes(const std::vector<uint8_t>& jpeg, uint32_t scale, Planes* model) {
  MemoryStream stream(jpeg);
  VOG_JpgDecoderParam param = stream.Param();
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param)) return false;
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  const uint32_t mpr = ctx->mcus_per_row, rows = ctx->mcu_rows, blocks = ctx->blocks_per_mcu;
  const MLong pitch = static_cast<MLong>(mpr * blocks * 64);
  std::vector<MShort> coef(static_cast<size_t>(pitch) * rows);
  MByte* planes[3] = {reinterpret_cast<MByte*>(coef.data()), nullptr, nullptr};
  MLong pitches[3] = {pitch, 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_COEF, static_cast<MLong>(mpr * rows), 0, 0, &buffers};
  if (vogJpgDecoderReadMCUs(dec, &req) != VOG_JPG_OK) {
    vogJpgDecoderDestroy(dec);
    return false;
  }
  const uint32_t shift = scale == 2 ? 1 : scale == 4 ? 2 : scale == 8 ? 3 : 0;
  const uint32_t n = 8 >> shift, cell = 1u << shift;
  // Cell means of C(u) cos((2x + 1) u pi / 16).
  double basis[8][8];
  for (uint32_t u = 0; u < 8; ++u)
    for (uint32_t i = 0; i < n; ++i) {
      double sum = 0;
      for (uint32_t x = i * cell; x < (i + 1) * cell; ++x) sum += std::cos((2 * x + 1) * u * M_PI / 16);
      basis[u][i] = sum / cell * (u == 0 ? std::sqrt(0.5) : 1.0);
    }
  model->ncomp = ctx->ncomp;
  for (uint32_t c = 0; c < ctx->ncomp; ++c) {
    const JpgDecComponent& comp = ctx->components[c];
    model->width[c] = (comp.width + cell - 1) >> shift;
    model->height[c] = (comp.height + cell - 1) >> shift;
    model->samples[c].assign(static_cast<size_t>(model->width[c]) * model->height[c], 0);
    const uint16_t* q = ctx->quant_raw + 64 * comp.quant_sel;
    for (uint32_t my = 0; my < rows; ++my)
      for (uint32_t mx = 0; mx < mpr; ++mx)
        for (uint32_t bv = 0; bv < comp.v; ++bv)
          for (uint32_t bh = 0; bh < comp.h; ++bh) {
            const MShort* block = coef.data() + static_cast<size_t>(my) * pitch + mx * blocks * 64 +
                                  64 * (comp.first_block + bv * comp.h + bh);
            const uint32_t ox = ((mx * comp.h + bh) * 8) >> shift, oy = ((my * comp.v + bv) * 8) >> shift;
            for (uint32_t j = 0; j < n; ++j)
              for (uint32_t i = 0; i < n; ++i) {
                if (ox + i >= model->width[c] || oy + j >= model->height[c]) continue;
                double v = 0;
                for (uint32_t fv = 0; fv < n; ++fv)
                  for (uint32_t fu = 0; fu < n; ++fu)
                    v += basis[fu][i] * basis[fv][j] * block[8 * fv + fu] * q[8 * fv + fu];
                const double s = std::floor(v / 4 + 128 + 0.5);
                model->samples[c][(oy + j) * static_cast<size_t>(model->width[c]) + ox + i] =
                    static_cast<uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
              }
          }
  }
  vogJpgDecoderDestroy(dec);
  return true;
}

enum class Source { kRocket, kHubble, kSynthetic };

// At 1/1 and 1/8: TurboJPEG's planes by PSNR, or, for images of a few
// pixels, libjpeg's luma at exactly that scale within 1 (TurboJPEG takes
// the largest factor whose output fits the TJSCALED size, which for a tiny
// image is larger than asked; and at 1/8 libjpeg rounds the DC where our
// transform floors it).
enum class Oracle { kTurboPlanes, kLibjpegScaledLuma };

struct Case {
  const char* name;
  Source source;
  uint32_t x0, y0, w, h;
  const char* args;
  Oracle oracle = Oracle::kTurboPlanes;
};

const Case kCases[] = {
    {"rocket 4:2:0 q90", Source::kRocket, 100, 60, 333, 217, "-quality 90 -sample 2x2"},
    {"rocket 4:2:2 q75", Source::kRocket, 0, 0, 320, 240, "-quality 75 -sample 2x1"},
    {"rocket 4:4:0 q85", Source::kRocket, 7, 3, 301, 203, "-quality 85 -sample 1x2"},
    {"rocket 4:4:4 q95 opt", Source::kRocket, 200, 100, 257, 199, "-quality 95 -sample 1x1 -optimize"},
    {"hubble grey q70", Source::kHubble, 300, 200, 311, 257, "-quality 70 -grayscale"},
    {"hubble 4:2:0 q80 rst1", Source::kHubble, 0, 0, 400, 300, "-quality 80 -sample 2x2 -restart 1"},
    {"synthetic 1001x601 4:2:0 q95 rst7", Source::kSynthetic, 0, 0, 1001, 601, "-quality 95 -sample 2x2 -restart 7B"},
    {"synthetic 1x1 4:2:0", Source::kSynthetic, 0, 0, 1, 1, "-quality 90 -sample 2x2"},
    {"synthetic 17x17 4:2:0 q100", Source::kSynthetic, 0, 0, 17, 17, "-quality 100 -sample 2x2"},
    {"synthetic 33x7 4:2:2 q50", Source::kSynthetic, 0, 0, 33, 7, "-quality 50 -sample 2x1"},
    {"synthetic 17x9 grey q60 opt", Source::kSynthetic, 0, 0, 17, 9, "-quality 60 -grayscale -optimize"},
    {"synthetic 45x29 4:4:0 q90 rst2", Source::kSynthetic, 0, 0, 45, 29, "-quality 90 -sample 1x2 -restart 2B"},
    {"synthetic 64x64 4:4:4 q100", Source::kSynthetic, 0, 0, 64, 64, "-quality 100 -sample 1x1"},
    {"synthetic 2x2 grey q75", Source::kSynthetic, 0, 0, 2, 2, "-quality 75 -grayscale", Oracle::kLibjpegScaledLuma},
    {"synthetic 3x3 grey q75", Source::kSynthetic, 0, 0, 3, 3, "-quality 75 -grayscale", Oracle::kLibjpegScaledLuma},
    {"synthetic 4x4 grey q90", Source::kSynthetic, 0, 0, 4, 4, "-quality 90 -grayscale", Oracle::kLibjpegScaledLuma},
    {"synthetic 2x2 4:2:0 q75", Source::kSynthetic, 0, 0, 2, 2, "-quality 75 -sample 2x2", Oracle::kLibjpegScaledLuma},
    {"synthetic 3x3 4:2:0 q85", Source::kSynthetic, 0, 0, 3, 3, "-quality 85 -sample 2x2", Oracle::kLibjpegScaledLuma},
    {"synthetic 4x4 4:2:0 q75", Source::kSynthetic, 0, 0, 4, 4, "-quality 75 -sample 2x2", Oracle::kLibjpegScaledLuma},
};

TEST(DecoderReference, PlanesMatchLibjpegTurboAtEveryScale) {
  const Rgb rocket = LoadPhoto("rocket.jpg");
  const Rgb hubble = LoadPhoto("hubble_deep_field.jpg");
  ASSERT_FALSE(rocket.px.empty());
  ASSERT_FALSE(hubble.px.empty());
  uint32_t seed = 1;
  std::printf("%-36s scale  PSNR Y / Cb / Cr (dB), or max error against the model\n", "image");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Rgb img = c.source == Source::kRocket   ? Crop(rocket, c.x0, c.y0, c.w, c.h)
                    : c.source == Source::kHubble ? Crop(hubble, c.x0, c.y0, c.w, c.h)
                                                  : Synthetic(c.w, c.h, seed++);
    const std::vector<uint8_t> jpeg = Cjpeg(img, c.args);
    ASSERT_FALSE(jpeg.empty()) << "cjpeg is not available";
    const bool photo = c.source != Source::kSynthetic;
    for (uint32_t scale : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE(scale);
      Planes ours;
      // At 1/1 and 1/4, 16-row bands go through repeated calls, each
      // written from the top of the planes it is given.
      const uint32_t band = scale == 1 || scale == 4 ? 16 : 0;
      ASSERT_EQ(Decode(jpeg, scale, &ours, band), VOG_JPG_OK);
      EXPECT_TRUE(ours.footprint_ok);
      std::printf("%-36s 1/%u  ", c.name, scale);
      if (!photo && (scale == 2 || scale == 4)) {
        Planes model;
        ASSERT_TRUE(ModelPlanes(jpeg, scale, &model));
        for (uint32_t p = 0; p < ours.ncomp; ++p) {
          ASSERT_EQ(model.width[p], ours.width[p]);
          ASSERT_EQ(model.height[p], ours.height[p]);
          int worst = 0;
          for (size_t k = 0; k < ours.samples[p].size(); ++k)
            worst = std::max(worst, std::abs(int(ours.samples[p][k]) - int(model.samples[p][k])));
          std::printf(" max %d", worst);
          EXPECT_LE(worst, 2) << "plane " << p;
        }
        std::printf("\n");
        continue;
      }
      if (c.oracle == Oracle::kLibjpegScaledLuma) {
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> ref = DjpegLuma(jpeg, scale, &w, &h);
        ASSERT_FALSE(ref.empty()) << "djpeg is not available";
        ASSERT_EQ(w, ours.width[0]);
        ASSERT_EQ(h, ours.height[0]);
        int worst = 0;
        for (size_t k = 0; k < ref.size(); ++k) worst = std::max(worst, std::abs(int(ours.samples[0][k]) - int(ref[k])));
        std::printf(" luma max %d\n", worst);
        EXPECT_LE(worst, 1);
        continue;
      }
      TurboPlanes ref;
      ASSERT_TRUE(TurboDecode(jpeg, static_cast<int>(scale), &ref));
      ASSERT_EQ(ref.ncomp, static_cast<int>(ours.ncomp));
      const double need = (scale == 1 || scale == 8) ? 40.0 : 38.0;
      for (uint32_t p = 0; p < ours.ncomp; ++p) {
        const uint32_t w = std::min<uint32_t>(ours.width[p], static_cast<uint32_t>(ref.width[p]));
        const uint32_t h = std::min<uint32_t>(ours.height[p], static_cast<uint32_t>(ref.height[p]));
        EXPECT_GE(w + 1, ours.width[p]);
        const double psnr = Psnr(ours.samples[p].data(), ours.width[p], ref.samples[p].data(),
                                 static_cast<size_t>(ref.width[p]), w, h);
        std::printf(" %6.2f", psnr);
        EXPECT_GE(psnr, need) << "plane " << p;
      }
      std::printf("\n");
    }
  }
}

}  // namespace
}  // namespace zultest::jpegdec
