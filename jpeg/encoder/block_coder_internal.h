// The baseline block coder (ITU-T T.81 F.1.2) and its bit accumulator,
// shared by the writer and by the instruction-set variants of the coder.
// Codes gather in a 64-bit accumulator that leaves for the buffer eight
// bytes at a time, with one test for an 0xFF byte among them; the AC
// coefficients are visited through a mask of the non-zero ones in zigzag
// order, so a run of zeros costs one trailing-zero count, and each
// coefficient of magnitude up to 32 goes out as one code-plus-value entry.
//
// Include only from a variant's .cc file (inside its target region where it
// has one): everything here has internal linkage.
#ifndef ZUL_JPEG_ENCODER_BLOCK_CODER_INTERNAL_H
#define ZUL_JPEG_ENCODER_BLOCK_CODER_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

// ITU-T T.81 Figure A.6: natural position of each zigzag index.
constexpr uint8_t kZigzagNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Byte-shuffle controls that gather the coefficients narrowed to bytes into
// zigzag order, for registers of kWidth bytes (16-byte lanes) from four
// sources of 16 bytes each (a wider register holding its source in every
// lane): control[o][j][i] selects the byte of source j that holds zigzag
// position kWidth * o + i, 0x80 where source j does not hold it.
template <int kWidth>
struct ZigzagShuffles {
  alignas(32) uint8_t control[64 / kWidth][4][kWidth];
};

// `natural_of(j, q)`: the natural position of byte q of source j.
template <int kWidth, class NaturalOf>
constexpr ZigzagShuffles<kWidth> MakeZigzagShuffles(NaturalOf natural_of) {
  ZigzagShuffles<kWidth> t{};
  for (int o = 0; o < 64 / kWidth; ++o) {
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < kWidth; ++i) {
        t.control[o][j][i] = 0x80;
        for (int q = 0; q < 16; ++q) {
          if (natural_of(j, q) == kZigzagNatural[kWidth * o + i]) t.control[o][j][i] = static_cast<uint8_t>(q);
        }
      }
    }
  }
  return t;
}

// True when one of the eight bytes of `v` is 0xFF.
inline bool HasFFByte(uint64_t v) {
  const uint64_t inverted = ~v;
  return ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) != 0;
}

// The accumulator of one block, held in locals while the block is coded:
// up to 64 pending bits, right-aligned, `free` of the 64 still open. Bits
// above the pending ones may hold bits already written.
struct BitSink {
  uint8_t* out;
  uint64_t bits;
  int32_t free;

  inline void EmitByte(uint8_t byte) {
    *out++ = byte;
    if (byte == 0xFF) *out++ = 0x00;
  }

  inline void EmitWord(uint64_t v) {
    if (__builtin_expect(!HasFFByte(v), 1)) {
      const uint64_t be = __builtin_bswap64(v);
      std::memcpy(out, &be, 8);
      out += 8;
      return;
    }
    for (int shift = 56; shift >= 0; shift -= 8) EmitByte(static_cast<uint8_t>(v >> shift));
  }

