/*
 * Installs itself as the log sink, with its own address as the user pointer, and stores each
 * received line under a mutex. Readers work on a copy taken under that mutex. Destruction restores
 * the earlier open state, then removes the sink.
 */
#include "tests/support/log_capture.h"

#include <algorithm>

#include "platform/log_internal.h"

namespace zultest {

LogCapture::LogCapture() : was_open_(zul::LogIsOpen()) {
  zul::LogSetSink(&LogCapture::Receive, this);
  zul::LogSetOpen(true);
}

LogCapture::~LogCapture() {
  zul::LogSetOpen(was_open_);
  zul::LogSetSink(nullptr, nullptr);
}

void LogCapture::Receive(int priority, const char* tag, const char* text, void* user) {
  auto* self = static_cast<LogCapture*>(user);
  std::lock_guard<std::mutex> guard(self->lock_);
  self->lines_.push_back({priority, tag, text});
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

std::vector<std::string> LogCapture::Texts() const {
  std::vector<std::string> texts;
  // Lines() takes the lock itself; holding lock_ here as well would deadlock, since std::mutex is
  // not recursive.
  for (const auto& line : Lines()) texts.push_back(line.text);
  return texts;
}

bool LogCapture::Contains(const std::string& text) const {
  auto texts = Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

}  // namespace zultest
