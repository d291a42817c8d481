#include "platform/ui/snapshot.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/text_layout.h"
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

struct Composer;
bool composerShows(Composer* c, View& v);
void composerDrawContent(Composer* c, View& v, GraphicsContext& ctx);

void renderViewWith(View& v, GraphicsContext& ctx, Composer* composer);

// Into the child's bounds coordinates, from its superview's.
void childTransform(cairo_matrix_t* m, const View& v) {
  Rect b = v.bounds();
  cairo_matrix_translate(m, v.center().x, v.center().y);
  AffineTransform t = v.transform();
  if (!t.isIdentity() && t.isInvertible()) {
    cairo_matrix_t tm;
    cairo_matrix_init(&tm, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_matrix_multiply(m, &tm, m);
  }
  cairo_matrix_translate(m, -b.width() / 2 - b.x(), -b.height() / 2 - b.y());
}

bool drawnAsChild(const View& v) { return !v.isHidden() && v.alpha() > 0; }

void renderChild(View& v, GraphicsContext& ctx, Composer* composer) {
  if (!drawnAsChild(v)) return;
  if (composer && !composerShows(composer, v)) return;
  cairo_t* cr = ctx.cairo();
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  childTransform(&m, v);
  cairo_set_matrix(cr, &m);
  renderViewWith(v, ctx, composer);
  cairo_restore(cr);
}

void drawContentDirectly(View& v, GraphicsContext& ctx) {
  ctx.saveGState();
  v.drawContentIntoSnapshot(ctx);
  ctx.restoreGState();
}

void renderViewWith(View& v, GraphicsContext& ctx, Composer* composer) {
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

  if (composer) composerDrawContent(composer, v, ctx);
  else drawContentDirectly(v, ctx);

  auto subs = v.subviews();
  for (auto& s : subs) renderChild(*s, ctx, composer);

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

}  // namespace

bool isDrawing() { return g_drawing > 0; }

void renderView(View& v, GraphicsContext& ctx) { renderViewWith(v, ctx, nullptr); }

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

// ---- The retained screen.

namespace {

// A box of device pixels, [x0, x1) x [y0, y1).
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  Box meet(const Box& o) const {
    Box r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    return r.empty() ? Box{} : r;
  }
  Box join(const Box& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  Box grown(int by) const { return empty() ? Box{} : Box{x0 - by, y0 - by, x1 + by, y1 + by}; }
  Box shifted(int dx, int dy) const {
    return empty() ? Box{} : Box{x0 + dx, y0 + dy, x1 + dx, y1 + dy};
  }
  bool within(const Box& o) const {
    return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1;
  }
};

int clampedPixel(double v) {
  if (!(v == v)) return 0;
  return int(std::clamp(v, -1.0e8, 1.0e8));
}

// The device pixels touched by a rectangle, rounded outwards.
Box boxFrom(double x0, double y0, double x1, double y1) {
  Box b{clampedPixel(std::floor(x0)), clampedPixel(std::floor(y0)), clampedPixel(std::ceil(x1)),
        clampedPixel(std::ceil(y1))};
  return b.empty() ? Box{} : b;
}

// The device pixels a rectangle of user space covers under m.
Box deviceBox(const cairo_matrix_t& m, const Rect& r) {
  double xs[4] = {r.minX(), r.maxX(), r.minX(), r.maxX()};
  double ys[4] = {r.minY(), r.minY(), r.maxY(), r.maxY()};
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int i = 0; i < 4; ++i) {
    double x = xs[i], y = ys[i];
    cairo_matrix_transform_point(&m, &x, &y);
    if (i == 0 || x < x0) x0 = x;
    if (i == 0 || y < y0) y0 = y;
    if (i == 0 || x > x1) x1 = x;
    if (i == 0 || y > y1) y1 = y;
  }
  return boxFrom(x0, y0, x1, y1);
}

double fraction(double v) { return v - std::floor(v); }

// Two matrices that draw the same pixels, one moved by whole pixels.
bool samePixelGrid(const cairo_matrix_t& a, const cairo_matrix_t& b) {
  return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy &&
         fraction(a.x0) == fraction(b.x0) && fraction(a.y0) == fraction(b.y0);
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfaceRef = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Content larger than this many pixels is drawn on each update instead.
constexpr double kMaxKeptPixels = 32.0 * 1024 * 1024;

void drawContentInto(View& v, cairo_t* cr) {
  GraphicsContext g(cr);
  drawContentDirectly(v, g);
}

}  // namespace

struct ScreenCompositor::Impl {
  // What the compositor knows of one view from the last update.
  struct Entry {
    uint64_t identity = 0;
    uint64_t seen = 0;     // the update that saw it last
    uint64_t look = 0;     // geometry, clips, alphas, background, layer
    uint64_t place = 0;    // superview and index among its subviews
    Box own, subtree;      // pixels it and its subtree draw
    // Content: kept (drawn at m0, ink at its pixels), or drawn each time.
    bool direct = false;
    bool hasContent = false;
    bool overlapping = false;  // kept as ink only, drawn when composed
    uint64_t contentKey = 0;
    bool clipBound = false;  // ink cut to clipAt (content without bounds)
    Box clipAt;
    cairo_matrix_t m0{};
    Box ink;
    SurfaceRef kept;
  };

  SurfaceRef surface;
  int width = 0, height = 0;
  double scale = 0;
  uint64_t updates = 0;
  bool full = true;
  std::unordered_map<const View*, Entry> entries;
  cairo_region_t* damage = nullptr;
  std::function<cairo_surface_t*(int, int)> makeSurface;

  ~Impl() {
    if (damage) cairo_region_destroy(damage);
  }

  void addDamage(const Box& b) {
    Box c = b.meet(Box{0, 0, width, height});
    if (c.empty()) return;
    cairo_rectangle_int_t r{c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0};
    cairo_region_union_rectangle(damage, &r);
  }

  Entry* find(const View& v) {
    auto it = entries.find(&v);
    if (it == entries.end() || it->second.identity != v.drawingIdentity()) return nullptr;
    return &it->second;
  }

  // Where the view's content puts ink (device pixels, with a margin for
  // antialiasing): drawn once into a recording. Content reaching far past
  // the picture (a paint) is unbounded.
  Box measureInk(View& v, const cairo_matrix_t& m, bool* unbounded) {
    cairo_surface_t* rec = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
    cairo_t* rc = cairo_create(rec);
    cairo_set_matrix(rc, &m);
    drawContentInto(v, rc);
    cairo_destroy(rc);
    double x = 0, y = 0, w = 0, h = 0;
    cairo_recording_surface_ink_extents(rec, &x, &y, &w, &h);
    cairo_surface_destroy(rec);
    if (!(w > 0 && h > 0)) return Box{};
    Box ink = boxFrom(x, y, x + w, y + h).grown(2);
    *unbounded = !ink.within(Box{-width, -height, 2 * width, 2 * height});
    return ink;
  }

  // Draws the view's content into a kept surface; false when it has to be
  // drawn on each update instead.
  bool keepContent(View& v, Entry& e, const cairo_matrix_t& m, const Box& clip) {
    e.kept.reset();
    e.ink = Box{};
    e.clipBound = false;
    e.overlapping = false;
    e.m0 = m;
    bool unbounded = false;
    Box ink = measureInk(v, m, &unbounded);
    if (ink.empty()) return true;
    if (unbounded) {
      // Content without bounds (a paint): kept as far as the clip shows it.
      ink = ink.meet(clip);
      e.clipBound = true;
      e.clipAt = clip;
      if (ink.empty()) return true;
    }
    // An even origin: the content moves by an even number of pixels into
    // its surface, which no rounding of half pixels tells apart.
    ink.x0 -= ink.x0 & 1;
    ink.y0 -= ink.y0 & 1;
    if (double(ink.x1 - ink.x0) * double(ink.y1 - ink.y0) > kMaxKeptPixels) return false;
    // The content drawn again at the same place in the pixel grid, so the
    // kept pixels are the ones a drawing into the screen makes.
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ink.x1 - ink.x0, ink.y1 - ink.y0);
    cairo_t* ic = cairo_create(img);
    cairo_matrix_t at = m;
    at.x0 -= ink.x0;
    at.y0 -= ink.y0;
    cairo_set_matrix(ic, &at);
    uint64_t resampled = resampledDrawCount(), glyphs = overlappingGlyphsDrawCount();
    drawContentInto(v, ic);
    resampled = resampledDrawCount() - resampled;
    glyphs = overlappingGlyphsDrawCount() - glyphs;
    cairo_destroy(ic);
    cairo_surface_flush(img);
    e.ink = ink;
    if (resampled > 0 || glyphs > 0 || strokesOverlap(v, img, at)) {
      // Composing the kept pixels would round apart from drawing the
      // content onto what lies below (strokes or glyphs one over another,
      // images filtered at their place in the device): drawn when composed.
      cairo_surface_destroy(img);
      e.overlapping = true;
      return true;
    }
    e.kept.reset(img);
    return true;
  }

  // True when two antialiased or translucent strokes of the content cover
  // one pixel: there the alpha of the strokes added differs from the alpha
  // of the strokes drawn one over another (kept in img).
  static bool strokesOverlap(View& v, cairo_surface_t* img, const cairo_matrix_t& at) {
    int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    cairo_surface_t* sum = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* sc = cairo_create(sum);
    cairo_set_matrix(sc, &at);
    cairo_set_operator(sc, CAIRO_OPERATOR_ADD);
    drawContentInto(v, sc);
    cairo_destroy(sc);
    cairo_surface_flush(sum);
    const unsigned char* a = cairo_image_surface_get_data(sum);
    const unsigned char* c = cairo_image_surface_get_data(img);
    int sa = cairo_image_surface_get_stride(sum), scs = cairo_image_surface_get_stride(img);
    bool overlap = false;
    for (int y = 0; y < h && !overlap; ++y) {
      const unsigned char* ra = a + size_t(y) * sa;
      const auto* rc = reinterpret_cast<const uint32_t*>(c + size_t(y) * scs);
      for (int x = 0; x < w; ++x)
        if (ra[x] != (rc[x] >> 24)) {
          overlap = true;
          break;
        }
    }
    cairo_surface_destroy(sum);
    return overlap;
  }

  // Notes the view and its subtree; answers the pixels the subtree draws.
  Box visit(View& v, const cairo_matrix_t& m, const Box& clip, uint64_t chain, const View* parent,
            size_t index) {
    auto [it, fresh] = entries.try_emplace(&v);
    Entry& e = it->second;
    if (!fresh && e.identity != v.drawingIdentity()) {
      // Another view at the address of one that went away.
      addDamage(e.own);
      e = Entry{};
      fresh = true;
    }
    e.identity = v.drawingIdentity();
    bool seenBefore = !fresh && e.seen + 1 == updates;
    if (!fresh && !seenBefore) {
      addDamage(e.own);
      e.kept.reset();
    }

    const Layer& layer = v.layer();
    Rect b = v.bounds();
    std::optional<Color> bg = v.backgroundColor();
    DrawingState look;
    for (double d : {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}) look.add(d);
    look.add(b.x());
    look.add(b.y());
    look.add(b.width());
    look.add(b.height());
    look.num(clip.x0);
    look.num(clip.y0);
    look.num(clip.x1);
    look.num(clip.y1);
    uint64_t ownChain = chain;
    {
      DrawingState c;
      c.num(static_cast<long long>(chain));
      c.add(v.alpha());
      ownChain = c.value();
    }
    look.num(static_cast<long long>(ownChain));
    look.flag(bg.has_value());
    if (bg) look.add(*bg);
    look.add(layer.borderWidth);
    look.add(layer.borderColor);
    look.add(layer.cornerRadius);
    look.flag(layer.masksToBounds);
    look.add(layer.shadowColor);
    look.add(layer.shadowOpacity);
    look.add(layer.shadowOffset.width);
    look.add(layer.shadowOffset.height);
    look.add(static_cast<const void*>(layer.contents.get()));
    look.num(static_cast<long long>(v.contentMode()));
    DrawingState place;
    place.add(static_cast<const void*>(parent));
    place.num(static_cast<long long>(index));

    bool placeMoved = seenBefore && place.value() != e.place;
    if (placeMoved) addDamage(e.subtree);

    // The content.
    bool contentChanged = false;
    Box content;
    if (clip.empty()) {
      // Nothing of it can show; its content waits until it can.
      e.hasContent = false;
      e.kept.reset();
    } else if (!v.keepsDrawnContent()) {
      e.direct = true;
      e.hasContent = false;
      e.kept.reset();
      contentChanged = true;
      if (layer.masksToBounds || v.drawsInsideBounds()) {
        content = deviceBox(m, b).grown(1);
      } else {
        bool unbounded = false;
        content = measureInk(v, m, &unbounded);
        if (unbounded) content = clip;
      }
    } else {
      DrawingState key;
      key.num(static_cast<long long>(v.contentVersion()));
      v.addDrawingState(key);
      key.add(b.x());
      key.add(b.y());
      key.add(b.width());
      key.add(b.height());
      key.add(v.tintColor());
      for (double d : {m.xx, m.yx, m.xy, m.yy, fraction(m.x0), fraction(m.y0)}) key.add(d);
      bool valid = e.hasContent && !e.direct && e.contentKey == key.value() && samePixelGrid(m, e.m0);
      if (valid && e.clipBound) {
        int dx = int(std::lround(m.x0 - e.m0.x0)), dy = int(std::lround(m.y0 - e.m0.y0));
        Box at = e.clipAt.shifted(dx, dy);
        valid = at.x0 == clip.x0 && at.y0 == clip.y0 && at.x1 == clip.x1 && at.y1 == clip.y1;
      }
      if (!valid) {
        e.direct = !keepContent(v, e, m, clip);
        e.hasContent = true;
        e.contentKey = key.value();
        contentChanged = true;
      }
      if (e.direct) {
        contentChanged = true;
        content = clip;
      } else {
        int dx = int(std::lround(m.x0 - e.m0.x0)), dy = int(std::lround(m.y0 - e.m0.y0));
        content = e.ink.shifted(dx, dy);
      }
    }

    Box own = deviceBox(m, b);
    bool shadow = layer.shadowOpacity > 0 && bg && !bg->isClear();
    if (shadow) own = own.join(deviceBox(m, b.offset(layer.shadowOffset.width, layer.shadowOffset.height)));
    own = own.grown(1).join(content).meet(clip);

    if (!seenBefore || look.value() != e.look || contentChanged) {
      if (seenBefore) addDamage(e.own);
      addDamage(own);
    }

    Box inner = clip;
    if (layer.masksToBounds) inner = inner.meet(deviceBox(m, b).grown(1));
    Box subtree = own;
    auto subs = v.subviews();
    for (size_t i = 0; i < subs.size(); ++i) {
      View& s = *subs[i];
      if (!drawnAsChild(s)) continue;
      cairo_matrix_t cm = m;
      childTransform(&cm, s);
      subtree = subtree.join(visit(s, cm, inner, ownChain, &v, i));
    }
    // The entry may have moved while the subtree was noted.
    Entry& after = entries[&v];
    after.seen = updates;
    after.look = look.value();
    after.place = place.value();
    after.own = own;
    after.subtree = subtree;
    if (placeMoved || !seenBefore) addDamage(subtree);
    return subtree;
  }

  PixelRect update(int w, int h, double s);
};

