/* The one export macro of the library. Everything is built with hidden
 * visibility; only what carries ZUL_API is visible in the shared library. */
#ifndef ZUL_EXPORT_H
#define ZUL_EXPORT_H

#if defined(_WIN32)
#define ZUL_API __declspec(dllexport)
#else
#define ZUL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define ZUL_EXTERN_C extern "C"
#define ZUL_BEGIN_C extern "C" {
#define ZUL_END_C }
#else
#define ZUL_EXTERN_C
#define ZUL_BEGIN_C
#define ZUL_END_C
#endif

/* An exported plain C function. */
#define ZUL_CAPI ZUL_EXTERN_C ZUL_API

#endif /* ZUL_EXPORT_H */
