// Headers, trailer and the frame-size rewrite of a baseline JFIF file
// (ITU-T T.81 Annex B, JFIF 1.01). Every marker segment goes through the
// writer as raw bytes; numbers are big-endian.
#include <cstring>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kDqt = 0xDB;
constexpr uint8_t kSof0 = 0xC0;
constexpr uint8_t kSof1 = 0xC1;
constexpr uint8_t kDht = 0xC4;
constexpr uint8_t kDri = 0xDD;
constexpr uint8_t kSos = 0xDA;

// A segment assembled in memory before it goes out as one raw write.
class Segment {
 public:
  explicit Segment(uint8_t marker) {
    bytes_[0] = 0xFF;
    bytes_[1] = marker;
    size_ = 2;
  }
  void Byte(uint32_t v) { bytes_[size_++] = static_cast<uint8_t>(v); }
  void Word(uint32_t v) {
    Byte(v >> 8);
    Byte(v);
  }
  // Writes the length field (everything after the marker) at bytes 2..3.
  void SetLength() {
    const size_t length = size_ - 2;
    bytes_[2] = static_cast<uint8_t>(length >> 8);
    bytes_[3] = static_cast<uint8_t>(length);
  }
  const uint8_t* data() const { return bytes_; }
  size_t size() const { return size_; }

 private:
  uint8_t bytes_[4 + 1 + 16 + 256];
  size_t size_;
};

uint32_t Emit(JpgEncoder* enc, const Segment& s) { return WriterRawBytes(&enc->writer, s.data(), s.size()); }

uint32_t WriteMarker(JpgEncoder* enc, uint8_t marker) {
  const uint8_t bytes[2] = {0xFF, marker};
  return WriterRawBytes(&enc->writer, bytes, 2);
}

uint32_t WriteJfifApp0(JpgEncoder* enc) {
  static const uint8_t kApp0Body[] = {
      0xFF, kApp0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,
      0x01, 0x01,  // version 1.01
      0x00,        // density unit: aspect ratio only
      0x00, 0x01, 0x00, 0x01,  // densities
      0x00, 0x00,  // no JFIF thumbnail
  };
  return WriterRawBytes(&enc->writer, kApp0Body, sizeof kApp0Body);
}

uint32_t WriteDqt(JpgEncoder* enc, int table) {
  Segment s(kDqt);
  s.Word(0);
  s.Byte(static_cast<uint32_t>(table));  // Pq = 0 (8-bit), Tq
  for (int k = 0; k < 64; ++k) s.Byte(enc->quant[table][jpg_natural_order[k]]);
  s.SetLength();
  return Emit(enc, s);
}

uint32_t WriteDht(JpgEncoder* enc, const JpgEncHuffSpec& spec, uint32_t class_and_table) {
  Segment s(kDht);
  s.Word(0);
  s.Byte(class_and_table);
  for (int i = 0; i < 16; ++i) s.Byte(spec.counts[i]);
  for (uint32_t i = 0; i < spec.symbol_count; ++i) s.Byte(spec.symbols[i]);
  s.SetLength();
  return Emit(enc, s);
}

uint32_t WriteFrameHeader(JpgEncoder* enc) {
  bool baseline = true;
  for (int i = 0; i < enc->component_count; ++i) {
    if (enc->components[i].dc_table > 1 || enc->components[i].ac_table > 1) baseline = false;
  }
  // Tables 2 and 3 exist only in the extended sequential process.
  Segment s(baseline ? kSof0 : kSof1);
  s.Word(0);
  s.Byte(8);
  const size_t height_field = s.size();
  s.Word(static_cast<uint32_t>(enc->height));
  s.Word(static_cast<uint32_t>(enc->width));
  s.Byte(static_cast<uint32_t>(enc->component_count));
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    s.Byte(static_cast<uint32_t>(c.id));
    s.Byte(static_cast<uint32_t>((c.h << 4) | c.v));
    s.Byte(static_cast<uint32_t>(c.quant_table));
  }
  s.SetLength();
  enc->sof_height_offset = WriterBytePosition(&enc->writer) + height_field;
  enc->sof_in_stream = true;
  return Emit(enc, s);
}

uint32_t WriteScanHeader(JpgEncoder* enc) {
  Segment s(kSos);
  s.Word(0);
  s.Byte(static_cast<uint32_t>(enc->component_count));
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    s.Byte(static_cast<uint32_t>(c.id));
    s.Byte(static_cast<uint32_t>((c.dc_table << 4) | c.ac_table));
  }
  s.Byte(0);     // Ss
  s.Byte(0x3F);  // Se
  s.Byte(0);     // Ah, Al
  s.SetLength();
  return Emit(enc, s);
}

}  // namespace

