/*
 * On the data thread PrepareData asks the engine for the unit ids of the view, builds those whose
 * data is at hand into the loading buffer and swaps it in. Ids still without data travel with the
 * buffer in m_arrMissing, and a later PrepareData with nothing else to do uses them to decide on
 * one rebuild. Built managers are shared by use count between the buffers and the layer's cache.
 * On the render thread Draw walks the layer indices over all units and DrawPass issues the GL
 * calls for one object.
 */
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"

#include <algorithm>
#include <cmath>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/overlay/UnitCache.h"

namespace _kestu_framework {

namespace {

// Triangles are indexed with 16-bit numbers, so an object's vertices have to be countable in that
// range; DrawPass skips an object that reaches this limit.
constexpr uint32_t kMaxDrawVertices = 65535;

}  // namespace

void CTrafficData::AddEntity(CKVDBEntiySet* set, int file) {
  // DrawPass makes the same test to decide whether a key's range counts strip vertices or triangle
  // indices, so the two conditions have to stay alike.
  const bool strips = m_pCamera && m_pCamera->HasBufferObjects();
  BuildEntityUnits(set, m_nLayerCount, [&](GridDrawLayerMan* manager, CKVDBEntiy*,
                                           _kestu_vi::CVArray<CKVDBGeoLayer*>& layers, int n) {
    const CKVDBID& id = manager->m_id;
    for (int k = 0; k < n; ++k) {
      CKVDBGeoLayer* layer = layers[k];
      if (!layer) continue;
      GridDrawObj* obj = manager->AddObject(m_pLayer, m_pOwner ? m_pOwner->Style() : nullptr, layer->m_nType);
      // Layers of other types still get an object but no lines; Draw passes over them by type.
      if (layer->m_nType == kGridArc) obj->BuildWideLines(id, layer, id.m_cLevel, k, file, strips);
    }
    if (m_pOwner) {
      // Either branch takes one use for this buffer, which Clear gives back. A manager listed
      // without a use would be released once too often.
      m_pOwner->CacheLayerMan(manager);
    } else {
      manager->AddUse();
    }
    m_arrManagers.Add(manager);
  });
}

// Only drops this buffer's uses; a manager may live on in the layer's cache or in another buffer.
void CTrafficData::Clear() {
  m_nLayerCount = 0;
  for (int i = 0; i < m_arrManagers.GetSize(); ++i) m_arrManagers[i]->ReleaseUse();
  m_arrManagers.RemoveAll();
  m_arrMissing.RemoveAll();
}

CTrafficLayer::CTrafficLayer() {
  for (CTrafficData& d : m_data) {
    d.m_pLayer = this;
    d.m_pOwner = this;
  }
  m_dataControl.SetData(&m_data[0], &m_data[1], &m_data[2]);
}

CTrafficLayer::~CTrafficLayer() {
  // The buffers give up their uses through the manager pointers, so this has to come before the
  // cache's units are destroyed.
  for (CTrafficData& d : m_data) d.Clear();
  DestroyUnits(m_cache);
}

void CTrafficLayer::SetDrawMode(int mode) {
  CBaseLayer::SetDrawMode(mode);
  // Draw modes 2 and 3 name files the style engine does not hold: no
  // traffic line is built there.
  if (mode == 1) m_nStyleFile = 1;
  if (mode == 2) m_nStyleFile = 7;
  if (mode == 3) m_nStyleFile = 10;
}

void CTrafficLayer::SetCamera(CMapCamera* camera) {
  CBaseLayer::SetCamera(camera);
  // The buffers need the camera themselves: AddEntity asks it whether to build strips or indexed
  // triangles.
  for (CTrafficData& d : m_data) d.SetCamera(camera);
}

// Returns 0 when there is no data engine, when it is of another class, or when it has no traffic
// front.
int CTrafficLayer::SetHistoryTime(int week, int hour) {
  auto* engine = dynamic_cast<CKVDEQuery*>(m_pDataEngine);
  TrafficQueryFront* front = engine ? engine->GetTrafficFront() : nullptr;
  if (!front) return 0;
  front->SetHistoryTime(week, hour);
  return 1;
}

void CTrafficLayer::ClearData() {
  for (CTrafficData& d : m_data) d.Clear();
  DestroyUnits(m_cache);
  SetUpdateState(1);
}

void CTrafficLayer::CacheLayerMan(GridDrawLayerMan* manager) { CacheUnitAtFront(m_cache, manager, m_nCacheLimit); }

int CTrafficLayer::PrepareData(CMapStatus& status) {
  if (!m_pDataEngine) return 0;
  const int update = Update(status);
  if (update == 16) return 1;  // the last data is not taken yet
  const int level = static_cast<uint16_t>(RoundLevel(status.m_fLevel));
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
  // Builds the listed units at hand; those without data stay listed.
  auto build = [&](CTrafficData* loading, bool all) {
    _kestu_vi::CVArray<CKVDBID>& ids = loading->m_arrMissing;
    for (int i = 0; i < ids.GetSize();) {
      CKVDBID id = ids[i];
      CKVDBEntiySet* set = m_pDataEngine->QueryByIDs(kTrafficDataKind, &id, 1, 0);
      // With all false, a unit without data stays listed for the retry. With all true it is
      // dropped as well, so the list ends empty and no further retry follows. For example, of 6
      // ids with 4 at hand the first build leaves 2 listed.
      if (!set && !all) {
        ++i;
        continue;
      }
      // Removing moves the next id into place i, so i only advances past ids that stay.
      ids.RemoveAt(i);
      if (set && set->GetData() && set->GetData()->GetSize() > 0) loading->AddEntity(set, m_nStyleFile);
    }
  };
  if (update == 0) {
    // One retry with what has arrived since a build that left units missing.
    auto* draw = static_cast<CTrafficData*>(m_dataControl.GetData(0));
    if (!IsShown() || !draw || draw->m_arrMissing.GetSize() == 0) return 0;
    auto* loading = static_cast<CTrafficData*>(m_dataControl.GetData(2));
    if (!loading) return 0;
    // The retry rebuilds the whole view in the loading buffer instead of adding to the drawn one,
    // which the render thread may be reading.
    loading->Clear();
    if (!m_pDataEngine->Query(kTrafficDataKind, level, quad, loading->m_arrMissing, 0, 0, 0, nullptr)) return 0;
    build(loading, true);
    m_dataControl.SwapReady(m_pMapControl);
    return 1;
  }
  SetUpdateState(0);
  auto* loading = static_cast<CTrafficData*>(m_dataControl.GetData(2));
  if (!loading) return 1;
  loading->Clear();
  // A failed query returns before the swap, so the traffic on screen stays as it was.
  if (!m_pDataEngine->Query(kTrafficDataKind, level, quad, loading->m_arrMissing, 1, 0, 0, nullptr)) return 0;
  // Set before building, because each unit built trims the cache to this limit. 15 units in view
  // give the minimum of 40, 30 units give 60, so the cache has room for more than the current
  // view.
  m_nCacheLimit = static_cast<uint32_t>(std::max(2 * loading->m_arrMissing.GetSize(), 40));
  build(loading, false);
  m_dataControl.SwapReady(m_pMapControl);
  return 1;
}

// ---- drawing (render thread) ----

void CTrafficLayer::DrawPass(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool casing) {
  const int vertices = obj.m_arrStripVertices.GetSize();
  if (vertices < 1 || static_cast<uint32_t>(vertices) >= kMaxDrawVertices) return;
  const bool strips = m_pCamera && m_pCamera->HasBufferObjects();
  glPushMatrix();
  // Map units per pixel at the shown level; it brings the unit's lower left corner into pixels
  // from the view centre.
  const double u = std::pow(2.0, 18.0 - static_cast<double>(status.m_fLevel));
  const _kestu_vi::CVRect& bound = unit.m_id.m_rcBound;
  glTranslatef(static_cast<float>((bound.left - status.m_dCenterX) / u),
               static_cast<float>((bound.bottom - status.m_dCenterY) / u), 0);
  // Vertices are relative to that corner at the scale of the unit's data level. Data of level 14
  // shown at 15.5 is enlarged by 2 to the power 1.5, about 2.83.
  const float s = std::pow(2.0f, status.m_fLevel - static_cast<float>(unit.m_id.m_cDataLevel));
  glScalef(s, s, s);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, obj.m_arrStripVertices.GetData());
  glTexCoordPointer(2, GL_FLOAT, 0, obj.m_arrStripTexCoords.GetData());
  const uint32_t road = RoadTexture(casing ? IVMapbaseInterface::kRoadHaloHat : IVMapbaseInterface::kRoadHat);
  glBindTexture(GL_TEXTURE_2D, road);
  auto draw = [&](const tagDrawKey& key) {
    // A key reaching past its array is skipped: first 120 and count 30 need 150 vertices for
    // strips, or 150 indices for triangles.
    const uint32_t end = key.m_nFirst + key.m_nCount;
    if (strips) {
      if (end > static_cast<uint32_t>(vertices)) return;
      platform::gl::DrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(key.m_nFirst), static_cast<GLsizei>(key.m_nCount));
    } else {
      if (end > static_cast<uint32_t>(obj.m_arrStripIndices.GetSize())) return;
      platform::gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(key.m_nCount), GL_UNSIGNED_SHORT,
                                 obj.m_arrStripIndices.GetData() + key.m_nFirst);
    }
  };
  const _kestu_vi::CVArray<tagDrawKey>& keys = casing ? obj.m_arrCasingKeys : obj.m_arrWideLineKeys;
  for (int k = 0; k < keys.GetSize(); ++k) {
    const tagDrawKey& key = keys[k];
    // A key without a texture of its own tints the shared road texture bound above with its
    // colour.
    if (key.m_strTexture.IsEmpty()) {
      glColor4f(key.m_fColor[0], key.m_fColor[1], key.m_fColor[2], key.m_fColor[3]);
      draw(key);
      continue;
    }
    GLResourceRecord* rec = GetTexture(key.m_strTexture);
    if (!rec) continue;
    if (!rec->m_nGLName) {
      tagImageRes entry;
      entry.m_nKind = 0;
      entry.m_strName = key.m_strTexture;
      rec = CreateTextureFromStyle(key.m_strTexture, &entry, nullptr);
      if (!rec || !rec->m_nGLName) continue;
    }
    glBindTexture(GL_TEXTURE_2D, rec->m_nGLName);
    // Lets the pattern repeat along the line where t runs past 1.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The colour of an earlier key would otherwise tint this texture.
    glColor4f(1, 1, 1, 1);
    draw(key);
    // The next plain key relies on the road texture being bound.
    glBindTexture(GL_TEXTURE_2D, road);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

int CTrafficLayer::Draw(const CMapStatus& status, int) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CTrafficData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  glPushMatrix();
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  const int level = RoundLevel(status.m_fLevel);
  glEnableClientState(GL_VERTEX_ARRAY);
  _kestu_vi::CVArray<GridDrawLayerMan*>& managers = data->GetLayerMans();
  // An index is left only after a round that drew no casing. Objects at 21 draw casings in the
  // first round and turn to 20; the second round draws their fills and sets them back to 21 for
  // the next frame. Neighbouring units thus join without a casing across a fill.
  for (int i = 0; i < data->m_nLayerCount;) {
    bool casings = false;
    for (int m = 0; m < managers.GetSize(); ++m) {
      GridDrawLayerMan* unit = managers[m];
      // Units meant for closer levels are skipped, and a unit may have fewer objects than the
      // largest layer count.
      if (!unit || unit->m_id.m_cViewLevel > level || i >= unit->m_arrObjects.GetSize()) continue;
      GridDrawObj* obj = unit->m_arrObjects[i];
      if (!obj || obj->m_nLayerType != kGridArc) continue;
      // Casings of every object of the index first, then their fills.
      const bool casing = obj->m_nLinePass == 21;
      DrawPass(*obj, *unit, status, casing);
      // Switched here and not in DrawPass, so an object DrawPass refuses to draw stays in step and
      // the loop still ends.
      obj->m_nLinePass = casing ? 20 : 21;
      casings = casings || casing;
    }
    if (!casings) ++i;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
  // The last key's colour would otherwise carry over into whatever is drawn next.
  glColor4f(1, 1, 1, 1);
  return flag;
}

unsigned int CreateTrafficLayerInstance(const CVString& name, void** out) {
  return MakeLayerInstance<CTrafficLayer>(name, out);
}

}  // namespace _kestu_framework
