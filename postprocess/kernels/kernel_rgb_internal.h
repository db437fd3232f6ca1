// The RGB-target side of the kernel template: YUV and grey sources through
// the job's packed YUV-to-RGB table, and RGB sources by mask, into 16-, 24-
// and 32-bit pixels.
//
// Like the YUV-target converter, a kernel produces exactly its rectangle and
// reads everything but its loop shape from the job: direction, plane
// layouts, sub-sampling, steps, valid rectangles, masks, dither, alpha and
// the table. Each target pixel takes the luma of its source position (the
// two bilinear passes in interpolating jobs) and the chroma sample under the
// upper row and left column of that position, uninterpolated; the bytes
// equal the generic path's wherever the packed arithmetic is in range (a
// wide job is declined).
//
// Rows are converted left to right, top to bottom in source-aligned
// coordinates. Dithering carries the dropped bits from pixel to pixel in
// that order over the whole call, starting at half of each channel's
// dropped-bit mask, exactly as the generic path does.
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_RGB_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_RGB_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "postprocess/kernels/kernel_template_internal.h"

namespace zul {
namespace pp {
namespace kern {

// True when the target is an RGB layout the packed arithmetic serves: 5- or
// 6-bit channels in 16-bit pixels, or byte-aligned 8-bit channels in 24- or
// 32-bit pixels.
inline bool PackableRgb(const PPFormat& d) {
  if (d.dwClass != kClassRgb) return false;
  const uint32_t bpp = d.dwBitsPerPixel;
  for (int c = 0; c < 3; ++c) {
    const uint32_t w = d.dwMaskWidth[c], pos = d.dwMaskPos[c];
    if (bpp == 16) {
      if ((w != 5 && w != 6) || pos + w > 16) return false;
    } else if (bpp == 24 || bpp == 32) {
      if (w != 8 || pos % 8 != 0 || pos / 8 >= bpp / 8) return false;
    } else {
      return false;
    }
  }
  return true;
}

// True when a YUV or grey source with this layout can be walked by the RGB
// converter (the generic planar classes, the packed twins, Y0 Y1 U V and
// YUV-plus-spare are left to the generic path).
inline bool WalkableYuvSource(const PPFormat& s) {
  switch (s.dwClass) {
    case kClassRgb:
    case kClassIndexed:
    case kClassY0Y1UV:
    case kClassYuvx:
    case kClassPlanarGeneric:
    case kClassPlanarGenericVFirst:
      return false;
    default:
      break;
  }
  if (s.bLumaSwapped) return false;
  const int planes = s.dwClass == kClassGrey ? 1 : 3;
  for (int p = 0; p < planes; ++p)
    if (s.dwSubX[p] == 0 || s.dwSubY[p] == 0 || s.lUnit[p] == 0) return false;
  return true;
}

// Calls stripe(xs, xe, y0, y1) over the rectangle: each stripe of columns
// for all rows, or, when dithering a rectangle wider than one stripe, every
// stripe of a row before the next row (the carries run along whole rows).
template <typename F>
void ForStripes(const MRECT& rc, bool dither, F stripe) {
  auto end = [&](int32_t xs) { return rc.right - xs > kStripe ? xs + kStripe : rc.right; };
  if (dither && rc.right - rc.left > kStripe) {
    for (int32_t y = rc.top; y < rc.bottom; ++y)
      for (int32_t xs = rc.left; xs < rc.right; xs += kStripe) stripe(xs, end(xs), y, y + 1);
    return;
  }
  for (int32_t xs = rc.left; xs < rc.right; xs += kStripe) stripe(xs, end(xs), rc.top, rc.bottom);
}

template <Resampler R, int B>
struct RgbConverter {
  static constexpr bool kBilinear = R == kResBilinear;
  static constexpr int kBand = 4;  // rows per band of a transposing walk

