// Random-access index of sequential single-scan images. Every `interval`
// MCUs of each MCU row the decoder records, at the first MCU of the span it
// passes, the reader's bit position and the DC predictors of the scan's
// components; a request for any MCU then jumps to the nearest entry at or
// before it and skims the few MCUs left. The block is the exchange format:
// a later decoder of the same image loads it, and a correction absorbs a
// scan that starts elsewhere (metadata edited in between).
#include "jpeg/decoder/decoder_index_internal.h"

#include <cstring>

#include "jpeg/common/jpg_index_format_internal.h"
#include "jpeg/decoder/decoder_bounds_internal.h"

namespace zul::jpeg::dec {
namespace {

namespace fmt = zul::jpeg::index;

// Bit positions are 32-bit in the block.
constexpr int64_t kMaxStoredPosition = UINT32_MAX;

bool HasSingleScan(const JpgDecContext* ctx) { return ctx->scan_mode == kScanSingle; }

// The index that records: the second when there is one.
JpgDecIndex* Recording(JpgDecIndex* primary) { return primary && primary->second ? primary->second : primary; }

struct Block {
  uint8_t* memory = nullptr;
  uint32_t size = 0;
};

// Geometry of an index of `interval` over this image's MCU grid, sizes in
// 64 bits. False when its block cannot be addressed.
struct Geometry {
  uint32_t interval;
  uint64_t entries_per_row, entries, bytes;
};

bool IndexGeometry(const JpgDecContext* ctx, uint32_t interval, Geometry* g) {
  g->interval = interval;
  g->entries_per_row = fmt::EntriesPerRow(ctx->scan_mcus_per_row, interval);
  g->entries = g->entries_per_row * ctx->scan_mcu_rows;
  g->bytes = fmt::BlockBytes(g->entries, ctx->scan_ncomp);
  return g->entries <= UINT32_MAX && g->bytes <= UINT32_MAX;
}

// Points the descriptor at a block of geometry g; every entry unrecorded.
void Install(const JpgDecContext* ctx, JpgDecIndex* d, const Geometry& g, Block block) {
  d->interval = g.interval;
  d->entries_per_row = static_cast<uint32_t>(g.entries_per_row);
  d->memory = block.memory;
  d->size = block.size;
  d->positions = block.memory + fmt::kHeaderBytes;
  d->dc = d->positions + 4 * g.entries;
  d->entries = g.entries;
  d->to_record = g.entries;
  d->correction = 0;
  d->mcus_per_row = ctx->scan_mcus_per_row;
  d->mcu_rows = ctx->scan_mcu_rows;
  d->components = ctx->scan_ncomp;
}

// A cleared block with its header written. A frame far larger than the
// data behind it gets none: its block is sized by the frame.
MDWord NewBlock(JpgDecContext* ctx, const Geometry& g, Block* out) {
  if (g.bytes > UINT32_MAX) return VOG_JPG_ERR_NOMEM;
  if (MDWord rc = CheckBacking(ctx, g.bytes)) return rc;
  auto* memory = static_cast<uint8_t*>(Allocate(ctx, static_cast<size_t>(g.bytes)));
  if (!memory) return VOG_JPG_ERR_NOMEM;
  fmt::Store32(memory + fmt::kMagicOffset, fmt::kMagic);
  fmt::Store32(memory + fmt::kIntervalOffset, g.interval);
  fmt::Store32(memory + fmt::kEntriesOffset, static_cast<uint32_t>(g.entries));
  fmt::Store32(memory + fmt::kDcCountOffset, static_cast<uint32_t>(g.entries * ctx->scan_ncomp));
  out->memory = memory;
  out->size = static_cast<uint32_t>(g.bytes);
  return VOG_JPG_OK;
}

// A new descriptor with a new block of `interval`.
MDWord NewIndex(JpgDecContext* ctx, uint32_t interval, JpgDecIndex** out) {
  Geometry g;
  if (!IndexGeometry(ctx, interval, &g)) return VOG_JPG_ERR_NOMEM;
  auto* d = static_cast<JpgDecIndex*>(Allocate(ctx, sizeof(JpgDecIndex)));
  if (!d) return VOG_JPG_ERR_NOMEM;
  Block block;
  if (MDWord rc = NewBlock(ctx, g, &block)) {
    Release(ctx, d);
    return rc;
  }
  Install(ctx, d, g, block);
  *out = d;
  return VOG_JPG_OK;
}

void FreeIndex(JpgDecContext* ctx, JpgDecIndex* d) {
  if (!d) return;
  Release(ctx, d->memory);
  Release(ctx, d);
}

// Rebuilds the descriptor's block for another interval; the new block is
// had before the old one goes, so a failure leaves the index as it was.
MDWord Rebuild(JpgDecContext* ctx, JpgDecIndex* d, uint32_t interval) {
  Geometry g;
  if (!IndexGeometry(ctx, interval, &g)) return VOG_JPG_ERR_NOMEM;
  Block block;
  if (MDWord rc = NewBlock(ctx, g, &block)) return rc;
  Release(ctx, d->memory);
  Install(ctx, d, g, block);
  return VOG_JPG_OK;
}

void ClearEntries(JpgDecIndex* d) {
  if (!d) return;
  std::memset(d->positions, 0, static_cast<size_t>(d->size - fmt::kHeaderBytes));
  d->to_record = d->entries;
  d->correction = 0;
}

bool Inside(const JpgDecIndex* d, uint32_t col, uint32_t row) { return col < d->mcus_per_row && row < d->mcu_rows; }

uint64_t EntryOf(const JpgDecIndex* d, uint32_t col, uint32_t row) {
  return uint64_t{row} * d->entries_per_row + col / d->interval;
}

// A recorded entry usable for a jump to (x, y).
struct Entry {
  const JpgDecIndex* index;
  uint64_t e;
  int64_t position;  // corrected bit position
  uint32_t col;      // first MCU of its span
};

bool FindIn(const JpgDecIndex* d, uint32_t x, uint32_t y, Entry* out) {
  if (!d || !Inside(d, x, y)) return false;
  const uint64_t e = EntryOf(d, x, y);
  const uint32_t stored = fmt::Load32(d->positions + 4 * e);
  if (stored == 0) return false;
  *out = {d, e, int64_t{stored} + d->correction, (x / d->interval) * d->interval};
  return true;
}

bool FindEntry(const JpgDecContext* ctx, uint32_t x, uint32_t y, Entry* out) {
  const JpgDecIndex* primary = ctx->index;
  if (!primary) return false;
  return FindIn(primary->second, x, y, out) || FindIn(primary, x, y, out);
}

// Leaves the decoder at no usable position: the next request jumps or
// rewinds.
void LosePosition(JpgDecContext* ctx) {
  ctx->mcu_col = 0;
  ctx->mcu_row = ctx->scan_mcu_rows;
}

MDWord JumpTo(JpgDecContext* ctx, const Entry& entry, uint32_t row) {
  JpgHufReader* r = ctx->reader;
  if (entry.position < 0 || JpgHufReset(r, entry.position) != VOG_JPG_OK) {
    LosePosition(ctx);
    return Refused(entry.position < 0 ? ReadCause::kOffsetOutside : ReadCause::kSeekFailed);
  }
  const uint8_t* dc = entry.index->dc + 2 * entry.e * entry.index->components;
  for (uint32_t c = 0; c < ctx->scan_ncomp && c < entry.index->components; ++c)
    ctx->scan_comp[c]->dc_pred = fmt::Load16(dc + 2 * c);
  r->eobrun = 0;
  ctx->mcu_row = row;
  ctx->mcu_col = entry.col;
  SetRestartStateForPosition(r, uint64_t{row} * ctx->scan_mcus_per_row + entry.col);
  return VOG_JPG_OK;
}

MDWord Rewind(JpgDecContext* ctx) {
  JpgHufReader* r = ctx->reader;
  ctx->mcu_col = ctx->mcu_row = 0;
  if (MDWord rc = JpgHufReset(r, r->scan_start)) {
    LosePosition(ctx);
    return rc;
  }
  ResetPredictors(ctx);
  r->eobrun = 0;
  SetRestartStateForPosition(r, 0);
  return VOG_JPG_OK;
}

// Stores entry e of index d unless it is recorded: the reader's bit
// position and the scan components' DC predictors. True when stored.
bool StoreEntry(const JpgDecContext* ctx, JpgDecIndex* d, uint64_t e) {
  uint8_t* slot = d->positions + 4 * e;
  if (fmt::Load32(slot) != 0) return false;
  const int64_t position = BitPosition(ctx->reader);
  if (position <= 0 || position > kMaxStoredPosition) return false;
  fmt::Store32(slot, static_cast<uint32_t>(position));
  uint8_t* dc = d->dc + 2 * e * d->components;
  for (uint32_t c = 0; c < d->components && c < ctx->scan_ncomp; ++c)
    fmt::Store16(dc + 2 * c, ctx->scan_comp[c]->dc_pred);
  return true;
}

}  // namespace

RowRecorder StartRowRecording(const JpgDecContext* ctx, uint32_t col, uint32_t row) {
  JpgDecIndex* d = Recording(ctx->index);
  if (!d || d->to_record == 0 || !Inside(d, col, row)) return {};
  const uint64_t span = (uint64_t{col} + d->interval - 1) / d->interval;
  if (span * d->interval >= d->mcus_per_row) return {};
  RowRecorder rec;
  rec.d = d;
  rec.next_col = static_cast<uint32_t>(span * d->interval);
  rec.e = uint64_t{row} * d->entries_per_row + span;
  return rec;
}

void RecordSpanStart(JpgDecContext* ctx, RowRecorder* rec) {
  JpgDecIndex* d = rec->d;
  if (d->to_record == 0) {
    *rec = {};
    return;
  }
  if (StoreEntry(ctx, d, rec->e)) --d->to_record;
  const uint64_t next = uint64_t{rec->next_col} + d->interval;
  rec->next_col = next < d->mcus_per_row ? static_cast<uint32_t>(next) : kNoSpan;
  ++rec->e;
}

JpgDecIndex* RecordingIndex(const JpgDecContext* ctx) { return Recording(ctx->index); }

bool StoreIndexEntry(JpgDecContext* ctx, JpgDecIndex* d) {
  const uint32_t col = ctx->mcu_col, row = ctx->mcu_row;
  // Only at span starts, so every entry is its span's first MCU.
  if (!Inside(d, col, row) || col % d->interval != 0) return false;
  return StoreEntry(ctx, d, EntryOf(d, col, row));
}

bool FindIndexEntry(const JpgDecContext* ctx, uint32_t x, uint32_t y, IndexEntry* out) {
  Entry entry;
  if (!FindEntry(ctx, x, y, &entry)) return false;
  out->position = entry.position;
  out->col = entry.col;
  const uint8_t* dc = entry.index->dc + 2 * entry.e * entry.index->components;
  for (uint32_t c = 0; c < kMaxComponents; ++c)
    out->dc[c] = c < entry.index->components ? static_cast<int16_t>(fmt::Load16(dc + 2 * c)) : 0;
  out->components = entry.index->components;
  return true;
}

MDWord CreateIndex(JpgDecContext* ctx, uint32_t interval) {
  JpgDecIndex* d = nullptr;
  if (MDWord rc = NewIndex(ctx, interval, &d)) return rc;
  ctx->index = d;
  ctx->idx_update = JpgDecIdxUpdate;
  return VOG_JPG_OK;
}

void ReleaseIndex(JpgDecContext* ctx) {
  if (!ctx->index) return;
  FreeIndex(ctx, ctx->index->second);
  FreeIndex(ctx, ctx->index);
  ctx->index = nullptr;
}

void ClearIndexEntries(JpgDecContext* ctx) {
  if (!ctx->index) return;
  ClearEntries(ctx->index->second);
  ClearEntries(ctx->index);
}

MDWord GetIndexMemory(const JpgDecContext* ctx, VOG_JpgIndexMemory* out) {
  const JpgDecIndex* primary = ctx->index;
  const JpgDecIndex* d = nullptr;
  if (primary && primary->second && primary->second->to_record == 0)
    d = primary->second;
  else if (primary && primary->to_record == 0)
    d = primary;
  if (!d) return VOG_JPG_ERR_NO_INDEX;
  out->dwSize = d->size;
  out->pMemory = d->memory;
  return VOG_JPG_OK;
}

MDWord BuildIndex(JpgDecContext* ctx) {
  if (!HasSingleScan(ctx)) return VOG_JPG_ERR_UNSUPPORTED;
  if (!ctx->index) return VOG_JPG_ERR_PARAM;
  const uint32_t layer = ctx->layer;
  MDWord rc = Rewind(ctx);
  if (rc == VOG_JPG_OK) {
    ctx->layer = VOG_JPG_LAYER_STREAM;
    ctx->state = kStateDecoding;
    rc = ctx->image(ctx, static_cast<MLong>(ctx->width), static_cast<MLong>(ctx->height));
    ctx->layer = layer;
  }
  // Entries lying beyond what 32-bit positions reach stay unrecorded.
  if (rc == VOG_JPG_OK && Recording(ctx->index)->to_record != 0) rc = VOG_JPG_ERR_UNSUPPORTED;
  return rc;
}

MDWord PositionOnMcu(JpgDecContext* ctx, uint32_t x, uint32_t y) {
  if (ctx->mcu_col == x && ctx->mcu_row == y) return VOG_JPG_OK;
  const uint64_t per_row = ctx->scan_mcus_per_row;
  const uint64_t target = uint64_t{y} * per_row + x;
  uint64_t current = uint64_t{ctx->mcu_row} * per_row + ctx->mcu_col;
  Entry entry;
  if (FindEntry(ctx, x, y, &entry)) {
    const uint64_t at = uint64_t{y} * per_row + entry.col;
    // Skimming on from the current position reads no more than the jump.
    if (current < at || current > target) {
      if (MDWord rc = JumpTo(ctx, entry, y)) return rc;
      current = at;
    }
  } else if (target < current) {
    if (MDWord rc = Rewind(ctx)) return rc;
    current = 0;
  }
  for (; current < target; ++current) {
    ctx->idx_update(ctx);
    if (MDWord rc = JpgDecStreamMCU(ctx)) return rc;
    if (++ctx->mcu_col >= ctx->scan_mcus_per_row) {
      ctx->mcu_col = 0;
      ++ctx->mcu_row;
    }
  }
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;

ZUL_CAPI MDWord JpgDecIdxUpdate(JpgDecContext* pContext) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecIndex* d = RecordingIndex(pContext);
  if (!d || d->to_record == 0) return VOG_JPG_OK;
  if (StoreIndexEntry(pContext, d)) --d->to_record;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecSetIndexByMemorySize(JpgDecContext* pContext, MDWord dwBytes) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  if (!HasSingleScan(ctx)) return VOG_JPG_OK;
  // The budget picks the interval; entries per row follow from it.
  const uint64_t row_bytes = (2 * uint64_t{ctx->scan_ncomp} + 4) * ctx->scan_mcu_rows;
  uint64_t quotient = row_bytes ? dwBytes / row_bytes : 1;
  if (quotient < 1) quotient = 1;
  uint64_t interval = ctx->scan_mcus_per_row / quotient;
  if (interval < 1) interval = 1;
  const uint32_t n = static_cast<uint32_t>(interval);
  JpgDecIndex* primary = ctx->index;
  if (!primary) return CreateIndex(ctx, n);
  if (primary->to_record != 0) return n == primary->interval ? VOG_JPG_OK : Rebuild(ctx, primary, n);
  if (n >= primary->interval) return VOG_JPG_OK;
  JpgDecIndex* second = nullptr;
  if (MDWord rc = NewIndex(ctx, n, &second)) return rc;
  FreeIndex(ctx, primary->second);
  primary->second = second;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecSetIndexInfo(JpgDecContext* pContext, const VOG_JpgIndexMemory* pIndex) {
  if (!pContext || !pIndex || !pIndex->pMemory) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  if (!HasSingleScan(ctx)) return VOG_JPG_ERR_UNSUPPORTED;
  const auto* src = static_cast<const uint8_t*>(pIndex->pMemory);
  JpgDecIndex* primary = ctx->index;
  if (primary && (src == primary->memory || (primary->second && src == primary->second->memory))) return VOG_JPG_OK;
  // The block must be an index of this image's MCU grid and components.
  if (pIndex->dwSize < fmt::kHeaderBytes || fmt::Load32(src + fmt::kMagicOffset) != fmt::kMagic)
    return VOG_JPG_ERR_UNSUPPORTED;
  const uint32_t interval = fmt::Load32(src + fmt::kIntervalOffset);
  Geometry g;
  if (interval == 0 || !IndexGeometry(ctx, interval, &g)) return VOG_JPG_ERR_UNSUPPORTED;
  if (fmt::Load32(src + fmt::kEntriesOffset) != g.entries ||
      fmt::Load32(src + fmt::kDcCountOffset) != g.entries * ctx->scan_ncomp || pIndex->dwSize != g.bytes)
    return VOG_JPG_ERR_UNSUPPORTED;
  Block block = {primary ? primary->memory : nullptr, primary ? primary->size : 0};
  if (block.size != pIndex->dwSize) {
    block = {static_cast<uint8_t*>(Allocate(ctx, pIndex->dwSize)), pIndex->dwSize};
    if (!block.memory) return VOG_JPG_ERR_NOMEM;
  }
  if (!primary) {
    primary = static_cast<JpgDecIndex*>(Allocate(ctx, sizeof(JpgDecIndex)));
    if (!primary) {
      Release(ctx, block.memory);
      return VOG_JPG_ERR_NOMEM;
    }
    ctx->index = primary;
    ctx->idx_update = JpgDecIdxUpdate;
  }
  if (primary->memory != block.memory) Release(ctx, primary->memory);
  std::memcpy(block.memory, src, pIndex->dwSize);
  Install(ctx, primary, g, block);
  primary->to_record = 0;
  // Stored positions count from the scan start of the file the index came
  // from, whose first entry is MCU 0.
  primary->correction = ctx->reader->scan_start - int64_t{fmt::Load32(primary->positions)};
  return VOG_JPG_OK;
}
