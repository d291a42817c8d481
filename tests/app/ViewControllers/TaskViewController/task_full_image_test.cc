// The full-screen picture overlay: opening sizes, pinch limits and the
// host's say on deletion.
#include <filesystem>
#include <fstream>

#include "app/ViewControllers/TaskViewController/kqw_full_image_view.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "task_test_support.h"

namespace {

using namespace tasktest;

// Drives the full-screen picture overlay with made-up pinches and taps, then checks its frames,
// its drawn pixels and whether it is still in the window. The fixture puts a host view into a key
// window; open builds an overlay from a small picture in that host, and pinch hands a recognizer
// of a chosen state and scale straight to the overlay's handler. The derived recognizer only makes
// setState public for that. The delegate records what a deletion asks about and replies with the
// answer a test has set beforehand.
struct Pinch : ui::PinchGestureRecognizer {
  using GestureRecognizer::setState;
};

struct Host : FullImageViewDelegate {
  bool answer = false;
  std::vector<int> asked;
  // The host data must hold an int: std::any_cast throws std::bad_any_cast for any other type. The
  // reply is a refusal until a test sets answer to true.
  bool fullImageView_removeImage(KQWFullImageView&, const std::any& data) override {
    asked.push_back(std::any_cast<int>(data));
    return answer;
  }
};

class FullImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default phone's screen.
    ui::Screen::useDeviceProfile();
    ASSERT_EQ(ui::Screen::bounds(), ui::Rect(0, 0, 320, 568));
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->makeKeyAndVisible();
    host_ = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 568));
    window_->addSubview(host_);
  }
  // The profile test leaves the screen at 375 x 667 but has by then reloaded the default profile,
  // so applying the profile once more restores the size.
  void TearDown() override { ui::Screen::useDeviceProfile(); }
  // w and h are the image's pixels and decide the shape the overlay has to fit; the 80 x 60 view
  // is the thumbnail in the host and has no effect on the expected sizes.
  std::shared_ptr<KQWFullImageView> open(int w, int h, int data = 0) {
    auto picture = std::make_shared<ui::ImageView>(ui::Rect(10, 100, 80, 60));
    picture->setImage(ui::Image::blank(w, h));
    host_->addSubview(picture);
    auto v = std::make_shared<KQWFullImageView>();
    v->setFullImageViewDelegate(delegate_);
    v->buildWithConfig_andHostData({picture, host_}, data);
    window_->addSubview(v);
    return v;
  }
  // The recognizer is new on each call, so no scale carries over; what adds up from call to call
  // is the size of the overlay's picture.
  void pinch(KQWFullImageView& v, ui::GestureRecognizerState state, double scale) {
    Pinch p;
    p.setState(state);
    p.scale = scale;
    v.pinchView(p);
  }
  // The overlay on a screen of W x H points, for pictures of three shapes.
  void ThePictureStaysCentredAtEveryZoom(double W, double H) {
    // The body starts under the 60-point bar. On 320 x 568 that gives (160, 60 + 508 / 2) = (160,
    // 314), and on 375 x 667 it gives (187.5, 363.5).
    const ui::Point centre{W / 2.0, 60 + (H - 60) / 2.0};  // of the body, in the window
    struct Step {
      ui::GestureRecognizerState state;
      double scale;
    };
    // Each scale multiplies the current size. On the 320-point screen the 1600 x 1200 picture goes
    // from 320 wide to 480 and 576; at 576 x 432 it fits the 508-point body, so the end of the
    // pinch keeps it. Then 345.6 and 276.48 follow, and the last end meets a picture narrower than
    // it opened.
    const std::vector<Step> steps = {{ui::GestureRecognizerState::began, 1.5},
                                     {ui::GestureRecognizerState::changed, 1.2},
                                     {ui::GestureRecognizerState::ended, 1},
                                     {ui::GestureRecognizerState::changed, 0.6},
                                     {ui::GestureRecognizerState::changed, 0.8},
                                     {ui::GestureRecognizerState::ended, 1}};
    for (auto [w, h] : {std::pair{1600, 1200}, {1200, 1600}, {600, 1600}}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 200);
      auto picture = std::make_shared<ui::ImageView>(ui::Rect(10, 100, 80, 60));
      picture->setImage(ui::Image::fromRGBA(w, h, px, false));
      host_->addSubview(picture);
      auto v = std::make_shared<KQWFullImageView>();
      v->buildWithConfig_andHostData({picture, host_}, 0);
      window_->addSubview(v);
      EXPECT_EQ(v->frame(), ui::Rect(0, 0, W, H));
      EXPECT_EQ(v->titleView->frame(), ui::Rect(0, 0, W, 60));
      EXPECT_EQ(v->bodyView->frame(), ui::Rect(0, 60, W, H - 60));
      EXPECT_EQ(v->btnRemove->frame(), ui::Rect(W - 40, 23, 27, 33));
      // Round 0 checks the overlay as opened; round i first applies step i - 1, hence the bound of
      // <= steps.size().
      for (size_t i = 0; i <= steps.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) pinch(*v, steps[i - 1].state, steps[i - 1].scale);
        // A null target view converts to window coordinates, the same ones that centre and the
        // snapshot at scale 1 use.
        const ui::Rect f = v->imageView->convertRect_toView(v->imageView->bounds(), nullptr);
        EXPECT_NEAR(f.origin.x + f.width() / 2, centre.x, 0.01);
        EXPECT_NEAR(f.origin.y + f.height() / 2, centre.y, 0.01);
        // The lit box in the window's pixels (the overlay is near black), kept
        // to what the window shows.
        auto shot = ui::snapshotView(*window_, 1);
        ASSERT_TRUE(shot);
        // The picture is filled with 200 in every channel, so a threshold of 150 on one channel
        // separates it from the dark overlay.
        auto lit = [&](int x, int y) { return ((shot->pixelAt(x, y) >> 24) & 0xFF) > 150; };
        const int cy = int(centre.y), cx = int(centre.x);
        // Four scans run inwards along the lines through the centre until they meet the picture.
        // The top scan starts at 60, so the bar's own contents are never taken for the picture.
        int left = 0, right = int(W) - 1, top = 60, bottom = int(H) - 1;
        while (left < int(W) && !lit(left, cy)) ++left;
        while (right > 0 && !lit(right, cy)) --right;
        while (top < int(H) && !lit(cx, top)) ++top;
        while (bottom > 60 && !lit(cx, bottom)) --bottom;
        // A picture zoomed past the body is cut off, so the frame is clamped to the body's edges
        // before comparing. right and bottom are the last lit pixels, so the far edges lie one
        // further on.
        EXPECT_NEAR(std::max(f.origin.x, 0.0), left, 1);
        EXPECT_NEAR(std::min(f.origin.x + f.width(), W), right + 1, 1);
        EXPECT_NEAR(std::max(f.origin.y, 60.0), top, 1);
        EXPECT_NEAR(std::min(f.origin.y + f.height(), H), bottom + 1, 1);
      }
      // Overlay and thumbnail go before the next shape is opened, or they could show up in its
      // snapshot.
      v->returnToHost(1);
      picture->removeFromSuperview();
    }
  }
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::View> host_;
  std::shared_ptr<Host> delegate_ = std::make_shared<Host>();
};

