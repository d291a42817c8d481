/*
 * Runs the answering of a marking task with two nested controllers: an outer pager that holds the
 * task, and an embedded navigation controller whose root shows one page of questions. The step
 * screen requests a page when it loads, and replies come back through
 * completeMarkWithState_andData, which drives the cycle: page shown, files uploaded, answers
 * submitted, views cleared, next page requested. The step screen reaches the task through a weak
 * link to the pager, and late replies are dropped once the task is reset or the pager is off the
 * stack. Either controller can start the leaving.
 */
#include "app/marking/kqw_mark_do_task_view_controller.h"

#include <algorithm>
#include <cmath>

#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"
#include "app/core/biz_facade.h"
#include "app/core/io_util.h"
#include "app/core/util/device_util.h"
#include "app/core/util/strings.h"
#include "app/marking/mark_answer_view_model.h"
#include "app/marking/web_service_mark_task.h"
#include "app/screens/base/kqw_view_controller.h"
#include "platform/device/device_profile.h"
#include "platform/ui/alert.h"
#include "platform/ui/storyboard.h"

namespace ui = platform::ui;
namespace pf = platform::foundation;
using pf::Value;

namespace {
constexpr int kPageViewTag = 101;
constexpr int kBriefTag = 111;
constexpr const char* kStoryboard = "MarkPage";

std::shared_ptr<ui::Button> barButton(const std::string& title, double x, double y, double w) {
  auto b = ui::Button::buttonWithType(ui::ButtonType::custom);
  b->setFrame(ui::Rect(x, y, w, 36));
  b->setTitle_forState(title, ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
  b->setTitleColor_forState(ui::Color::white(0.85), ui::ControlStateDisabled);
  b->setBackgroundColor(ui::Color::rgb255(255, 122, 0));
  b->layer().cornerRadius = 4;
  return b;
}

void setButtonEnabled(ui::Button* b, bool on) {
  if (!b) return;
  b->setEnabled(on);
  b->setBackgroundColor(on ? ui::Color::rgb255(255, 122, 0) : ui::Color::white(0.75));
}

// The pointer form of any_cast yields null when data is empty or holds another type, so the result
// is then an empty text and not an exception.
std::string logOf(const std::any& data) {
  const Value* v = std::any_cast<Value>(&data);
  return v ? (*v)["log"].stringValue() : std::string();
}
}  // namespace

void KQWRegisterMarkPageStoryboard() {
  static bool registered = false;
  // The flag alone does not decide: if the storyboard can no longer be found by name, the scenes
  // are registered again.
  if (registered && ui::Storyboard::storyboardWithName_bundle(kStoryboard)) return;
  registered = true;
  ui::Storyboard::registerScene(kStoryboard, "MarkDoTaskViewController", [] {
    auto pager = std::make_shared<KQWMarkDoTaskViewController>();
    ui::SegueDefinition embed;
    embed.identifier = "embedMarkPages";
    embed.kind = ui::SegueKind::embed;
    // Has to be the tag that loadView gives the container, since the embedding finds its place by
    // it.
    embed.containerViewTag = KQWMarkDoTaskViewController::kContainerTag;
    // The board is looked up when the segue runs, because the step scene is registered only
    // further down.
    embed.destination = [] {
      auto board = ui::Storyboard::storyboardWithName_bundle(kStoryboard);
      return std::make_shared<ui::NavigationController>(
          board->instantiateViewControllerWithIdentifier("MarkDoTaskStepViewController"));
    };
    pager->addSegue(embed);
    return pager;
  });
  ui::Storyboard::registerScene(kStoryboard, "MarkDoTaskStepViewController",
                                [] { return std::make_shared<KQWMarkDoTaskStepViewController>(); });
  ui::Storyboard::registerScene(kStoryboard, "MarkDoPageViewController",
                                [] { return std::make_shared<KQWMarkDoPageViewController>(); });
}

void KQWInstallMarkTaskScreens() {
  KQWRegisterMarkPageStoryboard();
  KQWSetMarkTaskScreenBuilder([](const std::shared_ptr<CMarkTask>& task) -> std::shared_ptr<ui::ViewController> {
    return KQWMarkDoTaskViewController::buildViewWith(task);
  });
}

// ---- the pager ----

std::shared_ptr<KQWMarkDoTaskViewController> KQWMarkDoTaskViewController::buildViewWith(
    std::shared_ptr<CMarkTask> task) {
  KQWRegisterMarkPageStoryboard();
  auto board = ui::Storyboard::storyboardWithName_bundle(kStoryboard);
  // A missing board or a scene of another class gives null, and the caller gets that null back.
  auto pager = board ? std::dynamic_pointer_cast<KQWMarkDoTaskViewController>(
                           board->instantiateViewControllerWithIdentifier("MarkDoTaskViewController"))
                     : nullptr;
  // The task has to be in place before the view loads: the embedded step screen reads its markId
  // and proName in viewDidLoad.
  if (pager) pager->markTask = std::move(task);
  return pager;
}

void KQWMarkDoTaskViewController::loadView() {
  ui::ViewController::loadView();
  // The answering screen lies below the status and navigation bars.
  const ui::Rect b = view()->bounds();
  auto container = std::make_shared<ui::View>(ui::Rect(0, 64, b.width(), b.height() - 64));
  container->setTag(kContainerTag);
  container->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
  view()->addSubview(container);
}

// Replaces the fixed 64 points of loadView by the actual top guide. The frame is set only when it
// differs, so a settled layout is not disturbed again.
void KQWMarkDoTaskViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  ui::View* container = view()->viewWithTag(kContainerTag);
  if (!container) return;
  const double top = topLayoutGuideLength();
  const ui::Rect b = view()->bounds();
  const ui::Rect f(0, top, b.width(), std::max(0.0, b.height() - top));
  if (container->frame() != f) container->setFrame(f);
}

void KQWMarkDoTaskViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  view()->setBackgroundColor(ui::Color::whiteColor());
  stepIndex = 1;
  // Before system 8 the pager's own back button leaves the task.
  if (platform::device::DeviceProfile::systemVersionNumber() < 8) {
    ui::ImagePtr image = KQWResourceImage("nav_back");
    // Without the image the button still gets an area of 12 by 20 points that can be tapped.
    const ui::Size size = image ? image->size() : ui::Size{12, 20};
    auto back = std::make_shared<ui::Button>(ui::Rect(0, 0, size.width, size.height));
    back->setBackgroundImage_forState(image, ui::ControlStateNormal);
    back->addTarget_action_forControlEvents(
        this, [this](ui::Control& c, unsigned) { onNavigationBackButtonClick(c); }, ui::ControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::initWithCustomView(back));
  }
}

void KQWMarkDoTaskViewController::prepareForSegue_sender(ui::StoryboardSegue& segue, const std::any&) {
  // A destination of another class leaves the member null, which leaveTask allows for.
  innerPageViewController = std::dynamic_pointer_cast<ui::NavigationController>(segue.destinationViewController());
  if (innerPageViewController) {
    innerPageViewController->delegate = this;
    // Titles go to the pager's own navigation item, so the inner bar would only be a second, empty
    // one.
    innerPageViewController->setNavigationBarHidden(true);
  }
}

void KQWMarkDoTaskViewController::didReceiveMemoryWarning() {
  ui::ViewController::didReceiveMemoryWarning();
  // While the pager is on the stack the step screen still needs the markId for its requests, so
  // the task is dropped only off the stack.
  if (!isOnStack()) markTask.reset();
}

// Searches the whole stack, not just its top, so a pager covered by another screen still counts as
// present.
bool KQWMarkDoTaskViewController::isOnStack() const {
  ui::NavigationController* nav = navigationController();
  if (!nav) return false;
  for (const auto& c : nav->viewControllers())
    if (c.get() == this) return true;
  return false;
}

