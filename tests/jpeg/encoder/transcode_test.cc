// Transcoding without outside references: creation refusals, MCU-writing
// refusals, the YCbCr layer against Scanlines, the encoder's index against
// the block the decoder builds on the same file, appending and every check
// of it on patched pairs, both destroy orders, allocation failures, and
// byte flips and cuts of an attachable pair.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jpeg/encoder/lossless_transform.h"
#include "jpeg/encoder/transcode_internal.h"
#include "tests/jpeg/encoder/encoder_test_support.h"
#include "zul/jpg_decoder.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A JPEG of our own encoder from the test picture.
Bytes MakeJpeg(int32_t w, int32_t h, uint32_t sampling, int32_t restart = 0, int32_t quality = 85, uint32_t seed = 1) {
  const enctest::Planes p = enctest::MakePicture(w, h, sampling, seed);
  // Sampling 0 is fed as raw type 1 and sampling 3 as raw type 4, while grey has raw type 0 to
  // itself. These are the same pairs that YCbCrLayerEqualsScanlines lists first, so the raw planes
  // already have the chroma layout that the file will store.
  const uint32_t raw = sampling == VOG_JPG_SAMPLING_GRAY ? 0 : sampling + 1;
  enctest::RawInput in = enctest::PackYCbCr(p, raw);
  enctest::EncodeOptions o;
  o.raw_type = raw;
  o.sampling = sampling;
  o.width = w;
  o.height = h;
  o.quality = quality;
  o.restart = restart;
  const enctest::EncodeResult r = enctest::Encode(o, in.planes, in.pitches, h);
  return r.jpeg;
}

// A decoder over bytes held by the caller, and an output stream.
struct Pipe {
  // The two streams and the decoder belong to the Pipe and go in its destructor. The byte vector
  // stays with the caller and has to outlive the Pipe, because the input stream is opened over its
  // memory. Pass a Pipe by reference, since a copy would hold the same handles and release them a
  // second time.
  HMSTREAM in = nullptr;
  HMSTREAM out = nullptr;
  VOG_JPGDECODER dec = nullptr;
  // Result of creating the decoder. A test looks at it before using dec, which the destructor
  // expects to be null when creation failed.
  uint32_t code = 0;

  // The three optional arguments go to the decoder as its memory hooks; AllocationFailuresInTurn
  // uses them to make chosen allocations fail. The output stream starts empty and grows as an
  // encoder writes to it, so its size tells a test whether anything has been written.
  explicit Pipe(const Bytes& jpeg, JpgFnMemAlloc alloc = nullptr, JpgFnMemFree release = nullptr,
                MVoid* user = nullptr) {
    in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    out = MStreamOpenFromMemoryBlock(nullptr, 0);
    VOG_JpgDecoderParam param = {};
    param.hStream = in;
    param.fnMemAlloc = alloc;
    param.fnMemFree = release;
    param.pMemUserData = user;
    code = vogJpgDecoderCreate(&dec, &param);
  }
  ~Pipe() {
    // The decoder goes before the streams are closed. Destroying it also takes down encoders made
    // from it that are still open, and that can write the end of a file to `out`, as
    // BothDestroyOrders checks.
    if (dec) vogJpgDecoderDestroy(dec);
    MStreamClose(in);
    MStreamClose(out);
  }
  // Copies what has been written so far, which is a complete JPEG once the encoder has been
  // finished. The seek back to the start leaves the stream's position at the end of the data after
  // the read, where it stood before.
  Bytes Output() const {
    Bytes b(static_cast<size_t>(MStreamGetSize(out)));
    MStreamSeek(out, STREAM_SEEK_BEGIN, 0);
    MStreamRead(out, b.data(), static_cast<MLong>(b.size()));
    return b;
  }
};

// Patches the first byte after `offset` bytes into the segment `marker`.
Bytes PatchSegment(Bytes jpeg, uint8_t marker, size_t offset, uint8_t value) {
  // Offsets count from the 0xFF of the marker, so 0 and 1 are the marker, 2 and 3 the segment
  // length, and 4 is the first payload byte. In a frame header that puts the height at 5 and 6 and
  // the first component's identifier, sampling and table at 10, 11 and 12. A file without the
  // marker comes back unchanged.
  for (const enctest::Segment& s : enctest::ParseSegments(jpeg)) {
    if (s.marker == marker) {
      jpeg[s.offset + offset] = value;
      break;
    }
  }
  return jpeg;
}

// The first DQT rewritten with 16-bit entries, one of them `value`.
Bytes SixteenBitQuant(const Bytes& jpeg, uint16_t value) {
  // The 8-bit segment is cut out and a longer one put in its place, so later segments move but
  // keep their content. The header has 5 bytes, followed by 64 entries of 2 bytes, high byte
  // first; a value of 300 goes out as 0x01 0x2C. The other 63 entries keep their old numbers,
  // which leaves `value` as the one thing that can cause a refusal.
  for (const enctest::Segment& s : enctest::ParseSegments(jpeg)) {
    if (s.marker != 0xDB) continue;
    Bytes out(jpeg.begin(), jpeg.begin() + static_cast<long>(s.offset));
    // The low bits of this byte are the table's identifier. They are kept so that the components
    // in the frame header still find their table; the high half becomes 1 below, which announces
    // 16-bit entries.
    const uint8_t table = jpeg[s.offset + 4] & 3;
    const uint16_t length = 2 + 1 + 128;
    const uint8_t head[] = {0xFF, 0xDB, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length),
                            static_cast<uint8_t>(0x10 | table)};
    out.insert(out.end(), head, head + sizeof head);
    for (int k = 0; k < 64; ++k) {
      const uint16_t q = k == 5 ? value : jpeg[s.offset + 5 + k];
      out.push_back(static_cast<uint8_t>(q >> 8));
      out.push_back(static_cast<uint8_t>(q));
    }
    // The segment's length counts its two marker bytes too, so offset plus length is the first
    // byte after the old table.
    out.insert(out.end(), jpeg.begin() + static_cast<long>(s.offset + s.length), jpeg.end());
    return out;
  }
  return jpeg;
}

// Components named R, G and B in the frame and the scan header.
Bytes RgbIdentifiers(Bytes jpeg) {
  // Frame components are 3 bytes apart from offset 10, scan components 2 bytes apart from offset
  // 5. Both headers are changed together because the scan refers to its components by identifier,
  // and a mismatch would be a broken file instead of an RGB one.
  const char names[3] = {'R', 'G', 'B'};
  for (int c = 0; c < 3; ++c) {
    jpeg = PatchSegment(jpeg, 0xC0, 10 + 3 * c, static_cast<uint8_t>(names[c]));
    jpeg = PatchSegment(jpeg, 0xDA, 5 + 2 * c, static_cast<uint8_t>(names[c]));
  }
  return jpeg;
}

