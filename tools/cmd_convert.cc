// zulcodec convert: one post-processing job (MPPCreate, MPProcess) from a
// raw image file into another, with the adapter's defaults.
//
// Files hold tight planes in storage order: Y (or the packed pixels), then
// the chroma planes of ceil(w / sub) by ceil(h / sub) samples, or for the
// semi-planar layouts the one plane of chroma pairs; packed 4:2:2 rows hold
// ceil(w / 2) pixel pairs of four bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "postprocess/format/pixel_format_internal.h"
#include "tools/commands.h"
#include "tools/tool_args.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "tools/tool_png.h"
#include "zul/mpp.h"

namespace {

using zultool::ParseLong;
using zultool::ParseSize;
using zultool::UsageError;

// The adapter's ids by their names, and the two other common layouts.
const struct {
  // Names are compared exactly, case included. The usage text at the end lists them again and has
  // to follow changes here.
  const char* name;
  MDWord id;
} kFormats[] = {
    {"rgb16_r5g6b5", MPAF_RGB16_R5G6B5},     {"rgb16_b5g6r5", MPAF_RGB16_B5G6R5},
    {"rgb24_r8g8b8", MPAF_RGB24_R8G8B8},     {"rgb24_b8g8r8", MPAF_RGB24_B8G8R8},
    {"rgb32_r8g8b8", MPAF_RGB32_R8G8B8},     {"rgb32_b8g8r8", MPAF_RGB32_B8G8R8},
    {"rgb32_a8r8g8b8", MPAF_RGB32_A8R8G8B8}, {"rgb32_a8b8g8r8", MPAF_RGB32_A8B8G8R8},
    {"rgb32_r8g8b8a8", MPAF_RGB32_R8G8B8A8}, {"rgb32_b8g8r8a8", MPAF_RGB32_B8G8R8A8},
    {"yuv444_yuv", MPAF_YUV444_YUV},         {"i420", MPAF_I420},
    {"i422v", MPAF_I422V},                   {"i422h", MPAF_I422H},
    {"i444", MPAF_I444},                     {"nv21", MPAF_NV21},
    {"nv12", MPAF_NV12},                     {"yuyv", MPAF_YUYV},
    {"yvyu", MPAF_YVYU},                     {"uyvy", MPAF_UYVY},
    {"grey", MPAF_GRAY8},                    {"yv12", MPAF_YV12},
};

// A name of the table or an id in hexadecimal ("0x50001811"); indexed ids
// are refused (the command has no palette to give them).
bool ParseFormat(const char* text, MDWord* id, zul::PixelFormat* format) {
  bool found = false;
  for (const auto& f : kFormats) {
    if (std::strcmp(text, f.name) == 0) {
      *id = f.id;
      found = true;
    }
  }
  // The last condition refuses a bare "0x", which strtoul would otherwise turn into 0.
  if (!found && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && text[2] != '\0') {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text + 2, &end, 16);
    // Trailing characters and values over 32 bits are refused before the cast can cut them. Where
    // unsigned long has 64 bits, the ULONG_MAX that strtoul returns on overflow fails here as
    // well.
    if (*end != '\0' || v > 0xFFFFFFFFul) return false;
    *id = static_cast<MDWord>(v);
    found = true;
  }
  // Table names and hexadecimal ids pass the same check, which also fills in *format. *id may
  // already be written when this returns false, so callers must go by the return value.
  return found && zul::DescribePixelFormat(*id, format) &&
         format->formatClass != zul::pp::kClassIndexed;
}

