/*
 * Turns offline-map calls into operations on the engine's offline map control, and engine messages
 * into delegate calls. On the way down, an operation fetches the control anew and passes a city
 * id, or -1 in its All form, while the readings unpack the returned bundle into shared records. On
 * the way up, LocalMapEngine::Update filters messages and posts them as a notification, which
 * onEngineMessage unboxes and sends through a switch to the delegate. The engine observer and the
 * importer begin and end with the LocalMap instance.
 */
#include "map/engine/dev/src/app/map/core/LocalMap.h"

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/KMKMapControlSource.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "platform/device/device_profile.h"

using _kestu_framework::IVMapbaseInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
namespace pf = platform::foundation;

namespace {

constexpr uint32_t kOfflineMessage = 65289;

LocalMapEngine*& EngineObserver() {
  static LocalMapEngine* observer = nullptr;
  return observer;
}

std::weak_ptr<LocalMap>& Instance() {
  static auto* instance = new std::weak_ptr<LocalMap>();
  return *instance;
}

KMOptionalText Name(const CVBundle& b) {
  const CVString* name = b.GetString(CVString("name"));
  if (!name) return std::nullopt;
  return _kestu_vi::CVCMMap::UnicodeToUtf8String(*name);
}

// A city of a list: "id", "name", "size" and, unless it is the hot list's,
// "cty". Null without a name.
std::shared_ptr<LocalCityInfo> City(const CVBundle& b, bool withType) {
  KMOptionalText name = Name(b);
  if (!name) return nullptr;
  auto c = std::make_shared<LocalCityInfo>();
  c->cityId = b.GetInt(CVString("id"));
  c->cityName = std::move(name);
  c->dataSize = b.GetInt(CVString("size"));
  if (withType) c->cityType = b.GetInt(CVString("cty"));
  return c;
}

// A province's children with its whole-province entry first, the sizes
// summed.
void Children(LocalCityInfo& province, const _kestu_vi::CVArray<CVBundle, CVBundle&>& list) {
  std::vector<std::shared_ptr<LocalCityInfo>> children;
  uint32_t sum = 0;  // 32 bits, as the sizes are
  for (int i = 0; i < list.GetSize(); ++i)
    if (auto child = City(list[i], true)) {
      // Added as unsigned, so an overflowing total wraps instead of being undefined. Children of
      // 300 and 500 give 800, stored below in both the whole-province entry and the province.
      sum += static_cast<uint32_t>(child->dataSize);
      children.push_back(std::move(child));
    }
  auto whole = std::make_shared<LocalCityInfo>();
  whole->cityName = std::string("全省地图");
  // The entry repeats the province's id, so only cityType 3 tells the two apart. It is added even
  // for an empty child list, where the province's size also becomes 0.
  whole->cityId = province.cityId;
  whole->dataSize = static_cast<int32_t>(sum);
  whole->cityType = 3;
  children.insert(children.begin(), std::move(whole));
  province.dataSize = static_cast<int32_t>(sum);
  province.childCity = std::move(children);
}

// Appends without clearing the vector. Only type 1 entries get children, and Children reads those
// with City directly, so nesting stops after one level.
void ReadCityList(const CVBundle& result, std::vector<std::shared_ptr<LocalCityInfo>>* cities) {
  const auto* set = result.GetBundleArray(CVString("dataset"));
  if (!set) return;
  for (int i = 0; i < set->GetSize(); ++i) {
    auto city = City((*set)[i], true);
    if (!city) continue;
    if (city->cityType == 1)
      if (const auto* child = (*set)[i].GetBundleArray(CVString("child"))) Children(*city, *child);
    cities->push_back(std::move(city));
  }
}

// Accepts a record without a name, so a caller that needs one must test first, as
// getAllDownLoadCityInfo does. Update flag, level and server size are left to the caller.
std::shared_ptr<LocalMapElement> Element(const CVBundle& b) {
  KMOptionalText name = Name(b);
  auto e = std::make_shared<LocalMapElement>();
  e->cityId = b.GetInt(CVString("id"));
  e->cityName = std::move(name);
  e->dataSize = b.GetInt(CVString("size"));
  e->center = KMPointMake(b.GetDouble(CVString("x")), b.GetDouble(CVString("y")));
  e->radio = b.GetInt(CVString("ratio"));
  e->downloadStatus = b.GetInt(CVString("status"));
  return e;
}

// The cast folds both bounds into one test: -1 becomes 4294967295 and fails, 3 passes, 4 fails.
bool ValidType(int32_t type) { return static_cast<uint32_t>(type) <= 3; }

// An importer whose engine import takes a reference on the offline map
// control.
std::shared_ptr<LocalMapImport> MakeImporter() {
  return std::make_shared<LocalMapImport>([]() -> IVMapbaseInterface* {
    IVMapbaseInterface* control = LocalMap::getMapControlForOffline();
    // EngineImport calls this on the main thread and gives the reference back with Release after
    // its command, so the two must stay paired.
    if (control) control->AddRef();
    return control;
  });
}

}  // namespace

