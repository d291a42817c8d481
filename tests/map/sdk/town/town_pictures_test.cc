// The demo town as the peer serves it (tools/peer/data), drawn by the map
// view with the kit's own styles through Mesa, checked against a drawing of
// the town's description file made here: roads, water and parks cover the
// same pixels within a pixel at levels 12, 15 and 18, and the labels the
// engine places sit at their places without overlapping. The frames
// without labels are also kept as recorded references, which catch any
// change.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "map/engine/dev/src/app/map/layers/MapCamera.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "map/engine/dev/src/app/map/layers/poi/PoiMarkLayer.h"
#include "platform/gl/image.h"
#include "platform/ui/font.h"
#include "tests/map/sdk/mapview_e2e/e2e_fixture.h"
#include "tests/map/sdk/town/town_reference.h"
#include "tests/support/render_compare.h"

namespace fqtest {
namespace {

class RepositoryTownEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sandbox_.bundleStyles = true;
    ASSERT_TRUE(sandbox_.Start());
    ASSERT_TRUE(kmk::StartMapEngine());
  }
  void TearDown() override { sandbox_.Stop(); }

 private:
  TownSandbox sandbox_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new RepositoryTownEnvironment());

// Colours of the kit's default map style (tools/map_styles), 0xRRGGBB.
constexpr uint32_t kLand = 0xF5F3F0, kGridLine = 0xE4E1DC, kWater = 0xAAD2F0, kPark = 0xC8E6BE, kCampus = 0xE8DEEE,
                   kGreen = 0xD6ECC8, kRail = 0x9696A0, kRoof = 0xE8E4DE;

// Pixel widths of the roads: the outer width of the kit's line style of the
// class, from the level each is drawn wide (narrower up to level 12, wider
// from level 17); thin lines (one pixel) on the levels before.
double RoadWidth(const nlohmann::json& road, int level) {
  const std::string cls = road["class"];
  struct Look {
    int thinFrom, wideFrom;
    double far, outer, close;
  };
  const Look look = cls == "ring" ? Look{9, 12, 6, 11, 24} : cls == "main" ? Look{9, 12, 5, 9, 20}
                    : cls == "street" ? Look{12, 14, 7, 7, 14} : Look{15, 16, 5, 5, 8};
  if (level >= look.wideFrom) return level >= 17 ? look.close : level <= 12 ? look.far : look.outer;
  if (level >= look.thinFrom) return 1;
  return 0;
}

// The engine's screen scale: the kit's density on a scale-2 screen (320)
// over 330.
constexpr double kKitScreenScale = 320.0 / 330.0;

// Within `tolerance` of a blend of the two colours (the soft edges of thin
// lines over the land).
bool NearBlend(uint8_t r, uint8_t g, uint8_t b, uint32_t from, uint32_t to, int tolerance) {
  const double p[3] = {double(r), double(g), double(b)};
  double a[3], d[3], dd = 0, pd = 0;
  for (int k = 0; k < 3; ++k) {
    a[k] = (from >> (16 - 8 * k)) & 0xFF;
    d[k] = static_cast<double>((to >> (16 - 8 * k)) & 0xFF) - a[k];
    dd += d[k] * d[k];
    pd += (p[k] - a[k]) * d[k];
  }
  const double t = dd > 0 ? std::clamp(pd / dd, 0.0, 1.0) : 0;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(p[k] - (a[k] + t * d[k])) > tolerance) return false;
  return true;
}

bool IsRoad(uint8_t r, uint8_t g, uint8_t b) {
  // Everything that is not land, an area or the railway (or the edge of the
  // river's or the railway's line over the land).
  for (uint32_t c : {kLand, kGridLine, kWater, kPark, kCampus, kGreen, kRail})
    if (Near(r, g, b, c, 6)) return false;
  if (NearBlend(r, g, b, kLand, kWater, 4) || NearBlend(r, g, b, kLand, kRail, 4)) return false;
  // The roads are white, grey-white or yellow; blue-grey is the railway or
  // the river's line.
  return b <= r + 4;
}

class TownPicturesTest : public TownTest {
 protected:
  void SetUp() override {
    TownTest::SetUp();
    town_ = ReadTownFile();
    ASSERT_FALSE(town_.is_discarded());
  }

