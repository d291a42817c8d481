#include "platform/ui/display/display_window.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/glib_loop.h"
#include "platform/ui/gtk_setup.h"
#include "platform/ui/notifications.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/text_input.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"

// Last: the X11 headers define macros (None, Bool, Status) that other
// headers use as names.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace platform::ui::display {

namespace pf = platform::foundation;

namespace {

// Points a wheel notch scrolls.
constexpr double kWheelStep = 40;
// Half the distance between the fingers of a Ctrl+wheel pinch, and how much
// one notch spreads or closes them.
constexpr double kWheelPinchHalf = 40;
constexpr double kWheelPinchFactor = 1.25;
// The least distance between the mirrored fingers of an Alt-drag, and the
// least angle of their line to the horizontal (radians).
constexpr double kFingersApart = 16;
constexpr double kTilt = 5 * M_PI / 180;

double nowSeconds() { return double(pf::monotonicMs()) / 1000.0; }

// The first responder when it takes text.
TextField* editingField() { return dynamic_cast<TextField*>(Responder::currentFirstResponder()); }
TextView* editingTextView() { return dynamic_cast<TextView*>(Responder::currentFirstResponder()); }
// A web view running its page: the page's focused field takes the text.
WebView* editingWebView() {
  auto* w = dynamic_cast<WebView*>(Responder::currentFirstResponder());
  return w && w->engine() ? w : nullptr;
}

bool insertIntoFirstResponder(const std::string& text) {
  if (text.empty()) return false;
  if (TextField* f = editingField()) return f->insertText(text);
  if (TextView* t = editingTextView()) return t->insertText(text);
  if (WebView* w = editingWebView()) return w->insertText(text);
  return false;
}

void setMarkedTextOfFirstResponder(const std::string& text) {
  if (TextField* f = editingField()) f->setMarkedText(text);
  else if (TextView* t = editingTextView()) t->setMarkedText(text);
}

}  // namespace

bool displayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

struct DisplayWindow::Impl : pf::RunLoopWaiter {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GtkIMContext* im = nullptr;
  double scale = 1;
  int factor = 1;  // GDK's own scale of the display
  Size screen;     // points
  // The screen as last drawn (device pixels), kept up to date by
  // drawing again only what changed.
  ScreenCompositor compositor;
  uint64_t drawnGeneration = 0;
  bool drawnOnce = false;
  uint64_t repaints = 0;
  std::function<void()> onClose;

  // The fingers of the button held down.
  enum class Fingers { one, mirrored, together };
  Fingers fingers = Fingers::one;
  std::shared_ptr<Touch> first, second;
  Window* touched = nullptr;
  std::weak_ptr<View> touchedRef;
  Point pressAt, secondAt, mirrorCentre;
  // The mirrored pair: the direction from the centre to the pointer (unit),
  // whether the first finger is the one on the pointer's side, and which
  // way a level line is tilted on the pointer's side.
  Point axis{M_SQRT1_2, M_SQRT1_2};
  bool pointerFirst = true, tiltUp = true;
  bool beganLater = false;  // pressed at the centre: the fingers are not down yet

  // Input that arrived while the screen was being drawn (a web view's draw
  // serves GLib, which delivers X events): delivered in order once the
  // drawing is over, never inside it.
  std::deque<std::function<void()>> pending;
  bool flushPosted = false;
  bool delivering = false;
  std::shared_ptr<int> token = std::make_shared<int>(0);

