#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VCMMap.h"
#include "map/engine/dev/src/app/map/core/AppMan.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "map/sdk/src/KMKMapManager.h"
#include "tests/map/sdk/manager/manager_fixture.h"

namespace {

using _kestu_vi::CVString;

class NetThreadsTest : public fqtest::KitSandbox {};

// Request threads read the common parameters while the main thread follows
// the network: every string read is whole, with one of the kinds.
TEST_F(NetThreadsTest, NetWrittenWhileRequestThreadsBuildParameters) {
  KMKMapManager manager;
  auto* cache = CAppMan::GetInstance()->memCache();
  ASSERT_TRUE(cache);
  cache->AddRef();
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      while (!done.load()) {
        CVString params;
        cache->GetURLParams(params, 1, t % 2);
        const std::string text = _kestu_vi::CVCMMap::UnicodeToUtf8String(params);
        if (text.find("&net=0&") == std::string::npos && text.find("&net=1&") == std::string::npos &&
            text.find("&net=2&") == std::string::npos)
          ++bad;
      }
    });
  }
  using platform::device::NetworkType;
  const NetworkType order[] = {NetworkType::cellular, NetworkType::none, NetworkType::wifi};
  for (int i = 0; i < 300; ++i) {
    platform::device::DeviceProfile::setNetworkType(order[i % 3]);
    platform::foundation::RunLoop::main().runUntilIdle();
  }
  done = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(0, bad.load());
  cache->Release();
}

}  // namespace
