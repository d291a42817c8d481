/*
 * Turns platform location callbacks into engine location records and notifications. A start call
 * sets this object as the manager's delegate; each fix then passes the age and accuracy filters,
 * is kept in best_ and goes out through Record. gotLocation_ says whether a fix counts as current,
 * and it decides both what getLastLocation answers and whether old fixes are refused. The helpers
 * at the end pack headings and errors into dictionaries and read them back.
 */
#include "map/engine/dev/src/app/map/core/IphoneGPSMan.h"

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "platform/foundation/clock.h"

namespace loc = platform::location;
namespace pf = platform::foundation;
using _kestu_vi::CVGpsDetailInfo;

// The object has to be owned by a shared_ptr, as it is here: weak_from_this would otherwise give
// the manager an empty delegate, and shared_from_this in the heading callback would throw.
void IphoneGPSMan::InstallAsDeviceLocationManager() {
  _kestu_vi::VDeviceAPI::SetLocationManagerFactory(
      []() -> std::shared_ptr<_kestu_vi::IVLocationManager> { return std::make_shared<IphoneGPSMan>(); });
}

IphoneGPSMan::~IphoneGPSMan() {
  if (manager_) manager_->setDelegate({});
}

void IphoneGPSMan::initializeLocation() {
  gotLocation_ = 0;
  manager_ = std::make_unique<loc::LocationManager>();
  manager_->setDelegate(weak_from_this());
  manager_->setDesiredAccuracy(loc::kLocationAccuracyBest);
  // The access type is read only here, so setLocationAccessType has to be called before this to
  // have an effect.
  if (accessType_ == 1)
    manager_->requestAlwaysAuthorization();
  else
    manager_->requestWhenInUseAuthorization();
  startUpdatingLocation();
  startUpdatingHeading();
}

void IphoneGPSMan::unInitializeLocation() {
  if (manager_) {
    stopUpdatingLocation();
    stopUpdatingHeading();
  }
  manager_.reset();
  best_.reset();
}

// Shares the manager_ slot with initializeLocation, so the new manager takes the place of one held
// before. No authorisation is requested on this path.
void IphoneGPSMan::initializeHeading() {
  manager_ = std::make_unique<loc::LocationManager>();
  manager_->setDelegate(weak_from_this());
  manager_->setDesiredAccuracy(loc::kLocationAccuracyBest);
  startUpdatingHeading();
}

void IphoneGPSMan::unInitializeHeading() {
  if (manager_) stopUpdatingHeading();
  manager_.reset();
}

// Without a kept fix only nState is filled and nValue stays 0. Position, course, speed and
// accuracy narrow to float, while the timestamp keeps its double.
CVGpsDetailInfo IphoneGPSMan::Record(int kind) const {
  CVGpsDetailInfo r{};
  r.nState = kind;
  if (best_) {
    r.fLongitude = static_cast<float>(best_->coordinate.longitude);
    r.fLatitude = static_cast<float>(best_->coordinate.latitude);
    r.fCourse = static_cast<float>(best_->course);
    r.fSpeed = static_cast<float>(best_->speed);
    r.fAccuracy = static_cast<float>(best_->horizontalAccuracy);
    r.dTimestamp = best_->timestamp;
    r.nValue = 1;
  }
  return r;
}

void IphoneGPSMan::getLastLocation(CVGpsDetailInfo* info) {
  if (!info) return;
  *info = gotLocation_ ? Record(3) : CVGpsDetailInfo{};
  if (!gotLocation_) info->nState = 1;
}

void IphoneGPSMan::startUpdatingLocation() {
  if (!manager_) return;
  manager_->startUpdatingLocation();
  // Needed on a restart, because stopUpdatingLocation clears the delegate.
  manager_->setDelegate(weak_from_this());
}

void IphoneGPSMan::stopUpdatingLocation() {
  if (manager_) {
    manager_->stopUpdatingLocation();
    // Headings arrive through the same delegate, so they stop too until one of the start calls
    // sets it again.
    manager_->setDelegate({});
  }
  gotLocation_ = 0;
  best_.reset();
}