// The body is 320 x 508, and the picture takes the largest size that fits it with its shape kept.
// 1600 x 1200 becomes 320 x 240 with its top at (508 - 240) / 2 = 134. 600 x 1600 would be 853
// high at full width, so the height of 508 decides and the width is 508 * 600 / 1600 = 190.5.
TEST_F(FullImageTest, OpeningSizesOnA320By568Screen) {
  struct Case {
    int w, h;
    ui::Rect frame;
  } cases[] = {{1600, 1200, {0, 134, 320, 240}},
               {1200, 1600, {0, 40.6667, 320, 426.667}},
               {600, 1600, {64.75, 0, 190.5, 508}}};
  for (const auto& c : cases) {
    auto v = open(c.w, c.h);
    EXPECT_EQ(v->frame(), ui::Rect(0, 0, 320, 568));
    EXPECT_EQ(v->bodyView->frame(), ui::Rect(0, 60, 320, 508));
    EXPECT_EQ(v->btnRemove->frame(), ui::Rect(280, 23, 27, 33));
    const ui::Rect f = v->imageView->frame();
    EXPECT_NEAR(f.width(), c.frame.width(), 0.01) << c.w;
    EXPECT_NEAR(f.height(), c.frame.height(), 0.01) << c.w;
    EXPECT_NEAR(f.origin.y, c.frame.origin.y, 0.01) << c.w;
    v->returnToHost(1);
  }
  auto v = open(1600, 1200);
  ui::writeSnapshotPNG(*window_, artifactPath("full-image.png"), 1);
}

