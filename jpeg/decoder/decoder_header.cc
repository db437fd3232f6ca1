// The marker stream: quantisation and Huffman table definitions, the frame
// header with its sampling classification, restart intervals and scan
// headers with the scan geometry (ITU-T T.81 B.2).
#include <cstring>

#include "jpeg/decoder/decoder_internal.h"

namespace zul::jpeg::dec {
namespace {

// Returns from the enclosing function with the first non-zero code, so whatever follows in the
// caller runs only after success. The do/while makes it a single statement, which lets it stand
// unbraced after an if, as in PrepareScanTables.
#define ZUL_TRY(expr)                  \
  do {                                 \
    if (MDWord rc_ = (expr)) return rc_; \
  } while (0)

// A bounded reader over the payload of the marker segment whose length
// field comes next; a length below 2 is refused.
SegmentReader OpenSegment(ReaderSource& source) {
  // The length field counts its own two bytes, so the payload reader gets length - 2: a field of
  // 67 leaves 65 bytes, exactly one 8-bit quantisation table with its selector byte.
  SegmentReader field(source, 2);
  const uint16_t length = field.U16BE();
  SegmentReader payload(source, length >= 2 ? length - 2u : 0u);
  // Errors are put on the payload reader, so callers have a single object to check. A length that
  // could not be read is reported with its own cause, ahead of the test on its value.
  if (!field.ok()) {
    payload.Fail(field.cause());
  } else if (length < 2) {
    payload.Fail(ReadCause::kLengthBelowTwo);
  }
  return payload;
}

// The code of a payload read that failed: data that ends inside the
// declared segment is a truncated segment.
MDWord SegmentFailed(SegmentReader& segment) {
  segment.RelabelShortRead(ReadCause::kTruncated);
  return Refused(segment.cause());
}

// Rounds up; b must not be zero. The 64-bit arguments keep a 16-bit image size times a sampling
// factor, plus b - 1, from wrapping. CeilDiv(17, 16) is 2.
uint32_t CeilDiv(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

// Accepts either case of an ASCII letter, lower case being 32 above upper: 'R' is 82 and 'r' is
// 114.
bool IsLetter(uint32_t id, char upper) { return id == static_cast<uint32_t>(upper) || id == static_cast<uint32_t>(upper + 32); }

// Frame as parsed, before it is taken over.
struct FrameHeader {
  uint32_t precision, height, width, count;
  uint32_t id[4], h[4], v[4], quant[4];
};

// Packs the frame into 23 bytes for a memcmp in ReadFrame: marker, count, a zero, four id/h/v
// triples, then width at 15 and height at 19. Slots past the count are written as zero because
// ReadFrame leaves those array entries unset, and equal frames must give equal bytes. Precision
// and quantisation selectors are not part of the record.
void EncodeFrame(const FrameHeader& f, uint32_t marker, uint8_t* out) {
  out[0] = static_cast<uint8_t>(marker);
  out[1] = static_cast<uint8_t>(f.count);
  out[2] = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    out[3 + 3 * i] = static_cast<uint8_t>(i < f.count ? f.id[i] : 0);
    out[4 + 3 * i] = static_cast<uint8_t>(i < f.count ? f.h[i] : 0);
    out[5 + 3 * i] = static_cast<uint8_t>(i < f.count ? f.v[i] : 0);
  }
  std::memcpy(out + 15, &f.width, 4);
  std::memcpy(out + 19, &f.height, 4);
}

// Everything is parsed into a local FrameHeader and checked first; the context's frame fields
// change only once the whole segment has been accepted. JpgDecSetFrameInfo then derives the MCU
// layout from them.
MDWord ReadFrame(JpgDecContext* ctx, uint32_t marker, bool progressive) {
  if (ctx->seen_sof) return Refused(ReadCause::kOutOfOrder);
  // Forgets the previous image's data position. CheckBacking imposes no limit while this is
  // negative, and the first scan header after the frame sets it again.
  ctx->data_start = -1;
  ReaderSource source(ctx->reader);
  SegmentReader segment = OpenSegment(source);
  if (!segment.ok()) return Refused(segment.cause());
  FrameHeader f;
  f.precision = segment.U8();
  f.height = segment.U16BE();
  f.width = segment.U16BE();
  f.count = segment.U8();
  if (!segment.ok()) return SegmentFailed(segment);
  if (f.precision != 8 || f.width == 0 || f.height == 0 || f.count < 1 || f.count > 4)
    return Refused(ReadCause::kBadValue);
  // Each component takes exactly three bytes, so three components must leave 9 bytes here, which
  // is a segment length of 17.
  if (segment.remaining() != 3 * f.count) return Refused(ReadCause::kLengthMismatch);
  for (uint32_t i = 0; i < f.count; ++i) {
    f.id[i] = segment.U8();
    const uint32_t hv = segment.U8();
    f.quant[i] = segment.U8();
    if (!segment.ok()) return SegmentFailed(segment);
    f.h[i] = hv >> 4;
    f.v[i] = hv & 15;
    if (f.quant[i] > 3) return Refused(ReadCause::kBadValue);
  }
  if (!segment.Finish()) return SegmentFailed(segment);
  // Tested only after the segment has been consumed, so malformed four-component headers are still
  // reported as bad data and not as unsupported.
  if (f.count == 4) return VOG_JPG_ERR_UNSUPPORTED;
  uint8_t encoded[sizeof ctx->frame_copy];
  EncodeFrame(f, marker, encoded);
  // When the caller expects the same frame again, any difference in marker, size, ids or sampling
  // factors stops here, before the context's dimensions are touched.
  if (ctx->expect_same_frame && std::memcmp(encoded, ctx->frame_copy, sizeof encoded) != 0)
    return Refused(ReadCause::kFrameChanged);
  std::memcpy(ctx->frame_copy, encoded, sizeof encoded);

  ctx->frame_marker = marker;
  ctx->precision = f.precision;
  ctx->width = f.width;
  ctx->height = f.height;
  ctx->ncomp = f.count;
  ctx->progressive = progressive ? 1 : 0;
  for (uint32_t i = 0; i < f.count; ++i) {
    JpgDecComponent* c = &ctx->components[i];
    c->index = i;
    c->id = f.id[i];
    c->h = f.h[i];
    c->v = f.v[i];
    c->quant_sel = f.quant[i];
  }
  // Component ids spelling R, G, B in that order, in either case, mark the data as RGB. Any other
  // ids leave the flag clear.
  ctx->rgb = f.count == 3 && IsLetter(f.id[0], 'R') && IsLetter(f.id[1], 'G') && IsLetter(f.id[2], 'B');
  ctx->seen_sof = 1;
  return JpgDecSetFrameInfo(ctx);
}

// One segment may define several tables, so the loop runs until the payload is used up. Tables
// completed before an error stay in force.
MDWord ReadQuantTables(JpgDecContext* ctx) {
  ReaderSource source(ctx->reader);
  SegmentReader segment = OpenSegment(source);
  if (!segment.ok()) return Refused(segment.cause());
  while (segment.remaining() > 0) {
    const uint32_t pq = segment.U8();
    if (!segment.ok()) return SegmentFailed(segment);
    // The low nibble is the table slot and a non-zero high nibble means 16-bit entries: 0x01 is an
    // 8-bit table for slot 1, 0x11 a 16-bit one for the same slot.
    const uint32_t id = pq & 15;
    const bool wide = (pq >> 4) != 0;
    if (id > 3) return Refused(ReadCause::kBadValue);
    // A table must lie wholly inside the segment; only a complete table
    // replaces the one in use.
    uint8_t bytes[128];
    if (!segment.Read(bytes, wide ? 128 : 64)) return SegmentFailed(segment);
    uint16_t table[64];
    // Entries arrive in coded order and are stored in natural order, the order
    // JpgDecSetDeQuantScale reads them in. Wide entries are big-endian: bytes 1 and 2 give 258.
    for (int i = 0; i < 64; ++i)
      table[jpg_natural_order[i]] = static_cast<uint16_t>(wide ? bytes[2 * i] << 8 | bytes[2 * i + 1] : bytes[i]);
    std::memcpy(ctx->quant_raw + 64 * id, table, sizeof table);
    // The decoder multiplies by the scaled copy, not by quant_raw, so that copy has to be
    // refreshed whenever a raw table changes.
    JpgDecSetDeQuantScale(ctx, id);
  }
  ctx->seen_dqt = 1;
  return VOG_JPG_OK;
}

MDWord ReadHuffmanTables(JpgDecContext* ctx) {
  ReaderSource source(ctx->reader);
  SegmentReader segment = OpenSegment(source);
  if (!segment.ok()) return Refused(segment.cause());
  // A definition takes at least 17 bytes, one selector and 16 counts, so 16 or fewer left over
  // cannot start another and are left to Finish().
  while (segment.remaining() > 16) {
    const uint32_t tc = segment.U8();
    uint8_t counts[16];
    segment.Read(counts, sizeof counts);
    if (!segment.ok()) return SegmentFailed(segment);
    const uint32_t ac_class = (tc >> 4) & 1;
    // Only the class bit is masked out, so any other high bit makes the id too large and is
    // refused below: 0x12 is AC table 2, while 0x20 stays 32.
    const uint32_t id = tc & ~0x10u;
    if (id > 3) return Refused(ReadCause::kBadValue);
    uint32_t sum = 0;
    for (uint8_t count : counts) sum += count;
    // Sixteen byte counts can add up to 4080, but symbols[] and the stored definition hold 256.
    if (sum > 256) return Refused(ReadCause::kBadValue);
    uint8_t symbols[256];
    if (!segment.Read(symbols, sum)) return SegmentFailed(segment);
    // Only what the counts decide is checked here; the table is built when
    // a scan first uses it, so a run of definitions costs only its bytes.
    uint8_t counted[17] = {0};
    // CheckHuffCounts indexes counts by code length, 1 to 16, hence the shift by one.
    std::memcpy(counted + 1, counts, sizeof counts);
    // Done before the copy below, so counts that cannot form a code leave the slot's earlier
    // definition intact. huff_sizes and huff_codes are scratch space that BuildHuffTable fills
    // again later.
    if (MDWord rc = CheckHuffCounts(counted, ctx->huff_sizes, ctx->huff_codes)) return rc;
    // Stored in the layout BuildHuffTable reads: counts at 1 to 16, symbols from 17. The pending
    // bit then tells UseTable that the built table is out of date.
    uint8_t* def = (ac_class ? ctx->ac_defs : ctx->dc_defs) + kHuffDefinitionBytes * id;
    std::memcpy(def + 1, counts, sizeof counts);
    std::memcpy(def + 17, symbols, sum);
    ctx->huff_pending |= PendingBit(id, ac_class);
  }
  if (!segment.Finish()) return SegmentFailed(segment);
  ctx->seen_dht = 1;
  return VOG_JPG_OK;
}

// A table the scan uses: built now from a definition read since the last
// build (0x8001 when it cannot be built), and present.
MDWord UseTable(JpgDecContext* ctx, uint32_t id, uint32_t ac_class) {
  if (ctx->huff_pending & PendingBit(id, ac_class)) {
    ZUL_TRY(JpgDecSetHuffTable(ctx, id, ac_class));
    // Cleared only after a successful build, so a definition that failed is tried again at its
    // next use and never passes for the older table still in the slot.
    ctx->huff_pending &= ~PendingBit(id, ac_class);
  }
  const JpgHufReader* r = ctx->reader;
  if (!(ac_class ? r->ac[id] : r->dc[id])) return Refused(ReadCause::kNotFound);
  return VOG_JPG_OK;
}

// The tables the block routine of this scan reads must exist. A DC-first
// scan of a progressive file names an AC table that may come later.
MDWord PrepareScanTables(JpgDecContext* ctx) {
  // Relies on ss and ah of the current scan, so the scan header has to be stored in the reader
  // first. A sequential scan needs both classes. In a progressive file a first DC scan (ss 0, ah
  // 0) needs DC tables, a DC refinement needs none, and a scan with ss above 0 needs AC tables.
  const JpgHufReader* r = ctx->reader;
  bool need_dc = true, need_ac = true;
  if (ctx->progressive) {
    need_dc = r->ss == 0 && r->ah == 0;
    need_ac = r->ss != 0;
  }
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i) {
    const JpgDecComponent* c = ctx->scan_comp[i];
    if (need_dc) ZUL_TRY(UseTable(ctx, c->dc_sel, 0));
    if (need_ac) ZUL_TRY(UseTable(ctx, c->ac_sel, 1));
  }
  return VOG_JPG_OK;
}

// Start-of-scan. Returns 0 with *stop set when the reader should return.
MDWord ReadScanHeader(JpgDecContext* ctx, bool* stop) {
  JpgHufReader* r = ctx->reader;
  if (!ctx->seen_sof) return Refused(ReadCause::kOutOfOrder);
  // Tested before any of the segment is read, so the reader's state for the first scan is not
  // overwritten.
  if (ctx->scan_mode == kScanSingle && ctx->seen_sos) {
    // A single-scan image holds every component in its one scan: a later
    // scan header ends its data, as the end-of-image marker does, instead of
    // giving the rest of the image another scan's geometry.
    ctx->state = kStateComplete;
    *stop = true;
    return VOG_JPG_OK;
  }
  ReaderSource source(r);
  SegmentReader segment = OpenSegment(source);
  if (!segment.ok()) return Refused(segment.cause());
  const uint32_t count = segment.U8();
  if (!segment.ok()) return SegmentFailed(segment);
  if (count < 1 || count > 4) return Refused(ReadCause::kBadValue);
  // Two bytes per component plus the three closing bytes: a three-component scan must have 9 left
  // here.
  if (segment.remaining() != 2 * count + 3) return Refused(ReadCause::kLengthMismatch);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = segment.U8();
    const uint32_t selectors = segment.U8();
    if (!segment.ok()) return SegmentFailed(segment);
    const uint32_t dc_sel = selectors >> 4, ac_sel = selectors & 15;
    // table_limit comes from the frame marker: 2 for 0xC0, 4 for 0xC1 and 0xC2. It also keeps the
    // selectors within the four table slots.
    if (dc_sel >= ctx->table_limit || ac_sel >= ctx->table_limit) return Refused(ReadCause::kBadValue);
    JpgDecComponent* found = nullptr;
    // The first component with a matching id wins. If two components of the frame share an id, a
    // scan naming it twice finds the same one both times and is refused as repeated.
    for (uint32_t c = 0; c < ctx->ncomp && !found; ++c)
      if (ctx->components[c].id == id) found = &ctx->components[c];
    if (!found) return Refused(ReadCause::kNotFound);
    for (uint32_t j = 0; j < i; ++j)
      if (ctx->scan_comp[j] == found) return Refused(ReadCause::kRepeated);
    found->dc_sel = dc_sel;
    found->ac_sel = ac_sel;
    ctx->scan_comp[i] = found;
  }
  const uint32_t ss = segment.U8();
  const uint32_t se = segment.U8();
  const uint32_t a = segment.U8();
  if (!segment.Finish()) return SegmentFailed(segment);
  r->ss = static_cast<int32_t>(ss);
  r->se = static_cast<int32_t>(se);
  // One byte holds both bit positions: 0x21 gives ah 2 and al 1.
  r->ah = static_cast<int32_t>(a >> 4);
  r->al = static_cast<int32_t>(a & 15);
  r->eobrun = 0;
  r->restart_expected = 0;
  r->restart_countdown = r->restart_interval;
  // Block decoding returns at once while a marker is pending, so a scan has to start with none.
  r->pending_marker = 0;
  ctx->scan_ncomp = count;
  ctx->state = kStateScanHeader;
  // Only the first scan after a frame header sets this. It is the byte offset just behind the scan
  // header, from which CheckBacking measures the remaining data.
  if (ctx->data_start < 0) ctx->data_start = r->file_pos + (r->ptr - r->buffer);
  // Must follow the assignments above: it reads ss, ah and the scan's component list.
  ZUL_TRY(PrepareScanTables(ctx));
  if (ctx->scan_mode == kScanSingle) {
    // A bit position, eight times the byte offset: with file_pos 4096 and 23 bytes of the buffer
    // consumed it is 32952.
    r->scan_start = 8 * (r->file_pos + (r->ptr - r->buffer));
    // A scan that lacks some components means more scans must follow. The mode has to change
    // before JpgDecSetScanInfo, which registers the scan only in the multiple and progressive
    // modes, and before *stop is set, so that header reading carries on to the later scans.
    if (count < ctx->ncomp) ctx->scan_mode = kScanMultiple;
  }
  const MDWord rc = JpgDecSetScanInfo(ctx);
  ctx->seen_sos = 1;
  *stop = ctx->scan_mode == kScanSingle;
  return rc;
}

