/*
 * Runs alerts, action sheets, animations, progress displays, popups and tips in the UiTest
 * fixture's window, and checks both what is on screen and what the callbacks report. The drv
 * helpers stand in for the user: they find views by text or position, tap them, and answer alerts
 * and sheets by button title. Timed tests take a manual clock first and then move time with the
 * main run loop's runFor, so a deadline can be checked just before and just after it. Durations
 * are given to the UI classes in seconds, while runFor counts milliseconds. The popup and the
 * shared progress display are global objects, and the tests that use them leave them hidden.
 */
#include <gtest/gtest.h>

#include "platform/ui/alert.h"
#include "platform/ui/animation.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using ui::Rect;

namespace {
// One log serves both delegate roles, so the order of calls can be compared as well as their
// content. Alerts log the index, sheets log the title looked up from the index, which also
// exercises buttonTitleAtIndex.
struct AlertLog : ui::AlertViewDelegate, ui::ActionSheetDelegate {
  std::vector<std::string> log;
  void alertView_clickedButtonAtIndex(ui::AlertView&, long i) override { log.push_back("clicked " + std::to_string(i)); }
  void alertView_didDismissWithButtonIndex(ui::AlertView&, long i) override { log.push_back("dismissed " + std::to_string(i)); }
  void actionSheet_clickedButtonAtIndex(ui::ActionSheet& s, long i) override { log.push_back("sheet " + s.buttonTitleAtIndex(i)); }
};
}  // namespace

TEST_F(UiTest, AlertsAreReadAndClicked) {
  AlertLog d;
  // The cancel title is passed apart from the other buttons. With an empty list of others the
  // cancel button is number 0 and there is no first other button, which is reported as -1.
  auto alert = std::make_shared<ui::AlertView>("oops", "这个任务不适合iOS平台，做其他的任务吧~", &d, "好哒",
                                               std::vector<std::string>{});
  alert->show();
  auto top = drv::topAlert();
  ASSERT_EQ(top, alert);
  EXPECT_EQ(top->title, "oops");
  EXPECT_EQ(top->numberOfButtons(), 1);
  EXPECT_EQ(top->cancelButtonIndex(), 0);
  EXPECT_EQ(top->firstOtherButtonIndex(), -1);
  // The alert is drawn in its own window above the screen.
  EXPECT_NE(drv::findByText("oops"), nullptr);
  EXPECT_TRUE(drv::answerAlert("好哒"));
  // One answer makes two delegate calls with the same index, the click before the dismissal.
  EXPECT_EQ(d.log, (std::vector<std::string>{"clicked 0", "dismissed 0"}));
  EXPECT_EQ(drv::topAlert(), nullptr);
  EXPECT_EQ(drv::findByText("oops"), nullptr);

  // Cancel first, then the others; a tap on the drawn button clicks too.
  d.log.clear();
  // Starts at -1, which is no button's index, so a block that never runs cannot pass for a click
  // on button 0.
  long blockIndex = -1;
  auto two = std::make_shared<ui::AlertView>("出现错误", "", &d, "取消", std::vector<std::string>{"确定"});
  // The block does not replace the delegate: the log checked below must still receive both of its
  // calls.
  two->onClick = [&](ui::AlertView&, long i) { blockIndex = i; };
  two->show();
  EXPECT_EQ(two->firstOtherButtonIndex(), 1);
  // A false result from the tap is accepted if the block has already recorded the click. The next
  // check needs the block to have run in either case.
  EXPECT_TRUE(drv::tapText("确定") || blockIndex == 1);
  EXPECT_EQ(blockIndex, 1);
  EXPECT_EQ(d.log, (std::vector<std::string>{"clicked 1", "dismissed 1"}));

  // Action sheets: destructive first, cancel last.
  d.log.clear();
  // The indexes follow the drawn order, not the order of the arguments: 删除 is 0, 拍照 1, 相册 2 and 取消
  // 3. That is why the first other button is 1 here, although the cancel title is passed before
  // the destructive one.
  auto sheet = std::make_shared<ui::ActionSheet>("选择", &d, "取消", "删除", std::vector<std::string>{"拍照", "相册"});
  sheet->showInView(window.get());
  EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
  EXPECT_EQ(sheet->cancelButtonIndex(), 3);
  EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
  // The destructive button reads red, the others in the tint.
  auto titleColour = [](const std::string& text) {
    // The text may be found on the button itself or on a view directly inside it, so the parent is
    // tried as well. When neither is a button the result is the clear colour, which a check below
    // rules out for 拍照, so a failed lookup cannot pass as a different colour.
    ui::View* found = drv::findByText(text);
    auto* button = dynamic_cast<ui::Button*>(found);
    if (!button && found) button = dynamic_cast<ui::Button*>(found->superview());
    return button ? button->currentTitleColor() : ui::Color::clear();
  };
  EXPECT_EQ(titleColour("删除"), ui::Color::rgb255(255, 59, 48));
  EXPECT_NE(titleColour("拍照"), titleColour("删除"));
  EXPECT_NE(titleColour("拍照"), ui::Color::clear());
  EXPECT_TRUE(drv::answerSheet("相册"));
  EXPECT_EQ(d.log, (std::vector<std::string>{"sheet 相册"}));
  EXPECT_FALSE(sheet->isVisible());
}

