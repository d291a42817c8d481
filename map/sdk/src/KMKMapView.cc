/*
 * Shows the map engine's picture inside a view and keeps annotation views, callouts and the user's
 * position aligned with it. Touches and engine events arrive through the glue object, which turns
 * them into calls on the application's delegate; camera setters read the engine's current status,
 * change some values and hand it back. Drawn frames and paint notifications lead to onDrawFrame,
 * which places the annotation and overlay views again for the current camera. The flag isMove_ is
 * shared by touches, animations and setters, and pairs each announced region change with its end.
 * The engine's map view may be absent, so the methods check m_mapView before they use it.
 */
#include "map/sdk/src/KMKMapView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "map/sdk/src/view/KMKLocationViews.h"
#include "map/sdk/src/view/KitOverlays.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/dispatch.h"
#include "platform/gl/image.h"
#include "platform/ui/animation.h"
#include "platform/ui/graphics.h"
#include "platform/ui/notifications.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using _kestu_framework::IVMapbaseInterface;
using ui::Point;
using ui::Rect;
using Callback = KMKMapViewDelegate::Callback;
using KCallback = KMKMapViewDelegate::Callback;

namespace {

// A status field equal to this value means "keep what the map has now"; it is compared exactly, so
// it must be copied and not computed.
constexpr float kUnset = KMKMapStatus::kUnset;

// One lock for the set-up of every map view.
std::mutex& CreationLock() {
  static std::mutex m;
  return m;
}

// Pixels per point as a whole number. The engine's centre offsets are in pixels and the view's
// points are not, so this factor stands in every conversion between them.
int Scale() { return static_cast<int>(KMSDKDeviceInfo::retinaScreenScale()); }

// Longitude goes to x and latitude to y, the reverse of the order in which KMKCoordinate is
// filled; ToCoordinate swaps them back. Mixing the two puts the point elsewhere without any error.
KMPoint ToEngine(KMKCoordinate c) { return GeoToMercator(KMPointMake(c.longitude, c.latitude)); }
KMKCoordinate ToCoordinate(KMPoint p) {
  KMPoint g = MercatorToGeo(p);
  return KMKCoordinate{g.y, g.x};
}

// Setters that leave a view as it is when it already shows the value: a
// position that moves nothing on screen repaints nothing.
void SetCenter(ui::View& v, Point p) {
  if (v.center() != p) v.setCenter(p);
}
void SetLayerTransform(ui::View& v, const ui::Transform3D& t) {
  if (!(v.layer().transform == t)) v.setLayerTransform(t);
}

// The kit's positions of a device at rest wander by up to about two metres
// (the noise of the shift into the kit's coordinates, and degrees held in
// 32-bit floats): at the task map's level a quarter of a point on screen.
// A move below one point shows the same picture; one of a point or more is
// shown (at the closest level the wander itself may be).
constexpr double kStillPoints = 1.0;

// The user's view moved to `p`, or left where it is when that is less than
// a point away and `still` (the map under it did not move).
void PlaceUserView(ui::View& v, Point p, bool still) {
  // The distance is measured from where the view is shown, not from the previous fix, so small
  // moves add up: a drift of 0.4 points per fix is held back at 0.4 and 0.8 and shown at 1.2. When
  // the map itself moved, the view is placed exactly.
  if (still && std::hypot(v.center().x - p.x, v.center().y - p.y) < kStillPoints) return;
  SetCenter(v, p);
}

// The user's position as an annotation.
class UserShape : public KMKShape {
 public:
  // Keeps a plain pointer to the map view's own user record and reads it at each call, so a new
  // position shows without a new annotation. The record must outlive this object.
  explicit UserShape(const KMKUserLocation* user) : user_(user) {}
  KMKCoordinate coordinate() const override { return user_->location.coordinate; }
  std::string title() const override { return user_->title; }
  std::string subtitle() const override { return user_->subtitle; }

 private:
  const KMKUserLocation* user_;
};

}  // namespace

// The map glue's callbacks, handed on to the map view.
class KMKMapView::Glue : public MapViewDelegate {
 public:
  // The back pointer does not own the map view. uninitMapView takes the glue off the engine's map
  // view before anything else is torn down, so no callback reaches a half-destroyed owner.
  explicit Glue(KMKMapView* owner) : m_(owner) {}
  using MVCallback = MapViewDelegate::Callback;

  void onDrawFrame() override { m_->onDrawFrame(); }
  // Start and end of an engine animation. A setter that already announced its change has set
  // isMove_, so the start is silent here and only the end is reported; an animation nobody
  // announced gets both calls from here.
  void animationStatus_animate(bool moving, bool animate) override {
    if (moving) {
      if (!m_->isMove_) m_->delegateRegionWillChangeAnimated(animate);
      m_->isMove_ = true;
    } else {
      if (m_->isMove_) m_->delegateRegionDidChangeAnimated(animate);
      m_->isMove_ = false;
    }
  }
  // Answers whether the application takes double taps itself, which is so when its delegate
  // responds to onDoubleClick; the tap then arrives in onProcessDoubleClickSelf.
  bool isProcessDoubleClickSelf() override {
    auto d = m_->delegate();
    return d && d->respondsTo(KCallback::onDoubleClick);
  }
  void onProcessDoubleClickSelf(Point p) override {
    if (auto d = Answering(KCallback::onDoubleClick))
      d->mapview_onDoubleClick(m_, m_->convertPoint_toCoordinateFromView(p, m_));
  }
  // The glue answers yes to every callback except the street-scape click, which it does not
  // handle.
  bool respondsTo(MVCallback c) const override {
    return c != MVCallback::onClickStreetScape;
  }
  void onHeatMapNeedClean(MapView* v) override {
    if (Mine(v)) m_->onHeatMapNeedClean();
  }
  // A tap closes the open callout only while no region change is open, so a touch that belongs to
  // a moving map leaves the callout alone.
  void onSingleTapAtPoint_tapPoint(MapView* v, Point) override {
    if (Mine(v) && !m_->isMove_) m_->clearPaopao();
  }
  void onDoubleTapAtPoint_tapPoint(MapView* v, Point) override { ZoomTap(v); }
  void onTwoFingerTapAtPoint_tapPoint(MapView* v, Point) override { ZoomTap(v); }
  void onLongTouchMapPress(Point p) override {
    if (auto d = Answering(KCallback::onLongClick))
      d->mapview_onLongClick(m_, m_->convertPoint_toCoordinateFromView(p, m_));
  }
  // Assumes a plain tap until onTouchMapMoved says otherwise; onTouchMapEnd reads the flag to tell
  // a drag from a touch that never moved.
  void onTouchMapBegan() override { m_->singleTapOnly_ = true; }
  void onTouchMapMoved() override {
    m_->singleTapOnly_ = false;
    if (!m_->isMove_) {
      // The announcement sets isMove_ before the tracking mode is cancelled. The camera changes
      // made by that cancel therefore fall inside this one open change and are not announced
      // again.
      m_->delegateRegionWillChangeAnimated(false);
      m_->moveToCancelCompass();
    }
    m_->isMove_ = true;
  }
  void onTouchMapEnd() override {
    // A touch that never moved closes an open change too unless an
    // animation runs (its end closes it): otherwise a change announced for
    // an animation that never ran would stay open and the next one would go
    // unannounced.
    const bool animating = m_->m_mapView && m_->m_mapView->controller() && m_->m_mapView->controller()->IsRunning();
    // A drag closes the change whether or not an animation runs. A touch that never moved closes
    // it only when none runs, since the animation's end will then arrive in
    // animationStatus_animate and close it there.
    if (m_->isMove_ && (!m_->singleTapOnly_ || !animating)) {
      m_->delegateRegionDidChangeAnimated(false);
      m_->isMove_ = false;
    }
  }
  // Two-finger gestures open a change as a drag does but leave the user tracking mode as it is;
  // only a one-finger move cancels it.
  void onDoubleTouchMoved() override {
    if (!m_->isMove_) m_->delegateRegionWillChangeAnimated(false);
    m_->isMove_ = true;
  }
  void onDoubleTouchEnd() override {
    if (m_->isMove_) m_->delegateRegionDidChangeAnimated(false);
    m_->isMove_ = false;
  }
  void onClickMapMark_clickGeo(MapView* v, const std::shared_ptr<KMGeoElement>& e) override {
    // The null check on the view is needed beside Mine: without an engine map view, Mine would
    // accept a null argument as its own.
    if (!v || !Mine(v) || !e) return;
    KMKMapPoi poi;
    poi.text = e->text().value_or("");
    poi.pt = ToCoordinate(e->pt());
    if (auto d = Answering(KCallback::onClickedMapPoi)) d->mapView_onClickedMapPoi(m_, poi);
  }
  void onClickMapBlank_clickPoint(MapView* v, Point p) override {
    if (!v || !Mine(v)) return;
    if (auto d = Answering(KCallback::onClickedMapBlank))
      d->mapView_onClickedMapBlank(m_, m_->convertPoint_toCoordinateFromView(p, m_));
  }
  void delegateOnMapStatusDidChanged(MapView* v) override {
    if (!v || !Mine(v)) return;
    if (auto d = Answering(KCallback::mapStatusDidChanged)) d->mapStatusDidChanged(m_);
  }

 private:
  bool Mine(MapView* v) const { return v == m_->m_mapView.get(); }
  // Returns the delegate only if it implements the callback. The shared pointer keeps it alive for
  // the length of the call, even if its owner lets go of it meanwhile.
  std::shared_ptr<KMKMapViewDelegate> Answering(KCallback c) const {
    auto d = m_->delegate();
    return d && d->respondsTo(c) ? d : nullptr;
  }
  // Zoom by double tap or two-finger tap. It closes the callout and opens an animated change but
  // does not end it; the end comes from the glue's animation or touch callbacks. While a change is
  // already open the tap is ignored.
  void ZoomTap(MapView* v) {
    if (!Mine(v) || m_->isMove_) return;
    m_->clearPaopao();
    m_->delegateRegionWillChangeAnimated(true);
    m_->isMove_ = true;
  }
  KMKMapView* m_;
};

// ---- the view ----

KMKMapView::KMKMapView(const Rect& frame)
    : ui::View(frame.size.width <= 0 || frame.size.height <= 0 ? Rect(0, 0, 2, 2) : frame) {
  // The archiver's class table is filled once per process, when the first map view is made, so a
  // map view can be decoded only after that.
  static std::once_flag registered;
  std::call_once(registered, [] {
    pf::KeyedArchiver::registerClass("KMKMapView", [](const pf::Value& fields) -> std::shared_ptr<pf::Archivable> {
      return initWithCoder(fields);
    });
  });
  // An empty or negative frame was replaced by 2 by 2 points above, so the rectangle is read back
  // from the view and not from the argument.
  viewRect_ = this->frame();
  setUserInteractionEnabled(true);
  setMultipleTouchEnabled(true);
  // Must exist before initSubView, which hands it to the engine's map view as delegate.
  glue_ = std::make_shared<Glue>(this);
  initSubView();
}

