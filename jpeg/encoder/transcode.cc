// Transcoding encoders: creation from a decoder's frame and tables or from
// another encoder, the Huffman tables by table mode, the stream source and
// its release hook, and the MCU-writing entry point over the four layers:
// the source's entropy-coded data re-coded block by block, quantised
// coefficient blocks, YCbCr samples and RGB565 pixels.
#include <cstring>

#include "jpeg/encoder/transcode_internal.h"

namespace zul::jpeg::enc {
namespace {

// The mode values double as a range: callers reject anything above kModeReduced, so it must stay
// the largest. kModeSource takes its tables from a decoder or another encoder, the other two go
// through InstallModeTables.
constexpr uint32_t kModeStandard = 0;
constexpr uint32_t kModeSource = 1;
constexpr uint32_t kModeReduced = 2;

// Encoder raw type by the decoder's sampling type 0..4.
constexpr uint32_t kRawTypeBySampling[5] = {1, 2, 3, 4, 0};

// Rounds up for a >= 0 and b > 0: CeilDiv(101, 2) = 102 / 2 = 51.
inline int32_t CeilDiv(int32_t a, int32_t b) { return (a + b - 1) / b; }

// 0xC2 marks a progressive frame, whose coefficients are spread over several scans. Such data
// cannot be re-coded one complete block at a time.
bool IsSingleScan(const JpgDecContext* dec) {
  return dec->scan_mode == zul::jpeg::dec::kScanSingle && dec->frame_marker != 0xC2;
}

// The source record of the release hook.
JpgEncSource* SourceOf(JpgDecReleaseHook* hook) { return reinterpret_cast<JpgEncSource*>(hook); }

void ReleaseFromDecoder(JpgDecReleaseHook* hook) {
  // The decoder goes: the encoder finishes its file and goes first.
  JpgEncSource* source = SourceOf(hook);
  // Cleared before the destroy call, so that nothing reached from there finds the departing
  // decoder through this record. The record itself is not touched after the call.
  source->decoder = nullptr;
  vogJpgEncoderDestroy(source->encoder);
}

// Component layout copied from the given identifiers and factors; the MCU
// blocks follow in component order.
void SetLayout(JpgEncoder* enc, int32_t count, const int32_t* ids, const int32_t* h, const int32_t* v) {
  enc->component_count = count;
  // The maxima restart at 1 instead of keeping their old values, so a layout with smaller factors
  // also lowers them. LayoutBlocks runs last, once factors and maxima are final.
  enc->h_max = enc->v_max = 1;
  for (int i = 0; i < count; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.id = ids[i];
    c.h = h[i];
    c.v = v[i];
    if (c.h > enc->h_max) enc->h_max = c.h;
    if (c.v > enc->v_max) enc->v_max = c.v;
  }
  LayoutBlocks(enc);
}

// Clearing built makes BuildSelectedTables generate the codes again. Clearing pending drops tables
// that no component of the new selection uses.
void ResetHuffSpecs(JpgEncoder* enc) {
  for (int t = 0; t < 4; ++t) {
    enc->dc_spec[t].built = enc->dc_spec[t].pending = false;
    enc->ac_spec[t].built = enc->ac_spec[t].pending = false;
  }
}

// Builds and marks for writing every specification a component selects.
uint32_t BuildSelectedTables(JpgEncoder* enc, bool tolerate_repeats) {
  // The built flag lets components share a table: when the second and third both select table 1,
  // the third finds it built and skips it. Callers must therefore clear built after changing a
  // specification, or the old codes stay in the writer. On failure, tables built earlier in the
  // loop keep their flags.
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    JpgEncHuffSpec* dc = &enc->dc_spec[c.dc_table & 3];
    JpgEncHuffSpec* ac = &enc->ac_spec[c.ac_table & 3];
    if (!dc->built) {
      if (!BuildHuffmanCodes(*dc, enc->writer.dc[c.dc_table & 3], tolerate_repeats)) return VOG_JPG_ERR_BAD_DATA;
      dc->built = dc->pending = true;
    }
    if (!ac->built) {
      if (!BuildHuffmanCodes(*ac, enc->writer.ac[c.ac_table & 3], tolerate_repeats)) return VOG_JPG_ERR_BAD_DATA;
      // The entries are derived from the codes generated just above, so this has to follow
      // BuildHuffmanCodes.
      BuildAcEntries(enc->writer.ac[c.ac_table & 3], enc->writer.ac_entries[c.ac_table & 3]);
      ac->built = ac->pending = true;
    }
  }
  return VOG_JPG_OK;
}

// Table modes 0 and 2: Annex K DC tables, Annex K or reduced AC tables;
// luminance tables for the first component, chrominance for the others.
uint32_t InstallModeTables(JpgEncoder* enc, uint32_t mode) {
  for (int i = 0; i < enc->component_count; ++i) {
    JpgEncComponent& c = enc->components[i];
    c.dc_table = c.ac_table = i == 0 ? 0 : 1;
  }
  // The selections above may point at specifications built for another mode; without the reset
  // BuildSelectedTables would skip them.
  ResetHuffSpecs(enc);
  if (mode == kModeStandard) return InstallStandardHuffman(enc);
  LoadHuffSpec(&enc->dc_spec[0], jpg_bits_dc_luminance, jpg_val_dc_luminance);
  LoadHuffSpec(&enc->dc_spec[1], jpg_bits_dc_chrominance, jpg_val_dc_chrominance);
  LoadHuffSpec(&enc->ac_spec[0], jpg_bits_ac_luminance_clip, jpg_val_ac_luminance_clip);
  LoadHuffSpec(&enc->ac_spec[1], jpg_bits_ac_chrominance_clip, jpg_val_ac_chrominance_clip);
  return BuildSelectedTables(enc, false);
}

// A decoder's table definition (counts at 1..16, symbols from 17).
void LoadDecoderSpec(JpgEncHuffSpec* spec, const uint8_t* definition) {
  LoadHuffSpec(spec, definition, definition + 17);
}

// Accepts steps 1 to 255 and writes *error only when it returns false, so the caller's initial
// value survives a good table.
bool QuantValid(uint16_t q, uint32_t* error) {
  if (q > 255) {
    *error = VOG_JPG_ERR_UNSUPPORTED;  // a 16-bit table has no baseline form
    return false;
  }
  if (q == 0) {
    *error = VOG_JPG_ERR_BAD_DATA;
    return false;
  }
  return true;
}

// Runs before anything is allocated. The two sampling checks leave only values below
// VOG_JPG_SAMPLING_OTHER, which CreateFromDecoder then uses as an index into kRawTypeBySampling.
uint32_t CheckDecoder(const JpgDecContext* dec, uint32_t mode) {
  if (mode > kModeReduced) return VOG_JPG_ERR_PARAM;
  if (dec->sampling == VOG_JPG_SAMPLING_OTHER) return VOG_JPG_ERR_PARAM;
  if (dec->sampling > VOG_JPG_SAMPLING_OTHER) return VOG_JPG_ERR_UNSUPPORTED;
  if (dec->ncomp != 1 && dec->ncomp != 3) return VOG_JPG_ERR_UNSUPPORTED;
  if (dec->height == 0 || dec->rgb) return VOG_JPG_ERR_UNSUPPORTED;
  if (dec->blocks_per_mcu > static_cast<uint32_t>(kMaxBlocksPerMcu)) return VOG_JPG_ERR_UNSUPPORTED;
  // A JPEG file may redefine its Huffman tables between scans, so one set of definitions describes
  // the whole picture only when there is a single scan.
  if (mode == kModeSource && !IsSingleScan(dec)) return VOG_JPG_ERR_UNSUPPORTED;
  uint32_t error = VOG_JPG_OK;
  for (uint32_t i = 0; i < dec->ncomp; ++i) {
    // Only tables that a component selects are checked. An unused slot may hold zeros without
    // causing a refusal, although CreateFromDecoder copies all four.
    const uint16_t* q = dec->quant_raw + 64 * (dec->components[i].quant_sel & 3);
    for (int k = 0; k < 64; ++k) {
      if (!QuantValid(q[k], &error)) return error;
    }
  }
  return VOG_JPG_OK;
}

// The source's Huffman specifications and selections (table mode 1).
uint32_t InstallDecoderTables(JpgEncoder* enc, const JpgDecContext* dec) {
  // Two components may select the same table; it is then loaded twice with the same data. That
  // does no harm because codes are built only after the loop, when every specification is in
  // place.
  ResetHuffSpecs(enc);
  for (uint32_t i = 0; i < dec->ncomp; ++i) {
    const JpgDecComponent& d = dec->components[i];
    JpgEncComponent& c = enc->components[i];
    c.dc_table = static_cast<int32_t>(d.dc_sel & 3);
    c.ac_table = static_cast<int32_t>(d.ac_sel & 3);
    LoadDecoderSpec(&enc->dc_spec[c.dc_table], dec->dc_defs + zul::jpeg::dec::kHuffDefinitionBytes * c.dc_table);
    LoadDecoderSpec(&enc->ac_spec[c.ac_table], dec->ac_defs + zul::jpeg::dec::kHuffDefinitionBytes * c.ac_table);
  }
  return BuildSelectedTables(enc, true);
}

// A created encoder loses its registration and goes.
uint32_t Abandon(JpgEncoder* enc, uint32_t result) {
  // Handing the result back lets callers write "return Abandon(enc, result)". Their output handle
  // is still null then, as it is set only on success.
  vogJpgEncoderDestroy(enc);
  return result;
}

// ---- Writing MCUs ----

int64_t McusLeft(const JpgEncoder* enc) {
  // Computed in 64 bits, since a product of two 32-bit counts can overflow. With 10 MCUs per row,
  // 5 rows and the position at row 2, column 3, 50 - 23 = 27 are left.
  return static_cast<int64_t>(enc->mcus_per_row) * enc->mcu_rows -
         (static_cast<int64_t>(enc->mcu_row) * enc->mcus_per_row + enc->mcu_column);
}

// MCU rows a run of `count` MCUs from the current one touches.
int64_t RowsSpanned(const JpgEncoder* enc, int64_t count) {
  // With 10 MCUs per row and the position at column 7, 3 MCUs give (7 + 3 - 1) / 10 + 1 = 1 row,
  // and 5 MCUs give 11 / 10 + 1 = 2.
  if (count <= 0) return 0;
  return (enc->mcu_column + count - 1) / enc->mcus_per_row + 1;
}

// MCUs the widest row of the run holds (all of them for one row).
int64_t RowWidth(const JpgEncoder* enc, int64_t count) {
  // Once a run crosses a row end the full row width is taken, as an upper bound for the pitch
  // checks: 5 MCUs from column 7 of 10 count as 10.
  return RowsSpanned(enc, count) > 1 ? enc->mcus_per_row : count;
}

// The comparison is signed, so a zero or negative pitch fails whenever any bytes are needed.
bool PitchCovers(MLong pitch, int64_t bytes) { return static_cast<int64_t>(pitch) >= bytes; }

// The frame and tables the source decoder's data was coded with: layer 0
// copies coefficients, so nothing may have changed them.
bool FrameIsSource(const JpgEncoder* enc, const JpgDecContext* dec) {
  if (static_cast<uint32_t>(enc->width) != dec->width || static_cast<uint32_t>(enc->height) != dec->height)
    return false;
  if (static_cast<uint32_t>(enc->component_count) != dec->ncomp) return false;
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    const JpgDecComponent& d = dec->components[i];
    if (static_cast<uint32_t>(c.h) != d.h || static_cast<uint32_t>(c.v) != d.v) return false;
    // Compares table contents, not selector numbers: the encoder may keep an equal table in
    // another slot, and the coefficients still mean the same.
    if (std::memcmp(enc->quant[c.quant_table & 3], dec->quant_raw + 64 * (d.quant_sel & 3), 64 * sizeof(uint16_t)))
      return false;
  }
  return true;
}

