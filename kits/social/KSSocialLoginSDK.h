// The kit's sign-in entry: registers the API key and the Weibo and QQ app
// ids, then authorises, tests, reads and forgets the tokens of account
// platforms, without sharing. Class operations, main thread; it keeps no
// state of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialError.h"

class KSSocialLoginSDK {
 public:
  static void registerApiKey(const std::string& apiKey);
  static void registerSinaWeiboApp(const std::string& appId);
  static void registerQQApp(const std::string& appId);
  static void destroy();

  static bool isAccessTokenValidWithPlatformType(const std::string& platform);
  static void clearAuthorizeInfoWithPlatformType(const std::string& platform);
  static void clearAllAuthorizeInfo();
  static void authorizeWithPlatformType_supportedInterfaceOrientations_isStatusBarHidden_lightApiKey_ksuss_result(
      const std::string& platform, long orientations, bool statusBarHidden, const std::optional<std::string>& lightApiKey,
      const std::optional<std::string>& ksuss, KSSocialResultBlock result);
  static void getUserInfoWithPlatformType_result(const std::string& platform, KSSocialResultBlock result);
  static bool handleOpenURL(const std::string& url);

  // The account platforms of the sign-in part, in order.
  static const std::vector<std::string>& loginPlatforms();
};
