#include "platform/ui/snapshot.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ui/window.h"

namespace platform::ui {

namespace {

int g_drawing = 0;

// Marks a drawing in progress for isDrawing().
struct DrawingScope {
  DrawingScope() { ++g_drawing; }
  ~DrawingScope() { --g_drawing; }
  DrawingScope(const DrawingScope&) = delete;
  DrawingScope& operator=(const DrawingScope&) = delete;
};

void roundedPath(cairo_t* cr, const Rect& r, double radius) {
  double rad = std::min({radius, r.width() / 2, r.height() / 2});
  cairo_new_path(cr);
  if (rad <= 0) {
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - rad, r.minY() + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, r.maxX() - rad, r.maxY() - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, r.minX() + rad, r.maxY() - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, r.minX() + rad, r.minY() + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void renderChild(View& v, GraphicsContext& ctx) {
  if (v.isHidden() || v.alpha() <= 0) return;
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  // Into the child's bounds coordinates.
  Rect b = v.bounds();
  cairo_translate(cr, v.center().x, v.center().y);
  AffineTransform t = v.transform();
  if (!t.isIdentity() && t.isInvertible()) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr, &m);
  }
  cairo_translate(cr, -b.width() / 2 - b.x(), -b.height() / 2 - b.y());
  renderView(v, ctx);
  cairo_restore(cr);
}

}  // namespace

bool isDrawing() { return g_drawing > 0; }

void renderView(View& v, GraphicsContext& ctx) {
  DrawingScope drawing;
  // Held to the end: a view's drawing may serve GLib, where the view can
  // leave its tree.
  auto keep = v.weak_from_this().lock();
  cairo_t* cr = ctx.cairo();
  const Layer& layer = v.layer();
  Rect b = v.bounds();
  bool group = v.alpha() < 1;
  cairo_save(cr);
  if (group) cairo_push_group(cr);

  if (layer.shadowOpacity > 0 && v.backgroundColor() && !v.backgroundColor()->isClear()) {
    // A simple offset shadow of the background's shape.
    cairo_save(cr);
    cairo_translate(cr, layer.shadowOffset.width, layer.shadowOffset.height);
    roundedPath(cr, b, layer.cornerRadius);
    const Color& s = layer.shadowColor;
    cairo_set_source_rgba(cr, s.r, s.g, s.b, s.a * layer.shadowOpacity);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  if (layer.masksToBounds) {
    roundedPath(cr, b, layer.cornerRadius);
    cairo_clip(cr);
  }
  if (auto bg = v.backgroundColor(); bg && !bg->isClear()) {
    roundedPath(cr, b, layer.cornerRadius);
    fillCairoPath(cr, *bg, 1);
  }
  if (layer.contents) ctx.drawImage(*layer.contents, rectForContentMode(v.contentMode(), layer.contents->size(), b));

  ctx.saveGState();
  v.drawContentIntoSnapshot(ctx);
  ctx.restoreGState();

  auto subs = v.subviews();
  for (auto& s : subs) renderChild(*s, ctx);

  if (layer.borderWidth > 0 && !layer.borderColor.isClear()) {
    // The border lies inside the bounds.
    double w = layer.borderWidth;
    Rect inner = b.inset(w / 2, w / 2);
    roundedPath(cr, inner, std::max(0.0, layer.cornerRadius - w / 2));
    const Color& c = layer.borderColor;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
    cairo_set_line_width(cr, w);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_stroke(cr);
  }

  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, v.alpha());
  }
  cairo_restore(cr);
}

std::shared_ptr<Image> snapshotView(View& view, double scale) {
  view.layoutIfNeeded();
  Rect b = view.bounds();
  Size size{std::max(1.0, b.width()), std::max(1.0, b.height())};
  ImageContext ic(size, false, scale > 0 ? scale : Screen::scale());
  cairo_t* cr = ic.context().cairo();
  cairo_translate(cr, -b.x(), -b.y());
  renderView(view, ic.context());
  return ic.image();
}

bool writeSnapshotPNG(View& view, const std::string& path, double scale) {
  auto img = snapshotView(view, scale);
  return img && img->writeToFile(path);
}

void drawScreen(GraphicsContext& ctx) {
  DrawingScope drawing;
  cairo_t* cr = ctx.cairo();
  // Owned references: a window closed while another one draws (its web
  // view serves GLib) lives until this walk is over; one that is no longer
  // live is skipped.
  std::vector<std::pair<Window*, std::shared_ptr<View>>> windows;
  for (Window* w : Window::allWindows()) windows.emplace_back(w, w->weak_from_this().lock());
  for (auto& [w, held] : windows) {
    if (!held) {
      auto live = Window::allWindows();
      if (std::find(live.begin(), live.end(), w) == live.end()) continue;
    }
    if (w->isHidden()) continue;
    w->layoutIfNeeded();
    cairo_save(cr);
    Rect f = w->frame();
    cairo_translate(cr, f.x(), f.y());
    renderView(*w, ctx);
    cairo_restore(cr);
  }
}

std::shared_ptr<Image> snapshotScreen(double scale) {
  Rect sb = Screen::bounds();
  ImageContext ic(sb.size, false, scale > 0 ? scale : Screen::scale());
  drawScreen(ic.context());
  return ic.image();
}

}  // namespace platform::ui
