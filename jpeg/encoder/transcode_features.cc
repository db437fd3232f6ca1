// What every encoder may carry besides its pixels: the random-access index
// recorded while writing (the decoder's block format, so a decoder of the
// file loads it), the attachment record that follows EOI, and the
// bookkeeping of a stream source. Positions count the stuffed output.
#include <cstring>

#include "jpeg/common/jpg_index_format_internal.h"
#include "jpeg/encoder/transcode_internal.h"

namespace zul::jpeg::enc {
namespace {

namespace fmt = zul::jpeg::index;

// The largest bit position a 32-bit word can hold, which is just under 512 MiB of output.
constexpr uint64_t kMaxPosition = UINT32_MAX;

// The positions, predictors and recorded flags all point into the one memory block, so two
// releases free everything. The block goes first because its address is read from the descriptor.
void FreeIndex(JpgEncoder* enc) {
  if (!enc->index) return;
  Release(enc, enc->index->memory);
  Release(enc, enc->index);
  enc->index = nullptr;
}

// A new index of `interval` over the current MCU grid, replacing the old
// one only once the new one is had.
uint32_t MakeIndex(JpgEncoder* enc, uint32_t interval) {
  if (enc->height_unknown || enc->height < 1) return VOG_JPG_ERR_PARAM;
  const uint64_t per_row = fmt::EntriesPerRow(static_cast<uint64_t>(enc->mcus_per_row), interval);
  const uint64_t entries = per_row * static_cast<uint64_t>(enc->mcu_rows);
  const uint32_t components = static_cast<uint32_t>(enc->component_count);
  const uint64_t bytes = fmt::BlockBytes(entries, components);
  // The block and its flags together must stay within 32 bits, because the entry count and the
  // block size are narrowed to 32-bit words below.
  if (bytes + entries > UINT32_MAX - 64u) return VOG_JPG_ERR_NOMEM;
  auto* d = static_cast<JpgEncIndex*>(Allocate(enc, sizeof(JpgEncIndex)));
  if (!d) return VOG_JPG_ERR_NOMEM;
  auto* memory = static_cast<uint8_t*>(Allocate(enc, static_cast<size_t>(bytes + entries)));
  if (!memory) {
    Release(enc, d);
    return VOG_JPG_ERR_NOMEM;
  }
  std::memset(memory, 0, static_cast<size_t>(bytes + entries));
  fmt::Store32(memory + fmt::kMagicOffset, fmt::kMagic);
  fmt::Store32(memory + fmt::kIntervalOffset, interval);
  fmt::Store32(memory + fmt::kEntriesOffset, static_cast<uint32_t>(entries));
  fmt::Store32(memory + fmt::kDcCountOffset, static_cast<uint32_t>(entries * components));
  d->interval = interval;
  d->entries_per_row = static_cast<uint32_t>(per_row);
  d->memory = memory;
  // The size covers the block only. The recorded flags behind it are private bookkeeping and are
  // not part of what GetIndexProp hands out.
  d->size = static_cast<uint32_t>(bytes);
  d->positions = memory + fmt::kHeaderBytes;
  d->dc = d->positions + 4 * entries;
  d->recorded = memory + bytes;
  d->entries = entries;
  d->unfilled = entries;
  d->mcus_per_row = enc->mcus_per_row;
  d->mcu_rows = enc->mcu_rows;
  d->components = enc->component_count;
  FreeIndex(enc);
  enc->index = d;
  return VOG_JPG_OK;
}

// INDEX_MEMSIZE: entries per row from the budget, at least one; the
// interval follows, and the entries per row follow from the interval.
uint32_t IntervalForBudget(const JpgEncoder* enc, uint32_t bytes) {
  // One entry costs 4 bytes of position plus 2 per component. With 3 components and 50 MCU rows,
  // one entry per row costs 500 bytes, so a budget of 2000 gives 4 entries per row, and 100 MCUs
  // per row then give an interval of 25.
  const uint64_t row_bytes =
      (2 * static_cast<uint64_t>(enc->component_count) + 4) * static_cast<uint64_t>(enc->mcu_rows);
  uint64_t per_row = row_bytes ? bytes / row_bytes : 1;
  if (per_row < 1) per_row = 1;
  uint64_t interval = static_cast<uint64_t>(enc->mcus_per_row) / per_row;
  return interval < 1 ? 1 : static_cast<uint32_t>(interval);
}

uint32_t SetAttacher(JpgEncoder* enc, bool on) {
  if (!on) {
    if (enc->record) enc->record->enabled = false;
    return VOG_JPG_OK;
  }
  // Restart markers would break the appended data; the interval goes.
  if (enc->headers_written && enc->writer.restart_interval != 0) return VOG_JPG_ERR_PARAM;
  // The record is obtained before the restart interval is cleared, so a failed allocation leaves
  // the encoder's restart setting as it was.
  const uint32_t result = EnsureRecord(enc);
  if (result) return result;
  enc->writer.restart_interval = enc->writer.restart_countdown = 0;
  enc->record->enabled = true;
  return VOG_JPG_OK;
}

inline void Store16(uint8_t* p, int32_t v) { fmt::Store16(p, v); }

}  // namespace

// Not a pure query: it drains the writer's complete bytes, since a 0xFF still waiting among the
// pending bits has not yet been counted with its stuffed zero.
uint64_t StuffedBitPosition(JpgEncoder* enc) {
  WriterDrainBytes(&enc->writer);
  return WriterBitPosition(&enc->writer);
}

// Saves the output position and the DC predictors as they stand at the current MCU, which is the
// state a decoder needs to start there. It does nothing unless the column is a multiple of the
// interval and the MCU lies inside the grid the index was made for.
void IndexUpdate(JpgEncoder* enc) {
  JpgEncIndex* d = enc->index;
  if (!d || d->unfilled == 0) return;
  const uint32_t col = static_cast<uint32_t>(enc->mcu_column);
  if (col % d->interval != 0 || enc->mcu_row >= d->mcu_rows || enc->mcu_column >= d->mcus_per_row) return;
  // Entries run row by row. With interval 4 and 5 entries per row, column 8 of row 2 gives 8 / 4 +
  // 5 * 2 = entry 12.
  const uint64_t e =
      col / d->interval + static_cast<uint64_t>(d->entries_per_row) * static_cast<uint64_t>(enc->mcu_row);
  // A second visit to the same MCU keeps the first values, and the flag stops unfilled from being
  // counted down twice for one entry.
  if (e >= d->entries || d->recorded[e]) return;
  const uint64_t position = StuffedBitPosition(enc);
  // Positions are 32-bit in the block: beyond, the index stays incomplete.
  if (position > kMaxPosition) return;
  fmt::Store32(d->positions + 4 * e, static_cast<uint32_t>(position));
  uint8_t* dc = d->dc + 2 * e * static_cast<uint64_t>(d->components);
  for (int c = 0; c < d->components; ++c) Store16(dc + 2 * c, enc->components[c].dc_predictor);
  d->recorded[e] = 1;
  --d->unfilled;
}

// The new index starts with no entry recorded, so whatever the old one held is lost. If it cannot
// be made, the old index stays in place with its old grid.
uint32_t RebuildIndex(JpgEncoder* enc) {
  if (!enc->index) return VOG_JPG_OK;
  return MakeIndex(enc, enc->index->interval);
}

// An existing record is returned untouched, its captured blocks and countdown included. A new one
// starts disabled, with the countdown at the full block count; for 6 blocks its size is 32 + 128 *
// 6 = 800.
uint32_t EnsureRecord(JpgEncoder* enc) {
  if (!enc->record) {
    auto* rec = static_cast<JpgEncRecord*>(Allocate(enc, sizeof(JpgEncRecord)));
    if (!rec) return VOG_JPG_ERR_NOMEM;
    std::memset(rec, 0, sizeof *rec);
    enc->record = rec;
    rec->blocks = static_cast<uint32_t>(enc->blocks_per_mcu);
    rec->size = kRecordHead + kRecordBlockBytes * rec->blocks;
    rec->countdown = rec->blocks;
  }
  return VOG_JPG_OK;
}

// Needs an existing record, and must run after the block's bits are written, because the position
// taken here is the end of that block. Each call overwrites first_end, so the last block of the
// first MCU leaves the final value; after that the countdown is 0 and later blocks change nothing.
void CaptureBlock(JpgEncoder* enc, const int16_t* coef) {
  JpgEncRecord* rec = enc->record;
  if (!rec->enabled || rec->countdown == 0) return;
  // The slot counts up as the countdown falls: with 6 blocks, countdown 6 fills slot 0 and
  // countdown 1 fills slot 5.
  std::memcpy(rec->data[rec->blocks - rec->countdown], coef, sizeof rec->data[0]);
  --rec->countdown;
  const uint64_t position = StuffedBitPosition(enc);
  rec->first_end = position > kMaxPosition ? UINT32_MAX : static_cast<uint32_t>(position);
}

void StoreRecord(const JpgEncRecord& rec, uint8_t* out) {
  // Clearing the head also sets bytes 12 to 15, which no store below touches.
  std::memset(out, 0, kRecordHead);
  fmt::Store32(out, rec.size);
  fmt::Store32(out + 4, rec.blocks);
  fmt::Store32(out + 8, rec.countdown);
  for (int c = 0; c < 4; ++c) Store16(out + 16 + 2 * c, rec.dc[c]);
  fmt::Store32(out + 24, rec.first_end);
  fmt::Store32(out + 28, rec.data_end);
  uint8_t* p = out + kRecordHead;
  for (uint32_t b = 0; b < rec.blocks; ++b) {
    for (int k = 0; k < 64; ++k, p += 2) Store16(p, rec.data[b][k]);
  }
}

// The caller must make sure that `size` bytes are readable. The enabled flag is not serialised, so
// it keeps the value it had in `rec`.
bool LoadRecord(const uint8_t* in, uint32_t size, uint32_t blocks, JpgEncRecord* rec) {
  // This bound comes first because it keeps the block loop below inside the record's fixed array.
  if (blocks < 1 || blocks > static_cast<uint32_t>(kMaxBlocksPerMcu)) return false;
  if (size != kRecordHead + kRecordBlockBytes * blocks) return false;
  if (fmt::Load32(in) != size || fmt::Load32(in + 4) != blocks) return false;
  rec->size = size;
  rec->blocks = blocks;
  rec->countdown = fmt::Load32(in + 8);
  for (int c = 0; c < 4; ++c) rec->dc[c] = fmt::Load16(in + 16 + 2 * c);
  rec->first_end = fmt::Load32(in + 24);
  rec->data_end = fmt::Load32(in + 28);
  const uint8_t* p = in + kRecordHead;
  for (uint32_t b = 0; b < blocks; ++b) {
    for (int k = 0; k < 64; ++k, p += 2) rec->data[b][k] = fmt::Load16(p);
  }
  return true;
}

// The predictors are read here, so they must still be those of the last MCU. That is why
// AttachInternal, which copies bits without decoding them, sets them from the second image's
// record beforehand.
uint32_t WriteAttachmentRecord(JpgEncoder* enc, uint64_t end_position) {
  JpgEncRecord* rec = enc->record;
  if (!rec->enabled) return VOG_JPG_OK;
  if (end_position > kMaxPosition) return VOG_JPG_ERR_UNSUPPORTED;
  rec->data_end = static_cast<uint32_t>(end_position);
  for (int c = 0; c < 4; ++c) rec->dc[c] = c < enc->component_count ? enc->components[c].dc_predictor : 0;
  uint8_t bytes[kRecordHead + kRecordBlockBytes * kMaxBlocksPerMcu + kRecordTrailer];
  StoreRecord(*rec, bytes);
  // The size is repeated as the last word so that FindRecord can step back from the end of the
  // buffer to the start of the record.
  fmt::Store32(bytes + rec->size, rec->size);
  return WriterRawBytes(&enc->writer, bytes, rec->size + kRecordTrailer);
}

void ReleaseTranscodeState(JpgEncoder* enc) {
  FreeIndex(enc);
  Release(enc, enc->record);
  enc->record = nullptr;
  if (JpgEncSource* source = enc->source) {
    // The hook lives inside the source, so it must be unregistered before the source is released,
    // or the decoder would keep a pointer to freed memory.
    if (source->decoder) zul::jpeg::dec::RemoveReleaseHook(source->decoder, &source->hook);
    Release(enc, source);
    enc->source = nullptr;
  }
}

uint32_t SetTranscodeProp(JpgEncoder* enc, MDWord id, const MVoid* value, MDWord size) {
  if (size != 4) return VOG_JPG_ERR_PARAM;
  int32_t word;
  std::memcpy(&word, value, 4);
  switch (id) {
    case VX_JPG_ENCODER_PROP_INDEX_INTERVAL:
      if (enc->height_unknown) return VOG_JPG_ERR_PARAM;
      // An index that already exists is kept even when a different interval is asked for; only the
      // memory-size property replaces it.
      if (enc->index || word == 0) return VOG_JPG_OK;
      if (word < 0) return VOG_JPG_ERR_PARAM;
      return MakeIndex(enc, static_cast<uint32_t>(word));
    case VX_JPG_ENCODER_PROP_INDEX_MEMSIZE: {
      if (enc->height_unknown) return VOG_JPG_ERR_PARAM;
      const uint32_t interval = IntervalForBudget(enc, static_cast<uint32_t>(word));
      // An unchanged interval keeps the index together with the entries already recorded.
      if (enc->index && enc->index->interval == interval) return VOG_JPG_OK;
      return MakeIndex(enc, interval);
    }
    case VX_JPG_ENCODER_PROP_ATTACHER:
      return SetAttacher(enc, word != 0);
    default:
      return VOG_JPG_ERR_PARAM;
  }
}

// Succeeds only once every entry is recorded. The caller receives a pointer to the encoder's own
// block, not a copy, so it is valid only until the index is replaced or freed.
uint32_t GetIndexProp(JpgEncoder* enc, MVoid* value, MDWord size) {
  if (size != sizeof(VOG_JpgEncoderIndex)) return VOG_JPG_ERR_PARAM;
  const JpgEncIndex* d = enc->index;
  if (!d || d->unfilled != 0) return VOG_JPG_ERR_NO_INDEX;
  const VOG_JpgEncoderIndex out = {d->memory, d->size};
  std::memcpy(value, &out, sizeof out);
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::enc
