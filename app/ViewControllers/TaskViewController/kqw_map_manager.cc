/*
 * Turns the map kit's location callbacks into FQGPS answers, with x as longitude and y as
 * latitude. MapManager queues listeners between start and stop, answers the queue at the first fix
 * or failure, and serves later requests from the stored position; it also looks up addresses for
 * one listener at a time. KQWMapManager instead reports each usable update to a single delegate
 * and posts it as a notification.
 */
#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"

#include <algorithm>

#include "app/core/util/log_helper.h"
#include "platform/foundation/console.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"

namespace pf = platform::foundation;

namespace {
float radiusOf(const platform::location::Location& l) {
  // Takes the worse of the two accuracies: 5 horizontal and 12 vertical give 12.
  return static_cast<float>(std::max(l.horizontalAccuracy, l.verticalAccuracy));
}
}  // namespace

// ---- MapManager ----

std::shared_ptr<MapManager> MapManager::sharedMapManager() {
  static auto* m = [] {
    // The service's delegate is set here and not in a constructor, since it needs the finished
    // shared pointer.
    auto* made = new std::shared_ptr<MapManager>(std::make_shared<MapManager>());
    (*made)->search_ = std::make_shared<KMKGeoCodeSearch>();
    (*made)->service_ = std::make_shared<KMKLocationService>();
    (*made)->service_->setDelegate(*made);
    return made;
  }();
  return *m;
}

void MapManager::start() {
  FQ_DCHECK_MAIN_THREAD();
  x_ = y_ = 0;
  isLocalSuc_ = false;
  delegateAddress_.reset();
  mapState_ = true;
  // Opens an empty queue, which also marks the manager as accepting requests. Listeners left in an
  // earlier queue are dropped without a call.
  gpsDelegateArray_.emplace();
  service_->startUserLocationService();
  isRunnning_ = true;
}

void MapManager::stop() {
  // With the queue gone, waiting listeners are dropped uncalled and new requests are ignored until
  // the next start. The last position and isLocalSuc_ stay readable.
  gpsDelegateArray_.reset();
  delegateAddress_.reset();
  service_->stopUserLocationService();
  isRunnning_ = false;
}

void MapManager::answerAll(const std::shared_ptr<FQGPS>& gps) {
  if (!gpsDelegateArray_) return;
  // The list is moved out before any call, because a listener may ask again or stop the manager
  // from its callback, which would change the vector during the loop.
  auto waiting = std::move(*gpsDelegateArray_);
  gpsDelegateArray_->clear();
  for (const auto& d : waiting)
    if (d) d->completeLocalGPS(gps);
}

void MapManager::getLocationPointWithDelegate(std::shared_ptr<QWMapGPSDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  // Before start and after stop the delegate is neither kept nor called.
  if (!gpsDelegateArray_) return;
  gpsDelegateArray_->push_back(std::move(delegate));
  // A stored fix wins over an earlier failure. With neither, the listener waits in the queue for
  // the service's next callback.
  if (isLocalSuc_)
    answerAll(FQGPS::buildQuickWithX_andY_andAccuray(x_, y_, accuracy_));
  else if (!mapState_)
    answerAll(nullptr);
}

void MapManager::didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& u) {
  x_ = static_cast<float>(u->location.coordinate.longitude);
  y_ = static_cast<float>(u->location.coordinate.latitude);
  accuracy_ = radiusOf(u->location);
  // Only the first fix after start answers the queue; later updates just refresh the position
  // handed to new requests.
  if (!isLocalSuc_) answerAll(FQGPS::buildQuickWithX_andY_andAccuray(x_, y_, accuracy_));
  isLocalSuc_ = true;
  char line[128];
  std::snprintf(line, sizeof line, "x is %f ,y is %f,radius is %f", x_, y_, accuracy_);
  // The precise position: to the console only, never into the uploaded trace.
  LogHelper::log_as_fromTag(line, LogHelper::kVerbose, "MapManager");
}

void MapManager::didFailToLocateUserWithError(const platform::location::LocationError&) {
  answerAll(nullptr);
  // From here on requests get null at once, unless a fix is stored or comes in later.
  mapState_ = false;
  LogHelper::log_as_fromTag("map fail", LogHelper::kError, "MapManager");
}

