// The application's own heat map: the visible world cut into square tiles of
// the current level, each tile's image asked of a tile callback (installed
// through SetContext) the first time it is drawn, kept as a texture until
// ClearTiles, and drawn as a textured quad.
#pragma once

#include <cstdint>

#include "map/engine/dev/src/app/map/layers/BaseLayer.h"
#include "map/engine/dev/src/app/map/layers/overlay/LayerFactory.h"
#include "map/engine/dev/src/app/map/layers/LayerSwitches.h"

namespace _kestu_framework {

#define KESTU_MAP_VSDKHEATMAPLAYER_INSTANCE "kestu_map_vsdkheatmaplayer_0"
#define KESTU_MAP_VSDKHEATMAPLAYER_CONTROL "kestu_map_vsdkheatmaplayer_control"

// Tile callback: (answer, layer, request code, request) -> non-zero when it
// answered. The request holds "x", "y", "zoom"; the answer "image_data"
// (premultiplied RGBA rows top first, engine allocator, taken over),
// "image_width", "image_height".
typedef int (*VHeatMapTileFn)(CVBundle* answer, void* layer, int* code, CVBundle* request);
constexpr int kHeatMapTileRequest = 89076;
constexpr int kHeatMapMaxTiles = 5000;

class CSDKHeatMapLayerDataModel {
 public:
  virtual ~CSDKHeatMapLayerDataModel() = default;
  virtual void CopyFrom(const CSDKHeatMapLayerDataModel& other);

  CVString m_strKey;
  unsigned char* m_pPixels = nullptr;
  uint32_t m_nImageWidth = 0;
  uint32_t m_nImageHeight = 0;
  uint32_t m_nLevel = 0;
  uint32_t m_nTileWidth = 0;
  uint32_t m_nTileHeight = 0;
  int m_nLeft = 0;
  int m_nBottom = 0;
  int m_nRight = 0;
  int m_nTop = 0;
  int m_nColumn = 0;
  int m_nRow = 0;
};

class CSDKHeatMapLayerData : public CBaseLayerData {
 public:
  ~CSDKHeatMapLayerData() override { Clear(); }
  void Clear() override;
  void SetTiles(CSDKHeatMapLayerDataModel* const* tiles, int count, const CMapStatus& status);
  int Count() const { return m_nCount; }
  const CSDKHeatMapLayerDataModel* Tile(int i) const { return m_pTiles[i]; }

 private:
  CSDKHeatMapLayerDataModel** m_pTiles = nullptr;
  int m_nCount = 0;
};

class IVSDKHeatMapLayerInterface : public CBaseLayer {};

class CSDKHeatMapLayer : public TLayerComponent<CSDKHeatMapLayer, IVSDKHeatMapLayerInterface>, public IVTileClearing {
 public:
  static constexpr const char* kInterfaceName = KESTU_MAP_VSDKHEATMAPLAYER_CONTROL;
  CSDKHeatMapLayer();
  ~CSDKHeatMapLayer() override;

  int Draw(const CMapStatus& status, int pass) override;
  int PrepareData(CMapStatus& status) override;
  int HitTest(CVBundle&, int64_t, int) override { return 0; }
  void ClearData() override;
  void SetContext(void* context) override;
  void ClearTiles() override;

  // Tile size in map units at a level (3..19), else 0.
  static int TileSize(int level);
  // Data thread, under the tile lock: the tiles of a map rectangle (y grows
  // upwards); an empty rectangle or one outside the world keeps the list.
  void BuildTiles(int level, const _kestu_vi::CVRect& bound);
  int TileCount();
  CVString TileKey(int index);

 private:
  void DrawTile(const CSDKHeatMapLayerDataModel& tile, const CMapStatus& status);
 public:
  // The tile's quad in the status's pixels: its side and its translation
  // from the status centre.
  static void TileQuad(const CSDKHeatMapLayerDataModel& tile, const CMapStatus& status, float* side, float* dx,
                       float* dy);

 private:
  GLResourceRecord* RequestTile(const CSDKHeatMapLayerDataModel& tile);
  void DeleteTiles();

  CSDKHeatMapLayerData m_data[2];
  CSDKHeatMapLayerDataModel** m_pTiles = nullptr;
  int m_nTileCount = 0;
  _kestu_vi::CVMutex m_tileLock;
  std::atomic<VHeatMapTileFn> m_pCallback{nullptr};
};

// Registry factory of the layer.
unsigned int CreateSDKHeatMapLayerInstance(const CVString& name, void** out);

}  // namespace _kestu_framework
