// Answer decoding under mutated answers: the frame's classification of
// bodies from the peer, parseUserInfo of encrypted answers, trim4JSON.
// Seeded and bounded; run under ASan.
#include <gtest/gtest.h>

#include <random>

#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "signin_test_support.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;

std::string mutate(std::string text, std::mt19937& rng) {
  int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    size_t at = text.empty() ? 0 : rng() % text.size();
    switch (rng() % 4) {
      case 0:
        if (!text.empty()) text[at] = static_cast<char>(rng());
        break;
      case 1:
        text.insert(at, 1, "{}[]\",:0\\\x80"[rng() % 11]);
        break;
      case 2:
        if (!text.empty()) text.erase(at, 1 + rng() % 3);
        break;
      default:
        text = text.substr(0, at);
    }
  }
  return text;
}

class SigninFuzz : public accounttest::Signin {};

TEST_F(SigninFuzz, FrameClassifiesMutatedAnswers) {
  std::mt19937 rng(20261226);
  const std::string seeds[] = {R"({"errno":0,"errmsg":"ok"})", R"({"errno":"110000","uid":7})",
                               R"({"errno":140001,"sdk":{"action":"msg"}})", R"([1,2])"};
  for (int i = 0; i < 60; ++i) {
    std::string body = mutate(seeds[i % 4], rng);
    peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin", fqpeer::Fault::replace(fqtest::Reply::json(body)));
    Answers a;
    service->loginFromPCToAppWithCmd_sign_onCompletion_onError("c", "s", a.completion(), a.error());
    ASSERT_TRUE(until([&] { return a.count() == 1; })) << body;
    auto parsed = nlohmann::json::parse(body, nullptr, false);
    if (!parsed.is_object()) {
      ASSERT_EQ(a.failed.size(), 1u) << body;
      EXPECT_EQ(a.failed[0]["errno"].integerValue(), -100) << body;
    }
  }
}

TEST_F(SigninFuzz, ParseUserInfoAndTrimOfMutatedAnswers) {
  std::mt19937 rng(7);
  auto helper = PEXOEncryptionHelper::sharedInstance();
  const std::string plain = R"({"uid":"1","ksuss":"k","displayname":"d","sdk":{"action":"msg","msg":"m"}})";
  for (int i = 0; i < 3000; ++i) {
    std::string text = i % 2 ? mutate(plain, rng) : plain;
    std::string sealed = helper->AES128Encrypt(text).value_or("");
    if (i % 3 == 0) sealed = mutate(sealed, rng);
    Value info = manager->parseUserInfo(Value::dict({{"errno", 0}, {"userinfo", sealed}}));
    if (!info.isNull()) {
      EXPECT_TRUE(info.isDictionary());
    }
    auto trimmed = PEXOLoginService::trim4JSON(mutate(text, rng));
    if (trimmed) {
      EXPECT_EQ(trimmed->back(), '}');
    }
  }
  EXPECT_EQ(manager->parseUserInfo(Value::dict({{"userinfo", *helper->AES128Encrypt(plain)}}))["uid"].string(), "1");
}

}  // namespace
