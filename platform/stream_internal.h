// Stream records. Every record starts with the kind word (1 file, 2 memory)
// so each operation can dispatch on it; the second word tells the two file
// records apart, so a handle given to the wrong family of operations is
// treated as a stream of another kind instead of being misread.
#ifndef ZUL_PLATFORM_STREAM_INTERNAL_H
#define ZUL_PLATFORM_STREAM_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "zul/zul_stream.h"

namespace zul {

constexpr uint32_t kStreamKindFile = 1;
constexpr uint32_t kStreamKindMemory = 2;

enum FileFlavour : uint32_t { kFileBuffered = 1, kFileDescriptor = 2 };

struct StreamHead {
  uint32_t kind;
  uint32_t flavour;  // file records only
};

struct BufferedFileStream {
  StreamHead head;
  FILE* file;
};

struct DescriptorFileStream {
  StreamHead head;
  int32_t fd;
  int64_t recorded_size;
};

// A block of a growable memory stream: its length, the next block, then
// `length` data bytes.
struct MemBlock {
  uint32_t length;
  MemBlock* next;
  uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// Header of a growable stream's chain; the first block follows it in the
// same allocation.
struct MemChain {
  MemBlock* first;
  MemBlock* current;
};

struct MemoryStream {
  StreamHead head;
  uint32_t block_length;  // length of the current block
  uint32_t offset;        // cursor inside the current block
  int32_t data_size;      // the stream's size
  uint32_t block_start;   // stream position of the current block's first byte
  uint8_t* cursor_base;   // data of the current block
  MemChain* chain;        // null for a caller-buffer stream
};

constexpr uint32_t kMemBlockLength = 16384;

inline uint32_t StreamKind(HMSTREAM h) { return static_cast<const StreamHead*>(h)->kind; }

inline BufferedFileStream* AsBufferedFile(HMSTREAM h) {
  auto* head = static_cast<StreamHead*>(h);
  if (head->kind != kStreamKindFile || head->flavour != kFileBuffered) return nullptr;
  return reinterpret_cast<BufferedFileStream*>(head);
}

inline DescriptorFileStream* AsDescriptorFile(HMSTREAM h) {
  auto* head = static_cast<StreamHead*>(h);
  if (head->kind != kStreamKindFile || head->flavour != kFileDescriptor) return nullptr;
  return reinterpret_cast<DescriptorFileStream*>(head);
}

inline MemoryStream* AsMemory(HMSTREAM h) {
  auto* head = static_cast<StreamHead*>(h);
  if (head->kind != kStreamKindMemory) return nullptr;
  return reinterpret_cast<MemoryStream*>(head);
}

// Whether `h` is a growable memory stream (a chain of blocks).
inline bool IsGrowableMemoryStream(HMSTREAM h) {
  const MemoryStream* s = h != nullptr ? AsMemory(h) : nullptr;
  return s != nullptr && s->chain != nullptr;
}

// Growable memory streams only: makes room for `count` fill bytes at `at`
// (0 <= at <= size), the bytes from `at` on following them. The block `at`
// falls in is split, so at most one block's bytes are copied however long
// the stream. The position is left at `at`. False, nothing changed, for any
// other stream, a range outside it, a size past 2^31 - 1 or no memory.
bool MemoryStreamInsert(HMSTREAM h, int64_t at, int64_t count, uint8_t fill);

// Narrows a UTF-16 path into `out` (256 bytes: at most 255 units pass).
constexpr int kNarrowPathSize = 256;
bool NarrowPath(const MWChar* wide, char (&out)[kNarrowPathSize]);

}  // namespace zul

#endif  // ZUL_PLATFORM_STREAM_INTERNAL_H
