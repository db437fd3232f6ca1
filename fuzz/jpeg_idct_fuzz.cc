// Scaled inverse transforms on arbitrary blocks: every instruction-set
// variant the CPU offers must give the portable result byte for byte (the
// samples and the cleared coefficient block), and write nothing outside its
// footprint (an exact heap plane, checked by the sanitizers).
//
// Input: scale code, last position (signed byte, so outside 0..63 too),
// sample step 1..4, row-doubling flag, then up to 64 little-endian 16-bit
// coefficients and up to 64 little-endian 32-bit factors (missing ones are
// zero).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/common/idct_internal.h"
#include "platform/cpu_features_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int scale = data[0] & 3;
  const MLong last = static_cast<int8_t>(data[1]);
  const MLong step = 1 + (data[2] & 3);
  const MLong double_rows = data[3] & 1;
  data += 4;
  size -= 4;

  MShort coef[64] = {};
  MLong deq[64] = {};
  for (int k = 0; k < 64 && size >= 2; ++k, data += 2, size -= 2)
    coef[k] = static_cast<MShort>(data[0] | data[1] << 8);
  for (int k = 0; k < 64 && size >= 4; ++k, data += 4, size -= 4)
    deq[k] = static_cast<MLong>(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                                static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);

  const int n = 8 >> scale;
  const MLong plane_pitch = (n - 1) * step + 1;
  const MLong pitch = double_rows ? 2 * plane_pitch : plane_pitch;
  const size_t plane_size = static_cast<size_t>(double_rows ? 2 * n : n) * plane_pitch;

  size_t count = 0;
  const zul::IdctKernels* variants = zul::IdctVariants(&count);
  std::vector<uint8_t> reference(plane_size, 0x5A);
  MShort reference_coef[64];
  std::memcpy(reference_coef, coef, sizeof(coef));
  variants[0].byScale[scale](reference.data(), reference_coef, step, pitch, deq, double_rows, last, nullptr);

  const uint32_t features = zul::CpuFeaturesEnabled();
  for (size_t v = 1; v < count; ++v) {
    if ((variants[v].required & features) != variants[v].required) continue;
    std::vector<uint8_t> plane(plane_size, 0x5A);
    MShort block[64];
    std::memcpy(block, coef, sizeof(coef));
    variants[v].byScale[scale](plane.data(), block, step, pitch, deq, double_rows, last, nullptr);
    if (plane != reference || std::memcmp(block, reference_coef, sizeof(block)) != 0) std::abort();
  }
  return 0;
}
