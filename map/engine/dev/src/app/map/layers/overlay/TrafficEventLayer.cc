/*
 * PrepareData builds event labels from the data engine into the ready buffer and publishes it by a
 * swap; Draw and HitTest then work from the drawn one. An element in a buffer stands for one
 * texture reservation taken in AddEvents and given back in Clear, so a buffer has to be cleared
 * before it is refilled. Building only reserves a texture; Draw creates the GL object when an icon
 * without one comes into view. HitTest picks the event from the built elements, then asks the
 * engine by id for the times and description, which the elements do not carry.
 */
#include "map/engine/dev/src/app/map/layers/overlay/TrafficEventLayer.h"

#include <cmath>
#include <cstring>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/data/VDBGeoLabel.h"
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

// Releases go by name, one for each element, so they have to run before the list is emptied and
// the names are lost.
void CTrafficEventData::Clear() {
  if (m_pLayer)
    for (int i = 0; i < m_arrElements.GetSize(); ++i)
      if (!m_arrElements[i].m_strName.IsEmpty()) m_pLayer->ReleaseTexture(m_arrElements[i].m_strName);
  ClearGeoElements3D(m_arrElements);
}

void CTrafficEventData::AddEvents(CKVDBEntiySet* set, int styleFile, IVStyleInterface* style) {
  if (!set || !style || !m_pLayer) return;
  int level = set->GetLevel();
  _kestu_vi::CVArray<CKVDBEntiy*>* entities = set->GetData();
  for (int e = 0; e < entities->GetSize(); ++e) {
    CKVDBGeoObjSet** sets = nullptr;
    // An entity may be null or have no label layer; count is then 0 and the loop below is skipped.
    int count = (*entities)[e] ? (*entities)[e]->GetLabelLayer(10, &sets) : 0;
    for (int s = 0; s < count; ++s) {
      if (!sets || !sets[s]) continue;
      _kestu_vi::CVArray<CKVDBGeoObj*>* objects = sets[s]->GetData();
      for (int o = 0; o < objects->GetSize(); ++o) {
        CKVDBGeoObj* obj = (*objects)[o];
        if (!obj || obj->m_nType != kVGeoEventLable) continue;
        auto* ev = static_cast<CKVDBGeoMEventLable*>(obj);
        tagStyleEntry* entry = style->GetStyle(ev->m_nStyle, static_cast<uint32_t>(level), 0, styleFile);
        if (!entry) continue;
        CVString name = static_cast<tagImageRes*>(entry)->m_strName;
        // An event whose texture cannot be reserved is left out, because Clear releases one use
        // for every element in the list.
        if (!m_pLayer->ReserveTexture(name, entry, nullptr)) continue;
        CGeoElement3D element;
        // The id is a fixed array that may fill all its bytes without a terminator; the zeroed
        // extra byte ends the string in that case.
        char id[sizeof(ev->m_szId) + 1] = {};
        std::memcpy(id, ev->m_szId, sizeof(ev->m_szId));
        element.m_attr.m_strUid = CVString(id);
        element.m_attr.m_nType = 22;
        // Draw and HitTest pass over elements whose flag is not 1.
        element.m_attr.m_nFlag = 1;
        element.m_attr.m_nStyleId = static_cast<int32_t>(ev->m_nStyle);
        element.m_attr.m_strText = ev->m_strTitle;
        element.m_strName = name;
        // An event is one part holding one point, which is why HitTest looks only at the first
        // point of part 0.
        _kestu_vi::CVArray<_kestu_vi::_VPoint3> one;
        one.Add(_kestu_vi::_VPoint3{ev->m_nX, ev->m_nY, 0});
        element.m_points.AddPart(&one);
        m_arrElements.Add(element);
      }
    }
  }
}

CTrafficEventLayer::CTrafficEventLayer() {
  for (auto& d : m_data) d.m_pLayer = this;
  // Only two buffers are handed over, so PrepareData fills slot 1 directly instead of going
  // through a loading slot.
  m_dataControl.SetData(&m_data[0], &m_data[1], nullptr);
}

// Gives the icons back while the layer is still whole; the Clear run again by each buffer's
// destructor then finds an empty list.
CTrafficEventLayer::~CTrafficEventLayer() {
  for (auto& d : m_data) d.Clear();
}

void CTrafficEventLayer::ClearData() {
  for (auto& d : m_data) d.Clear();
  SetUpdateState(1);
}

