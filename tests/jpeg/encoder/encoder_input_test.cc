// Input layouts and MCU assembly: edge padding against an explicitly padded
// picture, chroma rows that packed 4:2:0 input must skip, RGB and RGB565
// conversion, the quality mark, and reads that stay inside the caller's
// planes (guard pages) for every layout and awkward size.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jpeg/encoder/encoder_internal.h"
#include "tests/jpeg/encoder/encoder_test_support.h"
#include "tests/support/guarded_buffer.h"

namespace {

using enctest::EncodeOptions;
using enctest::Planes;
using namespace zul::jpeg::enc;

std::vector<uint8_t> ScanData(const std::vector<uint8_t>& jpeg) {
  const auto segments = enctest::ParseSegments(jpeg);
  if (segments.empty() || segments.back().marker != 0xDA) return {};
  const size_t begin = segments.back().offset + segments.back().length;
  return std::vector<uint8_t>(jpeg.begin() + static_cast<ptrdiff_t>(begin), jpeg.end());
}

// The plane as the padding rule extends it to `pw` x `ph`: a block that
// starts outside the plane is mid-grey, one cut by the edge repeats the
// last column and row.
std::vector<uint8_t> PadPlane(const std::vector<uint8_t>& plane, int32_t w, int32_t h, int32_t pw, int32_t ph) {
  std::vector<uint8_t> out(static_cast<size_t>(pw) * ph);
  for (int32_t y = 0; y < ph; ++y) {
    for (int32_t x = 0; x < pw; ++x) {
      const bool outside = (x & ~7) >= w || (y & ~7) >= h;
      const int32_t sx = x < w ? x : w - 1;
      const int32_t sy = y < h ? y : h - 1;
      out[static_cast<size_t>(y) * pw + x] = outside ? 128 : plane[static_cast<size_t>(sy) * w + sx];
    }
  }
  return out;
}

TEST(EncoderInput, EdgeMcusArePaddedByRepetitionAndGrey) {
  struct Case {
    int32_t w, h;
    MDWord raw, sampling;
  };
  // 33x17 at 4:2:0: Y blocks at x = 32 have one real column, at x = 40 none.
  for (const Case& c : {Case{33, 17, 1, 0}, Case{17, 17, 1, 0}, Case{9, 3, 4, 3}, Case{21, 10, 2, 1}}) {
    const Planes src = enctest::MakePicture(c.w, c.h, c.sampling, 11);
    const int32_t mw = c.sampling <= 1 ? 16 : 8;
    const int32_t mh = (c.sampling == 0 || c.sampling == 2) ? 16 : 8;
    const int32_t pw = (c.w + mw - 1) / mw * mw;
    const int32_t ph = (c.h + mh - 1) / mh * mh;
    Planes padded = src;
    padded.width = pw;
    padded.height = ph;
    padded.y = PadPlane(src.y, c.w, c.h, pw, ph);
    padded.cb = PadPlane(src.cb, src.chroma_width(), src.chroma_height(), padded.chroma_width(), padded.chroma_height());
    padded.cr = PadPlane(src.cr, src.chroma_width(), src.chroma_height(), padded.chroma_width(), padded.chroma_height());
    const auto in = enctest::PackYCbCr(src, c.raw);
    const auto in_padded = enctest::PackYCbCr(padded, c.raw);
    EncodeOptions o;
    o.raw_type = c.raw;
    o.sampling = c.sampling;
    o.width = c.w;
    o.height = c.h;
    const auto r = enctest::Encode(o, in.planes, in.pitches, c.h);
    o.width = pw;
    o.height = ph;
    const auto rp = enctest::Encode(o, in_padded.planes, in_padded.pitches, ph);
    ASSERT_EQ(r.rows | rp.rows, 0u);
    EXPECT_EQ(ScanData(r.jpeg), ScanData(rp.jpeg)) << c.w << "x" << c.h;
  }
}

TEST(EncoderInput, PackedInputCodedAs420SkipsOddChromaRows) {
  const Planes src = enctest::MakePicture(32, 20, 0, 4);
  auto in = enctest::PackYCbCr(src, 7);
  EncodeOptions o;
  o.raw_type = 7;
  o.sampling = 0;
  o.width = 32;
  o.height = 20;
  const auto first = enctest::Encode(o, in.planes, in.pitches, 20);
  // Any other chroma in the odd rows gives the same file.
  for (int32_t y = 1; y < 20; y += 2) {
    for (int32_t x = 0; x < 32; x += 2) {
      in.storage[0][static_cast<size_t>(y) * 64 + 2 * x + 1] ^= 0x5A;
      in.storage[0][static_cast<size_t>(y) * 64 + 2 * x + 3] ^= 0x33;
    }
  }
  EXPECT_EQ(enctest::Encode(o, in.planes, in.pitches, 20).jpeg, first.jpeg);
  // An even row's chroma does matter.
  in.storage[0][2 * 64 + 1] ^= 0x5A;
  EXPECT_NE(enctest::Encode(o, in.planes, in.pitches, 20).jpeg, first.jpeg);
}

// Converts MCU (0, 0) of a one-MCU RGB picture and returns the encoder's
// conversion buffers.
struct Converted {
  std::vector<uint8_t> y, cb, cr;
};

Converted ConvertFirstMcu(MDWord raw, MDWord sampling, int32_t w, int32_t h, std::vector<uint8_t>& pixels,
                          MLong pitch) {
  enctest::Sink sink;
  VOG_JpgEncoderHandle handle = enctest::CreateOnSink(&sink, w, h, raw, sampling);
  EXPECT_NE(handle, nullptr);
  JpgEncoder* e = static_cast<JpgEncoder*>(handle);
  MByte* planes[3] = {pixels.data(), pixels.data(), pixels.data()};
  MLong pitches[3] = {pitch, pitch, pitch};
  EXPECT_EQ(BindRows(e, planes, pitches, 0), 0u);
  e->call_lines = h;
  const uint32_t r = raw == 23 ? JpgEncCSC_RGB565_YUV420_LastMCU(e, 0, 0) : JpgEncRGB2YCbCr(e, 0, 0);
  EXPECT_EQ(r, 0u);
  Converted c;
  c.y.assign(e->rgb_buffer, e->rgb_buffer + 256);
  c.cb.assign(e->rgb_buffer + 256, e->rgb_buffer + 512);
  c.cr.assign(e->rgb_buffer + 512, e->rgb_buffer + 768);
  vogJpgEncoderDestroy(handle);
  return c;
}

TEST(EncoderInput, RgbConversion) {
  // Packed RGB, 4:2:0, 3x3 pixels: a red 2x2 cell, a cell cut to one
  // column (red over white), one cut to one row, one single pixel.
  std::vector<uint8_t> rgb(9 * 3, 255);
  for (int i : {0, 1, 3, 4, 2}) {
    rgb[3 * i] = 255;
    rgb[3 * i + 1] = 0;
    rgb[3 * i + 2] = 0;
  }
  const Converted c = ConvertFirstMcu(16, 0, 3, 3, rgb, 9);
  EXPECT_EQ(c.y[0], 76);
  EXPECT_EQ(c.y[2], 76);
  EXPECT_EQ(c.y[16 + 1], 76);
  EXPECT_EQ(c.y[2 * 16 + 2], 255);
  EXPECT_EQ(c.cb[0], 85);  // four red pixels
  EXPECT_EQ(c.cr[0], 255);
  EXPECT_EQ(c.cb[1], (85 + 128 + 1) / 2);  // red over white, cut by the edge
  EXPECT_EQ(c.cr[1], (255 + 128 + 1) / 2);
  EXPECT_EQ(c.cb[8 + 1], 128);  // the single white corner
  EXPECT_EQ(c.cr[8], 128);
}

TEST(EncoderInput, Rgb565Conversion) {
  // White gives Y 250; the chroma of each 2x2 cell comes from its top-left
  // pixel only (here white over pure blue).
  std::vector<uint8_t> words(2 * 2 * 2);
  const uint16_t white = 0xFFFF, blue = 0x001F;
  std::memcpy(&words[0], &white, 2);
  std::memcpy(&words[2], &blue, 2);
  std::memcpy(&words[4], &blue, 2);
  std::memcpy(&words[6], &blue, 2);
  const Converted c = ConvertFirstMcu(23, 0, 2, 2, words, 4);
  EXPECT_EQ(c.y[0], 250);
  EXPECT_EQ(c.y[1], (31 * 232) >> 8);
  EXPECT_EQ(c.cb[0], (31 * 1024 - (31 + 63) * 336 + 32768) >> 8);
  EXPECT_EQ(c.cr[0], (31 * 1024 - 31 * 160 - 63 * 424 + 32768) >> 8);
}

TEST(EncoderInput, QualityClassMarksEveryDcCodedFromPixels) {
  // Mid-grey transforms to all zeros, so the coded DC is the class itself:
  // the first DC difference code of the file tells it.
  struct Case {
    int32_t quality;
    int16_t mark;
  };
  for (const Case& c : {Case{30, 0}, Case{85, 1}, Case{90, 2}, Case{95, 3}, Case{97, 4}, Case{100, 5}}) {
    Planes grey = enctest::MakePicture(8, 8, 4);
    std::fill(grey.y.begin(), grey.y.end(), 128);
    const auto in = enctest::PackYCbCr(grey, 0);
    enctest::Sink sink;
    VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, 8, 8, 0, 4);
    ASSERT_NE(h, nullptr);
    MLong q = c.quality, start = 0, lines = 8;
    vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_QUALITY, &q, 4);
    MByte* planes[3] = {in.planes[0], nullptr, nullptr};
    MLong pitches[3] = {in.pitches[0], 0, 0};
    ASSERT_EQ(vogJpgEncoderScanlines(h, planes, pitches, &start, &lines), 0u);
    EXPECT_EQ(static_cast<JpgEncoder*>(h)->components[0].dc_predictor, c.mark) << c.quality;
    vogJpgEncoderDestroy(h);
  }
}

