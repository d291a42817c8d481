/*
 * Links the instance name of each overlay layer to the function that makes it. Nothing is created
 * here; a layer comes into being when the registry calls its factory.
 */
#include "map/engine/dev/src/app/map/layers/overlay/OverlayLayers.h"

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/layers/overlay/GroundLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/HeatmapLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/SDKHeatMapLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficEventLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"

namespace _kestu_framework {

// Has to run before a layer is asked for by name. The instance name finds the factory, while the
// interface name passed to that factory is a different one: the ground and heat-map layers answer
// only to their control name.
void RegisterOverlayLayers() {
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VGROUNDLAYER_INSTANCE), CreateGroundLayerInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VSDKHEATMAPLAYER_INSTANCE),
                                              CreateSDKHeatMapLayerInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VTRAFFICEVENTLAYER_INSTANCE),
                                              CreateTrafficEventLayerInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VHEATMAPLAYER_INSTANCE), CreateHeatmapLayerInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VTRAFFICLAYER_INSTANCE), CreateTrafficLayerInstance);
}

}  // namespace _kestu_framework
