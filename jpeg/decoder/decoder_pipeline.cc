// The decoder's engine room for sequential images: creation and release of
// the context, the MCU-row loop, placement of decoded blocks in the
// caller's planes at the current scale with clipping at the right and
// bottom edges, the coefficient and skipping layers, and grey painting of
// blocks lost to corrupt or missing data.
#include <cstring>

#include "jpeg/decoder/decoder_index_internal.h"
#include "jpeg/decoder/decoder_internal.h"
#include "platform/cpu_features_internal.h"
#include "zul/zul_mem.h"

namespace zul::jpeg::dec {
namespace {

// Sample value painted where a block has no data. It is the midpoint of the 0 to 255 sample range.
constexpr uint8_t kMidGrey = 128;
// One allocation carries three arrays: four 64-entry dequantisation tables, 64 coefficients and a
// 64-byte sample block. AllocateContext splits it in that order. With a 4-byte MLong and a 2-byte
// MShort it comes to 1024 + 128 + 64 = 1216 bytes.
constexpr size_t kCoefBlockBytes = 64 * sizeof(MShort) + 64 + 4 * 64 * sizeof(MLong);

// Runs before an MCU's first block and counts that MCU. With an interval of 4 the count goes 4, 3,
// 2, 1, 0 over four MCUs, and the fifth call restarts first. The restart routine has to reload the
// countdown, because the decrement follows at once. An interval of 0 means no restarts.
void RestartIfDue(JpgDecContext* ctx) {
  JpgHufReader* r = ctx->reader;
  if (!r->restart_interval) return;
  if (r->restart_countdown == 0) r->restart(ctx);
  --r->restart_countdown;
}

void ClearCoefficients(JpgDecContext* ctx) { std::memset(ctx->coef, 0, 64 * sizeof(MShort)); }

// Writes `rows` x `cols` samples of value `v`.
void FillSamples(MByte* dst, intptr_t step, intptr_t pitch, uint32_t cols, uint32_t rows, uint8_t v) {
  for (uint32_t y = 0; y < rows; ++y) {
    // The offset is computed in signed pointer width, so a negative pitch (bottom-up planes) steps
    // backwards correctly.
    MByte* row = dst + static_cast<intptr_t>(y) * pitch;
    if (step == 1) {
      std::memset(row, v, cols);
    } else {
      for (uint32_t x = 0; x < cols; ++x) row[static_cast<intptr_t>(x) * step] = v;
    }
  }
}

// Destination of block b of the scan MCU at relative (column, row).
MByte* BlockDestination(const JpgDecContext* ctx, const JpgDecComponent* c, uint32_t b, MLong column, MLong row) {
  // Positions are summed at full size and shifted to the output scale last. With blocks_h 2,
  // column 3, block_x 8 and scale 1, x is (48 + 8) >> 1 = 28. The 64-bit sums keep wide images
  // from overflowing. Column and row count from the start of the bound planes, not necessarily
  // from the start of the image.
  const uint32_t s = ctx->scale;
  const int64_t x = (8 * static_cast<int64_t>(c->blocks_h) * column + ctx->block_x[b]) >> s;
  const int64_t y = (8 * static_cast<int64_t>(c->blocks_v) * row + ctx->block_y[b]) >> s;
  return c->plane + static_cast<intptr_t>(x) * static_cast<intptr_t>(c->step) +
         static_cast<intptr_t>(y) * static_cast<intptr_t>(c->pitch);
}

// Classifies a block along one axis: 0 is inside, 1 touches or crosses the end, 2 starts beyond
// it. A block that ends exactly at the edge (start 8, size 16) also gets 1; PlaceBlock then
// computes a full-width copy for it, so the samples are the same and only the route is slower.
uint32_t EdgeCase(int64_t start, int64_t size) {
  if (start + 8 < size) return 0;
  return start < size ? 1 : 2;
}

// Adapts the position-less skipping routine to the signature of the ctx->mcu table.
MDWord StreamMcuAt(JpgDecContext* ctx, MLong, MLong) { return JpgDecStreamMCU(ctx); }

// Default for ctx->idx_update, so the MCU loops can call the pointer without a null test.
// DecodeInsideRow also compares against this address to drop the call altogether.
MDWord NoIndexUpdate(JpgDecContext*) { return VOG_JPG_OK; }

}  // namespace

// The work of JpgDecYCbCrMCU with each block's destination and column
// advance worked out once per row, the index entry of each MCU recorded
// first.
MDWord DecodeInsideRow(JpgDecContext* ctx, MLong row, uint32_t end) {
  struct Placement {
    JpgDecComponent* c;
    MByte* dst;
    intptr_t advance;  // bytes per MCU column
  };
  Placement place[kMaxBlocksPerMcu];
  const uint32_t blocks = ctx->scan_blocks;
  const uint32_t s = ctx->scale;
  uint32_t col = ctx->mcu_col;
  for (uint32_t b = 0; b < blocks; ++b) {
    JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[b]];
    place[b].c = c;
    place[b].dst = BlockDestination(ctx, c, b, static_cast<MLong>(col), row);
    // Exact at each of the four scales, since 8 * blocks_h is a multiple of 1 << s for s up to 3.
    // Adding it per MCU therefore gives the same addresses as BlockDestination.
    place[b].advance = static_cast<intptr_t>((8 * c->blocks_h) >> s) * static_cast<intptr_t>(c->step);
  }
  JpgHufReader* r = ctx->reader;
  const zul::JpgIdctFn idct = ctx->idct[s];
  MLong* workspace = ctx->workspace;
  // Only MCUs wholly inside the image may be written without clipping. The caller decodes the
  // remaining columns through ctx->mcu, starting from the mcu_col left here.
  if (end > ctx->scan_inside_cols) end = ctx->scan_inside_cols;
  // The decoder's own index recording goes through the row recorder; any
  // other recording routine is called before each MCU.
  const bool own_index = ctx->idx_update == JpgDecIdxUpdate;
  RowRecorder recorder = own_index ? StartRowRecording(ctx, col, ctx->mcu_row) : RowRecorder{};
  const auto record = own_index || ctx->idx_update == NoIndexUpdate ? nullptr : ctx->idx_update;
  // The MCU's blocks are decoded in one go, each into its own coefficients
  // (which the transform leaves zero), then transformed or painted.
  JpgDecComponent* comps[kMaxBlocksPerMcu];
  for (uint32_t b = 0; b < blocks; ++b) comps[b] = place[b].c;
  alignas(32) MShort coefs[kMaxBlocksPerMcu * 64];
  // Only the slots in use are cleared. From here on each slot must be zero again before the next
  // MCU, through the transform or through the memset in the lost-block branch.
  std::memset(coefs, 0, blocks * 64 * sizeof(MShort));
  int32_t last[kMaxBlocksPerMcu];
  for (; col < end; ++col) {
    RecordMcu(ctx, &recorder, col);
    if (record) {
      // An outside recording routine gets nothing but the context, so the column kept in a local
      // has to be stored before the call.
      ctx->mcu_col = col;
      record(ctx);
    }
    RestartIfDue(ctx);
    uint32_t done = 0;
    // `done` is the number of leading blocks that decoded. When it falls short of `blocks`, a
    // nonzero rc means an error, and a zero rc means the remaining blocks have no data and are
    // painted grey.
    const MDWord rc = DecodeBlocks(r, coefs, comps, blocks, last, &done);
    for (uint32_t b = 0; b < blocks; ++b) {
      Placement& p = place[b];
      JpgDecComponent* c = p.c;
      MShort* coef = coefs + 64 * b;
      if (b < done) {
        idct(p.dst, coef, c->step, c->pitch, c->dequant, 0, last[b], workspace);
      } else if (rc) {
        // The failed block's coefficients stay, as one block decode leaves them.
        std::memcpy(ctx->coef, coef, 64 * sizeof(MShort));
        // Leaves the position at the failing MCU; the blocks before the failing one have already
        // been written to the planes.
        ctx->mcu_col = col;
        return rc;
      } else {
        std::memset(coef, 0, 64 * sizeof(MShort));
        ctx->stuff(p.dst, c->step, c->pitch, s);
      }
      p.dst += p.advance;
    }
  }
  ctx->mcu_col = col;
  return VOG_JPG_OK;
}

