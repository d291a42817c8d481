// The frame pass of a public map view holding 500 annotations (each view
// placed at its coordinate's screen point) against the engine's draw of
// the same frame of the town's map through Mesa. Reports pass time / draw
// time as "framepass_over_engine_draw".
// Run with LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/alternate.h"
#include "map/sdk/src/KMKMapView.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/gl.h"
#include "platform/ui/window.h"
#include "tests/map/sdk/gesture/place_data.h"
#include "tests/map/sdk/mapview/town_sandbox.h"

namespace {

bool StartKit() {
  static fqtest::TownSandbox sandbox;
  static const bool started = [] {
    if (!sandbox.Start()) return false;
    fqtest::Place town;
    town.x = 8600;
    town.y = 4300;
    fqtest::PutPlaceUnits(*sandbox.module, 14, _kestu_vi::CVRect(-8192, 24576, 24576, -16384), town);
    return kmk::StartMapEngine();
  }();
  return started;
}

void BM_AnnotationFramePass(benchmark::State& state) {
  if (!StartKit()) {
    state.SkipWithError("the kit does not start");
    return;
  }
  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  auto map = std::make_shared<KMKMapView>(platform::ui::Rect(0, 0, 320, 480));
  window->addSubview(map);
  KMMapStatus s = map->getIntenalMapStatus();
  s.ptCenter = KMPointMake(8600, 4300);
  s.fLevel = 14;
  map->glueView()->setMapStatus(s);
  std::vector<std::shared_ptr<KMKShape>> pins;
  for (int i = 0; i < 500; ++i) {
    auto a = std::make_shared<KMKPointAnnotation>();
    a->setCoordinate(map->convertPoint_toCoordinateFromView(
        platform::ui::Point{static_cast<double>(i % 25) * 13, static_cast<double>(i / 25) * 24}, map.get()));
    pins.push_back(a);
  }
  map->addAnnotations(pins);
  map->onDrawFrame();  // the views are made
  MapController& controller = *map->glueView()->controller();
  if (!map->glueView()->context()->makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  map->glueView()->eaglmapview()->setFramebuffer();
  fqbench::Alternate(
      state, "framepass_over_engine_draw", [&] { map->onDrawFrame(); },
      [&] {
        controller.setDrawFlag(1);
        controller.draw();
        glFinish();
      });
  map->removeFromSuperview();
  map.reset();
  platform::foundation::RunLoop::main().runUntilIdle();
}
BENCHMARK(BM_AnnotationFramePass)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
