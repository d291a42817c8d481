// The map view's overlays: the list in drawing order, the views asked of the
// delegate for overlays in sight, ground images handed to the engine's
// ground layer, and the heat map handed to its overlay. Main thread.
#include <algorithm>
#include <cmath>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/KMKMapView.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"
#include "map/sdk/src/overlay/KMKGroundOverlay.h"
#include "map/sdk/src/overlay/KMKHeatMap.h"
#include "map/sdk/src/view/MapView.h"

namespace pf = platform::foundation;
using Callback = KMKMapViewDelegate::Callback;

namespace {

// Longitude goes in as x and latitude as y, so the point that comes back has its easting in x and
// its northing in y.
KMPoint Project(KMKLocationCoordinate c) { return GeoToMercator(KMPointMake(c.longitude, c.latitude)); }

// The ground record of an overlay; left and bottom only when asked.
std::shared_ptr<GroundData> GroundRecord(const KMKGroundOverlay& o, int32_t id, bool placement) {
  // A centred overlay is described by one point, an anchor and a level, any other by its two
  // projected corners. addGround asks for left and bottom as well, updateGround does not.
  auto d = std::make_shared<GroundData>();
  d->img = o.icon();
  d->isCenter = o.isCenterPt();
  if (o.isCenterPt()) {
    const KMPoint p = Project(o.pt());
    // The record holds the centre as 32-bit integers, so a projected value beyond that range is
    // clamped to the nearest limit instead of overflowing in the conversion.
    d->ptx = KMKSaturateToInt32(p.x);
    d->pty = KMKSaturateToInt32(p.y);
    d->anchor = o.anchor();
    d->level = o.zoomLevel();
  } else {
    const KMPoint sw = Project(o.bound().southWest), ne = Project(o.bound().northEast);
    d->leftbottomX = sw.x;
    d->leftbottomY = sw.y;
    d->rightTopX = ne.x;
    d->rightTopY = ne.y;
  }
  if (placement) {
    d->left = o.left;
    d->bottom = o.bottom;
  }
  d->ID = id;
  return d;
}

}  // namespace

void KMKMapView::initOverlays() {
  // A repeated call keeps the existing heat map overlay. Called before there is a map view it
  // creates nothing, and a later call can still do so.
  if (!heatMapOverlay_ && m_mapView) heatMapOverlay_ = KMHeatMapOverlay::initWithMapView(m_mapView->overlayHost());
}

void KMKMapView::uninitOverlays() {
  for (auto& [key, v] : overlayViews_) v->removeFromSuperview();
  // uninit() has to run while the pointer is still held. After the reset the heat map methods
  // below find null and skip their work on the overlay.
  if (heatMapOverlay_) heatMapOverlay_->uninit();
  heatMapOverlay_.reset();
}

void KMKMapView::wakeOverlays() {
  // checkOverlayViews compares this counter to learn whether the list changed under it, so code
  // that edits overlays_ must come through here afterwards.
  ++overlaysVersion_;
  if (m_mapView) m_mapView->setDrawFlag(true);
  KMMapViewManager::sharedInstance().drawStart();
  KMMapViewManager::sharedInstance().OnResume();
}

// ---- the list ----

void KMKMapView::addOverlay(const std::shared_ptr<KMKOverlay>& o) {
  if (!o) return;
  overlays_.push_back(o);
  wakeOverlays();
}

void KMKMapView::addOverlays(const std::vector<std::shared_ptr<KMKOverlay>>& list) {
  for (const auto& o : list)
    if (o) overlays_.push_back(o);
  // One wake serves the whole batch, after the last insertion.
  wakeOverlays();
}

void KMKMapView::insertOverlay_atIndex(const std::shared_ptr<KMKOverlay>& o, uint64_t index) {
  if (!o) return;
  // An index past the end appends: with three overlays, index 10 becomes 3. The clamp also keeps
  // the iterator within the vector.
  overlays_.insert(overlays_.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(index, overlays_.size())), o);
  wakeOverlays();
}

void KMKMapView::insertOverlay_aboveOverlay(const std::shared_ptr<KMKOverlay>& o,
                                            const std::shared_ptr<KMKOverlay>& sibling) {
  if (!o || !sibling) return;
  auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
  // The new overlay lands just after the sibling's first entry: o above A turns [A, B] into [A, o,
  // B]. With an unknown sibling the list stays as it is.
  if (it != overlays_.end()) overlays_.insert(it + 1, o);
  wakeOverlays();
}

void KMKMapView::insertOverlay_belowOverlay(const std::shared_ptr<KMKOverlay>& o,
                                            const std::shared_ptr<KMKOverlay>& sibling) {
  if (!o || !sibling) return;
  auto it = std::find(overlays_.begin(), overlays_.end(), sibling);
  if (it != overlays_.end()) overlays_.insert(it, o);
  wakeOverlays();
}