void KQWMarkDoTaskViewController::onNavigationBackButtonClick(ui::Control&) {
  // Popping can drop the last outside reference to this controller; the local one keeps it alive
  // to the end of the call.
  auto keep = shared_from_this();
  if (isOnStack())
    navigationController()->popViewControllerAnimated(true);  // the rest follows off the stack
  else
    leaveTask();
}

void KQWMarkDoTaskViewController::didMoveToParentViewController(ui::ViewController* parent) {
  ui::ViewController::didMoveToParentViewController(parent);
  // A null parent means the pager was removed from its container, so a pop that did not start at
  // the back button ends in leaveTask as well.
  if (!parent) leaveTask();
}

void KQWMarkDoTaskViewController::leaveTask() {
  auto keep = shared_from_this();
  // Reset before the step screen is torn down, so hasLeft already answers true for a reply that
  // comes in from here on.
  markTask.reset();
  auto* step = innerPageViewController
                   ? dynamic_cast<KQWMarkDoTaskStepViewController*>(innerPageViewController->topViewController())
                   : nullptr;
  if (step && step->left) return;  // it left by itself and shows why
  if (step) step->releaseViews();
  ui::ProgressDisplay::dismiss();
}

// ---- the answering screen ----

KQWMarkDoTaskStepViewController::~KQWMarkDoTaskStepViewController() {
  // Both views were given a bare this as delegate and may outlive the controller if something else
  // holds them, so the links are cut here.
  if (briefView) briefView->delegate = nullptr;
  if (scrollView) scrollView->delegate = nullptr;
}

// Casts down to this class and then across to the delegate type. The pointer shares ownership, so
// whoever stores it for a pending request keeps the screen alive, and hasLeft has to turn late
// replies away.
std::shared_ptr<MarkManageDelegate> KQWMarkDoTaskStepViewController::self() {
  return std::dynamic_pointer_cast<MarkManageDelegate>(
      std::static_pointer_cast<KQWMarkDoTaskStepViewController>(shared_from_this()));
}

void KQWMarkDoTaskStepViewController::loadView() {
  ui::ViewController::loadView();
  const double W = ui::Screen::bounds().width();
  view()->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  headerView = std::make_shared<ui::View>(ui::Rect(0, 0, W, 30));
  headerView->setBackgroundColor(ui::Color::rgb255(255, 244, 230));
  // Starts invisible; scrollViewDidScroll fades it in.
  headerView->setAlpha(0);
  pageCount = std::make_shared<ui::Label>(ui::Rect(15, 0, W - 30, 30));
  pageCount->setFont(ui::Font::systemFontOfSize(13));
  pageCount->setTextColor(ui::Color::rgb255(120, 80, 40));
  headerView->addSubview(pageCount);
  view()->addSubview(headerView);
  const float deviceHeight = DeviceUtil::getDeviceHeight();
  // The height from listHeight plus a gap of 8. This is only a first position, as
  // viewDidLayoutSubviews moves the row to the bottom of the view.
  const double barY = (deviceHeight > 500 ? deviceHeight - 140 : 340) + 8;
  // Side margins of 15 and two gaps of 10 take 50 points: a width of 320 gives three buttons of 90
  // at x 15, 115 and 215.
  const double w = (W - 50) / 3;
  btnSave = barButton("保存", 15, barY, w);
  btnCommit = barButton("提交", 25 + w, barY, w);
  // Lies exactly where btnCommit lies, so the two must not be visible together; this one starts
  // hidden.
  nextStepButton = barButton("下一步", 25 + w, barY, w);
  btnReject = barButton("退题", 35 + 2 * w, barY, w);
  nextStepButton->setHidden(true);
  auto wire = [this](ui::Button& b, void (KQWMarkDoTaskStepViewController::*op)(ui::Control&)) {
    b.addTarget_action_forControlEvents(this, [this, op](ui::Control& c, unsigned) { (this->*op)(c); },
                                        ui::ControlEventTouchUpInside);
    view()->addSubview(std::static_pointer_cast<ui::Button>(b.shared_from_this()));
  };
  wire(*btnSave, &KQWMarkDoTaskStepViewController::save);
  wire(*btnCommit, &KQWMarkDoTaskStepViewController::commit);
  wire(*nextStepButton, &KQWMarkDoTaskStepViewController::clickToNext);
  wire(*btnReject, &KQWMarkDoTaskStepViewController::reject);
}

void KQWMarkDoTaskStepViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The pager is two levels up: the direct parent is the navigation controller, which the pager
  // embeds.
  ui::ViewController* parent = parentViewController();
  ui::ViewController* pager = parent ? parent->parentViewController() : nullptr;
  if (auto* p = dynamic_cast<KQWMarkDoTaskViewController*>(pager))
    parentView = std::static_pointer_cast<KQWMarkDoTaskViewController>(p->shared_from_this());
  // Comes after the parent lookup, because the mark_id is read through parentView.
  getPage();
  auto p = parentView.lock();
  viewTtitle = p && p->markTask ? p->markTask->proName : std::string();
  if (p) p->navigationItem()->setTitle(viewTtitle);
  scrollView = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, view()->frame().width(), listHeight()));
  scrollView->setBackgroundColor(ui::Color::rgb255(249, 249, 249));
  scrollView->setOpaque(true);
  scrollView->delegate = this;
  view()->addSubview(scrollView);
  // A clear button behind the questions: a tap that no question view takes lands here and ends the
  // editing. It is added first, so the brief and the page view added later lie above it.
  keyboardControl = ui::Button::buttonWithType(ui::ButtonType::custom);
  keyboardControl->setBackgroundColor(ui::Color::clear());
  keyboardControl->setFrame(ui::Rect(0, 0, 320, 300));
  keyboardControl->addTarget_action_forControlEvents(
      this, [this](ui::Control&, unsigned) {
        if (scrollView) scrollView->endEditing(true);
      },
      ui::ControlEventTouchUpInside);
  scrollView->addSubview(keyboardControl);
  // Index 0 hides commit and reject until a page has arrived; save is not touched.
  updateButtonShowWithIndex_andCount(0, 0);
  // The list was added after the header and would otherwise cover it.
  view()->bringSubviewToFront(headerView.get());
}

void KQWMarkDoTaskStepViewController::viewDidLayoutSubviews() {
  ui::ViewController::viewDidLayoutSubviews();
  if (!scrollView || !btnSave) return;
  // The list spans the view's width; the buttons sit 68 points above the
  // bottom, three in a row across it.
  const ui::Rect b = view()->bounds();
  const ui::Rect list(0, 0, b.width(), listHeight());
  // Has to be compared before setFrame changes the frame; the content size at the end is
  // recomputed only for a real change of size.
  const bool resized = scrollView->frame().size != list.size;
  if (scrollView->frame() != list) scrollView->setFrame(list);
  if (headerView) {
    const ui::Rect header(0, 0, b.width(), 30);
    if (headerView->frame() != header) headerView->setFrame(header);
    if (pageCount) pageCount->setFrame(ui::Rect(15, 0, std::max(0.0, b.width() - 30), 30));
  }
  const double w = std::max(0.0, (b.width() - 50) / 3);
  const double y = b.height() - 68;
  auto place = [&](ui::Button* button, double x) {
    const ui::Rect f(x, y, w, button->frame().height());
    if (button->frame() != f) button->setFrame(f);
  };
  place(btnSave.get(), 15);
  place(btnCommit.get(), 25 + w);
  // Same x as commit, to keep the pair on one spot at every width.
  place(nextStepButton.get(), 25 + w);
  place(btnReject.get(), 35 + 2 * w);
  if (resized) resizeScrollViewContentSize();
}

// Leaves 140 points below the list on devices taller than 500 and is a fixed 340 otherwise: 568
// gives 428, 480 gives 340.
double KQWMarkDoTaskStepViewController::listHeight() {
  const float deviceHeight = DeviceUtil::getDeviceHeight();
  return deviceHeight > 500 ? deviceHeight - 140 : 340;
}

