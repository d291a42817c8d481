// The server's heat map "heatmap": from level 11 on, the data thread asks the
// data engine for the heat-map units of the view (kind 0x1000001), builds
// their images into draw managers kept in a cache of recently used units
// and publishes them through the triple buffer; the render thread draws the
// images as textured quads. A unit shown deeper than its own level repeats
// its images at their own scale instead of enlarging them.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridData.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"

namespace _kestu_framework {

#define KESTU_MAP_VHEATMAPLAYER_INSTANCE "kestu_map_vheatmaplayer_0"
#define KESTU_MAP_VHEATMAPLAYER_CONTROL "kestu_map_vheatmaplayer_control"

constexpr uint32_t kHeatmapDataKind = 0x1000001;
// Units loaded from local data per cycle.
constexpr int kHeatmapUnitsPerCycle = 5;

// Grid data holding image layers only: other layers stay empty objects.
class CHeatmapData : public CGridData {
 public:
  void AddEntity(CKVDBEntiySet* set, int styleMode, int substitute);
};

class IVHeatmaplayerInterface : public CBaseLayer {};

class CHeatmapLayer : public TLayerComponent<CHeatmapLayer, IVHeatmaplayerInterface>, public IGridDataOwner {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VHEATMAPLAYER_CONTROL;

  CHeatmapLayer();
  ~CHeatmapLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override;
  void SetCamera(CMapCamera* camera) override;

  // IGridDataOwner, data thread.
  IVStyleInterface* GridStyle() override { return m_pStyle; }
  float GridStatusLevel() override { return m_lastStatus.m_fLevel; }
  void CacheUnit(GridDrawLayerMan* unit) override { AddToCache(unit); }
  void AddToCache(GridDrawLayerMan* unit);

  // For checks.
  uint32_t DataKind() const { return m_nDataKind; }
  uint32_t CacheCapacity() const { return m_nCacheCapacity; }
  int CacheSize() const { return m_cache.GetSize(); }
  CDataControl& Control() { return m_dataControl; }
  // 0 draw, 1 ready, 2 loading.
  CHeatmapData* DataAt(int i) { return static_cast<CHeatmapData*>(m_dataControl.GetData(i)); }

 private:
  void ReuseCachedUnits(CHeatmapData* data);
  int LoadUnits(CHeatmapData* data);
  void DrawImages(GridDrawObj& obj, const GridDrawLayerMan& unit, const CMapStatus& status);

  uint32_t m_nStyleMode = 0;
  uint32_t m_nDataKind = kHeatmapDataKind;
  CHeatmapData m_data[3];
  // 0 until the first status change or forced cycle: till then a unit no
  // data object uses leaves the cache at once.
  uint32_t m_nCacheCapacity = 0;
  _kestu_vi::CVArray<GridDrawLayerMan*> m_cache;  // most recently used first
};

unsigned int CreateHeatmapLayerInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