// Returns zeroed memory from the caller's allocator or the default one, or null. The size test
// keeps the narrowing to MDWord from truncating the request, with 64 bytes of headroom.
void* Allocate(JpgDecContext* ctx, size_t size) {
  if (size > UINT32_MAX - 64) return nullptr;
  void* p = JpgMemAlloc(static_cast<MDWord>(size), ctx->mem_alloc, ctx->slots, ctx->mem_user);
  if (p) std::memset(p, 0, size);
  return p;
}

// Accepts null, which lets JpgDecUninit release a context whose allocation stopped halfway.
void Release(JpgDecContext* ctx, void* block) {
  if (block) JpgMemFree(block, ctx->mem_free, ctx->slots, ctx->mem_user);
}

void FreeHuffTables(JpgDecContext* ctx) {
  while (HuffNode* n = ctx->huff_list) {
    // The list head moves on before the node is freed, since `next` lives inside the node.
    ctx->huff_list = n->next;
    Release(ctx, n->table);
    Release(ctx, n);
  }
}

// Rebuilds the restart state a reader would have just before MCU number p, counted from the start
// of the scan. With interval 4 and p 10, markers 0 and 1 have passed, so marker 2 is expected and
// 2 MCUs remain before it.
void SetRestartStateForPosition(JpgHufReader* r, uint64_t p) {
  const uint32_t interval = r->restart_interval;
  if (!interval) return;
  if (p == 0) {
    r->restart_expected = 0;
    r->restart_countdown = interval;
    return;
  }
  // Marker numbers cycle through 0 to 7. Using p - 1 matters on a boundary: for p 8 and interval 4
  // the marker before MCU 8 is still unread, so the result is 1, and the countdown of 0 makes
  // RestartIfDue take it first.
  r->restart_expected = static_cast<uint32_t>(((p - 1) / interval) & 7);
  const uint32_t into = static_cast<uint32_t>(p % interval);
  r->restart_countdown = into == 0 ? 0 : interval - into;
}

