// The map control behind one map view ("kestu_map_vmap_control"): current
// and draw status, limits, animation, camera, the layers in a layer list and
// a draw list, and the draw-request state that tells the view whether to
// keep drawing. All controls share one data engine, one style engine and one
// data thread "Razuv-MapData", which asks every layer of every running
// control to prepare data. Frames are drawn on the thread that owns the GL
// context (the main thread), which also runs every other operation.
// Per control the locks go data -> draw -> list; the process-wide control
// list lock comes before all of them.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/inc/vi/vos/VThread.h"
#include "map/engine/dev/src/app/map/control/MapAnimation.h"
#include "map/engine/dev/src/app/map/data/engine/VDEQuery.h"
#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"
#include "map/engine/dev/src/app/map/layers/MapCamera.h"

namespace _kestu_vi {
class CVHttpClient;
}

namespace _kestu_framework {

class IVHttpClientPoolInterface;
class IVCommonMemCacheInterface;

struct DrawElement {
  CBaseLayer* m_pLayer = nullptr;
  int32_t m_nPass = 0;
};

class CVMapControl : public IVMapbaseInterface, public _kestu_vi::CVMsgObserver {
 public:
  // The layers made by name: each layer's component registers its factory
  // under the instance name and answers the interface name.
  struct LayerKind {
    const char* m_szName;
    const char* m_szInstance;
    const char* m_szInterface;
  };
  static constexpr int kLayerKindCount = 7;
  static const LayerKind kLayerKinds[kLayerKindCount];

  static CVMapControl* GetFirstInstance();
  // Creates the shared engines when missing: 0 when one was made,
  // 0x80004001 when both existed, the registry's error on failure.
  static unsigned int CreateEngines(CVMapControl* control);

