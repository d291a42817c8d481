// A step task on the local peer through the ui test driver: status check,
// deadline, pages built from the layout, positions, draft, submission, share.
#include "task_test_support.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>

#include "app/core/biz_facade.h"
#include "app/core/io_util.h"
#include "app/core/kqw_dao.h"
#include "app/core/services/upload_request.h"
#include "app/core/util/log_helper.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/KMKBundle.h"
#include "map/sdk/src/view/MapView.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "tests/app/ViewControllers/TaskViewController/map_view_checks.h"
#include "tools/peer/service_module.h"

namespace {

using namespace tasktest;
namespace pf = platform::foundation;
using pf::Value;

struct Recorder : TaskManageDelegate {
  std::vector<std::pair<int32_t, std::any>> calls;
  void completeWithState_andData(int32_t state, const std::any& data) override { calls.emplace_back(state, data); }
};

// Waits until the map's centre is at the longitude (the map follows a fix).
bool centredOn(const KMKMapView& map, double lng) {
  return uit::pumpUntil([&] { return std::abs(map.centerCoordinate().longitude - lng) < 1e-5; }, 3000);
}

class StepTaskTest : public ScreenTest {
 protected:
  // The task infos of scene 19, stored with their local ids.
  std::shared_ptr<FQTaskInfo> info(int32_t id) {
    if (infos_.empty()) {
      auto r = std::make_shared<Recorder>();
      BizFacade::sharedBizFacade()->taskManager()->getTaskInfoWithDelegate_andSceneId(r, 19);
      EXPECT_TRUE(uit::pumpUntil([&] { return !r->calls.empty(); }));
      if (r->calls.empty()) return nullptr;
      infos_ = std::any_cast<std::vector<std::shared_ptr<FQTaskInfo>>>(r->calls[0].second);
    }
    for (const auto& i : infos_)
      if (i->serverId == id) return i;
    return nullptr;
  }
  KQWTaskStepPageViewController* open(const std::shared_ptr<FQTaskInfo>& task) {
    auto screen = KQWTaskBaseStepViewController::buildView(task);
    if (!screen) return nullptr;
    const size_t before = peer().requests("FERNQUILL_HOST", "/app/appTaskV2/verify").size();
    nav_->pushViewController_animated(screen, false);
    uit::pump();
    EXPECT_TRUE(peer().waitFor("FERNQUILL_HOST", "/app/appTaskV2/verify", before + 1));
    uit::pumpUntil([&] { return false; }, 100);
    return dynamic_cast<KQWTaskStepPageViewController*>(screen.get());
  }
  KQWStepContinousViewController* page(KQWTaskStepPageViewController* pager) {
    return pager && pager->innerPageViewController
               ? dynamic_cast<KQWStepContinousViewController*>(pager->innerPageViewController->topViewController())
               : nullptr;
  }
  std::vector<std::shared_ptr<FQTaskInfo>> infos_;
};

TEST_F(StepTaskTest, DispatchByCategory) {
  auto make = [](const std::string& category, bool pages) {
    auto i = std::make_shared<FQTaskInfo>();
    i->category = category;
    if (pages) i->viewArray.push_back(std::make_shared<FQView>());
    return i;
  };
  EXPECT_TRUE(KQWTaskBaseStepViewController::buildView(make("IOS_STEP", true)));
  EXPECT_TRUE(KQWTaskBaseStepViewController::buildView(make("STEP", true)));
  EXPECT_FALSE(KQWTaskBaseStepViewController::buildView(make("STEP", false)));
  EXPECT_FALSE(KQWTaskBaseStepViewController::buildView(make("SOMETHING", true)));
  auto task = std::make_shared<FQTask>();
  task->taskInfo = make("IOS_VOTE", true);
  EXPECT_FALSE(KQWTaskBaseDetailViewController::buildView_andReadonly(task, true));
}

TEST_F(StepTaskTest, AWholeStepTaskIsSavedAsADraftThenSubmitted) {
  ASSERT_TRUE(info(191));
  auto task = FQTaskInfo::copyTask(*info(191));
  task->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4037f, 39.9101f, 0);
  placeDevice(116.4037, 39.9101);  // a fix near the task
  auto* pager = open(task);
  ASSERT_TRUE(pager);
  EXPECT_EQ(nav_->topViewController(), pager);  // verify 1: the user stays
  auto* first = page(pager);
  ASSERT_TRUE(first);
  // Numbering: a rejected input is skipped, the device info is numbered but not drawn.
  std::vector<std::string> names;
  for (const auto& c : first->comArray)
    if (c->com() && c->com()->type == "input") names.push_back(std::to_string(c->extra_index) + ":" + c->extra_name);
  EXPECT_EQ(names, (std::vector<std::string>{"0:no-title", "1:1;门店信息", "2:1;门店信息", "3:2；位置", "4:2；位置"}));
  // The unknown category's alert, then "GPS" once, then the address.
  ASSERT_TRUE(uit::pumpUntil([&] { return first->address == "纽约州 纽约 曼哈顿"; })) << first->address;
  auto alerts = ui::AlertView::visibleAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0]->message, "这个任务不适合iOS平台，做其他的任务吧~");
  EXPECT_EQ(alerts[1]->title, "GPS定位成功！");
  for (const auto& a : alerts) a->clickButtonAtIndex(0);
  EXPECT_FALSE(first->nextStepButton->isEnabled());  // the required remark and address
  EXPECT_TRUE(KQWMapManager::sharedManager()->running());  // a map keeps tracking
  pushFix(116.4038, 39.9102);
  EXPECT_FALSE(uit::topAlert());
  auto* map = uit::findFirst<KMKMapView>(first->view().get());
  ASSERT_TRUE(map);
  EXPECT_NEAR(map->centerCoordinate().longitude, 116.4038, 1e-5);  // the kit's fixes are single precision
  auto remark = std::dynamic_pointer_cast<KQWRemarkCom>(first->comArray[2]);
  ASSERT_TRUE(remark);
  ASSERT_TRUE(uit::typeText(*remark->tvRemark, "门店开着"));
  auto addressCom = std::dynamic_pointer_cast<KQWAddressCom>(first->comArray[6]);
  ASSERT_TRUE(addressCom);
  ASSERT_TRUE(uit::typeText(*addressCom->tfAddress, "二楼"));
  EXPECT_TRUE(first->nextStepButton->isEnabled());
  shot("step-first-page.png");
  first->clickToNext();
  uit::pump();
  auto* second = page(pager);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->stepIndex, 1);
  EXPECT_FALSE(second->btnSave->isHidden());
  EXPECT_TRUE(second->nextStepButton->isHidden());
  shot("step-second-page.png");
  // Save: the draft holds every visited page's answers.
  auto drafts = [] { return BizFacade::sharedBizFacade()->taskManager()->getDraftTaskList(); };
  const size_t before = drafts().size();
  second->save();
  uit::pump();
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_FALSE(KQWMapManager::sharedManager()->running());  // the save stopped the tracker
  ASSERT_EQ(drafts().size(), before + 1);
  auto draft = drafts().back();
  ASSERT_EQ(draft->userinputList.size(), 6u);
  EXPECT_EQ(draft->userinputList[1]->detail, "门店开着");
  EXPECT_EQ(draft->userinputList[4]->detail, "纽约州 纽约 曼哈顿二楼");
  EXPECT_EQ(draft->userinputList[1]->extraDesc, R"({"page":0,"index":1,"name":"1;门店信息"})");

  // Opened again: the page starts as new, the draft stays in the store;
  // then filled and submitted.
  pager = open(task);
  first = page(pager);
  ASSERT_TRUE(first);
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  ASSERT_TRUE(uit::pumpUntil([&] { return !first->address.empty(); }));
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto reopenedRemark = std::dynamic_pointer_cast<KQWRemarkCom>(first->comArray[2]);
  auto reopenedAddress = std::dynamic_pointer_cast<KQWAddressCom>(first->comArray[6]);
  ASSERT_TRUE(reopenedRemark && reopenedAddress);
  EXPECT_EQ(reopenedRemark->tvRemark->text(), "门店备注");
  EXPECT_EQ(reopenedAddress->tfAddress->text(), "");
  EXPECT_FALSE(first->nextStepButton->isEnabled());
  uit::typeText(*reopenedRemark->tvRemark, "好");
  uit::typeText(*reopenedAddress->tfAddress, "一楼");
  first->clickToNext();
  uit::pump();
  second = page(pager);
  int scores = -1;
  auto obs = pf::NotificationCenter::defaultCenter()->addObserverForName("ADD-SCORE", nullptr, [&](const pf::Notification& n) {
    if (auto v = n.objectAs<Value>()) scores = int(v->integerValue());
  });
  auto service = peer().module<fqpeer::ServiceModule>("service");
  const size_t submitted = service->submissions().size();
  second->commit();
  second->commit();  // a second tap during the submission sends nothing
  EXPECT_TRUE(second->isSubmitting());
  ASSERT_TRUE(uit::pumpUntil([&] { return scores >= 0; }, 8000));
  pf::NotificationCenter::defaultCenter()->removeObserver(obs);
  EXPECT_EQ(scores, 5);  // what the task is listed at
  ASSERT_EQ(service->submissions().size(), submitted + 1);
  const auto submittedBody = service->submissions().back();
  const auto& inputs = submittedBody["input_list"];
  ASSERT_EQ(inputs.size(), 6u);
  EXPECT_EQ(inputs[1]["content"], "好");
  EXPECT_EQ(inputs[4]["content"], "纽约州 纽约 曼哈顿一楼");
  EXPECT_EQ(inputs[5]["extra"], R"({"page":1,"index":0,"name":"3;补充"})");
  EXPECT_EQ(nav_->topViewController(), root_.get());
  EXPECT_EQ(drafts().size(), before + 1);  // the task handed in was not the draft
}