  void deliver(std::function<void()> input) {
    // What an input delivered now causes (an input method's commit of a
    // key) follows it at once.
    if (!isDrawing() && (pending.empty() || delivering)) {
      input();
      return;
    }
    pending.push_back(std::move(input));
    if (isDrawing()) {
      // A drawing in a run-loop task (a snapshot) ends with the task.
      if (!flushPosted) {
        flushPosted = true;
        std::weak_ptr<int> alive = token;
        pf::RunLoop::main().post([this, alive] {
          if (alive.expired()) return;
          flushPosted = false;
          deliverPending();
        });
      }
      return;
    }
    deliverPending();
  }
  // A key event: handled at once when it can be (its answer tells GTK
  // whether it was taken), else a copy is queued like any input.
  gboolean key(GdkEventKey* e, gboolean (Impl::*handle)(GdkEventKey*)) {
    if (!isDrawing() && (pending.empty() || delivering)) return (this->*handle)(e);
    auto* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
    deliver([this, copy, handle] {
      (this->*handle)(reinterpret_cast<GdkEventKey*>(copy));
      gdk_event_free(copy);
    });
    return TRUE;
  }
  void deliverPending() {
    if (delivering) return;
    delivering = true;
    while (!pending.empty() && !isDrawing()) {
      auto input = std::move(pending.front());
      pending.pop_front();
      input();
    }
    delivering = false;
  }

  double keyboardHeight = 216;  // the on-screen keyboard's before the window

  ~Impl() override {
    token.reset();
    Keyboard::setHeight(keyboardHeight);
    if (pf::RunLoop::main().waiter() == this) pf::RunLoop::main().setWaiter(nullptr);
    if (window) gtk_widget_destroy(window);
    if (im) g_object_unref(im);
    // What GTK still has to do for the destroyed window.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (front) cairo_surface_destroy(front);
  }

  // The run loop's sleep: the screen drawn if it changed, then one
  // iteration of GLib's main context, bounded by the run loop's next timer.
  void wait(int64_t timeoutMs, int descriptor) override {
    deliverPending();
    repaintIfNeeded();
    iterateGLibMainContext(timeoutMs, descriptor);
  }
  void wake() override { g_main_context_wakeup(nullptr); }

  int devicePixelWidth() const { return int(std::lround(screen.width * scale * factor)); }
  int devicePixelHeight() const { return int(std::lround(screen.height * scale * factor)); }

  bool repaintIfNeeded() {
    if (drawnOnce && View::displayGeneration() == drawnGeneration) return false;
    repaint();
    return true;
  }

  // An image the display can take as it is (on X, in shared memory): drawn
  // onto the window without a staging copy, which cairo would otherwise
  // make in a shared-memory pool of its own that grows as the drawn parts
  // move about and is never given back.
  cairo_surface_t* createScreenImage(int w, int h) {
    GdkWindow* gw = area && gtk_widget_get_realized(area) ? gtk_widget_get_window(area) : nullptr;
    if (gw) {
      cairo_surface_t* s = gdk_window_create_similar_image_surface(gw, CAIRO_FORMAT_ARGB32, w, h, 1);
      if (s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_data(s)) return s;
      if (s) cairo_surface_destroy(s);
    }
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  }

