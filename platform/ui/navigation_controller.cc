/*
 * Keeps a stack of screens and shows the top one under a bar. Pushing, popping and replacing build
 * the next stack as a new vector and pass it to transition, which does the parenting, the
 * appearance calls, the view swap and the delegate calls in a fixed order. The bar stores no
 * items: at layout it reads them from its owner's stack and builds its buttons again. Frames and
 * scroll insets are set in layoutContent, which runs in the container view's layout pass, so a
 * change of state mostly marks views as needing layout.
 */
#include "platform/ui/navigation_controller.h"

#include <algorithm>

#include "platform/ui/application.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/tab_bar_controller.h"
#include "platform/ui/window.h"
#include "platform/foundation/thread_check.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

namespace {
// The container view lays the bar and the top screen out.
class NavigationView : public View {
 public:
  explicit NavigationView(const Rect& f, std::function<void()> layout)
      : View(f), layout_(std::move(layout)) {}
  // Hands the container's layout pass back to the controller, which knows the stack and the bar;
  // with an empty function nothing is laid out.
  void layoutSubviews() override {
    if (layout_) layout_();
  }

 private:
  std::function<void()> layout_;
};
// In points. The bar runs from y = 20 to y = 64, so content below an opaque bar starts at 64.
constexpr double kStatusBar = 20, kBar = 44;
}  // namespace

NavigationBar::NavigationBar() : View(Rect(0, kStatusBar, 320, kBar)) {
  setBackgroundColor(Color::white(0.97));
  titleLabel_ = std::make_shared<Label>();
  titleLabel_->setTextAlignment(TextAlignment::center);
}

// One item per controller, bottom first. The list is empty until navigationBar() has set owner_.
std::vector<NavigationItem*> NavigationBar::items() const {
  std::vector<NavigationItem*> out;
  if (!owner_) return out;
  for (auto& vc : owner_->viewControllers()) out.push_back(vc->navigationItem());
  return out;
}

NavigationItem* NavigationBar::topItem() const {
  auto i = items();
  return i.empty() ? nullptr : i.back();
}

// The item just under the top, whose title names the back button; null with fewer than two
// screens, so the root gets no back button.
NavigationItem* NavigationBar::backItem() const {
  auto i = items();
  return i.size() < 2 ? nullptr : i[i.size() - 2];
}

void NavigationBar::drawContentIntoSnapshot(GraphicsContext& ctx) {
  if (!backgroundImage) return;
  Size s = backgroundImage->size();
  if (s.width <= 0 || s.height <= 0) return;
  Rect b = bounds();
  // A lower picture is stretched to the bar's height, a taller one keeps its own. In a bar 44 high
  // a picture of 64 is drawn from y = -20 to 44, while one of 30 fills 0 to 44.
  double h = s.height > b.height() ? s.height : b.height();
  ctx.drawImage(*backgroundImage, Rect(b.x(), b.maxY() - h, b.width(), h));
}

void NavigationBar::addDrawingState(DrawingState& s) const {
  View::addDrawingState(s);
  // The picture is recorded by its address, so putting another image object in its place changes
  // the state.
  s.add(static_cast<const void*>(backgroundImage.get()));
}

