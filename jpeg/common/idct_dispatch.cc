// Choice of the transform variant per decoder or encoder.
#include "jpeg/common/idct_internal.h"

#include <iterator>

#include "platform/cpu_features_internal.h"

namespace zul {
namespace {

// Ordered from the portable reference to the widest instruction set; the
// last entry whose requirements are met wins.
const IdctKernels kVariants[] = {
    {"portable", 0, {JpgDQIDCT8, JpgDQIDCT4, JpgDQIDCT2, JpgDQIDCT1}},
#if defined(__SSE2__)
    {"sse2", kCpuSse2, {idct_sse2::Idct8, idct_sse2::Idct4, idct_sse2::Idct2, JpgDQIDCT1}},
#endif
#if defined(__SSE2__) && (defined(__i386__) || defined(__x86_64__))
    {"avx2", kCpuSse2 | kCpuAvx2, {idct_avx2::Idct8, idct_avx2::Idct4, idct_sse2::Idct2, JpgDQIDCT1}},
#endif
};

}  // namespace

const IdctKernels* IdctVariants(size_t* count) {
  *count = std::size(kVariants);
  return kVariants;
}

IdctKernels SelectIdctKernels(uint32_t cpu_features) {
  IdctKernels best = kVariants[0];
  for (const IdctKernels& v : kVariants)
    if ((v.required & cpu_features) == v.required) best = v;
  return best;
}

}  // namespace zul
