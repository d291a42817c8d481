/*
 * Fetches the channel figures of one task and turns them into labels, a moving level bar, a daily
 * award pop-up and share actions. viewDidLoad builds a hidden layout and may send the request, and
 * viewDidAppear sizes that layout and reveals it. The answer is stored in myChannel, from which
 * refreshUI fills the views, and is handed on to the screen last opened from here, if that is of
 * the same class. The buttons read the link from myChannel too, and ask again while there is none.
 * The last functions register the scenes of the task screens.
 */
#include "app/ViewControllers/TaskViewController/kqw_task_channel.h"

#include <algorithm>
#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_photo.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"

#include <cstdio>

#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_task_step.h"
#include "app/core/biz_facade.h"
#include "app/core/util/strings.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/json.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {
const ui::Color kOrange = ui::Color::rgb255(214, 90, 0);
// Yesterday's award pop-up: its texts and its button.
const ui::Color kAwardOrange = ui::Color::rgb255(255, 127, 0);

// Hands the label back after adding it to parent, so that the caller can keep it in a field and
// fill it when the figures arrive.
std::shared_ptr<ui::Label> figure(ui::View& parent, const ui::Rect& r) {
  auto l = std::make_shared<ui::Label>(r);
  l->setFont(ui::Font::systemFontOfSize(14));
  parent.addSubview(l);
  return l;
}

// The format must hold one %s and no other conversion, since one string is passed. The result is
// cut at 255 bytes, as snprintf keeps the last of the 256 for the terminating null.
std::string text(const char* format, const std::string& v) {
  char out[256];
  std::snprintf(out, sizeof out, format, v.c_str());
  return out;
}
}  // namespace

KQWTaskChannelViewController::KQWTaskChannelViewController() = default;

// A missing task is sent as id 0. shared_from_this needs an existing shared owner, so this cannot
// be called from the constructor.
void KQWTaskChannelViewController::askDetail() {
  auto info = taskInfo();
  BizFacade::sharedBizFacade()->taskManager()->getChannelDetail_andTaskInfoId(
      std::dynamic_pointer_cast<TaskManageDelegate>(shared_from_this()), info ? info->serverId : 0);
}

