// The task centre and the scene list on the peer through the ui test driver:
// paging, refreshes, load-more taps, selection, apply codes, submitted tasks,
// rows and reward alerts.
#include "lists_test_support.h"

#include <array>

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/ViewControllers/TaskViewController/kqw_task_records.h"
#include "app/ViewControllers/TaskViewController/kqw_task_vote.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/storyboard.h"
#include "tests/app/support/phone_width.h"
#include "tools/peer/service_module.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

// Runs the task centre and a scene's task list against the peer's service and checks two sides at
// once: what the screen holds and which queries reached the peer. The fixture opens the centre
// from its storyboard, and a scene by tapping its row there, so a scene test always has the centre
// beneath it on the navigation stack. Faults put a refused, late or altered answer in place of the
// peer's own for a chosen path. The screens also react to the "NeedRefresh" default and the
// "TASK_COMPLETE" notification, which the tests set and post themselves. Both lists share one
// query path, so waits on it count the requests of both.
constexpr const char* kList = "/app/appTaskV2/querylist";

// One refused answer of the service.
fqpeer::Fault busy() {
  // Refuses a single request; the next one gets the peer's normal answer, which the retry after a
  // failed page relies on.
  return fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"服务繁忙"}})")).once();
}

// Both open helpers return with the first page loaded, so a test can index rows at once. They use
// EXPECT because ASSERT cannot stand in a function that returns a value; callers therefore check
// the scene list for null themselves.
class CentreTest : public ListScreenTest {
 protected:
  std::shared_ptr<KQWTaskCenterViewController> openCentre() {
    auto board = ui::Storyboard::storyboardWithName_bundle("Main_iPhone");
    auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
        board->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
    EXPECT_TRUE(centre);
    show(centre);
    EXPECT_TRUE(uit::pumpUntil([&] { return !centre->sceneList.empty(); }));
    return centre;
  }
  std::shared_ptr<KQWTaskInfoListViewController> openScene(int32_t id) {
    auto centre = openCentre();
    for (size_t i = 0; i < centre->sceneList.size(); ++i)
      if (centre->sceneList[i]->serverId == id) uit::tapRow(*centre->taskListTableView, {0, long(i)});
    uit::pump();
    // The scene's help opens by itself on the first visit.
    helpOpened_ = std::dynamic_pointer_cast<KQWBaseHelpViewController>(nav_->viewControllers().back()) != nullptr;
    // Leaves the list on top whether or not the help came up; helpOpened_ keeps which of the two
    // it was.
    if (helpOpened_) nav_->popViewControllerAnimated(false);
    uit::pump();
    auto list = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(nav_->viewControllers().back());
    EXPECT_TRUE(list);
    if (list) {
      EXPECT_TRUE(uit::pumpUntil([&] { return !list->activityList.empty(); }));
    }
    return list;
  }
  bool helpOpened_ = false;
  // Server ids in row order, for comparing rows without looking at the tasks themselves.
  static std::vector<int32_t> ids(const std::vector<std::shared_ptr<FQTaskInfo>>& rows) {
    std::vector<int32_t> out;
    for (const auto& r : rows) out.push_back(r->serverId);
    return out;
  }
};