uint32_t WriteHeaders(JpgEncoder* enc) {
  JpgEncWriter* w = &enc->writer;
  if (enc->headers_written) {
    if (!enc->write_header_at_create) return VOG_JPG_OK;
    WriteFrameHeader(enc);
    return WriteScanHeader(enc);
  }
  if (enc->height < 1) enc->height_unknown = true;
  WriteMarker(enc, kSoi);
  if (enc->app_data_size > 0) {
    WriterRawBytes(w, enc->app_data, enc->app_data_size);
  } else {
    WriteJfifApp0(enc);
  }
  for (int i = 0; i < enc->component_count; ++i) {
    const int t = enc->components[i].quant_table & 3;
    if (!enc->quant_pending[t]) continue;
    WriteDqt(enc, t);
    enc->quant_pending[t] = false;
  }
  WriteFrameHeader(enc);
  for (int i = 0; i < enc->component_count; ++i) {
    const JpgEncComponent& c = enc->components[i];
    JpgEncHuffSpec& dc = enc->dc_spec[c.dc_table & 3];
    if (dc.pending) {
      WriteDht(enc, dc, static_cast<uint32_t>(c.dc_table & 3));
      dc.pending = false;
    }
    JpgEncHuffSpec& ac = enc->ac_spec[c.ac_table & 3];
    if (ac.pending) {
      WriteDht(enc, ac, 0x10u | static_cast<uint32_t>(c.ac_table & 3));
      ac.pending = false;
    }
  }
  if (w->restart_interval != 0) {
    Segment s(kDri);
    s.Word(4);
    s.Word(static_cast<uint32_t>(w->restart_interval));
    Emit(enc, s);
    w->restart_countdown = w->restart_interval;
  }
  const uint32_t result = WriteScanHeader(enc);
  enc->headers_written = true;
  return result;
}

uint32_t WriteTrailer(JpgEncoder* enc) {
  JpgEncWriter* w = &enc->writer;
  if (enc->trailer_written) return w->status;
  // The attachment record keeps where the entropy-coded data ends, before
  // the padding bits.
  WriterDrainBytes(w);
  const uint64_t data_end = WriterBitPosition(w);
  WriterAlignToByte(w);
  WriteMarker(enc, kEoi);
  uint32_t record = VOG_JPG_OK;
  if (enc->record) record = WriteAttachmentRecord(enc, data_end);
  uint32_t result = JpgHufFlush(w);
  JpgStreamFlush(w->stream, w->stream_io);
  enc->trailer_written = true;
  // A height counted from the rows goes into the frame header now, so that
  // whoever takes the stream after finishing sees the real height.
  if (result == VOG_JPG_OK && enc->height_unknown && enc->sof_in_stream) {
    result = RewriteImageSize(enc, enc->width, enc->height);
  }
  return result ? result : record;
}

uint32_t RewriteImageSize(JpgEncoder* enc, int32_t width, int32_t height) {
  JpgEncWriter* w = &enc->writer;
  if (w->status) return w->status;
  const uint8_t field[4] = {static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                            static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width)};
  const uint64_t offset = enc->sof_height_offset;
  // The field must lie in what this writer produced since it started.
  if (offset + 4 > WriterBytePosition(w)) return VOG_JPG_ERR_BAD_DATA;
  // Bytes still in the buffer are patched there; the ones already handed to
  // the stream are overwritten through it.
  int in_stream = 0;
  for (int i = 0; i < 4; ++i) {
    const uint64_t at = offset + static_cast<uint64_t>(i);
    if (at >= w->flushed) {
      w->buffer[at - w->flushed] = field[i];
    } else {
      in_stream = i + 1;
    }
  }
  if (in_stream == 0) return VOG_JPG_OK;
  if (offset > INT32_MAX) return VOG_JPG_ERR_BAD_DATA;
  const MLong back = JpgStreamTell(w->stream, w->stream_io);
  if (JpgStreamSeek(w->stream, 0, static_cast<MLong>(offset), w->stream_io) != 0) return VOG_JPG_ERR_BAD_DATA;
  for (int i = 0; i < in_stream; ++i) {
    if (JpgStreamWrite(w->stream, &field[i], 1, w->stream_io) != 1) return VOG_JPG_ERR_BAD_DATA;
  }
  if (JpgStreamSeek(w->stream, 0, back, w->stream_io) != 0) return VOG_JPG_ERR_BAD_DATA;
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgEncWriteHeader(JpgEncoder* pEncoder) {
  if (!pEncoder) return VOG_JPG_ERR_PARAM;
  return WriteHeaders(pEncoder);
}

ZUL_CAPI MDWord JpgEncWriteFileTrailer(JpgEncoder* pEncoder) {
  if (!pEncoder) return VOG_JPG_ERR_PARAM;
  return WriteTrailer(pEncoder);
}

ZUL_CAPI MDWord JpgEncReWriteImageSize(JpgEncoder* pEncoder, MLong lWidth, MLong lHeight) {
  if (!pEncoder) return VOG_JPG_ERR_PARAM;
  if (!pEncoder->sof_in_stream) return VOG_JPG_ERR_PARAM;
  return RewriteImageSize(pEncoder, lWidth, lHeight);
}
