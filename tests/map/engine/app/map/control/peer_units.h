// The peer's map data module serving the level-14 units of a view at
// x 0..16384, y 0..8192 (one line each) at map data version 7, and no
// others (not the repository's town), with "MAP_DATA_HOST" pointing at it
// while the object lives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"
#include "tests/support/map_unit_builder.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/peer.h"

namespace fqtest {

inline Bytes LineUnit(uint16_t seed) {
  MapUnitBuilder b;
  int layer = b.AddLayer(4);
  b.AddSet(layer, 11);
  b.AddRecord(layer, 0, LineRecord(0xFF, {{seed, 2}, {static_cast<uint16_t>(seed + 40), 50}}));
  return b.Build();
}

class PeerUnits {
 public:
  PeerUnits() : peer_(OwnUnitsOnly(), false), module_(std::make_shared<fqpeer::MapDataModule>()) { peer_.add(module_); }
  ~PeerUnits() { platform::foundation::Settings::removeOverride("MAP_DATA_HOST"); }

  // Starts the peer, puts the units and writes the data version into `cfg`.
  void Serve(const TempFolder& cfg) {
    ASSERT_TRUE(peer_.start());
    platform::foundation::Settings::override("MAP_DATA_HOST",
                                             platform::foundation::Value(peer_.baseURL("MAP_DATA_HOST")));
    _kestu_vi::CVArray<CKVDBID> units;
    _kestu_vi::CVRect r(-8192, 16384, 24576, -8192);
    ASSERT_TRUE(EnumVectorUnits(14, &r, units, 0, 0, 0, nullptr));
    for (int i = 0; i < units.GetSize(); ++i) {
      CVString key;
      units[i].GetUnitName(key);
      fqpeer::MapDataModule::Unit u;
      Bytes b = LineUnit(static_cast<uint16_t>(1 + i));
      u.bytes.assign(b.begin(), b.end());
      u.version = 7;
      u.packed = true;
      module_->putUnit(U8(key), u);
    }
    std::string version = R"({"maps":7})";
    WriteFile(cfg / "DVVersion.cfg", Bytes(version.begin(), version.end()));
  }
  bool Asked() const { return !peer_.requests("MAP_DATA_HOST").empty(); }

 private:
  static fqpeer::Options OwnUnitsOnly() {
    fqpeer::Options o;
    o.repositoryData = false;
    return o;
  }
  fqpeer::Peer peer_;
  std::shared_ptr<fqpeer::MapDataModule> module_;
};

}  // namespace fqtest
