/*
 * Loads RSA public keys and X.509 certificates from PEM or DER through OpenSSL, encrypts single
 * RSA blocks and judges certificate chains. The fromData loaders pick a parser by the PEM marker;
 * the parsers hand their raw OpenSSL pointer to adopt, which makes the object whose destructor
 * frees it. Certificate::publicKey passes through PublicKey::adopt as well, so a key of another
 * type comes out as nullptr. Trust only stores its chain, anchors, date and host; evaluate builds
 * a new store from them on each call, so a setting counts for the evaluations that follow it.
 */
#include "platform/security/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/foundation/clock.h"

namespace platform::security {

namespace {

// These deleters let unique_ptr release OpenSSL objects on the early returns below, so a failing
// path needs no cleanup of its own.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct StoreFree {
  void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
  void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
// Frees the list but not the certificates in it: evaluate pushes borrowed pointers whose
// references belong to the Certificate objects.
struct StackFree {
  void operator()(STACK_OF(X509) * s) const { sk_X509_free(s); }
};

// The BIO reads the caller's memory without copying it, so data must outlive the BIO. The size is
// checked first because BIO_new_mem_buf takes an int and treats a negative length as a request to
// measure a C string.
Bio memBio(const void* data, size_t size) {
  if (size > size_t(INT_MAX)) return nullptr;
  return Bio(BIO_new_mem_buf(data, static_cast<int>(size)));
}

// Finds the marker anywhere, so PEM with explanatory text before its first block still counts as
// PEM.
bool looksPem(ByteView data) {
  static constexpr char kMarker[] = "-----BEGIN ";
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  return text.find(kMarker) != std::string_view::npos;
}

std::string nameLine(const X509_NAME* name) {
  if (!name) return {};
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio) return {};
  // RFC 2253 order puts the last stored part first: a subject stored as O=y, CN=x gives
  // "CN=x,O=y". Taking out ASN1_STRFLGS_ESC_MSB leaves non-ASCII letters as UTF-8 instead of
  // backslash escapes.
  if (X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB) < 0) {
    return {};
  }
  char* data = nullptr;
  // The memory still belongs to the BIO, so the text is copied before bio is destroyed.
  long len = BIO_get_mem_data(bio.get(), &data);
  return len > 0 ? std::string(data, size_t(len)) : std::string();
}

// A missing or unreadable time becomes 0, which a caller cannot tell from the start of 1970.
// timegm reads the fields as UTC, whatever the local time zone.
double asn1TimeToEpoch(const ASN1_TIME* t) {
  if (!t) return 0;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  if (ASN1_TIME_to_tm(t, &tm) != 1) return 0;
  return double(timegm(&tm));
}

// OpenSSL queues errors per thread. Entries left by a failed parse could be taken by later code on
// the same thread for a failure of its own.
void clearErrors() { ERR_clear_error(); }

}  // namespace

// ---- PublicKey

std::shared_ptr<PublicKey> PublicKey::adopt(EVP_PKEY* key) {
  if (!key) return nullptr;
  // The reference is already owned here, so a refused key must be freed; the caller gives the
  // pointer up whatever the answer.
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return std::shared_ptr<PublicKey>(new PublicKey(key));
}

std::shared_ptr<PublicKey> PublicKey::fromDer(ByteView der) {
  if (der.empty() || der.size() > size_t(LONG_MAX)) return nullptr;
  const unsigned char* p = der.data();
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, long(der.size()));
  if (!key) {
    // Not a SubjectPublicKeyInfo, so the bare PKCS #1 form is tried. The d2i functions can move p,
    // hence the return to the start.
    p = der.data();
    key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, long(der.size()));
  }
  clearErrors();
  return adopt(key);
}

