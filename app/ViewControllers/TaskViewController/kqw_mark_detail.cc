// The marking task detail and the task centre's marking list (both call the
// marking manager).
#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/core/biz_facade.h"
#include "app/core/util/log_helper.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

const ui::Color kAccent = ui::Color::rgb255(233, 128, 23);

std::shared_ptr<MarkTaskManager> marks() { return BizFacade::sharedBizFacade()->markTaskManager(); }

// Made at first use, so a builder can be set even while other files' statics are being
// initialised. It is empty until then, which enterDoTaskView tests for.
KQWMarkTaskScreenBuilder& screenBuilder() {
  static KQWMarkTaskScreenBuilder* builder = new KQWMarkTaskScreenBuilder();  // never destroyed
  return *builder;
}

// A marking call's answers handed to two functions, the screen held weakly.
class MarkForwarder : public MarkManageDelegate {
 public:
  using Fn = std::function<void(int32_t, const std::any&)>;
  // Either function may be empty, in which case that answer is dropped; the list request below
  // passes only the first.
  MarkForwarder(Fn mark, Fn rank = nullptr) : mark_(std::move(mark)), rank_(std::move(rank)) {}
  void completeMarkWithState_andData(int32_t state, const std::any& data) override {
    if (mark_) mark_(state, data);
  }
  void completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) override {
    if (rank_) rank_(state, data);
  }

 private:
  Fn mark_, rank_;
};

std::vector<std::shared_ptr<CMarkTask>> marksOf(const std::any& data) {
  // The pointer form of any_cast gives null on another type instead of throwing, so an unexpected
  // payload reads as an empty list.
  const auto* list = std::any_cast<std::vector<std::shared_ptr<CMarkTask>>>(&data);
  return list ? *list : std::vector<std::shared_ptr<CMarkTask>>{};
}

}  // namespace

void KQWSetMarkTaskScreenBuilder(KQWMarkTaskScreenBuilder builder) { screenBuilder() = std::move(builder); }

// ---- the task centre's marking list ----

void KQWTaskCenterViewController::askMarks(int32_t page, bool more) {
  // Pages count from 0: with a page size of 20, page 2 asks for offset 40.
  const Value data = Value::dict({{"offset", page * kPageSize}, {"limit", kPageSize}});
  auto me = std::dynamic_pointer_cast<KQWTaskCenterViewController>(shared_from_this());
  if (!more) {
    marks()->getTaskListWithDelegate_andData(me, data);
    return;
  }
  std::weak_ptr<KQWTaskCenterViewController> weak = me;
  // Both kinds of request are answered through completeMarkWithState_andData, which replaces the
  // whole list. The forwarder sends a next page to the method that appends, and its weak pointer
  // lets the screen go while the answer is pending.
  marks()->getTaskListWithDelegate_andData(std::make_shared<MarkForwarder>([weak](int32_t state, const std::any& d) {
                                             if (auto s = weak.lock()) s->completeLoadMoreMarkWithState_andData(state, d);
                                           }),
                                           data);
}

void KQWTaskCenterViewController::completeMarkWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  if (state != 0) {
    // A failed refresh leaves the rows and the page index as they were; only the flag and the
    // pull-down header change.
    isLoadFailedMark = true;
    LogHelper::log_as_from("获取mark任务失败", LogHelper::kError, this);
    if (_reloadingMark) doneLoadingMarkTableViewData();
    return;
  }
  staleMoreMark_ = loadingMoreMark_;  // a next page asked before no longer follows
  markTaskList = marksOf(data);
  // A full page is taken to mean that more may follow. At a page size of 20, 7 rows end the list;
  // exactly 20 allow one further request, whose empty page then ends it.
  hasMoreMark = int32_t(markTaskList.size()) >= kPageSize;
  pageIndexMark = 0;
  if (!markView->isHidden()) markTaskTableView->reloadData();
  ui::ProgressDisplay::dismiss();
  isLoadFailedMark = false;
  LogHelper::log_as_from("获取mark task成功", LogHelper::kInfo, this);
  if (_reloadingMark) doneLoadingMarkTableViewData();
}

