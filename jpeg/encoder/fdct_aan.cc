// Forward DCT with built-in quantisation: the AAN (Arai-Agui-Nakajima)
// scaled DCT in integer butterflies, columns first, then rows, with the
// rotation constants as shift-and-add fractions. The AAN output scale is
// folded into the quantisation multipliers. This is the reference the SIMD
// versions reproduce bit for bit.
#include <cstdint>

#include "jpeg/encoder/encoder_internal.h"

namespace zul::jpeg::enc {
namespace {

// cos(pi/4) ~ 45/64, 0.382683433 ~ 3/8, 0.541196100 ~ 17/32,
// 1.306562965 ~ 1 + 19/64; each product is shifted arithmetically.
inline int32_t MulC4(int32_t x) { return (x * 45) >> 6; }
inline int32_t MulC6(int32_t x) { return (x * 3) >> 3; }
inline int32_t MulC2mC6(int32_t x) { return (x * 17) >> 5; }
inline int32_t MulC2pC6(int32_t x) { return ((x * 19) >> 6) + x; }

// One 8-point butterfly. `bias` is subtracted from each of the four even
// sums (the level shift of 128 per sample, folded in on the column pass).
inline void Butterfly(const int32_t d[8], int32_t bias, int32_t o[8]) {
  const int32_t s07 = d[0] + d[7];
  const int32_t s16 = d[1] + d[6];
  const int32_t s25 = d[2] + d[5];
  const int32_t s34 = d[3] + d[4];
  const int32_t t10 = (s07 - bias) + (s34 - bias);
  const int32_t t11 = (s16 - bias) + (s25 - bias);
  const int32_t t13 = s07 - s34;
  const int32_t t12 = s16 - s25;
  o[0] = t10 + t11;
  o[4] = t10 - t11;
  const int32_t z1 = MulC4(t12 + t13);
  o[2] = t13 + z1;
  o[6] = t13 - z1;

  const int32_t t4 = d[3] - d[4];
  const int32_t t5 = d[2] - d[5];
  const int32_t t6 = d[1] - d[6];
  const int32_t t7 = d[0] - d[7];
  const int32_t z5 = MulC6((t4 + t5) - (t6 + t7));
  const int32_t z2 = z5 + MulC2mC6(t4 + t5);
  const int32_t z4 = MulC2pC6(t6 + t7) + z5;
  const int32_t z3 = MulC4(t5 + t6);
  const int32_t z11 = t7 + z3;
  const int32_t z13 = t7 - z3;
  o[5] = z13 + z2;
  o[3] = z13 - z2;
  o[1] = z11 + z4;
  o[7] = z11 - z4;
}

template <bool kRound>
void FdctQuant(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch, const uint16_t* multipliers) {
  int16_t tmp[64];
  for (int c = 0; c < 8; ++c) {
    int32_t d[8];
    int32_t o[8];
    for (int i = 0; i < 8; ++i) d[i] = samples[static_cast<ptrdiff_t>(i) * pitch + static_cast<ptrdiff_t>(c) * step];
    Butterfly(d, 256, o);
    for (int k = 0; k < 8; ++k) tmp[8 * k + c] = static_cast<int16_t>(o[k]);
  }
  for (int r = 0; r < 8; ++r) {
    int32_t d[8];
    int32_t o[8];
    for (int i = 0; i < 8; ++i) d[i] = tmp[8 * r + i];
    Butterfly(d, 0, o);
    for (int k = 0; k < 8; ++k) {
      const int32_t x = o[k];
      const uint32_t m = multipliers[8 * r + k];
      const uint32_t magnitude = static_cast<uint32_t>(x < 0 ? -x : x);
      const uint32_t rounding = kRound ? multipliers[64 + 8 * r + k] : 0u;
      const int32_t q = static_cast<int32_t>((magnitude * m + rounding) >> 15);
      out[8 * r + k] = static_cast<int16_t>(x < 0 ? -q : q);
    }
  }
}

}  // namespace

void FdctQuantPortable(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                       const uint16_t* multipliers) {
  FdctQuant<false>(out, samples, step, pitch, multipliers);
}

void FdctQuantRoundPortable(int16_t* out, const uint8_t* samples, int32_t step, int32_t pitch,
                            const uint16_t* multipliers) {
  FdctQuant<true>(out, samples, step, pitch, multipliers);
}

}  // namespace zul::jpeg::enc

ZUL_CAPI MVoid JpgFDCTQ(MShort* pOut, const MByte* pSamples, MLong lStep, MLong lPitch, const MWord* pMultipliers) {
  if (!pOut || !pSamples || !pMultipliers) return;
  zul::jpeg::enc::FdctQuantPortable(pOut, pSamples, lStep, lPitch, pMultipliers);
}

ZUL_CAPI MVoid JpgFDCTQ_HQ(MShort* pOut, const MByte* pSamples, MLong lStep, MLong lPitch,
                           const MWord* pMultipliers) {
  if (!pOut || !pSamples || !pMultipliers) return;
  zul::jpeg::enc::FdctQuantRoundPortable(pOut, pSamples, lStep, lPitch, pMultipliers);
}
