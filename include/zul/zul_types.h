/* Basic types shared by every layer of the image codec library.
 *
 * The interface was laid out for a 32-bit target where `long` is 32 bits.
 * MLong/MDWord are 32 bits on every build: on ILP32 targets they stay
 * `long`/`unsigned long` (keeping the C++ mangled names of the interface),
 * on LP64 they are the fixed-width 32-bit types. */
#ifndef ZUL_TYPES_H
#define ZUL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(__LP64__) || defined(_LP64)
typedef int32_t MLong;
typedef uint32_t MDWord;
#else
typedef long MLong;
typedef unsigned long MDWord;
#endif

typedef int32_t MInt32;
typedef uint32_t MUInt32;
typedef int16_t MShort;
typedef uint16_t MWord;
typedef uint8_t MByte;
typedef int64_t MInt64;
typedef uint64_t MUInt64;
typedef int MBool;
typedef char MChar;
/* Wide text is UTF-16: one 16-bit unit, the same on every build (wchar_t
 * is 32 bits on Linux and Android). */
typedef uint16_t MWChar;
typedef void MVoid;
typedef void* MHandle;
typedef void* MPVoid;
typedef int32_t MRESULT;

#define MTrue 1
#define MFalse 0
#ifndef MNull
#define MNull 0
#endif

#endif /* ZUL_TYPES_H */