// Each file here must still open in the decoder, which the assertion on pipe.code checks, so that
// the refusal is known to come from the encoder's creation. The patches touch headers alone, and
// the scan data is not read in this test.
TEST(TranscodeCreate, RefusalsByCase) {
  const Bytes plain = MakeJpeg(48, 32, VOG_JPG_SAMPLING_YUV420);
  const struct {
    const char* name;
    Bytes jpeg;
    MDWord mode;
    uint32_t expected;
  } cases[] = {
      {"table mode 3", plain, 3, VOG_JPG_ERR_PARAM},
      {"16-bit quantisation above 255", SixteenBitQuant(plain, 300), 0, VOG_JPG_ERR_UNSUPPORTED},
      {"16-bit quantisation in range", SixteenBitQuant(plain, 200), 1, VOG_JPG_OK},
      {"quantisation value 0", PatchSegment(plain, 0xDB, 6, 0), 0, VOG_JPG_ERR_BAD_DATA},
      {"R, G, B identifiers", RgbIdentifiers(plain), 0, VOG_JPG_ERR_UNSUPPORTED},
      {"sampling type 5 (3x1 luma)", PatchSegment(plain, 0xC0, 11, 0x31), 0, VOG_JPG_ERR_PARAM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe pipe(c.jpeg);
    ASSERT_EQ(pipe.code, 0u);
    // The handle starts as a non-null dummy, so finding null after a refusal proves that the call
    // cleared it and did not merely leave it as it was.
    VOG_JpgEncoderHandle enc = reinterpret_cast<VOG_JpgEncoderHandle>(1);
    EXPECT_EQ(vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, pipe.out, c.mode), c.expected);
    if (c.expected) {
      EXPECT_EQ(enc, nullptr);
    } else {
      ASSERT_NE(enc, nullptr);
      vogJpgEncoderDestroy(enc);
    }
  }
  Pipe pipe(plain);
  VOG_JpgEncoderHandle enc = nullptr;
  EXPECT_EQ(vogJpgEncoderCreateFromDecoder(nullptr, pipe.dec, pipe.out, 0), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderCreateFromDecoder(&enc, nullptr, pipe.out, 0), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, nullptr, 0), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderCreateFromEncoder(&enc, nullptr, pipe.out, 0), VOG_JPG_ERR_PARAM);
}

// An encoder from a decoder of the 48x32 4:2:0 picture (3 x 2 MCUs).
struct Fixture {
  // Member order matters: the pipe reads from `jpeg`, `planes` points into `coef`, and `buffers`
  // points at `planes` and `pitches`. Each is declared after what it refers to, and a test that
  // changes `pitches` changes what the encoder sees through `buffers`.
  Bytes jpeg = MakeJpeg(48, 32, VOG_JPG_SAMPLING_YUV420);
  Pipe pipe{jpeg};
  VOG_JpgEncoderHandle enc = nullptr;
  // Room for the whole picture: 3 MCUs across, 6 blocks each, 64 coefficients per block, and 2 MCU
  // rows. The values are all zero, as these tests look at return codes and stream sizes.
  std::vector<int16_t> coef = std::vector<int16_t>(3 * 6 * 64 * 2);
  MByte* planes[3] = {reinterpret_cast<MByte*>(coef.data()), nullptr, nullptr};
  // Here the closing factor 2 is the bytes of an int16_t, so a row of MCUs takes 2304 bytes. The 2
  // in the size of `coef` is the number of rows.
  MLong pitches[3] = {3 * 6 * 64 * 2, 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};

  // Creation is not checked here because a constructor cannot use ASSERT; a test that depends on
  // it can assert that `enc` is not null.
  Fixture() { vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, pipe.out, 0); }
  ~Fixture() {
    // This body runs before the members are destroyed, so the encoder goes while its decoder and
    // output stream still exist. The other way round, the decoder would take the encoder with it
    // and leave `enc` dangling.
    if (enc) vogJpgEncoderDestroy(enc);
  }
};

// All the requests go to one encoder in turn. A refusal must therefore leave its position as well
// as its stream alone, or the valid requests at column 0, row 0 further down would fail.
TEST(TranscodeWrite, RefusalsLeaveTheStreamAlone) {
  Fixture f;
  ASSERT_NE(f.enc, nullptr);
  const struct {
    const char* name;
    VOG_JpgMCURequest request;
    uint32_t expected;
  } cases[] = {
      {"another MCU", {VOG_JPG_LAYER_COEF, 1, 1, 0, &f.buffers}, VOG_JPG_ERR_BAD_DATA},
      {"negative count", {VOG_JPG_LAYER_COEF, -1, 0, 0, &f.buffers}, VOG_JPG_ERR_PARAM},
      {"more than the MCUs left", {VOG_JPG_LAYER_COEF, 7, 0, 0, &f.buffers}, VOG_JPG_ERR_PARAM},
      {"no buffers", {VOG_JPG_LAYER_COEF, 1, 0, 0, nullptr}, VOG_JPG_ERR_PARAM},
      {"stream layer with another source", {VOG_JPG_LAYER_STREAM, 1, 0, 0, &f.buffers}, VOG_JPG_ERR_PARAM},
      {"RGB layer of a YCbCr raw type", {VOG_JPG_LAYER_RGB, 1, 0, 0, &f.buffers}, VOG_JPG_ERR_UNSUPPORTED},
      {"unknown layer", {7, 1, 0, 0, &f.buffers}, VOG_JPG_ERR_PARAM},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    // The request fields are layer, MCU count, column, row and buffers. The picture has 6 MCUs, so
    // a count of 7 is one too many, and column 1 is refused because the encoder still stands at
    // column 0.
    EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &c.request), c.expected);
    EXPECT_EQ(MStreamGetSize(f.pipe.out), 0);
  }
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, nullptr), VOG_JPG_ERR_PARAM);
  // Two rows need a pitch of a whole MCU row.
  f.pitches[0] = 100;
  // Four MCUs from column 0 in a picture 3 MCUs wide reach into the second row, so the encoder has
  // to step by the pitch to find the fourth. A pitch of 100 bytes cannot hold a row of 2304.
  VOG_JpgMCURequest two_rows = {VOG_JPG_LAYER_COEF, 4, 0, 0, &f.buffers};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &two_rows), VOG_JPG_ERR_PARAM);
  f.pitches[0] = 3 * 6 * 64 * 2;
  // Count 0 writes the headers only.
  VOG_JpgMCURequest none = {VOG_JPG_LAYER_COEF, 0, 0, 0, &f.buffers};
  // A count of 0 does not move the encoder, so the request for all 6 MCUs below starts at column
  // 0, row 0 again.
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &none), 0u);
  const MLong headers = MStreamGetSize(f.pipe.out);
  EXPECT_GT(headers, 100);
  VOG_JpgMCURequest all = {VOG_JPG_LAYER_COEF, 6, 0, 0, &f.buffers};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &all), 0u);
  MDWord size = 0;
  EXPECT_EQ(vogJpgEncoderGetProp(f.enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
  // Column 0, row 2 is where the encoder stands after 6 MCUs, and the count asks for nothing. The
  // refusal is thus due to the finished file and not to the position or the count.
  VOG_JpgMCURequest after = {VOG_JPG_LAYER_COEF, 0, 0, 2, &f.buffers};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &after), VOG_JPG_ERR_PARAM);
}

// The stream layer takes MCUs from the source's own scan, so the encoder's frame has to agree with
// the source's. Setting a quality replaces the quantisation tables taken from the source, and
// coefficients made for the old tables would then decode to wrong values.
TEST(TranscodeWrite, StreamLayerNeedsTheSourceFrame) {
  Fixture f;
  MLong quality = 50;
  ASSERT_EQ(vogJpgEncoderSetProp(f.enc, VX_JPG_ENCODER_PROP_QUALITY, &quality, 4), 0u);
  // A stream-layer read of 0 MCUs with no buffers moves the decoder to the given column and row.
  // The tests do this before the decoder serves as the source of a write, because the write checks
  // where the source stands.
  VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
  ASSERT_EQ(vogJpgDecoderReadMCUs(f.pipe.dec, &position), 0u);
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 6, 0, 0, f.pipe.dec};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &req), VOG_JPG_ERR_UNSUPPORTED);
}

