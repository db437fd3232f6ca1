// The image loop over the caller's rows: binding of every raw layout to the
// components, RGB to YCbCr conversion, MCU assembly with edge padding, and
// the hand-over of each 8x8 block to the transform and the block coder.
#include <cstring>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

inline int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }
inline int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

inline const uint8_t* Offset(const uint8_t* base, int64_t rows, int32_t pitch, int64_t samples, int32_t step) {
  return base + static_cast<ptrdiff_t>(rows * pitch + samples * step);
}

// Samples of one component available for the MCU being coded, counted from
// the component's top-left sample in that MCU: `avail` the samples held,
// `coded` those the component covers (one column or row more where the
// caller's chroma is rounded down, none where it holds no chroma).
struct McuPlane {
  const uint8_t* origin;
  int32_t pitch;
  int32_t step;
  int32_t avail_w;
  int32_t avail_h;
  int32_t coded_w;
  int32_t coded_h;
  // Reduced picture: whether to draw, and the component sample position of
  // the MCU (rows counted from the call's first row).
  bool thumb;
  int32_t block_x0;
  int32_t block_y0;
};

// The quality class goes into the lowest bit of every DC coefficient coded
// from pixels: a mark of the quality the file was written at.
inline void MarkQualityClass(JpgEncoder* enc, int16_t* coef) {
  coef[0] = static_cast<int16_t>((coef[0] & ~1) + enc->quality_class);
}

// Copies `cols` x `rows` samples into an 8x8 block and repeats the last
// column to the right and the last row downwards.
void PadBlock(uint8_t* dst, const uint8_t* src, int32_t step, int32_t pitch, int32_t cols, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = src + static_cast<ptrdiff_t>(y) * pitch;
    uint8_t* out = dst + 8 * y;
    for (int32_t x = 0; x < cols; ++x) out[x] = row[static_cast<ptrdiff_t>(x) * step];
    for (int32_t x = cols; x < 8; ++x) out[x] = out[cols - 1];
  }
  for (int32_t y = rows; y < 8; ++y) std::memcpy(dst + 8 * y, dst + 8 * (rows - 1), 8);
}

// Whether block b + 1 is the block of another component at the same place
// whose samples alternate with block b's in one row (the chroma of NV21 and
// NV12), both inside the samples and quantised alike.
bool InterleavedWithNext(const JpgEncoder* enc, const McuPlane* planes, int b) {
  if (b + 1 >= enc->blocks_per_mcu) return false;
  const int ci = enc->block_component[b], cj = enc->block_component[b + 1];
  const McuPlane& p = planes[ci];
  const McuPlane& q = planes[cj];
  const int32_t x = enc->block_x[b], y = enc->block_y[b];
  const bool alternate = p.step == 2 && q.step == 2 && p.pitch == q.pitch &&
                         (q.origin - p.origin == 1 || p.origin - q.origin == 1);
  const bool same_place = enc->block_x[b + 1] == x && enc->block_y[b + 1] == y;
  return ci != cj && alternate && same_place && x + 8 <= q.avail_w && y + 8 <= q.avail_h &&
         enc->components[ci].fdct_multipliers == enc->components[cj].fdct_multipliers;
}

// How the samples of an MCU's blocks reach the transform. Blocks that lie
// wholly inside the available samples are transformed in place (two
// neighbouring blocks of one component, or two interleaved blocks of two
// components, together where a paired kernel exists); blocks cut by the
// edge are padded by repetition (from the last column or row held for a
// block that starts past it); blocks wholly outside are mid-grey.
enum class McuOpKind : uint8_t { kSingle, kPair, kInterleaved, kPadded, kFlat };

// One transform of an MCU: of block `block` (and block + 1 for the two-block
// kinds), from the samples at `offset` bytes past the MCU origin of
// component `component` (the even bytes' block first for kInterleaved).
struct McuOp {
  McuOpKind kind;
  bool odd_first;  // kInterleaved: block `block` holds the odd bytes
  int8_t block;
  int8_t component;
  ptrdiff_t offset;
  int32_t step;
  int32_t pitch;
  const uint16_t* multipliers;
  FdctQuantiser quantiser;
  int32_t cols;  // kPadded: the samples inside
  int32_t rows;
};

