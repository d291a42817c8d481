#include "app/ViewControllers/TaskViewController/kqw_task_list.h"

#include <cmath>
#include <cstdio>

#include "app/core/biz_facade.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/math_util.h"
#include "app/core/util/user_default_util.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

std::shared_ptr<TaskManager> taskManager() { return BizFacade::sharedBizFacade()->taskManager(); }

std::vector<std::shared_ptr<FQTaskInfo>> tasksOf(const std::any& data) {
  const auto* list = std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(&data);
  return list ? *list : std::vector<std::shared_ptr<FQTaskInfo>>{};
}

std::shared_ptr<ui::Label> label(ui::View& parent, const ui::Rect& frame, double size) {
  return KQWMakeLabel(parent, frame, size);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

bool needRefresh() {
  const Value v = pf::UserDefaults::standard()->objectForKey("NeedRefresh");
  return !v.isNull() && FQRead::intOf(v) == 1;
}

void consumeNeedRefresh() {
  pf::UserDefaults::standard()->removeObjectForKey("NeedRefresh");
  pf::UserDefaults::standard()->synchronize();
}

bool topIsTaskScreen(ui::ViewController& screen) {
  auto* nav = screen.navigationController();
  return nav && dynamic_cast<KQWTaskBaseStepViewController*>(nav->topViewController()) != nullptr;
}

// The custom back button of systems before 8.0 comes with KQWViewController.
void emptyFooter(ui::TableView& table) {
  auto footer = std::make_shared<ui::View>(ui::Rect(0, 0, table.frame().width(), 1));
  footer->setBackgroundColor(ui::Color::clear());
  table.setTableFooterView(footer);
}

}  // namespace

// ---- shared pieces ----

std::shared_ptr<ui::Label> KQWMakeLabel(ui::View& parent, const ui::Rect& frame, double size) {
  auto l = std::make_shared<ui::Label>(frame);
  l->setFont(ui::Font::systemFontOfSize(size));
  parent.addSubview(l);
  return l;
}

void KQWMakeAwardLabels(ui::View& parent, std::shared_ptr<ui::Label>& number, std::shared_ptr<ui::Label>& type,
                        std::shared_ptr<ui::Label>& extra) {
  const ui::Color orange = ui::Color::rgb255(214, 90, 0);
  number = KQWMakeLabel(parent, ui::Rect(240, 10, 70, 28), 20);
  number->setTextAlignment(ui::TextAlignment::right);
  number->setTextColor(orange);
  type = KQWMakeLabel(parent, ui::Rect(240, 40, 70, 18), 12);
  type->setTextAlignment(ui::TextAlignment::right);
  extra = KQWMakeLabel(parent, ui::Rect(240, 20, 70, 30), 12);
  extra->setTextAlignment(ui::TextAlignment::right);
  extra->setTextColor(orange);
  // Laid out on a 320-point row: the award keeps to the row's right edge.
  for (const auto& l : {number, type, extra}) l->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
}

void KQWShowAward(const FQAward& award, ui::Label& number, ui::Label& type, ui::Label& extra) {
  if (award.type == "FQScore") {
    number.setText(award.value);
    type.setText("礼券");
    extra.setText("");
  } else if (award.type == "StrDesc") {
    number.setText("");
    type.setText("");
    extra.setText(award.extraDesc);
  }
}

void KQWMakeCarousel(ui::View& parent, const ui::Rect& frame, ui::CollectionViewDataSource* source,
                     ui::ScrollViewDelegate* delegate, std::shared_ptr<ui::CollectionView>& carousel,
                     std::shared_ptr<ui::PageControl>& pages, std::function<void()> onPageChange) {
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {frame.width(), frame.height()};
  layout.minimumLineSpacing = 0;
  layout.scrollDirection = ui::CollectionViewScrollDirection::horizontal;
  carousel = std::make_shared<ui::CollectionView>(frame, layout);
  carousel->setBackgroundColor(ui::Color::rgb255(240, 240, 240));
  // The carousel's one item shows the service's banner.
  carousel->registerClass_forCellWithReuseIdentifier(
      [] {
        auto cell = std::make_shared<ui::CollectionViewCell>();
        auto banner = std::make_shared<ui::ImageView>(cell->contentView()->bounds());
        banner->setImage(KQWResourceImage("banner"));
        banner->setContentMode(ui::ViewContentMode::scaleAspectFill);
        banner->setClipsToBounds(true);
        banner->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        cell->contentView()->addSubview(banner);
        return cell;
      },
      "actCollectionViewCell");
  carousel->dataSource = source;
  carousel->delegate = delegate;
  parent.addSubview(carousel);
  pages = std::make_shared<ui::PageControl>(
      ui::Rect(frame.origin.x, frame.origin.y + frame.height() - 20, frame.width(), 20));
  pages->addTarget_action_forControlEvents(
      nullptr, [onPageChange](ui::Control&, unsigned) { onPageChange(); }, ui::ControlEventValueChanged);
  parent.addSubview(pages);
}

