// The matrix share menu views: sheet and panel sizes, the grid over pages,
// the page control, styles; snapshots on phone (both ways) and pad.
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareMatrixMenuView.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using M = KSSocialShareMatrixMenuView;

// Lays out the matrix share menu for the first n of thirteen keys and checks the frames of its
// parts, which are found by tag. The fixture's turn() sets orientation and screen bounds; open()
// sets the style, builds the view in a new window and pumps once; button(), scroll() and dots()
// read what was laid out. Picks serves as the menu's delegate and keeps cancels and picked keys in
// the order they arrive. Orientation and device profile are shared by the whole process, so
// TearDown sets them back.
struct Picks : KSSocialShareMenuViewDelegate {
  std::vector<std::string> events;
  void shareMenuDidCancel() override { events.push_back("cancel"); }
  void selectPlatformWithShareType(const std::string& p) override { events.push_back(p); }
};

// The position in this list decides a button's tag, kFirstButton plus the index, so index 2 is
// qqweibo. n must not exceed 13, because the range is taken by pointer without a check.
std::vector<std::string> keys(size_t n) {
  static const char* all[] = {"multi", "sinaweibo", "qqweibo", "qqdenglu", "renren", "kaixin", "weixin_session",
                              "weixin_timeline", "qqfriend", "ravlo", "sms", "email", "copy"};
  return std::vector<std::string>(all, all + n);
}

class SocialMatrixMenuTest : public socialtest::FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    registerKit(keys(13));
    auto names = platform::foundation::Value::dictionary();
    // Each key serves as its own name, so that every button has a title whose frame can be
    // measured.
    for (const auto& k : keys(13)) names.set(k, k);
    KSSocialConfig::currentConfig()->supportPlatformNames = names;
    KSSocialShareTheme::buildDefaultTheme();
  }
  void TearDown() override {
    if (window_) window_->setHidden(true);
    ui::Screen::setBounds(saved_);
    ui::Application::sharedApplication().setStatusBarOrientation_animated(ui::InterfaceOrientation::portrait, false);
    platform::device::DeviceProfile::setCurrent(profile_);
    FreshKit::TearDown();
  }
  // Works from saved_ and not from the current bounds, so two turns the same way do not swap the
  // sides twice: 320 x 480 becomes 480 x 320 and stays so. A window that is already open is
  // resized along with the screen.
  void turn(bool sideways) {
    ui::Application::sharedApplication().setStatusBarOrientation_animated(
        sideways ? ui::InterfaceOrientation::landscapeRight : ui::InterfaceOrientation::portrait, false);
    auto b = saved_.size;
    ui::Screen::setBounds(sideways ? ui::Rect(0, 0, b.height, b.width) : saved_);
    if (window_) window_->setFrame(ui::Screen::bounds());
  }
  template <class V = M>
  std::shared_ptr<M> open(size_t n, long style = 0) {
    // The style is a setting of the theme, not of the view, so it is set before the view is built.
    KSSocialShareTheme::setShareMenuStyle(static_cast<int>(style));
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setBackgroundColor(ui::Color::white(0.5, 1));
    view_ = V::initWithSupportPlatforms(keys(n));
    view_->delegate = picks_;
    window_->addSubview(view_);
    window_->makeKeyAndVisible();
    drv::pump();
    return view_;
  }
  ui::Rect button(size_t i) { return view_->viewWithTag(M::kFirstButton + static_cast<int>(i))->frame(); }
  ui::ScrollView& scroll() { return *view_->viewWithTagAs<ui::ScrollView>(M::kScroll); }
  ui::PageControl& dots() { return *view_->viewWithTagAs<ui::PageControl>(M::kPageControl); }
  void snapshot(const std::string& name) { socialtest::snapshotWindow(*window_, name); }
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<M> view_;
  std::shared_ptr<Picks> picks_ = std::make_shared<Picks>();
  ui::Rect saved_ = ui::Screen::bounds();
  platform::device::DeviceProfile profile_ = platform::device::DeviceProfile::current();
};

