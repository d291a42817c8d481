// The map view manager: one display link while drawing is wanted, a control
// per further view, the frames of every listed view, pause and background.
#include <filesystem>

#include "platform/device/device_profile.h"
#include "platform/foundation/files.h"
#include "tools/peer/mapclient_module.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

using Lines = std::vector<std::string>;

// The fixture has already listed view_, so the view made here is the further one. The steps build
// on each other: drawStart and drawStop are called directly, and displayLink() shows the state
// each one leaves.
TEST_F(MapViewTest, ManagerGivesEachFurtherViewItsOwnControlAndDrivesTheirFrames) {
  auto& manager = KMMapViewManager::sharedInstance();
  IVMapbaseInterface* first = view_->controller()->getCMapControl();
  EXPECT_EQ(manager.getCMapControlWithMapView(view_), first);
  auto second = MapView::initWithFrame(Rect(0, 0, 160, 240));
  // TearDown drops whatever extra_ holds, so the second view is taken down even when an ASSERT
  // ends the test early.
  extra_.push_back(second);
  window_->addSubview(second);
  auto secondDelegate = std::make_shared<RecordingDelegate>();
  second->setDelegate(secondDelegate);
  IVMapbaseInterface* own = second->controller()->getCMapControl();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, first);
  ASSERT_EQ(manager.getmapViewList().size(), 2u);
  EXPECT_EQ(manager.getmapViewList()[1], second);
  // Creating the view has already put it in the list, so adding it again is refused and the size
  // stays 2.
  EXPECT_FALSE(manager.addMapViewInManager(second));
  second->controller()->OnResume();
  // One link, kept while either view still draws.
  manager.drawStart();
  auto link = manager.displayLink();
  ASSERT_TRUE(link);
  manager.drawStart();
  EXPECT_EQ(manager.displayLink(), link);
  // With view_ off and second on, drawStop has to find the one view that still draws and keep the
  // same link.
  view_->setDrawFlag(false);
  second->setDrawFlag(true);
  manager.drawStop();
  EXPECT_EQ(manager.displayLink(), link);
  // Each tick draws every listed view.
  view_->setDrawFlag(true);
  // Only view_'s log is cleared. The second view's log must hold exactly one frame, because the
  // run loop has not turned since that view was made. step() queues the drawing, so the loop is
  // drained before either log is read.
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
  // Counted after the view left the list but while it still exists: the control goes with the
  // view, not with the list entry. Both second and extra_ own the view, so both must let go before
  // the count falls by one.
  const int controls = CVMapControl::ControlCount();
  second->removeFromSuperview();
  second.reset();
  extra_.clear();
  EXPECT_EQ(CVMapControl::ControlCount(), controls - 1);
  // With one view the link stops even while it draws.
  manager.drawStart();
  // The flag is on here, as second's was above, yet drawStop ends the link because only view_ is
  // listed.
  view_->setDrawFlag(true);
  manager.drawStop();
  EXPECT_FALSE(manager.displayLink());
}

TEST_F(MapViewTest, OnlyTheOldestDevicesDrawEverySecondFrame) {
  // The device profile is shared by the whole program. The loop uses EXPECT, so a failing case
  // still reaches the restore at the end.
  const auto saved = platform::device::DeviceProfile::current();
  auto& manager = KMMapViewManager::sharedInstance();
  struct Case {
    const char* machine;
    int64_t interval;
  } cases[] = {{"iPhone3,1", 2}, {"iPhone1,2", 2}, {"iPod4,1", 2}, {"iPhone4,1", 1}, {"iPod5,1", 1}, {"x86_64", 1}};
  for (const Case& c : cases) {
    platform::device::DeviceProfile::update([&](platform::device::DeviceProfile& p) { p.machine = c.machine; });
    // The interval is worked out from the machine name in the current profile, so this runs after
    // each update: iPhone3,1 gives 2, iPhone4,1 gives 1.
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
  // OnlineMapCache/ is the same for both resolutions, while tmpdatapast carries the h or l folder.
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdataroot"))), caches + "OnlineMapCache/");
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdatapast"))), caches + "vmp/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("importroot"))), docs + "KestuMap/vmp/h/");
  EXPECT_EQ(U8(*b.GetString(CVString("stylerespath"))), docs + "cfg/a/");
  // 320 x (480 - 20) points at 2 pixels a point.
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cx")), 640);
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cy")), 920);
  // The two densities scale from different bases: at scale 2, ndpi is 2 x 163 = 326 and fdpi is 2
  // x 160 = 320.
  EXPECT_EQ(b.GetInt(CVString("ndpi")), 326);
  EXPECT_EQ(b.GetFloat(CVString("fdpi")), 320.0f);
  // 20971520 is 20 x 1024 x 1024; the limits below are 50, 5 and 50 times 1024 x 1024.
  EXPECT_EQ(b.GetInt(CVString("maptmpmax")), 20971520);
  EXPECT_EQ(b.GetInt(CVString("domtmpmax")), 52428800);
  EXPECT_EQ(b.GetInt(CVString("itstmpmax")), 5242880);
  EXPECT_EQ(b.GetInt(CVString("ssgtmpmax")), 52428800);
}