void KQWScrollCarouselToPage(ui::CollectionView& carousel, long page) {
  const ui::Rect item = carousel.frameForItemAtIndexPath({0, page});
  const double x = item.origin.x + item.width() / 2 - carousel.bounds().width() / 2;
  carousel.setContentOffset_animated(ui::Point{std::max(0.0, x), 0}, true);
}

void KQWToggleFilterPopup(ui::ViewController& screen, std::shared_ptr<ui::View>& pop,
                          const std::function<std::shared_ptr<ui::View>()>& make) {
  if (!pop) pop = make();
  if (pop->superview() == screen.view().get())
    pop->removeFromSuperview();
  else
    screen.view()->addSubview(pop);
}

KQWMoreCell::KQWMoreCell(const std::string& identifier) : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, identifier) {
  button = ui::Button::buttonWithType(ui::ButtonType::system);
  button->setTag(9);
  button->setTitle_forState("加载更多", ui::ControlStateNormal);
  button->setTitleColor_forState(ui::Color::rgb255(214, 90, 0), ui::ControlStateNormal);
  button->addTarget_action_forControlEvents(
      this,
      [this](ui::Control& c, unsigned) {
        if (onLoadMore) onLoadMore(static_cast<ui::Button&>(c));
      },
      ui::ControlEventTouchUpInside);
  contentView()->addSubview(button);
}

void KQWMoreCell::layoutSubviews() {
  ui::TableViewCell::layoutSubviews();
  const ui::Rect b = contentView()->bounds();
  button->setFrame(ui::Rect(b.width() / 2 - 80, 4, 160, b.height() - 8));
}

void KQWRegisterMoreCell(ui::TableView& table, const std::string& identifier) {
  table.registerClass_forCellReuseIdentifier([identifier] { return std::make_shared<KQWMoreCell>(identifier); },
                                             identifier);
}

ui::TableViewCellPtr KQWMoreCellFor(ui::TableView& table, const std::string& identifier,
                                    std::function<void(ui::Button&)> loadMore) {
  auto cell = std::dynamic_pointer_cast<KQWMoreCell>(table.dequeueReusableCellWithIdentifier_forIndexPath(identifier, {}));
  if (!cell) cell = std::make_shared<KQWMoreCell>(identifier);
  cell->button->setTitle_forState("加载更多", ui::ControlStateNormal);
  cell->onLoadMore = std::move(loadMore);
  return cell;
}

void KQWAlertUnsupportedTask() {
  std::make_shared<ui::AlertView>("出现错误", "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试", nullptr,
                                  "确定", std::vector<std::string>{})
      ->show();
}

std::shared_ptr<ui::TableView> KQWMakeListTable(ui::View& parent, ui::TableViewDataSource* source,
                                                ui::TableViewDelegate* delegate, double top) {
  const ui::Rect b = parent.bounds();
  auto table = std::make_shared<ui::TableView>(ui::Rect(0, top, b.width(), b.height() - top));
  table->dataSource = source;
  table->tableDelegate = delegate;
  table->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  parent.addSubview(table);
  emptyFooter(*table);
  return table;
}

std::shared_ptr<ui::View> KQWMakeFilterPopup(double width, const std::string& image, const ui::Rect& imageFrame,
                                             const ui::Rect& entryFrame, std::function<void()> onHide,
                                             std::function<void()> onEntry) {
  auto pop = std::make_shared<ui::View>(ui::Rect(0, 0, width, 600));
  pop->setBackgroundColor(ui::Color::clear());
  auto hide = std::make_shared<ui::Button>(pop->bounds());
  hide->setBackgroundColor(ui::Color::clear());
  hide->addTarget_action_forControlEvents(nullptr, [onHide](ui::Control&, unsigned) { onHide(); },
                                          ui::ControlEventTouchUpInside);
  pop->addSubview(hide);
  auto menu = std::make_shared<ui::ImageView>(imageFrame);
  menu->setImage(KQWResourceImage(image));
  pop->addSubview(menu);
  auto entry = std::make_shared<ui::Button>(entryFrame);
  entry->setBackgroundColor(ui::Color::clear());
  entry->addTarget_action_forControlEvents(nullptr, [onEntry](ui::Control&, unsigned) { onEntry(); },
                                           ui::ControlEventTouchUpInside);
  pop->addSubview(entry);
  return pop;
}

