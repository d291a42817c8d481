// Bottom controls of pushed screens lie inside the laid-out view: under the
// application's opaque navigation bar a pushed screen is 64 points shorter
// than the screen its view was made with.
#include "lists_test_support.h"

#include "app/ViewControllers/TaskViewController/kqw_mark_detail.h"
#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "platform/ui/storyboard.h"
#include "tests/app/support/bar_contrast.h"
#include "tests/app/support/phone_width.h"

namespace {

using namespace liststest;

// Whole in the window, and the window's hit-testing finds it at its centre.
::testing::AssertionResult reachable(ui::View& v) {
  // A view outside a window has no place to be touched, and there would be nothing to run the hit
  // test on, so this case is settled first.
  ui::Window* w = v.window();
  if (!w) return ::testing::AssertionFailure() << "not in a window";
  // Pending layout is carried out before any frame is read; otherwise the view might be judged by
  // the position it was made with.
  w->layoutIfNeeded();
  const ui::Rect r = v.convertRect_toView(v.bounds(), nullptr);
  // The intersection equals the rectangle only if no part is cut off. A button at y = 460 with
  // height 44 in a window 480 high keeps 20 points, so it fails; one ending exactly at 480 passes.
  if (r.intersection(w->bounds()) != r)
    return ::testing::AssertionFailure() << toString(r) << " leaves the window " << toString(w->bounds());
  ui::View* hit = w->hitTest_withEvent(ui::Point{r.midX(), r.midY()}, nullptr);
  // A touch may land on a label inside the button, so descendants count as the view itself.
  // Anything else means that something lies over its centre.
  if (!hit || !hit->isDescendantOfView(&v)) return ::testing::AssertionFailure() << "another view takes the touch";
  return ::testing::AssertionSuccess();
}

class LayoutTest : public ListScreenTest {
 protected:
  void SetUp() override {
    ListScreenTest::SetUp();
    nav_->navigationBar()->translucent = false;  // as the application's
    uit::pump();
  }
  void TearDown() override {
    // The builder is set for the whole program, and a test's builder refers to that test's local
    // variables. It has to be cleared before the next test runs.
    KQWSetMarkTaskScreenBuilder(nullptr);
    ListScreenTest::TearDown();
  }
  // Makes the centre from the storyboard and waits until its scenes have arrived, so that callers
  // can tap rows at once. The result is null if the storyboard gives another class.
  std::shared_ptr<KQWTaskCenterViewController> openCentre() {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
        board->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
    EXPECT_TRUE(centre);
    if (!centre) return nullptr;
    show(centre);
    EXPECT_TRUE(uit::pumpUntil([&] { return !centre->sceneList.empty(); }));
    return centre;
  }
  // The layout pass comes first so that the row exists with its final frame. The result is null
  // for an empty table or another cell class.
  template <class Cell>
  static Cell* firstRow(ui::TableView& table) {
    table.layoutIfNeeded();
    return dynamic_cast<Cell*>(table.cellForRowAtIndexPath({0, 0}));
  }
  // A draft with one remark of the first task of scene 31.
  void saveDraftOfTheFirstStoreTask() {
    // The asserts in here leave just this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE so
    // that a test does not go on without its draft.
    auto tm = BizFacade::sharedBizFacade()->taskManager();
    auto r = std::make_shared<Recorder>();
    tm->getTaskInfoWithDelegate_andSceneId(r, 31);
    ASSERT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
    // The recorder keeps an answer as std::any, so the type named here must match the stored one
    // exactly; any other makes the cast throw.
    auto infos = std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second);
    ASSERT_FALSE(infos.empty());
    auto draft = FQTask::buildTaskWithTaskId_andUserIputList(
        0, {FQUserInput::buildUserInputWithType_andDetail(FQInputKindRemark, "门头完好")});
    tm->saveTask_andTaskInfoId(*draft, infos.front()->mid);
  }
};

