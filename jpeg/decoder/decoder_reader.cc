// The decoder's input reader: a sliding window over the stream with a
// 128-byte look-ahead guard, refilled between blocks, repositioned by bit
// position, and the marker-level byte reading of the header and restart
// routines.
#include <cstring>

#include "jpeg/decoder/decoder_internal.h"

namespace zul::jpeg::dec {
namespace {

constexpr uint8_t kMarkerPrefix = 0xFF;

// Reads into the buffer at `offset`. A count short of the request means the
// stream has ended.
uint32_t ReadInto(JpgHufReader* r, uint32_t offset, uint32_t count) {
  const MLong got = JpgStreamRead(r->stream, r->buffer + offset, static_cast<MLong>(count), r->stream_io);
  return static_cast<uint32_t>(got);
}

void AppendEndOfImage(uint8_t* at) {
  at[0] = kMarkerPrefix;
  at[1] = 0xD9;
}

// A read that stopped inside the guard ended the stream without counting as
// end of data: an end-of-image marker after the valid guard bytes stops a
// block that runs past them, instead of the stale bytes of an earlier fill.
void MarkShortGuard(JpgHufReader* r) {
  if (r->carry < kGuardBytes) AppendEndOfImage(r->buffer + r->size + r->carry);
}

// Seeks the stream to reader byte `byte` (counted from the origin).
bool SeekToByte(JpgHufReader* r, int64_t byte) {
  const int64_t target = r->origin + byte;
  if (byte < 0 || target < 0 || target > INT32_MAX) return false;
  return JpgStreamSeek(r->stream, 0, static_cast<MLong>(target), r->stream_io) == 0;
}

// The bytes at hand, at most `wanted`, refilling an empty buffer; 0 when
// the data has ended.
uint64_t Available(JpgHufReader* r, uint64_t wanted) {
  if (r->ptr >= r->end) {
    r->refill(r);
    if (r->ptr >= r->end) return 0;
  }
  const uint64_t avail = static_cast<uint64_t>(r->end - r->ptr);
  return avail < wanted ? avail : wanted;
}

bool ReadByte(JpgHufReader* r, uint32_t* value) {
  if (Available(r, 1) == 0) return false;
  *value = *r->ptr++;
  return true;
}

}  // namespace

MDWord FillReader(JpgHufReader* r, bool append_eoi) {
  std::memset(r->buffer, 0, r->size + kGuardBytes + kPaddingBytes);
  r->bits_left = 8;
  r->ptr = r->buffer;
  const uint32_t got = ReadInto(r, 0, r->size + kGuardBytes);
  r->eod = got <= r->size;
  uint32_t remaining;
  if (r->eod) {
    remaining = got;
    r->carry = 0;
    r->fill_bytes = got;
    if (append_eoi) {
      AppendEndOfImage(r->buffer + got);
      remaining += 2;
      r->fill_bytes += 2;
    }
  } else {
    remaining = r->size;
    r->carry = got - r->size;
    r->fill_bytes = r->size;
    if (append_eoi) MarkShortGuard(r);
  }
  r->end = r->ptr + remaining;
  r->stream_pos = r->origin + r->file_pos + got;
  return VOG_JPG_OK;
}

int64_t BitPosition(const JpgHufReader* r) {
  const int64_t byte = r->file_pos + (r->ptr - r->buffer);
  int64_t pos = 8 * byte + (8 - r->bits_left);
  // Ending right after a data 0xFF (and any fill bytes before its stuffed
  // 0x00): the next data starts past the 0x00. The buffer ends in zero
  // padding, so the scan over fill bytes stops.
  if (r->bits_left == 0 && r->ptr[0] == 0xFF) {
    const uint8_t* q = r->ptr + 1;
    while (*q == 0xFF) ++q;
    if (*q == 0x00) pos += 8 * (q - r->ptr);
  }
  return pos;
}

ReadCause ReaderSource::Read(void* dst, uint64_t n) {
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    const uint64_t take = Available(r_, n);
    if (take == 0) return ReadCause::kShortRead;
    std::memcpy(out, r_->ptr, static_cast<size_t>(take));
    r_->ptr += take;
    out += take;
    n -= take;
  }
  return ReadCause::kOk;
}

