// Buffered byte stream: a read-ahead or write-back buffer in front of a
// platform stream, in the same allocation as its handle.
//
// Invariants of a buffered handle: 0 <= cursor <= fill <= capacity, and the
// logical position is base + cursor. A read handle's buffer holds the bytes
// base .. base + fill and the platform stream stands at base + fill; a write
// handle keeps cursor == fill (the pending bytes) and the platform stream
// stands at base.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "zul/zul_mem.h"
#include "zul/zul_metadata.h"

namespace {

constexpr MLong kModeRead = 1;
constexpr MLong kModeWrite = 2;
constexpr int64_t kMinCapacity = 512;
constexpr int64_t kCapacityStep = 64;
constexpr MLong kMinReadAhead = 128;
constexpr MRESULT kResultBadArgument = 2;
constexpr MRESULT kResultNoMemory = 4;
constexpr MRESULT kResultWriteFailed = 4103;

struct BufferedStream {
  HMSTREAM stream;
  MHandle mem_mgr;
  uint32_t buffered;  // 0: pass-through, every call goes to the platform stream
  uint32_t mode;
  uint8_t* buffer;
  MLong capacity;
  MLong fill;
  uint32_t base;
  MLong cursor;
};

constexpr int64_t kMaxRequest = INT32_MAX - kCapacityStep - static_cast<int64_t>(sizeof(BufferedStream));

BufferedStream* AsHandle(HMDBSTREAM h) { return static_cast<BufferedStream*>(h); }

bool IsBufferedRead(const BufferedStream* bs) { return bs->buffered && bs->mode == kModeRead; }
bool IsBufferedWrite(const BufferedStream* bs) { return bs->buffered && bs->mode == kModeWrite; }

// Writes the pending bytes out; false when the platform stream took none.
// A partial write counts as taken: base advances by what was written and
// the rest of the pending bytes is dropped.
bool Drain(BufferedStream* bs) {
  const MLong taken = MStreamWrite(bs->stream, bs->buffer, bs->cursor);
  bs->fill = 0;
  bs->cursor = 0;
  if (taken < 1) return false;
  bs->base += static_cast<uint32_t>(taken);
  return true;
}

// Drains only when bytes are pending; false when that drain failed.
bool DrainIfPending(BufferedStream* bs) { return !MdNeedWriteToStream(bs) || Drain(bs); }

// The platform stream's position as the handle's new base, after a seek.
void RestartAt(BufferedStream* bs, MLong position) {
  bs->fill = 0;
  bs->cursor = 0;
  bs->base = static_cast<uint32_t>(position);
}

}  // namespace

ZUL_CAPI MRESULT MdBSInit(HMSTREAM hStream, MLong lMode, MHandle hMemMgr, MLong lBufSize, HMDBSTREAM* phBS) {
  if (phBS != nullptr) *phBS = nullptr;
  if (hStream == nullptr || phBS == nullptr || lBufSize < 1 || lBufSize > kMaxRequest ||
      (lMode != kModeRead && lMode != kModeWrite)) {
    return kResultBadArgument;
  }
  const int64_t capacity =
      std::max(kMinCapacity, (static_cast<int64_t>(lBufSize) + kCapacityStep - 1) / kCapacityStep * kCapacityStep);
  auto* bs = static_cast<BufferedStream*>(
      MMemAlloc(hMemMgr, static_cast<MDWord>(sizeof(BufferedStream) + capacity)));
  if (bs != nullptr) {
    std::memset(bs, 0, sizeof(*bs));
    bs->buffered = 1;
    bs->mode = static_cast<uint32_t>(lMode);
    bs->capacity = static_cast<MLong>(capacity);
    bs->buffer = reinterpret_cast<uint8_t*>(bs + 1);
  } else {
    bs = static_cast<BufferedStream*>(MMemAlloc(hMemMgr, sizeof(BufferedStream)));
    if (bs == nullptr) return kResultNoMemory;
    std::memset(bs, 0, sizeof(*bs));
  }
  bs->stream = hStream;
  bs->mem_mgr = hMemMgr;
  *phBS = bs;
  return 0;
}

ZUL_CAPI MRESULT MdBSUninit(HMDBSTREAM hBS) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr) return kResultBadArgument;
  const bool drained = DrainIfPending(bs);
  MMemFree(bs->mem_mgr, bs);
  return drained ? 0 : kResultWriteFailed;
}

ZUL_CAPI MLong MdNeedWriteToStream(HMDBSTREAM hBS) {
  const BufferedStream* bs = AsHandle(hBS);
  return bs != nullptr && IsBufferedWrite(bs) && bs->cursor > 0 ? 1 : 0;
}

ZUL_CAPI MLong MdBuffToStream(HMDBSTREAM hBS) {
  BufferedStream* bs = AsHandle(hBS);
  // Only a write handle holds pending bytes; a read buffer is never written.
  if (bs == nullptr || !IsBufferedWrite(bs)) return 1;
  return Drain(bs) ? 0 : 1;
}

ZUL_CAPI MLong MdBSPreRead(HMDBSTREAM hBS, MLong lSize) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || lSize < 0 || !IsBufferedRead(bs)) return 0;
  if (bs->fill - bs->cursor >= lSize) return 1;
  if (lSize > bs->capacity) return 0;
  if (static_cast<int64_t>(bs->fill) + lSize > bs->capacity) {
    const MLong unread = bs->fill - bs->cursor;
    if (bs->cursor > 0 && unread > 0) std::memmove(bs->buffer, bs->buffer + bs->cursor, static_cast<size_t>(unread));
    bs->base += static_cast<uint32_t>(bs->cursor);
    bs->fill = unread;
    bs->cursor = 0;
  }
  const MLong got = MStreamRead(bs->stream, bs->buffer + bs->fill, std::min(bs->capacity - bs->fill, lSize));
  if (got > 0) bs->fill += got;
  return 1;
}