TEST_F(LayoutTest, StartOnTheMarkingDetailIsReachedAndTapped) {
  auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
  auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
      board->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
  show(centre);
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->markTaskList.empty(); }));
  uit::tap(*centre->rtBtn);
  uit::pump();
  // Rows follow the order of the array, so the array index is the row. The task is found by its
  // id, not by an assumed place; if it is absent nothing is pushed and the cast below yields null.
  for (size_t i = 0; i < centre->markTaskList.size(); ++i)
    if (centre->markTaskList[i]->markId == 31) uit::tapRow(*centre->markTaskTableView, {0, long(i)});
  uit::pump();
  auto detail = std::dynamic_pointer_cast<KQWTaskDetailViewController>(nav_->viewControllers().back());
  ASSERT_TRUE(detail);
  // The button and the guide are measured only once loading is over.
  ASSERT_TRUE(uit::pumpUntil([&] { return !detail->activity->isAnimating(); }));
  auto screen = std::make_shared<ui::ViewController>();
  // An empty controller stands in for the answering screen, so the push can be recognised by
  // comparing pointers.
  KQWSetMarkTaskScreenBuilder([&](const std::shared_ptr<CMarkTask>&) { return screen; });
  ASSERT_TRUE(reachable(*detail->doBtn));
  const ui::Rect web = detail->webViewTaskDescription->frame();
  EXPECT_LE(web.origin.y + web.height(), detail->doBtn->frame().origin.y);  // the guide ends above it
  const ui::Rect button = detail->doBtn->frame();
  const double width = detail->view()->bounds().width();
  EXPECT_DOUBLE_EQ(button.midX(), width / 2);  // centred, 10 points in from either side
  // On a 320-point view the button is 300 wide with its middle at 160, so it runs from 10 to 310.
  EXPECT_DOUBLE_EQ(button.width(), width - 20);
  shot("layout-mark-detail.png");
  EXPECT_TRUE(uit::tapText("开始答题"));
  ASSERT_TRUE(uit::pumpUntil([&] { return nav_->viewControllers().back() == screen; }));
}

TEST_F(LayoutTest, SubmitAllOnThePendingListIsReachedAndTapped) {
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  ASSERT_NO_FATAL_FAILURE(saveDraftOfTheFirstStoreTask());
  auto pending = show(std::make_shared<KQWPendingTaskViewController>());
  ASSERT_EQ(pending->mainTableView->numberOfRowsInSection(0), 1);
  ASSERT_TRUE(reachable(*pending->submitAllButton));
  const ui::Rect table = pending->mainTableView->frame();
  // The table has to end where the button begins or above it, or the button would cover the last
  // row.
  EXPECT_LE(table.origin.y + table.height(), pending->submitAllButton->frame().origin.y);
  shot("layout-pending.png");
  // Taken before the tap, so the check is for one more request, whatever was recorded earlier.
  const size_t before = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit").size();
  EXPECT_TRUE(uit::tapText("全部提交"));
  // A draft leaves the list once it has been handed in, so an empty list marks the end of the
  // submission.
  ASSERT_TRUE(uit::pumpUntil([&] { return tm->getDraftTaskList().empty(); }));
  EXPECT_EQ(peer().requests("FERNQUILL_HOST", "/app/appTaskV2/submit").size(), before + 1);
}

