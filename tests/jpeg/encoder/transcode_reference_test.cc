// Transcoding and lossless turns against libjpeg-turbo: turned files decode
// (djpeg) exactly as jpegtran's -perfect turns do and carry jpegtran's very
// entropy-coded data for plain baseline sources; trimmed turns match
// jpegtran -trim; re-coding with the source's tables reproduces cjpeg's
// files byte for byte; the encoder's index equals the one the decoder builds
// on the file; appended images decode as the two decodes stacked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "jpeg/encoder/lossless_transform.h"
#include "tests/jpeg/encoder/encoder_test_support.h"
#include "tests/jpeg/encoder/reference_decode.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened and an empty file both give an empty result, which the callers
// treat as failure.
Bytes ReadBytes(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool WriteBytes(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only when flushed.
  return std::fclose(f) == 0 && ok;
}

// Runs `tool args IN` over `input` through temporary files; the tool's
// stdout is the result, empty when the tool fails. Its stderr goes to
// `messages` when given.
Bytes RunTool(const std::string& tool, const std::string& args, const Bytes& input, int* status = nullptr,
              std::string* messages = nullptr) {
  // The process id keeps test processes running side by side apart, and the serial number keeps
  // the calls within one process apart.
  static int serial = 0;
  const std::string base = testing::TempDir() + "/zul_tx_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
  const std::string in = base + ".in", out = base + ".out", err = base + ".err";
  if (!WriteBytes(in, input)) return {};
  const std::string cmd = tool + " " + args + " " + in + " > " + out + " 2>" + err;
  const int rc = std::system(cmd.c_str());
  if (status) *status = rc;
  // Output of a failed tool is dropped, so a partly written picture can never be compared as if it
  // were whole.
  Bytes result = rc == 0 ? ReadBytes(out) : Bytes();
  if (messages) {
    const Bytes text = ReadBytes(err);
    messages->assign(text.begin(), text.end());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

// djpeg's picture; a warning on stderr fails the test.
Bytes Djpeg(const Bytes& jpeg) {
  // Both a non-empty stderr and a failing djpeg matter, but only the first is flagged here;
  // callers that need a picture check that the result is not empty.
  std::string messages;
  Bytes pixels = RunTool(ZUL_DJPEG, "-pnm", jpeg, nullptr, &messages);
  EXPECT_EQ(messages, "") << "djpeg is not silent";
  return pixels;
}
Bytes Jpegtran(const std::string& args, const Bytes& jpeg) { return RunTool(ZUL_JPEGTRAN, args, jpeg); }

// jpeginfo -c accepts the file (its exit status).
bool JpeginfoAccepts(const Bytes& jpeg) {
  // Starts at -1 because RunTool leaves the status alone when it cannot write the input file; that
  // then counts as a rejection.
  int status = -1;
  RunTool(ZUL_JPEGINFO, "-c", jpeg, &status);
  return status == 0;
}

// A PPM of a camera-like picture.
Bytes Ppm(int w, int h, uint32_t seed = 3) {
  // The Y, Cb and Cr planes are written directly as R, G and B without conversion, as the tests
  // need only some picture. 4:4:4 gives the three planes equal sizes, so one index serves them
  // all.
  const enctest::Planes p = enctest::MakePicture(w, h, VOG_JPG_SAMPLING_YUV444, seed);
  const std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Bytes out(head.begin(), head.end());
  for (size_t i = 0; i < p.y.size(); ++i) {
    out.push_back(p.y[i]);
    out.push_back(p.cb[i]);
    out.push_back(p.cr[i]);
  }
  return out;
}

Bytes Cjpeg(const std::string& args, int w, int h) { return RunTool(ZUL_CJPEG, args, Ppm(w, h)); }

// Entropy-coded data: from after the (last) scan header to the end.
Bytes EntropyData(const Bytes& jpeg) {
  // Searching backwards finds the last scan. Inside entropy-coded data an 0xFF is followed by a
  // zero or a restart marker, so FF DA cannot turn up there by chance.
  for (size_t i = jpeg.size() - 2; i > 2; --i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      // The big-endian length counts its own two bytes but not the marker. A three-component scan
      // header has length 12, so its data starts at i + 14; the result also includes the closing
      // EOI marker.
      const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
      return Bytes(jpeg.begin() + static_cast<long>(i + 2 + length), jpeg.end());
    }
  }
  return {};
}

// code is 0 on success. jpeg is filled only then, while report can also describe why a transform
// was refused.
struct Transformed {
  uint32_t code = 0;
  zul::jpeg::TransformReport report;
  Bytes jpeg;
  Bytes index;
};

// Matches the index_sink callback, with user pointing at the Bytes to fill. Assigning replaces
// earlier content, so a later call would win.
void KeepIndex(const uint8_t* block, uint32_t size, void* user) {
  static_cast<Bytes*>(user)->assign(block, block + size);
}

// Runs a transform from memory to memory. The options come by value, so adding the index sink does
// not change the caller's copy. Each step runs only while code is 0, and the first error is the
// one returned.
Transformed Transform(const Bytes& source, zul::jpeg::TransformOptions o) {
  Transformed t;
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(source.data()), static_cast<MLong>(source.size()));
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  VOG_JPGDECODER dec = nullptr;
  t.code = vogJpgDecoderCreate(&dec, &param);
  o.index_sink = KeepIndex;
  o.index_user = &t.index;
  if (!t.code) t.code = zul::jpeg::LosslessTransform(dec, out, o, &t.report);
  // The decoder goes before the streams, since it was created on one of them.
  if (dec) vogJpgDecoderDestroy(dec);
  if (!t.code) {
    t.jpeg.resize(static_cast<size_t>(MStreamGetSize(out)));
    // Writing leaves the position at the end of the output, so it has to be rewound before the
    // read.
    MStreamSeek(out, STREAM_SEEK_BEGIN, 0);
    MStreamRead(out, t.jpeg.data(), static_cast<MLong>(t.jpeg.size()));
  }
  MStreamClose(out);
  MStreamClose(in);
  return t;
}

// Table mode 0 writes the standard Huffman tables, 1 keeps the source's, and 2, set directly by
// one test below, takes the reduced ones.
Transformed Turn(const Bytes& source, int angle, bool trim = false, uint32_t tables = 0) {
  zul::jpeg::TransformOptions o;
  o.angle = angle;
  o.trim = trim;
  o.table_mode = tables;
  return Transform(source, o);
}

// name becomes part of the gtest test name, so it may hold only letters, digits and underscores.
struct SourceCase {
  const char* name;
  const char* cjpeg_args;
  int width, height;  // whole MCUs for every sampling below
  bool plain;         // baseline, no restarts: jpegtran's data must match
};

// 160 x 96 is 10 x 6 MCUs of 16 x 16 samples and 20 x 12 of 8 x 8, so no row has a partial edge
// MCU and neither side has a reason to refuse a turn. The optimised source still counts as plain,
// because both programs write the standard tables in place of its own.
const SourceCase kSources[] = {
    {"420", "-quality 85 -sample 2x2", 160, 96, true},
    {"422", "-quality 85 -sample 2x1", 160, 96, true},
    {"440", "-quality 85 -sample 1x2", 160, 96, true},
    {"444", "-quality 90 -sample 1x1", 160, 96, true},
    {"2x1_all", "-quality 80 -sample 2x1,2x1,2x1", 160, 96, true},
    {"2x2_1x2", "-quality 80 -sample 2x2,1x2,1x2", 160, 96, true},
    {"grey", "-quality 85 -grayscale", 160, 96, true},
    {"420_restart_rows", "-quality 85 -sample 2x2 -restart 1", 160, 96, false},
    {"422_restart_blocks", "-quality 85 -sample 2x1 -restart 5B", 160, 96, false},
    {"420_optimized", "-quality 75 -optimize", 160, 96, true},
    {"420_progressive", "-quality 85 -progressive", 160, 96, false},
    {"422_progressive_restart", "-quality 85 -progressive -sample 2x1 -restart 2", 160, 96, false},
};

class TurnTest : public testing::TestWithParam<SourceCase> {};

// Two levels of agreement: the decoded pixels must match for every source, the coded bytes only
// for plain ones.
TEST_P(TurnTest, DecodesAsJpegtranPerfectTurn) {
  const SourceCase& c = GetParam();
  const Bytes source = Cjpeg(c.cjpeg_args, c.width, c.height);
  ASSERT_FALSE(source.empty()) << ZUL_CJPEG << " " << c.cjpeg_args << " failed";
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    const Transformed ours = Turn(source, angle);
    ASSERT_EQ(ours.code, 0u);
    // -perfect makes jpegtran fail instead of leaving edge blocks unturned, and a failure shows up
    // here as an empty result.
    const Bytes theirs = Jpegtran("-rotate " + std::to_string(angle) + " -perfect -copy none", source);
    ASSERT_FALSE(theirs.empty()) << "jpegtran -perfect refused " << c.name;
    const Bytes our_pixels = Djpeg(ours.jpeg);
    // Checked before the comparison, because two failed decodes would both be empty and so compare
    // equal.
    ASSERT_FALSE(our_pixels.empty()) << "djpeg refused our file";
    EXPECT_EQ(our_pixels, Djpeg(theirs));
    EXPECT_TRUE(JpeginfoAccepts(ours.jpeg));
    if (c.plain) {
      EXPECT_EQ(EntropyData(ours.jpeg), EntropyData(theirs));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, TurnTest, testing::ValuesIn(kSources),
                         [](const testing::TestParamInfo<SourceCase>& i) { return std::string(i.param.name); });

TEST(TurnPhoto, DecodesAsJpegtranOnAPhoto) {
  const Bytes photo = ReadBytes(ZUL_SOURCE_DIR "/tests/fixtures/photos/rocket.jpg");
  ASSERT_FALSE(photo.empty());
  for (int angle : {90, 180, 270}) {
    SCOPED_TRACE(angle);
    // Trimming is on for both programs, so the comparison does not depend on the photo being a
    // whole number of MCUs.
    const Transformed ours = Turn(photo, angle, true);
    ASSERT_EQ(ours.code, 0u);
    const Bytes theirs = Jpegtran("-rotate " + std::to_string(angle) + " -trim -copy none", photo);
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(Djpeg(ours.jpeg), Djpeg(theirs));
  }
}

// sampling is the luma factors as text, one digit each side of the x; the test reads the digits at
// positions 0 and 2 to get the MCU size.
struct EdgeCase {
  const char* sampling;
  int width, height;
};

// Partial edge MCUs: refused without trimming, jpegtran -trim's size and
// pixels with it.
TEST(TurnEdges, RefusedOrTrimmedAsJpegtran) {
  // 328 x 232 at 2x1 has MCUs of 16 x 8: the height is whole (29 x 8) but the width leaves 8
  // samples over, so 90 degrees is exact while 180 and 270 are refused. The other sizes are
  // partial both ways.
  const EdgeCase cases[] = {{"2x2", 321, 241}, {"2x2", 17, 33}, {"2x1", 328, 232}, {"1x1", 21, 13}};
  for (const EdgeCase& e : cases) {
    const Bytes source = Cjpeg(std::string("-quality 85 -sample ") + e.sampling, e.width, e.height);
    ASSERT_FALSE(source.empty());
    for (int angle : {90, 180, 270}) {
      SCOPED_TRACE(std::to_string(e.width) + "x" + std::to_string(e.height) + " " + e.sampling + " " +
                   std::to_string(angle));
      const int mw = e.sampling[0] == '2' ? 16 : 8, mh = e.sampling[2] == '2' ? 16 : 8;
      // A partial MCU may only sit at the right or bottom edge. A 90 degree turn carries the
      // bottom row to the left edge, 270 carries the right column to the top, and 180 moves both,
      // so each angle needs only the dimension it moves to be whole.
      const bool rows_move = angle != 270, columns_move = angle != 90;
      const bool exact = !(rows_move && e.height % mh) && !(columns_move && e.width % mw);
      const Transformed refused = Turn(source, angle, false);
      if (exact) {
        EXPECT_EQ(refused.code, 0u);
      } else {
        EXPECT_EQ(refused.code, VOG_JPG_ERR_UNSUPPORTED);
        EXPECT_EQ(refused.report.failure, zul::jpeg::TransformFailure::kEdge);
      }
      const Transformed trimmed = Turn(source, angle, true);
      const Bytes theirs = Jpegtran("-rotate " + std::to_string(angle) + " -trim -copy none", source);
      // Both programs refusing counts as agreement; if only one refuses, the assertions below
      // fail.
      if (trimmed.code == VOG_JPG_ERR_UNSUPPORTED && theirs.empty()) {
        continue;  // nothing left to keep
      }
      ASSERT_EQ(trimmed.code, 0u);
      ASSERT_FALSE(theirs.empty());
      EXPECT_EQ(Djpeg(trimmed.jpeg), Djpeg(theirs));
      EXPECT_TRUE(JpeginfoAccepts(trimmed.jpeg));
    }
  }
}

TEST(TurnEdges, TrimmedSizesOfTheIssue) {
  const Bytes source = Cjpeg("-quality 85 -sample 2x2", 321, 241);
  // With 16 x 16 MCUs, 321 x 241 has one column and one row too many. 90 drops the row and swaps
  // the sides to 240 x 321, 270 drops the column to give 241 x 320, and 180 drops both.
  const struct { int angle, width, height; } expected[] = {{90, 240, 321}, {270, 241, 320}, {180, 320, 240}};
  for (const auto& e : expected) {
    const Transformed t = Turn(source, e.angle, true);
    ASSERT_EQ(t.code, 0u);
    EXPECT_EQ(t.report.width, e.width);
    EXPECT_EQ(t.report.height, e.height);
  }
}

// Our decoder's coefficient image (layer 1, whole image) and the frame's
// MCU grid; libjpeg reads no MCU above 10 blocks.
struct OwnCoefficients {
  // counts holds MCUs across and down, and blocks the blocks in one MCU. coef keeps the blocks in
  // MCU order, 64 values each, with all components in a single buffer.
  uint32_t code = 0;
  MDWord counts[2] = {0, 0}, blocks = 0;
  std::vector<int16_t> coef;
};

OwnCoefficients ReadOwnCoefficients(const Bytes& jpeg) {
  OwnCoefficients r;
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  VOG_JPGDECODER dec = nullptr;
  r.code = vogJpgDecoderCreate(&dec, &param);
  if (!r.code) r.code = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_COUNT, r.counts, sizeof r.counts);
  if (!r.code) r.code = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &r.blocks, sizeof r.blocks);
  if (!r.code) {
    // A 160 x 96 file at 4:2:0 has 10 x 6 MCUs of 6 blocks, so 10 * 6 * 6 * 64 = 23040 values.
    r.coef.resize(static_cast<size_t>(r.counts[0]) * r.counts[1] * r.blocks * 64);
    MByte* planes[3] = {reinterpret_cast<MByte*>(r.coef.data()), nullptr, nullptr};
    // The pitch is one MCU row counted in coefficients, not bytes: 10 * 6 * 64 = 3840 in the same
    // example.
    MLong pitches[3] = {static_cast<MLong>(r.counts[0] * r.blocks * 64), 0, 0};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest read = {VOG_JPG_LAYER_COEF, static_cast<MLong>(r.counts[0] * r.counts[1]), 0, 0, &buffers};
    r.code = vogJpgDecoderReadMCUs(dec, &read);
  }
  if (dec) vogJpgDecoderDestroy(dec);
  MStreamClose(in);
  return r;
}

