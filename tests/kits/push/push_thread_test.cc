// Settings writes from two threads while records are added and uploaded:
// no write is lost.
#include <thread>

#include "tests/kits/push/push_support.h"

namespace pushtest {
namespace {

using PushThreadTest = PushTest;

TEST_F(PushThreadTest, ConcurrentSettingsWritesAndRecordsLoseNothing) {
  KPush::setupChannel(Value::dictionary());
  // Both threads change the same file under different keys. If one wrote back a copy read before
  // the other's change, a key would be missing below.
  std::thread other([] {
    for (int i = 0; i < 40; ++i) KPushUtility::setPlist_attribute_withValue("settings", "other_" + std::to_string(i), "x");
  });
  for (int i = 0; i < 40; ++i) {
    KPushUtility::setPlist_attribute_withValue("settings", "main_" + std::to_string(i), "y");
    // True for 0, 8, 16, 24 and 32, which gives the five reports expected at the end.
    if (i % 8 == 0)
      KPush::handleNotification(Value::dict({{"aps", Value::dict({{"alert", "n" + std::to_string(i)}})}}));
  }
  // Joined first, so all 80 writes are finished before they are read back.
  other.join();
  ASSERT_TRUE(KPushStatisticsManager::sharedInstance()->flush());
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(setting(("other_" + std::to_string(i)).c_str()), "x");
    EXPECT_EQ(setting(("main_" + std::to_string(i)).c_str()), "y");
  }
  EXPECT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 0u);
  size_t sent = 0;
  // How many records share a report depends on timing, so only the largest is taken and merely has
  // to hold one.
  for (const auto& r : push_->reports()) sent = std::max(sent, r.report["application_info"][0]["push_action"].size());
  EXPECT_GE(sent, 1u);
  EXPECT_EQ(push_->reports().size(), 5u);
}

}  // namespace
}  // namespace pushtest