  _kestu_framework::CGridLayer* Grid() const {
    return dynamic_cast<_kestu_framework::CGridLayer*>(
        reinterpret_cast<_kestu_framework::CBaseLayer*>(Control()->GetLayerByName(CVString("map"))));
  }
  void ShowLabels(bool on) { Control()->ShowLayer(Control()->GetLayerByName(CVString("mappoi")), on ? 1 : 0); }

  // The frame of the view once every unit is drawn and the frames stop.
  platform::gl::RGBAImage FrameOf(const TownView& view) {
    Place(view.center.x, view.center.y, view.level);
    auto loaded = [&] {
      auto* grid = Grid();
      return grid && grid->DataAt(0) && grid->DataAt(0)->m_arrUnits.GetSize() > 0 &&
             grid->DataAt(0)->m_arrMissing.GetSize() == 0;
    };
    EXPECT_TRUE(FramesUntil(loaded)) << "level " << view.level << ": units missing";
    EXPECT_TRUE(FramesUntilIdle());
    auto pixels = view_->eaglmapview()->displayedPixels();
    if (!pixels) return {};
    return *pixels;
  }

  TownView ViewAt(double east, double north, double level) const {
    // Metres from the town's centre to map units.
    const double lon0 = town_["center"][0], lat0 = town_["center"][1];
    const double lon = lon0 + east / (111320.0 * std::cos(lat0 * M_PI / 180)), lat = lat0 + north / 111320.0;
    TownView v;
    v.center = ProjectGeo(lon, lat);
    v.scale = kKitScreenScale;
    v.level = level;
    return v;
  }

  static void Keep(const platform::gl::RGBAImage& image, const std::string& name) {
    const char* out = std::getenv("FQ_RENDER_OUT");
    std::string dir = out ? out : std::filesystem::temp_directory_path().string();
    platform::gl::writePNG(image, dir + "/" + name);
  }

  nlohmann::json town_;
};

// A class of pixels in the reference drawing and in the engine's frame,
// and their agreement both ways within a pixel.
struct Agreed {
  const char* what;
  Mask reference, engine;
  double found = 0, back = 0;
};

bool IsBuilding(uint8_t r, uint8_t g, uint8_t b) {
  // Roofs in the roof colour, walls grey (180 to 225) by their direction.
  if (Near(r, g, b, kRoof, 6)) return true;
  return std::abs(r - g) <= 2 && std::abs(g - b) <= 2 && r >= 178 && r <= 227;
}

