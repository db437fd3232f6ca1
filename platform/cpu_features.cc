/*
 * Collects the x86 instruction sets reported by the compiler's CPU builtins, then clears those
 * named in ZUL_SIMD_MASK; other architectures get 0.
 */
#include "platform/cpu_features_internal.h"

#include <cstdlib>

namespace zul {

uint32_t CpuFeaturesDetected() {
  uint32_t features = 0;
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) features |= kCpuSse2;
  if (__builtin_cpu_supports("ssse3")) features |= kCpuSsse3;
  if (__builtin_cpu_supports("sse4.1")) features |= kCpuSse41;
  if (__builtin_cpu_supports("avx2")) features |= kCpuAvx2;
  if (__builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2")) features |= kCpuBmi2;
#endif
  return features;
}

uint32_t CpuFeaturesEnabled() {
  uint32_t features = CpuFeaturesDetected();
  // Base 0 also reads a leading 0 as octal; "0x8" clears only kCpuAvx2, and unparsable text clears
  // nothing.
  if (const char* mask = std::getenv("ZUL_SIMD_MASK"))
    features &= ~static_cast<uint32_t>(std::strtoul(mask, nullptr, 0));
  return features;
}

}  // namespace zul
