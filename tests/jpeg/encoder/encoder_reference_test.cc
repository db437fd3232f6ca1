// Our files decoded by libjpeg-turbo: every raw layout and sampling it can
// feed, over sizes that cut MCUs in every way, qualities and restart
// intervals. The decoded planes must match the planes we fed by a PSNR
// floor; coefficient input must come back coefficient for coefficient.
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include "tests/jpeg/encoder/encoder_test_support.h"
#include "tests/jpeg/encoder/reference_decode.h"

namespace {

using enctest::EncodeOptions;
using enctest::Planes;

struct LayoutCase {
  const char* name;
  uint32_t raw_type;
  uint32_t sampling;  // JPEG sampling
  int tj_subsamp;
  bool even_width;    // packed 4:2:2
  bool even_height;   // row-interleaved chroma
};

const LayoutCase kLayouts[] = {
    {"grey", 0, 4, TJSAMP_GRAY, false, false},
    {"i420", 1, 0, TJSAMP_420, false, false},
    {"i422", 2, 1, TJSAMP_422, false, false},
    {"i440", 3, 2, TJSAMP_440, false, false},
    {"i444", 4, 3, TJSAMP_444, false, false},
    {"yuyv-422", 7, 1, TJSAMP_422, true, false},
    {"yuyv-420", 7, 0, TJSAMP_420, true, false},
    {"uyvy-422", 8, 1, TJSAMP_422, true, false},
    {"yvyu-420", 9, 0, TJSAMP_420, true, false},
    {"vyuy-422", 10, 1, TJSAMP_422, true, false},
    {"rows-yu-yv", 11, 2, TJSAMP_440, false, true},
    {"rows-yv-yu", 12, 2, TJSAMP_440, false, true},
    {"rows-uy-vy", 13, 2, TJSAMP_440, false, true},
    {"rows-vy-uy", 14, 2, TJSAMP_440, false, true},
    {"yuv444-packed", 15, 3, TJSAMP_444, false, false},
    {"nv12", 21, 0, TJSAMP_420, false, false},
    {"nv21", 22, 0, TJSAMP_420, false, false},
};

struct Size {
  int32_t w, h;
};
const Size kSizes[] = {{1, 1}, {15, 15}, {16, 16}, {17, 33}, {640, 480}};

// Floors for the synthetic picture (noisy texture, hard edges): Y and
// chroma PSNR by quality. Quality 1 keeps only DC, quality 100 loses only
// rounding and the quality mark.
struct Floor {
  int32_t quality;
  double y, c;
};
const Floor kFloors[] = {{1, 17.0, 26.0}, {50, 29.0, 34.0}, {85, 31.5, 36.0}, {100, 47.0, 47.0}};

// The reference pads plane widths and heights to whole chroma cells; only
// the image's own samples count.
double PlanePsnr(const enctest::RefPlanes& ref, int i, const std::vector<uint8_t>& want, int32_t w, int32_t h) {
  std::vector<uint8_t> got(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(&got[static_cast<size_t>(y) * w], &ref.plane[i][static_cast<size_t>(y) * ref.plane_width[i]],
                static_cast<size_t>(w));
  }
  return enctest::Psnr(got.data(), want.data(), got.size());
}

void ExpectDecodedMatches(const enctest::RefPlanes& ref, const Planes& src, int tj_subsamp, const Floor& floor,
                          const std::string& what);

// Both decoders, libjpeg-turbo and ours, must accept the file and reach
// the floors.
void ExpectMatches(const Planes& src, const std::vector<uint8_t>& jpeg, int tj_subsamp, const Floor& floor,
                   const std::string& what) {
  ExpectDecodedMatches(enctest::TurboDecodePlanes(jpeg), src, tj_subsamp, floor, what + " (libjpeg-turbo)");
  ExpectDecodedMatches(enctest::OwnDecodePlanes(jpeg), src, tj_subsamp, floor, what + " (ours)");
}

void ExpectDecodedMatches(const enctest::RefPlanes& ref, const Planes& src, int tj_subsamp, const Floor& floor,
                          const std::string& what) {
  ASSERT_TRUE(ref.ok) << what;
  ASSERT_EQ(ref.width, src.width) << what;
  ASSERT_EQ(ref.height, src.height) << what;
  ASSERT_EQ(ref.subsamp, tj_subsamp) << what;
  // Tiny images have too few samples for the floors to mean much; they
  // must decode and come close.
  const bool tiny = src.width * src.height < 64;
  const double y_floor = tiny ? floor.y - 6 : floor.y;
  const double c_floor = tiny ? floor.c - 6 : floor.c;
  EXPECT_GE(PlanePsnr(ref, 0, src.y, src.width, src.height), y_floor) << what << " Y";
  if (ref.components == 3) {
    const int32_t cw = src.chroma_width(), ch = src.chroma_height();
    ASSERT_GE(ref.plane_width[1], cw) << what;
    ASSERT_GE(ref.plane_height[1], ch) << what;
    EXPECT_GE(PlanePsnr(ref, 1, src.cb, cw, ch), c_floor) << what << " Cb";
    EXPECT_GE(PlanePsnr(ref, 2, src.cr, cw, ch), c_floor) << what << " Cr";
  }
}

TEST(EncoderReference, EveryYCbCrLayoutDecodesToItsPlanes) {
  for (const LayoutCase& layout : kLayouts) {
    for (const Size& size : kSizes) {
      const int32_t w = layout.even_width ? (size.w + 1) & ~1 : size.w;
      const int32_t h = layout.even_height ? (size.h + 1) & ~1 : size.h;
      const Planes src = enctest::MakePicture(w, h, layout.sampling, static_cast<uint32_t>(w * 7 + h));
      const enctest::RawInput in = enctest::PackYCbCr(src, layout.raw_type);
      for (const Floor& floor : kFloors) {
        for (int32_t restart : {0, 1, 7}) {
          if (restart && floor.quality != 85) continue;
          EncodeOptions o;
          o.raw_type = layout.raw_type;
          o.sampling = layout.sampling;
          o.width = w;
          o.height = h;
          o.quality = floor.quality;
          o.restart = restart;
          const auto r = enctest::Encode(o, in.planes, in.pitches, h);
          const std::string what = std::string(layout.name) + " " + std::to_string(w) + "x" + std::to_string(h) +
                                   " q" + std::to_string(floor.quality) + " rst" + std::to_string(restart);
          ASSERT_EQ(r.create, 0u) << what;
          ASSERT_EQ(r.rows, 0u) << what;
          ASSERT_EQ(r.finish, 0u) << what;
          ASSERT_EQ(r.size, r.jpeg.size()) << what;
          ExpectMatches(src, r.jpeg, layout.tj_subsamp, floor, what);
        }
      }
    }
  }
}

// JFIF full-range BT.601, as a decoder undoes it.
void RgbToYcc(double r, double g, double b, double* y, double* cb, double* cr) {
  *y = 0.299 * r + 0.587 * g + 0.114 * b;
  *cb = -0.168736 * r - 0.331264 * g + 0.5 * b + 128;
  *cr = 0.5 * r - 0.418688 * g - 0.081312 * b + 128;
}

uint8_t Round8(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

// The planes an RGB picture should decode to: Y per pixel, chroma averaged
// over the sampling cell (RGB565: taken from the cell's top-left pixel).
Planes ExpectedFromRgb(const std::vector<uint8_t>& rgb, int32_t w, int32_t h, uint32_t sampling, bool top_left) {
  Planes p;
  p.width = w;
  p.height = h;
  p.sampling = sampling;
  p.y.resize(static_cast<size_t>(w) * h);
  const int32_t cw = p.chroma_width();
  const int32_t ch = p.chroma_height();
  std::vector<double> cb_sum(static_cast<size_t>(cw) * ch), cr_sum(cb_sum.size()), n(cb_sum.size());
  const int sx = (sampling == 0 || sampling == 1) ? 2 : 1;
  const int sy = (sampling == 0 || sampling == 2) ? 2 : 1;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* px = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      double Y, Cb, Cr;
      RgbToYcc(px[0], px[1], px[2], &Y, &Cb, &Cr);
      p.y[static_cast<size_t>(y) * w + x] = Round8(Y);
      if (sampling == 4) continue;
      const size_t cell = static_cast<size_t>(y / sy) * cw + x / sx;
      if (top_left && ((x % sx) || (y % sy))) continue;
      cb_sum[cell] += Cb;
      cr_sum[cell] += Cr;
      n[cell] += 1;
    }
  }
  p.cb.resize(cb_sum.size());
  p.cr.resize(cb_sum.size());
  for (size_t i = 0; i < cb_sum.size(); ++i) {
    p.cb[i] = Round8(cb_sum[i] / n[i]);
    p.cr[i] = Round8(cr_sum[i] / n[i]);
  }
  return p;
}

