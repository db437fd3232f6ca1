// File structure and the encoder's rules: header bytes, APP data, restart
// markers, sizes written afterwards, finishing, the output buffer margin,
// sticky stream failures, and the parameter checks.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/jpeg/encoder/encoder_test_support.h"
#include "zul/jpg_encoder.h"
#include "zul/zul_stream.h"

namespace {

using enctest::EncodeOptions;
using enctest::Planes;
using enctest::Sink;

// Gives, for each position in zigzag order, the row-major index of the coefficient, so tables
// stored row by row can be compared with the order a DQT segment uses. For example kZigzag[2] is
// 8, which is row 1, column 0, and kK1[8] is 12.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Annex K tables K.1 and K.2 (what quality 50 must write).
const uint8_t kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                         14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                         18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                         49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Only the top left 4x4 corner of K.2 is stored. The test that reads it fills in 99 for every
// other cell.
const uint8_t kK2Top[4][4] = {{17, 18, 24, 47}, {18, 21, 26, 66}, {24, 26, 56, 99}, {47, 66, 99, 99}};

// A small 4:2:0 picture, I420.
struct Picture {
  // Must stay declared before in: members are initialised in declaration order, and in is packed
  // from the finished planes.
  Planes planes;
  enctest::RawInput in;
  Picture(int32_t w, int32_t h, uint32_t seed = 3)
      : planes(enctest::MakePicture(w, h, 0, seed)), in(enctest::PackYCbCr(planes, 1)) {}
};

// Raw type 1 and sampling 0 go together here. Quality is left at the EncodeOptions default, and
// several tests compare such an encode with one from a bare VOG_JpgEncoderParam, so both defaults
// have to agree.
EncodeOptions I420Options(int32_t w, int32_t h) {
  EncodeOptions o;
  o.raw_type = 1;
  o.sampling = 0;
  o.width = w;
  o.height = h;
  return o;
}

// Bytes of the entropy-coded data: after the SOS segment up to EOI.
std::vector<uint8_t> ScanData(const std::vector<uint8_t>& jpeg) {
  const auto segments = enctest::ParseSegments(jpeg);
  // An empty result means the parse did not end at an SOS segment. A caller comparing against
  // ScanData should therefore also know that the encode it parsed succeeded.
  if (segments.empty() || segments.back().marker != 0xDA || jpeg.size() < 2) return {};
  // offset + length is one past the SOS header, the first entropy-coded byte. The two bytes cut
  // off at the other end are the EOI marker.
  const size_t begin = segments.back().offset + segments.back().length;
  return std::vector<uint8_t>(jpeg.begin() + static_cast<ptrdiff_t>(begin), jpeg.end() - 2);
}

TEST(EncoderFile, HeaderBytesOfASmallImage) {
  Picture pic(17, 9);
  EncodeOptions o = I420Options(17, 9);
  o.quality = 50;
  o.restart = 3;
  const auto r = enctest::Encode(o, pic.in.planes, pic.in.pitches, 9);
  // The results are OR-ed so that one check covers all four calls: a single non-zero code makes
  // the sum of bits non-zero.
  ASSERT_EQ(r.create | r.rows | r.finish | r.destroy, 0u);
  const auto seg = enctest::ParseSegments(r.jpeg);
  // The position of each marker matters as much as its presence, because the checks below address
  // segments by these indexes: 1 is APP0, 2 and 3 the DQTs, 4 the SOF, 5 to 8 the DHTs, 9 the DRI
  // and 10 the SOS. The DRI is there only because restart is 3.
  const std::vector<uint8_t> order = {0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDD, 0xDA};
  ASSERT_EQ(seg.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(seg[i].marker, order[i]) << i;
  // Returns the whole segment including its FF xx marker, so byte 4 is the first one after the two
  // length bytes.
  auto bytes = [&](size_t i) {
    return std::vector<uint8_t>(r.jpeg.begin() + static_cast<ptrdiff_t>(seg[i].offset),
                                r.jpeg.begin() + static_cast<ptrdiff_t>(seg[i].offset + seg[i].length));
  };
  EXPECT_EQ(bytes(1), (std::vector<uint8_t>{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00,
                                            0x00, 0x01, 0x00, 0x01, 0x00, 0x00}));
  const auto dqt0 = bytes(2);
  const auto dqt1 = bytes(3);
  // 69 is 2 marker bytes, 2 length bytes, 1 byte for precision and table id, and 64 entries of one
  // byte each.
  ASSERT_EQ(dqt0.size(), 69u);
  EXPECT_EQ(dqt0[4], 0x00);
  EXPECT_EQ(dqt1[4], 0x01);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(dqt0[5 + k], kK1[kZigzag[k]]) << k;
  for (int k = 0; k < 64; ++k) {
    const int n = kZigzag[k];
    // n / 8 is the row and n % 8 the column. At k = 9, n is 24, so row 3, column 0 gives 47; at k
    // = 10, n is 32, row 4, which is outside the corner and gives 99.
    const uint8_t want = (n / 8 < 4 && n % 8 < 4) ? kK2Top[n / 8][n % 8] : 99;
    EXPECT_EQ(dqt1[5 + k], want) << k;
  }
  // The frame header carries the true size, height 9 before width 17 (0x11), not the size padded
  // to whole 16x16 MCUs. 0x22 gives luma 2x2 sampling with table 0; both chroma components are 1x1
  // with table 1.
  EXPECT_EQ(bytes(4), (std::vector<uint8_t>{0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x09, 0x00, 0x11, 0x03, 0x01, 0x22,
                                            0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01}));
  // DHT: DC 0, AC 0, DC 1, AC 1 with 12, 162, 12 and 162 symbols.
  const uint8_t classes[4] = {0x00, 0x10, 0x01, 0x11};
  // Each sum is marker, length field, class and id byte, 16 code counts and the symbols: 33 bytes
  // for a DC table and 183 for an AC table.
  const size_t lengths[4] = {2 + 2 + 1 + 16 + 12, 2 + 2 + 1 + 16 + 162, 2 + 2 + 1 + 16 + 12, 2 + 2 + 1 + 16 + 162};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seg[5 + i].length, lengths[i]) << i;
    EXPECT_EQ(bytes(5 + i)[4], classes[i]) << i;
  }
  EXPECT_EQ(bytes(9), (std::vector<uint8_t>{0xFF, 0xDD, 0x00, 0x04, 0x00, 0x03}));
  EXPECT_EQ(bytes(10), (std::vector<uint8_t>{0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00,
                                             0x3F, 0x00}));
  // Stops the test here if the output is too short, since the next line indexes two bytes back
  // from the end.
  ASSERT_GE(r.jpeg.size(), 2u);
  EXPECT_EQ(r.jpeg[r.jpeg.size() - 2], 0xFF);
  EXPECT_EQ(r.jpeg.back(), 0xD9);
}

