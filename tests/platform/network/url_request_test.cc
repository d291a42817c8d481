#include <gtest/gtest.h>

#include "platform/network/url.h"
#include "platform/network/url_request.h"

namespace platform::network {
namespace {

TEST(HTTPHeadersTest, SetReplacesAddAppendsCaseInsensitively) {
  HTTPHeaders h;
  h.set("X-Thing", "a");
  h.add("x-thing", "b");
  EXPECT_EQ(h.get("X-THING"), "a,b");
  h.set("X-THING", "c");
  EXPECT_EQ(h.get("x-thing"), "c");
  ASSERT_EQ(h.fields().size(), 1u);
  EXPECT_EQ(h.fields()[0].first, "X-Thing");  // first spelling kept
  h.append("Set-Cookie", "a=1");
  h.append("set-cookie", "b=2");
  EXPECT_EQ(h.getAll("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  h.set("X-Thing", "");
  EXPECT_FALSE(h.has("X-Thing"));
}

TEST(URLTest, ParsesAndRejects) {
  struct Case {
    const char* text;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
    const char* query;
  };
  const Case cases[] = {
      {"http://Example.COM/a/b?x=1#f", true, "http", "example.com", 80, "/a/b", "x=1"},
      {"https://h:8443", true, "https", "h", 8443, "/", ""},
      {"http://[::1]:81/p", true, "http", "::1", 81, "/p", ""},
      {"ftp://h/file", true, "ftp", "h", 21, "/file", ""},
      {"not a url", false, "", "", 0, "", ""},
      {"", false, "", "", 0, "", ""},
      {"/relative/path", false, "", "", 0, "", ""},
      {"http://", false, "", "", 0, "", ""},
      {"http://h/a\r\nX-Injected: 1", false, "", "", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = URL::parse(c.text);
    ASSERT_EQ(u.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(u->scheme(), c.scheme);
    EXPECT_EQ(u->host(), c.host);
    EXPECT_EQ(u->port(), c.port);
    EXPECT_EQ(u->path(), c.path);
    EXPECT_EQ(u->query(), c.query);
  }
}

TEST(URLTest, ResolvesReferences) {
  auto base = URL::parse("http://h/a/b?q=1");
  ASSERT_TRUE(base);
  EXPECT_EQ(base->resolve("c")->absoluteString(), "http://h/a/c");
  EXPECT_EQ(base->resolve("/x?y=2")->absoluteString(), "http://h/x?y=2");
  EXPECT_EQ(base->resolve("https://o/z")->absoluteString(), "https://o/z");
}

TEST(URLResponseTest, MimeTypeAndCharset) {
  URLResponse r;
  r.allHeaderFields.append("content-type", "Text/HTML; Charset=\"GBK\"");
  EXPECT_EQ(r.MIMEType(), "text/html");
  EXPECT_EQ(r.textEncodingName(), "gbk");
}

}  // namespace
}  // namespace platform::network
