// The output writer and the baseline block coder (ITU-T T.81 F.1.2): Huffman
// codes are gathered in a bit accumulator and leave it four bytes at a time
// with 0xFF stuffing, into a buffer that goes to the stream whenever it
// passes its nominal size. A stream that takes fewer bytes than asked marks
// the writer failed for good.
#include <cstring>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

constexpr uint32_t kSymbolZrl = 0xF0;
constexpr uint32_t kSymbolEob = 0x00;

// Bits of a magnitude: 0 for 0, else 1 + floor(log2(m)).
inline int BitLength(uint32_t magnitude) { return 31 - __builtin_clz(2 * magnitude + 1); }

// True when one of the eight bytes of `v` is 0xFF.
inline bool HasFFByte(uint64_t v) {
  const uint64_t inverted = ~v;
  return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

// The accumulator of one block, held in locals while the block is coded:
// up to 64 pending bits, right-aligned, `free` of the 64 still open.
struct BitSink {
  uint8_t* out;
  uint64_t bits;
  int32_t free;

  inline void EmitByte(uint8_t byte) {
    *out++ = byte;
    if (byte == 0xFF) *out++ = 0x00;
  }

  inline void EmitWord(uint64_t v) {
    if (!HasFFByte(v)) {
      const uint64_t be = __builtin_bswap64(v);
      std::memcpy(out, &be, 8);
      out += 8;
      return;
    }
    for (int shift = 56; shift >= 0; shift -= 8) EmitByte(static_cast<uint8_t>(v >> shift));
  }

  // `length` <= 27 bits of `code`, most significant first; `code` has no
  // bits above `length`.
  inline void Put(uint32_t code, int length) {
    free -= length;
    if (free >= 0) {
      bits = (bits << length) | code;
      return;
    }
    // The word fills up: its top bits come from the code's top bits.
    const int fit = length + free;
    bits = fit ? (bits << fit) | (code >> -free) : bits;
    EmitWord(bits);
    free += 64;
    bits = code;
  }

  // Moves the complete bytes of the accumulator out, stuffed.
  inline void DrainBytes() {
    int count = 64 - free;
    while (count >= 8) {
      count -= 8;
      EmitByte(static_cast<uint8_t>(bits >> count));
    }
    free = 64 - count;
  }
};

inline BitSink OpenSink(JpgEncWriter* w) { return BitSink{w->buffer + w->pos, w->bits, 64 - w->bit_count}; }

inline void CloseSink(JpgEncWriter* w, const BitSink& s) {
  w->pos = static_cast<uint32_t>(s.out - w->buffer);
  w->bits = s.free == 0 ? s.bits : s.bits & ((1ull << (64 - s.free)) - 1u);
  w->bit_count = 64 - s.free;
}

// Magnitude category bits of a DC difference or AC value: the value itself
// when positive, value - 1 when negative, cut to `size` bits (T.81 F.1.2.1).
inline uint32_t ValueBits(int32_t value, int size) {
  return static_cast<uint32_t>(value + (value >> 31)) & ((1u << size) - 1u);
}

}  // namespace

void BuildAcEntries(const JpgEncHuffCode* ac, JpgEncAcEntry* entries) {
  for (int i = 0; i < kAcEntries; ++i) entries[i] = JpgEncAcEntry{0, 0};
  for (uint32_t run = 0; run < 16; ++run) {
    for (uint32_t size = 1; size <= 10; ++size) {
      const JpgEncHuffCode code = ac[(run << 4) | size];
      if (code.length == 0) continue;
      const uint32_t bits = static_cast<uint32_t>(code.code) << size;
      const uint32_t length = code.length + size;
      entries[16 * run + size] = JpgEncAcEntry{bits, length};
      entries[kAcEntryNegative + 16 * run + size] = JpgEncAcEntry{bits + (1u << size) - 1u, length};
    }
  }
}

void WriterStart(JpgEncWriter* w, MHandle stream) {
  w->stream = stream;
  if (w->buffer) std::memset(w->buffer, 0, static_cast<size_t>(w->size) + kWriterMargin);
  w->pos = 0;
  w->flushed = 0;
  w->bits = 0;
  w->bit_count = 0;
  w->status = VOG_JPG_OK;
}

uint64_t WriterBitPosition(const JpgEncWriter* w) {
  return (w->flushed + w->pos) * 8u + static_cast<uint64_t>(w->bit_count);
}

uint64_t WriterBytePosition(const JpgEncWriter* w) { return w->flushed + w->pos; }