void KMKMapView::initSubView() {
  {
    // The lock covers only the making of the engine's map view, so two map views are never set up
    // at the same time; the logo and the switches below need no lock.
    std::lock_guard<std::mutex> lock(CreationLock());
    initMapView();
  }
  if (m_mapView && !logoView_) {
    logoView_ = std::make_shared<ui::ImageView>(KitImage("kestumap_logo"));
    logoView_->sizeToFit();
    const ui::Size s = logoView_->frame().size;
    // Bottom left corner: in a map view 480 points high a logo 20 points high gets y 460. setFrame
    // repeats this sum, so a change here belongs there too.
    logoView_->setFrame(Rect(0, m_mapView->frame().size.height - s.height, s.width, s.height));
    m_mapView->addSubview(logoView_);
    m_mapView->bringSubviewToFront(logoView_.get());
  }
  // These go through the setters because each one also writes its switch into the touch view. They
  // must follow initMapView, which creates that view; before it only the local flag would be set.
  setZoomEnabled(true);
  setZoomEnabledWithTap(true);
  setScrollEnabled(true);
  setOverlookEnabled(true);
  setRotateEnabled(true);
  registerNotification();
}

// Creates the engine's map view and wires it up; a second call does nothing. On failure m_mapView
// stays null, and the rest of the class works with that.
void KMKMapView::initMapView() {
  if (m_mapView) return;
  m_mapView = MapView::initWithFrame(
      Rect(0, 0, std::trunc(viewRect_.size.width), std::trunc(viewRect_.size.height)));
  if (!m_mapView) return;
  addSubview(m_mapView);
  m_mapView->setDelegate(glue_);
  tapDectectView_ = m_mapView->tapDectectView();
  viewContainer_ = m_mapView->viewContener();
  // The loops run over copies of the subview lists, because taking a view out of its parent
  // changes the list being walked. A compass view found in the touch view stays.
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>(tapDectectView_->subviews()))
    if (!dynamic_cast<CompassView*>(v.get())) v->removeFromSuperview();
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>(viewContainer_->subviews())) v->removeFromSuperview();
  initOverlays();
  if (!ground_) ground_ = GroundOverlay::initWithMapView(m_mapView);
  mapType_ = KMKMapTypeStandard;
}

// Stores the visible map rectangle as four doubles in the order x, y, width, height, as raw bytes
// (32 in all), and the map type as an integer.
pf::Value KMKMapView::encodeWithCoder() const {
  const KMKMapRect r = visibleMapRect();
  const double parts[4] = {r.origin.x, r.origin.y, r.size.width, r.size.height};
  return pf::Value::dict({{"MapRect", pf::Value::data(parts, sizeof parts)},
                          {"MapType", pf::Value(static_cast<int64_t>(mapType_))}});
}

std::shared_ptr<KMKMapView> KMKMapView::initWithCoder(const pf::Value&) {
  return std::make_shared<KMKMapView>(Rect(0, 0, 0, 0));
}

// Observers go first, so that no notification reaches a view being taken apart. uninitMapView
// comes next because it needs the annotation views still in the table; the views left over are
// then detached from their parents.
KMKMapView::~KMKMapView() {
  unRegisterNotification();
  uninitMapView();
  delegate_.reset();
  annotations_.clear();
  for (auto& [key, v] : annotationViews_) v->removeFromSuperview();
  annotationViews_.clear();
  for (auto& [key, v] : reuseAnnotationViews_) v->removeFromSuperview();
  reuseAnnotationViews_.clear();
  for (auto& [key, v] : overlayViews_) v->removeFromSuperview();
  overlayViews_.clear();
  overlays_.clear();
  if (circleView_) circleView_->removeFromSuperview();
  if (locationView_) locationView_->removeFromSuperview();
  if (cellphone_) cellphone_->removeFromSuperview();
}

// Takes the engine side apart in a fixed order: callbacks off, control paused, GL objects
// released, overlays removed, and the map view deleted last. Control looks the engine control up
// through m_mapView, so nothing that needs the control may come after the reset.
void KMKMapView::uninitMapView() {
  if (!m_mapView) return;
  m_mapView->setDelegate(nullptr);
  if (m_mapView->superview() == this) {
    if (IVMapbaseInterface* c = Control()) {
      c->OnPause();
      // The view's own context is current while the control lets go of its GL objects.
      if (m_mapView->context() && m_mapView->context()->makeCurrent()) {
        c->ReleaseGLResources();
        platform::gl::GLContext::clearCurrent();
      }
    }
    m_mapView->removeFromSuperview();
  }
  if (compass_) m_mapView->removeOverLay(compass_);
  compass_.reset();
  compassExists_ = false;
  if (logoView_) logoView_->removeFromSuperview();
  logoView_.reset();
  for (auto& [key, v] : annotationViews_) {
    if (!dynamic_cast<CompassView*>(v.get())) v->removeFromSuperview();
    if (v->isSelected() && v->paopaoView()) {
      v->paopaoView()->removeFromSuperview();
      paopaoShown_ = false;
    }
  }
  // The overlays and the ground layer were built on this map view, so they are let go before it is
  // deleted.
  uninitOverlays();
  ground_.reset();
  m_mapView->deleteMapView();
  m_mapView.reset();
}

// The outer frame may lie anywhere in its parent; the engine's map view always starts at 0, 0
// inside it and takes only the size. The logo is then moved to the new bottom edge and brought
// above the map view, which was just added again.
void KMKMapView::setFrame(const Rect& frame) {
  ui::View::setFrame(frame);
  viewRect_ = frame;
  adjustMapWindowWithFrame(Rect(0, 0, frame.size.width, frame.size.height));
  if (logoView_ && m_mapView) {
    const ui::Size s = logoView_->frame().size;
    logoView_->setFrame(Rect(0, m_mapView->frame().size.height - s.height, s.width, s.height));
    m_mapView->bringSubviewToFront(logoView_.get());
  }
}

// Takes the map view out of this view, adds it again and gives it the new frame. Returns false
// when there is no map view.
bool KMKMapView::adjustMapWindowWithFrame(const Rect& frame) {
  if (!m_mapView) return false;
  auto keep = m_mapView;
  keep->removeFromSuperview();
  addSubview(keep);
  keep->setFrame(frame);
  return true;
}

// Once the view is in a window, the map view takes the size of its bounds. Leaving a window, when
// window() is null, changes nothing.
void KMKMapView::didMoveToWindow() {
  if (window() && m_mapView) m_mapView->setFrame(Rect(0, 0, bounds().size.width, bounds().size.height));
}

// Looked up at each use instead of being kept, so there is no pointer here that could outlive the
// map view. Null without a map view, and callers check for it.
IVMapbaseInterface* KMKMapView::Control() const {
  return m_mapView ? KMMapViewManager::sharedInstance().getCMapControlWithMapView(m_mapView) : nullptr;
}

// Without a map view this is an all-zero status, so the getters built on it answer 0 instead of
// failing.
KMMapStatus KMKMapView::Status() const { return m_mapView ? m_mapView->getMapStatus() : KMMapStatus{}; }
KMMapStatus KMKMapView::getIntenalMapStatus() const { return Status(); }

void KMKMapView::viewWillAppear() {
  KMMapViewManager::sharedInstance().drawStart();
  if (IVMapbaseInterface* c = Control()) c->OnResume();
  // The status saved at the last disappearance comes back; an appearance
  // with no disappearance since the last one keeps the camera as it is.
  if (status_.fLevel > 0.01) {
    // appeared_ tells a return from a repeated appearance. After a disappearance the saved camera
    // is put back; for two appearances in a row status_ is older than what the user sees and is
    // not applied.
    if (m_mapView && !appeared_) m_mapView->setMapStatus(status_);
  } else {
    // A level of 0.01 or less means no status has been saved. The default camera is written only
    // to status_, and the map keeps its own; a later disappearance overwrites it with the real
    // one.
    status_ = KMMapStatus{};
    status_.fLevel = 11.0;
    status_.ptCenter = KMPointMake(12958162, 4825907);
  }
  // The compass is made at the first appearance. Later disappearances only hide it, and
  // uninitMapView releases it and clears compassExists_.
  if (m_mapView && !compassExists_) {
    compass_ = CompassOverlay::initWithMapView(m_mapView->overlayHost());
    compass_->show(false);
    m_mapView->addOverLay(compass_);
    compassExists_ = true;
  }
  if (compass_) compass_->showCompassView(true);
  if (scaleBar_) {
    scaleBar_->setMapScaleShow(true);
    scaleBar_->setAlpha(1.0);
    scaleBar_->setHidden(false);
  }
  setMapType(mapType_);
  if (m_mapView) {
    tapDectectView_ = m_mapView->tapDectectView();
    viewContainer_ = m_mapView->viewContener();
  }
  // viewWillDisappear took the heading view out of the touch view without destroying it, so it is
  // added back here.
  if (cellphone_ && tapDectectView_) tapDectectView_->addSubview(cellphone_);
  if (IVMapbaseInterface* c = Control()) c->SendUsageReport();
  appeared_ = true;
}

// Pauses the engine, saves the camera for the next appearance and drops the views of the user's
// position. updateLocationPosition makes the circle and the location view again when they are next
// needed.
void KMKMapView::viewWillDisappear() {
  if (IVMapbaseInterface* c = Control()) c->OnPause();
  if (cellphone_) cellphone_->removeFromSuperview();
  if (circleView_ && circleView_->superview() == tapDectectView_.get()) circleView_->removeFromSuperview();
  circleView_.reset();
  if (locationView_) {
    locationView_->removeFromSuperview();
    // Deselecting finds the view through the annotation table, so it must come before the erase;
    // the other way round, an open callout would stay on screen.
    if (locationView_->isSelected()) deselectAnnotation_animated(userShape_, false);
    annotationViews_.erase(userShape_.get());
    locationView_.reset();
  }
  // Together with appeared_ set to false this arms the restore in viewWillAppear.
  status_ = Status();
  appeared_ = false;
  if (compass_) compass_->showCompassView(false);
  if (scaleBar_) {
    scaleBar_->setMapScaleShow(false);
    scaleBar_->setAlpha(0.0);
    scaleBar_->setHidden(true);
  }
}

// staticMapType_ is the type last applied and mapType_ the one wanted; a repeated type returns
// early and touches neither layer. Traffic and satellite are two independent layers: the combined
// type turns both on, and the standard type turns both off.
void KMKMapView::setMapType(uint64_t type) {
  if (type == staticMapType_) return;
  staticMapType_ = type;
  mapType_ = type;
  const bool traffic = type == KMKMapTypeTrafficOn || type == KMKMapTypeTrafficAndSatellite;
  const bool satellite = type == KMKMapTypeSatellite || type == KMKMapTypeTrafficAndSatellite;
  if (m_mapView) {
    m_mapView->showTraffic(traffic);
    m_mapView->showSatellite(satellite);
  }
  KMMapViewManager::sharedInstance().drawStart();
}