TEST_F(MapViewTest, InitBundleOnALowResolutionScreenAndBackupMarks) {
  platform::ui::Screen::setScale(1);
  // Scale 1 alone does not select the l folders; the native scale must be absent too, as the check
  // further down shows.
  platform::ui::Screen::setNativeScale(std::nullopt);  // retinaScreenScale 1.0
  CVBundle b = KMMapViewManager::InitBundle();
  const std::string docs = platform::foundation::Sandbox::documentsDir();
  const std::string caches = platform::foundation::Sandbox::cachesDir();
  EXPECT_EQ(U8(*b.GetString(CVString("cfgdataroot"))), docs + "cfg/l/");
  EXPECT_EQ(U8(*b.GetString(CVString("vmpdataroot"))), docs + "vmp/l/");
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdataroot"))), caches + "OnlineMapCache/");
  EXPECT_EQ(U8(*b.GetString(CVString("tmpdatapast"))), caches + "vmp/l/");
  EXPECT_EQ(U8(*b.GetString(CVString("importroot"))), docs + "KestuMap/vmp/l/");
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cx")), 320);
  EXPECT_EQ(b.GetBundle(CVString("viewsize"))->GetInt(CVString("cy")), 460);
  EXPECT_EQ(b.GetInt(CVString("ndpi")), 163);
  EXPECT_EQ(b.GetFloat(CVString("fdpi")), 160.0f);
  // Scale 1 with a native scale of 1 counts as high resolution (1.5).
  platform::ui::Screen::setNativeScale(1.0);
  EXPECT_EQ(U8(*KMMapViewManager::InitBundle().GetString(CVString("cfgdataroot"))), docs + "cfg/h/");
  platform::ui::Screen::setScale(2);

  // The first control's initialisation marks the three data folders.
  for (const char* folder : {"cfg", "vmp", "KestuMap"}) std::filesystem::create_directories(docs + folder);
  // The folders are created first because the mark is an attribute of the folder itself, read back
  // below as a single byte of value 1.
  KMMapViewManager::sharedInstance().initResources();
  for (const char* folder : {"cfg", "vmp", "KestuMap"})
    EXPECT_EQ(std::string("\x01", 1), platform::foundation::FileManager::extendedAttribute(
                                          docs + folder, platform::foundation::FileManager::kSkipBackupAttribute))
        << folder;
}

TEST_F(MapViewTest, AControlMadeBeforeAnyViewServesTheFirstView) {
  auto& manager = KMMapViewManager::sharedInstance();
  IVMapbaseInterface* first = manager.getFirstCMapControl();
  ASSERT_TRUE(first);
  // Drop also empties view_, so a new view must be stored there before the checks that use it.
  Drop(view_);
  ASSERT_TRUE(manager.getmapViewList().empty());
  // Offline use asks for the first control with no view listed.
  EXPECT_EQ(manager.creatFirstMapControl(), first);
  view_ = MapView::initWithFrame(Rect(0, 0, 320, 480));
  window_->addSubview(view_);
  view_->setDelegate(delegate_);
  EXPECT_EQ(view_->controller()->getCMapControl(), first);
  ASSERT_EQ(manager.getmapViewList().size(), 1u);
  // The lookup goes by the view's delegate, so it depends on setDelegate above; a null delegate
  // finds no control.
  EXPECT_EQ(manager.getCMapControlWithKMKMapView(delegate_.get()), first);
  EXPECT_EQ(manager.getCMapControlWithKMKMapView(nullptr), nullptr);
  // It runs: paused and resumed on the new view, it asks for frames and
  // draws them.
  view_->controller()->OnPause();
  // Pause and resume each get their own turn of the loop, since the messages that switch drawing
  // are delivered there.
  RunLoop::main().runUntilIdle();
  view_->controller()->OnResume();
  RunLoop::main().runUntilIdle();
  ASSERT_TRUE(manager.displayLink());
  Log().clear();
  manager.displayLink()->step();
  RunLoop::main().runUntilIdle();
  EXPECT_EQ(Log(), (Lines{"frame"}));
}

TEST_F(MapViewTest, TheFirstControlReportsUseWithTheCommonParameters) {
  auto& peer = KitEnvironment::peer();
  // The peer serves the whole program and may hold earlier reports, so the test waits for the
  // count to grow and then reads the newest.
  const size_t before = peer.requests("MAP_CLIENT_HOST", "/imap/sdk/tj").size();
  KMMapViewManager::sharedInstance().getFirstCMapControl()->SendUsageReport();
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] { return peer.requests("MAP_CLIENT_HOST", "/imap/sdk/tj").size() > before; }, 10000));
  const auto r = peer.requests("MAP_CLIENT_HOST", "/imap/sdk/tj").back();
  // Matching the name between & and = keeps a longer name with the same ending from passing.
  for (const std::string& name : fqpeer::MapClientModule::requiredParameters())
    EXPECT_NE(r.target.find("&" + name + "="), std::string::npos) << name << " in " << r.target;
  // rfind from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(r.target.rfind("/imap/sdk/tj?qt=vmap&mb=", 0), 0u) << r.target;
}

}  // namespace
}  // namespace fqtest
