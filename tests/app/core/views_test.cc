// The service core's views on screen: the state-coloured button and the
// guided camera, driven through the ui test driver and drawn into PNGs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "app/core/util/custom_camera.h"
#include "app/core/util/kqw_button.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/snapshot.h"
#include "tests/platform/ui/ui_fixture.h"

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using platform::device::DeviceProfile;
using ui::Color;
using ui::Rect;

namespace {

// A pixel holds its alpha in the lowest byte. Shifting by 8 drops it, so an opaque red of
// 0xFF0000FF becomes 0xFF0000.
uint32_t rgbAt(const ui::Image& img, int x, int y) { return img.pixelAt(x, y) >> 8; }

// Walks one button through its states by hand, then has the test driver tap it, which must leave
// it in the same state as the manual steps.
TEST_F(UiTest, KQWButtonBackgroundFollowsItsState) {
  auto b = std::make_shared<KQWButton>(Rect(20, 20, 100, 40));
  EXPECT_EQ(KQWButton::keyForState(4), "state_4");
  b->setName("submit");
  EXPECT_EQ(b->name(), "submit");
  // Only a normal colour: kept when selected and when highlighted.
  b->setBackgroundColor_forState(Color::red(), 0);
  EXPECT_EQ(b->backgroundColor(), Color::red());
  b->setSelected(true);
  EXPECT_EQ(b->backgroundColor(), Color::red());
  b->setSelected(false);
  b->setHighlighted(true);
  EXPECT_EQ(b->backgroundColor(), Color::red());
  b->setHighlighted(false);

  // Set while the button is neither selected nor highlighted. The two colours are stored, but the
  // red background has to stay until the state changes.
  b->setBackgroundColor_forState(Color::blue(), 1);
  b->setBackgroundColor_forState(Color::green(), 4);
  EXPECT_EQ(b->backgroundColor(), Color::red()) << "only state 0 changes it at once";
  EXPECT_EQ(b->backgroundColorForState(4), Color::green());
  // Asking for a state's colour is a plain lookup. The fallback to the normal colour applies when
  // the background is chosen, not here.
  EXPECT_FALSE(b->backgroundColorForState(2));
  b->setSelected(true);
  EXPECT_EQ(b->backgroundColor(), Color::green());
  // The button is selected and highlighted at once, and the highlight wins.
  b->setHighlighted(true);
  EXPECT_EQ(b->backgroundColor(), Color::blue());
  b->setHighlighted(false);
  EXPECT_EQ(b->backgroundColor(), Color::green()) << "back to selected";
  b->setSelected(false);
  EXPECT_EQ(b->backgroundColor(), Color::red());

  // A finger on it: highlighted while down, drawn so.
  window->addSubview(b);
  drv::pump();
  // The factory has to build the subclass. A plain button would ignore the state colours, so the
  // class name is checked along with the type.
  auto made = KQWButton::buttonWithType(ui::ButtonType::system);
  EXPECT_EQ(made->buttonType(), ui::ButtonType::system);
  EXPECT_EQ(made->className(), "KQWButton");
  // At scale 1 pixels equal points, and (30, 30) lies inside the button, which covers 20 to 120
  // across and 20 to 60 down.
  auto img = ui::snapshotView(*window, 1);
  EXPECT_EQ(rgbAt(*img, 30, 30), 0xFF0000u);
  int taps = 0;
  b->addTarget_action_forControlEvents(nullptr, [&](ui::Control&, unsigned) { ++taps; },
                                       ui::ControlEventTouchUpInside);
  // The tap both presses and releases, so the action must run once, the highlight must be gone and
  // the background must be red again.
  EXPECT_TRUE(drv::tap(*b));
  EXPECT_EQ(taps, 1);
  EXPECT_FALSE(b->isHighlighted());
  EXPECT_EQ(b->backgroundColor(), Color::red());
}

// On a state change the background is worked out from the stored state colours alone. A colour set
// with setBackgroundColor is not among them, so it is lost at the first change that finds no
// stored colour.
TEST_F(UiTest, KQWButtonStateWithoutAColourShowsNoBackground) {
  auto b = std::make_shared<KQWButton>(Rect(20, 20, 100, 40));
  b->setBackgroundColor(Color::red());  // set plainly, not for a state
  b->setBackgroundColor_forState(Color::green(), 4);
  EXPECT_EQ(b->backgroundColor(), Color::red());
  b->setSelected(true);
  EXPECT_EQ(b->backgroundColor(), Color::green());
  b->setSelected(false);
  EXPECT_FALSE(b->backgroundColor()) << "no normal colour stored";
  // Set again because the step before cleared it. Without this the next check would pass even if
  // highlighting changed nothing.
  b->setBackgroundColor(Color::red());
  // Highlighting looks for the colour of state 1 and then for the normal one. Neither is stored,
  // and the green kept for selected is not used instead.
  b->setHighlighted(true);
  EXPECT_FALSE(b->backgroundColor()) << "no highlighted nor normal colour stored";
}

// Gives each test a phone of known size and system, a camera that delivers a grey picture and a
// clock moved by hand. A test presents the camera from root_, finds its buttons by class name or
// text and watches the overlay view.
class CustomCameraTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Time passes only when a test runs the loop for a number of milliseconds, so the delay of the
    // guide can be checked without waiting for it.
    clock_ = manualClock();
    // The default device: its screen and its profile.
    ui::Screen::useDeviceProfile();
    DeviceProfile::setCurrent(DeviceProfile());
    // The window has to match the screen chosen just above, because the camera is laid out and
    // drawn inside it.
    window->setFrame(ui::Screen::bounds());
    // The version must be set before a camera is made: the names of the views it searches for
    // depend on it, as the test by system version shows.
    DeviceProfile::update([](DeviceProfile& p) {
      p.systemVersion = "9.3";
      p.cameraAvailable = true;
      p.cameraSource.clear();  // a grey picture
    });
    root_ = std::make_shared<ui::ViewController>();
    window->setRootViewController(root_);
    drv::pump();
  }
  // Takes down in the reverse order of SetUp: the controllers go first, then the profile returns
  // to its default, and the base class comes last.
  void TearDown() override {
    root_.reset();
    DeviceProfile::setCurrent(DeviceProfile());
    UiTest::TearDown();
  }
  // The delegate closes the camera itself, as UIKit expects of a picker's delegate. The check that
  // nothing is presented after a picture is used rests on this.
  struct Events : ui::ImagePickerControllerDelegate {
    int picked = 0;
    void imagePickerController_didFinishPickingMediaWithInfo(ui::ImagePickerController& p,
                                                             const ui::PickedMediaInfo& info) override {
      // Counted only when the picture came along, so picked == 1 also proves that an image was
      // delivered.
      if (info.originalImage) ++picked;
      p.dismissViewControllerAnimated_completion(false);
    }
  };
  // Sets source, hint and delegate before presenting, so that the overlay is built with them. No
  // animation is used, and the pump lets the presentation finish before the camera is returned.
  std::shared_ptr<CustomCamera> present(std::shared_ptr<Events> events) {
    auto camera = std::make_shared<CustomCamera>();
    camera->sourceType = ui::ImagePickerSourceType::camera;
    camera->setDescHint("请拍摄门店招牌");
    camera->setDelegate(events);
    EXPECT_TRUE(root_->presentViewController_animated_completion(camera, false));
    drv::pump();
    return camera;
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::shared_ptr<ui::ViewController> root_;
};

