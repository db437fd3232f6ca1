/*
 * Feeds JPEG bytes to the decoder out of guarded memory and gathers the samples it writes, so that
 * tests can compare them and notice stray accesses. Decode wraps the bytes in a MemoryStream,
 * hands its Param to the decoder, reads the plane sizes from the JpgDecContext behind the handle,
 * and copies the rows out of canary-filled buffers. DecodeRegion and Crop share ComponentWindow,
 * so a region decoded by MCU requests and one cut from whole planes line up sample by sample. Both
 * take the scale from the context, so it has to be set on the decoder before they run.
 */
#include "tests/jpeg/decoder/decoder_test_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jpeg/decoder/decoder_internal.h"

namespace zultest::jpegdec {

MemoryStream::MemoryStream(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // One page more than the data needs, so even an empty input gets a writable page before the
  // guard. With 4096-byte pages, 5000 bytes give 2 + 1 = 3 pages; the guard starts at offset 12288
  // and the data at 7288.
  const size_t pages = (size_ + page - 1) / page + 1;
  guard_ = mmap(nullptr, pages * page + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (guard_ == MAP_FAILED) std::abort();
  uint8_t* base = static_cast<uint8_t*>(guard_);
  mprotect(base + pages * page, page, PROT_NONE);
  data_ = base + pages * page - size_;
  if (size_) std::memcpy(data_, bytes.data(), size_);
}

MemoryStream::~MemoryStream() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // munmap needs the length that was mapped, which is worked out again from size_; size_ must
  // therefore not change after construction.
  const size_t pages = (size_ + page - 1) / page + 1;
  munmap(guard_, pages * page + page);
}

MLong MemoryStream::IO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args) {
  auto* s = static_cast<MemoryStream*>(stream);
  const int64_t size = static_cast<int64_t>(s->size_);
  switch (op) {
    case JPG_STREAM_OP_READ: {
      // Records the size asked for, before max_read and the end of the data shorten it.
      s->reads.push_back(static_cast<long>(args->lArg1));
      int64_t n = args->lArg1;
      if (s->max_read >= 0 && n > s->max_read) n = s->max_read;
      // A read across the end is cut to what is left, and one at the end returns 0 without
      // touching the destination.
      if (n > size - s->pos) n = size - s->pos;
      if (n <= 0) return 0;
      std::memcpy(reinterpret_cast<void*>(args->lArg0), s->data_ + s->pos, static_cast<size_t>(n));
      s->pos += n;
      return static_cast<MLong>(n);
    }
    case JPG_STREAM_OP_SEEK: {
      if (s->unsized && args->lArg0 == 1) return -1;
      // lArg0 picks the origin: 0 the start, 1 the end, anything else the current position.
      const int64_t base = args->lArg0 == 0 ? 0 : args->lArg0 == 1 ? size : s->pos;
      const int64_t to = base + args->lArg1;
      // Seeking exactly to the end is allowed. A refused seek leaves pos where it was.
      if (to < 0 || to > size) return -1;
      s->pos = to;
      return 0;
    }
    case JPG_STREAM_OP_TELL:
      return static_cast<MLong>(s->pos);
    default:
      return 0;
  }
}

VOG_JpgDecoderParam MemoryStream::Param() {
  VOG_JpgDecoderParam p = {};
  // The handle is this object's address, which IO casts back, so the stream must outlive the
  // decoder that reads it.
  p.hStream = handle();
  p.fnStreamIO = &MemoryStream::IO;
  return p;
}

namespace {

constexpr uint8_t kCanary = 0xA5;
constexpr uint32_t kTail = 16;    // canary bytes past each row's written width
constexpr uint32_t kMargin = 64;  // canary bytes around each plane

}  // namespace