// The DQT segments' bodies in file order.
Bytes QuantSegments(const Bytes& jpeg) {
  Bytes out;
  // Skips the two marker bytes and the two length bytes. Joining only the bodies makes two tables
  // in one segment compare equal to the same tables in two segments.
  for (const enctest::Segment& s : enctest::ParseSegments(jpeg)) {
    if (s.marker == 0xDB)
      out.insert(out.end(), jpeg.begin() + static_cast<long>(s.offset + 4),
                 jpeg.begin() + static_cast<long>(s.offset + s.length));
  }
  return out;
}

// The assertions on code leave only this helper, not the calling test. The quantisation tables are
// compared too, because a quarter turn transposes the blocks and their tables have to follow;
// equal coefficients alone would miss a table left turned.
void ExpectSameCoefficients(const Bytes& a, const Bytes& b) {
  const OwnCoefficients x = ReadOwnCoefficients(a), y = ReadOwnCoefficients(b);
  ASSERT_EQ(x.code, 0u);
  ASSERT_EQ(y.code, 0u);
  EXPECT_EQ(x.counts[0], y.counts[0]);
  EXPECT_EQ(x.counts[1], y.counts[1]);
  EXPECT_EQ(x.blocks, y.blocks);
  EXPECT_TRUE(x.coef == y.coef);
  EXPECT_EQ(QuantSegments(a), QuantSegments(b));
}

