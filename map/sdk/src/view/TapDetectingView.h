// A transparent view over the map that turns the raw touch stream into map
// gestures: press, drag, fling, single, double and two-finger taps, long
// press, and the two-finger scale, rotate and overlook.
//
// The view also carries recognisers of the platform for the map's pans,
// pinches and taps. The window hands a touch to the recognisers of the hit
// view and its ancestors innermost first, and one that recognises makes the
// others of its touches fail: so on a map inside a scrolling page these
// make the page's pan fail, and the touch stream goes on reaching this
// view, which moves the map. They leave the touches to the view
// (cancelsTouchesInView off) and take part only while their gesture is
// switched on here: with the map's moving off a drag scrolls the page.
#pragma once

#include <cstdint>
#include <memory>

#include "map/engine/dev/src/app/map/geom/KMPoint.h"
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view.h"

class TapDetectingView;

// Receiver of the gestures; every method is optional. Points are the
// recogniser's tap location at the moment of the call.
class TapDetectingViewDelegate {
 public:
  using Point = platform::ui::Point;
  virtual ~TapDetectingViewDelegate() = default;
  virtual void tapDetectingView_beginTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_moveTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_endTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_flying_withSpeed(TapDetectingView*, Point, int) {}
  virtual void tapDetectingView_gotSingleTapAtPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_gotDoubleTapAtPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_gotTwoFingerTapAtPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_gotNormalPress(TapDetectingView*, Point) {}
  virtual void tapDetectingView_gotLongPress(TapDetectingView*, Point) {}
  virtual void tapDetectingView_doubleBeginTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_doubleMoveTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_doubleEndTouchPoint(TapDetectingView*, Point) {}
  virtual void tapDetectingView_scale(TapDetectingView*, int) {}
  virtual void tapDetectingView_roate(TapDetectingView*, int) {}
  virtual void tapDetectingView_overlook(TapDetectingView*, int) {}
};

// What the recogniser asks of the map view under it.
class TapDetectingMapView {
 public:
  virtual ~TapDetectingMapView() = default;
  virtual bool isCurrentMapMaxLevel() = 0;
  virtual bool isCurrentMapMinLevel() = 0;
  // View point to engine map units.
  virtual KMPoint scrPtToGeoPoint(platform::ui::Point p) = 0;
  virtual _kestu_framework::CMapStatus getMapStatus() = 0;
  // Applies a status at once, without animation.
  virtual void setMapStatus(const _kestu_framework::CMapStatus& status) = 0;
};

enum TwoFingerMode : int32_t {
  TwoFingerModeUndecided = 0,
  TwoFingerModeScale = 1,
  TwoFingerModeRotate = 2,
  TwoFingerModeOverlook = 3,
  TwoFingerModePinchOrRotate = 4,
};

class TapDetectingView : public platform::ui::View {
 public:
  using Point = platform::ui::Point;
  using TouchSet = platform::ui::TouchSet;
  using Event = platform::ui::Event;

  static std::shared_ptr<TapDetectingView> initWithFrame(const platform::ui::Rect& frame);
  explicit TapDetectingView(const platform::ui::Rect& frame);
  ~TapDetectingView() override;

  std::weak_ptr<TapDetectingViewDelegate> delegate;
  std::weak_ptr<TapDetectingMapView> mapView;

  bool touching() const { return touching_; }
  int32_t lastTouchingTime() const { return lastTouchingTime_; }
  bool isMove() const { return isMove_; }
  bool isTwoFingerMove() const { return isTwoFingerMove_; }
  bool isSecondFingerEnd() const { return isSecondFingerEnd_; }
  int32_t mode() const { return mode_; }
  bool hasPendingLongPress() const { return longPressTimer_ != nullptr && longPressTimer_->isValid(); }

  bool enableZoom = true;
  bool enableZoomWithTap = true;
  bool enterMoveEnable = true;
  bool enterRotateEnable = true;
  bool enterLookOverEnable = true;
  bool enableChangeWithTouchPointCenter = false;

  void touchesBegan_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesMoved_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesEnded_withEvent(const TouchSet& touches, const Event& event) override;
  void touchesCancelled_withEvent(const TouchSet& touches, const Event& event) override;

  // The map's recognisers: one-finger pan (while enterMoveEnable), two-finger
  // pan (the overlook, while enterLookOverEnable), pinch (while enableZoom),
  // single tap, and double tap (while enableZoomWithTap). They recognise
  // together with one another, never with those of other views.
  const std::shared_ptr<platform::ui::PanGestureRecognizer>& panRecognizer() const { return pan_; }
  const std::shared_ptr<platform::ui::PanGestureRecognizer>& twoFingerPanRecognizer() const { return twoFingerPan_; }
  const std::shared_ptr<platform::ui::PinchGestureRecognizer>& pinchRecognizer() const { return pinch_; }
  const std::shared_ptr<platform::ui::TapGestureRecognizer>& tapRecognizer() const { return tap_; }
  const std::shared_ptr<platform::ui::TapGestureRecognizer>& doubleTapRecognizer() const { return doubleTap_; }
  bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& g) override;

  void notifyDrag() { destroyLongPressTimer(); }
  void notifyZoom() { destroyLongPressTimer(); }
  void initLongPressTimer();
  void destroyLongPressTimer();
  void resetParas();
  void addRegionWillChangeCallback();

 private:
  void handleSingleTap();
  void handleTwoFingerTap();
  void handleLongPress();
  void cancelSingleTap();
  void twoFingerStep(Point p1, Point p2);
  void centreStatusOnFingers(_kestu_framework::CMapStatus& status) const;
  int touchesOnThisView(const Event& event) const;
  std::shared_ptr<TapDetectingViewDelegate> target() const { return delegate.lock(); }
  void addRecognizers();

  // The map's recognisers recognise together; a recogniser of another view
  // on the same touches fails when one of them recognises.
  class Together : public platform::ui::GestureRecognizerDelegate {
   public:
    bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(
        platform::ui::GestureRecognizer& g, platform::ui::GestureRecognizer& other) override {
      return g.view() && other.view() == g.view();
    }
  };
  Together together_;
  std::shared_ptr<platform::ui::PanGestureRecognizer> pan_, twoFingerPan_;
  std::shared_ptr<platform::ui::PinchGestureRecognizer> pinch_;
  std::shared_ptr<platform::ui::TapGestureRecognizer> tap_, doubleTap_;

  std::shared_ptr<platform::foundation::Timer> longPressTimer_;
  bool fireLongPressTimer_ = false;
  Point tapLocation_;
  bool multipleTouches_ = false;
  bool twoFingerTapIsPossible_ = true;
  bool touching_ = false;
  int32_t lastTouchingTime_ = 0;
  bool isMove_ = false;
  Point firstPoint_, secondPoint_;
  float centerPointOffsetX_ = 0, centerPointOffsetY_ = 0;
  KMPoint twoPointCenterGeo_;
  double length_ = 0;
  int32_t mode_ = TwoFingerModeUndecided;
  int32_t lookOverCount_ = 0;
  uint32_t filingStart_ = 0;
  Point filingPointStart_;
  int32_t speed_ = 0;
  bool isTwoFingerMove_ = false;
  bool isSecondFingerEnd_ = false;
  bool isAlreadyCallregionWillChange_ = false;
  // A one-finger move was reported since the finger went down.
  bool moveReported_ = false;
};
