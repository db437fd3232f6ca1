// Kernel benchmark: the engine's 1:1, rotated and scaled YUV and RGB jobs
// at 1920x1080 against the libyuv calls that do the same job, interleaved in
// one thread. Prints the median of each and the ratio (libyuv time / our
// time, above 1 = we are faster). Arguments: [rounds] [name filter].
// ZUL_SIMD_MASK masks the same instruction sets on both sides.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "libyuv.h"
#include "zul/mpp.h"

namespace {

// A picture in one of the layouts the benchmark uses, with its planes and
// pitches as MPProcess takes them.
struct Picture {
  uint32_t id;
  int w, h;
  std::vector<uint8_t> bytes;
  // These point into bytes, so a copied Picture would still address the original's buffer, and
  // bytes must keep its size once the constructor has run.
  MByte* plane[3];
  MInt32 pitch[3];

  Picture(uint32_t id_, int w_, int h_) : id(id_), w(w_), h(h_) {
    // Halves are rounded up so that an odd size keeps a chroma sample for its last column and row:
    // a width of 1919 gives 960.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t luma = size_t(w) * h;
    const uint32_t top = id >> 24;
    if (top == 0x15 || top == 0x16 || top == 0x17 || top == 0x37) {  // RGB: 2, 3 or 4 bytes
      const int bpp = top == 0x15 ? 2 : (top == 0x16 ? 3 : 4);
      bytes.resize(luma * bpp);
      // Packed RGB has a single plane. All three entries repeat it, so none is left uninitialised
      // when the arrays go to MPProcess.
      plane[0] = plane[1] = plane[2] = bytes.data();
      pitch[0] = pitch[1] = pitch[2] = w * bpp;
      return;
    }
    if (id == MPAF_YUYV) {
      // Two pixels share four bytes, Y U Y V, so the pitch is cw * 4: 3840 for a width of 1920.
      // The U and V pointers below are the byte offsets of the first samples inside that group.
      bytes.resize(size_t(cw) * 4 * h);
      plane[0] = bytes.data();
      plane[1] = plane[0] + 1;
      plane[2] = plane[0] + 3;
      pitch[0] = pitch[1] = pitch[2] = cw * 4;
      return;
    }
    // Luma plus two quarter-size chroma planes, either separate or interleaved: 2073600 + 960 *
    // 540 * 2 = 3110400 bytes at 1920x1080.
    bytes.resize(luma + size_t(cw) * ch * 2);
    plane[0] = bytes.data();
    pitch[0] = w;
    uint8_t* c = plane[0] + luma;
    if (id == MPAF_NV21) {  // V U pairs
      // U lies one byte after V, so the lower address, where the pairs start, is plane[2]. VU()
      // relies on that.
      plane[1] = c + 1;
      plane[2] = c;
      pitch[1] = pitch[2] = cw * 2;
    } else {
      plane[1] = c;
      plane[2] = c + size_t(cw) * ch;
      pitch[1] = pitch[2] = cw;
    }
  }
  int cw() const { return (w + 1) / 2; }
  uint8_t* Y() { return plane[0]; }
  uint8_t* U() { return plane[1]; }
  uint8_t* V() { return plane[2]; }
  uint8_t* VU() { return plane[2]; }  // NV21 pair plane

  // Repeatable content: the same seed and size always give the same bytes. The generator relies on
  // unsigned 32-bit wraparound.
  void Fill(uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
      s = s * 1664525u + 1013904223u;
      // A ramp of 0 to 239 that restarts every 1920 bytes, plus noise of 0 to 15 from the
      // generator's top four bits. The largest sum is 254, so the cast never wraps. The ramp
      // counts bytes, not pixels, so a 7680-byte ARGB row holds it four times.
      bytes[i] = uint8_t((i % 1920) / 8 + (s >> 28));
    }
  }
};