std::shared_ptr<PublicKey> PublicKey::fromPem(std::string_view pem) {
  Bio bio = memBio(pem.data(), pem.size());
  if (!bio) return nullptr;
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (!key) {
    // The failed read has used up the BIO, so a new one starts over. This attempt looks at the
    // first PEM block only.
    bio = memBio(pem.data(), pem.size());
    // "RSA PUBLIC KEY" (PKCS #1) blocks: read the body and parse it as DER.
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* body = nullptr;
    long len = 0;
    if (bio && PEM_read_bio(bio.get(), &name, &header, &body, &len) == 1) {
      if (std::strcmp(name, "RSA PUBLIC KEY") == 0) {
        const unsigned char* p = body;
        key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, len);
      }
      OPENSSL_free(name);
      OPENSSL_free(header);
      OPENSSL_free(body);
    }
  }
  clearErrors();
  return adopt(key);
}

std::shared_ptr<PublicKey> PublicKey::fromData(ByteView data) {
  if (looksPem(data)) {
    return fromPem(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  return fromDer(data);
}

PublicKey::~PublicKey() { EVP_PKEY_free(key_); }

size_t PublicKey::blockSize() const {
  int size = EVP_PKEY_get_size(key_);
  return size > 0 ? size_t(size) : 0;
}

std::optional<Bytes> PublicKey::encrypt(ByteView plain, RsaPadding padding) const {
  size_t block = blockSize();
  if (block == 0) return std::nullopt;
  Bytes input;
  if (padding == RsaPadding::pkcs1) {
    // A 128-byte block leaves 128 - 11 = 117 bytes for the input.
    if (plain.size() > block - 11) return std::nullopt;
    input.assign(plain.begin(), plain.end());
  } else {
    if (plain.size() > block) return std::nullopt;
    // RSA_NO_PADDING wants exactly one block of input. Zeros in front keep the number's value: 3
    // bytes for a 128-byte block get 125 zeros.
    input.assign(block - plain.size(), 0);
    input.insert(input.end(), plain.begin(), plain.end());
  }
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key_, nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(
          ctx.get(), padding == RsaPadding::pkcs1 ? RSA_PKCS1_PADDING : RSA_NO_PADDING) != 1) {
    clearErrors();
    return std::nullopt;
  }
  Bytes out(block);
  // Goes in as the room available and comes back as the number of bytes written.
  size_t outLen = out.size();
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &outLen, input.data(), input.size()) != 1) {
    clearErrors();
    return std::nullopt;
  }
  out.resize(outLen);
  return out;
}

Bytes PublicKey::der() const {
  unsigned char* buf = nullptr;
  // With buf null, i2d_PUBKEY allocates the buffer itself, so it must be released with
  // OPENSSL_free after the copy.
  int len = i2d_PUBKEY(key_, &buf);
  if (len <= 0) return {};
  Bytes out(buf, buf + len);
  OPENSSL_free(buf);
  return out;
}

// ---- Certificate

std::shared_ptr<Certificate> Certificate::adopt(X509* cert) {
  if (!cert) return nullptr;
  return std::shared_ptr<Certificate>(new Certificate(cert));
}

std::shared_ptr<Certificate> Certificate::fromDer(ByteView der) {
  if (der.empty() || der.size() > size_t(LONG_MAX)) return nullptr;
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, long(der.size()));
  clearErrors();
  return adopt(cert);
}

std::shared_ptr<Certificate> Certificate::fromPem(std::string_view pem) {
  Bio bio = memBio(pem.data(), pem.size());
  if (!bio) return nullptr;
  // Blocks of other kinds ahead of the certificate, such as a private key, are skipped.
  X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
  clearErrors();
  return adopt(cert);
}

