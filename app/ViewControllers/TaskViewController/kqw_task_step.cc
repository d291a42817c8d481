/*
 * Runs a task step by step. A pager screen embeds a navigation controller whose stack holds one
 * page per step, and a page builds its elements from the task's view description. The step index
 * and the position fix travel forward through the segue, while makeTask() walks the stack to
 * gather the answers for saving or submitting. Positions come from the shared map manager, which
 * has to be stopped when the task is left. Pages reach the pager two parents up, and server
 * answers return through completeWithState_andData.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_audio_list.h"
#include "app/core/biz_facade.h"
#include "app/core/log_mask.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/math_util.h"
#include "app/shell/audio_util.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/animation.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/notifications.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {

std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }

// Leaves a mark in the user defaults instead of calling another screen, so whoever reads the mark
// needs no link to this one.
void needRefresh() {
  defaults()->setInteger_forKey(1, "NeedRefresh");
  defaults()->synchronize();
}

void alert(const std::string& title, const std::string& message, ui::AlertViewDelegate* delegate,
           const std::string& button) {
  std::make_shared<ui::AlertView>(title, message, delegate, button, std::vector<std::string>{})->show();
}

// Whole seconds, rounded down: 12.9 becomes 12.
int64_t nowSeconds() { return static_cast<int64_t>(std::floor(pf::nowEpochSeconds())); }

// Gives null unless the any holds exactly a Value; another type, even a pointer to a Value, does
// not match. The result points into `data`, so it must not outlive it.
const Value* valueOf(const std::any& data) { return std::any_cast<Value>(&data); }

}  // namespace

// ---- KQWStepProgressView ----

void KQWStepProgressView::initDrawWithCount(int64_t n) {
  // With fewer than two steps there is no gap to draw, and a count of 1 would make the divisions
  // by n - 1 below divide by zero. The points drawn earlier stay as they are.
  if (n == 1 || n < 1) return;
  // The old views have to leave their superview before the vectors are cleared; otherwise they
  // would stay on screen beneath the new ones with nothing left here to remove them.
  for (auto& p : pointImageViews) p->removeFromSuperview();
  for (auto& p : progressViews) p->removeFromSuperview();
  pointImageViews.clear();
  progressViews.clear();
  totalStep = n;
  const double W = frame().width();
  for (int64_t i = 0; i < n; ++i) {
    // Points are 15 wide and spread so that the last one ends at the right edge. With a width of
    // 335 and 4 steps they start at 0, 106.7, 213.3 and 320, and the three bars between them are
    // (335 - 60) / 3 = 91.7 wide.
    auto point = std::make_shared<ui::ImageView>(ui::Rect(i * ((W - 15) / (n - 1)), 0, 15, 15));
    point->setImage(KQWResourceImage("progress_undone"));
    point->setHighlightedImage(KQWResourceImage("progress_done"));
    pointImageViews.push_back(point);
    addSubview(point);
    // There is one bar fewer than points, so the last point gets none.
    if (i < n - 1) {
      auto bar = std::make_shared<ui::ProgressView>(ui::Rect(point->frame().origin.x + 15,
                                                             DeviceUtil::getIOSVersion() < 7 ? 3.5 : 6.5,
                                                             (W - n * 15) / (n - 1), 2.0));
      bar->trackTintColor = ui::Color::white(1, 0.8);
      progressViews.push_back(bar);
      addSubview(bar);
    }
  }
  setStepProcessValue(0);
}

// Takes a zero-based step. Bar i - 1 leads to point i, so a value of 2 lights points 0 to 2 and
// fills bars 0 and 1. Going back to 1 clears point 2 and bar 1 again, since every point and bar is
// set anew on each call.
void KQWStepProgressView::setStepProcessValue(int64_t v) {
  stepProcessValue = v;
  for (int64_t i = 0; i < totalStep && i < int64_t(pointImageViews.size()); ++i) {
    pointImageViews[size_t(i)]->setHighlighted(i <= v);
    if (i >= 1 && size_t(i - 1) < progressViews.size()) progressViews[size_t(i - 1)]->setProgress_animated(i <= v ? 1.0 : 0.0, true);
  }
}

// ---- KQWTaskStepPageViewController ----

KQWTaskStepPageViewController::KQWTaskStepPageViewController() = default;

void KQWTaskStepPageViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  innerPageViewController = std::dynamic_pointer_cast<ui::NavigationController>(segue.destinationViewController());
  // The cast gives null for a destination that is not a navigation controller; the methods below
  // test for that before they use it.
  if (innerPageViewController) {
    // As delegate, the pager hears of each page the inner controller is about to show. The inner
    // bar is hidden because title and back button belong to the pager's own navigation item.
    innerPageViewController->delegate = this;
    innerPageViewController->setNavigationBarHidden(true);
  }
  LogHelper::log_as_fromTag("step in", LogHelper::kInfo, "KQWTaskStepPageViewController");
}

void KQWTaskStepPageViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseStepViewController::viewDidLoad();
  auto info = taskInfo();
  // Only these two categories ask the server whether the task may still be done. The answer comes
  // to completeWithState_andData, which can close this screen while the user is already working in
  // it.
  if (info && (info->category == "IOS_STEP" || info->category == "STEP"))
    BizFacade::sharedBizFacade()->taskManager()->getTaskInfoStatus_withId(
        std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()), info->serverId);
  if (DeviceUtil::getIOSVersion() < 8) {
    // The button belongs to this screen's navigation item, so a strong pointer in its action would
    // form a cycle and keep the screen alive.
    std::weak_ptr<ui::ViewController> weak = shared_from_this();
    auto back = barButtonWithImage("nav_back", 0, 0, [weak] {
      if (auto self = std::dynamic_pointer_cast<KQWTaskStepPageViewController>(weak.lock()))
        self->onNavigationBackButtonClick();
    });
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(back));
  }
  stepProgressView = std::make_shared<KQWStepProgressView>(ui::Rect(20, 8, view()->frame().width() - 40, 15));
  stepNumberLabel = std::make_shared<ui::Label>(ui::Rect(view()->frame().width() - 60, 24, 50, 20));
  view()->addSubview(stepProgressView);
  view()->addSubview(stepNumberLabel);
  stepProgressView->initDrawWithCount(info ? int64_t(info->viewArray.size()) : 0);
  stepProgressView->setHidden(true);
  stepNumberLabel->setHidden(true);
  // A limit below 1 means no time limit. The start time goes to the user defaults because
  // commit(), which checks it, runs in a page and not in this pager.
  if (info && info->overTime >= 1) {
    char text[96];
    std::snprintf(text, sizeof text, "成功领取，请在%d分钟内提交", info->overTime);
    ui::ProgressDisplay::showSuccessWithStatus(text);
    const int64_t now = nowSeconds();
    defaults()->setInteger_forKey(now, "begin_time");
    defaults()->synchronize();
  }
}

void KQWTaskStepPageViewController::viewDidLayoutSubviews() {
  KQWTaskBaseStepViewController::viewDidLayoutSubviews();
  // Layout can run before the embedded controller exists or has loaded its view; touching view()
  // earlier would force it to load.
  if (!innerPageViewController || !innerPageViewController->isViewLoaded()) return;
  const double top = topLayoutGuideLength();
  const ui::Rect b = view()->bounds();
  const ui::Rect f(0, top, b.width(), b.height() - top);
  // The frame is set only when it differs, which spares a needless layout pass. With 667 points of
  // height and a top guide of 64, the pages get 603 points.
  if (innerPageViewController->view()->frame() != f) innerPageViewController->view()->setFrame(f);
}

// Called for pushes and pops alike, so the progress follows the user in both directions without
// the pages reporting it. Controllers that are not step pages are ignored.
void KQWTaskStepPageViewController::navigationController_willShowViewController_animated(ui::NavigationController&,
                                                                                         ui::ViewController& vc, bool) {
  auto* page = dynamic_cast<KQWStepBaseViewController*>(&vc);
  if (!page) return;
  stepProgressView->setStepProcessValue(page->stepIndex);
  char text[32];
  // The index counts from 0 and the label from 1: index 0 of three steps reads "1/3".
  std::snprintf(text, sizeof text, "%d/%d", page->stepIndex + 1, taskInfo() ? int(taskInfo()->viewArray.size()) : 0);
  stepNumberLabel->setText(text);
}

// Goes back one step inside the task, or leaves the task from its first page. A running recording
// blocks both until the user has closed it.
void KQWTaskStepPageViewController::onNavigationBackButtonClick() {
  ui::ProgressDisplay::dismiss();
  if (AudioUtil::isRecording()) {
    ui::ProgressDisplay::showErrorWithStatus("请先关闭录音");
    return;
  }
  AudioUtil::stopRecord();
  auto* top = innerPageViewController ? dynamic_cast<KQWStepBaseViewController*>(innerPageViewController->topViewController())
                                      : nullptr;
  // On the first page, or when no step page is on top, there is nothing to go back to inside the
  // task. The outer stack is popped then, and the position updates end with it.
  if (!top || top->stepIndex == 0) {
    if (KQWMapManager::sharedManager()->running()) KQWMapManager::sharedManager()->stop();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
    return;
  }
  innerPageViewController->popViewControllerAnimated(true);
}

// A null parent means the screen has been taken out of its container. The clean-up sits here
// because this point is reached by ways that bypass the back button, such as leave() or a pop from
// a page's leaveTask().
void KQWTaskStepPageViewController::didMoveToParentViewController(ui::ViewController* parent) {
  KQWTaskBaseStepViewController::didMoveToParentViewController(parent);
  if (parent) return;
  if (KQWMapManager::sharedManager()->running()) KQWMapManager::sharedManager()->stop();
  // Goes through all pages still on the inner stack, not just the top one, since a recording may
  // have been started on an earlier step. Elements are closed before the recorder itself is
  // stopped.
  if (innerPageViewController)
    for (const auto& vc : innerPageViewController->viewControllers())
      if (auto* page = dynamic_cast<KQWStepContinousViewController*>(vc.get()))
        for (const auto& com : page->comArray)
          if (auto* audio = dynamic_cast<KQWAudioList*>(com.get()); audio && audio->isRecording) audio->close();
  AudioUtil::stopRecord();
}

std::shared_ptr<KMKPointAnnotation> KQWTaskStepPageViewController::annotation() const {
  auto a = std::make_shared<KMKPointAnnotation>();
  if (auto info = taskInfo()) {
    // The coordinate takes y first and x second, the same order as the reverse lookup in
    // completeLocalGPS. Without a task position the annotation keeps its default coordinate.
    if (info->gps) a->setCoordinate({info->gps->y, info->gps->x});
    a->setTitle(info->name);
  }
  return a;
}

// Removes this screen from the stack wherever it lies instead of popping the top, because a late
// server answer may arrive when another screen has been pushed above it.
void KQWTaskStepPageViewController::leave() {
  auto* nav = navigationController();
  if (!nav) return;  // the user has left already
  std::vector<ui::ViewControllerPtr> stack;
  for (const auto& vc : nav->viewControllers())
    if (vc.get() != this) stack.push_back(vc);
  nav->setViewControllers_animated(stack, false);
}

// Handles the answer to the status request from viewDidLoad. Only a successful answer with verify
// equal to 1 lets the user go on; the other outcomes close the screen.
void KQWTaskStepPageViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  if (state != TaskManageStateTaskStatus) {
    needRefresh();
    leave();
    return;
  }
  const Value* answer = valueOf(data);
  Value empty;
  // An empty Value stands in for missing data, so the fields can be read without a null test at
  // each step.
  const Value& r = answer ? *answer : empty;
  LogHelper::log_as_fromTag("..." + pf::toJson(FQLogMask::masked(r)), LogHelper::kInfo, "KQWTaskStepPageViewController");
  const bool success = r["result"].stringValue() == "Success";
  const Value& verify = r["verify"];
  // The type test keeps a missing or textual verify out of both branches below. Such an answer
  // runs through to the end, where the list is marked for refresh and the screen left.
  const bool isNumber = verify.isInteger() || verify.isReal();
  if (success && isNumber && verify.integerValue() == 1) {
    LogHelper::log_as_fromTag("...verify success", LogHelper::kInfo, "KQWTaskStepPageViewController");
    return;
  }
  if (success && isNumber && verify.integerValue() == 0) {
    LogHelper::log_as_fromTag("...task info is not active", LogHelper::kInfo, "KQWTaskStepPageViewController");
    const int32_t code = FQRead::intOf(r["error_code"]);
    std::string message = code == 2 ? "你已经完成的任务数量足够了！" : code == 1 ? "这个任务已经关闭啦~" : "";
    // The alert is shown only while the screen is still on a navigation stack; a user who has left
    // already is not disturbed.
    if (navigationController()) alert("oops", message, nullptr, "好哒");
    // Code 2 concerns the user's own number of finished tasks, not this task, so the mark for a
    // refresh is left out for it.
    if (code != 2) needRefresh();
    leave();
    return;
  }
  needRefresh();
  leave();
}

// ---- KQWStepContinousViewController ----

KQWStepContinousViewController::KQWStepContinousViewController() = default;

std::shared_ptr<TaskManageDelegate> KQWStepContinousViewController::asDelegate() {
  return std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this());
}

namespace {
// Builds a button without a frame; the caller places it. The grey disabled title is what the user
// sees when canNextStep() finds a required input unfinished.
std::shared_ptr<ui::Button> pageButton(const std::string& title, std::function<void()> action) {
  auto b = std::make_shared<ui::Button>();
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::lightGray(), ui::ControlStateDisabled);
  b->setBackgroundColor(ui::Color::rgb255(214, 90, 0));
  b->addTarget_action_forControlEvents(nullptr, [action](ui::Control&, unsigned) { action(); }, ui::ControlEventTouchUpInside);
  return b;
}
}  // namespace

// The order matters: buttons and scroll view have to exist before initWithCustom() fills them, and
// the elements it creates decide what canNextStep() and the position check find. The action state
// comes last, as it overrides the choice of buttons made for the step.
void KQWStepContinousViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWStepBaseViewController::viewDidLoad();
  const double W = view()->frame().width();
  const double H = DeviceUtil::getDeviceHeight();
  // Leaves 140 points for what lies outside the scroll area. A height of 667 gives 527, with the
  // buttons at 537; heights of 500 or less use a fixed 340.
  const double scrollH = H > 500 ? H - 140 : 340;
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Turns a member function into a button action. The weak pointer keeps the buttons, which the
  // page owns, from keeping the page alive.
  auto call = [weak](void (KQWStepContinousViewController::*m)()) {
    return [weak, m] {
      if (auto self = std::dynamic_pointer_cast<KQWStepContinousViewController>(weak.lock())) ((*self).*m)();
    };
  };
  nextStepButton = pageButton("下一步", call(&KQWStepContinousViewController::clickToNext));
  btnSave = pageButton("保存", call(&KQWStepContinousViewController::save));
  btnCommit = pageButton("提交", call(&KQWStepContinousViewController::commit));
  btnShowQRCode = pageButton("二维码", call(&KQWStepContinousViewController::showQRCode));
  btnShareQRCode = pageButton("分享", call(&KQWStepContinousViewController::shareQRCode));
  btnHiddenNextStep = std::make_shared<ui::Button>(ui::Rect(0, 0, 1, 1));
  btnHiddenNextStep->setHidden(true);
  // All the buttons share one row, and customBottomButton() decides which of them show. For a
  // width of 375 each half is 162.5 wide: the left one starts at 20, the right one at 192.5, and
  // it ends 20 short of the edge.
  const double y = scrollH + 10, half = (W - 50) / 2;
  nextStepButton->setFrame(ui::Rect(20, y, W - 40, 40));
  btnSave->setFrame(ui::Rect(20, y, half, 40));
  btnCommit->setFrame(ui::Rect(30 + half, y, half, 40));
  btnShowQRCode->setFrame(ui::Rect(20, y, half, 40));
  btnShareQRCode->setFrame(ui::Rect(30 + half, y, half, 40));
  for (const auto& b : {nextStepButton, btnSave, btnCommit, btnShowQRCode, btnShareQRCode, btnHiddenNextStep})
    view()->addSubview(b);
  // Comes after the loop that adds the buttons, since the constraint is made with the button's
  // superview, which is null before.
  btnCommit->superview()->addConstraint(ui::LayoutConstraint::constraintWithItem(
      btnCommit.get(), ui::LayoutAttribute::leading, ui::LayoutRelation::equal, btnCommit->superview(),
      ui::LayoutAttribute::leading, 1, 30 + half));

  scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, W, scrollH));
  scrollView->setBackgroundColor(ui::Color::rgba(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  scrollView->delegate = this;
  view()->addSubview(scrollView);
  comArray.clear();
  initWithCustom();
  canNextStep();

  // gpsLevel is raised while initWithCustom() builds the elements, so this test would miss a
  // page's need for a position if it ran earlier. A manager that is already running is not started
  // a second time.
  if (gpsLevel != 0) {
    auto manager = KQWMapManager::sharedManager();
    if (!manager->running()) ui::ProgressDisplay::showWithStatus("正在获取当前位置");
    showGPSLoading = true;
    if (!manager->running()) manager->startWithDelegate(std::dynamic_pointer_cast<KQWMapGPSDelegate>(shared_from_this()));
  }
  auto info = pagerTaskInfo();
  // The action state is read from the JSON text of the task and counts as 0 without a task. State
  // 1 hides the submit button, 2 the save button and 3 both. It only hides, so it never brings
  // back a button that the step itself does not show.
  const int64_t actionState = info ? FQRead::intOf(pf::parseJson(info->extraDesc).value["action_state"]) : 0;
  if (actionState == 3) {
    btnCommit->setHidden(true);
    btnSave->setHidden(true);
  } else if (actionState == 2) {
    btnSave->setHidden(true);
    for (const auto& c : btnCommit->superview()->constraints())
      if ((c->firstItem == btnCommit.get() || c->secondItem == btnCommit.get()) &&
          c->firstAttribute == ui::LayoutAttribute::leading)
        c->constant = DeviceUtil::getDeviceRect().width * -0.5 + 20.0;
  } else if (actionState == 1) {
    btnCommit->setHidden(true);
  }
  std::weak_ptr<ui::ViewController> page = shared_from_this();
  // Registered under the page itself, unlike the keyboard observers, which have a key of their
  // own. Removing those on disappearing therefore leaves this one in place.
  pf::NotificationCenter::defaultCenter()->addObserver(
      this,
      [page](const pf::Notification&) {
        if (auto self = std::dynamic_pointer_cast<KQWStepContinousViewController>(page.lock())) self->resizeComViews();
      },
      "RESIZE");
}

// Keyboard observers are tied to the page being visible. Earlier steps stay alive on the inner
// stack and would otherwise move along with a keyboard that belongs to a later step.
void KQWStepContinousViewController::viewWillAppear(bool animated) {
  KQWStepBaseViewController::viewWillAppear(animated);
  auto center = pf::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Shown: the edited element goes 5 points below the page's top; hidden:
  // the page goes back to 0.
  auto move = [weak](bool show) {
    return [weak, show](const pf::Notification& n) {
      auto self = std::dynamic_pointer_cast<KQWStepContinousViewController>(weak.lock());
      if (!self) return;
      double y = 0;
      if (show) {
        double top = 0, inside = 0;
        for (const auto& c : self->comArray)
          if (c->isActive) {
            top = c->frame().origin.y;
            inside = c->activePostionY;
            break;
          }
        // Converts a position in the scrolled content into a shift of the whole page. An element
        // at 300 with its edited spot 40 below its top, scrolled by 200, lies at 140 on screen;
        // the shift of -135 brings it to 5.
        y = -top - inside + 5.0 + self->scrollView->contentOffset().y;
      }
      ui::Animator::beginAnimations_context("ResizeView", nullptr);
      // Uses the keyboard's own duration so that page and keyboard move together.
      ui::Animator::setAnimationDuration(n.userInfo[ui::KeyboardAnimationDurationUserInfoKey].doubleValue());
      const ui::Rect f = self->view()->frame();
      self->view()->setFrame(ui::Rect(f.origin.x, y, f.width(), f.height()));
      ui::Animator::commitAnimations();
    };
  };
  center->addObserver(&keyboardObserver_, move(true), ui::KeyboardWillShowNotification);
  center->addObserver(&keyboardObserver_, move(false), ui::KeyboardWillHideNotification);
}

void KQWStepContinousViewController::viewWillDisappear(bool animated) {
  KQWStepBaseViewController::viewWillDisappear(animated);
  auto center = pf::NotificationCenter::defaultCenter();
  center->removeObserver(&keyboardObserver_);
  for (const auto& c : comArray) center->removeObserver(c.get());
}

// Builds the page's elements from top to bottom and hides or shows the buttons to suit the step.
// An index outside the view pages gives an empty page instead of a failure.
void KQWStepContinousViewController::initWithCustom() {
  customView = stepIndex >= 0 && size_t(stepIndex) < viewPages.size() ? viewPages[size_t(stepIndex)] : nullptr;
  tapCatcher_ = customBottomButton(customView ? customView->getBottomType() : 0);
  // The title goes to the pager two levels up, because the inner navigation bar is hidden.
  if (auto* pager = parentViewController() ? parentViewController()->parentViewController() : nullptr)
    pager->navigationItem()->setTitle(customView ? customView->getAttributeValueFromType("title") : "");
  // Inputs are labelled with the latest title label above them: getComView() replaces this text
  // when it meets one, and inputs before the first title keep the default.
  viewTtitle = "no-title";
  float y = 0;
  int32_t counter = 0;
  if (customView)
    for (const auto& com : customView->componentArray) {
      if (!com) continue;
      gpsLevel = std::max<uint32_t>(gpsLevel, static_cast<uint32_t>(com->gpsFlag));
      auto v = getComView(com);
      // An element that cannot be built raises the alert and is skipped; the ones after it are
      // still drawn.
      if (!v) {
        oops();
        continue;
      }
      // The counter advances for inputs only, so labels and pictures between them do not shift an
      // input's index. The call follows getComView() so that the current title is already set.
      if (v->com() && v->com()->type == "input") v->setExtraWithPage_andIndex_andName(stepIndex, counter++, viewTtitle);
      // Elements are stacked with a gap of 4: heights of 50 and 80 put the second at 54 and end at
      // 138. An element that is not drawn takes no space but still joins comArray.
      if (v->drawToParent_andDivY(*scrollView, y)) y = static_cast<float>(double(y) + (v->frame().height() + 4.0));
      comArray.push_back(v);
    }
  const double W = view()->frame().width();
  scrollView->setContentSize(ui::Size{W, y + 30.0});
  // The button behind the elements reaches at least to the device height less 110, so a tap below
  // a short page still ends editing.
  double h = y + 30;
  if (DeviceUtil::getDeviceHeight() - 110 > y) h = DeviceUtil::getDeviceHeight() - 110;
  tapCatcher_->setFrame(ui::Rect(0, 0, W, h));
}

void KQWStepContinousViewController::oops() {
  alert("oops", "这个任务不适合iOS平台，做其他的任务吧~", nullptr, "好哒");
}

// Returns the transparent button that catches taps beside the elements, and also picks the visible
// row: the QR code pair for type 2, save and submit on the last step, or the next button on the
// steps before it.
std::shared_ptr<ui::Button> KQWStepContinousViewController::customBottomButton(int32_t bottomType) {
  auto b = std::make_shared<ui::Button>(ui::Rect(0, 0, 320, 200));
  b->setBackgroundColor(ui::Color::clear());
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  b->addTarget_action_forControlEvents(nullptr, [weak](ui::Control&, unsigned) {
    if (auto self = std::dynamic_pointer_cast<KQWStepContinousViewController>(weak.lock())) self->disableAllComActive();
  }, ui::ControlEventTouchUpInside);
  // At index 0 the button lies behind all elements and gets only the taps that they do not take.
  scrollView->insertSubview_atIndex(b, 0);
  if (bottomType != 2) {
    btnShareQRCode->setHidden(true);
    btnShowQRCode->setHidden(true);
    const bool last = stepIndex == int32_t(viewPages.size()) - 1;
    btnCommit->setHidden(!last);
    btnSave->setHidden(!last);
    nextStepButton->setHidden(last);
  } else {
    btnShowQRCode->setHidden(false);
    btnShareQRCode->setHidden(false);
    btnCommit->setHidden(true);
    btnSave->setHidden(true);
    nextStepButton->setHidden(true);
  }
  return b;
}

// Maps an element's type and category to its view and notes on the page what the element needs,
// such as a position or an address. It returns null for a combination it does not know, which the
// caller reports to the user.
std::shared_ptr<KQWBaseCom> KQWStepContinousViewController::getComView(const std::shared_ptr<FQComponent>& com) {
  auto self = std::dynamic_pointer_cast<KQWStepBaseViewController>(shared_from_this());
  // A view from a nib gets its element after loading, while byClass passes the element in at
  // creation. Both then receive the page as their controller.
  auto byNib = [&](const std::string& nib) -> std::shared_ptr<KQWBaseCom> {
    auto views = ui::Nib::loadNibNamed_owner(nib, nullptr);
    auto v = views.empty() ? nullptr : std::dynamic_pointer_cast<KQWBaseCom>(views.front());
    if (!v) return nullptr;
    v->setCom(com);
    v->setParCtr(self);
    return v;
  };
  auto byClass = [&](const std::string& name) -> std::shared_ptr<KQWBaseCom> {
    auto v = KQWComRegistry::make(name, com);
    if (v) v->setParCtr(self);
    return v;
  };
  const std::string &type = com->type, &cat = com->category;
  // Tested before the type, so this combination gets no view whatever its type is.
  if (cat == "AttachmentUrlList" && com->file_type == 2) return nullptr;
  if (type == "label") {
    if (cat == "sub_title" || cat == "single_title") {
      // Kept on the page for the inputs that follow, not for this label.
      viewTtitle = com->hint;
      return byNib("KQWSubTitleCom");
    }
    return byClass("KQWWebViewCom");
  }
  if (type == "app_download") return byNib("KQWAppTest");
  if (type == "input") {
    if (cat == "Choice") {
      if (com->sub_type.empty() || com->sub_type == "horizontal") return byNib("KQWChoiceCom");
      if (com->sub_type == "vertical") return byClass("KQWVerticalChoice");
      return nullptr;
    }
    if (cat == "DeviceInfo") return byClass("KQWDeviceInfo");
    if (cat == "MultiChoice") return byClass("KQWMultiChoice");
    if (cat == "Remark") return byNib("KQWRemarkCom");
    if (cat == "Address") {
      gpsLevel = 1;
      // Makes completeLocalGPS() look up the address once a usable position arrives.
      needAddress = true;
      return byNib("KQWAddressCom");
    }
    if (cat == "GPSPhotoUrlList") {
      gpsLevel = 1;
      return byNib("KQWPhotoList");
    }
    if (cat == "PhotoUrlList" || cat == "VideoUrlList") return byNib("KQWPhotoList");
    if (cat == "ShootUploadUrlList") return byNib("KQWImageChooser");
    if (cat == "AudioUrlList") return byNib("KQWAudioList");
    if (cat == "AttachmentUrlList") return byNib("KQWFileChooser");
    if (cat == "GPS") {
      // Asks for one "GPS" notification; completeLocalGPS() clears the flag when it posts it.
      needGSP = true;
      return byNib("KQWGPSCom");
    }
    return nullptr;
  }
  if (type == "image") return byClass("KQWIMGCom");
  if (type == "map") {
    auto* pager = parentViewController()
                      ? dynamic_cast<KQWTaskStepPageViewController*>(parentViewController()->parentViewController())
                      : nullptr;
    // Has to be set before the view is made, because byClass hands the element over at creation.
    if (pager) com->annotation = pager->annotation();
    // Keeps the position updates running after the first usable fix, which would otherwise stop
    // them.
    hasMapLocating = true;
    gpsLevel = 2;
    return byClass("KQWMapCom");
  }
  if (type == "link") return byClass("KQWLinkCom");
  return nullptr;
}

// One necessary element without finished input is enough to disable all three buttons. A page
// without necessary elements is enabled at once.
void KQWStepContinousViewController::canNextStep() {
  bool enabled = true;
  for (const auto& c : comArray)
    if (c->com() && c->com()->necessary && !c->finishedInput) {
      enabled = false;
      break;
    }
  btnCommit->setEnabled(enabled);
  btnSave->setEnabled(enabled);
  nextStepButton->setEnabled(enabled);
}

// Clearing the marks along with the keyboard matters, because the keyboard handler moves the page
// to the first element it finds marked active.
void KQWStepContinousViewController::disableAllComActive() {
  scrollView->endEditing(true);
  for (const auto& c : comArray) c->isActive = false;
}

void KQWStepContinousViewController::touchesBegan_withEvent(const ui::TouchSet&, const ui::Event&) {
  scrollView->endEditing(true);
  disableAllComActive();
}

// Stacks the elements anew with the same gap of 4 as initWithCustom(), keeping their x, width and
// height. Use it after an element has changed its height, or it would overlap the next one.
void KQWStepContinousViewController::resizeComViews() {
  float y = 0;
  for (const auto& c : comArray) {
    ui::Rect f = c->frame();
    c->setFrame(ui::Rect(f.origin.x, y, f.width(), f.height()));
    y = static_cast<float>(y + f.height() + 4.0);
  }
  scrollView->setContentSize(ui::Size{320.0, comArray.empty() ? 30.0 : y + 30.0});
}

// Without task information there is no place to compare with, and the check passes. The user is
// told here, so callers simply stop on false.
bool KQWStepContinousViewController::checkDistance() {
  auto info = pagerTaskInfo();
  if (info && !KQWTaskWithinReach(*info, gps.get())) {
    alert("距离太远", "选择任务距当前位置太远，请走近再试", nullptr, "确定");
    return false;
  }
  return true;
}

void KQWStepContinousViewController::clickToNext() {
  if (!checkDistance()) return;
  // The sum is taken in 64 bits and checked before the segue. On the last of three pages with a
  // step of 1, next is 3, and the alert appears instead of an empty page.
  const int64_t next = int64_t(stepIndex) + stepAdd;
  if (next < 0 || next >= int64_t(viewPages.size())) {
    oops();
    return;
  }
  performSegueWithIdentifier_sender("tonextpage", std::any(btnHiddenNextStep));
}

void KQWStepContinousViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  auto next = std::dynamic_pointer_cast<KQWStepBaseViewController>(segue.destinationViewController());
  if (!next) return;
  // The index has to be in place before the next page loads its view, since initWithCustom()
  // chooses the content by it. The position is passed on so that the next page can check the
  // distance without waiting for a fix of its own.
  next->stepIndex = stepIndex + stepAdd;
  next->gps = gps;
}

// Collects the answers from the first page up to this one in step order, then stops, so pages
// above this one do not count. Only input elements are asked, and those that return no input are
// left out.
std::shared_ptr<FQTask> KQWStepContinousViewController::makeTask() {
  std::vector<std::shared_ptr<FQUserInput>> list;
  auto* inner = dynamic_cast<ui::NavigationController*>(parentViewController());
  std::vector<ui::ViewControllerPtr> pages = inner ? inner->viewControllers() : std::vector<ui::ViewControllerPtr>{};
  for (const auto& vc : pages) {
    auto* page = dynamic_cast<KQWStepContinousViewController*>(vc.get());
    if (!page) continue;
    for (const auto& c : page->comArray)
      if (c->com() && c->com()->type == "input")
        if (auto input = c->inputData()) list.push_back(input);
    if (page == this) break;
  }
  return FQTask::buildTaskWithTaskId_andUserIputList(0, std::move(list));
}

// Receives the result of the map manager. It is kept on the page first and then serves up to three
// waiting parties: the GPS element, the address lookup and the progress display.
void KQWStepContinousViewController::completeLocalGPS(const std::shared_ptr<FQGPS>& fix) {
  FQ_DCHECK_MAIN_THREAD();
  if (!fix) {
    ui::ProgressDisplay::showErrorWithStatus("无法获取位置");
    // The error text takes the address's place and is announced like one, so an element waiting
    // for the address does not wait on.
    address = "无法获取位置";
    pf::NotificationCenter::defaultCenter()->postNotificationName("ADDRESS");
    return;
  }
  gps = fix;
  const bool usable = KQWIsUsableFix(fix->x, fix->y);
  // One usable fix is enough unless a map element needs further updates.
  if (usable && !hasMapLocating) KQWMapManager::sharedManager()->stop();
  if (usable && needGSP) {
    needGSP = false;
    pf::NotificationCenter::defaultCenter()->postNotificationName("GPS");
  }
  if (needAddress && usable) {
    ui::ProgressDisplay::showWithStatus("正在获取地址信息");
    auto search = std::make_shared<KMKGeoCodeSearch>();
    search->setDelegate(std::dynamic_pointer_cast<KMKGeoCodeSearchDelegate>(shared_from_this()));
    auto option = std::make_shared<KMKReverseGeoCodeOption>();
    option->setReverseGeoPoint({fix->y, fix->x});
    const bool sent = search->reverseGeoCode(option);
    LogHelper::log_as_fromTag(sent ? "反geo检索发送成功" : "反geo检索发送失败", LogHelper::kInfo,
                              "KQWStepContinousViewController");
    if (!sent) {  // taken down like a failed answer
      needAddress = false;
      ui::ProgressDisplay::dismiss();
    }
    // Returns with the progress display still up when the lookup was sent; the answer below takes
    // it down.
    return;
  }
  if (showGPSLoading) {
    ui::ProgressDisplay::dismiss();
    showGPSLoading = false;
  }
}

// Ends the address lookup in either case by clearing the need and the progress display. Only an
// answer with a result sets the address and announces it, in that order, so that observers read
// the new text.
void KQWStepContinousViewController::onGetReverseGeoCodeResult_result_errorCode(KMKGeoCodeSearch&,
                                                                               const std::shared_ptr<KMKReverseGeoCodeResult>& result,
                                                                               int errorCode) {
  if (errorCode == 0 && result) {
    const auto& d = result->addressDetail;
    // An answer without any part is no address (the joined text would be
    // the two separators alone).
    address = d.province.empty() && d.city.empty() && d.district.empty()
                  ? "无法解析到地址"
                  : d.province + " " + d.city + " " + d.district;
    pf::NotificationCenter::defaultCenter()->postNotificationName("ADDRESS");
  } else {
    LogHelper::log_as_fromTag("抱歉，未找到结果", LogHelper::kInfo, "KQWStepContinousViewController");
  }
  needAddress = false;
  ui::ProgressDisplay::dismiss();
}

// Pops the outer stack, which holds the pager, and so leaves all steps at once; popping the inner
// one would only go back a step. If a link in the chain of parents is missing, nothing happens.
void KQWStepContinousViewController::leaveTask() {
  ui::ViewController* inner = parentViewController();
  ui::ViewController* pager = inner ? inner->parentViewController() : nullptr;
  if (auto* nav = pager ? pager->navigationController() : nullptr) nav->popViewControllerAnimated(true);
}

// Stores the answers as a draft through the task manager without a delegate, so the hint appears
// as soon as the call returns. It is ignored while a submission is under way.
void KQWStepContinousViewController::save() {
  FQ_DCHECK_MAIN_THREAD();
  if (submitting_ || !checkDistance()) return;
  auto info = pagerTaskInfo();
  ui::ProgressDisplay::showWithStatus("保存中。。。");
  auto task = makeTask();
  BizFacade::sharedBizFacade()->taskManager()->saveTask_andTaskInfoId(*task, info ? info->mid : 0);
  ui::ProgressDisplay::showSuccessWithStatus(info ? info->saveHint : "");
  if (KQWMapManager::sharedManager()->running()) KQWMapManager::sharedManager()->stop();
  leaveTask();
}

void KQWStepContinousViewController::commit() {
  FQ_DCHECK_MAIN_THREAD();
  if (submitting_) return;
  auto info = pagerTaskInfo();
  if (info && info->overTime >= 1) {
    const int32_t now = static_cast<int32_t>(nowSeconds());
    const int64_t start = defaults()->integerForKey("begin_time");
    // The limit is in minutes, the times in seconds. With a limit of 30, an answer exactly 1800
    // seconds after the start is still accepted, and one at 1801 is refused.
    if (int64_t(now) - start > int64_t(info->overTime) * 60) {
      ui::ProgressDisplay::showErrorWithStatus("你已超时，任务无法提交");
      leaveTask();
      return;
    }
  }
  if (!checkDistance()) return;
  // Blocks a second tap on submit, and saving as well, until the answer arrives. It is set only
  // after the checks, because their early returns would leave the page locked.
  submitting_ = true;
  BizFacade::sharedBizFacade()->taskManager()->submitTask_andTaskInfoId_andDelegate(makeTask(), info ? info->mid : 0,
                                                                                    asDelegate());
  ui::ProgressDisplay::showWithStatus("提交过程较慢，请耐心等待");
}

void KQWStepContinousViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  // Share answers are handled first and return early. Otherwise one that arrives during a
  // submission would clear submitting_ and count as the submission's result.
  if (state == TaskManageStateShareInfo) {
    const Value* v = valueOf(data);
    Value empty;
    const Value& r = v ? *v : empty;
    if (FQRead::intOf(r["share_status"]) == 0) {
      const std::string link = r["share_link"].stringValue();
      // The answer does not say which button asked for it; the flag set by showQRCode() or
      // shareQRCode() decides between the code and the share menu.
      if (showQRCodeAction)
        showQRCodeModal(link);
      else
        showShareQRCodeModal(link);
    } else {
      alertNoLink();
    }
    return;
  }
  // Released for failures too. The page then stays open with its inputs, so the user can submit
  // again.
  submitting_ = false;
  if (state != TaskManageStateSuccess) {
    ui::ProgressDisplay::showErrorWithStatus("提交失败");
    return;
  }
  const Value* v = valueOf(data);
  // A dictionary carries the score, which is shown and announced to observers of "ADD-SCORE". Data
  // of another kind still counts as success and shows the task's own hint.
  if (v && v->isDictionary()) {
    const int32_t n = FQRead::intOf((*v)["score_num"]);
    char text[64];
    std::snprintf(text, sizeof text, "恭喜您获得%d礼券!", n);
    ui::ProgressDisplay::showSuccessWithStatus(text);
    pf::NotificationCenter::defaultCenter()->postNotificationName("ADD-SCORE", std::make_shared<Value>(n));
  } else {
    auto info = pagerTaskInfo();
    ui::ProgressDisplay::showSuccessWithStatus(info ? info->submitHint : "");
  }
  if (KQWMapManager::sharedManager()->running()) KQWMapManager::sharedManager()->stop();
  leaveTask();
}

// The flag has to be set before the request, since the completion reads it.
void KQWStepContinousViewController::showQRCode() {
  showQRCodeAction = true;
  BizFacade::sharedBizFacade()->userManager()->getShareInfo(asDelegate());
}

void KQWStepContinousViewController::shareQRCode() {
  showQRCodeAction = false;
  BizFacade::sharedBizFacade()->userManager()->getShareInfo(asDelegate());
}

void KQWStepContinousViewController::alertNoLink() { alert("oops", "正在给您生成专属渠道包，请稍候", nullptr, "好哒"); }

void KQWStepContinousViewController::showQRCodeModal(const std::string& link) {
  // An empty link is treated like an answer without a link: the user is asked to wait, and no
  // empty code is drawn.
  if (link.empty()) {
    alertNoLink();
    return;
  }
  auto& modal = ui::ModalPopupView::shared();
  modal.backgroundColor = ui::Color::whiteColor();
  // Without a close button, the popup is closed through the callback given to its content, which
  // ends in hideModalView().
  modal.showsCloseButton = false;
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  modal.showWithContentView(DynViewHelper::shared()->getEWMViewWithLink_andDelegate(link, [weak] {
    if (auto self = std::dynamic_pointer_cast<KQWStepContinousViewController>(weak.lock())) self->hideModalView();
  }));
}

void KQWStepContinousViewController::showShareQRCodeModal(const std::string& link) {
  if (link.empty()) {
    alertNoLink();
    return;
  }
  KQWShowShareMenu(link);
}

void KQWStepContinousViewController::hideModalView() { ui::ModalPopupView::shared().hide(true); }

// ---- storyboard ----

namespace {
// Each page carries a segue that makes the next one with this same function. The destination is a
// function called when the segue needs it, so the recursion goes one page at a time and not
// without end.
std::shared_ptr<KQWStepContinousViewController> makeStepPage() {
  auto page = std::make_shared<KQWStepContinousViewController>();
  ui::SegueDefinition next;
  next.identifier = "tonextpage";
  next.kind = ui::SegueKind::push;
  next.destination = [] { return makeStepPage(); };
  page->addSegue(next);
  return page;
}
}  // namespace

// Has to run before a task screen is opened. The components come first because getComView()
// creates many elements by registered name. The scene function makes a new pager each time, with
// its own inner stack and first page, so no answers carry over from one task to the next.
void KQWRegisterTaskStepStoryboard() {
  KQWRegisterComponents();
  ui::Storyboard::registerScene("TaskStep_iPhone", "TaskStepViewController", [] {
    auto pager = std::make_shared<KQWTaskStepPageViewController>();
    ui::SegueDefinition embed;
    embed.identifier = "embedPages";
    embed.kind = ui::SegueKind::embed;
    embed.destination = [] { return std::make_shared<ui::NavigationController>(makeStepPage()); };
    pager->addSegue(embed);
    return pager;
  });
}
