// An independent drawing of the demo town: its description file
// (tools/peer/data/town/town.json) projected into map units with the map's
// projection written out here, placed on a view (centre in map units,
// level, screen pixels) and drawn with Cairo as masks of plain filled areas
// and stroked lines; and the agreement of such a mask with the pixels of a
// class in a frame drawn by the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gl/image.h"

namespace fqtest {

struct MapXY {
  double x = 0, y = 0;
};

// Geographic degrees (longitude, latitude) to map units.
MapXY ProjectGeo(double lon, double lat);
// Map units per metre at a latitude: the north-south scale over a
// thousandth of a degree, a degree being 111320 m.
double MapUnitsPerMetre(double lat);

nlohmann::json ReadTownFile();

// The view of a frame: its centre in map units, its level and its size in
// pixels (one map unit is `scale` pixels at level 18).
struct TownView {
  MapXY center;
  double level = 15;
  int width = 640, height = 960;
  double scale = 1;
  double PixelsPerUnit() const;
  // Pixel coordinates (x right, y down) of a map point.
  MapXY ToPixel(MapXY m) const;
  MapXY GeoToPixel(double lon, double lat) const { return ToPixel(ProjectGeo(lon, lat)); }
};

// One byte per pixel, 1 where the class is.
struct Mask {
  int width = 0, height = 0;
  std::vector<uint8_t> on;
  Mask() = default;
  Mask(int w, int h) : width(w), height(h), on(static_cast<size_t>(w) * h, 0) {}
  bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y) * width + x]; }
  size_t count() const;
  Mask minus(const Mask& other) const;
  Mask united(const Mask& other) const;
  // Every pixel within `reach` pixels of one of this mask.
  Mask grown(int reach) const;
};

// Cairo drawings of the town on the view, without anti-aliasing.
class TownDrawing {
 public:
  TownDrawing(const nlohmann::json& town, const TownView& view) : town_(town), view_(view) {}
  // Lines of the given pixel width (round caps and joins) along every road
  // for which `width` answers more than 0.
  Mask Roads(const std::function<double(const nlohmann::json& road)>& width) const;
  // The railways, `width` pixels wide.
  Mask Railways(double width) const;
  // The filled rings of the areas of the kind.
  Mask Areas(const std::string& kind) const;
  // The rivers as lines of their width (or `pixels` wide when above 0).
  Mask Rivers(double pixels = 0) const;
  // The filled rings of the buildings.
  Mask Buildings() const;

 private:
  const nlohmann::json& town_;
  TownView view_;
};

// The pixels of the frame whose colour `is` accepts.
Mask Classify(const platform::gl::RGBAImage& frame, const std::function<bool(uint8_t r, uint8_t g, uint8_t b)>& is);
// Colour within `tolerance` of (r, g, b) in every channel.
bool Near(uint8_t r, uint8_t g, uint8_t b, uint32_t rgb, int tolerance);

// The share of the pixels of `from` (outside `ignore`) with a pixel of `to`
// within `reach` pixels.
double Agreement(const Mask& from, const Mask& to, const Mask& ignore, int reach = 1);

// A picture of the masks over each other (reference red, engine green), for
// a look when a check fails.
platform::gl::RGBAImage Overlay(const Mask& reference, const Mask& engine);

}  // namespace fqtest
