/*
 * Turns touches, engine messages and frame requests into calls on one map view's controller, and
 * tells the delegate what came of them. initWithFrame wires the parts: a weak bridge for the
 * overlays and the touch view, the controller, then the GL surface and its context. Touches are
 * packed into 32-bit messages for the gesture engine, while the engine's own messages come back
 * through the notification centre and switch drawing on or off. Frames are posted to the main run
 * loop, where the engine draws first, the overlays next, and the surface is presented last. Ground
 * images are placed through the same control and the same point conversions.
 */
#include "map/sdk/src/view/MapView.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/sdk/src/view/KMMapMsgObserver.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/graphics.h"

using _kestu_framework::CMapStatus;
using _kestu_framework::IVMapbaseInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;
using platform::ui::Point;
using platform::ui::Rect;
using Callback = MapViewDelegate::Callback;

namespace {

// Both coordinates take this value when a conversion has no view or control to ask, or when
// geoPointToScrpt fails. scrPtToGeoPoint answers (0, 0) instead when the engine itself refuses the
// point, so callers can meet two different failure values.
constexpr double kNoPoint = 16777215.0;

// A view point packed as x | y << 16: x below 0 is 0 (y too when asked),
// both cut to what the 32-bit form holds.
int32_t Pack(Point p, bool clampY) {
  // NaN is the one value unequal to itself. It has to be caught before the clamp, which would let
  // it through to an undefined integer cast.
  auto whole = [](double v, double lo) -> int64_t {
    if (!(v == v)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(v), lo, 65535.0));
  };
  // The point (100.7, 200) gives 100 | 200 << 16 = 13107300.
  const uint32_t x = static_cast<uint32_t>(whole(p.x, 0.0));
  // A negative y survives as the two's complement of the upper half: -5 becomes 0xFFFB there. The
  // work is done unsigned so that the shift stays well defined.
  const uint32_t y = static_cast<uint32_t>(whole(p.y, clampY ? 0.0 : -32768.0));
  return static_cast<int32_t>(x | (y << 16));
}

}  // namespace

// What the touch recogniser and the kit overlays ask of the map view, in
// the engine's status form.
class MapView::Bridge : public TapDetectingMapView, public KitOverlayMapView {
 public:
  explicit Bridge(const std::shared_ptr<MapView>& view) : view_(view) {}
  bool isCurrentMapMaxLevel() override {
    auto v = view_.lock();
    return v && v->isCurrentMapMaxLevel();
  }
  bool isCurrentMapMinLevel() override {
    auto v = view_.lock();
    return v && v->isCurrentMapMinLevel();
  }
  // Once the view is gone the answer is the kNoPoint pair, the same as for a view without a
  // control.
  KMPoint scrPtToGeoPoint(Point p) override {
    auto v = view_.lock();
    return v ? v->scrPtToGeoPoint(p) : KMPointMake(kNoPoint, kNoPoint);
  }
  CMapStatus getMapStatus() override {
    auto v = view_.lock();
    IVMapbaseInterface* c = v ? v->control() : nullptr;
    return c ? c->GetMapStatus() : CMapStatus();
  }
  // Goes to setEngineStatus and not to the view's setMapStatus, because the status is already in
  // the engine's form and needs no conversion from the public one.
  void setMapStatus(const CMapStatus& status) override {
    if (auto v = view_.lock(); v && v->_controller) v->_controller->setEngineStatus(status);
  }
  void addOverLay(const std::shared_ptr<BaseOverlay>& overlay) override {
    if (auto v = view_.lock()) v->addOverLay(overlay);
  }
  void removeOverLay(const std::shared_ptr<BaseOverlay>& overlay) override {
    if (auto v = view_.lock()) v->removeOverLay(overlay);
  }
  IVMapbaseInterface* getCMapControl() override {
    auto v = view_.lock();
    return v ? v->control() : nullptr;
  }
  std::shared_ptr<TapDetectingView> tapDectectView() override {
    auto v = view_.lock();
    return v ? v->tapDectectView() : nullptr;
  }
  void setMapTo2D() override {
    if (auto v = view_.lock()) v->setMapTo2D();
  }

 private:
  // Weak because the view owns the bridge through _bridge and _overlayHost. A strong pointer back
  // would form a cycle, and the view's destructor would never run.
  std::weak_ptr<MapView> view_;
};

// Sets up the frame and nothing more. The bridge, the controller and the touch view need a shared
// or weak pointer to the view, which can't exist until construction is over, so initWithFrame does
// the rest.
MapView::MapView(const Rect& frame) : View(frame) {}

