/*
 * Stands between the map view and the engine's map control: it translates map status both ways,
 * holds the zoom limits, and passes on drawing, layer switches and gestures. initMapControl must
 * come first, because it obtains the control, adds the standard layers and equips the gesture
 * handler; without a control the methods do nothing or return a default. Changes of status start
 * from the engine's current one, have their level clamped where a new level is set, and go back
 * through SetMapStatus.
 */
#include "map/sdk/src/view/MapController.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "map/engine/dev/inc/vi/vos/VString.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/sdk/src/view/MapView.h"

using _kestu_framework::CMapStatus;
using _kestu_vi::CVString;

namespace {

// A 64-bit value narrowed to 32 bits, saturating.
int32_t Narrow(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// How many integer halvings bring `extent` to at most `limit`.
int Halvings(int64_t extent, int64_t limit) {
  // An extent of 1000 with limit 300 goes to 500, then 250, and gives 2. The test for a positive
  // extent ends the loop when the limit is zero or less.
  int n = 0;
  while (extent > limit && extent > 0) {
    extent /= 2;
    ++n;
  }
  return n;
}

struct StandardLayer {
  const char* name;
  uint32_t rule;
  uint32_t interval;
  bool shown;
};

// Base map on change and once still for 500 ms, traffic on change and
// every 3 minutes, POIs once still for 100 ms.
constexpr StandardLayer kStandardLayers[] = {
    {"map", 6, 500, true},
    {"its", 10, 180000, false},
    {"itsevent", 10, 180000, false},
    {"mappoi", 4, 100, true},
};

}  // namespace

MapController::~MapController() {
  if (!m_mapControl) return;
  // The first control outlives its view: it keeps none of this view's layers.
  for (int64_t layer : layers_) m_mapControl->RemoveLayer(layer);
  // Balances the AddRef in initMapControl. It comes last because the control may not outlive it.
  m_mapControl->Release();
}

// Call once per controller: another call would take a second reference and add the layers again,
// while the destructor releases once.
void MapController::initMapControl(const std::shared_ptr<MapView>& view) {
  m_mapControl = KMMapViewManager::sharedInstance().getCMapControlWithMapView(view);
  if (m_mapControl) m_mapControl->AddRef();
  mapView = view;
  addLayer();
  _gesture.m_mapControl = m_mapControl;
  _gesture.m_minZoomLevel = static_cast<int32_t>(_minZoomLevel);
  _gesture.m_maxZoomLevel = static_cast<int32_t>(_maxZoomLevel);
}

void MapController::addLayer() {
  if (!m_mapControl) return;
  for (const auto& l : kStandardLayers) {
    int64_t handle = m_mapControl->AddLayer(nullptr, l.rule, l.interval, CVString(l.name));
    // A zero handle means no layer was added, so it is not kept for removal.
    if (!handle) continue;
    layers_.push_back(handle);
    m_mapControl->ShowLayer(handle, l.shown ? 1 : 0);
    m_mapControl->UpdateLayer(handle);
  }
}

void MapController::initMapControlWithSize(platform::ui::Size size) {
  if (!m_mapControl) return;
  const int s = KMSDKDeviceInfo::pixelScale();
  CMapStatus st;
  const float level = ClampLevel(11.0f);
  st.m_fLevel = level;
  st.m_dCenterX = 12958162.0;
  st.m_dCenterY = 4825907.0;
  const int w = static_cast<int>(size.width) * s, h = static_cast<int>(size.height) * s;
  st.m_winRound.Set(0, 0, w, h);
  // Map units per pixel: 1 at level 18, doubling with each level down. Level 11 gives 128, so a
  // window 640 pixels wide reaches 320 * 128 = 40960 units to either side of the centre.
  const float u = std::pow(2.0f, 18.0f - level);
  const float hw = (static_cast<float>(st.ViewWidth()) * 0.5f) * u;
  const float hh = (static_cast<float>(st.ViewHeight()) * 0.5f) * u;
  const double cx = st.m_dCenterX, cy = st.m_dCenterY;
  using _kestu_framework::kQuadLB;
  using _kestu_framework::kQuadLT;
  using _kestu_framework::kQuadRB;
  using _kestu_framework::kQuadRT;
  st.m_mapRound[kQuadLB].Set(static_cast<int>(cx - hw), static_cast<int>(cy - hh));
  st.m_mapRound[kQuadLT].Set(static_cast<int>(cx - hw), static_cast<int>(cy + hh));
  st.m_mapRound[kQuadRT].Set(static_cast<int>(cx + hw), static_cast<int>(cy + hh));
  st.m_mapRound[kQuadRB].Set(static_cast<int>(cx + hw), static_cast<int>(cy - hh));
  m_mapControl->SetMapStatus(st, 0, 300);
  auto* camera = m_mapControl->GetCamera();
  camera->InitGLState();
  camera->SetViewport(w, h);
}

KMMapStatus MapController::FromEngine(const CMapStatus& s) {
  using namespace _kestu_framework;
  KMMapStatus k;
  k.fLevel = s.m_fLevel;
  k.fRotation = s.m_fRotation;
  k.fOverlooking = s.m_fOverlook;
  k.ptCenter = KMPointMake(s.m_dCenterX, s.m_dCenterY);
  auto corner = [&](int i) { return KMPointMake(s.m_mapRound[i].x, s.m_mapRound[i].y); };
  k.mapRound = KMQuadrangle{corner(kQuadLB), corner(kQuadLT), corner(kQuadRT), corner(kQuadRB)};
  // The edges go in as left, right, top, bottom here, while Set on the engine's rectangle takes
  // left, top, right, bottom.
  k.winRound = KMRectMake(s.m_winRound.left, s.m_winRound.right, s.m_winRound.top, s.m_winRound.bottom);
  k.centerXoffset = s.m_fXOffset;
  k.centerYoffset = s.m_fYOffset;
  return k;
}

KMMapStatus MapController::getMapStatus() const {
  if (!m_mapControl) return KMMapStatus{};
  return FromEngine(m_mapControl->GetMapStatus());
}

float MapController::ClampLevel(float level) const {
  if (level > _maxZoomLevel) return _maxZoomLevel;
  if (level < _minZoomLevel) return _minZoomLevel;
  return level;
}

void MapController::setMapStatus_withAnimation_withAnimationTime(const KMMapStatus& k, bool animate, int32_t ms) {
  if (!m_mapControl) return;
  // Starting from the current status keeps the engine fields that are not assigned below. The
  // caller's mapRound is not carried over.
  CMapStatus s = m_mapControl->GetMapStatus();
  s.m_dCenterX = k.ptCenter.x;
  s.m_dCenterY = k.ptCenter.y;
  s.m_fXOffset = static_cast<float>(k.centerXoffset);
  s.m_fYOffset = static_cast<float>(k.centerYoffset);
  s.m_fOverlook = static_cast<float>(k.fOverlooking);
  s.m_fRotation = static_cast<float>(k.fRotation);
  s.m_fLevel = ClampLevel(static_cast<float>(k.fLevel));
  s.m_winRound.Set(Narrow(k.winRound.left), Narrow(k.winRound.top), Narrow(k.winRound.right),
                   Narrow(k.winRound.bottom));
  CMapStatus now = m_mapControl->GetMapStatus();
  // The viewport is touched only when the window's size differs; a window that merely moved leaves
  // it alone.
  if (now.ViewWidth() != s.ViewWidth() || now.ViewHeight() != s.ViewHeight())
    m_mapControl->GetCamera()->SetViewport(s.ViewWidth(), s.ViewHeight());
  auto view = mapView.lock();
  // Before the map has loaded, or once the view is gone, the change is made without animation.
  const bool loaded = view && view->isMapLoadFinish();
  m_mapControl->SetMapStatus(s, animate && loaded ? 1 : 0, static_cast<uint32_t>(ms));
}

void MapController::setEngineStatus(const CMapStatus& status) {
  if (!m_mapControl) return;
  CMapStatus s = status;
  s.m_fLevel = ClampLevel(s.m_fLevel);
  m_mapControl->SetMapStatus(s, 0, 300);
}

bool MapController::ZoomBy(int step) {
  if (!m_mapControl) return false;
  KMMapStatus k = getMapStatus();
  const double limit = step > 0 ? _maxZoomLevel : _minZoomLevel;
  if (k.fLevel == limit) return false;
  // Steps go from the nearest whole level: from 12.4 zooming in gives 13 and out gives 11, while
  // from 12.6 zooming in gives 14. The result is then held at the limit.
  double level = std::round(k.fLevel) + step;
  k.fLevel = step > 0 ? std::min(level, limit) : std::max(level, limit);
  setMapStatus_withAnimation(k, true);
  return true;
}

bool MapController::zoomIn() { return ZoomBy(1); }
bool MapController::zoomOut() { return ZoomBy(-1); }

bool MapController::zoomToBound_withAnimation(const KMRect& b, bool animate) {
  KMMapStatus k = getMapStatus();
  // A rectangle without width or height gives no scale, so the level stays and only the centre
  // moves.
  if (b.right != b.left && b.bottom != b.top) {
    // Extents in 32 bits, as magnitudes (never negative).
    const int64_t dx = std::abs(static_cast<int64_t>(Narrow(b.right)) - Narrow(b.left));
    const int64_t dy = std::abs(static_cast<int64_t>(Narrow(b.bottom)) - Narrow(b.top));
    const int64_t qx = (k.winRound.right - k.winRound.left) / 4;
    const int64_t qy = (k.winRound.bottom - k.winRound.top) / 4;
    // Halves each extent until it fits a quarter of the window and takes the larger count. Bounds
    // of 8000 by 4000 in a 640 by 960 window have limits 160 and 240, which need 6 and 5 halvings,
    // so the level is 20 - 6 = 14.
    const int n = std::max(Halvings(Narrow(dx), qx), Halvings(Narrow(dy), qy));
    k.fLevel = ClampLevel(static_cast<float>(std::clamp(20 - n, 3, 19)));
  }
  // The sums in 128 bits: no overflow for any two 64-bit edges.
  k.ptCenter.x = static_cast<double>(static_cast<int64_t>((static_cast<__int128>(b.left) + b.right) / 2));
  k.ptCenter.y = static_cast<double>(static_cast<int64_t>((static_cast<__int128>(b.top) + b.bottom) / 2));
  setMapStatus_withAnimation(k, animate);
  return true;
}

void MapController::setMinZoomLevel(float level) {
  _minZoomLevel = std::clamp(level, 3.0f, 19.0f);
  // The gesture handler takes whole levels, so 4.7 reaches it as 4. The map on screen does not
  // change here; the limit counts from the next clamped status.
  _gesture.m_minZoomLevel = static_cast<int32_t>(_minZoomLevel);
}

void MapController::setMaxZoomLevel(float level) {
  _maxZoomLevel = std::clamp(level, 3.0f, 19.0f);
  _gesture.m_maxZoomLevel = static_cast<int32_t>(_maxZoomLevel);
}

bool MapController::showTraffic(bool on) {
  if (m_mapControl) m_mapControl->ShowTraffic(on ? 1 : 0);
  return true;
}

bool MapController::showSatellite(bool on) {
  if (m_mapControl) m_mapControl->ShowSatellite(on ? 1 : 0, 1);
  return true;
}

bool MapController::showPreTraffic_withWeek_withHour(bool on, int32_t week, int32_t hour) {
  if (!m_mapControl) return false;
  // Switching off passes week 0 and hour 0. If the engine refuses, the traffic layer keeps its
  // present state.
  const bool ok = m_mapControl->ShowPredictedTraffic(on ? week : 0, on ? hour : 0) != 0;
  if (ok) m_mapControl->ShowTraffic(on ? 1 : 0);
  return ok;
}

bool MapController::setMapTo2D() {
  if (!m_mapControl) return true;
  CMapStatus s = m_mapControl->GetMapStatus();
  s.m_fRotation = 0;
  s.m_fOverlook = 0;
  m_mapControl->SetMapStatus(s, 1, 300);
  return true;
}

bool MapController::draw() {
  if (_drawFlag != 1 || !m_mapControl) return false;
  // The camera clears and sets up the frame only when handed the context
  // drawn into.
  auto view = mapView.lock();
  m_mapControl->GetCamera()->BeginFrame(view ? view->context().get() : nullptr);
  // The engine's result decides whether the next call draws: anything but 1 makes draw return
  // false until the flag is 1 again.
  _drawFlag = static_cast<int32_t>(m_mapControl->Draw());
  return true;
}

bool MapController::drawNow() {
  if (!m_mapControl) return false;
  auto view = mapView.lock();
  m_mapControl->GetCamera()->BeginFrame(view ? view->context().get() : nullptr);
  // Draws whatever the flag says, and may raise it but not lower it, so a frame already due from
  // draw is not lost.
  if (m_mapControl->Draw()) _drawFlag = 1;
  return true;
}

bool MapController::IsRunning() const { return m_mapControl && m_mapControl->IsRunning(); }

void MapController::OnPause() {
  if (m_mapControl) m_mapControl->OnPause();
}
void MapController::OnResume() {
  if (m_mapControl) m_mapControl->OnResume();
}
void MapController::OnBackground() {
  if (m_mapControl) m_mapControl->OnBackground();
}
void MapController::OnForeground() {
  if (m_mapControl) m_mapControl->OnForeground();
}

int32_t MapController::handleMessage_withLparam_withWparam(int32_t id, int32_t param, int32_t value) {
  // -1 means there is no control, and 0 is also the answer to ids that are not gestures.
  if (!m_mapControl) return -1;
  switch (id) {
    case CMapGesture::kOverlook:
    case CMapGesture::kMove:
    case CMapGesture::kDown:
    case CMapGesture::kUp:
    case CMapGesture::kFling:
    case CMapGesture::kMultiTouch:
      return _gesture.HandleMessage(static_cast<unsigned>(id), static_cast<unsigned>(param), value);
    default:
      return 0;
  }
}

std::shared_ptr<MapEventObj> MapController::handleClickEvent() const {
  return MapEventObj::FromAttributes(_gesture.m_PaopaoAtt);
}