long KQWCarouselPage(double offsetX, double contentWidth, long pages) {
  if (pages < 1) return 0;
  const double raw = offsetX / contentWidth * double(pages) + 0.5;
  if (!(contentWidth > 0) || !std::isfinite(raw)) return 0;
  const double page = std::floor(raw);
  if (page < 0) return 0;
  if (page > double(pages - 1)) return pages - 1;
  return long(page);
}

std::string KQWInstallSceneHelp(ui::ViewController& screen, const FQScene* scene, std::function<void()> openHelp) {
  if (!scene || FQRead::intOf(scene->helpHint["status"]) != 1) return "";
  const std::string text = FQRead::textOf(scene->helpHint["content"]);
  auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
  button->setImage_forState(KQWResourceImage("help_icon"), ui::ControlStateNormal);
  button->addTarget_action_forControlEvents(nullptr, [openHelp](ui::Control&, unsigned) { openHelp(); },
                                            ui::ControlEventTouchUpInside);
  screen.navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(button));
  char key[16];
  std::snprintf(key, sizeof key, "%d", scene->serverId);
  if (KQWUserDefaultUtil::getWithKey(key).isNull()) {
    openHelp();
    KQWUserDefaultUtil::saveWithValeu_andKey(Value("1"), key);
  }
  return text;
}

void KQWPushHelp(ui::ViewController& screen, const std::string& text) {
  auto help = std::make_shared<KQWBaseHelpViewController>();
  help->setHelpContent(text);
  if (auto* nav = screen.navigationController()) nav->pushViewController_animated(help, true);
}

// ---- KQWTaskListTableViewCell ----

KQWTaskListTableViewCell::KQWTaskListTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, "taskListTableViewCell") {
  ui::View& c = *contentView();
  iconImageView = std::make_shared<ui::ImageView>(ui::Rect(8, 8, 14, 14));
  iconImageView->setImage(KQWResourceImage("applied"));
  c.addSubview(iconImageView);
  iconTagLabelView = label(c, ui::Rect(8, 26, 40, 14), 10);
  titleLabelView = label(c, ui::Rect(26, 4, 210, 22), 16);
  descriptionLabelView = label(c, ui::Rect(26, 26, 210, 44), 12);
  descriptionLabelView->setNumberOfLines(0);
  descriptionLabelView->setTextColor(ui::Color::rgb255(120, 120, 120));
  for (const auto& l : {titleLabelView, descriptionLabelView}) l->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  KQWMakeAwardLabels(c, awardNumberLabelView, awardTypeLabelView, lbExtra);
  awardNumberLabelView->setText("0");
  awardTypeLabelView->setText("礼券");
}

void KQWTaskListTableViewCell::renderTask_andGPS(const std::shared_ptr<FQTaskInfo>& task,
                                                 const std::shared_ptr<FQGPS>& gps) {
  taskInfo = task;
  iconTagLabelView->setHidden(true);
  if (!task) return;
  iconImageView->setHidden(!task->isApply);
  titleLabelView->setText(task->name);
  const std::string description = replaceAll(task->description, "|", "\n");
  if (task->viewType == "GEO") {
    const QWPoint here{gps ? gps->x : 0.0f, gps ? gps->y : 0.0f};
    const QWPoint there{task->gps ? task->gps->x : 0.0f, task->gps ? task->gps->y : 0.0f};
    char text[64];
    std::snprintf(text, sizeof text, "距离%.0f米\r\n", double(MathUtil::getDisWithGps1_andGps2(there, here)));
    descriptionLabelView->setText(text + description);
  } else {
    descriptionLabelView->setText(description);
  }
  auto award = !task->defaultAwards.empty() && task->defaultAwards.front()
                   ? task->defaultAwards.front()
                   : FQAward::quickBuildWithName_andType_andValue_andStatue("无", "礼券", "无", 0);
  KQWShowAward(*award, *awardNumberLabelView, *awardTypeLabelView, *lbExtra);
}

// ---- KQWTaskRowsSource ----

long KQWTaskRowsSource::tableView_numberOfRowsInSection(ui::TableView&, long) {
  return long(rows().size()) + (atEnd() ? 0 : 1);
}

