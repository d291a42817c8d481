/*
 * Keeps the vector units of the current view loaded and paints them. On the data thread
 * PrepareData queries ids into the loading data, fills it from the unit cache, the data engine and
 * coarser substitutes, and swaps it forward. On the render thread Draw takes the published data
 * and paints placeholders, backgrounds, then the unit objects index by index, and buildings last.
 * The two sides meet in the data control, while units are shared between the data and the cache by
 * use counts. The drawing helpers expect the view rotation to be on the matrix stack already, and
 * add each unit's offset and scale themselves.
 */
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"

#include <algorithm>
#include <cmath>

#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/data/DPSimplifier.h"
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

namespace {

// Indices are 16 bit, so an array with more vertices than they can address cannot be drawn by
// index.
constexpr uint32_t kMaxDrawVertices = 65535;

// Accepts 1 to 65534 vertices; 0 and 65535 are both refused. The lower bound is tested first, so a
// negative count never reaches the unsigned cast.
bool Drawable(int count) { return count >= 1 && static_cast<uint32_t>(count) < kMaxDrawVertices; }

}  // namespace

// All three data objects report to this layer, and their order gives the starting roles in the
// control: draw, ready, loading.
CGridLayer::CGridLayer() {
  for (CGridData& d : m_data) {
    d.m_pLayer = this;
    d.m_pOwner = this;
  }
  m_dataControl.SetData(&m_data[0], &m_data[1], &m_data[2]);
}

// The data are cleared before the cache goes, because DestroyCache deletes units without looking
// at their use counts.
CGridLayer::~CGridLayer() {
  for (CGridData& d : m_data) d.Clear();
  DestroyCache();
}

// On success the caller receives a counted reference and has to release it. On a wrong name `*out`
// is left untouched, which CreateBaseLayerInstance relies on to hand back null.
unsigned int CGridLayer::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_VBASELAYER_CONTROL)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVInterface*>(this);
  return 0;
}

// The style mode follows from both the draw mode and the data kind: draw mode 1 gives 0 for kind 1
// and 2 for kind 257. A draw mode outside 1 to 3 keeps the style mode that was set before.
void CGridLayer::SetDrawMode(int mode) {
  CBaseLayer::SetDrawMode(mode);
  const bool satellite = m_nDataKind == 257;
  switch (mode) {
    case 1:
      m_nStyleMode = satellite ? 2 : 0;
      break;
    case 2:
      m_nStyleMode = satellite ? 8 : 6;
      break;
    case 3:
      m_nStyleMode = satellite ? 11 : 9;
      break;
    default:
      break;
  }
}

// Data and cache are dropped only when the kind really changes, since units of one kind are of no
// use to the other; calling again with just another overlay value keeps them. Switching off always
// puts the overlay flag back to 1, so that Draw shows lines and areas again.
void CGridLayer::SetSatellite(int on, int64_t overlay) {
  if ((on == 0 && m_nDataKind != 1) || (on != 0 && m_nDataKind != 257)) {
    m_nDataKind = on ? 257 : 1;
    ClearData();
  }
  m_nOverlay = on ? static_cast<uint32_t>(overlay) : 1;
  // The style mode depends on the data kind, so it is worked out again after the kind is set. In
  // draw mode 1, switching on moves it from 0 to 2.
  SetDrawMode(GetDrawMode());
}

void CGridLayer::SetCamera(CMapCamera* camera) {
  CBaseLayer::SetCamera(camera);
  for (CGridData& d : m_data) d.SetCamera(camera);
}

void CGridLayer::ClearData() {
  for (CGridData& d : m_data) d.Clear();
  DestroyCache();
  // Emptied data has no missing ids and would look complete to PrepareData; the lowered flag
  // prevents that until the next swap.
  m_bPublished.store(false);
  ++m_nClears;
  SetUpdateState(1);
}

// Deletes every cached unit whatever its use count, so nobody may still hold one of these
// pointers.
void CGridLayer::DestroyCache() {
  for (int i = 0; i < m_cache.GetSize(); ++i) delete m_cache[i];
  m_cache.RemoveAll();
}

// The front of the cache holds the most recent unit, and trimming works from the back. It stops at
// the first unit still in use, so the cache can stay above its capacity until that unit is given
// up. The use added first keeps the new unit itself from being trimmed here.
void CGridLayer::AddToCache(GridDrawLayerMan* unit) {
  if (!unit) return;
  unit->AddUse();
  m_cache.InsertAt(0, unit);
  while (m_cache.GetSize() > static_cast<int>(m_nCacheCapacity)) {
    GridDrawLayerMan* last = m_cache[m_cache.GetSize() - 1];
    if (!last || last->m_nUseCount != 0) break;
    delete last;
    m_cache.RemoveAt(m_cache.GetSize() - 1);
  }
}

