/*
 * Checks what the log functions hand on: each test sets up a LogCapture first, logs, then compares
 * the captured records. One test compares priority, tag and text for four levels; the others cover
 * percent signs in arguments, over-long text and the off switch. The switch is global, so the test
 * that turns it off has to turn it on again.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/log_internal.h"
#include "tests/support/log_capture.h"

namespace {

TEST(Log, EachLevelWritesItsPriorityAndTheTag) {
  zultest::LogCapture capture;
  zul::LogVerbose("v %d", 1);
  zul::LogDebug("d %s", "x");
  zul::LogInfo("i");
  zul::LogError("e %ld", 7L);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 4u);
  const int priorities[] = {2, 3, 4, 6};
  const char* texts[] = {"v 1", "d x", "i", "e 7"};
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].priority, priorities[i]);
    EXPECT_EQ(lines[i].tag, "Korvani");
    EXPECT_EQ(lines[i].text, texts[i]);
  }
}

TEST(Log, TextIsPassedAsDataNotAsFormat) {
  zultest::LogCapture capture;
  zul::LogInfo("%s", "100% %n %s");
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], "100% %n %s");
}

TEST(Log, LongTextIsCutAt2047Characters) {
  zultest::LogCapture capture;
  std::string longText(5000, 'a');
  zul::LogError("%s", longText.c_str());
  // The 5000 characters must arrive as one record cut short, not split over several.
  ASSERT_EQ(capture.Texts().size(), 1u);
  EXPECT_EQ(capture.Texts()[0], std::string(2047, 'a'));
}

// A format whose argument would fault if it were read proves that nothing
// is formatted while the switch is off.
TEST(Log, NothingIsFormattedWhileSwitchIsOff) {
  zultest::LogCapture capture;
  zul::LogSetOpen(false);
  zul::LogError("%s", reinterpret_cast<const char*>(16));
  zul::LogSetOpen(true);
  EXPECT_TRUE(capture.Lines().empty());
  EXPECT_EQ(g_isLogOpen, 1);
}

}  // namespace
