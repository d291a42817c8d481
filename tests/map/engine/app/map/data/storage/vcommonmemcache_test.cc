// The common memory cache: the four parameter forms byte for byte, rebuilds
// after each setter, the facts bundle, the device-information text, gaps
// filled from the device profile, and readers racing a writer.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "map/engine/dev/src/app/map/geom/VGeoCodec.h"
#include "map/engine/dev/src/app/map/data/storage/VCommonMemCache.h"
#include "platform/device/device_profile.h"
#include "tests/map/engine/app/map/data/storage/storage_fixture.h"

using namespace _kestu_framework;
using fqtest::S;
using fqtest::U8;

namespace {

// The common starting facts. The screen and dpi values are integers and the rest are strings;
// tests that need a gap or another value change it afterwards.
CVBundle PhoneFacts() {
  CVBundle b;
  b.SetString(S("sv"), S("2.5.0"));
  b.SetString(S("cpu"), S("ARMv7"));
  b.SetString(S("glr"), S("Adreno"));
  b.SetString(S("glv"), S("OpenGLES"));
  b.SetString(S("resid"), S("02"));
  // An empty fact is still written out, as "&channel=" with nothing after it.
  b.SetString(S("channel"), S(""));
  b.SetString(S("mb"), S("iPhone6,2"));
  b.SetString(S("os"), S("iphone8.1"));
  b.SetInt(S("screen_x"), 640);
  b.SetInt(S("screen_y"), 1136);
  b.SetInt(S("dpi_x"), 326);
  b.SetInt(S("dpi_y"), 326);
  b.SetString(S("pcn"), S("com.fernquill.app"));
  b.SetString(S("cuid"), S("ABC123"));
  b.SetString(S("net"), S("1"));
  b.SetString(S("appid"), S("-1"));
  return b;
}

// Holds one reference from creation to the end of the scope. It must not be copied, because each
// copy would release that same reference.
struct Cache {
  Cache() : c(CVCommonMemCacheEngine::Create()) {}
  ~Cache() { c->Release(); }
  CVCommonMemCacheEngine* operator->() { return c; }
  CVCommonMemCacheEngine* c;
};

// The parameters without the time, which must end them as "&ctm=" and
// seconds with six decimals.
std::string Params(CVCommonMemCacheEngine* c, int encode, int shortForm) {
  CVString out;
  EXPECT_EQ(1, c->GetURLParams(out, encode, shortForm));
  std::string s = U8(out);
  std::smatch m;
  // The time differs from call to call, so it is checked by its form here and cut off below.
  // Without a match the length is 0 and the whole string is returned.
  EXPECT_TRUE(std::regex_search(s, m, std::regex("&ctm=[0-9]+\\.[0-9]{6}$"))) << s;
  return s.substr(0, s.size() - m.length(0));
}

}  // namespace

TEST(CommonMemCache, TheFourFormsByteForByte) {
  Cache c;
  c->Init(PhoneFacts());
  // The run of parameters that all four forms share. "duid" is empty because the facts hold no
  // "uid".
  const std::string shared = "&os=iphone8.1&sv=2.5.0&net=1&resid=02&cuid=ABC123&channel=&pcn=com.fernquill.app&appid=-1&duid=";
  // The plain long form puts "ver" before the screen, while the encoded long form puts it last.
  // Encoding turns the comma into %2C and the brackets into %28 and %29. Both short forms drop the
  // model, screen and dpi, and come out the same for these facts.
  EXPECT_EQ("&mb=iPhone6,2" + shared + "&ver=1&screen=(640,1136)&dpi=(326,326)", Params(c.c, 0, 0));
  EXPECT_EQ("&mb=iPhone6%2C2" + shared + "&screen=%28640%2C1136%29&dpi=%28326%2C326%29&ver=1", Params(c.c, 1, 0));
  EXPECT_EQ(shared + "&ver=1", Params(c.c, 0, 1));
  EXPECT_EQ(shared + "&ver=1", Params(c.c, 1, 1));
}