// Starts from nothing on each pass: the views of the former top item go first, then those for the
// present one are built. With an empty stack it stops after the clearing and leaves the bar bare.
void NavigationBar::layoutSubviews() {
  for (auto& v : itemViews_) v->removeFromSuperview();
  itemViews_.clear();
  if (backButton_) backButton_->removeFromSuperview();
  backButton_.reset();
  titleLabel_->removeFromSuperview();
  if (barTintColor) setBackgroundColor(*barTintColor);
  NavigationItem* top = topItem();
  if (!top) return;
  // The items below the top are watched too, since the title of the one beneath shows on the back
  // button. The weak pointer lets an item outlive the bar: its change then does nothing.
  for (auto* item : items()) {
    std::weak_ptr<View> weak = weak_from_this();
    item->onChange = [weak] {
      if (auto v = weak.lock()) v->setNeedsLayout();
    };
  }
  double w = bounds().width(), h = bounds().height();
  Color tint = tintColor();
  auto makeButton = [&](const BarButtonItemPtr& item) -> std::shared_ptr<View> {
    // A custom view is taken as it is, with its own size and its own handling of touches.
    if (item->customView) return item->customView;
    auto b = Button::buttonWithType(ButtonType::system);
    b->setTitle_forState(item->displayTitle(), ControlStateNormal);
    b->setTitleColor_forState(item->tintColor.value_or(tint), ControlStateNormal);
    if (item->image) b->setImage_forState(item->image, ControlStateNormal);
    b->titleLabel()->setFont(Font::systemFontOfSize(17));
    b->setEnabled(item->enabled);
    b->setTag(item->tag);
    // The button does not keep its item alive; a tap after the item is gone has no effect.
    std::weak_ptr<BarButtonItem> wi = item;
    b->addTarget_action_forControlEvents(
        nullptr,
        [wi](Control&, unsigned) {
          if (auto i = wi.lock()) i->activate();
        },
        ControlEventTouchUpInside);
    Size s = b->sizeThatFits({0, 0});
    // A positive width set on the item wins over the fitted one, and neither goes below 30. A
    // title that fits in 17 gives 25 and so 30; one that fits in 40 gives 48.
    b->setFrame(Rect(0, 0, std::max(item->width > 0 ? item->width : s.width + 8, 30.0), h));
    return b;
  };
  // The inner edges of the space still free. They start 8 points in from the sides and move
  // towards the middle as views are placed.
  double left = 8, right = w - 8;
  // Left items of the top screen take the place of the back button, which is built only when there
  // are none.
  if (!top->leftBarButtonItems().empty()) {
    for (auto& item : top->leftBarButtonItems()) {
      auto v = makeButton(item);
      Rect f = v->frame();
      v->setFrame(Rect(left, (h - f.height()) / 2, f.width(), f.height()));
      left += f.width() + 8;
      addSubview(v);
      itemViews_.push_back(v);
    }
  } else if (NavigationItem* back = backItem(); back && !top->hidesBackButton()) {
    // The text comes from the back item's own bar button if it has one, otherwise from its title.
    // An empty result from either becomes the system text.
    std::string t = back->backBarButtonItem() ? back->backBarButtonItem()->title : back->title();
    if (t.empty()) t = systemText("Back");
    auto b = Button::buttonWithType(ButtonType::system);
    b->setTitle_forState("< " + t, ControlStateNormal);
    b->titleLabel()->setFont(Font::systemFontOfSize(17));
    NavigationController* nav = owner_;
    // Goes through the asking variant of pop, so the top screen can refuse to leave.
    b->addTarget_action_forControlEvents(
        nullptr, [nav](Control&, unsigned) { if (nav) nav->popViewControllerFromBackItem(); },
        ControlEventTouchUpInside);
    Size s = b->sizeThatFits({0, 0});
    // At most a third of the bar, about 107 points of 320, so that a long title beneath cannot
    // push out the current one.
    double bw = std::min(s.width + 8, w / 3);
    b->setFrame(Rect(left, 0, bw, h));
    left += bw + 8;
    backButton_ = b;
    addSubview(b);
  }
  for (auto& item : top->rightBarButtonItems()) {
    auto v = makeButton(item);
    Rect f = v->frame();
    right -= f.width();
    v->setFrame(Rect(right, (h - f.height()) / 2, f.width(), f.height()));
    right -= 8;
    addSubview(v);
    itemViews_.push_back(v);
  }
  // The wider side is reserved on both sides, which keeps the title centred on the bar and not in
  // the gap. With w = 320, left = 60 and right = 250, side is 70 and the title gets 70 to 250.
  double side = std::max(left, w - right);
  if (top->titleView()) {
    auto tv = top->titleView();
    Rect f = tv->frame();
    // A title view that fits keeps its size and is only centred; a wider one is cut to the space
    // between the two sides.
    tv->setCenter({w / 2, h / 2});
    if (f.width() > w - 2 * side) tv->setFrame(Rect(side, (h - f.height()) / 2, w - 2 * side, f.height()));
    if (tv->superview() != this) addSubview(tv);
    itemViews_.push_back(tv);
  } else {
    titleLabel_->setText(top->title());
    titleLabel_->setFont(titleFont);
    titleLabel_->setTextColor(titleColor);
    titleLabel_->setFrame(Rect(side, 0, std::max(0.0, w - 2 * side), h));
    addSubview(titleLabel_);
  }
}


NavigationController::NavigationController() = default;

// The root is put in directly: there is no view to swap yet, and weak_from_this yields nothing
// inside a constructor. A null root leaves the stack empty.
NavigationController::NavigationController(std::shared_ptr<ViewController> root) {
  if (root) {
    addChildRaw(root);
    stack_.push_back(std::move(root));
  }
}

// Made on first use. Code that tests bar_ instead of calling this can ask about the bar without
// creating it.
NavigationBar* NavigationController::navigationBar() {
  if (!bar_) {
    bar_ = std::make_shared<NavigationBar>();
    bar_->owner_ = this;
  }
  return bar_.get();
}

