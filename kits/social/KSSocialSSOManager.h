// Single sign-on through the Weibo or QQ application on the device: the
// other kit signs the user in, its token is exchanged for the kit's own at
// the kit's server and kept in the token store. Both kits are looked up by
// name; an absent one makes canSSOWithPlatformType answer false. Main thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialOutsideKits.h"

class KSSocialSSOManager : public KSWeiboSDKDelegate,
                           public KSTencentSessionDelegate,
                           public std::enable_shared_from_this<KSSocialSSOManager> {
 public:
  static std::shared_ptr<KSSocialSSOManager> shareSSOManager();
  static void destroyManager();

  // The application can open "mqqOpensdkSSoLogin://" or "mqzoneopensdkapi://".
  bool isInstalledQQClient();
  // The QQ sign-in object, made once an id is registered under "qqdenglu".
  std::shared_ptr<KSTencentOAuth> getQQSSOObj();
  bool canSSOWithPlatformType(const std::string& platform);
  // "sinaweibo" or "qqdenglu"; any other key does nothing.
  void doSSOWithPlatformType_scope_result(const std::string& platform,
                                          const std::optional<std::vector<std::string>>& scope,
                                          KSSocialResultBlock result);
  bool handleOpenURL(const std::string& url);

  void didReceiveWeiboRequest() override {}
  void didReceiveWeiboResponse(const KSWBResponse& response) override;
  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;

  // The sixteen permissions asked of QQ when no scope is given.
  static const std::vector<std::string>& defaultQQPermissions();

 private:
  void convert(const std::string& platform, const std::string& token, const std::string& uid);
  void fail(const std::string& platform);
  void cancel(const std::string& platform);

  KSSocialResultBlock result_;
  std::shared_ptr<KSTencentOAuth> qq_;
  std::mutex qqMu_;
};
