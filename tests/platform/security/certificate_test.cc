/*
 * Exercises the certificate, public key and trust wrappers with keys and certificates made by
 * OpenSSL at run time. makeCert builds and signs an X509 and hands it over as a Certificate; the
 * RSA tests take public keys from it, encrypt through the wrapper and decrypt with the raw private
 * key, so the result is checked independently. The trust tests judge a leaf under different
 * anchors, dates and host names. Fixture keys are generated once per suite and held in static
 * pointers until teardown, while the trust certificates are built again before each test.
 */
#include "platform/security/certificate.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

#include "platform/foundation/clock.h"

namespace platform::security {
namespace {

// EVP_PKEY is reference counted, so this drops one reference; a certificate that still holds the
// key keeps it alive.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

Pkey makeRsaKey(unsigned bits) { return Pkey(EVP_RSA_gen(bits)); }

// A certificate for `subjectCn`, signed by `signer` with the issuer name
// `issuerCn`, valid from now-1 day to now+`days`.
std::shared_ptr<Certificate> makeCert(EVP_PKEY* subjectKey, const char* subjectCn,
                                      EVP_PKEY* signer, const char* issuerCn, long days = 30,
                                      bool isCa = false) {
  X509* x = X509_new();
  // The encoded version counts from zero, so 2 means X.509 v3, the version that may carry the
  // extensions added below.
  X509_set_version(x, 2);
  if (isCa) {
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // Subject and issuer are both x because the CA certificates made here are self-signed.
    X509V3_set_ctx(&v3, x, x, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE");
    // X509_add_ext stores a copy, so the local extension is freed after each addition.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    ext = X509V3_EXT_conf_nid(nullptr, &v3, NID_key_usage, "critical,keyCertSign,cRLSign");
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  ASN1_INTEGER_set(X509_get_serialNumber(x), 4711);
  X509_gmtime_adj(X509_getm_notBefore(x), -86400);
  // Both times are offsets in seconds from now: 10 days gives 864000, and with the start a day
  // back the certificate is valid at once.
  X509_gmtime_adj(X509_getm_notAfter(x), days * 86400);
  X509_set_pubkey(x, subjectKey);
  // This pointer belongs to the certificate, so adding entries edits the subject in place. The
  // issuer name further down is a separate object that is copied in and then freed.
  X509_NAME* subject = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("蕨笔测试"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(subjectCn), -1, -1, 0);
  X509_NAME* issuer = X509_NAME_new();
  X509_NAME_add_entry_by_txt(issuer, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("蕨笔测试"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(issuerCn), -1, -1, 0);
  X509_set_issuer_name(x, issuer);
  X509_NAME_free(issuer);
  // Signing comes last because the signature covers the fields set above; a later change would
  // break it. Nothing ties signer to issuerCn, which lets ForgedSignatureIsFatal name one CA and
  // sign with another key.
  X509_sign(x, signer, EVP_sha256());
  return Certificate::adopt(x);
}

std::string pemOf(const Certificate& cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert.native());
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The data pointer refers to the buffer inside the BIO, so the text must be copied before
  // BIO_free.
  std::string out(data, size_t(len));
  BIO_free(bio);
  return out;
}

std::string publicPemOf(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string out(data, size_t(len));
  BIO_free(bio);
  return out;
}

// Undoes PublicKey::encrypt with plain OpenSSL calls. A failed decryption gives empty Bytes, which
// no caller here expects as plain text.
Bytes decrypt(EVP_PKEY* key, ByteView cipher, int padding) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  EVP_PKEY_decrypt_init(ctx);
  EVP_PKEY_CTX_set_rsa_padding(ctx, padding);
  size_t len = 0;
  // With a null output this call just reports the room needed, 128 bytes for a 1024-bit key. The
  // second call overwrites len with the real length, which is shorter once padding is removed.
  EVP_PKEY_decrypt(ctx, nullptr, &len, cipher.data(), cipher.size());
  Bytes out(len);
  if (EVP_PKEY_decrypt(ctx, out.data(), &len, cipher.data(), cipher.size()) != 1) len = 0;
  out.resize(len);
  EVP_PKEY_CTX_free(ctx);
  return out;
}

class RsaTest : public testing::Test {
 protected:
  // RSA key generation is slow, so the suite makes one key. release() passes ownership to the
  // static pointer, which TearDownTestSuite frees.
  static void SetUpTestSuite() { key_ = makeRsaKey(1024).release(); }
  static void TearDownTestSuite() { EVP_PKEY_free(key_); }
  static EVP_PKEY* key_;
};
EVP_PKEY* RsaTest::key_ = nullptr;

TEST_F(RsaTest, KeyFromEveryForm) {
  auto cert = makeCert(key_, "login", key_, "login");
  ASSERT_TRUE(cert);
  Bytes certDer = cert->der();
  std::string certPem = pemOf(*cert);
  Bytes keyDer = cert->publicKey()->der();
  // Written by OpenSSL straight from the original key, not through the certificate, so the
  // comparison below also ties the wrapper's DER to key_.
  std::string keyPem = publicPemOf(key_);

  std::shared_ptr<PublicKey> keys[] = {
      Certificate::fromDer(certDer)->publicKey(),
      Certificate::fromPem(certPem)->publicKey(),
      Certificate::fromData(view(certPem))->publicKey(),
      // The kit keeps certificates as Base64 of the DER form.
      Certificate::fromDer(*base64Decode(base64Encode(certDer, Base64Lines::every64),
                                         Base64Decoding::ignoreUnknownCharacters))
          ->publicKey(),
      PublicKey::fromDer(keyDer),
      PublicKey::fromPem(keyPem),
      PublicKey::fromData(keyDer),
  };
  for (const auto& key : keys) {
    ASSERT_TRUE(key);
    // 1024 bits divided by 8.
    EXPECT_EQ(key->blockSize(), 128u);
    EXPECT_EQ(key->der(), keyDer);
  }
}

TEST_F(RsaTest, Pkcs1EncryptionDecryptsWithThePrivateKey) {
  auto key = makeCert(key_, "login", key_, "login")->publicKey();
  ASSERT_TRUE(key);
  Bytes plain = toBytes(R"({"login_type":"3","username":"张三"})");
  auto a = key->encrypt(plain, RsaPadding::pkcs1);
  auto b = key->encrypt(plain, RsaPadding::pkcs1);
  ASSERT_TRUE(a && b);
  // RSA output is as long as the modulus, however short the input.
  EXPECT_EQ(a->size(), 128u);
  EXPECT_NE(*a, *b);  // random padding
  EXPECT_EQ(decrypt(key_, *a, RSA_PKCS1_PADDING), plain);
  EXPECT_EQ(decrypt(key_, *b, RSA_PKCS1_PADDING), plain);

  // Block size less 11 is the longest input.
  EXPECT_TRUE(key->encrypt(Bytes(117, 'x'), RsaPadding::pkcs1).has_value());
  // PKCS #1 v1.5 needs 3 fixed bytes and at least 8 random ones. With 118 bytes of input, 128 -
  // 118 - 3 leaves 7.
  EXPECT_FALSE(key->encrypt(Bytes(118, 'x'), RsaPadding::pkcs1).has_value());
}

TEST_F(RsaTest, RawEncryptionIsDeterministicAndLeftFilled) {
  auto key = PublicKey::fromPem(publicPemOf(key_));
  ASSERT_TRUE(key);
  Bytes plain = toBytes("drowssap");
  auto a = key->encrypt(plain, RsaPadding::none);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->size(), 128u);
  EXPECT_EQ(key->encrypt(plain, RsaPadding::none), a);
  Bytes back = decrypt(key_, *a, RSA_NO_PADDING);
  ASSERT_EQ(back.size(), 128u);
  // The 8 input bytes sit at the end of the block, behind 128 - 8 = 120 zero bytes. Without
  // padding the recipient gets the whole block and must strip the zeros itself.
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 120), Bytes(120, 0));
  EXPECT_EQ(Bytes(back.begin() + 120, back.end()), plain);