// A screen released while its alert or sheet is up: the click still
// dismisses and calls the block, but no longer reaches the freed delegate.
TEST_F(UiTest, AlertsAndSheetsOutlivingTheirDelegateCallNoOne) {
  // Held by a unique_ptr so that reset() destroys the delegate at a chosen moment, while the alert
  // and the sheet are both still up.
  auto d = std::make_unique<AlertLog>();
  long blockIndex = -1;
  auto alert = std::make_shared<ui::AlertView>("有新版本啦", "", d.get(), "取消", std::vector<std::string>{"升级吧"});
  alert->onClick = [&](ui::AlertView&, long i) { blockIndex = i; };
  alert->show();
  auto sheet = std::make_shared<ui::ActionSheet>("退出登陆吗?", d.get(), "取消", "退出", std::vector<std::string>{});
  sheet->showInView(window.get());
  d.reset();
  // Nothing in the test clears these fields; they read null because the delegate was destroyed.
  // Keeping a plain address instead would make the answers below call into freed memory.
  EXPECT_EQ(alert->delegate, nullptr);
  EXPECT_EQ(sheet->delegate, nullptr);
  EXPECT_TRUE(drv::answerSheet("退出"));
  EXPECT_TRUE(drv::answerAlert("升级吧"));
  // 升级吧 is the first button after cancel, hence 1. The block belongs to the alert and not to the
  // delegate, so it still runs.
  EXPECT_EQ(blockIndex, 1);
  EXPECT_EQ(drv::topAlert(), nullptr);
}

TEST_F(UiTest, AnimationsCompleteByTheClock) {
  auto clock = manualClock();
  auto v = std::make_shared<ui::View>(Rect(0, 0, 10, 10));
  window->addSubview(v);
  std::vector<std::string> done;
  // Duration comes first and delay second, so the end is due at 0.2 + 0.3 = 0.5 seconds. The two
  // setters in the block are what the record later counts as its two changes.
  ui::View::animateWithDuration_delay_options_animations_completion(
      0.3, 0.2, ui::AnimationOptionCurveEaseIn,
      [&] {
        v->setAlpha(0);
        v->setFrame(Rect(100, 0, 10, 10));
      },
      [&](bool finished) { done.push_back(finished ? "slide" : "slide cancelled"); });
  // The model values are the final ones at once; the completion waits.
  EXPECT_EQ(v->alpha(), 0);
  EXPECT_EQ(v->frame().x(), 100);
  ASSERT_EQ(ui::Animator::records().size(), 1u);
  const auto& r = ui::Animator::records()[0];
  EXPECT_DOUBLE_EQ(r.duration, 0.3);
  EXPECT_DOUBLE_EQ(r.delay, 0.2);
  EXPECT_EQ(r.curve, ui::AnimationCurve::easeIn);
  EXPECT_EQ(r.changes.size(), 2u);
  auto& loop = platform::foundation::RunLoop::main();
  // 400 ms is past the duration alone but short of the 500 ms that include the delay. The next 150
  // ms bring the total to 550, so the completion must have run by then, and once only.
  loop.runFor(400);
  EXPECT_TRUE(done.empty());
  loop.runFor(150);
  EXPECT_EQ(done, (std::vector<std::string>{"slide"}));

  // The begin/commit form calls its stop handler with the name and context.
  int context = 7;
  std::string stopped;
  // The settings and changes between begin and commit belong to this one animation, so the setters
  // must come after begin and before commit. The context is an opaque pointer, handed back and
  // compared by address.
  ui::Animator::beginAnimations_context("KSSocialViewControllerShow", &context);
  ui::Animator::setAnimationDuration(0.25);
  ui::Animator::setAnimationCurve(ui::AnimationCurve::easeIn);
  ui::Animator::setAnimationDidStopHandler([&](const std::string& name, bool finished, void* ctx) {
    stopped = name + (finished && ctx == &context ? " ok" : " bad");
  });
  v->setCenter({50, 50});
  ui::Animator::commitAnimations();
  EXPECT_EQ(v->center(), (ui::Point{50, 50}));
  // 200 ms is short of the 250 ms duration, and 300 ms in total is past it.
  loop.runFor(200);
  EXPECT_TRUE(stopped.empty());
  loop.runFor(100);
  EXPECT_EQ(stopped, "KSSocialViewControllerShow ok");

  // Removing a view's animations completes them as not finished.
  ui::View::animateWithDuration_animations_completion(
      1, [&] { v->setAlpha(1); }, [&](bool finished) { done.push_back(finished ? "fade" : "fade cancelled"); });
  // The clock has not moved since the fade began, so its completion can come only from the
  // removal.
  ui::Animator::removeAllAnimations(v.get());
  loop.runUntilIdle();
  EXPECT_EQ(done.back(), "fade cancelled");
  // Runs well past the fade's one second. The size stays at two, one slide and one cancelled fade,
  // so the removed animation does not complete a second time.
  loop.runFor(2000);
  EXPECT_EQ(done.size(), 2u);
}

