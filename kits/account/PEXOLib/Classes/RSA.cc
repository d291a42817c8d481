#include "kits/account/PEXOLib/Classes/RSA.h"

#include <cstdio>
#include <string>

#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "platform/foundation/files.h"
#include "platform/security/crypto.h"

namespace sec = platform::security;
using platform::foundation::Bytes;

namespace {
constexpr size_t kOutputBytes = 128;
}

void RSA::syncPublicKey() {
  if (publicKeyPath_.empty()) {
    PEXOLogger::writeLog("Can not find login_cert.cer");
    return;
  }
  auto text = platform::foundation::FileManager::contentsAtPath(publicKeyPath_, nullptr, 1 << 20);
  loadFromText(text ? *text : std::string());
}

void RSA::syncPublicKeyWithInfo(const std::optional<std::string>& base64Certificate) {
  if (!base64Certificate) {
    PEXOLogger::writeLog("加密参数错误");
    return;
  }
  loadFromText(*base64Certificate);
}

void RSA::loadFromText(const std::string& base64) {
  publicKey_.reset();
  auto der = sec::base64Decode(base64, sec::Base64Decoding::ignoreUnknownCharacters);
  if (!der || der->empty()) {
    PEXOLogger::writeLog("Can not read from login_cert.cer");
    return;
  }
  certificate_ = sec::Certificate::fromDer(*der);
  if (!certificate_) {
    PEXOLogger::writeLog("Can not read certificate from login_cert.cer");
    return;
  }
  auto trust = sec::Trust::create({certificate_});
  if (!trust) {
    PEXOLogger::writeLog("SecTrustCreateWithCertificates fail. Error Code: -50");
    return;
  }
  // Only the key is wanted: an expired or unanchored certificate still gives it.
  trust->evaluate();
  publicKey_ = trust->copyPublicKey();
  if (!publicKey_) {
    PEXOLogger::writeLog("SecTrustCopyPublicKey fail");
    return;
  }
  maxPlainLen_ = publicKey_->blockSize() > 12 ? publicKey_->blockSize() - 12 : 0;
}

std::optional<Bytes> RSA::encrypt(const Bytes& data, sec::RsaPadding padding) {
  if (!publicKey_) return std::nullopt;
  if (data.size() > maxPlainLen_) {
    PEXOLogger::writeLog("content(" + std::to_string(data.size()) + ") is too long, must < " +
                         std::to_string(maxPlainLen_));
    return std::nullopt;
  }
  if (publicKey_->blockSize() != kOutputBytes) {
    PEXOLogger::writeLog("SecKeyEncrypt fail. Error Code: -50");
    return std::nullopt;
  }
  auto out = publicKey_->encrypt(data, padding);
  if (!out) PEXOLogger::writeLog("SecKeyEncrypt fail. Error Code: -50");
  return out;
}

std::optional<Bytes> RSA::encryptWithData(const Bytes& data) { return encrypt(data, sec::RsaPadding::pkcs1); }

std::optional<Bytes> RSA::encryptNoPaddingWithData(const Bytes& data) {
  return encrypt(data, sec::RsaPadding::none);
}

std::optional<Bytes> RSA::encryptWithString(const std::optional<std::string>& text) {
  if (!text || !publicKey_) return std::nullopt;
  return encryptWithData(Bytes(text->begin(), text->end()));
}

std::optional<std::string> RSA::encryptToString(const std::optional<std::string>& text) {
  auto out = encryptWithString(text);
  if (!out) return std::nullopt;
  return base64forData(*out);
}

std::optional<std::string> RSA::stringByEncryptedNoPaddingWith(const std::optional<std::string>& text) {
  if (!text || !publicKey_) return std::nullopt;
  auto out = encryptNoPaddingWithData(Bytes(text->begin(), text->end()));
  if (!out) return std::nullopt;
  return sec::hexLower(*out);
}

std::string RSA::base64forData(const Bytes& data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  for (size_t i = 0; i < data.size(); i += 3) {
    uint32_t n = uint32_t(data[i]) << 16;
    if (i + 1 < data.size()) n |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < data.size()) n |= data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}
