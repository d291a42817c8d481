// The token records of authorised platform accounts: KSSocialUserInfo is one
// record, KSSocialUserVector the process-wide store that keeps one per
// platform in memory and each in the keychain ("share_sdk_" + platform), so
// that an authorisation survives restarts. Main thread; creation is locked.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

class KSSocialUserInfo {
 public:
  // Fills the record from a server answer or the authorisation page's
  // parameters; "expires_in" is seconds from now.
  void storeTokenInfo(const platform::foundation::Value& answer);
  // Each present field under its storage key ("expires_in" a date).
  platform::foundation::Value prepareDictionaryParams() const;
  void replyUserInfo(const platform::foundation::Value& stored);
  // Token, expiry, session key and secret present and the expiry ahead.
  bool isTokenInfoValid() const;
  void clearUserInfo();

  std::optional<std::string> access_token;
  std::optional<double> expires_in;  // seconds since 1970
  std::optional<std::string> session_key;
  std::optional<std::string> session_secret;
  std::optional<std::string> userName;
  std::optional<std::string> userId;
  std::optional<std::string> mediaId;
};

class KSSocialUserVector {
 public:
  // The one store; made on first use with the records of the keychain for
  // every platform of "auth_platform".
  static std::shared_ptr<KSSocialUserVector> defaultUserVector();
  static void destroyUserVector();

  // Writes the record to the keychain and keeps it (a null record does nothing).
  void updateUserInfo_platformType(const std::shared_ptr<KSSocialUserInfo>& info,
                                   const std::string& platform);
  // Empties the record in memory and deletes its keychain item.
  void clearUserInfoWithPlatformType(const std::string& platform);
  std::shared_ptr<KSSocialUserInfo> getUserInfoWithPlatformType(const std::string& platform) const;

  std::map<std::string, std::shared_ptr<KSSocialUserInfo>> userList;

  KSSocialUserVector();
};

// The keychain's service of the kit's token items.
inline constexpr const char* kKSSocialKeychainService = "com.kestu.social.share";