// The transforms of one MCU in block order, and each block's component.
// The plan of an interior MCU holds for every interior MCU of one call: it
// depends on the layout of the planes only, not on the MCU's place.
struct McuPlan {
  McuOp ops[kMaxBlocksPerMcu];
  int32_t count;
  JpgEncComponent* components[kMaxBlocksPerMcu];
  // A reduced picture or an attachment record takes the blocks one by one.
  bool per_block;
};

void PlanMcu(JpgEncoder* enc, const McuPlane* planes, McuPlan* plan) {
  const Kernels& k = enc->kernels;
  const bool pair = k.fdct_pair[enc->fdct_mode & 1] != nullptr;
  const bool interleaved = k.fdct_interleaved[enc->fdct_mode & 1] != nullptr;
  plan->count = 0;
  plan->per_block = enc->record != nullptr;
  for (int i = 0; i < enc->component_count; ++i) plan->per_block = plan->per_block || planes[i].thumb;
  for (int b = 0; b < enc->blocks_per_mcu; ++b) plan->components[b] = &enc->components[enc->block_component[b]];
  for (int b = 0; b < enc->blocks_per_mcu; ++b) {
    const int ci = enc->block_component[b];
    const McuPlane& p = planes[ci];
    const int32_t x = enc->block_x[b];
    const int32_t y = enc->block_y[b];
    McuOp& op = plan->ops[plan->count++];
    op = McuOp{McuOpKind::kSingle,
               false,
               static_cast<int8_t>(b),
               static_cast<int8_t>(ci),
               static_cast<ptrdiff_t>(y) * p.pitch + static_cast<ptrdiff_t>(x) * p.step,
               p.step,
               p.pitch,
               enc->components[ci].fdct_multipliers,
               QuantiserFor(enc->fdct_mode, enc->components[ci].fdct_multipliers),
               0,
               0};
    if (x + 8 <= p.avail_w && y + 8 <= p.avail_h) {
      if (pair && p.step == 1 && b + 1 < enc->blocks_per_mcu && enc->block_component[b + 1] == ci &&
          enc->block_y[b + 1] == y && enc->block_x[b + 1] == x + 8 && x + 16 <= p.avail_w) {
        op.kind = McuOpKind::kPair;
        ++b;
      } else if (interleaved && InterleavedWithNext(enc, planes, b)) {
        op.kind = McuOpKind::kInterleaved;
        op.odd_first = planes[enc->block_component[b + 1]].origin < p.origin;
        if (op.odd_first) --op.offset;
        ++b;
      }
    } else if (x >= p.coded_w || y >= p.coded_h) {
      op.kind = McuOpKind::kFlat;
    } else {
      op.kind = McuOpKind::kPadded;
      op.cols = Min(8, p.avail_w - x);
      op.rows = Min(8, p.avail_h - y);
      if (op.cols < 1) {
        op.offset -= p.step;
        op.cols = 1;
      }
      if (op.rows < 1) {
        op.offset -= p.pitch;
        op.rows = 1;
      }
    }
  }
}

