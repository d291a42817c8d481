// Views of the overlays on a map view: the base with its conversions, its
// 2-D drawing entry and the three GL drawing operations used inside the
// map's frame (wide lines with mitred joins and round caps, plain regions,
// triangulated regions), and the GL views of polylines, polygons, circles and
// arcs, which also draw their paths in 2-D when asked. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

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
  ~KMKOverlayView() override;

  const std::shared_ptr<KMKOverlay>& overlay() const { return overlay_; }
  void setGeometryDelegate(const std::shared_ptr<KMKBaseView>& mapView);
  const std::shared_ptr<KMKOverlayViewInternal>& delegate() const { return delegate_; }
  int screenScale() const { return screenScale_; }

  // Conversions through the map view; without one the values unchanged.
  platform::ui::Point pointForMapPoint(KMKMapPoint p) const;
  KMKMapPoint mapPointForPoint(platform::ui::Point p) const;
  // The map rect in this view's coordinates; a zero width or height becomes
  // 1 unless the rect's origin is infinite.
  platform::ui::Rect rectForMapRect(const KMKMapRect& m) const;
  KMKMapRect mapRectForRect(const platform::ui::Rect& r) const;

  // The map view sets the frame through this, so views that grow their
  // bounds around it can.
  virtual void setFrame(const platform::ui::Rect& frame) { View::setFrame(frame); }
  virtual bool canDrawMapRect_zoomScale(const KMKMapRect&, float) { return true; }
  virtual void update3DView_overlook(float rotation, float overlook) {}
  virtual void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                               platform::ui::GraphicsContext& ctx) {}
  // Marks (0, 0, width, height) of rectForMapRect for redraw.
  virtual void setNeedsDisplayInMapRect(const KMKMapRect& m);
  // The map rect of `rect` at the map's whole level: drawMapRect with the
  // zoom scale 1 / 2^(18 - level) into the current context.
  void drawRect(const platform::ui::Rect& rect) override;
  // The drawing follows the map's level: drawn on every screen update.
  bool keepsDrawnContent() const override { return false; }

  // Whether the view draws itself with GL once per map frame.
  virtual bool respondsToGlRender() const { return false; }
  virtual void glRender() {}

  // Wide line of `lineWidth` screen points; looped appends the first point.
  // A triangle strip with mitred joins, then a round cap at either end, each
  // a triangle fan, all blended. The vertices of the last line drawn are
  // kept and used again while its points, looped flag, width, map level and
  // map centre are all the same (the same vertices a build would give).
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
  struct WideLine;
  std::shared_ptr<KMKOverlay> overlay_;
  std::shared_ptr<KMKOverlayViewInternal> delegate_;
  int screenScale_ = 1;
  // The last wide line built (see renderLinesWithPoints...).
  std::unique_ptr<WideLine> wideLine_;
};

using KMKPathRef = std::shared_ptr<const platform::ui::Path>;

// Base of the views drawn with GL once per map frame. The 2-D path (view
// points) is held shared: the view and whoever set it both keep it.
class KMKOverlayGLBasicView : public KMKOverlayView {
 public:
  using KMKOverlayView::KMKOverlayView;
  std::optional<platform::ui::Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<platform::ui::Color> c) { fillColor_ = std::move(c); }
  std::optional<platform::ui::Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<platform::ui::Color> c) { strokeColor_ = std::move(c); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  const KMKPathRef& path() const { return path_; }
  void setPath(KMKPathRef p) { path_ = std::move(p); }
  bool respondsToGlRender() const override { return true; }

  // Builds `path` in view points; nothing in the base.
  virtual void createPath() {}
  void invalidatePath() { path_.reset(); }
  // The path (made first when missing), clipped to the map rect grown by
  // the line width: filled by the non-zero rule, then stroked.
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                       platform::ui::GraphicsContext& ctx) override;
  // Also drops the path: the points' places on screen moved.
  void setNeedsDisplayInMapRect(const KMKMapRect& m) override;

 protected:
  // Colours, width, round caps and joins; false without a path.
  bool PreparePath(const KMKMapRect& m, platform::ui::GraphicsContext& ctx);
  // The path through the overlay's points in view points; closed when asked;
  // none without points.
  KMKPathRef PointsPath(bool closed) const;
  void AddPointsToPath(const std::vector<KMKMapPoint>& pts, platform::ui::Path& path, bool closed) const;

 private:
  std::optional<platform::ui::Color> fillColor_, strokeColor_;
  double lineWidth_ = 0;
  KMKPathRef path_;
};

class KMKPolylineView : public KMKOverlayGLBasicView {
 public:
  // Null unless the overlay is a polyline.
  static std::shared_ptr<KMKPolylineView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKPolylineView> initWithPolyline(const std::shared_ptr<KMKOverlay>& polyline);
  explicit KMKPolylineView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKPolyline> polyline() const { return std::dynamic_pointer_cast<KMKPolyline>(overlay()); }
  void glRender() override;
  // Through the points; none without points.
  void createPath() override { setPath(PointsPath(false)); }
  // Stroked only.
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                       platform::ui::GraphicsContext& ctx) override;
};

class KMKArclineView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKArclineView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKArclineView> initWithArcline(const std::shared_ptr<KMKOverlay>& arcline);
  explicit KMKArclineView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKArcline> arcline() const { return std::dynamic_pointer_cast<KMKArcline>(overlay()); }
  void glRender() override;
  // Through the arc's points, stroked only.
  void createPath() override { setPath(PointsPath(false)); }
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                       platform::ui::GraphicsContext& ctx) override;
};

class KMKPolygonView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKPolygonView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKPolygonView> initWithPolygon(const std::shared_ptr<KMKOverlay>& polygon);
  explicit KMKPolygonView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKPolygon> polygon() const { return std::dynamic_pointer_cast<KMKPolygon>(overlay()); }
  // Outline looped, then the triangulated fill.
  void glRender() override;
  // The closed outline; none without points.
  void createPath() override;
  // Adds the polygon's closed outline to `path`; nothing without points.
  void addPolygon_toPath(const KMKPolygon& polygon, platform::ui::Path& path) const;
  // Filled by the even-odd rule, then stroked.
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                       platform::ui::GraphicsContext& ctx) override;
};

class KMKCircleView : public KMKOverlayGLBasicView {
 public:
  static std::shared_ptr<KMKCircleView> initWithOverlay(const std::shared_ptr<KMKOverlay>& overlay);
  static std::shared_ptr<KMKCircleView> initWithCircle(const std::shared_ptr<KMKOverlay>& circle);
  explicit KMKCircleView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayGLBasicView(std::move(overlay)) {}
  std::shared_ptr<KMKCircle> circle() const { return std::dynamic_pointer_cast<KMKCircle>(overlay()); }
  // Outline looped, then the fill as a fan.
  void glRender() override;
  // The closed outline (an empty path without points).
  void createPath() override;
  // Tilted about x by the overlook while the map is turned or tilted, with
  // touches on; upright otherwise.
  void update3DView_overlook(float rotation, float overlook) override;
};