void KQWMarkDoTaskStepViewController::touchesBegan_withEvent(const ui::TouchSet& touches, const ui::Event& event) {
  if (scrollView) scrollView->endEditing(true);
  ui::ViewController::touchesBegan_withEvent(touches, event);
}

// True after the teardown, when the pager is gone, when its task was reset or when it was popped.
// Requests outlive the screen's visit, so every reply is measured against this first.
bool KQWMarkDoTaskStepViewController::hasLeft() const {
  if (left) return true;
  auto p = parentView.lock();
  return !p || !p->markTask || !p->isOnStack();
}

void KQWMarkDoTaskStepViewController::getPage(bool showWaiting) {
  auto p = parentView.lock();
  // Falls back to 0 when the pager or its task is gone; the request is sent all the same.
  const int32_t markId = p && p->markTask ? p->markTask->markId : 0;
  BizFacade::sharedBizFacade()->markTaskManager()->getTaskPageWithDelegate_andData(
      self(), Value::dict({{"debug", 1}, {"mark_id", markId}}));
  if (showWaiting) ui::ProgressDisplay::showWithStatus("正在获取题目");
}

// Status 0 leaves only reject usable, 1 enables all four buttons, and 2 disables all four while a
// request is under way. Other numbers change nothing.
void KQWMarkDoTaskStepViewController::enableButtonWithStatus(int32_t status) {
  if (status < 0 || status > 2) return;
  const bool on = status == 1;
  setButtonEnabled(btnSave.get(), on);
  setButtonEnabled(btnCommit.get(), on);
  setButtonEnabled(nextStepButton.get(), on);
  setButtonEnabled(btnReject.get(), status != 2);
}

void KQWMarkDoTaskStepViewController::updateButtonShowWithIndex_andCount(int32_t index, int32_t count) {
  if (index == 0 || count == 0) {
    btnCommit->setHidden(true);
    nextStepButton->setHidden(true);
    btnReject->setHidden(true);
    return;
  }
  // With a count of 3, steps 1 and 2 read "下一步" and step 3 reads "提交". Only the title differs: a
  // tap runs commit in both cases.
  btnCommit->setTitle_forState(index < count ? "下一步" : "提交", ui::ControlStateNormal);
  btnCommit->setHidden(false);
  btnReject->setHidden(false);
}

void KQWMarkDoTaskStepViewController::setTitleText() {
  if (auto p = parentView.lock())
    p->navigationItem()->setTitle("当前进度  " + std::to_string(stepIndex) + " / " + std::to_string(stepCount));
}

