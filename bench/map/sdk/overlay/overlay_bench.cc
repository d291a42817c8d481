// Overlay costs against plain references, one ratio each:
// - "widened_over_strip": a 10,000-point polyline drawn by its GL view each
//   frame (a triangle strip of the line and a fan for each round cap,
//   widened on the processor and kept while the map's level and centre stay),
//   against the same vertices drawn as one plain GL line strip, through Mesa.
// - "tile_over_direct": one 256 x 256 heat-map tile of 10,000 points at
//   radius 20 made by the tile service (points from the quad tree, binning,
//   separable blur of the non-zero cells, colours), against a direct
//   two-dimensional convolution of the same grid.
// Run with LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/sdk/src/overlay/KMHeatMapService.h"
#include "map/sdk/src/overlay/KMKOverlayView.h"
#include "map/sdk/src/overlay/OverlayRender.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/surface.h"
#include "tests/map/sdk/overlay/status_map.h"

namespace {

using fqtest::StatusMap;

void BM_WidePolylineFrame(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  constexpr int kSize = 512;
  auto ctx = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
  if (!ctx || !ctx->makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  platform::gl::GLSurface surface(kSize, kSize, 1);
  surface.setContext(ctx);
  if (!surface.setFramebuffer()) {
    state.SkipWithError("no framebuffer");
    return;
  }
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrthof(-kSize / 2.0f, kSize / 2.0f, -kSize / 2.0f, kSize / 2.0f, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);

  auto map = std::make_shared<StatusMap>();
  map->status.fLevel = 16;  // 4 map units a pixel
  map->status.ptCenter = GeoToMercator(KMPoint{116.40, 39.90});
  const double unit = std::exp2(18 - map->status.fLevel);
  // A track of 10,000 points winding over the view: a spiral with a wobble.
  constexpr int kPoints = 10000;
  std::vector<KMKMapPoint> points;
  std::vector<kmk_overlay::Vertex> vertices;
  for (int i = 0; i < kPoints; ++i) {
    const double t = 12 * M_PI * i / kPoints;
    const double r = 20 + 200 * i / static_cast<double>(kPoints) + 4 * std::sin(37 * t);
    const double x = r * std::cos(t), y = r * std::sin(t);
    KMPoint geo = MercatorToGeo(KMPoint{map->status.ptCenter.x + x * unit, map->status.ptCenter.y + y * unit});
    points.push_back(KMKMapPointForCoordinate({geo.y, geo.x}));
    vertices.push_back({static_cast<float>(x * unit), static_cast<float>(y * unit), 0});
  }
  auto view = KMKPolylineView::initWithPolyline(KMKPolyline::polylineWithPoints_count(points.data(), points.size()));
  view->setGeometryDelegate(map);
  view->setStrokeColor(platform::ui::Color::red());
  view->setLineWidth(4);
  fqbench::Alternate(
      state, "widened_over_strip",
      [&] {
        platform::gl::Clear(GL_COLOR_BUFFER_BIT);
        view->glRender();
        glFinish();
      },
      [&] {
        platform::gl::Clear(GL_COLOR_BUFFER_BIT);
        glPushMatrix();
        glScalef(static_cast<GLfloat>(1 / unit), static_cast<GLfloat>(1 / unit), 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glColor4f(1, 0, 0, 1);
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        platform::gl::DrawArrays(GL_LINE_STRIP, 0, kPoints);
        glDisableClientState(GL_VERTEX_ARRAY);
        glPopMatrix();
        glFinish();
      });
  state.counters["points"] = kPoints;
  platform::gl::GLContext::clearCurrent();
}

void BM_HeatMapTile(benchmark::State& state) {
  using platform::foundation::DispatchQueue;
  // The service ends its jobs on the main queue: this thread runs it.
  platform::foundation::RunLoop::main().bindToCurrentThread();
  constexpr int kZoom = 10, kX = 100, kY = 50, kRadius = 20, kPoints = 10000;
  const double w = *KMHeatMapService::tileWidth(kZoom);
  // 10,000 points over the tile, half of them in a few clusters.
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> across(0, w);
  std::normal_distribution<double> cluster(0, w / 40);
  std::vector<std::shared_ptr<KMKHeatMapNode>> nodes;
  for (int i = 0; i < kPoints; ++i) {
    double x = across(rng), y = across(rng);
    if (i % 2) {
      const double cx = w * (0.2 + 0.15 * (i % 5)), cy = w * (0.3 + 0.1 * (i % 3));
      x = std::clamp(cx + cluster(rng), 0.0, w - 1);
      y = std::clamp(cy + cluster(rng), 0.0, w - 1);
    }
    auto n = std::make_shared<KMKHeatMapNode>();
    n->pt = {kY * w + y, kX * w + x};
    n->intensity = 1 + i % 4;
    nodes.push_back(n);
  }
  auto data = std::make_shared<KMKHeatMap>();
  data->mRadius = kRadius;
  data->mData = nodes;
  auto service = KMHeatMapService::create();
  service->setHeatMapDataInfo(data);
  service->initHeatMapData();
  auto drain = [&] {
    DispatchQueue::globalQueue()->drain();
    service->serialQueue()->drain();
    DispatchQueue::mainQueue()->drain();
  };
  drain();
  if (!service->isDataBuildSuccess()) {
    state.SkipWithError("the data was not built");
    return;
  }
  // The same grid the service bins, for the reference.
  const int n = 2 * kRadius + 256;
  const double pad = w * kRadius / 256, minX = kX * w - pad, maxY = (kY + 1) * w + pad, cell = (w + 2 * pad) / n;
  std::vector<double> grid(static_cast<size_t>(n) * n, 0);
  for (const auto& p : nodes) {
    const int i = std::min(n - 1, static_cast<int>((p->pt.longitude - minX) / cell));
    const int j = std::min(n - 1, static_cast<int>((maxY - p->pt.latitude) / cell));
    grid[static_cast<size_t>(i) * n + j] += p->intensity;
  }
  const std::vector<double> k = KMHeatMapService::generateNewKernelWithRadius_andSd(kRadius, kRadius / 3.0);
  std::vector<double> k2(static_cast<size_t>(2 * kRadius + 1) * (2 * kRadius + 1));
  for (int a = 0; a <= 2 * kRadius; ++a)
    for (int b = 0; b <= 2 * kRadius; ++b) k2[static_cast<size_t>(a) * (2 * kRadius + 1) + b] = k[a] * k[b];
  std::vector<double> result(256 * 256);
  double sink = 0;
  int made = 0;
  fqbench::Alternate(
      state, "tile_over_direct",
      [&] {
        service->heatMapNeedClean();
        service->removeTileWithX_withY_withZoom(kX, kY, kZoom);
        service->getTileWithX_withY_withZoom(kX, kY, kZoom);
        drain();
        made += service->getTileWithX_withY_withZoom(kX, kY, kZoom) != nullptr;
      },
      [&] {
        for (int a = 0; a < 256; ++a) {
          for (int b = 0; b < 256; ++b) {
            double v = 0;
            for (int da = 0; da <= 2 * kRadius; ++da) {
              const double* row = &grid[static_cast<size_t>(a + da) * n + b];
              const double* kr = &k2[static_cast<size_t>(da) * (2 * kRadius + 1)];
              for (int db = 0; db <= 2 * kRadius; ++db) v += row[db] * kr[db];
            }
            result[static_cast<size_t>(a) * 256 + b] = v;
          }
        }
        sink += result[128 * 256 + 128];
      });
  benchmark::DoNotOptimize(sink);
  if (made != static_cast<int>(state.iterations())) state.SkipWithError("a tile was not made");
  state.counters["points"] = kPoints;
}

}  // namespace

BENCHMARK(BM_WidePolylineFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeatMapTile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
