// Millisecond time stamp.
#include <sys/time.h>

#include <cstdint>

#include "zul/zul_time.h"

ZUL_CAPI MDWord MGetCurTimeStamp(void) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // In 64 bits first: seconds times 1000 overflows 32 bits; the stamp is the
  // low 32 bits of the millisecond count.
  const int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + (static_cast<int64_t>(tv.tv_usec) + 500) / 1000;
  return static_cast<MDWord>(static_cast<uint64_t>(ms));
}
