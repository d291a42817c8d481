/*
 * Validates colour gradients, expands them into a table of colour entries, and filters and
 * projects heat map input. A gradient passes through validate, both when it is built and again
 * before expansion. generateColorIntervals then turns its start points into intervals keyed by
 * their first entry, and generateColorMap walks the table and blends within the interval it is in.
 * KMKHeatMapCheckInput is the separate entry for a whole heat map: it changes the caller's list of
 * nodes, but projects into new nodes.
 */
#include "map/sdk/src/overlay/KMKHeatMap.h"

#include <cmath>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "platform/foundation/console.h"

using platform::foundation::Console;
using platform::foundation::Value;
using platform::ui::Color;

namespace {

int32_t Trunc(double v) { return KMKSaturateToInt32(v); }

}  // namespace

std::shared_ptr<KMKGradient> KMKGradient::init() {
  return initWithColors_startPoints(
      std::vector<Color>{Color::rgba(0, 0, 200.0 / 255, 1), Color::rgba(0, 225.0 / 255, 0, 1), Color::rgba(1, 0, 0, 1)},
      std::vector<Value>{Value("0.08f"), Value("0.4f"), Value("1f")});
}

std::shared_ptr<KMKGradient> KMKGradient::initWithColors_startPoints(std::optional<std::vector<Color>> colors,
                                                                     std::optional<std::vector<Value>> startPoints) {
  // Checked before anything is allocated, so a gradient returned from here has passed the rules at
  // least once. The fields are public and can change later, which is why the expansion checks
  // again.
  if (!validate(colors, startPoints)) return nullptr;
  auto g = std::make_shared<KMKGradient>();
  g->mColors = std::move(colors);
  g->mStartPoints = std::move(startPoints);
  return g;
}

bool KMKGradient::validate(const std::optional<std::vector<Color>>& colors,
                           const std::optional<std::vector<Value>>& startPoints) {
  if (!colors || !startPoints) {
    Console::log("colors and startPoints should not be null");
    return false;
  }
  if (colors->size() != startPoints->size()) {
    Console::log("colors and startPoints should be same length");
    return false;
  }
  if (colors->empty()) {
    Console::log("No colors have been defined");
    return false;
  }
  for (size_t i = 0; i < startPoints->size(); ++i) {
    double s = (*startPoints)[i].doubleValue();
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
    if (!(s >= 0 && s <= 1)) {
      Console::log("startPoints should be in [0,1]");
      return false;
    }
    // Strictly greater: two equal starts would give an interval of no length and the same key in
    // the interval map.
    if (i > 0 && !(s > (*startPoints)[i - 1].doubleValue())) {
      Console::log("startPoints should be in increasing order");
      return false;
    }
  }
  return true;
}

std::map<int32_t, KMColorInterval> KMKGradient::generateColorIntervals() const {
  std::map<int32_t, KMColorInterval> out;
  if (!checkInputValid()) return out;
  const auto& c = *mColors;
  std::vector<double> s;
  for (const auto& v : *mStartPoints) s.push_back(v.doubleValue());
  const double n = mColorMapSize;
  const size_t count = c.size();
  // Entries before the first start fade in from transparent to the first colour. With the default
  // gradient and 1000 entries this gives 0 for 80 entries, then 80 for 320 and 400 for 600. A
  // first start of 0 makes the loop below replace this interval, as both use key 0.
  out[0] = {Color::rgba(0, 0, 0, 0), c[0], Trunc(n * s[0])};
  for (size_t i = 0; i + 1 < count; ++i) out[Trunc(n * s[i])] = {c[i], c[i + 1], Trunc(n * (s[i + 1] - s[i]))};
  // When the last start lies below 1, the last colour is held to the end: a last start of 0.4
  // fills entries 400 to 999. A last start of 1 has no entries left to fill.
  if (Trunc(s[count - 1]) != 1) out[Trunc(n * s[count - 1])] = {c[count - 1], c[count - 1], Trunc(n * (1 - s[count - 1]))};
  return out;
}

