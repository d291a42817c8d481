/*
 * Runs a map control: it owns the layers and their draw order, turns a requested map status into
 * camera matrices, and draws frames while one data thread, shared by the controls, prepares layer
 * data. A status set through SetMapStatus, MoveMap or an animation lands in m_current; Draw
 * publishes it as m_drawStatus with a matching camera, and the data thread works from copies of
 * both. PostMapMessage is the gate for draw start, stop and frame marks. The data engine, style
 * engine, control list and thread are process-wide, so a control must run Init and then OnResume
 * before its layers are fed. Lock order is the control list's lock, then data, draw and layer
 * list.
 */
#include "map/engine/dev/src/app/map/control/VMapControl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VTime.h"
#include "map/engine/dev/src/app/map/control/VStyle.h"
#include "map/engine/dev/src/app/map/data/config/VDCDirectory.h"
#include "map/engine/dev/src/app/map/data/config/VDCUserdat.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/engine/dev/src/app/map/layers/GLUtils.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"
#include "map/engine/dev/src/vi/com/http/VHttpClientPool.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"
#include "platform/foundation/settings.h"

namespace _kestu_framework {

using _kestu_vi::CVMutexLock;
using _kestu_vi::CVThreadControlMan;

namespace {

// The constructor attaches the control as observer of this id, and Update ignores other ids.
constexpr unsigned int kMsgNewData = 65289;
constexpr unsigned int kMsgLayerClean = 999;
// Serves as "no activity recorded" in m_nLastActivity and as "nothing hit yet" in HitTest, where a
// real distance is expected to be smaller.
constexpr uint32_t kNever = 0xFFFFFFFFu;
constexpr int kDataThreadId = 300;

// Shared by every control; made once, never destroyed (the data thread may
// outlive static destruction order otherwise).
struct Shared {
  // Set by GetFirstInstance and cleared by that control's destructor. While it is set, the shared
  // engines outlive the other controls.
  CVMapControl* first = nullptr;
  // Holds the controls that got through Init, as plain pointers without a reference; the
  // destructor takes its own entry out.
  std::vector<CVMapControl*> controls;
  // Guards the control list. The data thread holds it for a whole pass over the controls, so a
  // control cannot leave the list while its layers are being prepared.
  _kestu_vi::CVMutex listLock;
  IVMapDataengineInterface* dataEngine = nullptr;
  // The data engine's Init answer. Zero makes the next control's Init try again; a non-zero value
  // is handed to later controls without a second start.
  int engineReady = 0;
  IVStyleInterface* style = nullptr;
  _kestu_vi::CVThread dataThread;
  // The data thread loops while this is 1. The destructor sets it to 0 to end the thread and back
  // to 1 after the join.
  std::atomic<int> runFlag{1};
};

// The function-local static makes the first call build the object exactly once, even when two
// threads arrive together.
Shared& G() {
  static Shared* s = new Shared();
  return *s;
}

// By IVMapbaseInterface::RoadTexture, and the order they are made in.
const char* const kRoadTextureNames[IVMapbaseInterface::kRoadTextureCount] = {
    "background_grid.png", "road.png", "roadhalo.png", "roadhat.png", "roadhalohat.png"};
// Values are indices into kRoadTextureNames, so the textures are made as background_grid, roadhat,
// road, roadhalo, roadhalohat, while m_nRoadTextures stays indexed by the enum.
const int kRoadTextureOrder[IVMapbaseInterface::kRoadTextureCount] = {0, 3, 1, 2, 4};

// Compares tick counts across the 32-bit wrap: a = 5 and b = 0xFFFFFFF0 differ by 21, so a is
// later although it is the smaller number. Equal ticks give false. The answer holds while the two
// lie less than 2^31 ticks apart.
bool Later(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

}  // namespace

// The first string is the name AddLayer accepts and gives to the layer; the other two are the
// registry's instance and interface names. AddLayer's draw-order rules compare the first string
// literally, so a renamed entry must be changed there too.
const CVMapControl::LayerKind CVMapControl::kLayerKinds[CVMapControl::kLayerKindCount] = {
    {"map", "kestu_map_vbaselayer_0", "kestu_map_vbaselayer_control"},
    {"mappoi", "kestu_map_vbasepoilayer_0", "kestu_map_vbasepoilayer_control"},
    {"its", "kestu_map_vtrafficlayer_0", "kestu_map_vtrafficlayer_control"},
    {"itsevent", "kestu_map_vtrafficeventlayer_0", "kestu_map_vtrafficeventlayer_control"},
    {"heatmap", "kestu_map_vheatmaplayer_0", "kestu_map_vheatmaplayer_control"},
    {"ground", "kestu_map_vgroundlayer_0", "kestu_map_vgroundlayer_control"},
    {"tile", "kestu_map_vsdkheatmaplayer_0", "kestu_map_vsdkheatmaplayer_control"},
};

// ---- creation and life cycle ----

CVMapControl::CVMapControl() {
  m_animation.SetMapControl(this);
  FillDefaultStatusLimits(m_limits);
  m_drawRequest.Init(1000);
  m_drawRequest.SetRunning(0);
  _kestu_vi::CVMsg::AttachMsgObserver(kMsgNewData, this);
  // An earlier last control may have left the flag at 0; without this a newly started data thread
  // would leave its loop at once.
  G().runFlag.store(1);
}

// Makes the first control on demand and remembers it without taking a reference here;
// CreateVMapControl takes one for its caller through QueryInterface. The result of CreateEngines
// is not checked, so the control may exist without engines, and other methods test the engine
// pointers for null.
CVMapControl* CVMapControl::GetFirstInstance() {
  Shared& g = G();
  if (!g.first) {
    g.first = VNEW(CVMapControl);
    if (g.first) CreateEngines(g.first);
  }
  return g.first;
}

// Creates whichever shared engine is missing. It answers 0 when it made at least one and
// VI_E_NOINTERFACE when both were there already, so a non-zero result does not by itself mean
// failure.
unsigned int CVMapControl::CreateEngines(CVMapControl* control) {
  Shared& g = G();
  bool made = false;
  // Undoes a failed creation: the control's layer pointers and the data engine are dropped, also
  // when it was the style engine that failed, so the next call begins with the data engine again.
  auto fail = [&](unsigned int rc) {
    if (control) {
      control->m_pBaseLayer = control->m_pPoiLayer = control->m_pTrafficLayer = nullptr;
      control->m_pTrafficEventLayer = control->m_pHeatMapLayer = nullptr;
    }
    if (g.dataEngine) g.dataEngine->Release();
    g.dataEngine = nullptr;
    return rc;
  };
  if (!g.dataEngine) {
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAPDATA_INSTANCE), CreateMapDataEngineInstance);
    void* p = nullptr;
    unsigned int rc = _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAPDATA_INSTANCE),
                                                              CVString(KESTU_MAPDATA_ENGINE), &p);
    if (rc != 0) return fail(rc);
    g.dataEngine = static_cast<IVMapDataengineInterface*>(p);
    made = true;
  }
  if (!g.style) {
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_STYLE_INSTANCE), CreateStyleEngineInstance);
    void* p = nullptr;
    unsigned int rc = _kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_STYLE_INSTANCE),
                                                              CVString(KESTU_MAP_STYLE_ENGINE), &p);
    if (rc != 0) return fail(rc);
    g.style = static_cast<IVStyleInterface*>(p);
    made = true;
  }
  // Runs on every successful pass, also when the style engine existed before this call.
  g.style->SetOption(1);
  return made ? 0 : VI_E_NOINTERFACE;
}

// Makes a further control beside the first one. The caller gets it with a reference taken and
// gives it back through Release.
IVMapbaseInterface* CVMapControl::CreateMapControl() {
  auto* c = VNEW(CVMapControl);
  if (!c) return nullptr;
  c->m_nFurther = 1;
  c->AddRef();
  CreateEngines(c);
  return c;
}

// On a wrong name or a null out nothing is written and no reference is taken; on success the
// caller owes one Release.
unsigned int CVMapControl::QueryInterface(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_VMAP_CONTROL)) return VI_E_NOINTERFACE;
  AddRef();
  *out = static_cast<IVMapbaseInterface*>(this);
  return 0;
}

int CVMapControl::AddRef() { return m_ref.Increment(); }

int CVMapControl::Release() {
  // The object deletes itself when the count reaches zero, so no member may be touched after
  // VDELETE.
  int n = m_ref.Decrement();
  if (n > 0) return n;
  VDELETE(this);
  return 0;
}

CVMapControl::~CVMapControl() {
  Shared& g = G();
  // Detaching comes first, so that new-data messages stop being delivered to a control that is
  // being taken apart.
  _kestu_vi::CVMsg::DetachMsgObserverId(kMsgNewData, this);
  bool last = false;
  // The data thread is paused at its checkpoint, which lies outside the list lock, so the list can
  // be changed promptly instead of competing with its passes.
  CVThreadControlMan::GetInstance()->Pause(kDataThreadId);
  g.listLock.Lock();
  auto it = std::find(g.controls.begin(), g.controls.end(), this);
  if (it != g.controls.end()) g.controls.erase(it);
  if (g.first == this) g.first = nullptr;
  // The list may be empty also because this control did not get through Init; it then counts as
  // the last one too.
  if (g.controls.empty()) {
    g.runFlag.store(0);
    last = true;
  }
  g.listLock.Unlock();
  // Resume has to come after the list lock is free and before Join: the thread must pass its
  // checkpoint, see runFlag at 0 and be able to finish a pass. Joining with the lock held or the
  // thread paused would wait forever.
  CVThreadControlMan::GetInstance()->Resume(kDataThreadId, 0);
  if (last && g.dataThread.GetHandle()) {
    g.dataThread.Join();  // the thread has left its loop
    g.dataThread.Close();
    g.runFlag.store(1);
  }
  // The layers are released under all three locks of the control, after its list entry is gone, so
  // the data thread no longer reaches them through the list.
  LockAll();
  for (CBaseLayer* l : m_layers) l->Release();
  m_layers.clear();
  m_drawList.clear();
  m_pBaseLayer = m_pPoiLayer = m_pTrafficLayer = m_pTrafficEventLayer = m_pHeatMapLayer = nullptr;
  m_pUserHeatMapLayer = nullptr;
  // The engines go with the last listed control, but not while the first instance still exists,
  // since that control may yet run Init. Clearing engineReady makes a later Init start the new
  // engine.
  if (last && !g.first) {
    if (g.dataEngine) g.dataEngine->Release();
    g.dataEngine = nullptr;
    g.engineReady = 0;
    if (g.style) g.style->Release();
    g.style = nullptr;
  }
  UnlockAll();
  m_drawRequest.Close();
  if (m_pMemCache) m_pMemCache->Release();
  // The client belongs to the pool and must be handed back before the pool itself is released.
  if (m_pHttpPool) {
    if (m_pHttpClient) m_pHttpPool->ReleaseClient(m_pHttpClient);
    m_pHttpPool->Release();
  }
  if (m_pSnapshot) _kestu_vi::CVMem::Deallocate(m_pSnapshot);
}

