// The task centre: the scenes and the marking tasks behind two tab buttons,
// each paged with pull-to-refresh, the activity carousel, the filter pop-up
// towards the tasks around the device, reward alerts and the reaction to a
// submitted task. Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/core/managers.h"
#include "platform/ui/alert.h"
#include "platform/ui/refresh_header.h"

// Serves two lists, scenes and marking tasks, from one view controller, with a table cell that can
// draw a row of either. Each list has its own table, rows, page index and set of flags, so one can
// page or refresh apart from the other. Requests go out through askScenes and askMarks and come
// back through the complete methods, where load-more answers are kept apart because they append
// rows instead of replacing them. CMarkTask is only named here, which is enough for shared
// pointers to it; code that reads its members needs the full definition.
class CMarkTask;

// Both kinds of row use the same views, so a render method that leaves one of them untouched keeps
// the text or image of the row drawn before.
class KQWSceneListTableViewCell : public platform::ui::TableViewCell {
 public:
  KQWSceneListTableViewCell();
  void renderTask(const std::shared_ptr<FQScene>& scene);
  void renderMarkTask(const std::shared_ptr<CMarkTask>& task);

  std::shared_ptr<EMAsyncImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> iconTagLabelView, titleLabelView, descriptionLabelView, awardNumberLabelView,
      awardTypeLabelView, lbExtra;
  std::shared_ptr<platform::ui::ImageView> imgAction;
  // Shared pointers, so the cell keeps its object alive even after a refresh has dropped it from
  // the controller's list.
  std::shared_ptr<FQScene> sceneInfo;
  std::shared_ptr<CMarkTask> markTask;
};

class KQWTaskCenterViewController : public platform::ui::ViewController,
                                    public TaskManageDelegate,
                                    public MarkManageDelegate,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::CollectionViewDataSource,
                                    public platform::ui::AlertViewDelegate,
                                    public platform::ui::RefreshTableHeaderDelegate,
                                    public platform::ui::ScrollViewDelegate {
 public:
  static constexpr int32_t kPageSize = 20;

  ~KQWTaskCenterViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The filter is this tab's: it goes with it.
  void viewWillDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;
  // The sender arrives as std::any, so the reader must ask for exactly the type the caller put in:
  // any_cast does not convert, not even from a derived to a base pointer.
  void prepareForSegue_sender(platform::ui::StoryboardSegue& segue, const std::any& sender) override;

  // Scene pages (first pages and refreshes), new information (7), the action
  // log (8) and failures (1).
  void completeWithState_andData(int32_t state, const std::any& data) override;
  // Load-more pages of the scene list (appended).
  void completeLoadMoreWithState_andData(int32_t state, const std::any& data);
  // Marking pages (first pages and refreshes).
  void completeMarkWithState_andData(int32_t state, const std::any& data) override;
  // Not marked as an override, unlike completeMarkWithState_andData: it is reached through this
  // class, not through the delegate interface.
  void completeLoadMoreMarkWithState_andData(int32_t state, const std::any& data);
  void completeTask(const platform::foundation::Notification& n);
  void hidFilter(const platform::foundation::Notification& n);

  void chooseTaskType();
  void hidePopView(platform::ui::View& sender);
  void toChooseGEOTask(platform::ui::View& sender);
  void clickLtBtn();
  void clickRtBtn();
  void loadMore(platform::ui::Button& sender);
  void loadMoreMark(platform::ui::Button& sender);
  void onActivityCollectionPageControllerValueChange();
  void showAwardFeedBackWithMessage(const std::string& message);
  void reloadTableViewDataSource(platform::ui::RefreshTableHeaderView& header);
  void doneLoadingTableViewData();
  void doneLoadingMarkTableViewData();

  // The two tables share these callbacks, and a row number means nothing until t has told which
  // list it belongs to.
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void alertView_clickedButtonAtIndex(platform::ui::AlertView& a, long index) override;
  void refreshTableHeaderDidTriggerRefresh(platform::ui::RefreshTableHeaderView& v) override;
  bool refreshTableHeaderDataSourceIsLoading(platform::ui::RefreshTableHeaderView& v) override;
  std::string refreshTableHeaderDataSourceLastUpdated(platform::ui::RefreshTableHeaderView& v) override;
  // The tables' scrolling goes to their pull-to-refresh headers; the carousel's sets its page.
  void scrollViewDidScroll(platform::ui::ScrollView& s) override;
  void scrollViewDidEndDragging_willDecelerate(platform::ui::ScrollView& s, bool decelerate) override;

  std::vector<std::shared_ptr<FQScene>> sceneList;
  std::vector<std::shared_ptr<CMarkTask>> markTaskList;
  int32_t viewType = 0;
  // Page index and hasMore describe the rows now in the list of the same kind. They have to change
  // together with those rows, or the next page asked for would not follow what is shown.
  int32_t pageIndex = 0, pageIndexMark = 0;
  bool hasMore = false, hasMoreMark = false;
  bool _reloading = false, _reloadingMark = false;
  // An empty list alone cannot tell a failed load from one that brought no rows; these flags keep
  // the difference.
  bool isLoadFailed = false, isLoadFailedMark = false;
  long selectedRow = 0;
  std::shared_ptr<platform::ui::Button> filterButton;
  std::shared_ptr<platform::ui::View> popView;
  std::shared_ptr<platform::ui::View> activeBar;
  platform::ui::Color markColor, markBackColor;
  std::shared_ptr<platform::ui::RefreshTableHeaderView> _refreshTableView, _refreshMarkTableView;
  std::shared_ptr<platform::ui::View> sceneView, markView;
  std::shared_ptr<platform::ui::TableView> taskListTableView, markTaskTableView;
  std::shared_ptr<platform::ui::CollectionView> activityCollectionView;
  std::shared_ptr<platform::ui::PageControl> activityCollectionPageController;
  std::shared_ptr<platform::ui::Button> ltBtn, rtBtn;
  std::shared_ptr<platform::ui::ImageView> bannerImg;
  // Read-only, as the flags behind these two are private: other code can see that a next page is
  // under way but cannot start or end that state.
  bool isLoadingMore() const { return loadingMore_; }
  bool isLoadingMoreMark() const { return loadingMoreMark_; }

 private:
  // The delegate is a parameter so that the caller can pick who gets the answer, which allows a
  // different receiver for first pages and for load-more pages.
  void askScenes(int32_t page, std::shared_ptr<TaskManageDelegate> delegate);
  void askMarks(int32_t page, bool more);
  void layoutTab(int option);
  // Shares the existing ownership of this object. A new shared_ptr made straight from this would
  // start a second count and delete the controller twice.
  std::shared_ptr<TaskManageDelegate> self();
  std::shared_ptr<platform::ui::View> content_;
  // Example with 20 rows a page: 40 rows are shown and the third page is asked for, then a refresh
  // cuts the list to 20 rows. Appending the late page would put rows 41 to 60 right after row 20,
  // which is why the replacement has to be remembered.
  bool loadingMore_ = false, loadingMoreMark_ = false;  // that list's next page is under way
  bool staleMore_ = false, staleMoreMark_ = false;      // its rows were replaced meanwhile
};

// Hands the marking task to the marking detail screen (nothing for another screen).
void KQWSetMarkDetailTask(const std::shared_ptr<platform::ui::ViewController>& detail,
                          const std::shared_ptr<CMarkTask>& task);

// Registers "Main_iPhone" scene "TaskCenterViewController" with its segues.
void KQWRegisterTaskCenterScene();
