/*
 * Drives LocationManager with a manual clock and the main run loop, and checks what its delegate
 * receives. Settings, position source and clock are process-wide, so the fixture installs fresh
 * ones before it builds the manager. Starts, pushes and authorisation changes queue their
 * deliveries; a test sees them after it runs the loop, and then counts what the recorder holds.
 * LocationSimulator plays the part of the device, while a track file supplies positions that
 * depend on the clock.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/device/device_profile.h"
#include "platform/location/location_manager.h"
#include "platform/location/location_settings.h"

namespace {

using namespace platform::location;
using platform::foundation::ManualClock;
using platform::foundation::RunLoop;
using platform::foundation::Sandbox;

// Changes the position source alone and leaves the rest of the device profile as it is. The
// profile is shared, so the source stays in force until the next write or a reload.
void setPositionSource(const PositionSource& source) {
  platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.positionSource = source; });
}

// Keeps each callback's argument in order of arrival, so tests can check counts as well as values.
// It receives fixes through the one-fix callback.
struct Recorder : LocationManagerDelegate {
  std::vector<Location> fixes;
  // Runs parallel to fixes: olds[i] is the predecessor reported with fixes[i], and is empty for a
  // manager's first fix.
  std::vector<std::optional<Location>> olds;
  std::vector<Heading> headings;
  std::vector<LocationError> errors;
  std::vector<AuthorizationStatus> statuses;
  void locationManager_didUpdateToLocation_fromLocation(LocationManager& m, const Location& l,
                                                        const std::optional<Location>& old) override {
    EXPECT_TRUE(RunLoop::isMainThread());
    fixes.push_back(l);
    olds.push_back(old);
  }
  void locationManager_didUpdateHeading(LocationManager&, const Heading& h) override { headings.push_back(h); }
  void locationManager_didFailWithError(LocationManager&, const LocationError& e) override { errors.push_back(e); }
  void locationManager_didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override {
    statuses.push_back(s);
  }
};

// Answers true to respondsToDidUpdateLocations, which makes the manager use the batch callback in
// place of the one-fix callback. The inherited fixes vector therefore stays empty.
struct BatchRecorder : Recorder {
  std::vector<size_t> batches;
  bool respondsToDidUpdateLocations() const override { return true; }
  void locationManager_didUpdateLocations(LocationManager&, const std::vector<Location>& ls) override {
    batches.push_back(ls.size());
  }
};

class LocationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RunLoop::main().reset();
    // The first argument is the wall time in seconds that fixes are stamped with. The clock moves
    // when a test runs the loop for a time: runFor(2000) takes timestamps from 1.7e9 to 1.7e9 + 2.
    clock_ = std::make_shared<ManualClock>(1.7e9, 5000000);
    platform::foundation::setCurrentClock(clock_);
    LocationSettings s;
    // Already authorised, so most tests can start updates without asking first.
    s.authorizationStatus = AuthorizationStatus::AuthorizedWhenInUse;
    setLocationSettings(s);
    PositionSource p;
    p.latitude = 39.9;
    p.longitude = 116.4;
    p.altitude = 44;
    // Accuracies of 30 and 50 differ from the 5 and 8 that useTrack sets, so a fix shows which
    // source it came from.
    p.horizontalAccuracy = 30;
    p.verticalAccuracy = 50;
    p.course = 12;
    p.speed = 1.5;
    p.heading = 90;
    setPositionSource(p);
    events_ = std::make_shared<Recorder>();
    manager_ = std::make_unique<LocationManager>();
    manager_->setDelegate(events_);
  }
  void TearDown() override {
    // The manager goes first, while the loop and the clock it was built with are still in place.
    manager_.reset();
    RunLoop::main().reset();
    platform::foundation::setCurrentClock(nullptr);
  }
  // Writes the CSV text to a file and makes it the position source. The current source and
  // settings are copied and then changed, so the authorisation and the other fields set earlier
  // survive. Call it before starting updates, since the first fix is expected to be the track's
  // first point.
  void useTrack(const std::string& csv, bool loop = false) {
    std::string path = Sandbox::tmpDir() + "track.csv";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the source names it.
    std::ofstream(path) << csv;
    PositionSource p = positionSource();
    p.trackFile = path;
    p.horizontalAccuracy = 5;
    p.verticalAccuracy = 8;
    setPositionSource(p);
    LocationSettings s = locationSettings();
    s.loopTrack = loop;
    setLocationSettings(s);
  }
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Recorder> events_;
  std::unique_ptr<LocationManager> manager_;
};

TEST_F(LocationTest, FixedPointIsDeliveredOnTheMainLoopWithAllFields) {
  // The wish for the best accuracy does not alter what is reported: the fix still carries the
  // source's own 30.
  manager_->setDesiredAccuracy(kLocationAccuracyBest);
  manager_->startUpdatingLocation();
  EXPECT_TRUE(events_->fixes.empty()) << "never inside the call";
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->fixes.size(), 1u);
  // A copy, because a later push_back may move the vector's elements, and this value is compared
  // again as the predecessor of the second fix.
  const Location l = events_->fixes[0];
  EXPECT_EQ(l.coordinate, (Coordinate2D{39.9, 116.4}));
  EXPECT_EQ(l.altitude, 44);
  EXPECT_EQ(l.horizontalAccuracy, 30);
  EXPECT_EQ(l.verticalAccuracy, 50);
  EXPECT_EQ(l.course, 12);
  EXPECT_EQ(l.speed, 1.5);
  EXPECT_EQ(l.timestamp, 1.7e9);
  EXPECT_FALSE(events_->olds[0]);
  EXPECT_EQ(manager_->location(), l);

  // A pushed fix follows, with the earlier one as its predecessor.
  Location moved = l;
  moved.coordinate.latitude = 39.95;
  // A pushed fix with timestamp 0 is stamped with the clock's time, which is still 1.7e9 here
  // because runUntilIdle has not moved it.
  moved.timestamp = 0;
  LocationSimulator::pushLocation(moved);
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->fixes.size(), 2u);
  EXPECT_EQ(events_->fixes[1].coordinate.latitude, 39.95);
  EXPECT_EQ(events_->fixes[1].timestamp, 1.7e9);
  EXPECT_EQ(events_->olds[1], l);

  // Nothing arrives after stop, even what was already on its way.
  LocationSimulator::pushLocation(moved);
  manager_->stopUpdatingLocation();
  // A whole minute also catches a delivery that was scheduled for later, not just one already
  // queued.
  RunLoop::main().runFor(60000);
  EXPECT_EQ(events_->fixes.size(), 2u);
  EXPECT_TRUE(events_->errors.empty());
}

// One row of the authorisation table. The fields up to askAlways set the scene; after, fixes,
// errors and changes are the outcome. Errors holds codes, where 1 is kLocationErrorDenied, and
// changes lists the expected status callbacks, which is empty when the status does not move.
struct AuthCase {
  const char* name;
  AuthorizationStatus initial;
  bool servicesOn;
  bool userAllows;
  bool askAlways;
  AuthorizationStatus after;
  size_t fixes;
  std::vector<int> errors;
  std::vector<AuthorizationStatus> changes;
};

TEST_F(LocationTest, AuthorisationStatesAndTheDeniedFailure) {
  using S = AuthorizationStatus;
  const AuthCase cases[] = {
      {"asked, allowed when in use", S::NotDetermined, true, true, false, S::AuthorizedWhenInUse, 1, {}, {S::AuthorizedWhenInUse}},
      {"asked, allowed always", S::NotDetermined, true, true, true, S::AuthorizedAlways, 1, {}, {S::AuthorizedAlways}},
      {"asked, refused", S::NotDetermined, true, false, false, S::Denied, 0, {1}, {S::Denied}},
      {"denied before", S::Denied, true, true, false, S::Denied, 0, {1}, {}},
      {"restricted", S::Restricted, true, true, true, S::Restricted, 0, {1}, {}},
      {"services off", S::AuthorizedAlways, false, true, false, S::AuthorizedAlways, 0, {1}, {}},
      {"authorised, asked again", S::AuthorizedWhenInUse, true, false, true, S::AuthorizedWhenInUse, 1, {}, {}},
  };
  for (const AuthCase& c : cases) {
    SCOPED_TRACE(c.name);
    LocationSettings s;
    s.authorizationStatus = c.initial;
    s.locationServicesEnabled = c.servicesOn;
    s.userAllowsLocation = c.userAllows;
    setLocationSettings(s);
    // Each row has its own recorder and manager. The fixture's manager is not started and its
    // recorder is not read, so earlier rows cannot add to the counts.
    auto events = std::make_shared<Recorder>();
    LocationManager m;
    m.setDelegate(events);
    m.startUpdatingLocation();  // before the answer: waits when undetermined
    RunLoop::main().runUntilIdle();
    // While the user has not answered, a started manager must stay silent: neither a fix nor a
    // denied error.
    if (c.initial == S::NotDetermined) {
      EXPECT_TRUE(events->fixes.empty() && events->errors.empty());
    }
    // Asking matters only while the status is undetermined. In the last row a when-in-use app asks
    // for always with userAllowsLocation false, yet the status stays AuthorizedWhenInUse, no
    // change is reported and the single fix still arrives.
    if (c.askAlways) m.requestAlwaysAuthorization();
    else m.requestWhenInUseAuthorization();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(LocationManager::authorizationStatus(), c.after);
    // Counts cover both loop runs, so a row that was decided from the start must not get a second
    // fix or error from the request.
    EXPECT_EQ(events->fixes.size(), c.fixes);
    std::vector<int> codes;
    for (auto& e : events->errors) {
      codes.push_back(e.code);
      EXPECT_EQ(e.domain, "kCLErrorDomain");
    }
    EXPECT_EQ(codes, c.errors);
    EXPECT_EQ(events->statuses, c.changes);
  }
}

// The authorisation, the user's answer, the services switch and the compass
// come from the sandbox's profile file.
TEST_F(LocationTest, AuthorisationFollowsTheProfileFile) {
  using S = AuthorizationStatus;
  struct Case {
    const char* json;
    S before;  // as the file leaves it
    S after;   // once asked when in use
    size_t fixes;
    // True where one denied error is expected. This includes the last row, which is authorised but
    // has location services switched off.
    bool denied;
    bool servicesOn;
    bool heading;
  };
  const Case cases[] = {
      {R"({"locationAuthorization": "authorizedAlways"})", S::AuthorizedAlways,
       S::AuthorizedAlways, 1, false, true, true},
      {R"({"locationAuthorization": "denied"})", S::Denied, S::Denied, 0, true, true, true},
      {R"({})", S::NotDetermined, S::AuthorizedWhenInUse, 1, false, true, true},
      {R"({"userAllowsLocation": false})", S::NotDetermined, S::Denied, 0, true, true, true},
      {R"({"locationAuthorization": "authorizedWhenInUse", "locationServicesEnabled": false,
          "headingAvailable": false})",
       S::AuthorizedWhenInUse, S::AuthorizedWhenInUse, 0, true, false, false},
  };
  std::string profilePath = Sandbox::libraryPath() + "/device-profile.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::ofstream(profilePath, std::ios::trunc) << c.json;
    // The reload replaces what SetUp stored as well: the empty object yields NotDetermined,
    // although the fixture had set AuthorizedWhenInUse.
    platform::device::DeviceProfile::reload();
    // Stops here if the profile reports a problem, so the checks below run on a file that was
    // accepted.
    ASSERT_TRUE(platform::device::DeviceProfile::loadProblems().empty());
    EXPECT_EQ(LocationManager::authorizationStatus(), c.before);
    EXPECT_EQ(LocationManager::locationServicesEnabled(), c.servicesOn);
    EXPECT_EQ(LocationManager::headingAvailable(), c.heading);
    auto events = std::make_shared<Recorder>();
    LocationManager m;
    m.setDelegate(events);
    m.requestWhenInUseAuthorization();
    m.startUpdatingLocation();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(LocationManager::authorizationStatus(), c.after);
    ASSERT_EQ(events->fixes.size(), c.fixes);
    if (c.fixes) {
      // No row names a position, so this is the latitude the profile has after a reload, no longer
      // the fixture's 39.9.
      EXPECT_DOUBLE_EQ(events->fixes[0].coordinate.latitude, 39.9087);  // the file's
    }
    ASSERT_EQ(events->errors.size(), c.denied ? 1u : 0u);
    if (c.denied) {
      EXPECT_EQ(events->errors[0].code, kLocationErrorDenied);
    }
  }
  // The profile is shared with later tests, so the file is removed and the profile loaded again
  // without it.
  std::remove(profilePath.c_str());
  platform::device::DeviceProfile::reload();
}

TEST_F(LocationTest, RevokingTheAuthorisationStopsTheFixes) {
  useTrack("0,39.9,116.4\n1,39.901,116.4\n2,39.902,116.4\n");
  manager_->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->fixes.size(), 1u);
  // Revoking during updates produces two callbacks: the status change and one denied error.
  LocationSimulator::setAuthorizationStatus(AuthorizationStatus::Denied);
  // Five seconds pass both remaining points, at 1 s and 2 s, and neither may be delivered.
  RunLoop::main().runFor(5000);
  EXPECT_EQ(events_->fixes.size(), 1u);
  ASSERT_EQ(events_->errors.size(), 1u);
  EXPECT_EQ(events_->errors[0].code, kLocationErrorDenied);
  EXPECT_EQ(events_->statuses, std::vector<AuthorizationStatus>{AuthorizationStatus::Denied});
  // Allowed again in the settings: the fixes resume where the device is.
  LocationSimulator::setAuthorizationStatus(AuthorizationStatus::AuthorizedAlways);
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->fixes.size(), 2u);
  // Track time ran on during the refusal, so the device is now at the last point. One fix arrives
  // for it without a new start call, and the missed 39.901 is not made up.
  EXPECT_EQ(events_->fixes[1].coordinate.latitude, 39.902);
}

TEST_F(LocationTest, TrackIsReplayedByTheClock) {
  // The rows leave out different columns on purpose: the first has no altitude, course or speed,
  // the second adds altitude, and the third gives everything.
  useTrack("time_s,lat,lon,alt,course,speed\n0,39.9000,116.4\n2,39.9010,116.4,60\n5,39.9010,116.4010,61,80,3\n");
  manager_->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->fixes.size(), 1u);
  EXPECT_EQ(events_->fixes[0].timestamp, 1.7e9);
  EXPECT_EQ(events_->fixes[0].verticalAccuracy, -1) << "no altitude in the file";
  // The file gives no course here; it is computed from the move to the second point, which lies
  // due north.
  EXPECT_NEAR(events_->fixes[0].course, 0, 1e-6);
  // One millisecond short of the second point's 2 s. The next call supplies it, which pins the
  // delivery to the exact moment.
  RunLoop::main().runFor(1999);
  EXPECT_EQ(events_->fixes.size(), 1u);
  RunLoop::main().runFor(1);
  ASSERT_EQ(events_->fixes.size(), 2u);
  const Location second = events_->fixes[1];
  EXPECT_EQ(second.coordinate.latitude, 39.901);
  EXPECT_EQ(second.altitude, 60);
  EXPECT_EQ(second.horizontalAccuracy, 5);
  EXPECT_EQ(second.verticalAccuracy, 8);
  EXPECT_EQ(second.timestamp, 1.7e9 + 2);
  // 0.001 degrees of latitude is about 111.2 m, covered in 2 s, so the computed speed is about
  // 55.6 m/s.
  EXPECT_NEAR(second.speed, 111.2 / 2, 0.1);
  RunLoop::main().runFor(3000);
  ASSERT_EQ(events_->fixes.size(), 3u);
  // Values written in the file win over computed ones: the move itself is due east, but the course
  // stays 80.
  EXPECT_EQ(events_->fixes[2].course, 80);
  EXPECT_EQ(events_->fixes[2].speed, 3);
  RunLoop::main().runFor(60000);
  EXPECT_EQ(events_->fixes.size(), 3u) << "the track ended";

  // A manager started late begins where the device is now.
  auto late = std::make_shared<Recorder>();
  LocationManager m;
  m.setDelegate(late);
  m.startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(late->fixes.size(), 1u);
  // The clock stands at 65 s by now, yet the fix carries the time of the track's last point, 5 s.
  // Track time belongs to the device and does not restart for each manager.
  EXPECT_EQ(late->fixes[0].timestamp, 1.7e9 + 5);
}

TEST_F(LocationTest, LoopedTrackAndDistanceFilter) {
  // Points 1.1 m apart, then one 111 m away.
  useTrack("0,39.9,116.4\n1,39.90001,116.4\n2,39.901,116.4\n", true);
  // The distance is taken from the last delivered fix. The point at 1 s is 1.1 m away and is
  // dropped; the one at 2 s is about 111 m away and passes, so two fixes arrive in 2 s.
  manager_->setDistanceFilter(10);
  manager_->startUpdatingLocation();
  RunLoop::main().runFor(2000);
  ASSERT_EQ(events_->fixes.size(), 2u);
  EXPECT_EQ(events_->fixes[1].coordinate.latitude, 39.901);
  RunLoop::main().runFor(999);
  EXPECT_EQ(events_->fixes.size(), 2u);
  RunLoop::main().runFor(1);  // one step after the last point: the start again
  ASSERT_EQ(events_->fixes.size(), 3u);
  EXPECT_EQ(events_->fixes[2].coordinate.latitude, 39.9);
  // A repeated point gets the time of its new pass, 3 s, not the 0 s written in its row.
  EXPECT_EQ(events_->fixes[2].timestamp, 1.7e9 + 3);

  // Delegate and filter are swapped while updates run. The next point, 39.90001, is again 1.1 m
  // from the last fix, but with no filter it is delivered, and to the new recorder.
  auto all = std::make_shared<Recorder>();
  manager_->setDelegate(all);
  manager_->setDistanceFilter(kDistanceFilterNone);
  RunLoop::main().runFor(1000);
  EXPECT_EQ(all->fixes.size(), 1u);
}

TEST_F(LocationTest, HeadingsFromTheSourceThePushesAndTheTrack) {
  LocationSettings s = locationSettings();
  // True heading is magnetic heading plus declination, so the source's true 90 is reported with a
  // magnetic 96: 96 - 6 = 90.
  s.magneticDeclination = -6;
  s.headingAccuracy = 15;
  setLocationSettings(s);
  EXPECT_TRUE(LocationManager::headingAvailable());
  manager_->startUpdatingHeading();
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->headings.size(), 1u);
  EXPECT_EQ(events_->headings[0].trueHeading, 90);
  EXPECT_EQ(events_->headings[0].magneticHeading, 96);
  EXPECT_EQ(events_->headings[0].headingAccuracy, 15);
  EXPECT_TRUE(events_->fixes.empty()) << "headings alone bring no fixes";

  manager_->setHeadingFilter(5);
  Heading h;
  h.magneticHeading = 99;  // 3 degrees: filtered
  LocationSimulator::pushHeading(h);
  // Against the last delivered 96 the short way round is 97 degrees, well over the filter of 5.
  // The true heading again lies 6 below.
  h.magneticHeading = 359;
  h.trueHeading = 353;
  h.headingAccuracy = 20;
  LocationSimulator::pushHeading(h);
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->headings.size(), 2u);
  EXPECT_EQ(events_->headings[1].magneticHeading, 359);
  EXPECT_EQ(events_->headings[1].timestamp, 1.7e9);
  // Plain subtraction of 2 from 359 would give 357 and let this through; the filter has to measure
  // around the circle.
  h.magneticHeading = 2;  // 3 degrees across north: filtered
  LocationSimulator::pushHeading(h);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(events_->headings.size(), 2u);
  manager_->stopUpdatingHeading();
  // Far beyond the filter from 359, so only the stop can explain that nothing arrives.
  h.magneticHeading = 180;
  LocationSimulator::pushHeading(h);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(events_->headings.size(), 2u);

  // Along a track the compass follows the course.
  useTrack("0,39.9,116.4,0,10,1\n1,39.9,116.4,0,200,1\n");
  s.magneticDeclination = 0;
  setLocationSettings(s);
  auto track = std::make_shared<Recorder>();
  LocationManager m;
  m.setDelegate(track);
  // Without a filter each track point may produce a heading, here at 0 s and 1 s.
  m.setHeadingFilter(kHeadingFilterNone);
  m.startUpdatingHeading();
  RunLoop::main().runFor(1000);
  ASSERT_EQ(track->headings.size(), 2u);
  EXPECT_EQ(track->headings[0].trueHeading, 10);
  EXPECT_EQ(track->headings[1].trueHeading, 200);

  // No compass: nothing at all.
  s.headingAvailable = false;
  setLocationSettings(s);
  auto none = std::make_shared<Recorder>();
  LocationManager blind;
  blind.setDelegate(none);
  blind.startUpdatingHeading();
  // Even a pushed heading is dropped when the device has no compass, and no fallback is delivered
  // in the following five seconds.
  LocationSimulator::pushHeading(h);
  RunLoop::main().runFor(5000);
  EXPECT_FALSE(LocationManager::headingAvailable());
  EXPECT_TRUE(none->headings.empty());
}

TEST_F(LocationTest, UnknownLocationFailures) {
  // Pushed by a test: the fix stays, updates go on.
  manager_->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  LocationSimulator::failWithError(kLocationErrorLocationUnknown, "no signal");
  RunLoop::main().runUntilIdle();
  ASSERT_EQ(events_->errors.size(), 1u);
  // Code 0 is kLocationErrorLocationUnknown, as pushed above.
  EXPECT_EQ(events_->errors[0].code, 0);
  EXPECT_EQ(events_->errors[0].description, "no signal");
  // A failure does not erase the last known fix.
  EXPECT_TRUE(manager_->location());
  LocationSimulator::failWithError(kLocationErrorDenied);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(events_->errors.back().code, 1);

  // A device without a position, and a track file that does not read.
  for (int variant = 0; variant < 2; ++variant) {
    PositionSource p;
    LocationSettings s = locationSettings();
    if (variant == 0) s.positionAvailable = false;
    else p.trackFile = Sandbox::tmpDir() + "missing.gpx";
    setPositionSource(p);
    setLocationSettings(s);
    auto events = std::make_shared<Recorder>();
    LocationManager m;
    m.setDelegate(events);
    m.startUpdatingLocation();
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(events->errors.size(), 1u) << variant;
    EXPECT_EQ(events->errors[0].code, kLocationErrorLocationUnknown);
    EXPECT_TRUE(events->fixes.empty());
    // A pushed fix still arrives.
    LocationSimulator::pushLocation(Location{{1, 2}, 0, 5, -1, -1, -1, 0});
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(events->fixes.size(), 1u);
  }
}

TEST_F(LocationTest, BatchDelegatesAndDestroyedManagers) {
  auto batch = std::make_shared<BatchRecorder>();
  manager_->setDelegate(batch);
  manager_->startUpdatingLocation();
  RunLoop::main().runUntilIdle();
  // A single fix still comes as a vector, of size one.
  EXPECT_EQ(batch->batches, std::vector<size_t>{1});
  EXPECT_TRUE(batch->fixes.empty()) << "the one-fix form is not called as well";

  // Deliveries on their way to a destroyed manager are dropped.
  LocationSimulator::pushLocation(Location{{1, 2}, 0, 5, -1, -1, -1, 0});
  // Destroyed between the push and the loop run, so the delivery is pending when its target
  // disappears. The test's own pointer keeps the recorder alive for the count below.
  manager_.reset();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(batch->batches.size(), 1u);

  // A delegate that went away is not called.
  auto gone = std::make_shared<Recorder>();
  LocationManager m;
  m.setDelegate(gone);
  m.startUpdatingLocation();
  // Released after the start but before the loop runs, so the fix arrives when there is nobody
  // left to tell.
  gone.reset();
  RunLoop::main().runUntilIdle();
  EXPECT_TRUE(m.location()) << "the fix is kept without a delegate";
}

}  // namespace