void KQWTaskCenterViewController::completeLoadMoreMarkWithState_andData(int32_t state, const std::any& data) {
  // Cleared before any return, so that a failed or dropped page does not block the next request.
  loadingMoreMark_ = false;
  // Reads and clears the mark in one step. If a refresh arrived while page 1 was pending, the list
  // is back at page 0 and the old page 1 is thrown away; the page after that is taken again.
  if (std::exchange(staleMoreMark_, false)) return;
  if (state != 0) {
    isLoadFailedMark = true;
    LogHelper::log_as_from("获取mark任务失败", LogHelper::kError, this);
    // pageIndexMark has not moved, so it still names the last page that the list holds.
    markTaskTableView->reloadData();
    return;
  }
  auto page = marksOf(data);
  ++pageIndexMark;  // the page has arrived
  markTaskList.insert(markTaskList.end(), page.begin(), page.end());
  // Judged by the new page alone, since the whole list is at least a page long once a full first
  // page is in it.
  hasMoreMark = int32_t(page.size()) >= kPageSize;
  if (!markView->isHidden()) markTaskTableView->reloadData();
  ui::ProgressDisplay::dismiss();
  isLoadFailedMark = false;
  LogHelper::log_as_from("获取mark task成功", LogHelper::kInfo, this);
}

void KQWSetMarkDetailTask(const std::shared_ptr<ui::ViewController>& detail, const std::shared_ptr<CMarkTask>& task) {
  // A controller of another class is left alone. The task has to be set before the view loads, as
  // viewDidLoad fills the labels and asks for the detail from it.
  if (auto d = std::dynamic_pointer_cast<KQWTaskDetailViewController>(detail)) d->setTaskInfo(task);
}

// ---- KQWTaskDetailViewController ----

std::shared_ptr<MarkManageDelegate> KQWTaskDetailViewController::self() {
  // Casts across from the view controller to the delegate interface. It works only while a shared
  // pointer owns the screen, so not from a constructor.
  return std::dynamic_pointer_cast<MarkManageDelegate>(shared_from_this());
}

void KQWTaskDetailViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  // An empty task stands in for a missing one, since the labels, the requests and the ranking read
  // taskInfo without a null check.
  if (!taskInfo) taskInfo = std::make_shared<CMarkTask>();
  // Whole points: a width of 375 gives two tabs of 187, the second starting at 187.
  const int half = int(view()->bounds().width()) / 2;
  // The screen's content lies below the translucent navigation bar.
  content_ = std::make_shared<ui::View>(view()->bounds());
  view()->addSubview(content_);
  auto label = [&](const ui::Rect& frame, double size) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::systemFontOfSize(size));
    content_->addSubview(l);
    return l;
  };
  labelMarkName = label(ui::Rect(10, 10, 300, 30), 18);
  labelTaskTips = label(ui::Rect(10, 45, 300, 24), 14);
  labelTaskTips->setTextColor(kAccent);
  labelPageCount = label(ui::Rect(10, 75, 300, 24), 14);
  // The height stays 0 until placeBottomViews sets it. This view and content_ are made before
  // doBtn, whose presence that method takes as the sign that all three exist.
  webViewTaskDescription = std::make_shared<ui::WebView>(ui::Rect(10, 165, 300, 0));
  content_->addSubview(webViewTaskDescription);
  doBtn = ui::Button::buttonWithType(ui::ButtonType::custom);
  doBtn->setTitle_forState("开始答题", ui::ControlStateNormal);
  doBtn->setBackgroundColor(kAccent);
  doBtn->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { doPage(); },
                                           ui::ControlEventTouchUpInside);
  content_->addSubview(doBtn);

  webViewTaskDescription->delegate = this;
  labelMarkName->setText(taskInfo->proName);
  labelTaskTips->setText(taskInfo->pageReward + " 礼券/题");
  char counts[96];
  std::snprintf(counts, sizeof counts, "总题量：%d  已完成：%d", taskInfo->pageCount, taskInfo->donePageCount);
  labelPageCount->setText(counts);
  navigationItem()->setTitle("任务详情");
  // Must exist before the tabs are built, because selecting a tab moves this bar into it. The
  // frame is in the tab's coordinates: y 38 and height 2 end at the bottom of the 40-point tab.
  activeBar = std::make_shared<ui::View>(ui::Rect(10, 38, half - 20, 2));
  activeBar->setBackgroundColor(kAccent);
  auto tab = [&](const std::string& title, int x, int tag, bool selected) {
    auto b = KQWButton::buttonWithType(ui::ButtonType::system);
    b->setFrame(ui::Rect(x, 120, half, 40));
    b->setTitle_forState(title, ui::ControlStateNormal);
    // navBtnPressed tells the tabs apart by these tags, 10 for the guide and 11 for the ranking.
    b->setTag(tag);
    b->addTarget_action_forControlEvents(this, [this](ui::Control& c, unsigned) { navBtnPressed(static_cast<ui::Button&>(c)); },
                                         ui::ControlEventTouchUpInside);
    content_->addSubview(b);
    setTabSelectedOrNotWithStatus_andButton(selected, *b);
    return b;
  };
  btnTaskDetail = tab("答题指南", 0, 10, true);
  btnTaskRankList = tab("风云榜", half, 11, false);
  taskRankListTableView = std::make_shared<ui::TableView>(ui::Rect(10, 165, 300, 0));
  taskRankListTableView->dataSource = this;
  taskRankListTableView->tableDelegate = this;
  taskRankListTableView->setHidden(true);
  content_->addSubview(taskRankListTableView);
  taskRankList.clear();
  // Added last, so it lies above the guide and the table. It spins from here until an answer or
  // the leaving of the screen stops it.
  activity = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::whiteLarge);
  activity->setFrame(ui::Rect(130, 270, 60, 60));
  activity->color = kAccent;
  content_->addSubview(activity);
  activity->startAnimating();
  placeBottomViews();
  // The answer comes back with state 0 to completeMarkWithState_andData and renews the count line
  // and the guide; the name and the reward stay as set above.
  marks()->getTaskDetailWithDelegate_andData(self(), Value::dict({{"mark_id", taskInfo->markId}}));
}

void KQWTaskDetailViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  // The top guide can change after loading, so the frames are worked out again after each layout.
  placeBottomViews();
}

void KQWTaskDetailViewController::placeBottomViews() {
  // A layout pass may come before viewDidLoad has built the views.
  if (!doBtn) return;
  const double top = topLayoutGuideLength();
  const ui::Rect v = view()->bounds();
  // In a view of 320 x 568 with a top guide of 64, the content is 504 high. The guide then runs
  // from 165 to 444 and the button from 454 to 494, leaving 10 points above and below the button.
  const ui::Rect below(0, top, v.width(), std::max(0.0, v.height() - top));
  if (content_->frame() != below) content_->setFrame(below);
  // The guide fills the page down to the button, which sits at the bottom
  // of the laid-out view.
  const double h = below.height();
  const double w = std::max(0.0, below.width() - 20);
  const ui::Rect web(10, 165, w, std::max(0.0, h - 225));
  const ui::Rect button(10, h - 50, w, 40);
  // Frames are set only when they differ, since this runs inside layout and a changed frame can
  // ask for another pass.
  if (webViewTaskDescription->frame() != web) webViewTaskDescription->setFrame(web);
  if (doBtn->frame() != button) doBtn->setFrame(button);
}

void KQWTaskDetailViewController::viewWillAppear(bool animated) {
  ui::ViewController::viewWillAppear(animated);
  // doPage disables the button and a successful entry leaves it so; coming back from the task
  // screen makes it usable again.
  if (doBtn) doBtn->setEnabled(true);
}

void KQWTaskDetailViewController::viewWillDisappear(bool animated) {
  ui::ViewController::viewWillDisappear(animated);
  taskRankList.clear();
  // The table has to be reloaded with the clearing: the cell method indexes taskRankList by row,
  // and a row left from the old list would read past its end. A tap on the ranking tab fetches the
  // rows again.
  if (taskRankListTableView) taskRankListTableView->reloadData();
  stopActivity();
}

void KQWTaskDetailViewController::stopActivity() {
  if (activity && activity->isAnimating()) activity->stopAnimating();
}

