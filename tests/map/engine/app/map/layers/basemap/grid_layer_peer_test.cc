// The base map layer made by name in a map control over the real data
// engine, with units served by the peer's map data module: the view's units
// are fetched once the view stands still and arrive in the drawn data.
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/map/engine/app/map/control/peer_units.h"

namespace fqtest {
namespace {

TEST_F(ControlTest, BaseLayerFetchesTheSettledViewFromThePeer) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  // The control's parts again, with the base layer in front of the
  // recording layer the fixture registered under its name.
  RegisterControlComponents(RegisterBaseLayer);
  PeerUnits peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve(cfg_));
  CVMapControl* c = Ready(1024, 512);
  int64_t handle = c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdateOnSettle, 500, CVString("map"));
  ASSERT_NE(handle, 0);
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(handle));
  ASSERT_NE(grid, nullptr);
  CMapStatus s = StatusAt(8192, 4096, 14, 1024, 512);
  c->SetMapStatus(s, 0, 0);
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        c->Draw();
        CGridData* drawn = grid->DataAt(0);
        return drawn->m_arrUnits.GetSize() >= 2 && drawn->m_arrMissing.GetSize() == 0;
      },
      8000));
  EXPECT_TRUE(peer.Asked());
  EXPECT_GE(grid->CacheSize(), 2);
}

}  // namespace
}  // namespace fqtest
