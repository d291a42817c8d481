/*
 * Joins the engine's tile requests to the heat-map service. The engine is given a plain function,
 * so KMHeatMapTileCallback has to find the overlay again by comparing the layer handle with the
 * ids of the live overlays. The first request for a tile normally comes back empty and only queues
 * the tile in the service; a later request copies it into the bundle and takes it out of the
 * cache.
 */
#include "map/sdk/src/overlay/KMHeatMapOverlay.h"

#include <algorithm>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/app/map/layers/IVMapbaseInterface.h"

using _kestu_vi::CVBundle;
using _kestu_vi::CVString;

namespace {

// Held weakly: an overlay gone without uninit answers nothing.
std::vector<std::weak_ptr<KMHeatMapOverlay>>& LiveOverlays() {
  static std::vector<std::weak_ptr<KMHeatMapOverlay>> list;
  return list;
}

// Truncates, then clamps: 0.5 gives 127, and 1.2 gives 306 and so 255.
uint8_t Byte(float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(v * 255), 0, 255)); }

}  // namespace

bool KMTileToBundle(const KMTile& tile, CVBundle* bundle) {
  // Negative sizes become 0 before the cast, which would otherwise turn them into huge counts.
  const size_t n = static_cast<size_t>(std::max(tile.width, 0)) * static_cast<size_t>(std::max(tile.height, 0));
  if (!bundle || n == 0 || tile.colorData.size() < n) return false;
  auto* bytes = static_cast<uint8_t*>(_kestu_vi::CVMem::Allocate(static_cast<unsigned int>(n * 4), __FILE__, __LINE__));
  if (!bytes) return false;
  for (size_t i = 0; i < n; ++i) {
    const KMColorMapEntry& c = tile.colorData[i];
    // Half-opaque {1, 0.5, 0, 0.5} gives a = 127, then 255 * 127 / 255 = 127 and 127 * 127 / 255 =
    // 63, so the stored bytes are 127, 63, 0, 127.
    int a = Byte(c[3]);
    bytes[i * 4] = static_cast<uint8_t>(Byte(c[0]) * a / 255);
    bytes[i * 4 + 1] = static_cast<uint8_t>(Byte(c[1]) * a / 255);
    bytes[i * 4 + 2] = static_cast<uint8_t>(Byte(c[2]) * a / 255);
    bytes[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  bundle->SetInt(CVString("image_width"), tile.width);
  bundle->SetInt(CVString("image_height"), tile.height);
  bundle->SetHandle(CVString("image_data"), reinterpret_cast<uintptr_t>(bytes));
  return true;
}

std::shared_ptr<KMHeatMapOverlay> KMHeatMapOverlay::initWithMapView(const std::shared_ptr<KitOverlayMapView>& mapView) {
  auto overlay = std::make_shared<KMHeatMapOverlay>(mapView);
  overlay->initHeatMapLayer();
  LiveOverlays().push_back(overlay);
  return overlay;
}

// Without a control the id stays 0, which show, updateHeatMapLayer and uninit read as "no layer".
void KMHeatMapOverlay::initHeatMapLayer() {
  auto map = mapView();
  auto* control = map ? map->getCMapControl() : nullptr;
  if (!control) return;
  layerID_ = static_cast<uint64_t>(
      control->AddLayer(reinterpret_cast<void*>(&KMHeatMapTileCallback), 6, 500, CVString("tile")));
  if (layerID_ != 0) control->ShowLayer(static_cast<int64_t>(layerID_), 1);
}

void KMHeatMapOverlay::show(bool on) {
  BaseOverlay::show(on);
  auto map = mapView();
  auto* control = map ? map->getCMapControl() : nullptr;
  if (!control || layerID_ == 0) return;
  control->ShowLayer(static_cast<int64_t>(layerID_), on ? 1 : 0);
  control->UpdateLayer(static_cast<int64_t>(layerID_));
}

void KMHeatMapOverlay::updateHeatMapLayer() {
  if (layerID_ != 0) show(true);
}

// The layer itself stays registered with the control; uninit is what removes it.
void KMHeatMapOverlay::removeHeatMapLayer() {
  show(false);
  service_->clearHeatMapData();
  auto map = mapView();
  if (auto* control = map ? map->getCMapControl() : nullptr) control->ClearUserHeatMap();
}

void KMHeatMapOverlay::heatMapNeedClean() {
  auto map = mapView();
  if (auto* control = map ? map->getCMapControl() : nullptr) control->ClearUserHeatMap();
  // Tiles already handed over are gone from the cache but still marked as made; without clearing
  // those marks the service would not queue them again for this data.
  service_->heatMapNeedClean();
}

bool KMHeatMapOverlay::getheatMapDataCallBackInter_andLayerID_paraBundle(CVBundle* tileBundle, uint64_t,
                                                                        CVBundle* paraBundle) {
  if (!paraBundle || !tileBundle || !service_->isDataBuildSuccess()) return false;
  int x = paraBundle->GetInt(CVString("x")), y = paraBundle->GetInt(CVString("y"));
  int zoom = paraBundle->GetInt(CVString("zoom"));
  auto tile = service_->getTileWithX_withY_withZoom(x, y, zoom);
  if (!tile || !KMTileToBundle(*tile, tileBundle)) return false;
  // Removed only after the copy succeeded, so a failed bundle leaves the tile cached for the next
  // request.
  service_->removeTileWithX_withY_withZoom(x, y, zoom);
  return true;
}

void KMHeatMapOverlay::uninit() {
  // The layer goes with its map view: the first control outlives its views
  // and would keep showing every heat-map layer ever added to it.
  auto map = mapView();
  if (auto* control = map ? map->getCMapControl() : nullptr; control && layerID_ != 0)
    control->RemoveLayer(static_cast<int64_t>(layerID_));
  layerID_ = 0;
  auto& list = LiveOverlays();
  // Expired entries are swept out along with this one.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [this](const std::weak_ptr<KMHeatMapOverlay>& w) {
                              auto o = w.lock();
                              return !o || o.get() == this;
                            }),
             list.end());
}

void KMHeatMapOverlay::removeObserverLayers() { LiveOverlays().clear(); }

int KMHeatMapTileCallback(CVBundle* tileBundle, void* layer, int*, CVBundle* paraBundle) {
  const uint64_t id = reinterpret_cast<uintptr_t>(layer);
  // Strong references are taken first, so no overlay can die during the calls below and a change
  // to the list cannot upset the loop.
  std::vector<std::shared_ptr<KMHeatMapOverlay>> live;
  for (const auto& w : LiveOverlays())
    if (auto o = w.lock()) live.push_back(o);
  bool any = false;
  for (const auto& o : live)
    if (o->uHeatMaplayerID() == id && o->getheatMapDataCallBackInter_andLayerID_paraBundle(tileBundle, id, paraBundle))
      any = true;
  return any ? 1 : 0;
}
