// Road traffic "its": on the data thread the traffic units of the view
// (data kind 16, real time or the week and hour of historical traffic) are
// built into bordered wide lines styled from the traffic style file, kept in
// a cache of recently built units and published through the triple buffer;
// the render thread draws every layer index casings first, then fills.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"

namespace _kestu_framework {

#define KESTU_MAP_VTRAFFICLAYER_INSTANCE "kestu_map_vtrafficlayer_0"
#define KESTU_MAP_VTRAFFICLAYER_CONTROL "kestu_map_vtrafficlayer_control"

constexpr int kTrafficDataKind = 16;

class CTrafficLayer;

class CTrafficData : public CBaseLayerData {
 public:
  ~CTrafficData() override { CTrafficData::Clear(); }
  // Builds a manager per entity of the set (traffic arcs only) with the
  // styles of file `file`, taken into the owner's cache.
  void AddEntity(CKVDBEntiySet* set, int file);
  void Clear() override;
  _kestu_vi::CVArray<GridDrawLayerMan*>& GetLayerMans() { return m_arrManagers; }

  CTrafficLayer* m_pOwner = nullptr;  // not owned
  _kestu_vi::CVArray<CKVDBID> m_arrMissing;
  int m_nLayerCount = 0;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_arrManagers;  // one use each
};

class IVTrafficlayerInterface : public CBaseLayer {};

class CTrafficLayer : public TLayerComponent<CTrafficLayer, IVTrafficlayerInterface>, public IVTrafficHistory {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VTRAFFICLAYER_CONTROL;

  CTrafficLayer();
  ~CTrafficLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override;
  void SetDrawMode(int mode) override;
  void SetCamera(CMapCamera* camera) override;
  // 1 when the data engine's traffic front took the time (0, 0: real time).
  int SetHistoryTime(int week, int hour) override;

  // Data thread: adds a use and trims unused managers off the cache's end.
  void CacheLayerMan(GridDrawLayerMan* manager);
  IVStyleInterface* Style() { return m_pStyle; }

  // For checks.
  int StyleFile() const { return m_nStyleFile; }
  uint32_t CacheLimit() const { return m_nCacheLimit; }
  int CacheSize() const { return m_cache.GetSize(); }
  CDataControl& Control() { return m_dataControl; }
  // 0 draw, 1 ready, 2 loading.
  CTrafficData* DataAt(int i) { return static_cast<CTrafficData*>(m_dataControl.GetData(i)); }

 private:
  void DrawPass(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status, bool casing);

  int m_nStyleFile = 1;
  CTrafficData m_data[3];
  uint32_t m_nCacheLimit = 40;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_cache;  // newest first
};

unsigned int CreateTrafficLayerInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