void KQWTaskChannelViewController::viewDidLoad() {
  FQ_DCHECK_MAIN_THREAD();
  KQWTaskBaseStepViewController::viewDidLoad();
  // Named after the task, which the next screen's back button says too.
  if (auto info = taskInfo()) navigationItem()->setTitle(info->name);
  ui::View& v = *view();
  v.setBackgroundColor(ui::Color::whiteColor());
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 320, 520));
  v.addSubview(scrollView);
  lbTaskName = figure(*scrollView, ui::Rect(20, 10, 280, 30));
  lbMyFollow = figure(*scrollView, ui::Rect(20, 45, 130, 24));
  lbExpectedAward = figure(*scrollView, ui::Rect(170, 45, 130, 24));
  // The bar spans y 80 to 280, and the level rows beside it climb from the bottom: current at 250,
  // next at 170, the one after at 90.
  imgTargetBar = std::make_shared<ui::ImageView>(ui::Rect(20, 80, 20, 200));
  imgTargetBar->setImage(KQWResourceImage("channel_bar"));
  imgTargetBar->setBackgroundColor(ui::Color::lightGray());
  scrollView->addSubview(imgTargetBar);
  lbCurrentFellowNum = figure(*scrollView, ui::Rect(60, 250, 100, 24));
  lbCurrentAward = figure(*scrollView, ui::Rect(170, 250, 130, 24));
  lbNextFellowNum = figure(*scrollView, ui::Rect(60, 170, 100, 24));
  lbNextAward = figure(*scrollView, ui::Rect(170, 170, 130, 24));
  lbNext2FellowNum = figure(*scrollView, ui::Rect(60, 90, 100, 24));
  lbNext2Award = figure(*scrollView, ui::Rect(170, 90, 130, 24));
  // The handlers are stored in buttons that this controller owns. A strong pointer in them would
  // form a cycle and keep the screen alive for good.
  std::weak_ptr<ui::ViewController> weak = shared_from_this();
  // Turns a member function into a button handler that does nothing once the controller is gone.
  auto action = [weak](void (KQWTaskChannelViewController::*m)()) {
    return [weak, m](ui::Control&, unsigned) {
      if (auto self = std::dynamic_pointer_cast<KQWTaskChannelViewController>(weak.lock())) ((*self).*m)();
    };
  };
  btnEWM = std::make_shared<ui::Button>(ui::Rect(20, 300, 130, 40));
  btnShare = std::make_shared<ui::Button>(ui::Rect(170, 300, 130, 40));
  btnEWM->setTitle_forState("二维码", ui::ControlStateNormal);
  btnShare->setTitle_forState("分享", ui::ControlStateNormal);
  for (const auto& b : {btnEWM, btnShare}) {
    b->setBackgroundColor(kOrange);
    scrollView->addSubview(b);
  }
  btnEWM->addTarget_action_forControlEvents(this, action(&KQWTaskChannelViewController::showQRView), ui::ControlEventTouchUpInside);
  btnShare->addTarget_action_forControlEvents(this, action(&KQWTaskChannelViewController::toShare), ui::ControlEventTouchUpInside);
  auto follow = std::make_shared<ui::Button>(ui::Rect(20, 350, 280, 40));
  follow->setTitle_forState("我的随从", ui::ControlStateNormal);
  follow->setTitleColor_forState(kOrange, ui::ControlStateNormal);
  follow->addTarget_action_forControlEvents(this, action(&KQWTaskChannelViewController::toMyFollow), ui::ControlEventTouchUpInside);
  scrollView->addSubview(follow);

  // Without a parent at this point no request is sent from here; such a screen is filled when
  // refreshWithChannel hands it a channel.
  if (parentViewController()) askDetail();
  ui::ProgressDisplay::showWithStatus("正在加载");
  auto help = barButtonWithImage("help_icon", 32, 32, [weak] {
    if (auto self = std::dynamic_pointer_cast<KQWTaskChannelViewController>(weak.lock())) self->clickChannelHelpView();
  });
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::initWithCustomView(help));
  // Starts out covering the whole bar. It goes into the same superview, so refreshUI can work out
  // its new frame straight from the frame of the bar.
  imgSl = std::make_shared<ui::ImageView>(imgTargetBar->frame());
  imgSl->setImage(KQWResourceImage("channel_bar_active"));
  imgSl->setBackgroundColor(kOrange);
  imgTargetBar->superview()->addSubview(imgSl);
  for (const auto& l : {lbCurrentFellowNum, lbCurrentAward, lbNextFellowNum, lbNextAward, lbNext2FellowNum, lbNext2Award,
                        lbMyFollow, lbExpectedAward})
    l->setText("");
  // Stays hidden until viewDidAppear has set the real size and centring, so the unadjusted layout
  // is not seen.
  scrollView->setHidden(true);
}

void KQWTaskChannelViewController::viewDidAppear(bool animated) {
  KQWTaskBaseStepViewController::viewDidAppear(animated);
  // Example: a view 568 high on a screen of that height gives 508; a view 480 high on a 480 screen
  // loses another 88 and gives 332.
  double h = view()->frame().height() - 60;
  if (ui::Screen::bounds().height() < 500) h -= 88;
  // Taken before the frame is changed below, and kept once its width is 320. Reading it again on a
  // later appearance would take the reduced height as the content size, and the lower part of the
  // layout could no longer be scrolled to.
  if (scrollViewFrame.width() != 320) scrollViewFrame = scrollView->frame();
  scrollView->setContentSize(scrollViewFrame.size);
  const double width = scrollView->superview()->frame().width();
  scrollView->setFrame(ui::Rect(0, 0, width, h));
  // The 320-point layout centred on a wider screen.
  ui::EdgeInsets inset = scrollView->contentInset();
  // Example: a width of 375 gives (375 - 320) / 2 = 27.5 points on the left; at 320 or less the
  // inset is 0.
  inset.left = std::max(0.0, (width - scrollViewFrame.width()) / 2);
  scrollView->setContentInset(inset);
  // Moves the content to the start of the new inset, while the vertical position the user had
  // scrolled to is kept.
  scrollView->setContentOffset({-inset.left, scrollView->contentOffset().y});
  scrollView->setHidden(false);
}

void KQWTaskChannelViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any& sender) {
  // The cast gives null for a screen of another class, which also lets go of the screen opened
  // before, so later answers are no longer passed to it.
  subControler = std::dynamic_pointer_cast<KQWTaskChannelViewController>(segue.destinationViewController());
  if (subControler) subControler->setTaskInfo(taskInfo());
}

void KQWTaskChannelViewController::completeWithState_andData(int32_t state, const std::any& data) {
  FQ_DCHECK_MAIN_THREAD();
  // Any other state counts as a failure: the error is shown, and myChannel and the figures on
  // screen stay as they were.
  if (state != TaskManageStateChannel) {
    ui::ProgressDisplay::showErrorWithStatus("加载失败");
    return;
  }
  ui::ProgressDisplay::dismiss();
  // The pointer form of any_cast returns null on another type instead of throwing. myChannel then
  // becomes null and refreshUI leaves the views alone.
  const auto* channel = std::any_cast<std::shared_ptr<FQChannel>>(&data);
  myChannel = channel ? *channel : nullptr;
  refreshUI();
  if (subControler) subControler->refreshWithChannel(myChannel);
}

void KQWTaskChannelViewController::refreshWithChannel(const std::shared_ptr<FQChannel>& channel) {
  myChannel = channel;
  refreshUI();
}

void KQWTaskChannelViewController::refreshUI() {
  // The labels and buttons are created in viewDidLoad, so a channel that arrives earlier must not
  // reach the code below.
  if (!myChannel || !isViewLoaded()) return;
  auto info = taskInfo();
  const Value extra = info ? pf::parseJson(info->extraDesc).value : Value();
  const int32_t flag = FQRead::intOf(extra["share_flag"]);
  auto widen = [](ui::Button& b) {
    ui::Rect f = b.frame();
    b.setFrame(ui::Rect(f.origin.x, f.origin.y, 268, f.height()));
    b.setHidden(false);
  };
  // 2 leaves only the share button, 1 only the QR button and 0 both; with another value the
  // buttons stay as they are.
  if (flag == 2) {
    btnEWM->setHidden(true);
    widen(*btnShare);
  } else if (flag == 1) {
    btnShare->setHidden(true);
    widen(*btnEWM);
  } else if (flag == 0) {
    btnEWM->setHidden(false);
    btnShare->setHidden(false);
  }
  auto icon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 35, 35));
  icon->setImage(KQWResourceImage("v3_i_recommend"));
  btnEWM->addSubview(icon);
  lbTaskName->setText(info ? info->name : "");
  lbMyFollow->setText("+" + std::to_string(myChannel->todayMyFollow) + "佣兵");
  lbExpectedAward->setText("+" + myChannel->expectAawrd);

  const Value& levels = myChannel->targetArray;
  const size_t count = levels.count();
  // Counts the levels already reached, which relies on targets in rising order. Example with
  // targets 10, 30 and 60: 35 followers give i = 2, so current is 30, next is 60 and next2 stays
  // null. With 60 followers i equals count, and only current is set, to the last level.
  size_t i = 0;
  while (i < count && FQRead::intOf(levels[i]["target"]) <= myChannel->todayFollow) ++i;
  const Value* current = nullptr;
  const Value* next = nullptr;
  const Value* next2 = nullptr;
  if (count > 0 && i == count) {
    current = &levels[count - 1];
  } else if (count > 0) {
    if (i >= 1) current = &levels[i - 1];  // none reached while below the first target
    next = &levels[i];
    if (i + 1 < count) next2 = &levels[i + 1];
  }
  // Shows today's real count, not the target of the level reached: in the example above 35, beside
  // the award of level 30.
  lbCurrentFellowNum->setText(std::to_string(myChannel->todayFollow) + "人");
  lbCurrentAward->setText(current ? FQRead::textOf((*current)["value"]) + "礼券" : "无");
  auto fill = [](const Value* level, ui::Label& num, ui::Label& award) {
    num.setText(level ? FQRead::textOf((*level)["target"]) + "人" : "无");
    award.setText(level ? FQRead::textOf((*level)["value"]) + "礼券" : "无");
  };
  fill(next, *lbNextFellowNum, *lbNextAward);
  fill(next2, *lbNext2FellowNum, *lbNext2Award);
  if (next) {
    // Held as a double so that the division keeps its fraction: 35 of 60 gives about 0.58, where
    // integers would give 0. A target of 0 or less gives 0 instead of a division by zero.
    const double target = FQRead::intOf((*next)["target"]);
    double p = target > 0 ? myChannel->todayFollow / target : 0;
    const ui::Rect bar = imgTargetBar->frame();
    // The block holds its own copies of the view pointer and the numbers, so it does not depend on
    // this controller during the three seconds.
    auto sl = imgSl;
    ui::View::animateWithDuration_animations(3.0, [sl, bar, p] {
      sl->setFrame(ui::Rect(bar.origin.x, bar.origin.y + bar.height() - (1 - p) * bar.height(), bar.width(),
                            (1 - p) * bar.height()));
    });
  }
  // A channel without lastInfo does not use up the day, so a later answer on the same day can
  // still bring the pop-up.
  if (!myChannel->lastInfo.isNull() &&
      NSDate_QW::toIntFormate(pf::Date{pf::nowEpochSeconds()}) > pf::UserDefaults::standard()->integerForKey("awardDay"))
    showAwardView();
}

