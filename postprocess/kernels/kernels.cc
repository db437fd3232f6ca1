// The exported conversion kernels: one instance of the kernel template per
// row of the lists, and the tables of all of them.
#include "postprocess/kernels/kernel_dispatch_internal.h"

using zul::pp::PPKernelArgs;

#define ZUL_PP_DEFINE_KERNEL(name, S, D, R, O, B, SRCID, DSTID) \
  ZUL_CAPI MRESULT name(PPKernelArgs* pArgs) {                  \
    using namespace zul::pp::kern;                              \
    return Convert<S, D, R, O, B>(pArgs);                       \
  }
ZUL_PP_YUV_KERNELS(ZUL_PP_DEFINE_KERNEL)
ZUL_PP_RGB_KERNELS(ZUL_PP_DEFINE_KERNEL)
#undef ZUL_PP_DEFINE_KERNEL

namespace zul {
namespace pp {

using namespace kern;

#define ZUL_PP_KERNEL_INFO(name, S, D, R, O, B, SRCID, DSTID) \
  {#name, &::name, S, D, R, O, B, SRCID, DSTID},
const KernelInfo kYuvKernels[] = {ZUL_PP_YUV_KERNELS(ZUL_PP_KERNEL_INFO)};
const KernelInfo kRgbKernels[] = {ZUL_PP_RGB_KERNELS(ZUL_PP_KERNEL_INFO)};
#undef ZUL_PP_KERNEL_INFO
const size_t kYuvKernelCount = sizeof(kYuvKernels) / sizeof(kYuvKernels[0]);
const size_t kRgbKernelCount = sizeof(kRgbKernels) / sizeof(kRgbKernels[0]);

}  // namespace pp
}  // namespace zul
