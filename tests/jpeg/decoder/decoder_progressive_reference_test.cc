// Progressive and multi-scan files made at test time (cjpeg -progressive,
// jpegtran -progressive and -scans scripts) against libjpeg-turbo's planes,
// and against their baseline twins: a jpegtran or cjpeg twin carries the
// same quantised coefficients, so the coefficient layer is identical, the
// samples at 1/2, 1/4 and 1/8 are identical, and at 1/1 they differ by at
// most 1, only in blocks whose last coefficient lies at zigzag position 1 or
// 2 (the sequential transform's shortcut there rounds differently). A region
// decoded through runs of MCUs equals the whole image's window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_reference_support.h"
#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {
namespace {

using Bytes = std::vector<uint8_t>;

// Successive approximation over three levels, luma AC in two bands.
const char kThreeLevels[] =
    "0,1,2: 0-0, 0, 2; 0: 1-5, 0, 2; 2: 1-63, 0, 1; 1: 1-63, 0, 1; 0: 6-63, 0, 2; 0: 1-63, 2, 1;"
    "0,1,2: 0-0, 2, 1; 0,1,2: 0-0, 1, 0; 2: 1-63, 1, 0; 1: 1-63, 1, 0; 0: 1-63, 1, 0;";
// Each entry of a scan script reads "components: Ss-Se, Ah, Al;". With Ah and Al both 0 in every
// entry no bit is held back, so this script splits the coefficients by frequency band only.
const char kSpectralOnly[] = "0,1,2: 0-0, 0, 0; 0: 1-9, 0, 0; 0: 10-63, 0, 0; 1: 1-63, 0, 0; 2: 1-63, 0, 0;";
const char kDcPerComponent[] =
    "0: 0-0, 0, 0; 1: 0-0, 0, 0; 2: 0-0, 0, 0; 0: 1-63, 0, 0; 2: 1-63, 0, 0; 1: 1-63, 0, 0;";
// The two luma bands start at different precisions: 1-8 lacks two bits, 9-63 lacks one. The fourth
// scan takes 1-8 from level 2 to 1, which is what allows the last scan to refine 1-63 as a single
// band from 1 to 0.
const char kGreyRefined[] = "0: 0-0, 0, 1; 0: 1-8, 0, 2; 0: 9-63, 0, 1; 0: 1-8, 2, 1; 0: 0-0, 1, 0; 0: 1-63, 1, 0;";
const char kSingleComponentScans[] = "0: 0-63, 0, 0; 1: 0-63, 0, 0; 2: 0-63, 0, 0;";
// Y stands alone and Cb and Cr are interleaved, so one file holds both a scan of one component and
// a scan of two.
const char kLumaThenChroma[] = "0: 0-63, 0, 0; 1,2: 0-63, 0, 0;";
// The scans arrive in the reverse of the frame's component order, so a decoder that ties the scan
// number to the component number fails here.
const char kCrCbY[] = "2: 0-63, 0, 0; 1: 0-63, 0, 0; 0: 0-63, 0, 0;";
// The interleaved scan skips a component: indices 0 and 2 share it, and index 1 follows on its
// own.
const char kLumaAndCrThenCb[] = "0,2: 0-63, 0, 0; 1: 0-63, 0, 0;";

enum class Source { kRocket, kHubble, kSynthetic };
enum class Make { kCjpegProgressive, kJpegtranProgressive, kJpegtranScans };

// One row of the table. The rectangle is cut out of a photo, while a synthetic image takes only w
// and h from it. The scans field is read for kJpegtranScans alone, and the jpegtran field has no
// effect on kCjpegProgressive.
struct Case {
  const char* name;
  Source source;
  uint32_t x0, y0, w, h;
  const char* cjpeg;     // the baseline twin
  Make make;
  const char* jpegtran;  // extra jpegtran options
  const char* scans;     // script for kJpegtranScans
  uint32_t mode;         // VX_JPG_DECODER_PROP_SCAN_MODE
};

// Progressive files expect mode 1 and sequential files of several scans expect mode 2. The odd
// sizes aim at partly filled MCUs: 17x17 at 4:2:0 has MCUs of 16x16 samples and so needs 2x2 of
// them, with a single sample column and row used in the last ones.
const Case kCases[] = {
    {"rocket 4:2:0 cjpeg -progressive", Source::kRocket, 100, 60, 333, 217, "-quality 90 -sample 2x2",
     Make::kCjpegProgressive, "", "", 1},
    {"rocket 4:2:2 three levels", Source::kRocket, 0, 0, 320, 240, "-quality 80 -sample 2x1", Make::kJpegtranScans,
     "", kThreeLevels, 1},
    {"rocket 4:4:0 spectral only", Source::kRocket, 7, 3, 301, 203, "-quality 85 -sample 1x2", Make::kJpegtranScans, "",
     kSpectralOnly, 1},
    {"rocket 4:4:4 DC per component", Source::kRocket, 200, 100, 257, 199, "-quality 95 -sample 1x1",
     Make::kJpegtranScans, "", kDcPerComponent, 1},
    {"hubble grey refined", Source::kHubble, 300, 200, 311, 257, "-quality 70 -grayscale", Make::kJpegtranScans, "",
     kGreyRefined, 1},
    {"hubble 4:2:0 restart 1", Source::kHubble, 0, 0, 400, 300, "-quality 80 -sample 2x2", Make::kJpegtranProgressive,
     "-restart 1B", "", 1},
    {"hubble 4:1:1 jpegtran -progressive", Source::kHubble, 50, 40, 203, 77, "-quality 85 -sample 4x1",
     Make::kJpegtranProgressive, "", "", 1},
    {"synthetic 1001x601 4:2:0 restart 7", Source::kSynthetic, 0, 0, 1001, 601, "-quality 95 -sample 2x2",
     Make::kJpegtranProgressive, "-restart 7B", "", 1},
    {"synthetic 1x1 4:2:0", Source::kSynthetic, 0, 0, 1, 1, "-quality 90 -sample 2x2", Make::kCjpegProgressive, "", "",
     1},
    {"synthetic 17x17 4:2:0 three levels", Source::kSynthetic, 0, 0, 17, 17, "-quality 100 -sample 2x2",
     Make::kJpegtranScans, "", kThreeLevels, 1},
    {"synthetic 2x3000 4:2:2", Source::kSynthetic, 0, 0, 2, 3000, "-quality 75 -sample 2x1", Make::kCjpegProgressive,
     "", "", 1},
    {"synthetic 45x29 grey", Source::kSynthetic, 0, 0, 45, 29, "-quality 60 -grayscale", Make::kJpegtranProgressive,
     "", "", 1},
    {"rocket 4:2:0 single-component scans", Source::kRocket, 100, 60, 333, 217, "-quality 90 -sample 2x2",
     Make::kJpegtranScans, "", kSingleComponentScans, 2},
    {"rocket 4:2:2 Y then Cb+Cr", Source::kRocket, 0, 0, 320, 240, "-quality 80 -sample 2x1", Make::kJpegtranScans, "",
     kLumaThenChroma, 2},
    {"synthetic 1001x601 4:2:0 Cr, Cb, Y restart 5", Source::kSynthetic, 0, 0, 1001, 601, "-quality 90 -sample 2x2",
     Make::kJpegtranScans, "-restart 5B", kCrCbY, 2},
    {"synthetic 64x48 4:4:4 Y+Cr then Cb", Source::kSynthetic, 0, 0, 64, 48, "-quality 100 -sample 1x1",
     Make::kJpegtranScans, "", kLumaAndCrThenCb, 2},
};

// Returns the file under test and stores its baseline twin in `twin`; either one is empty when a
// tool fails, which the caller asserts on. The file comes from the same pixels and quality options
// as the twin, or by jpegtran from the twin itself, so no second quantisation can separate their
// coefficients.
Bytes MakeFiles(const Case& c, const Rgb& rocket, const Rgb& hubble, uint32_t seed, Bytes* twin) {
  const Rgb img = c.source == Source::kRocket   ? Crop(rocket, c.x0, c.y0, c.w, c.h)
                  : c.source == Source::kHubble ? Crop(hubble, c.x0, c.y0, c.w, c.h)
                                                : Synthetic(c.w, c.h, seed);
  *twin = Cjpeg(img, c.cjpeg);
  if (twin->empty()) return {};
  switch (c.make) {
    case Make::kCjpegProgressive:
      return Cjpeg(img, std::string(c.cjpeg) + " -progressive");
    case Make::kJpegtranProgressive:
      // The twin gets the same restart interval.
      if (*c.jpegtran) *twin = Jpegtran(*twin, c.jpegtran);
      return Jpegtran(*twin, std::string("-progressive ") + c.jpegtran);
    case Make::kJpegtranScans:
      // This has to run before the scans are rearranged, because the file under test is derived
      // from the updated twin. Without extra options the twin stays as cjpeg wrote it.
      if (*c.jpegtran) *twin = Jpegtran(*twin, c.jpegtran);
      return Jpegtran(*twin, c.jpegtran, c.scans);
  }
  return {};
}

// Reports how the decoder classifies the file's scans. The start value 99 matches no case, so a
// decoder that cannot be created fails the caller's comparison.
MDWord ScanMode(const Bytes& jpeg) {
  MemoryStream stream(jpeg);
  VOG_JpgDecoderParam param = stream.Param();
  VOG_JPGDECODER dec = nullptr;
  MDWord mode = 99;
  if (vogJpgDecoderCreate(&dec, &param) == VOG_JPG_OK) {
    vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_SCAN_MODE, &mode, 4);
    vogJpgDecoderDestroy(dec);
  }
  return mode;
}

