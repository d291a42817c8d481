#include "kits/social/KSSocialShareSDK_Internal.h"

#include <algorithm>
#include <mutex>

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareClients.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"

using platform::foundation::Value;

namespace {
void raise(int code, const std::string& message) {
  KSSocialUtility::showErrorAlertWithError(KSSocialError::errorWithErrorCode_errorMsg(code, message));
}

bool listed(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}
}  // namespace

void KSSocialShareSDK_Internal::registerApiKey_supportSharePlatforms(
    const std::string& apiKey, const std::optional<std::vector<std::string>>& platforms) {
  if (apiKey.empty()) {
    raise(1002, "无效的apiKey");
    return;
  }
  auto config = KSSocialConfig::currentConfig();
  config->apiKey = apiKey;
  config->imageBundleName = "KestuSocialShareSource.bundle";
  const auto& fullAuth = KSSocialConfig::fullAuthPlatforms();
  const auto& fullShare = KSSocialConfig::fullSharePlatforms();
  Value auth = Value::array(), share = Value::array();
  if (!platforms) {
    for (const auto& k : fullAuth) auth.append(k);
    for (const auto& k : fullShare) share.append(k);
  } else {
    for (const auto& k : *platforms) {
      if (listed(fullAuth, k)) auth.append(k);
      if (listed(fullShare, k)) share.append(k);
    }
  }
  Value lists = Value::dictionary();
  lists.set("auth_platform", auth);
  lists.set("share_platform", share);
  config->supportPlatforms = lists;
  auto names = platform::foundation::readPlistFile(platform::foundation::Bundle::main()->resourcePath() +
                                                   "/" + config->imageBundleName + "/platform_name.plist");
  if (names.error.empty() && names.value.isDictionary()) config->supportPlatformNames = names.value;
}

void KSSocialShareSDK_Internal::registerWXApp(const std::string& appId) {
  if (appId.empty()) {
    raise(1002, "无效的appId");
    return;
  }
  KSSocialConfig::currentConfig()->thirdPlatformsAppID.set("weixin", appId);
  KSSocialShareWX::shareWX()->registerApp(appId);
}

void KSSocialShareSDK_Internal::registerSinaWeiboApp(const std::string& appKey) {
  if (appKey.empty()) {
    raise(1002, "无效的appId");
    return;
  }
  auto config = KSSocialConfig::currentConfig();
  config->thirdPlatformsAppID.set("sinaweibo", appKey);
  config->thirdPlatformsSSOFlag |= KSSocialSSOFlagSinaWeibo;
}

void KSSocialShareSDK_Internal::registerQQApp_enableSSO(const std::string& appId, bool enableSSO) {
  if (appId.empty()) {
    raise(1002, "无效的appId");
    return;
  }
  auto config = KSSocialConfig::currentConfig();
  config->thirdPlatformsAppID.set("qqdenglu", appId);
  config->thirdPlatformsAppID.set("qqfriend", appId);
  if (enableSSO) config->thirdPlatformsSSOFlag |= KSSocialSSOFlagQQ;
}

void KSSocialShareSDK_Internal::setAnimationTime(double seconds) {
  KSSocialConfig::currentConfig()->animationTime = seconds;
}

namespace {
std::function<bool(const std::string&)>& openURLHandler() {
  static auto* handler = new std::function<bool(const std::string&)>();
  return *handler;
}
}  // namespace

bool KSSocialShareSDK_Internal::handleOpenURL(const std::string& url) {
  switch (KSSocialConfig::currentConfig()->handleApp) {
    case KSSocialHandleAppWeChat: return KSSocialShareWX::shareWX()->handleOpenURL(url);
    case KSSocialHandleAppQQ: return KSSocialShareQQ::shareQQ()->handleOpenURL(url);
    case KSSocialHandleAppRavlo: return KSSocialShareRavlo::shareRavlo()->handleOpenURL(url);
    default: return openURLHandler() ? openURLHandler()(url) : false;
  }
}

void KSSocialShareSDK_Internal::setOpenURLHandler(std::function<bool(const std::string&)> handler) {
  openURLHandler() = std::move(handler);
}