void KMKMapView::exchangeOverlayAtIndex_withOverlayAtIndex(uint64_t i, uint64_t j) {
  if (i >= overlays_.size() || j >= overlays_.size()) return;
  std::swap(overlays_[i], overlays_[j]);
  wakeOverlays();
}

void KMKMapView::removeOverlay(const std::shared_ptr<KMKOverlay>& o) {
  if (!o) return;
  removeOverlayView(o.get());
  // An overlay that was added several times loses all its entries here, matching its single view,
  // which is keyed by the overlay's address.
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), o), overlays_.end());
  wakeOverlays();
}

void KMKMapView::removeOverlays(std::vector<std::shared_ptr<KMKOverlay>> list) {
  // `list` is a copy: overlays() itself may be passed.
  for (const auto& o : list) {
    if (!o) continue;
    removeOverlayView(o.get());
    overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), o), overlays_.end());
  }
  wakeOverlays();
}

std::shared_ptr<KMKOverlayView> KMKMapView::viewForOverlay(const std::shared_ptr<KMKOverlay>& o) const {
  if (!o) return nullptr;
  auto it = overlayViews_.find(o.get());
  return it == overlayViews_.end() ? nullptr : it->second;
}

void KMKMapView::removeOverlayView(const KMKOverlay* o) {
  auto it = overlayViews_.find(o);
  if (it == overlayViews_.end()) return;
  std::shared_ptr<KMKOverlayView> view = it->second;
  view->removeFromSuperview();
  overlayViews_.erase(it);
  if (dynamic_cast<const KMKGroundOverlay*>(o)) {
    auto id = groundIds_.find(o);
    if (id != groundIds_.end()) {
      // The id is copied out first because erasing the entry invalidates the iterator.
      const int32_t ground = id->second;
      groundIds_.erase(id);
      removeGround(ground);
    }
  }
}

// ---- the frame pass ----

void KMKMapView::checkOverlayViews() {
  if (overlays_.empty()) return;
  auto d = delegate();
  const bool tellAdded = d && d->respondsTo(Callback::didAddOverlayViews);
  const bool asks = d && d->respondsTo(Callback::viewForOverlay);
  const KMKMapRect visible = visibleMapRect();
  const bool inFrame = m_mapView && m_mapView->context() && m_mapView->context()->isCurrent();
  std::vector<std::shared_ptr<KMKOverlayView>> added;
  // Null for a map view not held by a shared pointer: its views then convert nothing.
  auto self = std::static_pointer_cast<KMKMapView>(weak_from_this().lock());
  // The delegate may change the list while it is asked for views: the pass
  // walks a copy and skips what left the live list meanwhile.
  const std::vector<std::shared_ptr<KMKOverlay>> snapshot = overlays_;
  const uint64_t version = overlaysVersion_;
  // While the counter is unchanged the list cannot have lost anything, so the linear search is
  // skipped. After a change each remaining overlay of the copy is looked up in the live list.
  auto live = [&](const std::shared_ptr<KMKOverlay>& o) {
    return overlaysVersion_ == version || std::find(overlays_.begin(), overlays_.end(), o) != overlays_.end();
  };
  for (const auto& o : snapshot) {
    if (!live(o)) continue;
    const bool inSight =
        o->respondsToIntersectsMapRect() ? o->intersectsMapRect(visible) : KMKMapRectIntersectsRect(visible, o->boundingMapRect());
    auto found = overlayViews_.find(o.get());
    std::shared_ptr<KMKOverlayView> view = found == overlayViews_.end() ? nullptr : found->second;
    // A view out of sight is dropped, and the delegate is asked again on return. A ground overlay
    // keeps its groundIds_ entry on this path, so addGround then reuses the same id.
    if (!inSight) {
      if (view) {
        view->removeFromSuperview();
        overlayViews_.erase(found);
      }
      continue;
    }
    const bool ground = dynamic_cast<const KMKGroundOverlay*>(o.get()) != nullptr;
    if (!view) {
      if (!asks) continue;
      view = d->mapView_viewForOverlay(this, o);
      // State is checked again because the delegate has just run: it may have returned nothing,
      // removed this overlay, or caused another pass that already stored a view for it.
      if (!view || !live(o) || overlayViews_.count(o.get())) continue;
      if (tellAdded) added.push_back(view);
      view->setGeometryDelegate(self);
      overlayViews_[o.get()] = view;
      if (ground) {
        addGround(view);
      } else if (!view->respondsToGlRender() && viewContainer_) {
        // The position comes from the live list, since the delegate may have shifted entries
        // relative to the copy. The check above guarantees that the search succeeds.
        const auto at = std::find(overlays_.begin(), overlays_.end(), o) - overlays_.begin();
        viewContainer_->insertSubview_atIndex(view, static_cast<size_t>(at));
      }
    }
    if (ground) continue;
    if (view->respondsToGlRender()) {
      // Only into a frame being drawn.
      if (inFrame) view->glRender();
      continue;
    }
    // Clipping to the visible rectangle limits both the frame and the redraw to the part in sight.
    const KMKMapRect r = KMKMapRectIntersection(visible, o->boundingMapRect());
    setOverlayViewFrame_withMapRect(view, r);
    const int level = static_cast<int>(zoomLevel());
    if (view->delegate()) view->delegate()->zoomLevel = level;
    // The scale is 1 at level 18 and halves with each level below: level 16 gives 1 / 2^2 = 0.25,
    // level 20 gives 4. A fractional zoom is truncated first.
    const float scale = static_cast<float>(1.0 / std::exp2(18 - level));
    if (view->canDrawMapRect_zoomScale(r, scale)) view->setNeedsDisplayInMapRect(r);
  }
  // The delegate hears of all new views in one call, after the loop, when they are already stored
  // and viewForOverlay can find them.
  if (!added.empty() && d) d->mapView_didAddOverlayViews(this, added);
}

