// Map views drawing and going while the data thread prepares and publishes
// their controls' data from the peer: a further view gets its own control,
// draws frames while the data arrives and is released with a frame still
// queued and its data still being prepared.
#include <chrono>

#include "tests/map/sdk/mapview/mapview_fixture.h"

namespace fqtest {
namespace {

TEST_F(MapViewTest, ViewsGoWhileTheDataThreadPublishes) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  const int controls = CVMapControl::ControlCount();
  for (int round = 0; round < 3; ++round) {
    auto v = MapView::initWithFrame(Rect(0, 0, 160, 240));
    window_->addSubview(v);
    v->controller()->OnResume();
    KMMapStatus s = v->getMapStatus();
    s.ptCenter = KMPointMake(8192 + 2000 * round, 4096);
    s.fLevel = 14;
    v->setMapStatus(s);
    Place(8192 - 2000 * round, 4096, 14);  // the first control moves too
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
      v->drawFrame();
      view_->drawFrame();
      RunLoop::main().runUntil([] { return false; }, 10);
    }
    // A new place to prepare, a frame queued, and the view goes.
    s.ptCenter.x += 6000;
    v->setMapStatus(s);
    v->drawFrame();
    v->deleteMapView();
    v->removeFromSuperview();
    std::weak_ptr<MapView> gone = v;
    v.reset();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(CVMapControl::ControlCount(), controls);
  }
}

}  // namespace
}  // namespace fqtest