// The default phone's screen is 568 points high: on system 9.3 the guide is
// 320 x 494 with the frame 345.8 x 213.7 at (53.1, 74.1).
TEST_F(CustomCameraTest, GuideGeometryAndFadeInByTheClock) {
  // The screen and the device profile hold the size separately. The numbers below rest on 320 x
  // 568, so the test stops at once if either differs.
  ASSERT_EQ(ui::Screen::bounds(), Rect(0, 0, 320, 568));
  ASSERT_EQ(DeviceProfile::current().screenBounds, (platform::device::Rect{0, 0, 320, 568}));
  auto camera = present(std::make_shared<Events>());
  auto guide = camera->cameraOverlayView();
  ASSERT_TRUE(guide);
  EXPECT_EQ(guide->frame(), Rect(0, 0, 320, 494));
  // The guide's children have a fixed order that the tests index by: left, top, right and bottom
  // line, then the hint.
  ASSERT_EQ(guide->subviews().size(), 5u);
  // H = 494 * 0.7 = 345.8 and W = 345.8 * 0.618 = 213.7. Centred in 320 x 494 this gives x0 = (320
  // - 213.7) / 2 = 53.15 and y0 = (494 - 345.8) / 2 = 74.1.
  const double H = 494 * 0.7, W = H * 0.618, x0 = (320 - W) * 0.5, y0 = (494 - H) * 0.5;
  EXPECT_NEAR(H, 345.8, 1e-9);
  EXPECT_NEAR(W, 213.7, 0.05);
  EXPECT_NEAR(x0, 53.1, 0.05);
  EXPECT_NEAR(y0, 74.1, 0.05);
  // Each line is one point thick. The right and the bottom line start at x0 + W and y0 + H, so
  // their thickness lies outside the W x H area.
  const Rect lines[] = {{x0, y0, 1, H}, {x0, y0, W, 1}, {x0 + W, y0, 1, H}, {x0, y0 + H, W, 1}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(guide->subviews()[size_t(i)]->frame(), lines[i]) << i;
  auto* hint = dynamic_cast<ui::Label*>(guide->subviews()[4].get());
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->text(), "请拍摄门店招牌");
  EXPECT_EQ(hint->center(), ui::Point(160, 247));
  // b is the sine of the angle in a rotation transform, so 1 stands for 90 degrees.
  EXPECT_NEAR(hint->transform().b, 1.0, 1e-9) << "a quarter turn";

  // Invisible until 2.2 s have passed on the clock.
  EXPECT_EQ(guide->alpha(), 0);
  // 2190 ms is just short of the 2.2 s and the next 20 ms pass it. At 2210 ms alpha() already
  // reads 1, the value the fade ends with, and not one in between.
  platform::foundation::RunLoop::main().runFor(2190);
  EXPECT_EQ(guide->alpha(), 0);
  platform::foundation::RunLoop::main().runFor(20);
  EXPECT_EQ(guide->alpha(), 1);

  // Drawn: the green frame over the grey preview.
  std::string path = platform::foundation::Sandbox::tmpPath() + "/custom-camera-guide.png";
  // Written at scale 1, so that the pixel positions probed below equal points on the screen.
  ASSERT_TRUE(ui::writeSnapshotPNG(*window, path, 1));
  auto img = ui::Image::fromFile(path);
  ASSERT_TRUE(img);
  // Lines at fractional positions: mostly green, nothing else.
  auto green = [&](int x, int y) {
    uint32_t rgb = rgbAt(*img, x, y);
    // Grey has equal channels, so the demand for no red and no blue rules out the preview, and the
    // lower bound on green rules out black.
    return (rgb >> 16) == 0 && ((rgb >> 8) & 0xFF) > 0xC0 && (rgb & 0xFF) == 0;
  };
  // Rounds to the nearest pixel: the left line at 53.15 is looked for at 53, the right one at
  // 266.85 at 267.
  auto px = [](double v) { return static_cast<int>(std::lround(v)); };
  // A quarter of the way down, at about 161, the probe is clear of the corners, where the top and
  // bottom lines would also be green, and of the hint's centre at 247.
  int mid = px(y0 + H / 4);
  EXPECT_TRUE(green(px(x0), mid));
  EXPECT_FALSE(green(px(x0) + 10, mid));
  EXPECT_TRUE(green(px(x0 + W / 2), px(y0)));
  EXPECT_TRUE(green(px(x0 + W), mid));
  EXPECT_TRUE(green(px(x0 + W / 2), px(y0 + H)));
}