// Patches the frame header's factors of every component to 2x2: a valid
// file of 12-block MCUs whose picture is scrambled.
Bytes PatchFactors(Bytes jpeg) {
  // In a baseline frame header the component count is 9 bytes after the marker's start, and the
  // entries of 3 bytes follow from byte 10 (id, factors, table), so the first factors byte is at
  // 11. Other frame types are left unpatched.
  for (size_t i = 2; i + 10 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      const int n = jpeg[i + 9];
      for (int c = 0; c < n; ++c) jpeg[i + 11 + 3 * c] = 0x22;
      break;
    }
  }
  return jpeg;
}

TEST(TurnIdentities, OppositeTurnsGiveTheSourceCoefficients) {
  const Bytes plain = Cjpeg("-quality 85 -sample 2x2", 160, 96);
  // The entropy data still fits after patching: 32 x 32 at 1x1 is 16 MCUs of 3 blocks, and at 2x2
  // for three components it is 4 MCUs of 12, which is 48 blocks either way.
  const Bytes twelve = PatchFactors(Cjpeg("-quality 85 -sample 1x1", 32, 32));
  for (const Bytes* source : {&plain, &twelve}) {
    const Transformed a = Turn(*source, 90);
    ASSERT_EQ(a.code, 0u);
    // 270 undoes 90, and a second 180 undoes the first. Whole MCUs are needed on the way, since an
    // untrimmed turn would otherwise be refused.
    const Transformed back = Turn(a.jpeg, 270);
    ASSERT_EQ(back.code, 0u);
    ExpectSameCoefficients(back.jpeg, *source);
    const Transformed half = Turn(*source, 180);
    ASSERT_EQ(half.code, 0u);
    const Transformed twice = Turn(half.jpeg, 180);
    ASSERT_EQ(twice.code, 0u);
    ExpectSameCoefficients(twice.jpeg, *source);
  }
}

