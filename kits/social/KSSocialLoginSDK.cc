/*
 * Checks sign-in calls against the shared configuration and the stored tokens, then hands them to
 * the single-sign-on manager, the authorisation screen or the request object. Registration comes
 * first: until registerApiKey has filled in the key and platform list, the per-platform operations
 * end with code 1000. Their failures go to the caller's block, or to an alert where there is none.
 */
#include "kits/social/KSSocialLoginSDK.h"

#include <algorithm>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialSSOManager.h"
#include "kits/social/KSSocialShareTheme.h"
#include "kits/social/KSSocialUserInfo.h"
#include "kits/social/KSSocialUtility.h"

using platform::foundation::Value;

namespace {
std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

void alert(int64_t code, const char* message) {
  KSSocialUtility::showErrorAlertWithError(KSSocialError::errorWithErrorCode_errorMsg(code, std::string(message)));
}

// To the block (code 1), else the alert.
void report(const KSSocialResultBlock& result, const std::string& platform, int64_t code, const char* message) {
  if (!result) return alert(code, message);
  result(KSSocialResultFailed, platform, Value(), KSSocialError::errorWithErrorCode_errorMsg(code, std::string(message)));
}

bool supported(const std::string& platform) {
  if (platform.empty()) return false;
  // The reference outlives the temporary pointer because the shared slot still owns the
  // configuration; it would dangle if destroyConfig ran inside the loop.
  const Value& list = config()->supportPlatforms["auth_platform"];
  for (size_t i = 0; list.isArray() && i < list.count(); ++i)
    if (list[i].isString() && list[i].string() == platform) return true;
  return false;
}

std::shared_ptr<KSSocialUserInfo> record(const std::string& platform) {
  return KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
}

// True just when a record exists and its token passes, which is why authorising can use record()
// right after without a null test.
bool valid(const std::string& platform) {
  auto info = record(platform);
  return info && info->isTokenInfoValid();
}

// The first two checks of every per-platform operation, shown as alerts.
bool checkedForAlert(const std::string& platform) {
  if (!config()->isSDKAvailable()) {
    alert(1000, "组件还没有进行初始化");
    return false;
  }
  if (!supported(platform)) {
    alert(1002, "组件不支持此platform");
    return false;
  }
  return true;
}

// The same two checks reported to a block: the second without a platform.
bool checkedForBlock(const std::string& platform, const KSSocialResultBlock& result) {
  if (!config()->isSDKAvailable()) {
    report(result, platform, 1000, "组件还没有进行初始化");
    return false;
  }
  if (!supported(platform)) {
    report(result, "", 1002, "组件不支持此platform");
    return false;
  }
  return true;
}
}  // namespace

// Has "kestu" in addition to the entries of KSSocialConfig::fullAuthPlatforms. registerApiKey
// installs this list, so it is the one supported() tests against.
const std::vector<std::string>& KSSocialLoginSDK::loginPlatforms() {
  static const std::vector<std::string> list{"sinaweibo", "qqweibo", "qqdenglu", "renren", "kaixin", "kestu"};
  return list;
}

void KSSocialLoginSDK::registerApiKey(const std::string& apiKey) {
  if (apiKey.empty()) return alert(1002, "无效的 apiKey");
  auto c = config();
  // Key and platform list are both needed before isSDKAvailable answers true.
  c->apiKey = apiKey;
  Value auth = Value::array();
  for (const auto& p : loginPlatforms()) auth.append(p);
  c->supportPlatforms.set("auth_platform", auth);
  c->imageBundleName = "KestuSocialLoginSource.bundle";
  KSSocialLoginTheme::buildDefaultTheme();
  c->initStatisticsConfigWithComponentName_vesionInfo("login_o", "2.3.1");
  // Comes after the statistics setup, so cuid, cua and cut are in place when the request is made.
  // Its result is ignored.
  KSSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(
      [](KSSocialResultCode, const std::string&, const Value&, KSErrorPtr) {});
}

