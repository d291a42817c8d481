#include "kits/account/PEXOLib/Classes/PEXOEncryptorAES.h"

#include <algorithm>
#include <string>

#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "platform/foundation/text.h"
#include "platform/security/crypto.h"

namespace sec = platform::security;
using Bytes = PEXOEncryptorAES::Bytes;

namespace {

Bytes filled(const Bytes& source, size_t size) {
  Bytes b(size, 0);
  std::copy_n(source.begin(), std::min(size, source.size()), b.begin());
  return b;
}

std::optional<Bytes> run(sec::CryptOperation op, const Bytes& data, const Bytes& key, const std::optional<Bytes>& iv) {
  Bytes out;
  auto status = sec::aesCrypt(op, sec::CipherMode::cbc, sec::Padding::pkcs7, filled(key, 32),
                              filled(iv ? *iv : Bytes(), 16), data, &out);
  if (status != sec::CryptStatus::success) {
    PEXOLogger::writeLog(std::string(op == sec::CryptOperation::encrypt ? "[ERROR] failed to encrypt|CCCryptoStatus: "
                                                                         : "[ERROR] failed to decrypt| CCCryptoStatus: ") +
                         std::to_string(static_cast<int32_t>(status)));
    return std::nullopt;
  }
  return out;
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace

std::optional<Bytes> PEXOEncryptorAES::encryptData_key_iv(const Bytes& data, const Bytes& key,
                                                          const std::optional<Bytes>& iv) {
  return run(sec::CryptOperation::encrypt, data, key, iv);
}

std::optional<Bytes> PEXOEncryptorAES::decryptData_key_iv(const Bytes& data, const Bytes& key,
                                                          const std::optional<Bytes>& iv) {
  return run(sec::CryptOperation::decrypt, data, key, iv);
}

std::optional<Bytes> PEXOEncryptorAES::encryptString_keyString_ivString(const std::string& text,
                                                                        const std::string& key,
                                                                        const std::string& iv) {
  return encryptData_key_iv(bytesOf(text), bytesOf(key), bytesOf(iv));
}

std::optional<std::string> PEXOEncryptorAES::decryptData_keyString_ivString(const Bytes& data,
                                                                            const std::string& key,
                                                                            const std::string& iv) {
  auto plain = decryptData_key_iv(data, bytesOf(key), bytesOf(iv));
  if (!plain) return std::nullopt;
  std::string text(plain->begin(), plain->end());
  if (!platform::foundation::text::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<Bytes> PEXOEncryptorAES::encryptDataFromObject_keyString_ivString(
    const platform::foundation::Value& object, const std::string& key, const std::string& iv) {
  auto json = PEXOJSONUtility::stringFromJSONObject(object);
  if (!json) return std::nullopt;
  return encryptString_keyString_ivString(*json, key, iv);
}

platform::foundation::Value PEXOEncryptorAES::decryptObjectFromData_keyString_ivString(const Bytes& data,
                                                                                       const std::string& key,
                                                                                       const std::string& iv) {
  auto text = decryptData_keyString_ivString(data, key, iv);
  if (!text) return platform::foundation::Value();
  return PEXOJSONUtility::objectFromJSONString(*text);
}

Bytes PEXOEncryptorAES::generateIv() { return sec::randomBytes(16); }