ReadCause ReaderSource::Skip(uint64_t n) {
  while (n > 0) {
    const uint64_t take = Available(r_, n);
    if (take == 0) return ReadCause::kShortRead;
    r_->ptr += take;
    n -= take;
  }
  return ReadCause::kOk;
}

MDWord Refused(ReadCause cause) {
  NoteReadCause(cause);
  switch (cause) {
    case ReadCause::kOk: return VOG_JPG_OK;
    case ReadCause::kNoMemory: return VOG_JPG_ERR_NOMEM;
    default: return VOG_JPG_ERR_BAD_DATA;
  }
}

void AlignToByte(JpgHufReader* r) {
  if (r->bits_left >= 8) return;
  r->ptr += (r->ptr[0] == 0xFF && r->ptr[1] == 0x00) ? 2 : 1;
  r->bits_left = 8;
}

MDWord NextMarker(JpgHufReader* r, uint32_t* marker) {
  for (;;) {
    // Up to the next 0xFF.
    for (;;) {
      if (Available(r, 1) == 0) return Refused(ReadCause::kShortRead);
      const void* hit = std::memchr(r->ptr, kMarkerPrefix, static_cast<size_t>(r->end - r->ptr));
      if (hit) {
        r->ptr = static_cast<const uint8_t*>(hit) + 1;
        break;
      }
      r->ptr = r->end;
    }
    // Over fill bytes to the code.
    uint32_t code;
    do {
      if (!ReadByte(r, &code)) return Refused(ReadCause::kShortRead);
    } while (code == kMarkerPrefix);
    if (code != 0) {
      *marker = code;
      return VOG_JPG_OK;
    }
  }
}

MDWord StartScanReader(JpgHufReader* r) {
  const MLong saved = JpgStreamTell(r->stream, r->stream_io);
  const int64_t byte = r->scan_start / 8;
  r->file_pos = byte;
  MDWord rc = VOG_JPG_OK;
  if (!SeekToByte(r, byte)) {
    r->eod = 1;
    rc = Refused(ReadCause::kSeekFailed);
  } else {
    FillReader(r, false);
    r->bits_left = 8 - static_cast<int32_t>(r->scan_start % 8);
  }
  JpgStreamSeek(r->stream, 0, saved, r->stream_io);
  return rc;
}

}  // namespace zul::jpeg::dec

using namespace zul::jpeg::dec;
using zul::ReadCause;

ZUL_CAPI MDWord JpgDecHufInit(JpgHufReader* pReader, MHandle hStream) {
  if (!pReader) return VOG_JPG_ERR_PARAM;
  pReader->stream = hStream;
  pReader->pending_marker = 0;
  pReader->file_pos = 0;
  // Positions count from where the reader first reads the stream.
  pReader->origin = JpgStreamTell(hStream, pReader->stream_io);
  if (pReader->origin < 0) pReader->origin = 0;
  return FillReader(pReader, true);
}

