// Progressive images and sequential images coded in several scans. The
// header pass registers every scan with its own reader (a 512-byte window
// at the scan's own stream position) and a private copy of its
// components. Output then goes one MCU row at a time: the row's
// coefficient buffer starts at zero, every scan in file order decodes its
// part of the row into it, and the row is transformed and placed as the
// sequential pipeline places blocks. Memory is one MCU row of coefficients
// plus a small record and buffer per scan, whatever the image height;
// going back means decoding every scan again from its start.
#include <cstring>

#include "jpeg/decoder/decoder_progressive_internal.h"

namespace zul::jpeg::dec {
namespace {

constexpr size_t kBlockBytes = 64 * sizeof(MShort);

bool IsAcScan(const JpgDecScan* s) { return s->block == JpgDecBlockACFirst || s->block == JpgDecBlockACRefine; }

bool IsRestartMarker(uint32_t m) { return m >= 0xD0 && m <= 0xD7; }

uint64_t McuCount(const ScanGeometry& g) { return uint64_t{g.mcus_per_row} * g.mcu_rows; }

BlockFn RoutineFor(const JpgDecContext* ctx, const JpgHufReader* r) {
  if (ctx->scan_mode == kScanMultiple) return JpgDecBlock;
  if (r->ah == 0) return r->ss == 0 ? JpgDecBlockDCFirst : JpgDecBlockACFirst;
  return r->ss == 0 ? JpgDecBlockDCRefine : JpgDecBlockACRefine;
}

// The scan reader keeps the tables its routine reads, marked so that a
// later definition of the same identifier does not release them.
void CaptureTables(JpgDecContext* ctx, JpgDecScan* s) {
  const JpgHufReader* m = ctx->reader;
  JpgHufReader* r = s->reader;
  const bool dc = s->block == JpgDecBlock || s->block == JpgDecBlockDCFirst;
  const bool ac = s->block == JpgDecBlock || IsAcScan(s);
  for (uint32_t i = 0; i < s->ncomp; ++i) {
    const JpgDecComponent* c = s->comp[i];
    if (dc) r->dc[c->dc_sel & 3] = m->dc[c->dc_sel & 3];
    if (ac) r->ac[c->ac_sel & 3] = m->ac[c->ac_sel & 3];
  }
  for (HuffNode* n = ctx->huff_list; n; n = n->next)
    for (int t = 0; t < 4; ++t)
      if (n->table == r->dc[t] || n->table == r->ac[t]) n->captured = 1;
}

// Coefficients of block `block` of frame MCU `mcu` in the row.
MShort* RowBlock(const MultiScan* ms, const JpgDecContext* ctx, uint64_t mcu, uint32_t block) {
  const ptrdiff_t index = static_cast<ptrdiff_t>(mcu * ctx->blocks_per_mcu + block);
  return ms->row + index * 64;
}

// Coefficient limit of a sequential scan: the scale's on layer 2, all
// coefficients on layer 1.
void SetSequentialLimit(const JpgDecContext* ctx, JpgHufReader* r, MDWord layer) {
  int32_t limit = r->se < 63 ? r->se : 63;
  const int32_t by_scale = static_cast<int32_t>(jpg_scalese_tbl[ctx->scale & 3]);
  if (layer != VOG_JPG_LAYER_COEF && by_scale < limit) limit = by_scale;
  r->coef_limit = limit < 0 ? 0 : limit;
}

// The scan's part of the current MCU row: its MCU row, or the V block rows
// of a one-component scan.
void DecodeScanRow(JpgDecContext* ctx, JpgDecScan* s, MDWord layer) {
  MultiScan* ms = ctx->multi_scan;
  const uint32_t per_row = s->geometry.mcus_per_row;
  const uint32_t block_rows = s->ncomp == 1 ? s->comp[0]->v : 1;
  // At 1/8 only the DC coefficient is used: AC scans are not read.
  const bool skip = ctx->scale == 3 && IsAcScan(s);
  if (s->block == JpgDecBlock) SetSequentialLimit(ctx, s->reader, layer);
  ms->current = s;
  for (uint32_t y = 0; y < block_rows; ++y) {
    const bool done = skip || uint64_t{s->row} * per_row >= s->mcu_limit;
    for (uint32_t x = 0; !done && x < per_row; ++x) {
      s->col = x;
      JpgDecPCoefMCU(ctx, static_cast<MLong>(x), static_cast<MLong>(y));
    }
    s->col = 0;
    ++s->row;
  }
  ms->current = nullptr;
}

// Every scan's part of the current MCU row, into a cleared row.
void DecodeRow(JpgDecContext* ctx, MDWord layer) {
  MultiScan* ms = ctx->multi_scan;
  std::memset(ms->row, 0, ms->row_bytes);
  for (JpgDecScan* s = ms->first; s; s = s->next) DecodeScanRow(ctx, s, layer);
}

void Rewind(JpgDecContext* ctx) {
  for (JpgDecScan* s = ctx->multi_scan->first; s; s = s->next) {
    JpgHufReader* r = s->reader;
    s->col = s->row = 0;
    s->mcu_limit = McuCount(s->geometry);
    for (uint32_t i = 0; i < s->ncomp; ++i) s->comp[i]->dc_pred = 0;
    r->eobrun = 0;
    r->pending_marker = 0;
    r->restart_expected = 0;
    r->restart_countdown = r->restart_interval;
    // The same first fill as at registration, so a damaged scan fails as
    // it does in a fresh decoder.
    if (StartScanReader(r) != VOG_JPG_OK) s->mcu_limit = 0;
  }
  ctx->mcu_row = ctx->mcu_col = 0;
}

// Places the current row's MCUs from `first` on, `count` of them, at
// relative columns 0, 1, ... of relative row `row`.
MDWord OutputRow(JpgDecContext* ctx, MDWord layer, uint32_t first, uint32_t count, MLong row) {
  const McuFn out = ctx->pout[layer];
  for (uint32_t i = 0; i < count; ++i) {
    ctx->mcu_col = first + i;
    if (MDWord rc = out(ctx, static_cast<MLong>(i), row)) return rc;
  }
  ctx->mcu_col = 0;
  return VOG_JPG_OK;
}

}  // namespace

MDWord RegisterScan(JpgDecContext* ctx) {
  MultiScan* ms = ctx->multi_scan;
  if (!ms) {
    ms = static_cast<MultiScan*>(Allocate(ctx, sizeof(MultiScan)));
    if (!ms) return VOG_JPG_ERR_NOMEM;
    ctx->multi_scan = ms;
  }
  if (ms->count >= kMaxScans) return VOG_JPG_ERR_UNSUPPORTED;
  auto* s = static_cast<JpgDecScan*>(Allocate(ctx, sizeof(JpgDecScan)));
  if (!s) return VOG_JPG_ERR_NOMEM;
  if (ms->last)
    ms->last->next = s;
  else
    ms->first = s;
  ms->last = s;
  ++ms->count;
  s->comp_block = static_cast<JpgDecComponent*>(Allocate(ctx, kMaxComponents * sizeof(JpgDecComponent)));
  s->reader = static_cast<JpgHufReader*>(Allocate(ctx, sizeof(JpgHufReader)));
  if (!s->comp_block || !s->reader) return VOG_JPG_ERR_NOMEM;
  JpgHufReader* r = s->reader;
  r->size = kScanReaderBufferSize;
  r->buffer = static_cast<uint8_t*>(Allocate(ctx, kScanReaderBufferSize + kGuardBytes + kPaddingBytes));
  if (!r->buffer) return VOG_JPG_ERR_NOMEM;

  s->ncomp = ctx->scan_ncomp;
  s->blocks = ctx->scan_blocks;
  for (uint32_t i = 0; i < s->ncomp; ++i) {
    s->comp_block[i] = *ctx->scan_comp[i];
    s->comp_block[i].dc_pred = 0;
    s->comp[i] = &s->comp_block[i];
  }
  std::memcpy(s->block_comp, ctx->block_comp, s->blocks);
  std::memcpy(s->block_x, ctx->block_x, s->blocks);
  std::memcpy(s->block_y, ctx->block_y, s->blocks);
  s->geometry = MeasureScan(ctx, s->comp, s->ncomp);
  s->mcu_limit = McuCount(s->geometry);

  r->scan_start = BitPosition(ctx->reader);
  if (JpgScanHufInit(r, ctx) != VOG_JPG_OK) s->mcu_limit = 0;
  if (r->se > 63) r->se = 63;
  s->block = RoutineFor(ctx, r);
  CaptureTables(ctx, s);
  return VOG_JPG_OK;
}

MDWord PrepareMultiScan(JpgDecContext* ctx) {
  MultiScan* ms = ctx->multi_scan;
  // A DNL marker may have changed the height since the scans were read.
  JpgDecComponent* frame[kMaxComponents];
  uint32_t blocks = 0;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    JpgDecComponent* c = &ctx->components[i];
    frame[i] = c;
    c->blocks_h = c->h;
    c->blocks_v = c->v;
    for (uint32_t y = 0; y < c->v; ++y) {
      for (uint32_t x = 0; x < c->h; ++x) {
        ctx->block_comp[blocks] = static_cast<uint8_t>(i);
        ctx->block_x[blocks] = static_cast<uint8_t>(8 * x);
        ctx->block_y[blocks] = static_cast<uint8_t>(8 * y);
        ++blocks;
      }
    }
  }
  const ScanGeometry g = MeasureScan(ctx, frame, ctx->ncomp);
  ctx->mcus_per_row = g.mcus_per_row;
  ctx->mcu_rows = g.mcu_rows;
  ctx->scan_ncomp = ctx->ncomp;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) ctx->scan_comp[i] = frame[i];
  UseScanGeometry(ctx, g, blocks, ctx->max_v);
  for (JpgDecScan* s = ms->first; s; s = s->next) {
    s->geometry = MeasureScan(ctx, s->comp, s->ncomp);
    if (s->mcu_limit) s->mcu_limit = McuCount(s->geometry);
  }
  const uint64_t row_bytes = uint64_t{ctx->blocks_per_mcu} * ctx->mcus_per_row * kBlockBytes;
  ms->row = static_cast<MShort*>(Allocate(ctx, static_cast<size_t>(row_bytes)));
  if (!ms->row) return VOG_JPG_ERR_NOMEM;
  ms->row_bytes = static_cast<size_t>(row_bytes);
  ctx->index_interval = 0;
  for (auto& mcu : ctx->mcu) mcu = JpgDecPCoefMCU;
  for (auto& layer : ctx->layer_fn) layer = JpgDecPDataLayer;
  ctx->pout[0] = ctx->pout[3] = nullptr;
  ctx->pout[VOG_JPG_LAYER_COEF] = JpgDecPOutCoef;
  ctx->pout[VOG_JPG_LAYER_YCBCR] = JpgDecPOutYCbCr;
  ctx->mcu_col = ctx->mcu_row = 0;
  ctx->state = kStateMultiScan;
  return VOG_JPG_OK;
}

