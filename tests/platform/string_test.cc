// Narrow strings against the C library, wide strings, number parsing and
// case conversion.
#include <strings.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zul/zul_string.h"

namespace {

// The C library fixes only the sign of a comparison result, so both sides are reduced to -1, 0 or
// 1 first: 5 gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(long v) { return (v > 0) - (v < 0); }

TEST(NarrowString, MirrorsTheCLibrary) {
  // The set holds prefixes, case variants and the empty string. The \xE9 bytes check that
  // characters compare as unsigned: strcmp sorts that string after "zz", where a signed comparison
  // would put it before.
  const char* strings[] = {"", "a", "abc", "abd", "ABC", "abcdef", "Abc", "\xE9t\xE9", "zz", "ab"};
  for (const char* a : strings) {
    EXPECT_EQ(MSCsLen(a), static_cast<MLong>(std::strlen(a)));
    for (const char* b : strings) {
      SCOPED_TRACE(std::string(a) + " | " + b);
      EXPECT_EQ(Sign(MSCsCmp(a, b)), Sign(std::strcmp(a, b)));
      EXPECT_EQ(Sign(MSCsICmp(a, b)), Sign(strcasecmp(a, b)));
      // A count of 0 makes every pair equal; 10 exceeds the longest string, so the terminator has
      // to end the comparison.
      for (MLong n : {0, 1, 2, 3, 10}) {
        EXPECT_EQ(Sign(MSCsNCmp(a, b, n)), Sign(std::strncmp(a, b, static_cast<size_t>(n))));
        EXPECT_EQ(Sign(MSCsNICmp(a, b, n)), Sign(strncasecmp(a, b, static_cast<size_t>(n))));
      }
      EXPECT_EQ(MSCsStr(a, b), std::strstr(a, b));
    }
    // 0 must find the terminator, 0xE9 - 256 = -23 is the byte \xE9 as a negative int, and 'q'
    // occurs in no string. In "\xE9t\xE9" the forward search gives offset 0 and the backward one
    // offset 2.
    for (int c : {int{'a'}, int{'b'}, int{'c'}, 0, 0xE9 - 256, int{'q'}}) {
      EXPECT_EQ(MSCsChr(a, c), std::strchr(a, c));
      EXPECT_EQ(MSCsRChr(a, c), std::strrchr(a, c));
    }
  }
}

TEST(NarrowString, CopyConcatenateAndFormat) {
  char mine[32];
  char theirs[32];
  // "hello" needs 6 bytes with its terminator: 1 and 3 cut it and leave it unterminated, 6 fits
  // exactly, and 12 pads with zeros. Comparing all 32 bytes against the 'x' fill also shows that
  // nothing past n is touched.
  for (MLong n : {1, 3, 6, 12}) {
    std::memset(mine, 'x', sizeof(mine));
    std::memset(theirs, 'x', sizeof(theirs));
    EXPECT_EQ(MSCsNCpy(mine, "hello", n), mine);
    std::strncpy(theirs, "hello", static_cast<size_t>(n));
    EXPECT_EQ(std::memcmp(mine, theirs, sizeof(mine)), 0) << n;
  }
  EXPECT_EQ(MSCsCpy(mine, "ab"), mine);
  EXPECT_EQ(MSCsCat(mine, "cd"), mine);
  EXPECT_STREQ(mine, "abcd");
  EXPECT_EQ(MSSprintf(mine, "%d-%s-%04x", -12, "z", 0xBEEFu), std::sprintf(theirs, "%d-%s-%04x", -12, "z", 0xBEEFu));
  EXPECT_STREQ(mine, theirs);
}

// Numbers parse as on the 32-bit target: out-of-range values saturate.
TEST(NarrowString, NumberParsing) {
  // MStol and MStoi share as_long. "2147483648" is one past INT32_MAX, so they stay at 2147483647
  // while MStoi64 returns it exactly. Parsing is decimal and stops at the first other character,
  // so "0x10" gives 0.
  struct Case {
    const char* text;
    MLong as_long;
    MInt64 as_int64;
  } cases[] = {
      {"0", 0, 0},
      {"  42xyz", 42, 42},
      {"-17", -17, -17},
      {"+8", 8, 8},
      {"2147483647", INT32_MAX, 2147483647LL},
      {"2147483648", INT32_MAX, 2147483648LL},
      {"-2147483649", INT32_MIN, -2147483649LL},
      {"99999999999999999999", INT32_MAX, INT64_MAX},
      {"0x10", 0, 0},
      {"abc", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MStol(c.text), c.as_long);
    EXPECT_EQ(MStoi(c.text), c.as_long);
    EXPECT_EQ(MStoi64(c.text), c.as_int64);
  }
  // consumed is the distance from the text to the end pointer; without digits it is 0, so the
  // space in " z" does not count. A minus sign negates modulo 2^32: "-4294967295" becomes 1.
  // "-4294967296" has a magnitude out of range and saturates instead of wrapping to 0.
  struct ULCase {
    const char* text;
    MLong base;
    MDWord value;
    long consumed;
  } ul_cases[] = {
      {"123", 10, 123, 3},          {"0x1F!", 16, 0x1F, 4},       {"0x1F", 0, 0x1F, 4},
      {"777", 8, 0777, 3},          {"4294967295", 10, 0xFFFFFFFFu, 10},
      {"4294967296", 10, 0xFFFFFFFFu, 10}, {"-1", 10, 0xFFFFFFFFu, 2}, {"-4294967295", 10, 1, 11},
      {"-4294967296", 10, 0xFFFFFFFFu, 11}, {" z", 10, 0, 0},
  };
  for (const ULCase& c : ul_cases) {
    SCOPED_TRACE(c.text);
    MChar* end = nullptr;
    EXPECT_EQ(MSCsToUL(c.text, &end, c.base), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
  }
}

TEST(CaseConversion, AsciiLettersOnly) {
  // '@', '[', '`' and '{' sit directly beside the two letter ranges, so a bound that is off by one
  // changes them.
  char narrow[] = "Hello, W\xE9rld [@`{]";
  EXPECT_EQ(MSCsMakeUpper(narrow), 0);
  EXPECT_STREQ(narrow, "HELLO, W\xE9RLD [@`{]");
  EXPECT_EQ(MSCsMakeLower(narrow), 0);
  EXPECT_STREQ(narrow, "hello, w\xE9rld [@`{]");
  // The low bytes of 0xFF41 and 0x0161 are 'A' and 'a', so a conversion that looked at only 8 bits
  // would alter them.
  MWChar wide[] = {'a', 'Z', 0xE9, 0xFF41, '@', '[', 0x0161, 0};
  EXPECT_EQ(MWCsMakeUpper(wide), 0);
  const MWChar upper[] = {'A', 'Z', 0xE9, 0xFF41, '@', '[', 0x0161, 0};
  EXPECT_EQ(std::memcmp(wide, upper, sizeof(upper)), 0);
  EXPECT_EQ(MWCsMakeLower(wide), 0);
  const MWChar lower[] = {'a', 'z', 0xE9, 0xFF41, '@', '[', 0x0161, 0};
  EXPECT_EQ(std::memcmp(wide, lower, sizeof(lower)), 0);
  EXPECT_EQ(MSCsMakeUpper(nullptr), 2);
  EXPECT_EQ(MSCsMakeLower(nullptr), 2);
  EXPECT_EQ(MWCsMakeUpper(nullptr), 2);
  EXPECT_EQ(MWCsMakeLower(nullptr), 2);
}

// Widening goes through unsigned char, so \xE9 would become 0x00E9 and not 0xFFE9. The terminator
// is part of the vector, which makes W("") one zero unit with a valid data pointer.
std::vector<MWChar> W(const char* s) {
  std::vector<MWChar> w;
  for (; *s; ++s) w.push_back(static_cast<unsigned char>(*s));
  w.push_back(0);
  return w;
}

TEST(WideString, LengthCopyConcatenate) {
  static_assert(sizeof(MWChar) == 2, "wide text is UTF-16");
  const std::vector<MWChar> abc = W("abc");
  EXPECT_EQ(MWCsLen(abc.data()), 3);
  EXPECT_EQ(MWCsLen(W("").data()), 0);
  EXPECT_EQ(MWCsLen(nullptr), 0);
  MWChar buffer[16] = {0xAAAA};
  EXPECT_EQ(MWCsCpy(buffer, abc.data()), buffer);
  EXPECT_EQ(MWCsCat(buffer, W("de").data()), buffer);
  EXPECT_EQ(MWCsCat(buffer, W("").data()), buffer);
  EXPECT_EQ(std::vector<MWChar>(buffer, buffer + 6), W("abcde"));
  EXPECT_EQ(MWCsCpy(buffer, buffer), buffer);
  EXPECT_EQ(MWCsCpy(nullptr, abc.data()), nullptr);
  EXPECT_EQ(MWCsCpy(buffer, nullptr), nullptr);
  EXPECT_EQ(MWCsCat(nullptr, abc.data()), nullptr);
  EXPECT_EQ(MWCsCat(buffer, nullptr), nullptr);
}

TEST(WideString, Search) {
  // "aaab" / "aab" fails on its third character and must restart at offset 1, not after the
  // characters already matched. An empty needle is found at 0, even in an empty haystack.
  struct Case {
    const char* haystack;
    const char* needle;
    int at;  // -1: not found
  } cases[] = {
      {"hello", "", 0},   {"hello", "ll", 2},  {"hello", "lo", 3},   {"hello", "hello", 0},
      {"hello", "helloo", -1}, {"aaab", "aab", 1}, {"abc", "d", -1},  {"", "", 0},
      {"", "a", -1},      {"abab", "bab", 1},  {"xyz", "z", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.haystack) + " / " + c.needle);
    const std::vector<MWChar> h = W(c.haystack);
    const std::vector<MWChar> n = W(c.needle);
    const MWChar* found = MWCsStr(h.data(), n.data());
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, h.data() + c.at);
    }
    // The narrow search agrees.
    const char* narrow = MSCsStr(c.haystack, c.needle);
    EXPECT_EQ(narrow == nullptr ? -1 : static_cast<int>(narrow - c.haystack), c.at);
  }
  EXPECT_EQ(MWCsStr(nullptr, W("a").data()), nullptr);
  EXPECT_EQ(MWCsStr(W("a").data(), nullptr), nullptr);
}

}  // namespace
