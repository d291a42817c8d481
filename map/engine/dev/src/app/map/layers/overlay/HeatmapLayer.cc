/*
 * Turns the units covering the view into textured quads in stages. PrepareData queries the unit
 * ids into the loading data, takes what it can from the cache, loads a few of the rest and
 * publishes the result even if it is incomplete. Later idle cycles repeat the query while the
 * drawn data still misses units, so the picture fills in step by step. Units are shared between
 * the cache and the three data objects, which is why they carry a use count.
 */
#include "map/engine/dev/src/app/map/layers/overlay/HeatmapLayer.h"

#include <algorithm>
#include <cmath>

#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/overlay/UnitCache.h"

namespace _kestu_framework {

namespace {

// Compared with the unrounded level in both PrepareData and Draw, so 10.8 shows nothing although
// 11 is the nearest level.
constexpr float kMinLevel = 11.0f;

}  // namespace

void CHeatmapData::AddEntity(CKVDBEntiySet* set, int /*styleMode*/, int substitute) {
  const bool buffers = m_pCamera && m_pCamera->HasBufferObjects();
  BuildEntityUnits(set, m_nLayerCount, [&](GridDrawLayerMan* unit, CKVDBEntiy*, _kestu_vi::CVArray<CKVDBGeoLayer*>& layers,
                                           int n) {
    // One object is made per layer, even an empty one, so that index k means the same layer in
    // each unit; Draw walks the units by that index.
    for (int k = 0; k < n; ++k) {
      CKVDBGeoLayer* layer = layers[k];
      // A missing layer keeps its place as an object of no type.
      GridDrawObj* obj =
          unit->AddObject(m_pLayer, m_pOwner ? m_pOwner->GridStyle() : nullptr, layer ? layer->m_nType : -1);
      if (!layer) continue;
      if (buffers) obj->MakeKey(unit->m_id, k);
      if (layer->m_nType == kGridImage) obj->BuildImages(unit->m_id, layer, unit->m_id.m_cLevel);
    }
    // Without an owner there is no cache to hand the unit to, so its use is added directly.
    if (m_pOwner) {
      m_pOwner->CacheUnit(unit);
    } else {
      unit->AddUse();
    }
    (substitute ? m_arrSubstituteUnits : m_arrUnits).Add(unit);
  });
}

CHeatmapLayer::CHeatmapLayer() {
  for (CHeatmapData& d : m_data) {
    d.m_pLayer = this;
    d.m_pOwner = this;
  }
  m_dataControl.SetData(&m_data[0], &m_data[1], &m_data[2]);
}

CHeatmapLayer::~CHeatmapLayer() {
  // The data objects let go of their units before the cache destroys them; the other order would
  // leave them pointing at deleted units.
  for (CHeatmapData& d : m_data) d.Clear();
  DestroyUnits(m_cache);
}

void CHeatmapLayer::SetCamera(CMapCamera* camera) {
  CBaseLayer::SetCamera(camera);
  // Each data object needs the camera itself, because AddEntity asks it whether buffer objects are
  // available.
  for (CHeatmapData& d : m_data) d.SetCamera(camera);
}

void CHeatmapLayer::ClearData() {
  for (CHeatmapData& d : m_data) d.Clear();
  DestroyUnits(m_cache);
  ResetGLBuffers();
  // The units are gone, so the next cycle has to query them again.
  SetUpdateState(1);
}

void CHeatmapLayer::AddToCache(GridDrawLayerMan* unit) { CacheUnitAtFront(m_cache, unit, m_nCacheCapacity); }

// Moves cached units into the data and leaves in m_arrMissing only the ids still to be loaded. The
// index advances on a miss only, because a hit removes its id and the next one slides into place:
// with A, B, C missing and A, C cached, B alone remains.
void CHeatmapLayer::ReuseCachedUnits(CHeatmapData* data) {
  _kestu_vi::CVArray<CKVDBID>& ids = data->m_arrMissing;
  for (int i = 0; i < ids.GetSize();) {
    int hit = -1;
    for (int c = 0; c < m_cache.GetSize() && hit < 0; ++c)
      if (m_cache[c] && m_cache[c]->m_id == ids[i]) hit = c;
    if (hit < 0) {
      ++i;
      continue;
    }
    GridDrawLayerMan* unit = m_cache[hit];
    data->AddUnit(unit, i, 0);  // adds the use and drops the id
    // A reused unit goes to the front, so the units unused for longest gather at the end.
    m_cache.RemoveAt(hit);
    m_cache.InsertAt(0, unit);
  }
}

// Ids beyond the limit of one cycle stay in m_arrMissing, which makes the idle branch of
// PrepareData come back for them.
int CHeatmapLayer::LoadUnits(CHeatmapData* data) {
  return LoadMissingUnits(m_pDataEngine, static_cast<int>(m_nDataKind), static_cast<int>(m_nStyleMode), data,
                          kHeatmapUnitsPerCycle);
}

int CHeatmapLayer::PrepareData(CMapStatus& status) {
  if (status.m_fLevel < kMinLevel || !m_pDataEngine) return 0;
  const int update = Update(status);
  if (update == 16) return 1;  // the last data is not taken yet
  const int level = RoundLevel(status.m_fLevel);
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
  auto* loading = static_cast<CHeatmapData*>(m_dataControl.GetData(2));
  // Refills the loading data from nothing. It uses the pointer without a test, so both callers
  // check loading first.
  auto query = [&](int fetch) {
    loading->Clear();
    return m_pDataEngine->Query(static_cast<int>(m_nDataKind), level, quad, loading->m_arrMissing, fetch, 0, 0,
                                nullptr) != 0;
  };
  if (update == 0) {
    // Idle: ask again only while the drawn data still misses units.
    auto* draw = static_cast<CHeatmapData*>(m_dataControl.GetData(0));
    if (!draw || draw->m_arrMissing.GetSize() == 0 || !loading) return 0;
    if (!query(0)) return 0;
  } else {
    SetUpdateState(0);
    if (!loading || !query(1)) return 0;
    // Room for two views of units, at least 40: 12 ids give 40, 30 give 60. It has to be computed
    // before ReuseCachedUnits, which shortens the id list.
    m_nCacheCapacity = static_cast<uint32_t>(std::max(2 * loading->m_arrMissing.GetSize(), 40));
  }
  ReuseCachedUnits(loading);
  LoadUnits(loading);
  m_dataControl.SwapReady(m_pMapControl);
  return 1;
}

// ---- drawing (render thread) ----

void CHeatmapLayer::DrawImages(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status) {
  const float d = status.m_fLevel - static_cast<float>(unit.m_id.m_cDataLevel);
  const float s = std::pow(2.0f, d);
  // Pixels per map unit: 1 at level 18, 0.25 at level 16.
  const double m = std::pow(2.0, static_cast<double>(status.m_fLevel) - 18.0);
  const _kestu_vi::CVRect& bound = unit.m_id.m_rcBound;
  const double ox = bound.left - status.m_dCenterX, oy = bound.bottom - status.m_dCenterY;
  // The whole levels between the unit and the view, cut towards zero; the fraction remains in s.
  const int whole = static_cast<int>(d);
  // A unit of another kind shown deeper than its own level: its images are
  // repeated n x n times at their own scale.
  const int n = unit.m_id.m_nDataKind == kHeatmapDataKind || whole < 1 ? 1 : 1 << std::min(whole, 16);
  const int cellWidth = (bound.right - bound.left) / n, cellHeight = (bound.top - bound.bottom) / n;
  for (int i = 0; i < obj.m_arrImages.GetSize(); ++i) {
    tagGridImage* image = obj.m_arrImages[i];
    if (!image) continue;
    GLResourceRecord* rec = GridImageTexture(this, image);
    if (!rec) continue;
    const float x = image->m_nX, y = image->m_nY;
    // Dividing by n takes the whole levels out of the scale: at d = 2.5, s is about 5.66 and n is
    // 4, so a copy is drawn at about 1.41.
    const float w = s * static_cast<float>(rec->m_nWidth) / n, h = s * static_cast<float>(rec->m_nHeight) / n;
    const float quad[] = {x, y, 0, x, y + h, 0, x + w, y + h, 0, x + w, y, 0};
    // Only the image part of a padded texture.
    const float u = rec->m_nTexWidth ? static_cast<float>(rec->m_nWidth) / rec->m_nTexWidth : 1;
    const float t = rec->m_nTexHeight ? static_cast<float>(rec->m_nHeight) / rec->m_nTexHeight : 1;
    const float tex[] = {0, t, 0, 0, u, 0, u, t};
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r) {
        glPushMatrix();
        // The offset is worked out in double and narrowed last, which keeps neighbouring cells
        // aligned far from the map's origin.
        glTranslatef(static_cast<float>((ox + c * cellWidth) * m), static_cast<float>((oy + r * cellHeight) * m), 0);
        DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
        glPopMatrix();
      }
    }
  }
}

int CHeatmapLayer::Draw(const CMapStatus& status, int) {
  if (status.m_fLevel < kMinLevel || !IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CHeatmapData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  glPushMatrix();
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  // Layers are the outer loop, so one layer of all units is drawn before the next layer of any
  // unit.
  for (int i = 0; i < data->m_nLayerCount; ++i) {
    for (int u = 0; u < data->m_arrUnits.GetSize(); ++u) {
      GridDrawLayerMan* unit = data->m_arrUnits[u];
      // Units can hold fewer objects than the data's layer count.
      if (!unit || unit->IsEmptyUnit() || i >= unit->m_arrObjects.GetSize()) continue;
      GridDrawObj* obj = unit->m_arrObjects[i];
      if (obj && obj->m_nLayerType == kGridImage && obj->m_arrImages.GetSize() > 0) DrawImages(*obj, *unit, status);
    }
  }
  glPopMatrix();
  return flag;
}

unsigned int CreateHeatmapLayerInstance(const CVString& name, void** out) {
  return MakeLayerInstance<CHeatmapLayer>(name, out);
}

}  // namespace _kestu_framework
