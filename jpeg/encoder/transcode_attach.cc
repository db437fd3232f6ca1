// Appending one JPEG's MCUs to another's. Both carry an attachment record
// after EOI: the first image's data end and DC predictors let an encoder
// resume writing where its data stopped; the second's first MCU is coded
// again against those predictors, and the rest of its entropy-coded data is
// copied bit for bit behind it. Every check runs before anything is written,
// and the result is assembled aside, so a failure leaves the first buffer as
// it was.
#include <cstring>
#include <new>

#include "jpeg/common/jpg_index_format_internal.h"
#include "jpeg/encoder/transcode_internal.h"
#include "zul/zul_stream.h"

namespace zul::jpeg::enc {
namespace {

namespace fmt = zul::jpeg::index;

// Where a buffer's record lies, and what it says.
struct Attachment {
  uint32_t offset = 0;  // of the record
  JpgEncRecord record;
};

// The record found from the buffer's end: its size word last, EOI before it.
bool FindRecord(const uint8_t* data, uint32_t length, Attachment* a) {
  if (length < kMinRecordFile) return false;
  const uint32_t size = fmt::Load32(data + length - kRecordTrailer);
  if (size < kRecordHead || size > length - 6) return false;
  if ((size - kRecordHead) % kRecordBlockBytes != 0) return false;
  const uint32_t blocks = (size - kRecordHead) / kRecordBlockBytes;
  a->offset = length - kRecordTrailer - size;
  if (data[a->offset - 2] != 0xFF || data[a->offset - 1] != 0xD9) return false;
  std::memset(&a->record, 0, sizeof a->record);
  return LoadRecord(data + a->offset, size, blocks, &a->record);
}

// The record's positions fit its data: S <= E <= the byte before EOI.
bool PositionsFit(const JpgEncRecord& r, uint32_t offset) {
  return r.countdown == 0 && r.first_end <= r.data_end && static_cast<uint64_t>(r.data_end) <= 8ull * (offset - 2);
}

// Every data 0xFF of [S, E) is followed by its stuffed 0x00.
bool StuffingIntact(const uint8_t* data, const JpgEncRecord& r) {
  const uint32_t begin = r.first_end / 8;
  const uint32_t end = (r.data_end + 7) / 8;
  for (uint32_t i = begin; i < end; ++i) {
    if (data[i] != 0xFF) continue;
    if (data[i + 1] != 0x00) return false;
    ++i;
  }
  return true;
}

bool SameTables(const JpgDecContext* a, const JpgDecContext* b) {
  if (a->width != b->width || a->ncomp != b->ncomp || a->blocks_per_mcu != b->blocks_per_mcu) return false;
  constexpr size_t kDef = zul::jpeg::dec::kHuffDefinitionBytes;
  for (uint32_t i = 0; i < a->ncomp; ++i) {
    const JpgDecComponent& x = a->components[i];
    const JpgDecComponent& y = b->components[i];
    if (x.id != y.id || x.h != y.h || x.v != y.v || x.quant_sel != y.quant_sel || x.dc_sel != y.dc_sel ||
        x.ac_sel != y.ac_sel)
      return false;
    if (std::memcmp(a->quant_raw + 64 * (x.quant_sel & 3), b->quant_raw + 64 * (x.quant_sel & 3), 128)) return false;
    if (std::memcmp(a->dc_defs + kDef * (x.dc_sel & 3), b->dc_defs + kDef * (x.dc_sel & 3), kDef)) return false;
    if (std::memcmp(a->ac_defs + kDef * (x.ac_sel & 3), b->ac_defs + kDef * (x.ac_sel & 3), kDef)) return false;
  }
  return true;
}

// A decoder over `length` bytes; it reads the stream it is given.
uint32_t OpenDecoder(uint8_t* data, uint32_t length, HMSTREAM* stream, VOG_JPGDECODER* decoder) {
  *stream = MStreamOpenFromMemoryBlock(data, static_cast<MLong>(length));
  if (!*stream) return VOG_JPG_ERR_NOMEM;
  VOG_JpgDecoderParam param;
  std::memset(&param, 0, sizeof param);
  param.hStream = *stream;
  const uint32_t result = vogJpgDecoderCreate(decoder, &param);
  return result ? VOG_JPG_ERR_BAD_DATA : VOG_JPG_OK;
}

// The record checks a buffer passes with its decoder: S after the scan
// start, and the record's blocks those of the image's MCU.
bool FitsImage(const Attachment& a, const JpgDecContext* dec) {
  if (a.record.blocks != dec->blocks_per_mcu) return false;
  return static_cast<int64_t>(a.record.first_end) > dec->reader->scan_start;
}

// Copies the entropy-coded bits [S, E) of `data` behind the writer's bits,
// the stuffing of the source dropped and the writer's own applied.
uint32_t CopyBits(JpgEncoder* enc, const uint8_t* data, const JpgEncRecord& r) {
  JpgEncWriter* w = &enc->writer;
  uint32_t i = r.first_end / 8;
  int skip = static_cast<int>(r.first_end % 8);
  const uint32_t end = r.data_end / 8;
  const int end_bits = static_cast<int>(r.data_end % 8);
  while (i < end) {
    const uint8_t byte = data[i];
    const int n = 8 - skip;
    WriterPutBits(w, byte & ((1u << n) - 1u), n);
    skip = 0;
    i += byte == 0xFF ? 2 : 1;
    if (w->pos >= w->size && JpgHufFlush(w)) return w->status;
  }
  if (i == end && end_bits > skip) {
    const int n = end_bits - skip;
    WriterPutBits(w, (static_cast<uint32_t>(data[i]) >> (8 - end_bits)) & ((1u << n) - 1u), n);
  }
  return w->status;
}

// Resumes the writer at bit position P of the first image: its first P / 8
// bytes are in the stream already.
void ResumeAt(JpgEncoder* enc, const uint8_t* first, uint32_t p) {
  JpgEncWriter* w = &enc->writer;
  w->flushed = p / 8;
  w->pos = 0;
  w->bit_count = static_cast<int32_t>(p % 8);
  w->bits = w->bit_count ? static_cast<uint64_t>(first[p / 8] >> (8 - w->bit_count)) : 0;
}

struct AttachJob {
  HMSTREAM first_stream = nullptr, second_stream = nullptr, out_stream = nullptr;
  VOG_JPGDECODER first_decoder = nullptr, second_decoder = nullptr;
  JpgEncoder* encoder = nullptr;
  uint8_t* aside = nullptr;