// The bar is created when it is first switched on, and only if there is a map view; switching it
// off before that creates nothing. Afterwards it is only shown and hidden, so it keeps the
// position it was given.
void KMKMapView::setShowMapScaleBar(bool on) {
  if (on) {
    if (!scaleBar_ && m_mapView) {
      // Twenty points high with its lower edge 40 points above the bottom: in a view 480 points
      // high y is 480 - 20 - 40 = 420.
      scaleBar_ = BaseMapScaleView::initWithFrame_andMapView(Rect(5.0, viewRect_.size.height - 20.0 - 40.0, 50.0, 20.0),
                                                             m_mapView->overlayHost());
      m_mapView->addSubview(scaleBar_);
      scaleBar_->setMapScaleShow(false);
      scaleBar_->setAlpha(0.0);
      scaleBar_->setHidden(true);
    }
    if (!scaleBar_) return;
    scaleBar_->setMapScaleShow(true);
    scaleBar_->setAlpha(1.0);
    scaleBar_->setHidden(false);
  } else if (scaleBar_) {
    scaleBar_->setMapScaleShow(false);
    scaleBar_->setAlpha(0.0);
    scaleBar_->setHidden(true);
  }
}

// Answers what is on screen now, so it is false after viewWillDisappear too, since that hides the
// bar.
bool KMKMapView::showMapScaleBar() const { return scaleBar_ && !scaleBar_->isHidden(); }

// Moves the bar and keeps its size. Before the bar exists the position is dropped, not remembered,
// so the bar has to be switched on first.
void KMKMapView::setMapScaleBarPosition(Point p) {
  if (!scaleBar_) return;
  const ui::Size s = scaleBar_->frame().size;
  scaleBar_->setFrame(Rect(p.x, p.y, s.width, s.height));
}

Point KMKMapView::mapScaleBarPosition() const { return scaleBar_ ? scaleBar_->frame().origin : Point{0, 0}; }

void KMKMapView::setCompassPosition(Point p) {
  if (compass_) compass_->setCompassPosition(p);
}
Point KMKMapView::compassPosition() const { return compass_ ? compass_->getCompassPosition() : Point{0, 0}; }

// Builds the picture in two layers: the map's pixels read from GL, then the views over it. If the
// frame cannot be drawn or read, the result still holds the views.
ui::ImagePtr KMKMapView::takeSnapshot() {
  const int w = static_cast<int>(frame().size.width), h = static_cast<int>(frame().size.height);
  const int s = std::max(1, static_cast<int>(ui::Screen::scale()));
  ui::ImagePtr gl;
  // The current frame drawn now and read back before it is presented.
  if (m_mapView && m_mapView->drawCurrentFrame()) {
    // The read is in pixels while the view is in points: 320 by 480 points at scale 2 are 640 by
    // 960 pixels. The image carries the scale, so drawing it into the point-sized context below
    // fits exactly.
    platform::gl::RGBAImage pixels = platform::gl::readPixels(0, 0, s * w, s * h);
    if (!pixels.empty()) gl = ui::Image::fromRGBA(pixels.width, pixels.height, std::move(pixels.pixels), false, s);
  }
  ui::ImageContext image(ui::Size{static_cast<double>(w), static_cast<double>(h)}, false, s);
  if (gl) image.context().drawImage(*gl, Rect(0, 0, w, h));
  if (m_mapView) {
    // Everything the map view shows over the GL picture: the container,
    // the touch view with the annotation views, the logo and the scale bar.
    // The GL view itself is left out; its last presented picture is older
    // than the one just drawn.
    const auto& glView = m_mapView->eaglmapview();
    // The GL view's hidden state is remembered and put back after rendering, so a view that was
    // already hidden stays hidden.
    const bool glHidden = glView && glView->isHidden();
    if (glView) glView->setHidden(true);
    ui::renderView(*m_mapView, image.context());
    if (glView) glView->setHidden(glHidden);
  }
  return image.image();
}

// Asks for a placement pass through the notification centre. The sender is passed as its ui::View
// part because the observer compares that address, which lets every other map view ignore the
// message. The view must be held by a shared pointer, as shared_from_this requires.
void KMKMapView::updateMap() {
  KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(
      KMKNotificationMainMapPaint, std::static_pointer_cast<ui::View>(shared_from_this()));
}

void KMKMapView::onDrawFrame() {
  checkAnnotationViews();
  checkOverlayViews();
}

ui::ImagePtr KMKMapView::KitImage(const std::string& name) const { return BundleUtil::getImageSource(name); }

void KMKMapView::registerNotification() {
  if (notificationsRegistered_) return;
  notificationsRegistered_ = true;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  auto on = [&](const char* name, std::function<void(const pf::Notification&)> fn) {
    observations_.push_back(center->addObserverForName(name, nullptr, std::move(fn)));
  };
  // This must stay the first observation stored: it is the only one made on the platform's centre,
  // and unRegisterNotification tells the two centres apart by index 0.
  observations_.push_back(pf::NotificationCenter::defaultCenter()->addObserverForName(
      ui::DeviceOrientationDidChangeNotification, nullptr, [this](const pf::Notification&) {
        viewRect_ = frame();
        adjustMapWindowWithFrame(Rect(0, 0, viewRect_.size.width, viewRect_.size.height));
      }));
  on(KMKNotificationMainMapPaint, [this](const pf::Notification& n) {
    if (n.sender != static_cast<const void*>(static_cast<ui::View*>(this))) return;
    // On the main thread, waiting (inline when posted there).
    pf::DispatchQueue::mainQueue()->sync([this] { onDrawFrame(); });
  });
  on(KMKNotificationClearPaopao, [this](const pf::Notification&) { clearPaopao(); });
  on(KMKNotificationUptateAnnotationCoordinate, [this](const pf::Notification& n) { OnCoordinateNotification(n); });
  on(KMKNotificationSelectAnnotationView, [this](const pf::Notification& n) { OnSelectNotification(n); });
  on(KMKNotificationClickCompass, [this](const pf::Notification&) { onClickCompass(); });
  on(KMKGroundOverlayUpdate, [this](const pf::Notification& n) { updateGround(n); });
  on(KMKNotificationHeatMapUpdate, [this](const pf::Notification& n) { updateHeatMapLayer(n); });
}

// Removes each observation from the centre it was made on: index 0 from the platform's, the others
// from the kit's. The flag makes a second call harmless, and registration can follow again.
void KMKMapView::unRegisterNotification() {
  if (!notificationsRegistered_) return;
  notificationsRegistered_ = false;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  for (size_t i = 0; i < observations_.size(); ++i)
    (i == 0 ? pf::NotificationCenter::defaultCenter() : center)->removeObserver(observations_[i]);
  observations_.clear();
}

// ---- camera ----

std::shared_ptr<KMKMapStatus> KMKMapView::getMapStatus() const {
  const KMMapStatus s = Status();
  auto st = std::make_shared<KMKMapStatus>();
  st->fLevel = static_cast<float>(s.fLevel);
  st->fRotation = static_cast<float>(s.fRotation);
  st->fOverlooking = static_cast<float>(s.fOverlooking);
  st->targetGeoPt = ToCoordinate(s.ptCenter);
  const ui::Size f = m_mapView ? m_mapView->frame().size : ui::Size{};
  const float sc = static_cast<float>(Scale());
  // Offsets are pixels from the middle with y pointing up, and the result is in points with y
  // pointing down. With a 320 by 480 map view at scale 2, offsets of 40 and 40 give x 160 + 20 =
  // 180 and y 240 - 20 = 220.
  st->targetScreenPt = Point{f.width / 2 + static_cast<float>(s.centerXoffset) / sc,
                             f.height / 2 - static_cast<float>(s.centerYoffset) / sc};
  return st;
}

// Starts from the current status and overwrites only the fields that are set, so a caller can
// change one value and leave the others. Without a status nothing happens.
void KMKMapView::setMapStatus_withAnimation_withAnimationTime(const std::shared_ptr<KMKMapStatus>& st, bool animate,
                                                              int32_t ms) {
  if (!st) return;
  KMMapStatus s = Status();
  // Two clamps in turn: the requested level first goes into the kit's range, then any level, also
  // one kept from the map, goes into this view's own limits.
  if (st->fLevel != kUnset) s.fLevel = std::clamp(st->fLevel, kMinZoomLevel, kMaxZoomLevel);
  s.fLevel = std::clamp(static_cast<float>(s.fLevel), minZoomLevel_, maxZoomLevel_);
  if (st->fRotation != kUnset) {
    // A floating remainder: any finite value ends in [0, 360).
    float r = std::fmod(st->fRotation, 360.0f);
    // fmod keeps the sign: -90 stays -90 and becomes 270 here, while 450 has already become 90. A
    // tiny negative value plus 360 can round to exactly 360 in a float, which the next line turns
    // into 0. The result is also written back into the caller's object.
    if (r < 0) r += 360.0f;
    if (r >= 360.0f) r = 0;
    st->fRotation = r;
    s.fRotation = r;
  }
  if (st->fOverlooking != kUnset) s.fOverlooking = std::clamp(st->fOverlooking, -45.0f, 0.0f);
  if (st->targetGeoPt.latitude != kUnset && st->targetGeoPt.longitude != kUnset) s.ptCenter = ToEngine(st->targetGeoPt);
  const Point p = st->targetScreenPt;
  const ui::Size f = m_mapView ? m_mapView->frame().size : ui::Size{};
  // The screen point is used only when both parts are set and it lies inside the map view; an x of
  // exactly 0 counts as not given.
  if (p.x != kUnset && p.y != kUnset && p.x >= 0 && p.y >= 0 && p.x != 0 && p.x <= f.width && p.y <= f.height) {
    const int sc = Scale();
    // Turns the point into whole points from the middle and then into pixels, with y upwards. For
    // (200, 100) in a 320 by 480 view at scale 2 this gives 2 x 40 = 80 and -2 x -140 = 280.
    s.centerXoffset = sc * std::trunc(p.x - f.width / 2);
    s.centerYoffset = -sc * std::trunc(p.y - f.height / 2);
    centerPixelX_ = static_cast<float>(p.x);
    centerPixelY_ = static_cast<float>(p.y);
  }
  if (m_mapView) m_mapView->setMapStatus_withAnimation_withAnimationTime(s, animate, ms);
}

float KMKMapView::zoomLevel() const { return static_cast<float>(Status().fLevel); }

// Animates to a level with everything else as it is. It neither clamps nor announces, so callers
// must have done both.
void KMKMapView::ApplyLevel(float level) {
  KMMapStatus s = Status();
  s.fLevel = level;
  if (m_mapView) m_mapView->setMapStatus_withAnimation(s, true);
}

