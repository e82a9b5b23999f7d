/*
 * Checks which log lines get through, how they are laid out and where they go. The logger's state
 * is global, so tests set it up with init or a TestLog, change it with reInit, and read the result
 * from a capture or from the log file. A frozen clock makes the time prefixes predictable. The
 * last test covers the build's version string and the buffer size it needs.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <future>
#include <sstream>

#include "BuildSettings.h"
#include "FrozenClock.h"
#include "Logging.h"
#include "QelBuildInfo.h"
#include "TestLog.h"

using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::Not;

QEL_LOG_MODULE(QEL_MOD_PLATFORM);

namespace {

// Drops what was captured before, so that the first line found is the one logged here. If the
// masks suppress it, at() throws and the test fails.
sim::LogCapture::Line logged(TestLog& log, eQelLogLevel level, const std::string& text) {
  log.lines.take();
  QelLog::log(level, QEL_MOD_VNC, "some/folder/File.cpp", 7, "%s", text.c_str());
  return log.lines.take().at(0);
}

TEST(Log, WritesOnlyWhatBothMasksLetThroughWhileInitialised) {
  sim::LogCapture log;
  QEL_ERROR("before init");
  QelLog::init(QEL_MOD_PLATFORM, QEL_LOG_ERROR, QEL_LOG_DEST_LOGCAT);
  // Ignored, as the logger is already initialised. If it took effect, the warning and the other
  // module's line below would be written and the count of two would be wrong.
  QelLog::init(TestLog::kAll, TestLog::kAll, QEL_LOG_DEST_LOGCAT);
  QEL_ERROR("wanted");
  QEL_WARN("other level");
  QEL_LOG(QEL_LOG_ERROR, QEL_MOD_VNC, "other module");
  QelLog::enableModuleLog(QEL_MOD_VNC);
  QEL_LOG(QEL_LOG_ERROR, QEL_MOD_VNC, "wanted");
  QelLog::disableModuleLog(QEL_MOD_PLATFORM);
  QEL_ERROR("disabled");
  QelLog::deinit();
  QEL_LOG(QEL_LOG_ERROR, QEL_MOD_VNC, "after deinit");
  // A second deinit only leaves the message that is counted once below.
  QelLog::deinit();

  EXPECT_EQ(log.count("-> wanted"), 2U);
  EXPECT_EQ(log.count("->"), 2U);
  EXPECT_EQ(log.count("QELLog is already deinited."), 1U);
}

TEST(Log, MaskedLineEvaluatesNothingAndTakesNoLock) {
  TestLog log(QEL_LOG_ERROR);
  // While the capture is held here, a writer stalls inside the logger with the log mutex taken.
  std::future<void> writer;
  int evaluations = 0;
  log.lines.read([&](const auto&) {
    sim::Monitor<bool> writing;
    // The future is declared outside the lambda because the destructor of one from std::async
    // waits for its task. Inside, it would wait for a writer that is itself stalled until this
    // lambda lets go of the capture.
    writer = std::async(std::launch::async, [&] {
      writing.set(true);
      QEL_ERROR("stalled");
    });
    ASSERT_TRUE(writing.waitFor(true));
    // The flag is set just before the writer logs, not once it is stalled, so many rounds are made
    // to overlap with the stall.
    for (int i = 0; i < 100'000; ++i) {
      QEL_INFO("%d", ++evaluations);
      // Called without the macro, so the arguments are evaluated, but a masked line must not be
      // formatted: %n would store a character count in `evaluations`.
      QelLog::log(QEL_LOG_INFO, QEL_MOD_VNC, "File.cpp", 1, "%n", &evaluations);
    }
  });
  writer.get();
  EXPECT_EQ(evaluations, 0);
  EXPECT_EQ(log.lines.take().size(), 1U);
}

TEST(Log, FormatsPrefixAndPriority) {
  TestLog log(TestLog::kAll);
  // The first time prefix is this number of milliseconds modulo 2^32, 3487918330. The second is
  // its time of day in UTC, and wins when both bits are set.
  const FrozenClock clock(1'700'000'000'250);
  const struct {
    unsigned dest;
    eQelLogLevel level;
    int priority;
    const char* line;
  } cases[] = {
      {1, QEL_LOG_FUNC, 4, "QEL:[File.cpp:7] -> text\n"},
      {1, QEL_LOG_DEBUG, 3, "QEL:[File.cpp:7] -> text\n"},
      {1, static_cast<eQelLogLevel>(3), 2, "QEL:[File.cpp:7] -> text\n"},
      {1 | 32, QEL_LOG_WARN, 5, "3487918330:[File.cpp:7] -> text\n"},
      {1 | 32 | 64, QEL_LOG_ERROR, 6, "22:13:20:250:[File.cpp:7] -> text\n"},
  };
  for (const auto& c : cases) {
    QelLog::reInit(QEL_LOG_KEEP, QEL_LOG_KEEP, c.dest);
    const auto line = logged(log, c.level, "text");
    EXPECT_EQ(line.text, c.line);
    EXPECT_EQ(line.priority, c.priority);
    EXPECT_EQ(line.tag, "VOZOvezuz");
  }

  const std::string cut = logged(log, QEL_LOG_INFO, std::string(5000, 'x')).text;
  // A text that is too long loses its end but keeps the line break.
  EXPECT_THAT(cut, EndsWith("-> " + std::string(3895, 'x') + "\n"));
}

TEST(Log, WritesTheFileWhileItIsADestination) {
  TestLog log;
  QEL_ERROR("too early");
  QelLog::reInit(QEL_LOG_KEEP, QEL_LOG_KEEP, QEL_LOG_DEST_FILE);
  QEL_ERROR("filed");
  QelLog::reInit(QEL_LOG_KEEP, QEL_LOG_KEEP, QEL_LOG_DEST_LOGCAT);
  QEL_ERROR("too late");

  std::ostringstream file;
  file << std::ifstream(settings::kLogFile).rdbuf();
  EXPECT_THAT(file.str(), EndsWith("-> filed\n"));
  // One search covers both lines, "too early" and "too late", logged while the file was no
  // destination.
  EXPECT_THAT(file.str(), Not(HasSubstr("too")));
  EXPECT_FALSE(log.contains("filed"));
}

// The version has 15 characters, so it needs 16 bytes with the terminator. One byte less writes
// nothing at all, rather than a shortened version.
TEST(BuildInfo, NeedsRoomForTheWholeVersion) {
  char version[16] = "";
  EXPECT_EQ(QelBuildInfo::getVersion(version, 15), QEL_FAILURE);
  EXPECT_THAT(std::string(version), IsEmpty());
  EXPECT_EQ(QelBuildInfo::getVersion(version, 16), QEL_SUCCESS);
  EXPECT_THAT(version, MatchesRegex(R"(1\.1\..[A-L][0-3][0-9]\.[0-2][0-9][0-5][0-9]\.R)"));
}

}  // namespace