TEST_F(CentreTest, ScenesPageByTwentyAndAPullToRefreshStartsAgain) {
  auto centre = openCentre();
  EXPECT_EQ(centre->sceneList.size(), 20u);
  // A full page of 20 is taken to mean that more may follow, hence 20 scenes and one extra row.
  EXPECT_EQ(centre->taskListTableView->numberOfRowsInSection(0), 21);  // the load-more row
  shot("centre-scenes.png");
  // A double tap asks once.
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  EXPECT_TRUE(centre->isLoadingMore());
  // Row 20 is the load-more row, just after scenes 0 to 19. Its tagged view is tapped again while
  // the first request is still running.
  auto* cell = centre->taskListTableView->cellForRowAtIndexPath({0, 20});
  ASSERT_TRUE(cell);
  EXPECT_EQ(uit::textOf(*cell->viewWithTag(9)), "正在加载...");
  uit::tap(*cell->viewWithTag(9));
  ASSERT_TRUE(uit::pumpUntil([&] { return centre->sceneList.size() == 39; }));
  // Gives a wrongly sent second request time to reach the peer before the queries are counted: two
  // are right, the first page and the next one.
  uit::pumpUntil([] { return false; }, 150);
  auto scenes = listQueries("TaskScene");
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(scenes[1]["offset"], "20");
  EXPECT_EQ(scenes[1]["limit"], "20");
  EXPECT_EQ(centre->sceneList.size(), 39u);  // 19 more: no load-more row
  EXPECT_FALSE(centre->hasMore);
  EXPECT_EQ(centre->taskListTableView->numberOfRowsInSection(0), 39);
  // The pull replaces the rows with the first page.
  centre->refreshTableHeaderDidTriggerRefresh(*centre->_refreshTableView);
  EXPECT_TRUE(centre->refreshTableHeaderDataSourceIsLoading(*centre->_refreshTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->_reloading; }));
  // The rows fall from 39 back to 20; appending the first page instead would give 59.
  EXPECT_EQ(centre->sceneList.size(), 20u);
  EXPECT_EQ(centre->pageIndex, 0);
  EXPECT_EQ(listQueries("TaskScene").back()["offset"], "0");
}

TEST_F(CentreTest, AFailedLoadMoreLosesNoPage) {
  auto centre = openCentre();
  // Set after the centre has opened, so that the refusal meets the load-more request and not the
  // first page.
  peer().fault("FERNQUILL_HOST", kList, busy());
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->isLoadingMore(); }));
  EXPECT_EQ(centre->sceneList.size(), 20u);
  // The index may move only once a page has arrived. Had the failed attempt raised it to 1, the
  // retry would ask from offset 40 and the 19 scenes from 20 on would be lost.
  EXPECT_EQ(centre->pageIndex, 0);
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return centre->sceneList.size() == 39; }));
  auto scenes = listQueries("TaskScene");
  EXPECT_EQ(scenes.back()["offset"], "20");  // the same page again, not the one after
  EXPECT_EQ(centre->pageIndex, 1);
}

TEST_F(CentreTest, ANextPageArrivingAfterAPullIsDropped) {
  auto centre = openCentre();
  // The delay is used up by the load-more request, which is sent first. The refresh sent after it
  // is answered at once, so the two answers arrive in reverse order.
  peer().fault("FERNQUILL_HOST", kList, fqpeer::Fault::delay(400).once());
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  centre->refreshTableHeaderDidTriggerRefresh(*centre->_refreshTableView);
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->_reloading; }));
  // The loading flag must fall although the late page is thrown away, because a load-more tap asks
  // for nothing while it is set. The last step needs that tap to work and fetches the page anew:
  // 20 + 19 = 39.
  ASSERT_TRUE(uit::pumpUntil([&] { return !centre->isLoadingMore(); }));
  uit::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(centre->sceneList.size(), 20u);  // the first page once, without the late one after it
  EXPECT_EQ(centre->pageIndex, 0);
  ASSERT_TRUE(tapLoadMore(*centre->taskListTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return centre->sceneList.size() == 39; }));
}