// Values that are not finite are ignored and others are clamped to the view's limits. A level
// equal to the current one returns before the announcement, so no region change is opened for an
// animation that would move nothing.
void KMKMapView::setZoomLevel(float level) {
  if (!std::isfinite(level)) return;
  const float z = std::clamp(level, minZoomLevel_, maxZoomLevel_);
  if (z == zoomLevel()) return;
  delegateRegionWillChangeAnimated(true);
  ApplyLevel(z);
}

void KMKMapView::setMinZoomLevel(float level) {
  const float v = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
  // A minimum below the present one or above the maximum is refused, and the engine is given the
  // present one again. So this setter can only raise the limit: with 5 to 18 in force 8 is taken,
  // and a later 6 is refused.
  if (v < minZoomLevel_ || v > maxZoomLevel_) {
    if (m_mapView) m_mapView->setMinZoomLevel(minZoomLevel_);
    return;
  }
  minZoomLevel_ = v;
  if (m_mapView) m_mapView->setMinZoomLevel(v);
  // A camera already below the new minimum is moved up to it; from level 6 with a minimum of 8 it
  // animates to 8. Other cameras stay where they are.
  if (zoomLevel() < v) {
    delegateRegionWillChangeAnimated(true);
    ApplyLevel(v);
    KMMapViewManager::sharedInstance().drawStart();
  }
}

// The mirror of setMinZoomLevel: the maximum can only come down, never below the minimum, and a
// camera above it is animated down to it.
void KMKMapView::setMaxZoomLevel(float level) {
  const float v = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
  if (v < minZoomLevel_ || v > maxZoomLevel_) {
    if (m_mapView) m_mapView->setMaxZoomLevel(maxZoomLevel_);
    return;
  }
  maxZoomLevel_ = v;
  if (m_mapView) m_mapView->setMaxZoomLevel(v);
  if (zoomLevel() > v) {
    delegateRegionWillChangeAnimated(true);
    ApplyLevel(v);
    KMMapViewManager::sharedInstance().drawStart();
  }
}

// Announces the change first, because the engine starts to move inside the call. The result is the
// map view's own answer.
bool KMKMapView::zoomIn() {
  if (!m_mapView) return false;
  delegateRegionWillChangeAnimated(true);
  return m_mapView->zoomIn();
}

bool KMKMapView::zoomOut() {
  if (!m_mapView) return false;
  delegateRegionWillChangeAnimated(true);
  return m_mapView->zoomOut();
}

int32_t KMKMapView::rotation() const { return static_cast<int32_t>(Status().fRotation); }

void KMKMapView::setRotation(int32_t degrees) {
  KMMapStatus s = Status();
  // The whole degrees are compared with the engine's fractional value: at 30.4 degrees rotation()
  // reports 30, yet setting 30 is still a change and is carried out.
  if (degrees == s.fRotation) return;
  delegateRegionWillChangeAnimated(true);
  s.fRotation = degrees;
  if (m_mapView) m_mapView->setMapStatus_withAnimation(s, true);
}

int32_t KMKMapView::overlooking() const { return static_cast<int32_t>(Status().fOverlooking); }

void KMKMapView::setOverlooking(int32_t degrees) {
  // A tilt outside -45 to 0 is ignored here, whereas setMapStatus_withAnimation_withAnimationTime
  // clamps it into that range.
  if (degrees < -45 || degrees > 0) return;
  KMMapStatus s = Status();
  if (degrees == s.fOverlooking) return;
  delegateRegionWillChangeAnimated(true);
  s.fOverlooking = degrees;
  if (m_mapView) m_mapView->setMapStatus_withAnimation(s, true);
}

KMKCoordinate KMKMapView::centerCoordinate() const { return ToCoordinate(Status().ptCenter); }

// Compares in map units after the projection, so a coordinate that lands on the current centre
// causes no announcement. A move without animation has no animation end to close the change, so it
// is closed here at once.
void KMKMapView::setCenterCoordinate_animated(KMKCoordinate c, bool animate) {
  if (!std::isfinite(c.latitude) || !std::isfinite(c.longitude)) return;
  const KMPoint p = ToEngine(c);
  KMMapStatus s = Status();
  if (p.x == s.ptCenter.x && p.y == s.ptCenter.y) return;
  delegateRegionWillChangeAnimated(animate);
  s.ptCenter = p;
  if (m_mapView) m_mapView->setMapStatus_withAnimation(s, animate);
  if (!animate) delegateRegionDidChangeAnimated(false);
}

// Chooses the screen point, in points, at which the map's centre is shown. Points outside the map
// view are ignored, edges included as valid. The point is also remembered for
// setChangeWithTouchPointCenterEnabled, which returns to it.
void KMKMapView::setMapCenterToScreenPt(Point p) {
  const ui::Size f = m_mapView ? m_mapView->frame().size : ui::Size{};
  if (p.x < 0 || p.x > f.width || p.y < 0 || p.y > f.height) return;
  KMMapStatus s = Status();
  const int sc = Scale();
  s.centerXoffset = sc * std::trunc(p.x - f.width / 2);
  s.centerYoffset = -sc * std::trunc(p.y - f.height / 2);
  centerPixelX_ = static_cast<float>(p.x);
  centerPixelY_ = static_cast<float>(p.y);
  if (m_mapView) m_mapView->setMapStatus(s);
}

void KMKMapView::setChangeWithTouchPointCenterEnabled(bool on) {
  if (on == changeWithTouchPointCenter_) return;
  changeWithTouchPointCenter_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enableChangeWithTouchPointCenter = on;
  if (on || centerPtReverted_) return;
  const ui::Size f = m_mapView ? m_mapView->frame().size : ui::Size{};
  // Goes back to the last screen point chosen for the centre, or to the middle of the map view if
  // none was chosen.
  const Point q = centerPixelX_ != kUnset && centerPixelY_ != kUnset ? Point{centerPixelX_, centerPixelY_}
                                                                     : Point{f.width / 2, f.height / 2};
  if (m_mapView) {
    KMMapStatus s = Status();
    // The place now under that screen point becomes the map's centre, and the centre is then shown
    // at that same point, so the picture does not jump. The place has to be read before any status
    // is set, while the old camera still applies.
    s.ptCenter = m_mapView->scrPtToGeoPoint(q);
    m_mapView->setMapStatus(s);
  }
  setMapCenterToScreenPt(q);
  centerPtReverted_ = true;
}

KMKMapRect KMKMapView::visibleMapRect() const {
  const KMRect b = m_mapView ? m_mapView->getMapBound() : KMRect{};
  return KMKEngineRectToMapRect(_kestu_vi::CVRect(static_cast<int32_t>(b.left), static_cast<int32_t>(b.top),
                                                  static_cast<int32_t>(b.right), static_cast<int32_t>(b.bottom)));
}

KMKCoordinateRegion KMKMapView::region() const { return KMKCoordinateRegionForMapRectCenter(visibleMapRect()); }

void KMKMapView::setRegion_animated(const KMKCoordinateRegion& r, bool animate) {
  // The corners are found in degrees and projected afterwards: a centre longitude of 116.4 with a
  // span of 0.2 reaches from 116.3 to 116.5. KMRectMake below takes west, east, south, north in
  // that order.
  const KMPoint sw = GeoToMercator(KMPointMake(r.center.longitude - r.span.longitudeDelta / 2,
                                               r.center.latitude - r.span.latitudeDelta / 2));
  const KMPoint ne = GeoToMercator(KMPointMake(r.center.longitude + r.span.longitudeDelta / 2,
                                               r.center.latitude + r.span.latitudeDelta / 2));
  delegateRegionWillChangeAnimated(animate);
  if (m_mapView)
    m_mapView->zoomToBound_withAnimation(KMRectMake(static_cast<int64_t>(sw.x), static_cast<int64_t>(ne.x),
                                                    static_cast<int64_t>(sw.y), static_cast<int64_t>(ne.y)),
                                         animate);
  if (!animate) delegateRegionDidChangeAnimated(false);
}

void KMKMapView::setVisibleMapRect_animated(const KMKMapRect& m, bool animate) {
  const KMKCoordinateRegion g = KMKCoordinateRegionForMapRectCenter(m);
  // Opened here before the region setter runs, so the setter's own announcement is silent. Without
  // animation the setter also closes the change, and the last line then finds nothing open: the
  // delegate gets one pair of calls in total.
  delegateRegionWillChangeAnimated(animate);
  setRegion_animated(g, animate);
  if (!animate) delegateRegionDidChangeAnimated(false);
}

void KMKMapView::setVisibleMapRect_edgePadding_animated(const KMKMapRect& m, KMKEdgeInsets insets, bool animate) {
  setVisibleMapRect_animated(mapRectThatFits_edgePadding(m, insets), animate);
}

// Only the span comes from the fitted rectangle; the centre is put back to the one asked for.
KMKCoordinateRegion KMKMapView::regionThatFits(const KMKCoordinateRegion& r) const {
  KMKCoordinateRegion fitted = KMKCoordinateRegionForMapRect(mapRectThatFits(KMKCoordinateRegionToMapRect(r)));
  fitted.center = r.center;
  return fitted;
}

// Grows a map rectangle to the shape of this view's frame at a whole power of two, keeping its
// middle. A 1000 by 600 rectangle in a 320 by 480 view without insets needs 2 and 1 halvings; the
// larger gives a factor of 4 and a result of 1280 by 1920. Insets reduce only the room the
// rectangle must fit into, not the size of the result. An inverted rectangle comes back unchanged.
KMKMapRect KMKMapView::mapRectThatFits_edgePadding(const KMKMapRect& m, KMKEdgeInsets insets) const {
  const _kestu_vi::CVRect e = KMKMapRectToEngineBound(m);
  const int64_t left = e.left, top = e.top, right = e.right, bottom = e.bottom;
  if (right < left || bottom > top) return m;
  const int64_t mw = std::llabs(right - left), mh = std::llabs(bottom - top);
  const Rect f = frame();
  const int64_t aw = static_cast<int64_t>(f.size.width - insets.left - insets.right);
  const int64_t ah = static_cast<int64_t>(f.size.height - insets.top - insets.bottom);
  auto halvings = [](int64_t v, int64_t avail) {
    int n = 0;
    // Needed for insets larger than the frame: halving ends at 0, which is never below a negative
    // width, so the loop would not finish. With a width of 0 it ends when v reaches 0.
    if (avail < 0) return 0;
    while (v > avail) {
      v >>= 1;
      ++n;
    }
    return n;
  };
  const int n = std::max(halvings(mw, aw), halvings(mh, ah));
  // 64 bits: k x width stays exact for every n the world allows.
  const int64_t k = int64_t{1} << std::min(n, 40);
  const int64_t cx = (left + right) / 2, cy = (top + bottom) / 2;
  const int64_t hw = k * static_cast<int64_t>(f.size.width) / 2, hh = k * static_cast<int64_t>(f.size.height) / 2;
  // The sums are made in 64 bits but the engine's rectangle holds 32, so an edge beyond that range
  // stops at its limit instead of wrapping round.
  auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return KMKEngineRectToMapRect(_kestu_vi::CVRect(clamp32(cx - hw), clamp32(cy + hh), clamp32(cx + hw), clamp32(cy - hh)));
}

