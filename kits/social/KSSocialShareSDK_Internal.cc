/*
 * Checks each call to the share kit's static entry points and routes it to the part that does the
 * work: single sign-on, the server requests, a platform's share component or a menu screen.
 * Registration fills the shared KSSocialConfig with the allowed platforms, and account and share
 * calls look their platform up there, so it has to come first. Checks run in a fixed order and the
 * first failure ends the call, reported to the caller's block or, without one, in an alert. Calls
 * that open screens also leave their orientation, status bar and delegate in that configuration,
 * where the latest call wins.
 */
#include "kits/social/KSSocialShareSDK_Internal.h"

#include <algorithm>
#include <mutex>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialSSOManager.h"
#include "kits/social/KSSocialShareComponents.h"
#include "kits/social/KSSocialShareContent.h"
#include "kits/social/KSSocialShareMenuViewController.h"
#include "kits/social/KSSocialShareTheme.h"
#include "kits/social/KSSocialUserInfo.h"
#include "platform/foundation/text.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareClients.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"

using platform::foundation::Value;

namespace {
// For entry points that take no result block. It returns void so that a bool function can write
// `return raise(...), false` and leave in one statement.
void raise(int code, const std::string& message) {
  KSSocialUtility::showErrorAlertWithError(KSSocialError::errorWithErrorCode_errorMsg(code, message));
}

bool listed(const std::vector<std::string>& list, const std::string& key) {
  return std::find(list.begin(), list.end(), key) != list.end();
}
}  // namespace

// Builds the two platform lists that inList() later consults and replaces the stored ones as a
// whole, so a second registration does not add to the first. An empty key returns before the
// configuration is touched.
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
  // No list and an empty list differ: without one, everything the kit knows is registered; with an
  // empty one both arrays stay empty, and later platform checks fail with 1002.
  if (!platforms) {
    for (const auto& k : fullAuth) auth.append(k);
    for (const auto& k : fullShare) share.append(k);
  } else {
    // A key is tested against both full lists on its own, so it may land in both, in one, or be
    // dropped without an error. The caller's order is kept.
    for (const auto& k : *platforms) {
      if (listed(fullAuth, k)) auth.append(k);
      if (listed(fullShare, k)) share.append(k);
    }
  }
  Value lists = Value::dictionary();
  // These two names are the ones passed to listOf() and inList(); change them together.
  lists.set("auth_platform", auth);
  lists.set("share_platform", share);
  config->supportPlatforms = lists;
  // The path is built from imageBundleName, which therefore has to be set above.
  auto names = platform::foundation::readPlistFile(platform::foundation::Bundle::main()->resourcePath() +
                                                   "/" + config->imageBundleName + "/platform_name.plist");
  // An unreadable file or one that is not a dictionary leaves the names already in the
  // configuration; registration goes on regardless.
  if (names.error.empty() && names.value.isDictionary()) config->supportPlatformNames = names.value;
  KSSocialShareTheme::buildDefaultTheme();
  config->initStatisticsConfigWithComponentName_vesionInfo("share_i", "2.4.3");
  // The answer is ignored on purpose of the empty block: registration does not depend on whether
  // the statistics call succeeds.
  KSSocialAPIRequest::shareAPIRequest()->statisticsActivateWithresult(
      [](KSSocialResultCode, const std::string&, const Value&, KSErrorPtr) {});
}

// The id goes to two places: the configuration, and at once to the WeChat part, which registers
// itself with it. The two registrations below only store theirs.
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
  // Or-ing the bit in keeps the flag another platform may have set.
  config->thirdPlatformsSSOFlag |= KSSocialSSOFlagSinaWeibo;
}

// One id serves two platform keys, the login and the friend share. With enableSSO false no flag is
// added, and one already set stays.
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
// Created on first use and never deleted, so it is valid whatever the order of static construction
// and destruction. The reference lets the setter assign to the same object that handleOpenURL()
// reads.
std::function<bool(const std::string&)>& openURLHandler() {
  static auto* handler = new std::function<bool(const std::string&)>();
  return *handler;
}
}  // namespace