MDWord ReadLengthFourValue(JpgHufReader* r, uint32_t* value) {
  ReaderSource source(r);
  SegmentReader segment = OpenSegment(source);
  if (!segment.ok()) return Refused(segment.cause());
  // The segment's length field is 4: two bytes for itself and two for the value.
  if (segment.remaining() != 2) return Refused(ReadCause::kLengthMismatch);
  *value = segment.U16BE();
  return segment.Finish() ? VOG_JPG_OK : SegmentFailed(segment);
}

// Steps over an APPn or COM segment. Unlike the table segments, a length
// below 2 skips nothing: the marker search that follows steps over the
// bytes.
MDWord SkipSegment(JpgHufReader* r) {
  ReaderSource source(r);
  SegmentReader segment = OpenSegment(source);
  if (segment.cause() == ReadCause::kLengthBelowTwo) return VOG_JPG_OK;
  if (!segment.ok()) return Refused(segment.cause());
  return segment.SkipRest() ? VOG_JPG_OK : SegmentFailed(segment);
}

}  // namespace

// The highest coefficient position that is stored: the smallest of the scan's se, 63 and the limit
// for the output scale, and not below 0. Sequential block decoding steps over later coefficients
// without storing them. It has to be recomputed when se or the scale changes.
void UpdateCoefLimit(JpgDecContext* ctx) {
  JpgHufReader* r = ctx->reader;
  int32_t limit = r->se < 63 ? r->se : 63;
  const int32_t by_scale = static_cast<int32_t>(jpg_scalese_tbl[ctx->scale & 3]);
  if (by_scale < limit) limit = by_scale;
  r->coef_limit = limit < 0 ? 0 : limit;
}