void KQWTaskDetailViewController::setTabSelectedOrNotWithStatus_andButton(bool selected, ui::Button& button) {
  // One bar serves both tabs. Selecting a tab takes it from the other, and deselecting does not
  // touch it, so the order of the two calls in navBtnPressed does not matter.
  if (selected) {
    activeBar->removeFromSuperview();
    button.addSubview(activeBar);
  }
  button.setTitleColor_forState(selected ? kAccent : ui::Color::gray(), ui::ControlStateNormal);
  button.setBackgroundColor(ui::Color::whiteColor());
}

void KQWTaskDetailViewController::navBtnPressed(ui::Button& sender) {
  if (sender.tag() == 10) {
    webViewTaskDescription->setHidden(false);
    taskRankListTableView->setHidden(true);
    setTabSelectedOrNotWithStatus_andButton(true, *btnTaskDetail);
    setTabSelectedOrNotWithStatus_andButton(false, *btnTaskRankList);
  } else if (sender.tag() == 11) {
    // Each tap on the ranking tab asks the server anew, while the guide tab only switches the
    // views.
    activity->startAnimating();
    webViewTaskDescription->setHidden(true);
    taskRankListTableView->setHidden(false);
    setTabSelectedOrNotWithStatus_andButton(true, *btnTaskRankList);
    setTabSelectedOrNotWithStatus_andButton(false, *btnTaskDetail);
    marks()->getTaskRankListWithDelegate_andData(self(), Value::dict({{"mark_id", taskInfo->markId}}));
  }
}

void KQWTaskDetailViewController::completeMarkWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  stopActivity();
  // Two requests are answered here and the state tells them apart: 6 is the reply to doPage, 0 the
  // task detail, and any other value counts as a failure.
  if (state == 6) {
    const Value* reply = std::any_cast<Value>(&data);
    // A payload of another type gives a null reply, which is treated as a refusal with an empty
    // message.
    if (reply && FQRead::boolOf((*reply)["valid"])) {
      enterDoTaskView();
    } else {
      doBtn->setEnabled(true);
      std::make_shared<ui::AlertView>("系统提示", reply ? FQRead::textOf((*reply)["log"]) : "", nullptr, "确定",
                                      std::vector<std::string>{})
          ->show();
    }
  } else if (state == 0) {
    // Without a task in the payload the present one stays, so taskInfo does not become null.
    if (const auto* t = std::any_cast<std::shared_ptr<CMarkTask>>(&data); t && *t) taskInfo = *t;
    char counts[96];
    std::snprintf(counts, sizeof counts, "总题量:%d  已完成:%d", taskInfo->pageCount, taskInfo->donePageCount);
    labelPageCount->setText(counts);
  } else {
    // The failure text takes the place of the description and so appears in the guide's web view.
    taskInfo->description = "加载失败";
  }
  // Reached in every state; after a reply to doPage it loads the same description again.
  webViewTaskDescription->loadHTMLString_baseURL(taskInfo->description, "");
}

void KQWTaskDetailViewController::completeGetTaskRankListWithState_andData(int32_t state, const std::any& data) {
  stopActivity();
  if (state == 0) {
    // Rows of an unexpected type read as none, while a failed request keeps the rows already
    // there.
    const auto* rows = std::any_cast<std::vector<std::shared_ptr<CMarkTaskRank>>>(&data);
    taskRankList = rows ? *rows : std::vector<std::shared_ptr<CMarkTaskRank>>{};
  }
  ui::Rect f = taskRankListTableView->frame();
  // Sized to its content with 40 points a row and 40 for the heading: 10 ranks make 440. The
  // numbers must match the row height and the extra row reported below.
  taskRankListTableView->setFrame(ui::Rect(f.origin.x, f.origin.y, f.width(), double(taskRankList.size()) * 40 + 40));
  taskRankListTableView->reloadData();
}

void KQWTaskDetailViewController::doPage() {
  // Disabled while the request is out, so a second tap cannot send another; a refusal enables it
  // again.
  doBtn->setEnabled(false);
  if (!activity->isAnimating()) activity->startAnimating();
  // With no stored user the text is empty; the server's "log" tells why it refuses.
  const std::string uid = pf::UserDefaults::standard()->objectForKey("wendrel_uid").isNull()
                              ? ""
                              : FQRead::textOf(pf::UserDefaults::standard()->objectForKey("wendrel_uid"));
  marks()->enterTaskPageWithDelegate_andData(
      self(), Value::dict({{"debug", 1}, {"mark_id", taskInfo->markId}, {"wendrel_uid", uid}}));
}

