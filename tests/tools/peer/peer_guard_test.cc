// The peer as a server under requests a person or another local program
// could send: sign-in pages whose input holds the page's own marks, a record
// of exchanges that stays bounded however many requests come.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"
#include "tools/peer/account_module.h"
#include "tools/peer/account_pages_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/social_module.h"

namespace fqpeer {
namespace {

using platform::foundation::Settings;

struct Got {
  long status = 0;
  std::string body;
  CURLcode code = CURLE_OK;
};

size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// A GET, or a form POST when `form` is given, trusting the test CA.
Got fetch(const std::string& url, const std::string& form = {}) {
  Got got;
  CURL* c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &got.body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(c, CURLOPT_CAINFO, fqtest::TestServer::testCAFile().c_str());
  if (!form.empty()) curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
  got.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &got.status);
  curl_easy_cleanup(c);
  return got;
}

std::string secure(std::string url) { return url.replace(0, 4, "https"); }

class PeerGuard : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peer_.start()); }
  // The social sign-in page's state for a platform.
  std::string authorizationState() {
    const std::string form = "response_type=token&redirect_uri=oob&client_id=" +
                             percentEncode(Settings::stringForKey("KS_API_KEY")) +
                             "&media_type=sinaweibo&cuid=c&cua=a&cut=t";
    Got page = fetch(secure(peer_.url("KS_API_HOST", "/social/oauth/2.0/authorize")), form);
    std::smatch m;
    if (!std::regex_search(page.body, m, std::regex("name=\"state\" value=\"([0-9a-f]+)\""))) return {};
    return m[1];
  }
  // The hidden state of a form page.
  static std::string stateOf(const std::string& page) {
    std::smatch m;
    if (!std::regex_search(page, m, std::regex("name=\"state\" value=\"([0-9a-f]+)\""))) return {};
    return m[1];
  }
  // An OAuth sign-in started with the account service (RenRen): its state.
  std::string oauthState() {
    return stateOf(fetch(peer_.url("PEXO_ACCOUNT_HOST",
                                   "/ardelin/account/startlogin?type=1&display=native&tpl=t&u=x&act=explicit"))
                       .body);
  }
  std::string callback(const std::string& code, const std::string& state) {
    return fetch(peer_.url("PEXO_ACCOUNT_HOST",
                           "/ardelin/account/oauthcallback?code=" + percentEncode(code) + "&state=" + state))
        .body;
  }
  Peer peer_;
};

// A user name holding the page's marks comes back as typed, escaped, and the
// module goes on answering.
TEST_F(PeerGuard, SignInPageShowsUserNamesHoldingItsMarks) {
  for (const std::string user : {"{{user}}", "{{user}}{{state}}{{error}}", "{{{user}}}}", "<b>{{error}}</b>"}) {
    SCOPED_TRACE(user);
    const std::string state = authorizationState();
    ASSERT_FALSE(state.empty());
    Got page = fetch(secure(peer_.url("KS_API_HOST", "/social/oauth/2.0/authorize/login")),
                     "state=" + state + "&user=" + percentEncode(user) + "&password=wrong");
    ASSERT_EQ(CURLE_OK, page.code);
    EXPECT_NE(std::string::npos, page.body.find("value=\"" + htmlEscape(user) + "\"")) << page.body;
    EXPECT_NE(std::string::npos, page.body.find("帐号或密码错误"));
  }
  // Another social path still answers.
  Got info = fetch(peer_.url("KS_API_HOST", "/social/api/2.0/user/info"));
  EXPECT_EQ(CURLE_OK, info.code);
  EXPECT_NE(std::string::npos, info.body.find("\"error_code\":110"));
}

// The usage report's line in the log shows every parameter but the device's
// identifier.
TEST_F(PeerGuard, UsageReportLogMasksTheDeviceIdentifier) {
  platform::foundation::ConsoleCapture console;
  Got got = fetch(peer_.url("MAP_CLIENT_HOST",
                            "/imap/sdk/tj?qt=vmap&mb=phone&os=ios&sv=2.5&net=1&cuid=DEVICE%2D1234&channel=c&pcn=p"
                            "&screen=1&dpi=2"));
  ASSERT_EQ(200, got.status);
  EXPECT_TRUE(console.contains("usage report qt=vmap&mb=phone&os=ios&sv=2.5&net=1&cuid=******&channel=c")) << [&] {
    std::string all;
    for (const auto& m : console.messages()) all += m + "\n";
    return all;
  }();
  EXPECT_FALSE(console.contains("DEVICE"));
}

