// Web authorisation on the peer's sign-in page, played by a scripted page in
// the web view; the phone and pad panels through the ui test driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/sandbox.h"
#include "platform/network/url.h"
#include "platform/ui/application.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/testing/driver.h"
#include "tests/kits/social/social_test_support.h"

namespace {

namespace ui = platform::ui;
namespace drv = platform::ui::testing;
namespace net = platform::network;
using Addr = KSSocialAuthBaseViewController::Address;

// The user on the sign-in page: once the first page is up it goes to `next`
// (when set).
struct Player : ui::WebPage {
  // Empty means the user stays on the sign-in page, which is how the tests about failures, the
  // back button and the layout keep the screen open.
  std::string next;
  std::vector<std::string> loaded, scripts;
  // Each load is recorded, but the page acts on the first one alone, because the size is tested
  // after the push. The page reached through `next` therefore does not navigate again. A test that
  // opens a second screen has to clear `loaded` first, or the player stays idle.
  void didLoad(ui::WebView& view, const std::string& url, const std::string& html) override {
    loaded.push_back(url);
    if (loaded.size() != 1 || next.empty()) return;
    // The navigation is posted so that it starts after this callback has returned, not inside the
    // load being reported. The weak pointer lets the view go in the meantime; a view closed before
    // the task runs is skipped.
    std::weak_ptr<ui::View> weak = view.weak_from_this();
    platform::foundation::RunLoop::main().post([weak, to = next] {
      if (auto v = std::static_pointer_cast<ui::WebView>(weak.lock()))
        v->navigate(net::URLRequest(to), ui::WebViewNavigationType::formSubmitted);
    });
  }
  // Scripts are kept in call order and not run; the empty answer is what the screen gets back for
  // each of them.
  std::string evaluateScript(ui::WebView&, const std::string& script) override {
    scripts.push_back(script);
    return {};
  }
};

// Fixture for a whole sign-in: open() shows the screen, settle() waits for an outcome, closed()
// checks that the window is gone. The player and the result recorder are shared with the running
// screen through shared pointers, so a test reads the outcome from them and not from the screen.
class SocialAuthTest : public socialtest::PeerKit {
 protected:
  void SetUp() override {
    PeerKit::SetUp();
    platform::foundation::setCurrentClock(clock_);
    registerKit({"sinaweibo", "qqweibo", "renren", "kestu"});
    KSSocialShareTheme::buildDefaultTheme();
    setIdentifiers();
    // The lambda holds its own copy of the pointer, so every web view of a test gets this same
    // Player. Changing its fields takes effect at once; assigning a new object to `player_` later
    // would not reach the provider.
    ui::WebView::setPageProvider([p = player_](const std::string&) { return p; });
    app_->makeKeyAndVisible();
  }
  // Screens are closed while the page provider and the clock are still in place. The screen
  // bounds, orientation, device profile and clock are set through global calls, so they are put
  // back here to keep one test from changing the next.
  void TearDown() override {
    KSSocialBaseViewController::closeAll();
    ui::WebView::setPageProvider(nullptr);
    app_->setHidden(true);
    ui::Screen::setBounds(savedScreen_);
    ui::Application::sharedApplication().setStatusBarOrientation_animated(ui::InterfaceOrientation::portrait, false);
    platform::device::DeviceProfile::setCurrent(savedProfile_);
    platform::foundation::setCurrentClock(nullptr);
    PeerKit::TearDown();
  }
  // An empty path gives the bare base address of the social host, which the address tests take
  // apart for its host and port.
  std::string api(const std::string& path) { return KSSocialAPIRequest::urlForHost("KS_API_HOST", path); }
  // The success address carrying a token the peer issued.
  std::string success(const std::string& platform) {
    // The name is percent-encoded UTF-8: E8 95 A8 is 蕨 and E7 BE BD is 羽, so a test that reads 蕨羽
    // back shows that the decoding took place.
    return successAddress(platform, "&social_uid=u1&name=%E8%95%A8%E7%BE%BD&media_uid=m1");
  }
  // `next` must be set before the screen is shown, since the player reads it during the first
  // load. The recorder is made from the current `result_`, so a test that wants a fresh result
  // replaces it before calling this.
  std::shared_ptr<KSSocialAuthBaseViewController> open(const std::string& platform, const std::string& next) {
    player_->next = next;
    auto screen = KSSocialMakeAuthViewController(platform, std::string("light"), std::nullopt,
                                                 socialtest::recorder(result_));
    screen->show(true);
    loop().runFor(400);
    return screen;
  }
  // Ends on whichever comes first, a reported result or the given number of loads. With the
  // default of 1 the sign-in page's own load is enough; a test that expects a second page passes
  // 2. As either condition ends the wait, a test that expects silence also checks that `calls` is
  // 0.
  bool settle(int loads = 1) {
    return loop().runUntil([&] { return result_->calls > 0 || int(player_->loaded.size()) >= loads; }, 8000);
  }
  // The loop runs on for a while first, so that work queued by the closing can finish before the
  // window is looked up.
  bool closed() {
    loop().runFor(400);
    return !KSSocialBaseViewController::currentWindow();
  }
  static platform::foundation::RunLoop& loop() { return platform::foundation::RunLoop::main(); }
  std::shared_ptr<platform::foundation::ManualClock> clock_ = std::make_shared<platform::foundation::ManualClock>();
  std::shared_ptr<Player> player_ = std::make_shared<Player>();
  std::shared_ptr<socialtest::Result> result_ = std::make_shared<socialtest::Result>();
  std::shared_ptr<ui::Window> app_ = std::make_shared<ui::Window>(ui::Screen::bounds());
  // Copied while the fixture is constructed, before any test body changes the profile or the
  // screen.
  platform::device::DeviceProfile savedProfile_ = platform::device::DeviceProfile::current();
  ui::Rect savedScreen_ = ui::Screen::bounds();
};

TEST_F(SocialAuthTest, SuccessKeepsAValidRecordAndHandsOnTheDecodedFragment) {
  open("sinaweibo", success("sinaweibo"));
  ASSERT_TRUE(settle());
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultSuccess);
  EXPECT_EQ(result_->platform, "sinaweibo");
  EXPECT_EQ(result_->value["name"].string(), "蕨羽");
  EXPECT_EQ(result_->value["media_uid"].string(), "m1");
  // Read from the shared user store and not from the result, so this proves that the record was
  // kept as well as handed to the handler.
  auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
  EXPECT_TRUE(record->isTokenInfoValid());
  EXPECT_EQ(record->userName, "蕨羽");
  EXPECT_TRUE(closed());
  // The posted form, as the peer read it.
  auto calls = social_->calls();
  ASSERT_FALSE(calls.empty());
  // Refers into the local `calls`, which must outlive it.
  auto& form = calls.front().params;
  EXPECT_EQ(calls.front().path, "/social/oauth/2.0/authorize");
  EXPECT_EQ(form["response_type"], "token");
  EXPECT_EQ(form["redirect_uri"], "oob");
  EXPECT_EQ(form["display"], "mobile");
  EXPECT_EQ(form["secure"], "1");
  EXPECT_EQ(form["media_type"], "sinaweibo");
  EXPECT_EQ(form["statis_client_id"], "light");
  // Absence is tested with count because form[...] would insert the missing key and read as an
  // empty string, the same as a field sent empty.
  EXPECT_EQ(form.count("ksuss"), 0u);
  EXPECT_EQ(form.count("scope"), 0u);
  // One viewport script for Weibo on the sign-in page, and the blur on close.
  int viewport = 0;
  // The comparison yields a bool, which adds 1 for each script that looks up the viewport.
  for (const auto& s : player_->scripts) viewport += s.find("getElementsByName(\"viewport\")") != std::string::npos;
  EXPECT_EQ(viewport, 1);
  // The blur is last because closed() has already let the window go away by this point.
  EXPECT_EQ(player_->scripts.back(), "document.activeElement.blur()");
}

