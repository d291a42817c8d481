/*
 * Turns the location component's fixes and headings into delegate calls, in two stages linked by
 * the notification centre. The internal object owns the component state, hears the raw
 * notifications, stores the location or heading in its own fields and posts a second notification
 * with itself as the object. The outer service hears that one and hands the internal object to its
 * delegate. Starting sets up the inner stage first and the outer one once the component has
 * started.
 */
#include "map/sdk/src/KMKLocationService.h"

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/IphoneGPSMan.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/core/LocationEngine.h"
#include "platform/foundation/bundle.h"

namespace pf = platform::foundation;
namespace loc = platform::location;
using _kestu_vi::CVString;

namespace {
const std::shared_ptr<pf::NotificationCenter>& Center() { return KMKNotificationCenter::sharedInstance().defaultCenter(); }
}  // namespace

// ---- KMKLocationServiceInternal

KMKLocationServiceInternal::KMKLocationServiceInternal() { LocationComponentInit(&state_); }

KMKLocationServiceInternal::~KMKLocationServiceInternal() {
  // Removal goes by raw pointer because shared_from_this() can't be used during destruction.
  Center()->removeObserver(this);
  LocationComponentRelease(&state_);
}

int KMKLocationServiceInternal::accessTypeFromInfo() {
  const auto bundle = pf::Bundle::main();
  const bool always = !bundle->objectForInfoDictionaryKey("NSLocationAlwaysUsageDescription").isNull();
  const bool whenInUse = !bundle->objectForInfoDictionaryKey("NSLocationWhenInUseUsageDescription").isNull();
  // Gives 1 only when the always key stands alone; both keys, just the when-in-use key, or neither
  // give 2.
  return always && !whenInUse ? 1 : 2;
}

void KMKLocationServiceInternal::registNotifier() {
  // Throws unless a shared_ptr already owns the object, so this can't be called from the
  // constructor.
  auto self = shared_from_this();
  Center()->addObserver(self, &KMKLocationServiceInternal::updateLocationInfo, KMKNotificationLocationUpdate);
  // The names run opposite ways: positions come in as Update and go out as DidUpdate, headings
  // come in as DidUpdateHeading and go out as UpdateHeading.
  Center()->addObserver(self, &KMKLocationServiceInternal::onNotificationLocationUpdateHeading,
                        KMKNotificationLocationDidUpdateHeading);
}

void KMKLocationServiceInternal::unregistNotifier() {
  Center()->removeObserver(this, KMKNotificationLocationUpdate);
  Center()->removeObserver(this, KMKNotificationLocationDidUpdateHeading);
}

bool KMKLocationServiceInternal::startService() {
  registNotifier();
  LocationComponentSetAccessType(accessTypeFromInfo());
  return LocationComponentStart(&state_) != 0;
}

bool KMKLocationServiceInternal::stopService() {
  unregistNotifier();
  return LocationComponentStop(&state_) != 0;
}

void KMKLocationServiceInternal::updateLocationInfo(const pf::Notification&) {
  _kestu_vi::CVBundle record;
  LocationComponentGetData(&state_, record);
  // Any state but 3 carries no fix: the previous location stays, nothing is posted, and only the
  // updating flag follows the service state.
  if (record.GetInt(CVString("Signalstate")) != 3) {
    updating = LocationComponentServiceState() != 1;
    return;
  }
  updating = false;
  const KMPoint units{record.GetDouble(CVString("Locationptx")), record.GetDouble(CVString("Locationpty"))};
  const KMPoint qx = MercatorToGeo(units);
  loc::Location fix;
  // After conversion x is the longitude and y the latitude, so they swap places here.
  fix.coordinate = loc::Coordinate2D{qx.y, qx.x};
  fix.altitude = record.GetFloat(CVString("Altitude"));
  fix.horizontalAccuracy = record.GetInt(CVString("Radius"));
  fix.verticalAccuracy = 0;
  fix.course = record.GetFloat(CVString("Direction"));
  fix.speed = record.GetFloat(CVString("Veloctiy"));
  fix.timestamp = record.GetDouble(CVString("TimeInterval"));
  // Stored before the post, because the delegate is given this object and reads the fix from it.
  location = fix;
  Center()->postNotificationName(KMKNotificationLocationDidUpdate, shared_from_this());
}

void KMKLocationServiceInternal::onNotificationLocationUpdateHeading(const pf::Notification& n) {
  heading = KMKHeadingFromValue(n.userInfo["heading"]);
  Center()->postNotificationName(KMKNotificationLocationUpdateHeading, shared_from_this());
}

// ---- KMKLocationService

KMKLocationService::KMKLocationService() : internal_(std::make_shared<KMKLocationServiceInternal>()) {}

KMKLocationService::~KMKLocationService() { Center()->removeObserver(this); }

void KMKLocationService::registNotifier() {
  // Only this service's own record: with several services each delegate
  // hears each fix once.
  const void* own = internal_.get();
  // The lambdas hold a bare this, so the destructor has to remove them.
  Center()->addObserver(
      this, [this](const pf::Notification& n) { onNotificationLocationDidUpdate(n); },
      KMKNotificationLocationDidUpdate, own);
  // Unlike the other two, this has no sender filter, so a failure posted by any object reaches the
  // delegate.
  Center()->addObserver(
      this, [this](const pf::Notification& n) { onNotificationLocationFail(n); }, KMKNotificationLocationFail);
  Center()->addObserver(
      this, [this](const pf::Notification& n) { onNotificationLocationDidUpdateHeading(n); },
      KMKNotificationLocationUpdateHeading, own);
}

void KMKLocationService::unregistNotifier() {
  for (const char* name :
       {KMKNotificationLocationDidUpdate, KMKNotificationLocationFail, KMKNotificationLocationUpdateHeading})
    Center()->removeObserver(this, name);
}

void KMKLocationService::startUserLocationService() {
  if (!internal_->startService()) return;
  registNotifier();
  // The delegate is held weakly; once it is gone the call is skipped, while locking keeps it alive
  // during the call.
  if (auto d = delegate_.lock()) d->willStartLocatingUser();
}

void KMKLocationService::stopUserLocationService() {
  if (!internal_->stopService()) return;
  unregistNotifier();
  if (auto d = delegate_.lock()) d->didStopLocatingUser();
}

void KMKLocationService::onNotificationLocationDidUpdate(const pf::Notification&) {
  if (auto d = delegate_.lock()) d->didUpdateUserLocation(internal_);
}

void KMKLocationService::onNotificationLocationDidUpdateHeading(const pf::Notification&) {
  if (auto d = delegate_.lock()) d->didUpdateUserHeading(internal_);
}

void KMKLocationService::onNotificationLocationFail(const pf::Notification& n) {
  if (auto d = delegate_.lock()) d->didFailToLocateUserWithError(KMKErrorFromValue(n.userInfo["error"]));
}