// Re-coding with the source's tables (stream layer, and layer 1 from the
// decoder's coefficients) reproduces cjpeg's entropy-coded data.
struct RecodeCase {
  // Without -sample cjpeg uses 2x2, so 17 x 17 takes 2 x 2 MCUs and 1001 x 601 takes 63 x 38, with
  // partial MCUs at the edges. Re-coding moves no blocks, so these have to survive as well.
  const char* args;
  int width, height;
};

const RecodeCase kRecode[] = {
    {"-quality 85", 160, 96},
    {"-quality 85 -optimize", 160, 96},
    {"-quality 85 -restart 1", 160, 96},
    {"-quality 85 -restart 7B", 160, 96},
    {"-quality 85 -grayscale", 160, 96},
    {"-quality 85 -sample 2x1", 160, 96},
    {"-quality 85 -sample 1x1", 160, 96},
    {"-quality 85", 17, 17},
    {"-quality 70", 1001, 601},
};

// Layer 1 from the decoder (pitch twice the decoder's coefficient pitch).
Bytes RecodeThroughCoefficients(const Bytes& source, uint32_t* code) {
  // Copies the picture one MCU row at a time from the decoder's coefficient layer to an encoder
  // created from the same decoder. The first error stops the loop and is left in *code, which the
  // caller must check before using the result.
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(source.data()), static_cast<MLong>(source.size()));
  HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  VOG_JPGDECODER dec = nullptr;
  VOG_JpgEncoderHandle enc = nullptr;
  *code = vogJpgDecoderCreate(&dec, &param);
  if (!*code) *code = vogJpgEncoderCreateFromDecoder(&enc, dec, out, 1);
  MDWord counts[2] = {0, 0}, blocks = 0;
  if (!*code) *code = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_COUNT, counts, sizeof counts);
  if (!*code) *code = vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &blocks, sizeof blocks);
  // Room for a single MCU row, reused for every r; it is empty if an earlier step failed, as the
  // counts are then still 0.
  std::vector<int16_t> row(static_cast<size_t>(counts[0]) * blocks * 64);
  MByte* planes[3] = {reinterpret_cast<MByte*>(row.data()), nullptr, nullptr};
  for (MDWord r = 0; r < counts[1] && !*code; ++r) {
    // Set afresh in each pass, because the value is doubled before the write.
    MLong pitches[3] = {static_cast<MLong>(row.size()), 0, 0};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest read = {VOG_JPG_LAYER_COEF, static_cast<MLong>(counts[0]), 0, r, &buffers};
    *code = vogJpgDecoderReadMCUs(dec, &read);
    // buffers points at this array, so the write request sees the new pitch. Each request covers
    // one MCU row, so no second row is ever addressed through it.
    pitches[0] *= 2;
    VOG_JpgMCURequest write = {VOG_JPG_LAYER_COEF, static_cast<MLong>(counts[0]), 0, r, &buffers};
    if (!*code) *code = vogJpgEncoderWriteMCUs(enc, &write);
  }
  MDWord size = 0;
  // Asking for this property finishes the file, so it has to come after the last row and before
  // the stream's size is taken.
  if (!*code) *code = vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
  if (enc) vogJpgEncoderDestroy(enc);
  if (dec) vogJpgDecoderDestroy(dec);
  Bytes result(static_cast<size_t>(MStreamGetSize(out)));
  MStreamSeek(out, STREAM_SEEK_BEGIN, 0);
  MStreamRead(out, result.data(), static_cast<MLong>(result.size()));
  MStreamClose(out);
  MStreamClose(in);
  return result;
}