// For this layer pBuffers carries the decoder handle instead of planes, and it must be the decoder
// attached to this encoder.
uint32_t CheckStreamRequest(JpgEncoder* enc, const VOG_JpgMCURequest* req) {
  JpgEncSource* source = enc->source;
  if (!source || !source->decoder || req->pBuffers != source->decoder) return VOG_JPG_ERR_PARAM;
  const JpgDecContext* dec = source->decoder;
  if (!IsSingleScan(dec) || !FrameIsSource(enc, dec)) return VOG_JPG_ERR_UNSUPPORTED;
  if (dec->state != zul::jpeg::dec::kStateScanHeader && dec->state != zul::jpeg::dec::kStateDecoding)
    return VOG_JPG_ERR_BAD_DATA;
  // Entropy-coded data can only be read in sequence, so both sides must stand at the same MCU.
  // StreamMcu advances the decoder's position and WriteMcus the encoder's, which keeps them in
  // step between calls.
  if (dec->mcu_col != static_cast<uint32_t>(enc->mcu_column) || dec->mcu_row != static_cast<uint32_t>(enc->mcu_row))
    return VOG_JPG_ERR_BAD_DATA;
  return VOG_JPG_OK;
}

uint32_t CheckCoefRequest(JpgEncoder* enc, const VOG_JpgMCUBuffers* b, int64_t count) {
  if (!b || !b->ppPlanes || !b->plPitches || !b->ppPlanes[0]) return VOG_JPG_ERR_PARAM;
  // All blocks of an MCU lie one after another in plane 0, two bytes per coefficient. Ten MCUs of
  // 6 blocks with 64 coefficients need 10 * 6 * 64 * 2 = 7680 bytes. A run within one row never
  // steps by the pitch, so its pitch is not checked.
  const int64_t row_bytes = RowWidth(enc, count) * enc->blocks_per_mcu * kBlockSize * 2;
  if (RowsSpanned(enc, count) > 1 && !PitchCovers(b->plPitches[0], row_bytes)) return VOG_JPG_ERR_PARAM;
  return VOG_JPG_OK;
}

