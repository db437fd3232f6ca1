/*
 * Supplies reference tests with test pictures, encoded files and independently decoded samples.
 * Photos and planes are decoded in process through the TurboJPEG API, while encoding, transcoding
 * and the greyscale decode run command-line tools on temporary files. Those file names depend only
 * on the process id, so each helper reuses its names from call to call and must not run on two
 * threads at once. Failures come back as an empty result or false, for the caller to assert on.
 */
#include "tests/jpeg/decoder/decoder_reference_support.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {

// The pixels stay empty if the file cannot be read or its header is refused. Otherwise they are
// packed RGB, three bytes per pixel without row padding.
Rgb LoadPhoto(const char* name) {
  Rgb img;
  const std::vector<uint8_t> bytes = ReadFile(std::string(ZUL_FIXTURE_DIR) + "/photos/" + name);
  if (bytes.empty()) return img;
  tjhandle tj = tjInitDecompress();
  int w, h, ss, cs;
  if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &w, &h, &ss, &cs) == 0) {
    img.w = static_cast<uint32_t>(w);
    img.h = static_cast<uint32_t>(h);
    img.px.resize(static_cast<size_t>(w) * h * 3);
    tjDecompress2(tj, bytes.data(), bytes.size(), img.px.data(), w, 0, h, TJPF_RGB, 0);
  }
  tjDestroy(tj);
  return img;
}

