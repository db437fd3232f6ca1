// The encoder's public face: creation over an output stream, destruction,
// the property interface and the row-encoding calls.
#include <cstring>
#include <new>

#include "jpeg/encoder/chroma_rounding_internal.h"
#include "jpeg/encoder/transcode_internal.h"
#include "platform/cpu_features_internal.h"
#include "zul/zul_mem.h"

// The plain structures keep their 32-bit layout (pointers in 32-bit words).
#if !defined(__LP64__) && !defined(_LP64)
static_assert(sizeof(VOG_JpgEncoderParam) == 44, "eleven 32-bit words");
static_assert(sizeof(VOG_JpgEncoderProgress) == 8, "callback, user data");
static_assert(sizeof(VOG_JpgEncoderIndex) == 8, "address, size");
static_assert(sizeof(VOG_JpgEncoderSize) == 8, "width, height");
static_assert(sizeof(VOG_JpgMCUBuffers) == 8, "planes, pitches");
#endif

namespace zul::jpeg::enc {
namespace {

constexpr int32_t kDefaultQuality = 85;

bool IsPacked422(uint32_t raw_type) { return raw_type >= 7 && raw_type <= 10; }
bool IsRowInterleaved(uint32_t raw_type) { return raw_type >= 11 && raw_type <= 14; }

// Width and height rules of the image size (creation and IMG_SIZE).
uint32_t CheckImageSize(uint32_t raw_type, int64_t width, int64_t height, bool chroma_rounded_down) {
  // A height of 0 passes on purpose: creation and IMG_SIZE turn it into height_unknown, and the
  // height is then counted as rows arrive. A width of 0 is refused.
  if (width < 1 || width > kMaxDimension || height < 0 || height > kMaxDimension) return VOG_JPG_ERR_PARAM;
  // Packed 4:2:2 pairs two pixels per chroma sample (a last pixel alone
  // takes its chroma from the pair before when chroma is rounded down);
  // row-interleaved chroma pairs two rows.
  if (IsPacked422(raw_type) && (width & 1) && !chroma_rounded_down) return VOG_JPG_ERR_PARAM;
  // An unknown height of 0 counts as even here, so such images rely on the line-count test in
  // Scanlines to keep row pairs whole.
  if (IsRowInterleaved(raw_type) && (height & 1)) return VOG_JPG_ERR_PARAM;
  return VOG_JPG_OK;
}

// Planes a raw type reads besides plane 0.
bool NeedsThreePlanes(uint32_t raw_type) {
  // Scanlines refuses a null plane 1 or 2 for these types. For the other types it checks plane 0
  // alone.
  return (raw_type >= 1 && raw_type <= 5) || raw_type == 21 || raw_type == 22;
}

// Tells whether the current image has left its starting position. The quality, index and
// attachment properties use it as their cut-off. vogJpgEncoderDefaultScanlines zeroes all three
// counters, so the answer is about the present image and not about the encoder's whole life.
bool McuCoded(const JpgEncoder* enc) { return enc->mcu_row > 0 || enc->mcu_column > 0 || enc->rows_done > 0; }

// Frees everything the encoder owns, then the encoder itself. Create also ends here when set-up
// fails part way, so fields may still hold the zeros of the initial memset.
void ReleaseEncoder(JpgEncoder* enc) {
  ReleaseTranscodeState(enc);
  MVoid** slots = enc->mem_slots;
  Release(enc, enc->app_data);
  Release(enc, enc->writer.buffer);
  // The free callback, its user pointer and the slot array are fields of the block about to be
  // freed, so they are copied to locals first. The slot array goes last because JpgMemFree still
  // takes it, and through MMemFree because Create got it from MMemAlloc and not from the caller's
  // allocator.
  JpgFnMemFree mem_free = enc->mem_free;
  MVoid* user = enc->mem_user;
  JpgMemFree(enc, mem_free, slots, user);
  if (slots) MMemFree(nullptr, slots);
}

// Accepts exactly four bytes and copies them with memcpy, so the caller's pointer needs no
// particular alignment. On a wrong size the output word stays as it was.
uint32_t ReadWord(const MVoid* value, MDWord size, int32_t* out) {
  if (size != 4) return VOG_JPG_ERR_PARAM;
  std::memcpy(out, value, 4);
  return VOG_JPG_OK;
}

// Changes the quality in one of two ways. Before the headers are out it just rebuilds the tables,
// and the later WriteHeaders picks them up. When the headers were written at creation and no MCU
// has followed, it goes back to the start of the stream and writes them again.
uint32_t SetQualityProp(JpgEncoder* enc, int32_t quality) {
  // Setting the present quality again succeeds at any time, even in the middle of an image,
  // because nothing has to change.
  if (quality == enc->quality) return VOG_JPG_OK;
  if (enc->headers_written) {
    // Without headers at creation the table segments are out already; with
    // them the headers are rewritten, which only works before any MCU.
    if (!enc->write_header_at_create || McuCoded(enc)) return VOG_JPG_ERR_PARAM;
  }
  if (enc->writer.status) return enc->writer.status;
  SetQuality(enc, quality);
  BuildThumbnailDequant(enc);
  if (!enc->write_header_at_create || !enc->headers_written) return VOG_JPG_OK;
  // The rewritten headers must carry the Huffman tables again, so each table a component uses is
  // marked as still to be emitted. Components that share a table just set the same flag twice.
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    enc->dc_spec[c.dc_table & 3].pending = true;
    enc->ac_spec[c.ac_table & 3].pending = true;
  }
  enc->headers_written = false;
  WriterStart(&enc->writer, enc->writer.stream);
  // The stream returns to offset 0 so that the new headers replace those written at creation. A
  // stream that cannot seek therefore cannot change quality at this stage.
  if (JpgStreamSeek(enc->writer.stream, 0, 0, enc->writer.stream_io) != 0) return VOG_JPG_ERR_BAD_DATA;
  const uint32_t result = WriteHeaders(enc);
  if (result) return result;
  // Flushing here leaves the stream as creation leaves it, with the headers handed over before any
  // rows come.
  return JpgHufFlush(&enc->writer);
}

// Works only before the headers are written. The new size has to be stored before ComputeGeometry,
// which derives the MCU counts from it, and the index is rebuilt last because it depends on that
// MCU grid.
uint32_t SetImageSize(JpgEncoder* enc, const VOG_JpgEncoderSize& size) {
  if (enc->headers_written) return VOG_JPG_ERR_PARAM;
  const uint32_t check = CheckImageSize(enc->raw_type, size.lWidth, size.lHeight, enc->chroma_rounded_down);
  if (check) return check;
  enc->width = size.lWidth;
  enc->height = size.lHeight;
  enc->height_unknown = size.lHeight == 0;
  enc->thumb_bound = false;  // measured for the old size
  ComputeGeometry(enc);
  return RebuildIndex(enc);
}

// Negative values are refused before the cast to unsigned. An encoder fed by a source decoder
// takes its own path; otherwise the order is component layout first, then multipliers and Huffman
// tables for the components now present, then the index for the new MCU grid.
uint32_t SetSubsampling(JpgEncoder* enc, int32_t value) {
  if (enc->headers_written || value < 0) return VOG_JPG_ERR_PARAM;
  if (enc->source) return SetTranscodeSubsampling(enc, static_cast<uint32_t>(value));
  const uint32_t sampling = static_cast<uint32_t>(value);
  const uint32_t check = CheckSamplingForRawType(enc->raw_type, sampling);
  if (check) return check;
  enc->sampling = sampling;
  enc->thumb_bound = false;  // measured for the old layout
  const uint32_t result = SetupComponents(enc);
  if (result) return result;
  // Tables of components that appear only now (grey to colour).
  BuildMultipliers(enc);
  const uint32_t tables = InstallStandardHuffman(enc);
  return tables ? tables : RebuildIndex(enc);
}

// Prepares the quantisation tables for coefficients that are turned by a quarter. A quarter turn
// transposes each block, so its table must be transposed too, while a half turn only changes signs
// and leaves every coefficient in place. Transposing is its own inverse, so a second call with 90
// or 270 restores the tables.
uint32_t RotateQuantTables(JpgEncoder* enc, int32_t angle) {
  if (enc->headers_written) return VOG_JPG_ERR_PARAM;
  if (angle == 0 || angle == 180) return VOG_JPG_OK;
  if (angle != 90 && angle != 270) return VOG_JPG_ERR_PARAM;
  for (int t = 0; t < 4; ++t) {
    for (int r = 0; r < 8; ++r) {
      // Starting at r + 1 visits each pair above the diagonal once. For r = 0 and c = 1, entries 1
      // and 8 change places; a full loop over c would swap them back again.
      for (int c = r + 1; c < 8; ++c) {
        const uint16_t v = enc->quant[t][8 * r + c];
        enc->quant[t][8 * r + c] = enc->quant[t][8 * c + r];
        enc->quant[t][8 * c + r] = v;
      }
    }
  }
  // The multipliers and the reduced picture's dequantisation tables are both derived from the
  // quantisers, so both must follow the transposed tables.
  BuildMultipliers(enc);
  BuildThumbnailDequant(enc);
  return VOG_JPG_OK;
}

// Replaces the application data with a private copy, so the caller may free its own block
// afterwards. A size of 0 removes the data held so far.
uint32_t SetAppData(JpgEncoder* enc, const MVoid* value, MDWord size) {
  if (size > kMaxAppDataSize) return VOG_JPG_ERR_PARAM;
  uint8_t* copy = nullptr;
  if (size > 0) {
    // The new copy is allocated before the old one is released, so running out of memory leaves
    // the previous data in force.
    copy = static_cast<uint8_t*>(Allocate(enc, size));
    if (!copy) return VOG_JPG_ERR_NOMEM;
    std::memcpy(copy, value, size);
  }
  Release(enc, enc->app_data);
  enc->app_data = copy;
  enc->app_data_size = size;
  return VOG_JPG_OK;
}

// Turns the reduction divisor into a shift exponent: 1, 2, 4 and 8 become 0, 1, 2 and 3, and 0
// becomes -1, which switches the reduced picture off.
uint32_t SetThumbScale(JpgEncoder* enc, int32_t value) {
  int32_t exponent;
  switch (value) {
    case 0: exponent = -1; break;
    case 1: exponent = 0; break;
    case 2: exponent = 1; break;
    case 4: exponent = 2; break;
    case 8: exponent = 3; break;
    default: return VOG_JPG_ERR_PARAM;
  }
  // A bound buffer was measured for the old scale: it must be bound again.
  if (exponent != enc->thumb_scale) enc->thumb_bound = false;
  enc->thumb_scale = exponent;
  BuildThumbnailDequant(enc);
  return VOG_JPG_OK;
}

// Rows still to come: clamped with a known height, counted otherwise.
uint32_t ClampLines(JpgEncoder* enc, MLong* lines) {
  // For coefficient input a line means a whole MCU row, so the count is scaled by the MCU height
  // wherever it is compared with pixel rows.
  const bool coefficients = enc->layer == kLayerCoef;
  const int64_t unit = coefficients ? enc->mcu_height : 1;
  int64_t asked = *lines;
  if (enc->height_unknown) {
    // With an unknown height, enc->height holds the rows counted so far. The sum is formed in 64
    // bits, so a huge request is refused and cannot wrap around.
    if (static_cast<int64_t>(enc->height) + asked * unit > kMaxDimension) return VOG_JPG_ERR_PARAM;
    return VOG_JPG_OK;
  }
  const int64_t left_rows = static_cast<int64_t>(enc->height) - enc->rows_done;
  // A partly filled last MCU row still counts as one. With 20 rows left and an MCU height of 16,
  // (20 + 15) / 16 gives 2.
  const int64_t left = coefficients ? (left_rows + unit - 1) / unit : left_rows;
  if (asked > left) asked = left < 0 ? 0 : left;
  *lines = static_cast<MLong>(asked);
  return VOG_JPG_OK;
}

// Encodes one batch of the caller's rows: check the arguments, clamp the count, write the headers
// if they are still due, bind the planes, then run the MCU loop. The line count is both input and
// output, since the clamped number is written back.
uint32_t Scanlines(JpgEncoder* enc, MByte* const* planes, const MLong* pitches, MLong* start_line, MLong* lines) {
  if (!planes || !pitches || !start_line || !lines || !planes[0]) return VOG_JPG_ERR_PARAM;
  if (enc->raw_type >= 17 && enc->raw_type <= 20) return VOG_JPG_ERR_UNSUPPORTED;
  if (NeedsThreePlanes(enc->raw_type) && (!planes[1] || !planes[2])) return VOG_JPG_ERR_PARAM;
  if (*lines <= 0 || *start_line < 0) return VOG_JPG_ERR_PARAM;
  if (enc->writer.status) return enc->writer.status;
  uint32_t result = ClampLines(enc, lines);
  if (result) return result;
  // With a known height, a call after the last row succeeds with a count of 0. This test must stay
  // ahead of the next one, which would otherwise report such a call as an error.
  if (*lines == 0) return VOG_JPG_OK;
  // After a call that ended inside an MCU row, or after the trailer, more
  // rows cannot join the image.
  if (enc->ended_partial || enc->trailer_written) return VOG_JPG_ERR_PARAM;
  if (IsRowInterleaved(enc->raw_type) && (*lines & 1)) return VOG_JPG_ERR_PARAM;
  // When headers were not requested at creation, the first rows trigger them. From then on the
  // image size, sampling, restart interval and table rotation can no longer be changed.
  if (!enc->headers_written) {
    result = WriteHeaders(enc);
    if (result) return result;
  }
  result = BindRows(enc, planes, pitches, *start_line);
  if (result) return result;
  result = EncodeRows(enc, *lines);
  // The thumbnail rows move on even when encoding failed; the encoding result is still what the
  // caller gets.
  AdvanceThumbnailRows(enc, *lines);
  return result;
}

// After a stream failure just the bytes the stream accepted count. Otherwise the size is the bit
// position in whole bytes, so 83 bits would give 10.
MDWord FinishSize(const JpgEncoder* enc) {
  const JpgEncWriter& w = enc->writer;
  if (w.status) return static_cast<MDWord>(w.flushed);
  return static_cast<MDWord>((WriterBitPosition(&w)) / 8);
}

// Shared body of both creation calls. It checks the parameters before allocating anything, then
// builds the encoder and hands it out only when every stage has succeeded; on failure the caller's
// handle stays null.
MDWord Create(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderParam* pParam, bool chroma_rounded_down) {
  if (!phEncoder || !pParam) return VOG_JPG_ERR_PARAM;
  *phEncoder = nullptr;
  const VOG_JpgEncoderParam p = *pParam;
  if (p.dwRawType >= VOG_JPG_RAW_TYPE_COUNT) return VOG_JPG_ERR_PARAM;
  uint32_t result = CheckImageSize(p.dwRawType, p.lWidth, p.lHeight, chroma_rounded_down);
  if (result) return result;
  // A null stream handle is acceptable when the caller supplies its own stream callback.
  if (!p.hStream && !p.fnStreamIO) return VOG_JPG_ERR_PARAM;
  const uint32_t buffer_size = p.dwDstIOBuffSize ? p.dwDstIOBuffSize : kDefaultBufferSize;
  if (buffer_size > kMaxBufferSize) return VOG_JPG_ERR_PARAM;

  const uint32_t layer = jpg_layer_tbl[p.dwRawType];
  uint32_t sampling = p.dwSamplingType;
  // Packed 4:2:2 keeps a requested type of 0 or 1 and lowers anything higher to 1, so 3 becomes 1.
  // The other YCbCr types ignore the request and take the sampling their raw type dictates.
  if (IsPacked422(p.dwRawType)) {
    sampling = sampling > 1 ? 1 : sampling;
  } else if (layer == kLayerYCbCr) {
    sampling = jpg_yuv_tbl[p.dwRawType];
  }
  if (sampling > 4) return VOG_JPG_ERR_PARAM;
  if (p.dwRawType == 23 && sampling != VOG_JPG_SAMPLING_YUV420) return VOG_JPG_ERR_UNSUPPORTED;

  MVoid** slots = nullptr;
  // The slot array exists only alongside a caller's allocator. It comes from MMemAlloc because it
  // must be there before the first call through that allocator, and it starts zeroed.
  if (p.fnMemAlloc) {
    slots = static_cast<MVoid**>(MMemAlloc(nullptr, JPG_MEM_SLOT_COUNT * sizeof(MVoid*)));
    if (!slots) return VOG_JPG_ERR_NOMEM;
    std::memset(slots, 0, JPG_MEM_SLOT_COUNT * sizeof(MVoid*));
  }
  void* raw = JpgMemAlloc(sizeof(JpgEncoder), p.fnMemAlloc, slots, p.pMemUserData);
  if (!raw) {
    if (slots) MMemFree(nullptr, slots);
    return VOG_JPG_ERR_NOMEM;
  }
  // Zeroed storage makes every owned pointer null and every flag false, which is what lets any
  // later failure go straight to ReleaseEncoder.
  std::memset(raw, 0, sizeof(JpgEncoder));
  JpgEncoder* enc = new (raw) JpgEncoder();
  enc->mem_alloc = p.fnMemAlloc;
  enc->mem_free = p.fnMemFree;
  enc->mem_user = p.pMemUserData;
  enc->mem_slots = slots;
  enc->width = p.lWidth;
  enc->height = p.lHeight;
  enc->height_unknown = p.lHeight == 0;
  enc->raw_type = p.dwRawType;
  enc->layer = layer;
  enc->chroma_rounded_down = chroma_rounded_down;
  enc->sampling = sampling;
  enc->write_header_at_create = p.bWriteHeaderAtCreate != 0;
  // Zero would mean a reduced picture at full scale, so "off" has to be set explicitly.
  enc->thumb_scale = -1;
  enc->quality = 0;
  const uint32_t cpu = zul::CpuFeaturesEnabled();
  enc->kernels = SelectKernels(cpu);
  SelectThumbnailTransforms(enc, cpu);
  for (int i = 0; i < kMaxComponents; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.id = i + 1;
    c.index = i;
    // The first component uses table 0 of each kind and the other two share table 1.
    c.quant_table = c.dc_table = c.ac_table = i == 0 ? 0 : 1;
  }
  // From here on a failure is carried in result and not returned at once. Each later stage is
  // skipped once it is set, and the single exit below frees whatever was allocated.
  result = SetupComponents(enc);

  JpgEncWriter* w = &enc->writer;
  w->stream_io = p.fnStreamIO;
  w->kernels = &enc->kernels;
  w->size = buffer_size;
  if (!result) {
    // The margin lies on top of the nominal size: the default 4096 bytes become an allocation of
    // 5120, while the writer's size field stays at 4096.
    w->buffer = static_cast<uint8_t*>(Allocate(enc, static_cast<size_t>(buffer_size) + kWriterMargin));
    if (!w->buffer) result = VOG_JPG_ERR_NOMEM;
  }
  if (!result) {
    WriterStart(w, p.hStream);
    SetQuality(enc, kDefaultQuality);
    result = InstallStandardHuffman(enc);
  }
  if (!result && enc->write_header_at_create) {
    result = WriteHeaders(enc);
    if (!result) result = JpgHufFlush(w);
  }
  if (result) {
    ReleaseEncoder(enc);
    return result;
  }
  *phEncoder = enc;
  return VOG_JPG_OK;
}

}  // namespace

