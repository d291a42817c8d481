// KMKLocationService over the platform's location manager: positions as the
// device reports them (no coordinate shift), failures passed on.
#include "map/sdk/src/KMKLocationService.h"

#include "platform/location/location_manager.h"

namespace loc = platform::location;

// Receives the manager's callbacks for the service. Each one passes through the running check, and
// the delegate is locked afresh for every message, so a delegate that has gone away is simply
// skipped.
struct KMKLocationService::Impl : loc::LocationManagerDelegate {
  std::weak_ptr<KMKLocationServiceDelegate> delegate;
  // The same object as the service's userLocation_, so what the callbacks write here is what the
  // service exposes, and the delegate gets that shared record, not a snapshot.
  std::shared_ptr<KMKUserLocation> record;
  std::unique_ptr<loc::LocationManager> manager;
  bool running = false;

  void locationManager_didUpdateToLocation_fromLocation(loc::LocationManager&, const loc::Location& fix,
                                                        const std::optional<loc::Location>&) override {
    if (!running) return;
    record->location = fix;
    record->updating = true;
    if (auto d = delegate.lock()) d->didUpdateUserLocation(record);
  }
  void locationManager_didUpdateHeading(loc::LocationManager&, const loc::Heading& heading) override {
    if (!running) return;
    record->heading = heading;
    if (auto d = delegate.lock()) d->didUpdateUserHeading(record);
  }
  void locationManager_didFailWithError(loc::LocationManager&, const loc::LocationError& error) override {
    if (!running) return;
    // An error leaves running and the record as they are; the service goes on until it is told to
    // stop.
    if (auto d = delegate.lock()) d->didFailToLocateUserWithError(error);
  }
};

KMKLocationService::KMKLocationService()
    : userLocation_(std::make_shared<KMKUserLocation>()), impl_(std::make_shared<Impl>()) {
  impl_->record = userLocation_;
}

KMKLocationService::~KMKLocationService() {
  // Cleared before the manager is stopped, so a callback arriving meanwhile finds the service
  // stopped and is dropped.
  impl_->running = false;
  if (impl_->manager) impl_->manager->stopUpdatingLocation();
}

void KMKLocationService::setDelegate(std::weak_ptr<KMKLocationServiceDelegate> delegate) {
  impl_->delegate = std::move(delegate);
}

void KMKLocationService::startUserLocationService() {
  if (impl_->running) return;
  // Built at the first start and kept for later ones, so the filter and accuracy are set once.
  if (!impl_->manager) {
    impl_->manager = std::make_unique<loc::LocationManager>();
    impl_->manager->setDelegate(impl_);
    impl_->manager->setDistanceFilter(loc::kDistanceFilterNone);
    impl_->manager->setDesiredAccuracy(loc::kLocationAccuracyBest);
  }
  if (loc::LocationManager::authorizationStatus() == loc::AuthorizationStatus::NotDetermined)
    impl_->manager->requestWhenInUseAuthorization();
  // Must be set before the manager starts: a fix reported during the start calls would otherwise
  // be dropped by the callbacks.
  impl_->running = true;
  if (auto d = impl_->delegate.lock()) d->willStartLocatingUser();
  impl_->manager->startUpdatingLocation();
  impl_->manager->startUpdatingHeading();
}

void KMKLocationService::stopUserLocationService() {
  if (!impl_->running) return;
  impl_->running = false;
  impl_->manager->stopUpdatingLocation();
  impl_->manager->stopUpdatingHeading();
  // Only the flag changes; the last location and heading stay readable in the record.
  userLocation_->updating = false;
  if (auto d = impl_->delegate.lock()) d->didStopLocatingUser();
}
