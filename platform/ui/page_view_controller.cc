/*
 * Shows one page at a time and turns to its neighbours on a swipe. A swipe leads to turnPage,
 * which asks the data source for the neighbour and passes it to show; setting the pages directly
 * goes to show as well. While the view is not loaded show does nothing, and viewDidLoad then shows
 * the page remembered in pages_.
 */
#include "platform/ui/page_view_controller.h"

#include "platform/ui/window.h"
#include "platform/foundation/thread_check.h"

namespace platform::ui {

PageViewController::PageViewController(PageViewControllerTransitionStyle style,
                                       PageViewControllerNavigationOrientation orientation)
    : style_(style), orientation_(orientation) {}

void PageViewController::loadView() {
  auto v = std::make_shared<View>(Screen::bounds());
  v->setClipsToBounds(true);
  setView(v);
}

void PageViewController::viewDidLoad() {
  bool horizontal = orientation_ == PageViewControllerNavigationOrientation::horizontal;
  // The view holds the recognizers and the controller holds the view, so a strong pointer in the
  // handler would keep the controller alive through itself.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto swipe = [&](unsigned dir, PageViewControllerNavigationDirection nav) {
    auto g = std::make_shared<SwipeGestureRecognizer>([weak, nav](GestureRecognizer& r) {
      if (r.state() != GestureRecognizerState::ended) return;
      if (auto self = std::static_pointer_cast<PageViewController>(weak.lock())) self->turnPage(nav);
    });
    g->direction = dir;
    view()->addGestureRecognizer(g);
  };
  // A swipe moves the current page away: left or up brings the next one, right or down the
  // previous one.
  swipe(horizontal ? SwipeDirectionLeft : SwipeDirectionUp, PageViewControllerNavigationDirection::forward);
  swipe(horizontal ? SwipeDirectionRight : SwipeDirectionDown, PageViewControllerNavigationDirection::reverse);
  if (!pages_.empty()) show(pages_.front());
}

// Swaps the visible page for vc, which must not be null. Both screens get their begin calls before
// the views change and their end calls after.
void PageViewController::show(ViewControllerPtr vc) {
  if (!isViewLoaded()) return;
  bool visible = isVisible();
  ViewControllerPtr old;
  // The old page is found by its view in the container, because callers have already put the new
  // page in pages_.
  for (auto& c : childViewControllers())
    if (c != vc && c->isViewLoaded() && c->viewIfLoaded()->superview() == viewIfLoaded().get()) old = c;
  if (visible) {
    if (old) old->beginAppearanceTransition(false, false);
    vc->beginAppearanceTransition(true, false);
  }
  if (vc->parentViewController() != this) addChildViewController(vc);
  vc->view()->setFrame(viewIfLoaded()->bounds());
  vc->view()->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  viewIfLoaded()->addSubview(vc->view());
  if (old) {
    old->viewIfLoaded()->removeFromSuperview();
  }
  if (visible) {
    if (old) old->endAppearanceTransition();
    vc->endAppearanceTransition();
  }
  // Comes after the end call, so the old page keeps its parent while it disappears; the local
  // pointer keeps it alive until then.
  if (old) old->removeFromParentViewController();
  vc->didMoveToParentViewController(this);
}

void PageViewController::setViewControllers_direction_animated_completion(
    std::vector<ViewControllerPtr> vcs, PageViewControllerNavigationDirection, bool,
    std::function<void(bool)> completion) {
  FQ_DCHECK_MAIN_THREAD();
  // The completion and the screens called may release this controller; the local reference keeps
  // it until return.
  auto keep = weak_from_this().lock();
  pages_ = std::move(vcs);
  // Just the first controller is shown. The completion runs before this method returns, with no
  // animation to wait for.
  if (!pages_.empty()) show(pages_.front());
  if (completion) completion(true);
}

bool PageViewController::turnPage(PageViewControllerNavigationDirection d) {
  if (pages_.empty() || !dataSource) return false;
  auto keep = weak_from_this().lock();
  ViewControllerPtr current = pages_.front();
  ViewControllerPtr next = d == PageViewControllerNavigationDirection::forward
                               ? dataSource->pageViewController_viewControllerAfterViewController(*this, *current)
                               : dataSource->pageViewController_viewControllerBeforeViewController(*this, *current);
  // No neighbour means the end of the pages: the current one stays and the delegate hears nothing.
  if (!next) return false;
  if (delegate) delegate->pageViewController_willTransitionToViewControllers(*this, {next});
  // Copied before pages_ changes, since the delegate is given the former pages afterwards.
  auto previous = pages_;
  pages_ = {next};
  show(next);
  if (delegate)
    delegate->pageViewController_didFinishAnimating_previousViewControllers_transitionCompleted(*this, true,
                                                                                                previous, true);
  return true;
}

}  // namespace platform::ui
