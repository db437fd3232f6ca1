// The bounded reader under every parser of untrusted bytes. A reader is
// bound to a declared length (a segment, a directory, a value) and refuses
// any read or skip past it; the parse ends by checking that what it consumed
// equals what was declared. Its source is a memory block or a platform
// stream. The first refusal sticks: later reads fail at once and yield zeros,
// and its cause says why, for the caller's one mapping to result codes.
#ifndef ZUL_PLATFORM_BOUNDED_READER_INTERNAL_H
#define ZUL_PLATFORM_BOUNDED_READER_INTERNAL_H

#include <cstdint>
#include <cstring>

#include "zul/zul_stream.h"

namespace zul {

enum class ReadCause : uint8_t {
  kOk = 0,
  kLengthBelowTwo,    // a segment length field below 2
  kPastBound,         // a read or skip beyond the declared length
  kBytesLeftOver,     // the parse ended before the declared length
  kOffsetOutside,     // an offset or size that leaves the data
  kShortRead,         // the source ended before a marker or length field
  kTruncated,         // the source ended inside a declared segment or value
  kSeekFailed,        // the source refused a seek
  kNotJpeg,           // no SOI at the start
  kNoMarker,          // a byte other than FF where a marker must stand
  kBadSignature,      // a segment does not carry the signature it must
  kDirectoryLoop,     // a directory already walked
  kValueTooLarge,     // a count or size no 32-bit result can carry
  kNotFound,          // what the parse looks for is not there
  kEmptyValue,        // a value that holds no bytes
  kBadArgument,       // a null or out-of-range argument from the caller
  kNoMemory,
  kBadValue,          // a field holding a value outside its range
  kLengthMismatch,    // a length field that disagrees with the counts it covers
  kOutOfOrder,        // a marker where it may not stand
  kRepeated,          // an item named twice where it may stand once
  kFrameChanged,      // a frame header unlike the one it must repeat
  kTooLittleData,     // a frame far larger than the data that could code it
};

// The enumerator's name without its k, as hostile-input tables spell it.
const char* CauseName(ReadCause cause);

// Each parser's one mapping from cause to result code notes the cause here;
// hostile-input tests read it beside the code. NoteReadCause(kOk) clears it.
void NoteReadCause(ReadCause cause);
ReadCause TestLastReadCause();

// A source over a memory block.
class BlockSource {
 public:
  BlockSource(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

  ReadCause Read(void* dst, uint64_t n) {
    if (n > size_ - pos_) return ReadCause::kShortRead;
    if (n) std::memcpy(dst, data_ + pos_, static_cast<size_t>(n));
    pos_ += n;
    return ReadCause::kOk;
  }
  ReadCause Skip(uint64_t n) {
    if (n > size_ - pos_) return ReadCause::kShortRead;
    pos_ += n;
    return ReadCause::kOk;
  }
  ReadCause SeekTo(uint64_t position) {
    if (position > size_) return ReadCause::kSeekFailed;
    pos_ = position;
    return ReadCause::kOk;
  }
  uint64_t Position() const { return pos_; }
  uint64_t Size() const { return size_; }
  const uint8_t* Data() const { return data_; }

 private:
  const uint8_t* data_;
  uint64_t size_;
  uint64_t pos_ = 0;
};

// A source over a platform stream. Stream counts are signed 32-bit, so
// reads and seeks go in pieces no larger than INT32_MAX. The position is
// counted here, from the one given at construction.
class StreamSource {
 public:
  StreamSource(HMSTREAM stream, uint64_t position) : stream_(stream), pos_(position) {}

  ReadCause Read(void* dst, uint64_t n) {
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
      const MLong piece = static_cast<MLong>(n > kMaxPiece ? kMaxPiece : n);
      const MLong got = MStreamRead(stream_, out, piece);
      if (got > 0) pos_ += static_cast<uint64_t>(got);
      if (got != piece) return ReadCause::kShortRead;
      out += piece;
      n -= static_cast<uint64_t>(piece);
    }
    return ReadCause::kOk;
  }
  ReadCause Skip(uint64_t n) {
    while (n > 0) {
      const MLong piece = static_cast<MLong>(n > kMaxPiece ? kMaxPiece : n);
      if (MStreamSeek(stream_, STREAM_SEEK_CUR, piece) != 0) return ReadCause::kSeekFailed;
      pos_ += static_cast<uint64_t>(piece);
      n -= static_cast<uint64_t>(piece);
    }
    return ReadCause::kOk;
  }
  ReadCause SeekTo(uint64_t position) {
    if (position > kMaxPiece) return ReadCause::kSeekFailed;
    if (MStreamSeek(stream_, STREAM_SEEK_BEGIN, static_cast<MLong>(position)) != 0) {
      return ReadCause::kSeekFailed;
    }
    pos_ = position;
    return ReadCause::kOk;
  }
  uint64_t Position() const { return pos_; }
  HMSTREAM Stream() const { return stream_; }

 private:
  static constexpr uint64_t kMaxPiece = INT32_MAX;
  HMSTREAM stream_;
  uint64_t pos_;
};

constexpr uint64_t kUnbounded = UINT64_MAX;

template <typename Source>
class BoundedReader {
 public:
  BoundedReader(Source& source, uint64_t bound) : source_(&source), bound_(bound) {}

  // A reader over the next `length` bytes, charged to this one at once. The
  // caller finishes it (Finish or SkipRest) before reading on here.
  BoundedReader Sub(uint64_t length) {
    BoundedReader sub(*source_, length);
    if (!Need(length)) {
      sub.cause_ = cause_;
    } else {
      used_ += length;
    }
    return sub;
  }

  bool Need(uint64_t n) { return ok() && (n <= bound_ - used_ || Fail(ReadCause::kPastBound)); }

  bool Read(void* dst, uint64_t n) {
    if (!Need(n)) return false;
    const ReadCause c = source_->Read(dst, n);
    if (c != ReadCause::kOk) return Fail(c);
    used_ += n;
    return true;
  }

  bool Skip(uint64_t n) {
    if (!Need(n)) return false;
    const ReadCause c = source_->Skip(n);
    if (c != ReadCause::kOk) return Fail(c);
    used_ += n;
    return true;
  }

  uint8_t U8() {
    uint8_t b[1] = {0};
    Read(b, 1);
    return b[0];
  }

  uint16_t U16BE() {
    uint8_t b[2] = {0, 0};
    Read(b, 2);
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
  }

  // True when everything declared was consumed.
  bool Finish() { return ok() && (used_ == bound_ || Fail(ReadCause::kBytesLeftOver)); }
  bool SkipRest() { return Skip(remaining()); }

  bool Fail(ReadCause cause) {
    if (cause_ == ReadCause::kOk) cause_ = cause;
    return false;
  }
  // Re-labels the sticky cause: a short read inside a declared segment is a
  // truncated segment, not a missing marker.
  void RelabelShortRead(ReadCause as) {
    if (cause_ == ReadCause::kShortRead) cause_ = as;
  }

  bool ok() const { return cause_ == ReadCause::kOk; }
  ReadCause cause() const { return cause_; }
  uint64_t used() const { return used_; }
  uint64_t remaining() const { return bound_ - used_; }
  Source& source() { return *source_; }

 private:
  Source* source_;
  uint64_t bound_;
  uint64_t used_ = 0;
  ReadCause cause_ = ReadCause::kOk;
};

}  // namespace zul

#endif  // ZUL_PLATFORM_BOUNDED_READER_INTERNAL_H