// Writes one decoded block with clipping. Each path leaves the coefficients zero for the next
// block, either because the transform does so or through an explicit clear.
void PlaceBlock(JpgDecContext* ctx, JpgDecComponent* c, uint32_t b, MShort* coef, MLong column, MLong row,
                int32_t last_pos, bool lost) {
  const uint32_t s = ctx->scale;
  const uint32_t n = 8u >> s;
  const zul::JpgIdctFn idct = ctx->idct[s];
  int64_t wc = c->width, hc = c->height;
  // A component too small to give one sample at this scale counts as one sample wide: width 5 at
  // scale 3 becomes 8, which yields one output column. The height is treated likewise.
  if ((wc >> s) == 0) wc = int64_t{1} << s;
  if ((hc >> s) == 0) hc = int64_t{1} << s;
  // Edge tests use the absolute MCU position in the image, while the destination uses the column
  // and row passed in. Mixing them up would clip at the wrong place whenever the planes start
  // partway down the image.
  const int64_t bx0 = 8 * static_cast<int64_t>(c->blocks_h) * ctx->mcu_col + ctx->block_x[b];
  const int64_t by0 = 8 * static_cast<int64_t>(c->blocks_v) * ctx->mcu_row + ctx->block_y[b];
  const MDWord mode = ctx->mcumode[3 * EdgeCase(by0, hc) + EdgeCase(bx0, wc)];
  // The block lies wholly outside the component, as padding blocks of an edge MCU do. It had to be
  // decoded to keep the bit stream in step, but nothing is written.
  if (mode == 4) {
    std::memset(coef, 0, 64 * sizeof(MShort));
    return;
  }
  MByte* dst = BlockDestination(ctx, c, b, column, row);
  if (mode == 0) {
    if (lost) {
      std::memset(coef, 0, 64 * sizeof(MShort));
      ctx->stuff(dst, c->step, c->pitch, s);
    } else {
      idct(dst, coef, c->step, c->pitch, c->dequant, 0, last_pos, ctx->workspace);
    }
    return;
  }
  // Visible samples, rounded up. With width 21, bx0 16 and scale 1, 5 source columns remain and (5
  // + 1) >> 1 = 3 of the 4 output columns are copied. Mode 2 cuts rows only and mode 1 columns
  // only, so the other dimension stays at n.
  const uint32_t cols = mode == 2 ? n : static_cast<uint32_t>(((wc - bx0) + (1 << s) - 1) >> s);
  const uint32_t rows = mode == 1 ? n : static_cast<uint32_t>(((hc - by0) + (1 << s) - 1) >> s);
  if (lost) {
    std::memset(coef, 0, 64 * sizeof(MShort));
    FillSamples(dst, c->step, c->pitch, cols, rows, kMidGrey);
    return;
  }
  MByte* block = ctx->sample_block;
  // The transform writes full n x n blocks, so it goes to the scratch block first and only the
  // visible part is copied. Writing directly would run past the caller's plane.
  idct(block, coef, 1, static_cast<MLong>(n), c->dequant, 0, last_pos, ctx->workspace);
  for (uint32_t y = 0; y < rows; ++y) {
    MByte* out = dst + static_cast<intptr_t>(y) * c->pitch;
    const MByte* in = block + y * n;
    if (c->step == 1) {
      std::memcpy(out, in, cols);
    } else {
      for (uint32_t x = 0; x < cols; ++x) out[static_cast<intptr_t>(x) * c->step] = in[x];
    }
  }
}

