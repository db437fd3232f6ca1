// Internal hooks of the JPEG memory adapters.
#ifndef ZUL_JPEG_COMMON_JPG_MEM_INTERNAL_H
#define ZUL_JPEG_COMMON_JPG_MEM_INTERNAL_H

namespace zul::jpeg {

// Tests only: on this thread, let `count` more JpgMemAlloc calls succeed and
// fail the next one (then the hook switches itself off). Negative disarms.
void TestFailAllocationAfter(long count);

}  // namespace zul::jpeg

#endif  // ZUL_JPEG_COMMON_JPG_MEM_INTERNAL_H
