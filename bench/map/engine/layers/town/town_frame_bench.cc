// The frame the map view draws of the demo town (the peer's units of
// tools/peer/data/mapdata, the kit's bundled styles) on a 640 x 960 device
// pixel view at levels 12, 15 and 18, with and without labels, against a
// plain GL pass over the same vertex arrays: per unit its land quad, and per
// object one draw of its area triangles, one of its thin lines, one of its
// wide-line ribbons per pass (casing, fill: indexed triangles, or the one
// strip of an object built for buffer objects) and one of its walls; with
// labels, the text quads of every placed label in one textured draw. Reports engine time / plain
// time as "engine_over_raw" and the draw calls of each frame as
// "engine_calls" and "raw_calls" (counted by the platform GL layer), and
// the cost of antialiasing thin lines as "smooth_over_plain_lines" (the
// frame with them smoothed over the frame with plain GL lines, the layer's
// default).
// Run with LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "map/sdk/src/view/MapController.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/foundation/run_loop.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/ui/window.h"
#include "tests/map/sdk/mapview/town_sandbox.h"
#include "tests/map/sdk/town/town_reference.h"

namespace {

using platform::foundation::RunLoop;
using namespace _kestu_framework;

bool StartKit() {
  static fqtest::TownSandbox sandbox;
  static const bool started = [] {
    sandbox.bundleStyles = true;
    return sandbox.Start() && kmk::StartMapEngine();
  }();
  return started;
}

bool Drawing() { return KMMapViewManager::sharedInstance().displayLink() != nullptr; }

// Display-link frames until pred holds, the data thread given a few
// milliseconds between them.
bool FramesUntil(const std::function<bool()>& pred, int maxFrames = 1000) {
  for (int i = 0; i < maxFrames; ++i) {
    if (auto link = KMMapViewManager::sharedInstance().displayLink()) link->step();
    RunLoop::main().runUntilIdle();
    if (pred()) return true;
    RunLoop::main().runUntil([] { return false; }, 5);
  }
  return false;
}

// Label quads of one texture, drawn by one call.
struct RawQuads {
  std::vector<float> vertices, coords;
  GLuint texture = 0;
  void Quad(float x, float y, float w, float h, float u, float v) {
    const float q[6][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
    const float t[6][2] = {{0, v}, {u, v}, {u, 0}, {0, v}, {u, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
      vertices.insert(vertices.end(), {q[i][0], q[i][1], 0});
      coords.insert(coords.end(), {t[i][0], t[i][1]});
    }
  }
};

RawQuads LabelQuads(CPoiMarkLayer& poi, const CMapStatus& status) {
  RawQuads raw;
  CPOIData* data = poi.DrawnData();
  if (!data) return raw;
  const double u = std::pow(2.0, 18.0 - static_cast<double>(status.m_fLevel));
  auto add = [&](GLResourceRecord* r, double x, double y, float w, float h) {
    if (!r || !r->m_nGLName || !r->m_nTexWidth || !r->m_nTexHeight) return;
    if (!raw.texture) raw.texture = r->m_nGLName;
    raw.Quad(static_cast<float>((x - status.m_dCenterX) / u) - w / 2, static_cast<float>((y - status.m_dCenterY) / u),
             w, h, w / static_cast<float>(r->m_nTexWidth), h / static_cast<float>(r->m_nTexHeight));
  };
  for (auto& [key, mark] : data->m_points) {
    for (const CVString* k : {&mark->m_strIconKey, &mark->m_strTextKey}) {
      GLResourceRecord* r = k->IsEmpty() ? nullptr : poi.GetTexture(*k);
      if (r) add(r, mark->m_nX, mark->m_nY, static_cast<float>(r->m_nWidth), static_cast<float>(r->m_nHeight));
    }
  }
  for (auto& [key, mark] : data->m_lines) {
    for (const CVString* k : {&mark->m_strIconKey, &mark->m_strTextKey}) {
      GLResourceRecord* r = k->IsEmpty() ? nullptr : poi.GetTexture(*k);
      if (!r) continue;
      if (!mark->m_strIconKey.IsEmpty() || mark->m_arrGlyphPos.empty()) {
        add(r, mark->m_nX, mark->m_nY, static_cast<float>(r->m_nWidth), static_cast<float>(r->m_nHeight));
        continue;
      }
      // One quad per glyph, a text height square.
      const float h = static_cast<float>(r->m_nHeight);
      for (const auto& p : mark->m_arrGlyphPos) add(r, mark->m_nX + p.x, mark->m_nY + p.y, h, h);
    }
  }
  return raw;
}

// One plain draw per object and kind over the layer's arrays.
void RawGrid(CGridData* data, const CMapStatus& status) {
  const double sMap = std::pow(2.0, static_cast<double>(status.m_fLevel) - 18.0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glColor4f(0.8f, 0.8f, 0.8f, 1);
  glEnableClientState(GL_VERTEX_ARRAY);
  // The smallest run of indices holding keys [from, to) of the list.
  auto span = [](const _kestu_vi::CVArray<tagDrawKey>& keys, int from, int to, uint32_t limit, uint32_t* first,
                 uint32_t* count) {
    if (from >= to) return false;
    uint32_t a = keys[from].m_nFirst, b = 0;
    for (int k = from; k < to; ++k) {
      a = std::min(a, keys[k].m_nFirst);
      b = std::max(b, keys[k].m_nFirst + keys[k].m_nCount);
    }
    *first = a;
    *count = b - a;
    return b > a && b <= limit;
  };
  for (auto* list : {&data->m_arrSubstituteUnits, &data->m_arrUnits})
    for (int u = 0; u < list->GetSize(); ++u) {
      GridDrawLayerMan* m = (*list)[u];
      if (!m) continue;
      glPushMatrix();
      glTranslatef(static_cast<float>((m->m_id.m_rcBound.left - status.m_dCenterX) * sMap),
                   static_cast<float>((m->m_id.m_rcBound.bottom - status.m_dCenterY) * sMap), 0);
      const float s = static_cast<float>(std::pow(2.0, static_cast<double>(status.m_fLevel) - m->m_id.m_cDataLevel));
      // The unit's land.
      const float w = static_cast<float>((m->m_id.m_rcBound.right - m->m_id.m_rcBound.left) * sMap);
      const float h = static_cast<float>((m->m_id.m_rcBound.top - m->m_id.m_rcBound.bottom) * sMap);
      const GLfloat land[] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
      glVertexPointer(3, GL_FLOAT, 0, land);
      platform::gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
      glScalef(s, s, s);
      for (int i = 0; i < m->m_arrObjects.GetSize(); ++i) {
        GridDrawObj* o = m->m_arrObjects[i];
        if (!o) continue;
        uint32_t first = 0, count = 0;
        const uint32_t flat = static_cast<uint32_t>(o->m_arrFlatIndices.GetSize());
        // Buildings' keys: walls, roofs, outlines, a third each.
        const int b = o->m_arrBuildingKeys.GetSize() / 3;
        const auto& faces = b ? o->m_arrBuildingKeys : o->m_arrAreaKeys;
        const auto& lines = b ? o->m_arrBuildingKeys : o->m_arrLineKeys;
        const int f0 = b ? b : 0, f1 = b ? 2 * b : faces.GetSize();
        const int l0 = b ? 2 * b : 0, l1 = b ? 3 * b : lines.GetSize();
        if (flat) {
          glVertexPointer(3, GL_SHORT, 0, o->m_arrFlatVertices.GetData());
          if (span(faces, f0, f1, flat, &first, &count))
            platform::gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                       o->m_arrFlatIndices.GetData() + first);
          if (span(lines, l0, l1, flat, &first, &count))
            platform::gl::DrawElements(GL_LINES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                                       o->m_arrFlatIndices.GetData() + first);
        }
        if (o->m_arrWallVertices.GetSize()) {
          glVertexPointer(3, GL_SHORT, 0, o->m_arrWallVertices.GetData());
          platform::gl::DrawArrays(GL_TRIANGLES, 0, o->m_arrWallVertices.GetSize());
        }
        // Ribbons: indexed triangles, or one strip when they were built for
        // buffer objects (no indices then).
        if (o->m_arrStripIndices.GetSize()) {
          glVertexPointer(3, GL_FLOAT, 0, o->m_arrStripVertices.GetData());
          for (int pass = 0; pass < 2; ++pass)
            platform::gl::DrawElements(GL_TRIANGLES, o->m_arrStripIndices.GetSize() / 3 * 3, GL_UNSIGNED_SHORT,
                                       o->m_arrStripIndices.GetData());
        } else if (o->m_arrStripVertices.GetSize() > 2) {
          glVertexPointer(3, GL_FLOAT, 0, o->m_arrStripVertices.GetData());
          for (int pass = 0; pass < 2; ++pass)
            platform::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, o->m_arrStripVertices.GetSize());
        }
      }
      glPopMatrix();
    }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void BM_TownFrame(benchmark::State& state) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  if (!StartKit()) {
    state.SkipWithError("the kit does not start");
    return;
  }
  const int level = static_cast<int>(state.range(0));
  const bool labels = state.range(1) != 0;
  // The views of the town's picture test: the whole town, its middle, the
  // lake close up (metres east and north of the centre).
  const double east = level == 12 ? 0 : level == 15 ? -300 : -1200;
  const double north = level == 12 ? 0 : level == 15 ? 300 : 700;
  const nlohmann::json town = fqtest::ReadTownFile();
  if (town.is_discarded()) {
    state.SkipWithError("no town file");
    return;
  }
  const double lon0 = town["center"][0], lat0 = town["center"][1];
  const fqtest::MapXY centre =
      fqtest::ProjectGeo(lon0 + east / (111320.0 * std::cos(lat0 * M_PI / 180)), lat0 + north / 111320.0);

  auto window = std::make_shared<platform::ui::Window>(platform::ui::Rect(0, 0, 320, 480));
  window->makeKeyAndVisible();
  std::shared_ptr<MapView> view = MapView::initWithFrame(platform::ui::Rect(0, 0, 320, 480));
  window->addSubview(view);
  view->controller()->OnResume();
  auto* control = static_cast<CVMapControl*>(view->controller()->getCMapControl());
  control->ShowLayer(control->GetLayerByName(CVString("mappoi")), labels ? 1 : 0);
  KMMapStatus s = view->getMapStatus();
  s.ptCenter = KMPointMake(centre.x, centre.y);
  s.fLevel = level;
  s.fRotation = 0;
  s.fOverlooking = 0;
  view->setMapStatus(s);
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(control->GetLayerByName(CVString("map"))));
  auto* poi = dynamic_cast<CPoiMarkLayer*>(control->GetPoiLayer());
  auto loaded = [&] {
    return grid && grid->DataAt(0) && grid->DataAt(0)->m_arrUnits.GetSize() > 0 &&
           grid->DataAt(0)->m_arrMissing.GetSize() == 0 &&
           (!labels || (poi && poi->DrawnData() && !poi->DrawnData()->m_points.empty()));
  };
  const bool ready = FramesUntil(loaded) && FramesUntil([] { return !Drawing(); });
  auto finish = [&] {
    view->deleteMapView();
    view->removeFromSuperview();
    view.reset();
    KMMapViewManager::sharedInstance().drawStop();
    window.reset();
    RunLoop::main().runUntilIdle();
  };
  if (!ready || !view->context()->makeCurrent()) {
    state.SkipWithError("the town's frame does not settle");
    finish();
    return;
  }
  view->eaglmapview()->setFramebuffer();
  MapController& controller = *view->controller();
  platform::gl::GLContext* context = view->context().get();
  const CMapStatus status = control->GetDrawStatus();
  CGridData* data = grid->DataAt(0);
  const RawQuads quads = labels ? LabelQuads(*poi, status) : RawQuads{};
  uint64_t engineCalls = 0, rawCalls = 0;
  auto engine = [&] {
    const uint64_t before = context->frameStats().drawCalls;
    controller.setDrawFlag(1);
    controller.draw();
    glFinish();
    engineCalls = context->frameStats().drawCalls - before;
  };
  auto raw = [&] {
    const uint64_t before = context->frameStats().drawCalls;
    control->GetCamera()->BeginFrame(context);
    glPushMatrix();
    RawGrid(data, status);
    if (!quads.vertices.empty()) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glBindTexture(GL_TEXTURE_2D, quads.texture);
      glVertexPointer(3, GL_FLOAT, 0, quads.vertices.data());
      glTexCoordPointer(2, GL_FLOAT, 0, quads.coords.data());
      platform::gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.vertices.size() / 3));
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPopMatrix();
    glFinish();
    rawCalls = context->frameStats().drawCalls - before;
  };
  // A few frames of each first: GL makes its programs for the frame's
  // states on their first use.
  for (int i = 0; i < 5; ++i) {
    engine();
    raw();
  }
  fqbench::Alternate(state, "engine_over_raw", engine, raw);
  // The share of antialiased thin lines: the frame with them over the frame
  // with plain GL lines, alternately.
  {
    using Clock = std::chrono::steady_clock;
    Clock::duration smooth{}, plain{};
    for (int i = 0; i < 20; ++i) {
      for (bool on : {true, false}) {
        grid->SetSmoothLines(on);
        const auto t0 = Clock::now();
        engine();
        (on ? smooth : plain) += Clock::now() - t0;
      }
    }
    grid->SetSmoothLines(false);  // the layer's default
    state.counters["smooth_over_plain_lines"] =
        std::chrono::duration<double>(smooth) / std::chrono::duration<double>(plain);
  }
  state.counters["engine_calls"] = static_cast<double>(engineCalls);
  state.counters["raw_calls"] = static_cast<double>(rawCalls);
  state.counters["units"] = static_cast<double>(data->m_arrUnits.GetSize());
  if (labels) state.counters["labels"] = static_cast<double>(poi->DrawnData()->m_points.size() + poi->DrawnData()->m_lines.size());
  finish();
}

}  // namespace

BENCHMARK(BM_TownFrame)
    ->ArgNames({"level", "labels"})
    ->ArgsProduct({{12, 15, 18}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