const int kTjSubsamp[5] = {TJSAMP_420, TJSAMP_422, TJSAMP_440, TJSAMP_444, TJSAMP_GRAY};

TEST(EncoderReference, RgbLayoutsDecodeToTheirYCbCr) {
  struct RgbCase {
    const char* name;
    uint32_t raw_type;
    uint32_t sampling;
  };
  const RgbCase cases[] = {
      {"rgb-planar-420", 5, 0}, {"rgb-planar-444", 5, 3}, {"rgb-planar-grey", 5, 4},
      {"rgb-packed-420", 16, 0}, {"rgb-packed-422", 16, 1}, {"rgb-packed-440", 16, 2},
      {"rgb-packed-444", 16, 3}, {"rgb565-420", 23, 0},
  };
  for (const RgbCase& c : cases) {
    for (const Size& size : kSizes) {
      const int32_t w = size.w, h = size.h;
      // RGB made from a YCbCr picture, so that it has natural structure.
      const Planes base = enctest::MakePicture(w, h, 3, 5);
      std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
      for (size_t i = 0; i < base.y.size(); ++i) {
        const double Y = base.y[i], Cb = base.cb[i] - 128.0, Cr = base.cr[i] - 128.0;
        rgb[3 * i] = Round8(Y + 1.402 * Cr);
        rgb[3 * i + 1] = Round8(Y - 0.344136 * Cb - 0.714136 * Cr);
        rgb[3 * i + 2] = Round8(Y + 1.772 * Cb);
      }
      std::vector<uint8_t> storage[3];
      MByte* planes[3] = {nullptr, nullptr, nullptr};
      MLong pitches[3] = {0, 0, 0};
      if (c.raw_type == 5) {
        for (int k = 0; k < 3; ++k) {
          storage[k].resize(static_cast<size_t>(w) * h);
          for (size_t i = 0; i < storage[k].size(); ++i) storage[k][i] = rgb[3 * i + k];
          planes[k] = storage[k].data();
        }
        pitches[0] = pitches[1] = pitches[2] = w;
      } else if (c.raw_type == 16) {
        storage[0] = rgb;
        planes[0] = storage[0].data();
        pitches[0] = 3 * w;
      } else {
        storage[0].resize(static_cast<size_t>(w) * h * 2);
        for (size_t i = 0; i < base.y.size(); ++i) {
          const uint16_t word = static_cast<uint16_t>(((rgb[3 * i] >> 3) << 11) | ((rgb[3 * i + 1] >> 2) << 5) |
                                                      (rgb[3 * i + 2] >> 3));
          std::memcpy(&storage[0][2 * i], &word, 2);
          // What the encoder sees: the fields widened back to 8 bits.
          rgb[3 * i] = static_cast<uint8_t>((word >> 11) << 3);
          rgb[3 * i + 1] = static_cast<uint8_t>(((word >> 5) & 63) << 2);
          rgb[3 * i + 2] = static_cast<uint8_t>((word & 31) << 3);
        }
        planes[0] = storage[0].data();
        pitches[0] = 2 * w;
      }
      const Planes expected = ExpectedFromRgb(rgb, w, h, c.sampling, c.raw_type == 23);
      EncodeOptions o;
      o.raw_type = c.raw_type;
      o.sampling = c.sampling;
      o.width = w;
      o.height = h;
      o.quality = 90;
      const auto r = enctest::Encode(o, planes, pitches, h);
      const std::string what = std::string(c.name) + " " + std::to_string(w) + "x" + std::to_string(h);
      ASSERT_EQ(r.create | r.rows | r.finish, 0u) << what;
      // RGB565 keeps 5 and 6 bits per channel and its own integer weights,
      // which lower the floor.
      const Floor floor = c.raw_type == 23 ? Floor{90, 26.0, 24.0} : Floor{90, 32.0, 32.0};
      ExpectMatches(expected, r.jpeg, kTjSubsamp[c.sampling], floor, what);
    }
  }
}

