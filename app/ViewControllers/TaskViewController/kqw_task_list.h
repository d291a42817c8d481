// The task lists: the row and load-more row they share, the list of a
// scene (paged, apply before a task), the list around the device's position
// and the list made from nearby places of a scene's keywords. Main thread.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ViewControllers/TaskViewController/kqw_map_manager.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/core/web_service.h"
#include "platform/foundation/notification_center.h"
#include "map/sdk/src/KMKPoiSearch.h"
#include "platform/ui/collection_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/value_controls.h"

// A service call's answer handed to a function: screens tell their calls
// apart by the forwarder they pass, and an answer arriving after the screen
// has gone finds no function target (the screen is held weakly by `fn`).
class KQWCallForwarder : public TaskManageDelegate {
 public:
  using Fn = std::function<void(int32_t state, const std::any& data)>;
  explicit KQWCallForwarder(Fn fn) : fn_(std::move(fn)) {}
  void completeWithState_andData(int32_t state, const std::any& data) override {
    if (fn_) fn_(state, data);
  }

 private:
  Fn fn_;
};

// A forwarder calling `method` on `self` while it lives.
template <class T>
std::shared_ptr<TaskManageDelegate> KQWForwardTo(const std::shared_ptr<T>& self,
                                                 void (T::*method)(int32_t, const std::any&)) {
  std::weak_ptr<T> weak = self;
  return std::make_shared<KQWCallForwarder>([weak, method](int32_t state, const std::any& data) {
    if (auto s = weak.lock()) ((*s).*method)(state, data);
  });
}

// The row ending a paged list: one button (tag 9) titled "加载更多".
class KQWMoreCell : public platform::ui::TableViewCell {
 public:
  explicit KQWMoreCell(const std::string& identifier);
  std::shared_ptr<platform::ui::Button> button;
  std::function<void(platform::ui::Button&)> onLoadMore;
  void layoutSubviews() override;
};

// Registers the factory of the load-more row under `identifier` ("MoreCell",
// "MoreMarkCell").
void KQWRegisterMoreCell(platform::ui::TableView& table, const std::string& identifier);
// The load-more row, titled "加载更多" afresh, its button calling `loadMore`.
platform::ui::TableViewCellPtr KQWMoreCellFor(platform::ui::TableView& table, const std::string& identifier,
                                              std::function<void(platform::ui::Button&)> loadMore);
// "出现错误" / "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试" / "确定".
void KQWAlertUnsupportedTask();
// A label of the system font at `size`, added to `parent`.
std::shared_ptr<platform::ui::Label> KQWMakeLabel(platform::ui::View& parent, const platform::ui::Rect& frame,
                                                  double size);
// The three award labels at a row's right edge (number, type, extra text),
// added to `parent`.
void KQWMakeAwardLabels(platform::ui::View& parent, std::shared_ptr<platform::ui::Label>& number,
                        std::shared_ptr<platform::ui::Label>& type, std::shared_ptr<platform::ui::Label>& extra);
// The award labels of a row: "FQScore" shows the value and "礼券", "StrDesc"
// the award's text in `extra`; any other type leaves the three labels as they are.
void KQWShowAward(const FQAward& award, platform::ui::Label& number, platform::ui::Label& type,
                  platform::ui::Label& extra);
// The activity carousel: one section of one item "actCollectionViewCell"
// (horizontal paging) and its page control, added to `parent`.
void KQWMakeCarousel(platform::ui::View& parent, const platform::ui::Rect& frame,
                     platform::ui::CollectionViewDataSource* source, platform::ui::ScrollViewDelegate* delegate,
                     std::shared_ptr<platform::ui::CollectionView>& carousel,
                     std::shared_ptr<platform::ui::PageControl>& pages, std::function<void()> onPageChange);
// Scrolls the carousel to the item of the page, centred, animated.
void KQWScrollCarouselToPage(platform::ui::CollectionView& carousel, long page);
// Shows the filter pop-up (made on the first call by `make`) over the
// screen's view, or removes it when it shows.
void KQWToggleFilterPopup(platform::ui::ViewController& screen, std::shared_ptr<platform::ui::View>& pop,
                          const std::function<std::shared_ptr<platform::ui::View>()>& make);
// The same for a screen with `popView` and `hidePopView`: its entry calls `entry`.
template <class T>
void KQWToggleFilterPopupOf(T& screen, const std::string& image, const platform::ui::Rect& imageFrame,
                            const platform::ui::Rect& entryFrame, void (T::*entry)(platform::ui::View&)) {
  std::weak_ptr<platform::ui::ViewController> weak = screen.shared_from_this();
  auto me = [weak] { return std::dynamic_pointer_cast<T>(weak.lock()); };
  KQWToggleFilterPopup(screen, screen.popView, [&] {
    return KQWMakeFilterPopup(
        screen.view()->bounds().width(), image, imageFrame, entryFrame,
        [me] {
          if (auto s = me()) s->hidePopView(*s->popView);
        },
        [me, entry] {
          if (auto s = me()) ((*s).*entry)(*s->popView);
        });
  });
}
// A table filling `parent`, served by the screen.
std::shared_ptr<platform::ui::TableView> KQWMakeListTable(platform::ui::View& parent,
                                                          platform::ui::TableViewDataSource* source,
                                                          platform::ui::TableViewDelegate* delegate,
                                                          double top = 0);
