// The block decoder against the byte-wise definition of the bit reader,
// written here from scratch over the whole file: a 32-bit style
// accumulator that appends one byte at a time, drops the stuffed 0x00 of a
// data 0xFF, skips 0xFF fill bytes, takes a marker's 0xFF as eight 1-bits
// and raises the marker only when a step needs more bits than lie before
// it, and hands unused whole bytes back after each block. The decoder's
// word-at-a-time reader and wide tables must give the same coefficients,
// DC predictors, pending markers and bit position after every block, also on
// data spoilt with stuffed bytes, fill bytes and stray markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "jpeg/decoder/decoder_internal.h"
#include "tests/jpeg/decoder/decoder_test_support.h"

namespace zultest::jpegdec {
namespace {

using Bytes = std::vector<uint8_t>;

struct ByteReader {
  Bytes data;  // the file, the end-of-image marker the decoder appends, zeros
  int64_t pos = 0;
  int bits_left = 8;
  uint32_t pending = 0;
  uint64_t acc = 0;
  int n = 0;

  // Loads bytes until k bits are unread; false when a marker is raised.
  bool Need(int k) {
    while (n < k) {
      if (data[pos] == 0xFF) {
        int64_t q = pos + 1;
        while (data[q] == 0xFF) ++q;
        if (data[q] != 0x00) {
          pending = data[q];
          pos = q + 1;
          bits_left = 8;
          return false;
        }
        pos = q;
      }
      ++pos;
      acc = (acc << 8) | data[pos];
      n += 8;
    }
    return true;
  }
  uint32_t Peek(int k) const { return static_cast<uint32_t>(acc >> (n - k)) & ((1u << k) - 1); }

  // Two-level look-up; false when a marker is raised.
  bool Symbol(const zul::jpeg::dec::HuffTable* t, uint32_t* symbol) {
    if (!Need(8)) return false;
    const uint32_t e = t->slow[Peek(8)];
    if (e < 16384) {
      n -= e & 63;
      *symbol = e >> 6;
      return true;
    }
    n -= 8;
    const int extra = static_cast<int>(e & 63);
    if (!Need(extra)) return false;
    const uint32_t sub = t->slow[(e >> 6) + Peek(extra)];
    n -= sub & 63;
    *symbol = sub >> 6;
    return true;
  }

  bool Value(uint32_t s, int32_t* v) {
    if (!Need(static_cast<int>(s))) return false;
    const uint32_t bits = Peek(static_cast<int>(s));
    n -= static_cast<int>(s);
    *v = bits < (1u << (s - 1)) ? static_cast<int32_t>(bits) - static_cast<int32_t>((1u << s) - 1)
                                : static_cast<int32_t>(bits);
    return true;
  }

  // One sequential block; coefficients stored up to `limit`.
  void Block(const JpgHufReader* r, JpgDecComponent* c, int limit, MShort* coef) {
    if (pending) return;
    n = bits_left;
    acc = data[pos] & ((1u << n) - 1);
    uint32_t sym;
    int32_t v = 0;
    if (!Symbol(r->dc[c->dc_sel], &sym) || (sym && !Value(sym, &v))) return;
    c->dc_pred = static_cast<int16_t>(c->dc_pred + v);
    coef[0] = static_cast<MShort>(c->dc_pred);
    int k = 1;
    bool eob = false;
    for (; k <= limit; ++k) {
      if (!Symbol(r->ac[c->ac_sel], &sym)) return;
      const uint32_t run = sym >> 4, s = sym & 15;
      if (s) {
        k += static_cast<int>(run);
        if (!Value(s, &v)) return;
        coef[jpg_natural_order[k]] = static_cast<MShort>(v);
      } else if (run == 15) {
        k += 15;
      } else {
        eob = true;
        break;
      }
    }
    for (; !eob && k <= 63; ++k) {
      if (!Symbol(r->ac[c->ac_sel], &sym)) return;
      const uint32_t run = sym >> 4, s = sym & 15;
      if (s) {
        k += static_cast<int>(run);
        if (!Value(s, &v)) return;
      } else if (run != 15) {
        break;
      } else {
        k += 15;
      }
    }
    while (n > 8) {
      --pos;
      if (data[pos] == 0x00 && data[pos - 1] == 0xFF) {
        --pos;
        while (data[pos - 1] == 0xFF) --pos;  // fill bytes before the data 0xFF
      }
      n -= 8;
    }
    bits_left = n;
  }