TEST_F(SocialAuthTest, ErrorAddressCancelOrFailure) {
  // The code is given once in the fragment and once in the query, so both places are covered. 150
  // maps to a cancel with no error object, while 21322 is a failure that carries 21322 as its
  // code. A 0 in `error` means that no error object is expected.
  struct Case {
    std::string suffix;
    KSSocialResultCode code;
    int64_t error;
  } cases[] = {{"#error_code=150", KSSocialResultCancel, 0}, {"?error_code=21322", KSSocialResultFailed, 21322}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.suffix);
    result_ = std::make_shared<socialtest::Result>();
    // Without this the second pass would start with the loads of the first, the player's
    // first-load test would not match, and the error address would not be visited.
    player_->loaded.clear();
    open("renren", api("/social/oauth/2.0/error") + c.suffix);
    ASSERT_TRUE(settle());
    EXPECT_EQ(result_->code, c.code);
    EXPECT_EQ(result_->platform, "renren");
    if (c.error) {
      ASSERT_TRUE(result_->error);
      EXPECT_EQ(result_->error->code(), c.error);
      EXPECT_EQ(result_->error->localizedDescription(), "授权过程发生错误");
    } else {
      EXPECT_FALSE(result_->error);
    }
    EXPECT_TRUE(closed());
    // Checked again after the window has closed: closing must not report a second result.
    EXPECT_EQ(result_->calls, 1);
  }
  // No viewport script outside Weibo and Tencent Weibo.
  for (const auto& s : player_->scripts) EXPECT_EQ(s.find("viewport"), std::string::npos);
}

