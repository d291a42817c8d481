// The user's centre against the local service peer: own page, scores, score
// detail, rank list, followers, settings with notices, feedback and about.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/kqw_dao.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "app/ViewControllers/TaskViewController/kqw_task_base.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/screens/user/kqw_settings_screens.h"
#include "app/screens/user/kqw_user_answers.h"
#include "app/screens/user/kqw_user_screens.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOHudHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/push/KPush.h"
#include "kits/social/KSSocialShareContent.h"
#include "tests/app/support/bar_contrast.h"
#include "tests/app/support/phone_width.h"
#include "tests/app/support/typing_checks.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialUserInfo.h"
#include "app/core/env.h"
#include "platform/ui/wechat_kit.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/ui/application.h"
#include "platform/foundation/clock.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/tab_bar_controller.h"
#include "screens_test_support.h"

namespace screenstest {
namespace {

// Initialising this constant registers the environment before any test runs. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const kPeerEnvironment = ::testing::AddGlobalTestEnvironment(new PeerEnvironment);

// Builds the user's screens from the application's storyboards, on top of what ScreenTest sets up,
// and starts every test with an empty notice store.
class UserTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ui::Storyboard::resetRegistry();
    app::shell::registerApplicationStoryboards();
    // The notice store is a shared object that outlives a test. Notices left in it would change
    // the unread counts and the time from which the settings ask for new ones.
    for (const auto& m : KQWMessageDAO::sharedDAO()->getAllMessage()) KQWMessageDAO::sharedDAO()->delMessage(*m);
  }
  template <class T>
  std::shared_ptr<T> scene(const std::string& id) {
    // A scene whose controller is not a T gives a null pointer here, so the class named in a call
    // must fit the identifier.
    return std::dynamic_pointer_cast<T>(ui::Storyboard::storyboardWithName_bundle("Main_iPhone")->instantiateViewControllerWithIdentifier(id));
  }
  // Runs the main loop while waiting and returns false when the time is up, so callers wrap it in
  // ASSERT_TRUE when later lines depend on the condition.
  bool until(const std::function<bool()>& pred) { return uit::pumpUntil(pred); }
  // Puts a bar after every text of the row. Searching for "街景|" therefore requires a text that
  // ends there, where "街景" alone would also match the start of a longer one.
  static std::string rowText(ui::TableView& t, ui::IndexPath ip) {
    auto texts = uit::visibleTexts(t.cellForRowAtIndexPath(ip));
    std::string all;
    for (const auto& s : texts) all += s + "|";
    return all;
  }
};

// ---- Own page

TEST_F(UserTest, OwnPageShowsTheUserAndGrowsWithAnnouncedPoints) {
  // The share menu is read from the kit's record further down. The record is cleared first,
  // because a menu left by another test would break the expected count of one.
  KSSocialShareSDK_Internal::setShareMenuPresenter(nullptr);
  KSSocialShareSDK_Internal::clearRecordedShareMenus();
  auto tab = show(scene<KQWSelfTabViewController>("KQWSelfTabViewController"));
  auto page = tab->page();
  EXPECT_EQ(page->userNameLabel()->text(), "测试用户");
  EXPECT_EQ(page->userScoreLabel()->text(), "10");
  EXPECT_EQ(page->userAvatarImageView()->imageUrl(), pf::Settings::stringForKey("siteHost") + "/fernquill/file/showImage/fileid/3");
  EXPECT_TRUE(until([&] { return !page->userAvatarImageView()->isDownloading() && page->userAvatarImageView()->image(); }));
  auto center = pf::NotificationCenter::defaultCenter();
  // The page starts at 10 gift points and 20 work points. The announcements add 5 and then 3 to
  // both figures, which gives 18 and 28; the payload is the increase, not the new total.
  center->postNotificationName("ADD-SCORE", std::make_shared<pf::Value>(5));
  center->postNotificationName("ADD-SCORE", std::make_shared<pf::Value>(3));
  EXPECT_EQ(page->userScoreLabel()->text(), "18");
  EXPECT_EQ(page->quarnWorkScoreLabel()->text(), "28");
  shot("user-self.png");

  auto* count = tab->actions()->pendingTaskCountLabel();
  // Unlike ADD-SCORE, this notification carries the count itself: 1 shows the badge with "1", and
  // 0 hides it. An increase of 0 would have left the badge at 1.
  center->postNotificationName("refresh-num", std::make_shared<pf::Value>(1));
  EXPECT_FALSE(count->isHidden());
  EXPECT_EQ(count->text(), "1");
  center->postNotificationName("refresh-num", std::make_shared<pf::Value>(0));
  EXPECT_TRUE(count->isHidden());

  page->socialShare();
  ASSERT_TRUE(uit::topSheet());
  EXPECT_EQ(uit::topSheet()->title, "这么多礼券，赶紧分享吧！");
  ASSERT_TRUE(uit::answerSheet("分享"));
  auto menus = KSSocialShareSDK_Internal::recordedShareMenus();
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].platforms, (std::vector<std::string>{"sinaweibo", "kaixin", "qqweibo", "qqdenglu", "renren",
                                                          "weixin_session", "sms", "email"}));
  EXPECT_EQ(menus[0].orientations, 26u);
  EXPECT_TRUE(menus[0].hideMultiShare);
  // The shared sentence carries the 18 reached after both announcements, not the 10 the page
  // opened with.
  EXPECT_EQ(menus[0].content->description, "测试用户 已经拥有了 18的礼券了，小伙伴们快来加入吧！");
  EXPECT_EQ(menus[0].content->title, "VeskarWovenlot");
  // How the share ended is not shown by the page: a refusal of the kit
  // neither shows a status nor an alert.
  ASSERT_TRUE(menus[0].result);
  // The display is cleared and the alerts are counted before the result is handed over, so
  // whatever appears afterwards can be put down to the refusal.
  ui::ProgressDisplay::dismiss();
  uit::pump();
  const size_t alerts = ui::AlertView::visibleAlerts().size();
  // The callback gets a raw pointer to the error; this variable keeps the object alive until the
  // checks are done.
  auto refusal = KSSocialError::errorWithErrorCode_errorMsg(1003, std::string("设备未安装微信"));
  menus[0].result(KSSocialResultFailed, "weixin_session", nullptr, refusal.get());
  uit::pump();
  EXPECT_FALSE(ui::ProgressDisplay::isVisible()) << ui::ProgressDisplay::status();
  EXPECT_EQ(ui::AlertView::visibleAlerts().size(), alerts);
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  page->showScoreHelp();
  ASSERT_TRUE(ui::ModalPopupView::shared().isShowing());
  EXPECT_FALSE(ui::ModalPopupView::shared().showsCloseButton);
  shot("user-score-help.png");
  ASSERT_TRUE(uit::tapText("知道了"));
  uit::pump();
  EXPECT_FALSE(ui::ModalPopupView::shared().isShowing());
  const std::string help = KQWSelfViewController::scoreHelpText();
  // The help text is put together from the siteHost setting, so the expectation reads the same
  // setting instead of repeating an address.
  EXPECT_NE(help.find("Pellquor平台网站是" + pf::Settings::stringForKey("siteHost") + "和Wovenlot一样"), std::string::npos);
}

