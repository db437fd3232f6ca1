#include "platform/log_internal.h"

#include <cstdarg>
#include <cstdio>

// ZUL_ANDROID: the Android configuration, whose messages go to liblog.
#ifdef ZUL_ANDROID
#include <android/log.h>
#else
extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((visibility("hidden"), format(printf, 3, 4)));
#endif

unsigned char g_isLogOpen = 1;

namespace zul {
namespace {

void LogV(int priority, const char* fmt, va_list args) {
  char text[kLogBufferSize];
  // vsnprintf cuts the text at kLogBufferSize - 1 characters.
  if (vsnprintf(text, sizeof text, fmt, args) < 0) text[0] = '\0';
  __android_log_print(priority, kLogTag, "%s", text);
}

}  // namespace

#define ZUL_DEFINE_LOG_LEVEL(name, priority) \
  void name(const char* fmt, ...) {          \
    if (!LogIsOpen()) return;                \
    va_list args;                            \
    va_start(args, fmt);                     \
    LogV(priority, fmt, args);               \
    va_end(args);                            \
  }

ZUL_DEFINE_LOG_LEVEL(LogVerbose, kLogVerbose)
ZUL_DEFINE_LOG_LEVEL(LogDebug, kLogDebug)
ZUL_DEFINE_LOG_LEVEL(LogInfo, kLogInfo)
ZUL_DEFINE_LOG_LEVEL(LogError, kLogError)

#undef ZUL_DEFINE_LOG_LEVEL

}  // namespace zul

#ifdef ZUL_ANDROID
namespace zul {
// The Android log has no sink to redirect; tests run on the host.
void LogSetSink(LogSink, void*) {}
}  // namespace zul
#endif
