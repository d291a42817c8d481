// The base map layer "map": on the data thread it asks the data engine for
// the vector units of the view (at once from memory, offline files and the
// temporary store, with coarser substitutes while the view moves; fetching
// once the view stands still), builds them into draw managers kept in a
// cache of recently used units, and publishes them through the triple
// buffer; on the render thread it draws them level by level (casings below
// fills), with a grid pattern where units are missing and buildings rising
// from level 18.
#pragma once

#include <atomic>
#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"

namespace _kestu_framework {

#define KESTU_MAP_VBASELAYER_INSTANCE "kestu_map_vbaselayer_0"
#define KESTU_MAP_VBASELAYER_CONTROL "kestu_map_vbaselayer_control"

class IVBasemaplayerInterface : public CBaseLayer {};

class CGridLayer : public IVBasemaplayerInterface, public IGridDataOwner, public IVSatelliteSwitch {
 public:
  CGridLayer();
  ~CGridLayer() override;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override { return VComRelease(this, m_ref); }
  int AddRef() override { return VComAddRef(m_ref); }
  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  void OnEvent(int, int, int) override {}
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override;
  void SetDrawMode(int mode) override;
  void SetCamera(CMapCamera* camera) override;
  int Draw3D(const CMapStatus& status);
  void SetSatellite(int on, int64_t overlay) override;

  // IGridDataOwner, data thread.
  IVStyleInterface* GridStyle() override { return m_pStyle; }
  float GridStatusLevel() override { return m_lastStatus.m_fLevel; }
  void CacheUnit(GridDrawLayerMan* unit) override { AddToCache(unit); }

  void AddToCache(GridDrawLayerMan* unit);

  // For checks.
  uint32_t StyleMode() const { return m_nStyleMode; }
  uint32_t DataKind() const { return m_nDataKind; }
  uint32_t OverlayFlag() const { return m_nOverlay; }
  uint32_t CacheCapacity() const { return m_nCacheCapacity; }
  int CacheSize() const { return m_cache.GetSize(); }
  CDataControl& Control() { return m_dataControl; }
  // 0 draw, 1 ready, 2 loading.
  CGridData* DataAt(int i) { return static_cast<CGridData*>(m_dataControl.GetData(i)); }
  int ClearCount() const { return m_nClears; }
  // Thin lines drawn as plain GL lines (the default) or antialiased.
  void SetSmoothLines(bool on) { m_bSmoothLines = on; }

 private:
  void ReuseCachedUnits(CGridData* data, int substitute);
  int LoadUnits(CGridData* data, int max);
  void LoadSubstituteUnits(CGridData* data);
  void DestroyCache();
  void DrawPlaceholder(const CKVDBID& id, const CMapStatus& status);
  void DrawBackground(const GridDrawLayerMan& unit, const CMapStatus& status, const float colour[4]);
  void DrawImages(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status);
  void DrawFlat(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool lines);
  void DrawWide(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool casing);
  bool BindFlat(GridDrawObj& obj);
  bool BindWide(GridDrawObj& obj);
  void Place(const _kestu_vi::CVRect& bound, const CMapStatus& status);
  void DrawBuildings(CGridData* data, const CMapStatus& status);
  void DrawBuilding(GridDrawObj& obj, GridDrawLayerMan& unit, const CMapStatus& status, bool depth);

  uint32_t m_nStyleMode = 0;
  uint32_t m_nDataKind = 1;
  CGridData m_data[3];
  uint32_t m_nCacheCapacity = 40;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_cache;
  CVComRefCount m_ref;
  uint32_t m_nOverlay = 1;
  int m_nClears = 0;
  std::atomic<bool> m_bPublished{false};  // data was published since the last clear
  bool m_bSmoothLines = false;
};

// Calls draw(first, n) over [first, first + count) in runs of at most 30000,
// the largest draw call of the building passes.
template <class F>
void ForEachDrawBatch(uint32_t first, uint32_t count, F draw) {
  while (count > 0) {
    const uint32_t n = count > 30000 ? 30000 : count;
    draw(first, n);
    first += n;
    count -= n;
  }
}

unsigned int CreateBaseLayerInstance(const CVString& name, void** out);
// Registers the factory under "kestu_map_vbaselayer_0".
void RegisterBaseLayer();

}  // namespace _kestu_framework
