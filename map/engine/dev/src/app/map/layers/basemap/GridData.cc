/*
 * Builds the draw managers of one view and keeps them in two lists, one for units and one for
 * substitutes. AddEntity makes new managers from a query's answer and fills their draw objects,
 * while AddUnit files a manager that is already built. Each list entry stands for one use of its
 * manager, which Clear gives back without deleting the manager, so managers can be shared.
 */
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"

#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_framework {

void GridDrawLayerMan::ClearObjects() {
  // The manager owns its draw objects. Deleting one also returns the textures and buffers it holds
  // through its layer, so that layer must still exist here.
  for (int i = 0; i < m_arrObjects.GetSize(); ++i) delete m_arrObjects[i];
  m_arrObjects.RemoveAll();
}

GridDrawObj* GridDrawLayerMan::AddObject(CBaseLayer* owner, IVStyleInterface* style, int layerType) {
  auto* obj = new GridDrawObj;
  m_arrObjects.Add(obj);
  obj->m_pOwner = owner;
  obj->m_pStyle = style;
  obj->m_nLayerType = layerType;
  return obj;
}

// Rounds halves away from zero: 16.5 gives 17 and -0.5 gives -1.
int RoundLevel(float level) { return static_cast<int>(level < 0 ? level - 0.5f : level + 0.5f); }

void CGridData::AddEntity(CKVDBEntiySet* set, int file, int substitute) {
  const bool buffers = m_pCamera && m_pCamera->HasBufferObjects();
  BuildEntityUnits(set, m_nLayerCount, [&](GridDrawLayerMan* manager, CKVDBEntiy* entity,
                                           _kestu_vi::CVArray<CKVDBGeoLayer*>& layers, int n) {
    // A substitute is stamped with the level the view shows, in the answer's
    // entity and in the manager's copy of its identity. The entity is the
    // data engine's answer object, given a new identity with every query;
    // its cached unit is not touched.
    int level = manager->m_id.m_cLevel;
    if (substitute == 1 && level >= 13 && m_pOwner) {
      level = RoundLevel(m_pOwner->GridStatusLevel());
      entity->m_id.m_cAux = static_cast<uint8_t>(level);
      manager->m_id.m_cAux = static_cast<uint8_t>(level);
    }
    for (int k = 0; k < n; ++k) {
      CKVDBGeoLayer* layer = layers[k];
      if (!layer) continue;
      GridDrawObj* obj = manager->AddObject(m_pLayer, m_pOwner ? m_pOwner->GridStyle() : nullptr, layer->m_nType);
      // The names are made after the stamp above, so a substitute's buffers are named for the
      // level shown.
      if (buffers) obj->MakeKey(manager->m_id, k);
      const CKVDBID& id = manager->m_id;
      switch (layer->m_nType) {
        case kGridArc:
          obj->BuildLines(id, layer, level, file);
          obj->BuildWideLines(id, layer, level, k, file, buffers);
          break;
        case kGridArea:
          obj->BuildAreas(id, layer, level, file);
          break;
        case kGridBuilding:
          obj->BuildBuildings(layer, level, file);
          break;
        case kGridImage:
          obj->BuildImages(id, layer, level);
          break;
        case kGridArc3D:
          obj->Build3DLines(id, layer, level, file);
          obj->BuildWide3DLines(id, layer, level, k, file, buffers);
          break;
        default:
          break;
      }
    }
    // Either branch adds the one use that the list entry below stands for and that Clear releases.
    if (m_pOwner) {
      m_pOwner->CacheUnit(manager);
    } else {
      manager->AddUse();
    }
    (substitute == 1 ? m_arrSubstituteUnits : m_arrUnits).Add(manager);
  });
}

void CGridData::AddUnit(GridDrawLayerMan* manager, int index, int substitute) {
  if (!manager) return;
  manager->AddUse();
  (substitute == 1 ? m_arrSubstituteUnits : m_arrUnits).Add(manager);
  if (manager->m_arrObjects.GetSize() > m_nLayerCount) m_nLayerCount = manager->m_arrObjects.GetSize();
  _kestu_vi::CVArray<CKVDBID>& ids = substitute == 1 ? m_arrSubstitutes : m_arrMissing;
  // An index outside the list, such as -1, removes nothing. Removal moves the later ids down by
  // one, so a caller walking the list must look at the same index again.
  if (index >= 0 && index < ids.GetSize()) ids.RemoveAt(index);
}

void CGridData::Clear() {
  m_nLayerCount = 0;
  for (int i = 0; i < m_arrSubstituteUnits.GetSize(); ++i) m_arrSubstituteUnits[i]->ReleaseUse();
  m_arrSubstituteUnits.RemoveAll();
  m_arrSubstitutes.RemoveAll();
  for (int i = 0; i < m_arrUnits.GetSize(); ++i) m_arrUnits[i]->ReleaseUse();
  m_arrUnits.RemoveAll();
  m_arrMissing.RemoveAll();
}

}  // namespace _kestu_framework