  unsigned int QueryInterface(const CVString& name, void** out) override;
  int Release() override;
  int AddRef() override;
  int Init(const CVBundle& bundle) override;
  int Draw() override;
  void OnPause() override;
  int OnResume() override;
  int OnBackground() override;
  void OnForeground() override;
  void ReleaseGLResources() override;
  int GetControlType() override { return 2; }
  void SetMapStatus(CMapStatus& status, int animate, uint32_t time) override;
  CMapStatus GetMapStatus() override;
  CMapStatus GetDrawStatus() override;
  void SetStatusLimits(const StatusLimits& limits) override;
  StatusLimits GetStatusLimits() override;
  void MoveMap(int64_t from, int64_t to, uint32_t speed, uint32_t duration, int allControls) override;
  float GetZoomLevelForBound(int64_t p1, int64_t p2) override;
  float GetZoomLevelForBoundF(int64_t p1, int64_t p2) override;
  float GetZoomLevelForSize(int64_t p1, int64_t p2, int width, int height) override;
  void ShowSatellite(int on, int64_t parameter) override;
  void ShowTraffic(int on) override;
  void ShowHeatMap(int on, int kind, int64_t parameter) override;
  int SendVisibleBound(const CVBundle& bundle) override;
  void SetClientFlag(int flag) override { m_nClientFlag = flag; }
  int GetClientFlag() override { return m_nClientFlag; }
  void ShowLayer(int64_t layer, int show) override;
  int IsLayerShown(int64_t layer) override;
  void SetLayerHitTestable(int64_t layer, int value) override;
  void UpdateLayer(int64_t layer) override;
  void UpdateAllLayers() override;
  int64_t AddLayer(void* context, uint32_t flags, uint32_t interval, const CVString& name) override;
  int SwapLayers(int64_t a, int64_t b) override;
  int RemoveLayer(int64_t layer) override;
  void ClearLayerData(int64_t layer) override;
  int GetLayerIndex(int64_t layer) override;
  int64_t GetLayerByName(const CVString& name) override;
  int GetLayerIndexByName(const CVString& name) override;
  int HitTest(int64_t layer, const int* point, CVBundle& out, int distance) override;
  int OnMouseEvent(uint32_t type, uint32_t lparam, uint32_t wparam) override;
  void SendLayerEvent(int64_t layer, int a, int b, int c) override;
  int SetCameraMode(int mode) override;
  int ScreenToGeo(int64_t point, double* out) override;
  int GeoToScreen(int64_t point, int64_t* out) override;
  int GeoToScreenF(float* out, double x, double y) override;
  int RequestSnapshot(const CVString& name, const CVBundle* bundle) override;
  int ShowPredictedTraffic(int week, int hour) override;
  int OfflineAdd(int id) override;
  int OfflineGetSetting(int value) override;
  int OfflineStart(int id, int withParameter, int parameter) override;
  int OfflineStop(int id, int withParameter, int parameter) override;
  int OfflineUpdate(int id, int flag) override;
  int OfflineRemove(int id, int all) override;
  int GetOfflineDownloadList(CVBundle& out) override;
  int GetOfflineCityInfo(int id, CVBundle& out) override;
  int OfflineImportRecords(int a, int b) override;
  int GetOfflineHotCities(CVBundle& out) override;
  int GetOfflineCityList(const CVString* key, CVBundle& out) override;
  int OfflineCityCommand(int id) override;
  int ClearDataCache(int kind) override;
  int CloseDataStores() override;
  int ReopenDataStores() override;
  int GetDataCacheSize(int kind) override;
  int SetDrawMode(int mode) override;
  int GetDrawMode() override { return m_nDrawMode; }
  int QueryCity(CVBundle& bundle) override;
  void ReleaseLayerGLBuffers(int64_t layer) override;
  int AddGroundData(CVBundle& bundle) override;
  int UpdateGroundData(CVBundle& bundle) override;
  int RemoveGroundData(CVBundle& bundle) override;
  int IsRunning() override { return m_animation.IsRunning(); }
  void SetLayerUpdateType(int64_t layer, uint32_t flags, uint32_t interval) override;
  int ClearAllDataCaches() override;
  void StopAnimation() override { m_animation.Stop(); }
  void SendUsageReport() override;
  CMapCamera* GetCamera() override { return &m_camera; }
  IVMapbaseInterface* CreateMapControl() override;
  int PostMapMessage(uint32_t id, uint32_t wparam, uint32_t lparam) override;
  unsigned char* GetSnapshotPixels() override { return m_pSnapshot; }
  void ClearUserHeatMap() override;
  void SetMapMode(int mode) override;
  void BeginScreenSpace() override { m_camera.BeginScreenSpace(); }
  void EndScreenSpace() override { glPopMatrix(); }
  int Update(void* sender, unsigned int msgId, unsigned int wparam, unsigned int lparam) override;

  // Applies the current status to the camera and the draw status.
  void ApplyCurrentStatus();
  // Data thread: the camera of the draw status of its current cycle.
  // None until the data thread has taken its first copy.
  CMapCamera* GetDataCamera() override { return m_bThreadCamera ? &m_threadCamera : nullptr; }
  CBaseLayer* GetBaseLayer() const { return m_pBaseLayer; }
  CBaseLayer* GetPoiLayer() const { return m_pPoiLayer; }
  int IsPaused() const { return m_nPaused.load(); }
  int IsInitialised() const { return m_nInitialised.load(); }
  uint32_t GetDataPending() const { return m_nDataPending.load(); }
  int GetDrawRequestState() { return m_drawRequest.GetState(); }
  // The layers in draw order (layer, pass), for checks.
  std::vector<DrawElement> GetDrawList();

  static IVMapDataengineInterface* SharedDataEngine();
  static IVStyleInterface* SharedStyleEngine();
  static int SharedEngineReady();
  static bool DataThreadExists();
  static int ControlCount();

  uint32_t GetRoadTexture(int which) override;
  // The road and background textures still missing, made from the style's
  // pictures padded to powers of two; the style engine's for the frames.
  void LoadRoadTextures(IVStyleInterface* style);