// The shared place page shows the place id as text.
TEST_F(PeerGuard, SharedPlacePageEscapesThePlaceId) {
  Got page = fetch(peer_.url("MAP_MOBILE_MAP_HOST", "/s?tn=Detail&pid=%3Cscript%3Ealert(1)%3C%2Fscript%3E%26%22"));
  EXPECT_EQ("<html><body>&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</body></html>", page.body);
}

// The OAuth callback takes only the code the network's page issued for that
// state's own sign-in, once.
TEST_F(PeerGuard, OAuthCodesAreBoundToTheirAuthorisation) {
  const std::string state = oauthState(), other = oauthState();
  ASSERT_FALSE(state.empty());
  // A code made up for a valid state signs nobody in.
  EXPECT_NE(std::string::npos, callback("c-mallory", state).find("<error_code>19</error_code>"));
  // Ann signs in on the network's page for `state`.
  Got page = fetch(peer_.url("PEXO_BLACKLIST_RENREN_OAUTH_HOST", "/oauth/authorize"),
                   "response_type=code&client_id=pexo-1&redirect_uri=" +
                       percentEncode(peer_.url("PEXO_ACCOUNT_HOST", "/ardelin/account/oauthcallback")) +
                       "&state=" + state + "&user=ann&password=pw-ann");
  // Back to the plain-http account host the page goes itself.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page.body, m, std::regex("oauthcallback\\?code=([^&\\\\\"]+)"))) << page.body;
  const std::string code = formDecode(m[1].str());
  // Her code with another state is refused, and does not use up hers.
  EXPECT_NE(std::string::npos, callback(code, other).find("<error_code>19</error_code>"));
  const std::string signedIn = callback(code, state);
  EXPECT_NE(std::string::npos, signedIn.find("<error_code>0</error_code>")) << signedIn;
  EXPECT_NE(std::string::npos, signedIn.find("<display_name>ann</display_name>"));
  EXPECT_NE(std::string::npos, callback(code, state).find("<error_code>19</error_code>"));  // once
}

// "/wendrel/client" makes no sign-in result from its query unless a test
// turns that on.
TEST_F(PeerGuard, ClientResultsFromTheQueryOnlyWhenATestScriptsThem) {
  const std::string url = peer_.url("PEXO_MOBILE_HOST", "/wendrel/client?uid=501&name=x&code=0");
  Got got = fetch(url);
  EXPECT_NE(std::string::npos, got.body.find("<error_code>15</error_code>")) << got.body;
  EXPECT_EQ(std::string::npos, got.body.find("501"));
  peer_.module<AccountPagesModule>("account_pages")->scriptClientResults(true);
  EXPECT_NE(std::string::npos, fetch(url).body.find("<ksuid>501</ksuid>"));
}

// The demo account signed in on the account pages: the session token of its
// "<client>" result.
std::string signInDemo(Peer& peer) {
  Got answer = fetch(peer.url("PEXO_MOBILE_HOST", "/wendrel/api/login"), "username=demo&password=fern2026");
  const std::string ticket = nlohmann::json::parse(answer.body, nullptr, false).value("ticket", "");
  Got result = fetch(peer.url("PEXO_MOBILE_HOST", "/wendrel/client?ticket=" + ticket));
  std::smatch m;
  if (!std::regex_search(result.body, m, std::regex("<ksuss>([^<]*)</ksuss>"))) return {};
  return m[1];
}

