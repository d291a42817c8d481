// The channel task's screen on the peer: levels, the daily award, the link.
#include "app/ViewControllers/TaskViewController/dyn_view_helper.h"
#include "app/ViewControllers/TaskViewController/kqw_task_channel.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/storyboard.h"
#include "task_test_support.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
using pf::Value;

// Every test here starts from open(), which builds the screen through the shared step view
// factory, pushes it on nav_ and waits for the peer's channel data. The award pop-up is then
// showing, so tests that go on to other things hide it first.
class ChannelTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    KQWRegisterTaskChannelStoryboard();
    // A day stored by an earlier test would keep the award pop-up from showing, and the tests that
    // expect it would fail.
    pf::UserDefaults::standard()->removeObjectForKey("awardDay");
  }
  // The returned pointer does not own the screen; the navigation stack keeps it alive. It is null
  // if the factory returns some other type, and an EXPECT does not stop the test, hence the
  // ASSERT_TRUE(c) in the callers.
  KQWTaskChannelViewController* open(const std::string& extra = R"({"share_flag":0,"principle":"<p>规则</p>"})") {
    auto info = std::make_shared<FQTaskInfo>();
    info->category = "IOS_CHANNEL";
    info->serverId = 195;
    info->name = "渠道推广";
    info->extraDesc = extra;
    infos_.push_back(info);
    auto screen = KQWTaskBaseStepViewController::buildView(info);
    nav_->pushViewController_animated(screen, false);
    auto* c = dynamic_cast<KQWTaskChannelViewController*>(screen.get());
    // The channel arrives asynchronously. Testing c first turns a failed cast into a failed
    // expectation instead of a null dereference.
    EXPECT_TRUE(uit::pumpUntil([&] { return c && c->myChannel != nullptr; }));
    return c;
  }
  // Made by hand and passed to refreshWithChannel, so a case can pick its follower count and
  // levels without the peer.
  std::shared_ptr<FQChannel> channel(int follow, Value targets) {
    auto ch = std::make_shared<FQChannel>();
    ch->todayFollow = follow;
    ch->targetArray = std::move(targets);
    ch->lastInfo = Value();
    ch->link = "http://127.0.0.1/l";
    return ch;
  }
  // Keeps the tasks for the whole test; the link test builds a second screen from the last one.
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

// The awards count up in tens whatever the targets are: {5, 10} gives target 5 with value "10" and
// target 10 with value "20". Targets are numbers, values are strings.
Value levels(std::initializer_list<int> targets) {
  Value out = Value::array();
  int n = 1;
  for (int t : targets) out.append(Value::dict({{"target", t}, {"value", std::to_string(n++ * 10)}}));
  return out;
}

TEST_F(ChannelTest, LevelsAndTheAwardOnceADay) {
  auto* c = open();
  ASSERT_TRUE(c);
  // The peer's levels 0, 10, 20; the detail carries no follower count (0): current 0, next 10, then 20.
  EXPECT_EQ(c->lbCurrentFellowNum->text(), "0人");
  EXPECT_EQ(c->lbCurrentAward->text(), "1礼券");
  EXPECT_EQ(c->lbNextFellowNum->text(), "10人");
  EXPECT_EQ(c->lbNext2Award->text(), "50礼券");
  EXPECT_EQ(c->lbMyFollow->text(), "+3佣兵");
  ASSERT_TRUE(ui::ModalPopupView::shared().isShowing());  // yesterday's award, "my" = 10
  EXPECT_TRUE(uit::findByText("恭喜您分得10礼券!", ui::ModalPopupView::shared().window()));
  shot("channel-award.png");
  ui::ModalPopupView::shared().hide(false);
  c->refreshUI();
  EXPECT_FALSE(ui::ModalPopupView::shared().isShowing());  // once a day
  // With 25 followers all of 0, 10, 20 are reached, so the current award is the third one, 30, and
  // nothing comes next. With 3 followers neither 5 nor 10 is reached, so there is no current award
  // and both are still ahead.
  struct Case {
    int follow;
    Value targets;
    const char *current, *next, *next2;
  } cases[] = {{25, levels({0, 10, 20}), "30礼券", "无", "无"},
               {3, levels({5, 10}), "无", "5人", "10人"},
               {3, Value::array(), "无", "无", "无"}};
  for (auto& k : cases) {
    // Taken before each refresh, because without a next level imgSl has to stay where the previous
    // state left it.
    const ui::Rect before = c->imgSl->frame();
    c->refreshWithChannel(channel(k.follow, k.targets));
    EXPECT_EQ(c->lbCurrentFellowNum->text(), std::to_string(k.follow) + "人");
    EXPECT_EQ(c->lbCurrentAward->text(), k.current);
    EXPECT_EQ(c->lbNextFellowNum->text(), k.next);
    EXPECT_EQ(c->lbNext2FellowNum->text(), k.next2);
    if (std::string(k.next) == "无") {
      EXPECT_EQ(c->imgSl->frame(), before);
    }
  }
}