// 微信好友 on a device without WeChat: the kit's menu says so in its alert
// and stays up for another choice; the page hears nothing.
TEST_F(UserTest, WeChatFromTheOwnPagesShareMenuShowsTheKitsNotInstalledAlert) {
  Env::sharedEnv()->initSocailShare();
  // A guard whose destructor also runs when a failed ASSERT leaves the test early, so the open
  // menu, the presenter and the WeChat kit do not reach the next test. It is declared before the
  // page and the alert and is therefore destroyed after them.
  struct Off {
    ~Off() {
      KSSocialBaseViewController::closeAll();
      KSSocialShareSDK_Internal::setShareMenuPresenter(nullptr);
      ui::wechat::uninstallKit();
    }
  } off;
  auto tab = show(scene<KQWSelfTabViewController>("KQWSelfTabViewController"));
  tab->page()->socialShare();
  ASSERT_TRUE(uit::answerSheet("分享"));
  ASSERT_TRUE(until([] { return uit::findByText("微信好友") != nullptr; }));
  // The application object is shared and may already hold queries. The count before the tap shows
  // that the last entry checked below was added by the tap.
  const auto queries = ui::Application::sharedApplication().canOpenQueries().size();
  ASSERT_TRUE(uit::tapText("微信好友"));
  uit::pump();
  auto alert = uit::topAlert();
  ASSERT_TRUE(alert) << "the menu closed without a word";
  EXPECT_EQ(alert->title, "提示");
  EXPECT_EQ(alert->message, "该手机还没有安装微信，请您进行确认");
  ASSERT_EQ(alert->numberOfButtons(), 1);
  EXPECT_EQ(alert->buttonTitleAtIndex(0), "确定");
  const auto& asked = ui::Application::sharedApplication().canOpenQueries();
  ASSERT_GT(asked.size(), queries);
  EXPECT_EQ(asked.back(), "weixin://");
  shot("user-share-wechat-not-installed.png");
  ASSERT_TRUE(uit::answerAlert("确定"));
  uit::pump();
  EXPECT_FALSE(uit::topAlert());
  // The menu is still up, and takes another choice.
  ASSERT_TRUE(KSSocialBaseViewController::currentWindow());
  EXPECT_TRUE(uit::findByText("微信好友"));
  EXPECT_TRUE(uit::findByText("短信"));
}

// A gift score that grows by a digit is shown whole, not cut to dots: the
// label takes the width of each new figure.
TEST_F(UserTest, OwnPageScoreGrowingByADigitIsShownWhole) {
  auto tab = show(scene<KQWSelfTabViewController>("KQWSelfTabViewController"));
  auto page = tab->page();
  ui::Label& score = *page->userScoreLabel();
  // The width for the starting "10" is kept for comparison. Adding 95 gives 105, the smallest
  // change of the test that needs a third digit and so a wider label.
  const double digits2 = score.frame().width();
  EXPECT_GE(digits2, score.sizeThatFits(ui::Size(1000, 1000)).width);
  pf::NotificationCenter::defaultCenter()->postNotificationName("ADD-SCORE", std::make_shared<pf::Value>(95));
  ASSERT_EQ(score.text(), "105");
  // sizeThatFits with ample room returns the width the text needs uncut. The frame must reach it,
  // and the next check shows that the frame really grew and was not simply wide enough from the
  // start.
  EXPECT_GE(score.frame().width(), score.sizeThatFits(ui::Size(1000, 1000)).width);
  EXPECT_GT(score.frame().width(), digits2);
  shot("user-self-three-digits.png");
}

// ---- Scores

// Points earned before the own page was ever shown (a task handed in
// first) are in it when it comes, and those after it are added once.
TEST_F(UserTest, OwnPageShownAfterPointsWereAnnouncedCountsThem) {
  auto center = pf::NotificationCenter::defaultCenter();
  // No page exists yet to hear this, so the points have to be kept elsewhere until one is built:
  // 10 + 20 gives 30, and 20 + 20 gives 40.
  center->postNotificationName("ADD-SCORE", std::make_shared<pf::Value>(20));
  auto tab = show(scene<KQWSelfTabViewController>("KQWSelfTabViewController"));
  auto page = tab->page();
  EXPECT_EQ(page->userScoreLabel()->text(), "30");
  EXPECT_EQ(page->quarnWorkScoreLabel()->text(), "40");
  // With the page now present, 5 more must give 35 and 45. If both the page and the keeper of the
  // earlier points added them, the figures would be 40 and 50.
  center->postNotificationName("ADD-SCORE", std::make_shared<pf::Value>(5));
  EXPECT_EQ(page->userScoreLabel()->text(), "35");
  EXPECT_EQ(page->quarnWorkScoreLabel()->text(), "45");
}

// Goes through both groupings of the score screen: by task state, and by month, where opening one
// month drops the records of the other.
TEST_F(UserTest, ScoresByTaskGroupAndByMonthOpenOneMonthAtATime) {
  auto s = show(scene<KQWScoreViewController>("KQWScoreViewController"));
  ASSERT_TRUE(until([&] { return !s->taskKeyArray().empty(); }));
  EXPECT_EQ(s->taskKeyArray(), (std::vector<std::string>{"进行中", "已关闭"}));
  // A task row opens its score detail.
  s->tableView_didSelectRowAtIndexPath(*s->myTableView(), {1, 0});
  uit::pump();
  // Section 1 is "已关闭", the second key, so the tapped row is the first closed task, the scene with
  // id 103. The cast gives null if no detail screen was pushed.
  auto* detail = dynamic_cast<KQWScoreDetailController*>(nav_->topViewController());
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->sceneDic()["id"].intValue(), 103);
  nav_->popViewControllerAnimated(false);
  uit::pump();
  EXPECT_EQ(s->lbTotalScore()->text(), "35礼券");
  uit::pump();
  EXPECT_NE(rowText(*s->myTableView(), {0, 0}).find("+20"), std::string::npos);
  shot("user-score-task.png");

  s->changeShowType();
  // Switching to months takes two answers, the month list and then the records of its first month,
  // so the wait is for the records.
  ASSERT_TRUE(until([&] { return s->recordsOf("2014-05").count() == 4; }));  // the first month opens by itself
  uit::pump();
  EXPECT_TRUE(uit::findByText("2014年05月"));
  EXPECT_TRUE(uit::findByText("收益18礼券"));
  auto* table = s->myTableView();
  // Looks for the day "12" inside a single row and gives null when the row has no such label. Rows
  // 0 to 2 fall on one day, so just the first of them carries it.
  auto day = [&](long row) { return dynamic_cast<ui::Label*>(uit::findByText("12", table->cellForRowAtIndexPath({0, row}))); };
  EXPECT_TRUE(day(0));
  EXPECT_FALSE(day(1));  // same day: no day label
  EXPECT_FALSE(day(2));
  EXPECT_TRUE(rowText(*table, {0, 1}).find("街景|") != std::string::npos && rowText(*table, {0, 1}).find("审核通过|") != std::string::npos);
  shot("user-score-month.png");

  // B closes A; B again closes without a call.
  s->foldMonth(1);
  // The argument is the index of the month: 1 is 2014-04. Its single record arrives, and the four
  // of 2014-05 must be gone by then.
  ASSERT_TRUE(until([&] { return s->recordsOf("2014-04").count() == 1; }));
  EXPECT_EQ(s->recordsOf("2014-05").count(), 0u);
  // Counted while 2014-04 is open. Folding it again has to empty it at once, before the loop runs,
  // and the same count after a pump shows that closing asked the service for nothing.
  const size_t calls = peer().requests("FERNQUILL_HOST", "/app/appUserScore/month").size();
  s->foldMonth(1);
  EXPECT_EQ(s->recordsOf("2014-04").count(), 0u);
  uit::pump();
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appUserScore/month").size(), calls);
}

