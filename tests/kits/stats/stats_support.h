// A statistics kit in a fresh state: its user defaults cleared, a manual
// clock at 2024-01-15 10:00:00 UTC, and (for upload tests) a peer with the
// statistics module as MOBSTAT_HOST.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kits/stats/KestuMobStat.h"
#include "kits/stats/KestuMobStatController.h"
#include "kits/stats/KestuMobStatLogManager.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/notifications.h"
#include "tools/peer/peer.h"
#include "tools/peer/stats_module.h"

namespace statstest {

namespace pf = platform::foundation;
using pf::Value;

// 2024-01-15 10:00:00 UTC.
constexpr double kTenOClock = 1705312800.0;

// The keys are removed by name. One that the kit stores and this list lacks would carry its value
// from one test into the next.
inline void clearDefaults() {
  auto defaults = pf::UserDefaults::standard();
  for (const char* key : {"KestuMobStatLogKey", "KestuMobStatLogOldKey", "KestuMobStatLogInprogressSession",
                          "KestuMobStatLogLastTS", "KestuMobStatLogIndexPerSession", "KestuMobStatLogLastVisitPageKey"})
    defaults->removeObjectForKey(key);
  defaults->synchronize();
}

class StatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests share one process, and the kit's objects are shared instances. The old ones are
    // dropped before the defaults are cleared, and the fresh device profile undoes what an earlier
    // test changed in it.
    KestuMobStat::resetForTesting();
    clearDefaults();
    clock_ = std::make_shared<pf::ManualClock>(kTenOClock);
    pf::setCurrentClock(clock_);
    platform::device::DeviceProfile::setCurrent(platform::device::DeviceProfile());
  }
  void TearDown() override {
    KestuMobStat::resetForTesting();
    // Work still queued on the main loop runs here, while the manual clock is in place, and does
    // not spill into the next test.
    pf::RunLoop::main().runUntilIdle();
    pf::setCurrentClock(nullptr);
  }
  static std::shared_ptr<KestuMobStatLogManager> manager() { return KestuMobStatLogManager::sharedManager(); }
  static std::shared_ptr<KestuMobStatController> controller() { return KestuMobStatController::sharedController(); }
  // This reads the store itself, so a put handed to the worker shows up after manager()->flush().
  // With no log stored the value is null.
  static Value pending() { return pf::UserDefaults::standard()->objectForKey("KestuMobStatLogKey"); }
  static Value oldLogs() { return pf::UserDefaults::standard()->objectForKey("KestuMobStatLogOldKey"); }
  static void post(const char* name) { pf::NotificationCenter::defaultCenter()->postNotificationName(name); }
  void advanceMs(int64_t ms) { clock_->advanceMs(ms); }
  // A started kit that sends nothing by itself (strategy 9).
  std::shared_ptr<KestuMobStat> startQuiet(long resume = 60) {
    auto stat = KestuMobStat::defaultStat();
    // The settings come before startWithAppId(), since a start under strategy 1 or 2 may send at
    // once.
    stat->setLogStrategy(9);
    stat->setSessionResumeInterval(resume);
    stat->startWithAppId("0123456789");
    return stat;
  }

  std::shared_ptr<pf::ManualClock> clock_;
};

// A peer answering MOBSTAT_HOST.
struct StatsPeer {
  fqpeer::Peer peer{fqpeer::Options{}, false};
  std::shared_ptr<fqpeer::StatsModule> stats = std::make_shared<fqpeer::StatsModule>();
  StatsPeer() {
    // The module is added before the peer starts, and the host setting is read after it. The check
    // is an EXPECT because ASSERT returns from the function, which a constructor does not allow.
    peer.add(stats);
    std::string error;
    EXPECT_TRUE(peer.start(&error)) << error;
    pf::Settings::override("MOBSTAT_HOST", peer.settings().at("MOBSTAT_HOST"));
  }
  // The destructor body runs before the members are destroyed, so the override is gone before the
  // peer it points to.
  ~StatsPeer() { pf::Settings::removeOverride("MOBSTAT_HOST"); }
};

}  // namespace statstest
