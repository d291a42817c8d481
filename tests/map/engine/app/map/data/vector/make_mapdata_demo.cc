// Writes the peer's demo city into a folder (tools/peer/data/mapdata):
// units.json and the unit files of a 4 x 3 block of level-14 units, one
// empty unit and the level-12 unit over them, and the same block as the
// offline city file "demo.dat" (city 131, package "demo", version 1, with
// its digest), served as that city's package ("cities.json"), the city
// directory and hot cities naming it ("files.json", code page 936) and the
// versions of the version check ("version.json"). Around each place of the
// peer's tasks (kit coordinates) it adds the level-14 units and the finer
// units that levels 16 and up draw, so the task screens show a map there.
//   make_mapdata_demo tools/peer/data/mapdata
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

using namespace _kestu_framework;
using fqtest::Bytes;

namespace {

constexpr int kSide = 8192, kX = 100, kY = 200, kW = 4, kH = 3;

Bytes Unit(int x, int y) {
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

std::string Key(const CKVDBID& id) {
  _kestu_vi::CVString k;
  id.GetUnitName(k);
  std::string s;
  for (int i = 0; i < k.GetLength(); ++i) s += static_cast<char>(k[i]);
  return s;
}

void Write(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                               static_cast<std::streamsize>(b.size()));
}

// The places of the peer's tasks ("extra.location" of service/task_infos.json).
constexpr double kTaskPlaces[][2] = {{116.404, 39.915}, {116.41, 39.92}, {-73.9857, 40.7484}};

std::string Key(const CKVDBID& id);

// The units of one level around every task place, as units.json entries.
std::string PlaceUnits(const std::string& dir, int level, int reach) {
  std::string json;
  std::set<std::string> written;  // places share units
  for (const auto& place : kTaskPlaces) {
    const KMPoint m = GeoToMercator(KMPoint{place[0], place[1]});
    const int x = static_cast<int>(m.x), y = static_cast<int>(m.y);
    _kestu_vi::CVRect around(x - reach, y + reach, x + reach, y - reach);
    _kestu_vi::CVArray<CKVDBID> ids;
    EnumVectorUnits(level, &around, ids, 0, 0, 0, nullptr);
    for (int i = 0; i < ids.GetSize(); ++i) {
      const std::string key = Key(ids[i]);
      if (!written.insert(key).second) continue;
      Write(dir + "units/" + key + ".bin", Unit(ids[i].m_nCol, ids[i].m_nRow));
      json += "    \"" + key + "\": {\"file\": \"units/" + key + ".bin\", \"version\": 1, \"packed\": true},\n";
    }
  }
  return json;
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
    std::fprintf(stderr, "usage: %s folder\n", argv[0]);
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  std::filesystem::create_directories(dir + "units");
  _kestu_vi::CVRect view(kVWorldLeft + kX * kSide, kVWorldBottom + (kY + kH) * kSide, kVWorldLeft + (kX + kW) * kSide,
                         kVWorldBottom + kY * kSide);
  _kestu_vi::CVArray<CKVDBID> ids, coarse;
  EnumVectorUnits(14, &view, ids, 0, 0, 0, nullptr);
  EnumVectorUnits(14, &view, coarse, 1, 1, 0, nullptr);
  // The city file: 16 x 16 units from (96, 192), one layer for levels 13-15.
  fqtest::CityFileBuilder city;
  city.cityId = 131;
  city.left = kVWorldLeft + 96 * kSide;
  city.bottom = kVWorldBottom + 192 * kSide;
  city.right = city.left + 16 * kSide;
  city.top = city.bottom + 16 * kSide;
  city.minLevel = 13;
  city.maxLevel = 15;
  city.AddLayer({15, 3, {2, 2, 2, 2, 2, 2, 2, 2}, 4});
  _kestu_vi::CVRect bounds(city.left, city.top, city.right, city.bottom);
  std::string json = "{\n  \"units\": {\n";
  for (int i = 0; i < ids.GetSize(); ++i) {
    const CKVDBID& id = ids[i];
    int x = (id.m_rcBound.left - kVWorldLeft) / kSide - kX, y = (id.m_rcBound.bottom - kVWorldBottom) / kSide - kY;
    std::string key = Key(id);
    if (x == kW - 1 && y == kH - 1) {
      json += "    \"" + key + "\": {\"empty\": true},\n";
      continue;
    }
    Bytes unit = Unit(x, y);
    Write(dir + "units/" + key + ".bin", unit);
    json += "    \"" + key + "\": {\"file\": \"units/" + key + ".bin\", \"version\": 1, \"packed\": " +
            (i % 2 ? "true" : "false") + "},\n";
    _kestu_vi::CVArray<CKVDBID> keys;
    EnumGridUnits(14, &id.m_rcBound, 0, 13, 15, 14, &bounds, 2, 2, 2, 2, 2, 2, 2, 2, keys, 0, nullptr);
    if (keys.GetSize() == 1)
      city.AddUnit(0, keys[0].m_nBlock[0], keys[0].m_nBlock[1], keys[0].m_nBlock[2], keys[0].m_nBlock[3],
                   fqtest::UnitRecord(unit, true));
  }
  json += PlaceUnits(dir, 14, 12000);
  json += PlaceUnits(dir, 16, 3000);
  std::string key = Key(coarse[0]);
  Write(dir + "units/" + key + ".bin", Unit(0, 0));
  json += "    \"" + key + "\": {\"file\": \"units/" + key + ".bin\", \"version\": 1, \"packed\": true}\n  }\n}\n";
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
           std::to_string(city.left + 8 * kSide) + ",\"y\":" + std::to_string(city.bottom + 8 * kSide) +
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