TEST(EncoderFile, GreyImageHasOneComponentAndOneTableSet) {
  Planes p = enctest::MakePicture(8, 8, 4);
  const auto in = enctest::PackYCbCr(p, 0);
  EncodeOptions o;
  o.raw_type = 0;
  o.width = o.height = 8;
  const auto r = enctest::Encode(o, in.planes, in.pitches, 8);
  ASSERT_EQ(r.create | r.rows | r.finish, 0u);
  std::vector<uint8_t> markers;
  for (const auto& s : enctest::ParseSegments(r.jpeg)) markers.push_back(s.marker);
  // Compared with a colour file, the second DQT and the second DC/AC pair must be gone, and no DRI
  // appears because no restart interval was set.
  EXPECT_EQ(markers, (std::vector<uint8_t>{0xD8, 0xE0, 0xDB, 0xC0, 0xC4, 0xC4, 0xDA}));
}

TEST(EncoderFile, RestartMarkersCountUpAndResetPredictors) {
  // 9 MCUs of a flat picture, interval 1: markers D0..D7, D0 between them,
  // and every MCU codes the same bits because each starts from predictor 0.
  Planes p = enctest::MakePicture(144, 16, 0);
  // Flat planes give every MCU the same coefficients, so the DC predictor is the only thing that
  // could make their bits differ. If it were not reset, every MCU after the first would code a DC
  // difference of 0 instead of the full value.
  std::fill(p.y.begin(), p.y.end(), 200);
  std::fill(p.cb.begin(), p.cb.end(), 90);
  std::fill(p.cr.begin(), p.cr.end(), 160);
  const auto in = enctest::PackYCbCr(p, 1);
  EncodeOptions o = I420Options(144, 16);
  o.restart = 1;
  const auto r = enctest::Encode(o, in.planes, in.pitches, 16);
  ASSERT_EQ(r.create | r.rows | r.finish, 0u);
  const auto scan = ScanData(r.jpeg);
  std::vector<std::vector<uint8_t>> pieces(1);
  std::vector<uint8_t> markers;
  for (size_t i = 0; i < scan.size(); ++i) {
    // Only FF followed by D0 to D7 splits the data. An FF followed by a stuffed 00 belongs to the
    // coded bits and stays in its piece.
    if (scan[i] == 0xFF && i + 1 < scan.size() && scan[i + 1] >= 0xD0 && scan[i + 1] <= 0xD7) {
      markers.push_back(scan[i + 1]);
      pieces.emplace_back();
      // Skips the second marker byte; the loop's own increment then moves past it, so neither
      // marker byte lands in a piece.
      ++i;
      continue;
    }
    pieces.back().push_back(scan[i]);
  }
  // 144 pixels make 9 MCUs of 16 in one row, with a marker between neighbours and none after the
  // last, so 8 markers.
  EXPECT_EQ(markers, (std::vector<uint8_t>{0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}));
  ASSERT_EQ(pieces.size(), 9u);
  for (size_t i = 1; i < pieces.size(); ++i) EXPECT_EQ(pieces[i], pieces[0]) << i;

  o.restart = 0;
  const auto plain = enctest::Encode(o, in.planes, in.pitches, 16);
  for (const auto& s : enctest::ParseSegments(plain.jpeg)) EXPECT_NE(s.marker, 0xDD);
}

TEST(EncoderFile, AppDataReplacesTheJfifSegment) {
  Picture pic(16, 16);
  Sink sink;
  VOG_JpgEncoderParam param = {};
  param.hStream = &sink;
  param.fnStreamIO = enctest::SinkIO;
  param.lWidth = param.lHeight = 16;
  param.dwRawType = 1;
  VOG_JpgEncoderHandle enc = nullptr;
  ASSERT_EQ(vogJpgEncoderCreate(&enc, &param), 0u);
  // The caller supplies a complete segment with marker and length. The length 8 counts its own two
  // bytes and the six after them, but not the marker, so the array has 10 bytes.
  uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00};
  ASSERT_EQ(vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_APP_DATA, app1, sizeof app1), 0u);
  app1[4] = 'X';  // the encoder keeps its own copy
  MLong start = 0, lines = 16;
  ASSERT_EQ(vogJpgEncoderScanlines(enc, pic.in.planes, pic.in.pitches, &start, &lines), 0u);
  // There is no finish call here, so destroying the encoder has to complete the output before the
  // sink is inspected.
  EXPECT_EQ(vogJpgEncoderDestroy(enc), 0u);
  ASSERT_GT(sink.data.size(), 14u);
  const std::vector<uint8_t> head(sink.data.begin(), sink.data.begin() + 12);
  EXPECT_EQ(head, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x08, 'E', 'x', 'i', 'f', 0x00, 0x00}));
  // SOI takes 2 bytes and the APP1 segment 10, so the next marker starts at byte 12. A DQT there
  // proves that no JFIF segment was written as well.
  EXPECT_EQ(sink.data[12], 0xFF);
  EXPECT_EQ(sink.data[13], 0xDB);
}

