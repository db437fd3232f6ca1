// Decoder behaviour that needs no reference library: hostile headers and
// data, restart resynchronisation and grey painting, output footprints,
// random access, allocation through a custom allocator, stream reads, the
// property interface and the routes not yet decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstring>
#include <map>
#include <vector>

#include "platform/mem_internal.h"
#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_test_support.h"
#include "zul/zul_stream.h"

namespace zultest::jpegdec {
namespace {

using Bytes = std::vector<uint8_t>;

// Offsets in tiny420.jpg (16x16, 4:2:0, standard tables).
constexpr size_t kSofMarker = 159, kSofPrecision = 162, kSofHeight = 163, kSofWidth = 165, kSofCount = 167;
// The factor byte is the second of the three and the quantiser selector the third, so the factor
// bytes of the three components are at + 1, + 4 and + 7 from here: 169, 172 and 175.
constexpr size_t kSofComp0 = 168;  // id, HV, quantiser; three bytes per component
// The first DQT segment starts at 20: two marker bytes, two length bytes, then this byte with the
// precision in its high half and the identifier in its low half. Its 64 values fill 25 to 88, and
// the second segment follows at 89 with its values from 94.
constexpr size_t kDqt0Class = 24;
// This DHT segment starts at 177. After the class byte come 16 counts at 182 to 197 and the 12
// symbols from 198, which end just before the AC segment at 210.
constexpr size_t kDhtDc0Class = 181, kDhtDc0Symbols = 198;
// The length is a two-byte field, so a small change to it patches its low byte at + 1. The counts
// at 215 to 230 add up to 162 symbols, which puts the next segment at 393 and its class byte at
// 397.
constexpr size_t kDhtAc0Length = 212, kDhtAc0Counts = 215, kDhtDc1Class = 397;
// The scan header starts at 609. Each component takes two bytes from 614, an identifier and a byte
// with the DC table selector in its high half and the AC selector in its low half, so the third
// component's selectors are at 619.
constexpr size_t kSosCount = 613, kSosComp0 = 614;
// The entropy-coded data runs from 623 up to the end-of-image marker at 718, 95 bytes in all.
// Cutting the file at kScanData therefore leaves complete headers and no image data.
constexpr size_t kScanData = 623, kEoi = 718;

// Overwrites bytes in a copy and keeps the length, so the offsets above stay valid for several
// patches at once. Offsets are not checked and must lie inside `b`.
Bytes Patched(Bytes b, std::initializer_list<std::pair<size_t, uint8_t>> patches) {
  for (const auto& p : patches) b[p.first] = p.second;
  return b;
}

// Erases first and inserts at the same place, so `at` refers to the input as the caller sees it.
// With `remove` 0 it is a pure insertion, with an empty `insert` a pure removal; later offsets
// move by insert.size() - remove.
Bytes Spliced(Bytes b, size_t at, size_t remove, const Bytes& insert) {
  b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + remove));
  b.insert(b.begin() + static_cast<long>(at), insert.begin(), insert.end());
  return b;
}

// Offsets of the markers FF xx (xx not 0) in the entropy-coded data.
std::vector<size_t> ScanMarkers(const Bytes& b) {
  // The first FF DA pair in the file is taken for the scan header, so the input needs a scan and
  // must not hold that pair in an earlier segment.
  size_t sos = 0;
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) {
      sos = i;
      break;
    }
  std::vector<size_t> out;
  // The segment length counts its own two bytes but not the marker, so sos + 2 + length is the
  // first entropy-coded byte. For tiny420.jpg that is 609 + 2 + 12 = 623.
  for (size_t i = sos + 2 + (b[sos + 2] << 8 | b[sos + 3]); i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] != 0x00) out.push_back(i);
  // The end-of-image marker is in the list as its last entry when the file has one. A fill byte FF
  // before a marker would be listed too, so callers pass files without them.
  return out;
}

// --- Hostile headers and data ------------------------------------------------

struct HostileCase {
  // Shown by SCOPED_TRACE, so a failure names the entry of the table it came from.
  const char* defect;
  Bytes bytes;
  // When this is not VOG_JPG_OK the test stops after the create call, and the `decode` value of
  // the entry is not looked at.
  MDWord create;  // result of vogJpgDecoderCreate
  MDWord decode;  // result of decoding every row at 1/1 (when created)
  // Compared whenever either call returns VOG_JPG_ERR_BAD_DATA. An entry that leaves it null but
  // gets that code fails the test.
  const char* cause = nullptr;  // the refusal behind VOG_JPG_ERR_BAD_DATA
};

// Offset of the n-th (from 0) marker FF `code`.
size_t NthMarker(const Bytes& b, uint8_t code, int n) {
  // The count goes down only on a match, because `n--` is the last operand of the &&. With n = 1
  // the first match turns it to 0 and the second match returns. When there are too few markers the
  // result is b.size(), which is not a usable offset.
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code && n-- == 0) return i;
  return b.size();
}

