// Lossless turns and transcoding against jpegtran, on a 12 MP camera-like
// 4:2:0 file of 4032x3024 (whole MCUs both ways) in tmpfs:
// - `zulcodec transform --rotate N` against `jpegtran -rotate N -perfect
//   -copy none`, both as processes (CPU time and peak RSS from wait4);
// - the identity with standard tables (`zulcodec transform`) against
//   `jpegtran -copy none`, the same job, in MP/s;
// - in memory, our turning routine alone, the re-coding with the source's
//   tables through the stream layer, and the coefficient-layer route.
// Runs alternate between the two programs on one thread; medians of 9.
// Both programs start from a small launcher process, so that their peak
// RSS is their own.
// Ratios are peer time / our time.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/camera_inputs.h"
#include "jpeg/encoder/lossless_transform.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

constexpr int kRuns = 9;
constexpr int kWidth = 4032, kHeight = 3024;

struct Usage {
  double cpu_ms = 0;
  long peak_kb = 0;
  bool ok = false;
};

// Runs argv as a child process: its CPU time and peak RSS.
Usage RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Usage u;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage r = {};
  if (pid < 0 || wait4(pid, &status, 0, &r) != pid) return u;
  u.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  u.cpu_ms = (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
  u.peak_kb = r.ru_maxrss;
  return u;
}

// A child's peak RSS counts the memory it was forked with, so the programs
// are started by a launcher forked before anything big is allocated. It
// reads NUL-separated arguments ended by an empty one and answers with a
// Usage.
struct Launcher {
  int to = -1, from = -1;

  void Start() {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    if (fork() == 0) {
      close(down[1]);
      close(up[0]);
      Serve(down[0], up[1]);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to = down[1];
    from = up[0];
  }

  static void Serve(int in, int out) {
    std::vector<std::string> args;
    std::string arg;
    char c;
    while (read(in, &c, 1) == 1) {
      if (c != 0) {
        arg += c;
        continue;
      }
      if (!arg.empty()) {
        args.push_back(arg);
        arg.clear();
        continue;
      }
      const Usage u = RunProcess(args);
      if (write(out, &u, sizeof u) != sizeof u) return;
      args.clear();
    }
  }

  Usage Run(const std::vector<std::string>& args) const {
    std::string message;
    for (const std::string& a : args) message += a + '\0';
    message += '\0';
    Usage u;
    if (write(to, message.data(), message.size()) != static_cast<ssize_t>(message.size())) return u;
    if (read(from, &u, sizeof u) != sizeof u) u = Usage();
    return u;
  }
};

Launcher launcher;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Pair {
  std::vector<double> ours, theirs;
  long our_kb = 0, their_kb = 0;
  bool ok = true;
};

Pair Compare(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
  Pair p;
  for (int i = 0; i < kRuns; ++i) {
    const Usage a = launcher.Run(ours), b = launcher.Run(theirs);
    p.ok = p.ok && a.ok && b.ok;
    p.ours.push_back(a.cpu_ms);
    p.theirs.push_back(b.cpu_ms);
    p.our_kb = std::max(p.our_kb, a.peak_kb);
    p.their_kb = std::max(p.their_kb, b.peak_kb);
  }
  return p;
}

void Print(const char* job, const Pair& p, double megapixels) {
  const double ours = Median(p.ours), theirs = Median(p.theirs);
  std::printf(
      "%-34s ours %7.1f ms (%5.1f MP/s)  jpegtran %7.1f ms (%5.1f MP/s)  ratio %.2f  peak RSS %ld / %ld KiB%s\n", job,
      ours, megapixels / ours * 1e3, theirs, megapixels / theirs * 1e3, theirs / ours, p.our_kb, p.their_kb,
      p.ok ? "" : "  (a run FAILED)");
}

double Now() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One in-memory job on the source: milliseconds, or -1 on failure.
template <typename Job>
double InMemory(const std::vector<uint8_t>& jpeg, Job job) {
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  const double start = Now();
  VOG_JPGDECODER dec = nullptr;
  bool ok = vogJpgDecoderCreate(&dec, &param) == VOG_JPG_OK && job(dec, out);
  if (dec) vogJpgDecoderDestroy(dec);
  const double ms = Now() - start;
  MStreamClose(out);
  MStreamClose(in);
  return ok ? ms : -1;
}

bool Turn(VOG_JPGDECODER dec, HMSTREAM out, int angle) {
  zul::jpeg::TransformOptions o;
  o.angle = angle;
  zul::jpeg::TransformReport report;
  return zul::jpeg::LosslessTransform(dec, out, o, &report) == VOG_JPG_OK;
}

bool SourceTables(VOG_JPGDECODER dec, HMSTREAM out) {
  zul::jpeg::TransformOptions o;
  o.table_mode = 1;
  zul::jpeg::TransformReport report;
  return zul::jpeg::LosslessTransform(dec, out, o, &report) == VOG_JPG_OK;
}

// ReadMCUs layer 1 row by row into WriteMCUs layer 1 (the source's tables).
bool CoefficientRoute(VOG_JPGDECODER dec, HMSTREAM out) {
  VOG_JpgEncoderHandle enc = nullptr;
  if (vogJpgEncoderCreateFromDecoder(&enc, dec, out, 1) != VOG_JPG_OK) return false;
  MDWord counts[2] = {0, 0}, blocks = 0;
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_COUNT, counts, sizeof counts);
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &blocks, sizeof blocks);
  std::vector<int16_t> row(static_cast<size_t>(counts[0]) * blocks * 64);
  MByte* planes[3] = {reinterpret_cast<MByte*>(row.data()), nullptr, nullptr};
  bool ok = true;
  for (MDWord r = 0; r < counts[1] && ok; ++r) {
    MLong pitches[3] = {static_cast<MLong>(row.size()), 0, 0};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest read = {VOG_JPG_LAYER_COEF, static_cast<MLong>(counts[0]), 0, r, &buffers};
    ok = vogJpgDecoderReadMCUs(dec, &read) == VOG_JPG_OK;
    pitches[0] *= 2;
    VOG_JpgMCURequest write = {VOG_JPG_LAYER_COEF, static_cast<MLong>(counts[0]), 0, r, &buffers};
    ok = ok && vogJpgEncoderWriteMCUs(enc, &write) == VOG_JPG_OK;
  }
  MDWord size = 0;
  ok = ok && vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4) == VOG_JPG_OK;
  vogJpgEncoderDestroy(enc);
  return ok;
}

