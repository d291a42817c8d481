// Writes the peer's demo town into its data folder (tools/peer/data):
//   town/town.json    the town's description (streets, railway, water,
//                     parks, buildings, places, districts, bus lines), which the peer's
//                     other services read;
//   mapdata/          the town's map units of every view level, the town's
//                     city 131 (package "demo", version 1, with its digest)
//                     as the offline city file "demo.dat" holding the units
//                     of levels 13 to 15, served as that city's package
//                     ("cities.json"), the city directory and hot cities
//                     naming it ("files.json", code page 936) and the
//                     versions of the version check ("version.json").
// Beside the town: a 4 x 3 block of level-14 units (one empty) far west of
// the world's map with the level-12 unit over it, and the units around the
// peer's task place in New York, for the tests of the unit requests.
//   make_town tools/peer/data
#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "tests/support/map_data_files.h"
#include "tests/support/map_unit_builder.h"
#include "tools/towngen/town.h"
#include "tools/towngen/units.h"

using namespace _kestu_framework;
using fqtest::Bytes;

namespace {

constexpr int kSide = 8192, kX = 100, kY = 200, kW = 4, kH = 3;
constexpr int kTownUnitVersion = 2;

// A unit of the test block: two thin roads and an area.
Bytes BlockUnit(int x, int y) {
  fqtest::MapUnitBuilder b;
  int roads = b.AddLayer(4);
  b.AddSet(roads, 11);
  b.AddRecord(roads, 0, fqtest::LineRecord(0xFF, {{0, 64}, {128, 64}, {255, 70}}));
  b.AddRecord(roads, 0, fqtest::LineRecord(0xFF, {{static_cast<uint16_t>(16 * x % 256), 0}, {64, 255}}));
  int areas = b.AddLayer(7);
  b.AddSet(areas, 21);
  b.AddRecord(areas, 0, fqtest::AreaRecord(0xFF, {{10, 10}, {120, 10}, {120, static_cast<uint16_t>(40 + y)}, {10, 40}}));
  return b.Build();
}


void Write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                               static_cast<std::streamsize>(b.size()));
}

std::string Entry(const std::string& key, const std::string& file, int version, bool packed) {
  return "    \"" + key + "\": {\"file\": \"" + file + "\", \"version\": " + std::to_string(version) +
         ", \"packed\": " + (packed ? "true" : "false") + "}";
}

// The units of one level around the peer's task place in New York.
void NewYorkUnits(const std::string& dir, int level, int reach, std::vector<std::string>& entries) {
  const KMPoint m = GeoToMercator(KMPoint{-73.9857, 40.7484});
  const int x = static_cast<int>(m.x), y = static_cast<int>(m.y);
  _kestu_vi::CVRect around(x - reach, y + reach, x + reach, y - reach);
  _kestu_vi::CVArray<CKVDBID> ids;
  EnumVectorUnits(level, &around, ids, 0, 0, 0, nullptr);
  for (int i = 0; i < ids.GetSize(); ++i) {
    const std::string key = towngen::UnitKey(ids[i]);
    Write(dir + "units/" + key + ".bin", BlockUnit(ids[i].m_nCol, ids[i].m_nRow));
    entries.push_back(Entry(key, "units/" + key + ".bin", 1, true));
  }
}

// The package digest: lowercase hexadecimal MD5 of the bytes after 32.
void StoreDigest(Bytes& f) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(f.data() + 32, f.size() - 32, md, &len, EVP_md5(), nullptr);
  char hex[33];
  for (unsigned int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md[i]);
  std::copy(hex, hex + 32, f.begin());
}

