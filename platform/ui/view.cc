/*
 * Implements the view tree: geometry, child order, layout, hit testing, gestures and redraw marks.
 * A parent owns its subviews through shared pointers while each child points back with a raw
 * superview_, so code that changes the tree has to keep both in step. Position is stored as
 * bounds, centre and transform, and the frame is computed from them. Layout requests mark a view
 * and post one pass to the main run loop, which then lays out the windows from the top down.
 * Visible changes raise a process-wide generation number, and animatable ones are reported to
 * Animator before the value is written.
 */
#include "platform/ui/view.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture.h"
#include "platform/ui/view_controller.h"
#include "platform/ui/window.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

// Places content of size c in b and may return a rectangle larger than b. Empty content gets b
// itself, which also keeps the divisions below from a zero divisor.
Rect rectForContentMode(ViewContentMode mode, Size c, const Rect& b) {
  double w = c.width, h = c.height;
  if (w <= 0 || h <= 0) return b;
  switch (mode) {
    case ViewContentMode::scaleToFill:
    case ViewContentMode::redraw: return b;
    case ViewContentMode::scaleAspectFit:
    case ViewContentMode::scaleAspectFill: {
      // For 200 by 100 content in a 100 by 100 box, fit takes min(0.5, 1) and gives 100 by 50 at y
      // 25; fill takes 1 and gives 200 by 100 at x -50.
      double s = mode == ViewContentMode::scaleAspectFit ? std::min(b.width() / w, b.height() / h)
                                                         : std::max(b.width() / w, b.height() / h);
      double rw = w * s, rh = h * s;
      return Rect(b.x() + (b.width() - rw) / 2, b.y() + (b.height() - rh) / 2, rw, rh);
    }
    default: break;
  }
  // The other modes keep the content's size and start centred; each then overrides only the axes
  // it names, so top stays centred across.
  double x = b.x() + (b.width() - w) / 2, y = b.y() + (b.height() - h) / 2;
  switch (mode) {
    case ViewContentMode::top: y = b.y(); break;
    case ViewContentMode::bottom: y = b.maxY() - h; break;
    case ViewContentMode::left: x = b.x(); break;
    case ViewContentMode::right: x = b.maxX() - w; break;
    case ViewContentMode::topLeft: x = b.x(); y = b.y(); break;
    case ViewContentMode::topRight: x = b.maxX() - w; y = b.y(); break;
    case ViewContentMode::bottomLeft: x = b.x(); y = b.maxY() - h; break;
    case ViewContentMode::bottomRight: x = b.maxX() - w; y = b.maxY() - h; break;
    default: break;
  }
  return Rect(x, y, w, h);
}

namespace {
bool g_layoutScheduled = false;
uint64_t g_nextIdentity = 0;

void scheduleLayoutPass() {
  if (g_layoutScheduled) return;
  g_layoutScheduled = true;
  foundation::RunLoop::main().post([] {
    // Cleared before the layout runs, so a request made during the pass posts another one instead
    // of being lost.
    g_layoutScheduled = false;
    for (Window* w : Window::allWindows()) w->layoutIfNeeded();
  });
}
}  // namespace

// Identities count up from 1, so a new view at a freed view's address still gets a different one.
View::View() : identity_(++g_nextIdentity) {}

View::View(const Rect& frame) : identity_(++g_nextIdentity) {
  Rect f = frame.standardized();
  bounds_ = Rect(0, 0, f.width(), f.height());
  center_ = {f.midX(), f.midY()};
}

View::~View() {
  // Subviews and recognizers may live on through other owners, so their raw pointers to this view
  // are cleared.
  for (auto& v : subviews_) {
    v->superview_ = nullptr;
    v->setWindowRecursive(nullptr);
  }
  for (auto& g : gestures_) g->view_ = nullptr;
}

std::string View::className() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* dem = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && dem ? dem : mangled;
  std::free(dem);
  auto lt = name.find('<');
  std::string head = lt == std::string::npos ? name : name.substr(0, lt);
  auto colon = head.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

// With bounds 100 by 40, centre (60, 40) and a scale of 2, the rectangle around the centre grows
// to 200 by 80 and the frame is (-40, 0, 200, 80). The bounds origin plays no part.
Rect View::frame() const {
  AffineTransform t = transform();
  Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
  Rect r = t.isIdentity() ? local : t.apply(local);
  return r.offset(center_.x, center_.y);
}

