// The base map layer made by name in a map control over the real data
// engine, with units served by the peer's map data module: the view's units
// are fetched once the view stands still and arrive in the drawn data.
#include "map/engine/dev/src/app/map/data/VDUnitEnum.h"
#include "map/engine/dev/src/app/map/layers/basemap/GridLayer.h"
#include "platform/foundation/settings.h"
#include "tests/map/engine/app/map/control/control_fixture.h"
#include "tests/support/map_unit_builder.h"
#include "tools/peer/mapdata_module.h"
#include "tools/peer/peer.h"

namespace fqtest {
namespace {

Bytes AreaUnit(uint16_t seed) {
  MapUnitBuilder b;
  int layer = b.AddLayer(4);
  b.AddSet(layer, 11);
  b.AddRecord(layer, 0, LineRecord(0xFF, {{seed, 2}, {static_cast<uint16_t>(seed + 40), 50}}));
  return b.Build();
}

TEST_F(ControlTest, BaseLayerFetchesTheSettledViewFromThePeer) {
  platform::foundation::setCurrentClock(nullptr);  // the HTTP client's time-outs run on real time
  // The control's parts again, with the base layer in front of the
  // recording layer the fixture registered under its name.
  _kestu_vi::CVComRegistry::Init();
  RegisterBaseLayer();
  for (const auto& k : CVMapControl::kLayerKinds)
    _kestu_vi::CVComRegistry::RegisterComponent(CVString(k.m_szInstance), CreateRecordingLayer);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_VMAP_INSTANCE), CreateVMapControl);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_DATASTORAGE_SQLITE_INSTANCE),
                                              CreateSqliteDataStorageInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString(KESTU_MAP_SYSCONFIG_INSTANCE), CreateSysConfigInstance);
  _kestu_vi::CVComRegistry::RegisterComponent(CVString("kestu_base_httpclientpool_0"), CreateHttpClientPoolInstance);
  fqpeer::Options o;
  fqpeer::Peer peer(o, false);
  auto module = std::make_shared<fqpeer::MapDataModule>();
  peer.add(module);
  ASSERT_TRUE(peer.start());
  platform::foundation::Settings::override("MAP_DATA_HOST", platform::foundation::Value(peer.baseURL("MAP_DATA_HOST")));
  _kestu_vi::CVArray<CKVDBID> units;
  _kestu_vi::CVRect r(-8192, 16384, 24576, -8192);
  ASSERT_TRUE(EnumVectorUnits(14, &r, units, 0, 0, 0, nullptr));
  for (int i = 0; i < units.GetSize(); ++i) {
    CVString key;
    units[i].GetUnitName(key);
    fqpeer::MapDataModule::Unit u;
    Bytes b = AreaUnit(static_cast<uint16_t>(1 + i));
    u.bytes.assign(b.begin(), b.end());
    u.version = 7;
    u.packed = true;
    module->putUnit(U8(key), u);
  }
  std::string version = R"({"maps":7})";
  WriteFile(cfg_ / "DVVersion.cfg", Bytes(version.begin(), version.end()));
  CVMapControl* c = Ready(1024, 512);
  int64_t handle = c->AddLayer(nullptr, kLayerUpdateOnChange | kLayerUpdateOnSettle, 500, CVString("map"));
  ASSERT_NE(handle, 0);
  auto* grid = dynamic_cast<CGridLayer*>(reinterpret_cast<CBaseLayer*>(handle));
  ASSERT_NE(grid, nullptr);
  CMapStatus s = StatusAt(8192, 4096, 14, 1024, 512);
  c->SetMapStatus(s, 0, 0);
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        c->Draw();
        CGridData* drawn = grid->DataAt(0);
        return drawn->m_arrUnits.GetSize() >= 2 && drawn->m_arrMissing.GetSize() == 0;
      },
      8000));
  EXPECT_FALSE(peer.requests("MAP_DATA_HOST").empty());
  EXPECT_GE(grid->CacheSize(), 2);
  platform::foundation::Settings::removeOverride("MAP_DATA_HOST");
}

}  // namespace
}  // namespace fqtest
