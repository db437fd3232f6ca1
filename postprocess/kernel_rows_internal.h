// Row loops of the kernels: a run of samples moved with constant source and
// target strides. The common stride pairs get fixed-stride loops the
// compiler can vectorise; the others a plain strided loop.
#ifndef ZUL_POSTPROCESS_KERNEL_ROWS_INTERNAL_H
#define ZUL_POSTPROCESS_KERNEL_ROWS_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zul {
namespace pp {
namespace kern {

template <int SS, int DS>
inline void CopyFixed(uint8_t* __restrict d, const uint8_t* __restrict s, int n) {
  for (int i = 0; i < n; ++i) d[i * DS] = s[i * SS];
}

template <int DS>
inline void CopyToStride(uint8_t* d, const uint8_t* s, ptrdiff_t ss, int n) {
  switch (ss) {
    case 1: DS == 1 ? void(std::memcpy(d, s, size_t(n))) : CopyFixed<1, DS>(d, s, n); return;
    case 2: CopyFixed<2, DS>(d, s, n); return;
    case 4: CopyFixed<4, DS>(d, s, n); return;
    case -1: CopyFixed<-1, DS>(d, s, n); return;
    case -2: CopyFixed<-2, DS>(d, s, n); return;
    case -4: CopyFixed<-4, DS>(d, s, n); return;
    default:
      for (int i = 0; i < n; ++i) d[i * DS] = s[i * ss];
  }
}

// d[i * ds] = s[i * ss] for i in [0, n).
inline void StridedCopy(uint8_t* d, ptrdiff_t ds, const uint8_t* s, ptrdiff_t ss, int n) {
  if (n <= 0) return;
  if (ds < 0) {  // walk the same pairs from the other end
    d += (n - 1) * ds;
    s += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  switch (ds) {
    case 1: CopyToStride<1>(d, s, ss, n); return;
    case 2: CopyToStride<2>(d, s, ss, n); return;
    case 4: CopyToStride<4>(d, s, ss, n); return;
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
                           ptrdiff_t ss, int n) {
  if (n <= 0) return;
  if (ds < 0) {
    d += (n - 1) * ds;
    a += (n - 1) * ss;
    b += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  if (ds == 2 && ss == 1) return PairFixed<1, 2>(d, a, b, n);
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
                      int n) {
  if (n <= 0) return;
  if (ds < 0) {
    a += (n - 1) * ds;
    b += (n - 1) * ds;
    s += (n - 1) * ss;
    ds = -ds;
    ss = -ss;
  }
  if (ds == 1 && ss == 2) return SplitFixed<2, 1>(a, b, s, n);
  if (ds == 1 && ss == -2) return SplitFixed<-2, 1>(a, b, s, n);
  for (int i = 0; i < n; ++i) {
    a[i * ds] = s[i * ss];
    b[i * ds] = s[i * ss + 1];
  }
}

// One row of YUYV from a luma run and two chroma runs (n pixels; an odd last
// pixel writes its Y, U and V and leaves the second luma byte).
inline void PackYuyv(uint8_t* __restrict d, const uint8_t* __restrict y,
                     const uint8_t* __restrict u, const uint8_t* __restrict v, int n) {
  const int pairs = n / 2;
  for (int k = 0; k < pairs; ++k) {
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

}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_KERNEL_ROWS_INTERNAL_H