TEST_F(CentreTest, RowsShowAwardsAndBadges) {
  auto centre = openCentre();
  auto cellOf = [&](size_t row) {
    // The row is scrolled into view first, since a table gives no cell for a row that is off
    // screen.
    centre->taskListTableView->scrollToRowAtIndexPath_atScrollPosition_animated({0, long(row)},
                                                                               ui::TableViewScrollPosition::top, false);
    uit::pump();
    return dynamic_cast<KQWSceneListTableViewCell*>(centre->taskListTableView->cellForRowAtIndexPath({0, long(row)}));
  };
  auto* store = cellOf(0);  // "action" 1
  ASSERT_TRUE(store);
  EXPECT_EQ(store->titleLabelView->text(), "门店任务");
  EXPECT_EQ(store->descriptionLabelView->text(), "门店任务\n说明");
  EXPECT_EQ(store->awardNumberLabelView->text(), "20");
  EXPECT_EQ(store->imgAction->image(), KQWResourceImage("recommand"));
  // A text award goes to the extra label and the number label is emptied.
  auto* single = cellOf(3);  // a text award
  EXPECT_EQ(single->lbExtra->text(), "礼物");
  EXPECT_EQ(single->awardNumberLabelView->text(), "");
  // "action" 0 with "new_time" 3: new for three days after "online_time".
  auto scene = centre->sceneList[1];
  // A cell outside the table, drawn again and again with changed scenes. This also checks that an
  // old badge is removed, as a reused cell needs.
  KQWSceneListTableViewCell cell;
  // Two days old is within the three days, four days below is not.
  scene->onlineTime = pf::Date{pf::nowEpochSeconds() - 2 * 86400.0};
  cell.renderTask(scene);
  EXPECT_EQ(cell.imgAction->image(), KQWResourceImage("new"));
  scene->onlineTime = pf::Date{pf::nowEpochSeconds() - 4 * 86400.0};
  cell.renderTask(scene);
  EXPECT_EQ(cell.imgAction->image(), nullptr);
  // Without "new_time" the span is 604800 s, seven days, so the same scene at four days counts as
  // new again.
  scene->iconTag = Value::dict({{"action", 0}});
  cell.renderTask(scene);
  EXPECT_EQ(cell.imgAction->image(), KQWResourceImage("new"));  // 604800 s
  scene->iconTag = Value::dict({});  // no "action": read as 0
  cell.renderTask(scene);
  EXPECT_EQ(cell.imgAction->image(), KQWResourceImage("new"));
  scene->iconTag = Value::dict({{"action", 2}});
  cell.renderTask(scene);
  EXPECT_EQ(cell.imgAction->image(), nullptr);
  auto unknown = centre->sceneList[6];  // no awards: the labels keep their texts
  // The 99 is a mark: it tells a label left alone from one that was cleared or filled anew.
  cell.awardNumberLabelView->setText("99");
  cell.renderTask(unknown);
  EXPECT_EQ(cell.awardNumberLabelView->text(), "99");
}

TEST_F(CentreTest, SelectionOpensTheSceneItsTaskOrTheAlert) {
  auto centre = openCentre();
  // Scrolls to the scene's row, taps it and returns whatever controller is then on top. The centre
  // itself comes back when nothing was pushed.
  auto tap = [&](int32_t id) {
    for (size_t i = 0; i < centre->sceneList.size(); ++i)
      if (centre->sceneList[i]->serverId == id) {
        centre->taskListTableView->scrollToRowAtIndexPath_atScrollPosition_animated(
            {0, long(i)}, ui::TableViewScrollPosition::top, false);
        uit::tapRow(*centre->taskListTableView, {0, long(i)});
      }
    uit::pump();
    return nav_->viewControllers().back();
  };
  auto nearby = std::dynamic_pointer_cast<KQWInterfaceTaskInfoViewController>(tap(33));  // type 2 with a task
  ASSERT_TRUE(nearby);
  EXPECT_EQ(nearby->scene->serverId, 33);
  nav_->popViewControllerAnimated(false);
  uit::pump();
  auto vote = std::dynamic_pointer_cast<KQWTaskVoteViewController>(tap(35));
  ASSERT_TRUE(vote);
  EXPECT_EQ(vote->scene()->serverId, 35);
  nav_->popViewControllerAnimated(false);
  uit::pump();
  EXPECT_EQ(tap(37).get(), centre.get());  // a kind this version lacks
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->message, "当前版本尚未支持该类型的任务，请尝试更新应用至最新版，然后重试");
  uit::answerAlert("确定");
  tap(31);
  auto stack = nav_->viewControllers();
  ASSERT_GE(stack.size(), 2u);
  EXPECT_TRUE(std::dynamic_pointer_cast<KQWBaseHelpViewController>(stack.back()));  // the first visit's help
  // The help was pushed over the list, so the list is the last but one on the stack.
  auto list = std::dynamic_pointer_cast<KQWTaskInfoListViewController>(stack[stack.size() - 2]);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->scene->serverId, 31);
  // The filter pop-up leads to the tasks around the device.
  nav_->popToViewController_animated(centre.get(), false);
  uit::pump();
  // The same call opens and closes the pop-up. It is called a third time so that the pop-up is
  // open when the choice is made, and the choice must then close it.
  centre->chooseTaskType();
  EXPECT_EQ(centre->popView->superview(), centre->view().get());
  centre->chooseTaskType();
  EXPECT_EQ(centre->popView->superview(), nullptr);
  centre->chooseTaskType();
  centre->toChooseGEOTask(*centre->popView);
  uit::pump();
  EXPECT_TRUE(std::dynamic_pointer_cast<KQWGeoTaskInfoListViewController>(nav_->viewControllers().back()));
  EXPECT_EQ(centre->popView->superview(), nullptr);
}