  const PPJob& job;
  const PPKernelArgs& a;
  TargetWalk walk;
  bool grey;
  int bytes;
  RgbPack pack;
  RgbRowConsts lanes;
  bool dither;
  int32_t drop[3];   // bits dropped per channel (0 for 8-bit channels)
  int32_t bias8[3];  // packed index of channel value 0 before the drop
  int32_t carry[3];
  mutable RowCache cache;

  explicit RgbConverter(const PPKernelArgs& args)
      : job(*args.pJob), a(args), walk(*args.pJob, args.rc, args.lDstPitch) {
    const PPFormat& d = job.dst;
    const PPTables& t = *job.pTables;
    grey = job.src.dwClass == kClassGrey;
    bytes = int(d.dwBitsPerPixel / 8);
    dither = job.bDither != 0;
    pack.y = t.pY;
    pack.u = t.pU;
    pack.v = t.pV;
    pack.line = t.bChromaLine ? t.alChromaLine : nullptr;
    uint32_t posSum = 0;
    for (int c = 0; c < 3; ++c) {
      const int32_t w = int32_t(d.dwMaskWidth[c]);
      drop[c] = 8 - w;
      bias8[c] = (bytes == 2 && w == 6) ? 1152 : 512;
      carry[c] = ((1 << drop[c]) - 1) >> 1;
      pack.shift[c] = uint32_t(20 + drop[c]);
      pack.zero[c] = bias8[c] >> drop[c];
      pack.max[c] = (1 << w) - 1;
      pack.pos[c] = d.dwMaskPos[c];
      posSum += d.dwMaskPos[c];
    }
    pack.spare = bytes == 4 ? (job.dwAlpha & 0xFFu) << (48 - posSum) : 0;
    pack.lanes = MakeRgbRowConsts(pack, bytes, &lanes) ? &lanes : nullptr;
  }

  const RowFns& Fns() const { return job.rows; }

  ptrdiff_t SrcColumn(int p, int32_t c) const {
    return ptrdiff_t(DivSub(c, int32_t(job.src.dwSubX[p]))) * job.src.lUnit[p];
  }
  const uint8_t* SrcRow(int p, int32_t r) const {
    return a.pSrc[p] + ptrdiff_t(DivSub(r, int32_t(job.src.dwSubY[p]))) * a.lSrcPitch[p];
  }

  // Chroma columns of a stripe: per pixel offsets, or a run in which pixel
  // i reads chroma sample (i + phase) >> shift from offset `first`, samples
  // `stride` bytes apart.
  struct ChromaRun {
    bool run = false;
    int shift = 0;
    int phase = 0;
    ptrdiff_t first = 0;
    ptrdiff_t stride = 0;
    int samples = 0;
  };

  static ChromaRun FindChromaRun(const ptrdiff_t* off, int n, ptrdiff_t unit) {
    ChromaRun c;
    c.first = off[0];
    c.stride = unit;
    for (int shift = 0; shift < 2; ++shift) {
      for (int phase = 0; phase <= shift; ++phase) {
        bool ok = true;
        for (int i = 1; i < n && ok; ++i) ok = off[i] == off[0] + ((i + phase) >> shift) * unit;
        if (ok) {
          c.run = true;
          c.shift = shift;
          c.phase = phase;
          c.samples = ((n - 1 + phase) >> shift) + 1;
          return c;
        }
      }
    }
    return c;
  }

  void Run() {
    if (!kBilinear && !dither && walk.colStep[0] == bytes && RunInPlace()) return;
    ForStripes(a.rc, job.bDither != 0, [&](int32_t xs, int32_t xe, int32_t y0, int32_t y1) {
      Stripe(xs, xe, y0, y1);
    });
  }

  // A stripe whose rows convert straight from the source planes into the
  // target: luma columns one by one from `luma`, chroma columns a run read
  // in place.
  struct InPlace {
    int32_t xs, xe;
    ptrdiff_t luma;
    ChromaRun chroma;
  };

