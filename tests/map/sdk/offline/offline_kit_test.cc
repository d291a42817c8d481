// The offline maps on the kit's real engine, without a map view: the kit's
// first control reached through the map view manager, the city directory
// of a province (130: cities 131 and 132) and a city 140, packages from the
// map data peer, and archives in Documents taken in by the data engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "map/engine/dev/src/app/map/geom/VProjection.h"
#include "map/engine/dev/src/app/map/core/KMKOfflineMap.h"
#include "map/sdk/src/kit/KMKEngineStartup.h"
#include "map/sdk/src/kit/KMMapViewManager.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/run_loop.h"
#include "platform/network/reachability.h"
#include "tests/map/engine/app/map/core/offline/zip_builder.h"
#include "tests/map/sdk/offline/offline_kit_env.h"

namespace fqtest {
namespace {

using platform::foundation::RunLoop;
namespace fs = std::filesystem;

// Runs the offline map API against one engine that the whole program shares, with the peer serving
// packages at version 1 and nothing downloaded beforehand. Registering during static
// initialisation puts the environment in place before any test runs. Each test acts through map_,
// then pumps the main run loop with Until until a status or an event shows that the engine has
// caught up. Because the engine outlives each fixture, TearDown has to undo downloads and network
// state, or the next test would start from them.
[[maybe_unused]] ::testing::Environment* const kEnvironment = OfflineKitEnvironment::Register(1, false);

class OfflineKit : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = KMKOfflineMap::init();
    events_ = std::make_shared<Events>();
    map_->setDelegate(events_);
  }
  // The cities are removed while map_ still exists, since the removal goes through it. Without it
  // a download from one test would stay listed, and DownloadPauseResumeAndRemove, which expects no
  // list at its start, would fail. The network type is restored here as well, because a failed
  // assertion can leave a test while the type is still none.
  void TearDown() override {
    for (int id : {131, 132, 140}) map_->remove(id);
    map_.reset();
    RunLoop::main().runUntilIdle();
    platform::device::DeviceProfile::setNetworkType(platform::device::NetworkType::wifi);
  }
  static fqpeer::Peer& Peer() { return OfflineKitEnvironment::peer(); }
  // Gives null both when the engine has no list at all and when the list lacks the city, so
  // callers need not tell the two apart.
  std::shared_ptr<KMKOLUpdateElement> Listed(int id) {
    auto list = map_->getAllUpdateInfo();
    if (list)
      for (auto& e : *list)
        if (e->cityID == id) return e;
    return nullptr;
  }
  // -99 means not listed; it differs from the statuses the tests wait for, so a poll with Until
  // simply goes on while the city is missing.
  int Status(int id) {
    auto e = Listed(id);
    return e ? e->status : -99;
  }
  // The predicate is polled while the main run loop runs, so engine events are delivered during
  // the wait; after 20 seconds it gives up and returns false.
  bool Until(const std::function<bool()>& pred) { return RunLoop::main().runUntil(pred, 20000); }
  std::string Vmp(const std::string& name) { return platform::foundation::Sandbox::documentsDir() + "vmp/h/" + name; }

  std::shared_ptr<KMKOfflineMap> map_;
  std::shared_ptr<Events> events_;
};

TEST_F(OfflineKit, ProvinceListsWholeProvinceFirstAndTheHotListHasNoTypes) {
  auto all = map_->getOfflineCityList();
  ASSERT_TRUE(all);
  ASSERT_EQ(2u, all->size());
  const auto& province = *(*all)[0];
  EXPECT_EQ(130, province.cityID);
  EXPECT_EQ(1, province.cityType);
  // A province's size is the sum of its cities: 8192 + 9000 = 17192, the same figure its
  // whole-province entry carries below.
  EXPECT_EQ(8192 + 9000, province.size);
  ASSERT_TRUE(province.childCities);
  // Two cities give three children, because an entry for the whole province, with the province's
  // own id 130 but type 3, is put in front of them.
  ASSERT_EQ(3u, province.childCities->size());
  const auto& whole = *(*province.childCities)[0];
  EXPECT_EQ("全省地图", whole.cityName.value_or(""));
  EXPECT_EQ(130, whole.cityID);
  EXPECT_EQ(17192, whole.size);
  EXPECT_EQ(3, whole.cityType);
  EXPECT_EQ(131, (*province.childCities)[1]->cityID);
  EXPECT_EQ("other", (*province.childCities)[2]->cityName.value_or(""));
  EXPECT_EQ(140, (*all)[1]->cityID);
  // A city outside any province has no child list at all, not an empty one.
  EXPECT_FALSE((*all)[1]->childCities);

  const std::string empty;
  auto searched = map_->searchCity(&empty);
  ASSERT_TRUE(searched);
  EXPECT_EQ(2u, searched->size());
  EXPECT_FALSE(map_->searchCity(nullptr));

  auto hot = map_->getHotCityList();
  ASSERT_TRUE(hot);
  ASSERT_EQ(1u, hot->size());
  EXPECT_EQ(140, (*hot)[0]->cityID);
  EXPECT_EQ(9000, (*hot)[0]->size);
  EXPECT_EQ(0, (*hot)[0]->cityType);
  EXPECT_FALSE((*hot)[0]->childCities);
}

