// Crash records: a crash in a child process leaves one record that the next
// start moves into the pending log; the child still ends as the crash would
// have ended it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <thread>

#include "kits/stats/KestuMobStatExceptionHandler.h"
#include "platform/foundation/files.h"
#include "platform/foundation/sandbox.h"
#include "tests/kits/stats/stats_support.h"

namespace statstest {
namespace {

class CrashTest : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    pf::Sandbox::createFolders();
    // The record is a file and outlives a process. One left by an earlier test would be counted as
    // this test's crash.
    pf::FileManager::removeItem(KestuMobStatExceptionHandler::recordPath());
  }
  // Runs `crash` in a child process; answers how it ended (the wait status).
  static int inChild(const std::function<void()>& crash) {
    const pid_t pid = fork();
    if (pid == 0) {
      crash();
      // Reached when crash() returns. The status is then a normal exit with code 0, which the
      // WIFSIGNALED checks reject. _exit also keeps the child from running the rest of the test
      // program.
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  // The records the next start finds.
  Value nextStart() {
    // Dropping the manager and asking for it again stands for a new start: the new one moves the
    // record file into the pending log. The log must therefore be read after manager(), not
    // before.
    KestuMobStatLogManager::resetForTesting();
    manager();
    return pending()["ex"].copy();
  }
};

TEST(CrashStampTest, TheCrashTimeIsRoundedToTheNearestMillisecond) {
  struct Case {
    long seconds, nanoseconds, ms;
  } cases[] = {
      {1705312800, 0, 1705312800000},       {1705312800, 499999, 1705312800000},
      {1705312800, 500000, 1705312800001},  {1705312800, 1999999, 1705312800002},
      {1705312800, 999500000, 1705312801000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(KestuMobStatExceptionHandler::stampMs(c.seconds, c.nanoseconds), c.ms) << c.nanoseconds;
}

TEST_F(CrashTest, ASignalLeavesOneRecordAndEndsTheProcessByThatSignal) {
  const int status = inChild([] {
    KestuMobStatExceptionHandler::registerUncaughtExceptionHandler("7.1");
    raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const Value records = nextStart();
  ASSERT_EQ(records.count(), 1u);
  const Value& r = records.at(0);
  EXPECT_EQ(r["y"].stringValue(), "UncaughtExceptionHandlerSignalExceptionName");
  EXPECT_EQ(r["v"].stringValue(), "7.1");
  // rfind with position 0 can match only at the start, so this is a prefix test. A signal has no
  // exception name or reason, hence the two (null) in the text, while "y" holds a fixed name.
  EXPECT_EQ(r["c"].stringValue().rfind("Hi \n使用app时发生了崩溃, 详细错误信息如下:\n*** Terminating app due to uncaught "
                                       "exception '(null)', reason: '(null)'\n\n详细错误信息:\n ( \n",
                                       0),
            0u);
  // The stamp is in milliseconds. A value in seconds, about 1.7e9, would fail this bound.
  EXPECT_GT(r["t"].doubleValue(), 1.6e12);
  // The file is gone once its record has been moved, so a further start does not add the same
  // crash again.
  EXPECT_FALSE(pf::FileManager::fileExists(KestuMobStatExceptionHandler::recordPath()));
}

TEST_F(CrashTest, AnUncaughtExceptionLeavesOneRecord) {
  const int status = inChild([] {
    KestuMobStatExceptionHandler::registerUncaughtExceptionHandler("7.1");
    // The exception leaves a thread of its own, which ends in std::terminate and SIGABRT. Thrown
    // straight from the test body it would reach GoogleTest, which by default catches it. The
    // count of one below also rules out a second record from the abort.
    std::thread([] { throw std::runtime_error("disk on fire"); }).join();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const Value records = nextStart();
  ASSERT_EQ(records.count(), 1u);
  EXPECT_NE(records.at(0)["c"].stringValue().find("reason: 'disk on fire'"), std::string::npos);
  EXPECT_EQ(records.at(0)["y"].stringValue(), "std::runtime_error");
}

TEST_F(CrashTest, ADisabledRecorderLeavesNone) {
  const int status = inChild([] {
    auto stat = KestuMobStat::defaultStat();
    stat->setEnableExceptionLog(true);
    // Switching on first makes sure there is a recorder to take away. The signal still has to end
    // the child.
    stat->setEnableExceptionLog(false);
    raise(SIGSEGV);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(nextStart().count(), 0u);
}

TEST_F(CrashTest, TheCrashTextFallsBackToTheCurrentCallStack) {
  const std::string name = "E", reason = "R";
  // The empty list of frames is what brings in the current call stack. Frames differ between
  // builds, so the checks look at the fixed text around them and at the overall length.
  const std::string text = KestuMobStatExceptionHandler::crashText(&name, &reason, {});
  EXPECT_NE(text.find("'E', reason: 'R'\n\n详细错误信息:\n ( \n"), std::string::npos);
  EXPECT_GT(text.size(), 120u);
  EXPECT_EQ(text.substr(text.size() - 3), ") \n");
}

}  // namespace
}  // namespace statstest
