// The loopback test server itself, driven by plain libcurl.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/support/test_server.h"

namespace fqtest {
namespace {

// Outcome of one fetch(). status stays 0 when no HTTP answer came, as after a failed TLS
// handshake, so failures are read from rc; head holds the header lines as received, line ends
// included.
struct Answer {
  long status = 0;
  std::string head;
  std::string body;
  CURLcode rc = CURLE_OK;
};

// libcurl may deliver one answer in many pieces, so each is appended. Any return value other than
// s * n would make libcurl abort the transfer with a write error.
size_t append(char* d, size_t s, size_t n, void* p) {
  static_cast<std::string*>(p)->append(d, s * n);
  return s * n;
}

// Runs one blocking request with a fresh handle, so no connection carries over between calls. With
// an empty caPem libcurl keeps its default trust, which is how the tests provoke a verification
// failure.
Answer fetch(const std::string& url, const std::vector<std::string>& headers = {},
             const std::string* body = nullptr, const std::string& caPem = "") {
  Answer a;
  CURL* e = curl_easy_init();
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, append);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &a.head);
  curl_easy_setopt(e, CURLOPT_TIMEOUT, 10L);
  if (body) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, body->data());
    // The explicit size lets a body hold zero bytes. libcurl keeps only the pointer from
    // CURLOPT_POSTFIELDS, so the body has to live until the transfer ends.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  curl_blob blob{const_cast<char*>(caPem.data()), caPem.size(), CURL_BLOB_COPY};
  if (!caPem.empty()) curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &blob);
  a.rc = curl_easy_perform(e);
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &a.status);
  curl_easy_cleanup(e);
  curl_slist_free_all(list);
  return a;
}

TEST(TestServerTest, RecordsRequestsAndAnswersScripts) {
  TestServer server;
  server.on("/files/*", [](const RecordedRequest& r) { return Reply::text("file " + r.path); });
  // The exact path has to win over the pattern registered before it: /files/special answers 201,
  // not 200.
  server.on("/files/special", Reply::json("{}", 201));
  std::string body(5000, 'b');  // big enough for curl to ask "Expect: 100-continue"
  Answer a = fetch(server.url("/files/x/y?q=%E4%BD%A0+1"), {"X-One: 1", "Transfer-Encoding: chunked"},
                   &body);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "file /files/x/y");
  EXPECT_EQ(fetch(server.url("/files/special")).status, 201);
  EXPECT_EQ(fetch(server.url("/nothing")).status, 404);
  ASSERT_TRUE(server.waitForRequests(3));
  auto first = server.requests()[0];
  EXPECT_EQ(first.method, "POST");
  EXPECT_EQ(first.path, "/files/x/y");
  // The percent escapes decode to one character and the plus sign to a space, while raw, checked
  // below, keeps the target as it was sent.
  EXPECT_EQ(first.queryParam("q"), "你 1");
  EXPECT_EQ(first.header("x-one"), "1");
  // The body went out chunked, so equality here means the server joined the chunks and dropped
  // their framing.
  EXPECT_EQ(first.body, body);
  EXPECT_EQ(first.raw.rfind("POST /files/x/y?q=%E4%BD%A0+1 HTTP/1.1\r\n", 0), 0u);
}

TEST(TestServerTest, RangesGzipAndCookies) {
  TestServer server;
  server.on("/data", Reply::bytes("0123456789").withRanges());
  server.on("/gz", Reply::text("hello hello hello").withGzip().setCookie("a=1").setCookie("b=2"));
  struct Case {
    const char* range;
    long status;
    const char* body;
    const char* contentRange;
  };
  // The resource has 10 bytes, so its last index is 9: -2 means the final two (8-9), an end of 100
  // is cut to 9, and a start of 10 lies past the end and gives 416.
  const Case cases[] = {
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    Answer a = fetch(server.url("/data"), {std::string("Range: ") + c.range});
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_NE(a.head.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos);
  }
  Answer gz = fetch(server.url("/gz"));
  // fetch() asks for no decoding, so libcurl hands over the compressed bytes as sent.
  EXPECT_EQ(gz.body, gzipBytes("hello hello hello"));
  EXPECT_NE(gz.head.find("Content-Encoding: gzip\r\n"), std::string::npos);
  EXPECT_NE(gz.head.find("Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n"), std::string::npos);
}

