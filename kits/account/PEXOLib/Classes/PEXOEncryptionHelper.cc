#include "kits/account/PEXOLib/Classes/PEXOEncryptionHelper.h"

#include <algorithm>

#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/RSA.h"
#include "platform/foundation/files.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url_connection.h"
#include "platform/security/crypto.h"

namespace sec = platform::security;
namespace fnd = platform::foundation;
using fnd::Bytes;
using fnd::FileManager;
using fnd::Value;

std::shared_ptr<PEXOEncryptionHelper> PEXOEncryptionHelper::sharedInstance() {
  // Never destroyed: jobs still running while the process exits use it.
  static auto* instance = new std::shared_ptr<PEXOEncryptionHelper>(std::make_shared<PEXOEncryptionHelper>());
  return *instance;
}

bool PEXOEncryptionHelper::certExistedByFilePath(const std::optional<std::string>& path) {
  return path && !path->empty() && FileManager::fileExists(*path);
}

bool PEXOEncryptionHelper::fetchLoginCert(const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  platform::network::URLRequest request(fnd::Settings::stringForKey("PEXO_CERT_HOST") + "/sslcrypt/get_last_cert");
  request.setHTTPMethod("GET");
  for (int attempt = 0; attempt < kCertFetchTries; ++attempt) {
    platform::network::URLResponse response;
    platform::network::URLError error;
    auto body = platform::network::URLConnection::sendSynchronousRequest_returningResponse_error(
        request, &response, &error);
    if (!body || body->empty()) {
      PEXOLogger::writeLog("login certificate fetch failed");
      continue;
    }
    Value answer = PEXOJSONUtility::objectFromJSONData(*body);
    const Value& cert = answer["cert"];
    if (!cert.isString()) return false;
    return saveCert_certFilePath(cert.string(), *path);
  }
  return false;
}

void PEXOEncryptionHelper::createFileIfNotExist(const std::string& path) {
  if (FileManager::fileExists(path)) return;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) FileManager::createDirectory(path.substr(0, slash), true);
}

bool PEXOEncryptionHelper::saveCert_certFilePath(const std::string& cert, const std::string& path) {
  if (cert.empty() || path.empty()) return false;
  size_t first = cert.find('\n');
  if (first == std::string::npos) return false;
  size_t end = cert.size() - 1;
  if (cert[end] == '\n') {
    if (end == 0) return false;
    --end;
  }
  size_t last = cert.rfind('\n', end);
  if (last == std::string::npos || last < first) return false;
  createFileIfNotExist(path);
  return FileManager::writeAtomically(path, std::string_view(cert).substr(first, last - first + 1));
}

std::optional<std::string> PEXOEncryptionHelper::encryptString_certFilePath(
    const std::optional<std::string>& text, const std::optional<std::string>& path) {
  if (!text || !certExistedByFilePath(path)) return std::nullopt;
  RSA rsa(*path);
  rsa.syncPublicKey();
  return rsa.encryptToString(text);
}

std::optional<std::string> PEXOEncryptionHelper::encryptString_cert(const std::optional<std::string>& text,
                                                                    const std::optional<std::string>& cert) {
  if (!text || !cert) return std::nullopt;
  RSA rsa;
  rsa.syncPublicKeyWithInfo(cert);
  return rsa.stringByEncryptedNoPaddingWith(text);
}

std::optional<std::string> PEXOEncryptionHelper::userinfo(const Value& info, RSA& rsa) {
  auto json = PEXOJSONUtility::stringFromJSONObject(info);
  if (!json || !rsa.hasKey()) return std::nullopt;
  size_t units = fnd::text::utf16Length(*json);
  Value pieces = Value::array();
  for (size_t from = 0; from < units; from += 64) {
    auto encrypted = rsa.encryptToString(fnd::text::substringUtf16(*json, from, 64));
    if (!encrypted) return std::nullopt;
    pieces.append(*encrypted);
  }
  auto list = PEXOJSONUtility::stringFromJSONObject(pieces);
  if (!list) return std::nullopt;
  return sec::base64Encode(sec::view(*list));
}

std::optional<std::string> PEXOEncryptionHelper::encryptParamInfo_certFilePath(
    const Value& info, const std::optional<std::string>& path) {
  if (info.isNull() || !certExistedByFilePath(path)) return std::nullopt;
  RSA rsa(*path);
  rsa.syncPublicKey();
  return userinfo(info, rsa);
}

