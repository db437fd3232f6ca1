// The output writer and the portable block coder (block_coder_internal.h):
// entropy-coded bytes, stuffed after every 0xFF, and raw bytes gather in a
// buffer that goes to the stream whenever it passes its nominal size. A
// stream that takes fewer bytes than asked marks the writer failed for good.
#include <cstring>

#include "jpeg/encoder/block_coder_internal.h"
#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {

// Precomputes joined AC codes and keeps the state of the output between calls. Bits wait in an
// accumulator, which a BitSink takes over for the length of an operation; whole bytes move to the
// buffer, and JpgHufFlush hands them to the stream. The sum of flushed and pos is therefore the
// byte position in the output, whatever has already left the buffer. A nonzero status stays until
// WriterStart clears it, while coding may carry on into the reused buffer.
void BuildAcEntries(const JpgEncHuffCode* ac, JpgEncAcEntry* entries) {
  for (uint32_t run = 0; run < 16; ++run) {
    for (int32_t value = -kAcEntryValueBias; value < kAcEntryValueBias; ++value) {
      const int size = MagnitudeSize(value);
      const JpgEncHuffCode code = ac[(run << 4) | static_cast<uint32_t>(size)];
      JpgEncAcEntry& e = entries[kAcEntriesPerRun * run + static_cast<uint32_t>(value + kAcEntryValueBias)];
      e = 0;
      // A zero entry means there is no joined code: the value is zero, or the table has no code
      // for this run and size.
      if (value == 0 || code.length == 0) continue;
      // The value bits follow the code directly. Code 1010 (length 4) with value 5 (size 3, bits
      // 101) gives 1010101 and a stored length of 7.
      const uint32_t bits = (static_cast<uint32_t>(code.code) << size) | ValueBits(value, size);
      e = (bits << kAcEntryLengthBits) | static_cast<uint32_t>(code.length + size);
    }
  }
}

// Resets positions, accumulator and status, but keeps the buffer, its size and the restart
// settings. Anything not yet flushed is dropped.
void WriterStart(JpgEncWriter* w, MHandle stream) {
  w->stream = stream;
  if (w->buffer) std::memset(w->buffer, 0, static_cast<size_t>(w->size) + kWriterMargin);
  w->pos = 0;
  w->flushed = 0;
  w->bits = 0;
  w->bit_count = 0;
  w->status = VOG_JPG_OK;
}

// Counts the bits still in the accumulator, which WriterBytePosition leaves out: flushed 100, pos
// 20 and 5 waiting bits give 965.
uint64_t WriterBitPosition(const JpgEncWriter* w) {
  return (w->flushed + w->pos) * 8u + static_cast<uint64_t>(w->bit_count);
}

uint64_t WriterBytePosition(const JpgEncWriter* w) { return w->flushed + w->pos; }

void WriterAlignToByte(JpgEncWriter* w) {
  BitSink s = OpenSink(w);
  // Fills the last byte with 1 bits, as JPEG requires before a marker. With 3 bits used, five ones
  // (31) are added; on a byte boundary nothing is.
  const int partial = (64 - s.free) & 7;
  if (partial) s.Put((1u << (8 - partial)) - 1u, 8 - partial);
  s.DrainBytes();
  CloseSink(w, s);
}

void WriterDrainBytes(JpgEncWriter* w) {
  if (w->bit_count < 8) return;
  BitSink s = OpenSink(w);
  s.DrainBytes();
  CloseSink(w, s);
}

void WriterPutBits(JpgEncWriter* w, uint32_t bits, int count) {
  BitSink s = OpenSink(w);
  s.Put(bits, count);
  CloseSink(w, s);
}

// Copies without stuffing. Fewer than 8 waiting bits stay in the accumulator and would land after
// these bytes, so callers align first when coded data precedes.
uint32_t WriterRawBytes(JpgEncWriter* w, const uint8_t* data, size_t size) {
  // Raw bytes follow whole bytes only; anything complete in the accumulator
  // is entropy-coded data and goes out first.
  if (w->bit_count >= 8) {
    WriterDrainBytes(w);
    if (w->pos >= w->size) JpgHufFlush(w);
  }
  // With size 4096 and pos 4000, 300 bytes go as 96, a flush, then 204. The flush sets pos to 0
  // even after a failure, so the loop still ends.
  while (size > 0) {
    const size_t room = w->pos < w->size ? w->size - w->pos : 0;
    const size_t chunk = size < room ? size : room;
    std::memcpy(w->buffer + w->pos, data, chunk);
    w->pos += static_cast<uint32_t>(chunk);
    data += chunk;
    size -= chunk;
    if (w->pos >= w->size) JpgHufFlush(w);
  }
  return w->status;
}

