// SSE2 forms of the row primitives (rows_internal.h): transposes eight or
// sixteen source rows at a time, pair interleaving and splitting, reversal
// and the bilinear passes. The same bytes in the same places.
#include "postprocess/rows/rows_simd_internal.h"

#include <cstring>

#if ZUL_PP_X86
#include <emmintrin.h>

#include "platform/simd_transpose_internal.h"
#include "postprocess/rows/rows_lanes_internal.h"

namespace zul {
namespace pp {
namespace sse2 {

namespace {

// Turns blocks of pixel rows into columns, interleaves and splits byte pairs, reverses rows and
// blends samples, with SSE2 registers. Each exported function works in whole blocks of 4, 8 or 16
// columns and returns how many columns it finished, so the caller must carry on from that index.
// The transposes load one block, regroup it through rounds of unpacking and store each source
// column as a target row, colStep bytes apart. A negative step means the target row runs downwards
// in memory from p, so the register is reversed and the pointer moved back before the store. No
// state is kept between calls.
ZUL_TARGET("sse2") inline __m128i Load8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Reverses the bytes inside each 64-bit half.
ZUL_TARGET("sse2") inline __m128i ReverseHalves8(__m128i x) {
  // 0x1B puts words 3, 2, 1, 0 in that order. Bytes 01234567 become 67452301 after the word
  // shuffles, and the byte swap inside each word then gives 76543210.
  x = _mm_shufflelo_epi16(x, 0x1B);
  x = _mm_shufflehi_epi16(x, 0x1B);
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Stores the low and high 8 bytes of x as target rows c and c + 1.
ZUL_TARGET("sse2") inline void StoreTwoRows(uint8_t* p, ptrdiff_t colStep, ptrdiff_t step, __m128i x) {
  // p addresses the sample of source row 0, which has the highest address when walking down; the
  // eight bytes therefore begin at p - 7. Just the sign of step is used, since the samples are
  // written side by side.
  if (step < 0) {
    x = ReverseHalves8(x);
    p -= 7;
  }
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), x);
  // storel writes the low half only, so the second row is shifted down into it.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + colStep), _mm_srli_si128(x, 8));
}


// An 8x8 byte block given as the low halves of eight rows, stored as eight
// target rows.
ZUL_TARGET("sse2") inline void StoreTransposedBytes(const __m128i* r, uint8_t* q, ptrdiff_t colStep,
                                 ptrdiff_t step) {
  // Each round of unpacking doubles the run of bytes that belong to one column: two after the
  // 8-bit round, four after the 16-bit round, eight after the 32-bit round. a0 starts as r0c0 r1c0
  // r0c1 r1c1.
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
  const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
  const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);  // columns 0-3, rows 0-3
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);  // columns 4-7, rows 0-3
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);  // columns 0-3, rows 4-7
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
  // b0 has rows 0-3 and b2 rows 4-7 of the same columns, so joining their 32-bit units gives
  // column 0 in the low half and column 1 in the high half, as StoreTwoRows expects.
  StoreTwoRows(q, colStep, step, _mm_unpacklo_epi32(b0, b2));
  StoreTwoRows(q + 2 * colStep, colStep, step, _mm_unpackhi_epi32(b0, b2));
  StoreTwoRows(q + 4 * colStep, colStep, step, _mm_unpacklo_epi32(b1, b3));
  StoreTwoRows(q + 6 * colStep, colStep, step, _mm_unpackhi_epi32(b1, b3));
}

// An 8x8 block of 16-bit pairs (one row of eight pairs per register),
// stored as eight target rows of pairs.
ZUL_TARGET("sse2") inline void StoreTransposedPairs(const __m128i* w, uint8_t* q, ptrdiff_t colStep,
                                 ptrdiff_t step) {
  __m128i out[8];
  Transpose8x8Epi16(w, out);
  for (int c = 0; c < 8; ++c) {
    __m128i x = out[c];
    uint8_t* o = q + c * colStep;
    if (step < 0) {  // the eight pairs in reverse order
      x = _mm_shufflelo_epi16(x, 0x1B);
      x = _mm_shufflehi_epi16(x, 0x1B);
      // 0x4E exchanges the two 64-bit halves, which completes the reversal of all eight words. The
      // two bytes inside a pair keep their order.
      x = _mm_shuffle_epi32(x, 0x4E);
      // p addresses the first byte of pair 0, and the eighth pair begins 7 * 2 = 14 bytes below
      // it.
      o -= 14;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
  }
}

ZUL_TARGET("sse2") inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 16-bit shifts each push one byte out and move the other across, so 0x1234 becomes 0x3412.
ZUL_TARGET("sse2") inline __m128i SwapPairBytes(__m128i x) {
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

}  // namespace

// s must hold eight row pointers. With n = 13 one block is written and 8 is returned, leaving
// columns 8 to 12 to the caller; with n below 8 nothing is read or written.
ZUL_TARGET("sse2") int TransposeRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                   ptrdiff_t step) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i r[8];
    // An 8-byte load keeps the read inside the n columns; a 16-byte load could run past the end of
    // a row.
    for (int j = 0; j < 8; ++j) r[j] = Load8(s[j] + i);
    StoreTransposedBytes(r, p + i * colStep, colStep, step);
  }
  return i;
}

