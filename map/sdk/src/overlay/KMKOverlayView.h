// Views of the overlays on a map view: the base with its conversions and the
// three GL drawing operations used inside the map's frame (wide lines with
// mitred joins and round caps, plain regions, triangulated regions), and the
// GL views of polylines, polygons, circles and arcs. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "map/sdk/src/KMKMapStatus.h"
#include "map/sdk/src/geometry/KMKGeometry.h"
#include "map/sdk/src/shape/KMKShape.h"
#include "platform/ui/color.h"
#include "platform/ui/view.h"

// What an overlay view asks of the map view that shows it.
class KMKBaseView {
 public:
  virtual ~KMKBaseView() = default;
  virtual KMMapStatus getIntenalMapStatus() const = 0;
  virtual KMKLocationCoordinate convertPoint_toCoordinateFromView(platform::ui::Point p, const platform::ui::View* v) const = 0;
  virtual platform::ui::Point convertCoordinate_toPointToView(KMKLocationCoordinate c, const platform::ui::View* v) const = 0;
  virtual KMKMapRect convertRect_toMapRectFromView(const platform::ui::Rect& r, const platform::ui::View* v) const = 0;
  virtual platform::ui::Rect convertMapRect_toRectToView(const KMKMapRect& m, const platform::ui::View* v) const = 0;
};

// The map view behind an overlay view and the level a path view last drew at.
class KMKOverlayViewInternal {
 public:
  std::weak_ptr<KMKBaseView> mapView;
  int zoomLevel = 0;
};

class KMKOverlayView : public platform::ui::View {
 public:
  // A zero frame and a clear background; reads the screen scale.
  explicit KMKOverlayView(std::shared_ptr<KMKOverlay> overlay);

  const std::shared_ptr<KMKOverlay>& overlay() const { return overlay_; }
  void setGeometryDelegate(const std::shared_ptr<KMKBaseView>& mapView);
  const std::shared_ptr<KMKOverlayViewInternal>& delegate() const { return delegate_; }
  int screenScale() const { return screenScale_; }

  // The map rect in this view's coordinates through the map view; a zero
  // width or height becomes 1 unless the rect's origin is infinite; the
  // rect's own numbers without a map view.
  platform::ui::Rect rectForMapRect(const KMKMapRect& m) const;
  virtual bool canDrawMapRect_zoomScale(const KMKMapRect&, float) { return true; }
  // Marks (0, 0, width, height) of rectForMapRect for redraw.
  virtual void setNeedsDisplayInMapRect(const KMKMapRect& m);

  // Whether the view draws itself with GL once per map frame.
  virtual bool respondsToGlRender() const { return false; }
  virtual void glRender() {}

  // Wide line of `lineWidth` screen points; looped appends the first point.
  void renderLinesWithPoints_pointCount_strokeColor_lineWidth_looped(const KMKMapPoint* points, size_t count,
                                                                     const std::optional<platform::ui::Color>& color,
                                                                     double lineWidth, bool looped);
  // The points as a triangle fan or as separate triangles.
  void renderRegionWithPoints_pointCount_fillColor_usingTriangleFan(const KMKMapPoint* points, size_t count,
                                                                    const std::optional<platform::ui::Color>& color,
                                                                    bool usingTriangleFan);
  // Any simple polygon, triangulated; drawn in batches of fewer than 65,536
  // vertices. The last flag is not used.
  void renderATRegionWithPoint_pointCount_fillColor_usingTriangleFan(const KMKMapPoint* points, size_t count,
                                                                     const std::optional<platform::ui::Color>& color,
                                                                     bool usingTriangleFan);

 protected:
  // The map view's status; all zero without one.
  KMMapStatus MapStatus() const;

 private:
  std::shared_ptr<KMKOverlay> overlay_;
  std::shared_ptr<KMKOverlayViewInternal> delegate_;
  int screenScale_ = 1;
};

// Base of the views drawn with GL once per map frame.
class KMKOverlayGLBasicView : public KMKOverlayView {
 public:
  using KMKOverlayView::KMKOverlayView;
  std::optional<platform::ui::Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<platform::ui::Color> c) { fillColor_ = std::move(c); }
  std::optional<platform::ui::Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<platform::ui::Color> c) { strokeColor_ = std::move(c); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  bool respondsToGlRender() const override { return true; }

 private:
  std::optional<platform::ui::Color> fillColor_, strokeColor_;
  double lineWidth_ = 0;
};

class KMKPolylineView : public KMKOverlayGLBasicView {
 public:
  // Null unless the overlay is a polyline.
  static std::shared_ptr<KMKPolylineView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKPolylineView> initWithPolyline(const std::shared_ptr<KMKOverlay>& polyline);
  explicit KMKPolylineView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKPolyline> polyline() const { return std::dynamic_pointer_cast<KMKPolyline>(overlay()); }
  void glRender() override;
};

class KMKArclineView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKArclineView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKArclineView> initWithArcline(const std::shared_ptr<KMKOverlay>& arcline);
  explicit KMKArclineView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKArcline> arcline() const { return std::dynamic_pointer_cast<KMKArcline>(overlay()); }
  void glRender() override;
};

class KMKPolygonView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKPolygonView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKPolygonView> initWithPolygon(const std::shared_ptr<KMKOverlay>& polygon);
  explicit KMKPolygonView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKPolygon> polygon() const { return std::dynamic_pointer_cast<KMKPolygon>(overlay()); }
  // Outline looped, then the triangulated fill.
  void glRender() override;
};

class KMKCircleView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKCircleView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKCircleView> initWithCircle(const std::shared_ptr<KMKOverlay>& circle);
  explicit KMKCircleView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKCircle> circle() const { return std::dynamic_pointer_cast<KMKCircle>(overlay()); }
  // Outline looped, then the fill as a fan.
  void glRender() override;
};