// Moves ids that the cache can serve out of the chosen list and into the data as units. The index
// advances only on a miss, because AddUnit removes the id at `i` and the next one slides into its
// place.
void CGridLayer::ReuseCachedUnits(CGridData* data, int substitute) {
  _kestu_vi::CVArray<CKVDBID>& ids = substitute ? data->m_arrSubstitutes : data->m_arrMissing;
  for (int i = 0; i < ids.GetSize();) {
    // The stamp is written into the listed id itself, before the comparison with the cache. It
    // therefore stays on ids that are not found; LoadSubstituteUnits sets it to 0 in its own copy.
    if (substitute && ids[i].m_cLevel >= 13) ids[i].m_cAux = static_cast<uint8_t>(RoundLevel(m_lastStatus.m_fLevel));
    int hit = -1;
    for (int c = 0; c < m_cache.GetSize(); ++c) {
      if (m_cache[c] && m_cache[c]->m_id == ids[i]) {
        hit = c;
        break;
      }
    }
    if (hit < 0) {
      ++i;
      continue;
    }
    GridDrawLayerMan* unit = m_cache[hit];
    data->AddUnit(unit, i, substitute);  // adds the use and drops the id
    // A hit moves to the front, so units that keep being used are the last to reach the trimming
    // end.
    if (hit != 0) {
      m_cache.RemoveAt(hit);
      m_cache.InsertAt(0, unit);
    }
  }
}

int CGridLayer::LoadUnits(CGridData* data, int max) {
  return LoadMissingUnits(m_pDataEngine, static_cast<int>(m_nDataKind), static_cast<int>(m_nStyleMode), data, max);
}

void CGridLayer::LoadSubstituteUnits(CGridData* data) {
  _kestu_vi::CVArray<CKVDBID>& ids = data->m_arrSubstitutes;
  for (int i = 0; i < ids.GetSize();) {
    CKVDBID id = ids[i];
    id.m_cAux = 0;  // the engine knows the unit without the view's stamp
    CKVDBEntiySet* set = m_pDataEngine->QueryByIDs(static_cast<int>(m_nDataKind), &id, 1, 0);
    if (!set) {
      ++i;
      continue;
    }
    // The id goes as soon as the engine has answered, even with an empty set. Only ids the engine
    // could not answer stay in the list.
    ids.RemoveAt(i);
    if (set->GetData() && set->GetData()->GetSize() > 0) data->AddEntity(set, static_cast<int>(m_nStyleMode), 1);
  }
}