namespace {

// Columns 0-1, 2-3, 4-5, 6-7 of an 8x8 byte block (eight rows of eight
// bytes), each register holding two columns of eight rows.
ZUL_TARGET("sse2") inline void TransposeHalf(const uint8_t* const* s, int i, __m128i out[4]) {
  const __m128i a0 = _mm_unpacklo_epi8(Load8(s[0] + i), Load8(s[1] + i));
  const __m128i a1 = _mm_unpacklo_epi8(Load8(s[2] + i), Load8(s[3] + i));
  const __m128i a2 = _mm_unpacklo_epi8(Load8(s[4] + i), Load8(s[5] + i));
  const __m128i a3 = _mm_unpacklo_epi8(Load8(s[6] + i), Load8(s[7] + i));
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  // Low half column 0, high half column 1, and so on up to columns 6 and 7 in out[3].
  // TransposeRows16 relies on this order when it joins two such blocks.
  out[0] = _mm_unpacklo_epi32(b0, b2);
  out[1] = _mm_unpackhi_epi32(b0, b2);
  out[2] = _mm_unpacklo_epi32(b1, b3);
  out[3] = _mm_unpackhi_epi32(b1, b3);
}

// The same transpose with each target row alone in the low half of out[r].
ZUL_TARGET("sse2") inline void TransposeRowsLow(const uint8_t* const* s, int i, __m128i out[8]) {
  __m128i half[4];
  TransposeHalf(s, i, half);
  for (int k = 0; k < 4; ++k) {
    out[2 * k] = half[k];
    out[2 * k + 1] = _mm_srli_si128(half[k], 8);
  }
}

// Full byte reversal: words are reversed within each half, the halves change places, and the bytes
// within each word are swapped last.
ZUL_TARGET("sse2") inline __m128i Reverse16(__m128i x) {
  x = _mm_shufflelo_epi16(x, 0x1B);
  x = _mm_shufflehi_epi16(x, 0x1B);
  x = _mm_shuffle_epi32(x, 0x4E);
  return SwapPairBytes(x);
}

}  // namespace

// Sixteen source rows are handled as two 8x8 blocks, rows 0-7 and rows 8-15, whose columns are
// joined into 16-byte target rows. s must hold sixteen pointers.
ZUL_TARGET("sse2") int TransposeRows16(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                    ptrdiff_t step) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i top[4], bottom[4];
    TransposeHalf(s, i, top);
    TransposeHalf(s + 8, i, bottom);
    uint8_t* q = p + i * colStep;
    for (int k = 0; k < 4; ++k) {
      // The low halves hold column 2k and the high halves column 2k + 1, so c0 is rows 0-15 of the
      // first and c1 rows 0-15 of the second.
      __m128i c0 = _mm_unpacklo_epi64(top[k], bottom[k]);
      __m128i c1 = _mm_unpackhi_epi64(top[k], bottom[k]);
      uint8_t* q0 = q + 2 * k * colStep;
      uint8_t* q1 = q0 + colStep;
      if (step < 0) {
        c0 = Reverse16(c0);
        c1 = Reverse16(c1);
        // Sixteen bytes that end at q0 begin at q0 - 15.
        q0 -= 15;
        q1 -= 15;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q0), c0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q1), c1);
    }
  }
  return i;
}

// Takes eight rows from each of two planes and writes transposed pairs with the byte from a first.
// With a negative step the pairs run downwards, but a still precedes b inside each pair.
ZUL_TARGET("sse2") int TransposeRowPairs8(const uint8_t* const* a, const uint8_t* const* b, int n, uint8_t* p,
                       ptrdiff_t colStep, ptrdiff_t step) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i w[8];
    for (int j = 0; j < 8; ++j) w[j] = _mm_unpacklo_epi8(Load8(a[j] + i), Load8(b[j] + i));
    StoreTransposedPairs(w, p + i * colStep, colStep, step);
  }
  return i;
}