ui::TableViewCellPtr KQWTaskRowsSource::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  if (size_t(ip.row) >= rows().size())
    return KQWMoreCellFor(t, "MoreCell", [this](ui::Button& b) {
      b.setTitle_forState("正在加载...", ui::ControlStateNormal);
      loadMore(b);
    });
  auto cell = std::dynamic_pointer_cast<KQWTaskListTableViewCell>(
      t.dequeueReusableCellWithIdentifier_forIndexPath("taskListTableViewCell", ip));
  if (!cell) cell = std::make_shared<KQWTaskListTableViewCell>();
  cell->renderTask_andGPS(rows()[size_t(ip.row)], rowGps());
  return cell;
}

std::optional<double> KQWTaskRowsSource::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath ip) {
  return size_t(ip.row) >= rows().size() ? 44.0 : 74.0;
}

void KQWTaskRowsSource::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  if (size_t(ip.row) >= rows().size()) return;
  t.deselectRowAtIndexPath_animated(ip, true);
  chooseTask(rows()[size_t(ip.row)]);
}

namespace {
void registerRowCells(ui::TableView& table) {
  table.registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWTaskListTableViewCell>(); },
                                             "taskListTableViewCell");
  KQWRegisterMoreCell(table, "MoreCell");
}
}  // namespace

// ---- KQWBaseTaskListViewController ----

void KQWBaseTaskListViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  navigationItem()->setTitle(scene ? scene->title : "");
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  helpText = KQWInstallSceneHelp(*this, scene.get(), [weak] {
    if (auto s = std::dynamic_pointer_cast<KQWBaseTaskListViewController>(weak.lock())) s->clickHelpView();
  });
  taskListTableView = KQWMakeListTable(*view(), this, this);
  registerRowCells(*taskListTableView);
  ui::ProgressDisplay::showWithStatus("正在加载");
}

void KQWBaseTaskListViewController::clickHelpView() {
  // The first visit opens the help from viewDidLoad, before helpText is kept.
  KQWPushHelp(*this, helpText.empty() && scene ? FQRead::textOf(scene->helpHint["content"]) : helpText);
}

void KQWBaseTaskListViewController::onNavigationBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  ui::ProgressDisplay::dismiss();
}

void KQWBaseTaskListViewController::openTask(const std::shared_ptr<FQTaskInfo>& task) {
  auto screen = KQWTaskBaseStepViewController::buildView(task);
  if (!screen) {
    KQWAlertUnsupportedTask();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(screen, true);
}

// ---- KQWTaskInfoListViewController ----

KQWTaskInfoListViewController::~KQWTaskInfoListViewController() {
  pf::NotificationCenter::defaultCenter()->removeObserver(this);
}

std::shared_ptr<TaskManageDelegate> KQWTaskInfoListViewController::self() {
  return std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this());
}

void KQWTaskInfoListViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  pageNum = 20;
  isEnd = true;
  offset = 0;
  overTime = 0;
  const int32_t sceneId = scene ? scene->serverId : 0;
  if (scene && scene->sortType == 2) {
    auto tracker = KQWMapManager::sharedManager();
    if (!tracker->running()) tracker->startWithDelegate(std::dynamic_pointer_cast<KQWMapGPSDelegate>(shared_from_this()));
    ui::ProgressDisplay::showWithStatus("正在获取位置");
  } else {
    taskManager()->getTaskInfoWithDelegate_andSceneId_andOffset_andLimit(self(), sceneId, 0, pageNum);
  }
  isLoadFailed = false;
  navigationItem()->setTitle(scene ? scene->title : "");
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  helpText = KQWInstallSceneHelp(*this, scene.get(), [weak] {
    if (auto s = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(weak.lock())) s->clickHelpView();
  });
  KQWMakeCarousel(*view(), ui::Rect(0, 0, view()->bounds().width(), 100), this, this, activityCollectionView,
                  activityCollectionPageController, [this] { onActivityCollectionPageControllerValueChange(); });
  taskListTableView = KQWMakeListTable(*view(), this, this, 100);
  registerRowCells(*taskListTableView);
  ui::ProgressDisplay::showWithStatus("正在加载");
  auto me = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(shared_from_this());
  pf::NotificationCenter::defaultCenter()->addObserver(me, &KQWTaskInfoListViewController::completeTask,
                                                       "TASK_COMPLETE");
}

