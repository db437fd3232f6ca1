// Image containers: layouts of the seven YUV formats, ownership of buffers,
// deep copies and the descriptors handed to the post-processing engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/log_capture.h"
#include "zul/codec/zul_bitmap.h"

namespace {

// One row of the layout table: a format and size, and what a bitmap over one contiguous buffer
// must report for them. Offsets follow from the pixel area and not from pitch times rows. I420 at
// 641x481 has 308321 luma bytes, so plane 2 starts at 308321 * 5 / 4 = 385401, although its chroma
// rows are only 320 bytes apart.
struct LayoutCase {
  BitmapFormat format;
  MLong width, height;
  MLong memSize;
  // NV21 stores V first, so its plane 1 (U) lies one byte after plane 2 (V), as in 307201 and
  // 307200. The zeros of the YUYV rows are placeholders: the layout test expects null planes there
  // and does not compare these offsets.
  ptrdiff_t plane1, plane2;  // offsets from plane 0
  MLong pitch0, pitch1, pitch2;
};

// Offsets and pitches as the format table lays out a contiguous buffer; the
// odd sizes show the rounding down of every division.
const LayoutCase kLayouts[] = {
    {BITMAP_FORMAT_I420, 640, 480, 460800, 307200, 384000, 640, 320, 320},
    {BITMAP_FORMAT_I420, 641, 481, 462481, 308321, 385401, 641, 320, 320},
    {BITMAP_FORMAT_NV21, 640, 480, 460800, 307201, 307200, 640, 640, 640},
    {BITMAP_FORMAT_NV21, 15, 15, 337, 226, 225, 15, 15, 15},
    {BITMAP_FORMAT_NV12, 640, 480, 460800, 307200, 307201, 640, 640, 640},
    {BITMAP_FORMAT_NV12, 641, 481, 462481, 308321, 308322, 641, 641, 641},
    {BITMAP_FORMAT_YUYV, 640, 480, 614400, 0, 0, 1280, 0, 0},
    {BITMAP_FORMAT_YUYV, 15, 15, 450, 0, 0, 30, 0, 0},
    {BITMAP_FORMAT_I422H, 640, 480, 614400, 307200, 460800, 640, 320, 320},
    {BITMAP_FORMAT_I422H, 641, 481, 616642, 308321, 462481, 641, 320, 320},
    {BITMAP_FORMAT_I422V, 640, 480, 614400, 307200, 460800, 640, 640, 640},
    {BITMAP_FORMAT_I422V, 15, 15, 450, 225, 337, 15, 15, 15},
    {BITMAP_FORMAT_I444, 640, 480, 921600, 307200, 614400, 640, 640, 640},
    {BITMAP_FORMAT_I444, 641, 481, 924963, 308321, 616642, 641, 641, 641},
};

// Each buffer has exactly the expected memory size and only plane 0 is passed in, so planes 1 and
// 2 have to come from the bitmap's own layout arithmetic.
TEST(ContainerLayout, BorrowedBufferIsLaidOutByFormat) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " " << c.width << "x" << c.height);
    std::vector<MByte> buffer(static_cast<size_t>(c.memSize));
    MByte* planes[3] = {buffer.data(), nullptr, nullptr};
    ZUL_Bitmap bitmap(c.width, c.height, c.format, planes, false);
    EXPECT_EQ(bitmap.GetMemSize(), c.memSize);
    EXPECT_EQ(bitmap.GetPlane()[0], buffer.data());
    if (c.format == BITMAP_FORMAT_YUYV) {
      // Only the pitches change; planes 1 and 2 stay unset.
      EXPECT_EQ(bitmap.GetPlane()[1], nullptr);
      EXPECT_EQ(bitmap.GetPlane()[2], nullptr);
    } else {
      EXPECT_EQ(bitmap.GetPlane()[1] - buffer.data(), c.plane1);
      EXPECT_EQ(bitmap.GetPlane()[2] - buffer.data(), c.plane2);
    }
    EXPECT_EQ(bitmap.GetPitch()[0], c.pitch0);
    EXPECT_EQ(bitmap.GetPitch()[1], c.pitch1);
    EXPECT_EQ(bitmap.GetPitch()[2], c.pitch2);
    EXPECT_EQ(bitmap.GetPitch()[3], 0);

    BITMAP_INFO info = bitmap.GetBitmapInfo();
    EXPECT_EQ(info.lMemSize, c.memSize);
    EXPECT_EQ(info.pPlane[0], buffer.data());

    // The engine descriptor: semi-planar planes 1 and 2 are U and V.
    MBITMAP mb;
    std::memset(&mb, 0, sizeof mb);
    ASSERT_EQ(bitmap.buildMBitmap(&mb), 0);
    EXPECT_EQ(mb.dwWidth, static_cast<MDWord>(c.width));
    EXPECT_EQ(mb.lPitch[1], c.pitch1);
    // For the semi-planar formats the lower of the two chroma pointers must be at width * height.
    // That is plane 2 for NV21 and plane 1 for NV12, and the other pointer is one byte further on.
    if (c.format == BITMAP_FORMAT_NV21) {
      EXPECT_EQ(mb.pPlane[2] - buffer.data(), c.width * c.height);
      EXPECT_EQ(mb.pPlane[1], mb.pPlane[2] + 1);
    } else if (c.format == BITMAP_FORMAT_NV12) {
      EXPECT_EQ(mb.pPlane[1] - buffer.data(), c.width * c.height);
      EXPECT_EQ(mb.pPlane[2], mb.pPlane[1] + 1);
    }
  }
}