// The source rows already hold pairs, and n and i count pairs, so column i starts at byte 2 * i.
// swap exchanges the two bytes of each pair before the transpose.
ZUL_TARGET("sse2") int TransposePairRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                       ptrdiff_t step, bool swap) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i w[8];
    for (int j = 0; j < 8; ++j) {
      w[j] = Load16(s[j] + 2 * i);
      if (swap) w[j] = SwapPairBytes(w[j]);
    }
    StoreTransposedPairs(w, p + i * colStep, colStep, step);
  }
  return i;
}

// Transposes rows of pairs into two separate planes: first bytes go to pa, second bytes to pb. The
// planes have their own colStep but share the direction given by step.
ZUL_TARGET("sse2") int TransposeSplitRows8(const uint8_t* const* s, int n, uint8_t* pa, ptrdiff_t colStepA,
                        uint8_t* pb, ptrdiff_t colStepB, ptrdiff_t step) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i ra[8], rb[8];
    for (int j = 0; j < 8; ++j) {
      const __m128i w = Load16(s[j] + 2 * i);
      // packus clamps to 255 instead of truncating, so the other byte must be masked off first: an
      // unmasked word 0x0180 would come out as 255 rather than 0x80. The zero upper half is never
      // used, because StoreTransposedBytes reads low halves.
      ra[j] = _mm_packus_epi16(_mm_and_si128(w, low), zero);
      rb[j] = _mm_packus_epi16(_mm_srli_epi16(w, 8), zero);
    }
    StoreTransposedBytes(ra, pa + i * colStepA, colStepA, step);
    StoreTransposedBytes(rb, pb + i * colStepB, colStepB, step);
  }
  return i;
}


namespace {

// memcpy allows any alignment. x86 is little-endian, so the byte at p lands in the low 8 bits and
// the one at p + 1 in the high 8 bits.
ZUL_TARGET("sse2") inline int Pair(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

}  // namespace

// Blends the samples at o0[i] and o1[i] of row with the weight from fx[i], eight columns at a
// time. Both offset tables and fx need n entries.
ZUL_TARGET("sse2") int HorizontalPass(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0, const ptrdiff_t* o1,
                   const int32_t* fx, int n) {
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Both taps of a column one byte apart: one 16-bit load each.
    bool adjacent = true;
    // One column whose taps are not neighbours, for example o1 equal to o0, sends the whole group
    // of eight to the separate byte loads below.
    for (int k = 0; k < 8; ++k) adjacent = adjacent && o1[i + k] == o0[i + k] + 1;
    if (adjacent) {
      const __m128i w = _mm_setr_epi16(Pair(row + o0[i]), Pair(row + o0[i + 1]), Pair(row + o0[i + 2]),
                                       Pair(row + o0[i + 3]), Pair(row + o0[i + 4]), Pair(row + o0[i + 5]),
                                       Pair(row + o0[i + 6]), Pair(row + o0[i + 7]));
      const __m128i r = lanes::Blend(_mm_and_si128(w, lowBytes), _mm_srli_epi16(w, 8), lanes::Weights(fx + i));
      // The same eight results are packed into both halves, and only the low eight bytes are
      // stored.
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
      continue;
    }
    const __m128i a = _mm_setr_epi16(row[o0[i]], row[o0[i + 1]], row[o0[i + 2]], row[o0[i + 3]],
                                     row[o0[i + 4]], row[o0[i + 5]], row[o0[i + 6]], row[o0[i + 7]]);
    const __m128i b = _mm_setr_epi16(row[o1[i]], row[o1[i + 1]], row[o1[i + 2]], row[o1[i + 3]],
                                     row[o1[i + 4]], row[o1[i + 5]], row[o1[i + 6]], row[o1[i + 7]]);
    const __m128i r = lanes::Blend(a, b, lanes::Weights(fx + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r, r));
  }
  return i;
}

// Blends two whole rows with the single weight fy. Bytes are widened to 16 bits for the blend, low
// and high eight separately, and packed back in the same order.
ZUL_TARGET("sse2") int VerticalPass(uint8_t* d, const uint8_t* top, const uint8_t* bottom, int32_t fy, int n) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i f = _mm_set1_epi16(static_cast<int16_t>(fy));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i t = Load16(top + i), b = Load16(bottom + i);
    const __m128i lo = lanes::Blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(b, zero), f);
    const __m128i hi = lanes::Blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(b, zero), f);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(lo, hi));
  }
  return i;
}

