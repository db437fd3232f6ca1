// Instruction-set forms of the engine's row primitives (rows_internal.h).
// Each produces exactly the bytes of its portable form and returns how many
// samples it handled (whole vectors); the caller finishes the rest. A job
// reaches them only through its RowFns table, filled from its instruction
// sets at creation.
#ifndef ZUL_POSTPROCESS_ROWS_ROWS_SIMD_INTERNAL_H
#define ZUL_POSTPROCESS_ROWS_ROWS_SIMD_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "platform/simd_target_internal.h"

// The x86 forms are built on every x86 target; other targets build none.
#if defined(__x86_64__) || defined(__i386__)
#define ZUL_PP_X86 1
#else
#define ZUL_PP_X86 0
#endif

namespace zul {
namespace pp {

// Sixteen consecutive entries of a column table picked from one or two
// 32-byte windows of a row (BuildGatherGroups): the shuffles that pick them
// from the first and second half of window 0 (masks 0, 1) and of window 1
// (masks 2, 3; 0x80: not from there).
struct GatherGroup {
  uint8_t mask[4][16];
  int32_t base[2];  // window starts (equal for one window)
  int32_t ok;       // 0: the entries do not fit; 1: one window; 2: two
};

// The scalars of the 16-bit-lane YUV-to-RGB rows (rows_rgb_simd_internal.h)
// for a table and a pixel size of 2, 3 or 4 bytes.
struct RgbRowConsts {
  int bytes;
  uint16_t klo, khi;  // Y table entry 1, low and high half
  // U high, U low, V high, V low: A less the centring x 4096, and the
  // pmaddwd pair (c mod 128, c div 128) as low and high word.
  int32_t a[4];
  uint32_t c[4];
  int16_t zg;         // the centring of V low (green's zero << (shift - 16))
  int shift[3];       // shift - 16
  int16_t max[3];
  int pos[3];
  uint8_t spare;      // 32-bit pixels: the spare byte
  // Bytes of four pixels made as blue, green, red, spare to the target's
  // order (24-bit: packed into the first 12 bytes); `reorder` when that is
  // not the identity.
  uint8_t order[16];
  bool reorder;
};

// The packed YUV-to-RGB arithmetic of a job with an RGB target of 8-bit
// channels in 24- or 32-bit pixels or 5- and 6-bit channels in 16-bit
// pixels. With Yt, Ut, Vt the packed table entries (32-bit unsigned,
// wrapping), the channel sums are red Vt + Yt, green ((Ut + Vt) << 16) + Yt
// and blue Ut + Yt; channel c of the target is
//   clamp((sum >> shift[c]) - zero[c], 0, max[c]) << pos[c],
// which equals the job's clamp tables wherever its arithmetic is in range
// (the jobs the kernels take: there every sum lies in its clamp block,
// below 1280 << 20, which the vector rows rely on).
// `spare` is OR'ed into every word. `line` (or null): the halves of the U
// and V entries as floor((A + i x c) / 4096) in 32 bits, {A, c} of U high,
// U low, V high, V low.
struct RgbPack {
  const uint32_t* y;
  const uint32_t* u;
  const uint32_t* v;
  const int32_t (*line)[2];
  uint32_t shift[3];  // red, green, blue
  int32_t zero[3];
  int32_t max[3];
  uint32_t pos[3];
  uint32_t spare;
  // The vector rows' constants for the pixel size the pack serves
  // (MakeRgbRowConsts), or null: portable rows only.
  const RgbRowConsts* lanes;
};

// The pshufb mask and alpha bytes of ShuffleBytes for four pixels.
inline void MakeShuffle(int db, int sb, const uint8_t* m, uint8_t alpha, uint8_t* mask,
                        uint8_t* fill) {
  for (int k = 0; k < 16; ++k) {
    const int px = k / db, j = k % db;
    const bool in = px < 4, a = in && m[j] == 0xFF;
    mask[k] = in && !a ? uint8_t(px * sb + m[j]) : 0x80;
    fill[k] = a ? alpha : 0;
  }
}

// False when the rows cannot reproduce the table: no linear chroma form,
// or entry halves or coefficients outside the 16-bit forms.
inline bool MakeRgbRowConsts(const RgbPack& p, int bytes, RgbRowConsts* k) {
  if (p.line == nullptr || bytes < 2 || bytes > 4) return false;
  k->bytes = bytes;
  const uint32_t ym = p.y[1];
  if (p.y[255] != 255u * ym) return false;
  k->klo = uint16_t(ym);
  k->khi = uint16_t(ym >> 16);
  int64_t z16[3];
  uint32_t posSum = 0;
  for (int c = 0; c < 3; ++c) {
    // 8-bit channels shift by 20; 5- and 6-bit ones by 23 and 22.
    if (bytes == 2 ? (p.shift[c] < 22 || p.shift[c] > 23) : p.shift[c] != 20) return false;
    k->shift[c] = int(p.shift[c]) - 16;
    z16[c] = int64_t(p.zero[c]) << k->shift[c];
    k->max[c] = int16_t(p.max[c]);
    k->pos[c] = int(p.pos[c]);
    posSum += p.pos[c];
  }
  // Centred so that the halves are the red and blue halves less their zero
  // and the V low half less green's.
  const int64_t centre[4] = {z16[2], 0, z16[0], z16[1]};
  for (int h = 0; h < 4; ++h) {
    const int64_t a = int64_t(p.line[h][0]) - centre[h] * 4096, c = p.line[h][1];
    for (int64_t i = 0; i < 256; i += 255) {
      const int64_t x = a + i * c;
      if (x < INT32_MIN || x > INT32_MAX || (x >> 12) < INT16_MIN || (x >> 12) > INT16_MAX)
        return false;
    }
    const int64_t lo = ((c % 128) + 128) % 128, hi = (c - lo) / 128;
    if (hi < INT16_MIN || hi > INT16_MAX || a < INT32_MIN || a > INT32_MAX) return false;
    k->a[h] = int32_t(a);
    k->c[h] = uint32_t(lo) | (uint32_t(uint16_t(hi)) << 16);
  }
  k->zg = int16_t(z16[1]);
  k->spare = bytes == 4 ? uint8_t(p.spare >> (48 - posSum)) : 0;
  // Slot of each target byte in blue, green, red, spare order.
  int slot[4] = {3, 3, 3, 3};
  if (bytes > 2)
    for (int c = 0; c < 3; ++c) slot[p.pos[c] / 8] = 2 - c;
  k->reorder = bytes == 3;
  for (int i = 0; i < 16; ++i) {
    const int px = bytes == 3 ? i / 3 : i / 4, j = bytes == 3 ? i % 3 : i % 4;
    k->order[i] = bytes == 3 && i >= 12 ? 0x80 : uint8_t(4 * px + slot[j]);
    k->reorder = k->reorder || k->order[i] != i;
  }
  return true;
}

#if ZUL_PP_X86
namespace sse2 {
// Eight source rows written transposed, step +1 or -1 (TransposeRows).
int TransposeRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                   ptrdiff_t step);
// Sixteen source rows written transposed, step +1 or -1 (TransposeRows).
int TransposeRows16(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                    ptrdiff_t step);
// Eight rows of two planes written transposed as byte pairs, step +2 or -2
// (TransposeRowPairs).
int TransposeRowPairs8(const uint8_t* const* a, const uint8_t* const* b, int n, uint8_t* p,
                       ptrdiff_t colStep, ptrdiff_t step);
// Eight rows of byte pairs written transposed as pairs, step +2 or -2, the
// two bytes exchanged when `swap` (TransposePairRows).
int TransposePairRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                       ptrdiff_t step, bool swap);
// Eight rows of byte pairs split into two planes written transposed, step
// +1 or -1 (TransposeSplitRows).
int TransposeSplitRows8(const uint8_t* const* s, int n, uint8_t* pa, ptrdiff_t colStepA,
                        uint8_t* pb, ptrdiff_t colStepB, ptrdiff_t step);
// Eight source rows (four cells) written transposed into YUYV target rows,
// step +2 or -2 (the kernel template's TransposedYuyv).
int TransposeYuyv8(const uint8_t* const* s, const uint8_t* const* u, const uint8_t* const* v,
                   int n, uint8_t* p, ptrdiff_t colStep, ptrdiff_t step);
// Four rows of words written transposed, four columns per step
// (TransposeWords4).
int TransposeWords4(uint8_t* p, ptrdiff_t colStep, ptrdiff_t step, const uint8_t* const* s, int n);
// d[2i] = a[i], d[2i + 1] = b[i] (InterleavePair with unit strides).
int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n);
// a[i] = s[2i], b[i] = s[2i + 1] (SplitPair with unit strides).
int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n);
// out[i] = Lerp8(row[o0[i]], row[o1[i]], fx[i]) (HorizontalRun).
int HorizontalPass(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0, const ptrdiff_t* o1,
                   const int32_t* fx, int n);