namespace {

struct Composer {
  ScreenCompositor::Impl* impl;
};

bool composerShows(Composer* c, View& v) {
  auto* e = c->impl->find(v);
  if (!e || e->seen != c->impl->updates) return true;
  if (e->subtree.empty()) return false;
  cairo_rectangle_int_t r{e->subtree.x0, e->subtree.y0, e->subtree.x1 - e->subtree.x0,
                          e->subtree.y1 - e->subtree.y0};
  return cairo_region_contains_rectangle(c->impl->damage, &r) != CAIRO_REGION_OVERLAP_OUT;
}

// True when the clip is whole pixels (no antialiased edge): kept pixels
// painted through it are the strokes drawn through it. Through an edge the
// two round apart.
bool clipOnPixelGrid(cairo_t* cr) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  cairo_restore(cr);
  bool whole = list->status == CAIRO_STATUS_SUCCESS;
  for (int i = 0; whole && i < list->num_rectangles; ++i) {
    const cairo_rectangle_t& r = list->rectangles[i];
    whole = r.x == std::floor(r.x) && r.y == std::floor(r.y) && r.width == std::floor(r.width) &&
            r.height == std::floor(r.height);
  }
  cairo_rectangle_list_destroy(list);
  return whole;
}

void composerDrawContent(Composer* c, View& v, GraphicsContext& ctx) {
  auto* e = c->impl->find(v);
  if (!e || e->seen != c->impl->updates || e->direct) {
    drawContentDirectly(v, ctx);
    return;
  }
  if (e->hasContent && e->overlapping) {
    drawContentDirectly(v, ctx);
    return;
  }
  if (!e->hasContent || !e->kept) return;
  cairo_t* cr = ctx.cairo();
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  if (!samePixelGrid(m, e->m0) || !clipOnPixelGrid(cr)) {
    drawContentDirectly(v, ctx);
    return;
  }
  double dx = std::round(m.x0 - e->m0.x0), dy = std::round(m.y0 - e->m0.y0);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, e->kept.get(), e->ink.x0 + dx, e->ink.y0 + dy);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