// The coefficient layer of the whole image, and the frame's geometry.
struct Coefficients {
  // Blocks lie MCU after MCU, row by row, with 64 coefficients each in natural order rather than
  // zigzag order.
  std::vector<MShort> coef;
  uint32_t mcus_per_row = 0, mcu_rows = 0, blocks = 0;
  // Indexed by component: the blocks across and down in one MCU, and the position of the
  // component's first block there. A 4:2:0 MCU holds four Y blocks, one Cb and one Cr, so `first`
  // is 0, 4, 5 and `blocks` is 6.
  uint32_t h[3] = {0, 0, 0}, v[3] = {0, 0, 0}, first[3] = {0, 0, 0};
};

// Fetches every MCU in one request. Returns false if the decoder cannot be created, the read fails
// or MCUs are left over.
bool ReadCoefficients(const Bytes& jpeg, Coefficients* out) {
  MemoryStream stream(jpeg);
  VOG_JpgDecoderParam param = stream.Param();
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param)) return false;
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  out->mcus_per_row = ctx->mcus_per_row;
  out->mcu_rows = ctx->mcu_rows;
  out->blocks = ctx->blocks_per_mcu;
  for (uint32_t i = 0; i < ctx->ncomp && i < 3; ++i) {
    // In a file of one component an MCU is a single block whatever sampling factors the frame
    // declares, so the factors are replaced by 1 to keep the block arithmetic in LastPosition
    // right.
    out->h[i] = ctx->ncomp == 1 ? 1 : ctx->components[i].h;
    out->v[i] = ctx->ncomp == 1 ? 1 : ctx->components[i].v;
    out->first[i] = ctx->components[i].first_block;
  }
  // The pitch counts coefficients, not bytes, and covers one MCU row. A 4:2:0 image 320 samples
  // wide has 20 MCUs per row, giving 20 * 6 * 64 = 7680.
  const MLong pitch = static_cast<MLong>(out->mcus_per_row * out->blocks * 64);
  // The filler is not zero, so a block the decoder never wrote cannot pass for an empty one.
  out->coef.assign(static_cast<size_t>(pitch) * out->mcu_rows, 0x5555);
  MByte* planes[3] = {reinterpret_cast<MByte*>(out->coef.data()), nullptr, nullptr};
  MLong pitches[3] = {pitch, 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_COEF, static_cast<MLong>(out->mcus_per_row * out->mcu_rows), 0, 0,
                           &buffers};
  // The decoder counts lCount down as it delivers MCUs; anything but 0 means the request stopped
  // early even though the code was OK.
  const bool ok = vogJpgDecoderReadMCUs(dec, &req) == VOG_JPG_OK && req.lCount == 0;
  vogJpgDecoderDestroy(dec);
  return ok;
}

