/*
 * Drives a pull-to-refresh header from the scroll events its owner forwards. A drag switches
 * between normal and pulling, letting go far enough down enters loading and tells the delegate,
 * and the owner must report the end of the load to return to normal. The scroll view's top inset
 * holds the header open meanwhile.
 */
#include "platform/ui/refresh_header.h"

namespace platform::ui {

RefreshTableHeaderView::RefreshTableHeaderView(const Rect& frame) : View(frame) {
  setBackgroundColor(Color::rgb255(226, 231, 237));
  setAutoresizingMask(AutoresizingFlexibleWidth);
  double w = frame.width(), h = frame.height();
  // Both labels are placed from the bottom edge, so a taller frame only adds plain background
  // above them.
  status_ = std::make_shared<Label>(Rect(0, h - 48, w, 20));
  status_->setFont(Font::boldSystemFontOfSize(13));
  status_->setTextAlignment(TextAlignment::center);
  status_->setTextColor(Color::rgb255(87, 108, 137));
  updated_ = std::make_shared<Label>(Rect(0, h - 30, w, 20));
  updated_->setFont(Font::systemFontOfSize(12));
  updated_->setTextAlignment(TextAlignment::center);
  updated_->setTextColor(Color::rgb255(87, 108, 137));
  addSubview(status_);
  addSubview(updated_);
  // Must come after both labels exist, since it writes their text.
  setState(PullRefreshState::normal);
}

void RefreshTableHeaderView::refreshLastUpdatedDate() {
  if (delegate) updated_->setText(delegate->refreshTableHeaderDataSourceLastUpdated(*this));
}

void RefreshTableHeaderView::setState(PullRefreshState s) {
  state_ = s;
  switch (s) {
    case PullRefreshState::normal:
      status_->setText(pullText);
      refreshLastUpdatedDate();
      break;
    case PullRefreshState::pulling: status_->setText(releaseText); break;
    case PullRefreshState::loading: status_->setText(loadingText); break;
  }
}

void RefreshTableHeaderView::refreshScrollViewDidScroll(ScrollView& s) {
  if (state_ == PullRefreshState::loading) {
    // The inset follows the pull, held between 0 and 60: an offset of -80 gives 60, -25 gives 25,
    // and 10 gives 0, so the gap closes as the user scrolls up into the content.
    double offset = std::max(-s.contentOffset().y, 0.0);
    offset = std::min(offset, 60.0);
    EdgeInsets in = s.contentInset();
    in.top = offset;
    s.setContentInset(in);
    return;
  }
  if (!s.isDragging()) return;
  bool loading = delegate && delegate->refreshTableHeaderDataSourceIsLoading(*this);
  double y = s.contentOffset().y;
  // Exactly -65 switches neither way, so resting on the threshold does not make the text flicker.
  if (state_ == PullRefreshState::pulling && y > -65 && y < 0 && !loading)
    setState(PullRefreshState::normal);
  else if (state_ == PullRefreshState::normal && y < -65 && !loading)
    setState(PullRefreshState::pulling);
}

void RefreshTableHeaderView::refreshScrollViewDidEndDragging(ScrollView& s) {
  bool loading = delegate && delegate->refreshTableHeaderDataSourceIsLoading(*this);
  if (s.contentOffset().y <= -65 && !loading) {
    // State and inset are set before the delegate is told, so a delegate that finishes at once can
    // reset both without being overwritten.
    setState(PullRefreshState::loading);
    EdgeInsets in = s.contentInset();
    in.top = 60;
    s.setContentInset(in);
    if (delegate) delegate->refreshTableHeaderDidTriggerRefresh(*this);
  }
}

void RefreshTableHeaderView::refreshScrollViewDataSourceDidFinishedLoading(ScrollView& s) {
  EdgeInsets in = s.contentInset();
  in.top = 0;
  s.setContentInset(in);
  // Only an offset still above the content is moved back; a user who has scrolled down keeps their
  // place.
  if (s.contentOffset().y < 0) s.setContentOffset({s.contentOffset().x, 0});
  setState(PullRefreshState::normal);
}

}  // namespace platform::ui
