// The run's own network: inside the loopback-only namespace that ./test and
// CI give the tests, a connection off loopback fails at once (no route) and
// a name does not resolve, without waiting; each failure leaves a console
// line naming the address. Outside such a namespace the test is skipped and
// says why: it never tries an address off loopback there.
#include <gtest/gtest.h>

#include <netdb.h>

#include <chrono>
#include <string>

#include "platform/foundation/console.h"
#include "platform/network/url_connection.h"
#include "tests/support/loopback_only.h"

namespace {

using platform::foundation::ConsoleCapture;
using namespace platform::network;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class NetworkIsolation : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string besides = fqtest::networkBesidesLoopback();
    if (!besides.empty())
      GTEST_SKIP() << "not isolated (" << besides
                   << "): run inside a loopback-only network namespace, as ./test does";
  }
};

TEST_F(NetworkIsolation, AConnectionOffLoopbackFailsAtOnce) {
  ConsoleCapture console;
  URLRequest request("https://128.0.0.1:9/isolation");
  request.setTimeoutInterval(20);
  URLResponse response;
  URLError error;
  const auto start = std::chrono::steady_clock::now();
  auto body = URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
  const double took = secondsSince(start);
  EXPECT_FALSE(body);
  EXPECT_EQ(error.code, URLErrorCannotConnectToHost) << error.detail;
  EXPECT_LT(took, 3.0) << "the connection waited instead of failing at once";
  EXPECT_TRUE(console.contains("network: connection to 128.0.0.1 port 9 (address 128.0.0.1) failed"));
}

TEST_F(NetworkIsolation, ANameDoesNotResolveAndNothingWaits) {
  const char* name = "fernquill-isolation-check.example";
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  auto start = std::chrono::steady_clock::now();
  const int rc = getaddrinfo(name, "443", &hints, &found);
  EXPECT_NE(rc, 0);
  if (found) freeaddrinfo(found);
  EXPECT_LT(secondsSince(start), 3.0) << "the name look-up waited";

  ConsoleCapture console;
  URLRequest request(std::string("https://") + name + "/x");
  request.setTimeoutInterval(20);
  URLError error;
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(URLConnection::sendSynchronousRequest_returningResponse_error(request, nullptr, &error));
  EXPECT_EQ(error.code, URLErrorCannotFindHost) << error.detail;
  EXPECT_LT(secondsSince(start), 3.0) << "the name look-up waited";
  EXPECT_TRUE(console.contains(std::string("network: name look-up of ") + name + " failed"));
}

}  // namespace
