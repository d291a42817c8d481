// A window holding a MapView on the kit's real engine start-up: a sandbox
// with the town's style folder, the map data peer on its own port serving
// the town's level-14 units around (8192, 4096), a scale-2 320 x 480 screen
// and the manual clock. The heat-map tile and ground layers are recording layers: the
// first answers hit tests with the records a test gives it and keeps the
// point and distance asked, the second keeps the ground bundles.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/control/VSysConfig.h"
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/OverlayLayers.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/KMMapMsgObserver.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tests/map/sdk/mapview/town_sandbox.h"
#include "tests/support/map_unit_builder.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/peer.h"

namespace fqtest {

using platform::foundation::RunLoop;
using platform::ui::Point;
using platform::ui::Rect;

// Hit records ("ty", "tx", ...) and ground bundles of the recording layers.
struct KitLayerLog {
  std::vector<CVBundle> hits;  // answered by the tile layer
  int64_t hitPoint = 0;
  int hitDistance = -1;
  int hitTests = 0;
  std::vector<CVBundle> grounds;  // added or updated
  std::vector<CVBundle> removedGrounds;
};

inline KitLayerLog& LayerLog() {
  static KitLayerLog log;
  return log;
}

class KitTestLayer : public RecordingLayer {
 public:
  int HitTest(CVBundle& out, int64_t mapPoint, int distance) override {
    KitLayerLog& log = LayerLog();
    ++log.hitTests;
    log.hitPoint = mapPoint;
    log.hitDistance = distance;
    if (log.hits.empty()) return 0;
    _kestu_vi::CVArray<CVBundle, CVBundle&> set;
    for (int i = 0; i < static_cast<int>(log.hits.size()); ++i) set.SetAtGrow(i, log.hits[i]);
    out.SetBundleArray(CVString("dataset"), set);
    return 1;
  }
  int AddGroundData(CVBundle& b) override { return Keep(b, LayerLog().grounds); }
  int UpdateGroundData(CVBundle& b) override { return Keep(b, LayerLog().grounds); }
  int RemoveGroundData(CVBundle& b) override { return Keep(b, LayerLog().removedGrounds); }

 private:
  static int Keep(CVBundle& b, std::vector<CVBundle>& into) {
    // The pixels belong to the layer once handed over.
    if (uint64_t pixels = b.GetHandle(CVString("imgdata")))
      _kestu_vi::CVMem::Deallocate(reinterpret_cast<void*>(static_cast<uintptr_t>(pixels)));
    b.SetHandle(CVString("imgdata"), 0);
    into.push_back(b);
    return 1;
  }
};

inline unsigned int CreateKitTestLayer(const CVString& name, void** out) {
  auto* l = new KitTestLayer();
  return l->QueryInterface(name, out);
}

// Once per test program: the town sandbox, its units, the engine start-up.
class KitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Start());
    Place town;
    town.x = 8600;
    town.y = 4300;
    ASSERT_GT(PutPlaceUnits(*sandbox_.module, 14, _kestu_vi::CVRect(-8192, 24576, 24576, -16384), town), 4);
    ASSERT_TRUE(kmk::StartMapEngine());
    ASSERT_TRUE(kmk::StartMapEngine());  // once only
    // The kit's registrations again, with the recording layers in front of
    // the heat-map tile and ground layers.
    _kestu_vi::CVComRegistry::Init();
    _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_map_vsdkheatmaplayer_0"), CreateKitTestLayer);
    _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_map_vgroundlayer_0"), CreateKitTestLayer);
    kmk::RegisterMapComponents();
  }
  void TearDown() override { sandbox_.Stop(); }
  static fqpeer::Peer& peer() { return *instance_->sandbox_.peer; }
  // Registered once per program (mapview_env.cc).
  static ::testing::Environment* Register() {
    instance_ = new KitEnvironment();
    return ::testing::AddGlobalTestEnvironment(instance_);
  }

 private:
  TownSandbox sandbox_;
  static inline KitEnvironment* instance_ = nullptr;
};

// Every callback as one line of text; the optional ones are answered when
// listed in `answers`.
class RecordingDelegate : public MapViewDelegate {
 public:
  std::vector<std::string> log;
  std::vector<Callback> answers;
  bool doubleClickSelf = false;
  std::shared_ptr<KMGeoElement> clicked;
  bool recordFrames = true;  // off where the display link may tick meanwhile

