// make-town-tiles on a small town, and the peer's map tiles module serving
// its tiles through the proxy: every tile of the town's extent and levels
// is a picture the engine decodes, unlike the default tile, with water,
// parks and roads where the town has them; the heat map is coloured at the
// places and clear far from them; tiles outside the town and levels beyond
// the town's stay the default. The user heat map's points are the places.
// The repository's committed tiles are what the generator makes of its
// town now.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/vos/vbase/VBitmap.h"
#include "tests/support/http_get.h"
#include "tools/peer/maptiles_module.h"
#include "tools/peer/town_tiles.h"

namespace fqpeer {
namespace {

namespace fs = std::filesystem;

std::string Get(const std::string& url) {
  CURLcode rc = CURLE_OK;
  std::string body = fqtest::HttpGet(url, &rc);
  EXPECT_EQ(CURLE_OK, rc) << url;
  return body;
}

std::string Escape(const std::string& s) {
  char* e = curl_easy_escape(nullptr, s.c_str(), int(s.size()));
  std::string out = e;
  curl_free(e);
  return out;
}

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + size_t(i)]);
  return v;
}

// The tiles of an image answer (header of `head` bytes then the table).
std::vector<std::string> Tiles(const std::string& body, size_t head) {
  std::vector<std::string> out;
  if (body.size() < head) return out;
  const uint32_t h = U32(body, 0), n = U32(body, head - 4);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = U32(body, head + 8 * i), length = U32(body, head + 8 * i + 4);
    out.push_back(length ? body.substr(h + at, length) : std::string());
  }
  return out;
}

struct Picture {
  int w = 0, h = 0, depth = 0;
  std::vector<unsigned char> px;
  const unsigned char* at(int x, int y) const { return px.data() + (size_t(y) * w + x) * (depth / 8); }
};

Picture Decode(const std::string& bytes, bool jpeg) {
  Picture p;
  unsigned int size = unsigned(bytes.size());
  auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  unsigned char* px = jpeg ? DecodeJpegFromMemory(data, &size, &p.w, &p.h, &p.depth)
                           : DecodePngFromMemory(data, &size, &p.w, &p.h, &p.depth);
  if (px) {
    p.px.assign(px, px + size);
    _kestu_vi::CVMem::Deallocate(px);
  }
  return p;
}

class TownTilesTest : public ::testing::Test {
 protected:
  // The generator runs once for the suite.
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("town-tiles-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "town");
    fs::copy_file(fs::path(FQ_SOURCE_ROOT) / "tests/tools/peer/town_data/town/town.json", dir_ / "town/town.json");
    made_ = std::system((std::string(MAKE_TOWN_TILES_BIN) + " '" + dir_.string() + "' > /dev/null").c_str());
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
    ASSERT_EQ(0, made_);
    Fixtures own({dir_.string()});
    auto town = Town::load(own);
    ASSERT_TRUE(town);
    town_ = *town;
    Options o;
    o.dataDirs = {dir_.string()};
    peer_ = std::make_unique<Peer>(o, false);
    peer_->add(std::make_shared<MapTilesModule>());
    ASSERT_TRUE(peer_->start());
  }
  void TearDown() override {
    if (peer_) peer_->stop();
  }

  // Tiles of keys "col_row" at a level through the proxy.
  std::vector<std::string> Fetch(bool satellite, int level, const std::vector<std::string>& keys) {
    std::string c;
    for (auto& k : keys) c += (c.empty() ? "" : ",") + k;
    const std::string l = std::to_string(level);
    const std::string inner = satellite ? peer_->baseURL("MAP_SATELLITE_HOST") + "/?type=rawsate&l=" + l + "&c=" + c
                                        : peer_->baseURL("MAP_HEATMAP_HOST") + "/heatmap/client?qt=heatmap&l=" + l +
                                              "&type=0&c=" + c + "&uid=u";
    std::string body = Get(peer_->baseURL("MAP_PROXY_HOST") + "/?qt=rg&mmproxyver=1&url=" + Escape(inner));
    auto tiles = Tiles(body, satellite ? 8 : 16);
    EXPECT_EQ(keys.size(), tiles.size());
    return tiles;
  }