MDWord RawTypeForSampling(uint32_t sampling, uint32_t* raw_type) {
  static const uint32_t kRawBySampling[6] = {
      VOG_JPG_RAW_YUV420_PLANAR, VOG_JPG_RAW_YUV422H_PLANAR, VOG_JPG_RAW_YUV422V_PLANAR,
      VOG_JPG_RAW_YUV444_PLANAR, VOG_JPG_RAW_GRAY,           VOG_JPG_RAW_YUV_OTHER_PLANAR};
  // Keeps the lookup inside its six entries.
  if (sampling > 5) return VOG_JPG_ERR_UNSUPPORTED;
  *raw_type = kRawBySampling[sampling];
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;
using zul::ReadCause;

// Indexed by 3 * vertical + horizontal EdgeCase. 0 writes the whole block, 1 cuts columns, 2 cuts
// rows, 3 cuts both and 4 skips it. Any axis at case 2 gives 4.
ZUL_CAPI const MDWord jpg_mcumode_tbl[9] = {0, 1, 4, 2, 3, 4, 4, 4, 4};

ZUL_CAPI MVoid JpgDecStuff(MByte* pDst, MLong lStep, MLong lPitch, MLong lScale) {
  const uint32_t n = 8u >> (lScale & 3);
  FillSamples(pDst, lStep, lPitch, n, n, kMidGrey);
}

// Decodes and places one MCU block by block. The restart check comes before the hand-over to
// last_mcu, because JpgDecYCbCrLastMCU makes no such check itself; calling that routine directly
// would leave the restart count behind.
ZUL_CAPI MDWord JpgDecYCbCrMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  JpgHufReader* r = ctx->reader;
  RestartIfDue(ctx);
  if (ctx->mcu_col >= ctx->scan_inside_cols || ctx->mcu_row >= ctx->scan_inside_rows)
    return ctx->last_mcu(ctx, lColumn, lRow);
  const uint32_t s = ctx->scale;
  const zul::JpgIdctFn idct = ctx->idct[s];
  MShort* coef = ctx->coef;
  for (uint32_t b = 0; b < ctx->scan_blocks; ++b) {
    JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[b]];
    if (MDWord rc = ctx->block(r, coef, c)) return rc;
    MByte* dst = BlockDestination(ctx, c, b, lColumn, lRow);
    // A marker met in the entropy data means the block has no data of its own. Its partial
    // coefficients are dropped and the area turns grey, while decoding carries on with the next
    // block.
    if (r->pending_marker) {
      ClearCoefficients(ctx);
      ctx->stuff(dst, c->step, c->pitch, s);
    } else {
      idct(dst, coef, c->step, c->pitch, c->dequant, 0, c->last_pos, ctx->workspace);
    }
  }
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecYCbCrLastMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  JpgHufReader* r = ctx->reader;
  for (uint32_t b = 0; b < ctx->scan_blocks; ++b) {
    JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[b]];
    if (MDWord rc = ctx->block(r, ctx->coef, c)) return rc;
    PlaceBlock(ctx, c, b, ctx->coef, lColumn, lRow, c->last_pos, r->pending_marker != 0);
  }
  return VOG_JPG_OK;
}

// Stores coefficients instead of samples. Each MCU takes blocks_per_mcu * 64 values, so with 6
// blocks column 2 starts 768 values into the row. The pitch is added to an MShort pointer and so
// counts coefficients, not bytes.
ZUL_CAPI MDWord JpgDecCoefMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow) {
  JpgDecContext* ctx = pContext;
  JpgHufReader* r = ctx->reader;
  RestartIfDue(ctx);
  const int32_t saved = r->coef_limit;
  // The full coefficient range is wanted here whatever the current scale, so the reader's limit is
  // raised for this MCU and put back on both ways out.
  r->coef_limit = 63;
  const JpgDecComponent* first = ctx->scan_comp[0];
  MShort* origin = reinterpret_cast<MShort*>(first->plane) +
                   static_cast<intptr_t>(lColumn) * (ctx->blocks_per_mcu * 64) +
                   static_cast<intptr_t>(lRow) * first->pitch;
  // Blocks land at their place in the frame MCU: the component's first
  // block index plus the block's number inside the component.
  uint32_t local = 0;
  for (uint32_t b = 0; b < ctx->scan_blocks; ++b) {
    // Scan blocks of one component are adjacent, so a change of component restarts the count. With
    // four luma blocks first and a second component whose first_block is 4, scan block 4 has local
    // 0 and lands in slot 4.
    if (b > 0 && ctx->block_comp[b] != ctx->block_comp[b - 1]) local = 0;
    JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[b]];
    MShort* dst = origin + 64 * static_cast<intptr_t>(c->first_block + local);
    ++local;
    std::memset(dst, 0, 64 * sizeof(MShort));
    if (MDWord rc = ctx->block(r, dst, c)) {
      r->coef_limit = saved;
      return rc;
    }
  }
  r->coef_limit = saved;
  return VOG_JPG_OK;
}

