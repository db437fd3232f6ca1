// Decoder speed against libjpeg-turbo: planar YUV output of a 12 MP and a
// 2 MP 4:2:0 photo with camera-like detail (an enlarged photo with fine
// grain, about 2.8 bit per pixel) at 1/1, 1/2, 1/4 and 1/8, decoded from
// memory. Runs alternate between the two decoders on one thread; the
// median of each is printed with the ratio (their time / ours).
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zul/jpg_decoder.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  return bytes;
}

// Enlarges a photo bilinearly to w x h and adds grain, then encodes 4:2:0.
std::vector<uint8_t> MakeTestImage(const std::vector<uint8_t>& photo, int w, int h, int grain, int quality) {
  tjhandle d = tjInitDecompress();
  int pw, ph, ss, cs;
  tjDecompressHeader3(d, photo.data(), photo.size(), &pw, &ph, &ss, &cs);
  std::vector<uint8_t> src(static_cast<size_t>(pw) * ph * 3);
  tjDecompress2(d, photo.data(), photo.size(), src.data(), pw, 0, ph, TJPF_RGB, 0);
  tjDestroy(d);
  std::vector<uint8_t> big(static_cast<size_t>(w) * h * 3);
  uint32_t state = 12345;
  for (int y = 0; y < h; ++y) {
    const float fy = (y + 0.5f) * ph / h - 0.5f;
    const int y0 = std::max(0, std::min(ph - 2, static_cast<int>(fy)));
    const float ty = std::max(0.f, std::min(1.f, fy - y0));
    for (int x = 0; x < w; ++x) {
      const float fx = (x + 0.5f) * pw / w - 0.5f;
      const int x0 = std::max(0, std::min(pw - 2, static_cast<int>(fx)));
      const float tx = std::max(0.f, std::min(1.f, fx - x0));
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>((state >> 24) % (2 * grain + 1)) - grain;
      for (int c = 0; c < 3; ++c) {
        auto at = [&](int xx, int yy) { return src[(static_cast<size_t>(yy) * pw + xx) * 3 + c]; };
        const float v = (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x0 + 1, y0)) +
                        ty * ((1 - tx) * at(x0, y0 + 1) + tx * at(x0 + 1, y0 + 1));
        const int s = static_cast<int>(v + 0.5f) + noise;
        big[(static_cast<size_t>(y) * w + x) * 3 + c] = static_cast<uint8_t>(std::max(0, std::min(255, s)));
      }
    }
  }
  tjhandle e = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(e, big.data(), w, 0, h, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0);
  std::vector<uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  tjDestroy(e);
  return out;
}

struct Memory {
  const uint8_t* data;
  size_t size, pos;
};

MLong MemoryIO(MDWord op, MHandle h, VOG_JpgStreamIOArgs* a) {
  auto* m = static_cast<Memory*>(h);
  if (op == JPG_STREAM_OP_READ) {
    size_t n = std::min(static_cast<size_t>(a->lArg1), m->size - m->pos);
    std::memcpy(reinterpret_cast<void*>(a->lArg0), m->data + m->pos, n);
    m->pos += n;
    return static_cast<MLong>(n);
  }
  if (op == JPG_STREAM_OP_SEEK) {
    const size_t base = a->lArg0 == 0 ? 0 : a->lArg0 == 1 ? m->size : m->pos;
    m->pos = std::min(m->size, base + static_cast<size_t>(a->lArg1));
    return 0;
  }
  return op == JPG_STREAM_OP_TELL ? static_cast<MLong>(m->pos) : 0;
}

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Planes {
  std::vector<uint8_t> y, u, v;
  int pitch[3];
};

Planes MakePlanes(int w, int h, int scale) {
  Planes p;
  const int sw = (w + scale - 1) / scale, sh = (h + scale - 1) / scale;
  const int cw = ((w + 1) / 2 + scale - 1) / scale, ch = ((h + 1) / 2 + scale - 1) / scale;
  p.pitch[0] = sw + 16;
  p.pitch[1] = p.pitch[2] = cw + 16;
  p.y.resize(static_cast<size_t>(p.pitch[0]) * (sh + 16));
  p.u.resize(static_cast<size_t>(p.pitch[1]) * (ch + 16));
  p.v.resize(p.u.size());
  return p;
}

double DecodeOurs(const std::vector<uint8_t>& jpeg, int scale, Planes& p) {
  const double t0 = Now();
  Memory m = {jpeg.data(), jpeg.size(), 0};
  VOG_JpgDecoderParam param = {};
  param.hStream = &m;
  param.fnStreamIO = MemoryIO;
  param.dwSrcIOBuffSize = 48128;
  VOG_JPGDECODER dec = nullptr;
  if (vogJpgDecoderCreate(&dec, &param) != VOG_JPG_OK) return -1;
  MDWord s = static_cast<MDWord>(scale);
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &s, sizeof s);
  MByte* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  MLong pitches[3] = {p.pitch[0], p.pitch[1], p.pitch[2]};
  MLong lines = 1 << 20;
  const MDWord rc = vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines);
  vogJpgDecoderDestroy(dec);
  return rc == VOG_JPG_OK ? Now() - t0 : -1;
}

double DecodeTurbo(tjhandle tj, const std::vector<uint8_t>& jpeg, int w, int h, int scale, Planes& p) {
  const double t0 = Now();
  const tjscalingfactor sf = {1, scale};
  unsigned char* planes[3] = {p.y.data(), p.u.data(), p.v.data()};
  int strides[3] = {p.pitch[0], p.pitch[1], p.pitch[2]};
  if (tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, TJSCALED(w, sf), strides, TJSCALED(h, sf), 0))
    return -1;
  return Now() - t0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string photos = std::string(ZUL_SOURCE_DIR) + "/tests/fixtures/photos/";
  if (argc > 1) photos = argv[1];
  std::vector<uint8_t> photo = ReadFile(photos + "hubble_deep_field.jpg");
  if (photo.empty()) {
    std::fprintf(stderr, "no photo found under %s\n", photos.c_str());
    return 1;
  }
  struct Image {
    const char* name;
    int w, h, runs;
  };
  const Image images[] = {{"12 MP", 4000, 3000, 7}, {"2 MP", 1600, 1200, 15}};
  tjhandle tj = tjInitDecompress();
  for (const Image& img : images) {
    const std::vector<uint8_t> jpeg = MakeTestImage(photo, img.w, img.h, 11, 92);
    std::printf("%s 4:2:0 %dx%d, %.2f bit/px\n", img.name, img.w, img.h, jpeg.size() * 8.0 / (double(img.w) * img.h));
    for (int scale : {1, 2, 4, 8}) {
      Planes ours = MakePlanes(img.w, img.h, scale), theirs = MakePlanes(img.w, img.h, scale);
      std::vector<double> a, b;
      for (int r = 0; r < img.runs; ++r) {
        a.push_back(DecodeOurs(jpeg, scale, ours));
        b.push_back(DecodeTurbo(tj, jpeg, img.w, img.h, scale, theirs));
      }
      const double ma = Median(a), mb = Median(b);
      std::printf("  1/%d  zul %8.2f ms  libjpeg-turbo %8.2f ms  speed ratio %.2f\n", scale, ma, mb, mb / ma);
    }
  }
  tjDestroy(tj);
  return 0;
}