bool BindsYCbCr(uint32_t raw_type) {
  return raw_type <= 4 || raw_type == 7 || raw_type == 11 || raw_type == 21 || raw_type == 22;
}

// The raw type set on the encoder, not the request, decides how the planes are read. The layer
// must match it: YCbCr needs a type from BindsYCbCr, and RGB565 is taken for type 23 alone.
uint32_t CheckSampleRequest(JpgEncoder* enc, uint32_t layer, const VOG_JpgMCUBuffers* b, int64_t count) {
  const uint32_t t = enc->raw_type;
  if (layer == kLayerYCbCr ? !BindsYCbCr(t) : t != 23) return VOG_JPG_ERR_UNSUPPORTED;
  if (!b || !b->ppPlanes || !b->plPitches || !b->ppPlanes[0]) return VOG_JPG_ERR_PARAM;
  const bool three = (t >= 1 && t <= 4) || t == 21 || t == 22;
  if (three && (!b->ppPlanes[1] || !b->ppPlanes[2])) return VOG_JPG_ERR_PARAM;
  if (RowsSpanned(enc, count) <= 1) return VOG_JPG_OK;
  // A row is read up to the picture's right edge at most.
  const int64_t mcus = RowWidth(enc, count);
  // jpg_yccrun_tbl holds three entries per raw type, one per component, giving the byte distance
  // between neighbouring samples. RGB565 uses two bytes per pixel.
  const int64_t step0 = layer == kLayerRgb ? 2 : jpg_yccrun_tbl[3 * t];
  // The last MCU may reach past the picture. With a width of 100 and 7 MCUs of 16 pixels, 112 is
  // cut to 100, so a tightly packed buffer is accepted.
  const int64_t pixels = mcus * enc->mcu_width < enc->width ? mcus * enc->mcu_width : enc->width;
  if (!PitchCovers(b->plPitches[0], pixels * step0)) return VOG_JPG_ERR_PARAM;
  if (three) {
    for (int i = 1; i < 3; ++i) {
      const JpgEncComponent& c = enc->components[i];
      // The component's own width, rounded up: a 101 pixel picture with h = 1 and h_max = 2 has 51
      // samples per row. Seven MCUs would hold 56, so 51 bytes are enough.
      const int64_t width = CeilDiv(enc->width * c.h, enc->h_max);
      const int64_t samples = mcus * 8 * c.h;
      if (!PitchCovers(b->plPitches[i], samples < width ? samples : width)) return VOG_JPG_ERR_PARAM;
    }
  }
  return VOG_JPG_OK;
}

