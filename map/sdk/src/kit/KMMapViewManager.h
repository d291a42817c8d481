// The one owner of the map views' engine controls: creates the first control
// with the engine's start-up and the init bundle (data folders, screen size,
// density, cache limits), one further control per further map view, keeps
// the list of the map views that have a control, and drives their frames
// with one display link that runs only while some control draws. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "platform/foundation/run_loop.h"

class MapView;
class MapViewDelegate;
class KMMapMsgObserver;

class KMMapViewManager {
 public:
  static KMMapViewManager& sharedInstance();

  // The first control (made once; the engine started first). Null when it
  // cannot be made; a later call tries again.
  _kestu_framework::IVMapbaseInterface* creatFirstMapControl();
  _kestu_framework::IVMapbaseInterface* getFirstCMapControl() const { return firstMapControl_; }
  // Initialises the first control with the init bundle and marks the
  // engine's data folders (Documents/cfg, vmp, KestuMap) as excluded from
  // device backup.
  void initResources();
  // The init bundle of a map control, from the sandbox folders and the main
  // screen: "high" folders when retinaScreenScale is above 1.0; the view size
  // and density in whole pixels per point (KMSDKDeviceInfo::pixelScale).
  static _kestu_vi::CVBundle InitBundle();
  // 2 on the oldest device models, else 1.
  void initMapDrawFreshParam();

  bool addMapViewInManager(const std::shared_ptr<MapView>& view);
  // True when the view was listed; a control made for it is let go.
  bool removeMapViewInManager(const MapView* view);
  // The control of the first listed view whose delegate is `mapView`.
  _kestu_framework::IVMapbaseInterface* getCMapControlWithKMKMapView(const MapViewDelegate* mapView) const;
  // The view's control, made on its first request; null when none can be.
  _kestu_framework::IVMapbaseInterface* getCMapControlWithMapView(const std::shared_ptr<MapView>& view);
  const std::vector<std::shared_ptr<MapView>>& getmapViewList() const { return mapViewList_; }

  void drawStart();
  void drawStop();
  // The display link's action: a frame for every listed view.
  void dramMapViews();
  const std::shared_ptr<platform::foundation::DisplayLink>& displayLink() const { return displayLink_; }
  int64_t animationFrameInterval() const { return animationFrameInterval_; }
  void setAnimationFrameInterval(int64_t frames) { animationFrameInterval_ = frames; }

  void OnPause();
  void OnResume();
  void OnBackground();
  void OnForeground();
  bool isBackGround() const { return isBackGround_; }
  void setIsBackGround(bool on);

  KMMapViewManager(const KMMapViewManager&) = delete;
  KMMapViewManager& operator=(const KMMapViewManager&) = delete;

 private:
  KMMapViewManager() = default;
  ~KMMapViewManager() = default;

  struct Made {
    const MapView* view;
    _kestu_framework::IVMapbaseInterface* control;  // the creation reference
  };

  KMMapMsgObserver* observer_ = nullptr;  // lives for the process
  _kestu_framework::IVMapbaseInterface* firstMapControl_ = nullptr;
  bool isBackGround_ = false;
  std::vector<std::shared_ptr<MapView>> mapViewList_;
  std::vector<Made> made_;
  std::shared_ptr<platform::foundation::DisplayLink> displayLink_;
  int64_t animationFrameInterval_ = 1;
};
