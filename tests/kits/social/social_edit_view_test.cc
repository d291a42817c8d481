// The edit-before-share view, its platform list and the image switch,
// driven through the ui test driver; snapshots on phone and pad.
#include <gtest/gtest.h>

#include <filesystem>

#include "kits/social/KSSocialShareEditView.h"
#include "kits/social/KSSocialShareTheme.h"
#include "kits/social/KSSocialSwitch.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/alert.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"
#include "tools/peer/town_search.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
using Tag = KSSocialShareEditView::Tag;

struct Host : KSSocialShareEditViewDelegate {
  std::vector<std::string> events;
  std::string text;
  bool takeImage = false, takeLocation = false;
  std::vector<std::string> platforms;
  void editViewDidCancel() override { events.push_back("cancel"); }
  void editViewDidShareWithDescription_takeImage_takeLocation_forPlatfroms(const std::string& t, bool image, bool loc,
                                                                          std::vector<std::string>& p) override {
    events.push_back("share");
    text = t;
    takeImage = image;
    takeLocation = loc;
    platforms = p;
  }
  void editViewOpenAuthWithPlatform(const std::string& p) override { events.push_back("auth " + p); }
};

// Taps a switch near its left edge, where the sliding background lies in
// either state.
void tapSwitch(KSSocialSwitch& s) {
  drv::tapAt(*s.window(), s.convertPoint_toView({6, 14}, nullptr));
  drv::pump();
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class SocialEditViewTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    registerKit({"sinaweibo", "qqweibo", "qqdenglu", "renren", "kaixin", "weixin_session"});
    KSSocialConfig::currentConfig()->supportPlatformNames = platform::foundation::Value::dict(
        {{"sinaweibo", "新浪微博"}, {"kaixin", "开心网"}, {"renren", "人人网"}, {"qqweibo", "腾讯微博"}});
    KSSocialShareTheme::buildDefaultTheme();
  }
  void TearDown() override {
    view_.reset();
    if (window_) window_->setHidden(true);
    window_.reset();
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  std::shared_ptr<KSSocialShareEditView> open(std::shared_ptr<KSSocialShareContent> content) {
    window_ = std::make_shared<ui::Window>(ui::Screen::bounds());
    view_ = KSSocialShareEditView::initWithShareContent(content);
    view_->delegate = host_;
    view_->setFrame(window_->bounds());
    window_->addSubview(view_);
    window_->makeKeyAndVisible();
    drv::pump();
    return view_;
  }
  template <class T>
  T& at(int tag) {
    auto* v = view_->viewWithTagAs<T>(tag);
    EXPECT_TRUE(v) << tag;
    return *v;
  }
  // Presses Share once the last message has gone (a message covers the view).
  void pressShare() {
    platform::foundation::RunLoop::main().runFor(1600);
    drv::tap(at<ui::Button>(Tag::kShare));
  }
  std::string count() { return at<ui::Label>(Tag::kCount).text(); }
  bool countIsRed() { return at<ui::Label>(Tag::kCount).textColor().r == 1.0; }
  std::string hudText() {
    std::string text;
    for (auto& v : view_->subviews())
      if (auto* hud = dynamic_cast<ui::ProgressHUD*>(v.get()); hud && hud->isShown()) text = hud->labelText;
    return text;
  }
  KSSocialSwitch& switchOf(const std::string& platform) {
    auto& table = at<ui::TableView>(Tag::kTable);
    auto it = std::find(view_->supportPlatforms.begin(), view_->supportPlatforms.end(), platform);
    auto* cell = table.cellForRowAtIndexPath({0, static_cast<long>(it - view_->supportPlatforms.begin())});
    return *static_cast<KSSocialSwitch*>(cell->accessoryView.get());
  }
  ui::TableViewCell& rowOf(const std::string& platform) {
    auto it = std::find(view_->supportPlatforms.begin(), view_->supportPlatforms.end(), platform);
    return *at<ui::TableView>(Tag::kTable).cellForRowAtIndexPath({0, static_cast<long>(it - view_->supportPlatforms.begin())});
  }
  // Writes the window as a PNG; `header` is the expected colour of a pixel of
  // the header bar (0: not checked).
  void snapshot(const std::string& name, uint32_t header = 0xF6F6F6) {
    std::string dir = std::getenv("FQ_ARTIFACTS_DIR") ? std::getenv("FQ_ARTIFACTS_DIR") : platform::foundation::Sandbox::tmpPath();
    std::filesystem::create_directories(dir);
    drv::pump();
    ASSERT_TRUE(ui::writeSnapshotPNG(*window_, dir + "/" + name, 2));
    auto img = ui::Image::fromFile(dir + "/" + name);
    ASSERT_TRUE(img);
    if (header) {
      EXPECT_EQ(img->pixelAt(2 * 120, 2 * 10) >> 8, header);
    }
  }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<KSSocialShareEditView> view_;
  std::shared_ptr<Host> host_ = std::make_shared<Host>();
};