// ---- LocalMapEngine ----

LocalMapEngine* LocalMapEngine::Create() {
  LocalMapEngine*& observer = EngineObserver();
  if (!observer) {
    observer = new LocalMapEngine();
    _kestu_vi::CVMsg::AttachMsgObserverAll(observer);
  }
  return observer;
}

void LocalMapEngine::Destroy() {
  LocalMapEngine*& observer = EngineObserver();
  // The destructor detaches the observer before its memory goes. The cleared slot lets a later
  // Create build a new one; with none made, delete on null does nothing.
  delete observer;
  observer = nullptr;
}

LocalMapEngine::~LocalMapEngine() { _kestu_vi::CVMsg::DetachMsgObserver(this); }

int LocalMapEngine::Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  if (msgId != kOfflineMessage) return 0;
  const int w = static_cast<int>(wParam);
  // For example 0 and 8 pass, 7 and 50 fail, 101 passes, 103 fails. Negative values take the
  // second branch and fail there, as the unsigned cast makes them large.
  const bool offline = w > 100 ? (w == 101 || w == 102) : (static_cast<unsigned>(w) <= 10 && w != 1 && w != 2 && w != 7);
  if (!offline) return 0;
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
      KMKNotificationLocalMapEngine, KMKBoxMessage(sender, msgId, wParam, lParam));
  return 1;
}

// ---- LocalMap ----

std::shared_ptr<LocalMap> LocalMap::getLocalMapInstance() {
  std::shared_ptr<LocalMap> map = Instance().lock();
  if (map) return map;
  map = std::shared_ptr<LocalMap>(new LocalMap());
  // addObserver takes the shared pointer, which does not exist until the constructor has returned;
  // hence the registration is here and not in LocalMap().
  KMKNotificationCenter::sharedInstance().defaultCenter()->addObserver(map, &LocalMap::onEngineMessage,
                                                                       KMKNotificationLocalMapEngine);
  Instance() = map;
  return map;
}

LocalMap::LocalMap() {
  LocalMapEngine::Create();
  localMapImport_ = MakeImporter();
}

LocalMap::~LocalMap() {
  // Notifications are cut off first, then the engine observer behind them, and last the importer,
  // whose worker may outlive this object.
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(this, KMKNotificationLocalMapEngine);
  LocalMapEngine::Destroy();
  localMapImport_->cancel();
}

void LocalMap::cancelImport() {
  // An idle importer is kept. A cancelled one can never start again, because its flag stays set,
  // so it is replaced, while its worker keeps the old object alive until it ends.
  if (!localMapImport_->running()) return;
  localMapImport_->cancel();
  localMapImport_ = MakeImporter();
}

// Hands out a plain pointer with no reference added. Callers use it within one call; keeping it
// longer takes an AddRef, as in MakeImporter.
IVMapbaseInterface* LocalMap::getMapControlForOffline() {
  auto source = KMKMapControlSource::installed();
  return source ? source->offlineMapControl() : nullptr;
}

bool LocalMap::add(int32_t cityId) {
  // Negative ids stop here because -1, with a 1 in the next argument, is what the All operations
  // pass to the control.
  if (cityId < 0) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineAdd(cityId) != 0;
}

namespace {
// The city is on the download list with a status other than 4.
bool Startable(IVMapbaseInterface* c, int32_t cityId) {
  CVBundle record;
  return c->GetOfflineCityInfo(cityId, record) == 1 && record.GetInt(CVString("status")) != 4;
}
}  // namespace

bool LocalMap::start(int32_t cityId) {
  if (cityId < 0) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  // Startable dereferences the control, so the null test has to come before it.
  return c && Startable(c, cityId) && c->OfflineStart(cityId, 0, 0) != 0;
}

bool LocalMap::stop(int32_t cityId) {
  if (cityId < 0) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && Startable(c, cityId) && c->OfflineStop(cityId, 0, 0) != 0;
}

bool LocalMap::startAll(int32_t type) {
  if (!ValidType(type)) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineStart(-1, 1, type) != 0;
}

bool LocalMap::stopAll(int32_t type) {
  if (!ValidType(type)) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineStop(-1, 1, type) != 0;
}

