// The pending log: event merging per hour slot, the split of a full log, the
// crash list limit, and the device facts the header is made of.
#include "kits/stats/KestuMobStatDeviceInfo.h"
#include "platform/foundation/console.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/security/keychain.h"
#include "tests/kits/stats/stats_support.h"

namespace statstest {
namespace {

using LogTest = StatsTest;

// A record as a lone event makes it: count 1, and "s" holding the offset 0 with its closing bar.
// Merging appends further offsets to "s".
Value plain(const char* id, double stampMs) {
  return Value::dict({{"i", id}, {"l", "label"}, {"c", 1}, {"t", stampMs}, {"d", 0}, {"s", "0|"}});
}

// 2024-01-15 at hh:mm UTC, in milliseconds.
double at(int hour, int minute) { return (kTenOClock + (hour - 10) * 3600.0 + minute * 60.0) * 1000; }

// A slot is not a clock hour: 10:25 and 10:35 fall into different slots, while 10:31 and 11:29
// share one. Offsets are milliseconds from the first event of the record, not from the one before:
// 10:31 to 11:29 is 58 minutes, 3480000, and in the last row 10:40 and 11:00 give 540000 and
// 1740000.
TEST_F(LogTest, PlainEventsMergePerHourSlot) {
  struct Case {
    std::vector<double> stamps;
    std::vector<std::pair<int64_t, std::string>> records;  // "c", "s"
  } cases[] = {
      {{at(10, 25), at(10, 35)}, {{1, "0|"}, {1, "0|"}}},
      {{at(10, 31), at(11, 29)}, {{2, "0|3480000|"}}},
      {{at(10, 31), at(10, 40), at(11, 0)}, {{3, "0|540000|1740000|"}}},
  };
  for (const auto& c : cases) {
    clearDefaults();
    KestuMobStatLogManager::resetForTesting();
    for (double t : c.stamps) manager()->syncPutEvent(plain("tap", t));
    const Value events = pending()["ev"];
    ASSERT_EQ(events.count(), c.records.size());
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(events.at(i)["c"].integerValue(), c.records[i].first);
      EXPECT_EQ(events.at(i)["s"].stringValue(), c.records[i].second);
      // The index i fits the stamps too: a merged record is the single one at index 0 and keeps
      // the stamp of its first event, and unmerged events have one record per stamp.
      EXPECT_EQ(events.at(i)["t"].doubleValue(), c.stamps[i]);
    }
  }
  // A plain event joins a duration record of its slot, straight after its "0".
  clearDefaults();
  KestuMobStatLogManager::resetForTesting();
  Value timed = plain("tap", at(10, 31));
  // A duration record carries "0" without a bar. The plain event one minute later appends "60000|"
  // right behind it, which gives "060000|".
  timed.set("s", "0");
  manager()->syncPutEventWithDurationTime(timed);
  manager()->syncPutEvent(plain("tap", at(10, 32)));
  EXPECT_EQ(pending()["ev"].at(0)["s"].stringValue(), "060000|");
  EXPECT_EQ(pending()["ev"].at(0)["c"].integerValue(), 2);
}

// Stores a pending log holding `stored` and one padded event, sized so that
// its size plus that of `session` is exactly `total`.
void fillTo(int64_t total, const Value& stored, const Value& session) {
  // The padding is the event's id. An ASCII x adds one byte to the JSON, so the size grows by
  // exactly n.
  auto padded = [&](size_t n) {
    Value log = KestuMobStatLogManager::createBlankLog();
    log["pr"].sharedArray()->push_back(stored);
    log["ev"].sharedArray()->push_back(plain(std::string(n, 'x').c_str(), 0));
    return log;
  };
  // The size with no padding is measured first and the difference to total becomes the padding.
  // The total must not be below this base, or the cast to size_t would wrap to a huge length.
  const auto base = static_cast<int64_t>(KestuMobStatLogManager::getOBJSizeForJSON(padded(0)) +
                                         KestuMobStatLogManager::getOBJSizeForJSON(session));
  pf::UserDefaults::standard()->setObject_forKey(padded(static_cast<size_t>(total - base)), "KestuMobStatLogKey");
}

TEST_F(LogTest, ASessionPutReachingTheLimitSplitsTheLog) {
  // The stored copy of the session counts once in the log and once as the new record.
  const Value old = Value::dict({{"s", 1.0}, {"e", 2.0}, {"i", "1"}, {"p", Value::array()}, {"c", 0}});
  const Value session = Value::dict({{"s", 1.0}, {"e", 9.0}, {"i", "1"}, {"p", Value::array()}, {"c", 0}});
  // One byte below the limit keeps the log whole, and the limit itself splits it.
  for (int64_t total : {KestuMobStatLogManager::kSplitSize - 1, KestuMobStatLogManager::kSplitSize}) {
    clearDefaults();
    KestuMobStatLogManager::resetForTesting();
    fillTo(total, old, session);
    // The sizing is checked before the put. If it were off by one byte, the two cases would no
    // longer sit on the two sides of the limit.
    ASSERT_EQ(static_cast<int64_t>(manager()->logSize() + KestuMobStatLogManager::getOBJSizeForJSON(session)), total);
    manager()->syncPutSession(session);
    // On both paths the session is there once, with the new end 9. Without a split it replaces the
    // stored copy with the same id; with one it opens the fresh log.
    ASSERT_EQ(pending()["pr"].count(), 1u) << total;
    EXPECT_EQ(pending()["pr"].at(0)["e"].doubleValue(), 9.0);
    if (total >= KestuMobStatLogManager::kSplitSize) {
      ASSERT_EQ(oldLogs().count(), 1u);
      EXPECT_EQ(oldLogs().at(0)["pr"].count(), 0u);  // moved without that session
      EXPECT_EQ(oldLogs().at(0)["ev"].count(), 1u);
      EXPECT_EQ(pending()["ev"].count(), 0u);
    } else {
      EXPECT_TRUE(oldLogs().isNull());
      EXPECT_EQ(pending()["ev"].count(), 1u);
    }
  }
}

TEST_F(LogTest, ACrashListOfMoreThan5120BytesLosesItsOldestRecord) {
  auto record = [](const std::string& text) {
    return Value::dict({{"t", 1.0}, {"c", text}, {"y", "E"}, {"v", "1"}});
  };
  // This is the size of a list of two records without text, brackets and commas included. What is
  // left up to listSize is then shared between the two texts.
  const size_t empty = KestuMobStatLogManager::getOBJSizeForJSON(Value::array({record(""), record("")}));
  for (size_t listSize : {size_t{5120}, size_t{5121}}) {
    clearDefaults();
    KestuMobStatLogManager::resetForTesting();
    const size_t first = (listSize - empty) / 2;
    manager()->putException(record(std::string(first, 'a')));
    // The second text takes the rest, not another half, so an odd remainder still gives exactly
    // listSize bytes.
    manager()->putException(record(std::string(listSize - empty - first, 'b')));
    const Value crashes = pending()["ex"];
    EXPECT_EQ(crashes.count(), listSize > 5120 ? 1u : 2u) << listSize;
    EXPECT_EQ(crashes.at(crashes.count() - 1)["c"].stringValue()[0], 'b');
  }
  // One record larger than the limit stays.
  clearDefaults();
  KestuMobStatLogManager::resetForTesting();
  // Dropping the oldest record here would leave no crash at all, so the limit does not apply to a
  // list of one.
  manager()->putException(record(std::string(6000, 'c')));
  EXPECT_EQ(pending()["ex"].count(), 1u);
}

TEST_F(LogTest, ACrashPutTracesItsTextAndTheWriteThrough) {
  pf::ConsoleCapture console;
  manager()->setDebug(true);
  manager()->putException(Value::dict({{"t", 1.0}, {"c", "boom"}, {"y", "E"}, {"v", "1"}}));
  EXPECT_EQ(console.messages(), (std::vector<std::string>{"put ex boom", "1", "put ex"}));
}

TEST_F(LogTest, DeviceFactsComeFromTheProfile) {
  using platform::device::DeviceProfile;
  // Only the screen is changed: 375 x 667 points at scale 2 are 750 x 1334 pixels. The other facts
  // come from the default profile that SetUp puts in place.
  DeviceProfile::update([](DeviceProfile& p) {
    p.screenBounds = {0, 0, 375, 667};
    p.scale = 2;
  });
  EXPECT_EQ(KestuMobStatDeviceInfo::getScreenResolution(), std::make_pair(750.0, 1334.0));
  EXPECT_EQ(KestuMobStatDeviceInfo::getNOP(), std::optional<std::string>("46000"));
  EXPECT_EQ(KestuMobStatDeviceInfo::getMacAddress(), "02:00:00:00:00:00");
  EXPECT_EQ(KestuMobStatDeviceInfo::getInternetConnection(), "wifi");
  // The facts differ in how they say that nothing is known: without a carrier the operator is
  // nullopt, while the hardware address and the connection are empty strings.
  DeviceProfile::update([](DeviceProfile& p) {
    p.carrier.reset();
    p.interfaces = {{"lo0", "", {"127.0.0.1"}, {}}};
    p.networkType = platform::device::NetworkType::cellular;
  });
  EXPECT_EQ(KestuMobStatDeviceInfo::getNOP(), std::nullopt);
  EXPECT_EQ(KestuMobStatDeviceInfo::getMacAddress(), "");
  EXPECT_EQ(KestuMobStatDeviceInfo::getInternetConnection(), "");
}

TEST_F(LogTest, AnItemHoldingAnEmptyIdIsReplacedWithTheSharedIdentifier) {
  namespace ps = platform::security;
  ps::KeychainAttributes item;
  item.service = "ruzozeriduzid";
  item.account = "ruzozeriduzid";
  // The keychain is not part of what clearDefaults() empties, so an item may be left from before.
  // It is removed while item still holds just service and account, and the add below then meets no
  // existing item.
  ps::Keychain::shared()->remove(item);
  item.accessible = ps::kAccessibleAfterFirstUnlock;
  item.data = pf::KeyedArchiver::archivedDataWithRootObject(Value(""));
  ASSERT_EQ(ps::Keychain::shared()->add(item), ps::KeychainStatus::success);
  const std::string shared = platform::device::DeviceProfile::sharedDeviceIdentifier();
  EXPECT_EQ(KestuUDID::value(), shared);
  ps::KeychainQuery query;
  query.match.service = "ruzozeriduzid";
  query.returnData = true;
  ps::KeychainItem stored;
  // The answer of value() alone could have been made up on the spot. Reading the item back shows
  // that the replacement was stored as well.
  ASSERT_EQ(ps::Keychain::shared()->copyMatchingOne(query, &stored), ps::KeychainStatus::success);
  EXPECT_EQ(pf::KeyedUnarchiver::unarchiveObjectWithData(stored.data).stringValue(), shared);
  // Data that is no archive is replaced too.
  ps::Keychain::shared()->update(query.match, [] {
    ps::KeychainAttributes change;
    change.data = pf::Bytes{'n', 'o'};
    return change;
  }());
  EXPECT_EQ(KestuUDID::value(), shared);
}

}  // namespace
}  // namespace statstest