std::shared_ptr<MapView> MapView::initWithFrame(const Rect& frame) {
  auto v = std::make_shared<MapView>(frame);
  v->_bridge = std::make_shared<Bridge>(v);
  v->_overlayHost = v->_bridge;
  // Registered before the controller exists. That does no harm, as onEngineMessage drops messages
  // until there is a controller whose control matches the sender.
  KMKNotificationCenter::sharedInstance().defaultCenter()->addObserver(v, &MapView::onEngineMessage,
                                                                      kKMKEngineMessageNotification);
  v->_controller = std::make_shared<MapController>();
  v->_controller->mapView = v;
  v->_controller->initMapControl(v);
  const double w = frame.width(), h = frame.height();
  const Rect inner(0, 0, w, h);
  v->_eaglmapview = std::make_shared<KestuMapEAGLView>(inner);
  // Needs _eaglmapview to exist, since the new context is handed to it, and leaves that context
  // current for the GL state set by initMapControlWithSize below.
  v->initOpengl();
  v->addSubview(v->_eaglmapview);
  v->_viewContener = std::make_shared<platform::ui::View>(inner);
  v->_viewContener->setBackgroundColor(platform::ui::Color::rgba(0, 0, 0, 0));
  v->_viewContener->setClipsToBounds(true);
  v->addSubview(v->_viewContener);
  v->_tapDectectView = TapDetectingView::initWithFrame(inner);
  v->_tapDectectView->setClipsToBounds(true);
  v->_tapDectectView->setBackgroundColor(platform::ui::Color::rgba(0, 0, 0, 0));
  v->_tapDectectView->delegate = std::static_pointer_cast<TapDetectingViewDelegate>(v);
  // The touch view asks about levels and status through the bridge, while its gestures arrive at
  // the view itself as delegate.
  v->_tapDectectView->mapView = v->_bridge;
  v->addSubview(v->_tapDectectView);
  // Comes last because it needs both the control taken by initMapControl and a current GL context.
  v->_controller->initMapControlWithSize(frame.size);
  return v;
}

MapView::~MapView() {
  // Uses the raw pointer, as no shared pointer to the view can be had once its destructor runs.
  // Going first, it ends the engine messages before the controller is torn down.
  KMKNotificationCenter::sharedInstance().defaultCenter()->removeObserver(this);
  // The layers, the control and the overlays let go of their GL objects
  // with this view's context current; none is left current afterwards.
  const bool current = _context && _context->makeCurrent();
  // Reset by hand and not left to member destruction, which would only begin after this body, when
  // the context has already been released.
  _controller.reset();
  _overLayList.clear();
  _eaglmapview.reset();
  // Skipped when this view's context could not be made current, so a context belonging to someone
  // else is left alone.
  if (current) platform::gl::GLContext::clearCurrent();
  _context.reset();
}

// Failures are only logged. A null context is still handed to the surface, and RunFrame and
// drawCurrentFrame later return early because of it.
void MapView::initOpengl() {
  _context = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
  if (!_context)
    platform::foundation::Console::log("Failed to create ES context");
  else if (!_context->makeCurrent())
    platform::foundation::Console::log("Failed to set ES context current");
  _eaglmapview->setContext(_context);
}

IVMapbaseInterface* MapView::control() const { return _controller ? _controller->getCMapControl() : nullptr; }

// Yields the delegate only if it is alive and says it implements the callback. The returned shared
// pointer keeps it alive during the call. Frame, animation and double-click-self calls skip this
// test and lock _delegate directly.
std::shared_ptr<MapViewDelegate> MapView::answering(Callback c) const {
  auto d = _delegate.lock();
  return d && d->respondsTo(c) ? d : nullptr;
}

// ---- surface and frame ----

void MapView::setFrame(const Rect& frame) {
  // Read before the base class changes the frame. With an unchanged size, layout is run by hand
  // below, so setting the same frame again still reapplies the window to the engine.
  const platform::ui::Size before = bounds().size;
  View::setFrame(frame);
  // A change of size lays out through boundsSizeChanged.
  if (bounds().size == before) boundsSizeChanged(before);
}

void MapView::boundsSizeChanged(platform::ui::Size oldSize) {
  View::boundsSizeChanged(oldSize);
  if (!_eaglmapview) return;  // still being made
  const double w = bounds().width(), h = bounds().height();
  const Rect inner(0, 0, w, h);
  _eaglmapview->setFrame(inner);
  _tapDectectView->setFrame(inner);
  _viewContener->setFrame(inner);
  KMMapStatus st = getMapStatus();
  const int s = KMSDKDeviceInfo::pixelScale();
  // The engine's window is in pixels: a 375 x 667 screen at scale 2 gives 0..750 and 0..1334.
  // Widening to 64 bits comes before the multiplication, so the product can't overflow an int.
  st.winRound = KMRectMake(0, static_cast<int64_t>(s) * screenWidth(), 0, static_cast<int64_t>(s) * screenHeight());
  setMapStatus(st);
}

