// Frame time of a dense base map (two units filling a 1280 x 720 view at
// level 18: areas, bordered roads in both passes, buildings) on llvmpipe,
// against a reference pass drawing the same arrays with one plain GL draw
// per object and kind. Reports engine time / raw time as "engine_over_raw",
// with buffer objects (strip ribbons) and with client arrays (indexed).
// The same scene with labels, traffic and traffic events shown over it is
// measured against the base map's reference pass followed by one plain,
// textured GL draw per further layer of the same triangles and quads.
// Run with LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=0.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/alternate.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficEventLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "platform/gl/context.h"
#include "platform/gl/gl.h"
#include "platform/gl/surface.h"
#include "tests/map/engine/app/map/layers/basemap/fake_engine.h"

namespace {

using namespace _kestu_framework;

// Fills fake style and data engines with seeded random geometry, lets the real layers turn it into
// draw arrays, and times their drawing against plain GL calls. Frames does the whole run. The
// layers must be prepared first, because the raw side has no geometry of its own: RawPass reads
// the grid layer's draw data, and TrafficTriangles and MarkQuads copy what the overlay layers
// built. Drawing and GL objects depend on the context Frames makes current, and both timed sides
// end in glFinish so that rendering is counted, not just queued.
void DenseUnit(fqtest::FakeEngine& engine, int col, std::mt19937& rng) {
  engine.Add({}, col, 18, true);
  CKVDBEntiy* e = engine.units.back().entity;
  CKVDBGeoLayer areas, roads, buildings;
  areas.m_nType = 7;
  roads.m_nType = 4;
  buildings.m_nType = 8;
  // The largest corner offset below is 60, so areas and buildings reach 1020 at most and stay
  // inside the unit's 1024.
  std::uniform_int_distribution<int> c(0, 960);
  for (int i = 0; i < 200; ++i) {
    int16_t x = static_cast<int16_t>(c(rng)), y = static_cast<int16_t>(c(rng));
    AddPoly<CKVDBGeoBRegion2D>(areas, 7, 1, {{x, y, 0}, {int16_t(x + 60), y, 0}, {int16_t(x + 50), int16_t(y + 40), 0},
                                             {x, int16_t(y + 60), 0}});
  }
  for (int i = 0; i < 100; ++i) {
    // Eight unrelated random points per road, so the roads cross the unit many times and each
    // other.
    std::vector<_VPointS3> line;
    for (int k = 0; k < 8; ++k) line.push_back({static_cast<int16_t>(c(rng)), static_cast<int16_t>(c(rng)), 0});
    AddPoly<CKVDBGeoBArc>(roads, 4, 1, line);
  }
  for (int i = 0; i < 100; ++i) {
    int16_t x = static_cast<int16_t>(c(rng)), y = static_cast<int16_t>(c(rng));
    AddPoly<CKVDBGeoBRegion3D>(buildings, 8, 1, {{x, y, 30}, {int16_t(x + 40), y, 30}, {int16_t(x + 40), int16_t(y + 30), 30},
                                                 {x, int16_t(y + 30), 30}});
  }
  // The three layers are locals that end with this function, so the entity needs content of its
  // own.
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
        // GL takes this as a client address only while no array buffer is bound; with one bound it
        // would be read as an offset. The same holds for the other pointers here.
        glVertexPointer(3, GL_SHORT, 0, o->m_arrFlatVertices.GetData());
        // Rounded down to whole triangles: 11 indices would draw 9.
        platform::gl::DrawElements(GL_TRIANGLES, o->m_arrFlatIndices.GetSize() / 3 * 3, GL_UNSIGNED_SHORT,
                                   o->m_arrFlatIndices.GetData());
      }
      if (o->m_arrWallVertices.GetSize()) {
        glVertexPointer(3, GL_SHORT, 0, o->m_arrWallVertices.GetData());
        platform::gl::DrawArrays(GL_TRIANGLES, 0, o->m_arrWallVertices.GetSize());
      }
      if (o->m_arrStripVertices.GetSize()) {
        // Strip vertices are floats, while the flat and wall vertices above are shorts.
        glVertexPointer(3, GL_FLOAT, 0, o->m_arrStripVertices.GetData());
        // Drawn twice because the engine goes over bordered roads in two passes, border and fill.
        for (int pass = 0; pass < 2; ++pass) {
          // Must match the way the layer built its arrays: as a strip the vertices are used in
          // stored order, otherwise the index array picks them.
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

// ---- labels, traffic and events over the base map ----

constexpr uint32_t kMarkStyle = 5;  // icon "poi.png" and 10-point texts

// Text textures: one opaque texel per text unit and point of font size.
uint32_t PlainText(uint32_t* id, const unsigned short* text, uint32_t size, uint32_t, uint32_t* w, uint32_t* h,
                   uint32_t* tw, uint32_t* th, uint32_t, uint32_t, uint32_t, uint32_t) {
  // Counts 16-bit units up to the terminating zero. "Ash" at size 10 gives a 30 x 10 texture; text
  // and texture size are reported as equal, so the text fills its texture.
  int n = 0;
  while (text[n]) ++n;
  *w = *tw = static_cast<uint32_t>(n) * size;
  *h = *th = size;
  std::vector<uint8_t> px(static_cast<size_t>(*w) * *h * 4, 200);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The default minification filter expects mipmaps, and with only level 0 uploaded the texture
  // would be incomplete and not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(*w), static_cast<GLsizei>(*h), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, px.data());
  *id = name;
  return name;
}

// Images kept in their style entries once loaded, as the style engine keeps
// them.
class SceneStyle : public FakeStyle {
 public:
  // The pixels stay in the entry, so repeated calls don't load again; Frames frees the icon's with
  // ReleaseImageRes.
  int GetImageRes(tagImageRes* image) override { return image->m_pPixels ? 1 : FakeStyle::GetImageRes(image); }
};

// Answers the base map's units, traffic units over the same two columns,
// the point labels of the view and its traffic events.
class SceneEngine : public fqtest::FakeEngine {
 public:
  // The sets only point at entities held elsewhere: labels and events are members, and the traffic
  // units are deleted by this loop. Emptying the sets first leaves them no pointer to an entity
  // that is going away.
  ~SceneEngine() override {
    trafficSet.GetData()->RemoveAll();
    labelSet.GetData()->RemoveAll();
    eventSet.GetData()->RemoveAll();
    for (CKVDBEntiy* e : traffic) delete e;
  }
  int Query(int kind, int level, const _kestu_vi::_VPoint* quad, _kestu_vi::CVArray<CKVDBID>& out, int fetch, int a,
            uint32_t b, _kestu_vi::CVRect* c) override {
    // Traffic queries get the ID of each traffic unit, whatever the level and quad; other kinds
    // fall through to the base class.
    if (kind != kTrafficDataKind) return FakeEngine::Query(kind, level, quad, out, fetch, a, b, c);
    for (CKVDBEntiy* e : traffic) out.Add(*e->GetID());
    return 1;
  }
  CKVDBEntiySet* QueryByIDs(int kind, const CKVDBID* ids, int count, int a) override {
    if (kind != kTrafficDataKind) return FakeEngine::QueryByIDs(kind, ids, count, a);
    // One set is reused for each traffic answer, so a returned pointer shows the new content after
    // the next call. Only requests for a single ID can match; for several IDs the set stays empty
    // and the answer is null.
    trafficSet.GetData()->RemoveAll();
    for (CKVDBEntiy* e : traffic)
      if (count == 1 && *e->GetID() == ids[0]) trafficSet.GetData()->Add(e);
    return trafficSet.GetData()->GetSize() ? &trafficSet : nullptr;
  }
  CKVDBEntiySet* QueryLabels(int kind, int, const _kestu_vi::_VPoint*, int subKind) override {
    // Two combinations have an answer: traffic with sub-kind 256 gives the events, kind 1 with
    // sub-kind 0 the labels. The level and quad are ignored.
    if (kind == kTrafficDataKind && subKind == 256) return &eventSet;
    return kind == 1 && subKind == 0 ? &labelSet : nullptr;
  }

  std::vector<CKVDBEntiy*> traffic;
  CKVDBEntiy labels, events;
  CKVDBEntiySet trafficSet, labelSet, eventSet;
};

// A traffic unit over the base map's column: 60 roads of 6 points.
void DenseTraffic(SceneEngine& engine, int col, std::mt19937& rng) {
  CKVDBEntiy* e = Unit({}, 18);
  e->m_id.m_nDataKind = kTrafficDataKind;
  e->m_id.m_cDataLevel = 18;
  e->m_id.m_nBlock[0] = col;
  // Left, top, right, bottom: column 1 covers x 1024 to 2048 and y 0 to 1024. TrafficTriangles
  // later takes its shift from this rectangle.
  e->m_id.m_rcBound.Set(col * 1024, 1024, col * 1024 + 1024, 0);
  CKVDBGeoLayer arcs;
  arcs.m_nType = 4;
  std::uniform_int_distribution<int> c(0, 1000);
  for (int i = 0; i < 60; ++i) {
    std::vector<_VPointS3> line;
    for (int k = 0; k < 6; ++k) line.push_back({static_cast<int16_t>(c(rng)), static_cast<int16_t>(c(rng)), 0});
    AddPoly<CKVDBGeoBArc>(arcs, 4, 1, line);
  }
  e->AddLayerCopy(&arcs);
  // From here the engine owns the unit and deletes it in its destructor.
  engine.traffic.push_back(e);
}

// 400 point labels (icon and text) and 80 traffic events over the view.
void DenseMarks(SceneEngine& engine, std::mt19937& rng) {
  // Both columns together are 2048 x 1024, so marks keep at least 20 units from the edge.
  std::uniform_int_distribution<int> x(20, 2028), y(20, 1004);
  CKVDBGeoLayer labels;
  uint8_t header[3] = {0, 0, 3};
  labels.ReadHeader(header, 3);
  const char* names[] = {"North Gate", "Mill", "Fen Road", "Quay 4", "Old Market Hall", "Ash"};
  for (int i = 0; i < 400; ++i) {
    CKVDBGeoMPointLable l;
    l.m_nX = x(rng);
    l.m_nY = y(rng);
    l.m_nStyle = kMarkStyle;
    // Keys run from 1 to 400, distinct and never 0.
    l.m_nKeyA = static_cast<uint32_t>(i + 1);
    l.m_cPriority = static_cast<uint8_t>(kTextAnySide);
    const char* t = names[i % 6];
    // Stops at the end of the name or when the label's fixed array is full, whichever comes first.
    for (int k = 0; t[k] && k < kVLableTextUnits; ++k) l.m_wszText[k] = static_cast<unsigned short>(t[k]);
    labels.AddObjectCopy(3, kMarkStyle, &l);
  }
  engine.labels.AddLayerCopy(&labels);
  // The set holds the address of engine.labels, a member, so nothing needs freeing.
  engine.labelSet.GetData()->Add(&engine.labels);
  engine.labelSet.UnionBound(_kestu_vi::CVRect(0, 1024, 2048, 0));
  CKVDBGeoLayer events;
  events.m_nType = 10;
  for (int i = 0; i < 80; ++i) {
    CKVDBGeoMEventLable e;
    e.m_nX = x(rng);
    e.m_nY = y(rng);
    e.m_nStyle = kMarkStyle;
    e.m_strTitle = CVString("works");
    for (int k = 0; k < 31; ++k) e.m_szId[k] = static_cast<char>('a' + (i + k) % 26);
    events.AddObjectCopy(10, kMarkStyle, &e);
  }
  engine.events.AddLayerCopy(&events);
  engine.eventSet.GetData()->Add(&engine.events);
  // The same level as status.m_fLevel in Frames.
  engine.eventSet.SetLevel(18);
}

// Textured triangles drawn by one call, with the texture of `name`.
struct RawLayer {
  std::vector<float> vertices;  // x, y, z
  std::vector<float> coords;    // s, t
  GLuint texture = 0;
  float color[4] = {1, 1, 1, 1};
  // Adds two triangles, six vertices, with (x, y) as the lower left corner. t runs from v at the
  // bottom to 0 at the top, because the first row of an image is its top. u and v are below 1 when
  // the image fills only part of its texture: 20 pixels in a width of 32 give 0.625.
  void Quad(float x, float y, float w, float h, float u = 1, float v = 1) {
    const float q[6][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
    const float t[6][2] = {{0, v}, {u, v}, {u, 0}, {0, v}, {u, 0}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
      vertices.insert(vertices.end(), {q[i][0], q[i][1], 0});
      coords.insert(coords.end(), {t[i][0], t[i][1]});
    }
  }
  void Draw() const {
    if (vertices.empty()) return;
    glColor4f(color[0], color[1], color[2], color[3]);
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexPointer(3, GL_FLOAT, 0, vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
    // Three floats per vertex: one quad stores 18, so 6 vertices are drawn.
    platform::gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size() / 3));
  }
};

// The traffic layer's triangles (casings, then fills), moved to the view
// centre as its pass moves them.
RawLayer TrafficTriangles(CTrafficLayer& layer, const CMapStatus& status, bool strips) {
  RawLayer raw;
  CTrafficData* data = layer.DataAt(0);
  for (int m = 0; m < data->m_arrManagers.GetSize(); ++m) {
    GridDrawLayerMan* unit = data->m_arrManagers[m];
    // Unit coordinates become offsets from the view centre. With the centre at (1024, 512), column
    // 0 moves by (-1024, -512) and column 1 by (0, -512).
    const float dx = static_cast<float>(unit->m_id.m_rcBound.left - status.m_dCenterX);
    const float dy = static_cast<float>(unit->m_id.m_rcBound.bottom - status.m_dCenterY);
    for (int i = 0; i < unit->m_arrObjects.GetSize(); ++i) {
      GridDrawObj* o = unit->m_arrObjects[i];
      if (!o) continue;
      auto corner = [&](int index) {
        // Reads the vertex array as plain floats, three per vertex. That needs x, y and z to lie
        // packed, as the stride of 0 in RawPass does too.
        const float* v = &o->m_arrStripVertices.GetData()[0].x + 3 * index;
        const float* t = o->m_arrStripTexCoords.GetData() + 2 * index;
        raw.vertices.insert(raw.vertices.end(), {v[0] + dx, v[1] + dy, v[2]});
        raw.coords.insert(raw.coords.end(), {t[0], t[1]});
      };
      // Casings before fills within each object: the triangles are drawn in stored order without a
      // depth test, so what comes later covers what came before.
      for (const auto* keys : {&o->m_arrCasingKeys, &o->m_arrWideLineKeys})
        for (int k = 0; k < keys->GetSize(); ++k) {
          const tagDrawKey& key = (*keys)[k];
          if (strips) {
            // A strip of n vertices is n - 2 triangles: 4 give (0,1,2) and (1,2,3). Comparing j +
            // 2 with the count, instead of subtracting 2 from it, keeps an unsigned count of 0 or
            // 1 from wrapping round.
            for (uint32_t j = 0; j + 2 < key.m_nCount; ++j)
              for (uint32_t c = 0; c < 3; ++c) corner(static_cast<int>(key.m_nFirst + j + c));
          } else {
            // In this mode the key's first and count refer to indices, three per triangle, which
            // lead to the vertices.
            for (uint32_t j = 0; j < key.m_nCount; ++j) corner(o->m_arrStripIndices[static_cast<int>(key.m_nFirst + j)]);
          }
        }
    }
  }
  return raw;
}

// The placed labels' icon and text quads, and the events' icon quads, at
// their world points about the view centre.
void MarkQuads(CPoiMarkLayer& poi, CTrafficEventLayer& events, const CMapStatus& status, RawLayer& labels,
               RawLayer& icons) {
  auto quad = [&](RawLayer& raw, GLResourceRecord* r, double x, double y) {
    // Leaves out marks whose texture is missing or not uploaded yet; the zero checks also guard
    // the divisions below.
    if (!r || !r->m_nGLName || !r->m_nTexWidth || !r->m_nTexHeight) return;
    // A RawLayer is one draw with one texture, so the first one found serves all its quads. The
    // area covered follows the marks, the picture does not.
    if (!raw.texture) raw.texture = r->m_nGLName;
    const float w = static_cast<float>(r->m_nWidth), h = static_cast<float>(r->m_nHeight);
    // Centred on the point in x and standing on it in y, relative to the view centre.
    raw.Quad(static_cast<float>(x - status.m_dCenterX) - w / 2, static_cast<float>(y - status.m_dCenterY), w, h,
             w / static_cast<float>(r->m_nTexWidth), h / static_cast<float>(r->m_nTexHeight));
  };
  for (auto& [key, mark] : poi.DrawnData()->m_points) {
    // An empty key passes null, which the lambda skips, so a mark can add an icon, a text, both or
    // neither.
    quad(labels, mark->m_strIconKey.IsEmpty() ? nullptr : poi.GetTexture(mark->m_strIconKey), mark->m_nX, mark->m_nY);
    quad(labels, mark->m_strTextKey.IsEmpty() ? nullptr : poi.GetTexture(mark->m_strTextKey), mark->m_nX,
         mark->m_nY - 12);
  }
  const CTrafficEventData* data = events.DrawnData();
  for (int i = 0; i < data->m_arrElements.GetSize(); ++i) {
    const CGeoElement3D& e = data->m_arrElements[i];
    // Only the first point of the first part places the icon; an element without one adds nothing.
    _kestu_vi::CVArray<_kestu_vi::_VPoint3>* part = e.m_points.GetPart(0);
    if (part && part->GetSize()) quad(icons, events.GetTexture(e.m_strName), (*part)[0].x, (*part)[0].y);
  }
}

// The layer comes back with one reference, which the caller must give up with Release. Style,
// engine and camera are passed by address, so they have to outlive the layer.
template <class Layer>
Layer* MakeLayer(FakeStyle& style, IVMapDataengineInterface& engine, CMapCamera& camera, uint32_t update) {
  auto* layer = VNEW(Layer);
  layer->AddRef();
  layer->SetStyle(&style);
  layer->SetDataEngine(&engine);
  layer->SetCamera(&camera);
  layer->SetUpdateType(update, 0);
  return layer;
}

// Sets up the scene, measures it and tears it down for the four benchmarks below. bufferObjects
// selects strips or indexed arrays on both sides; overlays adds traffic, events and labels to
// both.
void Frames(benchmark::State& state, bool bufferObjects, bool overlays) {
  // The last argument 0 keeps a value the caller has set. This has to come before the context is
  // created, since the driver reads its settings when it starts.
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
  SceneStyle style;
  AreaStyleEntry area;
  area.m_nKind = 2;
  area.m_nFillColor = 0xFF80C080u;
  LineStyleEntry road;
  road.m_nKind = 1;
  road.m_nColor = 0xFF40C0FFu;
  road.m_nColor2 = 0xFF103060u;
  road.m_b[0] = 0x11;
  road.m_b[1] = 6;
  road.m_b[2] = 10;
  BuildingStyleEntry building;
  building.m_nKind = 3;
  building.m_nRoofColor = 0xFFB0B0E0u;
  tagImageRes icon;
  icon.m_nKind = 0;
  icon.m_strName = CVString("poi.png");
  TextStyleEntry text;
  text.m_nKind = 4;
  text.m_cFontSize = 10;
  text.m_nTextColor = 0xFF000000u;
  // The second number of each key equals the entry's m_nKind. The first is the style number the
  // geometry was added with: 1 for the base map, kMarkStyle for labels and events.
  style.entries[{1, 2}] = &area;
  style.entries[{1, 1}] = &road;
  style.entries[{1, 3}] = &building;
  style.entries[{kMarkStyle, 0}] = &icon;
  style.entries[{kMarkStyle, 4}] = &text;
  // Width, height and four bytes per pixel; the byte count must agree with the two sizes.
  style.pictures["poi.png"] = {20, 20, std::vector<unsigned char>(20 * 20 * 4, 230)};
  style.pictures["roadhat.png"] = {8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
  style.pictures["roadhalohat.png"] = {8, 16, std::vector<unsigned char>(8 * 16 * 4, 255)};
  SceneEngine engine;
  // One generator feeds all the builders, so the order of calls fixes the scene. The base units
  // come first and are therefore the same with and without overlays.
  std::mt19937 rng(1280720);
  DenseUnit(engine, 0, rng);
  DenseUnit(engine, 1, rng);
  float offset[2] = {0, 0};
  CMapCamera camera;
  camera.InitGLState();
  // The only difference in how the engine side is set up for the two modes.
  if (bufferObjects) camera.SetViewport(1280, 720);
  // A second camera begins the frames on both sides. It gets its viewport in both modes, so the
  // projection doesn't depend on bufferObjects.
  CMapCamera matrices;
  matrices.InitGLState();
  matrices.SetViewport(1280, 720);
  // The -30 here must agree with status.m_fOverlook, which the raw side uses for its own rotation.
  matrices.SetupMatrices(offset, 1280, 720, 0, -30, 0, 1);
  auto* layer = MakeLayer<CGridLayer>(style, engine, camera, kLayerUpdateOnChange);
  CMapStatus status;
  status.m_fLevel = 18;
  status.m_fOverlook = -30;
  status.m_dCenterX = 1024;
  status.m_dCenterY = 512;
  // The corners enclose both units, 2048 x 1024, with the centre at (1024, 512).
  status.m_mapRound[0] = {0, 0};
  status.m_mapRound[1] = {0, 1024};
  status.m_mapRound[2] = {2048, 1024};
  status.m_mapRound[3] = {2048, 0};
  status.m_winRound.Set(0, 0, 1280, 720);
  layer->PrepareData(status);
  int flag = 1;
  // Fetched after PrepareData has built it. The layer keeps ownership, so data is used only while
  // the layer is held.
  CGridData* data = static_cast<CGridData*>(layer->Control().GetDrawData(status, &flag));
  CTrafficLayer* traffic = nullptr;
  CTrafficEventLayer* events = nullptr;
  CPoiMarkLayer* poi = nullptr;
  RawLayer rawTraffic, rawLabels, rawEvents;
  if (overlays) {
    // The labels are placed through the camera of the frame.
    camera.SetupMatrices(offset, 1280, 720, 0, -30, 0, 1);
    // Has to be in place before the label layer asks for text textures; it is taken out again at
    // the end.
    SetTextBridge(&PlainText, nullptr);
    DenseTraffic(engine, 0, rng);
    DenseTraffic(engine, 1, rng);
    DenseMarks(engine, rng);
    traffic = MakeLayer<CTrafficLayer>(style, engine, camera, kLayerUpdateOnChange);
    events = MakeLayer<CTrafficEventLayer>(style, engine, camera, kLayerUpdateOnChange);
    poi = MakeLayer<CPoiMarkLayer>(style, engine, camera, kLayerUpdateOnChange);
    for (CBaseLayer* l : {static_cast<CBaseLayer*>(traffic), static_cast<CBaseLayer*>(events),
                          static_cast<CBaseLayer*>(poi)}) {
      l->MarkForUpdate();
      l->PrepareData(status);
    }
    // Frames until every label texture is made (a few uploads per frame).
    for (int i = 0; i < 400; ++i) {
      matrices.BeginFrame(&matrices);
      traffic->Draw(status, 0);
      events->Draw(status, 0);
      poi->Draw(status, 1);
    }
    // Finishes the uploads here, so none of that work runs into the first timed frame.
    glFinish();
    rawTraffic = TrafficTriangles(*traffic, status, bufferObjects);
    rawTraffic.color[0] = 0.25f;  // the roads' fill
    rawTraffic.color[1] = 0.75f;
    // Only after the frames above do the marks have textures; earlier, MarkQuads would skip them.
    MarkQuads(*poi, *events, status, rawLabels, rawEvents);
    // A texture of the road fill's size for the raw traffic.
    std::vector<unsigned char> white(8 * 16 * 4, 255);
    glGenTextures(1, &rawTraffic.texture);
    glBindTexture(GL_TEXTURE_2D, rawTraffic.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
    if (rawTraffic.vertices.empty() || rawLabels.vertices.empty() || rawEvents.vertices.empty()) {
      state.SkipWithError("the overlay layers built nothing");  // no iteration runs; the layers are released
    }
    state.counters["labels"] = static_cast<double>(poi->DrawnData()->m_points.size());
    // Nine floats make a triangle and 18 a quad, so 80 event icons would be 1,440 floats.
    state.counters["traffic_triangles"] = static_cast<double>(rawTraffic.vertices.size() / 9);
    state.counters["events"] = static_cast<double>(rawEvents.vertices.size() / 18);
  }
  // Traffic and events run inside their own push and pop, so a change they make to the current
  // matrix doesn't reach the layer drawn next.
  auto drawOverlays = [&] {
    glPushMatrix();
    traffic->Draw(status, 0);
    glPopMatrix();
    glPushMatrix();
    events->Draw(status, 0);
    glPopMatrix();
    poi->Draw(status, 1);
    poi->Draw(status, 2);
  };
  auto rawOverlays = [&] {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    // Same order as the engine side: traffic at the bottom, then events, then labels.
    for (const RawLayer* raw : {&rawTraffic, &rawEvents, &rawLabels}) raw->Draw();
    // Colour, blending, texturing and arrays are put back, because the next RawPass sets none of
    // them but the vertex array.
    glColor4f(1, 1, 1, 1);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  };
  fqbench::Alternate(
      state, "engine_over_raw",
      [&] {
        matrices.BeginFrame(&matrices);
        layer->Draw(status, 0);
        if (overlays) drawOverlays();
        // Waits for the rendering itself; without it the time would cover little more than issuing
        // the calls.
        glFinish();
      },
      [&] {
        matrices.BeginFrame(&matrices);
        glPushMatrix();
        glRotatef(status.m_fOverlook, 1, 0, 0);
        // Vertices are moved before they are rotated, so the view tilts about the map point (1024,
        // 512), the centre in status.
        glTranslatef(-1024, -512, 0);
        RawPass(data, bufferObjects);
        glPopMatrix();
        if (overlays) {
          glPushMatrix();
          // Rotation only: the overlay vertices were already made relative to the centre when they
          // were copied.
          glRotatef(status.m_fOverlook, 1, 0, 0);
          rawOverlays();
          glPopMatrix();
        }
        glFinish();
      });
  // Without overlays three of these are null. The layers go while the style, engine, cameras and
  // context they were given still exist.
  for (CBaseLayer* l : {static_cast<CBaseLayer*>(poi), static_cast<CBaseLayer*>(events),
                        static_cast<CBaseLayer*>(traffic), static_cast<CBaseLayer*>(layer)})
    if (l) l->Release();
  // The one texture made here. Those of rawLabels and rawEvents are borrowed from the layers and
  // must not be deleted.
  if (rawTraffic.texture) glDeleteTextures(1, &rawTraffic.texture);
  ReleaseImageRes(&icon);
  if (overlays) SetTextBridge(nullptr, nullptr);
}

void BM_BaseMap_BufferObjects(benchmark::State& state) { Frames(state, true, false); }
void BM_BaseMap_ClientArrays(benchmark::State& state) { Frames(state, false, false); }
void BM_BaseMapLabelsTraffic_BufferObjects(benchmark::State& state) { Frames(state, true, true); }
void BM_BaseMapLabelsTraffic_ClientArrays(benchmark::State& state) { Frames(state, false, true); }

}  // namespace

// Wall-clock time decides how many iterations run, so work done outside this thread would count as
// well.
BENCHMARK(BM_BaseMap_BufferObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseMap_ClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseMapLabelsTraffic_BufferObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaseMapLabelsTraffic_ClientArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
