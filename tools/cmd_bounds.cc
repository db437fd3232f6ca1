// zulcodec bounds: what the bounds entry point reports for a JPEG file, as
// lines or (--json) as one JSON object.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "tools/tool_json.h"
#include "tools/tool_output.h"
#include "zul/codec/image_codec.h"

namespace {

// Reads a whole JPEG file, wraps it in a picture without decoding it here, and lets
// ImageCodec::getImageBound fill in the size that is then printed. A read error and a bounds error
// share one result variable, which decides both the output and the exit code.
int RunBounds(int argc, char** argv) {
  zultool::FileArgs args;
  if (const int usage = zultool::ParseFileArgs(argc, argv, &args)) return usage;
  const char* in = args.in;
  const bool json = args.json;
  zultool::ByteBuffer jpeg;
  MLong result = zultool::ReadWholeFile(in, &jpeg);
  long size = 0, width = 0, height = 0;
  if (result == 0) {
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size), false);
    ImageCodec codec;
    result = codec.getImageBound(&picture);
    size = static_cast<long>(picture.getDataSize());
    width = static_cast<long>(picture.GetWidth());
    height = static_cast<long>(picture.GetHeight());
  }
  if (json) {
    zultool::JsonObject object;
    // The three values are left out after a failure, so a reader must look at the result first. It
    // is printed in both forms, and the exit code follows it.
    if (result == 0) object.Number("size", size).Number("width", width).Number("height", height);
    std::printf("%s\n", object.Result(result).Text().c_str());
  } else {
    if (result == 0) std::printf("size %ld\nwidth %ld\nheight %ld\n", size, width, height);
    zultool::PrintResult(result);
  }
  return result == 0 ? zultool::kExitOk : zultool::kExitFailed;
}

}  // namespace

ZUL_TOOL_COMMAND(bounds, "bounds", RunBounds,
                 "bounds IN.jpg [--json]\n"
                 "  The file's size and its width and height rounded up to even, as the bounds\n"
                 "  entry point reports them; --json prints one object with \"result\".")
