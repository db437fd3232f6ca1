#include "jni/handle_table_internal.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <type_traits>
#include <utility>

#include "zul/zul_mem.h"

namespace zul {
namespace jni {
namespace {

struct Block {
  int32_t id;
  uint8_t* data;
  size_t size;
  int pins;
  bool destroyed;  // forgotten by Java; freed at the last unpin
};

// Blocks in rising id order: ids only grow, so a new block is appended. The
// entries live in one block of the platform heap, doubled when full, so
// every allocation of the table can fail and be reported.
struct Table {
  std::mutex lock;
  Block* blocks = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  int32_t last_id = 0;  // ids are 1, 2, 3, ... and never come back

  Block* Find(int32_t id) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (blocks[mid].id < id) lo = mid + 1;
      else hi = mid;
    }
    return lo < count && blocks[lo].id == id ? &blocks[lo] : nullptr;
  }
  bool Reserve() {
    if (count < capacity) return true;
    const size_t grown = capacity == 0 ? 16 : 2 * capacity;
    if (grown > std::numeric_limits<MDWord>::max() / sizeof(Block)) return false;
    void* more = MMemRealloc(nullptr, blocks, static_cast<MDWord>(grown * sizeof(Block)));
    if (!more) return false;
    blocks = static_cast<Block*>(more);
    capacity = grown;
    return true;
  }
  void Erase(Block* block) {
    const size_t at = static_cast<size_t>(block - blocks);
    std::memmove(block, block + 1, (count - at - 1) * sizeof(Block));
    --count;
  }
};

// Constant-initialised and never destroyed: blocks Java never destroyed
// stay valid until exit, even while another thread still uses one.
static_assert(std::is_trivially_destructible<Table>::value, "the table outlives every thread");
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

int32_t CreateMemoryHandle(int32_t size) {
  if (size < 1) return 0;
  void* data = MMemAlloc(nullptr, static_cast<MDWord>(size));
  if (!data) return 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.last_id == std::numeric_limits<int32_t>::max() || !table.Reserve()) {
    MMemFree(nullptr, data);
    return 0;
  }
  const int32_t id = ++table.last_id;
  table.blocks[table.count++] =
      Block{id, static_cast<uint8_t*>(data), static_cast<size_t>(size), 0, false};
  return id;
}

void DestroyMemoryHandle(int32_t id) {
  if (id == 0) return;
  uint8_t* to_free = nullptr;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    Block* block = table.Find(id);
    if (block == nullptr || block->destroyed) return;
    if (block->pins > 0) {
      block->destroyed = true;
      return;
    }
    to_free = block->data;
    table.Erase(block);
  }
  MMemFree(nullptr, to_free);
}

PinnedBlock PinMemoryHandle(int32_t id) {
  if (id == 0) return PinnedBlock();
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  Block* block = table.Find(id);
  if (block == nullptr || block->destroyed) return PinnedBlock();
  ++block->pins;
  return PinnedBlock(id, block->data, block->size);
}

void PinnedBlock::Release() {
  if (id_ == 0) return;
  uint8_t* to_free = nullptr;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    Block* block = table.Find(id_);
    if (block != nullptr && --block->pins == 0 && block->destroyed) {
      to_free = block->data;
      table.Erase(block);
    }
  }
  MMemFree(nullptr, to_free);
  id_ = 0;
  data_ = nullptr;
  size_ = 0;
}

PinnedBlock::PinnedBlock(PinnedBlock&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

PinnedBlock& PinnedBlock::operator=(PinnedBlock&& other) noexcept {
  if (this != &other) {
    Release();
    id_ = std::exchange(other.id_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PinnedBlock::~PinnedBlock() { Release(); }

}  // namespace jni
}  // namespace zul