TEST_F(UiTest, ProgressDisplayHidesAfterDelayAndImagesAnimate) {
  auto clock = manualClock();
  auto hud = ui::ProgressHUD::showHUDAddedTo_animated(window.get(), true);
  hud->mode = ui::ProgressHUDMode::text;
  hud->labelText = "正在获取当前位置";
  // The mode and text were set after the display was shown, so the loop gets a turn before the
  // text is looked for.
  drv::pump();
  EXPECT_EQ(ui::ProgressHUD::HUDForView(window.get()), hud.get());
  EXPECT_NE(drv::findByText("正在获取当前位置"), nullptr);
  bool completed = false;
  hud->completionBlock = [&] { completed = true; };
  // Hiding is due after 2000 ms. The checks at 1900 and 2100 ms stand on either side, and the
  // second also expects the completion block to have run.
  hud->hide_afterDelay(true, 2.0);
  platform::foundation::RunLoop::main().runFor(1900);
  EXPECT_TRUE(hud->isShown());
  platform::foundation::RunLoop::main().runFor(200);
  EXPECT_FALSE(hud->isShown());
  EXPECT_TRUE(completed);
  EXPECT_EQ(ui::ProgressHUD::HUDForView(window.get()), nullptr);
  // With no display left on the view there is nothing to hide, and the call says so by returning
  // false.
  EXPECT_FALSE(ui::ProgressHUD::hideHUDForView_animated(window.get(), true));

  // An image view cycles its frames over the duration, by the clock.
  auto frame = [](uint8_t shade) {
    return ui::Image::fromRGBA(1, 1, {shade, shade, shade, 255}, false);
  };
  auto iv = std::make_shared<ui::ImageView>(Rect(0, 0, 10, 10));
  iv->animationImages = {frame(0), frame(100), frame(200)};
  // Three frames over 0.3 seconds give 100 ms each, so 150 ms falls in frame 1. With a repeat
  // count of 1 the cycle ends at 300 ms, and by 450 ms the view has stopped.
  iv->animationDuration = 0.3;
  iv->animationRepeatCount = 1;
  window->addSubview(iv);
  iv->startAnimating();
  EXPECT_EQ(iv->currentFrameIndex(), 0u);
  platform::foundation::RunLoop::main().runFor(150);
  EXPECT_EQ(iv->currentFrameIndex(), 1u);
  platform::foundation::RunLoop::main().runFor(300);
  EXPECT_FALSE(iv->isAnimating());
}

