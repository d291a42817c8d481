// Writes the map kit's default style folder: the resource pack "ResPack.rs"
// (road and grid textures with their mip chains stacked below them, point
// icons, the empty heat-map and satellite tiles, the overlay style files)
// and the four style files, with the style file and pack writer of the
// tests' support.
//   map-styles <resources/mapapi.bundle/files>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/map_style_files.h"

namespace {

using fqtest::Bytes;
using fqtest::ResPackBuilder;
using fqtest::StyleFileBuilder;

// RGBA pixels, rows top first.
struct Picture {
  // px must hold w * h entries before at() is used, which does no check of its own.
  int w = 0, h = 0;
  std::vector<uint32_t> px;  // 0xRRGGBBAA
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
};

// Level 0 of w x h, then each halved level below it (the padded layout of
// the engine's road textures): an image of w x 2h.
Picture StackChain(Picture level) {
  // Copies each level to the left edge below the last one and leaves the rest clear. A square of
  // 32 becomes 32 by 64: the levels start at rows 0, 32, 48, 56, 60 and 62, and row 63 stays
  // empty.
  Picture out;
  out.w = level.w;
  out.h = level.h * 2;
  out.px.assign(static_cast<size_t>(out.w) * out.h, 0);
  int row = 0;
  // The second half of the test stops the chain when the next level would no longer fit, as
  // happens for pictures much wider than high.
  while (level.w >= 1 && level.h >= 1 && row + level.h <= out.h) {
    for (int y = 0; y < level.h; ++y)
      for (int x = 0; x < level.w; ++x) out.at(x, row + y) = level.at(x, y);
    row += level.h;
    // Halving stops at 1, so without this the single pixel would be repeated in the last row.
    if (level.w == 1 && level.h == 1) break;
    Picture next;
    next.w = std::max(1, level.w / 2);
    next.h = std::max(1, level.h / 2);
    next.px.assign(static_cast<size_t>(next.w) * next.h, 0);
    for (int y = 0; y < next.h; ++y)
      for (int x = 0; x < next.w; ++x) {
        int sum[4] = {};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // The minimum repeats the last column or row when a side is already 1 and has no
            // second pixel to average.
            uint32_t p = level.at(std::min(2 * x + dx, level.w - 1), std::min(2 * y + dy, level.h - 1));
            for (int c = 0; c < 4; ++c) sum[c] += static_cast<int>((p >> (24 - 8 * c)) & 0xFF);
          }
        uint32_t v = 0;
        // Adding 2 before dividing by 4 rounds to the nearest value: a sum of 7 gives 2, not 1.
        // Alpha is averaged like the colours and does not weight them.
        for (int c = 0; c < 4; ++c) v |= static_cast<uint32_t>((sum[c] + 2) / 4) << (24 - 8 * c);
        next.at(x, y) = v;
      }
    level = next;
  }
  return out;
}

// Hands the picture to the lambda in Png, which captures nothing. It keeps pointing at the last
// picture after the call, often a temporary, so nothing but that lambda may read it, and two calls
// must not overlap.
const Picture* g_picture = nullptr;
Bytes Png(const Picture& p) {
  g_picture = &p;
  return fqtest::PngBytes(p.w, p.h, [](int x, int y) { return g_picture->px[static_cast<size_t>(y) * g_picture->w + x]; });
}

// Blends byte by byte, alpha included, so it works for either channel order. t must lie within 0
// to 1 or a result could leave its byte. Halfway from 255 to 214 is 234.5, which rounds to 235.
uint32_t Mix(uint32_t a, uint32_t b, double t) {
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) {
    double ca = (a >> (24 - 8 * c)) & 0xFF, cb = (b >> (24 - 8 * c)) & 0xFF;
    v |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << (24 - 8 * c);
  }
  return v;
}