TEST_F(SocialAuthTest, LookAlikesAndATokenlessSuccessLoadAsPages) {
  // Four near misses: the exact success path without a token, a longer name, a deeper path and a
  // longer error name. Each must load as an ordinary second page, with no result and no valid
  // record, even where the fragment carries a token.
  for (const std::string& next :
       {api("/social/oauth/2.0/login_success") + "#expires_in=5",
        api("/social/oauth/2.0/login_success_x") + "#access_token=stolen&session_key=k&session_secret=s&expires_in=9",
        api("/social/oauth/2.0/login_success/deeper") + "#access_token=stolen&session_key=k&session_secret=s",
        api("/social/oauth/2.0/errorpage") + "#error_code=150"}) {
    SCOPED_TRACE(next);
    result_ = std::make_shared<socialtest::Result>();
    player_->loaded.clear();
    auto screen = open("sinaweibo", next);
    ASSERT_TRUE(settle(2));
    EXPECT_EQ(result_->calls, 0);
    EXPECT_EQ(player_->loaded.size(), 2u);
    EXPECT_FALSE(KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo")->isTokenInfoValid());
    // One loading display, made for the first load and hidden after it.
    ASSERT_TRUE(screen->progressView);
    EXPECT_FALSE(screen->progressView->isShown());
    int huds = 0;
    // The display object still exists in `progressView`, but the search below the screen's view
    // must find none, so hiding it also takes it out of the view tree.
    for (auto* v : drv::findAll([](ui::View& v) { return dynamic_cast<ui::ProgressHUD*>(&v) != nullptr; },
                                screen->view().get(), true))
      huds += v != nullptr;
    EXPECT_EQ(huds, 0);
    // No result was reported, so the screen is still open; it has to go before the next address
    // opens its own.
    KSSocialBaseViewController::closeAll();
  }
}

// The sign-in page is the https address of the social host, whatever the
// setting's scheme; the peer serves it over TLS on the host's port.
TEST_F(SocialAuthTest, SignInPageIsTheHostsHttpsAddress) {
  std::string base = api("");
  auto plain = net::URL::parse(base);
  ASSERT_TRUE(plain && plain->scheme() == "http");
  const std::string port = std::to_string(plain->port());
  // With no next address the player stays on the sign-in page, so the first load is the one under
  // test.
  open("sinaweibo", "");
  ASSERT_TRUE(settle());
  ASSERT_FALSE(player_->loaded.empty());
  EXPECT_EQ(player_->loaded.front(), "https://127.0.0.1:" + port + "/social/oauth/2.0/authorize");
  auto pages = peer_.requests("KS_API_HOST", "/social/oauth/2.0/authorize");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(pages[0].tls);
  EXPECT_EQ(result_->calls, 0);
  KSSocialBaseViewController::closeAll();

  struct Case {
    const char *host, *page;
  } cases[] = {{"http://social.example", "https://social.example/social/oauth/2.0/authorize"},
               {"http://social.example:8080/x", "https://social.example:8080/social/oauth/2.0/authorize"},
               {"https://social.example", "https://social.example/social/oauth/2.0/authorize"}};
  for (const auto& c : cases) {
    platform::foundation::Settings::override("KS_API_HOST", c.host);
    EXPECT_EQ(KSSocialAPIRequest::secureURLForHost("KS_API_HOST", "/social/oauth/2.0/authorize"), c.page) << c.host;
    // Built directly and not shown, because the address can be read from the web view's request as
    // soon as the load has been asked for.
    auto screen = std::make_shared<KSSocialAuthViewController>("sinaweibo", std::nullopt, std::nullopt,
                                                                std::nullopt, nullptr);
    screen->loadAuthWebPage();
    EXPECT_EQ(screen->webView->request().URLString(), c.page) << c.host;
    // The screen is released at the end of this pass, so the load is stopped and the delegate
    // cleared first, leaving no later callback aimed at it.
    screen->webView->stopLoading();
    screen->webView->delegate = nullptr;
  }
}

// Whole origins: with the host written without a port, http on the https
// port (or https on the http port) is another site.
TEST_F(SocialAuthTest, AddressesOfAHostWithoutPortAreWholeOrigins) {
  platform::foundation::Settings::override("KS_API_HOST", "http://social.example");
  // A missing port counts as the scheme's default, 80 for http and 443 for https. So http with :80
  // matches the setting, while http with :443 is a plain page although 443 would be right for
  // https.
  struct Case {
    std::string url;
    Addr kind;
  } cases[] = {
      {"http://social.example/social/oauth/2.0/login_success#access_token=a", Addr::success},
      {"https://social.example/social/oauth/2.0/login_success#access_token=a", Addr::success},
      {"http://social.example:80/social/oauth/2.0/error", Addr::error},
      {"https://social.example:443/social/oauth/2.0/error", Addr::error},
      {"http://social.example:443/social/oauth/2.0/login_success#access_token=a", Addr::page},
      {"https://social.example:80/social/oauth/2.0/login_success#access_token=a", Addr::page},
      {"http://social.example:8080/social/oauth/2.0/error", Addr::page},
  };
  for (const auto& c : cases) EXPECT_EQ(KSSocialAuthBaseViewController::classifyAddress(c.url), c.kind) << c.url;
  // A host written https keeps its http form for the server's plain answers.
  platform::foundation::Settings::override("KS_API_HOST", "https://social.example");
  EXPECT_EQ(KSSocialAuthBaseViewController::classifyAddress("http://social.example/social/oauth/2.0/error"),
            Addr::error);
  // The http form that is accepted is the one on port 80; http on 443 stays a plain page here too.
  EXPECT_EQ(KSSocialAuthBaseViewController::classifyAddress("http://social.example:443/social/oauth/2.0/error"),
            Addr::page);
}

TEST_F(SocialAuthTest, AddressesAreMatchedByHostPortAndExactPath) {
  std::string base = api("");
  auto api_url = net::URL::parse(base);
  ASSERT_TRUE(api_url);
  // This host is written with a port, so here both http and https are accepted on that same port,
  // unlike a host without one.
  std::string hostPort = api_url->host() + ":" + std::to_string(api_url->port());
  // Success and error need an http or https scheme, the same host and port, and the exact path,
  // case included. In the entry with an @, the text before it is user information and the real
  // host is evil.example. A relative or empty address has no host to compare and is a page.
  struct Case {
    std::string url;
    Addr kind;
  } cases[] = {
      {"http://" + hostPort + "/social/oauth/2.0/login_success#access_token=a", Addr::success},
      {"https://" + hostPort + "/social/oauth/2.0/login_success?x=1", Addr::success},
      {"http://" + hostPort + "/social/oauth/2.0/error", Addr::error},
      {"http://" + hostPort + "/social/oauth/2.0/login_successes", Addr::page},
      {"http://" + hostPort + "/social/oauth/2.0/error/x", Addr::page},
      {"http://" + hostPort + "/Social/oauth/2.0/error", Addr::page},
      {"ftp://" + hostPort + "/social/oauth/2.0/error", Addr::page},
      {"http://" + api_url->host() + ":1/social/oauth/2.0/error", Addr::page},
      {"http://evil.example/social/oauth/2.0/login_success#access_token=a", Addr::page},
      {"http://" + hostPort + "@evil.example/social/oauth/2.0/login_success", Addr::page},
      {"http://" + hostPort + ".evil.example/social/oauth/2.0/login_success", Addr::page},
      {"/social/oauth/2.0/login_success", Addr::page},
      {"", Addr::page},
  };
  // Classification looks at the address alone: a success path counts as success even with ?x=1 and
  // no token. Whether a token is present is decided later, in the navigation check.
  for (const auto& c : cases) EXPECT_EQ(KSSocialAuthBaseViewController::classifyAddress(c.url), c.kind) << c.url;
}

// Mutated addresses through the navigation check: only the exact success
// address with a token keeps a record, only the two addresses are refused.
TEST_F(SocialAuthTest, NavigationCheckFuzz) {
  std::string seeds[] = {success("sinaweibo"), api("/social/oauth/2.0/error") + "#error_code=150",
                         api("/social/oauth/2.0/error") + "?error_code=21322&x=%zz",
                         api("/social/oauth/2.0/login_success") + "?access_token=a#",
                         "http://evil.example/social/oauth/2.0/login_success#access_token=a"};
  // The array is sized by the literal, so the zero byte in the middle is part of the alphabet; the
  // `sizeof alphabet - 1` below leaves out just the closing one.
  const char alphabet[] = "/#?&=%.:@_-abcAZ09\x00\xff ";
  // A constant seed gives the same sequence of addresses on each run, so a failure can be
  // repeated; the time limit may only cut the sequence short.
  std::mt19937 rng(37);
  auto screen = std::make_shared<KSSocialAuthViewController>("sinaweibo", std::nullopt, std::nullopt, std::nullopt,
                                                              nullptr);
  // Set by hand, as this screen is not shown in a window; the view() call then builds the views
  // that the navigation check works with.
  screen->isAttachedToSocialPage = true;
  screen->view();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int i = 0; i < 4000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string url = seeds[rng() % std::size(seeds)];
    // Counts down to 0 inclusive, so an address gets one to four edits: a draw of 2 gives three.
    for (int m = rng() % 4; m >= 0; --m) {
      // An empty address would make the remainder divide by zero, so the position falls back to 0.
      // Inserting there still works, while erasing and replacing are skipped on an empty string.
      size_t at = url.empty() ? 0 : rng() % url.size();
      switch (rng() % 3) {
        case 0: url.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 1: if (!url.empty()) url.erase(at, 1 + rng() % 3); break;
        default: if (!url.empty()) url[at] = alphabet[rng() % (sizeof alphabet - 1)];
      }
    }
    // Cleared on every round, so that a token found afterwards can only come from this address.
    KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType("sinaweibo");
    auto kind = KSSocialAuthBaseViewController::classifyAddress(url);
    bool loads = screen->webView_shouldStartLoadWithRequest_navigationType(*screen->webView, net::URLRequest(url),
                                                                            ui::WebViewNavigationType::other);
    auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType("sinaweibo");
    // The store may give no record after the clearing, so the pointer is tested before the token.
    bool kept = record && record->access_token.has_value();
    if (kind == Addr::page) {
      EXPECT_TRUE(loads) << url;
      EXPECT_FALSE(kept) << url;
    }
    // Success addresses get no such check, since one without a token is allowed to load as a page.
    if (kind == Addr::error) {
      EXPECT_FALSE(loads) << url;
    }
    // Works backwards from the effect: whatever the classifier said, a stored token means that the
    // address parses and has exactly the success path.
    if (kept) {
      auto parsed = net::URL::parse(url);
      ASSERT_TRUE(parsed) << url;
      EXPECT_EQ(parsed->path(), "/social/oauth/2.0/login_success") << url;
    }
  }
  screen->progressView.reset();
}

