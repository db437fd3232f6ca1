// The block decoders' bit reader: a 64-bit accumulator over the input
// reader's buffer (see decoder_huffman.cc), shared by the sequential block
// decoder and the progressive block routines.
#ifndef ZUL_JPEG_DECODER_DECODER_BITS_INTERNAL_H
#define ZUL_JPEG_DECODER_DECODER_BITS_INTERNAL_H

#include <cstring>

#include "jpeg/decoder/decoder_internal.h"
#include "platform/simd_target_internal.h"

namespace zul::jpeg::dec {

constexpr int kFastBits = kHuffFastBits;
// With this many bits in the accumulator every step of one symbol (a code
// of up to 16 bits and up to 15 magnitude bits) is satisfied.
constexpr int kSymbolBits = 31;

// The accumulator holds the unread bits from its top: the next bit of the
// data is bit 63. Below the top `n` bits lie either zeros or the bits that
// follow in the data (a word load may bring more bytes than it counts), so
// loading a byte ORs it in place, and in front of a marker they are zeros.
struct Bits {
  uint64_t acc;
  int n;
  const uint8_t* p;    // last byte loaded
  const uint8_t* mark; // the marker code in front of which loading stopped
};

ZUL_ALWAYS_INLINE uint64_t LoadBigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap64(v);
}

// The 0xFF bytes of big-endian word w, exactly: the top bit of each such
// byte set, every other bit clear.
ZUL_ALWAYS_INLINE uint64_t BytesFF(uint64_t w) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return w & ((w & kLow7) + 0x0101010101010101ull) & ~kLow7;
}

ZUL_ALWAYS_INLINE void Consume(Bits& b, uint32_t count) {
  b.acc <<= count;
  b.n -= static_cast<int>(count);
}

// Loads near a 0xFF: the bytes in front of it at once, a data 0xFF alone;
// drops stuffed 0x00 bytes, skips fill bytes and stops in front of a
// marker (setting `mark`).
void FillNearFF(Bits& b);

ZUL_ALWAYS_INLINE void Fill(Bits& b) {
  if (b.mark) return;
  const uint64_t w = LoadBigEndian64(b.p + 1);
  const int room = (63 - b.n) >> 3;  // whole bytes up to 63 bits
  if (__builtin_expect(*b.p != 0xFF, 1)) {
    const uint64_t ff = BytesFF(w);
    // Bytes in front of the first 0xFF, up to 7: a 0xFF beyond the room
    // does not matter yet.
    const int before = ff ? __builtin_clzll(ff) >> 3 : 7;
    if (__builtin_expect(before >= room, 1)) {
      // The bytes go in below the unread bits; those past the room are the
      // data's next bits, up to the 0xFF, which stays out.
      b.acc |= (ff ? w & ~(~uint64_t{0} >> (8 * before)) : w) >> b.n;
      b.n += 8 * room;
      b.p += room;
      return;
    }
  }
  // Out of line on a copy, so that the block decoder's state stays in
  // registers.
  Bits copy = b;
  FillNearFF(copy);
  b = copy;
}

ZUL_ALWAYS_INLINE uint32_t PeekBits(const Bits& b, int k) { return static_cast<uint32_t>(b.acc >> (64 - k)); }

ZUL_ALWAYS_INLINE int32_t Extend(uint32_t v, uint32_t s) {
  return v < (1u << (s - 1)) ? static_cast<int32_t>(v) - static_cast<int32_t>((1u << s) - 1)
                             : static_cast<int32_t>(v);
}

// What a fast entry that resolves its code and magnitude needs: 8 + E bits
// for a code under a prefix of longer codes (E <= 8), which covers its
// code and magnitude.
constexpr int kResolvedBits = 16;

// What a skip entry needs: its symbols' needs lie within this many bits
// (the table is built so), enough for a code of up to 8 bits starting at
// the pattern's last bit.
constexpr int kSkipNeedBits = kHuffSkipBits + 7;

// Refills when fewer bits than one symbol's steps are left. False when
// the data in front of a marker does not hold them: the symbol then takes
// the checked path.
ZUL_ALWAYS_INLINE bool Ready(Bits& b) {
  if (__builtin_expect(b.n >= kSymbolBits, 1)) return true;
  Fill(b);
  return b.n >= kSymbolBits;
}

ZUL_ALWAYS_INLINE uint32_t Index(const Bits& b) { return PeekBits(b, kFastBits); }

// Takes the code and magnitude bits of an unresolved fast entry (`total`
// of them, the last `size` the magnitude) and returns the value
// sign-extended (T.81 F.2.2.1, EXTEND).
ZUL_ALWAYS_INLINE int32_t TakeCodeAndMagnitude(Bits& b, uint32_t total, uint32_t size) {
  const uint32_t mask = (1u << size) - 1;
  const uint32_t v = static_cast<uint32_t>(b.acc >> (64 - total)) & mask;
  Consume(b, total);
  return static_cast<int32_t>(v - ((((v >> (size - 1)) & 1u) - 1u) & mask));
}