// The fixed order of the control's locks. Code that needs two of them keeps it, as HitTest does
// with draw then list; taking them the other way round could deadlock against the data thread or
// Draw.
void CVMapControl::LockAll() {
  m_dataLock.Lock();
  m_drawLock.Lock();
  m_listLock.Lock();
}

void CVMapControl::UnlockAll() {
  m_listLock.Unlock();
  m_drawLock.Unlock();
  m_dataLock.Unlock();
}

// Starts the shared data engine if that has not succeeded yet, loads the styles, then makes this
// control's HTTP pool and memory cache and enters it in the control list. The return value is the
// data engine's start result, or 0 when the styles fail to load. Missing path strings become empty
// ones and a missing "viewsize" becomes 0 by 0.
int CVMapControl::Init(const CVBundle& b) {
  Shared& g = G();
  auto text = [&](const char* key) {
    const CVString* s = b.GetString(CVString(key));
    return s ? *s : CVString();
  };
  CVString cfg = text("cfgdataroot"), vmp = text("vmpdataroot"), tmp = text("tmpdataroot"),
           past = text("tmpdatapast"), import = text("importroot"), style = text("stylerespath");
  tagVDEViewSize size{0, 0};
  if (const CVBundle* v = b.GetBundle(CVString("viewsize"))) {
    size.width = v->GetInt(CVString("cx"));
    size.height = v->GetInt(CVString("cy"));
  }
  int ndpi = b.GetInt(CVString("ndpi"));
  double fdpi = b.GetDouble(CVString("fdpi"));
  int mapMax = b.GetInt(CVString("maptmpmax")), domMax = b.GetInt(CVString("domtmpmax")),
      itsMax = b.GetInt(CVString("itstmpmax")), ssgMax = b.GetInt(CVString("ssgtmpmax"));
  int result = 0;
  bool ranInit = false;
  // The process-wide start runs while engineReady is 0; a later control skips to the stored result
  // and leaves the engine's paths and cache limits as the first one set them.
  if (g.dataEngine && g.engineReady == 0) {
    result = g.dataEngine->Init(cfg, style, vmp, tmp, past, import, size, ndpi > 180 ? 2 : 1, mapMax, domMax,
                                itsMax, ssgMax);
    ranInit = true;
  } else if (g.dataEngine) {
    result = g.engineReady;
  }
  if (ranInit && result && g.style) {
    // The scale is static, thus shared by all controls, and uses two divisors: fdpi 330 gives 1.0,
    // and fdpi 165 gives 165 / 275 = 0.6.
    CMapCamera::SetScreenScale(static_cast<float>(fdpi > 180 ? fdpi / 330 : fdpi / 275));
    // The order matters in failure: each step runs only if the one before succeeded. On failure
    // the style engine is unloaded and the method leaves before engineReady is set and before the
    // control is listed, so another Init starts over and the data thread does not see this
    // control.
    if (!g.style->Init(style, CVString("ResPack.rs")) || !g.style->LoadOverlayStyles() ||
        !g.style->LoadStyle(style, ndpi, 0, 1.0f)) {
      g.style->Unload();
      g.style->ClearStyleCache();
      return 0;
    }
    unsigned char* data = nullptr;
    uint32_t n = 0;
    if (g.style->GetEmptySatelliteImage(&data, &n)) {
      CKVDCImageArg arg{data, static_cast<int32_t>(n)};
      if (g.dataEngine->Command(111, &arg, nullptr) != 1) _kestu_vi::CVMem::Deallocate(data);  // kept when taken
    }
    if (g.style->GetEmptyHeatMapImage(&data, &n)) {
      CKVDCImageArg arg{data, static_cast<int32_t>(n)};
      if (g.dataEngine->Command(115, &arg, nullptr) != 1) _kestu_vi::CVMem::Deallocate(data);  // kept when taken
    }
  }
  // Stored after the styles are loaded, so a non-zero value tells later controls that the shared
  // start is complete.
  g.engineReady = result;
  if (!m_pHttpPool) {
    _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
    void* p = nullptr;
    if (_kestu_vi::CVComRegistry::CreateInstance(CVString("kestu_base_httpclientpool_0"),
                                                 CVString("kestu_base_httpclientpool_control"), &p) == 0) {
      m_pHttpPool = static_cast<IVHttpClientPoolInterface*>(p);
      m_pHttpClient = m_pHttpPool->GetClient();
      if (m_pHttpClient) m_pHttpClient->SetTimeOut(10000);
    }
  }
  if (!m_pMemCache) {
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_COMMONMEMCACHE_INSTANCE), CreateCommonMemCacheInstance);
    void* p = nullptr;
    if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_COMMONMEMCACHE_INSTANCE),
                                                 CVString(KESTU_COMMONMEMCACHE_INTERFACE), &p) == 0)
      m_pMemCache = static_cast<IVCommonMemCacheInterface*>(p);
  }
  // The data thread skips a control while this is 0, so it is set just before the control enters
  // the list.
  m_nInitialised.store(1);
  CVThreadControlMan::GetInstance()->Pause(kDataThreadId);
  g.listLock.Lock();
  // The search keeps a repeated Init from listing the control twice. The destructor erases one
  // entry, so a second one would leave the data thread with a pointer to a dead object.
  if (std::find(g.controls.begin(), g.controls.end(), this) == g.controls.end()) g.controls.push_back(this);
  g.listLock.Unlock();
  CVThreadControlMan::GetInstance()->Resume(kDataThreadId, 0);
  return result;
}

void CVMapControl::OnPause() {
  // The stop is posted on the first of several pauses; repeated calls just reset the activity
  // time.
  if (!m_nPaused.load()) {
    m_nPaused.store(1);
    m_animation.Stop();
    // Posting the stop and noting it are one step against PostDrawStart, which posts a start and
    // clears the note under the same lock. Otherwise the flag could end up contradicting the
    // message that went out last.
    std::lock_guard<std::mutex> g(m_pauseStopLock);
    if (PostMapMessage(39, 0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)))) {
      m_nDrawingStarted.store(0);
      m_nPauseStopPosted.store(1);
    }
  }
  // Has to follow the post, because PostMapMessage stores the current tick as the last activity.
  m_nLastActivity.store(kNever);
}

int CVMapControl::OnResume() {
  Shared& g = G();
  // Cleared before the start request below, since DrawStart passes over the noted stop as long as
  // the control is paused.
  m_nPaused.store(0);
  m_nLastActivity.store(VTime_GetTickCount());
  // The shared thread is made on the first resume of any control, not in Init. The handle test
  // keeps further resumes from starting a second one.
  if (!g.dataThread.GetHandle()) {
    g.runFlag.store(1);
    g.dataThread.CreateThread(&CVMapControl::MapDataThreadProc, nullptr);
  }
  int r = PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)));
  if (r) m_nDrawingStarted.store(1);
  m_nDataPending.store(1);
  m_nDrawPending.store(1);
  return r;
}

int CVMapControl::OnBackground() {
  Shared& g = G();
  // A user data record whose local d is 1 keeps the threads running in the background and gives
  // the answer 1. Without such a record, or without an engine, the thread group 1 is paused and
  // that call's result returned.
  if (g.dataEngine) {
    CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&> list;
    if (g.dataEngine->Command(200, nullptr, &list) == 1)
      for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].m_local.d == 1) return 1;
  }
  return CVThreadControlMan::GetInstance()->Pause(1);
}

void CVMapControl::OnForeground() {
  // Code 4 goes straight to PostDrawStart without looking at frame times or the request state, so
  // the start message is posted in any case.
  PostMapMessage(39, 4, 0);
  CVThreadControlMan::GetInstance()->Resume(1, 0);
}

// Gives up the textures and buffers that belong to the GL context, so it must run where this
// control's context is current. Draw calls it when m_nReleasePending is set; road textures whose
// name is 0 are then made again by LoadRoadTextures. The base and heat map layers also lose their
// data.
void CVMapControl::ReleaseGLNow() {
  LockAll();
  for (uint32_t& t : m_nRoadTextures) DeleteTexture(&t);
  for (CBaseLayer* l : m_layers) {
    if (l == m_pBaseLayer || l == m_pHeatMapLayer) l->ClearData();
    if (l == m_pUserHeatMapLayer) {
      // Update sets this flag when a new style set is applied. It spares the user heat map's tiles
      // for one release and is used up by that; a later release clears them.
      if (m_nStyleReloaded)
        m_nStyleReloaded = 0;
      else if (auto* tiles = dynamic_cast<IVTileClearing*>(l))
        tiles->ClearTiles();
      continue;
    }
    l->ReleaseGLBuffers();
    l->ResetGLBuffers();
    l->MarkForUpdate();
  }
  UnlockAll();
}

void CVMapControl::ReleaseGLResources() { ReleaseGLNow(); }

// ---- frames ----

uint32_t CVMapControl::GetRoadTexture(int which) {
  return which >= 0 && which < kRoadTextureCount ? m_nRoadTextures[which] : 0;
}

