// zulcodec thumbnail IN.jpg -o THUMB.jpg: writes the IFD1 thumbnail of a
// JPEG file and prints its size and its frame's width and height. A file
// without one, or whose thumbnail is not a JPEG stream (an uncompressed
// one), gives result 0x3.
#include <cstdio>
#include <cstring>
#include <string>

#include "metadata/jpeg_frame_internal.h"
#include "platform/bounded_reader_internal.h"
#include "tools/commands.h"
#include "tools/tool_output.h"
#include "zul/zul_metadata.h"

namespace {

constexpr MRESULT kNoThumbnail = 3;

int RunThumbnail(int argc, char** argv) {
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (!in) {
      in = argv[i];
    } else {
      in = nullptr;
      break;
    }
  }
  if (!in || !out) return zultool::UsageError("needs IN.jpg -o THUMB.jpg");
  HMSTREAM stream = MStreamOpenFromFileS(in, STREAM_MODE_READ);
  if (!stream) {
    std::fprintf(stderr, "zulcodec thumbnail: cannot open %s\n", in);
    zultool::PrintResult(4104);
    return 1;
  }
  MByte* thumb = nullptr;
  MLong size = 0;
  MRESULT result = MeGetThumbnailData(stream, &thumb, &size);
  MStreamClose(stream);
  zul::meta::FrameHeader frame;
  if (result == 0) {
    zul::BlockSource source(thumb, static_cast<uint64_t>(size));
    if (size < 2 || thumb[0] != 0xFF || thumb[1] != 0xD8 || zul::meta::ProbeFrameHeader(source, &frame) != 0) {
      std::fprintf(stderr, "zulcodec thumbnail: %s: the thumbnail is not a JPEG stream\n", in);
      result = kNoThumbnail;
    }
  }
  if (result == 0) {
    const zultool::OutputResult written = zultool::WriteOutput(out, thumb, static_cast<size_t>(size));
    result = written.code;
    if (result != 0) std::fprintf(stderr, "zulcodec thumbnail: cannot write %s\n", out);
  }
  MeFreeThumbnailData(thumb);
  zultool::PrintResult(result);
  if (result != 0) return 1;
  std::printf("size %ld\nwidth %u\nheight %u\n", static_cast<long>(size), frame.width, frame.height);
  return 0;
}

}  // namespace

ZUL_TOOL_COMMAND(thumbnail, "thumbnail", RunThumbnail, "thumbnail IN.jpg -o THUMB.jpg")
