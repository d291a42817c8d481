// The task centre's marking tab and the marking task detail on the peer's
// marking module.
#include "lists_test_support.h"
#include "tests/app/support/phone_width.h"

#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "platform/ui/application.h"
#include "platform/ui/storyboard.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

// Opens the screens the way a user does, from the centre through its marking tab to a task's row,
// so each detail test also depends on the marking list having loaded.
class MarkDetailTest : public ListScreenTest {
 protected:
  void TearDown() override {
    // The builder is global, and one test installs a lambda that refers to its own locals.
    // Clearing it here keeps a later test from calling into variables that are gone.
    KQWSetMarkTaskScreenBuilder(nullptr);
    ListScreenTest::TearDown();
  }
  std::shared_ptr<KQWTaskCenterViewController> openMarkTab() {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
        board->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
    show(centre);
    // The marking list loads with the centre, before its tab is chosen. Waiting here means that
    // the rows exist when the tab is shown.
    EXPECT_TRUE(uit::pumpUntil([&] { return !centre->markTaskList.empty(); }));
    uit::tap(*centre->rtBtn);
    uit::pump();
    return centre;
  }
  std::shared_ptr<KQWTaskDetailViewController> openDetail(int32_t markId) {
    auto centre = openMarkTab();
    // The row is looked up by id, so the tests do not rely on the order of the peer's list. An id
    // that is not listed taps nothing; the cast below then gives null, which is why callers assert
    // on the result.
    for (size_t i = 0; i < centre->markTaskList.size(); ++i)
      if (centre->markTaskList[i]->markId == markId) uit::tapRow(*centre->markTaskTableView, {0, long(i)});
    uit::pump();
    auto detail = std::dynamic_pointer_cast<KQWTaskDetailViewController>(nav_->viewControllers().back());
    EXPECT_TRUE(detail);
    if (detail) {
      // The spinner stops once the detail's answer has been handled; labels read earlier could
      // still lack their texts.
      EXPECT_TRUE(uit::pumpUntil([&] { return !detail->activity->isAnimating(); }));
    }
    return detail;
  }
  std::vector<std::map<std::string, std::string>> markRequests(const std::string& path) {
    std::vector<std::map<std::string, std::string>> out;
    for (const auto& r : peer().requests("FERNQUILL_MARK_HOST", path)) {
      auto q = queryOf(r);
      fqpeer::Request req("FERNQUILL_MARK_HOST", r);
      // Query and request parameters end up in one map, so a test need not know which way a field
      // was sent. On a shared name the request's parameter replaces the query's value.
      for (const auto& [k, v] : req.params()) q[k] = v;
      out.push_back(q);
    }
    return out;
  }
};

TEST_F(MarkDetailTest, TheMarkingTabListsTasksWithTheirRows) {
  // The demo account, which has answered pages of 双页问卷 (joined).
  pf::UserDefaults::standard()->setObject_forKey(Value("10001"), "wendrel_uid");
  auto centre = openMarkTab();
  EXPECT_EQ(centre->viewType, 1);
  EXPECT_FALSE(centre->markView->isHidden());
  EXPECT_TRUE(centre->sceneView->isHidden());
  EXPECT_EQ(centre->markTaskTableView->numberOfRowsInSection(0), long(centre->markTaskList.size()));  // under 20: no more row
  auto* cell = dynamic_cast<KQWSceneListTableViewCell*>(centre->markTaskTableView->cellForRowAtIndexPath({0, 3}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabelView->text(), centre->markTaskList[3]->proName);
  EXPECT_EQ(cell->descriptionLabelView->text(), "已参与");
  EXPECT_EQ(cell->awardTypeLabelView->text(), "礼券");
  shot("centre-marking.png");
  // A failed marking list reloads when the tab shows again.
  peer().fault("FERNQUILL_MARK_HOST", "/mark/app/getList",
               fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"忙"}})")).once());
  // The pull-to-refresh callback is called directly. The fault above serves one answer only, so
  // this refresh fails and the next request succeeds.
  centre->refreshTableHeaderDidTriggerRefresh(*centre->_refreshMarkTableView);
  ASSERT_TRUE(uit::pumpUntil([&] { return centre->isLoadFailedMark; }));
  EXPECT_FALSE(centre->_reloadingMark);
  // Counted after the failure, so that one request more can only come from the reappearing view.
  const size_t before = peer().requests("FERNQUILL_MARK_HOST", "/mark/app/getList").size();
  centre->viewWillAppear(false);
  ASSERT_TRUE(peer().waitFor("FERNQUILL_MARK_HOST", "/mark/app/getList", before + 1));
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->isLoadFailedMark; }));
}

