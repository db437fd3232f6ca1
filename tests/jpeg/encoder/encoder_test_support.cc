/*
 * Surrounds the encoder with a caller and a stream, so that a test can compare what went in with
 * what came out. Pictures are drawn directly at the chroma size the JPEG will carry, packed into a
 * raw layout, and pushed through the public calls by Encode, while SinkIO collects the bytes. The
 * segment list and the PSNR are for judging the result. The encoder holds a plain pointer to its
 * Sink, so the sink has to live until the encoder is destroyed.
 */
#include "tests/jpeg/encoder/encoder_test_support.h"

#include <cmath>
#include <cstring>

#include "jpeg/encoder/chroma_rounding_internal.h"

namespace enctest {
namespace {

// A stateless integer mixer: the same input gives the same noise on each run and platform. The
// multiplications wrap modulo 2^32 by design, and as each step can be undone, different inputs
// never collide before the caller's modulo.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Rounds to nearest after the range checks. The largest value reaching the cast is 255 + 0.5,
// which truncates to 255, so the result cannot wrap to 0.
uint8_t Clamp(double v) {
  if (v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<uint8_t>(v + 0.5);
}

// Sampling 0 and 1 halve the width, 0 and 2 the height. Odd sizes round up, so 17 luma columns
// need 9 chroma columns and the last one covers a single luma column.
int32_t ChromaWidth(int32_t w, uint32_t sampling) { return (sampling == 0 || sampling == 1) ? (w + 1) / 2 : w; }
int32_t ChromaHeight(int32_t h, uint32_t sampling) { return (sampling == 0 || sampling == 2) ? (h + 1) / 2 : h; }

}  // namespace

// Sampling 4 is greyscale. A size of zero leaves the chroma vectors empty and their loops idle.
int32_t Planes::chroma_width() const { return sampling == 4 ? 0 : ChromaWidth(width, sampling); }
int32_t Planes::chroma_height() const { return sampling == 4 ? 0 : ChromaHeight(height, sampling); }

MLong SinkIO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args) {
  Sink* s = static_cast<Sink*>(stream);
  switch (op) {
    case JPG_STREAM_OP_WRITE: {
      ++s->write_calls;
      const uint8_t* src = reinterpret_cast<const uint8_t*>(args->lArg0);
      size_t n = static_cast<size_t>(args->lArg1);
      // A full sink returns 0, and a write that crosses the limit is cut short. With limit 100 and
      // 90 accepted, a write of 20 stores 10 and returns 10, so the caller has to compare the
      // count with its request.
      if (s->accepted >= s->limit) return 0;
      if (n > s->limit - s->accepted) n = s->limit - s->accepted;
      // The data only grows. A write after seeking back overwrites bytes in place, yet still
      // counts towards the limit, so accepted can exceed the stream's size.
      if (s->pos + n > s->data.size()) s->data.resize(s->pos + n);
      std::memcpy(s->data.data() + s->pos, src, n);
      s->pos += n;
      s->accepted += n;
      return static_cast<MLong>(n);
    }
    case JPG_STREAM_OP_SEEK: {
      // Origin 0 is the start, 1 the end and anything else the current position, which is not the
      // numbering of SEEK_CUR and SEEK_END in C.
      const intptr_t origin = args->lArg0;
      const intptr_t offset = args->lArg1;
      intptr_t target = origin == 0 ? offset : origin == 1 ? static_cast<intptr_t>(s->data.size()) + offset
                                                           : static_cast<intptr_t>(s->pos) + offset;
      // Positions past the end are refused, so pos never exceeds the data size and a later write
      // cannot leave a gap.
      if (target < 0 || target > static_cast<intptr_t>(s->data.size())) return -1;
      s->pos = static_cast<size_t>(target);
      return 0;
    }
    case JPG_STREAM_OP_TELL:
      return static_cast<MLong>(s->pos);
    case JPG_STREAM_OP_FLUSH:
      return 1;
    default:
      return 0;
  }
}

VOG_JpgEncoderHandle CreateOnSink(Sink* sink, MLong width, MLong height, MDWord raw_type, MDWord sampling,
                                  uint32_t* result) {
  VOG_JpgEncoderParam p = {};
  p.hStream = sink;
  p.fnStreamIO = SinkIO;
  p.lWidth = width;
  p.lHeight = height;
  p.dwRawType = raw_type;
  p.dwSamplingType = sampling;
  VOG_JpgEncoderHandle enc = nullptr;
  // Zero means success. The sink is handed over by address, so the caller must keep it in place
  // for as long as the handle lives.
  const uint32_t r = vogJpgEncoderCreate(&enc, &p);
  if (result) *result = r;
  return enc;
}

Planes MakePicture(int32_t width, int32_t height, uint32_t sampling, uint32_t seed) {
  Planes p;
  p.width = width;
  p.height = height;
  p.sampling = sampling;
  p.y.resize(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Shading spans 40 to 180, texture adds at most 12 and edges 20 either way, so luma stays
      // within 8 to 212 and is never clipped.
      const double shade = 110 + 70 * std::sin(x / 23.0 + seed) * std::cos(y / 17.0);
      const double texture = static_cast<double>(Hash(seed * 7919u + static_cast<uint32_t>(y * 65536 + x)) % 41) - 20;
      // Tiles of 29 x 31 pixels do not line up with 8 or 16 pixel blocks, so the edges fall at
      // changing places inside the blocks.
      const double edge = ((x / 29 + y / 31) & 1) ? 40 : -40;
      p.y[static_cast<size_t>(y) * width + x] = Clamp(shade + texture * 0.6 + edge * 0.5);
    }
  }
  const int32_t cw = p.chroma_width();
  const int32_t ch = p.chroma_height();
  p.cb.resize(static_cast<size_t>(cw) * ch);
  p.cr.resize(static_cast<size_t>(cw) * ch);
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      // Noise of -5 to 5 is added to Cb and taken from Cr. In the chroma planes only this term
      // depends on the seed.
      const double noise = static_cast<double>(Hash(seed * 31u + static_cast<uint32_t>(y * 4099 + x)) % 11) - 5;
      p.cb[static_cast<size_t>(y) * cw + x] = Clamp(128 + 40 * std::sin(x / 13.0) + noise);
      p.cr[static_cast<size_t>(y) * cw + x] = Clamp(128 + 40 * std::cos(y / 11.0 + x / 37.0) - noise);
    }
  }
  return p;
}

