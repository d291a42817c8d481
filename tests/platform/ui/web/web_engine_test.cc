// The web view on the real engine: pages load, run their scripts and start
// navigations of each kind through the delegate; a custom scheme never
// reaches the network; scripts answer synchronously within a time limit; the
// platform's cookie store and the engine's agree both ways; the transport
// rules hold for the engine's loads; the page's pixels reach the snapshot.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <fstream>

#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/web/web_engine.h"
#include "platform/ui/web_view.h"
#include "tests/platform/ui/ui_fixture.h"
#include "tests/support/memory_network.h"
#include "tests/support/process_memory.h"
#include "tests/support/test_server.h"
#include "tests/support/x_server.h"

namespace {

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace net = platform::network;
using fqtest::Reply;
using fqtest::TestServer;
using ui::WebViewNavigationType;

struct Log : ui::WebViewDelegate {
  std::vector<std::pair<std::string, WebViewNavigationType>> asked;
  int starts = 0, finishes = 0;
  std::vector<int> errors;
  // The platform store's cookies at the moment the load's end is reported.
  std::vector<net::Cookie> cookiesAtFinish;
  std::function<void(ui::WebView&, const std::string&)> onCustom;
  // Where each "pexo://" navigation came from, and the page last finished then.
  struct Custom {
    std::string url;
    ui::WebViewNavigationSource source;
    std::string finished;
  };
  std::vector<Custom> custom;
  // Addresses the delegate catches (refuses) besides the bridge's.
  std::string catches;
  bool webView_shouldStartLoadWithRequest_navigationType(ui::WebView& w, const net::URLRequest& r,
                                                         WebViewNavigationType t) override {
    asked.emplace_back(r.URLString(), t);
    if (!catches.empty() && r.URLString().rfind(catches, 0) == 0) return false;
    if (r.URLString().rfind("pexo://", 0) == 0) {
      custom.push_back({r.URLString(), w.navigationSource(), w.pageURL()});
      if (onCustom) onCustom(w, r.URLString());
      return false;
    }
    return true;
  }
  void webViewDidStartLoad(ui::WebView&) override { ++starts; }
  void webViewDidFinishLoad(ui::WebView&) override {
    ++finishes;
    cookiesAtFinish = net::CookieStorage::shared().cookies();
  }
  void webView_didFailLoadWithError(ui::WebView&, const net::URLError& e) override { errors.push_back(e.code); }
  bool askedFor(const std::string& prefix, WebViewNavigationType t) const {
    for (auto& [url, type] : asked)
      if (url.rfind(prefix, 0) == 0 && type == t) return true;
    return false;
  }
};

class WebEngineTest : public UiTest {
 protected:
  void SetUp() override {
    std::string error;
    // One X server for the program: GTK stays on the display it opened.
    ASSERT_TRUE(fqtest::XServer::forProgram(&error)) << error;
    ASSERT_TRUE(ui::web::installWebEngine(&error)) << error;
    UiTest::SetUp();
    net::CookieStorage::shared().deleteAllCookies();
    web_ = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 400));
    window->addSubview(web_);
    web_->delegate = &log_;
  }
  void TearDown() override {
    web_->removeFromSuperview();
    web_.reset();
    pf::RunLoop::main().runFor(50);
    ui::web::uninstallWebEngine();
    pf::Settings::clearOverrides();
    net::CookieStorage::shared().deleteAllCookies();
    UiTest::TearDown();
  }
  bool Until(const std::function<bool()>& pred, int64_t ms = 15000) {
    return pf::RunLoop::main().runUntil(pred, ms);
  }
  bool Finished(int n) { return Until([&] { return log_.finishes >= n; }); }
  bool Failed(size_t n) { return Until([&] { return log_.errors.size() >= n; }); }
  std::string Js(const std::string& s) { return web_->stringByEvaluatingJavaScriptFromString(s); }

  std::shared_ptr<ui::WebView> web_;
  Log log_;
};

