// The transport policy of the URL loading system: https trust, cleartext
// hosts, redirects that leave https or change origin, proxies, answer caps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/console.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/network/cookie_storage.h"
#include "platform/network/url_connection.h"
#include "tests/support/test_server.h"

namespace platform::network {
namespace {

using foundation::ConsoleCapture;
using foundation::RunLoop;
using foundation::Settings;
using fqtest::RecordedRequest;
using fqtest::Reply;
using fqtest::TestServer;

// What a load reported, filled in by the handler in start(). code() gives 0 for a load without
// error, which lets the case tables state success and failure in one column.
struct Result {
  bool done = false;
  std::optional<URLResponse> response;
  std::string body;
  std::optional<URLError> error;
  int code() const { return error ? error->code : 0; }
};

// Starts a load whose completion lands in the returned result (main thread).
std::shared_ptr<Result> start(const URLRequest& request) {
  // The handler holds its own reference, so a completion that arrives after the caller gave up
  // waiting still writes to a live object.
  auto result = std::make_shared<Result>();
  URLConnection::sendAsynchronousRequest_queue_completionHandler(
      request, nullptr,
      [result](std::optional<URLResponse> r, std::optional<Bytes> d, std::optional<URLError> e) {
        result->response = std::move(r);
        if (d) result->body.assign(d->begin(), d->end());
        result->error = std::move(e);
        // Set last, after the fields that waiting code reads once it sees done.
        result->done = true;
      });
  return result;
}

std::shared_ptr<Result> load(const URLRequest& request) {
  auto result = start(request);
  // Turning the main run loop is what lets the completion run. After 10 seconds the expectation
  // fails, yet the result is returned with done still false.
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return result->done; }, 10000));
  return result;
}

std::shared_ptr<Result> load(const std::string& url) { return load(URLRequest(url)); }

// Cookies, setting overrides and environment variables belong to the whole process, so they are
// reset around each test to keep one from steering the next.
class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override { CookieStorage::shared().deleteAllCookies(); }
  void TearDown() override {
    // Undone here instead of in the test that sets them, since TearDown also runs after a failed
    // ASSERT has left the test body early.
    for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
      ::unsetenv(name);
    Settings::clearOverrides();
    CookieStorage::shared().deleteAllCookies();
    RunLoop::main().runUntilIdle();
  }
  static void trustTestCA() { Settings::override("FQ_HTTP_CA_FILE", TestServer::testCAFile()); }
};

TEST_F(TransportTest, HTTPSTrustsTheSystemAndTheConfiguredCAOnly) {
  TestServer tls(TestServer::withTestCertificate());
  ASSERT_TRUE(tls.listening()) << tls.error();
  tls.on("/hello", Reply::text("over tls"));
  TestServer selfSigned(TestServer::Scheme::HTTPS);
  selfSigned.on("/hello", Reply::text("unknown CA"));
  TestServer::Listen other = TestServer::withTestCertificate("127.0.0.2");
  TestServer tls2(other);
  ASSERT_TRUE(tls2.listening()) << tls2.error();
  tls2.on("/hello", Reply::text("second address"));
  struct Case {
    std::string caFile;
    std::string url;
    int code;
    std::string body;
  };
  const std::string ca = TestServer::testCAFile();
  // The first and fourth cases load the same URL, with the CA and then without: a connection kept
  // from the trusted load must not answer the later one. A CA file that cannot be found counts as
  // no extra trust, so that load fails too.
  const Case cases[] = {
      {ca, tls.url("/hello"), 0, "over tls"},
      {ca, "https://localhost:" + std::to_string(tls.port()) + "/hello", 0, "over tls"},
      {ca, tls2.url("/hello"), 0, "second address"},
      {"", tls.url("/hello"), URLErrorServerCertificateUntrusted, ""},
      {ca, selfSigned.url("/hello"), URLErrorServerCertificateUntrusted, ""},
      {"/nonexistent/ca.pem", tls.url("/hello"), URLErrorServerCertificateUntrusted, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caFile + " " + c.url);
    Settings::override("FQ_HTTP_CA_FILE", c.caFile);
    auto r = load(c.url);
    EXPECT_EQ(r->code(), c.code) << (r->error ? r->error->detail : "");
    EXPECT_EQ(r->body, c.body);
  }
  // The refusal comes during the handshake, before any request reaches the server.
  EXPECT_EQ(selfSigned.requestCount(), 0u);
}

