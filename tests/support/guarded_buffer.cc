/*
 * Builds two kinds of test buffer: one places its payload directly before a PROT_NONE page, the
 * other surrounds it with canary bytes that are compared afterwards.
 */
#include "tests/support/guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace zultest {

GuardedBuffer::GuardedBuffer(size_t size) : size_(size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t payload_pages = (size + page - 1) / page;
  mapped_ = (payload_pages + 1) * page;
  void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) std::abort();
  base_ = static_cast<uint8_t*>(base);
  mprotect(base_ + payload_pages * page, page, PROT_NONE);
  // With 4096-byte pages, a size of 5000 takes two payload pages and data_ starts at 8192 - 5000 =
  // 3192, so its alignment depends on the size.
  data_ = base_ + payload_pages * page - size;
}

GuardedBuffer::~GuardedBuffer() { munmap(base_, mapped_); }

CanaryBuffer::CanaryBuffer(size_t size, uint8_t fill) : bytes_(size + 2 * kMargin, kCanary) {
  std::fill(bytes_.begin() + kMargin, bytes_.end() - kMargin, fill);
}

bool CanaryBuffer::MarginsIntact() const {
  for (size_t i = 0; i < kMargin; ++i) {
    if (bytes_[i] != kCanary || bytes_[bytes_.size() - 1 - i] != kCanary) return false;
  }
  return true;
}

}  // namespace zultest