// Two month requests overlap and are answered in the opposite order. The late answer must be
// matched to the month it was asked for, not to the one that is open when it comes in.
TEST_F(UserTest, AMonthsAnswerGoesToTheMonthItWasAskedFor) {
  auto s = show(scene<KQWScoreViewController>("KQWScoreViewController"));
  ASSERT_TRUE(until([&] { return !s->taskKeyArray().empty(); }));
  // A (2014-05, opened by itself) answers late; B is opened meanwhile.
  peer().fault("FERNQUILL_HOST", "/app/appUserScore/month", fqpeer::Fault::delay(400).once());
  s->changeShowType();
  // The delay applies once. Waiting until the first month's request has reached the peer makes
  // sure that this request takes it and that the second month is answered promptly.
  ASSERT_TRUE(until([&] { return peer().requests("FERNQUILL_HOST", "/app/appUserScore/month").size() == 1; }));
  s->foldMonth(1);
  ASSERT_TRUE(until([&] { return s->recordsOf("2014-04").count() == 1; }));
  // The condition is never true, so the loop runs for the whole 700. That outlasts the delay of
  // 400, and the first month's answer has been handled before the counts are read.
  pf::RunLoop::main().runUntil([] { return false; }, 700);
  EXPECT_EQ(s->recordsOf("2014-04").count(), 1u);  // not A's four
  EXPECT_EQ(s->recordsOf("2014-05").count(), 0u);  // A stays closed
}

// With an empty task list the mode button still changes showType, but no month list is asked for.
TEST_F(UserTest, NoTaskScoresShowThePlaceholderAndTheModeButtonOnlyChangesItsImage) {
  replace("/app/appUserScore/project/list", R"({"result":{"result":"Success","list":[]}})");
  auto s = show(scene<KQWScoreViewController>("KQWScoreViewController"));
  ASSERT_TRUE(until([&] { return s->lbTotalScore()->text() == "0礼券"; }));
  auto* t = s->myTableView();
  // The placeholder is an ordinary row: one section without a header, holding a single row 361
  // points high.
  EXPECT_EQ(t->numberOfSections(), 1);
  EXPECT_EQ(t->rectForRowAtIndexPath({0, 0}).size.height, 361);
  EXPECT_EQ(t->rectForHeaderInSection(0).size.height, 0);
  s->changeShowType();
  EXPECT_EQ(s->showType(), 1);
  uit::pump();
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appUserScore/month/list").empty());
  EXPECT_EQ(KQWScoreViewController::monthTitle("2014-05"), "2014年05月");
}

// The records and the task list come from separate requests, so the test waits for each in turn.
// The button stays hidden when the list has no scene with the id of this screen.
TEST_F(UserTest, ScoreDetailShowsRecordsAndHidesTheButtonForAnUnknownScene) {
  auto d = std::make_shared<KQWScoreDetailController>();
  d->setSceneDic(pf::Value::dict({{"id", 101}, {"title", "门店调研"}}));
  show(d);
  EXPECT_EQ(d->title(), "门店调研");
  ASSERT_TRUE(until([&] { return d->myTableView()->numberOfRowsInSection(0) == 2; }));
  uit::pump();
  // The search starts at the table, so a match elsewhere in the window does not count.
  EXPECT_TRUE(uit::findByText("2014-05-12 10:20", d->myTableView()));
  EXPECT_TRUE(uit::findByText("第一次", d->myTableView()));
  ASSERT_TRUE(until([&] { return !peer().requests("FERNQUILL_HOST", "/app/appTaskV2/querylist").empty(); }));
  uit::pump();
  EXPECT_EQ(lastRequest("/app/appTaskV2/querylist").paramOr("limit"), "999");
  EXPECT_TRUE(d->btnTaskInfo()->isHidden());
  shot("user-score-detail.png");
}

TEST_F(UserTest, ScoreReadersGroupTasksPickIconsAndMarkDays) {
  // States 0 and 2 both fall into "已关闭", so there is a single key and no empty "进行中" group. A
  // negative score lowers the sum: 4 - 1 = 3.
  auto groups = KQWGroupTaskScores(pf::parseJson(R"([{"is_active":0,"total_score":4},{"is_active":2,"total_score":-1}])").value);
  EXPECT_EQ(groups.keys, std::vector<std::string>{"已关闭"});
  EXPECT_EQ(groups.sum, 3);
  struct Icon { std::string extra, title; std::optional<std::string> url; std::string image; };
  // An address in the extra data wins over the title. Extra data with an empty icon gives the
  // default image even for "随手拍"; when there is no extra data at all, the title picks the image,
  // and an unknown title falls back to the default.
  for (const Icon& c : {Icon{R"({"icon":"http://x/1.png"})", "随手拍", "http://x/1.png", ""},
                        Icon{R"({"icon":""})", "随手拍", std::nullopt, "sceneIconDefault"},
                        Icon{"", "随手拍", std::nullopt, "photo"}, Icon{"", "Veskar兵团", std::nullopt, "channel"},
                        Icon{"", "别的", std::nullopt, "sceneIconDefault"}}) {
    auto icon = KQWRowIconOf(pf::Value(c.extra), c.title);
    EXPECT_EQ(icon.url, c.url) << c.extra << c.title;
    EXPECT_EQ(icon.image, c.image) << c.extra << c.title;
  }
  auto records = pf::parseJson(R"([{"created":"2014-05-12","description":"A-B-C"},{"created":"2014-05-12"},
                                   {"created":"2014-05-12"},{"created":"2014-05-03"},{"created":"5"}])").value;
  std::vector<std::pair<bool, bool>> marks;
  // A row shows its day when the row before it has another day or does not exist, and a separator
  // when the same holds for the row after it. The days 12, 12, 12, 03 and 5 thus give a day label
  // on rows 0, 3 and 4 and a separator on rows 2, 3 and 4.
  for (size_t i = 0; i < records.count(); ++i) marks.push_back({KQWDayRowOf(records, i).showDay, KQWDayRowOf(records, i).showSeparator});
  EXPECT_EQ(marks, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {false, true}, {true, true}, {true, true}}));
  // The description is split at its dashes: in "A-B-C" the first part is the title and the third
  // is the text.
  EXPECT_EQ(KQWDayRowOf(records, 0).title, "A");
  EXPECT_EQ(KQWDayRowOf(records, 0).desc, "C");
  EXPECT_EQ(KQWDayRowOf(records, 4).day, "5");  // shorter than two characters: as it is
}

TEST_F(UserTest, ScoreDetailButtonFollowsTheScenesTaskVersionAndState) {
  struct Case { std::string scene; bool hidden; };
  // The state and the version are filled in through marks of exactly three characters, the length
  // that the replace calls below pass. A longer mark would leave part of itself in the JSON.
  const std::string task = R"("task_info":{"id":7,"category":"IOS_STEP","is_active":%A%,"min_version_code":%V%})";
  auto sceneJson = [&](int id, int type, int active, int version) {
    std::string t = task;
    t.replace(t.find("%A%"), 3, std::to_string(active));
    t.replace(t.find("%V%"), 3, std::to_string(version));
    return R"({"id":)" + std::to_string(id) + R"(,"type":)" + std::to_string(type) + "," + t + "}";
  };
  // The screen is opened for scene 101. Its button shows for an active task with min_version_code
  // 1, whether the type is 0 or 1. It hides for version 2, for is_active 0, and when the list
  // holds just scene 102.
  for (const Case& c : {Case{sceneJson(101, 0, 1, 1), false}, Case{sceneJson(101, 0, 1, 2), true},
                        Case{sceneJson(101, 0, 0, 1), true}, Case{sceneJson(101, 1, 1, 1), false},
                        Case{sceneJson(102, 0, 1, 1), true}}) {
    replace("/app/appTaskV2/querylist", R"({"result":{"result":"Success","list":[)" + c.scene + "]}}");
    auto d = scene<KQWScoreDetailController>("KQWScoreDetailController");
    d->setSceneDic(pf::Value::dict({{"id", 101}, {"title", "门店调研"}}));
    show(d);
    // A scene that does not match may never be set, so the request alone also ends this wait. The
    // next line then gives the answer time to be read; its result is ignored because some cases
    // have no scene to wait for.
    ASSERT_TRUE(until([&] { return d->myScene() || !peer().requests("FERNQUILL_HOST", "/app/appTaskV2/querylist").empty(); }));
    pf::RunLoop::main().runUntil([&] { return d->myScene() != nullptr; }, 1000);
    uit::pump();
    EXPECT_EQ(d->btnTaskInfo()->isHidden(), c.hidden) << c.scene;
    // Only a scene without a singleTaskInfo of its own leads to the list screen, and that list
    // must hold the very scene object of the detail, not a copy.
    if (d->myScene() && !d->myScene()->singleTaskInfo) {  // the scene's task list
      d->toTaskInfo();
      uit::pump();
      auto* list = dynamic_cast<KQWTaskInfoListViewController*>(nav_->topViewController());
      ASSERT_TRUE(list);
      EXPECT_EQ(list->scene, d->myScene());
      nav_->popViewControllerAnimated(false);
    }
    nav_->popViewControllerAnimated(false);
    peer().clearFaults();
    // The wait above ends on any recorded request for the task list. One left over from the
    // previous case would end it before the new screen had asked.
    peer().clearRecords();
  }
}