TEST_F(TransportTest, PlainHTTPOnlyToLoopbackAndListedHostsThroughTheNamedProxy) {
  TestServer server;
  server.on("/x", Reply::text("direct"));
  // A proxy answers every absolute-form request itself.
  TestServer proxy;
  // Echoing the target shows the form the request line took: a proxy gets the absolute URL, not
  // just /x.
  proxy.otherwise([](const RecordedRequest& r) { return Reply::text("proxied " + r.target); });
  struct Case {
    std::string cleartextHosts;
    std::string url;
    int code;
    std::string body;
  };
  // The list is split at commas, trimmed and compared without case: " other.invalid ,
  // FQ-Remote.invalid" admits fq-remote.invalid, while "other.invalid" alone does not.
  const Case cases[] = {
      {"", "http://fq-remote.invalid/x", URLErrorAppTransportSecurityRequiresSecureConnection, ""},
      {"other.invalid", "http://fq-remote.invalid/x",
       URLErrorAppTransportSecurityRequiresSecureConnection, ""},
      {" other.invalid , FQ-Remote.invalid", "http://fq-remote.invalid/x", 0,
       "proxied http://fq-remote.invalid/x"},
      {"", server.url("/x"), 0, "direct"},  // loopback bypasses the proxy
      {"", "http://localhost:" + std::to_string(server.port()) + "/x", 0, "direct"},
  };
  Settings::override("FQ_HTTP_PROXY", proxy.baseURL());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cleartextHosts + " " + c.url);
    Settings::override("FQ_CLEARTEXT_HOSTS", c.cleartextHosts);
    ConsoleCapture console;
    // Cleared for each case so that the count checked below belongs to this load alone.
    proxy.clearRequests();
    auto r = load(c.url);
    EXPECT_EQ(r->code(), c.code);
    EXPECT_EQ(r->body, c.body);
    bool refused = c.code == URLErrorAppTransportSecurityRequiresSecureConnection;
    EXPECT_EQ(console.contains("plain http to fq-remote.invalid refused"), refused);
    if (refused) {
      EXPECT_EQ(proxy.requestCount(), 0u);  // refused before any connection
    }
  }
  // A redirect to a host that is not allowed is refused the same way.
  Settings::override("FQ_CLEARTEXT_HOSTS", "");
  // The first hop goes to loopback and is allowed, so the refusal has to come from checking the
  // redirect target as well.
  server.on("/away", Reply::redirect(302, "http://fq-remote.invalid/x"));
  proxy.clearRequests();
  EXPECT_EQ(load(server.url("/away"))->code(), URLErrorAppTransportSecurityRequiresSecureConnection);
  EXPECT_EQ(proxy.requestCount(), 0u);
}

TEST_F(TransportTest, ProxyVariablesOfTheEnvironmentAreIgnored) {
  TestServer trap;
  trap.otherwise(Reply::text("trapped"));
  TestServer server;
  server.on("/x", Reply::text("direct"));
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
    ::setenv(name, trap.baseURL().c_str(), 1);
  // Listing the host gets the http load past the cleartext check, so its failure is that of name
  // lookup and not of policy.
  Settings::override("FQ_CLEARTEXT_HOSTS", "fq-remote.invalid");
  auto direct = load(server.url("/x"));
  EXPECT_EQ(direct->body, "direct");
  // Names the proxy would have resolved are looked up here and do not exist.
  EXPECT_EQ(load("http://fq-remote.invalid/x?token=1")->code(), URLErrorCannotFindHost);
  EXPECT_EQ(load("https://fq-remote.invalid/x?token=1")->code(), URLErrorCannotFindHost);
  // Connections are counted, not requests, so even an https tunnel attempt to the trap would show.
  EXPECT_EQ(trap.connectionCount(), 0);
}

