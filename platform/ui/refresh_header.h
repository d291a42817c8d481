// The pull-to-refresh table header: a view placed above a table's content
// (frame (0, -height, width, height)) that follows the table's dragging.
// The screen forwards its scroll delegate calls; pulling past 65 points and
// letting go starts a refresh until the screen reports it done.
#pragma once

#include <string>

#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"

namespace platform::ui {

class RefreshTableHeaderView;

enum class PullRefreshState { normal, pulling, loading };

class RefreshTableHeaderDelegate {
 public:
  virtual ~RefreshTableHeaderDelegate() = default;
  virtual void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& v) = 0;
  // True while the screen's data is loading.
  virtual bool refreshTableHeaderDataSourceIsLoading(RefreshTableHeaderView& v) = 0;
  // The time of the last update text; empty for none.
  virtual std::string refreshTableHeaderDataSourceLastUpdated(RefreshTableHeaderView& v) { return {}; }
};

class RefreshTableHeaderView : public View {
 public:
  explicit RefreshTableHeaderView(const Rect& frame);
  // Not owned.
  RefreshTableHeaderDelegate* delegate = nullptr;
  PullRefreshState state() const { return state_; }
  Label* statusLabel() const { return status_.get(); }
  Label* lastUpdatedLabel() const { return updated_.get(); }
  // Texts of the states.
  std::string pullText = "下拉刷新", releaseText = "松开即可刷新", loadingText = "加载中...";

  void refreshLastUpdatedDate();
  // From the screen's scrollViewDidScroll / DidEndDragging.
  void refreshScrollViewDidScroll(ScrollView& s);
  void refreshScrollViewDidEndDragging(ScrollView& s);
  // The screen finished loading: back to normal, the inset removed.
  void refreshScrollViewDataSourceDidFinishedLoading(ScrollView& s);

 private:
  void setState(PullRefreshState s);
  PullRefreshState state_ = PullRefreshState::normal;
  std::shared_ptr<Label> status_, updated_;
};

}  // namespace platform::ui
