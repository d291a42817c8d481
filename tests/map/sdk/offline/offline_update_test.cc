// A version check at the engine's start finds newer packages of the two
// downloaded cities: the offline map names the later one, the download list
// shows them as updates, and update: fetches the newer package.
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "tests/map/sdk/offline/offline_kit_env.h"

namespace fqtest {
namespace {

using platform::foundation::RunLoop;

[[maybe_unused]] ::testing::Environment* const kEnvironment = OfflineKitEnvironment::Register(2, true);

TEST(OfflineUpdate, VersionCheckNamesTheLaterCityAndUpdateFetchesIt) {
  auto map = KMKOfflineMap::init();
  auto events = std::make_shared<Events>();
  map->setDelegate(events);
  // The first operation makes the kit's first control: the engine starts and
  // checks the versions of the cities it found.
  auto before = map->getAllUpdateInfo();
  ASSERT_TRUE(before);
  ASSERT_EQ(2u, before->size());
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !events->log.empty(); }, 20000));
  auto list = map->getAllUpdateInfo();
  ASSERT_TRUE(list);
  ASSERT_EQ(2u, list->size());
  EXPECT_EQ((std::vector<std::pair<int, int>>{{4, (*list)[1]->cityID}}), events->log);
  for (const auto& e : *list) {
    SCOPED_TRACE(e->cityID);
    EXPECT_TRUE(e->update);
    EXPECT_EQ(10, e->status);  // finished, with a newer version
    EXPECT_EQ(e->cityID == 131 ? 8192 : 9000, e->serversize);
  }
  auto one = map->getUpdateInfo(132);
  ASSERT_TRUE(one);
  EXPECT_EQ(4, one->status);  // the engine's own status
  EXPECT_TRUE(one->update);

  EXPECT_FALSE(map->start(132));  // finished: start does nothing
  ASSERT_TRUE(map->update(132));
  ASSERT_TRUE(RunLoop::main().runUntil(
      [&] {
        auto e = map->getUpdateInfo(132);
        return e && e->status == 4 && !e->update;
      },
      20000));
  EXPECT_EQ(4, map->getUpdateInfo(131)->status);
  EXPECT_TRUE(map->getUpdateInfo(131)->update);
}

}  // namespace
}  // namespace fqtest