// One symbol decoded through the two-level table: the run (AC) and the
// magnitude size.
struct Symbol {
  uint32_t run;
  uint32_t size;
};

// Two-level lookup of the byte-wise definition. With kChecked its bit
// needs are checked: 8 bits for a code, 8 + E under a prefix of longer
// codes, then the code and its magnitude, and it returns false when the
// data in front of the marker does not suffice; without, the accumulator
// holds kSymbolBits bits, which meet them all.
template <bool kChecked>
ZUL_ALWAYS_INLINE bool TwoLevelLookUp(Bits& b, const HuffTable* t, Symbol* out) {
  if (kChecked && b.n < 8) return false;
  uint32_t entry = t->slow[PeekBits(b, 8)];
  uint32_t consumed;
  if (entry >= 16384) {
    const uint32_t e = entry & 63;
    const uint32_t offset = entry >> 6;
    if (kChecked && b.n < static_cast<int>(8 + e)) return false;
    const uint32_t sub = t->slow[offset + (PeekBits(b, 8 + e) & ((1u << e) - 1))];
    consumed = 8 + (sub & 63);
    entry = sub;
  } else {
    consumed = entry & 63;
  }
  const uint32_t symbol = entry >> 6;
  const uint32_t size = t->dc_class ? symbol : (symbol & 15);
  if (kChecked && b.n < static_cast<int>(consumed + size)) return false;
  Consume(b, consumed);
  out->run = t->dc_class ? 0 : symbol >> 4;
  out->size = size;
  return true;
}

// The checked look-up out of line. It serves codes the fast look-up does
// not resolve while fewer than kSymbolBits bits are at hand, and every
// symbol in front of a marker.
bool DecodeSlow(Bits& b, const HuffTable* t, Symbol* out);

// DecodeSlow on a copy, so that the block decoder's state stays in
// registers.
ZUL_ALWAYS_INLINE bool DecodeSymbol(Bits& b, const HuffTable* t, Symbol* out) {
  Bits copy = b;
  const bool ok = DecodeSlow(copy, t, out);
  b = copy;
  return ok;
}

ZUL_ALWAYS_INLINE int32_t ReadValue(Bits& b, const Symbol& s) {
  const uint32_t v = PeekBits(b, static_cast<int>(s.size));
  Consume(b, s.size);
  return Extend(v, s.size);
}

ZUL_ALWAYS_INLINE void SkipValue(Bits& b, const Symbol& s) { Consume(b, s.size); }

// Hands unread whole bytes back to the reader (`p` the last byte loaded,
// `n` unread bits) and runs the per-block refill test.
MDWord FinishBlock(JpgHufReader* r, const uint8_t* p, int n);

// Leaves the reader just past the marker code at `mark`, pending.
MDWord RaiseMarker(JpgHufReader* r, const uint8_t* mark, JpgDecComponent* c);

// Makes at least k bits (k <= 31) available; false when the data in front
// of a marker does not hold them.
ZUL_ALWAYS_INLINE bool Need(Bits& b, int k) {
  if (b.n < k) Fill(b);
  return b.n >= k;
}

// Takes k raw bits (1 <= k <= 31) after Need.
ZUL_ALWAYS_INLINE uint32_t TakeBits(Bits& b, int k) {
  const uint32_t v = PeekBits(b, k);
  Consume(b, static_cast<uint32_t>(k));
  return v;
}

// Starts the accumulator at the reader's current bit.
ZUL_ALWAYS_INLINE Bits StartBits(const JpgHufReader* r) {
  Bits b;
  b.p = r->ptr;
  b.n = r->bits_left;
  b.acc = (static_cast<uint64_t>(*b.p) << 56) << (8 - b.n);
  b.mark = nullptr;
  return b;
}

// Decodes a DC difference (T.81 F.2.2.1); false in front of a marker.
ZUL_ALWAYS_INLINE bool DecodeDcDifference(Bits& b, const HuffTable* dc, int32_t* diff) {
  const uint32_t e = Ready(b) ? dc->fast[Index(b)] : 0;
  const uint32_t total = (e >> fast::kTotalShift) & fast::kConsumeMask;
  if (e & fast::kResolved) {
    Consume(b, e & fast::kConsumeMask);
    *diff = static_cast<int32_t>(e) >> fast::kValueShift;
    return true;
  }
  if (total) {
    const uint32_t size = (e >> fast::kSymbolShift) & 15;
    if (size) {
      *diff = TakeCodeAndMagnitude(b, total, size);
    } else {
      Consume(b, total);
      *diff = 0;
    }
    return true;
  }
  Symbol s;
  if (!DecodeSymbol(b, dc, &s)) return false;
  *diff = s.size ? ReadValue(b, s) : 0;
  return true;
}

}  // namespace zul::jpeg::dec

#endif  // ZUL_JPEG_DECODER_DECODER_BITS_INTERNAL_H
