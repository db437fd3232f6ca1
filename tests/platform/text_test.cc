// Text conversion: plain widening and narrowing, UTF-16 to UTF-8 and back,
// and the counted conversions. Buffers end at a guard page, so a read past
// a terminator or counted end, or a write past a capacity, faults.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/guarded_buffer.h"
#include "zul/zul_string.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<MWChar>;

// Bytes copied to the very end of a guarded buffer.
struct GuardedBytes {
  // The size check keeps memcpy away from the data pointer of an empty vector, which may be null.
  explicit GuardedBytes(const Bytes& b) : buffer(b.size()) {
    if (!b.empty()) std::memcpy(buffer.data(), b.data(), b.size());
  }
  const MChar* chars() { return reinterpret_cast<const MChar*>(buffer.data()); }
  zultest::GuardedBuffer buffer;
};

// The buffer is sized in bytes, two for each unit, so three units take 6 bytes and reading a
// fourth faults.
struct GuardedUnits {
  explicit GuardedUnits(const Units& u) : buffer(u.size() * sizeof(MWChar)) {
    if (!u.empty()) std::memcpy(buffer.data(), u.data(), u.size() * sizeof(MWChar));
  }
  const MWChar* units() { return reinterpret_cast<const MWChar*>(buffer.data()); }
  zultest::GuardedBuffer buffer;
};

TEST(PlainConversion, WidenAndNarrow) {
  // n is the capacity in units and result counts the terminator: "ab" with n 2 is cut to 'a' and 0
  // and returns 2. With n 0 nothing is written, yet the result is 1. Bytes widen with their sign,
  // so \xE9 (-23) becomes 0xFFE9.
  struct Case {
    const char* text;
    MLong n;
    MLong result;
    Units wide;  // what MCharToWChar writes
  } cases[] = {
      {"ab", 2, 2, {'a', 0}},
      {"ab", 10, 3, {'a', 'b', 0}},
      {"ab", 3, 3, {'a', 'b', 0}},
      {"\xE9\x7F\x80", 4, 4, {0xFFE9, 0x7F, 0xFF80, 0}},
      {"", 5, 1, {0}},
      {"abc", 1, 1, {0}},
      {"abc", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " n=" + std::to_string(c.n));
    // The output holds just the units that should be written, even when n is larger. For "ab" with
    // n 10 it has room for 3, so zero padding up to n would fault.
    zultest::GuardedBuffer out(c.wide.size() * sizeof(MWChar));
    auto* wide = reinterpret_cast<MWChar*>(out.data());
    GuardedBytes src(Bytes(c.text, c.text + std::strlen(c.text) + 1));
    EXPECT_EQ(MCharToWChar(src.chars(), wide, c.n), c.result);
    EXPECT_EQ(Units(wide, wide + c.wide.size()), c.wide);
    // Narrowing gives back the low bytes.
    if (c.wide.empty()) continue;
    GuardedUnits wsrc(c.wide);
    zultest::GuardedBuffer narrow(c.wide.size());
    EXPECT_EQ(MWCharToChar(wsrc.units(), reinterpret_cast<MChar*>(narrow.data()), c.n), c.result);
    for (size_t i = 0; i < c.wide.size(); ++i) EXPECT_EQ(narrow.data()[i], c.wide[i] & 0xFF);
  }
  // 0xFF00 narrows to a zero byte but does not end the text, because the end is judged on the
  // whole unit. The result is therefore 4, and memcmp is needed to look past that first zero.
  const MWChar cut[] = {0x1234, 0x41, 0xFF00, 0};
  char narrow[4];
  EXPECT_EQ(MWCharToChar(cut, narrow, 4), 4);
  EXPECT_EQ(std::memcmp(narrow, "\x34\x41\x00\x00", 4), 0);
}

