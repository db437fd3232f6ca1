/* The part of Android's <android/log.h> the library uses, for host builds
 * of the Android configuration against the stand-in liblog. */
#ifndef ZUL_TEST_ANDROID_LOG_H
#define ZUL_TEST_ANDROID_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6
} android_LogPriority;

int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif

#endif /* ZUL_TEST_ANDROID_LOG_H */