// Runs in every frame but works only on slots that are still 0, so an image the style engine could
// not deliver is asked for again at the next frame. The image is released on both paths, after its
// pixels were handed to the texture.
void CVMapControl::LoadRoadTextures(IVStyleInterface* style) {
  if (!style) return;
  for (int i : kRoadTextureOrder) {
    if (m_nRoadTextures[i]) continue;
    tagImageRes image;
    image.m_strName = kRoadTextureNames[i];
    if (!style->GetImageRes(&image) || !image.m_pPixels) {
      ReleaseImageRes(&image);
      continue;
    }
    GLuint name = 0;
    CreateTexturePadded(&name, static_cast<int>(image.m_nTexWidth), static_cast<int>(image.m_nTexHeight),
                        static_cast<int>(image.m_nBitsPerPixel), image.m_pPixels);
    m_nRoadTextures[i] = name;
    ReleaseImageRes(&image);
  }
}

int CVMapControl::Draw() {
  // Marks the frame's start, and code 3 with 0 below marks its end. Between the two DrawStart sees
  // the start as the later tick and posts no further start message.
  PostMapMessage(39, 3, 1);
  // GL objects given up while another context was current are dropped
  // here, where this control's context is.
  if (m_nReleasePending.exchange(0)) ReleaseGLNow();
  LoadRoadTextures(G().style);
  m_drawLock.Lock();
  float scale = CMapCamera::GetScreenScale();
  if (scale > 0) glTranslatef(m_current.m_fXOffset / scale, m_current.m_fYOffset / scale, 0);
  // Must come before ApplyCurrentStatus: the animation writes its step for this frame into
  // m_current, which is then published. In the other order each frame would show the step before.
  m_animation.GetFrameStatus(m_current);
  ApplyCurrentStatus();
  CMapStatus local;
  {
    // The layers all draw from this one copy, taken under the lock the data thread uses to read
    // the same status.
    std::lock_guard<std::mutex> g(m_statusLock);
    local = m_drawStatus;
  }
  uint32_t any = 0;
  // The draw lock is enough to walk the list here, because methods that change it take all three
  // locks. A layer can appear more than once with different passes. The matrix is saved around
  // each element so one layer's transform does not reach the next.
  for (const DrawElement& e : m_drawList) {
    glPushMatrix();
    any |= static_cast<uint32_t>(e.m_pLayer->Draw(local, e.m_nPass));
    glPopMatrix();
  }
  if (!m_strSnapshot.IsEmpty() && CaptureSnapshot()) {
    m_drawLock.Unlock();
    return 1;  // the frame end is not posted for a snapshot frame
  }
  // Holds the layers' combined answers. The data thread reads it to decide whether a drawing is
  // still wanted or the view may be stopped.
  m_nDrawPending.store(any);
  m_drawLock.Unlock();
  int r = PostMapMessage(39, 3, 0);
  if (m_nPaused.load()) return 0;
  // In modes 1 and 4 the caller learns whether the draw request is still in state 1 or 4; in the
  // other modes an unpaused frame answers 1.
  if (m_nDrawMode == 1 || m_nDrawMode == 4) return r ? 1 : 0;
  return 1;
}

bool CVMapControl::CaptureSnapshot() {
  int rect[4];
  {
    // The rectangle is taken and zeroed in one step, so a later request without a bundle gets the
    // whole view and not the previous cut-out.
    CVMutexLock g(m_snapshotLock);
    std::memcpy(rect, m_snapshotRect, sizeof rect);
    std::memset(m_snapshotRect, 0, sizeof m_snapshotRect);
  }
  int vw = m_drawStatus.ViewWidth(), vh = m_drawStatus.ViewHeight();
  // A width or height of zero stands for the full view size.
  if (rect[2] == 0) rect[2] = vw;
  if (rect[3] == 0) rect[3] = vh;
  // The caller's rectangle is kept inside the frame buffer.
  GLint vp[4] = {0, 0, vw, vh};
  glGetIntegerv(GL_VIEWPORT, vp);
  int fw = vp[2] > 0 ? vp[2] : vw, fh = vp[3] > 0 ? vp[3] : vh;
  // The origin is clamped before the size, because the room left depends on it. In a frame 1080
  // wide, x = 900 with width 400 keeps x and cuts the width to 1080 - 900 = 180. A viewport
  // without a size falls back to the view's own.
  rect[0] = std::clamp(rect[0], 0, std::max(fw, 0));
  rect[1] = std::clamp(rect[1], 0, std::max(fh, 0));
  rect[2] = std::clamp(rect[2], 0, fw - rect[0]);
  rect[3] = std::clamp(rect[3], 0, fh - rect[1]);
  if (m_pSnapshot) _kestu_vi::CVMem::Deallocate(m_pSnapshot);
  m_pSnapshot = nullptr;
  // Four bytes per pixel, counted in 64 bits because Allocate takes a 32-bit size; an empty or
  // larger picture leaves the buffer null and is reported as failed.
  uint64_t bytes = static_cast<uint64_t>(rect[2]) * static_cast<uint64_t>(rect[3]) * 4;
  if (bytes > 0 && bytes <= 0xFFFFFFFFu)
    m_pSnapshot = static_cast<unsigned char*>(
        _kestu_vi::CVMem::Allocate(static_cast<unsigned int>(bytes), __FILE__, __LINE__));
  // Emptied before the result is known, so a failed capture is reported once and not tried again
  // at each frame.
  m_strSnapshot.Empty();
  if (!m_pSnapshot) {
    _kestu_vi::CVMsg::PostMessage(4000, 0, 0, this);
    return false;
  }
  glReadPixels(rect[0], rect[1], rect[2], rect[3], GL_RGBA, GL_UNSIGNED_BYTE, m_pSnapshot);
  // The last number tells observers how it went: 1 with pixels in m_pSnapshot, 0 without. The
  // control keeps the buffer until the next capture or its own end.
  _kestu_vi::CVMsg::PostMessage(4000, 0, 1, this);
  return true;
}

// ---- the draw-request state ----

int CVMapControl::PostDrawStart(uint32_t lparam) {
  std::lock_guard<std::mutex> g(m_pauseStopLock);
  int r = _kestu_vi::CVMsg::PostMessage(39, 1, lparam, this);
  if (r) m_nPauseStopPosted.store(0);
  return r;
}

int CVMapControl::DrawStart(uint32_t wparam, uint32_t lparam) {
  // For code 1 the caller's lparam travels with the start message; for 101, 103 and 1000 the code
  // itself does. So 39/103 reaches the view as 39/1 with lparam 103.
  uint32_t posted = wparam == 1 ? lparam : wparam;
  uint32_t now = VTime_GetTickCount();
  // A pause told the view to stop (39/0) and no start has gone out since:
  // once resumed, whatever the request state says, the view draws nothing
  // until a 39/1 reaches it after that stop.
  if (m_nPauseStopPosted.load() && !m_nPaused.load()) {
    m_drawRequest.SetRunning(0);
    return PostDrawStart(posted);
  }
  // A frame is being drawn, so nothing is posted and the request counts as met.
  if (Later(m_nFrameStart.load(), m_nFrameEnd.load())) {
    m_drawRequest.SetRunning(0);
    return 1;
  }
  // Outside states 1 and 4 the view has to be told to start, so the message is posted whatever the
  // frame times say.
  int state = m_drawRequest.GetState();
  if (state != 1 && state != 4) {
    m_drawRequest.SetRunning(0);
    return PostDrawStart(posted);
  }
  // The state claims that drawing goes on, yet no frame has ended for more than 1000 ticks, so a
  // start is posted anyway. Moving m_nFrameEnd to now spaces such repeats by another 1000 ticks.
  // The unsigned difference stays right across the tick wrap.
  if (now - m_nFrameEnd.load() > 1000) {
    m_nFrameEnd.store(now);
    m_drawRequest.SetRunning(0);
    return PostDrawStart(10000);
  }
  m_drawRequest.SetRunning(0);
  return 1;
}

// Handles the control's own messages: some are posted to the observers, others just change the
// draw-request state. Every call, even with an unknown code, counts as activity and so puts off
// the idle stop in the data thread. Unknown ids and codes give -1, so callers that test for
// success with a plain if should pass known ones.
int CVMapControl::PostMapMessage(uint32_t id, uint32_t wparam, uint32_t lparam) {
  uint32_t now = VTime_GetTickCount();
  m_nLastActivity.store(now);
  if (id == 39) {
    switch (wparam) {
      case 3:
        if (lparam == 1) {
          m_nFrameStart.store(now);
          return m_drawRequest.RequestPause();
        }
        if (lparam == 0) {
          m_nFrameEnd.store(now);
          int s = m_drawRequest.GetState();
          return s == 1 || s == 4 ? 1 : 0;
        }
        return -1;
      case 1:
      case 101:
      case 103:
      case 1000:
        return DrawStart(wparam, lparam);
      case 0:
        return _kestu_vi::CVMsg::PostMessage(39, 0, lparam, this);
      // A stop is refused with 0 while the request is in state 1 or 4. The data thread takes that
      // as not posted and tries again later.
      case 2: {
        int s = m_drawRequest.GetState();
        if (s == 1 || s == 4) return 0;
        return _kestu_vi::CVMsg::PostMessage(39, 2, lparam, this);
      }
      case 4:
        m_drawRequest.SetRunning(0);
        return PostDrawStart(lparam);
      case 100:
        return _kestu_vi::CVMsg::PostMessage(39, 100, lparam, this);
      case 102:
        m_drawRequest.SetRunning(0);
        return 1;
      default:
        return -1;
    }
  }
  // A layer's request to clean what it holds (the user heat map's tiles): to
  // the control's observers, the map view among them.
  if (id == kMsgLayerClean) return _kestu_vi::CVMsg::PostMessage(kMsgLayerClean, wparam, lparam, this);
  if (id == kMsgNewData && wparam == 11) {
    if (lparam) {
      if (m_pBaseLayer && m_pBaseLayer->IsShown()) m_pBaseLayer->MarkForUpdate();
      if (m_pPoiLayer && m_pPoiLayer->IsShown()) m_pPoiLayer->MarkForUpdate();
    }
    return 1;
  }
  return -1;
}

// ---- the data thread ----

