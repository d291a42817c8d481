// The heat map's tile service: the accepted points in a quad tree, the
// intensity scale per zoom level, and 256 x 256 tiles made on a serial queue
// by binning, a separable Gaussian blur and the colour map, cached until the
// binding takes them.
//
// Each data build is one immutable generation (points, tree, kernel, colour
// map, maxima, cache). Jobs keep the generation they were queued for, so
// clearing or replacing the data never frees what a job still reads, and a
// job of an older generation finishes into that generation's cache, which
// nobody reads any more.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "map/sdk/src/overlay/KMKHeatMap.h"
#include "platform/foundation/dispatch.h"

// Two corners in map units: latitude fields y (north), longitude fields x.
struct KMHeatMapBound {
  KMKLocationCoordinate northEast{0, 0};
  KMKLocationCoordinate southWest{0, 0};
};

class KMPointQuadTree {
 public:
  static constexpr size_t kCapacity = 40;
  explicit KMPointQuadTree(const KMHeatMapBound& bound) : bound_(bound) { points_.reserve(kCapacity); }
  // False for a point outside the bound (edges inside).
  bool insert(const std::shared_ptr<const KMKHeatMapNode>& node);
  void subdivide();
  // The points inside `q` (edges included) of this node and its children.
  std::vector<std::shared_ptr<const KMKHeatMapNode>> pointsInBound(const KMHeatMapBound& q) const;
  // Strict overlap.
  static bool isBounds_intersectsWith(const KMHeatMapBound& a, const KMHeatMapBound& b);
  const KMHeatMapBound& bound() const { return bound_; }

 private:
  void Collect(const KMHeatMapBound& q, std::vector<std::shared_ptr<const KMKHeatMapNode>>& out) const;
  KMHeatMapBound bound_;
  std::unique_ptr<KMPointQuadTree> northWest_, northEast_, southWest_, southEast_;
  std::vector<std::shared_ptr<const KMKHeatMapNode>> points_;
};

// A finished tile: width x height colours, rows from the top, each its own
// copy of a colour-map entry.
class KMTile {
 public:
  KMTile(int32_t width, int32_t height, std::vector<KMColorMapEntry> colors)
      : width(width), height(height), colorData(std::move(colors)) {}
  int32_t width, height;
  std::vector<KMColorMapEntry> colorData;
};

// A dictionary of tiles under one lock.
class KMDictionary {
 public:
  std::vector<std::string> allKeys() const;
  size_t count() const;
  std::shared_ptr<KMTile> objectForKey(const std::string& key) const;
  void setObject_forKey(std::shared_ptr<KMTile> tile, const std::string& key);
  // The removed tile, if any.
  std::shared_ptr<KMTile> removeObjectForKey(const std::string& key);
  void removeAllObjects();

 private:
  mutable std::mutex lock_;
  std::map<std::string, std::shared_ptr<KMTile>> table_;
};

class KMHeatMapService : public std::enable_shared_from_this<KMHeatMapService> {
 public:
  static constexpr int kTileSize = 256;
  static std::shared_ptr<KMHeatMapService> create();
  ~KMHeatMapService();

  // Map units a tile of `zoom` spans: 2^(26 - zoom) for 3..19, else none.
  static std::optional<double> tileWidth(int zoom);
  static std::vector<double> generateNewKernelWithRadius_andSd(int32_t r, double sd);
  static KMHeatMapBound getBounds(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes);
  // Indexes 0..18: m(5) for 0..5, m(z) for 6..10, m(10) for 11..18.
  static std::vector<double> getMaxIntensities(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes,
                                               const KMHeatMapBound& bound, int32_t r);
  static double getMaxValue(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes, const KMHeatMapBound& bound,
                            int32_t r, int32_t screenDim);
  // `grid` N x N (first index west to east), N = 2r + 256; `result` 256 x 256.
  static void convolve(const std::vector<double>& grid, const std::vector<double>& kernel, std::vector<double>& result);
  static std::shared_ptr<KMTile> colorize(const std::vector<double>& result, const KMColorMap& colorMap, double max);

  // Main thread: the accepted, projected input; built by initHeatMapData.
  void setHeatMapDataInfo(std::shared_ptr<const KMKHeatMap> data) { dataInfo_ = std::move(data); }
  const std::shared_ptr<const KMKHeatMap>& heatMapDataInfo() const { return dataInfo_; }
  void initHeatMapData();
  void clearHeatMapData();
  // Every tile may be made again.
  void heatMapNeedClean() { processKeys_.clear(); }

  // Main thread: the cached tile, or none while it is queued or made.
  std::shared_ptr<KMTile> getTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom);
  std::shared_ptr<KMTile> getTileFromCahce(const std::string& key) const;
  // True when a cached tile was removed.
  bool removeTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom);
  // The removed tile, if any.
  std::shared_ptr<KMTile> takeTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom);

  bool isDataBuildSuccess() const { return buildSuccess_; }
  bool isTileExist() const { return tileExist_; }
  // 0 while making, 1 after; none when never asked (or since a clean).
  std::optional<int> processState(int32_t x, int32_t y, int32_t zoom) const;
  const std::vector<double>& maxIntensities() const;
  const std::shared_ptr<platform::foundation::DispatchQueue>& serialQueue() const { return serial_; }

  struct Generation;

 private:
  KMHeatMapService();
  static std::string Key(int32_t x, int32_t y, int32_t zoom);
  static std::shared_ptr<KMTile> MakeTile(const Generation& g, int32_t x, int32_t y, int32_t zoom);

  std::shared_ptr<platform::foundation::DispatchQueue> serial_;
  std::shared_ptr<const KMKHeatMap> dataInfo_;
  std::shared_ptr<const Generation> current_;
  std::map<std::string, int> processKeys_;
  bool buildSuccess_ = false;
  bool tileExist_ = false;
};