// One start time for all tasks: a task opened later moves the clock of the
// one still open; a task without a limit is never timed.
TEST_F(StepTaskTest, TheDeadlineCountsFromTheLastTaskOpened) {
  auto clock = std::make_shared<pf::ManualClock>(1.9e9);
  pf::setCurrentClock(clock);
  auto task = info(191);
  ASSERT_TRUE(task);
  auto other = FQTaskInfo::copyTask(*task);
  other->serverId = 193;
  other->overTime = task->overTime;
  auto* pager = open(task);
  ASSERT_TRUE(pager);
  EXPECT_EQ(pf::UserDefaults::standard()->integerForKey("begin_time"), 1900000000);
  clock->setEpochSeconds(1.9e9 + 600);
  open(other);
  EXPECT_EQ(pf::UserDefaults::standard()->integerForKey("begin_time"), 1900000600);
  nav_->popViewControllerAnimated(false);
  uit::pump();
  auto* first = page(pager);
  ASSERT_TRUE(first);
  struct Case {
    int32_t overTime;
    double at;  // seconds after the first opening
    bool late;
  } cases[] = {{30, 600 + 1800, false}, {0, 600 + 99999, false}, {30, 600 + 1801, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at);
    task->overTime = c.overTime;
    clock->setEpochSeconds(1.9e9 + c.at);
    ui::ProgressDisplay::dismiss();
    first->commit();  // in time: the distance check stops it here
    EXPECT_EQ(ui::ProgressDisplay::status() == "你已超时，任务无法提交", c.late);
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  }
  EXPECT_FALSE(first->isSubmitting());
  pf::setCurrentClock(nullptr);
}