// A road profile across the texture's height: core, soft edge, clear.
Picture Road(uint32_t core, uint32_t edge, bool cap) {
  // Without cap the profile depends on y alone and repeats along the road; with cap it depends on
  // the distance from the centre, which makes a round end with the same profile.
  Picture p;
  p.w = 32;
  p.h = 32;
  p.px.assign(32 * 32, 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // 15.5 is the middle of rows 0 to 31, so both sides match. The distance is 0 there and about
      // 0.97 on the outermost rows.
      double d = cap ? std::hypot(x - 15.5, y - 15.5) / 16.0 : std::fabs(y - 15.5) / 16.0;
      // Core up to 0.7, a blend into the edge colour up to 0.95, then a fade to clear. On row 31
      // the fade is at 0.375, so an opaque edge keeps an alpha of 159. The fade's target has the
      // edge's colour with zero alpha, so the rim does not darken. The minimum is for a cap's
      // corners, where the distance reaches about 1.37.
      uint32_t c = d < 0.7 ? core : d < 0.95 ? Mix(core, edge, (d - 0.7) / 0.25) : Mix(edge, edge & 0xFFFFFF00u, std::min(1.0, (d - 0.95) / 0.05));
      p.at(x, y) = c;
    }
  return p;
}

// Lines fall on columns and rows 0 and 32 and not on 63, so copies laid side by side keep an even
// spacing of 32.
Picture Grid() {
  Picture p;
  p.w = 64;
  p.h = 64;
  p.px.assign(64 * 64, 0xF5F3F0FFu);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (x % 32 == 0 || y % 32 == 0) p.at(x, y) = 0xE4E1DCFFu;
  return p;
}

// A disc of the fill colour with a white ring 2 pixels wide, clear outside. For a size of 16 the
// fill reaches a radius of 6 and the ring 8.
Picture Dot(uint32_t fill, int size) {
  Picture p;
  p.w = size;
  p.h = size;
  p.px.assign(static_cast<size_t>(size) * size, 0);
  double r = size / 2.0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      // The added 0.5 measures from the pixel's centre, which keeps the disc symmetrical.
      double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
      if (d < r - 2) p.at(x, y) = fill;
      else if (d < r) p.at(x, y) = 0xFFFFFFFFu;
    }
  return p;
}

