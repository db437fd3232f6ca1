// The encoder's records and the internal interfaces between its stages:
// set-up and tables, the output writer and block coder, the headers, and the
// MCU loop over the caller's rows.
#ifndef ZUL_JPEG_ENCODER_ENCODER_INTERNAL_H
#define ZUL_JPEG_ENCODER_ENCODER_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zul/jpg_common.h"
#include "zul/jpg_encoder.h"

namespace zul::jpeg::enc {

constexpr int kMaxComponents = 3;
constexpr int kMaxBlocksPerMcu = 12;
constexpr int kBlockSize = 64;
constexpr uint32_t kDefaultBufferSize = 4096;
constexpr uint32_t kMaxBufferSize = 16u << 20;
constexpr uint32_t kMaxAppDataSize = 16u << 20;
constexpr int32_t kMaxDimension = 65535;
// Room kept behind the nominal buffer size. One block codes to at most
// 27 + 63 x 26 bits; with every byte stuffed that is under 420 bytes, and a
// restart marker with its padding adds 4. The buffer is flushed after any
// block that passes the nominal size, so the margin is never overrun.
constexpr uint32_t kWriterMargin = 1024;

// Input layers (jpg_layer_tbl).
enum Layer : uint32_t {
  kLayerStream = 0,
  kLayerCoef = 1,
  kLayerYCbCr = 2,
  kLayerRgb = 3,
};

// Forward DCT with quantisation; the same contract as JpgFDCTQ.
using FdctFn = void (*)(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                        const uint16_t* multipliers);
// The non-zero coefficients of a natural-order block as a mask in zigzag
// order (bit k for zigzag position k).
using NonzeroMaskFn = uint64_t (*)(const int16_t* natural);
// The block coder: codes a natural-order block of a component into the
// writer (JpgEncBlock's contract without the flush).
using EncodeBlockFn = uint32_t (*)(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c);
// The block coder over `count` blocks in turn, block i of components[i],
// flushing the buffer after any block that passes its nominal size.
using EncodeBlocksFn = uint32_t (*)(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize],
                                    JpgEncComponent* const* components, int count);

// Forward DCT of two horizontally adjacent blocks (sample step 1, the right
// block 8 samples on), each result as FdctFn's.
using FdctPairFn = void (*)(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                            const uint16_t* multipliers);

// The transform's quantisers: truncating (quality mode 0), rounding
// (mode 1), and rounding where every rounding term of the table is 2^14,
// as for every table without a quantiser of 1 (the same results as mode 1,
// for fewer operations in 16-bit lanes).
enum FdctQuantiser { kFdctTruncate = 0, kFdctRound = 1, kFdctRoundHalf = 2, kFdctQuantisers = 3 };

// Instruction-set variants chosen once per encoder, by quantiser.
// `fdct_interleaved` takes the FdctPairFn arguments for two blocks whose
// samples alternate in one row (step 2): the first result from the bytes at
// 0, 2, ..., 14 of each row, the second from those at 1, 3, ..., 15.
struct Kernels {
  FdctFn fdct[kFdctQuantisers];
  FdctPairFn fdct_pair[kFdctQuantisers];         // null: two single transforms
  FdctPairFn fdct_interleaved[kFdctQuantisers];  // null: two single transforms
  EncodeBlockFn encode_block;
  EncodeBlocksFn encode_blocks;
};

// The quantiser for quality mode `fdct_mode` and a multiplier table.
FdctQuantiser QuantiserFor(uint32_t fdct_mode, const uint16_t* multipliers);

Kernels SelectKernels(uint32_t cpu_features);

// The decoder's scaled inverse transforms (1/1 to 1/8), for the reduced
// picture.
using IdctFn = MVoid (*)(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* dequant,
                         MLong double_rows, MLong last_pos, MLong* workspace);

}  // namespace zul::jpeg::enc

// Huffman code of one symbol (T.81 C.2): length 0 = symbol not codable.
struct JpgEncHuffCode {
  uint16_t length;
  uint16_t code;
};

// One table specification in the layout of a DHT segment.
struct JpgEncHuffSpec {
  uint8_t counts[16];   // codes of length 1..16
  uint8_t symbols[256];
  uint32_t symbol_count;
  bool pending;         // the header writer still has to emit it
  bool built;           // its encoding table is current
};

typedef struct __tag_JpgEncIndex JpgEncIndex;
typedef struct __tag_JpgEncRecord JpgEncRecord;
typedef struct __tag_JpgEncSource JpgEncSource;

