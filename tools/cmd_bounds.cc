// zulcodec bounds: what the bounds entry point reports for a JPEG file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/tool_jpeg_file.h"
#include "zul/codec/image_codec.h"

namespace {

int RunBounds(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "zulcodec bounds: needs IN.jpg\n");
    return 2;
  }
  zultool::ByteBuffer jpeg;
  MLong result = zultool::ReadWholeFile(argv[1], &jpeg);
  if (result == 0) {
    ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size), false);
    ImageCodec codec;
    result = codec.getImageBound(&picture);
    if (result == 0) {
      std::printf("size %ld\nwidth %ld\nheight %ld\n", static_cast<long>(picture.getDataSize()),
                  static_cast<long>(picture.GetWidth()), static_cast<long>(picture.GetHeight()));
    }
  }
  std::printf("result 0x%lx\n", static_cast<unsigned long>(static_cast<MDWord>(result)));
  return result == 0 ? 0 : 1;
}

}  // namespace

ZUL_TOOL_COMMAND(bounds, "bounds", RunBounds, "bounds IN.jpg")
