// The bridge between one MapView and its engine map control: the standard
// layers, the first status and GL state, the status in its public form both
// ways, zooming and level limits, traffic and satellite, one engine frame per
// draw, and the touch messages through the embedded gesture engine. Main
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VMapStatus.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/sdk/src/KMKMapStatus.h"
#include "map/sdk/src/view/gesture/MapEventObj.h"
#include "map/sdk/src/view/gesture/MapGesture.h"
#include "platform/ui/geometry.h"

class MapView;

class MapController {
 public:
  // Keep-drawing flag 1, limits 3 and 19.
  MapController() = default;
  // Removes the layers it added and lets go of its control reference.
  ~MapController();
  MapController(const MapController&) = delete;
  MapController& operator=(const MapController&) = delete;

  // Takes the view's control from the map view manager (one reference held),
  // adds the standard layers and hands control and limits to the gestures.
  void initMapControl(const std::shared_ptr<MapView>& view);
  void addLayer();
  // First status at level 11 around the default centre, GL state and
  // viewport, for a view of `size` points.
  void initMapControlWithSize(platform::ui::Size size);

  _kestu_framework::IVMapbaseInterface* getCMapControl() const { return m_mapControl; }
  bool CheckControl(const void* control) const { return control != nullptr && control == m_mapControl; }

  void setMapStatus(const KMMapStatus& status) { setMapStatus_withAnimation(status, false); }
  void setMapStatus_withAnimation(const KMMapStatus& status, bool animate) {
    setMapStatus_withAnimation_withAnimationTime(status, animate, 300);
  }
  void setMapStatus_withAnimation_withAnimationTime(const KMMapStatus& status, bool animate, int32_t ms);
  // All zero without a control.
  KMMapStatus getMapStatus() const;
  // An engine status applied at once (level within the limits).
  void setEngineStatus(const _kestu_framework::CMapStatus& status);

  bool zoomIn();
  bool zoomOut();
  bool zoomToBound_withAnimation(const KMRect& bound, bool animate);

  void setMinZoomLevel(float level);
  void setMaxZoomLevel(float level);
  float minZoomLevel() const { return _minZoomLevel; }
  float maxZoomLevel() const { return _maxZoomLevel; }

  bool showTraffic(bool on);
  bool showSatellite(bool on);
  bool showPreTraffic_withWeek_withHour(bool on, int32_t week, int32_t hour);
  bool setMapTo2D();

  // One engine frame when the keep-drawing flag is 1; the engine's answer
  // becomes the flag. False when nothing was drawn.
  bool draw();
  // One engine frame whatever the flag; a frame that asks for more turns
  // the flag on. False without a control.
  bool drawNow();
  bool IsRunning() const;
  int64_t drawFlag() const { return _drawFlag; }
  void setDrawFlag(int64_t flag) { _drawFlag = flag; }

  void OnPause();
  void OnResume();
  void OnBackground();
  void OnForeground();

  // -1 without a control, 0 for an id the gestures do not take, else the
  // gesture engine's answer.
  int32_t handleMessage_withLparam_withWparam(int32_t id, int32_t param, int32_t value);
  // The elements of the last single-tap hit; null when none.
  std::shared_ptr<MapEventObj> handleClickEvent() const;

  std::weak_ptr<MapView> mapView;
  CMapGesture _gesture;

 private:
  static KMMapStatus FromEngine(const _kestu_framework::CMapStatus& s);
  float ClampLevel(float level) const;
  bool ZoomBy(int step);

  _kestu_framework::IVMapbaseInterface* m_mapControl = nullptr;
  std::vector<int64_t> layers_;
  float _minZoomLevel = 3.0f;
  float _maxZoomLevel = 19.0f;
  int64_t _drawFlag = 1;
};
