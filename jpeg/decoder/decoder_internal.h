// Internal interface of the JPEG decoder: the context, the input reader,
// component records, Huffman tables and the stage routines. The transcoder
// and the encoder reach decoder internals through this header (coefficient
// limit, block decoder per component, restart routine, MCU position,
// tables), not only through the C entry points.
#ifndef ZUL_JPEG_DECODER_DECODER_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "jpeg/common/idct_internal.h"
#include "platform/bounded_reader_internal.h"
#include "zul/jpg_decoder.h"

typedef struct __tag_JpgHufReader JpgHufReader;
typedef struct __tag_JpgDecComponent JpgDecComponent;
typedef struct __tag_JpgDecContext JpgDecContext;
typedef struct __tag_JpgDecIndex JpgDecIndex;

// A party that reads from the decoder and must be told before it goes away
// (an encoder whose stream source it is). The node lives in the party's own
// memory; the decoder unlinks it and then calls `release`.
struct JpgDecReleaseHook {
  void (*release)(JpgDecReleaseHook* hook);
  JpgDecReleaseHook* next;
};

namespace zul::jpeg::dec {

constexpr int kMaxComponents = 4;
constexpr int kMaxBlocksPerMcu = 48;
constexpr uint32_t kDefaultBufferSize = 4096;
constexpr uint32_t kMinBufferSize = 256;
constexpr uint32_t kMaxBufferSize = 64u << 20;
constexpr uint32_t kScanReaderBufferSize = 512;
// Look-ahead beyond the buffer size that every fill keeps.
constexpr uint32_t kGuardBytes = 128;
// Zero bytes past the guard: a hostile block may read a few hundred bytes
// past the refill point before the per-block test sees it, and the word
// loads of the bit reader read up to 8 bytes ahead.
constexpr uint32_t kPaddingBytes = 512 + 32;
constexpr int kHuffSlowEntries = 576;
constexpr int kHuffFastBits = 10;
constexpr int kHuffSkipBits = 12;
constexpr int kHuffDefinitionBytes = 17 + 256;

// Decoder states.
enum DecoderState : uint32_t {
  kStateReadHeader = 0,
  kStateScanHeader = 1,
  kStateDecoding = 2,
  kStateComplete = 3,
  kStateMultiScan = 4,
};

// Scan modes (VX_JPG_DECODER_PROP_SCAN_MODE).
enum ScanMode : uint32_t {
  kScanSingle = 0,
  kScanProgressive = 1,
  kScanMultiple = 2,
  kScanUnsupported = 3,
};

// One Huffman table definition in decoding form. `slow` is the two-level
// table of 576 16-bit entries: entries 0-255 are indexed by the next 8 bits
// and hold symbol x 64 + length, or (sub-table offset) x 64 + E for a prefix
// of codes longer than 8 bits (offset >= 256, so such entries are >= 16384);
// sub-table entries hold symbol x 64 + (length - 8); unreached entries are 0.
// `fast` is indexed by the next kHuffFastBits bits; see namespace fast.
// `skip`, in AC tables only, is indexed by the next kHuffSkipBits bits; see
// namespace skip.
struct HuffTable {
  uint32_t fast[1u << kHuffFastBits];
  uint16_t slow[kHuffSlowEntries];
  uint8_t dc_class;
  uint16_t skip[1u << kHuffSkipBits];
};
// A DC table ends in front of the skip table.
constexpr size_t kDcHuffTableBytes = offsetof(HuffTable, skip);
inline size_t HuffTableBytes(bool dc_class) { return dc_class ? kDcHuffTableBytes : sizeof(HuffTable); }

// Fast entry layout. Resolved (bit 22 set), the code and its magnitude lie
// within the kHuffFastBits bits:
//   bits 0-5   bits to consume (code and magnitude)
//   bits 8-15  run length (AC), so that one byte move takes it
//   bits 23-31 the value, signed
// Not resolved (bit 22 clear):
//   bits 0-5   code length
//   bits 8-15  the symbol
//   bits 16-21 code plus magnitude bits; 0 sends the symbol through the
//              two-level table (a longer code, or no code)
namespace fast {
constexpr uint32_t kConsumeMask = 0x3F;
constexpr int kRunShift = 8;
constexpr uint32_t kRunMask = 0xFF;
constexpr uint32_t kResolved = 1u << 22;
constexpr int kValueShift = 23;
constexpr uint32_t kMaxResolvedSize = 8;
constexpr int kSymbolShift = 8;
constexpr int kTotalShift = 16;
}  // namespace fast

// Skip entry layout: the whole AC symbols (codes and magnitudes) that the
// kHuffSkipBits bits hold from their start, up to and with an end of band,
// for stepping over coefficients several symbols at a time:
//   bits 0-4   bits they take
//   bit 5      the last of them is an end of band
//   bits 6-12  positions they advance (an end of band counts one), at most
//              64; kNone when not one whole symbol is there
namespace skip {
constexpr uint32_t kConsumeMask = 0x1F;
constexpr uint32_t kEndOfBand = 1u << 5;
constexpr int kAdvanceShift = 6;
constexpr uint32_t kNone = 127;
}  // namespace skip

// List node owning one table; `captured` marks a table that a scan reader
// copied, which must outlive its replacement.
struct HuffNode {
  HuffNode* next;
  HuffTable* table;
  uint32_t captured;
};

// State of the progressive and multi-scan route (decoder_progressive.cc).
struct MultiScan;

// Refill and restart routine types.
using RefillFn = MDWord (*)(JpgHufReader*);
using RestartFn = MDWord (*)(JpgDecContext*);
using McuFn = MDWord (*)(JpgDecContext*, MLong column, MLong row);
using LayerFn = MDWord (*)(JpgDecContext*, VOG_JpgMCURequest*);
using BlockFn = MDWord (*)(JpgHufReader*, MShort*, JpgDecComponent*);

}  // namespace zul::jpeg::dec

