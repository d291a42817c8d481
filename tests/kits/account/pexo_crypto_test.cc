// Ciphers of the account kit against answers computed outside it, and the
// login certificate fetched from the peer over TLS.
#include <gtest/gtest.h>

#include <cstdlib>


#include "account_peer.h"
#include "account_test_support.h"
#include "kits/account/PEXOLib/Classes/NSData_AES.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"
#include "kits/account/PEXOLib/Classes/PEXOEncryptorAES.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "kits/account/PEXOLib/Classes/RSA.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/security/crypto.h"

using platform::foundation::Bytes;
using platform::foundation::FileManager;
using platform::foundation::Settings;
using platform::foundation::Value;
namespace sec = platform::security;

namespace {

class Ciphers : public accounttest::FreshStores {
 protected:
  std::shared_ptr<PEXOEncryptionHelper> helper = PEXOEncryptionHelper::sharedInstance();
  // The helper is shared by the whole process, so the key a test has set is replaced here before
  // the stores are taken down.
  void TearDown() override {
    helper->setAESKey("");
    FreshStores::TearDown();
  }
  std::string userinfoCert() { return Settings::stringForKey("PEXO_USERINFO_CERT"); }
};

TEST_F(Ciphers, AesTextEncryptionUsesTheKeyReversedAsIvAndSpaceFill) {
  // openssl enc -aes-128-cbc -nopad -K <"0123456789abcdef"> -iv <"fedcba9876543210">
  helper->setAESKey("0123456789abcdef");
  // Five characters are filled to one block of 16 bytes, which is 24 characters of Base64.
  EXPECT_EQ(helper->AES128Encrypt("hello"), "rbPkiCx5BBltdR39hjcgKg==");
  // Seventeen characters need two blocks, so 15 spaces are added. Decrypting does not strip them,
  // and a caller gets the text with its fill.
  EXPECT_EQ(helper->AES128Encrypt("0123456789abcdefg"), "ZXXPazdHnZIVM3/5dn/nhhr8bhi7jY7+YoOD69fHzk4=");
  EXPECT_EQ(helper->AES128Decrypt("ZXXPazdHnZIVM3/5dn/nhhr8bhi7jY7+YoOD69fHzk4="), "0123456789abcdefg" + std::string(15, ' '));
  EXPECT_FALSE(helper->AES128Encrypt(""));
  EXPECT_FALSE(helper->AES128Decrypt("AAAA"));  // not a whole block
  EXPECT_EQ(PEXOEncryptionHelper::reverse("abc"), "cba");
  // Text that is already a whole block gets no extra block, unlike PKCS#7 padding.
  EXPECT_EQ(PEXOEncryptionHelper::paddingBlock(Bytes(16, 'x')).size(), 16u);
}

TEST_F(Ciphers, TheProcessKeyLastsUntilReplaced) {
  std::string key = helper->getAESKey();
  EXPECT_EQ(key.size(), 16u);
  // The cast is needed because isalnum is undefined for negative values, which a plain char may
  // hold.
  for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
  EXPECT_EQ(helper->getAESKey(), key);
  helper->setAESKey("fixedfixedfixed1");
  EXPECT_EQ(helper->getAESKey(), "fixedfixedfixed1");
}

TEST_F(Ciphers, DeviceIdEncryptionFillsWithZerosUnderMd5OfTheSecret) {
  EXPECT_EQ(PEXOUtils::encryptDeviceId_withSecretKey("000000000000000", "test-abcdefghijklm"),
            "3+jwkGa/TNvGrOEMBAiad5B8SMaeT02g/ExfMp2VbZfCDx6AkndBX9GiEngh8sIYKBXNk0RQCxoMAUmyP6yIvw==");
  // Seventeen bytes grow to 32 with 15 zero bytes, where the helper's own text encryption would
  // add spaces.
  Bytes seventeen(17, 1);
  Bytes filled = PEXOUtils::paddingBlock(seventeen);
  ASSERT_EQ(filled.size(), 32u);
  EXPECT_EQ(Bytes(filled.begin() + 17, filled.end()), Bytes(15, 0));
}

TEST_F(Ciphers, StoreAesUses32KeyAnd16IvCharacters) {
  // openssl enc -aes-256-cbc -K <first 32 of the key> -iv <first 16 of the IV>
  std::string key = "00000000-0000-4000-8000-000000000000", iv = "00000000-0000-4000-test-testtesttest";
  auto data = PEXOEncryptorAES::encryptDataFromObject_keyString_ivString(Value::dict({{"uid", "7"}}), key, iv);
  ASSERT_TRUE(data);
  EXPECT_EQ(sec::base64Encode(*data), "hg+d7+Bqb70rJlqj94mVVQ==");
  // Empty text still yields one full block, so this padding always adds at least one byte; the
  // helper above refuses empty text instead.
  EXPECT_EQ(PEXOEncryptorAES::encryptString_keyString_ivString("", key, iv)->size(), 16u);
  EXPECT_EQ(platform::foundation::toJson(PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(*data, key, iv)),
            R"({"uid":"7"})");
  // Fifteen bytes are no multiple of the 16-byte block, so decryption gives nothing rather than a
  // partial result.
  EXPECT_FALSE(PEXOEncryptorAES::decryptData_key_iv(Bytes(15, 0), sec::toBytes(key), sec::toBytes(iv)));
}

TEST_F(Ciphers, StoreIvsAreSecureRandomNotTheCLibrarysSequence) {
  // The same seed of the C library's generator before each call must not
  // give the same IV.
  PEXOEncryptorAES::generateIv();
  std::srand(1);
  Bytes first = PEXOEncryptorAES::generateIv();
  std::srand(1);
  Bytes second = PEXOEncryptorAES::generateIv();
  ASSERT_EQ(first.size(), 16u);
  ASSERT_EQ(second.size(), 16u);
  EXPECT_NE(first, second);
}

TEST_F(Ciphers, UserinfoPiecesOpenWithThePeersKey) {
  accounttest::AccountPeer peer;
  struct Case {
    size_t units;  // JSON text length
    size_t pieces;
  } cases[] = {{64, 1}, {65, 2}, {2, 1}};
  for (const auto& c : cases) {
    // {"k":"xxx"} has 8 units around the value.
    Value info = c.units == 2 ? Value::dictionary() : Value::dict({{"k", std::string(c.units - 8, 'x')}});
    std::string text = *PEXOJSONUtility::stringFromJSONObject(info);
    // Guards the arithmetic above: the piece count means something only if the JSON text has
    // exactly the intended length.
    ASSERT_EQ(text.size(), c.units);
    auto userinfo = helper->encryptParamInfo_cert(info, userinfoCert());
    ASSERT_TRUE(userinfo) << c.units;
    // The result has two layers: Base64 around a JSON list whose entries are Base64 again. Each
    // entry has 172 characters, which is one 128-byte RSA block.
    auto list = platform::foundation::parseJson(sec::toString(*sec::base64Decode(*userinfo))).value;
    ASSERT_EQ(list.count(), c.pieces);
    for (const auto& piece : list) EXPECT_EQ(piece.string().size(), 172u);
    EXPECT_EQ(peer.account->openUserinfo(*userinfo), text);
  }
  // 40 CJK characters fit 64 units but not 116 bytes: the whole value fails.
  std::string cjk;
  // 40 characters take 48 units with the 8 around them, so they stay in one piece, but as UTF-8
  // they take 3 × 40 + 8 = 128 bytes. Pieces are cut by units while RSA limits bytes.
  for (int i = 0; i < 40; ++i) cjk += "中";
  EXPECT_FALSE(helper->encryptParamInfo_cert(Value::dict({{"k", cjk}}), userinfoCert()));
  EXPECT_FALSE(helper->encryptParamInfo_cert(Value::dictionary(), std::string("not a certificate")));
}

TEST_F(Ciphers, RawRsaGives256HexDigitsTheKeyOpens) {
  accounttest::AccountPeer peer;
  std::string cert = Settings::stringForKey("PEXO_LOGIN_ACTION_CERT");
  auto hex = helper->encryptString_cert("drowssap", cert);
  ASSERT_TRUE(hex);
  EXPECT_EQ(hex->size(), 256u);
  // Decoding and writing in lower case again gives the same text only if the digits were lower
  // case to begin with.
  EXPECT_EQ(*hex, sec::hexLower(*sec::hexDecode(*hex)));
  EXPECT_EQ(peer.account->openBlock("login_action", sec::toString(*sec::hexDecode(*hex)), true), "drowssap");

  RSA rsa;
  rsa.syncPublicKeyWithInfo(cert);
  EXPECT_EQ(rsa.maxPlainLen(), 116u);
  // The limit is inclusive: 116 bytes pass, and 117 are refused rather than cut.
  EXPECT_TRUE(rsa.encryptWithData(Bytes(116, 'a')));
  EXPECT_FALSE(rsa.encryptWithData(Bytes(117, 'a')));
  EXPECT_FALSE(rsa.encryptToString(std::nullopt));
  EXPECT_EQ(RSA::base64forData(sec::toBytes("ab")), "YWI=");
}

TEST_F(Ciphers, FetchedCertificateIsStoredWithoutMarkersAndEncrypts) {
  accounttest::AccountPeer peer;
  std::string path = PEXOUtils::defaultPEXOPath() + "/pexo/login_cert.cer";
  // Stops the test if a file is already there, since otherwise the checks below could pass on an
  // old certificate.
  ASSERT_FALSE(helper->certExistedByFilePath(path));
  ASSERT_TRUE(helper->fetchLoginCert(path));
  std::string stored = *FileManager::contentsAtPath(path);
  std::string pem = *peer.peer.fixtures().bytes("account", "login-cert.pem");
  // Runs from the line break that ends the BEGIN line up to the END marker, so the stored text
  // starts with a line break and keeps the one before END.
  std::string body = pem.substr(pem.find('\n'), pem.find("-----END") - pem.find('\n'));
  EXPECT_EQ(stored, body);
  EXPECT_EQ(stored.front(), '\n');
  EXPECT_EQ(stored.find("-----"), std::string::npos);

  // The file lacks its markers, yet encryption by path must still accept it; the peer's private
  // key proves that the right certificate was used.
  auto encrypted = helper->encryptString_certFilePath("secret", path);
  ASSERT_TRUE(encrypted);
  EXPECT_EQ(peer.account->openBlock("login", sec::toString(*sec::base64Decode(*encrypted))), "secret");
}

TEST_F(Ciphers, CertificateFetchGivesUpAfterThreeTries) {
  accounttest::AccountPeer peer;
  std::string path = PEXOUtils::defaultPEXOPath() + "/pexo/login_cert.cer";
  struct Case {
    fqpeer::Fault fault;
    size_t requests;
  } cases[] = {{fqpeer::Fault::refuse(), 3},
               {fqpeer::Fault::replace(fqtest::Reply::json("")), 3},
               {fqpeer::Fault::replace(fqtest::Reply::json(R"({"other":1})")), 1}};
  for (auto& c : cases) {
    // Records and faults of the row before would otherwise add to this row's request count.
    peer.peer.clearRecords();
    peer.peer.clearFaults();
    peer.peer.fault("PEXO_CERT_HOST", "/sslcrypt/get_last_cert", c.fault);
    EXPECT_FALSE(helper->fetchLoginCert(path));
    EXPECT_EQ(peer.peer.requests("PEXO_CERT_HOST", "/sslcrypt/get_last_cert").size(), c.requests);
    EXPECT_FALSE(FileManager::fileExists(path));
  }
  // One empty answer, then the certificate.
  peer.peer.clearFaults();
  // Only the first request gets the empty answer, so the fetch succeeds on its second try.
  peer.peer.fault("PEXO_CERT_HOST", "/sslcrypt/get_last_cert", fqpeer::Fault::replace(fqtest::Reply::json("")).once());
  EXPECT_TRUE(helper->fetchLoginCert(path));
}

TEST_F(Ciphers, SavingACertificateKeepsTheLinesBetweenTheMarkers) {
  std::string path = root_ + "/c/cert.cer";
  struct Case {
    std::string cert;
    std::optional<std::string> stored;
  } cases[] = {
      {"-----BEGIN-----\nAAAA\nBBBB\n-----END-----\n", "\nAAAA\nBBBB\n"},
      {"-----BEGIN-----\nAAAA\nBBBB\n-----END-----", "\nAAAA\nBBBB\n"},
      {"no line break", std::nullopt},
      {"only\n", std::nullopt},
  };
  for (const auto& c : cases) {
    // The file of the row before must go first, or the refused rows would find its contents and
    // not an absent file.
    FileManager::removeItem(path);
    EXPECT_EQ(helper->saveCert_certFilePath(c.cert, path), c.stored.has_value()) << c.cert;
    EXPECT_EQ(FileManager::contentsAtPath(path), c.stored) << c.cert;
  }
}

TEST_F(Ciphers, NSDataAesOperation) {
  auto b64 = NSData_AES::AES128EncryptWithKey_iv(Bytes(16, ' '), "0123456789abcdef", "fedcba9876543210");
  ASSERT_TRUE(b64);
  auto cipher = sec::base64Decode(*b64);
  // Decryption here returns the plain bytes as Base64, not the bytes themselves, hence the
  // encoding on the expected side.
  EXPECT_EQ(NSData_AES::AES128DecryptWithKey_iv(*cipher, "0123456789abcdef", "fedcba9876543210"),
            sec::base64Encode(Bytes(16, ' ')));
  // This operation adds no fill of its own: 16 bytes pass, while 15 give nothing.
  EXPECT_FALSE(NSData_AES::AES128EncryptWithKey_iv(Bytes(15, ' '), "0123456789abcdef", "fedcba9876543210"));
}

}  // namespace
