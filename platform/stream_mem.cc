// Memory streams: in place over a caller's buffer, or growable over a chain
// of blocks that never moves data already written.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/stream_internal.h"
#include "zul/zul_mem.h"

namespace zul {
namespace {

// Moves a cursor over bytes held either in one caller buffer or in a linked chain of blocks, using
// the same copy loops for both: the buffer counts as a single block and has a null chain. The
// stream caches the current block's address, length and start, and EnterBlock refreshes them on
// each move. Reads and writes copy to the end of the block, then ask NextBlock for the following
// one, and only writes let it allocate. Links run forward only, so a seek walks from the first
// block. Sizes stop at 2^31 - 1 because data_size is a signed 32-bit field.
constexpr int64_t kMaxMemStreamSize = INT32_MAX;

int64_t Position(const MemoryStream* s) {
  if (s->chain == nullptr) return s->offset;
  if (s->chain->first == nullptr) return 0;
  return static_cast<int64_t>(s->block_start) + s->offset;
}

// For growable streams only, since it dereferences the chain. block_length is a copy, so code that
// changes the length of the current block must enter a block again before the cursor is used.
void EnterBlock(MemoryStream* s, MemBlock* block, uint32_t block_start) {
  s->chain->current = block;
  s->cursor_base = block->data();
  s->block_length = block->length;
  s->block_start = block_start;
  s->offset = 0;
}

// Moves to the block after the current one, allocating it at the end of the
// chain when `grow` is set. False when there is none.
bool NextBlock(MemoryStream* s, bool grow) {
  MemBlock* current = s->chain->current;
  MemBlock* next = current->next;
  if (next == nullptr) {
    if (!grow) return false;
    next = static_cast<MemBlock*>(MMemAlloc(nullptr, sizeof(MemBlock) + kMemBlockLength));
    // On failure neither the chain nor the cursor has changed, so a write can still report the
    // bytes it copied earlier.
    if (next == nullptr) return false;
    next->length = kMemBlockLength;
    next->next = nullptr;
    current->next = next;
  }
  // The new start is computed from the old block_start before EnterBlock overwrites it. A block of
  // length 0 adds nothing to it.
  EnterBlock(s, next, s->block_start + current->length);
  return true;
}

}  // namespace

bool MemoryStreamInsert(HMSTREAM h, int64_t at, int64_t count, uint8_t fill) {
  if (!IsGrowableMemoryStream(h)) return false;
  MemoryStream* s = AsMemory(h);
  // The limit is tested by subtracting from the maximum, so no sum can overflow.
  if (at < 0 || count < 0 || at > s->data_size || count > kMaxMemStreamSize - s->data_size) return false;
  if (count == 0) return VXStreamMemSeek(h, STREAM_SEEK_BEGIN, static_cast<MLong>(at)) == 0;
  // The block holding byte `at` (or the last block when `at` is the end of
  // every block) and the offset of `at` inside it.
  MemBlock* block = s->chain->first;
  int64_t start = 0;
  // A boundary belongs to the following block here, unlike in VXStreamMemSeek. With two blocks of
  // 16384, `at` = 16384 selects the second one at offset 0.
  while (block->next != nullptr && at >= start + block->length) {
    start += block->length;
    block = block->next;
  }
  const uint32_t offset = static_cast<uint32_t>(std::min<int64_t>(at - start, block->length));
  // The tail covers the block's whole capacity, including space not yet written. Inserting 50
  // bytes at 100 in a block of 16384 gives a tail of 16284, a new block of 16334 and an old block
  // cut to 100.
  const uint32_t tail = block->length - offset;
  // Keeps both the 32-bit block length and the allocation size from wrapping where size_t has 32
  // bits.
  if (static_cast<uint64_t>(count) + tail > UINT32_MAX - sizeof(MemBlock)) return false;
  const uint32_t length = static_cast<uint32_t>(count) + tail;
  auto* inserted = static_cast<MemBlock*>(MMemAlloc(nullptr, sizeof(MemBlock) + length));
  if (inserted == nullptr) return false;
  // The new block: the fill bytes, then the split block's bytes from `at`.
  inserted->length = length;
  inserted->next = block->next;
  std::memset(inserted->data(), fill, static_cast<size_t>(count));
  std::memcpy(inserted->data() + count, block->data() + offset, tail);
  block->length = offset;  // may become 0: reads, writes and seeks pass over it
  block->next = inserted;
  s->data_size += static_cast<int32_t>(count);
  EnterBlock(s, s->chain->first, 0);
  return VXStreamMemSeek(h, STREAM_SEEK_BEGIN, static_cast<MLong>(at)) == 0;
}

}  // namespace zul

using zul::MemBlock;
using zul::MemChain;
using zul::MemoryStream;

ZUL_CAPI HMSTREAM MStreamOpenFromMemoryBlock(MVoid* pBuffer, MLong lSize) {
  if (lSize < 0) return nullptr;
  auto* s = static_cast<MemoryStream*>(MMemAlloc(nullptr, sizeof(MemoryStream)));
  if (s == nullptr) return nullptr;
  std::memset(s, 0, sizeof(*s));
  s->head.kind = zul::kStreamKindMemory;
  // A caller buffer starts with its size equal to its capacity, so all of it can be read at once,
  // and writes can replace bytes but not extend it. The chain stays null from the memset.
  if (pBuffer != nullptr) {
    s->cursor_base = static_cast<uint8_t*>(pBuffer);
    s->block_length = static_cast<uint32_t>(lSize);
    s->data_size = lSize;
    return s;
  }
  // For a growable stream lSize only sizes the first block: 100 gives 100 bytes, 0 or 50000 gives
  // 16384. The stream's size still starts at 0.
  const uint32_t first_length =
      lSize == 0 ? zul::kMemBlockLength : std::min<uint32_t>(static_cast<uint32_t>(lSize), zul::kMemBlockLength);
  auto* chain = static_cast<MemChain*>(MMemAlloc(nullptr, sizeof(MemChain) + sizeof(MemBlock) + first_length));
  if (chain == nullptr) {
    MMemFree(nullptr, s);
    return nullptr;
  }
  auto* first = reinterpret_cast<MemBlock*>(chain + 1);
  first->length = first_length;
  first->next = nullptr;
  chain->first = first;
  chain->current = first;
  s->chain = chain;
  zul::EnterBlock(s, first, 0);
  return s;
}

