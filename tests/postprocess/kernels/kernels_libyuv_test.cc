// 1:1 layout changes and rotations through the engine (automatic block mode,
// as the adapter runs them) against libyuv: both only move samples, so the
// bytes must be identical.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "libyuv.h"
#include "tests/postprocess/kernels/adapter_job.h"
#include "zul/mpp.h"

namespace {

// One image in a tight layout: planes in Y, U, V order as the engine takes
// them (semi-planar: the two chroma addresses one byte apart).
struct Frame {
  uint32_t id;
  int w, h;
  // Owns the pixels of the whole image. The plane pointers aim into this buffer, so a copied Frame
  // would still point at the buffer of the one it was copied from; frames are therefore passed by
  // reference or pointer.
  std::vector<uint8_t> bytes;
  // Entries stay null where the layout has no such plane: YUYV and grey set plane 0 only.
  MByte* plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};

  // Chroma sizes round up, so an odd last column or row still gets a sample. For I420 at 98x66 the
  // chroma planes are 49x33: 6468 luma bytes plus twice 1617 makes 9702.
  Frame(uint32_t id_, int w_, int h_) : id(id_), w(w_), h(h_) {
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    switch (id) {
      case MPAF_I420:
        bytes.resize(size_t(w) * h + 2 * size_t(cw) * ch);
        Set(0, 0, w);
        Set(1, size_t(w) * h, cw);
        Set(2, size_t(w) * h + size_t(cw) * ch, cw);
        break;
      // Chroma is halved across but not down, so its planes have h rows rather than ch.
      case MPAF_I422H:
        bytes.resize(size_t(w) * h + 2 * size_t(cw) * h);
        Set(0, 0, w);
        Set(1, size_t(w) * h, cw);
        Set(2, size_t(w) * h + size_t(cw) * h, cw);
        break;
      // Both share one chroma plane of 2 * cw bytes a row and differ only in which sample comes
      // first. NV21 starts with V, so plane 2 gets the lower address and plane 1 the byte after
      // it; NV12 is the reverse.
      case MPAF_NV21:
      case MPAF_NV12:
        bytes.resize(size_t(w) * h + 2 * size_t(cw) * ch);
        Set(0, 0, w);
        Set(id == MPAF_NV21 ? 2 : 1, size_t(w) * h, 2 * cw);
        Set(id == MPAF_NV21 ? 1 : 2, size_t(w) * h + 1, 2 * cw);
        break;
      // Four bytes carry two pixels, so a row of 98 pixels takes 4 * 49 = 196 bytes.
      case MPAF_YUYV:
        bytes.resize(size_t(4) * cw * h);
        Set(0, 0, 4 * cw);
        break;
      default:  // grey
        bytes.resize(size_t(w) * h);
        Set(0, 0, w);
    }
  }
  // Call only after bytes has its final size: a later resize could move the buffer and leave the
  // stored pointer dangling.
  void Set(int p, size_t offset, int rowBytes) {
    plane[p] = bytes.data() + offset;
    pitch[p] = rowBytes;
  }
  // Repeatable noise: the same seed and size give the same bytes. Bits 16 to 23 are taken because
  // the low bits of such a generator repeat after short periods.
  void Fill(uint32_t seed) {
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      b = uint8_t(seed >> 16);
    }
  }
};

struct Case {
  const char* name;
  uint32_t srcId, dstId;
  uint32_t direction;  // 3 = 90 degrees clockwise, 5 = 270, 6 = 180
  // Receives a target already allocated in the target format and size, and fills it through
  // libyuv.
  std::function<void(const Frame&, Frame*)> reference;
};

// Any value other than 3 and 5 falls through to 180 degrees, so direction 0 must not be passed
// here.
libyuv::RotationMode Rotation(uint32_t direction) {
  return direction == 3 ? libyuv::kRotate90 : direction == 5 ? libyuv::kRotate270 : libyuv::kRotate180;
}