TEST(EncoderReference, CoefficientInputComesBackUnchanged) {
  // Two MCU rows of 4:2:0 coefficients, 3 MCUs wide; values span the
  // baseline range except the DC, whose differences must stay in 11 bits.
  const int32_t w = 48, h = 32;
  const int mcus = 3 * 2;
  std::vector<int16_t> coef(static_cast<size_t>(mcus) * 6 * 64);
  uint32_t seed = 12345;
  for (size_t i = 0; i < coef.size(); ++i) {
    seed = seed * 1103515245u + 12345u;
    const int k = static_cast<int>(i % 64);
    const int range = k == 0 ? 1000 : (k < 10 ? 200 : 20);
    coef[i] = static_cast<int16_t>(static_cast<int>((seed >> 8) % (2 * range + 1)) - range);
    if (k > 20 && (seed >> 24) % 3) coef[i] = 0;
  }
  MByte* planes[3] = {reinterpret_cast<MByte*>(coef.data()), nullptr, nullptr};
  MLong pitches[3] = {static_cast<MLong>(3 * 6 * 64 * 2), 0, 0};
  EncodeOptions o;
  o.raw_type = 6;
  o.sampling = 0;
  o.width = w;
  o.height = h;
  o.quality = 75;
  o.calls = {1, 1};  // one MCU row per call
  const auto r = enctest::Encode(o, planes, pitches, 2);
  ASSERT_EQ(r.create | r.rows | r.finish, 0u);
  const enctest::RefCoefficients ref = enctest::LibjpegReadCoefficients(r.jpeg);
  ASSERT_TRUE(ref.ok);
  ASSERT_EQ(ref.components, 3);
  // Walk the MCUs in coding order and compare each block.
  for (int my = 0; my < 2; ++my) {
    for (int mx = 0; mx < 3; ++mx) {
      const int16_t* mcu = &coef[(static_cast<size_t>(my) * 3 + mx) * 6 * 64];
      for (int b = 0; b < 6; ++b) {
        const int comp = b < 4 ? 0 : b - 3;
        const int bx = comp == 0 ? 2 * mx + (b & 1) : mx;
        const int by = comp == 0 ? 2 * my + (b >> 1) : my;
        const int16_t* got = &ref.blocks[comp][(static_cast<size_t>(by) * ref.blocks_wide[comp] + bx) * 64];
        ASSERT_EQ(0, std::memcmp(got, mcu + b * 64, 128)) << "MCU " << mx << "," << my << " block " << b;
      }
    }
  }
}

}  // namespace

