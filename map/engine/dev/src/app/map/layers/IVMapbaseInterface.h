// The map control's interface, its virtual operations in their fixed order
// (unnamed slots keep their places). Layer handles are layer pointers in
// 64-bit values, -1 meaning all layers; points travel packed (x low, y high).
#pragma once

#include <cstdint>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/geom/VMapStatus.h"

namespace _kestu_framework {

using _kestu_vi::CVBundle;
class CMapCamera;

#define KESTU_MAP_VMAP_INSTANCE "kestu_map_vmap_0"
#define KESTU_MAP_VMAP_CONTROL "kestu_map_vmap_control"

// A call reaches its operation by place in the virtual table, so adding, removing or moving one
// shifts those after it, and callers and implementations then have to be rebuilt together.
// Operations with a body here may be left alone by an implementation; the pure ones must be
// overridden before a control can be created.
class IVMapbaseInterface : public IVInterface {
 public:
  virtual int Init(const CVBundle& bundle) = 0;
  virtual int Draw() = 0;
  virtual void OnPause() = 0;
  virtual int OnResume() = 0;
  virtual int OnBackground() = 0;
  virtual void OnForeground() = 0;
  virtual void ReleaseGLResources() = 0;
  virtual int GetControlType() = 0;
  // The status is a non-const reference, so an implementation may write into the caller's object;
  // pass a copy if the original must stay as it is.
  virtual void SetMapStatus(CMapStatus& status, int animate, uint32_t time) = 0;
  virtual CMapStatus GetMapStatus() = 0;
  virtual CMapStatus GetDrawStatus() = 0;
  virtual void SetStatusLimits(const StatusLimits& limits) = 0;
  virtual StatusLimits GetStatusLimits() = 0;
  // Packing example: x 3 and y 5 travel as 5 * 2^32 + 3 = 21474836483. A negative x has to be cut
  // to its low 32 bits first, otherwise its sign bits overwrite y.
  virtual void MoveMap(int64_t from, int64_t to, uint32_t speed, uint32_t duration, int allControls) = 0;
  virtual float GetZoomLevelForBound(int64_t p1, int64_t p2) = 0;
  virtual float GetZoomLevelForBoundF(int64_t p1, int64_t p2) = 0;
  virtual float GetZoomLevelForSize(int64_t p1, int64_t p2, int width, int height) = 0;
  virtual void ShowSatellite(int on, int64_t parameter) = 0;
  virtual void Reserved0() {}
  virtual void ShowTraffic(int on) = 0;
  virtual void ShowHeatMap(int on, int kind, int64_t parameter) = 0;
  virtual int SendVisibleBound(const CVBundle& bundle) = 0;
  virtual void SetClientFlag(int flag) = 0;
  virtual int GetClientFlag() = 0;
  virtual void ShowLayer(int64_t layer, int show) = 0;
  virtual int IsLayerShown(int64_t layer) = 0;
  virtual void SetLayerHitTestable(int64_t layer, int value) = 0;
  virtual void UpdateLayer(int64_t layer) = 0;
  virtual void UpdateAllLayers() = 0;
  // The returned handle is the layer's pointer value, so it must not be used any more once
  // RemoveLayer has taken the layer away.
  virtual int64_t AddLayer(void* context, uint32_t flags, uint32_t interval, const CVString& name) = 0;
  virtual int SwapLayers(int64_t a, int64_t b) = 0;
  virtual int Reserved1() { return 0; }
  virtual int RemoveLayer(int64_t layer) = 0;
  virtual void ClearLayerData(int64_t layer) = 0;
  virtual int GetLayerIndex(int64_t layer) = 0;
  virtual int64_t GetLayerByName(const CVString& name) = 0;
  virtual int GetLayerIndexByName(const CVString& name) = 0;
  virtual IVMapbaseInterface* GetControl() { return this; }
  virtual int Reserved2() { return -1; }
  // The point comes through an int pointer here, not packed into 64 bits as in ScreenToGeo.
  virtual int HitTest(int64_t layer, const int* point, CVBundle& out, int distance) = 0;
  // lparam comes before wparam here, while PostMapMessage takes wparam first; both are uint32_t,
  // so the compiler accepts them swapped.
  virtual int OnMouseEvent(uint32_t type, uint32_t lparam, uint32_t wparam) = 0;
  virtual void SendLayerEvent(int64_t layer, int a, int b, int c) = 0;
  virtual int SetCameraMode(int mode) = 0;
  virtual int ScreenToGeo(int64_t point, double* out) = 0;
  virtual int GeoToScreen(int64_t point, int64_t* out) = 0;
  virtual int GeoToScreenF(float* out, double x, double y) = 0;
  virtual int RequestSnapshot(const CVString& name, const CVBundle* bundle) = 0;
  virtual IVMapbaseInterface* GetControl2() { return this; }
  // Week and hour are the pair that IVTrafficHistory::SetHistoryTime takes, where 0 and 0 mean
  // live traffic.
  virtual int ShowPredictedTraffic(int week, int hour) = 0;
  virtual int OfflineAdd(int id) = 0;
  virtual int OfflineGetSetting(int value) = 0;
  virtual int OfflineStart(int id, int withParameter, int parameter) = 0;
  virtual int OfflineStop(int id, int withParameter, int parameter) = 0;
  virtual int OfflineUpdate(int id, int flag) = 0;
  virtual int OfflineRemove(int id, int all) = 0;
  virtual int GetOfflineDownloadList(CVBundle& out) = 0;
  virtual int GetOfflineCityInfo(int id, CVBundle& out) = 0;
  virtual int OfflineImportRecords(int a, int b) = 0;
  virtual int GetOfflineHotCities(CVBundle& out) = 0;
  virtual int GetOfflineCityList(const CVString* key, CVBundle& out) = 0;
  virtual int OfflineCityCommand(int id) = 0;
  virtual int ClearDataCache(int kind) = 0;
  virtual int CloseDataStores() = 0;
  virtual int ReopenDataStores() = 0;
  virtual int GetDataCacheSize(int kind) = 0;
  virtual int SetDrawMode(int mode) = 0;
  virtual int GetDrawMode() = 0;
  virtual int QueryCity(CVBundle& bundle) = 0;
  virtual void ReleaseLayerGLBuffers(int64_t layer) = 0;
  // The three ground data calls have no layer argument: the bundle's "groundaddr" handle names the
  // layer, so it has to be in the bundle beforehand.
  virtual int AddGroundData(CVBundle& bundle) = 0;
  virtual int UpdateGroundData(CVBundle& bundle) = 0;
  virtual int RemoveGroundData(CVBundle& bundle) = 0;
  virtual int IsRunning() = 0;
  virtual void SetLayerUpdateType(int64_t layer, uint32_t flags, uint32_t interval) = 0;
  virtual int ClearAllDataCaches() = 0;
  virtual void StopAnimation() = 0;
  // An implementation that overrides only SetCameraMode still reports 1 here, whatever mode was
  // set.
  virtual int GetCameraMode() { return 1; }
  virtual int Reserved3() { return 0; }
  virtual int Reserved4() { return 0; }
  virtual int Reserved5() { return 0; }
  virtual int Reserved6() { return 0; }
  virtual void Reserved7() {}
  virtual int Reserved8() { return 0; }
  virtual int Reserved9() { return 0; }
  virtual int Reserved10() { return 0; }
  virtual CVBundle Reserved11() { return CVBundle(); }
  virtual void Reserved12() {}
  virtual void SendUsageReport() = 0;
  // The camera belongs to the thread with the GL context; work on the data thread asks
  // GetDataCamera instead and has to check for null.
  virtual CMapCamera* GetCamera() = 0;
  // The data thread's copy of the camera, taken with the status of its
  // current cycle; none where the control keeps no such copy.
  virtual CMapCamera* GetDataCamera() { return nullptr; }
  // The control's texture of a road or background picture (one set for
  // every layer, made at the start of the control's frames); 0 when it has
  // none (yet).
  enum RoadTexture { kBackgroundGrid = 0, kRoad, kRoadHalo, kRoadHat, kRoadHaloHat, kRoadTextureCount };
  // Valid values of which run from kBackgroundGrid (0) to kRoadHaloHat (4); kRoadTextureCount (5)
  // is the number of pictures, not one of them. GL never hands out 0 as a texture name, so 0 can
  // stand for no texture, and a caller that gets it can ask again in a later frame.
  virtual uint32_t GetRoadTexture(int which) { return 0; }
  virtual IVMapbaseInterface* CreateMapControl() = 0;
  virtual int PostMapMessage(uint32_t id, uint32_t wparam, uint32_t lparam) = 0;
  virtual unsigned char* GetSnapshotPixels() = 0;
  virtual void ClearUserHeatMap() = 0;
  virtual void SetMapMode(int mode) = 0;
  virtual void BeginScreenSpace() = 0;
  virtual void EndScreenSpace() = 0;
};

}  // namespace _kestu_framework
