// The social module's states, codes and tokens come from the peer's seed,
// and what it keeps stays within its bounds however many calls come.
#include "tools/peer/social_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "platform/foundation/settings.h"
#include "tools/peer/town_search.h"

namespace fqpeer {
namespace {

using platform::foundation::Settings;

// Builds the request in memory, so a test can hand it straight to the module's answer() with no
// socket between. The target repeats the path because the parameters travel in the body; `type`
// must name the encoding the body really has, and for multipart it carries the boundary too.
Request post(const std::string& path, const std::string& body, const std::string& type, bool tls = true) {
  RecordedRequest r;
  r.method = "POST";
  r.path = path;
  r.target = path;
  r.body = body;
  r.tls = tls;
  r.headers = {{"Content-Type", type}};
  return Request("KS_API_HOST", r);
}

// Joins fields in the map's key order, so {b: 2, a: 1} gives a=1&b=2. Just the values are
// percent-encoded: keys go out as they stand and must hold no & or = of their own.
std::string form(const std::map<std::string, std::string>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + percentEncode(v);
  return out;
}

// The sign-in page of a new authorisation; its state.
std::string newState(SocialModule& social, const std::string& media = "sinaweibo") {
  const Reply page = social.answer(post("/social/oauth/2.0/authorize",
                                        form({{"response_type", "token"},
                                              {"redirect_uri", "oob"},
                                              {"client_id", Settings::stringForKey("KS_API_KEY")},
                                              {"media_type", media},
                                              {"cuid", "c"},
                                              {"cua", "a"},
                                              {"cut", "t"}}),
                                        "application/x-www-form-urlencoded"));
  // The raw string needs its own delimiter `re`, since the pattern contains )" and a plain R"(
  // would end there.
  static const std::regex state(R"re(name="state" value="([^"]*)")re");
  std::smatch m;
  // A page without the field gives an empty state rather than a failure here, so callers have to
  // check for it.
  return std::regex_search(page.body, m, state) ? m[1].str() : std::string();
}

// The code the sign-in form redirects with.
std::string codeFor(SocialModule& social, const std::string& state) {
  const Reply r = social.answer(post("/social/oauth/2.0/authorize/login",
                                     form({{"state", state}, {"user", "lin"}, {"password", "pw-lin"}}),
                                     "application/x-www-form-urlencoded"));
  for (const auto& [name, value] : r.headers)
    if (name == "Location") {
      // The code runs from behind "code=" to the next &: in "oob?code=ab12&state=z" at is 4, the &
      // is at 13, and 13 - 4 - 5 takes four characters, "ab12". With no & after it, find gives
      // npos, the count becomes huge, and substr stops at the end of the text.
      const size_t at = value.find("code=");
      return at == std::string::npos ? std::string() : value.substr(at + 5, value.find('&', at) - at - 5);
    }
  // An answer that doesn't redirect gives an empty code. The bounds test relies on this to tell a
  // dropped state from a live one.
  return {};
}

// One peer's first values, copied out as strings so that they outlive the peer they came from.
struct Issued {
  std::string state, code, sessionKey, secret, accessToken;
  bool operator==(const Issued& o) const {
    return state == o.state && code == o.code && sessionKey == o.sessionKey && secret == o.secret &&
           accessToken == o.accessToken;
  }
};

// Each call starts a new peer and module and asks for state, code and token in the same order, so
// two runs with one seed can be compared value by value. std::nullopt leaves the peer without a
// test seed. The start is checked with EXPECT because ASSERT can't be used in a function that
// returns a value.
Issued firstIssued(std::optional<uint64_t> seed) {
  Options o;
  o.seedForTesting = seed;
  Peer peer(o, false);
  auto social = std::make_shared<SocialModule>();
  peer.add(social);
  EXPECT_TRUE(peer.start());
  Issued out;
  out.state = newState(*social);
  out.code = codeFor(*social, out.state);
  const nlohmann::json token = social->issueToken("sinaweibo");
  out.sessionKey = token["session_key"];
  out.secret = token["session_secret"];
  out.accessToken = token["access_token"];
  return out;
}

// The same seed gives the same values (a test can foresee them), another
// seed others; none is the digest of a counter anyone can work out.
TEST(SocialModuleRandom, StatesCodesAndTokensComeFromTheSeed) {
  const Issued a = firstIssued(7), again = firstIssued(7), other = firstIssued(8), unseeded = firstIssued(std::nullopt);
  // Checked before the comparison, since two empty states or codes would compare equal and prove
  // nothing.
  EXPECT_FALSE(a.state.empty());
  EXPECT_FALSE(a.code.empty());
  EXPECT_TRUE(a == again);
  // Field by field, because operator== turns false on a single difference and would hide a value
  // that ignores the seed.
  for (const Issued* x : {&other, &unseeded}) {
    EXPECT_NE(x->state, a.state);
    EXPECT_NE(x->code, a.code);
    EXPECT_NE(x->sessionKey, a.sessionKey);
    EXPECT_NE(x->secret, a.secret);
    EXPECT_NE(x->accessToken, a.accessToken);
  }
  // The guesses use what a client knows: the first count, the media type, the user name and, for
  // the code, the state already handed out.
  EXPECT_NE(a.state, md5Hex("state:1:sinaweibo"));
  EXPECT_NE(a.code, md5Hex("code:" + a.state + ":lin"));
  EXPECT_NE(a.secret, md5Hex("secret-1-sinaweibo"));
  EXPECT_NE(a.sessionKey, "sk1-sinaweibo");
  EXPECT_NE(a.accessToken, "at1");
  for (const std::string& v : {a.state, a.code, a.secret}) EXPECT_EQ(v.size(), 32u) << v;
}

// Every test gets a new peer and module with a fixed seed, so the counts that the bounds are
// measured against don't carry over from another test.
class SocialModuleBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    Options o;
    o.seedForTesting = 1;
    peer_ = std::make_unique<Peer>(o, false);
    peer_->add(social_);
    ASSERT_TRUE(peer_->start());
  }
  // A signed share with a picture of `bytes` bytes, as the kit sends it.
  Reply share(const nlohmann::json& token, size_t bytes, int n) {
    // The timestamp and the content both follow n, so each share of a test differs: n = 39 gives
    // 1039 and a text ending in 39.
    std::map<std::string, std::string> fields = {
        {"session_key", token["session_key"]}, {"timestamp", std::to_string(1000 + n)}, {"content", "分享 " + std::to_string(n)}};
    // The map is already ordered by key, so the signed text is content, session_key, timestamp,
    // each as key=value with nothing between the pairs.
    std::vector<std::pair<std::string, std::string>> sorted(fields.begin(), fields.end());
    std::string base;
    for (const auto& [k, v] : sorted) base += k + "=" + v;
    // Added after the base is built, so the signature doesn't cover itself; the picture isn't
    // covered either. The loop below then sends it as one more field.
    fields["sign"] = md5Hex(base + token["session_secret"].get<std::string>());
    const std::string boundary = "b0undary";
    std::string body;
    for (const auto& [k, v] : fields)
      body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    // The eight bytes of the PNG signature, then filler up to the size asked for. `bytes` should
    // be at least 8, or resize cuts the signature short. Neither part contains the boundary, so
    // the body can't be split early.
    std::string picture = "\x89PNG\r\n\x1a\n";
    picture.resize(bytes, 'x');
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"a.png\"\r\n" +
            "Content-Type: image/png\r\n\r\n" + picture + "\r\n--" + boundary + "--\r\n";
    return social_->answer(post("/social/api/2.0/share/upload", body, "multipart/form-data; boundary=" + boundary));
  }
  std::unique_ptr<Peer> peer_;
  // Created by its initialiser, before SetUp hands it to the peer.
  std::shared_ptr<SocialModule> social_ = std::make_shared<SocialModule>();
};

// Many posts of a megabyte each: the record keeps the latest within its
// bytes, and the latest post is in it.
TEST_F(SocialModuleBounds, PostedPicturesAreKeptWithinTheRecordsBound) {
  const nlohmann::json token = social_->issueToken("sinaweibo");
  for (int i = 0; i < 40; ++i) {
    const Reply r = share(token, 1 << 20, i);
    ASSERT_NE(r.body.find("success"), std::string::npos) << r.body;
  }
  EXPECT_LE(social_->recordedBytes(), SocialModule::kCallBytes);
  // The lower bound catches a record that stays small by throwing everything away.
  EXPECT_GE(social_->recordedBytes(), SocialModule::kCallBytes / 2);
  const auto calls = social_->calls();
  ASSERT_FALSE(calls.empty());
  // Forty pictures of 1 MiB must not all fit, so this test needs kCallBytes to stay below 40 MiB.
  EXPECT_LT(calls.size(), 40u);
  // Calls are listed oldest first, so the last share, i = 39, is at the back. The size below shows
  // that its picture was kept whole, not cut to fit.
  EXPECT_EQ(calls.back().params.at("content"), "分享 39");
  ASSERT_EQ(calls.back().files.size(), 1u);
  EXPECT_EQ(calls.back().files[0].data.size(), size_t(1) << 20);
}

// Authorisation pages never signed in on, and token records, beyond their
// bounds: the oldest go, the latest still work.
TEST_F(SocialModuleBounds, AuthorisationsAndTokensStayWithinTheirBounds) {
  const std::string first = newState(*social_);
  std::string last;
  // With `first` that makes 501 more pages than the limit, so the first one is certain to be among
  // those dropped.
  for (size_t i = 0; i < SocialModule::kAuthorizationLimit + 500; ++i) last = newState(*social_);
  EXPECT_EQ(social_->authorizationCount(), SocialModule::kAuthorizationLimit);
  EXPECT_TRUE(codeFor(*social_, first).empty());  // dropped: its form answers the expired page
  EXPECT_FALSE(codeFor(*social_, last).empty());
  const nlohmann::json oldest = social_->issueToken("qqweibo");
  nlohmann::json latest;
  for (size_t i = 0; i < SocialModule::kTokenLimit + 100; ++i) latest = social_->issueToken("qqweibo");
  EXPECT_LE(social_->tokenCount(), SocialModule::kTokenLimit);
  EXPECT_NE(share(latest, 64, 1).body.find("success"), std::string::npos);
  // The share is signed correctly with its own secret, so the refusal comes from the forgotten key
  // and not from a bad signature.
  EXPECT_NE(share(oldest, 64, 2).body.find("invalid session key"), std::string::npos);
  EXPECT_LT(social_->calls().size(), SocialModule::kCallLimit + 1);
}

// `location` is latitude first, then longitude. A body that isn't JSON comes back as a discarded
// value, not as a parse exception.
nlohmann::json geocode(SocialModule& social, const std::string& location) {
  RecordedRequest r;
  r.method = "GET";
  r.path = "/geocoder/v2/";
  r.query = "location=" + percentEncode(location) + "&pois=0&output=json&ak=" +
            percentEncode(Settings::stringForKey("KS_GEOCODER_AK"));
  r.target = r.path + "?" + r.query;
  return nlohmann::json::parse(social.answer(Request("KS_GEOCODER_HOST", r)).body, nullptr, false);
}

// The share editor's place: a position in the demo town is named as the
// town's reverse geocoding names it (its city, district, nearest road and
// number), one elsewhere by the fixture; a malformed location is refused.
TEST(SocialModuleGeocoder, NamesPlacesOfTheTown) {
  Peer peer(Options{}, false);
  auto social = std::make_shared<SocialModule>();
  peer.add(social);
  ASSERT_TRUE(peer.start());
  const auto town = Town::load(peer.fixtures());
  ASSERT_TRUE(town);
  struct Case {
    // The third point is measured from the town's south-west corner, so it moves with the fixture.
    double lat, lng;
  } inTown[] = {{39.9101, 116.4037}, {39.9087, 116.3975}, {town->south + 0.004, town->west + 0.004}};
  std::set<std::string> names;
  for (const Case& c : inTown) {
    char location[64];
    std::snprintf(location, sizeof location, "%f,%f", c.lat, c.lng);
    SCOPED_TRACE(location);
    const nlohmann::json a = geocode(*social, location);
    ASSERT_EQ(a.value("status", -1), 0) << a.dump();
    // Longitude comes first here, the reverse of the query text.
    const auto place = TownAddressAt(*town, {c.lng, c.lat});
    ASSERT_TRUE(place);
    const std::string name = a["result"].value("formatted_address", "");
    EXPECT_EQ(name, place->formatted);
    EXPECT_EQ(name.rfind(town->cityName, 0), 0u) << name;
    EXPECT_TRUE(std::any_of(town->roads.begin(), town->roads.end(),
                            [&](const Town::Road& r) { return !r.name.empty() && r.name == place->street; }));
    names.insert(name);
  }
  // Three different names, so one fixed answer for the whole town would fail.
  EXPECT_EQ(names.size(), 3u);
  // Shanghai: outside the town.
  const nlohmann::json far = geocode(*social, "31.230000,121.470000");
  // The two defaults differ on purpose: if the answer and the fixture both lacked the address, ""
  // against "?" would still fail.
  EXPECT_EQ(far["result"].value("formatted_address", ""),
            peer.fixtures().json("social", "geocoder.json").value("formatted_address", "?"));
  // In turn: no numbers, an empty longitude, a latitude too large for a double, and letters left
  // over after a number.
  for (const char* bad : {"abc,def", "39.9,", "1e999,116.4", "39.9x,116.4"})
    EXPECT_EQ(geocode(*social, bad).value("status", -1), 2) << bad;
}

}  // namespace
}  // namespace fqpeer