// A source standing at another MCU than the encoder is refused.
TEST(TranscodeWrite, StreamSourceElsewhere) {
  Fixture f;
  // The decoder is put at column 1 while the encoder is at column 0. Accepting this would shift
  // the picture by one MCU, so the request fails before even the headers are written.
  VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 1, 0, nullptr};
  ASSERT_EQ(vogJpgDecoderReadMCUs(f.pipe.dec, &position), 0u);
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 6, 0, 0, f.pipe.dec};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &req), VOG_JPG_ERR_BAD_DATA);
  EXPECT_EQ(MStreamGetSize(f.pipe.out), 0);
}

// SUBSAMPLING on a transcoding encoder keeps its tables: an 8-block MCU
// (2x2 luma, 1x2 chroma) turns to the transposed 8-block shape, and a
// change of the component count is refused.
TEST(TranscodeWrite, SubsamplingKeepsTablesAndShape) {
  const Bytes source = MakeJpeg(64, 32, VOG_JPG_SAMPLING_YUV420);
  Bytes eight = source;
  for (const enctest::Segment& s : enctest::ParseSegments(source)) {
    // Offsets 14 and 17 are the sampling bytes of the second and third components, and 0x12 means
    // 1 across and 2 down. With 2x2 luma that makes 4 + 2 + 2 = 8 blocks per MCU. The scan data no
    // longer fits this header, which does no harm here because the test encodes new pixels and
    // leaves the source's scan unread.
    if (s.marker == 0xC0) eight[s.offset + 14] = eight[s.offset + 17] = 0x12;
  }
  Pipe pipe(eight);
  ASSERT_EQ(pipe.code, 0u);
  VOG_JpgEncoderHandle enc = nullptr;
  ASSERT_EQ(vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, pipe.out, 0), 0u);
  MLong grey = VOG_JPG_SAMPLING_GRAY;
  EXPECT_EQ(vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_SUBSAMPLING, &grey, 4), VOG_JPG_ERR_PARAM);
  MLong vertical = VOG_JPG_SAMPLING_YUV422V;
  ASSERT_EQ(vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_SUBSAMPLING, &vertical, 4), 0u);
  const enctest::Planes p = enctest::MakePicture(64, 32, VOG_JPG_SAMPLING_YUV422V, 4);
  enctest::RawInput in = enctest::PackYCbCr(p, 3);
  VOG_JpgMCUBuffers buffers = {in.planes, in.pitches};
  // The MCU stays 16x16 instead of the 8x16 that this sampling has with 4 blocks, so a 64x32
  // picture is 4 MCUs across and 2 down.
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, 4 * 2, 0, 0, &buffers};
  ASSERT_EQ(vogJpgEncoderWriteMCUs(enc, &req), 0u);
  MDWord size = 0;
  ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
  vogJpgEncoderDestroy(enc);
  const Bytes out = pipe.Output();
  Pipe check(out);
  ASSERT_EQ(check.code, 0u);
  // The starting values are ones the checks below do not accept, so a property call that fails
  // cannot pass for a right answer.
  MDWord mcu[2] = {0, 0}, blocks = 0, sampling = 9;
  vogJpgDecoderGetProp(check.dec, VX_JPG_DECODER_PROP_MCU_SIZE, mcu, sizeof mcu);
  vogJpgDecoderGetProp(check.dec, VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, &blocks, 4);
  vogJpgDecoderGetProp(check.dec, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, 4);
  EXPECT_EQ(mcu[0], 16u);
  EXPECT_EQ(mcu[1], 16u);
  EXPECT_EQ(blocks, 8u);
  EXPECT_EQ(sampling, VOG_JPG_SAMPLING_YUV422V);
  // The source's quantisation tables went out unchanged.
  Bytes dqt_in, dqt_out;
  // Whole segments are collected, headers included, so the comparison also covers the table
  // identifiers and the order in which the tables are written.
  for (const enctest::Segment& s : enctest::ParseSegments(eight)) {
    if (s.marker == 0xDB)
      dqt_in.insert(dqt_in.end(), eight.begin() + static_cast<long>(s.offset),
                    eight.begin() + static_cast<long>(s.offset + s.length));
  }
  for (const enctest::Segment& s : enctest::ParseSegments(out)) {
    if (s.marker == 0xDB)
      dqt_out.insert(dqt_out.end(), out.begin() + static_cast<long>(s.offset),
                     out.begin() + static_cast<long>(s.offset + s.length));
  }
  EXPECT_EQ(dqt_in, dqt_out);
}

// ROTATE_DQT toggles: two quarter turns give the tables back.
TEST(TranscodeWrite, RotateQuantTablesToggles) {
  Fixture f;
  // Each quarter turn transposes the tables, and transposing twice restores them. The stream layer
  // below is the proof: it is accepted only if the encoder's tables match the source's again. The
  // refused angle of 45 in between must not have toggled anything.
  for (MLong angle : {90L, 270L}) ASSERT_EQ(vogJpgEncoderSetProp(f.enc, VX_JPG_ENCODER_PROP_ROTATE_DQT, &angle, 4), 0u);
  MLong bad = 45;
  EXPECT_EQ(vogJpgEncoderSetProp(f.enc, VX_JPG_ENCODER_PROP_ROTATE_DQT, &bad, 4), VOG_JPG_ERR_PARAM);
  VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
  ASSERT_EQ(vogJpgDecoderReadMCUs(f.pipe.dec, &position), 0u);
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 6, 0, 0, f.pipe.dec};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(f.enc, &req), 0u);
  MLong angle = 90;
  // By now the tables have gone out with the headers, so a valid angle is refused too.
  EXPECT_EQ(vogJpgEncoderSetProp(f.enc, VX_JPG_ENCODER_PROP_ROTATE_DQT, &angle, 4), VOG_JPG_ERR_PARAM);
}