// Modes other than 1 to 3 keep the current file. The value is read at the next build, so elements
// already built keep the icons they have.
void CTrafficEventLayer::SetDrawMode(int mode) {
  CBaseLayer::SetDrawMode(mode);
  if (mode == 1) m_nStyleFile.store(1);
  if (mode == 2) m_nStyleFile.store(7);
  if (mode == 3) m_nStyleFile.store(10);
}

void CTrafficEventLayer::SetCamera(CMapCamera* camera) {
  CBaseLayer::SetCamera(camera);
  for (auto& d : m_data) d.SetCamera(camera);
}

int CTrafficEventLayer::PrepareData(CMapStatus& status) {
  if (!m_pDataEngine) return 0;
  int u = Update(status);
  if (u == 0) return 0;
  // 16 means the last published data has not been taken yet; slot 1 must not be overwritten until
  // it has.
  if (u == 16) return 1;
  SetUpdateState(0);
  // Held until the swap is done, since slot 1 is the very buffer the render thread takes next and
  // it is emptied and refilled in place here.
  _kestu_vi::CVMutexLock g(m_dataControl.Mutex());
  auto* ready = static_cast<CTrafficEventData*>(m_dataControl.GetData(1));
  if (!ready) return 0;
  ready->Clear();
  m_dataControl.ClearNew();
  _kestu_vi::_VPoint quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = {status.m_mapRound[i].x, status.m_mapRound[i].y};
  // Rounds to the nearest level: 15.4 queries level 15, 15.5 queries level 16.
  int level = static_cast<int>(std::lround(status.m_fLevel));
  CKVDBEntiySet* set = m_pDataEngine->QueryLabels(16, static_cast<int16_t>(level), quad, 256);
  // Without a set the cleared buffer is still published, so events of the earlier view disappear
  // instead of lingering.
  if (set) ready->AddEvents(set, m_nStyleFile.load(), m_pStyle);
  m_dataControl.SwapReady(m_pMapControl);
  return 1;
}

int CTrafficEventLayer::Draw(const CMapStatus& status, int) {
  if (!IsShown()) return 0;
  int flag = 0;
  auto* data = static_cast<CTrafficEventData*>(m_dataControl.GetDrawData(status, &flag));
  if (!data || !m_pCamera) return flag;
  glRotatef(status.m_fOverlook, 1, 0, 0);
  glRotatef(status.m_fRotation, 0, 0, 1);
  // Map units per pixel, 1 at level 18 and doubling with each level down: at level 16 it is 4, so
  // an event 400 units east of the centre is drawn 100 pixels from it.
  double unit = std::pow(2.0, 18.0 - status.m_fLevel);
  int cx = static_cast<int>(status.m_dCenterX), cy = static_cast<int>(status.m_dCenterY);
  for (int i = 0; i < data->m_arrElements.GetSize(); ++i) {
    CGeoElement3D& e = data->m_arrElements[i];
    if (e.m_attr.m_nFlag != 1) continue;
    for (int p = 0; p < e.m_points.GetPartSize(); ++p) {
      _kestu_vi::CVArray<_kestu_vi::_VPoint3>* part = e.m_points.GetPart(p);
      for (int k = 0; part && k < part->GetSize(); ++k) {
        const _kestu_vi::_VPoint3& pt = (*part)[k];
        int sx = 0, sy = 0;
        // The camera takes offsets from the centre, not absolute map coordinates. Points that do
        // not project or fall outside the window are dropped before any texture work.
        if (!m_pCamera->WorldToScreenInt(pt.x - cx, pt.y - cy, 0, &sx, &sy) || !status.m_winRound.PtInRectXY(sx, sy))
          continue;
        GLResourceRecord* rec = GetTexture(e.m_strName);
        if (!rec) continue;
        // A GL name of 0 marks a texture that is reserved but not yet created. It is created here
        // because GL calls need the render thread's context.
        if (rec->m_nGLName == 0) {
          tagStyleEntry* entry =
              m_pStyle ? m_pStyle->GetStyle(static_cast<uint32_t>(e.m_attr.m_nStyleId),
                                            static_cast<uint32_t>(status.m_fLevel), 0, 1)
                       : nullptr;
          if (!entry || !(rec = CreateTextureFromStyle(e.m_strName, entry, nullptr))) continue;
        }
        if (!rec->m_nTexWidth || !rec->m_nTexHeight) continue;
        float w = static_cast<float>(rec->m_nWidth), h = static_cast<float>(rec->m_nHeight);
        // The image may fill only part of its texture: 48 pixels in a texture 64 wide give u =
        // 0.75, which keeps the padding out of the icon.
        float u = w / rec->m_nTexWidth, v = h / rec->m_nTexHeight;
        const float quad[] = {-w / 2, -h / 2, 0, -w / 2, h / 2, 0, w / 2, h / 2, 0, w / 2, -h / 2, 0};
        const float tex[] = {0, v, 0, 0, u, 0, u, v};
        glPushMatrix();
        glTranslatef(static_cast<float>((pt.x - status.m_dCenterX) / unit),
                     static_cast<float>((pt.y - status.m_dCenterY) / unit), 0);
        // Undoes the two view rotations in reverse order, after the translation, so the icon stays
        // at its map point but faces the screen upright under any turn or tilt.
        glRotatef(-status.m_fRotation, 0, 0, 1);
        glRotatef(-status.m_fOverlook, 1, 0, 0);
        DrawTexturedQuad(1.0f, rec->m_nGLName, quad, tex, 4);
        glPopMatrix();
      }
    }
  }
  return flag;
}

