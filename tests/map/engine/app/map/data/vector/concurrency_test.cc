// Queries on a data thread, answers on the socket thread and main-thread
// commands (302 clear, 303 commit, 301 size, 300) at once; entities handed
// out stay usable while the cache is cleared.
#include <thread>

#include "tests/map/engine/app/map/data/vector/vector_fixture.h"

namespace fqtest {
namespace {

TEST_F(VectorEnv, QueriesAnswersAndCommandsOverlap) {
  std::vector<CKVDBID> ids = ViewUnits(40);
  for (auto& id : ids) Serve(id, DemoUnit(4, static_cast<uint16_t>(id.m_nBlock[3])));
  CKVMDDataset& set = Set(8);
  std::atomic<bool> done{false};
  std::atomic<int> entities{0};
  std::thread data([&] {
    std::vector<CKVDBID> mine = ids;
    std::vector<CKVDBID*> p;
    for (auto& id : mine) p.push_back(&id);
    for (int round = 0; round < 300 && entities < 400; ++round) {
      set.RequestUnits(p.data(), static_cast<int>(p.size()), 1);
      for (auto& id : mine) {
        if (!set.IsUnitReady(&id, 1, 0)) continue;
        if (auto e = set.GetUnit(&id)) {
          entities += e->GetLayerCount() == 1 ? 1 : 0;
          id.m_nVersion = 0;
        }
      }
    }
    done = true;
  });
  int on = 1;
  for (int i = 0; !done; ++i) {
    set.Command(i % 3 == 0 ? 302 : 303, nullptr, nullptr);
    set.Command(301, nullptr, nullptr);
    set.Command(300, &on, nullptr);
    RunLoop::main().runFor(2);
  }
  data.join();
  EXPECT_GT(entities.load(), 0);
}

}  // namespace
}  // namespace fqtest
