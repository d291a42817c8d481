// Public keys, X.509 certificates and trust evaluation on OpenSSL.
//
// Objects are immutable once made and may be shared between threads.
// Nothing throws; a failed load answers an empty pointer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/security/crypto.h"

struct evp_pkey_st;
struct x509_st;

namespace platform::security {

enum class RsaPadding {
  pkcs1,  // PKCS #1 version 1.5 encryption blocks (random, at most blockSize-11 bytes)
  none,   // raw RSA: the input, left-filled with zero bytes, as one number
};

// An RSA public key.
class PublicKey {
 public:
  // From DER (SubjectPublicKeyInfo, or a PKCS #1 RSAPublicKey).
  static std::shared_ptr<PublicKey> fromDer(ByteView der);
  // From PEM text ("PUBLIC KEY" or "RSA PUBLIC KEY").
  static std::shared_ptr<PublicKey> fromPem(std::string_view pem);
  // PEM when the text holds a PEM marker, else DER.
  static std::shared_ptr<PublicKey> fromData(ByteView data);
  // Takes ownership of a key made by OpenSSL; nullptr for a key that is not RSA.
  static std::shared_ptr<PublicKey> adopt(evp_pkey_st* key);

  ~PublicKey();
  PublicKey(const PublicKey&) = delete;
  PublicKey& operator=(const PublicKey&) = delete;

  // Bytes of one cipher block (the modulus size): 128 for a 1024-bit key.
  size_t blockSize() const;
  // Encrypts one block. nullopt when the input is too long for the padding
  // (pkcs1: more than blockSize-11 bytes; none: more than blockSize bytes or
  // a value not below the modulus) or OpenSSL fails. The result is always
  // blockSize bytes.
  std::optional<Bytes> encrypt(ByteView plain, RsaPadding padding) const;
  // The key as DER SubjectPublicKeyInfo.
  Bytes der() const;
  // Borrowed OpenSSL key, valid while this object lives.
  evp_pkey_st* native() const { return key_; }

 private:
  explicit PublicKey(evp_pkey_st* key) : key_(key) {}
  evp_pkey_st* key_;
};

// An X.509 certificate.
class Certificate {
 public:
  static std::shared_ptr<Certificate> fromDer(ByteView der);
  // The first certificate of a PEM text.
  static std::shared_ptr<Certificate> fromPem(std::string_view pem);
  // PEM when the data holds a PEM marker, else DER.
  static std::shared_ptr<Certificate> fromData(ByteView data);
  // Takes ownership of a certificate made by OpenSSL.
  static std::shared_ptr<Certificate> adopt(x509_st* cert);

  ~Certificate();
  Certificate(const Certificate&) = delete;
  Certificate& operator=(const Certificate&) = delete;

  // The readable summary of the subject: its common name, else the whole
  // subject in one line.
  std::string subjectSummary() const;
  // Subject and issuer in one line, RFC 2253 style ("CN=x,O=y").
  std::string subjectName() const;
  std::string issuerName() const;
  // Validity in seconds since 1970.
  double notBefore() const;
  double notAfter() const;
  Bytes der() const;
  // The certificate's key; nullptr when it is not an RSA key.
  std::shared_ptr<PublicKey> publicKey() const;
  x509_st* native() const { return cert_; }

 private:
  explicit Certificate(x509_st* cert) : cert_(cert) {}
  x509_st* cert_;
};

// Results of an evaluation, with the platform's numbers.
enum class TrustResult : int {
  invalid = 0,
  proceed = 1,
  deny = 3,
  unspecified = 4,              // trusted through an anchor
  recoverableTrustFailure = 5,  // untrusted anchor, expired, wrong host
  fatalTrustFailure = 6,        // malformed chain, bad signature
  otherError = 7,
};

// A trust object for one leaf certificate and its intermediates under the
// basic X.509 policy (optionally an SSL server policy with a host name).
// Not thread-safe; make one per evaluation.
class Trust {
 public:
  // certificates[0] is the leaf. Answers nullptr for an empty list.
  static std::unique_ptr<Trust> create(std::vector<std::shared_ptr<Certificate>> certificates);

  // Anchors to trust instead of the system's roots.
  void setAnchorCertificates(std::vector<std::shared_ptr<Certificate>> anchors);
  // With false, the system's roots are trusted as well as the anchors
  // (true, only the anchors, is the default once anchors are set).
  void setAnchorCertificatesOnly(bool only) { anchorsOnly_ = only; }
  // The time at which validity is checked, in seconds since 1970. By default
  // the platform clock's time.
  void setVerifyDate(double epochSeconds) { verifyDate_ = epochSeconds; }
  // Also require the leaf to name this host (SSL server policy).
  void setHostName(std::string host) { host_ = std::move(host); }

  // Evaluates and answers the result. *reason (optional) gets OpenSSL's text
  // for a failure.
  TrustResult evaluate(std::string* reason = nullptr);
  // The leaf's public key, whether or not the evaluation passed.
  std::shared_ptr<PublicKey> copyPublicKey() const;

 private:
  explicit Trust(std::vector<std::shared_ptr<Certificate>> certs) : certs_(std::move(certs)) {}
  std::vector<std::shared_ptr<Certificate>> certs_;
  std::vector<std::shared_ptr<Certificate>> anchors_;
  bool anchorsSet_ = false;
  bool anchorsOnly_ = true;
  std::optional<double> verifyDate_;
  std::string host_;
};

}  // namespace platform::security
