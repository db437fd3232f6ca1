// One engine job with the adapter's parameters (bilinear, strips of 5,
// automatic blocks, crop fitting unless told otherwise) from one tight
// picture into another; the
// pictures have id, w, h, plane[3] and pitch[3].
#ifndef ZUL_TESTS_POSTPROCESS_KERNELS_ADAPTER_JOB_H
#define ZUL_TESTS_POSTPROCESS_KERNELS_ADAPTER_JOB_H

#include <gtest/gtest.h>

#include <cstdint>

#include "zul/mpp.h"

namespace zultest {

template <typename Picture>
void RunAdapterJob(const Picture& src, Picture* dst, uint32_t direction, uint32_t alpha = 255,
                   uint32_t fit = 2) {
  MPIXELINFO d{dst->id, MDWord(dst->w), MDWord(dst->h), nullptr};
  MPIXELINFO s{src.id, MDWord(src.w), MDWord(src.h), nullptr};
  MPPPARAM prm{};
  prm.dwResampleMode = 2;
  prm.dwDirection = direction;
  prm.dwStripMode = 5;
  prm.dwBlockMode = 256;
  prm.dwFitMode = fit;
  prm.dwAlpha = alpha;
  MPPHandle h = nullptr;
  ASSERT_EQ(MPPCreate(&d, &s, &prm, &h), MPP_OK);
  MByte* sp[3] = {src.plane[0], src.plane[1], src.plane[2]};
  EXPECT_EQ(MPProcess(h, dst->plane, nullptr, dst->pitch, sp, src.pitch), MPP_OK);
  MPPDestroy(h);
}

}  // namespace zultest

#endif  // ZUL_TESTS_POSTPROCESS_KERNELS_ADAPTER_JOB_H
