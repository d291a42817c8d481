// The base of overlay views that draw themselves with 2-D paths: stroke and
// fill properties, a path built lazily by subclasses and dropped when the
// view is asked to draw again, and bounds grown around the frame by the
// line width so a wide stroke is not cut at the frame. Main thread only.
#pragma once

#include <optional>
#include <vector>

#include "map/sdk/src/overlay/KMKOverlayView.h"

class KMKOverlayPathView : public KMKOverlayView {
 public:
  // Caps and joins by their platform numbers: 0 butt or mitre, 1 round,
  // 2 square or bevel.
  explicit KMKOverlayPathView(std::shared_ptr<KMKOverlay> overlay) : KMKOverlayView(std::move(overlay)) {}

  std::optional<platform::ui::Color> fillColor() const { return fillColor_; }
  void setFillColor(std::optional<platform::ui::Color> c) { fillColor_ = std::move(c); }
  std::optional<platform::ui::Color> strokeColor() const { return strokeColor_; }
  void setStrokeColor(std::optional<platform::ui::Color> c) { strokeColor_ = std::move(c); }
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  int lineJoin() const { return lineJoin_; }
  void setLineJoin(int j) { lineJoin_ = j; }
  int lineCap() const { return lineCap_; }
  void setLineCap(int c) { lineCap_ = c; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double m) { miterLimit_ = m; }
  double lineDashPhase() const { return lineDashPhase_; }
  void setLineDashPhase(double p) { lineDashPhase_ = p; }
  const std::optional<std::vector<double>>& lineDashPattern() const { return lineDashPattern_; }
  void setLineDashPattern(std::optional<std::vector<double>> p) { lineDashPattern_ = std::move(p); }
  const KMKPathRef& path() const { return path_; }
  void setPath(KMKPathRef p) { path_ = std::move(p); }

  // The frame, then bounds of its size grown by lineWidth on every side.
  void setFrame(const platform::ui::Rect& frame) override;
  // Builds `path` in view points; nothing in the base.
  virtual void createPath() {}
  void invalidatePath() { path_.reset(); }

  void applyStrokePropertiesToContext_atZoomScale(platform::ui::GraphicsContext& ctx, double zoomScale) const;
  void applyFillPropertiesToContext_atZoomScale(platform::ui::GraphicsContext& ctx, double zoomScale) const;
  // Nothing without the matching colour.
  void strokePath_inContext(const platform::ui::Path& path, platform::ui::GraphicsContext& ctx) const;
  void fillPath_inContext(const platform::ui::Path& path, platform::ui::GraphicsContext& ctx) const;

  // The path (made first when missing), clipped to rectForMapRect grown by
  // lineWidth: filled by the non-zero rule, then stroked, each only with its
  // colour.
  void drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale,
                                       platform::ui::GraphicsContext& ctx) override;
  // Marks rectForMapRect grown by lineWidth for redraw and drops the path.
  void setNeedsDisplayInMapRect(const KMKMapRect& m) override;

 private:
  std::optional<platform::ui::Color> fillColor_, strokeColor_;
  double lineWidth_ = 0;
  int lineJoin_ = 1;
  int lineCap_ = 1;
  double miterLimit_ = 10.0;
  double lineDashPhase_ = 0;
  std::optional<std::vector<double>> lineDashPattern_;
  KMKPathRef path_;
};
