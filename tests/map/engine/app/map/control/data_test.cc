// The map control over the real data engine with units served by the
// peer's map data module: a layer's query on the data thread fetches the
// view's units, their arrival (65289/11) marks the base layer, and the next
// preparation finds them at hand.
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/map/engine/app/map/control/peer_units.h"

namespace fqtest {
namespace {

class ControlWithPeerUnits : public ControlTest {
 protected:
  // A control whose recording base layer has drawn the peer's level-14
  // units (8192 map units a side) of the view x 0..16384, y 0..8192.
  CVMapControl* ShowPeerUnits() {
    platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
    EXPECT_NO_FATAL_FAILURE(peer_.Serve(cfg_));
    CVMapControl* c = Ready(1024, 512);
    base_ = Layer(c->AddLayer(nullptr, 2, 0, CVString("map")));
    base_->queryData.store(true);
    CMapStatus s = StatusAt(8192, 4096, 14, 1024, 512);
    c->SetMapStatus(s, 0, 0);
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] {
          c->Draw();
          return base_->entities.load() >= 2;
        },
        8000))
        << "ids " << base_->ids.load() << ", entities " << base_->entities.load();
    return c;
  }
  PeerUnits peer_;
  RecordingLayer* base_ = nullptr;
};

TEST_F(ControlWithPeerUnits, UnitsFromThePeerReachTheLayersThroughTheDataThread) {
  ShowPeerUnits();
  EXPECT_GE(base_->ids.load(), 2);
  EXPECT_TRUE(peer_.Asked());
}

// Units the peer served are in the vector store; closing the stores
// commits and closes them (a closed store has no size), reopening finds the
// units again.
TEST_F(ControlWithPeerUnits, DataStoresCloseAndReopen) {
  CVMapControl* c = ShowPeerUnits();
  const int size = c->GetDataCacheSize(1);
  EXPECT_GT(size, 0);
  EXPECT_EQ(1, c->CloseDataStores());
  EXPECT_EQ(0, c->GetDataCacheSize(1));
  EXPECT_EQ(1, c->ReopenDataStores());
  EXPECT_GE(c->GetDataCacheSize(1), size);
}

TEST_F(ControlTest, SwitchesReachTheLayersThatAnswerThem) {
  CVMapControl* c = Ready();
  RecordingLayer* base = Layer(c->AddLayer(nullptr, 0, 0, CVString("map")));
  RecordingLayer* poi = Layer(c->AddLayer(nullptr, 0, 0, CVString("mappoi")));
  RecordingLayer* its = Layer(c->AddLayer(nullptr, 0, 0, CVString("its")));
  c->AddLayer(nullptr, 0, 0, CVString("itsevent"));
  RecordingLayer* tile = Layer(c->AddLayer(nullptr, 0, 0, CVString("tile")));
  int64_t ground = c->AddLayer(nullptr, 0, 0, CVString("ground"));
  CMapStatus s = StatusAt(0, 0, 15);
  c->SetMapStatus(s, 0, 0);
  c->ShowSatellite(1, 0);
  EXPECT_EQ(1, base->satellite);
  EXPECT_EQ(1, poi->marks);
  EXPECT_EQ(20, c->GetStatusLimits().m_nMaxLevel);
  c->ShowSatellite(0, 0);
  EXPECT_EQ(19, c->GetStatusLimits().m_nMaxLevel);
  EXPECT_EQ(1, c->ShowPredictedTraffic(3, 17));
  EXPECT_EQ(317, its->history);
  c->ClearUserHeatMap();
  EXPECT_EQ(1, tile->tileClears);
  CVBundle b;
  EXPECT_EQ(0, c->AddGroundData(b));  // no handle
  b.SetHandle(CVString("groundaddr"), static_cast<uint64_t>(ground));
  EXPECT_EQ(1, c->AddGroundData(b));
  EXPECT_EQ(2, c->UpdateGroundData(b));
  EXPECT_EQ(3, c->RemoveGroundData(b));
  b.SetHandle(CVString("groundaddr"), 12345);
  EXPECT_EQ(0, c->AddGroundData(b));
}

TEST_F(ControlTest, CacheAndOfflineCommandsOnAnEmptyEngine) {
  CVMapControl* c = Ready();
  EXPECT_EQ(1, c->ClearDataCache(1));
  EXPECT_EQ(1, c->ClearDataCache(4));  // no such kind: nothing sent
  EXPECT_EQ(1, c->ClearDataCache(7));
  EXPECT_EQ(0, c->GetDataCacheSize(4));
  EXPECT_GE(c->GetDataCacheSize(1), 0);
  CVBundle hot;
  EXPECT_EQ(1, c->GetOfflineHotCities(hot));  // an empty array still answers
  ASSERT_TRUE(hot.GetBundleArray(CVString("dataset")));
  EXPECT_EQ(0, hot.GetBundleArray(CVString("dataset"))->GetSize());
  CVBundle list, downloads, info;
  EXPECT_EQ(0, c->GetOfflineCityList(nullptr, list));
  EXPECT_EQ(0, c->GetOfflineDownloadList(downloads));
  EXPECT_EQ(0, c->GetOfflineCityInfo(131, info));
  CVBundle bad;
  bad.SetString(CVString("querytype"), CVString("street"));
  EXPECT_EQ(0, c->QueryCity(bad));
  EXPECT_EQ(-1, bad.GetInt(CVString("rst")));
  CVBundle map;
  map.SetString(CVString("querytype"), CVString("map"));
  EXPECT_EQ(1, c->QueryCity(map));
  EXPECT_EQ(-1, map.GetInt(CVString("rst")));  // no city there
  EXPECT_EQ(1, c->OfflineAdd(131));
  EXPECT_EQ(1, c->OfflineRemove(131, 1));
  // To the background and back: the engine's thread group is paused and woken.
  EXPECT_GT(c->OnBackground(), 0);
  c->OnForeground();
  c->OnResume();
  EXPECT_TRUE(RunLoop::main().runUntil([&] {
    c->Draw();
    return c->GetDataPending() == 0;
  }, 3000));
}

}  // namespace
}  // namespace fqtest
