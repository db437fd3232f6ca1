// Camera-like benchmark inputs: a mosaic of real photos and camera files at
// their native resolution (tiled, a repeated tile mirrored, never enlarged),
// written by cjpeg as a phone camera would write it, and its planes.
#ifndef ZUL_BENCH_CAMERA_INPUTS_H
#define ZUL_BENCH_CAMERA_INPUTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"

namespace zulbench {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // packed R, G, B rows
};

struct I420Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y, u, v;  // chroma (width + 1) / 2 x (height + 1) / 2
};

// The mosaic of `width` x `height` from tests/fixtures/photos/*.jpg and
// tests/fixtures/camera/*.jpg (the photo enlarged for the demo left out):
// shelves 480 rows high, filled left to right with the tiles in turn, a
// tile cut at the right and bottom edges and, where it is lower than the
// shelf, continued by its vertical mirror; every second use of a tile is
// mirrored left to right. Empty when the fixtures are missing.
RgbImage BuildMosaic(int width, int height);

// The image written by `cjpeg -quality Q -sample 2x2 [-restart R]` (R in
// MCU rows); empty when cjpeg fails or is missing.
std::vector<uint8_t> CjpegEncode(const RgbImage& image, int quality, int restart_rows = 0);

// The image written by TurboJPEG as a progressive 4:2:0 file
// (TJFLAG_PROGRESSIVE); empty when it fails.
std::vector<uint8_t> ProgressiveEncode(const RgbImage& image, int quality);

// The JPEG decoded by libjpeg-turbo into 4:2:0 planes.
I420Image DecodeToI420(const std::vector<uint8_t>& jpeg);

double BitsPerPixel(size_t bytes, int width, int height);

using zultest::ReadFile;

}  // namespace zulbench

#endif  // ZUL_BENCH_CAMERA_INPUTS_H
