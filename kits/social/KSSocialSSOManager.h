// Single sign-on through the Weibo or QQ application on the device: the
// other kit signs the user in, its token is exchanged for the kit's own at
// the kit's server and kept in the token store. Both kits are looked up by
// name; an absent one makes canSSOWithPlatformType answer false. Main thread.
//
// An answer counts only for the sign-on waiting for it: each request carries
// a fresh random state that its answer must bring back, an answer with no
// request pending (or another state) is ignored, and the first answer ends
// the wait (handleApp goes back to none), so that another application
// opening the kit's URL scheme cannot slip in a token of its own.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialOutsideKits.h"

class KSSocialSSOManager : public KSWeiboSDKDelegate,
                           public KSQQSignInDelegate,
                           public std::enable_shared_from_this<KSSocialSSOManager> {
 public:
  static std::shared_ptr<KSSocialSSOManager> shareSSOManager();
  static void destroyManager();

  // The application can open "mqqOpensdkSSoLogin://" or "mqzoneopensdkapi://".
  bool isInstalledQQClient();
  // The QQ sign-in object, made once an id is registered under "qqdenglu".
  std::shared_ptr<KSQQSignInObject> getQQSSOObj();
  bool canSSOWithPlatformType(const std::string& platform);
  // "sinaweibo" or "qqdenglu"; any other key does nothing.
  void doSSOWithPlatformType_scope_result(const std::string& platform,
                                          const std::optional<std::vector<std::string>>& scope,
                                          KSSocialResultBlock result);
  // False, and nothing is handed on, unless a sign-on waits for its answer.
  bool handleOpenURL(const std::string& url);
  // The sign-on waiting for its answer: the platform and the state its
  // answer must carry; nullopt when none waits.
  struct Pending {
    std::string platform, state;
  };
  const std::optional<Pending>& pending() const { return pending_; }

  void didReceiveWeiboRequest() override {}
  void didReceiveWeiboResponse(const KSWBResponse& response) override;
  void qqDidSignIn() override;
  void qqDidNotSignIn(bool cancelled) override;
  void qqSignInFoundNoNetwork() override;

  // The sixteen permissions asked of QQ when no scope is given.
  static const std::vector<std::string>& defaultQQPermissions();

 private:
  void convert(const std::string& platform, const std::string& token, const std::string& uid);
  void fail(const std::string& platform);
  void cancel(const std::string& platform);
  // Whether an answer for `platform` (with `state` when it carries one) is
  // the one awaited; if so the wait ends.
  bool takeAnswer(const std::string& platform, const std::optional<std::string>& state);

  KSSocialResultBlock result_;
  std::optional<Pending> pending_;
  std::shared_ptr<KSQQSignInObject> qq_;
  std::mutex qqMu_;
};