// One image side laid out as the file holds it, with the plane addresses and
// pitches the engine takes.
struct RawImage {
  // The plane addresses point into this buffer. It must not be resized after construction, and a
  // copy of the object would still point into the original's buffer, which is why Convert takes
  // references.
  std::vector<uint8_t> bytes;
  MByte* plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};

  RawImage(const zul::PixelFormat& f, long w, long h) {
    const zul::PlaneExtent e = zul::PlaneExtents(f, w, h, zul::kChromaUp);
    // Extents in the file, one entry per stored plane. Entries past the stored planes stay 0 and
    // add nothing to the total.
    size_t rowBytes[3] = {0, 0, 0};
    size_t rows[3] = {size_t(h), 0, 0};
    int stored = 1;  // planes in the file
    switch (f.arrangement) {
      // For I420 at 37x23 this gives 37 * 23 = 851 bytes of Y and two planes of 19 * 12 = 228,
      // together 1307.
      case zul::kArrangePlanar:
        rowBytes[0] = size_t(w);
        rowBytes[1] = rowBytes[2] = size_t(e.width[1]);
        rows[1] = rows[2] = size_t(e.height[1]);
        stored = 3;
        break;
      // Each chroma row holds two bytes per sample pair: NV21 at 36x20 has 720 bytes of Y and 10
      // rows of 36 bytes, together 1080.
      case zul::kArrangeSemiPlanar:
        rowBytes[0] = size_t(w);
        rowBytes[1] = size_t(e.width[1]) * 2;
        rows[1] = size_t(e.height[1]);
        stored = 2;
        break;
      case zul::kArrangeLumaOnly:
        rowBytes[0] = size_t(w);
        break;
      case zul::kArrangePacked:
        // Packed YUV rounds up to whole pixel groups, so 33 pixels at subX 2 make 17 groups. RGB
        // rounds the row's bits up to whole bytes: 41 pixels of 24 bits give 123 bytes.
        rowBytes[0] = zul::IsYuvFormat(f) ? size_t((w + f.subX - 1) / f.subX) * f.unitC
                                          : size_t((w * f.bitsPerPixel + 7) / 8);
        break;
    }
    size_t start[3] = {0, 0, 0}, total = 0;
    // Planes follow each other without gaps, so each one starts at the sum of the sizes before it.
    for (int p = 0; p < stored; ++p) {
      start[p] = total;
      total += rowBytes[p] * rows[p];
    }
    // The buffer gets its final size before any address is taken from it. The zero fill gives
    // target bytes the engine leaves alone a fixed value.
    bytes.assign(total, 0);
    for (int p = 0; p < 3; ++p) {
      // Planes the file does not store repeat the address and pitch of plane 0, so the engine
      // never gets a null plane. For semi-planar layouts the chroma entries are set again below.
      const int q = p < stored ? p : 0;
      plane[p] = bytes.data() + start[q];
      pitch[p] = static_cast<MInt32>(rowBytes[q]);
    }
    if (f.arrangement == zul::kArrangeSemiPlanar) {
      // U and V addresses inside the pair plane, one byte apart.
      MByte* pairs = bytes.data() + start[1];
      plane[1] = f.vFirst ? pairs + 1 : pairs;
      plane[2] = f.vFirst ? pairs : pairs + 1;
      // U and V step through the same rows, so they share one pitch: 36 bytes for a width of 36.
      pitch[2] = pitch[1];
    }
  }
};

// Runs one job over the whole target; the engine's code.
MRESULT Convert(MDWord srcId, long sw, long sh, RawImage& src, MDWord dstId, long dw, long dh,
                RawImage& dst, const MPPPARAM& prm) {
  MPIXELINFO d{dstId, MDWord(dw), MDWord(dh), nullptr};
  MPIXELINFO s{srcId, MDWord(sw), MDWord(sh), nullptr};
  // MPPCreate takes a pointer to non-const parameters, so it works on a copy and the caller's set
  // stays as it was.
  MPPPARAM p = prm;
  MPPHandle h = nullptr;
  MRESULT r = MPPCreate(&d, &s, &p, &h);
  // The job runs only when creation succeeded, and r keeps the first failure for the caller.
  if (r == MPP_OK) r = MPProcess(h, dst.plane, nullptr, dst.pitch, src.plane, src.pitch);
  MPPDestroy(h);
  return r;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  return zultool::WriteOutput(path, bytes.data(), bytes.size()).code == 0;
}

