// Huffman decoding of sequential blocks (ITU-T T.81 F.2.2), the decoding
// tables, and restart-marker processing with resynchronisation.
//
// The bit reader keeps a 64-bit accumulator. While no 0xFF is near it loads
// up to seven bytes at once; near one it loads the bytes in front of it at
// once and the 0xFF alone, dropping the stuffed 0x00 after a data 0xFF,
// skipping 0xFF fill bytes, and stopping in front of a marker. A marker's 0xFF is taken as eight 1-bits; the marker
// itself is raised only when a step needs more bits than lie before it,
// where a step needs 8 bits for a code (8 + E under a prefix of codes longer
// than 8 bits), then the code's magnitude bits. Whatever the accumulator
// holds beyond what a block consumed is handed back to the reader as whole
// bytes when the block ends, so the reader's bit position after every block
// is that of the byte-wise definition.
//
// While the accumulator holds enough bits for any symbol, one look-up of
// the next kHuffFastBits bits resolves most codes with their value; where
// coefficients are only stepped over (past the limit of a reduced scale),
// one look-up of the next kHuffSkipBits bits steps over all the whole
// symbols they hold. Longer codes, and every symbol in front of
// a marker, go through the two-level table with each need checked.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "jpeg/decoder/decoder_bits_internal.h"