TEST(TestServerTest, HTTPSServesClientsThatTrustItsCertificate) {
  TestServer server(TestServer::Scheme::HTTPS);
  server.on("/s", Reply::text("secure"));
  EXPECT_EQ(server.baseURL().rfind("https://127.0.0.1:", 0), 0u);
  Answer trusted = fetch(server.url("/s"), {}, nullptr, server.certificatePEM());
  EXPECT_EQ(trusted.rc, CURLE_OK);
  EXPECT_EQ(trusted.body, "secure");
  Answer untrusted = fetch(server.url("/s"));
  EXPECT_EQ(untrusted.rc, CURLE_PEER_FAILED_VERIFICATION);
}

TEST(TestServerTest, HTTPAndHTTPSShareOnePort) {
  TestServer server(TestServer::Scheme::HTTPAndHTTPS);
  server.on("/s", Reply::text("both"));
  ASSERT_EQ(server.baseURL().rfind("http://127.0.0.1:", 0), 0u);
  const std::string secure = "https://127.0.0.1:" + std::to_string(server.port()) + "/s";
  Answer overTLS = fetch(secure, {}, nullptr, server.certificatePEM());
  EXPECT_EQ(overTLS.rc, CURLE_OK);
  EXPECT_EQ(overTLS.body, "both");
  Answer plain = fetch(server.url("/s"));
  EXPECT_EQ(plain.rc, CURLE_OK);
  EXPECT_EQ(plain.body, "both");
  // This handshake is refused before any request is sent, so only the two earlier loads are
  // recorded: TLS first, then plain.
  EXPECT_EQ(fetch(secure).rc, CURLE_PEER_FAILED_VERIFICATION);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].tls);
  EXPECT_FALSE(seen[1].tls);
}

// A client that hangs up in the middle of a long answer over TLS: the
// server's writes fail (EPIPE, no SIGPIPE at its default action) and it
// serves the next client.
TEST(TestServerTest, AClientClosingMidAnswerLeavesTheServerServing) {
  std::signal(SIGPIPE, SIG_DFL);
  TestServer server(TestServer::Scheme::HTTPS);
  // 8 << 20 is 8388608 bytes against one read of at most 4096, so the server is still writing when
  // the client goes.
  server.on("/big", Reply::bytes(std::string(8 << 20, 'b')));
  server.on("/s", Reply::text("still here"));
  for (int round = 0; round < 3; ++round) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(server.port()));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa));
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    ASSERT_EQ(1, SSL_connect(ssl));
    const std::string get = "GET /big HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(static_cast<int>(get.size()), SSL_write(ssl, get.data(), static_cast<int>(get.size())));
    char chunk[4096];
    ASSERT_GT(SSL_read(ssl, chunk, sizeof chunk), 0);
    // Gone with most of the answer unread (a reset when round is odd).
    if (round % 2) {
      // Lingering for zero seconds makes close() discard unsent data and send a reset instead of
      // an orderly end.
      linger reset{1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    // SSL_free leaves a socket given through SSL_set_fd open, hence the separate close; without
    // SSL_shutdown no close_notify is sent.
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  }
  Answer after = fetch(server.url("/s"), {}, nullptr, server.certificatePEM());
  EXPECT_EQ(after.rc, CURLE_OK);
  EXPECT_EQ(after.body, "still here");
}

TEST(TestServerTest, StopsPromptlyWithDelaysPending) {
  auto server = std::make_unique<TestServer>();
  server->on("/slow", Reply::text("x").withDelay(10000));
  // The URL is copied into the thread's closure, so the client never touches the server object
  // being destroyed.
  std::thread client([url = server->url("/slow")] { fetch(url); });
  ASSERT_TRUE(server->waitForRequests(1));
  auto start = std::chrono::steady_clock::now();
  // The request has arrived and its answer is 10 seconds off, so a destructor that waited for the
  // delay would break the 2 second limit.
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  client.join();
}

}  // namespace
}  // namespace fqtest