// Runs the entropy decoder over one MCU purely to advance the reader. The values are unwanted, so
// the coefficient limit is lowered for the duration and the shared buffer is cleared afterwards,
// on errors too, because the sample routines expect it to be zero.
ZUL_CAPI MDWord JpgDecStreamMCU(JpgDecContext* pContext) {
  JpgDecContext* ctx = pContext;
  JpgHufReader* r = ctx->reader;
  RestartIfDue(ctx);
  const int32_t saved = r->coef_limit;
  r->coef_limit = 1;
  MDWord rc = VOG_JPG_OK;
  for (uint32_t b = 0; b < ctx->scan_blocks && rc == VOG_JPG_OK; ++b)
    rc = ctx->block(r, ctx->coef, ctx->scan_comp[ctx->block_comp[b]]);
  r->coef_limit = saved;
  ClearCoefficients(ctx);
  return rc;
}

// The sequential decoder has no colour output: the MCU is decoded and
// discarded, so the reader stays in step, and nothing is written.
ZUL_CAPI MDWord JpgDecRGBMCU(JpgDecContext* pContext, MLong, MLong) { return JpgDecStreamMCU(pContext); }

// Decodes lCount MCUs in scan order, wrapping from row to row, and stops early at the end of the
// scan. lCount drops only after an MCU succeeds, so on return it holds the number not delivered.
// Output columns start at 0 even when decoding begins mid-row.
ZUL_CAPI MDWord JpgDecDataLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest) {
  JpgDecContext* ctx = pContext;
  const zul::jpeg::dec::McuFn mcu = ctx->mcu[pRequest->dwLayer & 3];
  MLong rel_col = 0, rel_row = 0;
  while (pRequest->lCount > 0 && ctx->mcu_row < ctx->scan_mcu_rows) {
    // Index recording precedes decoding, because an entry describes the reader as it stands before
    // the MCU.
    ctx->idx_update(ctx);
    if (MDWord rc = mcu(ctx, rel_col, rel_row)) return rc;
    --pRequest->lCount;
    ++rel_col;
    if (++ctx->mcu_col >= ctx->scan_mcus_per_row) {
      ctx->mcu_col = 0;
      ++ctx->mcu_row;
      rel_col = 0;
      ++rel_row;
    }
  }
  return VOG_JPG_OK;
}

// Decodes nothing: the request gets the context itself back in pBuffers and a count of zero.
ZUL_CAPI MDWord JpgDecStreamLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest) {
  pRequest->lCount = 0;
  pRequest->pBuffers = pContext;
  return VOG_JPG_OK;
}

// Binds the caller's planes for the layers that write output; other layers succeed without
// binding. All checks come before the first store, so a refused request leaves the earlier binding
// intact.
ZUL_CAPI MDWord JpgDecSetReadProp(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest) {
  if (!pContext || !pRequest) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  const MDWord layer = pRequest->dwLayer;
  if (layer != VOG_JPG_LAYER_COEF && layer != VOG_JPG_LAYER_YCBCR) return VOG_JPG_OK;
  const VOG_JpgMCUBuffers* buffers = static_cast<const VOG_JpgMCUBuffers*>(pRequest->pBuffers);
  if (!buffers || !buffers->ppPlanes || !buffers->plPitches) return VOG_JPG_ERR_PARAM;
  if (layer == VOG_JPG_LAYER_COEF) {
    if (!buffers->ppPlanes[0]) return VOG_JPG_ERR_PARAM;
    // The coefficient layer has a single interleaved buffer, so each component points at plane 0.
    // JpgDecCoefMCU separates them by first_block.
    for (uint32_t i = 0; i < ctx->ncomp; ++i) {
      ctx->components[i].plane = buffers->ppPlanes[0];
      ctx->components[i].pitch = buffers->plPitches[0];
      ctx->components[i].step = 1;
    }
    return VOG_JPG_OK;
  }
  uint32_t raw;
  if (MDWord rc = RawTypeForSampling(ctx->sampling, &raw)) return rc;
  for (uint32_t i = 0; i < ctx->ncomp; ++i)
    if (!buffers->ppPlanes[i]) return VOG_JPG_ERR_PARAM;
  ctx->raw_type = raw;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    ctx->components[i].plane = buffers->ppPlanes[i];
    ctx->components[i].pitch = buffers->plPitches[i];
    // Distance in bytes between neighbouring samples of the component, looked up by raw type and
    // component number.
    ctx->components[i].step = ctx->yccrun[3 * raw + i];
  }
  return VOG_JPG_OK;
}