void* CVMapControl::MapDataThreadProc(void*) {
  // Loops over the listed controls, lets the shown layers prepare data for the published status,
  // and asks for drawing to start or stop according to what they answer. One thread serves all
  // controls, so a slow layer in one of them delays the others.
  Shared& g = G();
  CMapStatus local;
  while (g.runFlag.load() == 1) {
    // The place where Pause holds the thread. No lock is held here, so the one who paused it can
    // take the list lock.
    CVThreadControlMan::GetInstance()->CheckPoint(kDataThreadId);
    // The flag may have dropped while the thread was held at the checkpoint; without this test it
    // would make one more pass during shutdown.
    if (g.runFlag.load() != 1) break;
    g.listLock.Lock();
    int idle = 0;
    for (CVMapControl* c : g.controls) {
      c->m_dataLock.Lock();
      // A paused control, or one whose Init has not finished, is passed over but still makes this
      // round count as idle.
      if (c->m_nPaused.load() || !g.dataEngine || !c->m_nInitialised.load()) {
        c->m_dataLock.Unlock();
        idle = 1;
        continue;
      }
      {
        // Status and camera are copied under one lock, so the layers compute with a pair that
        // belongs together while Draw goes on publishing new ones.
        std::lock_guard<std::mutex> s(c->m_statusLock);
        local = c->m_drawStatus;
        c->m_threadCamera = c->m_dataCamera;
        c->m_bThreadCamera = true;
      }
      uint32_t p = 0;
      // The answers are joined with OR, so p is non-zero as soon as one shown layer reports
      // something. The data lock is held throughout, which keeps LockAll callers from removing a
      // layer meanwhile.
      for (CBaseLayer* l : c->m_layers)
        if (l->IsShown()) p |= static_cast<uint32_t>(l->PrepareData(local));
      c->m_dataLock.Unlock();
      c->m_nDataPending.store(p);
      // Drawing is asked for when data was reported and no draw is pending, or when the status
      // changed. The start is posted just if it was not posted before, so steady work does not
      // flood the view with messages.
      if ((p && !c->m_nDrawPending.load()) || c->m_nStatusChanged.load()) {
        c->m_nDrawPending.store(0);
        c->m_nStatusChanged.store(0);
        if (!c->m_nDrawingStarted.load() &&
            c->PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c))))
          c->m_nDrawingStarted.store(1);
        c->m_nLastActivity.store(VTime_GetTickCount());
        c->m_nStopPosted.store(0);
      } else {
        idle = 1;
        // The way to the idle stop: with nothing pending, about a second without activity must
        // pass first. A refused stop has itself refreshed m_nLastActivity, so the next try comes
        // after another such wait. After a successful one m_nStopPosted blocks repeats until
        // something happens again.
        uint32_t last = c->m_nLastActivity.load();
        if (c->m_nDrawPending.load() || p) {
          c->m_nStopPosted.store(0);
        } else if (VTime_GetTickCount() - last < 1001) {
          c->m_nStopPosted.store(0);
        } else if (!c->m_nStopPosted.load() && c->PostMapMessage(39, 2, 0) > 0) {
          c->m_nLastActivity.store(kNever);
          c->m_nStopPosted.store(1);
        }
      }
    }
    g.listLock.Unlock();
    // One idle control is enough to make the whole round wait 100 ms; when all of them are busy
    // the wait is 1 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(idle ? 100 : 1));
  }
  return nullptr;
}

// ---- engine messages ----

void CVMapControl::Mark(CBaseLayer* layer) {
  // Hidden layers are left alone; ShowLayer marks a layer when it is shown again.
  if (layer && layer->IsShown()) layer->MarkForUpdate();
}

int CVMapControl::Update(void*, unsigned int msgId, unsigned int wparam, unsigned int lparam) {
  if (msgId != kMsgNewData) return 0;
  Shared& g = G();
  switch (wparam) {
    case 11: {
      // Takes the control's layer-list lock, so the base and POI layers cannot be removed while
      // they are marked. An lparam of 0 changes nothing.
      auto markData = [&](CVMapControl* c) {
        if (!lparam) return;
        CVMutexLock l(c->m_listLock);
        c->Mark(c->m_pBaseLayer);
        c->Mark(c->m_pPoiLayer);
      };
      // New data concerns every control, since they share the engine, but each message has one
      // receiver here, which passes the mark on to the whole list.
      if (g.controls.size() > 1) {
        CVMutexLock l(g.listLock);
        for (CVMapControl* c : g.controls) markData(c);
      } else {
        markData(this);
      }
      return 1;
    }
    case 13:
      if (lparam == 1 && g.style) {
        // The control-list lock keeps the data thread (which reads styles
        // for every control) out while the old set goes.
        g.listLock.Lock();
        LockAll();
        g.style->ApplyPendingStyle();
        m_nStyleReloaded = 1;
        UnlockAll();
        g.listLock.Unlock();
        // The GL objects of the old style are not freed here but in the next Draw, where the
        // context is current. The start request that follows makes sure such a frame is asked for.
        m_nReleasePending.store(1);
        PostMapMessage(39, 1, 0);
      }
      return 0;
    case 21: {
      CVMutexLock l(m_listLock);
      Mark(m_pTrafficLayer);
      Mark(m_pTrafficEventLayer);
      return 1;
    }
    case 31: {
      CVMutexLock l(m_listLock);
      Mark(m_pBaseLayer);
      Mark(m_pPoiLayer);
      return 1;
    }
    case 32:
      if (m_pHeatMapLayer && m_pHeatMapLayer->IsShown()) {
        // An lparam of 1 throws away the heat map's data, which needs both the data thread and
        // Draw kept out; other values just mark the layer.
        if (lparam == 1) {
          m_dataLock.Lock();
          m_drawLock.Lock();
          m_pHeatMapLayer->ClearData();
          m_drawLock.Unlock();
          m_dataLock.Unlock();
        } else {
          m_pHeatMapLayer->MarkForUpdate();
        }
      }
      return 1;
    default:
      return 0;
  }
}

// ---- status ----

void CVMapControl::SetStatusLimits(const StatusLimits& limits) {
  CVMutexLock g(m_limitsLock);
  m_limits = limits;
}

StatusLimits CVMapControl::GetStatusLimits() {
  CVMutexLock g(m_limitsLock);
  return m_limits;
}

// Gives the working status, which may be ahead of what is drawn; GetDrawStatus gives the one
// published by the last ApplyCurrentStatus.
CMapStatus CVMapControl::GetMapStatus() { return m_current; }

CMapStatus CVMapControl::GetDrawStatus() {
  std::lock_guard<std::mutex> g(m_statusLock);
  return m_drawStatus;
}

void CVMapControl::SetMapStatus(CMapStatus& status, int animate, uint32_t time) {
  // An equal status ends here, without a frame request or a message.
  if (CompareMapStatus(status, m_current)) return;
  StatusLimits limits = GetStatusLimits();
  // Clamps the caller's object in place, so the caller sees the corrected values. The last
  // argument is 1 when the level stays or falls: from level 12 to 10 gives 1, to 14 gives 0.
  ClampMapStatus(limits, status, status.m_fLevel <= m_current.m_fLevel ? 1 : 0);
  SetStatusLimits(limits);
  // The offsets are taken over at once, before an animation starts out from m_current.
  m_current.m_fXOffset = status.m_fXOffset;
  m_current.m_fYOffset = status.m_fYOffset;
  if (animate) {
    m_animation.StartStatusAnimation(m_current, status, time);
  } else {
    m_current = status;
    // Setting a status without animation also ends a pause, starts the data thread if needed and
    // asks for a frame.
    OnResume();
    _kestu_vi::CVMsg::PostMessage(41, 1, 0, this);
  }
  m_nStatusChanged.store(1);
}

// Publishes m_current for drawing and data work: it sets up the camera, projects the four corners
// of the window to world coordinates and stores status and camera together. An unchanged status
// skips all of it.
void CVMapControl::ApplyCurrentStatus() {
  CMapStatus l = m_current;
  {
    std::lock_guard<std::mutex> g(m_statusLock);
    if (CompareMapStatus(l, m_drawStatus)) return;
  }
  float scale = CMapCamera::GetScreenScale();
  float offset[2] = {scale > 0 ? l.m_fXOffset / scale : 0, scale > 0 ? l.m_fYOffset / scale : 0};
  // The last argument is 2^(level - 18): level 18 gives 1, level 16 gives 0.25 and level 19 gives
  // 2.
  m_camera.SetupMatrices(offset, l.ViewWidth(), l.ViewHeight(), l.m_nProjection, l.m_fOverlook, l.m_fRotation,
                         static_cast<float>(1.0 / std::pow(2.0, 18.0 - l.m_fLevel)));
  const CVRect& r = l.m_winRound;
  // The corners go in as left-bottom, left-top, right-bottom, right-top, and the result holds
  // three numbers for each. That is why the reads below start at 0, 3, 6 and 9; a change of order
  // here must be made there too.
  int64_t corners[4] = {_kestu_vi::VPackPoint(r.left, r.bottom), _kestu_vi::VPackPoint(r.left, r.top),
                        _kestu_vi::VPackPoint(r.right, r.bottom), _kestu_vi::VPackPoint(r.right, r.top)};
  double centre[3] = {l.m_dCenterX, l.m_dCenterY, l.m_dCenterZ};
  int out[12];
  // If a corner cannot be projected, the previously published status and data camera stay in use.
  if (!m_camera.ScreenToWorldArray(out, corners, 4, centre)) return;
  l.m_mapRound[kQuadLB].Set(out[0], out[1]);
  l.m_mapRound[kQuadLT].Set(out[3], out[4]);
  l.m_mapRound[kQuadRB].Set(out[6], out[7]);
  l.m_mapRound[kQuadRT].Set(out[9], out[10]);
  // The working status gets the corners as well, because SendVisibleBound reads them from there.
  for (int i = 0; i < 4; ++i) m_current.m_mapRound[i] = l.m_mapRound[i];
  std::lock_guard<std::mutex> g(m_statusLock);
  m_drawStatus = l;
  m_dataCamera = m_camera;
}