// The bitmaps here get null planes and no allocation, so building a descriptor must depend on
// format and size alone, not on a buffer being present.
TEST(ContainerLayout, SpaceIdsAndUnsupportedFormats) {
  const struct {
    BitmapFormat format;
    MDWord id;
  } ids[] = {{BITMAP_FORMAT_I420, 0x50000811}, {BITMAP_FORMAT_NV21, 0x70000002},
             {BITMAP_FORMAT_NV12, 0x70000003}, {BITMAP_FORMAT_YUYV, 0x50000010},
             {BITMAP_FORMAT_I422H, 0x50000810}, {BITMAP_FORMAT_I422V, 0x50000801},
             {BITMAP_FORMAT_I444, 0x50000800}};
  for (const auto& e : ids) {
    ZUL_Bitmap bitmap(8, 8, e.format, nullptr, false);
    MBITMAP mb;
    ASSERT_EQ(bitmap.buildMBitmap(&mb), 0);
    EXPECT_EQ(mb.dwSpaceID, e.id);
  }
  for (BitmapFormat f : {BITMAP_FORMAT_RGB32_A8R8G8B8, BITMAP_FORMAT_RGB32_R8G8B8,
                         BITMAP_FORMAT_INVALID}) {
    ZUL_Bitmap bitmap(64, 32, f, nullptr, false);
    EXPECT_EQ(bitmap.GetMemSize(), 0);
    MBITMAP mb;
    // The descriptor is filled with a non-zero byte first. The zero pitch and space id checked
    // below can then only come from buildMBitmap writing them, even though it returns an error.
    std::memset(&mb, 0xee, sizeof mb);
    EXPECT_EQ(bitmap.buildMBitmap(&mb), 3);
    // A refused format still has its width and height copied into the descriptor, so only the
    // return value 3 tells a caller that the rest is unusable.
    EXPECT_EQ(mb.dwWidth, 64u);
    EXPECT_EQ(mb.dwHeight, 32u);
    EXPECT_EQ(mb.lPitch[0], 0);
    EXPECT_EQ(mb.dwSpaceID, 0u);
  }
  // Sizes whose memory size does not fit a signed 32-bit count.
  ZUL_Bitmap huge(65535, 65535, BITMAP_FORMAT_I444, nullptr, false);
  // 65535 * 65535 * 3 is 12884508675, beyond a signed 32-bit count, so the bitmap reports a size
  // of 0. The 64-bit helper on the next line still gives the exact product.
  EXPECT_EQ(huge.GetMemSize(), 0);
  EXPECT_EQ(zul::BitmapFormatMemSize64(BITMAP_FORMAT_I444, 65535, 65535), 65535LL * 65535 * 3);
  // Sizes from outside (a Java image's fields) whose memory size passes 64
  // bits saturate instead of overflowing, so no buffer is ever big enough.
  const MInt64 kMax = INT64_MAX;
  // The sizes overflow at different steps. For NV21, INT32_MAX squared times 3/2 still fits in 64
  // bits, kMax by 2 already overflows in the pixel area, and 3 by kMax / 3 has an area that fits
  // but overflows once chroma is added. Half of kMax is a bound that both the exact and the
  // saturated results meet.
  for (const MLong format : {BITMAP_FORMAT_NV21, BITMAP_FORMAT_YUYV, BITMAP_FORMAT_I444}) {
    SCOPED_TRACE(format);
    EXPECT_GE(zul::BitmapFormatMemSize64(format, INT32_MAX, INT32_MAX), kMax / 2);
    EXPECT_GE(zul::BitmapFormatMemSize64(format, kMax, 2), kMax / 2);
    EXPECT_GE(zul::BitmapFormatMemSize64(format, 3, kMax / 3), kMax / 2);
  }
}

