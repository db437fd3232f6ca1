// The family dispatchers with RGB targets (and RGB sources of those
// families). Their kernels are not built yet: each declines every job, so
// the generic path converts it.
#include "postprocess/kernels/kernel_dispatch_internal.h"

using zul::pp::PPKernelArgs;

ZUL_CAPI MRESULT ANY_ANY_C_FAST_R8G8B8(PPKernelArgs*) { return MPP_ERR_FORMAT; }
ZUL_CAPI MRESULT ANY_ANY_C_FAST_R5G6B5(PPKernelArgs*) { return MPP_ERR_FORMAT; }
ZUL_CAPI MRESULT YUV_RGB32_C_FAST(PPKernelArgs*) { return MPP_ERR_FORMAT; }
ZUL_CAPI MRESULT YUYV_RGB32_FAST(PPKernelArgs*) { return MPP_ERR_FORMAT; }
ZUL_CAPI MRESULT ANY_ANY_C_FAST_RGB32(PPKernelArgs*) { return MPP_ERR_FORMAT; }