// Called before each source MCU. An interval of zero means the source has no restart markers;
// otherwise a countdown of zero means one is due now. The decrement accounts for the MCU about to
// be read.
uint32_t SourceRestart(JpgDecContext* dec) {
  JpgHufReader* r = dec->reader;
  if (!r->restart_interval) return VOG_JPG_OK;
  uint32_t result = VOG_JPG_OK;
  if (r->restart_countdown == 0) result = r->restart(dec);
  --r->restart_countdown;
  return result;
}

// One MCU of the stream source: every block decoded into its place in the
// frame MCU (the scan may list the components in another order), then coded
// in frame order. Blocks lost to a marker in the data stay zero (mid-grey).
uint32_t StreamMcu(JpgEncoder* enc) {
  JpgEncSource* source = enc->source;
  JpgDecContext* dec = source->decoder;
  JpgHufReader* r = dec->reader;
  // Output and source keep separate restart intervals and countdowns, so a marker on one side does
  // not require one on the other.
  uint32_t result = RestartBeforeMcu(enc);
  if (result) return result;
  result = SourceRestart(dec);
  if (result) return result;
  int16_t* mcu = source->mcu;
  // Cleared for every MCU, so coefficients of the previous one cannot remain where the decoder
  // writes nothing.
  std::memset(mcu, 0, sizeof(int16_t) * kBlockSize * static_cast<size_t>(enc->blocks_per_mcu));
  // The decoder may be set to stop at fewer coefficients; re-coding needs all 64, so the limit is
  // raised to index 63 for this MCU. Errors inside the loop use break, not return, so that the old
  // limit is always put back.
  const int32_t saved = r->coef_limit;
  r->coef_limit = 63;
  uint32_t local = 0;
  for (uint32_t b = 0; b < dec->scan_blocks; ++b) {
    // local numbers the blocks within one component and restarts when the component changes:
    // block_comp 0,0,0,0,1,2 gives local 0,1,2,3,0,0. Adding first_block yields the place in frame
    // order, whatever order the scan uses.
    if (b > 0 && dec->block_comp[b] != dec->block_comp[b - 1]) local = 0;
    JpgDecComponent* c = dec->scan_comp[dec->block_comp[b]];
    int16_t* dst = mcu + kBlockSize * (c->first_block + local);
    ++local;
    // A marker already pending means the loss began with an earlier block. The flag is raised only
    // at the block where the marker appears, and SourceLost reports it afterwards.
    const bool lost_before = r->pending_marker != 0;
    result = dec->block(r, dst, c);
    if (result) break;
    if (r->pending_marker) {
      if (!lost_before) source->lost = true;
      std::memset(dst, 0, sizeof(int16_t) * kBlockSize);
    }
  }
  r->coef_limit = saved;
  if (result) return result;
  // Coding starts only when the whole MCU is decoded: a block needed first may come later in the
  // scan, and a decoding error leaves none of this MCU's blocks in the output.
  for (int b = 0; b < enc->blocks_per_mcu; ++b) {
    result = CodeBlock(enc, &enc->components[enc->block_component[b]], mcu + kBlockSize * b);
    if (result) return result;
  }
  // The decoder's position is moved here because its blocks are read directly. CheckStreamRequest
  // compares this position with the encoder's on the next request.
  if (++dec->mcu_col >= dec->scan_mcus_per_row) {
    dec->mcu_col = 0;
    ++dec->mcu_row;
  }
  return VOG_JPG_OK;
}

}  // namespace