  bool InPlaceStripe(int32_t xs, int32_t xe, bool interleaved, InPlace* st) const {
    const int n = xe - xs;
    ptrdiff_t offY[kStripe];
    ptrdiff_t offC[kStripe];
    for (int i = 0; i < n; ++i) {
      const PPSample t = AxisSample(job.axLumaX, xs + i);
      offY[i] = SrcColumn(0, t.lIndex0);
      offC[i] = grey ? 0 : SrcColumn(1, t.lIndex0);
    }
    if (n <= 0 || RunStride(offY, n) != 1) return false;
    st->xs = xs;
    st->xe = xe;
    st->luma = offY[0];
    if (grey) return true;
    st->chroma = FindChromaRun(offC, n, job.src.lUnit[1]);
    const ChromaRun& c = st->chroma;
    return c.run && (c.stride == 1 || (c.stride == 2 && c.shift == 1 && interleaved));
  }

  // Every row of the rectangle across all its stripes before the next row
  // (two rows at once where they share a chroma row), so that rows are read
  // and written in one pass. False, with nothing written, when a stripe
  // cannot be converted in place.
  bool RunInPlace() {
    constexpr int kMaxStripes = 8;
    InPlace st[kMaxStripes];
    int count = 0;
    const bool interleaved = a.lSrcPitch[1] == a.lSrcPitch[2] &&
                             (a.pSrc[1] - a.pSrc[2] == 1 || a.pSrc[2] - a.pSrc[1] == 1);
    const MRECT& rc = a.rc;
    for (int32_t xs = rc.left; xs < rc.right; xs += kStripe) {
      const int32_t xe = rc.right - xs > kStripe ? xs + kStripe : rc.right;
      if (count == kMaxStripes || !InPlaceStripe(xs, xe, interleaved, &st[count])) return false;
      // A stripe that continues the last one's runs joins it.
      if (count > 0 && !grey) {
        InPlace& last = st[count - 1];
        const ChromaRun& c = st[count].chroma;
        ChromaRun& l = last.chroma;
        const int32_t gap = xs - last.xs;
        if (st[count].luma == last.luma + gap && c.shift == l.shift && c.stride == l.stride &&
            c.phase == ((gap + l.phase) & ((1 << l.shift) - 1)) &&
            c.first == l.first + ((gap + l.phase) >> l.shift) * l.stride) {
          last.xe = xe;
          l.samples = ((xe - last.xs - 1 + l.phase) >> l.shift) + 1;
          continue;
        }
      }
      ++count;
    }
    uint8_t grey128[kStripe];
    if (grey) std::memset(grey128, 128, sizeof(grey128));
    const ptrdiff_t rs = walk.rowStep[0];
    for (int32_t y = rc.top; y < rc.bottom;) {
      const int rows = rc.bottom - y >= 2 ? 2 : 1;
      const uint8_t* luma[2];
      const uint8_t* su[2];
      const uint8_t* sv[2];
      for (int r = 0; r < rows; ++r) {
        const int32_t row = AxisSample(job.axLumaY, y + r).lIndex0;
        luma[r] = SrcRow(0, row);
        su[r] = grey ? grey128 : SrcRow(1, row);
        sv[r] = grey ? grey128 : SrcRow(2, row);
      }
      const int pair = rows == 2 && su[0] == su[1] && sv[0] == sv[1] ? 2 : 1;
      uint8_t* d = a.pDst[0] + ptrdiff_t(y - rc.top) * rs;
      for (int r = 0; r < rows; r += pair) {
        for (int k = 0; k < count; ++k) {
          const InPlace& s = st[k];
          const ChromaRun& c = s.chroma;
          uint8_t* out[2];
          const uint8_t* yp[2];
          for (int j = 0; j < pair; ++j) {
            out[j] = d + (r + j) * rs + ptrdiff_t(s.xs - rc.left) * bytes;
            yp[j] = luma[r + j] + s.luma;
          }
          const ptrdiff_t first = grey ? 0 : c.first;
          YuvToRgbRows(out, yp, pair, su[r] + first, sv[r] + first, grey ? 1 : int(c.stride),
                       grey ? 0 : c.shift, grey ? 0 : c.phase, s.xe - s.xs, bytes, pack, Fns());
        }
      }
      y += rows;
    }
    return true;
  }