std::shared_ptr<Certificate> Certificate::fromData(ByteView data) {
  if (looksPem(data)) {
    return fromPem(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  return fromDer(data);
}

Certificate::~Certificate() { X509_free(cert_); }

std::string Certificate::subjectSummary() const {
  const X509_NAME* name = X509_get_subject_name(cert_);
  int idx = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (idx >= 0) {
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    unsigned char* utf8 = nullptr;
    int len = ASN1_STRING_to_UTF8(&utf8, value);
    // Length 0 counts too: an empty common name is answered as it is, and only a missing or
    // unconvertible one falls back to the whole subject.
    if (len >= 0) {
      std::string out(reinterpret_cast<char*>(utf8), size_t(len));
      OPENSSL_free(utf8);
      return out;
    }
  }
  return subjectName();
}

std::string Certificate::subjectName() const { return nameLine(X509_get_subject_name(cert_)); }
std::string Certificate::issuerName() const { return nameLine(X509_get_issuer_name(cert_)); }
double Certificate::notBefore() const { return asn1TimeToEpoch(X509_get0_notBefore(cert_)); }
double Certificate::notAfter() const { return asn1TimeToEpoch(X509_get0_notAfter(cert_)); }

Bytes Certificate::der() const {
  unsigned char* buf = nullptr;
  int len = i2d_X509(cert_, &buf);
  if (len <= 0) return {};
  Bytes out(buf, buf + len);
  OPENSSL_free(buf);
  return out;
}

std::shared_ptr<PublicKey> Certificate::publicKey() const {
  EVP_PKEY* key = X509_get_pubkey(cert_);  // a new reference
  return PublicKey::adopt(key);
}

// ---- Trust

std::unique_ptr<Trust> Trust::create(std::vector<std::shared_ptr<Certificate>> certificates) {
  if (certificates.empty()) return nullptr;
  // One null entry refuses the whole list, because evaluate and copyPublicKey dereference the
  // entries without checking.
  for (const auto& c : certificates) {
    if (!c) return nullptr;
  }
  return std::unique_ptr<Trust>(new Trust(std::move(certificates)));
}

void Trust::setAnchorCertificates(std::vector<std::shared_ptr<Certificate>> anchors) {
  anchors_.clear();
  for (auto& a : anchors) {
    if (a) anchors_.push_back(std::move(a));
  }
  // Set even when the list was empty or held only nulls. With anchorsOnly_ still true, evaluate
  // then has no root to trust at all.
  anchorsSet_ = true;
}

TrustResult Trust::evaluate(std::string* reason) {
  if (reason) reason->clear();
  std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
  // Declared after store so that it is destroyed first; the context points into the store.
  std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
  std::unique_ptr<STACK_OF(X509), StackFree> chain(sk_X509_new_null());
  if (!store || !ctx || !chain) return TrustResult::otherError;
  for (const auto& a : anchors_) X509_STORE_add_cert(store.get(), a->native());
  // The system's roots are left out only when anchors were set and anchorsOnly_ is true.
  if (!anchorsSet_ || !anchorsOnly_) X509_STORE_set_default_paths(store.get());
  // Starts at 1 because the leaf is passed separately below. These intermediates only help to
  // build the path and are not trusted by being here.
  for (size_t i = 1; i < certs_.size(); ++i) sk_X509_push(chain.get(), certs_[i]->native());
  if (X509_STORE_CTX_init(ctx.get(), store.get(), certs_[0]->native(), chain.get()) != 1) {
    clearErrors();
    return TrustResult::otherError;
  }
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  double when = verifyDate_ ? *verifyDate_ : foundation::nowEpochSeconds();
  // floor rounds towards the past for dates before 1970 too: -0.5 becomes -1, where a plain cast
  // would give 0.
  X509_VERIFY_PARAM_set_time(param, time_t(std::floor(when)));
  if (!host_.empty()) X509_VERIFY_PARAM_set1_host(param, host_.c_str(), host_.size());
  int ok = X509_verify_cert(ctx.get());
  int err = X509_STORE_CTX_get_error(ctx.get());
  clearErrors();
  if (ok == 1) return TrustResult::unspecified;
  // Reached only on a failed verification; after success, or an early otherError, *reason stays
  // empty.
  if (reason) *reason = X509_verify_cert_error_string(err);
  // Codes not listed, such as X509_V_ERR_CERT_SIGNATURE_FAILURE, end as fatalTrustFailure, so a
  // new recoverable case has to be added here by name.
  switch (err) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_INVALID_PURPOSE:
      return TrustResult::recoverableTrustFailure;
    case X509_V_ERR_CERT_REVOKED:
    case X509_V_ERR_CERT_REJECTED:
      return TrustResult::deny;
    default:
      return TrustResult::fatalTrustFailure;
  }
}

std::shared_ptr<PublicKey> Trust::copyPublicKey() const { return certs_[0]->publicKey(); }

}  // namespace platform::security
