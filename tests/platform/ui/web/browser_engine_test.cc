// The browser screen on the real engine: a page opened through
// Application::openURL, on any port of the program's own host, is sent no
// cookie of the program and reads none; what it keeps stays out of the
// program's store and views and is gone once the screen closes; its bar
// names the host of the page shown, whatever title the page gives itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/browser_view_controller.h"
#include "platform/ui/label.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/web_view.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/process_memory.h"
#include "tests/support/test_server.h"
#include "tests/support/x_server.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace net = platform::network;
namespace drv = platform::ui::testing;
using fqtest::Reply;
using fqtest::TestServer;

struct Finishes : ui::WebViewDelegate {
  int count = 0;
  void webViewDidFinishLoad(ui::WebView&) override { ++count; }
};

class BrowserEngineTest : public UiTest {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(fqtest::XServer::forProgram(&error)) << error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    UiTest::SetUp();
    net::CookieStorage::shared().deleteAllCookies();
    root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
  }
  void TearDown() override {
    if (root->presentedViewController()) root->dismissViewControllerAnimated_completion(false, nullptr);
    root.reset();
    pf::RunLoop::main().runFor(50);
    ui::web::uninstallWebEngine();
    pf::Settings::clearOverrides();
    net::CookieStorage::shared().deleteAllCookies();
    UiTest::TearDown();
  }
  bool Until(const std::function<bool()>& pred, int64_t ms = 15000) {
    return pf::RunLoop::main().runUntil(pred, ms);
  }
  // The browser screen of `url`, opened as a caller opens an address, once
  // its page has loaded.
  ui::BrowserViewController* Open(const std::string& url) {
    if (!ui::Application::sharedApplication().openURL(url)) return nullptr;
    ui::BrowserViewController* browser = nullptr;
    if (!Until([&] {
          browser = dynamic_cast<ui::BrowserViewController*>(root->presentedViewController().get());
          return browser && !browser->webView()->pageURL().empty() && !browser->webView()->isLoading();
        }))
      return nullptr;
    return browser;
  }
  void Close(ui::BrowserViewController* browser) {
    ASSERT_TRUE(drv::tap(*browser->doneButton()));
    drv::pump();
    ASSERT_FALSE(root->presentedViewController());
  }
  static std::string Js(ui::WebView& w, const std::string& script) {
    return w.stringByEvaluatingJavaScriptFromString(script);
  }
  // The program's cookies as its kits keep them on the loopback host: the
  // session tokens HttpOnly, the device id readable by pages.
  static void StoreProgramCookies() {
    auto cookie = [](const char* name, const char* value, const char* domain, bool httpOnly) {
      net::Cookie c;
      c.name = name;
      c.value = value;
      c.domain = domain;
      c.HTTPOnly = httpOnly;
      c.expiresDate = pf::nowEpochSeconds() + 3600;
      net::CookieStorage::shared().setCookie(c);
    };
    cookie("KSUSS", "session-token", ".127.0.0.1", true);
    cookie("BIND_KSUSS", "session-token", "127.0.0.1", true);
    cookie("cuid", "device-id", "127.0.0.1", false);
  }
  static bool HasCookieNamed(const std::string& name) {
    for (const net::Cookie& c : net::CookieStorage::shared().cookies())
      if (c.name == name) return true;
    return false;
  }

  std::shared_ptr<ui::ViewController> root;
};