TEST_F(MarkDetailTest, DetailRanksAndEntering) {
  // The demo account's counts: 5 of the task's 9 pages done before.
  pf::UserDefaults::standard()->setObject_forKey(Value("10001"), "wendrel_uid");
  auto detail = openDetail(31);
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->labelMarkName->text(), "门店巡检问卷");
  // Both numbers are in units of 3 pages, rounded down: 9 pages give 9 / 3 = 3, and 5 pages done
  // give 5 / 3 = 1.
  EXPECT_EQ(detail->labelPageCount->text(), "总题量:3  已完成:1");  // the detail's reply, ASCII colons
  EXPECT_EQ(detail->navigationItem()->title(), "任务详情");
  EXPECT_EQ(detail->btnTaskDetail->tag(), 10);
  shot("mark-detail.png");
  uit::tap(*detail->btnTaskRankList);
  ASSERT_TRUE(uit::pumpUntil([&] { return detail->taskRankList.size() == 3; }));
  // Four rows of 40: the heading row and the three ranks.
  EXPECT_EQ(detail->taskRankListTableView->frame().height(), 160);
  EXPECT_TRUE(detail->webViewTaskDescription->isHidden());
  // Row 0 is the heading, so the first rank is in row 1.
  auto* row = detail->taskRankListTableView->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(row);
  EXPECT_EQ(uit::textOf(*row->contentView()->viewWithTag(2)), "小周");
  EXPECT_EQ(uit::textOf(*row->contentView()->viewWithTag(3)), "10");  // 30 pages in units of 3
  auto* head = detail->taskRankListTableView->cellForRowAtIndexPath({0, 0});
  EXPECT_EQ(uit::textOf(*head->contentView()->viewWithTag(1)), "排名");
  shot("mark-detail-ranks.png");
  uit::tap(*detail->btnTaskRankList);
  ASSERT_TRUE(peer().waitFor("FERNQUILL_MARK_HOST", "/mark/app/RankList", 2));  // again on every tap
  // Enter without a marking screen: the alert.
  pf::UserDefaults::standard()->removeObjectForKey("wendrel_uid");
  uit::tap(*detail->doBtn);
  // Checked before anything is pumped: the tap itself must disable the button, so that a second
  // tap cannot send another enter while the first is unanswered.
  EXPECT_FALSE(detail->doBtn->isEnabled());
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "出现错误");
  uit::answerAlert("确定");
  auto enter = markRequests("/mark/app/enter");
  // Exactly one enter was sent, and it was sent even though no marking screen is installed: the
  // missing builder only matters once the answer is in.
  ASSERT_EQ(enter.size(), 1u);
  EXPECT_EQ(enter[0]["debug"], "1");
  EXPECT_EQ(enter[0]["mark_id"], "31");
  EXPECT_EQ(enter[0]["wendrel_uid"], "");  // no stored user: an empty text
  // With the marking screens installed the task's screen is pushed.
  auto screen = std::make_shared<ui::ViewController>();
  std::shared_ptr<CMarkTask> entered;
  // Must be installed before the next tap, since without a builder a successful enter ends in the
  // alert above. The lambda keeps the task it is given, so the test can check which one was
  // entered.
  KQWSetMarkTaskScreenBuilder([&](const std::shared_ptr<CMarkTask>& t) {
    entered = t;
    return screen;
  });
  // The alert did not take the detail off the stack, so its appearance is triggered by hand; after
  // it the button has to be ready for another enter.
  detail->viewWillAppear(false);
  EXPECT_TRUE(detail->doBtn->isEnabled());
  uit::tap(*detail->doBtn);
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->viewControllers().back() == screen; }));
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->markId, 31);
  // Leaving drops the ranks.
  EXPECT_TRUE(detail->taskRankList.empty());
}

