// The map control made by name on the real data and style engines: one
// first control, Init and its failures, the draw-request table, the idle
// stop, the end of the data thread, layers added, ordered, swapped, removed
// and hit-tested, status changes and fitting, snapshots and frames drawn
// through Mesa against their references.
#include "map/engine/dev/src/app/map/control/VMapControl.h"

#include <cmath>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

TEST_F(ControlTest, MadeByNameIsTheOneFirstControlOnSharedEngines) {
  CVMapControl* a = First();
  CVMapControl* b = First();
  EXPECT_EQ(a, b);
  ASSERT_TRUE(CVMapControl::SharedDataEngine());
  ASSERT_TRUE(CVMapControl::SharedStyleEngine());
  void* p = nullptr;
  EXPECT_EQ(VI_E_NOINTERFACE, a->QueryInterface(CVString("kestu_map_other"), &p));
  EXPECT_EQ(VI_E_NOINTERFACE, CreateVMapControl(CVString("kestu_map_other"), &p));
  EXPECT_EQ(2, a->GetControlType());
  EXPECT_EQ(VI_E_NOINTERFACE, CVMapControl::CreateEngines(a));  // both exist
  EXPECT_EQ(1, a->Init(InitBundle()));
  EXPECT_EQ(1, CVMapControl::SharedEngineReady());
  EXPECT_EQ(1, a->IsInitialised());
  EXPECT_EQ(1, CVMapControl::ControlCount());
  // A further control does not initialise the engine again.
  CVMapControl* c = Further(a);
  EXPECT_NE(a, c);
  CVBundle bad = InitBundle();
  bad.SetString(CVString("cfgdataroot"), CVString(""));
  EXPECT_EQ(1, c->Init(bad));  // the stored answer
  EXPECT_EQ(2, CVMapControl::ControlCount());
}

TEST_F(ControlTest, InitFailures) {
  // No usable data folders: 0, yet the control joins the list.
  CVMapControl* a = First();
  CVBundle bad = InitBundle();
  bad.SetString(CVString("tmpdataroot"), CVString(""));
  EXPECT_EQ(0, a->Init(bad));
  EXPECT_EQ(1, a->IsInitialised());
  EXPECT_EQ(1, CVMapControl::ControlCount());
}

TEST_F(ControlTest, StyleFailureKeepsTheControlOutOfTheDataThread) {
  std::filesystem::remove(style_ / "ResPack.rs");
  CVMapControl* a = First();
  EXPECT_EQ(0, a->Init(InitBundle()));
  EXPECT_EQ(0, a->IsInitialised());
  EXPECT_EQ(0, CVMapControl::ControlCount());
  RecordingLayer* l = Layer(a->AddLayer(nullptr, 2, 0, CVString("map")));
  ASSERT_TRUE(l);
  a->OnResume();
  Wait(300);
  EXPECT_EQ(0, l->prepares.load());
}

