// The user heat map of one map view: the engine's "tile" layer made through
// the map view's control, the tile service behind it, and the engine's tile
// callback, which hands finished tiles over as bundles of premultiplied
// RGBA bytes. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "map/engine/dev/inc/vi/vos/VBundle.h"
#include "map/sdk/src/overlay/KMHeatMapService.h"
#include "map/sdk/src/view/KitOverlays.h"

// Fills "image_width", "image_height" and "image_data" (a handle of 256 x 256
// x 4 bytes from the engine allocator, premultiplied RGBA, rows from the
// north); false for a tile without colours.
bool KMTileToBundle(const KMTile& tile, _kestu_vi::CVBundle* bundle);

class KMHeatMapOverlay : public BaseOverlay, public std::enable_shared_from_this<KMHeatMapOverlay> {
 public:
  // Makes the layer (shown when made) and joins the live overlays.
  static std::shared_ptr<KMHeatMapOverlay> initWithMapView(const std::shared_ptr<KitOverlayMapView>& mapView);
  using BaseOverlay::BaseOverlay;

  void initHeatMapLayer();
  void show(bool on);
  // Shows and redraws the layer when there is one.
  void updateHeatMapLayer();
  // Hides the layer, drops the data and the engine's tiles.
  void removeHeatMapLayer();
  // The engine's tiles go and every tile may be made again.
  void heatMapNeedClean();
  // The tile of the request's "x", "y" and "zoom" into `tileBundle` when it
  // is ready (and out of the cache); false otherwise.
  bool getheatMapDataCallBackInter_andLayerID_paraBundle(_kestu_vi::CVBundle* tileBundle, uint64_t layerID,
                                                         _kestu_vi::CVBundle* paraBundle);
  void uninit();
  static void removeObserverLayers();

  const std::shared_ptr<KMHeatMapService>& heatMapService() const { return service_; }
  void setHeatMapService(std::shared_ptr<KMHeatMapService> s) { service_ = std::move(s); }
  uint64_t uHeatMaplayerID() const { return layerID_; }
  void setUHeatMaplayerID(uint64_t id) { layerID_ = id; }

 private:
  std::shared_ptr<KMHeatMapService> service_ = KMHeatMapService::create();
  uint64_t layerID_ = 0;
};

// The engine's tile callback: 1 when a live overlay of `layer` handed a tile
// over, else 0.
int KMHeatMapTileCallback(_kestu_vi::CVBundle* tileBundle, void* layer, int* code, _kestu_vi::CVBundle* paraBundle);
