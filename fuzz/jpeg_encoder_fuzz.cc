// The encoder's input handling on arbitrary parameters: creation with any
// size, raw type and sampling, property calls with any values, and rows fed
// in any number of calls from planes allocated exactly as large as the raw
// layout needs (so the sanitizers catch any read outside them). Every call
// must return a code; the output goes to a sink that may refuse bytes.
//
// Input: 16 parameter bytes, then the samples (repeated to fill the planes).
//   0-1 width (1..320), 2-3 height (0..320, 0 = counted), 4 raw type,
//   5 sampling, 6 quality (-5..105), 7 restart interval, 8 buffer size,
//   9 flags (quality mode, headers at creation, thumbnail scale, extra
//   property), 10-13 rows of up to four calls, 14 sink limit, 15 property id.
#include <cstdint>
#include <cstring>
#include <vector>

#include "zul/jpg_encoder.h"

namespace {

struct Sink {
  size_t size = 0;
  size_t pos = 0;
  size_t limit = SIZE_MAX;
};

MLong SinkIO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args) {
  Sink* s = static_cast<Sink*>(stream);
  if (op == JPG_STREAM_OP_WRITE) {
    size_t n = static_cast<size_t>(args->lArg1);
    if (s->pos + n > s->limit) n = s->pos < s->limit ? s->limit - s->pos : 0;
    s->pos += n;
    if (s->pos > s->size) s->size = s->pos;
    return static_cast<MLong>(n);
  }
  if (op == JPG_STREAM_OP_SEEK) {
    const intptr_t target = args->lArg0 == 0 ? args->lArg1 : static_cast<intptr_t>(s->pos) + args->lArg1;
    if (target < 0 || static_cast<size_t>(target) > s->size) return -1;
    s->pos = static_cast<size_t>(target);
    return 0;
  }
  if (op == JPG_STREAM_OP_TELL) return static_cast<MLong>(s->pos);
  return 1;
}

size_t CeilHalf(size_t v) { return (v + 1) / 2; }