// The handleApp value in the configuration decides who gets the URL, not the URL itself. Only when
// it names none of the three applications does the installed handler come in, and it takes
// precedence over the single sign-on manager.
bool KSSocialShareSDK_Internal::handleOpenURL(const std::string& url) {
  switch (KSSocialConfig::currentConfig()->handleApp) {
    case KSSocialHandleAppWeChat: return KSSocialShareWX::shareWX()->handleOpenURL(url);
    case KSSocialHandleAppQQ: return KSSocialShareQQ::shareQQ()->handleOpenURL(url);
    case KSSocialHandleAppRavlo: return KSSocialShareRavlo::shareRavlo()->handleOpenURL(url);
    default: return openURLHandler() ? openURLHandler()(url) : KSSocialSSOManager::shareSSOManager()->handleOpenURL(url);
  }
}

// An empty function takes the handler out again, and those URLs go back to the single sign-on
// manager.
void KSSocialShareSDK_Internal::setOpenURLHandler(std::function<bool(const std::string&)> handler) {
  openURLHandler() = std::move(handler);
}

// ---- Accounts and shares

namespace {
// Looks the configuration up at each use instead of keeping a pointer, because destroy() discards
// it.
std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

// Returns a copy of one registered list, skipping entries that are not strings. If the list is
// missing or not an array, the loop ends at once and the result is empty.
std::vector<std::string> listOf(const char* name) {
  std::vector<std::string> out;
  const Value& list = config()->supportPlatforms[name];
  for (size_t i = 0; list.isArray() && i < list.count(); ++i)
    if (list[i].isString()) out.push_back(list[i].string());
  return out;
}

// An empty key is refused before the lookup, so callers can pass a missing type as an empty
// string.
bool inList(const char* name, const std::string& key) { return !key.empty() && listed(listOf(name), key); }

// The failure rule: code 1 to the block, else the alert.
void fail(const KSSocialResultBlock& result, const std::string& platform, int64_t code, const std::string& message) {
  // The alert appears only when there is no block, so a failure is reported once. The block gets
  // an empty Value in place of an answer.
  auto error = KSSocialError::errorWithErrorCode_errorMsg(code, message);
  if (result)
    result(KSSocialResultFailed, platform, Value(), error);
  else
    KSSocialUtility::showErrorAlertWithError(error);
}

// Callers run this after their checks, so a refused call leaves the settings of an earlier one
// alone. The delegate is held weakly; the caller has to keep it alive.
void screenSettings(long orientations, bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> uiDelegate) {
  auto c = config();
  c->supportedInterfaceOrientations = orientations;
  c->isStatusBarHidden = statusBarHidden;
  c->uiDelegate = std::move(uiDelegate);
}

// Initialised and an account key: else the alert, false.
bool accountKey(const std::string& platform) {
  // Initialisation is tested first, since without registered lists any platform would be reported
  // as unsupported. The comma runs the alert and then yields false.
  if (!config()->isSDKAvailable()) return raise(1000, "组件还没有进行初始化"), false;
  if (!inList("auth_platform", platform)) return raise(1002, "组件不支持此shareType"), false;
  return true;
}
}  // namespace

// False covers three cases: a failed check, which also shows an alert, no stored record for the
// platform, and a record whose token is no longer valid.
bool KSSocialShareSDK_Internal::isAccessTokenValidWithShareType(const std::string& platform) {
  if (!accountKey(platform)) return false;
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
  return info && info->isTokenInfoValid();
}

void KSSocialShareSDK_Internal::clearAuthorizeWithShareType(const std::string& platform) {
  if (accountKey(platform)) KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(platform);
}

void KSSocialShareSDK_Internal::clearAllAuthorize() {
  if (!config()->isSDKAvailable()) return raise(1000, "组件还没有进行初始化");
  for (const auto& key : listOf("auth_platform")) KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(key);
}

