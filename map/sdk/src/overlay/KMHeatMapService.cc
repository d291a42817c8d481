/*
 * Turns weighted points into coloured map tiles in two asynchronous stages. initHeatMapData
 * gathers what a build needs into a Generation, fills its quad tree on a global queue and then
 * sets buildSuccess_ on the main thread. After that getTileWithX_withY_withZoom answers from the
 * cache or queues MakeTile on the serial queue, and a notification says when to ask again. The
 * flags, current_ and processKeys_ have no lock and belong to the main thread; workers share only
 * the generation, whose cache locks itself.
 */
#include "map/sdk/src/overlay/KMHeatMapService.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>
#include <unordered_map>

#include "map/engine/dev/src/app/map/core/KMKNotificationCenter.h"
#include "platform/foundation/console.h"

using platform::foundation::DispatchQueue;

// The service holds it as const, but tree and cache point to objects that still change: one build
// job fills the tree before tile jobs read it, and tile jobs add to the cache under its lock.
struct KMHeatMapService::Generation {
  std::shared_ptr<const KMKHeatMap> data;
  int32_t radius = 0;
  std::vector<double> kernel;
  KMColorMap colorMap;
  std::vector<double> maxIntensities;
  KMHeatMapBound bound;
  std::shared_ptr<KMPointQuadTree> tree;  // filled on a global queue before tiles are asked for
  std::shared_ptr<KMDictionary> cache = std::make_shared<KMDictionary>();
};

// ---- quad tree ----

namespace {

bool Contains(const KMHeatMapBound& b, const KMKLocationCoordinate& p) {
  return p.latitude >= b.southWest.latitude && p.latitude <= b.northEast.latitude &&
         p.longitude >= b.southWest.longitude && p.longitude <= b.northEast.longitude;
}

bool Inside(const KMHeatMapBound& inner, const KMHeatMapBound& outer) {
  return Contains(outer, inner.northEast) && Contains(outer, inner.southWest);
}

}  // namespace

// The first 40 points stay in this node for good; later ones go down to a child. 100 points on one
// spot thus put 40 here, 40 in a child and 20 in a grandchild. A point on a dividing line fits
// several children, but the first to accept it ends the search, so it is stored once.
bool KMPointQuadTree::insert(const std::shared_ptr<const KMKHeatMapNode>& node) {
  if (!node || !Contains(bound_, node->pt)) return false;
  if (points_.size() < kCapacity) {
    points_.push_back(node);
    return true;
  }
  if (!northEast_) subdivide();
  if (northEast_->insert(node) || northWest_->insert(node) || southEast_->insert(node)) return true;
  return southWest_->insert(node);
}

// Each bound is written north-east corner first, latitude before longitude. A square from 0 to 8
// has its middle at 4, so northWest_ covers latitude 4 to 8 and longitude 0 to 4. Neighbours share
// their edges, which leaves no gap.
void KMPointQuadTree::subdivide() {
  double midY = (bound_.northEast.latitude + bound_.southWest.latitude) / 2;
  double midX = (bound_.northEast.longitude + bound_.southWest.longitude) / 2;
  double n = bound_.northEast.latitude, s = bound_.southWest.latitude;
  double e = bound_.northEast.longitude, w = bound_.southWest.longitude;
  northWest_ = std::make_unique<KMPointQuadTree>(KMHeatMapBound{{n, midX}, {midY, w}});
  northEast_ = std::make_unique<KMPointQuadTree>(KMHeatMapBound{{n, e}, {midY, midX}});
  southWest_ = std::make_unique<KMPointQuadTree>(KMHeatMapBound{{midY, midX}, {s, w}});
  southEast_ = std::make_unique<KMPointQuadTree>(KMHeatMapBound{{midY, e}, {s, midX}});
}

bool KMPointQuadTree::isBounds_intersectsWith(const KMHeatMapBound& a, const KMHeatMapBound& b) {
  return b.southWest.longitude < a.northEast.longitude && b.northEast.longitude > a.southWest.longitude &&
         b.southWest.latitude < a.northEast.latitude && b.northEast.latitude > a.southWest.latitude;
}

