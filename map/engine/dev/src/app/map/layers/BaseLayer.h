// The base of every map layer: the component interface and the fixed order
// of the layer operations, the update rule that tells a layer when to
// rebuild, the triple buffer that hands data built on the data thread to the
// render thread, and a keyed, use-counted cache of GL textures and buffers
// whose GL names are made and deleted only on the render thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/inc/vi/vos/VTempl.h"
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"
#include "platform/gl/gl.h"

namespace _kestu_framework {

using _kestu_vi::CVBundle;
class CBaseLayer;
class CMapCamera;
class IVMapbaseInterface;
class IVMapDataengineInterface;

// One GL texture or buffer of a layer, shared by key and counted.
struct GLResourceRecord {
  uint32_t m_nWidth = 0;
  uint32_t m_nHeight = 0;
  uint32_t m_nTexWidth = 0;
  uint32_t m_nTexHeight = 0;
  uint32_t m_nGLName = 0;
  _kestu_vi::CVArray<unsigned short, unsigned short> m_arrValues;  // right edges of characters on a line
  int32_t m_nUseCount = 0;
};

class CBaseLayerData {
 public:
  virtual ~CBaseLayerData() = default;
  virtual void OnSwapIn(CBaseLayerData* previous, const CMapStatus& status);
  // Lets the owning layer delete the GL objects nobody uses any more.
  virtual void ReleaseGLBuffers();
  virtual void Clear() = 0;
  virtual void SetCamera(CMapCamera* camera) { m_pCamera = camera; }

  CBaseLayer* m_pLayer = nullptr;
  CMapCamera* m_pCamera = nullptr;
};

// Draw, ready and loading data of one layer.
class CDataControl {
 public:
  CDataControl() = default;
  ~CDataControl();
  CDataControl(const CDataControl&) = delete;
  CDataControl& operator=(const CDataControl&) = delete;

  void SetData(CBaseLayerData* draw, CBaseLayerData* ready, CBaseLayerData* loading);
  // 0 draw, 1 ready, 2 loading; null for any other index.
  CBaseLayerData* GetData(int index);
  // Render thread. *flag in: 1 wait for the lock, 0 try once; out: the
  // new-data flag afterwards.
  CBaseLayerData* GetDrawData(const CMapStatus& status, int* flag);
  // Data thread: publishes the loading data and asks for a frame.
  void SwapReady(IVMapbaseInterface* control);
  void ClearNew() { m_nNewData.store(0); }
  uint32_t IsNewData() const { return m_nNewData.load(); }
  _kestu_vi::CVMutex& Mutex() { return m_mutex; }
  void SetMapControl(IVMapbaseInterface* control) { m_pMapControl = control; }

 private:
  // Turned by the render thread while the data thread may read it.
  std::atomic<CBaseLayerData*> m_pDraw{nullptr};
  CBaseLayerData* m_pReady = nullptr;
  CBaseLayerData* m_pLoading = nullptr;
  std::atomic<uint32_t> m_nNewData{0};
  _kestu_vi::CVMutex m_mutex;
  IVMapbaseInterface* m_pMapControl = nullptr;
};

enum : uint32_t {
  kLayerUpdateOnChange = 2,   // rebuild on a status change
  kLayerUpdateOnSettle = 4,   // rebuild when the status was still for the interval
  kLayerUpdatePeriodic = 8,   // rebuild every interval
};

class CBaseLayer : public IVInterface {
 public:
  CBaseLayer() = default;
  ~CBaseLayer() override;
  CBaseLayer(const CBaseLayer&) = delete;
  CBaseLayer& operator=(const CBaseLayer&) = delete;

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override { return 0; }
  int AddRef() override { return 0; }
  // New-data flag left after taking the draw data; 0 when hidden.
  virtual int Draw(const CMapStatus& status, int pass) = 0;
  // Non-zero when new data was published or another frame is wanted.
  virtual int PrepareData(CMapStatus& status) = 0;
  virtual int Update(const CMapStatus& status);
  virtual void OnEvent(int a, int b, int c) = 0;
  virtual int HitTest(CVBundle& out, int64_t mapPoint, int distance) = 0;
  virtual void ClearData() = 0;
  virtual void Reserved2(uint32_t, uint32_t, uint32_t) {}
  virtual void SetShow(int show) { m_nShow.store(show ? 1 : 0); }
  virtual void SetContext(void*) {}
  virtual void SetDrawMode(int mode) { m_nDrawMode = static_cast<uint32_t>(mode); }
  virtual int GetDrawMode() { return static_cast<int>(m_nDrawMode); }
  virtual void SetName(const CVString& name) { m_strName = name; }
  virtual CVString GetName() { return m_strName; }
  virtual void SetCamera(CMapCamera* camera) { m_pCamera = camera; }
  virtual void SetMapControl(IVMapbaseInterface* control);

