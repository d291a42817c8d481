// The model objects placed on a map view: the shape base with its title,
// point lists, and the overlays (polyline, polygon, circle, arc) with their
// geometry in map units and their bounding map rects. They draw nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "map/sdk/src/geometry/KMKGeometry.h"

// Something placed on the map at a coordinate.
class KMKAnnotation {
 public:
  virtual ~KMKAnnotation() = default;
  virtual KMKLocationCoordinate coordinate() const = 0;
  virtual std::string title() const { return {}; }
  virtual std::string subtitle() const { return {}; }
  virtual void setCoordinate(KMKLocationCoordinate) {}
  // The object's address unless a subclass says otherwise.
  virtual uint64_t hash() const { return reinterpret_cast<uintptr_t>(this); }
};

// An annotation covering an area of the map.
class KMKOverlay {
 public:
  virtual ~KMKOverlay() = default;
  virtual KMKMapRect boundingMapRect() = 0;
  // False when the overlay has no own test; the map view then tests its
  // bounding rect.
  virtual bool respondsToIntersectsMapRect() const { return false; }
  virtual bool intersectsMapRect(const KMKMapRect&) { return false; }
};

// Title and subtitle; at (0, 0) and not movable unless a subclass says so.
class KMKShape : public KMKAnnotation {
 public:
  std::string title() const override;
  void setTitle(const std::string& t);
  std::string subtitle() const override;
  void setSubtitle(const std::string& s);
  KMKLocationCoordinate coordinate() const override { return {0, 0}; }

 private:
  mutable std::mutex mutex_;
  std::string title_;
  std::string subtitle_;
};

// A shape with its own list of map points.
class KMKMultiPoint : public KMKShape {
 public:
  const std::vector<KMKMapPoint>& points() const { return points_; }
  uint64_t pointCount() const { return points_.size(); }
  // The coordinates of the points from `location` on, at most `length`,
  // written from the start of `coords`; nothing for an absent array or an
  // empty or out-of-range range.
  void getCoordinates_range(KMKLocationCoordinate* coords, uint64_t location, uint64_t length) const;

 protected:
  std::vector<KMKMapPoint> points_;
  KMKMapRect bound_ = KMKMapRectNull;
  // The rect holding every point, computed once; null without points.
  KMKMapRect PointsBound();
  // The points of the coordinates (none for an absent array); the bound is
  // computed again.
  void SetPointsFromCoordinates(const KMKLocationCoordinate* coords, uint64_t count);
};

// A line through its points.
class KMKPolyline : public KMKMultiPoint, public KMKOverlay {
 public:
  static std::shared_ptr<KMKPolyline> polylineWithPoints_count(const KMKMapPoint* points, uint64_t count);
  static std::shared_ptr<KMKPolyline> polylineWithCoordinates_count(const KMKLocationCoordinate* coords,
                                                                    uint64_t count);
  // The coordinate of the bounding rect's centre; (0, 0) without points.
  KMKLocationCoordinate coordinate() const override;
  KMKMapRect boundingMapRect() override { return PointsBound(); }
  bool respondsToIntersectsMapRect() const override { return true; }
  // A line of no width or no height is tested along its extent, edges
  // included; others by area overlap of the bounding rects.
  bool intersectsMapRect(const KMKMapRect& r) override;
};

// A closed area through its points.
class KMKPolygon : public KMKMultiPoint, public KMKOverlay {
 public:
  static std::shared_ptr<KMKPolygon> polygonWithPoints_count(const KMKMapPoint* points, uint64_t count);
  static std::shared_ptr<KMKPolygon> polygonWithCoordinates_count(const KMKLocationCoordinate* coords,
                                                                  uint64_t count);
  KMKLocationCoordinate coordinate() const override;
  KMKMapRect boundingMapRect() override { return PointsBound(); }
};

// A circle of a radius in map units; its outline of 361 points is rebuilt
// when the centre or radius changed.
class KMKCircle : public KMKMultiPoint, public KMKOverlay {
 public:
  static std::shared_ptr<KMKCircle> circleWithCenterCoordinate_radius(KMKLocationCoordinate c, double radius);
  static std::shared_ptr<KMKCircle> circleWithMapRect(const KMKMapRect& rect);

  KMKLocationCoordinate coordinate() const override { return coordinate_; }
  void setCoordinate(KMKLocationCoordinate c) override;
  double radius() const { return radius_; }
  void setRadius(double r);
  // The outline, rebuilt first when the circle changed.
  const std::vector<KMKMapPoint>& points();
  // Follows the centre and radius.
  KMKMapRect boundingMapRect() override;
  void updateCircle();

 private:
  void Outline(KMKMapPoint c, int first, int last);
  KMKLocationCoordinate coordinate_{0, 0};
  double radius_ = 0;
  bool changed_ = false;
};

// An arc of a circle from a start through a via point to an end.
class KMKArcline : public KMKMultiPoint, public KMKOverlay {
 public:
  // The three points (start, via, end) are usable: non-zero and distinct;
  // the first failing check is logged.
  static bool validateInputPoints(const KMKMapPoint* points);
  static bool validateInputCoordPoints(const KMKLocationCoordinate* coords);
  // An arc of the three points when they are valid, else one without points.
  static std::shared_ptr<KMKArcline> arclineWithPoints(const KMKMapPoint* points);
  static std::shared_ptr<KMKArcline> arclineWithCoordinates(const KMKLocationCoordinate* coords);

  KMKArcline() = default;
  KMKArcline(const KMKMapPoint* points, uint64_t count);
  KMKArcline(const KMKLocationCoordinate* coords, uint64_t count);

  KMKMapRect boundingMapRect() override { return bound_; }
  bool isYouArc() const { return isYouArc_; }

  // The circle through the three points; none when they are collinear.
  static std::optional<KMKMapPoint> calcArcCenterWithPoints(const KMKMapPoint* points);
  static float calcArcRadiusWithArcPoint_andCenterPoint(const KMKMapPoint* points, KMKMapPoint center);
  // The sweep in radians from start to end through the via point.
  static float calcArcWithArcPoint_andCenterPoint_andRadius(const KMKMapPoint* points, KMKMapPoint center, float r);
  bool isYouArcWithArcPoint_andCenterPoint_andRadius(const KMKMapPoint* points, KMKMapPoint center, float r);

 private:
  // Centre, rect and points; `checkBounds` refuses circles off the world.
  void Build(const KMKMapPoint* p, bool checkBounds);
  bool isYouArc_ = false;
};
