/*
 * Signs a user in through the Weibo or QQ kit and trades the token it returns for the social kit's
 * own. doSSOWithPlatformType_scope_result notes the platform and a random state in pending_, sets
 * the shared handleApp and sends the request. When the application is opened again, handleOpenURL
 * picks the kit by handleApp, and the delegate methods take its answer. They go through
 * takeAnswer, which ends the wait, before convert, cancel or fail calls the waiting block. The
 * manager is one shared object that can be dropped and made anew.
 */
#include "kits/social/KSSocialSSOManager.h"

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUserInfo.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/class_registry.h"
#include "platform/foundation/text.h"
#include "platform/security/crypto.h"
#include "platform/ui/application.h"

namespace fnd = platform::foundation;
using fnd::Value;

namespace {
// Guards slot(). As a function-local static it is built on first use, so it does not depend on the
// initialization order of other files.
std::mutex& classMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<KSSocialSSOManager>& slot() {
  static std::shared_ptr<KSSocialSSOManager> s;
  return s;
}
std::shared_ptr<KSWeiboSDK> weibo() { return fnd::ClassRegistry::shared().create<KSWeiboSDK>(kKSWeiboSDKClass); }

// An empty string stands for an id that is missing or not text; callers take it as "not
// registered".
std::string appId(const std::string& platform) {
  const Value& ids = KSSocialConfig::currentConfig()->thirdPlatformsAppID;
  return ids[platform].isString() ? ids[platform].string() : std::string();
}

const char* kUnknownError = "授权过程发生未知错误";

// 128 random bits in hexadecimal.
std::string newState() {
  std::string out;
  // Sixteen bytes give 32 digits, high half first: the byte 0x3f becomes "3f". An empty draw gives
  // an empty state, a case takeAnswer checks for.
  for (uint8_t b : platform::security::randomBytes(16)) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}
}  // namespace

std::shared_ptr<KSSocialSSOManager> KSSocialSSOManager::shareSSOManager() {
  std::lock_guard lock(classMu());
  if (!slot()) slot() = std::make_shared<KSSocialSSOManager>();
  return slot();
}

void KSSocialSSOManager::destroyManager() {
  // Declared before the lock, so it is destroyed after the lock is released: if this was the last
  // reference, the manager's destructor runs outside the mutex.
  std::shared_ptr<KSSocialSSOManager> gone;
  std::lock_guard lock(classMu());
  gone = std::move(slot());
}

const std::vector<std::string>& KSSocialSSOManager::defaultQQPermissions() {
  static const std::vector<std::string> list{
      "get_user_info", "add_share",    "check_page_fans",     "add_t",
      "del_t",         "add_pic_t",    "get_repost_list",     "get_info",
      "get_other_info", "get_fanslist", "get_idollist",        "add_idol",
      "del_idol",      "get_simple_userinfo", "match_nick_tips_weibo", "get_intimate_friends_weibo"};
  return list;
}

bool KSSocialSSOManager::isInstalledQQClient() {
  auto& app = platform::ui::Application::sharedApplication();
  return app.canOpenURL("mqqOpensdkSSoLogin://") || app.canOpenURL("mqzoneopensdkapi://");
}

// Only a made object is remembered. While no id is registered or the class is absent, qq_ stays
// null and the next call tries again.
std::shared_ptr<KSQQSignInObject> KSSocialSSOManager::getQQSSOObj() {
  std::lock_guard lock(qqMu_);
  if (!qq_) {
    std::string id = appId("qqdenglu");
    if (!id.empty()) {
      qq_ = fnd::ClassRegistry::shared().create<KSQQSignInObject>(kKSQQSignInObjectClass);
      if (qq_) qq_->initWithAppId_andDelegate(id, this);
    }
  }
  return qq_;
}

bool KSSocialSSOManager::canSSOWithPlatformType(const std::string& platform) {
  long flags = KSSocialConfig::currentConfig()->thirdPlatformsSSOFlag;
  if (platform == "sinaweibo") {
    auto kit = weibo();
    if (!kit || !kit->isWeiboAppInstalled()) return false;
    // Compared as floats, so that "2.1" itself passes.
    float version = static_cast<float>(fnd::scanDouble(kit->getWeiboAppSupportMaxSDKVersion()));
    // Three conditions together: a recent enough client, a registered id and the Weibo bit in the
    // flags. With "2.0" the answer is false whatever the other two say.
    return version >= 2.1f && !appId("sinaweibo").empty() && (flags & KSSocialSSOFlagSinaWeibo);
  }
  // The id needs no test of its own here, because getQQSSOObj gives null without one.
  if (platform == "qqdenglu") return isInstalledQQClient() && getQQSSOObj() && (flags & KSSocialSSOFlagQQ);
  return false;
}

void KSSocialSSOManager::doSSOWithPlatformType_scope_result(const std::string& platform,
                                                            const std::optional<std::vector<std::string>>& scope,
                                                            KSSocialResultBlock result) {
  auto config = KSSocialConfig::currentConfig();
  if (platform == "sinaweibo") {
    auto kit = weibo();
    if (kit) kit->registerApp(appId("sinaweibo"));
    KSWBAuthorizeRequest request;
    request.redirectURI = KSSocialAPIRequest::secureURLForHost("KS_API_HOST", "/social/oauth/2.0/receiver");
    if (scope) request.scope = fnd::text::join(*scope, ",");
    request.state = newState();
    config->handleApp = KSSocialHandleAppWeiboSSO;
    // The block and the pending state are in place before the request goes out, so an answer
    // delivered during the call would already find them. They replace those of an earlier sign-on,
    // whose state then no longer matches.
    result_ = std::move(result);
    pending_ = Pending{platform, request.state};
    if (kit) kit->sendRequest(request);
  } else if (platform == "qqdenglu") {
    config->handleApp = KSSocialHandleAppQQSSO;
    result_ = std::move(result);
    pending_ = Pending{platform, newState()};
    if (auto qq = getQQSSOObj()) {
      qq->logout(this);
      // The default list stands in only for an absent scope; a scope that is present but empty is
      // passed on as an empty list.
      qq->authorize_inSafari_state(scope ? *scope : defaultQQPermissions(), false, pending_->state);
    }
  }
}