TEST_F(SocialMatrixMenuTest, PhoneSheetSizes) {
  // A row is 78 high and holds 4 buttons upright or 6 sideways; a page has at most 3 rows upright
  // and 2 sideways, so 12 buttons either way. Five buttons upright need 2 rows, 156, and 13 need a
  // second page. The sheet adds 86 to the scroll area, or 96 when the page control shows: 156 + 86
  // = 242, 234 + 96 = 330.
  struct Case {
    size_t n;
    bool sideways;
    double height, scroll;
    long pages;
  } cases[] = {{5, false, 242, 156, 1}, {5, true, 164, 78, 1}, {13, false, 330, 234, 2}, {13, true, 252, 156, 2},
               {4, false, 164, 78, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.sideways ? " sideways" : ""));
    turn(c.sideways);
    open(c.n);
    double W = ui::Screen::bounds().size.width, H = ui::Screen::bounds().size.height;
    EXPECT_EQ(view_->bounds().size.height, c.height);
    EXPECT_EQ(view_->bounds().size.width, W);
    EXPECT_EQ(view_->center().y, H - c.height / 2);
    EXPECT_EQ(scroll().frame().size.height, c.scroll);
    EXPECT_EQ(dots().numberOfPages(), c.pages);
    EXPECT_EQ(dots().isHidden(), c.pages == 1);
    EXPECT_EQ(button(1).size.width, c.sideways ? W / 6 : (W - 16) / 4);
  }
}

TEST_F(SocialMatrixMenuTest, PagesFillRowByRowAndARotationGoesBackToPageOne) {
  open(13);
  double W = view_->bounds().size.width, bw = (W - 16) / 4;
  // Button 5 is the second in the second row. Button 12 is the first past a full page of 12, so it
  // starts again at the top, one page width to the right.
  EXPECT_EQ(button(5).origin.x, 8 + bw);
  EXPECT_EQ(button(5).origin.y, 78);
  EXPECT_EQ(button(12).origin.x, W + 8);
  EXPECT_EQ(button(12).origin.y, 0);
  snapshot("social-menu-matrix-phone-style0.png");
  // One point short of a full width still counts as the first page.
  scroll().setContentOffset({W - 1, 0});
  EXPECT_EQ(dots().currentPage(), 0);
  scroll().setContentOffset({W, 0});
  EXPECT_EQ(dots().currentPage(), 1);
  turn(true);
  view_->setNeedsLayout();
  drv::pump();
  EXPECT_EQ(scroll().contentOffset().x, 0);
  EXPECT_EQ(dots().currentPage(), 0);
  snapshot("social-menu-matrix-phone-landscape.png");
}

TEST_F(SocialMatrixMenuTest, PadPanels) {
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  ui::Screen::setBounds({0, 0, 768, 1024});
  saved_ = ui::Rect(0, 0, 768, 1024);
  // Rows of four again, 78 each, with 63 around them: 9 keys take 3 rows, 234 + 63 = 297, and a
  // second page adds 10, which makes 307. Four buttons of 71 fill 284 of the 320 width, leaving 18
  // at each side.
  struct Case {
    size_t n;
    double height;
  } cases[] = {{4, 141}, {9, 297}, {13, 307}};
  for (const auto& c : cases) {
    open<KSSocialShareMatrixMenuView_iPad_Layer>(c.n);
    EXPECT_EQ(view_->bounds().size.width, 320);
    EXPECT_EQ(view_->bounds().size.height, c.height);
    EXPECT_EQ(view_->center().y, 512.5);
    EXPECT_EQ(button(0).size.width, 71);
    EXPECT_EQ(button(0).origin.x, 18);
  }
  snapshot("social-menu-matrix-pad-layer.png");
  auto direct = KSSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(keys(6));
  // Six keys make two rows: 2 * 78 + 63 = 219.
  EXPECT_EQ(direct->frame(), ui::Rect(0, 0, 320, 219));
  EXPECT_EQ(direct->viewWithTag(M::kFirstButton + 5)->frame().origin.y, 78);
}

