// The base map layer made by name in a map control over the real data
// engine, with units served by the peer's map data module: the view's units
// are fetched once the view stands still and arrive in the drawn data.
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"

#include <array>
#include <cmath>
#include <utility>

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
      30000));  // a bound only: a busy machine takes longer
  EXPECT_TRUE(peer.Asked());
  EXPECT_GE(grid->CacheSize(), 2);
}

// The style's background (240, 0, 0, opaque) lies under the peer's units
// only: each frame is cleared to the map's own background, also after the
// units were drawn, so a frame the layer draws nothing in shows it.
TEST_F(ControlTest, UnitsShowTheStyleBackgroundAndTheFrameTheMapsOwn) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  RegisterControlComponents(RegisterBaseLayer);
  PeerUnits peer;
  ASSERT_NO_FATAL_FAILURE(peer.Serve(cfg_));
  CVMapControl* c = Ready(1024, 512);
  int64_t handle = c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdateOnSettle, 500, CVString("map"));
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(handle));
  ASSERT_NE(grid, nullptr);
  CMapStatus s = StatusAt(8192, 4096, 14, 1024, 512);
  c->SetMapStatus(s, 0, 0);
  auto frame = [&] {
    c->GetCamera()->BeginFrame(ctx_.get());
    c->Draw();
  };
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        frame();
        CGridData* drawn = grid->DataAt(0);
        return drawn->m_arrUnits.GetSize() >= 2 && drawn->m_arrMissing.GetSize() == 0;
      },
      30000));  // a bound only: a busy machine takes longer
  auto rgb = [&](int x, int y) {
    const platform::gl::RGBAImage p = surface_->readPixels();
    const uint32_t v = p.pixel(x, y);
    return std::array<int, 3>{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                              static_cast<int>((v >> 8) & 0xFF)};
  };
  frame();
  frame();
  const std::array<int, 3> style{240, 0, 0};
  for (auto [x, y] : {std::pair{700, 150}, std::pair{300, 350}}) EXPECT_EQ(rgb(x, y), style) << x << "," << y;
  const float own[3] = {0.96f, 0.95f, 0.94f};
  std::array<int, 3> clear;
  for (int i = 0; i < 3; ++i) clear[i] = static_cast<int>(std::lround(own[i] * 255));
  c->ShowLayer(handle, 0);
  frame();
  for (auto [x, y] : {std::pair{700, 150}, std::pair{0, 0}}) EXPECT_EQ(rgb(x, y), clear) << x << "," << y;
}

}  // namespace
}  // namespace fqtest
