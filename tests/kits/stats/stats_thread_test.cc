// Puts and uploads asked for at once, from the main thread while the worker
// uploads: every record lands once, in the order it was put.
#include "tests/kits/stats/stats_support.h"

namespace statstest {
namespace {

using ThreadTest = StatsTest;

TEST_F(ThreadTest, PutsAndUploadsKeepRequestOrder) {
  StatsPeer peer;
  peer.stats->script({500, 200, 500, 200, 500, 200});
  auto stat = KestuMobStat::defaultStat();
  stat->setLogStrategy(9);
  stat->startWithAppId("0123456789");
  for (int i = 0; i < 60; ++i) {
    stat->logEventWithDurationTime_eventLabel_durationTime("e" + std::to_string(i), "l", i);
    if (i % 10 == 5) controller()->sendLog();
    if (i % 7 == 0) {
      post(platform::ui::ApplicationDidEnterBackgroundNotification);
      post(platform::ui::ApplicationWillEnterForegroundNotification);
    }
    stat->channelId = "c" + std::to_string(i);  // written while uploads run
  }
  controller()->sendLog();
  ASSERT_TRUE(manager()->flush());
  pf::RunLoop::main().runUntilIdle();
  // Every event went up exactly once, in order.
  std::vector<std::string> sent;
  for (const auto& upload : peer.stats->uploads()) {
    if (upload.status != 200) continue;
    for (const auto& e : upload.log["ev"]) sent.push_back(e["i"]);
  }
  const Value rest = pending();
  for (const Value& e : rest["ev"]) sent.push_back(e["i"].stringValue());
  ASSERT_EQ(sent.size(), 60u);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(sent[i], "e" + std::to_string(i));
}

}  // namespace
}  // namespace statstest