TEST_F(LayoutTest, VoteOnTheChoiceDetailIsReached) {
  auto r = std::make_shared<Recorder>();
  BizFacade::sharedBizFacade()->taskManager()->getTaskInfoWithDelegate_andSceneId(r, 35);
  ASSERT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
  std::shared_ptr<FQTaskInfo> info;
  for (const auto& i : std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second))
    if (i->serverId == 351) info = i;
  ASSERT_TRUE(info);
  auto list = std::dynamic_pointer_cast<KQWTaskVoteViewController>(KQWTaskBaseStepViewController::buildView(info));
  ASSERT_TRUE(list);
  show(list);
  ASSERT_TRUE(uit::pumpUntil([&] { return !list->rawVoteChoiceArray.empty(); }));
  // The table's own frame is relative to its parent. Converted to the window it includes the
  // navigation bar's offset, which is what would push its end past the bottom.
  const ui::Rect table = list->myTableView->convertRect_toView(list->myTableView->bounds(), nullptr);
  EXPECT_LE(table.origin.y + table.height(), window_->bounds().height());  // the last rows can be scrolled to
  uit::tapRow(*list->myTableView, {0, 0});
  uit::pump();
  auto detail = std::dynamic_pointer_cast<KQWVoteDetailController>(nav_->viewControllers().back());
  ASSERT_TRUE(detail);
  ui::View* vote = uit::findByText("投票", detail->view().get());
  ASSERT_TRUE(vote);
  EXPECT_TRUE(reachable(*vote));
}

// The saved draft's 提交 stands out from the bar's light picture and hands
// the draft in.
TEST_F(LayoutTest, TheDraftsSubmitStandsOutFromTheBar) {
  // The picture is set before the screen is shown, because the contrast is measured against what
  // the bar actually draws.
  nav_->navigationBar()->backgroundImage = KQWResourceImage("navi_background");
  auto tm = BizFacade::sharedBizFacade()->taskManager();
  ASSERT_NO_FATAL_FAILURE(saveDraftOfTheFirstStoreTask());
  auto saved = tm->getDraftTaskList();
  ASSERT_EQ(saved.size(), 1u);
  // False asks for the detail that can still be changed; its right bar item is the one examined
  // here.
  auto detail = KQWTaskBaseDetailViewController::buildView_andReadonly(saved.front(), false);
  ASSERT_TRUE(detail);
  show(detail);
  auto item = detail->navigationItem()->rightBarButtonItem();
  ASSERT_TRUE(item && item->customView);
  const double ratio = apptest::barItemContrast(*item->customView, *nav_->navigationBar());
  // The measured value is printed on a pass too, so a slow drift towards the limit can be seen in
  // the log.
  std::printf("draft 提交 against the bar: %.2f:1\n", ratio);
  EXPECT_GE(ratio, 3.0);
  shot("layout-draft-bar.png");
}

