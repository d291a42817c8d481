// Seeded mutation loops over the response parser and the gzip decoder (a
// bounded time each); AddressSanitizer catches what they break.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "map/engine/dev/inc/vi/vos/VMem.h"
#include "map/engine/dev/src/vi/com/http/VHttpRequestBase.h"
#include "map/engine/dev/src/vi/com/http/VHttpResponse.h"
#include "map/engine/dev/src/vi/com/util/gzip/GZipHelper.h"
#include "tests/support/test_server.h"
#include "tests/support/seeded_mutation.h"

using namespace _kestu_vi;

namespace {

// Damaged answers: bytes changed, line ends inserted, stretches repeated.
using M = fqtest::Mutation;
const M kEdits(M::kReplaceAny | M::kInsert | M::kErase | M::kText | M::kRepeat, 8, 4, {}, 15, "\r\n");

}  // namespace

TEST(VHttpFuzz, ResponseParserSurvivesMutatedAnswers) {
  const std::vector<std::string> seeds = {
      "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Range: bytes 0-4/10\r\n\r\nhello",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;e=1\r\nabc\r\n0\r\nX-T: 1\r\n\r\n",
      "HTTP/1.1 302\r\nLocation:/x\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\nrest-of-stream",
  };
  // The fixed seed makes each run draw the same inputs in the same order, so a failing input comes
  // up again. The loop is bounded by time, so how far a run gets may differ.
  std::mt19937 rng(20261221);
  CVHttpResponse r;
  unsigned char out[512];
  int complete = 0;
  fqtest::ForAWhile(2000, 64, [&] {
    std::string input = fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits);
    // One response object serves all rounds. A round can stop in the middle of a header or chunk,
    // and Reset has to clear that state and any error before the next input.
    r.Reset();
    size_t at = 0;
    while (at < input.size()) {
      // Pieces of 1 to 64 bytes, clipped to what is left, split status lines, headers and chunk
      // sizes at changing places.
      size_t n = 1 + rng() % 64;
      if (n > input.size() - at) n = input.size() - at;
      int res = r.Feed(reinterpret_cast<const unsigned char*>(input.data() + at), static_cast<int>(n));
      at += n;
      ASSERT_TRUE(res == 0 || res == -5 || res == -1) << res;
      if (res < 0) break;
      // Draining after each piece keeps the buffer low, so the count checked next must be zero or
      // more just after the reads that lower it.
      while (r.ReadBody(out, sizeof out) > 0) {
      }
      ASSERT_GE(r.GetAvailable(), 0);
    }
    complete += r.IsComplete();
  });
  // Without this the loop would also pass if the parser turned down every input.
  EXPECT_GT(complete, 0);
}

TEST(VHttpFuzz, GzipDecoderSurvivesMutatedStreams) {
  const std::vector<std::string> seeds = {fqtest::gzipBytes("hello hello hello"),
                                          fqtest::gzipBytes(std::string(3000, 'a') + "tail"),
                                          fqtest::gzipBytes("a") + fqtest::gzipBytes("b")};
  std::mt19937 rng(4242);
  int decoded = 0;
  fqtest::ForAWhile(2000, 64, [&] {
    std::string input = fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits);
    unsigned char* out = nullptr;
    unsigned len = 0;
    int ok = GZipDecompressLimited(reinterpret_cast<const unsigned char*>(input.data()),
                                   static_cast<unsigned>(input.size()), &out, &len, 1u << 20);
    if (ok) {
      ASSERT_NE(out, nullptr);
      // Reads one byte past the decoded length: the buffer must hold len + 1 bytes and end in a
      // zero.
      ASSERT_EQ(out[len], 0);
      ++decoded;
    } else {
      ASSERT_EQ(out, nullptr);
    }
    CVMem::Deallocate(out);
  });
  EXPECT_GT(decoded, 0);
}

// URLs and redirect targets come from outside (a Location header): whatever
// parses is a host of host characters, a real port and a path that cannot
// split the request line.
TEST(VHttpFuzz, UrlParserAndRedirectsSurviveMutatedUrls) {
  const std::vector<std::string> seeds = {
      "http://u:p@host.example:8080/a/b?c=d#f", "https://h/x", "//h/y", "/rel?q", "h:80/p", "HTTP://[::1]:1/",
      "javascript:alert(1)", "http://a@b@c/", "?only",
  };
  std::mt19937 rng(1226);
  int parsed = 0, followed = 0;
  fqtest::ForAWhile(1000, 64, [&] {
    std::string url = fqtest::Mutate(seeds[rng() % seeds.size()], rng, kEdits);
    VHttpUrl u;
    if (VHttpParseUrl(url, &u)) {
      ++parsed;
      ASSERT_FALSE(u.host.empty()) << url;
      // Brackets are in the set, so the seed with [::1] may not parse with its host kept as
      // written. A colon here would mean that the port was not split off.
      ASSERT_EQ(u.host.find_first_of("@:/?#[] \r\n"), std::string::npos) << url;
      ASSERT_TRUE(u.port >= 1 && u.port <= 65535) << url;
      ASSERT_EQ(u.path[0], '/') << url;
      for (unsigned char c : u.path) ASSERT_TRUE(c > 0x20 && c < 0x7F) << url;
    }
    // Only the first two seeds, one http and one https, serve as base, and unmutated, because the
    // base must parse below. Keep them first in the list.
    std::string base = seeds[rng() % 2], target;
    if (VHttpResolveRedirect(base, url, &target)) {
      ++followed;
      VHttpUrl from, to;
      ASSERT_TRUE(VHttpParseUrl(base, &from));
      ASSERT_TRUE(VHttpParseUrl(target, &to)) << target;
      // From https the target must be https too; from http either scheme will do.
      ASSERT_TRUE(to.secure || !from.secure) << base << " " << url;
    }
  });
  EXPECT_GT(parsed, 0);
  EXPECT_GT(followed, 0);
}
