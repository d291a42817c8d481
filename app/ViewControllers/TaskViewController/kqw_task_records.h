// Filled-in tasks: the detail screens of a draft or a handed-in task (photo
// task and step task), the drafts screen with its submit-all run and the
// paged history of handed-in tasks. Main thread.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/web_service.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

// A picture entry's "photo" text is a URL ("http://" or "https://").
bool KQWIsPictureUrl(const std::string& photo);
// A "photo" path that is not a URL, usable only inside the photo, video or
// audio cache (a handed-in task's path comes from the server).
bool KQWIsCachedMediaPath(const std::string& path);

// One cell class serves both detail screens: the two aliases below name the same type, so a change
// made for the photo task reaches the step task as well.
class KQWTaskDetailCollectionViewCell : public platform::ui::CollectionViewCell {
 public:
  KQWTaskDetailCollectionViewCell();
  // A recycled cell is handed no picture URL before its next use, so that the picture of the item
  // it showed before does not stay with the new one.
  void prepareForReuse() override { photoImageView->setImageUrl(std::nullopt); }
  std::shared_ptr<EMAsyncImageView> photoImageView;
  std::shared_ptr<platform::ui::Label> introductionLabel, addressLabel;
};
using KQWTaskPhotoDetailCollectionViewCell = KQWTaskDetailCollectionViewCell;
using KQWTaskStepDetailCollectionViewCell = KQWTaskDetailCollectionViewCell;

// The shared detail screen; `stepDetail` selects the step task's rules
// (files, videos and shot pictures, the score message).
class KQWTaskRecordDetailViewController : public KQWTaskBaseDetailViewController,
                                          public platform::ui::CollectionViewDataSource,
                                          public TaskManageDelegate {
 public:
  // The flag is fixed at construction and has no setter, so one screen object cannot change from a
  // photo task to a step task. The two subclasses below do nothing but pass false or true.
  explicit KQWTaskRecordDetailViewController(bool stepDetail) : stepDetail_(stepDetail) {}
  void setTask(std::shared_ptr<FQTask> t) override;
  void setReadonly(bool r) override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void onSubmitBarButtonClick();
  // Results of the task manager come back here because the screen is a TaskManageDelegate. `data`
  // has no fixed type, so its content has to be checked before it is read.
  void completeWithState_andData(int32_t state, const std::any& data) override;
  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  bool isSubmitting() const { return submitting_; }

  std::vector<platform::foundation::Value> photos;  // dictionaries with "photo"
  std::string address;
  std::shared_ptr<platform::ui::CollectionView> photoCollectionView;
  std::shared_ptr<platform::ui::BarButtonItem> submitBarButton;

 private:
  void readAnswers();
  bool stepDetail_;
  // Starts false and can be read from outside only through isSubmitting().
  bool submitting_ = false;
};

class KQWTaskPhotoDetailViewController : public KQWTaskRecordDetailViewController {
 public:
  KQWTaskPhotoDetailViewController() : KQWTaskRecordDetailViewController(false) {}
};
class KQWTaskStepDetailViewController : public KQWTaskRecordDetailViewController {
 public:
  KQWTaskStepDetailViewController() : KQWTaskRecordDetailViewController(true) {}
};

// The cell shares ownership of its task, so the task stays alive while a row shows it, even after
// the controller has dropped it from its own list.
class KQWPendingTaskTableViewCell : public platform::ui::TableViewCell {
 public:
  KQWPendingTaskTableViewCell();
  void render(const std::shared_ptr<FQTask>& task);
  std::shared_ptr<platform::ui::ImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> titleLabel, descriptionLabel, dateTimeLabel;
  std::shared_ptr<FQTask> task;
};

// Data source, delegate and receiver of task results in one object. The state of a submit-all run
// lies in two private members: the id of the draft being sent and the ids already sent. Both have
// to be kept in step with pendingTask, whose rows the table shows.
class KQWPendingTaskViewController : public KQWViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate,
                                     public TaskManageDelegate {
 public:
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void onSubmitAllButtonClick();
  void completeWithState_andData(int32_t state, const std::any& data) override;

  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  std::optional<platform::ui::TableViewCellEditingStyle> tableView_editingStyleForRowAtIndexPath(
      platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  std::optional<std::string> tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
      platform::ui::TableView& t, platform::ui::IndexPath ip) override;
  // Tells the table that the commit method below is implemented. UIKit offers swipe-to-delete only
  // when the data source has that method, and C++ has no selector lookup to find it out.
  bool respondsToCommitEditingStyle() const override { return true; }
  void tableView_commitEditingStyle_forRowAtIndexPath(platform::ui::TableView& t,
                                                      platform::ui::TableViewCellEditingStyle style,
                                                      platform::ui::IndexPath ip) override;
  // Derived from the id rather than from a flag of its own, so the two cannot disagree. It relies
  // on the local id of a draft never being 0.
  bool isSubmitting() const { return submitting_ != 0; }

  std::vector<std::shared_ptr<FQTask>> pendingTask;
  int32_t scoreCount = 0;
  std::shared_ptr<platform::ui::TableView> mainTableView;
  std::shared_ptr<platform::ui::Button> submitAllButton;

 private:
  // Places the list and the submit button from the view's laid-out size.
  void placeBottomViews();
  // A run has room for one draft in flight at a time, since submitting_ holds a single id.
  void submitNext();
  void endRun();
  int32_t submitting_ = 0;  // local id of the draft being handed in, 0 between runs
  std::vector<int32_t> handedIn_;  // drafts of the running run already sent
};

// Like the drafts cell, it holds a shared pointer to the task it was given, so a row still on
// screen does not depend on historyTasks keeping that task.
class KQWHistoryTableViewCell : public platform::ui::TableViewCell {
 public:
  KQWHistoryTableViewCell();
  void render(const std::shared_ptr<FQTask>& task);
  std::shared_ptr<platform::ui::ImageView> iconImageView, statusIcon;
  std::shared_ptr<platform::ui::Label> titleLabel, rewardLabel, dateTimeLabel, statusLabel;
  std::shared_ptr<FQTask> task;
};

// Results arrive by two routes: the first page through the delegate method, further pages through
// a completion of their own. That keeps a late further page from being mistaken for a new first
// page.
class KQWHistoryTaskViewController : public KQWViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate,
                                     public TaskManageDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void loadMore(platform::ui::Button& sender);
  // The first page.
  void completeWithState_andData(int32_t state, const std::any& data) override;
  // Not part of the TaskManageDelegate override above. It has the same parameters, so that either
  // kind of page can be handled in the same way.
  void completeLoadMoreWithState_andData(int32_t state, const std::any& data);

  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;

  std::vector<std::shared_ptr<FQTask>> historyTasks;
  int32_t pageNum = 8;
  // Starts true, so the list counts as complete until a page says otherwise.
  bool isEnd = true;
  bool isFooterLoading = false;  // a load-more page is under way
  std::shared_ptr<platform::ui::TableView> historyTaskTableView;

 private:
  // Takes the state and data of a completion plus `append`, the one thing in which a further page
  // differs from the first.
  void page(int32_t state, const std::any& data, bool append);
};

// Registers "TaskPhoto_iPhone"/"TaskPhotoDetailViewController",
// "TaskDetail_iPhone"/"common", and "Main_iPhone" scenes
// "PendingTaskViewController" and "HistoryTaskViewController".
void KQWRegisterTaskRecordScenes();