TEST_F(ControlTest, DrawRequestTable) {
  // Not initialised: the data thread leaves it alone.
  MakeSurface(320, 480);
  CVMapControl* c = First();
  c->GetCamera()->InitGLState();
  c->GetCamera()->SetViewport(320, 480);
  CMapStatus s = StatusAt(0, 0, 15);
  c->SetMapStatus(s, 0, 0);  // resumes: one draw start (no frame ever ended: lparam 10000)
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(39, 1, 10000));
  EXPECT_EQ(1, log_->Count(41, 1));
  // The frame start takes the request: nothing asked for during it.
  EXPECT_EQ(0, c->Draw());
  // A draw start after drawing stopped posts one 39/1; a second one while
  // a frame is wanted posts nothing.
  EXPECT_EQ(1, c->PostMapMessage(39, 1000, 0));
  EXPECT_EQ(1, c->PostMapMessage(39, 1, 0));
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(39, 1, 1000));
  EXPECT_EQ(0, log_->Count(39, 1, 0));
  EXPECT_EQ(0, c->PostMapMessage(39, 2, 0));  // wanted: no idle stop
  EXPECT_EQ(0, c->Draw());
  // A start during a frame posts nothing and the frame answers keep drawing.
  Advance(5);
  EXPECT_EQ(0, c->PostMapMessage(39, 3, 1));  // nothing was wanted
  EXPECT_EQ(1, c->PostMapMessage(39, 1000, 0));
  EXPECT_EQ(1, c->PostMapMessage(39, 3, 0));
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(39, 1, 1000));
  // Frames stop coming though one is wanted: a re-post after 1000 ms.
  Advance(1001);
  EXPECT_EQ(1, c->PostMapMessage(39, 1, 0));
  log_->Deliver();
  EXPECT_EQ(2, log_->Count(39, 1, 10000));
  EXPECT_EQ(0, log_->Count(39, 2));
  EXPECT_EQ(0, c->Draw());
  EXPECT_EQ(1, c->PostMapMessage(39, 2, 0));  // not wanted: the stop goes out
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(39, 2));
  // Unknown wparams and messages.
  EXPECT_EQ(-1, c->PostMapMessage(39, 77, 0));
  EXPECT_EQ(-1, c->PostMapMessage(39, 3, 5));
  EXPECT_EQ(-1, c->PostMapMessage(40, 1, 0));
  // A layer asking for a frame while it draws keeps the frames coming.
  RecordingLayer* l = Layer(c->AddLayer(nullptr, 0, 0, CVString("map")));
  l->Control().SwapReady(c);  // new data after drawing stopped: one 39/1
  log_->Deliver();
  EXPECT_EQ(2, log_->Count(39, 1, 1000));
  EXPECT_EQ(0, c->Draw());  // taken; nothing more wanted
  EXPECT_EQ(0u, l->Control().IsNewData());
  // Paused: a full frame, answer 0; other draw modes always answer 1.
  c->OnPause();
  int draws = l->draws;
  EXPECT_EQ(0, c->Draw());
  EXPECT_EQ(draws + 1, l->draws);
  c->OnResume();
  c->SetDrawMode(2);
  EXPECT_EQ(1, c->Draw());
  EXPECT_EQ(1, c->Draw());
  EXPECT_EQ(2, c->GetDrawMode());
}

// A pause tells the view to stop; a resume (or any draw start) after it
// tells it to draw again, also while the request state still wants a frame
// or a snapshot frame left the frame open.
TEST_F(ControlTest, ALayersCleanRequestReachesTheControlsObservers) {
  // The user heat-map layer asks its control for a clean with 999; the map
  // view hears it as an engine message from its control.
  CVMapControl* c = First();
  EXPECT_EQ(1, c->PostMapMessage(999, 0, 0));
  log_->Deliver();
  ASSERT_EQ(1, log_->Count(999, 0, 0));
  for (const auto& e : log_->entries) {
    if (std::get<0>(e) == 999u) {
      EXPECT_EQ(static_cast<void*>(c), std::get<3>(e));
    }
  }
}

