// The forward DCT with quantisation in 16-bit lanes, shared by the
// instruction-set variants: the portable transform's butterflies on eight
// columns (then, after a transpose, eight rows) at once, bit-exact with it.
// Written once over a traits class T:
//   using V;                        eight 16-bit lanes per 128 bits
//   static V Set1(int16_t);
//   static V MulHi(V, V);           signed high halves of the products
//   static V MulHiU(V, V);          unsigned high halves
//   static V MulLo(V, V);           low halves
//   static V Unpack{Lo,Hi}{16,32,64}(V, V);   interleaves within each 128 bits
//   static V ShiftRightU16<n>(V);   logical shift
//   static V AddWrap(V, V);         addition modulo 2^16
//   static V ShiftLeftWrap<n>(V);   shift modulo 2^16
//   static V AvgU(V, V);            unsigned (a + b + 1) >> 1
// A wider V (AVX2) carries two blocks, one per 128-bit half.
//
// Every shift-and-add fraction of the portable transform is a high-half
// multiply: (x * n) >> s equals the top 16 bits of x * (n << (16 - s)),
// taken from 2x where the factor would not fit in 16 bits. All intermediate
// values of 8-bit samples stay within +-13000, so the doubled operands
// cannot overflow.
//
// Include only from a variant's .cc file, inside its target region:
// everything here has internal linkage.
#ifndef ZUL_JPEG_ENCODER_FDCT_SIMD_INTERNAL_H
#define ZUL_JPEG_ENCODER_FDCT_SIMD_INTERNAL_H

#include <cstdint>

#include "platform/simd_target_internal.h"

