// Engine message 65289 through the engine's queue, LocalMapEngine and the
// kit's centre into LocalMap's delegate and the offline map's events; the
// city records.
#include "map/engine/dev/src/app/map/core/KMOfflineModels.h"
#include "tests/map/engine/app/map/core/offline/offline_fixture.h"

namespace fqtest {
namespace {

// Sees what the offline observer leaves to later observers.
class LaterObserver : public _kestu_vi::CVMsgObserver {
 public:
  LaterObserver() { _kestu_vi::CVMsg::AttachMsgObserver(65289, this); }
  ~LaterObserver() override { _kestu_vi::CVMsg::DetachMsgObserver(this); }
  int Update(void*, unsigned, unsigned w, unsigned) override {
    seen.push_back(static_cast<int>(w));
    return 0;
  }
  std::vector<int> seen;
};

class OfflineEvents : public OfflineTest {
 protected:
  void SetUp() override {
    OfflineTest::SetUp();
    local_ = LocalMap::getLocalMapInstance();
    recorder_ = std::make_shared<LocalRecorder>();
    local_->setDelegate(recorder_);
  }
  std::vector<std::string> Deliver(unsigned w, int32_t l) {
    recorder_->log.clear();
    _kestu_vi::CVMsg::PostMessage(65289, w, static_cast<unsigned>(l), nullptr);
    RunLoop::main().runUntilIdle();
    return recorder_->log;
  }
  std::shared_ptr<LocalRecorder> recorder_;
};

TEST_F(OfflineEvents, LocalMapTable) {
  using V = std::vector<std::string>;
  struct Case {
    unsigned w;
    int32_t l;
    int64_t free;
    int err;
    V want;
  } cases[] = {
      {8, (131 << 16) + 40, kGiB, 0, {"update 131"}},
      {8, -1, kGiB, 0, {}},
      {8, (131 << 16) + 40, 2 * 1048576, 0, {"disklack"}},
      {8, 40, kGiB, 0, {}},                // no city in the upper half
      // A state change is read like progress: the data engine's unshifted
      // city 131 reads as 0 and speaks only through the free-space test.
      {0, 131, kGiB, 0, {}},
      {0, 131 << 16, kGiB, 0, {"update 131"}},
      {0, 70000, kGiB, 0, {"update 1"}},
      {0, 131, 2 * 1048576, 0, {"disklack"}},
      {0, -1, kGiB, 0, {}},
      {3, 0x10005, kGiB, 0, {"count 5"}},
      {3, 0, kGiB, 0, {"count 0"}},
      {3, 0x30000, kGiB, 0, {"compress 0"}},
      {3, (2 << 16) + 258, kGiB, 0, {"index 2"}},
      {3, 0x40001, kGiB, 0, {}},
      {4, 7, kGiB, 0, {"version 7"}},
      {4, -1, kGiB, 0, {"version -1"}},
      {6, 4, kGiB, -1, {"import 4 0"}},
      {6, 4, kGiB, 2, {"import 4 2"}},
      {10, 131, kGiB, 0, {"neterror"}},
      {9, 131, kGiB, 0, {}},
      {5, 131, kGiB, 0, {}},
      {101, 3, kGiB, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.l));
    SetFree(c.free);
    local_->localMapImport()->setErrUnzipfileCount(c.err);
    EXPECT_EQ(c.want, Deliver(c.w, c.l));
  }
}

TEST_F(OfflineEvents, OnlyTheOfflineWparamsAreConsumed) {
  LaterObserver later;
  for (unsigned w : {0u, 1u, 2u, 3u, 7u, 9u, 11u, 100u, 101u, 102u, 103u, 0xFFFFFFFFu})
    _kestu_vi::CVMsg::PostMessage(65289, w, 0, nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<int>{1, 2, 7, 11, 100, 103, -1}), later.seen);
  local_.reset();  // the observer goes with the LocalMap
  later.seen.clear();
  _kestu_vi::CVMsg::PostMessage(65289, 9, 0, nullptr);
  RunLoop::main().runUntilIdle();
  EXPECT_EQ((std::vector<int>{9}), later.seen);
}

TEST_F(OfflineEvents, WithoutAControlEveryOperationAnswersNo) {
  EXPECT_FALSE(local_->startAll(4));
  EXPECT_FALSE(local_->stopAll(-1));
  EXPECT_FALSE(local_->startAll(0));  // no offline map control in this program
  EXPECT_FALSE(local_->removeAll());
  EXPECT_FALSE(local_->add(-1));
  EXPECT_FALSE(local_->add(131));
  std::vector<std::shared_ptr<LocalCityInfo>> cities;
  EXPECT_TRUE(local_->getAllChineseCityInfo(&cities));
  EXPECT_FALSE(local_->getAllChineseCityInfo(nullptr));
  EXPECT_FALSE(local_->getSearchCitiesInfo_withKey(&cities, nullptr));
  EXPECT_FALSE(local_->getHotCityInfo(&cities));
  EXPECT_TRUE(cities.empty());
  EXPECT_EQ(nullptr, local_->getMapCityInfo());
}