TEST_F(CentreTest, ASubmittedTaskLowersAndRemovesRows) {
  auto centre = openCentre();
  auto post = [](int id) {
    // The checks follow without pumping the run loop: observers run inside the post itself.
    pf::NotificationCenter::defaultCenter()->postNotificationName("TASK_COMPLETE", nullptr,
                                                                   Value::dict({{"task_info_id", id}}));
  };
  const size_t before = centre->sceneList.size();
  // An id that belongs to no scene in the list must be passed over.
  post(999);
  post(351);  // left_num 0: nothing changes
  EXPECT_EQ(centre->sceneList.size(), before);
  post(341);  // one place left
  // The last place is taken, so the count reaches 0 and the whole scene row goes, not just its
  // number.
  EXPECT_EQ(centre->sceneList.size(), before - 1);
  for (const auto& s : centre->sceneList) EXPECT_NE(s->serverId, 34);
}

TEST_F(CentreTest, RewardAlertsAndTheDailyNewInformation) {
  // Both answers are set before the centre opens, as it asks for them on opening. Without once()
  // they hold for repeated requests too.
  peer().fault("FERNQUILL_HOST", "/app/RecentUserQWInfo/detail",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","has_news":true,"recent_score":12}})")));
  peer().fault("FERNQUILL_HOST", "/app/actionLog/add",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","score_info":{"added_score":3}}})")));
  auto centre = openCentre();
  settle("/app/actionLog/add", 1);
  std::vector<std::string> messages;
  for (const auto& a : ui::AlertView::visibleAlerts()) messages.push_back(a->message);
  // Sorting compares UTF-8 bytes: 你 starts with E4 and 新 with E6, so the review message stands
  // first in the expected list.
  std::sort(messages.begin(), messages.end());  // the two replies come in either order
  EXPECT_EQ(messages, (std::vector<std::string>{"你有任务通过审核啦，总共获得奖励12礼券", "新手奖励，您获得3礼券"}));
  // The day is stored when there was news; the next test shows that it stays unset without.
  EXPECT_NE(pf::UserDefaults::standard()->integerForKey("NEW-DATE"), 0);
  shot("centre-reward.png");
  ASSERT_TRUE(uit::answerAlert("查看详情"));
  uit::pump();
  EXPECT_TRUE(std::dynamic_pointer_cast<KQWHistoryTaskViewController>(nav_->viewControllers().back()));
}

TEST_F(CentreTest, NoNewsKeepsTheDaySoTheCallRepeats) {
  peer().fault("FERNQUILL_HOST", "/app/RecentUserQWInfo/detail",
               fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Success","has_news":false}})")));
  auto centre = openCentre();
  // Both requests are waited for before looking at the alerts, since an empty list would prove
  // nothing while an answer is still to come.
  settle("/app/RecentUserQWInfo/detail", 1);
  settle("/app/actionLog/add", 1);  // without "score_info": no alert
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  EXPECT_EQ(pf::UserDefaults::standard()->objectForKey("NEW-DATE").isNull(), true);
}