bool LocalMap::update(int32_t cityId) {
  if (cityId < 0) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineUpdate(cityId, 0) != 0;
}

bool LocalMap::updateAll() {
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineUpdate(-1, 1) != 0;
}

bool LocalMap::remove(int32_t cityId) {
  if (cityId < 0) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineRemove(cityId, 0) != 0;
}

bool LocalMap::removeAll() {
  IVMapbaseInterface* c = getMapControlForOffline();
  return c && c->OfflineRemove(-1, 1) != 0;
}

bool LocalMap::getAllChineseCityInfo(std::vector<std::shared_ptr<LocalCityInfo>>* cities) {
  if (!cities) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  if (!c) return true;
  CVString key;
  CVBundle result;
  if (c->GetOfflineCityList(&key, result)) ReadCityList(result, cities);
  return true;
}

bool LocalMap::getSearchCitiesInfo_withKey(std::vector<std::shared_ptr<LocalCityInfo>>* cities,
                                           const std::string* key) {
  if (!cities || !key) return false;
  CVString text = _kestu_vi::CVCMMap::Utf8ToUnicode(key->c_str(), static_cast<int>(key->size()));
  IVMapbaseInterface* c = getMapControlForOffline();
  CVBundle result;
  if (c && c->GetOfflineCityList(&text, result)) ReadCityList(result, cities);
  return true;
}

bool LocalMap::getHotCityInfo(std::vector<std::shared_ptr<LocalCityInfo>>* cities) {
  if (!cities) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  CVBundle result;
  if (!c || !c->GetOfflineHotCities(result)) return false;
  if (const auto* set = result.GetBundleArray(CVString("dataset")))
    for (int i = 0; i < set->GetSize(); ++i)
      if (auto city = City((*set)[i], false)) cities->push_back(std::move(city));
  return true;
}

bool LocalMap::getAllDownLoadCityInfo(std::vector<std::shared_ptr<LocalMapInfo>>* maps) {
  if (!maps) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  CVBundle result;
  if (!c || !c->GetOfflineDownloadList(result)) return false;
  if (const auto* set = result.GetBundleArray(CVString("dataset")))
    for (int i = 0; i < set->GetSize(); ++i) {
      const CVBundle& b = (*set)[i];
      if (!b.GetString(CVString("name"))) continue;
      auto e = Element(b);
      if (b.GetInt(CVString("up")) == 1) {
        // A pending update replaces the engine's status: 4 becomes 10 and, say, 6 becomes 9, after
        // which the engine's own value is no longer in the record.
        e->downloadStatus = e->downloadStatus == 4 ? 10 : 9;
        e->isUpdate = true;
        e->serverSize = b.GetInt(CVString("svr_size"));
      }
      auto info = std::make_shared<LocalMapInfo>();
      info->localData = std::move(e);
      maps->push_back(std::move(info));
    }
  return true;
}

bool LocalMap::getLocalMapInfo_mapInfo(int32_t cityId, LocalMapInfo* info) {
  if (cityId < 0 || !info) return false;
  IVMapbaseInterface* c = getMapControlForOffline();
  CVBundle b;
  if (!c || c->GetOfflineCityInfo(cityId, b) != 1) return false;
  auto e = Element(b);
  // Unlike in the download list, the status stays as the engine gave it: a city with status 4 and
  // a pending update shows 10 there but 4 here, with isUpdate true in both.
  e->isUpdate = b.GetInt(CVString("up")) == 1;
  e->mapLevel = b.GetInt(CVString("lev"));
  info->localData = std::move(e);
  return true;
}

std::shared_ptr<KMOfflineCityInfo> LocalMap::getMapCityInfo() {
  IVMapbaseInterface* c = getMapControlForOffline();
  if (!c) return nullptr;
  // One bundle serves as question and answer: "rst", "code", "name" and "level" are read back from
  // the object that carried "querytype".
  CVBundle b;
  b.SetString(CVString("querytype"), CVString("map"));
  // The control answers 1 with "rst" other than 1 when no city is there.
  if (c->QueryCity(b) != 1 || b.GetInt(CVString("rst")) != 1) return nullptr;
  auto city = std::make_shared<KMOfflineCityInfo>();
  city->setICityID(b.GetInt(CVString("code")));
  if (KMOptionalText name = Name(b)) city->setCityName(std::move(name));
  city->setLevel(b.GetInt(CVString("level")));
  return city;
}

// True means that the value was stored in the importer, not that a worker has acted on it.
bool LocalMap::Handshake(int state) {
  if (!localMapImport_) return false;
  localMapImport_->setThreadState(state);
  return true;
}