TEST(ContainerBuild, RefusalsAreLogged) {
  // The capture has to exist before the calls it observes, since the checks below search it for
  // the messages they log.
  zultest::LogCapture log;
  ZUL_Bitmap bitmap;
  // A zero width is rejected before anything is stored: the call returns -1 and the width of the
  // default bitmap stays 0.
  EXPECT_EQ(bitmap.BuildBitmap(0, 10, BITMAP_FORMAT_NV21, nullptr, false), -1);
  EXPECT_TRUE(log.Contains("ZUL_Bitmap::BuildBitmap invalid parameters:lWidth:0,lHeight:10"));
  EXPECT_EQ(bitmap.GetWidth(), 0);

  MByte source[64] = {};
  MByte* planes[3] = {source, nullptr, nullptr};
  // The call returns 0 although no memory was allocated for this format. A zero result therefore
  // does not prove that a buffer exists; plane 0 has to be checked for null.
  EXPECT_EQ(bitmap.BuildBitmap(4, 4, BITMAP_FORMAT_RGB32_R8G8B8, planes, true), 0);
  EXPECT_TRUE(log.Contains("BitmapMemAlloc UN_IMPLEMENT bitmap format...."));
  EXPECT_EQ(bitmap.GetPlane()[0], nullptr);
}

// Fills a tightly packed image with a byte pattern unique per offset.
std::vector<MByte> Pattern(size_t size, unsigned seed) {
  std::vector<MByte> bytes(size);
  // The cast keeps the value modulo 256. As 7 is odd, values repeat only after 256 offsets, and
  // the sources built here are far shorter. Seed 1 gives 1, 8, 15 and so on, so a shifted or
  // swapped copy shows up.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<MByte>(i * 7 + seed);
  return bytes;
}

TEST(ContainerOwnership, CopiesAreDeepAndFreedOnce) {
  const MLong w = 6, h = 4;
  std::vector<MByte> source = Pattern(w * h * 3 / 2, 1);
  // For 6x4 the planes start at 0, 24 and 30 in a 36-byte source. This is the same tight layout an
  // owning bitmap gives its own buffer, which is why one memcmp over all 36 bytes can check the
  // three planes together.
  MByte* planes[3] = {source.data(), source.data() + w * h, source.data() + w * h * 5 / 4};
  ZUL_Bitmap owner(w, h, BITMAP_FORMAT_I420, planes, true);
  ASSERT_NE(owner.GetPlane()[0], nullptr);
  ASSERT_NE(owner.GetPlane()[0], source.data());
  EXPECT_EQ(0, std::memcmp(owner.GetPlane()[0], source.data(), source.size()));

  ZUL_Bitmap copy(owner);
  ASSERT_NE(copy.GetPlane()[0], owner.GetPlane()[0]);
  EXPECT_EQ(0, std::memcmp(copy.GetPlane()[0], source.data(), source.size()));

  ZUL_Bitmap assigned;
  assigned = copy;
  assigned = assigned;  // a no-op, not a release
  ASSERT_NE(assigned.GetPlane()[0], nullptr);
  EXPECT_EQ(0, std::memcmp(assigned.GetPlane()[0], source.data(), source.size()));

  // Freed by hand, then again by the destructor: exactly one release.
  copy.BitmapMemFree();
  // The pointer must be null after the release, because the destructor still runs at the end of
  // the test and would otherwise free the same buffer again.
  EXPECT_EQ(copy.GetPlane()[0], nullptr);

  // A rebuilt owner gives its old buffer back (the sanitizer build reports
  // a leak otherwise) and a borrowing bitmap never frees the caller's bytes.
  owner.BuildBitmap(w, h, BITMAP_FORMAT_I420, planes, false);
  EXPECT_EQ(owner.GetPlane()[0], source.data());
  owner.BitmapMemFree();
  // The first pattern byte for seed 1 is 1. Reading it after BitmapMemFree shows that the borrowed
  // source was left alone.
  EXPECT_EQ(source[0], 1);
}

