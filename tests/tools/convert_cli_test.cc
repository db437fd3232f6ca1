// zulcodec convert against the same job made through the C interface:
// identical bytes, the sizes exchanged for 90 and 270 degrees when no
// target size is given, a refused wrong input size, and usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/postprocess/pp_test_image.h"
#include "zul/mpp.h"

namespace {

// Runs the converter as a child process and compares what it writes with the same job done in
// process through MPPCreate and MPProcess. Tool and Scratch take the program and the working
// directory from the environment, RunTool runs one command line and captures its streams, and
// Tight lays out images for the direct call. The captured streams go to fixed names in the scratch
// directory that each run overwrites, so the runs have to follow one another.
std::string Tool() {
  const char* tool = std::getenv("ZUL_CONVERT_TOOL");
  return tool ? tool : "";
}

std::string Scratch() {
  const char* dir = std::getenv("ZUL_CONVERT_SCRATCH");
  return dir ? dir : "";
}

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  // The stream closes when f leaves scope, so the bytes are in the file before the caller starts
  // the tool on it.
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

struct Outcome {
  int exit;
  std::string out, err;
};

// Runs the tool through the shell, which splits args at blanks and sends both streams to files
// that are read back afterwards. The paths are put in unquoted, so they must hold no blanks.
Outcome RunTool(const std::string& args) {
  const std::string so = Scratch() + "/stdout.txt", se = Scratch() + "/stderr.txt";
  const int status = std::system((Tool() + " " + args + " >" + so + " 2>" + se).c_str());
  const std::vector<uint8_t> o = Read(so), e = Read(se);
  // A run that did not end by a normal exit reports -1, which matches none of the exit codes the
  // tests expect.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, std::string(o.begin(), o.end()),
          std::string(e.begin(), e.end())};
}

// A tight image in storage order, with the engine's plane addresses.
struct Tight {
  std::vector<uint8_t> bytes;
  MByte* plane[3] = {nullptr, nullptr, nullptr};
  MInt32 pitch[3] = {0, 0, 0};

  Tight(uint32_t id, int w, int h) {
    // Chroma rounds up at odd sizes: 37x23 I420 has chroma planes of 19x12, so the buffer takes
    // 851 + 2 * 228 = 1307 bytes.
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // Bits 12 and 13 are dropped before the comparison, so that an id with a colour-space flag, as
    // in the MPAF_BT601_FULL case, still takes the branch of its layout.
    const uint32_t plain = id & ~0x3000u;
    if (plain == MPAF_I420 || plain == MPAF_YV12) {
      bytes.assign(size_t(w) * h + 2 * size_t(cw) * ch, 0);
      plane[0] = bytes.data();
      plane[1] = plane[0] + size_t(w) * h;
      plane[2] = plane[1] + size_t(cw) * ch;
      pitch[0] = w;
      pitch[1] = pitch[2] = cw;
    } else if (plain == MPAF_NV21) {
      bytes.assign(size_t(w) * h + 2 * size_t(cw) * ch, 0);
      plane[0] = bytes.data();
      plane[2] = plane[0] + size_t(w) * h;  // V first
      plane[1] = plane[2] + 1;
      pitch[0] = w;
      pitch[1] = pitch[2] = 2 * cw;
    } else {
      // For the packed RGB ids, bits 24 to 27 less 3 give the bytes per pixel: a field of 6 means
      // 3 bytes, and a row of 41 pixels takes 123. A YUYV row of 33 pixels holds 17 pairs, 68
      // bytes.
      const int row = plain == MPAF_YUYV ? 4 * cw : w * int(((id >> 24) & 0xF) - 3);
      bytes.assign(size_t(row) * h, 0);
      plane[0] = plane[1] = plane[2] = bytes.data();
      pitch[0] = pitch[1] = pitch[2] = row;
    }
  }
};

// One job stated twice: as text for the command line and as numbers for the C call. Both halves
// must change together, and where the text leaves an option out the numbers must repeat the
// command's default, such as fit 2 and block 256.
struct Case {
  const char* from;
  uint32_t srcId;
  int w, h;
  const char* to;
  uint32_t dstId;
  int tw, th;  // 0: not given (the source size, exchanged when transposing)
  const char* options;
  // The same job's parameters.
  uint32_t resample, direction, fit, block, dither, alpha;
  int32_t brightness, contrast, saturation;
};