// Run/size codes of one AC table for the coefficient values the block
// coder meets most, -32..31, in the form it emits them: entry
// 64 x run + value + 32 holds the code followed by the value's magnitude
// bits (T.81 F.1.2.2), shifted past 5 bits that hold their total length
// (at most 16 + 6); 0 where the symbol has no code (and for value 0).
// Larger values take the codes themselves.
using JpgEncAcEntry = uint32_t;
constexpr int kAcEntryLengthBits = 5;
constexpr int kAcEntryValueBias = 32;
constexpr int kAcEntriesPerRun = 2 * kAcEntryValueBias;
constexpr int kAcEntries = 16 * kAcEntriesPerRun;

struct __tag_JpgEncWriter {
  MHandle stream;
  JpgFnStreamIO stream_io;
  uint8_t* buffer;      // size + kWriterMargin bytes
  uint32_t size;        // nominal size
  uint32_t pos;         // bytes in the buffer
  uint64_t flushed;     // bytes the stream accepted
  // Pending bits, right-aligned in `bits`; `bit_count` of them (0..63).
  uint64_t bits;
  int32_t bit_count;
  uint32_t status;      // first stream failure, sticky
  JpgEncHuffCode dc[4][256];
  JpgEncHuffCode ac[4][256];
  JpgEncAcEntry ac_entries[4][kAcEntries];  // from `ac` by BuildAcEntries
  int32_t restart_number;
  int32_t restart_interval;
  int32_t restart_countdown;
  const zul::jpeg::enc::Kernels* kernels;
};

struct __tag_JpgEncComponent {
  const uint8_t* plane;  // samples at the current MCU row of this call
  int32_t pitch;
  int32_t step;          // byte distance of neighbouring samples in a row
  int32_t sample_width;
  int32_t sample_height;  // rows available in this call
  // The samples of this call the caller holds: sample_width x sample_height,
  // or one column or row fewer where the caller's chroma is rounded down;
  // then also whether the caller's row above this call's first is there to
  // repeat (the call starts below the image's first chroma row).
  int32_t held_width;
  int32_t held_height;
  bool held_row_above;
  int32_t id;
  int32_t index;
  int32_t h;
  int32_t v;
  int32_t quant_table;
  int32_t dc_table;
  int32_t ac_table;
  const uint16_t* fdct_multipliers;
  int16_t dc_predictor;
  int32_t last_nonzero;   // zigzag position of the last non-zero coefficient
  // Reduced picture: the component's plane in the thumbnail buffer, its
  // bounds (samples per row, rows), the row the next call starts at, and
  // for chroma written on every other row the offset of the copy row.
  uint8_t* thumb_plane;
  int32_t thumb_pitch;
  int32_t thumb_step;
  int32_t thumb_width;
  int32_t thumb_rows;
  int32_t thumb_row;
  int32_t thumb_double;
  bool row_skip;          // packed 4:2:2 coded as 4:2:0
};

struct __tag_JpgEncoder {
  // Memory.
  JpgFnMemAlloc mem_alloc;
  JpgFnMemFree mem_free;
  MVoid* mem_user;
  MVoid** mem_slots;

  // Image description.
  int32_t width;
  int32_t height;           // counted while height_unknown
  uint32_t raw_type;
  uint32_t sampling;
  uint32_t layer;
  // The caller's sub-sampled chroma covers the image size halved and rounded
  // down; the rounded-up column and row repeat the last ones held.
  bool chroma_rounded_down;
  int32_t component_count;
  int32_t h_max;
  int32_t v_max;
  JpgEncComponent components[zul::jpeg::enc::kMaxComponents];

  // MCU geometry.
  int32_t mcu_width;        // pixels
  int32_t mcu_height;
  int32_t mcus_per_row;
  int32_t mcu_rows;
  int32_t full_mcus_per_row;
  int32_t full_mcu_rows;
  int32_t mcu_column;       // current MCU
  int32_t mcu_row;
  int32_t blocks_per_mcu;
  int32_t block_component[zul::jpeg::enc::kMaxBlocksPerMcu];
  int32_t block_x[zul::jpeg::enc::kMaxBlocksPerMcu];  // offset in the component's MCU part
  int32_t block_y[zul::jpeg::enc::kMaxBlocksPerMcu];
  int32_t rows_done;        // image rows encoded so far
  int32_t call_lines;       // image rows of the current Scanlines call
  int32_t call_start_line;  // the caller's row the current call starts at
  bool ended_partial;       // a call ended inside an MCU row

  // Output.
  JpgEncWriter writer;

  // Tables.
  int32_t quality;
  int32_t quality_class;
  uint32_t fdct_mode;       // 0 normal, 1 high quality
  uint16_t quant[4][64];
  bool quant_pending[4];
  uint16_t multipliers[4][128];
  JpgEncHuffSpec dc_spec[4];
  JpgEncHuffSpec ac_spec[4];

  // Scratch.
  alignas(16) int16_t coef[64];         // one block of coefficient input
  alignas(16) uint8_t pad_block[64];    // one padded 8x8 block (pitch 8)
  alignas(16) uint8_t rgb_buffer[3 * 256];  // one converted MCU, 256 per component