void NavigationController::loadView() {
  NavigationController* self = this;
  auto v = std::make_shared<NavigationView>(Screen::bounds(), [self] { self->layoutContent(); });
  v->setBackgroundColor(Color::whiteColor());
  // The container is set and the bar added before a screen loads. A screen that pushes while
  // loading reaches transition, which needs the loaded container and the bar in it to insert the
  // new view below.
  setView(v);
  v->addSubview(std::shared_ptr<View>(navigationBar()->shared_from_this()));
  if (!stack_.empty()) {
    // The top is looked up after the root has loaded: loading may push.
    stack_.back()->view();
    v->insertSubview_atIndex(stack_.back()->view(), 0);
  }
  v->setNeedsLayout();
}

// The whole bounds if the bar is hidden, not made yet or translucent, as content then runs beneath
// it. Under an opaque bar a container of 320 by 480 gives (0, 64, 320, 416).
Rect NavigationController::contentFrame() const {
  Rect b = viewIfLoaded() ? viewIfLoaded()->bounds() : Screen::bounds();
  if (barHidden_ || !bar_ || bar_->translucent) return b;
  double top = kStatusBar + kBar;
  return Rect(b.x(), b.y() + top, b.width(), std::max(0.0, b.height() - top));
}

void NavigationController::adjustScrollViewInsets(ViewController& vc) {
  if (!vc.automaticallyAdjustsScrollViewInsets) return;
  View* v = vc.viewIfLoaded().get();
  auto* sv = dynamic_cast<ScrollView*>(v);
  // If the screen's view is no scroll view itself, its first subview is tried, and nothing deeper.
  if (!sv && v && !v->subviews().empty()) sv = dynamic_cast<ScrollView*>(v->subviews().front().get());
  if (!sv) return;
  bool under = !barHidden_ && bar_ && bar_->translucent;
  double top = under ? kStatusBar + kBar : 0;
  // adjustedTopInset_ holds the part of the inset that was added here, so only the difference is
  // applied and the screen's own inset survives. An own inset of 10 becomes 74 under a translucent
  // bar and 10 again once the bar is hidden.
  double delta = top - vc.adjustedTopInset_;
  if (delta == 0) return;
  EdgeInsets in = sv->contentInset();
  // Compared with the old inset, so it must be read before the change. Content resting at its top
  // moves along with the inset; content scrolled elsewhere keeps its offset.
  bool atTop = sv->contentOffset().y == -in.top;
  in.top += delta;
  sv->setContentInset(in);
  if (atTop) sv->setContentOffset(Point{sv->contentOffset().x, -in.top});
  vc.adjustedTopInset_ = top;
}

void NavigationController::layoutContent() {
  if (!isViewLoaded()) return;
  Rect b = viewIfLoaded()->bounds();
  navigationBar()->setFrame(Rect(0, kStatusBar, b.width(), kBar));
  navigationBar()->setHidden(barHidden_);
  navigationBar()->setNeedsLayout();
  if (!stack_.empty() && stack_.back()->isViewLoaded()) {
    auto v = stack_.back()->view();
    // The frame is set only when it differs, so a repeated pass leaves a settled screen alone.
    if (v->frame() != contentFrame()) v->setFrame(contentFrame());
    adjustScrollViewInsets(*stack_.back());
  }
  // Screens are inserted around the bar; it has to end up above them to stay visible over content
  // that runs beneath it.
  viewIfLoaded()->bringSubviewToFront(navigationBar());
}

void NavigationController::setNavigationBarHidden_animated(bool hidden, bool) {
  barHidden_ = hidden;
  // The bar hides at once, while the screen's frame and insets follow in the next layout pass.
  if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
  if (bar_) bar_->setHidden(hidden);
}

ViewController* NavigationController::visibleViewController() const {
  // What this controller presents covers the stack, so it comes first and is followed to the last
  // controller presented.
  if (presentedViewController()) {
    ViewController* p = presentedViewController().get();
    while (p->presentedViewController()) p = p->presentedViewController().get();
    return p;
  }
  ViewController* top = topViewController();
  if (top && top->presentedViewController()) return top->presentedViewController().get();
  return top;
}