// Layer 2 through an encoder made from a pixel encoder equals that
// encoder's Scanlines file, for every raw type the layer binds.
TEST(TranscodeWrite, YCbCrLayerEqualsScanlines) {
  const struct {
    uint32_t raw, sampling;
  } cases[] = {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {7, 1}, {7, 0}, {11, 2}, {21, 0}, {22, 0}};
  const int32_t w = 56, h = 40;
  for (const auto& c : cases) {
    SCOPED_TRACE("raw type " + std::to_string(c.raw) + " sampling " + std::to_string(c.sampling));
    // Raw type 7 is packed from a picture of sampling 1 even when the file is to have sampling 0.
    // In that case the encoder has to reduce the chroma itself, and both ways of feeding it must
    // do so alike.
    const enctest::Planes p = enctest::MakePicture(w, h, c.sampling == 4 ? 4 : (c.raw == 7 ? 1 : c.sampling), 5);
    enctest::RawInput in = enctest::PackYCbCr(p, c.raw);
    enctest::Sink pixels, mcus;
    VOG_JpgEncoderHandle pixel = enctest::CreateOnSink(&pixels, w, h, c.raw, c.sampling);
    ASSERT_NE(pixel, nullptr);
    VOG_JpgEncoderHandle copy = nullptr;
    // The copy takes over the pixel encoder's settings but writes to a sink of its own, so the
    // same picture can go through both paths and the files be compared byte for byte.
    ASSERT_EQ(vogJpgEncoderCreateFromEncoder(&copy, pixel, &mcus, 0), 0u);
    MLong start = 0, lines = h;
    ASSERT_EQ(vogJpgEncoderScanlines(pixel, in.planes, in.pitches, &start, &lines), 0u);
    // The MCU counts start from 16x16 and are corrected for samplings with smaller MCUs. For
    // 56x40, sampling 0 gives 4 x 3 = 12 MCUs, sampling 1 gives 4 x 5 = 20, sampling 2 gives 7 x 3
    // = 21, and samplings 3 and 4 give 7 x 5 = 35. Both divisions round up, since a partial MCU at
    // an edge is coded as well.
    MDWord mcu_rows = (h + 15) / 16;
    MDWord per_row = (w + 15) / 16;
    if (c.sampling == 4 || c.sampling == 3) mcu_rows = (h + 7) / 8;
    if (c.sampling == 4 || c.sampling == 3 || c.sampling == 2) per_row = (w + 7) / 8;
    if (c.sampling == 1) mcu_rows = (h + 7) / 8;
    VOG_JpgMCUBuffers buffers = {in.planes, in.pitches};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, static_cast<MLong>(per_row * mcu_rows), 0, 0, &buffers};
    EXPECT_EQ(vogJpgEncoderWriteMCUs(copy, &req), 0u);
    MDWord size = 0;
    vogJpgEncoderGetProp(pixel, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
    vogJpgEncoderGetProp(copy, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
    vogJpgEncoderDestroy(copy);
    vogJpgEncoderDestroy(pixel);
    EXPECT_EQ(mcus.data, pixels.data);
  }
}

// Requests of 1 and 7 MCUs over planar 4:2:0: each request's buffers hold
// its first row from its first MCU and later rows from column 0.
TEST(TranscodeWrite, YCbCrLayerInShortRequests) {
  const int32_t w = 72, h = 40;  // 5 x 3 MCUs, partial on both edges
  const enctest::Planes p = enctest::MakePicture(w, h, 0, 9);
  enctest::RawInput in = enctest::PackYCbCr(p, 1);
  enctest::Sink whole;
  VOG_JpgEncoderHandle pixel = enctest::CreateOnSink(&whole, w, h, 1, 0);
  MLong start = 0, lines = h;
  ASSERT_EQ(vogJpgEncoderScanlines(pixel, in.planes, in.pitches, &start, &lines), 0u);
  // A run of 1 makes 15 requests. A run of 7 makes three, of 7, 7 and 1 MCUs, whose first MCUs are
  // at columns 0, 2 and 4, so requests both start and end in the middle of a row.
  for (MLong run : {1L, 7L}) {
    SCOPED_TRACE(run);
    enctest::Sink parts;
    VOG_JpgEncoderHandle copy = nullptr;
    ASSERT_EQ(vogJpgEncoderCreateFromEncoder(&copy, pixel, &parts, 0), 0u);
    const int32_t per_row = 5, total = 15;
    for (int32_t first = 0; first < total; first += static_cast<int32_t>(run)) {
      const int32_t count = std::min<int32_t>(static_cast<int32_t>(run), total - first);
      // Request buffers: MCU k of the run at (relative row, column).
      std::vector<uint8_t> planes[3];
      MByte* ptr[3];
      MLong pitch[3];
      for (int c = 0; c < 3; ++c) {
        const int32_t mw = c ? 8 : 16, mh = c ? 8 : 16;
        const int32_t pw = c ? p.chroma_width() : p.width, ph = c ? p.chroma_height() : p.height;
        pitch[c] = per_row * mw;
        // Three MCU rows are enough for a run of 7 from whatever column: from column 4 it would
        // take 1, 5 and 1 MCUs. Samples outside the picture stay 0, and since the files must be
        // equal, the encoder has to extend the edges itself and not code these zeros.
        planes[c].assign(static_cast<size_t>(pitch[c]) * mh * 3, 0);
        for (int32_t k = 0; k < count; ++k) {
          const int32_t mcu = first + k, col = mcu % per_row, row = mcu / per_row;
          // For the second request of a run of 7, `first` is 7, which is column 2 of row 1. MCU 7
          // then goes to relative row 0, column 0, and MCU 10, the first of the next picture row,
          // to relative row 1, column 0.
          const int32_t rel_row = row - first / per_row;
          const int32_t rel_col = rel_row == 0 ? col - first % per_row : col;
          // The bounds on the picture's height and width stop the copy inside the source planes.
          // The last column of luma MCUs starts at 64 and has 8 of its 16 samples in a picture 72
          // wide.
          for (int32_t y = 0; y < mh && row * mh + y < ph; ++y) {
            for (int32_t x = 0; x < mw && col * mw + x < pw; ++x) {
              const uint8_t* src = c == 0 ? p.y.data() : c == 1 ? p.cb.data() : p.cr.data();
              planes[c][static_cast<size_t>(rel_row * mh + y) * pitch[c] + rel_col * mw + x] =
                  src[static_cast<size_t>(row * mh + y) * pw + col * mw + x];
            }
          }
        }
        ptr[c] = planes[c].data();
      }
      VOG_JpgMCUBuffers buffers = {ptr, pitch};
      VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, count, static_cast<MDWord>(first % per_row),
                               static_cast<MDWord>(first / per_row), &buffers};
      ASSERT_EQ(vogJpgEncoderWriteMCUs(copy, &req), 0u);
    }
    MDWord size = 0;
    vogJpgEncoderGetProp(copy, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
    vogJpgEncoderDestroy(copy);
    // The reference file is finished in the first pass, and the EOI byte at its end keeps the
    // second pass from finishing it again. The encoder itself is kept, because the next pass makes
    // its copy from it.
    if (whole.data.empty() || whole.data.back() != 0xD9) {
      vogJpgEncoderGetProp(pixel, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
    }
    EXPECT_EQ(parts.data, whole.data);
  }
  vogJpgEncoderDestroy(pixel);
}

// Layer 3 (RGB565, one MCU converted at a time) equals Scanlines.
TEST(TranscodeWrite, RgbLayerEqualsScanlines) {
  const int32_t w = 50, h = 34;
  std::vector<uint8_t> pixels(static_cast<size_t>(2 * w) * h);
  uint32_t state = 7;
  for (uint8_t& b : pixels) {
    // A linear congruential generator, with unsigned arithmetic that wraps by definition. The
    // samples come from the top byte, as the low bits of such a generator repeat after short
    // periods.
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  MByte* planes[3] = {pixels.data(), nullptr, nullptr};
  MLong pitches[3] = {2 * w, 0, 0};
  enctest::Sink rows, mcus;
  VOG_JpgEncoderHandle pixel = enctest::CreateOnSink(&rows, w, h, 23, 0);
  ASSERT_NE(pixel, nullptr);
  VOG_JpgEncoderHandle copy = nullptr;
  ASSERT_EQ(vogJpgEncoderCreateFromEncoder(&copy, pixel, &mcus, 0), 0u);
  MLong start = 0, lines = h;
  ASSERT_EQ(vogJpgEncoderScanlines(pixel, planes, pitches, &start, &lines), 0u);
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  // This encoder's raw type is RGB, so the YCbCr layer is refused. The refusal must not advance
  // the copy, or the full request from column 0, row 0 below would fail.
  VOG_JpgMCURequest wrong = {VOG_JPG_LAYER_YCBCR, 1, 0, 0, &buffers};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(copy, &wrong), VOG_JPG_ERR_UNSUPPORTED);
  // 50x34 pixels in MCUs of 16x16 are 4 across and 3 down, with partial MCUs at the right and
  // bottom edges.
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_RGB, 4 * 3, 0, 0, &buffers};
  EXPECT_EQ(vogJpgEncoderWriteMCUs(copy, &req), 0u);
  MDWord size = 0;
  vogJpgEncoderGetProp(pixel, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
  vogJpgEncoderGetProp(copy, VX_JPG_ENCODER_PROP_FINISH, &size, 4);
  vogJpgEncoderDestroy(copy);
  vogJpgEncoderDestroy(pixel);
  EXPECT_EQ(mcus.data, rows.data);
}

// The block turns: the formula on a block of distinct values, and every
// variant bit for bit the portable one (extreme values included).
TEST(TranscodeTurn, BlockTurnsAndTheirVariants) {
  int16_t in[64], out[64];
  // Counting from 1 avoids a zero, whose sign could not be checked.
  for (int k = 0; k < 64; ++k) in[k] = static_cast<int16_t>(k + 1);
  for (int angle : {90, 180, 270}) {
    zul::jpeg::enc::TurnBlockPortable(in, angle, out);
    for (int u = 0; u < 8; ++u) {
      for (int v = 0; v < 8; ++v) {
        // A quarter turn transposes the block and flips the sign of the odd columns (90) or odd
        // rows (270); a half turn keeps the places and flips where row plus column is odd. For u =
        // 0, v = 1, an angle of 90 gives -in[8] = -9, 180 gives -in[1] = -2, and 270 gives in[8] =
        // 9.
        const int odd = angle == 90 ? v & 1 : angle == 270 ? u & 1 : (u + v) & 1;
        const int source = angle == 180 ? 8 * u + v : 8 * v + u;
        EXPECT_EQ(out[8 * u + v], (odd ? -1 : 1) * in[source]) << angle << " " << u << "," << v;
      }
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  uint32_t state = 99;
  for (int trial = 0; trial < 200; ++trial) {
    for (int16_t& c : in) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<int16_t>(state >> 16);
    }
    // The negative of INT16_MIN does not fit in 16 bits, so this is where two implementations
    // could differ. The position moves with the trial, and 200 trials put it in each of the 64
    // places at least three times.
    in[trial % 64] = INT16_MIN;
    for (int angle : {90, 180, 270}) {
      int16_t simd[64];
      zul::jpeg::enc::TurnBlockPortable(in, angle, out);
      zul::jpeg::enc::sse2::TurnBlock(in, angle, simd);
      EXPECT_EQ(0, std::memcmp(out, simd, sizeof out)) << angle;
    }
  }
#endif
}

// ---- Index ----

Bytes DecoderIndex(const Bytes& jpeg, MDWord interval, bool budget, MDWord bytes) {
  HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
  VOG_JpgDecoderParam param = {};
  param.hStream = in;
  param.dwIndexInterval = budget ? 0 : interval;
  VOG_JPGDECODER dec = nullptr;
  Bytes out;
  // The order of the calls matters: the memory size has to be set before the index is built, and
  // the index built before it is fetched. If one of them fails, the rest are skipped and the
  // result is empty, which no recorded index can equal.
  if (vogJpgDecoderCreate(&dec, &param) == VOG_JPG_OK) {
    MDWord unused = 0;
    VOG_JpgIndexMemory block = {0, nullptr};
    if ((!budget || vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &bytes, 4) == VOG_JPG_OK) &&
        vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_BUILD_INDEX, &unused, 0) == VOG_JPG_OK &&
        vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_INDEX, &block, sizeof block) == VOG_JPG_OK) {
      const auto* b = static_cast<const uint8_t*>(block.pMemory);
      // The block is copied while the decoder that provided it still exists.
      out.assign(b, b + block.dwSize);
    }
    vogJpgDecoderDestroy(dec);
  }
  MStreamClose(in);
  return out;
}