TEST_F(SocialAuthTest, LoadFailuresAndBackButton) {
  // A failed load reports the web view's error; a cancelled one is quiet.
  auto screen = open("kestu", "");
  ASSERT_TRUE(settle());
  // The delegate method is called directly, so both failures are exact and need no broken
  // connection. The cancelled one comes first: had it been reported, the count of 1 after the
  // timeout would not hold.
  screen->webView_didFailLoadWithError(*screen->webView, net::URLError::make(net::URLErrorCancelled, "x"));
  EXPECT_EQ(result_->calls, 0);
  screen->webView_didFailLoadWithError(*screen->webView, net::URLError::make(net::URLErrorTimedOut, "x"));
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultFailed);
  ASSERT_TRUE(result_->error);
  EXPECT_EQ(result_->error->code(), net::URLErrorTimedOut);
  EXPECT_TRUE(closed());

  // The back button cancels once.
  result_ = std::make_shared<socialtest::Result>();
  player_->loaded.clear();
  screen = open("kestu", "");
  ASSERT_TRUE(settle());
  // The peer writes the requested platform into its page, so this shows that the form arrived with
  // the right media type.
  EXPECT_NE(screen->webView->html().find("data-media=\"kestu\""), std::string::npos);
  socialtest::snapshotKitWindow("social-auth-phone.png");
  auto* back = drv::findByTag(KSSocialAuthorizeView::kBack);
  ASSERT_TRUE(back);
  ASSERT_TRUE(drv::tap(*back));
  EXPECT_EQ(result_->calls, 1);
  EXPECT_EQ(result_->code, KSSocialResultCancel);
  EXPECT_EQ(result_->platform, "kestu");
  EXPECT_TRUE(closed());
  // The count is read again after closing, because the back button and the closing of the window
  // must together give one result.
  EXPECT_EQ(result_->calls, 1);
}

