/*
 * Keeps the live windows and the key window, answers the screen's size and scale, and turns touch
 * events into calls on gesture recognisers and views. Windows enter a shared list when constructed
 * and leave it when destroyed; ordering, hit lookup and rotation work from that list through
 * pointers that own nothing. Screen values set by a caller win over the device profile until they
 * are reset. A touch is tracked from touch-down to its end, and recognisers hear it before the
 * views do, because their states decide whether a view gets the touch or a cancellation. The
 * shared state has no lock, and the methods that check their thread require the main one.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/device/device_profile.h"

#include "platform/foundation/clock.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture.h"
#include "platform/ui/screenshot.h"
#include "platform/ui/view_controller.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

namespace {
// Empty while the device profile answers.
std::optional<Rect> g_screenBounds;
std::optional<double> g_screenScale;
// Kept apart from g_nativeScale because "no native scale" is itself a value that can be set: an
// empty optional alone could not tell that from "never set".
bool g_nativeScaleSet = false;
std::optional<double> g_nativeScale;
std::vector<Window*>& registry() {
  static std::vector<Window*> r;
  return r;
}
// Not owned; the window's destructor clears it.
Window* g_key = nullptr;
uint64_t g_order = 0;
}  // namespace

Rect Screen::bounds() {
  if (g_screenBounds) return *g_screenBounds;
  auto r = device::DeviceProfile::current().screenBounds;
  return Rect(r.x, r.y, r.width, r.height);
}
double Screen::scale() {
  if (g_screenScale) return *g_screenScale;
  double s = device::DeviceProfile::current().scale;
  return s > 0 ? s : 1;
}
std::optional<double> Screen::nativeScale() {
  if (g_nativeScaleSet) return g_nativeScale;
  if (g_screenScale) return *g_screenScale;
  double s = device::DeviceProfile::current().nativeScale;
  if (s > 0) return s;
  return std::nullopt;
}
void Screen::setNativeScale(std::optional<double> s) {
  g_nativeScaleSet = true;
  // Zero or less is stored as empty with the flag up, so after setScale(3) and setNativeScale(0)
  // nativeScale() answers nullopt, not 3.
  g_nativeScale = s && *s > 0 ? s : std::nullopt;
}
void Screen::setBounds(const Rect& r) { g_screenBounds = r; }
void Screen::setScale(double s) {
  g_screenScale = s > 0 ? s : 1;
  // Lowers only the flag: the old g_nativeScale stays behind but is not read until setNativeScale
  // raises the flag again.
  g_nativeScaleSet = false;
  setMainScreenScale(*g_screenScale);
}
void Screen::useDeviceProfile() {
  g_screenBounds.reset();
  g_screenScale.reset();
  g_nativeScaleSet = false;
  g_nativeScale.reset();
  // Must follow the resets, since scale() would otherwise still return the value set earlier.
  setMainScreenScale(scale());
}

// What has to outlive a single event: the touches now down, and the last finished tap, against
// which the next touch-down is counted.
struct Window::Tracking {
  struct Entry {
    View* view = nullptr;
    std::weak_ptr<View> viewRef;
    // Tells a view that was never held by a shared_ptr, whose viewRef is empty from the start,
    // from one destroyed since touch-down. Only the second must be skipped.
    bool hadRef = false;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Once set, the view has had its touchesCancelled and hears nothing more of this touch.
    bool cancelled = false;
    uint64_t transitions = 0;  // the application's screen transitions at its touch-down
  };
  // Keyed by address, so a touch must stay the same object through all its phases. A touch without
  // an entry is ignored by recognisers and views alike.
  std::map<Touch*, Entry> touches;
  Point lastTapPoint;
  // Far enough back that a first touch near the origin, even at time 0, is not taken for a second
  // tap.
  double lastTapTime = -10;
  int lastTapCount = 0;
  uint64_t lastTapTransitions = 0;
};

Window::Window() : Window(Screen::bounds()) {}

Window::Window(const Rect& frame) : View(frame), tracking_(std::make_unique<Tracking>()) {
  order_ = ++g_order;
  registry().push_back(this);
  // A new window stays out of frontWindowAtPoint until it is shown.
  setHidden(true);
}

Window::~Window() {
  auto& r = registry();
  r.erase(std::remove(r.begin(), r.end(), this), r.end());
  // The key role simply lapses: resignKeyWindow is not called and no other window takes over.
  if (g_key == this) g_key = nullptr;
}

std::vector<Window*> Window::allWindows() {
  std::vector<Window*> out = registry();
  // Sorts a copy, so the list itself stays in creation order. Windows created with levels 0, 1000,
  // 0 come out as first, third, second.
  std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) {
    if (a->level_ != b->level_) return a->level_ < b->level_;
    return a->order_ < b->order_;
  });
  return out;
}

Window* Window::keyWindow() { return g_key; }

Window* Window::frontWindowAtPoint(Point p) {
  auto ws = allWindows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
    Window* w = *it;
    if (w->isHidden() || !w->isUserInteractionEnabled()) continue;
    if (w->frame().contains(p)) return w;
  }
  return nullptr;
}

namespace {
// The controllers of a window's interface, outermost first: the root, its
// children (depth first), then each presented controller and its children.
void interfaceControllers(ViewController* vc, std::vector<std::shared_ptr<ViewController>>& out) {
  for (ViewController* at = vc; at; at = at->presentedViewController().get()) {
    std::vector<ViewController*> stack{at};
    while (!stack.empty()) {
      ViewController* c = stack.back();
      stack.pop_back();
      // A controller not held by a shared_ptr is left out, but its children are still walked.
      if (auto held = c->weak_from_this().lock()) out.push_back(std::move(held));
      const auto& kids = c->childViewControllers();
      // Pushed in reverse so that the first child is popped first: for children A and B, A and all
      // below it come before B.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(it->get());
    }
  }
}
}  // namespace

void Window::rotateToInterfaceOrientation(InterfaceOrientation to, double duration) {
  FQ_DCHECK_MAIN_THREAD();
  Application& app = Application::sharedApplication();
  InterfaceOrientation from = app.statusBarOrientation();
  // Strong references gathered before any callback: the controllers that hear willRotate are the
  // same ones that hear didRotate, even if a callback dismisses one.
  std::vector<std::shared_ptr<ViewController>> controllers;
  for (Window* w : allWindows())
    if (w->rootViewController()) interfaceControllers(w->rootViewController().get(), controllers);
  for (auto& c : controllers) c->willRotateToInterfaceOrientation_duration(to, duration);
  app.setStatusBarOrientation_animated(to, duration > 0);
  // Asks for the windows again, since the willRotate callbacks may have created or destroyed some.
  for (Window* w : allWindows()) {
    w->setNeedsLayout();
    w->layoutIfNeeded();
  }
  for (auto& c : controllers) c->didRotateFromInterfaceOrientation(from);
}

bool Window::isKeyWindow() const { return g_key == this; }

void Window::makeKeyWindow() {
  if (g_key == this) return;
  Window* old = g_key;
  // Set before the hooks run, so isKeyWindow() is already false for the old window in
  // resignKeyWindow and true for this one in becomeKeyWindow.
  g_key = this;
  if (old) old->resignKeyWindow();
  becomeKeyWindow();
}

void Window::makeKeyAndVisible() {
  FQ_DCHECK_MAIN_THREAD();
  setHidden(false);
  makeKeyWindow();
  if (root_) layoutIfNeeded();
  notifyScreenChanged();
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  FQ_DCHECK_MAIN_THREAD();
  if (vc == root_) return;
  if (root_) {
    // A second reference keeps the old controller alive through its callbacks even if one of them
    // changes root_.
    auto old = root_;
    // Appearance callbacks go only to a controller whose view is in this window; one that was
    // never on show is removed without them.
    bool shown = old->isViewLoaded() && old->view()->window() == this;
    if (shown) old->beginAppearanceTransition(false, false);
    if (old->isViewLoaded()) old->view()->removeFromSuperview();
    if (shown) old->endAppearanceTransition();
  }
  root_ = std::move(vc);
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  // The transition opens before the view enters the window and closes after, so the two halves of
  // the appearance callbacks enclose the insertion.
  root_->beginAppearanceTransition(true, false);
  addSubview(v);
  root_->endAppearanceTransition();
  notifyScreenChanged();
}

void Window::layoutSubviews() {}

void Window::sendEvent(Event& event) {
  using S = GestureRecognizerState;
  // A handler may drop the last outside reference to this window; this one holds it until the
  // method returns. It is null for a window not owned by a shared_ptr.
  auto keepSelf = weak_from_this().lock();
  // Group the touches of this event by phase.
  TouchSet began, moved, ended, cancelled;
  for (auto& t : event.allTouches) {
    t->window = this;
    switch (t->phase) {
      case TouchPhase::began: began.push_back(t); break;
      case TouchPhase::moved: moved.push_back(t); break;
      case TouchPhase::ended: ended.push_back(t); break;
      case TouchPhase::cancelled: cancelled.push_back(t); break;
      default: break;
    }
  }
  auto& tr = *tracking_;
  double now = foundation::monotonicMs() / 1000.0;
  // Seconds on the monotonic clock. A sender that fills in its own timestamps must keep to one
  // time base, as the double-tap test subtracts them across events.
  if (event.timestamp == 0) event.timestamp = now;

  for (auto& t : began) {
    // Hit-testing reads frames, so pending layout has to be done first.
    layoutIfNeeded();
    View* hit = hitTest_withEvent(t->locationInWindow, &event);
    t->view = hit;
    t->timestamp = event.timestamp;
    // A positive tapCount from the sender is kept. Otherwise, after a tap that ended at (100,100)
    // at 10.0 s, a touch-down at (130,100) at 10.3 s counts 2, while one at 10.4 s counts 1. The
    // time runs from the end of one touch to the start of the next.
    if (t->tapCount <= 0) {
      bool near = std::abs(t->locationInWindow.x - tr.lastTapPoint.x) < 45 &&
                  std::abs(t->locationInWindow.y - tr.lastTapPoint.y) < 45;
      t->tapCount = (near && event.timestamp - tr.lastTapTime < 0.35) ? tr.lastTapCount + 1 : 1;
    }
    // The next tap of a double tap whose first tap changed the screen was
    // meant for the screen that left: neither it nor the new one hears it.
    const uint64_t transitions = Application::sharedApplication().screenTransitions();
    // Skipping here leaves the touch without an entry, so its later phases are dropped too. If the
    // first tap went down at transition count 4 and the screen change made it 5, the second tap is
    // dropped; the mark stays 4, so a quick third tap is dropped as well.
    if (t->tapCount > 1 && tr.lastTapTransitions != transitions) continue;
    Tracking::Entry e;
    e.transitions = transitions;
    e.view = hit;
    if (hit) {
      e.viewRef = hit->weak_from_this();
      e.hadRef = !e.viewRef.expired();
    }
    for (View* v = hit; v; v = v->superview()) {
      for (auto& g : v->gestureRecognizers()) {
        if (!g->isEnabled()) continue;
        // Only single-tap recognisers of ancestors are held off; their double taps, pans and the
        // rest still get the touch.
        if (v != hit && hit->blocksAncestorTaps()) {
          auto* tap = dynamic_cast<TapGestureRecognizer*>(g.get());
          if (tap && tap->numberOfTapsRequired == 1) continue;
        }
        // Asked once, at touch-down: a recogniser refused here hears none of this touch's later
        // phases.
        if (g->delegate && !g->delegate->gestureRecognizer_shouldReceiveTouch(*g, *t)) continue;
        e.recognizers.push_back(g);
      }
    }
    tr.touches[t.get()] = std::move(e);
  }

  // Recognisers first, then the views. They hear the touches innermost
  // first (the hit view's, then its ancestors'): one that recognises makes
  // the others of its touches fail at once, unless they may recognise
  // together or wait for it to fail, so the inner gesture wins over an
  // enclosing one (a map's pan in a scrolling page) that would recognise
  // on the same move.
  std::map<GestureRecognizer*, S> before;
  // States before this event, so that arbitrate acts on a change of state and not on a gesture
  // that was already under way.
  for (auto& [t, e] : tr.touches)
    for (auto& g : e.recognizers) before[g.get()] = g->state();
  auto arbitrate = [&](const std::shared_ptr<GestureRecognizer>& g) {
    bool now = g->state() == S::began || g->state() == S::ended;
    auto was = before.find(g.get());
    if (!now || (was != before.end() && was->second == g->state())) return;
    before[g.get()] = g->state();
    for (auto& [t, e] : tr.touches) {
      if (std::find(e.recognizers.begin(), e.recognizers.end(), g) == e.recognizers.end()) continue;
      for (auto& o : e.recognizers) {
        // Only undecided recognisers are made to fail; one that has already recognised goes on.
        if (o == g || o->state() != S::possible) continue;
        bool together =
            (g->delegate && g->delegate->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(*g, *o)) ||
            (o->delegate && o->delegate->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(*o, *g));
        bool waits = false;
        for (auto& w : o->mustFail_)
          if (w.lock() == g) waits = true;
        if (!together && !waits) o->setState(S::failed);
      }
    }
  };
  // Gives each recogniser one call with all its touches of the phase, so two fingers on a pinch
  // arrive together. The list is a vector, not a map, because its first-seen order is what puts
  // inner recognisers first.
  auto feed = [&](const TouchSet& set, auto method) {
    std::vector<std::pair<std::shared_ptr<GestureRecognizer>, TouchSet>> by;
    for (auto& t : set) {
      auto it = tr.touches.find(t.get());
      if (it == tr.touches.end()) continue;
      for (auto& g : it->second.recognizers) {
        auto slot = std::find_if(by.begin(), by.end(), [&](const auto& p) { return p.first == g; });
        if (slot == by.end()) {
          by.emplace_back(g, TouchSet{});
          slot = by.end() - 1;
        }
        slot->second.push_back(t);
      }
    }
    for (auto& [g, ts] : by) {
      ((*g).*method)(ts, event);
      // Runs after each recogniser, not after the whole round, so the losers have failed before
      // their own turn comes.
      arbitrate(g);
    }
  };

  feed(began, &GestureRecognizer::handleTouchesBegan);
  feed(moved, &GestureRecognizer::handleTouchesMoved);
  feed(ended, &GestureRecognizer::handleTouchesEnded);
  feed(cancelled, &GestureRecognizer::handleTouchesCancelled);

  auto cancelsView = [&](Tracking::Entry& e) {
    for (auto& g : e.recognizers) {
      S s = g->state();
      // The ended state still stands here because resets come last. That is how a recognised tap
      // turns the view's touchesEnded into touchesCancelled.
      if (g->cancelsTouchesInView && (s == S::began || s == S::changed || s == S::ended))
        return true;
    }
    return false;
  };

  auto deliver = [&](const TouchSet& set, TouchPhase phase) {
    std::map<View*, TouchSet> byView;
    std::map<View*, TouchSet> toCancel;
    for (auto& t : set) {
      auto it = tr.touches.find(t.get());
      // Passes over dropped touches, touches that hit no view, and views destroyed since
      // touch-down.
      if (it == tr.touches.end() || !it->second.view || (it->second.hadRef && it->second.viewRef.expired())) continue;
      auto& e = it->second;
      if (e.cancelled) continue;
      if (phase != TouchPhase::began && cancelsView(e)) {
        e.cancelled = true;
        toCancel[e.view].push_back(t);
        continue;
      }
      if (phase == TouchPhase::began) {
        bool delayed = false;
        for (auto& g : e.recognizers) delayed = delayed || g->delaysTouchesBegan;
        if (delayed) continue;
      }
      byView[e.view].push_back(t);
    }
    for (auto& [v, ts] : toCancel) v->touchesCancelled_withEvent(ts, event);
    for (auto& [v, ts] : byView) {
      switch (phase) {
        case TouchPhase::began: v->touchesBegan_withEvent(ts, event); break;
        case TouchPhase::moved: v->touchesMoved_withEvent(ts, event); break;
        case TouchPhase::ended: v->touchesEnded_withEvent(ts, event); break;
        default: v->touchesCancelled_withEvent(ts, event); break;
      }
    }
  };
  deliver(began, TouchPhase::began);
  deliver(moved, TouchPhase::moved);
  deliver(ended, TouchPhase::ended);
  deliver(cancelled, TouchPhase::cancelled);

  for (auto& t : ended) {
    tr.lastTapPoint = t->locationInWindow;
    tr.lastTapTime = event.timestamp;
    tr.lastTapCount = t->tapCount;
    // A dropped tap keeps the mark of the tap it followed.
    if (auto it = tr.touches.find(t.get()); it != tr.touches.end()) tr.lastTapTransitions = it->second.transitions;
  }
  // Forget finished touches; reset recognisers whose touches are all gone.
  std::vector<std::shared_ptr<GestureRecognizer>> released;
  for (auto* set : {&ended, &cancelled})
    for (auto& t : *set) {
      auto it = tr.touches.find(t.get());
      if (it == tr.touches.end()) continue;
      for (auto& g : it->second.recognizers) released.push_back(g);
      tr.touches.erase(it);
    }
  // A recogniser with another finger still down keeps its state; it is reset when its last touch
  // goes.
  for (auto& g : released)
    if (g->numberOfTouches() == 0 && g->isFinished()) g->reset();
}

}  // namespace platform::ui
