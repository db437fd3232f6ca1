// zulcodec encode: raw YUV to JPEG through the façade's Encoding, as the
// Java entry points run it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_output.h"
#include "zul/codec/image_codec.h"

namespace {

struct EncodableFormat {
  const char* name;
  BitmapFormat format;
};

// The container formats the JPEG engine can encode.
const EncodableFormat kEncodable[] = {
    {"i420", BITMAP_FORMAT_I420}, {"nv21", BITMAP_FORMAT_NV21},  {"nv12", BITMAP_FORMAT_NV12},
    {"yuyv", BITMAP_FORMAT_YUYV}, {"i422h", BITMAP_FORMAT_I422H},
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "zulcodec encode: %s\n", why.c_str());
  return 2;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

int RunEncode(int argc, char** argv) {
  std::string in, out;
  long width = 0, height = 0;
  int quality = 85;
  const EncodableFormat* format = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "-o" && value) {
      out = value;
      ++i;
    } else if (arg == "--size" && value) {
      char x = 0, extra = 0;
      if (std::sscanf(value, "%ld%c%ld%c", &width, &x, &height, &extra) != 3 || (x != 'x' && x != 'X') ||
          width < 1 || height < 1 || width > 65535 || height > 65535) {
        return Fail("--size takes WxH, 1 to 65535");
      }
      ++i;
    } else if (arg == "--format" && value) {
      const auto* end = kEncodable + sizeof kEncodable / sizeof kEncodable[0];
      const auto* found =
          std::find_if(kEncodable, end, [&](const EncodableFormat& f) { return std::strcmp(f.name, value) == 0; });
      if (found == end) return Fail("--format takes i420, nv21, nv12, yuyv or i422h");
      format = found;
      ++i;
    } else if (arg == "--quality" && value) {
      char* rest = nullptr;
      const long q = std::strtol(value, &rest, 10);
      if (rest == value || *rest != '\0' || q < 1 || q > 100) return Fail("--quality takes 1 to 100");
      quality = static_cast<int>(q);
      ++i;
    } else if (in.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return Fail("unexpected argument " + arg);
    }
  }
  if (in.empty() || out.empty() || width == 0 || format == nullptr) {
    return Fail("needs IN.yuv -o OUT.jpg --size WxH --format FORMAT");
  }
  std::vector<uint8_t> raw;
  if (!ReadAll(in, &raw)) return Fail("cannot read " + in);
  const MInt64 need = zul::BitmapFormatMemSize64(format->format, width, height);
  if (static_cast<MInt64>(raw.size()) < need) {
    return Fail(in + " holds " + std::to_string(raw.size()) + " bytes, " + format->name + " " +
                std::to_string(width) + "x" + std::to_string(height) + " needs " + std::to_string(need));
  }

  MByte* planes[3] = {raw.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(static_cast<MLong>(width), static_cast<MLong>(height), format->format, planes, false);
  ZUL_Picture picture;
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setQuality(quality);
  const auto start = std::chrono::steady_clock::now();
  const MLong result = codec.Encoding();
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (result != 0 || picture.getData() == nullptr) {
    zultool::PrintResult(result);
    return 1;
  }
  const zultool::OutputResult written =
      zultool::WriteOutput(out, picture.getData(), static_cast<size_t>(picture.getDataSize()));
  zultool::PrintResult(written.code);
  if (written.code != 0) {
    std::fprintf(stderr, "zulcodec encode: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("size %lld\n", static_cast<long long>(written.size));
  std::printf("time %.2f ms\n", ms);
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(encode, "encode", RunEncode,
                 "encode IN.yuv -o OUT.jpg --size WxH --format nv21|nv12|i420|yuyv|i422h [--quality 1-100]")