TEST_F(BrowserEngineTest, APageOfAnotherPortIsSentAndReadsNoCookieOfTheProgramAndKeepsNoneOfItsOwn) {
  TestServer service, other;
  service.on("/", Reply::html("<title>service</title>"));
  other.on("/page", Reply::html("<title>page</title><a id=next href='/next'>next</a>"));
  other.on("/next", Reply::html("<title>next</title>").setCookie("tracker=t1; Path=/; Max-Age=3600"));
  StoreProgramCookies();

  // A web view of the program, on the program's jar, sends them to its host.
  Finishes finishes;
  auto program = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 200));
  window->addSubview(program);
  program->delegate = &finishes;
  program->loadRequest(net::URLRequest(service.url("/")));
  ASSERT_TRUE(Until([&] { return finishes.count >= 1; }));
  const std::string sent = service.lastRequest("/").header("Cookie");
  EXPECT_NE(std::string::npos, sent.find("KSUSS=session-token")) << sent;
  EXPECT_NE(std::string::npos, sent.find("cuid=device-id")) << sent;

  // The same host on another port, through the system's browser screen.
  ui::BrowserViewController* browser = Open(other.url("/page"));
  ASSERT_TRUE(browser);
  ui::WebView& page = *browser->webView();
  EXPECT_FALSE(other.lastRequest("/page").hasHeader("Cookie")) << other.lastRequest("/page").header("Cookie");
  EXPECT_EQ("", Js(page, "document.cookie"));
  // A page process of its own, beside the program's.
  EXPECT_EQ(2u, fqtest::descendantsNamed("WebKitWebProc").size());

  // What the page keeps, from a script and from an answer, it keeps for
  // itself while the screen is shown.
  Js(page, "document.cookie = 'script=s1; path=/; max-age=3600'");
  Js(page, "document.getElementById('next').click()");
  ASSERT_TRUE(Until([&] { return Js(page, "document.title") == "next" && !page.isLoading(); }));
  const std::string own = other.lastRequest("/next").header("Cookie");
  EXPECT_EQ("script=s1", own);
  EXPECT_NE(std::string::npos, Js(page, "document.cookie").find("tracker=t1"));
  EXPECT_FALSE(HasCookieNamed("script"));
  EXPECT_FALSE(HasCookieNamed("tracker"));
  // The program's page learns nothing of them.
  program->reload();
  ASSERT_TRUE(Until([&] { return finishes.count >= 2; }));
  EXPECT_EQ(std::string::npos, service.lastRequest("/").header("Cookie").find("script"));
  EXPECT_EQ(std::string::npos, service.lastRequest("/").header("Cookie").find("tracker"));
  EXPECT_EQ(std::string::npos, Js(*program, "document.cookie").find("script"));
  // The program's cookies are as they were.
  EXPECT_TRUE(HasCookieNamed("KSUSS"));
  EXPECT_TRUE(HasCookieNamed("cuid"));

  // Closed, the screen forgets them, and its page process ends.
  ASSERT_NO_FATAL_FAILURE(Close(browser));
  EXPECT_TRUE(Until([] { return fqtest::descendantsNamed("WebKitWebProc").size() == 1; }, 10000))
      << fqtest::descendantsNamed("WebKitWebProc").size() << " page processes";
  browser = Open(other.url("/page"));
  ASSERT_TRUE(browser);
  EXPECT_FALSE(other.lastRequest("/page").hasHeader("Cookie")) << other.lastRequest("/page").header("Cookie");
  EXPECT_EQ("", Js(*browser->webView(), "document.cookie"));
  ASSERT_NO_FATAL_FAILURE(Close(browser));
  program->removeFromSuperview();
}

TEST_F(BrowserEngineTest, TheBarNamesTheHostOfThePageShownWhateverItsTitle) {
  // An address of one host that leads to a page of another, which calls
  // itself by the first one's name.
  fqtest::TestServer::Listen second;
  second.address = "127.0.0.2";
  TestServer elsewhere(second);
  ASSERT_TRUE(elsewhere.listening()) << elsewhere.error();
  elsewhere.on("/login", Reply::html("<title>127.0.0.1 登录</title><p>sign in</p>"));
  TestServer first;
  first.on("/go", Reply::redirect(302, elsewhere.url("/login")));

  ui::BrowserViewController* browser = Open(first.url("/go"));
  ASSERT_TRUE(browser);
  EXPECT_EQ("127.0.0.1 登录", browser->titleLabel()->text());
  EXPECT_EQ("127.0.0.2:" + std::to_string(elsewhere.port()), browser->hostLabel()->text());
  EXPECT_FALSE(browser->hostLabel()->isHidden());
  EXPECT_TRUE(browser->hostLabel()->window());

  const struct {
    const char* url;
    const char* shown;
  } cases[] = {
      {"https://a.example.com/x?y", "a.example.com"},
      {"http://A.Example.com:80/", "a.example.com"},
      {"https://h.example:443/", "h.example"},
      {"https://h.example:8443/", "h.example:8443"},
      {"http://127.0.0.1:18020/p", "127.0.0.1:18020"},
      {"http://[::1]:99/", "[::1]:99"},
      {"about:blank", "about:blank"},
  };
  for (auto& c : cases) EXPECT_EQ(c.shown, ui::BrowserViewController::hostText(c.url)) << c.url;
}

}  // namespace
