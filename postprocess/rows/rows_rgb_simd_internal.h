// The packed YUV-to-RGB rows (YuvToRgbRows) in 16-bit lanes, written once
// over a vector traits type and instantiated by the SSSE3 and AVX2 files
// inside their target regions (every function here is a template on the
// traits, so each instruction set gets its own symbols).
//
// The 32-bit sums of the packed arithmetic split exactly into 16-bit halves.
// With Yt = y x K (the Y table is linear) as Yh:Yl and the U and V entries
// as Uh:Ul and Vh:Vl, the high half of each sum is
//   red   Vh + Yh + carry(Vl + Yl),
//   green Ul + Vl + Yh (its low half is Yl alone),
//   blue  Uh + Yh + carry(Ul + Yl),
// all modulo 2^16, and a channel is that half shifted right by shift - 16
// less zero. The kernels take only jobs whose sums stay in their clamp
// blocks (below 1280 << 20 before the shift), so the half less
// zero << (shift - 16) is a small signed 16-bit value and an arithmetic
// shift gives the channel before its clamp. The entry halves are
// floor((A + i x c) / 4096) of the table's lines, computed with pmaddwd on
// the pairs (i, 128 i) against (c mod 128, c div 128) and centred so that
// they fit signed 16-bit lanes; a table whose lines do not allow that is
// left to the portable row.
//
// Pixels are taken 2 x kLanes at a time as an even and an odd vector, so
// that the two pixels of a 4:2:0 chroma pair sit in the same lane of the
// two vectors and share one chroma lane.
#ifndef ZUL_POSTPROCESS_ROWS_ROWS_RGB_SIMD_INTERNAL_H
#define ZUL_POSTPROCESS_ROWS_ROWS_RGB_SIMD_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "postprocess/rows/rows_simd_internal.h"

namespace zul {
namespace pp {
namespace rgbrows {

// The chroma lanes of one vector of chroma samples: red, green and blue
// halves less their zero, and the thresholds above which Yl carries into
// red and blue (compared after flipping the sign bit of Yl).
template <class V>
struct Chroma {
  typename V::T r, g, b, tr, tb;
};

template <class V>
struct Consts {
  using T = typename V::T;
  T klo, khi, sign, low8, maxFlip;
  T a[4], c[4];  // per entry half: A (centred) and the pmaddwd pair
  T trBase;      // 0x7FFF less the V low half's centring
  typename V::C shift[3], pos[3];  // shift - 16 and the target positions, as counts
  T max[3];
  T spare, order, zero;
  bool reorder;