  void Stripe(int32_t xs, int32_t xe, int32_t y0, int32_t y1) {
    const int n = xe - xs;
    cache.Reset();
    ptrdiff_t offY[kStripe];
    ptrdiff_t offY2[kBilinear ? kStripe : 1];
    int32_t fx[kBilinear ? kStripe : 1];
    ptrdiff_t offC[kStripe];
    for (int i = 0; i < n; ++i) {
      const PPSample t = AxisSample(job.axLumaX, xs + i);
      offY[i] = SrcColumn(0, t.lIndex0);
      if (kBilinear) {
        offY2[i] = SrcColumn(0, t.lIndex1);
        fx[i] = int32_t(t.dwWeight);
      }
      offC[i] = grey ? 0 : SrcColumn(1, t.lIndex0);
    }
    const ptrdiff_t lumaStride = kBilinear ? 0 : RunStride(offY, n);
    const ChromaRun cr = grey ? ChromaRun{} : FindChromaRun(offC, n, job.src.lUnit[1]);
    // Window groups (SSSE3) for the luma taps of bilinear rows and for
    // chroma columns that are not a run; null: sample by sample.
    GatherGroup taps[2][kBilinear ? kStripe / 16 : 1];
    GatherGroup chromaGroups[kStripe / 16];
    cache.g0 = cache.g1 = nullptr;
    if (kBilinear && Fns().blendGroups != nullptr) {
      const ptrdiff_t last = SrcColumn(0, job.src.lWidth - 1);
      if (BuildGatherGroups(offY, n, last, taps[0]) > 0 &&
          BuildGatherGroups(offY2, n, last, taps[1]) > 0) {
        cache.g0 = taps[0];
        cache.g1 = taps[1];
      }
    }
    const GatherGroup* gatherC = nullptr;
    if (!grey && !cr.run && Fns().gatherGroups != nullptr &&
        BuildGatherGroups(offC, n, SrcColumn(1, job.src.lWidth - 1), chromaGroups) > 0)
      gatherC = chromaGroups;

    uint8_t yb[kBand][kStripe];
    uint8_t ub[kStripe];
    uint8_t vb[kStripe];
    if (grey) {
      std::memset(ub, 128, size_t(n));
      std::memset(vb, 128, size_t(n));
    }
    // Transposing walks convert a band of rows, then write each target row's
    // run of band pixels at once; other walks that do not run along memory
    // convert rows and place their pixels. Rows that share a chroma row are
    // converted together.
    const ptrdiff_t cs = walk.colStep[0], rs = walk.rowStep[0];
    const bool band = !dither && cs != bytes && (rs == bytes || rs == -bytes);
    uint8_t words[kBand][kStripe * 4];
    // The chroma rows last copied into ub and vb.
    const uint8_t* copied[2] = {nullptr, nullptr};
    for (int32_t y = y0; y < y1;) {
      const int rows = band ? (y1 - y >= kBand ? kBand : 1) : (!dither && y1 - y >= 2 ? 2 : 1);
      uint8_t* d = a.pDst[0] + ptrdiff_t(y - a.rc.top) * rs + ptrdiff_t(xs - a.rc.left) * cs;
      const uint8_t* yp[kBand];
      const uint8_t* su[kBand];
      const uint8_t* sv[kBand];
      for (int r = 0; r < rows; ++r) {
        const PPSample t = AxisSample(job.axLumaY, y + r);
        const uint8_t* row = SrcRow(0, t.lIndex0);
        yp[r] = yb[r];
        if (kBilinear) {
          CachedBilinearRow(cache, yb[r], 1, row, SrcRow(0, t.lIndex1), offY, offY2, fx,
                            int32_t(t.dwWeight), n, Fns());
        } else if (lumaStride == 1) {
          yp[r] = row + offY[0];
        } else if (lumaStride != 0) {
          StridedCopy(yb[r], 1, row + offY[0], lumaStride, n, Fns());
        } else {
          GatherRow(yb[r], 1, row, offY, n);
        }
        su[r] = grey ? ub : SrcRow(1, t.lIndex0);
        sv[r] = grey ? vb : SrcRow(2, t.lIndex0);
      }
      for (int r = 0; r < rows;) {
        const int pair = r + 1 < rows && su[r + 1] == su[r] && sv[r + 1] == sv[r] ? 2 : 1;
        // The chroma run: in place (unit samples, or the two bytes of an
        // interleaved pair), else copied or gathered once per chroma row.
        const uint8_t* up = ub;
        const uint8_t* vp = vb;
        int stride = 1, shift = 0, phase = 0;
        if (!grey) {
          const bool interleaved = su[r] - sv[r] == 1 || sv[r] - su[r] == 1;
          const bool fresh = su[r] != copied[0] || sv[r] != copied[1];
          if (cr.run) {
            shift = cr.shift;
            phase = cr.phase;
            if (cr.stride == 1 || (cr.stride == 2 && cr.shift == 1 && interleaved)) {
              up = su[r] + cr.first;
              vp = sv[r] + cr.first;
              stride = int(cr.stride);
            } else if (fresh) {
              StridedCopy(ub, 1, su[r] + cr.first, cr.stride, cr.samples, Fns());
              StridedCopy(vb, 1, sv[r] + cr.first, cr.stride, cr.samples, Fns());
            }
          } else if (fresh) {
            GatherUnitRow(ub, su[r], offC, gatherC, n, Fns());
            GatherUnitRow(vb, sv[r], offC, gatherC, n, Fns());
          }
          if (up == ub) {
            copied[0] = su[r];
            copied[1] = sv[r];
          }
        }
        if (dither) {
          DitherRow(d + r * rs, yp[r], up, vp, stride, shift, phase, n);
        } else {
          uint8_t* out[2];
          for (int j = 0; j < pair; ++j) out[j] = cs == bytes ? d + (r + j) * rs : words[r + j];
          YuvToRgbRows(out, yp + r, pair, up, vp, stride, shift, phase, n, bytes, pack, Fns());
        }
        r += pair;
      }
      if (!dither && cs != bytes) {
        switch (bytes) {
          case 2: PlacePixels<2>(d, cs, rs, words, rows, n); break;
          case 3: PlacePixels<3>(d, cs, rs, words, rows, n); break;
          default:
            if (rows == 4 && (rs == 4 || rs == -4)) {
              const uint8_t* band4[4] = {words[0], words[1], words[2], words[3]};
              TransposeWords4(d, cs, rs, band4, n, Fns());
            } else {
              PlacePixels<4>(d, cs, rs, words, rows, n);
            }
            break;
        }
      }
      y += rows;
    }
  }

