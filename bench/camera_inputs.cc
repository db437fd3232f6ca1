/*
 * Makes the benchmarks' pictures and moves them between RGB pixels, JPEG bytes and 4:2:0 planes.
 * BuildMosaic decodes the fixture files and copies them into one RGB image; CjpegEncode or
 * ProgressiveEncode turns that into a JPEG, and DecodeToI420 unpacks a JPEG into planes. Failure
 * travels as an empty result, width 0 for an image and no bytes for a file, so a caller has to
 * test for that before using the data.
 */
#include "bench/camera_inputs.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifndef ZUL_SOURCE_DIR
// Without a definition from the build, the fixture paths are relative to the working directory.
#define ZUL_SOURCE_DIR "."
#endif

namespace zulbench {
namespace {

// A mosaic 3000 rows high has six full shelves (2880 rows) and a last one cut to 120.
constexpr int kShelfHeight = 480;

// The tiles in the order they are laid out: the photos first, then the
// camera files, alternating large and small.
const char* const kTiles[] = {
    "photos/hubble_deep_field.jpg",      "camera/exif-org_kodak-dc210.jpg",   "camera/exif-org_nikon-e950.jpg",
    "photos/rocket.jpg",                 "camera/exif-org_ricoh-rdc5300.jpg", "camera/exif-org_canon-ixus.jpg",
    "camera/exif-org_sony-d700.jpg",     "camera/gps_DSCN0010.jpg",           "camera/exif-org_olympus-c960.jpg",
    "camera/exif-org_fujifilm-finepix40i.jpg", "camera/exif-org_kodak-dc240.jpg", "camera/exif-org_sanyo-vpcg250.jpg",
};

// Width and height are set after the pixels have decoded, so width 0 marks every failure, an
// unreadable header included.
RgbImage DecodeRgb(const std::vector<uint8_t>& jpeg) {
  RgbImage img;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &colorspace) == 0) {
    img.rgb.resize(static_cast<size_t>(w) * h * 3);
    // Pitch 0 means packed rows of w * 3 bytes, the layout the buffer was sized for.
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), img.rgb.data(), w, 0, h, TJPF_RGB, 0) == 0) {
      img.width = w;
      img.height = h;
    } else {
      img.rgb.clear();
    }
  }
  tjDestroy(tj);
  return img;
}

// Index into 0..n-1 that runs forward, then backward (a mirror), and so on.
int Mirror(int i, int n) {
  // For n = 3 the indices 0 to 5 give 0, 1, 2, 2, 1, 0: the edge row appears twice and the step
  // between neighbours is at most one row. n must be positive and i not negative.
  const int period = 2 * n;
  i %= period;
  return i < n ? i : period - 1 - i;
}

}  // namespace

