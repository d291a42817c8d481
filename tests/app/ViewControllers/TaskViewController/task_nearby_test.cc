// The lists that need the device's position: the scene list in position
// mode, the tasks around the device and the tasks made from nearby places.
#include "lists_test_support.h"

#include "app/ViewControllers/TaskViewController/kqw_task_list.h"
#include "platform/foundation/json.h"
#include "platform/foundation/sandbox.h"

namespace {

using namespace liststest;
namespace pf = platform::foundation;
using pf::Value;

constexpr const char* kList = "/app/appTaskV2/querylist";

std::shared_ptr<FQScene> sceneOf(int32_t id) {
  auto path = std::string(FQ_SOURCE_ROOT) + "/tests/app/ViewControllers/TaskViewController/lists_data/service/scenes.json";
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (Value s : pf::parseJson(text).value) {
    if (FQRead::intOf(s["id"]) != id) continue;
    if (s["extra"].isDictionary()) s.set("extra", pf::toJson(s["extra"]));
    return FQScene::buildWithDic(s);
  }
  return nullptr;
}

class NearbyTest : public ListScreenTest {
 protected:
  // The places of the two keywords around the device, as the peer answers them.
  void placesAround(double lng, double lat, int coffee, int books) {
    auto search = mapsearchtest::searchModule(peer());
    search->put("bd2", "咖啡", mapsearchtest::placesAnswer("咖啡", lng, lat, coffee));
    if (books > 0) search->put("bd2", "书店", mapsearchtest::placesAnswer("书店", lng, lat, books));
    else search->put("bd2", "书店", R"({"result":{"type":21,"total":0},"content":[]})");  // none: the search fails
  }
  std::shared_ptr<KQWInterfaceTaskInfoViewController> openNearby(double lng, double lat, int coffee = 12,
                                                                 int books = 12) {
    placesAround(lng, lat, coffee, books);
    placeDevice(lng, lat);
    auto screen = std::make_shared<KQWInterfaceTaskInfoViewController>();
    screen->setScene(sceneOf(33));
    show(screen);
    settle(kList, 1);
    return screen;
  }
};

TEST_F(NearbyTest, TwoKeywordsGiveTwoSearchesOfTenInKeywordOrder) {
  auto screen = openNearby(116.40, 39.90);
  EXPECT_EQ(screen->keywordArray, (std::vector<std::string>{"咖啡", "书店"}));  // 7 is no keyword
  EXPECT_EQ(screen->pageNum, 10);
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->taskArray.size() == 20 && !screen->isSearching(); }));
  EXPECT_EQ(screen->taskArray[0]->name, "咖啡0");
  EXPECT_EQ(screen->taskArray[9]->name, "咖啡9");
  EXPECT_EQ(screen->taskArray[10]->name, "书店0");
  EXPECT_FALSE(screen->isEnd);
  EXPECT_EQ(screen->taskListTableView->numberOfRowsInSection(0), 21);
  auto made = screen->taskArray[10];
  EXPECT_EQ(made->description, "书店路0号");
  EXPECT_NEAR(made->gps->x, 116.40, 1e-4);
  EXPECT_NEAR(made->gps->y, 39.90, 1e-4);
  EXPECT_EQ(made->extraDesc.find("%NAME%"), std::string::npos);
  size_t count = 0;
  for (size_t at = made->extraDesc.find("书店0"); at != std::string::npos; at = made->extraDesc.find("书店0", at + 1)) ++count;
  EXPECT_EQ(count, 3u);  // the title and the subtitle's two places
  ASSERT_EQ(made->viewArray.size(), 1u);
  EXPECT_EQ(made->viewArray[0]->getAttributeValueFromType("title"), "书店0");
  shot("nearby-list.png");
  // Load more after coming back: page 1 of each keyword, first keyword first.
  auto other = std::make_shared<ui::ViewController>();
  nav_->pushViewController_animated(other, false);
  uit::pump();
  nav_->popViewControllerAnimated(false);
  uit::pump();
  ui::Button button;
  screen->loadMore(button);
  EXPECT_TRUE(screen->isSearching());
  screen->loadMore(button);  // the chain is under way: nothing more
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->isSearching(); }));
  uit::pumpUntil([] { return false; }, 100);
  ASSERT_EQ(screen->taskArray.size(), 24u);
  EXPECT_EQ(screen->pageIndex, 1);
  EXPECT_EQ(screen->taskArray[20]->name, "咖啡10");
  EXPECT_EQ(screen->taskArray[22]->name, "书店10");
  EXPECT_TRUE(screen->isEnd);
  EXPECT_EQ(screen->taskListTableView->numberOfRowsInSection(0), 24);
  // A made task opens its step screen.
  uit::tapRow(*screen->taskListTableView, {0, 0});
  uit::pump();
  EXPECT_TRUE(std::dynamic_pointer_cast<KQWTaskStepPageViewController>(nav_->viewControllers().back()));
}

