// Encryption to the RSA public key of an X.509 certificate (from a file or
// from Base64 text): PKCS #1 v1.5 blocks (Base64 out) or raw RSA (hex out).
// Only 1024-bit keys fit the 128-byte output. One object per call; not
// shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"
#include "platform/security/certificate.h"

class RSA {
 public:
  RSA() = default;
  explicit RSA(std::string certFilePath) : publicKeyPath_(std::move(certFilePath)) {}
  static std::unique_ptr<RSA> initWithCertFilePath(const std::string& path) { return std::make_unique<RSA>(path); }

  // Loads the key from the file at publicKeyPath (its Base64 text).
  void syncPublicKey();
  // Loads the key from the Base64 text of a DER certificate.
  void syncPublicKeyWithInfo(const std::optional<std::string>& base64Certificate);

  // 128 bytes, or nothing (no key, input over maxPlainLen, cipher failure).
  std::optional<platform::foundation::Bytes> encryptWithData(const platform::foundation::Bytes& data);
  std::optional<platform::foundation::Bytes> encryptWithString(const std::optional<std::string>& text);
  // Base64 of encryptWithString: 172 characters.
  std::optional<std::string> encryptToString(const std::optional<std::string>& text);
  std::optional<platform::foundation::Bytes> encryptNoPaddingWithData(const platform::foundation::Bytes& data);
  // Raw RSA of the UTF-8 bytes as 256 lower-case hex digits.
  std::optional<std::string> stringByEncryptedNoPaddingWith(const std::optional<std::string>& text);
  static std::string base64forData(const platform::foundation::Bytes& data);

  const std::string& publicKeyPath() const { return publicKeyPath_; }
  void setPublicKeyPath(std::string path) { publicKeyPath_ = std::move(path); }
  bool hasKey() const { return publicKey_ != nullptr; }
  uint64_t maxPlainLen() const { return maxPlainLen_; }

 private:
  void loadFromText(const std::string& base64);
  std::optional<platform::foundation::Bytes> encrypt(const platform::foundation::Bytes& data,
                                                     platform::security::RsaPadding padding);

  std::shared_ptr<platform::security::PublicKey> publicKey_;
  std::shared_ptr<platform::security::Certificate> certificate_;
  uint64_t maxPlainLen_ = 0;
  std::string publicKeyPath_;
};
