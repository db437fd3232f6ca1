// The post-processing adapter: its descriptors, plane allocation and format
// facts, the refusals before a job is made, and the conversion helper's
// angle handling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/postprocess/pp_test_image.h"
#include "tests/support/log_capture.h"
#include "zul/codec/bitmap_convert.h"
#include "zul/codec/post_process.h"
#include "zul/mpp.h"

namespace {

// Drives CPostProcess through hand-filled MBITMAP and TRNX_OFFSCREEN descriptors and holds its
// results to tables of literal numbers or to the bytes of a job made straight through MPPCreate
// and MPProcess. Settings travel in the adapter's m_ fields, which DirectJob copies, so a test
// must set them before both runs. In the refusals tested here, 2 answers a bad argument and 3 a
// format that is not taken. The last test turns a small I420 image with CBitmapConvert and
// compares its ZUL_Bitmap and CBitmap forms.
TEST(PostProcessAlloc, PlanesPerSpaceId) {
  const struct {
    MDWord id;
    MDWord w, h;
    MInt32 pitch0, pitch1, pitch2;
    ptrdiff_t plane1, plane2;  // from plane 0; -1 for none
    size_t size;
  } cases[] = {
      // H = 76 rows (75 rounded up to a multiple of 4); pitches in words.
      {0x50000811, 101, 75, 104, 52, 52, 104 * 76, 104 * 76 + 52 * 38, 104 * 76 + 2 * 52 * 38},
      {0x70000002, 101, 75, 104, 104, 104, 104 * 76 + 1, 104 * 76, 104 * 76 + 2 * 38 * 104},
      {0x70000003, 101, 75, 104, 104, 104, 104 * 76, 104 * 76 + 1, 104 * 76 + 2 * 38 * 104},
      {0x50000810, 15, 15, 16, 8, 8, 16 * 16, 16 * 16 + 8 * 16, 16 * 16 + 2 * 8 * 16},
      {0x50000801, 15, 15, 16, 16, 16, 16 * 16, 16 * 16 + 8 * 16, 16 * 16 + 2 * 8 * 16},
      {0x50000800, 15, 15, 16, 16, 16, 16 * 16, 2 * 16 * 16, 3 * 16 * 16},
      {0x50000010, 15, 15, 32, 0, 0, -1, -1, 32 * 16},
      {0x16000777, 5, 3, 16, 0, 0, -1, -1, 16 * 3},
  };
  CPostProcess pp;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id);
    MBITMAP b;
    // Only the id and the size are inputs. The 0xee fill makes a pitch or pointer that
    // MBitmapAlloc leaves unwritten fail the checks below, which matters for packed formats, where
    // planes 1 and 2 must come back null with pitch 0.
    std::memset(&b, 0xee, sizeof b);
    b.dwSpaceID = c.id;
    b.dwWidth = c.w;
    b.dwHeight = c.h;
    ASSERT_EQ(pp.MBitmapAlloc(b), 0);
    EXPECT_EQ(b.lPitch[0], c.pitch0);
    EXPECT_EQ(b.lPitch[1], c.pitch1);
    EXPECT_EQ(b.lPitch[2], c.pitch2);
    // A -1 in the table stands for a null plane. Other offsets count from plane 0, so the chroma
    // order shows: 0x70000002 puts plane 1 one byte after plane 2, 0x70000003 the other way round.
    EXPECT_EQ(c.plane1 < 0 ? nullptr : b.pPlane[0] + c.plane1, b.pPlane[1]);
    EXPECT_EQ(c.plane2 < 0 ? nullptr : b.pPlane[0] + c.plane2, b.pPlane[2]);
    // The whole block is zeroed (and, under the sanitizer, exactly sized).
    EXPECT_EQ(std::vector<MByte>(b.pPlane[0], b.pPlane[0] + c.size), std::vector<MByte>(c.size, 0));
    EXPECT_EQ(pp.MBitmapFree(b), 0);
    EXPECT_EQ(b.pPlane[0], nullptr);
  }
  MBITMAP unknown = {};
  // MdUtilsFormatColorIDEx knows this id (8 bits, one plane, in the next test), yet MBitmapAlloc
  // must refuse it: having format facts does not imply having a layout.
  unknown.dwSpaceID = 0x64000000;
  unknown.dwWidth = unknown.dwHeight = 8;
  EXPECT_EQ(pp.MBitmapAlloc(unknown), 3);
}