  // Pixel i of band row r from words[r] to d + i x cs + r x rs.
  template <int N>
  static void PlacePixels(uint8_t* d, ptrdiff_t cs, ptrdiff_t rs, const uint8_t (*words)[kStripe * 4],
                          int rows, int n) {
    for (int i = 0; i < n; ++i) {
      uint8_t* q = d + i * cs;
      for (int r = 0; r < rows; ++r) std::memcpy(q + r * rs, words[r] + i * N, N);
    }
  }

  // The serial dithering pass: the 8-bit-scale value of each channel plus
  // the carry, the carry its dropped bits, the rest clamped.
  void DitherRow(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                 ptrdiff_t stride, int shift, int phase, int n) {
    const ptrdiff_t cs = walk.colStep[0];
    for (int i = 0; i < n; ++i) {
      const ptrdiff_t k = ptrdiff_t((i + phase) >> shift) * stride;
      const uint32_t yt = pack.y[y[i]], ut = pack.u[u[k]], vt = pack.v[v[k]];
      const uint32_t sum[3] = {vt + yt, ((ut + vt) << 16) + yt, ut + yt};
      uint32_t w = pack.spare;
      for (int c = 0; c < 3; ++c) {
        int32_t x = int32_t(sum[c] >> 20) - bias8[c];
        if (drop[c] > 0) {
          x += carry[c];
          carry[c] = x & ((1 << drop[c]) - 1);
          x >>= drop[c];
        }
        x = x < 0 ? 0 : (x > pack.max[c] ? pack.max[c] : x);
        w |= uint32_t(x) << pack.pos[c];
      }
      StoreWord(d + i * cs, bytes, w);
    }
  }
};


// RGB sources into an RGB target: each channel moved by mask, left-aligned
// to 8 bits, interpolated (bilinear jobs: all channels, then converted),
// truncated to the target width or dithered; 32-bit targets take the
// source's spare byte (upper-left pixel) when it has one, else the alpha.
template <Resampler R, int B>
struct RgbToRgbConverter {
  static constexpr bool kBilinear = R == kResBilinear;