TEST(Utf8, EncodeIntoExactAndShortBuffers) {
  // The second row takes both sides of each length boundary: 1 + 2 + 2 + 3 = 8 bytes. The
  // surrogate pair D83D DE00 is not joined into one character; each half is encoded alone as three
  // bytes, 6 in total.
  struct Case {
    Units text;  // without terminator
    Bytes encoded;
  } cases[] = {
      {{0x41, 0x20AC}, {0x41, 0xE2, 0x82, 0xAC}},
      {{0x7F, 0x80, 0x7FF, 0x800}, {0x7F, 0xC2, 0x80, 0xDF, 0xBF, 0xE0, 0xA0, 0x80}},
      {{0xD83D, 0xDE00}, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},
      {{0xFFFF}, {0xEF, 0xBF, 0xBF}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Units terminated = c.text;
    terminated.push_back(0);
    GuardedUnits src(terminated);
    const MLong len = static_cast<MLong>(c.encoded.size());
    // A null output with capacity 0 asks for the length, which leaves out the terminator.
    EXPECT_EQ(MUnicodeToUTF8(src.units(), nullptr, 0), len);
    for (MLong n = 0; n <= len + 2; ++n) {
      SCOPED_TRACE("n=" + std::to_string(n) + " len=" + std::to_string(len));
      zultest::GuardedBuffer out(static_cast<size_t>(n));
      const MLong r = MUnicodeToUTF8(src.units(), reinterpret_cast<MChar*>(out.data()), n);
      // The text needs len + 1 bytes. With len 4, capacities 0 to 4 return 0, and 5 and 6 return
      // 4. After a 0 the output content is not checked.
      if (n <= len) {
        EXPECT_EQ(r, 0);
        continue;
      }
      EXPECT_EQ(r, len);
      EXPECT_EQ(Bytes(out.data(), out.data() + len), c.encoded);
      EXPECT_EQ(out.data()[len], 0);
    }
  }
  EXPECT_EQ(MUnicodeToUTF8(nullptr, nullptr, 10), 0);
}

TEST(Utf8, DecodeValidInvalidAndTruncated) {
  // result counts units without the terminator, or is -1 for text that cannot be decoded. Trail
  // bytes are only masked: C3 29 gives (3 << 6) | 0x29 = 0xE9, the same as C3 A9. In the cut rows
  // the terminator stands where a trail byte is due, and the guard page right after it catches a
  // decoder that reads on.
  struct Case {
    const char* name;
    Bytes text;  // without terminator
    MLong result;
    Units units;
  } cases[] = {
      {"TwoByte", {0xC3, 0xA9}, 1, {0xE9}},
      {"Mixed", {0x41, 0xE2, 0x82, 0xAC, 0x7A}, 3, {0x41, 0x20AC, 0x7A}},
      {"TrailBytesUnchecked", {0xC3, 0x29}, 1, {0xE9}},
      {"Empty", {}, 0, {}},
      {"StrayContinuation", {0x80, 0x41}, -1, {}},
      {"FourByteLead", {0xF0, 0x9F, 0x98, 0x80}, -1, {}},
      {"InvalidAfterValid", {0x41, 0xFF}, -1, {}},
      {"TwoByteCutByTerminator", {0xC3}, -1, {}},
      {"ThreeByteCutByTerminator", {0xE2, 0x82}, -1, {}},
      {"ThreeByteCutEarly", {0x41, 0xE2}, -1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes terminated = c.text;
    terminated.push_back(0);
    GuardedBytes src(terminated);
    EXPECT_EQ(MUTF8ToUnicode(src.chars(), nullptr, 0), c.result);
    const MLong need = static_cast<MLong>(c.units.size()) + 1;
    for (MLong n = 0; n <= need + 1; ++n) {
      SCOPED_TRACE("n=" + std::to_string(n));
      zultest::GuardedBuffer out(static_cast<size_t>(n) * sizeof(MWChar));
      auto* units = reinterpret_cast<MWChar*>(out.data());
      const MLong r = MUTF8ToUnicode(src.chars(), units, n);
      // units is empty in these rows, so need is 1 and n runs from 0 to 2; only n = 2 is checked.
      if (c.result < 0) {
        // An invalid lead byte met before the output runs out.
        if (n >= 2) {
          EXPECT_EQ(r, -1);
        }
        continue;
      }
      // Empty text returns 0 with or without room, so the return value alone does not tell success
      // from a short buffer. The terminator shows the difference.
      if (c.text.empty()) {
        EXPECT_EQ(r, 0);
        if (n >= 1) {
          EXPECT_EQ(units[0], 0);
        }
        continue;
      }
      if (n < need || n < 2) {
        EXPECT_EQ(r, 0);
        continue;
      }
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(Units(units, units + c.units.size()), c.units);
      EXPECT_EQ(units[c.units.size()], 0);
    }
  }
  EXPECT_EQ(MUTF8ToUnicode(nullptr, nullptr, 10), 0);
}

// The fixed seed repeats the same texts on every run. The three ranges, 1 to 0x7F, 0x80 to 0x7FF
// and 0x800 to 0xFFFF, give one, two and three bytes per unit. Zero is left out because it would
// end the text early. Unpaired surrogates can occur and still round-trip, since each unit is
// converted by itself.
TEST(Utf8, RandomTextRoundTrips) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 300; ++iter) {
    Units text(rng() % 40);
    for (MWChar& u : text) {
      switch (rng() % 3) {
        case 0: u = static_cast<MWChar>(1 + rng() % 0x7F); break;
        case 1: u = static_cast<MWChar>(0x80 + rng() % 0x780); break;
        default: u = static_cast<MWChar>(0x800 + rng() % 0xF800); break;
      }
    }
    Units terminated = text;
    terminated.push_back(0);
    const MLong bytes = MUnicodeToUTF8(terminated.data(), nullptr, 0);
    std::vector<MChar> utf8(static_cast<size_t>(bytes) + 1);
    ASSERT_EQ(MUnicodeToUTF8(terminated.data(), utf8.data(), bytes + 1), bytes);
    Units back(text.size() + 1);
    ASSERT_EQ(MUTF8ToUnicode(utf8.data(), back.data(), static_cast<MLong>(back.size())),
              static_cast<MLong>(text.size()));
    EXPECT_EQ(back, terminated);
    // The counted conversions agree with the terminated ones.
    std::vector<MChar> counted(static_cast<size_t>(bytes) + 1);
    // Empty text is skipped because a count of 0 makes the counted call return 0 without going
    // through a conversion worth comparing.
    if (!text.empty()) {
      ASSERT_EQ(MWideCharToMultiByte(0, text.data(), static_cast<MLong>(text.size()), counted.data(), bytes + 1),
                bytes);
      EXPECT_EQ(counted, utf8);
      // There is no spare unit for a terminator: the counted decoder writes only the text, unlike
      // MUTF8ToUnicode above.
      Units units(text.size());
      ASSERT_EQ(MMultiByteToWideChar(0, utf8.data(), bytes, units.data(), static_cast<MLong>(units.size())),
                static_cast<MLong>(text.size()));
      EXPECT_EQ(units, text);
    }
  }
}