TEST_F(ControlTest, AStartAfterAPauseReachesTheViewAfterItsStop) {
  MakeSurface(320, 480);
  CVMapControl* c = First();
  CMapStatus s = StatusAt(0, 0, 15);  // the snapshot's size
  c->SetMapStatus(s, 0, 0);           // resumes
  EXPECT_EQ(0, c->Draw());
  auto lastStart = [&] {
    log_->Deliver();
    for (auto it = log_->entries.rbegin(); it != log_->entries.rend(); ++it)
      if (std::get<0>(*it) == 39 && (std::get<1>(*it) == 0 || std::get<1>(*it) == 1)) return std::get<1>(*it);
    return 99u;
  };
  for (int frameOpen : {0, 1}) {
    SCOPED_TRACE(frameOpen ? "snapshot frame" : "frame wanted");
    if (frameOpen) {
      c->RequestSnapshot(CVString("shot"), nullptr);
      EXPECT_EQ(1, c->Draw());  // no frame end
    }
    EXPECT_EQ(1, c->PostMapMessage(39, 1000, 0));  // a frame wanted
    lastStart();
    c->OnPause();
    EXPECT_EQ(0u, lastStart());
    EXPECT_EQ(1, c->OnResume());
    EXPECT_EQ(1u, lastStart());
    // Started again: further starts take the request's own paths.
    const size_t posted = log_->entries.size();
    EXPECT_EQ(1, c->PostMapMessage(39, 1000, 0));
    log_->Deliver();
    EXPECT_EQ(posted, log_->entries.size());
    EXPECT_EQ(0, c->Draw());
  }
  // The start after a pause may come from elsewhere than the resume.
  c->OnPause();
  c->PostMapMessage(39, 1000, 0);
  EXPECT_EQ(1u, lastStart());
  c->OnResume();
}

TEST_F(ControlTest, IdleControlStopsOnceAndAsksForNothing) {
  CVMapControl* c = Ready();
  c->AddLayer(nullptr, 2, 0, CVString("map"));
  CMapStatus s = StatusAt(0, 0, 15);
  c->SetMapStatus(s, 0, 0);
  Settle(c);
  Advance(1200);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return log_->Count(39, 2) == 1; }, 5000));
  int starts = log_->Count(39, 1);
  Wait(400);  // several idle cycles of the data thread
  Advance(5000);
  Wait(300);
  EXPECT_EQ(1, log_->Count(39, 2));
  EXPECT_EQ(starts, log_->Count(39, 1));
  // New activity re-arms it.
  CMapStatus t = StatusAt(100, 0, 15);
  c->SetMapStatus(t, 0, 0);
  Settle(c);
  Advance(1200);
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return log_->Count(39, 2) == 2; }, 5000));
}

TEST_F(ControlTest, LastDestructionEndsTheDataThreadFirst) {
  CVMapControl* a = Ready();
  CVMapControl* b = Further(a);
  b->Init(InitBundle());
  a->OnResume();
  EXPECT_TRUE(CVMapControl::DataThreadExists());
  b->Release();
  owned_.pop_back();
  EXPECT_TRUE(CVMapControl::DataThreadExists());
  EXPECT_TRUE(CVMapControl::SharedDataEngine());
  a->Release();
  owned_.clear();
  EXPECT_FALSE(CVMapControl::DataThreadExists());
  EXPECT_FALSE(CVMapControl::SharedDataEngine());
  EXPECT_FALSE(CVMapControl::SharedStyleEngine());
  EXPECT_EQ(0, CVMapControl::SharedEngineReady());
  // A later control makes new engines and a new thread.
  CVMapControl* c = First();
  EXPECT_TRUE(CVMapControl::SharedDataEngine());
  c->Init(InitBundle());
  c->OnResume();
  EXPECT_TRUE(CVMapControl::DataThreadExists());
}