namespace zul::jpeg::enc {
namespace {
namespace fdct_simd {

template <class T>
using V = typename T::V;

// cos(pi/4) ~ 45/64, 0.382683433 ~ 3/8, 0.541196100 ~ 17/32,
// 1.306562965 ~ 1 + 19/64.
template <class T>
inline V<T> MulC4(V<T> x) {
  return T::MulHi(x + x, T::Set1(23040));
}
template <class T>
inline V<T> MulC6(V<T> x) {
  return T::MulHi(x, T::Set1(24576));
}
template <class T>
inline V<T> MulC2mC6(V<T> x) {
  return T::MulHi(x + x, T::Set1(17408));
}
template <class T>
inline V<T> MulC2pC6(V<T> x) {
  return T::MulHi(x, T::Set1(19456)) + x;
}

// The portable butterfly on every lane; `bias2` is twice the level shift
// subtracted from each even sum.
template <class T>
inline void Butterfly(const V<T> (&d)[8], V<T> bias2, V<T> (&o)[8]) {
  const V<T> s07 = d[0] + d[7], s16 = d[1] + d[6], s25 = d[2] + d[5], s34 = d[3] + d[4];
  const V<T> t10 = (s07 + s34) - bias2, t11 = (s16 + s25) - bias2;
  const V<T> t13 = s07 - s34, t12 = s16 - s25;
  o[0] = t10 + t11;
  o[4] = t10 - t11;
  const V<T> z1 = MulC4<T>(t12 + t13);
  o[2] = t13 + z1;
  o[6] = t13 - z1;

  const V<T> t4 = d[3] - d[4], t5 = d[2] - d[5], t6 = d[1] - d[6], t7 = d[0] - d[7];
  const V<T> t45 = t4 + t5, t67 = t6 + t7;
  const V<T> z5 = MulC6<T>(t45 - t67);
  const V<T> z2 = z5 + MulC2mC6<T>(t45);
  const V<T> z4 = MulC2pC6<T>(t67) + z5;
  const V<T> z3 = MulC4<T>(t5 + t6);
  const V<T> z11 = t7 + z3, z13 = t7 - z3;
  o[5] = z13 + z2;
  o[3] = z13 - z2;
  o[1] = z11 + z4;
  o[7] = z11 - z4;
}

// 8x8 transpose of 16-bit lanes (within each 128 bits).
template <class T>
inline void Transpose(const V<T> (&r)[8], V<T> (&c)[8]) {
  V<T> a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = T::UnpackLo16(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = T::UnpackHi16(r[2 * i], r[2 * i + 1]);
  }
  for (int h = 0; h < 2; ++h) {
    const V<T>* s = a + 4 * h;
    b[4 * h + 0] = T::UnpackLo32(s[0], s[2]);
    b[4 * h + 1] = T::UnpackHi32(s[0], s[2]);
    b[4 * h + 2] = T::UnpackLo32(s[1], s[3]);
    b[4 * h + 3] = T::UnpackHi32(s[1], s[3]);
  }
  for (int k = 0; k < 4; ++k) {
    c[2 * k] = T::UnpackLo64(b[k], b[4 + k]);
    c[2 * k + 1] = T::UnpackHi64(b[k], b[4 + k]);
  }
}

// Columns, transpose, rows, transpose back: from eight rows of samples
// (16-bit) to eight rows of unquantised coefficients.
template <class T>
ZUL_ALWAYS_INLINE void Transform(V<T> (&rows)[8]) {
  V<T> tmp[8];
  Butterfly<T>(rows, T::Set1(512), tmp);
  Transpose<T>(tmp, rows);
  Butterfly<T>(rows, T::Set1(0), tmp);
  Transpose<T>(tmp, rows);
}

// (|x| * m) >> 15 with the sign of x back on.
template <class T>
inline V<T> QuantTruncate(V<T> x, V<T> m) {
  const V<T> sign = x >> 15;
  const V<T> magnitude = (x ^ sign) - sign;
  return (T::MulHiU(magnitude + magnitude, m) ^ sign) - sign;
}

// (|x| * m + rounding) >> 15 with the sign of x back on, in 16-bit lanes:
// the truncated quotient plus the carry that the rounding term adds to the
// low 15 bits of the product. Exact for rounding terms below 2^15 (the
// encoder's tables hold 16384 or half an AAN scale factor).
template <class T>
inline V<T> QuantRound(V<T> x, V<T> m, V<T> rounding) {
  const V<T> sign = x >> 15;
  const V<T> magnitude = (x ^ sign) - sign;
  const V<T> low15 = T::MulLo(magnitude, m) & T::Set1(0x7FFF);
  const V<T> carry = T::template ShiftRightU16<15>(T::AddWrap(low15, rounding));
  const V<T> q = T::AddWrap(T::MulHiU(magnitude + magnitude, m), carry);
  return (q ^ sign) - sign;
}

// (|x| * m + 2^14) >> 15 with the sign of x back on: the product shifted by
// 14 (exact in the high half of 4|x| x m, |x| being below 2^14), then
// halved with rounding up.
template <class T>
inline V<T> QuantRoundHalf(V<T> x, V<T> m) {
  const V<T> sign = x >> 15;
  const V<T> magnitude = (x ^ sign) - sign;
  const V<T> q = T::AvgU(T::MulHiU(T::template ShiftLeftWrap<2>(magnitude), m), T::Set1(0));
  return (q ^ sign) - sign;
}

// The quantisers: truncating, rounding by the table's rounding terms, and
// rounding where every rounding term is 2^14 (no quantiser of 1).
enum QuantMode { kQuantTruncate, kQuantRound, kQuantRoundHalf };

// Transforms the sample rows in place and quantises them, row by row:
// `table(k)` gives row k of the multiplier table as a V (rows 0-7 the
// multipliers, 8-15 the rounding terms, used by kQuantRound).
template <class T, int kMode, class Rows>
inline void FdctQuantRows(V<T> (&rows)[8], Rows table) {
  Transform<T>(rows);
  for (int r = 0; r < 8; ++r) {
    if constexpr (kMode == kQuantRound) {
      rows[r] = QuantRound<T>(rows[r], table(r), table(8 + r));
    } else if constexpr (kMode == kQuantRoundHalf) {
      rows[r] = QuantRoundHalf<T>(rows[r], table(r));
    } else {
      rows[r] = QuantTruncate<T>(rows[r], table(r));
    }
  }
}

}  // namespace fdct_simd
}  // namespace
}  // namespace zul::jpeg::enc

#endif  // ZUL_JPEG_ENCODER_FDCT_SIMD_INTERNAL_H
