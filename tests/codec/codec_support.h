// Shared helpers of the codec tests: fixtures, decoding through the façade
// and plane access of container layouts.
#ifndef ZUL_TESTS_CODEC_CODEC_SUPPORT_H
#define ZUL_TESTS_CODEC_CODEC_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "zul/codec/image_codec.h"

namespace zultest {

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  return ReadFile(std::string(ZUL_FIXTURE_DIR) + "/" + name);
}

// A container-layout image over a caller buffer.
struct Planes {
  uint8_t* plane[3];
  MLong pitch[3];
};

inline Planes LayOut(BitmapFormat format, MLong w, MLong h, uint8_t* data) {
  MByte* p[3] = {data, nullptr, nullptr};
  ZUL_Bitmap b(w, h, format, p, false);
  Planes out;
  for (int i = 0; i < 3; ++i) {
    out.plane[i] = b.GetPlane()[i];
    out.pitch[i] = b.GetPitch()[i];
  }
  return out;
}

// Runs DecodingRotate (or decodingCrop when `crop` is given) of the JPEG
// into `target`, which holds at least the format's memory size, on
// `threads` decode threads.
inline MLong DecodeInto(const std::vector<uint8_t>& jpeg, BitmapFormat format, MLong w, MLong h,
                        int angle, uint8_t* target, __tag_rect* crop = nullptr, int threads = 0) {
  MByte* planes[3] = {target, nullptr, nullptr};
  ZUL_Bitmap bitmap(w, h, format, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, const_cast<uint8_t*>(jpeg.data()),
                      static_cast<MLong>(jpeg.size()), false);
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setDecodeThreads(threads);
  if (crop != nullptr) return codec.decodingCrop(*crop);
  codec.setRotateAngle(angle);
  return codec.DecodingRotate();
}

inline std::vector<uint8_t> DecodeToVector(const std::vector<uint8_t>& jpeg, BitmapFormat format,
                                           MLong w, MLong h, int angle, MLong* result,
                                           __tag_rect* crop = nullptr, int threads = 0) {
  std::vector<uint8_t> out(static_cast<size_t>(zul::BitmapFormatMemSize64(format, w, h)));
  *result = DecodeInto(jpeg, format, w, h, angle, out.data(), crop, threads);
  return out;
}

}  // namespace zultest

#endif  // ZUL_TESTS_CODEC_CODEC_SUPPORT_H