TEST_F(SocialMatrixMenuTest, ThePadsOutlineTheCurrentDot) {
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  ui::Screen::setBounds({0, 0, 768, 1024});
  saved_ = ui::Rect(0, 0, 768, 1024);
  // The current dot of two pages lies at (17, 5) of the 50 x 10 control; its
  // outline runs three points from the centre, over the white fill.
  auto edge = [](ui::PageControl& dots) {
    auto image = ui::snapshotView(dots, 2);
    // The picture is taken at scale 2, so the point (20, 5) is pixel (40, 10).
    return static_cast<int>(image->pixelAt(2 * (17 + 3), 2 * 5) >> 24);  // red, 0..255
  };
  struct Case {
    const char* kind;
    std::optional<ui::Color> outline;
    int red;  // of the edge, give or take the smoothing
  } cases[] = {{"phone", std::nullopt, 255}, {"layer", ui::Color::black(), 0}, {"direct", ui::Color::darkGray(), 85}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::shared_ptr<M> view;
    // The phone view is built under the pad profile as well, so the missing outline comes from its
    // class and not from the device.
    if (std::string(c.kind) == "phone")
      view = M::initWithSupportPlatforms(keys(13));
    else if (std::string(c.kind) == "layer")
      view = KSSocialShareMatrixMenuView_iPad_Layer::initWithSupportPlatforms(keys(13));
    else
      view = KSSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(keys(13));
    // There is no window here: the frame and the layout are given by hand before the dots are
    // drawn.
    view->setFrame({0, 0, 320, 400});
    view->setVerticalFrame();
    auto& dots = *view->viewWithTagAs<ui::PageControl>(M::kPageControl);
    ASSERT_EQ(dots.numberOfPages(), 2);
    EXPECT_EQ(dots.currentPageIndicatorBorderColor, c.outline);
    EXPECT_NEAR(edge(dots), c.red, 20);
  }
}

TEST_F(SocialMatrixMenuTest, NamesSitUnderTheirIconsAndStripsAreTiled) {
  // Each button: the icon centred at the top, its name centred under it.
  auto check = [](M& menu, size_t n, const std::string& where) {
    for (size_t i = 0; i < n; ++i) {
      auto* b = menu.viewWithTagAs<ui::Button>(M::kFirstButton + static_cast<int>(i));
      b->layoutIfNeeded();
      double mid = b->bounds().size.width / 2;
      ui::Rect icon = b->imageView()->frame(), name = b->titleLabel()->frame();
      EXPECT_NEAR(icon.midX(), mid, 1) << where << " " << i;
      EXPECT_NEAR(name.midX(), mid, 1) << where << " " << i;
      EXPECT_GE(name.minY(), icon.maxY() - 1) << where << " " << i;
      EXPECT_LE(name.maxY(), b->bounds().size.height + 2) << where << " " << i;
      // Guards against an empty title, whose position alone would prove little.
      EXPECT_GT(name.size.width, 0) << where << " " << i;
    }
  };
  for (bool sideways : {false, true}) {
    turn(sideways);
    open(8);
    check(*view_, 8, sideways ? "landscape" : "portrait");
  }
  snapshot("social-menu-matrix-names-landscape.png");
  auto direct = KSSocialShareMatrixMenuView_iPad_Direct::initWithSupportPlatforms(keys(6));
  check(*direct, 6, "direct");

  // The strip and the light footer tile their pictures.
  turn(false);
  open(6, 0);
  for (int tag : {M::kStrip, M::kFooter}) {
    // A colour with a pattern image is a tiled picture; a plain colour has none.
    auto bg = view_->viewWithTag(tag)->backgroundColor();
    ASSERT_TRUE(bg) << tag;
    EXPECT_TRUE(bg->patternImage) << tag;
  }
}

TEST_F(SocialMatrixMenuTest, StylesAndPicks) {
  auto night = KSSocialUtility::getSourceImage_inBundle("platform_icon/KSSocialSharePlatformIcon_multi_night.png",
                                                        "KestuSocialShareSource.bundle");
  for (long style : {1L, 2L}) {
    open(6, style);
    auto* b = view_->viewWithTagAs<ui::Button>(M::kFirstButton);
    ASSERT_TRUE(b->imageForState(ui::ControlStateNormal));
    // One pixel is compared with the night picture: it must match in style 2 and differ in style
    // 1.
    EXPECT_EQ(b->imageForState(ui::ControlStateNormal)->pixelAt(20, 20) == night->pixelAt(20, 20), style == 2);
    snapshot("social-menu-matrix-phone-style" + std::to_string(style) + ".png");
  }
  ASSERT_TRUE(drv::tap(*view_->viewWithTag(M::kFirstButton + 2)));
  ASSERT_TRUE(drv::tap(*view_->viewWithTag(M::kCancel)));
  EXPECT_EQ(picks_->events, (std::vector<std::string>{"qqweibo", "cancel"}));
}

}  // namespace