TEST(CountedConversion, WideToMultiByte) {
  // The source ends by count, so a zero unit is data and is written as C0 80. One byte is always
  // kept for the terminator, and a character that does not fit is dropped whole: {0x41, 0} needs 1
  // + 2 + 1 = 4 bytes, so capacity 3 yields just 0x41 and a result of 1. Short space gives a
  // partial result here, where MUnicodeToUTF8 returns 0.
  struct Case {
    Units text;
    MLong capacity;
    MLong result;
    Bytes written;  // including the terminator
  } cases[] = {
      {{0x41, 0}, 10, 3, {0x41, 0xC0, 0x80, 0}},
      {{0x41, 0}, 4, 3, {0x41, 0xC0, 0x80, 0}},
      {{0x41, 0}, 3, 1, {0x41, 0}},
      {{0x41, 0x20AC}, 4, 1, {0x41, 0}},
      {{0x41, 0x20AC}, 5, 4, {0x41, 0xE2, 0x82, 0xAC, 0}},
      {{0x20AC}, 1, 0, {0}},
      {{0x7FF, 0x80}, 5, 4, {0xDF, 0xBF, 0xC2, 0x80, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("capacity " + std::to_string(c.capacity) + " result " + std::to_string(c.result));
    GuardedUnits src(c.text);
    zultest::GuardedBuffer out(static_cast<size_t>(c.capacity));
    // The first argument is 65001 here and 0 in the round-trip test; both produce the same kind of
    // UTF-8 output.
    EXPECT_EQ(MWideCharToMultiByte(65001, src.units(), static_cast<MLong>(c.text.size()),
                                   reinterpret_cast<MChar*>(out.data()), c.capacity),
              c.result);
    EXPECT_EQ(Bytes(out.data(), out.data() + c.written.size()), c.written);
  }
  MChar out[4];
  const MWChar one[] = {0x41};
  // A zero count, a zero capacity and a null pointer on either side each return 0.
  EXPECT_EQ(MWideCharToMultiByte(0, one, 0, out, 4), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, one, 1, out, 0), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, nullptr, 1, out, 4), 0);
  EXPECT_EQ(MWideCharToMultiByte(0, one, 1, nullptr, 4), 0);
}

