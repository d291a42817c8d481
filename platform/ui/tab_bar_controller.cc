/*
 * Shows one child controller's view at a time above a bar of buttons, and keeps the selected
 * index, the child views and the bar in step. Taps go through userSelectTab, which consults the
 * delegate, while selection by code goes straight to show. Both the container view's layout and
 * show run layoutContent, which sizes the bar and the selected view. The bar reads the tabs and
 * the selection back from its controller whenever it is laid out, so changes here mark it for
 * layout.
 */
#include "platform/ui/tab_bar_controller.h"

#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

namespace {
constexpr double kTabBar = 49;
// Passes its layout pass on to the controller through a callback, so the controller can place the
// bar and the content.
class TabView : public View {
 public:
  TabView(const Rect& f, std::function<void()> layout) : View(f), layout_(std::move(layout)) {}
  void layoutSubviews() override {
    if (layout_) layout_();
  }

 private:
  std::function<void()> layout_;
};
}  // namespace

TabBar::TabBar() : View(Rect(0, 0, 320, kTabBar)) { setBackgroundColor(Color::white(0.97)); }

// Rebuilds the buttons from scratch on each pass, so a changed item shows after the next layout
// and earlier button pointers no longer belong to the bar. Tabs share the width equally: 4 tabs on
// 320 points get 80 each, the third starting at 160.
void TabBar::layoutSubviews() {
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  if (!owner_) return;
  if (barTintColor) setBackgroundColor(*barTintColor);
  const auto& tabs = owner_->viewControllers();
  if (tabs.empty()) return;
  double w = bounds().width() / double(tabs.size());
  Color tint = selectedImageTintColor.value_or(tintColor());
  for (size_t i = 0; i < tabs.size(); ++i) {
    TabBarItem* item = tabs[i]->tabBarItem();
    bool sel = i == owner_->selectedIndex();
    auto b = std::make_shared<Button>(Rect(w * double(i), 0, w, bounds().height()));
    b->setTitle_forState(item->title, ControlStateNormal);
    // A selected title takes the item's own colour first, then the bar's selectedImageTintColor,
    // then the inherited tint.
    Color c = sel ? item->selectedTitleColor.value_or(tint)
                  : item->titleColor.value_or(Color::white(0.57));
    b->setTitleColor_forState(c, ControlStateNormal);
    b->titleLabel()->setFont(Font::systemFontOfSize(10));
    ImagePtr img = sel && item->selectedImage ? item->selectedImage : item->image;
    if (img) b->setImage_forState(img, ControlStateNormal);
    b->setSelected(sel);
    b->setEnabled(item->enabled);
    b->setTag(item->tag);
    TabBarController* owner = owner_;
    b->addTarget_action_forControlEvents(
        nullptr, [owner, i](Control&, unsigned) { owner->userSelectTab(i); },
        ControlEventTouchUpInside);
    if (!item->badgeValue.empty()) {
      auto badge = std::make_shared<Label>(Rect(w / 2 + 6, 2, 18, 18));
      badge->setText(item->badgeValue);
      badge->setFont(Font::systemFontOfSize(12));
      badge->setTextColor(Color::whiteColor());
      badge->setTextAlignment(TextAlignment::center);
      badge->setBackgroundColor(Color::red());
      badge->layer().cornerRadius = 9;
      badge->setClipsToBounds(true);
      // The badge is at least 18 wide, a circle with radius 9, and grows with its text: 20 points
      // of text give a width of 28.
      Size s = badge->sizeThatFits({0, 0});
      if (s.width + 8 > 18) badge->setFrame(Rect(w / 2 + 6, 2, s.width + 8, 18));
      b->addSubview(badge);
    }
    addSubview(b);
    buttons_.push_back(b);
  }
}

TabBarController::TabBarController() = default;

// Made on first request, so the bar can be styled before the view loads.
TabBar* TabBarController::tabBar() {
  if (!bar_) {
    bar_ = std::make_shared<TabBar>();
    bar_->owner_ = this;
  }
  return bar_.get();
}

void TabBarController::loadView() {
  TabBarController* self = this;
  auto v = std::make_shared<TabView>(Screen::bounds(), [self] { self->layoutContent(); });
  v->setBackgroundColor(Color::whiteColor());
  setView(v);
  tabBar();
  v->addSubview(bar_);
  // Index 0 puts the content behind the bar. A tab selected before loading gets its view inserted
  // here.
  if (selected_ < tabs_.size()) v->insertSubview_atIndex(tabs_[selected_]->view(), 0);
  v->setNeedsLayout();
}

bool TabBarController::isTabBarShown() const {
  ViewController* sel = selectedViewController();
  if (auto* nav = dynamic_cast<NavigationController*>(sel)) {
    // Starts at 1 because the root was not pushed. One hiding screen anywhere above it is enough,
    // so the bar stays hidden when further screens are pushed on top.
    const auto& st = nav->viewControllers();
    for (size_t i = 1; i < st.size(); ++i)
      if (st[i]->hidesBottomBarWhenPushed) return false;
  }
  return true;
}

