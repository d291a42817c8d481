/*
 * Shows stored tasks on three kinds of screen: one task's photos and address, the drafts waiting
 * to be handed in, and the history loaded page by page. The lists take their tasks from the shared
 * task manager and open a detail screen, submittable for a draft and read-only for history.
 * Submissions and history pages are answered through delegate calls carrying a state and an
 * untyped payload, and flags keep a second request from starting meanwhile. Points earned are
 * announced through notifications, so other screens can update without knowing these.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/core/biz_facade.h"
#include "app/core/io_util.h"
#include "app/core/util/strings.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
namespace fs = std::filesystem;
using pf::Value;

namespace {

std::shared_ptr<TaskManager> taskManager() { return BizFacade::sharedBizFacade()->taskManager(); }

std::shared_ptr<ui::Label> label(ui::View& parent, const ui::Rect& frame, double size) {
  return KQWMakeLabel(parent, frame, size);
}

std::string lower(std::string s) {
  // The cast matters: bytes of UTF-8 text can be negative as plain char, and passing a negative
  // value to tolower is undefined.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Both paths are made canonical first, so symbolic links and ".." are resolved before comparing:
// "/c/photo/../db" becomes "/c/db" and is not inside "/c/photo". The weak form also accepts a file
// that does not exist yet. An error counts as outside.
bool inside(const std::string& folder, const std::string& path) {
  std::error_code ec;
  const fs::path base = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  auto b = base.begin(), q = p.begin();
  // Compares whole path components, not characters, so "/c/photo2/x" does not pass as being inside
  // "/c/photo".
  for (; b != base.end(); ++b, ++q)
    if (q == p.end() || *b != *q) return false;
  // Something must remain after the folder's own components; the folder itself is not inside
  // itself.
  return q != p.end();
}

std::string dateText(const std::optional<pf::Date>& date) {
  // A task without a completion date gets an empty label rather than a made-up time.
  return date ? DateHelper::getDateStringWithFormat_forDate("yyyy-MM-dd HH:mm", *date) : "";
}

void alertNoDetail() {
  std::make_shared<ui::AlertView>("发生错误", "当前版本不支持该类型的应用，请尝试更新至最新版查看", nullptr, "确定",
                                  std::vector<std::string>{})
      ->show();
}

}  // namespace

bool KQWIsPictureUrl(const std::string& photo) {
  // rfind with position 0 can match only at the start, so it is a prefix test that does not scan
  // the whole string. It is case-sensitive.
  return photo.rfind("http://", 0) == 0 || photo.rfind("https://", 0) == 0;
}

bool KQWIsCachedMediaPath(const std::string& path) {
  // Addresses are ruled out before any file system work. What remains must lie in the photo, video
  // or audio cache folder; the detail screen opens local files only after this test.
  if (path.empty() || KQWIsPictureUrl(path)) return false;
  return inside(AppFolderHelper::getPhotoCachePath(), path) || inside(AppFolderHelper::getVideoCachePath(), path) ||
         inside(AppFolderHelper::getAudioCachePath(), path);
}

// ---- detail screens ----

KQWTaskDetailCollectionViewCell::KQWTaskDetailCollectionViewCell() {
  photoImageView = std::make_shared<EMAsyncImageView>(ui::Rect(0, 0, 140, 140));
  contentView()->addSubview(photoImageView);
  introductionLabel = label(*contentView(), ui::Rect(0, 140, 140, 16), 11);
  // Photo 140, introduction 16 and address 30 points add up to 186, the item height the collection
  // layout uses. Change them together.
  addressLabel = label(*contentView(), ui::Rect(0, 156, 140, 30), 11);
  addressLabel->setNumberOfLines(2);
}

void KQWTaskRecordDetailViewController::setReadonly(bool r) {
  readonly = r;
  // Before the view is loaded there is nothing to remove, because viewDidLoad adds the submit
  // button only when readonly is false. Calling this with false later does not bring a removed
  // button back.
  if (readonly && isViewLoaded()) navigationItem()->setRightBarButtonItem(nullptr);
}

// Works before and after the view is loaded: the collection view is reloaded only if it already
// exists. Reading the answers and reloading belong together, since the cells index straight into
// photos.
void KQWTaskRecordDetailViewController::setTask(std::shared_ptr<FQTask> t) {
  task = std::move(t);
  readAnswers();
  if (readonly) navigationItem()->setRightBarButtonItem(nullptr);
  if (photoCollectionView) photoCollectionView->reloadData();
}

// Turns the task's answers into the photo entries the cells show. The address and the picture
// lists are picked out by input kind and the other kinds are passed over.
void KQWTaskRecordDetailViewController::readAnswers() {
  photos.clear();
  if (!task) return;
  for (const auto& input : task->userinputList) {
    if (!input) continue;
    pf::Console::log("input is " + input->detail);
    const int32_t kind = input->uiType();
    if (kind == FQInputKindAddress) {
      // If there are several address answers, the last one is kept, and it is shown under every
      // photo.
      address = input->detail;
      continue;
    }
    // A step task also shows its files, videos and shot pictures.
    const bool pictures = kind == FQInputKindGPSPhotoUrlList ||
                          (stepDetail_ && (kind == FQInputKindAttachmentUrlList || kind == FQInputKindVideoUrlList ||
                                           kind == FQInputKindShootUploadUrlList));
    if (!pictures) continue;
    const pf::JsonResult parsed = pf::parseJson(input->detail);
    // A list that does not parse is skipped before the clear below, so it cannot wipe out an
    // earlier list that did.
    if (!parsed.ok() || !parsed.value.isArray()) continue;
    // With two lists of 3 and 2 entries, a plain detail ends up with the 2 of the second list,
    // while a step detail gathers all 5.
    if (!stepDetail_) {  // the last list replaces the earlier ones
      photos.clear();
    }
    for (const Value& entry : parsed.value)
      if (entry.isDictionary()) photos.push_back(entry);
  }
}

void KQWTaskRecordDetailViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseDetailViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  if (!readonly) {
    // The handler holds the screen weakly. The screen owns the bar item and with it the button, so
    // a strong pointer in the handler would form a cycle and the screen would never be freed.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 44, 32));
    button->setBackgroundColor(ui::Color::clear());
    button->setTitle_forState("提交", ui::ControlStateNormal);
    // In the bar's tint: the bar's picture is light, a white title vanishes.
    button->setTitleColor_forState(ui::Color::tint(), ui::ControlStateNormal);
    button->addTarget_action_forControlEvents(nullptr, [weak](ui::Control&, unsigned) {
      if (auto s = std::dynamic_pointer_cast<KQWTaskRecordDetailViewController>(weak.lock())) s->onSubmitBarButtonClick();
    }, ui::ControlEventTouchUpInside);
    submitBarButton = ui::BarButtonItem::initWithCustomView(button);
    navigationItem()->setRightBarButtonItem(submitBarButton);
  }
  // Guarantees a task for the title line below, which dereferences it. Going through setTask keeps
  // photos in line with the new, empty task.
  if (!task) setTask(std::make_shared<FQTask>());
  navigationItem()->setTitle(task->taskInfo ? task->taskInfo->name : "");
  // Two columns of 140 points spanning the screen 13 points from each edge
  // (14 points apart on the 320-point phone).
  ui::CollectionViewFlowLayout layout;
  layout.itemSize = {140, 186};
  layout.sectionInset = {10, 13, 10, 13};
  // On a width of 320 the gap is 320 - 26 - 280 = 14; on 375 it is 69. The max keeps the layout's
  // own minimum when the view is too narrow for that.
  layout.minimumInteritemSpacing = std::max(layout.minimumInteritemSpacing, view()->bounds().width() - 2 * 13 - 2 * 140);
  photoCollectionView = std::make_shared<ui::CollectionView>(view()->bounds(), layout);
  // As large as the laid-out screen, so its last row scrolls into view.
  photoCollectionView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  photoCollectionView->setBackgroundColor(ui::Color::whiteColor());
  photoCollectionView->registerClass_forCellWithReuseIdentifier(
      [] { return std::make_shared<KQWTaskDetailCollectionViewCell>(); }, "TaskPhotoDetailCollectionView");
  photoCollectionView->dataSource = this;
  view()->addSubview(photoCollectionView);
  photoCollectionView->reloadData();
}

void KQWTaskRecordDetailViewController::viewDidLayoutSubviews() {
  KQWTaskBaseDetailViewController::viewDidLayoutSubviews();
  // The comparison avoids setting an unchanged frame, which could set off another layout pass for
  // nothing.
  if (photoCollectionView && photoCollectionView->frame() != view()->bounds())
    photoCollectionView->setFrame(view()->bounds());
}

long KQWTaskRecordDetailViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
  return long(photos.size());
}

ui::CollectionViewCellPtr KQWTaskRecordDetailViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& c,
                                                                                                  ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWTaskDetailCollectionViewCell>(
      c.dequeueReusableCellWithReuseIdentifier_forIndexPath("TaskPhotoDetailCollectionView", ip));
  if (!cell) return std::make_shared<KQWTaskDetailCollectionViewCell>();
  const Value& entry = photos[size_t(ip.row)];
  const std::string photo = FQRead::textOf(entry["photo"]);
  // The order of the tests matters. A remote video fails the cache test here and goes on to the
  // address branch, while a cached one must be caught before the image branch, which would try to
  // read it as a picture.
  if (stepDetail_ && lower(photo).find("mov") != std::string::npos && KQWIsCachedMediaPath(photo)) {
    cell->photoImageView->setImage(IOUtil::getThumbnailImage(photo));  // a local video: its first frame
  } else if (KQWIsPictureUrl(photo)) {
    cell->photoImageView->setImageUrl(photo);
  } else if (KQWIsCachedMediaPath(photo)) {
    cell->photoImageView->setImage(IOUtil::getImageWithAbsPath(photo));
  } else {
    // Setting null also removes the picture a recycled cell still carries from its former row.
    cell->photoImageView->setImage(nullptr);  // a path from elsewhere is not read
  }
  cell->introductionLabel->setHidden(true);
  cell->addressLabel->setText(address);
  return cell;
}

void KQWTaskRecordDetailViewController::onSubmitBarButtonClick() {
  // The flag is set before the request goes out and cleared only in the completion, so repeated
  // taps in between do nothing.
  if (submitting_ || readonly || !task) return;  // one submission at a time
  submitting_ = true;
  ui::ProgressDisplay::showWithStatus("正在提交");
  taskManager()->submitTask_andTaskInfoId_andDelegate(task, task->taskInfo ? task->taskInfo->mid : 0,
                                                      std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()));
}

void KQWTaskRecordDetailViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  // Cleared before the state is looked at, so the user can try again after a failure. In that case
  // the screen stays open, as only success reaches the pop at the end.
  submitting_ = false;
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("提交失败");
    return;
  }
  // The pointer form of any_cast gives null for an empty or differently typed payload instead of
  // throwing, so a reply without points falls through to the plain success message.
  const Value* reply = std::any_cast<Value>(&data);
  if (stepDetail_ && reply && reply->isDictionary()) {
    const int32_t n = FQRead::intOf((*reply)["score_num"]);
    // Large enough for the longest number: in UTF-8 the text takes 22 bytes, and an int32_t at
    // most 11 more plus the terminator.
    char text[64];
    std::snprintf(text, sizeof text, "恭喜您获得%d礼券!", n);
    ui::ProgressDisplay::showSuccessWithStatus(text);
    // Only the step branch posts the points itself; the other one leaves that to
    // KQWAnnounceEarnedScore. Doing both would announce them twice.
    pf::NotificationCenter::defaultCenter()->postNotificationName("ADD-SCORE", std::make_shared<Value>(n));
  } else {
    ui::ProgressDisplay::showSuccessWithStatus("提交成功");
    KQWAnnounceEarnedScore(data);  // the user's figures take the points too
  }
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- drafts ----

KQWPendingTaskTableViewCell::KQWPendingTaskTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::subtitle, "PendingTaskTableViewCell") {
  iconImageView = std::make_shared<ui::ImageView>(ui::Rect(10, 12, 40, 40));
  iconImageView->setImage(KQWResourceImage("sceneIconDefault"));
  contentView()->addSubview(iconImageView);
  titleLabel = label(*contentView(), ui::Rect(60, 6, 240, 22), 16);
  descriptionLabel = label(*contentView(), ui::Rect(60, 30, 140, 18), 12);
  descriptionLabel->setTextColor(ui::Color::rgb255(214, 90, 0));
  dateTimeLabel = label(*contentView(), ui::Rect(200, 30, 110, 18), 11);
  dateTimeLabel->setTextAlignment(ui::TextAlignment::right);
  // Laid out on a 320-point row: the time keeps to the row's right edge.
  titleLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  dateTimeLabel->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
}

// A null task blanks the name and the date and stops before the award is read.
void KQWPendingTaskTableViewCell::render(const std::shared_ptr<FQTask>& t) {
  const std::string name = t && t->taskInfo ? t->taskInfo->name : "";
  titleLabel->setText(name);
  detailTextLabel()->setText(name);
  detailTextLabel()->setHidden(true);
  dateTimeLabel->setText(t ? dateText(t->completeDate) : "");
  task = t;
  if (!t) return;
  // Drafts show what the task promises, the first default award of its taskInfo, as nothing has
  // been granted yet. A score award with an empty value reads as 价值0礼券, one of 5 as 价值5礼券.
  auto award = t->taskInfo && !t->taskInfo->defaultAwards.empty() && t->taskInfo->defaultAwards.front()
                   ? t->taskInfo->defaultAwards.front()
                   : FQAward::quickBuildWithName_andType_andValue_andStatue("无", "礼券", "0", 0);
  const std::string value = award->value.empty() ? "0" : award->value;
  if (award->type == "FQScore")
    descriptionLabel->setText("价值" + value + "礼券");
  else if (award->type == "StrDesc")
    descriptionLabel->setText("价值:" + value);
}

void KQWPendingTaskViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  if (title().empty()) setTitle("待提交任务");
  pendingTask = taskManager()->getDraftTaskList();
  scoreCount = 0;
  // Made before the table, because the table's row count callback uses this button.
  submitAllButton = ui::Button::buttonWithType(ui::ButtonType::custom);
  submitAllButton->setTitle_forState("全部提交", ui::ControlStateNormal);
  submitAllButton->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  submitAllButton->setTitleColor_forState(ui::Color::lightGray(), ui::ControlStateDisabled);
  submitAllButton->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { onSubmitAllButtonClick(); },
                                                     ui::ControlEventTouchUpInside);
  // The height of 0 is a placeholder; placeBottomViews sets the real frame at the end of this
  // method and after later layouts.
  mainTableView = std::make_shared<ui::TableView>(ui::Rect(0, 0, view()->bounds().width(), 0));
  mainTableView->dataSource = this;
  mainTableView->tableDelegate = this;
  mainTableView->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWPendingTaskTableViewCell>(); },
                                                      "PendingTaskTableViewCell");
  view()->addSubview(mainTableView);
  view()->addSubview(submitAllButton);
  placeBottomViews();
}

void KQWPendingTaskViewController::viewDidLayoutSubviews() {
  KQWViewController::viewDidLayoutSubviews();
  placeBottomViews();
}

void KQWPendingTaskViewController::placeBottomViews() {
  // Until viewDidLoad has made its views there is nothing to place. The table is created before
  // either view is added, so testing the button covers both.
  if (!submitAllButton) return;
  // The list above, the button at the bottom of the laid-out view.
  const ui::Rect b = view()->bounds();
  // With a view 568 points high the table gets 508 and the button runs from 518 to 558, leaving 10
  // points above and below it. The max keeps the table height from going negative in a very small
  // view.
  const ui::Rect table(0, 0, b.width(), std::max(0.0, b.height() - 60));
  const ui::Rect button(20, b.height() - 50, b.width() - 40, 40);
  if (mainTableView->frame() != table) mainTableView->setFrame(table);
  if (submitAllButton->frame() != button) submitAllButton->setFrame(button);
}

void KQWPendingTaskViewController::viewWillAppear(bool animated) {
  KQWViewController::viewWillAppear(animated);
  // Read again at each appearance, because a draft opened from this list may have been submitted
  // on its detail screen in the meantime.
  pendingTask = taskManager()->getDraftTaskList();
  mainTableView->reloadData();
}

void KQWPendingTaskViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  // Tells listeners how many drafts the list held when it was last read from the task manager.
  pf::NotificationCenter::defaultCenter()->postNotificationName(
      "refresh-num", std::make_shared<Value>(int64_t(pendingTask.size())));
}

long KQWPendingTaskViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  // The row count is also where the button's state is refreshed, so reloading the table after a
  // change to the drafts or to submitting_ updates the button too.
  submitAllButton->setEnabled(!pendingTask.empty() && !isSubmitting());
  return long(pendingTask.size());
}

ui::TableViewCellPtr KQWPendingTaskViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  auto cell = std::dynamic_pointer_cast<KQWPendingTaskTableViewCell>(
      t.dequeueReusableCellWithIdentifier_forIndexPath("PendingTaskTableViewCell", ip));
  if (!cell) cell = std::make_shared<KQWPendingTaskTableViewCell>();
  cell->render(pendingTask[size_t(ip.row)]);
  return cell;
}

std::optional<double> KQWPendingTaskViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath) {
  return 64.0;
}

void KQWPendingTaskViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  t.deselectRowAtIndexPath_animated(ip, true);
  if (size_t(ip.row) >= pendingTask.size()) return;
  // Passing false for readonly keeps the submit button on the detail screen; the history list
  // passes true.
  auto detail = KQWTaskBaseDetailViewController::buildView_andReadonly(pendingTask[size_t(ip.row)], false);
  if (!detail) {
    alertNoDetail();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(detail, true);
}

std::optional<ui::TableViewCellEditingStyle> KQWPendingTaskViewController::tableView_editingStyleForRowAtIndexPath(
    ui::TableView&, ui::IndexPath) {
  return ui::TableViewCellEditingStyle::deleteStyle;
}

std::optional<std::string> KQWPendingTaskViewController::tableView_titleForDeleteConfirmationButtonForRowAtIndexPath(
    ui::TableView&, ui::IndexPath) {
  return std::string("删除");
}

void KQWPendingTaskViewController::tableView_commitEditingStyle_forRowAtIndexPath(ui::TableView& t,
                                                                                ui::TableViewCellEditingStyle style,
                                                                                ui::IndexPath ip) {
  if (style != ui::TableViewCellEditingStyle::deleteStyle || size_t(ip.row) >= pendingTask.size()) return;
  // Deleting the draft in flight would remove it while its submission is unanswered. Other drafts
  // may be deleted during a run, since submitNext looks through the current list each time.
  if (isSubmitting() && pendingTask[size_t(ip.row)]->mid == submitting_) return;  // being handed in
  taskManager()->delTask(pendingTask[size_t(ip.row)]->mid);
  // The list must already be one shorter when the row is animated away: a table view checks its
  // row count against the deletion.
  pendingTask = taskManager()->getDraftTaskList();
  t.deleteRowsAtIndexPaths_withRowAnimation({ip}, ui::TableViewRowAnimation::fade);
}

void KQWPendingTaskViewController::onSubmitAllButtonClick() {
  // Starting again during a run would clear handedIn_ and put a second submission beside the one
  // in flight.
  if (pendingTask.empty() || isSubmitting()) return;  // a run is under way
  handedIn_.clear();
  ui::ProgressDisplay::showWithStatus("正在提交中。。。");
  submitNext();
}

// Sends one draft and returns; the completion calls this again for the next. When no unsent draft
// is left, the run ends.
void KQWPendingTaskViewController::submitNext() {
  // The first draft not sent in this run: one that survived its submission
  // is never sent again.
  for (const auto& t : pendingTask) {
    if (!t || std::find(handedIn_.begin(), handedIn_.end(), t->mid) != handedIn_.end()) continue;
    submitting_ = t->mid;
    // Both marks are set before the call, so a completion arriving early finds them in place and
    // is not overwritten afterwards.
    handedIn_.push_back(t->mid);
    submitAllButton->setEnabled(false);
    taskManager()->submitTask_andTaskInfoId_andDelegate(t, t->taskInfo ? t->taskInfo->mid : 0,
                                                        std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()));
    // The loop must not go on after a submission: it would send several drafts at once, and the
    // completion replaces the list being walked.
    return;
  }
  endRun();
}

void KQWPendingTaskViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  submitting_ = 0;
  // The list is read afresh after each answer, so the search for the next draft works on what the
  // task manager still holds. Drafts are recognised by mid, not by position.
  pendingTask = taskManager()->getDraftTaskList();
  mainTableView->reloadData();
  const Value* reply = std::any_cast<Value>(&data);
  // Points are added up over the run and announced once at its end. If the first of three drafts
  // earns 5 and the second fails, endRun still reports 5 and the third is not sent.
  if (reply && reply->isDictionary()) scoreCount += FQRead::intOf((*reply)["score_num"]);
  if (state != TaskManageStateSuccess) {  // the run ends at the first failure
    endRun();
    return;
  }
  submitNext();
}

void KQWPendingTaskViewController::endRun() {
  submitting_ = 0;
  // Forgetting the sent drafts lets the next press try the remaining ones again, including the one
  // that failed.
  handedIn_.clear();
  // Comes after submitting_ is reset, so that the row count callback sees an idle screen and can
  // enable the button.
  mainTableView->reloadData();
  if (scoreCount > 0) {
    char text[64];
    std::snprintf(text, sizeof text, "恭喜您获得%d礼券!", scoreCount);
    ui::ProgressDisplay::showSuccessWithStatus(text);
    pf::NotificationCenter::defaultCenter()->postNotificationName("ADD-SCORE", std::make_shared<Value>(scoreCount));
    // Reset once announced, or the next run would count these points a second time.
    scoreCount = 0;
  } else {
    ui::ProgressDisplay::dismiss();
  }
}

// ---- history ----

KQWHistoryTableViewCell::KQWHistoryTableViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::defaultStyle, "HistoryTaskTableViewCell") {
  iconImageView = std::make_shared<ui::ImageView>(ui::Rect(10, 12, 40, 40));
  iconImageView->setImage(KQWResourceImage("sceneIconDefault"));
  contentView()->addSubview(iconImageView);
  titleLabel = label(*contentView(), ui::Rect(60, 6, 180, 22), 16);
  rewardLabel = label(*contentView(), ui::Rect(60, 30, 120, 18), 12);
  rewardLabel->setTextColor(ui::Color::rgb255(214, 90, 0));
  dateTimeLabel = label(*contentView(), ui::Rect(180, 30, 130, 18), 11);
  dateTimeLabel->setTextAlignment(ui::TextAlignment::right);
  statusIcon = std::make_shared<ui::ImageView>(ui::Rect(240, 8, 16, 16));
  contentView()->addSubview(statusIcon);
  statusLabel = label(*contentView(), ui::Rect(258, 6, 52, 20), 12);
  // Laid out on a 320-point row: time and state keep to the row's right edge.
  titleLabel->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
  for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{dateTimeLabel, statusIcon, statusLabel})
    v->setAutoresizingMask(ui::AutoresizingFlexibleLeftMargin);
}

void KQWHistoryTableViewCell::render(const std::shared_ptr<FQTask>& t) {
  task = t;
  if (!t) return;
  titleLabel->setText(t->taskInfo ? t->taskInfo->name : "");
  // History shows what was granted, from the task's own awards, unlike the drafts' default awards.
  // With none it reads as zero. A "StrDesc" award shows its extraDesc here, not its value.
  if (t->awards.empty() || !t->awards.front()) {
    rewardLabel->setText("价值0礼券");
  } else {
    const auto& a = t->awards.front();
    const std::string value = a->value.empty() ? "0" : a->value;
    rewardLabel->setText(a->type == "StrDesc" ? "价值:" + a->extraDesc : "价值" + value + "礼券");
  }
  dateTimeLabel->setText(dateText(t->completeDate));
  // Maps the server's review status to icon and text: status 1, for example, gives "accept" with
  // 已通过. A new status needs a row here.
  static const struct {
    int32_t status;
    const char *icon, *text;
  } kStatus[] = {{0, "alarm", "待审核"}, {1, "accept", "已通过"}, {2, "deny", "未通过"}};
  statusIcon->setImage(nullptr);
  for (const auto& s : kStatus)
    if (s.status == t->serverStatus) {
      statusIcon->setImage(KQWResourceImage(s.icon));
      statusLabel->setText(s.text);
    }
}

void KQWHistoryTaskViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  if (title().empty()) setTitle("历史足迹");
  // The page size, used both as the request limit and to recognise the last page.
  pageNum = 8;
  isFooterLoading = false;
  // Keeps the "more" row hidden until the first page has shown whether there is more to fetch.
  isEnd = true;
  ui::ProgressDisplay::showWithStatus("正在获取历史足迹");
  taskManager()->getHistoryTaskListWithDelegate_andOffset_andLimit(
      std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()), 0, pageNum);
  historyTaskTableView = KQWMakeListTable(*view(), this, this);
  historyTaskTableView->registerClass_forCellReuseIdentifier([] { return std::make_shared<KQWHistoryTableViewCell>(); },
                                                             "HistoryTaskTableViewCell");
  KQWRegisterMoreCell(*historyTaskTableView, "MoreCell");
}

void KQWHistoryTaskViewController::viewWillDisappear(bool animated) {
  KQWViewController::viewWillDisappear(animated);
  // Otherwise the waiting display of an unanswered request would stay up over the next screen.
  ui::ProgressDisplay::dismiss();
}

// Shared by the first page, which replaces the rows, and later pages, which are appended. A
// failure leaves the rows and isEnd as they were.
void KQWHistoryTaskViewController::page(int32_t state, const std::any& data, bool append) {
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("获取失败");
    return;
  }
  const auto* list = std::any_cast<std::vector<std::shared_ptr<FQTask>>>(&data);
  auto rows = list ? *list : std::vector<std::shared_ptr<FQTask>>{};
  // A short page is the last one: 5 rows of 8 end the list, 8 keep the "more" row. If the total is
  // exactly 16, a third request returns nothing and ends it then.
  isEnd = int32_t(rows.size()) < pageNum;
  if (append)
    historyTasks.insert(historyTasks.end(), rows.begin(), rows.end());
  else
    historyTasks = std::move(rows);
  historyTaskTableView->reloadData();
  ui::ProgressDisplay::showSuccessWithStatus("获取成功");
}

void KQWHistoryTaskViewController::completeWithState_andData(int32_t state, const std::any& data) {
  page(state, data, false);
}

void KQWHistoryTaskViewController::completeLoadMoreWithState_andData(int32_t state, const std::any& data) {
  // Cleared for success and failure alike, so another tap can ask for the page again.
  isFooterLoading = false;
  page(state, data, true);
}

void KQWHistoryTaskViewController::loadMore(ui::Button& sender) {
  sender.setTitle_forState("正在加载...", ui::ControlStateNormal);
  if (isFooterLoading) return;  // that page is under way
  isFooterLoading = true;
  taskManager()->getHistoryTaskListWithDelegate_andOffset_andLimit(
      KQWForwardTo(std::dynamic_pointer_cast<KQWHistoryTaskViewController>(shared_from_this()),
                   &KQWHistoryTaskViewController::completeLoadMoreWithState_andData),
      int32_t(historyTasks.size()), pageNum);
}

long KQWHistoryTaskViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
  // One extra row for the "more" button while pages remain; its index equals historyTasks.size(),
  // which is how the other table methods recognise it.
  return long(historyTasks.size()) + (isEnd ? 0 : 1);
}

ui::TableViewCellPtr KQWHistoryTaskViewController::tableView_cellForRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  // Must come before the task is looked up, as the extra row has no entry in historyTasks.
  if (size_t(ip.row) >= historyTasks.size())
    return KQWMoreCellFor(t, "MoreCell", [this](ui::Button& b) { loadMore(b); });
  auto cell = std::dynamic_pointer_cast<KQWHistoryTableViewCell>(
      t.dequeueReusableCellWithIdentifier_forIndexPath("HistoryTaskTableViewCell", ip));
  if (!cell) cell = std::make_shared<KQWHistoryTableViewCell>();
  cell->render(historyTasks[size_t(ip.row)]);
  return cell;
}

std::optional<double> KQWHistoryTaskViewController::tableView_heightForRowAtIndexPath(ui::TableView&, ui::IndexPath ip) {
  return size_t(ip.row) >= historyTasks.size() ? 44.0 : 64.0;
}

void KQWHistoryTaskViewController::tableView_didSelectRowAtIndexPath(ui::TableView& t, ui::IndexPath ip) {
  // A tap on the "more" row itself opens nothing; its button does the loading.
  if (size_t(ip.row) >= historyTasks.size()) return;
  t.deselectRowAtIndexPath_animated(ip, true);
  auto detail = KQWTaskBaseDetailViewController::buildView_andReadonly(historyTasks[size_t(ip.row)], true);
  if (!detail) {
    alertNoDetail();
    return;
  }
  if (auto* nav = navigationController()) nav->pushViewController_animated(detail, true);
}

// ---- storyboard ----

void KQWRegisterTaskRecordScenes() {
  // The storyboard and scene names are lookup keys, so renaming one here means changing the code
  // that asks for it. Each call of a factory builds a new screen, so no state carries over from an
  // earlier one.
  ui::Storyboard::registerScene("TaskPhoto_iPhone", "TaskPhotoDetailViewController",
                                [] { return std::make_shared<KQWTaskPhotoDetailViewController>(); });
  ui::Storyboard::registerScene("TaskDetail_iPhone", "common",
                                [] { return std::make_shared<KQWTaskStepDetailViewController>(); });
  ui::Storyboard::registerScene("Main_iPhone", "PendingTaskViewController",
                                [] { return std::make_shared<KQWPendingTaskViewController>(); });
  ui::Storyboard::registerScene("Main_iPhone", "HistoryTaskViewController",
                                [] { return std::make_shared<KQWHistoryTaskViewController>(); });
}