// Encoder over a sink, driven by hand.
struct Session {
  // The encoder holds the address of this member, so a Session must stay where it was built.
  // Copying one would also leave two owners of the same handle.
  Sink sink;
  VOG_JpgEncoderHandle enc = nullptr;
  uint32_t create = 0;
  // Takes the parameters by value so the stream fields can be filled in without touching the
  // caller's copy. The result is kept in create for the test to check, because a constructor
  // cannot return it.
  explicit Session(VOG_JpgEncoderParam param) {
    param.hStream = &sink;
    param.fnStreamIO = enctest::SinkIO;
    create = vogJpgEncoderCreate(&enc, &param);
  }
  // Runs before the members are destroyed, so the sink is still alive if the encoder writes its
  // last bytes here. enc is null after a failed creation or after Destroy().
  ~Session() {
    if (enc) vogJpgEncoderDestroy(enc);
  }
  // start and lines are local copies whose addresses go to the encoder, which may change them; the
  // changed line count reaches the test only through done. The plane pointers passed are the same
  // whatever start is.
  uint32_t Rows(const enctest::RawInput& in, MLong start, MLong lines, MLong* done = nullptr) {
    MByte* planes[3] = {in.planes[0], in.planes[1], in.planes[2]};
    MLong pitches[3] = {in.pitches[0], in.pitches[1], in.pitches[2]};
    const uint32_t r = vogJpgEncoderScanlines(enc, planes, pitches, &start, &lines);
    if (done) *done = lines;
    return r;
  }
  uint32_t Finish(MDWord* size) { return vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, size, 4); }
  uint32_t Destroy() {
    const uint32_t r = vogJpgEncoderDestroy(enc);
    // Clearing the handle keeps the destructor from destroying the encoder a second time.
    enc = nullptr;
    return r;
  }
  int SofHeight() const {
    for (const auto& s : enctest::ParseSegments(sink.data)) {
      // The height follows the marker (2 bytes), the length (2) and the precision (1), high byte
      // first: 0x00 0x14 at offsets 5 and 6 gives 20.
      if (s.marker == 0xC0) return (sink.data[s.offset + 5] << 8) | sink.data[s.offset + 6];
    }
    return -1;
  }
};

// Everything not set here stays zero. A height of 0 means the height is unknown and is counted
// from the rows passed in.
VOG_JpgEncoderParam I420Param(MLong w, MLong h) {
  VOG_JpgEncoderParam p = {};
  p.lWidth = w;
  p.lHeight = h;
  p.dwRawType = 1;
  return p;
}

TEST(EncoderFile, FinishingTwiceGivesOneEoiAndDestroyAddsNothing) {
  Picture pic(32, 32);
  Session s(I420Param(32, 32));
  ASSERT_EQ(s.create, 0u);
  ASSERT_EQ(s.Rows(pic.in, 0, 32), 0u);
  MDWord first = 0, second = 0;
  ASSERT_EQ(s.Finish(&first), 0u);
  ASSERT_EQ(s.Finish(&second), 0u);
  EXPECT_EQ(first, second);
  // The reported size has to match what the stream received, so finishing must have emptied the
  // output buffer.
  EXPECT_EQ(first, s.sink.data.size());
  ASSERT_EQ(s.Destroy(), 0u);
  EXPECT_EQ(first, s.sink.data.size());
  size_t eoi = 0;
  // Counting the raw byte pair works because an FF inside entropy-coded data is followed by a
  // stuffed 00 and cannot look like an EOI.
  for (size_t i = 0; i + 1 < s.sink.data.size(); ++i) eoi += s.sink.data[i] == 0xFF && s.sink.data[i + 1] == 0xD9;
  EXPECT_EQ(eoi, 1u);
}

TEST(EncoderFile, UnknownHeightIsCountedIntoTheFrameHeader) {
  Picture pic(16, 32);
  struct Case {
    const char* name;
    bool finish;  // finish before destroy, or destroy alone
  };
  // Both ways of ending must patch the height, because a caller may skip the finish call.
  for (const Case& c : {Case{"finish", true}, Case{"destroy", false}}) {
    Session s(I420Param(16, 0));
    ASSERT_EQ(s.create, 0u);
    ASSERT_EQ(s.Rows(pic.in, 0, 16), 0u) << c.name;
    ASSERT_EQ(s.Rows(pic.in, 16, 16), 0u) << c.name;
    if (c.finish) {
      MDWord size = 0;
      ASSERT_EQ(s.Finish(&size), 0u);
      // The copy taken right after finishing already carries the height.
      EXPECT_EQ(s.SofHeight(), 32) << c.name;
    }
    EXPECT_EQ(s.Destroy(), 0u);
    EXPECT_EQ(s.SofHeight(), 32) << c.name;
  }
  // A call that ends inside an MCU row ends the image there.
  Session s(I420Param(16, 0));
  // 20 rows are one full MCU row plus 4 rows. The recorded height must be the 20 rows given, not
  // the 32 rows that the two coded MCU rows cover.
  ASSERT_EQ(s.Rows(pic.in, 0, 20), 0u);
  EXPECT_EQ(s.Destroy(), 0u);
  EXPECT_EQ(s.SofHeight(), 20);
}

