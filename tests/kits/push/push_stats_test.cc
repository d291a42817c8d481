// Push statistics: the switch, the log file across restarts, the report the
// service decodes and its answers; the compressor; the shared device id.
#include <mutex>

#include "kits/stats/KestuMobStatDeviceInfo.h"
#include "platform/foundation/console.h"
#include "tests/kits/push/push_support.h"
#include "tools/peer/stats_module.h"

namespace pushtest {
namespace {

// Starts every test after a completed set-up, which has switched statistics on and stored the
// current version. Tests then send notifications through notify(), which returns after the upload
// attempt, so memory, log file and the peer's reports can be compared straight away.
class PushStatsTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    KPush::setupChannel(Value::dictionary());  // first launch: statistics on
  }
  static void notify(const Value& alert) {
    KPush::handleNotification(Value::dict({{"aps", Value::dict({{"alert", alert}})}}));
    ASSERT_TRUE(KPushStatisticsManager::sharedInstance()->flush());
  }
};

// The switch follows the stored version: setupChannel() turns statistics on when that version
// differs from the running one, and leaves the user's choice alone otherwise.
TEST_F(PushStatsTest, TheSwitchIsOnOncePerVersionAndDropsRecordsWhenOff) {
  EXPECT_TRUE(KPushUtility::isEnableStats());
  // The set-up in SetUp() has already stored the version, so a second look no longer sees a first
  // launch.
  EXPECT_FALSE(KPushUtility::isFirstLaunch());
  KPushUtility::disableStats();
  notify("hi");
  EXPECT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 0u);
  // While switched off, a record is not even written to disk. After an accepted report the file
  // does exist, holding an empty list.
  EXPECT_FALSE(pf::FileManager::fileExists(KPushStatisticsManager::logPath()));
  EXPECT_TRUE(push_->reports().empty());
  // A new version switches them on again.
  pf::UserDefaults::standard()->setObject_forKey(Value("0.9"), "kpush_app_version_old");
  KPush::setupChannel(Value::dictionary());
  EXPECT_TRUE(KPushUtility::isEnableStats());
}

TEST_F(PushStatsTest, PendingRecordsGoUpWithEachNewOneUntilAccepted) {
  // One entry per report: an answer without a code, then code 7, then 0. Only 0 counts as
  // accepted, so the first two records stay and the third report carries all three.
  push_->scriptPushlog({fqpeer::PushModule::kNoCode, 7, 0});
  notify("你好😀");
  notify(Value::dict({{"body", "abc"}}));
  ASSERT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 2u);
  notify(Value::dict({{"loc-key", "x"}}));
  const auto reports = push_->reports();
  ASSERT_EQ(reports.size(), 3u);
  const auto& report = reports[2].report;
  const auto& actions = report["application_info"][0]["push_action"];
  ASSERT_EQ(actions.size(), 3u);
  // Lengths count UTF-16 units. "你好😀" is 1 + 1 + 2 = 4, though it has three characters and ten
  // UTF-8 bytes. An alert with only a loc-key has no text and counts 0.
  EXPECT_EQ(actions[0]["msg_len"], "4");
  EXPECT_EQ(actions[1]["msg_len"], "3");
  EXPECT_EQ(actions[2]["msg_len"], "0");
  EXPECT_EQ(actions[0]["action_name"], "010201");
  EXPECT_EQ(actions[0]["network_status"], "wifi");
  // UTC seconds, unlike the bind request, which sends local seconds.
  EXPECT_EQ(actions[0]["timestamp"], "1705312800");
  EXPECT_FALSE(actions[0].contains("action_type"));
  EXPECT_EQ(report["version"], "1.0");
  EXPECT_EQ(report["common"]["user_device"]["wise_cuid"], KPushUtility::GetUniqueDeviceID());
  EXPECT_EQ(report["common"]["user_network"]["access_type"], "wifi");
  EXPECT_EQ(report["common"]["user_network"]["mcc"], 460);
  EXPECT_EQ(report["common"]["user_network"]["user_ip"], "192.168.1.23");
  EXPECT_EQ(report["application_info"][0]["app_cfrom"], "AppStore");
  // Accepted: memory and file are empty, the file is an empty list.
  EXPECT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 0u);
  EXPECT_TRUE(pf::FileManager::fileExists(KPushStatisticsManager::logPath()));
  EXPECT_EQ(KPushStatisticsManager::readKPLogData().count(), 0u);
}