TEST_F(FullImageTest, PinchLimitsAndTheEndOfAPinch) {
  auto v = open(1600, 1200);
  pinch(*v, ui::GestureRecognizerState::began, 1.5);
  EXPECT_NEAR(v->imageView->frame().width(), 480, 0.01);
  // The limit is tested on the width before scaling, not on the result: 480 is under 640, so this
  // step may overshoot to 720.
  pinch(*v, ui::GestureRecognizerState::changed, 1.5);
  EXPECT_NEAR(v->imageView->frame().width(), 720, 0.01);
  pinch(*v, ui::GestureRecognizerState::changed, 1.2);  // at 640 or more: no more
  EXPECT_NEAR(v->imageView->frame().width(), 720, 0.01);
  // 720 x 540 centred in a 508-point body has its top at 254 - 270 = -16, which is what triggers
  // the return to the body's height.
  pinch(*v, ui::GestureRecognizerState::ended, 1);  // top above the body's: back to its height
  EXPECT_NEAR(v->imageView->frame().height(), 508, 0.01);

  auto small = open(1600, 1200);
  pinch(*small, ui::GestureRecognizerState::changed, 0.5);
  EXPECT_NEAR(small->imageView->frame().width(), 160, 0.01);
  pinch(*small, ui::GestureRecognizerState::changed, 0.9);  // at 160: no less
  EXPECT_NEAR(small->imageView->frame().width(), 160, 0.01);
  // A picture left narrower than it opened goes back to its opening width.
  pinch(*small, ui::GestureRecognizerState::ended, 1);
  EXPECT_NEAR(small->imageView->frame().width(), 320, 0.01);

  auto kept = open(1600, 1200);
  pinch(*kept, ui::GestureRecognizerState::changed, 2);  // 640 × 480: its top stays inside
  // At 480 high the top is at 254 - 240 = 14, inside the body, so the end of the pinch changes
  // nothing.
  pinch(*kept, ui::GestureRecognizerState::ended, 1);
  EXPECT_NEAR(kept->imageView->frame().width(), 640, 0.01);
}

TEST_F(FullImageTest, DeleteNeedsTheHostsYesAndCloseAlwaysCloses) {
  auto v = open(100, 100, 7);
  // With the answer still false the host is asked, with the data given to open, but the overlay
  // stays in the window.
  uit::tap(*v->btnRemove);
  EXPECT_EQ(delegate_->asked, std::vector<int>{7});
  EXPECT_EQ(v->superview(), window_.get());
  delegate_->answer = true;
  uit::tap(*v->btnRemove);
  EXPECT_FALSE(v->superview());
  auto w = open(100, 100, 8);
  // Without a delegate nobody can agree, so delete leaves the overlay open, while the return
  // button needs no consent.
  w->setFullImageViewDelegate(nullptr);
  uit::tap(*w->btnRemove);
  EXPECT_TRUE(w->superview());
  uit::tap(*w->btnReturn);
  EXPECT_FALSE(w->superview());
}

// On the default phone (320 x 568) and on a phone of 375 x 667 points named
// by the sandbox's own device profile, the overlay follows the screen: its
// bar and body are the screen's width, the delete button 40 points from its
// right edge, and the picture stays centred in the body at every zoom:
// opened, pinched out and in, and after the end of a pinch; what is drawn is
// where the frame says.
TEST_F(FullImageTest, ThePictureStaysCentredAtEveryZoomOnEitherProfile) {
  const std::string sandboxProfile = platform::foundation::Sandbox::libraryPath() + "/device-profile.json";
  struct Profile {
    const char* json;  // the sandbox's profile; none: the default phone
    ui::Rect screen;
  };
  const Profile profiles[] = {
      {nullptr, {0, 0, 320, 568}},
      {R"({"machine": "iPhone7,2", "screenBounds": {"x": 0, "y": 0, "width": 375, "height": 667}})", {0, 0, 375, 667}},
  };
  for (const Profile& profile : profiles) {
    SCOPED_TRACE(profile.screen.width());
    // The order matters: the file is replaced first, then the device profile reads it again, and
    // only then does the screen take its bounds from the profile. Removing the file first is what
    // gives the default phone when json is null.
    std::filesystem::remove(sandboxProfile);
    if (profile.json) std::ofstream(sandboxProfile) << profile.json;
    platform::device::DeviceProfile::reload();
    ui::Screen::useDeviceProfile();
    ASSERT_EQ(ui::Screen::bounds(), profile.screen);
    const double W = profile.screen.width(), H = profile.screen.height();
    // SetUp made both views at 320 x 568, so they have to be resized to the new screen before an
    // overlay is built on them.
    window_->setFrame(ui::Screen::bounds());
    host_->setFrame(ui::Screen::bounds());
    ThePictureStaysCentredAtEveryZoom(W, H);
  }
  std::filesystem::remove(sandboxProfile);
  platform::device::DeviceProfile::reload();
}

}  // namespace
