// zulcodec encode: raw YUV to JPEG through the façade's Encoding, as the
// Java entry points run it; with --hq or --restart, through the JPEG
// encoder's interface with the engine's raw type and sampling for the
// format, so that the rounding quantiser and restart intervals, which the
// façade does not set, can be chosen. --exif-from carries another file's
// EXIF data, thumbnail and FPXR data into the result through the engine's
// metadata hook.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_output.h"
#include "zul/codec/image_codec.h"
#include "zul/codec/jpeg_codec.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_metadata.h"
#include "zul/zul_stream.h"

namespace {

// Encodes a raw YUV file to JPEG along one of two paths and writes the result, with another file's
// EXIF block added on request. Without special options the picture goes through
// ImageCodec::Encoding; --hq or --restart sends it through EncodeDirect, which drives the
// encoder's own interface. CameraBlock fetches the EXIF bytes before the encode, and a callback
// handed to WriteOutput puts them into the finished file.
struct EncodableFormat {
  const char* name;
  BitmapFormat format;
};

// The container formats the JPEG engine can encode.
const EncodableFormat kEncodable[] = {
    {"i420", BITMAP_FORMAT_I420}, {"nv21", BITMAP_FORMAT_NV21},  {"nv12", BITMAP_FORMAT_NV12},
    {"yuyv", BITMAP_FORMAT_YUYV}, {"i422h", BITMAP_FORMAT_I422H},
};

// Encoder settings beyond the façade's.
struct EncoderOptions {
  bool direct = false;  // --hq or --restart given
  MLong quality_mode = 0;
  MLong restart = 0;
};

// Whether a sub-sampled container of this size has the whole chroma cells
// the exported encoder reads (the façade takes other sizes through its
// rounded-down chroma path).
bool HasWholeChromaCells(BitmapFormat format, long width, long height) {
  // These two formats halve chroma across only, so the height may be odd: 64x47 passes as i422h
  // but not as nv21, which halves it both ways.
  if (format == BITMAP_FORMAT_I422H || format == BITMAP_FORMAT_YUYV) return (width & 1) == 0;
  return (width & 1) == 0 && (height & 1) == 0;
}

// Encodes through the JPEG encoder into a growing memory stream; the file
// lands in `jpeg`.
MLong EncodeDirect(ZUL_Bitmap& bitmap, int quality, const EncoderOptions& options, std::vector<uint8_t>* jpeg) {
  const BITMAP_INFO info = bitmap.GetBitmapInfo();
  // Used only to turn the container format into the encoder's raw type and sampling; it does no
  // encoding here.
  CJpegCodec rules;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, 1 << 16);
  if (stream == nullptr) return VOG_JPG_ERR_NOMEM;
  VOG_JpgEncoderParam param = {};
  param.hStream = stream;
  param.lWidth = info.lWidth;
  param.lHeight = info.lHeight;
  param.dwRawType = static_cast<MDWord>(rules.getRawType(info.eFormat));
  param.dwSamplingType = static_cast<MDWord>(rules.getSamplingType(info.eFormat));
  VOG_JpgEncoderHandle encoder = nullptr;
  MLong result = static_cast<MLong>(vogJpgEncoderCreate(&encoder, &param));
  MDWord size = 0;
  if (result == 0) {
    // SetProp takes the address of a value and its size, so the const options are copied into
    // locals first.
    MLong q = quality;
    MLong mode = options.quality_mode;
    MLong restart = options.restart;
    MByte* planes[3] = {info.pPlane[0], info.pPlane[1], info.pPlane[2]};
    MLong pitches[3] = {info.lPitch[0], info.lPitch[1], info.lPitch[2]};
    MLong start = 0, lines = info.lHeight;
    result = static_cast<MLong>(vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_QUALITY, &q, 4));
    if (result == 0) result = static_cast<MLong>(vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_QUALITY_MODE, &mode, 4));
    if (result == 0) {
      result = static_cast<MLong>(vogJpgEncoderSetProp(encoder, VX_JPG_ENCODER_PROP_RESTART_INTERVAL, &restart, 4));
    }
    if (result == 0) result = static_cast<MLong>(vogJpgEncoderScanlines(encoder, planes, pitches, &start, &lines));
    // Finishing reports the length of the JPEG data, which sizes the result vector below. It has
    // to come after the scanlines and before the encoder is destroyed.
    if (result == 0) result = static_cast<MLong>(vogJpgEncoderGetProp(encoder, VX_JPG_ENCODER_PROP_FINISH, &size, 4));
    // Destroyed whenever creation succeeded, even after a failed step. Its own error counts only
    // if nothing failed before, so that the first cause is the one reported.
    const MLong destroyed = static_cast<MLong>(vogJpgEncoderDestroy(encoder));
    if (result == 0) result = destroyed;
  }
  if (result == 0) {
    jpeg->resize(size);
    // Encoding leaves the stream behind the written data, so it goes back to the start before
    // reading. Fewer bytes than the encoder announced count as bad data.
    if (MStreamSeek(stream, STREAM_SEEK_BEGIN, 0) != 0 ||
        MStreamRead(stream, jpeg->data(), static_cast<MLong>(size)) != static_cast<MLong>(size)) {
      result = VOG_JPG_ERR_BAD_DATA;
    }
  }
  MStreamClose(stream);
  return result;
}