TEST_F(SocialAuthTest, PhoneHeaderSizes) {
  struct Case {
    const char* version;
    bool hidden;
    bool sideways;
    // The bar itself is 44 high upright and 32 sideways. On 8.0 with the status bar visible 20
    // more is added, giving 64 and 52; on 6.1 or with the status bar hidden nothing is added.
    double header;
  } cases[] = {{"8.0", false, false, 64}, {"8.0", false, true, 52}, {"6.1", false, false, 44},
               {"8.0", true, false, 44},  {"8.0", true, true, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + (c.hidden ? " hidden" : "") + (c.sideways ? " sideways" : ""));
    platform::device::DeviceProfile::update([&](auto& p) { p.systemVersion = c.version; });
    KSSocialConfig::currentConfig()->isStatusBarHidden = c.hidden;
    ui::Application::sharedApplication().setStatusBarOrientation_animated(
        c.sideways ? ui::InterfaceOrientation::landscapeLeft : ui::InterfaceOrientation::portrait, false);
    auto web = std::make_shared<ui::WebView>();
    auto panel = KSSocialAuthorizeView::initWithWebView(web);
    // The frame stays 320 by 480 in the sideways cases too, so the smaller header must come from
    // the application's orientation and not from the panel's shape.
    panel->setFrame({0, 0, 320, 480});
    // Called directly because the panel is in no window that would lay it out.
    panel->layoutSubviews();
    EXPECT_EQ(panel->viewWithTag(KSSocialAuthorizeView::kHeader)->frame().size.height, c.header);
    EXPECT_EQ(web->frame().origin.y, c.header);
    // The web view takes all the height below the header: with a header of 64 it starts at 64 and
    // is 416 high.
    EXPECT_EQ(web->frame().size.height, 480 - c.header);
    EXPECT_EQ(panel->viewWithTag(KSSocialAuthorizeView::kBack)->frame().size.height, c.sideways ? 24 : 28);
  }
}