void MapView::deleteMapView() { KMMapViewManager::sharedInstance().removeMapViewInManager(this); }

// Off stops only the engine's part of RunFrame. Overlays are still drawn and the surface
// presented, and drawCurrentFrame ignores the flag.
void MapView::setDrawFlag(bool on) {
  if (_controller) _controller->setDrawFlag(on ? 1 : 0);
}

// The checks for background, superview and window apply when the frame is requested. They are not
// repeated when the posted block runs; RunFrame tests only the context.
void MapView::drawFrame() {
  if (platform::ui::Application::sharedApplication().applicationState() ==
          platform::ui::ApplicationState::background ||
      !superview() || !window() || !_eaglmapview)
    return;
  // The block holds a strong pointer, so the view can't be destroyed between the request and the
  // frame. This requires a view owned by a shared pointer, as initWithFrame makes it.
  auto self = std::static_pointer_cast<MapView>(shared_from_this());
  platform::foundation::RunLoop::main().post([self] { self->RunFrame(); });
}

void MapView::RunFrame() {
  // A framebuffer made by this bind gives the engine its window.
  const bool sized = _eaglmapview->framebufferWidth() != 0 && _eaglmapview->framebufferHeight() != 0;
  _eaglmapview->setFramebuffer();
  const int fw = _eaglmapview->framebufferWidth(), fh = _eaglmapview->framebufferHeight();
  // True only in the frame where the bind takes the framebuffer from no size to a real one, say 0
  // x 0 to 750 x 1334. The window then becomes 0..750, 0..1334, taken from the real buffer instead
  // of the screen size.
  if (!sized && fw >= 1 && fh >= 1) {
    KMMapStatus st = getMapStatus();
    st.winRound = KMRectMake(0, fw, 0, fh);
    setMapStatus(st);
  }
  // Without a context of its own current there is nothing to draw into.
  if (!_context || !_context->isCurrent()) return;
  // The delegate hears of a frame only when the engine drew one. Overlays and presentation follow
  // either way, so an overlay can change on screen while the map stands still.
  if (_controller && _controller->draw())
    if (auto d = _delegate.lock()) d->onDrawFrame();
  drawOverlays();
  _eaglmapview->presentFramebuffer();
}

// An overlay's draw may change the list, so the loop goes by index and checks the current size as
// well. The count taken at the start leaves overlays added during the pass for the next frame:
// with three at the start, a fourth waits.
void MapView::drawOverlays() {
  const size_t count = _overLayList.size();
  for (size_t i = 0; i < count && i < _overLayList.size(); ++i) {
    // The copy keeps the overlay alive if its own draw takes it off the list. No null test is
    // needed, because addOverLay never stores a null.
    std::shared_ptr<BaseOverlay> overlay = _overLayList[i];
    if (overlay->isShow()) overlay->draw();
  }
}

// Draws at once instead of posting, makes the context current itself and asks for an engine frame
// whatever the drawing flag. The picture stays in the framebuffer without being presented. True
// means the surface was ready and the overlays were drawn, even if the engine drew nothing.
bool MapView::drawCurrentFrame() {
  if (!_eaglmapview || !_context || !_context->makeCurrent()) return false;
  if (!_eaglmapview->setFramebuffer()) return false;
  if (_controller && _controller->drawNow())
    if (auto d = _delegate.lock()) d->onDrawFrame();
  drawOverlays();
  return true;
}

// ---- status and zoom ----

void MapView::setMapStatus(const KMMapStatus& s) {
  if (_controller) _controller->setMapStatus(s);
}
void MapView::setMapStatus_withAnimation(const KMMapStatus& s, bool a) {
  if (_controller) _controller->setMapStatus_withAnimation(s, a);
}
void MapView::setMapStatus_withAnimation_withAnimationTime(const KMMapStatus& s, bool a, int32_t ms) {
  if (_controller) _controller->setMapStatus_withAnimation_withAnimationTime(s, a, ms);
}
KMMapStatus MapView::getMapStatus() const { return _controller ? _controller->getMapStatus() : KMMapStatus{}; }
KMRect MapView::getMapBound() const { return KMRectFromQuadrangle(getMapStatus().mapRound); }
// Doubles with each level down from 18: level 18 gives 1, level 17 gives 2, level 11 gives 128,
// and level 19 gives 0.5.
double MapView::getZoomUnits() const { return std::pow(2.0, 18.0 - getMapStatus().fLevel); }
bool MapView::animationIsRunning() const { return _controller && _controller->IsRunning(); }