// A ".cfg" file: the JSON text, its Chinese names in code page 936, and a
// zero byte.
void WriteCfg(const std::string& path, const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  Write(path, b);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <peer data folder>\n", argv[0]);
    return 2;
  }
  const std::string root = std::string(argv[1]) + "/";
  const towngen::Town town = towngen::MakeTown(towngen::DefaultCenter());
  std::filesystem::create_directories(root + "town");
  std::ofstream(root + "town/town.json") << towngen::TownJson(town).dump(1) << "\n";

  const std::string dir = root + "mapdata/";
  std::filesystem::remove_all(dir + "units");
  std::filesystem::create_directories(dir + "units");
  std::vector<std::string> entries;
  // The town, and its city file: 16 x 16 units of 8192 around it, one layer
  // for levels 13-15.
  const std::vector<towngen::TownUnit> units = towngen::TownUnits(town);
  const KMPoint c = GeoToMercator(KMPoint{town.center.lon, town.center.lat});
  fqtest::CityFileBuilder city;
  city.cityId = town.cityCode;
  city.left = kVWorldLeft + (static_cast<int>(c.x - kVWorldLeft) / kSide - 8) * kSide;
  city.bottom = kVWorldBottom + (static_cast<int>(c.y - kVWorldBottom) / kSide - 8) * kSide;
  city.right = city.left + 16 * kSide;
  city.top = city.bottom + 16 * kSide;
  city.minLevel = 13;
  city.maxLevel = 15;
  city.AddLayer({15, 3, {2, 2, 2, 2, 2, 2, 2, 2}, 4});
  _kestu_vi::CVRect bounds(city.left, city.top, city.right, city.bottom);
  bool blank = false;
  for (const towngen::TownUnit& u : units) {
    const Bytes bytes = u.bytes.empty() ? towngen::BlankUnit() : u.bytes;
    if (!u.bytes.empty()) Write(dir + u.file, bytes);
    else blank = true;
    for (const std::string& key : u.keys) entries.push_back(Entry(key, u.file, kTownUnitVersion, true));
    if (u.dataLevel != 15) continue;
    _kestu_vi::CVArray<CKVDBID> keys;
    _kestu_vi::CVRect r = u.bound;
    EnumGridUnits(14, &r, 0, 13, 15, 14, &bounds, 2, 2, 2, 2, 2, 2, 2, 2, keys, 0, nullptr);
    if (keys.GetSize() == 1)
      city.AddUnit(0, keys[0].m_nBlock[0], keys[0].m_nBlock[1], keys[0].m_nBlock[2], keys[0].m_nBlock[3],
                   fqtest::UnitRecord(bytes, !u.bytes.empty()));
  }
  if (blank) Write(dir + "units/blank.bin", towngen::BlankUnit());

  // The test block far west and the level-12 unit over it.
  _kestu_vi::CVRect view(kVWorldLeft + kX * kSide, kVWorldBottom + (kY + kH) * kSide, kVWorldLeft + (kX + kW) * kSide,
                         kVWorldBottom + kY * kSide);
  _kestu_vi::CVArray<CKVDBID> ids, coarse;
  EnumVectorUnits(14, &view, ids, 0, 0, 0, nullptr);
  EnumVectorUnits(14, &view, coarse, 1, 1, 0, nullptr);
  for (int i = 0; i < ids.GetSize(); ++i) {
    const CKVDBID& id = ids[i];
    int x = (id.m_rcBound.left - kVWorldLeft) / kSide - kX, y = (id.m_rcBound.bottom - kVWorldBottom) / kSide - kY;
    std::string key = towngen::UnitKey(id);
    if (x == kW - 1 && y == kH - 1) {
      entries.push_back("    \"" + key + "\": {\"empty\": true}");
      continue;
    }
    Write(dir + "units/" + key + ".bin", BlockUnit(x, y));
    entries.push_back(Entry(key, "units/" + key + ".bin", 1, i % 2 != 0));
  }
  const std::string coarseKey = towngen::UnitKey(coarse[0]);
  Write(dir + "units/" + coarseKey + ".bin", BlockUnit(0, 0));
  entries.push_back(Entry(coarseKey, "units/" + coarseKey + ".bin", 1, true));
  NewYorkUnits(dir, 14, 12000, entries);
  NewYorkUnits(dir, 16, 3000, entries);

  std::string json = "{\n  \"units\": {\n";
  for (size_t i = 0; i < entries.size(); ++i) json += entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
  json += "  }\n}\n";
  std::ofstream(dir + "units.json") << json;

  city.packageVersion = 1;
  city.padTo = 8192;  // a package answer of 4095 bytes or less is an error page
  Bytes package = city.Build();
  StoreDigest(package);
  Write(dir + "demo.dat", package);
  std::ofstream(dir + "cities.json") << "{\"131\": {\"file\": \"demo.dat\", \"version\": 1}}\n";
  std::ofstream(dir + "files.json") << "{\"cityidx\": \"files/cityidx.cfg\", \"hotcity\": \"files/hotcity.cfg\"}\n";
  std::ofstream(dir + "version.json")
      << "{\"content\": {\"v_dat\": 1, \"v_note\": 0, \"v_msty\": 0, \"v_isty\": 0, \"v_ssty\": 0, "
         "\"v_date\": 20261201, \"v_cdx\": 1, \"v_hot\": 1, \"v_rsc\": 0}}\n";
  std::filesystem::create_directories(dir + "files");
  const std::string cityName = "\xd1\xdd\xca\xbe\xb3\xc7", provinceName = "\xd1\xdd\xca\xbe\xca\xa1";
  auto record = [&](int id, const std::string& n, const std::string& p, int cl, const std::string& children) {
    return "{\"i\":" + std::to_string(id) + ",\"n\":\"" + n + "\",\"p\":\"" + p + "\",\"h\":\"ys\",\"l\":12,\"x\":" +
           std::to_string(static_cast<int>(c.x)) + ",\"y\":" + std::to_string(static_cast<int>(c.y)) +
           ",\"v\":1,\"s\":" + std::to_string(package.size()) + ",\"bl\":" + std::to_string(city.left) +
           ",\"bt\":" + std::to_string(city.top) + ",\"br\":" + std::to_string(city.right) +
           ",\"bb\":" + std::to_string(city.bottom) + ",\"its\":0,\"dom\":0,\"cl\":" + std::to_string(cl) + children + "}";
  };
  std::string demo = record(131, cityName, "demo", 2, "");
  WriteCfg(dir + "files/cityidx.cfg",
           "{\"fver\":1,\"dver\":1,\"cities\":[" + record(130, provinceName, "yanshisheng", 1, ",\"c\":[" + demo + "]") + "]}");
  WriteCfg(dir + "files/hotcity.cfg", "{\"fver\":1,\"dver\":1,\"cities\":[" + demo + "]}");
  return 0;
}