MDWord MultiScanRows(JpgDecContext* ctx, MLong rows) {
  if (rows <= 0) return VOG_JPG_OK;
  const uint64_t mcu_height = 8u * ctx->max_v;
  const uint64_t count = (static_cast<uint64_t>(rows) + mcu_height - 1) / mcu_height;
  for (uint64_t done = 0; done < count; ++done) {
    if (ctx->mcu_row >= ctx->mcu_rows) return VOG_JPG_OK;
    DecodeRow(ctx, VOG_JPG_LAYER_YCBCR);
    if (MDWord rc = OutputRow(ctx, VOG_JPG_LAYER_YCBCR, 0, ctx->mcus_per_row, static_cast<MLong>(done))) return rc;
    ++ctx->mcu_row;
    if (ctx->progress && ctx->progress(static_cast<MLong>(done * 100 / count), ctx->progress_user))
      return VOG_JPG_ERR_ABORTED;
  }
  return VOG_JPG_OK;
}

MDWord MultiScanReadMCUs(JpgDecContext* ctx, VOG_JpgMCURequest* request) {
  if (request->dwMCUColumn >= ctx->mcus_per_row || request->dwMCURow >= ctx->mcu_rows) return VOG_JPG_ERR_PARAM;
  ctx->delivered = 0;
  if (MDWord rc = JpgDecSetReadProp(ctx, request)) return rc;
  return ctx->layer_fn[request->dwLayer & 3](ctx, request);
}