uint32_t WriterRawByte(JpgEncWriter* w, uint8_t byte) { return WriterRawBytes(w, &byte, 1); }

uint32_t EncodeBlockPortable(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c) {
  return CodeBlockBits(w, block, c, NonzeroMaskPortable);
}

uint32_t EncodeBlocksPortable(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                              int count) {
  return CodeBlocksBits(w, blocks, components, count, NonzeroMaskPortable);
}

uint32_t RestartBeforeMcu(JpgEncoder* enc) {
  JpgEncWriter* w = &enc->writer;
  if (w->restart_interval == 0) return VOG_JPG_OK;
  uint32_t result = VOG_JPG_OK;
  // The decrement must follow the restart, which reloads the countdown. With interval 4, MCUs 0..3
  // count it down to 0, and the marker comes before MCU 4.
  if (w->restart_countdown == 0) result = JpgEncRestart(enc);
  --w->restart_countdown;
  return result;
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgEncBlock(JpgEncWriter* pWriter, const MShort* pBlock, JpgEncComponent* pComponent) {
  if (!pWriter || !pBlock || !pComponent || !pWriter->buffer || !pWriter->kernels) return VOG_JPG_ERR_PARAM;
  if (pWriter->status) return pWriter->status;
  const uint32_t result = pWriter->kernels->encode_block(pWriter, pBlock, pComponent);
  if (result) return result;
  // The size is checked only after the whole block, so a block can run past it into the
  // kWriterMargin bytes allocated behind.
  if (pWriter->pos >= pWriter->size) return JpgHufFlush(pWriter);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgHufFlush(JpgEncWriter* pWriter) {
  if (!pWriter) return VOG_JPG_ERR_PARAM;
  JpgEncWriter* w = pWriter;
  if (w->status == VOG_JPG_OK && w->pos > 0) {
    const MLong asked = static_cast<MLong>(w->pos);
    const MLong written = JpgStreamWrite(w->stream, w->buffer, asked, w->stream_io);
    // Counts only what the stream took, so a short write does not inflate the position.
    w->flushed += static_cast<uint64_t>(written);
    if (written < asked) w->status = VOG_JPG_ERR_STREAM;
  }
  // After a failure nothing more reaches the stream; the buffer is simply
  // reused so that coding can run to its end without overrunning it.
  w->pos = 0;
  return w->status;
}

ZUL_CAPI MDWord JpgHufDump(JpgEncWriter* pWriter, const MByte* pData, MLong lSize) {
  if (!pWriter || (!pData && lSize > 0) || lSize < 0 || !pWriter->buffer) return VOG_JPG_ERR_PARAM;
  return WriterRawBytes(pWriter, pData, static_cast<size_t>(lSize));
}

ZUL_CAPI MDWord JpgEncRestart(JpgEncoder* pEncoder) {
  if (!pEncoder) return VOG_JPG_ERR_PARAM;
  JpgEncWriter* w = &pEncoder->writer;
  WriterAlignToByte(w);
  // Markers cycle through 0xD0..0xD7, and the alignment above puts them on a byte boundary.
  const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(0xD0 + w->restart_number)};
  const uint32_t result = WriterRawBytes(w, marker, 2);
  w->restart_number = (w->restart_number + 1) & 7;
  // A decoder restarts its DC prediction from zero after the marker, so the encoder must too.
  for (int i = 0; i < pEncoder->component_count; ++i) pEncoder->components[i].dc_predictor = 0;
  w->restart_countdown = w->restart_interval;
  return result;
}

ZUL_CAPI MDWord JpgEncHufInit(JpgEncWriter* pWriter, MHandle hStream) {
  if (!pWriter) return VOG_JPG_ERR_PARAM;
  WriterStart(pWriter, hStream);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgEncResizeHuffBuffer(JpgEncoder* pEncoder, MDWord lSize) {
  if (!pEncoder || lSize < 1 || lSize > kMaxBufferSize || pEncoder->headers_written) return VOG_JPG_ERR_PARAM;
  JpgEncWriter* w = &pEncoder->writer;
  if (lSize == w->size) return VOG_JPG_OK;
  // The new buffer is obtained before the old one is released, so a failed allocation leaves the
  // writer as it was.
  uint8_t* buffer = static_cast<uint8_t*>(Allocate(pEncoder, static_cast<size_t>(lSize) + kWriterMargin));
  if (!buffer) return VOG_JPG_ERR_NOMEM;
  Release(pEncoder, w->buffer);
  w->buffer = buffer;
  w->size = lSize;
  // WriterStart clears the status; saving it keeps an earlier stream failure in force.
  const uint32_t status = w->status;
  WriterStart(w, w->stream);
  w->status = status;
  return VOG_JPG_OK;
}