  // Headers and trailer.
  bool write_header_at_create;
  bool headers_written;
  bool trailer_written;
  bool height_unknown;
  bool sof_in_stream;       // the frame header went to the current stream
  uint64_t sof_height_offset;
  uint8_t* app_data;
  uint32_t app_data_size;

  // Optional features.
  VOG_JpgEncoderFnProgress progress;
  MVoid* progress_user;
  int32_t thumb_scale;      // exponent, -1 = off
  MLong thumb_deq[4][64];   // dequantisation for the reduced transforms
  zul::jpeg::enc::IdctFn idct[4];  // by exponent
  int32_t thumb_width;
  int32_t thumb_height;
  bool thumb_bound;
  // Random-access index, attachment record and stream source
  // (transcode_internal.h); null while unused.
  JpgEncIndex* index;
  JpgEncRecord* record;
  JpgEncSource* source;

  // RGB input: the three channel addresses at the current rows.
  const uint8_t* rgb_plane[3];
  int32_t rgb_pitch;
  int32_t rgb_step;

  zul::jpeg::enc::Kernels kernels;
};

namespace zul::jpeg::enc {

// ---- Memory (through the caller's callbacks) ----
void* Allocate(JpgEncoder* enc, size_t size);
void Release(JpgEncoder* enc, void* block);

// ---- Set-up and tables ----
// Component layout and MCU geometry for the encoder's sampling type.
uint32_t SetupComponents(JpgEncoder* enc);
// The MCU's blocks in component order from the components' factors, then
// the geometry.
void LayoutBlocks(JpgEncoder* enc);
// Recomputes the MCU counts from width and height.
void ComputeGeometry(JpgEncoder* enc);
// The quality rule: stores q, sets the class and rebuilds the tables.
void SetQuality(JpgEncoder* enc, int32_t quality);
int32_t QualityClass(int32_t quality);
int32_t QualityScale(int32_t quality);
// Rebuilds the FDCT multipliers of every quantisation table in use.
void BuildMultipliers(JpgEncoder* enc);
void BuildMultiplierTable(const uint16_t* quant, uint16_t* multipliers);
// Installs the Annex K Huffman specifications and builds their tables.
uint32_t InstallStandardHuffman(JpgEncoder* enc);
// Builds the encoding table of a specification (T.81 C.2); false when the
// specification cannot be built (too many codes, a code overflowing its
// length, a symbol listed twice unless `keep_first` lets its first, shortest
// code stand).
bool BuildHuffmanCodes(const JpgEncHuffSpec& spec, JpgEncHuffCode* codes, bool keep_first = false);
void LoadHuffSpec(JpgEncHuffSpec* spec, const uint8_t* bits17, const uint8_t* values);
// The block coder's form of an AC table's run/size codes; rebuilt whenever
// the table's codes change.
void BuildAcEntries(const JpgEncHuffCode* ac, JpgEncAcEntry* entries);

// ---- Writer and block coder ----
void WriterStart(JpgEncWriter* w, MHandle stream);
// Pads the pending bits with 1 bits to a byte boundary (stuffing an 0xFF)
// and moves every complete byte into the buffer.
void WriterAlignToByte(JpgEncWriter* w);
uint32_t WriterRawBytes(JpgEncWriter* w, const uint8_t* data, size_t size);
uint32_t WriterRawByte(JpgEncWriter* w, uint8_t byte);
// Bits written to the stream so far, the pending ones included.
uint64_t WriterBitPosition(const JpgEncWriter* w);
// Bytes accepted by the stream plus the bytes buffered.
uint64_t WriterBytePosition(const JpgEncWriter* w);
// Moves the complete bytes of the accumulator into the buffer (stuffed), so
// that the bit position counts the output as it will stand.
void WriterDrainBytes(JpgEncWriter* w);
// Appends `count` (1..24) bits, most significant first, as entropy-coded
// data; `bits` has no bits above `count`.
void WriterPutBits(JpgEncWriter* w, uint32_t bits, int count);
// Restart handling before an MCU (T.81 B.2.1): a marker every interval MCUs.
uint32_t RestartBeforeMcu(JpgEncoder* enc);

// ---- Rows and MCUs: the block coder as every layer calls it ----
// Codes one block, captures it for the attachment record while that wants
// blocks, and flushes a full buffer.
uint32_t CodeBlock(JpgEncoder* enc, JpgEncComponent* c, const int16_t* coef);
// One MCU of a request, bound by BindRows at the request's first MCU: its
// samples lie at (column, row) MCUs from there, and it pads by its place
// (image_column, image_row) in the image.
uint32_t CodeYCbCrMcuAt(JpgEncoder* enc, int32_t column, int32_t row, int32_t image_column, int32_t image_row);
uint32_t CodeRgb565McuAt(JpgEncoder* enc, int32_t column, int32_t row, int32_t image_column, int32_t image_row);

// ---- Index, attachment record and stream source (transcode_*.cc) ----
// Records the index entry of the current MCU when it is the first of its
// span and not yet recorded.
void IndexUpdate(JpgEncoder* enc);
// Rebuilds the index for a changed MCU grid (IMG_SIZE, SUBSAMPLING).
uint32_t RebuildIndex(JpgEncoder* enc);
// Copies a coded block into the attachment record (while it wants blocks).
void CaptureBlock(JpgEncoder* enc, const int16_t* coef);
// After EOI: fills in and writes the attachment record when enabled.
uint32_t WriteAttachmentRecord(JpgEncoder* enc, uint64_t end_position);
// Index, record and the registration with the source decoder go.
void ReleaseTranscodeState(JpgEncoder* enc);
// Properties of those features; VOG_JPG_ERR_PARAM for another id.
uint32_t SetTranscodeProp(JpgEncoder* enc, MDWord id, const MVoid* value, MDWord size);
uint32_t GetIndexProp(JpgEncoder* enc, MVoid* value, MDWord size);

// ---- Headers ----
uint32_t WriteHeaders(JpgEncoder* enc);
uint32_t WriteTrailer(JpgEncoder* enc);
uint32_t RewriteImageSize(JpgEncoder* enc, int32_t width, int32_t height);

// ---- Reduced picture ----
void SelectThumbnailTransforms(JpgEncoder* enc, uint32_t cpu_features);
// Rebuilds the dequantisation tables of the reduced transforms (while a
// scale is set).
void BuildThumbnailDequant(JpgEncoder* enc);
// THUMB_SIZE: the MCU-rounded image size shifted by the scale exponent.
void ThumbnailSize(const JpgEncoder* enc, int32_t* width, int32_t* height);
// Inverse transforms a coded block into the thumbnail buffer, clipped to
// its bounds; `x`, `y` are the block's sample position in the component
// (y counted from this call's first row). Clears the block.
void ThumbnailBlock(JpgEncoder* enc, JpgEncComponent* c, int16_t* coef, int32_t x, int32_t y);
// Moves every component's thumbnail row past the rows of one call.
void AdvanceThumbnailRows(JpgEncoder* enc, int32_t lines);

// ---- Rows and MCUs ----
// Binds the caller's planes at `start_line` to the components.
uint32_t BindRows(JpgEncoder* enc, MByte* const* planes, const MLong* pitches, int32_t start_line);
uint32_t EncodeRows(JpgEncoder* enc, int32_t lines);
// Whether the raw type can feed a JPEG of this sampling type.
uint32_t CheckSamplingForRawType(uint32_t raw_type, uint32_t sampling);

// The portable kernels (the reference for every SIMD variant).
void FdctQuantPortable(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                       const uint16_t* multipliers);
void FdctQuantRoundPortable(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                            const uint16_t* multipliers);
uint64_t NonzeroMaskPortable(const int16_t* natural);
uint32_t EncodeBlockPortable(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c);
uint32_t EncodeBlocksPortable(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                              int count);

#if defined(__x86_64__) || defined(__i386__)
namespace sse2 {
void FdctQuant(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch, const uint16_t* multipliers);
void FdctQuantRound(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch, const uint16_t* multipliers);
void FdctQuantRoundHalf(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                        const uint16_t* multipliers);
}  // namespace sse2
namespace ssse3 {
uint64_t NonzeroMask(const int16_t* natural);
uint32_t EncodeBlock(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c);
uint32_t EncodeBlocks(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                      int count);
}  // namespace ssse3
namespace avx2 {
// Also uses BMI1 and BMI2 (kCpuBmi2).
uint64_t NonzeroMask(const int16_t* natural);
uint32_t EncodeBlock(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c);
uint32_t EncodeBlocks(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                      int count);
void FdctQuantPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch, const uint16_t* multipliers);
void FdctQuantRoundPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                        const uint16_t* multipliers);
void FdctQuantRoundHalfPair(int16_t* left, int16_t* right, const uint8_t* samples, int32_t pitch,
                            const uint16_t* multipliers);
void FdctQuantInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                              const uint16_t* multipliers);
void FdctQuantRoundInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                                   const uint16_t* multipliers);
void FdctQuantRoundHalfInterleavedPair(int16_t* even, int16_t* odd, const uint8_t* samples, int32_t pitch,
                                       const uint16_t* multipliers);
}  // namespace avx2
#endif

}  // namespace zul::jpeg::enc

#endif  // ZUL_JPEG_ENCODER_ENCODER_INTERNAL_H