// One engine job with automatic blocks, creation and destruction included.
void Engine(Picture& src, Picture& dst, uint32_t resample, uint32_t direction) {
  MPIXELINFO di = {dst.id, MDWord(dst.w), MDWord(dst.h), nullptr};
  MPIXELINFO si = {src.id, MDWord(src.w), MDWord(src.h), nullptr};
  MPPPARAM p;
  // Clears every field that is not set below.
  std::memset(&p, 0, sizeof(p));
  // The jobs in main pass 0 for nearest and for unscaled work, and 2 for bilinear.
  p.dwResampleMode = resample;
  // The jobs pass 0 for no rotation, 3 for 90 degrees and 6 for 180, matching libyuv's kRotate90
  // and kRotate180 on the other side.
  p.dwDirection = direction;
  p.dwStripMode = 5;
  p.dwBlockMode = 256;
  p.dwAlpha = 255;
  MPPHandle h = nullptr;
  // Stops the whole run, since a job that did no work would otherwise be recorded as a very fast
  // one.
  if (MPPCreate(&di, &si, &p, &h) != MPP_OK) {
    std::fprintf(stderr, "MPPCreate failed\n");
    std::exit(1);
  }
  MPProcess(h, dst.plane, nullptr, dst.pitch, src.plane, src.pitch);
  MPPDestroy(h);
}