std::vector<Case> Cases() {
  using F = const Frame&;
  return {
      {"NV21 to I420", MPAF_NV21, MPAF_I420, 0,
       [](F s, Frame* d) {
         // libyuv wants the lowest address of the interleaved chroma, which is plane 2 for NV21
         // and plane 1 for NV12. The same choice recurs in each semi-planar case below.
         libyuv::NV21ToI420(s.plane[0], s.pitch[0], s.plane[2], s.pitch[2], d->plane[0], d->pitch[0],
                            d->plane[1], d->pitch[1], d->plane[2], d->pitch[2], s.w, s.h);
       }},
      {"NV12 to I420", MPAF_NV12, MPAF_I420, 0,
       [](F s, Frame* d) {
         libyuv::NV12ToI420(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], d->plane[0], d->pitch[0],
                            d->plane[1], d->pitch[1], d->plane[2], d->pitch[2], s.w, s.h);
       }},
      {"I420 to NV21", MPAF_I420, MPAF_NV21, 0,
       [](F s, Frame* d) {
         libyuv::I420ToNV21(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                            d->plane[0], d->pitch[0], d->plane[2], d->pitch[2], s.w, s.h);
       }},
      {"I420 to NV12", MPAF_I420, MPAF_NV12, 0,
       [](F s, Frame* d) {
         libyuv::I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                            d->plane[0], d->pitch[0], d->plane[1], d->pitch[1], s.w, s.h);
       }},
      {"NV21 to NV12", MPAF_NV21, MPAF_NV12, 0,
       [](F s, Frame* d) {
         libyuv::NV21ToNV12(s.plane[0], s.pitch[0], s.plane[2], s.pitch[2], d->plane[0], d->pitch[0],
                            d->plane[1], d->pitch[1], s.w, s.h);
       }},
      {"grey to NV21", MPAF_GRAY8, MPAF_NV21, 0,
       [](F s, Frame* d) {
         // Grey has no chroma to move; libyuv fills the target's chroma with the neutral value
         // 128, and the engine has to match that too.
         libyuv::I400ToNV21(s.plane[0], s.pitch[0], d->plane[0], d->pitch[0], d->plane[2], d->pitch[2],
                            s.w, s.h);
       }},
      {"I420 to YUYV", MPAF_I420, MPAF_YUYV, 0,
       [](F s, Frame* d) {
         libyuv::I420ToYUY2(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                            d->plane[0], d->pitch[0], s.w, s.h);
       }},
      {"I422H to YUYV", MPAF_I422H, MPAF_YUYV, 0,
       [](F s, Frame* d) {
         libyuv::I422ToYUY2(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                            d->plane[0], d->pitch[0], s.w, s.h);
       }},
  };
}

std::vector<Case> RotationCases() {
  std::vector<Case> out;
  for (uint32_t dir : {3u, 5u, 6u}) {
    // The direction is captured by value because the lambda is called after this loop has ended.
    out.push_back({"I420 rotated", MPAF_I420, MPAF_I420, dir, [dir](const Frame& s, Frame* d) {
                     libyuv::I420Rotate(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                                        s.pitch[2], d->plane[0], d->pitch[0], d->plane[1], d->pitch[1],
                                        d->plane[2], d->pitch[2], s.w, s.h, Rotation(dir));
                   }});
    out.push_back({"NV21 rotated to I420", MPAF_NV21, MPAF_I420, dir, [dir](const Frame& s, Frame* d) {
                     // V first: libyuv's second output plane takes V.
                     libyuv::NV12ToI420Rotate(s.plane[0], s.pitch[0], s.plane[2], s.pitch[2],
                                              d->plane[0], d->pitch[0], d->plane[2], d->pitch[2],
                                              d->plane[1], d->pitch[1], s.w, s.h, Rotation(dir));
                   }});
    // Done in two steps: rotate as I420 into a temporary frame, then interleave its chroma.
    out.push_back({"I420 rotated to NV21", MPAF_I420, MPAF_NV21, dir, [dir](const Frame& s, Frame* d) {
                     const bool t = dir != 6;
                     // Quarter turns swap the sides: a 98x66 source needs a 66x98 temporary.
                     Frame tmp(MPAF_I420, t ? s.h : s.w, t ? s.w : s.h);
                     libyuv::I420Rotate(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                                        s.pitch[2], tmp.plane[0], tmp.pitch[0], tmp.plane[1],
                                        tmp.pitch[1], tmp.plane[2], tmp.pitch[2], s.w, s.h,
                                        Rotation(dir));
                     // From here the size is that of the rotated frame, not of the source.
                     libyuv::I420ToNV21(tmp.plane[0], tmp.pitch[0], tmp.plane[1], tmp.pitch[1],
                                        tmp.plane[2], tmp.pitch[2], d->plane[0], d->pitch[0],
                                        d->plane[2], d->pitch[2], tmp.w, tmp.h);
                   }});
  }
  return out;
}

TEST(YuvKernelsLibyuv, LayoutChangesAndRotationsEqualLibyuv) {
  std::vector<Case> cases = Cases();
  for (Case& c : RotationCases()) cases.push_back(c);
  for (const Case& c : cases) {
    // Even sizes (rotations of odd sizes pair chroma differently) with edges
    // off the 4x4 blocks, and one large enough for whole SIMD blocks.
    const int sizes[2][2] = {{98, 66}, {640, 36}};
    for (const int* size : sizes) {
      // The low bit is set for the quarter turns 3 and 5 and clear for 0 and 6, so it tells
      // whether the target's width and height swap.
      const bool t = (c.direction & 1) != 0;
      Frame src(c.srcId, size[0], size[1]);
      src.Fill(uint32_t(size[0]) * 7 + c.srcId);
      Frame ours(c.dstId, t ? size[1] : size[0], t ? size[0] : size[1]);
      Frame ref(c.dstId, ours.w, ours.h);
      // Both targets start with the same noise, so a byte that only one side writes shows up as a
      // difference unless it happens to match the noise.
      ours.Fill(1);
      ref.Fill(1);
      zultest::RunAdapterJob(src, &ours, c.direction);
      c.reference(src, &ref);
      // Compares whole buffers, which is valid because the tight layout has no row padding. A
      // mismatch is reported and the remaining cases still run.
      EXPECT_TRUE(ours.bytes == ref.bytes)
          << c.name << " direction " << c.direction << " " << size[0] << "x" << size[1];
    }
  }
}

}  // namespace