TEST(ContainerOwnership, CoveringBufferKeepsTheSizeAndCopiesByRows) {
  // A bitmap over a larger image's buffer (what the decoder writes past the
  // edge): its pitches are the larger image's, and a copy holds exactly its
  // own picture, laid out tightly.
  const struct {
    BitmapFormat format;
    MLong coverWidth, coverHeight;
  } cases[] = {
      {BITMAP_FORMAT_I420, 12, 8},  {BITMAP_FORMAT_I420, 10, 6}, {BITMAP_FORMAT_I422H, 12, 6},
      {BITMAP_FORMAT_I422V, 10, 8}, {BITMAP_FORMAT_I444, 11, 7}, {BITMAP_FORMAT_NV21, 12, 8},
      {BITMAP_FORMAT_NV12, 10, 6},  {BITMAP_FORMAT_YUYV, 12, 7},
  };
  // Both sizes are even, so the halved chroma sizes are exact and a tight bitmap has no unused
  // bytes. Each cover above is at least 10x6, as BitmapMemAllocCovering requires.
  const MLong w = 10, h = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.format << " over " << c.coverWidth << "x" << c.coverHeight);
    // The cover is an ordinary bitmap of the larger size. It serves as the reference for the
    // pitches and plane offsets that the smaller bitmap must take over.
    ZUL_Bitmap cover(c.coverWidth, c.coverHeight, c.format, nullptr, false);
    ASSERT_EQ(cover.BitmapMemAlloc(), 0);
    ZUL_Bitmap bitmap(w, h, c.format, nullptr, false);
    ASSERT_EQ(bitmap.BitmapMemAllocCovering(c.coverWidth, c.coverHeight), 0);
    EXPECT_EQ(bitmap.GetWidth(), w);
    EXPECT_EQ(bitmap.GetHeight(), h);
    EXPECT_EQ(bitmap.GetMemSize(), zul::BitmapFormatMemSize64(c.format, w, h));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(bitmap.GetPitch()[i], cover.GetPitch()[i]) << i;
      // An offset of -1 stands for a null plane, which keeps the comparison meaningful for YUYV,
      // where planes 1 and 2 are unset.
      const ptrdiff_t offset = cover.GetPlane()[i] == nullptr ? -1 : cover.GetPlane()[i] - cover.GetPlane()[0];
      EXPECT_EQ(bitmap.GetPlane()[i] == nullptr ? -1 : bitmap.GetPlane()[i] - bitmap.GetPlane()[0], offset) << i;
    }
    // The same picture written through the covering planes and into a
    // tight bitmap, sample by sample.
    ZUL_Bitmap tight(w, h, c.format, nullptr, false);
    ASSERT_EQ(tight.BitmapMemAlloc(), 0);
    // The whole covering buffer is marked, including the bytes outside the picture. The samples
    // written below count up from 1 to at most 180 (I444, three planes of 60), so they do not
    // reach 0xEE, and a padding byte that slips into the copy is visible.
    std::memset(bitmap.GetPlane()[0], 0xEE, static_cast<size_t>(cover.GetMemSize()));
    const bool semi = c.format == BITMAP_FORMAT_NV21 || c.format == BITMAP_FORMAT_NV12;
    // Interleaved chroma is written as one run from its lowest address, which is plane 2 for NV21
    // and plane 1 for NV12.
    const int first = c.format == BITMAP_FORMAT_NV21 ? 2 : 1;
    // One entry per run of rows to fill. An entry with rowBytes 0 is skipped by the loop: the
    // third one for semi-planar formats, whose second entry already covers both chroma components,
    // and the last two for YUYV, whose chroma pitches are 0.
    const struct {
      int plane;
      MLong rowBytes, rows;
    } planes[] = {
        {0, c.format == BITMAP_FORMAT_YUYV ? 2 * w : w, h},
        {first, semi ? w : tight.GetPitch()[1], semi || c.format == BITMAP_FORMAT_I420 || c.format == BITMAP_FORMAT_I422V ? h / 2 : h},
        {2, semi ? 0 : tight.GetPitch()[2], c.format == BITMAP_FORMAT_I420 || c.format == BITMAP_FORMAT_I422V ? h / 2 : h},
    };
    MByte value = 1;
    for (const auto& p : planes) {
      for (MLong y = 0; y < p.rows && p.rowBytes > 0; ++y) {
        for (MLong x = 0; x < p.rowBytes; ++x, ++value) {
          // The same value goes to the same sample in both bitmaps, each addressed with its own
          // pitch. With a 12-wide cover, luma row 1 starts at byte 12 here and at byte 10 in the
          // tight bitmap.
          bitmap.GetPlane()[p.plane][y * bitmap.GetPitch()[p.plane] + x] = value;
          tight.GetPlane()[p.plane][y * tight.GetPitch()[p.plane] + x] = value;
        }
      }
    }
    ZUL_Bitmap copy(bitmap);
    ASSERT_NE(copy.GetPlane()[0], nullptr);
    // Equality over the full memory size requires the copy to drop the cover's row padding and to
    // move its planes to the tight offsets. Copying the covering buffer as one block would fail.
    EXPECT_EQ(std::vector<MByte>(copy.GetPlane()[0], copy.GetPlane()[0] + copy.GetMemSize()),
              std::vector<MByte>(tight.GetPlane()[0], tight.GetPlane()[0] + tight.GetMemSize()));
  }
  // A cover smaller than the bitmap is refused.
  ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_I420, nullptr, false);
  // A cover of width 8 cannot hold rows of 10 samples, so the call returns -1 and leaves the
  // bitmap without a buffer.
  EXPECT_EQ(bitmap.BitmapMemAllocCovering(w - 2, h), -1);
  EXPECT_EQ(bitmap.GetPlane()[0], nullptr);
}

