// The secret values the peer hands out (session tokens, OAuth states and
// codes, sign-in tickets, SMS codes, device tokens, the social module's
// states, codes, session keys and secrets) as someone who collects many of
// them would attack them: no state of a generator can be recovered from
// them to foresee the next, two peers started alike share none, and only a
// test that names a seed gets values it can foresee.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/foundation/settings.h"
#include "tools/peer/account_module.h"
#include "tools/peer/account_pages_module.h"
#include "tools/peer/peer.h"
#include "tools/peer/service_module.h"
#include "tools/peer/social_module.h"

namespace fqpeer {
namespace {

using platform::foundation::Settings;

// ---- the attack on a std::mt19937_64 whose outputs are seen

constexpr int kN = 312, kM = 156;
constexpr uint64_t kA = 0xB5026F5AA96619E9ull, kUpper = 0xFFFFFFFF80000000ull, kLower = 0x7FFFFFFFull;

uint64_t undoRight(uint64_t y, int shift, uint64_t mask) {
  uint64_t x = y;
  for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ ((x >> shift) & mask);
  return x;
}
uint64_t undoLeft(uint64_t y, int shift, uint64_t mask) {
  uint64_t x = y;
  for (int i = 0; i < 64 / shift + 1; ++i) x = y ^ ((x << shift) & mask);
  return x;
}
// The generator's state word behind one output.
uint64_t untemper(uint64_t y) {
  y = undoRight(y, 43, ~0ull);
  y = undoLeft(y, 37, 0xFFF7EEE000000000ull);
  y = undoLeft(y, 17, 0x71D67FFFEDA60000ull);
  return undoRight(y, 29, 0x5555555555555555ull);
}
uint64_t temper(uint64_t x) {
  x ^= (x >> 29) & 0x5555555555555555ull;
  x ^= (x << 17) & 0x71D67FFFEDA60000ull;
  x ^= (x << 37) & 0xFFF7EEE000000000ull;
  return x ^ (x >> 43);
}
// Given at least 312 consecutive outputs, the next `more` ones.
std::vector<uint64_t> predict(const std::vector<uint64_t>& seen, size_t more) {
  std::vector<uint64_t> w;
  for (uint64_t y : seen) w.push_back(untemper(y));
  std::vector<uint64_t> out;
  for (size_t i = 0; i < more; ++i) {
    const size_t k = w.size() - kN;
    const uint64_t y = (w[k] & kUpper) | (w[k + 1] & kLower);
    w.push_back(w[k + kM] ^ (y >> 1) ^ ((y & 1) ? kA : 0));
    out.push_back(temper(w.back()));
  }
  return out;
}
// 32 hexadecimal digits read as two outputs written as the generator's
// words (least significant digit first), as a seeded peer wrote them.
std::vector<uint64_t> wordsOf(const std::string& hex) {
  std::vector<uint64_t> out;
  for (size_t at = 0; at + 16 <= hex.size(); at += 16) {
    uint64_t v = 0;
    for (int j = 15; j >= 0; --j) v = (v << 4) | static_cast<uint64_t>(std::stoi(hex.substr(at + j, 1), nullptr, 16));
    out.push_back(v);
  }
  return out;
}
std::string hexOf(const std::vector<uint64_t>& words) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint64_t v : words)
    for (int j = 0; j < 16; ++j, v >>= 4) out += digits[v & 15];
  return out;
}

// The attack itself works: it foresees a generator it has seen enough of.
TEST(PeerSecrets, TheAttackForeseesASeededGenerator) {
  std::mt19937_64 victim(12345);
  std::vector<uint64_t> seen;
  for (int i = 0; i < kN; ++i) seen.push_back(victim());
  const std::vector<uint64_t> next = predict(seen, 3);
  for (uint64_t v : next) EXPECT_EQ(v, victim());
}

// 156 sign-ins' session tokens tell nothing of the next one, nor do 52 of
// the social module's token records of the next record's session key.
TEST(PeerSecrets, ManyTokensSeenForeseeNoNextOne) {
  Peer peer;
  ASSERT_TRUE(peer.start());
  auto accounts = peer.module<AccountModule>("account");
  std::vector<uint64_t> seen;
  for (int i = 0; i < kN / 2; ++i) {
    const std::string token = accounts->issueSession("10001");
    ASSERT_EQ(token.size(), 35u) << token;
    for (uint64_t w : wordsOf(token.substr(3))) seen.push_back(w);
  }
  const std::string next = accounts->issueSession("10001");
  EXPECT_NE("ks-" + hexOf(predict(seen, 2)), next);

  auto social = peer.module<SocialModule>("social");
  seen.clear();
  for (int i = 0; i < kN / 6; ++i) {
    const nlohmann::json record = social->issueToken("sinaweibo");
    for (const char* key : {"session_key", "session_secret", "access_token"}) {
      std::string value = record[key];
      if (value.size() == 35) value = value.substr(3);  // "sk-", "at-"
      for (uint64_t w : wordsOf(value)) seen.push_back(w);
    }
  }
  const nlohmann::json following = social->issueToken("sinaweibo");
  const std::vector<uint64_t> foreseen = predict(seen, 4);
  EXPECT_NE("sk-" + hexOf({foreseen[0], foreseen[1]}), following["session_key"].get<std::string>());
  EXPECT_NE(hexOf({foreseen[2], foreseen[3]}), following["session_secret"].get<std::string>());
}

// ---- the first secrets of a peer