// The filter pop-up: a clear view (width x 600) with a full-size clear button
// calling onHide, the menu image and one clear entry button calling onEntry.
std::shared_ptr<platform::ui::View> KQWMakeFilterPopup(double width, const std::string& image,
                                                       const platform::ui::Rect& imageFrame,
                                                       const platform::ui::Rect& entryFrame,
                                                       std::function<void()> onHide,
                                                       std::function<void()> onEntry);
// The carousel page for a content offset: floor(x / width × pages + 0.5),
// kept within 0 … pages − 1; 0 at a width of 0 (or any value that is no number).
long KQWCarouselPage(double offsetX, double contentWidth, long pages);
// The scene's help: when its hint's "status" is 1, the help button on the
// right of the navigation item and, on the first visit of the scene, the help
// page opened once (the scene id's user default then holds "1"). Answers the
// help text ("" without help).
std::string KQWInstallSceneHelp(platform::ui::ViewController& screen, const FQScene* scene,
                                std::function<void()> openHelp);
// Pushes a help page with the text.
void KQWPushHelp(platform::ui::ViewController& screen, const std::string& text);

class KQWTaskListTableViewCell : public platform::ui::TableViewCell {
 public:
  KQWTaskListTableViewCell();
  void renderTask_andGPS(const std::shared_ptr<FQTaskInfo>& task, const std::shared_ptr<FQGPS>& gps);

  std::shared_ptr<platform::ui::ImageView> iconImageView;
  std::shared_ptr<platform::ui::Label> iconTagLabelView, titleLabelView, descriptionLabelView, awardNumberLabelView,
      awardTypeLabelView, lbExtra;
  std::shared_ptr<FQTaskInfo> taskInfo;
};

// The shared part of the task lists' data source: task rows, then the
// load-more row while the list is not at its end.
class KQWTaskRowsSource : public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
 public:
  long tableView_numberOfRowsInSection(platform::ui::TableView& t, long section) override;
  platform::ui::TableViewCellPtr tableView_cellForRowAtIndexPath(platform::ui::TableView& t,
                                                                 platform::ui::IndexPath ip) override;
  std::optional<double> tableView_heightForRowAtIndexPath(platform::ui::TableView& t,
                                                          platform::ui::IndexPath ip) override;
  void tableView_didSelectRowAtIndexPath(platform::ui::TableView& t, platform::ui::IndexPath ip) override;

 protected:
  virtual const std::vector<std::shared_ptr<FQTaskInfo>>& rows() const = 0;
  virtual bool atEnd() const = 0;
  virtual std::shared_ptr<FQGPS> rowGps() const = 0;
  virtual void loadMore(platform::ui::Button& sender) = 0;
  // A task row was chosen (the row is deselected already).
  virtual void chooseTask(const std::shared_ptr<FQTaskInfo>& task) = 0;
};

class KQWBaseTaskListViewController : public KQWViewController, public KQWTaskRowsSource {
 public:
  void viewDidLoad() override;
  void viewDidDisappear(bool animated) override { KQWViewController::viewDidDisappear(animated); }
  void clickHelpView();
  void onNavigationBackButtonClick();
  void backToParent() override { onNavigationBackButtonClick(); }
  void setScene(std::shared_ptr<FQScene> s) { scene = std::move(s); }

  std::string helpText;
  std::shared_ptr<platform::ui::TableView> taskListTableView;
  std::shared_ptr<FQScene> scene;  // set by the opening screen
  std::shared_ptr<FQGPS> myGps;

 protected:
  // Opens the task's screen: the alert when there is none, else a push.
  void openTask(const std::shared_ptr<FQTaskInfo>& task);
  std::shared_ptr<FQGPS> rowGps() const override { return myGps; }
};