TEST_F(ControlTest, LayersAreAddedOrderedSwappedAndRemoved) {
  CVMapControl* c = Ready();
  EXPECT_EQ(0, c->AddLayer(nullptr, 0, 0, CVString("nosuch")));
  int64_t ground0 = c->AddLayer(nullptr, 0, 0, CVString("ground"));  // no "map": appended
  int64_t map = c->AddLayer(nullptr, 6, 500, CVString("map"));
  int64_t its = c->AddLayer(nullptr, 10, 180000, CVString("its"));
  int64_t ev = c->AddLayer(nullptr, 10, 180000, CVString("itsevent"));
  int64_t poi = c->AddLayer(nullptr, 4, 100, CVString("mappoi"));
  int64_t ground = c->AddLayer(nullptr, 0, 0, CVString("ground"));
  int64_t tile = c->AddLayer(nullptr, 0, 0, CVString("tile"));
  auto order = [&] {
    std::vector<std::pair<int64_t, int>> o;
    for (const DrawElement& e : c->GetDrawList())
      o.emplace_back(static_cast<int64_t>(reinterpret_cast<uintptr_t>(e.m_pLayer)), e.m_nPass);
    return o;
  };
  using V = std::vector<std::pair<int64_t, int>>;
  EXPECT_EQ((V{{ground0, 0}, {map, 0}, {ground, 0}, {its, 0}, {ev, 0}, {tile, 0}, {poi, 1}, {poi, 2}}), order());
  EXPECT_EQ(0, c->IsLayerShown(its));
  EXPECT_EQ(0, c->IsLayerShown(ev));
  EXPECT_EQ(0, c->IsLayerShown(tile));
  EXPECT_EQ(1, c->IsLayerShown(map));
  EXPECT_EQ(1, Layer(poi)->IsHitTestable());
  EXPECT_EQ(1, Layer(ev)->IsHitTestable());
  EXPECT_EQ(1, c->GetLayerIndex(map));
  EXPECT_EQ(map, c->GetLayerByName(CVString("map")));
  EXPECT_EQ(4, c->GetLayerIndexByName(CVString("mappoi")));
  EXPECT_EQ(-1, c->GetLayerByName(CVString("none")));
  // The base map and the POI layer's first pass change places.
  EXPECT_EQ(1, c->SwapLayers(map, poi));
  EXPECT_EQ((V{{ground0, 0}, {poi, 1}, {ground, 0}, {its, 0}, {ev, 0}, {tile, 0}, {map, 0}, {poi, 2}}), order());
  EXPECT_EQ(0, c->SwapLayers(map, 12345));
  // ShowLayer(4) is the POI layer.
  c->ShowLayer(poi, 0);
  EXPECT_EQ(0, c->IsLayerShown(poi));
  c->ShowLayer(4, 1);
  EXPECT_EQ(1, c->IsLayerShown(poi));
  // Removing a special layer forgets it.
  int index = c->GetLayerIndex(map);
  EXPECT_EQ(index, c->RemoveLayer(map));
  EXPECT_EQ(nullptr, c->GetBaseLayer());
  EXPECT_EQ(-1, c->RemoveLayer(map));
  EXPECT_EQ(-1, c->GetLayerIndex(map));
  c->UpdateLayer(-1);
  c->UpdateAllLayers();
  c->ClearLayerData(-1);
  c->SendLayerEvent(poi, 7, 0, 0);
  EXPECT_EQ(7, Layer(poi)->lastEvent);
  // Traffic switched on twice asks for one frame.
  log_->Deliver();
  while (c->Draw()) {
  }
  int before = log_->Count(39, 1);
  c->ShowTraffic(1);
  c->ShowTraffic(1);
  log_->Deliver();
  EXPECT_EQ(1, c->IsLayerShown(its));
  EXPECT_EQ(before + 1, log_->Count(39, 1));
  EXPECT_EQ(1u, TrafficSwitchedOnFlag.load());
  TrafficSwitchedOnFlag.store(0);
}

TEST_F(ControlTest, StyleReloadReleasesGLResourcesAtTheNextFrame) {
  CVMapControl* c = Ready();
  RecordingLayer* l = Layer(c->AddLayer(nullptr, 0, 0, CVString("its")));
  l->SetUpdateState(0);
  EXPECT_EQ(0, c->Update(nullptr, 65289, 13, 1));
  EXPECT_EQ(0u, l->GetUpdateState());  // nothing on whatever context is current now
  c->Draw();
  EXPECT_EQ(1u, l->GetUpdateState());  // released and marked in this control's frame
  EXPECT_EQ(1, c->Update(nullptr, 65289, 21, 0));
  EXPECT_EQ(0, c->Update(nullptr, 65289, 99, 0));
  EXPECT_EQ(0, c->Update(nullptr, 40, 13, 1));
}