RgbImage BuildMosaic(int width, int height) {
  std::vector<RgbImage> tiles;
  for (const char* name : kTiles) {
    RgbImage tile = DecodeRgb(ReadFile(std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/" + name));
    if (tile.width == 0) {
      std::fprintf(stderr, "cannot read tests/fixtures/%s\n", name);
      return RgbImage();
    }
    tiles.push_back(std::move(tile));
  }
  RgbImage m;
  m.width = width;
  m.height = height;
  m.rgb.resize(static_cast<size_t>(width) * height * 3);
  // Not reset at a new shelf, so each shelf goes on with the tile after the last one placed and
  // the shelves do not all start alike.
  size_t next = 0;  // tiles placed so far
  for (int top = 0; top < height; top += kShelfHeight) {
    const int rows = std::min(kShelfHeight, height - top);
    for (int left = 0; left < width;) {
      const RgbImage& t = tiles[next % tiles.size()];
      // With 12 tiles, placements 0 to 11 are plain, 12 to 23 mirrored, 24 to 35 plain again.
      const bool mirrored = (next / tiles.size()) % 2 == 1;
      const int cols = std::min(t.width, width - left);
      for (int y = 0; y < rows; ++y) {
        // A tile higher than the shelf shows just its top rows; a lower one is continued through
        // Mirror.
        const uint8_t* src = t.rgb.data() + static_cast<size_t>(Mirror(y, t.height)) * t.width * 3;
        uint8_t* dst = m.rgb.data() + (static_cast<size_t>(top + y) * width + left) * 3;
        for (int x = 0; x < cols; ++x) {
          const int sx = mirrored ? t.width - 1 - x : x;
          std::copy(src + 3 * sx, src + 3 * sx + 3, dst + 3 * x);
        }
      }
      left += cols;
      ++next;
    }
  }
  return m;
}

std::vector<uint8_t> ProgressiveEncode(const RgbImage& image, int quality) {
  tjhandle e = tjInitCompress();
  unsigned char* jpeg = nullptr;
  // A null buffer makes TurboJPEG allocate the output itself, so it is copied out and then
  // released with tjFree.
  unsigned long size = 0;
  std::vector<uint8_t> out;
  if (tjCompress2(e, image.rgb.data(), image.width, 0, image.height, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality,
                  TJFLAG_PROGRESSIVE) == 0)
    out.assign(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(e);
  return out;
}

std::vector<uint8_t> CjpegEncode(const RgbImage& image, int quality, int restart_rows) {
  std::vector<uint8_t> jpeg;
  char dir[] = "/tmp/zul_bench_XXXXXX";
  // The width is tested first, so an empty image leaves no directory behind. mkdtemp writes the
  // final name into dir, which is why that is an array and not a literal.
  if (image.width == 0 || mkdtemp(dir) == nullptr) return jpeg;
  const std::string ppm = std::string(dir) + "/in.ppm";
  const std::string out = std::string(dir) + "/out.jpg";
  FILE* f = std::fopen(ppm.c_str(), "wb");
  if (f != nullptr) {
    std::fprintf(f, "P6\n%d %d\n255\n", image.width, image.height);
    const bool written = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
    // fclose comes first in the test so that the file is closed even after a short write; it also
    // flushes, and a full disk may show only there.
    if (std::fclose(f) == 0 && written) {
      std::string command = "cjpeg -quality " + std::to_string(quality) + " -sample 2x2";
      if (restart_rows > 0) command += " -restart " + std::to_string(restart_rows);
      command += " -outfile " + out + " " + ppm;
      if (std::system(command.c_str()) == 0) jpeg = ReadFile(out);
    }
  }
  // Reached on failure too. Both files go before the directory, since rmdir removes only an empty
  // one.
  std::remove(ppm.c_str());
  std::remove(out.c_str());
  rmdir(dir);
  if (jpeg.empty()) std::fprintf(stderr, "cjpeg failed or is missing (libjpeg-turbo-progs)\n");
  return jpeg;
}

I420Image DecodeToI420(const std::vector<uint8_t>& jpeg) {
  I420Image img;
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &w, &h, &subsamp, &colorspace) == 0 &&
      subsamp == TJSAMP_420) {
    // Chroma sizes round up: a width of 4001 gives 2001 columns.
    const int cw = (w + 1) / 2;
    // libjpeg-turbo may write whole MCU rows: the planes get the room it asks for.
    img.y.resize(tjPlaneSizeYUV(0, w, w, h, TJSAMP_420));
    img.u.resize(tjPlaneSizeYUV(1, w, cw, h, TJSAMP_420));
    img.v.resize(tjPlaneSizeYUV(2, w, cw, h, TJSAMP_420));
    unsigned char* planes[3] = {img.y.data(), img.u.data(), img.v.data()};
    int strides[3] = {w, cw, cw};
    if (tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, w, strides, h, 0) == 0) {
      img.width = w;
      img.height = h;
      // The strides equal the plane widths, so the rows are already packed and shrinking the
      // vectors just drops the padding at the end. For 4001x3001 that leaves 4001 * 3001 luma
      // bytes and 2001 * 1501 in each chroma plane.
      img.y.resize(static_cast<size_t>(w) * h);
      img.u.resize(static_cast<size_t>(cw) * ((h + 1) / 2));
      img.v.resize(img.u.size());
    }
  }
  tjDestroy(tj);
  return img;
}

double BitsPerPixel(size_t bytes, int width, int height) {
  // The product is taken in double, so a large frame cannot overflow int. 4,500,000 bytes at
  // 4000x3000 give 3.0.
  return static_cast<double>(bytes) * 8.0 / (static_cast<double>(width) * height);
}

}  // namespace zulbench