class KQWTaskInfoListViewController : public KQWViewController,
                                      public KQWTaskRowsSource,
                                      public TaskManageDelegate,
                                      public KQWMapGPSDelegate,
                                      public platform::ui::CollectionViewDataSource,
                                      public platform::ui::ScrollViewDelegate {
 public:
  ~KQWTaskInfoListViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void backToParent() override { onNavigationBackButtonClick(); }
  void onNavigationBackButtonClick();
  void clickHelpView();
  void setScene(std::shared_ptr<FQScene> s) { scene = std::move(s); }

  // First pages, the refresh on return and apply answers (state 10).
  void completeWithState_andData(int32_t state, const std::any& data) override;
  // The refresh on return (the whole list, replacing the rows).
  void completeRefreshWithState_andData(int32_t state, const std::any& data);
  // Answers of load-more pages (appended).
  void completeLoadMoreWithState_andData(int32_t state, const std::any& data);
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void completeTask(const platform::foundation::Notification& n);
  void loadMore(platform::ui::Button& sender) override;
  void applyTask(const std::shared_ptr<FQTaskInfo>& task);

  long collectionView_numberOfItemsInSection(platform::ui::CollectionView& c, long section) override;
  platform::ui::CollectionViewCellPtr collectionView_cellForItemAtIndexPath(platform::ui::CollectionView& c,
                                                                           platform::ui::IndexPath ip) override;
  void scrollViewDidScroll(platform::ui::ScrollView& s) override;
  void onActivityCollectionPageControllerValueChange();

  bool isLoadFailed = false;
  std::shared_ptr<FQGPS> myGps;
  std::string helpText;
  bool isFooterLoading = false;  // a load-more page is under way
  int32_t pageNum = 20;
  bool isEnd = true;
  int32_t offset = 0;
  int32_t overTime = 0;
  std::shared_ptr<KQWTaskBaseStepViewController> vc;
  std::shared_ptr<FQScene> scene;
  std::vector<std::shared_ptr<FQTaskInfo>> activityList;
  std::shared_ptr<platform::ui::TableView> taskListTableView;
  std::shared_ptr<platform::ui::CollectionView> activityCollectionView;
  std::shared_ptr<platform::ui::PageControl> activityCollectionPageController;

 protected:
  const std::vector<std::shared_ptr<FQTaskInfo>>& rows() const override { return activityList; }
  bool atEnd() const override { return isEnd; }
  std::shared_ptr<FQGPS> rowGps() const override { return myGps; }
  void chooseTask(const std::shared_ptr<FQTaskInfo>& task) override;

 private:
  void failed();
  void pushChosen();
  void applied(const platform::foundation::Value& reply);
  std::shared_ptr<TaskManageDelegate> self();
};

class KQWGeoTaskInfoListViewController : public KQWViewController,
                                         public KQWTaskRowsSource,
                                         public TaskManageDelegate,
                                         public KQWMapGPSDelegate {
 public:
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void backToParent() override { onNavigationBackButtonClick(); }
  void onNavigationBackButtonClick();
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void completeLoadMoreWithState_andData(int32_t state, const std::any& data);
  void loadMore(platform::ui::Button& sender) override;
  void chooseTaskType();
  void hidePopView(platform::ui::View& sender);
  void toChooseAllTask(platform::ui::View& sender);

  bool isLoadFailed = false;
  std::shared_ptr<FQGPS> myGps;
  bool isFooterLoading = false;  // a load-more page is under way
  int32_t pageNum = 20;
  bool isEnd = true;
  std::shared_ptr<platform::ui::Button> backButton;
  std::shared_ptr<platform::ui::View> popView;
  std::vector<std::shared_ptr<FQTaskInfo>> activityList;
  std::shared_ptr<platform::ui::TableView> taskListTableView;

 protected:
  const std::vector<std::shared_ptr<FQTaskInfo>>& rows() const override { return activityList; }
  bool atEnd() const override { return isEnd; }
  std::shared_ptr<FQGPS> rowGps() const override { return myGps; }
  void chooseTask(const std::shared_ptr<FQTaskInfo>& task) override;

 private:
  void page(int32_t state, const std::any& data, bool append);
};

class KQWInterfaceTaskInfoViewController : public KQWBaseTaskListViewController,
                                           public TaskManageDelegate,
                                           public KQWMapGPSDelegate,
                                           public KMKPoiSearchDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void completeLocalGPS(const std::shared_ptr<FQGPS>& gps) override;
  void requestPoi();
  void onGetPoiResult_result_errorCode(KMKPoiSearch& searcher, const std::shared_ptr<KMKPoiResult>& result,
                                       int errorCode) override;
  void loadMore(platform::ui::Button& sender) override;
  // The place keywords of the scene's extra text: the texts of
  // "data_source"."poi_type" (other entries skipped; none when it is missing
  // or not a list).
  static std::vector<std::string> keywordsOf(const std::string& sceneExtra);
  bool isSearching() const { return searching_; }

  std::shared_ptr<KMKPoiSearch> _searcher;
  std::shared_ptr<FQTaskInfo> templeTaskInfo;
  std::vector<std::shared_ptr<FQTaskInfo>> taskArray;
  int32_t pageNum = 20;
  int32_t pageIndex = 0;
  bool isEnd = true;
  std::vector<std::string> keywordArray;
  int32_t keywordIndex = 0;

 protected:
  const std::vector<std::shared_ptr<FQTaskInfo>>& rows() const override { return taskArray; }
  bool atEnd() const override { return isEnd; }
  void chooseTask(const std::shared_ptr<FQTaskInfo>& task) override { openTask(task); }

 private:
  std::shared_ptr<KMKPoiSearchDelegate> searchDelegate();
  bool searching_ = false;  // one chain of keyword searches at a time
};

// Registers the three lists' scenes in "Main_iPhone" ("TaskInfoListViewController",
// "GeoTaskInfoListViewController", "InterfaceTaskInfoViewController").
void KQWRegisterTaskListScenes();