// One cycle of the data thread: the update state decides whether the query may fetch, how many
// units are loaded and whether substitutes are loaded too. The handled state is reset to 0 first,
// so it is not served twice. When the query fails nothing is swapped and the published data stays
// as it was.
int CGridLayer::PrepareData(CMapStatus& status) {
  if (!m_pDataEngine) return 0;
  const int update = Update(status);
  const int kind = static_cast<int>(m_nDataKind);
  const int level = static_cast<uint16_t>(RoundLevel(status.m_fLevel));
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
  auto* draw = static_cast<CGridData*>(m_dataControl.GetData(0));
  // True when the published view has no gaps. The flag is needed beside the empty list, since data
  // that was never filled has no missing ids either.
  const bool complete = m_bPublished.load() && draw && draw->m_arrMissing.GetSize() == 0;
  CGridData* loading = nullptr;
  // The loading data, emptied and filled with the ids of the view.
  auto query = [&](int fetch) {
    // The slot is read afresh because swapping changes which object is the loading one. The other
    // lambdas use `loading` without a check, so they may run only after this one has returned
    // true.
    loading = static_cast<CGridData*>(m_dataControl.GetData(2));
    if (!loading) return false;
    loading->Clear();
    return m_pDataEngine->Query(kind, level, quad, loading->m_arrMissing, fetch, 0, 0, nullptr) != 0;
  };
  auto substitutes = [&]() {
    return m_pDataEngine->QueryUnitIDs(kind, level, quad, loading->m_arrMissing, loading->m_arrSubstitutes) != 0;
  };
  auto swap = [&]() {
    m_dataControl.SwapReady(m_pMapControl);
    m_bPublished.store(true);
  };
  // Called after the swap: `loading` still points to the object just filled, although that object
  // has left the loading slot.
  auto reportComplete = [&]() {
    if (loading->m_arrMissing.GetSize() == 0 && m_pMapControl) m_pMapControl->PostMapMessage(65289, 11, 0);
  };
  // Cached units, up to `max` more from local data, then substitutes.
  auto fill = [&](int max, bool loadSubstitutes) {
    // The cache goes first so that the `max` loads are spent on units it does not have. The
    // returned number counts only what LoadUnits reports, not the cache hits.
    ReuseCachedUnits(loading, 0);
    int n = LoadUnits(loading, max);
    if (loading->m_arrMissing.GetSize() > 0 && substitutes()) {
      ReuseCachedUnits(loading, 1);
      if (loadSubstitutes) LoadSubstituteUnits(loading);
    }
    return n;
  };
  switch (update) {
    // Works without fetching and loads up to two units per cycle; a view that is already complete
    // is left alone.
    case 16:
      SetUpdateState(0);
      if (complete) return 0;
      if (!query(0)) return 0;
      fill(2, false);
      swap();
      reportComplete();
      return 1;
    // Queries with fetching on and does not ask whether the view is complete. Substitutes are also
    // loaded from the engine, not just taken from the cache.
    case 1:
      SetUpdateState(0);
      if (!query(1)) return 0;
      fill(1, true);
      swap();
      return 1;
    case 2: {
      SetUpdateState(0);
      if (!query(0)) return 0;
      const int missing = loading->m_arrMissing.GetSize();
      // The capacity is set before units are added, because AddToCache trims by it. It is twice
      // the ids of the view but at least 40: 12 ids give 40, 30 ids give 60.
      m_nCacheCapacity = static_cast<uint32_t>(std::max(2 * missing, 40));
      ReuseCachedUnits(loading, 0);
      const int left = loading->m_arrMissing.GetSize();
      if (left < 3) {
        // A few missing: the view is published only when they are all at
        // hand (or none is missing); the next cycle builds it otherwise.
        if (m_pDataEngine->HasUnits(kind, loading->m_arrMissing)) {
          // The limit of 2 covers all that can be left in this branch, so the swapped view has no
          // gaps if the loads succeed.
          LoadUnits(loading, 2);
          swap();
        } else if (left == 0) {
          swap();
        }
      } else if (!substitutes()) {
        // No substitutes were found, so the view is published with its gaps and Draw puts the grid
        // pattern there.
        swap();
      } else {
        // Room for the substitutes comes on top: a capacity of 60 and 5 substitutes give 70. With
        // three or more units missing only substitutes are loaded here; the missing units
        // themselves are left to later cycles.
        m_nCacheCapacity = static_cast<uint32_t>(
            std::max(static_cast<int>(m_nCacheCapacity) + 2 * loading->m_arrSubstitutes.GetSize(), 40));
        ReuseCachedUnits(loading, 1);
        LoadSubstituteUnits(loading);
        swap();
      }
      return 1;
    }
    // Fetches like state 1, but takes substitutes from the cache only.
    case 4:
      SetUpdateState(0);
      if (!query(1)) return 0;
      fill(1, false);
      swap();
      return 1;
    // With no state pending, a gap in the view is closed by one unit per cycle. The result is the
    // loader's count, so it can be 0 although data was swapped.
    default: {
      if (complete) return 0;
      if (!query(0)) return 0;
      int n = fill(1, false);
      swap();
      reportComplete();
      return n;
    }
  }
}

// ---- drawing (render thread) ----

void CGridLayer::Place(const _kestu_vi::CVRect& bound, const CMapStatus& status) {
  // One map unit is one drawing unit at level 18 and half of one at level 17. The centre is
  // subtracted in double and only the small difference becomes a float; narrowing the large map
  // coordinates first would lose precision. Only the lower left corner is placed here, scaling is
  // left to the caller.
  const double sMap = std::pow(2.0, static_cast<double>(status.m_fLevel) - 18.0);
  glTranslatef(static_cast<float>((bound.left - status.m_dCenterX) * sMap),
               static_cast<float>((bound.bottom - status.m_dCenterY) * sMap), 0);
}