void KMPointQuadTree::Collect(const KMHeatMapBound& q, std::vector<std::shared_ptr<const KMKHeatMapNode>>& out) const {
  if (!isBounds_intersectsWith(bound_, q)) return;
  if (Inside(bound_, q)) {
    out.insert(out.end(), points_.begin(), points_.end());
  } else {
    for (const auto& p : points_)
      if (Contains(q, p->pt)) out.push_back(p);
  }
  // Children are visited even when this node lies wholly inside q, because points are kept at
  // every level. subdivide makes all four together, so testing one is enough.
  if (northEast_) {
    northEast_->Collect(q, out);
    northWest_->Collect(q, out);
    southEast_->Collect(q, out);
    southWest_->Collect(q, out);
  }
}

std::vector<std::shared_ptr<const KMKHeatMapNode>> KMPointQuadTree::pointsInBound(const KMHeatMapBound& q) const {
  std::vector<std::shared_ptr<const KMKHeatMapNode>> out;
  Collect(q, out);
  return out;
}

// ---- dictionary ----

std::vector<std::string> KMDictionary::allKeys() const {
  std::lock_guard<std::mutex> l(lock_);
  std::vector<std::string> keys;
  for (const auto& [k, v] : table_) keys.push_back(k);
  return keys;
}

size_t KMDictionary::count() const {
  std::lock_guard<std::mutex> l(lock_);
  return table_.size();
}

std::shared_ptr<KMTile> KMDictionary::objectForKey(const std::string& key) const {
  if (key.empty()) return nullptr;
  std::lock_guard<std::mutex> l(lock_);
  auto it = table_.find(key);
  return it == table_.end() ? nullptr : it->second;
}

void KMDictionary::setObject_forKey(std::shared_ptr<KMTile> tile, const std::string& key) {
  if (!tile || key.empty()) return;
  std::lock_guard<std::mutex> l(lock_);
  table_[key] = std::move(tile);
}

// Finding and erasing under one lock means that two callers cannot both receive the same tile.
std::shared_ptr<KMTile> KMDictionary::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> l(lock_);
  auto it = table_.find(key);
  if (it == table_.end()) return nullptr;
  auto tile = std::move(it->second);
  table_.erase(it);
  return tile;
}

void KMDictionary::removeAllObjects() {
  std::lock_guard<std::mutex> l(lock_);
  table_.clear();
}

// ---- service ----

KMHeatMapService::KMHeatMapService() : serial_(DispatchQueue::createSerial("serialMakeTile")) {}
KMHeatMapService::~KMHeatMapService() {
  // An inline queue is left out, because the task below would block this thread before released
  // could be set.
  if (!serial_ || serial_->isInlineForTesting()) return;
  // Waits for the tiles queued so far (none of them waits for the main
  // thread) without serving the main run loop meanwhile. The queue's last
  // reference then goes inside its own last task, so the queue ends on its
  // own thread and never pumps the caller's run loop.
  std::shared_ptr<DispatchQueue> queue = std::move(serial_);
  auto reached = std::make_shared<std::promise<void>>();
  std::future<void> reachedDone = reached->get_future();
  std::promise<void> released;
  std::shared_future<void> releasedDone = released.get_future().share();
  queue->async([queue, reached, releasedDone] {
    reached->set_value();
    releasedDone.wait();
  });
  reachedDone.wait();
  queue.reset();
  released.set_value();
}

std::shared_ptr<KMHeatMapService> KMHeatMapService::create() {
  return std::shared_ptr<KMHeatMapService>(new KMHeatMapService());
}

// Zoom 3 gives 2^23 = 8388608 units, zoom 18 gives 256, one unit per pixel, and zoom 19 gives 128.
std::optional<double> KMHeatMapService::tileWidth(int zoom) {
  if (zoom < 3 || zoom > 19) return std::nullopt;
  return std::exp2(26 - zoom);
}

std::vector<double> KMHeatMapService::generateNewKernelWithRadius_andSd(int32_t r, double sd) {
  std::vector<double> k(static_cast<size_t>(std::max(0, 2 * r + 1)));
  for (size_t i = 0; i < k.size(); ++i) {
    double d = static_cast<double>(i) - r;
    k[i] = std::exp(-(d * d) / (2 * sd * sd));
  }
  return k;
}

