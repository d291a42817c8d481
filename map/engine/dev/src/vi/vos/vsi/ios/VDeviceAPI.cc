#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VMutex.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"

namespace _kestu_vi {
namespace {

namespace pd = platform::device;
namespace pf = platform::foundation;

CVString FromUtf8(const std::string& s) { return CVCMMap::Utf8ToUnicode(s.data(), static_cast<int>(s.size())); }

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

struct LocationState {
  std::mutex factoryLock;
  std::function<std::shared_ptr<IVLocationManager>()> factory;
  std::mutex managerLock;
  std::shared_ptr<IVLocationManager> manager;
  CVMutex fixLock;
  CVGpsDetailInfo fix{};
  CVMutex observerLock;
  std::vector<CVGpsObserver*> observers;
  LocationState() {
    fix.nState = 1;
    fixLock.Create();
    observerLock.Create();
  }
};

LocationState& Loc() {
  static LocationState* s = new LocationState();  // lives for the process
  return *s;
}

std::shared_ptr<IVLocationManager> Manager() {
  LocationState& s = Loc();
  std::lock_guard<std::mutex> guard(s.managerLock);
  return s.manager;
}

}  // namespace

int VDeviceAPI::GetSystemVersion(CVString& out) {
  out = FromUtf8(pd::DeviceProfile::current().systemVersion);
  return 1;
}

int VDeviceAPI::GetBundlePath(CVString& out) {
  out = FromUtf8(WithSlash(pf::Bundle::main()->bundlePath()));
  return 1;
}

int VDeviceAPI::GetResourcePath(CVString& out) {
  GetBundlePath(out);
  out += "mapapi.bundle/files/";
  return 1;
}

int VDeviceAPI::GetDocumentPath(CVString& out) {
  out = FromUtf8(pf::Sandbox::documentsDir());
  return 1;
}

int VDeviceAPI::GetCachePath(CVString& out) {
  out = FromUtf8(pf::Sandbox::cachesDir());
  return 1;
}

int VDeviceAPI::GetScreenSize(int& width, int& height) {
  pd::DeviceProfile p = pd::DeviceProfile::current();
  double scale = p.scale > 0 ? p.scale : 1.0;
  width = static_cast<int>(p.screenBounds.width * scale);
  height = static_cast<int>(p.screenBounds.height * scale);
  return 1;
}

int VDeviceAPI::GetScreenScale(float& scale) {
  double s = pd::DeviceProfile::current().scale;
  scale = s > 0 ? static_cast<float>(s) : 1.0f;
  return 1;
}

void VDeviceAPI::SetLocationManagerFactory(std::function<std::shared_ptr<IVLocationManager>()> factory) {
  LocationState& s = Loc();
  std::lock_guard<std::mutex> guard(s.factoryLock);
  s.factory = std::move(factory);
}

int VDeviceAPI::InitLocation() {
  LocationState& s = Loc();
  std::shared_ptr<IVLocationManager> manager;
  {
    std::lock_guard<std::mutex> guard(s.managerLock);
    if (!s.manager) {
      std::function<std::shared_ptr<IVLocationManager>()> factory;
      {
        std::lock_guard<std::mutex> f(s.factoryLock);
        factory = s.factory;
      }
      if (factory) s.manager = factory();
      if (!s.manager) {
        VErrorLog(CVString("Error:cannot create IphoneGPSMan"), "vi/vos/vsi/CVDeviceAPI", __FILE__, __LINE__);
        return 0;
      }
      manager = s.manager;
    }
  }
  if (manager) pf::RunLoop::main().post([manager] { manager->initializeLocation(); });
  return 1;
}

int VDeviceAPI::UninitLocation() {
  LocationState& s = Loc();
  std::shared_ptr<IVLocationManager> manager;
  {
    std::lock_guard<std::mutex> guard(s.managerLock);
    manager.swap(s.manager);
  }
  if (manager) pf::RunLoop::main().post([manager] { manager->unInitializeLocation(); });
  CVMutexLock guard(s.observerLock);
  s.observers.clear();
  return 1;
}

CVGpsDetailInfo VDeviceAPI::GetLastLocation() {
  LocationState& s = Loc();
  std::shared_ptr<IVLocationManager> manager = Manager();
  CVMutexLock guard(s.fixLock);
  if (manager) manager->getLastLocation(&s.fix);
  return s.fix;
}

int VDeviceAPI::SetLocationAccessType(int type) {
  std::shared_ptr<IVLocationManager> manager = Manager();
  if (!manager) return 0;
  manager->setLocationAccessType(type);
  return 1;
}

void VDeviceAPI::OnLocationUpdate(const CVGpsDetailInfo* info) {
  if (!info || !Manager()) return;
  LocationState& s = Loc();
  CVGpsDetailInfo stored;
  bool changed;
  {
    CVMutexLock guard(s.fixLock);
    CVGpsDetailInfo& f = s.fix;
    changed = f.nState != info->nState || f.fLongitude != info->fLongitude || f.fLatitude != info->fLatitude ||
              f.fCourse != info->fCourse || f.fSpeed != info->fSpeed || f.wValue2 != info->wValue2 ||
              std::memcmp(&f.time, &info->time, sizeof(tagVTime)) != 0 || f.nValue != info->nValue;
    f.nState = info->nState;
    f.fLongitude = info->fLongitude;
    f.fLatitude = info->fLatitude;
    f.fCourse = info->fCourse;
    f.fSpeed = info->fSpeed;
    f.wValue2 = info->wValue2;
    f.time = info->time;
    f.nValue = info->nValue;
    stored = f;
  }
  if (!changed) return;
  CVMutexLock guard(s.observerLock);
  // A copy, so that an observer may remove itself while called.
  std::vector<CVGpsObserver*> list = s.observers;
  for (CVGpsObserver* o : list) {
    if (std::find(s.observers.begin(), s.observers.end(), o) != s.observers.end()) o->Update(&stored);
  }
}

void VDeviceAPI::AddGpsObserver(CVGpsObserver* observer) {
  if (!observer) return;
  LocationState& s = Loc();
  CVMutexLock guard(s.observerLock);
  if (std::find(s.observers.begin(), s.observers.end(), observer) == s.observers.end()) s.observers.push_back(observer);
}

void VDeviceAPI::RemoveGpsObserver(CVGpsObserver* observer) {
  LocationState& s = Loc();
  CVMutexLock guard(s.observerLock);
  s.observers.erase(std::remove(s.observers.begin(), s.observers.end(), observer), s.observers.end());
}

}  // namespace _kestu_vi