// Both routes have to give the source's coded bytes. Restart markers lie within those bytes, so
// the restart interval must be carried over as well.
TEST(Recode, SourceTablesReproduceCjpegData) {
  for (const RecodeCase& c : kRecode) {
    SCOPED_TRACE(std::string(c.args) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const Bytes source = Cjpeg(c.args, c.width, c.height);
    ASSERT_FALSE(source.empty());
    zul::jpeg::TransformOptions o;
    o.table_mode = 1;
    const Transformed stream = Transform(source, o);
    ASSERT_EQ(stream.code, 0u);
    EXPECT_EQ(EntropyData(stream.jpeg), EntropyData(source));
    uint32_t code = 0;
    const Bytes coefficients = RecodeThroughCoefficients(source, &code);
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(EntropyData(coefficients), EntropyData(source));
    EXPECT_TRUE(JpeginfoAccepts(coefficients));
  }
}

// The identity with standard tables is jpegtran -copy none's job.
TEST(Recode, StandardTablesMatchJpegtran) {
  // An optimised source has Huffman tables of its own, so the match shows that they really are
  // replaced by the standard ones.
  const Bytes source = Cjpeg("-quality 85 -optimize", 160, 96);
  const Transformed ours = Transform(source, zul::jpeg::TransformOptions());
  ASSERT_EQ(ours.code, 0u);
  EXPECT_EQ(EntropyData(ours.jpeg), EntropyData(Jpegtran("-copy none", source)));
  EXPECT_EQ(Djpeg(ours.jpeg), Djpeg(source));
}

TEST(Recode, SourceTablesThatCannotCodeATurnFailCleanly) {
  // Optimised tables hold codes only for the symbols the source uses. A turn reorders coefficients
  // and DC differences and may need a symbol without a code, so either a decodable file or a
  // kTables refusal passes.
  const Bytes source = Cjpeg("-quality 85 -optimize", 160, 96);
  const Transformed t = Turn(source, 90, false, 1);
  if (t.code == 0) {
    EXPECT_FALSE(Djpeg(t.jpeg).empty());
    EXPECT_TRUE(JpeginfoAccepts(t.jpeg));
  } else {
    EXPECT_EQ(t.code, VOG_JPG_ERR_UNSUPPORTED);
    EXPECT_EQ(t.report.failure, zul::jpeg::TransformFailure::kTables);
  }
}

TEST(Recode, TruncatedSourceIsReported) {
  for (const char* args : {"-quality 85", "-quality 85 -progressive"}) {
    SCOPED_TRACE(args);
    Bytes source = Cjpeg(args, 160, 96);
    // Half the bytes leave the picture incomplete. The identity and a quarter turn both have to
    // report this instead of returning a file with the rest made up.
    source.resize(source.size() / 2);
    for (int angle : {0, 90}) {
      const Transformed t = Turn(source, angle);
      EXPECT_EQ(t.code, VOG_JPG_ERR_BAD_DATA);
      EXPECT_EQ(t.report.failure, zul::jpeg::TransformFailure::kTruncated);
    }
  }
}

// Progressive and multi-scan sources: no source tables, and the identity
// through the coefficient layer decodes as the source.
TEST(Recode, ProgressiveSources) {
  const Bytes source = Cjpeg("-quality 85 -progressive", 160, 96);
  // One options object serves three attempts that differ only in table_mode: the source's tables
  // are refused, the standard ones succeed, and the reduced ones are refused with a reason.
  zul::jpeg::TransformOptions o;
  o.table_mode = 1;
  EXPECT_EQ(Transform(source, o).code, VOG_JPG_ERR_UNSUPPORTED);
  o.table_mode = 0;
  const Transformed t = Transform(source, o);
  ASSERT_EQ(t.code, 0u);
  EXPECT_EQ(Djpeg(t.jpeg), Djpeg(source));
  EXPECT_TRUE(JpeginfoAccepts(t.jpeg));
  // The reduced tables code no run above 3 zeros: such data is refused.
  o.table_mode = 2;
  const Transformed reduced = Transform(source, o);
  EXPECT_EQ(reduced.code, VOG_JPG_ERR_UNSUPPORTED);
  EXPECT_EQ(reduced.report.failure, zul::jpeg::TransformFailure::kTables);
}

}  // namespace
