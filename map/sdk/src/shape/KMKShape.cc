/*
 * Turns coordinates or map points into the point lists and bounding rects of lines, polygons,
 * circles and three-point arcs, all in map units. Lines and polygons store their points and work
 * out the bound when it is first asked for. A circle is outlined when made; its setters only mark
 * it changed, and the next read of points or bound rebuilds both. An arc is computed once, in its
 * constructor, and stays without points when the input gives no usable circle. The mutex covers
 * title and subtitle, not the geometry.
 */
#include "map/sdk/src/shape/KMKShape.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/console.h"

using platform::foundation::Console;

namespace {

// A full turn in single precision, slightly above the true 2π. The arc code wraps and compares its
// float angles against this one value, so a more exact constant in one place would shift the
// equality and limit cases.
constexpr float kTwoPi = 6.2831855f;

KMKMapPoint Center(const KMKMapRect& r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

// Null gives an empty list whatever the count; otherwise `coords` must hold at least `count`
// entries.
std::vector<KMKMapPoint> FromCoordinates(const KMKLocationCoordinate* coords, uint64_t count) {
  std::vector<KMKMapPoint> points;
  if (!coords) return points;
  points.reserve(count);
  for (uint64_t i = 0; i < count; ++i) points.push_back(KMKMapPointForCoordinate(coords[i]));
  return points;
}

std::vector<KMKMapPoint> Copy(const KMKMapPoint* points, uint64_t count) {
  return points ? std::vector<KMKMapPoint>(points, points + count) : std::vector<KMKMapPoint>{};
}

// The angle of step k of a circle outline, in single precision.
float StepAngle(int k) { return static_cast<float>(static_cast<float>(k) * kTwoPi) / 360.0f; }

// Reports the first failure only, in the order start, via, end, then equal pairs. A point fails
// when either component is 0, so (5, 0) is refused as well as (0, 0). Equality is exact; points
// that merely lie close together pass.
template <class P>
bool Validate(const P& start, const P& via, const P& end) {
  auto zero = [](const P& p) { return p.x == 0 || p.y == 0; };
  auto same = [](const P& a, const P& b) { return a.x == b.x && a.y == b.y; };
  const char* failure = nullptr;
  if (zero(start))
    failure = "弧线绘制失败,弧线起点无效";
  else if (zero(via))
    failure = "弧线绘制失败,弧线途经点无效";
  else if (zero(end))
    failure = "弧线绘制失败,弧线终点无效";
  else if (same(start, via))
    failure = "弧线绘制失败,弧线的起点和途经点是同一个点";
  else if (same(start, end))
    failure = "弧线绘制失败,弧线的起点和终点是同一个点";
  else if (same(via, end))
    failure = "弧线绘制失败,弧线的途经点和终点是同一个点";
  if (failure) Console::log(failure);
  return failure == nullptr;
}

// Gives a coordinate the member names that Validate reads, so one template serves both kinds of
// input.
struct XY {
  double x, y;
};

// The angle of p about the centre, in [0, 2π).
float Phi(const KMKMapPoint& p, KMKMapPoint c, float r) {
  // acos covers only [0, π], so the side of the centre decides the rest. Angles grow toward
  // smaller y: with centre (0, 0) and r 1, (0, -1) gives π/2 and (0, 1) gives 3π/2.
  const double a = std::acos((p.x - c.x) / r);
  return static_cast<float>(p.y - c.y <= 0 ? a : kTwoPi - a);
}

// The three angles, each raised by whole turns until not below the one before.
void RaisedAngles(const KMKMapPoint* p, KMKMapPoint c, float r, float out[3]) {
  // Angles 5, 1 and 2 become 5, 7.28 and 8.28, so the last less the first is the turn made from
  // start through via to end.
  out[0] = Phi(p[0], c, r);
  out[1] = Phi(p[1], c, r);
  while (out[1] < out[0]) out[1] += kTwoPi;
  out[2] = Phi(p[2], c, r);
  while (out[2] < out[1]) out[2] += kTwoPi;
}

}  // namespace

std::string KMKShape::title() const {
  // The returned copy is made while the lock is held, so a later setTitle cannot change the
  // caller's string.
  std::lock_guard<std::mutex> lock(mutex_);
  return title_;
}
void KMKShape::setTitle(const std::string& t) {
  std::lock_guard<std::mutex> lock(mutex_);
  title_ = t;
}
std::string KMKShape::subtitle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return subtitle_;
}
void KMKShape::setSubtitle(const std::string& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  subtitle_ = s;
}