void CVMapControl::MoveMap(int64_t from, int64_t to, uint32_t speed, uint32_t duration, int allControls) {
  std::vector<CVMapControl*> targets;
  if (allControls)
    targets = G().controls;
  else
    targets.push_back(this);
  for (CVMapControl* c : targets) {
    c->m_animation.Stop();
    double ax, ay, bx, by;
    // Both points are projected with the same camera, and their difference moves the centre. If
    // from lies at x = 100 and to at x = 140, the centre moves by -40, so the map follows the
    // drag. If either point misses the map, the centre stays.
    if (c->m_camera.ScreenToWorld(_kestu_vi::VPackedX(from), _kestu_vi::VPackedY(from), &ax, &ay) &&
        c->m_camera.ScreenToWorld(_kestu_vi::VPackedX(to), _kestu_vi::VPackedY(to), &bx, &by)) {
      // A speed other than 0 hands the move to the animation, which Draw steps; otherwise the
      // centre jumps, is clamped and a frame is requested.
      if (speed) {
        c->m_animation.StartMoveAnimation(c->m_current, speed, duration, ax, ay, bx, by);
      } else {
        c->m_current.m_dCenterX += ax - bx;
        c->m_current.m_dCenterY += ay - by;
        StatusLimits limits = c->GetStatusLimits();
        ClampMapStatus(limits, c->m_current, 1);
        c->SetStatusLimits(limits);
        c->PostMapMessage(39, 103, duration);
      }
    }
    c->m_nStatusChanged.store(1);
    c->m_nLastActivity.store(VTime_GetTickCount());
  }
}

// Finds a whole zoom level at which the bound fits, by halving its extent until it is no larger
// than a quarter of the usable view; each halving costs one level below 20. With both scales 1 and
// a 1080 by 1920 view the quarters are 265 and 455, so a 4000 by 4000 bound takes four halvings on
// each axis and gives level 16.
float CVMapControl::GetZoomLevelForBound(int64_t p1, int64_t p2) {
  int64_t dx = static_cast<int64_t>(_kestu_vi::VPackedX(p2)) - _kestu_vi::VPackedX(p1);
  int64_t dy = static_cast<int64_t>(_kestu_vi::VPackedY(p2)) - _kestu_vi::VPackedY(p1);
  if (dx == 0 || dy == 0) return m_current.m_fLevel;
  int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  float device = 1.0f;
  _kestu_vi::VDeviceAPI::GetScreenScale(device);
  // A margin of 20 device-scaled units in width and 100 in height is kept free around the bound.
  int uw = m_current.ViewWidth() - static_cast<int>(device * 20);
  int uh = m_current.ViewHeight() - static_cast<int>(device * 100);
  if (uw <= 3 && uh <= 3) return m_current.m_fLevel;
  float scale = CMapCamera::GetScreenScale();
  int64_t qx = static_cast<int64_t>((uw / 4) / scale), qy = static_cast<int64_t>((uh / 4) / scale);
  int n = 0, m = 0;
  // An axis without usable room is left out. A negative quarter would otherwise keep the loop
  // going, as the halved extent stops at 0.
  if (qx >= 1)
    while (ax > qx) {
      ax >>= 1;
      ++n;
    }
  if (qy >= 1)
    while (ay > qy) {
      ay >>= 1;
      ++m;
    }
  StatusLimits l = GetStatusLimits();
  // The axis that needs more halvings decides, so the whole bound fits; then the limits apply.
  int level = std::clamp(20 - std::max(n, m), l.m_nMinLevel, l.m_nMaxLevel);
  return static_cast<float>(level);
}

float CVMapControl::GetZoomLevelForBoundF(int64_t p1, int64_t p2) {
  double dx = static_cast<double>(_kestu_vi::VPackedX(p2)) - _kestu_vi::VPackedX(p1);
  double dy = static_cast<double>(_kestu_vi::VPackedY(p2)) - _kestu_vi::VPackedY(p1);
  if (dx == 0 || dy == 0) return m_current.m_fLevel;
  float scale = CMapCamera::GetScreenScale();
  double wq = m_current.ViewWidth() * 0.25 / scale, hq = m_current.ViewHeight() * 0.25 / scale;
  // Written as a negated comparison, so it also catches a NaN.
  if (!(wq > 0) || !(hq > 0)) return m_current.m_fLevel;  // an empty view keeps its level
  // The fractional form of the same rule, with no margins. With scale 1 and a 1024 by 2048 view
  // the quarters are 256 and 512; a 4096 by 4096 bound gives log2 values 4 and 3, the larger wins,
  // and the level is 16.
  double level = 20 - std::max(std::log2(std::fabs(dx) / wq), std::log2(std::fabs(dy) / hq));
  StatusLimits l = GetStatusLimits();
  return static_cast<float>(std::clamp(level, static_cast<double>(l.m_nMinLevel), static_cast<double>(l.m_nMaxLevel)));
}

float CVMapControl::GetZoomLevelForSize(int64_t p1, int64_t p2, int width, int height) {
  StatusLimits l = GetStatusLimits();
  // An empty target size asks for the highest level, whereas two equal points below keep the
  // current one. A bound that is flat on one axis is still handled, that axis just needing no
  // halving.
  if (width == 0 || height == 0) return static_cast<float>(l.m_nMaxLevel);
  int64_t dx = static_cast<int64_t>(_kestu_vi::VPackedX(p2)) - _kestu_vi::VPackedX(p1);
  int64_t dy = static_cast<int64_t>(_kestu_vi::VPackedY(p2)) - _kestu_vi::VPackedY(p1);
  if (dx == 0 && dy == 0) return m_current.m_fLevel;
  int64_t ax = std::llabs(dx), ay = std::llabs(dy);
  float scale = CMapCamera::GetScreenScale();
  int64_t qx = static_cast<int64_t>((width / 4) / scale), qy = static_cast<int64_t>((height / 4) / scale);
  int n = 0, m = 0;
  // The second test ends the loop for very small sizes: width 3 gives a quarter of 0, and an
  // extent of 5 then goes 2, 1, 0 in three steps.
  while (ax > qx && ax > 0) {
    ax >>= 1;
    ++n;
  }
  while (ay > qy && ay > 0) {
    ay >>= 1;
    ++m;
  }
  return static_cast<float>(std::clamp(20 - std::max(n, m), l.m_nMinLevel, l.m_nMaxLevel));
}

// ---- conversions ----

int CVMapControl::ScreenToGeo(int64_t point, double* out) {
  double x, y;
  if (!out || !m_camera.ScreenToWorld(_kestu_vi::VPackedX(point), _kestu_vi::VPackedY(point), &x, &y)) return 0;
  // The camera works relative to the map centre, so the centre is added to get map coordinates;
  // GeoToScreen subtracts it for the same reason.
  out[0] = x + m_current.m_dCenterX;
  out[1] = y + m_current.m_dCenterY;
  return 1;
}

int CVMapControl::GeoToScreen(int64_t point, int64_t* out) {
  int sx, sy;
  if (!out || !m_camera.WorldToScreenInt(_kestu_vi::VPackedX(point) - static_cast<int>(m_current.m_dCenterX),
                                         _kestu_vi::VPackedY(point) - static_cast<int>(m_current.m_dCenterY), 0, &sx,
                                         &sy))
    return 0;
  *out = _kestu_vi::VPackPoint(sx, sy);
  return 1;
}

int CVMapControl::GeoToScreenF(float* out, double x, double y) {
  float sx, sy;
  // The subtraction is done in double before narrowing. A float holds about 24 significant bits,
  // so 12958000.5 would lose its half, while the difference to a centre of 12958000 is exactly
  // 0.5.
  if (!out || !m_camera.WorldToScreenF(static_cast<float>(x - m_current.m_dCenterX),
                                       static_cast<float>(y - m_current.m_dCenterY), 0, &sx, &sy))
    return 0;
  out[0] = sx;
  out[1] = sy;
  return 1;
}

// ---- layers ----

std::vector<DrawElement> CVMapControl::GetDrawList() {
  CVMutexLock g(m_listLock);
  // The caller gets a copy, but its elements hold plain layer pointers, so they are good just as
  // long as the layers are not removed.
  return m_drawList;
}

bool CVMapControl::FindLayer(CBaseLayer* layer) const {
  return layer && std::find(m_layers.begin(), m_layers.end(), layer) != m_layers.end();
}

// A handle is the layer's address. It is compared with the list before anyone uses it, so an
// unknown handle gives null and is not dereferenced. Callers hold the list lock while they use the
// result.
CBaseLayer* CVMapControl::ResolveLayer(int64_t handle) const {
  auto* layer = reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(handle));
  return FindLayer(layer) ? layer : nullptr;
}

int64_t CVMapControl::AddLayer(void* context, uint32_t flags, uint32_t interval, const CVString& name) {
  const LayerKind* kind = nullptr;
  for (const LayerKind& k : kLayerKinds)
    if (name == CVString(k.m_szName)) kind = &k;
  if (!kind) return 0;
  // Each layer registers its factory under its instance name when its
  // component is part of the program.
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(kind->m_szInstance), CVString(kind->m_szInterface), &p) != 0 || !p)
    return 0;
  // A void pointer has to be cast to the type it holds before a derived one; going through
  // IVInterface lets the compiler apply the base's offset.
  auto* layer = static_cast<CBaseLayer*>(static_cast<IVInterface*>(p));
  // The layer is set up completely before it enters the lists below, because the data thread may
  // call it as soon as the locks are free.
  layer->SetName(name);
  layer->SetStyle(G().style);
  layer->SetDataEngine(G().dataEngine);
  layer->SetContext(context);
  layer->SetUpdateType(flags, interval);
  layer->SetCamera(&m_camera);
  layer->SetMapControl(this);
  LockAll();
  m_layers.push_back(layer);
  auto firstOf = [&](const char* n) {
    for (size_t i = 0; i < m_drawList.size(); ++i)
      if (m_drawList[i].m_pLayer->GetName() == CVString(n)) return static_cast<int>(i);
    return -1;
  };
  std::string n(kind->m_szName);
  if (n == "mappoi") {
    // The POI layer is drawn twice in a row, with pass 1 and then pass 2, so one layer owns two
    // draw elements.
    m_drawList.push_back({layer, 1});
    m_drawList.push_back({layer, 2});
    m_pPoiLayer = layer;
    layer->SetHitTestable(1);
  } else if (n == "ground") {
    // Ground goes directly above the base map, or to the end when there is none. With map and the
    // two POI passes present the list becomes map, ground, POI 1, POI 2.
    int at = firstOf("map");
    m_drawList.insert(at < 0 ? m_drawList.end() : m_drawList.begin() + at + 1, DrawElement{layer, 0});
  } else if (n == "tile") {
    // Tiles go just below the first POI pass, so POI stay on top; without a POI layer they go to
    // the end. Like the traffic, event and heat map layers they start hidden.
    int at = firstOf("mappoi");
    m_drawList.insert(at < 0 ? m_drawList.end() : m_drawList.begin() + at, DrawElement{layer, 0});
    m_pUserHeatMapLayer = layer;
    layer->SetShow(0);
  } else {
    m_drawList.push_back({layer, 0});
    if (n == "map") m_pBaseLayer = layer;
    if (n == "its") {
      m_pTrafficLayer = layer;
      layer->SetShow(0);
    }
    if (n == "itsevent") {
      m_pTrafficEventLayer = layer;
      layer->SetShow(0);
      layer->SetHitTestable(1);
    }
    if (n == "heatmap") {
      m_pHeatMapLayer = layer;
      layer->SetShow(0);
      layer->SetHitTestable(0);
    }
  }
  UnlockAll();
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(layer));
}

