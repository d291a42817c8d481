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

namespace {

std::string mutate(std::string s, std::mt19937& rng) {
  static const char kBytes[] = "<>/\"'&;=:{}[],\n \\\x01\x80\xff\xc3\xa9!-CDATA?x0";
  int edits = 1 + static_cast<int>(rng() % 6);
  for (int e = 0; e < edits; ++e) {
    size_t at = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0: if (!s.empty()) s[at] = kBytes[rng() % (sizeof kBytes - 1)]; break;
      case 1: s.insert(at, 1, kBytes[rng() % (sizeof kBytes - 1)]); break;
      case 2: if (!s.empty()) s.erase(at, 1 + rng() % 4); break;
      case 3: s.insert(at, s.substr(at, rng() % 16)); break;
      default: s = s.substr(0, at); break;
    }
  }
  return s;
}

class Readers : public accounttest::FreshStores {};

TEST_F(Readers, XmlAndJsonNeverFail) {
  const std::string seeds[] = {
      "<client><error_code>0</error_code><data><uid>7</uid><uid>8</uid></data></client>",
      "<a>x<b>y</b>z<c><d>1</d></c><![CDATA[q]]></a>",
      R"j({"errno":0,"data":{"uid":123,"displayname":"(null)","list":[1,"2",{"a":null}]}})j",
      R"([{"uname":"u","portrait":"http://p?cdnversion=1"},{"uid":"007"}])"};
  std::mt19937 rng(20261226);
  for (int i = 0; i < 3000; ++i) {
    std::string text = mutate(seeds[i % 4], rng);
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
    std::string mutated = mutate(i % 2 ? cert : pem, rng);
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
