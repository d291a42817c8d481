#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/network/cookie_storage.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/web_view.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/test_server.h"

namespace ui = platform::ui;
namespace net = platform::network;
namespace drv = platform::ui::testing;
using ui::Rect;

namespace {
struct NavLog : ui::WebViewDelegate {
  std::vector<std::string> log;
  std::vector<int> errors;
  bool webView_shouldStartLoadWithRequest_navigationType(ui::WebView&, const net::URLRequest& r,
                                                         ui::WebViewNavigationType t) override {
    const std::string& url = r.URLString();
    log.push_back("should " + url + " " + std::to_string(int(t)));
    // The page's native calls are caught here and never loaded.
    return url.rfind("pexo://", 0) != 0;
  }
  void webViewDidStartLoad(ui::WebView&) override { log.push_back("start"); }
  void webViewDidFinishLoad(ui::WebView&) override { log.push_back("finish"); }
  void webView_didFailLoadWithError(ui::WebView&, const net::URLError& e) override {
    log.push_back("fail");
    errors.push_back(e.code);
  }
};

// A page that reports its height and asks the native side to close.
struct Page : ui::WebPage {
  int loads = 0;
  void didLoad(ui::WebView& v, const std::string&, const std::string& html) override {
    ++loads;
    if (html.find("auto-close") != std::string::npos)
      v.navigate(net::URLRequest("pexo://close?from=page"), ui::WebViewNavigationType::other);
  }
  std::string evaluateScript(ui::WebView&, const std::string& script) override {
    if (script == "document.getElementById('view').offsetHeight") return "321";
    return {};
  }
};
}  // namespace

TEST_F(UiTest, WebViewLoadsOverHttpAndAsksBeforeEachNavigation) {
  fqtest::TestServer server;
  server.on("/page", fqtest::Reply::html("<html><body><p>你好 auto-close</p></body></html>")
                         .setCookie("KSUSS=abc; Path=/"));
  server.on("/next", fqtest::Reply::html("<html><body>next</body></html>"));
  server.on("/missing", fqtest::Reply::code(404));
  auto web = std::make_shared<ui::WebView>(Rect(0, 0, 320, 400));
  NavLog d;
  web->delegate = &d;
  auto page = std::make_shared<Page>();
  web->page = page;
  window->addSubview(web);

  web->loadRequest(net::URLRequest(server.url("/page")));
  EXPECT_TRUE(web->isLoading());
  ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); }));
  // The page's own navigation is asked while it loads, before the finish.
  std::vector<std::string> expected{"should " + server.url("/page") + " 5", "start",
                                    "should pexo://close?from=page 5", "finish"};
  EXPECT_EQ(d.log, expected);
  EXPECT_EQ(page->loads, 1);
  EXPECT_NE(web->html().find("你好"), std::string::npos);
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("document.getElementById('view').offsetHeight"), "321");
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("unknown()"), "");
  // The page's cookie went into the shared store.
  bool found = false;
  for (auto& c : net::CookieStorage::shared().cookiesForURL(server.url("/")))
    if (c.name == "KSUSS" && c.value == "abc") found = true;
  EXPECT_TRUE(found);

  // A clicked link is asked with its type; a refused one never starts.
  d.log.clear();
  web->clickLink("pexo://share");
  EXPECT_EQ(d.log, (std::vector<std::string>{"should pexo://share 0"}));
  EXPECT_FALSE(web->isLoading());
  d.log.clear();
  web->clickLink(server.url("/next"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(d.log.back(), "finish");
  EXPECT_TRUE(web->canGoBack());

  // A network page may not open local files; the delegate is not asked.
  d.log.clear();
  web->clickLink("file:///etc/passwd");
  drv::pump();
  EXPECT_EQ(d.log, (std::vector<std::string>{"fail"}));
  EXPECT_EQ(d.errors.back(), -1102);
  EXPECT_EQ(web->html().find("root:"), std::string::npos);

  // Failures carry URL-error codes: unsupported scheme, refused connection.
  d.log.clear();
  web->delegate = &d;
  web->loadRequest(net::URLRequest("ftp://example.invalid/x"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(d.errors.back(), net::URLErrorUnsupportedURL);
  web->loadRequest(net::URLRequest("http://127.0.0.1:" + std::to_string(fqtest::TestServer::unusedPort()) + "/"));
  ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); }));
  EXPECT_EQ(d.errors.back(), net::URLErrorCannotConnectToHost);
}

TEST_F(UiTest, WebViewPageProviderMakesAPageForEachLoad) {
  struct UrlPage : ui::WebPage {
    std::string url;
    explicit UrlPage(std::string u) : url(std::move(u)) {}
    std::string evaluateScript(ui::WebView&, const std::string&) override { return url; }
  };
  ui::WebView::setPageProvider([](const std::string& url) { return std::make_shared<UrlPage>(url); });
  auto web = std::make_shared<ui::WebView>(Rect(0, 0, 320, 400));
  window->addSubview(web);
  web->loadHTMLString_baseURL("<p>a</p>", "http://127.0.0.1/a");
  drv::pump();
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("location.href"), "http://127.0.0.1/a");
  web->loadHTMLString_baseURL("<p>b</p>", "http://127.0.0.1/b");
  drv::pump();
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("location.href"), "http://127.0.0.1/b");
  // A page the owner sets is kept across loads.
  web->page = std::make_shared<UrlPage>("mine");
  web->loadHTMLString_baseURL("<p>c</p>", "http://127.0.0.1/c");
  drv::pump();
  EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("location.href"), "mine");
  ui::WebView::setPageProvider(nullptr);
}