// The input reader: a sliding window over the stream. ptr is the current
// byte, of which bits_left low-order bits are still unread (8 = untouched).
// remaining (bytes from ptr to the end of the non-guard data) is end - ptr.
struct __tag_JpgHufReader {
  MHandle stream;
  uint8_t* buffer;  // size + guard + padding bytes
  uint32_t size;
  int64_t file_pos;  // of buffer[0], counted from `origin`
  uint32_t carry;
  uint32_t eod;
  uint32_t pending_marker;
  const uint8_t* ptr;
  int32_t bits_left;
  const uint8_t* end;
  zul::jpeg::dec::HuffTable* dc[4];
  zul::jpeg::dec::HuffTable* ac[4];
  const MByte* natural_order;
  const MLong* extend;
  zul::jpeg::dec::RefillFn refill;
  int32_t se, ss, ah, al;
  uint32_t eobrun;
  int64_t stream_pos;   // stream position after this reader's last read
  int64_t scan_start;   // bit position of the scan's first entropy-coded bit
  uint32_t fill_bytes;  // bytes of the current fill
  uint32_t restart_expected;
  uint32_t restart_interval;
  uint32_t restart_countdown;
  zul::jpeg::dec::RestartFn restart;
  JpgFnStreamIO stream_io;
  int64_t origin;      // stream position at which the reader was first filled
  int32_t coef_limit;  // last zigzag position the block decoder stores
};

struct __tag_JpgDecComponent {
  MByte* plane;
  MLong pitch;
  uint32_t width;  // samples
  uint32_t height;
  uint32_t id;
  uint32_t index;
  uint32_t h, v;
  uint32_t quant_sel, dc_sel, ac_sel;
  int32_t dc_pred;  // used as signed 16-bit
  int32_t last_pos;
  uint32_t blocks_h, blocks_v;  // in the current scan's MCU
  uint32_t first_block;         // index of its first block in the frame MCU
  const MLong* dequant;
  uint32_t step;  // sample step of the bound raw type
};

struct __tag_JpgDecContext {
  // Allocation.
  JpgFnMemAlloc mem_alloc;
  JpgFnMemFree mem_free;
  MVoid* mem_user;
  MVoid** slots;
  MDWord reserved2;
  MDWord index_interval;
  JpgDecIndex* index;  // primary random-access index (decoder_index_internal.h)
  JpgDecReleaseHook* release_hooks;

  JpgDecComponent* components;
  JpgHufReader* reader;
  MShort* coef;          // 64 coefficients, natural order
  MByte* sample_block;   // 8x8 samples for edge clipping
  MLong* dequant;        // 4 x 64
  uint16_t* quant_raw;   // 4 x 64, natural order
  uint8_t* dc_defs;      // 4 x kHuffDefinitionBytes
  uint8_t* ac_defs;
  uint32_t huff_pending;  // definitions not built yet (PendingBit)
  zul::jpeg::dec::HuffNode* huff_list;