TEST(PostProcessFormats, ColorIdFacts) {
  const struct {
    MDWord id;
    MLong result;
    // h and v are the divisors from luma to chroma size: 0x50000801 has 1 and 2, which matches its
    // layout above, chroma of full pitch with 8 rows for 16 of luma. unit is 2 in the one row
    // whose U and V are interleaved.
    MDWord h, v, bits, planes, unit;
  } cases[] = {
      {0x15000454, 0, 1, 1, 16, 1, 1}, {0x16001777, 0, 1, 1, 24, 1, 1},
      {0x37005777, 0, 1, 1, 32, 1, 1}, {0x12000000, 3, 0, 0, 0, 0, 0},
      {0x64000000, 0, 1, 1, 8, 1, 1},  {0x50000600, 0, 1, 1, 24, 1, 1},
      {0x50001010, 0, 1, 1, 16, 1, 1}, {0x50000801, 0, 1, 2, 8, 3, 1},
      {0x50000811, 0, 2, 2, 8, 3, 1},  {0x50000a10, 0, 2, 1, 8, 3, 1},
      {0x50000830, 0, 4, 1, 8, 3, 1},  {0x50000812, 3, 0, 0, 0, 0, 0},
      {0x70000002, 0, 2, 2, 8, 3, 2},
  };
  CPostProcess pp;
  for (const auto& c : cases) {
    MDWord h = 0, v = 0, bits = 0, planes = 0, unit = 0;
    EXPECT_EQ(pp.MdUtilsFormatColorIDEx(c.id, &h, &v, &bits, &planes, &unit), c.result)
        << std::hex << c.id;
    // For a refused id only the result counts; the zeros in its row are fillers and are not
    // compared.
    if (c.result != 0) continue;
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(planes, c.planes);
    EXPECT_EQ(unit, c.unit);
  }
  EXPECT_EQ(pp.MdUtilsFormatColorIDEx(0x50000810, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(PostProcessDescriptors, OffscreenAndEngineBitmap) {
  MByte bytes[64] = {};
  CPostProcess pp;
  // Luma of 8 x 4 fills bytes 0 to 31. V comes first in the shared chroma plane, so plane 2 starts
  // at 32 and plane 1, U, at 33.
  MBITMAP nv21 = {0x70000002, 8, 4, {8, 8, 8}, {bytes, bytes + 33, bytes + 32}};
  TRNX_OFFSCREEN off = {};
  ASSERT_EQ(pp.BuildTRNXOFFSCREEN(&nv21, off), 0);
  EXPECT_EQ(off.u32PixelArrayFormat, static_cast<MDWord>(TRNX_PAF_NV21));
  EXPECT_EQ(off.ppu8Plane[1], bytes + 32);  // the start of the VU plane
  EXPECT_EQ(off.ppu8Plane[2], nullptr);
  MBITMAP back = {};
  ASSERT_EQ(pp.BuildMBITMAP(off, &back), 0);
  EXPECT_EQ(back.dwSpaceID, 0x70000002u);
  EXPECT_EQ(back.pPlane[1], bytes + 33);
  EXPECT_EQ(back.pPlane[2], bytes + 32);
  EXPECT_EQ(pp.BuildMBITMAP(off, nullptr), 2);
  EXPECT_EQ(pp.BuildTRNXOFFSCREEN(nullptr, off), 2);
  off.u32PixelArrayFormat = 0x999;
  EXPECT_EQ(pp.BuildMBITMAP(off, &back), 3);
  MBITMAP gray = {0x64000000, 8, 4, {8, 0, 0}, {bytes, nullptr, nullptr}};
  EXPECT_EQ(pp.BuildTRNXOFFSCREEN(&gray, off), 3);
}

// The log line at a job's entry serves as the probe: a refused call must return its code without
// that line in the capture. Plain and crop calls have different lines, so each is looked for by
// its own text.
TEST(PostProcessJob, RefusalsComeBeforeTheJob) {
  MByte src[96] = {};
  MByte dst[96] = {};
  MBITMAP i420 = {0x50000811, 8, 8, {8, 4, 4}, {src, src + 64, src + 80}};
  MBITMAP yv12 = {0x50000a11, 8, 8, {8, 4, 4}, {dst, dst + 64, dst + 80}};
  CPostProcess pp;
  EXPECT_EQ(pp.checkFormat(0x50000811), 0);
  EXPECT_EQ(pp.checkFormat(0x50000a11), 3);
  zultest::LogCapture log;
  EXPECT_EQ(pp.DoPostProcess(&i420, &yv12), 3);
  EXPECT_FALSE(log.Contains("DoPostProcess********in*********"));
  MBITMAP target = {0x50000811, 4, 4, {4, 2, 2}, {dst, dst + 16, dst + 20}};
  // Against the 8 x 8 source: a right edge of 9 is one column too far, left and right both 4 leave
  // no width, and a left of -2 starts outside.
  const __tag_rect outside[] = {{0, 0, 9, 8}, {4, 4, 4, 8}, {-2, 0, 4, 4}};
  for (const __tag_rect& r : outside) EXPECT_EQ(pp.DoPostProcessCrop(&i420, &target, r), 2);
  EXPECT_FALSE(log.Contains("DoPostProcess3********in*********"));
  // A container whose format has no engine id fails the format check.
  ZUL_Bitmap rgb(8, 8, BITMAP_FORMAT_RGB32_R8G8B8, nullptr, false);
  ZUL_Bitmap nv21(8, 8, BITMAP_FORMAT_NV21, nullptr, false);
  EXPECT_EQ(pp.DoPostProcess(&rgb, &nv21), 3);
}

// The offscreen codes of the RGB layouts with their engine ids.
const struct {
  MDWord code;
  MDWord id;
  int bytes;
} kRgbCodes[] = {
    {TRNX_PAF_RGB16_B5G6R5, MPAF_RGB16_B5G6R5, 2},     {TRNX_PAF_RGB16_R5G6B5, MPAF_RGB16_R5G6B5, 2},
    {TRNX_PAF_RGB24_B8G8R8, MPAF_RGB24_B8G8R8, 3},     {TRNX_PAF_RGB24_R8G8B8, MPAF_RGB24_R8G8B8, 3},
    {TRNX_PAF_RGB32_B8G8R8, MPAF_RGB32_B8G8R8, 4},     {TRNX_PAF_RGB32_A8B8G8R8, MPAF_RGB32_A8B8G8R8, 4},
    {TRNX_PAF_RGB32_R8G8B8, MPAF_RGB32_R8G8B8, 4},     {TRNX_PAF_RGB32_A8R8G8B8, MPAF_RGB32_A8R8G8B8, 4},
};

// The adapter's job made directly: its fixed parameters, the same planes.
void DirectJob(const CPostProcess& pp, const MBITMAP& src, MBITMAP* dst) {
  MPIXELINFO d{dst->dwSpaceID, dst->dwWidth, dst->dwHeight, nullptr};
  MPIXELINFO s{src.dwSpaceID, src.dwWidth, src.dwHeight, nullptr};
  MPPPARAM prm = pptest::Params(pp.m_dwResampleMode, pp.m_dwDirection, pp.m_dwBlockMode, pp.m_dwFitMode);
  prm.dwStripMode = pp.m_dwStripMode;
  prm.bDither = pp.m_bDither;
  prm.dwAlpha = pp.m_dwAlpha;
  MPPHandle h = nullptr;
  // ASSERT_EQ leaves only this function, not the calling test, which then goes on to compare a
  // target the direct job did not fill.
  ASSERT_EQ(MPPCreate(&d, &s, &prm, &h), MPP_OK);
  MByte* sp[3] = {src.pPlane[0], src.pPlane[1], src.pPlane[2]};
  MInt32 spitch[3] = {src.lPitch[0], src.lPitch[1], src.lPitch[2]};
  MInt32 dpitch[3] = {dst->lPitch[0], dst->lPitch[1], dst->lPitch[2]};
  ASSERT_EQ(MPProcess(h, dst->pPlane, nullptr, dpitch, sp, spitch), MPP_OK);
  MPPDestroy(h);
}

// Every RGB code of the offscreen descriptor, as target of an I420 source
// and as source of an I420 target (scaled, turned, dithered, with alpha),
// and every RGB id in bitmaps from MBitmapAlloc: the adapter writes the
// bytes of the same job made directly.
TEST(PostProcessJob, RgbCodesGiveTheDirectJobsBytes) {
  // Once turned the source is 14 x 22, so the 15 x 31 target also needs scaling, by a different
  // factor on each side.
  const MLong w = 22, h = 14, tw = 15, th = 31;  // the target turned by 90 degrees
  std::vector<MByte> yuv(size_t(w) * h * 3 / 2);
  for (size_t i = 0; i < yuv.size(); ++i) yuv[i] = MByte((i * 7919) >> 3);
  TRNX_OFFSCREEN i420 = {TRNX_PAF_I420, w, h, {yuv.data(), yuv.data() + w * h, yuv.data() + w * h * 5 / 4}, {w, w / 2, w / 2}};
  for (const auto& c : kRgbCodes) {
    SCOPED_TRACE(testing::Message() << std::hex << c.code);
    CPostProcess pp;
    pp.m_dwDirection = 3;
    pp.m_bDither = 1;
    pp.m_dwAlpha = 200;
    const MLong pitch = tw * c.bytes + 3;
    // Both buffers start as 0x11 and are compared whole, so a write by one side alone into the
    // three padding bytes of a row also fails.
    std::vector<MByte> got(size_t(pitch) * th, 0x11), want(got);
    TRNX_OFFSCREEN rgb = {c.code, tw, th, {got.data(), nullptr, nullptr}, {pitch, 0, 0}};
    ASSERT_EQ(pp.DoPostProcess(&i420, &rgb), 0);
    MBITMAP src = {MPAF_I420, MDWord(w), MDWord(h), {MInt32(w), MInt32(w / 2), MInt32(w / 2)},
                   {i420.ppu8Plane[0], i420.ppu8Plane[1], i420.ppu8Plane[2]}};
    MBITMAP dst = {c.id, MDWord(tw), MDWord(th), {MInt32(pitch), 0, 0}, {want.data(), want.data(), want.data()}};
    DirectJob(pp, src, &dst);
    EXPECT_TRUE(got == want);

    // Back to I420 at the source size.
    std::vector<MByte> back(yuv.size(), 0x22), backWant(back);
    TRNX_OFFSCREEN out = {TRNX_PAF_I420, w, h, {back.data(), back.data() + w * h, back.data() + w * h * 5 / 4}, {w, w / 2, w / 2}};
    pp.m_dwDirection = 5;
    ASSERT_EQ(pp.DoPostProcess(&rgb, &out), 0);
    // Takes the adapter's RGB output, not want, so both runs back to I420 read identical input
    // even if the comparison above failed.
    MBITMAP rgbSide = {c.id, MDWord(tw), MDWord(th), {MInt32(pitch), 0, 0}, {got.data(), got.data(), got.data()}};
    MBITMAP i420Side = {MPAF_I420, MDWord(w), MDWord(h), {MInt32(w), MInt32(w / 2), MInt32(w / 2)},
                        {backWant.data(), backWant.data() + w * h, backWant.data() + w * h * 5 / 4}};
    DirectJob(pp, rgbSide, &i420Side);
    EXPECT_TRUE(back == backWant);

    // Bitmaps from MBitmapAlloc (pitches in whole words, heights to 4).
    MBITMAP a = {c.id, MDWord(tw), MDWord(th), {0, 0, 0}, {nullptr, nullptr, nullptr}};
    MBITMAP b = a;
    ASSERT_EQ(pp.MBitmapAlloc(a), 0);
    ASSERT_EQ(pp.MBitmapAlloc(b), 0);
    pp.m_dwDirection = 6;
    ASSERT_EQ(pp.DoPostProcess(&src, &a), 0);
    DirectJob(pp, src, &b);
    EXPECT_EQ(a.lPitch[0], b.lPitch[0]);
    // Covers the 31 image rows and not the one added by rounding the height to 32. Row padding is
    // included: 15 pixels of 2 bytes get a pitch of 32, and the 2 spare bytes start as zero on
    // both sides.
    EXPECT_EQ(0, std::memcmp(a.pPlane[0], b.pPlane[0], size_t(a.lPitch[0]) * size_t(th)));
    pp.MBitmapFree(a);
    pp.MBitmapFree(b);
  }
}

// A small I420 ramp whose every sample differs from its mirror images.
std::vector<MByte> Ramp(MLong w, MLong h) {
  std::vector<MByte> bytes(w * h * 3 / 2);
  // 251 is prime, so values repeat only after 251 samples; the 16 x 8 image used below has 192,
  // and no two of them are equal.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<MByte>((i * 37) % 251);
  return bytes;
}

// The two forms treat angles differently: with ZUL_Bitmap an angle of 45 succeeds and does not
// turn, with CBitmap it returns -1 and leaves the target alone.
TEST(BitmapConvert, AnglesAndTheCBitmapForms) {
  const MLong w = 16, h = 8;
  std::vector<MByte> src = Ramp(w, h);
  MByte* sp[3] = {src.data(), nullptr, nullptr};
  ZUL_Bitmap source(w, h, BITMAP_FORMAT_I420, sp, false);
  auto convert = [&](MDWord angle, MLong tw, MLong th) {
    std::vector<MByte> out(tw * th * 3 / 2, 0);
    MByte* tp[3] = {out.data(), nullptr, nullptr};
    ZUL_Bitmap target(tw, th, BITMAP_FORMAT_I420, tp, false);
    CBitmapConvert c;
    EXPECT_EQ(c.bitmapRotate(&target, &source, angle), 0);
    return out;
  };
  const std::vector<MByte> straight = convert(0, w, h);
  EXPECT_EQ(straight, src);  // 1:1 into the same layout is a copy
  EXPECT_EQ(convert(45, w, h), straight);  // other angles do not turn
  const std::vector<MByte> turned = convert(90, h, w);
  EXPECT_EQ(turned[h - 1], src[0]);  // the top-left sample goes top-right

  CBitmap cs(w, h, 0x50000811, src.data(), false);
  std::vector<MByte> out(w * h * 3 / 2, 7);
  CBitmap ct(h, w, 0x50000811, out.data(), false);
  CBitmapConvert c;
  EXPECT_EQ(c.bitmapRotate(&ct, &cs, 45.0f), -1);
  EXPECT_EQ(c.bitmapCrop(&ct, &cs), 0);
  // Neither the refused turn nor bitmapCrop, which returns 0, writes here: all 192 bytes still
  // hold 7.
  EXPECT_EQ(out, std::vector<MByte>(w * h * 3 / 2, 7));
  EXPECT_EQ(c.bitmapRotate(&ct, &cs, 90.0f), 0);
  EXPECT_EQ(out, turned);
}

}  // namespace
