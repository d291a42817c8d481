/*
 * Drives the live window tree for tests: searches yield plain view pointers, and gestures become
 * Touch objects sent through Window::sendEvent. The lookups by tag, text and class go through
 * findAll, which lays out each root before walking it. A gesture keeps the same Touch from began
 * to ended and changes it in place between events. Work that an action queues on the main run loop
 * waits until the loop runs, so a test pumps before checking the effect; longPress and
 * closeBrowser run the loop themselves.
 */
#include "platform/ui/testing/driver.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"

namespace platform::ui::testing {

namespace {
// Hidden windows are dropped here, so includeHidden in findAll reaches hidden views inside visible
// windows, but a hidden window only when it is passed as the root.
std::vector<View*> roots(View* root) {
  if (root) return {root};
  std::vector<View*> out;
  auto ws = Window::allWindows();
  for (auto it = ws.rbegin(); it != ws.rend(); ++it)
    if (!(*it)->isHidden()) out.push_back(*it);
  return out;
}

// Lists a parent before its subviews and later siblings before earlier ones, so the first match
// among siblings is the one added last. An alpha of 0 prunes the whole subtree, just as hiding
// does.
void walk(View& v, const std::function<bool(View&)>& pred, bool hidden, std::vector<View*>& out) {
  if (!hidden && (v.isHidden() || v.alpha() <= 0)) return;
  if (pred(v)) out.push_back(&v);
  auto subs = v.subviews();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(**it, pred, hidden, out);
}

double now() { return double(foundation::monotonicMs()) / 1000.0; }

// The old location is saved before the new one is stored, so each event carries the step since the
// one before it.
void send(Window& w, const std::shared_ptr<Touch>& t, TouchPhase phase, Point p) {
  t->previousLocationInWindow = t->locationInWindow;
  t->locationInWindow = p;
  t->phase = phase;
  Event e;
  e.allTouches = {t};
  e.timestamp = now();
  t->timestamp = e.timestamp;
  w.sendEvent(e);
}

}  // namespace

std::vector<View*> findAll(const std::function<bool(View&)>& pred, View* root, bool includeHidden) {
  std::vector<View*> out;
  for (View* r : roots(root)) {
    // Layout may add or remove subviews, as TextField does with its side views, so it has to come
    // before the walk.
    r->layoutIfNeeded();
    walk(*r, pred, includeHidden, out);
  }
  return out;
}

View* findByTag(int tag, View* root) {
  auto all = findAll([tag](View& v) { return v.tag() == tag; }, root);
  return all.empty() ? nullptr : all.front();
}

std::string textOf(const View& v) {
  if (auto* l = dynamic_cast<const Label*>(&v)) return l->text();
  if (auto* b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
  // An empty field answers with its placeholder, so findByText can find it by its hint. A secure
  // field answers with its real text, not the dots.
  if (auto* f = dynamic_cast<const TextField*>(&v)) return f->text().empty() ? f->placeholder : f->text();
  if (auto* t = dynamic_cast<const TextView*>(&v)) return t->text();
  return {};
}

View* findByText(const std::string& text, View* root) {
  auto all = findAll([&](View& v) { return textOf(v) == text; }, root);
  // Prefer a control over the label inside it.
  for (View* v : all)
    if (dynamic_cast<Control*>(v)) return v;
  // No control matched, so the front-most match decides: a label directly inside a button yields
  // the button, anything else is returned as it is.
  for (View* v : all) {
    if (auto* b = dynamic_cast<Button*>(v->superview())) return b;
    return v;
  }
  return nullptr;
}

View* findByClass(const std::string& name, View* root) {
  auto all = findAll([&](View& v) { return v.className() == name; }, root);
  return all.empty() ? nullptr : all.front();
}

std::vector<std::string> visibleTexts(View* root) {
  std::vector<std::string> out;
  // Buttons are not matched themselves: a title is picked up from the label inside, and matching
  // both would list it twice.
  for (View* v : findAll([](View& v) { return dynamic_cast<Label*>(&v) || dynamic_cast<TextField*>(&v) ||
                                              dynamic_cast<TextView*>(&v); }, root)) {
    std::string t = textOf(*v);
    if (!t.empty()) out.push_back(t);
  }
  return out;
}

// Sends one began and ended pair whatever tapCount is; the count is only a value carried by the
// touch.
void tapAt(Window& w, Point p, int tapCount) {
  auto t = std::make_shared<Touch>();
  t->tapCount = tapCount;
  // Set before the first send, which copies it to the previous location, so the began event shows
  // no movement.
  t->locationInWindow = p;
  send(w, t, TouchPhase::began, p);
  send(w, t, TouchPhase::ended, p);
}

// False does not mean that nothing happened: without a window or a visible part no touch is sent,
// but a covered or missed view still lets the tap go to whatever is there.
bool tap(View& v, int tapCount) {
  Window* w = v.window();
  if (!w) return false;
  w->layoutIfNeeded();
  // Only the window's edge is cut off. A view from x -50 to 50 keeps 0 to 50 and is tapped at x
  // 25.
  Rect r = v.convertRect_toView(v.bounds(), nullptr).intersection(w->bounds());
  if (r.isEmpty()) return false;
  Point p{r.midX(), r.midY()};
  Window* front = Window::frontWindowAtPoint(w->convertPoint_toView(p, nullptr));
  if (front && front != w && front->windowLevel() > w->windowLevel()) {
    // Another window covers it (an alert): the touch goes there.
    tapAt(*front, p, tapCount);
    return false;
  }
  View* hit = w->hitTest_withEvent(p, nullptr);
  // A non-interactive view (a label) hands its touches to its container.
  bool inside = hit && (hit->isDescendantOfView(&v) || v.isDescendantOfView(hit));
  // The hit test above comes first because a handler run by this tap may remove or free the views
  // it compares.
  tapAt(*w, p, tapCount);
  return inside;
}

bool tapText(const std::string& text, View* root) {
  View* v = findByText(text, root);
  return v && tap(*v);
}

bool closeBrowser() {
  // Lets a presentation that is still queued take place before the chain of presented controllers
  // is followed.
  pump();
  Window* key = Window::keyWindow();
  ViewController* top = key ? key->rootViewController().get() : nullptr;
  while (top && top->presentedViewController()) top = top->presentedViewController().get();
  auto* browser = dynamic_cast<BrowserViewController*>(top);
  if (!browser || !tap(*browser->doneButton())) return false;
  pump();
  return true;
}

// Two separate touches with rising counts, 1 then 2, so a single-tap handler may act on the first.
void doubleTap(View& v) {
  tap(v, 1);
  tap(v, 2);
}

void longPress(View& v, double seconds) {
  Window* w = v.window();
  if (!w) return;
  Rect r = v.convertRect_toView(v.bounds(), nullptr);
  Point p{r.midX(), r.midY()};
  auto t = std::make_shared<Touch>();
  send(*w, t, TouchPhase::began, p);
  // The loop runs while the finger is down, so timers can fire; 0.8 seconds becomes 800 ms. The
  // window must survive this, as w is a plain pointer used again afterwards.
  foundation::RunLoop::main().runFor(int64_t(seconds * 1000));
  send(*w, t, TouchPhase::ended, p);
}

void drag(Window& w, Point from, Point to, int steps) {
  auto t = std::make_shared<Touch>();
  send(w, t, TouchPhase::began, from);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // With 5 steps from x 0 to 100 the moves land on 20, 40, 60, 80 and 100, so the finger is
    // already at the end point when it lifts.
    double k = double(i) / steps;
    send(w, t, TouchPhase::moved, {from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
  }
  send(w, t, TouchPhase::ended, to);
}

void pinch(Window& w, Point centre, double fromSpread, double toSpread, int steps) {
  auto a = std::make_shared<Touch>(), b = std::make_shared<Touch>();
  auto place = [&](double spread, TouchPhase phase) {
    // Each finger lies half the spread from the centre, split equally over x and y. A spread of
    // 100 gives d of about 35.4, which puts the fingers 100 apart along the diagonal.
    const double d = spread / 2 * M_SQRT1_2;
    for (auto& [t, sign] : {std::pair{a, -1.0}, std::pair{b, 1.0}}) {
      t->previousLocationInWindow = t->locationInWindow;
      t->locationInWindow = {centre.x + sign * d, centre.y + sign * d};
      t->phase = phase;
    }
    // Both touches travel in one event, so a recogniser never sees one finger moved without the
    // other.
    Event e;
    e.allTouches = {a, b};
    e.timestamp = now();
    a->timestamp = b->timestamp = e.timestamp;
    w.sendEvent(e);
  };
  place(fromSpread, TouchPhase::began);
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) place(fromSpread + (toSpread - fromSpread) * i / steps, TouchPhase::moved);
  place(toSpread, TouchPhase::ended);
}

void swipe(View& v, unsigned direction) {
  Window* w = v.window();
  if (!w) return;
  w->layoutIfNeeded();
  Rect r = v.convertRect_toView(v.bounds(), nullptr).intersection(w->bounds());
  Point c{r.midX(), r.midY()};
  // Half the travel on each side of the centre. A view 100 wide gives 40, a swipe of 80; one 400
  // wide gives 75, capped at 150.
  double dx = std::min(150.0, r.width() * 0.8) / 2, dy = std::min(150.0, r.height() * 0.8) / 2;
  Point from = c, to = c;
  // Directions are bits and are tested independently, so left with up makes a diagonal.
  if (direction & SwipeDirectionLeft) { from.x += dx; to.x -= dx; }
  if (direction & SwipeDirectionRight) { from.x -= dx; to.x += dx; }
  if (direction & SwipeDirectionUp) { from.y += dy; to.y -= dy; }
  if (direction & SwipeDirectionDown) { from.y -= dy; to.y += dy; }
  drag(*w, from, to, 5);
}

bool tapRow(TableView& table, IndexPath ip) {
  table.layoutIfNeeded();
  // A row without a cell is scrolled in unanimated, so that its cell can be asked for again at
  // once.
  if (!table.cellForRowAtIndexPath(ip))
    table.scrollToRowAtIndexPath_atScrollPosition_animated(ip, TableViewScrollPosition::middle, false);
  TableViewCell* cell = table.cellForRowAtIndexPath(ip);
  return cell && tap(*cell);
}

bool typeText(View& field, const std::string& text) {
  if (!field.isFirstResponder()) {
    tap(field);
    // The tap may have landed on something else, so focus is then requested directly. If that is
    // refused too, the first insertion fails and the result is false.
    if (!field.isFirstResponder()) field.becomeFirstResponder();
  }
  if (auto* f = dynamic_cast<TextField*>(&field)) return f->insertText(text);
  if (auto* t = dynamic_cast<TextView*>(&field)) return t->insertText(text);
  return false;
}

// Does not focus the field first, unlike typeText. For a text field true means the key was
// delivered, whatever the delegate answered; for a text view a delegate that catches the line
// break by refusing it gives false.
bool pressReturn(View& field) {
  if (auto* f = dynamic_cast<TextField*>(&field)) {
    if (!f->isFirstResponder()) return false;
    f->returnKey();
    return true;
  }
  if (auto* t = dynamic_cast<TextView*>(&field)) return t->insertText("\n");
  return false;
}

std::shared_ptr<AlertView> topAlert() { return AlertView::topAlert(); }

bool answerAlertAtIndex(long index) {
  auto a = AlertView::topAlert();
  if (!a || index < 0 || index >= a->numberOfButtons()) return false;
  a->clickButtonAtIndex(index);
  return true;
}

bool answerAlert(const std::string& title) {
  auto a = AlertView::topAlert();
  if (!a) return false;
  for (long i = 0; i < a->numberOfButtons(); ++i)
    if (a->buttonTitleAtIndex(i) == title) {
      a->clickButtonAtIndex(i);
      return true;
    }
  return false;
}

std::shared_ptr<ActionSheet> topSheet() {
  auto s = ActionSheet::visibleSheets();
  return s.empty() ? nullptr : s.back();
}

bool answerSheet(const std::string& title) {
  auto s = topSheet();
  if (!s) return false;
  for (long i = 0; i < s->numberOfButtons(); ++i)
    if (s->buttonTitleAtIndex(i) == title) {
      s->clickButtonAtIndex(i);
      return true;
    }
  return false;
}

void pump() {
  auto& loop = foundation::RunLoop::main();
  // Layout can queue work and work can call for layout, so the two alternate until a layout pass
  // leaves nothing to run. The limit of eight rounds ends an exchange that would never settle.
  for (int i = 0; i < 8; ++i) {
    loop.runUntilIdle();
    for (Window* w : Window::allWindows()) w->layoutIfNeeded();
    if (loop.runUntilIdle() == 0) break;
  }
}

bool pumpUntil(const std::function<bool()>& pred, int64_t timeoutMs) {
  bool ok = foundation::RunLoop::main().runUntil(
      [&] {
        // Laid out before each check so that the predicate sees current frames.
        for (Window* w : Window::allWindows()) w->layoutIfNeeded();
        return pred();
      },
      timeoutMs);
  return ok;
}

bool screenshot(const std::string& path) {
  auto img = snapshotScreen();
  return img && img->writeToFile(path);
}

}  // namespace platform::ui::testing