void KSSocialLoginSDK::registerSinaWeiboApp(const std::string& appId) {
  if (appId.empty()) return alert(1002, "无效的appId");
  config()->thirdPlatformsAppID.set("sinaweibo", appId);
  // The bit is added, not assigned, so registering both applications in either order gives 1 | 2 =
  // 3.
  config()->thirdPlatformsSSOFlag |= KSSocialSSOFlagSinaWeibo;
}

void KSSocialLoginSDK::registerQQApp(const std::string& appId) {
  if (appId.empty()) return alert(1002, "无效的appId");
  config()->thirdPlatformsAppID.set("qqdenglu", appId);
  config()->thirdPlatformsSSOFlag |= KSSocialSSOFlagQQ;
}

// The key, app ids and sign-on bits go with the configuration, so the application has to register
// again before further use.
void KSSocialLoginSDK::destroy() {
  KSSocialUserVector::destroyUserVector();
  KSSocialConfig::destroyConfig();
  KSSocialSSOManager::destroyManager();
  KSSocialAPIRequest::destroyAPIRequest();
}

bool KSSocialLoginSDK::isAccessTokenValidWithPlatformType(const std::string& platform) {
  // Has a side effect: an unregistered kit or unsupported platform shows an alert besides
  // answering false.
  return checkedForAlert(platform) && valid(platform);
}

void KSSocialLoginSDK::clearAuthorizeInfoWithPlatformType(const std::string& platform) {
  if (checkedForAlert(platform)) KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(platform);
}

void KSSocialLoginSDK::clearAllAuthorizeInfo() {
  if (!config()->isSDKAvailable()) return alert(1000, "组件还没有进行初始化");
  const Value& list = config()->supportPlatforms["auth_platform"];
  for (size_t i = 0; list.isArray() && i < list.count(); ++i)
    KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(list[i].string());
}

void KSSocialLoginSDK::authorizeWithPlatformType_supportedInterfaceOrientations_isStatusBarHidden_lightApiKey_ksuss_result(
    const std::string& platform, long orientations, bool statusBarHidden, const std::optional<std::string>& lightApiKey,
    const std::optional<std::string>& ksuss, KSSocialResultBlock result) {
  if (!checkedForBlock(platform, result)) return;
  // From here the ways are tried in order: a token still valid, single sign-on, the web screen.
  // The network test stands before them, so an offline call gets 1001 even with a valid token.
  if (!KSSocialUtility::isExistenceNetwork()) return report(result, platform, 1001, "目前网络不可用");
  if (valid(platform)) {
    if (result) result(KSSocialResultSuccess, platform, record(platform)->prepareDictionaryParams(), nullptr);
    return;
  }
  auto sso = KSSocialSSOManager::shareSSOManager();
  // This branch returns, so the orientations, the status bar flag, lightApiKey and ksuss matter to
  // the web screen alone.
  if (sso->canSSOWithPlatformType(platform))
    return sso->doSSOWithPlatformType_scope_result(platform, std::nullopt, std::move(result));
  auto c = config();
  // Stored before the screen is shown, since kit screens answer orientation and status bar
  // questions from the shared configuration.
  c->supportedInterfaceOrientations = orientations;
  c->isStatusBarHidden = statusBarHidden;
  KSSocialMakeAuthViewController(platform, lightApiKey, ksuss, std::move(result))->show(true);
}

void KSSocialLoginSDK::getUserInfoWithPlatformType_result(const std::string& platform, KSSocialResultBlock result) {
  if (!checkedForBlock(platform, result)) return;
  // The token is tested before the network, the reverse of authorising: offline without a valid
  // token gives 102, not 1001.
  if (!valid(platform)) return report(result, platform, 102, "此platform的 access token 是无效的");
  if (!KSSocialUtility::isExistenceNetwork()) return report(result, platform, 1001, "目前网络不可用");
  KSSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType_result(platform, std::move(result));
}

bool KSSocialLoginSDK::handleOpenURL(const std::string& url) {
  return KSSocialSSOManager::shareSSOManager()->handleOpenURL(url);
}
