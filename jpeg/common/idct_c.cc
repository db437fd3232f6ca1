// Portable scaled inverse transforms: the reference every instruction-set
// variant reproduces bit for bit.
//
// Fixed point: a dequantised coefficient (coefficient x factor) >> 6 carries
// 8 fraction bits; after both 1-D passes a value carries 11 (the 2-D factor
// 8 included), and the output is clamp((value + 128 x 2^11) >> 11, 0, 255).
// Products with transform constants are (x x c) >> 8, c in units of 1/256.
// Everything is computed in uint32_t (wrap-around) and shifted as int32_t
// (arithmetic), so hostile coefficients give defined results.
#include <cstring>

#include "jpeg/common/idct_butterfly_internal.h"
#include "jpeg/common/idct_internal.h"

namespace zul {
namespace idct_portable {
namespace {

using idct_pass::kLevelShift;

inline uint32_t Sar(uint32_t v, int n) { return static_cast<uint32_t>(static_cast<int32_t>(v) >> n); }

// (x * c) >> 8 with a wrapping product.
struct Scalar {
  using V = uint32_t;
  template <int c>
  static ZUL_ALWAYS_INLINE V Mul8(V x) {
    return Sar(x * static_cast<uint32_t>(c), 8);
  }
};

// (coefficient x factor) >> 6.
inline uint32_t Deq(const MShort* coef, const MLong* deq, int k) {
  return Sar(static_cast<uint32_t>(static_cast<int32_t>(coef[k])) * static_cast<uint32_t>(deq[k]), 6);
}

inline MByte Clamp11(uint32_t v) {
  int32_t s = static_cast<int32_t>(v) >> 11;
  return static_cast<MByte>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// Writes an n x n block of samples with the given step, pitch and row
// doubling.
void Store(const MByte* samples, int n, MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  const ptrdiff_t half = double_rows ? static_cast<ptrdiff_t>(pitch) / 2 : 0;
  for (int y = 0; y < n; ++y) {
    MByte* row = dst + static_cast<ptrdiff_t>(y) * pitch;
    const MByte* src = samples + y * n;
    if (step == 1) {
      std::memcpy(row, src, n);
      if (double_rows) std::memcpy(row + half, src, n);
    } else {
      for (int x = 0; x < n; ++x) row[static_cast<ptrdiff_t>(x) * step] = src[x];
      if (double_rows)
        for (int x = 0; x < n; ++x) row[half + static_cast<ptrdiff_t>(x) * step] = src[x];
    }
  }
}

// A flat n x n block (the DC-only outputs, the commonest block of all).
void Fill(MByte value, int n, MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  if (step == 1) {
    const uint64_t pattern = value * 0x0101010101010101ull;
    const ptrdiff_t half = double_rows ? static_cast<ptrdiff_t>(pitch) / 2 : 0;
    for (int y = 0; y < n; ++y) {
      MByte* row = dst + static_cast<ptrdiff_t>(y) * pitch;
      std::memcpy(row, &pattern, n);
      if (double_rows) std::memcpy(row + half, &pattern, n);
    }
    return;
  }
  MByte samples[64];
  std::memset(samples, value, sizeof(samples));
  Store(samples, n, dst, step, pitch, double_rows);
}

// The DC-only output: ((c0 x q0) >> 6 + level shift) >> 11, clamped.
inline MByte DcSample(MShort* coef, const MLong* deq) {
  MByte v = Clamp11(Deq(coef, deq, 0) + kLevelShift);
  coef[0] = 0;
  return v;
}

// a + b x k(r) for r = 0..7, k = 1, 217/256, 145/256, 51/256, -51/256,
// -145/256, -217/256, -1 (the products mirrored about the centre).
inline void Expand8(uint32_t a, uint32_t b, uint32_t out[8]) {
  const uint32_t t1 = Scalar::Mul8<217>(b), t2 = Scalar::Mul8<145>(b), t4 = Scalar::Mul8<-51>(b);
  out[0] = a + b;
  out[1] = a + t1;
  out[2] = a + t2;
  out[3] = a - t4;
  out[4] = a + t4;
  out[5] = a - t2;
  out[6] = a - t1;
  out[7] = a - b;
}

// a + b, a + b tan(pi/8), a - b tan(pi/8), a - b.
inline void Expand4(uint32_t a, uint32_t b, uint32_t out[4]) {
  const uint32_t t = Scalar::Mul8<106>(b);
  out[0] = a + b;
  out[1] = a + t;
  out[2] = a - t;
  out[3] = a - b;
}

// Column pass over the kIn x kIn low-frequency corner (dequantised on the
// fly and cleared), then row pass with the level shift: a kOut x kOut block.
// The pass works in place on kOut values, the first kIn of them inputs.
template <int kIn, int kOut, void (*Pass)(uint32_t (&)[kOut])>
void TwoPass(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  uint32_t ws[kOut][kOut];  // [row][column]
  for (int c = 0; c < kIn; ++c) {
    uint32_t x[kOut];
    for (int r = 0; r < kIn; ++r) {
      x[r] = Deq(coef, deq, r * 8 + c);
      coef[r * 8 + c] = 0;
    }
    Pass(x);
    for (int r = 0; r < kOut; ++r) ws[r][c] = x[r];
  }
  MByte samples[kOut * kOut];
  for (int r = 0; r < kOut; ++r) {
    ws[r][0] += kLevelShift;
    Pass(ws[r]);
    for (int c = 0; c < kOut; ++c) samples[r * kOut + c] = Clamp11(ws[r][c]);
  }
  Store(samples, kOut, dst, step, pitch, double_rows);
}

// Shortcut of the 1/1 and 1/2 transforms for p <= 2: only c(0,0), c(0,1) and
// c(1,0) are read (and cleared). Column 1 has no row-1 term, so it is its
// row-0 value all the way down and adds the same row terms to every row:
// sample (x, y) = column[y] + row_terms[x].
template <void (*Expand)(uint32_t, uint32_t, uint32_t*)>
void SparseTerms(MShort* coef, const MLong* deq, uint32_t* column, uint32_t* row_terms) {
  const uint32_t a0 = Deq(coef, deq, 0), a1 = Deq(coef, deq, 1), b0 = Deq(coef, deq, 8);
  coef[0] = coef[1] = coef[8] = 0;
  Expand(a0 + kLevelShift, b0, column);
  Expand(0, a1, row_terms);
}

template <int kN, void (*Expand)(uint32_t, uint32_t, uint32_t*)>
void Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  uint32_t column[kN], row_terms[kN];
  SparseTerms<Expand>(coef, deq, column, row_terms);
  MByte samples[kN * kN];
  for (int y = 0; y < kN; ++y)
    for (int x = 0; x < kN; ++x) samples[y * kN + x] = Clamp11(column[y] + row_terms[x]);
  Store(samples, kN, dst, step, pitch, double_rows);
}

}  // namespace

void Sparse8Terms(MShort* coef, const MLong* deq, uint32_t column[8], uint32_t row_terms[8]) {
  SparseTerms<Expand8>(coef, deq, column, row_terms);
}

void StoreSamples(const MByte* samples, int n, MByte* dst, MLong step, MLong pitch, MLong double_rows) {
  Store(samples, n, dst, step, pitch, double_rows);
}

void Idct8Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  Sparse<8, Expand8>(dst, coef, step, pitch, deq, double_rows);
}

void Idct4Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  Sparse<4, Expand4>(dst, coef, step, pitch, deq, double_rows);
}

