// Draws the demo town's image tiles from its description (town/town.json of
// the peer's data folder) with Cairo, and writes them where the peer's map
// tiles module serves them:
//   maptiles/town/satellite/<level>_<col>_<row>.jpg  an aerial look: fields,
//     greens, water, roofs with shadows, asphalt roads and the railway;
//   maptiles/town/heatmap/<col>_<row>_<level>.png    the places' density;
//   town/heat_points.json                            the places as weighted
//     points of a user heat map.
// Levels 10 to 17, tiles over the town's extent only. Deterministic; run it
// again after the town changes and commit its output:
//   make-town-tiles tools/peer/data
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/image_draw/image_draw.h"
#include "tools/peer/peer.h"
#include "tools/peer/town.h"
#include "tools/peer/town_tiles.h"

namespace fs = std::filesystem;
using fqpeer::Town;
using fqpeer::TownPoint;
using image_draw::Rgb;

namespace {

constexpr int kSize = 256;

// A tile's frame: pixels of map units, y downwards.
struct Frame {
  double left, top, perUnit;
  double x(const TownPoint& m) const { return (m.lon - left) * perUnit; }
  double y(const TownPoint& m) const { return (top - m.lat) * perUnit; }
};

Frame FrameOf(const fqpeer::TownTile& t) {
  return {double(t.left), double(t.bottom + t.side), kSize / double(t.side)};
}

// Map units a metre at the town's latitude.
double UnitsPerMetre(const Town& town) {
  TownPoint a = fqpeer::TownMercator(town.center), b = fqpeer::TownMercator({town.center.lon, town.center.lat + 0.001});
  return (b.lat - a.lat) / fqpeer::TownDistance(town.center, {town.center.lon, town.center.lat + 0.001});
}

void Path(cairo_t* cr, const Frame& f, const std::vector<TownPoint>& points, bool close) {
  cairo_new_path(cr);
  for (size_t i = 0; i < points.size(); ++i) {
    TownPoint m = fqpeer::TownMercator(points[i]);
    if (i == 0) cairo_move_to(cr, f.x(m), f.y(m));
    else cairo_line_to(cr, f.x(m), f.y(m));
  }
  if (close) cairo_close_path(cr);
}

// A small deterministic hash of integers, 0..1.
double Hash(long long a, long long b) {
  unsigned long long h = static_cast<unsigned long long>(a) * 0x9E3779B97F4A7C15ull ^ static_cast<unsigned long long>(b);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return double(h % 10000) / 10000.0;
}

void DrawSatellite(cairo_t* cr, const Town& town, const fqpeer::TownTile& tile) {
  const Frame f = FrameOf(tile);
  const double metre = UnitsPerMetre(town) * f.perUnit;  // pixels a metre
  // Fields: patches of earth and crops on a grid of 120 metres.
  const double cell = 120 * UnitsPerMetre(town);
  const long long c0 = static_cast<long long>(std::floor(f.left / cell));
  const long long r0 = static_cast<long long>(std::floor((f.top - tile.side) / cell));
  for (long long r = r0; r <= r0 + static_cast<long long>(tile.side / cell) + 1; ++r)
    for (long long c = c0; c <= c0 + static_cast<long long>(tile.side / cell) + 1; ++c) {
      const double h = Hash(c, r);
      image_draw::set(cr, Rgb{0.42 + 0.08 * h, 0.45 + 0.06 * h, 0.32 + 0.04 * Hash(r, c)});
      cairo_rectangle(cr, (c * cell - f.left) * f.perUnit, (f.top - (r + 1) * cell) * f.perUnit, cell * f.perUnit + 1,
                      cell * f.perUnit + 1);
      cairo_fill(cr);
    }
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (const Town::Area& a : town.areas) {
    Rgb c = a.kind == "water"    ? Rgb{0.16, 0.29, 0.38}
            : a.kind == "park"   ? Rgb{0.20, 0.40, 0.18}
            : a.kind == "campus" ? Rgb{0.47, 0.52, 0.38}
                                 : Rgb{0.27, 0.45, 0.22};
    Path(cr, f, a.ring, true);
    image_draw::set(cr, c);
    cairo_fill(cr);
  }
  for (const Town::Road& river : town.rivers) {
    Path(cr, f, river.points, false);
    image_draw::set(cr, Rgb{0.16, 0.29, 0.38});
    cairo_set_line_width(cr, std::fmax(1, (river.width > 0 ? river.width : 20) * metre));
    cairo_stroke(cr);
  }
  for (const Town::Road& road : town.roads) {
    Path(cr, f, road.points, false);
    image_draw::set(cr, road.kind == "minor" ? Rgb{0.52, 0.50, 0.46} : Rgb{0.36, 0.36, 0.36});
    cairo_set_line_width(cr, std::fmax(1, (road.width > 0 ? road.width : 8) * metre));
    cairo_stroke(cr);
  }
  for (const Town::Road& rail : town.railways) {
    Path(cr, f, rail.points, false);
    image_draw::set(cr, Rgb{0.35, 0.28, 0.22});
    cairo_set_line_width(cr, std::fmax(1, 6 * metre));
    cairo_stroke(cr);
  }
  // Roofs over their shadows, the shadow longer for a taller building.
  for (const Town::Area& b : town.buildings) {
    const double shadow = std::fmin(0.6 * b.height * metre, 40);
    cairo_save(cr);
    cairo_translate(cr, shadow * 0.6, shadow * 0.4);
    Path(cr, f, b.ring, true);
    image_draw::set(cr, Rgb{0.12, 0.13, 0.12}, 0.55);
    cairo_fill(cr);
    cairo_restore(cr);
    const double h = Hash(b.id, 7);
    Path(cr, f, b.ring, true);
    image_draw::set(cr, h < 0.3 ? Rgb{0.62, 0.36, 0.30} : h < 0.7 ? Rgb{0.66, 0.64, 0.60} : Rgb{0.50, 0.53, 0.56});
    cairo_fill(cr);
  }
}

// Pixels of the places' density: a weighted sum of bells 150 metres wide in
// 16 steps, blue through green to red, more opaque where denser.
void DrawHeat(cairo_t* cr, const Town& town, const fqpeer::TownTile& tile) {
  const Frame f = FrameOf(tile);
  const double sigma = 150 * UnitsPerMetre(town) * f.perUnit;
  std::vector<std::pair<TownPoint, double>> points;
  for (const auto& p : town.places) {
    TownPoint m = fqpeer::TownMercator(p.point);
    const TownPoint at{f.x(m), f.y(m)};
    // Beyond five widths a bell adds less than a step: left out.
    const double reach = 5 * sigma;
    if (at.lon < -reach || at.lon > kSize + reach || at.lat < -reach || at.lat > kSize + reach) continue;
    points.push_back({at, fqpeer::TownPlaceWeight(p)});
  }
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kSize; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(stride) * y);
    for (int x = 0; x < kSize; ++x) {
      double v = 0;
      for (const auto& [p, w] : points) {
        const double dx = x + 0.5 - p.lon, dy = y + 0.5 - p.lat;
        v += w * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
      }
      v = std::floor(std::fmin(1, v / 5) * 16) / 16;
      if (v < 0.1) {
        row[x] = 0;
        continue;
      }
      const double r = std::fmin(1, std::fmax(0, 2 * v - 0.6)), g = std::fmin(1, 2 * (1 - v) * v * 2),
                   b = std::fmax(0, 1 - 2.5 * v);
      const double a = std::fmin(0.85, 0.25 + v);
      auto ch = [&](double c) { return static_cast<uint32_t>(std::lround(255 * c * a)); };  // premultiplied
      row[x] = static_cast<uint32_t>(std::lround(255 * a)) << 24 | ch(r) << 16 | ch(g) << 8 | ch(b);
    }
  }
  cairo_surface_mark_dirty(s);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-town-tiles <peer data folder>\n");
    return 2;
  }
  const fs::path data = argv[1];
  fqpeer::Fixtures fixtures({data.string()});
  auto town = Town::load(fixtures);
  if (!town) {
    std::fprintf(stderr, "no town in %s/town/town.json\n", data.c_str());
    return 1;
  }
  const fs::path satellite = data / "maptiles" / "town" / "satellite", heat = data / "maptiles" / "town" / "heatmap";
  fs::remove_all(satellite);
  fs::remove_all(heat);
  fs::create_directories(satellite);
  fs::create_directories(heat);
  int written = 0;
  for (const fqpeer::TownTile& t : fqpeer::TownTiles(*town, fqpeer::kTownTileFirstLevel, fqpeer::kTownTileLastLevel)) {
    const std::string at = std::to_string(t.col) + "_" + std::to_string(t.row);
    if (!image_draw::writeJpeg(satellite / (std::to_string(t.level) + "_" + at + ".jpg"), kSize, kSize,
                               [&](cairo_t* cr) { DrawSatellite(cr, *town, t); }, 70) ||
        !image_draw::writePng(heat / (at + "_" + std::to_string(t.level) + ".png"), kSize, kSize,
                              [&](cairo_t* cr) { DrawHeat(cr, *town, t); }))
      return 1;
    written += 2;
  }
  nlohmann::json points = nlohmann::json::array();
  for (const auto& p : town->places)
    points.push_back({{"uid", p.uid}, {"lng", p.point.lon}, {"lat", p.point.lat}, {"intensity", fqpeer::TownPlaceWeight(p)}});
  std::ofstream(data / "town" / "heat_points.json") << nlohmann::json{{"points", points}}.dump(1) << "\n";
  std::printf("%d tiles, %zu heat points\n", written, points.size());
  return 0;
}