// Transforms and codes the blocks of one MCU by its plan, from the
// components' MCU origins; the coefficients of block b go to coef[b].
uint32_t RunMcu(JpgEncoder* enc, const McuPlan& plan, const McuPlane* planes) {
  alignas(32) int16_t coef[kMaxBlocksPerMcu][kBlockSize];
  const Kernels& k = enc->kernels;
  for (int i = 0; i < plan.count; ++i) {
    const McuOp& op = plan.ops[i];
    const int b = op.block;
    const int mode = op.quantiser;
    const uint8_t* src = planes[op.component].origin + op.offset;
    switch (op.kind) {
      case McuOpKind::kSingle:
        k.fdct[mode](coef[b], src, op.step, op.pitch, op.multipliers);
        break;
      case McuOpKind::kPair:
        k.fdct_pair[mode](coef[b], coef[b + 1], src, op.pitch, op.multipliers);
        break;
      case McuOpKind::kInterleaved:
        if (op.odd_first) {
          k.fdct_interleaved[mode](coef[b + 1], coef[b], src, op.pitch, op.multipliers);
        } else {
          k.fdct_interleaved[mode](coef[b], coef[b + 1], src, op.pitch, op.multipliers);
        }
        break;
      case McuOpKind::kPadded:
        PadBlock(enc->pad_block, src, op.step, op.pitch, op.cols, op.rows);
        k.fdct[mode](coef[b], enc->pad_block, 1, 8, op.multipliers);
        break;
      case McuOpKind::kFlat:
        // A flat block of 128 transforms to all zeros.
        std::memset(coef[b], 0, sizeof coef[b]);
        break;
    }
  }
  for (int b = 0; b < enc->blocks_per_mcu; ++b) MarkQualityClass(enc, coef[b]);
  if (!plan.per_block) return k.encode_blocks(&enc->writer, coef, plan.components, enc->blocks_per_mcu);
  for (int b = 0; b < enc->blocks_per_mcu; ++b) {
    JpgEncComponent* c = plan.components[b];
    const uint32_t result = CodeBlock(enc, c, coef[b]);
    if (result) return result;
    const McuPlane& p = planes[enc->block_component[b]];
    if (p.thumb) ThumbnailBlock(enc, c, coef[b], p.block_x0 + enc->block_x[b], p.block_y0 + enc->block_y[b]);
  }
  return VOG_JPG_OK;
}

uint32_t CodeMcuBlocks(JpgEncoder* enc, const McuPlane* planes) {
  McuPlan plan;
  PlanMcu(enc, planes, &plan);
  return RunMcu(enc, plan, planes);
}

bool IsInteriorMcu(const JpgEncoder* enc, int32_t column, int32_t row) {
  return column < enc->full_mcus_per_row && (row + 1) * enc->mcu_height <= enc->call_lines;
}

// The components' samples for the MCU at (column, row) of this call's rows.
void BindYCbCrMcu(const JpgEncoder* enc, int32_t column, int32_t row, bool edge, McuPlane* planes) {
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    const int32_t x0 = 8 * c.h * column;
    const int32_t y0 = 8 * c.v * row;
    planes[i].origin = Offset(c.plane, y0, c.pitch, x0, c.step);
    planes[i].pitch = c.pitch;
    planes[i].step = c.step;
    planes[i].thumb = enc->thumb_bound && enc->thumb_scale >= 0;
    planes[i].block_x0 = x0;
    planes[i].block_y0 = y0;
    if (edge) {
      const bool none_held = c.held_width < 1 || (c.held_height < 1 && !c.held_row_above);
      planes[i].avail_w = (none_held ? 0 : c.held_width) - x0;
      planes[i].avail_h = (none_held ? 0 : c.held_height) - y0;
      planes[i].coded_w = (none_held ? 0 : c.sample_width) - x0;
      planes[i].coded_h = (none_held ? 0 : c.sample_height) - y0;
    } else {
      planes[i].avail_w = planes[i].coded_w = 8 * c.h;
      planes[i].avail_h = planes[i].coded_h = 8 * c.v;
    }
  }
}

uint32_t CodeYCbCrMcu(JpgEncoder* enc, int32_t column, int32_t row, bool edge) {
  McuPlane planes[kMaxComponents];
  BindYCbCrMcu(enc, column, row, edge, planes);
  return CodeMcuBlocks(enc, planes);
}

// The interior MCUs of one call: the plan the first of them makes, and the
// components' samples at the MCU coded last.
struct InteriorMcus {
  McuPlan plan;
  bool planned = false;
  McuPlane planes[kMaxComponents];
  int32_t column = -1;
  int32_t row = -1;
};

// JpgEncYCbCrMCU on an interior MCU of rows known to be bound.
uint32_t CodeInteriorYCbCrMcu(JpgEncoder* enc, int32_t column, int32_t row, InteriorMcus* m) {
  const uint32_t restart = RestartBeforeMcu(enc);
  if (restart) return restart;
  if (row == m->row && column == m->column + 1) {
    // The next MCU along the row.
    for (int i = 0; i < enc->component_count; ++i) {
      const JpgEncComponent& c = enc->components[i];
      m->planes[i].origin += static_cast<ptrdiff_t>(8 * c.h) * c.step;
      m->planes[i].block_x0 += 8 * c.h;
    }
  } else {
    BindYCbCrMcu(enc, column, row, false, m->planes);
  }
  m->column = column;
  m->row = row;
  if (!m->planned) {
    PlanMcu(enc, m->planes, &m->plan);
    m->planned = true;
  }
  return RunMcu(enc, m->plan, m->planes);
}