MDWord CreateChromaRoundedDown(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderParam* pParam) {
  return Create(phEncoder, pParam, true);
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord vogJpgEncoderCreate(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderParam* pParam) {
  return Create(phEncoder, pParam, false);
}

// Frees the encoder whatever the result, so the handle is dead even when an error comes back. An
// image whose headers were deferred and whose trailer is still due is finished here; with headers
// written at creation, the caller has to finish it through the FINISH property or a
// default-scanlines call.
ZUL_CAPI MDWord vogJpgEncoderDestroy(VOG_JpgEncoderHandle hEncoder) {
  if (!hEncoder) return VOG_JPG_ERR_PARAM;
  JpgEncoder* enc = static_cast<JpgEncoder*>(hEncoder);
  uint32_t result = VOG_JPG_OK;
  if (enc->headers_written && !enc->write_header_at_create && !enc->trailer_written) {
    result = WriteTrailer(enc);
  }
  // A stream failure stays reported to the end.
  if (!result) result = enc->writer.status;
  ReleaseEncoder(enc);
  return result;
}

// Dispatches a property to its setter. A null value is refused for every id, so clearing the
// application data also needs a non-null pointer with size 0. Unknown ids are ignored and report
// success.
ZUL_CAPI MDWord vogJpgEncoderSetProp(VOG_JpgEncoderHandle hEncoder, MDWord dwPropID, MVoid* pValue, MDWord lSize) {
  if (!hEncoder || !pValue) return VOG_JPG_ERR_PARAM;
  JpgEncoder* enc = static_cast<JpgEncoder*>(hEncoder);
  int32_t word = 0;
  uint32_t result;
  switch (dwPropID) {
    case VX_JPG_ENCODER_PROP_QUALITY:
      std::memcpy(&word, pValue, 4);
      return SetQualityProp(enc, word);
    case VX_JPG_ENCODER_PROP_APP_DATA:
      return SetAppData(enc, pValue, lSize);
    case VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK: {
      if (lSize != sizeof(VOG_JpgEncoderProgress)) return VOG_JPG_ERR_PARAM;
      VOG_JpgEncoderProgress progress;
      std::memcpy(&progress, pValue, sizeof progress);
      enc->progress = progress.fnProgress;
      enc->progress_user = progress.pUserData;
      return VOG_JPG_OK;
    }
    case VX_JPG_ENCODER_PROP_THUMB_SCALE:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      return SetThumbScale(enc, word);
    case VX_JPG_ENCODER_PROP_THUMB_BUFFER: {
      if (lSize != sizeof(VOG_JpgMCUBuffers)) return VOG_JPG_ERR_PARAM;
      return JpgSetThumbnailBuffer(enc, static_cast<const VOG_JpgMCUBuffers*>(pValue));
    }
    case VX_JPG_ENCODER_PROP_IMG_SIZE: {
      if (lSize != sizeof(VOG_JpgEncoderSize)) return VOG_JPG_ERR_PARAM;
      VOG_JpgEncoderSize size;
      std::memcpy(&size, pValue, sizeof size);
      return SetImageSize(enc, size);
    }
    case VX_JPG_ENCODER_PROP_RESTART_INTERVAL:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      // The interval is a 16-bit field of the DRI segment.
      if (enc->headers_written || word < 0 || word > 65535) return VOG_JPG_ERR_PARAM;
      // Attachable data carries no restart markers.
      if (word != 0 && enc->record && enc->record->enabled) return VOG_JPG_ERR_PARAM;
      // The countdown restarts together with the interval, so the first marker is counted from the
      // full new value.
      enc->writer.restart_interval = word;
      enc->writer.restart_countdown = word;
      return VOG_JPG_OK;
    case VX_JPG_ENCODER_PROP_SUBSAMPLING:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      return SetSubsampling(enc, word);
    case VX_JPG_ENCODER_PROP_BUFFER_SIZE:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      // Anything below 1 becomes 0 before the cast, so a negative size cannot turn into a huge
      // unsigned one.
      return JpgEncResizeHuffBuffer(enc, static_cast<MDWord>(word < 1 ? 0 : word));
    case VX_JPG_ENCODER_PROP_ROTATE_DQT:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      return RotateQuantTables(enc, word);
    case VX_JPG_ENCODER_PROP_QUALITY_MODE:
      if ((result = ReadWord(pValue, lSize, &word))) return result;
      if (word != 0 && word != 1) return VOG_JPG_ERR_PARAM;
      enc->fdct_mode = static_cast<uint32_t>(word);
      return VOG_JPG_OK;
    case VX_JPG_ENCODER_PROP_INDEX_INTERVAL:
    case VX_JPG_ENCODER_PROP_INDEX_MEMSIZE:
    case VX_JPG_ENCODER_PROP_ATTACHER:
      // The index and the attachment record start with the first MCU.
      if (McuCoded(enc)) return VOG_JPG_ERR_PARAM;
      return SetTranscodeProp(enc, dwPropID, pValue, lSize);
    case VX_JPG_ENCODER_PROP_REWRITE_SIZE: {
      if (lSize != sizeof(VOG_JpgEncoderSize)) return VOG_JPG_ERR_PARAM;
      VOG_JpgEncoderSize size;
      std::memcpy(&size, pValue, sizeof size);
      // The range is the one used at creation, without the parity rules for packed or
      // row-interleaved input. A height of 0 passes here too.
      if (size.lWidth < 1 || size.lWidth > kMaxDimension || size.lHeight < 0 || size.lHeight > kMaxDimension) {
        return VOG_JPG_ERR_PARAM;
      }
      return JpgEncReWriteImageSize(enc, size.lWidth, size.lHeight);
    }
    default:
      return VOG_JPG_OK;
  }
}

// Reads a property into the caller's buffer. Unknown ids succeed and leave the buffer untouched.
ZUL_CAPI MDWord vogJpgEncoderGetProp(VOG_JpgEncoderHandle hEncoder, MDWord dwPropID, MVoid* pValue, MDWord lSize) {
  if (!hEncoder || !pValue) return VOG_JPG_ERR_PARAM;
  JpgEncoder* enc = static_cast<JpgEncoder*>(hEncoder);
  switch (dwPropID) {
    case VX_JPG_ENCODER_PROP_QUALITY:
      if (lSize != 4) return VOG_JPG_ERR_PARAM;
      std::memcpy(pValue, &enc->quality, 4);
      return VOG_JPG_OK;
    case VX_JPG_ENCODER_PROP_THUMB_SIZE: {
      if (lSize != sizeof(VOG_JpgEncoderSize)) return VOG_JPG_ERR_PARAM;
      if (enc->thumb_scale < 0) return VOG_JPG_ERR_PARAM;
      // The size is computed afresh on each query, so it follows later changes of image size,
      // sampling or scale.
      ThumbnailSize(enc, &enc->thumb_width, &enc->thumb_height);
      const VOG_JpgEncoderSize size = {enc->thumb_width, enc->thumb_height};
      std::memcpy(pValue, &size, sizeof size);
      return VOG_JPG_OK;
    }
    case VX_JPG_ENCODER_PROP_QUALITY_MODE: {
      if (lSize != 4) return VOG_JPG_ERR_PARAM;
      const int32_t mode = static_cast<int32_t>(enc->fdct_mode);
      std::memcpy(pValue, &mode, 4);
      return VOG_JPG_OK;
    }
    case VX_JPG_ENCODER_PROP_INDEX:
      return GetIndexProp(enc, pValue, lSize);
    case VX_JPG_ENCODER_PROP_FINISH: {
      if (lSize != 4) return VOG_JPG_ERR_PARAM;
      // Reading this property has an effect: it writes the trailer. The size is taken afterwards
      // so that it includes the trailer, and it is delivered even when writing failed.
      const uint32_t result = WriteTrailer(enc);
      const MDWord size = FinishSize(enc);
      std::memcpy(pValue, &size, 4);
      return result;
    }
    default:
      return VOG_JPG_OK;
  }
}

ZUL_CAPI MDWord vogJpgEncoderScanlines(VOG_JpgEncoderHandle hEncoder, MByte* pImg[3], MLong lPitch[3],
                                      MLong* plStartLine, MLong* plLines) {
  if (!hEncoder) return VOG_JPG_ERR_PARAM;
  return Scanlines(static_cast<JpgEncoder*>(hEncoder), pImg, lPitch, plStartLine, plLines);
}

// Encodes one batch of rows as an image of its own on a new stream, reusing the encoder's settings
// and tables, and closes it in the same call.
ZUL_CAPI MDWord vogJpgEncoderDefaultScanlines(VOG_JpgEncoderHandle hEncoder, MByte* pImg[3], MLong lPitch[3],
                                             MLong* plStartLine, MLong* plLines, MHandle hNewStream) {
  if (!hEncoder || !hNewStream) return VOG_JPG_ERR_PARAM;
  JpgEncoder* enc = static_cast<JpgEncoder*>(hEncoder);
  JpgEncWriter* w = &enc->writer;
  // A new image on a new stream: position, restart state and predictors
  // start over; the once-per-encoder header and trailer flags stay.
  WriterStart(w, hNewStream);
  enc->sof_in_stream = false;
  enc->mcu_column = 0;
  enc->mcu_row = 0;
  enc->rows_done = 0;
  enc->ended_partial = false;
  // The height counted for the previous image must not add to this one, so counting restarts at 0
  // and the MCU counts are derived again.
  if (enc->height_unknown) {
    enc->height = 0;
    ComputeGeometry(enc);
  }
  for (int i = 0; i < kMaxComponents; ++i) {
    // DC values are coded as differences from the previous block, so a new image has to start from
    // a predictor of 0.
    enc->components[i].dc_predictor = 0;
    enc->components[i].thumb_row = 0;
  }
  w->restart_number = 0;
  w->restart_countdown = w->restart_interval;
  // Scanlines refuses rows once the trailer is written, so the flag is cleared for this call. The
  // old state is remembered because it decides how the stream ends below.
  const bool trailer_before = enc->trailer_written;
  enc->trailer_written = false;
  uint32_t result = VOG_JPG_OK;
  // Headers are repeated on the new stream only for encoders that write them at creation.
  // Otherwise Scanlines writes them if they have never been written, and later streams get none.
  if (enc->headers_written && enc->write_header_at_create) result = WriteHeaders(enc);
  if (!result) result = Scanlines(enc, pImg, lPitch, plStartLine, plLines);
  uint32_t end;
  // If an earlier stream already received the trailer, this one ends with the padded entropy-coded
  // data and a flush; otherwise the trailer is written here. Either ending runs even when encoding
  // failed.
  if (trailer_before) {
    WriterAlignToByte(w);
    end = JpgHufFlush(w);
    JpgStreamFlush(w->stream, w->stream_io);
    enc->trailer_written = true;
  } else {
    end = WriteTrailer(enc);
  }
  // An encoding error takes precedence over one met while closing the stream.
  return result ? result : end;
}
