// Choice of the transform and reorder kernels for one encoder, and the
// portable zigzag reorder.
#include "jpeg/encoder/encoder_internal.h"
#include "platform/cpu_features_internal.h"

namespace zul::jpeg::enc {

uint64_t ZigzagPortable(const int16_t* natural, int16_t* zigzag) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) {
    const int16_t v = natural[jpg_natural_order[k]];
    zigzag[k] = v;
    mask |= static_cast<uint64_t>(v != 0) << k;
  }
  return mask;
}

Kernels SelectKernels(uint32_t cpu_features) {
  Kernels k = {{FdctQuantPortable, FdctQuantRoundPortable}, ZigzagPortable};
#if defined(__x86_64__) || defined(__i386__)
  if (cpu_features & kCpuSse2) {
    k.fdct[0] = sse2::FdctQuant;
    k.fdct[1] = sse2::FdctQuantRound;
    k.zigzag = sse2::Zigzag;
  }
#else
  (void)cpu_features;
#endif
  return k;
}

}  // namespace zul::jpeg::enc