std::optional<std::string> PEXOEncryptionHelper::encryptParamInfo_cert(const Value& info,
                                                                       const std::optional<std::string>& cert) {
  if (info.isNull() || !cert) return std::nullopt;
  RSA rsa;
  rsa.syncPublicKeyWithInfo(cert);
  return userinfo(info, rsa);
}

std::string PEXOEncryptionHelper::random32String() {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
  uint32_t numbers[16];
  if (!sec::randomBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(numbers), sizeof numbers))) return {};
  std::string key;
  for (uint32_t n : numbers) key += kAlphabet[n % 62];
  return key;
}

std::string PEXOEncryptionHelper::getAESKey() {
  std::lock_guard lock(keyMu_);
  if (AESKey_.empty()) {
    AESKey_ = random32String();
    if (AESKey_.empty()) AESKey_ = fnd::Settings::stringForKey("PEXO_FALLBACK_AES_KEY");
  }
  return AESKey_;
}

void PEXOEncryptionHelper::setAESKey(const std::string& key) {
  std::lock_guard lock(keyMu_);
  AESKey_ = key;
}

std::string PEXOEncryptionHelper::reverse(const std::optional<std::string>& text) {
  if (!text) return {};
  std::u16string units = fnd::text::utf8ToUtf16(*text);
  return fnd::text::utf16ToUtf8(std::u16string(units.rbegin(), units.rend()));
}

Bytes PEXOEncryptionHelper::paddingBlock(Bytes data) {
  if (size_t rest = data.size() % 16) data.resize(data.size() + 16 - rest, ' ');
  return data;
}

namespace {
std::optional<Bytes> aes128(sec::CryptOperation op, const Bytes& data, const Bytes& key, const Bytes& iv) {
  Bytes k(16, 0), v(16, 0);
  std::copy_n(key.begin(), std::min<size_t>(16, key.size()), k.begin());
  std::copy_n(iv.begin(), std::min<size_t>(16, iv.size()), v.begin());
  Bytes out;
  auto status = sec::aesCrypt(op, sec::CipherMode::cbc, sec::Padding::none, k, v, data, &out);
  if (status != sec::CryptStatus::success) {
    PEXOLogger::writeLog(std::string(op == sec::CryptOperation::encrypt ? "[ERROR] failed to encrypt"
                                                                         : "[ERROR] failed to decrypt") +
                         "| CCCryptoStatus: " + std::to_string(static_cast<int32_t>(status)));
    return std::nullopt;
  }
  return out;
}
}  // namespace

std::optional<Bytes> PEXOEncryptionHelper::encryptAESData_key_iv(const Bytes& data, const Bytes& key, const Bytes& iv) {
  return aes128(sec::CryptOperation::encrypt, data, key, iv);
}

std::optional<Bytes> PEXOEncryptionHelper::decryptAESData_key_iv(const Bytes& data, const Bytes& key, const Bytes& iv) {
  return aes128(sec::CryptOperation::decrypt, data, key, iv);
}

std::optional<Bytes> PEXOEncryptionHelper::AES128EncryptToData(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::string key = getAESKey();
  std::string iv = reverse(key);
  return encryptAESData_key_iv(paddingBlock(Bytes(text.begin(), text.end())), Bytes(key.begin(), key.end()),
                               Bytes(iv.begin(), iv.end()));
}

std::optional<std::string> PEXOEncryptionHelper::AES128Encrypt(const std::string& text) {
  auto data = AES128EncryptToData(text);
  if (!data) return std::nullopt;
  return sec::base64Encode(*data);
}

std::optional<Bytes> PEXOEncryptionHelper::AES128DecryptToData(const std::string& base64) {
  auto data = sec::base64Decode(base64, sec::Base64Decoding::ignoreUnknownCharacters);
  if (!data || data->empty()) return std::nullopt;
  std::string key = getAESKey();
  std::string iv = reverse(key);
  return decryptAESData_key_iv(*data, Bytes(key.begin(), key.end()), Bytes(iv.begin(), iv.end()));
}

std::optional<std::string> PEXOEncryptionHelper::AES128Decrypt(const std::string& base64) {
  auto data = AES128DecryptToData(base64);
  if (!data) return std::nullopt;
  std::string text(data->begin(), data->end());
  if (!fnd::text::isValidUtf8(text)) return std::nullopt;
  return text;
}
