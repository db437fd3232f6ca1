// Instruction sets the running CPU offers, read once per decoder, encoder or
// engine job at creation. ZUL_SIMD_MASK in the environment removes sets
// (a hexadecimal or decimal bit mask of CpuFeature values to switch off), so
// the whole test suite can run on the portable paths.
#ifndef ZUL_PLATFORM_CPU_FEATURES_INTERNAL_H
#define ZUL_PLATFORM_CPU_FEATURES_INTERNAL_H

#include <cstdint>

namespace zul {

enum CpuFeature : uint32_t {
  kCpuSse2 = 1u << 0,
  kCpuSsse3 = 1u << 1,
  kCpuSse41 = 1u << 2,
  kCpuAvx2 = 1u << 3,
  kCpuBmi2 = 1u << 4,  // BMI1 and BMI2 (bit-field and flagless shift instructions)
};

// What the hardware offers, without the environment mask.
uint32_t CpuFeaturesDetected();

// What jobs may use: the detected sets less ZUL_SIMD_MASK.
uint32_t CpuFeaturesEnabled();

}  // namespace zul

#endif  // ZUL_PLATFORM_CPU_FEATURES_INTERNAL_H
