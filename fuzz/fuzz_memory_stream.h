// The decoder's stream callback over a fuzz input held in memory: reads
// stop at its end, seeks outside it fail.
#ifndef ZUL_FUZZ_FUZZ_MEMORY_STREAM_H
#define ZUL_FUZZ_FUZZ_MEMORY_STREAM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zul/jpg_common.h"

namespace zulfuzz {

// Carries the read position between callback calls over bytes it only borrows; reads and seeks
// both keep pos at or below size.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

inline MLong StreamIO(MDWord op, MHandle stream, VOG_JpgStreamIOArgs* args) {
  auto* in = static_cast<Input*>(stream);
  switch (op) {
    case JPG_STREAM_OP_READ: {
      size_t n = static_cast<size_t>(args->lArg1);
      // Subtracting cannot wrap because pos never exceeds size: with size 10 and pos 8, a request
      // for 5 copies 2.
      if (n > in->size - in->pos) n = in->size - in->pos;
      std::memcpy(reinterpret_cast<void*>(args->lArg0), in->data + in->pos, n);
      in->pos += n;
      return static_cast<MLong>(n);
    }
    case JPG_STREAM_OP_SEEK: {
      // Origin 1 counts from the end, so size 10 with offset -4 lands on 6.
      const int64_t base = args->lArg0 == 0 ? 0 : args->lArg0 == 1 ? static_cast<int64_t>(in->size)
                                                                      : static_cast<int64_t>(in->pos);
      const int64_t to = base + args->lArg1;
      // Landing exactly on size is allowed, and a refused seek leaves pos unchanged.
      if (to < 0 || to > static_cast<int64_t>(in->size)) return -1;
      in->pos = static_cast<size_t>(to);
      return 0;
    }
    case JPG_STREAM_OP_TELL:
      return static_cast<MLong>(in->pos);
    default:
      return 0;
  }
}

}  // namespace zulfuzz

#endif  // ZUL_FUZZ_FUZZ_MEMORY_STREAM_H