TEST_F(UiTest, WebViewHtmlStringsAndStopping) {
  auto web = std::make_shared<ui::WebView>(Rect(0, 0, 320, 400));
  NavLog d;
  web->delegate = &d;
  window->addSubview(web);
  web->loadHTMLString_baseURL("<p>条款</p>", "http://127.0.0.1/base/");
  drv::pump();
  EXPECT_EQ(d.log, (std::vector<std::string>{"should http://127.0.0.1/base/ 5", "start", "finish"}));
  EXPECT_EQ(web->html(), "<p>条款</p>");

  // A new load replaces a running one, which reports -999.
  fqtest::TestServer server;
  server.on("/slow", fqtest::Reply::html("slow").withDelay(2000));
  server.on("/fast", fqtest::Reply::html("fast"));
  d.log.clear();
  web->loadRequest(net::URLRequest(server.url("/slow")));
  web->loadRequest(net::URLRequest(server.url("/fast")));
  ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); }));
  ASSERT_FALSE(d.errors.empty());
  EXPECT_EQ(d.errors.front(), net::URLErrorCancelled);
  EXPECT_EQ(web->html(), "fast");
}

// The engine is made by the first load, not by drawing: a view that never
// loaded draws as an empty view.
TEST_F(UiTest, WebViewDrawnBeforeAnyLoadMakesNoEngine) {
  struct Engine : ui::WebViewEngine {
    int* draws;
    explicit Engine(int* d) : draws(d) {}
    void load(const net::URLRequest&) override {}
    void loadHTML(const std::string&, const std::string&) override {}
    void stop() override {}
    void reload() override {}
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    void goBack() override {}
    void goForward() override {}
    std::string evaluate(const std::string&, double) override { return {}; }
    void draw(ui::GraphicsContext& ctx, const Rect& b) override {
      ++*draws;
      ctx.setFillColor(ui::Color::rgba(1, 0, 0, 1));
      ctx.fillRect(b);
    }
    void pointer(ui::TouchPhase, ui::Point) override {}
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    void returnKey() override {}
    void moveFocus(bool) override {}
  };
  int made = 0, draws = 0;
  ui::WebView::setEngineFactory([&](ui::WebView&) -> std::unique_ptr<ui::WebViewEngine> {
    ++made;
    return std::make_unique<Engine>(&draws);
  });
  auto web = std::make_shared<ui::WebView>(Rect(0, 0, 40, 40));
  web->setBackgroundColor(ui::Color::white(1));
  window->addSubview(web);
  auto blank = ui::snapshotView(*web, 1);
  EXPECT_EQ(0, made);
  EXPECT_EQ(0, draws);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->pixelAt(20, 20), 0xFFFFFFFFu);

  web->loadHTMLString_baseURL("<p>x</p>", "http://127.0.0.1/");
  EXPECT_EQ(1, made);
  auto drawn = ui::snapshotView(*web, 1);
  EXPECT_EQ(1, made);
  EXPECT_EQ(1, draws);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->pixelAt(20, 20), 0xFF0000FFu);
  web->removeFromSuperview();
  web.reset();
  ui::WebView::setEngineFactory(nullptr);
}

// Local files open only from a local page, however the chain of pages got
// there (about:blank and HTML strings keep the origin that opened them).
TEST_F(UiTest, WebViewOpensFilesOnlyFromLocalPages) {
  std::string dir = ::testing::TempDir() + "webview-files";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/local.html") << "<p>local</p>";
  const std::string local = "file://" + dir + "/local.html";
  fqtest::TestServer server;
  server.on("/page", fqtest::Reply::html("<p>remote</p>"));
  auto web = std::make_shared<ui::WebView>(Rect(0, 0, 320, 400));
  NavLog d;
  web->delegate = &d;
  window->addSubview(web);
  auto settle = [&] { ASSERT_TRUE(drv::pumpUntil([&] { return !web->isLoading(); })); };
  // Opens the local file from the page shown; answers whether it loaded.
  auto opensFile = [&] {
    d.errors.clear();
    web->clickLink(local);
    drv::pumpUntil([&] { return !web->isLoading(); });
    return d.errors.empty() && web->html() == "<p>local</p>";
  };

  web->loadRequest(net::URLRequest(server.url("/page")));
  settle();
  EXPECT_FALSE(opensFile());
  EXPECT_EQ(d.errors.back(), -1102);
  web->clickLink("about:blank");  // http → about:blank → file
  settle();
  EXPECT_FALSE(opensFile());
  for (const char* base : {"", "about:blank", "http://127.0.0.1/"}) {
    SCOPED_TRACE(base);
    web->loadHTMLString_baseURL("<a>x</a>", base);
    settle();
    EXPECT_FALSE(opensFile());
  }

  // The application may open a file; a local page, and its about:blank, may too.
  web->loadRequest(net::URLRequest(local));
  settle();
  EXPECT_EQ(web->html(), "<p>local</p>");
  EXPECT_TRUE(opensFile());
  web->clickLink("about:blank");
  settle();
  EXPECT_TRUE(opensFile());
  web->loadHTMLString_baseURL("<a>x</a>", "file://" + dir + "/");
  settle();
  EXPECT_TRUE(opensFile());

  // Going back to the about:blank the network page opened keeps its origin.
  web->loadRequest(net::URLRequest(server.url("/page")));
  settle();
  web->clickLink("about:blank");
  settle();
  web->loadRequest(net::URLRequest(local));
  settle();
  web->goBack();
  settle();
  EXPECT_EQ(web->request().URLString(), "about:blank");
  EXPECT_FALSE(opensFile());

  // A folder where the page should be fails like a missing file.
  d.errors.clear();
  web->loadRequest(net::URLRequest("file://" + dir));
  settle();
  ASSERT_EQ(d.errors.size(), 1u);
  EXPECT_EQ(d.errors.back(), net::URLErrorResourceUnavailable);
  std::filesystem::remove_all(dir);
}
