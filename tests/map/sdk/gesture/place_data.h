// Map data of a small town for the tap tests, served by the peer's map data
// module: every vector unit of an area carries two crossing roads, the unit
// under the place carries its label; and a style folder whose pack and style
// file draw the roads and the label's icon and text at every level.
#pragma once

#include <cstdint>
#include <string>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"
#include "tests/support/map_style_files.h"
#include "tests/support/map_unit_builder.h"
#include "tools/peer/mapdata_module.h"

namespace fqtest {

struct Place {
  int x = 0, y = 0;  // map units
  std::u16string name = u"Quillmarket";
  uint16_t style = 5;
};

constexpr uint32_t kPlaceDataVersion = 7;

// The units of the data level for the rectangle (left, top, right, bottom in
// map units, top > bottom) put into the module. Answers the number of units.
inline int PutPlaceUnits(fqpeer::MapDataModule& module, int level, const _kestu_vi::CVRect& area, const Place& place) {
  _kestu_vi::CVArray<_kestu_framework::CKVDBID> units;
  _kestu_vi::CVRect r = area;
  if (!_kestu_framework::EnumVectorUnits(level, &r, units, 0, 0, 0, nullptr)) return 0;
  for (int i = 0; i < units.GetSize(); ++i) {
    const _kestu_vi::CVRect& b = units[i].m_rcBound;
    MapUnitBuilder unit;
    int roads = unit.AddLayer(4);
    unit.AddSet(roads, 1);
    unit.AddRecord(roads, 0, LineRecord(0xFF, {{0, 512}, {1024, 512}}));
    unit.AddRecord(roads, 0, LineRecord(0xFF, {{300, 0}, {300, 1024}}));
    bool inside = place.x >= std::min(b.left, b.right) && place.x < std::max(b.left, b.right) &&
                  place.y >= std::min(b.top, b.bottom) && place.y < std::max(b.top, b.bottom);
    if (inside) {
      int labels = unit.AddLayer(3);
      unit.AddSet(labels, place.style);
      unit.AddRecord(labels, 0, PointLabelRecord(0xFF, place.x, place.y, 0x51, 0x52, 1, 0x88, place.name));
    }
    _kestu_vi::CVString key;
    units[i].GetUnitName(key);
    fqpeer::MapDataModule::Unit u;
    Bytes bytes = unit.Build();
    u.bytes.assign(bytes.begin(), bytes.end());
    u.version = kPlaceDataVersion;
    u.packed = true;
    module.putUnit(U8(key), u);
  }
  return units.GetSize();
}

// The map data version file of a configuration folder.
inline void WritePlaceDataVersion(const std::string& cfgFolder) {
  std::string version = "{\"maps\":" + std::to_string(kPlaceDataVersion) + "}";
  WriteFile(cfgFolder + "DVVersion.cfg", Bytes(version.begin(), version.end()));
}

// "ResPack.rs" and "mapstyle.sty" of the town in the folder (ending in "/").
inline void WritePlaceStyleFolder(const std::string& folder, uint16_t placeStyle = 5) {
  ResPackBuilder pack;
  auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
  pack.Add("point.sty", text(R"([{"id":1,"srcID":7,"width":16}])"));
  pack.Add("line.sty", text(R"([{"id":60,"r":255,"g":255,"b":255,"weight":3,"opacity":1}])"));
  pack.Add("imgres.cfg", text(R"([{"id":7,"src":"/poi.png"}])"));
  // Style images are read as "MapRes/<name>.png".
  pack.Add("MapRes/poi.png", PngBytes(16, 16, [](int x, int y) -> uint32_t {
             return x < 2 || y < 2 || x > 13 || y > 13 ? 0x103080FFu : 0x3C78DCFFu;
           }));
  pack.Add("background_grid.png", PngBytes(8, 8, 0xF2EFE6FFu));
  for (const char* road : {"road.png", "roadhalo.png", "roadhat.png", "roadhalohat.png"})
    pack.Add(road, PngBytes(4, 8, 0xFFFFFFFFu));
  pack.Add("EmptyHeatMap.png", PngBytes(2, 2, 0x00000000u));
  WriteFile(folder + "ResPack.rs", pack.Build());
  StyleFileBuilder sty;
  StyleFileBuilder::Variant v;
  v.rgba[0] = 242;
  v.rgba[1] = 239;
  v.rgba[2] = 230;
  v.levels.resize(20);
  for (auto& level : v.levels) {
    level[1] = {1};
    level[placeStyle] = {10, 11};
  }
  sty.variants.push_back(v);
  // Plain wide lines of one colour (no texture), 8 pixels wide.
  uint8_t widths[5] = {0x10, 8, 8, 0, 0};
  sty.records.push_back(StyleFileBuilder::Line(1, 0xFF60C8F0, 0xFF3080B0, widths, ""));
  sty.records.push_back(StyleFileBuilder::Image(10, "poi"));
  sty.records.push_back(StyleFileBuilder::Text(11, 0xFF202020, 0xFFFFFFFF, 0, 14, 1));
  WriteFile(folder + "mapstyle.sty", sty.Build());
}

}  // namespace fqtest
