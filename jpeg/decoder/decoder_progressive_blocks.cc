// Block routines of progressive scans (ITU-T T.81 G.1.2): the first DC
// scan, DC refinement, the first scan of an AC band with its end-of-band
// runs, and AC refinement. They read through the block decoders' bit
// reader, so a marker in the data ends a block exactly where it ends a
// sequential block, and they leave the reader as JpgDecBlock does.
// Scaling by 2^Al is a 32-bit wrapping multiplication stored as 16 bits.
#include "jpeg/decoder/decoder_bits_internal.h"
#include "jpeg/decoder/decoder_progressive_internal.h"

namespace zul::jpeg::dec {
namespace {

// One AC symbol: run, magnitude size (0 for an end of band or a run of 16)
// and the extended value.
struct AcSymbol {
  uint32_t run;
  uint32_t size;
  int32_t value;
};

// Decodes one AC symbol with its magnitude; false in front of a marker.
ZUL_ALWAYS_INLINE bool DecodeAcSymbol(Bits& b, const HuffTable* ac, AcSymbol* out) {
  if (__builtin_expect(Ready(b), 1)) {
    const uint32_t e = ac->fast[Index(b)];
    if (e & fast::kResolved) {
      Consume(b, e & fast::kConsumeMask);
      out->run = (e >> fast::kRunShift) & fast::kRunMask;
      out->value = static_cast<int32_t>(e) >> fast::kValueShift;
      const uint32_t magnitude = static_cast<uint32_t>(out->value < 0 ? -out->value : out->value);
      out->size = 32 - static_cast<uint32_t>(__builtin_clz(magnitude));
      return true;
    }
    const uint32_t total = (e >> fast::kTotalShift) & fast::kConsumeMask;
    if (total) {
      const uint32_t symbol = (e >> fast::kSymbolShift) & 0xFF;
      out->run = symbol >> 4;
      out->size = symbol & 15;
      if (out->size) {
        out->value = TakeCodeAndMagnitude(b, total, out->size);
      } else {
        Consume(b, total);
        out->value = 0;
      }
      return true;
    }
  }
  Symbol s;
  if (!DecodeSymbol(b, ac, &s)) return false;
  out->run = s.run;
  out->size = s.size;
  out->value = s.size ? ReadValue(b, s) : 0;
  return true;
}

// Reads the rest of an end-of-band run of 2^r blocks (T.81 G.1.2.2); false
// in front of a marker.
ZUL_ALWAYS_INLINE bool ReadEndOfBandRun(Bits& b, uint32_t r, uint32_t* run) {
  *run = 1u << r;
  if (r == 0) return true;
  if (!Need(b, static_cast<int>(r))) return false;
  *run += TakeBits(b, static_cast<int>(r));
  return true;
}

ZUL_ALWAYS_INLINE MShort Scaled(int32_t value, int32_t al) {
  return static_cast<MShort>(static_cast<uint32_t>(value) << (al & 31));
}

// A correction bit for a coefficient with history: adds 2^Al away from
// zero unless that bit is already set. False in front of a marker.
ZUL_ALWAYS_INLINE bool Correct(Bits& b, MShort* coef, int32_t p1) {
  if (!Need(b, 1)) return false;
  if (TakeBits(b, 1) && (*coef & p1) == 0)
    *coef = static_cast<MShort>(static_cast<uint32_t>(*coef) + static_cast<uint32_t>(*coef >= 0 ? p1 : -p1));
  return true;
}

bool AcAllZero(const MShort* coef) {
  uint32_t any = 0;
  for (int i = 1; i < 64; ++i) any |= static_cast<uint16_t>(coef[i]);
  return any == 0;
}

}  // namespace
}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;
using zul::ReadCause;

ZUL_CAPI MDWord JpgDecBlockDCFirst(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent) {
  JpgHufReader* r = pReader;
  JpgDecComponent* c = pComponent;
  if (r->pending_marker) return VOG_JPG_OK;
  const HuffTable* dc = r->dc[c->dc_sel & 3];
  if (!dc) return Refused(ReadCause::kNotFound);
  std::memset(pCoef, 0, 64 * sizeof(MShort));
  Bits b = StartBits(r);
  int32_t diff;
  if (!DecodeDcDifference(b, dc, &diff)) return RaiseMarker(r, b.mark, c);
  c->dc_pred = static_cast<int16_t>(c->dc_pred + diff);
  pCoef[0] = Scaled(c->dc_pred, r->al);
  return FinishBlock(r, b.p, b.n);
}