// Engine conversions take points of this view, so a point of another view is converted first.
// Without a map view the coordinate is that of map point 0, 0.
KMKCoordinate KMKMapView::convertPoint_toCoordinateFromView(Point p, const ui::View* v) const {
  const Point q = v != this ? convertPoint_fromView(p, v) : p;
  return ToCoordinate(m_mapView ? m_mapView->scrPtToGeoPoint(q) : KMPointMake(0, 0));
}

Point KMKMapView::convertCoordinate_toPointToView(KMKCoordinate c, const ui::View* v) const {
  const Point p = m_mapView ? m_mapView->geoPointToScrpt(ToEngine(c)) : Point{0, 0};
  return v != this ? convertPoint_toView(p, v) : p;
}

KMKMapRect KMKMapView::convertRect_toMapRectFromView(const Rect& r, const ui::View* v) const {
  const Rect q = v != this ? convertRect_fromView(r, v) : r;
  if (!m_mapView) return KMKEngineRectToMapRect(_kestu_vi::CVRect(0, 0, 0, 0));
  // The origin and the opposite corner are converted separately, then cut to whole map units for
  // the engine's rectangle.
  const KMPoint a = m_mapView->scrPtToGeoPoint(q.origin);
  const KMPoint b = m_mapView->scrPtToGeoPoint(Point{q.origin.x + q.size.width, q.origin.y + q.size.height});
  return KMKEngineRectToMapRect(_kestu_vi::CVRect(static_cast<int32_t>(a.x), static_cast<int32_t>(a.y),
                                                  static_cast<int32_t>(b.x), static_cast<int32_t>(b.y)));
}

// Projects two corners from each of the rectangle's two engine forms and returns the box round all
// four points, so a turned or tilted map still gives an upright rectangle.
Rect KMKMapView::convertMapRect_toRectToView(const KMKMapRect& m, const ui::View* v) const {
  const _kestu_vi::CVRect down = KMKMapRectToEngineBound(m), up = KMKMapRectToEngineRect(m);
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const _kestu_vi::CVRect* r : {&down, &up})
    for (KMPoint corner : {KMPointMake(r->left, r->top), KMPointMake(r->right, r->bottom)}) {
      const Point p = m_mapView ? m_mapView->geoPointToScrpt(corner) : Point{0, 0};
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
  Rect box(minX, minY, maxX - minX, maxY - minY);
  // A side of zero is widened to one point so that the view conversion gets a box that is not
  // empty, and it is set back to zero afterwards.
  const bool zeroW = box.size.width == 0, zeroH = box.size.height == 0;
  if (zeroW) box.size.width = 1;
  if (zeroH) box.size.height = 1;
  Rect out = v != this ? convertRect_toView(box, v) : box;
  if (zeroW) out.size.width = 0;
  if (zeroH) out.size.height = 0;
  return out;
}

KMKCoordinateRegion KMKMapView::convertRect_toRegionFromView(const Rect& r, const ui::View* v) const {
  return KMKCoordinateRegionForMapRect(convertRect_toMapRectFromView(r, v));
}

Rect KMKMapView::convertRegion_toRectToView(const KMKCoordinateRegion& g, const ui::View* v) const {
  return convertMapRect_toRectToView(KMKCoordinateRegionToMapRect(g), v);
}

// ---- events ----

void KMKMapView::delegateRegionWillChangeAnimated(bool animate) {
  // Opens a region change. The delegate hears of it only if none is open, and isMove_ is set even
  // without a delegate, so a delegate attached during the change is still told its end.
  auto d = delegate();
  if (d && d->respondsTo(Callback::regionWillChangeAnimated) && !isMove_) d->mapView_regionWillChangeAnimated(this, animate);
  isMove_ = true;
}

void KMKMapView::delegateRegionDidChangeAnimated(bool animate) {
  // Closes the change: the delegate is told only if one was open, so extra calls from several
  // sources do no harm.
  auto d = delegate();
  if (d && d->respondsTo(Callback::regionDidChangeAnimated) && isMove_) d->mapView_regionDidChangeAnimated(this, animate);
  isMove_ = false;
}

void KMKMapView::setZoomEnabled(bool on) {
  // The flag is kept in this view as well as in the touch view, which is the one that acts on it;
  // the four setters below work the same way.
  zoomEnabled_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enableZoom = on;
}
void KMKMapView::setZoomEnabledWithTap(bool on) {
  zoomEnabledWithTap_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enableZoomWithTap = on;
}
void KMKMapView::setOverlookEnabled(bool on) {
  overlookEnabled_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enterLookOverEnable = on;
}
void KMKMapView::setRotateEnabled(bool on) {
  rotateEnabled_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enterRotateEnable = on;
}
void KMKMapView::setScrollEnabled(bool on) {
  moveEnabled_ = on;
  if (m_mapView) m_mapView->tapDectectView()->enterMoveEnable = on;
}

// ---- annotations ----

std::string KMKMapView::AnnotationKey(const KMKShape* a) {
  // The hash is cut to 32 bits and written as text, "0" for no annotation. It serves as a reuse
  // identifier; the table of views is keyed by the annotation's address instead.
  return std::to_string(static_cast<int32_t>(a ? a->hash() : 0));
}

// The point is written even when the annotation is off screen, and callers here use it for placing
// the view and ignore the answer.
bool KMKMapView::isAnnotationViewInScreen_center(const KMKShape& a, Point* p) const {
  *p = convertCoordinate_toPointToView(a.coordinate(), m_mapView.get());
  return m_mapView && m_mapView->bounds().contains(*p);
}

// Asks for another frame, which ends in checkAnnotationViews: that is where views of newly added
// annotations are made and placed.
void KMKMapView::KeepDrawing() {
  if (m_mapView) m_mapView->setDrawFlag(true);
  KMMapViewManager::sharedInstance().drawStart();
}

std::shared_ptr<KMKAnnotationView> KMKMapView::MakeView(const std::shared_ptr<KMKShape>& a) {
  std::shared_ptr<KMKAnnotationView> v;
  auto d = delegate();
  // The application's own view comes first; without one a red pin is used.
  if (d && d->respondsTo(Callback::viewForAnnotation)) v = d->mapView_viewForAnnotation(this, a);
  if (!v) {
    v = std::make_shared<KMKAnnotationView>(a, AnnotationKey(a.get()));
    v->setImage(KitImage("pin_red"));
    // Raises the pin by half its height so that its lower edge, not its middle, sits on the
    // coordinate: a pin 40 points high is first centred on the point and then moved up by 20.
    v->setCenterOffset(Point{0, -v->frame().size.height / 2});
  }
  v->internal().mapView = m_mapView;
  annotationViews_[a.get()] = v;
  if (tapDectectView_) {
    // The view goes in at its annotation's place in the list, so annotations added later lie above
    // earlier ones. The annotation must therefore be in the list before its view is made.
    const auto at = std::find(annotations_.begin(), annotations_.end(), a);
    tapDectectView_->insertSubview_atIndex(v, static_cast<size_t>(at - annotations_.begin()));
  }
  return v;
}

static bool Dragging(const KMKAnnotationView& v) {
  // Relies on the order of the drag state values, from starting to canceling. While a view is
  // dragged the finger decides its place, so callers do not move it back to its coordinate.
  return v.dragState() >= KMKAnnotationViewDragStateStarting && v.dragState() <= KMKAnnotationViewDragStateCanceling;
}

// Adds one annotation and makes its view at once, without waiting for a frame. Only a view made
// here is reported to the delegate.
void KMKMapView::addAnnotation(const std::shared_ptr<KMKShape>& a) {
  if (!a) return;
  annotations_.push_back(a);
  Point p;
  isAnnotationViewInScreen_center(*a, &p);
  std::shared_ptr<KMKAnnotationView> made;
  std::shared_ptr<KMKAnnotationView> v = viewForAnnotation(a);
  if (!v) v = made = MakeView(a);
  // The frame has to be final before DropPin, which reads it as the place where the fall ends.
  if (!Dragging(*v)) setAnnotationViewFrame_center(v, p);
  auto d = delegate();
  if (made && d && d->respondsTo(Callback::didAddAnnotationViews)) d->mapView_didAddAnnotationViews(this, {made});
  DropPin(v);
}

// Unlike addAnnotation this makes no views: the next drawn frame makes them and reports them to
// the delegate in one call. Only annotations that already have a view can drop their pin here.
void KMKMapView::addAnnotations(const std::vector<std::shared_ptr<KMKShape>>& list) {
  for (const auto& a : list)
    if (a) annotations_.push_back(a);
  KeepDrawing();
  for (const auto& a : list)
    if (auto v = viewForAnnotation(a)) DropPin(v);
}

void KMKMapView::DropPin(const std::shared_ptr<KMKAnnotationView>& v) {
  auto pin = std::dynamic_pointer_cast<KMKPinAnnotationView>(v);
  if (!pin || !pin->animatesDrop()) return;
  const Rect f = pin->frame();
  const int y = static_cast<int>(f.origin.y);
  // A pin less than a point from the top or below the visible part has no fall to show.
  if (y < 1 || y >= frame().size.height) return;
  pin->setFrame(Rect(f.origin.x, 0, f.size.width, f.size.height));
  ui::Animator::beginAnimations_context("PinDrop", nullptr);
  // The time grows with the height of the fall, between half a second and one second: 60 points
  // take 0.5, 150 take 0.75 and 400 take 1.
  ui::Animator::setAnimationDuration(std::clamp(static_cast<float>(y) / 200.0f, 0.5f, 1.0f));
  pin->setFrame(Rect(f.origin.x, y, f.size.width, f.size.height));
  ui::Animator::commitAnimations();
}

void KMKMapView::removeAnnotation(const std::shared_ptr<KMKShape>& a) {
  if (!a) return;
  // Erases every occurrence, so an annotation added twice is gone after one removal.
  annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), a), annotations_.end());
  removeAnnotationView(a);
  KeepDrawing();
}

void KMKMapView::removeAnnotations(const std::vector<std::shared_ptr<KMKShape>>& list) {
  for (const auto& a : list) {
    if (!a) continue;
    annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), a), annotations_.end());
    removeAnnotationView(a);
  }
  KeepDrawing();
}

void KMKMapView::removeAnnotationView(const std::shared_ptr<KMKShape>& a) {
  auto it = annotationViews_.find(a.get());
  if (it == annotationViews_.end()) return;
  std::shared_ptr<KMKAnnotationView> v = it->second;
  // The entry leaves the table before the delegate is told of the deselection, so a lookup from
  // that callback no longer finds it; the local pointer keeps the view alive. The annotation is
  // cleared only after the callback, which can still read it.
  annotationViews_.erase(it);
  if (v->isSelected()) deselectAnnotationView(v);
  v->setAnnotation(nullptr);
  // One view is kept per identifier; a later one replaces it.
  if (!v->reuseIdentifier().empty()) reuseAnnotationViews_[v->reuseIdentifier()] = v;
  v->removeFromSuperview();
}