void KQWMarkDoTaskStepViewController::completeMarkWithState_andData(int32_t state, const std::any& data) {
  if (hasLeft()) return;
  // The failure branch tears the screen down and pops the pager, which may release the last other
  // owner while this method is still running.
  auto keep = shared_from_this();
  switch (state) {
    // A failure of any request ends the whole task, not just the current page; a text from the
    // service's log entry is preferred to the general one.
    case MarkManageStateFailure: {
      const Value* v = std::any_cast<Value>(&data);
      ui::ProgressDisplay::showErrorWithStatus(v && v->contains("log") ? (*v)["log"].stringValue()
                                                                         : "系统错误，请重新进入答题页");
      leaveTask();
      return;
    }
    case MarkManageStatePage: {
      auto page = std::any_cast<std::shared_ptr<CMarkPage>>(&data);
      if (!page || !*page || !scrollView) return;
      ui::ProgressDisplay::dismiss();
      markPage = *page;
      const int32_t done = markPage->donePageCount, unit = markPage->unitPageCount;
      const int32_t units = MarkUtil::divValueA_withValueB(done, unit);
      // The position within the current unit, counted from 1. With 7 pages done, 3 to a unit and
      // units at 2, it is 7 - 2 * 3 + 1 = 2.
      stepIndex = done - units * unit + 1;
      stepCount = unit;
      auto p = parentView.lock();
      // The pager's number is brought into line here, since the calls below prefer it to this
      // screen's own.
      if (p) p->stepIndex = stepIndex;
      // Lifts the block that commit, save or reject set before this page was requested.
      enableButtonWithStatus(1);
      if (briefView) {
        // The old brief may still be loading, so it is cut off before its replacement exists.
        briefView->delegate = nullptr;
        briefView->removeFromSuperview();
      }
      // The height of 1000 is provisional; once the text has loaded, webViewDidFinishLoad fits the
      // view and recomputes the content size.
      briefView = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 1000));
      // Set before the load starts, so that the load filter and the finish call apply to this
      // text.
      briefView->delegate = this;
      briefView->loadHTMLString_baseURL(KQWMarkHTML(markPage->brief, 300), "");
      briefView->setBackgroundColor(ui::Color::clear());
      briefView->setTag(kBriefTag);
      scrollView->addSubview(briefView);
      // Relies on the values set above: stepCount bounds the step, and the height of briefView
      // decides where the questions begin.
      refreshQuestionScrollViewWithStep(p ? p->stepIndex : stepIndex);
      setTitleText();
      updateButtonShowWithIndex_andCount(p ? p->stepIndex : stepIndex, stepCount);
      pageCount->setText("当前已答题量 " + std::to_string(units) + " 题");
      return;
    }
    // Save and commit both upload first and both arrive here; the answers are submitted only once
    // the upload has reported success.
    case MarkManageStateUploaded: {
      const Value* v = std::any_cast<Value>(&data);
      const Value& result = v ? (*v)["result"] : Value();
      // Only the number 1 is success. A boolean true, the text "1" or a missing result goes to the
      // failure branch.
      if (result.isNumber() && !result.isBool() && result.doubleValue() == 1) {
        submitAnswerWithPage(markPage);
      } else {
        ui::ProgressDisplay::showErrorWithStatus("提交失败，请重新提交~");
        // The page and its answers are still in place, so the same button can be pressed again.
        enableButtonWithStatus(1);
      }
      return;
    }
    case MarkManageStateSubmitted:
      ui::ProgressDisplay::showSuccessWithStatus("提交成功~");
      // Deletes the local answer files too, which is why it waits for the confirmed submission and
      // does not run after the upload.
      clearPageViews();
      getPage(false);  // the success text stays up while the next page comes
      return;
    case MarkManageStateReturned:
      clearPageViews();
      getPage();
      return;
    case MarkManageStateReturnRefused:
      // The page stays; its buttons come back with the next change of an answer.
      ui::ProgressDisplay::showErrorWithStatus(logOf(data));
      return;
    default: return;
  }
}

// A step outside 1 to stepCount, or a missing page, leaves the shown questions alone; only the
// content size is recomputed.
void KQWMarkDoTaskStepViewController::refreshQuestionScrollViewWithStep(int32_t step) {
  if (markPage && step >= 1 && step <= stepCount && scrollView) {
    // Every step number shows the page's first list of questions.
    const auto& steps = markPage->stepArray;
    // An empty stepArray gives an empty list and not a null pointer, so build has a list to work
    // on.
    shownStep_ = std::make_shared<CMarkQuestionList>(steps.empty() ? CMarkQuestionList() : steps[0]);
    auto page = std::make_shared<KQWMarkPageView>(ui::Rect(20, 20, 280, 400));
    // Set before build, so that a report made during building already reaches this screen.
    page->markPageViewDelegate = std::dynamic_pointer_cast<MarkPageViewDelegate>(
        std::static_pointer_cast<KQWMarkDoTaskStepViewController>(shared_from_this()));
    page->setTag(kPageViewTag);
    // The old and the new page view carry the same tag, so the old one has to be found and removed
    // before the new one is added.
    if (auto* old = pageView()) {
      old->releaseData();
      old->removeFromSuperview();
    }
    scrollView->addSubview(page);
    page->build(shownStep_);
    scrollView->scrollRectToVisible_animated(ui::Rect(0, -500, 1, 1), true);
  }
  resizeScrollViewContentSize();
}

// Looked up by tag at each use, so no stored pointer can go stale when the page view is replaced
// or removed.
KQWMarkPageView* KQWMarkDoTaskStepViewController::pageView() const {
  return scrollView ? scrollView->viewWithTagAs<KQWMarkPageView>(kPageViewTag) : nullptr;
}

