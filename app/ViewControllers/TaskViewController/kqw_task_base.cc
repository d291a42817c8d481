/*
 * Picks the storyboard scene for a task by its category, both for doing the task and for viewing a
 * saved one, and gives the screens their shared start-up. A builder hands back a screen that
 * already holds its task, or null, which callers must check. The step screen reads its scene in
 * viewDidLoad to offer help, so setScene has to come before the view loads. Two free functions
 * test the distance to a task and announce earned points.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"

#include "app/core/biz_facade.h"
#include "app/core/util/math_util.h"
#include "app/core/util/user_default_util.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/alert.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
using platform::foundation::Value;

namespace {

// Null when the storyboard is not found or the scene is not a T, so a wrongly typed scene looks
// the same as an absent one. An empty identifier asks for the storyboard's initial screen.
template <typename T>
std::shared_ptr<T> sceneOf(const std::string& board, const std::string& identifier) {
  auto sb = ui::Storyboard::storyboardWithName_bundle(board);
  if (!sb) return nullptr;
  auto vc = identifier.empty() ? sb->instantiateInitialViewController()
                               : sb->instantiateViewControllerWithIdentifier(identifier);
  return std::dynamic_pointer_cast<T>(vc);
}

}  // namespace

void KQWAnnounceEarnedScore(const std::any& submitReply) {
  // The pointer form of any_cast gives null for another type instead of throwing. Such a reply, or
  // one that is no dictionary, counts as 0 points and nothing is posted.
  const auto* reply = std::any_cast<platform::foundation::Value>(&submitReply);
  const int32_t points = reply && reply->isDictionary() ? FQRead::intOf((*reply)["score_num"]) : 0;
  if (points < 1) return;
  platform::foundation::NotificationCenter::defaultCenter()->postNotificationName(
      "ADD-SCORE", std::make_shared<platform::foundation::Value>(points));
}

bool KQWTaskWithinReach(const FQTaskInfo& info, const FQGPS* here) {
  if (!info.gps || !(info.allowDis > 0)) return true;
  const QWPoint from{here ? here->x : 0.0, here ? here->y : 0.0};
  const float d = MathUtil::getDisWithGps1_andGps2(from, QWPoint{info.gps->x, info.gps->y});
  // The limit itself is within reach: with an allowed distance of 500 and a radius of 30, 530
  // passes and 531 does not. Written as a negated "greater than", the test also lets a NaN
  // distance pass.
  return !(d > info.allowDis + (here ? here->radius : 0.0f));
}

std::shared_ptr<KQWTaskBaseStepViewController> KQWTaskBaseStepViewController::buildView(
    const std::shared_ptr<FQTaskInfo>& info) {
  if (!info) return nullptr;
  const std::string& c = info->category;
  std::shared_ptr<KQWTaskBaseStepViewController> vc;
  if (c == "IOS_DISCOVERY") {
    vc = sceneOf<KQWTaskBaseStepViewController>("TaskPhoto_iPhone", "TaskPhotoViewController");
  } else if (c == "IOS_STEP" || c == "STEP") {
    // Leaves before a scene is built, since the step screen would have no page to show.
    if (info->viewArray.empty()) return nullptr;
    vc = sceneOf<KQWTaskBaseStepViewController>("TaskStep_iPhone", "TaskStepViewController");
  } else if (c == "IOS_CHANNEL") {
    vc = sceneOf<KQWTaskBaseStepViewController>("TaskChannel_iPhone", "TaskChannelViewController");
  } else if (c == "IOS_VOTE") {
    vc = sceneOf<KQWTaskBaseStepViewController>("TaskVote_iPhone", "TaskVoteViewController");
  } else if (c == "APP_TEST_IOS") {
    vc = sceneOf<KQWTaskBaseStepViewController>("TaskAppTest_iPhone", "");
  }
  if (vc) vc->setTaskInfo(info);
  return vc;
}

void KQWTaskBaseStepViewController::viewDidLoad() {
  KQWViewController::viewDidLoad();
  if (!scene_ || FQRead::intOf(scene_->helpHint["status"]) != 1) return;
  helpText_ = FQRead::textOf(scene_->helpHint["content"]);
  // The button belongs to this screen's own navigation item, so a strong capture would form a
  // cycle and keep the screen alive.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  auto button = barButtonWithImage("help_icon", 32, 32, [weak] {
    if (auto self = std::dynamic_pointer_cast<KQWTaskBaseStepViewController>(weak.lock())) self->clickHelpView();
  });
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(button));
  // The scene's id in decimal is the whole key, so id 42 is stored under "42". The help opens by
  // itself while that key is unset; later visits leave it to the button.
  const std::string key = std::to_string(scene_->serverId);
  if (KQWUserDefaultUtil::getWithKey(key).isNull()) {
    clickHelpView();
    KQWUserDefaultUtil::saveWithValeu_andKey(Value("1"), key);
  }
}

void KQWTaskBaseStepViewController::clickHelpView() {
  auto help = std::make_shared<KQWBaseHelpViewController>();
  help->setHelpContent(helpText_);
  if (auto* nav = navigationController()) nav->pushViewController_animated(help, true);
}

void KQWTaskBaseStepViewController::hideModalView() { ui::ModalPopupView::shared().hide(true); }

std::shared_ptr<FQTaskInfo> KQWStepBaseViewController::pagerTaskInfo() const {
  // Two levels up: the direct parent is the container of the pages, and its parent is the pager
  // that holds the task info. With another nesting the cast gives null and viewPages stays as it
  // was.
  ui::ViewController* inner = parentViewController();
  auto* pager = inner ? dynamic_cast<KQWTaskBaseStepViewController*>(inner->parentViewController()) : nullptr;
  return pager ? pager->taskInfo() : nullptr;
}

void KQWStepBaseViewController::viewDidLoad() {
  KQWTaskBaseStepViewController::viewDidLoad();
  if (auto info = pagerTaskInfo()) viewPages = info->viewArray;
  stepAdd = 1;
}

std::shared_ptr<KQWTaskBaseDetailViewController> KQWTaskBaseDetailViewController::buildView_andReadonly(
    const std::shared_ptr<FQTask>& task, bool readonly) {
  if (!task || !task->taskInfo) return nullptr;
  const std::string& c = task->taskInfo->category;
  std::shared_ptr<KQWTaskBaseDetailViewController> vc;
  // Categories with a task screen but no branch here, such as "IOS_VOTE" and "IOS_CHANNEL", give
  // null.
  if (c == "IOS_DISCOVERY")
    vc = sceneOf<KQWTaskBaseDetailViewController>("TaskPhoto_iPhone", "TaskPhotoDetailViewController");
  else if (c == "IOS_STEP" || c == "STEP" || c == "APP_TEST_IOS")
    vc = sceneOf<KQWTaskBaseDetailViewController>("TaskDetail_iPhone", "common");
  if (!vc) return nullptr;
  // Set before the task, so that an override of setTask already sees the right flag.
  vc->setReadonly(readonly);
  vc->setTask(task);
  return vc;
}
