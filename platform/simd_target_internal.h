// Target attributes for the instruction-set variants of the SIMD kernels.
// The library builds with the baseline flags of its target (SSE2 on x86 and
// -m32), and each variant compiles its functions for a wider set with these
// macros; the dispatchers call a variant only where CpuFeaturesEnabled()
// reports its set.
//
//   ZUL_TARGET("avx2") void Kernel(...);   one function
//
//   ZUL_TARGET_REGION_BEGIN("avx2")        every function defined in between,
//   #include "shared_templates.h"          inline templates of a shared
//   ...                                    header included there too
//   ZUL_TARGET_REGION_END
#ifndef ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H
#define ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H

#define ZUL_TARGET(isa) __attribute__((target(isa)))

#define ZUL_TARGET_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define ZUL_TARGET_REGION_BEGIN(isa) \
  ZUL_TARGET_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define ZUL_TARGET_REGION_END ZUL_TARGET_PRAGMA(clang attribute pop)
#else
#define ZUL_TARGET_REGION_BEGIN(isa) ZUL_TARGET_PRAGMA(GCC push_options) ZUL_TARGET_PRAGMA(GCC target(isa))
#define ZUL_TARGET_REGION_END ZUL_TARGET_PRAGMA(GCC pop_options)
#endif

// For the building blocks of a kernel that must stay inside it (a kernel
// with several instantiations otherwise calls them with its vectors spilled).
#define ZUL_ALWAYS_INLINE inline __attribute__((always_inline))

#endif  // ZUL_PLATFORM_SIMD_TARGET_INTERNAL_H