// ---- Rank list

TEST_F(UserTest, RankListShowsOwnRankCappedAt200AndThePassedCount) {
  // The extra part closes the JSON after the ranked users and describes the user's own place. 200
  // is shown as it is, 201 becomes "200+", and a missing pass_count reads as 0.
  struct Case { std::string extra, rank, count; };
  for (const Case& c : {Case{R"("rank":200,"pass_count":9)", "200", "通过审核数：9"}, Case{R"("rank":201)", "200+", "通过审核数：0"}}) {
    replace("/app/appRank/listV2", R"({"result":{"result":"Success","list":[{"rank":1,"user_id":11,"user_name":"第一名","avatar_url":"","pass_count":120}],)" + c.extra + "}}");
    auto r = show(std::make_shared<KQWInnerRankViewController>());
    // The label says "加载中" until the answer has been handled, so any other text marks the end of
    // loading, whether it succeeded or failed.
    ASSERT_TRUE(until([&] { return r->selfRank()->text() != "加载中"; }));
    uit::pump();
    EXPECT_EQ(r->selfRank()->text(), c.rank);
    EXPECT_EQ(r->selfSubmitCount()->text(), c.count);
    EXPECT_TRUE(uit::findByText("通过审核数:120", r->rankTable()));
    if (c.rank == "200+") shot("user-rank-200plus.png");
    nav_->popViewControllerAnimated(false);
    peer().clearFaults();
  }
  // A refusal by the service puts the same words in both labels. The progress display shows the
  // screen's own text, not the errMsg of the answer.
  replace("/app/appRank/listV2", R"({"result":{"result":"Fail","errMsg":"x"}})");
  auto r = show(std::make_shared<KQWInnerRankViewController>());
  ASSERT_TRUE(until([&] { return r->selfRank()->text() == "加载失败"; }));
  EXPECT_EQ(r->selfSubmitCount()->text(), "加载失败");
  EXPECT_EQ(ui::ProgressDisplay::status(), "获取失败");

  // The cell is used without a table here. Preparing it for reuse must drop both the address and
  // the image, or a recycled row would show the previous user's portrait.
  KQWRankCell cell;
  FQRank rank;
  rank.user = std::make_shared<FQUser>();
  rank.user->urlPortrait = peer().baseURL("FERNQUILL_HOST") + "/fernquill/file/showImage/fileid/5";
  cell.initWithRank(rank);
  cell.prepareForReuse();
  EXPECT_EQ(cell.userImage->imageUrl(), "");
  EXPECT_FALSE(cell.userImage->image());
}

// ---- Followers

// A ranked user or follower without a picture of their own shows the default
// one rather than an empty square.
TEST_F(UserTest, UsersWithoutAPictureShowTheDefaultOne) {
  // The ranked user has an empty avatar_url, so the image checked below cannot come from a
  // download.
  replace("/app/appRank/listV2", R"({"result":{"result":"Success","list":[{"rank":1,"user_id":11,"user_name":"第一名","avatar_url":"","pass_count":120}],"rank":3,"pass_count":9}})");
  auto rank = show(std::make_shared<KQWInnerRankViewController>());
  ASSERT_TRUE(until([&] { return rank->rankTable()->numberOfRowsInSection(0) == 1; }));
  uit::pump();
  auto* ranked = dynamic_cast<KQWRankCell*>(rank->rankTable()->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(ranked);
  EXPECT_TRUE(ranked->userImage->image());
  nav_->popViewControllerAnimated(false);
  auto r = show(scene<KQWRelationViewController>("RelationViewController"));
  ASSERT_TRUE(until([&] { return r->myTableView()->numberOfRowsInSection(0) > 0; }));
  uit::pump();
  // Records that at least one follower without a picture was met. Without it the loop would also
  // pass when every follower had one, having checked nothing.
  bool plain = false;
  for (long i = 0; i < r->myTableView()->numberOfRowsInSection(0); ++i) {
    auto* row = dynamic_cast<KQWFollowCell*>(r->myTableView()->cellForRowAtIndexPath({0, i}));
    ASSERT_TRUE(row);
    if (row->userImage->imageUrl().empty()) {
      plain = true;
      EXPECT_TRUE(row->userImage->image()) << row->lbUserName->text();
    }
  }
  EXPECT_TRUE(plain) << "the peer's followers include one without a picture";
  shot("user-relation-portraits.png");
}

// Checks the text on the screen first and then the coloured runs, on a relation built by hand
// whose title would be a broken pattern if it were read as a regular expression.
TEST_F(UserTest, FollowerLevelTextColoursDigitsAndNamesTakenLiterally) {
  auto r = show(scene<KQWRelationViewController>("RelationViewController"));
  ASSERT_TRUE(until([&] { return !r->lbTitle()->text().empty(); }));
  EXPECT_EQ(r->lbTitle()->text(), "青铜");
  EXPECT_EQ(r->lbText()->text(), "想要升级为黄金,需要拥有3个青铜 拥有5个白银 \r\n当前拥有青铜1/3人 拥有白银2/5人 ");
  EXPECT_EQ(r->lbFollowNum()->text(), "2人");
  shot("user-relation.png");

  FQRelation rel;
  rel.nextTitle = "B";
  auto cond = std::make_shared<FQCondition>();
  // "+" and "(" have a meaning in regular expressions, and the bracket is left open. The title
  // must be searched for character by character.
  cond->title = "a+(";
  cond->total = 3;
  cond->current = 1;
  rel.conditions = {cond};
  auto text = KQWRelationViewController::attributeString(rel);
  EXPECT_EQ(text.text, "想要升级为B,需要拥有3个a+( \r\n当前拥有a+(1/3人 ");
  // A set, because the order of the runs does not matter here and further runs may be present.
  // Positions count characters from 0, not UTF-8 bytes: the digit 3 is at 11 and the title at 13;
  // after a space, CR, LF and four more characters it comes again at 23.
  std::set<std::pair<size_t, size_t>> runs;
  for (const auto& run : text.runs) runs.insert({run.location, run.length});
  // "想要升级为" is 5 units: B at 5; "a+(" at 12 and 20 (case-insensitive, literal).
  EXPECT_TRUE(runs.count({5, 1}));
  EXPECT_TRUE(runs.count({13, 3}));
  EXPECT_TRUE(runs.count({23, 3}));
  EXPECT_TRUE(runs.count({11, 1}));  // the digit 3
  FQRelation empty;
  cond->title = "";
  empty.conditions = {cond};
  // An empty title can be found at every position with a length of 0. No such run may be produced,
  // and the search must still come to an end.
  for (const auto& run : KQWRelationViewController::attributeString(empty).runs) EXPECT_GT(run.length, 0u);
}

// The screen makes more than one request. A quick answer to one of them must not take away the
// progress display while the relation is still on its way.
TEST_F(UserTest, FollowersKeepTheProgressDisplayUntilTheRelationArrives) {
  peer().fault("FERNQUILL_HOST", "/app/appUserLevel/add", fqpeer::Fault::delay(300).once());
  auto r = show(scene<KQWRelationViewController>("RelationViewController"));
  ASSERT_TRUE(until([&] { return !peer().requests("FERNQUILL_HOST", "/app/appTaskV2/queryDetail").empty(); }));
  // 150 is half the delay of 300: time enough for the task detail to be answered, while the
  // relation is still held back.
  pf::RunLoop::main().runUntil([] { return false; }, 150);
  EXPECT_TRUE(ui::ProgressDisplay::isVisible());
  ASSERT_TRUE(until([&] { return !r->lbTitle()->text().empty(); }));
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
}

// A channel screen already lies below the followers. The button has to go back to that same
// object, as the pointer comparison shows, and not push another one.
TEST_F(UserTest, TheChannelButtonReturnsToTheChannelScreenBelow) {
  auto below = std::make_shared<KQWTaskBaseStepViewController>();
  show(below);
  auto r = show(scene<KQWRelationViewController>("RelationViewController"));
  ASSERT_TRUE(until([&] { return !r->btnMoreRelation()->isHidden() || !r->lbTitle()->text().empty(); }));
  r->toMoreRelation();
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), below.get());
}

