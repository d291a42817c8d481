/*
 * Hands each map view its engine control and keeps the views listed while they have one. The first
 * control starts the engine and stays with the manager; further ones are made from the first
 * listed view's control and released when their view is removed. One display link draws a frame
 * for the listed views, and the background flag both blocks that link and is passed on to the
 * controllers as a pause or resume. The file also installs the source through which the offline
 * maps reach a control.
 */
#include "map/sdk/src/kit/KMMapViewManager.h"

#include <algorithm>
#include <string>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/control/VStyle.h"
#include "map/engine/dev/src/app/map/core/KMAppTools.h"
#include "map/engine/dev/src/app/map/core/KMKMapControlSource.h"
#include "map/engine/dev/src/app/map/core/KMSDKDeviceInfo.h"
#include "map/engine/dev/src/app/map/layers/IVStyleInterface.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/view/KMMapMsgObserver.h"
#include "map/sdk/src/view/MapController.h"
#include "map/sdk/src/view/MapView.h"
#include "platform/ui/window.h"

using _kestu_framework::IVMapbaseInterface;
using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

KMMapViewManager& KMMapViewManager::sharedInstance() {
  // Never destroyed: the controls and the observer live for the process.
  static KMMapViewManager* instance = new KMMapViewManager();
  return *instance;
}

// A failed CreateInstance leaves firstMapControl_ null, so the next call tries it again.
// StartMapEngine runs its start once and repeats that first answer.
IVMapbaseInterface* KMMapViewManager::creatFirstMapControl() {
  // A control made earlier (the offline maps may need one before any view)
  // is the first view's too.
  if (firstMapControl_) return firstMapControl_;
  if (!kmk::StartMapEngine()) return nullptr;
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_STYLE_INSTANCE),
                                              _kestu_framework::CreateStyleEngineInstance);
  // StartMapEngine has registered this name already; the repeat changes nothing, since a name
  // keeps its first factory.
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VMAP_INSTANCE), _kestu_framework::CreateVMapControl);
  void* p = nullptr;
  if (_kestu_vi::CVComRegistry::CreateInstance(CVString(KESTU_MAP_VMAP_INSTANCE), CVString(KESTU_MAP_VMAP_CONTROL),
                                               &p) != 0 ||
      !p)
    return nullptr;
  // Stored before initResources, which returns at once while the member is null.
  firstMapControl_ = static_cast<IVMapbaseInterface*>(p);
  initResources();
  if (!observer_) observer_ = new KMMapMsgObserver();
  initMapDrawFreshParam();
  return firstMapControl_;
}

void KMMapViewManager::initResources() {
  if (!firstMapControl_) return;
  firstMapControl_->Init(InitBundle());
  // The engine's data folders stay out of device backups.
  CVString d;
  _kestu_vi::VDeviceAPI::GetDocumentPath(d);
  const std::string documents = _kestu_vi::CVCMMap::UnicodeToUtf8String(d);
  for (const char* folder : {"/cfg", "/vmp", "/KestuMap"}) KMAppTools::addSkipBackupAttributeToItemAtURL(documents + folder);
}

// Only looks up, never creates. The first match decides, even when it has no controller and the
// answer is null.
IVMapbaseInterface* KMMapViewManager::getCMapControlWithKMKMapView(const MapViewDelegate* mapView) const {
  for (const auto& v : mapViewList_) {
    if (!v || v->delegate().get() != mapView) continue;
    return v->controller() ? v->controller()->getCMapControl() : nullptr;
  }
  return nullptr;
}