ZUL_CAPI MDWord JpgDecBlockDCRefine(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent) {
  JpgHufReader* r = pReader;
  if (r->pending_marker) return VOG_JPG_OK;
  Bits b = StartBits(r);
  if (!Need(b, 1)) return RaiseMarker(r, b.mark, pComponent);
  if (TakeBits(b, 1)) pCoef[0] = static_cast<MShort>(static_cast<uint32_t>(pCoef[0]) | (1u << (r->al & 31)));
  return FinishBlock(r, b.p, b.n);
}

ZUL_CAPI MDWord JpgDecBlockACFirst(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent) {
  JpgHufReader* r = pReader;
  JpgDecComponent* c = pComponent;
  if (r->pending_marker) return VOG_JPG_OK;
  // A block inside an end-of-band run is left as it is.
  if (r->eobrun > 0) {
    --r->eobrun;
    return VOG_JPG_OK;
  }
  const HuffTable* ac = r->ac[c->ac_sel & 3];
  if (!ac) return Refused(ReadCause::kNotFound);
  const MByte* natural = r->natural_order;
  const int se = r->se, al = r->al;
  Bits b = StartBits(r);
  for (int k = r->ss; k <= se; ++k) {
    AcSymbol s;
    if (!DecodeAcSymbol(b, ac, &s)) return RaiseMarker(r, b.mark, c);
    if (s.size) {
      k += static_cast<int>(s.run);
      pCoef[natural[k]] = Scaled(s.value, al);
    } else if (s.run == 15) {
      k += 15;
    } else {
      uint32_t run;
      if (!ReadEndOfBandRun(b, s.run, &run)) return RaiseMarker(r, b.mark, c);
      r->eobrun = run - 1;  // this block is the first of the run
      break;
    }
  }
  return FinishBlock(r, b.p, b.n);
}

ZUL_CAPI MDWord JpgDecBlockACRefine(JpgHufReader* pReader, MShort* pCoef, JpgDecComponent* pComponent) {
  JpgHufReader* r = pReader;
  JpgDecComponent* c = pComponent;
  if (r->pending_marker) return VOG_JPG_OK;
  const MByte* natural = r->natural_order;
  const int se = r->se;
  const int32_t p1 = static_cast<int32_t>(1u << (r->al & 15));
  int k = r->ss;
  Bits b = StartBits(r);
  if (r->eobrun == 0) {
    const HuffTable* ac = r->ac[c->ac_sel & 3];
    if (!ac) return Refused(ReadCause::kNotFound);
    for (; k <= se; ++k) {
      AcSymbol s;
      if (!DecodeAcSymbol(b, ac, &s)) return RaiseMarker(r, b.mark, c);
      int32_t value = 0;
      int zeros = static_cast<int>(s.run);
      if (s.size) {
        if (s.size != 1) return Refused(ReadCause::kBadValue);
        value = s.value > 0 ? p1 : -p1;
      } else if (s.run != 15) {
        uint32_t run;
        if (!ReadEndOfBandRun(b, s.run, &run)) return RaiseMarker(r, b.mark, c);
        r->eobrun = run;
        break;
      }
      // Over coefficients with history (each takes a correction bit) and
      // `zeros` zero-history positions, to where the new value goes.
      do {
        MShort* coef = pCoef + natural[k];
        if (*coef != 0) {
          if (!Correct(b, coef, p1)) return RaiseMarker(r, b.mark, c);
        } else if (--zeros < 0) {
          break;
        }
        ++k;
      } while (k <= se);
      if (value) pCoef[natural[k]] = static_cast<MShort>(value);
    }
  }
  if (r->eobrun > 0) {
    // Inside a run only coefficients with history take a bit; a block
    // without any costs no walk.
    if (!AcAllZero(pCoef)) {
      for (; k <= se; ++k) {
        MShort* coef = pCoef + natural[k];
        if (*coef != 0 && !Correct(b, coef, p1)) return RaiseMarker(r, b.mark, c);
      }
    }
    --r->eobrun;
  }
  return FinishBlock(r, b.p, b.n);
}
