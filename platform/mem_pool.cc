// Static memory pool inside a caller-owned block.
//
// Layout: at the 4-aligned start of the block a header of four 32-bit words
// {top, top count, first free unit, first free size}, then N units of 32
// bytes. Every block, allocated or free, starts with four 32-bit words
// {unit, size, next free unit, next free size}; the caller's memory follows.
// Requests are served from the never-used top region first, then first fit
// from one free list kept in descending unit order; every link carries the
// size of the block it points to and a size of 0 ends the list. Neighbouring
// free blocks are merged on free, and a block that ends at the top goes back
// to the top region.
#include <cstdint>
#include <cstring>

#include "zul/zul_mem.h"

namespace {

constexpr uint32_t kUnitBytes = 32;
constexpr uint32_t kHeaderBytes = 16;

// A (unit, size) pair naming a free block; size 0 marks the end of the list.
struct Link {
  uint32_t unit;
  uint32_t size;
};

struct PoolHeader {
  uint32_t top;
  uint32_t top_count;
  Link first_free;
};

struct BlockHeader {
  uint32_t unit;
  uint32_t size;
  Link next_free;
};

static_assert(sizeof(PoolHeader) == kHeaderBytes, "pool header is four words");
static_assert(sizeof(BlockHeader) == kHeaderBytes, "block header is four words");

inline uint8_t* UnitBase(PoolHeader* pool) {
  return reinterpret_cast<uint8_t*>(pool) + kHeaderBytes;
}

inline BlockHeader* BlockAt(PoolHeader* pool, uint32_t unit) {
  return reinterpret_cast<BlockHeader*>(UnitBase(pool) + static_cast<uintptr_t>(unit) * kUnitBytes);
}

inline void* CallerMemory(BlockHeader* block) {
  return reinterpret_cast<uint8_t*>(block) + kHeaderBytes;
}

inline void ClearBlock(BlockHeader* block) { std::memset(block, 0, sizeof(*block)); }

// Units taken by a request of `size` bytes: the size plus the block header,
// rounded up to whole units. Computed in 64 bits so sizes near 2^32 do not
// wrap to a tiny request.
inline uint64_t UnitsFor(uint64_t size) { return (size + kHeaderBytes + kUnitBytes - 1) / kUnitBytes; }

void* AllocUnits(PoolHeader* pool, uint64_t n) {
  if (n == 0 || n > UINT32_MAX) return nullptr;
  const uint32_t units = static_cast<uint32_t>(n);
  if (pool->top_count >= units) {
    BlockHeader* block = BlockAt(pool, pool->top);
    *block = BlockHeader{pool->top, units, {0, 0}};
    pool->top += units;
    pool->top_count -= units;
    return CallerMemory(block);
  }
  // First fit down the free list.
  Link* link = &pool->first_free;
  while (link->size != 0 && link->size < units) link = &BlockAt(pool, link->unit)->next_free;
  if (link->size == 0) return nullptr;
  BlockHeader* block = BlockAt(pool, link->unit);
  if (block->size == units) {
    *link = block->next_free;
  } else {
    BlockHeader* rest = BlockAt(pool, block->unit + units);
    *rest = BlockHeader{block->unit + units, block->size - units, block->next_free};
    *link = Link{rest->unit, rest->size};
    block->size = units;
  }
  block->next_free = Link{0, 0};
  return CallerMemory(block);
}

// The block header of `mem` when it is a live (allocated) block of the pool,
// else null. Blocks tile the units below the top, so the walk visits every
// block start; free blocks are recognised by a walk of the free list.
BlockHeader* LiveBlock(PoolHeader* pool, void* mem) {
  uint8_t* units = UnitBase(pool);
  uint8_t* p = static_cast<uint8_t*>(mem);
  if (p < units + kHeaderBytes) return nullptr;
  const uintptr_t offset = static_cast<uintptr_t>(p - units) - kHeaderBytes;
  if (offset % kUnitBytes != 0) return nullptr;
  if (offset / kUnitBytes >= pool->top) return nullptr;
  const uint32_t unit = static_cast<uint32_t>(offset / kUnitBytes);
  uint32_t at = 0;
  while (at < unit) {
    const uint32_t size = BlockAt(pool, at)->size;
    if (size == 0 || size > pool->top - at) return nullptr;
    at += size;
  }
  if (at != unit) return nullptr;
  BlockHeader* block = BlockAt(pool, unit);
  if (block->unit != unit || block->size == 0 || block->size > pool->top - unit) return nullptr;
  for (Link link = pool->first_free; link.size != 0; link = BlockAt(pool, link.unit)->next_free) {
    if (link.unit == unit) return nullptr;
  }
  return block;
}

void FreeBlock(PoolHeader* pool, BlockHeader* b) {
  const uint32_t u = b->unit;
  const uint32_t s = b->size;

  // Back to the top region, taking the highest free block along when it
  // ends right below.
  if (u + s == pool->top) {
    pool->top = u;
    pool->top_count += s;
    const Link first = pool->first_free;
    if (u != 0 && first.size != 0 && first.unit + first.size == u) {
      BlockHeader* c = BlockAt(pool, first.unit);
      pool->first_free = c->next_free;
      pool->top = first.unit;
      pool->top_count += first.size;
      ClearBlock(c);
    }
    ClearBlock(b);
    return;
  }

  if (pool->first_free.size == 0) {
    b->next_free = Link{0, 0};
    pool->first_free = Link{u, s};
    return;
  }

  Link* prev = &pool->first_free;
  while (prev->size != 0) {
    BlockHeader* c = BlockAt(pool, prev->unit);
    const uint32_t cu = c->unit;
    const uint32_t cs = c->size;
    const Link next = c->next_free;
    if (u > cu) {
      // Only reached from the header: b is above the highest free block.
      if (cu + cs == u) {
        c->size += s;
        prev->size += s;
        ClearBlock(b);
      } else {
        b->next_free = *prev;
        *prev = Link{u, s};
      }
      return;
    }
    if (u < cu && u > next.unit) {
      // b lies between c and c's lower neighbour n (or the end of the list).
      const bool joins_next = next.size != 0 && next.unit + next.size == u;
      const bool joins_current = u + s == cu;
      if (joins_next && joins_current) {
        BlockHeader* n = BlockAt(pool, next.unit);
        n->size = next.size + s + cs;
        *prev = Link{next.unit, n->size};
        ClearBlock(c);
        ClearBlock(b);
      } else if (joins_next) {
        BlockAt(pool, next.unit)->size += s;
        c->next_free.size += s;
        ClearBlock(b);
      } else if (joins_current) {
        b->size = s + cs;
        b->next_free = next;
        *prev = Link{u, b->size};
        ClearBlock(c);
      } else {
        b->next_free = next;
        c->next_free = Link{u, s};
      }
      return;
    }
    if (u == 0 && next.size == 0) {
      if (s == cu) {
        b->size = s + cs;
        b->next_free = next;
        *prev = Link{0, b->size};
        ClearBlock(c);
      } else {
        b->next_free = Link{0, 0};
        c->next_free = Link{0, s};
      }
      return;
    }
    prev = &c->next_free;
  }
}

}  // namespace

