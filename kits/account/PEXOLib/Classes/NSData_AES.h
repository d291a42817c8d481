// AES-128-CBC without a block fill over data already filled to whole blocks,
// with key and IV given as texts (their first 16 UTF-8 bytes, zero-filled).
// Results are Base64 text (one line). Stateless; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace NSData_AES {
// operation 0 encrypts, 1 decrypts; nothing when the cipher fails (the
// data is not whole blocks, another operation).
std::optional<std::string> AES128Operation_key_iv(const platform::foundation::Bytes& data, uint32_t operation,
                                                  const std::string& key, const std::string& iv);
inline std::optional<std::string> AES128EncryptWithKey_iv(const platform::foundation::Bytes& data,
                                                          const std::string& key, const std::string& iv) {
  return AES128Operation_key_iv(data, 0, key, iv);
}
inline std::optional<std::string> AES128DecryptWithKey_iv(const platform::foundation::Bytes& data,
                                                          const std::string& key, const std::string& iv) {
  return AES128Operation_key_iv(data, 1, key, iv);
}
// The first 16 bytes of the text, zero-filled: an AES-128 key or IV.
platform::foundation::Bytes block16(const std::string& text);
}  // namespace NSData_AES
