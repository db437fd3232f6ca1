// zulcodec decode: the library's main job, exactly as the Java entry points
// run it (ImageCodec::DecodingRotate, or decodingCrop for a rectangle).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_args.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "tools/tool_png.h"
#include "zul/codec/image_codec.h"
#include "zul/jpg_decoder_threads.h"

namespace {

using zultool::ParseSize;
using zultool::UsageError;

// Decodes a JPEG file into a raw YUV file, with an optional turn or crop and an optional PNG
// preview. RunDecode checks the arguments, reads the file, and wraps the input and one target
// buffer in a picture and a bitmap that the codec works on directly. The decoded pixels land in
// that target buffer, which is then written out as it is and also serves as the source of the
// preview.
const struct {
  const char* name;
  BitmapFormat format;
} kFormats[] = {
    {"i420", BITMAP_FORMAT_I420}, {"nv21", BITMAP_FORMAT_NV21},   {"nv12", BITMAP_FORMAT_NV12},
    {"yuyv", BITMAP_FORMAT_YUYV}, {"i422h", BITMAP_FORMAT_I422H}, {"i422v", BITMAP_FORMAT_I422V},
    {"i444", BITMAP_FORMAT_I444},
};

// Names must match exactly; without a match *format keeps its old value.
bool ParseFormat(const char* text, BitmapFormat* format) {
  for (const auto& f : kFormats) {
    if (std::strcmp(text, f.name) == 0) {
      *format = f.format;
      return true;
    }
  }
  return false;
}

bool ParseRect(const char* text, __tag_rect* rect) {
  long l, t, r, b;
  char extra = 0;
  // The extra %c catches trailing text: "10,20,110,220" converts four items and passes,
  // "10,20,110,220x" converts five and is refused.
  if (std::sscanf(text, "%ld,%ld,%ld,%ld%c", &l, &t, &r, &b, &extra) != 4) return false;
  rect->left = static_cast<MInt32>(l);
  rect->top = static_cast<MInt32>(t);
  rect->right = static_cast<MInt32>(r);
  rect->bottom = static_cast<MInt32>(b);
  return true;
}

int RunDecode(int argc, char** argv) {
  std::string in, out, png;
  long width = 0, height = 0;
  BitmapFormat format = BITMAP_FORMAT_INVALID;
  int angle = 0;
  int threads = 1;
  bool haveSize = false, haveFormat = false, haveRotate = false, haveCrop = false;
  __tag_rect rect = {0, 0, 0, 0};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      out = argv[++i];
    } else if (arg == "--size" && hasValue) {
      if (!ParseSize(argv[++i], &width, &height)) return UsageError("--size takes WxH, 1 to 65535");
      haveSize = true;
    } else if (arg == "--format" && hasValue) {
      if (!ParseFormat(argv[++i], &format)) return UsageError("unknown --format");
      haveFormat = true;
    } else if (arg == "--rotate" && hasValue) {
      angle = std::atoi(argv[++i]);
      if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
        return UsageError("--rotate takes 0, 90, 180 or 270");
      }
      haveRotate = true;
    } else if (arg == "--crop" && hasValue) {
      if (!ParseRect(argv[++i], &rect)) return UsageError("--crop takes LEFT,TOP,RIGHT,BOTTOM");
      haveCrop = true;
    } else if (arg == "--png" && hasValue) {
      png = argv[++i];
    } else if (arg == "--threads" && hasValue) {
      threads = std::atoi(argv[++i]);
      // Text without a number becomes 0 through atoi and is refused here. The message spells the
      // limit out, so it has to follow the constant.
      if (threads < 1 || threads > VOG_JPG_DECODER_MAX_THREADS) return UsageError("--threads takes 1 to 32");
    } else if (in.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return UsageError("unexpected argument " + arg);
    }
  }
  if (in.empty() || out.empty() || !haveSize || !haveFormat) {
    return UsageError("needs IN.jpg -o OUT.yuv --size WxH --format FORMAT");
  }
  // The crop job ignores the angle: the combination would be silently wrong.
  if (haveCrop && haveRotate) return UsageError("--crop cannot be combined with --rotate");

  zultool::ByteBuffer jpeg;
  MLong result = zultool::ReadWholeFile(in, &jpeg);
  if (result != 0) {
    zultool::PrintResult(result);
    return zultool::kExitFailed;
  }
  // Computed in 64 bits, since sides of up to 65535 can need more bytes than 32 bits hold.
  const MInt64 size = zul::BitmapFormatMemSize64(format, width, height);
  // At even sizes the planes tile the buffer and the job writes every byte
  // of it; odd sizes leave padding between the planes, which is cleared so
  // that the file written is the same on every run.
  zultool::ByteBuffer target;
  target.Allocate(static_cast<size_t>(size));
  if ((width | height) & 1) std::memset(target.data(), 0, target.size);
  MByte* planes[3] = {target.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(static_cast<MLong>(width), static_cast<MLong>(height), format, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size), false);
  ImageCodec codec;
  // The codec gets addresses, not copies made here, so bitmap, picture and both buffers are
  // declared before it and outlive it.
  codec.initParam(&bitmap, &picture);
  codec.setDecodeThreads(threads);

  const auto start = std::chrono::steady_clock::now();
  // A crop has its own entry point. Anything else goes through DecodingRotate, a plain decode
  // included, with angle 0.
  if (haveCrop) {
    result = codec.decodingCrop(rect);
  } else {
    codec.setRotateAngle(angle);
    result = codec.DecodingRotate();
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  zultool::PrintResult(result);
  std::printf("time %.2f ms\n", ms);
  // Result and time are already printed, and no output file is opened after a failed decode.
  if (result != 0) return zultool::kExitFailed;

  FILE* file = std::fopen(out.c_str(), "wb");
  // A failed open and a short write share one error path, so the handle must be tested before it
  // is closed.
  if (file == nullptr || std::fwrite(target.data(), 1, target.size, file) != target.size) {
    if (file) std::fclose(file);
    std::fprintf(stderr, "zulcodec decode: cannot write %s\n", out.c_str());
    return 1;
  }
  std::fclose(file);
  if (!png.empty()) {
    std::vector<uint8_t> rgb;
    // The preview is converted from the decoded buffer without a second decode, so it shows the
    // turn or crop as well. If it fails, the YUV file written above stays.
    if (!zultool::ContainerToRgb(format, static_cast<int>(width), static_cast<int>(height),
                                 target.data(), target.size, &rgb) ||
        !zultool::WriteRgbPng(png, static_cast<int>(width), static_cast<int>(height), rgb)) {
      std::fprintf(stderr, "zulcodec decode: cannot write %s\n", png.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(decode, "decode", RunDecode,
                 "decode IN.jpg -o OUT.yuv --size WxH --format nv21|nv12|i420|yuyv|i422h|i422v|i444 "
                 "[--rotate 0|90|180|270] [--crop LEFT,TOP,RIGHT,BOTTOM] [--png PREVIEW.png] [--threads N]")