  // Frame.
  uint32_t frame_marker;  // 0xC0, 0xC1 or 0xC2
  uint32_t precision;
  uint32_t width, height;
  uint32_t sampling;
  uint32_t max_h, max_v;
  uint32_t ncomp;
  uint32_t blocks_per_mcu;
  uint32_t mcus_per_row, mcu_rows;
  uint32_t table_limit;
  uint32_t progressive;
  uint32_t scan_mode;
  uint32_t rgb;
  uint32_t seen_soi, seen_sof, seen_dqt, seen_dht, seen_sos;

  // Current scan.
  uint32_t scan_ncomp;
  JpgDecComponent* scan_comp[zul::jpeg::dec::kMaxComponents];
  uint32_t scan_blocks;
  uint8_t block_comp[zul::jpeg::dec::kMaxBlocksPerMcu];
  uint8_t block_x[zul::jpeg::dec::kMaxBlocksPerMcu];
  uint8_t block_y[zul::jpeg::dec::kMaxBlocksPerMcu];
  uint32_t scan_max_v;
  uint32_t scan_mcu_w, scan_mcu_h;  // samples
  uint32_t scan_mcus_per_row, scan_mcu_rows;
  uint32_t scan_inside_cols, scan_inside_rows;
  uint32_t mcu_col, mcu_row;  // current MCU position

  // Decoding state.
  uint32_t state;
  uint32_t scale;  // 0..3
  uint32_t layer;
  uint32_t raw_type;
  int64_t delivered;
  JpgFnProgress progress;
  MVoid* progress_user;
  // Threads a whole-image decode may use (vogJpgDecoderSetThreads); 0 or
  // 1 = the calling thread only.
  uint32_t threads;
  // Runs of the last vogJpgDecoderScanlines call that were decoded on
  // threads and kept (0 = the call ran on the calling thread).
  uint32_t threaded_runs;

  // A further image through vogJpgDecoderDefaultScanlines must carry this
  // frame exactly.
  uint32_t expect_same_frame;

  uint8_t frame_copy[3 + 4 * 3 + 8];

  // The stream's length from the reader's origin (-1 when it cannot tell),
  // and where the current image's first scan data starts (-1 before it).
  int64_t stream_length;
  int64_t data_start;

  // Stage routines.
  MDWord (*read_header)(JpgDecContext*);
  MDWord (*image)(JpgDecContext*, MLong width, MLong rows);
  zul::jpeg::dec::McuFn mcu[4];
  zul::jpeg::dec::McuFn last_mcu;
  zul::jpeg::dec::BlockFn block;
  zul::JpgIdctFn idct[4];
  zul::jpeg::dec::LayerFn layer_fn[4];
  zul::jpeg::dec::McuFn pout[4];
  MVoid (*stuff)(MByte*, MLong, MLong, MLong);
  MDWord (*idx_update)(JpgDecContext*);
  const MByte* yccrun;
  const MDWord* mcumode;
  zul::IdctKernels idct_kernels;

  // Progressive and multi-scan images: scans and the coefficient row.
  zul::jpeg::dec::MultiScan* multi_scan;

  // Scratch: transform workspace, Huffman code sizes and codes.
  MLong workspace[64];
  uint8_t huff_sizes[257];
  uint16_t huff_codes[256];
};

ZUL_BEGIN_C
// Stage routines (exported under these names).
ZUL_API MDWord JpgDecInit(VOG_JPGDECODER* phDecoder, const VOG_JpgDecoderParam* pParam);
ZUL_API MDWord JpgDecUninit(JpgDecContext* pContext);
ZUL_API MDWord JpgDecImage(JpgDecContext* pContext, MLong lWidth, MLong lRows);
ZUL_API MDWord JpgDecYCbCrMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow);
ZUL_API MDWord JpgDecYCbCrLastMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow);
ZUL_API MDWord JpgDecCoefMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow);
ZUL_API MDWord JpgDecStreamMCU(JpgDecContext* pContext);
ZUL_API MDWord JpgDecRGBMCU(JpgDecContext* pContext, MLong lColumn, MLong lRow);
ZUL_API MDWord JpgDecDataLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest);
ZUL_API MDWord JpgDecStreamLayer(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest);
ZUL_API MDWord JpgDecSetReadProp(JpgDecContext* pContext, VOG_JpgMCURequest* pRequest);
ZUL_API MVoid JpgDecStuff(MByte* pDst, MLong lStep, MLong lPitch, MLong lScale);
ZUL_API MDWord JpgDecHufInit(JpgHufReader* pReader, MHandle hStream);
ZUL_API MDWord JpgHufRead(JpgHufReader* pReader);
ZUL_API MDWord JpgHufReset(JpgHufReader* pReader, MInt64 llBitPos);
ZUL_API MDWord JpgScanHufRead(JpgHufReader* pReader);
ZUL_API MDWord JpgScanHufReset(JpgHufReader* pReader, MInt64 llBitPos);
ZUL_API MDWord JpgScanHufInit(JpgHufReader* pScanReader, JpgDecContext* pContext);
ZUL_API MDWord JpgDecReadHeader(JpgDecContext* pContext);
ZUL_API MDWord JpgDecSetFrameInfo(JpgDecContext* pContext);
ZUL_API MDWord JpgDecSetHuffTable(JpgDecContext* pContext, MDWord dwId, MDWord dwClass);
ZUL_API MDWord JpgDecSetDeQuantScale(JpgDecContext* pContext, MDWord dwId);
ZUL_API MDWord JpgDecSetScanInfo(JpgDecContext* pContext);
ZUL_API MDWord JpgDecBlock(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent);
ZUL_API MDWord JpgDecRestart(JpgDecContext* pContext);
// Random-access index (decoder_index.cc).
ZUL_API MDWord JpgDecIdxUpdate(JpgDecContext* pContext);
ZUL_API MDWord JpgDecSetIndexInfo(JpgDecContext* pContext, const VOG_JpgIndexMemory* pIndex);
ZUL_API MDWord JpgDecSetIndexByMemorySize(JpgDecContext* pContext, MDWord dwBytes);