TEST(ContainerCopy, Nv21ChromaFromEitherConvention) {
  const MLong w = 4, h = 2;
  std::vector<MByte> luma = Pattern(w * h, 3);
  std::vector<MByte> vu = Pattern(w * h / 2, 100);
  // Callers describe NV21 chroma in two ways: separate U and V pointers into the interleaved
  // bytes, with U at the odd address, or plane 1 at the start of the VU run and plane 2 null. Both
  // must give the same copy.
  struct {
    MByte* plane1;
    MByte* plane2;
    const char* message;
  } conventions[] = {
      {vu.data() + 1, vu.data(), "NV21 format, plane[2] point to vu plane"},
      {vu.data(), nullptr, "NV21 format, plane[1] point to vu plane"},
  };
  for (const auto& c : conventions) {
    zultest::LogCapture log;
    MByte* planes[3] = {luma.data(), c.plane1, c.plane2};
    ZUL_Bitmap bitmap(w, h, BITMAP_FORMAT_NV21, planes, true);
    ASSERT_NE(bitmap.GetPlane()[0], nullptr);
    EXPECT_TRUE(log.Contains(c.message));
    EXPECT_EQ(0, std::memcmp(bitmap.GetPlane()[0], luma.data(), luma.size()));
    // Plane 2 is the start of the VU run in the container, so comparing from there covers all four
    // chroma bytes, whichever convention the source used.
    EXPECT_EQ(0, std::memcmp(bitmap.GetPlane()[2], vu.data(), vu.size()));
  }
}

TEST(ContainerCopy, MissingPlanesAreRefused) {
  zultest::LogCapture log;
  ZUL_Bitmap empty(8, 8, BITMAP_FORMAT_I420, nullptr, false);
  MByte bytes[96] = {};
  // An 8x8 I420 image takes 96 bytes: 64 of luma, then 16 for each chroma plane, which gives the
  // offsets 64 and 80.
  MByte* planes[3] = {bytes, bytes + 64, bytes + 80};
  EXPECT_EQ(empty.CopyBitmapPlane(planes), -1);
  EXPECT_TRUE(log.Contains("mpPlane is null, can't copy."));
  // setPlane on a bitmap without a buffer adopts the planes instead.
  EXPECT_EQ(empty.setPlane(planes), 0);
  EXPECT_EQ(empty.GetPlane()[2], bytes + 80);
  // A source without chroma planes is refused rather than read.
  ZUL_Bitmap owner(8, 8, BITMAP_FORMAT_I420, nullptr, false);
  ASSERT_EQ(owner.BitmapMemAlloc(), 0);
  MByte* lumaOnly[3] = {bytes, nullptr, nullptr};
  EXPECT_EQ(owner.CopyBitmapPlane(lumaOnly), -1);
}