TEST_F(ControlTest, HitTestKeepsTheNearestAndTheLaterOfEqualOnes) {
  CVMapControl* c = Ready();
  CMapStatus s = StatusAt(0, 0, 15);
  c->SetMapStatus(s, 0, 0);
  c->Draw();
  RecordingLayer* a = Layer(c->AddLayer(nullptr, 0, 0, CVString("map")));
  RecordingLayer* b = Layer(c->AddLayer(nullptr, 0, 0, CVString("mappoi")));
  RecordingLayer* e = Layer(c->AddLayer(nullptr, 0, 0, CVString("itsevent")));
  a->hitDistance = 30;
  a->tag = 1;
  b->hitDistance = 12;
  b->tag = 2;
  int point[2] = {160, 240};
  CVBundle out;
  EXPECT_EQ(1, c->HitTest(-1, point, out, 20));
  ASSERT_TRUE(out.GetBundleArray(CVString("dataset")));
  EXPECT_EQ(2, (*out.GetBundleArray(CVString("dataset")))[0].GetInt(CVString("ty")));
  e->hitDistance = 12;
  e->tag = 3;
  CVBundle again;
  EXPECT_EQ(1, c->HitTest(-1, point, again, 20));
  EXPECT_EQ(3, (*again.GetBundleArray(CVString("dataset")))[0].GetInt(CVString("ty")));
  CVBundle one;
  EXPECT_EQ(1, c->HitTest(static_cast<int64_t>(reinterpret_cast<uintptr_t>(a)), point, one, 20));
  // While another map view animates, taps are not tested here.
  CVMapControl* other = Further(c);
  other->Init(InitBundle());
  CMapStatus from = StatusAt(0, 0, 15), to = StatusAt(5000, 0, 15);
  other->SetMapStatus(from, 0, 0);
  other->SetMapStatus(to, 1, 500);
  ASSERT_EQ(1, other->IsRunning());
  CVBundle blocked;
  EXPECT_EQ(0, c->HitTest(-1, point, blocked, 20));
  EXPECT_EQ(0, c->OnMouseEvent(1, 0, 0));  // stops the other one and answers its state
  EXPECT_EQ(0, other->IsRunning());
  a->hitDistance = b->hitDistance = e->hitDistance = -1;
  CVBundle none;
  EXPECT_EQ(0, c->HitTest(-1, point, none, 20));
}

TEST_F(ControlTest, StatusChangesAndFitting) {
  CVMapControl* c = Ready();
  CMapStatus s = StatusAt(1000, 2000, 15);
  c->SetMapStatus(s, 0, 0);
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(41, 1));
  c->OnPause();
  CMapStatus same = c->GetMapStatus();
  c->SetMapStatus(same, 0, 0);  // equal: ignored, still paused
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(41, 1));
  EXPECT_EQ(1, c->IsPaused());
  CMapStatus big = StatusAt(1000, 2000, 25);
  c->SetMapStatus(big, 0, 0);
  EXPECT_EQ(19, c->GetMapStatus().m_fLevel);
  EXPECT_EQ(0, c->IsPaused());
  // Fitting: a bound 400 map units wide in a view whose quarter is 100.
  float device = 1;
  _kestu_vi::VDeviceAPI::GetScreenScale(device);
  CMapStatus fit = StatusAt(0, 0, 10, 400 + static_cast<int>(device * 20), 4000);
  c->SetMapStatus(fit, 0, 0);
  EXPECT_EQ(18, c->GetZoomLevelForBound(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(400, 10)));
  EXPECT_EQ(3, c->GetZoomLevelForBound(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(400000000, 10)));
  EXPECT_EQ(10, c->GetZoomLevelForBound(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(0, 10)));
  EXPECT_EQ(19, c->GetZoomLevelForSize(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(5, 5), 0, 10));
  EXPECT_EQ(18, c->GetZoomLevelForSize(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(400, 10), 400, 400));
  EXPECT_NEAR(20 - std::log2(400 / (fit.ViewWidth() * 0.25 / CMapCamera::GetScreenScale())),
              c->GetZoomLevelForBoundF(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(400, 1)), 1e-4);
  // An empty view keeps its level.
  CMapStatus empty = StatusAt(0, 0, 12, 0, 0);
  c->SetMapStatus(empty, 0, 0);
  EXPECT_EQ(12, c->GetZoomLevelForBoundF(_kestu_vi::VPackPoint(0, 0), _kestu_vi::VPackPoint(400, 300)));
}

