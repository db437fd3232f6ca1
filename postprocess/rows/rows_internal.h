// The engine's row primitives, shared by the conversion kernels and the
// generic path's fast plans: a run of samples moved, interleaved, split,
// transposed or blended. Each has one portable form here that defines its
// bytes; the instruction-set forms (rows_simd_internal.h) do whole vectors
// and are reached through the job's RowFns table, the portable form doing
// the rest. The common stride pairs get fixed-stride loops the compiler can
// vectorise; the others a plain strided loop.
#ifndef ZUL_POSTPROCESS_ROWS_ROWS_INTERNAL_H
#define ZUL_POSTPROCESS_ROWS_ROWS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "postprocess/rows/rows_simd_internal.h"

namespace zul {
namespace pp {

// The instruction-set rows a job may use, chosen once when the job is made
// (SelectRowFns, from the job's CpuFeature bits). A null entry leaves the
// whole run to the portable loop.
struct RowFns {
  int (*reverseCopy)(uint8_t* d, const uint8_t* s, int n);
  int (*interleavePairs)(uint8_t* d, const uint8_t* a, const uint8_t* b, int n);
  int (*splitPairs)(uint8_t* a, uint8_t* b, const uint8_t* s, int n);
  int (*packYuyv)(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
  int (*transposeRows8)(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                        ptrdiff_t step);
  int (*transposeRows16)(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                         ptrdiff_t step);
  int (*transposeRowPairs8)(const uint8_t* const* a, const uint8_t* const* b, int n, uint8_t* p,
                            ptrdiff_t colStep, ptrdiff_t step);
  int (*transposePairRows8)(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                            ptrdiff_t step, bool swap);
  int (*transposeSplitRows8)(const uint8_t* const* s, int n, uint8_t* pa, ptrdiff_t colStepA,
                             uint8_t* pb, ptrdiff_t colStepB, ptrdiff_t step);
  int (*transposeYuyv8)(const uint8_t* const* s, const uint8_t* const* u,
                        const uint8_t* const* v, int n, uint8_t* p, ptrdiff_t colStep,
                        ptrdiff_t step);
  int (*horizontalPass)(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0,
                        const ptrdiff_t* o1, const int32_t* fx, int n);
  int (*verticalPass)(uint8_t* d, const uint8_t* top, const uint8_t* bottom, int32_t fy, int n);
  // Window rows: worth building GatherGroups only when these are set.
  int (*gatherGroups)(uint8_t* d, const uint8_t* s, const ptrdiff_t* off, const GatherGroup* g,
                      int n);
  int (*blendGroups)(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                     const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n);
  int (*blendTaps)(const uint8_t* a, const uint8_t* b, const int32_t* i0, const uint32_t* w,
                   uint32_t fy, int n, uint8_t* out);
  int (*transposeWords4)(uint8_t* p, ptrdiff_t colStep, ptrdiff_t step, const uint8_t* const* s,
                         int n);
  int (*shuffleBytes)(uint8_t* d, int db, const uint8_t* s, int sb, const uint8_t* m, uint8_t alpha,
                      int n);
  int (*yuvToRgb)(uint8_t* const* d, const uint8_t* const* y, int rows, const uint8_t* u,
                  const uint8_t* v, int chromaStride, int chromaShift, int n, int bytes,
                  const RgbPack& p);
};

// The rows for the instruction sets in `cpu` (CpuFeature bits).
void SelectRowFns(uint32_t cpu, RowFns* f);

template <int SS, int DS>
inline void CopyFixed(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i * DS] = s[i * SS];
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ZUL_PP_WORD_ROWS 1
#else
#define ZUL_PP_WORD_ROWS 0
#endif

// d[i] = s[-i]: whole vectors through the table, then eight reversed in a
// 64-bit word.
inline void ReverseCopy(uint8_t* __restrict d, const uint8_t* __restrict s, int n,
                        const RowFns& f) {
  int i = f.reverseCopy != nullptr ? f.reverseCopy(d, s, n) : 0;
#if ZUL_PP_WORD_ROWS
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, s - i - 7, 8);
    v = __builtin_bswap64(v);
    std::memcpy(d + i, &v, 8);
  }
#endif
  for (; i < n; ++i) d[i] = s[-i];
}

template <int DS>
inline void CopyToStride(uint8_t* d, const uint8_t* s, ptrdiff_t ss, int n, const RowFns& f) {
  switch (ss) {
    case 1: DS == 1 ? void(std::memcpy(d, s, size_t(n))) : CopyFixed<1, DS>(d, s, n); return;
    case 2: CopyFixed<2, DS>(d, s, n); return;
    case 4: CopyFixed<4, DS>(d, s, n); return;
    case -1: DS == 1 ? ReverseCopy(d, s, n, f) : CopyFixed<-1, DS>(d, s, n); return;
    case -2: CopyFixed<-2, DS>(d, s, n); return;
    case -4: CopyFixed<-4, DS>(d, s, n); return;
    default:
      for (int i = 0; i < n; ++i) d[i * DS] = s[i * ss];
  }
}

// d[i * ds] = s[i * ss] for i in [0, n) (`f`: the rows the job may use).
inline void StridedCopy(uint8_t* d, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss, int n,
                        const RowFns& f) {
  if (n <= 0) return;
  if (ds < 0) {  // walk the same pairs from the other end
    d += (n - 1) * ds;
    s += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  switch (ds) {
    case 1: CopyToStride<1>(d, s, ss, n, f); return;
    case 2: CopyToStride<2>(d, s, ss, n, f); return;
    case 4: CopyToStride<4>(d, s, ss, n, f); return;
    default:
      for (int i = 0; i < n; ++i) d[i * ds] = s[i * ss];
  }
}

// d[i * ds] = v for i in [0, n).
inline void StridedFill(uint8_t* d, ptrdiff_t ds, uint8_t v, int n) {
  if (n <= 0) return;
  if (ds < 0) {
    d += (n - 1) * ds;
    ds = -ds;
  }
  if (ds == 1) {
    std::memset(d, v, size_t(n));
    return;
  }
  for (int i = 0; i < n; ++i) d[i * ds] = v;
}

// Interleaves two runs into byte pairs: d[i * ds] = a[i * ss] and
// d[i * ds + 1] = b[i * ss] (semi-planar targets).
template <int SS, int DS>
inline void PairFixed(uint8_t* __restrict d, const uint8_t* __restrict a,
                      const uint8_t* __restrict b, int n) {
  for (int i = 0; i < n; ++i) {
    d[i * DS] = a[i * SS];
    d[i * DS + 1] = b[i * SS];
  }
}

inline void InterleavePair(uint8_t* d, ptrdiff_t ds, const uint8_t* a, const uint8_t* b,
                           ptrdiff_t ss, int n, const RowFns& f) {
  if (n <= 0) return;
  if (ds < 0) {
    d += (n - 1) * ds;
    a += (n - 1) * ss;
    b += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  if (ds == 2 && ss == 1) {
    const int i = f.interleavePairs != nullptr ? f.interleavePairs(d, a, b, n) : 0;
    return PairFixed<1, 2>(d + 2 * i, a + i, b + i, n - i);
  }
  if (ds == 2 && ss == 2) return PairFixed<2, 2>(d, a, b, n);
  if (ds == 2 && ss == -1) return PairFixed<-1, 2>(d, a, b, n);
  if (ds == 2 && ss == -2) return PairFixed<-2, 2>(d, a, b, n);
  for (int i = 0; i < n; ++i) {
    d[i * ds] = a[i * ss];
    d[i * ds + 1] = b[i * ss];
  }
}

// Splits byte pairs into two runs: a[i * ds] = s[i * ss] and
// b[i * ds] = s[i * ss + 1] (semi-planar sources).
template <int SS, int DS>
inline void SplitFixed(uint8_t* __restrict a, uint8_t* __restrict b, const uint8_t* __restrict s,
                       int n) {
  for (int i = 0; i < n; ++i) {
    a[i * DS] = s[i * SS];
    b[i * DS] = s[i * SS + 1];
  }
}

inline void SplitPair(uint8_t* a, uint8_t* b, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss,
                      int n, const RowFns& f) {
  if (n <= 0) return;
  if (ds < 0) {
    a += (n - 1) * ds;
    b += (n - 1) * ds;
    s += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  if (ds == 1 && ss == 2) {
    const int i = f.splitPairs != nullptr ? f.splitPairs(a, b, s, n) : 0;
    return SplitFixed<2, 1>(a + i, b + i, s + 2 * i, n - i);
  }
  if (ds == 1 && ss == -2) return SplitFixed<-2, 1>(a, b, s, n);
  for (int i = 0; i < n; ++i) {
    a[i * ds] = s[i * ss];
    b[i * ds] = s[i * ss + 1];
  }
}

// One row of YUYV from a luma run and two chroma runs (n pixels; an odd last
// pixel writes its Y, U and V and leaves the second luma byte).
inline void PackYuyv(uint8_t* __restrict d, const uint8_t* __restrict y,
                     const uint8_t* __restrict u, const uint8_t* __restrict v, int n,
                     const RowFns& f) {
  const int done = f.packYuyv != nullptr ? f.packYuyv(d, y, u, v, n) : 0;
  const int pairs = n / 2;
  for (int k = done / 2; k < pairs; ++k) {
    d[4 * k] = y[2 * k];
    d[4 * k + 1] = u[k];
    d[4 * k + 2] = y[2 * k + 1];
    d[4 * k + 3] = v[k];
  }
  if (n & 1) {
    d[4 * pairs] = y[2 * pairs];
    d[4 * pairs + 1] = u[pairs];
    d[4 * pairs + 3] = v[pairs];
  }
}

// Transposes an 8x8 byte block held as eight little-endian rows: afterwards
// byte j of word i is what byte i of word j was.
inline void Transpose8x8(uint64_t m[8]) {
  for (int i = 0; i < 8; i += 2) {
    const uint64_t t = ((m[i] >> 8) ^ m[i + 1]) & 0x00FF00FF00FF00FFull;
    m[i + 1] ^= t;
    m[i] ^= t << 8;
  }
  for (int i = 0; i < 8; i += 4) {
    for (int j = i; j < i + 2; ++j) {
      const uint64_t t = ((m[j] >> 16) ^ m[j + 2]) & 0x0000FFFF0000FFFFull;
      m[j + 2] ^= t;
      m[j] ^= t << 16;
    }
  }
  for (int j = 0; j < 4; ++j) {
    const uint64_t t = ((m[j] >> 32) ^ m[j + 4]) & 0x00000000FFFFFFFFull;
    m[j + 4] ^= t;
    m[j] ^= t << 32;
  }
}

// Eight bytes of v (byte j first) at p + j * step, step +1 or -1.
inline void Store8(uint8_t* p, ptrdiff_t step, uint64_t v) {
  if (step < 0) {
    v = __builtin_bswap64(v);
    p -= 7;
  }
  std::memcpy(p, &v, 8);
}

// Eight byte pairs (byte j of a, byte j of b) at p + j * step, step +2 or -2.
inline void Store8Pairs(uint8_t* p, ptrdiff_t step, uint64_t a, uint64_t b) {
  if (step < 0) {
    a = __builtin_bswap64(a);
    b = __builtin_bswap64(b);
    p -= 14;
  }
  uint8_t out[16];
  for (int j = 0; j < 8; ++j) {
    out[2 * j] = uint8_t(a >> (8 * j));
    out[2 * j + 1] = uint8_t(b >> (8 * j));
  }
  std::memcpy(p, out, 16);
}

// A block of source rows written transposed: source row j (n bytes from
// s[j]) goes to p + j * step + i * colStep for column i. `rows` rows (up to
// 16); whole 8x8 blocks go through the table or Transpose8x8.
inline void TransposeRows(const uint8_t* const* s, int rows, int n, uint8_t* p,
                          ptrdiff_t colStep, ptrdiff_t step, const RowFns& f) {
  int i = 0;
  if (step == 1 || step == -1) {
    if (rows == 16 && f.transposeRows16 != nullptr) i = f.transposeRows16(s, n, p, colStep, step);
    if (rows == 8 && f.transposeRows8 != nullptr) i = f.transposeRows8(s, n, p, colStep, step);
  }
#if ZUL_PP_WORD_ROWS
  if (rows == 8 && (step == 1 || step == -1)) {
    for (; i + 8 <= n; i += 8) {
      uint64_t m[8];
      for (int j = 0; j < 8; ++j) std::memcpy(&m[j], s[j] + i, 8);
      Transpose8x8(m);
      for (int c = 0; c < 8; ++c) Store8(p + (i + c) * colStep, step, m[c]);
    }
  }
#endif
  for (; i < n; ++i)
    for (int j = 0; j < rows; ++j) p[i * colStep + j * step] = s[j][i];
}

// The same for two planes written as byte pairs (first byte from a, second
// from b) at p + j * step, step +2 or -2.
inline void TransposeRowPairs(const uint8_t* const* a, const uint8_t* const* b, int rows, int n,
                              uint8_t* p, ptrdiff_t colStep, ptrdiff_t step, const RowFns& f) {
  int i = 0;
  if (rows == 8 && f.transposeRowPairs8 != nullptr) i = f.transposeRowPairs8(a, b, n, p, colStep, step);
#if ZUL_PP_WORD_ROWS
  if (rows == 8) {
    for (; i + 8 <= n; i += 8) {
      uint64_t ma[8], mb[8];
      for (int j = 0; j < 8; ++j) {
        std::memcpy(&ma[j], a[j] + i, 8);
        std::memcpy(&mb[j], b[j] + i, 8);
      }
      Transpose8x8(ma);
      Transpose8x8(mb);
      for (int c = 0; c < 8; ++c) Store8Pairs(p + (i + c) * colStep, step, ma[c], mb[c]);
    }
  }
#endif
  for (; i < n; ++i)
    for (int j = 0; j < rows; ++j) {
      p[i * colStep + j * step] = a[j][i];
      p[i * colStep + j * step + 1] = b[j][i];
    }
}

// Rows of byte pairs (n pairs from s[j]) written transposed as pairs at
// p + j * step + i * colStep, step +2 or -2; `swap` exchanges the two bytes
// of each pair (NV12 to NV21).
inline void TransposePairRows(const uint8_t* const* s, int rows, int n, uint8_t* p,
                              ptrdiff_t colStep, ptrdiff_t step, bool swap, const RowFns& f) {
  int i = 0;
  if (rows == 8 && f.transposePairRows8 != nullptr)
    i = f.transposePairRows8(s, n, p, colStep, step, swap);
  const int first = swap ? 1 : 0;
  for (; i < n; ++i)
    for (int j = 0; j < rows; ++j) {
      p[i * colStep + j * step] = s[j][2 * i + first];
      p[i * colStep + j * step + 1] = s[j][2 * i + 1 - first];
    }
}

// Rows of byte pairs split into two planes written transposed: the first
// bytes to pa, the second to pb, at j * step + i * colStep (step +1 or -1).
inline void TransposeSplitRows(const uint8_t* const* s, int rows, int n, uint8_t* pa,
                               ptrdiff_t colStepA, uint8_t* pb, ptrdiff_t colStepB,
                               ptrdiff_t step, const RowFns& f) {
  int i = 0;
  if (rows == 8 && f.transposeSplitRows8 != nullptr)
    i = f.transposeSplitRows8(s, n, pa, colStepA, pb, colStepB, step);
  for (; i < n; ++i)
    for (int j = 0; j < rows; ++j) {
      pa[i * colStepA + j * step] = s[j][2 * i];
      pb[i * colStepB + j * step] = s[j][2 * i + 1];
    }
}

// Pixels of 8-bit channels rearranged: byte j of target pixel i (db bytes,
// 3 or 4) is byte m[j] of source pixel i (sb bytes, 3 or 4), or `alpha`
// where m[j] is kAlphaByte.
constexpr uint8_t kAlphaByte = 0xFF;

inline void ShuffleBytes(uint8_t* __restrict d, int db, const uint8_t* __restrict s, int sb,
                         const uint8_t* m, uint8_t alpha, int n, const RowFns& f) {
  int i = f.shuffleBytes != nullptr ? f.shuffleBytes(d, db, s, sb, m, alpha, n) : 0;
  for (; i < n; ++i)
    for (int j = 0; j < db; ++j) d[i * db + j] = m[j] == kAlphaByte ? alpha : s[i * sb + m[j]];
}

// Four rows of 32-bit words written transposed: word i of row r (from
// s[r]) goes to p + i * colStep + r * step, step +4 or -4 (pixels of a
// band of four rows into a transposing target).
inline void TransposeWords4(uint8_t* p, ptrdiff_t colStep, ptrdiff_t step,
                            const uint8_t* const* s, int n, const RowFns& f) {
  int i = f.transposeWords4 != nullptr ? f.transposeWords4(p, colStep, step, s, n) : 0;
  for (; i < n; ++i)
    for (int r = 0; r < 4; ++r) std::memcpy(p + i * colStep + r * step, s[r] + 4 * i, 4);
}

// PackYuyv with strided runs: luma sample i at y[i * ls], chroma sample k
// at u[k * cs] and v[k * cs].
inline void PackYuyvRuns(uint8_t* __restrict d, const uint8_t* y, ptrdiff_t ls, const uint8_t* u,
                         const uint8_t* v, ptrdiff_t cs, int n) {
  const int pairs = n / 2;
  for (int k = 0; k < pairs; ++k) {
    d[4 * k] = y[2 * k * ls];
    d[4 * k + 1] = u[k * cs];
    d[4 * k + 2] = y[(2 * k + 1) * ls];
    d[4 * k + 3] = v[k * cs];
  }
  if (n & 1) {
    d[4 * pairs] = y[2 * pairs * ls];
    d[4 * pairs + 1] = u[pairs * cs];
    d[4 * pairs + 3] = v[pairs * cs];
  }
}

// PackYuyv through column tables: luma sample i at y[offY[i]], chroma
// sample k at u[offC[k]] and v[offC[k]].
inline void PackYuyvGather(uint8_t* __restrict d, const uint8_t* y, const ptrdiff_t* offY,
                           const uint8_t* u, const uint8_t* v, const ptrdiff_t* offC, int n) {
  const int pairs = n / 2;
  for (int k = 0; k < pairs; ++k) {
    d[4 * k] = y[offY[2 * k]];
    d[4 * k + 1] = u[offC[k]];
    d[4 * k + 2] = y[offY[2 * k + 1]];
    d[4 * k + 3] = v[offC[k]];
  }
  if (n & 1) {
    d[4 * pairs] = y[offY[2 * pairs]];
    d[4 * pairs + 1] = u[offC[pairs]];
    d[4 * pairs + 3] = v[offC[pairs]];
  }
}

// Groups of sixteen entries of a column table (n entries, n / 16 groups) for
// the window rows. A group is marked 1 when its entries span less than 32
// bytes, else 2 when each half of eight does; every window must start at or
// after 0 and end at or before `last`, the offset of the row's last sample
// (so no window reads past the row). Returns how many are marked.
template <typename Offset>
int BuildGatherGroups(const Offset* off, int n, ptrdiff_t last, GatherGroup* g) {
  int marked = 0;
  for (int k = 0; 16 * (k + 1) <= n; ++k) {
    const Offset* o = off + 16 * k;
    GatherGroup& q = g[k];
    // The lowest entry and the span of entries [c0, c0 + count).
    auto span = [&](int c0, int count, ptrdiff_t* lo) {
      ptrdiff_t l = o[c0], h = o[c0];
      for (int c = c0 + 1; c < c0 + count; ++c) {
        l = o[c] < l ? o[c] : l;
        h = o[c] > h ? o[c] : h;
      }
      *lo = l;
      return l >= 0 && h - l < 32 && l + 31 <= last;
    };
    ptrdiff_t lo[2];
    if (span(0, 16, &lo[0])) {
      q.ok = 1;
      lo[1] = lo[0];
    } else {
      const bool a = span(0, 8, &lo[0]);
      const bool b = span(8, 8, &lo[1]);
      q.ok = a && b ? 2 : 0;
    }
    q.base[0] = int32_t(lo[0]);
    q.base[1] = int32_t(lo[1]);
    marked += q.ok != 0;
    std::memset(q.mask, 0x80, sizeof(q.mask));
    for (int c = 0; c < 16; ++c) {
      // One window: halves 0 and 1 of it in masks 0 and 1; two windows:
      // the first eight entries from window 0 (masks 0, 1), the rest from
      // window 1 (masks 2, 3).
      const int w = q.ok == 2 && c >= 8 ? 1 : 0;
      const ptrdiff_t r = o[c] - lo[w];
      if (r >= 0 && r < 32) q.mask[2 * w + (r >= 16)][c] = uint8_t(r & 15);
    }
  }
  return marked;
}

// d[i] = s[off[i]] with unit target step, through the groups `g` built for
// `off` (null: sample by sample).
inline void GatherUnitRow(uint8_t* __restrict d, const uint8_t* __restrict s, const ptrdiff_t* off,
                          const GatherGroup* g, int n, const RowFns& f) {
  const int i = g != nullptr && f.gatherGroups != nullptr ? f.gatherGroups(d, s, off, g, n) : 0;
  for (int c = i; c < n; ++c) d[c] = s[off[c]];
}

// a + (b - a) x f in 16.16 truncated, for 8-bit samples and 16-bit weights
// (|b - a| x f stays below 2^24 and the floor of the shifted product equals
// the truncation of the 16.16 sum): the one bilinear step of the engine.
inline int32_t Lerp8(int32_t a, int32_t b, int32_t f) { return a + (((b - a) * f) >> 16); }

// out[i] = Lerp8(row[o0[i]], row[o1[i]], fx[i]): the horizontal bilinear
// pass.
inline void HorizontalRun(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0,
                          const ptrdiff_t* o1, const int32_t* fx, int n, const RowFns& f) {
  int i = f.horizontalPass != nullptr ? f.horizontalPass(out, row, o0, o1, fx, n) : 0;
  for (; i < n; ++i) out[i] = uint8_t(Lerp8(row[o0[i]], row[o1[i]], fx[i]));
}

// d[i] = Lerp8(top[i], bottom[i], fy): the vertical pass.
inline void VerticalRun(uint8_t* d, const uint8_t* top, const uint8_t* bottom, int32_t fy, int n,
                        const RowFns& f) {
  int i = f.verticalPass != nullptr ? f.verticalPass(d, top, bottom, fy, n) : 0;
  for (; i < n; ++i) d[i] = uint8_t(Lerp8(top[i], bottom[i], fy));
}

// Bilinear samples for whole groups of sixteen through the window rows:
// the horizontal pass of `upper` (and with fy != 0 of `lower`, then the
// vertical pass) where the groups g0 and g1, built for the two tap tables
// from their first entry, fit their windows; `other(i)` produces the sixteen
// samples from i of a group that does not fit. Returns the samples produced
// (a multiple of sixteen); the caller finishes the rest.
template <typename Other>
int BlendWindows(uint8_t* out, const uint8_t* upper, const uint8_t* lower, int32_t fy,
                 const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n,
                 const RowFns& f, Other other) {
  if (f.blendGroups == nullptr || g0 == nullptr) return 0;
  int i = 0;
  while (i + 16 <= n) {
    i += f.blendGroups(out + i, upper, lower, fy, fx + i, g0 + i / 16, g1 + i / 16, n - i);
    if (i + 16 > n) break;
    other(i);
    i += 16;
  }
  return i;
}

// One target word of the packed YUV-to-RGB arithmetic (RgbPack): the
// definition the kernels reproduce.
inline uint32_t RgbWord(const RgbPack& p, uint32_t y, uint32_t u, uint32_t v) {
  const uint32_t yt = p.y[y], ut = p.u[u], vt = p.v[v];
  const uint32_t sum[3] = {vt + yt, ((ut + vt) << 16) + yt, ut + yt};
  uint32_t w = p.spare;
  for (int c = 0; c < 3; ++c) {
    int32_t x = int32_t(sum[c] >> p.shift[c]) - p.zero[c];
    x = x < 0 ? 0 : (x > p.max[c] ? p.max[c] : x);
    w |= uint32_t(x) << p.pos[c];
  }
  return w;
}

// Stores the low `bytes` bytes of w at d, lowest first.
inline void StoreWord(uint8_t* d, int bytes, uint32_t w) {
  d[0] = uint8_t(w);
  d[1] = uint8_t(w >> 8);
  if (bytes > 2) d[2] = uint8_t(w >> 16);
  if (bytes > 3) d[3] = uint8_t(w >> 24);
}

// `rows` (1 or 2) runs of n pixels of `bytes` bytes each at d[r] from luma
// y[r], sharing one chroma run: pixel i reads chroma sample
// (i + phase) >> chromaShift at u and v, samples chromaStride bytes apart
// (2 only for the two bytes of an interleaved pair with chromaShift 1).
inline void YuvToRgbRows(uint8_t* const* d, const uint8_t* const* y, int rows, const uint8_t* u,
                         const uint8_t* v, int chromaStride, int chromaShift, int phase, int n,
                         int bytes, const RgbPack& p, const RowFns& f) {
  int i = 0;
  if (phase != 0 && n > 0) {  // a first pixel alone in its chroma pair
    for (int r = 0; r < rows; ++r) StoreWord(d[r], bytes, RgbWord(p, y[r][0], u[0], v[0]));
    i = 1;
  }
  if (f.yuvToRgb != nullptr && n > i) {
    uint8_t* dr[2];
    const uint8_t* yr[2];
    for (int r = 0; r < rows; ++r) {
      dr[r] = d[r] + ptrdiff_t(i) * bytes;
      yr[r] = y[r] + i;
    }
    const ptrdiff_t c = ptrdiff_t(i ? 1 : 0) * chromaStride;
    i += f.yuvToRgb(dr, yr, rows, u + c, v + c, chromaStride, chromaShift, n - i, bytes, p);
  }
  for (; i < n; ++i) {
    const ptrdiff_t k = ptrdiff_t((i + phase) >> chromaShift) * chromaStride;
    for (int r = 0; r < rows; ++r)
      StoreWord(d[r] + ptrdiff_t(i) * bytes, bytes, RgbWord(p, y[r][i], u[k], v[k]));
  }
}

// The common stride of an arithmetic run of offsets, or 0 when the run is
// not arithmetic (a single offset counts as stride 1).
inline ptrdiff_t RunStride(const ptrdiff_t* off, int n) {
  if (n < 2) return 1;
  const ptrdiff_t s = off[1] - off[0];
  if (s == 0) return 0;
  for (int i = 2; i < n; ++i)
    if (off[i] - off[i - 1] != s) return 0;
  return s;
}

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_ROWS_ROWS_INTERNAL_H