KMColorMapEntry KMKGradient::interpolateColorWithColor1_color2_ratio_opacity(const Color& c1, const Color& c2,
                                                                             float ratio, float opacity) {
  // Only alpha is scaled by the opacity; red, green and blue are not premultiplied.
  double r = ratio;
  return {static_cast<float>(c1.r + r * (c2.r - c1.r)), static_cast<float>(c1.g + r * (c2.g - c1.g)),
          static_cast<float>(c1.b + r * (c2.b - c1.b)), static_cast<float>((c1.a + r * (c2.a - c1.a)) * opacity)};
}

KMColorMap KMKGradient::generateColorMap(double opacity) {
  if (!checkInputValid()) {
    // The gradient itself is changed here, so later calls also see the default lists.
    // mColorMapSize stays as it was.
    auto d = init();
    mColors = d->mColors;
    mStartPoints = d->mStartPoints;
  }
  auto intervals = generateColorIntervals();
  KMColorMap map(static_cast<size_t>(std::max(mColorMapSize, 0)));
  // Key 0 exists for every valid gradient, which the replacement above ensures. The pointer stays
  // good because the map is not changed during the walk.
  const KMColorInterval* current = &intervals.at(0);
  int32_t start = 0;
  for (int32_t i = 0; i < mColorMapSize; ++i) {
    auto it = intervals.find(i);
    if (it != intervals.end()) {
      current = &it->second;
      start = i;
    }
    // An interval of no entries still colours its first one, at ratio 0.
    float ratio = current->duration > 0 ? static_cast<float>(static_cast<double>(i - start) / current->duration) : 0.0f;
    // For the default gradient, entry 240 lies in the interval that starts at 80 and lasts 320, so
    // its ratio is 160 / 320 = 0.5, halfway from blue to green.
    map[static_cast<size_t>(i)] = interpolateColorWithColor1_color2_ratio_opacity(current->color1, current->color2, ratio,
                                                                                  static_cast<float>(opacity));
  }
  return map;
}

// The checks on radius, gradient, opacity and data run before any change, so a refused input keeps
// its nodes and `*accepted` is left alone.
bool KMKHeatMapCheckInput(KMKHeatMap& input, std::shared_ptr<KMKHeatMap>* accepted) {
  if (!(input.mRadius >= 10 && input.mRadius <= 50)) {
    Console::log("mRadius should be in[10,50]");
    return false;
  }
  if (!input.mGradient) {
    Console::log("mGradient should not be nil");
    return false;
  }
  if (!(input.mOpacity >= 0 && input.mOpacity <= 1)) {
    Console::log("mOpacity should be in[0,1]");
    return false;
  }
  if (!input.mData || input.mData->empty()) {
    Console::log("mData should not be nil");
    return false;
  }
  auto& data = *input.mData;
  for (auto it = data.begin(); it != data.end();) {
    const auto& node = *it;
    bool keep = node != nullptr;
    if (keep && node->intensity < 1) {
      Console::log("intensity should >= 1");
      keep = false;
    } else if (keep && (node->pt.latitude < 0.37532 || node->pt.latitude > 54.562495 ||
                        node->pt.longitude < 72.508319 || node->pt.longitude > 135.942198)) {
      keep = false;
    }
    // erase returns the iterator after the removed node, so the walk goes on without skipping one.
    // `node` refers into the list and must not be used after this.
    it = keep ? it + 1 : data.erase(it);
  }
  auto copy = std::make_shared<KMKHeatMap>();
  copy->mRadius = input.mRadius;
  // The gradient is shared with the input, not copied, whereas the nodes below are new objects.
  copy->mGradient = input.mGradient;
  copy->mOpacity = input.mOpacity;
  // Makes the list present even if the filter removed every node; the input is then still
  // accepted, with an empty list.
  copy->mData.emplace();
  for (const auto& node : data) {
    auto projected = std::make_shared<KMKHeatMapNode>();
    projected->intensity = node->intensity;
    // The projection takes longitude as x and latitude as y, while `pt` stores latitude first,
    // hence the swap on the way in and out.
    KMPoint m = GeoToMercator(KMPoint{node->pt.longitude, node->pt.latitude});
    projected->pt = {m.y, m.x};
    copy->mData->push_back(std::move(projected));
  }
  if (accepted) *accepted = std::move(copy);
  return true;
}
