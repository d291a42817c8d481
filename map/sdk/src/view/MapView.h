// The kit-internal view of one map: the GL surface with its context, the
// controller of the engine's map control, a transparent container for the
// public map view's own subviews, the touch recogniser on top and the kit
// overlays drawn after the map. Frames come from the map view manager's
// display link; engine messages arrive as "kmk_basemap_engine_message" on
// the kit's notification centre. Main thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map/sdk/src/KMKMapElements.h"
#include "map/sdk/src/KMKMapStatus.h"
#include "map/sdk/src/view/KestuMapEAGLView.h"
#include "map/sdk/src/view/KitOverlays.h"
#include "map/sdk/src/view/MapController.h"
#include "map/sdk/src/view/TapDetectingView.h"
#include "platform/foundation/notification_center.h"
#include "platform/gl/context.h"

class MapView;

// Receiver of the map view's callbacks (the public map view). Three methods
// must be answered; onProcessDoubleClickSelf must be when
// isProcessDoubleClickSelf answers true. Every other callback is optional: it
// is sent only when respondsTo answers true for it, so a delegate overrides
// respondsTo for the callbacks it implements. Points are in view points.
class MapViewDelegate {
 public:
  using Point = platform::ui::Point;
  enum class Callback {
    onSingleTapAtPoint_tapPoint,
    onDoubleTapAtPoint_tapPoint,
    onTwoFingerTapAtPoint_tapPoint,
    onLongTouchMapPress,
    onTouchMapBegan,
    onTouchMapMoved,
    onTouchMapEnd,
    onDoubleTouchBegan,
    onDoubleTouchMoved,
    onDoubleTouchEnd,
    onClickMapMark_clickGeo,
    onClickStreetScape,
    onClickMapBlank_clickPoint,
    delegateOnMapStatusDidChanged,
    onHeatMapNeedClean,
  };
  virtual ~MapViewDelegate() = default;

  // After each frame in which the map was drawn.
  virtual void onDrawFrame() = 0;
  // (true, true) when a fling starts or the map is set back to 2D; (false,
  // true) when a status animation ended.
  virtual void animationStatus_animate(bool moving, bool animate) = 0;
  virtual bool isProcessDoubleClickSelf() = 0;
  virtual void onProcessDoubleClickSelf(Point) {}

  virtual bool respondsTo(Callback) const { return false; }
  virtual void onSingleTapAtPoint_tapPoint(MapView*, Point) {}
  virtual void onDoubleTapAtPoint_tapPoint(MapView*, Point) {}
  virtual void onTwoFingerTapAtPoint_tapPoint(MapView*, Point) {}
  virtual void onLongTouchMapPress(Point) {}
  virtual void onTouchMapBegan() {}
  virtual void onTouchMapMoved() {}
  virtual void onTouchMapEnd() {}
  virtual void onDoubleTouchBegan() {}
  virtual void onDoubleTouchMoved() {}
  virtual void onDoubleTouchEnd() {}
  virtual void onClickMapMark_clickGeo(MapView*, const std::shared_ptr<KMGeoElement>&) {}
  virtual void onClickStreetScape(const std::shared_ptr<KMStreetScapeEvent>&) {}
  virtual void onClickMapBlank_clickPoint(MapView*, Point) {}
  virtual void delegateOnMapStatusDidChanged(MapView*) {}
  virtual void onHeatMapNeedClean(MapView*) {}
};

// An overlay that takes messages by name: a selector is its text with its
// colons ("setBackMarkData:"), the object any value the receiver expects.
// MapView::postOverlayMessage_selector_withObject sends them to the kit
// overlays that derive from this as well as from BaseOverlay.
class OverlayMessageTarget {
 public:
  virtual ~OverlayMessageTarget() = default;
  virtual bool respondsToSelector(const std::string& selector) const = 0;
  virtual void performSelector_withObject(const std::string& selector, const std::any& object) = 0;
};