TEST(EncoderFile, RewriteSizeChangesTheFrameHeaderInPlace) {
  Picture pic(16, 16);
  for (MDWord buffer : {0u, 16u}) {  // header in the buffer / already in the stream
    VOG_JpgEncoderParam p = I420Param(16, 16);
    // With 16 bytes the frame header has already left the buffer when the size changes, so it must
    // be patched in the stream itself; 0 selects the default buffer size.
    p.dwDstIOBuffSize = buffer;
    Session s(p);
    ASSERT_EQ(s.Rows(pic.in, 0, 16), 0u);
    VOG_JpgEncoderSize size = {300, 200};
    ASSERT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_REWRITE_SIZE, &size, sizeof size), 0u);
    MDWord n = 0;
    ASSERT_EQ(s.Finish(&n), 0u);
    EXPECT_EQ(s.SofHeight(), 200);
    // Also shows that patching in the middle of the stream did not disturb where the following
    // bytes went or how they were counted.
    EXPECT_EQ(n, s.sink.data.size()) << buffer;
  }
  // Before any header there is nothing to rewrite.
  Session s(I420Param(16, 16));
  VOG_JpgEncoderSize size = {300, 200};
  EXPECT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_REWRITE_SIZE, &size, sizeof size), VOG_JPG_ERR_PARAM);
}

TEST(EncoderFile, QualityChangeRewritesHeadersWrittenAtCreation) {
  Picture pic(16, 16);
  VOG_JpgEncoderParam p = I420Param(16, 16);
  p.bWriteHeaderAtCreate = 1;
  Session s(p);
  ASSERT_EQ(s.create, 0u);
  const size_t header_size = s.sink.data.size();
  // The headers of a colour file without DRI add up to 623 bytes: 2 for SOI, 18 for APP0, 138 for
  // two DQTs, 19 for SOF, 432 for four DHTs and 14 for SOS. So 600 is passed only if all the
  // tables were written at creation.
  ASSERT_GT(header_size, 600u);
  MLong q = 50;
  ASSERT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4), 0u);
  // New tables have the same length as the old ones, which is what makes overwriting possible. A
  // larger size here would mean a second set of headers had been appended.
  EXPECT_EQ(s.sink.data.size(), header_size);  // rewritten over the old ones
  ASSERT_EQ(s.Rows(pic.in, 0, 16), 0u);
  q = 60;  // after the first MCU the tables are fixed
  EXPECT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4), VOG_JPG_ERR_PARAM);
  MDWord size = 0;
  ASSERT_EQ(s.Finish(&size), 0u);
  // Same bytes as a plain encode at quality 50.
  EncodeOptions o = I420Options(16, 16);
  o.quality = 50;
  EXPECT_EQ(s.sink.data, enctest::Encode(o, pic.in.planes, pic.in.pitches, 16).jpeg);
}

TEST(EncoderFile, RowsInSeveralCallsGiveTheSameFile) {
  Picture pic(40, 40);
  const EncodeOptions one = I420Options(40, 40);
  const auto whole = enctest::Encode(one, pic.in.planes, pic.in.pitches, 40);
  ASSERT_EQ(whole.rows, 0u);
  // 40 rows are two full MCU rows and a last one of 8. Every call but the last ends on a multiple
  // of 16; in the second split, 100 rows are asked for when only 8 are left.
  for (const std::vector<int32_t>& calls : {std::vector<int32_t>{32, 8}, std::vector<int32_t>{16, 16, 100}}) {
    EncodeOptions o = one;
    o.calls = calls;  // the last call asks for more than is left: clamped
    const auto split = enctest::Encode(o, pic.in.planes, pic.in.pitches, 40);
    EXPECT_EQ(split.rows, 0u);
    EXPECT_EQ(split.jpeg, whole.jpeg);
  }
  // A call that ends inside an MCU row closes the image.
  Session s(I420Param(40, 0));
  ASSERT_EQ(s.Rows(pic.in, 0, 20), 0u);
  // The 20 rows of the first call ended inside the second MCU row, which fixed the counted height,
  // so rows that would follow on are refused.
  EXPECT_EQ(s.Rows(pic.in, 20, 20), VOG_JPG_ERR_PARAM);
  // The clamped count is written back; after the last row nothing is coded.
  Session k(I420Param(40, 40));
  MLong done = 0;
  ASSERT_EQ(k.Rows(pic.in, 0, 48, &done), 0u);
  EXPECT_EQ(done, 40);
  // With a known height, a call after the last row succeeds and reports 0 lines. A loop that feeds
  // rows must therefore look at the count and not only at the return code.
  ASSERT_EQ(k.Rows(pic.in, 40, 8, &done), 0u);
  EXPECT_EQ(done, 0);
  MDWord size = 0;
  ASSERT_EQ(k.Finish(&size), 0u);
  const size_t finished = k.sink.data.size();
  // Even after finishing, extra rows are accepted and ignored when the height was given at
  // creation. The byte count on the next line shows that nothing is added behind the EOI.
  EXPECT_EQ(k.Rows(pic.in, 0, 8), 0u);
  EXPECT_EQ(k.sink.data.size(), finished);
  // With a counted height, rows after the trailer are refused.
  Session u(I420Param(40, 0));
  ASSERT_EQ(u.Rows(pic.in, 0, 16), 0u);
  ASSERT_EQ(u.Finish(&size), 0u);
  EXPECT_EQ(u.Rows(pic.in, 16, 16), VOG_JPG_ERR_PARAM);
}