void KMKMapView::setOverlayViewFrame_withMapRect(const std::shared_ptr<KMKOverlayView>& v, const KMKMapRect& m) {
  if (!v) return;
  const platform::ui::Rect own = v->rectForMapRect(m);
  // The rectangle is first computed in the view's own coordinates, then converted to the map
  // view's. Without a map view it is used unconverted.
  v->setFrame(m_mapView ? v->convertRect_toView(own, m_mapView.get()) : own);
}

// ---- ground images ----

int32_t KMKMapView::groundIdForOverlay(const KMKOverlay* o) const {
  auto it = groundIds_.find(o);
  // Ids start at 1, which leaves 0 free to mean that no image is registered.
  return it == groundIds_.end() ? 0 : it->second;
}

void KMKMapView::addGround(const std::shared_ptr<KMKOverlayView>& v) {
  auto o = v ? std::dynamic_pointer_cast<KMKGroundOverlay>(v->overlay()) : nullptr;
  if (!o || !ground_) return;
  // For a new overlay operator[] inserts 0, which selects the branch below. That placeholder
  // cannot collide with a candidate id, as candidates are at least 1.
  int32_t& id = groundIds_[o.get()];
  if (id == 0) {
    // The next id that no live image of this view holds.
    auto used = [&](int32_t c) {
      return std::any_of(groundIds_.begin(), groundIds_.end(), [&](const auto& e) { return e.second == c; });
    };
    // After INT32_MAX the count restarts at 1 and passes over ids still held: with 1 and 2 in use,
    // the next id is 3.
    do lastGroundId_ = lastGroundId_ == INT32_MAX ? 1 : lastGroundId_ + 1;
    while (used(lastGroundId_));
    id = lastGroundId_;
  }
  auto record = GroundRecord(*o, id, true);
  ground_->addGroundData_isAdd(record, false);
  o->left = record->ptx;
  o->bottom = record->pty;
}

void KMKMapView::updateGround(const pf::Notification& n) {
  auto o = n.objectAs<KMKGroundOverlay>();
  if (!o || !ground_) return;
  const int32_t id = groundIdForOverlay(o.get());
  // An overlay of another map view, or one whose image was never handed over.
  if (id == 0) return;
  ground_->updateGroundData(GroundRecord(*o, id, false));
}

void KMKMapView::removeGround(int32_t id) {
  if (ground_) ground_->removeGroundData(id);
}

// ---- the heat map ----

bool KMKMapView::checkInputValid(const std::shared_ptr<KMKHeatMap>& h) {
  if (!h) return false;
  std::shared_ptr<KMKHeatMap> accepted;
  if (!KMKHeatMapCheckInput(*h, &accepted)) return false;
  // The service receives the accepted heat map produced by the check, not the caller's argument.
  if (heatMapOverlay_) heatMapOverlay_->heatMapService()->setHeatMapDataInfo(accepted);
  return true;
}

void KMKMapView::addHeatMap(const std::shared_ptr<KMKHeatMap>& h) {
  // The check runs first because it also stores the data that initHeatMapData follows up on. It
  // returns true even without an overlay, hence the second test.
  if (checkInputValid(h) && heatMapOverlay_) heatMapOverlay_->heatMapService()->initHeatMapData();
}

void KMKMapView::removeHeatMap() {
  if (heatMapOverlay_) heatMapOverlay_->removeHeatMapLayer();
}

void KMKMapView::updateHeatMapLayer(const pf::Notification&) {
  if (heatMapOverlay_) heatMapOverlay_->updateHeatMapLayer();
}

void KMKMapView::onHeatMapNeedClean() {
  if (heatMapOverlay_) heatMapOverlay_->heatMapNeedClean();
}