TEST_F(ControlTest, MoveByTheSamePointsMovesNothingButAsksForAFrame) {
  CVMapControl* c = Ready();
  CMapStatus s = StatusAt(1000, 2000, 15);
  c->SetMapStatus(s, 0, 0);
  c->Draw();
  log_->Deliver();
  while (c->Draw()) {
  }
  int starts = log_->Count(39, 1);
  c->MoveMap(_kestu_vi::VPackPoint(100, 100), _kestu_vi::VPackPoint(100, 100), 0, 0, 0);
  log_->Deliver();
  EXPECT_EQ(1000, c->GetMapStatus().m_dCenterX);
  EXPECT_EQ(starts + 1, log_->Count(39, 1));
  c->MoveMap(_kestu_vi::VPackPoint(100, 100), _kestu_vi::VPackPoint(110, 100), 0, 0, 0);
  EXPECT_NEAR(1000 - 10 * 8, c->GetMapStatus().m_dCenterX, 0.5);  // 8 units a pixel at level 15, scale 1
}

TEST_F(ControlTest, FramesThroughMesaMatchTheirReferences) {
  CVMapControl* c = Ready(160, 120);
  int64_t map = c->AddLayer(nullptr, 2, 0, CVString("map"));
  int64_t poi = c->AddLayer(nullptr, 2, 0, CVString("mappoi"));
  Layer(map)->span = 40;
  Layer(poi)->span = 12;
  Layer(poi)->tag = 1;
  CMapStatus s = StatusAt(0, 0, 18, 160, 120);
  c->SetMapStatus(s, 0, 0);
  // The data thread publishes each layer's data for the status drawn.
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        c->GetCamera()->BeginFrame(ctx_.get());
        c->Draw();
        return Layer(map)->drawn >= 1 && Layer(poi)->drawn >= 1;
      },
      5000));
  Settle(c);
  for (int i = 0; i < 3; ++i) {
    c->GetCamera()->BeginFrame(ctx_.get());
    c->Draw();
  }
  EXPECT_TRUE(MatchesReference(surface_->readPixels(), "tests/map/engine/app/map/control/reference/two-layers.png"));
  // Turned by 30 degrees.
  CMapStatus t = s;
  t.m_fRotation = 30;
  c->SetMapStatus(t, 0, 0);
  // Paused, the data thread leaves the layers' data as it is: the frame
  // shows the same data turned, however the threads meet.
  c->OnPause();
  c->GetCamera()->BeginFrame(ctx_.get());
  c->Draw();
  EXPECT_TRUE(MatchesReference(surface_->readPixels(), "tests/map/engine/app/map/control/reference/two-layers-30.png"));
  c->OnResume();
  // A snapshot of a rectangle partly outside the frame buffer is cut to it.
  CVBundle rect;
  rect.SetInt(CVString("x"), 150);
  rect.SetInt(CVString("y"), 100);
  rect.SetInt(CVString("width"), 100);
  rect.SetInt(CVString("height"), 100);
  c->RequestSnapshot(CVString("shot"), &rect);
  c->GetCamera()->BeginFrame(ctx_.get());
  EXPECT_EQ(1, c->Draw());
  log_->Deliver();
  EXPECT_EQ(1, log_->Count(4000, 0, 1));
  ASSERT_TRUE(c->GetSnapshotPixels());
  EXPECT_EQ(c->GetSnapshotPixels()[3], 255);
}

}  // namespace
}  // namespace fqtest