void View::setFrame(const Rect& newFrame) {
  FQ_DCHECK_MAIN_THREAD();
  Rect f = newFrame.standardized();
  noteAnimatableChange("frame");
  Size old = bounds_.size;
  center_ = {f.midX(), f.midY()};
  if (transform().isIdentity()) {
    bounds_.size = f.size;
  } else {
    // Keep the transform; the untransformed size follows the new frame.
    Rect cur = frame();
    // Under a scale of 2 a view 100 wide has a frame 200 wide, so a new frame width of 300 makes
    // the bounds 150. A frame with no area offers no ratio, and the size stays as it is.
    if (cur.width() > 0 && cur.height() > 0)
      bounds_.size = {bounds_.width() * f.width() / cur.width(),
                      bounds_.height() * f.height() / cur.height()};
  }
  if (old != bounds_.size) boundsSizeChanged(old);
}

// The centre stays put, so a wider view grows to both sides: going from 100 to 120 shifts an
// untransformed frame by -10. The origin moves the subviews, since toSuperviewTransform subtracts
// it.
void View::setBounds(const Rect& b) {
  noteAnimatableChange("bounds");
  Size old = bounds_.size;
  bounds_ = Rect(b.origin, Size{std::fabs(b.width()), std::fabs(b.height())});
  if (old != bounds_.size) boundsSizeChanged(old);
}

void View::setCenter(Point c) {
  noteAnimatableChange("center");
  center_ = c;
}

void View::setTransform(const AffineTransform& t) {
  noteAnimatableChange("transform");
  layer_.transform = Transform3D::fromAffine(t);
}

void View::setLayerTransform(const Transform3D& t) {
  noteAnimatableChange("transform");
  layer_.transform = t;
}

void View::setAlpha(double a) {
  noteAnimatableChange("alpha");
  alpha_ = std::clamp(a, 0.0, 1.0);
}

void View::setHidden(bool h) {
  if (hidden_ != h) noteDisplayChange();
  hidden_ = h;
}

void View::setBackgroundColor(std::optional<Color> c) {
  noteAnimatableChange("backgroundColor");
  backgroundColor_ = c;
}

void View::setContentMode(ViewContentMode m) {
  contentMode_ = m;
  setNeedsDisplay();
}

Color View::tintColor() const {
  for (const View* v = this; v; v = v->superview_)
    if (v->tintColor_) return *v->tintColor_;
  return Color::tint();
}

void View::setTintColor(std::optional<Color> c) {
  tintColor_ = c;
  setNeedsDisplay();
}

Window* View::window() const { return window_; }

void View::setWindowRecursive(Window* w) {
  // Stops when nothing changes, so moving a view between parents in one window calls no window
  // hooks.
  if (window_ == w) return;
  willMoveToWindow(w);
  window_ = w;
  // Subviews follow before didMoveToWindow, which therefore sees the whole subtree in its new
  // window.
  for (auto& v : subviews_) v->setWindowRecursive(w);
  didMoveToWindow();
  // setNeedsLayout posts no pass without a window, so a request made earlier is posted now.
  if (w && needsLayout_) scheduleLayoutPass();
}

// Erasing may drop the last reference to v, so a caller that still uses it must hold one. Clearing
// superview_ is left to the caller.
void View::detachChild(View* v) {
  // Constraints naming the view leave with it.
  constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                    [v](const LayoutConstraintPtr& c) {
                                      return c && (c->firstItem == v || c->secondItem == v);
                                    }),
                     constraints_.end());
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [v](const ViewPtr& p) { return p.get() == v; });
  if (it != subviews_.end()) subviews_.erase(it);
}

void View::insertSubview_atIndex(const std::shared_ptr<View>& v, size_t index) {
  FQ_DCHECK_MAIN_THREAD();
  // Putting an ancestor under its own descendant would close a loop in the tree.
  if (!v || v.get() == this || isDescendantOfView(v.get())) return;
  ViewPtr keep = v;
  if (v->superview_ == this) {
    // A move within this view keeps its constraints.
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), v));
    // The index counts positions after the view has been taken out.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + long(index), keep);
    noteDisplayChange();
    return;
  }
  Window* newWindow = window();
  // willMoveToSuperview and willRemoveSubview run with the old parent still in place;
  // didMoveToSuperview and didAddSubview run once parent and window are set.
  v->willMoveToSuperview(this);
  if (v->superview_) {
    v->superview_->willRemoveSubview(v.get());
    v->superview_->detachChild(v.get());
  }
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + long(index), keep);
  v->superview_ = this;
  v->setWindowRecursive(newWindow);
  v->didMoveToSuperview();
  didAddSubview(v.get());
  setNeedsLayout();
}

