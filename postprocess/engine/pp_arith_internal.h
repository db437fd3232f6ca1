// Arithmetic shared by the generic path, its fast specialisations and the
// conversion kernels: source positions and edge rules, bilinear blending,
// the YUV-to-RGB, RGB-to-YUV and range mappings of the lookup tables.
#ifndef ZUL_POSTPROCESS_ENGINE_PP_ARITH_INTERNAL_H
#define ZUL_POSTPROCESS_ENGINE_PP_ARITH_INTERNAL_H

#include <cstdint>

#include "postprocess/engine/pp_job_internal.h"

namespace zul {
namespace pp {

// One or two source samples and the 16-bit weight of the second.
struct PPSample {
  int32_t lIndex0;
  int32_t lIndex1;
  uint32_t dwWeight;
};

// Applies the sampling rule of an axis to target index t (see PPAxis).
inline PPSample AxisSample(const PPAxis& a, int32_t t) {
  const int32_t lo = a.lValidLo;
  const int32_t last = a.lValidHi - 1;
  if (a.bSpanRule) {
    if (t < a.lSpanLo) return {lo, lo, 0};
    if (t >= a.lSpanHi - 1) return {last, last, 0};
  }
  int64_t pos = static_cast<int64_t>(t - a.lDstOrigin) * a.llStep + a.llSrcOrigin;
  if (a.bBilinear) pos += a.llStep / 2 - 0x8000;
  const int64_t i = pos >> 16;  // arithmetic: floor
  if (i < lo) return {lo, lo, 0};
  if (i >= last) return {last, last, 0};
  const int32_t i0 = static_cast<int32_t>(i);
  if (!a.bBilinear) return {i0, i0, 0};
  return {i0, i0 + 1, static_cast<uint32_t>(pos & 0xFFFF)};
}

// a + (b - a) x f in 16.16, truncated to a whole value (never negative for
// sample values, so the arithmetic shift truncates).
inline int32_t Blend(int32_t a, int32_t b, uint32_t f) {
  return static_cast<int32_t>(
      (static_cast<int64_t>(a) * 65536 + static_cast<int64_t>(b - a) * static_cast<int64_t>(f)) >> 16);
}

// Aligned chroma cell index of true coordinate t (see PPCellAxis).
inline int32_t CellIndex(const PPCellAxis& c, int32_t t) {
  const int32_t cell = t / static_cast<int32_t>(c.dwSub);
  return c.bReflect ? c.lCellMin + c.lCellMax - cell : cell;
}

// Byte offset of sample column `col` in plane p of a format, relative to the
// plane address the engine keeps for it (luma of the packed classes with
// exchanged luma samples and of Y0 Y1 U V is special).
inline int64_t PlaneColumnOffset(const PPFormat& f, int p, int64_t col) {
  if (p == 0) {
    if (f.dwClass == kClassY0Y1UV) return (col >> 1) * 4 + (col & 1);
    if (f.bLumaSwapped) return (col ^ 1) * f.lUnit[0];
  }
  return (col / static_cast<int64_t>(f.dwSubX[p])) * f.lUnit[p];
}

// round(|f| x |x| / 256), half up on the magnitude, with the sign of f x x.
inline int64_t MulQ8(int64_t f, int64_t x) {
  const int64_t af = f < 0 ? -f : f;
  const int64_t ax = x < 0 ? -x : x;
  const int64_t m = (af * ax + 128) >> 8;
  return ((f < 0) != (x < 0)) ? -m : m;
}

inline uint8_t Clamp255(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The three channel indices of a YUV-to-RGB conversion (8-bit scale, biased:
// 512 for red and blue, 512 or 1152 for green, see PPTables) computed from
// the unpacked table halves in 64 bits. Equal to the packed 32-bit
// arithmetic wherever that one is in range.
struct PPRgbIndex {
  int64_t llRed;
  int64_t llGreen;
  int64_t llBlue;
};

inline PPRgbIndex YuvToRgbIndex(const PPTables& t, uint32_t y, uint32_t u, uint32_t v) {
  const int64_t yt = t.llY[y];
  const int64_t ulow = t.llULow[u];
  const int64_t vlow = t.llVLow[v];
  PPRgbIndex r;
  r.llBlue = (t.llUHigh[u] * 65536 + (ulow & 0xFFFF) + yt) >> 20;
  r.llRed = (t.llVHigh[v] * 65536 + (vlow & 0xFFFF) + yt) >> 20;
  r.llGreen = ((ulow + vlow) * 65536 + yt) >> 20;
  return r;
}

// RGB to Y, U, V through the kind-3 tables (no rounding).
inline void RgbToYuv(const PPTables& t, uint32_t r, uint32_t g, uint32_t b, uint8_t* y,
                     uint8_t* u, uint8_t* v) {
  const int32_t(*T)[256] = t.alRgbToYuv;
  *y = static_cast<uint8_t>((T[0][r] + T[1][g] + T[2][b]) >> 16);
  *u = static_cast<uint8_t>((T[3][r] + T[4][g] + T[5][b]) >> 16);
  *v = static_cast<uint8_t>((T[5][r] + T[6][g] + T[7][b]) >> 16);
}

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_ENGINE_PP_ARITH_INTERNAL_H
