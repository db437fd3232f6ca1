// Instruction-set forms of hot loops are built on every x86 target, each
// function carrying the target attribute of its set, so the rest of the
// library keeps its baseline; they are called only when the running CPU
// offers the set (CpuFeaturesEnabled). Other targets build none of them.
#ifndef ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H
#define ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H

#if defined(__x86_64__) || defined(__i386__)
#define ZUL_HAVE_X86_SIMD 1
// ZUL_TARGET("sse2"), ZUL_TARGET("ssse3"), ZUL_TARGET("avx2").
#define ZUL_TARGET(isa) __attribute__((target(isa)))
#else
#define ZUL_HAVE_X86_SIMD 0
#define ZUL_TARGET(isa)
#endif

#endif  // ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H