void View::addSubview(const std::shared_ptr<View>& v) {
  FQ_DCHECK_MAIN_THREAD();
  if (!v) return;
  if (v->superview_ == this) {
    // size() is one too high once the view is taken out, and the clamp makes it the last place, in
    // front of the others.
    insertSubview_atIndex(v, subviews_.size());
    return;
  }
  insertSubview_atIndex(v, subviews_.size());
}

void View::insertSubview_aboveSubview(const std::shared_ptr<View>& v, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) {
      size_t at = i + 1;
      if (v && v->superview_ == this) {
        auto cur = std::find(subviews_.begin(), subviews_.end(), v) - subviews_.begin();
        // Taking v out from below shifts the sibling down one: in [v, A, B], above B is index 3,
        // lowered to 2, which gives [A, B, v].
        if (size_t(cur) < at) --at;
      }
      insertSubview_atIndex(v, at);
      return;
    }
  addSubview(v);
}

void View::insertSubview_belowSubview(const std::shared_ptr<View>& v, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) {
      size_t at = i;
      if (v && v->superview_ == this) {
        auto cur = std::find(subviews_.begin(), subviews_.end(), v) - subviews_.begin();
        // In [v, A, B], below B is index 2, lowered to 1, which gives [A, v, B].
        if (size_t(cur) < at) --at;
      }
      insertSubview_atIndex(v, at);
      return;
    }
  addSubview(v);
}

void View::removeFromSuperview() {
  FQ_DCHECK_MAIN_THREAD();
  View* sup = superview_;
  if (!sup) return;
  // The parent may hold the last reference, and this method goes on after detachChild.
  ViewPtr keep = weak_from_this().lock();
  if (Responder* fr = Responder::currentFirstResponder()) {
    if (auto* fv = dynamic_cast<View*>(fr); fv && fv->isDescendantOfView(this))
      fv->resignFirstResponder();
  }
  willMoveToSuperview(nullptr);
  sup->willRemoveSubview(this);
  sup->detachChild(this);
  superview_ = nullptr;
  setWindowRecursive(nullptr);
  didMoveToSuperview();
  sup->setNeedsLayout();
}

void View::bringSubviewToFront(const View* v) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [v](const ViewPtr& p) { return p.get() == v; });
  if (it == subviews_.end()) return;
  ViewPtr keep = *it;
  subviews_.erase(it);
  // The last subview is the front one, as hitTest_withEvent tries them from the end.
  subviews_.push_back(keep);
  noteDisplayChange();
}

void View::sendSubviewToBack(const View* v) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [v](const ViewPtr& p) { return p.get() == v; });
  if (it == subviews_.end()) return;
  ViewPtr keep = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), keep);
  noteDisplayChange();
}

void View::exchangeSubviewAtIndex_withSubviewAtIndex(size_t a, size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
  noteDisplayChange();
}

// A view counts as its own descendant; removeFromSuperview and endEditing rely on that when the
// view itself has focus.
bool View::isDescendantOfView(const View* v) const {
  for (const View* p = this; p; p = p->superview_)
    if (p == v) return true;
  return false;
}

View* View::viewWithTag(int tag) {
  if (tag_ == tag) return this;
  for (auto& v : subviews_)
    if (View* f = v->viewWithTag(tag)) return f;
  return nullptr;
}

std::shared_ptr<View> View::viewWithTagShared(int tag) {
  View* v = viewWithTag(tag);
  return v ? v->shared_from_this() : nullptr;
}

// With bounds at (0, 0, 100, 40) and the centre at (60, 40), local (0, 0) goes to (-50, -20) and
// then to (10, 20). A bounds origin of (0, 30) would give (10, -10).
AffineTransform View::toSuperviewTransform() const {
  // Local point -> relative to bounds centre -> transformed -> plus centre.
  AffineTransform t = AffineTransform::translation(-bounds_.x() - bounds_.width() / 2,
                                                   -bounds_.y() - bounds_.height() / 2);
  t = t.concat(transform());
  return t.concat(AffineTransform::translation(center_.x, center_.y));
}

AffineTransform View::toRootTransform() const {
  AffineTransform t;
  for (const View* v = this; v; v = v->superview_) {
    // A window's own frame is its screen position; its coordinates are the root.
    if (!v->superview_ && dynamic_cast<const Window*>(v)) break;
    t = t.concat(v->toSuperviewTransform());
  }
  return t;
}

Point View::convertPoint_toView(Point p, const View* v) const {
  Point root = toRootTransform().apply(p);
  if (!v) return root;
  return v->toRootTransform().inverted().apply(root);
}