const Case kCases[] = {
    {"i420", MPAF_I420, 64, 48, "rgb32_r8g8b8", MPAF_RGB32_R8G8B8, 0, 0, "", 2, 0, 2, 256, 0, 0, 0, 0, 0},
    {"nv21", MPAF_NV21, 36, 20, "rgb16_r5g6b5", MPAF_RGB16_R5G6B5, 0, 0, "--rotate 90 --dither", 2, 3,
     2, 256, 1, 0, 0, 0, 0},
    {"0x50001811", MPAF_I420 | MPAF_BT601_FULL, 37, 23, "rgb24_b8g8r8", MPAF_RGB24_B8G8R8, 0, 0,
     "--rotate 270", 2, 5, 2, 256, 0, 0, 0, 0, 0},
    {"rgb24_r8g8b8", MPAF_RGB24_R8G8B8, 41, 29, "i420", MPAF_I420, 40, 30,
     "--filter nearest --fit letterbox --block 2", 0, 0, 1, 2, 0, 0, 0, 0, 0},
    {"yuyv", MPAF_YUYV, 33, 16, "rgb32_r8g8b8a8", MPAF_RGB32_R8G8B8A8, 20, 50,
     "--direction 6 --alpha 300 --brightness 20 --contrast -10 --saturation 30 --fit none", 2, 6, 0,
     256, 0, 300, 20, -10, 30},
    {"yv12", MPAF_YV12, 24, 16, "rgb16_b5g6r5", MPAF_RGB16_B5G6R5, 0, 0, "--block 3 --rotate 180", 2, 6,
     2, 3, 0, 0, 0, 0, 0},
};

TEST(ConvertCli, MatchesTheCCall) {
  ASSERT_FALSE(Tool().empty()) << "ZUL_CONVERT_TOOL is not set";
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " " + c.options);
    // Odd directions transpose. The nv21 case of 36x20 with direction 3 therefore expects a 20x36
    // target, the size the command must work out by itself.
    const bool swap = (c.direction & 1) != 0;
    const int tw = c.tw ? c.tw : (swap ? c.h : c.w), th = c.th ? c.th : (swap ? c.w : c.h);
    Tight src(c.srcId, c.w, c.h), want(c.dstId, tw, th);
    uint32_t s = 77u + uint32_t(n);
    // A generator seeded by the case number gives the same picture on each run. The byte comes
    // from bits 16 to 23 because the low bits of such a generator repeat after short periods.
    for (auto& b : src.bytes) b = uint8_t((s = s * 1103515245u + 12345u) >> 16);
    const std::string in = Scratch() + "/in" + std::to_string(n) + ".raw";
    const std::string out = Scratch() + "/out" + std::to_string(n) + ".raw";
    // An output left by an earlier run could match and hide a tool that wrote nothing.
    std::remove(out.c_str());
    Write(in, src.bytes);
    std::string args = "convert " + in + " --from " + c.from + " --size " + std::to_string(c.w) + "x" +
                       std::to_string(c.h) + " --to " + c.to + " -o " + out + " " + c.options;
    if (c.tw) args += " --to-size " + std::to_string(c.tw) + "x" + std::to_string(c.th);
    const Outcome o = RunTool(args);
    ASSERT_EQ(o.exit, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("result 0x0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("time "), std::string::npos) << o.out;

    MPIXELINFO d{c.dstId, MDWord(tw), MDWord(th), nullptr};
    MPIXELINFO si{c.srcId, MDWord(c.w), MDWord(c.h), nullptr};
    // Params takes the block before the fit, the reverse of their order in Case.
    MPPPARAM prm = pptest::Params(c.resample, c.direction, c.block, c.fit);
    // RunConvert sets the same strip mode, and no option changes it.
    prm.dwStripMode = 5;
    prm.bDither = c.dither;
    prm.dwAlpha = c.alpha;
    prm.lBrightness = c.brightness;
    prm.lContrast = c.contrast;
    prm.lSaturation = c.saturation;
    MPPHandle h = nullptr;
    ASSERT_EQ(MPPCreate(&d, &si, &prm, &h), MPP_OK);
    ASSERT_EQ(MPProcess(h, want.plane, nullptr, want.pitch, src.plane, src.pitch), MPP_OK);
    MPPDestroy(h);
    // A missing output file reads as an empty vector and fails here too.
    EXPECT_TRUE(Read(out) == want.bytes) << "size " << Read(out).size() << ", expected "
                                         << want.bytes.size();
    ++n;
  }
}

