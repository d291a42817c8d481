// The map view manager: one display link while drawing is wanted, a control
// per further view, the frames of every listed view, pause and background.
#include "platform/device/device_profile.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

using Lines = std::vector<std::string>;

TEST_F(MapViewTest, ManagerGivesEachFurtherViewItsOwnControlAndDrivesTheirFrames) {
  auto& manager = KMMapViewManager::sharedInstance();
  IVMapbaseInterface* first = view_->controller()->getCMapControl();
  EXPECT_EQ(manager.getCMapControlWithMapView(view_), first);
  auto second = MapView::initWithFrame(Rect(0, 0, 160, 240));
  extra_.push_back(second);
  window_->addSubview(second);
  auto secondDelegate = std::make_shared<RecordingDelegate>();
  second->setDelegate(secondDelegate);
  IVMapbaseInterface* own = second->controller()->getCMapControl();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, first);
  ASSERT_EQ(manager.getmapViewList().size(), 2u);
  EXPECT_EQ(manager.getmapViewList()[1], second);
  EXPECT_FALSE(manager.addMapViewInManager(second));
  second->controller()->OnResume();
  // One link, kept while either view still draws.
  manager.drawStart();
  auto link = manager.displayLink();
  ASSERT_TRUE(link);
  manager.drawStart();
  EXPECT_EQ(manager.displayLink(), link);
  view_->setDrawFlag(false);
  second->setDrawFlag(true);
  manager.drawStop();
  EXPECT_EQ(manager.displayLink(), link);
  // Each tick draws every listed view.
  view_->setDrawFlag(true);
  Log().clear();
  link->step();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Log(), (Lines{"frame"}));
  EXPECT_EQ(secondDelegate->log, (Lines{"frame"}));
  view_->setDrawFlag(false);
  second->setDrawFlag(false);
  manager.drawStop();
  EXPECT_FALSE(manager.displayLink());
  // In the background no link starts and the controls pause.
  manager.setIsBackGround(true);
  EXPECT_TRUE(static_cast<CVMapControl*>(own)->IsPaused());
  manager.drawStart();
  EXPECT_FALSE(manager.displayLink());
  manager.setIsBackGround(false);
  EXPECT_FALSE(static_cast<CVMapControl*>(own)->IsPaused());
  // Leaving the list once; the control made for the view goes with it.
  EXPECT_TRUE(manager.removeMapViewInManager(second.get()));
  EXPECT_FALSE(manager.removeMapViewInManager(second.get()));
  EXPECT_EQ(manager.getmapViewList().size(), 1u);
  const int controls = CVMapControl::ControlCount();
  second->removeFromSuperview();
  second.reset();
  extra_.clear();
  EXPECT_EQ(CVMapControl::ControlCount(), controls - 1);
  // With one view the link stops even while it draws.
  manager.drawStart();
  view_->setDrawFlag(true);
  manager.drawStop();
  EXPECT_FALSE(manager.displayLink());
}

TEST_F(MapViewTest, OnlyTheOldestDevicesDrawEverySecondFrame) {
  const auto saved = platform::device::DeviceProfile::current();
  auto& manager = KMMapViewManager::sharedInstance();
  struct Case {
    const char* machine;
    int64_t interval;
  } cases[] = {{"iPhone3,1", 2}, {"iPhone1,2", 2}, {"iPod4,1", 2}, {"iPhone4,1", 1}, {"iPod5,1", 1}, {"x86_64", 1}};
  for (const Case& c : cases) {
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.machine = c.machine; });
    manager.initMapDrawFreshParam();
    EXPECT_EQ(manager.animationFrameInterval(), c.interval) << c.machine;
  }
  platform::device::DeviceProfile::setCurrent(saved);
  manager.initMapDrawFreshParam();
}

TEST_F(MapViewTest, TheInitBundleFollowsTheScreenAndTheSandbox) {
  CVBundle b = KMMapViewManager::InitBundle();
  const std::string docs = platform::foundation::Sandbox::documentsDir();
  const std::string caches = platform::foundation::Sandbox::cachesDir();
  EXPECT_EQ(U8(*b.GetString(CVString("cfgdataroot"))), docs + "cfg/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("vmpdataroot"))), docs + "vmp/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdataroot"))), caches + "OnlineMapCache/");
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdatapast"))), caches + "vmp/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("importroot"))), docs + "KestuMap/vmp/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("stylerespath"))), docs + "cfg/a/");
  // 320 x (480 - 20) points at 2 pixels a point.
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cx")), 640);
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cy")), 920);
  EXPECT_EQ(b.GetInt(CVString("ndpi")), 326);
  EXPECT_EQ(b.GetFloat(CVString("fdpi")), 320.0f);
  EXPECT_EQ(b.GetInt(CVString("maptmpmax")), 20971520);
  EXPECT_EQ(b.GetInt(CVString("domtmpmax")), 52428800);
  EXPECT_EQ(b.GetInt(CVString("itstmpmax")), 5242880);
  EXPECT_EQ(b.GetInt(CVString("ssgtmpmax")), 52428800);
}

}  // namespace
}  // namespace fqtest