std::shared_ptr<KMKAnnotationView> KMKMapView::viewForAnnotation(const std::shared_ptr<KMKShape>& a) const {
  if (!a) return nullptr;
  auto it = annotationViews_.find(a.get());
  return it == annotationViews_.end() ? nullptr : it->second;
}

std::shared_ptr<KMKAnnotationView> KMKMapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& id) {
  auto it = reuseAnnotationViews_.find(id);
  if (it == reuseAnnotationViews_.end()) return nullptr;
  std::shared_ptr<KMKAnnotationView> v = it->second;
  // A view is handed out once: it leaves the table here, so two annotations cannot get the same
  // one.
  reuseAnnotationViews_.erase(it);
  v->prepareForReuse();
  return v;
}

void KMKMapView::selectAnnotation_animated(const std::shared_ptr<KMKShape>& a, bool) {
  if (auto v = viewForAnnotation(a); v && !v->isSelected()) selectAnnotationView_needClear_needNotify(v, true, true);
}

void KMKMapView::deselectAnnotation_animated(const std::shared_ptr<KMKShape>& a, bool) {
  if (auto v = viewForAnnotation(a); v && v->isSelected()) deselectAnnotationView(v);
}

// Places a view so that its centre, moved by its centre offset, lies on the screen point. There
// are three cases: views that turn and tilt with the map, the user's location view, and ordinary
// upright views.
void KMKMapView::setAnnotationViewFrame_center(const std::shared_ptr<KMKAnnotationView>& v, Point p) {
  float rho = 0, omega = 0;
  if (IVMapbaseInterface* c = Control()) {
    const _kestu_framework::CMapStatus s = c->GetMapStatus();
    rho = static_cast<float>(s.m_fRotation);
    omega = static_cast<float>(s.m_fOverlook);
  }
  const Point off = v->centerOffset();
  if (v->isEnabled3D()) {
    const ui::Size img = v->image() ? ui::Size{v->image()->pixelWidth() / static_cast<double>(Scale()),
                                              v->image()->pixelHeight() / static_cast<double>(Scale())}
                                    : ui::Size{};
    const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
    const double r = rho * M_PI / 180, o = omega * M_PI / 180;
    // The offset is turned with the map and shortened by the tilt, so the view keeps its anchor as
    // the map rotates. With a rotation of 90 degrees and no tilt, an offset of (0, -20) becomes a
    // shift of 20 points to the left.
    const int x = static_cast<int>(p.x - 0.5 * w + off.x * std::cos(r) * std::cos(o) + off.y * std::sin(r) * std::cos(o));
    const int y = static_cast<int>(p.y - 0.5 * h - off.x * std::sin(r) * std::cos(o) + off.y * std::cos(r) * std::cos(o));
    // The frame is set on an untransformed layer, because a frame set while a transform is in
    // force does not describe the view's own size; the turn is applied afterwards.
    v->setLayerTransform(ui::Transform3D::identity());
    v->setFrame(Rect(x, y, w, h));
    v->update3DView_overlook(rho, omega);
  } else if (dynamic_cast<LocationView*>(v.get())) {
    v->setCenter(p);
  } else {
    v->setLayerTransform(ui::Transform3D::identity());
    const ui::Size s = v->frame().size;
    // Cut to whole points. A 30 by 40 view with offset (0, -20) at (100, 200) gets its origin at x
    // 100 - 15 = 85 and y 200 - 20 - 20 = 160.
    v->setFrame(Rect(std::trunc(p.x - 0.5 * s.width + off.x), std::trunc(p.y - 0.5 * s.height + off.y), s.width, s.height));
  }
}

// The pass for each drawn frame: places the user's position, then every annotation, making views
// that do not exist yet. It must stay cheap, as it runs while the map moves.
void KMKMapView::checkAnnotationViews() {
  if (showsUserLocation_ && userShape_) updateLocationPosition(false);
  if (annotations_.empty()) return;
  std::vector<std::shared_ptr<KMKAnnotationView>> made;
  std::shared_ptr<KMKAnnotationView> selected;
  // A snapshot: delegate calls may add or remove annotations meanwhile.
  const std::vector<std::shared_ptr<KMKShape>> list = annotations_;
  for (const auto& a : list) {
    Point p;
    isAnnotationViewInScreen_center(*a, &p);
    std::shared_ptr<KMKAnnotationView> v = viewForAnnotation(a);
    if (!v) {
      v = MakeView(a);
      auto d = delegate();
      if (d && d->respondsTo(Callback::didAddAnnotationViews)) made.push_back(v);
    }
    if (!Dragging(*v)) setAnnotationViewFrame_center(v, p);
    if (v->isSelected()) {
      v->setHidden(false);
      selected = v;
      if (selectedFront_ && tapDectectView_) tapDectectView_->bringSubviewToFront(v.get());
    }
    if (v->paopaoView() && tapDectectView_) {
      tapDectectView_->bringSubviewToFront(v->paopaoView().get());
      paopaoShown_ = true;
    }
  }
  // Run again without clearing or notifying, so that an open callout follows its annotation while
  // the map moves and the delegate is not told of a new selection each frame.
  if (selected) selectAnnotationView_needClear_needNotify(selected, false, false);
  auto d = delegate();
  if (!made.empty() && d && d->respondsTo(Callback::didAddAnnotationViews)) d->mapView_didAddAnnotationViews(this, made);
}

// Selects a view and shows its callout. With `clear` another selected view is deselected first;
// `notify` is off when the call only refreshes an existing selection.
void KMKMapView::selectAnnotationView_needClear_needNotify(const std::shared_ptr<KMKAnnotationView>& v, bool clear,
                                                            bool notify) {
  if (!v) return;
  if (clear) clearPaopao();
  v->setSelected(true);
  auto tell = [&] {
    auto d = delegate();
    if (notify && d && d->respondsTo(Callback::didSelectAnnotationView)) d->mapView_didSelectAnnotationView(this, v);
  };
  if (!v->canShowCallout()) return tell();
  const Rect f = v->frame();
  const Point co = v->calloutOffset();
  const bool isLocation = dynamic_cast<LocationView*>(v.get()) != nullptr;
  const double imageHeight = v->image() ? v->image()->pixelHeight() / static_cast<double>(Scale()) : 0;
  // The callout points at the middle of the view's upper edge: a frame of (85, 160, 30, 40)
  // without callout offset gives (100, 160). The location view is turned by transforms, so its
  // anchor is worked out from its centre and image height instead of its frame.
  const Point anchor = isLocation ? Point{v->center().x, v->center().y - imageHeight / 2}
                                  : Point{f.origin.x + f.size.width / 2 + co.x, f.origin.y + co.y};
  auto callout = std::dynamic_pointer_cast<KMKActionPaopaoView>(v->paopaoView());
  const std::shared_ptr<KMKShape> a = v->annotation();
  const std::string title = a ? a->title() : std::string();
  const std::string sub = a ? a->subtitle() : std::string();
  const std::optional<std::string> subtitle = sub.empty() ? std::nullopt : std::optional<std::string>(sub);
  // A custom callout brings its own content, so it is shown without looking at the title; the
  // kit's own callout needs a title.
  if (callout && callout->getIsCustom()) {
    callout->setDelegate(std::static_pointer_cast<KMKMapView>(shared_from_this()));
    callout->showAtPoint(Point{v->center().x + co.x, f.origin.y + co.y});
    if (tapDectectView_ && callout->superview() != tapDectectView_.get()) tapDectectView_->addSubview(callout);
  } else {
    if (title.empty()) return;
    if (!callout) {
      callout = std::make_shared<KMKActionPaopaoView>(v->leftCalloutAccessoryView(), v->rightCalloutAccessoryView());
      callout->setText_andDetailText(title, subtitle);
      // The texts are replaced only when the title or subtitle differs from what is shown, as this
      // also runs on each frame. A hidden detail label counts as no subtitle.
      v->setPaopaoView(callout);
    } else if (callout->paopaoButton()->label()->text() != title ||
               (callout->paopaoButton()->detailLabel()->isHidden() ? std::optional<std::string>()
                                                                    : std::optional<std::string>(
                                                                          callout->paopaoButton()->detailLabel()->text())) !=
                   subtitle) {
      callout->setText_andDetailText(title, subtitle);
    }
    callout->setDelegate(std::static_pointer_cast<KMKMapView>(shared_from_this()));
    callout->showAtPoint(anchor);
    if (tapDectectView_ && callout->superview() != tapDectectView_.get()) tapDectectView_->addSubview(callout);
  }
  paopaoShown_ = true;
  tell();
}

// Clears the selection, takes the callout away and tells the delegate. It does not check that the
// view was selected, so callers do.
void KMKMapView::deselectAnnotationView(const std::shared_ptr<KMKAnnotationView>& v) {
  if (!v) return;
  v->setSelected(false);
  if (v->paopaoView()) {
    v->paopaoView()->removeFromSuperview();
    paopaoShown_ = false;
  }
  auto d = delegate();
  if (d && d->respondsTo(Callback::didDeselectAnnotationView)) d->mapView_didDeselectAnnotationView(this, v);
}

std::shared_ptr<KMKAnnotationView> KMKMapView::clearPaopao() {
  for (const auto& [key, v] : annotationViews_)
    if (v->isSelected()) {
      // The loop variable refers to an entry in the table, which the delegate may change from its
      // callback. The copy keeps the view alive, and returning at once avoids walking on through a
      // changed table.
      auto keep = v;
      deselectAnnotationView(keep);
      return keep;
    }
  return nullptr;
}

void KMKMapView::onMoreButtonClicked() {
  std::shared_ptr<KMKAnnotationView> selected;
  for (const auto& [key, v] : annotationViews_)
    if (v->isSelected()) selected = v;
  auto d = delegate();
  if (selected && d && d->respondsTo(Callback::annotationViewForBubble)) d->mapView_annotationViewForBubble(this, selected);
}

void KMKMapView::updateAnnotationCoordinate(const std::shared_ptr<KMKAnnotationView>& v) {
  if (!v) return;
  if (const auto& a = v->annotation()) {
    const Rect f = v->frame();
    const Point off = v->centerOffset();
    // Undoes the placement of setAnnotationViewFrame_center to find where the view was dropped: a
    // frame of (85, 160, 30, 40) with offset (0, -20) gives back (100, 200), which becomes the
    // annotation's new coordinate.
    const Point p{f.origin.x - off.x + f.size.width / 2, f.origin.y - off.y + f.size.height / 2};
    a->setCoordinate(convertPoint_toCoordinateFromView(p, this));
  }
  auto d = delegate();
  if (d && d->respondsTo(Callback::annotationView_didChangeDragState_fromOldState))
    d->mapView_annotationView_didChangeDragState_fromOldState(this, v, KMKAnnotationViewDragStateEnding,
                                                             KMKAnnotationViewDragStateDragging);
}