void Idct8Low(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  TwoPass<4, 8, idct_pass::Aan8Low<Scalar>>(dst, coef, step, pitch, deq, double_rows);
}

void Idct8Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  TwoPass<8, 8, idct_pass::Aan8<Scalar>>(dst, coef, step, pitch, deq, double_rows);
}

void Idct8Dc(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  Fill(DcSample(coef, deq), 8, dst, step, pitch, double_rows);
}

void Idct4Dc(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  Fill(DcSample(coef, deq), 4, dst, step, pitch, double_rows);
}

void Idct4Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  TwoPass<4, 4, idct_pass::Butterfly4<Scalar>>(dst, coef, step, pitch, deq, double_rows);
}

void Idct2(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows,
           MLong last_pos) {
  MByte samples[4];
  if (static_cast<uint32_t>(last_pos) == 0) {
    samples[0] = samples[1] = samples[2] = samples[3] = DcSample(coef, deq);
  } else {
    // a = c(0,0), b = c(1,0) (vertical), c = c(0,1) (horizontal), d = c(1,1).
    const uint32_t a = Deq(coef, deq, 0) + kLevelShift, b = Deq(coef, deq, 8);
    const uint32_t c = Deq(coef, deq, 1), d = Deq(coef, deq, 9);
    coef[0] = coef[1] = coef[8] = coef[9] = 0;
    samples[0] = Clamp11(a + b + c + d);  // (0,0)
    samples[1] = Clamp11(a + b - c - d);  // (1,0)
    samples[2] = Clamp11(a - b + c - d);  // (0,1)
    samples[3] = Clamp11(a - b - c + d);  // (1,1)
  }
  Store(samples, 2, dst, step, pitch, double_rows);
}

// The factor of the 1/8 scale is 64 x the raw quantiser, so >> 9 leaves the
// sample offset from the level shift.
void Idct1(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows) {
  const int32_t v = static_cast<int32_t>(
      Sar(static_cast<uint32_t>(static_cast<int32_t>(coef[0])) * static_cast<uint32_t>(deq[0]), 9) + 128u);
  coef[0] = 0;
  MByte sample = static_cast<MByte>(v < 0 ? 0 : (v > 255 ? 255 : v));
  Store(&sample, 1, dst, step, pitch, double_rows);
}

}  // namespace idct_portable
}  // namespace zul

using namespace zul::idct_portable;

ZUL_CAPI MVoid JpgDQIDCT8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* /*pWorkspace*/) {
  zul::idct_pass::ByLastPosition<Idct8Dc, Idct8Sparse, Idct8Low, 9, Idct8Full>(pDst, pCoef, lStep, lPitch, pDeQuant,
                                                                              bDoubleRows, lLastPos);
}

// The 1/2 transform has no 4x4-corner class: its complete path reads only
// the corner.
ZUL_CAPI MVoid JpgDQIDCT4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* /*pWorkspace*/) {
  zul::idct_pass::ByLastPosition<Idct4Dc, Idct4Sparse, Idct4Full, 2, Idct4Full>(pDst, pCoef, lStep, lPitch, pDeQuant,
                                                                               bDoubleRows, lLastPos);
}

ZUL_CAPI MVoid JpgDQIDCT2(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* /*pWorkspace*/) {
  Idct2(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows, lLastPos);
}

ZUL_CAPI MVoid JpgDQIDCT1(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong /*lLastPos*/, MLong* /*pWorkspace*/) {
  Idct1(pDst, pCoef, lStep, lPitch, pDeQuant, bDoubleRows);
}
