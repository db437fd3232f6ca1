// Random-access index of sequential single-scan images: descriptors over
// the index blocks (the layout of jpeg/common/jpg_index_format_internal.h),
// recording, handing out, loading, building at once, and positioning on an
// MCU through the nearest entry.
#ifndef ZUL_JPEG_DECODER_DECODER_INDEX_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_INDEX_INTERNAL_H

#include <cstdint>

#include "jpeg/decoder/decoder_internal.h"

// One index: its block and where recording stands. The primary descriptor
// may carry a second one of a finer interval, recorded while the complete
// primary keeps serving jumps.
struct __tag_JpgDecIndex {
  uint32_t interval;         // MCUs per entry along a row
  uint32_t entries_per_row;
  uint8_t* positions;        // entries x 32-bit bit positions in the block
  uint8_t* dc;               // entries x components x 16-bit predictors
  uint64_t to_record;        // entries not yet recorded; 0 = complete
  int64_t correction;        // added to every stored position when jumping
  uint8_t* memory;           // the block handed out
  uint32_t size;             // its bytes
  JpgDecIndex* second;
  // Grid the index was made for.
  uint32_t mcus_per_row, mcu_rows, components;
  uint64_t entries;
};

namespace zul::jpeg::dec {

// Creates the primary index of interval n at decoder creation.
MDWord CreateIndex(JpgDecContext* ctx, uint32_t interval);
// Releases both descriptors and their blocks.
void ReleaseIndex(JpgDecContext* ctx);
// Marks every entry unrecorded (the stream they pointed into is gone).
void ClearIndexEntries(JpgDecContext* ctx);

// VX_JPG_DECODER_PROP_INDEX get: the complete second index, else the
// complete primary, else VOG_JPG_ERR_NO_INDEX.
MDWord GetIndexMemory(const JpgDecContext* ctx, VOG_JpgIndexMemory* out);
// VX_JPG_DECODER_PROP_BUILD_INDEX: skims the whole scan, recording.
MDWord BuildIndex(JpgDecContext* ctx);

// The recording of one MCU row's entries by the row loop: what
// JpgDecIdxUpdate does before each MCU, with the recording index, its span
// starts and entry numbers worked out once per row.
constexpr uint32_t kNoSpan = UINT32_MAX;
struct RowRecorder {
  JpgDecIndex* d = nullptr;    // null: nothing left to record in the row
  uint32_t next_col = kNoSpan;  // the next span start
  uint64_t e = 0;               // its entry
};
// For MCU row `row` of the scan, from column `col` on.
RowRecorder StartRowRecording(const JpgDecContext* ctx, uint32_t col, uint32_t row);
// The recording at span start rec->next_col; moves on to the next one.
void RecordSpanStart(JpgDecContext* ctx, RowRecorder* rec);
// JpgDecIdxUpdate for MCU `col` of the row.
inline void RecordMcu(JpgDecContext* ctx, RowRecorder* rec, uint32_t col) {
  if (col == rec->next_col) RecordSpanStart(ctx, rec);
}

// Positions a single-scan sequential decoder on MCU (x, y): jumps to the
// nearest recorded entry at or before it, or rewinds to the scan start when
// the target lies behind, then skims forward.
MDWord PositionOnMcu(JpgDecContext* ctx, uint32_t x, uint32_t y);

// The index that records (the second when there is one), or null.
JpgDecIndex* RecordingIndex(const JpgDecContext* ctx);
// Stores the entry of the current MCU in `d` when it is its span's first
// MCU and not yet recorded; true when it did. The count of entries still to
// record is the caller's.
bool StoreIndexEntry(JpgDecContext* ctx, JpgDecIndex* d);

// A recorded entry for a jump to MCU (x, y): its corrected bit position,
// the first MCU column of its span and the scan components' DC predictors.
struct IndexEntry {
  int64_t position;
  uint32_t col;
  uint32_t components;
  int16_t dc[kMaxComponents];
};
bool FindIndexEntry(const JpgDecContext* ctx, uint32_t x, uint32_t y, IndexEntry* out);

}  // namespace zul::jpeg::dec

#endif  // ZUL_JPEG_DECODER_DECODER_INDEX_INTERNAL_H
