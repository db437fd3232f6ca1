// Native memory blocks that Java names by int handles.
//
// A handle is never an address: it is an id in a process-wide table that
// maps it to {pointer, size}. Ids come from a counter that only grows, so an
// id is never given out twice; a destroyed or stale id, a guessed number or a
// second destroy finds nothing. A call that uses a block pins it; destroying
// a pinned block only marks it, and the last unpin frees it.
#ifndef ZUL_JNI_HANDLE_TABLE_INTERNAL_H
#define ZUL_JNI_HANDLE_TABLE_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace zul {
namespace jni {

// A pinned block. Moves only; unpins on destruction.
class PinnedBlock {
 public:
  PinnedBlock() = default;
  PinnedBlock(PinnedBlock&& other) noexcept;
  PinnedBlock& operator=(PinnedBlock&& other) noexcept;
  PinnedBlock(const PinnedBlock&) = delete;
  PinnedBlock& operator=(const PinnedBlock&) = delete;
  ~PinnedBlock();

  explicit operator bool() const { return id_ != 0; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  void Release();

 private:
  friend PinnedBlock PinMemoryHandle(int32_t id);
  PinnedBlock(int32_t id, uint8_t* data, size_t size) : id_(id), data_(data), size_(size) {}
  int32_t id_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Allocates `size` bytes (not cleared) and returns a new id, or 0 when the
// size is below 1, the allocation failed or the ids are used up.
int32_t CreateMemoryHandle(int32_t size);

// Forgets the id and frees its block (at once, or at the last unpin). Zero,
// unknown and already destroyed ids are ignored.
void DestroyMemoryHandle(int32_t id);

// Pins the block of a live id; an empty PinnedBlock for any other id.
PinnedBlock PinMemoryHandle(int32_t id);

}  // namespace jni
}  // namespace zul

#endif  // ZUL_JNI_HANDLE_TABLE_INTERNAL_H