// d[i] = Lerp8(top[i], bottom[i], fy) (VerticalRun).
int VerticalPass(uint8_t* d, const uint8_t* top, const uint8_t* bottom, int32_t fy, int n);
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
}  // namespace sse2

namespace ssse3 {
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
// d[i] = s[off[i]] for whole groups of sixteen (GatherUnitRow): groups
// marked in `g` read one 32-byte window with two shuffles, the others
// sample by sample.
int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off, const GatherGroup* g, int n);
// Bilinear samples for whole groups of sixteen (BlendWindows), up to the
// first group whose taps g0 or g1 do not fit their windows.
int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n);
// Whole steps of YuvToRgbRows (rows_rgb_simd_internal.h): 16 pixels.
int YuvToRgb(uint8_t* const* d, const uint8_t* const* y, int rows, const uint8_t* u,
             const uint8_t* v, int chromaStride, int chromaShift, int n, int bytes,
             const RgbPack& p);
// Whole steps of ShuffleBytes: four pixels, while the step's 16-byte loads
// and stores of 3-byte pixels stay inside the run.
int ShuffleBytes(uint8_t* d, int db, const uint8_t* s, int sb, const uint8_t* m, uint8_t alpha,
                 int n);
}  // namespace ssse3

namespace avx2 {
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
// d[2i] = a[i], d[2i + 1] = b[i] (InterleavePair with unit strides).
int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n);
// a[i] = s[2i], b[i] = s[2i + 1] (SplitPair with unit strides).
int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n);
// Whole Y U Y V groups of n pixels (PackYuyv); pixel counts in multiples
// of 32.
int PackYuyv(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
// ssse3::GatherGroups, two marked groups per step.
int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off, const GatherGroup* g, int n);
// ssse3::BlendGroups, two groups per step.
int BlendGroups(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n);
// Bilinear samples through sample indices with 4-byte gathers (BlendTaps):
// every tap must allow a 4-byte read at a + i0[c] and b + i0[c], and its
// second sample is the next one (or has weight 0).
int BlendTaps(const uint8_t* a, const uint8_t* b, const int32_t* i0, const uint32_t* w,
              uint32_t fy, int n, uint8_t* out);
// Whole steps of YuvToRgbRows (rows_rgb_simd_internal.h): 32 pixels.
int YuvToRgb(uint8_t* const* d, const uint8_t* const* y, int rows, const uint8_t* u,
             const uint8_t* v, int chromaStride, int chromaShift, int n, int bytes,
             const RgbPack& p);
// Whole steps of ShuffleBytes: eight pixels, while the step's 16-byte loads
// and stores of 3-byte pixels stay inside the run.
int ShuffleBytes(uint8_t* d, int db, const uint8_t* s, int sb, const uint8_t* m, uint8_t alpha,
                 int n);
}  // namespace avx2
#endif  // ZUL_PP_X86

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_ROWS_ROWS_SIMD_INTERNAL_H
