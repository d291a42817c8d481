// The upload of the old logs and the pending log to the statistics service.
#include <mutex>

#include "platform/foundation/console.h"
#include "tests/kits/stats/stats_support.h"

namespace statstest {
namespace {

class UploadTest : public StatsTest {
 protected:
  void SetUp() override {
    StatsTest::SetUp();
    KestuMobStatLogManager::setRequestTimeoutForTesting(2);
  }
  KestuMobStatUploadFacts facts() const {
    KestuMobStatUploadFacts f;
    f.appId = "0123456789";
    return f;
  }
  // A log with one bare session, whose id tells the logs apart after they have been sent.
  static Value log(const char* sessionId) {
    Value l = KestuMobStatLogManager::createBlankLog();
    l["pr"].sharedArray()->push_back(Value::dict({{"i", sessionId}}));
    return l;
  }
  StatsPeer peer_;
};

TEST_F(UploadTest, OnlyRefusedOldLogsStayAndThePendingLogIsStillSent) {
  pf::UserDefaults::standard()->setObject_forKey(Value::array({log("a"), log("b"), log("c")}),
                                                 "KestuMobStatLogOldKey");
  manager();
  // The answers are used up in sending order: a is accepted, b refused, c accepted, and the last
  // 200 goes to the pending log. A refusal in the middle stops neither the later old logs nor the
  // pending one.
  peer_.stats->script({200, 500, 200, 200});
  manager()->syncSendAllLog(facts());
  const auto uploads = peer_.stats->uploads();
  ASSERT_EQ(uploads.size(), 4u);
  ASSERT_EQ(oldLogs().count(), 1u);
  EXPECT_EQ(oldLogs().at(0)["pr"].at(0)["i"].stringValue(), "b");
  EXPECT_EQ(uploads[3].log["pr"], nlohmann::json::array());  // the blank pending log
  EXPECT_EQ(uploads[3].log["ev"], nlohmann::json::array());
  EXPECT_EQ(uploads[3].log["ex"], nlohmann::json::array());
  EXPECT_EQ(manager()->lastSendTimestamp(), kTenOClock * 1000);
}

// Another success code such as 204 counts as a refusal too. A refused log keeps its session for a
// later upload and leaves the index at 0, while an accepted one is replaced with an empty log and
// raises the index to 1.
TEST_F(UploadTest, OnlyStatus200AcceptsALog) {
  struct Case {
    int status;
    bool accepted;
  } cases[] = {{200, true}, {204, false}, {500, false}, {fqpeer::StatsModule::kLate, false}};
  for (const auto& c : cases) {
    clearDefaults();
    KestuMobStatLogManager::resetForTesting();
    KestuMobStatLogManager::setRequestTimeoutForTesting(0.3);
    pf::UserDefaults::standard()->setObject_forKey(log("p"), "KestuMobStatLogKey");
    peer_.stats->script({c.status});
    manager()->syncSendAllLog(facts());
    EXPECT_EQ(pending()["pr"].count(), c.accepted ? 0u : 1u) << c.status;
    EXPECT_EQ(manager()->logSentIndexPerSession(), c.accepted ? 1 : 0) << c.status;
  }
}

TEST_F(UploadTest, TheHeaderDescribesDeviceApplicationAndSession) {
  auto stat = KestuMobStat::defaultStat();
  stat->setLogStrategy(9);
  stat->channelId = "";
  stat->startWithAppId("0123456789");
  // The index is set between the start and the send. The header carries the stored 2, and the
  // accepted upload then raises it to 3.
  pf::UserDefaults::standard()->setInteger_forKey(2, "KestuMobStatLogIndexPerSession");
  controller()->sendLog();
  ASSERT_TRUE(manager()->flush());
  ASSERT_EQ(peer_.stats->uploads().size(), 1u);
  const auto he = peer_.stats->uploads()[0].log["he"];
  // The empty channelId set above is sent as this name.
  EXPECT_EQ(he["c"], "AppStore");
  EXPECT_EQ(he["n"], pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion").stringValue());
  EXPECT_EQ(he["k"], "0123456789");
  EXPECT_EQ(he["i"], manager()->deviceId());
  EXPECT_EQ(he["sq"], 2);
  // Comparing the JSON text also fixes the type: a fraction would show as 1705312800000.0 and a
  // string would have quotes.
  EXPECT_EQ(he["ss"].dump(), "1705312800000");
  EXPECT_EQ(he["t"].dump(), "1705312800000");
  EXPECT_EQ(he["op"], "46000");
  EXPECT_EQ(he["d"], "02:00:00:00:00:00");
  EXPECT_EQ(he["l"], "wifi");
  EXPECT_EQ(he["w"], 640);  // the profile's 320 x 568 points at scale 2
  EXPECT_EQ(he["h"], 1136);
  EXPECT_EQ(he["o"], "iOS");
  EXPECT_EQ(manager()->logSentIndexPerSession(), 3);
  // The success is counted for the current session on the main thread.
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return controller()->session()->logSentCount() == 1; }));
}

