// One repaint of the task centre in a window at scale 2 (what changed
// composed again into the window's kept picture), against a plain Cairo
// copy of a surface of the same size. The window is on an Xvfb of the
// benchmark's own; the task centre shows the local service peer's scenes.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <stdlib.h>

#include <cstdio>

#include "app/ViewControllers/TaskViewController/kqw_task_center.h"
#include "app/shell/storyboards.h"
#include "bench/alternate.h"
#include "bench/temp_folder.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/ui/display/display_window.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/storyboard.h"
#include "platform/ui/window.h"
#include "tests/support/x_server.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace ui = platform::ui;
namespace pf = platform::foundation;

ui::display::DisplayWindow* gShown = nullptr;

// The copy's source: a picture (a gradient), copied pixel for pixel.
cairo_surface_t* gradientSurface(int w, int h) {
  cairo_surface_t* from = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* paint = cairo_create(from);
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgba(gradient, 0, 0.9, 0.3, 0.1, 1);
  cairo_pattern_add_color_stop_rgba(gradient, 1, 0.1, 0.4, 0.9, 0.8);
  cairo_set_source(paint, gradient);
  cairo_paint(paint);
  cairo_pattern_destroy(gradient);
  cairo_destroy(paint);
  return from;
}

// The reference: one whole-surface copy through Cairo.
void copySurface(cairo_surface_t* from, cairo_surface_t* to) {
  cairo_t* cr = cairo_create(to);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, from, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(to);
}

void BM_TaskCentreRepaintAtScale2(benchmark::State& state) {
  int w = gShown->pixelWidth(), h = gShown->pixelHeight();
  cairo_surface_t* from = gradientSurface(w, h);
  cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  fqbench::Alternate(
      state, "repaint_per_cairo_copy", [] { gShown->repaint(); },
      [&] { copySurface(from, to); });
  cairo_surface_destroy(from);
  cairo_surface_destroy(to);
}
BENCHMARK(BM_TaskCentreRepaintAtScale2)->Unit(benchmark::kMillisecond);

// A repaint after one label changed (the first row's award, as a reward
// alters it): that label draws again and its neighbourhood is composed.
KQWSceneListTableViewCell* gFirstRow = nullptr;

void BM_TaskCentreRepaintOneLabelAtScale2(benchmark::State& state) {
  int w = gShown->pixelWidth(), h = gShown->pixelHeight();
  cairo_surface_t* from = gradientSurface(w, h);
  cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  bool flip = false;
  fqbench::Alternate(
      state, "changed_label_repaint_per_cairo_copy",
      [&] {
        flip = !flip;
        gFirstRow->awardNumberLabelView->setText(flip ? "25" : "20");
        gShown->repaint();
      },
      [&] { copySurface(from, to); });
  cairo_surface_destroy(from);
  cairo_surface_destroy(to);
}
BENCHMARK(BM_TaskCentreRepaintOneLabelAtScale2)->Unit(benchmark::kMillisecond);

// The same screen composed whole from the views' kept content (every
// pixel cleared and composed again, no view drawn), against the same copy.
void BM_TaskCentreComposeAllAtScale2(benchmark::State& state) {
  int w = gShown->pixelWidth(), h = gShown->pixelHeight();
  ui::ScreenCompositor compositor;
  compositor.update(w, h, 2);
  cairo_surface_t* from = gradientSurface(w, h);
  cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  fqbench::Alternate(
      state, "compose_all_per_cairo_copy",
      [&] {
        compositor.invalidate();
        compositor.update(w, h, 2);
      },
      [&] { copySurface(from, to); });
  cairo_surface_destroy(from);
  cairo_surface_destroy(to);
}
BENCHMARK(BM_TaskCentreComposeAllAtScale2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const fqbench::TempFolder home("fq-window-bench");
  pf::Sandbox::setHome(home.path());
  pf::Sandbox::createFolders();
  pf::RunLoop::main().bindToCurrentThread();
  std::string error;
  auto x = fqtest::XServer::start(1024, 1400, &error);
  fqpeer::Peer peer;
  if (!x || !peer.start(&error)) {
    std::fprintf(stderr, "window_repaint_bench: %s\n", error.c_str());
    return 1;
  }
  fqpeer::pointSettingsAtPeer(peer);
  app::shell::registerApplicationStoryboards();
  auto window = std::make_shared<ui::Window>(ui::Screen::bounds());
  auto centre = std::dynamic_pointer_cast<KQWTaskCenterViewController>(
      ui::Storyboard::storyboardWithName_bundle("Main_iPhone")->instantiateViewControllerWithIdentifier("TaskCenterViewController"));
  auto nav = std::make_shared<ui::NavigationController>(centre);
  window->setRootViewController(nav);
  window->makeKeyAndVisible();
  ui::display::WindowOptions options;
  options.scale = 2;
  auto shown = ui::display::DisplayWindow::open(options, &error);
  if (!centre || !shown ||
      !pf::RunLoop::main().runUntil([&] { return !centre->sceneList.empty(); }, 10000)) {
    std::fprintf(stderr, "window_repaint_bench: no task centre in a window (%s)\n", error.c_str());
    return 1;
  }
  pf::RunLoop::main().runFor(300);
  gShown = shown.get();
  gFirstRow = dynamic_cast<KQWSceneListTableViewCell*>(centre->taskListTableView->cellForRowAtIndexPath({0, 0}));
  if (!gFirstRow) {
    std::fprintf(stderr, "window_repaint_bench: the task centre shows no first row\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gShown = nullptr;
  gFirstRow = nullptr;
  shown.reset();
  window->setRootViewController(nullptr);
  window.reset();
  pf::RunLoop::main().runUntilIdle();
  peer.stop();
  return 0;
}