namespace zul::jpeg::dec {

__attribute__((noinline)) void FillNearFF(Bits& b) {
  while (b.n <= 56) {
    if (*b.p == 0xFF) {
      const uint8_t* q = b.p + 1;
      while (*q == 0xFF) ++q;  // fill bytes; the buffer ends in zero padding
      if (*q != 0x00) {
        b.mark = q;
        return;
      }
      b.p = q;  // the stuffed 0x00
    }
    const uint64_t w = LoadBigEndian64(b.p + 1);
    const uint64_t ff = BytesFF(w);
    const int before = ff ? __builtin_clzll(ff) >> 3 : 8;  // bytes in front of the first 0xFF
    const int room = (64 - b.n) >> 3;  // whole bytes up to 64 bits
    if (before + 1 <= room && before < 7 && ((w >> (48 - 8 * before)) & 0xFF) == 0) {
      // The bytes in front of a data 0xFF and the 0xFF go in at once; its
      // stuffed 0x00 is stepped over when loading goes on.
      b.acc |= (w & ~(~uint64_t{0} >> (8 * (before + 1)))) >> b.n;
      b.n += 8 * (before + 1);
      b.p += before + 1;
      continue;
    }
    if (before == 0) {
      ++b.p;
      b.acc |= uint64_t{0xFF} << (56 - b.n);
      b.n += 8;
      continue;
    }
    // The bytes in front of the 0xFF go in below the unread bits, the 0xFF
    // and what follows it stay out.
    const int k = room < before ? room : before;
    b.acc |= (w & (~uint64_t{0} << (64 - 8 * before))) >> b.n;
    b.n += 8 * k;
    b.p += k;
  }
}

__attribute__((noinline)) bool DecodeSlow(Bits& b, const HuffTable* t, Symbol* out) {
  return TwoLevelLookUp<true>(b, t, out);
}

MDWord FinishBlock(JpgHufReader* r, const uint8_t* p, int n) {
  if (n > 8) {
    const int back = (n - 1) >> 3;
    // Without a 0xFF among the bytes stepped over and the one before them,
    // no stuffed 0x00 is among them either.
    if (p - r->buffer >= 8 && !BytesFF(LoadBigEndian64(p - 8))) {
      p -= back;
      n -= 8 * back;
    }
  }
  while (n > 8) {
    --p;
    // Back over a stuffed 0x00 onto its 0xFF, and over any fill bytes in
    // front of that 0xFF: the first of the run is the data byte.
    if (*p == 0x00 && p > r->buffer && p[-1] == 0xFF) {
      --p;
      while (p > r->buffer && p[-1] == 0xFF) --p;
    }
    n -= 8;
  }
  r->ptr = p;
  r->bits_left = n;
  if (r->end - r->ptr <= 0) {
    r->refill(r);
    if (r->end - r->ptr < 0 && r->eod) return Refused(ReadCause::kShortRead);
  }
  return VOG_JPG_OK;
}

MDWord RaiseMarker(JpgHufReader* r, const uint8_t* mark, JpgDecComponent* c) {
  r->pending_marker = *mark;
  r->ptr = mark + 1;
  r->bits_left = 8;
  c->last_pos = 63;
  return VOG_JPG_OK;
}

namespace {

// Fast-table entry for a code of `consumed` bits whose symbol is `symbol`,
// reached by the kFastBits pattern `bits`.
uint32_t MakeFastEntry(uint32_t bits, uint32_t consumed, uint32_t symbol, bool dc_class) {
  const uint32_t size = dc_class ? symbol : (symbol & 15);
  const uint32_t run = dc_class ? 0 : symbol >> 4;
  const uint32_t total = consumed + size;
  const bool has_magnitude = dc_class || size > 0;
  if (has_magnitude && consumed > 0 && total <= static_cast<uint32_t>(kFastBits) &&
      size <= fast::kMaxResolvedSize) {
    int32_t value = 0;
    if (size > 0) {
      const uint32_t v = (bits >> (kFastBits - total)) & ((1u << size) - 1);
      value = Extend(v, size);
    }
    return total | (run << fast::kRunShift) | fast::kResolved | (static_cast<uint32_t>(value) << fast::kValueShift);
  }
  return consumed | (symbol << fast::kSymbolShift) | (total << fast::kTotalShift);
}

// The skip table of an AC table from its fast table: per pattern, the
// whole symbols from its start (each code within the fast look-up and its
// magnitude within the pattern) up to an end of band, as long as they
// advance at most 64 positions and each one's needs (8 bits for a code, 8 + E
// under a prefix of longer codes, its code and magnitude) lie within
// kSkipNeedBits bits of the pattern's start.
void BuildSkipTable(HuffTable* t) {
  static_assert(kHuffSkipBits >= kFastBits && kHuffSkipBits <= 16, "a skip entry holds up to 16 bits");
  constexpr uint32_t kPatterns = 1u << kHuffSkipBits;
  for (uint32_t bits = 0; bits < kPatterns; ++bits) {
    uint32_t used = 0, advance = 0, end_of_band = 0;
    while (used < static_cast<uint32_t>(kHuffSkipBits)) {
      // The pattern from `used` on, zeros past its end: only codes and
      // magnitudes that end within it count.
      const uint32_t window = ((bits << used) & (kPatterns - 1)) >> (kHuffSkipBits - kFastBits);
      const uint32_t e = t->fast[window];
      uint32_t total, step;
      bool last = false;
      if (e & fast::kResolved) {
        total = e & fast::kConsumeMask;
        step = ((e >> fast::kRunShift) & fast::kRunMask) + 1;
      } else {
        total = (e >> fast::kTotalShift) & fast::kConsumeMask;
        const uint32_t symbol = (e >> fast::kSymbolShift) & 0xFF;
        if (total == 0) break;  // a longer code, or none
        if (symbol & 15) {
          step = (symbol >> 4) + 1;
        } else if (symbol == 0xF0) {
          step = 16;
        } else {
          step = 1;
          last = true;
        }
      }
      const uint32_t level1 = t->slow[window >> (kFastBits - 8)];
      const uint32_t code_need = level1 >= 16384 ? 8 + (level1 & 63) : 8;
      const uint32_t need = used + (code_need > total ? code_need : total);
      if (used + total > static_cast<uint32_t>(kHuffSkipBits) || need > static_cast<uint32_t>(kSkipNeedBits) ||
          advance + step > 64)
        break;
      used += total;
      advance += step;
      if (last) {
        end_of_band = skip::kEndOfBand;
        break;
      }
    }
    t->skip[bits] = static_cast<uint16_t>(used | end_of_band | ((used ? advance : skip::kNone) << skip::kAdvanceShift));
  }
}

// What the AC decoder does with a coefficient: store it, or only step
// over it.
enum class AcMode { kStore, kSkip };
enum class AcEnd { kEndOfBand, kPast, kMarker };

// Decodes AC symbols while the next one starts at or before `end`, from
// position *k on, storing them in `kStore` mode (and the last stored
// position in *last). Stepping over, symbols go several at a time through
// the skip table while all of them start at or before 63 (so `end` is 63).
template <AcMode kMode>
ZUL_ALWAYS_INLINE AcEnd DecodeAc(Bits& b, const HuffTable* ac, const MByte* natural, MShort* coef, int end, int* k_io,
                          int* last) {
  int k = *k_io;
  Symbol s;
  AcEnd result = AcEnd::kPast;
  while (k <= end) {
    if constexpr (kMode == AcMode::kStore) {
      // Refilling only below kResolvedBits halves how often the resolved
      // codes refill.
      if (__builtin_expect(Need(b, kResolvedBits), 1)) {
        const uint32_t e = ac->fast[Index(b)];
        if (__builtin_expect(e & fast::kResolved, 1)) {
          Consume(b, e & fast::kConsumeMask);
          k += (e >> fast::kRunShift) & fast::kRunMask;
          coef[natural[k]] = static_cast<MShort>(static_cast<int32_t>(e) >> fast::kValueShift);
          *last = k;
          ++k;
          continue;
        }
      }
    }
    if constexpr (kMode == AcMode::kSkip) {
      if (__builtin_expect(Need(b, kSkipNeedBits), 1)) {
        const uint32_t t = ac->skip[PeekBits(b, kHuffSkipBits)];
        const int advance = static_cast<int>(t >> skip::kAdvanceShift);
        if (__builtin_expect(k + advance <= 64, 1)) {
          Consume(b, t & skip::kConsumeMask);
          k += advance;
          if (t & skip::kEndOfBand) {
            result = AcEnd::kEndOfBand;
            break;
          }
          continue;
        }
      }
    }
    if (__builtin_expect(Ready(b), 1)) {
      const uint32_t e = ac->fast[Index(b)];
      // Most codes resolve with their magnitude in one look-up.
      if (__builtin_expect(e & fast::kResolved, 1)) {
        Consume(b, e & fast::kConsumeMask);
        k += (e >> fast::kRunShift) & fast::kRunMask;
        if constexpr (kMode == AcMode::kStore) {
          coef[natural[k]] = static_cast<MShort>(static_cast<int32_t>(e) >> fast::kValueShift);
          *last = k;
        }
        ++k;
        continue;
      }
      const uint32_t total = (e >> fast::kTotalShift) & fast::kConsumeMask;
      if (total) {
        // The code lies within the look-up, its magnitude may lie beyond.
        const uint32_t symbol = (e >> fast::kSymbolShift) & 0xFF;
        const uint32_t size = symbol & 15;
        k += symbol >> 4;
        if (size) {
          if constexpr (kMode == AcMode::kStore) {
            coef[natural[k]] = static_cast<MShort>(TakeCodeAndMagnitude(b, total, size));
            *last = k;
          } else {
            Consume(b, total);
          }
          ++k;
          continue;
        }
        Consume(b, total);
        if (symbol == 0xF0) {
          ++k;
          continue;
        }
        result = AcEnd::kEndOfBand;
        break;
      }
      // A code longer than the look-up: the accumulator meets every need.
      TwoLevelLookUp<false>(b, ac, &s);
    } else if (!DecodeSymbol(b, ac, &s)) {
      result = AcEnd::kMarker;
      break;
    }
    if (s.size) {
      k += s.run;
      if constexpr (kMode == AcMode::kStore) {
        coef[natural[k]] = static_cast<MShort>(ReadValue(b, s));
        *last = k;
      } else {
        SkipValue(b, s);
      }
    } else if (s.run == 15) {
      k += 15;
    } else {
      result = AcEnd::kEndOfBand;
      break;
    }
    ++k;
  }
  *k_io = k;
  return result;
}

}  // namespace

MDWord CheckHuffCounts(const uint8_t* definition, uint8_t* sizes, uint16_t* codes) {
  // Code sizes (T.81 C.2, Figure C.1).
  uint32_t count = 0;
  for (uint32_t length = 1; length <= 16; ++length) {
    for (uint32_t i = 0; i < definition[length]; ++i) {
      if (count >= 256) return VOG_JPG_ERR_PARAM;
      sizes[count++] = static_cast<uint8_t>(length);
    }
  }
  sizes[count] = 0;
  // Codes (Figure C.2).
  uint32_t code = 0;
  uint32_t size = sizes[0];
  for (uint32_t k = 0; sizes[k];) {
    while (sizes[k] == size) {
      codes[k++] = static_cast<uint16_t>(code);
      ++code;
    }
    if (code > (1u << size)) return VOG_JPG_ERR_PARAM;
    if (sizes[k] == 0) break;
    do {
      code <<= 1;
      ++size;
    } while (sizes[k] != size);
  }
  // Codes rise with k, so the codes under one 8-bit prefix are neighbours:
  // each prefix of longer codes takes a sub-table of 2^E entries, E its
  // longest code's extra length, and all must fit behind the first 256.
  uint32_t entries = 256, prefix = 256, extra = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t length = sizes[k];
    if (length <= 8) continue;
    const uint32_t p = codes[k] >> (length - 8);
    if (p != prefix) {
      if (prefix != 256) entries += 1u << extra;
      prefix = p;
      extra = 0;
    }
    if (length - 8 > extra) extra = length - 8;
  }
  if (prefix != 256) entries += 1u << extra;
  return entries > static_cast<uint32_t>(kHuffSlowEntries) ? VOG_JPG_ERR_PARAM : VOG_JPG_OK;
}