namespace {

// Size of a unit on the same scale as Place: a bound 1024 wide measures 512 at level 17.
void UnitQuad(const _kestu_vi::CVRect& bound, const CMapStatus& status, float* w, float* h) {
  const double sMap = std::pow(2.0, static_cast<double>(status.m_fLevel) - 18.0);
  *w = static_cast<float>((bound.right - bound.left) * sMap);
  *h = static_cast<float>((bound.top - bound.bottom) * sMap);
}

// Factor from unit coordinates to drawing units. Data of level 16 is drawn at factor 2 in a level
// 17 view and at 0.5 in a level 15 view.
float UnitScale(const CKVDBID& id, const CMapStatus& status) {
  return static_cast<float>(std::pow(2.0, static_cast<double>(status.m_fLevel) - id.m_cDataLevel));
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float Round(float v) { return std::trunc(v < 0 ? v - 0.5f : v + 0.5f); }

}  // namespace

void CGridLayer::DrawPlaceholder(const CKVDBID& id, const CMapStatus& status) {
  const uint32_t grid = RoadTexture(IVMapbaseInterface::kBackgroundGrid);
  // Leaves before the matrix is pushed, so the stack stays balanced.
  if (!grid) return;
  glPushMatrix();
  Place(id.m_rcBound, status);
  float w, h;
  UnitQuad(id.m_rcBound, status, &w, &h);
  // The cell shrinks with the fraction of the level: 32 at 17.0 and about 22.6 at 17.5. Above 0.95
  // the fraction counts as 0, so the cell is back at 32 just before the next level.
  float f = status.m_fLevel - std::floor(status.m_fLevel);
  if (f > 0.95f) f = 0;
  const float cell = 32.0f / std::pow(2.0f, f);
  // Whole repeats make the pattern end on a cell border at the unit's edges, so neighbouring
  // placeholders join without a cut cell.
  const float tx = Round(w / cell), ty = Round(h / cell);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glBindTexture(GL_TEXTURE_2D, grid);
  // The texture coordinates run up to the repeat counts, far past 1, and need wrapping in both
  // directions.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  const GLfloat v[] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
  const GLfloat t[] = {0, ty, 0, 0, tx, 0, tx, ty};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, v);
  glTexCoordPointer(2, GL_FLOAT, 0, t);
  platform::gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glPopMatrix();
}

void CGridLayer::DrawBackground(const GridDrawLayerMan& unit, const CMapStatus& status, const float c[4]) {
  // An almost transparent colour is skipped. This also covers a layer without a style, where Draw
  // passes all zeros.
  if (c[3] <= 1e-5f) return;
  glPushMatrix();
  Place(unit.m_id.m_rcBound, status);
  float w, h;
  UnitQuad(unit.m_id.m_rcBound, status, &w, &h);
  const GLfloat v[] = {0, 0, 0, 0, h, 0, w, h, 0, w, 0, 0};
  glDisable(GL_TEXTURE_2D);
  glColor4f(c[0], c[1], c[2], c[3]);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, v);
  platform::gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  // Back to white, because the current colour would otherwise tint textures drawn later.
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}

void CGridLayer::DrawImages(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status) {
  const float s = UnitScale(unit.m_id, status);
  for (int i = 0; i < obj.m_arrImages.GetSize(); ++i) {
    tagGridImage* image = obj.m_arrImages[i];
    if (!image) continue;
    GLResourceRecord* rec = GridImageTexture(this, image);
    if (!rec) continue;
    glPushMatrix();
    Place(unit.m_id.m_rcBound, status);
    // The position is in unit coordinates, scaled like the unit's geometry.
    const float x = s * image->m_nX, y = s * image->m_nY;
    const float w = s * image->m_nWidth, h = s * image->m_nHeight;
    const float quad[] = {x, y, 0, x, y + h, 0, x + w, y + h, 0, x + w, y, 0};
    // The image part of a padded texture.
    const float u = image->m_nTexWidth ? static_cast<float>(image->m_nWidth) / image->m_nTexWidth : 1;
    // Padding is cut off by the ratio: an image 300 high in a texture 512 high uses t up to about
    // 0.586. A texture size of 0 means the whole texture is used.
    const float t = image->m_nTexHeight ? static_cast<float>(image->m_nHeight) / image->m_nTexHeight : 1;
    const float tex[] = {0, t, 0, 0, u, 0, u, t};
    DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
    // In draw mode 3 the image is darkened by a second quad over the same corners. The colour is
    // black at 0.8 opacity unless the style supplies a fill colour.
    if (GetDrawMode() == 3) {
      float c[4] = {0, 0, 0, 0.8f};
      if (m_pStyle) {
        auto* e = static_cast<AreaStyleEntry*>(m_pStyle->GetStyle(20085, 3, 2, 9));
        if (e) ColorToFloats(e->m_nFillColor, c);
      }
      glDisable(GL_TEXTURE_2D);
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColor4f(c[0], c[1], c[2], c[3]);
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, quad);
      platform::gl::DrawArrays(GL_TRIANGLE_FAN, 0, 4);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisable(GL_BLEND);
      glColor4f(1, 1, 1, 1);
    }
    glPopMatrix();
  }
}