MDWord Decode(const std::vector<uint8_t>& jpeg, uint32_t scale, Planes* out, uint32_t band_rows,
              const DecodeHooks& hooks) {
  *out = Planes();
  MemoryStream stream(jpeg);
  VOG_JpgDecoderParam param = stream.Param();
  VOG_JPGDECODER dec = nullptr;
  MDWord rc = vogJpgDecoderCreate(&dec, &param);
  if (rc) return rc;
  MDWord denominator = scale;
  rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &denominator, sizeof denominator);
  // A failure here or in the property call skips the allocation and row loops below, but the
  // inspect hook and the destroy call still run.
  if (rc == VOG_JPG_OK && hooks.prepare) rc = hooks.prepare(dec);
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  const uint32_t shift = ctx->scale;
  out->ncomp = ctx->ncomp;
  std::vector<uint8_t> buffers[3];
  uint32_t pitch[3] = {0, 0, 0};
  for (uint32_t i = 0; i < ctx->ncomp && rc == VOG_JPG_OK; ++i) {
    const JpgDecComponent& c = ctx->components[i];
    // Rounds up, as a partial last block of pixels still yields a sample: a width of 203 at shift
    // 3 gives (203 + 7) >> 3 = 26.
    out->width[i] = (c.width + (1u << shift) - 1) >> shift;
    out->height[i] = (c.height + (1u << shift) - 1) >> shift;
    pitch[i] = out->width[i] + kTail;
    buffers[i].assign(2 * kMargin + static_cast<size_t>(pitch[i]) * out->height[i], kCanary);
  }
  const uint32_t height = ctx->height;
  const uint32_t max_v = ctx->max_v;
  const uint32_t band = band_rows ? band_rows : height;
  for (uint32_t top = 0; rc == VOG_JPG_OK && top < height; top += band) {
    MByte* planes[3] = {nullptr, nullptr, nullptr};
    MLong pitches[3] = {0, 0, 0};
    for (uint32_t i = 0; i < ctx->ncomp; ++i) {
      // Turns an image row into a row of the scaled component plane. For top 32, v 1, max_v 2 and
      // shift 1 that is 32 / 2 = 16, then 16 >> 1 = 8. It is exact when the band is a multiple of
      // the MCU height.
      const uint64_t row = (static_cast<uint64_t>(top) * ctx->components[i].v / max_v) >> shift;
      planes[i] = buffers[i].data() + kMargin + row * pitch[i];
      pitches[i] = static_cast<MLong>(pitch[i]);
    }
    // The last band may ask for more rows than the image has left: 157 rows in bands of 32 end
    // with a call for 32 rows at row 128.
    MLong lines = static_cast<MLong>(band);
    rc = vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines);
  }
  if (hooks.inspect) hooks.inspect(dec);
  vogJpgDecoderDestroy(dec);
  for (uint32_t i = 0; i < out->ncomp; ++i) {
    const std::vector<uint8_t>& b = buffers[i];
    // Without a buffer the decode failed before any row call, and samples stays empty.
    if (b.empty()) continue;
    for (uint32_t k = 0; k < kMargin; ++k)
      if (b[k] != kCanary || b[b.size() - 1 - k] != kCanary) out->footprint_ok = false;
    // Samples are copied out after a failed row call too. Rows the decoder never reached hold the
    // canary value, so two failed decodes can still be compared.
    out->samples[i].resize(static_cast<size_t>(out->width[i]) * out->height[i]);
    for (uint32_t y = 0; y < out->height[i]; ++y) {
      const uint8_t* row = b.data() + kMargin + static_cast<size_t>(y) * pitch[i];
      std::memcpy(out->samples[i].data() + static_cast<size_t>(y) * out->width[i], row, out->width[i]);
      for (uint32_t x = out->width[i]; x < pitch[i]; ++x)
        if (row[x] != kCanary) out->footprint_ok = false;
    }
  }
  return rc;
}

std::vector<uint8_t> ReadFixture(const char* name) {
  return ReadFile(std::string(ZUL_FIXTURE_DIR) + "/jpeg_decoder/" + name);
}

double Psnr(const uint8_t* a, size_t a_pitch, const uint8_t* b, size_t b_pitch, uint32_t w, uint32_t h) {
  double sum = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const double d = static_cast<double>(a[y * a_pitch + x]) - b[y * b_pitch + x];
      sum += d * d;
    }
  // An empty area has no mean; 0 is returned before the division.
  if (w == 0 || h == 0) return 0;
  const double mse = sum / (static_cast<double>(w) * h);
  // Identical planes would divide by zero, so they report 99. A difference of 1 in every sample
  // gives about 48.1.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

namespace {

struct Window {
  uint32_t x0, y0, x1, y1;
};

Window ComponentWindow(const JpgDecContext* ctx, uint32_t i, const Rect& rect) {
  const JpgDecComponent& c = ctx->components[i];
  const uint32_t s = ctx->scale, n = 1u << s;
  // Left and top edges round down and right and bottom edges round up, so partly covered samples
  // are included. With f 1, fmax 2 and n 2, the edges 5 and 21 become 5 / 2 / 2 = 1 and (11 + 1) /
  // 2 = 6. The 64-bit argument keeps v * f from overflowing.
  auto lo = [n](uint64_t v, uint32_t f, uint32_t fmax) { return static_cast<uint32_t>(v * f / fmax / n); };
  auto hi = [n](uint64_t v, uint32_t f, uint32_t fmax) {
    return static_cast<uint32_t>(((v * f + fmax - 1) / fmax + n - 1) / n);
  };
  const uint32_t pw = (c.width + n - 1) >> s, ph = (c.height + n - 1) >> s;
  return {lo(rect.l, c.h, ctx->max_h), lo(rect.t, c.v, ctx->max_v), std::min(hi(rect.r, c.h, ctx->max_h), pw),
          std::min(hi(rect.b, c.v, ctx->max_v), ph)};
}

}  // namespace