// Also writes each component's own width and height, although the context is const. Needs at least
// one component, with blocks_h and blocks_v already set, or the divisions below have a zero
// divisor.
ScanGeometry MeasureScan(const JpgDecContext* ctx, JpgDecComponent* const* comps, uint32_t count) {
  uint32_t mcu_bh = 0, mcu_bv = 0, max_width = 0, max_height = 0;
  for (uint32_t i = 0; i < count; ++i) {
    JpgDecComponent* c = comps[i];
    // The component's share of the image, rounded up: 17 pixels wide with h 1 against max_h 2
    // gives 9 samples.
    c->width = CeilDiv(static_cast<uint64_t>(ctx->width) * c->h, ctx->max_h);
    c->height = CeilDiv(static_cast<uint64_t>(ctx->height) * c->v, ctx->max_v);
    if (c->blocks_h > mcu_bh) mcu_bh = c->blocks_h;
    if (c->blocks_v > mcu_bv) mcu_bv = c->blocks_v;
    if (c->width > max_width) max_width = c->width;
    if (c->height > max_height) max_height = c->height;
  }
  ScanGeometry g;
  g.mcu_w = 8 * mcu_bh;
  g.mcu_h = 8 * mcu_bv;
  g.mcus_per_row = CeilDiv(max_width, g.mcu_w);
  g.mcu_rows = CeilDiv(max_height, g.mcu_h);
  // Rounded down, unlike mcus_per_row: these MCUs lie wholly inside the image. A width of 17 with
  // 16-sample MCUs makes 2 per row, of which 1 is inside.
  g.inside_cols = max_width / g.mcu_w;
  g.inside_rows = max_height / g.mcu_h;
  return g;
}

