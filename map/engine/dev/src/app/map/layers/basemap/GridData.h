// Grid data: the base layer's data for one view (ids of the units still
// missing and of the coarser substitutes not yet built, and the draw managers
// of the built units), and the draw manager of one unit (its identity and one
// draw object per drawable layer). Managers are shared between grid data
// objects through the owner's unit cache and counted by use.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/data/VDBEntiy.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridDrawObj.h"

namespace _kestu_framework {

class GridDrawLayerMan {
 public:
  GridDrawLayerMan() = default;
  ~GridDrawLayerMan() { ClearObjects(); }
  GridDrawLayerMan(const GridDrawLayerMan&) = delete;
  GridDrawLayerMan& operator=(const GridDrawLayerMan&) = delete;

  void AddUse() { ++m_nUseCount; }
  void ReleaseUse() { --m_nUseCount; }
  uint32_t IsEmptyUnit() const { return m_nSkip; }
  void ClearObjects();
  // A new draw object of the layer type, drawn by `owner` in `style`, kept
  // in m_arrObjects.
  GridDrawObj* AddObject(CBaseLayer* owner, IVStyleInterface* style, int layerType);

  _kestu_vi::CVArray<GridDrawObj*> m_arrObjects;
  CKVDBID m_id;  // the manager's own copy, display-level stamp included
  uint32_t m_nSkip = 0;
  uint32_t m_nStartTime = 0;
  float m_fRise = 0;
  int m_nUseCount = 0;
};

// What the grid data needs of the layer that owns it.
class IGridDataOwner {
 public:
  virtual ~IGridDataOwner() = default;
  virtual IVStyleInterface* GridStyle() = 0;
  // The level of the layer's last status.
  virtual float GridStatusLevel() = 0;
  // Takes a new manager into the unit cache, adding a use.
  virtual void CacheUnit(GridDrawLayerMan* manager) = 0;
};

class CGridData : public CBaseLayerData {
 public:
  CGridData() = default;
  ~CGridData() override { CGridData::Clear(); }

  // Builds a manager per entity of the set; substitute 1 files them as
  // substitutes (stamped with the view's level from 13 on).
  void AddEntity(CKVDBEntiySet* set, int file, int substitute);
  // Files a manager already built and drops the id at `index` from the
  // missing (substitute 0) or substitute list.
  void AddUnit(GridDrawLayerMan* manager, int index, int substitute);
  void GetDrawLayerMans(_kestu_vi::CVArray<GridDrawLayerMan*>** units,
                        _kestu_vi::CVArray<GridDrawLayerMan*>** substitutes) {
    *units = &m_arrUnits;
    *substitutes = &m_arrSubstituteUnits;
  }
  void Clear() override;

  IGridDataOwner* m_pOwner = nullptr;  // not owned
  _kestu_vi::CVArray<CKVDBID> m_arrMissing;
  _kestu_vi::CVArray<CKVDBID> m_arrSubstitutes;
  int m_nLayerCount = 0;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_arrUnits;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_arrSubstituteUnits;
};

// The display-level stamp of a substitute for a view at `level`.
int RoundLevel(float level);

// For each entity of the set with layers or an empty mark: a new manager
// with a copy of its identity and mark, handed to build(manager, entity,
// layers, layer count); `layerCount` rises to the largest count.
template <class Build>
void BuildEntityUnits(CKVDBEntiySet* set, int& layerCount, Build build) {
  if (!set || !set->GetData()) return;
  _kestu_vi::CVArray<CKVDBEntiy*>* entities = set->GetData();
  for (int e = 0; e < entities->GetSize(); ++e) {
    CKVDBEntiy* entity = (*entities)[e];
    if (!entity) continue;
    _kestu_vi::CVArray<CKVDBGeoLayer*> layers;
    const int n = entity->GetGeoLayers(layers);
    if (n == 0 && entity->m_nEmptyMark == 0) continue;
    if (n > layerCount) layerCount = n;
    auto* unit = new GridDrawLayerMan;
    unit->m_id = *entity->GetID();
    unit->m_nSkip = entity->m_nEmptyMark;
    build(unit, entity, layers, n);
  }
}

// Takes up to `max` of the missing units from the data engine, each answer
// built into `data` at once (it is the front's until its next call); ids the
// engine cannot answer stay missing. Answers how many were taken.
template <class Engine, class Data>
int LoadMissingUnits(Engine* engine, int kind, int styleMode, Data* data, int max) {
  int loaded = 0;
  _kestu_vi::CVArray<CKVDBID>& ids = data->m_arrMissing;
  for (int i = 0; i < ids.GetSize() && loaded < max;) {
    CKVDBID id = ids[i];
    CKVDBEntiySet* set = engine->QueryByIDs(kind, &id, 1, 0);
    if (!set) {
      ++i;
      continue;
    }
    ids.RemoveAt(i);
    if (set->GetData() && set->GetData()->GetSize() > 0) data->AddEntity(set, styleMode, 0);
    ++loaded;
  }
  return loaded;
}

}  // namespace _kestu_framework