TEST_F(TransportTest, RedirectThatLeavesHTTPSFailsAndSendsNothingInClear) {
  trustTestCA();
  TestServer tls(TestServer::withTestCertificate());
  TestServer clear;
  clear.otherwise(Reply::text("clear"));
  tls.on("/307", Reply::redirect(307, clear.url("/landing")));
  tls.on("/302", Reply::redirect(302, clear.url("/landing")));
  // 307 would repeat the POST with its body and 302 would turn it into a GET; both must stop at
  // the redirect.
  for (const char* path : {"/307", "/302"}) {
    SCOPED_TRACE(path);
    ConsoleCapture console;
    URLRequest req(tls.url(path));
    req.setHTTPMethod("POST");
    req.setHTTPBody(std::string_view("password=secret"));
    req.setValue_forHTTPHeaderField("t0ken", "X-Auth-Token");
    auto r = load(req);
    EXPECT_EQ(r->code(), URLErrorAppTransportSecurityRequiresSecureConnection);
    EXPECT_TRUE(console.contains("redirect from https to http refused"));
  }
  EXPECT_EQ(tls.requestCount(), 2u);
  // Zero connections, not just zero requests: the cleartext server is never even contacted.
  EXPECT_EQ(clear.connectionCount(), 0);
}

TEST_F(TransportTest, CrossOriginRedirectKeepsBodyOnlyToHTTPSAndNeverCallerHeaders) {
  trustTestCA();
  TestServer tlsA(TestServer::withTestCertificate("127.0.0.1"));
  TestServer tlsB(TestServer::withTestCertificate("127.0.0.2"));
  TestServer clearA, clearB;
  // Answers with method and body as they arrived, so "GET:" means the redirect dropped both the
  // POST and its body.
  auto echo = [](const RecordedRequest& r) { return Reply::text(r.method + ":" + r.body); };
  for (TestServer* s : {&tlsA, &tlsB, &clearA, &clearB}) s->on("/landing", echo);
  tlsA.on("/307", Reply::redirect(307, tlsB.url("/landing")));
  tlsA.on("/308", Reply::redirect(308, tlsB.url("/landing")));
  tlsA.on("/same", Reply::redirect(307, "/landing"));
  clearA.on("/307", Reply::redirect(307, clearB.url("/landing")));
  clearA.on("/to-https", Reply::redirect(308, tlsB.url("/landing")));
  struct Case {
    std::string url;
    TestServer* landing;
    std::string answer;
    bool callerHeaders;
  };
  // 307 and 308 keep the POST and its body towards an https target, even from a cleartext start.
  // Between two cleartext origins the load goes on as a GET without body. The two credential
  // headers checked below survive only the relative redirect, which stays on its own origin.
  const Case cases[] = {
      {tlsA.url("/307"), &tlsB, "POST:password=secret", false},
      {tlsA.url("/308"), &tlsB, "POST:password=secret", false},
      {tlsA.url("/same"), &tlsA, "POST:password=secret", true},
      {clearA.url("/307"), &clearB, "GET:", false},
      {clearA.url("/to-https"), &tlsB, "POST:password=secret", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    URLRequest req(c.url);
    req.setHTTPMethod("POST");
    req.setHTTPBody(std::string_view("password=secret"));
    req.setValue_forHTTPHeaderField("t0ken", "X-Auth-Token");
    req.setValue_forHTTPHeaderField("Basic dTpw", "Authorization");
    req.setValue_forHTTPHeaderField("text/plain", "Content-Type");
    auto r = load(req);
    ASSERT_FALSE(r->error) << r->error->detail;
    EXPECT_EQ(r->body, c.answer);
    RecordedRequest got = c.landing->lastRequest("/landing");
    EXPECT_EQ(got.hasHeader("X-Auth-Token"), c.callerHeaders);
    EXPECT_EQ(got.hasHeader("Authorization"), c.callerHeaders);
    // The type goes with a body that goes along.
    EXPECT_EQ(got.header("Content-Type"), got.body.empty() ? "" : "text/plain");
  }
}

TEST_F(TransportTest, AnswersOverTheCapFailAsSentOrDecodedWhileOthersLoad) {
  Settings::override("FQ_HTTP_MAX_ANSWER_BYTES", int64_t{1000});
  TestServer server;
  // With a cap of 1000, an answer of exactly 1000 bytes passes and 1001 fails. A chunked answer
  // announces no length, so its excess shows only as bytes arrive. The 200000 equal characters of
  // /bomb shrink far below the cap on the wire, so only counting decoded bytes catches them. The
  // 5000 byte redirect body counts although its target /at fits.
  server.on("/at", Reply::text(std::string(1000, 'a')));
  server.on("/gzip-at", Reply::text(std::string(1000, 'z')).withGzip());
  server.on("/over", Reply::text(std::string(1001, 'o')));
  server.on("/chunked", Reply::text(std::string(5000, 'c')).withChunked(100));
  server.on("/bomb", Reply::text(std::string(200000, '0')).withGzip());
  server.on("/redirect-body", Reply::text(std::string(5000, 'r'), 302).header("Location", "/at"));
  struct Case {
    const char* path;
    int code;
  };
  const Case cases[] = {
      {"/at", 0}, {"/gzip-at", 0},
      {"/over", URLErrorDataLengthExceedsMaximum},
      {"/chunked", URLErrorDataLengthExceedsMaximum},
      {"/bomb", URLErrorDataLengthExceedsMaximum},
      {"/redirect-body", URLErrorDataLengthExceedsMaximum},
  };
  // All at once: each load keeps its own count on the network thread.
  std::vector<std::shared_ptr<Result>> results;
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) results.push_back(start(URLRequest(server.url(c.path))));
  ASSERT_TRUE(RunLoop::main().runUntil([&] {
    for (auto& r : results)
      if (!r->done) return false;
    return true;
  }));
  // Results follow the order of the starts, six cases per round, so index 8 belongs to case 2,
  // /over.
  for (size_t i = 0; i < results.size(); ++i) {
    const Case& c = cases[i % std::size(cases)];
    SCOPED_TRACE(c.path);
    EXPECT_EQ(results[i]->code(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(results[i]->body.size(), 1000u);
    }
  }
  // A HEAD answer's length describes a body that is not sent.
  URLRequest head(server.url("/over"));
  head.setHTTPMethod("HEAD");
  auto headResult = load(head);
  ASSERT_EQ(headResult->code(), 0);
  // 1001 is over the cap still in force, yet the load succeeds because no body is counted.
  EXPECT_EQ(headResult->response->expectedContentLength, 1001);
  // The bundle's default (64 MiB) takes a large answer.
  Settings::removeOverride("FQ_HTTP_MAX_ANSWER_BYTES");
  // The same answer that failed above now arrives whole, decoded to 200000 bytes.
  EXPECT_EQ(load(server.url("/bomb"))->body.size(), 200000u);
}

TEST_F(TransportTest, SecureCookiesTravelOverHTTPSOnlyAndPlainHTTPCannotReplaceThem) {
  trustTestCA();
  TestServer tls(TestServer::withTestCertificate());
  TestServer clear;
  tls.on("/signin", Reply::text("in").setCookie("sid=good; Secure; Path=/"));
  tls.on("/me", [](const RecordedRequest& r) { return Reply::text(r.header("Cookie")); });
  clear.on("/me", [](const RecordedRequest& r) { return Reply::text(r.header("Cookie")); });
  // Both cookies have to be refused: the first would replace a Secure cookie of the same name, the
  // second asks for Secure over plain http. Cookies are not kept apart by port, so two servers on
  // one host share them.
  clear.on("/evil", Reply::text("x").setCookie("sid=evil; Path=/").setCookie("flag=1; Secure"));
  ASSERT_FALSE(load(tls.url("/signin"))->error);
  EXPECT_EQ(load(tls.url("/me"))->body, "sid=good");
  EXPECT_EQ(load(clear.url("/me"))->body, "");
  ASSERT_FALSE(load(clear.url("/evil"))->error);
  // A stored flag cookie would show here and not on the cleartext server, to which a Secure cookie
  // is not sent anyway.
  EXPECT_EQ(load(tls.url("/me"))->body, "sid=good");
  EXPECT_EQ(load(clear.url("/me"))->body, "");
}

}  // namespace
}  // namespace platform::network
