// The program started twice on one home, as its entry starts it (the shell,
// the embedded service peer keeping its state in the home), in its window on
// an Xvfb of the test's own with real X input (XTest): the pictures of the
// score screen answered on the first start are at the same addresses on the
// second, and show there, because the peer listens where it listened before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/screens/user/kqw_user_screens.h"
#include "app/ViewControllers/TaskViewController/em_async_image_view.h"
#include "app/shell/kqw_app_delegate.h"
#include "app/shell/kqw_main_view_controller.h"
#include "app/shell/shell.h"
#include "app/shell/storyboards.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/x_server.h"
#include "tools/peer/account_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/peer_settings.h"

namespace {

namespace fs = std::filesystem;
namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace uit = platform::ui::testing;
using ui::Point;

constexpr const char* kPicturePath = "/fernquill/file/showImage/";

class RestartWindowTest : public fqtest::ShellRunWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpRun("restart-home", "fq-restart-window", "/restart")); }

  // One run of the program on the home, as its entry runs it: the embedded
  // peer on the home's state folder (no ports chosen here), the demo account
  // signed in from an earlier visit; `session` played once the window is
  // up, then the window closed. Answers the exit status.
  int RunProgram(const std::function<void()>& session) {
    const int rc = fqtest::RunProgramInWindow(*x_, home_, xid_, delegate_, [this](std::ostream& err) {
      fqpeer::Options options;
      options.stateDir = pf::Sandbox::home() + "/peer";
      options.recordLimit = 256;
      if (!fqtest::StartRunPeer(peer_, options, err)) return false;
      fqpeer::pointSettingsAtPeer(*peer_);
      bases_.clear();
      for (const std::string& key : peer_->keys()) bases_[key] = peer_->baseURL(key);
      // The demo account signed in on an earlier visit, with a session of
      // the account service.
      auto account = std::make_shared<PEXOTOLoginModel>();
      account->uname = "demo";
      account->uid = "10001";
      account->ksuss = peer_->module<fqpeer::AccountModule>("account")->issueSession("10001");
      EXPECT_TRUE(PEXOMainManager::sharedManager()->loginShareService()->saveCurrentLoginModel(account));
      pf::UserDefaults::standard()->setBool_forKey(true, "EVER-USE");
      return true;
    }, session);
    main_ = nullptr;
    return rc;
  }

  void Click(Point p) {
    Until([] { return !ui::Application::sharedApplication().isIgnoringInteractionEvents(); }, 2000);
    x_->moveTo(xid_, int(p.x), int(p.y));
    Pump(16);
    x_->button(1, true);
    Pump(30);
    x_->button(1, false);
    Pump(30);
  }
  void ClickView(ui::View& v) { Click(Centre(v)); }
  bool ClickText(const std::string& text) {
    ui::View* v = uit::findByText(text);
    if (!v) return false;
    ClickView(*v);
    return true;
  }
  ui::NavigationController* Nav() {
    return delegate_ && delegate_->window ? dynamic_cast<ui::NavigationController*>(delegate_->window->rootViewController().get())
                                          : nullptr;
  }
  // Once the window shows what the screen holds, its pixels as a PNG.
  void Shot(const std::string& step) {
    std::vector<uint32_t> pixels;
    size_t differ = 0;
    for (int i = 0; i < 120; ++i) {
      Pump(50);
      pixels = x_->windowPixels(xid_, ScreenWidth(), ScreenHeight());
      differ = fqtest::DifferingPixels(pixels, ui::snapshotScreen(1), ScreenWidth(), ScreenHeight());
      if (differ == 0) break;
    }
    EXPECT_EQ(0u, differ) << step << ": " << Texts();
    EXPECT_TRUE(fqtest::WriteWindowPNG(pixels, ScreenWidth(), ScreenHeight(), shots_ + "/" + step + ".png")) << step;
  }

  // The main screen, the terms accepted and the phone binding left.
  void ToMain() {
    ASSERT_TRUE(Until([&] {
      main_ = nullptr;
      if (Nav())
        for (const auto& vc : Nav()->viewControllers())
          if (auto* m = dynamic_cast<KQWMainViewController*>(vc.get())) main_ = m;
      return main_ != nullptr;
    }, 20000)) << Texts();
    if (Until([&] { return main_->lawView() != nullptr; }, 3000)) {
      ClickView(*main_->btnAccetp());
      ASSERT_TRUE(Until([&] { return !main_->lawView(); }));
    }
    if (Until([&] { return Nav()->topViewController() != main_; }, 5000)) {
      ClickView(*Nav()->navigationBar()->backButton());
      ASSERT_TRUE(Until([&] { return Nav()->topViewController() == main_; })) << Texts();
    }
  }

  // 自宅 › 我的礼券: the score screen by task, its pictures of the
  // service's site shown. Answers their addresses.
  std::vector<std::string> ScorePictures(const std::string& step) {
    std::vector<std::string> urls;
    EXPECT_TRUE(ClickText("自宅")) << Texts();
    EXPECT_TRUE(Until([&] { return uit::findByText("我的礼券") != nullptr; }, 8000)) << Texts();
    EXPECT_TRUE(ClickText("我的礼券")) << Texts();
    EXPECT_TRUE(Until([&] { return dynamic_cast<KQWScoreViewController*>(Nav()->topViewController()) != nullptr; }))
        << Texts();
    auto pictures = [&] {
      std::vector<EMAsyncImageView*> out;
      for (ui::View* v : uit::findAll([](ui::View& v) { return dynamic_cast<EMAsyncImageView*>(&v) != nullptr; }))
        if (auto* p = dynamic_cast<EMAsyncImageView*>(v); p->imageUrl().find(kPicturePath) != std::string::npos)
          out.push_back(p);
      return out;
    };
    EXPECT_TRUE(Until([&] {
      auto shown = pictures();
      if (shown.empty()) return false;
      for (EMAsyncImageView* p : shown)
        if (p->isDownloading() || !p->image()) return false;
      return true;
    }, 15000)) << Texts();
    for (EMAsyncImageView* p : pictures()) urls.push_back(p->imageUrl());
    Shot(step);
    return urls;
  }

  std::map<std::string, std::string> bases_;  // the peer's base URLs in this run
  KQWMainViewController* main_ = nullptr;
};