TEST_F(WebEngineTest, PagesRunAndEveryNavigationKindReachesTheDelegate) {
  TestServer server;
  server.on("/", Reply::html("<title>Start</title><a id=next href='/next'>next</a>"
                             "<form id=f action='/form' method=post><input name=q value=1></form>"
                             "<script>document.title += ' ran';</script>"));
  server.on("/next", Reply::html("<title>Next</title>"));
  server.on("/form", Reply::html("<title>Form</title>"));
  web_->loadRequest(net::URLRequest(server.url("/")));
  ASSERT_TRUE(Finished(1));
  EXPECT_EQ("Start ran", Js("document.title"));
  EXPECT_EQ(server.url("/"), web_->pageURL());
  EXPECT_EQ(200, web_->response().statusCode);
  // The view's own load was asked once, as "other".
  ASSERT_EQ(1u, log_.asked.size());
  EXPECT_EQ(WebViewNavigationType::other, log_.asked[0].second);

  Js("document.getElementById('next').click()");
  ASSERT_TRUE(Finished(2));
  EXPECT_TRUE(log_.askedFor(server.url("/next"), WebViewNavigationType::linkClicked));
  EXPECT_EQ("Next", Js("document.title"));
  EXPECT_TRUE(web_->canGoBack());

  web_->goBack();
  ASSERT_TRUE(Finished(3));
  EXPECT_TRUE(log_.askedFor(server.url("/"), WebViewNavigationType::backForward));
  web_->reload();
  ASSERT_TRUE(Finished(4));
  EXPECT_TRUE(log_.askedFor(server.url("/"), WebViewNavigationType::reload));

  Js("document.getElementById('f').submit()");
  ASSERT_TRUE(Finished(5));
  EXPECT_TRUE(log_.askedFor(server.url("/form"), WebViewNavigationType::formSubmitted));
  EXPECT_EQ("q=1", server.lastRequest("/form").body);
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(WebEngineTest, ABridgeCommandReachesTheDelegateNeverTheNetworkAndGetsItsReply) {
  TestServer server;
  server.on("/", Reply::html("<div id=out></div><script>"
                             "window.reply = function(t){ document.getElementById('out').textContent = t; };"
                             "</script>"));
  log_.onCustom = [](ui::WebView& w, const std::string& url) {
    // The native side answers the page through a script.
    std::string arg = url.substr(url.find("x=") + 2);
    w.stringByEvaluatingJavaScriptFromString("reply('got " + arg + "')");
  };
  web_->loadRequest(net::URLRequest(server.url("/")));
  ASSERT_TRUE(Finished(1));
  const size_t requests = server.requestCount();
  Js("location.href = 'pexo://echo?x=42'");
  ASSERT_TRUE(Until([&] { return Js("document.getElementById('out').textContent") == "got 42"; }));
  EXPECT_TRUE(log_.askedFor("pexo://echo?x=42", WebViewNavigationType::other));
  EXPECT_EQ(requests, server.requestCount());
  EXPECT_EQ(server.url("/"), Js("location.href"));
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(WebEngineTest, ScriptsAnswerSynchronouslyWithinTheTimeLimit) {
  web_->loadHTMLString_baseURL("<p id=p>hello</p>", "");
  ASSERT_TRUE(Finished(1));
  const struct {
    const char* script;
    const char* answer;
  } cases[] = {
      {"document.getElementById('p').textContent", "hello"},
      {"1 + 1", "2"},
      {"true", "true"},
      {"void 0", ""},
      {"null", ""},
      {"undefined_name_here", ""},  // a thrown error answers nothing
  };
  for (auto& c : cases) EXPECT_EQ(c.answer, Js(c.script)) << c.script;

  web_->javaScriptTimeLimit = 1;
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ("", Js("while (true) {}"));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 4.0);
  // The view loads again after a page that never answered.
  web_->loadHTMLString_baseURL("<p id=p>again</p>", "");
  ASSERT_TRUE(Until([&] { return Js("document.getElementById('p') ? 'x' : ''") == "x"; }));
  EXPECT_EQ("again", Js("document.getElementById('p').textContent"));
}

TEST_F(WebEngineTest, OneCookieJarBothWays) {
  TestServer server;
  server.on("/", [](const fqtest::RecordedRequest&) {
    Reply r = Reply::html("<title>c</title>");
    r.headers.emplace_back("Set-Cookie", "session=s1; Path=/; HttpOnly");
    return r;
  });
  auto url = net::URL::parse(server.url("/"));
  ASSERT_TRUE(url);
  net::Cookie kit;
  kit.name = "token";
  kit.value = "k1";
  kit.domain = "127.0.0.1";
  net::CookieStorage::shared().setCookie(kit);

  web_->loadRequest(net::URLRequest(server.url("/")));
  ASSERT_TRUE(Finished(1));
  // The kit's cookie went with the page's request.
  EXPECT_NE(std::string::npos, server.lastRequest("/").header("Cookie").find("token=k1"));
  // The page's Set-Cookie was in the platform store, flags included, when
  // the delegate heard of the end.
  bool seen = false;
  for (auto& c : log_.cookiesAtFinish)
    if (c.name == "session") {
      seen = true;
      EXPECT_EQ("s1", c.value);
      EXPECT_TRUE(c.HTTPOnly);
    }
  EXPECT_TRUE(seen);
  // A script's cookie reaches the store; a kit's change reaches the page.
  Js("document.cookie = 'fromPage=p1; path=/'");
  EXPECT_EQ("p1", net::CookieStorage::shared().cookieHeaderForURL(*url).find("fromPage=p1") != std::string::npos
                      ? std::string("p1")
                      : std::string());
  kit.value = "k2";
  net::CookieStorage::shared().setCookie(kit);
  web_->reload();
  ASSERT_TRUE(Finished(2));
  EXPECT_NE(std::string::npos, server.lastRequest("/").header("Cookie").find("token=k2"));
  EXPECT_NE(std::string::npos, server.lastRequest("/").header("Cookie").find("fromPage=p1"));
}

TEST_F(WebEngineTest, TheTransportRulesHoldForTheEnginesLoads) {
  // Plain http to a host that is neither loopback nor listed: refused.
  web_->loadRequest(net::URLRequest("http://fernquill.invalid/page"));
  ASSERT_TRUE(Failed(1));
  EXPECT_EQ(net::URLErrorAppTransportSecurityRequiresSecureConnection, log_.errors[0]);

  // An https page whose certificate nobody trusts: refused.
  TestServer selfSigned(TestServer::Scheme::HTTPS);
  selfSigned.on("/", Reply::html("<title>s</title>"));
  web_->loadRequest(net::URLRequest(selfSigned.url("/")));
  ASSERT_TRUE(Failed(2));
  EXPECT_EQ(net::URLErrorServerCertificateUntrusted, log_.errors[1]);
  EXPECT_EQ(0, log_.finishes);

  // Signed by the CA of FQ_HTTP_CA_FILE: loads.
  pf::Settings::override("FQ_HTTP_CA_FILE", TestServer::testCAFile());
  TestServer trusted(TestServer::withTestCertificate());
  trusted.on("/", Reply::html("<title>t</title><a id=a href='file:///etc/hostname'>f</a>"));
  web_->loadRequest(net::URLRequest(trusted.url("/")));
  ASSERT_TRUE(Finished(1)) << ::testing::PrintToString(log_.errors);
  EXPECT_EQ("t", Js("document.title"));

  // A file: link from an https page: the engine refuses it before any
  // navigation starts; the page stays.
  const size_t asked = log_.asked.size();
  const int starts = log_.starts;
  Js("document.getElementById('a').click()");
  pf::RunLoop::main().runFor(500);
  EXPECT_EQ(asked, log_.asked.size());
  EXPECT_EQ(starts, log_.starts);
  EXPECT_EQ(trusted.url("/"), Js("location.href"));
}

TEST_F(WebEngineTest, APagesOwnRequestsKeepTheTransportRules) {
  // What the page's scripts, pictures and fetches may reach: each probe
  // script sets its name when it runs, each one that cannot load says so.
  TestServer plain;
  for (const char* name : {"loopback", "mapped", "listed"})
    plain.on(std::string("/") + name + ".js", Reply::bytes(std::string("probes.push('") + name + "');",
                                                           "application/javascript"));
  TestServer selfSigned(TestServer::Scheme::HTTPS);
  selfSigned.on("/untrusted.js", Reply::bytes("probes.push('untrusted');", "application/javascript"));
  const std::string dir = ::testing::TempDir() + "web_engine_file_probe";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/local.js") << "probes.push('local');";

  const std::string port = std::to_string(plain.port());
  // The IPv4-mapped form of 127.0.0.1 reaches the loopback server, but it is
  // not a loopback name: plain http to it is refused.
  const std::string mapped = "http://[::ffff:127.0.0.1]:" + port;
  auto page = [&](const std::string& mappedName) {
    return "<script>var probes = [], failed = [];"
           "function probe(src, name){ var s = document.createElement('script'); s.src = src;"
           "  s.onerror = function(){ failed.push(name); }; document.head.appendChild(s); }"
           "probe('" + plain.url("/loopback.js") + "', 'loopback');"
           "probe('" + mapped + "/" + mappedName + ".js', '" + mappedName + "');"
           "probe('" + selfSigned.url("/untrusted.js") + "', 'untrusted');"
           "probe('file://" + dir + "/local.js', 'local');"
           "</script>";
  };
  auto hits = [&](const std::string& path) {
    size_t n = 0;
    for (auto& r : plain.requests()) n += r.path == path;
    return n;
  };
  auto settled = [&] {
    return Until([&] { return Js("probes.length + failed.length") == "4"; }, 10000);
  };
  plain.on("/", Reply::html(page("mapped")));
  web_->loadRequest(net::URLRequest(plain.url("/")));
  ASSERT_TRUE(Finished(1));
  ASSERT_TRUE(settled()) << Js("JSON.stringify([probes, failed])");
  EXPECT_EQ("loopback", Js("probes.sort().join()"));
  EXPECT_EQ("local,mapped,untrusted", Js("failed.sort().join()"));
  EXPECT_EQ(0u, hits("/mapped.js"));
  EXPECT_EQ(0u, selfSigned.requestCount());

  // Listed in FQ_CLEARTEXT_HOSTS, the same host is reached.
  pf::Settings::override("FQ_CLEARTEXT_HOSTS", "example.invalid, [::ffff:7f00:1]");
  plain.on("/", Reply::html(page("listed")));
  web_->reload();
  ASSERT_TRUE(Finished(2));
  ASSERT_TRUE(settled()) << Js("JSON.stringify([probes, failed])");
  EXPECT_EQ("listed,loopback", Js("probes.sort().join()"));
  EXPECT_EQ(1u, hits("/listed.js"));
  std::filesystem::remove_all(dir);
}

TEST_F(WebEngineTest, UnderAMemoryLoaderThePageReachesOnlyLoopback) {
  // A program whose network is a memory loader (fuzzing): a navigation off
  // loopback is refused and recorded, and a page's request to a host that
  // is not a loopback name is blocked even when the cleartext list names it.
  fqtest::MemoryNetwork network;
  pf::Settings::override("FQ_CLEARTEXT_HOSTS", "[::ffff:7f00:1]");
  web_->loadRequest(net::URLRequest("https://128.0.0.1:9/page"));
  ASSERT_TRUE(Failed(1));
  EXPECT_EQ(net::URLErrorCannotConnectToHost, log_.errors[0]);
  EXPECT_EQ(network.loader().recorded(), std::vector<std::string>{"128.0.0.1:9"});

  TestServer plain;
  for (const char* name : {"loopback", "mapped"})
    plain.on(std::string("/") + name + ".js", Reply::bytes(std::string("probes.push('") + name + "');",
                                                           "application/javascript"));
  const std::string mapped = "http://[::ffff:127.0.0.1]:" + std::to_string(plain.port());
  plain.on("/", Reply::html("<script>var probes = [], failed = [];"
                            "function probe(src, name){ var s = document.createElement('script'); s.src = src;"
                            "  s.onerror = function(){ failed.push(name); }; document.head.appendChild(s); }"
                            "probe('" + plain.url("/loopback.js") + "', 'loopback');"
                            "probe('" + mapped + "/mapped.js', 'mapped');"
                            "</script>"));
  web_->loadRequest(net::URLRequest(plain.url("/")));
  ASSERT_TRUE(Finished(1));
  ASSERT_TRUE(Until([&] { return Js("probes.length + failed.length") == "2"; }, 10000));
  EXPECT_EQ("loopback", Js("probes.join()"));
  EXPECT_EQ("mapped", Js("failed.join()"));
  size_t mappedHits = 0;
  for (auto& r : plain.requests()) mappedHits += r.path == "/mapped.js";
  EXPECT_EQ(0u, mappedHits);
}

TEST_F(WebEngineTest, APagePostedOverTLSPostsItsFormToAHostTheCAFileVouchesFor) {
  // The page comes through the URL layer (a POST of the view's own); its form
  // goes to the same host through the engine, which has not met that host's
  // certificate yet.
  pf::Settings::override("FQ_HTTP_CA_FILE", TestServer::testCAFile());
  TestServer trusted(TestServer::withTestCertificate());
  trusted.on("/", Reply::html("<form id=f action='/form' method=post><input name=q value=1></form>"));
  trusted.on("/form", Reply::html("<title>posted</title>"));
  net::URLRequest posted(trusted.url("/"));
  posted.setHTTPMethod("POST");
  posted.setHTTPBody(std::string_view("a=1"));
  web_->loadRequest(posted);
  ASSERT_TRUE(Finished(1)) << ::testing::PrintToString(log_.errors);
  Js("document.getElementById('f').submit()");
  ASSERT_TRUE(Finished(2)) << ::testing::PrintToString(log_.errors);
  EXPECT_EQ("posted", Js("document.title"));
  EXPECT_EQ("POST", trusted.lastRequest("/form").method);
  EXPECT_EQ("q=1", trusted.lastRequest("/form").body);
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(WebEngineTest, ANavigationTheDelegateCatchesIsNeverLoadedNorRefusedByTheTransport) {
  // An address the delegate catches (a kit's success address on a host the
  // transport would refuse) is handed to it and goes no further.
  log_.catches = "http://fernquill.invalid/";
  web_->loadHTMLString_baseURL("<a id=a href='http://fernquill.invalid/done#token=1'>x</a>", "");
  ASSERT_TRUE(Finished(1));
  Js("document.getElementById('a').click()");
  ASSERT_TRUE(Until([&] { return log_.askedFor("http://fernquill.invalid/done#token=1",
                                               WebViewNavigationType::linkClicked); }, 5000));
  pf::RunLoop::main().runFor(200);
  EXPECT_TRUE(log_.errors.empty()) << ::testing::PrintToString(log_.errors);
  EXPECT_EQ(1, log_.finishes);
}

TEST_F(WebEngineTest, ThePagesPixelsAppearInTheSnapshot) {
  web_->loadHTMLString_baseURL(
      "<body style='margin:0;background:#ff0000'><div style='height:100px;background:#0000ff'></div></body>", "");
  ASSERT_TRUE(Finished(1));
  auto image = ui::snapshotView(*web_, 1);
  ASSERT_TRUE(image);
  EXPECT_EQ(0x0000ffffu, image->pixelAt(160, 50));
  EXPECT_EQ(0xff0000ffu, image->pixelAt(160, 300));
}

// The page is loaded and drawn (at both scales, a script changing it in
// between) without a GL driver in this process and without shared memory
// of the view's size: the page's own process draws it.
TEST_F(WebEngineTest, APageIsShownWithoutAGLDriverOrSharedMemoryInThisProcess) {
  web_->loadHTMLString_baseURL(
      "<body style='margin:0;background:#00ff00'><p id='p' style='font-size:40px'>text</p></body>", "");
  ASSERT_TRUE(Finished(1));
  for (double scale : {1.0, 2.0}) {
    auto image = ui::snapshotView(*web_, scale);
    ASSERT_TRUE(image);
    EXPECT_EQ(0x00ff00ffu, image->pixelAt(int(300 * scale), int(390 * scale))) << scale;
    Js("document.getElementById('p').textContent='more text'");
    pf::RunLoop::main().runFor(200);
  }
  std::string gl;
  for (const auto& m : fqtest::glDriverMappings()) gl += m + "\n";
  EXPECT_EQ("", gl);
  EXPECT_LE(fqtest::residentKbOfMappingsNamed("/SYSV"), 64);
}

// Web views share one page process: a second view with a page of its own
// (another origin) starts none, and each view still runs its own page.
TEST_F(WebEngineTest, WebViewsShareOnePageProcess) {
  TestServer server;
  server.on("/other", Reply::html("<title>other</title>"));
  web_->loadHTMLString_baseURL("<title>first</title>", "");
  ASSERT_TRUE(Finished(1));
  Log secondLog;
  auto second = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 200));
  window->addSubview(second);
  second->delegate = &secondLog;
  second->loadRequest(net::URLRequest(server.url("/other")));
  ASSERT_TRUE(Until([&] { return secondLog.finishes >= 1; }));
  EXPECT_EQ("first", Js("document.title"));
  EXPECT_EQ("other", second->stringByEvaluatingJavaScriptFromString("document.title"));
  // Processes of views of earlier tests may still be ending.
  EXPECT_TRUE(Until([] { return fqtest::descendantsNamed("WebKitWebProc").size() == 1; }, 5000))
      << fqtest::descendantsNamed("WebKitWebProc").size() << " page processes";
  second->removeFromSuperview();
}