// Used for the first control and for further ones, so they share the same folders and get the size
// of the screen, not of their view. A 320 x 480 point screen at 2 pixels per point gives cx 640,
// cy (480 - 20) * 2 = 920, ndpi 326 and fdpi 320; at scale 1 it gives 320, 460, 163 and 160.
CVBundle KMMapViewManager::InitBundle() {
  CVString d, c;
  _kestu_vi::VDeviceAPI::GetDocumentPath(d);
  _kestu_vi::VDeviceAPI::GetCachePath(c);
  // The scale is rounded up by a half; its whole part is the pixels per
  // point (2 on a retina screen: 326 dpi).
  const double scale = KMSDKDeviceInfo::retinaScreenScale();
  const bool high = scale > 1.0;
  const int s = KMSDKDeviceInfo::pixelScale();
  const platform::ui::Rect screen = platform::ui::Screen::bounds();
  const int w = static_cast<int>(screen.width()), h = static_cast<int>(screen.height() - 20.0);
  const CVString band(high ? "h/" : "l/");
  CVBundle b;
  b.SetString(CVString("cfgdataroot"), d + CVString("cfg/") + band);
  b.SetString(CVString("vmpdataroot"), d + CVString("vmp/") + band);
  b.SetString(CVString("tmpdataroot"), c + CVString("OnlineMapCache/"));
  b.SetString(CVString("tmpdatapast"), c + CVString("vmp/") + band);
  b.SetString(CVString("importroot"), d + CVString("KestuMap/vmp/") + band);
  b.SetString(CVString("stylerespath"), d + CVString("cfg/a/"));
  CVBundle size;
  size.SetInt(CVString("cx"), high ? w * s : w);
  size.SetInt(CVString("cy"), high ? h * s : h);
  b.SetBundle(CVString("viewsize"), size);
  b.SetInt(CVString("ndpi"), high ? 163 * s : 163);
  b.SetFloat(CVString("fdpi"), high ? 320.0f : 160.0f);
  // The limits are 20, 50, 5 and 50 times 1024 * 1024.
  b.SetInt(CVString("maptmpmax"), 20971520);
  b.SetInt(CVString("domtmpmax"), 52428800);
  b.SetInt(CVString("itstmpmax"), 5242880);
  b.SetInt(CVString("ssgtmpmax"), 52428800);
  return b;
}

// Runs when the first control is made and overwrites an interval set earlier. A display link
// already running keeps its own, since drawStart reads the value only when it creates one.
void KMMapViewManager::initMapDrawFreshParam() {
  const std::string model = KMSDKDeviceInfo::platform();
  auto starts = [&](const char* prefix) { return model.rfind(prefix, 0) == 0; };
  const bool slow = model == "iPhone1,1" || model == "iPhone1,2" || starts("iPhone2") || starts("iPhone3") ||
                    starts("iPod1") || starts("iPod2") || starts("iPod3") || starts("iPod4");
  animationFrameInterval_ = slow ? 2 : 1;
}

// Only lists the view. getCMapControlWithMapView then answers with the control its controller
// holds and makes none for it.
bool KMMapViewManager::addMapViewInManager(const std::shared_ptr<MapView>& view) {
  if (!view || std::find(mapViewList_.begin(), mapViewList_.end(), view) != mapViewList_.end()) return false;
  mapViewList_.push_back(view);
  return true;
}

bool KMMapViewManager::removeMapViewInManager(const MapView* view) {
  auto it = std::find_if(mapViewList_.begin(), mapViewList_.end(), [&](const auto& v) { return v.get() == view; });
  if (it == mapViewList_.end()) return false;
  // The view may be the list's last owner: it goes after the list is updated.
  std::shared_ptr<MapView> leaving = std::move(*it);
  mapViewList_.erase(it);
  // Only further controls have an entry here. The first control has none, so it outlives its view
  // and serves the next view that comes to an empty list.
  auto made = std::find_if(made_.begin(), made_.end(), [&](const Made& m) { return m.view == view; });
  if (made != made_.end()) {
    IVMapbaseInterface* control = made->control;
    // The entry goes before the release, so made_ never names a control whose creation reference
    // has been given up.
    made_.erase(made);
    control->Release();
  }
  return true;
}