// Changes the factors but not the number of components, so colour cannot become grey or the
// reverse. Everything derived from the MCU shape is then renewed: block layout, raw type, layer,
// record size and index.
uint32_t SetTranscodeSubsampling(JpgEncoder* enc, uint32_t sampling) {
  if (sampling > VOG_JPG_SAMPLING_GRAY) return VOG_JPG_ERR_PARAM;
  const int32_t count = sampling == VOG_JPG_SAMPLING_GRAY ? 1 : 3;
  if (count != enc->component_count) return VOG_JPG_ERR_PARAM;
  int32_t ids[kMaxComponents], h[kMaxComponents], v[kMaxComponents];
  // Chroma factors by sampling type; an MCU of 16x16 (8 or 12 blocks) keeps
  // its luma 2x2 for the half-width and half-height types.
  static const int32_t kLuma[5][2] = {{2, 2}, {2, 1}, {1, 2}, {1, 1}, {1, 1}};
  // Eight blocks are 4 luma plus 2 for each chroma component, twelve are 4 for each of three. A
  // 16x16 MCU with full chroma reduction has only 4 + 1 + 1 = 6 and does not count as square here.
  const bool square = enc->h_max == 2 && enc->v_max == 2 && enc->blocks_per_mcu >= 8;
  for (int i = 0; i < count; ++i) {
    ids[i] = enc->components[i].id;
    if (i == 0) {
      h[i] = square && (sampling == 1 || sampling == 2) ? 2 : kLuma[sampling][0];
      v[i] = square && (sampling == 1 || sampling == 2) ? 2 : kLuma[sampling][1];
    } else if (square && sampling == 1) {
      // Against 2x2 luma, chroma 1x2 is half as wide and equally high, the same ratio as 2x1 luma
      // with 1x1 chroma, but with 8 blocks in a 16x16 MCU.
      h[i] = 1, v[i] = 2;
    } else if (square && sampling == 2) {
      h[i] = 2, v[i] = 1;
    } else {
      h[i] = v[i] = 1;
    }
  }
  SetLayout(enc, count, ids, h, v);
  enc->sampling = sampling;
  enc->raw_type = kRawTypeBySampling[sampling];
  enc->layer = jpg_layer_tbl[enc->raw_type];
  // The bound plane sizes were computed from the old factors, so the thumbnail buffer has to be
  // bound again.
  enc->thumb_bound = false;
  // The record's size is its head plus a fixed amount per block, so it has to follow the new block
  // count.
  if (enc->record) {
    enc->record->blocks = enc->record->countdown = static_cast<uint32_t>(enc->blocks_per_mcu);
    enc->record->size = kRecordHead + kRecordBlockBytes * enc->record->blocks;
  }
  return RebuildIndex(enc);
}

// Swaps the horizontal and vertical factors, so 2x1 luma becomes 1x2. The values are gathered
// first because SetLayout overwrites the components. Picture size, sampling and raw type are not
// set here.
void TransposeLayout(JpgEncoder* enc) {
  int32_t ids[kMaxComponents], h[kMaxComponents], v[kMaxComponents];
  for (int i = 0; i < enc->component_count; ++i) {
    ids[i] = enc->components[i].id;
    h[i] = enc->components[i].v;
    v[i] = enc->components[i].h;
  }
  SetLayout(enc, enc->component_count, ids, h, v);
}

bool SourceLost(const JpgEncoder* enc) { return enc->source && enc->source->lost; }