// Table mode 1 codes the source again with its own tables, so the output must be the source byte
// for byte. Only then can the index recorded while writing be compared with one that a decoder
// builds by reading the finished file.
TEST(TranscodeIndex, EqualsTheBlockTheDecoderBuilds) {
  const struct {
    const char* name;
    int32_t restart;
    MDWord interval;
    bool budget;
    MDWord bytes;
  } cases[] = {
      {"interval 1", 0, 1, false, 0},   {"interval 3", 0, 3, false, 0},  {"interval 4", 0, 4, false, 0},
      {"memory size 0", 0, 0, true, 0}, {"tiny budget", 0, 0, true, 40}, {"restart 8", 8, 3, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes source = MakeJpeg(200, 160, VOG_JPG_SAMPLING_YUV420, c.restart);
    Pipe pipe(source);
    VOG_JpgEncoderHandle enc = nullptr;
    ASSERT_EQ(vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, pipe.out, 1), 0u);
    // The encoder takes either an interval or a memory size. DecoderIndex is given the same choice
    // further down, so that both sides place their entries by the same rule.
    MDWord value = c.budget ? c.bytes : c.interval;
    ASSERT_EQ(vogJpgEncoderSetProp(
                  enc, c.budget ? VX_JPG_ENCODER_PROP_INDEX_MEMSIZE : VX_JPG_ENCODER_PROP_INDEX_INTERVAL, &value, 4),
              0u);
    VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
    ASSERT_EQ(vogJpgDecoderReadMCUs(pipe.dec, &position), 0u);
    // 200x160 is 13 x 10 MCUs. This request writes 129 of them and leaves the one at column 12,
    // row 9, which shows whether an index can be fetched too early.
    VOG_JpgMCURequest most = {VOG_JPG_LAYER_STREAM, 13 * 10 - 1, 0, 0, pipe.dec};
    ASSERT_EQ(vogJpgEncoderWriteMCUs(enc, &most), 0u);
    VOG_JpgEncoderIndex index = {nullptr, 0};
    // With an entry at every MCU the last one is still missing.
    if (!c.budget && c.interval == 1) {
      EXPECT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_INDEX, &index, sizeof index), VOG_JPG_ERR_NO_INDEX);
    }
    VOG_JpgMCURequest last = {VOG_JPG_LAYER_STREAM, 1, 12, 9, pipe.dec};
    ASSERT_EQ(vogJpgEncoderWriteMCUs(enc, &last), 0u);
    ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_INDEX, &index, sizeof index), 0u);
    const auto* b = static_cast<const uint8_t*>(index.pMemory);
    // Copied out here because the encoder is destroyed before the comparison.
    const Bytes ours(b, b + index.dwSize);
    MDWord size = 0;
    ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
    vogJpgEncoderDestroy(enc);
    const Bytes file = pipe.Output();
    EXPECT_EQ(file, source);
    EXPECT_EQ(ours, DecoderIndex(file, c.interval, c.budget, c.bytes));
    if (c.budget && c.bytes == 0) {
      // 16 bytes plus ten entries of 10 bytes make 116.
      EXPECT_EQ(ours.size(), 16u + 10u * (4u + 2u * 3u));  // one entry per MCU row
    }
  }
}