TEST_F(RestartWindowTest, PicturesAnsweredOnTheFirstStartShowOnTheSecond) {
  std::vector<std::string> first, second;
  std::map<std::string, std::string> firstBases;
  std::string caches;
  EXPECT_EQ(0, RunProgram([&] {
    caches = pf::Sandbox::cachesDir();
    ASSERT_NO_FATAL_FAILURE(ToMain());
    first = ScorePictures("first-start-scores");
  }));
  firstBases = bases_;
  ASSERT_FALSE(first.empty());
  for (const std::string& url : first) EXPECT_EQ(url.rfind(firstBases["FERNQUILL_HOST"], 0), 0u) << url;
  // A person's caches may go; the addresses stay.
  ASSERT_FALSE(caches.empty());
  for (const auto& entry : fs::directory_iterator(caches))
    if (entry.path().filename().string().rfind("thumb_", 0) == 0) fs::remove(entry.path());
  EXPECT_EQ(0, RunProgram([&] {
    ASSERT_NO_FATAL_FAILURE(ToMain());
    second = ScorePictures("second-start-scores");
    // Each picture came from the peer of this start.
    for (const std::string& url : second) {
      const std::string path = url.substr(url.find(kPicturePath));
      bool served = false;
      for (const auto& e : peer_->exchanges())
        if (e.host == "FERNQUILL_HOST" && e.request.path == path && e.status == 200) served = true;
      EXPECT_TRUE(served) << url;
    }
  }));
  EXPECT_EQ(bases_, firstBases);
  EXPECT_EQ(second, first);
}

}  // namespace