void KMKMultiPoint::getCoordinates_range(KMKLocationCoordinate* coords, uint64_t location, uint64_t length) const {
  if (!coords || length == 0 || location >= points_.size()) return;
  // The length is cut against what is left after `location`, which cannot overflow as location +
  // length could. With 10 points, location 8 and length 5, two entries are written; the rest of
  // the caller's buffer is not touched.
  const uint64_t end = location + std::min<uint64_t>(length, points_.size() - location);
  for (uint64_t i = location; i < end; ++i) coords[i - location] = KMKCoordinateForMapPoint(points_[i]);
}

void KMKMultiPoint::SetPointsFromCoordinates(const KMKLocationCoordinate* coords, uint64_t count) {
  points_ = FromCoordinates(coords, count);
  // Drops the cached bound; without this PointsBound would go on returning the rect of the old
  // points.
  bound_ = KMKMapRectNull;
}

KMKMapRect KMKMultiPoint::PointsBound() {
  // A finite origin means the bound has been computed already. Code that changes points_ must
  // therefore reset bound_ as well. An empty shape returns bound_ as it stands.
  if (std::isfinite(bound_.origin.x) && std::isfinite(bound_.origin.y)) return bound_;
  if (points_.empty()) return bound_;
  double minX = points_[0].x, minY = points_[0].y, maxX = minX, maxY = minY;
  for (const KMKMapPoint& p : points_) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  bound_ = KMKMapRectMake(minX, minY, maxX - minX, maxY - minY);
  return bound_;
}

// The points are copied, so the caller's array may go afterwards. Null input gives a line without
// points, not a null pointer.
std::shared_ptr<KMKPolyline> KMKPolyline::polylineWithPoints_count(const KMKMapPoint* points, uint64_t count) {
  auto l = std::make_shared<KMKPolyline>();
  l->points_ = Copy(points, count);
  return l;
}
std::shared_ptr<KMKPolyline> KMKPolyline::polylineWithCoordinates_count(const KMKLocationCoordinate* coords,
                                                                        uint64_t count) {
  auto l = std::make_shared<KMKPolyline>();
  l->points_ = FromCoordinates(coords, count);
  return l;
}

KMKLocationCoordinate KMKPolyline::coordinate() const {
  // The cast is needed because PointsBound stores its result, so this const method can write
  // bound_. The answer is the centre of the bounding rect, which need not lie on the line, or (0,
  // 0) for a null bound.
  KMKMapRect b = const_cast<KMKPolyline*>(this)->PointsBound();
  return KMKMapRectIsNull(b) ? KMKLocationCoordinate{0, 0} : KMKCoordinateForMapPoint(Center(b));
}

// Tests the bounding rect, not the segments, so a diagonal line can report a hit on a rect it
// passes by. Vertical and horizontal lines have a bound without area and are compared by range,
// edges included; a single point takes the zero-width branch.
bool KMKPolyline::intersectsMapRect(const KMKMapRect& r) {
  const KMKMapRect b = PointsBound();
  if (KMKMapRectIsNull(b)) return false;
  if (b.size.width == 0)
    return r.origin.x <= b.origin.x && b.origin.x <= r.origin.x + r.size.width &&
           KMKSaturateToInt32(b.origin.y + b.size.height) >= r.origin.y &&
           KMKSaturateToInt32(b.origin.y) <= r.origin.y + r.size.height;
  if (b.size.height == 0)
    return r.origin.y <= b.origin.y && b.origin.y <= r.origin.y + r.size.height &&
           KMKSaturateToInt32(b.origin.x + b.size.width) >= r.origin.x &&
           KMKSaturateToInt32(b.origin.x) <= r.origin.x + r.size.width;
  return KMKMapRectIntersectsRect(b, r);
}