bool MapView::setMapTo2D() {
  // Sent before the engine is asked, so the delegate hears it even when the call then answers
  // false. The call with false as its first argument comes from engine message 39 with wParam 100.
  if (auto d = _delegate.lock()) d->animationStatus_animate(true, true);
  return _controller && _controller->setMapTo2D();
}

bool MapView::zoomIn() { return _controller && _controller->zoomIn(); }
bool MapView::zoomOut() { return _controller && _controller->zoomOut(); }
bool MapView::zoomToBound_withAnimation(const KMRect& b, bool a) {
  return _controller && _controller->zoomToBound_withAnimation(b, a);
}

void MapView::setMinZoomLevel(float level) {
  // Levels outside 3 to 19 are pulled to the nearer end: 2 becomes 3 and 25 becomes 19. The view
  // keeps a whole number while the controller gets the fraction, so 4.7 is stored here as 4 and
  // passed on as 4.7.
  const float v = std::clamp(level, 3.0f, 19.0f);
  _minZoomLevel = static_cast<int32_t>(v);
  if (_controller) _controller->setMinZoomLevel(v);
}

void MapView::setMaxZoomLevel(float level) {
  const float v = std::clamp(level, 3.0f, 19.0f);
  _maxZoomLevel = static_cast<int32_t>(v);
  if (_controller) _controller->setMaxZoomLevel(v);
}

bool MapView::showTraffic(bool on) { return _controller && _controller->showTraffic(on); }
bool MapView::showSatellite(bool on) { return _controller && _controller->showSatellite(on); }
bool MapView::showPreTraffic_withWeek_withHour(bool on, int32_t week, int32_t hour) {
  return _controller && _controller->showPreTraffic_withWeek_withHour(on, week, hour);
}
// An exact comparison, so a level just under the limit does not count. Without a controller both
// level tests answer false.
bool MapView::isCurrentMapMaxLevel() const { return _controller && getMapStatus().fLevel == maxZoomLevel(); }
bool MapView::isCurrentMapMinLevel() const { return _controller && getMapStatus().fLevel == minZoomLevel(); }

// ---- touches ----

void MapView::Message(int32_t id, int32_t param, int32_t value) {
  if (_controller) _controller->handleMessage_withLparam_withWparam(id, param, value);
}

void MapView::tapDetectingView_beginTouchPoint(TapDetectingView*, Point p) {
  Message(CMapGesture::kDown, 0, Pack(p, false));
  if (auto d = answering(Callback::onTouchMapBegan)) d->onTouchMapBegan();
}

void MapView::tapDetectingView_moveTouchPoint(TapDetectingView*, Point p) {
  // A move cuts a negative y to 0, while down and up keep it. A finger at y = -5 is sent as 0
  // while it moves and as -5 when it lifts.
  Message(CMapGesture::kMove, 0, Pack(p, true));
  if (auto d = answering(Callback::onTouchMapMoved)) d->onTouchMapMoved();
}

void MapView::tapDetectingView_endTouchPoint(TapDetectingView*, Point p) {
  Message(CMapGesture::kUp, 0, Pack(p, false));
  if (auto d = answering(Callback::onTouchMapEnd)) d->onTouchMapEnd();
}

void MapView::tapDetectingView_flying_withSpeed(TapDetectingView*, Point p, int speed) {
  if (auto d = _delegate.lock()) d->animationStatus_animate(true, true);
  // The speed takes the param slot because the packed point already fills the value.
  Message(CMapGesture::kFling, speed, Pack(p, false));
}

void MapView::tapDetectingView_overlook(TapDetectingView*, int step) { Message(CMapGesture::kOverlook, 0, step); }

void MapView::tapDetectingView_roate(TapDetectingView*, int degrees) {
  // Rotation and scaling share one message id. The param tells them apart and the value carries
  // the amount.
  Message(CMapGesture::kMultiTouch, CMapGesture::kRotate, degrees);
}

void MapView::tapDetectingView_scale(TapDetectingView*, int value) {
  Message(CMapGesture::kMultiTouch, CMapGesture::kScale, value);
}

void MapView::tapDetectingView_doubleBeginTouchPoint(TapDetectingView*, Point) {
  if (auto d = answering(Callback::onDoubleTouchBegan)) d->onDoubleTouchBegan();
}