// A position whose longitude or latitude is 0 or less is not used: no search,
// the tracker goes on.
TEST_F(NearbyTest, APositionAtOrBelowZeroIsNotUsed) {
  auto screen = openNearby(-43.20, -22.90, 3, 3);
  uit::pumpUntil([] { return false; }, 150);
  EXPECT_FALSE(screen->myGps);
  EXPECT_FALSE(screen->isSearching());
  EXPECT_TRUE(screen->taskArray.empty());
  EXPECT_TRUE(KQWMapManager::sharedManager()->running());
}

TEST_F(NearbyTest, AnErrorStopsTheChain) {
  auto screen = openNearby(2.35, 48.85, 10, 0);
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->taskArray.size() == 10 && !screen->isSearching(); }));
  uit::pumpUntil([] { return false; }, 100);
  EXPECT_EQ(screen->keywordIndex, 1);
  EXPECT_EQ(screen->taskArray.size(), 10u);
  EXPECT_EQ(screen->taskListTableView->numberOfRowsInSection(0), 0);  // not reloaded
}

TEST(NearbyKeywords, OnlyTextsOfAList) {
  using V = KQWInterfaceTaskInfoViewController;
  EXPECT_TRUE(V::keywordsOf("").empty());
  EXPECT_TRUE(V::keywordsOf("not json").empty());
  EXPECT_TRUE(V::keywordsOf(R"({"data_source":{}})").empty());
  EXPECT_TRUE(V::keywordsOf(R"({"data_source":{"poi_type":"咖啡"}})").empty());
  EXPECT_TRUE(V::keywordsOf(R"({"data_source":{"poi_type":[]}})").empty());
  EXPECT_TRUE(V::keywordsOf(R"({"data_source":[1]})").empty());
  EXPECT_EQ(V::keywordsOf(R"({"data_source":{"poi_type":[1,"a",null,{"b":2},"c"]}})"),
            (std::vector<std::string>{"a", "c"}));
}

TEST_F(NearbyTest, NoKeywordsNoSearch) {
  placeDevice(116.40, 39.90);
  auto scene = sceneOf(33);
  scene->extraDesc = R"({"data_source":{"poi_type":[]}})";
  auto screen = std::make_shared<KQWInterfaceTaskInfoViewController>();
  screen->setScene(scene);
  show(screen);
  settle(kList, 1);
  uit::pumpUntil([] { return false; }, 150);
  EXPECT_EQ(screen->pageNum, 0);
  EXPECT_FALSE(screen->isSearching());
  EXPECT_TRUE(screen->taskArray.empty());
  EXPECT_TRUE(uit::pumpUntil([&] { return screen->myGps != nullptr; }));
  uit::pump();
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在获取位置信息");  // no answer comes to dismiss it
}