// SRC's EXIF block as the EXIF object builds it (its record, thumbnail and
// FPXR data); empty when SRC has no EXIF. A SRC that is no JPEG file gives
// the metadata library's format code, 3.
MLong CameraBlock(const std::string& src, std::vector<uint8_t>* block) {
  zultool::ByteBuffer file;
  if (const MLong read = zultool::ReadWholeFile(src, &file)) return read;
  // The length is tested first so that both marker bytes exist. FF D8 is the start-of-image marker
  // that opens a JPEG file.
  if (file.size < 2 || file.data()[0] != 0xFF || file.data()[1] != 0xD8) return 3;
  HMSTREAM stream = MStreamOpenFromMemoryBlock(file.data(), static_cast<MLong>(file.size));
  if (stream == nullptr) return 4;
  HMEXIF exif = nullptr;
  MLong result = MExif_Create(nullptr, &exif);
  if (result == 0) result = MExif_InitFromStream(exif, stream);
  MByte* data = nullptr;
  MLong size = 0;
  if (result == 0) result = MExif_LockExifData(exif, &data, &size);
  // The bytes are copied while the lock is held, because the pointer belongs to the EXIF object.
  // Without EXIF data the block stays empty and the result is still 0.
  if (result == 0 && data != nullptr && size > 0) block->assign(data, data + size);
  // Released in reverse order of use: the lock, the object, then the stream, which reads from the
  // file buffer that is freed last, on return.
  MExif_UnLockExifData(exif);
  MExif_Destroy(exif);
  MStreamClose(stream);
  return result;
}

