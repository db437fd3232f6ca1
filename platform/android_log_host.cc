// Stand-in for the Android log on hosts that lack it: one line per message
// on stderr ("P/tag: text"), or to a sink a test installs.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/log_internal.h"

namespace zul {
namespace {

struct SinkSlot {
  std::mutex lock;
  LogSink sink = nullptr;
  void* user = nullptr;
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

char PriorityLetter(int priority) {
  switch (priority) {
    case kLogVerbose: return 'V';
    case kLogDebug: return 'D';
    case kLogInfo: return 'I';
    case kLogError: return 'E';
    default: return '?';
  }
}

}  // namespace

void LogSetSink(LogSink sink, void* user) {
  SinkSlot& slot = Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  slot.sink = sink;
  slot.user = user;
}

}  // namespace zul

extern "C" __attribute__((visibility("hidden"))) int __android_log_print(int prio, const char* tag,
                                                                        const char* fmt, ...) {
  char text[zul::kLogBufferSize];
  va_list args;
  va_start(args, fmt);
  int n = vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  if (n < 0) text[0] = '\0';

  zul::SinkSlot& slot = zul::Slot();
  std::lock_guard<std::mutex> guard(slot.lock);
  if (slot.sink) {
    slot.sink(prio, tag, text, slot.user);
  } else {
    std::fprintf(stderr, "%c/%s: %s\n", zul::PriorityLetter(prio), tag, text);
  }
  return n < 0 ? 0 : n;
}