KMHeatMapBound KMHeatMapService::getBounds(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes) {
  KMHeatMapBound b;
  if (nodes.empty()) return b;
  b.northEast = b.southWest = nodes.front()->pt;
  for (const auto& n : nodes) {
    b.northEast.latitude = std::max(b.northEast.latitude, n->pt.latitude);
    b.northEast.longitude = std::max(b.northEast.longitude, n->pt.longitude);
    b.southWest.latitude = std::min(b.southWest.latitude, n->pt.latitude);
    b.southWest.longitude = std::min(b.southWest.longitude, n->pt.longitude);
  }
  return b;
}

// Estimates the heaviest spot by summing intensities in square buckets roughly one blur diameter
// wide. With r = 20 and screenDim = 5120 the longer side is cut into 5120 / 40 = 128 buckets. When
// all points coincide the scale is 0 and one bucket holds the whole sum.
double KMHeatMapService::getMaxValue(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes,
                                     const KMHeatMapBound& bound, int32_t r, int32_t screenDim) {
  double spanX = bound.northEast.longitude - bound.southWest.longitude;
  double spanY = bound.northEast.latitude - bound.southWest.latitude;
  int32_t buckets = r > 0 ? screenDim / (2 * r) : 0;
  double span = std::max(spanX, spanY);
  double scale = span > 0 ? buckets / span : 0;
  std::unordered_map<int64_t, double> sums;
  double max = 0;
  for (const auto& n : nodes) {
    int64_t bx = KMKSaturateToInt32(scale * (n->pt.longitude - bound.southWest.longitude));
    int64_t by = KMKSaturateToInt32(scale * (n->pt.latitude - bound.southWest.latitude));
    double& v = sums[(bx << 32) ^ (by & 0xffffffff)];
    v += n->intensity;
    max = std::max(max, v);
  }
  return max;
}

std::vector<double> KMHeatMapService::getMaxIntensities(const std::vector<std::shared_ptr<KMKHeatMapNode>>& nodes,
                                                        const KMHeatMapBound& bound, int32_t r) {
  // MakeTile reads index zoom - 1, so zoom 19 needs the nineteenth entry.
  std::vector<double> out(19);
  double m[11] = {};
  for (int z = 5; z <= 10; ++z)
    m[z] = getMaxValue(nodes, bound, r, static_cast<int32_t>(std::exp2(z - 3) * 1280));
  for (int i = 0; i <= 18; ++i) out[static_cast<size_t>(i)] = m[std::clamp(i, 5, 10)];
  return out;
}

// Blurs along the first index, then along the second, which costs two runs of 2r + 1 weights per
// cell instead of (2r + 1) squared. The grid's margin of r cells lets points just outside the tile
// bleed into it, so colour carries on across tile borders. The kernel length must be odd and match
// the grid.
void KMHeatMapService::convolve(const std::vector<double>& grid, const std::vector<double>& kernel,
                                std::vector<double>& result) {
  const int r = static_cast<int>(kernel.size() / 2), n = 2 * r + kTileSize;
  std::vector<double> mid(static_cast<size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      double cell = grid[static_cast<size_t>(i) * n + j];
      if (cell == 0) continue;
      for (int a = std::max(r, i - r); a <= std::min(r + kTileSize - 1, i + r); ++a)
        mid[static_cast<size_t>(a) * n + j] += cell * kernel[static_cast<size_t>(a - i + r)];
    }
  }
  result.assign(static_cast<size_t>(kTileSize) * kTileSize, 0.0);
  for (int a = r; a < r + kTileSize; ++a) {
    for (int j = 0; j < n; ++j) {
      double v = mid[static_cast<size_t>(a) * n + j];
      if (v == 0) continue;
      for (int b = std::max(r, j - r); b <= std::min(r + kTileSize - 1, j + r); ++b)
        result[static_cast<size_t>(a - r) * kTileSize + (b - r)] += v * kernel[static_cast<size_t>(b - j + r)];
    }
  }
}

