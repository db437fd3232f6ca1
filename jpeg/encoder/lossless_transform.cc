// Lossless turns and re-coding. The coefficient image is read in one
// request; each output MCU row is assembled in a one-row buffer from the
// turned blocks and written through the coefficient layer. With u the
// vertical and v the horizontal frequency, a quarter turn clockwise takes
// out[u][v] = (-1)^v in[v][u], three quarters (-1)^u in[v][u], a half turn
// (-1)^(u+v) in[u][v]; blocks and MCUs move by the same turn. Blocks the
// output's MCUs hold beyond its picture carry no AC and repeat the DC of the
// block before them, as libjpeg codes such blocks.
#include "jpeg/encoder/lossless_transform.h"

#include <cstring>

#include "jpeg/decoder/decoder_progressive_internal.h"
#include "jpeg/encoder/transcode_internal.h"
#include "platform/cpu_features_internal.h"

namespace zul::jpeg {
namespace {

using zul::jpeg::enc::kBlockSize;

inline int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// The source's coefficient image: MCU rows of MCUs of frame-order blocks.
struct CoefImage {
  // Allocated and released by LosslessTransform, not by this struct.
  int16_t* blocks = nullptr;
  int32_t mcus_per_row = 0, mcu_rows = 0, blocks_per_mcu = 0;
  int32_t components = 0;
  int32_t h[3] = {}, v[3] = {}, first_block[3] = {};

  // Factors are 1 or 2: shifts by 0 or 1.
  const int16_t* Block(int c, int32_t x, int32_t y) const {
    // The shift doubles as the mask for the position inside the MCU. With h = v = 2, block (3, 1)
    // lies in MCU column 1, row 0, and is block 1 * 2 + 1 = 3 of its component there.
    const int hs = h[c] >> 1, vs = v[c] >> 1;
    const int64_t mcu = static_cast<int64_t>(y >> vs) * mcus_per_row + (x >> hs);
    const int64_t b = first_block[c] + (y & vs) * h[c] + (x & hs);
    return blocks + (mcu * blocks_per_mcu + b) * kBlockSize;
  }
};

// Filled by PlanTurn for a real turn only; at angle 0 it stays zero and is not used.
struct Plan {
  int32_t angle;
  int32_t kept_width, kept_height;  // of the source
  int32_t out_width, out_height;
  // Component block grid of the kept source part (whole MCUs).
  int32_t in_blocks_w[3], in_blocks_h[3];
};

// Output block (x, y) of component c to its source block.
void SourceBlock(const Plan& p, int c, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  switch (p.angle) {
    // The source's bottom row becomes the left column: with 4 block rows, output block (0, 0)
    // comes from source block (0, 3).
    case 90:
      *sx = y;
      *sy = p.in_blocks_h[c] - 1 - x;
      break;
    // The source's right column becomes the top row, so output block (0, 0) comes from the last
    // block of the source's first row.
    case 270:
      *sx = p.in_blocks_w[c] - 1 - y;
      *sy = x;
      break;
    // Only 180 arrives here, as angle 0 goes through Copy and never asks for a source block.
    default:
      *sx = p.in_blocks_w[c] - 1 - x;
      *sy = p.in_blocks_h[c] - 1 - y;
      break;
  }
}

uint32_t ReadCoefficients(VOG_JPGDECODER decoder, const JpgDecContext* dec, CoefImage* img) {
  img->mcus_per_row = static_cast<int32_t>(dec->mcus_per_row);
  img->mcu_rows = static_cast<int32_t>(dec->mcu_rows);
  img->blocks_per_mcu = static_cast<int32_t>(dec->blocks_per_mcu);
  img->components = static_cast<int32_t>(dec->ncomp);
  for (int c = 0; c < img->components; ++c) {
    img->h[c] = static_cast<int32_t>(dec->components[c].h);
    img->v[c] = static_cast<int32_t>(dec->components[c].v);
    img->first_block[c] = static_cast<int32_t>(dec->components[c].first_block);
  }
  MByte* planes[3] = {reinterpret_cast<MByte*>(img->blocks), nullptr, nullptr};
  // This pitch is the row length counted in coefficients, whereas Copy and Turn hand the encoder a
  // pitch in bytes.
  MLong pitches[3] = {static_cast<MLong>(img->mcus_per_row * img->blocks_per_mcu * kBlockSize), 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest request = {VOG_JPG_LAYER_COEF, img->mcus_per_row * img->mcu_rows, 0, 0, &buffers};
  const uint32_t result = vogJpgDecoderReadMCUs(decoder, &request);
  // Every MCU must have come: the buffer is not cleared beforehand.
  if (!result && request.lCount != 0) return VOG_JPG_ERR_BAD_DATA;
  return result;
}

// Passes on only the options that were set and stops at the first failure. A restart interval of 0
// is passed on too; only a negative one leaves the encoder's own setting alone.
uint32_t Configure(JpgEncoder* enc, const TransformOptions& o) {
  uint32_t result = VOG_JPG_OK;
  if (o.app_data_size > 0) {
    result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_APP_DATA, const_cast<uint8_t*>(o.app_data), o.app_data_size);
  }
  if (!result && o.restart >= 0) {
    int32_t interval = o.restart;
    result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_RESTART_INTERVAL, &interval, 4);
  }
  if (!result && o.attachable) {
    int32_t on = 1;
    result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_ATTACHER, &on, 4);
  }
  if (!result && o.index_interval > 0) {
    int32_t interval = static_cast<int32_t>(o.index_interval);
    result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_INDEX_INTERVAL, &interval, 4);
  }
  return result;
}