// The model is encoded in the encoded forms; "appid" and "uid" never are.
TEST(CommonMemCache, EncodedFormsLeaveAppidAndUidAsTheyAre) {
  Cache c;
  c->Init(PhoneFacts());
  c->SetString(S("mb"), S("a,b"));
  c->SetString(S("appid"), S("a&b=c"));
  c->SetString(S("uid"), S("u 1&x"));
  // Most parts reach into the neighbouring parameters, so they check the order as well as the
  // encoding. The value set as "uid" is sent under the name "duid".
  struct Case {
    int encode, shortForm;
    const char* part;
  } cases[] = {
      {1, 0, "&mb=a%2Cb&"},
      {0, 0, "&mb=a,b&"},
      {1, 0, "&appid=a&b=c&duid=u 1&x&screen="},
      {1, 1, "&pcn=com.fernquill.app&appid=a&b=c&duid=u 1&x&ver=1"},
      {0, 0, "&appid=a&b=c&duid=u 1&x&ver=1&screen="},
      {0, 1, "&pcn=com.fernquill.app&appid=a&b=c&duid=u 1&x&ver=1"},
  };
  for (const Case& k : cases)
    EXPECT_NE(std::string::npos, Params(c.c, k.encode, k.shortForm).find(k.part))
        << k.encode << k.shortForm << " " << k.part;
}

TEST(CommonMemCache, EverySetterRebuilds) {
  Cache c;
  c->Init(PhoneFacts());
  std::string before = Params(c.c, 1, 0);
  // Two calls with no setter between them must agree in everything but the time.
  EXPECT_EQ(before, Params(c.c, 1, 0));
  // The steps add up on one cache. Each sets a value that PhoneFacts does not hold, so a string
  // left over from before the setter would lack the expected part.
  struct Step {
    void (*set)(CVCommonMemCacheEngine*);
    const char* expect;
  } steps[] = {
      {[](CVCommonMemCacheEngine* m) { m->SetString(S("net"), S("2")); }, "&net=2&"},
      {[](CVCommonMemCacheEngine* m) { m->SetInt(S("screen_x"), 750); }, "&screen=%28750%2C1136%29"},
      {[](CVCommonMemCacheEngine* m) { m->SetShort(S("dpi_y"), 401); }, "%2C401%29"},
      {[](CVCommonMemCacheEngine* m) { m->SetString(S("cuid"), S("Z9")); }, "&cuid=Z9&"},
  };
  for (const Step& s : steps) {
    s.set(c.c);
    EXPECT_NE(std::string::npos, Params(c.c, 1, 0).find(s.expect)) << s.expect;
  }
  // A setter refuses an empty value as well as an empty key, though Init accepts the empty
  // "channel".
  EXPECT_EQ(0, c->SetString(S("net"), CVString()));
  EXPECT_EQ(0, c->SetInt(CVString(), 3));
  CVString kept = S("kept");
  // The getters differ on an unknown key: GetString leaves the caller's value alone, while GetInt
  // overwrites it with 0.
  c->GetString(S("absent"), kept);
  EXPECT_EQ(S("kept"), kept);
  int n = 5;
  c->GetInt(S("absent"), n);
  EXPECT_EQ(0, n);
}

TEST(CommonMemCache, FactsBundleInOrder) {
  Cache c;
  c->Init(PhoneFacts());
  CVBundle full, brief;
  // The flags come in the same order as for GetURLParams: first encoding, then the short form. So
  // "full" is encoded and long, "brief" plain and short.
  c->GetPhoneInfoBundle(full, 1, 0);
  c->GetPhoneInfoBundle(brief, 0, 1);
  // The screen pair keeps its brackets and comma in the bundle even when encoding is on, unlike
  // the model checked next.
  EXPECT_EQ("(640,1136)", U8(*full.GetString(S("screen"))));
  EXPECT_EQ("iPhone6%2C2", U8(*full.GetString(S("mb"))));
  // The bundle carries "cpu", which none of the URL forms above contains.
  EXPECT_EQ("ARMv7", U8(*full.GetString(S("cpu"))));
  EXPECT_EQ("1", U8(*full.GetString(S("ver"))));
  EXPECT_TRUE(full.GetString(S("ctm")));
  EXPECT_FALSE(brief.ContainsKey(S("mb")));
  EXPECT_FALSE(brief.ContainsKey(S("screen")));
  EXPECT_EQ("ABC123", U8(*brief.GetString(S("cuid"))));
}

TEST(CommonMemCache, DeviceTextIsSignedAndSubstituted) {
  Cache c;
  c->Init(PhoneFacts());
  CVString out;
  ASSERT_EQ(1, c->GetDeviceInfoString(out, 1, -5, 7));
  // The fields are joined with "|", and the position (-5,7) follows as an encoded pair.
  std::string text = "mb:iPhone6%2C2|os:iphone8.1|sv:2.5.0|cuid:ABC123|loc=%28-5%2C7%29";
  std::string hex = fqtest::Md5Hex(text.data(), text.size());
  // Base64 makes four characters from three bytes, so twice the text and 8 more is room enough.
  // The string is then cut to the length the encoder returns.
  std::string b64(text.size() * 2 + 8, '\0');
  b64.resize(static_cast<size_t>(Base64Encode(b64.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()))));
  // The signature is ten hexadecimal digits of the plain text's MD5, starting at the sixth, placed
  // after the Base64 text.
  std::string expected = b64 + hex.substr(5, 10);
  // The replacement runs over the whole string but changes only the Base64 part, since hexadecimal
  // digits contain none of the three characters.
  for (char& ch : expected) ch = ch == '+' ? '-' : ch == '/' ? '_' : ch == '=' ? '.' : ch;
  EXPECT_EQ(expected, U8(out));
}