TEST_F(SocialEditViewTest, CountLimitsAndShareChecks) {
  bind("sinaweibo");
  auto content = KSSocialShareContent::shareContentWithDescription_url_title(repeat("字", 129), "http://u", "t");
  open(content);
  EXPECT_EQ(count(), "11");
  EXPECT_FALSE(countIsRed());
  auto& text = at<ui::TextView>(Tag::kTextView);
  text.setText(repeat("字", 130));
  view_->textViewDidChange(text);
  EXPECT_EQ(count(), "10");
  EXPECT_TRUE(countIsRed());
  text.setText("😀");
  view_->textViewDidChange(text);
  EXPECT_EQ(count(), "138");

  // Return closes the keyboard and inserts nothing.
  EXPECT_FALSE(view_->textView_shouldChangeTextInRange_replacementText(text, {0, 0}, "\n"));
  EXPECT_TRUE(view_->textView_shouldChangeTextInRange_replacementText(text, {0, 0}, "a\nb"));

  pressShare();
  EXPECT_EQ(hudText(), "请选择分享平台");
  view_->firstLoadPlatform("sinaweibo");
  text.setText("");
  pressShare();
  EXPECT_EQ(hudText(), "请填写分享的内容");
  text.setText(repeat("a", 111));
  view_->textViewDidChange(text);
  EXPECT_EQ(count(), "-1");
  EXPECT_TRUE(countIsRed());
  pressShare();
  EXPECT_EQ(hudText(), "字数超过限制");
  EXPECT_TRUE(host_->events.empty());
  platform::foundation::RunLoop::main().runFor(2000);
  EXPECT_EQ(hudText(), "");

  text.setText(repeat("a", 110));
  view_->textViewDidChange(text);
  EXPECT_EQ(count(), "0");
  pressShare();
  drv::tap(at<ui::Button>(Tag::kShare));  // a second press does nothing
  EXPECT_EQ(host_->events, (std::vector<std::string>{"share"}));
  EXPECT_EQ(host_->platforms, (std::vector<std::string>{"sinaweibo"}));
  EXPECT_FALSE(host_->takeImage);
  EXPECT_FALSE(host_->takeLocation);
  EXPECT_FALSE(text.editable);
  EXPECT_FALSE(at<ui::Button>(Tag::kShare).isEnabled());
  EXPECT_FALSE(switchOf("sinaweibo").isEnabled());
  drv::tap(at<ui::Button>(Tag::kCancel));
  EXPECT_EQ(host_->events.back(), "cancel");
}

TEST_F(SocialEditViewTest, NoNetworkIsTheFirstCheck) {
  open(KSSocialShareContent::shareContentWithDescription_url_title("x", "u", "t"));
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  pressShare();
  EXPECT_EQ(hudText(), "目前没有网络，无法分享");
}

TEST_F(SocialEditViewTest, PictureAndPositionLines) {
  KSSocialConfig::currentConfig()->isLocationAvailable = true;
  auto content = KSSocialShareContent::shareContentWithDescription_url_title("看看", "http://u", "t");
  content->addImageWithThumbImage_imageUrl(nullptr, peer_.url("KS_API_HOST", "/social/media/pic.png"));
  platform::location::Location where;
  where.coordinate = {39.9, 116.4};
  content->addLocationInfo(where);
  open(content);
  auto& loc = at<ui::Button>(Tag::kLocation);
  EXPECT_EQ(loc.currentTitle(), "  正在获取位置");
  auto& thumb = at<ui::ImageView>(Tag::kThumbnail);
  ASSERT_TRUE(drv::pumpUntil([&] { return loc.currentTitle() != "  正在获取位置" && thumb.highlightedImage()->pixelWidth() == 96; }));
  // The place the demo town's reverse geocoding names there.
  const auto town = fqpeer::Town::load(peer_.fixtures());
  ASSERT_TRUE(town);
  const auto place = fqpeer::TownAddressAt(*town, {116.4, 39.9});
  ASSERT_TRUE(place);
  EXPECT_NE(place->street, "");
  EXPECT_EQ(loc.currentTitle(), "  " + place->formatted);
  EXPECT_TRUE(thumb.isHighlighted());
  EXPECT_FALSE(thumb.isHidden());
  EXPECT_EQ(loc.frame().origin.y, at<ui::View>(Tag::kInputBox).bounds().size.height - 23);

  drv::tap(loc);
  EXPECT_EQ(loc.currentTitle(), "  插入位置");
  EXPECT_EQ(view_->locationInfoStatus, 2);
  drv::tap(loc);
  EXPECT_EQ(loc.currentTitle(), "  " + place->formatted);

  drv::tap(at<ui::Button>(Tag::kImageButton));
  EXPECT_FALSE(view_->showImage);
  EXPECT_FALSE(thumb.isHighlighted());
  EXPECT_FALSE(at<ui::ImageView>(Tag::kImageBadge).isHighlighted());
  drv::tap(at<ui::Button>(Tag::kImageButton));
  EXPECT_TRUE(view_->showImage);

  bind("renren");
  view_->firstLoadPlatform(std::nullopt);
  pressShare();
  EXPECT_TRUE(host_->takeImage);
  EXPECT_TRUE(host_->takeLocation);
  snapshot("social-edit-phone.png");
}