void KQWTaskInfoListViewController::viewWillAppear(bool animated) {
  KQWViewController::viewWillAppear(animated);
  if (!isLoadFailed && !needRefresh()) return;
  taskManager()->getTaskInfoWithDelegate_andSceneId(
      KQWForwardTo(std::dynamic_pointer_cast<KQWTaskInfoListViewController>(shared_from_this()),
                   &KQWTaskInfoListViewController::completeRefreshWithState_andData),
      scene ? scene->serverId : 0);
  LogHelper::log_as_from("load taskinfo again", LogHelper::kInfo, this);
  consumeNeedRefresh();
}

void KQWTaskInfoListViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  KQWMapManager::sharedManager()->stopFor(this);
}

void KQWTaskInfoListViewController::onNavigationBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
  ui::ProgressDisplay::dismiss();
}

void KQWTaskInfoListViewController::clickHelpView() {
  KQWPushHelp(*this, helpText.empty() && scene ? FQRead::textOf(scene->helpHint["content"]) : helpText);
}

void KQWTaskInfoListViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& gps) {
  FQ_DCHECK_MAIN_THREAD();
  if (!gps) {
    ui::ProgressDisplay::showErrorWithStatus("无法获取位置");
    return;
  }
  myGps = gps;
  KQWMapManager::sharedManager()->stop();
  taskManager()->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(self(), scene ? scene->serverId : 0, gps->x,
                                                                          gps->y, 0, pageNum);
  ui::ProgressDisplay::showWithStatus("正在获取任务");
}

void KQWTaskInfoListViewController::failed() {
  ui::ProgressDisplay::showErrorWithStatus("获取失败");
  isLoadFailed = true;
  LogHelper::log_as_from("获取taskinfo失败", LogHelper::kError, this);
}

void KQWTaskInfoListViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  if (state == TaskManageStateApplied) {
    const Value* reply = std::any_cast<Value>(&data);
    applied(reply ? *reply : Value());
    return;
  }
  if (state != TaskManageStateSuccess) {
    failed();
    return;
  }
  // The first page.
  isEnd = false;
  activityList = tasksOf(data);
  if (!activityList.empty()) offset += pageNum;
  taskListTableView->reloadData();
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
  isLoadFailed = false;
  LogHelper::log_as_from("获取taskinfo成功", LogHelper::kInfo, this);
}

void KQWTaskInfoListViewController::completeRefreshWithState_andData(int32_t state, const std::any& data) {
  if (state != TaskManageStateSuccess) {
    failed();
    return;
  }
  // The whole list without paging replaces the rows; the next page follows them.
  isEnd = false;
  activityList = tasksOf(data);
  offset = int32_t(activityList.size());
  taskListTableView->reloadData();
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
  isLoadFailed = false;
  LogHelper::log_as_from("获取taskinfo成功", LogHelper::kInfo, this);
}

void KQWTaskInfoListViewController::completeLoadMoreWithState_andData(int32_t state, const std::any& data) {
  isFooterLoading = false;
  if (state != TaskManageStateSuccess) {
    failed();  // the rows stay; the button asks for the page again
    return;
  }
  isEnd = false;
  auto page = tasksOf(data);
  activityList.insert(activityList.end(), page.begin(), page.end());
  if (!page.empty()) offset += pageNum;
  taskListTableView->reloadData();
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
  isLoadFailed = false;
  LogHelper::log_as_from("获取taskinfo成功", LogHelper::kInfo, this);
}

void KQWTaskInfoListViewController::loadMore(ui::Button&) {
  if (isFooterLoading) return;  // that page is under way
  isFooterLoading = true;
  auto more = KQWForwardTo(std::dynamic_pointer_cast<KQWTaskInfoListViewController>(shared_from_this()),
                           &KQWTaskInfoListViewController::completeLoadMoreWithState_andData);
  const int32_t sceneId = scene ? scene->serverId : 0;
  if (myGps)
    taskManager()->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(more, sceneId, myGps->x, myGps->y, offset,
                                                                            pageNum);
  else
    taskManager()->getTaskInfoWithDelegate_andSceneId_andOffset_andLimit(more, sceneId, offset, pageNum);
}

void KQWTaskInfoListViewController::chooseTask(const std::shared_ptr<FQTaskInfo>& task) {
  overTime = task ? task->overTime : 0;
  vc = KQWTaskBaseStepViewController::buildView(task);
  if (!vc) {
    KQWAlertUnsupportedTask();
    return;
  }
  if (vc->taskInfo() && vc->taskInfo()->status_control == 1) {
    applyTask(vc->taskInfo());
    return;
  }
  pushChosen();
}