std::shared_ptr<KMTile> KMHeatMapService::colorize(const std::vector<double>& result, const KMColorMap& colorMap,
                                                   double max) {
  if (colorMap.size() < 1000) return nullptr;
  std::vector<KMColorMapEntry> colors(static_cast<size_t>(kTileSize) * kTileSize);
  for (int j = 0; j < kTileSize; ++j) {
    for (int i = 0; i < kTileSize; ++i) {
      double v = result[static_cast<size_t>(i) * kTileSize + j];
      size_t entry = 0;
      if (v > 0) {
        // With max = 50, a value of 25 gives floor(499.5) = 499. Blurred sums can exceed max,
        // which is only a bucket estimate, so the entry is capped at 999.
        double idx = max > 0 ? std::floor(v * (999 / max)) : 999;
        entry = idx > 999 ? 999 : static_cast<size_t>(idx);
      }
      // The first index of result runs west to east, while a tile is stored row by row from the
      // top, so the indexes swap here.
      colors[static_cast<size_t>(j) * kTileSize + i] = colorMap[entry];
    }
  }
  return std::make_shared<KMTile>(kTileSize, kTileSize, std::move(colors));
}

std::string KMHeatMapService::Key(int32_t x, int32_t y, int32_t zoom) {
  char buf[48];
  // The separators keep 1, 12 and 11, 2 apart.
  std::snprintf(buf, sizeof buf, "%d#%d#%d", x, y, zoom);
  return buf;
}

void KMHeatMapService::initHeatMapData() {
  // From here on old tiles are no longer served, and jobs of the former generation fail the
  // current_ check when they report back.
  buildSuccess_ = false;
  tileExist_ = false;
  processKeys_.clear();
  current_.reset();
  if (!dataInfo_) return;
  auto g = std::make_shared<Generation>();
  g->data = dataInfo_;
  g->radius = dataInfo_->mRadius;
  g->kernel = generateNewKernelWithRadius_andSd(g->radius, g->radius / 3.0);
  g->colorMap = dataInfo_->mGradient ? dataInfo_->mGradient->generateColorMap(dataInfo_->mOpacity)
                                     : KMKGradient::init()->generateColorMap(dataInfo_->mOpacity);
  static const std::vector<std::shared_ptr<KMKHeatMapNode>> kNone;
  const auto& nodes = dataInfo_->mData ? *dataInfo_->mData : kNone;
  g->bound = getBounds(nodes);
  // Set before the job is queued, since its main-thread part compares current_ with the generation
  // it built.
  current_ = g;
  // Null or empty mData ends here, which is why the job below can dereference mData without a
  // test.
  if (g->bound.northEast.latitude == 0 && g->bound.northEast.longitude == 0 && g->bound.southWest.latitude == 0 &&
      g->bound.southWest.longitude == 0) {
    platform::foundation::Console::log("_quadtreeBounds==nil");
    return;
  }
  g->tree = std::make_shared<KMPointQuadTree>(g->bound);
  std::weak_ptr<KMHeatMapService> weak = weak_from_this();
  std::shared_ptr<const Generation> built = g;
  DispatchQueue::globalQueue()->async([weak, built] {
    for (const auto& n : *built->data->mData) built->tree->insert(n);
    DispatchQueue::mainQueue()->async([weak, built] {
      auto self = weak.lock();
      // A newer build or a clear has taken over, so this one must not mark the service ready.
      if (!self || self->current_ != built) return;
      self->buildSuccess_ = true;
      KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationHeatMapUpdate,
                                                                                    self.get());
    });
  });
  // The job above reads only the data and the tree, so the maxima can be filled in while it runs.
  g->maxIntensities = getMaxIntensities(nodes, g->bound, g->radius);
}

void KMHeatMapService::clearHeatMapData() {
  dataInfo_.reset();
  current_.reset();
  processKeys_.clear();
  buildSuccess_ = false;
}

// The reference reaches into the current generation and must not be kept past the next build or
// clear.
const std::vector<double>& KMHeatMapService::maxIntensities() const {
  static const std::vector<double> kNone;
  return current_ ? current_->maxIntensities : kNone;
}