// Compresses a picture of a single colour in memory, so one row is built and handed over again for
// each line.
Bytes Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The library allocates the buffer itself and passes it back through out and size; it belongs to
  // the caller, hence the free below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
  for (int x = 0; x < w; ++x) {
    row[static_cast<size_t>(x) * 3] = r;
    row[static_cast<size_t>(x) * 3 + 1] = g;
    row[static_cast<size_t>(x) * 3 + 2] = b;
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  // out and size are final just after this call, so the bytes are copied after it and before the
  // buffer is freed.
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

// Takes the characters alone, without a terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Colours as the style files hold them: red in the lowest byte.
uint32_t C(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  // The order is the reverse of Picture's 0xRRGGBBAA, so the two kinds of constant cannot be
  // exchanged. C(255, 206, 110) is 0xFF6ECEFF.
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         static_cast<uint32_t>(a) << 24;
}

using StyleIds = std::vector<std::pair<uint16_t, std::vector<uint16_t>>>;

// Style ids that take other entries on the levels from `from` to `to`.
struct LevelIds {
  // Both ends are included.
  int from, to;
  StyleIds ids;
};

// One style file: background colour, entries, and every style id on every
// level from `from` on, some with other entries on some levels.
Bytes StyleFile(uint8_t bg[3], const std::vector<StyleFileBuilder::Record>& records, const StyleIds& ids, int from,
                const std::vector<LevelIds>& byLevel = {}) {
  StyleFileBuilder b;
  StyleFileBuilder::Variant v;
  v.rgba[0] = bg[0];
  v.rgba[1] = bg[1];
  v.rgba[2] = bg[2];
  // Levels are numbered from 1, so level n sits at index n - 1. Those below `from` stay empty, and
  // `from` must be at least 1 to keep the index in range.
  v.levels.resize(22);
  for (int level = from; level <= 22; ++level) {
    // The general entries go in first and the exceptions after them. An exception replaces the
    // whole list of an id, so it must repeat the entries that stay, and where two ranges overlap
    // the later one wins.
    for (const auto& id : ids) v.levels[static_cast<size_t>(level - 1)][id.first] = id.second;
    for (const LevelIds& other : byLevel)
      if (level >= other.from && level <= other.to)
        for (const auto& id : other.ids) v.levels[static_cast<size_t>(level - 1)][id.first] = id.second;
  }
  b.variants.push_back(v);
  b.records = records;
  return b.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: map-styles <style folder>\n");
    return 2;
  }
  // File names are appended directly to this, hence the slash.
  std::string dir = std::string(argv[1]) + "/";
  std::filesystem::create_directories(dir);

  // Gathers the entries in memory; the pack is built and written once, after the last of them is
  // added.
  ResPackBuilder pack;
  pack.version = 1;
  pack.compat = 1;
  pack.Add("background_grid.png", Png(StackChain(Grid())));
  // Line and cap textures come in pairs with the same two colours, so a road and its round end
  // match; a colour changed here has to be changed in the cap too.
  pack.Add("road.png", Png(StackChain(Road(0xFFFFFFFFu, 0xD6D0C4FFu, false))));
  pack.Add("roadhalo.png", Png(StackChain(Road(0xC8C0B0FFu, 0xB0A898FFu, false))));
  pack.Add("roadhat.png", Png(StackChain(Road(0xFFFFFFFFu, 0xD6D0C4FFu, true))));
  pack.Add("roadhalohat.png", Png(StackChain(Road(0xC8C0B0FFu, 0xB0A898FFu, true))));
  pack.Add("MapRes/poi.png", Png(Dot(0x3C78D8FFu, 16)));
  pack.Add("MapRes/station.png", Png(Dot(0xD8503CFFu, 16)));
  pack.Add("MapRes/hospital.png", Png(Dot(0xE0306AFFu, 16)));
  pack.Add("MapRes/school.png", Png(Dot(0xE89A2CFFu, 16)));
  pack.Add("MapRes/shop.png", Png(Dot(0x9A5CC8FFu, 16)));
  pack.Add("MapRes/food.png", Png(Dot(0xE0683CFFu, 16)));
  pack.Add("TrafficRes/event.png", Png(Dot(0xE8A020FFu, 20)));
  pack.Add("overlay/pin.png", Png(Dot(0xE04040FFu, 24)));
  // Zero pixels are fully clear, so this tile shows nothing when laid over a map.
  Picture empty;
  empty.w = empty.h = 256;
  empty.px.assign(256 * 256, 0);
  pack.Add("EmptyHeatMap.png", Png(empty));
  // The same dark green as the satellite style's background below: 0x2E, 0x3A, 0x2C is 46, 58, 44.
  pack.Add("SatEmptyMap.jpeg", Jpeg(256, 256, 0x2E, 0x3A, 0x2C));
  pack.Add("point.sty", Text(R"([{"id":1,"srcID":1,"width":24,"height":24}])"));
  // The adjacent literals join into one JSON array, so the comma at the end of the second piece is
  // what separates the two objects.
  pack.Add("line.sty", Text(R"([{"id":60,"r":40,"g":120,"b":220,"weight":4,"endcap":1,"opacity":0.8,)"
                            R"("startArrow":0,"endArrow":0,"dashstyle":0},)"
                            R"({"id":61,"r":230,"g":60,"b":40,"weight":6,"endcap":1,"opacity":1.0}])"));
  // The path names the pin added above, written here with a leading slash.
  pack.Add("imgres.cfg", Text(R"([{"id":1,"src":"/overlay/pin.png"}])"));
  fqtest::WriteFile(dir + "ResPack.rs", pack.Build());

  uint8_t wide[5] = {1, 8, 10, 0, 0}, middle[5] = {1, 5, 7, 0, 0}, thin[5] = {0, 1, 0, 0, 0},
          rail[5] = {0x10, 3, 0, 0, 0};
  // Roads by class (ring, main, street, lane) and the river seen from afar.
  uint8_t ring[5] = {1, 9, 11, 0, 0}, mainRoad[5] = {1, 7, 9, 0, 0}, street[5] = {1, 5, 7, 0, 0},
          lane[5] = {1, 3, 5, 0, 0}, river[5] = {0x10, 2, 0, 0, 0};
  // From afar (up to level 12) the ring and main roads narrower; close up
  // (from level 17) the roads about as wide as they are.
  uint8_t ringFar[5] = {1, 4, 6, 0, 0}, mainFar[5] = {1, 3, 5, 0, 0};
  uint8_t ringClose[5] = {1, 20, 24, 0, 0}, mainClose[5] = {1, 16, 20, 0, 0}, streetClose[5] = {1, 11, 14, 0, 0},
          laneClose[5] = {1, 6, 8, 0, 0};
  // Vector map: roads (lines), land use (areas), buildings, labels, icons.
  std::vector<StyleFileBuilder::Record> map = {
      StyleFileBuilder::Line(1, C(255, 255, 255), C(214, 208, 196), wide, "road"),
      StyleFileBuilder::Line(2, C(255, 244, 200), C(224, 200, 140), middle, "road"),
      StyleFileBuilder::Line(3, C(200, 196, 190), 0, thin, ""),
      StyleFileBuilder::Line(4, C(150, 150, 160), 0, rail, ""),
      StyleFileBuilder::Area(5, C(170, 210, 240)),
      StyleFileBuilder::Area(6, C(200, 230, 190)),
      StyleFileBuilder::Area(7, C(236, 232, 226)),
      StyleFileBuilder::Building(8, 0, 100, C(210, 204, 196), C(232, 228, 222), C(220, 214, 206)),
      StyleFileBuilder::Text(9, C(60, 60, 60), C(255, 255, 255), 0, 12, 2),
      StyleFileBuilder::Text(10, C(40, 80, 160), C(255, 255, 255), 0, 11, 2),
      StyleFileBuilder::Image(11, "poi"),
      StyleFileBuilder::Image(12, "station"),
      StyleFileBuilder::ColoredImage(13, "arrow", C(180, 180, 180)),
      StyleFileBuilder::Line(14, C(255, 206, 110), C(206, 150, 60), ring, "road"),
      StyleFileBuilder::Line(15, C(255, 232, 160), C(214, 180, 110), mainRoad, "road"),
      StyleFileBuilder::Line(16, C(255, 255, 255), C(206, 200, 188), street, "road"),
      StyleFileBuilder::Line(17, C(255, 255, 255), C(214, 208, 196), lane, "road"),
      StyleFileBuilder::Area(18, C(232, 222, 238)),
      StyleFileBuilder::Area(19, C(214, 236, 200)),
      StyleFileBuilder::Text(20, C(255, 255, 255), 0, C(40, 128, 80), 10, 0),
      StyleFileBuilder::Image(21, "hospital"),
      StyleFileBuilder::Image(22, "school"),
      StyleFileBuilder::Image(23, "shop"),
      StyleFileBuilder::Image(24, "food"),
      StyleFileBuilder::Text(27, C(110, 110, 120), C(255, 255, 255), 0, 13, 2),
      StyleFileBuilder::Text(28, C(30, 30, 30), C(255, 255, 255), 0, 15, 2),
      StyleFileBuilder::Line(29, C(170, 210, 240), 0, river, ""),
      StyleFileBuilder::Line(30, C(255, 206, 110), C(206, 150, 60), ringFar, "road"),
      StyleFileBuilder::Line(31, C(255, 232, 160), C(214, 180, 110), mainFar, "road"),
      StyleFileBuilder::Line(34, C(255, 206, 110), C(206, 150, 60), ringClose, "road"),
      StyleFileBuilder::Line(35, C(255, 232, 160), C(214, 180, 110), mainClose, "road"),
      StyleFileBuilder::Line(36, C(255, 255, 255), C(206, 200, 188), streetClose, "road"),
      StyleFileBuilder::Line(37, C(255, 255, 255), C(214, 208, 196), laneClose, "road"),
  };
  // Takes the roads through their widths. Style id 14 draws entry 30 on levels 3 to 12, entry 14
  // on 13 to 16 and entry 34 from 17 on. Ids 16 and 17 change just close up. Entry 9, the label,
  // is repeated in each list because the list is replaced as a whole.
  const std::vector<LevelIds> mapByLevel = {{3, 12, {{14, {30, 9}}, {15, {31, 9}}}},
                                            {17, 22, {{14, {34, 9}}, {15, {35, 9}}, {16, {36, 9}}, {17, {37, 9}}}}};
  // On the left the style id, on the right the numbers of the entries it draws, which are the
  // first arguments in the records above. Id 5 thus gives an area and its label, entries 5 and 10.
  // A new entry has no effect until it is listed here or in the exceptions.
  const StyleIds mapIds = {
      {1, {1, 9}}, {2, {2, 9}}, {3, {3}}, {4, {4}}, {5, {5, 10}}, {6, {6}}, {7, {7}}, {8, {8}},
      {9, {9}},    {10, {10}},  {11, {11, 9}}, {12, {12, 9}}, {13, {13}}, {14, {14, 9}}, {15, {15, 9}},
      {16, {16, 9}}, {17, {17, 9}}, {18, {18}}, {19, {19}}, {20, {20}}, {21, {21, 9}}, {22, {22, 9}},
      {23, {23, 9}}, {24, {24, 9}}, {27, {27}}, {28, {28}}, {29, {29}}};
  uint8_t land[3] = {245, 243, 240};
  // This file and the next get the same content, so a change to the map's style reaches both.
  fqtest::WriteFile(dir + "mapstyle.sty", StyleFile(land, map, mapIds, 3, mapByLevel));
  fqtest::WriteFile(dir + "street.sty", StyleFile(land, map, mapIds, 3, mapByLevel));
  // Traffic: free, slow and jammed lines, events.
  std::vector<StyleFileBuilder::Record> traffic = {
      StyleFileBuilder::Line(1, C(80, 200, 90), 0, middle, ""),
      StyleFileBuilder::Line(2, C(245, 200, 50), 0, middle, ""),
      StyleFileBuilder::Line(3, C(220, 60, 50), 0, middle, ""),
      StyleFileBuilder::Image(4, "event"),
      StyleFileBuilder::Text(5, C(60, 60, 60), C(255, 255, 255), 0, 12, 2),
  };
  // An event draws its icon and its label, entries 4 and 5; the three kinds of line have no label.
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> trafficIds = {
      {1, {1}}, {2, {2}}, {3, {3}}, {4, {4, 5}}};
  uint8_t none[3] = {0, 0, 0};
  // Starts at level 7, so levels 1 to 6 hold no traffic styles.
  fqtest::WriteFile(dir + "trafficstyle.sty", StyleFile(none, traffic, trafficIds, 7));
  // Satellite: roads and labels drawn over the images.
  std::vector<StyleFileBuilder::Record> satellite = {
      StyleFileBuilder::Line(1, C(255, 230, 150, 200), C(60, 60, 60, 160), middle, ""),
      StyleFileBuilder::Text(2, C(255, 255, 255), C(30, 30, 30), 0, 12, 2),
  };
  // Id 1 draws a line with its label, id 9 the label alone. The line's colours have alphas of 200
  // and 160, so they are partly see-through.
  std::vector<std::pair<uint16_t, std::vector<uint16_t>>> satelliteIds = {{1, {1, 2}}, {9, {2}}};
  uint8_t dark[3] = {46, 58, 44};
  fqtest::WriteFile(dir + "satellitestyle.sty", StyleFile(dark, satellite, satelliteIds, 3));
  return 0;
}