// Rows are laid out on 320 points; on every phone their right column (the
// award, the time, the vote) keeps to the row's right edge and the texts
// take the width between.
TEST_F(LayoutTest, RowsKeepTheirRightColumnAtTheRightEdgeOnEveryWidth) {
  ASSERT_NO_FATAL_FAILURE(saveDraftOfTheFirstStoreTask());
  // Fetched once for the whole test; the vote screen is built anew from it at each width.
  auto vote = taskOfScene(35, 351);
  ASSERT_TRUE(vote);
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    // Comes before any screen of this round is opened, so that all of them are laid out at this
    // width.
    apptest::PhoneWidth phone(width, *window_);
    auto centre = openCentre();
    ASSERT_TRUE(centre);
    auto* scene = firstRow<KQWSceneListTableViewCell>(*centre->taskListTableView);
    ASSERT_TRUE(scene);
    EXPECT_DOUBLE_EQ(scene->frame().width(), width);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*scene->awardNumberLabelView, *scene), 10);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*scene->awardTypeLabelView, *scene), 10);
    // On a 414-point row the title ends at 334 and the award at 404; on 320 points these are 240
    // and 310. The gaps stay the same and the title takes up the extra width.
    EXPECT_DOUBLE_EQ(apptest::rightGap(*scene->titleLabelView, *scene), 80);  // up to the award
    if (width == 414) shot("layout-rows-centre-414.png");

    for (size_t i = 0; i < centre->sceneList.size(); ++i)
      if (centre->sceneList[i]->serverId == 31) uit::tapRow(*centre->taskListTableView, {0, long(i)});
    uit::pump();
    // The pop depends on what is on top: on later rounds the help no longer comes, and an
    // unconditional pop would remove the list itself.
    if (std::dynamic_pointer_cast<KQWBaseHelpViewController>(nav_->viewControllers().back()))
      nav_->popViewControllerAnimated(false);  // the scene's help on the first visit
    uit::pump();
    auto list = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(nav_->viewControllers().back());
    ASSERT_TRUE(list);
    ASSERT_TRUE(uit::pumpUntil([&] { return !list->activityList.empty(); }));
    auto* task = firstRow<KQWTaskListTableViewCell>(*list->taskListTableView);
    ASSERT_TRUE(task);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*task->awardNumberLabelView, *task), 10);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*task->titleLabelView, *task), 84);

    auto pending = show(std::make_shared<KQWPendingTaskViewController>());
    // The row is the draft saved at the start. Nothing in the loop hands it in, so it is there at
    // every width.
    auto* draft = firstRow<KQWPendingTaskTableViewCell>(*pending->mainTableView);
    ASSERT_TRUE(draft);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*draft->dateTimeLabel, *draft), 10);
    EXPECT_DOUBLE_EQ(apptest::rightGap(*draft->titleLabel, *draft), 20);

    auto votes = std::dynamic_pointer_cast<KQWTaskVoteViewController>(KQWTaskBaseStepViewController::buildView(vote));
    ASSERT_TRUE(votes);
    show(votes);
    ASSERT_TRUE(uit::pumpUntil([&] { return !votes->rawVoteChoiceArray.empty(); }));
    auto* choice = firstRow<KQWVoteTableViewCell>(*votes->myTableView);
    ASSERT_TRUE(choice);
    // The search and hint bars lie below the navigation bar.
    for (ui::View* bar : {votes->searchView.get(), votes->hintView.get()})
      EXPECT_GE(bar->convertRect_toView(bar->bounds(), nullptr).minY(), votes->topLayoutGuideLength());
    EXPECT_DOUBLE_EQ(apptest::rightGap(*choice->btnVote, *choice), 8);
    // The count ends 60 points from the edge and the button 8, so on a 320-point row they end at
    // 260 and 312.
    EXPECT_DOUBLE_EQ(apptest::rightGap(*choice->lbNum, *choice), 60);
    // The texts end before the count; a portrait moves them right by its
    // width and keeps their widths.
    const double countX = choice->lbNum->frame().origin.x;
    for (const auto& l : {choice->lbName, choice->lbPingying, choice->lbIntroductiion})
      EXPECT_LE(l->frame().origin.x + l->frame().width(), countX);
    {
      // A row made on its own, outside the table, so that it can be filled twice and compared with
      // its untouched frame.
      KQWVoteTableViewCell row;
      const ui::Rect before = row.lbName->frame();
      auto pictured = std::make_shared<FQVoteChoice>();
      pictured->urlPortrait = "http://127.0.0.1:9/p.png";
      row.initWithVoteChoice(pictured);
      // The width is read straight after filling the row, with no wait for a download: having an
      // address for the portrait is enough to move the texts.
      const double w = row.imgPortrait->frame().width();
      EXPECT_EQ(row.lbName->frame(), ui::Rect(before.origin.x + w, before.origin.y, before.width(), before.height()));
      // Filling the row again without a portrait has to undo the move, as table rows are reused.
      // With a name at x = 10 and a portrait 50 wide, it goes to 60 and back to 10.
      row.initWithVoteChoice(std::make_shared<FQVoteChoice>());
      EXPECT_EQ(row.lbName->frame(), before);
    }
    EXPECT_TRUE(uit::tap(*choice->btnVote));
    // Drops the screens of this width, so the next round pushes onto the bare root.
    nav_->popToRootViewControllerAnimated(false);
    uit::pump();
  }
}

}  // namespace