// The time of the last attempt moves on although nothing went out, so a held back upload counts as
// an attempt. With wifiOnly off, the second call sends over the same cellular network.
TEST_F(UploadTest, WifiOnlySendsNothingOverCellularButMarksTheAttempt) {
  platform::device::DeviceProfile::setNetworkType(platform::device::NetworkType::cellular);
  KestuMobStatUploadFacts f = facts();
  f.wifiOnly = true;
  manager()->syncSendAllLog(f);
  EXPECT_TRUE(peer_.stats->uploads().empty());
  EXPECT_EQ(manager()->lastSendTimestamp(), kTenOClock * 1000);
  f.wifiOnly = false;
  manager()->syncSendAllLog(f);
  EXPECT_EQ(peer_.stats->uploads().size(), 1u);
}

TEST_F(UploadTest, TraceLinesShowTheBodyWithoutTheKey) {
  std::mutex mu;
  std::vector<std::string> lines;
  auto old = pf::Console::setSink([&](const std::string& line) {
    // Trace lines may come from another thread than the test's own, so the list is guarded.
    std::lock_guard lock(mu);
    lines.push_back(line);
  });
  manager()->setDebug(true);
  KestuMobStatUploadFacts f = facts();
  // The key begins and ends with different pairs, so the shortened form a1…e5 shows which ends are
  // kept.
  f.appId = "a1b2c3d4e5";
  manager()->syncSendAllLog(f);
  // The sink refers to lines and mu on this stack, so the old one is put back before they go out
  // of scope and before lines is read without the lock.
  pf::Console::setSink(old);
  EXPECT_EQ(peer_.stats->uploads().at(0).log["he"]["k"], "a1b2c3d4e5");
  bool traced = false;
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("a1b2c3d4e5"), std::string::npos) << line;
    // Without this the loop would also pass if the header had not been traced at all.
    traced = traced || line.find("\"k\":\"a1…e5\"") != std::string::npos;
  }
  EXPECT_TRUE(traced);
}

TEST_F(UploadTest, GzipOfNothingIsNothingAndOfOneByteAStream) {
  // Empty input gives an empty result, not a gzip stream with nothing in it, and it does not count
  // as a failure.
  EXPECT_EQ(KestuMobStatLogManager::gzipDeflate({}), pf::Bytes());
  // One byte is the smallest input that makes a stream. The 70000 bytes are more than 64 KiB, so a
  // result cut off at such a buffer size would not unpack to the same text.
  for (size_t n : {size_t{1}, size_t{70000}}) {
    pf::Bytes data(n, 'q');
    auto zipped = KestuMobStatLogManager::gzipDeflate(data);
    ASSERT_TRUE(zipped);
    auto back = fqpeer::gunzipText(std::string_view(reinterpret_cast<const char*>(zipped->data()), zipped->size()));
    ASSERT_TRUE(back) << n;
    EXPECT_EQ(*back, std::string(n, 'q'));
  }
}

}  // namespace
}  // namespace statstest
