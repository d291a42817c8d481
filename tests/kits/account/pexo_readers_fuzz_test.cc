// Seeded mutation loops over the readers of outside bytes: XML pages, JSON
// answers and certificates. Bounded; run under ASan in the test build.
#include <gtest/gtest.h>

#include <random>

#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginModel.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "kits/account/PEXOLib/Classes/RSA.h"
#include "platform/foundation/files.h"
#include "tests/support/seeded_mutation.h"

namespace {

// Damaged pages and answers: markup and JSON bytes, stretches dropped or repeated.
using M = fqtest::Mutation;
const M kEdits(M::kReplace | M::kInsert | M::kErase | M::kRepeat | M::kCut, 6, 4,
               "<>/\"'&;=:{}[],\n \\\x01\x80\xff\xc3\xa9!-CDATA?x0", 15);

class Readers : public accounttest::FreshStores {};

TEST_F(Readers, XmlAndJsonNeverFail) {
  const std::string seeds[] = {
      "<client><error_code>0</error_code><data><uid>7</uid><uid>8</uid></data></client>",
      "<a>x<b>y</b>z<c><d>1</d></c><![CDATA[q]]></a>",
      R"j({"errno":0,"data":{"uid":123,"displayname":"(null)","list":[1,"2",{"a":null}]}})j",
      R"([{"uname":"u","portrait":"http://p?cdnversion=1"},{"uid":"007"}])"};
  std::mt19937 rng(20261226);
  for (int i = 0; i < 3000; ++i) {
    std::string text = fqtest::Mutate(seeds[i % 4], rng, kEdits);
    auto tree = NSDictionary_PEXOXmlDictionary::dictionaryWithXMLString(text);
    if (!tree.isNull()) {
      EXPECT_TRUE(tree.isDictionary());
      NSDictionary_PEXOXmlDictionary::innerText(tree);
      NSDictionary_PEXOXmlDictionary::childNodes(tree);
    }
    auto json = PEXOJSONUtility::objectFromJSONString(text);
    if (json.isDictionary()) {
      PEXOTOLoginModel::initWithDictionary(json);
      PEXOLoginModel::initWithDictionary(json["data"]);
    }
    if (json.isArray())
      for (const auto& item : json.arrayItems()) PEXOTOLoginModel::initWithDictionary(item);
  }
}

TEST_F(Readers, CertificatesNeverFail) {
  std::string cert = platform::foundation::Settings::stringForKey("PEXO_USERINFO_CERT");
  std::string pem = "-----BEGIN CERTIFICATE-----" + cert + "\n-----END CERTIFICATE-----\n";
  std::string path = root_ + "/cert/login_cert.cer";
  auto helper = PEXOEncryptionHelper::sharedInstance();
  std::mt19937 rng(7);
  int loaded = 0;
  for (int i = 0; i < 150; ++i) {
    std::string mutated = fqtest::Mutate(i % 2 ? cert : pem, rng, kEdits);
    RSA rsa;
    rsa.syncPublicKeyWithInfo(mutated);
    if (rsa.hasKey()) {
      ++loaded;
      EXPECT_EQ(rsa.maxPlainLen(), 116u);
    }
    if (i % 3 == 0 && helper->saveCert_certFilePath(mutated, path)) helper->encryptString_certFilePath("x", path);
  }
  EXPECT_LT(loaded, 150);
}

}  // namespace