// Puts the questions directly below the brief and keeps the content at least one device height
// tall. For a brief of 300.7, a page of 500 and a device of 568, the page moves to y 300, the
// content becomes 800 and the keyboard button 830.
void KQWMarkDoTaskStepViewController::resizeScrollViewContentSize() {
  if (!scrollView) return;
  const double deviceHeight = DeviceUtil::getDeviceHeight();
  const double b = briefView ? std::trunc(briefView->frame().height()) : 0;
  double p = 0;
  if (auto* page = pageView()) {
    const ui::Rect f = page->frame();
    page->setFrame(ui::Rect(f.origin.x, b, f.width(), f.height()));
    p = page->frame().height();
  }
  const double content = std::max(deviceHeight, b + p);
  scrollView->setContentSize(ui::Size{320, content});
  if (keyboardControl) {
    double h = content + 30;
    if (deviceHeight - 110 > h) h = deviceHeight - 110;
    keyboardControl->setFrame(ui::Rect(0, 0, view()->frame().width(), h));
  }
}

void KQWMarkDoTaskStepViewController::save(ui::Control&) {
  // Blocks a second tap. The buttons return with a failed upload, the next page or a changed
  // answer.
  enableButtonWithStatus(2);
  MarkAnswerViewModel::sharedMarkTaskManager()->uploadFileWithDelegate_andWithMarkPage(self(), markPage);
  ui::ProgressDisplay::showWithStatus("保存中。。。");
}

// Takes the same route as save under another waiting text; the submission itself follows when the
// upload reports back.
void KQWMarkDoTaskStepViewController::commit(ui::Control&) {
  enableButtonWithStatus(2);
  MarkAnswerViewModel::sharedMarkTaskManager()->uploadFileWithDelegate_andWithMarkPage(self(), markPage);
  ui::ProgressDisplay::showWithStatus("提交数据中，请等待一下~");
}

// Sends nothing: the step changes locally, and the answers stay in markPage until an upload is
// started.
void KQWMarkDoTaskStepViewController::clickToNext(ui::Control&) {
  auto p = parentView.lock();
  if (!p) return;
  p->stepIndex += 1;
  refreshQuestionScrollViewWithStep(p->stepIndex);
  setTitleText();
  updateButtonShowWithIndex_andCount(p->stepIndex, stepCount);
}

// The outcome arrives as a state: Returned clears the page and requests another, while
// ReturnRefused keeps the current one on screen.
void KQWMarkDoTaskStepViewController::reject(ui::Control&) {
  enableButtonWithStatus(2);
  auto p = parentView.lock();
  BizFacade::sharedBizFacade()->markTaskManager()->returnTaskPageWithDelegate_andData(
      self(), Value::dict({{"mark_id", p && p->markTask ? p->markTask->markId : 0},
                           {"page_id", markPage ? markPage->pageId : std::string()}}));
  ui::ProgressDisplay::showWithStatus("正在退题，请等待一下~");
}

void KQWMarkDoTaskStepViewController::submitAnswerWithPage(const std::shared_ptr<CMarkPage>& page) {
  if (!page) return;
  auto p = parentView.lock();
  const Value answers = MarkAnswerViewModel::constructAnswerWithPage(*page);
  // The answers travel as one JSON text inside the request, with "{}" when the conversion gives
  // nothing.
  BizFacade::sharedBizFacade()->markTaskManager()->submitTaskPageWithDelegate_andData(
      self(), Value::dict({{"mark_id", p && p->markTask ? p->markTask->markId : 0},
                           {"page_id", page->pageId},
                           {"answer", QWJSONString::QWJSONString(answers).value_or("{}")}}));
}