  ~AttachJob() {
    if (encoder) vogJpgEncoderDestroy(encoder);
    if (first_decoder) vogJpgDecoderDestroy(first_decoder);
    if (second_decoder) vogJpgDecoderDestroy(second_decoder);
    if (first_stream) MStreamClose(first_stream);
    if (second_stream) MStreamClose(second_stream);
    if (out_stream) MStreamClose(out_stream);
    delete[] aside;
  }
};

uint32_t AttachInternal(JpgEncoder* enc, const uint8_t* second, uint32_t offset, const JpgEncRecord* checked) {
  if (!enc->headers_written || enc->trailer_written || enc->writer.restart_interval != 0) return VOG_JPG_ERR_PARAM;
  JpgEncRecord local;
  const JpgEncRecord* r = checked;
  if (!r) {
    const uint32_t blocks = static_cast<uint32_t>(enc->blocks_per_mcu);
    std::memset(&local, 0, sizeof local);
    if (offset < 2 || second[offset - 2] != 0xFF || second[offset - 1] != 0xD9 ||
        !LoadRecord(second + offset, kRecordHead + kRecordBlockBytes * blocks, blocks, &local))
      return VOG_JPG_ERR_BAD_DATA;
    if (!PositionsFit(local, offset) || local.first_end < 16 || !StuffingIntact(second, local))
      return VOG_JPG_ERR_BAD_DATA;
    r = &local;
  }
  // The first MCU again, against the first image's predictors.
  for (int b = 0; b < enc->blocks_per_mcu; ++b) {
    const uint32_t result = CodeBlock(enc, &enc->components[enc->block_component[b]], r->data[b]);
    if (result) return result;
  }
  uint32_t result = CopyBits(enc, second, *r);
  if (result) return result;
  if (enc->record && enc->record->enabled) {
    for (int c = 0; c < enc->component_count; ++c) enc->components[c].dc_predictor = r->dc[c];
  }
  // Only the trailer may follow.
  enc->mcu_row = enc->mcu_rows;
  enc->mcu_column = 0;
  enc->rows_done = enc->height;
  return VOG_JPG_OK;
}

uint32_t AttachStream(uint8_t* first, MDWord* first_len, bool keep, uint8_t* second, uint32_t second_len) {
  const uint64_t total = static_cast<uint64_t>(*first_len) + second_len;
  if (total > UINT32_MAX) return VOG_JPG_ERR_PARAM;
  Attachment a, b;
  if (!FindRecord(first, *first_len, &a) || !FindRecord(second, second_len, &b)) return VOG_JPG_ERR_BAD_DATA;
  if (a.record.blocks != b.record.blocks) return VOG_JPG_ERR_BAD_DATA;
  if (!PositionsFit(a.record, a.offset) || !PositionsFit(b.record, b.offset)) return VOG_JPG_ERR_BAD_DATA;
  if (!StuffingIntact(second, b.record)) return VOG_JPG_ERR_BAD_DATA;

  AttachJob job;
  uint32_t result = OpenDecoder(first, a.offset, &job.first_stream, &job.first_decoder);
  if (!result) result = OpenDecoder(second, b.offset, &job.second_stream, &job.second_decoder);
  if (result) return result;
  const auto* d1 = static_cast<const JpgDecContext*>(job.first_decoder);
  const auto* d2 = static_cast<const JpgDecContext*>(job.second_decoder);
  if (!FitsImage(a, d1) || !FitsImage(b, d2) || !SameTables(d1, d2)) return VOG_JPG_ERR_BAD_DATA;
  if (d1->scan_mode != zul::jpeg::dec::kScanSingle || d1->frame_marker == 0xC2 || zul::jpeg::dec::RestartInterval(d1) ||
      zul::jpeg::dec::RestartInterval(d2))
    return VOG_JPG_ERR_BAD_DATA;

  job.aside = new (std::nothrow) uint8_t[total];
  if (!job.aside) return VOG_JPG_ERR_NOMEM;
  const uint32_t resume = a.record.data_end;
  std::memcpy(job.aside, first, resume / 8);
  job.out_stream = MStreamOpenFromMemoryBlock(job.aside, static_cast<MLong>(total));
  if (!job.out_stream) return VOG_JPG_ERR_NOMEM;
  result = CreateFromDecoder(&job.encoder, static_cast<JpgDecContext*>(job.first_decoder), job.out_stream, 1, nullptr);
  if (result) return result == VOG_JPG_ERR_NOMEM ? result : VOG_JPG_ERR_BAD_DATA;
  JpgEncoder* enc = job.encoder;
  if (enc->blocks_per_mcu != static_cast<int32_t>(a.record.blocks)) return VOG_JPG_ERR_BAD_DATA;
  enc->writer.restart_interval = enc->writer.restart_countdown = 0;
  if ((result = EnsureRecord(enc))) return result;
  *enc->record = a.record;
  enc->record->enabled = keep;
  enc->headers_written = true;
  if (MStreamSeek(job.out_stream, STREAM_SEEK_BEGIN, static_cast<MLong>(resume / 8)) != 0) return VOG_JPG_ERR_STREAM;
  ResumeAt(enc, first, resume);
  for (int c = 0; c < enc->component_count; ++c) enc->components[c].dc_predictor = a.record.dc[c];

  result = AttachInternal(enc, second, b.offset, &b.record);
  if (result) return result;
  result = WriteTrailer(enc);
  if (result) return result;
  const uint64_t length = WriterBytePosition(&enc->writer);
  if (length > total) return VOG_JPG_ERR_STREAM;
  std::memcpy(first, job.aside, static_cast<size_t>(length));
  *first_len = static_cast<MDWord>(length);
  return VOG_JPG_OK;
}

}  // namespace
}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord vogJpgEncoderAttachStream(MByte* pFirst, MDWord* plFirstLen, MDWord bKeepAttachable, MByte* pSecond,
                                          MDWord lSecondLen) {
  if (!pFirst || !plFirstLen || !pSecond) return VOG_JPG_ERR_PARAM;
  return AttachStream(pFirst, plFirstLen, bKeepAttachable != 0, pSecond, lSecondLen);
}

ZUL_CAPI MDWord vogJpgEncoderAttachStreamInternal(VOG_JpgEncoderHandle hEncoder, MByte* pSecond, MDWord lRecordOffset) {
  if (!hEncoder || !pSecond) return VOG_JPG_ERR_PARAM;
  return AttachInternal(static_cast<JpgEncoder*>(hEncoder), pSecond, lRecordOffset, nullptr);
}