// The guide is 320 points wide on every phone: its frame stands where it
// stands on the 320-point screen, the hint across it.
TEST_F(CustomCameraTest, TheGuideIs320PointsWideOnEveryPhone) {
  // On the 414-point screen the middle is 207, yet the guide has to keep its own middle at 160: it
  // neither grows with the screen nor moves to its centre.
  for (double width : {320.0, 375.0, 414.0}) {
    SCOPED_TRACE(width);
    const Rect screen(0, 0, width, 568);
    // Screen, window and profile each hold the width. All three change together so that none of
    // them still describes the previous phone.
    ui::Screen::setBounds(screen);
    window->setFrame(screen);
    DeviceProfile::update([&](DeviceProfile& p) { p.screenBounds = {0, 0, width, 568}; });
    auto camera = present(std::make_shared<Events>());
    auto guide = camera->cameraOverlayView();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->frame(), Rect(0, 0, 320, 494));
    const Rect left = guide->subviews()[0]->frame(), right = guide->subviews()[2]->frame();
    EXPECT_NEAR(left.origin.x, 53.1, 0.05);
    // The two lines start at 53.15 and 266.85, whose mean is 160, so the frame is centred in the
    // guide.
    EXPECT_NEAR((left.origin.x + right.origin.x) / 2, 160, 1e-9);
    EXPECT_NEAR(guide->subviews()[4]->center().x, 160, 1e-9);
    // Closed before the next width, because the same root_ presents the camera in each round.
    camera->dismissViewControllerAnimated_completion(false, nullptr);
    drv::pump();
  }
}

