// Frame time of a dense base map (two units filling a 1280 x 720 view at
// level 18: areas, bordered roads in both passes, buildings) on llvmpipe,
// against a reference pass drawing the same arrays with one plain GL draw
// per object and kind. Reports engine time / raw time as "engine_over_raw",
// with buffer objects (strip ribbons) and with client arrays (indexed).
// Run with LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "bench/alternate.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/surface.h"
#include "tests/map/engine/app/map/layers/basemap/fake_engine.h"

namespace {

using namespace _kestu_framework;

void DenseUnit(fqtest::FakeEngine& engine, int col, std::mt19937& rng) {
  engine.Add({}, col, 18, true);
  CKVDBEntiy* e = engine.units.back().entity;
  CKVDBGeoLayer areas, roads, buildings;
  areas.m_nType = 7;
  roads.m_nType = 4;
  buildings.m_nType = 8;
  std::uniform_int_distribution<int> c(0, 960);
  for (int i = 0; i < 200; ++i) {
    int16_t x = static_cast<int16_t>(c(rng)), y = static_cast<int16_t>(c(rng));
    AddPoly<CKVDBGeoBRegion2D>(areas, 7, 1, {{x, y, 0}, {int16_t(x + 60), y, 0}, {int16_t(x + 50), int16_t(y + 40), 0},
                                             {x, int16_t(y + 60), 0}});
  }
  for (int i = 0; i < 100; ++i) {
    std::vector<_VPointS3> line;
    for (int k = 0; k < 8; ++k) line.push_back({static_cast<int16_t>(c(rng)), static_cast<int16_t>(c(rng)), 0});
    AddPoly<CKVDBGeoBArc>(roads, 4, 1, line);
  }
  for (int i = 0; i < 100; ++i) {
    int16_t x = static_cast<int16_t>(c(rng)), y = static_cast<int16_t>(c(rng));
    AddPoly<CKVDBGeoBRegion3D>(buildings, 8, 1, {{x, y, 30}, {int16_t(x + 40), y, 30}, {int16_t(x + 40), int16_t(y + 30), 30},
                                                 {x, int16_t(y + 30), 30}});
  }
  e->AddLayerCopy(&areas);
  e->AddLayerCopy(&roads);
  e->AddLayerCopy(&buildings);
}

// One plain draw per object and kind over the same arrays.
void RawPass(CGridData* data, bool strips) {
  glEnableClientState(GL_VERTEX_ARRAY);
  for (int u = 0; u < data->m_arrUnits.GetSize(); ++u) {
    GridDrawLayerMan* m = data->m_arrUnits[u];
    for (int i = 0; i < m->m_arrObjects.GetSize(); ++i) {
      GridDrawObj* o = m->m_arrObjects[i];
      if (o->m_arrFlatIndices.GetSize()) {
        glVertexPointer(3, GL_SHORT, 0, o->m_arrFlatVertices.GetData());
        platform::gl::DrawElements(GL_TRIANGLES, o->m_arrFlatIndices.GetSize() / 3 * 3, GL_UNSIGNED_SHORT,
                                   o->m_arrFlatIndices.GetData());
      }
      if (o->m_arrWallVertices.GetSize()) {
        glVertexPointer(3, GL_SHORT, 0, o->m_arrWallVertices.GetData());
        platform::gl::DrawArrays(GL_TRIANGLES, 0, o->m_arrWallVertices.GetSize());
      }
      if (o->m_arrStripVertices.GetSize()) {
        glVertexPointer(3, GL_FLOAT, 0, o->m_arrStripVertices.GetData());
        for (int pass = 0; pass < 2; ++pass) {
          if (strips) {
            platform::gl::DrawArrays(GL_TRIANGLE_STRIP, 0, o->m_arrStripVertices.GetSize());
          } else {
            platform::gl::DrawElements(GL_TRIANGLES, o->m_arrStripIndices.GetSize(), GL_UNSIGNED_SHORT,
                                       o->m_arrStripIndices.GetData());
          }
        }
      }
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void Frames(benchmark::State& state, bool bufferObjects) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  auto ctx = platform::gl::GLContext::create(platform::gl::kGLRenderingAPIOpenGLES1);
  if (!ctx || !ctx->makeCurrent()) {
    state.SkipWithError("no GL context");
    return;
  }
  platform::gl::GLSurface surface(1280, 720, 1);
  surface.setContext(ctx);
  if (!surface.setFramebuffer()) {
    state.SkipWithError("no framebuffer");
    return;
  }
  FakeStyle style;
  AreaStyleEntry area;
  area.m_nKind = 2;
  area.m_nFillColor = 0xFF80C080u;
  LineStyleEntry road;
  road.m_nKind = 1;
  road.m_nColor = 0xFF40C0FFu;
  road.m_b[0] = 0x11;
  road.m_b[1] = 6;
  road.m_b[2] = 10;
  BuildingStyleEntry building;
  building.m_nKind = 3;
  building.m_nRoofColor = 0xFFB0B0E0u;
  style.entries[{1, 2}] = &area;
  style.entries[{1, 1}] = &road;
  style.entries[{1, 3}] = &building;
  fqtest::FakeEngine engine;
  std::mt19937 rng(1280720);
  DenseUnit(engine, 0, rng);
  DenseUnit(engine, 1, rng);
  CMapCamera camera;
  camera.InitGLState();
  if (bufferObjects) camera.SetViewport(1280, 720);
  CMapCamera matrices;
  matrices.InitGLState();
  matrices.SetViewport(1280, 720);
  float offset[2] = {0, 0};
  matrices.SetupMatrices(offset, 1280, 720, 0, -30, 0, 1);
  auto* layer = VNEW(CGridLayer);
  layer->AddRef();
  layer->SetStyle(&style);
  layer->SetDataEngine(&engine);
  layer->SetCamera(&camera);
  layer->SetUpdateType(kLayerUpdateOnChange, 0);
  CMapStatus status;
  status.m_fLevel = 18;
  status.m_fOverlook = -30;
  status.m_dCenterX = 1024;
  status.m_dCenterY = 512;
  status.m_mapRound[0] = {0, 0};
  status.m_mapRound[1] = {0, 1024};
  status.m_mapRound[2] = {2048, 1024};
  status.m_mapRound[3] = {2048, 0};
  layer->PrepareData(status);
  int flag = 1;
  CGridData* data = static_cast<CGridData*>(layer->Control().GetDrawData(status, &flag));
  fqbench::Alternate(
      state, "engine_over_raw",
      [&] {
        matrices.BeginFrame(&matrices);
        layer->Draw(status, 0);
        glFinish();
      },
      [&] {
        matrices.BeginFrame(&matrices);
        glPushMatrix();
        glRotatef(status.m_fOverlook, 1, 0, 0);
        glTranslatef(-1024, -512, 0);
        RawPass(data, bufferObjects);
        glPopMatrix();
        glFinish();
      });
  layer->Release();
}

void BM_BaseMap_BufferObjects(benchmark::State& state) { Frames(state, true); }
void BM_BaseMap_ClientArrays(benchmark::State& state) { Frames(state, false); }

}  // namespace

BENCHMARK(BM_BaseMap_BufferObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseMap_ClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