// Select and drag notifications are observed by each map view, so only a view that sits inside
// this one is accepted; anything else gives null and is ignored.
std::shared_ptr<KMKAnnotationView> KMKMapView::PostedView(const pf::Notification& n) const {
  auto v = std::dynamic_pointer_cast<KMKAnnotationView>(std::static_pointer_cast<ui::View>(n.objectAs<ui::View>()));
  if (!v || !m_mapView) return nullptr;
  const ui::View* parent = v->superview();
  return parent && (parent == tapDectectView_.get() || parent->isDescendantOfView(m_mapView.get())) ? v : nullptr;
}

void KMKMapView::OnSelectNotification(const pf::Notification& n) {
  auto v = PostedView(n);
  if (!v) return;
  if (selectedFront_ && tapDectectView_) tapDectectView_->bringSubviewToFront(v.get());
  selectAnnotationView_needClear_needNotify(v, true, true);
}

void KMKMapView::OnCoordinateNotification(const pf::Notification& n) {
  if (auto v = PostedView(n)) updateAnnotationCoordinate(v);
}

// ---- the user's position ----

void KMKMapView::HideUserViews(bool hidden) {
  // The position has two pictures, the heading view and the location view. The one for the current
  // mode is shown or hidden as asked; the other is always hidden, so they never appear together.
  if (trackingMode_ == KMKUserTrackingModeFollowWithHeading) {
    if (cellphone_) cellphone_->setHidden(hidden);
    if (locationView_) locationView_->setHidden(true);
  } else {
    if (locationView_) locationView_->setHidden(hidden);
    if (cellphone_) cellphone_->setHidden(true);
  }
}

// Switching off closes the callout, takes the location view out of the annotation table and its
// parent, and drops the circle. The location view object itself is kept, and
// updateLocationPosition puts it back after switching on.
void KMKMapView::setShowsUserLocation(bool on) {
  if (on == showsUserLocation_) return;
  HideUserViews(!on);
  if (!on) {
    if (userShape_) {
      auto it = annotationViews_.find(userShape_.get());
      if (it != annotationViews_.end()) {
        std::shared_ptr<KMKAnnotationView> v = it->second;
        if (v->isSelected()) {
          clearPaopao();
          v->setSelected(false);
        }
        annotationViews_.erase(it);
        v->removeFromSuperview();
      }
    }
    if (circleView_) circleView_->removeFromSuperview();
    circleView_.reset();
    if (trackingMode_ != KMKUserTrackingModeFollowWithHeading) returnTo2D();
  }
  showsUserLocation_ = on;
}

void KMKMapView::setUserTrackingMode(int mode) {
  if (mode == trackingMode_) return;
  const bool shown = showsUserLocation_;
  // Off during the switch, so that a frame or position update in between does not place views that
  // belong half to the old mode and half to the new.
  showsUserLocation_ = false;
  trackingMode_ = mode;
  if (mode == KMKUserTrackingModeFollowWithHeading) {
    if (locationView_) {
      locationView_->setImage(nullptr);
      locationView_->setEnabled3D(false);
      locationView_->setHidden(true);
    }
    LoadHeadingImages();
    compassStart_ = VTime_GetTickCount();
    // Has to be restored before playCompassAnimation, which shows or hides the heading view by
    // this flag.
    showsUserLocation_ = shown;
    playCompassAnimation();
    enterToCompass();
    return;
  }
  if (mode == KMKUserTrackingModeFollow || mode == KMKUserTrackingModeNone) {
    if (locationView_) {
      updateLocationImageWithMode(mode);
      locationView_->setEnabled3D(mode == KMKUserTrackingModeNone);
      locationView_->setHidden(!shown);
    }
    stopCompassAnimation();
    returnTo2D();
    KeepDrawing();
  }
  showsUserLocation_ = shown;
  // returnTo2D above hid the location view, because the flag was still off then; this shows it
  // again if the position is displayed.
  if (locationView_ && mode != KMKUserTrackingModeFollowWithHeading) locationView_->setHidden(!shown);
}

void KMKMapView::updateLocationData(const KMKUserLocation& userLocation) {
  user_.location = userLocation.location;
  user_.heading = userLocation.heading;
  user_.title = userLocation.title;
  user_.subtitle = userLocation.subtitle;
  user_.updating = userLocation.updating;
  // Made once and kept: it reads user_ in place, and its address is the location view's key in the
  // annotation table, so a new object per fix would lose the view.
  if (!userShape_) userShape_ = std::make_shared<UserShape>(&user_);
  onUpdateMap();
  onUpdateLocationHeading();
}

void KMKMapView::onUpdateMap() {
  if (!showsUserLocation_) return;
  // True while no animation moves the map. Only then may the user's view be left in place for a
  // shift of less than a point.
  bool still = m_mapView && !m_mapView->animationIsRunning();
  if ((trackingMode_ == KMKUserTrackingModeFollow || trackingMode_ == KMKUserTrackingModeFollowWithHeading) && still) {
    KMMapStatus s = Status();
    const KMPoint centre = ToEngine(user_.location.coordinate);
    // A centre less than a point from the user already shows the user in
    // the middle: the map stays as it is and draws no frame.
    const Point now = m_mapView->geoPointToScrpt(s.ptCenter), user = m_mapView->geoPointToScrpt(centre);
    if (!(std::hypot(now.x - user.x, now.y - user.y) < kStillPoints)) {
      s.ptCenter = centre;
      m_mapView->setMapStatus_withAnimation_withAnimationTime(s, true, 100);
      // The map is now about to move under the user's view, so the view must be placed exactly.
      still = false;
    }
  }
  updateLocationPosition(true, still);
}

void KMKMapView::updateLocationImageWithMode(int mode) {
  if (!locationView_) return;
  if (mode == KMKUserTrackingModeNone)
    locationView_->setImage(KitImage(noneImg_));
  else if (mode == KMKUserTrackingModeFollow)
    locationView_->setImage(KitImage(followImg_));
  else if (mode == KMKUserTrackingModeFollowWithHeading)
    locationView_->setImage(nullptr);
}

// Places the accuracy circle and the picture of the user's position, making them if needed. With
// `keepOrder` the stacking is left as it is; the per-frame pass restores it. `still` allows small
// shifts to be skipped.
void KMKMapView::updateLocationPosition(bool keepOrder, bool still) {
  if (!userShape_ || !tapDectectView_) return;
  Point p;
  isAnnotationViewInScreen_center(*userShape_, &p);
  float rho = 0, omega = 0;
  if (IVMapbaseInterface* c = Control()) {
    const _kestu_framework::CMapStatus s = c->GetMapStatus();
    rho = static_cast<float>(s.m_fRotation);
    omega = static_cast<float>(s.m_fOverlook);
  }
  // The circle's diameter in points, with one metre per point at level 18 and half as many points
  // for each level below. An accuracy of 50 metres gives 100 points at level 18 and 25 at level
  // 16. An accuracy of -1, no fix, gives a size of 0, and 300 is the upper limit.
  const double d = 2 * user_.location.horizontalAccuracy / std::pow(2.0, 18.0 - zoomLevel());
  const double size = d > 300 ? 300.0 : std::trunc(std::max(0.0, d));
  const Rect circleFrame(std::trunc(p.x - size / 2), std::trunc(p.y - size / 2), size, size);
  if (!circleView_) {
    circleView_ = std::make_shared<SingleCircleView>(circleFrame);
    tapDectectView_->insertSubview_atIndex(circleView_, 0);
    circleView_->setNeedsDisplay();
  }
  // The circle is sized untransformed (its centre is set below), then
  // turned with the map; it is drawn again only when its size changes.
  const ui::Transform3D turned = circleView_->layer().transform;
  const ui::Size drawnSize = circleView_->bounds().size;
  circleView_->layer().transform = ui::Transform3D::identity();
  if (drawnSize != circleFrame.size) circleView_->setFrame(circleFrame);
  circleView_->update3DView_overlook(rho, omega);
  // The transform was set directly on the layer and passed through identity on the way, so a
  // display change is noted only when the final turn differs from the one shown before.
  if (!(circleView_->layer().transform == turned)) ui::View::noteDisplayChange();
  if (circleView_->bounds().size != drawnSize) circleView_->setNeedsDisplay();
  circleView_->setHidden(!displayParam_.isAccuracyCircleShow);
  if (!locationView_) {
    locationView_ = LocationView::initWithAnnotation_reuseIdentifier(userShape_, AnnotationKey(userShape_.get()));
    locationView_->internal().mapView = m_mapView;
    locationView_->setEnabled3D(trackingMode_ == KMKUserTrackingModeNone);
    updateLocationImageWithMode(trackingMode_);
    HideUserViews(!showsUserLocation_);
  }
  // On top, or at index 1 while a callout is shown; a view already in
  // that place is left alone (a move would repaint an unchanged picture).
  const auto& placed = tapDectectView_->subviews();
  const bool inside = locationView_->superview() == tapDectectView_.get();
  // With five subviews the location view belongs at index 4, or at 1 while a callout is open, so
  // that the callout stays above it. The min covers a parent with a single subview.
  const size_t want = !inside ? 0 : paopaoShown_ ? std::min<size_t>(1, placed.size() - 1) : placed.size() - 1;
  if (!inside || placed[want].get() != locationView_.get()) {
    if (paopaoShown_)
      tapDectectView_->insertSubview_atIndex(locationView_, 1);
    else
      tapDectectView_->addSubview(locationView_);
  }
  auto order = [&] {
    tapDectectView_->sendSubviewToBack(circleView_.get());
    tapDectectView_->bringSubviewToFront(locationView_.get());
    if (cellphone_ && cellphone_->superview() == tapDectectView_.get()) tapDectectView_->bringSubviewToFront(cellphone_.get());
  };
  if (!keepOrder) order();
  // Entered in the table like any annotation's view, so that selecting, finding and clearing
  // callouts work for the user's position too.
  annotationViews_[userShape_.get()] = locationView_;
  const Point off{displayParam_.locationViewOffsetX, displayParam_.locationViewOffsetY};
  if (trackingMode_ == KMKUserTrackingModeFollowWithHeading) {
    if (cellphone_) PlaceUserView(*cellphone_, Point{p.x + off.x, p.y + off.y}, still);
    // The circle takes the centre of the picture and not the computed point: if a small shift was
    // skipped for the one, the other must skip it as well or they would drift apart.
    if (cellphone_)
      SetCenter(*circleView_, cellphone_->center());
    else
      PlaceUserView(*circleView_, Point{p.x + off.x, p.y + off.y}, still);
  } else {
    if (trackingMode_ == KMKUserTrackingModeNone) {
      locationView_->update3DView_overlook(rho, omega);
    } else if (std::fabs(omega) >= 1e-6) {
      // In follow mode the view is tilted with the map about the x axis and then turned to the
      // heading kept in locationTrueAngle_. A tilt of -45 degrees becomes a rotation of about
      // 0.785 radians.
      SetLayerTransform(*locationView_, ui::Transform3D::rotation(static_cast<float>(omega * M_PI / -180), 1, 0, 0)
                                            .concat(ui::Transform3D::rotation(locationTrueAngle_, 0, 0, 1)));
    }
    PlaceUserView(*locationView_, Point{p.x + off.x, p.y + off.y}, still);
    SetCenter(*circleView_, locationView_->center());
  }
  if (locationView_->isSelected()) selectAnnotationView_needClear_needNotify(locationView_, false, false);
  // Repeated because showing the callout just above may have added a subview on top.
  if (!keepOrder) order();
}