// The first secret of each kind a peer started with the given options hands out.
struct FirstSecrets {
  std::string session, oauthState, oauthCode, ticket, smsCode, dynamicPassword, deviceToken, bindCode;
  std::string socialState, socialKey;
  std::vector<std::string> all() const {
    return {session, oauthState, oauthCode, ticket, smsCode, dynamicPassword, deviceToken, bindCode, socialState, socialKey};
  }
};

Request formRequest(const std::string& host, const std::string& path, const std::string& body,
                    const std::string& cookie = {}) {
  RecordedRequest r;
  r.method = "POST";
  r.path = r.target = path;
  r.body = body;
  r.tls = true;
  r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  if (!cookie.empty()) r.headers.emplace_back("Cookie", cookie);
  return Request(host, r);
}

Request getRequest(const std::string& host, const std::string& path, const std::string& query) {
  RecordedRequest r;
  r.method = "GET";
  r.path = path;
  r.query = query;
  r.target = path + "?" + query;
  return Request(host, r);
}

std::string signedForm(std::vector<std::pair<std::string, std::string>> fields) {
  fields.emplace_back("sig", AccountModule::signature(fields));
  std::string out;
  for (const auto& [k, v] : fields) out += (out.empty() ? "" : "&") + k + "=" + percentEncode(v);
  return out;
}

std::string firstMatch(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

FirstSecrets firstSecrets(const Options& options) {
  Peer peer(options);
  EXPECT_TRUE(peer.start());
  FirstSecrets out;
  auto accounts = peer.module<AccountModule>("account");
  auto pages = peer.module<AccountPagesModule>("account_pages");
  out.session = accounts->issueSession("10001");
  // The account service's OAuth sign-in: its state, and the code the
  // network's page issues for it.
  const Reply started = accounts->answer(getRequest("PEXO_ACCOUNT_HOST", "/ardelin/account/startlogin",
                                                    "type=1&display=native&tpl=t&u=x&act=explicit"));
  out.oauthState = firstMatch(started.body, "name=\"state\" value=\"([0-9a-f]+)\"");
  out.oauthCode = accounts->issueOAuthCode(out.oauthState, "lin");
  // The login page's one-time ticket.
  out.ticket = firstMatch(pages->answer(formRequest("PEXO_MOBILE_HOST", "/wendrel/api/login",
                                                    "username=demo&password=fern2026")).body,
                          "\"ticket\":\"([^\"]+)\"");
  // The SMS codes of a registration and of a sign-in.
  accounts->answer(formRequest("PEXO_ACCOUNT_HOST", "/v2/pexo/applyregcode",
                               signedForm({{"phonenum", "13800001111"}, {"di", "d"}})));
  out.smsCode = accounts->smsCode("13800001111").value_or("");
  accounts->sendDynamicPassword("13800002222");
  out.dynamicPassword = accounts->dynamicPassword("13800002222").value_or("");
  // A device's token.
  out.deviceToken = firstMatch(
      accounts->answer(formRequest("PEXO_DEVICE_HOST", "/vellid/device/reg",
                                   "device_id=d1&package_sign=p&device_info=i")).body,
      "\"device_token\":\"([^\"]+)\"");
  // The service's phone-binding code.
  auto service = peer.module<ServiceModule>("service");
  const std::string demo = "KSUSS=" + out.session;
  service->answer(formRequest("FERNQUILL_HOST", "/app/appUserPhone/sendMessage", "phone_number=13811113333", demo));
  out.bindCode = service->sentCode(1, "13811113333");
  // The social module's web authorisation and token record.
  auto social = peer.module<SocialModule>("social");
  out.socialState = firstMatch(
      social->answer(formRequest("KS_API_HOST", "/social/oauth/2.0/authorize",
                                 "response_type=token&redirect_uri=oob&client_id=" +
                                     percentEncode(Settings::stringForKey("KS_API_KEY")) +
                                     "&media_type=sinaweibo&cuid=c&cua=a&cut=t"))
          .body,
      "name=\"state\" value=\"([^\"]*)\"");
  out.socialKey = social->issueToken("sinaweibo")["session_key"];
  return out;
}

// Two peers started with the same settings share no secret: none is made
// of a counter, a name or a fixture.
TEST(PeerSecrets, TwoPeersStartedAlikeShareNone) {
  const FirstSecrets a = firstSecrets({}), b = firstSecrets({});
  const std::vector<std::string> names = {"session", "OAuth state", "OAuth code", "ticket", "SMS code",
                                          "dynamic password", "device token", "binding code", "social state",
                                          "social key"};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_FALSE(a.all()[i].empty());
    EXPECT_NE(a.all()[i], b.all()[i]);
  }
  for (const std::string& code : {a.smsCode, a.dynamicPassword, a.bindCode}) {
    EXPECT_EQ(code.size(), 6u) << code;
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
  }
  // No code is that of another sign-in's user.
  EXPECT_NE(a.oauthCode, "c-lin");
  EXPECT_NE(a.deviceToken, "dt-1");
}

// A test that names a seed gets the same secrets on every run; another
// seed, or none, others.
TEST(PeerSecrets, ANamedSeedRepeatsItsSecrets) {
  Options seeded;
  seeded.seedForTesting = 5;
  Options other;
  other.seedForTesting = 6;
  const FirstSecrets a = firstSecrets(seeded), again = firstSecrets(seeded), b = firstSecrets(other);
  EXPECT_EQ(a.all(), again.all());
  for (size_t i = 0; i < a.all().size(); ++i) EXPECT_NE(a.all()[i], b.all()[i]) << i;
}

}  // namespace
}  // namespace fqpeer
