// Instruction-set forms of the kernels' row loops. Each produces exactly the
// bytes of its portable form (kernel_rows_internal.h) and returns how many
// columns it handled (whole blocks); the caller finishes the rest. A job
// uses them when its dwCpuFeatures allow.
#ifndef ZUL_POSTPROCESS_KERNEL_SIMD_INTERNAL_H
#define ZUL_POSTPROCESS_KERNEL_SIMD_INTERNAL_H

#include <cstddef>
#include <cstdint>

namespace zul {
namespace pp {
namespace kern {

// Sixteen consecutive entries of a column table that all lie in the 32 bytes
// from `base` (BuildGatherGroups): the shuffles that pick them from the
// window's first and second halves (0x80: from the other half).
struct GatherGroup {
  uint8_t lo[16];
  uint8_t hi[16];
  int32_t base;
  int32_t ok;  // 0: the entries do not fit one window
};

#if defined(__SSE2__)
#define ZUL_PP_HAVE_SSE2 1
namespace sse2 {
// Eight source rows written transposed, step +1 or -1 (TransposeRows).
int TransposeRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                   ptrdiff_t step);
// Eight rows of two planes written transposed as byte pairs, step +2 or -2
// (TransposeRowPairs).
int TransposeRowPairs8(const uint8_t* const* a, const uint8_t* const* b, int n, uint8_t* p,
                       ptrdiff_t colStep, ptrdiff_t step);
// Eight rows of byte pairs written transposed as pairs, step +2 or -2, the
// two bytes exchanged when `swap` (TransposePairRows).
int TransposePairRows8(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                       ptrdiff_t step, bool swap);
// Eight rows of byte pairs split into two planes written transposed, step
// +1 or -1 (TransposeSplitRows).
int TransposeSplitRows8(const uint8_t* const* s, int n, uint8_t* pa, ptrdiff_t colStepA,
                        uint8_t* pb, ptrdiff_t colStepB, ptrdiff_t step);
// d[2i] = a[i], d[2i + 1] = b[i] (InterleavePair with unit strides).
int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n);
// a[i] = s[2i], b[i] = s[2i + 1] (SplitPair with unit strides).
int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n);
// out[i] = row[o0[i]] + (row[o1[i]] - row[o0[i]]) x fx[i] in 16.16, truncated
// (the horizontal bilinear pass).
int HorizontalPass(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0, const ptrdiff_t* o1,
                   const int32_t* fx, int n);
// d[i] = top[i] + (bottom[i] - top[i]) x fy in 16.16, truncated (the
// vertical pass).
int VerticalPass(uint8_t* d, const uint8_t* top, const uint8_t* bottom, int32_t fy, int n);
// Eight source rows (four cells) written transposed into YUYV target rows,
// step +2 or -2 (the kernel template's TransposedYuyv).
int TransposeYuyv8(const uint8_t* const* s, const uint8_t* const* u, const uint8_t* const* v,
                   int n, uint8_t* p, ptrdiff_t colStep, ptrdiff_t step);
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
// Sixteen source rows written transposed, step +1 or -1 (TransposeRows).
int TransposeRows16(const uint8_t* const* s, int n, uint8_t* p, ptrdiff_t colStep,
                    ptrdiff_t step);
}  // namespace sse2
#else
#define ZUL_PP_HAVE_SSE2 0
#endif

// SSSE3 and AVX2 forms are built on every x86 target with target
// attributes and called only when the job's dwCpuFeatures hold the set.
#if defined(__x86_64__) || defined(__i386__)
#define ZUL_PP_HAVE_X86 1
namespace ssse3 {
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
// d[i] = s[off[i]] for whole groups of sixteen (GatherRow with a unit
// target step): groups marked in `g` read one 32-byte window with two
// shuffles, the others sample by sample. Returns the columns produced.
int GatherGroups(uint8_t* d, const uint8_t* s, const ptrdiff_t* off, const GatherGroup* g, int n);
// The horizontal bilinear pass (sse2::HorizontalPass) for whole groups of
// sixteen, both taps of a group marked in g0 and g1 picked from windows.
int HorizontalPass(uint8_t* out, const uint8_t* row, const ptrdiff_t* o0, const ptrdiff_t* o1,
                   const int32_t* fx, const GatherGroup* g0, const GatherGroup* g1, int n);
}  // namespace ssse3
namespace avx2 {
// d[i] = s[-i] (ReverseCopy).
int ReverseCopy(uint8_t* d, const uint8_t* s, int n);
// d[2i] = a[i], d[2i + 1] = b[i] (InterleavePair with unit strides).
int InterleavePairs(uint8_t* d, const uint8_t* a, const uint8_t* b, int n);
// a[i] = s[2i], b[i] = s[2i + 1] (SplitPair with unit strides).
int SplitPairs(uint8_t* a, uint8_t* b, const uint8_t* s, int n);
// Whole Y U Y V groups of n pixels (PackYuyv); pixel counts in multiples
// of 32.
int PackYuyv(uint8_t* d, const uint8_t* y, const uint8_t* u, const uint8_t* v, int n);
}  // namespace avx2
#else
#define ZUL_PP_HAVE_X86 0
#endif

}  // namespace kern
}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_KERNEL_SIMD_INTERNAL_H