  // The tile of a level holding a position, and the pixel of it there.
  static std::pair<TownTile, std::pair<int, int>> At(int level, TownPoint geo) {
    const TownPoint m = TownMercator(geo);
    const int64_t side = int64_t{1} << (26 - level);
    TownTile t{level, int64_t(std::floor(m.lon / side)), int64_t(std::floor(m.lat / side)), 0, 0, side};
    t.left = t.col * side;
    t.bottom = t.row * side;
    return {t, {int((m.lon - t.left) * 256 / side), 255 - int((m.lat - t.bottom) * 256 / side)}};
  }
  static std::string Key(const TownTile& t) { return std::to_string(t.col) + "_" + std::to_string(t.row); }

  static inline fs::path dir_;
  static inline int made_ = -1;
  Town town_;
  std::unique_ptr<Peer> peer_;
};

TEST_F(TownTilesTest, EveryTileOfTheTownDecodesUnlikeTheDefault) {
  const std::string byDefault = *Fixtures({Peer::repositoryDataDir()}).bytes("maptiles", "satellite.jpg");
  const auto tiles = TownTiles(town_, kTownTileFirstLevel, kTownTileLastLevel);
  ASSERT_GT(tiles.size(), 20u);
  for (int level = kTownTileFirstLevel; level <= kTownTileLastLevel; ++level) {
    std::vector<std::string> keys;
    for (const TownTile& t : tiles)
      if (t.level == level && keys.size() < 30) keys.push_back(Key(t));
    ASSERT_FALSE(keys.empty());
    auto sat = Fetch(true, level, keys);
    auto heat = Fetch(false, level, keys);
    for (size_t i = 0; i < sat.size(); ++i) {
      SCOPED_TRACE(std::to_string(level) + " " + keys[i]);
      EXPECT_NE(byDefault, sat[i]);
      Picture p = Decode(sat[i], true);
      EXPECT_EQ(256, p.w);
      EXPECT_EQ(256, p.h);
      EXPECT_EQ(24, p.depth);
      Picture h = Decode(heat[i], false);
      EXPECT_EQ(256, h.w);
      EXPECT_EQ(32, h.depth);  // with its transparency
    }
  }
  // Outside the town and beyond its levels: the default tile.
  auto [inTown, pixel] = At(18, town_.center);
  (void)pixel;
  EXPECT_EQ(byDefault, Fetch(true, 18, {Key(inTown)})[0]);
  EXPECT_EQ(byDefault, Fetch(true, 15, {"0_0"})[0]);
}

TEST_F(TownTilesTest, WaterParksAndRoadsLieWhereTheTownHasThem) {
  auto centre = [](const std::vector<TownPoint>& ring) {
    TownPoint c;
    for (auto& p : ring) c.lon += p.lon / ring.size(), c.lat += p.lat / ring.size();
    return c;
  };
  struct Case {
    const char* what;
    TownPoint at;
    bool (*looks)(const unsigned char* rgb);
  };
  std::vector<Case> cases;
  for (const auto& a : town_.areas) {
    if (a.kind == "water") cases.push_back({"water", centre(a.ring), [](const unsigned char* c) { return c[2] > c[0] + 20; }});
    if (a.kind == "park")
      cases.push_back({"park", centre(a.ring), [](const unsigned char* c) { return c[1] > c[0] + 25 && c[1] > c[2] + 25; }});
  }
  // The middle of a main road's first segment: grey asphalt.
  for (const auto& r : town_.roads)
    if (r.kind == "main")
      cases.push_back({"road",
                       {(r.points[0].lon + r.points[1].lon) / 2, (r.points[0].lat + r.points[1].lat) / 2},
                       [](const unsigned char* c) { return std::abs(c[0] - c[1]) < 16 && std::abs(c[1] - c[2]) < 16 && c[0] < 140; }});
  ASSERT_GE(cases.size(), 3u);
  for (const Case& c : cases) {
    auto [tile, px] = At(17, c.at);
    Picture p = Decode(Fetch(true, 17, {Key(tile)})[0], true);
    ASSERT_EQ(256, p.w) << c.what;
    const unsigned char* rgb = p.at(px.first, px.second);
    EXPECT_TRUE(c.looks(rgb)) << c.what << " " << int(rgb[0]) << "," << int(rgb[1]) << "," << int(rgb[2]);
  }
}

