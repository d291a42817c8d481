// Ground images: pictures the application lays on the map, each stretched
// over a rectangle in world units or drawn at its pixel size at a map point.
// The images arrive as premultiplied RGBA buffers in bundles; the layer keeps
// one straight-alpha image per image index, one parameter record per
// overlay, and draws the parameters' copy published through the ready data.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"

namespace _kestu_framework {

#define KESTU_MAP_VGROUNDLAYER_INSTANCE "kestu_map_vgroundlayer_0"
#define KESTU_MAP_VGROUNDLAYER_CONTROL "kestu_map_vgroundlayer_control"

struct tagGroundDrawParam {
  double m_dX = 0;
  double m_dY = 0;
  double m_dDistanceX = 0;
  double m_dDistanceY = 0;
  uint32_t m_nCenter = 0;  // 0: stretched over the rectangle; else pixel size at the point
  int64_t m_nImageIndex = 0;
  int32_t m_nId = 0;
  float m_fLevel = 0;  // pixel mode: the level showing the image at its pixel size
};

class CGroundData : public CBaseLayerData {
 public:
  void Clear() override { m_params.SetSize(0, -1); }
  void SetParams(const _kestu_vi::CVArray<tagGroundDrawParam, tagGroundDrawParam&>& params, const CMapStatus& status);

  _kestu_vi::CVArray<tagGroundDrawParam, tagGroundDrawParam&> m_params;
};

class IVGroundlayerInterface : public CBaseLayer {};

class CGroundLayer : public TLayerComponent<CGroundLayer, IVGroundlayerInterface>, public IVGroundData {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VGROUNDLAYER_CONTROL;
  CGroundLayer();
  ~CGroundLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override;
  void SetContext(void* context) override;

  // Caller's thread. Add answers 1 (also when the image was not stored);
  // update and remove 1 when an overlay of the bundle's "id" was found.
  int AddGroundData(CVBundle& bundle) override;
  int UpdateGroundData(CVBundle& bundle) override;
  int RemoveGroundData(CVBundle& bundle) override;

  // The stored image's sizes (w, h, texture w, texture h); 0 when none.
  int GetImageSizes(int64_t index, uint32_t* sizes);
  int ParamCount();
  // The data the last frame drew, for checks.
  const CGroundData* DrawnData() { return static_cast<const CGroundData*>(m_dataControl.GetData(0)); }

 private:
  friend class CGroundData;
  int ParseGroundImage(tagGroundDrawParam& param, CVBundle& bundle);
  void FreeGroundImage(int64_t index);
  void RetireTexture(const CVString& key);
  void DeletePendingTextures();
  void ReadParam(tagGroundDrawParam& param, CVBundle& bundle, bool truncate);
  void DrawGroundImage(const tagGroundDrawParam& param, const CMapStatus& status);
  static CVString ImageKey(int64_t index);

  // Image index -> image; guarded by m_imageLock (taken after the data
  // control's mutex and before the GL mutex).
  std::unordered_map<int64_t, tagImageRes*> m_images;
  _kestu_vi::CVMutex m_imageLock;
  void* m_pContext = nullptr;
  CGroundData m_data[3];
  _kestu_vi::CVArray<tagGroundDrawParam, tagGroundDrawParam&> m_params;
  uint32_t m_nRetireSerial = 0;
};

unsigned int CreateGroundLayerInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