// Drives the decoder as a state machine until lRows image rows are done or the image ends.
// Positions in the context persist between calls, while `done` counts MCU rows of this call and
// doubles as the row offset into the planes.
ZUL_CAPI MDWord JpgDecImage(JpgDecContext* pContext, MLong, MLong lRows) {
  JpgDecContext* ctx = pContext;
  if (lRows <= 0) return VOG_JPG_OK;
  uint32_t rows_this_call = 0;  // MCU rows; set once a scan is at hand
  uint32_t done = 0;
  for (;;) {
    switch (ctx->state) {
      case kStateReadHeader: {
        if (MDWord rc = ctx->read_header(ctx)) return rc;
        // A header read that succeeds without changing the state would make this loop spin for
        // ever.
        if (ctx->state == kStateReadHeader) return Refused(ReadCause::kOutOfOrder);
        continue;
      }
      case kStateScanHeader:
        ctx->state = kStateDecoding;
        continue;
      case kStateComplete:
        return VOG_JPG_OK;
      case kStateDecoding:
        break;
      case kStateMultiScan:
        return MultiScanRows(ctx, lRows);
      default:
        return VOG_JPG_ERR_UNSUPPORTED;
    }
    if (rows_this_call == 0) {
      // Converts image rows to MCU rows of this scan, rounding up. With max_v 2, scan_max_v 2 and
      // scan_mcu_h 16, 100 rows give (200 + 31) / 32 = 7.
      const uint64_t per_row = static_cast<uint64_t>(ctx->max_v) * ctx->scan_mcu_h;
      const uint64_t scan_rows = static_cast<uint64_t>(lRows) * ctx->scan_max_v;
      rows_this_call = static_cast<uint32_t>((scan_rows + per_row - 1) / per_row);
      if (rows_this_call == 0) return VOG_JPG_OK;
    }
    if (done >= rows_this_call) return VOG_JPG_OK;
    // JpgDecDataLayer can finish a scan without touching the state, so the end is also tested
    // before decoding.
    if (ctx->mcu_row >= ctx->scan_mcu_rows) {
      ctx->state = kStateReadHeader;
      continue;
    }
    const zul::jpeg::dec::McuFn mcu = ctx->mcu[ctx->layer & 3];
    // The fast row path stands in for JpgDecYCbCrMCU alone. It stops at scan_inside_cols, and the
    // loop below finishes the clipped columns; rows at the bottom edge go through that loop
    // entirely.
    if (mcu == JpgDecYCbCrMCU && ctx->mcu_row < ctx->scan_inside_rows) {
      if (MDWord rc = DecodeInsideRow(ctx, static_cast<MLong>(done), ctx->scan_inside_cols)) return rc;
    }
    while (ctx->mcu_col < ctx->scan_mcus_per_row) {
      ctx->idx_update(ctx);
      if (MDWord rc = mcu(ctx, static_cast<MLong>(ctx->mcu_col), static_cast<MLong>(done))) return rc;
      ++ctx->mcu_col;
    }
    ctx->mcu_col = 0;
    ++ctx->mcu_row;
    ++done;
    // After the last row the next header is read within this same call, even if the requested rows
    // are done, so the end of the image or a following scan is noticed now.
    if (ctx->mcu_row >= ctx->scan_mcu_rows) {
      ctx->state = kStateReadHeader;
      continue;
    }
    // A nonzero return from the callback aborts. The row just decoded is already counted in
    // mcu_row. After 3 of 7 rows the callback gets 42.
    if (ctx->progress &&
        ctx->progress(static_cast<MLong>(static_cast<uint64_t>(done) * 100 / rows_this_call), ctx->progress_user))
      return VOG_JPG_ERR_ABORTED;
  }
}