TEST_F(UiTest, RepeatingAnimationsRunUntilRemoved) {
  auto clock = manualClock();
  auto spinner = std::make_shared<ui::View>(Rect(0, 0, 20, 20));
  window->addSubview(spinner);
  int calls = 0;
  // Starts as true so that the final false can only have been written by the completion.
  bool finishedFlag = true;
  ui::View::animateWithDuration_delay_options_animations_completion(
      1.0, 0, ui::AnimationOptionRepeat | ui::AnimationOptionCurveLinear,
      [&] { spinner->setTransform(ui::AffineTransform::rotation(3.14159)); },
      [&](bool finished) {
        ++calls;
        finishedFlag = finished;
      });
  // Five full cycles pass without a completion: a repeating animation does not report the end of a
  // cycle, and it still counts as running.
  platform::foundation::RunLoop::main().runFor(5000);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ui::Animator::runningCount(), 1u);
  ui::Animator::removeAllAnimations(spinner.get());
  platform::foundation::RunLoop::main().runUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(finishedFlag);
  EXPECT_EQ(ui::Animator::runningCount(), 0u);
}

TEST_F(UiTest, ModalPopupAndTipViews) {
  auto& popup = ui::ModalPopupView::shared();
  // These are set on the shared popup and not per showing. The second content further down has no
  // button of its own and relies on the close button enabled here.
  popup.backgroundColor = ui::Color::whiteColor();
  popup.showsCloseButton = true;
  auto content = std::make_shared<ui::View>(Rect(0, 0, 240, 220));
  auto ok = std::make_shared<ui::Button>(Rect(10, 170, 220, 40));
  ok->setTitle_forState("我知道了", ui::ControlStateNormal);
  ok->addTarget_action_forControlEvents(nullptr, [](ui::Control&, unsigned) { ui::ModalPopupView::shared().hide(true); },
                                        ui::ControlEventTouchUpInside);
  content->addSubview(ok);
  popup.showWithContentView(content);
  ASSERT_TRUE(popup.isShowing());
  // Centred on the screen, above the application's window.
  EXPECT_EQ(content->convertRect_toView(content->bounds(), nullptr), Rect(40, 130, 240, 220));
  EXPECT_TRUE(drv::tapText("我知道了"));
  EXPECT_FALSE(popup.isShowing());
  popup.showWithContentView(std::make_shared<ui::View>(Rect(0, 0, 100, 100)));
  ASSERT_TRUE(drv::tapText("×"));
  EXPECT_FALSE(popup.isShowing());

  auto target = std::make_shared<ui::View>(Rect(100, 100, 40, 20));
  window->addSubview(target);
  auto tip = std::make_shared<ui::PopTipView>("点击这里分享");
  int dismissed = 0;
  tip->onDismiss = [&](ui::PopTipView&) { ++dismissed; };
  tip->presentPointingAtView_inView_animated(target.get(), window.get(), true);
  EXPECT_EQ(tip->superview(), window.get());
  // The target ends at y = 120, so a tip placed under it starts there or lower.
  EXPECT_GE(tip->frame().y(), target->frame().maxY());
  drv::tap(*tip);
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(tip->superview(), nullptr);

  // A tip holding a view: sized by it, the view keeps its touches, the rim
  // dismisses. Near the bottom it opens above the target.
  int taps = 0;
  auto button = std::make_shared<ui::Button>(Rect(0, 0, 120, 60));
  button->addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++taps; },
                                            ui::ControlEventTouchUpInside);
  auto holder = std::make_shared<ui::PopTipView>(button);
  holder->onDismiss = [&](ui::PopTipView&) { ++dismissed; };
  holder->presentPointingAtView_inView_animated(target.get(), window.get(), false);
  // The tip adds 20 to the button's width and 24 to its height, giving 140 by 84. It is centred on
  // the target's middle, x = 120, so it starts at 50, and it touches the target's lower edge at
  // 120. The button sits 10 in and 16 down, at (60, 136).
  EXPECT_EQ(holder->frame(), Rect(50, 120, 140, 84));
  EXPECT_EQ(button->convertRect_toView(button->bounds(), window.get()), Rect(60, 136, 120, 60));
  drv::tap(*button);
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(holder->superview(), window.get());
  // Inside the tip, which spans x 50 to 190 and y 120 to 204, but left of the button at 60 and
  // below its end at 196.
  drv::tapAt(*window, {55, 200});
  EXPECT_EQ(dismissed, 2);
  EXPECT_EQ(holder->superview(), nullptr);
  // The target now ends 10 points above the window's bottom, too little room for the 84-point tip
  // beneath it. The same tip is presented again after its dismissal and still holds its button.
  target->setFrame(Rect(100, window->bounds().height() - 30, 40, 20));
  holder->presentPointingAtView_inView_animated(target.get(), window.get(), false);
  EXPECT_EQ(holder->frame().maxY(), target->frame().y());
  EXPECT_EQ(button->superview(), holder.get());
  holder->dismissesOnTap = false;  // its owner dismisses it
  // Five points in from the left is again on the rim, beside the button. With dismissesOnTap off
  // the tip stays, and the count remains at 2.
  drv::tapAt(*window, {holder->frame().x() + 5, holder->frame().maxY() - 4});
  EXPECT_EQ(holder->superview(), window.get());
  EXPECT_EQ(dismissed, 2);
}

