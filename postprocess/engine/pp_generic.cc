// The generic conversion path: every format class, resampler, orientation,
// adjustment and dither, pixel by pixel. GenericReference is the definition
// the kernels and the fast specialisations reproduce; ANY_ANY_C_SLOW runs a
// job's fast plan when it covers the rectangle and the reference otherwise.
// Also the exported rectangle and mask helpers.
#include <cstring>

#include "postprocess/engine/pp_arith_internal.h"
#include "postprocess/engine/pp_engine_internal.h"
#include "zul/mpp.h"

namespace zul {
namespace pp {

namespace {

// Channels from narrow masks are left-aligned on the 8-bit scale, so full 5-bit red reads 248, not
// 255. spare has a meaning only while hasSpare is set.
struct Rgb {
  int32_t c[3];  // red, green, blue, 8-bit scale
  uint32_t spare;
  bool hasSpare;  // a 32-bit source's spare byte
};

// Turns source-aligned target coordinates into true ones. The axes are exchanged before the
// reflection because the origin and used size are in true axes. With origin 10 and used width 4, a
// mirrored px of 10 becomes 2 x 10 + 4 - 1 - 10 = 13, and 13 becomes 10.
inline void ToTrue(const PPJob& j, int32_t x, int32_t y, int32_t* tx, int32_t* ty) {
  const int32_t px = j.bTranspose ? y : x;
  const int32_t py = j.bTranspose ? x : y;
  *tx = j.bMirror ? 2 * j.ptDstOriginTrue.x + j.lDstUsedWTrue - 1 - px : px;
  *ty = j.bFlip ? 2 * j.ptDstOriginTrue.y + j.lDstUsedHTrue - 1 - py : py;
}

// Assembles the word byte by byte, so 3-byte pixels, unaligned addresses and the host's byte order
// need no special care.
inline uint32_t ReadLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

inline void WriteLe(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline bool EightBitChannels(const PPFormat& f) {
  return f.dwMaskWidth[0] == 8 && f.dwMaskWidth[1] == 8 && f.dwMaskWidth[2] == 8;
}

// One RGB or indexed source pixel, channels left-aligned to 8 bits.
Rgb FetchRgbPixel(const PPKernelArgs& a, const PPFormat& s, int32_t col, int32_t row) {
  const uint8_t* line = a.pSrc[0] + static_cast<int64_t>(row) * a.lSrcPitch[0];
  Rgb out{};
  if (s.dwClass == kClassIndexed) {
    uint32_t index;
    if (s.dwBitsPerPixel == 8) {
      index = line[col];
    } else if (s.dwBitsPerPixel == 4) {
      // Two pixels share a byte, with the even column in the high nibble.
      const uint8_t b = line[col >> 1];
      index = (col & 1) ? (b & 0xFu) : (b >> 4);
    } else {
      // The leftmost pixel is the top bit: column 10 is bit 5 of byte 1.
      index = (line[col >> 3] >> (7 - (col & 7))) & 1u;
    }
    // Palette entries are four bytes with blue first, hence the reversed indices. The fourth byte
    // is not read, so indexed sources report no spare byte.
    const uint8_t* e = s.pPalette + 4 * index;
    out.c[0] = e[2];
    out.c[1] = e[1];
    out.c[2] = e[0];
    return out;
  }
  const int bytes = static_cast<int>(s.dwBitsPerPixel / 8);
  const uint32_t word = ReadLe(line + static_cast<int64_t>(col) * bytes, bytes);
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = s.dwMaskWidth[c];
    const uint32_t v = (word & s.dwMask[c]) >> s.dwMaskPos[c];
    // Narrow channels are shifted up without repeating their high bits; channels wider than 8 bits
    // lose their low ones.
    out.c[c] = static_cast<int32_t>(w <= 8 ? v << (8 - w) : v >> (w - 8));
  }
  if (s.dwBitsPerPixel == 32 && EightBitChannels(s)) {
    // Byte positions 0, 8, 16 and 24 add up to 48, so subtracting the three channel positions
    // leaves the free one: masks at 16, 8 and 0 give 24.
    const uint32_t pos = 48 - s.dwMaskPos[0] - s.dwMaskPos[1] - s.dwMaskPos[2];
    out.spare = (word >> pos) & 0xFFu;
    out.hasSpare = true;
  }
  return out;
}

// Blends along the columns in both rows, then between the rows. Indexed sources are blended as
// palette colours, never as index values.
Rgb FetchRgb(const PPKernelArgs& a, const PPFormat& s, const PPSample& cs, const PPSample& rs) {
  const Rgb p00 = FetchRgbPixel(a, s, cs.lIndex0, rs.lIndex0);
  const Rgb p01 = FetchRgbPixel(a, s, cs.lIndex1, rs.lIndex0);
  const Rgb p10 = FetchRgbPixel(a, s, cs.lIndex0, rs.lIndex1);
  const Rgb p11 = FetchRgbPixel(a, s, cs.lIndex1, rs.lIndex1);
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    const int32_t upper = Blend(p00.c[c], p01.c[c], cs.dwWeight);
    const int32_t lower = Blend(p10.c[c], p11.c[c], cs.dwWeight);
    out.c[c] = Blend(upper, lower, rs.dwWeight);
  }
  // The spare byte is taken from the first of the four pixels and is not interpolated.
  out.spare = p00.spare;
  out.hasSpare = p00.hasSpare;
  return out;
}

// col is a pixel column, and PlaneColumnOffset turns it into a byte offset. row is used undivided,
// which suits plane 0, the only plane this is called for.
inline uint32_t SamplePlane(const PPKernelArgs& a, const PPFormat& s, int p, int32_t col,
                            int32_t row) {
  return a.pSrc[p][static_cast<int64_t>(row) * a.lSrcPitch[p] + PlaneColumnOffset(s, p, col)];
}

// Chroma plane p at chroma sample coordinates.
inline uint32_t SampleChroma(const PPKernelArgs& a, const PPFormat& s, int p, int32_t ccol,
                             int32_t crow) {
  // Here both coordinates already count chroma samples, so the caller does the sub-sampling
  // division and only the sample unit is applied.
  return a.pSrc[p][static_cast<int64_t>(crow) * a.lSrcPitch[p] +
                   static_cast<int64_t>(ccol) * s.lUnit[p]];
}

uint32_t BlendLuma(const PPKernelArgs& a, const PPFormat& s, const PPSample& cs,
                   const PPSample& rs) {
  const int32_t upper = Blend(static_cast<int32_t>(SamplePlane(a, s, 0, cs.lIndex0, rs.lIndex0)),
                              static_cast<int32_t>(SamplePlane(a, s, 0, cs.lIndex1, rs.lIndex0)),
                              cs.dwWeight);
  const int32_t lower = Blend(static_cast<int32_t>(SamplePlane(a, s, 0, cs.lIndex0, rs.lIndex1)),
                              static_cast<int32_t>(SamplePlane(a, s, 0, cs.lIndex1, rs.lIndex1)),
                              cs.dwWeight);
  return static_cast<uint32_t>(Blend(upper, lower, rs.dwWeight));
}

uint32_t BlendChroma(const PPKernelArgs& a, const PPFormat& s, int p, const PPSample& cs,
                     const PPSample& rs) {
  const int32_t upper =
      Blend(static_cast<int32_t>(SampleChroma(a, s, p, cs.lIndex0, rs.lIndex0)),
            static_cast<int32_t>(SampleChroma(a, s, p, cs.lIndex1, rs.lIndex0)), cs.dwWeight);
  const int32_t lower =
      Blend(static_cast<int32_t>(SampleChroma(a, s, p, cs.lIndex0, rs.lIndex1)),
            static_cast<int32_t>(SampleChroma(a, s, p, cs.lIndex1, rs.lIndex1)), cs.dwWeight);
  return static_cast<uint32_t>(Blend(upper, lower, rs.dwWeight));
}

// One 8-bit-scale channel value to a target channel of `width` bits, with
// the one-dimensional carry when dithering (`limit`: the increased value is
// limited to 255 before the shift, as RGB sources do; YUV sources clamp).
inline uint32_t ToChannel(int64_t v8, uint32_t width, bool dither, int32_t* carry) {
  // d is the number of low bits the target channel drops. At zero or below nothing is dropped, so
  // the carry is neither used nor changed.
  const int32_t d = 8 - static_cast<int32_t>(width);
  const int64_t maxv = (width >= 32) ? 0xFFFFFFFFLL : ((1LL << width) - 1);
  if (d <= 0) {
    const int64_t c = v8 < 0 ? 0 : (v8 > 255 ? 255 : v8);
    return static_cast<uint32_t>(c << (-d));
  }
  int64_t s = v8;
  // The dropped bits go on to the next pixel. With 5 bits (d = 3), value 100 and carry 3, the sum
  // 103 gives 12 and leaves 7; the next 100 makes 107, giving 13 and leaving 3. The average is 100
  // / 8 = 12.5. The carry is stored before the clamp and stays within 0 to 2^d - 1 even for
  // negative values.
  if (dither) {
    s += *carry;
    *carry = static_cast<int32_t>(s & ((1 << d) - 1));
  }
  int64_t out = s >> d;
  if (out < 0) out = 0;
  if (out > maxv) out = maxv;
  return static_cast<uint32_t>(out);
}

}  // namespace

MRESULT GenericReference(PPKernelArgs* args) {
  const PPKernelArgs& a = *args;
  const PPJob& j = *a.pJob;
  if (a.rc.left >= a.rc.right || a.rc.top >= a.rc.bottom) return MPP_OK;
  const PPFormat& S = j.src;
  const PPFormat& D = j.dst;
  const PPTables* t = j.pTables;
  int32_t tx0, ty0;
  // pDst points at the rectangle's first pixel, not at the image origin, so target addresses below
  // are distances from this pixel's true position.
  ToTrue(j, a.rc.left, a.rc.top, &tx0, &ty0);
  int64_t pitch[3];
  int64_t colBase[3];
  for (int p = 0; p < 3; ++p) {
    // The pitch in the arguments is already negated for a flip. Negating it again restores the
    // true direction, because ty - ty0 itself runs negative when flipping; using the argument
    // pitch directly would cancel the flip.
    pitch[p] = j.bFlip ? -static_cast<int64_t>(a.lDstPitch[p]) : a.lDstPitch[p];
    colBase[p] = PlaneColumnOffset(D, p, tx0);
  }
  const bool srcRgb = IsRgbSide(S), dstRgb = IsRgbSide(D);
  const bool srcGrey = S.dwClass == kClassGrey, dstGrey = D.dwClass == kClassGrey;
  // RGB targets don't use the chroma grid: their chroma comes from the source pixel nearest the
  // luma position, even in bilinear jobs.
  const bool chromaGrid = !dstRgb && j.bInterpolate != 0;
  const uint32_t ssx = j.dwSrcChromaSubX, ssy = j.dwSrcChromaSubY;
  const bool dither = j.bDither != 0;
  const bool is16 = D.dwBitsPerPixel == 16;
  // The carries run on from the end of one row into the next and start afresh with each call, so
  // dithered output can depend on how the target is split into rectangles.
  int32_t carry[3] = {0, 0, 0};
  if (dstRgb) {
    for (int c = 0; c < 3; ++c) {
      const int32_t d = 8 - static_cast<int32_t>(D.dwMaskWidth[c]);
      // Starts at half the largest remainder: 3 for a 5-bit channel, 1 for a 6-bit one.
      carry[c] = d > 0 ? ((1 << d) - 1) >> 1 : 0;
    }
  }
  const int dstBytes = static_cast<int>(D.dwBitsPerPixel / 8);
  const bool dstSpare = dstRgb && D.dwBitsPerPixel == 32 && EightBitChannels(D);
  const uint32_t dstSparePos =
      dstSpare ? 48 - D.dwMaskPos[0] - D.dwMaskPos[1] - D.dwMaskPos[2] : 0;

  for (int32_t y = a.rc.top; y < a.rc.bottom; ++y) {
    const PPSample rs = AxisSample(j.axLumaY, y);
    for (int32_t x = a.rc.left; x < a.rc.right; ++x) {
      const PPSample cs = AxisSample(j.axLumaX, x);
      int32_t tx, ty;
      ToTrue(j, x, y, &tx, &ty);
      Rgb rgb{};
      // Grey sources keep U and V at 128, the neutral chroma value, through the rest of the pixel.
      uint32_t Y = 0, U = 128, V = 128;
      if (srcRgb) {
        rgb = FetchRgb(a, S, cs, rs);
      } else {
        Y = BlendLuma(a, S, cs, rs);
        if (!srcGrey) {
          if (chromaGrid) {
            // The cell rule expects the true coordinate that matches the aligned axis; when
            // transposing, aligned x runs along true y. All pixels of one target cell therefore
            // get the same chroma position.
            const int32_t cx = CellIndex(j.cellX, j.bTranspose ? ty : tx);
            const int32_t cy = CellIndex(j.cellY, j.bTranspose ? tx : ty);
            const PPSample ccs = AxisSample(j.axChromaX, cx);
            const PPSample crs = AxisSample(j.axChromaY, cy);
            U = BlendChroma(a, S, 1, ccs, crs);
            V = BlendChroma(a, S, 2, ccs, crs);
          } else {
            const int32_t cc = cs.lIndex0 / static_cast<int32_t>(ssx);
            const int32_t cr = rs.lIndex0 / static_cast<int32_t>(ssy);
            U = SampleChroma(a, S, 1, cc, cr);
            V = SampleChroma(a, S, 2, cc, cr);
          }
        }
      }

      if (dstRgb) {
        uint32_t ch[3];
        uint32_t spare = 0;
        if (!srcRgb) {
          const PPRgbIndex idx = YuvToRgbIndex(*t, Y, U, V);
          const int64_t v[3] = {idx.llRed, idx.llGreen, idx.llBlue};
          for (int c = 0; c < 3; ++c) {
            // Removes the offset that BuildYuvToRgb put into the tables: 512 in general, or 288 x
            // 4 = 1152 for a 6-bit channel of a 16-bit target. What remains is the channel on the
            // 8-bit scale, possibly below 0 or above 255, which ToChannel limits.
            const int64_t bias = (is16 && D.dwMaskWidth[c] == 6) ? 1152 : 512;
            ch[c] = ToChannel(v[c] - bias, D.dwMaskWidth[c], dither, &carry[c]);
          }
          spare = j.dwAlpha;
        } else {
          for (int c = 0; c < 3; ++c) {
            int64_t v8 = rgb.c[c];
            const int32_t d = 8 - static_cast<int32_t>(D.dwMaskWidth[c]);
            if (dither && d > 0) {
              // RGB sources limit the increased value to 255.
              int64_t s = v8 + carry[c];
              carry[c] = static_cast<int32_t>(s & ((1 << d) - 1));
              // Without this limit a white 255 with carry 3 would make 258 >> 3 = 32, which the
              // 5-bit mask below cuts to 0, turning white into black. The carry keeps the
              // remainder of the unlimited sum.
              if (s > 255) s = 255;
              ch[c] = static_cast<uint32_t>(s >> d);
            } else {
              ch[c] = ToChannel(v8, D.dwMaskWidth[c], false, &carry[c]);
            }
          }
          // A 32-bit source keeps its spare byte; other sources get the alpha.
          spare = rgb.hasSpare ? rgb.spare : j.dwAlpha;
        }
        uint32_t word = 0;
        for (int c = 0; c < 3; ++c) word |= (ch[c] << D.dwMaskPos[c]) & D.dwMask[c];
        if (dstSpare) word |= (spare & 0xFFu) << dstSparePos;
        uint8_t* out = a.pDst[0] + static_cast<int64_t>(ty - ty0) * pitch[0] +
                       (PlaneColumnOffset(D, 0, tx) - colBase[0]);
        WriteLe(out, dstBytes, word);
        // RGB targets are complete here; the code below writes only YUV and grey planes.
        continue;
      }

      if (srcRgb) {
        uint8_t y8, u8, v8;
        RgbToYuv(*t, static_cast<uint32_t>(rgb.c[0]), static_cast<uint32_t>(rgb.c[1]),
                 static_cast<uint32_t>(rgb.c[2]), &y8, &u8, &v8);
        Y = y8;
        U = u8;
        V = v8;
      } else if (j.bAdjust) {
        // The maps are filled only when bAdjust is set and are all zero otherwise, so this lookup
        // must stay behind the flag.
        Y = t->abMapY[Y];
        U = t->abMapC[U];
        V = t->abMapC[V];
      }
      {
        const int32_t vs = static_cast<int32_t>(D.dwSubY[0]);
        uint8_t* out = a.pDst[0] + static_cast<int64_t>(ty / vs - ty0 / vs) * pitch[0] +
                       (PlaneColumnOffset(D, 0, tx) - colBase[0]);
        *out = static_cast<uint8_t>(Y);
      }
      if (!dstGrey) {
        const uint32_t c[3] = {0, U, V};
        // With sub-sampled chroma several pixels write the same sample and the last one visited
        // stays. On the chroma grid they all carry the same value, but otherwise the visiting
        // order decides the result.
        for (int p = 1; p < 3; ++p) {
          const int32_t vs = static_cast<int32_t>(D.dwSubY[p]);
          // Each coordinate is divided before subtracting, so rows change at true cell borders.
          // With vs = 2, ty0 = 3 and ty = 4 this gives 2 - 1 = 1, where (4 - 3) / 2 would give 0.
          uint8_t* out = a.pDst[p] + static_cast<int64_t>(ty / vs - ty0 / vs) * pitch[p] +
                         (PlaneColumnOffset(D, p, tx) - colBase[p]);
          *out = static_cast<uint8_t>(c[p]);
        }
      }
    }
  }
  return MPP_OK;
}

}  // namespace pp
}  // namespace zul

