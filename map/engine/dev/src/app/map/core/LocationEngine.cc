/*
 * Polls the device layer for fixes on an engine timer, converts them to engine map units and
 * passes them through a reference-counted component to a process-wide wrapper that posts a
 * notification. Start reads its settings from a bundle and sets up the feeder; a timer message
 * then travels from Update through OnMessage to OnTimer, which stores the position and fires the
 * callback. With types 2 and 4 the record is read from the device layer again on each request, not
 * taken from the callback. The wrapper counts users and starts separately: Init must come before
 * Start, and stopping is a second Start with type 1, not a teardown.
 */
#include "map/engine/dev/src/app/map/core/LocationEngine.h"

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VTimer.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "map/engine/dev/src/app/map/core/IphoneGPSMan.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"

namespace _kestu_framework {

using _kestu_vi::CVGpsDetailInfo;
using _kestu_vi::VDeviceAPI;

// ---- CAppLocation

CAppLocation::~CAppLocation() {
  _kestu_vi::CVTimer::KillTimer(kLocationTimerId);
  StopLocation();
}

void CAppLocation::SetAccessType(int type) {
  m_nAccessType = type;
  VDeviceAPI::InitLocation();
  VDeviceAPI::SetLocationAccessType(type);
}

// The unchanged test precedes the range test, so a fresh feeder (type 0) asked for 0 returns 1,
// while 5 returns 0. The new type is kept whatever the bridge operation returns.
int CAppLocation::SetMode(int type) {
  if (type == m_nType) return 1;
  if (type < 1 || type > 4) return 0;
  m_nType = type;
  return (type == 2 || type == 4) ? VDeviceAPI::InitLocation() : VDeviceAPI::UninitLocation();
}

void CAppLocation::StartTimer() {
  // A span of zero or less, including the initial -1, becomes 1000.
  const unsigned span = m_nScanSpan > 0 ? static_cast<unsigned>(m_nScanSpan) : 1000u;
  _kestu_vi::CVTimer::SetTimer(kLocationTimerId, nullptr, nullptr, span, span, 0);
}

void CAppLocation::StopLocation() { VDeviceAPI::UninitLocation(); }

KMPoint CAppLocation::ConvertFix(float longitude, float latitude) {
  return ConvertCoordinateType(CVString("wgs84"), longitude, latitude);
}

// m_fix holds the last device fix read here, m_last the position stored by OnTimer, and m_current
// the copy handed out. Type 1 overwrites only the type and signal state, so the other fields keep
// their previous values.
LocationRecord CAppLocation::GetLocationInfo() {
  bool made = false;
  switch (m_nType) {
    case 1:
      m_current.type = 1;
      m_current.signalState = 2;
      break;
    case 2:
    case 4: {
      const CVGpsDetailInfo d = VDeviceAPI::GetLastLocation();
      if (d.nState == 3) {
        const KMPoint p = ConvertFix(d.fLongitude, d.fLatitude);
        // Starting from an empty record keeps the fields a device fix does not supply, such as the
        // cell codes, at 0.
        m_fix = LocationRecord{};
        m_fix.type = 4;
        m_fix.signalState = 3;
        m_fix.x = p.x;
        m_fix.y = p.y;
        m_fix.radius = static_cast<int32_t>(d.fAccuracy);
        m_fix.direction = d.fCourse;
        m_fix.velocity = d.fSpeed;
        m_fix.altitude = d.fValue5;
        m_fix.time = d.dTimestamp;
        m_fix.satellites = d.wValue2;
        m_current = m_fix;
        made = true;
      } else {
        // Without a fix, type 4 returns the old m_fix position marked 2. Type 2 returns m_last
        // instead, whose signal state is still 3 if the timer ever stored a position.
        m_fix.signalState = 2;
        m_current = m_nType == 2 ? m_last : m_fix;
      }
      break;
    }
    case 3:
      m_current = m_last;
      break;
    default:
      break;
  }
  // Only records not just read from the device are capped. A fix with accuracy 3500 is returned as
  // 3500, but type 4 reports it as 2000 once the device has no fix; m_fix itself keeps 3500.
  if (!made && m_current.radius > kMaxRadius) m_current.radius = kMaxRadius;
  return m_current;
}

void CAppLocation::OnTimer() {
  if (m_nType != 2 && m_nType != 4) return;
  const CVGpsDetailInfo d = VDeviceAPI::GetLastLocation();
  if (d.nState != 3) return;
  const KMPoint p = ConvertFix(d.fLongitude, d.fLatitude);
  // Only these three fields are stored, so m_last keeps type 0 and radius 0. They must be set
  // before notifying, because GetLocationInfo may fall back on m_last.
  m_last.signalState = 3;
  m_last.x = p.x;
  m_last.y = p.y;
  NotifyLocation();
}

// Readers look the values up by these exact strings, and GetLocation writes ten of them with the
// same spelling; change both together.
CVBundle CAppLocation::ToBundle(const LocationRecord& r) {
  CVBundle b;
  b.SetInt(CVString("Locationtype"), r.type);
  b.SetInt(CVString("Signalstate"), r.signalState);
  b.SetInt(CVString("Countrycode"), r.countryCode);
  b.SetInt(CVString("Networkcode"), r.networkCode);
  b.SetInt(CVString("Areacode"), r.areaCode);
  b.SetInt(CVString("Cellid"), r.cellId);
  b.SetDouble(CVString("Locationptx"), r.x);
  b.SetDouble(CVString("Locationpty"), r.y);
  b.SetInt(CVString("Radius"), r.radius);
  b.SetFloat(CVString("Direction"), r.direction);
  b.SetFloat(CVString("Veloctiy"), r.velocity);
  b.SetFloat(CVString("Altitude"), r.altitude);
  b.SetInt(CVString("Satllitenum"), r.satellites);
  b.SetDouble(CVString("TimeInterval"), r.time);
  return b;
}

void CAppLocation::NotifyLocation() {
  if (!m_callback) return;
  m_callback(ToBundle(GetLocationInfo()));
}

// ---- CLocationEngine

namespace {
CLocationEngine* g_single = nullptr;  // the factory's one instance (main thread)
}

CLocationEngine::~CLocationEngine() = default;

unsigned int CLocationEngine::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_LOCATION_CONTROL)) return VI_E_NOINTERFACE;
  // The caller receives its own reference and must release it. The pointer is stored as
  // IVLocationInterface because LocationComponentInit casts the void pointer back to that type.
  AddRef();
  *out = static_cast<IVLocationInterface*>(this);
  return 0;
}