TEST(CountedConversion, MultiByteToWide) {
  // A full output is no failure: decoding stops and returns the units written. A sequence cut by
  // the count is dropped, so E2 82 gives 0 units. Lead bytes that MUTF8ToUnicode rejects are
  // decoded here: 85 81 gives (5 << 6) | 1 = 0x141, and F0 9F 98 is read as three bytes, (0x1F <<
  // 6) | 0x18 = 0x7D8.
  struct Case {
    const char* name;
    Bytes text;  // counted: no terminator follows
    MLong capacity;
    MLong result;
    Units units;
  } cases[] = {
      {"Ascii", {0x41, 0x42}, 5, 2, {0x41, 0x42}},
      {"StopsWhenFull", {0x41, 0x42, 0x43}, 2, 2, {0x41, 0x42}},
      {"TwoAndThreeBytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}, 4, 2, {0xE9, 0x20AC}},
      {"ZeroPair", {0xC0, 0x80, 0x41}, 4, 2, {0, 0x41}},
      {"ZeroByteIsAUnit", {0x41, 0x00, 0x42}, 4, 3, {0x41, 0, 0x42}},
      {"TwoByteCutByCount", {0x41, 0xC3}, 4, 1, {0x41}},
      {"ThreeByteCutByCount", {0xE2, 0x82}, 4, 0, {}},
      {"LeadBit5ClearIsTwoBytes", {0x85, 0x81}, 4, 1, {0x141}},
      {"FourByteLeadKeptTo16Bits", {0xF0, 0x9F, 0x98}, 4, 1, {0x07D8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No terminator is added, so the guard page begins right after the last counted byte and a
    // decoder that fetches a trail byte beyond the count faults.
    GuardedBytes src(c.text);
    zultest::GuardedBuffer out(static_cast<size_t>(c.capacity) * sizeof(MWChar));
    auto* units = reinterpret_cast<MWChar*>(out.data());
    EXPECT_EQ(MMultiByteToWideChar(0, src.chars(), static_cast<MLong>(c.text.size()), units, c.capacity), c.result);
    EXPECT_EQ(Units(units, units + c.result), c.units);
  }
  MWChar out[4];
  EXPECT_EQ(MMultiByteToWideChar(0, "a", 0, out, 4), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "a", 1, out, 0), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, nullptr, 1, out, 4), 0);
  EXPECT_EQ(MMultiByteToWideChar(0, "a", 1, nullptr, 4), 0);
}

}  // namespace