// Fetches the index and hands it to the sink before the finish request. Both steps work by reading
// a property, so the second call is needed for its effect and its size result is dropped.
uint32_t Finish(JpgEncoder* enc, const TransformOptions& o) {
  if (o.index_interval > 0 && o.index_sink) {
    VOG_JpgEncoderIndex index = {nullptr, 0};
    const uint32_t result = vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_INDEX, &index, sizeof index);
    if (result) return result;
    o.index_sink(static_cast<const uint8_t*>(index.pMemory), index.dwSize, o.index_user);
  }
  MDWord size = 0;
  return vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
}

bool IsSingleScan(const JpgDecContext* dec) {
  // 0xC2 marks a progressive frame, which takes the coefficient path even if it has a single scan.
  return dec->scan_mode == zul::jpeg::dec::kScanSingle && dec->frame_marker != 0xC2;
}

// A block of the source's data was lost: the reader stopped at a marker,
// or a scan of a multi-scan image ended before its last MCU.
bool SourceStopped(const JpgDecContext* dec) {
  if (!dec->multi_scan) return dec->reader->pending_marker != 0;
  for (const zul::jpeg::dec::JpgDecScan* s = dec->multi_scan->first; s; s = s->next) {
    // The product is formed in 64 bits. One short scan is enough to count the source as stopped,
    // even if the others are complete.
    if (s->mcu_limit < static_cast<uint64_t>(s->geometry.mcus_per_row) * s->geometry.mcu_rows) return true;
  }
  return false;
}