// Prefers a buffer object, made on first use from the unit's array, and falls back to client
// memory. On true the buffer is still bound and the caller must unbind it. Each vertex is three
// shorts, hence 6 bytes.
bool CGridLayer::BindFlat(GridDrawObj& obj) {
  glEnableClientState(GL_VERTEX_ARRAY);
  if (m_pCamera && m_pCamera->HasBufferObjects() && !obj.m_strFlatKey.IsEmpty()) {
    uint32_t buffer = GetGLBuffer(obj.m_strFlatKey);
    if (!buffer) {
      buffer = CreateGLBuffer(obj.m_strFlatKey, obj.m_arrFlatVertices.GetData(), obj.m_arrFlatVertices.GetSize() * 6);
    }
    if (buffer) {
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glVertexPointer(3, GL_SHORT, 0, nullptr);
      return true;
    }
  }
  glVertexPointer(3, GL_SHORT, 0, obj.m_arrFlatVertices.GetData());
  return false;
}

// Draws either the thin lines or the areas of a unit; both index into the same flat vertex array.
// The indices come from client memory even when the vertices are in a buffer.
void CGridLayer::DrawFlat(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool lines) {
  glPushMatrix();
  Place(unit.m_id.m_rcBound, status);
  const float s = UnitScale(unit.m_id, status);
  glScalef(s, s, s);
  glDisable(GL_TEXTURE_2D);
  const bool smooth = lines && m_bSmoothLines;
  if (smooth) {
    // Thin lines antialiased when asked: GL covers each pixel by its share
    // of the line, blended over what lies below.
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const bool buffer = BindFlat(obj);
  const _kestu_vi::CVArray<tagDrawKey>& keys = lines ? obj.m_arrLineKeys : obj.m_arrAreaKeys;
  for (int k = 0; k < keys.GetSize(); ++k) {
    const tagDrawKey& key = keys[k];
    // A run that reaches past the index array is skipped, so GL never reads beyond its end.
    if (key.m_nFirst + key.m_nCount > static_cast<uint32_t>(obj.m_arrFlatIndices.GetSize())) continue;
    if (lines) glLineWidth(key.m_fWidth > 0 ? key.m_fWidth : 1);
    glColor4f(key.m_fColor[0], key.m_fColor[1], key.m_fColor[2], key.m_fColor[3]);
    platform::gl::DrawElements(lines ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(key.m_nCount), GL_UNSIGNED_SHORT,
                               obj.m_arrFlatIndices.GetData() + key.m_nFirst);
  }
  // With a buffer still bound, GL would take later client memory pointers for offsets into it.
  if (buffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  glDisableClientState(GL_VERTEX_ARRAY);
  if (smooth) {
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_BLEND);
  }
  glLineWidth(1);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}

// The result also tells DrawWide how to read the keys: true means vertex runs drawn as strips,
// false means index runs. Both buffers are required; if either is missing, both arrays come from
// client memory.
bool CGridLayer::BindWide(GridDrawObj& obj) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  if (m_pCamera && m_pCamera->HasBufferObjects() && !obj.m_strStripKey.IsEmpty()) {
    uint32_t vb = GetGLBuffer(obj.m_strStripKey);
    if (!vb) {
      vb = CreateGLBuffer(obj.m_strStripKey, obj.m_arrStripVertices.GetData(),
                          obj.m_arrStripVertices.GetSize() * 12);
    }
    uint32_t tb = GetGLBuffer(obj.m_strTexCoordKey);
    if (!tb) {
      // Texture coordinates are stored as single floats, so the size is 4 bytes per element, while
      // a strip vertex takes 12.
      tb = CreateGLBuffer(obj.m_strTexCoordKey, obj.m_arrStripTexCoords.GetData(),
                          obj.m_arrStripTexCoords.GetSize() * 4);
    }
    if (vb && tb) {
      glBindBuffer(GL_ARRAY_BUFFER, vb);
      glVertexPointer(3, GL_FLOAT, 0, nullptr);
      glBindBuffer(GL_ARRAY_BUFFER, tb);
      glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
      // Each pointer call has already recorded its buffer, so unbinding here does not disturb the
      // arrays.
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      return true;
    }
  }
  glVertexPointer(3, GL_FLOAT, 0, obj.m_arrStripVertices.GetData());
  glTexCoordPointer(2, GL_FLOAT, 0, obj.m_arrStripTexCoords.GetData());
  return false;
}