// A copy of the caller's planes, each ending flush against a guard page.
struct GuardedInput {
  std::vector<std::unique_ptr<zultest::GuardedBuffer>> buffers;
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
  explicit GuardedInput(const enctest::RawInput& in) {
    for (int s = 0; s < 3; ++s) {
      if (in.storage[s].empty()) continue;
      auto buffer = std::make_unique<zultest::GuardedBuffer>(in.storage[s].size());
      std::memcpy(buffer->data(), in.storage[s].data(), in.storage[s].size());
      for (int i = 0; i < 3; ++i) {
        const uint8_t* base = in.storage[s].data();
        if (in.planes[i] >= base && in.planes[i] < base + in.storage[s].size()) {
          planes[i] = buffer->data() + (in.planes[i] - base);
        }
      }
      buffers.push_back(std::move(buffer));
    }
    for (int i = 0; i < 3; ++i) pitches[i] = in.pitches[i];
  }
};

// Chroma held rounded down, as the bitmap containers hold it for odd sizes:
// the file is the one of the same picture whose rounded-up chroma column and
// row repeat the last ones held (neutral where none is held). The held
// planes end against guard pages and the bytes past what is held are
// scrambled, so a read beyond them shows.
TEST(EncoderInput, RoundedDownChromaRepeatsTheLastHeld) {
  struct Layout {
    MDWord raw, sampling;
  };
  // Planar 4:2:0 and 4:2:2, both semi-planar orders, packed 4:2:2 coded as
  // 4:2:0 (whose chroma rows are every other row, all held).
  const Layout layouts[] = {{1, 0}, {2, 1}, {21, 0}, {22, 0}, {7, 0}};
  for (const Layout& l : layouts) {
    for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {17, 17}, {33, 18}, {32, 17}, {15, 15}, {3, 2}}) {
      const std::string name = "raw " + std::to_string(l.raw) + " " + std::to_string(w) + "x" + std::to_string(h);
      Planes ref = enctest::MakePicture(w, h, l.sampling, 5);
      const int32_t cw = ref.chroma_width(), ch = ref.chroma_height();
      const int32_t hw = w / 2;
      const int32_t hh = (l.raw == 7 || l.sampling == 1) ? ch : h / 2;
      for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
          const size_t from = static_cast<size_t>(y < hh ? y : hh - 1) * cw + (x < hw ? x : hw - 1);
          const size_t to = static_cast<size_t>(y) * cw + x;
          const bool none = hw < 1 || hh < 1;
          ref.cb[to] = none ? 128 : ref.cb[from];
          ref.cr[to] = none ? 128 : ref.cr[from];
        }
      }
      // The reference through the exported encoder, which reads the chroma
      // rounded up (packed 4:2:2 of an odd width as planar 4:2:0).
      EncodeOptions o;
      o.raw_type = l.raw == 7 ? 1 : l.raw;
      o.sampling = l.sampling;
      o.width = w;
      o.height = h;
      o.restart = 1;
      const enctest::RawInput ref_in = enctest::PackYCbCr(ref, o.raw_type);
      const auto expected = enctest::Encode(o, ref_in.planes, ref_in.pitches, h);
      ASSERT_EQ(expected.create | expected.rows | expected.finish, 0u) << name;

      // The held planes: what lies past the held chroma is scrambled, and
      // each plane ends with its last held sample.
      enctest::RawInput held;
      auto scramble = [](uint8_t* byte, bool keep) {
        if (!keep) *byte ^= 0x5A;
      };
      if (l.raw == 7) {
        held.storage[0].resize(static_cast<size_t>(2 * w) * h);
        for (int32_t y = 0; y < h; ++y) {
          uint8_t* row = held.storage[0].data() + static_cast<size_t>(y) * 2 * w;
          for (int32_t x = 0; x < w; ++x) {
            const size_t c = static_cast<size_t>(y / 2) * cw + x / 2;
            row[2 * x] = ref.y[static_cast<size_t>(y) * w + x];
            row[2 * x + 1] = (x & 1) ? ref.cr[c] : ref.cb[c];
            scramble(&row[2 * x + 1], x / 2 < hw && (y & 1) == 0);
          }
        }
        held.planes[0] = held.storage[0].data();
        held.pitches[0] = 2 * w;
      } else {
        held = enctest::PackYCbCr(ref, l.raw);
        const bool semi = l.raw == 21 || l.raw == 22;
        const int32_t pitch = semi ? 2 * cw : cw;
        const int32_t bytes = semi ? 2 : 1;
        for (int s = 1; s < (semi ? 2 : 3); ++s) {
          std::vector<uint8_t>& plane = held.storage[s];
          for (int32_t y = 0; y < ch; ++y) {
            for (int32_t x = 0; x < bytes * cw; ++x) {
              scramble(&plane[static_cast<size_t>(y) * pitch + x], x / bytes < hw && y < hh);
            }
          }
          const bool none = hw < 1 || hh < 1;
          plane.resize(none ? bytes : static_cast<size_t>(hh - 1) * pitch + bytes * hw);
        }
      }
      const GuardedInput in(held);
      o.raw_type = l.raw;
      o.chroma_rounded_down = true;
      for (const std::vector<int32_t>& calls : {std::vector<int32_t>{}, std::vector<int32_t>{16, h - 16}}) {
        if (!calls.empty() && h <= 16) continue;
        o.calls = calls;
        const auto got = enctest::Encode(o, in.planes, in.pitches, h);
        EXPECT_EQ(got.create | got.rows | got.finish, 0u) << name;
        EXPECT_TRUE(got.jpeg == expected.jpeg) << name << (calls.empty() ? "" : " in calls");
      }
    }
  }
}