TEST_F(OfflineKit, DownloadPauseResumeAndRemove) {
  EXPECT_FALSE(map_->getAllUpdateInfo());  // empty download list
  EXPECT_FALSE(map_->getUpdateInfo(131));
  ASSERT_TRUE(map_->start(131));  // not listed: added
  ASSERT_TRUE(Until([&] { return Status(131) == 4; }));
  EXPECT_FALSE(map_->start(131));  // finished
  EXPECT_FALSE(map_->pause(131));
  auto e = Listed(131);
  EXPECT_EQ(100, e->ratio);
  EXPECT_EQ(8192, e->size);
  EXPECT_EQ(0, e->serversize);
  // The expected point is worked out in Mercator units, 1000 in from the left and bottom of the
  // demo area, then turned into degrees, where x is the longitude and y the latitude.
  const KMPoint geo = MercatorToGeo(KMPointMake(DemoLeft() + 1000, DemoBottom() + 1000));
  EXPECT_DOUBLE_EQ(geo.y, e->pt.latitude);
  EXPECT_DOUBLE_EQ(geo.x, e->pt.longitude);
  // The two queries differ for a finished city: the list entry gives serversize 0, while this one
  // gives the package's 8192.
  auto one = map_->getUpdateInfo(131);
  ASSERT_TRUE(one);
  EXPECT_EQ(8192, one->size);
  EXPECT_EQ(8192, one->serversize);
  EXPECT_TRUE(events_->Has(0, 131));
  EXPECT_TRUE(fs::exists(Vmp("demo.dat")));

  // Paused before its package arrives, then resumed.
  Peer().fault("MAP_DATA_HOST", "*", fqpeer::Fault::delay(300));
  // The delay of 300 set on the peer keeps the package from arriving before the pause; without it
  // the download could finish first and pause would return false, as it did for 131.
  ASSERT_TRUE(map_->start(132));
  EXPECT_TRUE(Status(132) == 2 || Status(132) == 1);  // waiting or asking
  ASSERT_TRUE(map_->pause(132));
  EXPECT_EQ(3, Status(132));
  Peer().clearFaults();
  ASSERT_TRUE(map_->start(132));
  ASSERT_TRUE(Until([&] { return Status(132) == 4; }));

  events_->log.clear();
  ASSERT_TRUE(map_->remove(131));
  EXPECT_EQ(-99, Status(131));
  EXPECT_FALSE(fs::exists(Vmp("demo.dat")));
  EXPECT_TRUE(map_->localMap()->removeAll());
  // With the last city gone the list is null again, as at the start of the test.
  EXPECT_FALSE(map_->getAllUpdateInfo());
}

TEST_F(OfflineKit, NetworkErrorRestartsOnlyWhenReachable) {
  Peer().fault("MAP_DATA_HOST", "*", fqpeer::Fault::refuse());
  ASSERT_TRUE(map_->start(132));
  ASSERT_TRUE(Until([&] { return Status(132) == 6; }));
  Peer().clearFaults();
  platform::device::DeviceProfile::setNetworkType(platform::device::NetworkType::none);
  // The peer already answers again at this point, so only the network type can make start fail;
  // the city keeps its error status 6 and can be started later.
  EXPECT_FALSE(map_->start(132));
  EXPECT_EQ(6, Status(132));
  platform::device::DeviceProfile::setNetworkType(platform::device::NetworkType::wifi);
  EXPECT_TRUE(map_->start(132));
  ASSERT_TRUE(Until([&] { return Status(132) == 4; }));
}

TEST_F(OfflineKit, ImportedArchiveIsTakenInByTheDataEngine) {
  const std::string docs = platform::foundation::Sandbox::documentsDir();
  ASSERT_TRUE(WriteZip(docs + "third.zip", {{"KestuMap/vmp/h/third.dat_svc", Text(SimplePackage(140, 1))}}));
  ASSERT_TRUE(WriteZip(docs + "notes.zip", {{"notes.txt", "no city"}}));
  map_->scan(true);
  // The (5, 1) event is the last one expected, so waiting for it lets the next check compare the
  // whole log, order included.
  ASSERT_TRUE(Until([&] { return events_->Has(5, 1); }));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {3, 1}, {5, 1}}), events_->log);
  auto import = map_->localMap()->localMapImport();
  // The import may still be running when its last event arrives, so the archives are looked for
  // only after it has stopped.
  ASSERT_TRUE(Until([&] { return !import->running(); }));
  EXPECT_FALSE(fs::exists(docs + "third.zip"));
  EXPECT_FALSE(fs::exists(docs + "notes.zip"));  // scan: YES
  // City 140 was never started; the import alone lists it as finished.
  EXPECT_EQ(4, Status(140));
}

}  // namespace
}  // namespace fqtest
