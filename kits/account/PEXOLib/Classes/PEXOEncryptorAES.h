// AES-256-CBC with PKCS #7 fill for the shared login store: key and IV
// texts give their first 32 and 16 UTF-8 bytes (zero-filled). Stateless;
// any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value.h"

class PEXOEncryptorAES {
 public:
  using Bytes = platform::foundation::Bytes;
  static std::optional<Bytes> encryptData_key_iv(const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv);
  static std::optional<Bytes> decryptData_key_iv(const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv);
  static std::optional<Bytes> encryptString_keyString_ivString(const std::string& text, const std::string& key,
                                                               const std::string& iv);
  // The decrypted bytes as UTF-8 text; nothing when they do not decrypt or are not UTF-8.
  static std::optional<std::string> decryptData_keyString_ivString(const Bytes& data, const std::string& key,
                                                                   const std::string& iv);
  // The object's compact JSON text, encrypted.
  static std::optional<Bytes> encryptDataFromObject_keyString_ivString(const platform::foundation::Value& object,
                                                                       const std::string& key, const std::string& iv);
  // The decrypted text read as JSON (a dictionary or list); null otherwise.
  static platform::foundation::Value decryptObjectFromData_keyString_ivString(const Bytes& data,
                                                                              const std::string& key,
                                                                              const std::string& iv);
  // 16 secure random bytes (empty when the generator fails).
  static Bytes generateIv();
};
