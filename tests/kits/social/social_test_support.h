// Fresh stores for each social kit test (sandbox, defaults, keychain), the
// kit's singletons reset, a social peer whose hosts are the kit's settings,
// and a result block that records what it is called with.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUserInfo.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/security/keychain.h"
#include "platform/ui/alert.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tools/peer/peer.h"
#include "tools/peer/social_module.h"
#include "tests/support/fresh_sandbox.h"

namespace socialtest {

struct Result {
  int calls = 0;
  KSSocialResultCode code = KSSocialResultSuccess;
  std::string platform;
  platform::foundation::Value value;
  KSErrorPtr error;
};

// A block that fills `out`.
inline KSSocialResultBlock recorder(std::shared_ptr<Result> out) {
  return [out](KSSocialResultCode code, const std::string& p, const platform::foundation::Value& v,
               KSErrorPtr e) {
    ++out->calls;
    out->code = code;
    out->platform = p;
    out->value = v;
    out->error = std::move(e);
  };
}

inline bool waitFor(const std::shared_ptr<Result>& r, int n = 1) {
  return platform::foundation::RunLoop::main().runUntil([&] { return r->calls >= n; }, 8000);
}

// Writes a window as a PNG into FQ_ARTIFACTS_DIR (else the sandbox's tmp)
// and checks that it reads back.
inline void snapshotWindow(platform::ui::Window& window, const std::string& name, double scale = 1) {
  const char* env = std::getenv("FQ_ARTIFACTS_DIR");
  std::string dir = env ? env : platform::foundation::Sandbox::tmpPath();
  std::filesystem::create_directories(dir);
  platform::ui::testing::pump();
  ASSERT_TRUE(platform::ui::writeSnapshotPNG(window, dir + "/" + name, scale));
  EXPECT_TRUE(platform::ui::Image::fromFile(dir + "/" + name));
}

// The same for the kit's window.
inline void snapshotKitWindow(const std::string& name, double scale = 1) {
  auto window = KSSocialBaseViewController::currentWindow();
  ASSERT_TRUE(window);
  snapshotWindow(*window, name, scale);
}

inline void resetKit() {
  KSSocialAPIRequest::destroyAPIRequest();
  KSSocialUserVector::destroyUserVector();
  KSSocialConfig::destroyConfig();
  for (auto& a : platform::ui::AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex_animated(0, false);
}

class FreshKit : public testing::Test {
 protected:
  void SetUp() override {
    sandbox_.emplace("fq-social");
    root_ = sandbox_->root();
    resetKit();
  }
  void TearDown() override {
    resetKit();
    platform::foundation::RunLoop::main().runUntilIdle();
    sandbox_.reset();
  }
  // Registers the API key and these auth/share platforms.
  static void registerKit(std::vector<std::string> platforms) {
    auto config = KSSocialConfig::currentConfig();
    config->apiKey = platform::foundation::Settings::stringForKey("KS_API_KEY");
    config->imageBundleName = "KestuSocialShareSource.bundle";
    platform::foundation::Value auth = platform::foundation::Value::array();
    platform::foundation::Value share = platform::foundation::Value::array();
    for (const auto& p : platforms) {
      for (const auto& a : KSSocialConfig::fullAuthPlatforms())
        if (a == p) auth.append(p);
      share.append(p);
    }
    config->supportPlatforms = platform::foundation::Value::dict({{"auth_platform", auth}, {"share_platform", share}});
  }

  std::optional<fqtest::FreshSandbox> sandbox_;
  std::string root_;
};

// A peer with the social module, its hosts written into the settings.
class PeerKit : public FreshKit {
 protected:
  void SetUp() override {
    FreshKit::SetUp();
    peer_.add(social_);
    std::string error;
    ASSERT_TRUE(peer_.start(&error)) << error;
    for (const auto& [key, url] : peer_.settings()) platform::foundation::Settings::override(key, url);
    // The sign-in page and the sign-on redirect are the host's https addresses.
    platform::foundation::Settings::override("FQ_HTTP_CA_FILE", fqpeer::Peer::repositoryCertDir() + "/test-ca.pem");
  }
  void TearDown() override {
    platform::foundation::Settings::removeOverride("FQ_HTTP_CA_FILE");
    FreshKit::TearDown();
  }
  // Keeps a token the peer issued in the kit's store.
  void bind(const std::string& platform) {
    auto record = social_->issueToken(platform);
    auto info = std::make_shared<KSSocialUserInfo>();
    info->storeTokenInfo(platform::foundation::Value::dict(
        {{"access_token", record["access_token"].get<std::string>()},
         {"expires_in", record["expires_in"].get<long>()},
         {"session_key", record["session_key"].get<std::string>()},
         {"session_secret", record["session_secret"].get<std::string>()},
         {"name", record["name"].get<std::string>()},
         {"social_uid", record["social_uid"].get<std::string>()}}));
    KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(info, platform);
  }
  // The identifiers the sign-in page asks for (set by the statistics set-up).
  static void setIdentifiers() {
    auto config = KSSocialConfig::currentConfig();
    config->cuid = "cuid-1";
    config->cua = "cua-1";
    config->cut = "cut-1";
  }
  // The server's success address carrying a token the peer issued, then `more`.
  std::string successAddress(const std::string& platform, const std::string& more = "") {
    auto t = social_->issueToken(platform);
    return KSSocialAPIRequest::urlForHost("KS_API_HOST", "/social/oauth/2.0/login_success") +
           "#access_token=" + t["access_token"].get<std::string>() +
           "&expires_in=" + std::to_string(t["expires_in"].get<long>()) +
           "&session_key=" + t["session_key"].get<std::string>() +
           "&session_secret=" + t["session_secret"].get<std::string>() + more;
  }
  fqpeer::Peer peer_{fqpeer::Options{}, false};
  std::shared_ptr<fqpeer::SocialModule> social_ = std::make_shared<fqpeer::SocialModule>();
};

}  // namespace socialtest