ZUL_CAPI MDWord JpgHufRead(JpgHufReader* pReader) {
  JpgHufReader* r = pReader;
  const int64_t remaining = r->end - r->ptr;
  if (remaining > 0) return Refused(ReadCause::kOutOfOrder);  // nothing to refill yet
  if (r->eod) return Refused(ReadCause::kShortRead);
  if (remaining < -static_cast<int64_t>(kGuardBytes)) {
    r->eod = 1;
    return Refused(ReadCause::kPastBound);
  }
  r->file_pos += r->fill_bytes;
  std::memmove(r->buffer, r->buffer + r->size, kGuardBytes);
  uint32_t got = ReadInto(r, kGuardBytes, r->size);
  r->stream_pos += got;
  // A previous short read ended the stream: bytes that arrive after it
  // would not follow the guard bytes, so they are not taken.
  if (r->carry < kGuardBytes) got = 0;
  r->ptr = r->buffer + (-remaining);
  r->eod = got <= r->size - kGuardBytes;
  int64_t rem = remaining + r->carry + (r->eod ? got : r->size - kGuardBytes);
  if (r->eod) {
    r->fill_bytes = r->carry + 2 + got;
    r->carry = 0;
    AppendEndOfImage(const_cast<uint8_t*>(r->ptr) + rem);
    rem += 2;
  } else {
    r->fill_bytes = r->size;
    r->carry = got - (r->size - kGuardBytes);
    MarkShortGuard(r);
  }
  r->end = r->ptr + rem;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgHufReset(JpgHufReader* pReader, MInt64 llBitPos) {
  if (!pReader || llBitPos < 0) return VOG_JPG_ERR_PARAM;
  JpgHufReader* r = pReader;
  const int64_t byte = llBitPos / 8;
  const int32_t bits_left = 8 - static_cast<int32_t>(llBitPos % 8);
  r->pending_marker = 0;
  if (byte >= r->file_pos && byte < r->file_pos + r->fill_bytes) {
    r->ptr = r->buffer + (byte - r->file_pos);
    r->bits_left = bits_left;
    return VOG_JPG_OK;
  }
  if (!SeekToByte(r, byte)) {
    r->eod = 1;
    return Refused(ReadCause::kSeekFailed);
  }
  r->file_pos = byte;
  FillReader(r, true);
  r->bits_left = bits_left;
  return VOG_JPG_OK;
}

ZUL_CAPI MDWord JpgScanHufRead(JpgHufReader* pReader) {
  if (!pReader) return VOG_JPG_ERR_PARAM;
  // Several scan readers share one stream: go back to where this one was.
  const MLong here = JpgStreamTell(pReader->stream, pReader->stream_io);
  if (here != pReader->stream_pos) {
    if (pReader->stream_pos > INT32_MAX ||
        JpgStreamSeek(pReader->stream, 0, static_cast<MLong>(pReader->stream_pos), pReader->stream_io) != 0) {
      pReader->eod = 1;
      return Refused(ReadCause::kSeekFailed);
    }
  }
  const MDWord rc = JpgHufRead(pReader);
  pReader->stream_pos = JpgStreamTell(pReader->stream, pReader->stream_io);
  return rc;
}

ZUL_CAPI MDWord JpgScanHufReset(JpgHufReader* pReader, MInt64 llBitPos) {
  const MDWord rc = JpgHufReset(pReader, llBitPos);
  if (!pReader) return rc;
  pReader->eobrun = 0;
  pReader->restart_expected = 0;
  pReader->pending_marker = 0;
  pReader->restart_countdown = pReader->restart_interval;
  return rc;
}

ZUL_CAPI MDWord JpgScanHufInit(JpgHufReader* pScanReader, JpgDecContext* pContext) {
  if (!pScanReader || !pContext || !pScanReader->buffer) return VOG_JPG_ERR_PARAM;
  JpgHufReader* s = pScanReader;
  const JpgHufReader* m = pContext->reader;
  s->stream = m->stream;
  s->stream_io = m->stream_io;
  s->origin = m->origin;
  s->natural_order = m->natural_order;
  s->extend = m->extend;
  s->se = m->se;
  s->ss = m->ss;
  s->ah = m->ah;
  s->al = m->al;
  s->eobrun = m->eobrun;
  s->coef_limit = m->coef_limit;
  s->restart_expected = m->restart_expected;
  s->restart_interval = m->restart_interval;
  s->restart_countdown = m->restart_countdown;
  s->restart = m->restart;
  s->refill = JpgScanHufRead;
  s->pending_marker = 0;
  return StartScanReader(s);
}
