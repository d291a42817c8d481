/*
 * Projects the town's geographic points into map units, places them on a view's pixels and
 * rasterises them with Cairo into masks of one byte per pixel. The drawing methods share Draw for
 * the surface and Trace for the path, so they all use the view's one pixel mapping. Classify turns
 * a rendered frame into the same kind of mask, Agreement scores one mask against another and
 * Overlay pictures two of them together.
 */
#include "tests/map/sdk/town/town_reference.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace fqtest {
namespace {

// Geographic to map units: one row of ten factors per latitude band (the
// first row whose band the absolute latitude exceeds). x = f0 + f1 |lon|;
// with t = |lat| / f9, y = f2 + f3 t + f4 t^2 + ... + f8 t^6, each term made
// as t * (t * (... * (t * fk))); both signed as their inputs.
constexpr double kBands[6] = {75.0, 60.0, 45.0, 30.0, 15.0, 0.0};
constexpr double kFactors[6][10] = {
    {-0.0015702102444, 111320.7020616939, 1704480524535203.0, -1.033898737604234e+16, 2.611266785660388e+16,
     -3.51496691766537e+16, 2.659570071840392e+16, -1.072501245418824e+16, 1800819912950474.0, 82.5},
    {0.0008277824516172526, 111320.7020463578, 647795574.6671607, -4082003173.641316, 10774905663.51142,
     -15171875531.51559, 12053065338.62167, -5124939663.577472, 913311935.9512032, 67.5},
    {0.00337398766765, 111320.7020202162, 4481351.045890365, -23393751.19931662, 79682215.47186455,
     -115964993.2797253, 97236711.15602145, -43661946.33752821, 8477230.501135234, 52.5},
    {0.00220636496208, 111320.7020209128, 51751.86112841131, 3796837.749470245, 992013.7397791013,
     -1221952.21711287, 1340652.697009075, -620943.6990984312, 144416.9293806241, 37.5},
    {-0.0003441963504368392, 111320.7020576856, 278.2353980772752, 2485758.690035394, 6070.750963243378,
     54821.18345352118, 9540.606633304236, -2710.55326746645, 1405.483844121726, 22.5},
    {-0.0003218135878613132, 111320.7020701615, 0.00369383431289, 823725.6402795718, 0.46104986909093,
     2351.343141331292, 1.58060784298199, 8.77738589078284, 0.37238884252424, 7.45},
};

// The loop multiplies k - 2 times, so the index of a factor fixes its power: f3 is multiplied by t
// once, f8 six times.
double Term(double t, double f, int k) {
  double v = f;
  for (int i = 0; i < k - 2; ++i) v = t * v;
  return v;
}

// Leaves the path current on the context, so the caller decides whether to stroke or fill it; both
// calls clear it again for the next shape. Each point is a longitude, latitude pair in that order.
void Trace(cairo_t* cr, const TownView& view, const nlohmann::json& points) {
  bool first = true;
  for (const auto& p : points) {
    MapXY px = view.GeoToPixel(p[0].get<double>(), p[1].get<double>());
    if (first) cairo_move_to(cr, px.x, px.y);
    else cairo_line_to(cr, px.x, px.y);
    first = false;
  }
}

// A Cairo A8 surface of the view's size, drawn by `draw`, as a mask.
Mask Draw(const TownView& view, const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, view.width, view.height);
  cairo_t* cr = cairo_create(s);
  // Without anti-aliasing a pixel is either covered or not, so the threshold of 127 below only
  // separates 0 from 255.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  draw(cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface has to be flushed before its bytes are read
  // directly.
  cairo_surface_flush(s);
  Mask m(view.width, view.height);
  const unsigned char* data = cairo_image_surface_get_data(s);
  // Cairo can pad the rows of an A8 surface, so rows are stepped by the stride and not by the
  // width.
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < view.height; ++y)
    for (int x = 0; x < view.width; ++x)
      m.on[static_cast<size_t>(y) * view.width + x] = data[y * stride + x] > 127 ? 1 : 0;
  cairo_surface_destroy(s);
  return m;
}

}  // namespace

