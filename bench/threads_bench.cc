// Opt-in decoding on several cores: wall time of one whole-image decode on
// one thread and on n = min(4, cores the process may use) threads
// (vogJpgDecoderSetThreads), for the decoder's planes at 1/1 and for the
// main job (ImageCodec to NV21 1280x960, which decodes at 1/2 and converts
// on the same threads), on the camera-like 12 MP mosaic written by cjpeg
// -quality 95 -sample 2x2 -restart 1 (a restart marker every MCU row).
// Beside them libjpeg-turbo's planes at 1/1 on one thread, and as an extra
// row the planes at 1/1 of the same mosaic without restart markers, decoded
// from a loaded index. Runs
// are interleaved; the medians, the speed-ups over one thread, the
// one-thread ratio against libjpeg-turbo (its time / ours), the peak heap
// and the load average of the machine while the benchmark ran are printed,
// with the CPU time of every run (all threads) to show what the threads
// add. The threaded outputs are checked against the one-thread outputs.
// `taskset -c 0,1` measures the two-core case.
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/camera_inputs.h"
#include "bench/heap_count.h"
#include "platform/log_internal.h"
#include "zul/codec/image_codec.h"
#include "zul/jpg_decoder_threads.h"
#include "zul/zul_stream.h"

namespace {

constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kChromaWidth = kWidth / 2, kChromaHeight = kHeight / 2;
constexpr int kRuns = 9;

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Wall and CPU time (of all the process's threads) of each run.
struct Measure {
  std::vector<double> ms, cpu;
  int64_t heap = 0;
  template <typename Job>
  void Run(Job job) {
    zulbench::HeapWatch watch;
    const double c0 = CpuMs(), t0 = NowMs();
    job();
    ms.push_back(NowMs() - t0);
    cpu.push_back(CpuMs() - c0);
    heap = std::max(heap, watch.PeakBytes());
  }
};

// The 4:2:0 planes at 1/1, tightly packed.
struct I420 {
  std::vector<uint8_t> y = std::vector<uint8_t>(size_t{kWidth} * kHeight);
  std::vector<uint8_t> u = std::vector<uint8_t>(size_t{kChromaWidth} * kChromaHeight);
  std::vector<uint8_t> v = std::vector<uint8_t>(size_t{kChromaWidth} * kChromaHeight);
  bool operator==(const I420& o) const { return y == o.y && u == o.u && v == o.v; }
};

// Decodes the whole image at 1/1 after loading `index` when it is given,
// or, with `index_out`, builds the index and copies it out first.
bool DecodeOurs(std::vector<uint8_t>& jpeg, MDWord threads, I420& out, std::vector<uint8_t>* index = nullptr,
                std::vector<uint8_t>* index_out = nullptr) {
  HMSTREAM stream = MStreamOpenFromMemoryBlock(jpeg.data(), static_cast<MLong>(jpeg.size()));
  VOG_JpgDecoderParam param = {};
  param.hStream = stream;
  param.dwSrcIOBuffSize = 48128;
  param.dwIndexInterval = index_out ? 1 : 0;
  VOG_JPGDECODER dec = nullptr;
  MDWord rc = vogJpgDecoderCreate(&dec, &param);
  VOG_JpgIndexMemory m = {index ? static_cast<MDWord>(index->size()) : 0, index ? index->data() : nullptr};
  if (rc == VOG_JPG_OK && index) rc = vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m);
  if (rc == VOG_JPG_OK && index_out) {
    MDWord unused = 0;
    rc = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, sizeof unused);
    if (rc == VOG_JPG_OK) rc = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &m, sizeof m);
    if (rc == VOG_JPG_OK)
      index_out->assign(static_cast<uint8_t*>(m.pMemory), static_cast<uint8_t*>(m.pMemory) + m.dwSize);
    if (dec) vogJpgDecoderDestroy(dec);
    MStreamClose(stream);
    return rc == VOG_JPG_OK;
  }
  if (rc == VOG_JPG_OK) rc = vogJpgDecoderSetThreads(dec, threads);
  if (rc == VOG_JPG_OK) {
    MByte* planes[3] = {out.y.data(), out.u.data(), out.v.data()};
    MLong pitches[3] = {kWidth, kChromaWidth, kChromaWidth};
    MLong lines = kHeight;
    rc = vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines);
  }
  if (dec) vogJpgDecoderDestroy(dec);
  MStreamClose(stream);
  return rc == VOG_JPG_OK;
}

