/*
 * Turns the raw touches on one view into map gestures and reports them to the delegate that
 * target() returns. A sequence starts in touchesBegan_withEvent, which records where and when the
 * finger landed or, for two fingers, their spacing and midpoint. touchesMoved_withEvent then pans
 * with one finger or hands two to twoFingerStep, which settles on zoom, rotation or overlook and
 * may also write the map status directly. touchesEnded_withEvent sorts the finish into fling,
 * plain end or tap. multipleTouches_ holds from the second finger until the last one lifts, so the
 * finger left over from a pinch does not pan the map.
 */
#include "map/sdk/src/view/TapDetectingView.h"

#include <cmath>
#include <initializer_list>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "platform/ui/window.h"

using platform::foundation::RunLoop;
using platform::ui::Point;

namespace {

// The wait gives a second touch time to arrive: touchesBegan_withEvent cancels the pending tap, so
// a double tap is not preceded by a single one.
constexpr double kSingleTapDelay = 0.35;
constexpr double kLongPressDelay = 1.0;
// In view points; it bounds both the drift of a held finger and the combined movement of two
// fingers that may still be a tap.
constexpr double kDeadZone = 5.0;

double Distance(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

// 10000 times the base-2 logarithm of the ratio; 0 for a ratio that is not positive.
int ScaleOf(double ratio) { return ratio > 0 ? static_cast<int>(std::log(ratio) / 0.6931471805599453 * 10000) : 0; }

// Degrees the line between the fingers has turned since the earlier pair. The difference is not
// normalised, so a small turn across the atan2 seam, from 179 to -179, comes out as about -358.
double AngleOf(Point p1, Point p2, Point first, Point second) {
  return (std::atan2(p2.y - p1.y, p2.x - p1.x) - std::atan2(second.y - first.y, second.x - first.x)) * 180 / 3.1416;
}

// The event's first two touches, in the order the event lists them.
bool TwoPositions(const platform::ui::Event& event, const platform::ui::View* view, Point* a, Point* b) {
  if (event.allTouches.size() < 2) return false;
  *a = event.allTouches[0]->locationInView(view);
  *b = event.allTouches[1]->locationInView(view);
  return true;
}

}  // namespace

// Shared ownership matters: the long press and the delayed tap reach the view through
// weak_from_this, which is empty for a view that no shared_ptr owns.
std::shared_ptr<TapDetectingView> TapDetectingView::initWithFrame(const platform::ui::Rect& frame) {
  return std::make_shared<TapDetectingView>(frame);
}

TapDetectingView::TapDetectingView(const platform::ui::Rect& frame) : View(frame) {
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  addRecognizers();
}

TapDetectingView::~TapDetectingView() {
  destroyLongPressTimer();
  // The delayed single tap is registered under this address, so it is withdrawn before the address
  // goes away.
  RunLoop::main().cancelPerforms(this);
  // A touch in progress keeps its recognisers beyond the view.
  for (const auto& g : gestureRecognizers())
    if (g->delegate == &together_) g->delegate = nullptr;
}

void TapDetectingView::addRecognizers() {
  using platform::ui::GestureRecognizer;
  pan_ = std::make_shared<platform::ui::PanGestureRecognizer>();
  pan_->maximumNumberOfTouches = 1;
  twoFingerPan_ = std::make_shared<platform::ui::PanGestureRecognizer>();
  twoFingerPan_->minimumNumberOfTouches = 2;
  twoFingerPan_->maximumNumberOfTouches = 2;
  pinch_ = std::make_shared<platform::ui::PinchGestureRecognizer>();
  tap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  doubleTap_ = std::make_shared<platform::ui::TapGestureRecognizer>();
  doubleTap_->numberOfTapsRequired = 2;
  // The touch handlers below work from raw touches, so a recogniser must neither cancel those
  // touches nor hold back their end.
  for (GestureRecognizer* g : std::initializer_list<GestureRecognizer*>{pan_.get(), twoFingerPan_.get(), pinch_.get(),
                                                                       tap_.get(), doubleTap_.get()}) {
    g->cancelsTouchesInView = false;
    g->delaysTouchesEnded = false;
    g->delegate = &together_;
  }
  addGestureRecognizer(pan_);
  addGestureRecognizer(twoFingerPan_);
  addGestureRecognizer(pinch_);
  addGestureRecognizer(tap_);
  addGestureRecognizer(doubleTap_);
}

// The flags gate the recognisers here and are tested again in the touch handlers, which run
// whether or not a recogniser begins. The single-tap recogniser has no flag and gets the base
// answer.
bool TapDetectingView::gestureRecognizerShouldBegin(platform::ui::GestureRecognizer& g) {
  if (&g == pan_.get()) return enterMoveEnable;
  if (&g == twoFingerPan_.get()) return enterLookOverEnable;
  if (&g == pinch_.get()) return enableZoom;
  if (&g == doubleTap_.get()) return enableZoomWithTap;
  return View::gestureRecognizerShouldBegin(g);
}

void TapDetectingView::initLongPressTimer() {
  destroyLongPressTimer();
  fireLongPressTimer_ = false;
  std::weak_ptr<View> weak = weak_from_this();
  longPressTimer_ = RunLoop::main().scheduleTimer(kLongPressDelay, false, [weak](platform::foundation::Timer&) {
    if (auto self = std::static_pointer_cast<TapDetectingView>(weak.lock())) self->handleLongPress();
  });
}

// The reset is as important as the invalidation: touchesMoved_withEvent reads a non-null timer as
// a finger that has not yet left the dead zone.
void TapDetectingView::destroyLongPressTimer() {
  if (longPressTimer_) longPressTimer_->invalidate();
  longPressTimer_.reset();
}

void TapDetectingView::cancelSingleTap() { RunLoop::main().cancelPerforms(this); }

// Clears the measurements of a gesture but not the flags that say how many fingers took part or
// whether a region change was announced; those must outlive the lifting of the first finger.
void TapDetectingView::resetParas() {
  mode_ = TwoFingerModeUndecided;
  length_ = 0;
  filingStart_ = 0;
  lookOverCount_ = 0;
  centerPointOffsetX_ = centerPointOffsetY_ = 0;
}

// Announces a two-finger change once per gesture, however many steps follow. The flag it sets is
// what later makes the end or the cancellation send the matching double end.
void TapDetectingView::addRegionWillChangeCallback() {
  if (!isTwoFingerMove_ || isAlreadyCallregionWillChange_) return;
  if (auto d = target()) d->tapDetectingView_doubleMoveTouchPoint(this, tapLocation_);
  isAlreadyCallregionWillChange_ = true;
}

void TapDetectingView::handleLongPress() {
  // Remembered so that lifting the finger afterwards is not reported as a normal press too.
  fireLongPressTimer_ = true;
  if (auto d = target()) d->tapDetectingView_gotLongPress(this, tapLocation_);
}

void TapDetectingView::handleSingleTap() {
  if (auto d = target()) d->tapDetectingView_gotSingleTapAtPoint(this, tapLocation_);
}

void TapDetectingView::handleTwoFingerTap() {
  if (!enableZoomWithTap) {
    resetParas();
    return;
  }
  if (auto d = target()) d->tapDetectingView_gotTwoFingerTapAtPoint(this, tapLocation_);
}

// Touches on subviews, and touches without a view, count as this view's own.
int TapDetectingView::touchesOnThisView(const Event& event) const {
  int n = 0;
  for (const auto& t : event.allTouches)
    if (!t->view || t->view == this || t->view->isDescendantOfView(this)) ++n;
  return n;
}

void TapDetectingView::touchesBegan_withEvent(const TouchSet& touches, const Event& event) {
  cancelSingleTap();
  size_t n = event.allTouches.size();
  if (n >= 2) multipleTouches_ = true;
  if (n >= 3) twoFingerTapIsPossible_ = false;
  if (n == 1 && !touches.empty()) {
    moveReported_ = false;
    tapLocation_ = touches.front()->locationInView(this);
    initLongPressTimer();
    if (auto d = target()) d->tapDetectingView_beginTouchPoint(this, tapLocation_);
    // Zero stands for no single-finger start; touchesEnded_withEvent measures a fling only from a
    // nonzero value.
    filingStart_ = VTime_GetTickCount();
    filingPointStart_ = tapLocation_;
  } else if (n == 2) {
    // Must come before the values below are stored, since it zeroes them. It also clears
    // filingStart_, so a two-finger gesture is not timed as a fling.
    resetParas();
    TwoPositions(event, this, &firstPoint_, &secondPoint_);
    Point m{static_cast<float>(firstPoint_.x + (secondPoint_.x - firstPoint_.x) * 0.5),
            static_cast<float>(firstPoint_.y + (secondPoint_.y - firstPoint_.y) * 0.5)};
    int scale = KMSDKDeviceInfo::pixelScale();
    // Distance of the midpoint from the view's centre, in pixels. In a view 400 points wide at
    // scale 2, a midpoint at x 300 gives (300 - 200) * 2 = 200.
    centerPointOffsetX_ = static_cast<float>((m.x - bounds().size.width / 2) * scale);
    centerPointOffsetY_ = static_cast<float>((m.y - bounds().size.height / 2) * scale);
    if (auto mv = mapView.lock()) twoPointCenterGeo_ = mv->scrPtToGeoPoint(m);
    // Stays fixed for the whole gesture, so zoom is measured against the starting spacing, whereas
    // turning is measured against the last stored finger positions.
    length_ = Distance(firstPoint_, secondPoint_);
    if (auto d = target()) d->tapDetectingView_doubleBeginTouchPoint(this, tapLocation_);
  }
  touching_ = true;
  lookOverCount_ = 0;
}

void TapDetectingView::touchesMoved_withEvent(const TouchSet& touches, const Event& event) {
  isMove_ = true;
  if (!multipleTouches_ && event.allTouches.size() == 1) {
    tapLocation_ = event.allTouches.front()->locationInView(this);
    // Small drift must not end a long press. Once the finger has left the zone the timer is gone,
    // and later moves are reported even close to the start.
    if (longPressTimer_ && Distance(tapLocation_, filingPointStart_) < kDeadZone) return;
    if (!enterMoveEnable) return;
    // Lets a cancelled sequence know that a drag was reported and still needs its end.
    moveReported_ = true;
    if (auto d = target()) d->tapDetectingView_moveTouchPoint(this, tapLocation_);
    destroyLongPressTimer();
    return;
  }
  (void)touches;
  destroyLongPressTimer();
  if (event.allTouches.size() != 2) return;
  // Set before the step because addRegionWillChangeCallback does nothing without it; the step
  // clears it again while the mode is undecided.
  isTwoFingerMove_ = true;
  Point p1, p2;
  TwoPositions(event, this, &p1, &p2);
  twoFingerStep(p1, p2);
}

// Pins the map point first found under the fingers to their starting midpoint, so zooming and
// turning happen around it. The vertical offset changes sign: a midpoint 100 pixels below the
// centre is stored as -100.
void TapDetectingView::centreStatusOnFingers(_kestu_framework::CMapStatus& status) const {
  status.m_dCenterX = twoPointCenterGeo_.x;
  status.m_dCenterY = twoPointCenterGeo_.y;
  status.m_fXOffset = centerPointOffsetX_;
  status.m_fYOffset = -centerPointOffsetY_;
}

void TapDetectingView::twoFingerStep(Point p1, Point p2) {
  const Point first = firstPoint_, second = secondPoint_;
  // The two movements are combined, so 4 points by each finger make about 5.7 and rule out a tap.
  if (twoFingerTapIsPossible_ &&
      std::sqrt(std::pow(Distance(p1, first), 2) + std::pow(Distance(p2, second), 2)) > kDeadZone)
    twoFingerTapIsPossible_ = false;

  if (mode_ == TwoFingerModeUndecided) {
    double dy1 = first.y - p1.y, dy2 = second.y - p2.y;
    // Fingers moving vertically in opposite directions mean a pinch or a turn, with the choice
    // left until one passes its threshold. Movement in the same direction may be any of the three
    // gestures and is judged by the numbers below.
    if ((dy1 > 0 && dy2 < 0) || (dy1 < 0 && dy2 > 0)) {
      mode_ = TwoFingerModePinchOrRotate;
    } else if ((dy1 > 0 && dy2 > 0) || (dy1 < 0 && dy2 < 0)) {
      ++lookOverCount_;
      // The spacing is zero when the fingers coincide or after resetParas; dividing by it must be
      // avoided.
      if (length_ == 0) {
        mode_ = TwoFingerModeUndecided;
        return;
      }
      double ratio = Distance(p1, p2) / length_;
      int scale = ScaleOf(ratio);
      double angle = AngleOf(p1, p2, first, second);
      // A scale of 3001 is a spacing ratio of about 1.23, or 0.81 when closing. Overlook needs
      // nearly parallel fingers: a ratio within about 3.5 percent, at most 1 degree of turn, and a
      // second such step.
      if (std::fabs(angle) > 10)
        mode_ = TwoFingerModeRotate;
      else if (ratio > 0 && std::abs(scale) >= 3001)
        mode_ = TwoFingerModeScale;
      else if ((ratio <= 0 || std::abs(scale) <= 500) && std::fabs(angle) <= 1.0 && lookOverCount_ >= 2)
        mode_ = TwoFingerModeOverlook;
    }
    if (mode_ == TwoFingerModeUndecided) {
      // An undecided step does not count as a move, and the stored points stay put, so slow
      // movement adds up over the next events.
      isTwoFingerMove_ = false;
      return;
    }
  }

  if (mode_ == TwoFingerModeScale || mode_ == TwoFingerModeRotate || mode_ == TwoFingerModePinchOrRotate) {
    if (length_ == 0) {
      mode_ = TwoFingerModeUndecided;
      return;
    }
    double ratio = Distance(p1, p2) / length_;
    int scale = ScaleOf(ratio);
    int deg = static_cast<int>(AngleOf(p1, p2, first, second));
    // Zoom is tested before rotation and wins when both pass in one step. The mode set afterwards
    // keeps later steps on the same gesture.
    if (ratio > 0 && (mode_ == TwoFingerModeScale || (mode_ == TwoFingerModePinchOrRotate && std::abs(scale) >= 3001))) {
      if (!enableZoom) {
        mode_ = TwoFingerModeUndecided;
        return;
      }
      auto mv = mapView.lock();
      if (mv && ((ratio > 1 && mv->isCurrentMapMaxLevel()) || (ratio <= 1 && mv->isCurrentMapMinLevel()))) return;
      addRegionWillChangeCallback();
      if (enableChangeWithTouchPointCenter && mv) {
        _kestu_framework::CMapStatus status = mv->getMapStatus();
        // The centre is moved before the scale is reported, so the delegate zooms around the
        // fingers.
        centreStatusOnFingers(status);
        mv->setMapStatus(status);
      }
      if (auto d = target()) d->tapDetectingView_scale(this, scale);
      mode_ = TwoFingerModeScale;
    } else if (deg != 0 && (mode_ == TwoFingerModeRotate || (mode_ == TwoFingerModePinchOrRotate && std::abs(deg) >= 26))) {
      if (!enterRotateEnable) return;
      addRegionWillChangeCallback();
      auto mv = mapView.lock();
      if (enableChangeWithTouchPointCenter && mv) {
        _kestu_framework::CMapStatus status = mv->getMapStatus();
        centreStatusOnFingers(status);
        // Only turns of up to 19 degrees are applied. The step that leaves the pinch-or-rotate
        // mode is at least 26, so it normally just recentres the map, and the following small
        // steps turn it. A rotation of 350 with r at -15 gives 365, stored as 5.
        int r = deg % 360;
        if (std::abs(r) <= 19) {
          float rotation = status.m_fRotation - static_cast<float>(r);
          if (rotation < 0) rotation += 360;
          if (rotation >= 360) rotation -= 360;
          status.m_fRotation = rotation;
        }
        mv->setMapStatus(status);
      } else if (auto d = target()) {
        d->tapDetectingView_roate(this, deg);
      }
      mode_ = TwoFingerModeRotate;
    }
  } else if (mode_ == TwoFingerModeOverlook) {
    if (!enterLookOverEnable) return;
    double dy = (first.y + second.y) / 2 - (p1.y + p2.y) / 2;
    double dx = (first.x + second.x) / 2 - (p1.x + p2.x) / 2;
    // Length of the midpoint's shift, positive when the fingers move up; a purely sideways shift
    // counts as zero.
    double step = std::fabs(dy) < 1e-5 ? 0 : std::copysign(std::sqrt(dx * dx + dy * dy), dy);
    step /= 3;
    auto mv = mapView.lock();
    double cur = mv ? mv->getMapStatus().m_fOverlook : 0;
    double next = cur + step;
    bool reported = false;
    // Nothing is sent while the overlook stays above 0 or below -45. An upward step that ends
    // above -20 snaps flat: from -30, a step of 12 reaches -18, so 30 is sent to cancel the tilt.
    // From -30, a step of -10 is sent as it is.
    if ((cur > 0 && next > 0) || (cur < -45 && next < -45)) {
    } else if (step > 0 && next > -20) {
      if (auto d = target()) d->tapDetectingView_overlook(this, static_cast<int>(-cur));
      reported = true;
    } else if (step != cur) {
      if (auto d = target()) d->tapDetectingView_overlook(this, static_cast<int>(step));
      reported = true;
    }
    if (reported) addRegionWillChangeCallback();
  }

  // While pinch or rotate is still open the old points are kept, so turns of a few degrees per
  // event can add up to the 26 needed.
  if (mode_ != TwoFingerModePinchOrRotate) {
    firstPoint_ = p1;
    secondPoint_ = p2;
  }
}

void TapDetectingView::touchesEnded_withEvent(const TouchSet& touches, const Event& event) {
  isMove_ = false;
  destroyLongPressTimer();
  const int c = static_cast<int>(touches.size());
  const int e = static_cast<int>(event.allTouches.size());
  bool multiStage = multipleTouches_;
  if (!multipleTouches_) {
    if (c != touchesOnThisView(event)) return;
    if (filingStart_ != 0 && !touches.empty()) {
      tapLocation_ = touches.front()->locationInView(this);
      uint32_t dt = VTime_GetTickCount() - filingStart_;
      auto d = target();
      // No elapsed time means no speed, and the division below would be by zero.
      if (dt == 0) {
        if (d) d->tapDetectingView_endTouchPoint(this, tapLocation_);
      } else {
        double dist = Distance(tapLocation_, filingPointStart_);
        // Average speed over the whole touch, in points per second. 150 points in 100 ms give
        // 1500, which is a fling, and at screen scale 2 is sent as 3000.
        double v = dist * 1000 / dt;
        if (v > 1000 && dist > 20) {
          double screenScale = platform::ui::Screen::scale();
          speed_ = static_cast<int32_t>(screenScale > 1.0 ? v * screenScale : v);
          if (enterMoveEnable) {
            if (tapLocation_.y < 0) tapLocation_.y = 0;
            if (d) d->tapDetectingView_flying_withSpeed(this, tapLocation_, speed_);
          }
        } else if (d) {
          d->tapDetectingView_endTouchPoint(this, tapLocation_);
        }
      }
    } else {
      // Without a recorded start the touch is closed like the end of a multi-finger sequence.
      multiStage = true;
    }
  }
  if (multiStage) {
    auto d = target();
    // Fingers lifted together close the region change at once. Lifted one by one, the first call
    // only sets isSecondFingerEnd_ and the second sends the double end.
    if (c == 2 && !twoFingerTapIsPossible_) {
      if (isTwoFingerMove_ && isAlreadyCallregionWillChange_ && d)
        d->tapDetectingView_doubleEndTouchPoint(this, tapLocation_);
      isAlreadyCallregionWillChange_ = false;
    } else if (!isTwoFingerMove_ || twoFingerTapIsPossible_) {
      if (d) d->tapDetectingView_endTouchPoint(this, tapLocation_);
    } else if (isSecondFingerEnd_ && isAlreadyCallregionWillChange_) {
      if (d) d->tapDetectingView_doubleEndTouchPoint(this, tapLocation_);
      isTwoFingerMove_ = isSecondFingerEnd_ = isAlreadyCallregionWillChange_ = false;
    } else {
      isSecondFingerEnd_ = true;
    }
  }

  if (!multipleTouches_) {
    if (!touches.empty()) {
      tapLocation_ = touches.front()->locationInView(this);
      int count = touches.front()->tapCount;
      // A view on the map that takes its own taps (a pin) had this one.
      const platform::ui::View* hit = touches.front()->view;
      const bool taken = hit && hit != this && hit->blocksAncestorTaps();
      if (count == 1) {
        std::weak_ptr<View> weak = weak_from_this();
        if (!taken)
          RunLoop::main().performAfterDelay(
              kSingleTapDelay,
              [weak] {
                if (auto self = std::static_pointer_cast<TapDetectingView>(weak.lock())) self->handleSingleTap();
              },
              this);
      } else if (count == 2) {
        if (!enableZoomWithTap) {
          resetParas();
          return;
        }
        if (auto d = target()) d->tapDetectingView_gotDoubleTapAtPoint(this, tapLocation_);
      } else if (!fireLongPressTimer_) {
        if (auto d = target()) d->tapDetectingView_gotNormalPress(this, tapLocation_);
      }
    }
  } else if (twoFingerTapIsPossible_) {
    // The tap lands midway between the fingers. When they lift separately, tapLocation_ keeps the
    // first spot until the second arrives: (100, 200) and (140, 220) give (120, 210).
    if (c == 2 && e == 2) {
      if (touches[0]->tapCount == 1 && touches[1]->tapCount == 1) {
        Point a = touches[0]->locationInView(this), b = touches[1]->locationInView(this);
        tapLocation_ = Point{(a.x + b.x) / 2, (a.y + b.y) / 2};
        handleTwoFingerTap();
      }
    } else if (c == 1 && e > 1) {
      if (touches[0]->tapCount == 1)
        tapLocation_ = touches[0]->locationInView(this);
      else
        twoFingerTapIsPossible_ = false;
    } else if (c == 1 && e == 1) {
      if (touches[0]->tapCount == 1) {
        Point b = touches[0]->locationInView(this);
        tapLocation_ = Point{(tapLocation_.x + b.x) / 2, (tapLocation_.y + b.y) / 2};
        handleTwoFingerTap();
      }
    }
  }

  // Equal counts mean that no finger remains down, so the next touch starts a fresh sequence.
  if (c == e) {
    twoFingerTapIsPossible_ = true;
    multipleTouches_ = false;
    touching_ = false;
    moveReported_ = false;
    lastTouchingTime_ = static_cast<int32_t>(VTime_GetTickCount());
  }
  // Runs even if fingers remain. With length_ at zero, two remaining fingers cannot zoom or turn
  // until touchesBegan_withEvent measures a pair again.
  resetParas();
}

void TapDetectingView::touchesCancelled_withEvent(const TouchSet&, const Event&) {
  // A sequence that moved the map ends there: its end is reported, so the
  // map's drag ends and the region change it announced is closed.
  if (auto d = target()) {
    // An announced region change takes precedence, so one cancelled sequence reports a single end.
    if (isAlreadyCallregionWillChange_)
      d->tapDetectingView_doubleEndTouchPoint(this, tapLocation_);
    else if (moveReported_)
      d->tapDetectingView_endTouchPoint(this, tapLocation_);
  }
  moveReported_ = false;
  // A cancelled sequence leaves nothing pending: no long press, no delayed
  // single tap, no touch or two-finger state.
  destroyLongPressTimer();
  cancelSingleTap();
  twoFingerTapIsPossible_ = true;
  multipleTouches_ = false;
  isMove_ = false;
  touching_ = false;
  isTwoFingerMove_ = isSecondFingerEnd_ = isAlreadyCallregionWillChange_ = false;
  resetParas();
}