// The source re-coded with its own tables, an index of `interval` recorded
// (0: none) and `extra` bytes of an APP9 segment in front.
Bytes Recoded(const Bytes& source, MDWord interval, size_t extra, Bytes* index) {
  Pipe pipe(source);
  Bytes app;
  if (extra) {
    // The length field counts itself but not the marker, hence `extra` + 2: for 2000 bytes it is
    // 2002, or 0x07 0xD2. The whole segment is `extra` + 4 bytes long.
    app = {0xFF, 0xE9, static_cast<uint8_t>((extra + 2) >> 8), static_cast<uint8_t>(extra + 2)};
    app.resize(extra + 4, 0x33);
  }
  zul::jpeg::TransformOptions o;
  o.table_mode = 1;
  o.index_interval = interval;
  o.app_data = app.empty() ? nullptr : app.data();
  o.app_data_size = static_cast<uint32_t>(app.size());
  // The lambda captures nothing and reaches the caller's vector through the user pointer, so
  // `index` must be set in the options before the transform runs. It copies the block, which the
  // vector then owns.
  o.index_sink = [](const uint8_t* block, uint32_t size, void* user) {
    static_cast<Bytes*>(user)->assign(block, block + size);
  };
  o.index_user = index;
  zul::jpeg::TransformReport report;
  // An empty result stands for any failure, of the decoder or of the transform.
  if (pipe.code || zul::jpeg::LosslessTransform(pipe.dec, pipe.out, o, &report) != 0) return {};
  return pipe.Output();
}

// MCU (x, y)'s coefficients through a decoder with the index loaded.
std::vector<int16_t> McuThroughIndex(VOG_JPGDECODER dec, MDWord x, MDWord y, size_t blocks) {
  std::vector<int16_t> coef(blocks * 64);
  MByte* planes[3] = {reinterpret_cast<MByte*>(coef.data()), nullptr, nullptr};
  MLong pitches[3] = {static_cast<MLong>(coef.size()), 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_COEF, 1, x, y, &buffers};
  EXPECT_EQ(vogJpgDecoderReadMCUs(dec, &req), 0u);
  return coef;
}

// The block the encoder recorded serves a decoder of its file, and of the
// file with 2000 more bytes of metadata in front of the scan.
TEST(TranscodeIndex, LoadsIntoDecodersOfTheFile) {
  const Bytes source = MakeJpeg(200, 160, VOG_JPG_SAMPLING_YUV420);
  Bytes index, unused;
  const Bytes file = Recoded(source, 3, 0, &index);
  const Bytes longer = Recoded(source, 0, 2000, &unused);
  ASSERT_FALSE(index.empty());
  // The scan of the longer file starts 1986 bytes later than that of the file the index was
  // recorded on. The block must work for both, so loading it cannot rest on the scan standing at
  // the same place in the file.
  ASSERT_EQ(longer.size(), file.size() + 2004 - 18);  // the APP9 segment replaces JFIF APP0
  // Every MCU decoded in order, as the reference.
  std::vector<std::vector<int16_t>> all;
  {
    Pipe pipe(file);
    for (MDWord y = 0; y < 10; ++y) {
      for (MDWord x = 0; x < 13; ++x) all.push_back(McuThroughIndex(pipe.dec, x, y, 6));
    }
  }
  for (const Bytes* target : {&file, &longer}) {
    Pipe pipe(*target);
    VOG_JpgIndexMemory block = {static_cast<MDWord>(index.size()), index.data()};
    ASSERT_EQ(vogJpgDecoderSetProp(pipe.dec, VX_JPG_DECODER_PROP_INDEX, &block, sizeof block), 0u);
    // The visits jump both forwards and backwards. MCU (7, 5) is number 5 * 13 + 7 = 72 of the
    // reference, and the third visit goes back from number 129 to number 26.
    const MDWord visits[][2] = {{7, 5}, {12, 9}, {0, 2}, {4, 8}, {11, 0}, {3, 3}};
    for (const auto& v : visits) {
      EXPECT_EQ(McuThroughIndex(pipe.dec, v[0], v[1], 6), all[v[1] * 13 + v[0]]) << v[0] << "," << v[1];
    }
  }
}

// ---- Appending ----

// An attachable file of our own (no restart markers).
Bytes Attachable(int32_t w, int32_t h, uint32_t seed, int32_t quality = 85) {
  const Bytes plain = MakeJpeg(w, h, VOG_JPG_SAMPLING_YUV420, 0, quality, seed);
  Pipe pipe(plain);
  zul::jpeg::TransformOptions o;
  // With its own tables kept, two files of the same size and quality have the same quantisation,
  // which appending demands. A failure gives an empty vector, so callers can assert on the result
  // before reading the record at its end.
  o.table_mode = 1;
  o.attachable = true;
  zul::jpeg::TransformReport report;
  if (pipe.code || zul::jpeg::LosslessTransform(pipe.dec, pipe.out, o, &report) != 0) return {};
  return pipe.Output();
}

// Least significant byte first. The top byte is widened to unsigned before its shift, because 0x80
// shifted left by 24 does not fit in an int.
uint32_t Load32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Appends in a buffer with a canary behind first + second bytes; checks
// that a failure leaves the first buffer and its length alone.
uint32_t AppendChecked(const Bytes& first, const Bytes& second, bool keep, Bytes* result) {
  // The space for the joined file is exactly the two lengths together, and the 8 bytes after it
  // must still be 0x5A when the call returns. The second file is handed over as a copy, so the
  // caller's bytes can be used again in later cases.
  Bytes buffer(first.size() + second.size() + 8, 0x5A);
  std::memcpy(buffer.data(), first.data(), first.size());
  Bytes other = second;
  MDWord length = static_cast<MDWord>(first.size());
  const uint32_t rc =
      vogJpgEncoderAttachStream(buffer.data(), &length, keep, other.data(), static_cast<MDWord>(other.size()));
  for (size_t i = first.size() + second.size(); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x5A);
  // On failure `result` is not touched, and the part of the buffer between the first file and the
  // canary is not checked; the promise covers the first file's bytes and its length.
  if (rc) {
    EXPECT_EQ(length, first.size());
    EXPECT_EQ(0, std::memcmp(buffer.data(), first.data(), first.size()));
  } else {
    buffer.resize(length);
    *result = buffer;
  }
  return rc;
}

