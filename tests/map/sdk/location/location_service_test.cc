#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/LocationEngine.h"
#include "map/sdk/src/KMKLocationService.h"
#include "platform/foundation/bundle.h"
#include "tests/map/engine/app/map/core/location_fixture.h"
#include "tests/support/fresh_sandbox.h"

namespace {

namespace loc = platform::location;
namespace pf = platform::foundation;

struct Calls : KMKLocationServiceDelegate {
  std::vector<std::string> log;
  std::shared_ptr<KMKUserLocation> last;
  loc::LocationError error;
  void willStartLocatingUser() override { log.push_back("start"); }
  void didStopLocatingUser() override { log.push_back("stop"); }
  void didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& u) override {
    log.push_back("location");
    last = u;
  }
  void didUpdateUserHeading(const std::shared_ptr<KMKUserLocation>& u) override {
    log.push_back("heading");
    last = u;
  }
  void didFailToLocateUserWithError(const loc::LocationError& e) override {
    log.push_back("fail");
    error = e;
  }
  int count(const std::string& what) const { return static_cast<int>(std::count(log.begin(), log.end(), what)); }
};

// Answers only fixes.
struct FixesOnly : KMKLocationServiceDelegate {
  int fixes = 0;
  void didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>&) override { ++fixes; }
};

class LocationServiceTest : public fqtest::DeviceLocation {
 protected:
  void SetUp() override {
    DeviceLocation::SetUp();
    _kestu_vi::CVComRegistry::Init();
    Info("<key>NSLocationWhenInUseUsageDescription</key><string>为了任务定位</string>");
  }
  void TearDown() override {
    DeviceLocation::TearDown();
    pf::Bundle::setMainBundlePath("");
  }
  // A main bundle whose Info settings hold `keys`.
  void Info(const std::string& keys) {
    const std::string dir = sandbox_.root() + "/app" + std::to_string(++bundles_);
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Info.plist") << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>" << keys
                                       << "</dict></plist>";
    pf::Bundle::setMainBundlePath(dir);
  }
  int bundles_ = 0;
};

TEST_F(LocationServiceTest, FixInQx09WithWholeMetres) {
  platform::device::DeviceProfile::update(
      [](platform::device::DeviceProfile& d) { d.positionSource.horizontalAccuracy = 30.7; });
  auto calls = std::make_shared<Calls>();
  auto service = std::make_shared<KMKLocationService>();
  service->setDelegate(calls);
  EXPECT_FALSE(service->userLocation()->hasLocation());
  EXPECT_FALSE(service->userLocation()->isUpdating());
  EXPECT_EQ("我的位置", service->userLocation()->title);
  service->startUserLocationService();
  EXPECT_EQ((std::vector<std::string>{"start"}), calls->log);
  // Started, no fix yet: updating.
  auto internal = std::dynamic_pointer_cast<KMKLocationServiceInternal>(service->userLocation());
  ASSERT_TRUE(internal);
  internal->updateLocationInfo({});
  EXPECT_TRUE(service->userLocation()->isUpdating());
  EXPECT_FALSE(service->userLocation()->hasLocation());
  Advance(3000);
  EXPECT_EQ(3, calls->count("location"));
  ASSERT_EQ(service->userLocation(), calls->last);
  const KMKUserLocation& u = *calls->last;
  EXPECT_FALSE(u.isUpdating());
  EXPECT_DOUBLE_EQ(30.0, u.location.horizontalAccuracy);
  EXPECT_DOUBLE_EQ(0.0, u.location.verticalAccuracy);
  EXPECT_FLOAT_EQ(12.0f, static_cast<float>(u.location.course));
  KMPoint gcj, q;
  ASSERT_TRUE(WgsToGcjDegrees(static_cast<float>(kLon), static_cast<float>(kLat), &gcj));
  GcjToQx09(gcj, &q);
  EXPECT_NEAR(q.x, u.location.coordinate.longitude, 1e-4);
  EXPECT_NEAR(q.y, u.location.coordinate.latitude, 1e-4);
  EXPECT_GT(std::abs(u.location.coordinate.longitude - kLon), 1e-3);
  // Heading and failure.
  loc::Heading h;
  h.magneticHeading = 200;
  h.trueHeading = 201;
  h.headingAccuracy = 5;
  loc::LocationSimulator::pushHeading(h);
  pf::RunLoop::main().runUntilIdle();
  ASSERT_GE(calls->count("heading"), 1);
  ASSERT_TRUE(u.heading);
  EXPECT_DOUBLE_EQ(200, u.heading->magneticHeading);
  loc::LocationSimulator::failWithError(loc::kLocationErrorLocationUnknown, "no position for now");
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(1, calls->count("fail"));
  EXPECT_EQ("no position for now", calls->error.description);
  // Stopped: the last fix stays, nothing follows.
  const auto kept = u.location;
  service->stopUserLocationService();
  EXPECT_EQ("stop", calls->log.back());
  const size_t n = calls->log.size();
  Advance(3000);
  loc::LocationSimulator::pushHeading(h);
  pf::RunLoop::main().runUntilIdle();
  EXPECT_EQ(n, calls->log.size());
  EXPECT_EQ(kept, service->userLocation()->location);
}

