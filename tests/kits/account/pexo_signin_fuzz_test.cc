// Answer decoding under mutated answers: the frame's classification of
// bodies from the peer, parseUserInfo of encrypted answers, trim4JSON.
// Seeded and bounded; run under ASan.
#include <gtest/gtest.h>

#include <random>

#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "signin_test_support.h"
#include "tests/support/seeded_mutation.h"

namespace {

using accounttest::Answers;
using platform::foundation::Value;

// Damaged answers: bytes changed, JSON bytes inserted, cut short.
using M = fqtest::Mutation;
// Damages well-formed answers with one set of edits and feeds them to the frame through real
// requests, and to decryption and trimming directly. A damaged answer may still be valid, so the
// loops check rules that hold for any input. Fixed seeds repeat the same random sequence.
const M kEdits(M::kReplaceAny | M::kInsert | M::kErase | M::kCut, 4, 3, "{}[]\",:0\\\x80");

class SigninFuzz : public accounttest::Signin {};

TEST_F(SigninFuzz, FrameClassifiesMutatedAnswers) {
  std::mt19937 rng(20261226);
  const std::string seeds[] = {R"({"errno":0,"errmsg":"ok"})", R"({"errno":"110000","uid":7})",
                               R"({"errno":140001,"sdk":{"action":"msg"}})", R"([1,2])"};
  for (int i = 0; i < 60; ++i) {
    std::string body = fqtest::Mutate(seeds[i % 4], rng, kEdits);
    peer().fault("PEXO_ACCOUNT_HOST", "/v2/pexo/qrlogin", fqpeer::Fault::replace(fqtest::Reply::json(body)));
    Answers a;
    service->loginFromPCToAppWithCmd_sign_onCompletion_onError("c", "s", a.completion(), a.error());
    // Either block counts, but exactly one must run; waiting also keeps the local collector alive
    // until then.
    ASSERT_TRUE(until([&] { return a.count() == 1; })) << body;
    // With exceptions off, broken JSON gives a discarded value, which is no object either, so it
    // takes the same branch as [1,2].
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
    // Over six rounds, 1 and 5 damage only the text, 0 only the sealed form, 3 both, and 2 and 4
    // neither.
    std::string text = i % 2 ? fqtest::Mutate(plain, rng, kEdits) : plain;
    std::string sealed = helper->AES128Encrypt(text).value_or("");
    if (i % 3 == 0) sealed = fqtest::Mutate(sealed, rng, kEdits);
    Value info = manager->parseUserInfo(Value::dict({{"errno", 0}, {"userinfo", sealed}}));
    if (!info.isNull()) {
      EXPECT_TRUE(info.isDictionary());
    }
    auto trimmed = PEXOLoginService::trim4JSON(fqtest::Mutate(text, rng, kEdits));
    if (trimmed) {
      EXPECT_EQ(trimmed->back(), '}');
    }
  }
  // An undamaged answer must still decode; otherwise a parser returning null every time would pass
  // the loop.
  EXPECT_EQ(manager->parseUserInfo(Value::dict({{"userinfo", *helper->AES128Encrypt(plain)}}))["uid"].string(), "1");
}

}  // namespace