MapXY ProjectGeo(double lon, double lat) {
  double a = std::max(std::fabs(lat), 1e-7);
  // Latitude 40 passes over 75, 60 and 45 and stops at row 3 (30). A latitude exactly on a limit,
  // such as 45, belongs to the band below it.
  int row = 0;
  while (row < 5 && !(a > kBands[row])) ++row;
  const double* f = kFactors[row];
  MapXY m;
  m.x = f[0] + f[1] * std::fabs(lon);
  double t = std::fabs(lat) / f[9];
  double y = f[2];
  for (int k = 3; k <= 8; ++k) y += Term(t, f[k], k);
  m.y = y;
  // The factors work on absolute values, so the signs are put back last and the southern and
  // western halves mirror the others.
  if (lon < 0) m.x = -m.x;
  if (lat < 0) m.y = -m.y;
  return m;
}

double MapUnitsPerMetre(double lat) { return (ProjectGeo(0, lat + 0.001).y - ProjectGeo(0, lat).y) / 111.32; }

nlohmann::json ReadTownFile() {
  std::ifstream f(std::string(FQ_SOURCE_ROOT) + "/tools/peer/data/town/town.json");
  // With exceptions turned off, a file that is absent or malformed gives a discarded JSON value
  // instead of a throw.
  return nlohmann::json::parse(f, nullptr, false);
}

// The level is rounded to a whole one first: 15 and 15.4 both give 2^-3 = 0.125 pixels per unit at
// scale 1.
double TownView::PixelsPerUnit() const { return std::ldexp(1.0, static_cast<int>(std::lround(level)) - 18) * scale; }

MapXY TownView::ToPixel(MapXY m) const {
  const double k = PixelsPerUnit();
  // Map y grows northwards and pixel y downwards, hence the minus. On a 640 by 960 view at level
  // 15 and scale 1, a point 80 units east and 80 north of the centre lands on (330, 470).
  return {width / 2.0 + (m.x - center.x) * k, height / 2.0 - (m.y - center.y) * k};
}

size_t Mask::count() const { return static_cast<size_t>(std::count(on.begin(), on.end(), 1)); }

// Both masks must have the same size, because the other one is indexed without a bounds check; the
// same holds for united.
Mask Mask::minus(const Mask& other) const {
  Mask m = *this;
  for (size_t i = 0; i < m.on.size(); ++i) m.on[i] = on[i] && !other.on[i];
  return m;
}

Mask Mask::united(const Mask& other) const {
  Mask m = *this;
  for (size_t i = 0; i < m.on.size(); ++i) m.on[i] = on[i] || other.on[i];
  return m;
}

// The reach is a square, clipped at the mask's edges: one inner pixel with reach 1 becomes 9.
// Writing into a fresh mask keeps newly set pixels from spreading again.
Mask Mask::grown(int reach) const {
  Mask m(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!at(x, y)) continue;
      for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
          if (x + dx >= 0 && y + dy >= 0 && x + dx < width && y + dy < height)
            m.on[static_cast<size_t>(y + dy) * width + x + dx] = 1;
    }
  return m;
}

Mask TownDrawing::Roads(const std::function<double(const nlohmann::json&)>& width) const {
  return Draw(view_, [&](cairo_t* cr) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The town is read as const JSON, whose operator[] does not insert a key, so "roads" must be
    // present; the other layers need their keys likewise.
    for (const auto& road : town_["roads"]) {
      double w = width(road);
      if (w <= 0) continue;
      cairo_set_line_width(cr, w);
      Trace(cr, view_, road["points"]);
      cairo_stroke(cr);
    }
  });
}

Mask TownDrawing::Railways(double width) const {
  return Draw(view_, [&](cairo_t* cr) {
    // One width serves every line, since cairo_stroke clears the path but keeps the line width.
    cairo_set_line_width(cr, width);
    for (const auto& rail : town_["railways"]) {
      Trace(cr, view_, rail["points"]);
      cairo_stroke(cr);
    }
  });
}

