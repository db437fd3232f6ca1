// Collects the lines the library logs while it is alive, and switches the
// log on for that time.
#ifndef ZUL_TESTS_SUPPORT_LOG_CAPTURE_H
#define ZUL_TESTS_SUPPORT_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

namespace zultest {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LogLine> Lines() const;
  std::vector<std::string> Texts() const;
  bool Contains(const std::string& text) const;
  void Clear();

 private:
  static void Receive(int priority, const char* tag, const char* text, void* user);
  mutable std::mutex lock_;
  std::vector<LogLine> lines_;
  bool was_open_;
};

}  // namespace zultest

#endif  // ZUL_TESTS_SUPPORT_LOG_CAPTURE_H