bool DecodeTurbo(tjhandle tj, const std::vector<uint8_t>& jpeg, I420& out) {
  unsigned char* planes[3] = {out.y.data(), out.u.data(), out.v.data()};
  int strides[3] = {kWidth, kChromaWidth, kChromaWidth};
  return tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, kWidth, strides, kHeight, 0) == 0;
}

bool MainJob(std::vector<uint8_t>& jpeg, int threads, std::vector<uint8_t>& nv21) {
  MByte* planes[3] = {nv21.data(), nullptr, nullptr};
  ZUL_Bitmap bitmap(1280, 960, BITMAP_FORMAT_NV21, planes, false);
  ZUL_Picture picture(PICTURE_FORMAT_JPEG, jpeg.data(), static_cast<MLong>(jpeg.size()), false);
  ImageCodec codec;
  codec.initParam(&bitmap, &picture);
  codec.setDecodeThreads(threads);
  return codec.DecodingRotate() == 0;
}

}  // namespace

int main() {
  zul::LogSetOpen(false);
  const zulbench::RgbImage mosaic = zulbench::BuildMosaic(kWidth, kHeight);
  std::vector<uint8_t> jpeg = zulbench::CjpegEncode(mosaic, 95, 1);
  std::vector<uint8_t> plain = zulbench::CjpegEncode(mosaic, 95);
  std::vector<uint8_t> index;
  I420 scratch;
  if (jpeg.empty() || plain.empty() || !DecodeOurs(plain, 1, scratch, nullptr, &index)) {
    std::fprintf(stderr, "inputs missing\n");
    return 1;
  }
  // The cores this process may run on (taskset narrows them).
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  const int n = std::min(4, std::max(1, cores));
  std::printf("input: camera-like mosaic 4000x3000, cjpeg -quality 95 -sample 2x2 -restart 1, %.2f bit/px\n",
              zulbench::BitsPerPixel(jpeg.size(), kWidth, kHeight));
  std::printf("threads n = %d (cores %d)\n", n, cores);

  tjhandle tj = tjInitDecompress();
  I420 one, many, theirs, indexed_one, indexed_many;
  std::vector<uint8_t> nv21_one(1280 * 960 * 3 / 2), nv21_many(nv21_one.size());
  Measure d1, dn, dt, m1, mn, i1, in;
  bool ok = true;
  double load_before[3] = {0, 0, 0}, load_after[3] = {0, 0, 0};
  getloadavg(load_before, 3);
  for (int r = 0; r < kRuns; ++r) {
    d1.Run([&] { ok &= DecodeOurs(jpeg, 1, one); });
    dn.Run([&] { ok &= DecodeOurs(jpeg, static_cast<MDWord>(n), many); });
    dt.Run([&] { ok &= DecodeTurbo(tj, jpeg, theirs); });
    m1.Run([&] { ok &= MainJob(jpeg, 1, nv21_one); });
    mn.Run([&] { ok &= MainJob(jpeg, n, nv21_many); });
    i1.Run([&] { ok &= DecodeOurs(plain, 1, indexed_one, &index); });
    in.Run([&] { ok &= DecodeOurs(plain, static_cast<MDWord>(n), indexed_many, &index); });
  }
  getloadavg(load_after, 3);
  tjDestroy(tj);
  if (!ok) {
    std::fprintf(stderr, "a decode failed\n");
    return 1;
  }
  const bool same = one == many && nv21_one == nv21_many && indexed_one == indexed_many;
  const double a = Median(d1.ms), t = Median(dt.ms);
  std::printf("load average (1 min) %.1f before, %.1f after\n", load_before[0], load_after[0]);
  std::printf("%-24s %10s %10s %9s %11s %11s %10s %10s\n", "job", "1 thread", "n threads", "speed-up", "heap 1",
              "heap n", "cpu 1", "cpu n");
  const struct {
    const char* name;
    const Measure &one, &many;
  } rows[] = {{"planes 1/1", d1, dn}, {"main job NV21 1280x960", m1, mn}, {"extra, no markers, index", i1, in}};
  for (const auto& row : rows) {
    const double w1 = Median(row.one.ms), wn = Median(row.many.ms);
    std::printf("%-24s %7.2f ms %7.2f ms %8.2fx %8.1f MB %8.1f MB %7.2f ms %7.2f ms\n", row.name, w1, wn, w1 / wn,
                row.one.heap / 1048576.0, row.many.heap / 1048576.0, Median(row.one.cpu), Median(row.many.cpu));
  }
  std::printf("libjpeg-turbo planes 1/1 on one thread %.2f ms: ratio to ours on one thread %.2f\n", t, t / a);
  std::printf("threaded output identical to one thread: %s\n", same ? "yes" : "NO");
  return same ? 0 : 1;
}