// Leaving before a usable fix stops the tracker: the next screen starts it
// as its own listener.
TEST_F(NearbyTest, LeavingBeforeAFixStopsTheTracker) {
  auto screen = openNearby(0, 0);  // the no-fix position: the tracker goes on
  ASSERT_TRUE(uit::pumpUntil([] { return KQWMapManager::sharedManager()->running(); }));
  nav_->popViewControllerAnimated(false);
  uit::pump();
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());
}

TEST_F(NearbyTest, OnlyAPositionAboveZeroOnBothAxesIsUsed) {
  struct Case {
    float x, y;
    bool used;
  } cases[] = {{0, 0, false}, {116.3f, 0, false}, {0, 39.9f, false}, {-43.2f, -22.9f, false},
               {151.2f, -33.9f, false}, {-73.98f, 40.75f, false}, {116.4f, 39.9f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    auto screen = std::make_shared<KQWInterfaceTaskInfoViewController>();
    screen->setScene(sceneOf(33));
    screen->completeLocalGPS(FQGPS::buildQuickWithX_andY_andAccuray(c.x, c.y, 10));
    EXPECT_EQ(screen->myGps != nullptr, c.used);
  }
}

// ---- the tasks around the device ----

TEST_F(NearbyTest, GeoListPagesAroundThePosition) {
  placeDevice(116.40, 39.90);
  auto screen = show(std::make_shared<KQWGeoTaskInfoListViewController>());
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->activityList.empty(); }));
  auto first = listQueries("GeoTaskInfo");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].count("task_scene_id"), 0u);
  EXPECT_NEAR(std::stod(first[0]["x"]), 116.40, 1e-4);
  EXPECT_NEAR(std::stod(first[0]["y"]), 39.90, 1e-4);
  EXPECT_EQ(first[0]["offset"], "0");
  EXPECT_EQ(first[0]["limit"], "20");
  EXPECT_EQ(screen->taskListTableView->numberOfRowsInSection(0), 21);
  auto* cell = dynamic_cast<KQWTaskListTableViewCell*>(screen->taskListTableView->cellForRowAtIndexPath({0, 0}));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->descriptionLabelView->text().rfind("距离", 0), 0u);
  shot("geo-list.png");
  ASSERT_TRUE(tapLoadMore(*screen->taskListTableView));
  ASSERT_TRUE(tapLoadMore(*screen->taskListTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return screen->activityList.size() > 20; }));
  uit::pumpUntil([] { return false; }, 150);
  auto pages = listQueries("GeoTaskInfo");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]["offset"], "20");
  EXPECT_EQ(screen->activityList.size(), 28u);
  EXPECT_TRUE(screen->isEnd);
  // The filter pop-up: two taps show and hide it; its entry leaves the list.
  screen->chooseTaskType();
  EXPECT_EQ(screen->popView->superview(), screen->view().get());
  screen->chooseTaskType();
  EXPECT_EQ(screen->popView->superview(), nullptr);
  screen->chooseTaskType();
  screen->toChooseAllTask(*screen->popView);
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), root_.get());
}