class MapView : public platform::ui::View, public TapDetectingViewDelegate {
 public:
  using Point = platform::ui::Point;
  using Rect = platform::ui::Rect;
  // The class test of postOverlayMessage_selector_withObject ("is a kind
  // of"); empty stands for no class.
  using OverlayClass = std::function<bool(const BaseOverlay&)>;

  // Creates the view, its control (through the map view manager), surface,
  // context, container and touch view. Null when the view cannot be made.
  static std::shared_ptr<MapView> initWithFrame(const Rect& frame);
  explicit MapView(const Rect& frame);
  ~MapView() override;

  // Frame (display link): queues one frame on the main queue unless in the
  // background or off screen.
  void drawFrame();
  // Draws the current frame into the bound framebuffer now, without
  // presenting it, with the context made current (engine, then the kit
  // overlays; the delegate's per-frame hook runs after the engine). False
  // when there is nothing to draw into.
  bool drawCurrentFrame();
  void setFrame(const Rect& frame);
  void initOpengl();
  void deleteMapView();
  void setDrawFlag(bool on);

  const std::shared_ptr<MapController>& controller() const { return _controller; }
  const std::shared_ptr<KestuMapEAGLView>& eaglmapview() const { return _eaglmapview; }
  const std::shared_ptr<platform::gl::GLContext>& context() const { return _context; }
  const std::shared_ptr<platform::ui::View>& viewContener() const { return _viewContener; }
  const std::shared_ptr<TapDetectingView>& tapDectectView() const { return _tapDectectView; }
  // Held weakly: nothing is sent once the delegate is gone.
  std::shared_ptr<MapViewDelegate> delegate() const { return _delegate.lock(); }
  void setDelegate(const std::shared_ptr<MapViewDelegate>& d) { _delegate = d; }
  bool isMapLoadFinish() const { return _isMapLoadFinish; }
  // The whole part of the controller's zoom range; 0 without one.
  // The integer limits set through setMinZoomLevel / setMaxZoomLevel; 0
  // until set.
  int32_t minZoomLevel() const { return _minZoomLevel; }
  int32_t maxZoomLevel() const { return _maxZoomLevel; }
  // The view's size in whole points.
  int32_t screenWidth() const { return static_cast<int32_t>(bounds().width()); }
  int32_t screenHeight() const { return static_cast<int32_t>(bounds().height()); }
  uint64_t groundlayerID() const { return m_groundlayerID; }
  // The bridge the kit overlays are made with (the scale bar, the compass).
  std::shared_ptr<KitOverlayMapView> overlayHost() const { return _overlayHost; }

  // Status and zoom (the controller's operations; nothing without one).
  void setMapStatus(const KMMapStatus& status);
  void setMapStatus_withAnimation(const KMMapStatus& status, bool animate);
  void setMapStatus_withAnimation_withAnimationTime(const KMMapStatus& status, bool animate, int32_t ms);
  KMMapStatus getMapStatus() const;
  KMRect getMapBound() const;
  double getZoomUnits() const;
  bool animationIsRunning() const;
  bool setMapTo2D();
  bool zoomIn();
  bool zoomOut();
  bool zoomToBound_withAnimation(const KMRect& bound, bool animate);
  void setMinZoomLevel(float level);
  void setMaxZoomLevel(float level);
  bool showTraffic(bool on);
  bool showSatellite(bool on);
  bool showPreTraffic_withWeek_withHour(bool on, int32_t week, int32_t hour);
  bool isCurrentMapMaxLevel() const;
  bool isCurrentMapMinLevel() const;

  // Touch reports of the recogniser.
  void tapDetectingView_beginTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_moveTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_endTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_flying_withSpeed(TapDetectingView*, Point p, int speed) override;
  void tapDetectingView_overlook(TapDetectingView*, int step) override;
  void tapDetectingView_roate(TapDetectingView*, int degrees) override;
  void tapDetectingView_scale(TapDetectingView*, int value) override;
  void tapDetectingView_doubleBeginTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_doubleMoveTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_doubleEndTouchPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_gotSingleTapAtPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_gotDoubleTapAtPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_gotTwoFingerTapAtPoint(TapDetectingView*, Point p) override;
  void tapDetectingView_gotLongPress(TapDetectingView*, Point p) override;
  // Click dispatch of a single tap that hit something, or nothing.
  void handleClickEvent(Point p);
  void handleClickBlankEvent(Point p);