// Without a turn: the stream layer for a single-scan source, the
// coefficient image otherwise.
uint32_t Copy(VOG_JPGDECODER decoder, JpgDecContext* dec, JpgEncoder* enc, const CoefImage* img,
              TransformReport* report) {
  const int32_t total = enc->mcus_per_row * enc->mcu_rows;
  if (!img) {
    // A request for no MCUs at column 0, row 0 places the decoder at the start before the encoder
    // draws on it through the second request, which passes the decoder itself as its buffers.
    VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
    uint32_t result = vogJpgDecoderReadMCUs(decoder, &position);
    if (result) return result;
    VOG_JpgMCURequest request = {VOG_JPG_LAYER_STREAM, total, 0, 0, dec};
    result = vogJpgEncoderWriteMCUs(enc, &request);
    // Recorded whatever the write returned; LosslessTransform turns it into a failure.
    report->source_truncated = zul::jpeg::enc::SourceLost(enc);
    return result;
  }
  MByte* planes[3] = {reinterpret_cast<MByte*>(img->blocks), nullptr, nullptr};
  // The image is already in MCU order, so it is written as it stands; the factor 2 makes the pitch
  // bytes.
  MLong pitches[3] = {static_cast<MLong>(img->mcus_per_row * img->blocks_per_mcu * kBlockSize * 2), 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest request = {VOG_JPG_LAYER_COEF, total, 0, 0, &buffers};
  return vogJpgEncoderWriteMCUs(enc, &request);
}

// Walks the output in coding order and fetches the source block for each place. `row` must hold
// one output MCU row and is reused for every row.
uint32_t Turn(JpgEncoder* enc, const CoefImage& img, const Plan& plan, int16_t* row) {
  int32_t real_w[3], real_h[3];
  for (int c = 0; c < enc->component_count; ++c) {
    const JpgEncComponent& k = enc->components[c];
    // Blocks that really cover the picture, which can be fewer than the MCUs hold. An output 20
    // wide with h = h_max = 2 has 3 luma blocks across, but its two MCUs hold 4, so the block at x
    // = 3 is filler.
    real_w[c] = CeilDiv(CeilDiv(plan.out_width * k.h, enc->h_max), 8);
    real_h[c] = CeilDiv(CeilDiv(plan.out_height * k.v, enc->v_max), 8);
  }
  const int32_t per_row = enc->mcus_per_row;
  const zul::jpeg::enc::TurnBlockFn turn = zul::jpeg::enc::SelectTurnBlock(zul::CpuFeaturesEnabled());
  MByte* planes[3] = {reinterpret_cast<MByte*>(row), nullptr, nullptr};
  MLong pitches[3] = {static_cast<MLong>(per_row * enc->blocks_per_mcu * kBlockSize * 2), 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  for (int32_t r = 0; r < enc->mcu_rows; ++r) {
    int16_t* out = row;
    for (int32_t m = 0; m < per_row; ++m) {
      for (int b = 0; b < enc->blocks_per_mcu; ++b, out += kBlockSize) {
        const int c = enc->block_component[b];
        const JpgEncComponent& k = enc->components[c];
        // block_x and block_y count samples inside the MCU, hence the division by 8: MCU 3 with h
        // = 2 and block_x = 8 gives x = 7.
        const int32_t x = m * k.h + enc->block_x[b] / 8;
        const int32_t y = r * k.v + enc->block_y[b] / 8;
        if (x >= real_w[c] || y >= real_h[c]) {
          std::memset(out, 0, kBlockSize * sizeof(int16_t));
          // An equal DC gives a DC difference of zero after a block of the same component. The
          // test on b keeps the read inside the buffer at its first block.
          out[0] = b > 0 ? out[-kBlockSize] : 0;
          continue;
        }
        int32_t sx, sy;
        SourceBlock(plan, c, x, y, &sx, &sy);
        turn(img.Block(c, sx, sy), plan.angle, out);
      }
    }
    VOG_JpgMCURequest request = {VOG_JPG_LAYER_COEF, per_row, 0, static_cast<MDWord>(r), &buffers};
    const uint32_t result = vogJpgEncoderWriteMCUs(enc, &request);
    if (result) return result;
  }
  return VOG_JPG_OK;
}

// Sizes of the turn; false when an edge cannot move exactly.
bool PlanTurn(const TransformOptions& o, const JpgDecContext* dec, Plan* p) {
  const int32_t w = static_cast<int32_t>(dec->width), h = static_cast<int32_t>(dec->height);
  const int32_t mw = 8 * static_cast<int32_t>(dec->max_h), mh = 8 * static_cast<int32_t>(dec->max_v);
  // A JPEG can be cut short only at its right and bottom edges. An edge that the turn moves to the
  // left or top must therefore end on a whole MCU.
  const bool keep_rows = o.angle == 90 || o.angle == 180;      // the bottom edge moves
  const bool keep_columns = o.angle == 270 || o.angle == 180;  // the right edge moves
  p->angle = o.angle;
  p->kept_width = w;
  p->kept_height = h;
  if (keep_rows && h % mh) {
    if (!o.trim) return false;
    // With mh = 16 a height of 1085 leaves a remainder of 13 and is cut to 1072.
    p->kept_height = h - h % mh;
  }
  if (keep_columns && w % mw) {
    if (!o.trim) return false;
    p->kept_width = w - w % mw;
  }
  // Trimming a picture smaller than one MCU leaves nothing, so the turn is refused even with trim
  // set.
  if (p->kept_width < 1 || p->kept_height < 1) return false;
  const bool quarter = o.angle == 90 || o.angle == 270;
  p->out_width = quarter ? p->kept_height : p->kept_width;
  p->out_height = quarter ? p->kept_width : p->kept_height;
  for (uint32_t c = 0; c < dec->ncomp; ++c) {
    // Counts whole MCUs, because SourceBlock mirrors within this grid. A mirrored direction was
    // made a multiple of the MCU above, so its first output block is a real one.
    p->in_blocks_w[c] = CeilDiv(p->kept_width, mw) * static_cast<int32_t>(dec->components[c].h);
    p->in_blocks_h[c] = CeilDiv(p->kept_height, mh) * static_cast<int32_t>(dec->components[c].v);
  }
  return true;
}

uint32_t Fail(TransformReport* report, TransformFailure failure, uint32_t code) {
  report->failure = failure;
  return code;
}

}  // namespace

namespace enc {

// `in` and `out` must be different blocks, as a quarter turn reads coefficients in transposed
// order while writing. Any angle other than 90 or 270 is treated as 180.
void TurnBlockPortable(const int16_t* in, int32_t angle, int16_t* out) {
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) {
      const bool quarter = angle == 90 || angle == 270;
      // Mirroring a direction flips the sign of its odd frequencies. At 90, out[1] is the negated
      // in[8]: the lowest vertical frequency becomes the lowest horizontal one.
      const int odd = angle == 90 ? v & 1 : angle == 270 ? u & 1 : (u + v) & 1;
      const int32_t value = in[quarter ? 8 * v + u : 8 * u + v];
      out[8 * u + v] = static_cast<int16_t>(odd ? -value : value);
    }
  }
}

