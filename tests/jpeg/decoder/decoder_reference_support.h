// Reference helpers of the decoder tests that compare with libjpeg-turbo:
// photos and synthetic images, files made at test time with cjpeg and
// jpegtran, and libjpeg-turbo's own planes.
#ifndef ZUL_TESTS_JPEG_DECODER_DECODER_REFERENCE_SUPPORT_H
#define ZUL_TESTS_JPEG_DECODER_DECODER_REFERENCE_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

namespace zultest::jpegdec {

struct Rgb {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> px;  // RGB
};

// A photo of tests/fixtures/photos decoded to RGB; empty when missing.
Rgb LoadPhoto(const char* name);
Rgb Crop(const Rgb& src, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h);
// Gradients, fine noise and a checkerboard patch: detail at every frequency.
Rgb Synthetic(uint32_t w, uint32_t h, uint32_t seed);

// Encodes with cjpeg from a temporary PPM; empty when cjpeg fails.
std::vector<uint8_t> Cjpeg(const Rgb& img, const std::string& args);
// Runs jpegtran with `args` over the file; `scans` (when not empty) is the
// text of a -scans script. Empty when jpegtran fails.
std::vector<uint8_t> Jpegtran(const std::vector<uint8_t>& jpeg, const std::string& args,
                              const std::string& scans = "");
// Luma of `jpeg` scaled by djpeg (libjpeg's scale_denom, which decodes at
// exactly 1/scale, where tjDecompressToYUVPlanes picks the largest factor
// whose output fits its TJSCALED size); empty when djpeg fails.
std::vector<uint8_t> DjpegLuma(const std::vector<uint8_t>& jpeg, uint32_t scale, uint32_t* w, uint32_t* h);

struct TurboPlanes {
  int ncomp = 0;
  int width[3] = {0, 0, 0}, height[3] = {0, 0, 0};
  std::vector<uint8_t> samples[3];
};

// tjDecompressToYUVPlanes at 1/scale.
bool TurboDecode(const std::vector<uint8_t>& jpeg, int scale, TurboPlanes* out);

}  // namespace zultest::jpegdec

#endif  // ZUL_TESTS_JPEG_DECODER_DECODER_REFERENCE_SUPPORT_H