void KQWTaskChannelViewController::showAwardView() {
  // The day is stored before the check for "0", so a day without an award is settled as well and
  // later refreshes do not come back here.
  auto defaults = pf::UserDefaults::standard();
  defaults->setInteger_forKey(NSDate_QW::toIntFormate(pf::Date{pf::nowEpochSeconds()}), "awardDay");
  defaults->synchronize();
  const Value& last = myChannel->lastInfo;
  if (last["my"].stringValue() == "0") return;
  auto box = std::make_shared<ui::View>(ui::Rect(40, 40, 240, 220));
  auto award = std::make_shared<ui::ImageView>(ui::Rect(10, 20, 40, 42));
  award->setImage(KQWResourceImage("award"));
  auto title = std::make_shared<ui::Label>(ui::Rect(55, 30, 200, 30));
  title->setFont(ui::Font::systemFontOfSize(20));
  title->setTextColor(kAwardOrange);
  title->setText(text("恭喜您分得%s礼券!", last["my"].stringValue()));
  auto body = std::make_shared<ui::TextView>(ui::Rect(10, 70, 220, 110));
  body->editable = false;
  body->font = ui::Font::systemFontOfSize(15);
  body->textColor = kAwardOrange;
  body->setText("经过一天的努力，Wovenlot招募了" + last["target"].stringValue() + "个新随从，达成了每招一个新随从奖励" +
                last["award"].stringValue() + "的奖励条件!");
  auto ok = std::make_shared<ui::Button>(ui::Rect(10, 170, 220, 40));
  ok->setBackgroundColor(kAwardOrange);
  ok->setTitle_forState("我知道了", ui::ControlStateNormal);
  // Needs no target and captures nothing, because the pop-up is a shared object; the button works
  // even if this screen has gone.
  ok->addTarget_action_forControlEvents(nullptr, [](ui::Control&, unsigned) { ui::ModalPopupView::shared().hide(true); },
                                        ui::ControlEventTouchUpInside);
  for (const auto& v : std::vector<std::shared_ptr<ui::View>>{award, title, body, ok}) box->addSubview(v);
  auto& modal = ui::ModalPopupView::shared();
  modal.backgroundColor = ui::Color::whiteColor();
  modal.showsCloseButton = false;
  modal.showWithContentView(box);
}