void MapManager::getAddrInfoWithGps_andDelegate(const std::shared_ptr<FQGPS>& gps,
                                                std::shared_ptr<QWMapAddressInfoDelegate> delegate) {
  // There is one slot, so a second request takes over the answer of one still under way.
  delegateAddress_ = std::move(delegate);
  auto option = std::make_shared<KMKReverseGeoCodeOption>();
  // The geocoder's point has latitude first, the reverse of x and y: x = 116.4, y = 39.9 becomes
  // {39.9, 116.4}.
  if (gps) option->setReverseGeoPoint({gps->y, gps->x});
  search_->setDelegate(shared_from_this());
  bool sent = gps && search_->reverseGeoCode(option);
  LogHelper::log_as_fromTag(sent ? "ReverseGeocode search success" : "ReverseGeocode search failed!", LogHelper::kInfo,
                            "MapManager");
  // When no request went out no result will come, so the listener gets the empty address here.
  if (!sent && delegateAddress_) delegateAddress_->completeStreetName(std::make_shared<FQAddress>());
}

void MapManager::onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch&,
                                                            const std::shared_ptr<KMKReverseGeoCodeResult>& result,
                                                            int errorCode) {
  auto address = std::make_shared<FQAddress>();
  if (errorCode == 0 && result) {
    address->streetNumber = result->addressDetail.streetNumber;
    address->streetName = result->addressDetail.streetName;
    address->district = result->addressDetail.district;
    address->city = result->addressDetail.city;
    address->province = result->addressDetail.province;
    address->adderTitle = result->address;
  } else {
    pf::Console::log("抱歉，未找到结果");
  }
  if (delegateAddress_) delegateAddress_->completeStreetName(address);
}

// ---- KQWMapManager ----

std::shared_ptr<KQWMapManager> KQWMapManager::sharedManager() {
  static auto* m = new std::shared_ptr<KQWMapManager>(std::make_shared<KQWMapManager>());
  return *m;
}

void KQWMapManager::startWithDelegate(std::shared_ptr<KQWMapGPSDelegate> delegate) {
  FQ_DCHECK_MAIN_THREAD();
  delegate_ = std::move(delegate);
  running_ = true;
  // The service is made at the first start and reused; a new delegate replaces the previous one.
  if (!locService_) locService_ = std::make_shared<KMKLocationService>();
  locService_->setDelegate(shared_from_this());
  locService_->startUserLocationService();
}

void KQWMapManager::stop() {
  running_ = false;
  if (locService_) locService_->stopUserLocationService();
}

void KQWMapManager::stopFor(const KQWMapGPSDelegate* delegate) {
  // The pointer is only compared, never followed. running_ is tested too, because stop leaves
  // delegate_ set.
  if (running_ && delegate_.get() == delegate) stop();
}

void KQWMapManager::didUpdateUserLocation(const std::shared_ptr<KMKUserLocation>& u) {
  FQ_DCHECK_MAIN_THREAD();
  const auto& l = u->location;
  const float x = static_cast<float>(l.coordinate.longitude), y = static_cast<float>(l.coordinate.latitude);
  if (!KQWIsUsableFix(x, y)) return;  // ignored entirely: no callback, no "LOADING"
  // The callback may start tracking for another listener and so replace delegate_; the copy keeps
  // this one alive until its call returns.
  auto keep = delegate_;
  if (keep) keep->completeLocalGPS(FQGPS::buildQuickWithX_andY_andAccuray(x, y, radiusOf(l)));
  char line[96];
  std::snprintf(line, sizeof line, "loacation is %f:%f", x, y);
  LogHelper::log_as_fromTag(line, LogHelper::kVerbose, "KQWMapManager");  // console only, as above
  pf::NotificationCenter::defaultCenter()->postNotificationName("LOADING", u);
}

void KQWMapManager::didFailToLocateUserWithError(const platform::location::LocationError&) {
  auto keep = delegate_;
  // The listener hears of the failure before the stop, so running() still answers true inside its
  // callback.
  if (keep) keep->completeLocalGPS(nullptr);
  sharedManager()->stop();
}
