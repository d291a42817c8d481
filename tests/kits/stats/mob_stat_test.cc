// The statistics kit's settings and its one start.
#include <gtest/gtest.h>

#include "kits/stats/KestuMobStat.h"

namespace {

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
  KestuMobStat::setStarter([&](const std::string& key) { starts.push_back(key); });
  KestuMobStat stat;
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