// Placement mode by 3 x row case + column case.
ZUL_API extern const MDWord jpg_mcumode_tbl[9];
ZUL_END_C

namespace zul::jpeg::dec {

// Bit position of the reader: 8 x byte offset + consumed bits of the
// current byte, counted from the reader's origin. A position that ends
// right after a data 0xFF points past its stuffed 0x00.
int64_t BitPosition(const JpgHufReader* r);

// The input reader as the source of the bounded reader under the marker
// segment parsers. Data that ends (after the end-of-image marker the reader
// appends) is a short read.
class ReaderSource {
 public:
  explicit ReaderSource(JpgHufReader* r) : r_(r) {}
  ReadCause Read(void* dst, uint64_t n);
  ReadCause Skip(uint64_t n);

 private:
  JpgHufReader* r_;
};
using SegmentReader = BoundedReader<ReaderSource>;

// The decoder's one mapping from a refusal cause to its result code (every
// structural fault is VOG_JPG_ERR_BAD_DATA), noted for the hostile tests.
MDWord Refused(ReadCause cause);

// Drops the unread rest of a partly read byte (and the stuffed 0x00 of a
// data 0xFF).
void AlignToByte(JpgHufReader* r);
// Next marker code: bytes up to a 0xFF, over 0xFF fill bytes; a 0x00
// continues the search.
MDWord NextMarker(JpgHufReader* r, uint32_t* marker);

// Fills the reader from the stream's current position (buffer size + guard
// bytes), appending an end-of-image marker at the end of the data when
// `append_eoi`.
MDWord FillReader(JpgHufReader* r, bool append_eoi);

// Sets the coefficient limit from the scan's spectral end and the scale.
void UpdateCoefLimit(JpgDecContext* ctx);
// Clears the DC predictors of the scan's components.
void ResetPredictors(JpgDecContext* ctx);
// Rebuilds the restart state for linear MCU position p.
void SetRestartStateForPosition(JpgHufReader* r, uint64_t p);

// Memory through the decoder's allocator.
void* Allocate(JpgDecContext* ctx, size_t size);
void Release(JpgDecContext* ctx, void* block);
void FreeHuffTables(JpgDecContext* ctx);

// Bit of JpgDecContext::huff_pending for table `id` of a class.
inline uint32_t PendingBit(uint32_t id, uint32_t ac_class) { return 1u << (4 * (ac_class & 1) + (id & 3)); }

// What a definition's counts (at 1..16) decide: the codes fit their
// lengths and the two-level table. Fills the code sizes (zero-terminated)
// and codes. Returns 0 or VOG_JPG_ERR_PARAM.
MDWord CheckHuffCounts(const uint8_t* definition, uint8_t* sizes_scratch, uint16_t* codes_scratch);
// Decodes `count` blocks as that many JpgDecBlock calls in a row would,
// block i with comps[i] into coefs + 64 i (zero on entry), keeping the bit
// accumulator from block to block. *done gets the number of blocks
// decoded without a marker pending after them, with their last positions
// in last[0 .. *done - 1]; the blocks from *done on are lost to a marker
// when the result is VOG_JPG_OK, and block *done failed otherwise.
MDWord DecodeBlocks(JpgHufReader* r, MShort* coefs, JpgDecComponent* const* comps, uint32_t count, int32_t* last,
                    uint32_t* done);

// Builds one decoding table from a definition (17 + 256 bytes: counts at
// 1..16, symbols from 17). An AC table gets its skip table when
// `skip_table`, else one that sends every pattern symbol by symbol.
// Returns 0 or VOG_JPG_ERR_PARAM.
MDWord BuildHuffTable(const uint8_t* definition, bool dc_class, bool skip_table, uint8_t* sizes_scratch,
                      uint16_t* codes_scratch, HuffTable* table);
// Frames of fewer blocks keep AC tables without a skip table, whose
// building (a few hundred thousand instructions) would cost them more than
// it saves.
constexpr uint64_t kSkipTableMinBlocks = 8192;

// Sample type of the image for decoder output, or VOG_JPG_ERR_UNSUPPORTED.
MDWord RawTypeForSampling(uint32_t sampling, uint32_t* raw_type);

// Scan geometry from the scan's components and the frame; sets each
// component's width and height in samples.
struct ScanGeometry {
  uint32_t mcu_w, mcu_h;  // samples
  uint32_t mcus_per_row, mcu_rows;
  uint32_t inside_cols, inside_rows;
};
ScanGeometry MeasureScan(const JpgDecContext* ctx, JpgDecComponent* const* comps, uint32_t count);

// Makes `g`, `blocks` blocks per MCU and largest vertical sampling `max_v`
// the current scan's geometry.
void UseScanGeometry(JpgDecContext* ctx, const ScanGeometry& g, uint32_t blocks, uint32_t max_v);

// Fills a scan reader from its scan start (no end-of-image marker is
// appended to this first fill); the stream position is kept.
MDWord StartScanReader(JpgHufReader* r);

// The MCUs of the current row from ctx->mcu_col up to column `end` (at
// most the first that reaches the right edge), for a row wholly above the
// bottom edge, written at relative MCU row `row`; ctx->mcu_col ends at the
// first MCU not done (the failing one on an error).
MDWord DecodeInsideRow(JpgDecContext* ctx, MLong row, uint32_t end);

// Transforms the coefficient block of block b of the current MCU (at
// relative MCU (column, row)) into the component's plane, clipped at the
// component's right and bottom edges by the placement mode of the MCU's
// absolute position; `lost` paints the visible samples mid-grey instead.
void PlaceBlock(JpgDecContext* ctx, JpgDecComponent* c, uint32_t b, MShort* coef, MLong column, MLong row,
                int32_t last_pos, bool lost);

// The progressive and multi-scan route (decoder_progressive.cc).
// Registers the scan just read (scan modes 1 and 2).
MDWord RegisterScan(JpgDecContext* ctx);
// After the header pass: final geometry, the coefficient row, the routines.
MDWord PrepareMultiScan(JpgDecContext* ctx);
// Row decoding in state 4.
MDWord MultiScanRows(JpgDecContext* ctx, MLong rows);
MDWord MultiScanReadMCUs(JpgDecContext* ctx, VOG_JpgMCURequest* request);
void SetScanStreams(JpgDecContext* ctx, MHandle stream);
void ReleaseMultiScan(JpgDecContext* ctx);
// The reader and components the restart routine works on: the current
// scan's in this route, else the main reader's and the scan components.
struct RestartTarget {
  JpgHufReader* reader;
  JpgDecComponent* const* comps;
  uint32_t count;
};
RestartTarget CurrentRestartTarget(JpgDecContext* ctx);

// Registration of a release hook, and its removal (a hook not registered
// is ignored).
inline void AddReleaseHook(JpgDecContext* ctx, JpgDecReleaseHook* hook) {
  hook->next = ctx->release_hooks;
  ctx->release_hooks = hook;
}
inline void RemoveReleaseHook(JpgDecContext* ctx, JpgDecReleaseHook* hook) {
  for (JpgDecReleaseHook** p = &ctx->release_hooks; *p; p = &(*p)->next) {
    if (*p == hook) {
      *p = hook->next;
      return;
    }
  }
}

// The stream's length from the reader's origin, or -1 when the stream
// cannot tell (decoder_bounds.cc). The stream position is kept.
int64_t StreamLength(JpgHufReader* r);
// Samples a full decode of the image writes at the current scale.
uint64_t OutputBytes(const JpgDecContext* ctx);

// Restart interval of the main reader (no property carries it).
inline uint32_t RestartInterval(const JpgDecContext* ctx) { return ctx->reader->restart_interval; }

}  // namespace zul::jpeg::dec

#endif  // ZUL_JPEG_DECODER_DECODER_INTERNAL_H