TEST_F(StepTaskTest, StatusAnswersCloseTheScreen) {
  auto base = info(194);
  ASSERT_TRUE(base);
  struct Case {
    int32_t id;
    const char* message;  // nullptr: no alert
    bool refresh;
  } cases[] = {{194, "这个任务已经关闭啦~", true}, {196, "你已经完成的任务数量足够了！", false}, {197, "", true}, {198, nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    pf::UserDefaults::standard()->removeObjectForKey("NeedRefresh");
    auto t = FQTaskInfo::copyTask(*base);
    t->serverId = c.id;
    open(t);
    ASSERT_TRUE(uit::pumpUntil([&] { return nav_->topViewController() == root_.get(); }));
    if (c.message) {
      ASSERT_TRUE(uit::topAlert());
      EXPECT_EQ(uit::topAlert()->message, c.message);
      uit::answerAlert("好哒");
    }
    EXPECT_EQ(pf::UserDefaults::standard()->integerForKey("NeedRefresh"), c.refresh ? 1 : 0);
  }
  // An answer after the user left changes no screen.
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/verify", fqpeer::Fault::delay(200));
  auto t = FQTaskInfo::copyTask(*base);
  auto screen = KQWTaskBaseStepViewController::buildView(t);
  nav_->pushViewController_animated(screen, false);
  nav_->popViewControllerAnimated(false);
  auto other = std::make_shared<ui::ViewController>();
  nav_->pushViewController_animated(other, false);
  uit::pumpUntil([&] { return false; }, 600);
  EXPECT_EQ(nav_->topViewController(), other.get());
  EXPECT_FALSE(uit::topAlert());
}

TEST_F(StepTaskTest, ShareLinkStates) {
  auto task = info(192);
  ASSERT_TRUE(task);
  auto* p = page(open(task));
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->btnShowQRCode->isHidden());
  EXPECT_TRUE(p->btnCommit->isHidden());
  EXPECT_TRUE(p->nextStepButton->isHidden());
  KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms("fq-test-key", std::nullopt);
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  KSSocialShareSDK_Internal::clearRecordedShareMenus();
  p->shareQRCode();
  ASSERT_TRUE(uit::pumpUntil([] { return !KSSocialShareSDK_Internal::recordedShareMenus().empty(); }));
  auto menu = KSSocialShareSDK_Internal::recordedShareMenus()[0];
  EXPECT_EQ(menu.platforms, (std::vector<std::string>{"sinaweibo", "kaixin", "qqweibo", "qqdenglu", "renren",
                                                      "weixin_session", "sms", "email"}));
  EXPECT_EQ(menu.orientations, 26u);
  EXPECT_TRUE(menu.hideMultiShare);
  EXPECT_EQ(menu.content->url, "http://127.0.0.1/fernquill/n/share?u=1");
  EXPECT_EQ(menu.content->title, "VeskarWovenlot");
  // What the share came to is not shown: done, failed with the kit's error,
  // or cancelled.
  ASSERT_TRUE(menu.result);
  auto refusal = KSSocialError::errorWithErrorCode_errorMsg(1, std::string("未安装微信"));
  menu.result(KSSocialResultSuccess, "weixin_session", nullptr);
  menu.result(KSSocialResultFailed, "weixin_session", refusal.get());
  menu.result(KSSocialResultCancel, "weixin_session", nullptr);
  uit::pump();
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
  EXPECT_FALSE(uit::topAlert());
  p->showQRCode();
  ASSERT_TRUE(uit::pumpUntil([] { return ui::ModalPopupView::shared().isShowing(); }));
  auto* qr = uit::findFirst<ui::ImageView>(ui::ModalPopupView::shared().window());
  ASSERT_TRUE(qr && qr->image());
  shot("step-share-qr.png");
  ui::ModalPopupView::shared().hide(false);
  struct Case {
    const char* reply;
  } cases[] = {{R"({"result":{"result":"Success","share_status":0,"share_link":""}})"},
               {R"({"result":{"result":"Success","share_status":1,"share_link":"http://x"}})"}};
  for (const auto& c : cases) {
    peer().fault("FERNQUILL_HOST", "/app/appCrowdSpread/getShareLink", fqpeer::Fault::replace(fqpeer::Reply::json(c.reply)));
    p->showQRCode();
    ASSERT_TRUE(uit::pumpUntil([] { return uit::topAlert() != nullptr; }));
    EXPECT_EQ(uit::topAlert()->message, "正在给您生成专属渠道包，请稍候");
    EXPECT_FALSE(ui::ModalPopupView::shared().isShowing());
    uit::answerAlert("好哒");
  }
  // A status the answer leaves out reads as 0: the link is shown.
  peer().fault("FERNQUILL_HOST", "/app/appCrowdSpread/getShareLink",
               fqpeer::Fault::replace(fqpeer::Reply::json(R"({"result":{"result":"Success","share_link":"http://x"}})")));
  p->showQRCode();
  EXPECT_TRUE(uit::pumpUntil([] { return ui::ModalPopupView::shared().isShowing(); }));
  EXPECT_FALSE(uit::topAlert());
  ui::ModalPopupView::shared().hide(false);
}

// The trace file, which the user sends with "发送日志", keeps neither a reply
// value outside the allowlist nor a precise position nor a local file path.
TEST_F(StepTaskTest, TheTraceKeepsNoRawReplyPositionOrPath) {
  LogHelper::stop();
  LogHelper::start();
  const std::string trace = LogHelper::currentLogPath();
  ASSERT_FALSE(trace.empty());
  auto task = info(191);
  ASSERT_TRUE(task);
  peer().fault("FERNQUILL_HOST", "/app/appTaskV2/verify",
               fqpeer::Fault::replace(fqpeer::Reply::json(
                   R"({"result":{"result":"Success","verify":1,"manager_phone":"13800000000"}})")));
  placeDevice(116.40371, 39.91013);
  auto* pager = open(task);
  ASSERT_TRUE(pager);
  ASSERT_TRUE(uit::pumpUntil([&] { return page(pager) && page(pager)->gps != nullptr; }));
  MapManager::sharedMapManager()->start();  // the photo task's positions
  pushFix(116.40372, 39.91014);
  MapManager::sharedMapManager()->stop();
  FQUploadRequest::logPath(AppFolderHelper::getPhotoCachePath() + "/2015-06-01-10-00-00-000.png");
  LogHelper::stop();
  const std::string text = pf::FileManager::contentsAtPath(trace).value_or("");
  EXPECT_NE(text.find("...verify success"), std::string::npos);  // the lines are there
  EXPECT_EQ(text.find("13800000000"), std::string::npos);
  EXPECT_EQ(text.find("39.910"), std::string::npos);
  EXPECT_EQ(text.find("116.403"), std::string::npos);
  EXPECT_EQ(text.find("2015-06-01-10-00-00-000"), std::string::npos);
  EXPECT_NE(text.find("******.png"), std::string::npos);
}

// The step page's map loads the peer's map units around the task's place
// (its grid has every unit it drew for and misses none).
TEST_F(StepTaskTest, TheMapLoadsThePeersUnitsAtTheTask) {
  auto task = info(191);
  ASSERT_TRUE(task);
  placeDevice(-73.9857, 40.7484);
  auto* first = page(open(task));
  ASSERT_TRUE(first);
  auto* map = uit::findFirst<KMKMapView>(first->view().get());
  ASSERT_TRUE(map);
  auto* control = static_cast<_kestu_framework::CVMapControl*>(map->glueView()->controller()->getCMapControl());
  auto* grid = dynamic_cast<_kestu_framework::CGridLayer*>(
      reinterpret_cast<_kestu_framework::CBaseLayer*>(control->GetLayerByName(_kestu_vi::CVString("map"))));
  ASSERT_TRUE(grid);
  auto loaded = [&] { return grid->DataAt(0)->m_arrUnits.GetSize() > 0 && grid->DataAt(0)->m_arrMissing.GetSize() == 0; };
  EXPECT_TRUE(uit::pumpUntil(loaded, 5000)) << grid->DataAt(0)->m_arrUnits.GetSize() << " units, "
                                            << grid->DataAt(0)->m_arrMissing.GetSize() << " missing";
}

// The step page's map draws the peer's units in the style's colours (never
// an uncleared black frame), with the task's pin and the user's marker where
// the map's centre and level put their coordinates.
TEST_F(StepTaskTest, TheMapShowsTheStylesColoursThePinAndTheUser) {
  ASSERT_TRUE(info(191));
  auto task = FQTaskInfo::copyTask(*info(191));  // at the town: fixes above 0 on both axes
  task->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4037f, 39.9101f, 0);
  const double userLng = task->gps->x + 0.003, userLat = task->gps->y + 0.001;
  placeDevice(userLng, userLat);
  auto* first = page(open(task));
  ASSERT_TRUE(first);
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto* map = uit::findFirst<KMKMapView>(first->view().get());
  ASSERT_TRUE(map);
  auto* grid = maptest::gridOf(*map);
  ASSERT_TRUE(grid);
  // The map follows the user: centred on the device's position, with the
  // units there loaded.
  ASSERT_TRUE(centredOn(*map, userLng));
  ASSERT_TRUE(uit::pumpUntil([&] { return maptest::unitsLoaded(*grid); }, 5000))
      << grid->DataAt(0)->m_arrMissing.GetSize() << " missing";
  // A frame drawn with everything in.
  map->glueView()->setDrawFlag(true);
  KMMapViewManager::sharedInstance().drawStart();
  uit::pumpUntil([] { return false; }, 300);
  shot("step-map.png");

  const ui::Point pin = maptest::project(*map, task->gps->x, task->gps->y);
  const ui::Point user = maptest::project(*map, userLng, userLat);
  EXPECT_NEAR(user.x, map->frame().width() / 2, 1);
  EXPECT_NEAR(user.y, map->frame().height() / 2, 1);
  ASSERT_GT(std::hypot(pin.x - user.x, pin.y - user.y), 30);  // apart enough to tell
  maptest::expectMapColours(*map, *grid, pin, user);
  maptest::expectPinAndUser(*map, pin, user);
}

// The task's pin on the step page's map, found where the map's conversion
// puts the task's position on the screen: a tap there opens its callout
// with the task's name above the pin, a tap on another place of the map
// closes it, and a tap on the pin opens it again.
TEST_F(StepTaskTest, ATapOnTheTasksPinOpensItsCalloutAndATapOnTheMapClosesIt) {
  ASSERT_TRUE(info(191));
  auto task = FQTaskInfo::copyTask(*info(191));  // at the town: fixes above 0 on both axes
  task->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4037f, 39.9101f, 0);
  const double userLng = task->gps->x + 0.002, userLat = task->gps->y + 0.0008;
  placeDevice(userLng, userLat);
  auto* first = page(open(task));
  ASSERT_TRUE(first);
  // Located: the alerts answered as a person would, before touching the map.
  ASSERT_TRUE(uit::pumpUntil([&] { return first->gps != nullptr; }));
  while (uit::topAlert()) ASSERT_TRUE(uit::answerAlertAtIndex(0));
  auto* map = uit::findFirst<KMKMapView>(first->view().get());
  ASSERT_TRUE(map);
  ASSERT_TRUE(centredOn(*map, userLng));
  // The page dragged up beside the map until the whole map is in view.
  ASSERT_TRUE(first->scrollView);
  const ui::Rect visible = first->scrollView->convertRect_toView(first->scrollView->bounds(), nullptr);
  auto mapInView = [&] {
    const ui::Rect r = map->convertRect_toView(map->bounds(), nullptr);
    return visible.contains(ui::Point{r.minX(), r.minY()}) && visible.contains(ui::Point{r.maxX() - 1, r.maxY() - 1});
  };
  for (int i = 0; i < 4 && !mapInView(); ++i) {
    uit::drag(*window_, ui::Point{visible.maxX() - 4, visible.maxY() - 40}, ui::Point{visible.maxX() - 4, visible.minY() + 40});
    uit::pumpUntil([] { return false; }, 300);
  }
  ASSERT_TRUE(mapInView());
  // One annotation, the task's: its view is made by a drawn frame.
  ASSERT_EQ(map->annotations().size(), 1u);
  const auto annotation = map->annotations()[0];
  EXPECT_EQ(annotation->title(), task->name);
  EXPECT_NEAR(annotation->coordinate().latitude, task->gps->y, 1e-9);
  EXPECT_NEAR(annotation->coordinate().longitude, task->gps->x, 1e-9);
  ASSERT_TRUE(uit::pumpUntil([&] { return map->viewForAnnotation(annotation) != nullptr; }, 3000));
  uit::pumpUntil([] { return false; }, 100);
  auto pin = map->viewForAnnotation(annotation);
  ASSERT_TRUE(pin->image());

  // The task's point on the screen: the map's conversion, which the
  // projection from the map's centre and level confirms.
  const ui::Point onMap = maptest::project(*map, task->gps->x, task->gps->y);
  const ui::Point inMap = map->convertCoordinate_toPointToView(annotation->coordinate(), map);
  EXPECT_NEAR(inMap.x, onMap.x, 1);
  EXPECT_NEAR(inMap.y, onMap.y, 1);
  const ui::Point tip = map->convertCoordinate_toPointToView(annotation->coordinate(), window_.get());
  ASSERT_TRUE(map->convertRect_toView(map->bounds(), nullptr).contains(tip)) << tip.x << "," << tip.y;
  ASSERT_TRUE(window_->bounds().contains(tip)) << tip.x << "," << tip.y;
  // The pin stands on it: the middle of its bottom edge, and what a finger
  // just above the tip meets.
  const ui::Rect pinRect = pin->convertRect_toView(pin->bounds(), nullptr);
  EXPECT_NEAR(pinRect.midX(), tip.x, 1);
  EXPECT_NEAR(pinRect.maxY(), tip.y, 1);
  const ui::Point onPin{tip.x, tip.y - pinRect.height() / 2};
  ASSERT_EQ(window_->hitTest_withEvent(onPin, nullptr), pin.get());
  EXPECT_FALSE(pin->paopaoView());

  auto calloutShown = [&] {
    const auto& c = pin->paopaoView();
    return pin->isSelected() && c && c->window() == window_.get() && !c->isHidden();
  };
  uit::tapAt(*window_, onPin);
  ASSERT_TRUE(uit::pumpUntil(calloutShown, 2000));
  auto callout = std::dynamic_pointer_cast<KMKActionPaopaoView>(pin->paopaoView());
  ASSERT_TRUE(callout);
  EXPECT_EQ(callout->paopaoButton()->label()->text(), task->name);
  EXPECT_TRUE(callout->paopaoButton()->detailLabel()->isHidden());
  // Above the pin, the middle of its bottom edge on the pin's top, and in
  // front of the map where it is.
  uit::pumpUntil([] { return false; }, 100);
  const ui::Rect pinNow = pin->convertRect_toView(pin->bounds(), nullptr);
  const ui::Rect box = callout->convertRect_toView(callout->bounds(), nullptr);
  EXPECT_NEAR(box.midX(), pinNow.midX(), 1);
  EXPECT_NEAR(box.maxY(), pinNow.minY(), 1);
  ASSERT_TRUE(window_->bounds().contains(ui::Point{box.midX(), box.midY()}));
  ui::View* front = window_->hitTest_withEvent(ui::Point{box.midX(), box.midY()}, nullptr);
  ASSERT_TRUE(front && (front == callout.get() || front->isDescendantOfView(callout.get())));
  shot("step-map-callout.png");

  // The user walks on: the map follows, the pin with its callout stays on
  // the task's point.
  const double walkedLng = userLng + 0.0015;
  pushFix(walkedLng, userLat);
  ASSERT_TRUE(centredOn(*map, walkedLng));
  uit::pumpUntil([] { return false; }, 100);
  const ui::Point tipNow = map->convertCoordinate_toPointToView(annotation->coordinate(), window_.get());
  const ui::Rect pinMoved = pin->convertRect_toView(pin->bounds(), nullptr);
  const ui::Rect boxMoved = callout->convertRect_toView(callout->bounds(), nullptr);
  EXPECT_GT(std::abs(tipNow.x - tip.x), 10);
  EXPECT_NEAR(pinMoved.midX(), tipNow.x, 1);
  EXPECT_NEAR(pinMoved.maxY(), tipNow.y, 1);
  EXPECT_NEAR(boxMoved.midX(), pinMoved.midX(), 1);
  EXPECT_NEAR(boxMoved.maxY(), pinMoved.minY(), 1);
  EXPECT_TRUE(calloutShown());

  // A tap on a place of the map away from the pin, its callout and the
  // user's mark closes the callout; the pin stays.
  const ui::Rect mapRect = map->convertRect_toView(map->bounds(), nullptr);
  const ui::Point elsewhere{mapRect.maxX() - 30, mapRect.minY() + 30};
  ASSERT_FALSE(boxMoved.contains(elsewhere));
  ASSERT_FALSE(pinMoved.contains(elsewhere));
  uit::tapAt(*window_, elsewhere);
  ASSERT_TRUE(uit::pumpUntil([&] { return !pin->isSelected() && !callout->superview(); }, 2000));
  EXPECT_EQ(map->viewForAnnotation(annotation), pin);
  EXPECT_EQ(pin->window(), window_.get());

  // Again on the pin: the callout is back with the same name.
  const ui::Rect pinAgain = pin->convertRect_toView(pin->bounds(), nullptr);
  uit::tapAt(*window_, ui::Point{pinAgain.midX(), pinAgain.midY()});
  ASSERT_TRUE(uit::pumpUntil(calloutShown, 2000));
  EXPECT_EQ(std::dynamic_pointer_cast<KMKActionPaopaoView>(pin->paopaoView())->paopaoButton()->label()->text(),
            task->name);
}

// A page with a map, an unchanged position and nobody touching: every fix,
// the same one again, is still logged and posted as "LOADING", but no map
// frame is drawn and the window repaints nothing. The CPU time of the
// process over the idle run is printed.
TEST_F(StepTaskTest, AnIdleMapPageReportsEveryFixAndDrawsNothing) {
  ASSERT_TRUE(info(191));
  auto task = FQTaskInfo::copyTask(*info(191));  // at the town: fixes above 0 on both axes
  task->gps = FQGPS::buildQuickWithX_andY_andAccuray(116.4037f, 39.9101f, 0);
  placeDevice(task->gps->x + 0.001, task->gps->y);
  auto* first = page(open(task));
  ASSERT_TRUE(first);
  for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
  auto* map = uit::findFirst<KMKMapView>(first->view().get());
  ASSERT_TRUE(map);
  auto* grid = maptest::gridOf(*map);
  ASSERT_TRUE(grid);
  ASSERT_TRUE(uit::pumpUntil([&] { return maptest::unitsLoaded(*grid); }, 5000));
  const auto& gl = map->glueView()->context();
  ASSERT_TRUE(gl);
  // The first frames and fixes settle: no frame for a second (later on a
  // loaded machine, where labels and units still come in).
  uit::pumpUntil([] { return false; }, 2500);
  for (uint64_t last = gl->framesPresented(), waited = 0; waited < 20000; waited += 1000) {
    uit::pumpUntil([] { return false; }, 1000);
    if (gl->framesPresented() == last) break;
    last = gl->framesPresented();
  }
  auto cpuSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  };
  pf::ConsoleCapture console;
  int loadings = 0;
  auto loading = pf::NotificationCenter::defaultCenter()->addObserverForName(
      "LOADING", nullptr, [&](const pf::Notification&) { ++loadings; });
  const uint64_t frames = gl->framesPresented(), generation = ui::View::displayGeneration();
  const double cpu = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  uit::pumpUntil([] { return false; }, 3000);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = cpuSeconds() - cpu;
  pf::NotificationCenter::defaultCenter()->removeObserver(loading);
  int positionLines = 0;
  for (const auto& m : console.messages()) positionLines += m.find("loacation is") != std::string::npos ? 1 : 0;
  const uint64_t drawn = gl->framesPresented() - frames, repaints = ui::View::displayGeneration() - generation;
  std::printf("idle map page over %.1f s: %.1f %% of a core, %.2f map frames/s, %.2f window changes/s, %.2f position lines/s\n",
              wall, 100.0 * used / wall, double(drawn) / wall, double(repaints) / wall, positionLines / wall);
  EXPECT_EQ(drawn, 0u);
  EXPECT_EQ(repaints, 0u);
  EXPECT_GT(loadings, 0);
  EXPECT_EQ(positionLines, loadings);
  // Still alive: a new position moves the user's marker.
  pushFix(task->gps->x + 0.002, task->gps->y);
  uit::pumpUntil([] { return false; }, 300);
  EXPECT_GT(ui::View::displayGeneration(), generation);
}

}  // namespace