TEST(TranscodeAppend, HostilePairsByCheck) {
  const Bytes a = Attachable(48, 32, 1);
  const Bytes b = Attachable(48, 32, 2);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  // An attachable file ends in a 4-byte word holding the size of the record just before it. Going
  // back from the end by the word and then by that size gives the record's first byte, which is
  // also the end of the JPEG proper.
  const size_t record_a = a.size() - 4 - Load32(&a[a.size() - 4]);
  const size_t record_b = b.size() - 4 - Load32(&b[b.size() - 4]);
  auto patched = [](Bytes x, size_t at, uint32_t v) {
    Store32(&x[at], v);
    return x;
  };
  // The word 24 bytes into the record is the position of the first MCU in bits from the start of
  // the file, so dividing by 8 gives its byte.
  const uint32_t s_b = Load32(&b[record_b + 24]);
  Bytes unstuffed = b;
  // The search starts in the byte after the one where the first MCU begins and stops short of the
  // EOI in the last two bytes before the record. It wants two neighbouring bytes that are not 0xFF
  // and turns them into 0xFF 0x12, where scan data would need 0xFF 0x00.
  for (size_t i = s_b / 8 + 1; i + 1 < record_b - 2; ++i) {
    if (unstuffed[i] != 0xFF && unstuffed[i + 1] != 0xFF) {
      unstuffed[i] = 0xFF;
      unstuffed[i + 1] = 0x12;
      break;
    }
  }
  const struct {
    const char* name;
    Bytes first, second;
    uint32_t expected;
  } cases[] = {
      {"shorter than 38 bytes", Bytes(a.begin(), a.begin() + 37), b, VOG_JPG_ERR_BAD_DATA},
      {"size word below 32", patched(a, a.size() - 4, 31), b, VOG_JPG_ERR_BAD_DATA},
      {"size word past the buffer", a, patched(b, b.size() - 4, static_cast<uint32_t>(b.size())), VOG_JPG_ERR_BAD_DATA},
      {"size word of no block count", patched(a, a.size() - 4, 32 + 100), b, VOG_JPG_ERR_BAD_DATA},
      {"record size disagrees", patched(a, record_a, 32 + 128 * 5), b, VOG_JPG_ERR_BAD_DATA},
      {"blocks disagree", a, patched(b, record_b + 4, 5), VOG_JPG_ERR_BAD_DATA},
      {"no EOI before the record", patched(a, record_a - 4, 0), b, VOG_JPG_ERR_BAD_DATA},
      {"first MCU incomplete", patched(a, record_a + 8, 1), b, VOG_JPG_ERR_BAD_DATA},
      {"second MCU position in the header", a, patched(b, record_b + 24, 64), VOG_JPG_ERR_BAD_DATA},
      {"first MCU after the end", a, patched(b, record_b + 24, Load32(&b[record_b + 28]) + 1), VOG_JPG_ERR_BAD_DATA},
      {"end past EOI", patched(a, record_a + 28, static_cast<uint32_t>(8 * record_a)), b, VOG_JPG_ERR_BAD_DATA},
      {"0xFF without stuffing", a, unstuffed, VOG_JPG_ERR_BAD_DATA},
      {"another width", a, Attachable(64, 32, 2), VOG_JPG_ERR_BAD_DATA},
      {"other quantisation", a, Attachable(48, 32, 2, 60), VOG_JPG_ERR_BAD_DATA},
      {"a plain pair", a, b, VOG_JPG_OK},
  };
  // The table's sizes follow the form 32 + 128 * blocks, so 132 fits no block count and 672 would
  // mean 5 blocks. The patch at record_a - 4 clears four bytes, the last two being the EOI. The
  // final case is the unpatched pair, which shows that the other refusals come from the patches.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes joined;
    EXPECT_EQ(AppendChecked(c.first, c.second, false, &joined), c.expected);
  }
  Bytes first = a;
  MDWord length = static_cast<MDWord>(first.size());
  EXPECT_EQ(vogJpgEncoderAttachStream(nullptr, &length, 0, first.data(), 40), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderAttachStream(first.data(), nullptr, 0, first.data(), 40), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderAttachStream(first.data(), &length, 0, nullptr, 40), VOG_JPG_ERR_PARAM);
  // The first length plus 0xFFFFFFFF does not fit in 32 bits, so the size has to be refused before
  // it is used to reach the second file's end.
  EXPECT_EQ(vogJpgEncoderAttachStream(first.data(), &length, 0, first.data(), 0xFFFFFFFFu), VOG_JPG_ERR_PARAM);
}

// A chain of three, the height rewritten as the tool does: our decoder
// reads the three pictures stacked.
TEST(TranscodeAppend, ChainDecodesStacked) {
  const Bytes parts[3] = {Attachable(48, 32, 1), Attachable(48, 32, 2), Attachable(48, 32, 3)};
  Bytes two, three;
  // The first join asks to keep the record, because its result is the first file of the next join
  // and needs one at its end. The last join lets it go.
  ASSERT_EQ(AppendChecked(parts[0], parts[1], true, &two), 0u);
  ASSERT_EQ(AppendChecked(two, parts[2], false, &three), 0u);
  // Height field of the frame header.
  for (const enctest::Segment& s : enctest::ParseSegments(three)) {
    // Appending leaves the first picture's height of 32 in the frame header. Offset 6 is the low
    // byte of that field, and 96 = 3 * 32 fits in it.
    if (s.marker == 0xC0) three[s.offset + 6] = 96;
  }
  auto luma = [](const Bytes& jpeg, int32_t rows) {
    HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(jpeg.data()), static_cast<MLong>(jpeg.size()));
    VOG_JpgDecoderParam param = {};
    param.hStream = in;
    VOG_JPGDECODER dec = nullptr;
    std::vector<uint8_t> y(48 * rows), u(24 * rows / 2), v(24 * rows / 2);
    if (vogJpgDecoderCreate(&dec, &param) == VOG_JPG_OK) {
      MByte* planes[3] = {y.data(), u.data(), v.data()};
      MLong pitches[3] = {48, 24, 24};
      MLong lines = rows;
      EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), 0u);
      vogJpgDecoderDestroy(dec);
    }
    MStreamClose(in);
    y.insert(y.end(), u.begin(), u.end());
    return y;
  };
  const std::vector<uint8_t> all = luma(three, 96);
  for (int i = 0; i < 3; ++i) {
    // Each part is 32 rows high, two whole MCU rows, so the seams fall on MCU boundaries and the
    // rows of part i start at 48 * 32 * i in the stacked picture. The luma must be equal to the
    // byte, as no coefficient has been coded anew with other tables.
    const std::vector<uint8_t> one = luma(parts[i], 32);
    EXPECT_EQ(0, std::memcmp(all.data() + 48 * 32 * i, one.data(), 48 * 32)) << "part " << i;
  }
  // No restart markers while attaching.
  for (size_t i = 0; i + 1 < three.size(); ++i) {
    EXPECT_FALSE(three[i] == 0xFF && three[i + 1] >= 0xD0 && three[i + 1] <= 0xD7);
  }
}