void UseScanGeometry(JpgDecContext* ctx, const ScanGeometry& g, uint32_t blocks, uint32_t max_v) {
  ctx->scan_blocks = blocks;
  ctx->scan_max_v = max_v;
  ctx->scan_mcu_w = g.mcu_w;
  ctx->scan_mcu_h = g.mcu_h;
  ctx->scan_mcus_per_row = g.mcus_per_row;
  ctx->scan_mcu_rows = g.mcu_rows;
  ctx->scan_inside_cols = g.inside_cols;
  ctx->scan_inside_rows = g.inside_rows;
}

// DC values are coded as differences from the previous block of the same component, so each
// component of the scan has its own predictor to clear.
void ResetPredictors(JpgDecContext* ctx) {
  for (uint32_t i = 0; i < ctx->scan_ncomp; ++i) ctx->scan_comp[i]->dc_pred = 0;
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;
using zul::ReadCause;

// Multiplies raw tables by the 64 factors for the current scale. An id of 0xFFFFFFFF rebuilds all
// four; any other id above 3 changes nothing and still returns OK.
ZUL_CAPI MDWord JpgDecSetDeQuantScale(JpgDecContext* pContext, MDWord dwId) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  const MShort* scale = jpg_idct_scale_tbl + 64 * (pContext->scale & 3);
  for (MDWord id = 0; id < 4; ++id) {
    if (dwId != 0xFFFFFFFFu && dwId != id) continue;
    const uint16_t* raw = pContext->quant_raw + 64 * id;
    MLong* out = pContext->dequant + 64 * id;
    for (int k = 0; k < 64; ++k)
      out[k] = static_cast<MLong>(static_cast<int32_t>(static_cast<uint32_t>(raw[k]) *
                                                       static_cast<uint32_t>(static_cast<int32_t>(scale[k]))));
  }
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecSetFrameInfo(JpgDecContext* pContext) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  JpgDecComponent* comp = ctx->components;
  // With one component there is nothing to interleave, so its declared factors are overridden and
  // an MCU is one block. This comes before the zero test, so a lone component with zero factors is
  // accepted.
  if (ctx->ncomp == 1) comp[0].h = comp[0].v = 1;
  // Zero factors have to go before the remainders and divisions below.
  for (uint32_t i = 0; i < ctx->ncomp; ++i)
    if (comp[i].h == 0 || comp[i].v == 0) return VOG_JPG_ERR_UNSUPPORTED;
  uint32_t blocks = 0;
  ctx->max_h = ctx->max_v = 0;
  for (uint32_t i = 0; i < ctx->ncomp; ++i) {
    JpgDecComponent* c = &comp[i];
    if (c->h > ctx->max_h) ctx->max_h = c->h;
    if (c->v > ctx->max_v) ctx->max_v = c->v;
    // Points into the context's scaled tables, so a quantisation table redefined later takes
    // effect without repeating this step.
    c->dequant = ctx->dequant + 64 * c->quant_sel;
    c->first_block = blocks;
    blocks += c->h * c->v;
  }
  ctx->blocks_per_mcu = blocks;
  if (blocks > static_cast<uint32_t>(kMaxBlocksPerMcu)) return VOG_JPG_ERR_UNSUPPORTED;
  ctx->layer = VOG_JPG_LAYER_YCBCR;
  // The first component must have the largest factors in both directions, and the other two of a
  // three-component frame must match each other and divide them evenly.
  if (comp[0].h != ctx->max_h || comp[0].v != ctx->max_v) return VOG_JPG_ERR_UNSUPPORTED;
  if (ctx->ncomp == 3) {
    if (comp[1].h != comp[2].h || comp[1].v != comp[2].v || ctx->max_h % comp[1].h != 0 ||
        ctx->max_v % comp[1].v != 0)
      return VOG_JPG_ERR_UNSUPPORTED;
  }
  if (ctx->max_h > 2 || ctx->max_v > 2) {
    ctx->sampling = VOG_JPG_SAMPLING_OTHER;
  } else if (ctx->ncomp == 3) {
    // By the ratios of the largest factors to the chroma factors.
    const uint32_t rh = ctx->max_h / comp[1].h, rv = ctx->max_v / comp[1].v;
    // The index is 3 * rv + rh: chroma halved both ways gives 8, full-resolution chroma gives 4.
    ctx->sampling = jpg_yuvsample_tbl[3 * rv + rh];
  } else {
    ctx->sampling = jpg_yuvsample_tbl[3 * ctx->max_v + ctx->max_h];
    if (ctx->ncomp == 1 && ctx->sampling == VOG_JPG_SAMPLING_YUV444) ctx->sampling = VOG_JPG_SAMPLING_GRAY;
  }
  ctx->mcus_per_row = CeilDiv(ctx->width, 8u * ctx->max_h);
  ctx->mcu_rows = CeilDiv(ctx->height, 8u * ctx->max_v);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgDecSetScanInfo(JpgDecContext* pContext) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  const uint32_t n = ctx->scan_ncomp;
  uint32_t max_v = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (ctx->scan_comp[i]->v > max_v) max_v = ctx->scan_comp[i]->v;
  uint32_t blocks = 0;
  for (uint32_t i = 0; i < n; ++i) {
    JpgDecComponent* c = ctx->scan_comp[i];
    // In a scan of one component an MCU is a single block, whatever its sampling factors.
    c->blocks_h = n > 1 ? c->h : 1;
    c->blocks_v = n > 1 ? c->v : 1;
    // Tested before the inner loops write, since they fill per-block arrays indexed by the running
    // count.
    if (blocks + c->blocks_h * c->blocks_v > static_cast<uint32_t>(kMaxBlocksPerMcu))
      return Refused(ReadCause::kBadValue);
    for (uint32_t y = 0; y < c->blocks_v; ++y) {
      for (uint32_t x = 0; x < c->blocks_h; ++x) {
        // For each block in coding order, records its component within the scan and its sample
        // offset in the MCU. A 2x2 luma component gives offsets (0,0), (8,0), (0,8), (8,8); with
        // two 1x1 chroma components the MCU has 6 blocks.
        ctx->block_comp[blocks] = static_cast<uint8_t>(i);
        ctx->block_x[blocks] = static_cast<uint8_t>(8 * x);
        ctx->block_y[blocks] = static_cast<uint8_t>(8 * y);
        ++blocks;
      }
    }
  }
  UseScanGeometry(ctx, MeasureScan(ctx, ctx->scan_comp, n), blocks, max_v);
  ctx->mcu_col = ctx->mcu_row = 0;
  UpdateCoefLimit(ctx);
  if (ctx->scan_mode == kScanProgressive || ctx->scan_mode == kScanMultiple) return RegisterScan(ctx);
  return VOG_JPG_OK;
}