void MapView::tapDetectingView_doubleMoveTouchPoint(TapDetectingView*, Point) {
  if (auto d = answering(Callback::onDoubleTouchMoved)) d->onDoubleTouchMoved();
}

// Of the two-finger touch calls only this one reaches the engine, as a plain up. Begin and move
// are told to the delegate alone.
void MapView::tapDetectingView_doubleEndTouchPoint(TapDetectingView*, Point p) {
  Message(CMapGesture::kUp, 0, Pack(p, false));
  if (auto d = answering(Callback::onDoubleTouchEnd)) d->onDoubleTouchEnd();
}

void MapView::tapDetectingView_gotSingleTapAtPoint(TapDetectingView*, Point p) {
  // The param 1 sets this tap apart from the plain up, which sends 0. An answer of 1 means
  // something on the map was hit; other answers, including -1 without a controller, count as a tap
  // on blank map. The general single-tap callback follows in both cases.
  const int32_t hit =
      _controller ? _controller->handleMessage_withLparam_withWparam(CMapGesture::kUp, 1, Pack(p, false)) : -1;
  if (hit == 1)
    handleClickEvent(p);
  else
    handleClickBlankEvent(p);
  if (auto d = answering(Callback::onSingleTapAtPoint_tapPoint)) d->onSingleTapAtPoint_tapPoint(this, p);
}

void MapView::tapDetectingView_gotDoubleTapAtPoint(TapDetectingView*, Point p) {
  if (auto d = _delegate.lock(); d && d->isProcessDoubleClickSelf()) d->onProcessDoubleClickSelf(p);
  if (!_controller) return;
  KMMapStatus st = _controller->getMapStatus();
  // At the top level there is nothing to zoom into, so the map is not recentred either.
  if (st.fLevel == maxZoomLevel()) return;
  const KMPoint t = scrPtToGeoPoint(Point{std::trunc(p.x), std::trunc(p.y)});
  const KMPoint c = scrPtToGeoPoint(Point{static_cast<double>(screenWidth() / 2), static_cast<double>(screenHeight() / 2)});
  // Moves the centre by the distance from the screen's middle to the tap, which puts the tapped
  // place in the middle. If the middle converts to 1000 and the tap to 1300, a centre of 1000
  // becomes 1000 - (1000 - 1300) = 1300. The clamps keep the result within fixed bounds.
  st.ptCenter.x = std::clamp(st.ptCenter.x - (c.x - t.x), -20037028.0, 20037320.0);
  st.ptCenter.y = std::clamp(st.ptCenter.y - (c.y - t.y), -15955043.0, 19454486.0);
  st.fLevel += 1.0;
  _controller->setMapStatus_withAnimation(st, true);
  if (auto d = answering(Callback::onDoubleTapAtPoint_tapPoint)) d->onDoubleTapAtPoint_tapPoint(this, p);
}

void MapView::tapDetectingView_gotTwoFingerTapAtPoint(TapDetectingView*, Point p) {
  // The delegate is told only when the map really zoomed out.
  if (!_controller || !_controller->zoomOut()) return;
  if (auto d = answering(Callback::onTwoFingerTapAtPoint_tapPoint)) d->onTwoFingerTapAtPoint_tapPoint(this, p);
}

void MapView::tapDetectingView_gotLongPress(TapDetectingView*, Point p) {
  if (auto d = answering(Callback::onLongTouchMapPress)) d->onLongTouchMapPress(p);
}

// Reports one thing per tap, in a fixed order: the item event, then the street scene, then the
// first entry of a data set of node kind 17. Even after a hit the controller may have no event,
// and then nothing is reported.
void MapView::handleClickEvent(Point) {
  std::shared_ptr<MapEventObj> event = _controller ? _controller->handleClickEvent() : nullptr;
  if (!event) return;
  if (event->itsEvent()) {
    if (auto d = answering(Callback::onClickMapMark_clickGeo)) d->onClickMapMark_clickGeo(this, event->itsEvent()->geo());
  } else if (event->streetScapeEvent()) {
    if (auto d = answering(Callback::onClickStreetScape)) d->onClickStreetScape(event->streetScapeEvent());
  } else if (!event->dataset().empty() && event->nodeKind() == 17) {
    if (auto d = answering(Callback::onClickMapMark_clickGeo))
      d->onClickMapMark_clickGeo(this, event->dataset().front());
    else
      postOverlayMessage_selector_withObject(overlayClassNamed("PaopaoOverlay"), "setBackMarkData:",
                                             event->dataset().front());
  }
}