// Rows are laid out on 320 points; on every phone their right column (the
// score, the follower count, the date) keeps to the row's right edge and the
// separator under a day spans the row.
TEST_F(UserTest, RowsKeepTheirRightColumnAtTheRightEdgeOnEveryWidth) {
  // Climbs from a view to the table cell that contains it and gives null for a view outside any
  // cell. The separator search below uses that null as its filter.
  auto cellOf = [](ui::View* v) {
    while (v && !dynamic_cast<ui::TableViewCell*>(v)) v = v->superview();
    return v;
  };
  // Measures how far a text ends from its cell's right edge. The lambda returns a value, so it
  // cannot use ASSERT; a missing cell is reported by EXPECT, and the -1 then fails the comparison
  // as well.
  auto gapOf = [&](const std::string& text, ui::View* root) {
    ui::View* label = uit::findByText(text, root);
    ui::View* cell = cellOf(label);
    EXPECT_TRUE(cell) << text;
    return cell ? apptest::rightGap(*label, *cell) : -1.0;
  };
  auto dao = KQWMessageDAO::sharedDAO();
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    // Lives for one pass of the loop, and the screens are built after it, so they are laid out at
    // this width.
    apptest::PhoneWidth phone(width, *window_);
    auto s = show(scene<KQWScoreViewController>("KQWScoreViewController"));
    ASSERT_TRUE(until([&] { return !s->taskKeyArray().empty(); }));
    uit::pump();
    EXPECT_DOUBLE_EQ(gapOf("+20", s->myTableView()), 10);
    s->changeShowType();
    ASSERT_TRUE(until([&] { return s->recordsOf("2014-05").count() == 4; }));
    uit::pump();
    EXPECT_DOUBLE_EQ(gapOf("+5", s->myTableView()), 10);
    // Separators have no text to search for; they are recognised as views of height 1 inside a
    // cell. The check that some were found keeps the loop below from passing on an empty list.
    auto lines = uit::findAll([&](ui::View& v) { return v.frame().height() == 1 && cellOf(&v); }, s->myTableView());
    ASSERT_FALSE(lines.empty());
    for (ui::View* line : lines) EXPECT_DOUBLE_EQ(line->frame().width(), cellOf(line)->frame().width());
    if (width == 414) shot("user-rows-month-414.png");
    auto detail = std::make_shared<KQWScoreDetailController>();
    detail->setSceneDic(pf::Value::dict({{"id", 101}, {"title", "门店调研"}}));
    show(detail);
    ASSERT_TRUE(until([&] { return detail->myTableView()->numberOfRowsInSection(0) == 2; }));
    uit::pump();
    EXPECT_DOUBLE_EQ(gapOf("+10", detail->myTableView()), 10);

    auto r = show(scene<KQWRelationViewController>("RelationViewController"));
    ASSERT_TRUE(until([&] { return r->myTableView()->numberOfRowsInSection(0) > 0; }));
    uit::pump();
    auto* follower = dynamic_cast<KQWFollowCell*>(r->myTableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(follower);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*follower->lbFollowNum, *follower), 20);

    // The store outlives the pass. Without this the notices of the previous width would still be
    // there, and the badge could show 2 before the new screen had its answer.
    for (const auto& m : dao->getAllMessage()) dao->delMessage(*m);
    auto settings = show(scene<KQWLogisticsViewController>("KQWLogisticsViewController"));
    ASSERT_TRUE(until([&] { return settings->noticeCountClone() == "2"; }));
    auto list = std::make_shared<KQWNoticesListViewController>();
    list->logViewController = settings;
    show(list);
    ASSERT_EQ(list->noticeData().size(), 2u);
    uit::pump();
    ui::View* row = list->noticeList()->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(row);
    // A notice is dated when it is stored, so the text to look for is worked out from the stored
    // date and is not a constant.
    ui::View* date = uit::findByText(NSDate_QW::toStandardYYYYMMDD(*list->noticeData()[0]->publishDate), row);
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*date, *row), 10);
    // Removes every screen pushed in this pass, so the next width starts again from the root.
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

// ---- Settings and notices

TEST_F(UserTest, SettingsSynchroniseNoticesSinceTheNewestStoredOne) {
  auto settings = show(scene<KQWLogisticsViewController>("KQWLogisticsViewController"));
  ASSERT_TRUE(until([&] { return settings->noticeCountClone() == "2"; }));
  // An empty store asks since 2013-11-01 00:00:00 local time.
  EXPECT_EQ(lastRequest("/app/appService/getAllNotice").paramOr("update_time"),
            std::to_string(long(*pf::text::parseDate("2013-11-01 00:00:00", "yyyy-MM-dd HH:mm:ss"))));
  EXPECT_FALSE(settings->noticeCount()->isHidden());
  auto dao = KQWMessageDAO::sharedDAO();
  EXPECT_EQ(dao->getAllMessage().size(), 2u);  // status 2 of an unknown id changes nothing
  shot("user-settings.png");

  // The list: icons by read state and link; an unread notice without link opens and is read.
  auto list = std::make_shared<KQWNoticesListViewController>();
  list->logViewController = settings;
  show(list);
  ASSERT_EQ(list->noticeData().size(), 2u);
  // Both notices are unread, so both icons are of the "new" kind, and the address alone decides
  // between the plain and the link one.
  for (const auto& n : list->noticeData())
    EXPECT_EQ(KQWNoticesListViewController::iconName(*n), n->url.empty() ? "notice_new" : "notice_link_new");
  shot("user-notices.png");
  // The order of the two notices is not assumed. This is the row of the one without a link, 0 or
  // 1, and 1 - plain is the row of the other.
  long plain = list->noticeData()[0]->url.empty() ? 0 : 1;
  // The one with a link opens its page in the system and is read, also
  // when opened a second time: its icon loses its dot, the badge its share.
  for (int twice = 0; twice < 2; ++twice) {
    list->tableView_didSelectRowAtIndexPath(*list->noticeList(), {0, 1 - plain});
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), peer().baseURL("FERNQUILL_HOST") + "/fernquill/n/activity");
    // Opening the link leaves the list in place: once the browser is closed, the top screen is
    // still the list and no detail screen was pushed.
    ASSERT_TRUE(uit::closeBrowser());
    EXPECT_EQ(nav_->topViewController(), list.get());
    EXPECT_EQ(KQWNoticesListViewController::iconName(*list->noticeData()[size_t(1 - plain)]), "notice_link");
    // Of two unread notices one is left. The second round finds the same one already read and must
    // leave the count at 1 and not lower it again.
    EXPECT_EQ(dao->getNewMessage().size(), 1u);
    EXPECT_EQ(settings->noticeCountClone(), "1");
  }
  list->tableView_didSelectRowAtIndexPath(*list->noticeList(), {0, plain});
  uit::pump();
  EXPECT_TRUE(dynamic_cast<KQWNoticeDetailViewController*>(nav_->topViewController()));
  EXPECT_TRUE(dao->getNewMessage().empty());
  // The other notice was read before, so this brings the count from 1 to 0, and a count of 0 hides
  // the badge instead of showing "0".
  EXPECT_EQ(settings->noticeCountClone(), "0");
  EXPECT_TRUE(settings->noticeCount()->isHidden());
  shot("user-notice-detail.png");
  // The settings shown again keep both read.
  nav_->popToViewController_animated(root_.get(), false);
  uit::pump();
  show(settings);
  // Runs the loop for the full 300 so that what this appearance sets off can finish. Notices that
  // come again unchanged must not turn unread.
  uit::pumpUntil([] { return false; }, 300);
  EXPECT_TRUE(dao->getNewMessage().empty());
  EXPECT_TRUE(settings->noticeCount()->isHidden());

  // Next time: asked since the newest; a changed read notice turns unread, status 2 deletes.
  nav_->popToViewController_animated(root_.get(), false);
  uit::pump();
  // Read before the screen appears. The synchronisation may change the store and with it the
  // newest time, and then the expected value would no longer be the one that was sent.
  const long since = KQWLogisticsViewController::syncSince();
  replace("/app/appService/getAllNotice", R"({"result":{"result":"Success","list":[{"id":1,"title":"欢迎","summary":"改","content":"","link":"","status":1},{"id":2,"status":2}]}})");
  show(settings);
  // Two notices were stored and status 2 removes the one with id 2, which leaves one.
  ASSERT_TRUE(until([&] { return dao->getAllMessage().size() == 1; }));
  EXPECT_EQ(lastRequest("/app/appService/getAllNotice").paramOr("update_time"), std::to_string(since));
  // The notice that is left had been read; its changed summary makes it count as unread again.
  EXPECT_EQ(dao->getNewMessage().size(), 1u);
}