TEST(EncoderInput, ReadsStayInsideTheCallersPlanes) {
  struct Layout {
    MDWord raw, sampling;
    bool even_width, even_height;
  };
  const Layout layouts[] = {{0, 4, false, false}, {1, 0, false, false}, {2, 1, false, false}, {3, 2, false, false},
                            {4, 3, false, false}, {7, 0, true, false},  {8, 1, true, false},  {9, 0, true, false},
                            {10, 1, true, false}, {11, 2, false, true}, {14, 2, false, true}, {15, 3, false, false},
                            {21, 0, false, false}, {22, 0, false, false}};
  for (const Layout& l : layouts) {
    for (auto [w0, h0] : {std::pair{1, 1}, {15, 15}, {17, 33}, {31, 2}}) {
      const int32_t w = l.even_width ? (w0 + 1) & ~1 : w0;
      const int32_t h = l.even_height ? (h0 + 1) & ~1 : h0;
      const Planes src = enctest::MakePicture(w, h, l.sampling, 2);
      const GuardedInput in(enctest::PackYCbCr(src, l.raw));
      EncodeOptions o;
      o.raw_type = l.raw;
      o.sampling = l.sampling;
      o.width = w;
      o.height = h;
      const auto r = enctest::Encode(o, in.planes, in.pitches, h);
      EXPECT_EQ(r.create | r.rows | r.finish, 0u) << "raw " << l.raw << " " << w << "x" << h;
    }
  }
  // RGB layouts: packed, planar and RGB565.
  for (auto [w, h] : {std::pair{1, 1}, {15, 15}, {17, 33}}) {
    const size_t n = static_cast<size_t>(w) * h;
    zultest::GuardedBuffer packed(3 * n), r(n), g(n), b(n), words(2 * n);
    std::memset(packed.data(), 90, 3 * n);
    std::memset(words.data(), 0x5A, 2 * n);
    struct RgbCase {
      MDWord raw, sampling;
      MByte* planes[3];
      MLong pitch;
    };
    const RgbCase cases[] = {{16, 0, {packed.data(), nullptr, nullptr}, 3 * w},
                             {16, 3, {packed.data(), nullptr, nullptr}, 3 * w},
                             {5, 1, {r.data(), g.data(), b.data()}, w},
                             {23, 0, {words.data(), nullptr, nullptr}, 2 * w}};
    for (const RgbCase& c : cases) {
      EncodeOptions o;
      o.raw_type = c.raw;
      o.sampling = c.sampling;
      o.width = w;
      o.height = h;
      const MLong pitches[3] = {c.pitch, c.pitch, c.pitch};
      const auto res = enctest::Encode(o, c.planes, pitches, h);
      EXPECT_EQ(res.create | res.rows | res.finish, 0u) << "raw " << c.raw << " " << w << "x" << h;
    }
  }
}

}  // namespace