void MapView::handleClickBlankEvent(Point p) {
  if (auto d = answering(Callback::onClickMapBlank_clickPoint)) d->onClickMapBlank_clickPoint(this, p);
}

// ---- engine messages ----

void MapView::onEngineMessage(const platform::foundation::Notification& n) {
  auto record = n.objectAs<_MsgParam_t>();
  // The notification centre is shared, so messages from other views' controls arrive here too.
  // Comparing the sender keeps one map from starting or stopping another's drawing.
  if (!record || !_controller || !_controller->CheckControl(record->sender)) return;
  switch (record->msg) {
    case 39:
      if (record->wParam == 1) {
        _controller->setDrawFlag(1);
        KMMapViewManager::sharedInstance().drawStart();
      } else if (record->wParam == 0 || record->wParam == 2) {
        _controller->setDrawFlag(0);
        KMMapViewManager::sharedInstance().drawStop();
      } else if (record->wParam == 100) {
        if (auto d = _delegate.lock()) d->animationStatus_animate(false, true);
      }
      // Set by any message 39 from this view's control, whichever wParam it carries.
      _isMapLoadFinish = true;
      break;
    case 41:
      if (auto d = answering(Callback::delegateOnMapStatusDidChanged)) d->delegateOnMapStatusDidChanged(this);
      break;
    case 999:
      if (auto d = answering(Callback::onHeatMapNeedClean)) d->onHeatMapNeedClean(this);
      break;
    default:
      break;
  }
}

// ---- overlays ----

bool MapView::addOverLay(const std::shared_ptr<BaseOverlay>& overlay) {
  if (overlay) _overLayList.push_back(overlay);
  return true;
}

bool MapView::removeOverLay(const std::shared_ptr<BaseOverlay>& overlay) {
  auto it = std::find(_overLayList.begin(), _overLayList.end(), overlay);
  if (it == _overLayList.end()) return false;
  _overLayList.erase(it);
  return true;
}

bool MapView::postOverlayMessage_selector_withObject(const OverlayClass& cls, const std::string& selector,
                                                     const std::any& object) {
  if (!cls) return false;
  for (const auto& overlay : _overLayList) {
    if (!overlay || !cls(*overlay)) continue;
    auto* target = dynamic_cast<OverlayMessageTarget*>(overlay.get());
    // The first overlay of the class decides. If it can't take the message the search ends with
    // false, and later overlays of the same class are not tried.
    if (!target || !target->respondsToSelector(selector)) return false;
    std::shared_ptr<BaseOverlay> keep = overlay;  // the call may remove it from the list
    target->performSelector_withObject(selector, object);
    // Returning straight after the call also protects the loop: its iterators may be invalid if
    // the call changed the list.
    return true;
  }
  return false;
}

// Matches the object's runtime class by its bare name, so a::b::PaopaoOverlay fits "PaopaoOverlay"
// but a class derived from it does not. The name is captured by value because the returned
// function outlives this call.
MapView::OverlayClass MapView::overlayClassNamed(const std::string& name) {
  return [name](const BaseOverlay& o) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(o).name(), nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : typeid(o).name();
    // The demangler allocates its result with malloc, so it must be freed here, after the copy
    // into the string. On failure the pointer is null, which free accepts.
    std::free(demangled);
    const size_t colon = full.rfind("::");
    return (colon == std::string::npos ? full : full.substr(colon + 2)) == name;
  };
}

// ---- ground images ----

bool MapView::addGroundlayer() {
  IVMapbaseInterface* c = control();
  if (!c) return false;
  m_groundlayerID = static_cast<uint64_t>(c->AddLayer(nullptr, 0, 0, CVString("ground")));
  // A handle of 0 stands for no layer, and removeGroundlayer relies on that.
  return m_groundlayerID != 0;
}

bool MapView::removeGroundlayer() {
  IVMapbaseInterface* c = control();
  if (m_groundlayerID == 0 || !c) return false;
  const auto handle = static_cast<int64_t>(m_groundlayerID);
  c->ShowLayer(handle, 0);
  // The control answers the layer's place, -1 when it holds no such layer.
  const bool removed = c->RemoveLayer(handle) >= 0;
  // Cleared even when the control did not hold the layer, so a second removal returns false
  // without asking the control.
  m_groundlayerID = 0;
  return removed;
}