ZUL_CAPI MLong MdBSReadBuf(HMDBSTREAM hBS, MVoid* pBuf, MLong lSize) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || pBuf == nullptr || lSize < 0) return 0;
  if (!MdBSPreRead(bs, std::max(lSize, kMinReadAhead))) return 0;
  const MLong n = std::min(lSize, bs->fill - bs->cursor);
  std::memcpy(pBuf, bs->buffer + bs->cursor, static_cast<size_t>(n));
  bs->cursor += n;
  return n;
}

ZUL_CAPI MLong MdBSRead(HMDBSTREAM hBS, MVoid* pBuf, MLong lSize) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || pBuf == nullptr || lSize < 0) return 0;
  if (!bs->buffered) return MStreamRead(bs->stream, pBuf, lSize);
  if (IsBufferedWrite(bs)) {
    // Pending bytes go out first, so the read starts at the logical position
    // and later writes land behind what was read.
    if (!DrainIfPending(bs)) return 0;
    const MLong got = MStreamRead(bs->stream, pBuf, lSize);
    if (got > 0) bs->base += static_cast<uint32_t>(got);
    return got;
  }
  if (lSize <= bs->capacity) return MdBSReadBuf(bs, pBuf, lSize);
  // Larger than the buffer: step the platform stream back to the logical
  // position and read straight into the caller's memory.
  if (MStreamSeek(bs->stream, STREAM_SEEK_CUR, bs->cursor - bs->fill) != 0) return 0;
  RestartAt(bs, static_cast<MLong>(bs->base + static_cast<uint32_t>(bs->cursor)));
  const MLong got = MStreamRead(bs->stream, pBuf, lSize);
  if (got < 1) return 0;
  bs->base += static_cast<uint32_t>(got);
  return got;
}

ZUL_CAPI MLong MdBSWriteBuf(HMDBSTREAM hBS, const MVoid* pBuf, MLong lSize) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || pBuf == nullptr || lSize < 0 || !IsBufferedWrite(bs)) return 0;
  if (bs->capacity - bs->cursor < lSize) {
    if (!DrainIfPending(bs)) return 0;
    if (bs->capacity - bs->cursor < lSize) {
      const MLong taken = MStreamWrite(bs->stream, pBuf, lSize);
      if (taken < 1) return 0;
      bs->base += static_cast<uint32_t>(taken);
      return 1;
    }
  }
  std::memcpy(bs->buffer + bs->cursor, pBuf, static_cast<size_t>(lSize));
  bs->cursor += lSize;
  bs->fill = std::max(bs->fill, bs->cursor);
  return 1;
}

ZUL_CAPI MLong MdBSWrite(HMDBSTREAM hBS, const MVoid* pBuf, MLong lSize) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || pBuf == nullptr || lSize < 0) return 0;
  if (!bs->buffered) return MStreamWrite(bs->stream, pBuf, lSize);
  return IsBufferedWrite(bs) ? MdBSWriteBuf(bs, pBuf, lSize) : 0;
}

ZUL_CAPI MLong MdBSSeek(HMDBSTREAM hBS, MShort sOrigin, MLong lOffset) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr) return 1;
  if (!bs->buffered) return MStreamSeek(bs->stream, sOrigin, lOffset);
  if (!DrainIfPending(bs)) return 1;
  if (sOrigin == STREAM_SEEK_BEGIN && lOffset >= 0 && static_cast<uint32_t>(lOffset) >= bs->base &&
      static_cast<int64_t>(lOffset) < static_cast<int64_t>(bs->base) + bs->fill) {
    bs->cursor = static_cast<MLong>(static_cast<uint32_t>(lOffset) - bs->base);
    return 0;
  }
  const int64_t within = static_cast<int64_t>(bs->cursor) + lOffset;
  if (sOrigin == STREAM_SEEK_CUR && within >= 0 && within < bs->fill) {
    bs->cursor = static_cast<MLong>(within);
    return 0;
  }
  // The platform stream stands at base + fill; a relative seek moves it to
  // the logical position plus the offset.
  int64_t platform_offset = lOffset;
  if (sOrigin == STREAM_SEEK_CUR) platform_offset = within - bs->fill;
  if (platform_offset < INT32_MIN || platform_offset > INT32_MAX) return 1;
  if (MStreamSeek(bs->stream, sOrigin, static_cast<MLong>(platform_offset)) != 0) return 1;
  RestartAt(bs, MStreamTell(bs->stream));
  return 0;
}

ZUL_CAPI MLong MdBSTell(HMDBSTREAM hBS) {
  const BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr) return -1;
  if (!bs->buffered) return MStreamTell(bs->stream);
  return static_cast<MLong>(bs->base + static_cast<uint32_t>(bs->cursor));
}

ZUL_CAPI MLong MdBSGetSize(HMDBSTREAM hBS) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr) return -1;
  DrainIfPending(bs);
  return MStreamGetSize(bs->stream);
}

ZUL_CAPI MLong MdBSFlush(HMDBSTREAM hBS) {
  BufferedStream* bs = AsHandle(hBS);
  if (bs == nullptr || IsBufferedRead(bs)) return 0;
  if (!DrainIfPending(bs)) return 0;
  return MStreamFlush(bs->stream);
}
