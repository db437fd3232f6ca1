// The façade's decode jobs on arbitrary bytes, frames of any size up to
// 65535 x 65535 (a tiny file under a huge header must be refused before its
// planes are allocated). The last four bytes choose the target: width,
// height, format and angle (or a crop rectangle).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/log_internal.h"
#include "zul/codec/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  zul::LogSetOpen(false);
  const uint8_t* options = data + size - 4;
  const MLong w = 1 + options[0] % 96;
  const MLong h = 1 + options[1] % 96;
  const BitmapFormat format = static_cast<BitmapFormat>(options[2] % 7);
  const int angle = (options[3] & 3) * 90;
  const bool crop = (options[3] & 4) != 0;
  std::vector<uint8_t> jpeg(data, data + size - 4);
  std::vector<uint8_t> target(static_cast<size_t>(zul::BitmapFormatMemSize64(format, w, h)));
  MByte* planes[3] = {target.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, format, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  if (crop) {
    __tag_rect rect = {options[0] % 17, options[1] % 17, options[0] % 17 + w, options[1] % 17 + h};
    codec.decodingCrop(rect);
  } else {
    codec.setRotateAngle(angle);
    codec.DecodingRotate();
  }
  return 0;
}
