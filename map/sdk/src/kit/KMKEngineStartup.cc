#include "map/sdk/src/kit/KMKEngineStartup.h"

#include <mutex>

#include "map/engine/dev/inc/vi/vos/VDeviceAPI.h"
#include "map/engine/dev/inc/vi/vos/VMsg.h"
#include "map/engine/dev/src/app/map/control/VMapControl.h"
#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "map/engine/dev/src/app/map/control/VSysConfig.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/OverlayLayers.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "map/sdk/src/text/KMTextBitmap.h"

namespace kmk {

namespace {

using _kestu_vi::CVComRegistry;
using _kestu_vi::CVString;

bool Start() {
  CAppMan* app = CAppMan::GetInstance();
  // Without a map manager (offline maps, a map view alone) the kit's base
  // starts here, the HTTP layer with it.
  if (!app->Initialised()) {
    app->Init();
    _kestu_vi::CVHttpClient::GlobalInit();
  }
  if (!_kestu_vi::CVMsg::InitMsg()) return false;
  // The map settings live beside the engine's configuration files.
  CVString documents;
  _kestu_vi::VDeviceAPI::GetDocumentPath(documents);
  _kestu_framework::CVSysConfig::GetInstance()->Init(documents + CVString("cfg/"), CVString("sysconfig"),
                                                     CVString("fifo"), 100, 100, 1 << 20, CVString());
  InstallTextBridge();
  return true;
}

}  // namespace

void RegisterMapComponents() {
  CAppMan::RegisterBaseComponents();
  CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VMAP_INSTANCE), _kestu_framework::CreateVMapControl);
  CVComRegistry::RegisterComponent(CVString(KESTU_MAP_SYSCONFIG_INSTANCE), _kestu_framework::CreateSysConfigInstance);
  _kestu_framework::RegisterBaseLayer();
  _kestu_framework::RegisterPoiMarkLayer();
  _kestu_framework::RegisterOverlayLayers();
}

bool StartMapEngine() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = Start(); });
  // Again on every call: a later start of the kit empties the registry.
  RegisterMapComponents();
  return ready;
}

}  // namespace kmk