void KSSocialShareSDK_Internal::
    authorizeWithShareType_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_lightApiKey_ksuss_result(
        const std::string& platform, long orientations, bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> ui,
        const std::optional<std::string>& lightApiKey, const std::optional<std::string>& ksuss,
        KSSocialResultBlock result) {
  if (!config()->isSDKAvailable()) return fail(result, platform, 1000, "组件还没有进行初始化");
  // An unsupported key is answered with an empty platform string, while the checks around it echo
  // the key. Callers that match answers by platform have to allow for that.
  if (!inList("auth_platform", platform)) return fail(result, "", 1002, "组件不支持此shareType");
  if (!KSSocialUtility::isExistenceNetwork()) return fail(result, platform, 1001, "当前网络不可用");
  screenSettings(orientations, statusBarHidden, std::move(ui));
  auto sso = KSSocialSSOManager::shareSSOManager();
  // Single sign-on is preferred and the authorisation screen is the fallback. lightApiKey and
  // ksuss reach only the screen. Each path moves the block, so exactly one of them may run.
  if (sso->canSSOWithPlatformType(platform))
    return sso->doSSOWithPlatformType_scope_result(platform, std::nullopt, std::move(result));
  KSSocialMakeAuthViewController(platform, lightApiKey, ksuss, std::move(result))->show(true);
}

void KSSocialShareSDK_Internal::shareWithShareType_content_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
    const std::string& platform, std::shared_ptr<KSSocialShareContent> content, long orientations,
    bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> ui, KSSocialResultBlock result) {
  if (!config()->isSDKAvailable()) return fail(result, platform, 1000, "组件还没有进行初始化");
  // Sharing is judged by share_platform and accounts by auth_platform; a platform can be
  // registered in one and not the other.
  if (!inList("share_platform", platform)) return fail(result, "", 1002, "组件不支持此shareType");
  if (!content) return fail(result, platform, 1002, "无效的content");
  screenSettings(orientations, statusBarHidden, std::move(ui));
  if (auto component = KSSocialShareManager::getShareInstanceWithPlatformType(platform))
    component->shareWithPlatform_content_result(platform, content, std::move(result));
}

void KSSocialShareSDK_Internal::shareToCommunitiesWithShareTypes_content_result(
    const std::vector<std::string>& platforms, std::shared_ptr<KSSocialShareContent> content,
    KSSocialResultBlock result) {
  // The joined keys stand in for the platform in the answers: {"sinaweibo", "qqfriend"} is
  // reported as "sinaweibo,qqfriend".
  std::string joined = platform::foundation::text::join(platforms, ",");
  if (!config()->isSDKAvailable()) return fail(result, joined, 1000, "组件还没有进行初始化");
  if (platforms.empty()) return fail(result, "", 1002, "无效的shareTypes");
  // One unsuitable key refuses the whole request before anything is sent. The accounts list
  // applies here, and "qqdenglu" is refused even if it is registered.
  for (const auto& key : platforms)
    if (key == "qqdenglu" || !inList("auth_platform", key)) return fail(result, "", 1002, "组件不支持shareTypes中的平台标识");
  if (!content) return fail(result, "", 1002, "无效的content");
  // Stays default-constructed when the content has no image; the share is sent all the same.
  KSSocialImageSource image;
  if (content->lastImage()) image = content->lastImage()->source_image;
  KSSocialAPIRequest::shareAPIRequest()
      ->multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
          platforms, content->title, content->url, content->description, image, content->location,
          content->lightApiKey, content->ksuss,
          [platforms, joined, result](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr error) {
            if (code != KSSocialResultSuccess) {
              if (result) result(code, joined, answer, error);
              return;
            }
            // The server names the successes as one comma-separated text. If that is missing or
            // empty, the list stays empty and every requested platform counts as failed below.
            std::vector<std::string> succeeded;
            if (answer["success"].isString() && !answer["success"].string().empty())
              succeeded = platform::foundation::text::split(answer["success"].string(), ",");
            Value ok = Value::array(), failed = Value::array();
            for (const auto& p : succeeded) ok.append(p);
            // Whatever was requested but not named as a success has failed, and its stored account
            // is forgotten, so the user must authorise again. Requesting a, b and c with the
            // answer "a,b" gives success [a, b] and fail [c], and clears c.
            for (const auto& p : platforms) {
              if (listed(succeeded, p)) continue;
              failed.append(p);
              KSSocialUserVector::defaultUserVector()->clearUserInfoWithPlatformType(p);
            }
            // The code is success once the server has answered, even if platforms failed; callers
            // have to look into "fail".
            if (result) result(KSSocialResultSuccess, joined, Value::dict({{"success", ok}, {"fail", failed}}), error);
          });
}

