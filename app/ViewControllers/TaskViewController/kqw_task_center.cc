/*
 * Runs the task centre, a screen with two tabs: a table of scenes and a table of marking tasks,
 * both loaded page by page. A first page or a refresh of scenes arrives in
 * completeWithState_andData and replaces the rows, while a next page arrives in
 * completeLoadMoreWithState_andData and is appended. viewDidLoad builds the views and sends the
 * first requests, and viewWillAppear repeats a request that failed or was flagged for refresh. The
 * table methods treat the row after the data as the "more" row, so count, cell, height and
 * selection must agree on it. The scene and its segues are registered at the end.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "app/core/biz_facade.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "app/marking/mark_models.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

std::shared_ptr<ui::Label> label(ui::View& parent, const ui::Rect& frame, double size) {
  return KQWMakeLabel(parent, frame, size);
}

// Texts mark a line break with '|', so "a|b" shows as two lines. The byte-wise loop leaves Chinese
// text whole, because no byte of a multi-byte UTF-8 character equals '|'.
std::string lineBreaks(std::string text) {
  for (auto& c : text)
    if (c == '|') c = '\n';
  return text;
}

// A payload of another type gives an empty list rather than an exception, so a success carrying
// one clears the table.
std::vector<std::shared_ptr<FQScene>> scenesOf(const std::any& data) {
  const auto* list = std::any_cast<std::vector<std::shared_ptr<FQScene>>>(&data);
  return list ? *list : std::vector<std::shared_ptr<FQScene>>{};
}

// The stored "NEW-DATE" is written and compared through this one function, so both sides have the
// same integer form.
int today() { return NSDate_QW::toIntFormate(pf::Date{pf::nowEpochSeconds()}); }

const Value& valueOf(const std::any& data) {
  // Static, because the function returns a reference and needs something lasting to refer to when
  // the payload is not a Value. In the other case the result points into data and must not outlive
  // it.
  static const Value empty;
  const Value* v = std::any_cast<Value>(&data);
  return v ? *v : empty;
}

}  // namespace

// ---- KQWSceneListTableViewCell ----

KQWSceneListTableViewCell::KQWSceneListTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, "sceneListTableViewCell") {
  ui::View& c = *contentView();
  iconImageView = std::make_shared<EMAsyncImageView>(ui::Rect(10, 10, 50, 50));
  c.addSubview(iconImageView);
  iconTagLabelView = label(c, ui::Rect(10, 60, 50, 12), 10);
  titleLabelView = label(c, ui::Rect(70, 6, 170, 22), 16);
  descriptionLabelView = label(c, ui::Rect(70, 28, 170, 40), 12);
  // 0 lifts the limit on lines, which the breaks made by lineBreaks need.
  descriptionLabelView->setNumberOfLines(0);
  descriptionLabelView->setTextColor(ui::Color::rgb255(120, 120, 120));
  for (const auto& l : {titleLabelView, descriptionLabelView}) l->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  KQWMakeAwardLabels(c, awardNumberLabelView, awardTypeLabelView, lbExtra);
  imgAction = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 30, 30));
  c.addSubview(imgAction);
  awardNumberLabelView->setText("0");
  awardTypeLabelView->setText("礼券");
}

// Fills a row that may have shown something else before. The same cell class serves both tables,
// so setting sceneInfo goes with clearing markTask, and renderMarkTask does the reverse; at most
// one of the two is set.
void KQWSceneListTableViewCell::renderTask(const std::shared_ptr<FQScene>& scene) {
  sceneInfo = scene;
  markTask.reset();
  iconTagLabelView->setHidden(true);
  imgAction->setImage(nullptr);  // a reused row shows no earlier badge
  if (!scene) return;
  // Two scenes are recognised by title and get a bundled picture. The url is cleared first,
  // because a reused row may still carry that of another scene.
  if (scene->title == "随手拍") {
    iconImageView->setImageUrl(std::nullopt);
    iconImageView->setImage(KQWResourceImage("photo"));
  } else if (scene->title == "Veskar兵团") {
    iconImageView->setImageUrl(std::nullopt);
    iconImageView->setImage(KQWResourceImage("channel"));
  } else if (!scene->icon.empty()) {
    iconImageView->setImageUrl(scene->icon);
  }
  titleLabelView->setText(scene->title);
  descriptionLabelView->setText(lineBreaks(scene->desc));
  // Only the first award is shown. An empty array and a null first entry both fall back to an
  // award built with the value "0".
  auto award = !scene->awardArray.empty() && scene->awardArray.front()
                   ? scene->awardArray.front()
                   : FQAward::quickBuildWithName_andType_andValue_andStatue("无", "礼券", "0", 0);
  if (scene->awardArray.empty()) pf::Console::log(award->value);
  KQWShowAward(*award, *awardNumberLabelView, *awardTypeLabelView, *lbExtra);
  // 1 gives the recommended badge and 0 may give the new badge, depending on age. Other values
  // leave the image cleared above.
  const int32_t action = FQRead::intOf(scene->iconTag["action"]);
  if (action == 1) {
    imgAction->setImage(KQWResourceImage("recommand"));
  } else if (action == 0 && scene->onlineTime) {  // a tag without "action" reads 0
    const int32_t days = FQRead::intOf(scene->iconTag["new_time"]);
    // The age limit in seconds: a "new_time" of 3 gives 259200, and 0 or a missing value gives
    // 604800, which is seven days. A scene put online two days ago (172800) is new under both; one
    // exactly at the limit is not. Converting to double before multiplying keeps a large day count
    // from overflowing int32.
    const double limit = days == 0 ? 604800.0 : double(days) * 86400.0;
    if (pf::nowEpochSeconds() - scene->onlineTime->epochSeconds < limit)
      imgAction->setImage(KQWResourceImage("new"));
  }
}

void KQWSceneListTableViewCell::renderMarkTask(const std::shared_ptr<CMarkTask>& task) {
  markTask = task;
  sceneInfo.reset();
  iconTagLabelView->setHidden(true);
  if (!task) return;
  titleLabelView->setText(task->proName);
  descriptionLabelView->setText(task->testerStatus >= 1 ? "已参与" : "");
  awardNumberLabelView->setText(task->pageReward);
  awardTypeLabelView->setText("礼券");
  lbExtra->setText("");
  iconImageView->setImageUrl(std::nullopt);
  iconImageView->setImage(KQWResourceImage("sceneIconDefault"));
  // Without a publish time a task counts as not fresh. Unlike a scene, a marking task gets a badge
  // either way: new for under seven days, otherwise recommended.
  const bool fresh = task->publishTime && pf::nowEpochSeconds() - task->publishTime->epochSeconds < 604800.0;
  imgAction->setImage(KQWResourceImage(fresh ? "new" : "recommand"));
}

// ---- KQWTaskCenterViewController ----

KQWTaskCenterViewController::~KQWTaskCenterViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
  // The tables and the carousel are held by shared pointers and may outlive this screen, so their
  // raw delegate pointers are cleared. The null checks cover a screen whose view never loaded.
  if (taskListTableView) taskListTableView->delegate = nullptr;
  if (markTaskTableView) markTaskTableView->delegate = nullptr;
  if (activityCollectionView) activityCollectionView->delegate = nullptr;
}

// Needs the screen to be owned by a shared_ptr already, so it cannot be used in the constructor or
// the destructor.
std::shared_ptr<TaskManageDelegate> KQWTaskCenterViewController::self() {
  return std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this());
}

// Pages count from 0 and the offset counts rows: with a page size of 10, page 2 would start at row
// 20. The delegate decides whether the reply replaces the rows (self()) or extends them (the
// forwarder made in loadMore).
void KQWTaskCenterViewController::askScenes(int32_t page, std::shared_ptr<TaskManageDelegate> delegate) {
  BizFacade::sharedBizFacade()->taskManager()->getTaskSceneList_andData(
      std::move(delegate), Value::dict({{"offset", page * kPageSize}, {"limit", kPageSize}}));
}

void KQWTaskCenterViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  const double W = view()->bounds().width(), H = view()->bounds().height();
  markColor = ui::Color::rgb255(255, 140, 0);
  markBackColor = ui::Color::rgb255(240, 240, 240);
  activeBar = std::make_shared<ui::View>(ui::Rect(10, 43, 140, 2));
  activeBar->setBackgroundColor(markColor);
  // The storyboard's layout: tab buttons, then the two pages, below a
  // translucent navigation bar.
  content_ = std::make_shared<ui::View>(view()->bounds());
  content_->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
  view()->addSubview(content_);
  // Builds one tab button of half the width. The tap handler copies the member pointer, because
  // the parameter holding it is gone by the time a tap comes.
  auto tabButton = [&](const std::string& title, double x, void (KQWTaskCenterViewController::*action)()) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::system);
    b->setFrame(ui::Rect(x, 0, W / 2, 45));
    b->setTitle_forState(title, ui::ControlStateNormal);
    b->addTarget_action_forControlEvents(this, [this, action](ui::Control&, unsigned) { (this->*action)(); },
                                         ui::ControlEventTouchUpInside);
    content_->addSubview(b);
    return b;
  };
  ltBtn = tabButton("任务列表", 0, &KQWTaskCenterViewController::clickLtBtn);
  rtBtn = tabButton("标注任务", W / 2, &KQWTaskCenterViewController::clickRtBtn);
  sceneView = std::make_shared<ui::View>(ui::Rect(0, 45, W, H - 45));
  markView = std::make_shared<ui::View>(ui::Rect(0, 45, W, H - 45));
  sceneView->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
  markView->setAutoresizingMask(ui::AutoresizingFlexibleHeight | ui::AutoresizingFlexibleWidth);
  content_->addSubview(sceneView);
  content_->addSubview(markView);
  KQWMakeCarousel(*sceneView, ui::Rect(0, 0, W, 90), this, this, activityCollectionView,
                  activityCollectionPageController, [this] { onActivityCollectionPageControllerValueChange(); });
  bannerImg = std::make_shared<ui::ImageView>(ui::Rect(0, 0, W, 90));
  bannerImg->setImage(KQWResourceImage("banner"));
  // Index 0 puts the banner behind the carousel, which has the same frame.
  sceneView->insertSubview_atIndex(bannerImg, 0);
  // The 90 matches the height of the carousel and banner above the scene list. The marking page
  // has neither and passes 0.
  taskListTableView = KQWMakeListTable(*sceneView, this, this, 90);
  markTaskTableView = KQWMakeListTable(*markView, this, this, 0);
  for (const auto& t : {taskListTableView, markTaskTableView}) {
    // Both tables register the same class under the same identifier, so the cell method can ask
    // for it without knowing which table it serves. The "more" cells differ by table, and their
    // two names must match those used there.
    t->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWSceneListTableViewCell>(); },
                                            "sceneListTableViewCell");
    t->delegate = this;
  }
  KQWRegisterMoreCell(*taskListTableView, "MoreCell");
  KQWRegisterMoreCell(*markTaskTableView, "MoreMarkCell");

  // The paging state is reset before the first requests go out, so their replies find both lists
  // at page 0.
  viewType = 0;
  pageIndex = pageIndexMark = 0;
  isLoadFailed = isLoadFailedMark = false;
  // Needs the two buttons, the two pages and the bar, so it cannot come earlier.
  layoutTab(0);
  askMarks(0, false);
  askScenes(0, self());
  // The date is stored once an award message has been shown, so loading the screen again on that
  // day skips the question. On a day without such a message it is asked at each load.
  if (today() != pf::UserDefaults::standard()->integerForKey("NEW-DATE"))
    BizFacade::sharedBizFacade()->taskManager()->getNewInfo(self());
  filterButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
  filterButton->setImage_forState(KQWResourceImage("taskfilter"), ui::ControlStateNormal);
  filterButton->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { chooseTaskType(); },
                                                  ui::ControlEventTouchUpInside);
  // Inside a tab bar controller the visible navigation bar shows the item of that controller, not
  // of this screen, so the button goes there. Other tabs then share the bar, which is why the
  // button is hidden when this screen disappears and shown when it returns.
  ui::ViewController* host = dynamic_cast<ui::TabBarController*>(parentViewController()) ? parentViewController() : this;
  host->navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(filterButton));
  auto me = std::dynamic_pointer_cast<KQWTaskCenterViewController>(shared_from_this());
  auto center = pf::NotificationCenter::defaultCenter();
  center->addObserver(me, &KQWTaskCenterViewController::hidFilter, "HIDE-REFRESH");
  BizFacade::sharedBizFacade()->sysManager()->addActionLogWithDelegate_andActionName(self(), "EnterMainView");
  ui::ProgressDisplay::showWithStatus("正在获取可用场景");
  center->addObserver(me, &KQWTaskCenterViewController::completeTask, "TASK_COMPLETE");
  // Goes through the addresses of the two header members, so that one body can create each header
  // and find the table it belongs to.
  for (auto* pair : {&_refreshTableView, &_refreshMarkTableView}) {
    auto& table = pair == &_refreshTableView ? taskListTableView : markTaskTableView;
    // The header is as tall as the table and sits directly above its first row: for a height of
    // 400 it runs from y -400 to 0. It comes into view only when the table is pulled down past its
    // top.
    const double h = table->frame().height();
    *pair = std::make_shared<ui::RefreshTableHeaderView>(ui::Rect(0, -h, view()->frame().width(), h));
    (*pair)->delegate = this;
    table->addSubview(*pair);
  }
  markView->setHidden(true);
}

// Keeps the content below the translucent bar: with a top guide of 64 and a view 568 high, the
// content starts at 64 and is 504 high. The frame is set only when it differs, so an unchanged
// layout causes no further work. The null check covers a layout pass before the content exists.
void KQWTaskCenterViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  if (!content_) return;
  const double top = topLayoutGuideLength();
  const ui::Rect b = view()->bounds();
  const ui::Rect f(0, top, b.width(), b.height() - top);
  if (content_->frame() != f) content_->setFrame(f);
}

// Asks again for the first page of the visible tab when its last load failed or "NeedRefresh" is
// 1. Right after viewDidLoad the failure flags are false, so without that setting no second
// request goes out. A failed next page of scenes also sets the flag, and coming back then starts
// the list over from page 0.
void KQWTaskCenterViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  const Value refresh = pf::UserDefaults::standard()->objectForKey("NeedRefresh");
  const bool needRefresh = !refresh.isNull() && FQRead::intOf(refresh) == 1;
  if (viewType == 1 && (isLoadFailedMark || needRefresh)) {
    pageIndexMark = 0;
    askMarks(0, false);
    LogHelper::log_as_from("load mark task list again", LogHelper::kInfo, this);
  } else if (viewType == 0 && (isLoadFailed || needRefresh)) {
    pageIndex = 0;
    askScenes(0, self());
    LogHelper::log_as_from("load taskinfo again", LogHelper::kInfo, this);
  }
  // The request for a refresh counts once: the setting is removed on each appearance, whether or
  // not it led to a reload.
  pf::UserDefaults::standard()->removeObjectForKey("NeedRefresh");
  pf::UserDefaults::standard()->synchronize();
  if (filterButton) filterButton->setHidden(false);
}

void KQWTaskCenterViewController::viewWillDisappear(bool animated) {
  ViewController::viewWillDisappear(animated);
  if (filterButton) filterButton->setHidden(true);
  // The filter popup would otherwise still be open when the user comes back.
  if (popView) popView->removeFromSuperview();
}

void KQWTaskCenterViewController::hidFilter(const pf::Notification&) {
  if (filterButton) filterButton->setHidden(true);
}

// Receives the replies to the requests sent with self(): the scene list, the news question and the
// action log. The state tells them apart, and whatever is not success, news or failure is read as
// a reply that may carry a beginner's award.
void KQWTaskCenterViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  if (state == TaskManageStateSuccess) {
    // A first page or a refresh: the rows start afresh, and a next page
    // asked before it no longer follows them.
    staleMore_ = loadingMore_;
    sceneList = scenesOf(data);
    // A full page suggests that more follow. If the total is an exact multiple of the page size,
    // the "more" row stays for one extra request, whose empty page then removes it.
    hasMore = int32_t(sceneList.size()) >= kPageSize;
    // Set again although the refresh already did so, because a next page may have arrived in
    // between and moved it on.
    pageIndex = 0;
    taskListTableView->reloadData();
    ui::ProgressDisplay::dismiss();
    isLoadFailed = false;
    LogHelper::log_as_from("获取场景成功", LogHelper::kInfo, this);
    // Only a pull sets _reloading; first loads and reloads on appearing come through here too and
    // have no header to close.
    if (_reloading) doneLoadingTableViewData();
    return;
  }
  if (state == TaskManageStateNewInfo) {
    const Value& info = valueOf(data);
    const int32_t score = FQRead::intOf(info["recent_score"]);
    if (FQRead::boolOf(info["has_news"]) && score >= 1) {
      pf::UserDefaults::standard()->setInteger_forKey(today(), "NEW-DATE");
      pf::UserDefaults::standard()->synchronize();
      // Large enough for any score: in UTF-8 the fixed text takes 54 bytes, a positive int32 at
      // most 10 digits, and the end mark one, so 65 in all.
      char text[96];
      std::snprintf(text, sizeof text, "你有任务通过审核啦，总共获得奖励%d礼券", score);
      showAwardFeedBackWithMessage(text);
    }
    return;
  }
  if (state == TaskManageStateFailure) {
    // The rows already shown stay; the flag makes viewWillAppear ask again.
    isLoadFailed = true;
    if (_reloading) doneLoadingTableViewData();
    return;
  }
  const int32_t added = FQRead::intOf(valueOf(data)["result"]["score_info"]["added_score"]);
  if (added >= 1) {
    char text[64];
    std::snprintf(text, sizeof text, "新手奖励，您获得%d礼券", added);
    showAwardFeedBackWithMessage(text);
  }
}

// Appends a next page of scenes. The loading mark is cleared first, whatever the outcome, or
// loadMore would refuse all later taps.
void KQWTaskCenterViewController::completeLoadMoreWithState_andData(int32_t state, const std::any& data) {
  loadingMore_ = false;
  // Reads the flag and resets it in one step, so one late reply is dropped and the next one
  // counts. Suppose page 2 is asked, then a pull brings a new first page: page 2 of the old list
  // would otherwise land right behind the new page 0.
  if (std::exchange(staleMore_, false)) return;
  if (state != TaskManageStateSuccess) {
    isLoadFailed = true;
    taskListTableView->reloadData();  // the button reads "加载更多" again; the page is asked again next time
    return;
  }
  auto page = scenesOf(data);
  ++pageIndex;  // the page has arrived
  sceneList.insert(sceneList.end(), page.begin(), page.end());
  // Judged by the size of this page, not of the whole list, which would be at least one page long
  // after the first full load.
  hasMore = int32_t(page.size()) >= kPageSize;
  taskListTableView->reloadData();
  ui::ProgressDisplay::dismiss();
  isLoadFailed = false;
  LogHelper::log_as_from("获取场景成功", LogHelper::kInfo, this);
}

// The cancel position carries "查看详情", so in the click handler it is the cancel index that opens
// the history, while the other button only closes the alert.
void KQWTaskCenterViewController::showAwardFeedBackWithMessage(const std::string& message) {
  std::make_shared<ui::AlertView>("恭喜你", message, this, "查看详情", std::vector<std::string>{"开始赚钱"})->show();
}

void KQWTaskCenterViewController::alertView_clickedButtonAtIndex(ui::AlertView& a, long index) {
  if (index == a.cancelButtonIndex())
    performSegueWithIdentifier_sender("jumphistory", std::any());
  else
    pf::Console::log("confirm");
}

long KQWTaskCenterViewController::tableView_numberOfRowsInSection(ui::TableView& t, long) {
  if (&t == markTaskTableView.get()) return long(markTaskList.size()) + (hasMoreMark ? 1 : 0);
  return long(sceneList.size()) + (hasMore ? 1 : 0);
}

ui::TableViewCellPtr KQWTaskCenterViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  const bool mark = &t == markTaskTableView.get();
  const size_t count = mark ? markTaskList.size() : sceneList.size();
  // The index just past the data is the "more" row. The mark flag is copied into the handler, so a
  // later tap loads the right list whichever tab is open by then.
  if (size_t(ip.row) >= count)
    return KQWMoreCellFor(t, mark ? "MoreMarkCell" : "MoreCell", [this, mark](ui::Button& b) {
      if (mark)
        loadMoreMark(b);
      else
        loadMore(b);
    });
  auto cell = std::dynamic_pointer_cast<KQWSceneListTableViewCell>(
      t.dequeueReusableCellWithIdentifier_forIndexPath("sceneListTableViewCell", ip));
  // Covers a dequeued cell that is null or of another class.
  if (!cell) cell = std::make_shared<KQWSceneListTableViewCell>();
  if (mark)
    cell->renderMarkTask(markTaskList[size_t(ip.row)]);
  else
    cell->renderTask(sceneList[size_t(ip.row)]);
  return cell;
}

std::optional<double> KQWTaskCenterViewController::tableView_heightForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  const size_t count = &t == markTaskTableView.get() ? markTaskList.size() : sceneList.size();
  return size_t(ip.row) >= count ? 44.0 : 72.0;
}

// Asks for the page after the current one without moving pageIndex, which advances only on
// arrival, so a failed page can be asked again. The title changes before the check because the
// tapped button may belong to a cell made while the request was already running.
void KQWTaskCenterViewController::loadMore(ui::Button& sender) {
  sender.setTitle_forState("正在加载...", ui::ControlStateNormal);
  if (loadingMore_) return;  // that page is under way
  loadingMore_ = true;
  askScenes(pageIndex + 1, KQWForwardTo(std::dynamic_pointer_cast<KQWTaskCenterViewController>(shared_from_this()),
                                        &KQWTaskCenterViewController::completeLoadMoreWithState_andData));
}

void KQWTaskCenterViewController::loadMoreMark(ui::Button& sender) {
  sender.setTitle_forState("正在加载...", ui::ControlStateNormal);
  if (loadingMoreMark_) return;
  loadingMoreMark_ = true;
  // The second argument is true here and false wherever the first page is asked.
  askMarks(pageIndexMark + 1, true);
}

void KQWTaskCenterViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  const bool mark = &t == markTaskTableView.get();
  const size_t count = mark ? markTaskList.size() : sceneList.size();
  // The "more" row answers through its button, not through selection.
  if (size_t(ip.row) >= count) return;
  if (!mark) {
    // Must be set before the segue is performed, since prepareForSegue_sender finds the scene
    // through it.
    selectedRow = ip.row;
    auto scene = sceneList[size_t(ip.row)];
    // Type 2 is tested first, so such a scene opens its own list even if it also holds a single
    // task. A scene with neither goes to the ordinary task list.
    if (scene->type == 2) {
      performSegueWithIdentifier_sender("interface_taskinfolist", std::any());
    } else if (scene->singleTaskInfo) {
      auto screen = KQWTaskBaseStepViewController::buildView(scene->singleTaskInfo);
      // buildView gives null for a category without a screen and for a step task without pages;
      // the user gets an alert and stays here.
      if (!screen) {
        KQWAlertUnsupportedTask();
      } else {
        // Before the push, because the screen reads the scene when its view loads to decide on the
        // help button.
        screen->setScene(scene);
        if (auto* nav = navigationController()) nav->pushViewController_animated(screen, true);
      }
    } else {
      performSegueWithIdentifier_sender("taskinfolist", std::any());
    }
  } else {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main");
    auto detail = board ? board->instantiateViewControllerWithIdentifier("markTaskDetailController") : nullptr;
    KQWSetMarkDetailTask(detail, markTaskList[size_t(ip.row)]);
    if (detail)
      if (auto* nav = navigationController()) nav->pushViewController_animated(detail, true);
  }
  t.deselectRowAtIndexPath_animated(ip, true);
}

void KQWTaskCenterViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  if (segue.identifier() != "taskinfolist" && segue.identifier() != "interface_taskinfolist") return;
  // The list may have become shorter since the row was chosen, so the stored index is checked
  // again.
  if (selectedRow < 0 || size_t(selectedRow) >= sceneList.size()) return;
  auto scene = sceneList[size_t(selectedRow)];
  // The two list screens are reached through different classes, so both casts are tried and one
  // that does not fit does nothing.
  if (auto list = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(segue.destinationViewController()))
    list->setScene(scene);
  if (auto list = std::dynamic_pointer_cast<KQWBaseTaskListViewController>(segue.destinationViewController()))
    list->setScene(scene);
}

// Takes one place off a scene's single task when that task is reported done. With leftNum 3 it
// becomes 2 and the row stays; with 1 it becomes 0 and the row goes. A task already below 1 is
// passed over, so the number never turns negative.
void KQWTaskCenterViewController::completeTask(const pf::Notification& n) {
  const int32_t id = FQRead::intOf(n.userInfo["task_info_id"]);
  std::shared_ptr<FQScene> gone;
  for (const auto& s : sceneList) {
    auto t = s ? s->singleTaskInfo : nullptr;
    if (!t || t->serverId != id || t->leftNum < 1) continue;
    t->leftNum -= 1;
    if (t->leftNum < 1) gone = s;
  }
  if (!gone) return;
  // Done after the loop, because erasing inside it would invalidate the iterators it runs on.
  std::erase(sceneList, gone);
  taskListTableView->reloadData();
}

// Reloads only when coming from the other tab; a tap on the open tab just repeats the layout.
void KQWTaskCenterViewController::clickLtBtn() {
  const bool changed = viewType != 0;
  viewType = 0;
  if (changed) taskListTableView->reloadData();
  layoutTab(0);
}

void KQWTaskCenterViewController::clickRtBtn() {
  viewType = 1;
  markTaskTableView->reloadData();
  layoutTab(1);
}

// Changes only what is seen. The callers set viewType themselves, and it has to match the option,
// because reloads and the refresh headers go by it.
void KQWTaskCenterViewController::layoutTab(int option) {
  auto& active = option == 0 ? ltBtn : rtBtn;
  auto& inactive = option == 0 ? rtBtn : ltBtn;
  markView->setHidden(option == 0);
  sceneView->setHidden(option != 0);
  // There is one bar for both tabs, so it is taken off its old button and put on the active one.
  activeBar->removeFromSuperview();
  activeBar->setFrame(ui::Rect(10, 43, 140, 2));
  active->addSubview(activeBar);
  active->setTitleColor_forState(markColor, ui::ControlStateNormal);
  // Grey that still reads on the tabs' light background (3.5:1).
  inactive->setTitleColor_forState(ui::Color::gray(), ui::ControlStateNormal);
  active->setBackgroundColor(markBackColor);
  inactive->setBackgroundColor(markBackColor);
}

void KQWTaskCenterViewController::chooseTaskType() {
  const double W = view()->bounds().width();
  // Both frames are measured from the right edge: at a width of 320 the background runs from 158
  // to 315 and the button from 168 to 313.
  KQWToggleFilterPopupOf(*this, "filter_bg1", ui::Rect(W - 162, -8, 157, 128), ui::Rect(W - 152, 56, 145, 48), &KQWTaskCenterViewController::toChooseGEOTask);
}

void KQWTaskCenterViewController::hidePopView(ui::View& pop) { pop.removeFromSuperview(); }

void KQWTaskCenterViewController::toChooseGEOTask(ui::View& pop) {
  pop.removeFromSuperview();
  performSegueWithIdentifier_sender("geotaskinfolist", std::any());
}

long KQWTaskCenterViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  // Set here because the page control needs the same count as the carousel, and
  // scrollViewDidScroll reads it back to work out the current page.
  activityCollectionPageController->setNumberOfPages(1);
  return 1;
}

ui::CollectionViewCellPtr KQWTaskCenterViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                            ui::IndexPath ip) {
  return c.dequeueReusableCellWithReuseIdentifier_forIndexPath("actCollectionViewCell", ip);
}

void KQWTaskCenterViewController::onActivityCollectionPageControllerValueChange() {
  KQWScrollCarouselToPage(*activityCollectionView, activityCollectionPageController->currentPage());
}

// This screen is the delegate of three scroll views, so the address of the sender decides: the
// carousel moves the page dots, and each table drives its own refresh header.
void KQWTaskCenterViewController::scrollViewDidScroll(ui::ScrollView& s) {
  if (&s == activityCollectionView.get()) {
    activityCollectionPageController->setCurrentPage(KQWCarouselPage(
        s.contentOffset().x, s.contentSize().width, activityCollectionPageController->numberOfPages()));
  } else if (&s == taskListTableView.get()) {
    _refreshTableView->refreshScrollViewDidScroll(s);
  } else if (&s == markTaskTableView.get()) {
    _refreshMarkTableView->refreshScrollViewDidScroll(s);
  }
}

void KQWTaskCenterViewController::scrollViewDidEndDragging_willDecelerate(ui::ScrollView& s, bool) {
  if (&s == taskListTableView.get()) _refreshTableView->refreshScrollViewDidEndDragging(s);
  if (&s == markTaskTableView.get()) _refreshMarkTableView->refreshScrollViewDidEndDragging(s);
}

// Starts the list of the pulled header over from page 0. The reloading flag is set before the
// request, because the scene reply closes the header only if it finds the flag set.
void KQWTaskCenterViewController::reloadTableViewDataSource(ui::RefreshTableHeaderView& header) {
  if (&header == _refreshTableView.get()) {
    _reloading = true;
    pageIndex = 0;
    askScenes(0, self());
  } else {
    _reloadingMark = true;
    pageIndexMark = 0;
    askMarks(0, false);
  }
}

void KQWTaskCenterViewController::refreshTableHeaderDidTriggerRefresh(ui::RefreshTableHeaderView& v) {
  reloadTableViewDataSource(v);
}

bool KQWTaskCenterViewController::refreshTableHeaderDataSourceIsLoading(ui::RefreshTableHeaderView&) {
  // Goes by the open tab rather than by the header passed in; the hidden page cannot be pulled.
  return viewType != 0 ? _reloadingMark : _reloading;
}

std::string KQWTaskCenterViewController::refreshTableHeaderDataSourceLastUpdated(ui::RefreshTableHeaderView&) {
  return NSDate_QW::toStandardful(pf::Date{pf::nowEpochSeconds()});
}

void KQWTaskCenterViewController::doneLoadingTableViewData() {
  // Cleared before the header is told, so a header that asks again is answered that loading has
  // ended.
  _reloading = false;
  _refreshTableView->refreshScrollViewDataSourceDidFinishedLoading(*taskListTableView);
  pf::Console::log("doneLoadingTableViewData");
}

void KQWTaskCenterViewController::doneLoadingMarkTableViewData() {
  _reloadingMark = false;
  _refreshMarkTableView->refreshScrollViewDataSourceDidFinishedLoading(*markTaskTableView);
  pf::Console::log("doneLoadingMarkTableViewData");
}

// ---- storyboard ----

void KQWRegisterTaskCenterScene() {
  ui::Storyboard::registerScene("Main_iPhone", "TaskCenterViewController", [] {
    auto centre = std::make_shared<KQWTaskCenterViewController>();
    centre->setTitle("任务中心");
    // Adds one push segue to the centre. The ids must match those passed to
    // performSegueWithIdentifier_sender, and prepareForSegue_sender checks two of them by name.
    auto segue = [&](const std::string& id, std::function<std::shared_ptr<ui::ViewController>()> make) {
      ui::SegueDefinition d;
      d.identifier = id;
      d.kind = ui::SegueKind::push;
      d.destination = std::move(make);
      centre->addSegue(d);
    };
    auto scene = [](const char* board, const char* id) {
      // The maker runs long after registration, so it copies the two pointers. They must point to
      // string literals, as they do below; a temporary string would be gone by then. The
      // storyboard is looked up only when the segue is followed, and an unknown one gives null.
      return [board, id]() -> std::shared_ptr<ui::ViewController> {
        auto sb = ui::Storyboard::storyboardWithName_bundle(board);
        return sb ? sb->instantiateViewControllerWithIdentifier(id) : nullptr;
      };
    };
    segue("taskinfolist", scene("Main_iPhone", "TaskInfoListViewController"));
    segue("interface_taskinfolist", scene("Main_iPhone", "InterfaceTaskInfoViewController"));
    segue("geotaskinfolist", scene("Main_iPhone", "GeoTaskInfoListViewController"));
    segue("jumphistory", scene("Main_iPhone", "HistoryTaskViewController"));
    return centre;
  });
}