namespace {

TEST(EncoderInput, ThumbnailBufferIsBoundWithinItsSize) {
  struct Case {
    const char* name;
    MDWord raw, sampling;
    MLong w, h;
    int scale;  // 0 = none set
    uint32_t want;
  };
  const Case binds[] = {
      {"no scale", 1, 0, 16, 16, 0, VOG_JPG_ERR_PARAM},
      {"unknown height", 1, 0, 16, 0, 2, VOG_JPG_ERR_PARAM},
      {"rgb input", 16, 0, 16, 16, 2, VOG_JPG_ERR_UNSUPPORTED},
      {"coefficient input", 6, 0, 16, 16, 2, VOG_JPG_ERR_UNSUPPORTED},
      {"i420", 1, 0, 16, 16, 2, 0},
  };
  for (const Case& c : binds) {
    enctest::Sink sink;
    VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, c.w, c.h, c.raw, c.sampling);
    ASSERT_NE(h, nullptr) << c.name;
    MLong scale = c.scale;
    if (c.scale) {
      ASSERT_EQ(vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_THUMB_SCALE, &scale, 4), 0u) << c.name;
    }
    std::vector<uint8_t> y(256), u(64), v(64);
    MByte* planes[3] = {y.data(), u.data(), v.data()};
    MLong pitches[3] = {8, 4, 4};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    EXPECT_EQ(vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_THUMB_BUFFER, &buffers, sizeof buffers), c.want) << c.name;
    if (c.want == 0) {
      pitches[0] = 7;  // the rows of 8 samples do not fit
      EXPECT_EQ(vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_THUMB_BUFFER, &buffers, sizeof buffers),
                VOG_JPG_ERR_PARAM);
    }
    vogJpgEncoderDestroy(h);
  }
  // Odd sizes draw into buffers of exactly THUMB_SIZE rows x pitch per
  // plane; guard pages catch any write past them.
  struct Draw {
    MDWord raw, sampling;
    MLong w, h;
    int scale;
    MLong tw, th;
  };
  for (const Draw& d : {Draw{1, 0, 17, 33, 2, 16, 24}, Draw{22, 0, 33, 17, 1, 48, 32}, Draw{7, 0, 18, 9, 8, 4, 2},
                        Draw{11, 2, 15, 18, 4, 4, 8}, Draw{15, 3, 9, 9, 2, 8, 8}, Draw{0, 4, 1, 1, 1, 8, 8}}) {
    const Planes src = enctest::MakePicture(d.w, d.h, d.sampling, 5);
    const auto in = enctest::PackYCbCr(src, d.raw);
    enctest::Sink sink;
    VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, d.w, d.h, d.raw, d.sampling);
    ASSERT_NE(h, nullptr);
    MLong scale = d.scale;
    ASSERT_EQ(vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_THUMB_SCALE, &scale, 4), 0u);
    VOG_JpgEncoderSize size = {};
    ASSERT_EQ(vogJpgEncoderGetProp(h, VX_JPG_ENCODER_PROP_THUMB_SIZE, &size, sizeof size), 0u);
    EXPECT_EQ(size.lWidth, d.tw) << "raw " << d.raw;
    EXPECT_EQ(size.lHeight, d.th) << "raw " << d.raw;
    const GuardedInput thumb(enctest::PackYCbCr(enctest::MakePicture(d.tw, d.th, d.sampling, 1), d.raw));
    VOG_JpgMCUBuffers buffers = {const_cast<MByte**>(thumb.planes), const_cast<MLong*>(thumb.pitches)};
    ASSERT_EQ(vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_THUMB_BUFFER, &buffers, sizeof buffers), 0u);
    MLong start = 0, lines = d.h;
    MByte* planes[3] = {in.planes[0], in.planes[1], in.planes[2]};
    MLong pitches[3] = {in.pitches[0], in.pitches[1], in.pitches[2]};
    EXPECT_EQ(vogJpgEncoderScanlines(h, planes, pitches, &start, &lines), 0u);
    vogJpgEncoderDestroy(h);
  }
}

}  // namespace