void KSSocialShareSDK_Internal::getUserInfoWithShareType_result(const std::string& platform, KSSocialResultBlock result) {
  if (!config()->isSDKAvailable()) return fail(result, platform, 1000, "组件还没有进行初始化");
  if (!inList("auth_platform", platform)) return fail(result, "", 1002, "组件不支持此shareType");
  KSSocialAPIRequest::shareAPIRequest()->getUserInfoWithPlatformType_result(
      platform, [platform, result](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr error) {
        if (!result) return;
        // Any other code, a cancel included, reaches the caller as a failure, without the server's
        // answer.
        if (code != KSSocialResultSuccess) return result(KSSocialResultFailed, platform, Value(), error);
        Value info = Value::dict({{"userInfo", answer}});
        // The record is read when the answer arrives, not when the request starts. Token and
        // expiry are added only if present, so callers must test for the keys; the expiry is
        // stored under "expire_in", unlike the field's name.
        auto record = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
        if (record && record->access_token) info.set("access_token", *record->access_token);
        if (record && record->expires_in) info.set("expire_in", Value::date(*record->expires_in));
        result(KSSocialResultSuccess, platform, info, nullptr);
      });
}

void KSSocialShareSDK_Internal::loginStatusChangedWithKsuss_result(const std::optional<std::string>& ksuss,
                                                                  KSSocialResultBlock result) {
  // Three cases: no ksuss means signed out, an empty one is an error, and any other text is
  // exchanged for the platforms' tokens.
  if (!ksuss) {
    clearAllAuthorize();
    if (result) result(KSSocialResultSuccess, "", Value(), nullptr);
    return;
  }
  if (ksuss->empty()) return fail(result, "", 1002, "无效的Ksuss");
  KSSocialAPIRequest::shareAPIRequest()->exchangeTokenWithKsuss_result(
      *ksuss, [result](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr error) {
        if (code != KSSocialResultSuccess) {
          if (result) result(KSSocialResultFailed, "", Value(), error);
          return;
        }
        std::string last;
        for (size_t i = 0; answer.isArray() && i < answer.count(); ++i) {
          const Value& entry = answer[i];
          // A missing or non-text media_type becomes an empty string, which inList() refuses, so
          // the entry is skipped instead of ending the loop.
          std::string type = entry["media_type"].isString() ? entry["media_type"].string() : std::string();
          // Set before the filter: the platform reported at the end is the type of the final
          // entry, stored or not, and empty if there were no entries.
          last = type;
          if (!inList("auth_platform", type)) continue;
          // A fresh record per entry keeps one platform's token data from carrying over to the
          // next.
          auto info = std::make_shared<KSSocialUserInfo>();
          info->storeTokenInfo(entry);
          KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(info, type);
        }
        if (result) result(KSSocialResultSuccess, last, Value(), nullptr);
      });
}

void KSSocialShareSDK_Internal::
    showEditViewWithShareType_shareContent_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
        const std::string& platform, std::shared_ptr<KSSocialShareContent> content, long orientations,
        bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> ui, KSSocialResultBlock result) {
  if (!config()->isSDKAvailable()) return fail(result, platform, 1000, "组件还没有进行初始化");
  // The edit view is tied to accounts, so the auth_platform list decides here, again without
  // "qqdenglu".
  if (platform == "qqdenglu" || !inList("auth_platform", platform)) return fail(result, "", 1002, "组件不支持此shareType");
  if (!content) return fail(result, platform, 1002, "无效的content");
  screenSettings(orientations, statusBarHidden, std::move(ui));
  auto component = KSSocialShareManager::getShareInstanceWithPlatformType(platform);
  if (component && component->respondsToShareForEditView())
    component->shareForEditViewWithPlatform_content_result(platform, content, std::move(result));
}