TEST_F(LocationServiceTest, TwoServicesEachHearEveryFixOnce) {
  auto a = std::make_shared<KMKLocationService>();
  auto b = std::make_shared<KMKLocationService>();
  auto da = std::make_shared<Calls>();
  auto db = std::make_shared<FixesOnly>();  // answers only didUpdateUserLocation
  a->setDelegate(da);
  b->setDelegate(db);
  a->startUserLocationService();
  b->startUserLocationService();
  Advance(2000);
  EXPECT_EQ(2, da->count("location"));
  EXPECT_EQ(2, db->fixes);
  a->stopUserLocationService();
  Advance(2000);
  EXPECT_EQ(2, da->count("location"));
  EXPECT_EQ(4, db->fixes);
  EXPECT_EQ(2, LocationComponentServiceState());
  b->stopUserLocationService();
  EXPECT_EQ(1, LocationComponentServiceState());
  Advance(2000);
  EXPECT_EQ(4, db->fixes);
  // A service going away lets its component user go; the last one ends it.
  da->last.reset();  // the record is the service's own: held here, it would live on
  a.reset();
  EXPECT_TRUE(LocationComponentExists());
  b.reset();
  EXPECT_FALSE(LocationComponentExists());
}

TEST_F(LocationServiceTest, AccessTypeFromTheUsageDescriptions) {
  struct Case {
    const char* keys;
    int type;
  };
  const Case cases[] = {
      {"<key>NSLocationAlwaysUsageDescription</key><string>a</string>"
       "<key>NSLocationWhenInUseUsageDescription</key><string>w</string>",
       2},
      {"<key>NSLocationAlwaysUsageDescription</key><string>a</string>", 1},
      {"", 2},
  };
  for (const Case& c : cases) {
    Info(c.keys);
    EXPECT_EQ(c.type, KMKLocationServiceInternal::accessTypeFromInfo()) << c.keys;
    KMKLocationService service;
    service.startUserLocationService();
    EXPECT_EQ(c.type, LocationComponentAccessType());
    service.stopUserLocationService();
  }
}

TEST_F(LocationServiceTest, DeniedAccessReachesTheDelegate) {
  auto calls = std::make_shared<Calls>();
  KMKLocationService service;
  service.setDelegate(calls);
  service.startUserLocationService();
  Advance(1000);
  ASSERT_EQ(1, calls->count("location"));
  loc::LocationSimulator::setAuthorizationStatus(loc::AuthorizationStatus::Denied);
  Advance(2000);
  EXPECT_EQ(1, calls->count("fail"));
  EXPECT_EQ(loc::kLocationErrorDenied, calls->error.code);
  EXPECT_EQ(1, calls->count("location"));
  EXPECT_TRUE(service.userLocation()->hasLocation());
  service.stopUserLocationService();
}

}  // namespace