// The list shows the service's page as it came, in its order, far tasks
// included (the service decides what is near); the next page's offset is the
// number of tasks listed.
TEST_F(NearbyTest, GeoListKeepsTheServicesOrderAndOffset) {
  // A full page: one task 1.5 km off that allows 5 km, one in another city
  // with no limit, eighteen in another city that allow 1 km.
  auto task = [](int id, double x, double y, int allow) {
    return nlohmann::json{{"id", id}, {"scene_id", 32}, {"category", "IOS_STEP"}, {"title", "任务" + std::to_string(id)},
                          {"description", "门店"}, {"is_active", 1}, {"min_version_code", 1}, {"left_num", 5},
                          {"awards", nlohmann::json::array()},
                          {"extra", {{"app_version", 1}, {"task_list_view_type", "GEO"},
                                     {"layout", {{"pages", nlohmann::json::array({{{"views", nlohmann::json::array()}}})}}},
                                     {"location", {{"x", x}, {"y", y}}}, {"allow_distance", allow}}}};
  };
  nlohmann::json list = nlohmann::json::array();
  std::vector<int32_t> sent;
  for (int i = 0; i < 18; ++i) {
    list.push_back(task(919 - i, -73.99, 40.75, 1000));
    sent.push_back(919 - i);
  }
  list.push_back(task(900, 116.41, 39.91, 5000));
  list.push_back(task(901, -73.99, 40.75, 0));
  sent.push_back(900);
  sent.push_back(901);
  const std::string body = nlohmann::json{{"result", {{"result", "Success"}, {"list", list}}}}.dump();
  peer().fault("FERNQUILL_HOST", kList, fqpeer::Fault::replace(fqpeer::Reply::json(body)).once());
  placeDevice(116.40, 39.90);
  auto screen = show(std::make_shared<KQWGeoTaskInfoListViewController>());
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->activityList.empty(); }));
  std::vector<int32_t> ids;
  for (const auto& t : screen->activityList) ids.push_back(t->serverId);
  EXPECT_EQ(ids, sent);
  EXPECT_FALSE(screen->isEnd);  // the service's page was full
  EXPECT_EQ(screen->taskListTableView->numberOfRowsInSection(0), 21);
  ASSERT_TRUE(tapLoadMore(*screen->taskListTableView));
  ASSERT_TRUE(uit::pumpUntil([&] { return listQueries("GeoTaskInfo").size() == 2; }));
  EXPECT_EQ(listQueries("GeoTaskInfo")[1]["offset"], "20");
}

TEST_F(NearbyTest, SceneListInPositionModeAsksWithThePosition) {
  placeDevice(116.42, 39.93);
  auto screen = std::make_shared<KQWTaskInfoListViewController>();
  screen->setScene(sceneOf(32));
  show(screen);
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->activityList.empty(); }));
  auto q = listQueries("TaskInfo");
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0]["task_scene_id"], "32");
  EXPECT_NEAR(std::stod(q[0]["x"]), 116.42, 1e-4);
  EXPECT_EQ(screen->activityList.size(), 3u);
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());
  ASSERT_TRUE(tapLoadMore(*screen->taskListTableView));
  settle(kList, 2);
  q = listQueries("TaskInfo");
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[1]["offset"], "20");
  EXPECT_EQ(q[1].count("x"), 1u);  // load-more keeps the position
}

// The load-more button of the last row ("" when there is none).
std::string loadMoreTitle(ui::TableView& table) {
  const long rows = table.numberOfRowsInSection(0);
  auto* cell = rows > 0 ? table.cellForRowAtIndexPath({0, rows - 1}) : nullptr;
  auto* button = cell ? dynamic_cast<ui::Button*>(cell->viewWithTag(9)) : nullptr;
  return button ? button->titleForState(ui::ControlStateNormal) : "";
}

