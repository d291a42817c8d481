// The version check's background lookup against the main thread, under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/shell/kqw_main_view_controller.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/alert.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace pf = platform::foundation;

class VersionCheckThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.start());
    fqpeer::pointSettingsAtPeer(peer_);
    peer_.fault("FQ_APP_STORE_LOOKUP_URL", "/lookup",
                fqpeer::Fault::replace(fqpeer::Reply::json(
                    R"({"results":[{"version":"9.0","releaseNotes":"新版本"}]})")));
  }
  void TearDown() override { pf::Settings::clearOverrides(); }
  fqpeer::Peer peer_;
};

TEST_F(VersionCheckThreadTest, LookupsOnSeveralThreadsWhileTheMainThreadReads) {
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      if (CheckVersion::sharedController()->requestVersionXML()) ++answered;
    });
  while (answered.load() < 3) {
    (void)CheckVersion::sharedController()->dic();
    std::this_thread::yield();
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(CheckVersion::sharedController()->dic()["version"].string(), "9.0");
}

// The screen goes while its lookup is still on the way: the answer finds no
// screen and shows nothing.
TEST_F(VersionCheckThreadTest, TheScreenIsReleasedDuringItsLookup) {
  peer_.fault("FQ_APP_STORE_LOOKUP_URL", "/lookup",
              fqpeer::Fault{[](const fqpeer::Request&, fqpeer::Reply) {
                return fqpeer::Reply::json(R"({"results":[{"version":"9.1","releaseNotes":"新版本"}]})").withDelay(100);
              }});
  auto screen = std::make_shared<KQWMainViewController>();
  screen->checkNewVersion();
  ASSERT_TRUE(peer_.waitFor("FQ_APP_STORE_LOOKUP_URL", "/lookup", 1));
  screen.reset();
  // The main thread runs until the lookup's answer has come back to it.
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return CheckVersion::sharedController()->dic()["version"].string() == "9.1"; }, 5000));
  pf::RunLoop::main().runFor(50);
  EXPECT_TRUE(platform::ui::AlertView::visibleAlerts().empty());
}

}  // namespace