// Last non-zero zigzag position of the block holding sample (x, y) of
// component c at 1/1.
int LastPosition(const Coefficients& k, uint32_t c, uint32_t x, uint32_t y) {
  // For luma at 4:2:0, sample (20, 9) lies in block column 2, row 1. That is MCU column 1, row 0,
  // and inside it block 0 + 1 * 2 + 0 = 2, so the offset is 1 * 6 * 64 + 2 * 64 = 512.
  const uint32_t bx = x / 8, by = y / 8;
  const uint32_t mx = bx / k.h[c], my = by / k.v[c];
  const MShort* block = k.coef.data() + (static_cast<size_t>(my) * k.mcus_per_row + mx) * k.blocks * 64 +
                        64 * (k.first[c] + (by % k.v[c]) * k.h[c] + bx % k.h[c]);
  int last = 0;
  // The loop runs to the end instead of stopping at the first hit, so the highest position wins.
  // The result stays 0 for a block with nothing but DC.
  for (int z = 1; z < 64; ++z)
    if (block[jpg_natural_order[z]] != 0) last = z;
  return last;
}

// A rectangle around the centre decoded through vogJpgDecoderReadMCUs
// (the scans re-decoded from the start, no index) equals the window of our
// whole-image planes `ours` exactly, and libjpeg-turbo's window at `need` dB.
void CheckRegion(const Bytes& jpeg, uint32_t scale, const Planes& ours, const TurboPlanes& ref, double need) {
  MemoryStream stream(jpeg);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  MDWord s = scale;
  ASSERT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &s, sizeof s), VOG_JPG_OK);
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  // The window starts a third of the way in and spans half the size, rounded up. A width of 333
  // gives 111 to 278, so the left edge falls inside an MCU and not on its border.
  const Rect rect = {ctx->width / 3, ctx->height / 3, ctx->width / 3 + (ctx->width + 1) / 2,
                     ctx->height / 3 + (ctx->height + 1) / 2};
  std::vector<Bytes> got;
  const MDWord rc = DecodeRegion(dec, rect, &got);
  Planes turbo;
  turbo.ncomp = ours.ncomp;
  bool covers = true;  // libjpeg-turbo pads its planes to whole chroma samples
  for (uint32_t p = 0; p < ours.ncomp; ++p) {
    turbo.width[p] = static_cast<uint32_t>(ref.width[p]);
    turbo.height[p] = static_cast<uint32_t>(ref.height[p]);
    turbo.samples[p] = ref.samples[p];
    covers = covers && turbo.width[p] >= ours.width[p] && turbo.height[p] >= ours.height[p];
  }
  // Both crops need the open decoder, so they come before it is destroyed.
  const std::vector<Bytes> want = Crop(dec, ours, rect);
  const std::vector<Bytes> theirs = covers ? Crop(dec, turbo, rect) : std::vector<Bytes>();
  // Destroyed ahead of the assertions below, since a failing ASSERT returns from the function at
  // once and would leak the decoder.
  vogJpgDecoderDestroy(dec);
  ASSERT_EQ(rc, VOG_JPG_OK);
  EXPECT_TRUE(got == want) << "region " << rect.l << "," << rect.t << "," << rect.r << "," << rect.b;
  ASSERT_TRUE(covers) << "libjpeg-turbo's planes are smaller than ours";
  for (uint32_t p = 0; p < ours.ncomp; ++p) {
    // Both windows are packed without gaps, so each plane is compared as one row of n samples.
    const uint32_t n = static_cast<uint32_t>(got[p].size());
    EXPECT_GE(Psnr(got[p].data(), n, theirs[p].data(), n, n, 1), need) << "region, plane " << p;
  }
}