void SetScanStreams(JpgDecContext* ctx, MHandle stream) {
  if (!ctx->multi_scan) return;
  for (JpgDecScan* s = ctx->multi_scan->first; s; s = s->next) s->reader->stream = stream;
}

void ReleaseMultiScan(JpgDecContext* ctx) {
  MultiScan* ms = ctx->multi_scan;
  if (!ms) return;
  while (JpgDecScan* s = ms->first) {
    ms->first = s->next;
    if (s->reader) Release(ctx, s->reader->buffer);
    Release(ctx, s->reader);
    Release(ctx, s->comp_block);
    Release(ctx, s);
  }
  Release(ctx, ms->row);
  Release(ctx, ms);
  ctx->multi_scan = nullptr;
}

RestartTarget CurrentRestartTarget(JpgDecContext* ctx) {
  const JpgDecScan* s = ctx->multi_scan ? ctx->multi_scan->current : nullptr;
  if (s) return {s->reader, s->comp, s->ncomp};
  return {ctx->reader, ctx->scan_comp, ctx->scan_ncomp};
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;

ZUL_CAPI MDWord JpgDecPCoefMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  MultiScan* ms = ctx->multi_scan;
  JpgDecScan* s = ms->current;
  const uint64_t index = uint64_t{s->row} * s->geometry.mcus_per_row + s->col;
  if (index >= s->mcu_limit) return VOG_JPG_OK;
  if (ctx->scale == 3 && IsAcScan(s)) return VOG_JPG_OK;
  JpgHufReader* r = s->reader;
  if (r->restart_interval) {
    if (r->restart_countdown == 0) r->restart(ctx);
    --r->restart_countdown;
  }
  const bool sequential = s->block == JpgDecBlock;
  for (uint32_t b = 0; b < s->blocks; ++b) {
    JpgDecComponent* c = s->comp[s->block_comp[b]];
    uint64_t mcu;
    uint32_t block;
    if (s->ncomp == 1) {
      // The scan's MCUs are the component's blocks.
      mcu = static_cast<uint64_t>(lColumn) / c->h;
      block = c->first_block + static_cast<uint32_t>(lColumn % c->h) + c->h * static_cast<uint32_t>(lRow);
    } else {
      mcu = static_cast<uint64_t>(lColumn);
      block = c->first_block + s->block_x[b] / 8u + c->h * (s->block_y[b] / 8u);
    }
    MShort* coef = RowBlock(ms, ctx, mcu, block);
    if (sequential) std::memset(coef, 0, kBlockBytes);
    if (s->block(r, coef, c) != VOG_JPG_OK) {
      // The rest of the scan is taken as absent.
      s->mcu_limit = index;
      return VOG_JPG_OK;
    }
  }
  // A marker other than a restart marker ends the scan's data.
  if (r->pending_marker && !IsRestartMarker(r->pending_marker)) s->mcu_limit = index;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecPOutYCbCr(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  MultiScan* ms = ctx->multi_scan;
  for (uint32_t b = 0; b < ctx->scan_blocks; ++b) {
    JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[b]];
    PlaceBlock(ctx, c, b, RowBlock(ms, ctx, ctx->mcu_col, b), lColumn, lRow, 63, false);
  }
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecPOutCoef(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  const JpgDecComponent* first = &ctx->components[0];
  MShort* dst = reinterpret_cast<MShort*>(first->plane) +
                static_cast<ptrdiff_t>(lColumn) * static_cast<ptrdiff_t>(ctx->blocks_per_mcu * 64) +
                static_cast<ptrdiff_t>(lRow) * static_cast<ptrdiff_t>(first->pitch);
  std::memcpy(dst, RowBlock(ctx->multi_scan, ctx, ctx->mcu_col, 0), ctx->blocks_per_mcu * kBlockBytes);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecPDataLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest) {
  JpgDecContext* ctx = pContext;
  const MDWord layer = pRequest->dwLayer;
  if (layer != VOG_JPG_LAYER_COEF && layer != VOG_JPG_LAYER_YCBCR) return VOG_JPG_ERR_UNSUPPORTED;
  if (pRequest->lCount <= 0) return VOG_JPG_OK;
  if (ctx->mcu_row > pRequest->dwMCURow) Rewind(ctx);
  while (ctx->mcu_row < pRequest->dwMCURow) {
    DecodeRow(ctx, layer);
    ++ctx->mcu_row;
  }
  uint32_t column = pRequest->dwMCUColumn;
  MLong row = 0;
  while (pRequest->lCount > 0 && ctx->mcu_row < ctx->mcu_rows) {
    DecodeRow(ctx, layer);
    const uint32_t left = ctx->mcus_per_row - column;
    const uint32_t count = static_cast<uint64_t>(pRequest->lCount) < left ? static_cast<uint32_t>(pRequest->lCount) : left;
    if (MDWord rc = OutputRow(ctx, layer, column, count, row)) return rc;
    pRequest->lCount -= static_cast<MLong>(count);
    ++ctx->mcu_row;
    column = 0;
    ++row;
  }
  return VOG_JPG_OK;
}
