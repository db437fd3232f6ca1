// Helpers of the decoder tests: an in-memory stream behind the decoder's
// I/O callback, whole-image decoding into canary-guarded planes, fixtures.
#ifndef ZUL_TESTS_JPEG_DECODER_DECODER_TEST_SUPPORT_H
#define ZUL_TESTS_JPEG_DECODER_DECODER_TEST_SUPPORT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "zul/jpg_decoder.h"

namespace zultest::jpegdec {

// A read-only stream over bytes that end flush against a guard page, so an
// over-read of the input faults. Records every read size it is asked for.
class MemoryStream {
 public:
  explicit MemoryStream(const std::vector<uint8_t>& bytes);
  ~MemoryStream();
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  MHandle handle() { return this; }
  static MLong IO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args);
  // Parameters of a decoder reading this stream through the callback.
  VOG_JpgDecoderParam Param();

  std::vector<long> reads;  // requested sizes, in order
  long max_read = -1;       // when >= 0, reads return at most this many bytes
  int64_t pos = 0;
  int64_t start = 0;  // bytes before the JPEG (position 0 is the buffer start)
  bool unsized = false;  // seeks to the end fail: the stream cannot tell its size

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* guard_ = nullptr;
};

// Decoded planes, tightly packed, at the sizes the decoder writes.
struct Planes {
  uint32_t ncomp = 0;
  uint32_t width[3] = {0, 0, 0};
  uint32_t height[3] = {0, 0, 0};
  std::vector<uint8_t> samples[3];
  bool footprint_ok = true;  // nothing written around the planes or past a row
};

// Calls on the decoder of a Decode: `prepare` after the scale is set (a
// result other than 0 ends the decode with it), `inspect` after the last
// row call, before the decoder is destroyed.
struct DecodeHooks {
  std::function<MDWord(VOG_JPGDECODER)> prepare;
  std::function<void(VOG_JPGDECODER)> inspect;
};

// Decodes the whole image at 1/scale. band_rows > 0 decodes in bands of
// that many image rows (a multiple of the MCU height).
MDWord Decode(const std::vector<uint8_t>& jpeg, uint32_t scale, Planes* out, uint32_t band_rows = 0,
              const DecodeHooks& hooks = {});

// A rectangle in full-size pixels, right and bottom exclusive.
struct Rect {
  uint32_t l, t, r, b;
};

// Decodes `rect` with one layer-2 vogJpgDecoderReadMCUs request per MCU
// row at the decoder's scale and returns, per component, the window of the
// plane that covers it: columns floor(floor(L H / Hmax) / S) to
// ceil(ceil(R H / Hmax) / S), rows likewise, clipped to the plane, tightly
// packed.
MDWord DecodeRegion(VOG_JPGDECODER dec, const Rect& rect, std::vector<std::vector<uint8_t>>* out);

// The same windows cut from planes of the whole image (`Decode` at the
// decoder's scale).
std::vector<std::vector<uint8_t>> Crop(const void* decoder, const Planes& full, const Rect& rect);

// Creates a decoder reading `stream` through the test callback.
MDWord Open(MemoryStream& stream, VOG_JPGDECODER* dec);

// One of the decoder's result codes (a crash or garbage code is a fault).
bool IsResultCode(MDWord rc);

std::vector<uint8_t> ReadFixture(const char* name);

double Psnr(const uint8_t* a, size_t a_pitch, const uint8_t* b, size_t b_pitch, uint32_t w, uint32_t h);

}  // namespace zultest::jpegdec

#endif  // ZUL_TESTS_JPEG_DECODER_DECODER_TEST_SUPPORT_H