RawInput PackYCbCr(const Planes& p, uint32_t raw_type) {
  RawInput in;
  const int32_t w = p.width;
  const int32_t h = p.height;
  const int32_t cw = p.chroma_width();
  const int32_t ch = p.chroma_height();
  auto cb = [&](int32_t x, int32_t y) { return p.cb[static_cast<size_t>(y) * cw + x]; };
  auto cr = [&](int32_t x, int32_t y) { return p.cr[static_cast<size_t>(y) * cw + x]; };
  auto set_plane = [&](int i, std::vector<uint8_t> bytes, MLong pitch) {
    // The bytes are moved first and the pointer taken afterwards, so it refers to the final
    // buffer. Moving a RawInput keeps it valid, because a moved vector hands over its buffer.
    in.storage[i] = std::move(bytes);
    in.planes[i] = in.storage[i].data();
    in.pitches[i] = pitch;
  };
  switch (raw_type) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
      set_plane(0, p.y, w);
      if (raw_type != 0) {
        set_plane(1, p.cb, cw);
        set_plane(2, p.cr, cw);
      }
      break;
    case 21:
    // One interleaved chroma plane. planes[1] always points at the first Cb byte and planes[2] at
    // the first Cr byte, one byte apart in the same storage, so set_plane, which ties one plane to
    // one buffer, does not fit here.
    case 22: {
      std::vector<uint8_t> uv(static_cast<size_t>(2 * cw) * ch);
      const bool v_first = raw_type == 22;
      for (int32_t y = 0; y < ch; ++y) {
        for (int32_t x = 0; x < cw; ++x) {
          uv[static_cast<size_t>(y) * 2 * cw + 2 * x + (v_first ? 1 : 0)] = cb(x, y);
          uv[static_cast<size_t>(y) * 2 * cw + 2 * x + (v_first ? 0 : 1)] = cr(x, y);
        }
      }
      set_plane(0, p.y, w);
      in.storage[1] = std::move(uv);
      in.planes[1] = in.storage[1].data() + (v_first ? 1 : 0);
      in.planes[2] = in.storage[1].data() + (v_first ? 0 : 1);
      in.pitches[1] = in.pitches[2] = 2 * cw;
      break;
    }
    case 7:
    case 8:
    case 9:
    case 10: {
      // Byte offsets of the first luma, Cb and Cr within four bytes holding two pixels; the second
      // luma lies two bytes after the first. Row 0 gives Y Cb Y Cr. Pixels are read in pairs, so
      // the width must be even.
      static const int kOffsets[4][3] = {{0, 1, 3}, {1, 0, 2}, {0, 3, 1}, {1, 2, 0}};
      const int* off = kOffsets[raw_type - 7];
      std::vector<uint8_t> bytes(static_cast<size_t>(2 * w) * h);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bytes.data() + static_cast<size_t>(y) * 2 * w;
        // For 4:2:0 there is one chroma row for two picture rows. Even rows carry the real
        // samples; odd rows get the inverse, such as 155 for 100, so an encoder that reads or
        // averages them produces visibly different chroma.
        const bool unused = p.sampling == 0 && (y & 1);
        const int32_t cy = p.sampling == 0 ? y / 2 : y;
        for (int32_t x = 0; x < w; x += 2) {
          row[2 * x + off[0]] = p.y[static_cast<size_t>(y) * w + x];
          row[2 * x + 2 + off[0]] = p.y[static_cast<size_t>(y) * w + x + 1];
          const uint8_t u = cb(x / 2, cy);
          const uint8_t v = cr(x / 2, cy);
          row[2 * x + off[1]] = unused ? static_cast<uint8_t>(255 - u) : u;
          row[2 * x + off[2]] = unused ? static_cast<uint8_t>(255 - v) : v;
        }
      }
      set_plane(0, std::move(bytes), 2 * w);
      break;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
      const int luma = raw_type <= 12 ? 0 : 1;
      // Each row has luma and one chroma component at full width, and the two components alternate
      // by row. With Cb first, rows 4 and 5 carry Cb row 2 and Cr row 2. The planes therefore need
      // full-width, half-height chroma, which is sampling 2.
      const bool u_first = raw_type == 11 || raw_type == 13;
      std::vector<uint8_t> bytes(static_cast<size_t>(2 * w) * h);
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = bytes.data() + static_cast<size_t>(y) * 2 * w;
        const bool odd = y & 1;
        for (int32_t x = 0; x < w; ++x) {
          row[2 * x + luma] = p.y[static_cast<size_t>(y) * w + x];
          row[2 * x + 1 - luma] = (odd == u_first) ? cr(x, y / 2) : cb(x, y / 2);
        }
      }
      set_plane(0, std::move(bytes), 2 * w);
      break;
    }
    // Three bytes per pixel with chroma at each one, so the planes must have full-size chroma.
    case 15: {
      std::vector<uint8_t> bytes(static_cast<size_t>(3 * w) * h);
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          uint8_t* px = bytes.data() + static_cast<size_t>(y) * 3 * w + 3 * x;
          px[0] = p.y[static_cast<size_t>(y) * w + x];
          px[1] = cb(x, y);
          px[2] = cr(x, y);
        }
      }
      set_plane(0, std::move(bytes), 3 * w);
      break;
    }
    // Other raw types yield null planes and zero pitches.
    default:
      break;
  }
  return in;
}

