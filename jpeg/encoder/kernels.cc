// Choice of the transform and block-coder kernels for one encoder, and the
// portable non-zero scan.
#include "jpeg/encoder/encoder_internal.h"
#include "platform/cpu_features_internal.h"

namespace zul::jpeg::enc {

uint64_t NonzeroMaskPortable(const int16_t* natural) {
  uint64_t mask = 0;
  // Bit k of the mask stands for scan position k, and jpg_natural_order[k] is where that
  // coefficient lies in the block. The flag is widened to 64 bits before the shift, since k runs
  // up to 63.
  for (int k = 0; k < 64; ++k) mask |= static_cast<uint64_t>(natural[jpg_natural_order[k]] != 0) << k;
  return mask;
}

FdctQuantiser QuantiserFor(uint32_t fdct_mode, const uint16_t* multipliers) {
  if (!(fdct_mode & 1)) return kFdctTruncate;
  // The second 64 entries decide between the two rounding kernels: one value other than 16384 is
  // enough to need the general one.
  for (int i = 64; i < 128; ++i) {
    if (multipliers[i] != 16384) return kFdctRound;
  }
  return kFdctRoundHalf;
}

Kernels SelectKernels(uint32_t cpu_features) {
  // A null pair entry means that no two-block kernel exists; PlanMcu tests for it and then plans
  // single blocks.
  Kernels k = {{FdctQuantPortable, FdctQuantRoundPortable, FdctQuantRoundPortable},
               {nullptr, nullptr, nullptr},
               {nullptr, nullptr, nullptr},
               EncodeBlockPortable,
               EncodeBlocksPortable};
#if defined(__x86_64__) || defined(__i386__)
  if (cpu_features & kCpuSse2) {
    k.fdct[0] = sse2::FdctQuant;
    k.fdct[1] = sse2::FdctQuantRound;
    k.fdct[2] = sse2::FdctQuantRoundHalf;
  }
  if (cpu_features & kCpuSsse3) {
    k.encode_block = ssse3::EncodeBlock;
    k.encode_blocks = ssse3::EncodeBlocks;
  }
  if (cpu_features & kCpuAvx2) {
    k.fdct_pair[0] = avx2::FdctQuantPair;
    k.fdct_pair[1] = avx2::FdctQuantRoundPair;
    k.fdct_pair[2] = avx2::FdctQuantRoundHalfPair;
    k.fdct_interleaved[0] = avx2::FdctQuantInterleavedPair;
    k.fdct_interleaved[1] = avx2::FdctQuantRoundInterleavedPair;
    k.fdct_interleaved[2] = avx2::FdctQuantRoundHalfInterleavedPair;
  }
  // The later tests override the earlier ones. With AVX2 but no BMI2 the block coder chosen above
  // stays.
  if ((cpu_features & (kCpuAvx2 | kCpuBmi2)) == (kCpuAvx2 | kCpuBmi2)) {
    k.encode_block = avx2::EncodeBlock;
    k.encode_blocks = avx2::EncodeBlocks;
  }
#else
  (void)cpu_features;
#endif
  return k;
}

}  // namespace zul::jpeg::enc
