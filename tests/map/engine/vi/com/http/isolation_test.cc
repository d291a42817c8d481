// The engine's HTTP client inside the loopback-only namespace that ./test
// and CI give the tests: a connection off loopback fails at once and the
// socket layer names the address it tried. Skipped (saying why) outside
// such a namespace, where it never tries an address off loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "map/engine/dev/src/vi/com/http/VHttpClient.h"
#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/loopback_only.h"

namespace {

using namespace _kestu_vi;
using platform::foundation::RunLoop;

TEST(EngineNetworkIsolation, AConnectionOffLoopbackFailsAtOnce) {
  const std::string besides = fqtest::networkBesidesLoopback();
  if (!besides.empty())
    GTEST_SKIP() << "not isolated (" << besides << "): run inside a loopback-only network namespace, as ./test does";
  ASSERT_EQ(CVHttpClient::GlobalInit(), 1);
  platform::foundation::ConsoleCapture console;
  auto client = std::make_unique<CVHttpClient>();
  ASSERT_EQ(client->Init(1, 204800), 1);
  client->SetTimeOut(20000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(client->RequestGet(CVString("https://128.0.0.1:9/isolation"), 1, 0, 1), 1);
  bool failed = false;
  for (int waited = 0; waited < 3000 && !failed; waited += 10) {
    RunLoop::main().runFor(10);
    failed = client->GetStatistics().GetInt(CVString("neterrorcode")) != 0;
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(failed) << "no network error within 3 s";
  EXPECT_LT(took, 3.0);
  EXPECT_TRUE(console.contains("vsocket: connection to 128.0.0.1 port 9 (address 128.0.0.1) failed"));
  client->CancelRequest();
}

}  // namespace
