// Historical traffic through the map control over the real data engine and
// the peer's map tiles module: with traffic shown, predicted traffic of
// week 3, hour 8 makes the traffic front ask for the history traffic of the
// view, in the city of the engine's directory that has real-time traffic
// there, and the traffic layer builds the units once they have arrived.
#include <string>

#include "map/engine/dev/src/app/map/layers/overlay/OverlayLayers.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"
#include "tools/peer/maptiles_module.h"

namespace fqtest {
namespace {

using platform::foundation::Settings;
using platform::foundation::Value;

// A city record of class `cl` over [l, r] x [b, t] with traffic flags `its`.
std::string City(int id, int cl, int its, int l, int b, int r, int t, const std::string& children = "") {
  auto n = [](int v) { return std::to_string(v); };
  return "{\"i\":" + n(id) + ",\"n\":\"c" + n(id) + "\",\"p\":\"c" + n(id) + "\",\"h\":\"c\",\"l\":12,\"x\":" +
         n(l + 100) + ",\"y\":" + n(b + 100) + ",\"v\":1,\"s\":0,\"bl\":" + n(l) + ",\"bt\":" + n(t) +
         ",\"br\":" + n(r) + ",\"bb\":" + n(b) + ",\"its\":" + n(its) + ",\"dom\":0,\"cl\":" + n(cl) + children + "}";
}

class TrafficHistory : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
    RegisterControlParts(RegisterOverlayLayers);
    peer_ = std::make_unique<fqpeer::Peer>(fqpeer::Options{}, false);
    peer_->add(std::make_shared<fqpeer::MapTilesModule>());
    ASSERT_TRUE(peer_->start());
    tiles_ = peer_->module<fqpeer::MapTilesModule>("maptiles");
    Settings::override("MAP_TRAFFIC_HOST", Value(peer_->baseURL("MAP_TRAFFIC_HOST")));
  }
  void TearDown() override {
    ControlTest::TearDown();
    Settings::removeOverride("MAP_TRAFFIC_HOST");
  }
  std::vector<fqtest::RecordedRequest> Requests(const std::string& qt) { return TrafficRequestsOf(*peer_, qt); }
  std::unique_ptr<fqpeer::Peer> peer_;
  std::shared_ptr<fqpeer::MapTilesModule> tiles_;
};

TEST_F(TrafficHistory, PredictedTrafficFetchesTheHistoryOfTheDirectorysCityAndBuildsIt) {
  // A province over both cities; only city 289 covers the view (2 x 2
  // level-16 units about (40960, 40960)), city 131 lies beside it.
  std::string cities = City(130, 1, 1, 0, 0, 65536, 65536,
                            ",\"c\":[" + City(131, 2, 1, 0, 0, 16384, 16384) + "," +
                                City(289, 2, 1, 32768, 32768, 49152, 49152) + "]");
  std::string directory = "{\"fver\":1,\"dver\":1,\"cities\":[" + cities + "]}";
  Bytes text(directory.begin(), directory.end());
  text.push_back(0);
  WriteFile(cfg_ / "DVDirectory.cfg", text);
  _kestu_vi::CVRect area(32768, 49152, 49152, 32768);
  _kestu_vi::CVArray<CKVDBID> units;
  ASSERT_EQ(1, EnumTrafficUnits(16, &area, units, 0));
  ASSERT_EQ(4, units.GetSize());
  for (int i = 0; i < units.GetSize(); ++i) tiles_->putTraffic(TrafficServerKey(units[i]), SampleRecord().Bytes());

  CVMapControl* c = Ready(512, 512);
  int64_t handle = c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdatePeriodic, 180000, CVString("its"));
  ASSERT_NE(0, c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdatePeriodic, 180000, CVString("itsevent")));
  auto* traffic = dynamic_cast<CTrafficLayer*>(reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(handle)));
  ASSERT_NE(nullptr, traffic);
  CMapStatus s = StatusAt(40960, 40960, 16, 512, 512);
  c->SetMapStatus(s, 0, 0);
  // Shown while the view is paused, so that no live traffic is asked for
  // before the history time is set; the predicted traffic resumes it.
  c->OnPause();
  c->ShowTraffic(1);
  ASSERT_EQ(1, traffic->IsShown());
  ASSERT_EQ(1, c->ShowPredictedTraffic(3, 8));
  int week = 0, hour = 0;
  CKVDEQuery::GetInstance()->GetTrafficFront()->Dataset().GetHistoryTime(&week, &hour);
  EXPECT_EQ(3, week);
  EXPECT_EQ(8, hour);
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        c->Draw();
        CTrafficData* drawn = traffic->DataAt(0);
        return drawn->m_arrManagers.GetSize() == units.GetSize() && drawn->m_arrMissing.GetSize() == 0;
      },
      8000))
      << "history requests " << Requests("hisvtra").size() << ", built " << traffic->DataAt(0)->m_arrManagers.GetSize();
  auto history = Requests("hisvtra");
  ASSERT_GE(history.size(), 1u);
  EXPECT_EQ("3", history[0].queryParam("week"));
  EXPECT_EQ("8", history[0].queryParam("hour"));
  // Traffic switched on: the first request names the city found for it.
  EXPECT_EQ("1", history[0].queryParam("stat"));
  EXPECT_EQ("289", history[0].queryParam("c"));
  EXPECT_TRUE(Requests("vtra").empty());
}

}  // namespace
}  // namespace fqtest