// Session tokens are new at each sign-in, unforeseeable without the seed
// and checked: a token made of the user id acts for nobody.
TEST(PeerSessions, EachSignInIssuesATokenOnlyItsAccountTakes) {
  Options seeded;
  seeded.seedForTesting = 60;
  Peer peer(seeded), same(seeded), unseeded;
  ASSERT_TRUE(peer.start() && same.start() && unseeded.start());
  const std::string first = signInDemo(peer), second = signInDemo(peer);
  ASSERT_EQ(0u, first.rfind("ks-", 0)) << first;
  EXPECT_EQ(35u, first.size());
  EXPECT_NE(first, second);
  EXPECT_EQ(first, signInDemo(same));  // the same seed, the same tokens
  EXPECT_NE(first, signInDemo(unseeded));
  auto history = [&](const std::string& ksuss) {
    return nlohmann::json::parse(
        fetch(peer.url("PEXO_AVATAR_HOST", "/sys/history"), "ksuss=" + percentEncode(ksuss)).body, nullptr, false);
  };
  EXPECT_EQ(0, history(first).value("errno", -1));
  EXPECT_EQ(0, history(second).value("errno", -1));
  for (const std::string& guessed : std::vector<std::string>{"ks-10001", "ks-", "", first + "0", first.substr(0, 34)})
    EXPECT_EQ(110001, history(guessed).value("errno", -1)) << guessed;
  auto accounts = peer.module<AccountModule>("account");
  ASSERT_TRUE(accounts->sessionAccount(first));
  EXPECT_EQ("10001", accounts->sessionAccount(first)->uid);
  // An account a test adds takes "ks-<uid>" as well.
  AccountModule::Account added;
  added.username = "tester";
  added = accounts->addAccount(added);
  EXPECT_EQ(0, history("ks-" + added.uid).value("errno", -1));
}

TEST(PeerTemplate, FillsEachMarkOnceAndLeavesTheRest) {
  const std::map<std::string, std::string> fields = {{"{{a}}", "<{{b}}>"}, {"{{b}}", "B"}, {"{{}}", "e"}};
  struct Case {
    const char* page;
    const char* filled;
  } cases[] = {
      {"", ""},
      {"x{{a}}y", "x&lt;{{b}}&gt;y"},
      {"{{b}}{{a}}{{b}}", "B&lt;{{b}}&gt;B"},
      {"{{{b}}}", "{B}"},
      {"{{c}} {{ {{", "{{c}} {{ {{"},
      {"{{}}{{", "e{{"},
      {"{", "{"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.filled, fillTemplate(c.page, fields)) << c.page;
}

// However many requests come, the peer keeps the latest within its bounds;
// waits and counts of what is still recorded go on working.
TEST(PeerRecord, KeepsTheLatestExchangesWithinItsBounds) {
  Options options;
  options.recordLimit = 20;
  options.recordBytes = 200000;
  Peer peer(options);
  ASSERT_TRUE(peer.start());
  for (int i = 0; i < 60; ++i) fetch(peer.url("KS_API_HOST", "/social/api/2.0/user/info?n=" + std::to_string(i)));
  ASSERT_TRUE(peer.waitFor("KS_API_HOST", "/social/api/2.0/user/info", 20));
  auto kept = peer.exchanges();
  ASSERT_EQ(20u, kept.size());
  EXPECT_EQ("n=40", kept.front().request.query);
  EXPECT_EQ("n=59", kept.back().request.query);

  // Large bodies: the byte bound holds first.
  const std::string body(30000, 'x');
  for (int i = 0; i < 12; ++i) fetch(peer.url("KS_API_HOST", "/social/api/2.0/share"), "content=" + body);
  kept = peer.exchanges();
  size_t bytes = 0;
  for (const auto& e : kept) bytes += fqtest::recordedSize(e.request) + e.host.size() + e.body.size();
  EXPECT_LE(bytes, options.recordBytes);
  EXPECT_LT(kept.size(), 12u);
  EXPECT_EQ("content=" + body, kept.back().request.body);
  peer.clearRecords();
  EXPECT_TRUE(peer.exchanges().empty());
}

TEST(PeerRecord, TestServerKeepsTheLatestRequestsAndCountsThemAll) {
  fqtest::TestServer::Listen listen;
  listen.recordLimit = 5;
  fqtest::TestServer server(listen);
  server.otherwise(Reply::text("ok"));
  for (int i = 0; i < 30; ++i) fetch(server.url("/r?n=" + std::to_string(i)));
  EXPECT_TRUE(server.waitForRequests(30));
  EXPECT_EQ(30u, server.requestCount());
  auto kept = server.requests();
  ASSERT_EQ(5u, kept.size());
  EXPECT_EQ("n=25", kept.front().query);
  EXPECT_EQ("n=29", server.lastRequest("/r").query);
  server.clearRequests();
  EXPECT_EQ(0u, server.requestCount());
}

}  // namespace
}  // namespace fqpeer