TEST_F(UiTest, SharedProgressDisplayShowsStatusSuccessAndErrorTexts) {
  auto clock = manualClock();
  int taps = 0;
  // Placed under the middle of the screen, where the progress box is drawn, so that the tap at
  // (160, 230) must pass through the box to reach it.
  auto button = std::make_shared<ui::Button>(Rect(100, 200, 120, 60));
  button->setTitle_forState("返回", ui::ControlStateNormal);
  button->addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++taps; },
                                            ui::ControlEventTouchUpInside);
  window->addSubview(button);

  ui::ProgressDisplay::showWithStatus("正在获取可用场景");
  EXPECT_TRUE(ui::ProgressDisplay::isVisible());
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::status);
  ASSERT_NE(ui::ProgressDisplay::hud(), nullptr);
  EXPECT_EQ(ui::ProgressDisplay::hud()->labelText, "正在获取可用场景");
  // It stays until dismissed, and touches go through to the screen.
  platform::foundation::RunLoop::main().runFor(10000);
  EXPECT_TRUE(ui::ProgressDisplay::isVisible());
  drv::tapAt(*window, {160, 230});
  EXPECT_EQ(taps, 1);
  // Over the window in a picture of the screen: the dark box in the middle,
  // the white screen at the edges.
  auto shot = ui::snapshotScreen(1);
  ASSERT_TRUE(shot);
  int dark = 0;
  // Walks down the middle column through 120 rows and reads the top byte of each pixel. More than
  // 40 dark rows are enough, which leaves room for light text or drawing in the box. The corner
  // check drops the lowest byte and compares the other three with white.
  for (int y = 180; y < 300; ++y)
    if ((shot->pixelAt(160, y) >> 24) < 0x60) ++dark;
  EXPECT_GT(dark, 40);
  EXPECT_EQ(shot->pixelAt(5, 5) >> 8, 0xFFFFFFu);

  // A success text replaces it and hides by itself.
  ui::ProgressDisplay::showSuccessWithStatus("成功领取，请在30分钟内提交");
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::success);
  EXPECT_EQ(ui::ProgressDisplay::status(), "成功领取，请在30分钟内提交");
  double seconds = ui::ProgressDisplay::displayDurationForString("成功领取，请在30分钟内提交");
  EXPECT_DOUBLE_EQ(seconds, 1.5);  // the shortest
  // Longer texts stay longer, but not in proportion: 50 characters get 3.5 seconds and 100 get
  // 5.0.
  EXPECT_DOUBLE_EQ(ui::ProgressDisplay::displayDurationForString(std::string(50, 'x')), 3.5);
  EXPECT_DOUBLE_EQ(ui::ProgressDisplay::displayDurationForString(std::string(100, 'x')), 5.0);
  // Stops at 1450 ms, 50 before the display is due to go, and then at 1550, 50 after.
  platform::foundation::RunLoop::main().runFor(static_cast<int64_t>(seconds * 1000) - 50);
  EXPECT_TRUE(ui::ProgressDisplay::isVisible());
  platform::foundation::RunLoop::main().runFor(100);
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::none);

  // An error text; a dismiss before its time takes it down, and the old
  // timer does not touch the next display.
  ui::ProgressDisplay::showErrorWithStatus("请先关闭录音");
  EXPECT_EQ(ui::ProgressDisplay::kind(), ui::ProgressDisplayKind::error);
  ui::ProgressDisplay::dismiss();
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
  ui::ProgressDisplay::showWithStatus("正在提交...");
  // The error text is shorter than the success text that got 1.5 seconds, so its timer would have
  // fired within these 2000 ms. The status display must survive that moment.
  platform::foundation::RunLoop::main().runFor(2000);
  EXPECT_TRUE(ui::ProgressDisplay::isVisible());
  ui::ProgressDisplay::dismiss();
  ui::ProgressDisplay::dismiss();  // nothing to take down
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
}