void CVMapControl::ShowLayer(int64_t handle, int show) {
  CVMutexLock g(m_listLock);
  // Handle 4 stands for the POI layer, besides real handles. A state that already matches returns
  // early and asks for no frame.
  CBaseLayer* layer = handle == 4 ? (m_layers.empty() ? nullptr : m_pPoiLayer) : ResolveLayer(handle);
  if (!layer || layer->IsShown() == (show ? 1 : 0)) return;
  layer->SetShow(show);
  if (show) layer->MarkForUpdate();
  if (PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)))) m_nDrawingStarted.store(1);
}

int CVMapControl::IsLayerShown(int64_t handle) {
  CVMutexLock g(m_listLock);
  CBaseLayer* layer = ResolveLayer(handle);
  return layer ? layer->IsShown() : 0;
}

void CVMapControl::SetLayerHitTestable(int64_t handle, int value) {
  CVMutexLock g(m_listLock);
  if (CBaseLayer* layer = ResolveLayer(handle)) layer->SetHitTestable(value);
}

void CVMapControl::UpdateLayer(int64_t handle) {
  CVMutexLock g(m_listLock);
  // Handle -1 means all layers, of which the shown ones are marked; a single layer named by its
  // handle is marked even when hidden.
  if (handle == -1) {
    for (CBaseLayer* l : m_layers) Mark(l);
    return;
  }
  if (CBaseLayer* layer = ResolveLayer(handle)) layer->MarkForUpdate();
}

void CVMapControl::UpdateAllLayers() {
  CVMutexLock g(m_listLock);
  for (CBaseLayer* l : {m_pBaseLayer, m_pPoiLayer, m_pTrafficLayer, m_pTrafficEventLayer, m_pHeatMapLayer}) Mark(l);
}

int CVMapControl::SwapLayers(int64_t a, int64_t b) {
  LockAll();
  auto* la = reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(a));
  auto* lb = reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(b));
  int ia = -1, ib = -1;
  for (size_t i = 0; i < m_drawList.size(); ++i) {
    // The first draw element of each layer is exchanged. With the list map, POI 1, POI 2, swapping
    // map and POI gives POI 1, map, POI 2. The element moves with its pass, and m_layers keeps its
    // order. Equal or unknown handles change nothing and return 0.
    if (ia < 0 && m_drawList[i].m_pLayer == la) ia = static_cast<int>(i);
    if (ib < 0 && m_drawList[i].m_pLayer == lb && lb != la) ib = static_cast<int>(i);
  }
  int ok = ia >= 0 && ib >= 0 ? 1 : 0;
  if (ok) std::swap(m_drawList[static_cast<size_t>(ia)], m_drawList[static_cast<size_t>(ib)]);
  UnlockAll();
  return ok;
}

int CVMapControl::RemoveLayer(int64_t handle) {
  LockAll();
  auto* layer = reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(handle));
  // The draw elements go first, all of them, since a layer may have two. The layer is released at
  // the very end, when no list and no special pointer refers to it. The result is its former index
  // in m_layers, or -1.
  m_drawList.erase(std::remove_if(m_drawList.begin(), m_drawList.end(),
                                  [&](const DrawElement& e) { return e.m_pLayer == layer; }),
                   m_drawList.end());
  int index = -1;
  auto it = std::find(m_layers.begin(), m_layers.end(), layer);
  if (it != m_layers.end()) {
    index = static_cast<int>(it - m_layers.begin());
    m_layers.erase(it);
    // No special pointer may outlive its layer.
    for (CBaseLayer** special : {&m_pBaseLayer, &m_pPoiLayer, &m_pTrafficLayer, &m_pTrafficEventLayer,
                                 &m_pHeatMapLayer, &m_pUserHeatMapLayer})
      if (*special == layer) *special = nullptr;
    layer->Release();
  }
  UnlockAll();
  return index;
}

void CVMapControl::ClearLayerData(int64_t handle) {
  LockAll();
  if (handle == -1) {
    // With -1 the five special layers are cleared; the user heat map is not among them and is
    // cleared through ClearUserHeatMap.
    for (CBaseLayer* l : {m_pBaseLayer, m_pPoiLayer, m_pTrafficLayer, m_pTrafficEventLayer, m_pHeatMapLayer})
      if (l) l->ClearData();
  } else if (CBaseLayer* layer = ResolveLayer(handle)) {
    layer->ClearData();
  }
  UnlockAll();
}

int CVMapControl::GetLayerIndex(int64_t handle) {
  CVMutexLock g(m_listLock);
  auto it = std::find(m_layers.begin(), m_layers.end(), reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(handle)));
  return it == m_layers.end() ? -1 : static_cast<int>(it - m_layers.begin());
}

int64_t CVMapControl::GetLayerByName(const CVString& name) {
  CVMutexLock g(m_listLock);
  // A missing name gives -1 here, while AddLayer reports failure with 0.
  for (CBaseLayer* l : m_layers)
    if (l->GetName() == name) return static_cast<int64_t>(reinterpret_cast<uintptr_t>(l));
  return -1;
}

int CVMapControl::GetLayerIndexByName(const CVString& name) {
  CVMutexLock g(m_listLock);
  for (size_t i = 0; i < m_layers.size(); ++i)
    if (m_layers[i]->GetName() == name) return static_cast<int>(i);
  return -1;
}

void CVMapControl::SetLayerUpdateType(int64_t handle, uint32_t flags, uint32_t interval) {
  CVMutexLock g(m_listLock);
  if (CBaseLayer* layer = ResolveLayer(handle)) layer->SetUpdateType(flags, interval);
}

void CVMapControl::SendLayerEvent(int64_t handle, int a, int b, int c) {
  CVMutexLock g(m_listLock);
  if (CBaseLayer* layer = ResolveLayer(handle)) layer->OnEvent(a, b, c);
}

void CVMapControl::ReleaseLayerGLBuffers(int64_t handle) {
  CVMutexLock g(m_listLock);
  if (CBaseLayer* layer = ResolveLayer(handle)) layer->ReleaseGLBuffers();
}

int CVMapControl::HitTest(int64_t handle, const int* point, CVBundle& out, int distance) {
  // Hits are answered only while no other control is running.
  for (CVMapControl* c : G().controls)
    if (c != this && c->IsRunning()) return 0;
  double g[2] = {0, 0};
  bool projected = point && ScreenToGeo(_kestu_vi::VPackPoint(point[0], point[1]), g);
  // Timed locks, so a tap gives up with 0 instead of waiting on a long frame. If the second lock
  // is not obtained the first must be given back.
  if (!m_drawLock.Lock(1000)) return 0;
  if (!m_listLock.Lock(1000)) {
    m_drawLock.Unlock();
    return 0;
  }
  int64_t mapPoint = projected ? _kestu_vi::VPackPoint(static_cast<int>(g[0]), static_cast<int>(g[1])) : 0;
  int result = 0;
  // A known handle asks that layer alone. Any other handle searches all layers for the nearest
  // hit, which needs a point that could be projected.
  if (CBaseLayer* layer = ResolveLayer(handle)) {
    result = layer->HitTest(out, mapPoint, distance);
  } else {
    uint32_t best = kNever;
    for (CBaseLayer* l : m_layers) {
      if (!projected) continue;
      CVBundle tmp;
      if (!l->HitTest(tmp, mapPoint, distance)) continue;
      if (const CVBundle* car = tmp.GetBundle(CVString("mcar"))) {
        uint32_t dis = static_cast<uint32_t>(car->GetInt(CVString("dis")));
        // A tie goes to the later layer because of the <=: with distances 12, 7 and 7 the third
        // result is kept.
        if (dis <= best) {
          out = tmp;
          best = dis;
        }
      } else if (auto* set = tmp.GetBundleArray(CVString("dataset")); set && set->GetSize() > 0) {
        bool hit = false;
        // The nearest item decides for the whole data set, and the full bundle is returned with
        // its farther items.
        for (int i = 0; i < set->GetSize(); ++i) {
          uint32_t dis = static_cast<uint32_t>((*set)[i].GetInt(CVString("dis")));
          if (dis <= best) {
            best = dis;
            hit = true;
          }
        }
        if (hit) out = tmp;
      }
    }
    result = best != kNever ? 1 : 0;
  }
  m_listLock.Unlock();
  m_drawLock.Unlock();
  return result;
}

int CVMapControl::OnMouseEvent(uint32_t type, uint32_t lparam, uint32_t wparam) {
  for (CVMapControl* c : G().controls)
    if (c != this && c->IsRunning()) {
      // A touch during another control's movement stops that movement and is not passed on to this
      // control's layers.
      c->StopAnimation();
      return c->IsRunning();
    }
  CVMutexLock g(m_listLock);
  for (CBaseLayer* l : m_layers)
    if (l->IsShown()) l->Reserved2(type, lparam, wparam);
  return 0;
}