// At scale 2 the page is drawn with two device pixels a CSS pixel: a one
// pixel line is two sharp device pixels, not a blurred 1x picture scaled up;
// the layout keeps the view's width in CSS pixels and a finger still lands
// where the page shows its button.
TEST_F(WebEngineTest, ThePageIsDrawnAtTheDeviceScale) {
  web_->loadHTMLString_baseURL(
      "<body style='margin:0;background:#fff'>"
      "<div style='position:absolute;left:10px;top:10px;width:1px;height:60px;background:#000'></div>"
      "<button style='position:absolute;left:150px;top:200px;width:100px;height:50px'"
      " onclick=\"document.title='hit'\">go</button></body>",
      "");
  ASSERT_TRUE(Finished(1));
  auto image = ui::snapshotView(*web_, 2);
  ASSERT_TRUE(image);
  ASSERT_EQ(640, image->pixelWidth());
  auto grey = [&](int x, int y) { return int(image->pixelAt(x, y) >> 24); };
  for (int y : {30, 80, 120}) {
    SCOPED_TRACE(y);
    EXPECT_LT(grey(20, y), 16);
    EXPECT_LT(grey(21, y), 16);
    EXPECT_GT(grey(19, y), 240);
    EXPECT_GT(grey(22, y), 240);
  }
  EXPECT_EQ("320", Js("String(window.innerWidth)"));
  platform::ui::testing::tapAt(*window, ui::Point{200, 225});
  ASSERT_TRUE(Until([&] { return Js("document.title") == "hit"; }, 5000));
}

}  // namespace

