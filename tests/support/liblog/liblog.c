/* Stand-in liblog: every message on stderr as "liblog P/tag: text". */
#include <android/log.h>
#include <stdarg.h>
#include <stdio.h>

static char PriorityLetter(int prio) {
  switch (prio) {
    case ANDROID_LOG_VERBOSE: return 'V';
    case ANDROID_LOG_DEBUG: return 'D';
    case ANDROID_LOG_INFO: return 'I';
    case ANDROID_LOG_WARN: return 'W';
    case ANDROID_LOG_ERROR: return 'E';
    default: return '?';
  }
}

int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  char text[4096];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  /* A negative result means formatting failed, so the buffer's contents cannot be relied on. */
  if (n < 0) text[0] = '\0';
  fprintf(stderr, "liblog %c/%s: %s\n", PriorityLetter(prio), tag ? tag : "", text);
  /* The result is the full formatted length: a 5000-character message prints 4095 characters but
     returns 5000. */
  return n < 0 ? 0 : n;
}