TEST_F(SocialEditViewTest, ContentWithoutPictureOrPosition) {
  KSSocialConfig::currentConfig()->isLocationAvailable = false;
  open(KSSocialShareContent::shareContentWithDescription_url_title("x", "u", "t"));
  EXPECT_TRUE(at<ui::ImageView>(Tag::kThumbnail).isHidden());
  EXPECT_EQ(at<ui::View>(Tag::kTextView).frame().size.width, at<ui::View>(Tag::kInputBox).frame().size.width);
  EXPECT_FALSE(view_->viewWithTag(Tag::kLocation));
  view_->doCancelImage();
  bind("kaixin");
  view_->firstLoadPlatform("kaixin");
  pressShare();
  EXPECT_FALSE(host_->takeImage);
  EXPECT_FALSE(host_->takeLocation);
}

TEST_F(SocialEditViewTest, PlatformListAndSwitches) {
  bind("sinaweibo");
  bind("kaixin");
  open(KSSocialShareContent::shareContentWithDescription_url_title("x", "u", "t"));
  EXPECT_EQ(view_->supportPlatforms, (std::vector<std::string>{"sinaweibo", "qqweibo", "renren", "kaixin"}));
  auto& table = at<ui::TableView>(Tag::kTable);
  EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).size.height, 66);
  auto separators = [&](const std::string& p) {
    int n = 0;
    for (auto& v : rowOf(p).subviews()) n += dynamic_cast<ui::ImageView*>(v.get()) && v->frame().origin.y == 65;
    return n;
  };
  EXPECT_EQ(separators("sinaweibo"), 1);
  EXPECT_EQ(separators("kaixin"), 0);
  EXPECT_EQ(rowOf("sinaweibo").detailTextLabel()->text(), "用户1");
  EXPECT_EQ(rowOf("qqweibo").detailTextLabel()->text(), "未绑定");

  view_->firstLoadPlatform("kaixin");
  EXPECT_EQ(count(), "139");
  EXPECT_TRUE(switchOf("kaixin").isOn());
  tapSwitch(switchOf("sinaweibo"));
  drv::pump();
  EXPECT_EQ(view_->selectedPlatforms, (std::vector<std::string>{"kaixin", "sinaweibo"}));
  EXPECT_EQ(count(), "109");
  EXPECT_EQ(at<ui::Label>(Tag::kShareTo).text(), "分享到：开心网，新浪微博");

  // An unbound platform asks the host; the row follows the host's add.
  tapSwitch(switchOf("qqweibo"));
  drv::pump();
  EXPECT_EQ(host_->events, (std::vector<std::string>{"auth qqweibo"}));
  EXPECT_FALSE(switchOf("qqweibo").isOn());
  bind("qqweibo");
  view_->updateStatusForAddPlatform("qqweibo");
  EXPECT_TRUE(switchOf("qqweibo").isOn());
  EXPECT_EQ(rowOf("qqweibo").detailTextLabel()->text(), "用户3");

  // While authorising every flip is undone.
  view_->isAuthing = true;
  tapSwitch(switchOf("kaixin"));
  drv::pump();
  EXPECT_TRUE(switchOf("kaixin").isOn());
  EXPECT_EQ(view_->selectedPlatforms.size(), 3u);
  view_->isAuthing = false;
  tapSwitch(switchOf("kaixin"));
  drv::pump();
  EXPECT_EQ(view_->selectedPlatforms, (std::vector<std::string>{"sinaweibo", "qqweibo"}));

  // Without a network an unbound switch shows the message.
  platform::device::DeviceProfile::update([](auto& p) { p.networkType = platform::device::NetworkType::none; });
  tapSwitch(switchOf("renren"));
  drv::pump();
  EXPECT_EQ(hudText(), "目前没有网络，无法分享");
  EXPECT_EQ(host_->events.size(), 1u);
}