ScreenCompositor::PixelRect ScreenCompositor::Impl::update(int w, int h, double s) {
  DrawingScope drawing;
  w = std::max(1, w);
  h = std::max(1, h);
  if (!surface || w != width || h != height || s != scale) {
    cairo_surface_t* made = makeSurface ? makeSurface(w, h) : nullptr;
    if (!made || cairo_surface_status(made) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(made) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(made) != CAIRO_FORMAT_ARGB32 ||
        cairo_image_surface_get_width(made) != w || cairo_image_surface_get_height(made) != h) {
      if (made) cairo_surface_destroy(made);
      made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    surface.reset(made);
    width = w;
    height = h;
    scale = s;
    entries.clear();
    full = true;
  }
  ++updates;
  if (damage) cairo_region_destroy(damage);
  damage = cairo_region_create();

  // Owned references: a window closed while another one draws (its web
  // view serves GLib) lives until the drawing is over.
  std::vector<std::pair<Window*, std::shared_ptr<View>>> windows;
  for (Window* win : Window::allWindows()) windows.emplace_back(win, win->weak_from_this().lock());
  auto live = [&](Window* win, const std::shared_ptr<View>& held) {
    if (held) return true;
    auto now = Window::allWindows();
    return std::find(now.begin(), now.end(), win) != now.end();
  };
  for (auto& [win, held] : windows)
    if (live(win, held) && !win->isHidden()) win->layoutIfNeeded();

  Box screen{0, 0, width, height};
  for (size_t i = 0; i < windows.size(); ++i) {
    auto& [win, held] = windows[i];
    if (!live(win, held) || win->isHidden()) continue;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, scale, scale);
    Rect f = win->frame();
    cairo_matrix_translate(&m, f.x(), f.y());
    visit(*win, m, screen, 0, nullptr, i);
  }
  // Views not seen any more leave their pixels.
  for (auto it = entries.begin(); it != entries.end();) {
    if (it->second.seen != updates) {
      addDamage(it->second.own);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
  if (full) {
    cairo_region_destroy(damage);
    cairo_rectangle_int_t all{0, 0, width, height};
    damage = cairo_region_create_rectangle(&all);
    full = false;
  }
  if (cairo_region_is_empty(damage)) return {};

  cairo_t* cr = cairo_create(surface.get());
  int n = cairo_region_num_rectangles(damage);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(damage, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_scale(cr, scale, scale);
  {
    GraphicsContext ctx(cr);
    Composer composer{this};
    for (auto& [win, held] : windows) {
      if (!live(win, held) || win->isHidden()) continue;
      if (!composerShows(&composer, *win)) continue;
      cairo_save(cr);
      Rect f = win->frame();
      cairo_translate(cr, f.x(), f.y());
      renderViewWith(*win, ctx, &composer);
      cairo_restore(cr);
    }
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  cairo_rectangle_int_t ext;
  cairo_region_get_extents(damage, &ext);
  return {ext.x, ext.y, ext.width, ext.height};
}

ScreenCompositor::ScreenCompositor() : impl_(std::make_unique<Impl>()) {}
ScreenCompositor::~ScreenCompositor() = default;

ScreenCompositor::PixelRect ScreenCompositor::update(int width, int height, double scale) {
  return impl_->update(width, height, scale);
}

cairo_surface_t* ScreenCompositor::surface() const { return impl_->surface.get(); }

void ScreenCompositor::invalidate() { impl_->full = true; }

void ScreenCompositor::setSurfaceMaker(std::function<cairo_surface_t*(int, int)> make) {
  impl_->makeSurface = std::move(make);
}

size_t ScreenCompositor::keptContentCount() const {
  size_t n = 0;
  for (auto& [v, e] : impl_->entries)
    if (e.kept) ++n;
  return n;
}

}  // namespace platform::ui