// Creates the source record on first use and keeps it for later decoders. The hook sits on one
// decoder at a time: it is taken off the old one before going onto the new, and a repeated attach
// returns early so it is not added twice. A null dec detaches.
uint32_t AttachSource(JpgEncoder* enc, JpgDecContext* dec) {
  JpgEncSource* source = enc->source;
  if (!source) {
    source = static_cast<JpgEncSource*>(Allocate(enc, sizeof(JpgEncSource)));
    if (!source) return VOG_JPG_ERR_NOMEM;
    std::memset(source, 0, sizeof *source);
    // SourceOf casts the hook's address straight back to the record, so hook must remain the first
    // member of JpgEncSource.
    source->hook.release = ReleaseFromDecoder;
    source->encoder = enc;
    enc->source = source;
  }
  if (source->decoder == dec) return VOG_JPG_OK;
  if (source->decoder) zul::jpeg::dec::RemoveReleaseHook(source->decoder, &source->hook);
  source->decoder = dec;
  if (dec) zul::jpeg::dec::AddReleaseHook(dec, &source->hook);
  return VOG_JPG_OK;
}

uint32_t CreateFromDecoder(JpgEncoder** out, JpgDecContext* dec, MHandle stream, uint32_t mode,
                           JpgFnStreamIO stream_io) {
  *out = nullptr;
  uint32_t result = CheckDecoder(dec, mode);
  if (result) return result;
  uint32_t buffer = dec->reader->size;
  if (buffer > kMaxBufferSize) buffer = kMaxBufferSize;
  VOG_JpgEncoderParam p;
  std::memset(&p, 0, sizeof p);
  p.hStream = stream;
  p.lWidth = static_cast<MLong>(dec->width);
  p.lHeight = static_cast<MLong>(dec->height);
  p.dwDstIOBuffSize = buffer;
  p.dwRawType = kRawTypeBySampling[dec->sampling];
  p.dwSamplingType = dec->sampling;
  p.pMemUserData = dec->mem_user;
  p.fnMemAlloc = dec->mem_alloc;
  p.fnMemFree = dec->mem_free;
  p.fnStreamIO = stream_io;
  VOG_JpgEncoderHandle handle = nullptr;
  // Creation sets the encoder up from the sampling type alone. The steps below replace its layout,
  // quantisation and Huffman tables with those of the source.
  result = vogJpgEncoderCreate(&handle, &p);
  if (result) return result;
  JpgEncoder* enc = static_cast<JpgEncoder*>(handle);

  int32_t ids[kMaxComponents], h[kMaxComponents], v[kMaxComponents];
  for (uint32_t i = 0; i < dec->ncomp; ++i) {
    const JpgDecComponent& d = dec->components[i];
    ids[i] = static_cast<int32_t>(d.id);
    h[i] = static_cast<int32_t>(d.h);
    v[i] = static_cast<int32_t>(d.v);
    enc->components[i].quant_table = static_cast<int32_t>(d.quant_sel & 3);
  }
  // The source's actual factors are needed because one sampling type can have several layouts,
  // such as 2x1 luma with 1x1 chroma or 2x2 luma with 1x2 chroma.
  SetLayout(enc, static_cast<int32_t>(dec->ncomp), ids, h, v);
  for (int t = 0; t < 4; ++t) {
    std::memcpy(enc->quant[t], dec->quant_raw + 64 * t, 64 * sizeof(uint16_t));
    enc->quant_pending[t] = false;
  }
  // The selectors changed above, so each component's multiplier pointer is aimed at its new table.
  // BuildMultipliers follows the copy of the quantisation tables, from which the multipliers are
  // derived.
  for (int i = 0; i < enc->component_count; ++i) {
    enc->components[i].fdct_multipliers = enc->multipliers[enc->components[i].quant_table & 3];
  }
  BuildMultipliers(enc);
  // Not one of the quality rule's tables: any quality set rebuilds them.
  enc->quality = -1;
  enc->quality_class = 0;
  result = mode == kModeSource ? InstallDecoderTables(enc, dec) : InstallModeTables(enc, mode);
  if (result) return Abandon(enc, result);
  const uint32_t interval = zul::jpeg::dec::RestartInterval(dec);
  enc->writer.restart_interval = enc->writer.restart_countdown = static_cast<int32_t>(interval);
  // Attached after the tables are installed, so a failure there leaves no hook on the decoder.
  // Success also guarantees that enc->source is set for the next line.
  result = AttachSource(enc, dec);
  if (result) return Abandon(enc, result);
  enc->source->table_mode = mode;
  *out = enc;
  return VOG_JPG_OK;
}