  const PPJob& job;
  const PPKernelArgs& a;
  TargetWalk walk;
  int srcBytes, bytes;
  // Source channels: byte index (8-bit channels) or position and width in
  // a 16-bit word.
  bool srcWords;
  uint32_t srcIndex[3], srcPos[3], srcWidth[3];
  int32_t srcSpare;  // byte index of the source's spare byte, or -1
  uint32_t pos[3];
  int32_t drop[3];
  int32_t carry[3];
  int32_t sparePos;  // bit of the target's spare byte, or -1
  uint32_t alpha;

  explicit RgbToRgbConverter(const PPKernelArgs& args)
      : job(*args.pJob), a(args), walk(*args.pJob, args.rc, args.lDstPitch) {
    const PPFormat& s = job.src;
    const PPFormat& d = job.dst;
    srcBytes = int(s.dwBitsPerPixel / 8);
    bytes = int(d.dwBitsPerPixel / 8);
    srcWords = srcBytes == 2;
    uint32_t srcSum = 0, dstSum = 0;
    for (int c = 0; c < 3; ++c) {
      srcPos[c] = s.dwMaskPos[c];
      srcWidth[c] = s.dwMaskWidth[c];
      srcIndex[c] = s.dwMaskPos[c] / 8;
      srcSum += s.dwMaskPos[c];
      pos[c] = d.dwMaskPos[c];
      drop[c] = 8 - int32_t(d.dwMaskWidth[c]);
      carry[c] = ((1 << drop[c]) - 1) >> 1;
      dstSum += d.dwMaskPos[c];
    }
    srcSpare = srcBytes == 4 ? int32_t((48 - srcSum) / 8) : -1;
    sparePos = bytes == 4 ? int32_t(48 - dstSum) : -1;
    alpha = job.dwAlpha & 0xFFu;
  }

  const RowFns& Fns() const { return job.rows; }

  // Channel c of the pixel at p, left-aligned to 8 bits.
  uint32_t Channel(const uint8_t* p, int c) const {
    if (!srcWords) return p[srcIndex[c]];
    const uint32_t w = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    return ((w >> srcPos[c]) & ((1u << srcWidth[c]) - 1u)) << (8 - srcWidth[c]);
  }

  void Run() {
    if (!kBilinear && srcBytes > 2 && bytes > 2 && walk.colStep[0] == bytes && RunInPlace()) return;
    ForStripes(a.rc, job.bDither != 0, [&](int32_t xs, int32_t xe, int32_t y0, int32_t y1) {
      Stripe(xs, xe, y0, y1);
    });
  }

  // The bytes of each target byte (ShuffleBytes' m): a channel's source
  // byte, the source's spare byte or the alpha.
  void ByteMap(uint8_t* m) const {
    for (int j = 0; j < 4; ++j) m[j] = kAlphaByte;
    for (int c = 0; c < 3; ++c) m[pos[c] / 8] = uint8_t(srcIndex[c]);
    if (sparePos >= 0 && srcSpare >= 0) m[sparePos / 8] = uint8_t(srcSpare);
  }