// The screen is named after its task: the follower screen's back button
// says where it goes back to.
TEST_F(ChannelTest, TheScreenIsNamedAfterItsTask) {
  auto* c = open();
  ASSERT_TRUE(c);
  ui::ModalPopupView::shared().hide(false);
  EXPECT_EQ(c->navigationItem()->title(), "渠道推广");
  // A back button shows the title of the screen beneath, so a blank screen has to go on top before
  // the text can be checked.
  nav_->pushViewController_animated(std::make_shared<ui::ViewController>(), false);
  uit::pump();
  EXPECT_TRUE(uit::findByText("< 渠道推广", nav_->navigationBar()));
  EXPECT_FALSE(uit::findByText("< 返回", nav_->navigationBar()));
}

// The pop-ups' buttons, and the award pop-up's texts, take RGB 255, 127, 0.
TEST_F(ChannelTest, ThePopUpsTakeTheirOrange) {
  const ui::Color orange = ui::Color::rgb255(255, 127, 0);
  auto* c = open();
  ASSERT_TRUE(c);
  ASSERT_TRUE(ui::ModalPopupView::shared().isShowing());  // yesterday's award
  ui::View* box = ui::ModalPopupView::shared().window();
  auto* title = dynamic_cast<ui::Label*>(uit::findByText("恭喜您分得10礼券!", box));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->textColor(), orange);
  // The predicate has already checked the type, which is why texts[0] can be static_cast below.
  auto texts = uit::findAll([](ui::View& v) { return dynamic_cast<ui::TextView*>(&v) != nullptr; }, box);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(static_cast<ui::TextView*>(texts[0])->textColor, orange);
  // Matches the title of the normal state exactly and returns null if no button under the view has
  // it.
  auto buttonTitled = [](const char* text, ui::View* in) -> ui::Button* {
    for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<ui::Button*>(&v) != nullptr; }, in))
      if (static_cast<ui::Button*>(v)->titleForState(ui::ControlStateNormal) == text) return static_cast<ui::Button*>(v);
    return nullptr;
  };
  auto* ok = buttonTitled("我知道了", box);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->backgroundColor(), orange);
  // The pop-up is a shared object. If the award stayed up, isShowing() below would be true without
  // showQRView() having done anything.
  ui::ModalPopupView::shared().hide(false);
  c->showQRView();
  ASSERT_TRUE(ui::ModalPopupView::shared().isShowing());
  auto* close = buttonTitled("关闭", ui::ModalPopupView::shared().window());
  ASSERT_TRUE(close);
  EXPECT_EQ(close->backgroundColor(), orange);
  ui::ModalPopupView::shared().hide(false);
  // This view is never put into the pop-up, so the button is searched for in the returned view
  // itself.
  auto help = DynViewHelper::shared()->getScoreHelpWithText_andDelegate("问答", [] {});
  auto* known = buttonTitled("知道了", help.get());
  ASSERT_TRUE(known);
  EXPECT_EQ(known->backgroundColor(), orange);
}

TEST_F(ChannelTest, ShareFlagsAndTheLink) {
  auto* c = open(R"({"share_flag":1})");
  ASSERT_TRUE(c);
  ui::ModalPopupView::shared().hide(false);
  EXPECT_TRUE(c->btnShare->isHidden());
  EXPECT_EQ(c->btnEWM->frame().width(), 268);
  c->showQRView();
  ASSERT_TRUE(ui::ModalPopupView::shared().isShowing());
  EXPECT_TRUE(uit::findByText("当面扫描二维码招募随从", ui::ModalPopupView::shared().window()));
  ui::ModalPopupView::shared().hide(false);
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms("fq-test-key", std::nullopt);
  // Drops menus recorded earlier, so the count of one below belongs to this toShare().
  KSSocialShareSDK_Internal::clearRecordedShareMenus();
  c->toShare();
  ASSERT_EQ(KSSocialShareSDK_Internal::recordedShareMenus().size(), 1u);
  // The u parameter is the serverId, 195, that open() gave the task.
  EXPECT_EQ(KSSocialShareSDK_Internal::recordedShareMenus()[0].content->url, "http://127.0.0.1/fernquill/n/share?u=195");
  // No link yet: asked again.
  const size_t asked = peer().requests("FERNQUILL_HOST", "/app/appCrowdSpread/detail").size();
  c->myChannel->link.clear();
  c->toShare();
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->message, "渠道包的链接正在生生成");
  // Counted from the number taken before toShare(), so requests made while opening the screen
  // cannot satisfy the wait.
  EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appCrowdSpread/detail", asked + 1));
  // The follower screen below is popped back to; otherwise a new one is pushed.
  class KQWRelationViewController : public ui::ViewController {};
  ui::Storyboard::registerScene("Main_iPhone", "RelationViewController",
                                [] { return std::make_shared<KQWRelationViewController>(); });
  c->toMyFollow();
  ASSERT_TRUE(dynamic_cast<KQWRelationViewController*>(nav_->topViewController()));
  // A second channel screen now lies directly above the follower screen.
  auto again = KQWTaskBaseStepViewController::buildView(infos_.back());
  nav_->pushViewController_animated(again, false);
  uit::pump();
  const size_t depth = nav_->viewControllers().size();
  dynamic_cast<KQWTaskChannelViewController*>(again.get())->toMyFollow();
  // Going back to the follower screen removes one entry; pushing a new one would have given depth
  // + 1.
  EXPECT_EQ(nav_->viewControllers().size(), depth - 1);
}

}  // namespace