TEST(EncoderFile, OutputBufferSizeDoesNotChangeTheBytes) {
  // Noisy content at quality 100 makes blocks far larger than a small
  // buffer; the writer's margin must absorb them (run under AddressSanitizer).
  Planes p = enctest::MakePicture(64, 48, 0, 9);
  // The multiplication and the cut to 8 bits make neighbouring pixels differ strongly, so at
  // quality 100 many coefficients survive and the blocks get long.
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = static_cast<uint8_t>((i * 7919u) >> 3);
  const auto in = enctest::PackYCbCr(p, 1);
  EncodeOptions o = I420Options(64, 48);
  o.quality = 100;
  o.restart = 2;
  std::vector<uint8_t> reference;
  // 4096 comes first because the first result becomes the reference. The small sizes then force
  // writes in the middle of blocks, headers and restart markers.
  for (uint32_t size : {4096u, 1u, 7u, 129u}) {
    o.buffer_size = size;
    const auto r = enctest::Encode(o, in.planes, in.pitches, 48);
    ASSERT_EQ(r.create | r.rows | r.finish, 0u) << size;
    if (reference.empty()) {
      reference = r.jpeg;
      continue;
    }
    EXPECT_EQ(r.jpeg, reference) << size;
  }
}

TEST(EncoderFile, StreamFailureIsStickyAndNeverSuccess) {
  Picture pic(48, 32);
  EncodeOptions o = I420Options(48, 32);
  o.buffer_size = 64;
  const auto full = enctest::Encode(o, pic.in.planes, pic.in.pitches, 32);
  ASSERT_EQ(full.finish, 0u);
  // Starts at 0, where not even the first byte is taken. Steps are finer below 700, which covers
  // the 623 header bytes, and coarser through the coded data.
  for (size_t limit = 0; limit < full.jpeg.size(); limit += (limit < 700 ? 37 : 113)) {
    o.sink_limit = limit;
    const auto r = enctest::Encode(o, pic.in.planes, pic.in.pitches, 32);
    const std::string what = "limit " + std::to_string(limit);
    EXPECT_EQ(r.finish, VOG_JPG_ERR_STREAM) << what;
    EXPECT_EQ(r.size, limit) << what;  // only the bytes the stream took
    // Once a write fell short, every later call reports it.
    if (r.rows) {
      EXPECT_EQ(r.rows, VOG_JPG_ERR_STREAM) << what;
    }
    EXPECT_EQ(r.destroy, VOG_JPG_ERR_STREAM) << what;
  }
  // A failure while the rows are coded is reported by that call and by
  // every later one.
  VOG_JpgEncoderParam p = I420Param(48, 32);
  p.dwDstIOBuffSize = 64;
  Session s(p);
  // 700 leaves room for the 623 header bytes and a little coded data, so the failure falls inside
  // the first rows call and not in the headers.
  s.sink.limit = 700;
  EXPECT_EQ(s.Rows(pic.in, 0, 16), VOG_JPG_ERR_STREAM);
  EXPECT_EQ(s.Rows(pic.in, 16, 16), VOG_JPG_ERR_STREAM);
  MDWord size = 0;
  EXPECT_EQ(s.Finish(&size), VOG_JPG_ERR_STREAM);
  // A failed finish still fills in the size, with the bytes that arrived before the failure.
  EXPECT_EQ(size, 700u);
}

TEST(EncoderFile, PlatformMemoryStreamHoldsTheSameFile) {
  Picture pic(32, 16);
  const auto via_sink = enctest::Encode(I420Options(32, 16), pic.in.planes, pic.in.pitches, 16);
  HMSTREAM stream = MStreamOpenFromMemoryBlock(nullptr, 0);
  ASSERT_NE(stream, nullptr);
  VOG_JpgEncoderParam p = I420Param(32, 16);
  // fnStreamIO stays null, so hStream is used as a platform stream handle instead of being passed
  // to a callback.
  p.hStream = stream;
  VOG_JpgEncoderHandle enc = nullptr;
  ASSERT_EQ(vogJpgEncoderCreate(&enc, &p), 0u);
  // Sets the default value explicitly; the bytes must still equal those of an encode that never
  // set a quality.
  MLong q = 85, start = 0, lines = 16;
  vogJpgEncoderSetProp(enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4);
  ASSERT_EQ(vogJpgEncoderScanlines(enc, pic.in.planes, pic.in.pitches, &start, &lines), 0u);
  MDWord size = 0;
  ASSERT_EQ(vogJpgEncoderGetProp(enc, VX_JPG_ENCODER_PROP_FINISH, &size, 4), 0u);
  EXPECT_EQ(vogJpgEncoderDestroy(enc), 0u);
  std::vector<uint8_t> bytes(size);
  // Writing left the position behind the last byte, so it has to go back to 0 before reading.
  MStreamSeek(stream, 0, 0);
  EXPECT_EQ(MStreamRead(stream, bytes.data(), static_cast<MLong>(size)), static_cast<MLong>(size));
  MStreamClose(stream);
  EXPECT_EQ(bytes, via_sink.jpeg);
}

