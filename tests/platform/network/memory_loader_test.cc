// The memory loader that stands in for the wire in fuzz targets and seeded
// loops: which loads it takes, what they get, redirects off loopback, and
// the loads it leaves to the wire.
#include <gtest/gtest.h>

#include <string>

#include "platform/network/memory_loader.h"
#include "platform/network/url_connection.h"
#include "tests/support/memory_network.h"
#include "tests/support/test_server.h"

namespace {

using namespace platform::network;
using fqtest::Reply;
using fqtest::TestServer;

// Everything one load gave back. The body is empty when the load failed, and then the error tells
// why.
struct Loaded {
  std::optional<Bytes> body;
  URLResponse response;
  URLError error;
};

// The limit of 5 s keeps a load that wrongly reaches for the wire from holding up the run.
Loaded load(const std::string& url) {
  Loaded out;
  URLRequest request(url);
  request.setTimeoutInterval(5);
  out.body = URLConnection::sendSynchronousRequest_returningResponse_error(request, &out.response, &out.error);
  return out;
}

TEST(MemoryLoader, TakesLoadsOffLoopbackAndLeavesTheRestToTheWire) {
  TestServer server;
  server.on("/here", Reply::text("from the server"));
  server.on("/away", Reply::redirect(302, "https://128.0.0.1:9/p.png"));
  // The loader is in place for as long as this object lives, here until the end of the test, so
  // every load below passes it first.
  fqtest::MemoryNetwork network;
  struct Case {
    std::string url;
    bool taken;
    // The last row starts at the server and is redirected away, so the loader records the target
    // of the redirect and not the URL asked for.
    std::string recorded;  // what the loader saw ("" none)
  } cases[] = {
      {"https://128.0.0.1:9/p.png", true, "https://128.0.0.1:9/p.png"},
      {"https://pictures.example/a/b.jpg?x=1", true, "https://pictures.example/a/b.jpg?x=1"},
      {"http://167.0.0.1:9/", true, "http://167.0.0.1:9/"},  // before the transport policy
      {"https://[2001:db8::1]/x", true, "https://[2001:db8::1]/x"},
      {server.url("/here"), false, ""},
      {server.url("/away"), true, "https://128.0.0.1:9/p.png"},  // the redirect's hop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Clearing before each load lets the comparison below demand exactly one entry, or none, for
    // this row alone.
    network.loader().clearRecorded();
    Loaded l = load(c.url);
    ASSERT_TRUE(l.body) << l.error.code << " " << l.error.detail;
    EXPECT_EQ(l.response.statusCode, 200);
    if (c.taken) {
      EXPECT_EQ(*l.body, MemoryLoader::picture());
      EXPECT_EQ(l.response.MIMEType(), "image/png");
      EXPECT_EQ(network.loader().recorded(), std::vector<std::string>{c.recorded});
    } else {
      EXPECT_EQ(std::string(l.body->begin(), l.body->end()), "from the server");
      EXPECT_TRUE(network.loader().recorded().empty());
    }
  }
  EXPECT_EQ(server.requestCount(), 2u);  // /here and /away; never the hop off loopback
}

TEST(MemoryLoader, EverythingAnswersAndErrorsAndSockets) {
  TestServer server;
  server.on("/here", Reply::text("from the server"));
  {
    // In this mode loopback is taken as well: the server has a page ready, yet its request count
    // stays at 0.
    fqtest::MemoryNetwork network(/*everything=*/true);
    Loaded l = load(server.url("/here"));
    ASSERT_TRUE(l.body);
    EXPECT_EQ(*l.body, MemoryLoader::picture());
    EXPECT_EQ(server.requestCount(), 0u);
    // A responder of its own: an error instead of an answer.
    network.loader().setResponder([](const URLRequest&, const std::string&) {
      MemoryLoader::Answer a;
      a.errorCode = URLErrorCannotConnectToHost;
      return a;
    });
    l = load("https://128.0.0.1:9/x");
    EXPECT_FALSE(l.body);
    EXPECT_EQ(l.error.code, URLErrorCannotConnectToHost);
    // The same holds for bare sockets: with everything taken, even a loopback connection is turned
    // down.
    EXPECT_FALSE(MemoryLoader::admitsConnection("127.0.0.1", 80));
  }
  {
    fqtest::MemoryNetwork network;
    EXPECT_TRUE(MemoryLoader::admitsConnection("127.0.0.1", 80));
    EXPECT_TRUE(MemoryLoader::admitsConnection("localhost", 80));
    EXPECT_TRUE(MemoryLoader::admitsConnection("::1", 80));
    EXPECT_FALSE(MemoryLoader::admitsConnection("128.0.0.1", 9));
    EXPECT_FALSE(MemoryLoader::admitsConnection("maps.example", 443));
    // Only the refused connections are recorded, as host and port; the three admitted loopback
    // ones leave no entry.
    EXPECT_EQ(network.loader().recorded(), (std::vector<std::string>{"128.0.0.1:9", "maps.example:443"}));
  }
  // Uninstalled: the wire again.
  EXPECT_FALSE(MemoryLoader::isInstalled());
  // With the loader gone nothing is held back, so the address refused a moment ago is admitted,
  // and the page comes from the server again.
  EXPECT_TRUE(MemoryLoader::admitsConnection("128.0.0.1", 9));
  Loaded l = load(server.url("/here"));
  ASSERT_TRUE(l.body);
  EXPECT_EQ(std::string(l.body->begin(), l.body->end()), "from the server");
}

TEST(MemoryLoader, LoopbackNames) {
  for (const char* host : {"127.0.0.1", "127.255.0.9", "localhost", "LocalHost", "::1", "[::1]"})
    EXPECT_TRUE(isLoopbackHostName(host)) << host;
  // 126 and 128 are the neighbours of the block, while 1270.0.0.1 and localhost.example would pass
  // a mere prefix comparison. The unspecified addresses and the IPv4-mapped form are not taken as
  // loopback either.
  for (const char* host : {"128.0.0.1", "126.0.0.1", "localhost.example", "0.0.0.0", "::", "::ffff:127.0.0.1", "",
                           "1270.0.0.1", "example"})
    EXPECT_FALSE(isLoopbackHostName(host)) << host;
}

}  // namespace
