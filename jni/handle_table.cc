#include "jni/handle_table_internal.h"

#include <cstdlib>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace zul {
namespace jni {
namespace {

struct Block {
  uint8_t* data;
  size_t size;
  int pins;
  bool destroyed;  // forgotten by Java; freed at the last unpin
};

struct Table {
  std::mutex lock;
  std::unordered_map<int32_t, Block> blocks;
  int32_t last_id = 0;  // ids are 1, 2, 3, ... and never come back
};

// Lives for the whole process: blocks Java never destroyed stay valid until
// exit, and no destructor runs while another thread might still use it.
Table& TheTable() {
  static Table* table = new Table;
  return *table;
}

}  // namespace

int32_t CreateMemoryHandle(int32_t size) {
  if (size < 1) return 0;
  void* data = std::malloc(static_cast<size_t>(size));
  if (!data) return 0;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  if (table.last_id == std::numeric_limits<int32_t>::max()) {
    std::free(data);
    return 0;
  }
  const int32_t id = ++table.last_id;
  table.blocks.emplace(id, Block{static_cast<uint8_t*>(data), static_cast<size_t>(size), 0, false});
  return id;
}

void DestroyMemoryHandle(int32_t id) {
  if (id == 0) return;
  uint8_t* to_free = nullptr;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.blocks.find(id);
    if (it == table.blocks.end() || it->second.destroyed) return;
    if (it->second.pins > 0) {
      it->second.destroyed = true;
      return;
    }
    to_free = it->second.data;
    table.blocks.erase(it);
  }
  std::free(to_free);
}

PinnedBlock PinMemoryHandle(int32_t id) {
  if (id == 0) return PinnedBlock();
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.blocks.find(id);
  if (it == table.blocks.end() || it->second.destroyed) return PinnedBlock();
  ++it->second.pins;
  return PinnedBlock(id, it->second.data, it->second.size);
}

void PinnedBlock::Release() {
  if (id_ == 0) return;
  uint8_t* to_free = nullptr;
  {
    Table& table = TheTable();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.blocks.find(id_);
    if (it != table.blocks.end() && --it->second.pins == 0 && it->second.destroyed) {
      to_free = it->second.data;
      table.blocks.erase(it);
    }
  }
  std::free(to_free);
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