  // Unit-run source columns of 8-bit channels into a target running along
  // memory: every row of the rectangle across all its stripes before the
  // next row. False, with nothing written, when a stripe's columns are not
  // a unit run.
  bool RunInPlace() {
    constexpr int kMaxStripes = 8;
    ptrdiff_t first[kMaxStripes];
    int count = 0;
    const MRECT& rc = a.rc;
    for (int32_t xs = rc.left; xs < rc.right; xs += kStripe, ++count) {
      const int n = rc.right - xs > kStripe ? kStripe : rc.right - xs;
      ptrdiff_t off[kStripe];
      for (int i = 0; i < n; ++i) off[i] = ptrdiff_t(AxisSample(job.axLumaX, xs + i).lIndex0) * srcBytes;
      if (count == kMaxStripes || RunStride(off, n) != srcBytes) return false;
      first[count] = off[0];
    }
    // One run over the whole width when the stripes' runs continue.
    int runs = 1;
    for (int k = 1; k < count; ++k)
      if (first[k] != first[0] + ptrdiff_t(k) * kStripe * srcBytes) runs = count;
    uint8_t m[4];
    ByteMap(m);
    for (int32_t y = rc.top; y < rc.bottom; ++y) {
      const uint8_t* s =
          a.pSrc[0] + ptrdiff_t(AxisSample(job.axLumaY, y).lIndex0) * a.lSrcPitch[0];
      uint8_t* d = a.pDst[0] + ptrdiff_t(y - rc.top) * walk.rowStep[0];
      for (int k = 0; k < runs; ++k) {
        const int32_t xs = rc.left + k * kStripe;
        const int n = runs == 1 ? rc.right - rc.left : (rc.right - xs > kStripe ? kStripe : rc.right - xs);
        ShuffleBytes(d + ptrdiff_t(k) * kStripe * bytes, bytes, s + first[k], srcBytes, m,
                     uint8_t(alpha), n, Fns());
      }
    }
    return true;
  }

  // Source columns in a unit run of 8-bit channels into 8-bit channels:
  // whole rows rearranged by ShuffleBytes. Transposing 32-bit targets take
  // bands of four rows through TransposeWords4 (straight from the source
  // when the layouts are the same).
  void ByteRows(int32_t xs, int n, ptrdiff_t first, int32_t y0, int32_t y1) {
    uint8_t m[4];
    ByteMap(m);
    const bool same = srcBytes == bytes && m[0] == 0 && m[1] == 1 && m[2] == 2 &&
                      (bytes == 3 || m[3] == 3);
    const ptrdiff_t cs = walk.colStep[0], rs = walk.rowStep[0];
    const bool band = bytes == 4 && cs != bytes && (rs == 4 || rs == -4);
    uint8_t words[4][kStripe * 4];
    for (int32_t y = y0; y < y1;) {
      const int rows = band && y1 - y >= 4 ? 4 : 1;
      uint8_t* d = a.pDst[0] + ptrdiff_t(y - a.rc.top) * rs + ptrdiff_t(xs - a.rc.left) * cs;
      const uint8_t* out[4];
      for (int r = 0; r < rows; ++r) {
        const uint8_t* s =
            a.pSrc[0] + ptrdiff_t(AxisSample(job.axLumaY, y + r).lIndex0) * a.lSrcPitch[0] + first;
        if (same && cs != bytes) {
          out[r] = s;
          continue;
        }
        uint8_t* t = cs == bytes ? d + r * rs : words[r];
        ShuffleBytes(t, bytes, s, srcBytes, m, uint8_t(alpha), n, Fns());
        out[r] = t;
      }
      if (rows == 4) {
        TransposeWords4(d, cs, rs, out, n, Fns());
      } else if (cs != bytes) {
        for (int i = 0; i < n; ++i) std::memcpy(d + i * cs, out[0] + i * bytes, size_t(bytes));
      }
      y += rows;
    }
  }

