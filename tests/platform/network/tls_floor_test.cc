// Runs under a system TLS policy that allows TLS 1.0 and 1.1 (legacy_tls.cnf
// through OPENSSL_CONF): the URL loading system still speaks TLS 1.2 at least.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/network/url_connection.h"
#include "tests/support/test_server.h"

namespace platform::network {
namespace {

using foundation::RunLoop;
using foundation::Settings;
using fqtest::Reply;
using fqtest::TestServer;

// A plain libcurl load that follows the system policy (no floor of its own).
CURLcode loadWithSystemPolicy(const std::string& url) {
  CURL* e = curl_easy_init();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_CAINFO, TestServer::testCAFile().c_str());
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, +[](char*, size_t s, size_t n, void*) { return s * n; });
  CURLcode rc = curl_easy_perform(e);
  curl_easy_cleanup(e);
  return rc;
}

int loadCode(const std::string& url) {
  bool done = false;
  int code = 0;
  URLConnection::sendAsynchronousRequest_queue_completionHandler(
      URLRequest(url), nullptr,
      [&](std::optional<URLResponse>, std::optional<Bytes>, std::optional<URLError> e) {
        code = e ? e->code : 0;
        done = true;
      });
  EXPECT_TRUE(RunLoop::main().runUntil([&] { return done; }));
  return code;
}

TEST(TLSFloorTest, ServersOfferingOnlyTLS11AreRefusedWhateverTheSystemAllows) {
  Settings::override("FQ_HTTP_CA_FILE", TestServer::testCAFile());
  TestServer::Listen old = TestServer::withTestCertificate();
  old.maxTLSVersion = TLS1_1_VERSION;
  TestServer legacy(old);
  ASSERT_TRUE(legacy.listening()) << legacy.error();
  legacy.on("/x", Reply::text("old"));
  TestServer::Listen v12 = TestServer::withTestCertificate();
  v12.maxTLSVersion = TLS1_2_VERSION;
  TestServer current(v12);
  current.on("/x", Reply::text("current"));
  // The system policy of this process accepts the old server...
  ASSERT_EQ(loadWithSystemPolicy(legacy.url("/x")), CURLE_OK);
  // ...the URL loading system does not.
  EXPECT_EQ(loadCode(legacy.url("/x")), URLErrorSecureConnectionFailed);
  EXPECT_EQ(loadCode(current.url("/x")), 0);
  EXPECT_EQ(legacy.requestCount(), 1u);  // the plain libcurl load only
  Settings::clearOverrides();
}

}  // namespace
}  // namespace platform::network