TEST(PictureContainer, OwnedAndBorrowedData) {
  MByte jpeg[5] = {0xff, 0xd8, 0xff, 0xd9, 0};
  {
    // Asking for a copy of zero bytes leaves a picture with no data and size 0, rather than one
    // that keeps the caller's pointer.
    ZUL_Picture empty(PICTURE_FORMAT_JPEG, jpeg, 0, true);
    EXPECT_EQ(empty.getData(), nullptr);
    EXPECT_EQ(empty.getDataSize(), 0);
  }
  ZUL_Picture borrowed(PICTURE_FORMAT_JPEG, jpeg, 4, false);
  EXPECT_EQ(borrowed.getData(), jpeg);
  ZUL_Picture owned(borrowed);
  // Copying a borrowed picture produces an owning one, so the copy has its own bytes and does not
  // depend on the lifetime of the caller's array.
  ASSERT_NE(owned.getData(), jpeg);
  EXPECT_EQ(0, std::memcmp(owned.getData(), jpeg, 4));
  owned = owned;
  EXPECT_EQ(0, std::memcmp(owned.getData(), jpeg, 4));
  // Describing a caller buffer releases what the picture owned.
  owned.BuildPicture(PICTURE_FORMAT_JPEG, jpeg, MLong(3), MLong(2));
  EXPECT_EQ(owned.getData(), jpeg);
  // A picture described by width and height counts two bytes per pixel: 3 * 2 * 2 = 12. The array
  // has only 5 bytes, so this test compares the pointer and the size but must not read the data.
  EXPECT_EQ(owned.getDataSize(), 12);
  PICTURE_INFO info = owned.GetPictureInfo();
  EXPECT_EQ(info.lWidth, 3);
  EXPECT_EQ(info.pData, jpeg);
}

TEST(CBitmapContainer, OffscreenRoundTrip) {
  MByte bytes[6 * 4 * 3 / 2] = {};
  MByte* chroma = bytes + 24;
  const struct {
    MDWord code;
    MDWord id;
    MByte* plane1;
    MByte* plane2;
  } cases[] = {
      {TRNX_PAF_NV21, 0x70000002, chroma + 1, chroma},
      {TRNX_PAF_NV12, 0x70000003, chroma, chroma + 1},
  };
  for (const auto& c : cases) {
    TRNX_OFFSCREEN off = {};
    off.u32PixelArrayFormat = c.code;
    off.i32Width = 6;
    off.i32Height = 4;
    off.ppu8Plane[0] = bytes;
    // Both codes pass the start of the interleaved chroma as plane 1. CBitmap splits it into U and
    // V pointers, which are swapped between NV21 and NV12.
    off.ppu8Plane[1] = chroma;
    off.pi32Pitch[0] = off.pi32Pitch[1] = 6;
    CBitmap bitmap(&off);
    EXPECT_EQ(bitmap.getBitmapFormat(), c.id);
    EXPECT_EQ(bitmap.getBitmapDataSize(), 36);
    EXPECT_EQ(bitmap.getBitmapPlane()[1], c.plane1);
    EXPECT_EQ(bitmap.getBitmapPlane()[2], c.plane2);
    TRNX_OFFSCREEN back = {};
    back.ppu8Plane[2] = bytes;  // left as it was for semi-planar codes
    ASSERT_EQ(bitmap.getTrnxOffScreen(&back), 0);
    EXPECT_EQ(back.u32PixelArrayFormat, c.code);
    // On the way back plane 1 must again be the lower chroma address. For NV21 that is the
    // bitmap's plane 2, so copying its plane 1 straight across would be one byte off.
    EXPECT_EQ(back.ppu8Plane[1], chroma);
    EXPECT_EQ(back.ppu8Plane[2], bytes);
    // Borrowed planes are only forgotten.
    bitmap.bitmapMemFree();
    EXPECT_EQ(bitmap.getBitmapPlane()[0], nullptr);
  }
}

TEST(CBitmapContainer, OwnBufferReleasedByHand) {
  std::vector<MByte> source = Pattern(8 * 2 * 2, 9);
  CBitmap bitmap(8, 2, 0x50000010, source.data(), true);
  ASSERT_NE(bitmap.getBitmapPlane()[0], nullptr);
  EXPECT_EQ(bitmap.getBitmapDataSize(), 32);
  EXPECT_EQ(bitmap.getBitmapPitch()[0], 16);
  EXPECT_EQ(0, std::memcmp(bitmap.getBitmapPlane()[0], source.data(), source.size()));
  CBitmap copy;
  // Both objects are released by hand below, so the assignment has to give the copy a buffer of
  // its own; a shared one would be freed twice.
  copy = bitmap;
  EXPECT_EQ(0, std::memcmp(copy.getBitmapPlane()[0], source.data(), source.size()));
  // The destructor frees nothing: the user releases what the objects made.
  copy.bitmapMemFree();
  bitmap.bitmapMemFree();
  EXPECT_EQ(bitmap.getBitmapPlane()[0], nullptr);
}

}  // namespace
