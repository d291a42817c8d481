/*
 * Reachability is driven here by changing the network type and letting the main run loop deliver
 * the notices, after which the lists of received statuses are compared. The fixture puts its own
 * type provider in front, while one test without the fixture goes through the device profile
 * instead. Provider, device profile and notification center are shared by the whole process, so
 * what a test installs or changes it also takes back.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/device/device_profile.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/network/reachability.h"
#include "tests/support/test_server.h"

namespace platform::network {
namespace {

using foundation::RunLoop;

class ReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setNetworkTypeProvider([this] { return type_.load(); });
  }
  void TearDown() override {
    // The provider captures the fixture, so it must be removed before the fixture is destroyed.
    // Draining the loop afterwards keeps a pending notice from reaching the next test.
    setNetworkTypeProvider(nullptr);
    RunLoop::main().runUntilIdle();
  }
  // The type is stored before the announcement because the provider reads it on demand, and the
  // loop is run last so that the notices have arrived when this returns.
  void change(NetworkType t) {
    type_ = t;
    networkTypeDidChange();
    RunLoop::main().runUntilIdle();
  }
  // Atomic, so the provider can be asked from a thread other than the test's.
  std::atomic<NetworkType> type_{NetworkType::WiFi};
};

TEST_F(ReachabilityTest, StatusFollowsTheDeviceAndNotifiesChangesOnMain) {
  auto r = Reachability::reachabilityWithHostName("api.example.com");
  EXPECT_EQ(r->currentReachabilityStatus(), NetworkStatus::ReachableViaWiFi);
  std::vector<NetworkStatus> seen;
  r->startNotifier([&](Reachability& who) {
    EXPECT_TRUE(RunLoop::isMainThread());
    EXPECT_EQ(&who, r.get());
    seen.push_back(who.currentReachabilityStatus());
  });
  std::vector<int> posted;
  auto observation = foundation::NotificationCenter::defaultCenter()->addObserverForName(
      kReachabilityChangedNotification, r.get(), [&](const foundation::Notification& n) {
        EXPECT_EQ(n.objectAs<Reachability>(), r);
        posted.push_back(static_cast<int>(n.userInfo["status"].integerValue()));
      });
  std::vector<NetworkStatus> global;
  int token = Reachability::addObserver([&](NetworkStatus s) { global.push_back(s); });
  change(NetworkType::Cellular);
  change(NetworkType::Cellular);  // no change, no notice
  change(NetworkType::None);
  EXPECT_FALSE(r->isReachable());
  // From here the routes part: WiFi reaches only the global observer, and the final None, sent
  // after its token is removed, reaches nobody. That is why global ends with three entries and
  // seen with two.
  r->stopNotifier();
  change(NetworkType::WiFi);
  Reachability::removeObserver(token);
  change(NetworkType::None);
  EXPECT_EQ(seen, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN,
                                              NetworkStatus::NotReachable}));
  foundation::NotificationCenter::defaultCenter()->removeObserver(observation);
  // The notification carries the status as a number: 2 for cellular, then 0 for not reachable.
  EXPECT_EQ(posted, (std::vector<int>{2, 0}));
  EXPECT_EQ(global, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN,
                                                NetworkStatus::NotReachable,
                                                NetworkStatus::ReachableViaWiFi}));
}

TEST_F(ReachabilityTest, DestroyedWatcherIsNotCalled) {
  int calls = 0;
  {
    auto r = Reachability::reachabilityForInternetConnection();
    // Never stopped explicitly; going out of scope has to be enough, or the change below would
    // call into a destroyed watcher.
    r->startNotifier([&](Reachability&) { ++calls; });
  }
  change(NetworkType::Cellular);
  EXPECT_EQ(calls, 0);
}

TEST(ReachabilityDeviceTest, TheDeviceProfileDrivesStatusAndNotices) {
  using device::DeviceProfile;
  // Sets a known start before the watcher exists, so that the switch to cellular is a real change
  // and the first one seen.
  DeviceProfile::setNetworkType(device::NetworkType::wifi);
  auto r = Reachability::reachabilityForInternetConnection();
  std::vector<NetworkStatus> seen;
  r->startNotifier([&](Reachability& who) { seen.push_back(who.currentReachabilityStatus()); });
  DeviceProfile::setNetworkType(device::NetworkType::cellular);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(currentNetworkType(), NetworkType::Cellular);
  DeviceProfile::setNetworkType(device::NetworkType::none);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(seen, (std::vector<NetworkStatus>{NetworkStatus::ReachableViaWWAN,
                                              NetworkStatus::NotReachable}));
  // The profile still says none here, so the check must fail.
  EXPECT_FALSE(Reachability::checkHost("127.0.0.1", 1, 100));
  // Checks the way back to a connection and also leaves the shared profile on wifi for the tests
  // that follow.
  DeviceProfile::setNetworkType(device::NetworkType::wifi);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(seen.back(), NetworkStatus::ReachableViaWiFi);
}

TEST_F(ReachabilityTest, OneShotHostCheck) {
  fqtest::TestServer server;
  EXPECT_TRUE(Reachability::checkHost("127.0.0.1", server.port(), 1000));
  EXPECT_FALSE(Reachability::checkHost("127.0.0.1", fqtest::TestServer::unusedPort(), 1000));
  EXPECT_FALSE(Reachability::checkHost("", 80, 1000));
  // Set directly, without an announcement: the check asks for the type when called, so the port
  // that answered above now counts as unreachable although the server still listens.
  type_ = NetworkType::None;
  EXPECT_FALSE(Reachability::checkHost("127.0.0.1", server.port(), 1000));
}

}  // namespace
}  // namespace platform::network
