// The two location singletons of the task screens, over the map kit's
// location service and geocoding. Created on first use and never destroyed.
// Main thread; listeners are called synchronously from the call that
// completed them.
#pragma once

#include <memory>
#include <vector>

#include "app/core/fq_models.h"
#include "map/sdk/src/KMKGeoCodeSearch.h"
#include "map/sdk/src/KMKLocationService.h"

class QWMapGPSDelegate {
 public:
  virtual ~QWMapGPSDelegate() = default;
  // A fix, or null when there is no position.
  virtual void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) = 0;
};
using KQWMapGPSDelegate = QWMapGPSDelegate;

class QWMapAddressInfoDelegate {
 public:
  virtual ~QWMapAddressInfoDelegate() = default;
  // An empty adderTitle: no address was found.
  virtual void completeStreetName(const std::shared_ptr<FQAddress>& address) = 0;
};

// A fix the task screens take: longitude and latitude both above 0.
inline bool KQWIsUsableFix(double longitude, double latitude) { return longitude > 0 && latitude > 0; }

// The photo task's one-shot positions and addresses.
class MapManager : public KMKLocationServiceDelegate,
                   public KMKGeoCodeSearchDelegate,
                   public std::enable_shared_from_this<MapManager> {
 public:
  static std::shared_ptr<MapManager> sharedMapManager();

  void start();
  void stop();
  void getLocationPointWithDelegate(std::shared_ptr<QWMapGPSDelegate> delegate);
  void getAddrInfoWithGps_andDelegate(const std::shared_ptr<FQGPS>& gps,
                                      std::shared_ptr<QWMapAddressInfoDelegate> delegate);
  bool isRunnning() const { return isRunnning_; }
  bool isLocalSuc() const { return isLocalSuc_; }
  bool mapState() const { return mapState_; }

  void didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& userLocation) override;
  void didFailToLocateUserWithError(const platform::location::LocationError& error) override;
  void onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch& searcher,
                                                 const std::shared_ptr<KMKReverseGeoCodeResult>& result,
                                                 int errorCode) override;

 private:
  void answerAll(const std::shared_ptr<FQGPS>& gps);
  std::shared_ptr<KMKGeoCodeSearch> search_;
  std::shared_ptr<KMKLocationService> service_;
  std::optional<std::vector<std::shared_ptr<QWMapGPSDelegate>>> gpsDelegateArray_;
  std::shared_ptr<QWMapAddressInfoDelegate> delegateAddress_;
  float x_ = 0, y_ = 0, accuracy_ = 0;
  bool isLocalSuc_ = false, mapState_ = false, isRunnning_ = false;
};

// Continuous positions for one listener at a time (step pages, task lists);
// every update with longitude and latitude above 0, also one that repeats the
// last, is reported and posted as "LOADING" with the user location.
class KQWMapManager : public KMKLocationServiceDelegate, public std::enable_shared_from_this<KQWMapManager> {
 public:
  static std::shared_ptr<KQWMapManager> sharedManager();

  // Keeps the delegate (strongly) and starts; callers check running first.
  void startWithDelegate(std::shared_ptr<KQWMapGPSDelegate> delegate);
  // Stops; the delegate stays.
  void stop();
  // Stops when running for that delegate: a screen leaving stops its own
  // tracking, never that of the screen coming in (which may have started
  // the tracker while it loaded, before the leaving screen hears of it).
  void stopFor(const KQWMapGPSDelegate* delegate);
  bool running() const { return running_; }
  const std::shared_ptr<KQWMapGPSDelegate>& delegate() const { return delegate_; }

  void didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& userLocation) override;
  void didUpdateUserHeading(const std::shared_ptr<KMKUserLocation>& userLocation) override {}
  void didFailToLocateUserWithError(const platform::location::LocationError& error) override;

 private:
  std::shared_ptr<KQWMapGPSDelegate> delegate_;
  std::shared_ptr<KMKLocationService> locService_;
  bool running_ = false;
};