TEST_F(TownPicturesTest, RoadsWaterParksAndBuildingsCoverTheTownsOwnDrawingAtLevels12_15And18) {
  struct Case {
    double east, north, level;
  };
  // The whole town; its middle with the lake and the lanes; the lake close
  // up; a corner of blocks of houses close up.
  const Case cases[] = {{0, 0, 12}, {-300, 300, 15}, {-1200, 700, 18}, {-750, 1050, 18}};
  ShowLabels(false);
  for (const Case& c : cases) {
    const int level = static_cast<int>(c.level);
    const std::string name = "fq-town-" + std::to_string(level) + "-" + std::to_string(static_cast<int>(c.east)) + "-" +
                             std::to_string(static_cast<int>(c.north));
    SCOPED_TRACE(name);
    const TownView view = ViewAt(c.east, c.north, c.level);
    platform::gl::RGBAImage frame = FrameOf(view);
    ASSERT_EQ(640, frame.width);
    Keep(frame, name + ".png");
    // The buildings stood up whole before the frames stopped.
    for (int u = 0; u < Grid()->DataAt(0)->m_arrUnits.GetSize(); ++u) {
      auto* unit = Grid()->DataAt(0)->m_arrUnits[u];
      if (unit && unit->m_fRise > 0) {
        EXPECT_EQ(1.0f, unit->m_fRise) << name;
      }
    }
    // The recorded frame catches any change of the drawing.
    EXPECT_TRUE(MatchesReference(frame, "tests/map/sdk/town/reference/" + name.substr(3) + ".png"));
    TownDrawing drawing(town_, view);
    const Mask roads = drawing.Roads([&](const nlohmann::json& r) { return RoadWidth(r, level); });
    const Mask rail = level >= 11 ? drawing.Railways(6) : Mask(view.width, view.height);
    // Water: the lakes and, from level 13, the rivers at their width (from
    // afar lines two pixels wide), under the roads and the railway; parks
    // under the water.
    const Mask water =
        drawing.Areas("water").united(level >= 13 ? drawing.Rivers() : drawing.Rivers(2)).minus(roads).minus(rail);
    const Mask parks = drawing.Areas("park").minus(water).minus(roads).minus(rail);
    // From level 18 the buildings stand up: their footprints are covered by
    // roofs and walls, which in perspective lean outwards over what lies
    // beside them, so the frame's building pixels are left out of the other
    // counts.
    const Mask footprints = level >= 18 ? drawing.Buildings() : Mask(view.width, view.height);
    // (Their outlines, a pixel wide along the roofs' edges, with them.)
    const Mask buildings = level >= 18 ? Classify(frame, IsBuilding).grown(1) : Mask(view.width, view.height);
    std::vector<Agreed> classes = {
        {"roads", roads, Classify(frame, IsRoad).minus(buildings)},
        {"water", water, Classify(frame, [](uint8_t r, uint8_t g, uint8_t b) { return Near(r, g, b, kWater, 6); })},
        {"parks", parks, Classify(frame, [](uint8_t r, uint8_t g, uint8_t b) { return Near(r, g, b, kPark, 6); })},
    };
    std::printf("%s:", name.c_str());
    for (Agreed& a : classes) {
      a.found = Agreement(a.reference, a.engine, buildings);
      a.back = Agreement(a.engine, a.reference, buildings);
      std::printf(" %s %.2f %% of %zu drawn pixels found, %.2f %% of %zu engine pixels drawn;", a.what, 100 * a.found,
                  a.reference.count(), 100 * a.back, a.engine.count());
      Keep(Overlay(a.reference, a.engine), name + "-" + a.what + ".png");
      // Classes with too few pixels in the view (the lake from afar) are
      // only printed.
      if (a.reference.count() < 1000) continue;
      EXPECT_GE(a.found, 0.97) << a.what;
      EXPECT_GE(a.back, 0.97) << a.what;
    }
    const Mask empty(view.width, view.height);
    const double covered = Agreement(footprints, buildings, empty, 0);
    std::printf(" buildings %.2f %% of %zu footprint pixels covered\n", 100 * covered, footprints.count());
    if (footprints.count() >= 1000) {
      EXPECT_GE(covered, 0.97);
    }
    EXPECT_GT(roads.count(), 1000u);
  }
  ShowLabels(true);
}

// The fill colour of the icon the kit's style gives a place's category.
uint32_t IconColour(const std::string& category) {
  if (category == "station") return 0xD8503C;
  if (category == "hospital") return 0xE0306A;
  if (category == "school") return 0xE89A2C;
  if (category == "shop") return 0x9A5CC8;
  if (category == "restaurant") return 0xE0683C;
  return 0x3C78D8;
}

struct Where {
  MapXY at;
  double distance = 1e9;
};

// The centroid of the pixels of the colour within `reach` of p.
// (`high` pixels up and down when given).
Where Centroid(const platform::gl::RGBAImage& frame, MapXY p, uint32_t rgb, int reach, int high = -1) {
  double sx = 0, sy = 0;
  int n = 0;
  if (high < 0) high = reach;
  for (int y = static_cast<int>(p.y) - high; y <= static_cast<int>(p.y) + high; ++y)
    for (int x = static_cast<int>(p.x) - reach; x <= static_cast<int>(p.x) + reach; ++x) {
      if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
      const uint8_t* c = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
      if (!Near(c[0], c[1], c[2], rgb, 12)) continue;
      sx += x + 0.5;
      sy += y + 0.5;
      ++n;
    }
  if (!n) return {};
  MapXY c{sx / n, sy / n};
  return {c, std::hypot(c.x - p.x, c.y - p.y)};
}

