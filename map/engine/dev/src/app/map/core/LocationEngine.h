// The engine's location component: the device fixes that IphoneGPSMan
// leaves with the device layer become the engine's location record, in
// engine map units, once per scan span (engine timer 1090), and a fix is
// announced as KMKNotificationLocationUpdate on the kit's centre.
//   CAppLocation     the feeder: location type, device bridge, timer, records
//   CLocationEngine  the registry component "kestu_base_location_control"
//   LocationComponent*  the process-wide wrapper the public service uses
// Main thread only (engine message 17 is delivered there).
#pragma once

#include <cstdint>
#include <functional>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/geom/KMPoint.h"

#define KESTU_LOCATION_INSTANCE "kestu_base_location_0"
#define KESTU_LOCATION_CONTROL "kestu_base_location_control"

namespace _kestu_framework {

using _kestu_vi::CVBundle;

// The engine timer that polls the device fix.
constexpr unsigned kLocationTimerId = 1090;

// Location types: 1 no service, 2 device with the last-known record, 3
// last-known only, 4 device.
struct LocationRecord {
  int32_t type = 0;         // "Locationtype": 1 none, 4 device fix, 0 last-known
  int32_t signalState = 0;  // "Signalstate": 3 known, 2 none
  int32_t countryCode = 0;
  int32_t networkCode = 0;
  int32_t areaCode = 0;
  int32_t cellId = 0;
  double x = 0;  // engine map units
  double y = 0;
  int32_t radius = 0;  // metres
  float direction = 0;
  float velocity = 0;
  float altitude = 0;
  double time = 0;  // seconds since 1970
  int32_t satellites = 0;
};

using LocationCallback = std::function<int(const CVBundle&)>;

class CAppLocation {
 public:
  static constexpr int32_t kMaxRadius = 2000;
  CAppLocation() = default;
  // Kills timer 1090 and stops the device bridge.
  virtual ~CAppLocation();
  CAppLocation(const CAppLocation&) = delete;
  CAppLocation& operator=(const CAppLocation&) = delete;

  // Keeps the type, makes sure the device bridge exists and hands it on.
  void SetAccessType(int type);
  // 1 unchanged; 0 outside 1..4 (nothing changes); else the bridge
  // operation's result (types 2 and 4 start it, 1 and 3 stop it).
  int SetMode(int type);
  void SetScanSpan(int ms) { m_nScanSpan = ms; }
  // Timer 1090 without callback, every scan span.
  void StartTimer();
  void StopLocation();
  // The current record for the type (see the component's contract).
  LocationRecord GetLocationInfo();
  // Types 2 and 4 with a device fix: the last-known record takes it and the
  // callback hears of it.
  void OnTimer();
  void NotifyLocation();
  void SetCallback(LocationCallback callback) { m_callback = std::move(callback); }
  int type() const { return m_nType; }
  int scanSpan() const { return m_nScanSpan; }
  int accessType() const { return m_nAccessType; }

  // The fourteen keys of a record, in their order.
  static CVBundle ToBundle(const LocationRecord& r);

 private:
  static KMPoint ConvertFix(float longitude, float latitude);

  int m_nType = 0;
  LocationRecord m_current;
  LocationRecord m_fix;
  LocationRecord m_last;
  int m_nScanSpan = -1;
  int m_nAccessType = 2;
  LocationCallback m_callback;
};

class IVLocationInterface : public IVInterface {
 public:
  virtual int Start(const CVBundle& config) = 0;
  virtual int SetLocationCallback(LocationCallback callback) = 0;
  virtual int GetLocation(CVBundle& out) = 0;
  virtual int GetXY(CVBundle& out, const CVString& coordType, float first, float second) = 0;
};

class CLocationEngine : public IVLocationInterface, public _kestu_vi::CVMsgObserver {
 public:
  CLocationEngine() = default;
  ~CLocationEngine() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  // At 0: detached from every engine message, destroyed, and the factory's
  // single instance forgotten.
  int Release() override;
  int AddRef() override;
  // Observes every engine message; reads "nServiceMode", "nScanSpan",
  // "nLocType", "nLocAccessype"; access type, mode, span and timer. 1.
  int Start(const CVBundle& config) override;
  // 0 (callback unchanged) for an empty function, else 1.
  int SetLocationCallback(LocationCallback callback) override;
  // "Locationtype", "Signalstate", "Locationptx", "Locationpty", "Radius",
  // "Direction", "Veloctiy", "Altitude", "Satllitenum", "TimeInterval". 1.
  int GetLocation(CVBundle& out) override;
  // Map units of a point of the named type ("qx09ll" or "", "gcj02",
  // "wgs84"; longitude first) under "x" and "y". 1.
  int GetXY(CVBundle& out, const CVString& coordType, float first, float second) override;
  // Message 17 with wparam 1090 runs the feeder's timer step. Always 0.
  int Update(void* sender, unsigned int msgId, unsigned int wParam, unsigned int lParam) override;
  int OnMessage(unsigned int msgId, unsigned int wParam, unsigned int lParam);

  const CAppLocation& feeder() const { return m_app; }
  int serviceMode() const { return m_nServiceMode; }
  int scanSpan() const { return m_nScanSpan; }
  int locType() const { return m_nLocType; }
  int locAccessType() const { return m_nLocAccessype; }

 private:
  int m_nServiceMode = 2;
  int m_nScanSpan = 1000;
  int m_nLocType = 2;
  int m_nLocAccessype = 0;
  CVComRefCount m_ref;
  CAppLocation m_app;
};

// The registry factory: the one instance, made on first request.
unsigned int CreateLocationInstance(const CVString& interfaceName, void** out);

}  // namespace _kestu_framework

// ---- The wrapper used by the public location service. Results: 1, or 0
// without a component. The state pointer gets the service state (2 after a
// start, 1 after a stop); only start and stop write it.

// Counts a user; the first makes the component (1 even when that failed),
// starting the kit's base first when no map manager did.
int LocationComponentInit(int* state);
// Starts the component at the first outstanding start, counts the start.
int LocationComponentStart(int* state);
// Undoes a start; the last one stops the device bridge (type 1).
int LocationComponentStop(int* state);
int LocationComponentGetData(int* state, _kestu_vi::CVBundle& out);
// Drops a user; the last one releases the component.
int LocationComponentRelease(int* state);
// The component's update callback: KMKNotificationLocationUpdate while the
// record's signal state is 3. 0.
int LocationComponentOnUpdate(const _kestu_vi::CVBundle& record);
int LocationComponentServiceState();
// The access type of the next start: 1 always, 2 when in use.
void LocationComponentSetAccessType(int type);
int LocationComponentAccessType();
// Whether the component exists (tests).
bool LocationComponentExists();