// A failed next page keeps the rows and the button as they are ("正在加载...")
// and the next tap asks for the same page again, in both paged lists.
TEST_F(NearbyTest, AFailedNextPageKeepsTheRowsAndAsksTheSamePageAgain) {
  struct Case {
    const char* list;
    const char* action;
    size_t firstPage;
  } cases[] = {{"geo", "GeoTaskInfo", 20}, {"scene", "TaskInfo", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    placeDevice(116.40, 39.90);
    std::shared_ptr<ui::ViewController> screen;
    ui::TableView* table = nullptr;
    std::function<size_t()> rows;
    if (std::string(c.list) == "geo") {
      auto geo = show(std::make_shared<KQWGeoTaskInfoListViewController>());
      ASSERT_TRUE(uit::pumpUntil([&] { return !geo->activityList.empty(); }));
      screen = geo;
      table = geo->taskListTableView.get();
      rows = [geo] { return geo->activityList.size(); };
    } else {
      auto list = std::make_shared<KQWTaskInfoListViewController>();
      list->setScene(sceneOf(32));
      show(list);
      ASSERT_TRUE(uit::pumpUntil([&] { return !list->activityList.empty(); }));
      screen = list;
      table = list->taskListTableView.get();
      rows = [list] { return list->activityList.size(); };
    }
    ASSERT_EQ(rows(), c.firstPage);
    const size_t asked = listQueries(c.action).size();
    peer().fault("FERNQUILL_HOST", kList,
                 fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Fail","errMsg":"服务繁忙"}})")).once());
    ASSERT_TRUE(tapLoadMore(*table));
    settle(kList, asked + 1);
    EXPECT_EQ(ui::ProgressDisplay::status(), "获取失败");
    EXPECT_EQ(rows(), c.firstPage);
    EXPECT_EQ(loadMoreTitle(*table), "正在加载...");
    ASSERT_TRUE(tapLoadMore(*table));
    settle(kList, asked + 2);
    auto q = listQueries(c.action);
    ASSERT_EQ(q.size(), asked + 2);
    EXPECT_EQ(q[asked]["offset"], q[asked + 1]["offset"]);
    nav_->popViewControllerAnimated(false);
    uit::pump();
    peer().clearRecords();
  }
}

// The tracker already running for another screen: the list still says it
// waits for the position, and does not take the tracker over.
TEST_F(NearbyTest, GeoListWaitsForThePositionAlsoWhenTheTrackerRuns) {
  struct Other : KQWMapGPSDelegate {
    void completeLocalGPS(const std::shared_ptr<FQGPS>&) override {}
  };
  auto other = std::make_shared<Other>();
  KQWMapManager::sharedManager()->startWithDelegate(other);
  auto screen = std::make_shared<KQWGeoTaskInfoListViewController>();
  nav_->pushViewController_animated(screen, false);
  EXPECT_EQ(ui::ProgressDisplay::status(), "正在获取位置");
  EXPECT_EQ(KQWMapManager::sharedManager()->delegate(), other);
}

// A task opened from the list starts the tracker for its page while it
// loads, before the list disappears: the list leaving does not stop it.
TEST_F(NearbyTest, ATaskOpenedFromTheGeoListKeepsItsTracker) {
  const nlohmann::json task = {
      {"id", 930}, {"scene_id", 32}, {"category", "IOS_STEP"}, {"title", "定位任务"}, {"description", "门店"},
      {"is_active", 1}, {"min_version_code", 1}, {"left_num", 5}, {"awards", nlohmann::json::array()},
      {"extra", {{"app_version", 1}, {"task_list_view_type", "GEO"},
                 {"layout", {{"pages", nlohmann::json::array({{{"views", nlohmann::json::array({
                                {{"type", "input"}, {"category", "Address"}, {"necessary", 1}}})}}})}}},
                 {"location", {{"x", 116.40}, {"y", 39.90}}}}}};
  const std::string body =
      nlohmann::json{{"result", {{"result", "Success"}, {"list", nlohmann::json::array({task})}}}}.dump();
  peer().fault("FERNQUILL_HOST", kList, fqpeer::Fault::replace(fqpeer::Reply::json(body)).once());
  placeDevice(116.40, 39.90);
  auto screen = show(std::make_shared<KQWGeoTaskInfoListViewController>());
  ASSERT_TRUE(uit::pumpUntil([&] { return !screen->activityList.empty(); }));
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());  // stopped at the list's fix
  uit::tapRow(*screen->taskListTableView, {0, 0});
  uit::pump();
  ASSERT_NE(nav_->viewControllers().back(), screen);
  EXPECT_TRUE(uit::pumpUntil([] { return KQWMapManager::sharedManager()->running(); }));
  EXPECT_NE(KQWMapManager::sharedManager()->delegate().get(), static_cast<KQWMapGPSDelegate*>(screen.get()));
}

}  // namespace