// The centroid of the one patch of the colour (its pixels joined side by
// side, through gaps of up to 2 pixels such as a shield's letters) that holds
// the pixel of the colour nearest to p within `reach`: one shield's plate,
// never a neighbour's.
Where PatchCentroid(const platform::gl::RGBAImage& frame, MapXY p, uint32_t rgb, int reach) {
  auto is = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) return false;
    const uint8_t* c = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
    return Near(c[0], c[1], c[2], rgb, 12);
  };
  int sx0 = -1, sy0 = -1;
  double best = 1e18;
  for (int y = static_cast<int>(p.y) - reach; y <= static_cast<int>(p.y) + reach; ++y)
    for (int x = static_cast<int>(p.x) - reach; x <= static_cast<int>(p.x) + reach; ++x)
      if (is(x, y) && std::hypot(x + 0.5 - p.x, y + 0.5 - p.y) < best) {
        best = std::hypot(x + 0.5 - p.x, y + 0.5 - p.y);
        sx0 = x;
        sy0 = y;
      }
  if (sx0 < 0) return {};
  std::vector<uint8_t> seen(static_cast<size_t>(frame.width) * frame.height, 0);
  std::vector<std::pair<int, int>> stack{{sx0, sy0}};
  seen[static_cast<size_t>(sy0) * frame.width + sx0] = 1;
  double sx = 0, sy = 0;
  int n = 0;
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    sx += x + 0.5;
    sy += y + 0.5;
    ++n;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const int nx = x + dx, ny = y + dy;
        if (!is(nx, ny) || seen[static_cast<size_t>(ny) * frame.width + nx]) continue;
        seen[static_cast<size_t>(ny) * frame.width + nx] = 1;
        stack.push_back({nx, ny});
      }
  }
  MapXY c{sx / n, sy / n};
  return {c, std::hypot(c.x - p.x, c.y - p.y)};
}

// The nearest point of a polyline (pixels) to p.
MapXY NearestOnLine(const std::vector<MapXY>& line, MapXY p) {
  MapXY best = line.front();
  double bestD = 1e18;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const MapXY a = line[i], b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    const MapXY q{a.x + t * dx, a.y + t * dy};
    const double d = std::hypot(q.x - p.x, q.y - p.y);
    if (d < bestD) bestD = d, best = q;
  }
  return best;
}

// 8-connected regions of a mask, numbered from 1 (0 outside).
std::vector<int> Regions(const Mask& m) {
  std::vector<int> id(m.on.size(), 0);
  int next = 0;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      if (!m.at(x, y) || id[static_cast<size_t>(y) * m.width + x]) continue;
      ++next;
      stack.push_back({x, y});
      id[static_cast<size_t>(y) * m.width + x] = next;
      while (!stack.empty()) {
        auto [cx, cy] = stack.back();
        stack.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = cx + dx, ny = cy + dy;
            if (!m.at(nx, ny) || id[static_cast<size_t>(ny) * m.width + nx]) continue;
            id[static_cast<size_t>(ny) * m.width + nx] = next;
            stack.push_back({nx, ny});
          }
      }
    }
  return id;
}