// A preview goes through the engine to R, G, B bytes and is a PNG of the
// target's size.
TEST(ConvertCli, WritesAPreview) {
  ASSERT_FALSE(Tool().empty()) << "ZUL_CONVERT_TOOL is not set";
  const std::string in = Scratch() + "/preview.raw", out = Scratch() + "/preview.rgb",
                    png = Scratch() + "/preview.png";
  // A 30x20 I420 picture takes 600 + 2 * 150 = 900 bytes.
  Write(in, std::vector<uint8_t>(size_t(30) * 20 * 3 / 2, 90));
  const Outcome o = RunTool("convert " + in + " --from i420 --size 30x20 --to i420 --rotate 90 -o " +
                            out + " --png " + png);
  ASSERT_EQ(o.exit, 0) << o.out << o.err;
  const std::vector<uint8_t> p = Read(png);
  // The 8-byte signature, the chunk's length and type, then width and height end at byte 24, so
  // this guards the indexing below.
  ASSERT_GE(p.size(), 24u);
  EXPECT_EQ(std::string(p.begin() + 1, p.begin() + 4), "PNG");
  // IHDR: width 20, height 30 (exchanged by the rotation).
  EXPECT_EQ(p[16] << 24 | p[17] << 16 | p[18] << 8 | p[19], 20);
  EXPECT_EQ(p[20] << 24 | p[21] << 16 | p[22] << 8 | p[23], 30);
}

// Failures: a wrong input size or a refused job exits 1 with a message and
// writes nothing; a bad option prints the usage and exits 2.
TEST(ConvertCli, Refusals) {
  ASSERT_FALSE(Tool().empty()) << "ZUL_CONVERT_TOOL is not set";
  const std::string in = Scratch() + "/small.raw", out = Scratch() + "/refused.raw";
  // 100 bytes fit a 10x10 grey image exactly, while rgb24 at that size would need 300, so one file
  // serves both the wrong-size case and the others.
  Write(in, std::vector<uint8_t>(100, 1));
  struct Refusal {
    std::string args;
    int exit;
    const char* text;
  };
  const std::string base = "convert " + in + " -o " + out + " ";
  // The first job fails on the file's size and the second in the engine, both with exit 1. The
  // rest fail while the arguments are read or checked, before the input is opened, and exit 2.
  const Refusal cases[] = {
      {base + "--from rgb24_r8g8b8 --size 10x10 --to i420", 1, "holds 100 bytes"},
      {base + "--from grey --size 10x10 --to 0x14000332", 1, "result 0x3"},
      {base + "--from grey --size 10x10 --to rgb24_r8g8b8 --brightness x", 2, "usage: zulcodec convert"},
      {base + "--from grey --size 10x10 --to rgb24_r8g8b8 --rotate 45", 2, "usage: zulcodec convert"},
      {base + "--from grey --size 10x10 --to rgb24_r8g8b8 --rotate 90 --direction 3", 2, "usage:"},
      {base + "--from grey --size 10x10 --to bgr", 2, "usage:"},
      {base + "--from grey --size 10x10 --to 0x44000000", 2, "usage:"},
      {base + "--from grey --size 10x10 --to i420 --bogus", 2, "usage:"},
      {"convert " + in + " --from grey --size 10x10 --to i420", 2, "usage:"},
  };
  for (const Refusal& r : cases) {
    // Removed before each run, so that an existing file can only come from this one.
    std::remove(out.c_str());
    const Outcome o = RunTool(r.args);
    EXPECT_EQ(o.exit, r.exit) << r.args << "\n" << o.out << o.err;
    EXPECT_NE((o.out + o.err).find(r.text), std::string::npos) << r.args << "\n" << o.out << o.err;
    EXPECT_FALSE(Exists(out)) << r.args;
  }
  // The grey file of the right size converts.
  const Outcome ok = RunTool(base + "--from grey --size 10x10 --to rgb24_r8g8b8");
  EXPECT_EQ(ok.exit, 0) << ok.out << ok.err;
  EXPECT_EQ(Read(out).size(), 300u);
}

}  // namespace