  void repaint() {
    int w = devicePixelWidth(), h = devicePixelHeight();
    if (!drawnOnce) compositor.invalidate();
    // The compositor draws into memory of its own; the window's picture
    // (`front`) is the one the display reads.
    compositor.setSurfaceMaker(
        [](int sw, int sh) { return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, sw, sh); });
    ScreenCompositor::PixelRect changed = compositor.update(w, h, scale * factor);
    present(changed);
    // Changes made while drawing (layout) are in this picture.
    drawnGeneration = View::displayGeneration();
    ++repaints;
    drawnOnce = true;
    if (!changed.isEmpty() && area) {
      // In GDK's coordinates (device pixels / factor), rounded outwards.
      int lx0 = changed.x / factor, ly0 = changed.y / factor;
      int lx1 = (changed.x + changed.width - 1 + factor) / factor;
      int ly1 = (changed.y + changed.height - 1 + factor) / factor;
      gtk_widget_queue_draw_area(area, lx0, ly0, lx1 - lx0, ly1 - ly0);
    }
    // Input held while drawing is delivered now; its changes are drawn on
    // the next turn.
    deliverPending();
  }

  // The screen as last drawn whole, which the window shows. The
  // compositor's own picture is half drawn while it draws, and the window
  // may be asked to draw itself then: a web view's drawing serves GLib,
  // which runs GTK's frames. Copied from it in the parts that changed.
  cairo_surface_t* front = nullptr;
  void present(const ScreenCompositor::PixelRect& changed) {
    cairo_surface_t* drawn = compositor.surface();
    if (!drawn) return;
    const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
    bool whole = false;
    if (!front || cairo_image_surface_get_width(front) != w || cairo_image_surface_get_height(front) != h) {
      if (front) cairo_surface_destroy(front);
      front = createScreenImage(w, h);
      whole = true;
    }
    if (!whole && changed.isEmpty()) return;
    cairo_t* cr = cairo_create(front);
    if (!whole) {
      cairo_rectangle(cr, changed.x, changed.y, changed.width, changed.height);
      cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, drawn, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }

  gboolean draw(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_surface_t* shown = front;
    if (!shown) return TRUE;
    cairo_surface_set_device_scale(shown, factor, factor);
    cairo_set_source_surface(cr, shown, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_surface_set_device_scale(shown, 1, 1);
    return TRUE;
  }

  // ---- Touches.

  // Window pixels to screen points.
  Point toPoints(double x, double y) const { return Point{x / scale, y / scale}; }

  void send(TouchPhase phase) {
    if (!touched || touchedRef.expired()) {
      first.reset();
      second.reset();
      return;
    }
    Event e;
    e.timestamp = nowSeconds();
    for (auto& t : {first, second}) {
      if (!t) continue;
      t->phase = phase;
      t->timestamp = e.timestamp;
      e.allTouches.push_back(t);
    }
    auto keep = touchedRef.lock();
    touched->sendEvent(e);
  }

  void moveFingers(Point screenPoint) {
    Rect f = touched->frame();
    Point p{screenPoint.x - f.x(), screenPoint.y - f.y()};
    first->previousLocationInWindow = first->locationInWindow;
    first->locationInWindow = p;
    if (second) {
      second->previousLocationInWindow = second->locationInWindow;
      if (fingers == Fingers::mirrored)
        mirror(p);
      else
        second->locationInWindow = {secondAt.x + p.x - pressAt.x, secondAt.y + p.y - pressAt.y};
    }
  }

  // The mirrored pair for the pointer at `p` (window points): on the line
  // through the centre and the pointer, as far from the centre on either
  // side, as two fingertips are. They stay at least kFingersApart apart
  // (two fingers at one point have no distance to scale), a pointer through
  // the centre makes them meet and part again each on its own side (never
  // crossing: no half turn), and they are never level (fingers never are;
  // a level pair moves only sideways, and the map tells a pinch by the
  // fingers moving opposite ways up and down): a line within kTilt of the
  // horizontal is tilted to kTilt.
  void mirror(Point p) {
    const double dx = p.x - mirrorCentre.x, dy = p.y - mirrorCentre.y;
    const double len = std::hypot(dx, dy);
    if (len > 1e-6) {
      const Point v{dx / len, dy / len};
      if (v.x * axis.x + v.y * axis.y < 0) {
        // Through the centre: the fingers change sides of the pointer, the
        // line keeps its slant.
        pointerFirst = !pointerFirst;
        tiltUp = !tiltUp;
      }
      axis = v;
    }
    Point a = axis;
    const double least = std::sin(kTilt);
    if (std::fabs(a.y) >= least) {
      tiltUp = a.y > 0;
    } else {
      a = {std::copysign(std::cos(kTilt), a.x == 0 ? 1.0 : a.x), tiltUp ? least : -least};
    }
    const double r = std::max(len, kFingersApart / 2);
    const Point near{mirrorCentre.x + r * a.x, mirrorCentre.y + r * a.y};
    const Point far{mirrorCentre.x - r * a.x, mirrorCentre.y - r * a.y};
    first->locationInWindow = pointerFirst ? near : far;
    second->locationInWindow = pointerFirst ? far : near;
  }

  void press(double x, double y, GdkModifierType state) {
    if (first || Application::sharedApplication().isIgnoringInteractionEvents()) return;
    Point sp = toPoints(x, y);
    touched = Window::frontWindowAtPoint(sp);
    if (!touched) return;
    touchedRef = touched->weak_from_this();
    Rect f = touched->frame();
    pressAt = {sp.x - f.x(), sp.y - f.y()};
    first = std::make_shared<Touch>();
    first->tapCount = 0;  // counted by the window from the time since the last tap
    first->locationInWindow = first->previousLocationInWindow = pressAt;
    second.reset();
    fingers = Fingers::one;
    if (state & GDK_MOD1_MASK) {
      touched->layoutIfNeeded();
      View* under = touched->hitTest_withEvent(pressAt, nullptr);
      View* v = under ? under : touched;
      // The view that takes two fingers (a map under its pins and logos),
      // else the one under the pointer.
      for (View* m = v; m; m = m->superview())
        if (m->isMultipleTouchEnabled()) {
          v = m;
          break;
        }
      Rect b = v->bounds();
      mirrorCentre = v->convertPoint_toView(Point{b.midX(), b.midY()}, nullptr);
      fingers = (state & GDK_SHIFT_MASK) ? Fingers::together : Fingers::mirrored;
      secondAt = {2 * mirrorCentre.x - pressAt.x, 2 * mirrorCentre.y - pressAt.y};
      second = std::make_shared<Touch>();
      second->tapCount = 1;
      second->locationInWindow = second->previousLocationInWindow = secondAt;
      if (fingers == Fingers::mirrored) {
        // Pressed at the centre the fingers' line is not known yet: they
        // touch down once the pointer leaves the centre, on its way (or on
        // a slant when it is lifted there).
        if (std::hypot(pressAt.x - mirrorCentre.x, pressAt.y - mirrorCentre.y) < kFingersApart / 2) {
          beganLater = true;
          return;
        }
        placeMirroredDown(pressAt);
      }
    }
    send(TouchPhase::began);
  }

  // The mirrored fingers down for the pointer at `p`: their line through it.
  void placeMirroredDown(Point p) {
    const double dx = p.x - mirrorCentre.x, dy = p.y - mirrorCentre.y;
    const double len = std::hypot(dx, dy);
    axis = len > 1e-6 ? Point{dx / len, dy / len} : Point{M_SQRT1_2, M_SQRT1_2};
    pointerFirst = true;
    tiltUp = axis.y >= 0;
    mirror(p);
    first->previousLocationInWindow = first->locationInWindow;
    second->previousLocationInWindow = second->locationInWindow;
  }

  // The touch-down held back at the centre, once the pointer leaves it:
  // down at the edge of the centre, on the pointer's way, then moved to it.
  bool beginHeld(Point windowPoint) {
    if (std::hypot(windowPoint.x - mirrorCentre.x, windowPoint.y - mirrorCentre.y) < kFingersApart / 2) return true;
    beganLater = false;
    touchDownTowards(windowPoint);
    return false;
  }
  void touchDownTowards(Point p) {
    const double dx = p.x - mirrorCentre.x, dy = p.y - mirrorCentre.y, len = std::hypot(dx, dy);
    const double k = len > 1e-6 ? kFingersApart / 2 / len : 0;
    placeMirroredDown(len > 1e-6 ? Point{mirrorCentre.x + dx * k, mirrorCentre.y + dy * k}
                                 : Point{mirrorCentre.x + M_SQRT1_2, mirrorCentre.y + M_SQRT1_2});
    send(TouchPhase::began);
  }

  void motion(double x, double y) {
    if (first && beganLater && !touchedRef.expired()) {
      const Point sp = toPoints(x, y);
      const Rect f = touched->frame();
      if (beginHeld(Point{sp.x - f.x(), sp.y - f.y()})) return;
    }
    if (!first || touchedRef.expired()) return;
    moveFingers(toPoints(x, y));
    send(TouchPhase::moved);
  }

  void release(double x, double y) {
    if (!first) return;
    if (!touchedRef.expired()) {
      const Point sp = toPoints(x, y);
      const Rect f = touched->frame();
      const Point p{sp.x - f.x(), sp.y - f.y()};
      if (beganLater) {
        // Held at the centre until lifted: down there, on the way to where
        // the pointer is lifted.
        beganLater = false;
        touchDownTowards(p);
      }
      // Moves the window had no time to hear (it was drawing) end where the
      // pointer is lifted: the fingers move there first.
      const Point a = first->locationInWindow, b = second ? second->locationInWindow : Point{};
      moveFingers(sp);
      if (first->locationInWindow != a || (second && second->locationInWindow != b)) {
        send(TouchPhase::moved);
        first->previousLocationInWindow = first->locationInWindow;
        if (second) second->previousLocationInWindow = second->locationInWindow;
      }
      send(TouchPhase::ended);
    }
    beganLater = false;
    first.reset();
    second.reset();
    touched = nullptr;
  }

  // ---- Wheel.

  void scrollBy(double x, double y, double dx, double dy) {
    Point sp = toPoints(x, y);
    Window* w = Window::frontWindowAtPoint(sp);
    if (!w) return;
    Rect f = w->frame();
    w->layoutIfNeeded();
    for (View* v = w->hitTest_withEvent({sp.x - f.x(), sp.y - f.y()}, nullptr); v; v = v->superview()) {
      auto* s = dynamic_cast<ScrollView*>(v);
      if (!s || !s->isScrollEnabled()) continue;
      Point lo = s->minimumContentOffset(), hi = s->maximumContentOffset();
      Point o = s->contentOffset();
      Point to{std::clamp(o.x + dx, lo.x, std::max(lo.x, hi.x)), std::clamp(o.y + dy, lo.y, std::max(lo.y, hi.y))};
      if (to == o) continue;  // at its end: an enclosing one scrolls
      s->setContentOffset(to);
      return;
    }
  }

  // Two fingers about the pointer spreading (zoom in) or closing, on a
  // diagonal (as fingers are: never level) and both inside the view under
  // the pointer, so that view and its recognisers take the pinch.
  void wheelPinch(double x, double y, bool spread) {
    if (first || Application::sharedApplication().isIgnoringInteractionEvents()) return;
    Point sp = toPoints(x, y);
    Window* w = Window::frontWindowAtPoint(sp);
    if (!w) return;
    touched = w;
    touchedRef = w->weak_from_this();
    Rect f = w->frame();
    Point c{sp.x - f.x(), sp.y - f.y()};
    w->layoutIfNeeded();
    double end = spread ? kWheelPinchHalf * kWheelPinchFactor : kWheelPinchHalf / kWheelPinchFactor;
    double half = kWheelPinchHalf;
    // The innermost view under the pointer that holds both fingers; one
    // too small (a pin, a logo on a map) passes them to its superview; near
    // the edge of a view the fingers close in to stay inside it.
    const double reach = std::max(half, end) * M_SQRT1_2;
    constexpr double kLeastRoom = 16;
    View* hit = w->hitTest_withEvent(c, nullptr);
    for (View* v = hit; v; v = v->superview()) {
      Rect b = v->bounds();
      Point lo = v->convertPoint_toView(Point{b.minX(), b.minY()}, nullptr);
      Point hi = v->convertPoint_toView(Point{b.maxX(), b.maxY()}, nullptr);
      double room = std::min({c.x - lo.x, hi.x - c.x, c.y - lo.y, hi.y - c.y}) - 1;
      if (room >= reach) break;
      if (room >= kLeastRoom) {
        half *= room / reach;
        end *= room / reach;
        break;
      }
    }
    first = std::make_shared<Touch>();
    second = std::make_shared<Touch>();
    auto place = [&](double h) {
      for (auto* t : {&first, &second}) (*t)->previousLocationInWindow = (*t)->locationInWindow;
      const double d = h * M_SQRT1_2;
      first->locationInWindow = {c.x - d, c.y - d};
      second->locationInWindow = {c.x + d, c.y + d};
    };
    place(half);
    place(half);
    send(TouchPhase::began);
    for (int i = 1; i <= 4; ++i) {
      place(half + (end - half) * i / 4);
      send(TouchPhase::moved);
    }
    send(TouchPhase::ended);
    first.reset();
    second.reset();
    touched = nullptr;
  }

  gboolean scroll(GdkEventScroll* e) {
    double dx = 0, dy = 0;
    switch (e->direction) {
      case GDK_SCROLL_UP: dy = -1; break;
      case GDK_SCROLL_DOWN: dy = 1; break;
      case GDK_SCROLL_LEFT: dx = -1; break;
      case GDK_SCROLL_RIGHT: dx = 1; break;
      case GDK_SCROLL_SMOOTH: gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(e), &dx, &dy); break;
    }
    if (dx == 0 && dy == 0) return TRUE;
    if (e->state & GDK_CONTROL_MASK) {
      if (dy != 0) wheelPinch(e->x, e->y, dy < 0);
    } else {
      scrollBy(e->x, e->y, dx * kWheelStep, dy * kWheelStep);
    }
    return TRUE;
  }

  // ---- Keys.

  void toggleBackground() {
    Application& app = Application::sharedApplication();
    if (app.applicationState() == ApplicationState::background) {
      pf::Console::log("window: the application comes back to the foreground");
      app.enterForeground();
    } else {
      pf::Console::log("window: the application goes to the background");
      app.enterBackground();
    }
  }

  gboolean keyPress(GdkEventKey* e) {
    bool ctrl = e->state & GDK_CONTROL_MASK;
    guint key = gdk_keyval_to_lower(e->keyval);
    if (ctrl && key == GDK_KEY_h) {
      toggleBackground();
      return TRUE;
    }
    // Escape ends the input method's entry in progress, else closes the top
    // alert, sheet or presented screen as its cancel would, whatever has the
    // focus.
    if (e->keyval == GDK_KEY_Escape) {
      if ((editingField() || editingTextView() || editingWebView()) && gtk_im_context_filter_keypress(im, e))
        return TRUE;
      performEscape();
      return TRUE;
    }
    TextField* field = editingField();
    TextView* text = field ? nullptr : editingTextView();
    if (!field && !text) return webKeyPress(e, ctrl && key == GDK_KEY_v);
    if (ctrl && key == GDK_KEY_v) {
      const Pasteboard& pb = Pasteboard::generalPasteboard();
      if (pb.string()) insertIntoFirstResponder(*pb.string());
      else if (pb.URL()) insertIntoFirstResponder(*pb.URL());
      return TRUE;
    }
    if (gtk_im_context_filter_keypress(im, e)) return TRUE;
    switch (e->keyval) {
      case GDK_KEY_BackSpace:
        if (field) field->deleteBackward();
        else text->deleteBackward();
        return TRUE;
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter:
        if (field) field->returnKey();
        else text->insertText("\n");
        return TRUE;
      default:
        break;
    }
    // Up and Down move a line (in a one-line field: to its start and end),
    // Home and End to the start and end of the text.
    CaretMove move;
    switch (e->keyval) {
      case GDK_KEY_Left:
      case GDK_KEY_KP_Left: move = CaretMove::left; break;
      case GDK_KEY_Right:
      case GDK_KEY_KP_Right: move = CaretMove::right; break;
      case GDK_KEY_Up:
      case GDK_KEY_KP_Up: move = CaretMove::lineUp; break;
      case GDK_KEY_Down:
      case GDK_KEY_KP_Down: move = CaretMove::lineDown; break;
      case GDK_KEY_Home:
      case GDK_KEY_KP_Home: move = CaretMove::start; break;
      case GDK_KEY_End:
      case GDK_KEY_KP_End: move = CaretMove::end; break;
      default: return FALSE;
    }
    if (field) field->moveCaret(move);
    else text->moveCaret(move);
    return TRUE;
  }

  // A key for the page of a web view (the page's own editing does the rest).
  gboolean webKeyPress(GdkEventKey* e, bool paste) {
    WebView* web = editingWebView();
    if (!web) return FALSE;
    if (paste) {
      const Pasteboard& pb = Pasteboard::generalPasteboard();
      if (pb.string()) web->insertText(*pb.string());
      else if (pb.URL()) web->insertText(*pb.URL());
      return TRUE;
    }
    if (gtk_im_context_filter_keypress(im, e)) return TRUE;
    switch (e->keyval) {
      case GDK_KEY_BackSpace: return web->deleteBackward();
      case GDK_KEY_Return:
      case GDK_KEY_KP_Enter: return web->returnKey();
      case GDK_KEY_Tab: return web->moveFocus(e->state & GDK_SHIFT_MASK);
      case GDK_KEY_ISO_Left_Tab: return web->moveFocus(true);
      default: return FALSE;
    }
  }

  gboolean keyRelease(GdkEventKey* e) {
    if (!editingField() && !editingTextView() && !editingWebView()) return FALSE;
    return gtk_im_context_filter_keypress(im, e);
  }
};