Point View::convertPoint_fromView(Point p, const View* v) const {
  Point root = v ? v->toRootTransform().apply(p) : p;
  return toRootTransform().inverted().apply(root);
}

Rect View::convertRect_toView(const Rect& r, const View* v) const {
  // The steps are joined first and applied to the rectangle once; applying them in turn could
  // enlarge the bounding box of a rotated rectangle twice.
  AffineTransform t = toRootTransform();
  if (v) t = t.concat(v->toRootTransform().inverted());
  return t.apply(r);
}

Rect View::convertRect_fromView(const Rect& r, const View* v) const {
  AffineTransform t = v ? v->toRootTransform() : AffineTransform();
  t = t.concat(toRootTransform().inverted());
  return t.apply(r);
}

bool View::pointInside_withEvent(Point p, const Event*) const { return bounds_.contains(p); }

View* View::hitTest_withEvent(Point p, const Event* event) {
  if (hidden_ || alpha_ < 0.01 || !userInteractionEnabled_) return nullptr;
  // A subview reaching outside this view gets no hits there.
  if (!pointInside_withEvent(p, event)) return nullptr;
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    View* sub = it->get();
    Point q = sub->toSuperviewTransform().inverted().apply(p);
    if (View* hit = sub->hitTest_withEvent(q, event)) return hit;
  }
  return this;
}

void View::setNeedsLayout() {
  FQ_DCHECK_MAIN_THREAD();
  noteDisplayChange();
  needsLayout_ = true;
  if (window()) scheduleLayoutPass();
}

void View::layoutIfNeeded() {
  FQ_DCHECK_MAIN_THREAD();
  if (needsLayout_) {
    ViewController* vc = controller_;
    if (vc) vc->viewWillLayoutSubviews();
    // Constraints are applied before layoutSubviews, which can therefore adjust their result; the
    // controller's hooks enclose both.
    if (!constraints_.empty()) applyConstraints(*this, constraints_);
    layoutSubviews();
    if (vc) vc->viewDidLayoutSubviews();
    // Changes the view makes to itself while laying out do not ask again.
    needsLayout_ = false;
  }
  // Copy: layout may change the tree.
  auto subs = subviews_;
  // Runs even when this view was clean, because a request marks the view alone and not its
  // ancestors.
  for (auto& v : subs) v->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits(bounds_.size);
  Rect f = frame();
  setFrame(Rect(f.x(), f.y(), s.width, s.height));
}

void View::boundsSizeChanged(Size old) {
  // Subviews are resized at once, ahead of the posted pass, so layoutSubviews starts from the
  // adjusted frames.
  if (autoresizesSubviews_)
    for (auto& v : subviews_) autoresizeSubview(v.get(), old, bounds_.size);
  setNeedsLayout();
  if (contentMode_ == ViewContentMode::redraw) setNeedsDisplay();
}

// Shares the change in size among the flexible parts in proportion to their old sizes. With 20
// before, 60 wide and 20 after in 100, growing to 150 with both margins flexible moves the view by
// 50 * 20 / 40 = 25, to 45.
void View::autoresizeSubview(View* v, Size o, Size n) {
  unsigned m = v->autoresizingMask_;
  if (m == AutoresizingNone) return;
  Rect f = v->frame();
  auto axis = [](double pos, double len, double oldTotal, double newTotal, bool flexLead,
                 bool flexLen, bool flexTrail, double& outPos, double& outLen) {
    double delta = newTotal - oldTotal;
    double trail = oldTotal - pos - len;
    double parts = (flexLead ? pos : 0) + (flexLen ? len : 0) + (flexTrail ? trail : 0);
    int count = int(flexLead) + int(flexLen) + int(flexTrail);
    outPos = pos;
    outLen = len;
    if (count == 0) return;
    auto share = [&](bool on, double size) {
      if (!on) return 0.0;
      // Flexible parts that add up to zero share equally.
      return parts > 0 ? delta * size / parts : delta / count;
    };
    // The trailing margin is not stored: it is what remains after position and length.
    outPos = pos + share(flexLead, pos);
    outLen = std::max(0.0, len + share(flexLen, len));
  };
  double x, w, y, h;
  axis(f.x(), f.width(), o.width, n.width, m & AutoresizingFlexibleLeftMargin,
       m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin, x, w);
  axis(f.y(), f.height(), o.height, n.height, m & AutoresizingFlexibleTopMargin,
       m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin, y, h);
  v->setFrame(Rect(x, y, w, h));
}