int CTrafficEventLayer::HitTest(CVBundle& out, int64_t mapPoint, int distance) {
  if (!m_pDataEngine || !IsHitTestable() || !IsShown()) return 0;
  auto* data = static_cast<CTrafficEventData*>(m_dataControl.GetData(0));
  if (!data || data->m_arrElements.GetSize() == 0) return 0;
  double px = _kestu_vi::VPackedX(mapPoint), py = _kestu_vi::VPackedY(mapPoint);
  // The search radius is the starting best, so a hit must lie within it. Distances are in map
  // units and cut to whole numbers: with a radius of 30, a point 30.9 away still counts.
  uint32_t best = static_cast<uint32_t>(distance);
  const CGeoElement3D* hit = nullptr;
  const _kestu_vi::_VPoint3* at = nullptr;
  for (int i = 0; i < data->m_arrElements.GetSize(); ++i) {
    const CGeoElement3D& e = data->m_arrElements[i];
    _kestu_vi::CVArray<_kestu_vi::_VPoint3>* part = e.m_points.GetPart(0);
    if (e.m_attr.m_nFlag != 1 || !part || part->GetSize() == 0) continue;
    const _kestu_vi::_VPoint3& p = (*part)[0];
    auto d = static_cast<uint32_t>(std::hypot(p.x - px, p.y - py));
    // Ties go to the later element, which is also drawn later and so lies on top.
    if (d <= best) {
      best = d;
      hit = &e;
      at = &p;
    }
  }
  if (!hit) return 0;
  CVBundle item;
  item.SetInt(CVString("ty"), 22);
  item.SetInt(CVString("dis"), static_cast<int>(best));
  item.SetString(CVString("ud"), hit->m_attr.m_strUid);
  item.SetString(CVString("tx"), hit->m_attr.m_strText);
  _kestu_vi::CComplexPt geo(_kestu_vi::_VPoint{at->x, at->y});
  CVString geoText;
  if (geo.ToString(&geoText) > 0 && !geoText.IsEmpty()) item.SetString(CVString("geo"), geoText);
  // 32 bytes of id and always a terminator: the data engine reads it as text.
  char id[33] = {};
  const CVString& uid = hit->m_attr.m_strUid;
  _kestu_vi::CVCMMap::WideCharToMultiByte(0, uid.GetBuffer(), uid.GetLength(), id, 32);
  void* found = nullptr;
  // If the engine no longer finds the event, the answer still goes out with its title, id and
  // position, only without times and description.
  if (m_pDataEngine->Command(402, id, &found) == 1 && found) {
    auto* ev = static_cast<const CKVDBGeoMEventLable*>(found);
    item.SetInt(CVString("iest"), static_cast<int>(ev->m_nStartTime));
    item.SetInt(CVString("ieend"), static_cast<int>(ev->m_nEndTime));
    item.SetString(CVString("iedetail"), ev->m_strDesc);
  }
  _kestu_vi::CVArray<CVBundle, CVBundle&> set;
  // The answer is an array even though it holds just the one nearest event.
  set.SetAtGrow(0, item);
  out.SetBundleArray(CVString("dataset"), set);
  return 1;
}

unsigned int CreateTrafficEventLayerInstance(const CVString& name, void** out) { return MakeLayerInstance<CTrafficEventLayer>(name, out); }

}  // namespace _kestu_framework