// Three cases: a listed view gets its controller's control; an unlisted one gets a new control
// made from the first listed view's; with an empty list it gets the first control.
IVMapbaseInterface* KMMapViewManager::getCMapControlWithMapView(const std::shared_ptr<MapView>& view) {
  if (!view) return nullptr;
  auto listed = std::find(mapViewList_.begin(), mapViewList_.end(), view);
  if (listed != mapViewList_.end()) {
    const auto& controller = (*listed)->controller();
    return controller ? controller->getCMapControl() : nullptr;
  }
  if (!mapViewList_.empty()) {
    const auto& first = mapViewList_.front();
    IVMapbaseInterface* base = first && first->controller() ? first->controller()->getCMapControl() : nullptr;
    // The view is not listed yet, so a later request can try again once the first view has its
    // control.
    if (!base) return nullptr;
    IVMapbaseInterface* control = base->CreateMapControl();
    mapViewList_.push_back(view);
    if (!control) return nullptr;
    // The raw view pointer is a sound key: the list owns the view until removeMapViewInManager
    // drops both entries.
    made_.push_back(Made{view.get(), control});
    control->Init(InitBundle());
    return control;
  }
  IVMapbaseInterface* control = creatFirstMapControl();
  mapViewList_.push_back(view);
  return control;
}

// Does nothing while a link exists, so repeated calls never draw a frame twice.
void KMMapViewManager::drawStart() {
  if (isBackGround_ || displayLink_) return;
  displayLink_ = std::make_shared<platform::foundation::DisplayLink>(
      [](platform::foundation::DisplayLink&) { KMMapViewManager::sharedInstance().dramMapViews(); });
  displayLink_->setFrameInterval(static_cast<int>(animationFrameInterval_));
  displayLink_->addToRunLoop();
}

// With two or more views in the foreground, the link stays while one of them has drawFlag 1. The
// caller's own view is checked too, so its flag must be cleared first. With a single view, or in
// the background, the link stops regardless of flags.
void KMMapViewManager::drawStop() {
  if (mapViewList_.size() >= 2 && !isBackGround_) {
    for (const auto& v : mapViewList_)
      if (v && v->controller() && v->controller()->drawFlag() == 1) return;
  }
  if (displayLink_) displayLink_->invalidate();
  // drawStart makes a new link only when this member is null.
  displayLink_.reset();
}

void KMMapViewManager::dramMapViews() {
  if (isBackGround_) return;
  // A frame may change the list (a view leaving): walk a copy.
  const auto views = mapViewList_;
  // The copy also owns the views, so one removed during the walk stays valid and still gets this
  // frame.
  for (const auto& v : views) v->drawFrame();
}

namespace {
// Works on a copy, so a controller may add or remove views during its call. Views without a
// controller are skipped.
template <class F>
void EachController(const std::vector<std::shared_ptr<MapView>>& views, F f) {
  const auto copy = views;
  for (const auto& v : copy)
    if (v && v->controller()) f(*v->controller());
}
}  // namespace

void KMMapViewManager::OnPause() { EachController(mapViewList_, [](MapController& c) { c.OnPause(); }); }
void KMMapViewManager::OnResume() { EachController(mapViewList_, [](MapController& c) { c.OnResume(); }); }
void KMMapViewManager::OnBackground() { EachController(mapViewList_, [](MapController& c) { c.OnBackground(); }); }
void KMMapViewManager::OnForeground() { EachController(mapViewList_, [](MapController& c) { c.OnForeground(); }); }

void KMMapViewManager::setIsBackGround(bool on) {
  // Set before the controllers are told, so a drawStop made while pausing ends the link whatever
  // the flags, and a drawStart made while resuming is not refused.
  isBackGround_ = on;
  if (on)
    OnPause();
  else
    OnResume();
}

namespace {

// The offline maps' road to the map controls: the first map view's, or the
// kit's first control when no view exists. Installed when the map SDK is
// loaded, before any offline operation.
class OfflineControlSource : public KMKMapControlSource {
 public:
  IVMapbaseInterface* offlineMapControl() override {
    KMMapViewManager& manager = KMMapViewManager::sharedInstance();
    const auto& views = manager.getmapViewList();
    // The view is listed, so this creates nothing and is null while the view has no controller.
    if (!views.empty() && views.front()) return manager.getCMapControlWithMapView(views.front());
    return manager.creatFirstMapControl();
  }
};

// Nothing reads the constant; its initialiser does the installing at load time. The manager itself
// is first touched when a control is asked for.
[[maybe_unused]] const bool kOfflineControlSourceInstalled = [] {
  KMKMapControlSource::install(std::make_shared<OfflineControlSource>());
  return true;
}();

}  // namespace