void KMKMapView::onUpdateLocationHeading() {
  if (trackingMode_ == KMKUserTrackingModeNone || !user_.heading) return;
  const platform::location::Heading& h = *user_.heading;
  float heading = static_cast<float>(h.magneticHeading);
  // The true heading is used when its accuracy and value are above zero; otherwise the magnetic
  // one stays.
  if (h.headingAccuracy > 0 && h.trueHeading > 0) heading = static_cast<float>(h.trueHeading);
  const float diff = std::fabs(lastAngle_ - heading);
  if (trackingMode_ == KMKUserTrackingModeFollowWithHeading) {
    if (diff < 1.0f) return;
    // Above this speed the direction of travel replaces the direction in which the device points.
    if (user_.location.speed > 10.0) heading = static_cast<float>(user_.location.course);
    KMMapStatus s = Status();
    s.fRotation = heading;
    // Headings are ignored for the first second after the mode starts, so they do not cut short
    // the camera move begun by enterToCompass.
    if (VTime_GetTickCount() - compassStart_ > 1000 && m_mapView) {
      m_mapView->setMapStatus_withAnimation(s, true);
      if (cellphone_)
        if (ui::View* wheel = cellphone_->viewWithTag(1024)) {
          ui::Animator::animate(0.3, 0, 0, [wheel, heading] {
            // Turned against the heading, because the wheel sits on the upright heading view while
            // the map turns under it.
            wheel->setTransform(ui::AffineTransform::rotation(-heading * M_PI / 180));
          }, [this](bool) {
            if (circleView_ && tapDectectView_) tapDectectView_->sendSubviewToBack(circleView_.get());
          });
        }
    }
    return;
  }
  const float mapRotation = static_cast<float>(Status().fRotation);
  float angle;
  // In follow mode the arrow turns relative to the map: a heading of 90 on a map rotated by 30
  // gives 60. A change below 6 degrees is not followed by itself, but a turn of the map still
  // calls for a new angle.
  if (diff >= 6.0f) {
    lastAngle_ = heading;
    lastMapAngle_ = mapRotation;
    angle = mapRotation > 0 ? heading - mapRotation : heading;
  } else {
    if (mapRotation == lastMapAngle_) return;
    lastMapAngle_ = mapRotation;
    angle = static_cast<float>(h.trueHeading) - mapRotation;
  }
  updateCenterImgRotate(angle / 180.0f * 3.1415927f);
}

// Turns the location view to an angle in radians and remembers it, also when no view exists yet,
// for the tilted placement in updateLocationPosition. When the display settings switch turning
// off, the angle is kept at 0 and the view is not turned.
void KMKMapView::updateCenterImgRotate(float radians) {
  if (!displayParam_.isRotateAngleValid) {
    locationTrueAngle_ = 0;
    return;
  }
  locationTrueAngle_ = radians;
  if (!locationView_) return;
  // The copy keeps the view alive for the animation even if the map view drops it meanwhile. The
  // completion puts the circle back at the bottom and the location view on top.
  auto view = locationView_;
  ui::Animator::animate(0.3, 0, 0, [view, radians] { view->setTransform(ui::AffineTransform::rotation(radians)); },
                        [this](bool) {
                          if (!tapDectectView_) return;
                          if (circleView_) tapDectectView_->sendSubviewToBack(circleView_.get());
                          if (locationView_) tapDectectView_->bringSubviewToFront(locationView_.get());
                        });
}

void KMKMapView::updateLocationViewWithParam(const std::optional<KMKLocationViewDisplayParam>& param) {
  // No parameter means the default settings, so passing an empty value undoes an earlier
  // customisation, image names included.
  displayParam_ = param.value_or(KMKLocationViewDisplayParam{});
  for (int mode : {0, 1, 2}) updateLocationImageWithImg_forMode(displayParam_.locationViewImgName, mode);
}

void KMKMapView::updateLocationImageWithImg_forMode(const std::string& name, int mode) {
  switch (mode) {
    case KMKUserTrackingModeFollowWithHeading:
      headingImg1_ = name.empty() ? "icon_cellphone" : name;
      headingImg2_ = name.empty() ? "icon_cellphone2" : name;
      break;
    case KMKUserTrackingModeFollow: followImg_ = name.empty() ? "lumnavi_icon_location_fixed" : name; break;
    case KMKUserTrackingModeNone: noneImg_ = name.empty() ? "icon_center_point" : name; break;
    default: return;
  }
  // New names show at once only for the mode in force; for the others they are stored and loaded
  // when that mode is entered.
  if (mode != trackingMode_) return;
  if (mode == KMKUserTrackingModeFollowWithHeading) {
    LoadHeadingImages();
  } else {
    updateLocationImageWithMode(mode);
  }
}

bool KMKMapView::isUserLocationVisible() const {
  // A position still being searched for or without a fix is not visible, even if an old coordinate
  // lies inside the map's rectangle.
  if (!showsUserLocation_ || !userShape_ || user_.updating || !user_.hasLocation()) return false;
  return KMKMapRectContainsPoint(visibleMapRect(), KMKMapPointForCoordinate(user_.location.coordinate));
}

void KMKMapView::onClickCompass() {
  if (trackingMode_ != KMKUserTrackingModeFollowWithHeading) return;
  setUserTrackingMode(KMKUserTrackingModeFollow);
  returnTo2D();
}

// Called when the user drags the map: ends following and lays the map flat without animation, so
// the drag starts from an upright camera.
void KMKMapView::moveToCancelCompass() {
  if (trackingMode_ == KMKUserTrackingModeNone) return;
  if (m_mapView) {
    KMMapStatus s = Status();
    s.fRotation = 0;
    s.fOverlooking = 0;
    m_mapView->setMapStatus(s);
  }
  if (locationView_) locationView_->update3DView_overlook(0, 0);
  // The position is switched off round the mode change and back on after it, which clears its
  // circle and callout; the earlier state is remembered here because the setter overwrites it.
  const bool shown = showsUserLocation_;
  setShowsUserLocation(false);
  setUserTrackingMode(KMKUserTrackingModeNone);
  setShowsUserLocation(shown);
}

// The heading view's frames from the current heading image names (missing
// ones skipped); names set in another mode take effect here.
void KMKMapView::LoadHeadingImages() {
  if (!cellphone_) return;
  cellphone_->animationImages.clear();
  for (const std::string& n : {headingImg1_, headingImg2_})
    if (auto img = KitImage(n)) cellphone_->animationImages.push_back(img);
  if (!cellphone_->animationImages.empty()) cellphone_->setImage(cellphone_->animationImages.front());
}

void KMKMapView::playCompassAnimation() {
  if (!cellphone_) {
    cellphone_ = std::make_shared<ui::ImageView>();
    // Images are loaded before sizeToFit, since the view takes its size from them and the wheel is
    // then centred in that size.
    LoadHeadingImages();
    cellphone_->sizeToFit();
    auto wheel = std::make_shared<ui::ImageView>(KitImage("direction_wheel"));
    // The tag is how onUpdateLocationHeading and stopCompassAnimation find the wheel again; a
    // change here must be made there too.
    wheel->setTag(1024);
    wheel->sizeToFit();
    wheel->setCenter(Point{cellphone_->bounds().size.width / 2, cellphone_->bounds().size.height / 2});
    cellphone_->addSubview(wheel);
    if (tapDectectView_) tapDectectView_->addSubview(cellphone_);
    if (userShape_) {
      Point p;
      isAnnotationViewInScreen_center(*userShape_, &p);
      cellphone_->setCenter(Point{p.x + displayParam_.locationViewOffsetX, p.y + displayParam_.locationViewOffsetY});
    }
  }
  cellphone_->setHidden(!showsUserLocation_);
  cellphone_->animationDuration = 1.2;
  cellphone_->startAnimating();
  ui::KeyframeAnimation tilt;
  tilt.keyPath = "transform";
  tilt.duration = 1.2;
  tilt.keyTimes = {0, 1};
  // Tilts the view from flat to 45 degrees in 1.2 seconds, in step with the camera, which
  // enterToCompass tilts to -45 over 1200 milliseconds.
  tilt.values = {0, M_PI / 4};
  ui::Animator::addKeyframeAnimation(cellphone_.get(), "transform", tilt);
  if (circleView_) ui::Animator::addKeyframeAnimation(circleView_.get(), "transform2", tilt);
  if (tapDectectView_ && cellphone_->superview() == tapDectectView_.get())
    tapDectectView_->bringSubviewToFront(cellphone_.get());
}

// The wheel is turned back to its neutral angle, so the next entry into heading mode does not
// start from the last heading. The view is hidden but kept for reuse.
void KMKMapView::stopCompassAnimation() {
  if (!cellphone_) return;
  if (cellphone_->isAnimating()) {
    cellphone_->stopAnimating();
    if (ui::View* wheel = cellphone_->viewWithTag(1024)) wheel->setTransform(ui::AffineTransform::identity());
  }
  cellphone_->setHidden(true);
}

void KMKMapView::enterToCompass() {
  if (!m_mapView) return;
  KMMapStatus s = Status();
  s.fOverlooking = -45.0;
  s.fRotation = lastAngle_;
  s.ptCenter = ToEngine(user_.location.coordinate);
  // A centre whose map x or y cuts to 0 counts as no position yet, and the camera stays where it
  // is.
  if (static_cast<int64_t>(s.ptCenter.x) != 0 && static_cast<int64_t>(s.ptCenter.y) != 0)
    m_mapView->setMapStatus_withAnimation_withAnimationTime(s, true, 1200);
}

// Turns the camera upright over 300 milliseconds, while the circle and the location view are laid
// flat at once. The location view follows showsUserLocation_, and the heading view is hidden in
// any case.
void KMKMapView::returnTo2D() {
  if (!m_mapView) return;
  KMMapStatus s = Status();
  s.fRotation = 0;
  s.fOverlooking = 0;
  m_mapView->setMapStatus_withAnimation_withAnimationTime(s, true, 300);
  if (circleView_) circleView_->update3DView_overlook(0, 0);
  if (locationView_) {
    locationView_->update3DView_overlook(0, 0);
    locationView_->setHidden(!showsUserLocation_);
    locationView_->setNeedsDisplay();
  }
  if (cellphone_) cellphone_->setHidden(true);
}