template <typename Job>
void PrintInMemory(const char* job, const std::vector<uint8_t>& jpeg, Job fn, double megapixels) {
  std::vector<double> ms;
  for (int i = 0; i < kRuns; ++i) ms.push_back(InMemory(jpeg, fn));
  const double m = Median(ms);
  if (m < 0) {
    std::printf("%-34s FAILED\n", job);
    return;
  }
  std::printf("%-34s ours %7.1f ms (%5.1f MP/s), in memory\n", job, m, megapixels / m * 1e3);
}

}  // namespace

int main() {
  launcher.Start();
  const std::vector<uint8_t> jpeg = zulbench::CjpegEncode(zulbench::BuildMosaic(kWidth, kHeight), 94);
  if (jpeg.empty()) {
    std::fprintf(stderr, "no input: the fixtures or cjpeg are missing\n");
    return 1;
  }
  const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  const std::string base = dir + "/zul_transcode_bench_" + std::to_string(getpid());
  const std::string in = base + ".jpg", ours_out = base + "_ours.jpg", their_out = base + "_theirs.jpg";
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f || std::fwrite(jpeg.data(), 1, jpeg.size(), f) != jpeg.size() || std::fclose(f) != 0) return 1;
  const double mp = kWidth * static_cast<double>(kHeight) / 1e6;
  std::printf("input %dx%d 4:2:0, %zu bytes, %.2f bit/px, in %s; medians of %d, ratio = jpegtran / ours\n", kWidth,
              kHeight, jpeg.size(), zulbench::BitsPerPixel(jpeg.size(), kWidth, kHeight), dir.c_str(), kRuns);

  for (int angle : {90, 180, 270}) {
    const std::string a = std::to_string(angle);
    const Pair p = Compare({ZUL_TOOL, "transform", in, "--rotate", a, "-o", ours_out},
                           {ZUL_JPEGTRAN, "-rotate", a, "-perfect", "-copy", "none", "-outfile", their_out, in});
    Print(("turn " + a + " (processes, CPU)").c_str(), p, mp);
  }
  const Pair identity =
      Compare({ZUL_TOOL, "transform", in, "-o", ours_out}, {ZUL_JPEGTRAN, "-copy", "none", "-outfile", their_out, in});
  Print("identity, standard tables", identity, mp);

  for (int angle : {90, 180, 270}) {
    PrintInMemory(("turn " + std::to_string(angle) + " routine").c_str(), jpeg,
                  [angle](VOG_JPGDECODER d, HMSTREAM o) { return Turn(d, o, angle); }, mp);
  }
  PrintInMemory("source tables, stream layer", jpeg, SourceTables, mp);
  PrintInMemory("source tables, coefficient layer", jpeg, CoefficientRoute, mp);
  std::remove(in.c_str());
  std::remove(ours_out.c_str());
  std::remove(their_out.c_str());
  return 0;
}