// MCUs are written strictly in order: the request must name the encoder's current position, and
// its count may not run past the last MCU. All checks come before the headers, so a refused
// request writes nothing.
uint32_t WriteMcus(JpgEncoder* enc, VOG_JpgMCURequest* req) {
  if (!req) return VOG_JPG_ERR_PARAM;
  if (enc->trailer_written || enc->height_unknown || enc->height < 1) return VOG_JPG_ERR_PARAM;
  const uint32_t layer = req->dwLayer;
  if (layer > kLayerRgb) return VOG_JPG_ERR_PARAM;
  if (req->dwMCUColumn != static_cast<uint32_t>(enc->mcu_column) ||
      req->dwMCURow != static_cast<uint32_t>(enc->mcu_row))
    return VOG_JPG_ERR_BAD_DATA;
  const int64_t count = req->lCount;
  if (count < 0 || count > McusLeft(enc)) return VOG_JPG_ERR_PARAM;
  // An earlier output error is returned again for each later request, before anything more is
  // coded.
  if (enc->writer.status) return enc->writer.status;
  // For the stream layer pBuffers is really the decoder. The converted pointer is then left
  // unread.
  const auto* buffers = static_cast<const VOG_JpgMCUBuffers*>(req->pBuffers);
  uint32_t result;
  switch (layer) {
    case kLayerStream:
      result = CheckStreamRequest(enc, req);
      break;
    case kLayerCoef:
      result = CheckCoefRequest(enc, buffers, count);
      break;
    default:
      result = CheckSampleRequest(enc, layer, buffers, count);
      break;
  }
  if (result) return result;
  if (!enc->headers_written) {
    result = WriteHeaders(enc);
    if (result) return result;
  }
  // A request for zero MCUs still writes the headers if they are due, then flushes the writer.
  if (count == 0) return JpgHufFlush(&enc->writer);
  if (layer != kLayerStream) {
    // The requested layer replaces the encoder's own only while the rows are bound, and is
    // restored before the result is tested.
    const uint32_t saved_layer = enc->layer;
    enc->layer = layer;
    result = BindRows(enc, buffers->ppPlanes, buffers->plPitches, 0);
    enc->layer = saved_layer;
    if (result) return result;
  }
  // Position within the caller's buffers, as opposed to the picture. A run starting at column 7 of
  // 10 has its first MCU at rel_col 0; the fourth, at column 0 of the next picture row, is at
  // rel_col 0, rel_row 1.
  int32_t rel_col = 0, rel_row = 0;
  for (int64_t n = 0; n < count; ++n) {
    // Called before the MCU is coded and before the position moves, so the index sees the state at
    // the MCU's start. The decoder's own index hook is called at the same point below.
    if (enc->index) IndexUpdate(enc);
    switch (layer) {
      case kLayerStream:
        if (enc->source->decoder->idx_update) enc->source->decoder->idx_update(enc->source->decoder);
        result = StreamMcu(enc);
        break;
      case kLayerCoef:
        result = JpgEncCoefMCU(enc, rel_col, rel_row);
        break;
      case kLayerYCbCr:
        result = RestartBeforeMcu(enc);
        if (!result) result = CodeYCbCrMcuAt(enc, rel_col, rel_row, enc->mcu_column, enc->mcu_row);
        break;
      default:
        result = RestartBeforeMcu(enc);
        if (!result) result = CodeRgb565McuAt(enc, rel_col, rel_row, enc->mcu_column, enc->mcu_row);
        break;
    }
    // The position is not advanced for an MCU that failed, and rows_done keeps its value from
    // before the call.
    if (result) return result;
    ++rel_col;
    if (++enc->mcu_column >= enc->mcus_per_row) {
      enc->mcu_column = 0;
      ++enc->mcu_row;
      rel_col = 0;
      ++rel_row;
    }
  }
  // A started MCU row counts as whole: 2 full rows of height 16 plus some columns give 32 + 16 =
  // 48 lines, cut to 40 for a picture 40 lines high.
  enc->rows_done = enc->mcu_row * enc->mcu_height + (enc->mcu_column ? enc->mcu_height : 0);
  if (enc->rows_done > enc->height) enc->rows_done = enc->height;
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord vogJpgEncoderCreateFromDecoder(VOG_JpgEncoderHandle* phEncoder, VOG_JPGDECODER hDecoder,
                                               MHandle hStream, MDWord dwTableMode) {
  if (!phEncoder || !hDecoder || !hStream) return VOG_JPG_ERR_PARAM;
  JpgDecContext* dec = static_cast<JpgDecContext*>(hDecoder);
  JpgEncoder* enc = nullptr;
  // The encoder writes through the same stream callback the decoder reads with, so that callback
  // has to serve hStream too. On failure the handle is set to null.
  const uint32_t result = CreateFromDecoder(&enc, dec, hStream, dwTableMode, dec->reader->stream_io);
  *phEncoder = enc;
  return result;
}

ZUL_CAPI MDWord vogJpgEncoderCreateFromEncoder(VOG_JpgEncoderHandle* phEncoder, VOG_JpgEncoderHandle hSource,
                                               MHandle hStream, MDWord dwTableMode) {
  if (!phEncoder || !hSource || !hStream || dwTableMode > kModeReduced) return VOG_JPG_ERR_PARAM;
  *phEncoder = nullptr;
  const JpgEncoder* src = static_cast<const JpgEncoder*>(hSource);
  VOG_JpgEncoderParam p;
  std::memset(&p, 0, sizeof p);
  p.hStream = hStream;
  p.lWidth = src->width;
  // A height not yet known is passed on as 0.
  p.lHeight = src->height_unknown ? 0 : src->height;
  p.dwDstIOBuffSize = src->writer.size;
  p.dwRawType = src->raw_type;
  p.dwSamplingType = src->sampling;
  p.pMemUserData = src->mem_user;
  p.fnMemAlloc = src->mem_alloc;
  p.fnMemFree = src->mem_free;
  p.fnStreamIO = src->writer.stream_io;
  VOG_JpgEncoderHandle handle = nullptr;
  uint32_t result = vogJpgEncoderCreate(&handle, &p);
  if (result) return result;
  JpgEncoder* enc = static_cast<JpgEncoder*>(handle);
  int32_t ids[kMaxComponents], h[kMaxComponents], v[kMaxComponents];
  for (int i = 0; i < src->component_count; ++i) {
    ids[i] = src->components[i].id;
    h[i] = src->components[i].h;
    v[i] = src->components[i].v;
    enc->components[i].quant_table = src->components[i].quant_table;
  }
  SetLayout(enc, src->component_count, ids, h, v);
  std::memcpy(enc->quant, src->quant, sizeof enc->quant);
  for (int i = 0; i < enc->component_count; ++i) {
    enc->components[i].fdct_multipliers = enc->multipliers[enc->components[i].quant_table & 3];
  }
  BuildMultipliers(enc);
  // The quality can be carried over because the tables copied with it are the source's own; an
  // encoder made from a decoder gets -1 instead.
  enc->quality = src->quality;
  enc->quality_class = src->quality_class;
  enc->fdct_mode = src->fdct_mode;
  if (dwTableMode == kModeSource) {
    ResetHuffSpecs(enc);
    for (int i = 0; i < src->component_count; ++i) {
      JpgEncComponent& c = enc->components[i];
      c.dc_table = src->components[i].dc_table & 3;
      c.ac_table = src->components[i].ac_table & 3;
      enc->dc_spec[c.dc_table] = src->dc_spec[c.dc_table];
      enc->ac_spec[c.ac_table] = src->ac_spec[c.ac_table];
      // The copied specification says built, but its codes are in the source's writer, not this
      // one. Clearing the flag makes BuildSelectedTables generate them here.
      enc->dc_spec[c.dc_table].built = enc->ac_spec[c.ac_table].built = false;
    }
    result = BuildSelectedTables(enc, true);
  } else {
    result = InstallModeTables(enc, dwTableMode);
  }
  enc->writer.restart_interval = enc->writer.restart_countdown = src->writer.restart_interval;
  // The new encoder attaches to the same decoder with its own record and hook, so either encoder
  // can be released without the other.
  if (!result && src->source && src->source->decoder) result = AttachSource(enc, src->source->decoder);
  if (!result && enc->source) enc->source->table_mode = dwTableMode;
  // Failures of the table and attach steps are gathered in result and handled once here, which
  // destroys the half-built encoder.
  if (result) return Abandon(enc, result);
  *phEncoder = enc;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord vogJpgEncoderWriteMCUs(VOG_JpgEncoderHandle hEncoder, VOG_JpgMCURequest* pRequest) {
  if (!hEncoder || !pRequest) return VOG_JPG_ERR_PARAM;
  return WriteMcus(static_cast<JpgEncoder*>(hEncoder), pRequest);
}

// Codes one MCU at the current position; the two coordinates are ignored. Only the decoder's
// position advances: moving the encoder's, and writing the headers beforehand, is left to the
// caller.
ZUL_CAPI MDWord JpgEncStreamMCU(JpgEncoder* pEncoder, MLong, MLong) {
  if (!pEncoder || !pEncoder->source || !pEncoder->source->decoder) return VOG_JPG_ERR_PARAM;
  if (!IsSingleScan(pEncoder->source->decoder)) return VOG_JPG_ERR_UNSUPPORTED;
  return StreamMcu(pEncoder);
}

// Accepts the stream layer only, while JpgEncDataLayer takes the others. Both end in WriteMcus, so
// position and range rules are the same.
ZUL_CAPI MDWord JpgEncStreamLayer(JpgEncoder* pEncoder, VOG_JpgMCURequest* pRequest) {
  if (!pEncoder || !pRequest || pRequest->dwLayer != kLayerStream) return VOG_JPG_ERR_PARAM;
  return WriteMcus(pEncoder, pRequest);
}

ZUL_CAPI MDWord JpgEncDataLayer(JpgEncoder* pEncoder, VOG_JpgMCURequest* pRequest) {
  if (!pEncoder || !pRequest || pRequest->dwLayer == kLayerStream) return VOG_JPG_ERR_PARAM;
  return WriteMcus(pEncoder, pRequest);
}