TEST(EncoderFile, CreationChecksItsParameters) {
  Sink sink;
  struct Case {
    const char* name;
    MLong w, h;
    MDWord raw, sampling, buffer;
    bool stream;
    uint32_t want;
  };
  // Limits are tested on both sides: 65535 is the largest size a 16-bit frame header field holds,
  // and a buffer of 16 << 20 = 16777216 bytes is accepted while one byte more is not. Errors
  // differ too: a valid layout that cannot be coded gives VOG_JPG_ERR_UNSUPPORTED, a bad value
  // VOG_JPG_ERR_PARAM.
  const Case cases[] = {
      {"ok", 16, 16, 1, 0, 0, true, 0},
      {"width 0", 0, 16, 1, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"width 65536", 65536, 16, 1, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"width 65535", 65535, 16, 1, 0, 0, true, 0},
      {"height -1", 16, -1, 1, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"height 65536", 16, 65536, 1, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"height unknown", 16, 0, 1, 0, 0, true, 0},
      {"raw type 24", 16, 16, 24, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"no stream", 16, 16, 1, 0, 0, false, VOG_JPG_ERR_PARAM},
      {"buffer 16 MiB", 16, 16, 1, 0, 16u << 20, true, 0},
      {"buffer over 16 MiB", 16, 16, 1, 0, (16u << 20) + 1, true, VOG_JPG_ERR_PARAM},
      {"rgb sampling 5", 16, 16, 16, 5, 0, true, VOG_JPG_ERR_PARAM},
      {"yuv other", 16, 16, 18, 0, 0, true, VOG_JPG_ERR_PARAM},
      {"rgb565 4:4:4", 16, 16, 23, 3, 0, true, VOG_JPG_ERR_UNSUPPORTED},
      {"yuyv odd width", 15, 16, 7, 1, 0, true, VOG_JPG_ERR_PARAM},
      {"yuyv sampling 3 becomes 4:2:2", 16, 16, 7, 3, 0, true, 0},
      {"row chroma odd height", 16, 15, 11, 0, 0, true, VOG_JPG_ERR_PARAM},
  };
  for (const Case& c : cases) {
    VOG_JpgEncoderParam p = {};
    p.hStream = c.stream ? &sink : nullptr;
    p.fnStreamIO = nullptr;
    p.lWidth = c.w;
    p.lHeight = c.h;
    p.dwRawType = c.raw;
    p.dwSamplingType = c.sampling;
    p.dwDstIOBuffSize = c.buffer;
    // Starts from a non-null dummy so that the check below can tell whether a failed creation
    // really resets the handle to null.
    VOG_JpgEncoderHandle enc = reinterpret_cast<VOG_JpgEncoderHandle>(1);
    EXPECT_EQ(vogJpgEncoderCreate(&enc, &p), c.want) << c.name;
    if (c.want) {
      EXPECT_EQ(enc, nullptr) << c.name;
    }
    if (enc) vogJpgEncoderDestroy(enc);
  }
  VOG_JpgEncoderParam p = {};
  VOG_JpgEncoderHandle enc = nullptr;
  EXPECT_EQ(vogJpgEncoderCreate(nullptr, &p), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderCreate(&enc, nullptr), VOG_JPG_ERR_PARAM);
}

