/*
 * Turns the shared LocalMap's city and download data into the kit's public records, and its
 * callbacks into events for one weakly held delegate. Calls go down to LocalMap and answer false
 * or null when there is none; news comes back through the onGet methods, which hand it to Tell. An
 * import spans several of these: scan sets it going, the count callback starts the import proper,
 * and the result callback settles the failed archives and reports the totals.
 */
#include "map/engine/dev/src/app/map/core/KMKOfflineMap.h"

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "platform/foundation/settings.h"
#include "platform/network/reachability.h"
#include "platform/network/url.h"

namespace pn = platform::network;

namespace {

using Records = std::vector<std::shared_ptr<KMKOLSearchRecord>>;

// Whether the reachability host (a URL or a bare name) can be reached now.
bool ReachabilityHostReachable() {
  std::string host = platform::foundation::Settings::stringForKey("MAP_REACHABILITY_HOST");
  // A bare name can parse as a URL without a host; the setting is then used whole.
  if (auto url = pn::URL::parse(host); url && !url->host().empty()) host = url->host();
  return pn::Reachability::reachabilityWithHostName(host)->isReachable();
}

std::shared_ptr<KMKOLSearchRecord> Record(const LocalCityInfo& c) {
  auto r = std::make_shared<KMKOLSearchRecord>();
  r->cityName = c.cityName;
  r->cityID = c.cityId;
  r->size = c.dataSize;
  r->cityType = c.cityType;
  return r;
}

// Copies two levels only: a child's own children are not followed. For a city without children
// childCities stays unset, rather than becoming an empty list. Entries and their children must be
// non-null.
Records Records_(const std::vector<std::shared_ptr<LocalCityInfo>>& cities) {
  Records out;
  out.reserve(cities.size());
  for (const auto& c : cities) {
    auto r = Record(*c);
    if (!c->childCity.empty()) {
      Records children;
      for (const auto& child : c->childCity) children.push_back(Record(*child));
      r->childCities = std::move(children);
    }
    out.push_back(std::move(r));
  }
  return out;
}

KMLatLng Coordinate(KMPoint center) {
  // The projection answers with longitude in x and latitude in y.
  const KMPoint geo = MercatorToGeo(center);
  KMLatLng pt;
  pt.latitude = geo.y;
  pt.longitude = geo.x;
  return pt;
}

}  // namespace

std::shared_ptr<KMKOfflineMap> KMKOfflineMap::init() {
  // LocalMap needs a shared pointer to its delegate, which a constructor cannot give of its own
  // object, so the two are joined here, after construction.
  std::shared_ptr<KMKOfflineMap> map(new KMKOfflineMap());
  map->localMap_ = LocalMap::getLocalMapInstance();
  map->localMap_->setDelegate(map);
  return map;
}

KMKOfflineMap::~KMKOfflineMap() {
  // No shared pointer to this object can be obtained once its destructor runs, so a delegate still
  // found here is another object, whose import must go on.
  if (!localMap_) return;
  // The import this offline map heard ends with it; another offline map may
  // still hold the LocalMap.
  if (localMap_->delegate() == nullptr) localMap_->cancelImport();
}

bool KMKOfflineMap::start(int32_t cityId) {
  if (!localMap_) return false;
  auto list = getAllUpdateInfo();
  if (list)
    for (const auto& e : *list) {
      if (e->cityID != cityId) continue;
      if (e->status == 3) return localMap_->start(cityId);
      if (e->status == 6) return ReachabilityHostReachable() && localMap_->start(cityId);
      return false;
    }
  // Reached when the list is null or lacks the city, so the very first download comes here too.
  return localMap_->add(cityId);
}

bool KMKOfflineMap::update(int32_t cityId) { return localMap_ && localMap_->update(cityId); }
bool KMKOfflineMap::pause(int32_t cityId) { return localMap_ && localMap_->stop(cityId); }
bool KMKOfflineMap::remove(int32_t cityId) { return localMap_ && localMap_->remove(cityId); }

bool KMKOfflineMap::scan(bool deleteFailed) {
  // The flag changes only when this call got the import started; a scan refused during a running
  // import leaves that import's choice as it was.
  if (localMap_ && localMap_->localMapImport()->start()) deleteFailZip_ = deleteFailed;
  return false;
}

std::optional<Records> KMKOfflineMap::getHotCityList() {
  std::vector<std::shared_ptr<LocalCityInfo>> cities;
  if (!localMap_ || !localMap_->getHotCityInfo(&cities)) return std::nullopt;
  return Records_(cities);
}