// ---- switches ----

void CVMapControl::ShowSatellite(int on, int64_t parameter) {
  LockAll();
  // The switch works below level 21 after rounding: 20.4 counts as 20 and goes through, 20.5
  // rounds to 21 and leaves all as it was.
  if (std::lround(m_current.m_fLevel) < 21) {
    StatusLimits l;
    if (on)
      FillSatelliteStatusLimits(l);
    else
      FillDefaultStatusLimits(l);
    // The limits are replaced as a whole, so limits set earlier through SetStatusLimits are lost
    // on each switch.
    SetStatusLimits(l);
    // A dynamic_cast of a null layer gives null, so missing layers need no test of their own here.
    if (auto* base = dynamic_cast<IVSatelliteSwitch*>(m_pBaseLayer)) base->SetSatellite(on, parameter);
    if (auto* poi = dynamic_cast<IVMarkSwitch*>(m_pPoiLayer)) poi->SetMarkFlag(on);
    if (m_pBaseLayer) m_pBaseLayer->MarkForUpdate();
    if (m_pPoiLayer) m_pPoiLayer->MarkForUpdate();
  }
  UnlockAll();
}

void CVMapControl::ShowTraffic(int on) {
  // Works on the traffic and event layers as a pair, and does nothing unless both have been added.
  if (!m_pTrafficLayer || !m_pTrafficEventLayer || m_pTrafficLayer->IsShown() == (on ? 1 : 0)) return;
  LockAll();
  for (CBaseLayer* l : {m_pTrafficLayer, m_pTrafficEventLayer}) {
    l->SetShow(on);
    // Switching off also drops the data, so old traffic does not appear when it is switched on
    // again.
    if (!on) l->ClearData();
    l->MarkForUpdate();
  }
  if (on) TrafficSwitchedOnFlag.store(1);
  if (PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)))) m_nDrawingStarted.store(1);
  m_nLastActivity.store(VTime_GetTickCount());
  UnlockAll();
}

void CVMapControl::ShowHeatMap(int on, int kind, int64_t parameter) {
  if (!m_pHeatMapLayer) return;
  LockAll();
  if (on && G().dataEngine) {
    G().dataEngine->Command(803, &kind, &parameter);
    // The data held belongs to one kind, so a change of kind clears it. The kind is noted just
    // when the map is switched on with an engine present.
    if (kind != m_nHeatMapKind) {
      m_nHeatMapKind = kind;
      m_pHeatMapLayer->ClearData();
    }
  }
  m_pHeatMapLayer->SetShow(on);
  m_pHeatMapLayer->MarkForUpdate();
  if (PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)))) m_nDrawingStarted.store(1);
  m_nLastActivity.store(VTime_GetTickCount());
  UnlockAll();
}

int CVMapControl::ShowPredictedTraffic(int week, int hour) {
  if (!m_pTrafficLayer) return 0;
  // The cache, the layer's data and its history time are changed together under the data and draw
  // locks, so neither thread mixes old traffic with the new time. OnResume at the end also wakes a
  // control that was paused before the call.
  OnPause();
  m_dataLock.Lock();
  m_drawLock.Lock();
  ClearDataCache(3);
  m_pTrafficLayer->ClearData();
  m_pTrafficLayer->MarkForUpdate();
  if (auto* history = dynamic_cast<IVTrafficHistory*>(m_pTrafficLayer)) history->SetHistoryTime(week, hour);
  m_drawLock.Unlock();
  m_dataLock.Unlock();
  OnResume();
  return 1;
}

int CVMapControl::SetDrawMode(int mode) {
  // Setting the present mode again is free; a real change clears the base, POI and traffic layers,
  // which then prepare their data for the new mode. Draw's return value depends on the mode as
  // well.
  if (mode == m_nDrawMode) return 1;
  LockAll();
  for (CBaseLayer* l : {m_pBaseLayer, m_pPoiLayer, m_pTrafficLayer, m_pTrafficEventLayer}) {
    if (!l) continue;
    l->SetDrawMode(mode);
    l->ClearData();
    l->MarkForUpdate();
  }
  UnlockAll();
  m_nDrawMode = mode;
  return 1;
}

int CVMapControl::SetCameraMode(int mode) {
  // The mode is not stored: 1 does nothing, and other values stop the animation and ask for a
  // frame.
  if (mode == 1) return 1;
  m_dataLock.Lock();
  m_drawLock.Lock();
  m_animation.Stop();
  m_drawLock.Unlock();
  m_dataLock.Unlock();
  if (PostMapMessage(39, 1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(this)))) m_nDrawingStarted.store(1);
  return 1;
}

void CVMapControl::SetMapMode(int mode) {
  CVMutexLock g(m_mapModeLock);
  m_nMapMode = mode;
}

int CVMapControl::RequestSnapshot(const CVString& name, const CVBundle* bundle) {
  // A non-empty name is what makes the next Draw capture the frame. Without a bundle the rectangle
  // keeps its zeros, which CaptureSnapshot reads as the whole view.
  m_strSnapshot = name;
  if (bundle) {
    CVMutexLock g(m_snapshotLock);
    m_snapshotRect[0] = bundle->GetInt(CVString("x"));
    m_snapshotRect[1] = bundle->GetInt(CVString("y"));
    m_snapshotRect[2] = bundle->GetInt(CVString("width"));
    m_snapshotRect[3] = bundle->GetInt(CVString("height"));
  }
  return PostMapMessage(39, 103, 0);
}

void CVMapControl::ClearUserHeatMap() {
  if (auto* tiles = dynamic_cast<IVTileClearing*>(m_pUserHeatMapLayer)) tiles->ClearTiles();
}

// ---- ground data ----

namespace {
// The ground layer named by the bundle's handle "groundaddr", or null.
IVGroundData* GroundLayer(CVMapControl* c, CVBundle& b) {
  uint64_t h = b.GetHandle(CVString("groundaddr"));
  // The handle is checked against the layer list before it is turned into a pointer; a layer that
  // takes no ground data then gives null through the cast, and the calling method returns 0.
  if (!h || c->GetLayerIndex(static_cast<int64_t>(h)) < 0) return nullptr;
  return dynamic_cast<IVGroundData*>(reinterpret_cast<CBaseLayer*>(static_cast<uintptr_t>(h)));
}
}  // namespace

int CVMapControl::AddGroundData(CVBundle& b) {
  IVGroundData* g = GroundLayer(this, b);
  return g ? g->AddGroundData(b) : 0;
}
int CVMapControl::UpdateGroundData(CVBundle& b) {
  IVGroundData* g = GroundLayer(this, b);
  return g ? g->UpdateGroundData(b) : 0;
}
int CVMapControl::RemoveGroundData(CVBundle& b) {
  IVGroundData* g = GroundLayer(this, b);
  return g ? g->RemoveGroundData(b) : 0;
}

// ---- data engine commands ----

int CVMapControl::OfflineCommand(int number, void* in, void* out) {
  // What in and out must point to depends on the command number, and the void pointers hide a
  // mismatch from the compiler. Without an engine the answer is 0.
  IVMapDataengineInterface* e = G().dataEngine;
  return e ? e->Command(number, in, out) : 0;
}

int CVMapControl::OfflineAdd(int id) {
  if (!G().dataEngine) return 0;
  // The engine's answer is dropped: here, and in the start, stop, update, remove and import
  // methods below, 1 means that the command was sent.
  OfflineCommand(202, &id, nullptr);
  return 1;
}

int CVMapControl::OfflineGetSetting(int value) {
  return G().dataEngine && OfflineCommand(215, &value, nullptr) == 1 ? 1 : 0;
}

int CVMapControl::OfflineStart(int id, int withParameter, int parameter) {
  if (!G().dataEngine) return 0;
  // The parameter comes first and the id second; the command without a parameter gets just the id.
  int pair[2] = {parameter, id};
  if (withParameter)
    OfflineCommand(213, pair, nullptr);
  else
    OfflineCommand(204, &id, nullptr);
  return 1;
}

int CVMapControl::OfflineStop(int id, int withParameter, int parameter) {
  if (!G().dataEngine) return 0;
  int pair[2] = {parameter, id};
  if (withParameter)
    OfflineCommand(214, pair, nullptr);
  else
    OfflineCommand(206, &id, nullptr);
  return 1;
}

int CVMapControl::OfflineUpdate(int id, int flag) {
  if (!G().dataEngine) return 0;
  // With the flag set this sends the same command and pair as OfflineStart with parameter 1.
  int pair[2] = {1, id};
  if (flag)
    OfflineCommand(213, pair, nullptr);
  else
    OfflineCommand(205, &id, nullptr);
  return 1;
}

int CVMapControl::OfflineRemove(int id, int all) {
  if (!G().dataEngine) return 0;
  OfflineCommand(all ? 209 : 207, &id, nullptr);
  return 1;
}

int CVMapControl::OfflineImportRecords(int a, int b) {
  if (!G().dataEngine) return 0;
  // The two numbers are passed in reverse order. Whatever the engine writes through the output
  // pointer goes to the local a and is not returned.
  int pair[2] = {b, a};
  OfflineCommand(210, pair, &a);
  return 1;
}

int CVMapControl::OfflineCityCommand(int id) { return G().dataEngine ? OfflineCommand(102, &id, nullptr) : 0; }

namespace {

void DownloadFields(const CKVDCUserdatRecord& r, CVBundle& b) {
  const CKVDCUserdatElement& e = r.m_local;
  b.SetInt(CVString("id"), e.i);
  b.SetInt(CVString("size"), e.s);
  b.SetInt(CVString("ratio"), e.r);
  b.SetInt(CVString("status"), e.d);
  b.SetInt(CVString("x"), e.x);
  b.SetInt(CVString("y"), e.y);
  b.SetInt(CVString("up"), e.u);
  b.SetInt(CVString("lev"), e.l);
  // Download entries carry the fixed value 2, while CityFields is given the record's class for the
  // same key.
  b.SetInt(CVString("cty"), 2);
  b.SetString(CVString("name"), e.n);
  b.SetString(CVString("pinyin"), e.p);
}

void CityFields(const CKVDCDirectoryRecord& r, CVBundle& b, bool pinyin, int kind) {
  b.SetInt(CVString("id"), r.m_nId);
  b.SetString(CVString("name"), r.m_strName);
  if (pinyin) b.SetString(CVString("pinyin"), r.m_strPinyin);
  b.SetInt(CVString("size"), r.m_nSize);
  b.SetInt(CVString("cty"), kind);
}

}  // namespace

