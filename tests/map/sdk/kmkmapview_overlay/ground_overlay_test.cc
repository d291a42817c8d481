// The ground overlay model and its view: placement by position or bounds,
// the corners and bounding rect, and the update posted for a new icon.
#include <gtest/gtest.h>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/overlay/KMKGroundOverlay.h"

namespace {

// Every call builds a new image with the same pixels, so two results differ only as objects; the
// icon test at the end relies on that.
platform::ui::ImagePtr Blank() { return platform::ui::Image::fromRGBA(1, 1, {0, 0, 0, 255}, true, 1); }

TEST(GroundOverlay, ByBoundsHoldsItsCornersFromTheNorthWest) {
  KMKInitWorldMapSize();
  // North-east corner first, then south-west, each as latitude, longitude.
  const KMKCoordinateBounds b{{40, 117}, {39, 116}};
  auto o = KMKGroundOverlay::groundOverlayWithBounds_icon(b, Blank());
  EXPECT_FALSE(o->isCenterPt());
  ASSERT_EQ(o->pointCount(), 4u);
  // Counter-clockwise from the north-west. Each corner mixes the two bounds: the first takes
  // latitude 40 from the north-east and longitude 116 from the south-west.
  const KMKLocationCoordinate want[4] = {{40, 116}, {39, 116}, {39, 117}, {40, 117}};
  for (int i = 0; i < 4; ++i) {
    const KMKMapPoint p = KMKMapPointForCoordinate(want[i]);
    EXPECT_DOUBLE_EQ(o->points()[i].x, p.x) << i;
    EXPECT_DOUBLE_EQ(o->points()[i].y, p.y) << i;
  }
  // Map points grow southward in y, so the north-west corner is the rect's origin and se.y - nw.y
  // is a positive height.
  const KMKMapPoint nw = KMKMapPointForCoordinate({40, 116}), se = KMKMapPointForCoordinate({39, 117});
  const KMKMapRect r = o->boundingMapRect();
  EXPECT_DOUBLE_EQ(r.origin.x, nw.x);
  EXPECT_DOUBLE_EQ(r.origin.y, nw.y);
  EXPECT_DOUBLE_EQ(r.size.width, se.x - nw.x);
  EXPECT_DOUBLE_EQ(r.size.height, se.y - nw.y);
}

TEST(GroundOverlay, ByPositionHasNoRectAndIsAlwaysConsidered) {
  KMKInitWorldMapSize();
  auto o = KMKGroundOverlay::groundOverlayWithPosition_zoomLevel_anchor_icon({39.9, 116.4}, 15.3, {0.5, 1}, Blank());
  EXPECT_TRUE(o->isCenterPt());
  // The level is held in float precision, hence the f suffix: 15.3 as a double is a different
  // number.
  EXPECT_EQ(o->zoomLevel(), 15.3f);
  EXPECT_EQ(o->anchor().y, 1);
  EXPECT_TRUE(KMKMapRectIsNull(o->boundingMapRect()));
  EXPECT_TRUE(o->respondsToIntersectsMapRect());
  // A one-unit rect at the map's origin, nowhere near the position, still counts as intersecting;
  // with a null bounding rect, a real rect test would drop the overlay.
  EXPECT_TRUE(o->intersectsMapRect(KMKMapRectMake(0, 0, 1, 1)));
  EXPECT_EQ(o->left, 0);
  EXPECT_EQ(o->bottom, 0);
}

TEST(GroundOverlay, ViewOnlyForGroundOverlays) {
  auto ground = KMKGroundOverlay::groundOverlayWithBounds_icon({{40, 117}, {39, 116}}, Blank());
  std::shared_ptr<KMKOverlay> line = KMKPolyline::polylineWithPoints_count(nullptr, 0);
  // This initialiser checks the overlay's type and gives null for a polyline; the next one accepts
  // it unchecked, so its callers must pass the right type.
  EXPECT_FALSE(KMKGroundOverlayView::initWithOverlay(line));
  EXPECT_TRUE(KMKGroundOverlayView::initWithGroundOverlay(line));
  auto view = KMKGroundOverlayView::initWithOverlay(ground);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->groundOverlay(), ground);
  EXPECT_FALSE(view->respondsToGlRender());
}

TEST(GroundOverlay, OnlyANewIconReplacingAnotherIsPosted) {
  auto o = std::make_shared<KMKGroundOverlay>();
  std::vector<std::shared_ptr<KMKGroundOverlay>> posted;
  auto center = KMKNotificationCenter::sharedInstance().defaultCenter();
  // The handler captures a local vector by reference, so the observer has to be removed before the
  // test returns.
  auto watch = center->addObserverForName(KMKGroundOverlayUpdate, nullptr, [&](const platform::foundation::Notification& n) {
    posted.push_back(n.objectAs<KMKGroundOverlay>());
  });
  auto first = Blank(), second = Blank();
  o->setIcon(first);
  EXPECT_TRUE(posted.empty()) << "the first icon";
  o->setIcon(second);
  // Read straight after setIcon, without running a loop: the notification is delivered within the
  // call.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], o);
  o->setIcon(second);
  EXPECT_EQ(posted.size(), 1u) << "the same icon again";
  center->removeObserver(watch);
}

}  // namespace
