/* Narrow (8-bit) and wide (UTF-16, 16-bit units) zero-terminated strings,
 * number parsing, ASCII case conversion, plain widening and narrowing, and
 * conversion between UTF-16 and UTF-8. Lengths and counts are signed 32-bit. */
#ifndef ZUL_STRING_H
#define ZUL_STRING_H

#include "zul/zul_export.h"
#include "zul/zul_types.h"

ZUL_BEGIN_C

/* Narrow strings: each behaves as the C library function of the same root
 * (strlen, strcmp, strncmp, strcasecmp, strncasecmp, strcpy, strncpy, strcat,
 * strchr, strrchr, strstr, strtoul). */
ZUL_API MLong MSCsLen(const MChar* s);
ZUL_API MLong MSCsCmp(const MChar* s1, const MChar* s2);
ZUL_API MLong MSCsNCmp(const MChar* s1, const MChar* s2, MLong n);
ZUL_API MLong MSCsICmp(const MChar* s1, const MChar* s2);
ZUL_API MLong MSCsNICmp(const MChar* s1, const MChar* s2, MLong n);
ZUL_API MChar* MSCsCpy(MChar* dst, const MChar* src);
ZUL_API MChar* MSCsNCpy(MChar* dst, const MChar* src, MLong n);
ZUL_API MChar* MSCsCat(MChar* dst, const MChar* src);
ZUL_API MChar* MSCsChr(const MChar* s, MLong c);
ZUL_API MChar* MSCsRChr(const MChar* s, MLong c);
ZUL_API MChar* MSCsStr(const MChar* haystack, const MChar* needle);
/* Saturates at 0xFFFFFFFF as a 32-bit strtoul does. */
ZUL_API MDWord MSCsToUL(const MChar* s, MChar** end, MLong base);
/* Base 10; results outside 32 bits saturate as a 32-bit strtol does. */
ZUL_API MLong MStol(const MChar* s);
ZUL_API MLong MStoi(const MChar* s);
ZUL_API MInt64 MStoi64(const MChar* s);
/* sprintf: the destination must be large enough. */
ZUL_API MLong MSSprintf(MChar* dst, const MChar* format, ...) __attribute__((format(printf, 2, 3)));

/* Wide strings. */
ZUL_API MLong MWCsLen(const MWChar* s);
ZUL_API MWChar* MWCsCpy(MWChar* dst, const MWChar* src);
ZUL_API MWChar* MWCsCat(MWChar* dst, const MWChar* src);
ZUL_API MWChar* MWCsStr(const MWChar* haystack, const MWChar* needle);

/* In-place ASCII case conversion: 0, or 2 for a null string. */
ZUL_API MLong MSCsMakeLower(MChar* s);
ZUL_API MLong MSCsMakeUpper(MChar* s);
ZUL_API MLong MWCsMakeLower(MWChar* s);
ZUL_API MLong MWCsMakeUpper(MWChar* s);

/* Plain widening (bytes taken as signed) and narrowing (low byte of each
 * unit): at most n - 1 characters and a terminator are written. Result: the
 * units or bytes written including the terminator (1 for n = 0, when nothing
 * is written). */
ZUL_API MLong MCharToWChar(const MChar* src, MWChar* dst, MLong n);
ZUL_API MLong MWCharToChar(const MWChar* src, MChar* dst, MLong n);

/* UTF-16 to UTF-8 with a terminator, into n bytes (a null destination only
 * measures). Result: the encoded bytes without the terminator, 0 when the
 * text and its terminator do not fit. */
ZUL_API MLong MUnicodeToUTF8(const MWChar* src, MChar* dst, MLong n);
/* UTF-8 (one to three bytes per character) to UTF-16 with a terminator, into
 * n units (a null destination only counts). Result: the units without the
 * terminator, 0 when they do not fit, -1 for an invalid lead byte or a
 * character cut short by the terminator. */
ZUL_API MLong MUTF8ToUnicode(const MChar* src, MWChar* dst, MLong n);
/* Counted conversions; the code page is not used. MMultiByteToWideChar
 * writes no terminator and returns the units stored; MWideCharToMultiByte
 * always terminates and returns the bytes written without the terminator. */
ZUL_API MLong MMultiByteToWideChar(MDWord dwCodePage, const MChar* src, MLong lSrcLen, MWChar* dst, MLong lDstLen);
ZUL_API MLong MWideCharToMultiByte(MDWord dwCodePage, const MWChar* src, MLong lSrcLen, MChar* dst, MLong lDstLen);

ZUL_END_C

#endif /* ZUL_STRING_H */