Mask TownDrawing::Areas(const std::string& kind) const {
  return Draw(view_, [&](cairo_t* cr) {
    for (const auto& area : town_["areas"]) {
      if (area["kind"] != kind) continue;
      Trace(cr, view_, area["ring"]);
      cairo_close_path(cr);
      // Filling ring by ring unites overlapping areas; gathered in one path, rings of opposite
      // direction could cancel out under Cairo's default winding rule.
      cairo_fill(cr);
    }
  });
}

Mask TownDrawing::Rivers(double pixels) const {
  // The scale at the town centre's latitude is used for every river, so one factor turns metres
  // into pixels.
  const double perMetre = MapUnitsPerMetre(town_["center"][1].get<double>()) * view_.PixelsPerUnit();
  return Draw(view_, [&](cairo_t* cr) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (const auto& river : town_["rivers"]) {
      cairo_set_line_width(cr, pixels > 0 ? pixels : river["width"].get<double>() * perMetre);
      Trace(cr, view_, river["points"]);
      cairo_stroke(cr);
    }
  });
}

Mask TownDrawing::Buildings() const {
  return Draw(view_, [&](cairo_t* cr) {
    for (const auto& b : town_["buildings"]) {
      Trace(cr, view_, b["ring"]);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  });
}

Mask Classify(const platform::gl::RGBAImage& frame, const std::function<bool(uint8_t, uint8_t, uint8_t)>& is) {
  Mask m(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
      m.on[static_cast<size_t>(y) * frame.width + x] = is(p[0], p[1], p[2]) ? 1 : 0;
    }
  return m;
}

bool Near(uint8_t r, uint8_t g, uint8_t b, uint32_t rgb, int tolerance) {
  // The channels are compared as ints, so a difference can go below zero before its absolute value
  // is taken.
  return std::abs(r - static_cast<int>(rgb >> 16 & 0xFF)) <= tolerance &&
         std::abs(g - static_cast<int>(rgb >> 8 & 0xFF)) <= tolerance &&
         std::abs(b - static_cast<int>(rgb & 0xFF)) <= tolerance;
}

// The score has a direction: it counts pixels of `from` that find a partner, so extra pixels in
// `to` cost nothing unless the masks are also compared the other way round. With 200 counted
// pixels and 190 met it is 0.95.
double Agreement(const Mask& from, const Mask& to, const Mask& ignore, int reach) {
  size_t total = 0, met = 0;
  for (int y = 0; y < from.height; ++y)
    for (int x = 0; x < from.width; ++x) {
      if (!from.at(x, y) || ignore.at(x, y)) continue;
      ++total;
      bool found = false;
      for (int dy = -reach; dy <= reach && !found; ++dy)
        for (int dx = -reach; dx <= reach && !found; ++dx) found = to.at(x + dx, y + dy);
      met += found ? 1 : 0;
    }
  // With nothing to count the answer is full agreement, so a caller that needs the class to be
  // present has to check the count itself.
  return total ? static_cast<double>(met) / static_cast<double>(total) : 1.0;
}

platform::gl::RGBAImage Overlay(const Mask& reference, const Mask& engine) {
  platform::gl::RGBAImage img;
  img.width = reference.width;
  img.height = reference.height;
  // Filling with 255 makes the picture opaque white; the loop only darkens colour channels, so
  // pixels in neither mask stay white and those in both turn grey.
  img.pixels.assign(static_cast<size_t>(img.width) * img.height * 4, 255);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      uint8_t* p = &img.pixels[(static_cast<size_t>(y) * img.width + x) * 4];
      bool r = reference.at(x, y), e = engine.at(x, y);
      if (r && e) p[0] = p[1] = p[2] = 90;
      else if (r) p[1] = p[2] = 0;
      else if (e) p[0] = p[2] = 0;
    }
  return img;
}

}  // namespace fqtest
