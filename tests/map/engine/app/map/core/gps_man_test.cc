/*
 * Drives an IphoneGPSMan through its location callbacks and checks which fixes it keeps, what it
 * passes to GPS observers and what it posts on the kit's centre. The manager under test is also
 * the one the device layer hands out, so a kept fix goes from Deliver through the manager to
 * Records, while Last reads back what the manager now answers. The manager remembers its best fix
 * between calls, so the order of deliveries within a test matters: a new fix is judged against
 * what is already held.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "map/engine/dev/src/app/map/core/IphoneGPSMan.h"
#include "tests/map/engine/app/map/core/location_fixture.h"

namespace {

namespace loc = platform::location;
using _kestu_vi::CVGpsDetailInfo;
using _kestu_vi::VDeviceAPI;

// Keeps a copy of each record in order of arrival, so a test can count them and still read an
// earlier one after the manager has moved on.
struct Records : _kestu_vi::CVGpsObserver {
  std::vector<CVGpsDetailInfo> seen;
  void Update(const CVGpsDetailInfo* info) override { seen.push_back(*info); }
};

class GpsManTest : public fqtest::DeviceLocation {
 protected:
  void SetUp() override {
    DeviceLocation::SetUp();
    gps_ = std::make_shared<IphoneGPSMan>();
    auto made = gps_;
    // The factory returns the instance the test holds, so fixes fed to gps_ come out at records_.
    // It captures a shared_ptr of its own rather than this, and so does not depend on the
    // fixture's lifetime.
    VDeviceAPI::SetLocationManagerFactory([made]() -> std::shared_ptr<_kestu_vi::IVLocationManager> { return made; });
    ASSERT_EQ(1, VDeviceAPI::InitLocation());  // the device layer's own: start-up posted, not run here
    VDeviceAPI::AddGpsObserver(&records_);
  }
  void TearDown() override {
    // Taken off before the base class shuts the location layer down and before records_ is
    // destroyed.
    VDeviceAPI::RemoveGpsObserver(&records_);
    DeviceLocation::TearDown();
    IphoneGPSMan::InstallAsDeviceLocationManager();
  }
  // A fix `age` seconds old (negative: in the past).
  loc::Location Fix(double age, double accuracy, double lon = 116.4) {
    loc::Location l;
    l.coordinate = {39.9, lon};
    l.horizontalAccuracy = accuracy;
    l.course = 45;
    l.speed = 2;
    // The manual clock moves only in Advance, so a fix made with age -1.0 is still exactly one
    // second old when it is delivered.
    l.timestamp = platform::foundation::nowEpochSeconds() + age;
    return l;
  }
  // The previous location is passed empty: what counts as the earlier fix is what gps_ itself
  // remembers.
  void Deliver(const loc::Location& l) { gps_->locationManager_didUpdateToLocation_fromLocation(dummy_, l, {}); }
  CVGpsDetailInfo Last() {
    CVGpsDetailInfo info;
    // Filled with a non-zero pattern, so a field that getLastLocation left unwritten would fail
    // the checks for zero instead of passing by chance.
    std::memset(&info, 0x5A, sizeof info);
    gps_->getLastLocation(&info);
    return info;
  }
  std::shared_ptr<IphoneGPSMan> gps_;
  loc::LocationManager dummy_;
  Records records_;
};

// With no fix held, only a negative accuracy is refused. Once one is held, a new fix must be at
// most 1 s old and no coarser than 2000 m, both limits included.
TEST_F(GpsManTest, FixRulesAtTheirBoundaries) {
  CVGpsDetailInfo before = Last();
  // State 1 is the answer without a usable fix, 3 the answer with one.
  EXPECT_EQ(1, before.nState);
  EXPECT_EQ(0.0f, before.fLongitude);
  EXPECT_EQ(0, before.nValue);
  Deliver(Fix(0, -1));  // no accuracy: dropped even before a fix
  EXPECT_EQ(1, Last().nState);
  struct Step {
    const char* what;
    double age, accuracy, lon;
    bool kept;
  };
  // The rows run in order on one manager. Rows one, three and six are kept, so three records are
  // seen and the last longitude is 116.46.
  const Step steps[] = {
      {"first, 5 s old, 65 m", -5, 65, 116.41, true},
      {"second, 5 s old", -5, 65, 116.42, false},
      {"exactly 1 s old", -1.0, 65, 116.43, true},
      {"1.01 s old", -1.01, 65, 116.44, false},
      {"2500 m after a fix", 0, 2500, 116.45, false},
      {"exactly 2000 m", 0, 2000, 116.46, true},
      {"negative accuracy", 0, -1, 116.47, false},
  };
  double keptLon = 0;
  size_t records = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Deliver(Fix(s.age, s.accuracy, s.lon));
    if (s.kept) {
      keptLon = s.lon;
      ++records;
    }
    CVGpsDetailInfo info = Last();
    // A refused fix must leave the state, the kept longitude and the number of records as they
    // were.
    EXPECT_EQ(3, info.nState);
    EXPECT_FLOAT_EQ(static_cast<float>(keptLon), info.fLongitude);
    EXPECT_EQ(records, records_.seen.size());
  }
  CVGpsDetailInfo info = Last();
  EXPECT_FLOAT_EQ(39.9f, info.fLatitude);
  EXPECT_FLOAT_EQ(45.0f, info.fCourse);
  EXPECT_FLOAT_EQ(2.0f, info.fSpeed);
  EXPECT_FLOAT_EQ(2000.0f, info.fAccuracy);
  EXPECT_EQ(0.0f, info.fValue5);
  EXPECT_EQ(0, info.wValue1);
  EXPECT_EQ(0, info.wValue2);
  EXPECT_EQ(0u, info.time.words[0]);
  EXPECT_EQ(0u, info.time.words[1]);
  EXPECT_EQ(1, info.nValue);
  // Compared as doubles: near 1.7e9 neighbouring floats lie 128 s apart and would hide a wrong
  // time.
  EXPECT_DOUBLE_EQ(gps_->bestEffortAtLocation()->timestamp, info.dTimestamp);
  // Before the first fix any accuracy goes.
  auto fresh = std::make_shared<IphoneGPSMan>();
  // This fix breaks both later limits, 60 s against 1 and 2500 m against 2000, and is taken
  // because the new manager holds nothing yet.
  fresh->locationManager_didUpdateToLocation_fromLocation(dummy_, Fix(-60, 2500), {});
  CVGpsDetailInfo first;
  fresh->getLastLocation(&first);
  EXPECT_EQ(3, first.nState);
  EXPECT_FLOAT_EQ(2500.0f, first.fAccuracy);
}

// Both errors post the fail notification, but only the denial posts KMKLocationErrorNotification
// and sends observers a record, with the old coordinates under state 1.
TEST_F(GpsManTest, DenialAfterAFixSendsTheOldValuesAsKindOne) {
  Deliver(Fix(0, 30, 116.5));
  ASSERT_EQ(1u, records_.seen.size());
  loc::LocationError other{loc::kLocationErrorDomain, loc::kLocationErrorLocationUnknown, "unknown"};
  gps_->locationManager_didFailWithError(dummy_, other);
  EXPECT_EQ(1, Posted(KMKNotificationLocationFail));
  EXPECT_EQ(0, Posted(KMKLocationErrorNotification));
  EXPECT_EQ(3, Last().nState);  // the fix stays
  EXPECT_EQ(1u, records_.seen.size());

  loc::LocationError denied{loc::kLocationErrorDomain, loc::kLocationErrorDenied, "denied"};
  gps_->locationManager_didFailWithError(dummy_, denied);
  ASSERT_EQ(2u, records_.seen.size());
  EXPECT_EQ(1, records_.seen[1].nState);
  EXPECT_FLOAT_EQ(116.5f, records_.seen[1].fLongitude);
  EXPECT_FLOAT_EQ(39.9f, records_.seen[1].fLatitude);
  EXPECT_EQ(1, records_.seen[1].nValue);
  EXPECT_EQ(1, Posted(KMKLocationErrorNotification));
  EXPECT_EQ(2, Posted(KMKNotificationLocationFail));
  const loc::LocationError told = KMKErrorFromValue(last_[KMKNotificationLocationFail].userInfo["error"]);
  EXPECT_EQ(loc::kLocationErrorDenied, told.code);
  EXPECT_EQ("denied", told.description);
  EXPECT_EQ(1, Last().nState);
  // The next fix is taken again; 2500 m is still too coarse (the best fix stays).
  Deliver(Fix(0, 2500));
  // Had the denial cleared the held fix, the first-fix rule would have let 2500 m in and the state
  // would be 3.
  EXPECT_EQ(1, Last().nState);
  Deliver(Fix(0, 40));
  EXPECT_EQ(3, Last().nState);
}

TEST_F(GpsManTest, StopForgetsTheFixAndHeadingsArePassedWhole) {
  gps_->initializeLocation();
  ASSERT_TRUE(gps_->locationManager());
  EXPECT_TRUE(gps_->compassAvailable());
  Deliver(Fix(0, 30));
  EXPECT_EQ(3, Last().nState);
  loc::Heading h;
  h.magneticHeading = 271.5;
  h.trueHeading = 270;
  h.headingAccuracy = 5;
  h.x = 1;
  h.timestamp = 1.7e9;
  gps_->locationManager_didUpdateHeading(dummy_, h);
  ASSERT_EQ(1, Posted(KMKNotificationLocationDidUpdateHeading));
  const auto& n = last_[KMKNotificationLocationDidUpdateHeading];
  EXPECT_EQ(gps_.get(), n.sender);
  EXPECT_EQ(h, KMKHeadingFromValue(n.userInfo["heading"]));
  // Unlike a denial, stopping drops the best fix itself; the location manager stays until
  // unInitializeLocation.
  gps_->stopUpdatingLocation();
  EXPECT_EQ(1, Last().nState);
  EXPECT_FALSE(gps_->bestEffortAtLocation());
  gps_->unInitializeLocation();
  EXPECT_FALSE(gps_->locationManager());
  EXPECT_FALSE(gps_->compassAvailable());
}

TEST_F(GpsManTest, AccessTypeChoosesTheAuthorisationAsked) {
  platform::location::LocationSettings s;  // not determined; the user allows what is asked
  platform::location::setLocationSettings(s);
  gps_->setLocationAccessType(1);
  gps_->initializeLocation();
  EXPECT_EQ(loc::AuthorizationStatus::AuthorizedAlways, loc::LocationManager::authorizationStatus());
  gps_->unInitializeLocation();
  // The first half left the application authorised, so the undetermined status is put back;
  // otherwise the second result could be a leftover of the first.
  platform::location::setLocationSettings(s);
  platform::location::LocationSimulator::reset();
  gps_->setLocationAccessType(2);
  gps_->initializeLocation();
  EXPECT_EQ(loc::AuthorizationStatus::AuthorizedWhenInUse, loc::LocationManager::authorizationStatus());
  gps_->unInitializeLocation();
}

}  // namespace