ZUL_CAPI MLong VXStreamMemRead(HMSTREAM hStream, MVoid* pBuf, MLong lSize) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  if (s == nullptr || pBuf == nullptr || lSize <= 0) return 0;
  // Never read past the stream's size, also after MStreamSetSize shrank it.
  const int64_t available = static_cast<int64_t>(s->data_size) - zul::Position(s);
  int64_t remaining = std::min<int64_t>(lSize, available);
  // Also covers a cursor beyond the size, where `available` is negative.
  if (remaining < 1) return 0;
  auto* out = static_cast<uint8_t*>(pBuf);
  int64_t copied = 0;
  while (remaining > 0) {
    if (s->offset >= s->block_length) {
      // Goes round again instead of copying at once, because the block just entered may have
      // length 0.
      if (s->chain == nullptr || !zul::NextBlock(s, false)) break;
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(remaining, s->block_length - s->offset));
    std::memcpy(out + copied, s->cursor_base + s->offset, n);
    s->offset += n;
    copied += n;
    remaining -= n;
  }
  return static_cast<MLong>(copied);
}

ZUL_CAPI MLong VXStreamMemWrite(HMSTREAM hStream, const MVoid* pBuf, MLong lSize) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  if (s == nullptr || pBuf == nullptr || lSize < 0) return 0;
  // A growable stream stops short at 2^31 - 1 bytes rather than wrap its size.
  int64_t remaining = std::min<int64_t>(lSize, zul::kMaxMemStreamSize - zul::Position(s));
  const auto* in = static_cast<const uint8_t*>(pBuf);
  int64_t copied = 0;
  while (remaining > 0) {
    if (s->offset >= s->block_length) {
      // A full caller buffer, or a failed allocation, ends the write early, and the return value
      // then is the shorter count.
      if (s->chain == nullptr || !zul::NextBlock(s, true)) break;
      continue;
    }
    const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(remaining, s->block_length - s->offset));
    std::memcpy(s->cursor_base + s->offset, in + copied, n);
    s->offset += n;
    copied += n;
    remaining -= n;
  }
  const int64_t position = zul::Position(s);
  // The size only grows here. With size 100, writing 20 bytes at 40 leaves it at 100, while
  // writing 20 at 90 makes it 110, if there is room.
  if (position > s->data_size) s->data_size = static_cast<int32_t>(position);
  return static_cast<MLong>(copied);
}

ZUL_CAPI MLong VXStreamMemSeek(HMSTREAM hStream, MShort sOrigin, MLong lOffset) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  if (s == nullptr) return 1;
  int64_t target;
  switch (sOrigin) {
    case STREAM_SEEK_BEGIN: target = lOffset; break;
    case STREAM_SEEK_END: target = static_cast<int64_t>(s->data_size) + lOffset; break;
    case STREAM_SEEK_CUR: target = zul::Position(s) + lOffset; break;
    default: return 1;
  }
  // A target out of range is moved to the nearest end and still succeeds: with size 100, END + 10
  // gives 100 and BEGIN - 5 gives 0.
  target = std::clamp<int64_t>(target, 0, s->data_size);
  if (s->chain == nullptr) {
    s->offset = static_cast<uint32_t>(target);
    return 0;
  }
  // A target equal to a block's length stays at the end of that block.
  MemBlock* block = s->chain->first;
  uint32_t block_start = 0;
  // Target 20000 over blocks of 16384 ends in the second block with 3616 left and block_start
  // 16384.
  while (target > block->length && block->next != nullptr) {
    target -= block->length;
    block_start += block->length;
    block = block->next;
  }
  zul::EnterBlock(s, block, block_start);
  // Must follow EnterBlock, which resets the offset to 0.
  s->offset = static_cast<uint32_t>(std::min<int64_t>(target, block->length));
  return 0;
}

ZUL_CAPI MLong VXStreamMemTell(HMSTREAM hStream) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  return s == nullptr ? 0 : static_cast<MLong>(zul::Position(s));
}

ZUL_CAPI MLong VXStreamMemGetSize(HMSTREAM hStream) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  return s == nullptr ? 0 : s->data_size;
}

// Frees the blocks and the record, but never a caller's buffer, which stays with its owner.
ZUL_CAPI MBool VXStreamMemClose(HMSTREAM hStream) {
  MemoryStream* s = hStream ? zul::AsMemory(hStream) : nullptr;
  if (s == nullptr) return 0;
  if (s->chain != nullptr) {
    // Starts at the second block, because the first lies inside the chain's own allocation and
    // goes with it.
    MemBlock* block = s->chain->first->next;
    while (block != nullptr) {
      // The link has to be read before the block holding it is freed.
      MemBlock* next = block->next;
      MMemFree(nullptr, block);
      block = next;
    }
    MMemFree(nullptr, s->chain);
  }
  MMemFree(nullptr, s);
  return 1;
}
