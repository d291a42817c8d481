// The "itsevent" layer: traffic events of the view as upright icons at their
// points, rebuilt from the traffic data's event labels, answering a tap with
// the nearest event's title, times and description.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/overlay/GeoElement.h"

namespace _kestu_framework {

class CKVDBEntiySet;

#define KESTU_MAP_VTRAFFICEVENTLAYER_INSTANCE "kestu_map_vtrafficeventlayer_0"
#define KESTU_MAP_VTRAFFICEVENTLAYER_CONTROL "kestu_map_vtrafficeventlayer_control"

class CTrafficEventData : public CBaseLayerData {
 public:
  ~CTrafficEventData() override { Clear(); }
  // Gives back the icon uses taken by AddEvents and empties the list.
  void Clear() override;
  void AddEvents(CKVDBEntiySet* set, int styleFile, IVStyleInterface* style);

  _kestu_vi::CVArray<CGeoElement3D, CGeoElement3D&> m_arrElements;
};

class IVTrafficeventlayerInterface : public CBaseLayer {};

class CTrafficEventLayer : public TLayerComponent<CTrafficEventLayer, IVTrafficeventlayerInterface> {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VTRAFFICEVENTLAYER_CONTROL;
  CTrafficEventLayer();
  ~CTrafficEventLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int HitTest(CVBundle& out, int64_t mapPoint, int distance) override;
  void ClearData() override;
  void SetDrawMode(int mode) override;
  void SetCamera(CMapCamera* camera) override;

  int GetStyleFileIndex() const { return m_nStyleFile.load(); }
  const CTrafficEventData* DrawnData() { return static_cast<const CTrafficEventData*>(m_dataControl.GetData(0)); }

 private:
  std::atomic<int> m_nStyleFile{1};
  CTrafficEventData m_data[3];
};

unsigned int CreateTrafficEventLayerInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
