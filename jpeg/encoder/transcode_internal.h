// Transcoding encoders and the features every encoder may carry besides
// pixels: the stream source (a decoder whose entropy-coded data is re-coded),
// the random-access index in the decoder's block format, and the attachment
// record that lets a later image be appended. The decoder is driven through
// its internal interface; it knows nothing of the encoder beyond the release
// hook registered with it.
#ifndef ZUL_JPEG_ENCODER_TRANSCODE_INTERNAL_H
#define ZUL_JPEG_ENCODER_TRANSCODE_INTERNAL_H

#include <cstdint>

#include "jpeg/decoder/decoder_internal.h"
#include "jpeg/encoder/encoder_internal.h"

// The decoder an encoder reads from, registered so that destroying the
// decoder first finishes and destroys the encoder.
struct __tag_JpgEncSource {
  JpgDecReleaseHook hook;  // first member: the hook is the record
  JpgEncoder* encoder;
  JpgDecContext* decoder;
  uint32_t table_mode;
  bool lost;  // a block of the source's data was lost to a marker
  int16_t mcu[zul::jpeg::enc::kMaxBlocksPerMcu * zul::jpeg::enc::kBlockSize];  // one MCU, frame order
};

// Index descriptor and its block (the decoder's format: header, 32-bit bit
// positions, 16-bit DC predictors), with a recorded flag per entry.
struct __tag_JpgEncIndex {
  uint32_t interval;
  uint32_t entries_per_row;
  uint8_t* positions;
  uint8_t* dc;
  uint64_t unfilled;
  uint8_t* memory;
  uint32_t size;
  uint8_t* recorded;  // entries bytes, after the block
  uint64_t entries;
  int32_t mcus_per_row, mcu_rows, components;
};

// The attachment record in memory; serialised field by field, little-endian
// (the block data address is written as 0 and never read back).
struct __tag_JpgEncRecord {
  uint32_t size;  // 32 + 128 x blocks
  uint32_t blocks;
  uint32_t countdown;  // blocks of the first MCU still to capture
  int16_t dc[4];       // predictors at the end of the image
  uint32_t first_end;  // bit position just after the first MCU
  uint32_t data_end;   // bit position at the end of the entropy-coded data
  int16_t data[zul::jpeg::enc::kMaxBlocksPerMcu][64];
  bool enabled;  // capture and write the record
};

namespace zul::jpeg::enc {

constexpr uint32_t kRecordHead = 32;
constexpr uint32_t kRecordBlockBytes = 128;
// The record after EOI plus the copy of its size word.
constexpr uint32_t kRecordTrailer = 4;
constexpr uint32_t kMinRecordFile = 2 + kRecordHead + kRecordBlockBytes + kRecordTrailer;

// Creation from a decoder, with the output stream's callback (the C entry
// point passes none: platform streams).
uint32_t CreateFromDecoder(JpgEncoder** out, JpgDecContext* dec, MHandle stream, uint32_t table_mode,
                           JpgFnStreamIO stream_io);
// Encodes a request's MCUs (the work of vogJpgEncoderWriteMCUs).
uint32_t WriteMcus(JpgEncoder* enc, VOG_JpgMCURequest* request);
// SUBSAMPLING on a transcoding encoder: the new layout with every table and
// selection kept, and the raw type of the new sampling.
uint32_t SetTranscodeSubsampling(JpgEncoder* enc, uint32_t sampling);
// Swaps every component's factors (the layout of a quarter turn).
void TransposeLayout(JpgEncoder* enc);
// Whether a block of the stream source was lost to a marker in its data.
bool SourceLost(const JpgEncoder* enc);
// Registers the decoder as the encoder's stream source (replacing any).
uint32_t AttachSource(JpgEncoder* enc, JpgDecContext* dec);

// Serialised record: `out` holds rec->size bytes.
void StoreRecord(const JpgEncRecord& rec, uint8_t* out);
// Parses `size` bytes as a record of `blocks` blocks; false when its size
// or blocks word disagree.
bool LoadRecord(const uint8_t* in, uint32_t size, uint32_t blocks, JpgEncRecord* rec);
// Makes the encoder's record (once) and sets its head for the MCU shape.
uint32_t EnsureRecord(JpgEncoder* enc);

// Bit positions of the stuffed output (complete bytes drained first).
uint64_t StuffedBitPosition(JpgEncoder* enc);

// One block turned clockwise by `angle` (90, 180 or 270): with u the
// vertical and v the horizontal frequency, 90 gives out[u][v] =
// (-1)^v in[v][u], 270 (-1)^u in[v][u], 180 (-1)^(u+v) in[u][v]; negation
// wraps as 16-bit arithmetic does.
using TurnBlockFn = void (*)(const int16_t* in, int32_t angle, int16_t* out);
void TurnBlockPortable(const int16_t* in, int32_t angle, int16_t* out);
// The variant for the enabled instruction sets.
TurnBlockFn SelectTurnBlock(uint32_t cpu_features);
#if defined(__x86_64__) || defined(__i386__)
namespace sse2 {
void TurnBlock(const int16_t* in, int32_t angle, int16_t* out);
}  // namespace sse2
#endif

}  // namespace zul::jpeg::enc

#endif  // ZUL_JPEG_ENCODER_TRANSCODE_INTERNAL_H
