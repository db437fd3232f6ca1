// Peak heap of a stretch of code. Linking heap_count.cc into a benchmark
// replaces malloc and its relatives for the whole process (the reference
// libraries' allocations included) by versions that count the usable size
// of the live blocks.
#ifndef ZUL_BENCH_HEAP_COUNT_H
#define ZUL_BENCH_HEAP_COUNT_H

#include <cstdint>

namespace zulbench {

int64_t LiveHeapBytes();
// Sets the recorded peak to the live size.
void ResetHeapPeak();
int64_t HeapPeakBytes();

// Peak heap above what was live when the scope began.
class HeapWatch {
 public:
  HeapWatch() : base_(LiveHeapBytes()) { ResetHeapPeak(); }
  int64_t PeakBytes() const { return HeapPeakBytes() - base_; }

 private:
  int64_t base_;
};

}  // namespace zulbench

#endif  // ZUL_BENCH_HEAP_COUNT_H