bool KSSocialSSOManager::handleOpenURL(const std::string& url) {
  if (!pending_) return false;
  // The kit is chosen by what was started last, not by the URL. The share clients write the same
  // handleApp field, so any of their values falls to the default and gives false.
  switch (KSSocialConfig::currentConfig()->handleApp) {
    case KSSocialHandleAppWeiboSSO:
      if (auto kit = weibo()) return kit->handleOpenURL(url, this);
      return false;
    case KSSocialHandleAppQQSSO:
      if (auto kit = fnd::ClassRegistry::shared().create<KSQQSignInObject>(kKSQQSignInObjectClass))
        return kit->HandleOpenURL(url);
      return false;
    default: return false;
  }
}

// Both checks come before any change, so a refused answer leaves the wait intact. An accepted one
// clears pending_, which makes a repeated answer fail the first test. A nullopt state skips the
// comparison and leaves the platform as the only check.
bool KSSocialSSOManager::takeAnswer(const std::string& platform, const std::optional<std::string>& state) {
  if (!pending_ || pending_->platform != platform) return false;
  // A request whose state could not be drawn takes no answer that carries one.
  if (state && (pending_->state.empty() || *state != pending_->state)) return false;
  pending_.reset();
  auto config = KSSocialConfig::currentConfig();
  // Reset only while it still names a sign-on; a share started in the meantime has put its own
  // value there and needs it for its answer.
  if (config->handleApp == KSSocialHandleAppWeiboSSO || config->handleApp == KSSocialHandleAppQQSSO)
    config->handleApp = KSSocialHandleAppNone;
  return true;
}

void KSSocialSSOManager::fail(const std::string& platform) {
  auto error = KSSocialError::errorWithErrorCode_errorMsg(1, std::string(kUnknownError));
  // The block leaves result_ before it is called, so it can start a new sign-on without having
  // that one's block erased afterwards.
  auto result = std::move(result_);
  result_ = nullptr;
  if (result)
    result(KSSocialResultFailed, platform, Value(), error);
  else
    KSSocialUtility::showErrorAlertWithError(error);
}

// Unlike fail, a cancelled sign-on without a block shows no alert, and the block gets no error
// object.
void KSSocialSSOManager::cancel(const std::string& platform) {
  auto result = std::move(result_);
  result_ = nullptr;
  if (result) result(KSSocialResultCancel, platform, Value(), nullptr);
}

void KSSocialSSOManager::didReceiveWeiboResponse(const KSWBResponse& response) {
  // takeAnswer stands last because it uses up the wait: a response of another kind must not reach
  // it. Then status 0 goes on to the exchange, -1 is a cancel, and any other value, such as 1, a
  // failure.
  if (!response.isAuthorizeResponse || !takeAnswer("sinaweibo", response.state)) return;
  if (response.statusCode == 0)
    convert("sinaweibo", response.accessToken, response.userID);
  else if (response.statusCode == -1)
    cancel("sinaweibo");
  else
    fail("sinaweibo");
}

void KSSocialSSOManager::qqDidSignIn() {
  auto qq = getQQSSOObj();
  if (!qq || !takeAnswer("qqdenglu", qq->answerState())) return;
  convert("qqdenglu", qq->accessToken(), qq->openId());
}

// The QQ kit's failures carry no state: they only end a sign-on under way.
void KSSocialSSOManager::qqDidNotSignIn(bool cancelled) {
  if (!takeAnswer("qqdenglu", std::nullopt)) return;
  if (cancelled)
    cancel("qqdenglu");
  else
    fail("qqdenglu");
}

void KSSocialSSOManager::qqSignInFoundNoNetwork() {
  if (takeAnswer("qqdenglu", std::nullopt)) fail("qqdenglu");
}

void KSSocialSSOManager::convert(const std::string& platform, const std::string& token, const std::string& uid) {
  // The reply holds the manager weakly. If the manager is gone when it arrives, nothing is stored
  // and no block is called.
  std::weak_ptr<KSSocialSSOManager> weak = weak_from_this();
  KSSocialAPIRequest::shareAPIRequest()->convertThirdPlatformTokenWithPlatformType_mediaToken_mediaUid_lightApiKey_ksuss_result(
      platform, token, uid, std::nullopt, std::nullopt,
      [weak, platform](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr) {
        auto self = weak.lock();
        if (!self) return;
        if (code != KSSocialResultSuccess) {
          // The server's error is not passed on; the caller gets the general one made in fail.
          self->fail(platform);
          return;
        }
        auto info = std::make_shared<KSSocialUserInfo>();
        info->storeTokenInfo(answer);
        // The token goes into the store before the block runs, so a block that looks there finds
        // the new user info.
        KSSocialUserVector::defaultUserVector()->updateUserInfo_platformType(info, platform);
        auto result = std::move(self->result_);
        self->result_ = nullptr;
        if (result) result(KSSocialResultSuccess, platform, answer, nullptr);
      });
}
