/*
 * Draws an overlay's path into a 2-D context with the view's stroke and fill settings. A draw call
 * builds the path if there is none, sets the context up, clips, fills and then strokes. A redraw
 * request drops the path, so the next draw asks the subclass to build it again.
 */
#include "map/sdk/src/overlay/KMKOverlayPathView.h"

using platform::ui::GraphicsContext;
using platform::ui::Rect;

namespace {

// Numbers other than 0 and 2 give a round cap; JoinOf treats joins the same way.
platform::ui::LineCap CapOf(int c) {
  return c == 0 ? platform::ui::LineCap::butt : c == 2 ? platform::ui::LineCap::square : platform::ui::LineCap::round;
}
platform::ui::LineJoin JoinOf(int j) {
  return j == 0 ? platform::ui::LineJoin::miter : j == 2 ? platform::ui::LineJoin::bevel : platform::ui::LineJoin::round;
}

}  // namespace

void KMKOverlayPathView::setFrame(const Rect& frame) {
  KMKOverlayView::setFrame(frame);
  // The negative inset grows the rectangle: a 100 by 50 frame with line width 4 gets bounds from
  // (-4, -4) of size 108 by 58.
  setBounds(Rect(0, 0, frame.width(), frame.height()).inset(-lineWidth_, -lineWidth_));
}

void KMKOverlayPathView::applyStrokePropertiesToContext_atZoomScale(GraphicsContext& ctx, double) const {
  if (strokeColor_) ctx.setStrokeColor(*strokeColor_);
  ctx.setLineWidth(lineWidth_);
  ctx.setLineCap(CapOf(lineCap_));
  ctx.setLineJoin(JoinOf(lineJoin_));
  ctx.setMiterLimit(miterLimit_);
  // The dash is set on every call, with an empty pattern when there is none, so a dash left in the
  // context by earlier drawing is not picked up.
  ctx.setLineDash(lineDashPhase_, lineDashPattern_ ? *lineDashPattern_ : std::vector<double>{});
}

void KMKOverlayPathView::applyFillPropertiesToContext_atZoomScale(GraphicsContext& ctx, double) const {
  if (fillColor_) ctx.setFillColor(*fillColor_);
}

void KMKOverlayPathView::strokePath_inContext(const platform::ui::Path& path, GraphicsContext& ctx) const {
  if (!strokeColor_) return;
  ctx.addPath(path);
  ctx.strokePath();
}

void KMKOverlayPathView::fillPath_inContext(const platform::ui::Path& path, GraphicsContext& ctx) const {
  if (!fillColor_) return;
  ctx.addPath(path);
  ctx.fillPath();
}

void KMKOverlayPathView::drawMapRect_zoomScale_inContext(const KMKMapRect& m, double zoomScale, GraphicsContext& ctx) {
  if (!path_) createPath();
  // createPath may leave the path null, as the base version does; then nothing is drawn.
  if (!path_) return;
  KMKPathRef path = path_;  // kept while drawing even if a subclass replaces it
  applyStrokePropertiesToContext_atZoomScale(ctx, zoomScale);
  applyFillPropertiesToContext_atZoomScale(ctx, zoomScale);
  ctx.clipToRect(rectForMapRect(m).inset(-lineWidth_, -lineWidth_));
  // Filled first so that the inner half of the stroke stays visible on top of the fill.
  fillPath_inContext(*path, ctx);
  strokePath_inContext(*path, ctx);
}

void KMKOverlayPathView::setNeedsDisplayInMapRect(const KMKMapRect& m) {
  Rect r = rectForMapRect(m);
  // Only the size of the converted rectangle is used; the area marked starts at this view's own
  // origin.
  setNeedsDisplayInRect(Rect(0, 0, r.width(), r.height()).inset(-lineWidth_, -lineWidth_));
  invalidatePath();
}
