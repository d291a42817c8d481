// The device's position on the manual clock: an authorised application, a
// fixed point (39.9 N 116.4 E, 30 m) from the platform's location service,
// the engine's messages and its timer in manual rounds, the kit's
// notifications counted by name, and a sandbox of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VOS.h"
#include "map/engine/dev/inc/vi/vos/VTimer.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/location/location_manager.h"
#include "platform/location/location_settings.h"
#include "tests/support/fresh_sandbox.h"

namespace fqtest {

// Subclasses run this SetUp before their own and release their observers and components before
// this TearDown, because the clock, timer and main run loop set here are shared by the whole
// process.
class DeviceLocation : public ::testing::Test {
 protected:
  static constexpr double kLat = 39.9, kLon = 116.4;

  void SetUp() override {
    platform::foundation::RunLoop::main().reset();
    // A timer thread left by an earlier test has to end before the clock and timer mode change
    // under it; if it does not, set-up stops here.
    ASSERT_TRUE(_kestu_vi::CVTimer::WaitThreadEnd(5000));
    clock_ = std::make_shared<platform::foundation::ManualClock>(1.7e9, 5000000);
    platform::foundation::setCurrentClock(clock_);
    VOSGlobalInit();
    _kestu_vi::CVMsg::InitMsg();
    _kestu_vi::CVTimer::Init();
    // Timer rounds now happen only when Advance steps them, which makes exact notification counts
    // possible.
    _kestu_vi::CVTimer::SetManualRounds(true);
    platform::location::LocationSettings s;
    s.authorizationStatus = platform::location::AuthorizationStatus::AuthorizedWhenInUse;
    platform::location::setLocationSettings(s);
    platform::device::PositionSource p;
    p.latitude = kLat;
    p.longitude = kLon;
    p.horizontalAccuracy = 30;
    p.course = 12;
    p.speed = 1.5;
    p.heading = 90;
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& d) { d.positionSource = p; });
    auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
    // The null object means posts from any sender are counted. The callbacks capture this, so they
    // must be removed before the fixture goes.
    for (const char* name : {KMKNotificationLocationUpdate, KMKNotificationLocationFail, KMKLocationErrorNotification,
                             KMKNotificationLocationDidUpdateHeading})
      observations_.push_back(center->addObserverForName(
          name, nullptr, [this, name](const platform::foundation::Notification& n) {
            ++posted_[name];
            last_[name] = n;
          }));
  }
  void TearDown() override {
    auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
    // Removed first, so whatever the shutdown below posts is no longer counted.
    for (auto& o : observations_) center->removeObserver(o);
    _kestu_vi::VDeviceAPI::UninitLocation();
    // Runs what is still queued on the main loop before the timer is killed and the loop reset.
    platform::foundation::RunLoop::main().runUntilIdle();
    _kestu_vi::CVTimer::KillTimer(1090);
    EXPECT_TRUE(_kestu_vi::CVTimer::WaitThreadEnd(5000));
    _kestu_vi::CVTimer::SetManualRounds(false);
    platform::location::LocationSimulator::reset();
    platform::foundation::RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
  }
  // Moves the clock on by ms in timer rounds, delivering what they post.
  void Advance(int ms) {
    // Time moves in whole steps of 100 ms, so Advance(250) takes three rounds and moves the clock
    // by 300; zero does nothing.
    for (int t = 0; t < ms; t += 100) {
      // The clock goes first so that the round sees the new time, and the loop runs last so that
      // messages posted by the round arrive within the same step.
      clock_->advanceMs(100);
      if (_kestu_vi::CVTimer::IsThreadRunning()) _kestu_vi::CVTimer::StepRounds(1);
      platform::foundation::RunLoop::main().runUntilIdle();
    }
  }
  // A name that was not posted yet answers 0, as the map creates a zero entry for it.
  int Posted(const char* name) { return posted_[name]; }

  FreshSandbox sandbox_{"device-location"};
  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::vector<std::shared_ptr<platform::foundation::Observation>> observations_;
  std::map<std::string, int> posted_;
  std::map<std::string, platform::foundation::Notification> last_;
};

}  // namespace fqtest