  // Made by GetFirstInstance and CreateMapControl; ended by Release.
  CVMapControl();
  ~CVMapControl() override;

 private:
  static void* MapDataThreadProc(void* arg);
  // False (and message 4000/0) when no pixel buffer could be had.
  bool CaptureSnapshot();
  void LockAll();
  void UnlockAll();
  int PostDrawStart(uint32_t lparam);
  int DrawStart(uint32_t wparam, uint32_t lparam);
  bool FindLayer(CBaseLayer* layer) const;
  CBaseLayer* ResolveLayer(int64_t handle) const;
  void Mark(CBaseLayer* layer);
  void ReleaseGLNow();
  int OfflineCommand(int number, void* in, void* out);

  uint32_t m_nRoadTextures[kRoadTextureCount] = {};
  CMapStatus m_current;
  CMapStatus m_drawStatus;
  std::mutex m_statusLock;  // draw status and the data camera: Apply writes, the data thread copies
  CMapCamera m_dataCamera;    // written with the draw status
  CMapCamera m_threadCamera;  // the data thread's copy, taken with its status
  bool m_bThreadCamera = false;  // data thread only
  CBaseLayer* m_pBaseLayer = nullptr;
  CBaseLayer* m_pPoiLayer = nullptr;
  CBaseLayer* m_pTrafficLayer = nullptr;
  CBaseLayer* m_pTrafficEventLayer = nullptr;
  CBaseLayer* m_pHeatMapLayer = nullptr;
  std::vector<CBaseLayer*> m_layers;
  _kestu_vi::CVMutex m_drawLock;
  _kestu_vi::CVMutex m_dataLock;
  _kestu_vi::CVMutex m_listLock;
  std::atomic<int> m_nPaused{1};
  std::atomic<uint32_t> m_nDataPending{1};
  std::atomic<uint32_t> m_nDrawPending{1};
  std::atomic<uint32_t> m_nStatusChanged{0};
  CVComRefCount m_ref;
  CMapAnimation m_animation;
  CVString m_strSnapshot;
  std::atomic<uint32_t> m_nLastActivity{0xFFFFFFFFu};
  std::atomic<uint32_t> m_nStopPosted{0};
  std::atomic<uint32_t> m_nFrameStart{0};
  std::atomic<uint32_t> m_nFrameEnd{0};
  std::vector<DrawElement> m_drawList;
  IVCommonMemCacheInterface* m_pMemCache = nullptr;
  _kestu_vi::CVHttpClient* m_pHttpClient = nullptr;
  IVHttpClientPoolInterface* m_pHttpPool = nullptr;
  std::atomic<int> m_nInitialised{0};
  unsigned char* m_pSnapshot = nullptr;
  int m_nClientFlag = 1;
  int m_nDrawMode = 1;
  int m_nMapMode = 1;
  _kestu_vi::CVMutex m_mapModeLock;
  std::atomic<uint32_t> m_nDrawingStarted{0};
  // 1 from a pause's 39/0 until the next 39/1 goes out; the lock keeps
  // each post and its mark in the order of the posts.
  std::atomic<uint32_t> m_nPauseStopPosted{0};
  std::mutex m_pauseStopLock;
  StatusLimits m_limits;
  _kestu_vi::CVMutex m_limitsLock;
  CMapCamera m_camera;
  int m_nFurther = 0;
  CBaseLayer* m_pUserHeatMapLayer = nullptr;
  _kestu_vi::CVThreadControl m_drawRequest;
  int m_nStyleReloaded = 0;
  int m_nHeatMapKind = 0;
  int m_snapshotRect[4] = {};
  _kestu_vi::CVMutex m_snapshotLock;
  std::atomic<int> m_nReleasePending{0};
};

// Registry factory of "kestu_map_vmap_control": the first control.
unsigned int CreateVMapControl(const CVString& name, void** out);

}  // namespace _kestu_framework