// Works from the strictest layer outwards: scan mode, coefficients, samples against the twin, then
// PSNR against libjpeg-turbo. A failing ASSERT here ends the whole test, including the cases still
// to come, whereas EXPECT lets the loop go on.
TEST(DecoderProgressiveReference, PlanesMatchLibjpegTurboAndTheBaselineTwin) {
  const Rgb rocket = LoadPhoto("rocket.jpg");
  const Rgb hubble = LoadPhoto("hubble_deep_field.jpg");
  ASSERT_FALSE(rocket.px.empty());
  ASSERT_FALSE(hubble.px.empty());
  std::printf("%-44s scale  PSNR Y / Cb / Cr (dB) against libjpeg-turbo\n", "image");
  // The seed advances for photo cases too, so the first synthetic case, eighth in the table, gets
  // 14. Inserting or moving a row changes the synthetic images after it.
  uint32_t seed = 7;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bytes twin;
    const Bytes jpeg = MakeFiles(c, rocket, hubble, seed++, &twin);
    ASSERT_FALSE(twin.empty()) << "cjpeg failed";
    ASSERT_FALSE(jpeg.empty()) << "cjpeg or jpegtran failed";
    ASSERT_EQ(ScanMode(jpeg), c.mode);
    Coefficients ours_coef, twin_coef;
    ASSERT_TRUE(ReadCoefficients(jpeg, &ours_coef));
    ASSERT_TRUE(ReadCoefficients(twin, &twin_coef));
    EXPECT_TRUE(ours_coef.coef == twin_coef.coef) << "coefficient layer";
    for (uint32_t scale : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE(scale);
      Planes ours, base;
      // At 1/2, 16-row bands through repeated calls.
      ASSERT_EQ(Decode(jpeg, scale, &ours, scale == 2 ? 16 : 0), VOG_JPG_OK);
      EXPECT_TRUE(ours.footprint_ok);
      ASSERT_EQ(Decode(twin, scale, &base), VOG_JPG_OK);
      for (uint32_t p = 0; p < ours.ncomp; ++p) {
        ASSERT_EQ(ours.width[p], base.width[p]);
        ASSERT_EQ(ours.height[p], base.height[p]);
        if (scale != 1) {
          EXPECT_TRUE(ours.samples[p] == base.samples[p]) << "plane " << p << " differs from the twin";
          continue;
        }
        for (uint32_t y = 0; y < ours.height[p]; ++y)
          for (uint32_t x = 0; x < ours.width[p]; ++x) {
            const size_t at = static_cast<size_t>(y) * ours.width[p] + x;
            const int d = std::abs(int(ours.samples[p][at]) - int(base.samples[p][at]));
            if (d == 0) continue;
            // The lookup uses (x, y) unscaled, which holds only because this branch runs at 1/1.
            const int last = LastPosition(twin_coef, p, x, y);
            ASSERT_TRUE(d <= 1 && (last == 1 || last == 2))
                << "plane " << p << " at " << x << "," << y << " differs by " << d << ", last position " << last;
          }
      }
      TurboPlanes ref;
      ASSERT_TRUE(TurboDecode(jpeg, static_cast<int>(scale), &ref));
      ASSERT_EQ(ref.ncomp, static_cast<int>(ours.ncomp));
      std::printf("%-44s 1/%u  ", c.name, scale);
      const bool photo = c.source != Source::kSynthetic;
      // The bar is 2 dB lower at 1/2 and 1/4, where the two decoders use different reduced
      // transforms.
      const double need = (scale == 1 || scale == 8) ? 40.0 : 38.0;
      for (uint32_t p = 0; p < ours.ncomp; ++p) {
        // libjpeg-turbo's luma plane can be wider than ours: 333 samples at 4:2:0 become 334. Only
        // the common area is compared, each plane keeping its own stride.
        const uint32_t w = std::min<uint32_t>(ours.width[p], static_cast<uint32_t>(ref.width[p]));
        const uint32_t h = std::min<uint32_t>(ours.height[p], static_cast<uint32_t>(ref.height[p]));
        const double psnr = Psnr(ours.samples[p].data(), ours.width[p], ref.samples[p].data(),
                                 static_cast<size_t>(ref.width[p]), w, h);
        std::printf(" %6.2f", psnr);
        // Synthetic detail at 1/2 and 1/4 is held to the twin above: the
        // reduced transforms are not libjpeg-turbo's.
        if (photo || scale == 1 || scale == 8) {
          EXPECT_GE(psnr, need) << "plane " << p;
        }
      }
      std::printf("\n");
      // Synthetic images are left out because CheckRegion demands `need` at every scale, which
      // they are not held to at 1/2 and 1/4.
      if (photo) CheckRegion(jpeg, scale, ours, ref, need);
    }
  }
}

}  // namespace
}  // namespace zultest::jpegdec
