#include "metadata/stream_edit_internal.h"

#include <algorithm>
#include <cstring>

#include "metadata/meta_mem_internal.h"
#include "metadata/meta_result_internal.h"
#include "platform/stream_internal.h"

namespace zul::meta {
namespace {

constexpr uint64_t kCopyBufferStart = 32768;
constexpr uint8_t kFillByte = 0xFF;

// The copy buffer: 32768 bytes, halved until the heap gives it.
struct CopyBuffer {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  CopyBuffer() {
    for (uint64_t n = kCopyBufferStart; n >= 1 && data == nullptr; n /= 2) {
      data = static_cast<uint8_t*>(MetaAlloc(n));
      if (data != nullptr) size = n;
    }
  }
  ~CopyBuffer() { MetaFree(data); }
};

bool SeekTo(HMSTREAM stream, uint64_t position) {
  return position <= INT32_MAX && MStreamSeek(stream, STREAM_SEEK_BEGIN, static_cast<MLong>(position)) == 0;
}

bool WriteFull(HMSTREAM stream, const uint8_t* data, uint64_t size) {
  return MStreamWrite(stream, data, static_cast<MLong>(size)) == static_cast<MLong>(size);
}

// Writes `size` bytes: from `data`, or fill bytes staged in the buffer.
MRESULT WritePiece(HMSTREAM stream, const Piece& piece, CopyBuffer& buffer) {
  if (piece.keep) return MStreamSeek(stream, STREAM_SEEK_CUR, static_cast<MLong>(piece.size)) == 0 ? kMeOk : kMeErrSeek;
  if (piece.data != nullptr) return WriteFull(stream, piece.data, piece.size) ? kMeOk : kMeErrWrite;
  std::memset(buffer.data, kFillByte, static_cast<size_t>(buffer.size));
  for (uint64_t left = piece.size; left > 0;) {
    const uint64_t n = std::min(left, buffer.size);
    if (!WriteFull(stream, buffer.data, n)) return kMeErrWrite;
    left -= n;
  }
  return kMeOk;
}

// Appends `grow` bytes and checks that the stream really is that much
// longer; nothing inside the old size is touched.
MRESULT Grow(HMSTREAM stream, uint64_t old_size, uint64_t grow, CopyBuffer& buffer) {
  if (old_size + grow > INT32_MAX) return kMeErrWrite;
  if (MStreamSeek(stream, STREAM_SEEK_END, 0) != 0) return kMeErrSeek;
  const MRESULT written = WritePiece(stream, Piece{nullptr, grow}, buffer);
  const bool flushed = MStreamFlush(stream) == 1;
  if (written != kMeOk || !flushed) return kMeErrWrite;
  return static_cast<uint64_t>(MStreamGetSize(stream)) == old_size + grow ? kMeOk : kMeErrWrite;
}

// Moves [from, end) forward by `shift`, from the end backwards, so the
// overlapping ranges are safe.
MRESULT MoveTail(HMSTREAM stream, uint64_t from, uint64_t end, uint64_t shift, CopyBuffer& buffer) {
  for (uint64_t at = end; at > from;) {
    const uint64_t n = std::min(at - from, buffer.size);
    at -= n;
    if (!SeekTo(stream, at)) return kMeErrSeek;
    if (MStreamRead(stream, buffer.data, static_cast<MLong>(n)) != static_cast<MLong>(n)) return kMeErrRead;
    if (!SeekTo(stream, at + shift)) return kMeErrSeek;
    if (!WriteFull(stream, buffer.data, n)) return kMeErrWrite;
  }
  return kMeOk;
}

}  // namespace

MRESULT ReplaceInStream(HMSTREAM stream, uint64_t start, uint64_t old_length, const Piece* pieces, int count) {
  uint64_t new_length = 0;
  for (int i = 0; i < count; ++i) new_length += pieces[i].size;
  const MLong size = MStreamGetSize(stream);
  if (size < 0 || start > static_cast<uint64_t>(size) || old_length > static_cast<uint64_t>(size) - start ||
      new_length < old_length || new_length > INT32_MAX) {
    return kMeErrFormat;
  }
  CopyBuffer buffer;
  if (buffer.data == nullptr) return kMeErrNoMemory;
  const uint64_t file_size = static_cast<uint64_t>(size);
  const uint64_t grow = new_length - old_length;
  if (grow > 0 && IsGrowableMemoryStream(stream)) {
    // A growable memory stream makes the room itself by splitting a block;
    // when its memory runs out, nothing changed.
    if (file_size + grow > INT32_MAX) return kMeErrWrite;
    if (!MemoryStreamInsert(stream, static_cast<int64_t>(start + old_length), static_cast<int64_t>(grow), kFillByte)) {
      return kMeErrNoMemory;
    }
  } else if (grow > 0) {
    MRESULT result = Grow(stream, file_size, grow, buffer);
    if (result == kMeOk) result = MoveTail(stream, start + old_length, file_size, grow, buffer);
    if (result != kMeOk) return result;
  }
  if (!SeekTo(stream, start)) return kMeErrSeek;
  for (int i = 0; i < count; ++i) {
    const MRESULT result = WritePiece(stream, pieces[i], buffer);
    if (result != kMeOk) return result;
  }
  return MStreamFlush(stream) == 1 ? kMeOk : kMeErrWrite;
}

}  // namespace zul::meta