void KSSocialShareSDK_Internal::closeShareViewController() { KSSocialBaseViewController::closeAll(); }

// The registered keys and platforms go with the configuration, so the application has to register
// again before further calls pass their checks. The URL handler is kept.
void KSSocialShareSDK_Internal::destroy() {
  KSSocialShareWX::destroyWX();
  KSSocialAPIRequest::destroyAPIRequest();
  KSSocialUserVector::destroyUserVector();
  KSSocialSSOManager::destroyManager();
  KSSocialConfig::destroyConfig();
  KSSocialShareQQ::destroyQQ();
}

void KSSocialShareSDK_Internal::installKitShareMenu() {
  setShareMenuPresenter([](const ShareMenuRequest& r) {
    // Copied out of the request because the menu calls the block after this function has returned.
    ShareResult done = r.result;
    // Left empty when the caller gave no result, so that the menu can test for it instead of
    // calling a wrapper around nothing.
    KSSocialResultBlock block;
    if (done)
      block = [done](KSSocialResultCode code, const std::string& p, const Value& lists, KSErrorPtr error) {
        // The cast gives null when there is no error or it is of another type. The raw pointer is
        // borrowed: it is good during the call, and a caller must not keep it.
        done(code, p, lists, dynamic_cast<const KSSocialError*>(error.get()));
      };
    // Captures by reference, which is sound only because it is called within this run and never
    // stored.
    auto report = [&](int64_t code, const char* message) {
      auto error = KSSocialError::errorWithErrorCode_errorMsg(code, std::string(message));
      if (done)
        done(KSSocialResultFailed, "", error.get());
      else
        KSSocialUtility::showErrorAlertWithError(error);
    };
    if (!config()->isSDKAvailable()) return report(1000, "组件还没有进行初始化");
    if (!r.content) return report(1002, "无效的content");
    // Keeps the caller's order. Besides registered platforms, keys that begin with "custom" pass
    // unregistered: "customA" stays, "myCustom" is dropped unless it is registered.
    std::vector<std::string> kept;
    for (const auto& key : r.platforms)
      if (inList("share_platform", key) || key.rfind("custom", 0) == 0) kept.push_back(key);
    if (kept.empty()) return report(1002, "无效的platforms");
    screenSettings(static_cast<long>(r.orientations), r.statusBarHidden, r.uiDelegate);
    // The "multi" entry goes first and is left out of kept, so it does not count towards the
    // choice of menu below.
    std::vector<std::string> withMulti = kept;
    if (!r.hideMultiShare) withMulti.insert(withMulti.begin(), "multi");
    std::shared_ptr<KSSocialBaseViewController> menu;
    // If the target view is already gone, the pad falls through to the centred panel.
    if (KSSocialUtility::isPad() && !r.targetViewForPad.expired()) {
      // The tip opens by itself at the target, without the screen's animation.
      KSSocialShareMatrixMenuViewController_iPad_Direct::initWithShareContent_supportPlatforms_targetView_result(
          r.content, withMulti, r.targetViewForPad, block)
          ->show(false);
      return;
    }
    // On a phone the count of kept platforms decides: four give the list, which is passed kept and
    // so has no "multi"; five give the matrix, with six entries when "multi" is added.
    if (KSSocialUtility::isPad())
      menu = KSSocialShareMatrixMenuViewController_iPad_Layer::initWithShareContent_supportPlatforms_result(
          r.content, withMulti, block);
    else if (kept.size() < 5)
      menu = KSSocialShareListMenuViewController::initWithShareContent_supportPlatforms_result(r.content, kept, block);
    else
      menu = KSSocialShareMatrixMenuViewController::initWithShareContent_supportPlatforms_result(r.content, withMulti,
                                                                                                 block);
    menu->show(true);
  });
}
