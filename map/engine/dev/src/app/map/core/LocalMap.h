// The kit's bridge between the public offline maps and the city packages of
// the data engine: every offline operation is a numbered operation of the
// offline map control (asked anew each time), the lists it hands out become
// small records, and engine message 65289 (downloads, version checks,
// imports) reaches the delegate through the engine observer LocalMapEngine
// and the kit's notification centre. It owns the zip importer and carries
// its hand-shake. Main thread; one instance at a time, shared by its users.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/engine/dev/src/app/map/core/KMOfflineModels.h"
#include "map/engine/dev/src/app/map/core/LocalMapImport.h"
#include "platform/foundation/notification_center.h"

namespace _kestu_framework {
class IVMapbaseInterface;
}

// One entry of a city list.
struct LocalCityInfo {
  int32_t cityId = 0;
  int32_t dataSize = 0;
  int32_t cityType = 0;  // 1 province, 2 city, 3 whole-province entry
  KMPoint center;
  KMRect bound;
  KMOptionalText cityName;
  // A province's cities, whole-province entry first; empty otherwise.
  std::vector<std::shared_ptr<LocalCityInfo>> childCity;
};

// One downloaded city.
struct LocalMapElement {
  int32_t cityId = 0;
  int32_t dataSize = 0;
  int32_t radio = 0;  // download percentage (the engine's "ratio")
  bool isUpdate = false;
  KMPoint center;  // engine map units
  KMOptionalText cityName;
  int32_t downloadStatus = -1;  // -1 not read; 1..7 the engine's; 9, 10 update pending
  int32_t mapLevel = 0;
  int32_t serverSize = 0;
};

struct LocalMapInfo {
  std::shared_ptr<LocalMapElement> localData;
  std::shared_ptr<LocalMapElement> serverData;
  KMRect bound;
};

struct LocalMapVersionTime {
  int32_t year = 0, month = 0, day = 0;
};

// Every operation optional: called only when respondsTo answers true.
class LocalMapDelegate {
 public:
  enum class Op {
    onGetUpdateResult,
    onGetNetwordErrorResult,
    onGetDiskSpaceLackResult,
    onGetCountOfImportMapZipFile,
    onGetIndexOfCompressingZipFile,
    onGetResultOfCompressOperation,
    onGetResultOfLocalMapVersionUpdata,
    onGetImportLocalMapResult_withFailCount,
  };
  virtual ~LocalMapDelegate() = default;
  virtual bool respondsTo(Op op) const = 0;
  virtual void onGetUpdateResult(int32_t cityId) {}
  virtual void onGetNetwordErrorResult() {}
  virtual void onGetDiskSpaceLackResult() {}
  virtual void onGetCountOfImportMapZipFile(int32_t count) {}
  virtual void onGetIndexOfCompressingZipFile(int32_t index) {}
  virtual void onGetResultOfCompressOperation(int32_t result) {}
  virtual void onGetResultOfLocalMapVersionUpdata(int32_t value) {}
  virtual void onGetImportLocalMapResult_withFailCount(int32_t taken, int32_t failed) {}
};

// The engine observer of message 65289: reposts the offline events as
// "KMKNotificationLocalMapEngine" and consumes them. One per process at a
// time; main thread.
class LocalMapEngine : public _kestu_vi::CVMsgObserver {
 public:
  // The observer, made and attached to every message on the first call.
  static LocalMapEngine* Create();
  // Detaches and destroys it.
  static void Destroy();
  ~LocalMapEngine() override;
  // 1 (consumed) for 65289 with wparam 0, 3, 4, 5, 6, 8, 9, 10, 101 or 102,
  // after posting it; 0 for everything else.
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;
};

class LocalMap : public std::enable_shared_from_this<LocalMap> {
 public:
  static constexpr int64_t kLowDiskBytes = 3145728;

  // The instance, made on first use; it lives while a user holds it.
  static std::shared_ptr<LocalMap> getLocalMapInstance();
  // Stops observing; a running import is cancelled.
  ~LocalMap();
  LocalMap(const LocalMap&) = delete;
  LocalMap& operator=(const LocalMap&) = delete;

  // Held weakly.
  void setDelegate(std::weak_ptr<LocalMapDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<LocalMapDelegate> delegate() const { return delegate_.lock(); }
  const std::shared_ptr<LocalMapImport>& localMapImport() const { return localMapImport_; }
  // Cancels a running import; the next one starts on a fresh importer.
  void cancelImport();

  // Offline operations: false for a negative city id or without a control,
  // else whether the control took the operation.
  bool add(int32_t cityId);
  // Only for a city on the download list whose status is not 4.
  bool start(int32_t cityId);
  bool stop(int32_t cityId);
  // Types 0..3 only.
  bool startAll(int32_t type);
  bool stopAll(int32_t type);
  bool update(int32_t cityId);
  bool updateAll();
  bool remove(int32_t cityId);
  // Every city off the download list (command 209).
  bool removeAll();

  // Readings; false (the output unchanged) on the failures listed with them.
  // A null output or key: false. Both lists answer true even when the
  // control is missing or answers nothing.
  bool getAllChineseCityInfo(std::vector<std::shared_ptr<LocalCityInfo>>* cities);
  bool getSearchCitiesInfo_withKey(std::vector<std::shared_ptr<LocalCityInfo>>* cities, const std::string* key);
  // False without a control or when the control answers nothing.
  bool getHotCityInfo(std::vector<std::shared_ptr<LocalCityInfo>>* cities);
  // False without a control or for an empty download list.
  bool getAllDownLoadCityInfo(std::vector<std::shared_ptr<LocalMapInfo>>* maps);
  // False for a negative id or a city not on the download list.
  bool getLocalMapInfo_mapInfo(int32_t cityId, LocalMapInfo* info);
  // The city at the centre of the offline map control's view, or null.
  std::shared_ptr<KMOfflineCityInfo> getMapCityInfo();

  // The import's hand-shake: go on, cancel, delete or keep what failed.
  bool startImportLocalMap();
  bool ingoreImportLocalMap();
  bool deleteImportFailLocalMap();
  bool noDeleteImportFailLocalMap();

  void onEngineMessage(const platform::foundation::Notification& notification);
  void onMsgProc_resultType_messageParams(uint32_t msg, uint32_t wParam, int32_t lParam);
  int onAppDataOK_messageParams(uint32_t wParam, int32_t lParam);

  // The installed source's offline map control, or null.
  static _kestu_framework::IVMapbaseInterface* getMapControlForOffline();

 private:
  LocalMap();
  bool Handshake(int state);
  template <class F>
  void Tell(LocalMapDelegate::Op op, F f);
  void DownloadEvent(int32_t city);

  std::weak_ptr<LocalMapDelegate> delegate_;
  std::shared_ptr<LocalMapImport> localMapImport_;
};
