// Scaled inverse transforms: blocks per second of every variant the CPU
// offers, per scale and per kind of block, against the portable code and
// against a plain floating-point AAN transform of the same block (what a
// straightforward decoder would run; no library exposes its transforms).
//
// Usage: idct_bench [blocks per measurement, default 2000000]
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

#include "jpeg/common/idct_internal.h"
#include "platform/cpu_features_internal.h"

namespace {

constexpr int kPool = 4096;  // distinct blocks cycled through (L1/L2 resident)

const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct Block {
  std::array<MShort, 64> coef;
  MLong last;
};

// A pool of blocks whose last positions follow `lasts` (cycled).
std::vector<Block> MakePool(const std::vector<int>& lasts, int scale_limit) {
  std::mt19937 rng(42);
  std::vector<Block> pool(kPool);
  for (int i = 0; i < kPool; ++i) {
    Block& b = pool[i];
    b.coef.fill(0);
    b.last = std::min(lasts[i % lasts.size()], scale_limit);
    for (int z = 0; z <= b.last; ++z) {
      const int k = kZigzag[z];
      const int range = z == 0 ? 200 : std::max(1, 60 / (1 + k % 8 + k / 8));
      b.coef[k] = static_cast<MShort>(std::uniform_int_distribution<int>(-range, range)(rng));
    }
    if (b.last > 0 && b.coef[kZigzag[b.last]] == 0) b.coef[kZigzag[b.last]] = 1;
  }
  return pool;
}

// One floating-point AAN 1-D pass over x[0], x[stride], ... in place.
inline void FloatPass(float* x, int stride) {
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = x[i * stride];
  const float t10 = v[0] + v[4], t11 = v[0] - v[4], t13 = v[2] + v[6];
  const float t12 = (v[2] - v[6]) * 1.414213562f - t13;
  const float e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  const float z13 = v[5] + v[3], z10 = v[5] - v[3], z11 = v[1] + v[7], z12 = v[1] - v[7];
  const float t7 = z11 + z13, t11b = (z11 - z13) * 1.414213562f, z5 = (z10 + z12) * 1.847759065f;
  const float t6 = z10 * -2.613125930f + z5 - t7, t5 = t11b - t6, t4 = z12 * 1.082392200f - z5 + t5;
  const float out[8] = {e0 + t7, e1 + t6, e2 + t5, e3 - t4, e3 + t4, e2 - t5, e1 - t6, e0 - t7};
  for (int i = 0; i < 8; ++i) x[i * stride] = out[i];
}

// A floating-point AAN inverse transform with the prescale folded into the
// factors, as a speed reference for the 1/1 scale.
void FloatIdct8(MByte* dst, const MShort* coef, MLong pitch, const float* factors) {
  float ws[64];
  for (int k = 0; k < 64; ++k) ws[k] = coef[k] * factors[k];
  for (int c = 0; c < 8; ++c) FloatPass(ws + c, 8);
  for (int r = 0; r < 8; ++r) {
    FloatPass(ws + 8 * r, 1);
    for (int c = 0; c < 8; ++c) {
      const int v = static_cast<int>(ws[8 * r + c] * 0.125f + 128.5f);
      dst[r * pitch + c] = static_cast<MByte>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

// Seconds for `count` transforms over the pool (the coefficients are copied
// back in, since the transforms clear them).
template <class F>
double Time(const std::vector<Block>& pool, long count, F&& transform) {
  std::vector<Block> work = pool;
  alignas(16) static MByte plane[64 * 64];
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) {
    Block& b = work[i % kPool];
    const Block& src = pool[i % kPool];
    std::memcpy(b.coef.data(), src.coef.data(), sizeof(b.coef));
    transform(plane + (i % 8) * 8, b);
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  volatile MByte sink = plane[0];
  (void)sink;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 2000000;
  size_t variant_count = 0;
  const zul::IdctKernels* variants = zul::IdctVariants(&variant_count);
  const uint32_t features = zul::CpuFeaturesEnabled();

  static const int kLimits[4] = {63, 24, 4, 0};
  struct Mix {
    const char* name;
    std::vector<int> lasts;
  };
  const Mix mixes[] = {
      {"dc-only", {0}},
      {"p<=2", {1, 2}},
      {"p<=9", {3, 5, 9}},
      {"full", {20, 35, 63}},
      // Roughly the classes of a detailed camera picture at 1/1.
      {"camera mix", {0, 0, 2, 5, 9, 14, 27, 40, 63, 63}},
  };

  alignas(16) MLong deq[4][64];
  float float_factors[64];
  for (int k = 0; k < 64; ++k) {
    for (int s = 0; s < 4; ++s) deq[s][k] = 4 * 16384;  // a flat table is enough for speed
    float_factors[k] = 4.0f;
  }

  std::printf("%-10s %-6s %-10s %14s %10s\n", "mix", "scale", "variant", "Mblocks/s", "vs portable");
  for (const Mix& mix : mixes) {
    for (int scale = 0; scale < 4; ++scale) {
      // Every class at 1/1, 1/2 and 1/4; at 1/8 every block is DC only.
      if (scale == 3 && std::string_view(mix.name) != "camera mix") continue;
      const std::vector<Block> pool = MakePool(mix.lasts, kLimits[scale]);
      double portable_seconds = 0;
      for (size_t v = 0; v < variant_count; ++v) {
        if ((variants[v].required & features) != variants[v].required) continue;
        const zul::JpgIdctFn fn = variants[v].byScale[scale];
        const MLong* table = deq[scale];
        // Best of three runs.
        double best = 1e30;
        for (int run = 0; run < 3; ++run)
          best = std::min(best, Time(pool, count, [&](MByte* dst, Block& b) {
                            fn(dst, b.coef.data(), 1, 64, table, 0, b.last, nullptr);
                          }));
        if (v == 0) portable_seconds = best;
        std::printf("%-10s 1/%-4d %-10s %14.1f %10.2f\n", mix.name, 1 << scale, variants[v].name,
                    count / best / 1e6, portable_seconds / best);
      }
      if (scale == 0) {
        double best = 1e30;
        for (int run = 0; run < 3; ++run)
          best = std::min(best, Time(pool, count, [&](MByte* dst, Block& b) {
                            FloatIdct8(dst, b.coef.data(), 64, float_factors);
                          }));
        std::printf("%-10s 1/%-4d %-10s %14.1f %10.2f\n", mix.name, 1, "float AAN", count / best / 1e6,
                    portable_seconds / best);
      }
    }
  }
  return 0;
}