  // Ending right after a data 0xFF (and any fill bytes before its stuffed
  // 0x00): the next data starts past the 0x00.
  int64_t Position() const {
    if (bits_left == 0 && data[pos] == 0xFF) {
      int64_t q = pos + 1;
      while (data[q] == 0xFF) ++q;
      if (data[q] == 0x00) return 8 * (q + 1);
    }
    return 8 * pos + (8 - bits_left);
  }
};

size_t ScanStart(const Bytes& b) {
  for (size_t i = 0; i + 3 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) return i + 2 + (b[i + 2] << 8 | b[i + 3]);
  return 0;
}

// Spoils the scan: every `step` bytes one of a stuffed 0xFF, a run of fill
// bytes before a stuffed 0xFF, or (once) a stray marker.
Bytes Spoilt(const Bytes& file, size_t step, uint8_t marker) {
  const size_t start = ScanStart(file);
  Bytes out(file.begin(), file.begin() + static_cast<long>(start));
  bool marked = false;
  for (size_t i = start; i + 2 < file.size(); ++i) {
    out.push_back(file[i]);
    if (file[i] == 0xFF) {
      out.push_back(file[++i]);
      continue;
    }
    const size_t k = i - start;
    if (k % step == step - 1) {
      if (k % (3 * step) == 3 * step - 1) out.push_back(0xFF);  // fill byte
      out.push_back(0xFF);
      out.push_back(0x00);
    }
    if (marker && !marked && k > file.size() / 2) {
      out.push_back(0xFF);
      out.push_back(marker);
      marked = true;
    }
  }
  out.push_back(0xFF);
  out.push_back(0xD9);
  return out;
}

// How the decoder is driven: one JpgDecBlock call per block, or one
// DecodeBlocks call per MCU (the accumulator kept from block to block).
enum class Unit { kBlock, kMcu };

// Every block of an intact file decodes with 0; a damaged one may stop
// early only with 0x8010 (a guard overrun the definition does not model).
// Per MCU, the blocks DecodeBlocks reports done are those before the one
// in which the reference raises a marker.
void CompareBlockByBlock(const Bytes& file, uint32_t scale, bool intact, Unit unit) {
  MemoryStream stream(file);
  VOG_JpgDecoderParam param = stream.Param();
  param.dwSrcIOBuffSize = 256;  // many refills
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  MDWord denominator = scale;
  vogJpgDecoderSetProp(dec, VX_JPG_DECODER_PROP_ZOOM_SCALE, &denominator, 4);
  auto* ctx = static_cast<JpgDecContext*>(dec);
  JpgHufReader* r = ctx->reader;
  ASSERT_EQ(r->restart_interval, 0u);

  ByteReader ref;
  ref.data = file;
  ref.data.push_back(0xFF);
  ref.data.push_back(0xD9);
  ref.data.resize(ref.data.size() + 1024, 0);
  ref.pos = r->scan_start / 8;
  int16_t ref_pred[4] = {0, 0, 0, 0};
  ASSERT_EQ(zul::jpeg::dec::BitPosition(r), ref.Position());

  const uint32_t blocks = ctx->scan_blocks;
  JpgDecComponent* comps[zul::jpeg::dec::kMaxBlocksPerMcu];
  for (uint32_t b = 0; b < blocks; ++b) comps[b] = ctx->scan_comp[ctx->block_comp[b]];
  const uint64_t mcus = uint64_t{ctx->scan_mcus_per_row} * ctx->scan_mcu_rows;
  // False when the decoder stopped with an error (allowed on damaged data).
  auto decoded = [&](MDWord rc, uint64_t m, uint32_t b) {
    if (rc == VOG_JPG_OK) return true;
    EXPECT_FALSE(intact) << "MCU " << m << " block " << b << " gave " << std::hex << rc;
    EXPECT_EQ(rc, VOG_JPG_ERR_BAD_DATA) << "MCU " << m << " block " << b;
    return false;
  };
  auto same_state = [&](JpgDecComponent* c, uint64_t m, uint32_t b) {
    ASSERT_EQ(static_cast<int16_t>(c->dc_pred), ref_pred[c->index]) << "MCU " << m << " block " << b;
    ASSERT_EQ(r->pending_marker, ref.pending) << "MCU " << m << " block " << b;
    ASSERT_EQ(zul::jpeg::dec::BitPosition(r), ref.Position()) << "MCU " << m << " block " << b;
  };
  for (uint64_t m = 0; m < mcus; ++m) {
    std::vector<MShort> got(64 * blocks, 0);
    int32_t last[zul::jpeg::dec::kMaxBlocksPerMcu];
    uint32_t done = 0;
    if (unit == Unit::kMcu && !decoded(zul::jpeg::dec::DecodeBlocks(r, got.data(), comps, blocks, last, &done), m, 0))
      break;
    uint32_t ref_done = blocks;
    bool stopped = false;
    for (uint32_t b = 0; b < blocks && !stopped; ++b) {
      JpgDecComponent* c = comps[b];
      if (unit == Unit::kBlock && !decoded(JpgDecBlock(r, got.data() + 64 * b, c), m, b)) {
        stopped = true;
        break;
      }
      MShort want[64] = {};
      JpgDecComponent shadow = *c;
      shadow.dc_pred = ref_pred[c->index];
      ref.Block(r, &shadow, r->coef_limit, want);
      ref_pred[c->index] = static_cast<int16_t>(shadow.dc_pred);
      if (ref.pending && ref_done == blocks) ref_done = b;
      if (unit == Unit::kMcu && b >= ref_done) continue;  // lost to the marker
      ASSERT_EQ(std::memcmp(got.data() + 64 * b, want, sizeof want), 0) << "MCU " << m << " block " << b;
      if (unit == Unit::kBlock) same_state(c, m, b);
      if (testing::Test::HasFatalFailure()) break;
    }
    if (stopped || testing::Test::HasFatalFailure()) break;
    if (unit == Unit::kMcu) {
      ASSERT_EQ(done, ref_done) << "MCU " << m;
      for (uint32_t b = 0; b < blocks; ++b) same_state(comps[b], m, b);
      if (testing::Test::HasFatalFailure()) break;
    }
  }
  vogJpgDecoderDestroy(dec);
}

TEST(DecoderBits, EveryBlockEndsWhereTheByteWiseReaderEnds) {
  for (const char* name : {"noise420.jpg", "odd444.jpg", "tiny420.jpg", "odd422.jpg"}) {
    const Bytes file = ReadFixture(name);
    const size_t start = ScanStart(file);
    std::vector<Bytes> variants = {file, Spoilt(file, 5, 0), Spoilt(file, 11, 0xD3), Spoilt(file, 3, 0xC4)};
    // Cut at every seventh byte of the scan: the end-of-image marker the
    // reader appends is met at every kind of bit position.
    for (size_t len = start + 1; len < file.size(); len += 7) variants.emplace_back(file.begin(), file.begin() + len);
    for (size_t v = 0; v < variants.size(); ++v) {
      for (uint32_t scale : {1u, 4u, 8u}) {
        for (Unit unit : {Unit::kBlock, Unit::kMcu}) {
          SCOPED_TRACE(testing::Message() << name << " variant " << v << " 1/" << scale << " per "
                                          << (unit == Unit::kMcu ? "MCU" : "block"));
          CompareBlockByBlock(variants[v], scale, v == 0, unit);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// A grey baseline file of size x size samples, random blocks under tables
// with codes of every length from 2 to 16 bits: short codes carry every run
// from 0 to 15, and
// blocks end at every position, after an end of band or full at 63, so
// that short symbols meet each other, the end of the block, and codes
// longer than the fast look-up.
Bytes RandomBlocksFile(uint32_t seed, uint32_t size) {
  uint32_t state = seed;
  auto next = [&state](uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  out.insert(out.end(), 64, 1);
  const uint8_t hi = static_cast<uint8_t>(size >> 8), lo = static_cast<uint8_t>(size);
  const uint8_t sof[] = {0xFF, 0xC0, 0x00, 0x0B, 0x08, hi, lo, hi, lo, 0x01, 0x01, 0x11, 0x00};
  out.insert(out.end(), sof, sof + sizeof sof);
  // DC: sizes 0 to 11 under the usual code lengths.
  const uint8_t dc_counts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  Bytes dc_symbols(12);
  for (uint32_t i = 0; i < 12; ++i) dc_symbols[i] = static_cast<uint8_t>(i);
  // AC: every run with sizes 1 to 10, end of band and run-16, shuffled over
  // the usual code lengths.
  const uint8_t ac_counts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125};
  Bytes ac_symbols = {0x00, 0xF0};
  for (uint32_t run = 0; run < 16; ++run)
    for (uint32_t s = 1; s <= 10; ++s) ac_symbols.push_back(static_cast<uint8_t>(run << 4 | s));
  for (size_t i = ac_symbols.size() - 1; i > 0; --i) std::swap(ac_symbols[i], ac_symbols[next(static_cast<uint32_t>(i + 1))]);
  // Long runs and run-16 with the shortest codes.
  for (uint8_t front : {0xE1, 0xF1, 0xD1, 0xF0}) {
    const size_t at = static_cast<size_t>(std::find(ac_symbols.begin(), ac_symbols.end(), front) - ac_symbols.begin());
    std::rotate(ac_symbols.begin(), ac_symbols.begin() + static_cast<long>(at), ac_symbols.begin() + static_cast<long>(at) + 1);
  }
  auto put_table = [&out](uint8_t tc_th, const uint8_t* counts, const Bytes& symbols) {
    const size_t length = 2 + 1 + 16 + symbols.size();
    out.insert(out.end(), {0xFF, 0xC4, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), tc_th});
    out.insert(out.end(), counts, counts + 16);
    out.insert(out.end(), symbols.begin(), symbols.end());
  };
  put_table(0x00, dc_counts, dc_symbols);
  put_table(0x10, ac_counts, ac_symbols);
  const uint8_t sos[] = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
  out.insert(out.end(), sos, sos + sizeof sos);

  // Canonical codes (T.81 C.2) of both tables by symbol.
  struct Code {
    uint32_t bits = 0, length = 0;
  };
  auto codes_of = [](const uint8_t* counts, const Bytes& symbols) {
    std::vector<Code> codes(256);
    uint32_t code = 0;
    size_t k = 0;
    for (uint32_t length = 1; length <= 16; ++length, code <<= 1)
      for (uint32_t i = 0; i < counts[length - 1]; ++i) codes[symbols[k++]] = {code++, length};
    return codes;
  };
  const std::vector<Code> dc_codes = codes_of(dc_counts, dc_symbols), ac_codes = codes_of(ac_counts, ac_symbols);
  uint64_t acc = 0;
  int n = 0;
  auto put = [&](uint32_t bits, uint32_t length) {
    acc = (acc << length) | (bits & ((1u << length) - 1));
    n += static_cast<int>(length);
    while (n >= 8) {
      n -= 8;
      const uint8_t byte = static_cast<uint8_t>(acc >> n);
      out.push_back(byte);
      if (byte == 0xFF) out.push_back(0x00);
    }
  };
  auto put_value = [&](uint32_t s) {
    if (s) put(next(1u << s), s);
  };
  for (uint32_t block = 0; block < (size / 8) * (size / 8); ++block) {
    const uint32_t dc_size = next(12);
    put(dc_codes[dc_size].bits, dc_codes[dc_size].length);
    put_value(dc_size);
    const uint32_t stop = 1 + next(80);  // past 63: the block is full
    for (uint32_t k = 1; k <= 63;) {
      if (k >= stop) {
        put(ac_codes[0x00].bits, ac_codes[0x00].length);
        break;
      }
      // Mostly codes of up to 12 bits: the first 37 of the shuffled list.
      uint32_t symbol = ac_symbols[next(4) ? next(37) : next(static_cast<uint32_t>(ac_symbols.size()))];
      // Often the shortest symbol whose run fills the block to 63 from a
      // late position.
      if (k + 15 >= 63 && next(2)) {
        uint32_t best = 99;
        for (uint32_t c : ac_symbols) {
          const uint32_t bits = ac_codes[c].length + (c & 15);
          if ((c & 15) && k + (c >> 4) == 63 && bits < best) {
            symbol = c;
            best = bits;
          }
        }
      }
      const uint32_t run = symbol >> 4, s = symbol & 15;
      if (symbol == 0x00 || k + run > 63 || (s == 0 && k + 16 > 63)) continue;
      put(ac_codes[symbol].bits, ac_codes[symbol].length);
      put_value(s);
      k += run + 1;
    }
  }
  put(0x7F, 7);  // fill with 1-bits
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(DecoderBits, RandomBlocksEndWhereTheByteWiseReaderEnds) {
  // 144 blocks step over coefficients symbol by symbol; 8464 blocks, a
  // frame large enough for skip tables, several symbols at a time.
  for (const auto& [seed, size] : {std::pair{1u, 96u}, {2u, 96u}, {3u, 96u}, {4u, 736u}}) {
    static_assert(736 / 8 * (736 / 8) >= zul::jpeg::dec::kSkipTableMinBlocks, "the large frame gets skip tables");
    const Bytes file = RandomBlocksFile(seed, size);
    const Bytes variants[] = {file, Spoilt(file, 5, 0), Spoilt(file, 13, 0xD5)};
    for (const Bytes& variant : variants) {
      for (uint32_t scale : {1u, 2u, 4u, 8u}) {
        for (Unit unit : {Unit::kBlock, Unit::kMcu}) {
          SCOPED_TRACE(testing::Message() << "seed " << seed << " size " << size << " 1/" << scale << " per "
                                          << (unit == Unit::kMcu ? "MCU" : "block"));
          CompareBlockByBlock(variant, scale, &variant == &variants[0], unit);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// A scan reader keeps its own buffer and stream position: while something
// else moves the shared stream between its refills, it still reads the
// scan as the main reader does.
TEST(DecoderBits, ScanReaderGoesBackToItsOwnStreamPosition) {
  const Bytes file = ReadFixture("odd444.jpg");
  MemoryStream stream(file);
  VOG_JpgDecoderParam param = stream.Param();
  param.dwSrcIOBuffSize = 256;
  VOG_JPGDECODER dec = nullptr;
  ASSERT_EQ(vogJpgDecoderCreate(&dec, &param), VOG_JPG_OK);
  auto* ctx = static_cast<JpgDecContext*>(dec);
  const uint64_t blocks = uint64_t{ctx->scan_mcus_per_row} * ctx->scan_mcu_rows * ctx->scan_blocks;
  std::vector<MShort> main_coef(blocks * 64), scan_coef(blocks * 64);
  auto decode_all = [&](JpgHufReader* r, std::vector<MShort>* out, bool disturb) {
    for (uint32_t i = 0; i < ctx->ncomp; ++i) ctx->components[i].dc_pred = 0;
    for (uint64_t k = 0; k < blocks; ++k) {
      JpgDecComponent* c = ctx->scan_comp[ctx->block_comp[k % ctx->scan_blocks]];
      ASSERT_EQ(JpgDecBlock(r, out->data() + 64 * k, c), VOG_JPG_OK);
      if (disturb) JpgStreamSeek(stream.handle(), 0, static_cast<MLong>(k % file.size()), stream.IO);
    }
  };
  JpgHufReader scan = *ctx->reader;
  std::vector<uint8_t> buffer(zul::jpeg::dec::kScanReaderBufferSize + zul::jpeg::dec::kGuardBytes +
                              zul::jpeg::dec::kPaddingBytes);
  scan.buffer = buffer.data();
  scan.size = zul::jpeg::dec::kScanReaderBufferSize;
  scan.scan_start = ctx->reader->scan_start;
  decode_all(ctx->reader, &main_coef, false);
  ASSERT_EQ(JpgScanHufInit(&scan, ctx), VOG_JPG_OK);
  EXPECT_EQ(zul::jpeg::dec::BitPosition(&scan), scan.scan_start);
  decode_all(&scan, &scan_coef, true);
  EXPECT_EQ(scan_coef, main_coef);
  EXPECT_GT(scan.file_pos, 0);  // it refilled on the way
  vogJpgDecoderDestroy(dec);
}

}  // namespace
}  // namespace zultest::jpegdec