MDWord BuildHuffTable(const uint8_t* definition, bool dc_class, bool skip_table, uint8_t* sizes, uint16_t* codes,
                      HuffTable* table) {
  std::memset(table, 0, HuffTableBytes(dc_class));
  table->dc_class = dc_class ? 1 : 0;
  if (MDWord rc = CheckHuffCounts(definition, sizes, codes)) return rc;
  uint32_t count = 0;
  while (sizes[count]) ++count;
  const uint8_t* symbols = definition + 17;
  if (dc_class) {
    for (uint32_t k = 0; k < count; ++k)
      if (symbols[k] > 15) return VOG_JPG_ERR_PARAM;
  }
  uint16_t* slow = table->slow;
  // First pass: short codes fill their first-level entries; a prefix of long
  // codes records the largest extra length under it.
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t length = sizes[k];
    if (length <= 8) {
      const uint32_t first = static_cast<uint32_t>(codes[k]) << (8 - length);
      for (uint32_t j = 0; j < (1u << (8 - length)); ++j)
        slow[first + j] = static_cast<uint16_t>(symbols[k] * 64 + length);
    } else {
      const uint32_t prefix = codes[k] >> (length - 8);
      if ((slow[prefix] & 63) < length - 8) slow[prefix] = static_cast<uint16_t>(length - 8);
    }
  }
  // Second pass: sub-tables from offset 256 in code order.
  uint32_t next_offset = 256;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t length = sizes[k];
    if (length <= 8) continue;
    const uint32_t prefix = codes[k] >> (length - 8);
    uint32_t e;
    uint32_t offset;
    if (slow[prefix] < 16384) {
      e = slow[prefix] & 63;
      offset = next_offset;
      next_offset += 1u << e;
      slow[prefix] = static_cast<uint16_t>(offset * 64 + e);
    } else {
      e = slow[prefix] & 63;
      offset = slow[prefix] >> 6;
    }
    const uint32_t extra = length - 8;
    const uint32_t spread = 1u << (e - extra);
    const uint32_t first = offset + ((codes[k] & ((1u << extra) - 1)) << (e - extra));
    for (uint32_t j = 0; j < spread; ++j) slow[first + j] = static_cast<uint16_t>(symbols[k] * 64 + extra);
  }
  // Fast table: what the two-level table gives for each kFastBits pattern.
  for (uint32_t bits = 0; bits < (1u << kFastBits); ++bits) {
    const uint32_t top = bits >> (kFastBits - 8);
    const uint32_t entry = slow[top];
    if (entry < 16384) {
      table->fast[bits] = MakeFastEntry(bits, entry & 63, entry >> 6, dc_class);
      continue;
    }
    const uint32_t e = entry & 63;
    const uint32_t offset = entry >> 6;
    constexpr uint32_t kLeft = kFastBits - 8;
    // The sub-table entry reached by the pattern's remaining bits, when the
    // code ends within them; otherwise the entry sends the symbol to the
    // two-level table.
    const uint32_t index = e >= kLeft ? (bits & ((1u << kLeft) - 1)) << (e - kLeft)
                                      : (bits & ((1u << kLeft) - 1)) >> (kLeft - e);
    const uint32_t sub = slow[offset + index];
    const uint32_t extra = sub & 63;
    table->fast[bits] = extra == 0 || extra > kLeft ? 0 : MakeFastEntry(bits, 8 + extra, sub >> 6, dc_class);
  }
  if (!dc_class && skip_table) {
    BuildSkipTable(table);
  } else if (!dc_class) {
    std::fill(std::begin(table->skip), std::end(table->skip), static_cast<uint16_t>(skip::kNone << skip::kAdvanceShift));
  }
  return VOG_JPG_OK;
}

