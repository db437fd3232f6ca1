/*
 * Turns YUV container images into packed RGB and writes packed RGB as an uncompressed PNG.
 * ContainerToRgb fills its buffer in the row layout WriteRgbPng takes. The PNG is built whole in
 * memory, from filtered rows to a zlib stream to chunks, before the path is opened, so rejected
 * dimensions leave an existing file alone. The CRC table, filled on first use, is kept between
 * calls.
 */
#include "tools/tool_png.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "zul/codec/zul_bitmap.h"

namespace zultool {

namespace {

// The register is inverted on entry and return, so passing an earlier result as crc continues that
// checksum over more bytes.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static uint32_t table[256];
  static bool ready = false;
  if (!ready) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    ready = true;
  }
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void PutBe32(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v >> 24));
  out->push_back(static_cast<uint8_t>(v >> 16));
  out->push_back(static_cast<uint8_t>(v >> 8));
  out->push_back(static_cast<uint8_t>(v));
}

// The length counts the body alone, while the CRC covers type and body; an empty IEND has length 0
// but a CRC over its four type bytes.
void PutChunk(std::vector<uint8_t>* png, const char type[4], const std::vector<uint8_t>& body) {
  PutBe32(png, static_cast<uint32_t>(body.size()));
  std::vector<uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png->insert(png->end(), typed.begin(), typed.end());
  PutBe32(png, Crc32(typed.data(), typed.size()));
}

// Adding 0.5 before the truncating cast rounds to nearest: 99.6 becomes 100.1, then 100. The
// limits come first, because casting an out-of-range double is undefined.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v + 0.5))); }

}  // namespace

bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  // A negative width makes rowBytes huge, but the width test ends the condition before that value
  // is used.
  if (width < 1 || height < 1 || rgb.size() < rowBytes * height) return false;
  // Filter type 0 before every row.
  std::vector<uint8_t> raw;
  raw.reserve((rowBytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * rowBytes, rgb.begin() + (y + 1) * rowBytes);
  }
  // A zlib stream of stored deflate blocks (RFC 1950, RFC 1951 3.2.4).
  std::vector<uint8_t> z = {0x78, 0x01};
  // Adler-32 over the uncompressed bytes, filter bytes included; both sums stay below 65521, so b
  // fits the upper 16 bits.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  size_t pos = 0;
  do {
    // A stored block's length field has 16 bits, so longer data is split: 100 by 300 pixels give
    // 90300 raw bytes, in blocks of 65535 and 24765.
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  PutBe32(&z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  PutBe32(&header, static_cast<uint32_t>(width));
  PutBe32(&header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", z);
  PutChunk(&png, "IEND", {});

  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return false;
  return std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
}

bool ContainerToRgb(int format, int width, int height, const uint8_t* data, size_t size,
                    std::vector<uint8_t>* rgb) {
  const int64_t need = zul::BitmapFormatMemSize64(format, width, height);
  if (need <= 0 || static_cast<int64_t>(size) < need) return false;
  MByte* planes[3] = {const_cast<MByte*>(data), nullptr, nullptr};
  ZUL_Bitmap bitmap(width, height, static_cast<BitmapFormat>(format), planes, false);
  MByte** p = bitmap.GetPlane();
  MLong* pitch = bitmap.GetPitch();
  // Chroma plane sizes of the layout; samples past them repeat the edge.
  int cw = width, ch = height;
  switch (format) {
    case BITMAP_FORMAT_I420: case BITMAP_FORMAT_NV21: case BITMAP_FORMAT_NV12:
      cw = width / 2; ch = height / 2; break;
    case BITMAP_FORMAT_YUYV: case BITMAP_FORMAT_I422H: cw = width / 2; break;
    case BITMAP_FORMAT_I422V: ch = height / 2; break;
    default: break;
  }
  const int sx = cw == width ? 1 : 2;
  const int sy = ch == height ? 1 : 2;
  rgb->assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int Y, U = 128, V = 128;
      // Halved sizes round down: a 5-wide I420 image has cw 2 and sx 2, so x = 4 gives 2 and is
      // held at column 1.
      const int cx = std::min(x / sx, cw - 1);
      const int cy = std::min(y / sy, ch - 1);
      if (format == BITMAP_FORMAT_YUYV) {
        const uint8_t* row = p[0] + static_cast<ptrdiff_t>(y) * pitch[0];
        // Two pixels share four bytes, Y U Y V, so pixels 2 and 3 take U from byte 5 and V from
        // byte 7.
        Y = row[2 * x];
        if (cx >= 0) {
          U = row[4 * cx + 1];
          if (4 * cx + 3 < 2 * width) V = row[4 * cx + 3];
        }
      } else {
        Y = p[0][static_cast<ptrdiff_t>(y) * pitch[0] + x];
        // A halved dimension of 1 leaves a chroma size of 0 and an index of -1; U and V then stay
        // 128, which is grey.
        if (cx >= 0 && cy >= 0) {
          if (format == BITMAP_FORMAT_NV21 || format == BITMAP_FORMAT_NV12) {
            // Plane 1 is U and plane 2 is V inside the one interleaved plane.
            const ptrdiff_t at = static_cast<ptrdiff_t>(cy) * pitch[1] + 2 * cx;
            if (2 * cx + 1 < width) {
              U = p[1][at];
              V = p[2][at];
            }
          } else {
            U = p[1][static_cast<ptrdiff_t>(cy) * pitch[1] + cx];
            V = p[2][static_cast<ptrdiff_t>(cy) * pitch[2] + cx];
          }
        }
      }
      uint8_t* out = rgb->data() + (static_cast<size_t>(y) * width + x) * 3;
      out[0] = Clamp(Y + 1.402 * (V - 128));
      out[1] = Clamp(Y - 0.344136 * (U - 128) - 0.714136 * (V - 128));
      out[2] = Clamp(Y + 1.772 * (U - 128));
    }
  }
  return true;
}

}  // namespace zultool
