// Library-internal logging. Each level formats into a 2048-byte buffer and
// hands the text to the Android log under the tag "Korvani". Nothing is
// formatted while the exported switch g_isLogOpen is off.
#ifndef ZUL_PLATFORM_LOG_INTERNAL_H
#define ZUL_PLATFORM_LOG_INTERNAL_H

#include "zul/zul_export.h"

#ifdef __cplusplus
#include <atomic>
#endif

ZUL_BEGIN_C
/* One byte, exported, true when the library starts (set by the Java side). */
ZUL_API extern unsigned char g_isLogOpen;
ZUL_END_C

namespace zul {

enum LogPriority { kLogVerbose = 2, kLogDebug = 3, kLogInfo = 4, kLogError = 6 };

constexpr const char* kLogTag = "Korvani";
constexpr int kLogBufferSize = 2048;

inline bool LogIsOpen() {
  return __atomic_load_n(&g_isLogOpen, __ATOMIC_RELAXED) != 0;
}
inline void LogSetOpen(bool open) {
  __atomic_store_n(&g_isLogOpen, static_cast<unsigned char>(open ? 1 : 0), __ATOMIC_RELAXED);
}

void LogVerbose(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives every line the log layer writes on hosts without the Android log
// (tests install one to assert on messages). Null restores stderr.
using LogSink = void (*)(int priority, const char* tag, const char* text, void* user);
void LogSetSink(LogSink sink, void* user);

}  // namespace zul

#endif  // ZUL_PLATFORM_LOG_INTERNAL_H