// The append step on an encoder that has written the first image's MCUs:
// the second image's rows follow.
TEST(TranscodeAppend, InternalStepAfterTheFirstImage) {
  const Bytes first = MakeJpeg(48, 32, VOG_JPG_SAMPLING_YUV420, 0, 85, 1);
  const Bytes second = Attachable(48, 32, 2);
  // This step takes the offset of the record instead of the size of the whole file, so the record
  // is located here as AttachStream callers do not need to.
  const size_t record = second.size() - 4 - Load32(&second[second.size() - 4]);
  Pipe pipe(first);
  VOG_JpgEncoderHandle enc = nullptr;
  ASSERT_EQ(vogJpgEncoderCreateFromDecoder(&enc, pipe.dec, pipe.out, 1), 0u);
  Bytes copy = second;
  // Nothing has been written yet, so there is no first image for the second to follow.
  EXPECT_EQ(vogJpgEncoderAttachStreamInternal(enc, copy.data(), static_cast<MDWord>(record)), VOG_JPG_ERR_PARAM);
  VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
  ASSERT_EQ(vogJpgDecoderReadMCUs(pipe.dec, &position), 0u);
  VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 6, 0, 0, pipe.dec};
  ASSERT_EQ(vogJpgEncoderWriteMCUs(enc, &req), 0u);
  // One byte less than the record's offset points at no valid record. The refusal must leave the
  // encoder as it was, because the same call with the right offset has to succeed next.
  EXPECT_EQ(vogJpgEncoderAttachStreamInternal(enc, copy.data(), static_cast<MDWord>(record - 1)), VOG_JPG_ERR_BAD_DATA);
  ASSERT_EQ(vogJpgEncoderAttachStreamInternal(enc, copy.data(), static_cast<MDWord>(record)), 0u);
  MDWord size = 0;
  ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
  vogJpgEncoderDestroy(enc);
  Bytes joined = pipe.Output();
  for (const enctest::Segment& s : enctest::ParseSegments(joined)) {
    if (s.marker == 0xC0) joined[s.offset + 6] = 64;
  }
  Pipe both(joined), top(first), bottom(second);
  // The chroma planes are shared by the three decodes and overwritten each time, as the comparison
  // below uses the luma alone.
  std::vector<uint8_t> y(48 * 64), u(24 * 32), v(24 * 32);
  MByte* planes[3] = {y.data(), u.data(), v.data()};
  MLong pitches[3] = {48, 24, 24};
  MLong lines = 64;
  ASSERT_EQ(vogJpgDecoderScanlines(both.dec, planes, pitches, nullptr, &lines), 0u);
  std::vector<uint8_t> y1(48 * 32), y2(48 * 32);
  MByte* p1[3] = {y1.data(), u.data(), v.data()};
  MByte* p2[3] = {y2.data(), u.data(), v.data()};
  lines = 32;
  ASSERT_EQ(vogJpgDecoderScanlines(top.dec, p1, pitches, nullptr, &lines), 0u);
  // The line count is passed by pointer and may have been changed by the call before, so it is set
  // again for each decode.
  lines = 32;
  ASSERT_EQ(vogJpgDecoderScanlines(bottom.dec, p2, pitches, nullptr, &lines), 0u);
  EXPECT_EQ(0, std::memcmp(y.data(), y1.data(), y1.size()));
  EXPECT_EQ(0, std::memcmp(y.data() + y1.size(), y2.data(), y2.size()));
}

// Every byte flip and every cut of the last 600 bytes of the pair: a code
// or success, never a fault (the sanitizer builds run this too).
TEST(TranscodeAppend, FlipsAndCutsOfThePair) {
  const Bytes a = Attachable(48, 32, 1);
  const Bytes b = Attachable(48, 32, 2);
  Bytes joined;
  // Flips go backwards from the end, so the first four hit the size word and the following ones
  // the record. XOR with a non-zero value changes the byte for certain. The return codes are
  // ignored on purpose: the checks are those in AppendChecked, for the canary and for an untouched
  // first file after a failure.
  for (size_t n = 0; n < 600 && n < b.size(); ++n) {
    Bytes flipped = b;
    flipped[b.size() - 1 - n] ^= 0x5C;
    AppendChecked(a, flipped, n & 1, &joined);
    Bytes first = a;
    // The remainder keeps the index inside the first file should it be shorter than 600 bytes.
    first[a.size() - 1 - n % a.size()] ^= 0xA3;
    AppendChecked(first, b, false, &joined);
    AppendChecked(a, Bytes(b.begin(), b.end() - static_cast<long>(n)), false, &joined);
  }
}

// ---- Ownership and allocation ----

TEST(TranscodeOwnership, BothDestroyOrders) {
  const Bytes source = MakeJpeg(48, 32, VOG_JPG_SAMPLING_YUV420);
  // The handles are managed by hand here because a Pipe would destroy the decoder again in its
  // destructor.
  for (bool decoder_first : {false, true}) {
    HMSTREAM in = MStreamOpenFromMemoryBlock(const_cast<uint8_t*>(source.data()), static_cast<MLong>(source.size()));
    HMSTREAM out = MStreamOpenFromMemoryBlock(nullptr, 0);
    VOG_JpgDecoderParam param = {};
    param.hStream = in;
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), 0u);
    VOG_JpgEncoderHandle enc = nullptr, second = nullptr;
    ASSERT_EQ(vogJpgEncoderCreateFromDecoder(&enc, dec, out, 1), 0u);
    ASSERT_EQ(vogJpgEncoderCreateFromEncoder(&second, enc, out, 1), 0u);
    VOG_JpgMCURequest position = {VOG_JPG_LAYER_STREAM, 0, 0, 0, nullptr};
    ASSERT_EQ(vogJpgDecoderReadMCUs(dec, &position), 0u);
    // Only 3 of the 6 MCUs are written, so the first encoder's file is still open when the
    // destruction starts.
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_STREAM, 3, 0, 0, dec};
    ASSERT_EQ(vogJpgEncoderWriteMCUs(enc, &req), 0u);
    if (decoder_first) {
      // Both encoders go with the decoder; the first finishes its file.
      EXPECT_EQ(vogJpgDecoderDestroy(dec), 0u);
      Bytes written(static_cast<size_t>(MStreamGetSize(out)));
      MStreamSeek(out, STREAM_SEEK_BEGIN, 0);
      MStreamRead(out, written.data(), static_cast<MLong>(written.size()));
      ASSERT_GE(written.size(), 2u);
      EXPECT_EQ(written[written.size() - 1], 0xD9);
    } else {
      EXPECT_EQ(vogJpgEncoderDestroy(second), 0u);
      EXPECT_EQ(vogJpgEncoderDestroy(enc), 0u);
      EXPECT_EQ(vogJpgDecoderDestroy(dec), 0u);
    }
    MStreamClose(out);
    MStreamClose(in);
  }
}

struct Budget {
  // `left` is the number of allocations still granted, and `live` the number granted and not yet
  // freed.
  int left;
  int live = 0;
};

MVoid* BudgetAlloc(MDWord size, MVoid* user) {
  auto* b = static_cast<Budget*>(user);
  // The count is tested before it is lowered, so a budget of n grants exactly n allocations and
  // refuses all that follow.
  if (b->left-- <= 0) return nullptr;
  ++b->live;
  return std::malloc(size);
}

MVoid BudgetFree(MVoid* p, MVoid* user) {
  // Counts one release per call, so `live` returns to 0 only if each granted block is freed
  // exactly once.
  --static_cast<Budget*>(user)->live;
  std::free(p);
}

TEST(TranscodeOwnership, AllocationFailuresInTurn) {
  const Bytes source = MakeJpeg(48, 32, VOG_JPG_SAMPLING_YUV420);
  bool succeeded = false;
  // Run n grants n allocations and fails the next one, so the failure moves one step further with
  // each run until the work needs no more than n. The limit of 40 ends the loop if that never
  // happens, and the last check then reports it.
  for (int n = 0; n < 40 && !succeeded; ++n) {
    // Declared outside the inner block because the decoder keeps its address for the memory hooks.
    // The block ends the Pipe's life first, so that the releases made by its destructor are
    // counted before `live` is checked.
    Budget budget{n};
    {
      Pipe pipe(source, BudgetAlloc, BudgetFree, &budget);
      if (pipe.code) {
        EXPECT_EQ(pipe.code, VOG_JPG_ERR_NOMEM);
      } else {
        zul::jpeg::TransformOptions o;
        // Rotation, index and attachable record are all switched on so that the allocations each
        // of them needs are among those made to fail.
        o.angle = 90;
        o.index_interval = 1;
        o.attachable = true;
        zul::jpeg::TransformReport report;
        const uint32_t rc = zul::jpeg::LosslessTransform(pipe.dec, pipe.out, o, &report);
        succeeded = rc == 0;
        if (rc) {
          EXPECT_EQ(rc, VOG_JPG_ERR_NOMEM) << "budget " << n;
        }
      }
    }
    EXPECT_EQ(budget.live, 0) << "budget " << n;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