namespace {

enum class BlockEnd { kDone, kMarker, kNoTable };

// One block as JpgDecBlock decodes it, from the accumulator `b` on; the
// reader is not touched.
ZUL_ALWAYS_INLINE BlockEnd DecodeBlockBits(Bits& b, const JpgHufReader* r, MShort* coef, JpgDecComponent* c) {
  const HuffTable* dc = r->dc[c->dc_sel & 3];
  const HuffTable* ac = r->ac[c->ac_sel & 3];
  if (!dc || !ac) return BlockEnd::kNoTable;
  const MByte* natural = r->natural_order;
  int32_t diff;
  if (!DecodeDcDifference(b, dc, &diff)) return BlockEnd::kMarker;
  c->dc_pred = static_cast<int16_t>(c->dc_pred + diff);
  coef[0] = static_cast<MShort>(c->dc_pred);

  const int limit = r->coef_limit;
  int last = 0;
  int k = 1;
  AcEnd end = AcEnd::kPast;
  if (limit > 0) end = DecodeAc<AcMode::kStore>(b, ac, natural, coef, limit, &k, &last);
  if (end == AcEnd::kPast) end = DecodeAc<AcMode::kSkip>(b, ac, natural, coef, 63, &k, &last);
  if (end == AcEnd::kMarker) return BlockEnd::kMarker;
  c->last_pos = last;
  return BlockEnd::kDone;
}

}  // namespace