// steady_clock never jumps when the system time is adjusted, so a difference is always a real
// duration.
double Millis(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The callables built in main capture its pictures by reference, so a Job must not outlive them.
struct Job {
  const char* name;
  std::function<void()> ours;
  std::function<void()> libyuv;
};

void Measure(const Job& job, int rounds) {
  std::vector<double> ours, theirs;
  // One untimed run of each side keeps first-call costs, such as cold caches, out of the samples.
  job.ours();
  job.libyuv();
  // Taking turns inside the loop spreads slow drift, such as a clock speed change, over both
  // sides.
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(Millis(job.ours));
    theirs.push_back(Millis(job.libyuv));
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  // With 31 rounds this is element 15, the true median; an even count takes the upper of the two
  // middle values. rounds must be at least 1, which main ensures, or the vectors would be empty
  // here.
  const double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
  std::printf("%-36s ours %7.3f ms  libyuv %7.3f ms  ratio %.2f\n", job.name, a, b, b / a);
}

// The instruction sets ZUL_SIMD_MASK takes from us (SSE2 1, SSSE3 2,
// SSE4.1 4, AVX2 8) taken from libyuv too, so that both sides compare at
// the same level.
void MaskLibyuvLikeUs() {
  const char* env = std::getenv("ZUL_SIMD_MASK");
  if (env == nullptr) return;
  // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. Text without a number gives 0,
  // which drops nothing.
  const unsigned long off = std::strtoul(env, nullptr, 0);
  int drop = 0;
  if (off & 8)
    drop |= libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C |
            libyuv::kCpuHasGFNI | libyuv::kCpuHasAVX512BW | libyuv::kCpuHasAVX512VL |
            libyuv::kCpuHasAVX512VNNI | libyuv::kCpuHasAVX512VBMI | libyuv::kCpuHasAVX512VBMI2 |
            libyuv::kCpuHasAVX512VBITALG | libyuv::kCpuHasAVX512VPOPCNTDQ;
  // Each bit acts alone: 8 removes only the AVX group, 12 removes SSE4.1 and SSE4.2 as well, and
  // 15 removes all four groups.
  if (off & 4) drop |= libyuv::kCpuHasSSE41 | libyuv::kCpuHasSSE42;
  if (off & 2) drop |= libyuv::kCpuHasSSSE3;
  if (off & 1) drop |= libyuv::kCpuHasSSE2;
  // MaskCpuFlags takes the flags to keep, hence the complement.
  libyuv::MaskCpuFlags(~drop);
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the first libyuv call, or early work would run with the unmasked
  // instruction sets.
  MaskLibyuvLikeUs();
  // atoi gives 0 for text that is not a number, and max turns that or a negative count into 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  const char* filter = argc > 2 ? argv[2] : nullptr;
  const int W = 1920, H = 1080, SW = 1280, SH = 720;
  Picture i420(MPAF_I420, W, H), nv21(MPAF_NV21, W, H);
  i420.Fill(1);
  nv21.Fill(2);
  Picture outI420(MPAF_I420, W, H), outNv21(MPAF_NV21, W, H), outYuyv(MPAF_YUYV, W, H);
  Picture rotNv21(MPAF_NV21, H, W), rotI420(MPAF_I420, H, W);
  Picture small(MPAF_I420, SW, SH);
  Picture argb(MPAF_RGB32_R8G8B8, W, H), rgb565(MPAF_RGB16_R5G6B5, W, H);
  Picture rgb24(MPAF_RGB24_R8G8B8, W, H), rotArgb(MPAF_RGB32_R8G8B8, H, W);
  // I420 scaled to 1280x720, rotated to 720x1280, converted: libyuv's
  // scratch pictures, made outside the timing.
  Picture scaled(MPAF_I420, SW, SH), turned(MPAF_I420, SH, SW);
  Picture turnedArgb(MPAF_RGB32_R8G8B8, SH, SW);
  // argb is written by the conversions to ARGB and read by the rotation job. Filling it gives that
  // job real content even when the name filter skips the conversions.
  argb.Fill(7);
  rgb24.Fill(8);

  const Job jobs[] = {
      {"NV21 -> I420 1:1", [&] { Engine(nv21, outI420, 0, 0); },
       [&] {
         libyuv::NV21ToI420(nv21.Y(), W, nv21.VU(), nv21.pitch[1], outI420.Y(), W, outI420.U(),
                            outI420.cw(), outI420.V(), outI420.cw(), W, H);
       }},
      {"I420 -> NV21 1:1", [&] { Engine(i420, outNv21, 0, 0); },
       [&] {
         libyuv::I420ToNV21(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), outNv21.Y(), W,
                            outNv21.VU(), outNv21.pitch[1], W, H);
       }},
      {"I420 -> I420 1:1", [&] { Engine(i420, outI420, 0, 0); },
       [&] {
         libyuv::I420Copy(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), outI420.Y(), W,
                          outI420.U(), outI420.cw(), outI420.V(), outI420.cw(), W, H);
       }},
      {"I420 -> YUYV 1:1", [&] { Engine(i420, outYuyv, 0, 0); },
       [&] {
         libyuv::I420ToYUY2(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), outYuyv.Y(),
                            outYuyv.pitch[0], W, H);
       }},
      {"I420 -> NV21 rotated 90", [&] { Engine(i420, rotNv21, 0, 3); },
       [&] {
         // Two passes through a planar scratch picture, both inside the timing. The rotation takes
         // the source size W x H, while the interleaving below takes the turned size H x W.
         libyuv::I420Rotate(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), rotI420.Y(), H,
                            rotI420.U(), rotI420.cw(), rotI420.V(), rotI420.cw(), W, H,
                            libyuv::kRotate90);
         libyuv::I420ToNV21(rotI420.Y(), H, rotI420.U(), rotI420.cw(), rotI420.V(), rotI420.cw(),
                            rotNv21.Y(), H, rotNv21.VU(), rotNv21.pitch[1], H, W);
       }},
      {"NV21 -> NV21 rotated 90", [&] { Engine(nv21, rotNv21, 0, 3); },
       [&] {
         // NV21's V U pairs read as NV12 give V in the "U" plane: merged back
         // in the same order.
         libyuv::NV12ToI420Rotate(nv21.Y(), W, nv21.VU(), nv21.pitch[1], rotI420.Y(), H,
                                  rotI420.U(), rotI420.cw(), rotI420.V(), rotI420.cw(), W, H,
                                  libyuv::kRotate90);
         // The rotation left luma in the scratch picture, so it still has to be copied: rows of
         // 1080 bytes, 1920 of them.
         libyuv::CopyPlane(rotI420.Y(), H, rotNv21.Y(), H, H, W);
         // The turned chroma is 540 pairs wide and 960 rows high, hence the source's halved width
         // as the height.
         libyuv::MergeUVPlane(rotI420.U(), rotI420.cw(), rotI420.V(), rotI420.cw(), rotNv21.VU(),
                              rotNv21.pitch[1], rotI420.cw(), (W + 1) / 2);
       }},
      {"I420 -> I420 rotated 180", [&] { Engine(i420, outI420, 0, 6); },
       [&] {
         libyuv::I420Rotate(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), outI420.Y(), W,
                            outI420.U(), outI420.cw(), outI420.V(), outI420.cw(), W, H,
                            libyuv::kRotate180);
       }},
      {"I420 -> I420 1280x720 nearest", [&] { Engine(i420, small, 0, 0); },
       [&] {
         libyuv::I420Scale(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), W, H, small.Y(),
                           SW, small.U(), small.cw(), small.V(), small.cw(), SW, SH,
                           libyuv::kFilterNone);
       }},
      {"I420 -> I420 1280x720 bilinear", [&] { Engine(i420, small, 2, 0); },
       [&] {
         libyuv::I420Scale(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), W, H, small.Y(),
                           SW, small.U(), small.cw(), small.V(), small.cw(), SW, SH,
                           libyuv::kFilterBilinear);
       }},
      {"I420 -> ARGB 1:1", [&] { Engine(i420, argb, 0, 0); },
       [&] {
         libyuv::I420ToARGB(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), argb.Y(),
                            argb.pitch[0], W, H);
       }},
      {"I420 -> RGB565 1:1", [&] { Engine(i420, rgb565, 0, 0); },
       [&] {
         libyuv::I420ToRGB565(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), rgb565.Y(),
                              rgb565.pitch[0], W, H);
       }},
      {"I420 -> 720x1280 ARGB bilinear 90", [&] { Engine(i420, turnedArgb, 2, 3); },
       [&] {
         // Scaling first means the later passes handle 1280x720 pixels, not 1920x1080.
         libyuv::I420Scale(i420.Y(), W, i420.U(), i420.cw(), i420.V(), i420.cw(), W, H,
                           scaled.Y(), SW, scaled.U(), scaled.cw(), scaled.V(), scaled.cw(), SW,
                           SH, libyuv::kFilterBilinear);
         libyuv::I420Rotate(scaled.Y(), SW, scaled.U(), scaled.cw(), scaled.V(), scaled.cw(),
                            turned.Y(), SH, turned.U(), turned.cw(), turned.V(), turned.cw(), SW,
                            SH, libyuv::kRotate90);
         libyuv::I420ToARGB(turned.Y(), SH, turned.U(), turned.cw(), turned.V(), turned.cw(),
                            turnedArgb.Y(), turnedArgb.pitch[0], SH, SW);
       }},
      {"NV21 -> ARGB 1:1", [&] { Engine(nv21, argb, 0, 0); },
       [&] {
         libyuv::NV21ToARGB(nv21.Y(), W, nv21.VU(), nv21.pitch[1], argb.Y(), argb.pitch[0], W, H);
       }},
      {"ARGB rotated 90", [&] { Engine(argb, rotArgb, 0, 3); },
       [&] {
         libyuv::ARGBRotate(argb.Y(), argb.pitch[0], rotArgb.Y(), rotArgb.pitch[0], W, H,
                            libyuv::kRotate90);
       }},
      {"RGB24 -> ARGB 1:1", [&] { Engine(rgb24, argb, 0, 0); },
       [&] { libyuv::RGB24ToARGB(rgb24.Y(), rgb24.pitch[0], argb.Y(), argb.pitch[0], W, H); }},
  };
  // The filter is a case-sensitive substring of the name: "rotated" picks four jobs. A filter that
  // matches nothing prints nothing and still exits with 0.
  for (const Job& j : jobs)
    if (filter == nullptr || std::strstr(j.name, filter) != nullptr) Measure(j, rounds);
  return 0;
}