MDWord DecodeRegion(VOG_JPGDECODER dec, const Rect& rect, std::vector<std::vector<uint8_t>>* out) {
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  const uint32_t mcu_w = 8 * ctx->max_h, mcu_h = 8 * ctx->max_v, s = ctx->scale;
  // Right and bottom are exclusive, hence the - 1; the rectangle must not be empty, or the
  // subtraction can wrap. With 16-pixel MCUs, l 20 and r 50 cover columns 1 to 3.
  const uint32_t c0 = rect.l / mcu_w, c1 = (rect.r - 1) / mcu_w, r0 = rect.t / mcu_h, r1 = (rect.b - 1) / mcu_h;
  const uint32_t cols = c1 - c0 + 1, rows = r1 - r0 + 1;
  std::vector<uint8_t> planes[3];
  uint32_t bw[3] = {}, bh[3] = {};
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    bw[i] = (8 * ctx->components[i].h) >> s;
    bh[i] = (8 * ctx->components[i].v) >> s;
    planes[i].assign(static_cast<size_t>(cols) * bw[i] * rows * bh[i], 0xEE);
  }
  for (uint32_t y = r0; y <= r1; ++y) {
    MByte* p[3] = {nullptr, nullptr, nullptr};
    MLong pitch[3] = {0, 0, 0};
    for (uint32_t i = 0; i < ctx->ncomp; ++i) {
      pitch[i] = static_cast<MLong>(cols * bw[i]);
      p[i] = planes[i].data() + static_cast<size_t>(y - r0) * bh[i] * pitch[i];
    }
    VOG_JpgMCUBuffers buffers = {p, pitch};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, static_cast<MLong>(cols), c0, y, &buffers};
    if (MDWord rc = vogJpgDecoderReadMCUs(dec, &req)) return rc;
    // lCount must come back as 0, otherwise part of the row was not delivered. An early return
    // leaves *out as it was.
    if (req.lCount != 0) return VOG_JPG_ERR_BAD_DATA;
  }
  out->assign(ctx->ncomp, std::vector<uint8_t>());
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const Window w = ComponentWindow(ctx, i, rect);
    // The planes begin at MCU (c0, r0), not at the image origin, so the window's coordinates are
    // shifted by ox and oy.
    const uint32_t pitch = cols * bw[i], ox = c0 * bw[i], oy = r0 * bh[i];
    for (uint32_t y = w.y0; y < w.y1; ++y)
      for (uint32_t x = w.x0; x < w.x1; ++x) (*out)[i].push_back(planes[i][(y - oy) * size_t{pitch} + (x - ox)]);
  }
  return VOG_JPG_OK;
}

std::vector<std::vector<uint8_t>> Crop(const void* decoder, const Planes& full, const Rect& rect) {
  const auto* ctx = static_cast<const JpgDecContext*>(decoder);
  std::vector<std::vector<uint8_t>> out(ctx->ncomp);
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    // The window follows the decoder's current scale, so `full` must have been decoded at that
    // scale or the indexes below miss their samples.
    const Window w = ComponentWindow(ctx, i, rect);
    for (uint32_t y = w.y0; y < w.y1; ++y)
      for (uint32_t x = w.x0; x < w.x1; ++x) out[i].push_back(full.samples[i][y * size_t{full.width[i]} + x]);
  }
  return out;
}

MDWord Open(MemoryStream& stream, VOG_JPGDECODER* dec) {
  VOG_JpgDecoderParam param = stream.Param();
  return vogJpgDecoderCreate(dec, &param);
}

bool IsResultCode(MDWord rc) {
  return rc == VOG_JPG_OK || rc == VOG_JPG_ERR_PARAM || rc == VOG_JPG_ERR_NOMEM || rc == VOG_JPG_ERR_UNSUPPORTED ||
         rc == VOG_JPG_ERR_BAD_DATA;
}

}  // namespace zultest::jpegdec