void KQWTaskDetailViewController::enterDoTaskView() {
  // Covers both an unset builder and one that returns null for this task; either way the user is
  // told that the task's type is not supported.
  auto screen = screenBuilder() ? screenBuilder()(taskInfo) : nullptr;
  if (!screen) {
    std::make_shared<ui::AlertView>("出现错误", "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试", nullptr,
                                    "确定", std::vector<std::string>{})
        ->show();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(screen, true);
}

long KQWTaskDetailViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  // The extra row is the heading, which remains when the ranking is empty.
  return long(taskRankList.size()) + 1;
}

std::optional<double> KQWTaskDetailViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return 40.0;
}

ui::TableViewCellPtr KQWTaskDetailViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = t.dequeueReusableCellWithIdentifier("cell");
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::defaultStyle, "cell");
  auto labelOf = [&](int tag, const ui::Rect& frame, ui::TextAlignment align) {
    // A reused cell already has its labels, found by tag, so they are built once for each cell.
    // The raw pointer stays valid because the content view holds the label.
    auto* l = cell->contentView()->viewWithTagAs<ui::Label>(tag);
    if (l) return l;
    auto made = std::make_shared<ui::Label>(frame);
    made->setTag(tag);
    made->setFont(ui::Font::systemFontOfSize(12));
    made->setTextAlignment(align);
    cell->contentView()->addSubview(made);
    return made.get();
  };
  ui::Label* a = labelOf(1, ui::Rect(10, 0, 80, 40), ui::TextAlignment::center);
  ui::Label* b = labelOf(2, ui::Rect(90, 0, 130, 40), ui::TextAlignment::left);
  ui::Label* c = labelOf(3, ui::Rect(220, 0, 90, 40), ui::TextAlignment::center);
  if (ip.row == 0) {
    a->setText("排名");
    b->setText("用户名");
    c->setText("答题量");
    // A reused cell may have served as the other kind of row, so text, text colour and background
    // are set in both branches.
    for (auto* l : {a, b, c}) l->setTextColor(kAccent);
    cell->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
    // An inset as wide as the cell leaves no length for the separator under the heading.
    cell->separatorLeftInset = cell->frame().width();
    cell->separatorColor.reset();
    return cell;
  }
  // Row 0 is the heading, so row 1 shows entry 0. A null entry shows rank 0 and no name.
  const auto& r = taskRankList[size_t(ip.row - 1)];
  char text[32];
  std::snprintf(text, sizeof text, "%i", r ? r->rank : 0);
  a->setText(text);
  b->setText(r ? r->userName : "");
  // Counts answers in the task's units: the pages done are divided by unitPageCount.
  std::snprintf(text, sizeof text, "%i", MarkUtil::divValueA_withValueB(r ? r->donePageCount : 0, taskInfo->unitPageCount));
  c->setText(text);
  for (auto* l : {a, b, c}) l->setTextColor(ui::Color::gray());
  cell->setBackgroundColor(ui::Color::whiteColor());
  return cell;
}

bool KQWTaskDetailViewController::webView_shouldStartLoadWithRequest_navigationType(ui::WebView&,
                                                                                   const platform::network::URLRequest& r,
                                                                                   ui::WebViewNavigationType type) {
  // Loads that are not link taps must go through, the guide's own HTML among them.
  if (type != ui::WebViewNavigationType::linkClicked) return true;
  const std::string& url = r.URLString();
  // Takes the text before the first colon. Without a colon, find gives npos and the whole address
  // is compared, which matches none of the three.
  const std::string scheme = url.substr(0, url.find(':'));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return true;
  // False keeps the page in place once the system has opened the link; if it could not, true lets
  // the web view load the link itself.
  return !ui::Application::sharedApplication().openURL(url);
}

void KQWRegisterMarkDetailScene() {
  // The scene can be created by this name only after this call; KQWSetMarkDetailTask then gives
  // the new screen its task.
  ui::Storyboard::registerScene("Main", "markTaskDetailController",
                                [] { return std::make_shared<KQWTaskDetailViewController>(); });
}