// The casing pass draws only the casing runs; the other pass draws the fills and then the image
// runs above them. Depth testing is off, so what is drawn later lies on top.
void CGridLayer::DrawWide(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool casing) {
  glPushMatrix();
  Place(unit.m_id.m_rcBound, status);
  const float s = UnitScale(unit.m_id, status);
  glScalef(s, s, s);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  const bool strips = BindWide(obj);
  const uint32_t road = RoadTexture(casing ? IVMapbaseInterface::kRoadHaloHat : IVMapbaseInterface::kRoadHat);
  glBindTexture(GL_TEXTURE_2D, road);
  auto draw = [&](const tagDrawKey& key) {
    if (strips) {
      if (key.m_nFirst + key.m_nCount > static_cast<uint32_t>(obj.m_arrStripVertices.GetSize())) return;
      platform::gl::DrawArrays(GL_TRIANGLE_STRIP, static_cast<GLint>(key.m_nFirst), static_cast<GLsizei>(key.m_nCount));
    } else {
      if (key.m_nFirst + key.m_nCount > static_cast<uint32_t>(obj.m_arrStripIndices.GetSize())) return;
      platform::gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(key.m_nCount), GL_UNSIGNED_SHORT,
                                 obj.m_arrStripIndices.GetData() + key.m_nFirst);
    }
  };
  // Binds the texture a key names, making it from the style entry when the record has no GL
  // texture yet. On false the caller skips the run.
  auto bindNamed = [&](const tagDrawKey& key, tagStyleEntry* entry) {
    GLResourceRecord* rec = GetTexture(key.m_strTexture);
    if (!rec) return false;
    if (!rec->m_nGLName) {
      if (!entry) return false;
      rec = CreateTextureFromStyle(key.m_strTexture, entry, nullptr);
      if (!rec || !rec->m_nGLName) return false;
    }
    glBindTexture(GL_TEXTURE_2D, rec->m_nGLName);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return true;
  };
  if (casing) {
    for (int k = 0; k < obj.m_arrCasingKeys.GetSize(); ++k) {
      const tagDrawKey& key = obj.m_arrCasingKeys[k];
      glColor4f(key.m_fColor[0], key.m_fColor[1], key.m_fColor[2], key.m_fColor[3]);
      draw(key);
    }
  } else {
    for (int k = 0; k < obj.m_arrWideLineKeys.GetSize(); ++k) {
      const tagDrawKey& key = obj.m_arrWideLineKeys[k];
      if (key.m_strTexture.IsEmpty()) {
        glColor4f(key.m_fColor[0], key.m_fColor[1], key.m_fColor[2], key.m_fColor[3]);
        draw(key);
        continue;
      }
      tagImageRes entry;
      entry.m_nKind = 0;
      entry.m_strName = key.m_strTexture;
      if (!bindNamed(key, &entry)) continue;
      glColor4f(1, 1, 1, 1);
      draw(key);
      // The next run may be a plain coloured one, which expects the road texture to be bound.
      glBindTexture(GL_TEXTURE_2D, road);
    }
    for (int k = 0; k < obj.m_arrLineImageKeys.GetSize(); ++k) {
      const tagDrawKey& key = obj.m_arrLineImageKeys[k];
      tagStyleEntry* entry =
          m_pStyle ? m_pStyle->GetStyle(key.m_nStyleID, key.m_nLevel, 5, key.m_nFileIndex) : nullptr;
      // Without a style the entry is null, and only textures that already exist can be drawn.
      if (!bindNamed(key, entry)) continue;
      glColor4f(key.m_fColor[0], key.m_fColor[1], key.m_fColor[2], key.m_fColor[3]);
      draw(key);
    }
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}