EncodeResult Encode(const EncodeOptions& o, MByte* const planes[3], const MLong pitches[3], int32_t image_rows) {
  EncodeResult r;
  Sink sink;
  sink.limit = o.sink_limit;
  VOG_JpgEncoderParam param = {};
  param.hStream = &sink;
  param.lWidth = o.width;
  param.lHeight = o.height;
  param.dwDstIOBuffSize = o.buffer_size;
  param.dwRawType = o.raw_type;
  param.dwSamplingType = o.sampling;
  param.bWriteHeaderAtCreate = o.header_at_create;
  param.fnStreamIO = SinkIO;
  VOG_JpgEncoderHandle enc = nullptr;
  r.create = o.chroma_rounded_down ? zul::jpeg::enc::CreateChromaRoundedDown(&enc, &param)
                                   : vogJpgEncoderCreate(&enc, &param);
  // Without an encoder there is nothing to finish or destroy. The sink is still copied, to show
  // whatever was written before the failure.
  if (r.create) {
    r.jpeg = sink.data;
    return r;
  }
  // A zero option makes no call at all, so the encoder's own default is what gets tested.
  if (o.quality) {
    MLong q = o.quality;
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4);
  }
  if (o.restart) {
    MLong interval = o.restart;
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_RESTART_INTERVAL, &interval, 4);
  }
  if (o.fdct_mode) {
    MLong mode = static_cast<MLong>(o.fdct_mode);
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY_MODE, &mode, 4);
  }
  if (o.thumb_scale) {
    MLong scale = o.thumb_scale;
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_THUMB_SCALE, &scale, 4);
    // The size is asked for after the scale is set, since it depends on it. Blank planes of that
    // size are then packed only to obtain buffers and pitches in the input's layout.
    VOG_JpgEncoderSize size = {};
    vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_THUMB_SIZE, &size, sizeof size);
    Planes shape;
    shape.width = size.lWidth;
    shape.height = size.lHeight;
    shape.sampling = o.sampling;
    shape.y.assign(static_cast<size_t>(shape.width) * shape.height, 0);
    shape.cb.assign(static_cast<size_t>(shape.chroma_width()) * shape.chroma_height(), 0);
    shape.cr = shape.cb;
    // The buffers belong to the result, so the reduced picture outlives the encoder. They have to
    // be registered before the first rows are sent.
    r.thumb = PackYCbCr(shape, o.raw_type);
    VOG_JpgMCUBuffers buffers = {r.thumb.planes, r.thumb.pitches};
    vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_THUMB_BUFFER, &buffers, sizeof buffers);
  }
  std::vector<int32_t> calls = o.calls;
  if (calls.empty()) calls.push_back(image_rows);
  MLong start = 0;
  for (int32_t rows : calls) {
    MLong lines = rows;
    // The call takes modifiable arrays, so it gets fresh copies. The pointers stay at the top of
    // the picture each time; start alone carries the position.
    MByte* p[3] = {planes[0], planes[1], planes[2]};
    MLong pitch[3] = {pitches[0], pitches[1], pitches[2]};
    const uint32_t result = vogJpgEncoderScanlines(enc, p, pitch, &start, &lines);
    // Only the first error is kept, and the remaining calls are still made, so behaviour after a
    // failure is exercised too.
    if (result && !r.rows) r.rows = result;
    // lines is passed by address, so the step uses the value the call left there, not the number
    // requested.
    start += lines;
  }
  MDWord size = 0;
  // Finishing is a property read that also returns the size, and it must come before the handle is
  // destroyed.
  r.finish = vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
  r.size = size;
  r.destroy = vogJpgEncoderDestroy(enc);
  r.jpeg = sink.data;
  return r;
}

std::vector<Segment> ParseSegments(const std::vector<uint8_t>& jpeg) {
  std::vector<Segment> out;
  // Data that does not begin with SOI gives an empty list. SOI has no length field, so it is
  // entered by hand.
  if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
  out.push_back({0xD8, 0, 2});
  size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
    const uint8_t marker = jpeg[pos + 1];
    // The length field counts its own two bytes but not the marker. FF DB 00 43 at offset 2 has
    // length 67, so the segment takes 69 bytes and the next starts at 71.
    const size_t length = (static_cast<size_t>(jpeg[pos + 2]) << 8) | jpeg[pos + 3];
    out.push_back({marker, pos, length + 2});
    pos += length + 2;
    // Entropy-coded data follows SOS without a length, so the walk cannot go on. A last segment
    // that runs past the end of the data is still listed with its stated length.
    if (marker == 0xDA) break;
  }
  return out;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    se += d * d;
  }
  // Equal buffers would divide by zero, so they report 99. For comparison, an error of 1 in each
  // sample gives about 48.1 dB.
  if (se == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(n) / se);
}

}  // namespace enctest