// The new table is built completely before the slot changes, so on failure both allocations are
// released and the table in use stays.
ZUL_CAPI MDWord JpgDecSetHuffTable(JpgDecContext* pContext, MDWord dwId, MDWord dwClass) {
  if (!pContext || dwId > 3 || dwClass > 1) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  HuffNode* node = static_cast<HuffNode*>(Allocate(ctx, sizeof(HuffNode)));
  if (!node) return VOG_JPG_ERR_NOMEM;
  HuffTable* table = static_cast<HuffTable*>(Allocate(ctx, HuffTableBytes(dwClass == 0)));
  if (!table) {
    Release(ctx, node);
    return VOG_JPG_ERR_NOMEM;
  }
  const uint8_t* def = (dwClass ? ctx->ac_defs : ctx->dc_defs) + kHuffDefinitionBytes * dwId;
  // The skip table takes extra time to build, so it is made only for sequential images with enough
  // blocks. The product is formed in 64 bits to avoid wrapping.
  const bool skip_table = !ctx->progressive && uint64_t{ctx->mcus_per_row} * ctx->mcu_rows * ctx->blocks_per_mcu >=
                                                   kSkipTableMinBlocks;
  const MDWord rc = BuildHuffTable(def, dwClass == 0, skip_table, ctx->huff_sizes, ctx->huff_codes, table);
  if (rc != VOG_JPG_OK) {
    Release(ctx, table);
    Release(ctx, node);
    return rc;
  }
  node->table = table;
  node->captured = 0;
  // The list holds a node for each table, so a replaced one can still be found after its slot
  // points elsewhere.
  node->next = ctx->huff_list;
  ctx->huff_list = node;
  HuffTable** slot = dwClass ? &ctx->reader->ac[dwId] : &ctx->reader->dc[dwId];
  HuffTable* old = *slot;
  *slot = table;
  // The replaced table goes unless a scan reader still uses it.
  for (HuffNode** link = &ctx->huff_list; old && *link; link = &(*link)->next) {
    HuffNode* n = *link;
    if (n->table != old) continue;
    // A captured table stays on the list and in memory; only its slot moves on.
    if (!n->captured) {
      *link = n->next;
      Release(ctx, n->table);
      Release(ctx, n);
    }
    break;
  }
  return VOG_JPG_OK;
}