void TabBarController::layoutContent() {
  if (!isViewLoaded()) return;
  Rect b = viewIfLoaded()->bounds();
  bool shown = isTabBarShown();
  tabBar()->setFrame(Rect(0, b.height() - kTabBar, b.width(), kTabBar));
  tabBar()->setHidden(!shown);
  tabBar()->setNeedsLayout();
  // Only a loaded view is sized, so layout never triggers loading. At a height of 568 the content
  // gets 519 with the bar and 568 without.
  if (ViewController* sel = selectedViewController(); sel && sel->isViewLoaded())
    sel->view()->setFrame(Rect(0, 0, b.width(), shown ? b.height() - kTabBar : b.height()));
  viewIfLoaded()->bringSubviewToFront(bar_.get());
}

void TabBarController::setViewControllers_animated(std::vector<ViewControllerPtr> vcs, bool) {
  FQ_DCHECK_MAIN_THREAD();
  // Holds the controller, when it is shared, in case an appearance callback drops the last other
  // reference.
  auto keep = weak_from_this().lock();
  bool shown = isViewLoaded() && isVisible();
  // This reference keeps the old controller alive after tabs_ is cleared. Its disappearance begins
  // before its view is removed and ends after.
  ViewControllerPtr old = selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
  if (old && shown) old->beginAppearanceTransition(false, false);
  if (old && old->isViewLoaded()) old->viewIfLoaded()->removeFromSuperview();
  if (old && shown) old->endAppearanceTransition();
  for (auto& t : tabs_) removeChildRaw(t.get());
  tabs_.clear();
  // Null entries are dropped, so indexes count the kept controllers: in {a, null, b}, b is tab 1.
  for (auto& vc : vcs)
    if (vc) {
      addChildRaw(vc);
      tabs_.push_back(vc);
    }
  // Selection returns to the first tab even if the previously selected controller is in the new
  // list.
  selected_ = 0;
  if (!tabs_.empty() && isViewLoaded()) {
    if (shown) tabs_[0]->beginAppearanceTransition(true, false);
    viewIfLoaded()->insertSubview_atIndex(tabs_[0]->view(), 0);
    if (shown) tabs_[0]->endAppearanceTransition();
  }
  if (bar_) bar_->setNeedsLayout();
  if (isViewLoaded()) viewIfLoaded()->setNeedsLayout();
}

ViewController* TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_].get() : nullptr;
}

void TabBarController::show(size_t index) {
  FQ_DCHECK_MAIN_THREAD();
  // An index out of range or already selected changes nothing and sends no appearance calls.
  if (index >= tabs_.size() || index == selected_) return;
  auto keep = weak_from_this().lock();
  bool shown = isViewLoaded() && isVisible();
  ViewControllerPtr old = selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
  ViewControllerPtr next = tabs_[index];
  if (shown) {
    if (old) old->beginAppearanceTransition(false, false);
    next->beginAppearanceTransition(true, false);
  }
  // Must precede layoutContent, which sizes whichever controller is selected now. With no view
  // loaded, storing the index is enough, as loadView inserts that tab later.
  selected_ = index;
  if (isViewLoaded()) {
    if (old && old->isViewLoaded()) old->viewIfLoaded()->removeFromSuperview();
    viewIfLoaded()->insertSubview_belowSubview(next->view(), bar_.get());
    viewIfLoaded()->setNeedsLayout();
    // Run at once so the new view has its frame before its appearance ends.
    layoutContent();
  }
  if (shown) {
    if (old) old->endAppearanceTransition();
    next->endAppearanceTransition();
  }
  if (bar_) bar_->setNeedsLayout();
}

void TabBarController::setSelectedIndex(size_t index) { show(index); }

void TabBarController::setSelectedViewController(const ViewController* vc) {
  // A controller that is not among the tabs leaves the selection alone.
  for (size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].get() == vc) show(i);
}

void TabBarController::userSelectTab(size_t index) {
  if (index >= tabs_.size()) return;
  // Own reference, so the controller outlives delegate calls that replace the tabs.
  auto vc = tabs_[index];
  if (delegate && !delegate->tabBarController_shouldSelectViewController(*this, *vc)) return;
  if (index == selected_) {
    // A second tap on the selected tab returns a navigation stack to its root.
    if (auto* nav = dynamic_cast<NavigationController*>(vc.get()))
      nav->popToRootViewControllerAnimated(true);
  } else {
    show(index);
  }
  // Also told after a tap on the tab already selected; a refused tap returned earlier.
  if (delegate) delegate->tabBarController_didSelectViewController(*this, *vc);
}

}  // namespace platform::ui