namespace {

TEST_F(WebEngineTest, AFingerClicksThePageAndTextReachesItsFocusedField) {
  web_->loadHTMLString_baseURL(
      "<body style='margin:0'><button id=b style='position:absolute;left:0;top:0;width:200px;height:80px'"
      " onclick=\"document.title='clicked'\">go</button>"
      "<input id=f style='position:absolute;left:0;top:100px;width:200px;height:40px'></body>",
      "");
  ASSERT_TRUE(Finished(1));
  // A tap of the window at the button goes through the view's touches to the
  // engine as button events.
  platform::ui::testing::tapAt(*window, ui::Point{100, 40});
  ASSERT_TRUE(Until([&] { return Js("document.title") == "clicked"; }, 5000));

  platform::ui::testing::tapAt(*window, ui::Point{100, 120});
  ASSERT_TRUE(Until([&] { return Js("document.activeElement.id") == "f"; }, 5000));
  web_->engine()->insertText("账号 a1");
  web_->engine()->deleteBackward();
  EXPECT_EQ("账号 a", Js("document.getElementById('f').value"));
}

}  // namespace

namespace {

TEST_F(WebEngineTest, ANavigationSaysWhetherOnlyTheMainFrameCanHaveStartedIt) {
  // Pages of two origins (two loopback ports). A frame of the page's own
  // origin counts as the page; a frame of another origin makes every
  // navigation of the page one that frame may have started.
  TestServer home, other;
  home.on("/", Reply::html("<title>home</title>"));
  // Each frame goes to a command address of its own once it has loaded.
  const std::string goes = "<script>setTimeout(function(){ location.href = 'pexo://' + document.title; }, 100);</script>";
  home.on("/same", Reply::html("<iframe src='/inner'></iframe>"));
  home.on("/inner", Reply::html("<title>same</title>" + goes));
  home.on("/framed", Reply::html("<iframe src='" + other.url("/frame") + "'></iframe>"));
  other.on("/frame", Reply::html("<title>frame</title>" + goes));
  // A page of the other origin that stays loading: its picture answers late.
  other.on("/slow", Reply::html("<title>slow</title><img src='/late.png'>"));
  other.on("/late.png", Reply::bytes("", "image/png").withDelay(6000));
  auto customs = [&](size_t n) { return Until([&] { return log_.custom.size() >= n; }, 5000); };

  web_->loadRequest(net::URLRequest(home.url("/")));
  ASSERT_TRUE(Finished(1));
  Js("location.href = 'pexo://main'");
  ASSERT_TRUE(customs(1));
  EXPECT_TRUE(log_.custom[0].source.mainFrame);
  EXPECT_EQ(home.url("/"), log_.custom[0].source.committedURL);

  web_->loadRequest(net::URLRequest(home.url("/same")));
  ASSERT_TRUE(customs(2));
  EXPECT_EQ("pexo://same", log_.custom[1].url);
  EXPECT_TRUE(log_.custom[1].source.mainFrame);
  EXPECT_EQ(home.url("/same"), log_.custom[1].source.committedURL);

  // The frame's own navigation, then the page's: neither is the page's alone.
  web_->loadRequest(net::URLRequest(home.url("/framed")));
  ASSERT_TRUE(customs(3));
  EXPECT_EQ("pexo://frame", log_.custom[2].url);
  EXPECT_FALSE(log_.custom[2].source.mainFrame);
  EXPECT_EQ(home.url("/framed"), log_.custom[2].source.committedURL);
  Js("location.href = 'pexo://framed'");
  ASSERT_TRUE(customs(4));
  EXPECT_FALSE(log_.custom[3].source.mainFrame);
  ASSERT_TRUE(Finished(3));

  // The main frame goes to the other origin's page, which is still loading:
  // a navigation of it names that page, not the one last finished.
  Js("location.href = '" + other.url("/slow") + "'");
  ASSERT_TRUE(Until([&] { return web_->committedURL() == other.url("/slow"); }));
  ASSERT_TRUE(Until([&] { return Js("document.title") == "slow"; }));
  EXPECT_TRUE(web_->isLoading());
  Js("location.href = 'pexo://slow'");
  ASSERT_TRUE(customs(5));
  EXPECT_TRUE(log_.custom[4].source.mainFrame);
  EXPECT_EQ(other.url("/slow"), log_.custom[4].source.committedURL);
  EXPECT_EQ(home.url("/framed"), log_.custom[4].finished);
  web_->stopLoading();
}

TEST_F(WebEngineTest, ANavigationsSourceIsWhatTheEngineHadReportedWhenItAsked) {
  TestServer home, other;
  home.on("/", Reply::html("<title>home</title><a id=away href='/away'>away</a>"));
  home.on("/away", Reply::redirect(302, "pexo://redirected"));
  home.on("/quiet", Reply::html("<title>quiet</title>"));
  // A frame of the other origin that goes to a page of the page's origin.
  home.on("/turns", Reply::html("<iframe id=t src='" + other.url("/turn") + "'></iframe>"));
  other.on("/turn", Reply::html("<script>location.href = '" + home.url("/quiet") + "';</script>"));
  home.on("/opens", Reply::html("<body style='margin:0'><a target=_blank href='pexo://opened'"
                                " style='display:block;width:300px;height:300px'>open</a></body>"));
  auto customs = [&](size_t n) { return Until([&] { return log_.custom.size() >= n; }, 5000); };

  web_->loadRequest(net::URLRequest(home.url("/")));
  ASSERT_TRUE(Finished(1));
  Js("document.getElementById('away').click()");
  ASSERT_TRUE(customs(1));
  EXPECT_EQ("pexo://redirected", log_.custom[0].url);
  EXPECT_TRUE(log_.custom[0].source.redirect);
  EXPECT_FALSE(log_.custom[0].source.newWindow);
  EXPECT_EQ(home.url("/"), log_.custom[0].source.committedURL);
  Js("location.href = 'pexo://own'");
  ASSERT_TRUE(customs(2));
  EXPECT_FALSE(log_.custom[1].source.redirect);
  EXPECT_TRUE(log_.custom[1].source.mainFrame);

  // Once a frame of another origin has been in the page, it stays counted.
  web_->loadRequest(net::URLRequest(home.url("/turns")));
  ASSERT_TRUE(Until([&] {
    return Js("(function(){ try { return document.getElementById('t').contentDocument.title; }"
              " catch (e) { return ''; } })()") == "quiet";
  }));
  Js("location.href = 'pexo://turned'");
  ASSERT_TRUE(customs(3));
  EXPECT_EQ("pexo://turned", log_.custom[2].url);
  EXPECT_FALSE(log_.custom[2].source.mainFrame);

  // A new window a link opens (a tap: a user's gesture).
  web_->loadRequest(net::URLRequest(home.url("/opens")));
  ASSERT_TRUE(Until([&] { return web_->committedURL() == home.url("/opens") && Js("document.readyState") == "complete"; }));
  platform::ui::testing::tapAt(*window, ui::Point{100, 100});
  ASSERT_TRUE(customs(4));
  EXPECT_EQ("pexo://opened", log_.custom[3].url);
  EXPECT_TRUE(log_.custom[3].source.newWindow);
  EXPECT_TRUE(log_.custom[3].source.mainFrame);
}

TEST_F(WebEngineTest, ScriptsRunOnlyInPagesOfTheGivenOrigins) {
  TestServer home, other;
  home.on("/", Reply::html("<title>home</title>"));
  other.on("/", Reply::html("<title>other</title>"));
  auto homeOrigin = net::URL::parse(home.url("/"))->origin();
  web_->loadRequest(net::URLRequest(home.url("/")));
  ASSERT_TRUE(Finished(1));
  EXPECT_EQ("home", web_->stringByEvaluatingJavaScriptFromString_inOrigins("document.title", {homeOrigin}));
  web_->loadRequest(net::URLRequest(other.url("/")));
  ASSERT_TRUE(Finished(2));
  EXPECT_EQ("", web_->stringByEvaluatingJavaScriptFromString_inOrigins("document.title", {homeOrigin}));
  EXPECT_EQ("", web_->stringByEvaluatingJavaScriptFromString_inOrigins("document.title", {}));
  EXPECT_EQ("other", web_->stringByEvaluatingJavaScriptFromString_inOrigins(
                         "document.title", {homeOrigin, net::URL::parse(other.url("/x"))->origin()}));
}

TEST_F(WebEngineTest, APagesDialogsAreAnsweredAtOnce) {
  // alert, confirm and prompt while the page loads and in a script of the
  // view: each answers at once (closed, declined, cancelled), nothing waits
  // for the time limit, the page stays.
  web_->javaScriptTimeLimit = 3;
  web_->loadHTMLString_baseURL(
      "<p id=p>still here</p><script>window.answers = [alert('a'), confirm('b'), prompt('c', 'd')];</script>", "");
  ASSERT_TRUE(Finished(1));
  auto began = std::chrono::steady_clock::now();
  EXPECT_EQ("[null,false,null]", Js("JSON.stringify(window.answers)"));
  EXPECT_EQ("no", Js("confirm('leave?') ? 'yes' : 'no'"));
  EXPECT_EQ("none", Js("String(prompt('name?', 'x') === null ? 'none' : 'some')"));
  EXPECT_EQ("done", Js("alert('hello'); 'done'"));
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  EXPECT_LT(took, 2.0);
  EXPECT_EQ("still here", Js("document.getElementById('p').textContent"));
  EXPECT_TRUE(log_.errors.empty());
}

TEST_F(WebEngineTest, APageWhoseScriptNeverEndsFailsWhenItsProcessIsStopped) {
  TestServer server;
  server.on("/", Reply::html("<p>first</p><script>while (true) {}</script><p>never</p>"));
  web_->javaScriptTimeLimit = 1;
  web_->loadRequest(net::URLRequest(server.url("/")));
  ASSERT_TRUE(Until([&] { return web_->committedURL() == server.url("/"); }));
  EXPECT_EQ("", Js("document.title"));
  ASSERT_TRUE(Failed(1));
  EXPECT_EQ(net::URLErrorTimedOut, log_.errors[0]);
  EXPECT_EQ(0, log_.finishes);
  EXPECT_FALSE(web_->isLoading());
  EXPECT_EQ("", web_->committedURL());
  pf::RunLoop::main().runFor(300);
  EXPECT_EQ(1u, log_.errors.size());
  // The view goes on with the next page.
  server.on("/", Reply::html("<title>again</title>"));
  web_->loadRequest(net::URLRequest(server.url("/")));
  ASSERT_TRUE(Finished(1));
  EXPECT_EQ("again", Js("document.title"));
}

TEST_F(WebEngineTest, TheViewsOwnPostShowsItsAnswerAsTheAnswersType) {
  TestServer server;
  const std::string body = "<title>t</title><script>document.title = 'ran';</script>账号";
  server.on("/text", Reply::bytes(body, "text/plain; charset=utf-8"));
  server.on("/html", Reply::bytes(body, "text/html; charset=utf-8"));
  auto post = [&](const std::string& path) {
    net::URLRequest r(server.url(path));
    r.setHTTPMethod("POST");
    r.setHTTPBody(std::string_view("a=1"));
    web_->loadRequest(r);
  };
  post("/text");
  ASSERT_TRUE(Finished(1)) << ::testing::PrintToString(log_.errors);
  EXPECT_EQ(server.url("/text"), web_->pageURL());
  EXPECT_EQ("", Js("document.title"));
  EXPECT_EQ(body, Js("document.body.textContent"));
  post("/html");
  ASSERT_TRUE(Finished(2)) << ::testing::PrintToString(log_.errors);
  EXPECT_EQ("ran", Js("document.title"));
  EXPECT_EQ("账号", Js("document.body.textContent"));
}

}  // namespace