// The first two answer the wait in waitUICommon, the last two the one in FinalWait. Each wait goes
// on napping when it reads a value of the other pair.
bool LocalMap::startImportLocalMap() { return Handshake(LocalMapImport::kGo); }
bool LocalMap::ingoreImportLocalMap() { return Handshake(LocalMapImport::kCancel); }
bool LocalMap::deleteImportFailLocalMap() { return Handshake(LocalMapImport::kDeleteFailed); }
bool LocalMap::noDeleteImportFailLocalMap() { return Handshake(LocalMapImport::kKeepFailed); }

void LocalMap::onEngineMessage(const pf::Notification& notification) {
  _MsgParam_t param;
  if (auto boxed = notification.objectAs<_MsgParam_t>()) param = *boxed;
  onMsgProc_resultType_messageParams(param.msg, param.wParam, param.lParam);
}

void LocalMap::onMsgProc_resultType_messageParams(uint32_t msg, uint32_t wParam, int32_t lParam) {
  if (msg == kOfflineMessage) onAppDataOK_messageParams(wParam, lParam);
}

template <class F>
void LocalMap::Tell(LocalMapDelegate::Op op, F f) {
  // The locked pointer keeps the delegate alive for the whole callback. Without a delegate, or
  // with one that declines the operation, the event is dropped.
  std::shared_ptr<LocalMapDelegate> d = delegate_.lock();
  if (d && d->respondsTo(op)) f(*d);
}

void LocalMap::DownloadEvent(int32_t city) {
  // The space test comes first and replaces the city report: below 3 MiB, even an event for a
  // valid city arrives only as lack of space. A reading of -1 counts as lack too.
  if (platform::device::DeviceProfile::freeDiskSpace() < kLowDiskBytes) {
    Tell(LocalMapDelegate::Op::onGetDiskSpaceLackResult, [](LocalMapDelegate& d) { d.onGetDiskSpaceLackResult(); });
    return;
  }
  if (city == 0) return;
  Tell(LocalMapDelegate::Op::onGetUpdateResult, [city](LocalMapDelegate& d) { d.onGetUpdateResult(city); });
}

int LocalMap::onAppDataOK_messageParams(uint32_t wParam, int32_t lParam) {
  using Op = LocalMapDelegate::Op;
  switch (wParam) {
    // For city 131 the value is at least 131 << 16, or 8585216, and the shift gives 131 back. The
    // -1 test is needed because -1 >> 16 is still -1, which would be reported as a city.
    case 8:  // progress: the city in the upper 16 bits
    case 0:  // a state change, read the same way: the data engine posts its
             // city unshifted, so a city below 65536 reads as 0 and only the
             // free-space test can speak for it
      if (lParam != -1) DownloadEvent(lParam >> 16);
      break;
    case 3: {
      // Undoes the packing of LocalMapImport::Post: Post(2, 5) sends 131077, or 0x20005, which
      // splits into kind 2 and value 5. Kinds 0 and 1 share a callback, so finding no archives
      // arrives as a count of 0.
      const int kind = lParam >> 16;
      const int32_t value = lParam & 0xFF;
      if (kind == 0 || kind == 1)
        Tell(Op::onGetCountOfImportMapZipFile, [value](LocalMapDelegate& d) { d.onGetCountOfImportMapZipFile(value); });
      else if (kind == 2)
        Tell(Op::onGetIndexOfCompressingZipFile,
             [value](LocalMapDelegate& d) { d.onGetIndexOfCompressingZipFile(value); });
      else if (kind == 3)
        Tell(Op::onGetResultOfCompressOperation,
             [value](LocalMapDelegate& d) { d.onGetResultOfCompressOperation(value); });
      break;
    }
    case 4:
      Tell(Op::onGetResultOfLocalMapVersionUpdata,
           [lParam](LocalMapDelegate& d) { d.onGetResultOfLocalMapVersionUpdata(lParam); });
      break;
    case 6:
      if (localMapImport_) {
        // The failure count is not in the message but read from the current importer, so after
        // cancelImport it is the fresh importer's 0.
        const int failed = localMapImport_->errUnzipfileCount();
        const int32_t count = failed >= 1 ? failed : 0;
        Tell(Op::onGetImportLocalMapResult_withFailCount,
             [lParam, count](LocalMapDelegate& d) { d.onGetImportLocalMapResult_withFailCount(lParam, count); });
      }
      break;
    case 10:
      Tell(Op::onGetNetwordErrorResult, [](LocalMapDelegate& d) { d.onGetNetwordErrorResult(); });
      break;
    // Codes 5, 9, 101 and 102 pass the filter in Update yet end here without a delegate call.
    default:
      break;
  }
  return 1;
}