  void SetUpdateType(uint32_t flags, uint32_t interval) {
    m_nUpdateFlags.store(flags);
    m_nUpdateInterval.store(interval);
  }
  void SetStyle(IVStyleInterface* style) { m_pStyle = style; }
  void SetDataEngine(IVMapDataengineInterface* engine) { m_pDataEngine = engine; }
  int IsShown() const { return static_cast<int>(m_nShow.load()); }
  int IsHitTestable() const { return static_cast<int>(m_nHitTest.load()); }
  void SetHitTestable(int value) { m_nHitTest.store(value ? 1 : 0); }
  // The map control's update request: the next Update answers 1.
  void MarkForUpdate() { m_nUpdateState.store(1); }
  uint32_t GetUpdateState() const { return m_nUpdateState.load(); }
  void SetUpdateState(uint32_t state) { m_nUpdateState.store(state); }

  // GL resource cache. Texture and buffer creation, lookups of GL names and
  // the purge on the render thread; reservations from any thread.
  uint32_t CreateGLBuffer(const CVString& key, const void* data, int size);
  uint32_t GetGLBuffer(const CVString& key);
  void ReleaseGLBuffer(const CVString& key);
  GLResourceRecord* AddTextureRecord(const CVString& key, const uint32_t* sizes);
  GLResourceRecord* ReserveTexture(const CVString& key, tagStyleEntry* entry, const CVString* text);
  GLResourceRecord* CreateTextureFromImage(const CVString& key, const tagImageRes* image);
  GLResourceRecord* CreateTextureFromStyle(const CVString& key, tagStyleEntry* entry, const CVString* text);
  GLResourceRecord* GetTexture(const CVString& key);
  // The map control's texture of a road or background picture
  // (IVMapbaseInterface::RoadTexture); 0 without a control or before it
  // made the texture.
  uint32_t RoadTexture(int which) const;
  void ReleaseTexture(const CVString& key);
  void ReleaseGLBuffers();
  void ResetGLBuffers();
  // Number of records (textures, retired, buffers), for checks.
  void GetRecordCounts(int* textures, int* retired, int* buffers);

 protected:
  using RecordMap = std::unordered_map<std::u16string, GLResourceRecord*>;
  static std::u16string Key(const CVString& key);
  static void FreeRecords(RecordMap& map);
  static GLResourceRecord* TextureFromImage(GLResourceRecord* rec, const tagImageRes* image);

  _kestu_vi::CVMutex m_glMutex;
  CDataControl m_dataControl;
  std::atomic<uint32_t> m_nUpdateFlags{0};
  RecordMap m_textures;
  RecordMap m_retired;
  RecordMap m_buffers;
  std::atomic<uint32_t> m_nShow{1};
  std::atomic<uint32_t> m_nUpdateState{0};
  std::atomic<uint32_t> m_nHitTest{0};
  CMapStatus m_lastStatus;
  std::atomic<uint32_t> m_nUpdateInterval{0};
  uint32_t m_nTimestamp = 0;
  IVStyleInterface* m_pStyle = nullptr;
  IVMapDataengineInterface* m_pDataEngine = nullptr;
  CVString m_strName;
  uint32_t m_nDrawMode = 1;
  CMapCamera* m_pCamera = nullptr;
  IVMapbaseInterface* m_pMapControl = nullptr;
};

}  // namespace _kestu_framework
