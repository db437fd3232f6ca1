// Post-processing benchmark: our engine and libyuv side by side on the
// decoder's main jobs, interleaved in one thread; prints the median time of
// each and the ratio (libyuv time / our time, above 1 = we are faster).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "libyuv.h"
#include "zul/mpp.h"

namespace {

// Times image conversions, scaling and rotation done by the engine against the same jobs done with
// libyuv. Main fills the source pictures with repeatable noise and pairs two callables per job in
// a BenchCase, and RunCase times them in turn and prints the medians. EngineJob does its work in
// one engine call, while the scaling jobs on the libyuv side go through intermediate I420
// pictures. The pictures are allocated once in main and reused by every round, so their allocation
// is not part of the timings.
struct Planar {
  int w, h;
  std::vector<uint8_t> y, u, v;  // I420 (u, v) or NV21 (u holds V U pairs)
  // Each chroma buffer gets twice the size of one I420 plane so that u can also hold interleaved
  // NV21 pairs. For 1280x960 that is 640 * 480 * 2 = 614400 bytes, of which I420 uses the first
  // half.
  Planar(int w_, int h_) : w(w_), h(h_), y(static_cast<size_t>(w_) * h_),
      u(static_cast<size_t>((w_ + 1) / 2) * ((h_ + 1) / 2) * 2), v(u.size()) {}
  int cw() const { return (w + 1) / 2; }
  int ch() const { return (h + 1) / 2; }
};

void FillPhoto(Planar* p, uint32_t seed) {
  // Smooth gradients with noise, roughly like a photograph.
  std::mt19937 rng(seed);
  for (int y = 0; y < p->h; ++y)
    for (int x = 0; x < p->w; ++x)
      p->y[static_cast<size_t>(y) * p->w + x] = static_cast<uint8_t>((x * 7 + y * 3) / 40 + (rng() & 15));
  for (size_t i = 0; i < p->u.size(); ++i) {
    p->u[i] = static_cast<uint8_t>(100 + (i % 97) / 4 + (rng() & 7));
    p->v[i] = static_cast<uint8_t>(140 - (i % 89) / 4 + (rng() & 7));
  }
}

// Takes a copy because sorting reorders it. The input must not be empty; 15 samples give index 7,
// and an even count gives the upper of the two middle values.
double MedianMs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double TimeMs(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// One engine job as the decoder's adapter runs it (bilinear, automatic
// blocks, crop fitting), creation and destruction included.
void EngineJob(uint32_t srcId, const Planar& s, uint32_t dstId, Planar* d, uint32_t direction) {
  MPIXELINFO di = {dstId, static_cast<MDWord>(d->w), static_cast<MDWord>(d->h), nullptr};
  MPIXELINFO si = {srcId, static_cast<MDWord>(s.w), static_cast<MDWord>(s.h), nullptr};
  MPPPARAM p;
  // Fields not set below are passed to the engine as zero.
  std::memset(&p, 0, sizeof(p));
  p.dwResampleMode = 2;
  p.dwDirection = direction;
  p.dwStripMode = 5;
  p.dwBlockMode = 256;
  p.dwFitMode = 2;
  p.dwAlpha = 255;
  MPPHandle h = nullptr;
  if (MPPCreate(&di, &si, &p, &h) != MPP_OK) {
    std::fprintf(stderr, "MPPCreate failed\n");
    return;
  }
  const uint8_t* sc = s.u.data();
  MByte* sp[3];
  MInt32 spitch[3];
  MByte* dp[3];
  MInt32 dpitch[3];
  sp[0] = const_cast<MByte*>(s.y.data());
  spitch[0] = s.w;
  if (srcId == MPAF_NV21) {
    // NV21 stores V first, so U starts one byte in. The planes are still passed in Y, U, V order,
    // and both chroma pointers step through the same rows of cw() * 2 bytes.
    sp[1] = const_cast<MByte*>(sc + 1);
    sp[2] = const_cast<MByte*>(sc);
    spitch[1] = spitch[2] = s.cw() * 2;
  } else {
    sp[1] = const_cast<MByte*>(s.u.data());
    sp[2] = const_cast<MByte*>(s.v.data());
    spitch[1] = spitch[2] = s.cw();
  }
  dp[0] = d->y.data();
  dpitch[0] = d->w;
  if (dstId == MPAF_NV21) {
    dp[1] = d->u.data() + 1;
    dp[2] = d->u.data();
    dpitch[1] = dpitch[2] = d->cw() * 2;
  } else {
    dp[1] = d->u.data();
    dp[2] = d->v.data();
    dpitch[1] = dpitch[2] = d->cw();
  }
  MPProcess(h, dp, nullptr, dpitch, sp, spitch);
  MPPDestroy(h);
}

struct BenchCase {
  const char* name;
  std::function<void()> ours, theirs;
};

void RunCase(const BenchCase& c, int rounds) {
  std::vector<double> a, b;
  // One untimed run of each side first, so that first-touch page faults and cold caches stay out
  // of the samples.
  c.ours();
  c.theirs();
  for (int i = 0; i < rounds; ++i) {
    // Alternating the two sides spreads clock and load changes over both.
    a.push_back(TimeMs(c.ours));
    b.push_back(TimeMs(c.theirs));
  }
  const double ours = MedianMs(a), theirs = MedianMs(b);
  std::printf("%-44s ours %8.3f ms  libyuv %8.3f ms  ratio %.2f\n", c.name, ours, theirs,
              theirs / ours);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number parses as 0 and is raised to 1, which keeps the median's input from
  // being empty.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  Planar big(4000, 3000), mid(1000, 750), nv(1280, 960);
  FillPhoto(&big, 1);
  FillPhoto(&mid, 2);
  FillPhoto(&nv, 3);
  Planar out(1280, 960), outRot(960, 1280), out640(640, 480), outI420(1280, 960);
  Planar tmp(1280, 960), tmpRot(960, 1280), tmp640(640, 480);

  auto scale = [](const Planar& s, Planar* d) {
    libyuv::I420Scale(s.y.data(), s.w, s.u.data(), s.cw(), s.v.data(), s.cw(), s.w, s.h,
                      d->y.data(), d->w, d->u.data(), d->cw(), d->v.data(), d->cw(), d->w, d->h,
                      libyuv::kFilterBilinear);
  };
  // The size comes from the source, so the destination must have the same dimensions.
  auto toNv21 = [](const Planar& s, Planar* d) {
    libyuv::I420ToNV21(s.y.data(), s.w, s.u.data(), s.cw(), s.v.data(), s.cw(), d->y.data(), d->w,
                       d->u.data(), d->cw() * 2, s.w, s.h);
  };
  // The callables capture the pictures by reference and both sides may write the same output, so
  // they must run one after the other.
  const BenchCase cases[] = {
      {"I420 4000x3000 -> NV21 1280x960 bilinear",
       [&] { EngineJob(MPAF_I420, big, MPAF_NV21, &out, 0); },
       [&] { scale(big, &tmp); toNv21(tmp, &out); }},
      {"I420 4000x3000 -> NV21 960x1280 rotated 90",
       [&] { EngineJob(MPAF_I420, big, MPAF_NV21, &outRot, 3); },
       [&] {
         scale(big, &tmp);
         // Width and height are those of the picture before rotation; the destination strides come
         // from the 960x1280 one.
         libyuv::I420Rotate(tmp.y.data(), tmp.w, tmp.u.data(), tmp.cw(), tmp.v.data(), tmp.cw(),
                            tmpRot.y.data(), tmpRot.w, tmpRot.u.data(), tmpRot.cw(),
                            tmpRot.v.data(), tmpRot.cw(), tmp.w, tmp.h, libyuv::kRotate90);
         toNv21(tmpRot, &outRot);
       }},
      {"I420 1000x750 -> NV21 640x480 bilinear",
       [&] { EngineJob(MPAF_I420, mid, MPAF_NV21, &out640, 0); },
       [&] { scale(mid, &tmp640); toNv21(tmp640, &out640); }},
      {"NV21 1280x960 -> I420 1:1",
       [&] { EngineJob(MPAF_NV21, nv, MPAF_I420, &outI420, 0); },
       [&] {
         libyuv::NV21ToI420(nv.y.data(), nv.w, nv.u.data(), nv.cw() * 2, outI420.y.data(),
                            outI420.w, outI420.u.data(), outI420.cw(), outI420.v.data(),
                            outI420.cw(), nv.w, nv.h);
       }},
  };
  // An optional second argument runs only the cases whose name contains it.
  for (const auto& c : cases)
    if (argc < 3 || std::strstr(c.name, argv[2]) != nullptr) RunCase(c, rounds);
  return 0;
}
