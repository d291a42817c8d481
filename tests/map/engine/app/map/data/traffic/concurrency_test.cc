// Threads meeting in the traffic data: a data thread querying units and
// events while answers are stored on the socket thread and the main thread
// clears the store, commits and looks events up.
#include <atomic>
#include <thread>

#include "tests/map/engine/app/map/data/traffic/traffic_fixture.h"

namespace fqtest {
namespace {

// Adds nothing to the environment; it only gives these tests a suite name of their own.
class TrafficThreads : public TrafficEnv {};

TEST_F(TrafficThreads, QueriesAnswersAndCommandsAtOnce) {
  _kestu_vi::CVRect view(kVWorldLeft, kVWorldBottom + 16384, kVWorldLeft + 16384, kVWorldBottom);
  _kestu_vi::CVArray<CKVDBID> all;
  ASSERT_EQ(1, EnumTrafficUnits(16, &view, all, 0));
  // Every level 16 unit in the view gets the same sample record, so the data thread has something
  // to find there.
  for (int i = 0; i < all.GetSize(); ++i) tiles_->putTraffic(TrafficServerKey(all[i]), SampleRecord().Bytes());
  nlohmann::json content = nlohmann::json::array();
  // The event lies 100 units in from the left and bottom edges, inside the view that the data
  // thread asks for.
  content.push_back({{"title", "t"}, {"des", "d"}, {"geo", "1|" + std::to_string(kVWorldLeft + 100) + "," +
                                                              std::to_string(kVWorldBottom + 100)},
                     {"type", "1"}, {"style", 1}, {"starttime", 1}, {"endtime", 2}});
  tiles_->putEvents(131, 5, content);
  Front();
  Quad q(view);
  // Both threads use these two while the work goes on, so they are atomic.
  std::atomic<bool> stop{false};
  std::atomic<int> drawn{0};
  std::thread data([&] {
    int level = 16;
    while (!stop) {
      _kestu_vi::CVArray<CKVDBID> out;
      // One round lists the units in view, fetches them and adds up their layers. The level then
      // switches between 16 and 17, so the view keeps changing under the other threads.
      Front().Query(level, q.p, out, 1);
      CKVDBEntiySet* set = nullptr;
      if (out.GetSize() && Front().QueryByIDs(out.GetData(), out.GetSize(), &set))
        for (int i = 0; i < set->GetData()->GetSize(); ++i) drawn += (*set->GetData())[i]->GetLayerCount();
      CKVDBID events;
      events.m_cLevel = events.m_cViewLevel = 16;
      events.m_rcBound = view;
      Front().QueryEvents(&events, 1);
      level = level == 16 ? 17 : 16;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the data thread's round
    }
  });
  for (int round = 0; round < 6; ++round) {
    // The condition is never true, so the loop runs for its full time and can handle waiting work
    // between the commands.
    RunLoop::main().runUntil([&] { return false; }, 20);
    Set().Command(405, nullptr, nullptr);
    Set().Command(404, nullptr, nullptr);
    void* found = nullptr;
    Set().Command(402, const_cast<char*>("131_0123456789abcdef0123456789ab"), &found);
    // This command goes out in rounds 2 and 5 only, which leaves the rounds between them to fill
    // the store again.
    if (round % 3 == 2) Set().Command(401, nullptr, nullptr);
  }
  // The count is never reset, so layers found in any earlier round are enough.
  ASSERT_TRUE(Eventually([&] { return drawn > 0; }));
  // The thread uses the locals above by reference, so it is stopped and joined before they go out
  // of scope.
  stop = true;
  data.join();
}

}  // namespace
}  // namespace fqtest
