/*
 * Plays a position and a compass heading out to the live managers, taken from a fixed point, a
 * timed track or pushed values. One process-wide Device record holds the authorisation, the loaded
 * track and its time origin, while each State keeps its manager's filters, flags and cursor into
 * that track. Profile settings are reread at use, so code goes through currentSettings() and
 * currentTrack() before trusting cached fields. Starting updates posts a first fix to the main run
 * loop and arms a one-shot timer for the next point; each tick delivers and rearms. Fixes and
 * headings recheck the running flags on delivery, so a stop in between drops them.
 */
#include "platform/location/location_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/thread_check.h"
#include "platform/location/location_settings.h"
#include "platform/location/track.h"

namespace platform::location {

using foundation::RunLoop;

double Location::distanceFromLocation(const Location& other) const {
  return distanceMetres(coordinate.latitude, coordinate.longitude, other.coordinate.latitude,
                        other.coordinate.longitude);
}

// The manager owns this through a shared_ptr; the device list, posted closures and timers hold it
// weakly. A callback can destroy the manager while its State is locked, which is why owner is
// cleared as well.
struct LocationManager::State {
  LocationManager* owner = nullptr;  // cleared by the manager's destructor
  std::weak_ptr<LocationManagerDelegate> delegate;
  double desiredAccuracy = kLocationAccuracyBest;
  double distanceFilter = kDistanceFilterNone;
  double headingFilter = 1;
  // Set from start to stop whatever the authorisation, so a manager that was denied can begin by
  // itself when changeStatus() brings a grant.
  bool updatingLocation = false;
  bool updatingHeading = false;
  // Location updates are running (authorised and started); false while
  // waiting for the authorisation.
  bool locating = false;
  std::optional<Location> location;
  std::optional<Heading> heading;
  // Null when no tick is pending; startUpdatingHeading() uses that to tell whether a replay is
  // already armed.
  std::shared_ptr<foundation::Timer> trackTimer;
  // Index of the next track point and the loop it belongs to.
  size_t nextPoint = 0;
  int64_t nextLoop = 0;
};

namespace {

using State = LocationManager::State;

// The device: authorisation, the track being replayed, pushed values.
struct Device {
  bool settingsSet = false;
  LocationSettings settings;
  uint64_t generation = 0;  // the profile's, when settings were read
  // Clearing this makes syncSource() treat even an identical source as new, which is how reset()
  // forces a reload.
  bool sourceRead = false;
  PositionSource source;
  // Starts as the profile's value but moves on its own once the user answers or the simulator sets
  // it.
  AuthorizationStatus status = AuthorizationStatus::NotDetermined;
  // Track replay origin.
  int64_t originMs = 0;
  // Wall-clock twin of originMs, taken at the same moment. Due times use the monotonic value, so a
  // wall-clock change does not shift the replay; only timestamps use this one.
  double originEpoch = 0;
  std::string trackPath;
  std::optional<std::vector<TrackPoint>> track;
  std::string trackError;
  std::optional<Location> pushedLocation;
  std::optional<Heading> pushedHeading;
  std::vector<std::weak_ptr<State>> managers;
};

// Allocated once and never deleted, so no static destructor can remove it while other code still
// runs at exit.
Device& device() {
  static Device* d = [] {
    auto* dev = new Device();
    dev->originMs = foundation::monotonicMs();
    dev->originEpoch = foundation::nowEpochSeconds();
    return dev;
  }();
  return *d;
}

LocationSettings settingsOf(const device::DeviceProfile& p) {
  LocationSettings s;
  // The enums are matched by number, so their enumerators must keep equal values;
  // setLocationSettings() casts back the same way.
  s.authorizationStatus = static_cast<AuthorizationStatus>(static_cast<int>(p.locationAuthorization));
  s.userAllowsLocation = p.userAllowsLocation;
  s.locationServicesEnabled = p.locationServicesEnabled;
  s.headingAvailable = p.headingAvailable;
  s.positionAvailable = p.positionAvailable;
  s.magneticDeclination = p.magneticDeclination;
  s.headingAccuracy = p.headingAccuracy;
  s.loopTrack = p.loopTrack;
  return s;
}

// Follows the device profile's location settings; a changed authorisation
// there, or a reloaded or replaced profile, sets the current state.
const LocationSettings& currentSettings() {
  Device& d = device();
  uint64_t generation = device::DeviceProfile::generation();
  LocationSettings now = settingsOf(device::DeviceProfile::current());
  if (d.settingsSet && now == d.settings && d.generation == generation) return d.settings;
  // Only a new profile generation or a changed profile authorisation overwrites the status. If the
  // user has granted access and just the declination is edited, the grant stays.
  if (!d.settingsSet || now.authorizationStatus != d.settings.authorizationStatus ||
      d.generation != generation) {
    d.status = now.authorizationStatus;
  }
  d.generation = generation;
  d.settings = now;
  d.settingsSet = true;
  return d.settings;
}

// Pushed values go too: a late-stamped push would hide the restarted track's points, and a pushed
// heading outranks the track's course for as long as it is set.
void restartOrigin() {
  Device& d = device();
  d.originMs = foundation::monotonicMs();
  d.originEpoch = foundation::nowEpochSeconds();
  d.pushedLocation.reset();
  d.pushedHeading.reset();
}

// Expired entries are pruned here because the manager's destructor does not touch the list. The
// strong references keep each State alive through the caller's loop.
std::vector<std::shared_ptr<State>> liveManagers() {
  std::vector<std::shared_ptr<State>> out;
  auto& list = device().managers;
  list.erase(std::remove_if(list.begin(), list.end(), [](const std::weak_ptr<State>& w) { return w.expired(); }),
             list.end());
  for (auto& w : list) {
    if (auto s = w.lock()) out.push_back(s);
  }
  return out;
}

bool authorised() {
  // This call comes first because it may rewrite the status read on the next line.
  bool enabled = currentSettings().locationServicesEnabled;
  AuthorizationStatus s = device().status;
  return enabled &&
         (s == AuthorizationStatus::AuthorizedAlways || s == AuthorizationStatus::AuthorizedWhenInUse);
}

// Not the opposite of authorised(): with services on and the status NotDetermined both are false,
// and beginLocating() then waits.
bool deniedNow() {
  bool enabled = currentSettings().locationServicesEnabled;
  AuthorizationStatus s = device().status;
  return !enabled || s == AuthorizationStatus::Denied ||
         s == AuthorizationStatus::Restricted;
}

// Follows the device profile's position source; a change starts afresh.
void syncSource() {
  Device& d = device();
  PositionSource now = device::DeviceProfile::current().positionSource;
  if (d.sourceRead && now == d.source) return;
  d.sourceRead = true;
  d.source = now;
  // Forgetting the path makes currentTrack() load the file again even if only another field of the
  // source, such as an accuracy, has changed.
  d.trackPath.clear();
  d.track.reset();
  d.trackError.clear();
  restartOrigin();
}

bool noPosition() { return !currentSettings().positionAvailable; }

// The loaded track, or null (no track file, or a file that does not read).
const std::vector<TrackPoint>* currentTrack() {
  syncSource();
  Device& d = device();
  if (noPosition() || d.source.trackFile.empty()) return nullptr;
  // The path is recorded before loading, so a file that fails is not read again on each call; the
  // error text stays until the source changes.
  if (d.trackPath != d.source.trackFile) {
    d.trackPath = d.source.trackFile;
    d.track = loadTrackFile(d.trackPath, &d.trackError);
  }
  // Points into Device::track and holds only until a changed source clears it, so callers fetch it
  // anew instead of storing it.
  return d.track ? &*d.track : nullptr;
}

// One pass of a looped track: up to the last point and one more step of
// the final leg's length, so the first point follows the last one as the
// others follow each other.
double trackLength(const std::vector<TrackPoint>& t) {
  // Points at 0, 4 and 10 s give 10 + (10 - 4) = 16 s. A single point has no leg and gives 0.
  if (t.size() < 2) return 0;
  return t.back().time + (t.back().time - t[t.size() - 2].time);
}

// The length test keeps devicePosition() from dividing by zero.
bool loops(const std::vector<TrackPoint>& t) { return currentSettings().loopTrack && trackLength(t) > 0; }

// Needs a loaded track, since it dereferences d.track for the lap length.
Location pointLocation(const TrackPoint& p, int64_t loop) {
  const Device& d = device();
  Location l;
  l.coordinate = {p.latitude, p.longitude};
  l.altitude = p.hasAltitude ? p.altitude : 0;
  l.horizontalAccuracy = d.source.horizontalAccuracy;
  l.verticalAccuracy = p.hasAltitude ? d.source.verticalAccuracy : -1;
  l.course = p.course;
  l.speed = p.speed;
  // The time the point was due, not the time of delivery, so a late timer does not skew it. With
  // origin 1000, lap length 16, loop 2 and a point at 4 s, this is 1000 + 32 + 4 = 1036.
  l.timestamp = d.originEpoch + static_cast<double>(loop) * trackLength(*d.track) + p.time;
  return l;
}

// Same sum as the timestamp in pointLocation(), but on the monotonic clock in milliseconds; the
// two must stay in step.
double pointDueMs(const TrackPoint& p, int64_t loop) {
  const Device& d = device();
  return static_cast<double>(d.originMs) + (static_cast<double>(loop) * trackLength(*d.track) + p.time) * 1000.0;
}

Heading headingFromTrue(double trueHeading) {
  const LocationSettings& s = currentSettings();
  Heading h;
  h.trueHeading = std::fmod(trueHeading + 360.0, 360.0);
  // The added turns keep fmod's operand positive, as fmod keeps the sign of its first argument.
  // True 5 with declination 10 gives 715, which folds to 355.
  h.magneticHeading = std::fmod(trueHeading - s.magneticDeclination + 720.0, 360.0);
  h.headingAccuracy = s.headingAccuracy;
  h.timestamp = foundation::nowEpochSeconds();
  return h;
}

// Where the device is now: the last passed track point (or a later push),
// or the fixed point. Sets *next and *loop to the next point to replay.
std::optional<Location> devicePosition(size_t* next, int64_t* loop) {
  Device& d = device();
  *next = 0;
  *loop = 0;
  // Must run before the source or the pushed values are read, because it may replace the first and
  // clear the second.
  const std::vector<TrackPoint>* track = currentTrack();
  if (noPosition()) return d.pushedLocation;
  // A named track that failed to load does not fall back to the fixed point; only a push can then
  // give a position.
  if (!d.source.trackFile.empty() && !track) return d.pushedLocation;
  std::optional<Location> here;
  if (track) {
    double elapsed = static_cast<double>(foundation::monotonicMs() - d.originMs) / 1000.0;
    int64_t lp = 0;
    if (loops(*track)) {
      // With a 16 s lap, 37 s elapsed is loop 2 with 5 s left over.
      lp = static_cast<int64_t>(std::floor(elapsed / trackLength(*track)));
      elapsed -= static_cast<double>(lp) * trackLength(*track);
    }
    // Finds the last point already passed; the small tolerance counts a point due right now
    // despite rounding. Points at 0, 4 and 10 s with 5 s elapsed stop at index 1. Index 0 is used
    // even if its time is still ahead.
    size_t i = 0;
    while (i + 1 < track->size() && (*track)[i + 1].time <= elapsed + 1e-9) ++i;
    here = pointLocation((*track)[i], lp);
    *next = i + 1;
    *loop = lp;
    // Past the last point a looping track wraps to the next lap. Otherwise next stays at the
    // track's size, which scheduleTrack() takes as the end.
    if (*next >= track->size() && loops(*track)) {
      *next = 0;
      *loop = lp + 1;
    }
  } else {
    Location l;
    l.coordinate = {d.source.latitude, d.source.longitude};
    l.altitude = d.source.altitude;
    l.horizontalAccuracy = d.source.horizontalAccuracy;
    l.verticalAccuracy = d.source.verticalAccuracy;
    l.course = d.source.course;
    l.speed = d.source.speed;
    l.timestamp = foundation::nowEpochSeconds();
    here = l;
  }
  // The later timestamp wins and a tie goes to the push. On a track, a push stamped 1005 hides the
  // point stamped 1004 and gives way once the one stamped 1010 has passed.
  if (d.pushedLocation && (!here || d.pushedLocation->timestamp >= here->timestamp)) return d.pushedLocation;
  return here;
}

std::optional<Heading> deviceHeading() {
  Device& d = device();
  if (d.pushedHeading) return d.pushedHeading;
  size_t next;
  int64_t loop;
  if (currentTrack()) {
    auto here = devicePosition(&next, &loop);
    // A negative course means unknown, and the source's fixed heading is not used in its place
    // while a track is loaded.
    if (here && here->course >= 0) return headingFromTrue(here->course);
    return std::nullopt;
  }
  if (noPosition()) return std::nullopt;
  return headingFromTrue(d.source.heading);
}

template <typename Fn>
void postTo(const std::shared_ptr<State>& state, Fn fn) {
  std::weak_ptr<State> weak = state;
  RunLoop::main().post([weak, fn = std::move(fn)]() mutable {
    auto s = weak.lock();
    // Functions passed in rely on this test when they dereference owner unchecked, as the one in
    // changeStatus() does.
    if (!s || !s->owner) return;
    fn(*s);
  });
}

void deliverLocation(State& s, const Location& l) {
  if (!s.locating || !s.owner) return;
  // Measured from the last delivered fix, so short steps add up: with a 10 m filter and 4 m steps
  // in a straight line, the fix at 12 m gets through.
  if (s.distanceFilter > 0 && s.location && s.location->distanceFromLocation(l) < s.distanceFilter) return;
  std::optional<Location> old = s.location;
  // Stored before the delegate is called, so location() already answers with the new fix inside
  // the callback, and stored even without a delegate.
  s.location = l;
  auto d = s.delegate.lock();
  if (!d) return;
  if (d->respondsToDidUpdateLocations()) {
    d->locationManager_didUpdateLocations(*s.owner, {l});
  } else {
    d->locationManager_didUpdateToLocation_fromLocation(*s.owner, l, old);
  }
}

void deliverHeading(State& s, const Heading& h) {
  if (!s.updatingHeading || !s.owner || !currentSettings().headingAvailable) return;
  if (s.headingFilter > 0 && s.heading) {
    // Shortest turn between the two headings, across north as well: from 350 to 10 it is |200 -
    // 180| = 20, not 340.
    double diff = std::fabs(std::fmod(h.magneticHeading - s.heading->magneticHeading + 540.0, 360.0) - 180.0);
    if (diff < s.headingFilter) return;
  }
  s.heading = h;
  if (auto d = s.delegate.lock()) d->locationManager_didUpdateHeading(*s.owner, h);
}

void deliverError(State& s, int code, const std::string& description) {
  if (!s.owner) return;
  // A heading failure passes without location updates running; other codes are dropped once the
  // manager has stopped.
  if (code != kLocationErrorHeadingFailure && !s.updatingLocation) return;
  LocationError e;
  e.code = code;
  e.description = description;
  if (auto d = s.delegate.lock()) d->locationManager_didFailWithError(*s.owner, e);
}

// Headings alone keep the replay going, because a track point's course is delivered as a heading.
bool wantsTrack(const State& s) { return s.locating || (s.updatingHeading && currentSettings().headingAvailable); }

void scheduleTrack(const std::shared_ptr<State>& state);

void onTrackTick(const std::shared_ptr<State>& state) {
  State& s = *state;
  // The one-shot timer has fired; dropping it marks that nothing is pending.
  s.trackTimer.reset();
  const std::vector<TrackPoint>* track = currentTrack();
  if (!track || !wantsTrack(s) || s.nextPoint >= track->size()) return;
  const TrackPoint& p = (*track)[s.nextPoint];
  Location l = pointLocation(p, s.nextLoop);
  // The cursor moves and the fix is copied before any delegate runs. A callback may stop, restart
  // or change the source, and neither its new cursor nor a replaced track is disturbed afterwards.
  if (++s.nextPoint >= track->size() && loops(*track)) {
    s.nextPoint = 0;
    ++s.nextLoop;
  }
  deliverLocation(s, l);
  if (l.course >= 0 && !device().pushedHeading) deliverHeading(s, headingFromTrue(l.course));
  // Rearms through the same checks, so the chain ends here if the callback stopped the manager or
  // the track is finished.
  scheduleTrack(state);
}

void scheduleTrack(const std::shared_ptr<State>& state) {
  State& s = *state;
  // Keeps each State to one pending timer, so callers may reschedule freely.
  if (s.trackTimer) s.trackTimer->invalidate();
  s.trackTimer.reset();
  const std::vector<TrackPoint>* track = currentTrack();
  if (!track || !wantsTrack(s) || s.nextPoint >= track->size()) return;
  double due = pointDueMs((*track)[s.nextPoint], s.nextLoop);
  // Rounding up avoids firing early, and the small subtraction stops noise from costing a
  // millisecond: 5000.0000001 stays 5000, while 5000.4 becomes 5001. An overdue point gets a delay
  // of 0, so missed points follow one after another.
  double delayMs = std::max(0.0, std::ceil(due - 1e-6) - static_cast<double>(foundation::monotonicMs()));
  // A strong capture would let the pending timer hold the State that itself holds the timer.
  std::weak_ptr<State> weak = state;
  s.trackTimer = RunLoop::main().scheduleTimer(delayMs / 1000.0, false, [weak](foundation::Timer&) {
    if (auto st = weak.lock()) onTrackTick(st);
  });
}

void cancelTrackIfIdle(State& s) {
  // Callers clear their flag first; the timer survives if the other kind of update still needs the
  // track.
  if (!wantsTrack(s) && s.trackTimer) {
    s.trackTimer->invalidate();
    s.trackTimer.reset();
  }
}

// Starts delivering fixes to an updating manager, or reports why it cannot.
void beginLocating(const std::shared_ptr<State>& state) {
  State& s = *state;
  // Lets changeStatus() call this for any manager: one that never started, or already runs, is
  // left alone.
  if (!s.updatingLocation || s.locating) return;
  if (deniedNow()) {
    postTo(state, [](State& st) {
      if (st.updatingLocation) deliverError(st, kLocationErrorDenied, "denied");
    });
    return;
  }
  if (!authorised()) return;  // waits for the user's answer
  s.locating = true;
  size_t next;
  int64_t loop;
  std::optional<Location> here = devicePosition(&next, &loop);
  // The manager stays in the locating state after this error, so a later push still reaches it.
  if (!here) {
    std::string why = device().trackError.empty() ? "no position" : device().trackError;
    postTo(state, [why](State& st) { deliverError(st, kLocationErrorLocationUnknown, why); });
  } else {
    Location l = *here;
    postTo(state, [l](State& st) { deliverLocation(st, l); });
  }
  // The cursor starts after the fix just posted, so that point is not delivered twice.
  s.nextPoint = next;
  s.nextLoop = loop;
  scheduleTrack(state);
}

void changeStatus(AuthorizationStatus status) {
  Device& d = device();
  if (d.status == status) return;
  d.status = status;
  for (auto& state : liveManagers()) {
    // Posted ahead of the error or first fix below. The status is captured by value, so each
    // callback reports its own change even if another follows before it runs.
    postTo(state, [status](State& st) {
      if (auto dl = st.delegate.lock()) dl->locationManager_didChangeAuthorizationStatus(*st.owner, status);
    });
    if (deniedNow() && state->locating) {
      state->locating = false;
      cancelTrackIfIdle(*state);
      postTo(state, [](State& st) {
        if (st.updatingLocation) deliverError(st, kLocationErrorDenied, "denied");
      });
    } else {
      beginLocating(state);
    }
  }
}

// Called for its side effect: until the settings have been read once, device().status does not
// reflect the profile.
void ensureSettings() { currentSettings(); }

void request(AuthorizationStatus granted) {
  const LocationSettings& settings = currentSettings();
  Device& d = device();
  // Only the first answer counts; after it, or with services switched off, a request does nothing
  // and no callback follows.
  if (!settings.locationServicesEnabled || d.status != AuthorizationStatus::NotDetermined) return;
  changeStatus(settings.userAllowsLocation ? granted : AuthorizationStatus::Denied);
}

}  // namespace

// ---- settings

const LocationSettings& locationSettings() { return currentSettings(); }

void setLocationSettings(const LocationSettings& settings) {
  device::DeviceProfile::update([&](device::DeviceProfile& p) {
    p.locationAuthorization = static_cast<device::LocationAuthorization>(
        static_cast<int>(settings.authorizationStatus));
    p.userAllowsLocation = settings.userAllowsLocation;
    p.locationServicesEnabled = settings.locationServicesEnabled;
    p.headingAvailable = settings.headingAvailable;
    p.positionAvailable = settings.positionAvailable;
    p.magneticDeclination = settings.magneticDeclination;
    p.headingAccuracy = settings.headingAccuracy;
    p.loopTrack = settings.loopTrack;
  });
  Device& d = device();
  // Bringing the cache up to date here keeps the next currentSettings() from seeing a change. The
  // status is set even if the profile's value is the same, which discards an earlier answer
  // without a callback.
  d.generation = device::DeviceProfile::generation();
  d.settings = settingsOf(device::DeviceProfile::current());
  d.settingsSet = true;
  d.status = d.settings.authorizationStatus;
  restartOrigin();
}

PositionSource positionSource() {
  syncSource();
  return device().source;
}

// ---- manager

LocationManager::LocationManager() : state_(std::make_shared<State>()) {
  FQ_DCHECK_MAIN_THREAD();
  ensureSettings();
  state_->owner = this;
  device().managers.push_back(state_);
}

LocationManager::~LocationManager() {
  // The State may outlive this object while a callback holds it; without an owner, queued work is
  // skipped.
  state_->owner = nullptr;
  state_->updatingLocation = state_->updatingHeading = state_->locating = false;
  if (state_->trackTimer) state_->trackTimer->invalidate();
}

AuthorizationStatus LocationManager::authorizationStatus() {
  ensureSettings();
  return device().status;
}
bool LocationManager::locationServicesEnabled() { return currentSettings().locationServicesEnabled; }
bool LocationManager::headingAvailable() { return currentSettings().headingAvailable; }

void LocationManager::setDelegate(std::weak_ptr<LocationManagerDelegate> delegate) {
  state_->delegate = std::move(delegate);
}
std::weak_ptr<LocationManagerDelegate> LocationManager::delegate() const { return state_->delegate; }

void LocationManager::requestWhenInUseAuthorization() { request(AuthorizationStatus::AuthorizedWhenInUse); }
void LocationManager::requestAlwaysAuthorization() { request(AuthorizationStatus::AuthorizedAlways); }

double LocationManager::desiredAccuracy() const { return state_->desiredAccuracy; }
void LocationManager::setDesiredAccuracy(double metres) { state_->desiredAccuracy = metres; }
double LocationManager::distanceFilter() const { return state_->distanceFilter; }
void LocationManager::setDistanceFilter(double metres) { state_->distanceFilter = metres; }
double LocationManager::headingFilter() const { return state_->headingFilter; }
void LocationManager::setHeadingFilter(double degrees) { state_->headingFilter = degrees; }

void LocationManager::startUpdatingLocation() {
  FQ_DCHECK_MAIN_THREAD();
  if (state_->updatingLocation) return;
  state_->updatingLocation = true;
  beginLocating(state_);
}

void LocationManager::stopUpdatingLocation() {
  state_->updatingLocation = false;
  // Fixes already posted are dropped by deliverLocation() because of this flag, which must be
  // cleared before the idle check reads it.
  state_->locating = false;
  cancelTrackIfIdle(*state_);
}

void LocationManager::startUpdatingHeading() {
  FQ_DCHECK_MAIN_THREAD();
  if (state_->updatingHeading) return;
  state_->updatingHeading = true;
  if (!currentSettings().headingAvailable) return;
  // Without a previous heading the filter cannot hold back the first one.
  state_->heading.reset();
  if (auto h = deviceHeading()) {
    Heading heading = *h;
    postTo(state_, [heading](State& st) { deliverHeading(st, heading); });
  }
  // A pending timer means location updates already drive the shared cursor, which must not be
  // moved under them.
  if (!state_->trackTimer && currentTrack()) {
    size_t next;
    int64_t loop;
    devicePosition(&next, &loop);
    state_->nextPoint = next;
    state_->nextLoop = loop;
    scheduleTrack(state_);
  }
}

void LocationManager::stopUpdatingHeading() {
  state_->updatingHeading = false;
  cancelTrackIfIdle(*state_);
}

bool LocationManager::isUpdatingLocation() const { return state_->updatingLocation; }
bool LocationManager::isUpdatingHeading() const { return state_->updatingHeading; }
std::optional<Location> LocationManager::location() const { return state_->location; }
std::optional<Heading> LocationManager::heading() const { return state_->heading; }

// ---- simulator

void LocationSimulator::pushLocation(const Location& location) {
  Location l = location;
  if (l.timestamp == 0) l.timestamp = foundation::nowEpochSeconds();
  // Kept as well as posted, so devicePosition() can offer it to managers that start later.
  device().pushedLocation = l;
  for (auto& state : liveManagers()) {
    if (state->locating) postTo(state, [l](State& st) { deliverLocation(st, l); });
  }
}

void LocationSimulator::pushHeading(const Heading& heading) {
  Heading h = heading;
  if (h.timestamp == 0) h.timestamp = foundation::nowEpochSeconds();
  // From now on track ticks deliver no headings, until restartOrigin() clears this.
  device().pushedHeading = h;
  for (auto& state : liveManagers()) {
    if (state->updatingHeading) postTo(state, [h](State& st) { deliverHeading(st, h); });
  }
}

void LocationSimulator::failWithError(int code, const std::string& description) {
  for (auto& state : liveManagers()) {
    if (state->updatingLocation || (code == kLocationErrorHeadingFailure && state->updatingHeading)) {
      postTo(state, [code, description](State& st) { deliverError(st, code, description); });
    }
  }
}

void LocationSimulator::setAuthorizationStatus(AuthorizationStatus status) {
  ensureSettings();
  changeStatus(status);
}

void LocationSimulator::restartTrack() {
  restartOrigin();
  for (auto& state : liveManagers()) {
    // Managers still waiting for authorisation are skipped; beginLocating() works out their cursor
    // when they start.
    if (!wantsTrack(*state)) continue;
    state->nextPoint = 0;
    state->nextLoop = 0;
    scheduleTrack(state);
  }
}

void LocationSimulator::reset() {
  Device& d = device();
  // Assigned directly rather than through changeStatus(), so no delegate is told.
  d.status = currentSettings().authorizationStatus;
  d.sourceRead = false;
  syncSource();
}

}  // namespace platform::location
