/*
 * Cookies are followed here from a Set-Cookie header through parsing, storing, choosing for a URL
 * and archiving, mostly with tables of inputs and expected results. Parsing gets the time as an
 * argument, while the store is tested under a manual clock set to the same moment, so every expiry
 * can be written as an exact number. Many checks compare the finished Cookie header, which tests
 * the order of the cookies as well as the choice. The archive tests write a store out and read it
 * into a fresh one, since loading merges into whatever is already there.
 */
#include <gtest/gtest.h>

#include "platform/foundation/clock.h"
#include "platform/network/cookie_storage.h"
#include "tests/platform/foundation/nul_texts.h"

namespace platform::network {
namespace {

constexpr double kNow = 1700000000;  // 2023-11-14 22:13:20 UTC

// Dereferences the parse result unchecked, so it is only for literals known to parse.
URL url(const char* text) { return *URL::parse(text); }

TEST(CookieDateTest, ParsesTheFormatsServersSend) {
  struct Case {
    const char* text;
    std::optional<double> epoch;
  };
  // The first four rows spell one instant in different ways, among them a two-digit year (15 read
  // as 2015) and single-digit time fields. Epoch 0 is a real date and must stay distinct from no
  // date. A day the month lacks, an unknown month name and the year 1600 are refused rather than
  // adjusted.
  const Case cases[] = {
      {"Wed, 21 Oct 2015 07:28:00 GMT", 1445412480},
      {"Wednesday, 21-Oct-15 07:28:00 GMT", 1445412480},
      {"Wed Oct 21 07:28:00 2015", 1445412480},
      {"21 oct 2015 7:28:0", 1445412480},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 21 Oct 2015", std::nullopt},           // no time
      {"Wed, 31 Feb 2015 07:28:00 GMT", std::nullopt},
      {"Wed, 21 Foo 2015 07:28:00 GMT", std::nullopt},
      {"Mon, 01 Jan 1600 00:00:00 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseCookieDate(c.text), c.epoch);
  }
}

TEST(SetCookieTest, ParsesAttributes) {
  // Rows that expect a refusal give only the first three fields; the loop moves on before the
  // defaults could be compared.
  struct Case {
    const char* from;
    const char* header;
    bool accepted;
    const char* name = "";
    const char* value = "";
    const char* domain = "";
    const char* path = "";
    bool secure = false;
    bool httpOnly = false;
    std::optional<double> expires = std::nullopt;
  };
  // Without a Path the cookie takes the request path up to its last slash, so /x/y gives /x, and a
  // relative Path is ignored in favour of that default. A Domain is stored in lower case with a
  // leading dot, which marks it as covering subdomains; without one the bare host is kept. Max-Age
  // wins over Expires, 0 turns into epoch 0 and so is already expired, and an unreadable Max-Age
  // leaves a session cookie.
  const Case cases[] = {
      {"http://www.a.com/x/y", "KSUSS=abc", true, "KSUSS", "abc", "www.a.com", "/x", false, false,
       std::nullopt},
      {"http://www.a.com/", "k = v ; Path=/p; Secure; HttpOnly", true, "k", "v", "www.a.com", "/p",
       true, true, std::nullopt},
      {"http://www.a.com/", "k=v; Domain=.A.com", true, "k", "v", ".a.com", "/", false, false,
       std::nullopt},
      {"http://www.a.com/", "k=v; domain=a.com", true, "k", "v", ".a.com", "/", false, false,
       std::nullopt},
      {"http://www.a.com/", "k=v; Domain=b.com", false},
      {"http://www.a.com/", "k=v; Domain=com", false},
      {"http://www.a.com/", "k=v; Domain=sub.www.a.com", false},
      {"http://127.0.0.1/", "k=v; Domain=127.0.0.1", true, "k", "v", "127.0.0.1", "/", false, false,
       std::nullopt},
      {"http://h.a.com/", "k=v; Max-Age=60", true, "k", "v", "h.a.com", "/", false, false, kNow + 60},
      {"http://h.a.com/", "k=v; Expires=Wed, 21 Oct 2015 07:28:00 GMT; Max-Age=60", true, "k", "v",
       "h.a.com", "/", false, false, kNow + 60},
      {"http://h.a.com/", "k=v; Expires=Wed, 21 Oct 2015 07:28:00 GMT", true, "k", "v", "h.a.com",
       "/", false, false, 1445412480},
      {"http://h.a.com/", "k=v; Max-Age=0", true, "k", "v", "h.a.com", "/", false, false, 0},
      {"http://h.a.com/", "k=v; Max-Age=abc", true, "k", "v", "h.a.com", "/", false, false,
       std::nullopt},
      {"http://h.a.com/", "k=v; Path=relative", true, "k", "v", "h.a.com", "/", false, false,
       std::nullopt},
      {"http://h.a.com/", "k=", true, "k", "", "h.a.com", "/", false, false, std::nullopt},
      {"http://h.a.com/", "=v", false},
      {"http://h.a.com/", "novalue", false},
      {"http://h.a.com/", "k=v\x01x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    auto cookie = Cookie::parseSetCookie(c.header, url(c.from), kNow);
    // Fatal on a mismatch, because the checks below dereference the cookie.
    ASSERT_EQ(cookie.has_value(), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(cookie->name, c.name);
    EXPECT_EQ(cookie->value, c.value);
    EXPECT_EQ(cookie->domain, c.domain);
    EXPECT_EQ(cookie->path, c.path);
    EXPECT_EQ(cookie->secure, c.secure);
    EXPECT_EQ(cookie->HTTPOnly, c.httpOnly);
    EXPECT_EQ(cookie->expiresDate, c.expires);
  }
}

class CookieStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_ = std::make_shared<foundation::ManualClock>(kNow);
    foundation::setCurrentClock(clock_);
  }
  void TearDown() override { foundation::setCurrentClock(nullptr); }
  // Joins the names in the order the store returns them, so the expected strings pin the order as
  // well as the set.
  std::string names(const char* u) {
    std::string out;
    for (const Cookie& c : store_.cookiesForURL(url(u))) out += (out.empty() ? "" : ",") + c.name;
    return out;
  }
  std::shared_ptr<foundation::ManualClock> clock_;
  CookieStorage store_;
};

TEST_F(CookieStorageTest, CookiesForURLMatchDomainPathAndScheme) {
  // Goes straight to setCookie without header parsing, so the domain is stored exactly as written:
  // with a dot for a domain cookie, without for a single host.
  auto add = [&](std::string name, std::string domain, std::string path, bool secure = false) {
    Cookie c;
    c.name = std::move(name);
    c.value = std::string(1, '1');
    c.domain = std::move(domain);
    c.path = std::move(path);
    c.secure = secure;
    store_.setCookie(c);
  };
  add("dom", ".a.com", "/");
  add("host", "a.com", "/");
  add("www", "www.a.com", "/");
  add("api", ".a.com", "/api");
  add("apiSlash", ".a.com", "/api/");
  add("sec", ".a.com", "/", true);
  struct Case {
    const char* url;
    const char* expected;
  };
  // A dotted domain matches the bare name and every depth below it, but only at a label boundary,
  // so ba.com gets nothing. Paths work alike: /api covers /api and /api/v1 but not /apix, while
  // /api/ needs the slash. Longer paths come first and equal lengths keep the order of adding,
  // hence apiSlash, api, dom, www for /api/v1.
  const Case cases[] = {
      {"http://a.com/", "dom,host"},
      {"http://www.a.com/", "dom,www"},
      {"http://x.y.a.com/index", "dom"},
      {"http://ba.com/", ""},
      {"http://a.com.evil.org/", ""},
      {"http://www.a.com/api", "api,dom,www"},
      {"http://www.a.com/api/v1", "apiSlash,api,dom,www"},
      {"http://www.a.com/apix", "dom,www"},
      {"https://www.a.com/", "dom,www,sec"},
      {"http://WWW.A.COM/", "dom,www"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(names(c.url), c.expected);
  }
  EXPECT_EQ(store_.cookieHeaderForURL(url("http://a.com/")), "dom=1; host=1");
}

// A Domain that is a public suffix would reach every other registrant under
// it; the host that is the suffix itself keeps a host-only cookie.
TEST_F(CookieStorageTest, PublicSuffixDomainsAreRefused) {
  struct Case {
    const char* from;
    const char* header;
    const char* sentTo;
    bool sent;
  };
  // A suffix Domain sent by another host drops the cookie altogether: the second row shows that
  // even the sender does not get it back. The kawasaki.jp row covers a wildcard suffix, where any
  // single label below the name is itself a suffix. The last two rows set the cookie from the
  // suffix host, which gets it back while its subdomains do not.
  const Case cases[] = {
      {"http://a.co.uk/", "sid=1; Domain=co.uk", "http://b.co.uk/", false},
      {"http://a.co.uk/", "sid=1; Domain=.CO.UK", "http://a.co.uk/", false},
      {"https://me.github.io/", "sid=1; Domain=github.io", "https://you.github.io/", false},
      {"http://a.b.kawasaki.jp/", "sid=1; Domain=b.kawasaki.jp", "http://c.b.kawasaki.jp/", false},
      {"http://a.co.uk/", "sid=1; Domain=a.co.uk", "http://www.a.co.uk/", true},
      {"http://www.example.com/", "sid=1; Domain=example.com", "http://static.example.com/", true},
      {"http://co.uk/", "sid=1; Domain=co.uk", "http://co.uk/", true},
      {"http://co.uk/", "sid=1; Domain=co.uk", "http://b.co.uk/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.header + " -> " + c.sentTo);
    // A fresh store for each row, so a cookie accepted earlier cannot answer for a later one.
    CookieStorage store;
    store.setCookiesFromHeaders({c.header}, url(c.from));
    EXPECT_EQ(store.cookieHeaderForURL(url(c.sentTo)), c.sent ? "sid=1" : "");
  }
  EXPECT_TRUE(isPublicSuffix("co.uk"));
  EXPECT_FALSE(isPublicSuffix("example.com"));
}

TEST_F(CookieStorageTest, SetReplacesSameNameDomainPathAndExpiredCookiesGo) {
  URL from = url("http://www.a.com/");
  // All three come from the same host, but the second k has another path and therefore counts as a
  // different cookie. The later k=3 replaces only the one at /, leaving three in all.
  store_.setCookiesFromHeaders({"k=1", "k=2; Path=/other", "s=1; Max-Age=10"}, from);
  store_.setCookiesFromHeaders({"k=3"}, from);
  ASSERT_EQ(store_.cookies().size(), 3u);
  EXPECT_EQ(store_.cookieHeaderForURL(from), "k=3; s=1");
  // Exactly the 10 s of Max-Age: a cookie is already expired at the very moment of its expiry, and
  // it leaves the full list as well as the header.
  clock_->advanceMs(10000);
  EXPECT_EQ(store_.cookieHeaderForURL(from), "k=3");
  EXPECT_EQ(store_.cookies().size(), 2u);
  // A server deletes a cookie by sending it already expired.
  store_.setCookiesFromHeaders({"k=gone; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}, from);
  EXPECT_EQ(store_.cookieHeaderForURL(from), "");
  Cookie other;
  other.name = "k";
  other.domain = "www.a.com";
  other.path = "/other";
  // Deletion goes by name, domain and path; the value is left unset here and plays no part. This
  // k=2 outlived the expired k above because its path differs.
  store_.deleteCookie(other);
  EXPECT_TRUE(store_.cookies().empty());
}

TEST_F(CookieStorageTest, PlainHTTPAnswersCannotSetOrShadowSecureCookies) {
  // Stored first over https: sid (Secure, .a.com, /app) and plain (not Secure).
  const char* secureURL = "https://www.a.com/app/x";
  struct Case {
    const char* from;
    const char* header;
    const char* sentOverHTTPS;  // Cookie header for https://www.a.com/app/x afterwards
  };
  const Case cases[] = {
      {"http://www.a.com/app/x", "new=1; Secure", "sid=s; plain=p"},
      {"http://www.a.com/app/x", "sid=evil", "sid=s; plain=p"},
      {"http://www.a.com/app/x", "sid=evil; Path=/app/deeper", "sid=s; plain=p"},
      {"http://a.com/", "sid=evil; Path=/app", "sid=s; plain=p"},
      {"http://sub.www.a.com/app", "sid=evil; Domain=www.a.com; Path=/app", "sid=s; plain=p"},
      {"http://www.a.com/app/x", "sid=gone; Max-Age=0; Path=/app; Domain=a.com", "sid=s; plain=p"},
      // Not shadowing: another path, another domain, another name.
      {"http://www.a.com/", "sid=root; Path=/", "sid=s; plain=p; sid=root"},
      {"http://b.com/app", "sid=other; Path=/app", "sid=s; plain=p"},
      {"http://www.a.com/app/x", "plain=replaced; Path=/app", "sid=s; plain=replaced"},
      // Over https everything holds.
      {"https://www.a.com/app/x", "sid=new; Secure; Domain=a.com; Path=/app", "sid=new; plain=p"},
      {"https://www.a.com/app/x", "new=1; Secure; Path=/app", "sid=s; plain=p; new=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " " + c.header);
    // The store is shared by all rows, so each starts again from the same two cookies.
    store_.deleteAllCookies();
    store_.setCookiesFromHeaders({"sid=s; Secure; Domain=a.com; Path=/app", "plain=p; Path=/app"},
                                 url(secureURL));
    // Puts the second answer a second after the first, so age can decide between equal paths:
    // new=1 goes last. A replaced cookie keeps its old place, as sid=new still comes before
    // plain=p.
    clock_->advanceMs(1000);
    store_.setCookiesFromHeaders({c.header}, url(c.from));
    EXPECT_EQ(store_.cookieHeaderForURL(url(secureURL)), c.sentOverHTTPS);
  }
}

TEST_F(CookieStorageTest, CookiesThatCouldWriteHeaderLinesAreRefused) {
  struct Case {
    const char* name;
    const char* value;
    const char* domain;
    const char* path;
  };
  const Case cases[] = {
      {"a", "x\r\nX-Injected: yes", "www.a.com", "/"},
      {"a\nb", "1", "www.a.com", "/"},
      {"a", "1", "www.a.com\r\n", "/"},
      {"a", "1", "www.a.com", "/\n"},
      {"a", "x\x7fy", "www.a.com", "/"},
  };
  // These cookies are built by hand, so it is setCookie itself that must refuse them, whatever the
  // header parser does. The rows put a control character in each of the four text fields in turn,
  // and DEL (0x7f) counts as one.
  for (const Case& c : cases) {
    Cookie k;
    k.name = c.name;
    k.value = c.value;
    k.domain = c.domain;
    k.path = c.path;
    store_.setCookie(k);
  }
  EXPECT_TRUE(store_.cookies().empty());
  Cookie fine;
  fine.name = "a";
  // Tab is the one control character let through, and it reaches the header unchanged. The path is
  // left at its default, which has to match the root.
  fine.value = "tab\tis kept";
  fine.domain = "www.a.com";
  store_.setCookie(fine);
  EXPECT_EQ(store_.cookieHeaderForURL(url("http://www.a.com/")), "a=tab\tis kept");
}

}  // namespace
}  // namespace platform::network

namespace platform::network {
namespace {

TEST_F(CookieStorageTest, ArchiveRoundTripKeepsEveryFieldAndSessionCookies) {
  URL from = url("https://www.a.com/app/page");
  store_.setCookiesFromHeaders(
      {"KSUSS=s; Domain=a.com; Path=/; Secure; HttpOnly", "pref=zh; Max-Age=3600",
       "old=1; Max-Age=5"},
      from);
  // The fixture's address in the name keeps runs that share the temporary folder from easily
  // meeting on one file.
  std::string path = std::string(::testing::TempDir()) + "/cookies-" +
                     std::to_string(reinterpret_cast<uintptr_t>(this)) + ".archive";
  ASSERT_TRUE(store_.saveToFile(path));
  clock_->advanceMs(10000);  // "old" expires before the load

  CookieStorage loaded;
  ASSERT_TRUE(loaded.loadFromFile(path));
  auto cookies = loaded.cookies();
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_EQ(cookies[0].name, "KSUSS");
  EXPECT_EQ(cookies[0].domain, ".a.com");
  EXPECT_TRUE(cookies[0].secure);
  EXPECT_TRUE(cookies[0].HTTPOnly);
  // Session cookies are archived too, and come back still without an expiry.
  EXPECT_TRUE(cookies[0].isSessionOnly());
  EXPECT_EQ(cookies[1].name, "pref");
  EXPECT_EQ(cookies[1].path, "/app");
  // The expiry is kept as a point in time: the load happens 10 s later, yet the date is still
  // counted from the original answer.
  EXPECT_EQ(cookies[1].expiresDate, kNow + 3600);
  EXPECT_EQ(loaded.cookieHeaderForURL(url("https://m.a.com/app/x")), "KSUSS=s");
  EXPECT_EQ(loaded.cookieHeaderForURL(from), "pref=zh; KSUSS=s");

  // Loading replaces cookies of the same name, domain and path.
  Cookie changed = cookies[1];
  changed.value = "en";
  loaded.setCookie(changed);
  ASSERT_TRUE(loaded.loadArchivedCookies(store_.archivedCookies()));
  EXPECT_EQ(loaded.cookies().size(), 2u);
  // Index 0 is pref, again through its longer path; the archived zh has overwritten the en set
  // just before.
  EXPECT_EQ(loaded.cookiesForURL("https://www.a.com/app/")[0].value, "zh");

  EXPECT_FALSE(loaded.loadArchivedCookies({1, 2, 3}));
  EXPECT_FALSE(loaded.loadFromFile(path + ".absent"));
  EXPECT_FALSE(loaded.loadFromFile(::testing::TempDir()));  // a folder
  CookieStorage empty;
  CookieStorage fromEmpty;
  // An empty store still makes a valid archive: loading it succeeds and adds nothing, unlike the
  // broken inputs above.
  EXPECT_TRUE(fromEmpty.loadArchivedCookies(empty.archivedCookies()));
  EXPECT_TRUE(fromEmpty.cookies().empty());
}

// An archive whose texts hold a NUL is damaged: refused whole, nothing added.
TEST_F(CookieStorageTest, ArchiveWithANulTextIsRefused) {
  for (const char* marker : {foundation::nul_texts::kNulMarker, foundation::nul_texts::kNulMarkerUtf16}) {
    CookieStorage source;
    Cookie c;
    c.name = "KSUSS";
    c.value = marker;
    c.domain = "www.a.com";
    source.setCookie(c);
    // Each damaged archive is tried from memory and then from a file, on a store of its own, so
    // the final emptiness check covers both ways in.
    for (const auto& damaged : foundation::nul_texts::withNulText(source.archivedCookies())) {
      CookieStorage loaded;
      EXPECT_FALSE(loaded.loadArchivedCookies(damaged));
      std::string path = std::string(::testing::TempDir()) + "/nul-cookies.archive";
      ASSERT_TRUE(foundation::writeFileAtomically(path, damaged));
      EXPECT_FALSE(loaded.loadFromFile(path));
      EXPECT_TRUE(loaded.cookies().empty());
    }
  }
}

// Cookies the archive cannot hold as they are must not cost the others.
TEST_F(CookieStorageTest, ArchiveKeepsTheSessionWhenOtherCookiesAreAwkward) {
  URL from = url("http://www.a.com/");
  store_.setCookiesFromHeaders({"KSUSS=s", "far=1; Expires=Fri, 31 Dec 9999 23:59:59 GMT",
                                "y2100=1; Expires=Fri, 01 Jan 2100 00:00:00 GMT",
                                "bin=\xff\xfe"},
                               from);
  ASSERT_EQ(store_.cookies().size(), 4u);
  CookieStorage loaded;
  ASSERT_TRUE(loaded.loadArchivedCookies(store_.archivedCookies()));
  auto cookies = loaded.cookies();
  // Four were stored and three return: the value of bin is not valid UTF-8, and only that cookie
  // is left out.
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(cookies[0].name, "KSUSS");
  EXPECT_TRUE(cookies[0].isSessionOnly());
  for (size_t i : {1u, 2u}) {
    SCOPED_TRACE(cookies[i].name);
    ASSERT_TRUE(cookies[i].expiresDate);
    // The exact date may change in the archive, but must stay far off. The bound is 1700000000 +
    // 1261440000 = 2961440000, above the signed 32-bit limit of 2147483647, so a date clipped to
    // that range would fail.
    EXPECT_GT(*cookies[i].expiresDate, kNow + 40.0 * 365 * 86400);  // still far off
  }
}

}  // namespace
}  // namespace platform::network