  // 129 bytes exceed the block whatever their value. In the next case the length fits, but 128
  // bytes of 0xff form the largest 1024-bit number, which no 1024-bit modulus exceeds.
  EXPECT_FALSE(key->encrypt(Bytes(129, 1), RsaPadding::none).has_value());
  // A full block above the modulus is refused.
  EXPECT_FALSE(key->encrypt(Bytes(128, 0xff), RsaPadding::none).has_value());
}

TEST(CertificateTest, FieldsAndBadInput) {
  Pkey key = makeRsaKey(1024);
  auto cert = makeCert(key.get(), "passport.example", key.get(), "Example CA", 10);
  ASSERT_TRUE(cert);
  EXPECT_EQ(cert->subjectSummary(), "passport.example");
  // makeCert adds O before CN and the name string lists them in reverse. The UTF-8 organisation
  // must come out unescaped.
  EXPECT_EQ(cert->subjectName(), "CN=passport.example,O=蕨笔测试");
  EXPECT_EQ(cert->issuerName(), "CN=Example CA,O=蕨笔测试");
  double now = double(std::time(nullptr));
  // makeCert read the time a moment earlier and certificates store whole seconds, hence the
  // tolerance of 5 seconds.
  EXPECT_NEAR(cert->notBefore(), now - 86400, 5);
  EXPECT_NEAR(cert->notAfter(), now + 10 * 86400, 5);

  Bytes der = cert->der();
  Bytes truncated(der.begin(), der.begin() + long(der.size() / 2));
  EXPECT_FALSE(Certificate::fromDer(truncated));
  EXPECT_FALSE(Certificate::fromDer({}));
  // The PEM frame and its Base64 are well formed, but AAAA decodes to three zero bytes, which are
  // no certificate.
  EXPECT_FALSE(Certificate::fromPem("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
  EXPECT_FALSE(PublicKey::fromDer(toBytes("not a key")));
  EXPECT_FALSE(PublicKey::fromPem(""));

  // A key that is not RSA gives no public key.
  Pkey ec(EVP_EC_gen("P-256"));
  // The certificate itself is valid and loads; just the request for its key comes back null.
  auto ecCert = makeCert(ec.get(), "ec", ec.get(), "ec");
  ASSERT_TRUE(ecCert);
  EXPECT_FALSE(ecCert->publicKey());
}

class TrustTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    caKey_ = makeRsaKey(1024).release();
    leafKey_ = makeRsaKey(1024).release();
    otherKey_ = makeRsaKey(1024).release();
  }
  static void TearDownTestSuite() {
    for (EVP_PKEY* k : {caKey_, leafKey_, otherKey_}) EVP_PKEY_free(k);
  }
  void SetUp() override {
    // The roots are self-signed with the CA extensions. The leaf is signed by caKey_ and names
    // Fern CA as issuer, so its chain ends at ca_ and not at otherCa_.
    ca_ = makeCert(caKey_, "Fern CA", caKey_, "Fern CA", 3650, true);
    leaf_ = makeCert(leafKey_, "login.example", caKey_, "Fern CA");
    otherCa_ = makeCert(otherKey_, "Other CA", otherKey_, "Other CA", 3650, true);
  }
  // Builds a new Trust for each call, so no anchor, date or host name carries over from an earlier
  // evaluation.
  TrustResult evaluate(std::shared_ptr<Certificate> leaf,
                       std::vector<std::shared_ptr<Certificate>> anchors) {
    auto trust = Trust::create({std::move(leaf)});
    trust->setAnchorCertificates(std::move(anchors));
    return trust->evaluate();
  }
  static EVP_PKEY *caKey_, *leafKey_, *otherKey_;
  std::shared_ptr<Certificate> ca_, leaf_, otherCa_;
};

