// Test buffers that end flush against an inaccessible page, so a one-byte
// over-read or over-write faults at once, and canary helpers for targets.
#ifndef ZUL_TESTS_SUPPORT_GUARDED_BUFFER_H
#define ZUL_TESTS_SUPPORT_GUARDED_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zultest {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t size);
  ~GuardedBuffer();
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t mapped_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A byte vector with `canary`-filled margins before and after the payload.
class CanaryBuffer {
 public:
  static constexpr size_t kMargin = 64;
  static constexpr uint8_t kCanary = 0xA5;
  explicit CanaryBuffer(size_t size, uint8_t fill = kCanary);
  uint8_t* data() { return bytes_.data() + kMargin; }
  size_t size() const { return bytes_.size() - 2 * kMargin; }
  // True when both margins still hold the canary.
  bool MarginsIntact() const;

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_GUARDED_BUFFER_H