int RunEncode(int argc, char** argv) {
  std::string in, out, exif_from;
  long width = 0, height = 0;
  int quality = 85;
  EncoderOptions options;
  const EncodableFormat* format = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Null for the last argument, so an option without its value falls through to the
    // unexpected-argument error.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "-o" && value) {
      out = value;
      ++i;
    } else if (arg == "--size" && value) {
      char x = 0, extra = 0;
      // "640x480" converts three items; "640x480p" also fills extra, converts four and is refused.
      if (std::sscanf(value, "%ld%c%ld%c", &width, &x, &height, &extra) != 3 || (x != 'x' && x != 'X') ||
          width < 1 || height < 1 || width > 65535 || height > 65535) {
        return zultool::UsageError("--size takes WxH, 1 to 65535");
      }
      ++i;
    } else if (arg == "--format" && value) {
      const auto* end = kEncodable + sizeof kEncodable / sizeof kEncodable[0];
      const auto* found =
          std::find_if(kEncodable, end, [&](const EncodableFormat& f) { return std::strcmp(f.name, value) == 0; });
      if (found == end) return zultool::UsageError("--format takes i420, nv21, nv12, yuyv or i422h");
      format = found;
      ++i;
    } else if (arg == "--quality" && value) {
      char* rest = nullptr;
      const long q = std::strtol(value, &rest, 10);
      // No digits at all leave rest at the start, and trailing text leaves it before the end; both
      // are refused, as in "90%".
      if (rest == value || *rest != '\0' || q < 1 || q > 100) return zultool::UsageError("--quality takes 1 to 100");
      quality = static_cast<int>(q);
      ++i;
    } else if (arg == "--exif-from" && value) {
      exif_from = value;
      ++i;
    } else if (arg == "--hq") {
      options.direct = true;
      options.quality_mode = 1;
    } else if (arg == "--restart" && value) {
      char* rest = nullptr;
      const long n = std::strtol(value, &rest, 10);
      if (rest == value || *rest != '\0' || n < 0 || n > 65535) return zultool::UsageError("--restart takes 0 to 65535 MCUs");
      // Even --restart 0 selects the direct path, so it also brings the check for whole chroma
      // cells.
      options.direct = true;
      options.restart = n;
      ++i;
    } else if (in.empty() && arg[0] != '-') {
      in = arg;
    } else {
      return zultool::UsageError("unexpected argument " + arg);
    }
  }
  // A width of 0 means that --size was not given, since an accepted size is at least 1.
  if (in.empty() || out.empty() || width == 0 || format == nullptr) {
    return zultool::UsageError("needs IN.yuv -o OUT.jpg --size WxH --format FORMAT");
  }
  if (options.direct && !HasWholeChromaCells(format->format, width, height)) {
    return zultool::UsageError("--hq and --restart need whole chroma cells: an even width (and height for 4:2:0 formats)");
  }
  zultool::ByteBuffer raw;
  if (const MLong read = zultool::ReadWholeFile(in, &raw)) {
    zultool::PrintResult(read);
    return zultool::kExitFailed;
  }
  const MInt64 need = zul::BitmapFormatMemSize64(format->format, width, height);
  // Extra bytes at the end are accepted here; only a file too short for the format and size is
  // refused.
  if (static_cast<MInt64>(raw.size) < need) {
    return zultool::UsageError(in + " holds " + std::to_string(raw.size) + " bytes, " + format->name + " " +
                std::to_string(width) + "x" + std::to_string(height) + " needs " + std::to_string(need));
  }

  std::vector<uint8_t> camera;
  if (!exif_from.empty()) {
    // Fetched before the encode, so an unreadable EXIF source stops the command before any output
    // is written.
    if (const MLong read = CameraBlock(exif_from, &camera)) {
      std::fprintf(stderr, "zulcodec encode: cannot take the EXIF data of %s\n", exif_from.c_str());
      zultool::PrintResult(read);
      return zultool::kExitFailed;
    }
  }

  MByte* planes[3] = {raw.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(static_cast<MLong>(width), static_cast<MLong>(height), format->format, planes, false);
  ZUL_Picture picture;
  std::vector<uint8_t> direct;
  // The measured time covers the encode alone, without reading the inputs or writing the file.
  const auto start = std::chrono::steady_clock::now();
  MLong result;
  if (options.direct) {
    result = EncodeDirect(bitmap, quality, options, &direct);
  } else {
    ImageCodec codec;
    codec.initParam(&bitmap, &picture);
    codec.setQuality(quality);
    result = codec.Encoding();
    // A success without data becomes an error, so that a null pointer never reaches WriteOutput.
    if (result == 0 && picture.getData() == nullptr) result = 1;
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // The pointer refers to memory held by picture or direct, so both are declared outside the
  // branches and live until the file is written.
  const uint8_t* file = options.direct ? direct.data() : picture.getData();
  size_t file_size = 0;
  MLong exif_size = 0, thumb_w = 0, thumb_h = 0;
  zultool::OutputEdit carry = nullptr;
  bool carry_failed = false;
  // With an empty block carry stays null and the JPEG is written without an edit, so a source
  // without EXIF is no error.
  if (!camera.empty()) {
    carry = [&](HMSTREAM stream) {
      CJpegCodec engine;
      MLong r = engine.setExifData(stream, reinterpret_cast<char*>(camera.data()),
                                   static_cast<MLong>(camera.size()), 0, 0);
      // Reading the block back from the edited stream checks the insertion and fills in the sizes
      // printed at the end.
      if (r == 0) r = engine.getExifData(stream, nullptr, exif_size, thumb_w, thumb_h);
      // WriteOutput returns one code for everything, so this flag tells a failed EXIF edit from a
      // failed write when the message is chosen.
      carry_failed = r != 0;
      return r;
    };
  }
  if (result == 0) {
    const zultool::OutputResult written = zultool::WriteOutput(
        out, file, options.direct ? direct.size() : static_cast<size_t>(picture.getDataSize()), carry);
    result = written.code;
    file_size = static_cast<size_t>(written.size);
    if (result != 0 && carry_failed) {
      std::fprintf(stderr, "zulcodec encode: cannot carry the EXIF data of %s into %s\n", exif_from.c_str(),
                   out.c_str());
    } else if (result != 0) {
      std::fprintf(stderr, "zulcodec encode: cannot write %s\n", out.c_str());
    }
  }
  zultool::PrintResult(result);
  std::printf("size %zu\n", file_size);
  // Computed from the written size: 1152 bytes for 64x48 are 9216 bits over 3072 pixels, 3.000. If
  // the encode failed, size and rate are both printed as 0.
  std::printf("bits per pixel %.3f\n", static_cast<double>(file_size) * 8.0 / (static_cast<double>(width) * height));
  std::printf("time %.2f ms\n", ms);
  // Printed whenever --exif-from was given, so a source without EXIF shows as "exif 0" and
  // "thumbnail 0x0".
  if (!exif_from.empty()) {
    std::printf("exif %ld\n", static_cast<long>(exif_size));
    std::printf("thumbnail %ldx%ld\n", static_cast<long>(thumb_w), static_cast<long>(thumb_h));
  }
  return result == 0 ? zultool::kExitOk : zultool::kExitFailed;
}

}  // namespace

ZUL_TOOL_COMMAND(encode, "encode", RunEncode,
                 "encode IN.yuv -o OUT.jpg --size WxH --format nv21|nv12|i420|yuyv|i422h [--quality 1-100] [--hq] "
                 "[--restart MCUS] [--exif-from SRC.jpg]")