// Stores the points as given; no closing point is added when the last differs from the first.
std::shared_ptr<KMKPolygon> KMKPolygon::polygonWithPoints_count(const KMKMapPoint* points, uint64_t count) {
  auto g = std::make_shared<KMKPolygon>();
  g->points_ = Copy(points, count);
  return g;
}
std::shared_ptr<KMKPolygon> KMKPolygon::polygonWithCoordinates_count(const KMKLocationCoordinate* coords,
                                                                     uint64_t count) {
  auto g = std::make_shared<KMKPolygon>();
  g->points_ = FromCoordinates(coords, count);
  return g;
}

KMKLocationCoordinate KMKPolygon::coordinate() const {
  KMKMapRect b = const_cast<KMKPolygon*>(this)->PointsBound();
  return KMKMapRectIsNull(b) ? KMKLocationCoordinate{0, 0} : KMKCoordinateForMapPoint(Center(b));
}

std::shared_ptr<KMKCircle> KMKCircle::circleWithCenterCoordinate_radius(KMKLocationCoordinate c, double radius) {
  auto circle = std::make_shared<KMKCircle>();
  circle->coordinate_ = c;
  circle->radius_ = radius;
  const KMKMapPoint m = KMKMapPointForCoordinate(c);
  // The radius is added to map coordinates directly, so it counts in map units here.
  circle->bound_ = KMKMapRectMake(m.x - radius, m.y - radius, 2 * radius, 2 * radius);
  // Outline writes by index, so the list must have its size first. Steps 1 to 360 need 360 places;
  // the other two ways of building a circle include step 0 and need 361.
  circle->points_.resize(360);
  circle->Outline(m, 1, 360);
  return circle;
}

std::shared_ptr<KMKCircle> KMKCircle::circleWithMapRect(const KMKMapRect& rect) {
  auto circle = std::make_shared<KMKCircle>();
  // The longer side sets the radius and the square grows from the rect's origin: a 10 by 4 rect at
  // (0, 0) gives radius 5 and centre (5, 5).
  circle->radius_ = std::max(rect.size.width, rect.size.height) / 2;
  circle->bound_ = KMKMapRectMake(rect.origin.x, rect.origin.y, 2 * circle->radius_, 2 * circle->radius_);
  const KMKMapPoint c{rect.origin.x + circle->radius_, rect.origin.y + circle->radius_};
  circle->coordinate_ = KMKCoordinateForMapPoint(c);
  circle->points_.resize(361);
  circle->Outline(c, 0, 360);
  return circle;
}

// Points first..last at their step angles into points_[k - first]; step 0
// is the +x direction.
void KMKCircle::Outline(KMKMapPoint c, int first, int last) {
  // Narrowed to float for the outline only; the bound is computed from the full double radius.
  const double r = static_cast<float>(radius_);
  for (int k = first; k <= last; ++k) {
    const double a = k == 0 ? 0.0 : StepAngle(k);
    points_[k - first] = KMKMapPoint{c.x + r * std::cos(a), c.y - r * std::sin(a)};
  }
}

void KMKCircle::setCoordinate(KMKLocationCoordinate c) {
  if (c == coordinate_) return;
  coordinate_ = c;
  // Only marks the shape, so changing both centre and radius costs a single rebuild at the next
  // read.
  changed_ = true;
}

void KMKCircle::setRadius(double r) {
  if (r == radius_) return;
  radius_ = r;
  changed_ = true;
}

