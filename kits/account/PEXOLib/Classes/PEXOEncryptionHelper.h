// The kit's encryption service: the login certificate file (fetched from the
// certificate host), the "userinfo" parameter (compact JSON cut into pieces
// of 64 UTF-16 units, each RSA-encrypted), and AES-128 text encryption under
// the process's random key.
//
// One instance per process. Any thread: the AES key is locked; the
// certificate fetch blocks its thread for at most kCertFetchTries requests.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class PEXOEncryptionHelper {
 public:
  static std::shared_ptr<PEXOEncryptionHelper> sharedInstance();
  // Requests of one fetch before it gives up without a file.
  static constexpr int kCertFetchTries = 3;

  bool certExistedByFilePath(const std::optional<std::string>& path);
  // GET <PEXO_CERT_HOST>/sslcrypt/get_last_cert, synchronously; a failed or
  // empty answer is tried again, at most kCertFetchTries requests in all. The
  // "cert" text of a JSON answer is stored at path. Answers whether a
  // certificate was stored.
  bool fetchLoginCert(const std::optional<std::string>& path);
  // Stores the Base64 body of a PEM text (from its first line break through
  // the line break before the closing marker line). False when nothing was stored.
  bool saveCert_certFilePath(const std::string& cert, const std::string& path);
  // Creates the folder that is to hold path.
  void createFileIfNotExist(const std::string& path);

  // PKCS #1 encryption to the key of the certificate file, as Base64.
  std::optional<std::string> encryptString_certFilePath(const std::optional<std::string>& text,
                                                        const std::optional<std::string>& path);
  // Raw RSA to the key of the certificate text, as 256 hex digits.
  std::optional<std::string> encryptString_cert(const std::optional<std::string>& text,
                                                const std::optional<std::string>& cert);
  // The "userinfo" text: Base64 of the JSON list of the pieces' encryptions;
  // nothing when any piece fails.
  std::optional<std::string> encryptParamInfo_certFilePath(const platform::foundation::Value& info,
                                                           const std::optional<std::string>& path);
  std::optional<std::string> encryptParamInfo_cert(const platform::foundation::Value& info,
                                                   const std::optional<std::string>& cert);

  std::string getAESKey();
  void setAESKey(const std::string& key);
  // 16 characters of [A-Za-z0-9] from the secure generator; "" when it fails.
  std::string random32String();
  // The UTF-16 units in reverse order.
  static std::string reverse(const std::optional<std::string>& text);
  // The data filled with spaces to a multiple of 16.
  static platform::foundation::Bytes paddingBlock(platform::foundation::Bytes data);
  // AES-128-CBC without a block fill (first 16 key bytes, zero-filled; an
  // empty IV is all zero).
  static std::optional<platform::foundation::Bytes> encryptAESData_key_iv(const platform::foundation::Bytes& data,
                                                                        const platform::foundation::Bytes& key,
                                                                        const platform::foundation::Bytes& iv);
  static std::optional<platform::foundation::Bytes> decryptAESData_key_iv(const platform::foundation::Bytes& data,
                                                                        const platform::foundation::Bytes& key,
                                                                        const platform::foundation::Bytes& iv);
  // Space-filled UTF-8 bytes under the current key (IV: the key reversed).
  std::optional<platform::foundation::Bytes> AES128EncryptToData(const std::string& text);
  std::optional<std::string> AES128Encrypt(const std::string& text);
  std::optional<platform::foundation::Bytes> AES128DecryptToData(const std::string& base64);
  std::optional<std::string> AES128Decrypt(const std::string& base64);

 private:
  std::optional<std::string> userinfo(const platform::foundation::Value& info, class RSA& rsa);
  std::mutex keyMu_;
  std::string AESKey_;  // under keyMu_
};