int CGridLayer::Draw(const CMapStatus& status, int) {
  if (!IsShown()) return 0;
  int flag = 0;
  // The flag is returned even when there is no data to draw.
  auto* data = static_cast<CGridData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data) return flag;
  glPushMatrix();
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  // Placeholders come first so that substitutes and units cover them.
  for (int i = 0; i < data->m_arrMissing.GetSize(); ++i) {
    const CKVDBID& id = data->m_arrMissing[i];
    if (m_nDataKind == 1 || id.m_nDataKind == 256) DrawPlaceholder(id, status);
  }
  float background[4] = {0, 0, 0, 0};
  if (m_pStyle) m_pStyle->GetStyleColor(static_cast<int>(m_nStyleMode), background);
  static const GeoTester tester;
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
  // Substitutes are drawn before the exact units, so the finer unit covers the coarse one where
  // both exist.
  _kestu_vi::CVArray<GridDrawLayerMan*>* lists[2] = {&data->m_arrSubstituteUnits, &data->m_arrUnits};
  int visits = 0;
  // The outer loop runs over object indices, not units, so index 0 of every unit lies below index
  // 1 of any unit.
  for (int i = 0; i < data->m_nLayerCount;) {
    bool repeat = false;
    for (auto* list : lists) {
      for (int u = 0; u < list->GetSize(); ++u) {
        GridDrawLayerMan* unit = (*list)[u];
        if (!unit || !RectIntersectsPolygon(&tester, &unit->m_id.m_rcBound, quad, 4)) continue;
        // Every visit of index 0 draws the quads: the repeat visit covers
        // the thin lines and casings of index 0 before its fills.
        if (i == 0 && unit->m_id.m_nDataKind == 1 && m_nDataKind == 1)
          DrawBackground(*unit, status, background);
        if (i >= unit->m_arrObjects.GetSize() || unit->IsEmptyUnit()) continue;
        GridDrawObj* obj = unit->m_arrObjects[i];
        if (!obj) continue;
        switch (obj->m_nLayerType) {
          case kGridArc:
          case kGridArc3D:
            if (!m_nOverlay) break;
            // The object remembers its half of the work: 21 draws thin lines and casings, 20 draws
            // fills. The first visit turns 21 into 20 and asks for a repeat, the second turns it
            // back to 21 for the next frame. Fills thus wait until the casings of all units at
            // this index are down, and no casing cuts across a neighbour's fill.
            if (obj->m_nLinePass == 21) {
              if (Drawable(obj->m_arrFlatVertices.GetSize())) DrawFlat(*obj, *unit, status, true);
              if (Drawable(obj->m_arrStripVertices.GetSize())) DrawWide(*obj, *unit, status, true);
              obj->m_nLinePass = 20;
              repeat = true;
            } else {
              if (Drawable(obj->m_arrStripVertices.GetSize())) DrawWide(*obj, *unit, status, false);
              obj->m_nLinePass = 21;
            }
            break;
          case kGridArea:
            if (m_nOverlay && Drawable(obj->m_arrFlatVertices.GetSize())) DrawFlat(*obj, *unit, status, false);
            break;
          // Images do not depend on the overlay flag; they stay visible when lines and areas are
          // switched off.
          case kGridImage:
            if (obj->m_arrImages.GetSize() > 0) DrawImages(*obj, *unit, status);
            break;
          default:
            break;
        }
      }
    }
    // A level index whose lines asked for their fill pass is visited once
    // more, never a third time.
    if (repeat && ++visits < 2) continue;
    visits = 0;
    ++i;
  }
  glPopMatrix();
  if (GetDrawMode() != 2 && GetDrawMode() != 3) {
    glPushMatrix();
    glRotatef(status.m_fOverlook, 1, 0, 0);
    glRotatef(status.m_fRotation, 0, 0, 1);
    DrawBuildings(data, status);
    glPopMatrix();
  }
  glColor4f(1, 1, 1, 1);
  return flag;
}