void KQWTaskInfoListViewController::pushChosen() {
  if (!vc || topIsTaskScreen(*this)) return;
  if (auto* nav = navigationController()) nav->pushViewController_animated(vc, true);
}

void KQWTaskInfoListViewController::applyTask(const std::shared_ptr<FQTaskInfo>& task) {
  taskManager()->applyTask_andDelegate(task ? task->serverId : 0, self());
}

void KQWTaskInfoListViewController::applied(const Value& reply) {
  const int32_t code = FQRead::intOf(reply["result"]["task"]["error_code"]);
  switch (code) {
    case 0:
      pushChosen();
      break;
    case 1:
      onNavigationBackButtonClick();  // dismisses the display first
      ui::ProgressDisplay::showErrorWithStatus("你已经完成的任务数量足够了！");
      break;
    case 2:
    case 3:
      ui::ProgressDisplay::showErrorWithStatus("该任务已被领取，请点击其余任务");
      break;
    case 4: {
      char text[128];
      if (overTime >= 1)
        std::snprintf(text, sizeof text, "你之前有任务未提交成功，请等待%d分钟~", overTime);
      else
        std::snprintf(text, sizeof text, "你之前有任务未提交成功，请等待~");
      ui::ProgressDisplay::showErrorWithStatus(text);
      break;
    }
    default:
      pf::Console::log(pf::toJson(reply));
  }
}

void KQWTaskInfoListViewController::completeTask(const pf::Notification& n) {
  const int32_t id = FQRead::intOf(n.userInfo["task_info_id"]);
  std::shared_ptr<FQTaskInfo> gone;
  for (const auto& t : activityList)
    if (t && t->serverId == id && t->leftNum >= 1) {
      t->leftNum -= 1;
      if (t->leftNum < 1) gone = t;
    }
  if (!gone) return;
  std::erase(activityList, gone);
  taskListTableView->reloadData();
}

long KQWTaskInfoListViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  activityCollectionPageController->setNumberOfPages(1);
  return 1;
}

ui::CollectionViewCellPtr KQWTaskInfoListViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                              ui::IndexPath ip) {
  return c.dequeueReusableCellWithReuseIdentifier_forIndexPath("actCollectionViewCell", ip);
}

void KQWTaskInfoListViewController::scrollViewDidScroll(ui::ScrollView& s) {
  if (&s != activityCollectionView.get()) return;
  activityCollectionPageController->setCurrentPage(KQWCarouselPage(
      s.contentOffset().x, s.contentSize().width, activityCollectionPageController->numberOfPages()));
}

void KQWTaskInfoListViewController::onActivityCollectionPageControllerValueChange() {
  KQWScrollCarouselToPage(*activityCollectionView, activityCollectionPageController->currentPage());
}

// ---- KQWGeoTaskInfoListViewController ----

void KQWGeoTaskInfoListViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  if (title().empty()) setTitle("附近任务");
  pageNum = 20;
  isEnd = true;
  auto tracker = KQWMapManager::sharedManager();
  if (!tracker->running()) tracker->startWithDelegate(std::dynamic_pointer_cast<KQWMapGPSDelegate>(shared_from_this()));
  ui::ProgressDisplay::showWithStatus("正在获取位置");
  isLoadFailed = false;
  backButton = std::make_shared<ui::Button>(ui::Rect(0, 0, 32, 32));
  backButton->setImage_forState(KQWResourceImage("taskfilter"), ui::ControlStateNormal);
  backButton->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { chooseTaskType(); },
                                                ui::ControlEventTouchUpInside);
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(backButton));
  taskListTableView = KQWMakeListTable(*view(), this, this);
  registerRowCells(*taskListTableView);
}

void KQWGeoTaskInfoListViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  KQWMapManager::sharedManager()->stopFor(this);
}

void KQWGeoTaskInfoListViewController::onNavigationBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void KQWGeoTaskInfoListViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& gps) {
  if (!gps) {
    ui::ProgressDisplay::showErrorWithStatus("无法获取位置");
    return;
  }
  myGps = gps;
  KQWMapManager::sharedManager()->stop();
  taskManager()->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(
      std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()), 0, gps->x, gps->y, 0, pageNum);
  ui::ProgressDisplay::showWithStatus("正在获取任务");
}