// The point labels the engine places are drawn where the town puts their
// places (icons centred on the place, shields on their road, names at their
// area's middle), and no two of them touch: the pixels the labels change
// fall into separate regions, one a label.
TEST_F(TownPicturesTest, PlacedLabelsSitAtTheirPlacesAndDoNotOverlap) {
  struct Case {
    double east, north, level;
  };
  const Case cases[] = {{0, 0, 13}, {-300, 300, 16}, {-750, 1050, 18}};
  int checked = 0;
  for (const Case& c : cases) {
    const int level = static_cast<int>(c.level);
    const std::string name = "fq-town-labels-" + std::to_string(level);
    SCOPED_TRACE(name);
    const TownView view = ViewAt(c.east, c.north, c.level);
    ShowLabels(false);
    const platform::gl::RGBAImage bare = FrameOf(view);
    ShowLabels(true);
    ASSERT_TRUE(FramesUntil([&] { return LabelShown(); }));
    ASSERT_TRUE(FramesUntilIdle());
    auto shown = view_->eaglmapview()->displayedPixels();
    ASSERT_TRUE(shown);
    const platform::gl::RGBAImage& frame = *shown;
    Keep(frame, name + ".png");
    Mask labels(frame.width, frame.height);
    for (size_t i = 0; i < labels.on.size(); ++i)
      for (int k = 0; k < 3; ++k)
        if (std::abs(frame.pixels[4 * i + k] - bare.pixels[4 * i + k]) > 16) labels.on[i] = 1;
    const std::vector<int> region = Regions(labels);
    auto regionNear = [&](MapXY p) {
      for (int r = 0; r <= 3; ++r)
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx) {
            const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
            if (labels.at(x, y)) return region[static_cast<size_t>(y) * labels.width + x];
          }
      return 0;
    };
    auto* poi = dynamic_cast<_kestu_framework::CPoiMarkLayer*>(Control()->GetPoiLayer());
    ASSERT_TRUE(poi && poi->DrawnData());
    std::map<int, std::string> owners;
    int placed = 0;
    for (const auto& entry : poi->DrawnData()->m_points) {
      const std::string text = _kestu_vi::CVCMMap::UnicodeToUtf8String(entry.second->m_strText);
      // Where the town puts the label, and where the frame shows it.
      MapXY anchor{-1, -1}, drawn{-1, -1};
      for (const auto& p : town_["places"])
        if (p["name"] == text) {
          anchor = view.GeoToPixel(p["point"][0], p["point"][1]);
          const Where icon = Centroid(frame, anchor, IconColour(p["category"]), 14);
          drawn = icon.at;
          EXPECT_LE(icon.distance, 3.0) << text << " icon";
        }
      auto middle = [&](const nlohmann::json& ring) {
        MapXY m{0, 0};
        for (const auto& q : ring) {
          MapXY px = view.GeoToPixel(q[0], q[1]);
          m.x += px.x / static_cast<double>(ring.size());
          m.y += px.y / static_cast<double>(ring.size());
        }
        return m;
      };
      for (const auto& line : town_["bus_lines"])  // bus stops: the plain place icon
        for (const auto& stop : line["stops"])
          if (stop["name"] == text && anchor.x < 0) {
            anchor = view.GeoToPixel(stop["point"][0], stop["point"][1]);
            const Where icon = Centroid(frame, anchor, IconColour(""), 14);
            drawn = icon.at;
            EXPECT_LE(icon.distance, 3.0) << text << " icon";
          }
      for (const auto& d : town_["districts"])
        if (d["name"] == text) anchor = drawn = middle(d["ring"]);
      for (const auto& a : town_["areas"])
        if (a["kind"] == "water" && a["name"] == text) anchor = drawn = middle(a["ring"]);
      if (town_["city"]["name"] == text) anchor = drawn = view.GeoToPixel(town_["center"][0], town_["center"][1]);
      for (const auto& r : town_["roads"]) {
        if (r["ref"] != text || anchor.x >= 0) continue;
        // A shield: its plate lies on its road.
        std::vector<MapXY> line;
        for (const auto& q : r["points"]) line.push_back(view.GeoToPixel(q[0], q[1]));
        const MapXY engine = view.ToPixel({static_cast<double>(entry.second->m_nX), static_cast<double>(entry.second->m_nY)});
        // The plate the engine's anchor lies on (shields of crossing roads
        // may stand a few pixels apart).
        const Where plate = PatchCentroid(frame, engine, 0x288050, 13);
        ASSERT_LT(plate.distance, 1e9) << text << " shield not drawn";
        anchor = NearestOnLine(line, plate.at);
        drawn = plate.at;
        EXPECT_LE(std::hypot(anchor.x - drawn.x, anchor.y - drawn.y), 3.0) << text << " shield off its road";
      }
      ASSERT_GE(anchor.x, -0.5) << text << " is no label of the town";
      if (drawn.x < 0 || drawn.y < 0 || drawn.x >= frame.width || drawn.y >= frame.height) continue;
      const int r = regionNear(drawn);
      EXPECT_NE(0, r) << text << " not drawn at its place";
      if (r) {
        auto [it, fresh] = owners.emplace(r, text);
        EXPECT_TRUE(fresh) << text << " touches " << it->second;
      }
      ++placed;
    }
    std::printf("%s: %d placed point labels at their places, in %zu separate regions\n", name.c_str(), placed,
                owners.size());
    EXPECT_GT(placed, 0);
    checked += placed;
  }
  EXPECT_GE(checked, 10);
}


double DistanceToLine(const std::vector<MapXY>& line, MapXY p) {
  const MapXY q = NearestOnLine(line, p);
  return std::hypot(q.x - p.x, q.y - p.y);
}