  // `length` (1..27) bits of `code`, most significant first; `code` has no
  // bits above `length`.
  inline void Put(uint32_t code, int length) {
    free -= length;
    if (__builtin_expect(free >= 0, 1)) {
      bits = (bits << length) | code;
      return;
    }
    // The word fills up: its low bits come from the code's top bits.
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

// Back into the writer, without the bits above the pending ones.
inline void CloseSink(JpgEncWriter* w, const BitSink& s) {
  w->pos = static_cast<uint32_t>(s.out - w->buffer);
  w->bits = s.free == 0 ? s.bits : s.bits & ((1ull << (64 - s.free)) - 1u);
  w->bit_count = 64 - s.free;
}

// Magnitude category of a DC difference or AC value: 0 for 0, else the bit
// length of its magnitude (T.81 F.1.2.1).
inline int MagnitudeSize(int32_t value) {
  const uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
  return 31 - __builtin_clz(2 * magnitude + 1);
}

// Magnitude bits of a DC difference or AC value: the value itself when
// positive, value - 1 when negative, cut to `size` bits (T.81 F.1.2.1).
inline uint32_t ValueBits(int32_t value, int size) {
  return static_cast<uint32_t>(value + (value >> 31)) & ((1u << size) - 1u);
}

// Codes one block in natural order into the open accumulator `s` of `w`;
// `mask` gives its non-zero coefficients in zigzag order (bit k for zigzag
// position k).
template <class Mask>
inline uint32_t CodeBlockInto(BitSink& s, const JpgEncWriter* w, const int16_t* block, JpgEncComponent* c, Mask mask) {
  constexpr uint32_t kSymbolZrl = 0xF0;
  constexpr uint32_t kSymbolEob = 0x00;
  // Bit j: the coefficient j + 1 places past the last one coded (zigzag).
  uint64_t ahead = mask(block) >> 1;
  const JpgEncHuffCode* ac = w->ac[c->ac_table & 3];
  const JpgEncAcEntry* entries = w->ac_entries[c->ac_table & 3];
  // The natural position of the zigzag position after the last coded one.
  const uint8_t* next = jpg_natural_order + 1;

  uint32_t result = VOG_JPG_OK;
  {
    const int32_t diff = static_cast<int32_t>(block[0]) - static_cast<int32_t>(c->dc_predictor);
    c->dc_predictor = block[0];
    const int size = MagnitudeSize(diff);
    if (size > 11) {
      result = VOG_JPG_ERR_OVERFLOW;
      goto done;
    }
    const JpgEncHuffCode code = w->dc[c->dc_table & 3][size];
    if (code.length == 0) {
      result = VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put((static_cast<uint32_t>(code.code) << size) | ValueBits(diff, size), code.length + size);
  }
  while (ahead) {
    // The run of zeros in front of the next non-zero coefficient.
    size_t run = static_cast<size_t>(__builtin_ctzll(ahead));
    ahead = (ahead >> run) >> 1;
    const int32_t value = block[next[run]];
    next += run + 1;
    while (__builtin_expect(run >= 16, 0)) {
      const JpgEncHuffCode zrl = ac[kSymbolZrl];
      if (zrl.length == 0) {
        result = VOG_JPG_ERR_UNSUPPORTED;
        goto done;
      }
      s.Put(zrl.code, zrl.length);
      run -= 16;
    }
    const size_t index = static_cast<size_t>(static_cast<uint32_t>(value + kAcEntryValueBias));
    uint32_t bits, length;
    if (__builtin_expect(index < kAcEntriesPerRun, 1)) {
      const JpgEncAcEntry e = entries[run * kAcEntriesPerRun + index];
      bits = e >> kAcEntryLengthBits;
      length = e & ((1u << kAcEntryLengthBits) - 1u);
    } else {
      const int size = MagnitudeSize(value);
      if (size > 10) {
        result = VOG_JPG_ERR_OVERFLOW;
        goto done;
      }
      const JpgEncHuffCode code = ac[(run << 4) | static_cast<size_t>(size)];
      bits = (static_cast<uint32_t>(code.code) << size) | ValueBits(value, size);
      length = code.length ? static_cast<uint32_t>(code.length + size) : 0u;
    }
    if (__builtin_expect(length == 0, 0)) {
      result = VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put(bits, static_cast<int>(length));
  }
  if (next != jpg_natural_order + 64) {
    const JpgEncHuffCode eob = ac[kSymbolEob];
    if (eob.length == 0) {
      result = VOG_JPG_ERR_UNSUPPORTED;
      goto done;
    }
    s.Put(eob.code, eob.length);
  }
done:
  // After a failure: the coefficient that failed.
  c->last_nonzero = static_cast<int32_t>(next - jpg_natural_order) - 1;
  return result;
}

// The block coder kernel (EncodeBlockFn).
template <class Mask>
inline uint32_t CodeBlockBits(JpgEncWriter* w, const int16_t* block, JpgEncComponent* c, Mask mask) {
  BitSink s = OpenSink(w);
  const uint32_t result = CodeBlockInto(s, w, block, c, mask);
  CloseSink(w, s);
  return result;
}

// The MCU coder kernel (EncodeBlocksFn): the blocks in turn through one
// accumulator, the buffer flushed after any block that passes its nominal
// size, as CodeBlock does.
template <class Mask>
inline uint32_t CodeBlocksBits(JpgEncWriter* w, const int16_t (*blocks)[kBlockSize], JpgEncComponent* const* components,
                               int count, Mask mask) {
  BitSink s = OpenSink(w);
  const uint8_t* flush_at = w->buffer + w->size;
  for (int i = 0; i < count; ++i) {
    const uint32_t result = CodeBlockInto(s, w, blocks[i], components[i], mask);
    if (result) {
      CloseSink(w, s);
      return result;
    }
    if (__builtin_expect(s.out >= flush_at, 0)) {
      CloseSink(w, s);
      const uint32_t status = JpgHufFlush(w);
      if (status) return status;
      s = OpenSink(w);
    }
  }
  CloseSink(w, s);
  return VOG_JPG_OK;
}

}  // namespace
}  // namespace zul::jpeg::enc

#endif  // ZUL_JPEG_ENCODER_BLOCK_CODER_INTERNAL_H