// The stage entry points run only on rows bound by a Scanlines call.
bool RowsBound(const JpgEncoder* enc) {
  if (enc->layer == kLayerRgb) return enc->rgb_plane[0] != nullptr;
  for (int i = 0; i < (enc->layer == kLayerYCbCr ? enc->component_count : 1); ++i) {
    if (!enc->components[i].plane) return false;
  }
  return true;
}

// The MCU's part of the image inside this call's rows.
void ValidMcuPart(const JpgEncoder* enc, int32_t column, int32_t row, int32_t* w, int32_t* h) {
  *w = Min(enc->mcu_width, enc->width - column * enc->mcu_width);
  *h = Min(enc->mcu_height, enc->call_lines - row * enc->mcu_height);
}

// Gives each component of the conversion buffer the samples the valid
// part `w` x `h` covers, so that the edge padding fills the rest.
void SetConvertedSizes(JpgEncoder* enc, int32_t w, int32_t h) {
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.sample_width = CeilDiv(w * c.h, enc->h_max);
    c.sample_height = CeilDiv(h * c.v, enc->v_max);
  }
}

uint8_t* ConvertedPlane(JpgEncoder* enc, int component) { return enc->rgb_buffer + 256 * component; }

// RGB (planar or packed) to YCbCr with the JFIF tables, chroma averaged
// over each sampling cell (only over the pixels inside the image).
void ConvertRgb(JpgEncoder* enc, int32_t column, int32_t row, int32_t w, int32_t h) {
  const MLong* t = jpg_rgb2ycc_tbl;
  const int32_t mw = enc->mcu_width;
  const int64_t y0 = static_cast<int64_t>(row) * enc->mcu_height;
  const int64_t x0 = static_cast<int64_t>(column) * mw;
  uint8_t* ybuf = ConvertedPlane(enc, 0);
  int32_t cb_sum[64];
  int32_t cr_sum[64];
  int32_t count[64];
  std::memset(cb_sum, 0, sizeof cb_sum);
  std::memset(cr_sum, 0, sizeof cr_sum);
  std::memset(count, 0, sizeof count);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = Offset(enc->rgb_plane[0], y0 + y, enc->rgb_pitch, x0, enc->rgb_step);
    const uint8_t* g = Offset(enc->rgb_plane[1], y0 + y, enc->rgb_pitch, x0, enc->rgb_step);
    const uint8_t* b = Offset(enc->rgb_plane[2], y0 + y, enc->rgb_pitch, x0, enc->rgb_step);
    const int32_t cell_row = (y / enc->v_max) * 8;
    for (int32_t x = 0; x < w; ++x) {
      const int R = r[x * enc->rgb_step];
      const int G = g[x * enc->rgb_step];
      const int B = b[x * enc->rgb_step];
      ybuf[y * mw + x] = static_cast<uint8_t>((t[R] + t[256 + G] + t[512 + B]) >> 16);
      const int cell = cell_row + x / enc->h_max;
      cb_sum[cell] += (t[768 + R] + t[1024 + G] + t[1280 + B]) >> 16;
      cr_sum[cell] += (t[1280 + R] + t[1536 + G] + t[1792 + B]) >> 16;
      ++count[cell];
    }
  }
  if (enc->component_count == 1) return;
  uint8_t* cb = ConvertedPlane(enc, 1);
  uint8_t* cr = ConvertedPlane(enc, 2);
  const int32_t cw = CeilDiv(w, enc->h_max);
  const int32_t chh = CeilDiv(h, enc->v_max);
  for (int32_t cy = 0; cy < chh; ++cy) {
    for (int32_t cx = 0; cx < cw; ++cx) {
      const int cell = cy * 8 + cx;
      const int32_t n = count[cell];
      cb[cell] = static_cast<uint8_t>((cb_sum[cell] + n / 2) / n);
      cr[cell] = static_cast<uint8_t>((cr_sum[cell] + n / 2) / n);
    }
  }
}

