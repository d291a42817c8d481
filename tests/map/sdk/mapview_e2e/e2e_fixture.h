// A window holding a MapView on the kit's own engine start-up (every layer
// real) over a small town the peer's map data module serves: roads in every
// unit and one place label. The map view fixture's scale-2 320 x 480 screen
// and manual clock; frames driven by stepping the map view manager's display
// link.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/run_loop.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tests/map/sdk/mapview/mapview_fixture.h"
#include "tests/map/sdk/mapview/town_sandbox.h"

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

// Once per program: the town sandbox, the town's units, the engine.
class TownEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Start());
    for (int level : {14, 15})
      ASSERT_GT(PutPlaceUnits(*sandbox_.module, level, _kestu_vi::CVRect(-16384, 24576, 32768, -16384), TownPlace()),
                1);
    ASSERT_TRUE(kmk::StartMapEngine());
  }
  void TearDown() override { sandbox_.Stop(); }

 private:
  TownSandbox sandbox_;
};

// The map view fixture's window and view, placed over the town; the delegate
// answers clicks on marks and on the blank map and double taps.
class TownTest : public MapViewTest {
 protected:
  void SetUp() override {
    MapViewTest::SetUp();
    if (HasFatalFailure()) return;
    delegate_->answers = {MapViewDelegate::Callback::onClickMapMark_clickGeo,
                          MapViewDelegate::Callback::onClickMapBlank_clickPoint,
                          MapViewDelegate::Callback::onDoubleTapAtPoint_tapPoint};
    Place(kTownX, kTownY, 14);
  }

  // Callbacks of the delegate's log that begin with `what`.
  int Logged(const std::string& what) const {
    int n = 0;
    for (const std::string& line : delegate_->log) n += line.rfind(what, 0) == 0 ? 1 : 0;
    return n;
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
    fqtest::Place p = TownPlace();
    return view_->geoPointToScrpt(KMPointMake(p.x, p.y));
  }
};

}  // namespace fqtest
