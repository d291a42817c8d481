// Writes the peer's demo city into a folder (tools/peer/data/mapdata):
// units.json and the unit files of a 4 x 3 block of level-14 units, one
// empty unit and the level-12 unit over them, and the same block as the
// offline city file "demo.dat".
//   make_mapdata_demo tools/peer/data/mapdata
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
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
  std::string key = Key(coarse[0]);
  Write(dir + "units/" + key + ".bin", Unit(0, 0));
  json += "    \"" + key + "\": {\"file\": \"units/" + key + ".bin\", \"version\": 1, \"packed\": true}\n  }\n}\n";
  std::ofstream(dir + "units.json") << json;
  Write(dir + "demo.dat", city.Build());
  return 0;
}