int CVMapControl::GetOfflineDownloadList(CVBundle& out) {
  if (!G().dataEngine) return 0;
  CVArray<CKVDCUserdatRecord, CKVDCUserdatRecord&> list;
  if (OfflineCommand(200, nullptr, &list) != 1) return 0;
  CVArray<CVBundle, CVBundle&> items;
  for (int i = 0; i < list.GetSize(); ++i) {
    CVBundle b;
    DownloadFields(list[i], b);
    // This key is present only in entries whose local u is not 0, so a reader must be ready for
    // its absence.
    if (list[i].m_local.u != 0) b.SetInt(CVString("svr_size"), list[i].m_server.s);
    items.SetAtGrow(items.GetSize(), b);
  }
  // The array is set even when it is empty, and the return value 0 then tells the caller there is
  // nothing in it.
  out.SetBundleArray(CVString("dataset"), items);
  return items.GetSize() > 0 ? 1 : 0;
}

int CVMapControl::GetOfflineCityInfo(int id, CVBundle& out) {
  if (!G().dataEngine) return 0;
  CKVDCUserdatRecord record;
  if (OfflineCommand(201, &id, &record) != 1) return 0;
  DownloadFields(record, out);
  out.SetString(CVString("headchar"), record.m_local.h);
  out.SetInt(CVString("ver"), record.m_local.v);
  return 1;
}

int CVMapControl::GetOfflineHotCities(CVBundle& out) {
  if (!G().dataEngine) return 0;
  CKVDCRecordList list;
  if (OfflineCommand(101, nullptr, &list) != 1) return 0;
  CVArray<CVBundle, CVBundle&> items;
  for (int i = 0; i < list.GetSize(); ++i) {
    CVBundle b;
    CityFields(list[i], b, false, list[i].m_nClass);
    items.SetAtGrow(items.GetSize(), b);
  }
  out.SetBundleArray(CVString("dataset"), items);
  // An empty list still counts as success here, unlike in the download and city lists.
  return 1;
}

int CVMapControl::GetOfflineCityList(const CVString* key, CVBundle& out) {
  if (!G().dataEngine) return 0;
  CKVDCRecordList list;
  // The const_cast is there because Command takes a plain void pointer; a null key is passed on as
  // null.
  if (OfflineCommand(100, const_cast<CVString*>(key), &list) != 1) return 0;
  CVArray<CVBundle, CVBundle&> items;
  for (int i = 0; i < list.GetSize(); ++i) {
    CVBundle b;
    CityFields(list[i], b, true, list[i].m_nClass);
    // Child entries are added for class 1 records that have children, one level deep; a child's
    // own children are not followed.
    if (list[i].m_nClass == 1 && list[i].m_arrChildren.GetSize() > 0) {
      CVArray<CVBundle, CVBundle&> children;
      for (int k = 0; k < list[i].m_arrChildren.GetSize(); ++k) {
        CVBundle child;
        CityFields(*list[i].m_arrChildren[k], child, true, list[i].m_arrChildren[k]->m_nClass);
        children.SetAtGrow(children.GetSize(), child);
      }
      b.SetBundleArray(CVString("child"), children);
    }
    items.SetAtGrow(items.GetSize(), b);
  }
  out.SetBundleArray(CVString("dataset"), items);
  return items.GetSize() > 0 ? 1 : 0;
}

// Reports through "rst" as well as the return value: -1 for an unknown type or when no directory
// or city is found, 0 when cities are there but none has the wanted data, 1 with code and name.
// The return value is 0 just for an unknown type or a missing engine, and in the second case "rst"
// is not set.
int CVMapControl::QueryCity(CVBundle& bundle) {
  const CVString* type = bundle.GetString(CVString("querytype"));
  uint32_t kind = 0;
  if (type && *type == CVString("map")) kind = 1;
  if (type && *type == CVString("sat")) kind = 256;
  if (type && *type == CVString("its")) kind = 16;
  if (!kind) {
    bundle.SetInt(CVString("rst"), -1);
    return 0;
  }
  if (!G().dataEngine) return 0;
  CKVDCDirectory* dir = nullptr;
  if (OfflineCommand(109, nullptr, &dir) != 1 || !dir) {
    bundle.SetInt(CVString("rst"), -1);
    return 1;
  }
  int x = static_cast<int>(m_current.m_dCenterX), y = static_cast<int>(m_current.m_dCenterY);
  // A square of 1000 units around the centre, with the top as the larger y: centre (1000, 2000)
  // gives left 500, top 2500, right 1500, bottom 1500.
  CVRect rect(x - 500, y + 500, x + 500, y - 500);
  CKVDCRecordPtrList found;
  if (!dir->QueryCities(kind, static_cast<uint16_t>(m_current.m_fLevel), &rect, found) || found.GetSize() == 0) {
    bundle.SetInt(CVString("rst"), -1);
    return 1;
  }
  const CKVDCDirectoryRecord* pick = nullptr;
  for (int i = 0; i < found.GetSize() && !pick; ++i) {
    const CKVDCDirectoryRecord* r = found[i];
    // The first fitting city wins. For "map" any found city fits, "its" needs the lowest bit of
    // m_nTraffic, and "sat" a non-zero m_nSatellite.
    if (kind == 1 || (kind == 16 && (r->m_nTraffic & 1)) || (kind == 256 && r->m_nSatellite)) pick = r;
  }
  if (!pick) {
    bundle.SetInt(CVString("rst"), 0);
    return 1;
  }
  bundle.SetInt(CVString("code"), pick->m_nId);
  bundle.SetString(CVString("name"), pick->m_strName);
  if (kind == 1) bundle.SetInt(CVString("level"), pick->m_nLevel);
  bundle.SetInt(CVString("rst"), 1);
  return 1;
}

int CVMapControl::SendVisibleBound(const CVBundle& bundle) {
  if (!G().dataEngine) return 0;
  // The caller's bundle is const, so the bounds go into a copy. They come from the corner points
  // that ApplyCurrentStatus stored, so they describe the last published view.
  CVBundle copy = bundle;
  CVRect r = _kestu_vi::GeoQuadBound(m_current.m_mapRound);
  copy.SetInt(CVString("left"), r.left);
  copy.SetInt(CVString("right"), r.right);
  copy.SetInt(CVString("top"), r.top);
  copy.SetInt(CVString("bottom"), r.bottom);
  return OfflineCommand(116, &copy, nullptr);
}

int CVMapControl::ClearDataCache(int kind) {
  if (!G().dataEngine) return 0;
  // Kinds 1, 2, 3 and 6 have a command; another kind sends nothing and still returns 1.
  // GetDataCacheSize maps the same kinds and gives 0 for the rest.
  int number = kind == 1 ? 302 : kind == 2 ? 501 : kind == 3 ? 401 : kind == 6 ? 801 : 0;
  if (number) OfflineCommand(number, nullptr, nullptr);
  return 1;
}

int CVMapControl::GetDataCacheSize(int kind) {
  if (!G().dataEngine) return 0;
  int number = kind == 1 ? 301 : kind == 2 ? 500 : kind == 3 ? 400 : kind == 6 ? 800 : 0;
  return number ? OfflineCommand(number, nullptr, nullptr) : 0;
}

int CVMapControl::ClearAllDataCaches() {
  if (!G().dataEngine) return 0;
  int r = 0;
  // All four commands are sent whatever the earlier ones answer; the result is non-zero as soon as
  // one answer is.
  for (int n : {303, 502, 405, 802}) r |= OfflineCommand(n, nullptr, nullptr);
  return r;
}

// Closes the temporary stores of the traffic, vector and satellite fronts
// (the data engine does it); ReopenDataStores opens them again.
int CVMapControl::CloseDataStores() {
  if (G().dataEngine) G().dataEngine->CloseStores();
  return 1;
}

int CVMapControl::ReopenDataStores() { return G().dataEngine ? G().dataEngine->ReopenStores() : 0; }

// ---- usage report ----

void CVMapControl::SendUsageReport() {
  // The report is dropped silently when Init could not make the cache or the client, or when no
  // host is configured.
  if (!m_pMemCache || !m_pHttpClient) return;
  std::string host = platform::foundation::Settings::stringForKey("MAP_CLIENT_HOST");
  if (host.empty()) return;
  CVString params;
  m_pMemCache->GetURLParams(params, 1, 0);
  CVString url((host + "/imap/sdk/tj?qt=vmap").c_str());
  url += params;
  m_pHttpClient->RequestGet(url, 0, 1, 1);
}

// ---- shared state for checks ----

IVMapDataengineInterface* CVMapControl::SharedDataEngine() { return G().dataEngine; }
IVStyleInterface* CVMapControl::SharedStyleEngine() { return G().style; }
int CVMapControl::SharedEngineReady() { return G().engineReady; }
bool CVMapControl::DataThreadExists() { return G().dataThread.GetHandle() != nullptr; }
// Counts the controls that got through Init; one that was merely created is not included.
int CVMapControl::ControlCount() {
  CVMutexLock g(G().listLock);
  return static_cast<int>(G().controls.size());
}

unsigned int CreateVMapControl(const CVString& name, void** out) {
  if (!out || name != CVString(KESTU_MAP_VMAP_CONTROL)) return VI_E_NOINTERFACE;
  // Hands out the one shared first control, not a new one per call. Each successful call adds a
  // reference through QueryInterface, so each needs its own Release; CreateMapControl is the way
  // to a separate control.
  CVMapControl* first = CVMapControl::GetFirstInstance();
  if (!first) return VI_E_NOINTERFACE;
  first->QueryInterface(name, out);
  return 0;
}

}  // namespace _kestu_framework
