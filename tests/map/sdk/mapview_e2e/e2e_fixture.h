// A window holding a MapView on the kit's own engine start-up (every layer
// real) over a small town the peer's map data module serves: roads in every
// unit and one place label. A scale-2 320 x 480 screen, the manual clock, and
// frames driven by stepping the map view manager's display link.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/ui/window.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tools/peer/peer.h"

namespace fqtest {

using platform::foundation::RunLoop;
using platform::ui::Point;
using platform::ui::Rect;

// The town: its centre and its place.
constexpr double kTownX = 8192, kTownY = 4096;
inline Place TownPlace() {
  Place p;
  p.x = 8192 + 1100;
  p.y = 4096 + 900;
  return p;
}

// Once per program: sandbox, style folder, the peer with the town, the engine.
class TownEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempFolder>();
    ASSERT_TRUE(platform::foundation::Sandbox::setHome(home_->path() + "home")) << platform::foundation::Sandbox::lastError();
    platform::ui::Screen::setBounds(Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    const std::string docs = platform::foundation::Sandbox::documentsDir();
    std::filesystem::create_directories(docs + "cfg/a");
    std::filesystem::create_directories(docs + "cfg/h");
    WritePlaceStyleFolder(docs + "cfg/a/");
    WritePlaceDataVersion(docs + "cfg/h/");
    module_ = std::make_shared<fqpeer::MapDataModule>();
    peer_ = std::make_unique<fqpeer::Peer>(fqpeer::Options(), false);
    peer_->add(module_);
    ASSERT_TRUE(peer_->start());
    platform::foundation::Settings::override("MAP_DATA_HOST",
                                             platform::foundation::Value(peer_->baseURL("MAP_DATA_HOST")));
    for (int level : {14, 15})
      ASSERT_GT(PutPlaceUnits(*module_, level, _kestu_vi::CVRect(-16384, 24576, 32768, -16384), TownPlace()), 1);
    ASSERT_TRUE(kmk::StartMapEngine());
  }
  void TearDown() override {
    platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
    peer_.reset();
  }

 private:
  std::unique_ptr<TempFolder> home_;
  std::shared_ptr<fqpeer::MapDataModule> module_;
  std::unique_ptr<fqpeer::Peer> peer_;
};

// What reaches the public side: the clicked element, taps and zooms.
class TownDelegate : public MapViewDelegate {
 public:
  std::shared_ptr<KMGeoElement> clicked;
  int blanks = 0, doubleTaps = 0, frames = 0;

  bool respondsTo(Callback c) const override {
    return c == Callback::onClickMapMark_clickGeo || c == Callback::onClickMapBlank_clickPoint ||
           c == Callback::onDoubleTapAtPoint_tapPoint;
  }
  void onDrawFrame() override { ++frames; }
  void animationStatus_animate(bool, bool) override {}
  bool isProcessDoubleClickSelf() override { return false; }
  void onClickMapMark_clickGeo(MapView*, const std::shared_ptr<KMGeoElement>& e) override { clicked = e; }
  void onClickMapBlank_clickPoint(MapView*, Point) override { ++blanks; }
  void onDoubleTapAtPoint_tapPoint(MapView*, Point) override { ++doubleTaps; }
};

class TownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock_);
    window_ = std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
    window_->makeKeyAndVisible();
    view_ = MapView::initWithFrame(Rect(0, 0, 320, 480));
    ASSERT_TRUE(view_);
    window_->addSubview(view_);
    delegate_ = std::make_shared<TownDelegate>();
    view_->setDelegate(delegate_);
    view_->controller()->OnResume();  // as the public map view does on screen
    KMMapStatus s = view_->getMapStatus();
    s.ptCenter = KMPointMake(kTownX, kTownY);
    s.fLevel = 14;
    s.fRotation = 0;
    s.fOverlooking = 0;
    view_->setMapStatus(s);
  }
  void TearDown() override {
    if (view_) {
      view_->deleteMapView();
      view_->removeFromSuperview();
      view_.reset();
    }
    KMMapViewManager::sharedInstance().drawStop();
    window_.reset();
    RunLoop::main().runUntilIdle();
    platform::foundation::setCurrentClock(nullptr);
  }

  static bool Drawing() { return KMMapViewManager::sharedInstance().displayLink() != nullptr; }
  // One step of the display link when it runs, after `ms` of clock time, and
  // the frame it queued.
  void Step(int64_t ms = 0) {
    if (ms) clock_->advanceMs(ms);
    if (auto link = KMMapViewManager::sharedInstance().displayLink()) link->step();
    RunLoop::main().runUntilIdle();
  }
  // Frames of 16 ms each until pred holds, the data thread given a few
  // milliseconds of real time between them to answer.
  bool FramesUntil(const std::function<bool()>& pred, int maxFrames = 500) {
    for (int i = 0; i < maxFrames; ++i) {
      Step(16);
      if (pred()) return true;
      RunLoop::main().runUntil([] { return false; }, 5);
    }
    return false;
  }
  // Frames until the display link stops.
  bool FramesUntilIdle() { return FramesUntil([] { return !Drawing(); }); }
  _kestu_framework::CVMapControl* Control() const {
    return static_cast<_kestu_framework::CVMapControl*>(view_->controller()->getCMapControl());
  }
  bool LabelShown() const {
    auto* poi = dynamic_cast<_kestu_framework::CPoiMarkLayer*>(Control()->GetPoiLayer());
    return poi && poi->DrawnData() && !poi->DrawnData()->m_points.empty();
  }
  // The town loaded and drawn with its label, and the frames stopped.
  void Settle() {
    ASSERT_TRUE(FramesUntil([&] { return LabelShown(); })) << "the place label never showed";
    ASSERT_TRUE(FramesUntilIdle()) << "frames go on while nothing changes";
  }
  Point PlaceOnScreen() const {
    Place p = TownPlace();
    return view_->geoPointToScrpt(KMPointMake(p.x, p.y));
  }

  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<MapView> view_;
  std::shared_ptr<TownDelegate> delegate_;
};

}  // namespace fqtest