// The rectangle must lie wholly inside `src`, since nothing is clamped.
Rgb Crop(const Rgb& src, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
  Rgb out;
  out.w = w;
  out.h = h;
  out.px.resize(static_cast<size_t>(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w * 3; ++x)
      out.px[(static_cast<size_t>(y) * w) * 3 + x] = src.px[((y0 + y) * static_cast<size_t>(src.w) + x0) * 3 + x];
  return out;
}

Rgb Synthetic(uint32_t w, uint32_t h, uint32_t seed) {
  Rgb img;
  img.w = w;
  img.h = h;
  img.px.resize(static_cast<size_t>(w) * h * 3);
  // Unsigned arithmetic wraps by definition, so a seed gives the same picture on every platform.
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        // A ramp that is steeper for each further channel. At w = 1001, x = 1000, y = 0 it reaches
        // 127 in channel 0 and 381 in channel 2, which the clamp below cuts to 255.
        int v = static_cast<int>((x * (c + 1) * 255) / (w + 1) + (y * 255) / (h + 1)) / 2;
        // The top five bits give noise from -16 to 15; the low bits of such a generator repeat too
        // quickly to serve.
        v += static_cast<int>(state >> 27) - 16;
        // Every other 4x4 tile in the top left ninth alternates between 5 and 250 pixel by pixel,
        // which puts strong energy into the high frequencies. Images under 3 pixels in either
        // direction have no such tile.
        if (((x / 4) + (y / 4)) % 2 == 0 && x < w / 3 && y < h / 3) v = (x + y) % 2 ? 250 : 5;
        img.px[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
  return img;
}

std::vector<uint8_t> Cjpeg(const Rgb& img, const std::string& args) {
  const std::string base = testing::TempDir() + "/zul_dec_ref_" + std::to_string(getpid());
  const std::string ppm = base + ".ppm", jpg = base + ".jpg";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (!f) return {};
  std::fprintf(f, "P6\n%u %u\n255\n", img.w, img.h);
  std::fwrite(img.px.data(), 1, img.px.size(), f);
  std::fclose(f);
  const std::string cmd = std::string(ZUL_CJPEG) + " " + args + " -outfile " + jpg + " " + ppm + " 2>/dev/null";
  std::vector<uint8_t> out;
  if (std::system(cmd.c_str()) == 0) out = ReadFile(jpg);
  // Removed on failure as well, so a later call with the same names cannot pick up a stale result.
  std::remove(ppm.c_str());
  std::remove(jpg.c_str());
  return out;
}

// Sets `w` and `h` only on success; an empty result leaves them untouched.
std::vector<uint8_t> DjpegLuma(const std::vector<uint8_t>& jpeg, uint32_t scale, uint32_t* w, uint32_t* h) {
  const std::string base = testing::TempDir() + "/zul_dec_djpeg_" + std::to_string(getpid());
  const std::string jpg = base + ".jpg", pgm = base + ".pgm";
  FILE* f = std::fopen(jpg.c_str(), "wb");
  if (!f) return {};
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);
  const std::string cmd =
      std::string(ZUL_DJPEG) + " -grayscale -pnm -scale 1/" + std::to_string(scale) + " -outfile " + pgm + " " + jpg + " 2>/dev/null";
  std::vector<uint8_t> out;
  if (std::system(cmd.c_str()) == 0) {
    const std::vector<uint8_t> file = ReadFile(pgm);
    unsigned pw = 0, ph = 0, maxval = 0;
    int header = 0;
    const std::string text(file.begin(), file.end());
    // %n is not counted in the return value, hence 3. It stops right after maxval, and exactly one
    // whitespace byte follows before the samples: "P5", "64 48", "255" on three lines give a
    // header of 12, so the file must have 12 + 1 + 3072 bytes.
    if (std::sscanf(text.c_str(), "P5 %u %u %u%n", &pw, &ph, &maxval, &header) == 3 &&
        file.size() == static_cast<size_t>(header) + 1 + size_t{pw} * ph) {
      *w = pw;
      *h = ph;
      out.assign(file.begin() + header + 1, file.end());
    }
  }
  std::remove(jpg.c_str());
  std::remove(pgm.c_str());
  return out;
}

bool TurboDecode(const std::vector<uint8_t>& jpeg, int scale, TurboPlanes* out) {
  tjhandle tj = tjInitDecompress();
  int w, h, ss, cs;
  bool ok = tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &ss, &cs) == 0;
  if (ok) {
    const tjscalingfactor sf = {1, scale};
    // TJSCALED rounds up, so a width of 333 at 1/8 becomes 42.
    const int sw = TJSCALED(w, sf), sh = TJSCALED(h, sf);
    out->ncomp = ss == TJSAMP_GRAY ? 1 : 3;
    unsigned char* planes[3] = {nullptr, nullptr, nullptr};
    int strides[3] = {0, 0, 0};
    for (int i = 0; i < out->ncomp; ++i) {
      out->width[i] = tjPlaneWidth(i, sw, ss);
      out->height[i] = tjPlaneHeight(i, sh, ss);
      out->samples[i].resize(static_cast<size_t>(out->width[i]) * out->height[i]);
      planes[i] = out->samples[i].data();
      strides[i] = out->width[i];
    }
    // Decoding to planes leaves out chroma upsampling and colour conversion, so the samples
    // compare directly with a decoder's own planes.
    ok = tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, sw, strides, sh, 0) == 0;
  }
  tjDestroy(tj);
  return ok;
}


// jpegtran rearranges the coded coefficients without quantising them again. An empty `scans` means
// no script is passed.
std::vector<uint8_t> Jpegtran(const std::vector<uint8_t>& jpeg, const std::string& args, const std::string& scans) {
  const std::string base = testing::TempDir() + "/zul_dec_jpegtran_" + std::to_string(getpid());
  const std::string in = base + ".in.jpg", out = base + ".out.jpg", script = base + ".scans";
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return {};
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);
  std::string cmd = std::string(ZUL_JPEGTRAN) + " " + args;
  if (!scans.empty()) {
    f = std::fopen(script.c_str(), "w");
    if (!f) return {};
    std::fputs(scans.c_str(), f);
    std::fclose(f);
    cmd += " -scans " + script;
  }
  cmd += " -outfile " + out + " " + in + " 2>/dev/null";
  std::vector<uint8_t> result;
  if (std::system(cmd.c_str()) == 0) result = ReadFile(out);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(script.c_str());
  return result;
}

}  // namespace zultest::jpegdec