// 16-bit RGB565 words to 4:2:0 YCbCr: Y from every pixel, Cb and Cr from the
// top-left pixel of each 2x2 cell.
void ConvertRgb565(JpgEncoder* enc, int32_t column, int32_t row, int32_t w, int32_t h) {
  const int64_t y0 = static_cast<int64_t>(row) * enc->mcu_height;
  const int64_t x0 = static_cast<int64_t>(column) * enc->mcu_width;
  uint8_t* ybuf = ConvertedPlane(enc, 0);
  uint8_t* cb = ConvertedPlane(enc, 1);
  uint8_t* cr = ConvertedPlane(enc, 2);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* src = Offset(enc->rgb_plane[0], y0 + y, enc->rgb_pitch, x0, 2);
    for (int32_t x = 0; x < w; ++x) {
      uint16_t word;
      std::memcpy(&word, src + 2 * x, 2);
      const int32_t r5 = word >> 11;
      const int32_t g6 = (word >> 5) & 63;
      const int32_t b5 = word & 31;
      ybuf[y * 16 + x] = static_cast<uint8_t>((b5 * 232 + r5 * 616 + g6 * 600) >> 8);
      if (((x | y) & 1) == 0) {
        const int cell = (y / 2) * 8 + x / 2;
        cb[cell] = static_cast<uint8_t>((b5 * 1024 - (r5 + g6) * 336 + 32768) >> 8);
        cr[cell] = static_cast<uint8_t>((r5 * 1024 - b5 * 160 - g6 * 424 + 32768) >> 8);
      }
    }
  }
}

// One RGB565 MCU, whole or (at the edges) only its valid part.
uint32_t ConvertRgb565Mcu(JpgEncoder* enc, int32_t column, int32_t row, bool whole) {
  if (!enc || !enc->rgb_plane[0] || enc->sampling != VOG_JPG_SAMPLING_YUV420) return VOG_JPG_ERR_PARAM;
  int32_t w = enc->mcu_width;
  int32_t h = enc->mcu_height;
  if (!whole) ValidMcuPart(enc, column, row, &w, &h);
  ConvertRgb565(enc, column, row, w, h);
  SetConvertedSizes(enc, w, h);
  return VOG_JPG_OK;
}

uint32_t CodeConvertedMcu(JpgEncoder* enc) {
  McuPlane planes[kMaxComponents];
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    planes[i].origin = ConvertedPlane(enc, i);
    planes[i].pitch = 8 * c.h;
    planes[i].step = 1;
    planes[i].avail_w = planes[i].coded_w = c.sample_width;
    planes[i].avail_h = planes[i].coded_h = c.sample_height;
    planes[i].thumb = false;  // RGB input has no reduced picture
    planes[i].block_x0 = planes[i].block_y0 = 0;
  }
  return CodeMcuBlocks(enc, planes);
}

}  // namespace

uint32_t CodeBlock(JpgEncoder* enc, JpgEncComponent* c, const int16_t* coef) {
  JpgEncWriter* w = &enc->writer;
  const uint32_t result = enc->kernels.encode_block(w, coef, c);
  if (result) return result;
  if (enc->record) CaptureBlock(enc, coef);
  if (w->pos >= w->size) return JpgHufFlush(w);
  return VOG_JPG_OK;
}

uint32_t CodeYCbCrMcuAt(JpgEncoder* enc, int32_t column, int32_t row, int32_t image_column, int32_t image_row) {
  McuPlane planes[kMaxComponents];
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    const int32_t w = 8 * c.h, h = 8 * c.v;
    planes[i].origin = Offset(c.plane, static_cast<int64_t>(h) * row, c.pitch, static_cast<int64_t>(w) * column, c.step);
    planes[i].pitch = c.pitch;
    planes[i].step = c.step;
    planes[i].thumb = false;
    planes[i].block_x0 = planes[i].block_y0 = 0;
    planes[i].avail_w = planes[i].coded_w = Min(w, CeilDiv(enc->width * c.h, enc->h_max) - w * image_column);
    planes[i].avail_h = planes[i].coded_h = Min(h, CeilDiv(enc->height * c.v, enc->v_max) - h * image_row);
  }
  return CodeMcuBlocks(enc, planes);
}