int CLocationEngine::AddRef() { return m_ref.Increment(); }

int CLocationEngine::Release() {
  const int n = m_ref.Decrement();
  if (n > 0) return n;
  // Detaching comes before destruction so that no message reaches a dead observer. Nothing may
  // touch a member after VDelete.
  _kestu_vi::CVMsg::DetachMsgObserver(this);
  if (g_single == this) g_single = nullptr;
  _kestu_vi::VDelete(this);
  return 0;
}

int CLocationEngine::Start(const CVBundle& config) {
  _kestu_vi::CVMsg::AttachMsgObserverAll(this);
  m_nServiceMode = config.GetInt(CVString("nServiceMode"));
  m_nScanSpan = config.GetInt(CVString("nScanSpan"));
  m_nLocType = config.GetInt(CVString("nLocType"));
  m_nLocAccessype = config.GetInt(CVString("nLocAccessype"));
  // SetAccessType initialises the device bridge even when stopping, so SetMode has to follow: with
  // type 1 it shuts the bridge down again. The span must likewise be set before StartTimer reads
  // it.
  m_app.SetAccessType(m_nLocAccessype);
  m_app.SetMode(m_nLocType);
  m_app.SetScanSpan(m_nScanSpan);
  m_app.StartTimer();
  return 1;
}

int CLocationEngine::SetLocationCallback(LocationCallback callback) {
  if (!callback) return 0;
  m_app.SetCallback(std::move(callback));
  return 1;
}

int CLocationEngine::GetLocation(CVBundle& out) {
  const LocationRecord r = m_app.GetLocationInfo();
  out.SetInt(CVString("Locationtype"), r.type);
  out.SetInt(CVString("Signalstate"), r.signalState);
  out.SetDouble(CVString("Locationptx"), r.x);
  out.SetDouble(CVString("Locationpty"), r.y);
  out.SetInt(CVString("Radius"), r.radius);
  out.SetFloat(CVString("Direction"), r.direction);
  out.SetFloat(CVString("Veloctiy"), r.velocity);
  out.SetFloat(CVString("Altitude"), r.altitude);
  out.SetInt(CVString("Satllitenum"), r.satellites);
  out.SetDouble(CVString("TimeInterval"), r.time);
  return 1;
}

int CLocationEngine::GetXY(CVBundle& out, const CVString& coordType, float first, float second) {
  const KMPoint p = ConvertCoordinateType(coordType, first, second);
  out.SetDouble(CVString("x"), p.x);
  out.SetDouble(CVString("y"), p.y);
  return 1;
}

int CLocationEngine::Update(void*, unsigned int msgId, unsigned int wParam, unsigned int lParam) {
  return OnMessage(msgId, wParam, lParam);
}