namespace {

TEST(EncoderInput, StageEntryPointsNeedBoundRows) {
  for (MDWord raw : {1u, 16u, 6u}) {
    enctest::Sink sink;
    VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, 16, 16, raw, 0);
    ASSERT_NE(h, nullptr);
    JpgEncoder* e = static_cast<JpgEncoder*>(h);
    EXPECT_EQ(JpgEncImage(e, 16, 16), VOG_JPG_ERR_PARAM) << raw;
    EXPECT_EQ(JpgEncYCbCrMCU(e, 0, 0), VOG_JPG_ERR_PARAM) << raw;
    EXPECT_EQ(JpgEncYCbCrLastMCU(e, 0, 0), VOG_JPG_ERR_PARAM) << raw;
    EXPECT_EQ(JpgEncRGBMCU(e, 0, 0), VOG_JPG_ERR_PARAM) << raw;
    EXPECT_EQ(JpgEncCoefMCU(e, 0, 0), VOG_JPG_ERR_PARAM) << raw;
    EXPECT_TRUE(sink.data.empty());
    vogJpgEncoderDestroy(h);
  }
}

}  // namespace

namespace {

// The same picture through the portable kernels and through the ones the
// CPU offers: identical files.
TEST(EncoderInput, PortableAndVectorKernelsWriteTheSameFile) {
  struct Case {
    MDWord raw, sampling;
    int32_t w, h;
    uint32_t mode;
  };
  for (const Case& c : {Case{1, 0, 67, 45, 0}, Case{1, 0, 64, 48, 1}, Case{22, 0, 48, 33, 0}, Case{7, 0, 50, 20, 1},
                        Case{4, 3, 33, 17, 0}, Case{11, 2, 24, 18, 1}}) {
    const Planes src = enctest::MakePicture(c.w, c.h, c.sampling, 8);
    const auto in = enctest::PackYCbCr(src, c.raw);
    std::vector<uint8_t> files[2];
    for (int portable = 0; portable < 2; ++portable) {
      enctest::Sink sink;
      VOG_JpgEncoderHandle h = enctest::CreateOnSink(&sink, c.w, c.h, c.raw, c.sampling);
      ASSERT_NE(h, nullptr);
      if (portable) static_cast<JpgEncoder*>(h)->kernels = SelectKernels(0);
      MLong v = 95;
      vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_QUALITY, &v, 4);
      v = static_cast<MLong>(c.mode);
      vogJpgEncoderSetProp(h, VX_JPG_ENCODER_PROP_QUALITY_MODE, &v, 4);
      MLong start = 0, lines = c.h;
      MByte* planes[3] = {in.planes[0], in.planes[1], in.planes[2]};
      MLong pitches[3] = {in.pitches[0], in.pitches[1], in.pitches[2]};
      ASSERT_EQ(vogJpgEncoderScanlines(h, planes, pitches, &start, &lines), 0u);
      MDWord size = 0;
      ASSERT_EQ(vogJpgEncoderGetProp(h, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
      vogJpgEncoderDestroy(h);
      files[portable] = sink.data;
    }
    EXPECT_EQ(files[0], files[1]) << "raw " << c.raw << " " << c.w << "x" << c.h << " mode " << c.mode;
  }
}

}  // namespace