uint32_t CodeRgb565McuAt(JpgEncoder* enc, int32_t column, int32_t row, int32_t image_column, int32_t image_row) {
  const int32_t w = Min(enc->mcu_width, enc->width - image_column * enc->mcu_width);
  const int32_t h = Min(enc->mcu_height, enc->height - image_row * enc->mcu_height);
  ConvertRgb565(enc, column, row, w, h);
  SetConvertedSizes(enc, w, h);
  return CodeConvertedMcu(enc);
}

uint32_t CheckSamplingForRawType(uint32_t raw_type, uint32_t sampling) {
  if (raw_type >= VOG_JPG_RAW_TYPE_COUNT || sampling > 4) return VOG_JPG_ERR_PARAM;
  if (raw_type == 23 && sampling != VOG_JPG_SAMPLING_YUV420) return VOG_JPG_ERR_UNSUPPORTED;
  if (raw_type >= 7 && raw_type <= 10) return sampling <= 1 ? VOG_JPG_OK : VOG_JPG_ERR_PARAM;
  if (jpg_layer_tbl[raw_type] == kLayerYCbCr) {
    return sampling == jpg_yuv_tbl[raw_type] ? VOG_JPG_OK : VOG_JPG_ERR_PARAM;
  }
  return VOG_JPG_OK;
}

uint32_t BindRows(JpgEncoder* enc, MByte* const* planes, const MLong* pitches, int32_t s) {
  const uint32_t t = enc->raw_type;
  JpgEncComponent* c = enc->components;
  const int64_t row = s;
  const int64_t half_row = s / 2;
  enc->call_start_line = s;
  for (int i = 0; i < kMaxComponents; ++i) {
    c[i].step = jpg_yccrun_tbl[3 * t + i];
    c[i].row_skip = false;
  }
  switch (enc->layer) {
    case kLayerCoef:
      c[0].plane = Offset(planes[0], row, pitches[0], 0, 0);
      c[0].pitch = pitches[0];
      return VOG_JPG_OK;
    case kLayerRgb:
      enc->rgb_pitch = pitches[0];
      if (t == 5) {
        for (int i = 0; i < 3; ++i) enc->rgb_plane[i] = Offset(planes[i], row, pitches[0], 0, 0);
        enc->rgb_step = 1;
      } else if (t == 16) {
        for (int i = 0; i < 3; ++i) enc->rgb_plane[i] = Offset(planes[0], row, pitches[0], i, 1);
        enc->rgb_step = 3;
      } else {
        for (int i = 0; i < 3; ++i) enc->rgb_plane[i] = Offset(planes[0], row, pitches[0], 0, 0);
        enc->rgb_step = 2;
      }
      return VOG_JPG_OK;
    case kLayerYCbCr:
      break;
    default:
      return VOG_JPG_ERR_UNSUPPORTED;
  }
  const int32_t p0 = pitches[0];
  const uint8_t* base = Offset(planes[0], row, p0, 0, 0);
  switch (t) {
    case 0:
      c[0].plane = base;
      c[0].pitch = p0;
      break;
    case 1:
    case 3:
    case 21:
    case 22:
    case 2:
    case 4: {
      const bool half_height = t == 1 || t == 3 || t == 21 || t == 22;
      c[0].plane = base;
      c[0].pitch = p0;
      for (int i = 1; i < 3; ++i) {
        c[i].plane = Offset(planes[i], half_height ? half_row : row, pitches[i], 0, 0);
        c[i].pitch = pitches[i];
      }
      break;
    }
    case 7:
    case 8:
    case 9:
    case 10: {
      // Byte offsets of Y, U, V in each group of four.
      static const uint8_t kOffsets[4][3] = {{0, 1, 3}, {1, 0, 2}, {0, 3, 1}, {1, 2, 0}};
      const bool as_420 = enc->sampling == VOG_JPG_SAMPLING_YUV420;
      for (int i = 0; i < 3; ++i) {
        c[i].plane = base + kOffsets[t - 7][i];
        c[i].pitch = (i > 0 && as_420) ? 2 * p0 : p0;
        c[i].row_skip = i > 0 && as_420;
      }
      break;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
      // Y in one byte of each pair; the other byte holds one chroma
      // component on even rows and the other on odd rows.
      const int luma = (t == 11 || t == 12) ? 0 : 1;
      const int chroma = 1 - luma;
      const bool u_first = t == 11 || t == 13;
      c[0].plane = base + luma;
      c[0].pitch = p0;
      c[1].plane = base + chroma + (u_first ? 0 : p0);
      c[2].plane = base + chroma + (u_first ? p0 : 0);
      c[1].pitch = c[2].pitch = 2 * p0;
      break;
    }
    case 15:
      for (int i = 0; i < 3; ++i) {
        c[i].plane = base + i;
        c[i].pitch = p0;
      }
      break;
    default:
      return VOG_JPG_ERR_UNSUPPORTED;
  }
  return VOG_JPG_OK;
}