TEST_F(CentreTest, NeedRefreshIsTakenByWhicheverShowsFirst) {
  auto list = openScene(31);
  ASSERT_TRUE(list);
  // Two requests on this path so far: the centre's scenes and the scene's tasks. The refresh below
  // is the third.
  settle(kList, 2);
  const size_t before = listQueries("TaskInfo").size();
  pf::UserDefaults::standard()->setInteger_forKey(1, "NeedRefresh");
  // An empty controller pushed and popped again, just to make the list appear once more with the
  // default set.
  auto other = std::make_shared<ui::ViewController>();
  nav_->pushViewController_animated(other, false);
  uit::pump();
  nav_->popViewControllerAnimated(false);  // the list shows again and takes it
  uit::pump();
  settle(kList, 3);
  auto after = listQueries("TaskInfo");
  ASSERT_EQ(after.size(), before + 1);
  EXPECT_EQ(after.back().count("offset"), 0u);  // the list without paging
  // Whoever takes the default removes it, so one setting leads to one refresh.
  EXPECT_TRUE(pf::UserDefaults::standard()->objectForKey("NeedRefresh").isNull());
  nav_->popViewControllerAnimated(false);  // the centre finds nothing to do
  uit::pump();
  uit::pumpUntil([] { return false; }, 100);
  // The single scene query is the one from opening the centre; a default left in place would have
  // added a second.
  EXPECT_EQ(listQueries("TaskScene").size(), 1u);
}

// ---- the scene list ----

TEST_F(CentreTest, SceneListPagesAndARefreshShowsEachTaskOnce) {
  auto list = openScene(31);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->activityList.size(), 20u);
  // For this list the offset of the next page is kept directly, not a page index.
  EXPECT_EQ(list->offset, 20);
  EXPECT_EQ(list->taskListTableView->numberOfRowsInSection(0), 21);
  EXPECT_EQ(list->navigationItem()->title(), "门店任务");
  EXPECT_TRUE(helpOpened_);
  EXPECT_EQ(list->helpText, "到店后按页面提示完成。");
  shot("scene-list.png");
  ASSERT_TRUE(tapLoadMore(*list->taskListTableView));
  // The row is still there to be tapped, so the helper succeeds; the query count below shows that
  // no request went out.
  ASSERT_TRUE(tapLoadMore(*list->taskListTableView));  // under way: nothing more is asked
  ASSERT_TRUE(uit::pumpUntil([&] { return list->activityList.size() == 27; }));
  uit::pumpUntil([] { return false; }, 150);
  auto pages = listQueries("TaskInfo");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]["offset"], "20");
  // The offset moves by the page size and not by the rows received: 20 + 20 = 40, though the
  // second page brought 7.
  EXPECT_EQ(list->offset, 40);
  // A refresh on return replaces the rows: each task once.
  pf::UserDefaults::standard()->setInteger_forKey(1, "NeedRefresh");
  list->viewWillAppear(false);
  // The fourth request on this path: scenes, first task page, second task page, refresh.
  settle(kList, 4);
  EXPECT_EQ(list->activityList.size(), 27u);
  auto rows = ids(list->activityList);
  std::sort(rows.begin(), rows.end());
  // Equal ids stand side by side after sorting, so finding no equal neighbours means no task is
  // listed twice.
  EXPECT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
  // After the refresh without paging the offset is the number of rows, 27, and the next page is
  // asked from there.
  EXPECT_EQ(list->offset, 27);
  ASSERT_TRUE(tapLoadMore(*list->taskListTableView));
  settle(kList, 5);
  EXPECT_EQ(listQueries("TaskInfo").back()["offset"], "27");
  EXPECT_EQ(list->activityList.size(), 27u);
  // 27 tasks and the load-more row make 28. The centre differs: there a short page takes the row
  // away.
  EXPECT_EQ(list->taskListTableView->numberOfRowsInSection(0), 28);  // an empty page keeps the row
}