// The keys form three equal groups: walls, flat triangles, edge lines. With 6 keys, 0 and 1 are
// walls, 2 and 3 triangles, 4 and 5 lines. The depth pass writes depth only; the colour pass then
// blends just the nearest surfaces over the map.
void CGridLayer::DrawBuilding(GridDrawObj& obj, GridDrawLayerMan& unit, const CMapStatus& status, bool depth) {
  const int keys = obj.m_arrBuildingKeys.GetSize() / 3;
  glPushMatrix();
  Place(unit.m_id.m_rcBound, status);
  if (depth && unit.m_fRise < 1) {
    const uint32_t now = VTime_GetTickCount();
    // The start is set 200 ms back, so the first frame already shows 200 / 500 = 0.4 of the height
    // instead of nothing. The unsigned difference stays right when the tick counter wraps.
    if (unit.m_fRise == 0) unit.m_nStartTime = now - 200;
    const uint32_t elapsed = now - unit.m_nStartTime;
    unit.m_fRise = elapsed <= 500 ? static_cast<float>(elapsed) / 500.0f : 1.0f;
  }
  const float s = UnitScale(unit.m_id, status);
  glScalef(s, s, s * unit.m_fRise);
  const tagDrawKey* k = obj.m_arrBuildingKeys.GetData();
  auto flatDraw = [&](GLenum mode, const tagDrawKey& key) {
    if (key.m_nFirst + key.m_nCount > static_cast<uint32_t>(obj.m_arrFlatIndices.GetSize())) return;
    // The batch size of 30000 divides by 2 and by 3, so no line or triangle is split: 70000
    // indices go out as 30000, 30000 and 10000.
    ForEachDrawBatch(key.m_nFirst, key.m_nCount, [&](uint32_t first, uint32_t n) {
      platform::gl::DrawElements(mode, static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, obj.m_arrFlatIndices.GetData() + first);
    });
  };
  auto walls = [&](bool colours) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_SHORT, 0, obj.m_arrWallVertices.GetData());
    if (colours) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, obj.m_arrWallColors.GetData());
    }
    for (int i = 0; i < keys; ++i) {
      if (k[i].m_nFirst + k[i].m_nCount > static_cast<uint32_t>(obj.m_arrWallVertices.GetSize())) continue;
      ForEachDrawBatch(k[i].m_nFirst, k[i].m_nCount, [&](uint32_t first, uint32_t n) {
        platform::gl::DrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(n));
      });
    }
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
    // Leaves the vertex pointer on the flat vertices, which the flat draws after it index. Walls
    // must therefore be drawn first in both passes.
    glVertexPointer(3, GL_SHORT, 0, obj.m_arrFlatVertices.GetData());
  };
  glDisable(GL_TEXTURE_2D);
  if (depth) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
    glEnable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Faces are pushed slightly back, so that edge lines lying in the same plane win the depth
    // test.
    glPolygonOffset(1.0f, 0.5f);
    walls(false);
    glDisable(GL_CULL_FACE);
    for (int i = keys; i < 2 * keys; ++i) flatDraw(GL_TRIANGLES, k[i]);
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (int i = 2 * keys; i < 3 * keys; ++i) flatDraw(GL_LINES, k[i]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_DEPTH_TEST);
  } else {
    const bool cull = status.m_fLevel <= 18.0f;
    if (cull) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
    }
    // The colour pass repeats the geometry of the depth pass at equal depth, so equal values must
    // pass. Offset and height have to match between the passes for the same reason.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 0.5f);
    walls(true);
    if (cull) glDisable(GL_CULL_FACE);
    for (int i = keys; i < 2 * keys; ++i) {
      glColor4f(k[i].m_fColor[0], k[i].m_fColor[1], k[i].m_fColor[2], k[i].m_fColor[3]);
      flatDraw(GL_TRIANGLES, k[i]);
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    for (int i = 2 * keys; i < 3 * keys; ++i) {
      glColor4f(k[i].m_fColor[0], k[i].m_fColor[1], k[i].m_fColor[2], k[i].m_fColor[3]);
      flatDraw(GL_LINES, k[i]);
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    // Buildings still rising ask for the next frame: the frames would
    // otherwise stop with them half up.
    if (unit.m_fRise < 1 && m_pMapControl) m_pMapControl->PostMapMessage(39, 102, 0);
    // Added after drawing, so both passes of this frame share one height. The next depth pass
    // replaces the value by the clock's unless it has reached 1; a unit drawn at 0.8 is therefore
    // complete in the next frame.
    unit.m_fRise = std::min(unit.m_fRise + 0.3f, 1.0f);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glPopMatrix();
}

// Draws only the buildings and sets no rotation, so the caller must have the view on the matrix
// stack.
int CGridLayer::Draw3D(const CMapStatus& status) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CGridData*>(m_dataControl.GetDrawData(status, &flag));
  if (data) DrawBuildings(data, status);
  return 0;
}

void CGridLayer::DrawBuildings(CGridData* data, const CMapStatus& status) {
  const int level = RoundLevel(status.m_fLevel);
  if (level < 18) return;
  for (int i = 0; i < data->m_nLayerCount; ++i) {
    // The depth pass runs over all units before any colour is drawn, so buildings also hide those
    // of neighbouring units. Substitute units are not visited, so coarse data shows no buildings.
    for (int pass = 0; pass < 2; ++pass) {
      for (int u = 0; u < data->m_arrUnits.GetSize(); ++u) {
        GridDrawLayerMan* unit = data->m_arrUnits[u];
        if (!unit || unit->IsEmptyUnit() || i >= unit->m_arrObjects.GetSize()) continue;
        GridDrawObj* obj = unit->m_arrObjects[i];
        // Units meant for a closer view than the current level are passed over.
        if (!obj || obj->m_nLayerType != kGridBuilding || unit->m_id.m_cViewLevel > level) continue;
        DrawBuilding(*obj, *unit, status, pass == 0);
      }
    }
  }
  glColor4f(1, 1, 1, 1);
}

unsigned int CreateBaseLayerInstance(const CVString& name, void** out) {
  if (!out) return VI_E_NOINTERFACE;
  *out = nullptr;
  auto* layer = VNEW(CGridLayer);
  if (!layer) return VI_E_NOINTERFACE;
  // On success the reference added by QueryInterface belongs to the caller. With an unknown name
  // the new layer is deleted and `*out` keeps the null set above.
  unsigned int rc = layer->QueryInterface(name, out);
  if (rc != 0) VDELETE(layer);
  return rc;
}

void RegisterBaseLayer() {
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VBASELAYER_INSTANCE), CreateBaseLayerInstance);
}

}  // namespace _kestu_framework