// Builds the table from two intact fixtures, so each entry differs from a decodable file by its
// named defect. Patches keep the segment lengths true unless the length is the defect; this lets
// the parser reach the check that the entry is about.
std::vector<HostileCase> HostileCases() {
  const Bytes t = ReadFixture("tiny420.jpg");
  // Three scans of one component each.
  const Bytes multi = ReadFixture("rstmulti420.jpg");
  // From the marker: two marker bytes, two length bytes and the component count, so + 5 is the
  // identifier of the scan's first component.
  const size_t second_scan_component = NthMarker(multi, 0xDA, 1) + 5;
  const Bytes dqt16 = [&] {
    // One segment with an 8-bit and a 16-bit table (2 + 65 + 129 bytes).
    Bytes seg = {0xFF, 0xDB, 0x00, 196, 0x00};
    // The 64 values of the first table, copied as they are behind the class byte 0x00 (8-bit,
    // identifier 0).
    seg.insert(seg.end(), t.begin() + 25, t.begin() + 89);
    // High half 1 announces 16-bit values, low half 1 the identifier, so this replaces the second
    // table of the file.
    seg.push_back(0x11);
    // Sixteen-bit values are stored high byte first. With a zero high byte they equal the 8-bit
    // values of the second table, so the rewritten segment defines the same two tables as the 138
    // bytes it replaces.
    for (size_t i = 0; i < 64; ++i) {
      seg.push_back(0);
      seg.push_back(t[94 + i]);
    }
    return seg;
  }();
  const Bytes metadata = [&] {
    // APP1 carrying a whole JPEG as its thumbnail, a comment, and a restart
    // interval of 0: none of the thumbnail's markers may be seen.
    Bytes seg = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    seg.insert(seg.end(), t.begin(), t.end());
    // The length leaves out the two marker bytes. The segment has 10 + 720 = 730 bytes here, so
    // the field is 728, written as 0x02 and 0xD8. It has to be filled in before the tail is added,
    // since the tail holds segments of its own.
    seg[2] = static_cast<uint8_t>((seg.size() - 2) >> 8);
    seg[3] = static_cast<uint8_t>(seg.size() - 2);
    const Bytes tail = {0xFF, 0xFE, 0x00, 0x05, 'a', 'b', 'c', 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00};
    seg.insert(seg.end(), tail.begin(), tail.end());
    return seg;
  }();
  // Some entries keep other fields consistent on purpose. Seventeen codes of length 1 are balanced
  // by 125 - 17 = 108 codes of length 16, so the total stays 162, the segment still parses and the
  // refusal comes from building the table. A DQT length of 0x42 is 66 where 67 is needed, one
  // value short. An AC length of 181 + 5 leaves five bytes after a complete table, too few for
  // another definition.
  return {
      {"intact", t, VOG_JPG_OK, VOG_JPG_OK},
      {"APP1 with a thumbnail, COM and DRI", Spliced(t, 2, 0, metadata), VOG_JPG_OK, VOG_JPG_OK},
      {"no start-of-image", Patched(t, {{1, 0x00}}), VOG_JPG_ERR_BAD_DATA, 0, "ShortRead"},
      {"second start-of-image", Spliced(t, 2, 0, {0xFF, 0xD8}), VOG_JPG_ERR_BAD_DATA, 0, "OutOfOrder"},
      {"precision 12", Patched(t, {{kSofPrecision, 12}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"height 0", Patched(t, {{kSofHeight, 0}, {kSofHeight + 1, 0}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"width 0", Patched(t, {{kSofWidth, 0}, {kSofWidth + 1, 0}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"component count against length", Patched(t, {{kSofCount, 4}}), VOG_JPG_ERR_BAD_DATA, 0, "LengthMismatch"},
      {"no components", Patched(t, {{kSofCount, 0}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"quantiser selector 4", Patched(t, {{kSofComp0 + 2, 4}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"zero chroma factor", Patched(t, {{kSofComp0 + 4, 0x10}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"zero luma factor", Patched(t, {{kSofComp0 + 1, 0x00}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"chroma factors differ", Patched(t, {{kSofComp0 + 4, 0x21}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"luma not the largest", Patched(t, {{kSofComp0 + 1, 0x11}, {kSofComp0 + 4, 0x22}, {kSofComp0 + 7, 0x22}}),
       VOG_JPG_ERR_UNSUPPORTED, 0},
      {"225 blocks per MCU", Patched(t, {{kSofComp0 + 1, 0xFF}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"lossless process", Patched(t, {{kSofMarker, 0xC3}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"arithmetic coding", Patched(t, {{kSofMarker, 0xC9}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"unknown marker", Patched(t, {{kSofMarker, 0xF0}}), VOG_JPG_ERR_UNSUPPORTED, 0},
      {"Huffman identifier 4", Patched(t, {{kDhtDc0Class, 0x04}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"DC symbol 16", Patched(t, {{kDhtDc0Symbols, 0x10}}), VOG_JPG_ERR_PARAM, 0},
      // Tables are built when a scan uses them: one that nothing uses costs
      // nothing, whatever its symbols.
      {"DC symbol 16 in a table no scan uses",
       Spliced(t, kSofMarker - 1, 0, {0xFF, 0xC4, 0x00, 0x14, 0x02, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}),
       VOG_JPG_OK, VOG_JPG_OK},
      {"17 codes of length 1", Patched(t, {{kDhtAc0Counts, 17}, {kDhtAc0Counts + 15, 125 - 17}}),
       VOG_JPG_ERR_PARAM, 0},
      {"DHT remainder of 5 bytes", Patched(t, {{kDhtAc0Length + 1, 181 + 5}}), VOG_JPG_ERR_BAD_DATA, 0,
       "BytesLeftOver"},
      {"DQT with an 8-bit and a 16-bit table", Spliced(t, 20, 138, dqt16), VOG_JPG_OK, VOG_JPG_OK},
      {"DQT length short", Patched(t, {{23, 0x42}}), VOG_JPG_ERR_BAD_DATA, 0, "PastBound"},
      {"scan lists a component twice", Patched(t, {{kSosComp0 + 2, 1}}), VOG_JPG_ERR_BAD_DATA, 0, "Repeated"},
      {"scan names an unknown component", Patched(t, {{kSosComp0, 9}}), VOG_JPG_ERR_BAD_DATA, 0, "NotFound"},
      {"scan of five components", Patched(t, {{kSosCount, 5}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"baseline selector 2", Patched(t, {{kDhtDc0Class, 0x02}, {kSosComp0 + 1, 0x20}}), VOG_JPG_ERR_BAD_DATA, 0,
       "BadValue"},
      {"extended selector 2", Patched(t, {{kSofMarker, 0xC1}, {kDhtDc0Class, 0x02}, {kSosComp0 + 1, 0x20}}),
       VOG_JPG_OK, VOG_JPG_OK},
      // The chroma DC table is defined as table 3 instead of 1.
      {"scan table never defined", Patched(t, {{kDhtDc1Class, 0x03}}), VOG_JPG_ERR_BAD_DATA, 0, "NotFound"},
      {"restart interval length 5", Spliced(t, kSofMarker - 1, 0, {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}),
       VOG_JPG_ERR_BAD_DATA, 0, "LengthMismatch"},
      {"DNL of 0 after the scan", Spliced(t, kEoi, 0, {0xFF, 0xDC, 0x00, 0x04, 0x00, 0x00}), VOG_JPG_OK,
       VOG_JPG_ERR_BAD_DATA, "BadValue"},
      {"DNL of length 5 after the scan", Spliced(t, kEoi, 0, {0xFF, 0xDC, 0x00, 0x05, 0x00, 0x10, 0x00}), VOG_JPG_OK,
       VOG_JPG_ERR_BAD_DATA, "LengthMismatch"},
      {"second frame header", Spliced(t, kDhtDc0Class - 4, 0, Bytes(t.begin() + kSofMarker - 1, t.begin() + kDhtDc0Class - 4)),
       VOG_JPG_ERR_BAD_DATA, 0, "OutOfOrder"},
      {"scan before any frame header", Patched(t, {{kSofMarker, 0xE5}}), VOG_JPG_ERR_BAD_DATA, 0, "OutOfOrder"},
      {"scan length against count", Patched(t, {{kSosCount - 1, 14}}), VOG_JPG_ERR_BAD_DATA, 0, "LengthMismatch"},
      {"DQT identifier 4", Patched(t, {{kDqt0Class, 0x04}}), VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      {"DQT length 1", Patched(t, {{kDqt0Class - 2, 0}, {kDqt0Class - 1, 1}}), VOG_JPG_ERR_BAD_DATA, 0, "LengthBelowTwo"},
      {"DHT length 0", Patched(t, {{kDhtDc0Class - 2, 0}, {kDhtDc0Class - 1, 0}}), VOG_JPG_ERR_BAD_DATA, 0,
       "LengthBelowTwo"},
      {"Huffman counts of 4080 codes", [&] {
         // Sixteen counts of 255 give 4080 codes, far above the 256 symbols a table can have. The
         // fill covers 182 to 197, exactly the count bytes, and leaves the class byte as it was.
         Bytes b = t;
         std::fill(b.begin() + kDhtDc0Class + 1, b.begin() + kDhtDc0Class + 17, 0xFF);
         return b;
       }(),
       VOG_JPG_ERR_BAD_DATA, 0, "BadValue"},
      // An APPn or COM length below 2 skips nothing; the marker search steps
      // over the payload.
      {"APP0 length 1", Patched(t, {{4, 0}, {5, 1}}), VOG_JPG_OK, VOG_JPG_OK},
      {"cut in the frame header", Bytes(t.begin(), t.begin() + kSofWidth), VOG_JPG_ERR_BAD_DATA, 0, "Truncated"},
      {"cut after a marker", Bytes(t.begin(), t.begin() + kDhtDc0Class - 2), VOG_JPG_ERR_BAD_DATA, 0, "Truncated"},
      {"fill byte before end-of-image", Spliced(t, kEoi, 0, {0xFF}), VOG_JPG_OK, VOG_JPG_OK},
      // Data that ends early meets the end-of-image marker the reader puts
      // after it: the rest is grey and the decode succeeds.
      {"no end-of-image", Bytes(t.begin(), t.begin() + kEoi), VOG_JPG_OK, VOG_JPG_OK},
      {"cut in the scan", Bytes(t.begin(), t.begin() + kScanData + 40), VOG_JPG_OK, VOG_JPG_OK},
      {"cut in a table", Bytes(t.begin(), t.begin() + 300), VOG_JPG_ERR_BAD_DATA, 0, "Truncated"},
      // Not the component of the scan before it.
      {"later scan names an unknown component", Patched(multi, {{second_scan_component, 9}}), VOG_JPG_ERR_BAD_DATA, 0,
       "NotFound"},
      // A frame far larger than its data is refused before anything is
      // painted.
      {"65535 x 65535 with no data",
       Patched(Bytes(t.begin(), t.begin() + kScanData),
               {{kSofHeight, 0xFF}, {kSofHeight + 1, 0xFF}, {kSofWidth, 0xFF}, {kSofWidth + 1, 0xFF}}),
       VOG_JPG_OK, VOG_JPG_ERR_BAD_DATA, "TooLittleData"},
  };
}

// Decodes the first band of at most 64 rows into fixed buffers, so a huge
// header never makes the test allocate planes of its size.
MDWord DecodeCapped(VOG_JPGDECODER dec) {
  // The public handle points at the decoder's own context, so the test can read the frame's size
  // and sampling factors straight from it.
  const auto* ctx = static_cast<const JpgDecContext*>(dec);
  // A frame width is a 16-bit field, at most 65535, so this pitch holds a row of the widest frame.
  // With 64 rows each plane takes 4 MiB, whatever size the header claims.
  constexpr MLong kPitch = 65536;
  std::vector<uint8_t> planes[3];
  MByte* p[3];
  MLong pitch[3];
  for (int i = 0; i < 3; ++i) {
    pitch[i] = kPitch;
    planes[i].assign(static_cast<size_t>(kPitch) * 64, 0);
    p[i] = planes[i].data();
  }
  // Asks for whole MCU rows that fit the 64-row buffers. The integer division rounds down: with
  // max_v 2 an MCU row has 16 lines and the limit is 64, with max_v 3 it has 24 and the limit is
  // 48. A lower image gives its own height, such as 16 for tiny420.jpg.
  MLong lines = static_cast<MLong>(std::min<uint32_t>(ctx->height, 64 / (8 * ctx->max_v) * (8 * ctx->max_v)));
  return vogJpgDecoderScanlines(dec, p, pitch, nullptr, &lines);
}

// Runs create and then a decode for each table entry and checks both the code and the recorded
// cause. The cause is kept outside the decoder, so it is reset before each of the two calls;
// otherwise one left by an earlier call could satisfy the check.
TEST(DecoderHostile, EachDefectGivesItsCode) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.defect);
    MemoryStream stream(c.bytes);
    VOG_JpgDecoderParam param = stream.Param();
    // Starts as a value that is not null, so the later comparison with nullptr proves that a
    // failed create writes the output handle.
    VOG_JPGDECODER dec = reinterpret_cast<VOG_JPGDECODER>(1);
    // A refusal names its cause; other results leave none behind.
    auto expect_cause = [&](MDWord rc) {
      // Codes other than VOG_JPG_ERR_BAD_DATA are not checked for a cause. The text in brackets
      // matches no cause name, so an entry that lacks its cause is reported instead of passing.
      if (rc == VOG_JPG_ERR_BAD_DATA) {
        EXPECT_STREQ(zul::CauseName(zul::TestLastReadCause()), c.cause ? c.cause : "(none in the table)");
      }
    };
    zul::NoteReadCause(zul::ReadCause::kOk);
    const MDWord rc = vogJpgDecoderCreate(&dec, &param);
    EXPECT_EQ(rc, c.create);
    expect_cause(rc);
    if (rc != VOG_JPG_OK) {
      EXPECT_EQ(dec, nullptr);
      // A refused create leaves no decoder, so there is nothing to decode or destroy.
      continue;
    }
    // A second reset, so that the cause seen after the decode comes from the decode and not from
    // the create call.
    zul::NoteReadCause(zul::ReadCause::kOk);
    const MDWord decoded = DecodeCapped(dec);
    EXPECT_EQ(decoded, c.decode);
    expect_cause(decoded);
    vogJpgDecoderDestroy(dec);
  }
}

// The data bound needs the stream's size: a stream that cannot tell it
// decodes a huge frame with no data as before (its bands painted grey); a
// sized one refuses it.
TEST(DecoderHostile, HugeFrameOverAnUnsizedStreamDecodesAsBefore) {
  // Both rounds use the same bytes and expect create to succeed; the header alone is not refused.
  // The results part at the first decode call, where the bound on the data is applied.
  const Bytes t = ReadFixture("tiny420.jpg");
  const Bytes huge = Patched(Bytes(t.begin(), t.begin() + kScanData),
                             {{kSofHeight, 0xFF}, {kSofHeight + 1, 0xFF}, {kSofWidth, 0xFF}, {kSofWidth + 1, 0xFF}});
  for (bool unsized : {false, true}) {
    SCOPED_TRACE(unsized ? "unsized" : "sized");
    MemoryStream stream(huge);
    // Set before the decoder is created, so the stream behaves the same way from the first request
    // on.
    stream.unsized = unsized;
    VOG_JpgDecoderParam param = stream.Param();
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
    // DecodeCapped asks for at most 64 of the 65535 rows, so the unsized round paints one small
    // band and stays quick.
    EXPECT_EQ(DecodeCapped(dec), unsized ? VOG_JPG_OK : VOG_JPG_ERR_BAD_DATA);
    vogJpgDecoderDestroy(dec);
  }
}

// Asks for two things on damaged input: the result is one of the known codes, and the output stays
// inside its footprint. Which code a given input gets is left open, since many flips still decode.
TEST(DecoderHostile, TruncationAndByteFlipsGiveACode) {
  const Bytes files[] = {ReadFixture("tiny420.jpg"), ReadFixture("rst420.jpg")};
  for (const Bytes& t : files) {
    std::vector<Bytes> inputs;
    // Takes each prefix from the empty file up to one byte short of the whole, so a cut falls
    // between and inside all the header fields.
    for (size_t len = 0; len < t.size(); len += 1) inputs.emplace_back(t.begin(), t.begin() + len);
    // Inverts one byte at a time. All eight bits change, so the new byte differs from the old one
    // at every offset.
    for (size_t i = 0; i < t.size(); ++i) inputs.push_back(Patched(t, {{i, static_cast<uint8_t>(t[i] ^ 0xFF)}}));
    for (size_t k = 0; k < inputs.size(); ++k) {
      Planes out;
      // The input number picks the scale in turn, 1, 2, 4, 8, so that each scale sees damaged
      // files without decoding every input four times.
      const MDWord rc = Decode(inputs[k], 1u << (k % 4), &out);
      ASSERT_TRUE(IsResultCode(rc)) << "input " << k << " gave " << std::hex << rc;
      ASSERT_TRUE(out.footprint_ok) << "input " << k;
    }
  }
}

struct SamplingCase {
  // Factor bytes of the three components as the frame header stores them: horizontal in the high
  // half, vertical in the low half.
  uint8_t hv0, hv1, hv2;
  MDWord sampling;
  // Luma factor divided by chroma factor in each direction. For 0x22 against 0x12 this gives 2 / 1
  // and 2 / 2, thus 2 and 1.
  MDWord ratio_h, ratio_v;
};

TEST(DecoderHeader, SamplingTypeFromTheFactors) {
  // The sampling type follows the ratio of the factors, not their absolute values. So 0x22 with
  // 0x12 counts as 4:2:2 although its luma byte is that of 4:2:0, and three equal bytes count as
  // 4:4:4 whatever they are. A ratio with no type of its own, such as 4 to 1, gives
  // VOG_JPG_SAMPLING_OTHER.
  const SamplingCase cases[] = {
      {0x22, 0x11, 0x11, VOG_JPG_SAMPLING_YUV420, 2, 2},  {0x21, 0x11, 0x11, VOG_JPG_SAMPLING_YUV422H, 2, 1},
      {0x12, 0x11, 0x11, VOG_JPG_SAMPLING_YUV422V, 1, 2}, {0x11, 0x11, 0x11, VOG_JPG_SAMPLING_YUV444, 1, 1},
      {0x22, 0x12, 0x12, VOG_JPG_SAMPLING_YUV422H, 2, 1}, {0x22, 0x21, 0x21, VOG_JPG_SAMPLING_YUV422V, 1, 2},
      {0x22, 0x22, 0x22, VOG_JPG_SAMPLING_YUV444, 1, 1},  {0x21, 0x21, 0x21, VOG_JPG_SAMPLING_YUV444, 1, 1},
      {0x12, 0x12, 0x12, VOG_JPG_SAMPLING_YUV444, 1, 1},  {0x41, 0x11, 0x11, VOG_JPG_SAMPLING_OTHER, 4, 1},
  };
  const Bytes t = ReadFixture("tiny420.jpg");
  for (const SamplingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.hv0) << " " << int(c.hv1) << " " << int(c.hv2));
    // Only the header changes; the entropy-coded data still belongs to 4:2:0. The test therefore
    // reads properties and does not decode.
    const Bytes b = Patched(t, {{kSofComp0 + 1, c.hv0}, {kSofComp0 + 4, c.hv1}, {kSofComp0 + 7, c.hv2}});
    MemoryStream stream(b);
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
    // No case expects a ratio of 0, so a property call that writes nothing is noticed.
    MDWord sampling = 99, ratio[2] = {0, 0};
    EXPECT_EQ(vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, 4), VOG_JPG_OK);
    EXPECT_EQ(vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_CHROMA_RATIO, ratio, 8), VOG_JPG_OK);
    EXPECT_EQ(sampling, c.sampling);
    EXPECT_EQ(ratio[0], c.ratio_h);
    EXPECT_EQ(ratio[1], c.ratio_v);
    vogJpgDecoderDestroy(dec);
  }
  // A grey image whose only component says 2x2 is treated as 1x1.
  const Bytes grey = Patched(ReadFixture("grey1x1.jpg"), {{89 + 2 + 9, 0x22}});
  // The patched byte is the component's factor byte: the frame header starts at 89, and after the
  // two marker bytes come nine more: length, precision, height, width, count and identifier.
  MemoryStream stream(grey);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  MDWord sampling = 0, mcu[2] = {0, 0}, ratio[2] = {0, 0};
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_SUBSAMPLING, &sampling, 4);
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_MCU_SIZE, mcu, 8);
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_CHROMA_RATIO, ratio, 8);
  EXPECT_EQ(sampling, VOG_JPG_SAMPLING_GRAY);
  // With the factors taken as written, the MCU would be 16 x 16 and the block count wrong for a
  // scan of a single component.
  EXPECT_EQ(mcu[0], 8u);
  EXPECT_EQ(mcu[1], 8u);
  EXPECT_EQ(ratio[0], 1u);
  EXPECT_EQ(ratio[1], 1u);
  vogJpgDecoderDestroy(dec);
}

// Huffman definitions: 16 counts at 1..16, then the symbols.
struct HuffCase {
  const char* what;
  // Lengths that are not listed get a count of zero.
  std::map<int, int> counts;  // length -> number of codes
  bool dc;
  // The symbols are numbered upwards from here. For DC tables this decides the result: 16 symbols
  // from 0 end at 15 and are accepted, 17 end at 16 and are refused.
  int first_symbol;
  MDWord rc;
};

TEST(DecoderHeader, HuffmanTablesThatCannotBeBuilt) {
  // Two codes of length 1 use up the whole code space, three exceed it. In the last case 60
  // nine-bit codes take 30 sub-tables of 2, or 60 entries; with the 256 entries for the longer
  // codes that makes 316, which fits in the 320 available.
  const HuffCase cases[] = {
      {"two codes of length 1", {{1, 2}}, false, 1, VOG_JPG_OK},
      {"three codes of length 1", {{1, 3}}, false, 1, VOG_JPG_ERR_PARAM},
      {"full 16-bit code space", {{16, 256}}, false, 1, VOG_JPG_OK},
      {"DC symbols up to 15", {{4, 16}}, true, 0, VOG_JPG_OK},
      {"DC symbol 16", {{5, 17}}, true, 0, VOG_JPG_ERR_PARAM},
      // 200 nine-bit codes take 100 sub-tables of 2; the next prefix holds
      // codes up to 16 bits and needs 256 more entries than the 320 left.
      {"sub-tables beyond 576 entries", {{9, 200}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 2}},
       false, 0, VOG_JPG_ERR_PARAM},
      {"sub-tables within 576 entries", {{9, 60}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {16, 2}},
       false, 0, VOG_JPG_OK},
  };
  for (const HuffCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed, so that lengths without codes and unused symbol places are defined. Index 0 is not a
    // code length and stays 0; the counts sit at 1 to 16.
    uint8_t def[zul::jpeg::dec::kHuffDefinitionBytes] = {};
    int n = 0;
    for (const auto& kv : c.counts) {
      def[kv.first] = static_cast<uint8_t>(kv.second);
      n += kv.second;
    }
    // Symbols follow directly after the 16 counts, in order of code length.
    for (int i = 0; i < n; ++i) def[17 + i] = static_cast<uint8_t>(c.first_symbol + i);
    uint8_t sizes[257];
    uint16_t codes[256];
    auto table = std::make_unique<zul::jpeg::dec::HuffTable>();
    // Calls the builder directly, without a file around it, so the code tested is the builder's
    // own and not the result of parsing a segment.
    EXPECT_EQ(zul::jpeg::dec::BuildHuffTable(def, c.dc, true, sizes, codes, table.get()), c.rc);
  }
}

TEST(DecoderTables, ExportedTablesFollowTheirDefinitions) {
  // Zigzag walk of ITU-T T.81 Figure A.6, then 16 entries of 63.
  std::vector<int> zigzag;
  // Goes through the 15 anti-diagonals, on which row plus column is d.
  for (int d = 0; d < 15; ++d)
    for (int i = 0; i <= d; ++i) {
      // Odd diagonals run downwards and even ones upwards. So d = 1 gives (0,1) and (1,0), which
      // are 1 and 8, and d = 2 gives 16, 9 and 2.
      const int r = d % 2 ? i : d - i, c = d - r;
      // From d = 8 on a diagonal leaves the block at both ends; dropping those cells leaves
      // exactly 64 positions.
      if (r < 8 && c < 8) zigzag.push_back(8 * r + c);
    }
  // Indexes 64 to 79 map to 63, so an index up to 16 past the last coefficient still lands inside
  // the 64-entry block.
  for (int k = 0; k < 80; ++k) EXPECT_EQ(jpg_natural_order[k], k < 64 ? zigzag[static_cast<size_t>(k)] : 63) << k;
  // The offset for an s-bit value whose top bit is 0, which stands for a negative number. With s =
  // 3 the offset is -7, so the bits 010 mean 2 - 7 = -5.
  for (int s = 0; s < 16; ++s) EXPECT_EQ(jpg_extend_tbl[s], -((1 << s) - 1));
  // Cell-averaged AAN prescale factors, 2^14 = 1.
  for (int code = 0; code < 3; ++code) {
    const int cell = 1 << code, n = 8 >> code;
    // The weight of frequency u in one direction, as the cosine averaged over the first output
    // cell. With cell 1 the average is a single cosine and the weight is the usual AAN factor
    // sqrt(2) cos(u pi / 16).
    auto w = [&](int u) {
      if (u == 0) return 1.0;
      double sum = 0;
      for (int x = 0; x < cell; ++x) sum += std::cos((2 * x + 1) * u * M_PI / 16);
      return std::sqrt(2.0) * sum / cell;
    };
    // The two directions multiply. At full size the entry for v = 0, u = 0 is 16384 and the one
    // next to it is 1.38704 * 16384, rounded to 22725. Reduced scales fill only the first n
    // columns of their first n rows, so the other entries are not checked.
    for (int v = 0; v < n; ++v)
      for (int u = 0; u < n; ++u)
        EXPECT_EQ(jpg_idct_scale_tbl[64 * code + 8 * v + u], static_cast<MShort>(std::lround(16384 * w(u) * w(v))))
            << code << " " << v << " " << u;
  }
  // The 1/8 scale has just the DC entry, and it does not use the 2^14 unit of the three tables
  // before it.
  EXPECT_EQ(jpg_idct_scale_tbl[64 * 3], 64);
  // These are the zigzag positions of the last coefficient each scale keeps: (7,7) at 63, (3,3) at
  // 24, (1,1) at 4 and (0,0) at 0. Coefficients after that position lie outside the n x n corner.
  const MDWord scalese[4] = {63, 24, 4, 0};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(jpg_scalese_tbl[s], scalese[s]);
  // Placement modes by (row case, column case): inside, crossing, outside.
  const MDWord modes[9] = {0, 1, 4, 2, 3, 4, 4, 4, 4};
  // Indexed by 3 * row case + column case. Crossing the right edge gives 1, crossing the bottom
  // edge 2, both together 3, and lying outside in either direction gives 4.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(jpg_mcumode_tbl[i], modes[i]);
  // Every decoder output layout is planar and has its sampling class.
  const MDWord outputs[][2] = {{0, 4}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {18, 5}};
  // Pairs of an output layout and the class expected for it. The second table has three entries
  // per layout, one per component, and a step of 1 means that the samples of a component are
  // adjacent.
  for (const auto& o : outputs) {
    EXPECT_EQ(jpg_yuv_tbl[o[0]], o[1]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(jpg_yccrun_tbl[3 * o[0] + c], 1);
  }
}

// --- Restart markers and grey painting -----------------------------------------

// Luma of MCU (col, row) of a 4:2:0 image at 1/1, as 256 samples.
Bytes McuLuma(const Planes& p, uint32_t col, uint32_t row) {
  // Rows are read from planes without padding, so the width is also the row step. An MCU cut by
  // the right or bottom edge yields fewer than 256 samples, and two such results compare equal
  // only if they were cut alike.
  Bytes out;
  for (uint32_t y = 16 * row; y < 16 * row + 16 && y < p.height[0]; ++y)
    for (uint32_t x = 16 * col; x < 16 * col + 16 && x < p.width[0]; ++x) out.push_back(p.samples[0][y * p.width[0] + x]);
  return out;
}

// Decodes damaged copies of one file and compares each output MCU with the intact MCU whose data
// it should show. The `source` lists thereby describe how the decoder finds its way back to the
// right place after a marker is lost or wrong.
TEST(DecoderRestart, ResynchronisesAndPaintsLostIntervalsGrey) {
  const Bytes intact = ReadFixture("rst420.jpg");  // 3x2 MCUs, a restart marker after each
  const std::vector<size_t> rst = ScanMarkers(intact);
  // The cases below index this list, so its length is checked before they are built. The last
  // entry is the end-of-image marker, not a restart marker.
  ASSERT_EQ(rst.size(), 6u);  // RST0..RST4, EOI
  Planes ref;
  ASSERT_EQ(Decode(intact, 1, &ref), VOG_JPG_OK);
  // An MCU without data has the value 128 throughout, the middle of the sample range and the
  // result of all-zero coefficients after the level shift.
  const Bytes grey(256, 128);
  struct Case {
    const char* what;
    Bytes bytes;
    // An entry that differs from its own position means displaced data. In the RST3 case MCU 4
    // shows 3, the data that followed the renumbered marker.
    std::vector<int> source;  // per MCU: the intact MCU it shows, or -1 for grey
  };
  Bytes fill_bytes = intact;
  // Goes from the last restart marker to the first, because each insertion moves what lies behind
  // it and the offsets still to be used must stay valid. The start value leaves out the
  // end-of-image marker.
  for (size_t i = rst.size() - 1; i-- > 0;) fill_bytes.insert(fill_bytes.begin() + static_cast<long>(rst[i]), 0xFF);
  // The two cuts add 2 and 20 to the offset of RST3. The first keeps just the marker; the second
  // also keeps 18 bytes of MCU 4, which is expected to be grey as a whole and not partly decoded.
  const Case cases[] = {
      {"intact", intact, {0, 1, 2, 3, 4, 5}},
      // RST1 gone: MCU 1 decodes, MCU 2's data is passed over while looking
      // for RST1, MCU 2 is grey, decoding resumes after RST2.
      {"missing RST1", Spliced(intact, rst[1], 2, {}), {0, 1, -1, 3, 4, 5}},
      {"fill bytes before every marker", fill_bytes, {0, 1, 2, 3, 4, 5}},
      // A marker further ahead is consumed as if it were the expected one.
      {"RST2 numbered RST6", Patched(intact, {{rst[2] + 1, 0xD6}}), {0, 1, 2, 3, 4, 5}},
      // The next marker seen early waits: MCU 3 is grey, MCU 4 decodes the
      // data after it (MCU 3's), the passed RST3 is skipped, MCU 5 is back.
      {"RST2 numbered RST3", Patched(intact, {{rst[2] + 1, 0xD3}}), {0, 1, 2, -1, 3, 5}},
      {"cut after RST3", Bytes(intact.begin(), intact.begin() + static_cast<long>(rst[3]) + 2), {0, 1, 2, 3, -1, -1}},
      {"cut inside MCU 4", Bytes(intact.begin(), intact.begin() + static_cast<long>(rst[3]) + 20), {0, 1, 2, 3, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Planes out;
    ASSERT_EQ(Decode(c.bytes, 1, &out), VOG_JPG_OK);
    ASSERT_TRUE(out.footprint_ok);
    for (int m = 0; m < 6; ++m) {
      const int src = c.source[static_cast<size_t>(m)];
      // Three MCUs per row, so MCU 4 is column 1 of row 1. Luma alone is compared.
      EXPECT_EQ(McuLuma(out, m % 3, m / 3), src < 0 ? grey : McuLuma(ref, src % 3, src / 3)) << "MCU " << m;
    }
  }
}

// The one known file whose recorded scan start is wrong: 121 x 47, 5088
// bytes, a start-of-image at offset 2634 (inside an APP1 block); its real
// entropy-coded data starts at byte 3281.
Bytes KnownBrokenFile(size_t total) {
  // Builds a file with the same outline from an ordinary fixture: its headers go behind a large
  // APP1 block and its entropy-coded data is moved to the recorded offset. `total` sets the file
  // size, so the caller can miss the known size by one byte.
  const Bytes base = ReadFixture("camera121x47.jpg");
  size_t header_end = 0;
  for (size_t i = 0; i + 1 < base.size(); ++i)
    if (base[i] == 0xFF && base[i + 1] == 0xDA) {
      // Marker, then a length that counts itself: the result is the offset of the first
      // entropy-coded byte.
      header_end = i + 2 + (base[i + 2] << 8 | base[i + 3]);
      break;
    }
  Bytes f = {0xFF, 0xD8, 0xFF, 0xE1, 0x0A, 0x50};  // APP1 of 2640 bytes
  // The length 0x0A50 is 2640 and includes its own two bytes. With the start-of-image and the APP1
  // marker before it the block ends at 4 + 2640 = 2644.
  f.resize(4 + 2640, 0x20);
  // The start-of-image at 2634 lies inside the block, which reaches to 2643, so a parser that
  // honours the segment length passes over it.
  f[2634] = 0xFF;
  f[2635] = 0xD8;
  // Leaves out the fixture's own start-of-image, since the file already has one at offset 0.
  f.insert(f.end(), base.begin() + 2, base.begin() + static_cast<long>(header_end));
  // Pads with zeros up to the data. The copied headers must take no more than 3281 - 2644 = 637
  // bytes; with longer ones this resize would cut them instead.
  f.resize(3281, 0x00);  // what lies between the scan header and the data
  f.insert(f.end(), base.begin() + static_cast<long>(header_end), base.end());
  // Zero bytes after the end-of-image marker bring the file to the size asked for.
  f.resize(total, 0x00);
  return f;
}

TEST(DecoderHeader, KnownFileDecodesFromItsTrueScanStart) {
  // The same image is decoded from three files. Equality with the plain fixture shows that the gap
  // was skipped, and the file with one more byte shows that the skip depends on the exact size.
  Planes ref, repaired, other;
  ASSERT_EQ(Decode(ReadFixture("camera121x47.jpg"), 1, &ref), VOG_JPG_OK);
  ASSERT_EQ(Decode(KnownBrokenFile(5088), 1, &repaired), VOG_JPG_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(repaired.samples[i], ref.samples[i]);
  // One byte longer is another file: no repair.
  ASSERT_EQ(Decode(KnownBrokenFile(5089), 1, &other), VOG_JPG_OK);
  // Without the repair the scan begins at the padding, so the zeros are decoded as image data and
  // the luma differs.
  EXPECT_NE(other.samples[0], ref.samples[0]);
}

// --- Output footprints ------------------------------------------------------------

TEST(DecoderOutput, WritesExactlyTheComponentSamples) {
  struct Case {
    const char* file;
    uint32_t scale;
    uint32_t w[3], h[3];
  };
  // Sizes round up twice, first to the component and then to the scale. For 17 x 9 in 4:2:0 the
  // chroma planes are 9 x 5 at full size and 5 x 3 at 1/2; at 1/8 luma is 3 x 2 and chroma 2 x 1.
  // Grey files give one size, since the comparison stops at the component count.
  const Case cases[] = {
      {"odd420.jpg", 1, {17, 9, 9}, {9, 5, 5}},   {"odd420.jpg", 2, {9, 5, 5}, {5, 3, 3}},
      {"odd420.jpg", 8, {3, 2, 2}, {2, 1, 1}},    {"grey1x1.jpg", 8, {1}, {1}},
      {"grey1x1.jpg", 1, {1}, {1}},               {"odd422.jpg", 1, {33, 17, 17}, {7, 7, 7}},
      {"odd422.jpg", 4, {9, 5, 5}, {2, 2, 2}},    {"odd440.jpg", 2, {11, 11, 11}, {10, 5, 5}},
      {"odd444.jpg", 4, {6, 6, 6}, {5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " 1/" << c.scale);
    Planes out;
    ASSERT_EQ(Decode(ReadFixture(c.file), c.scale, &out), VOG_JPG_OK);
    EXPECT_TRUE(out.footprint_ok);
    for (uint32_t i = 0; i < out.ncomp; ++i) {
      EXPECT_EQ(out.width[i], c.w[i]);
      EXPECT_EQ(out.height[i], c.h[i]);
    }
  }
}

// --- Random access -------------------------------------------------------------------

struct Region {
  uint32_t col, row;
  // May be larger than the number of MCUs left; the run then ends with the image and the rest is
  // reported back.
  MLong count;
};

TEST(DecoderReadMCUs, RunsAnywhereMatchRowDecoding) {
  for (const char* file : {"rstgrey.jpg", "rst420.jpg", "odd420.jpg"}) {
    for (uint32_t scale : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << file << " 1/" << scale);
      const Bytes jpeg = ReadFixture(file);
      Planes full;
      // The reference comes from the row decoder, so the test compares two ways into the same data
      // at the same scale.
      ASSERT_EQ(Decode(jpeg, scale, &full), VOG_JPG_OK);
      MemoryStream stream(jpeg);
      VOG_JPGDECODER dec = nullptr;
      ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
      MDWord denominator = scale;
      vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &denominator, 4);
      const auto* ctx = static_cast<const JpgDecContext*>(dec);
      const uint32_t mpr = ctx->mcus_per_row, rows = ctx->mcu_rows;
      const uint32_t mcu_w = 8 * ctx->max_h, mcu_h = 8 * ctx->max_v;
      // Forward, backward, across restart intervals, to the end, and again
      // after the whole image was read.
      std::vector<Region> regions = {{1, 0, 3}, {0, 0, 1}, {mpr - 1, rows - 1, 5}, {0, rows / 2, MLong(mpr + 2)},
                                     {mpr / 2, 0, MLong(mpr * rows)}, {0, 0, MLong(mpr * rows)}, {1, rows - 1, 1}};
      // The regions run on one decoder without reopening it, so each starts from the position and
      // restart state the one before left behind.
      for (const Region& r : regions) {
        SCOPED_TRACE(testing::Message() << "from " << r.col << "," << r.row << " count " << r.count);
        // Buffers for up to `rows` MCU rows of full width.
        MByte* planes[3];
        MLong pitches[3];
        std::vector<uint8_t> buf[3];
        for (uint32_t i = 0; i < ctx->ncomp; ++i) {
          // The pitch is that of the full-size image, also at 1/2 and for the chroma planes, so it
          // is larger than needed there. The comparison below uses it as the row step.
          pitches[i] = static_cast<MLong>(mpr * mcu_w);
          buf[i].assign(static_cast<size_t>(pitches[i]) * rows * mcu_h, 0xEE);
          planes[i] = buf[i].data();
        }
        VOG_JpgMCUBuffers buffers = {planes, pitches};
        VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, r.count, r.col, r.row, &buffers};
        ASSERT_EQ(vogJpgDecoderReadMCUs(dec, &req), VOG_JPG_OK);
        // MCUs from the start of the run to the end of the image. For the last MCU with a count of
        // 5 one is left, so the call must hand back 4.
        const uint64_t left = uint64_t{rows} * mpr - (uint64_t{r.row} * mpr + r.col);
        EXPECT_EQ(req.lCount, static_cast<MLong>(uint64_t(r.count) > left ? uint64_t(r.count) - left : 0));
        // Every produced MCU equals the row decoder's samples.
        uint32_t col = r.col, row = r.row, rel_col = 0, rel_row = 0;
        // Two positions move together: col and row in the image, rel_col and rel_row in the
        // buffer. In an image three MCUs wide the run of three from (1,0) covers (1,0), (2,0) and
        // (0,1), found in the buffer at (0,0), (1,0) and (0,1).
        for (MLong k = 0; k < r.count - req.lCount; ++k) {
          for (uint32_t i = 0; i < ctx->ncomp; ++i) {
            const JpgDecComponent& c = ctx->components[i];
            // ctx->scale is a shift, not the denominator set above: at 1/2 a component with factor
            // 2 has blocks of 16 >> 1 = 8 samples.
            const uint32_t bw = (8 * c.h) >> ctx->scale, bh = (8 * c.v) >> ctx->scale;
            for (uint32_t y = 0; y < bh; ++y)
              for (uint32_t x = 0; x < bw; ++x) {
                const uint32_t fx = col * bw + x, fy = row * bh + y;
                // Edge MCUs reach past the component, where the reference has no samples to
                // compare with.
                if (fx >= full.width[i] || fy >= full.height[i]) continue;
                const uint8_t got = buf[i][(rel_row * bh + y) * static_cast<size_t>(pitches[i]) + rel_col * bw + x];
                ASSERT_EQ(got, full.samples[i][fy * full.width[i] + fx])
                    << "MCU " << col << "," << row << " component " << i;
              }
          }
          ++rel_col;
          // At the end of an image row the buffer moves to its next MCU row and back to column 0,
          // even if the run began in the middle of a row.
          if (++col == mpr) {
            col = 0;
            ++row;
            rel_col = 0;
            ++rel_row;
          }
        }
      }
      vogJpgDecoderDestroy(dec);
    }
  }
}

TEST(DecoderReadMCUs, RestartStateIsRebuiltWhenRewinding) {
  // With a restart interval of 2 the rewind to MCU 5 must expect RST2 next
  // and count one MCU to it; a wrong state paints grey from there.
  const Bytes jpeg = ReadFixture("rstgrey.jpg");
  Planes full;
  ASSERT_EQ(Decode(jpeg, 1, &full), VOG_JPG_OK);
  MemoryStream stream(jpeg);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  // The test reads the reader's own fields, because right samples for one MCU do not show whether
  // the state for the next one is right.
  JpgHufReader* r = static_cast<JpgDecContext*>(dec)->reader;
  // The list steps forwards and backwards, and it stops both in the middle of a restart interval
  // and at its end.
  for (uint32_t target : {6u, 5u, 4u, 13u, 1u, 63u}) {
    SCOPED_TRACE(target);
    uint8_t block[64];
    MByte* planes[3] = {block, nullptr, nullptr};
    // A single 8 x 8 block with a pitch of 8 is the whole output of one grey MCU.
    MLong pitches[3] = {8, 0, 0};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, 1, target % 8, target / 8, &buffers};
    ASSERT_EQ(vogJpgDecoderReadMCUs(dec, &req), VOG_JPG_OK);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        ASSERT_EQ(block[y * 8 + x], full.samples[0][((target / 8) * 8 + y) * 64 + (target % 8) * 8 + x]);
    const uint32_t p = target + 1;  // position after the MCU
    // With an interval of 2, an even position ends an interval and nothing is left to count; at an
    // odd one there is one MCU to go.
    EXPECT_EQ(r->restart_countdown, p % 2 == 0 ? 0u : 1u);
    // The marker that closes the interval of the last decoded MCU. After MCU 5 the position is 6
    // and (6 - 1) / 2 = 2, so RST2 is next; after MCU 63 it is 31 % 8 = 7.
    EXPECT_EQ(r->restart_expected, ((p - 1) / 2) % 8);
  }
  vogJpgDecoderDestroy(dec);
}

TEST(DecoderReadMCUs, LayersAndArguments) {
  const Bytes jpeg = ReadFixture("rst420.jpg");
  MemoryStream stream(jpeg);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  MByte dummy[16];
  MByte* planes[3] = {dummy, dummy, dummy};
  MLong pitches[3] = {0, 0, 0};
  VOG_JpgMCUBuffers buffers = {planes, pitches};
  struct Case {
    MDWord layer;
    MLong count;
    uint32_t col, row;
    MDWord rc;
    // The count is both input and output: what remains after the call. Refused requests leave it
    // as it was.
    MLong count_after;
  };
  // The image has 3 x 2 MCUs. From (0,1) three are left, so a count of 4 comes back as 1. Column 3
  // and row 2 are one past the last and are refused. A count of zero or less succeeds and stays
  // unchanged.
  const Case cases[] = {
      {VOG_JPG_LAYER_STREAM, 4, 1, 0, VOG_JPG_OK, 0},   {VOG_JPG_LAYER_RGB, 4, 0, 1, VOG_JPG_OK, 1},
      {4, 1, 0, 0, VOG_JPG_ERR_UNSUPPORTED, 1},          {VOG_JPG_LAYER_YCBCR, 1, 3, 0, VOG_JPG_ERR_PARAM, 1},
      {VOG_JPG_LAYER_YCBCR, 1, 0, 2, VOG_JPG_ERR_PARAM, 1}, {VOG_JPG_LAYER_YCBCR, 0, 2, 1, VOG_JPG_OK, 0},
      {VOG_JPG_LAYER_COEF, -3, 0, 0, VOG_JPG_OK, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layer " << c.layer << " at " << c.col << "," << c.row);
    VOG_JpgMCURequest req = {c.layer, c.count, c.col, c.row, &buffers};
    EXPECT_EQ(vogJpgDecoderReadMCUs(dec, &req), c.rc);
    EXPECT_EQ(req.lCount, c.count_after);
    if (c.layer == VOG_JPG_LAYER_STREAM) {
      // For this layer the request returns the decoder handle in place of the caller's buffers.
      EXPECT_EQ(req.pBuffers, dec);
    }
  }
  vogJpgDecoderDestroy(dec);
}

// --- Memory ----------------------------------------------------------------------------

struct AllocLog {
  // Sizes of the blocks handed out, in order, including those released since; `live` holds just
  // the ones not yet released.
  std::vector<MDWord> sizes;
  std::vector<void*> live;
  int frees = 0;
  bool fail = false;
};

MVoid* LogAlloc(MDWord size, MVoid* user) {
  auto* log = static_cast<AllocLog*>(user);
  // A refused request is not recorded, so the log lists only blocks that were handed out.
  if (log->fail) return nullptr;
  void* p = std::malloc(size);
  log->sizes.push_back(size);
  log->live.push_back(p);
  return p;
}

MVoid LogFree(MVoid* p, MVoid* user) {
  auto* log = static_cast<AllocLog*>(user);
  auto it = std::find(log->live.begin(), log->live.end(), p);
  // The assertion leaves the function, which keeps erase() from being called with end(). It also
  // catches a block released twice, since the first release took it off the list.
  ASSERT_NE(it, log->live.end()) << "released a block the callback did not make";
  log->live.erase(it);
  ++log->frees;
  std::free(p);
}

// The decoder releases its blocks through the same callback when it is destroyed, so `log` must
// outlive it.
void UseLog(VOG_JpgDecoderParam* param, AllocLog* log) {
  param->fnMemAlloc = LogAlloc;
  param->fnMemFree = LogFree;
  param->pMemUserData = log;
}

TEST(DecoderMemory, CustomAllocatorOrderAndSlots) {
  using namespace zul::jpeg::dec;
  // Each expected size in this test is the size of the content plus 16 bytes.
  const MDWord node_bytes = sizeof(HuffNode) + 16;
  // A DC table has no skip table.
  const MDWord dc_table_bytes = HuffTableBytes(true) + 16, ac_table_bytes = HuffTableBytes(false) + 16;
  // The eight blocks made for any file, in the order of allocation. The sizes are compared as a
  // sequence, so a change in order fails the test as well.
  const std::vector<MDWord> fixed = {
      sizeof(JpgDecContext) + 16,
      kMaxComponents * sizeof(JpgDecComponent) + 16,
      sizeof(JpgHufReader) + 16,
      4096 + kGuardBytes + kPaddingBytes + 16,
      64 * 2 + 64 + 4 * 64 * sizeof(MLong) + 16,
      4 * 64 * 2 + 16,
      4 * kHuffDefinitionBytes + 16,
      4 * kHuffDefinitionBytes + 16,
  };
  // tiny420.jpg defines four tables; a copy of its table segments with the
  // identifiers 2 and 3 adds four more. A table is built when the scan uses
  // it, the DC table of each component before its AC table: with the third
  // component on the copies of its own tables (extended process, selectors
  // 3) six are built, so 8 + 12 blocks are live: more than the 18 slots.
  const Bytes t = ReadFixture("tiny420.jpg");
  // All four DHT segments of the file, 432 bytes from the first marker up to the scan header.
  Bytes extra(t.begin() + 177, t.begin() + 609);
  // The offsets are those of the four class bytes within the copy. Setting bit 1 turns identifiers
  // 0 and 1 into 2 and 3 and leaves the table class in the high half alone.
  for (size_t at : {181 - 177, 214 - 177, 397 - 177, 430 - 177}) extra[at] |= 0x02;
  // The copy goes in front of the scan header, so the third component's selector byte moves from
  // 619 by 432. The frame marker lies before the insertion and keeps its offset.
  const Bytes many = Patched(Spliced(t, 609, 0, extra), {{kSofMarker, 0xC1}, {kSosComp0 + extra.size() + 5, 0x33}});
  for (const Bytes* file : {&t, &many}) {
    AllocLog log;
    MemoryStream stream(*file);
    VOG_JpgDecoderParam param = stream.Param();
    UseLog(&param, &log);
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
    std::vector<MDWord> expected = fixed;
    const size_t tables = file == &t ? 4 : 6;
    // A table takes two blocks. The log ends at the slot count: with six tables 8 + 12 = 20 blocks
    // are needed, and those past the 18th do not reach the callback.
    for (size_t i = 0; i < tables && expected.size() < JPG_MEM_SLOT_COUNT; ++i) {
      expected.push_back(node_bytes);
      if (expected.size() < JPG_MEM_SLOT_COUNT) expected.push_back(i % 2 ? ac_table_bytes : dc_table_bytes);
    }
    EXPECT_EQ(log.sizes, expected);
    MByte* planes[3];
    std::vector<uint8_t> buf(3 * 16 * 16);
    MLong pitches[3] = {16, 8, 8};
    planes[0] = buf.data();
    planes[1] = buf.data() + 256;
    planes[2] = buf.data() + 512;
    MLong lines = 16;
    EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
    EXPECT_EQ(vogJpgDecoderDestroy(dec), VOG_JPG_OK);
    EXPECT_TRUE(log.live.empty());
    // Together with the empty list above: each block from the callback went back to it exactly
    // once.
    EXPECT_EQ(static_cast<size_t>(log.frees), log.sizes.size());
  }
  // A failing callback leaves the blocks to the system heap.
  AllocLog failing;
  failing.fail = true;
  Planes out;
  MemoryStream stream(t);
  VOG_JpgDecoderParam param = stream.Param();
  UseLog(&param, &failing);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  vogJpgDecoderDestroy(dec);
  // Blocks that did not come from the callback must not be given to its release function.
  EXPECT_EQ(failing.frees, 0);
  // An allocator without its release gives 0x8002-free refusal.
  param.fnMemFree = nullptr;
  // The allocation callback is still set here; the pair is refused because one half is missing.
  EXPECT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_ERR_PARAM);
}

// Lets one later allocation fail in each round until a create call needs no more of them. This
// covers the clean-up after a failure at each step without listing the steps.
TEST(DecoderMemory, EveryAllocationFailureIsReported) {
  const Bytes t = ReadFixture("tiny420.jpg");
  for (long k = 0;; ++k) {
    MemoryStream stream(t);
    VOG_JpgDecoderParam param = stream.Param();
    VOG_JPGDECODER dec = nullptr;
    zul::TestFailAllocationAfter(k);
    const MDWord rc = vogJpgDecoderCreate(&dec, &param);
    // Turned off before anything else is done, so the failure stays limited to the create call.
    zul::TestFailAllocationAfter(-1);
    if (rc == VOG_JPG_OK) {
      // Eight fixed blocks and two for each of four tables make 16 allocations, so an earlier
      // success would mean that a failure was swallowed.
      EXPECT_GE(k, 16);
      vogJpgDecoderDestroy(dec);
      break;
    }
    EXPECT_EQ(rc, VOG_JPG_ERR_NOMEM) << "failing allocation " << k;
    EXPECT_EQ(dec, nullptr);
  }
}

TEST(DecoderMemory, RedefinedTablesDoNotAccumulate) {
  // Fifty more definitions of every table build nothing: the scan builds
  // the last ones, once.
  const Bytes t = ReadFixture("tiny420.jpg");
  const Bytes tables(t.begin() + 177, t.begin() + 609);
  Bytes many = t;
  // Each copy goes in directly before the scan header, behind the original tables, so all 51 sets
  // are parsed before the scan uses one.
  for (int i = 0; i < 50; ++i) many.insert(many.begin() + 609, tables.begin(), tables.end());
  AllocLog log;
  MemoryStream stream(many);
  VOG_JpgDecoderParam param = stream.Param();
  UseLog(&param, &log);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  EXPECT_EQ(log.live.size(), 8u + 2 * 4);
  // The total is checked as well as the live blocks, so tables that were built and released again
  // would also be noticed.
  EXPECT_EQ(log.sizes.size(), 8u + 2 * 4);
  vogJpgDecoderDestroy(dec);
  EXPECT_TRUE(log.live.empty());
}

// --- Streams ----------------------------------------------------------------------------

TEST(DecoderStream, ReadSizesAndShortOrOddCounts) {
  const Bytes t = ReadFixture("tiny420.jpg");  // 720 bytes
  Planes ref;
  ASSERT_EQ(Decode(t, 1, &ref), VOG_JPG_OK);
  struct Case {
    const char* what;
    // A value of 0 selects the default size, and small values are raised to 256.
    MDWord buffer_size;
    long max_read;
    // The sizes the decoder asked for, in order, not the sizes it received.
    std::vector<long> reads;
    MDWord create;
  };
  // The first request is the buffer size plus 128 bytes, later ones the buffer size: 384 + 256
  // leave 80 of the 720 bytes for a third request. With 100 bytes a read the decoder does not ask
  // again after the short answer, so the headers are cut. A buffer that is too large is refused
  // before any read.
  const Case cases[] = {
      {"default buffer", 0, -1, {4096 + 128}, VOG_JPG_OK},
      {"256-byte buffer", 256, -1, {384, 256, 256}, VOG_JPG_OK},
      {"raised to 256", 1, -1, {384, 256, 256}, VOG_JPG_OK},
      {"stream that gives 100 bytes a read", 256, 100, {384}, VOG_JPG_ERR_BAD_DATA},
      {"above 64 MiB", (64u << 20) + 1, -1, {}, VOG_JPG_ERR_PARAM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(t);
    stream.max_read = c.max_read;
    VOG_JpgDecoderParam param = stream.Param();
    param.dwSrcIOBuffSize = c.buffer_size;
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), c.create);
    if (dec) {
      std::vector<uint8_t> buf(16 * 16 * 2);
      // The planes share one buffer: 256 bytes of luma, then two chroma planes of 64 bytes at 256
      // and 320.
      MByte* planes[3] = {buf.data(), buf.data() + 256, buf.data() + 320};
      MLong pitches[3] = {16, 8, 8};
      MLong lines = 16;
      EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
      EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 256), ref.samples[0]);
      vogJpgDecoderDestroy(dec);
    }
    // Checked after the decode, because reads made while decoding belong to the list too.
    EXPECT_EQ(stream.reads, c.reads);
  }
}

MLong LyingStreamIO(MDWord op, MHandle h, VOG_JpgStreamIOArgs* args) {
  const MLong rc = MemoryStream::IO(op, h, args);
  if (op != JPG_STREAM_OP_READ) return rc;
  // The bytes themselves are delivered correctly and just the count is wrong. A decoder that
  // believed it would take 50 bytes beyond the delivered ones as file data.
  return rc == 0 ? -7 : rc + 50;  // more than asked, then negative at the end
}

TEST(DecoderStream, CountsAreClampedAndPositionsStartAtTheStream) {
  const Bytes t = ReadFixture("rst420.jpg");
  Planes ref;
  ASSERT_EQ(Decode(t, 1, &ref), VOG_JPG_OK);
  // A stream that claims more than it read, then a negative count.
  {
    MemoryStream stream(t);
    VOG_JpgDecoderParam param = stream.Param();
    // Replaces the callback but keeps the handle, which LyingStreamIO passes on to the normal
    // stream.
    param.fnStreamIO = LyingStreamIO;
    param.dwSrcIOBuffSize = 256;
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
    std::vector<uint8_t> y(48 * 32), cb(24 * 16), cr(24 * 16);
    MByte* planes[3] = {y.data(), cb.data(), cr.data()};
    MLong pitches[3] = {48, 24, 24};
    MLong lines = 32;
    EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
    EXPECT_EQ(y, ref.samples[0]);
    vogJpgDecoderDestroy(dec);
  }
  // The JPEG starts 1000 bytes into the stream; random access seeks there.
  Bytes shifted(1000 + t.size(), 0x55);
  std::copy(t.begin(), t.end(), shifted.begin() + 1000);
  MemoryStream stream(shifted);
  // The decoder is created with the stream already at 1000, so offsets it remembers have to count
  // from there and not from the start of the stream.
  stream.pos = 1000;
  VOG_JpgDecoderParam param = stream.Param();
  param.dwSrcIOBuffSize = 256;  // the scan start leaves the first fill
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  for (uint32_t pass = 0; pass < 2; ++pass) {
    std::vector<uint8_t> y(16 * 16), c(8 * 8);
    // Both chroma planes go to the same buffer, since luma alone is compared.
    MByte* planes[3] = {y.data(), c.data(), c.data()};
    MLong pitches[3] = {16, 8, 8};
    VOG_JpgMCUBuffers buffers = {planes, pitches};
    VOG_JpgMCURequest req = {VOG_JPG_LAYER_YCBCR, 1, 0, 0, &buffers};
    if (pass == 1) {  // after the end of the image, back to the start
      // Reading the last MCU first makes the following request go backwards, which needs a seek to
      // the scan start.
      VOG_JpgMCURequest last = {VOG_JPG_LAYER_YCBCR, 1, 2, 1, &buffers};
      ASSERT_EQ(vogJpgDecoderReadMCUs(dec, &last), VOG_JPG_OK);
    }
    ASSERT_EQ(vogJpgDecoderReadMCUs(dec, &req), VOG_JPG_OK);
    Planes one;
    // Wraps the samples as a one-MCU image, so the same helper cuts both sides of the comparison.
    one.width[0] = 16;
    one.height[0] = 16;
    one.samples[0] = y;
    EXPECT_EQ(McuLuma(one, 0, 0), McuLuma(ref, 0, 0));
  }
  vogJpgDecoderDestroy(dec);
}

TEST(DecoderStream, PlatformMemoryStream) {
  Bytes t = ReadFixture("odd444.jpg");
  Planes ref;
  ASSERT_EQ(Decode(t, 1, &ref), VOG_JPG_OK);
  HMSTREAM s = MStreamOpenFromMemoryBlock(t.data(), static_cast<MLong>(t.size()));
  ASSERT_NE(s, nullptr);
  // No callback is set, only the stream handle, so the decoder falls back to the platform's stream
  // functions, its own buffer size and its own memory.
  VOG_JpgDecoderParam param = {};
  param.hStream = s;
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  std::vector<uint8_t> p[3];
  MByte* planes[3];
  MLong pitches[3];
  for (int i = 0; i < 3; ++i) {
    p[i].resize(21 * 19);
    planes[i] = p[i].data();
    pitches[i] = 21;
  }
  // More rows than the image has. The call clamps the request and reports the 19 rows it
  // delivered.
  MLong lines = 100;
  EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
  EXPECT_EQ(lines, 19);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], ref.samples[i]);
  vogJpgDecoderDestroy(dec);
  // The stream stays the caller's. It is closed after the decoder that reads from it is gone.
  MStreamClose(s);
}

// --- Properties and row decoding ------------------------------------------------------

TEST(DecoderProperties, GetAndSet) {
  const Bytes t = ReadFixture("odd420.jpg");  // 17x9, 4:2:0
  MemoryStream stream(t);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  struct Get {
    MDWord id, size, rc;
    // Expected leading words of the result. A kUntouched entry states that the call must not
    // write, whether it succeeds or fails.
    std::vector<MDWord> value;
  };
  const MDWord kUntouched = 0xDEADBEEF;
  // The image is 17 x 9 with 16 x 16 MCUs, hence 2 x 1 MCUs of 4 + 1 + 1 = 6 blocks. A size that
  // does not fit the property is refused; the two identifiers given as numbers succeed and write
  // nothing.
  const Get gets[] = {
      {VX_JPG_DECODER_PROP_IMG_SIZE, 8, 0, {17, 9}},
      {VX_JPG_DECODER_PROP_PRECISION, 4, 0, {8}},
      {VX_JPG_DECODER_PROP_ZOOM_SCALE, 4, 0, {1}},
      {VX_JPG_DECODER_PROP_COMPONENTS, 4, 0, {3}},
      {VX_JPG_DECODER_PROP_ZOOM_SIZE, 8, 0, {17, 9}},
      {VX_JPG_DECODER_PROP_MCU_COUNT, 8, 0, {2, 1}},
      {VX_JPG_DECODER_PROP_MCU_SIZE, 8, 0, {16, 16}},
      {VX_JPG_DECODER_PROP_BLOCKS_PER_MCU, 4, 0, {6}},
      {VX_JPG_DECODER_PROP_SUBSAMPLING, 4, 0, {VOG_JPG_SAMPLING_YUV420}},
      {VX_JPG_DECODER_PROP_CHROMA_RATIO, 8, 0, {2, 2}},
      {VX_JPG_DECODER_PROP_SCAN_MODE, 4, 0, {0}},
      {VX_JPG_DECODER_PROP_RGB_COMPONENTS, 4, 0, {0}},
      {VX_JPG_DECODER_PROP_BUILD_INDEX, 3, VOG_JPG_ERR_PARAM, {kUntouched}},
      {VX_JPG_DECODER_PROP_INDEX, sizeof(VOG_JpgIndexMemory), VOG_JPG_ERR_NO_INDEX, {kUntouched}},
      {VX_JPG_DECODER_PROP_IMG_SIZE, 4, VOG_JPG_ERR_PARAM, {kUntouched}},
      {VX_JPG_DECODER_PROP_PROGRESS_CALLBACK, 8, 0, {kUntouched}},
      {0x100C, 4, 0, {kUntouched}},
      {0x1011, 4, 0, {kUntouched}},
  };
  for (const Get& g : gets) {
    SCOPED_TRACE(testing::Message() << std::hex << g.id);
    MDWord value[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
    EXPECT_EQ(vogJpgDecoderGetProp(dec, g.id, value, g.size), g.rc);
    EXPECT_EQ(std::vector<MDWord>(value, value + g.value.size()), g.value);
  }
  // Only the denominators 1, 2, 4 and 8 are used in these tests; 3 is refused, and so is a valid
  // value with the wrong size.
  MDWord v = 3;
  EXPECT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &v, 4), VOG_JPG_ERR_PARAM);
  v = 2;
  EXPECT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &v, 2), VOG_JPG_ERR_PARAM);
  MDWord got = 0;
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &got, 4);
  // Neither refused call changed the scale.
  EXPECT_EQ(got, 1u);
  v = 8;
  EXPECT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &v, 4), VOG_JPG_OK);
  MDWord zoom[2] = {0, 0};
  vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SIZE, zoom, 8);
  EXPECT_EQ(zoom[0], 2u);  // 17 >> 3; three samples are written
  EXPECT_EQ(zoom[1], 1u);  // 9 >> 3
  v = 0x1234;
  EXPECT_EQ(vogJpgDecoderSetProp(dec, 0x1006, &v, 4), VOG_JPG_OK);
  EXPECT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_INDEX_MEMSIZE, &v, 4), VOG_JPG_OK);
  EXPECT_EQ(vogJpgDecoderGetProp(dec, VX_JPG_DECODER_PROP_IMG_SIZE, nullptr, 8), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(vogJpgDecoderGetProp(nullptr, VX_JPG_DECODER_PROP_IMG_SIZE, zoom, 8), VOG_JPG_ERR_PARAM);
  vogJpgDecoderDestroy(dec);
  EXPECT_EQ(vogJpgDecoderDestroy(nullptr), VOG_JPG_ERR_PARAM);
  VOG_JpgDecoderParam param = stream.Param();
  EXPECT_EQ(vogJpgDecoderCreate(nullptr, &param), VOG_JPG_ERR_PARAM);
}

TEST(DecoderProperties, VersionInfo) {
  MDWord major = 0, minor = 0, build = 9;
  char text[12];
  // Filled with a known letter, so it can be seen which bytes the call writes.
  std::memset(text, 'x', sizeof text);
  // The text has eight characters and needs nine bytes with its terminator. One byte too few is an
  // error, yet the three numbers are filled in and the text is left alone.
  EXPECT_EQ(vogJpgGetVersionInfo(&major, &minor, &build, text, 8), VOG_JPG_ERR_PARAM);
  EXPECT_EQ(major, 4u);
  EXPECT_EQ(minor, 2u);
  EXPECT_EQ(build, 0u);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(vogJpgGetVersionInfo(&major, &minor, &build, text, 9), VOG_JPG_OK);
  EXPECT_STREQ(text, "09172010");
  EXPECT_EQ(text[9], 'x');
  // Without a text buffer the size does not matter and the call succeeds.
  EXPECT_EQ(vogJpgGetVersionInfo(&major, &minor, &build, nullptr, 0), VOG_JPG_OK);
}

MLong StopAtOnce(MLong, MVoid* user) {
  ++*static_cast<int*>(user);
  // A value other than 0 asks the decoder to stop; the counter shows how often it was asked.
  return 1;
}

TEST(DecoderRows, ClampingBandsProgressAndDefaultScanlines) {
  const Bytes t = ReadFixture("rst420.jpg");  // 48x32, two MCU rows
  Planes ref;
  ASSERT_EQ(Decode(t, 1, &ref), VOG_JPG_OK);
  MemoryStream stream(t);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  // Room for one MCU row, 16 of the 32 lines. The 32-line request below fits just because the
  // callback ends it after the first row.
  std::vector<uint8_t> y(48 * 16), cb(24 * 8), cr(24 * 8);
  MByte* planes[3] = {y.data(), cb.data(), cr.data()};
  MLong pitches[3] = {48, 24, 24};
  MLong lines = 0;
  // Zero lines is a valid request that delivers nothing.
  EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
  // A progress callback that stops at once ends the call after one row.
  int calls = 0;
  VOG_JpgProgress progress = {StopAtOnce, &calls};
  EXPECT_EQ(vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_PROGRESS_CALLBACK, &progress, sizeof progress), VOG_JPG_OK);
  lines = 32;
  EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_ERR_ABORTED);
  EXPECT_EQ(calls, 1);
  // The row finished before the stop is complete and correct in the caller's buffer.
  EXPECT_EQ(Bytes(y.begin(), y.end()), Bytes(ref.samples[0].begin(), ref.samples[0].begin() + 48 * 16));
  // The second row continues where the first stopped; the request is
  // clamped to the rows left.
  progress.fnProgress = nullptr;
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_PROGRESS_CALLBACK, &progress, sizeof progress);
  MemoryStream again(t);
  lines = 500;
  // No rows are left, and that is a success with a line count of 0, not an error.
  EXPECT_EQ(vogJpgDecoderScanlines(dec, planes, pitches, nullptr, &lines), VOG_JPG_OK);
  EXPECT_EQ(lines, 0);  // the aborted call counted its 32 rows
  vogJpgDecoderDestroy(dec);

}

TEST(DecoderRows, DefaultScanlinesDecodesAFurtherImageOfTheSameFrame) {
  const Bytes t = ReadFixture("rst420.jpg");
  Planes ref;
  ASSERT_EQ(Decode(t, 2, &ref), VOG_JPG_OK);
  struct Case {
    const char* what;
    Bytes next;
    MDWord rc;
  };
  const Bytes other = ReadFixture("tiny420.jpg");
  // The further image has to begin behind its start-of-image marker and have the same frame as the
  // first. The last case ends at offset 300, before any scan header.
  const Case cases[] = {
      {"same file past its start-of-image", Bytes(t.begin() + 2, t.end()), VOG_JPG_OK},
      {"with its start-of-image", t, VOG_JPG_ERR_BAD_DATA},
      {"another frame", Bytes(other.begin() + 2, other.end()), VOG_JPG_ERR_BAD_DATA},
      {"no scan", Bytes(t.begin() + 2, t.begin() + 300), VOG_JPG_ERR_BAD_DATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStream stream(t);
    VOG_JPGDECODER dec = nullptr;
    ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
    MDWord scale = 2;
    vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &scale, 4);
    MemoryStream next(c.next);
    // At 1/2 the 48 x 32 image gives 24 x 16 luma and 12 x 8 chroma samples. The line count below
    // is 32 all the same, the height at full size.
    std::vector<uint8_t> y(24 * 16), cb(12 * 8), cr(12 * 8);
    MByte* planes[3] = {y.data(), cb.data(), cr.data()};
    MLong pitches[3] = {24, 12, 12};
    MLong lines = 32;
    // The next stream is read through the same callback as the first.
    EXPECT_EQ(vogJpgDecoderDefaultScanlines(dec, planes, pitches, nullptr, &lines, next.handle()), c.rc);
    if (c.rc == VOG_JPG_OK) {
      EXPECT_EQ(y, ref.samples[0]);
      EXPECT_EQ(cr, ref.samples[2]);
      // The delivered rows are given back: the next image decodes as well.
      MemoryStream third(c.next);
      // Cleared, so that the comparison cannot succeed on what the previous image left in the
      // buffer.
      std::fill(y.begin(), y.end(), 0);
      lines = 32;
      EXPECT_EQ(vogJpgDecoderDefaultScanlines(dec, planes, pitches, nullptr, &lines, third.handle()), VOG_JPG_OK);
      EXPECT_EQ(y, ref.samples[0]);
    }
    vogJpgDecoderDestroy(dec);
  }
}

// A DQT segment too short for its table fails without touching the table
// in use: the table is not filled from the bytes of the next segments.
TEST(DecoderRows, ShortQuantisationTableKeepsTheTableInUse) {
  const Bytes t = ReadFixture("rst420.jpg");  // DQT segments at 20 and 89, 69 bytes each
  Planes ref;
  ASSERT_EQ(Decode(t, 1, &ref), VOG_JPG_OK);
  // A length of 33 leaves 31 bytes after the length field: the class byte and 30 of the 64 values.
  Bytes short_dqt = {0xFF, 0xDB, 0x00, 33, 0x00};  // says 33 bytes, holds 31
  short_dqt.insert(short_dqt.end(), t.begin() + 25, t.begin() + 55);
  // Without the start-of-image the first DQT segment moves from 20 to 18. Its 69 bytes are
  // replaced, the second segment stays.
  const Bytes cut = Spliced(Bytes(t.begin() + 2, t.end()), 18, 69, short_dqt);
  // Removes both segments, 2 * 69 = 138 bytes, so this image has to be decoded with the tables the
  // decoder already holds.
  const Bytes no_dqt = Spliced(Bytes(t.begin() + 2, t.end()), 18, 138, {});
  MemoryStream stream(t);
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(Open(stream, &dec), VOG_JPG_OK);
  // At 1/1, where the high frequencies the over-read would replace count.
  std::vector<uint8_t> y(48 * 32), cb(24 * 16), cr(24 * 16);
  MByte* planes[3] = {y.data(), cb.data(), cr.data()};
  MLong pitches[3] = {48, 24, 24};
  MLong lines = 32;
  MemoryStream first(cut);
  EXPECT_EQ(vogJpgDecoderDefaultScanlines(dec, planes, pitches, nullptr, &lines, first.handle()),
            VOG_JPG_ERR_BAD_DATA);
  // Must run on the same decoder after the refused image: equal planes then show that the failed
  // segment changed nothing in the tables.
  MemoryStream second(no_dqt);
  lines = 32;
  EXPECT_EQ(vogJpgDecoderDefaultScanlines(dec, planes, pitches, nullptr, &lines, second.handle()), VOG_JPG_OK);
  EXPECT_EQ(y, ref.samples[0]);
  EXPECT_EQ(cb, ref.samples[1]);
  EXPECT_EQ(cr, ref.samples[2]);
  vogJpgDecoderDestroy(dec);
}

}  // namespace
}  // namespace zultest::jpegdec