int CLocationEngine::OnMessage(unsigned int msgId, unsigned int wParam, unsigned int) {
  // The observer sees messages of other timers too, so both the message and the timer id must
  // match.
  if (msgId == _kestu_vi::CVTimer::kTimerMessage && wParam == kLocationTimerId) m_app.OnTimer();
  return 0;
}

unsigned int CreateLocationInstance(const CVString& interfaceName, void** out) {
  if (!out || interfaceName != CVString(KESTU_LOCATION_CONTROL)) return VI_E_NOINTERFACE;
  // Later requests share the one instance, each adding a reference.
  if (g_single) return g_single->QueryInterface(interfaceName, out);
  // The component's device location bridge is the kit's IphoneGPSMan.
  IphoneGPSMan::InstallAsDeviceLocationManager();
  CLocationEngine* made = VNEW(CLocationEngine);
  if (!made) return VI_E_NOINTERFACE;
  const unsigned r = made->QueryInterface(interfaceName, out);
  if (r != 0) {
    _kestu_vi::VDelete(made);
    return r;
  }
  // Remembered only after QueryInterface succeeded, and not counted as a reference; the last
  // Release clears it.
  g_single = made;
  return 0;
}

}  // namespace _kestu_framework

// ---- The wrapper

namespace {

using _kestu_framework::IVLocationInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

// The component pointer owns one reference, from Init until the last user leaves. The access type
// outlives the component and applies to the next first start.
struct Wrapper {
  IVLocationInterface* component = nullptr;
  unsigned users = 0;
  unsigned starts = 0;
  int serviceState = 0;
  int accessType = 2;
};
Wrapper& W() {
  static Wrapper w;  // main thread only
  return w;
}

CVBundle Config(int locType, int accessType) {
  CVBundle b;
  b.SetInt(CVString("nServiceMode"), 2);
  b.SetInt(CVString("nScanSpan"), 1000);
  b.SetInt(CVString("nLocType"), locType);
  if (accessType) b.SetInt(CVString("nLocAccessype"), accessType);
  return b;
}

}  // namespace

int LocationComponentInit(int*) {
  Wrapper& w = W();
  ++w.users;
  if (w.users == 1 && !w.component) {
    // An application that did not start the map manager: the kit's base
    // (registry, messages, timers) starts here.
    CAppMan* app = CAppMan::GetInstance();
    if (!app->Initialised()) app->Init();
    // Registration must precede CreateInstance, which finds the factory under this name.
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_LOCATION_INSTANCE),
                                                _kestu_framework::CreateLocationInstance);
    void* p = nullptr;
    if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_LOCATION_INSTANCE), CVString(KESTU_LOCATION_CONTROL),
                                                 &p) == 0)
      w.component = static_cast<IVLocationInterface*>(p);
  }
  return 1;
}

int LocationComponentStart(int* state) {
  Wrapper& w = W();
  if (!w.component) return 0;
  // Only the first outstanding start configures the component. After two starts and one stop the
  // count is 1 and the device keeps running.
  if (w.starts == 0) {
    w.serviceState = 2;
    if (state) *state = w.serviceState;
    w.component->Start(Config(2, w.accessType));
    w.component->SetLocationCallback(LocationComponentOnUpdate);
  }
  ++w.starts;
  return 1;
}

int LocationComponentStop(int* state) {
  Wrapper& w = W();
  if (!w.component) return 0;
  // A surplus stop succeeds without effect, which keeps the unsigned count from wrapping below
  // zero.
  if (w.starts == 0) return 1;
  if (--w.starts == 0) {
    w.serviceState = 1;
    if (state) *state = w.serviceState;
    // The component and its timer stay alive; with type 1 OnTimer returns at once.
    w.component->Start(Config(1, 0));
  }
  return 1;
}

int LocationComponentGetData(int*, CVBundle& out) {
  Wrapper& w = W();
  if (!w.component) return 0;
  w.component->GetLocation(out);
  return 1;
}

int LocationComponentRelease(int*) {
  Wrapper& w = W();
  if (!w.component) return 0;
  if (w.users > 0) --w.users;
  if (w.users == 0) {
    w.component->Release();
    w.component = nullptr;
    // Starts still outstanding are dropped with the component, so the next one's first start
    // configures it afresh.
    w.starts = 0;
  }
  return 1;
}

// The bundle passed in is ignored and the record is fetched again. The notification is posted by
// name alone.
int LocationComponentOnUpdate(const CVBundle&) {
  CVBundle current;
  if (LocationComponentGetData(nullptr, current) && current.GetInt(CVString("Signalstate")) == 3)
    KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationLocationUpdate);
  return 0;
}

int LocationComponentServiceState() { return W().serviceState; }
void LocationComponentSetAccessType(int type) { W().accessType = type; }
int LocationComponentAccessType() { return W().accessType; }
bool LocationComponentExists() { return W().component != nullptr; }
