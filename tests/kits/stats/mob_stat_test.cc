// The statistics kit's settings and its one start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kits/stats/KestuMobStat.h"
#include "platform/device/crash_hooks.h"
#include "tests/kits/stats/stats_support.h"

namespace {

// The table sits on both sides of the two bounds: 601 comes back as 600 and -5 as 0, while 600, 1
// and 0 are kept, so the stored range is 0 to 600. The default of 30 is read before the loop
// because the loop overwrites it in the same object.
TEST(KestuMobStatTest, ResumeIntervalIsClamped) {
  struct Case {
    long in, stored;
  } cases[] = {{601, 600}, {600, 600}, {1, 1}, {0, 0}, {-5, 0}};
  KestuMobStat stat;
  EXPECT_EQ(stat.sessionResumeInterval(), 30);
  for (const auto& c : cases) {
    stat.setSessionResumeInterval(c.in);
    EXPECT_EQ(stat.sessionResumeInterval(), c.stored) << c.in;
  }
}

TEST(KestuMobStatTest, StartsOnceWithANonEmptyKey) {
  std::vector<std::string> starts;
  // The starter is static and captures the local starts by reference, so it has to be taken out
  // again before the test returns. The checks are EXPECTs, which lets a failed one still reach
  // that reset.
  KestuMobStat::setStarter([&](const std::string& key) { starts.push_back(key); });
  KestuMobStat stat;
  // The empty key goes first to show that it does not use up the one start: the next call still
  // takes effect, and the one after it changes neither the key nor the list.
  stat.startWithAppId("");
  EXPECT_FALSE(stat.started());
  stat.startWithAppId("0123456789");
  stat.startWithAppId("abcdefabcd");
  EXPECT_TRUE(stat.started());
  EXPECT_EQ(stat.appKey(), "0123456789");
  EXPECT_EQ(starts, (std::vector<std::string>{"0123456789"}));
  KestuMobStat::setStarter(nullptr);
}

TEST(KestuMobStatTest, ExceptionLogSwitchIsPassedOnEvenWhenOff) {
  std::vector<bool> switched;
  KestuMobStat::setExceptionHandlerSwitch([&](bool on) { switched.push_back(on); });
  KestuMobStat stat;
  stat.setEnableExceptionLog(false);
  stat.setEnableExceptionLog(true);
  EXPECT_TRUE(stat.enableExceptionLog());
  EXPECT_EQ(switched, (std::vector<bool>{false, true}));
  KestuMobStat::setExceptionHandlerSwitch(nullptr);
}

}  // namespace

// The same through the kit's own controller, log manager and crash recorder.
namespace statstest {
namespace {

class RealStartTest : public StatsTest {
 protected:
  StatsPeer peer_;
};

TEST_F(RealStartTest, ASecondStartMakesNoSecondSessionTimerOrUpload) {
  auto stat = KestuMobStat::defaultStat();
  stat->setLogStrategy(2);
  stat->setLogSendInterval(1);
  stat->startWithAppId("0123456789");
  ASSERT_TRUE(manager()->flush());
  auto session = controller()->session();
  auto timer = controller()->timerSendStats();
  ASSERT_TRUE(session);
  ASSERT_TRUE(timer);
  EXPECT_EQ(peer_.stats->uploads().size(), 1u);

  // With the clock 5 s further on, a session made by the second start would carry a later start
  // time than the first.
  advanceMs(5000);
  stat->startWithAppId("abcdefabcd");
  ASSERT_TRUE(manager()->flush());
  EXPECT_EQ(controller()->session(), session);
  EXPECT_EQ(controller()->session()->sStart(), session->sStart());
  EXPECT_EQ(controller()->timerSendStats(), timer);
  EXPECT_EQ(controller()->appId(), "0123456789");
  EXPECT_EQ(stat->appKey(), "0123456789");
  EXPECT_EQ(peer_.stats->uploads().size(), 1u);
  EXPECT_EQ(peer_.stats->uploads().at(0).log["he"]["k"], "0123456789");
}

// Switching the exception log off gives the six crash signals their default
// action and clears the exception handler, also when the kit's recorder was
// never installed (another handler was): checked in a child process, whose
// exit code is the number of signals left with another action.
TEST_F(RealStartTest, ExceptionLogOffResetsTheSixSignals) {
  for (bool installedFirst : {true, false}) {
    SCOPED_TRACE(installedFirst ? "after the kit's recorder" : "after another handler");
    // Signal actions belong to the process, so the changes are made in a child and the test runner
    // keeps its own.
    const pid_t pid = fork();
    if (pid == 0) {
      auto stat = KestuMobStat::defaultStat();
      if (installedFirst) {
        stat->setEnableExceptionLog(true);
      } else {
        struct sigaction other {};
        other.sa_handler = [](int) {};
        for (int sig : platform::device::kCrashSignals) sigaction(sig, &other, nullptr);
        platform::device::setUncaughtExceptionHandler([](const platform::device::UncaughtException&) {});
      }
      stat->setEnableExceptionLog(false);
      int left = 0;
      for (int sig : platform::device::kCrashSignals) {
        struct sigaction now {};
        sigaction(sig, nullptr, &now);
        // A handler may be held as sa_handler or, with SA_SIGINFO set, as sa_sigaction. Both are
        // tested, and a signal adds at most one.
        left += now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO);
      }
      // A handler still set adds one more, so with six signals the count runs from 0 to 7 and
      // cannot be mistaken for the 100 below, which means the switch still reads as on.
      left += platform::device::uncaughtExceptionHandler() != nullptr;
      _exit(stat->enableExceptionLog() ? 100 : left);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this must hold before WEXITSTATUS is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace statstest