// The notice list reads the store when it loads, and again as soon as the
// settings screen has stored what the service answered: also while it is
// covered, with no new appearance. Shown again without a new answer it keeps
// its rows.
TEST_F(UserTest, TheNoticeListShowsTheNoticesAsSoonAsTheSettingsStoreThem) {
  // This list is given no logViewController, so it cannot start a synchronisation by itself and
  // begins with its placeholder.
  auto list = show(std::make_shared<KQWNoticesListViewController>());
  EXPECT_TRUE(list->noticeData().empty());
  EXPECT_TRUE(uit::findByText("暂无通知", list->noticeList()));
  auto settings = show(scene<KQWLogisticsViewController>("KQWLogisticsViewController"));
  ASSERT_TRUE(until([&] { return settings->noticeCountClone() == "2"; }));
  // Checked as soon as the badge shows 2, while the settings still cover the list. The rows must
  // not wait for the list to appear again.
  EXPECT_EQ(list->noticeData().size(), 2u);
  EXPECT_EQ(list->noticeList()->numberOfRowsInSection(0), 2);
  nav_->popViewControllerAnimated(false);
  uit::pump();
  EXPECT_FALSE(uit::findByText("暂无通知", list->noticeList()));
  // A notice stored behind the screens' back is not read on appearing.
  FQMessage other;
  other.noticeId = 77;
  other.title = "另一条";
  other.type = 1;
  other.publishDate = pf::Date{pf::nowEpochSeconds()};
  // Written straight to the store, past the settings screen, so nothing tells the list about it.
  KQWMessageDAO::sharedDAO()->insertNewMessage(other);
  // Pushing and popping an empty screen makes the list disappear and appear again without any
  // synchronisation.
  nav_->pushViewController_animated(std::make_shared<ui::ViewController>(), false);
  uit::pump();
  nav_->popViewControllerAnimated(false);
  uit::pump();
  // The store now holds three notices, and the list still shows the two it read last.
  EXPECT_EQ(list->noticeData().size(), 2u);
}

// As a tab beside the settings the list has the settings screen bring the
// notices in whenever the tab is shown, before the settings were ever seen;
// a notice's date is the day it was stored.
TEST_F(UserTest, TheNoticesTabListsTheServicesNoticesOnFirstUse) {
  auto list = std::make_shared<KQWNoticesListViewController>();
  auto settings = scene<KQWLogisticsViewController>("KQWLogisticsViewController");
  // The list is given the same settings object that is the second tab. It needs it to fetch,
  // although that tab is not opened.
  list->logViewController = settings;
  auto tabs = std::make_shared<ui::TabBarController>();
  tabs->setViewControllers_animated({list, settings});
  show(tabs);
  ASSERT_TRUE(until([&] { return list->noticeData().size() == 2u; }));
  // The settings' view was not put in a window, so the notices came in through the list's own
  // appearance. The single request checked next shows that the two screens did not both ask.
  EXPECT_FALSE(settings->isViewLoaded() && settings->view()->window());
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appService/getAllNotice").size(), 1u);
  // The service's update times (2014) are not the dates shown: the day of
  // the synchronisation is.
  const std::string today = NSDate_QW::toStandardYYYYMMDD(pf::Date{pf::nowEpochSeconds()});
  // Both rows must show today's date and neither the service's 2014 one, so that an update time
  // used by mistake is noticed in either.
  ASSERT_EQ(list->noticeList()->numberOfRowsInSection(0), 2);
  for (long row = 0; row < 2; ++row) {
    ui::View* cell = list->noticeList()->cellForRowAtIndexPath({0, row});
    ASSERT_TRUE(cell);
    EXPECT_TRUE(uit::findByText(today, cell)) << row;
    EXPECT_FALSE(uit::findByText("2014-05-13", cell)) << row;
  }
  // The link notice opens its page in the system and is read.
  for (long row = 0; row < 2; ++row)
    if (!list->noticeData()[size_t(row)]->url.empty()) {
      const std::string link = list->noticeData()[size_t(row)]->url;
      list->tableView_didSelectRowAtIndexPath(*list->noticeList(), {0, row});
      EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), link);
      // Opening a notice sets its type to 0, which the list's own copy of the data must show
      // without a reload by the test.
      EXPECT_EQ(list->noticeData()[size_t(row)]->type, 0);
      uit::closeBrowser();
    }
}