TEST(CommonMemCache, GapsComeFromTheDevice) {
  // The profile is shared by the whole process, so it is saved here and put back at the end for
  // the tests that follow.
  platform::device::DeviceProfile saved = platform::device::DeviceProfile::current();
  platform::device::DeviceProfile::update([](platform::device::DeviceProfile& p) {
    p.scale = 2;
    p.screenBounds.width = 320;
    p.screenBounds.height = 568;
    p.systemVersion = "8.1";
  });
  Cache c;
  CVBundle facts = PhoneFacts();
  // Taking out "dpi_x" alone is enough for "dpi_y" to read as the profile's scale, 2, although the
  // facts still hold 326 for it.
  facts.Remove(S("dpi_x"));
  facts.Remove(S("os"));
  // A zero counts as a gap too: the height becomes 568 points times scale 2, or 1136.
  facts.SetInt(S("screen_y"), 0);
  c->Init(facts);
  int dpi = 0, sx = 0, sy = 0;
  c->GetInt(S("dpi_y"), dpi);
  c->GetInt(S("screen_x"), sx);
  c->GetInt(S("screen_y"), sy);
  // "im" starts as "x" so that an empty result proves GetString wrote to it, unlike the unknown
  // key in the setter test.
  CVString os, im = S("x");
  c->GetString(S("os"), os);
  c->GetString(S("im"), im);
  EXPECT_EQ(2, dpi);
  EXPECT_EQ(640, sx);
  EXPECT_EQ(1136, sy);
  // The system version is taken as it stands, without the "iphone" that the facts put before it.
  EXPECT_EQ("8.1", U8(os));
  EXPECT_TRUE(im.IsEmpty());
  // EXPECT checks do not leave the test when they fail, so the profile is restored in that case
  // too.
  platform::device::DeviceProfile::setCurrent(saved);
}

TEST(CommonMemCache, OneInstanceMadeAgainAfterTheLastRelease) {
  void* a = nullptr;
  void* b = nullptr;
  ASSERT_EQ(0u, CreateCommonMemCacheInstance(S(KESTU_COMMONMEMCACHE_INTERFACE), &a));
  ASSERT_EQ(0u, CreateCommonMemCacheInstance(S(KESTU_COMMONMEMCACHE_INTERFACE), &b));
  EXPECT_EQ(a, b);
  // The refused call is handed &a, so the cache is reached through b from here on.
  EXPECT_EQ(VI_E_NOINTERFACE, CreateCommonMemCacheInstance(S("kestu_base_datastorage_sqlite_engine"), &a));
  auto* cache = static_cast<CVCommonMemCacheEngine*>(b);
  cache->SetString(S("mb"), S("X"));
  cache->Release();
  // Two successful creations took two references, so the second release brings the count to 0.
  EXPECT_EQ(0, cache->Release());
  Cache fresh;
  CVString mb;
  fresh->GetString(S("mb"), mb);
  // The model "X" set on the released cache must not show up in the new one.
  EXPECT_TRUE(mb.IsEmpty());
}

TEST(CommonMemCache, ReadersNeverSeeAHalfBuiltString) {
  Cache c;
  c->Init(PhoneFacts());
  std::thread writer([&] {
    // "net" is "1" after even rounds and "2" after odd ones, so a reader may meet either value but
    // never a string without one.
    for (int i = 0; i < 300; ++i) c->SetString(S("net"), S(i % 2 ? "2" : "1"));
  });
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        CVString out;
        c->GetURLParams(out, 1, 0);
        std::string s = U8(out);
        // A failed ASSERT returns from this lambda only, which ends the one reader and leaves the
        // others running.
        ASSERT_TRUE(s.find("&net=1&") != std::string::npos || s.find("&net=2&") != std::string::npos) << s;
      }
    });
  // All threads use the cache by reference, so they are joined before it is released at the end of
  // the scope.
  writer.join();
  for (auto& r : readers) r.join();
}