DisplayWindow::DisplayWindow() : impl_(std::make_unique<Impl>()) {}
DisplayWindow::~DisplayWindow() = default;

std::unique_ptr<DisplayWindow> DisplayWindow::open(const WindowOptions& options, std::string* error) {
  if (!initGtkWithoutGL()) {
    if (error) *error = "GTK cannot open the display";
    return nullptr;
  }
  std::unique_ptr<DisplayWindow> self(new DisplayWindow());
  Impl& d = *self->impl_;
  d.screen = Screen::bounds().size;
  d.scale = options.scale;
  if (d.scale != 1 && d.scale != 2) {
    d.scale = 1;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      if (area.width >= d.screen.width * 2 && area.height >= d.screen.height * 2) d.scale = 2;
    }
  }
  int width = int(std::lround(d.screen.width * d.scale));
  int height = int(std::lround(d.screen.height * d.scale));

  d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(d.window), options.title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(d.window), FALSE);
  d.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(d.area, width, height);
  gtk_widget_set_can_focus(d.area, TRUE);
  gtk_widget_add_events(d.area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_BUTTON1_MOTION_MASK | GDK_SCROLL_MASK |
                                    GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                    GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(d.window), d.area);

  Impl* p = &d;
  g_signal_connect(d.area, "draw", G_CALLBACK((+[](GtkWidget*, cairo_t* cr, gpointer u) -> gboolean {
                     return static_cast<Impl*>(u)->draw(cr);
                   })), p);
  g_signal_connect(d.area, "button-press-event",
                   G_CALLBACK((+[](GtkWidget* w, GdkEventButton* e, gpointer u) -> gboolean {
                     gtk_widget_grab_focus(w);
                     if (e->type == GDK_BUTTON_PRESS && e->button == 1) {
                       auto* impl = static_cast<Impl*>(u);
                       double x = e->x, y = e->y;
                       auto state = GdkModifierType(e->state);
                       impl->deliver([impl, x, y, state] { impl->press(x, y, state); });
                     }
                     return TRUE;
                   })), p);
  g_signal_connect(d.area, "motion-notify-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventMotion* e, gpointer u) -> gboolean {
                     auto* impl = static_cast<Impl*>(u);
                     double x = e->x, y = e->y;
                     impl->deliver([impl, x, y] { impl->motion(x, y); });
                     return TRUE;
                   })), p);
  g_signal_connect(d.area, "button-release-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventButton* e, gpointer u) -> gboolean {
                     if (e->button == 1) {
                       auto* impl = static_cast<Impl*>(u);
                       double x = e->x, y = e->y;
                       impl->deliver([impl, x, y] { impl->release(x, y); });
                     }
                     return TRUE;
                   })), p);
  g_signal_connect(d.area, "scroll-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventScroll* e, gpointer u) -> gboolean {
                     auto* impl = static_cast<Impl*>(u);
                     auto* copy = gdk_event_copy(reinterpret_cast<GdkEvent*>(e));
                     impl->deliver([impl, copy] {
                       impl->scroll(reinterpret_cast<GdkEventScroll*>(copy));
                       gdk_event_free(copy);
                     });
                     return TRUE;
                   })), p);
  g_signal_connect(d.area, "key-press-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventKey* e, gpointer u) -> gboolean {
                     return static_cast<Impl*>(u)->key(e, &Impl::keyPress);
                   })), p);
  g_signal_connect(d.area, "key-release-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventKey* e, gpointer u) -> gboolean {
                     return static_cast<Impl*>(u)->key(e, &Impl::keyRelease);
                   })), p);
  g_signal_connect(d.area, "focus-in-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer u) -> gboolean {
                     gtk_im_context_focus_in(static_cast<Impl*>(u)->im);
                     return FALSE;
                   })), p);
  g_signal_connect(d.area, "focus-out-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer u) -> gboolean {
                     gtk_im_context_focus_out(static_cast<Impl*>(u)->im);
                     return FALSE;
                   })), p);
  g_signal_connect(d.window, "delete-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer u) -> gboolean {
                     auto* impl = static_cast<Impl*>(u);
                     if (impl->onClose) impl->onClose();
                     return TRUE;  // the owner destroys the window
                   })), p);

  d.im = gtk_im_multicontext_new();
  g_signal_connect(d.im, "commit", G_CALLBACK((+[](GtkIMContext*, gchar* text, gpointer u) {
                     std::string committed = text ? text : "";
                     static_cast<Impl*>(u)->deliver([committed] {
                       setMarkedTextOfFirstResponder("");
                       insertIntoFirstResponder(committed);
                     });
                   })), p);
  // The text in progress is shown in the field at its caret until the
  // input method commits or cancels it.
  g_signal_connect(d.im, "preedit-changed", G_CALLBACK((+[](GtkIMContext* im, gpointer u) {
                     gchar* preedit = nullptr;
                     gtk_im_context_get_preedit_string(im, &preedit, nullptr, nullptr);
                     std::string text = preedit ? preedit : "";
                     g_free(preedit);
                     static_cast<Impl*>(u)->deliver([text] { setMarkedTextOfFirstResponder(text); });
                   })), p);

  gtk_widget_show_all(d.window);
  gtk_widget_realize(d.area);
  gtk_im_context_set_client_window(d.im, gtk_widget_get_window(d.area));
  gtk_widget_grab_focus(d.area);
  d.factor = std::max(1, gtk_widget_get_scale_factor(d.area));
  pf::RunLoop::main().setWaiter(p);
  // People type on the computer's keyboard: none is drawn over the screen.
  d.keyboardHeight = Keyboard::height();
  Keyboard::setHeight(0);
  d.repaint();
  return self;
}

double DisplayWindow::scale() const { return impl_->scale; }
int DisplayWindow::pixelWidth() const { return int(std::lround(impl_->screen.width * impl_->scale)); }
int DisplayWindow::pixelHeight() const { return int(std::lround(impl_->screen.height * impl_->scale)); }

unsigned long DisplayWindow::nativeWindowId() const {
#ifdef GDK_WINDOWING_X11
  GdkWindow* w = impl_->window ? gtk_widget_get_window(impl_->window) : nullptr;
  if (w && GDK_IS_X11_WINDOW(w)) return gdk_x11_window_get_xid(w);
#endif
  return 0;
}

void DisplayWindow::setCloseHandler(std::function<void()> handler) { impl_->onClose = std::move(handler); }
bool DisplayWindow::repaintIfNeeded() { return impl_->repaintIfNeeded(); }
void DisplayWindow::repaint() { impl_->repaint(); }
uint64_t DisplayWindow::repaintCount() const { return impl_->repaints; }

}  // namespace platform::ui::display