// Takes the whole next stack and works out by comparison who arrives and who leaves. Entries must
// not be null. The order matters: parenting first, then the stack itself, the delegate and
// appearance calls around the view swap, and the release of the removed screens last.
void NavigationController::transition(std::vector<ViewControllerPtr> next, bool animated) {
  // Screens and the delegate are called below and may drop the last outside reference to this
  // controller; this one holds it until the end.
  auto keep = weak_from_this().lock();
  ViewControllerPtr oldTop = stack_.empty() ? nullptr : stack_.back();
  ViewControllerPtr newTop = next.empty() ? nullptr : next.back();
  std::vector<ViewControllerPtr> removed;
  for (auto& vc : stack_)
    if (std::find(next.begin(), next.end(), vc) == next.end()) removed.push_back(vc);
  for (auto& vc : next)
    if (vc->parentViewController() != this) {
      vc->willMoveToParentViewController(this);
      addChildRaw(vc);
    }
  for (auto& vc : removed) vc->willMoveToParentViewController(nullptr);
  // Replaced before the delegate is told, so that its calls see the new stack.
  stack_ = std::move(next);
  // The visible screen stays, so there is no view swap and no appearance or delegate call. Going
  // from root, list, detail to root, detail removes list and only renews the bar, whose back title
  // may differ.
  if (oldTop == newTop) {
    for (auto& vc : removed) {
      removeChildRaw(vc.get());
      vc->didMoveToParentViewController(nullptr);
    }
    if (bar_) bar_->setNeedsLayout();
    return;
  }
  // Read once and used for both the begin and the end calls, which keeps them paired even if
  // visibility changes in between.
  bool shown = isViewLoaded() && isVisible();
  // Loaded ahead of the delegate's call, so the delegate finds the screen's view ready.
  if (newTop && isViewLoaded()) newTop->view();
  if (newTop && delegate) delegate->navigationController_willShowViewController_animated(*this, *newTop, animated);
  if (shown) {
    if (oldTop) oldTop->beginAppearanceTransition(false, animated);
    if (newTop) newTop->beginAppearanceTransition(true, animated);
    // The new screen is there at once and takes the next touch; only the
    // rest of a double tap begun on the old one is dropped.
    Application::sharedApplication().noteScreenTransition();
  }
  if (isViewLoaded()) {
    if (newTop) {
      newTop->view()->setFrame(contentFrame());
      viewIfLoaded()->insertSubview_belowSubview(newTop->view(), navigationBar());
    }
    // Checked first, because the old view may have been moved out of this container meanwhile.
    if (oldTop && oldTop->isViewLoaded() && oldTop->viewIfLoaded()->superview() == viewIfLoaded().get())
      oldTop->viewIfLoaded()->removeFromSuperview();
    viewIfLoaded()->setNeedsLayout();
  }
  if (bar_) bar_->setNeedsLayout();
  if (shown) {
    if (oldTop) oldTop->endAppearanceTransition();
    if (newTop) newTop->endAppearanceTransition();
  }
  // Runs after the end calls, so a removed screen still has its parent while it disappears.
  for (auto& vc : removed) {
    removeChildRaw(vc.get());
    vc->didMoveToParentViewController(nullptr);
  }
  for (auto& vc : stack_)
    if (vc == newTop) vc->didMoveToParentViewController(this);
  if (newTop && delegate) delegate->navigationController_didShowViewController_animated(*this, *newTop, animated);
  if (auto* tab = tabBarController()) {
    if (tab->isViewLoaded()) tab->viewIfLoaded()->setNeedsLayout();
  }
}

void NavigationController::setViewControllers_animated(std::vector<ViewControllerPtr> vcs,
                                                       bool animated) {
  FQ_DCHECK_MAIN_THREAD();
  // transition calls into its entries without testing them, so nulls are dropped here.
  vcs.erase(std::remove(vcs.begin(), vcs.end(), nullptr), vcs.end());
  transition(std::move(vcs), animated);
}

void NavigationController::pushViewController_animated(const ViewControllerPtr& vc, bool animated) {
  FQ_DCHECK_MAIN_THREAD();
  if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
  auto next = stack_;
  next.push_back(vc);
  transition(std::move(next), animated);
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
  FQ_DCHECK_MAIN_THREAD();
  if (stack_.size() < 2) return nullptr;
  // Held here so that the screen survives its removal and can be returned.
  auto popped = stack_.back();
  auto next = stack_;
  next.pop_back();
  transition(std::move(next), animated);
  return popped;
}

bool NavigationController::popViewControllerFromBackItem() {
  FQ_DCHECK_MAIN_THREAD();
  if (stack_.size() < 2) return false;
  auto top = stack_.back();  // kept while it answers
  if (!top->navigationShouldPopOnBackItem()) return false;
  // The answer may itself have changed the stack. Without this second look, a screen that popped
  // itself would take the one beneath with it.
  if (stack_.empty() || stack_.back() != top) return false;  // it left by itself
  return popViewControllerAnimated(true) != nullptr;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
  if (stack_.size() < 2) return {};
  // Copied before transition replaces stack_; the order is bottom to top.
  std::vector<ViewControllerPtr> popped(stack_.begin() + 1, stack_.end());
  transition({stack_.front()}, animated);
  return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController_animated(
    const ViewController* vc, bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(),
                         [vc](const ViewControllerPtr& p) { return p.get() == vc; });
  // An unknown controller, or the one already on top, changes nothing. With four screens and the
  // second as target, the last two are returned and the first two stay.
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
  transition(std::vector<ViewControllerPtr>(stack_.begin(), it + 1), animated);
  return popped;
}

}  // namespace platform::ui
