// What the engine needs of the device: folders, screen, system version, and
// the bridge to the platform's location manager with the last known fix.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"

namespace _kestu_vi {

// The location record exchanged with the location manager.
struct CVGpsDetailInfo {
  int32_t nState;  // 3 = a position fix
  float fLongitude;
  float fLatitude;
  float fCourse;
  float fSpeed;
  float fValue5;
  float fAccuracy;  // horizontal accuracy
  uint16_t wValue1;
  uint16_t wValue2;
  tagVTime time;
  double dTimestamp;  // seconds since 1970
  int32_t nValue;
};

// Receiver of location changes (called on the main thread).
class CVGpsObserver {
 public:
  virtual ~CVGpsObserver() = default;
  virtual void Update(const CVGpsDetailInfo* info) = 0;
};

// The location manager as the bridge calls it (the kit's IphoneGPSMan).
// Its operations run on the main thread.
class IVLocationManager {
 public:
  virtual ~IVLocationManager() = default;
  virtual void initializeLocation() = 0;
  virtual void unInitializeLocation() = 0;
  virtual void getLastLocation(CVGpsDetailInfo* info) = 0;
  virtual void setLocationAccessType(int type) = 0;
};

class VDeviceAPI {
 public:
  // Out strings are replaced; each answers 1.
  static int GetSystemVersion(CVString& out);
  static int GetResourcePath(CVString& out);  // bundle + "mapapi.bundle/files/"
  static int GetBundlePath(CVString& out);    // the application bundle, with a trailing "/"
  static int GetDocumentPath(CVString& out);
  static int GetCachePath(CVString& out);
  // The main screen in pixels (points × scale).
  static int GetScreenSize(int& width, int& height);
  static int GetScreenScale(float& scale);

  // Location bridge. InitLocation makes the location manager through the
  // installed factory and asks it, on the main thread without waiting, to
  // start; 0 ("Error:cannot create IphoneGPSMan") when it cannot be made.
  static int InitLocation();
  static int UninitLocation();
  static CVGpsDetailInfo GetLastLocation();
  static int SetLocationAccessType(int type);
  // From the location manager: stores the fix and tells the observers when
  // a compared field changed.
  static void OnLocationUpdate(const CVGpsDetailInfo* info);
  static void AddGpsObserver(CVGpsObserver* observer);
  static void RemoveGpsObserver(CVGpsObserver* observer);

  // ---- Seams.
  // Makes the location manager (installed by the map kit core).
  static void SetLocationManagerFactory(std::function<std::shared_ptr<IVLocationManager>()> factory);
};

}  // namespace _kestu_vi
