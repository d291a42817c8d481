// The list share menu view on a phone window: sizes, rows, separators, icon
// suffixes by style, picks and cancel; snapshots in three styles.
#include <gtest/gtest.h>

#include "kits/social/KSSocialShareListMenuView.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using Tag = KSSocialShareListMenuView::Tag;

// Opens the list menu in a window of its own, lets it lay out and reads sizes, rows and icons
// through tagged subviews. Picks and cancel come back through the menu delegate, whose recorder
// keeps them in order as platform keys or "cancel". The names and the default theme are in place
// before a view is opened, and the style is set before the view is created. Screen bounds and
// status bar orientation are shared by the process, so they are put back after each test.
struct Picks : KSSocialShareMenuViewDelegate {
  std::vector<std::string> events;
  void shareMenuDidCancel() override { events.push_back("cancel"); }
  void selectPlatformWithShareType(const std::string& p) override { events.push_back(p); }
};

class SocialListMenuTest : public socialtest::FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    registerKit({"sinaweibo", "renren", "email"});
    KSSocialConfig::currentConfig()->supportPlatformNames =
        platform::foundation::Value::dict({{"sinaweibo", "新浪微博"}, {"renren", "人人网"}, {"email", "邮件"}});
    KSSocialShareTheme::buildDefaultTheme();
  }
  void TearDown() override {
    if (window_) window_->setHidden(true);
    ui::Screen::setBounds(saved_);
    ui::Application::sharedApplication().setStatusBarOrientation_animated(ui::InterfaceOrientation::portrait, false);
    FreshKit::TearDown();
  }
  // Can be called again within a test: the new window and view replace the old ones, so pointers
  // from an earlier call must not be kept.
  std::shared_ptr<KSSocialShareListMenuView> open(std::vector<std::string> keys, long style = 0) {
    KSSocialShareTheme::setShareMenuStyle(static_cast<int>(style));
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    window_->setBackgroundColor(ui::Color::white(0.5, 1));
    view_ = KSSocialShareListMenuView::initWithSupportPlatforms(std::move(keys));
    view_->delegate = picks_;
    window_->addSubview(view_);
    window_->makeKeyAndVisible();
    drv::pump();
    return view_;
  }
  int separators() {
    return int(drv::findAll([](ui::View& v) { return v.tag() == Tag::kSeparator; }, view_.get()).size());
  }
  ui::TableViewCell* row(long i) {
    return view_->viewWithTagAs<ui::TableView>(Tag::kTable)->cellForRowAtIndexPath({0, i});
  }
  void snapshot(const std::string& name) { socialtest::snapshotWindow(*window_, name); }
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<KSSocialShareListMenuView> view_;
  std::shared_ptr<Picks> picks_ = std::make_shared<Picks>();
  // Read when the fixture is built, before a test can turn the screen.
  ui::Rect saved_ = ui::Screen::bounds();
};

TEST_F(SocialListMenuTest, SheetSizeRowsAndSeparators) {
  open({"sinaweibo", "renren", "email"});
  double w = ui::Screen::bounds().size.width, h = ui::Screen::bounds().size.height;
  // Three rows give 213 and one row gives 117, so a row is 48 high and 69 stays for the rest. The
  // footer accordingly starts at 144, right under three rows.
  EXPECT_EQ(view_->bounds().size.height, 213);
  EXPECT_EQ(view_->bounds().size.width, w);
  // Puts the sheet's lower edge on the screen's: at a height of 480 the centre is 373.5 and the
  // sheet runs from 267 to 480.
  EXPECT_EQ(view_->center().y, h - 213.0 / 2);
  EXPECT_EQ(view_->viewWithTag(Tag::kFooter)->frame().origin.y, 208 - 64);
  EXPECT_EQ(view_->viewWithTag(Tag::kCancel)->frame().size.width, w - 20);
  // Separators stand only between rows: two for three rows, none for one.
  EXPECT_EQ(separators(), 2);
  EXPECT_EQ(drv::textOf(*row(0)->textLabel()), "新浪微博");
  EXPECT_EQ(row(0)->selectionStyle, ui::TableViewCellSelectionStyle::none);
  snapshot("social-menu-list-style0.png");

  ui::Application::sharedApplication().setStatusBarOrientation_animated(ui::InterfaceOrientation::landscapeLeft, false);
  // w and h keep their portrait values, so from here on the width to expect is h and the height is
  // w.
  ui::Screen::setBounds({0, 0, h, w});
  window_->setFrame(ui::Screen::bounds());
  // The same view is laid out again, not reopened, and must take up the new width while its height
  // stays.
  view_->setNeedsLayout();
  drv::pump();
  EXPECT_EQ(view_->bounds().size.width, h);
  EXPECT_EQ(view_->bounds().size.height, 213);
  EXPECT_EQ(view_->center().y, w - 213.0 / 2);
  snapshot("social-menu-list-landscape.png");

  open({"renren"});
  EXPECT_EQ(view_->bounds().size.height, 117);
  EXPECT_EQ(separators(), 0);
}

TEST_F(SocialListMenuTest, StylesPickIconsAndColours) {
  // Dark panel and night icons are separate: style 1 has the dark panel with plain icons, style 2
  // has both.
  struct Case {
    long style;
    bool night;
    bool dark;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, true}};
  auto plain = KSSocialUtility::getSourceImage_inBundle("platform_icon/KSSocialSharePlatformIcon_renren.png",
                                                        "KestuSocialShareSource.bundle");
  auto night = KSSocialUtility::getSourceImage_inBundle("platform_icon/KSSocialSharePlatformIcon_renren_night.png",
                                                        "KestuSocialShareSource.bundle");
  ASSERT_TRUE(plain && night);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // "renren" comes first so that row 0 shows the icon that the two reference images were loaded
    // for.
    open({"renren", "sinaweibo"}, c.style);
    auto icon = row(0)->imageView()->image();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelAt(20, 20), (c.night ? night : plain)->pixelAt(20, 20));
    EXPECT_EQ(view_->viewWithTag(Tag::kPanel)->backgroundColor()->a, c.dark ? 0.78 : 0.95);
    snapshot("social-menu-list-style" + std::to_string(c.style) + ".png");
  }
}

TEST_F(SocialListMenuTest, PicksAndCancelGoToTheDelegate) {
  open({"sinaweibo", "renren", "email"});
  ASSERT_TRUE(drv::tap(*row(1)));
  // A pick does not take the view away by itself: the cancel button can still be tapped and
  // reports too.
  ASSERT_TRUE(drv::tap(*view_->viewWithTag(Tag::kCancel)));
  EXPECT_EQ(picks_->events, (std::vector<std::string>{"renren", "cancel"}));
  picks_.reset();  // a delegate gone: taps do nothing
  EXPECT_TRUE(drv::tap(*view_->viewWithTag(Tag::kCancel)));
}

}  // namespace
