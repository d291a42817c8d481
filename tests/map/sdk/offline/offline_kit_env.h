// The kit's engine start-up for the offline maps, without a map view: the
// town sandbox with the map data peer, the city directory of a province (130:
// cities 131 and 132) and a city 140, the hot list (140), packages of 131
// and 132 at `serverVersion` on the peer; with `seedPackages`, packages of
// 131 and 132 at version 1 already in the package folder, so the engine's
// start lists them as downloaded. A delegate keeping the offline events.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map/engine/dev/src/app/map/core/KMKOfflineMap.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "tests/map/engine/app/map/data/vector/packages_fixture.h"
#include "tests/map/sdk/mapview/town_sandbox.h"

namespace fqtest {


class OfflineKitEnvironment : public ::testing::Environment {
 public:
  OfflineKitEnvironment(int serverVersion, bool seedPackages)
      : serverVersion_(serverVersion), seedPackages_(seedPackages) {}
  void SetUp() override {
    ASSERT_TRUE(sandbox_.Start());
    const std::string cfg = platform::foundation::Sandbox::documentsDir() + "cfg/h/";
    const std::string cities =
        DirectoryCity(130, "sheng", 0, 1,
                      ",\"c\":[" + DirectoryCity(131, "demo", 8192, 2) + "," + DirectoryCity(132, "other", 9000, 2) +
                          "]") +
        "," + DirectoryCity(140, "third", 9000, 2);
    Write(cfg + "DVDirectory.cfg", "{\"fver\":1,\"dver\":1,\"cities\":[" + cities + "]}");
    Write(cfg + "DVHotcity.cfg", "{\"fver\":1,\"dver\":1,\"cities\":[" + DirectoryCity(140, "third", 9000, 2) + "]}");
    sandbox_.module->setVersion({{"v_dat", 0}, {"v_note", 0}, {"v_msty", 0}, {"v_isty", 0}, {"v_ssty", 0},
                                 {"v_cdx", 0}, {"v_hot", 0}, {"v_rsc", 0}});
    sandbox_.module->putCity(131, {Text(SimplePackage(131, serverVersion_, 8192)), serverVersion_});
    sandbox_.module->putCity(132, {Text(SimplePackage(132, serverVersion_)), serverVersion_});
    if (seedPackages_) {
      const std::string vmp = platform::foundation::Sandbox::documentsDir() + "vmp/h/";
      std::filesystem::create_directories(vmp);
      WriteAll(vmp + "demo.dat", SimplePackage(131, 1, 8192));
      WriteAll(vmp + "other.dat", SimplePackage(132, 1));
    }
    ASSERT_TRUE(kmk::StartMapEngine());
  }
  void TearDown() override { sandbox_.Stop(); }
  static void Write(const std::string& path, const std::string& text) {
    Bytes b(text.begin(), text.end());
    b.push_back(0);
    WriteAll(path, b);
  }
  static inline OfflineKitEnvironment* instance = nullptr;
  // Registered once per program.
  static ::testing::Environment* Register(int serverVersion, bool seedPackages) {
    instance = new OfflineKitEnvironment(serverVersion, seedPackages);
    return ::testing::AddGlobalTestEnvironment(instance);
  }
  static fqpeer::Peer& peer() { return *instance->sandbox_.peer; }
  TownSandbox sandbox_;

 private:
  int serverVersion_;
  bool seedPackages_;
};

class Events : public KMKOfflineMapDelegate {
 public:
  std::vector<std::pair<int, int>> log;
  void onGetOfflineMapState_withState(int32_t type, int32_t state) override { log.emplace_back(type, state); }
  bool Has(int type, int value) const {
    for (auto& e : log)
      if (e.first == type && e.second == value) return true;
    return false;
  }
};

}  // namespace fqtest