TEST_F(CustomCameraTest, ShutterHidesTheGuideAndRetakeShowsItAgain) {
  auto events = std::make_shared<Events>();
  auto camera = present(events);
  auto guide = camera->cameraOverlayView();
  // Goes past the 2.2 s, so the guide is showing and the tap has something to hide.
  platform::foundation::RunLoop::main().runFor(2500);
  ui::View* shutter = drv::findByClass("CAMShutterButton");
  ASSERT_TRUE(shutter);
  ASSERT_TRUE(drv::tap(*shutter));
  // Hiding uses the hidden flag and not alpha, which is why the retake can show the guide at once
  // without another delay.
  EXPECT_TRUE(guide->isHidden());
  ASSERT_TRUE(drv::tapText("重拍"));
  EXPECT_FALSE(guide->isHidden());
  // Appearing again attaches nothing twice: one tap, one hide.
  camera->addSomeElements(*camera);
  ASSERT_TRUE(drv::tap(*drv::findByClass("CAMShutterButton")));
  EXPECT_TRUE(guide->isHidden());
  // Pressing the shutter twice has picked nothing yet. The delegate hears of a picture only once
  // it is chosen for use.
  EXPECT_EQ(events->picked, 0);
  ASSERT_TRUE(drv::tapText("使用照片"));
  EXPECT_EQ(events->picked, 1);
  EXPECT_EQ(root_->presentedViewController(), nullptr);
}