// The reference is to the member itself, so a rebuild after a later change rewrites what the
// caller sees.
const std::vector<KMKMapPoint>& KMKCircle::points() {
  if (changed_) updateCircle();
  return points_;
}

KMKMapRect KMKCircle::boundingMapRect() {
  if (changed_) updateCircle();
  return bound_;
}

void KMKCircle::updateCircle() {
  const KMKMapPoint c = KMKMapPointForCoordinate(coordinate_);
  // Always 361 points, so a circle made from centre and radius goes from 360 to 361 at its first
  // change.
  points_.assign(361, KMKMapPoint{});
  Outline(c, 0, 360);
  bound_ = KMKMapRectMake(c.x - radius_, c.y - radius_, 2 * radius_, 2 * radius_);
  changed_ = false;
}

bool KMKArcline::validateInputPoints(const KMKMapPoint* p) { return p && Validate(p[0], p[1], p[2]); }

bool KMKArcline::validateInputCoordPoints(const KMKLocationCoordinate* c) {
  if (!c) return false;
  // x the longitude, y the latitude: only zero and equality are tested.
  auto xy = [](const KMKLocationCoordinate& k) { return XY{k.longitude, k.latitude}; };
  return Validate(xy(c[0]), xy(c[1]), xy(c[2]));
}

// Refused input gives an arcline without points rather than null, so callers must look at the
// points to tell.
std::shared_ptr<KMKArcline> KMKArcline::arclineWithPoints(const KMKMapPoint* points) {
  return validateInputPoints(points) ? std::make_shared<KMKArcline>(points, 3) : std::make_shared<KMKArcline>();
}

std::shared_ptr<KMKArcline> KMKArcline::arclineWithCoordinates(const KMKLocationCoordinate* coords) {
  return validateInputCoordPoints(coords) ? std::make_shared<KMKArcline>(coords, 3) : std::make_shared<KMKArcline>();
}

KMKArcline::KMKArcline(const KMKMapPoint* points, uint64_t count) {
  bound_ = KMKMapRect{};
  if (!points || count < 3) return;
  Build(points, false);
}

KMKArcline::KMKArcline(const KMKLocationCoordinate* coords, uint64_t count) {
  bound_ = KMKMapRect{};
  if (!coords || count == 0) return;
  if (count < 3) {
    Console::log("需传入三个坐标点，才能唯一确定一个圆弧");
    return;
  }
  // Set before Build, which returns early for points on one line and would not reach the call that
  // decides it.
  isYouArc_ = false;
  const std::vector<KMKMapPoint> p = FromCoordinates(coords, 3);
  Build(p.data(), true);
}

// The centre is where the perpendicular bisectors of the two chords meet. For (0, 0), (2, 2), (4,
// 0) the midpoints are (1, 1) and (3, 1), the slopes -1 and 1, and the centre (2, 0). A horizontal
// chord has a vertical bisector without a slope, hence the separate branches.
std::optional<KMKMapPoint> KMKArcline::calcArcCenterWithPoints(const KMKMapPoint* p) {
  const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y, x2 = p[2].x, y2 = p[2].y;
  const KMKMapPoint mA{(x0 + x1) / 2, (y0 + y1) / 2}, mB{(x1 + x2) / 2, (y1 + y2) / 2};
  if (y1 == y0) {
    if (y2 == y1) return std::nullopt;
    // Holds the negated slope of the second bisector, which is why the next line subtracts.
    const float k2 = static_cast<float>((x2 - x1) / (y2 - y1));
    return KMKMapPoint{mA.x, mB.y - (mA.x - mB.x) * k2};
  }
  const float k1 = static_cast<float>(-(x1 - x0) / (y1 - y0));
  if (y2 == y1) return KMKMapPoint{mB.x, mA.y + (mB.x - mA.x) * k1};
  const float k2 = static_cast<float>(-(x2 - x1) / (y2 - y1));
  // The slopes are floats, so points that are almost in line can also round to equal slopes and
  // count as having no centre.
  if (k1 == k2) return std::nullopt;
  const double cx = (mB.y - mA.y + mA.x * k1 - mB.x * k2) / static_cast<float>(k1 - k2);
  return KMKMapPoint{cx, mA.y + k1 * (cx - mA.x)};
}