  void Stripe(int32_t xs, int32_t xe, int32_t y0, int32_t y1) {
    const int n = xe - xs;
    ptrdiff_t off0[kStripe];
    ptrdiff_t off1[kBilinear ? kStripe : 1];
    int32_t fx[kBilinear ? kStripe : 1];
    for (int i = 0; i < n; ++i) {
      const PPSample t = AxisSample(job.axLumaX, xs + i);
      off0[i] = ptrdiff_t(t.lIndex0) * srcBytes;
      if (kBilinear) {
        off1[i] = ptrdiff_t(t.lIndex1) * srcBytes;
        fx[i] = int32_t(t.dwWeight);
      }
    }
    if (!kBilinear && srcBytes > 2 && bytes > 2 && RunStride(off0, n) == srcBytes) {
      ByteRows(xs, n, off0[0], y0, y1);
      return;
    }
    uint8_t ch[3][kStripe];
    uint8_t spare[kStripe];
    const ptrdiff_t cs = walk.colStep[0];
    for (int32_t y = y0; y < y1; ++y) {
      const PPSample t = AxisSample(job.axLumaY, y);
      const uint8_t* up = a.pSrc[0] + ptrdiff_t(t.lIndex0) * a.lSrcPitch[0];
      const uint8_t* lo = a.pSrc[0] + ptrdiff_t(t.lIndex1) * a.lSrcPitch[0];
      const int32_t fy = int32_t(t.dwWeight);
      for (int i = 0; i < n; ++i) {
        const uint8_t* p00 = up + off0[i];
        for (int c = 0; c < 3; ++c) {
          int32_t v = int32_t(Channel(p00, c));
          if (kBilinear) {
            v = Lerp8(v, int32_t(Channel(up + off1[i], c)), fx[i]);
            if (fy != 0) {
              const int32_t lower =
                  Lerp8(int32_t(Channel(lo + off0[i], c)), int32_t(Channel(lo + off1[i], c)), fx[i]);
              v = Lerp8(v, lower, fy);
            }
          }
          ch[c][i] = uint8_t(v);
        }
        spare[i] = srcSpare >= 0 ? p00[srcSpare] : uint8_t(alpha);
      }
      uint8_t* d = a.pDst[0] + ptrdiff_t(y - a.rc.top) * walk.rowStep[0] +
                   ptrdiff_t(xs - a.rc.left) * cs;
      for (int i = 0; i < n; ++i) {
        uint32_t w = sparePos >= 0 ? uint32_t(spare[i]) << sparePos : 0;
        for (int c = 0; c < 3; ++c) {
          int32_t v = ch[c][i];
          if (drop[c] > 0) {
            if (job.bDither) {
              v += carry[c];
              carry[c] = v & ((1 << drop[c]) - 1);
              if (v > 255) v = 255;
            }
            v >>= drop[c];
          }
          w |= uint32_t(v) << pos[c];
        }
        StoreWord(d + i * cs, bytes, w);
      }
    }
  }
};

// YUV, grey or RGB sources into an RGB target; 3 (nothing written) for a job
// these converters do not serve.
template <SrcKind S, Resampler R, Orientation O, int B>
MRESULT ConvertToRgb(PPKernelArgs* args) {
  const PPJob& j = *args->pJob;
  if (!PackableRgb(j.dst)) return MPP_ERR_FORMAT;
  if constexpr (S == kSrcRgb) {
    if (j.dwKind != kKindRgbToRgb || !PackableRgb(j.src)) return MPP_ERR_FORMAT;
  } else {
    static_assert(S == kSrcYuv || S == kSrcGrey, "YUV, grey and RGB sources");
    if (j.dwKind != kKindYuvToRgb || j.pTables == nullptr || j.bWide || !WalkableYuvSource(j.src) ||
        (S == kSrcGrey && j.src.dwClass != kClassGrey))
      return MPP_ERR_FORMAT;
  }
  if (args->rc.right <= args->rc.left || args->rc.bottom <= args->rc.top) return MPP_OK;
  if constexpr (S == kSrcRgb) {
    RgbToRgbConverter<R, B>(*args).Run();
  } else {
    RgbConverter<R, B>(*args).Run();
  }
  return MPP_OK;
}

}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_RGB_INTERNAL_H