TurnBlockFn SelectTurnBlock(uint32_t cpu_features) {
#if defined(__x86_64__) || defined(__i386__)
  if (cpu_features & zul::kCpuSse2) return sse2::TurnBlock;
#endif
  (void)cpu_features;
  return TurnBlockPortable;
}

}  // namespace enc

// Plans the turn, creates the encoder, reads the coefficients if needed, sets the output up,
// writes and finishes it. Once the encoder exists, errors are carried in `result` so that every
// path reaches the release code at the end.
uint32_t LosslessTransform(VOG_JPGDECODER decoder, MHandle stream, const TransformOptions& o, TransformReport* report) {
  *report = TransformReport();
  if (!decoder || !stream) return VOG_JPG_ERR_PARAM;
  if (o.angle != 0 && o.angle != 90 && o.angle != 180 && o.angle != 270) return VOG_JPG_ERR_PARAM;
  JpgDecContext* dec = static_cast<JpgDecContext*>(decoder);
  report->source_width = static_cast<int32_t>(dec->width);
  report->source_height = static_cast<int32_t>(dec->height);
  report->mcu_width = 8 * static_cast<int32_t>(dec->max_h);
  report->mcu_height = 8 * static_cast<int32_t>(dec->max_v);
  Plan plan = {};
  // Planned before the encoder is created, so a turn refused for its edges has not touched the
  // stream.
  if (o.angle != 0 && !PlanTurn(o, dec, &plan)) return Fail(report, TransformFailure::kEdge, VOG_JPG_ERR_UNSUPPORTED);

  JpgEncoder* enc = nullptr;
  uint32_t result = zul::jpeg::enc::CreateFromDecoder(&enc, dec, stream, o.table_mode, o.stream_io);
  if (result) return Fail(report, TransformFailure::kOther, result);
  CoefImage img;
  int16_t* row = nullptr;
  // Only an unturned single-scan source can be passed on MCU by MCU. A turn needs blocks from
  // anywhere in the image, and several scans must be gathered first.
  const bool read_all = o.angle != 0 || !IsSingleScan(dec);
  if (read_all) {
    const uint64_t bytes =
        static_cast<uint64_t>(dec->mcus_per_row) * dec->mcu_rows * dec->blocks_per_mcu * kBlockSize * 2;
    // Not cleared: the read writes every block.
    if (bytes <= UINT32_MAX - 64u) {
      img.blocks =
          static_cast<int16_t*>(JpgMemAlloc(static_cast<MDWord>(bytes), dec->mem_alloc, dec->slots, dec->mem_user));
    }
    if (!img.blocks) result = VOG_JPG_ERR_NOMEM;
    if (!result) result = ReadCoefficients(decoder, dec, &img);
    // Asked only after the read, which is what runs into the end of the data.
    if (!result) report->source_truncated = SourceStopped(dec);
  }
  if (!result && o.angle != 0) {
    // A quarter turn swaps horizontal and vertical frequencies, so the sampling layout and
    // quantisation tables must turn as well. A half turn leaves each coefficient in its place and
    // changes only signs.
    if (o.angle != 180) {
      zul::jpeg::enc::TransposeLayout(enc);
      int32_t angle = o.angle;
      result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_ROTATE_DQT, &angle, 4);
    }
    VOG_JpgEncoderSize size = {plan.out_width, plan.out_height};
    // Follows the layout change, since the MCU grid depends on both the size and the sampling
    // factors.
    if (!result) result = vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_IMG_SIZE, &size, sizeof size);
  }
  if (!result) result = Configure(enc, o);
  if (!result && o.angle != 0) {
    // Sized from the encoder's grid, so this must come after the new size is set.
    const uint64_t bytes = static_cast<uint64_t>(enc->mcus_per_row) * enc->blocks_per_mcu * kBlockSize * 2;
    row = static_cast<int16_t*>(zul::jpeg::dec::Allocate(dec, static_cast<size_t>(bytes)));
    if (!row) result = VOG_JPG_ERR_NOMEM;
  }
  if (!result) {
    result = o.angle == 0 ? Copy(decoder, dec, enc, read_all ? &img : nullptr, report) : Turn(enc, img, plan, row);
    // With tables other than the Annex K ones, this code is reported as data the tables cannot
    // code.
    if (result == VOG_JPG_ERR_UNSUPPORTED && o.table_mode != 0) report->failure = TransformFailure::kTables;
  }
  // Tested after the write, so the stream already holds the coded MCUs, but Finish is skipped.
  if (!result && report->source_truncated) result = Fail(report, TransformFailure::kTruncated, VOG_JPG_ERR_BAD_DATA);
  if (!result) result = Finish(enc, o);
  // Keeps a more exact reason if one was recorded above.
  if (result && report->failure == TransformFailure::kNone) report->failure = TransformFailure::kOther;
  // Read before the encoder is destroyed below.
  report->width = enc->width;
  report->height = enc->height;
  const uint32_t destroyed = vogJpgEncoderDestroy(enc);
  // An earlier error takes precedence over one from the destruction.
  if (!result) result = destroyed;
  zul::jpeg::dec::Release(dec, row);
  zul::jpeg::dec::Release(dec, img.blocks);
  return result;
}

}  // namespace zul::jpeg