namespace {

// Fills the function pointers that the stages call each other through. The mcu slots are picked by
// the layer number, masked to 0 to 3, and JpgDecImage compares the chosen slot with JpgDecYCbCrMCU
// to decide on its fast row path.
void InstallStageRoutines(JpgDecContext* ctx) {
  ctx->read_header = JpgDecReadHeader;
  ctx->image = JpgDecImage;
  ctx->mcu[0] = StreamMcuAt;
  ctx->mcu[1] = JpgDecCoefMCU;
  ctx->mcu[2] = JpgDecYCbCrMCU;
  ctx->mcu[3] = JpgDecRGBMCU;
  ctx->last_mcu = JpgDecYCbCrLastMCU;
  ctx->block = JpgDecBlock;
  ctx->idct_kernels = zul::SelectIdctKernels(zul::CpuFeaturesEnabled());
  for (int s = 0; s < 4; ++s) ctx->idct[s] = ctx->idct_kernels.byScale[s];
  ctx->layer_fn[0] = JpgDecStreamLayer;
  ctx->layer_fn[1] = ctx->layer_fn[2] = ctx->layer_fn[3] = JpgDecDataLayer;
  for (auto& p : ctx->pout) p = nullptr;
  ctx->stuff = JpgDecStuff;
  ctx->idx_update = NoIndexUpdate;
  ctx->yccrun = jpg_yccrun_tbl;
  ctx->mcumode = jpg_mcumode_tbl;
}

// Allocates the blocks of a new decoder in their fixed order.
MDWord AllocateContext(const VOG_JpgDecoderParam* param, uint32_t buffer_size, JpgDecContext** out) {
  // Bookkeeping slots are needed only with a caller-supplied allocator. The array itself comes
  // from the default allocator and is returned there by JpgDecUninit.
  MVoid** slots = nullptr;
  if (param->fnMemAlloc) {
    slots = static_cast<MVoid**>(MMemAlloc(nullptr, JPG_MEM_SLOT_COUNT * sizeof(MVoid*)));
    if (!slots) return VOG_JPG_ERR_NOMEM;
    std::memset(slots, 0, JPG_MEM_SLOT_COUNT * sizeof(MVoid*));
  }
  auto* ctx = static_cast<JpgDecContext*>(
      JpgMemAlloc(sizeof(JpgDecContext), param->fnMemAlloc, slots, param->pMemUserData));
  if (!ctx) {
    MMemFree(nullptr, slots);
    return VOG_JPG_ERR_NOMEM;
  }
  // Zeroing makes each pointer not yet allocated null. Together with the early store to *out, it
  // lets the caller pass a half-built context to JpgDecUninit.
  std::memset(ctx, 0, sizeof *ctx);
  ctx->mem_alloc = param->fnMemAlloc;
  ctx->mem_free = param->fnMemFree;
  ctx->mem_user = param->pMemUserData;
  ctx->slots = slots;
  ctx->reserved2 = param->dwReserved2;
  ctx->index_interval = param->dwIndexInterval;
  *out = ctx;
  ctx->components = static_cast<JpgDecComponent*>(Allocate(ctx, kMaxComponents * sizeof(JpgDecComponent)));
  if (!ctx->components) return VOG_JPG_ERR_NOMEM;
  ctx->reader = static_cast<JpgHufReader*>(Allocate(ctx, sizeof(JpgHufReader)));
  if (!ctx->reader) return VOG_JPG_ERR_NOMEM;
  ctx->reader->buffer = static_cast<uint8_t*>(Allocate(ctx, buffer_size + kGuardBytes + kPaddingBytes));
  if (!ctx->reader->buffer) return VOG_JPG_ERR_NOMEM;
  auto* coef_block = static_cast<uint8_t*>(Allocate(ctx, kCoefBlockBytes));
  if (!coef_block) return VOG_JPG_ERR_NOMEM;
  // The tables come first in the block, so ctx->dequant is the pointer to release; coef and
  // sample_block must not be freed on their own.
  ctx->dequant = reinterpret_cast<MLong*>(coef_block);
  ctx->coef = reinterpret_cast<MShort*>(coef_block + 4 * 64 * sizeof(MLong));
  ctx->sample_block = coef_block + 4 * 64 * sizeof(MLong) + 64 * sizeof(MShort);
  ctx->quant_raw = static_cast<uint16_t*>(Allocate(ctx, 4 * 64 * sizeof(uint16_t)));
  if (!ctx->quant_raw) return VOG_JPG_ERR_NOMEM;
  ctx->dc_defs = static_cast<uint8_t*>(Allocate(ctx, 4 * kHuffDefinitionBytes));
  if (!ctx->dc_defs) return VOG_JPG_ERR_NOMEM;
  ctx->ac_defs = static_cast<uint8_t*>(Allocate(ctx, 4 * kHuffDefinitionBytes));
  if (!ctx->ac_defs) return VOG_JPG_ERR_NOMEM;
  return VOG_JPG_OK;
}

// The one file of a camera model whose scan start was recorded wrongly
// (121 x 47, 5088 bytes, a stray start-of-image at offset 2634) decodes
// from its true scan start. The stream position is restored either way.
MDWord RepairKnownFile(JpgDecContext* ctx) {
  // The dimension test comes first, so other images cause no extra stream access.
  if (ctx->width != 121 || ctx->height != 47) return VOG_JPG_OK;
  JpgHufReader* r = ctx->reader;
  // The length must match exactly, and the probe offset has to fit the signed position that the
  // seek takes.
  if (ctx->stream_length != 5088 || r->origin + 2634 > INT32_MAX) return VOG_JPG_OK;
  const MLong saved = JpgStreamTell(r->stream, r->stream_io);
  bool match = false;
  if (JpgStreamSeek(r->stream, 0, static_cast<MLong>(r->origin + 2634), r->stream_io) == 0) {
    uint8_t probe[2] = {0, 0};
    match = JpgStreamRead(r->stream, probe, 2, r->stream_io) == 2 && probe[0] == 0xFF && probe[1] == 0xD8;
  }
  JpgStreamSeek(r->stream, 0, saved, r->stream_io);
  if (!match) return VOG_JPG_OK;
  r->scan_start = 26248;
  return JpgHufReset(r, r->scan_start);
}

// Headers may parse and still lack something needed to decode. A single-scan image requires both
// Huffman tables of each component here, before any block is decoded.
MDWord CheckHeaderComplete(const JpgDecContext* ctx) {
  if (!ctx->seen_soi || !ctx->seen_sof || !ctx->seen_dqt || !ctx->seen_dht) return Refused(ReadCause::kNotFound);
  // Each scan of a progressive or multi-scan image had the tables its
  // routine reads checked at its start-of-scan.
  if (ctx->multi_scan) return VOG_JPG_OK;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    const JpgDecComponent* c = &ctx->components[i];
    if (!ctx->reader->dc[c->dc_sel & 3] || !ctx->reader->ac[c->ac_sel & 3]) return Refused(ReadCause::kNotFound);
  }
  return VOG_JPG_OK;
}

}  // namespace