  // Engine messages of this view's control.
  void onEngineMessage(const platform::foundation::Notification& n);

  // Kit overlays, drawn in list order after the map.
  bool addOverLay(const std::shared_ptr<BaseOverlay>& overlay);
  bool removeOverLay(const std::shared_ptr<BaseOverlay>& overlay);
  const std::vector<std::shared_ptr<BaseOverlay>>& overLayList() const { return _overLayList; }
  // The first overlay of the class decides: true when it takes the selector
  // (and it is then sent with the object).
  bool postOverlayMessage_selector_withObject(const OverlayClass& cls, const std::string& selector,
                                              const std::any& object);
  template <class T>
  static OverlayClass overlayClass() {
    return [](const BaseOverlay& o) { return dynamic_cast<const T*>(&o) != nullptr; };
  }
  // The overlays whose class (its name without namespaces) is `name`.
  static OverlayClass overlayClassNamed(const std::string& name);

  // The ground-image layer and its images.
  bool addGroundlayer();
  bool removeGroundlayer();
  bool addGroundData_isAdd(const std::shared_ptr<GroundData>& data, bool isAdd);
  bool updateGroundData(const std::shared_ptr<GroundData>& data);
  bool removeGroundData(int32_t id);

  // View points to map units and back through the controller's control;
  // (16777215, 16777215) without one.
  KMPoint scrPtToGeoPoint(Point p) const;
  Point geoPointToScrpt(KMPoint g) const;

 protected:
  // Lays out the surface, touch view and container, and gives the engine
  // the window of the new size.
  void boundsSizeChanged(platform::ui::Size oldSize) override;

 private:
  class Bridge;
  void RunFrame();
  void drawOverlays();
  // The ground bundle of an image; false without a control.
  bool FillGroundBundle(GroundData& d, _kestu_vi::CVBundle& b, bool writeBack);
  // Adds (placement written back) or replaces the image, shows and updates
  // the layer; false when there is no control.
  bool SendGround(GroundData& d, bool add);
  _kestu_framework::IVMapbaseInterface* control() const;
  // The delegate when it answers the callback.
  std::shared_ptr<MapViewDelegate> answering(MapViewDelegate::Callback c) const;
  void Message(int32_t id, int32_t param, int32_t value);

  std::shared_ptr<MapController> _controller;
  std::shared_ptr<KestuMapEAGLView> _eaglmapview;
  std::shared_ptr<platform::gl::GLContext> _context;
  std::shared_ptr<platform::ui::View> _viewContener;
  std::shared_ptr<TapDetectingView> _tapDectectView;
  std::vector<std::shared_ptr<BaseOverlay>> _overLayList;
  std::weak_ptr<MapViewDelegate> _delegate;
  std::shared_ptr<Bridge> _bridge;
  std::shared_ptr<KitOverlayMapView> _overlayHost;
  bool _isMapLoadFinish = false;
  int32_t _minZoomLevel = 0;
  int32_t _maxZoomLevel = 0;
  uint64_t m_groundlayerID = 0;
};

// The public map view's handle on the ground layer: made with the layer,
// removing it when it goes.
class GroundOverlay : public BaseOverlay {
 public:
  static std::shared_ptr<GroundOverlay> initWithMapView(const std::shared_ptr<MapView>& view);
  explicit GroundOverlay(const std::shared_ptr<MapView>& view);
  ~GroundOverlay() override;
  bool addGroundData_isAdd(const std::shared_ptr<GroundData>& data, bool isAdd);
  bool updateGroundData(const std::shared_ptr<GroundData>& data);
  bool removeGroundData(int32_t id);

 private:
  std::weak_ptr<MapView> view_;
};