// Reads and checks the whole command line first, then the input file, then runs the job, and
// writes the output last. Usage errors therefore return before any file is opened, and a refused
// job leaves the output path untouched.
int RunConvert(int argc, char** argv) {
  std::string in, out, png, fromName;
  long sw = 0, sh = 0, dw = 0, dh = 0;
  MDWord srcId = 0, dstId = 0;
  zul::PixelFormat srcFormat{}, dstFormat{};
  bool haveFrom = false, haveTo = false, haveSize = false, haveToSize = false;
  bool haveRotate = false, haveDirection = false;
  // Zeroed first, so direction, dither, alpha and the three colour adjustments start at 0. The
  // values set below are the defaults named in the usage text, and the tests repeat them for the C
  // call.
  MPPPARAM prm{};
  prm.dwResampleMode = 2;
  prm.dwStripMode = 5;
  prm.dwBlockMode = 256;
  prm.dwFitMode = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last matches none of its branches and ends as an
    // unexpected argument.
    const bool hasValue = i + 1 < argc;
    const char* value = hasValue ? argv[i + 1] : nullptr;
    long v = 0;
    if (arg == "-o" && hasValue) {
      out = argv[++i];
    } else if (arg == "--png" && hasValue) {
      png = argv[++i];
    } else if ((arg == "--from" || arg == "--to") && hasValue) {
      const bool from = arg == "--from";
      if (!ParseFormat(value, from ? &srcId : &dstId, from ? &srcFormat : &dstFormat))
        return UsageError("unknown " + arg + " format " + value);
      (from ? haveFrom : haveTo) = true;
      if (from) fromName = value;
      ++i;
    } else if ((arg == "--size" || arg == "--to-size") && hasValue) {
      const bool source = arg == "--size";
      if (!ParseSize(value, source ? &sw : &dw, source ? &sh : &dh))
        return UsageError(arg + " takes WxH, 1 to 65535");
      (source ? haveSize : haveToSize) = true;
      ++i;
    } else if (arg == "--rotate" && hasValue) {
      // The range and the remainder together leave 0, 90, 180 and 270; 45 is in range but leaves a
      // remainder of 45.
      if (!ParseLong(value, 0, 270, &v) || v % 90 != 0)
        return UsageError("--rotate takes 0, 90, 180 or 270");
      const MDWord directions[4] = {0, 3, 6, 5};
      // The quarter turns index the table: 270 / 90 = 3 picks direction 5. The odd entries, 3 and
      // 5, are the turns that exchange width and height.
      prm.dwDirection = directions[v / 90];
      haveRotate = true;
      ++i;
    } else if (arg == "--direction" && hasValue) {
      if (!ParseLong(value, 0, 7, &v)) return UsageError("--direction takes 0 to 7");
      prm.dwDirection = MDWord(v);
      haveDirection = true;
      ++i;
    } else if (arg == "--filter" && hasValue) {
      const std::string f = argv[++i];
      if (f != "nearest" && f != "bilinear") return UsageError("--filter takes nearest or bilinear");
      prm.dwResampleMode = f == "bilinear" ? 2 : 0;
    } else if (arg == "--fit" && hasValue) {
      const std::string f = argv[++i];
      if (f == "none")
        prm.dwFitMode = 0;
      else if (f == "letterbox")
        prm.dwFitMode = 1;
      else if (f == "crop")
        prm.dwFitMode = 2;
      else
        return UsageError("--fit takes none, letterbox or crop");
    } else if (arg == "--block" && hasValue) {
      if (std::strcmp(value, "auto") == 0)
        prm.dwBlockMode = 256;
      else if (ParseLong(value, 1, 4, &v))
        prm.dwBlockMode = MDWord(v);
      else
        return UsageError("--block takes 1, 2, 3, 4 or auto");
      ++i;
    } else if (arg == "--dither") {
      prm.bDither = 1;
    } else if (arg == "--alpha" && hasValue) {
      if (!ParseLong(value, 0, 2147483647L, &v)) return UsageError("--alpha takes a number from 0");
      prm.dwAlpha = MDWord(v);
      ++i;
    } else if ((arg == "--brightness" || arg == "--contrast" || arg == "--saturation") && hasValue) {
      if (!ParseLong(value, -100000, 100000, &v)) return UsageError(arg + " takes a number");
      (arg == "--brightness" ? prm.lBrightness
                             : arg == "--contrast" ? prm.lContrast : prm.lSaturation) = MInt32(v);
      ++i;
    } else if (in.empty() && !arg.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return UsageError("unexpected argument " + arg);
    }
  }
  if (in.empty() || out.empty() || !haveFrom || !haveTo || !haveSize)
    return UsageError("needs IN --from FMT --size WxH --to FMT -o OUT");
  // Both options write dwDirection, so the later one would silently win. The flags are needed
  // because --rotate 0 leaves the same value as no option at all.
  if (haveRotate && haveDirection) return UsageError("--rotate and --direction exclude each other");
  if (!haveToSize) {
    // Bit 0 of the direction marks a transposing one: 37x23 with --rotate 270 has direction 5 and
    // gets a 23x37 target.
    const bool swap = (prm.dwDirection & 1) != 0;
    dw = swap ? sh : sw;
    dh = swap ? sw : sh;
  }

  // The source buffer is laid out before the file is read, because its size is what the file's
  // length is checked against.
  RawImage src(srcFormat, sw, sh), dst(dstFormat, dw, dh);
  zultool::ByteBuffer file;
  MLong result = zultool::ReadWholeFile(in, &file);
  if (result != 0) {
    zultool::PrintResult(result);
    return zultool::kExitFailed;
  }
  // The length must match exactly. Raw files have no header, so a longer file is refused like a
  // shorter one, as a sign of a wrong format or size.
  if (file.size != src.bytes.size()) {
    std::fprintf(stderr, "zulcodec convert: %s holds %zu bytes; %s at %ldx%ld takes %zu\n",
                 in.c_str(), file.size, fromName.c_str(), sw, sh, src.bytes.size());
    return zultool::kExitFailed;
  }
  // Copying into the laid-out buffer keeps the plane addresses set by the constructor valid.
  std::memcpy(src.bytes.data(), file.data(), file.size);

  // The time covers creating, running and destroying the job, but no file access.
  const auto start = std::chrono::steady_clock::now();
  result = Convert(srcId, sw, sh, src, dstId, dw, dh, dst, prm);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Result and time are printed for a refused job too, before the error message.
  zultool::PrintResult(result);
  std::printf("time %.2f ms\n", ms);
  if (result != 0) {
    std::fprintf(stderr, "zulcodec convert: the engine refused the job\n");
    return zultool::kExitFailed;
  }
  if (!WriteFile(out, dst.bytes)) {
    std::fprintf(stderr, "zulcodec convert: cannot write %s\n", out.c_str());
    return zultool::kExitFailed;
  }
  if (!png.empty()) {
    // The target through the engine once more, 1:1 into R, G, B bytes.
    zul::PixelFormat rgbFormat{};
    zul::DescribePixelFormat(MPAF_RGB24_B8G8R8, &rgbFormat);
    RawImage rgb(rgbFormat, dw, dh);
    // Direction and colour adjustments stay 0 here, since dst already has them applied and a
    // second pass would apply them twice. Both sides have the size dw by dh, so nothing is scaled.
    MPPPARAM plain{};
    plain.dwBlockMode = 256;
    plain.dwAlpha = 255;
    // The raw output is already written at this point, so a failed preview exits with an error but
    // leaves that file in place.
    if (Convert(dstId, dw, dh, dst, MPAF_RGB24_B8G8R8, dw, dh, rgb, plain) != MPP_OK ||
        !zultool::WriteRgbPng(png, int(dw), int(dh), rgb.bytes)) {
      std::fprintf(stderr, "zulcodec convert: cannot write %s\n", png.c_str());
      return zultool::kExitFailed;
    }
  }
  return zultool::kExitOk;
}

}  // namespace