uint32_t EncodeRows(JpgEncoder* enc, int32_t lines) {
  const bool coefficients = enc->layer == kLayerCoef;
  // Coefficient input counts MCU rows.
  const int32_t pixel_rows = coefficients ? lines * enc->mcu_height : lines;
  enc->call_lines = pixel_rows;
  if (enc->height_unknown) {
    enc->height += pixel_rows;
    ComputeGeometry(enc);
  }
  if (enc->layer == kLayerYCbCr) {
    for (int i = 0; i < enc->component_count; ++i) {
      JpgEncComponent& c = enc->components[i];
      c.sample_width = CeilDiv(enc->width * c.h, enc->h_max);
      c.sample_height = CeilDiv(pixel_rows * c.v, enc->v_max);
      c.held_width = c.sample_width;
      c.held_height = c.sample_height;
      c.held_row_above = false;
      // Packed 4:2:2 coded as 4:2:0 takes every other row, all of them held.
      if (enc->chroma_rounded_down) {
        c.held_width = enc->width * c.h / enc->h_max;
        if (!c.row_skip) {
          const int64_t first = static_cast<int64_t>(enc->call_start_line) * c.v / enc->v_max;
          const int64_t end = (static_cast<int64_t>(enc->call_start_line) + pixel_rows) * c.v / enc->v_max;
          c.held_height = static_cast<int32_t>(end - first);
          c.held_row_above = first > 0;
        }
      }
    }
  }
  MDWord (*mcu)(JpgEncoder*, MLong, MLong) = nullptr;
  switch (enc->layer) {
    case kLayerCoef:
      mcu = JpgEncCoefMCU;
      break;
    case kLayerYCbCr:
      mcu = JpgEncYCbCrMCU;
      break;
    case kLayerRgb:
      mcu = JpgEncRGBMCU;
      break;
    default:
      return VOG_JPG_ERR_UNSUPPORTED;
  }
  const int32_t rows = CeilDiv(pixel_rows, enc->mcu_height);
  const bool direct = enc->layer == kLayerYCbCr && RowsBound(enc);
  InteriorMcus interior;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t col = 0; col < enc->mcus_per_row; ++col) {
      if (enc->index) IndexUpdate(enc);
      const uint32_t result = direct && IsInteriorMcu(enc, col, r)
                                  ? CodeInteriorYCbCrMcu(enc, col, r, &interior)
                                  : mcu(enc, col, r);
      if (result) return result;
      ++enc->mcu_column;
    }
    enc->mcu_column = 0;
    ++enc->mcu_row;
    if (enc->progress && enc->progress(enc->mcu_row * 100 / (enc->mcu_rows > 0 ? enc->mcu_rows : 1),
                                       enc->progress_user) != 0) {
      return VOG_JPG_ERR_ABORTED;
    }
  }
  enc->rows_done += pixel_rows;
  if (pixel_rows % enc->mcu_height != 0) enc->ended_partial = true;
  if (enc->progress && enc->progress(100, enc->progress_user) != 0) return VOG_JPG_ERR_ABORTED;
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgEncImage(JpgEncoder* pEncoder, MLong lWidth, MLong lLines) {
  if (!pEncoder || lLines <= 0 || lWidth != pEncoder->width || !RowsBound(pEncoder)) return VOG_JPG_ERR_PARAM;
  return EncodeRows(pEncoder, lLines);
}

