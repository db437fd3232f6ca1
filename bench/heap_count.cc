// The counting allocator behind heap_count.h: every allocation of the
// process goes through these, and the count is the usable size of the live
// blocks.
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstddef>

namespace {

// Wraps the C allocation functions around glibc's own __libc_ entry points and keeps a running
// byte total with its highest value. Count adds a block's size and raises the peak, and Uncount
// takes the same size off again. Both totals are atomic because threads allocate concurrently.
std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void Count(void* p) {
  if (p == nullptr) return;
  const int64_t size = static_cast<int64_t>(malloc_usable_size(p));
  const int64_t now = g_live.fetch_add(size) + size;
  int64_t peak = g_peak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
  // least as high as now.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

void Uncount(void* p) {
  if (p != nullptr) g_live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
}

}  // namespace

namespace zulbench {

int64_t LiveHeapBytes() { return g_live.load(); }
void ResetHeapPeak() { g_peak.store(g_live.load()); }
int64_t HeapPeakBytes() { return g_peak.load(); }

}  // namespace zulbench

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

void* malloc(size_t n) {
  void* p = __libc_malloc(n);
  Count(p);
  return p;
}
void free(void* p) {
  // Must come first: the size is read from the block while it is still allocated.
  Uncount(p);
  __libc_free(p);
}
void* calloc(size_t n, size_t size) {
  void* p = __libc_calloc(n, size);
  Count(p);
  return p;
}
void* realloc(void* old, size_t n) {
  const int64_t before = old ? static_cast<int64_t>(malloc_usable_size(old)) : 0;
  void* p = __libc_realloc(old, n);
  // A failed resize leaves the old block live and counted; null for n == 0 means it was freed.
  if (p != nullptr || n == 0) g_live.fetch_sub(before);
  Count(p);
  return p;
}
void* memalign(size_t alignment, size_t n) {
  void* p = __libc_memalign(alignment, n);
  Count(p);
  return p;
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
  void* p = memalign(alignment, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
