// Dequantisation and scaled inverse DCT: one 8x8 block of quantised
// coefficients becomes an 8x8, 4x4, 2x2 or 1x1 block of 8-bit samples
// (scale 1/1, 1/2, 1/4, 1/8) in one step that dequantises, transforms,
// level-shifts and clamps.
//
// Common arguments, in order:
//   pDst         first output sample; sample (x, y) is written at
//                pDst + y * lPitch + x * lStep
//   pCoef        64 signed 16-bit coefficients in natural (row-major) order;
//                every coefficient the transform reads is set to zero
//   lStep        bytes between horizontally adjacent outputs
//   lPitch       bytes between output rows
//   pDeQuant     64 dequantisation factors (raw quantiser x
//                jpg_idct_scale_tbl entry of the scale, 2^14 = 1)
//   bDoubleRows  non-zero: lPitch is twice the plane pitch and every output
//                row is also written lPitch / 2 bytes further down
//   lLastPos     last stored zigzag position of the block (63 when unknown);
//                it selects the sparse shortcuts, values outside 0..63 take
//                the complete transform
//   pWorkspace   64 32-bit values of scratch; the transforms keep their
//                intermediate values on the stack and may pass null here
//
// All arithmetic is 32-bit with wrap-around, so any coefficient and table
// content gives a defined result. Results round toward minus infinity.
#ifndef ZUL_JPEG_COMMON_IDCT_INTERNAL_H
#define ZUL_JPEG_COMMON_IDCT_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zul/zul_export.h"
#include "zul/zul_types.h"

// The portable reference transforms (the exported entry points).
ZUL_CAPI MVoid JpgDQIDCT8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* pWorkspace);
ZUL_CAPI MVoid JpgDQIDCT4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* pWorkspace);
ZUL_CAPI MVoid JpgDQIDCT2(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* pWorkspace);
ZUL_CAPI MVoid JpgDQIDCT1(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                          MLong bDoubleRows, MLong lLastPos, MLong* pWorkspace);

namespace zul {

// The type of every transform, exported or not.
using JpgIdctFn = MVoid (*)(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant,
                            MLong bDoubleRows, MLong lLastPos, MLong* pWorkspace);

// One instruction-set variant of the four transforms. Every variant gives
// the same bytes as the portable one for every input.
struct IdctKernels {
  const char* name;           // "portable", "sse2", "avx2"
  uint32_t required;          // CpuFeature bits the variant needs
  JpgIdctFn byScale[4];       // by scale code: 1/1, 1/2, 1/4, 1/8
};

// The fastest variant the given CpuFeature bits allow; a decoder or encoder
// calls this once at creation with CpuFeaturesEnabled().
IdctKernels SelectIdctKernels(uint32_t cpu_features);

// Every variant compiled into the library, the portable one first, whether
// or not the running CPU offers it (tests and benchmarks check `required`
// against CpuFeaturesEnabled() themselves).
const IdctKernels* IdctVariants(size_t* count);

// Pieces of the portable transforms that the instruction-set variants reuse
// for paths where vectors do not pay. Arguments as above.
namespace idct_portable {
void Idct8Dc(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct8Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct8Low(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct8Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct4Dc(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct4Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct4Full(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
void Idct2(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows,
           MLong last_pos);
void Idct1(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
// The p <= 2 shortcut of the 1/1 transform in two halves: reads and clears
// c(0,0), c(0,1), c(1,0); sample (x, y) is then the clamped
// (column[y] + row_terms[x]) >> 11 (column[] carries the level shift).
void Sparse8Terms(MShort* coef, const MLong* deq, uint32_t column[8], uint32_t row_terms[8]);
// Writes n x n tightly packed samples with the step, pitch and row doubling.
void StoreSamples(const MByte* samples, int n, MByte* dst, MLong step, MLong pitch, MLong double_rows);
}  // namespace idct_portable

// Instruction-set variants of the 1/1, 1/2 and 1/4 transforms (the 1/8 one
// has a single sample). Arguments as the exported transforms; the wider
// variants share the SSE2 1/4 transform.
namespace idct_sse2 {
MVoid Idct8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* pWorkspace);
MVoid Idct4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* pWorkspace);
MVoid Idct2(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* pWorkspace);
// The p <= 2 shortcut of the 1/1 transform, for the wider variants.
void Idct8Sparse(MByte* dst, MShort* coef, MLong step, MLong pitch, const MLong* deq, MLong double_rows);
}  // namespace idct_sse2

namespace idct_avx2 {
MVoid Idct8(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* pWorkspace);
MVoid Idct4(MByte* pDst, MShort* pCoef, MLong lStep, MLong lPitch, const MLong* pDeQuant, MLong bDoubleRows,
            MLong lLastPos, MLong* pWorkspace);
}  // namespace idct_avx2

}  // namespace zul

#endif  // ZUL_JPEG_COMMON_IDCT_INTERNAL_H
