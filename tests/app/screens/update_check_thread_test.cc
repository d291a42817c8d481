// The settings' update check: its store lookup on a background queue against
// a second tap and the screen leaving, under TSan.
#include <gtest/gtest.h>

#include "app/screens/user/kqw_settings_screens.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/ui/alert.h"
#include "platform/ui/testing/driver.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;

// The settings screen with its answers kept (no alert is drawn).
class Settings : public KQWLogisticsViewController {
 public:
  // Both outcomes go into one list in order of arrival, so a test can count the answers and still
  // tell an update, by its notes, from "none".
  void alertUpdate(const std::string& notes) override { answers.push_back(notes); }
  void alertNoNewVersion() override { answers.push_back("none"); }
  std::vector<std::string> answers;
};

class UpdateCheckThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.start());
    fqpeer::pointSettingsAtPeer(peer_);
    peer_.fault("FQ_APP_STORE_LOOKUP_URL", "/lookup",
                fqpeer::Fault{[](const fqpeer::Request&, fqpeer::Reply) {
                  // The delay keeps a lookup unanswered long enough for a second tap, or for the
                  // screen's release, to fall inside it.
                  return fqpeer::Reply::json(R"({"results":[{"version":"9.0","releaseNotes":"新版本"}]})").withDelay(80);
                }});
  }
  void TearDown() override {
    // Alerts and the progress display belong to the process, not to the fixture, so anything left
    // up would be seen by the next test.
    for (const auto& a : ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
    ui::ProgressDisplay::dismiss();
    pf::Settings::clearOverrides();
  }
  fqpeer::Peer peer_;
};

TEST_F(UpdateCheckThreadTest, ASecondTapWhileTheFirstLookupRunsGetsItsOwnAnswer) {
  auto screen = std::make_shared<Settings>();
  screen->checkNewVersion();
  // Waiting for the request at the peer makes sure that the second tap meets a lookup already
  // under way.
  ASSERT_TRUE(peer_.waitFor("FQ_APP_STORE_LOOKUP_URL", "/lookup", 1));
  screen->checkNewVersion();
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return screen->answers.size() == 2; }, 5000));
  EXPECT_EQ(screen->answers, (std::vector<std::string>{"新版本", "新版本"}));
}

TEST_F(UpdateCheckThreadTest, TheScreenLeavesDuringItsLookup) {
  auto screen = std::make_shared<Settings>();
  screen->checkNewVersion();
  screen->checkNewVersion();
  ASSERT_TRUE(peer_.waitFor("FQ_APP_STORE_LOOKUP_URL", "/lookup", 2));
  // The test gives up its reference while two lookups are outstanding, so their answers come back
  // after the screen was let go.
  screen.reset();
  ASSERT_TRUE(pf::RunLoop::main().runUntil([&] { return peer_.exchanges().size() >= 2; }, 5000));
  // An exchange seen at the peer does not mean that its answer has reached the main loop; the
  // extra run lets late completions arrive before the checks.
  pf::RunLoop::main().runFor(300);
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
  EXPECT_FALSE(ui::ProgressDisplay::isVisible());
}

}  // namespace
