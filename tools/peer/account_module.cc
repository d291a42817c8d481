#include "tools/peer/account_module.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace fqpeer {

namespace {

// The 1x1 transparent GIF a statistics host answers.
const std::string kPixel("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                         43);

std::optional<std::string> base64Decode(const std::string& text) {
  std::string out((text.size() / 4 + 1) * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (n < 0 || text.size() % 4) return std::nullopt;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace

Reply AccountModule::answer(const Request& request) {
  if (request.host == "PEXO_CERT_HOST") {
    if (request.path() != "/sslcrypt/get_last_cert") return Reply::json(R"({"errno":404})", 404);
    auto pem = context_.fixtures->bytes(name(), "login-cert.pem");
    if (!pem) return Reply::json(R"({"errno":500})", 500);
    return Reply::json(nlohmann::json{{"cert", *pem}}.dump());
  }
  if (request.path() != "/v.gif") return Reply::code(404);
  {
    std::lock_guard lock(mu_);
    pings_.push_back(request.params());
  }
  return Reply::bytes(kPixel, "image/gif");
}

std::vector<std::vector<std::pair<std::string, std::string>>> AccountModule::pings() const {
  std::lock_guard lock(mu_);
  return pings_;
}

std::optional<std::string> AccountModule::openBlock(const std::string& key, const std::string& block, bool raw) const {
  auto pem = context_.fixtures->bytes(name(), key + "-key.pem");
  if (!pem) return std::nullopt;
  BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!pkey) return std::nullopt;
  std::optional<std::string> result;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  size_t outLen = 0;
  if (ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
      EVP_PKEY_CTX_set_rsa_padding(ctx, raw ? RSA_NO_PADDING : RSA_PKCS1_PADDING) > 0 &&
      EVP_PKEY_decrypt(ctx, nullptr, &outLen, reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0) {
    std::string out(outLen, '\0');
    if (EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &outLen,
                         reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0) {
      out.resize(outLen);
      if (raw) out.erase(0, out.find_first_not_of('\0'));
      result = out;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return result;
}

std::optional<std::string> AccountModule::openUserinfo(const std::string& userinfo) const {
  auto listText = base64Decode(userinfo);
  if (!listText) return std::nullopt;
  auto list = nlohmann::json::parse(*listText, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  std::string plain;
  for (const auto& piece : list) {
    if (!piece.is_string()) return std::nullopt;
    auto block = base64Decode(piece.get<std::string>());
    if (!block) return std::nullopt;
    auto opened = openBlock("userinfo", *block);
    if (!opened) return std::nullopt;
    plain += *opened;
  }
  return plain;
}

}  // namespace fqpeer