MDWord DecodeBlocks(JpgHufReader* r, MShort* coefs, JpgDecComponent* const* comps, uint32_t count, int32_t* last,
                    uint32_t* done) {
  *done = 0;
  if (r->pending_marker || count == 0) return VOG_JPG_OK;
  Bits b = StartBits(r);
  bool unsynced = false;  // blocks decoded since the reader last took the position
  for (uint32_t i = 0; i < count; ++i) {
    JpgDecComponent* c = comps[i];
    switch (DecodeBlockBits(b, r, coefs + 64 * i, c)) {
      case BlockEnd::kNoTable:
        // The reader where the blocks before left it.
        if (unsynced) FinishBlock(r, b.p, b.n);
        return Refused(ReadCause::kNotFound);
      case BlockEnd::kMarker:
        return RaiseMarker(r, b.mark, c);
      case BlockEnd::kDone:
        break;
    }
    last[i] = c->last_pos;
    unsynced = true;
    // The reader's refill test after a block can only pass once the bytes
    // loaded reach the refill point; until then the accumulator goes on.
    if (i + 1 == count || b.p >= r->end) {
      if (MDWord rc = FinishBlock(r, b.p, b.n)) return rc;
      unsynced = false;
      if (i + 1 < count) b = StartBits(r);
    }
    *done = i + 1;
  }
  return VOG_JPG_OK;
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;
using zul::ReadCause;

ZUL_CAPI MDWord JpgDecBlock(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent) {
  JpgHufReader* r = pReader;
  if (r->pending_marker) return VOG_JPG_OK;
  Bits b = StartBits(r);
  switch (DecodeBlockBits(b, r, pCoef, pComponent)) {
    case BlockEnd::kNoTable:
      return Refused(ReadCause::kNotFound);
    case BlockEnd::kMarker:
      return RaiseMarker(r, b.mark, pComponent);
    case BlockEnd::kDone:
      break;
  }
  return FinishBlock(r, b.p, b.n);
}

ZUL_CAPI MDWord JpgDecRestart(JpgDecContext* pContext) {
  const RestartTarget target = CurrentRestartTarget(pContext);
  JpgHufReader* r = target.reader;
  AlignToByte(r);
  uint32_t m = r->pending_marker;
  r->pending_marker = 0;
  bool found = true;
  if (!m) found = NextMarker(r, &m) == VOG_JPG_OK;
  if (found) {
    const uint32_t e = r->restart_expected;
    auto rst = [](uint32_t n) { return 0xD0u + (n & 7); };
    for (;;) {
      if (m == rst(e)) break;  // the expected marker: consumed
      if (m < 0xC0 || m == rst(e - 1) || m == rst(e - 2)) {
        // Garbage or a marker already passed: look further.
        if (NextMarker(r, &m) != VOG_JPG_OK) {
          found = false;
          break;
        }
        continue;
      }
      const bool is_restart = m >= 0xD0 && m <= 0xD7;
      // A marker just ahead, or any other marker, waits for its turn.
      if (!is_restart || m == rst(e + 1) || m == rst(e + 2)) r->pending_marker = m;
      break;
    }
    if (found) r->restart_expected = (e + 1) & 7;
  }
  for (uint32_t i = 0; i < target.count; ++i) target.comps[i]->dc_pred = 0;
  r->eobrun = 0;
  r->restart_countdown = r->restart_interval;
  return VOG_JPG_OK;
}