namespace {

// Table segments of a file by what they define: DQT by table number, DHT
// by class and number, each as its body after the length field.
std::map<int, std::vector<uint8_t>> TableBodies(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  std::map<int, std::vector<uint8_t>> bodies;
  for (const auto& s : enctest::ParseSegments(jpeg)) {
    if (s.marker != marker) continue;
    size_t pos = s.offset + 4;
    const size_t end = s.offset + s.length;
    while (pos < end) {  // a segment may hold several tables
      const int id = jpeg[pos];
      size_t n = 1 + 64;
      if (marker == 0xC4) {
        n = 1 + 16;
        for (int i = 0; i < 16; ++i) n += jpeg[pos + 1 + i];
      }
      bodies[id] = std::vector<uint8_t>(jpeg.begin() + static_cast<ptrdiff_t>(pos),
                                        jpeg.begin() + static_cast<ptrdiff_t>(pos + n));
      pos += n;
    }
  }
  return bodies;
}

TEST(EncoderReference, StandardTablesMatchTheReferenceEncoder) {
  // At quality 50 both scale Annex K by 100 %, and both write the Annex K
  // Huffman tables.
  const Planes src = enctest::MakePicture(32, 32, 0, 1);
  const enctest::RawInput in = enctest::PackYCbCr(src, 1);
  EncodeOptions o;
  o.width = o.height = 32;
  o.quality = 50;
  const auto ours = enctest::Encode(o, in.planes, in.pitches, 32);
  ASSERT_EQ(ours.rows, 0u);
  tjhandle tj = tjInitCompress();
  const unsigned char* planes[3] = {src.y.data(), src.cb.data(), src.cr.data()};
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(tjCompressFromYUVPlanes(tj, planes, 32, nullptr, 32, TJSAMP_420, &jpeg, &size, 50, 0), 0);
  const std::vector<uint8_t> theirs(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(tj);
  EXPECT_EQ(TableBodies(ours.jpeg, 0xDB), TableBodies(theirs, 0xDB));
  const auto dht = TableBodies(ours.jpeg, 0xC4);
  EXPECT_EQ(dht.size(), 4u);
  EXPECT_EQ(dht, TableBodies(theirs, 0xC4));
}

}  // namespace

namespace {

// The reduced picture drawn while encoding, against the reference decode of
// the same file reduced by averaging each 2^e x 2^e cell.
struct ThumbCase {
  const char* name;
  uint32_t raw_type;
  uint32_t sampling;
  int32_t w, h;
  int scale;
  double floor;
};

TEST(EncoderReference, ReducedPictureMatchesTheDecodedFile) {
  const ThumbCase cases[] = {
      {"i420 1/1", 1, 0, 64, 48, 1, 46.0}, {"i420 1/2", 1, 0, 64, 48, 2, 40.0},
      {"i420 1/4", 1, 0, 64, 48, 4, 40.0}, {"i420 1/8", 1, 0, 64, 48, 8, 40.0},
      {"nv21 1/2", 22, 0, 48, 32, 2, 40.0}, {"i444 1/2", 4, 3, 40, 24, 2, 40.0},
      {"yuyv 4:2:0 1/2", 7, 0, 48, 32, 2, 40.0}, {"yuyv 4:2:2 1/4", 7, 1, 64, 32, 4, 40.0},
  };
  for (const ThumbCase& c : cases) {
    const Planes src = enctest::MakePicture(c.w, c.h, c.sampling, 21);
    const enctest::RawInput in = enctest::PackYCbCr(src, c.raw_type);
    enctest::Sink sink;
    VOG_JpgEncoderHandle enc = enctest::CreateOnSink(&sink, c.w, c.h, c.raw_type, c.sampling);
    ASSERT_NE(enc, nullptr) << c.name;
    MLong v = 90;
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY, &v, 4);
    v = c.scale;
    ASSERT_EQ(vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_THUMB_SCALE, &v, 4), 0u) << c.name;
    VOG_JpgEncoderSize size = {};
    ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_THUMB_SIZE, &size, sizeof size), 0u) << c.name;
    // The thumbnail in the input's own layout, each plane exactly rows x
    // pitch bytes.
    const Planes shape = enctest::MakePicture(size.lWidth, size.lHeight, c.sampling, 1);
    enctest::RawInput thumb = enctest::PackYCbCr(shape, c.raw_type);
    for (auto& s : thumb.storage) std::fill(s.begin(), s.end(), 0);
    VOG_JpgMCUBuffers buffers = {thumb.planes, thumb.pitches};
    ASSERT_EQ(vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_THUMB_BUFFER, &buffers, sizeof buffers), 0u) << c.name;
    MLong start = 0, lines = 16;  // two calls: the rows advance
    MByte* planes[3] = {in.planes[0], in.planes[1], in.planes[2]};
    MLong pitches[3] = {in.pitches[0], in.pitches[1], in.pitches[2]};
    ASSERT_EQ(vogJpgEncoderScanlines(enc, planes, pitches, &start, &lines), 0u) << c.name;
    start = lines;
    lines = c.h - lines;
    ASSERT_EQ(vogJpgEncoderScanlines(enc, planes, pitches, &start, &lines), 0u) << c.name;
    MDWord n = 0;
    ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &n, 4), 0u);
    vogJpgEncoderDestroy(enc);

    const enctest::RefPlanes ref = enctest::TurboDecodePlanes(sink.data);
    ASSERT_TRUE(ref.ok) << c.name;
    // Unpack the thumbnail's Y and compare with the averaged reference.
    const int e = c.scale == 1 ? 0 : c.scale == 2 ? 1 : c.scale == 4 ? 2 : 3;
    const int32_t tw = c.w >> e, th = c.h >> e;
    std::vector<uint8_t> got(static_cast<size_t>(tw) * th), want(got.size());
    const bool packed = c.raw_type == 7;
    for (int32_t y = 0; y < th; ++y) {
      for (int32_t x = 0; x < tw; ++x) {
        got[static_cast<size_t>(y) * tw + x] =
            packed ? thumb.planes[0][y * thumb.pitches[0] + 2 * x] : thumb.planes[0][y * thumb.pitches[0] + x];
        int sum = 0;
        for (int j = 0; j < (1 << e); ++j) {
          for (int i = 0; i < (1 << e); ++i) {
            sum += ref.plane[0][static_cast<size_t>((y << e) + j) * ref.plane_width[0] + (x << e) + i];
          }
        }
        want[static_cast<size_t>(y) * tw + x] = static_cast<uint8_t>((sum + (1 << (2 * e)) / 2) >> (2 * e));
      }
    }
    EXPECT_GE(enctest::Psnr(got.data(), want.data(), got.size()), c.floor) << c.name;
    if (c.raw_type == 1 || c.raw_type == 4) {
      // Planar chroma: its own plane at the chroma size.
      const int32_t cw = c.raw_type == 1 ? tw / 2 : tw, ch = c.raw_type == 1 ? th / 2 : th;
      std::vector<uint8_t> cgot(static_cast<size_t>(cw) * ch), cwant(cgot.size());
      for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
          cgot[static_cast<size_t>(y) * cw + x] = thumb.planes[1][y * thumb.pitches[1] + x];
          int sum = 0;
          for (int j = 0; j < (1 << e); ++j) {
            for (int i = 0; i < (1 << e); ++i) {
              sum += ref.plane[1][static_cast<size_t>((y << e) + j) * ref.plane_width[1] + (x << e) + i];
            }
          }
          cwant[static_cast<size_t>(y) * cw + x] = static_cast<uint8_t>((sum + (1 << (2 * e)) / 2) >> (2 * e));
        }
      }
      EXPECT_GE(enctest::Psnr(cgot.data(), cwant.data(), cgot.size()), c.floor) << c.name << " Cb";
    }
  }
}

}  // namespace