TEST_F(SocialAuthTest, PadPanelIsCentredAndTurns) {
  // The device has to be a pad before open(), since the factory chooses the screen's class; the
  // cast below checks that choice.
  platform::device::DeviceProfile::update([](auto& p) { p.interfaceIdiom = platform::device::InterfaceIdiom::pad; });
  ui::Screen::setBounds({0, 0, 768, 1024});
  auto screen = open("qqweibo", "");
  ASSERT_TRUE(settle());
  EXPECT_NE(screen->webView->html().find("data-media=\"qqweibo\""), std::string::npos);
  auto pad = std::dynamic_pointer_cast<KSSocialAuthViewController_iPad>(screen);
  ASSERT_TRUE(pad);
  drv::pump();
  EXPECT_EQ(pad->authView->bounds().size.width, 550);
  EXPECT_EQ(pad->authView->bounds().size.height, 640);
  // Half of the 768 by 1024 screen set above, so the panel sits in the middle: 384 and 512.
  EXPECT_EQ(pad->authView->center().x, 384);
  EXPECT_EQ(pad->authView->center().y, 512);
  EXPECT_EQ(pad->authView->layer().cornerRadius, 6);
  EXPECT_EQ(pad->authView->viewWithTag(KSSocialAuthorizeView::kHeader)->frame().size.height, 44);
  socialtest::snapshotKitWindow("social-auth-pad.png");
  // The orientation is changed before the screen is told to turn, so that a layout which asks the
  // application already sees landscape.
  ui::Application::sharedApplication().setStatusBarOrientation_animated(ui::InterfaceOrientation::landscapeRight,
                                                                       false);
  pad->willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation::landscapeRight, 0.3);
  drv::pump();
  // Width and height change places, 550 by 640 becoming 640 by 550, while the header keeps its 44
  // instead of shrinking as on the phone.
  EXPECT_EQ(pad->authView->bounds().size.width, 640);
  EXPECT_EQ(pad->authView->bounds().size.height, 550);
  EXPECT_EQ(pad->authView->viewWithTag(KSSocialAuthorizeView::kHeader)->frame().size.height, 44);
  EXPECT_TRUE(pad->authView->clipsToBounds());
  EXPECT_TRUE(pad->shouldAutorotateToInterfaceOrientation(static_cast<ui::InterfaceOrientation>(7)));
}

}  // namespace