EVP_PKEY* TrustTest::caKey_ = nullptr;
EVP_PKEY* TrustTest::leafKey_ = nullptr;
EVP_PKEY* TrustTest::otherKey_ = nullptr;

TEST_F(TrustTest, PassesOnlyUnderItsAnchor) {
  // unspecified is the passing result: the chain is good and no explicit trust setting decided it.
  EXPECT_EQ(evaluate(leaf_, {ca_}), TrustResult::unspecified);
  // An unrelated anchor listed first must not hide the right one.
  EXPECT_EQ(evaluate(leaf_, {otherCa_, ca_}), TrustResult::unspecified);
  EXPECT_EQ(evaluate(leaf_, {otherCa_}), TrustResult::recoverableTrustFailure);
  // The system roots do not know the test CA.
  auto trust = Trust::create({leaf_});
  std::string reason;
  EXPECT_EQ(trust->evaluate(&reason), TrustResult::recoverableTrustFailure);
  EXPECT_FALSE(reason.empty());
  // Failing or not, the leaf's key can be taken out.
  ASSERT_TRUE(trust->copyPublicKey());
  EXPECT_EQ(trust->copyPublicKey()->der(), leaf_->publicKey()->der());
  EXPECT_FALSE(Trust::create({}));
}

TEST_F(TrustTest, ForgedSignatureIsFatal) {
  // Names the CA as issuer but is signed by another key.
  auto forged = makeCert(leafKey_, "login.example", otherKey_, "Fern CA");
  // The issuer name leads to the anchor, so the chain is found and the signature check is what
  // fails. An unknown issuer would give the recoverable result instead.
  EXPECT_EQ(evaluate(forged, {ca_}), TrustResult::fatalTrustFailure);
}

TEST_F(TrustTest, ValidityFollowsThePlatformClock) {
  auto trust = Trust::create({leaf_});
  trust->setAnchorCertificates({ca_});
  // One minute past the leaf's end. The CA runs for 3650 days, so the leaf alone has expired.
  trust->setVerifyDate(leaf_->notAfter() + 60);
  EXPECT_EQ(trust->evaluate(), TrustResult::recoverableTrustFailure);

  // An hour before the leaf becomes valid. evaluate() sets no verify date, so this trust takes its
  // time from the current clock.
  auto clock = std::make_shared<foundation::ManualClock>(leaf_->notBefore() - 3600);
  foundation::setCurrentClock(clock);
  EXPECT_EQ(evaluate(leaf_, {ca_}), TrustResult::recoverableTrustFailure);
  clock->setEpochSeconds(leaf_->notBefore() + 3600);
  EXPECT_EQ(evaluate(leaf_, {ca_}), TrustResult::unspecified);
  // Uninstalls the manual clock, which would otherwise stay current for whichever test runs next.
  foundation::setCurrentClock(nullptr);
}

TEST_F(TrustTest, HostNameIsChecked) {
  auto trust = Trust::create({leaf_});
  trust->setAnchorCertificates({ca_});
  trust->setHostName("login.example");
  // makeCert writes no subject alternative name, so the match has to come from the subject's CN.
  EXPECT_EQ(trust->evaluate(), TrustResult::unspecified);
  trust->setHostName("evil.example");
  // The same Trust is evaluated again: a new host name must replace the old one and the earlier
  // pass must not stick.
  EXPECT_EQ(trust->evaluate(), TrustResult::recoverableTrustFailure);
}

}  // namespace
}  // namespace platform::security
