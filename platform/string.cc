// Narrow and wide zero-terminated strings, number parsing and ASCII case
// conversion.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zul/zul_string.h"

namespace {

// strtol and strtoul give 32-bit results on the 32-bit target; clamp the
// same way on 64-bit builds so both agree.
MLong SaturateToLong(long long value) {
  // 3000000000 becomes 2147483647 with errno set to ERANGE. Text too large even for 64 bits
  // arrives already saturated by strtoll and is clamped here too.
  if (value > INT32_MAX) {
    errno = ERANGE;
    return INT32_MAX;
  }
  if (value < INT32_MIN) {
    errno = ERANGE;
    return INT32_MIN;
  }
  return static_cast<MLong>(value);
}

template <typename Char>
MLong MakeCase(Char* s, Char from_first, Char from_last, int shift) {
  if (s == nullptr) return 2;
  // Changes the text in place and leaves everything outside the given range alone, so accented
  // letters keep their case. An empty string succeeds with 0; only null gives 2.
  for (; *s != 0; ++s) {
    if (*s >= from_first && *s <= from_last) *s = static_cast<Char>(*s + shift);
  }
  return 0;
}

}  // namespace

ZUL_CAPI MLong MSCsLen(const MChar* s) { return static_cast<MLong>(std::strlen(s)); }
ZUL_CAPI MLong MSCsCmp(const MChar* s1, const MChar* s2) { return std::strcmp(s1, s2); }
ZUL_CAPI MLong MSCsNCmp(const MChar* s1, const MChar* s2, MLong n) {
  // A count of zero or less compares equal. Without this test a negative count would turn into a
  // huge size_t.
  return n <= 0 ? 0 : std::strncmp(s1, s2, static_cast<size_t>(n));
}
ZUL_CAPI MLong MSCsICmp(const MChar* s1, const MChar* s2) { return strcasecmp(s1, s2); }
ZUL_CAPI MLong MSCsNICmp(const MChar* s1, const MChar* s2, MLong n) {
  return n <= 0 ? 0 : strncasecmp(s1, s2, static_cast<size_t>(n));
}
ZUL_CAPI MChar* MSCsCpy(MChar* dst, const MChar* src) { return std::strcpy(dst, src); }
ZUL_CAPI MChar* MSCsNCpy(MChar* dst, const MChar* src, MLong n) {
  // strncpy pads a short source with zeros up to n, but writes no terminator when the source has n
  // characters or more.
  return n <= 0 ? dst : std::strncpy(dst, src, static_cast<size_t>(n));
}
ZUL_CAPI MChar* MSCsCat(MChar* dst, const MChar* src) { return std::strcat(dst, src); }
ZUL_CAPI MChar* MSCsChr(const MChar* s, MLong c) { return const_cast<MChar*>(std::strchr(s, static_cast<int>(c))); }
ZUL_CAPI MChar* MSCsRChr(const MChar* s, MLong c) { return const_cast<MChar*>(std::strrchr(s, static_cast<int>(c))); }
ZUL_CAPI MChar* MSCsStr(const MChar* haystack, const MChar* needle) {
  return const_cast<MChar*>(std::strstr(haystack, needle));
}

ZUL_CAPI MDWord MSCsToUL(const MChar* s, MChar** end, MLong base) {
  // errno is cleared because strtoull reports overflow only through it, and the caller's value is
  // put back when there was none.
  const int saved_errno = errno;
  errno = 0;
  const unsigned long long value = std::strtoull(s, end, static_cast<int>(base));
  const bool overflow = errno == ERANGE;
  if (!overflow) errno = saved_errno;
  // strtoull negates the value after a leading minus; the magnitude decides
  // whether it fits 32 bits.
  const char* p = s;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  // The sign is looked up in the text, as the converted value alone cannot tell "-1" from
  // 18446744073709551615.
  const bool negative = *p == '-';
  // For "-1" strtoull returns 2^64 - 1, and negating that gives the magnitude 1. It fits, so the
  // result is 1 negated in 32 bits, 4294967295.
  const unsigned long long magnitude = negative ? 0ULL - value : value;
  if (overflow || magnitude > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  const uint32_t narrow = static_cast<uint32_t>(magnitude);
  return negative ? 0U - narrow : narrow;
}

ZUL_CAPI MLong MStol(const MChar* s) { return SaturateToLong(std::strtoll(s, nullptr, 10)); }
ZUL_CAPI MLong MStoi(const MChar* s) { return SaturateToLong(std::strtoll(s, nullptr, 10)); }
ZUL_CAPI MInt64 MStoi64(const MChar* s) { return std::strtoll(s, nullptr, 10); }

ZUL_CAPI MLong MSSprintf(MChar* dst, const MChar* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsprintf(dst, format, args);
  va_end(args);
  return written;
}

ZUL_CAPI MLong MWCsLen(const MWChar* s) {
  // Null counts as an empty string here, while MSCsLen passes its pointer straight to strlen.
  if (s == nullptr) return 0;
  MLong n = 0;
  while (s[n] != 0) ++n;
  return n;
}

ZUL_CAPI MWChar* MWCsCpy(MWChar* dst, const MWChar* src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  if (dst == src) return dst;
  MWChar* out = dst;
  while ((*out++ = *src++) != 0) {
  }
  return dst;
}

ZUL_CAPI MWChar* MWCsCat(MWChar* dst, const MWChar* src) {
  if (dst == nullptr || src == nullptr) return nullptr;
  // The copy starts on the old terminator of dst and brings its own, so dst needs room for both
  // lengths plus one unit.
  MWCsCpy(dst + MWCsLen(dst), src);
  return dst;
}

ZUL_CAPI MWChar* MWCsStr(const MWChar* haystack, const MWChar* needle) {
  if (haystack == nullptr || needle == nullptr) return nullptr;
  // Needed for an empty haystack, where the loop below would not run and an empty needle would go
  // unfound.
  if (*needle == 0) return const_cast<MWChar*>(haystack);
  for (const MWChar* h = haystack; *h != 0; ++h) {
    MLong i = 0;
    while (needle[i] != 0 && h[i] == needle[i]) ++i;
    // Tested before the end of the haystack, so a match that finishes exactly there counts: "b" is
    // found in "ab" although both strings end together.
    if (needle[i] == 0) return const_cast<MWChar*>(h);
    // The haystack ended before the needle did: no later start can match.
    if (h[i] == 0) break;
  }
  return nullptr;
}

// The shift is 32, so 'A' (65) becomes 'a' (97); the upper-case versions shift by -32.
ZUL_CAPI MLong MSCsMakeLower(MChar* s) { return MakeCase<MChar>(s, 'A', 'Z', 'a' - 'A'); }
ZUL_CAPI MLong MSCsMakeUpper(MChar* s) { return MakeCase<MChar>(s, 'a', 'z', 'A' - 'a'); }
ZUL_CAPI MLong MWCsMakeLower(MWChar* s) { return MakeCase<MWChar>(s, 'A', 'Z', 'a' - 'A'); }
ZUL_CAPI MLong MWCsMakeUpper(MWChar* s) { return MakeCase<MWChar>(s, 'a', 'z', 'A' - 'a'); }