// The names the engine sets along the roads: every character's centre lies
// on a road of that name, and a name's characters, Latin or Chinese, follow
// each other one em apart (the style's size in points times the screen's
// scale of 2) within a pixel and a half, covering ink in the frame.
TEST_F(TownPicturesTest, RoadNamesLieAlongTheirRoadsOneEmACharacter) {
  struct Case {
    double east, north, level;
  };
  const Case cases[] = {{-300, 300, 16}, {300, -300, 16}, {300, 300, 17}, {-600, -300, 16}, {0, 0, 15}};
  int names = 0, words = 0;
  std::set<std::string> wordsSeen;
  for (const Case& c : cases) {
    const int level = static_cast<int>(c.level);
    const std::string name = "fq-town-roadnames-" + std::to_string(level) + "-" + std::to_string(static_cast<int>(c.east)) +
                             "-" + std::to_string(static_cast<int>(c.north));
    SCOPED_TRACE(name);
    const TownView view = ViewAt(c.east, c.north, c.level);
    ShowLabels(true);
    FrameOf(view);
    ASSERT_TRUE(FramesUntil([&] { return LabelShown(); }));
    ASSERT_TRUE(FramesUntilIdle());
    auto shown = view_->eaglmapview()->displayedPixels();
    ASSERT_TRUE(shown);
    const platform::gl::RGBAImage& frame = *shown;
    Keep(frame, name + ".png");
    auto* poi = dynamic_cast<_kestu_framework::CPoiMarkLayer*>(Control()->GetPoiLayer());
    ASSERT_TRUE(poi && poi->DrawnData());
    for (const auto& entry : poi->DrawnData()->m_lines) {
      const _kestu_framework::tagLineMark& mark = *entry.second;
      if (!mark.m_strIconKey.IsEmpty() || mark.m_arrGlyphPos.empty()) continue;  // shields
      const std::string text = _kestu_vi::CVCMMap::UnicodeToUtf8String(mark.m_strText);
      std::vector<std::vector<MapXY>> roads;
      for (const auto& r : town_["roads"]) {
        if (r["name"] != text) continue;
        roads.emplace_back();
        for (const auto& q : r["points"]) roads.back().push_back(view.GeoToPixel(q[0], q[1]));
      }
      ASSERT_FALSE(roads.empty()) << text << " is no road of the town";
      std::vector<MapXY> glyphs;
      for (const auto& g : mark.m_arrGlyphPos)
        glyphs.push_back(view.ToPixel({mark.m_nX + static_cast<double>(g.x), mark.m_nY + static_cast<double>(g.y)}));
      bool visible = false;
      for (size_t k = 0; k < glyphs.size(); ++k) {
        double best = 1e9;
        for (const auto& line : roads) best = std::min(best, DistanceToLine(line, glyphs[k]));
        EXPECT_LE(best, 3.0) << text << " character " << k << " off its road";
        const MapXY p = glyphs[k];
        visible |= p.x >= 0 && p.y >= 0 && p.x < frame.width && p.y < frame.height;
      }
      ++names;
      if (!visible) continue;
      ASSERT_GT(mark.m_nFontSize, 0u);
      // One em a character: the font size in world units at level 18, whose
      // pixels are the screen scale.
      const double em = mark.m_nFontSize * _kestu_framework::CMapCamera::GetScreenScale();
      for (size_t k = 0; k + 1 < glyphs.size(); ++k) {
        const double gap = std::hypot(glyphs[k + 1].x - glyphs[k].x, glyphs[k + 1].y - glyphs[k].y);
        EXPECT_NEAR(em, gap, 1.5) << text << " characters " << k << " and " << k + 1;
      }
      // Drawn: dark ink of the text within the em square of each character
      // (a Chinese one may be open at its centre; a thin Latin stroke at
      // this size is antialiased to grey).
      const int reach = static_cast<int>(std::ceil(em / 2));
      int inked = 0, letters = 0;
      for (size_t k = 0; k < glyphs.size(); ++k) {
        if (mark.m_strText.GetBuffer()[k] == ' ') continue;
        const MapXY p = glyphs[k];
        if (p.x < 4 || p.y < 4 || p.x >= frame.width - 4 || p.y >= frame.height - 4) continue;
        ++letters;
        bool ink = false;
        for (int dy = -reach; dy <= reach && !ink; ++dy)
          for (int dx = -reach; dx <= reach && !ink; ++dx) {
            const int x = static_cast<int>(p.x) + dx, y = static_cast<int>(p.y) + dy;
            if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) continue;
            const uint8_t* q = &frame.pixels[(static_cast<size_t>(y) * frame.width + x) * 4];
            ink = q[0] < 150 && q[1] < 150 && q[2] < 150;
          }
        inked += ink ? 1 : 0;
      }
      EXPECT_GE(inked, letters * 9 / 10) << text << " not drawn at its characters";
      std::printf("%s: %s along its road, %zu characters an em apart\n", name.c_str(), text.c_str(), glyphs.size());
      wordsSeen.insert(text);
      ++words;
    }
  }
  std::printf("%d road names on their roads, %d spacings checked (%zu names)\n", names, words, wordsSeen.size());
  EXPECT_GE(names, 10);
  EXPECT_GE(wordsSeen.size(), 2u);
}

}  // namespace
}  // namespace fqtest