ZUL_CAPI MHandle MMemMgrCreate(MVoid* pMem, MDWord dwMemSize) {
  if (pMem == nullptr) return nullptr;
  const uintptr_t address = reinterpret_cast<uintptr_t>(pMem);
  const uintptr_t base = (address + 3) & ~static_cast<uintptr_t>(3);
  const uint64_t end = static_cast<uint64_t>(address) + dwMemSize;
  if (end < base) return nullptr;
  const int64_t usable = static_cast<int64_t>((end - base) & ~static_cast<uint64_t>(3)) - kHeaderBytes;
  if (usable < 1) return nullptr;
  PoolHeader* pool = reinterpret_cast<PoolHeader*>(base);
  *pool = PoolHeader{0, static_cast<uint32_t>(usable / kUnitBytes), {0, 0}};
  return pool;
}

ZUL_CAPI MVoid MMemMgrDestroy(MHandle /*hMemMgr*/) {}

ZUL_CAPI MVoid* MMemAllocStatic(MHandle hMemMgr, MDWord dwSize) {
  if (hMemMgr == nullptr || dwSize == 0) return nullptr;
  return AllocUnits(static_cast<PoolHeader*>(hMemMgr), UnitsFor(dwSize));
}

ZUL_CAPI MVoid MMemFreeStatic(MHandle hMemMgr, MVoid* pMem) {
  if (hMemMgr == nullptr || pMem == nullptr) return;
  PoolHeader* pool = static_cast<PoolHeader*>(hMemMgr);
  BlockHeader* block = LiveBlock(pool, pMem);
  if (block != nullptr) FreeBlock(pool, block);
}

ZUL_CAPI MVoid* MMemReallocStatic(MHandle hMemMgr, MVoid* pMem, MDWord dwSize) {
  if (hMemMgr == nullptr || pMem == nullptr || dwSize == 0) return nullptr;
  PoolHeader* pool = static_cast<PoolHeader*>(hMemMgr);
  BlockHeader* block = LiveBlock(pool, pMem);
  if (block == nullptr) return nullptr;
  const uint64_t n = UnitsFor(dwSize);
  const uint32_t s = block->size;
  if (n == s) return pMem;
  if (n < s) {
    const uint32_t keep = static_cast<uint32_t>(n);
    BlockHeader* tail = BlockAt(pool, block->unit + keep);
    *tail = BlockHeader{block->unit + keep, s - keep, {0, 0}};
    block->size = keep;
    FreeBlock(pool, tail);
    return pMem;
  }
  // A grown block is allocated as a request of n whole units, which with its
  // own header takes n + 1 units.
  void* grown = AllocUnits(pool, UnitsFor(n * kUnitBytes));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, pMem, static_cast<size_t>(s) * kUnitBytes - kHeaderBytes);
  FreeBlock(pool, block);
  return grown;
}