// On every phone width the rank table keeps its frame (10, 165, 300) and
// grows 40 a row; the selected tab takes the accent colour, the other grey.
TEST_F(MarkDetailTest, TheRankTableKeepsItsFrameAndTheTabsTheirTints) {
  pf::UserDefaults::standard()->setObject_forKey(Value("10001"), "wendrel_uid");
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    // Set up before the screens are opened, so that they are laid out at this width from the
    // start.
    apptest::PhoneWidth phone(width, *window_);
    auto detail = openDetail(31);
    ASSERT_TRUE(detail);
    // A freshly opened detail has the description tab selected; the tap on the rank tab further
    // down must swap the two colours.
    EXPECT_EQ(detail->btnTaskDetail->titleColorForState(ui::ControlStateNormal), ui::Color::rgb255(233, 128, 23));
    EXPECT_EQ(detail->btnTaskRankList->titleColorForState(ui::ControlStateNormal), ui::Color::gray());
    // The name and the reward lie below the navigation bar.
    for (ui::View* l : {static_cast<ui::View*>(detail->labelMarkName.get()), static_cast<ui::View*>(detail->labelTaskTips.get())})
      EXPECT_GE(l->convertRect_toView(l->bounds(), nullptr).minY(), detail->topLayoutGuideLength());
    // The half is an integer division, so an odd width loses its half point: 375 would give 187
    // for both the left edge and the width.
    EXPECT_EQ(detail->btnTaskRankList->frame(), ui::Rect(int(width) / 2, 120, int(width) / 2, 40));
    uit::tap(*detail->btnTaskRankList);
    ASSERT_TRUE(uit::pumpUntil([&] { return detail->taskRankList.size() == 3; }));
    EXPECT_EQ(detail->taskRankListTableView->frame(), ui::Rect(10, 165, 300, 160));
    EXPECT_EQ(detail->btnTaskDetail->titleColorForState(ui::ControlStateNormal), ui::Color::gray());
    EXPECT_EQ(detail->btnTaskRankList->titleColorForState(ui::ControlStateNormal), ui::Color::rgb255(233, 128, 23));
    // Back to the root, so that the next width builds a new centre and a new detail rather than
    // reusing views laid out for this one.
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

TEST_F(MarkDetailTest, ARefusedEnterShowsTheServersLog) {
  // No user is stored in this test, and the peer refuses the enter for this task.
  auto detail = openDetail(32);
  ASSERT_TRUE(detail);
  uit::tap(*detail->doBtn);
  ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }));
  EXPECT_EQ(uit::topAlert()->title, "系统提示");
  EXPECT_EQ(uit::topAlert()->message, "您不是该任务的测试人员");
  // After a refusal the button is enabled again without the view reappearing, unlike the path
  // above, where the test calls viewWillAppear first. The user can retry at once.
  EXPECT_TRUE(detail->doBtn->isEnabled());
  EXPECT_EQ(nav_->viewControllers().back(), detail);
}

TEST_F(MarkDetailTest, ZeroUnitPagesCountNothingAndLinksOpenOutside) {
  auto detail = openDetail(22);
  ASSERT_TRUE(detail);
  uit::tap(*detail->btnTaskRankList);
  ASSERT_TRUE(uit::pumpUntil([&] { return !detail->taskRankList.empty(); }));
  auto* row = detail->taskRankListTableView->cellForRowAtIndexPath({0, 1});
  ASSERT_TRUE(row);
  // This task's unit is zero pages, so the count cannot be found by dividing; the row has to show
  // 0 instead.
  EXPECT_EQ(uit::textOf(*row->contentView()->viewWithTag(3)), "0");
  auto& app = ui::Application::sharedApplication();
  // The application object is shared and may already hold opened addresses, so only the increase
  // is compared.
  const size_t opened = app.openedURLs().size();
  // False keeps the page out of the web view; the clicked address is handed to the application
  // instead, which the count below confirms.
  EXPECT_FALSE(detail->webView_shouldStartLoadWithRequest_navigationType(
      *detail->webViewTaskDescription, platform::network::URLRequest("https://example.test/guide"),
      ui::WebViewNavigationType::linkClicked));
  EXPECT_EQ(app.openedURLs().size(), opened + 1);
  // A click alone is not enough to leave the app: about:blank still loads in place.
  EXPECT_TRUE(detail->webView_shouldStartLoadWithRequest_navigationType(
      *detail->webViewTaskDescription, platform::network::URLRequest("about:blank"),
      ui::WebViewNavigationType::linkClicked));
  // The same host as the clicked link, but not a click: loads the page starts itself, such as
  // frames, stay inside the web view.
  EXPECT_TRUE(detail->webView_shouldStartLoadWithRequest_navigationType(
      *detail->webViewTaskDescription, platform::network::URLRequest("https://example.test/frame"),
      ui::WebViewNavigationType::other));
  // A failed detail says so in the description.
  detail->completeMarkWithState_andData(1, std::any());
  // The completion was called with state 1 and an empty std::any, so the failure path has to set
  // this text without a reply to read.
  EXPECT_EQ(detail->taskInfo->description, "加载失败");
}

}  // namespace