void KQWMarkDoTaskStepViewController::clearPageViews() {
  // Removes the files of file questions from disk. Call this only when the page is finished with,
  // that is submitted, returned or abandoned, since its answers cannot be uploaded afterwards.
  if (markPage)
    for (const auto& step : markPage->stepArray)
      for (const auto& q : step)
        if (q && MarkIsFileQuestion(*q))
          for (const Value& item : MarkAnswerFileItems(*q)) IOUtil::delWithAbsPath(item["filePath"].stringValue());
  if (auto* page = pageView()) page->releaseData();
  if (scrollView) {
    if (briefView) briefView->delegate = nullptr;
    // Removing a view changes the scroll view's own list, so the loop walks a copy.
    const auto subviews = scrollView->subviews();
    for (const auto& v : subviews) v->removeFromSuperview();
  }
  // Dropped last, because the file loop above still reads the page. Both stay null until the next
  // page arrives.
  markPage.reset();
  shownStep_.reset();
}

void KQWMarkDoTaskStepViewController::releaseViews() {
  // Leaving the parent at the end may release the last other reference to this screen.
  auto keep = shared_from_this();
  // Raised before anything is taken apart, so hasLeft turns away a reply that arrives during or
  // after the teardown.
  left = true;
  clearPageViews();
  for (auto* v : {static_cast<ui::View*>(headerView.get()), static_cast<ui::View*>(pageCount.get()),
                  static_cast<ui::View*>(keyboardControl.get())})
    if (v) v->removeFromSuperview();
  if (briefView) {
    briefView->delegate = nullptr;
    briefView->removeFromSuperview();
  }
  if (scrollView) {
    scrollView->delegate = nullptr;
    scrollView->removeFromSuperview();
  }
  // The null members double as a signal: viewDidLayoutSubviews, scrollViewDidScroll and
  // resizeScrollViewContentSize return early when they find them reset.
  headerView.reset();
  pageCount.reset();
  keyboardControl.reset();
  briefView.reset();
  scrollView.reset();
  removeFromParentViewController();
}

void KQWMarkDoTaskStepViewController::leaveTask() {
  auto keep = shared_from_this();
  // Fetched up front, since parentView is reset below while the pop at the end still needs the
  // pager.
  auto pager = parentView.lock();
  if (pager) pager->markTask.reset();
  releaseViews();
  parentView.reset();
  // Popped last: the pop leads into the pager's own leaveTask, and by now left is set, so the
  // teardown does not start over.
  if (pager && pager->isOnStack()) pager->navigationController()->popViewControllerAnimated(true);
}

// State 2 from the page view opens all buttons and state 1 leaves only reject usable; others are
// ignored. After a refused return this is what brings the buttons back.
void KQWMarkDoTaskStepViewController::markPageView_StateChange(int32_t, int32_t state) {
  if (state == 2) enableButtonWithStatus(1);
  if (state == 1) enableButtonWithStatus(0);
}

void KQWMarkDoTaskStepViewController::markPageView_SomethingNotGood(int32_t, const std::string& message) {
  ui::ProgressDisplay::showErrorWithStatus(message);
}

// The page view's height is part of the content height, so a new layout there needs a new sum
// here.
void KQWMarkDoTaskStepViewController::markPageViewLayoutRefreshed(KQWMarkPageView&) { resizeScrollViewContentSize(); }

void KQWMarkDoTaskStepViewController::scrollViewDidScroll(ui::ScrollView& s) {
  if (!headerView) return;
  const double y = s.contentOffset().y;
  // Fades the header in over the first 100 points of scrolling: an offset of 50 gives an alpha of
  // 0.5, and beyond 100 it stays at 1.
  headerView->setAlpha(y > 100 ? 1 : y / 100);
}

void KQWMarkDoTaskStepViewController::webViewDidFinishLoad(ui::WebView& w) {
  // A brief that was already replaced may still report; fitting it would not concern the page on
  // screen.
  if (&w != briefView.get()) return;
  KQWMarkFitWebView(w);
  resizeScrollViewContentSize();
}

bool KQWMarkDoTaskStepViewController::webView_shouldStartLoadWithRequest_navigationType(
    ui::WebView&, const platform::network::URLRequest& r, ui::WebViewNavigationType type) {
  return KQWMarkShouldLoad(r, type);
}