TEST(EncoderFile, PropertiesCheckSizesValuesAndTiming) {
  Picture pic(16, 16);
  Session s(I420Param(16, 16));
  ASSERT_EQ(s.create, 0u);
  MLong v = 0;
  struct Case {
    const char* name;
    MDWord id;
    MLong value;
    MDWord size;
    uint32_t want;
  };
  // All entries act on one encoder in order, so accepted values stay set. Thumb scale and quality
  // mode are therefore switched back to 0 by a later entry. Unknown ids, and get-only ids in a set
  // call, are ignored with result 0 and not refused.
  const Case before[] = {
      {"thumb scale 3", VX_JPG_ENCODER_PROP_THUMB_SCALE, 3, 4, VOG_JPG_ERR_PARAM},
      {"thumb scale 4", VX_JPG_ENCODER_PROP_THUMB_SCALE, 4, 4, 0},
      {"thumb scale off", VX_JPG_ENCODER_PROP_THUMB_SCALE, 0, 4, 0},
      {"thumb scale size", VX_JPG_ENCODER_PROP_THUMB_SCALE, 2, 2, VOG_JPG_ERR_PARAM},
      {"quality mode 2", VX_JPG_ENCODER_PROP_QUALITY_MODE, 2, 4, VOG_JPG_ERR_PARAM},
      {"quality mode 1", VX_JPG_ENCODER_PROP_QUALITY_MODE, 1, 4, 0},
      {"quality mode 0", VX_JPG_ENCODER_PROP_QUALITY_MODE, 0, 4, 0},
      {"restart 65536", VX_JPG_ENCODER_PROP_RESTART_INTERVAL, 65536, 4, VOG_JPG_ERR_PARAM},
      {"subsampling 4:2:2 for I420", VX_JPG_ENCODER_PROP_SUBSAMPLING, 1, 4, VOG_JPG_ERR_PARAM},
      {"subsampling 4:2:0", VX_JPG_ENCODER_PROP_SUBSAMPLING, 0, 4, 0},
      {"subsampling 5", VX_JPG_ENCODER_PROP_SUBSAMPLING, 5, 4, VOG_JPG_ERR_PARAM},
      {"buffer 0", VX_JPG_ENCODER_PROP_BUFFER_SIZE, 0, 4, VOG_JPG_ERR_PARAM},
      {"buffer 100", VX_JPG_ENCODER_PROP_BUFFER_SIZE, 100, 4, 0},
      {"rotate 45", VX_JPG_ENCODER_PROP_ROTATE_DQT, 45, 4, VOG_JPG_ERR_PARAM},
      {"rotate 180", VX_JPG_ENCODER_PROP_ROTATE_DQT, 180, 4, 0},
      {"index interval", VX_JPG_ENCODER_PROP_INDEX_INTERVAL, 4, 4, 0},
      {"index memsize", VX_JPG_ENCODER_PROP_INDEX_MEMSIZE, 0, 4, 0},
      {"attacher size", VX_JPG_ENCODER_PROP_ATTACHER, 1, 8, VOG_JPG_ERR_PARAM},
      {"unknown id", 0x2099, 1, 1, 0},
      {"set of a get-only id", VX_JPG_ENCODER_PROP_INDEX, 1, 1, 0},
  };
  for (const Case& c : before) {
    v = c.value;
    EXPECT_EQ(vogJpgEncoderSetProp(s.enc, c.id, &v, c.size), c.want) << c.name;
  }
  EXPECT_EQ(vogJpgEncoderSetProp(nullptr, VX_JPG_ENCODER_PROP_QUALITY, &v, 4), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_QUALITY, nullptr, 4), VOG_JPG_ERR_PARAM);
  VOG_JpgEncoderIndex index = {};
  // An interval of 4 was accepted above, but no MCU has been coded yet, so there is no index to
  // return.
  EXPECT_EQ(vogJpgEncoderGetProp(s.enc, VX_JPG_ENCODER_PROP_INDEX, &index, sizeof index), VOG_JPG_ERR_NO_INDEX);
  MLong q = 0;
  EXPECT_EQ(vogJpgEncoderGetProp(s.enc, VX_JPG_ENCODER_PROP_QUALITY, &q, 4), 0u);
  EXPECT_EQ(q, 85);

  ASSERT_EQ(s.Rows(pic.in, 0, 16), 0u);
  // Once the headers are out, what they describe is fixed; what no header
  // describes is fixed from the first MCU.
  const Case after[] = {
      {"quality", VX_JPG_ENCODER_PROP_QUALITY, 50, 4, VOG_JPG_ERR_PARAM},
      {"same quality", VX_JPG_ENCODER_PROP_QUALITY, 85, 4, 0},
      {"restart", VX_JPG_ENCODER_PROP_RESTART_INTERVAL, 4, 4, VOG_JPG_ERR_PARAM},
      {"subsampling", VX_JPG_ENCODER_PROP_SUBSAMPLING, 0, 4, VOG_JPG_ERR_PARAM},
      {"rotate", VX_JPG_ENCODER_PROP_ROTATE_DQT, 90, 4, VOG_JPG_ERR_PARAM},
      {"buffer", VX_JPG_ENCODER_PROP_BUFFER_SIZE, 200, 4, VOG_JPG_ERR_PARAM},
      {"index interval", VX_JPG_ENCODER_PROP_INDEX_INTERVAL, 4, 4, VOG_JPG_ERR_PARAM},
      {"attacher", VX_JPG_ENCODER_PROP_ATTACHER, 1, 4, VOG_JPG_ERR_PARAM},
      {"quality mode", VX_JPG_ENCODER_PROP_QUALITY_MODE, 1, 4, 0},
  };
  for (const Case& c : after) {
    v = c.value;
    EXPECT_EQ(vogJpgEncoderSetProp(s.enc, c.id, &v, c.size), c.want) << c.name;
  }
  VOG_JpgEncoderSize size = {32, 32};
  EXPECT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_IMG_SIZE, &size, sizeof size), VOG_JPG_ERR_PARAM);
}

TEST(EncoderFile, ScanlinesChecksItsArguments) {
  Picture pic(16, 16);
  Session s(I420Param(16, 16));
  MByte* planes[3] = {pic.in.planes[0], pic.in.planes[1], pic.in.planes[2]};
  MLong pitches[3] = {pic.in.pitches[0], pic.in.pitches[1], pic.in.pitches[2]};
  MLong start = 0, lines = 16;
  EXPECT_EQ(vogJpgEncoderScanlines(nullptr, planes, pitches, &start, &lines), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, nullptr, pitches, &start, &lines), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, planes, nullptr, &start, &lines), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, planes, pitches, nullptr, &lines), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, planes, pitches, &start, nullptr), VOG_JPG_ERR_PARAM);
  // Planar 4:2:0 input needs all three planes, so a null one in the middle must be noticed before
  // anything is coded.
  MByte* no_chroma[3] = {planes[0], nullptr, planes[2]};
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, no_chroma, pitches, &start, &lines), VOG_JPG_ERR_PARAM);
  lines = 0;
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, planes, pitches, &start, &lines), VOG_JPG_ERR_PARAM);
  lines = 16;
  start = -1;
  EXPECT_EQ(vogJpgEncoderScanlines(s.enc, planes, pitches, &start, &lines), VOG_JPG_ERR_PARAM);
  // Nothing was written by the refused calls.
  EXPECT_TRUE(s.sink.data.empty());
  // Stream input exists only for transcoding.
  VOG_JpgEncoderParam p = I420Param(16, 16);
  p.dwRawType = 17;
  Session t(p);
  // Raw type 17 passes creation; only the call that would read pixel rows refuses it.
  ASSERT_EQ(t.create, 0u);
  start = 0;
  EXPECT_EQ(vogJpgEncoderScanlines(t.enc, planes, pitches, &start, &lines), VOG_JPG_ERR_UNSUPPORTED);
  // Unknown height: a counted height past 65535 is refused.
  Session u(I420Param(16, 0));
  // 65520 is 4095 full MCU rows of 16, so the image stays open. Another 32 rows would make 65552,
  // more than the 16-bit height field can hold.
  lines = 65520;
  std::vector<uint8_t> tall(16 * 65536);
  // One buffer serves all three planes: luma reads 16 bytes for each of 65520 rows, and chroma, at
  // half the width and height, needs less.
  MByte* tall_planes[3] = {tall.data(), tall.data(), tall.data()};
  MLong tall_pitches[3] = {16, 8, 8};
  ASSERT_EQ(vogJpgEncoderScanlines(u.enc, tall_planes, tall_pitches, &start, &lines), 0u);
  // Both values are set again because the previous call received their addresses and may have
  // changed them.
  start = 0;
  lines = 32;
  EXPECT_EQ(vogJpgEncoderScanlines(u.enc, tall_planes, tall_pitches, &start, &lines), VOG_JPG_ERR_PARAM);
}

}  // namespace

