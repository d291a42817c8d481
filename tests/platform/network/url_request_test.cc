/*
 * These tests pin down how header fields, URLs, origins and response metadata are normalised and
 * compared. Header names match without regard to case, and URL text is parsed into parts with
 * defaults filled in. Those parts are then used to resolve references and to build the scheme,
 * host and port triples that decide origin membership. Each test builds its own values, so they
 * can run in any order.
 */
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
  // Both spellings must share one entry. ASSERT is used because the next line indexes element 0.
  ASSERT_EQ(h.fields().size(), 1u);
  EXPECT_EQ(h.fields()[0].first, "X-Thing");  // first spelling kept
  h.append("Set-Cookie", "a=1");
  h.append("set-cookie", "b=2");
  // Unlike add, append keeps separate entries, and getAll returns them in insertion order. Cookies
  // need this because their values may contain commas, which makes a joined list ambiguous.
  EXPECT_EQ(h.getAll("SET-COOKIE"), (std::vector<std::string>{"a=1", "b=2"}));
  // Setting an empty value removes the field instead of storing a blank one.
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
  // Accepted rows show the defaults: a missing port comes from the scheme, and a missing path
  // becomes "/". The fragment stays out of the query, and IPv6 hosts lose their brackets.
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
    // Stops before the dereferences below could touch an empty optional.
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
  // The reference replaces the last segment, so /a/b becomes /a/c, and the base query is dropped.
  EXPECT_EQ(base->resolve("c")->absoluteString(), "http://h/a/c");
  EXPECT_EQ(base->resolve("/x?y=2")->absoluteString(), "http://h/x?y=2");
  EXPECT_EQ(base->resolve("https://o/z")->absoluteString(), "https://o/z");
}

TEST(URLTest, WholeOriginsOfConfiguredHosts) {
  // Hosts written without ports: http and https are two origins, each on its
  // scheme's default port.
  auto plain = URL::originsOfHost("http://accounts.example");
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].serialization(), "http://accounts.example:80");
  EXPECT_EQ(plain[1].serialization(), "https://accounts.example:443");
  // A written port stays for the https form; an https host has no http form.
  auto ported = URL::originsOfHost("http://127.0.0.1:8000/base");
  ASSERT_EQ(ported.size(), 2u);
  EXPECT_EQ(ported[1].serialization(), "https://127.0.0.1:8000");
  auto secure = URL::originsOfHost("https://Accounts.Example");
  ASSERT_EQ(secure.size(), 1u);
  EXPECT_EQ(secure[0].serialization(), "https://accounts.example:443");
  EXPECT_TRUE(URL::originsOfHost("ftp://h").empty());
  EXPECT_TRUE(URL::originsOfHost("").empty());
  // Serialization puts back the brackets that host() leaves out, keeping the address distinct from
  // the port.
  EXPECT_EQ(URL::originsOfHost("http://[::1]")[0].serialization(), "http://[::1]:80");

  struct Case {
    const char* url;
    // Points at the local vectors above, which must outlive the table.
    const std::vector<Origin>* origins;
    bool in;
  };
  const Case cases[] = {
      {"http://accounts.example/a", &plain, true},
      {"https://accounts.example/ardelin/account/ssologin?x=1", &plain, true},
      {"https://ACCOUNTS.example:443/", &plain, true},
      {"http://accounts.example:80/", &plain, true},
      {"http://accounts.example:443/", &plain, false},  // http on the https port
      {"https://accounts.example:80/", &plain, false},
      {"http://accounts.example:8080/", &plain, false},
      {"https://static.accounts.example/", &plain, false},
      {"ftp://accounts.example/", &plain, false},
      {"accounts.example/a", &plain, false},
      {"http://accounts.example/", &secure, false},  // no downgrade from https
      {"https://accounts.example/", &secure, true},
      {"http://127.0.0.1:8000/", &ported, true},
      {"https://127.0.0.1:8000/", &ported, true},
      {"https://127.0.0.1/", &ported, false},
  };
  // Scheme, host and port must all match one listed origin; text without a scheme matches none.
  for (const Case& c : cases) EXPECT_EQ(URL::hasOriginIn(c.url, *c.origins), c.in) << c.url;
  auto a = URL::parse("http://h/x"), b = URL::parse("https://h/x"), c = URL::parse("http://h:80/y");
  EXPECT_FALSE(a->isSameOriginAs(*b));
  EXPECT_TRUE(a->isSameOriginAs(*c));
  // A written :80 equals the default for origin checks, yet the URL still remembers whether it was
  // written.
  EXPECT_FALSE(a->hasExplicitPort());
  EXPECT_TRUE(c->hasExplicitPort());
}

TEST(URLResponseTest, MimeTypeAndCharset) {
  URLResponse r;
  // Mixed case and quotes check that both results come back lowercased and the charset unquoted.
  r.allHeaderFields.append("content-type", "Text/HTML; Charset=\"GBK\"");
  EXPECT_EQ(r.MIMEType(), "text/html");
  EXPECT_EQ(r.textEncodingName(), "gbk");
}

}  // namespace
}  // namespace platform::network