void KQWGeoTaskInfoListViewController::page(int32_t state, const std::any& data, bool append) {
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("获取失败");
    isLoadFailed = true;
    LogHelper::log_as_from("获取taskinfo失败", LogHelper::kError, this);
    return;
  }
  auto tasks = tasksOf(data);
  isEnd = int32_t(tasks.size()) < pageNum;
  if (append)
    activityList.insert(activityList.end(), tasks.begin(), tasks.end());
  else
    activityList = std::move(tasks);
  taskListTableView->reloadData();
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
  isLoadFailed = false;
  LogHelper::log_as_from("获取taskinfo成功", LogHelper::kInfo, this);
}

void KQWGeoTaskInfoListViewController::completeWithState_andData(int32_t state, const std::any& data) {
  page(state, data, false);
}

void KQWGeoTaskInfoListViewController::completeLoadMoreWithState_andData(int32_t state, const std::any& data) {
  isFooterLoading = false;
  page(state, data, true);
}

void KQWGeoTaskInfoListViewController::loadMore(ui::Button&) {
  if (isFooterLoading || !myGps) return;
  isFooterLoading = true;
  taskManager()->getGEOTaskList_andSceneId_andX_andY_andOffset_andLimit(
      KQWForwardTo(std::dynamic_pointer_cast<KQWGeoTaskInfoListViewController>(shared_from_this()),
                   &KQWGeoTaskInfoListViewController::completeLoadMoreWithState_andData),
      0, myGps->x, myGps->y, int32_t(activityList.size()), pageNum);
}

void KQWGeoTaskInfoListViewController::chooseTask(const std::shared_ptr<FQTaskInfo>& task) {
  auto screen = KQWTaskBaseStepViewController::buildView(task);
  if (!screen) {
    KQWAlertUnsupportedTask();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(screen, true);
}

void KQWGeoTaskInfoListViewController::chooseTaskType() {
  const double W = view()->bounds().width();
  KQWToggleFilterPopupOf(*this, "filter_bg2", ui::Rect(W - 158, -6, 157, 128), ui::Rect(W - 158, 12, 145, 48), &KQWGeoTaskInfoListViewController::toChooseAllTask);
}

void KQWGeoTaskInfoListViewController::hidePopView(ui::View& pop) { pop.removeFromSuperview(); }

void KQWGeoTaskInfoListViewController::toChooseAllTask(ui::View& pop) {
  pop.removeFromSuperview();
  onNavigationBackButtonClick();
}

// ---- KQWInterfaceTaskInfoViewController ----

namespace {
// Holds the screen weakly: the search retains its delegate.
class PoiForwarder : public KMKPoiSearchDelegate {
 public:
  explicit PoiForwarder(std::weak_ptr<ui::ViewController> screen) : screen_(std::move(screen)) {}
  void onGetPoiResult_result_errorCode(KMKPoiSearch& searcher, const std::shared_ptr<KMKPoiResult>& result,
                                       int errorCode) override {
    if (auto s = std::dynamic_pointer_cast<KQWInterfaceTaskInfoViewController>(screen_.lock()))
      s->onGetPoiResult_result_errorCode(searcher, result, errorCode);
  }

 private:
  std::weak_ptr<ui::ViewController> screen_;
};
}  // namespace

std::vector<std::string> KQWInterfaceTaskInfoViewController::keywordsOf(const std::string& sceneExtra) {
  std::vector<std::string> out;
  const pf::JsonResult parsed = pf::parseJson(sceneExtra);
  const Value& list = parsed.value["data_source"]["poi_type"];
  if (!list.isArray()) return out;
  for (const Value& k : list)
    if (k.isString()) out.push_back(k.string());
  return out;
}

std::shared_ptr<KMKPoiSearchDelegate> KQWInterfaceTaskInfoViewController::searchDelegate() {
  return std::make_shared<PoiForwarder>(shared_from_this());
}

void KQWInterfaceTaskInfoViewController::viewDidLoad() {
  KQWBaseTaskListViewController::viewDidLoad();
  ui::ProgressDisplay::showWithStatus("正在加载任务");
  taskManager()->getTaskInfoWithDelegate_andSceneId(std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()),
                                                    scene ? scene->serverId : 0);
  taskArray.clear();
  pageNum = 20;
  pageIndex = 0;
  isEnd = true;
  keywordArray = keywordsOf(scene ? scene->extraDesc : "");
  keywordIndex = 0;
  pageNum = keywordArray.empty() ? 0 : 20 / int32_t(keywordArray.size());
}

void KQWInterfaceTaskInfoViewController::viewWillAppear(bool animated) {
  KQWBaseTaskListViewController::viewWillAppear(animated);
  if (_searcher) _searcher->setDelegate(searchDelegate());  // answers reach the screen again
}