// The offline map as the delegate: its six event types and its answers to
// the import.
TEST_F(OfflineEvents, OfflineMapEvents) {
  auto offline = KMKOfflineMap::init();
  auto events = std::make_shared<OfflineRecorder>();
  offline->setDelegate(events);
  auto import = offline->localMap()->localMapImport();
  auto deliver = [&](unsigned w, int32_t l) {
    events->log.clear();
    _kestu_vi::CVMsg::PostMessage(65289, w, static_cast<unsigned>(l), nullptr);
    RunLoop::main().runUntilIdle();
    return events->log;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(V{}, deliver(0, 131));  // the city is read from the upper 16 bits
  EXPECT_EQ(V{"0:131"}, deliver(8, (131 << 16) + 40));
  EXPECT_EQ(V{}, deliver(10, 131));
  EXPECT_EQ(V{"1:4"}, deliver(3, 0x10004));
  EXPECT_EQ(LocalMapImport::kGo, import->threadState());  // let go on
  EXPECT_EQ(V{"2:3"}, deliver(3, 0x20103));               // modulo 256
  EXPECT_EQ(V{}, deliver(3, 0x30000));
  EXPECT_EQ(V{}, deliver(4, -1));
  EXPECT_EQ(V{}, deliver(4, 1));  // no download list without a control
  import->setErrUnzipfileCount(2);
  import->setThreadState(LocalMapImport::kRunning);
  EXPECT_EQ((V{"3:2", "5:7"}), deliver(6, 7));
  EXPECT_EQ(LocalMapImport::kKeepFailed, import->threadState());
  EXPECT_FALSE(offline->scan(true));  // no archive: ends at once
  ASSERT_TRUE(RunLoop::main().runUntil([&] { return !import->running(); }, 20000));
  RunLoop::main().runUntilIdle();
  import->setThreadState(LocalMapImport::kRunning);
  EXPECT_EQ((V{"3:2", "5:7"}), deliver(6, 7));
  EXPECT_EQ(LocalMapImport::kDeleteFailed, import->threadState());
  import->setErrUnzipfileCount(0);
  EXPECT_EQ((V{"3:0", "5:1"}), deliver(6, 1));
  // A delegate held weakly: gone, nothing is told.
  events.reset();
  EXPECT_TRUE(offline->delegate() == nullptr);
  _kestu_vi::CVMsg::PostMessage(65289, 0, 131, nullptr);
  RunLoop::main().runUntilIdle();
  // The latest offline map is the delegate; the shared LocalMap is one.
  auto second = KMKOfflineMap::init();
  EXPECT_EQ(offline->localMap(), second->localMap());
  EXPECT_EQ(second, std::static_pointer_cast<KMKOfflineMap>(second->localMap()->delegate()));
}

TEST(OfflineModels, DownloadedBytesDoNotOverflow) {
  EXPECT_EQ(30000000, KMKOfflineMap::DownloadedBytes(50000000, 60));
  EXPECT_EQ(2147483647, KMKOfflineMap::DownloadedBytes(2147483647, 100));
  EXPECT_EQ(33, KMKOfflineMap::DownloadedBytes(67, 50));
}

TEST(OfflineModels, Defaults) {
  KMOfflineCityInfo city;
  EXPECT_EQ(-1, city.iType());
  EXPECT_EQ(-1, city.level());
  EXPECT_EQ(0, city.iCityID());
  EXPECT_FALSE(city.bSupBus() || city.bSupSubway() || city.bSupLuKuang());
  EXPECT_FALSE(city.cityName() || city.uid());
  city.setBSupLuKuang(true);
  city.setICityID(131);
  EXPECT_TRUE(city.bSupLuKuang());
  EXPECT_EQ(131, city.iCityID());
  const auto up = std::make_shared<KMOnlineUpData>();
  const auto& info = up->upgradeInfo();
  EXPECT_TRUE(info && !info->compressName() && !info->upURL() && !info->fullpathFile());
  EXPECT_EQ(std::optional<std::string>(""), KMOfflineCityElement().name());
  KMCheckUpData check;
  check.setModule_ver_subway("3");
  EXPECT_EQ("3", check.module_ver_subway().value_or(""));
}

}  // namespace
}  // namespace fqtest