TEST_F(CustomCameraTest, NamedViewsBySystemVersionAndCamerasWithoutThem) {
  // A camera tree of another system: both kinds of shutter, a bar without parts.
  auto build = [] {
    auto screen = std::make_shared<ui::ViewController>();
    auto camera = std::make_shared<ui::PLCameraView>(Rect(0, 0, 320, 480));
    // The buttons sit one level below the camera view, so a search that looked only at direct
    // children would miss them.
    auto group = std::make_shared<ui::View>();
    // The order matters: the cases fetch this shutter as child 0 and the PLCameraButton as child
    // 1.
    group->addSubview(std::make_shared<ui::CAMShutterButton>(Rect(0, 0, 40, 40)));
    group->addSubview(std::make_shared<ui::PLCameraButton>(Rect(50, 0, 40, 40)));
    camera->addSubview(group);
    camera->addSubview(std::make_shared<ui::PLCropOverlayBottomBar>());
    screen->view()->addSubview(camera);
    return std::pair{screen, group};
  };
  struct Case {
    const char* version;
    // Tells whether the CAMShutterButton hides the guide: not on 6.1, but on 7.0. The
    // PLCameraButton in the same tree hides it on both.
    bool shutterHides;
  } cases[] = {{"6.1", false}, {"7.0", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    DeviceProfile::update([&](DeviceProfile& p) { p.systemVersion = c.version; });
    auto camera = std::make_shared<CustomCamera>();
    camera->sourceType = ui::ImagePickerSourceType::camera;
    // Keeps the camera from building controls of its own, so the actions end up on the buttons of
    // the hand-made tree.
    camera->showsCameraControls = false;
    // Called for its effect: this camera is never presented, so its view has to be loaded by hand
    // before the overlay is used.
    camera->view();
    auto [screen, group] = build();
    camera->addSomeElements(*screen);
    auto* shutter = dynamic_cast<ui::Control*>(group->subviews()[0].get());
    auto* button = dynamic_cast<ui::Control*>(group->subviews()[1].get());
    // The event is sent directly because the built tree is in no window, where a tap could not
    // reach it.
    shutter->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(camera->cameraOverlayView()->isHidden(), c.shutterHides);
    // Shows the guide again between the two buttons. On 7.0 the first has already hidden it, and
    // the check on the second would prove nothing.
    camera->showOverlay();
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(camera->cameraOverlayView()->isHidden());
    // Compares pointers, so the search must return the very view in the tree. A name that does not
    // occur gives nullptr.
    EXPECT_EQ(CustomCamera::findView_withName(screen->view().get(), "PLCameraButton"), button);
    EXPECT_EQ(CustomCamera::findView_withName(screen->view().get(), "UIWebView"), nullptr);
  }
  // Without the camera's controls nothing is found and the guide stays.
  DeviceProfile::update([](DeviceProfile& p) { p.systemVersion = "9.3"; });
  auto camera = std::make_shared<CustomCamera>();
  camera->sourceType = ui::ImagePickerSourceType::camera;
  camera->showsCameraControls = false;
  camera->setDescHint("");
  root_->presentViewController_animated_completion(camera, false);
  drv::pump();
  EXPECT_EQ(CustomCamera::findView_withName(camera->view().get(), "PLCameraView"), nullptr);
  EXPECT_EQ(camera->cameraOverlayView()->subviews().size(), 5u) << "the frame is drawn with an empty hint";
  platform::foundation::RunLoop::main().runFor(2500);
  // No shutter was found to hide the guide, but its delayed appearance does not depend on one.
  EXPECT_EQ(camera->cameraOverlayView()->alpha(), 1);
  EXPECT_FALSE(camera->cameraOverlayView()->isHidden());
}

TEST_F(UiTest, ViewsAndControllersCheckTheMainThread) {
#ifdef NDEBUG
  // The skip returns from the test, so in a release build none of the death checks below run.
  GTEST_SKIP() << "the checks are debug-build only";
#endif
  // In this style gtest starts the test binary afresh for each death check instead of only
  // forking, which is the dependable way when threads are involved.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto button = std::make_shared<KQWButton>(Rect(0, 0, 10, 10));
  auto controller = std::make_shared<ui::ViewController>();
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"addSubview", [&] { window->addSubview(button); }},
      {"setHighlighted", [&] { button->setHighlighted(true); }},
      {"view", [&] { controller->view(); }},
      {"sendActions", [&] { button->sendActionsForControlEvents(ui::ControlEventTouchUpInside); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The call runs in a child process that is expected to die, so its effects do not reach this
    // one. The button is therefore still without a parent when it is added on the main thread
    // below.
    EXPECT_DEATH(std::thread(c.call).join(), "thread check failed");
  }
  // On the main thread they run.
  window->addSubview(button);
  EXPECT_EQ(button->superview(), window.get());
}

}  // namespace
