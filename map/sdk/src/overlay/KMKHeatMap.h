// The user heat map's public input: weighted points, the colour gradient with
// its validity rules and its expansion into a colour map of 1000 entries, and
// the map view's rules for accepting an input and projecting it into map
// units for the tile service.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "map/sdk/src/geometry/KMKGeometry.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"

// A weighted point. In a projected copy `pt` holds map units: latitude the
// projected y, longitude the projected x.
class KMKHeatMapNode {
 public:
  double intensity = 1.0;
  KMKLocationCoordinate pt{0, 0};
};

// Red, green, blue and alpha (alpha multiplied by the opacity), each 0..1.
using KMColorMapEntry = std::array<float, 4>;
using KMColorMap = std::vector<KMColorMapEntry>;

// `duration` entries over which `color1` turns into `color2`.
class KMColorInterval {
 public:
  platform::ui::Color color1, color2;
  int32_t duration = 0;
};

class KMKGradient {
 public:
  // The default gradient: blue, green and red from 0.08, 0.4 and 1.
  static std::shared_ptr<KMKGradient> init();
  // Size 1000 and both lists; none when they break the gradient rules.
  static std::shared_ptr<KMKGradient> initWithColors_startPoints(
      std::optional<std::vector<platform::ui::Color>> colors,
      std::optional<std::vector<platform::foundation::Value>> startPoints);
  // The gradient rules; a failing one is logged.
  static bool validate(const std::optional<std::vector<platform::ui::Color>>& colors,
                       const std::optional<std::vector<platform::foundation::Value>>& startPoints);
  bool checkInputValid() const { return validate(mColors, mStartPoints); }
  // Start entry -> interval, for a valid gradient.
  std::map<int32_t, KMColorInterval> generateColorIntervals() const;
  // The `mColorMapSize` entries at `opacity`; an invalid gradient becomes the
  // default first.
  KMColorMap generateColorMap(double opacity);
  static KMColorMapEntry interpolateColorWithColor1_color2_ratio_opacity(const platform::ui::Color& c1,
                                                                         const platform::ui::Color& c2, float ratio,
                                                                         float opacity);

  int32_t mColorMapSize = 1000;
  std::optional<std::vector<platform::ui::Color>> mColors;
  std::optional<std::vector<platform::foundation::Value>> mStartPoints;
};

class KMKHeatMap {
 public:
  KMKHeatMap() : mGradient(KMKGradient::init()) {}
  int32_t mRadius = 12;  // blur radius in pixels
  std::shared_ptr<KMKGradient> mGradient;
  double mOpacity = 0.6;
  std::optional<std::vector<std::shared_ptr<KMKHeatMapNode>>> mData;
};

// The map view's input rules: false (logged) when the radius, gradient,
// opacity or data is refused. Otherwise removes the nodes below intensity 1
// (logged) or outside the served area from `input`'s own list and answers
// true with the projected copy in `*accepted`.
bool KMKHeatMapCheckInput(KMKHeatMap& input, std::shared_ptr<KMKHeatMap>* accepted);