TEST_F(UserTest, UpdateCheckComparesVersionsNumberByNumber) {
  auto settings = show(scene<KQWLogisticsViewController>("KQWLogisticsViewController"));
  // Replaces the store's answer for the lookups that follow; it is called again before each new
  // case.
  auto lookup = [](const std::string& body) {
    peer().fault("FQ_APP_STORE_LOOKUP_URL", "/lookup", fqpeer::Fault::replace(fqtest::Reply::json(body)));
  };
  // Versions are compared part by part as numbers: 1.10 is newer than 1.0.0, because the first
  // parts are equal and 10 is greater than 0.
  lookup(R"({"resultCount":1,"results":[{"version":"1.10","releaseNotes":"新功能"}]})");
  settings->checkNewVersion();
  ASSERT_TRUE(until([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "有新版本啦");
  EXPECT_EQ(uit::topAlert()->message, "新功能");
  auto* notes = dynamic_cast<ui::Label*>(uit::findByText("新功能"));
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->textAlignment(), ui::TextAlignment::left);  // the notes' lines left-aligned
  EXPECT_EQ(dynamic_cast<ui::Label*>(uit::findByText("有新版本啦"))->textAlignment(), ui::TextAlignment::center);
  shot("user-update-alert.png");
  ASSERT_TRUE(uit::answerAlert("升级吧"));
  EXPECT_EQ(ui::Application::sharedApplication().openedURLs().back(), pf::Settings::stringForKey("storePageUrl"));
  // An alert answered after its screen is gone reaches nothing.
  {
    // The alert is raised directly, without showing the screen, so this pointer is what the test
    // holds of it. After the reset the alert can still be answered, but the count of opened
    // addresses must not change.
    auto gone = std::make_shared<KQWLogisticsViewController>();
    gone->alertUpdate("新功能");
    const size_t opened = ui::Application::sharedApplication().openedURLs().size();
    gone.reset();
    ASSERT_TRUE(uit::answerAlert("升级吧"));
    EXPECT_EQ(ui::Application::sharedApplication().openedURLs().size(), opened);
  }
  // The same version as the running one is not an update and gets the alert that says so.
  lookup(R"({"resultCount":1,"results":[{"version":"1.0.0","releaseNotes":"x"}]})");
  settings->checkNewVersion();
  ASSERT_TRUE(until([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->message, "当前版本已经是最新版本，无需更新。");
  uit::answerAlert("确定");
  // Neither a newer version without notes nor an empty result list raises an alert; both just end
  // the check.
  for (const char* body : {R"({"resultCount":1,"results":[{"version":"2.0","releaseNotes":""}]})",
                           R"({"resultCount":0,"results":[]})"}) {
    lookup(body);
    // Shown by hand, so that its disappearance tells that the answer was handled. These cases have
    // no alert to wait for.
    ui::ProgressDisplay::showWithStatus("正在检查更新。。。");
    settings->checkNewVersion();
    ASSERT_TRUE(until([] { return !ui::ProgressDisplay::isVisible(); }));
    // An alert could still follow once the display has gone, so the loop runs a little longer
    // before its absence is checked.
    pf::RunLoop::main().runUntil([] { return false; }, 100);
    EXPECT_FALSE(uit::topAlert()) << body;
  }
}

TEST_F(UserTest, LogUploadReachesThePeerAndLogoutWithoutAccountShowsTheHint) {
  // The upload packs the log files, so logging is started and a line written first. The zip is
  // later searched for the trace file this creates.
  Env::sharedEnv()->initLog();
  LogHelper::log_as_fromTag("a line for the zip", LogHelper::kInfo, "UserTest");
  auto settings = show(scene<KQWLogisticsViewController>("KQWLogisticsViewController"));
  settings->tableView_didSelectRowAtIndexPath(*settings->tableView(), {1, 0});
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在提交...");
  // The answer only takes the progress display away: no result is shown.
  std::vector<std::string> statuses;
  // The condition also collects samples: each time it is evaluated it notes the status on display.
  // A message shown briefly before the end, such as a success text, would turn up in the list.
  ASSERT_TRUE(until([&] {
    if (ui::ProgressDisplay::isVisible()) statuses.push_back(ui::ProgressDisplay::status());
    return !peer().requests("FERNQUILL_HOST", "/fernquill/app/uploadLog").empty() && !ui::ProgressDisplay::isVisible();
  }));
  for (const std::string& shown : statuses) EXPECT_EQ(shown, "正在提交...");
  // A failed upload too.
  peer().fault("FERNQUILL_HOST", "/fernquill/app/uploadLog", fqpeer::Fault::refuse());
  settings->tableView_didSelectRowAtIndexPath(*settings->tableView(), {1, 0});
  statuses.clear();
  // The first upload is already on record, so the second wait needs a growing count; a non-empty
  // list would satisfy it at once.
  const size_t uploads = peer().requests("FERNQUILL_HOST", "/fernquill/app/uploadLog").size();
  ASSERT_TRUE(until([&] {
    if (ui::ProgressDisplay::isVisible()) statuses.push_back(ui::ProgressDisplay::status());
    return peer().requests("FERNQUILL_HOST", "/fernquill/app/uploadLog").size() > uploads &&
           !ui::ProgressDisplay::isVisible();
  }));
  for (const std::string& shown : statuses) EXPECT_EQ(shown, "正在提交...");
  peer().clearFaults();
  const std::string logs = peer().storeDir() + "/service/logs";
  ASSERT_TRUE(std::filesystem::exists(logs) && !std::filesystem::is_empty(logs));
  std::string zip;
  for (const auto& e : std::filesystem::directory_iterator(logs)) zip = e.path().string();
  std::ifstream in(zip, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A zip stores the names of its files uncompressed, so the start of the trace file's name can be
  // found in the raw bytes without unpacking.
  EXPECT_NE(bytes.find("trace-"), std::string::npos);  // the trace file is in the zip

  // With no login model there is no account to sign out, so confirming the sheet must end in the
  // hint.
  PEXOMainManager::sharedManager()->loginShareService()->removeCurrentLoginModel();
  settings->logout();
  ASSERT_TRUE(uit::answerSheet("退出"));
  uit::pump();
  EXPECT_EQ(PEXOHudHelper::getInstance()->showingCaption().value_or(""), "还没有登录~");

  // Signed out by the kit: back to the first screen, the push channel unbound.
  struct PushAnswers : KPushDelegate {
    std::vector<std::string> methods;
    void onMethod_response(const std::string& method, const pf::Value&) override { methods.push_back(method); }
  };
  // The test keeps its own pointer to the delegate, so it can read the methods that were reported
  // after the sign-out.
  auto answers = std::make_shared<PushAnswers>();
  KPush::setDelegate(answers);
  show(std::make_shared<KQWFeedbackViewController>());
  // A social account the person bound goes with them.
  Env::sharedEnv()->initSocailShare();
  auto weibo = std::make_shared<KSSocialUserInfo>();
  // A token with an hour to live counts as valid. The assertion below makes sure of it, since
  // otherwise the later checks for an invalid token would prove nothing.
  weibo->storeTokenInfo(pf::Value::dict({{"access_token", "t"}, {"session_key", "k"}, {"session_secret", "s"},
                                         {"name", "ann"}, {"expires_in", 3600}}));
  KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(weibo, "sinaweibo");
  ASSERT_TRUE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  // The kit's callback is called directly, so this part needs no signed-in account. The feedback
  // screen pushed above gives it something to leave.
  settings->pexoManager_didLogOut(*PEXOMainManager::sharedManager(), nullptr);
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_TRUE(until([&] { return answers->methods == std::vector<std::string>{"unbind"}; }));
  KPush::setDelegate({});
  EXPECT_FALSE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  auto kept = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
  // The entry may be missing or still exist without a name; either way nothing of the bound person
  // is left in memory.
  EXPECT_FALSE(kept && kept->userName);
  // Nor is it read back from the keychain by the next start.
  KSSocialUserVector::destroyUserVector();
  EXPECT_FALSE(KSSocialShareSDK_Internal::isAccessTokenValidWithShareType("sinaweibo"));
  EXPECT_FALSE(uit::topAlert());
  KSSocialShareSDK_Internal::setShareMenuPresenter(nullptr);
}

// ---- Feedback

// The bar's 提交: a 44 x 32 button, its title white on a clear ground
// (on the bar's light picture it reads poorly: the figure is printed).
TEST_F(UserTest, FeedbacksSubmitIsAWhiteTitleOnAClearButton) {
  nav_->navigationBar()->backgroundImage = KQWResourceImage("navi_background");
  auto f = show(std::make_shared<KQWFeedbackViewController>());
  auto item = f->navigationItem()->rightBarButtonItem();
  // The button is the item's custom view, and the cast that follows fails if the bar holds a plain
  // titled item.
  ASSERT_TRUE(item && item->customView);
  auto* submit = dynamic_cast<ui::Button*>(item->customView.get());
  ASSERT_TRUE(submit);
  EXPECT_EQ(submit->bounds().size, (ui::Size{44, 32}));
  EXPECT_EQ(submit->titleForState(ui::ControlStateNormal), "提交");
  EXPECT_EQ(submit->titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
  ASSERT_TRUE(submit->backgroundColor());
  // The colour is set and fully transparent, which differs from having no background colour; the
  // line above rules that out.
  EXPECT_EQ(submit->backgroundColor()->a, 0);
  // The contrast is measured and printed but not asserted, so a change in it does not fail the
  // test.
  const double ratio = apptest::barItemContrast(*item->customView, *nav_->navigationBar());
  std::printf("feedback 提交 against the bar: %.2f:1\n", ratio);
}

TEST_F(UserTest, FeedbackSendsUpTo200CharactersAndKeepsTheTextAfterAFailure) {
  auto f = show(std::make_shared<KQWFeedbackViewController>());
  shot("user-feedback.png");
  EXPECT_EQ(f->content()->text(), KQWFeedbackViewController::kPlaceholder);
  ASSERT_TRUE(uit::tap(*f->content()));  // the first editing empties the prompt
  EXPECT_EQ(f->content()->text(), "");
  EXPECT_TRUE(f->content()->isFirstResponder());
  uit::tapAt(*window_, {160, 450});  // beside the text
  EXPECT_FALSE(f->content()->isFirstResponder());
  // Set by code and not by typing, the prompt's own words still count as no feedback and are
  // refused.
  f->content()->setText(KQWFeedbackViewController::kPlaceholder);
  f->submit();  // the placeholder
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "提交失败");
  uit::answerAlert("好的");
  EXPECT_EQ(nav_->topViewController(), f.get());
  std::string text;
  // The character takes three bytes in UTF-8, so 201 of them make 603 bytes. Cutting 3 bytes
  // further down removes exactly one and leaves 200, the longest text accepted: the limit counts
  // characters, not bytes.
  for (int i = 0; i < 201; ++i) text += "字";
  f->content()->setText(text);
  f->submit();
  ASSERT_TRUE(uit::topAlert());
  uit::answerAlert("好的");
  // Both refusals happened on the device, so no request has been sent up to here.
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appFeedback/add").empty());
  text.resize(text.size() - 3);
  f->content()->setText(text);
  replace("/app/appFeedback/add", R"({"result":{"result":"Fail","errMsg":"x"}})");
  f->submit();
  ASSERT_TRUE(until([] { return ui::ProgressDisplay::status() == "提交失败"; }));
  EXPECT_EQ(f->content()->text(), text);
  // Takes away the failing answer. The same text is then sent again without being retyped, which
  // works because the failure left it in the field.
  peer().clearFaults();
  f->submit();
  ASSERT_TRUE(until([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "反馈成功");
  EXPECT_EQ(lastRequest("/app/appFeedback/add").paramOr("content"), text);
  uit::answerAlert("OK");
  uit::pump();
  // The screen closes after a success, once the alert was answered; after the refusals above it
  // stayed on top.
  EXPECT_NE(nav_->topViewController(), f.get());
}

// The prompt is the field's first text: sent untouched it is refused; the
// first editing empties the field, later ones keep what it holds; typed text
// is sent alone.
TEST_F(UserTest, FeedbackPromptIsTheFirstTextAndTheFirstEditingEmptiesIt) {
  auto f = show(std::make_shared<KQWFeedbackViewController>());
  EXPECT_EQ(f->content()->text(), KQWFeedbackViewController::kPlaceholder);
  // The tag tells whether the prompt is still untouched: 0 until the first editing, 1 afterwards.
  // This is what lets later editing keep the text.
  EXPECT_EQ(f->content()->tag(), 0);
  // The darkest pixel is compared because the text property alone would not show that anything was
  // drawn. The prompt just has to be darker than 235, while typed text must get below 80.
  EXPECT_LT(apptest::darkestInside(*f->content()), 235);  // the prompt is drawn
  f->submit();
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "提交失败");
  EXPECT_EQ(uit::topAlert()->message, "您的反馈字数需要大于0小于200，谢谢配合");
  uit::answerAlert("好的");
  EXPECT_EQ(nav_->topViewController(), f.get());
  EXPECT_TRUE(peer().requests("FERNQUILL_HOST", "/app/appFeedback/add").empty());
  EXPECT_EQ(f->content()->text(), KQWFeedbackViewController::kPlaceholder);
  // Taken before the keyboard comes up. A view moved to make room for it would differ from this
  // frame.
  const ui::Rect rest = f->view()->frame();
  {
    apptest::KeyboardHeight height(216);  // the field is above the keyboard: nothing moves
    ASSERT_TRUE(uit::typeText(*f->content(), "很好用"));
    uit::pump();
    EXPECT_EQ(f->view()->frame(), rest);
  }
  EXPECT_EQ(f->content()->text(), "很好用");
  EXPECT_EQ(f->content()->tag(), 1);
  EXPECT_LT(apptest::darkestInside(*f->content()), 80);
  shot("user-feedback-typed.png");
  // Editing again keeps the text.
  uit::tapAt(*window_, {160, 450});
  // The field must have lost the focus, or the next tap would continue the old editing instead of
  // starting a second one.
  ASSERT_FALSE(f->content()->isFirstResponder());
  ASSERT_TRUE(uit::tap(*f->content()));
  EXPECT_EQ(f->content()->text(), "很好用");
  f->submit();
  ASSERT_TRUE(until([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "反馈成功");
  EXPECT_EQ(lastRequest("/app/appFeedback/add").paramOr("content"), "很好用");
  uit::answerAlert("OK");
  uit::pump();
}

// ---- About

TEST_F(UserTest, AboutSwitchFlipsRevertOnTheTenthTapHoweverSlow) {
  // Time is moved by hand, so the long pauses between taps further down take no real time.
  auto clock = manualClock();
  int ended = 0;
  // The terminator is shared by all About screens and is called when the switch flips. A counter
  // takes its place so that the test process goes on, and the saved one is put back at the end.
  auto saved = KQWAboutViewController::terminator();
  KQWAboutViewController::terminator() = [&] { ++ended; };
  // Starts without a stored value, which counts as off, so the first switch has to write 1.
  defaults()->removeObjectForKey("revert");
  auto a = show(std::make_shared<KQWAboutViewController>());
  EXPECT_TRUE(uit::findByText("fernquill 1.0.0 内测版", a->introductionView().get()));
  // The switch: a clear 180 x 40 button over the contact block's top-left corner.
  ASSERT_TRUE(a->contactView());
  auto* secret = uit::findFirst<ui::Button>(a->contactView().get());
  ASSERT_TRUE(secret);
  EXPECT_EQ(secret->frame(), (ui::Rect(0, 0, 180, 40)));
  shot("user-about.png");
  // Nine taps must leave no trace: the terminator is not called and no value is stored. The tenth
  // does both.
  for (int i = 0; i < 9; ++i) a->singleTap();
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(defaults()->objectForKey("revert"));
  a->singleTap();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(defaults()->objectForKey("revert").intValue(), 1);
  // A new screen counts from zero, so it needs ten taps of its own. They turn the stored 1 back to
  // 0 and call the terminator a second time.
  auto b = show(std::make_shared<KQWAboutViewController>());
  for (int i = 0; i < 10; ++i) b->singleTap();
  EXPECT_EQ(defaults()->objectForKey("revert").intValue(), 0);
  EXPECT_EQ(ended, 2);
  // Pauses do not start the count anew; every tap after the tenth switches too.
  auto slow = show(std::make_shared<KQWAboutViewController>());
  // The pauses add up to 9 x 5000 ms, 45 seconds. The tenth tap still switches, so the count
  // depends on the number of taps and not on their speed.
  for (int i = 0; i < 9; ++i) {
    slow->singleTap();
    clock->advanceMs(5000);
  }
  EXPECT_EQ(ended, 2);
  slow->singleTap();
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(defaults()->objectForKey("revert").intValue(), 1);
  // The eleventh tap switches again without ten new ones: the value goes from 1 back to 0, and the
  // fourth call is counted.
  slow->singleTap();
  EXPECT_EQ(ended, 4);
  EXPECT_EQ(defaults()->objectForKey("revert").intValue(), 0);
  // Both the terminator and the stored value outlast the test, so they are put back here for
  // whatever runs next.
  KQWAboutViewController::terminator() = saved;
  defaults()->removeObjectForKey("revert");
}

}  // namespace
}  // namespace screenstest
