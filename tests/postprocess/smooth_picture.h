// A smooth I420 picture (gradients and a few soft shapes, like a
// photograph without sharp edges) for comparisons whose models differ in
// their resampling.
#ifndef ZUL_TESTS_POSTPROCESS_SMOOTH_PICTURE_H
#define ZUL_TESTS_POSTPROCESS_SMOOTH_PICTURE_H

#include <cmath>
#include <cstdint>

namespace pptest {

inline void PaintSmooth(int w, int h, uint8_t* y, int yPitch, uint8_t* u, uint8_t* v, int cPitch) {
  for (int r = 0; r < h; ++r)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.4, r - h * 0.6);
      y[r * yPitch + x] = static_cast<uint8_t>(40 + 150.0 * (0.5 + 0.5 * std::cos(d / 23.0)) * (x + r) / (w + h) + 30);
    }
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (int r = 0; r < ch; ++r)
    for (int x = 0; x < cw; ++x) {
      u[r * cPitch + x] = static_cast<uint8_t>(90 + 60.0 * x / cw);
      v[r * cPitch + x] = static_cast<uint8_t>(170 - 70.0 * r / ch);
    }
}

}  // namespace pptest

#endif  // ZUL_TESTS_POSTPROCESS_SMOOTH_PICTURE_H
