// The family dispatchers asked for every strip, their selection tables and
// the tables of every kernel (for the engine and the tests).
#ifndef ZUL_POSTPROCESS_KERNELS_KERNEL_DISPATCH_INTERNAL_H
#define ZUL_POSTPROCESS_KERNELS_KERNEL_DISPATCH_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "postprocess/kernels/kernel_list_internal.h"
#include "postprocess/kernels/kernel_template_internal.h"
#include "postprocess/engine/pp_job_internal.h"

// The family dispatchers, in the order the engine asks them.
ZUL_CAPI MRESULT ANY_ANY_C_FAST_R8G8B8(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT YUV2YUV_Fast(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT ANY_ANY_C_FAST_R5G6B5(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT I420_To_I422_Fast(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT YUV_YUV_C_FAST(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT YUV_RGB32_C_FAST(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT YUYV_RGB32_FAST(zul::pp::PPKernelArgs* pArgs);
ZUL_CAPI MRESULT ANY_ANY_C_FAST_RGB32(zul::pp::PPKernelArgs* pArgs);

// Every kernel of the list, exported under its name.
#define ZUL_PP_DECLARE_KERNEL(name, ...) ZUL_CAPI MRESULT name(zul::pp::PPKernelArgs* pArgs);
ZUL_PP_YUV_KERNELS(ZUL_PP_DECLARE_KERNEL)
ZUL_PP_RGB_KERNELS(ZUL_PP_DECLARE_KERNEL)
#undef ZUL_PP_DECLARE_KERNEL

namespace zul {
namespace pp {

// The dispatch chain: the first dispatcher that returns 0 has produced the
// strip; when all return 3 the engine runs the generic path.
extern const PPDispatcherFn kDispatcherChain[kDispatcherCount];

// One kernel of the list with the job it is made for.
struct KernelInfo {
  const char* name;
  PPKernelFn fn;
  kern::SrcKind src;
  kern::DstKind dst;
  kern::Resampler res;
  kern::Orientation orient;
  int block;
  uint32_t srcId;
  uint32_t dstId;
};
extern const KernelInfo kYuvKernels[];
extern const size_t kYuvKernelCount;
extern const KernelInfo kRgbKernels[];
extern const size_t kRgbKernelCount;

// Scale classes of a job.
enum ScaleBits : uint8_t {
  kScaleOne = 1,       // both steps 0x10000
  kScaleNearest = 2,   // scaled, no interpolation
  kScaleBilinear = 4,  // scaled, interpolating
};

// Extra conditions of a selection row.
enum SelectRule : uint8_t {
  kRuleNone,
  kRuleSameClass,        // source and target of the same class
  kRuleOtherSemiPlanar,  // NV21 to NV12 or NV12 to NV21
  kRuleRgb24NotRedLow,   // source: 24-bit RGB whose red is not at bit 0
};

// An RGB side of a selection row: bits per pixel and mask class (red-high:
// exactly the channel positions of MPAF_RGB16_R5G6B5, MPAF_RGB24_R8G8B8 or
// MPAF_RGB32_R8G8B8; red-low: those of the B...R layouts; other: neither).
// Each group left empty is not looked at; 0 as a whole: not an RGB
// condition.
enum RgbBits : uint8_t {
  kRgb16 = 1,
  kRgb24 = 2,
  kRgb32 = 4,
  kRedHigh = 8,
  kRedLow = 16,
  kRedOther = 32,
};

// Further conditions of a selection row.
enum SelectFlags : uint16_t {
  kDitherOn = 1,
  kDitherOff = 2,
  kGiven3 = 4,        // dwBlockMode as given is 3
  kGivenNot3 = 8,
  kRectBy8 = 16,      // the rectangle's four edges are multiples of 8
  kStepsNotUnit = 32, // neither step is 0x10000
  kSameMasks = 64,    // RGB sides with the same channel masks
  kNotBothRedLow = 128,
};

// One row of a selection table: it applies when every condition holds.
struct SelectRow {
  uint8_t kinds;    // bit per ConversionKind
  uint32_t src;     // bit per FormatClass
  uint32_t dst;
  uint8_t scales;   // ScaleBits
  uint8_t dirs;     // bit per direction value 0..7
  uint8_t blocks;   // bit per effective block mode 1..4
  uint8_t rule;     // SelectRule
  PPKernelFn fn;
  const char* name;
  uint8_t srcRgb = 0;  // RgbBits
  uint8_t dstRgb = 0;
  uint16_t flags = 0;  // SelectFlags
};

enum Family {
  kFamilyYuv2Yuv,    // YUV2YUV_Fast
  kFamilyI420I422,   // I420_To_I422_Fast
  kFamilyYuvYuyv,    // YUV_YUV_C_FAST
  kFamilyR8G8B8,     // ANY_ANY_C_FAST_R8G8B8
  kFamilyR5G6B5,     // ANY_ANY_C_FAST_R5G6B5
  kFamilyYuvRgb32,   // YUV_RGB32_C_FAST
  kFamilyYuyvRgb32,  // YUYV_RGB32_FAST
  kFamilyRgb32,      // ANY_ANY_C_FAST_RGB32
  kFamilyCount
};

// The rows of one family, tried top to bottom.
struct FamilyTable {
  const SelectRow* rows;
  size_t count;
};

template <size_t N>
constexpr FamilyTable Table(const SelectRow (&rows)[N]) {
  return {rows, N};
}

// The tables of the RGB families (kFamilyR8G8B8 onwards, in that order).
extern const FamilyTable kRgbFamilies[kFamilyCount - kFamilyR8G8B8];

// The row a family's dispatcher picks for the job and the rectangle
// `rc` (source-aligned; null: no rectangle condition holds), or null when
// it declines (adjustment flag, wide job, or no row applies).
const SelectRow* SelectKernel(Family family, const PPJob& job, const MRECT* rc = nullptr);

// Runs the family's kernel for the arguments, 3 when it declines.
MRESULT RunFamily(Family family, PPKernelArgs* args);

// Test hook: called with the row of every kernel that produced a strip
// (null: none). Process-wide; tests set it around the jobs they trace.
using KernelTraceFn = void (*)(const SelectRow* row);
void SetKernelTrace(KernelTraceFn trace);

// Fills the resampling fields of the kernel arguments the way the
// dispatchers do before calling a kernel.
void PrepareKernelArgs(PPKernelArgs* args);

}  // namespace pp
}  // namespace zul

#endif  // ZUL_POSTPROCESS_KERNELS_KERNEL_DISPATCH_INTERNAL_H