ZUL_CAPI MRESULT ANY_ANY_C_SLOW(zul::pp::PPKernelArgs* pArgs) {
  if (pArgs == nullptr || pArgs->pJob == nullptr) return MPP_ERR_PARAM;
  const zul::pp::PPJob& j = *pArgs->pJob;
  // A plan that does not cover the rectangle returns false, and the reference then produces all of
  // it. No plan is created here; a null pPlan simply means the reference runs.
  if (j.pPlan != nullptr && zul::pp::RunFastPlan(*j.pPlan, pArgs)) return MPP_OK;
  return zul::pp::GenericReference(pArgs);
}

// A null pointer makes this and the three rectangle helpers after it return without changing
// anything.
ZUL_API void MSwapRect(MRECT* pRect) {
  if (pRect == nullptr) return;
  const MRECT r = *pRect;
  *pRect = {r.top, r.left, r.bottom, r.right};
}

ZUL_API void RectCopy(MRECT* pDst, const MRECT* pSrc) {
  if (pDst == nullptr || pSrc == nullptr) return;
  *pDst = *pSrc;
}

ZUL_API void FlipUpDownRect(const MRECT* pBounds, MRECT* pRect) {
  if (pBounds == nullptr || pRect == nullptr) return;
  const int32_t sum = pBounds->top + pBounds->bottom;
  // The old top is saved because the new top overwrites it before the bottom is computed.
  // Exchanging the edges keeps top below bottom in value: within 0 to 100, a rectangle from 10 to
  // 30 becomes 70 to 90.
  const int32_t top = pRect->top;
  pRect->top = sum - pRect->bottom;
  pRect->bottom = sum - top;
}

ZUL_API void MFlipLeftRightRect(const MRECT* pBounds, MRECT* pRect) {
  if (pBounds == nullptr || pRect == nullptr) return;
  const int32_t sum = pBounds->left + pBounds->right;
  const int32_t left = pRect->left;
  pRect->left = sum - pRect->right;
  pRect->right = sum - left;
}

ZUL_API MDWord MGetMaskSize(MDWord dwMask) {
  MDWord n = 0;
  uint32_t m = static_cast<uint32_t>(dwMask);
  while (m != 0) {
    // Clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5 and an empty
    // mask 0. Gaps in the mask are not noticed.
    m &= m - 1;
    ++n;
  }
  return n;
}

ZUL_API MDWord MGetMaskPos(MDWord dwMask) {
  uint32_t m = static_cast<uint32_t>(dwMask);
  // An empty mask would keep the loop below running forever. The result 0 is also that of a mask
  // whose lowest bit is set.
  if (m == 0) return 0;
  MDWord n = 0;
  while ((m & 1u) == 0) {
    m >>= 1;
    ++n;
  }
  return n;
}