// The rules text comes from the "principle" entry of the task's extraDesc JSON. Without a task the
// help screen gets an empty text, and without a navigation controller nothing is opened.
void KQWTaskChannelViewController::clickChannelHelpView() {
  auto info = taskInfo();
  auto help = std::make_shared<KQWBaseHelpViewController>();
  help->setHelpContent(info ? FQRead::textOf(pf::parseJson(info->extraDesc).value["principle"]) : "");
  if (auto* nav = navigationController()) nav->pushViewController_animated(help, true);
}

// Asks for the details again along with the alert. If that answer carries a link, the next tap on
// either button finds it in myChannel.
void KQWTaskChannelViewController::alertNoLink() {
  std::make_shared<ui::AlertView>("请稍候", "渠道包的链接正在生生成", nullptr, "确定", std::vector<std::string>{})->show();
  askDetail();
}

// An empty link is treated like a channel that has not arrived yet, so no QR code is drawn from an
// empty text.
void KQWTaskChannelViewController::showQRView() {
  if (!myChannel || myChannel->link.empty()) {
    alertNoLink();
    return;
  }
  pf::Console::log("channel link is " + myChannel->link);
  auto& modal = ui::ModalPopupView::shared();
  modal.backgroundColor = ui::Color::whiteColor();
  modal.showsCloseButton = false;
  modal.showWithContentView(DynViewHelper::shared()->getEWMViewWithLink_andDelegate(myChannel->link, [] {
    ui::ModalPopupView::shared().hide(true);
  }));
}

void KQWTaskChannelViewController::toShare() {
  if (!myChannel || myChannel->link.empty()) {
    alertNoLink();
    return;
  }
  KQWShowShareMenu(myChannel->link);
}

void KQWTaskChannelViewController::toMyFollow() {
  auto* nav = navigationController();
  if (!nav) return;
  const auto& stack = nav->viewControllers();
  ui::ViewController* below = nullptr;
  // Starts at 1 so that stack[i - 1] exists. If this screen is the root, or is not in the stack,
  // below stays null and the follower screen is pushed.
  for (size_t i = 1; i < stack.size(); ++i)
    if (stack[i].get() == this) below = stack[i - 1].get();
  // Example: with the follower screen at index 1 and this one at index 2, going back shows the
  // existing screen. Pushing would stack a second copy, and the two screens could pile up without
  // end.
  if (below && below->className().find("KQWRelationViewController") != std::string::npos) {
    nav->popViewControllerAnimated(true);
    return;
  }
  // If the storyboard or the scene cannot be found, relation is null and the tap has no effect.
  auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
  auto relation = board ? board->instantiateViewControllerWithIdentifier("RelationViewController") : nullptr;
  if (relation) nav->pushViewController_animated(relation, true);
}

// Scenes are opened by name at run time, so these calls have to come before the first of the
// screens is opened.
void KQWRegisterTaskStoryboards() {
  KQWRegisterTaskStepStoryboard();
  KQWRegisterTaskChannelStoryboard();
  KQWRegisterTaskListScenes();
  KQWRegisterTaskCenterScene();
  KQWRegisterMarkDetailScene();
  KQWRegisterTaskRecordScenes();
  KQWRegisterVoteAndAppTestScenes();
  KQWRegisterTaskPhotoStoryboard();
}

void KQWRegisterTaskChannelStoryboard() {
  // The factory makes a new controller on each call, held by a shared_ptr from the start, as the
  // shared_from_this calls in viewDidLoad require.
  ui::Storyboard::registerScene("TaskChannel_iPhone", "TaskChannelViewController",
                                [] { return std::make_shared<KQWTaskChannelViewController>(); });
}
