// Threads meeting in the image data: a data thread querying and drawing
// while answers are stored on the socket thread, the main thread clears
// the stores and caches (501, 801) and a new heat-map version empties
// them under the readers.
#include <atomic>
#include <thread>

#include "map/engine/dev/src/app/map/data/heatmap/VDHHeatmap.h"
#include "map/engine/dev/src/app/map/data/satellite/VDDSatellite.h"
#include "tests/map/engine/app/map/data/imagery/tiles_fixture.h"

namespace fqtest {
namespace {

class ImageThreads : public TilesEnv {};

TEST_F(ImageThreads, ClearsFromTheMainThreadDuringDataThreadLoads) {
  SatelliteQueryFront front;
  ASSERT_EQ(1, front.Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), &config_, &buf_, 0, 1, 2, 2000, -1));
  Quad q(_kestu_vi::CVRect(kVWorldLeft, kVWorldBottom + 512, kVWorldLeft + 512, kVWorldBottom));
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::thread data([&] {
    while (!stop) {
      _kestu_vi::CVArray<CKVDBID> out;
      if (!front.Query(19, q.p, out, 1)) continue;
      CKVDBEntiySet* set = nullptr;
      if (front.QueryByIDs(out.GetData(), out.GetSize(), &set))
        for (int i = 0; i < set->GetData()->GetSize(); ++i) drawn += (*set->GetData())[i]->GetLayerCount();
      _kestu_vi::CVArray<CKVDBID> subs;
      front.QueryUnitIDs(19, q.p, out, subs);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the data thread's round
    }
  });
  for (int round = 0; round < 6; ++round) {
    RunLoop::main().runUntil([&] { return false; }, 10);
    front.Command(501, nullptr, nullptr);
    front.Command(500, nullptr, nullptr);
    front.Command(502, nullptr, nullptr);
  }
  ASSERT_TRUE(Eventually([&] { return drawn > 0; }));
  stop = true;
  data.join();
}

TEST_F(ImageThreads, NewHeatmapVersionsDuringReads) {
  HeatmapQueryFront front;
  ASSERT_EQ(1, front.Init(cfg_.cv(), vmp_.cv(), tmp_.cv(), past_.cv(), &config_, &buf_, 0, 1, 2, 2000, -1));
  std::vector<CKVDBID> ids = RowUnits(EnumHeatmapUnits, 16, 4, 1024);
  std::atomic<bool> stop{false};
  std::thread data([&] {
    while (!stop) {
      CKVDBEntiySet* set = nullptr;
      if (front.QueryByIDs(ids.data(), static_cast<int>(ids.size()), &set))
        for (int i = 0; i < set->GetData()->GetSize(); ++i) (void)(*set->GetData())[i]->GetLayerCount();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::string png = PngTile();
  std::thread socket([&] {
    for (uint32_t version = 1; version < 8; ++version) {
      CKVDHDataTMP& tmp = front.Dataset().m_tmp;
      tmp.Clear();  // no batch pending
      std::vector<CKVDBID> copy = ids;
      auto cp = Pointers(copy);
      if (!tmp.Request(cp.data(), static_cast<int>(cp.size()))) continue;
      std::string body = fqpeer::MapTilesModule::ImageAnswer(
          {{png, int(png.size())}, {png, int(png.size())}, {"", 0}, {png, int(png.size())}}, 16, version, 60);
      _kestu_vi::tagHttpRequestInfo info{0, 16, tmp.RequestId()};
      tmp.Update(nullptr, 1003, body.data(), static_cast<unsigned>(body.size()), &info);
    }
  });
  int type = 1;
  for (int round = 0; round < 6; ++round) {
    front.Command(803, &type, nullptr);
    type = 1 - type;
    front.Command(801, nullptr, nullptr);
    RunLoop::main().runUntil([&] { return false; }, 5);
  }
  socket.join();
  stop = true;
  data.join();
}

}  // namespace
}  // namespace fqtest