void WriterAlignToByte(JpgEncWriter* w) {
  BitSink s = OpenSink(w);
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

uint32_t WriterRawBytes(JpgEncWriter* w, const uint8_t* data, size_t size) {
  // Raw bytes follow whole bytes only; anything complete in the accumulator
  // is entropy-coded data and goes out first.
  if (w->bit_count >= 8) {
    WriterDrainBytes(w);
    if (w->pos >= w->size) JpgHufFlush(w);
  }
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

uint32_t EncodeBlock(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c) {
  uint64_t nonzero = w->kernels->nonzero(block);
  const JpgEncHuffCode* dc = w->dc[c->dc_table & 3];
  const JpgEncHuffCode* ac = w->ac[c->ac_table & 3];
  const JpgEncAcEntry* entries_1 = w->ac_entries[c->ac_table & 3] + 1;
  const uint8_t* natural = jpg_natural_order;

  BitSink s = OpenSink(w);
  uint32_t result = VOG_JPG_OK;
  int last = 0;
  {
    const int32_t diff = static_cast<int32_t>(block[0]) - static_cast<int32_t>(c->dc_predictor);
    c->dc_predictor = block[0];
    const int size = BitLength(static_cast<uint32_t>(diff < 0 ? -diff : diff));
    if (size > 11) {
      result = VOG_JPG_ERR_OVERFLOW;
      goto done;
    }
    const JpgEncHuffCode code = dc[size];
    if (code.length == 0) {
      result = VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put((static_cast<uint32_t>(code.code) << size) | ValueBits(diff, size), code.length + size);
  }
  nonzero &= ~1ull;
  while (nonzero) {
    const int k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int run = k - last - 1;
    while (__builtin_expect(run >= 16, 0)) {
      const JpgEncHuffCode zrl = ac[kSymbolZrl];
      if (zrl.length == 0) {
        result = VOG_JPG_ERR_UNSUPPORTED;
        goto done;
      }
      s.Put(zrl.code, zrl.length);
      run -= 16;
    }
    const int32_t value = block[natural[k]];
    const uint32_t sign = static_cast<uint32_t>(value >> 31);
    const uint32_t magnitude = (static_cast<uint32_t>(value) ^ sign) - sign;
    // size - 1 is the index of the top set bit; `entries_1` is one entry on.
    const uint32_t top = 31u ^ static_cast<uint32_t>(__builtin_clz(magnitude));
    const JpgEncAcEntry e = entries_1[16u * static_cast<uint32_t>(run) + top + (sign & kAcEntryNegative)];
    if (__builtin_expect(e.length == 0, 0)) {
      result = top >= 10 ? VOG_JPG_ERR_OVERFLOW : VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put(e.bits + static_cast<uint32_t>(value), static_cast<int>(e.length));
    last = k;
  }
  if (last != 63) {
    const JpgEncHuffCode eob = ac[kSymbolEob];
    if (eob.length == 0) {
      result = VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put(eob.code, eob.length);
  }
done:
  c->last_nonzero = last;
  CloseSink(w, s);
  return result;
}

uint32_t RestartBeforeMcu(JpgEncoder* enc) {
  JpgEncWriter* w = &enc->writer;
  if (w->restart_interval == 0) return VOG_JPG_OK;
  uint32_t result = VOG_JPG_OK;
  if (w->restart_countdown == 0) result = JpgEncRestart(enc);
  --w->restart_countdown;
  return result;
}

}  // namespace zul::jpeg::enc

using namespace zul::jpeg::enc;

ZUL_CAPI MDWord JpgEncBlock(JpgEncWriter* pWriter, const MShort* pBlock, JpgEncComponent* pComponent) {
  if (!pWriter || !pBlock || !pComponent || !pWriter->buffer || !pWriter->kernels) return VOG_JPG_ERR_PARAM;
  if (pWriter->status) return pWriter->status;
  const uint32_t result = EncodeBlock(pWriter, pBlock, pComponent);
  if (result) return result;
  if (pWriter->pos >= pWriter->size) return JpgHufFlush(pWriter);
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgHufFlush(JpgEncWriter* pWriter) {
  if (!pWriter) return VOG_JPG_ERR_PARAM;
  JpgEncWriter* w = pWriter;
  if (w->status == VOG_JPG_OK && w->pos > 0) {
    const MLong asked = static_cast<MLong>(w->pos);
    const MLong written = JpgStreamWrite(w->stream, w->buffer, asked, w->stream_io);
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
  const uint8_t marker[2] = {0xFF, static_cast<uint8_t>(0xD0 + w->restart_number)};
  const uint32_t result = WriterRawBytes(w, marker, 2);
  w->restart_number = (w->restart_number + 1) & 7;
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
  uint8_t* buffer = static_cast<uint8_t*>(Allocate(pEncoder, static_cast<size_t>(lSize) + kWriterMargin));
  if (!buffer) return VOG_JPG_ERR_NOMEM;
  Release(pEncoder, w->buffer);
  w->buffer = buffer;
  w->size = lSize;
  const uint32_t status = w->status;
  WriterStart(w, w->stream);
  w->status = status;
  return VOG_JPG_OK;
}