TEST_F(TownTilesTest, TheHeatMapShowsThePlacesAndItsPointsWeighThem) {
  for (const auto& place : town_.places) {
    auto [tile, px] = At(15, place.point);
    Picture h = Decode(Fetch(false, 15, {Key(tile)})[0], false);
    ASSERT_EQ(32, h.depth);
    EXPECT_GT(h.at(px.first, px.second)[3], 60) << place.uid;
  }
  // A corner of the extent 600 metres from every place: clear.
  const TownPoint corner{town_.west + 0.0005, town_.south + 0.0005};
  for (const auto& place : town_.places) ASSERT_GT(TownDistance(corner, place.point), 600);
  auto [tile, px] = At(15, corner);
  Picture h = Decode(Fetch(false, 15, {Key(tile)})[0], false);
  EXPECT_EQ(0, h.at(px.first, px.second)[3]);

  nlohmann::json points = nlohmann::json::parse(std::ifstream(dir_ / "town/heat_points.json"))["points"];
  ASSERT_EQ(town_.places.size(), points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(town_.places[i].uid, points[i]["uid"]);
    EXPECT_DOUBLE_EQ(town_.places[i].point.lon, points[i]["lng"].get<double>());
    EXPECT_DOUBLE_EQ(town_.places[i].point.lat, points[i]["lat"].get<double>());
    EXPECT_GT(points[i]["intensity"].get<double>(), 0);
  }
}

// The repository's tiles are those of its town as it stands: the
// generator run again on its description writes the same files, byte for
// byte, and each decodes (run make-town-tiles again after the town changes).
TEST(RepositoryTownTilesTest, TheCommittedTilesAreTheTownsOwn) {
  const fs::path data = Peer::repositoryDataDir();
  const fs::path fresh = fs::temp_directory_path() / ("town-tiles-fresh-" + std::to_string(::getpid()));
  fs::create_directories(fresh / "town");
  fs::copy_file(data / "town/town.json", fresh / "town/town.json");
  ASSERT_EQ(0, std::system((std::string(MAKE_TOWN_TILES_BIN) + " '" + fresh.string() + "' > /dev/null").c_str()));
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  std::set<std::string> want, got;
  for (const char* kind : {"satellite", "heatmap"}) {
    for (const auto& e : fs::directory_iterator(fresh / "maptiles" / "town" / kind))
      want.insert(std::string(kind) + "/" + e.path().filename().string());
    for (const auto& e : fs::directory_iterator(data / "maptiles" / "town" / kind)) {
      const std::string name = std::string(kind) + "/" + e.path().filename().string();
      got.insert(name);
      const std::string bytes = read(e.path());
      EXPECT_EQ(read(fresh / "maptiles" / "town" / name), bytes) << name << " is not the town's";
      EXPECT_EQ(256, Decode(bytes, std::string(kind) == "satellite").w) << name;
    }
  }
  EXPECT_EQ(want, got);
  EXPECT_EQ(read(fresh / "town/heat_points.json"), read(data / "town/heat_points.json"));
  fs::remove_all(fresh);
}

}  // namespace
}  // namespace fqpeer
