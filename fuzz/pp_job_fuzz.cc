// Post-processing jobs from fuzz input: colour-space ids (known ones and
// raw values for the parser), sizes, parameters (dither, alpha, brightness,
// contrast and saturation among them) and rectangles. Every job must stay
// inside its guard-page buffers, and the kernels and the generic path's fast
// plans must equal its reference byte for byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "postprocess/engine/pp_engine_internal.h"
#include "tests/postprocess/pp_test_image.h"
#include "zul/mpp.h"

namespace {

// Reads past the end give zeros, so even the shortest input describes a complete job. Word takes
// the low byte first: with only 01 02 left it returns 0x0201.
struct Cursor {
  const uint8_t* p;
  size_t n;
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Signed, from -128 to 127: byte 0xFF gives -1.
  int32_t Small() { return static_cast<int8_t>(Byte()); }
};

// PickId indexes this table modulo its length, so adding or removing entries changes which ids
// existing inputs select.
const uint32_t kIds[] = {
    MPAF_RGB16_R5G6B5, MPAF_RGB16_B5G6R5, MPAF_RGB24_R8G8B8, MPAF_RGB24_B8G8R8, MPAF_RGB32_R8G8B8,
    MPAF_RGB32_B8G8R8, MPAF_RGB32_A8R8G8B8, MPAF_RGB32_A8B8G8R8, MPAF_RGB32_R8G8B8A8,
    MPAF_RGB32_B8G8R8A8, MPAF_YUV444_YUV, MPAF_I420,
    MPAF_I422V, MPAF_I422H, MPAF_I444, MPAF_NV21, MPAF_NV12, MPAF_YUYV, MPAF_YVYU, MPAF_UYVY,
    MPAF_YV12, MPAF_YUV422_SP, MPAF_YUV422_SP_VU, MPAF_GRAY8, MPAF_INDEXED1, MPAF_INDEXED4,
    MPAF_INDEXED8, 0x50000110, 0x50000600, 0x70000008, 0x70000009, 0x50000813, 0x35000444,
    MPAF_I420 | MPAF_BT601_FULL, MPAF_NV21 | MPAF_BT709_LIMITED,
};

uint32_t PickId(Cursor* c) {
  const uint8_t b = c->Byte();
  // A set top bit takes the next four bytes as a raw id. Otherwise the byte wraps around the 35
  // entries: 36 picks entry 1, MPAF_RGB16_B5G6R5.
  if (b & 0x80) return c->Word();
  return kIds[b % (sizeof(kIds) / sizeof(kIds[0]))];
}

uint8_t gPalette[256 * 4];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Cursor c{data, size};
  // The order of the draws from here on is the input format; moving one gives every saved input
  // another meaning.
  const uint32_t dstId = PickId(&c), srcId = PickId(&c);
  const int dw = 1 + c.Byte() % 40, dh = 1 + c.Byte() % 40;
  const int sw = 1 + c.Byte() % 40, sh = 1 + c.Byte() % 40;
  MPPPARAM p = pptest::Params((c.Byte() & 1) ? 2 : 0, c.Byte() & 7);
  const uint32_t blocks[] = {1, 2, 3, 4, 256};
  p.dwBlockMode = blocks[c.Byte() % 5];
  p.dwStripMode = c.Byte() % 6;
  p.dwFitMode = c.Byte() & 3;
  p.bDither = c.Byte() & 1;
  p.lBrightness = c.Small() * 2;
  p.lContrast = c.Small() * 2;
  p.lSaturation = c.Small() * 2;
  // Even values from 0 to 510, so alpha also runs past 255.
  p.dwAlpha = c.Byte() * 2u;
  if (c.Byte() & 1) {
    p.ptSrcOrigin = {c.Small(), c.Small()};
    p.ptDstOrigin = {c.Small(), c.Small()};
    p.rcSrcValid = {c.Small(), c.Small(), c.Small(), c.Small()};
  }
  // The last two values are drawn independently of the first two and range from -108 to 147, so
  // the rectangle may be inverted or lie outside an image of at most 40 by 40.
  MRECT rect = {c.Small(), c.Small(), c.Small() + 20, c.Small() + 20};
  const bool useRect = c.Byte() & 1;
  pptest::TestImage src(srcId, sw, sh);
  if (!src.ok()) return 0;
  src.FillRandom(c.Word());
  // Values wrap at 256: index 20 gives 260, stored as 4. All three routes share this palette.
  for (int i = 0; i < 256 * 4; ++i) gPalette[i] = static_cast<uint8_t>(i * 13);
  pptest::TestImage normal(dstId, dw, dh), fast(dstId, dw, dh), ref(dstId, dw, dh);
  if (!normal.ok()) return 0;
  const MRECT* r = useRect ? &rect : nullptr;
  const MRESULT a = pptest::RunJob(normal, src, p, r, zul::pp::kRouteNormal, gPalette);
  const MRESULT b = pptest::RunJob(fast, src, p, r, zul::pp::kRouteGeneric, gPalette);
  const MRESULT d = pptest::RunJob(ref, src, p, r, zul::pp::kRouteReference, gPalette);
  // The routes must agree on the result code even when they refuse the job. The bytes are compared
  // after a refusal as well, so a route may not leave different partial output behind.
  if (a != b || b != d) std::abort();
  if (fast.Bytes() != ref.Bytes() || normal.Bytes() != ref.Bytes()) std::abort();
  if (!normal.GapsIntact() || !fast.GapsIntact()) std::abort();
  return 0;
}