void KQWInterfaceTaskInfoViewController::viewDidDisappear(bool animated) {
  KQWBaseTaskListViewController::viewDidDisappear(animated);
  if (_searcher) _searcher->setDelegate(nullptr);
  // Left before a usable fix: the next screen must find the tracker stopped.
  KQWMapManager::sharedManager()->stopFor(this);
}

void KQWInterfaceTaskInfoViewController::completeWithState_andData(int32_t state, const std::any& data) {
  auto tasks = tasksOf(data);
  if (state != TaskManageStateSuccess || tasks.empty()) return;
  templeTaskInfo = tasks.front();
  ui::ProgressDisplay::showWithStatus("正在获取位置信息");
  auto tracker = KQWMapManager::sharedManager();
  if (!tracker->running()) tracker->startWithDelegate(std::dynamic_pointer_cast<KQWMapGPSDelegate>(shared_from_this()));
}

void KQWInterfaceTaskInfoViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& gps) {
  if (!gps) {
    ui::ProgressDisplay::showErrorWithStatus("位置获取失败");
    return;
  }
  if (!KQWIsUsableFix(gps->x, gps->y)) return;  // not used: the tracker goes on
  myGps = gps;
  KQWMapManager::sharedManager()->stop();
  _searcher = std::make_shared<KMKPoiSearch>();
  _searcher->setDelegate(searchDelegate());
  requestPoi();
}

void KQWInterfaceTaskInfoViewController::requestPoi() {
  keywordArray = keywordsOf(scene ? scene->extraDesc : "");
  if (!_searcher || !myGps || keywordIndex < 0 || size_t(keywordIndex) >= keywordArray.size()) {
    searching_ = false;  // no keywords: no search
    return;
  }
  auto option = std::make_shared<KMKNearbySearchOption>();
  option->setRadius(4000);
  option->pageIndex = pageIndex;
  option->setPageCapacity(pageNum);
  option->setLocation({myGps->y, myGps->x});
  option->keyword = keywordArray[size_t(keywordIndex)];
  searching_ = true;
  if (!_searcher->poiSearchNearBy(option)) searching_ = false;  // refused: no answer comes
}

void KQWInterfaceTaskInfoViewController::onGetPoiResult_result_errorCode(KMKPoiSearch&,
                                                                        const std::shared_ptr<KMKPoiResult>& found,
                                                                        int errorCode) {
  ui::ProgressDisplay::dismiss();
  if (errorCode != 0 || !found) {
    searching_ = false;
    return;
  }
  const KMKPoiResult& result = *found;
  isEnd = int32_t(result.poiInfoList.size()) < pageNum;
  for (const auto& place : result.poiInfoList) {
    if (!place || !templeTaskInfo) continue;
    auto task = FQTaskInfo::copyTask(*templeTaskInfo);
    task->extraDesc = replaceAll(replaceAll(task->extraDesc, "%ADDRESS%", place->address), "%NAME%", place->name);
    FQTaskInfo::parserFromExtraStr_andTaskInfo(Value(task->extraDesc), *task);
    task->name = place->name;
    task->description = place->address;
    task->gps = FQGPS::buildQuickWithX_andY_andAccuray(float(place->pt.longitude), float(place->pt.latitude), 0);
    taskArray.push_back(std::move(task));
  }
  if (keywordIndex < int32_t(keywordArray.size()) - 1) {
    ++keywordIndex;
    requestPoi();
    return;
  }
  searching_ = false;
  taskListTableView->reloadData();
}

void KQWInterfaceTaskInfoViewController::loadMore(ui::Button&) {
  if (searching_ || !_searcher) return;  // a chain is under way
  ++pageIndex;
  keywordIndex = 0;
  requestPoi();
}

// ---- storyboard ----

void KQWRegisterTaskListScenes() {
  ui::Storyboard::registerScene("Main_iPhone", "TaskInfoListViewController",
                                [] { return std::make_shared<KQWTaskInfoListViewController>(); });
  ui::Storyboard::registerScene("Main_iPhone", "GeoTaskInfoListViewController", [] {
    auto s = std::make_shared<KQWGeoTaskInfoListViewController>();
    s->setTitle("附近任务");
    return s;
  });
  ui::Storyboard::registerScene("Main_iPhone", "InterfaceTaskInfoViewController",
                                [] { return std::make_shared<KQWInterfaceTaskInfoViewController>(); });
}