ZUL_CAPI MDWord JpgEncYCbCrMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  if (!pEncoder || pEncoder->layer != kLayerYCbCr || !RowsBound(pEncoder)) return VOG_JPG_ERR_PARAM;
  const uint32_t restart = RestartBeforeMcu(pEncoder);
  if (restart) return restart;
  if (!IsInteriorMcu(pEncoder, lMcuColumn, lMcuRow)) return JpgEncYCbCrLastMCU(pEncoder, lMcuColumn, lMcuRow);
  return CodeYCbCrMcu(pEncoder, lMcuColumn, lMcuRow, false);
}

ZUL_CAPI MDWord JpgEncYCbCrLastMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  if (!pEncoder || pEncoder->layer != kLayerYCbCr || !RowsBound(pEncoder)) return VOG_JPG_ERR_PARAM;
  return CodeYCbCrMcu(pEncoder, lMcuColumn, lMcuRow, true);
}

ZUL_CAPI MDWord JpgEncCoefMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  if (!pEncoder || !pEncoder->components[0].plane) return VOG_JPG_ERR_PARAM;
  const uint32_t restart = RestartBeforeMcu(pEncoder);
  if (restart) return restart;
  const JpgEncComponent& c0 = pEncoder->components[0];
  const int64_t first_block = static_cast<int64_t>(lMcuColumn) * pEncoder->blocks_per_mcu;
  const uint8_t* row = Offset(c0.plane, lMcuRow, c0.pitch, 0, 0);
  for (int b = 0; b < pEncoder->blocks_per_mcu; ++b) {
    const uint8_t* src = row + static_cast<ptrdiff_t>((first_block + b) * kBlockSize * 2);
    std::memcpy(pEncoder->coef, src, kBlockSize * sizeof(int16_t));
    JpgEncComponent* c = &pEncoder->components[pEncoder->block_component[b]];
    const uint32_t result = CodeBlock(pEncoder, c, pEncoder->coef);
    if (result) return result;
  }
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgEncRGB2YCbCr(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  if (!pEncoder || !pEncoder->rgb_plane[0]) return VOG_JPG_ERR_PARAM;
  int32_t w, h;
  ValidMcuPart(pEncoder, lMcuColumn, lMcuRow, &w, &h);
  ConvertRgb(pEncoder, lMcuColumn, lMcuRow, w, h);
  SetConvertedSizes(pEncoder, w, h);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgEncCSC_RGB565_YUV420(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  return ConvertRgb565Mcu(pEncoder, lMcuColumn, lMcuRow, true);
}

ZUL_CAPI MDWord JpgEncCSC_RGB565_YUV420_LastMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  return ConvertRgb565Mcu(pEncoder, lMcuColumn, lMcuRow, false);
}

ZUL_CAPI MDWord JpgEncRGBMCU(JpgEncoder* pEncoder, MLong lMcuColumn, MLong lMcuRow) {
  if (!pEncoder || !pEncoder->rgb_plane[0]) return VOG_JPG_ERR_PARAM;
  const uint32_t restart = RestartBeforeMcu(pEncoder);
  if (restart) return restart;
  uint32_t result;
  if (pEncoder->raw_type == 23) {
    result = IsInteriorMcu(pEncoder, lMcuColumn, lMcuRow)
                 ? JpgEncCSC_RGB565_YUV420(pEncoder, lMcuColumn, lMcuRow)
                 : JpgEncCSC_RGB565_YUV420_LastMCU(pEncoder, lMcuColumn, lMcuRow);
  } else {
    result = JpgEncRGB2YCbCr(pEncoder, lMcuColumn, lMcuRow);
  }
  if (result) return result;
  return CodeConvertedMcu(pEncoder);
}