// Plane sizes (bytes) and pitches that the raw layout needs for `rows` rows.
void LayoutPlanes(uint32_t raw, uint32_t sampling, size_t w, size_t rows, size_t sizes[3], MLong pitches[3]) {
  sizes[0] = sizes[1] = sizes[2] = 0;
  pitches[0] = pitches[1] = pitches[2] = static_cast<MLong>(w);
  const size_t cw = CeilHalf(w), ch = CeilHalf(rows);
  switch (raw) {
    case 0:
      sizes[0] = w * rows;
      break;
    case 1:
    case 2:
    case 3:
    case 4: {
      const size_t pw = (raw == 1 || raw == 2) ? cw : w;
      const size_t ph = (raw == 1 || raw == 3) ? ch : rows;
      sizes[0] = w * rows;
      sizes[1] = sizes[2] = pw * ph;
      pitches[1] = pitches[2] = static_cast<MLong>(pw);
      break;
    }
    case 5:
      sizes[0] = sizes[1] = sizes[2] = w * rows;
      break;
    case 6: {
      static const size_t kBlocks[5] = {6, 4, 4, 3, 1};
      static const size_t kMcuW[5] = {16, 16, 8, 8, 8};
      const size_t blocks = sampling < 5 ? kBlocks[sampling] : 6;
      const size_t mcus = (w + (sampling < 5 ? kMcuW[sampling] : 16) - 1) / (sampling < 5 ? kMcuW[sampling] : 16);
      pitches[0] = static_cast<MLong>(mcus * blocks * 128);
      sizes[0] = mcus * blocks * 128 * rows;  // rows count MCU rows here
      break;
    }
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 23:
      sizes[0] = 2 * w * rows;
      pitches[0] = static_cast<MLong>(2 * w);
      break;
    case 15:
    case 16:
      sizes[0] = 3 * w * rows;
      pitches[0] = static_cast<MLong>(3 * w);
      break;
    case 21:
    case 22:
      sizes[0] = w * rows;
      sizes[1] = 2 * cw * ch;
      pitches[1] = pitches[2] = static_cast<MLong>(2 * cw);
      break;
    default:
      sizes[0] = w * rows;
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  const uint8_t* p = data;
  const MLong width = 1 + (p[0] | p[1] << 8) % 320;
  const MLong height = (p[2] | p[3] << 8) % 321;
  const uint32_t raw = p[4] % 26;  // a few past the last raw type
  uint32_t sampling = p[5] % 7;
  const MLong quality = static_cast<MLong>(p[6] % 111) - 5;
  const MLong restart = p[7] % 9;
  const MDWord buffer = p[8] * 4u;
  const uint8_t flags = p[9];
  const uint8_t* calls = p + 10;
  Sink sink;
  if (p[14] != 0) sink.limit = static_cast<size_t>(p[14]) * 64;
  const MDWord extra_prop = 0x2001u + p[15] % 0x14;
  const uint8_t* samples = data + 16;
  const size_t sample_count = size - 16;

  VOG_JpgEncoderParam param = {};
  param.hStream = &sink;
  param.fnStreamIO = SinkIO;
  param.lWidth = width;
  param.lHeight = height;
  param.dwDstIOBuffSize = buffer;
  param.dwRawType = raw;
  param.dwSamplingType = sampling;
  param.bWriteHeaderAtCreate = (flags >> 1) & 1;
  VOG_JpgEncoderHandle enc = nullptr;
  if (vogJpgEncoderCreate(&enc, &param) != 0) return 0;

  MLong value = quality;
  vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY, &value, 4);
  value = restart;
  vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_RESTART_INTERVAL, &value, 4);
  value = flags & 1;
  vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY_MODE, &value, 4);
  value = (flags >> 2) & 15;
  vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_THUMB_SCALE, &value, 4);
  // One more property with fuzz bytes as its value and size.
  uint8_t blob[16] = {};
  std::memcpy(blob, samples, sample_count < sizeof blob ? sample_count : sizeof blob);
  const MDWord blob_size = (flags >> 6) == 3 ? 16u : (flags >> 6) * 4u;
  // Callbacks and buffer addresses are not fuzz material; a new image size
  // is kept small, and the planes follow it.
  MLong image_width = width;
  MLong image_height = height;
  if (extra_prop == VX_JPG_ENCODER_PROP_IMG_SIZE) {
    VOG_JpgEncoderSize new_size = {static_cast<MLong>(blob[0] | blob[1] << 8) % 330 - 4,
                                   static_cast<MLong>(blob[2] | blob[3] << 8) % 330 - 4};
    if (vogJpgEncoderSetProp(enc, extra_prop, &new_size, sizeof new_size) == 0) {
      image_width = new_size.lWidth;
      image_height = new_size.lHeight;
    }
  } else if (extra_prop != VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK && extra_prop != VX_JPG_ENCODER_PROP_THUMB_BUFFER) {
    // Coefficient rows are laid out by the sampling in force.
    if (vogJpgEncoderSetProp(enc, extra_prop, blob, blob_size) == 0 &&
        extra_prop == VX_JPG_ENCODER_PROP_SUBSAMPLING && blob_size == 4) {
      sampling = blob[0] | blob[1] << 8 | blob[2] << 16 | static_cast<uint32_t>(blob[3]) << 24;
    }
  }

  // Rows per call; the total decides the plane sizes.
  MLong rows[4];
  MLong total = 0;
  for (int i = 0; i < 4; ++i) {
    rows[i] = calls[i] % 80;
    total += rows[i];
  }
  const size_t plane_rows =
      static_cast<size_t>(image_height ? (total > image_height ? total : image_height) : total);
  size_t sizes[3];
  MLong pitches[3];
  LayoutPlanes(raw, sampling, static_cast<size_t>(image_width), plane_rows ? plane_rows : 1, sizes, pitches);
  std::vector<uint8_t> planes_data[3];
  MByte* planes[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (!sizes[i]) continue;
    planes_data[i].resize(sizes[i]);
    for (size_t k = 0; k < sizes[i]; ++k) planes_data[i][k] = sample_count ? samples[k % sample_count] : 0;
    planes[i] = planes_data[i].data();
  }
  if (raw == 21 || raw == 22) {
    planes[2] = planes[1] + (raw == 22 ? 0 : 1);
    planes[1] = planes[1] + (raw == 22 ? 1 : 0);
  }
  MLong start = 0;
  for (int i = 0; i < 4; ++i) {
    if (rows[i] == 0) continue;
    MLong lines = rows[i];
    if (start + lines > static_cast<MLong>(plane_rows)) break;
    vogJpgEncoderScanlines(enc, planes, pitches, &start, &lines);
    start += lines;
  }
  MDWord finished = 0;
  vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &finished, 4);
  vogJpgEncoderDestroy(enc);
  return 0;
}
