// The map kit's public offline maps: city lists (all, hot, by name), the
// download, pause, update and removal of a city's package, the progress of
// the downloaded cities, and the import of packages placed, zipped, in
// Documents. Over the shared LocalMap, whose delegate the latest offline map
// is; its delegate hears one operation with an event type and a value.
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/engine/dev/src/app/map/core/LocalMap.h"

// One city of a list.
struct KMKOLSearchRecord {
  KMOptionalText cityName;
  int32_t cityID = 0;
  int32_t size = 0;      // bytes; a province's is the sum of its cities
  int32_t cityType = 0;  // 1 province, 2 city, 3 whole-province entry; 0 in the hot list
  // A province's cities, whole-province entry first; none otherwise.
  std::optional<std::vector<std::shared_ptr<KMKOLSearchRecord>>> childCities;
};

// One downloaded city.
struct KMKOLUpdateElement {
  KMOptionalText cityName;
  int32_t cityID = 0;
  int32_t size = 0;
  int32_t serversize = 0;
  int32_t ratio = 0;   // percent
  int32_t status = 0;  // 1 downloading, 2 waiting, 3 paused, 4 finished, 6, 7 errors, 9, 10 update
  bool update = false;
  KMLatLng pt;  // the city centre
};

class KMKOfflineMapDelegate {
 public:
  virtual ~KMKOfflineMapDelegate() = default;
  virtual bool respondsToOnGetOfflineMapState() const { return true; }
  // Types: 0 a city's download event (city id), 1 archives found, 2 the
  // archive being unzipped (1-based; both modulo 256), 3 archives not taken
  // in, 4 a city with a newer version (id), 5 city files taken in.
  virtual void onGetOfflineMapState_withState(int32_t type, int32_t state) = 0;
};

class KMKOfflineMap : public LocalMapDelegate, public std::enable_shared_from_this<KMKOfflineMap> {
 public:
  enum EventType : int32_t {
    kTypeDownload = 0,
    kTypeZipCount = 1,
    kTypeUnzipping = 2,
    kTypeNotImported = 3,
    kTypeNewVersion = 4,
    kTypeImported = 5,
  };

  // Takes the LocalMap and becomes its delegate.
  static std::shared_ptr<KMKOfflineMap> init();
  // Gives the LocalMap back; an import this offline map heard is cancelled.
  ~KMKOfflineMap() override;

  // Held weakly: the delegate is usually the screen that owns this offline
  // map, and a strong reference back would keep both alive for good.
  void setDelegate(std::weak_ptr<KMKOfflineMapDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<KMKOfflineMapDelegate> delegate() const { return delegate_.lock(); }

  // A city not on the download list is added; a paused one restarted; one
  // in network error restarted only while the reachability host is
  // reachable. Anything else: false, nothing sent.
  bool start(int32_t cityId);
  bool update(int32_t cityId);
  bool pause(int32_t cityId);
  bool remove(int32_t cityId);
  // Starts the import of Documents' zip archives (unless one runs); at its
  // end the archives not taken in are deleted when `deleteFailed`. Always
  // false.
  bool scan(bool deleteFailed);
  bool deleteFailZip() const { return deleteFailZip_; }

  // Null when LocalMap answers nothing.
  std::optional<std::vector<std::shared_ptr<KMKOLSearchRecord>>> getHotCityList();
  std::optional<std::vector<std::shared_ptr<KMKOLSearchRecord>>> getOfflineCityList();
  std::optional<std::vector<std::shared_ptr<KMKOLSearchRecord>>> searchCity(const std::string* key);
  // The download list (null when empty): size the package, serversize the
  // newer version's.
  std::optional<std::vector<std::shared_ptr<KMKOLUpdateElement>>> getAllUpdateInfo();
  // One downloaded city: size the bytes downloaded, serversize the package.
  std::shared_ptr<KMKOLUpdateElement> getUpdateInfo(int32_t cityId);

  const std::shared_ptr<LocalMap>& localMap() const { return localMap_; }
  // The bytes downloaded of a package at a percentage (formed in 64 bits,
  // truncated towards zero).
  static int32_t DownloadedBytes(int32_t size, int32_t ratio) {
    return static_cast<int32_t>(static_cast<int64_t>(size) * ratio / 100);
  }

  // LocalMapDelegate.
  bool respondsTo(Op op) const override;
  void onGetUpdateResult(int32_t cityId) override;
  void onGetDiskSpaceLackResult() override {}
  void onGetCountOfImportMapZipFile(int32_t count) override;
  void onGetIndexOfCompressingZipFile(int32_t index) override;
  void onGetResultOfCompressOperation(int32_t) override {}
  void onGetResultOfLocalMapVersionUpdata(int32_t value) override;
  void onGetImportLocalMapResult_withFailCount(int32_t taken, int32_t failed) override;

 private:
  KMKOfflineMap() = default;
  void Tell(int32_t type, int32_t value);

  std::weak_ptr<KMKOfflineMapDelegate> delegate_;
  std::shared_ptr<LocalMap> localMap_;
  bool deleteFailZip_ = false;
};