std::optional<int> KMHeatMapService::processState(int32_t x, int32_t y, int32_t zoom) const {
  auto it = processKeys_.find(Key(x, y, zoom));
  if (it == processKeys_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<KMTile> KMHeatMapService::getTileFromCahce(const std::string& key) const {
  return current_ ? current_->cache->objectForKey(key) : nullptr;
}

std::shared_ptr<KMTile> KMHeatMapService::takeTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom) {
  return current_ ? current_->cache->removeObjectForKey(Key(x, y, zoom)) : nullptr;
}

bool KMHeatMapService::removeTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom) {
  return takeTileWithX_withY_withZoom(x, y, zoom) != nullptr;
}

// Take the key "10#5#12". The first call records state 0, queues the job and returns null, as do
// calls made meanwhile; once made, the tile is returned until it is removed. After that the
// recorded key blocks a second making until heatMapNeedClean or a new build.
std::shared_ptr<KMTile> KMHeatMapService::getTileWithX_withY_withZoom(int32_t x, int32_t y, int32_t zoom) {
  tileExist_ = false;
  if (!current_ || !buildSuccess_) return nullptr;
  const std::string key = Key(x, y, zoom);
  if (auto tile = current_->cache->objectForKey(key)) {
    tileExist_ = true;
    return tile;
  }
  if (processKeys_.count(key)) return nullptr;
  processKeys_[key] = 0;
  std::weak_ptr<KMHeatMapService> weak = weak_from_this();
  std::shared_ptr<const Generation> g = current_;
  serial_->async([weak, g, key, x, y, zoom] {
    // A tile with nothing to draw is not stored, yet its key still becomes 1 below, so it is not
    // tried again on each request.
    if (auto tile = MakeTile(*g, x, y, zoom)) g->cache->setObject_forKey(std::move(tile), key);
    DispatchQueue::mainQueue()->async([weak, g, key] {
      auto self = weak.lock();
      if (!self || self->current_ != g) return;  // a result of replaced data
      self->processKeys_[key] = 1;
      self->tileExist_ = true;
      KMKNotificationCenter::sharedInstance().defaultCenter()->postNotificationName(KMKNotificationHeatMapUpdate,
                                                                                    self.get());
    });
  });
  return nullptr;
}

std::shared_ptr<KMTile> KMHeatMapService::MakeTile(const Generation& g, int32_t x, int32_t y, int32_t zoom) {
  auto width = tileWidth(zoom);
  if (x < 0 || y < 0 || !width || !g.tree || g.maxIntensities.size() < 19) return nullptr;
  const double w = *width, r = g.radius;
  // This is r pixels in map units. At zoom 18 with r = 20 it is 20, and tile x = 2, y = 3 reads
  // longitude 492 to 788 and latitude 748 to 1044; y counts northwards.
  const double pad = w * r / kTileSize;
  KMHeatMapBound box{{(y + 1) * w + pad, (x + 1) * w + pad}, {y * w - pad, x * w - pad}};
  KMHeatMapBound grown{{g.bound.northEast.latitude + pad, g.bound.northEast.longitude + pad},
                       {g.bound.southWest.latitude - pad, g.bound.southWest.longitude - pad}};
  if (!KMPointQuadTree::isBounds_intersectsWith(box, grown)) return nullptr;
  auto points = g.tree->pointsInBound(box);
  if (points.empty()) return nullptr;
  const int n = 2 * g.radius + kTileSize;
  const double cell = (w + 2 * pad) / n;
  std::vector<double> grid(static_cast<size_t>(n) * n, 0.0);
  for (const auto& p : points) {
    // In that example n is 296 and a cell is one unit, so a point on the east edge gives 788 - 492
    // = 296 and is pulled back to 295. i counts from the west, j from the north.
    int i = std::min(n - 1, KMKSaturateToInt32((p->pt.longitude - box.southWest.longitude) / cell));
    int j = std::min(n - 1, KMKSaturateToInt32((box.northEast.latitude - p->pt.latitude) / cell));
    grid[static_cast<size_t>(std::max(i, 0)) * n + std::max(j, 0)] += p->intensity;
  }
  std::vector<double> result;
  convolve(grid, g.kernel, result);
  return colorize(result, g.colorMap, g.maxIntensities[static_cast<size_t>(zoom - 1)]);
}
