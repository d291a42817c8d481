// The traffic layer over the real data engine and the peer's map tiles
// module: the week and hour reach the traffic front; live traffic of the
// view is fetched and built once it has arrived.
#include <gtest/gtest.h>

#include <vector>

#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"
#include "tests/map/engine/app/map/data/traffic/engine_fixture.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

class TrafficLayerPeer : public EngineEnv {
 protected:
  void SetUp() override {
    EngineEnv::SetUp();
    if (HasFatalFailure()) return;
    layer_ = VNEW(CTrafficLayer);
    layer_->AddRef();
    layer_->SetUpdateType(kLayerUpdateOnChange | kLayerUpdatePeriodic, 180000);
  }
  void TearDown() override {
    if (layer_) layer_->Release();
    EngineEnv::TearDown();
  }
  // The switch the map control sets the time through.
  IVTrafficHistory* History() { return layer_; }
  CTrafficLayer* layer_ = nullptr;
};

TEST_F(TrafficLayerPeer, HistoryTimeReachesTheFrontAndLiveTrafficIsBuiltOnArrival) {
  EXPECT_EQ(0, History()->SetHistoryTime(3, 8));  // no data engine yet
  layer_->SetDataEngine(engine_);
  ASSERT_EQ(1, History()->SetHistoryTime(3, 8));
  int week = 0, hour = 0;
  engine_->GetTrafficFront()->Dataset().GetHistoryTime(&week, &hour);
  EXPECT_EQ(3, week);
  EXPECT_EQ(8, hour);
  ASSERT_EQ(1, History()->SetHistoryTime(0, 0));  // live again
  // A 2 x 2 view of level-16 units.
  _kestu_vi::CVRect view(kVWorldLeft, kVWorldBottom + 16384, kVWorldLeft + 16384, kVWorldBottom);
  _kestu_vi::CVArray<CKVDBID> all;
  ASSERT_EQ(1, EnumTrafficUnits(16, &view, all, 0));
  for (int i = 0; i < all.GetSize(); ++i) tiles_->putTraffic(TrafficServerKey(all[i]), SampleRecord().Bytes());
  CMapStatus status;
  status.m_fLevel = 16;
  status.m_dCenterX = view.left + 8192;
  status.m_dCenterY = view.bottom + 8192;
  Quad q(view);
  for (int i = 0; i < 4; ++i) status.m_mapRound[i].Set(q.p[i].x, q.p[i].y);
  layer_->MarkForUpdate();
  ASSERT_EQ(1, layer_->PrepareData(status));
  ASSERT_TRUE(Eventually([&] { return TrafficRequests("vtra").size() == 1; }));
  // Nothing was held: the units were asked for, none built yet.
  int flag = 0;
  ASSERT_TRUE(layer_->Control().GetDrawData(status, &flag));
  EXPECT_EQ(0, layer_->DataAt(0)->m_arrManagers.GetSize());
  // Once they have arrived (the map control marks the layer on traffic
  // data), the next cycle builds every unit of the view.
  ASSERT_TRUE(Eventually([&] {
    layer_->MarkForUpdate();
    if (layer_->PrepareData(status) != 1) return false;
    int f = 0;
    layer_->Control().GetDrawData(status, &f);
    return layer_->DataAt(0)->m_arrManagers.GetSize() == all.GetSize();
  }));
  EXPECT_GE(TrafficRequests("vtra").size(), 1u);
  EXPECT_EQ(0, layer_->DataAt(0)->m_arrMissing.GetSize());
}

}  // namespace
}  // namespace fqtest