float KMKArcline::calcArcRadiusWithArcPoint_andCenterPoint(const KMKMapPoint* p, KMKMapPoint c) {
  return static_cast<float>(std::hypot(p[0].x - c.x, p[0].y - c.y));
}

float KMKArcline::calcArcWithArcPoint_andCenterPoint_andRadius(const KMKMapPoint* p, KMKMapPoint c, float r) {
  float phi[3];
  RaisedAngles(p, c, r, phi);
  // Under a full turn this is the sweep itself. Otherwise the via point lies on the way round in
  // the other sense: angles 1, 5, 3 rise to 1, 5, 9.28, the sum 8.28 wraps to 2, and the sweep is
  // 4.28.
  float s = (phi[1] - phi[0]) + (phi[2] - phi[1]);
  if (s < kTwoPi) return s;
  if (s == kTwoPi) return 0;
  while (s > kTwoPi) s -= kTwoPi;
  return kTwoPi - s;
}

bool KMKArcline::isYouArcWithArcPoint_andCenterPoint_andRadius(const KMKMapPoint* p, KMKMapPoint c, float r) {
  float phi[3];
  RaisedAngles(p, c, r, phi);
  // True when start, via and end follow each other within one turn of growing angle. Besides
  // returning the answer this stores it in the shape.
  isYouArc_ = phi[2] - phi[0] <= kTwoPi;
  return isYouArc_;
}

void KMKArcline::Build(const KMKMapPoint* p, bool checkBounds) {
  const std::optional<KMKMapPoint> center = calcArcCenterWithPoints(p);
  if (!center) {
    Console::log("三点共线，无法构成一个圆!");
    return;
  }
  const double cx = center->x, cy = center->y;
  const float r = calcArcRadiusWithArcPoint_andCenterPoint(p, *center);
  // The bound is that of the whole circle, not of the drawn part, and is set before the limit
  // check, so it remains when that check refuses the arc.
  bound_ = KMKMapRectMake(cx - r, cy - r, static_cast<float>(r + r), static_cast<float>(r + r));
  if (checkBounds && (cy - r < 0 || cy + r > 40075452.0 || cx - r < -268229528.0 || cx + r > 349596928.0)) {
    Console::log("圆超出边界范围，画弧失败");
    return;
  }
  const float sweep = calcArcWithArcPoint_andCenterPoint_andRadius(p, *center, r);
  const bool you = isYouArcWithArcPoint_andCenterPoint_andRadius(p, *center, r);
  // About one step per degree, rounded down: a sweep of 1.0 gives 57 steps and so 58 points.
  const int n = static_cast<int>(static_cast<float>(static_cast<float>(sweep * 360.0f) / kTwoPi));
  const double a0 = std::acos((p[0].x - cx) / r);
  // Measured toward larger y, the opposite sense to Phi, because the points below add the sine to
  // cy.
  const float theta0 = static_cast<float>(p[0].y - cy > 0 ? a0 : -a0);
  points_.clear();
  points_.reserve(n + 1);
  for (int k = 0; k <= n; ++k) {
    // A sweep under one step gives the single point at its end.
    const float t = n == 0 ? sweep : k == n ? sweep : static_cast<float>(static_cast<float>(sweep * k) / n);
    float theta = theta0 + t;
    // Starts one sweep earlier, so the list runs from the third point back to the first. For (0,
    // 0), (2, 2), (4, 0) theta goes from -2π to -π: from (4, 0) through (2, 2) to (0, 0).
    if (you) theta -= sweep;
    points_.push_back(KMKMapPoint{cx + r * std::cos(theta), cy + r * std::sin(theta)});
  }
}