namespace {

TEST(EncoderFile, DefaultScanlinesCodesAnotherImageIntoANewStream) {
  Picture first(32, 16, 1), second(32, 16, 2);
  // A fresh encoder: the new stream gets a whole file.
  {
    // Nothing has been coded yet, so this session's own sink must stay empty while the headers and
    // the EOI go to the other stream.
    Session s(I420Param(32, 16));
    Sink other;
    MLong start = 0, lines = 16;
    ASSERT_EQ(vogJpgEncoderDefaultScanlines(s.enc, second.in.planes, second.in.pitches, &start, &lines, &other), 0u);
    EXPECT_TRUE(s.sink.data.empty());
    EXPECT_EQ(other.data, enctest::Encode(I420Options(32, 16), second.in.planes, second.in.pitches, 16).jpeg);
  }
  // After a finished file: only the entropy-coded data of the new image,
  // from fresh predictors, padded to a byte and without EOI.
  Session s(I420Param(32, 16));
  ASSERT_EQ(s.Rows(first.in, 0, 16), 0u);
  MDWord size = 0;
  ASSERT_EQ(s.Finish(&size), 0u);
  Sink other;
  MLong start = 0, lines = 16;
  ASSERT_EQ(vogJpgEncoderDefaultScanlines(s.enc, second.in.planes, second.in.pitches, &start, &lines, &other), 0u);
  const auto alone = enctest::Encode(I420Options(32, 16), second.in.planes, second.in.pitches, 16);
  EXPECT_EQ(other.data, ScanData(alone.jpeg));
  EXPECT_EQ(s.sink.data.size(), size);  // the first stream is left alone
  // A fresh, valid line count, so that the null stream is the only reason left for the refusal.
  MLong no_lines = 16;
  EXPECT_EQ(vogJpgEncoderDefaultScanlines(s.enc, second.in.planes, second.in.pitches, &start, &no_lines, nullptr),
            VOG_JPG_ERR_PARAM);
}

// user is the vector given in the progress property. A non-zero return asks the encoder to stop;
// the call is recorded before the test of the size, so the 100th call is the one that stops.
MLong ProgressRecorder(MLong percent, MVoid* user) {
  auto* seen = static_cast<std::vector<int>*>(user);
  seen->push_back(static_cast<int>(percent));
  return seen->size() >= 100 ? 1 : 0;  // stops once 100 calls were seen
}

TEST(EncoderFile, ProgressIsReportedPerMcuRowAndCanStop) {
  Picture pic(16, 64);
  Session s(I420Param(16, 64));
  std::vector<int> seen;
  VOG_JpgEncoderProgress progress = {ProgressRecorder, &seen};
  ASSERT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK, &progress, sizeof progress), 0u);
  ASSERT_EQ(s.Rows(pic.in, 0, 32), 0u);
  ASSERT_EQ(s.Rows(pic.in, 32, 32), 0u);
  // 64 rows are 4 MCU rows, so each adds 25 percent of the whole image. Each rows call also ends
  // with a report of 100: 25, 50, 100 for the first and 75, 100, 100 for the second.
  EXPECT_EQ(seen, (std::vector<int>{25, 50, 100, 75, 100, 100}));
  // With 98 entries already there, the first report makes 99 and continues, and the second makes
  // 100 and stops. A final size of exactly 100 shows that no report follows the stop.
  seen.assign(98, 0);  // the next answer that is not 0 stops the coding
  Session t(I420Param(16, 64));
  ASSERT_EQ(vogJpgEncoderSetProp(t.enc, VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK, &progress, sizeof progress), 0u);
  EXPECT_EQ(t.Rows(pic.in, 0, 64), VOG_JPG_ERR_ABORTED);
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(vogJpgEncoderSetProp(t.enc, VX_JPG_ENCODER_PROP_PROGRESS_CALLBACK, &progress, 4), VOG_JPG_ERR_PARAM);
}

TEST(EncoderFile, AppDataOfSizeZeroBringsBackTheJfifSegment) {
  Picture pic(16, 16);
  Session s(I420Param(16, 16));
  uint8_t app1[] = {0xFF, 0xE1, 0x00, 0x04, 0x01, 0x02};
  ASSERT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_APP_DATA, app1, sizeof app1), 0u);
  // Size 0 drops the stored copy even though the pointer is not null.
  ASSERT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_APP_DATA, app1, 0), 0u);
  // The array has only 6 bytes, so the size has to be refused before anything is copied. The
  // comparison at the end also shows that the refused call left the JFIF segment in place.
  EXPECT_EQ(vogJpgEncoderSetProp(s.enc, VX_JPG_ENCODER_PROP_APP_DATA, app1, (16u << 20) + 1), VOG_JPG_ERR_PARAM);
  ASSERT_EQ(s.Rows(pic.in, 0, 16), 0u);
  MDWord size = 0;
  ASSERT_EQ(s.Finish(&size), 0u);
  EXPECT_EQ(s.sink.data, enctest::Encode(I420Options(16, 16), pic.in.planes, pic.in.pitches, 16).jpeg);
}

}  // namespace