void IphoneGPSMan::startUpdatingHeading() {
  if (!manager_) return;
  manager_->startUpdatingHeading();
  manager_->setDelegate(weak_from_this());
}

void IphoneGPSMan::stopUpdatingHeading() {
  if (manager_) manager_->stopUpdatingHeading();
}

bool IphoneGPSMan::compassAvailable() const { return manager_ && loc::LocationManager::headingAvailable(); }

void IphoneGPSMan::locationManager_didUpdateToLocation_fromLocation(loc::LocationManager&,
                                                                    const loc::Location& newLocation,
                                                                    const std::optional<loc::Location>&) {
  // Negative for a fix from the past: one taken 3 seconds ago gives -3, which is below kMaxAge and
  // is dropped if a fix is already held. As the first fix it is accepted.
  const double age = newLocation.timestamp - pf::nowEpochSeconds();
  if (age < kMaxAge && gotLocation_) return;
  // A negative accuracy is the platform's mark for an invalid position.
  if (newLocation.horizontalAccuracy < 0) return;
  if (best_ && newLocation.horizontalAccuracy > kMaxAccuracy) return;
  // best_ is the latest accepted fix, not the most precise: a 50 m fix replaces a 5 m one. It must
  // be set before Record, which reads it.
  best_ = newLocation;
  gotLocation_ = 1;
  const CVGpsDetailInfo record = Record(3);
  _kestu_vi::VDeviceAPI::OnLocationUpdate(&record);
}

void IphoneGPSMan::locationManager_didUpdateHeading(loc::LocationManager&, const loc::Heading& heading) {
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
      KMKNotificationLocationDidUpdateHeading, shared_from_this(),
      pf::Value::dict({{"heading", KMKHeadingValue(heading)}}));
}

void IphoneGPSMan::locationManager_didFailWithError(loc::LocationManager&, const loc::LocationError& error) {
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  if (error.domain == loc::kLocationErrorDomain && error.code == loc::kLocationErrorDenied) {
    gotLocation_ = 0;
    CVGpsDetailInfo record = Record(1);
    // Record sets nValue only when a fix is kept, so this covers a denial that comes before the
    // first one.
    record.nValue = 1;
    _kestu_vi::VDeviceAPI::OnLocationUpdate(&record);
    center->postNotificationName(KMKLocationErrorNotification);
  }
  // Posted for every error, so a denial produces both notifications.
  center->postNotificationName(KMKNotificationLocationFail, nullptr, pf::Value::dict({{"error", KMKErrorValue(error)}}));
}

pf::Value KMKHeadingValue(const loc::Heading& h) {
  return pf::Value::dict({{"magneticHeading", h.magneticHeading},
                          {"trueHeading", h.trueHeading},
                          {"headingAccuracy", h.headingAccuracy},
                          {"x", h.x},
                          {"y", h.y},
                          {"z", h.z},
                          {"timestamp", h.timestamp}});
}

// The keys must match those written by KMKHeadingValue.
loc::Heading KMKHeadingFromValue(const pf::Value& v) {
  loc::Heading h;
  h.magneticHeading = v["magneticHeading"].doubleValue();
  h.trueHeading = v["trueHeading"].doubleValue();
  h.headingAccuracy = v["headingAccuracy"].doubleValue();
  h.x = v["x"].doubleValue();
  h.y = v["y"].doubleValue();
  h.z = v["z"].doubleValue();
  h.timestamp = v["timestamp"].doubleValue();
  return h;
}

pf::Value KMKErrorValue(const loc::LocationError& e) {
  return pf::Value::dict({{"domain", e.domain}, {"code", e.code}, {"description", e.description}});
}

loc::LocationError KMKErrorFromValue(const pf::Value& v) {
  loc::LocationError e;
  e.domain = v["domain"].stringValue();
  e.code = v["code"].intValue();
  e.description = v["description"].stringValue();
  return e;
}
