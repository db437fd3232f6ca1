// Decoding of our files by libjpeg-turbo, the reference decoder: planes at
// the file's own sampling, or the quantised coefficients.
#ifndef ZUL_TESTS_JPEG_ENCODER_REFERENCE_DECODE_H
#define ZUL_TESTS_JPEG_ENCODER_REFERENCE_DECODE_H

#include <cstdint>
#include <vector>

namespace enctest {

struct RefPlanes {
  bool ok = false;
  int width = 0;
  int height = 0;
  int subsamp = -1;  // TJSAMP_*
  int components = 0;
  std::vector<uint8_t> plane[3];
  int plane_width[3] = {0, 0, 0};
  int plane_height[3] = {0, 0, 0};
};

// tjDecompressToYUVPlanes at the file's sampling, unscaled.
RefPlanes TurboDecodePlanes(const std::vector<uint8_t>& jpeg);

// The same planes from our own decoder (full scale, the file's sampling);
// subsamp is the TJSAMP_* value of the sampling it reports.
RefPlanes OwnDecodePlanes(const std::vector<uint8_t>& jpeg);

// RGB output of tjDecompress2 (3 bytes per pixel); empty on failure.
std::vector<uint8_t> TurboDecodeRgb(const std::vector<uint8_t>& jpeg, int* width, int* height);

// Quantised coefficients of every component (jpeg_read_coefficients), block
// rows of blocks of 64 natural-order values; empty on failure.
struct RefCoefficients {
  bool ok = false;
  int components = 0;
  int blocks_wide[3] = {0, 0, 0};
  int blocks_high[3] = {0, 0, 0};
  std::vector<int16_t> blocks[3];
  uint16_t quant[3][64] = {};
};
RefCoefficients LibjpegReadCoefficients(const std::vector<uint8_t>& jpeg);

}  // namespace enctest

#endif  // ZUL_TESTS_JPEG_ENCODER_REFERENCE_DECODE_H