std::optional<Records> KMKOfflineMap::getOfflineCityList() {
  std::vector<std::shared_ptr<LocalCityInfo>> cities;
  if (!localMap_ || !localMap_->getAllChineseCityInfo(&cities)) return std::nullopt;
  return Records_(cities);
}

std::optional<Records> KMKOfflineMap::searchCity(const std::string* key) {
  std::vector<std::shared_ptr<LocalCityInfo>> cities;
  if (!localMap_ || !localMap_->getSearchCitiesInfo_withKey(&cities, key)) return std::nullopt;
  return Records_(cities);
}

std::optional<std::vector<std::shared_ptr<KMKOLUpdateElement>>> KMKOfflineMap::getAllUpdateInfo() {
  std::vector<std::shared_ptr<LocalMapInfo>> maps;
  if (!localMap_ || !localMap_->getAllDownLoadCityInfo(&maps)) return std::nullopt;
  std::vector<std::shared_ptr<KMKOLUpdateElement>> out;
  for (const auto& m : maps) {
    const LocalMapElement& l = *m->localData;
    auto e = std::make_shared<KMKOLUpdateElement>();
    e->cityID = l.cityId;
    e->cityName = l.cityName;
    e->size = l.dataSize;
    e->serversize = l.serverSize;
    e->ratio = l.radio;
    e->status = l.downloadStatus;
    e->update = l.isUpdate;
    e->pt = Coordinate(l.center);
    out.push_back(std::move(e));
  }
  return out;
}

std::shared_ptr<KMKOLUpdateElement> KMKOfflineMap::getUpdateInfo(int32_t cityId) {
  LocalMapInfo info;
  if (!localMap_ || !localMap_->getLocalMapInfo_mapInfo(cityId, &info)) return nullptr;
  const LocalMapElement& l = *info.localData;
  auto e = std::make_shared<KMKOLUpdateElement>();
  e->cityID = l.cityId;
  e->cityName = l.cityName;
  // Here size is the bytes so far, whereas getAllUpdateInfo puts the package size there. A package
  // of 50,000,000 bytes at 45 percent gives 22,500,000; the product on the way, 2,250,000,000,
  // would not fit in 32 signed bits.
  e->size = DownloadedBytes(l.dataSize, l.radio);
  e->serversize = l.dataSize;
  e->ratio = l.radio;
  e->status = l.downloadStatus;
  e->update = l.isUpdate;
  e->pt = Coordinate(l.center);
  return e;
}

// Declines the one operation this class has no handler for.
bool KMKOfflineMap::respondsTo(Op op) const { return op != Op::onGetNetwordErrorResult; }

void KMKOfflineMap::Tell(int32_t type, int32_t value) {
  // The locked copy keeps the delegate alive during the call; an event with no delegate to hear it
  // is dropped, not queued.
  if (auto d = delegate_.lock(); d && d->respondsToOnGetOfflineMapState()) d->onGetOfflineMapState_withState(type, value);
}

void KMKOfflineMap::onGetUpdateResult(int32_t cityId) { Tell(kTypeDownload, cityId); }

void KMKOfflineMap::onGetCountOfImportMapZipFile(int32_t count) {
  // The import goes on from here whether or not a delegate is listening.
  if (localMap_) localMap_->startImportLocalMap();
  Tell(kTypeZipCount, count);
}

void KMKOfflineMap::onGetIndexOfCompressingZipFile(int32_t index) { Tell(kTypeUnzipping, index); }

void KMKOfflineMap::onGetResultOfLocalMapVersionUpdata(int32_t value) {
  if (value == -1) return;
  auto list = getAllUpdateInfo();
  if (!list) return;
  // At most one event is sent: with cities 131 and 289 both flagged, in that order, only 289 is
  // told. The separate found flag means no city id has to stand for "none".
  int32_t last = -1;
  bool found = false;
  for (const auto& e : *list)
    if (e->update) {
      last = e->cityID;
      found = true;
    }
  if (found) Tell(kTypeNewVersion, last);
}

void KMKOfflineMap::onGetImportLocalMapResult_withFailCount(int32_t taken, int32_t failed) {
  if (failed > 0 && localMap_) {
    // Deleting removes only the archives this import listed and could not
    // take in; other zip files of Documents stay.
    if (deleteFailZip_)
      localMap_->deleteImportFailLocalMap();
    else
      localMap_->noDeleteImportFailLocalMap();
  }
  // Both totals are sent even when zero, failures first, after the choice about the failed
  // archives has been passed on.
  Tell(kTypeNotImported, failed);
  Tell(kTypeImported, taken);
}