// Describes one ground image for the engine: its pixels, ids and place. Without an image the size
// is 0 x 0 and the pixel address null, and the bundle is still filled. False means no control or
// no memory.
bool MapView::FillGroundBundle(GroundData& d, CVBundle& b, bool writeBack) {
  IVMapbaseInterface* c = control();
  if (!c) return false;
  const int s = KMSDKDeviceInfo::pixelScale();
  // The factor stops at 2, even on a screen of scale 3. An image of 50 x 40 points becomes 100 x
  // 80 pixels, or 32000 bytes at four per pixel.
  const double factor = s >= 2 ? 2.0 : 1.0;
  const platform::ui::Size points = d.img ? d.img->size() : platform::ui::Size();
  const int w = static_cast<int>(points.width * factor), h = static_cast<int>(points.height * factor);
  unsigned char* pixels = nullptr;
  if (w > 0 && h > 0) {
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    pixels = static_cast<unsigned char*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned>(bytes), __FILE__, __LINE__));
    if (!pixels) return false;
    // If the drawn image is missing or has another byte count, the copy below is skipped and the
    // engine gets zeroed pixels instead of whatever the memory held.
    std::memset(pixels, 0, bytes);
    // Scale 1 makes one point one pixel, so the drawn buffer has exactly the byte count tested
    // below.
    platform::ui::ImageContext bitmap(platform::ui::Size{static_cast<double>(w), static_cast<double>(h)}, false, 1.0);
    bitmap.context().drawImage(*d.img, Rect(0, 0, w, h));
    auto drawn = bitmap.image();
    if (drawn && drawn->rgba().size() == bytes) std::memcpy(pixels, drawn->rgba().data(), bytes);
  }
  b.SetHandle(CVString("groundaddr"), m_groundlayerID);
  b.SetInt(CVString("w"), w);
  b.SetInt(CVString("h"), h);
  // The bundle carries only the address, so the pixels have to live beyond this function and can't
  // sit in a local buffer.
  b.SetHandle(CVString("imgdata"), static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pixels)));
  b.SetInt(CVString("imgindex"), d.ID);
  b.SetInt(CVString("level"), static_cast<int>(d.level));
  b.SetInt(CVString("id"), d.ID);
  if (d.isCenter) {
    CMapStatus st = c->GetMapStatus();
    const float u = std::pow(2.0f, 18.0f - st.m_fLevel);
    // The camera takes the centre offset divided by the engine's screen
    // scale, as the frame hands it over.
    const float engineScale = _kestu_framework::CMapCamera::GetScreenScale();
    const float offset[2] = {engineScale > 0 ? st.m_fXOffset / engineScale : 0.0f,
                             engineScale > 0 ? st.m_fYOffset / engineScale : 0.0f};
    // This is the control's own camera, changed in place. Rotation and overlook are 0 for the two
    // conversions below and are put back at the end of this branch. A return added in between
    // would leave the map's camera flat.
    auto* camera = c->GetCamera();
    // A flat projection for the placement, between frames.
    camera->SetupMatrices(offset, st.ViewWidth(), st.ViewHeight(), st.m_nProjection, 0, 0, 1.0f / u);
    const Point a = geoPointToScrpt(KMPointMake(d.ptx, d.pty));
    // Scales the image from its own level to the map's. With an image 100 pixels wide made for
    // level 17 and the map at 18, f is 2, and at screen scale 2 the width is 200 / 2 = 100 points.
    // At map level 16 it would be 25.
    const float f = std::pow(2.0f, c->GetMapStatus().m_fLevel - d.level);
    const int dw = static_cast<int>(static_cast<float>(w) * f) / s;
    const int dh = static_cast<int>(static_cast<float>(h) * f) / s;
    // Finds the bottom left corner from the anchor, with y growing downwards. For a point at (200,
    // 300), a size of 100 x 80 and the anchor (0.5, 0.5), the corner is (150, 340). An anchor y of
    // 1 puts the bottom edge on the point itself.
    const double x = a.x - d.anchor.x * dw;
    const double y = a.y + (1.0 - d.anchor.y) * dh;
    const KMPoint g = scrPtToGeoPoint(Point{x, y});
    // Clamped first, because casting a double outside the int range is undefined.
    const int gx = static_cast<int>(std::clamp(g.x, -2147483648.0, 2147483647.0));
    const int gy = static_cast<int>(std::clamp(g.y, -2147483648.0, 2147483647.0));
    b.SetInt(CVString("x"), gx);
    b.SetInt(CVString("y"), gy);
    if (writeBack) {
      d.left = gx;
      d.bottom = gy;
    }
    camera->SetupMatrices(offset, st.ViewWidth(), st.ViewHeight(), st.m_nProjection, st.m_fOverlook,
                          st.m_fRotation, 1.0f / u);
  } else {
    b.SetInt(CVString("x"), static_cast<int>(d.leftbottomX));
    b.SetInt(CVString("y"), static_cast<int>(d.leftbottomY));
    // The absolute difference keeps the extent positive whichever corner has the larger
    // coordinate.
    b.SetInt(CVString("distancex"), static_cast<int>(std::fabs(d.rightTopX - d.leftbottomX)));
    b.SetInt(CVString("distancey"), static_cast<int>(std::fabs(d.rightTopY - d.leftbottomY)));
  }
  b.SetBool(CVString("center"), d.isCenter);
  return true;
}