TEST_F(CentreTest, ApplyCodes) {
  auto list = openScene(31);
  ASSERT_TRUE(list);
  struct Case {
    int32_t task;
    std::string message;
    bool pushed;
  } cases[] = {
      {311, "", true},
      {313, "该任务已被领取，请点击其余任务", false},
      {314, "该任务已被领取，请点击其余任务", false},
      {315, "你之前有任务未提交成功，请等待30分钟~", false},
      {316, "你之前有任务未提交成功，请等待~", false},
  };
  // Looks the row up by id at the time of the tap, so the cases do not depend on the order of the
  // list.
  auto row = [&](int32_t id) {
    for (size_t i = 0; i < list->activityList.size(); ++i)
      if (list->activityList[i]->serverId == id) return long(i);
    return -1L;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    while (nav_->viewControllers().back() != list) nav_->popViewControllerAnimated(false);
    uit::pump();
    // Takes down the notice of the case before, as 313 and 314 expect the same text.
    ui::ProgressDisplay::dismiss();
    // Counted before the tap, so that the wait below is for this case's own request and not an
    // earlier one.
    const size_t applies = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size();
    // Calls the table's delegate method directly, which works for rows outside the visible part as
    // well.
    list->tableView_didSelectRowAtIndexPath(*list->taskListTableView, {0, row(c.task)});
    settle("/app/appTaskV2/apply", applies + 1);
    auto* top = nav_->viewControllers().back().get();
    EXPECT_EQ(dynamic_cast<KQWTaskBaseStepViewController*>(top) != nullptr, c.pushed);
    if (!c.message.empty()) {
      EXPECT_EQ(ui::ProgressDisplay::status(), c.message);
    }
    if (c.pushed) {
      shot("scene-list-applied.png");
      // A second tap while the task screen is on top pushes nothing.
      list->tableView_didSelectRowAtIndexPath(*list->taskListTableView, {0, row(311)});
      // The second tap still sends its apply request. What must not happen is a second push, so
      // the answer has to be in before the top controller is compared.
      settle("/app/appTaskV2/apply", applies + 2);
      EXPECT_EQ(nav_->viewControllers().back().get(), top);
    }
  }
  // Code 1 leaves the list.
  while (nav_->viewControllers().back() != list) nav_->popViewControllerAnimated(false);
  uit::pump();
  const size_t applies = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/apply").size();
  list->tableView_didSelectRowAtIndexPath(*list->taskListTableView, {0, row(312)});
  settle("/app/appTaskV2/apply", applies + 1);
  // Here the list itself must no longer be on top, unlike the refusals above, which leave it in
  // place and show a notice.
  EXPECT_NE(nav_->viewControllers().back(), list);
  EXPECT_EQ(ui::ProgressDisplay::status(), "你已经完成的任务数量足够了！");
}