// Handles markers one by one until a single-scan image reaches its scan data, a complete image
// ends, or something fails. For progressive and multi-scan images it goes on past each scan
// header, so those scans are all registered before it returns.
ZUL_CAPI MDWord JpgDecReadHeader(JpgDecContext* pContext) {
  if (!pContext) return VOG_JPG_ERR_PARAM;
  JpgDecContext* ctx = pContext;
  JpgHufReader* r = ctx->reader;
  AlignToByte(r);
  for (;;) {
    // A marker that entropy decoding or restart handling ran into has already been read from the
    // stream, so it is taken before searching for the next.
    uint32_t m = r->pending_marker;
    r->pending_marker = 0;
    if (!m) ZUL_TRY(NextMarker(r, &m));
    // Anything in front of the start-of-image marker is passed over without treating it as a
    // segment.
    if (!ctx->seen_soi && m != 0xD8) continue;
    switch (m) {
      case 0xD8:
        if (ctx->seen_soi) return Refused(ReadCause::kOutOfOrder);
        ctx->seen_soi = 1;
        r->pending_marker = 0;
        // An interval left over from an earlier image must not carry into this one.
        r->restart_interval = 0;
        break;
      case 0xC0:
        // Set before ReadFrame; ReadScanHeader checks table selectors against it.
        ctx->table_limit = 2;
        ZUL_TRY(ReadFrame(ctx, m, false));
        break;
      case 0xC1:
        ctx->table_limit = 4;
        ZUL_TRY(ReadFrame(ctx, m, false));
        break;
      case 0xC2:
        ctx->table_limit = 4;
        ctx->scan_mode = kScanProgressive;
        ZUL_TRY(ReadFrame(ctx, m, true));
        break;
      case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC8: case 0xC9: case 0xCA: case 0xCB:
      case 0xCD: case 0xCE: case 0xCF:
        ctx->scan_mode = kScanUnsupported;
        return VOG_JPG_ERR_UNSUPPORTED;
      case 0xCC:
        return VOG_JPG_ERR_UNSUPPORTED;
      case 0xC4:
        ZUL_TRY(ReadHuffmanTables(ctx));
        break;
      case 0xDB:
        ZUL_TRY(ReadQuantTables(ctx));
        break;
      case 0xDA: {
        bool stop = false;
        ZUL_TRY(ReadScanHeader(ctx, &stop));
        if (stop) return VOG_JPG_OK;
        break;
      }
      case 0xDD: {
        uint32_t interval;
        ZUL_TRY(ReadLengthFourValue(r, &interval));
        r->restart_interval = interval;
        break;
      }
      case 0xDC: {
        uint32_t lines;
        ZUL_TRY(ReadLengthFourValue(r, &lines));
        // A line count is applied only once a scan has been seen; before that it is read and
        // dropped. With max_v 2, 100 lines give (100 + 15) / 16 = 7 MCU rows.
        if (ctx->seen_sos) {
          if (lines == 0) return Refused(ReadCause::kBadValue);
          ctx->height = lines;
          ctx->mcu_rows = (lines + 8 * ctx->max_v - 1) / (8 * ctx->max_v);
        }
        break;
      }
      // These markers have no length field, so there is no payload to step over.
      case 0xD0: case 0xD1: case 0xD2: case 0xD3: case 0xD4: case 0xD5: case 0xD6: case 0xD7:
      case 0x01:
        break;
      case 0xD9:
        // An end-of-image marker counts only when a frame, both kinds of table and a scan have
        // been seen; otherwise the search goes on.
        if (ctx->seen_sof && ctx->seen_dqt && ctx->seen_dht && ctx->seen_sos) {
          ctx->state = kStateComplete;
          return VOG_JPG_OK;
        }
        break;
      default:
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
          ZUL_TRY(SkipSegment(r));
          break;
        }
        return VOG_JPG_ERR_UNSUPPORTED;
    }
  }
}