bool MapView::SendGround(GroundData& d, bool add) {
  CVBundle b;
  // The add flag doubles as writeBack, so the computed corner is stored in the data when it is
  // added but not on an update. Success here also proves that there is a control, which is why it
  // is used below without a test.
  if (!FillGroundBundle(d, b, add)) return false;
  IVMapbaseInterface* c = control();
  const auto handle = static_cast<int64_t>(m_groundlayerID);
  if (add)
    c->AddGroundData(b);
  else
    c->UpdateGroundData(b);
  c->ShowLayer(handle, 1);
  c->UpdateLayer(handle);
  return true;
}

bool MapView::addGroundData_isAdd(const std::shared_ptr<GroundData>& data, bool) {
  return data && SendGround(*data, true);
}

bool MapView::updateGroundData(const std::shared_ptr<GroundData>& data) {
  if (data) SendGround(*data, false);
  // The answer is true whether or not anything was sent, also for null data.
  return true;
}

bool MapView::removeGroundData(int32_t id) {
  IVMapbaseInterface* c = control();
  if (!c) return true;
  CVBundle b;
  b.SetHandle(CVString("groundaddr"), m_groundlayerID);
  // The same key and number that FillGroundBundle wrote for the image, which is how the entry is
  // named for removal.
  b.SetInt(CVString("id"), id);
  c->RemoveGroundData(b);
  c->UpdateLayer(static_cast<int64_t>(m_groundlayerID));
  return true;
}

// ---- conversions ----

KMPoint MapView::scrPtToGeoPoint(Point p) const {
  const int s = KMSDKDeviceInfo::pixelScale();
  IVMapbaseInterface* c = control();
  if (!c) return KMPointMake(kNoPoint, kNoPoint);
  auto pixel = [&](double v) {
    // View points become whole pixels, cut towards zero: 10.6 at scale 2 is 21.2, so 21. NaN
    // becomes 0, and huge values are clamped before the cast.
    const double t = std::trunc(s * v);
    return static_cast<int>(t == t ? std::clamp(t, -2147483648.0, 2147483647.0) : 0.0);
  };
  double out[2] = {0, 0};
  if (!c->ScreenToGeo(_kestu_vi::VPackPoint(pixel(p.x), pixel(p.y)), out)) return KMPointMake(0, 0);
  return KMPointMake(out[0], out[1]);
}

Point MapView::geoPointToScrpt(KMPoint g) const {
  IVMapbaseInterface* c = control();
  float out[2] = {0, 0};
  if (!c || !c->GeoToScreenF(out, g.x, g.y)) return Point{kNoPoint, kNoPoint};
  const int s = KMSDKDeviceInfo::pixelScale();
  // The engine answers in pixels; dividing by the scale gives view points and keeps the fraction.
  return Point{out[0] / s, out[1] / s};
}

// ---- GroundOverlay ----

GroundOverlay::GroundOverlay(const std::shared_ptr<MapView>& view)
    : BaseOverlay(view ? view->overlayHost() : nullptr), view_(view) {}

std::shared_ptr<GroundOverlay> GroundOverlay::initWithMapView(const std::shared_ptr<MapView>& view) {
  auto o = std::make_shared<GroundOverlay>(view);
  // The layer has to exist before data is added, since the bundles carry its handle. The view
  // keeps that handle, not the overlay.
  if (view) view->addGroundlayer();
  return o;
}

GroundOverlay::~GroundOverlay() {
  // Pairs with the layer made in initWithMapView. If the view has gone first there is nothing left
  // to ask, so the step is skipped.
  if (auto v = view_.lock()) v->removeGroundlayer();
}

bool GroundOverlay::addGroundData_isAdd(const std::shared_ptr<GroundData>& data, bool isAdd) {
  auto v = view_.lock();
  return v && v->addGroundData_isAdd(data, isAdd);
}

bool GroundOverlay::updateGroundData(const std::shared_ptr<GroundData>& data) {
  auto v = view_.lock();
  return v && v->updateGroundData(data);
}

bool GroundOverlay::removeGroundData(int32_t id) {
  auto v = view_.lock();
  return v && v->removeGroundData(id);
}