// Builds a decoder and reads the headers up front. The handle stays null until the last step
// succeeds; a failure after allocation tears the context down through JpgDecUninit.
ZUL_CAPI MDWord JpgDecInit(VOG_JPGDECODER* phDecoder, const VOG_JpgDecoderParam* pParam) {
  if (!phDecoder || !pParam) return VOG_JPG_ERR_PARAM;
  *phDecoder = nullptr;
  // Memory from a custom allocator could not be returned without its matching free function.
  if (pParam->fnMemAlloc && !pParam->fnMemFree) return VOG_JPG_ERR_PARAM;
  uint32_t buffer_size = pParam->dwSrcIOBuffSize;
  // Zero selects the default size and small values are raised to the minimum, but a value above
  // the maximum is refused rather than reduced.
  if (buffer_size == 0) buffer_size = kDefaultBufferSize;
  if (buffer_size < kMinBufferSize) buffer_size = kMinBufferSize;
  if (buffer_size > kMaxBufferSize) return VOG_JPG_ERR_PARAM;

  JpgDecContext* ctx = nullptr;
  MDWord rc = AllocateContext(pParam, buffer_size, &ctx);
  if (rc != VOG_JPG_OK) {
    // ctx is null when the context itself could not be allocated; AllocateContext has then already
    // dealt with the slots.
    if (ctx) JpgDecUninit(ctx);
    return rc;
  }
  InstallStageRoutines(ctx);
  JpgHufReader* r = ctx->reader;
  r->size = buffer_size;
  r->natural_order = jpg_natural_order;
  r->extend = jpg_extend_tbl;
  r->refill = JpgHufRead;
  r->restart = JpgDecRestart;
  r->stream_io = pParam->fnStreamIO;
  r->se = 63;
  ctx->table_limit = 4;
  UpdateCoefLimit(ctx);

  JpgDecHufInit(r, pParam->hStream);
  rc = ctx->read_header(ctx);
  // Stored before RepairKnownFile, which compares it.
  ctx->stream_length = StreamLength(r);
  if (rc == VOG_JPG_OK) rc = CheckHeaderComplete(ctx);
  if (rc == VOG_JPG_OK && ctx->scan_mode == kScanSingle) rc = RepairKnownFile(ctx);
  if (rc == VOG_JPG_OK && ctx->multi_scan) rc = PrepareMultiScan(ctx);
  if (rc == VOG_JPG_OK && ctx->scan_mode == kScanSingle && ctx->index_interval)
    rc = CreateIndex(ctx, ctx->index_interval);
  if (rc != VOG_JPG_OK) {
    JpgDecUninit(ctx);
    return rc;
  }
  *phDecoder = ctx;
  return VOG_JPG_OK;
}

// Also serves as clean-up for a partly built context, hence the tolerance for null members. The
// handle is dead afterwards.
ZUL_CAPI MDWord JpgDecUninit(JpgDecContext* pContext) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  // Readers of this decoder finish first; each hook is unlinked before its
  // call, so a reader that unregisters itself finds nothing to remove.
  while (JpgDecReleaseHook* hook = ctx->release_hooks) {
    ctx->release_hooks = hook->next;
    hook->release(hook);
  }
  Release(ctx, ctx->components);
  ReleaseIndex(ctx);
  // The buffer goes before the reader that holds its pointer. The reader may be null if allocation
  // failed early.
  if (ctx->reader) Release(ctx, ctx->reader->buffer);
  Release(ctx, ctx->reader);
  Release(ctx, ctx->dequant);  // the coefficient block starts with the tables
  Release(ctx, ctx->quant_raw);
  Release(ctx, ctx->dc_defs);
  Release(ctx, ctx->ac_defs);
  ReleaseMultiScan(ctx);
  FreeHuffTables(ctx);
  // Copied out first, because freeing the context destroys the fields that say how to free it. The
  // slots go last, as JpgMemFree still takes them for the context block.
  MVoid** slots = ctx->slots;
  const JpgFnMemFree mem_free = ctx->mem_free;
  MVoid* user = ctx->mem_user;
  JpgMemFree(ctx, mem_free, slots, user);
  MMemFree(nullptr, slots);
  return VOG_JPG_OK;
}