ZUL_TOOL_COMMAND(convert, "convert", RunConvert,
                 "convert IN --from FMT --size WxH --to FMT -o OUT [--to-size WxH] "
                 "[--rotate 0|90|180|270 | --direction 0-7] [--filter nearest|bilinear] "
                 "[--fit none|letterbox|crop] [--block 1|2|3|4|auto] [--dither] [--alpha N] "
                 "[--brightness N] [--contrast N] [--saturation N] [--png PREVIEW.png]\n"
                 "  one post-processing job from a raw image file into another\n"
                 "  FMT: rgb16_r5g6b5, rgb16_b5g6r5, rgb24_r8g8b8, rgb24_b8g8r8, rgb32_r8g8b8,\n"
                 "       rgb32_b8g8r8, rgb32_a8r8g8b8, rgb32_a8b8g8r8, rgb32_r8g8b8a8,\n"
                 "       rgb32_b8g8r8a8, yuv444_yuv, i420, i422v, i422h, i444, nv21, nv12,\n"
                 "       yuyv, yvyu, uyvy, grey, yv12, or a colour-space id in hex\n"
                 "       (0x50001811: full-range I420); indexed ids are not taken\n"
                 "  files hold tight planes in storage order: Y, then chroma planes of\n"
                 "       ceil(w/sub) x ceil(h/sub), or one plane of chroma pairs\n"
                 "  defaults: bilinear, crop fit, automatic blocks, alpha 0, --to-size the\n"
                 "       source size (exchanged when the direction transposes)\n"
                 "  prints the engine's result and the time; a wrong input size or a\n"
                 "  refused job exits 1 and writes no file")