  bool respondsTo(Callback c) const override {
    return std::find(answers.begin(), answers.end(), c) != answers.end();
  }
  void onDrawFrame() override {
    if (recordFrames) log.push_back("frame");
  }
  void animationStatus_animate(bool moving, bool animate) override {
    log.push_back(std::string("animation ") + (moving ? "1" : "0") + (animate ? "1" : "0"));
  }
  bool isProcessDoubleClickSelf() override {
    log.push_back("askdouble");
    return doubleClickSelf;
  }
  void onProcessDoubleClickSelf(Point p) override { Add("selfdouble", p); }
  void onSingleTapAtPoint_tapPoint(MapView*, Point p) override { Add("single", p); }
  void onDoubleTapAtPoint_tapPoint(MapView*, Point p) override { Add("double", p); }
  void onTwoFingerTapAtPoint_tapPoint(MapView*, Point p) override { Add("twofinger", p); }
  void onLongTouchMapPress(Point p) override { Add("long", p); }
  void onTouchMapBegan() override { log.push_back("began"); }
  void onTouchMapMoved() override { log.push_back("moved"); }
  void onTouchMapEnd() override { log.push_back("end"); }
  void onDoubleTouchBegan() override { log.push_back("dbegan"); }
  void onDoubleTouchMoved() override { log.push_back("dmoved"); }
  void onDoubleTouchEnd() override { log.push_back("dend"); }
  void onClickMapMark_clickGeo(MapView*, const std::shared_ptr<KMGeoElement>& e) override {
    clicked = e;
    log.push_back("mark " + e->text().value_or("-"));
  }
  void onClickStreetScape(const std::shared_ptr<KMStreetScapeEvent>&) override { log.push_back("street"); }
  void onClickMapBlank_clickPoint(MapView*, Point p) override { Add("blank", p); }
  void delegateOnMapStatusDidChanged(MapView*) override { log.push_back("status"); }
  void onHeatMapNeedClean(MapView*) override { log.push_back("heatclean"); }

  // Every optional callback but the status change, which the engine sends
  // at its own pace.
  void AnswerAll() {
    for (int c = 0; c <= static_cast<int>(Callback::onHeatMapNeedClean); ++c)
      if (static_cast<Callback>(c) != Callback::delegateOnMapStatusDidChanged) answers.push_back(static_cast<Callback>(c));
  }

 private:
  void Add(const char* what, Point p) {
    log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(p.x)) + "," +
                  std::to_string(static_cast<int>(p.y)));
  }
};

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ui::Screen::setBounds(Rect(0, 0, 320, 480));
    platform::ui::Screen::setScale(2);
    clock_ = std::make_shared<platform::foundation::ManualClock>();
    platform::foundation::setCurrentClock(clock_);
    LayerLog() = KitLayerLog();
    window_ = std::make_shared<platform::ui::Window>(Rect(0, 0, 320, 480));
    window_->makeKeyAndVisible();
    view_ = MapView::initWithFrame(Rect(0, 0, 320, 480));
    ASSERT_TRUE(view_);
    window_->addSubview(view_);
    delegate_ = std::make_shared<RecordingDelegate>();
    view_->setDelegate(delegate_);
    // As the public map view does when it comes on screen; the message that
    // starts the drawing waits for the next turn of the run loop.
    view_->controller()->OnResume();
  }
  void TearDown() override {
    for (auto& v : extra_) Drop(v);
    Drop(view_);
    KMMapViewManager::sharedInstance().drawStop();
    window_.reset();
    RunLoop::main().runUntilIdle();
    platform::foundation::setCurrentClock(nullptr);
  }
  static void Drop(std::shared_ptr<MapView>& v) {
    if (!v) return;
    v->deleteMapView();
    v->removeFromSuperview();
    v.reset();
  }
  CVMapControl* Control() const { return static_cast<CVMapControl*>(view_->controller()->getCMapControl()); }
  // A status at (x, y) and level, on the view's window.
  void Place(double x, double y, double level) {
    KMMapStatus s = view_->getMapStatus();
    s.ptCenter = KMPointMake(x, y);
    s.fLevel = level;
    s.fRotation = 0;
    s.fOverlooking = 0;
    view_->setMapStatus(s);
  }
  // Engine message as the kit's observer reposts it.
  static void PostEngineMessage(void* sender, unsigned id, unsigned w, int l = 0) {
    auto boxed = std::make_shared<_MsgParam_t>(_MsgParam_t{sender, id, w, l});
    KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(kKMKEngineMessageNotification, boxed);
  }
  // One display-link frame and the frame it queued.
  void Frame() {
    view_->drawFrame();
    RunLoop::main().runUntilIdle();
  }
  std::vector<std::string>& Log() { return delegate_->log; }

  std::shared_ptr<platform::foundation::ManualClock> clock_;
  std::shared_ptr<platform::ui::Window> window_;
  std::shared_ptr<MapView> view_;
  std::vector<std::shared_ptr<MapView>> extra_;
  std::shared_ptr<RecordingDelegate> delegate_;
};

}  // namespace fqtest