void View::addConstraint(LayoutConstraintPtr c) {
  if (!c) return;
  constraints_.push_back(std::move(c));
  setNeedsLayout();
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& cs) {
  for (auto& c : cs) addConstraint(c);
}

void View::removeConstraint(const LayoutConstraint* c) {
  constraints_.erase(std::remove_if(constraints_.begin(), constraints_.end(),
                                    [c](const LayoutConstraintPtr& p) { return p.get() == c; }),
                     constraints_.end());
  setNeedsLayout();
}

void View::setNeedsDisplay() {
  needsDisplay_ = true;
  // The version marks new content of this view, while the display generation also rises for moves,
  // fades and layout.
  ++contentVersion_;
  noteDisplayChange();
}

void View::addDrawingState(DrawingState&) const {}

// All eight bytes go in, lowest first, and each step depends on the last, so the order of the
// calls matters.
void DrawingState::mix(uint64_t v) {
  // FNV-1a over the value's bytes.
  for (int i = 0; i < 8; ++i) {
    h_ ^= (v >> (i * 8)) & 0xff;
    h_ *= 1099511628211ull;
  }
}
void DrawingState::add(double v) {
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, sizeof v);
  mix(bits);
}
void DrawingState::num(long long v) { mix(static_cast<uint64_t>(v)); }
void DrawingState::add(const std::string& s) {
  // The length goes in first, so "ab" then "c" differs from "a" then "bc".
  mix(s.size());
  for (unsigned char c : s) {
    h_ ^= c;
    h_ *= 1099511628211ull;
  }
}
void DrawingState::add(const void* p) { mix(reinterpret_cast<uintptr_t>(p)); }
void DrawingState::add(const Color& c) {
  add(c.r);
  add(c.g);
  add(c.b);
  add(c.a);
  add(static_cast<const void*>(c.patternImage.get()));
}
void DrawingState::add(const Font& f) {
  add(f.fontName());
  add(f.familyName());
  add(f.pointSize());
  num(static_cast<long long>(f.weight()));
}

namespace {
uint64_t gDisplayGeneration = 0;
}  // namespace

uint64_t View::displayGeneration() { return gDisplayGeneration; }
void View::noteDisplayChange() { ++gDisplayGeneration; }

void View::drawContentIntoSnapshot(GraphicsContext& ctx) {
  // Cleared before drawing, so a setNeedsDisplay made inside drawRect stays set for the next time.
  needsDisplay_ = false;
  ++drawCount_;
  // drawRect takes no context argument; its implementations ask currentContext() for the one
  // pushed here.
  pushContext(&ctx);
  ctx.saveGState();
  drawRect(bounds_);
  ctx.restoreGState();
  popContext();
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
  if (!g) return;
  // A recognizer belongs to one view at a time, so it leaves its former view first.
  if (g->view_ && g->view_ != this) g->view_->removeGestureRecognizer(g.get());
  if (std::find(gestures_.begin(), gestures_.end(), g) != gestures_.end()) return;
  g->view_ = this;
  gestures_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
  auto it = std::find_if(gestures_.begin(), gestures_.end(),
                         [g](const std::shared_ptr<GestureRecognizer>& p) { return p.get() == g; });
  if (it == gestures_.end()) return;
  (*it)->view_ = nullptr;
  gestures_.erase(it);
}

bool View::endEditing(bool force) {
  Responder* fr = Responder::currentFirstResponder();
  auto* fv = dynamic_cast<View*>(fr);
  if (!fv || !fv->isDescendantOfView(this)) return true;
  if (force) {
    // A forced end always resigns.
    bool ok = fv->resignFirstResponder();
    return ok;
  }
  return fv->resignFirstResponder();
}

Responder* View::nextResponder() const {
  if (controller_) return controller_;
  return superview_;
}

void View::noteAnimatableChange(const char* key) {
  noteDisplayChange();
  // Callers come here before writing the field, while the view still holds the old value.
  Animator::noteChange(this, key);
}

void View::animateWithDuration_animations(double duration, std::function<void()> animations) {
  Animator::animate(duration, 0, 0, std::move(animations), nullptr);
}

void View::animateWithDuration_animations_completion(double duration,
                                                     std::function<void()> animations,
                                                     std::function<void(bool)> completion) {
  Animator::animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animateWithDuration_delay_options_animations_completion(
    double duration, double delay, unsigned options, std::function<void()> animations,
    std::function<void(bool)> completion) {
  Animator::animate(duration, delay, options, std::move(animations), std::move(completion));
}

}  // namespace platform::ui