  explicit Consts(const RgbRowConsts& k) {
    klo = V::Set16(int16_t(k.klo));
    khi = V::Set16(int16_t(k.khi));
    sign = V::Set16(int16_t(-0x8000));
    low8 = V::Set16(0x00FF);
    maxFlip = V::Set16(0x7FFF);
    for (int h = 0; h < 4; ++h) {
      a[h] = V::Set32(k.a[h]);
      c[h] = V::Set32(int32_t(k.c[h]));
    }
    trBase = V::Set16(int16_t(0x7FFF - k.zg));
    for (int ch = 0; ch < 3; ++ch) {
      shift[ch] = V::Count(k.shift[ch]);
      pos[ch] = V::Count(k.pos[ch]);
      max[ch] = V::Set16(k.max[ch]);
    }
    spare = V::Set8(int8_t(k.spare));
    order = V::Order(k.order);
    zero = V::Zero();
    reorder = k.reorder;
  }
};

// One half of the entries of the samples s (16-bit lanes): floor((A + i x c)
// / 4096), centred, from the pairs lo and hi of s.
template <class V>
inline typename V::T Half(const Consts<V>& k, int h, typename V::T lo, typename V::T hi) {
  const typename V::T x = V::Srai32(V::Add32(V::Madd(lo, k.c[h]), k.a[h]), 12);
  const typename V::T y = V::Srai32(V::Add32(V::Madd(hi, k.c[h]), k.a[h]), 12);
  return V::Packs32(x, y);
}

template <class V>
inline Chroma<V> ChromaOf(const Consts<V>& k, typename V::T u, typename V::T v) {
  const typename V::T u7 = V::Slli16(u, 7), v7 = V::Slli16(v, 7);
  const typename V::T ulo = V::Unpacklo16(u, u7), uhi = V::Unpackhi16(u, u7);
  const typename V::T vlo = V::Unpacklo16(v, v7), vhi = V::Unpackhi16(v, v7);
  const typename V::T uh = Half(k, 0, ulo, uhi), ul = Half(k, 1, ulo, uhi);
  const typename V::T vh = Half(k, 2, vlo, vhi), vl = Half(k, 3, vlo, vhi);
  Chroma<V> c;
  c.r = vh;
  c.g = V::Add16(ul, vl);
  c.b = uh;
  // (vl + zg) ^ 0x7FFF, which is 0x7FFF - (vl + zg) modulo 2^16.
  c.tr = V::Sub16(k.trBase, vl);
  c.tb = V::Xor(ul, k.maxFlip);
  return c;
}

// The three channels of one vector of pixels (luma y in 16-bit lanes),
// before the clamp. 8-bit channels shift by 4 (their sums by 20).
template <class V, int kBytes>
inline void Channels(const Consts<V>& k, typename V::T y, const Chroma<V>& c, typename V::T* r,
                     typename V::T* g, typename V::T* b) {
  using T = typename V::T;
  const T yl = V::Mullo16(y, k.klo);
  const T yh = V::Add16(V::Mulhi16(y, k.klo), V::Mullo16(y, k.khi));
  const T yx = V::Xor(yl, k.sign);
  const T sr = V::Sub16(V::Add16(c.r, yh), V::Cmpgt16(yx, c.tr));
  const T sg = V::Add16(c.g, yh);
  const T sb = V::Sub16(V::Add16(c.b, yh), V::Cmpgt16(yx, c.tb));
  if (kBytes == 2) {
    *r = V::Sra16(sr, k.shift[0]);
    *g = V::Sra16(sg, k.shift[1]);
    *b = V::Sra16(sb, k.shift[2]);
  } else {
    *r = V::Srai16(sr, 4);
    *g = V::Srai16(sg, 4);
    *b = V::Srai16(sb, 4);
  }
}

// 2 x kLanes pixels from their even and odd luma and chroma lanes, stored
// at q.
template <class V, int kBytes, bool kReorder>
inline void Pixels(const Consts<V>& k, uint8_t* q, typename V::T ye, typename V::T yo,
                   const Chroma<V>& ce, const Chroma<V>& co) {
  using T = typename V::T;
  T re, ge, be, ro, go, bo;
  Channels<V, kBytes>(k, ye, ce, &re, &ge, &be);
  Channels<V, kBytes>(k, yo, co, &ro, &go, &bo);
  if (kBytes == 2) {
    auto word = [&](T r, T g, T b) {
      r = V::Min16(V::Max16(r, k.zero), k.max[0]);
      g = V::Min16(V::Max16(g, k.zero), k.max[1]);
      b = V::Min16(V::Max16(b, k.zero), k.max[2]);
      return V::Or(V::Or(V::Sll16(r, k.pos[0]), V::Sll16(g, k.pos[1])), V::Sll16(b, k.pos[2]));
    };
    V::StoreWords(q, word(re, ge, be), word(ro, go, bo));
    return;
  }
  // Unsigned saturation to bytes is the clamp to 0..255. Bytes in the order
  // blue, green, red, spare, even pixels in the low half of each lane.
  const T pb = V::Packus16(be, bo), pg = V::Packus16(ge, go), pr = V::Packus16(re, ro);
  const T bgEven = V::Unpacklo8(pb, pg), bgOdd = V::Unpackhi8(pb, pg);
  const T rsEven = V::Unpacklo8(pr, k.spare), rsOdd = V::Unpackhi8(pr, k.spare);
  const T e0 = V::Unpacklo16(bgEven, rsEven), e1 = V::Unpackhi16(bgEven, rsEven);
  const T o0 = V::Unpacklo16(bgOdd, rsOdd), o1 = V::Unpackhi16(bgOdd, rsOdd);
  T p[4] = {V::Unpacklo32(e0, o0), V::Unpackhi32(e0, o0), V::Unpacklo32(e1, o1),
            V::Unpackhi32(e1, o1)};
  if (kReorder)
    for (T& x : p) x = V::Shuffle8(x, k.order);
  V::StorePixels(q, kBytes, p);
}

template <class V, int kBytes, bool kReorder, int kRows>
int RowsOf(const Consts<V>& k, uint8_t* const* d, const uint8_t* const* y, const uint8_t* u,
           const uint8_t* v, bool pairs, int chromaShift, int n) {
  using T = typename V::T;
  constexpr int kStep = 2 * V::kLanes;
  // 24-bit pixels are stored 16 bytes at a time, 4 past a step's end: two
  // more pixels of the run must follow.
  const int limit = kBytes == 3 ? n - 2 : n;
  const uint8_t* pair = u < v ? u : v;
  const bool uFirst = u < v;
  int i = 0;
  for (; i + kStep <= limit; i += kStep) {
    Chroma<V> ce, co;
    if (chromaShift != 0) {
      T cu, cv;
      if (pairs) {
        const T w = V::Load(pair + i);
        const T first = V::And(w, k.low8), second = V::Srli16(w, 8);
        cu = uFirst ? first : second;
        cv = uFirst ? second : first;
      } else {
        cu = V::LoadHalf(u + i / 2);
        cv = V::LoadHalf(v + i / 2);
      }
      ce = co = ChromaOf(k, cu, cv);
    } else {
      const T wu = V::Load(u + i), wv = V::Load(v + i);
      ce = ChromaOf(k, V::And(wu, k.low8), V::And(wv, k.low8));
      co = ChromaOf(k, V::Srli16(wu, 8), V::Srli16(wv, 8));
    }
    for (int r = 0; r < kRows; ++r) {
      const T w = V::Load(y[r] + i);
      Pixels<V, kBytes, kReorder>(k, d[r] + ptrdiff_t(i) * kBytes, V::And(w, k.low8),
                                  V::Srli16(w, 8), ce, co);
    }
  }
  return i;
}

template <class V, int kRows>
int RowsFor(const Consts<V>& k, uint8_t* const* d, const uint8_t* const* y, const uint8_t* u,
            const uint8_t* v, bool pairs, int chromaShift, int n, int bytes) {
  switch (bytes) {
    case 2: return RowsOf<V, 2, false, kRows>(k, d, y, u, v, pairs, chromaShift, n);
    case 3: return RowsOf<V, 3, true, kRows>(k, d, y, u, v, pairs, chromaShift, n);
    default:
      return k.reorder ? RowsOf<V, 4, true, kRows>(k, d, y, u, v, pairs, chromaShift, n)
                       : RowsOf<V, 4, false, kRows>(k, d, y, u, v, pairs, chromaShift, n);
  }
}

// YuvToRgbRows' whole steps of 2 x kLanes pixels; see rows_simd_internal.h.
template <class V>
int Rows(uint8_t* const* d, const uint8_t* const* y, int rows, const uint8_t* u, const uint8_t* v,
         int chromaStride, int chromaShift, int n, int bytes, const RgbPack& p) {
  if (p.lanes == nullptr || p.lanes->bytes != bytes) return 0;
  const RgbRowConsts& rc = *p.lanes;
  const bool pairs = chromaStride == 2 && chromaShift == 1 && (u - v == 1 || v - u == 1);
  if (!pairs && chromaStride != 1) return 0;
  const Consts<V> k(rc);
  return rows == 2 ? RowsFor<V, 2>(k, d, y, u, v, pairs, chromaShift, n, bytes)
                   : RowsFor<V, 1>(k, d, y, u, v, pairs, chromaShift, n, bytes);
}

}  // namespace rgbrows
}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_ROWS_ROWS_RGB_SIMD_INTERNAL_H