// Builds YUYV rows from eight luma rows and four rows each of U and V. Chroma is indexed by the
// same column i as luma, while one chroma row serves two luma rows, which become two neighbouring
// pixels of a target row.
ZUL_TARGET("sse2") int TransposeYuyv8(const uint8_t* const* s, const uint8_t* const* u, const uint8_t* const* v,
                   int n, uint8_t* p, ptrdiff_t colStep, ptrdiff_t step) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // Luma: 8x8 transpose, target row c in y[c] (low half).
    __m128i y[8];
    TransposeRowsLow(s, i, y);
    // Chroma: (U, V) pairs of the four cells per target row, in c[c] (low half).
    const uint8_t* const uv[8] = {u[0], v[0], u[1], v[1], u[2], v[2], u[3], v[3]};
    __m128i c[8];
    // Alternating the U and V rows makes each transposed column read U0 V0 U1 V1 and so on, ready
    // to be interleaved with eight luma bytes.
    TransposeRowsLow(uv, i, c);
    for (int r = 0; r < 8; ++r) {
      uint8_t* q = p + (i + r) * colStep;
      __m128i out;
      if (step > 0) {
        out = _mm_unpacklo_epi8(y[r], c[r]);
      } else {  // memory order runs against the walk: pixels and cells reversed
        // Luma is reversed by bytes but chroma by words, so U stays before V in every cell: the
        // result is Y7 U3 Y6 V3 down to Y1 U0 Y0 V0.
        out = _mm_unpacklo_epi8(ReverseHalves8(y[r]), _mm_shufflelo_epi16(c[r], 0x1B));
        // q addresses Y0, which is byte 14 of the sixteen.
        q -= 14;
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), out);
    }
  }
  return i;
}

// s points at the last source byte, not the first: d[i] receives s[-i].
ZUL_TARGET("sse2") int ReverseCopy(uint8_t* d, const uint8_t* s, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    // The first round covers s - 15 to s, the next s - 31 to s - 16.
    __m128i x = Load16(s - i - 15);
    x = _mm_shufflelo_epi16(x, 0x1B);
    x = _mm_shufflehi_epi16(x, 0x1B);
    x = _mm_shuffle_epi32(x, 0x4E);
    x = SwapPairBytes(x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), x);
  }
  return i;
}

// n counts samples per input, so d receives two bytes for each one. The low eight samples of a
// round fill the first 16 output bytes and the high eight the next 16.
ZUL_TARGET("sse2") int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = Load16(a + i), y = Load16(b + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_unpacklo_epi8(x, y));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i + 16), _mm_unpackhi_epi8(x, y));
  }
  return i;
}

ZUL_TARGET("sse2") int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n) {
  const __m128i low = _mm_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i x = Load16(s + 2 * i), y = Load16(s + 2 * i + 16);
    // Masking or shifting leaves values of at most 255, so the pack cannot clamp. It puts the
    // eight samples of x before those of y, which keeps them in order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i),
                     _mm_packus_epi16(_mm_and_si128(x, low), _mm_and_si128(y, low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i),
                     _mm_packus_epi16(_mm_srli_epi16(x, 8), _mm_srli_epi16(y, 8)));
  }
  return i;
}

ZUL_TARGET("sse2") int TransposeWords4(uint8_t* p, ptrdiff_t colStep, ptrdiff_t step,
                                      const uint8_t* const* s, int n) {
  // Rows in store order: with step -4 the fourth row comes first.
  const uint8_t* r[4];
  for (int k = 0; k < 4; ++k) r[k] = s[step < 0 ? 3 - k : k];
  // Four-byte pixels: the fourth one starts 3 * 4 = 12 bytes below p. As r is reversed too, s[0]
  // still ends up at p.
  uint8_t* q = step < 0 ? p - 12 : p;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[0] + 4 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[1] + 4 * i));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[2] + 4 * i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r[3] + 4 * i));
    // ab0 is a0 b0 a1 b1 and cd0 is c0 d0 c1 d1; joining their low halves gives column 0 as a0 b0
    // c0 d0.
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    const __m128i col[4] = {_mm_unpacklo_epi64(ab0, cd0), _mm_unpackhi_epi64(ab0, cd0),
                            _mm_unpacklo_epi64(ab1, cd1), _mm_unpackhi_epi64(ab1, cd1)};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + (i + k) * colStep), col[k]);
  }
  return i;
}

}  // namespace sse2
}  // namespace pp
}  // namespace zul

#endif  // ZUL_PP_X86
