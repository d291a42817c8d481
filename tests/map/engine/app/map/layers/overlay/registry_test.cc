// The overlay layers are made by instance name through the component
// registry, answering only their own interface.
#include "map/engine/dev/src/app/map/layers/overlay/OverlayLayers.h"

#include <gtest/gtest.h>

#include "map/engine/dev/inc/vi/vos/VCom.h"
#include "map/engine/dev/src/app/map/layers/overlay/GroundLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/HeatmapLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/SDKHeatMapLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/TrafficLayer.h"

namespace fqtest {
namespace {

using namespace _kestu_framework;

// Runs four instance names through the component registry, each first with its own interface
// string and then with a foreign one. The first request must give a working layer holding a single
// reference, the second an error and a null pointer.
TEST(OverlayRegistry, LayersAreMadeByInstanceNameForTheirOwnInterface) {
  _kestu_vi::CVComRegistry::Init();
  RegisterOverlayLayers();
  RegisterOverlayLayers();  // a second registration changes nothing
  struct Case {
    const char* instance;
    const char* interface;
    const char* name;
  } cases[] = {{KESTU_MAP_VGROUNDLAYER_INSTANCE, KESTU_MAP_VGROUNDLAYER_CONTROL, "ground"},
               {KESTU_MAP_VSDKHEATMAPLAYER_INSTANCE, KESTU_MAP_VSDKHEATMAPLAYER_CONTROL, "tile"},
               {KESTU_MAP_VHEATMAPLAYER_INSTANCE, KESTU_MAP_VHEATMAPLAYER_CONTROL, "heatmap"},
               {KESTU_MAP_VTRAFFICLAYER_INSTANCE, KESTU_MAP_VTRAFFICLAYER_CONTROL, "its"}};
  for (const Case& c : cases) {
    void* p = nullptr;
    ASSERT_EQ(0u, _kestu_vi::CVComRegistry::CreateInstance(CVString(c.instance), CVString(c.interface), &p));
    ASSERT_TRUE(p);
    // A void pointer carries no type, so it goes back to IVInterface first; only from there can
    // the compiler apply any offset to CBaseLayer. The name round trip below then exercises the
    // resulting pointer.
    auto* layer = static_cast<CBaseLayer*>(static_cast<IVInterface*>(p));
    layer->SetName(CVString(c.name));
    EXPECT_TRUE(layer->GetName() == CVString(c.name));
    EXPECT_EQ(0, layer->Release());  // the last reference destroys it
    // Starts non-null so that the null check below proves the refused call wrote to q, rather than
    // leaving it untouched.
    void* q = reinterpret_cast<void*>(1);
    EXPECT_EQ(VI_E_NOINTERFACE,
              _kestu_vi::CVComRegistry::CreateInstance(CVString(c.instance), CVString("kestu_map_other"), &q));
    EXPECT_EQ(nullptr, q);
  }
}

}  // namespace
}  // namespace fqtest
