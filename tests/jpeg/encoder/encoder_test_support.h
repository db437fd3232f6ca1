// Shared pieces of the encoder tests: an output sink behind the stream
// callback (with an optional byte limit), synthetic pictures, the packing of
// reference planes into every raw input layout, and a one-call encoder.
#ifndef ZUL_TESTS_JPEG_ENCODER_ENCODER_TEST_SUPPORT_H
#define ZUL_TESTS_JPEG_ENCODER_ENCODER_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "zul/jpg_encoder.h"

namespace enctest {

// An in-memory stream for fnStreamIO: writes at the position (growing the
// data), seeks and tells. With `limit` set, it accepts no byte past that
// many in total.
struct Sink {
  std::vector<uint8_t> data;
  size_t pos = 0;
  size_t limit = SIZE_MAX;
  size_t accepted = 0;
  int write_calls = 0;
};
MLong SinkIO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args);

// An encoder writing into `sink`; null when creation fails (the code in
// *result when given).
VOG_JpgEncoderHandle CreateOnSink(Sink* sink, MLong width, MLong height, MDWord raw_type, MDWord sampling,
                                  uint32_t* result = nullptr);

// Planes of the picture as the JPEG will carry them: Y at full size, Cb and
// Cr at the sampling's chroma size.
struct Planes {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t sampling = 0;
  std::vector<uint8_t> y, cb, cr;
  int32_t chroma_width() const;
  int32_t chroma_height() const;
};

// A camera-like test picture: smooth shading, fine texture and sharp edges
// (seeded, so every run sees the same samples).
Planes MakePicture(int32_t width, int32_t height, uint32_t sampling, uint32_t seed = 1);

// The caller's rows in one raw layout. Bytes the layout has but the encoder
// must not use (odd-row chroma of packed 4:2:2 coded as 4:2:0) are filled
// with values far from the real ones.
struct RawInput {
  std::vector<uint8_t> storage[3];
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  MLong pitches[3] = {0, 0, 0};
};
// Packs `p` for raw types 0-4, 7-15, 21 and 22 (YCbCr layouts).
RawInput PackYCbCr(const Planes& p, uint32_t raw_type);

struct EncodeOptions {
  uint32_t raw_type = 1;
  uint32_t sampling = 0;
  int32_t width = 0;
  int32_t height = 0;        // declared height (0 = unknown)
  int32_t quality = 85;      // 0 = keep the default
  int32_t restart = 0;
  uint32_t buffer_size = 0;
  uint32_t fdct_mode = 0;
  bool header_at_create = false;
  std::vector<int32_t> calls;  // rows per Scanlines call; empty = all at once
  size_t sink_limit = SIZE_MAX;
  MLong thumb_scale = 0;       // reduced picture at 1/thumb_scale (0 = none)
  bool chroma_rounded_down = false;  // the planes hold chroma rounded down
};

struct EncodeResult {
  uint32_t create = 0;
  uint32_t rows = 0;          // first failing Scanlines result
  uint32_t finish = 0;
  uint32_t destroy = 0;
  MDWord size = 0;
  std::vector<uint8_t> jpeg;  // what the stream holds
  RawInput thumb;             // the reduced picture, in the input's layout
};

// Create, set the options, Scanlines per `calls` (each from the start of
// the remaining rows), finish, destroy.
EncodeResult Encode(const EncodeOptions& o, MByte* const planes[3], const MLong pitches[3],
                    int32_t image_rows);

// Offsets of the marker segments of a JPEG (the marker bytes), up to SOS.
struct Segment {
  uint8_t marker;
  size_t offset;
  size_t length;  // of the whole segment, marker included
};
std::vector<Segment> ParseSegments(const std::vector<uint8_t>& jpeg);

double Psnr(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace enctest

#endif  // ZUL_TESTS_JPEG_ENCODER_ENCODER_TEST_SUPPORT_H