TEST_F(CentreTest, SceneListRowsAndSubmittedTasks) {
  auto list = openScene(31);
  ASSERT_TRUE(list);
  KQWTaskListTableViewCell cell;
  // Without a device position the row shows the plain description, with no distance line.
  cell.renderTask_andGPS(list->activityList[0], nullptr);
  EXPECT_EQ(cell.descriptionLabelView->text(), "先申请的任务\n第二行\n第三行");
  EXPECT_FALSE(cell.iconImageView->isHidden());  // applied
  EXPECT_EQ(cell.awardNumberLabelView->text(), "5");
  cell.awardNumberLabelView->setText("7");
  cell.renderTask_andGPS(list->activityList[7], nullptr);  // no awards: the labels stay
  EXPECT_EQ(cell.awardNumberLabelView->text(), "7");
  cell.renderTask_andGPS(list->activityList[6], nullptr);
  EXPECT_EQ(cell.lbExtra->text(), "一张电影票");
  // A copy, so that turning it into a "GEO" task leaves the list's own task as it was for the
  // steps below.
  auto geo = FQTaskInfo::copyTask(*list->activityList[1]);
  geo->viewType = "GEO";
  geo->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.40, 39.90, 0);
  // Same longitude and 0.01 degree of latitude apart: at about 111.2 km a degree that is 1112 m.
  cell.renderTask_andGPS(geo, FQGPS::buildQuickWithX_andY_andAccuray(116.40, 39.91, 0));
  const std::string text = cell.descriptionLabelView->text();
  // The distance is set off by "\r\n" while the description breaks its lines with "\n", so the
  // first "\r\n" is the border between the two.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "距离1112米");  // whole metres, then the description
  EXPECT_EQ(text.substr(text.find("\r\n") + 2), "做够了\n第二行\n第三行");
  // "TASK_COMPLETE": three places become two, the last place removes its row.
  auto post = [](int id) {
    pf::NotificationCenter::defaultCenter()->postNotificationName("TASK_COMPLETE", nullptr,
                                                                   Value::dict({{"task_info_id", id}}));
  };
  post(318);
  EXPECT_EQ(list->activityList[7]->leftNum, 2);
  const size_t before = list->activityList.size();
  // 317 stands above 318, so its removal moves the rows below up by one: 318 from 7 to 6 and 319
  // from 8 to 7.
  post(317);
  EXPECT_EQ(list->activityList.size(), before - 1);
  // An unsupported kind gets the alert.
  list->tableView_didSelectRowAtIndexPath(*list->taskListTableView, {0, 7});  // 319 moved up
  ASSERT_TRUE(uit::topAlert());
  EXPECT_EQ(uit::topAlert()->title, "出现错误");
}

TEST_F(CentreTest, FromTheCentreThroughApplyToASubmittedTask) {
  auto list = openScene(31);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->activityList[0]->serverId, 311);
  EXPECT_EQ(list->activityList[0]->leftNum, 5);
  uit::tapRow(*list->taskListTableView, {0, 0});
  ASSERT_TRUE(uit::pumpUntil([&] { return std::dynamic_pointer_cast<KQWTaskStepPageViewController>(nav_->viewControllers().back()) != nullptr; }));
  auto pager = std::dynamic_pointer_cast<KQWTaskStepPageViewController>(nav_->viewControllers().back());
  // The task screen sends its verify request after it opens; the step page is used once that has
  // reached the peer.
  ASSERT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/verify", 1));
  uit::pumpUntil([] { return false; }, 100);
  // The pager holds the steps in a navigation of its own, so the current step is that navigation's
  // top controller.
  auto* page = dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController());
  ASSERT_TRUE(page);
  shot("centre-task-screen.png");
  auto service = peer().module<fqpeer::ServiceModule>("service");
  const size_t submitted = service->submissions().size();
  page->commit();
  // Waits for both ends: the peer has one more submission and the page has finished its own work,
  // which includes leaving the screen and posting the notification.
  ASSERT_TRUE(uit::pumpUntil([&] { return service->submissions().size() == submitted + 1 && !page->isSubmitting(); }, 8000));
  uit::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(nav_->viewControllers().back(), list);
  EXPECT_EQ(list->activityList[0]->leftNum, 4);  // "TASK_COMPLETE" lowered the row
}

// The carousels of the centre and of a scene's list show the banner picture
// (green, with its white card in the middle), not an empty band.
TEST_F(CentreTest, TheCarouselsShowTheBanner) {
  auto expectBanner = [](ui::CollectionView& carousel, const char* where) {
    // At scale 1 a point is a pixel, so view coordinates can be used directly to read the picture.
    auto snap = ui::snapshotView(carousel, 1);
    ASSERT_TRUE(snap) << where;
    auto rgb = [&](double x, double y) {
      const uint32_t v = snap->pixelAt(static_cast<int>(x), static_cast<int>(y));
      // The pixel holds red in its top byte, then green and blue: 0x20C040FF reads as 32, 192, 64.
      return std::array<int, 3>{int(v >> 24), int((v >> 16) & 0xff), int((v >> 8) & 0xff)};
    };
    const double w = carousel.bounds().width(), h = carousel.bounds().height();
    // Samples 8 points in from either side at half height. Green must lead red and blue by more
    // than 20, which a white, grey or black band cannot do.
    for (const double x : {8.0, w - 8}) {
      const auto c = rgb(x, h / 2);
      EXPECT_GT(c[1], c[0] + 20) << where << ": green at x " << x;
      EXPECT_GT(c[1], c[2] + 20) << where << ": green at x " << x;
    }
    const auto card = rgb(w / 2, h / 2);
    // The darkest channel is tested, so a bright but coloured pixel does not pass for white.
    EXPECT_GT(std::min({card[0], card[1], card[2]}), 230) << where << ": the white card in the middle";
  };
  nav_->navigationBar()->translucent = false;  // as the program's shell lays its screens out
  auto centre = openCentre();
  expectBanner(*centre->activityCollectionView, "centre");
  auto list = openScene(31);
  ASSERT_TRUE(list);
  expectBanner(*list->activityCollectionView, "scene list");
}