TEST_F(PushStatsTest, RecordsComeBackAfterARestartWithTheirStamps) {
  // Code 7 leaves the record pending, so there is something for the restart to find.
  push_->scriptPushlog({7});
  notify("one");
  // Five seconds separate the two records, so a restored record that was stamped anew would show
  // 1705312805 instead of 1705312800.
  clock_->advanceMs(5000);
  restart();
  // Memory was cleared by restart(), so this one record can only have come from the log file.
  EXPECT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 1u);
  // An API record of a channel answer joins it.
  KPush::setDelegate(recorder_);
  KPush::setTags({"t"});
  ASSERT_TRUE(answered(1));
  ASSERT_TRUE(KPushStatisticsManager::sharedInstance()->flush());
  const auto actions = push_->reports().back().report["application_info"][0]["push_action"];
  ASSERT_EQ(actions.size(), 2u);
  // The restored record comes first and keeps its old stamp; the new one follows it.
  EXPECT_EQ(actions[0]["timestamp"], "1705312800");
  EXPECT_EQ(actions[1]["timestamp"], "1705312805");
  EXPECT_EQ(actions[1]["action_name"], "020401");
  EXPECT_EQ(actions[1]["err_code"], "0");
  EXPECT_EQ(actions[1]["request_id"], "1");
}

TEST_F(PushStatsTest, Code50009SwitchesStatisticsOffAndDropsTheRecords) {
  // Unlike code 7 in the tests above, this one is final: the switch goes off, and both the pending
  // record and its copy on disk are dropped.
  push_->scriptPushlog({50009});
  notify("one");
  EXPECT_FALSE(KPushUtility::isEnableStats());
  EXPECT_EQ(KPushStatisticsManager::sharedInstance()->pendingCount(), 0u);
  EXPECT_EQ(KPushStatisticsManager::readKPLogData().count(), 0u);
  // Without any network the record says so and the report names no access type.
  platform::device::DeviceProfile::setNetworkType(platform::device::NetworkType::none);
  // Built directly from a dictionary, since statistics are off by now and a notification would
  // leave no record to look at.
  auto record = Behavior::BehaviorFromDictionary(Value::dict({{"action_type", 1}, {"msg_len", "1"}}));
  EXPECT_EQ(record->toDictionary()["network_status"].stringValue(), "connectionless");
  const auto report = nlohmann::json::parse(KPushStatisticsManager::sharedInstance()->generateWholeJsonData());
  // The record spells out the missing network as "connectionless", while the report leaves the key
  // out altogether.
  EXPECT_FALSE(report["common"]["user_network"].contains("access_type"));
}

TEST_F(PushStatsTest, GzipOfNoBytesIsNoneAndOfOneByteAStream) {
  EXPECT_EQ(GzipCompressor::compressData({}), std::nullopt);
  for (size_t n : {size_t{1}, size_t{2}, size_t{200000}}) {
    pf::Bytes data(n);
    // Multiplies first, then shifts, then keeps the low byte: i = 0 gives 0 and i = 1 gives 187.
    // The bytes are the same on every run, so a failure can be repeated.
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    auto zipped = GzipCompressor::compressData(data);
    ASSERT_TRUE(zipped) << n;
    // The length is passed along because compressed data can contain zero bytes, which would cut a
    // C string short.
    auto back = fqpeer::gunzipText(std::string_view(reinterpret_cast<const char*>(zipped->data()), zipped->size()));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, std::string(data.begin(), data.end()));
  }
}

TEST_F(PushStatsTest, DebugLinesShowNeitherTheTokenNorThePayload) {
  pf::Settings::override("KPUSH_DEBUG", true);
  // Lines can come from the uploading side as well as from this thread, so the sink locks before
  // it appends.
  std::mutex mu;
  std::vector<std::string> lines;
  auto old = pf::Console::setSink([&](const std::string& line) {
    std::lock_guard lock(mu);
    lines.push_back(line);
  });
  KPush::registerDeviceToken({0xfe, 0xed, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05});
  notify("meet at the north gate");
  // The sink refers to locals of this test, so the old one must be back before they go. It also
  // lets the loop below read the lines without the lock.
  pf::Console::setSink(old);
  pf::Settings::removeOverride("KPUSH_DEBUG");
  bool lengthShown = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("feed000102030405"), std::string::npos) << line;
    EXPECT_EQ(line.find("north gate"), std::string::npos) << line;
    // "meet at the north gate" has 22 characters. Finding its length proves that the notification
    // was traced, so the missing text is not just a missing line.
    lengthShown = lengthShown || line.find("msg length 22") != std::string::npos;
  }
  EXPECT_TRUE(lengthShown);
}

TEST_F(PushStatsTest, BothKitsReportOneDeviceId) {
  const std::string fromStats = KestuUDID::value();
  // Both kits must read the platform's shared identifier; if either made its own, the service
  // would count one device twice.
  EXPECT_EQ(KPushKestuUDID::value(), fromStats);
  EXPECT_EQ(fromStats, platform::device::DeviceProfile::sharedDeviceIdentifier());
}

}  // namespace
}  // namespace pushtest