TEST_F(SocialEditViewTest, QzoneTipAndLimit) {
  open(KSSocialShareContent::shareContentWithDescription_url_title("x", "u", "t"));
  auto tips = [&] {
    int n = 0;
    for (auto& v : view_->subviews()) n += dynamic_cast<ui::PopTipView*>(v.get()) != nullptr;
    return n;
  };
  view_->updateStatusForAddPlatform("qqdenglu");
  EXPECT_EQ(count(), "79");
  EXPECT_EQ(tips(), 1);
  view_->updateStatusForAddPlatform("qqdenglu");
  EXPECT_EQ(tips(), 1);
  platform::foundation::RunLoop::main().runFor(2500);
  EXPECT_EQ(tips(), 0);
}

TEST_F(SocialEditViewTest, PadSnapshotAndLayout) {
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  ui::Rect screen = ui::Screen::bounds();
  ui::Screen::setBounds({0, 0, 768, 1024});
  KSSocialShareTheme::buildDefaultTheme();
  bind("sinaweibo");
  open(KSSocialShareContent::shareContentWithDescription_url_title("x", "u", "t"));
  view_->firstLoadPlatform(std::nullopt);
  drv::pump();
  EXPECT_EQ(view_->bounds().size.width, 550);
  EXPECT_FALSE(at<ui::Label>(Tag::kShareTo).isHidden());
  EXPECT_EQ(at<ui::Label>(Tag::kShareTo).text(), "分享到：新浪微博");
  EXPECT_EQ(at<ui::View>(Tag::kTable).frame().size.height, 4 * 55);
  EXPECT_EQ(at<ui::View>(Tag::kInputBox).frame().size.height, 247);
  EXPECT_EQ(view_->center().x, 384);
  snapshot("social-edit-pad.png", 0);
  ui::Screen::setBounds(screen);
}

class SocialSwitchTest : public socialtest::FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    window_->makeKeyAndVisible();
    sw_->setKnobImage(ui::Image::blank(27, 27));
    sw_->setKnobOffset({37, 0});
    window_->addSubview(sw_);
    sw_->addTarget_action_forControlEvents(this, [this](ui::Control&, unsigned) { ++events_; }, ui::ControlEventValueChanged);
    drv::pump();
  }
  void TearDown() override {
    window_->setHidden(true);
    platform::foundation::setCurrentClock(nullptr);
    FreshKit::TearDown();
  }
  double x() { return sw_->backgroundView()->frame().origin.x; }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<ui::Window> window_ = std::make_shared<ui::Window>(ui::Rect(0, 0, 320, 480));
  std::shared_ptr<KSSocialSwitch> sw_ = std::make_shared<KSSocialSwitch>(ui::Rect(100, 100, 64, 28));
  int events_ = 0;
};

TEST_F(SocialSwitchTest, ProgrammaticStateAndPosition) {
  EXPECT_TRUE(sw_->isOn());
  EXPECT_DOUBLE_EQ(sw_->offPosition(), 27 - 64 - 74);
  sw_->setOn(false);
  drv::pump();
  EXPECT_DOUBLE_EQ(x(), sw_->offPosition());
  EXPECT_FALSE(sw_->isOn());
  EXPECT_DOUBLE_EQ(sw_->knobView()->frame().origin.x, x() + 64 - 27 + 37);
  sw_->setOn_animated(true, true);
  EXPECT_TRUE(sw_->isOn());
  EXPECT_EQ(events_, 0);
}

TEST_F(SocialSwitchTest, TapsAndDrags) {
  tapSwitch(*sw_);
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(events_, 1);
  tapSwitch(*sw_);
  EXPECT_TRUE(sw_->isOn());
  EXPECT_EQ(events_, 2);

  // A drag past the end stops there; released beyond half way it ends off.
  drv::drag(*window_, {106, 114}, {10, 114});
  EXPECT_DOUBLE_EQ(x(), sw_->offPosition());
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(events_, 3);
  // A short drag back ends where it started (off), and still reports.
  drv::drag(*window_, {104, 114}, {124, 114});
  EXPECT_FALSE(sw_->isOn());
  EXPECT_EQ(events_, 4);
  // The next layout puts back the programmatic state (on).
  sw_->setKnobImage(ui::Image::blank(27, 27));
  drv::pump();
  EXPECT_TRUE(sw_->isOn());
}

}  // namespace