// The active tab and its underline take the tint RGB 255, 140, 0; the tab
// background RGB 240, 240, 240. The underline is 10, 43, 140, 2 in the
// active button on every phone width.
TEST_F(CentreTest, TheTabsTakeTheirColours) {
  for (double width : apptest::kPhoneWidths) {
    SCOPED_TRACE(width);
    apptest::PhoneWidth phone(width, *window_);
    auto centre = openCentre();
    // Right tab first, then left, so the underline has to change buttons at least once.
    for (int tab : {1, 0}) {
      ui::Button& active = tab == 0 ? *centre->ltBtn : *centre->rtBtn;
      ASSERT_TRUE(uit::tap(active));
      uit::pump();
      EXPECT_EQ(centre->activeBar->superview(), &active);
      // The frame is in the button's own coordinates and stays the same when the button is wider.
      EXPECT_EQ(centre->activeBar->frame(), ui::Rect(10, 43, 140, 2));
    }
    if (width == apptest::kPhoneWidths[std::size(apptest::kPhoneWidths) - 1]) shot("centre-tabs-wide.png");
  }
  auto centre = openCentre();
  const ui::Color mark = ui::Color::rgb255(255, 140, 0), back = ui::Color::rgb255(240, 240, 240);
  EXPECT_EQ(centre->markColor, mark);
  EXPECT_EQ(centre->markBackColor, back);
  for (int tab : {1, 0}) {
    SCOPED_TRACE(tab);
    ui::Button& active = tab == 0 ? *centre->ltBtn : *centre->rtBtn;
    ui::Button& inactive = tab == 0 ? *centre->rtBtn : *centre->ltBtn;
    ASSERT_TRUE(uit::tap(active));
    uit::pump();
    EXPECT_EQ(active.titleColorForState(ui::ControlStateNormal), mark);
    // The inactive title has no fixed colour here; it just must not carry the tint.
    EXPECT_NE(inactive.titleColorForState(ui::ControlStateNormal), mark);
    EXPECT_EQ(centre->activeBar->superview(), &active);
    EXPECT_EQ(centre->activeBar->backgroundColor(), mark);
    EXPECT_EQ(active.backgroundColor(), back);
    EXPECT_EQ(inactive.backgroundColor(), back);
  }
}

TEST(CarouselPage, StaysWithinThePagesAndTakesNoNumberAsZero) {
  // A content width of 0 makes the page width 0, and 0 / 0 is not a number; the two lines below
  // divide 10 and -10 by 0. All three must give page 0.
  EXPECT_EQ(KQWCarouselPage(0, 0, 1), 0);
  EXPECT_EQ(KQWCarouselPage(10, 0, 3), 0);
  EXPECT_EQ(KQWCarouselPage(-10, 0, 3), 0);
  // 960 over 3 pages is 320 a page, so 320 is page 1. 5000 would be page 15 and is held at the
  // last one, 2; -500 is held at 0.
  EXPECT_EQ(KQWCarouselPage(320, 960, 3), 1);
  EXPECT_EQ(KQWCarouselPage(5000, 960, 3), 2);
  EXPECT_EQ(KQWCarouselPage(-500, 960, 3), 0);
}

}  // namespace
