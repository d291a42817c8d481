// The social kit's share entry: registration of the application's keys and
// platforms. Class operations, main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "kits/social/KSSocialError.h"

namespace platform::ui {
class View;
}

class KSSocialShareContent;
class KSSocialUIDelegate;

class KSSocialShareSDK_Internal {
 public:
  // Registers the API key and the platforms (nothing: every platform) and
  // reads the platforms' display names from the kit's bundle. A missing key
  // shows the alert of 1002 "无效的apiKey" and registers nothing.
  static void registerApiKey_supportSharePlatforms(
      const std::string& apiKey, const std::optional<std::vector<std::string>>& platforms);
  // App ids of the other platforms; an empty id shows 1002 "无效的appId".
  static void registerWXApp(const std::string& appId);
  static void registerSinaWeiboApp(const std::string& appKey);
  static void registerQQApp_enableSSO(const std::string& appId, bool enableSSO);
  static void setAnimationTime(double seconds);

  // Accounts. The checks come in a fixed order; the first failure decides
  // (code 1 to the block, else the kit's alert).
  static bool isAccessTokenValidWithShareType(const std::string& platform);
  static void clearAuthorizeWithShareType(const std::string& platform);
  static void clearAllAuthorize();
  static void authorizeWithShareType_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_lightApiKey_ksuss_result(
      const std::string& platform, long orientations, bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> uiDelegate,
      const std::optional<std::string>& lightApiKey, const std::optional<std::string>& ksuss, KSSocialResultBlock result);
  static void getUserInfoWithShareType_result(const std::string& platform, KSSocialResultBlock result);
  // A nil ksuss: signed out, every token forgotten.
  static void loginStatusChangedWithKsuss_result(const std::optional<std::string>& ksuss, KSSocialResultBlock result);

  // Shares.
  static void shareWithShareType_content_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
      const std::string& platform, std::shared_ptr<KSSocialShareContent> content, long orientations,
      bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> uiDelegate, KSSocialResultBlock result);
  // One server share to several accounts: {"success": [...], "fail": [...]}.
  static void shareToCommunitiesWithShareTypes_content_result(const std::vector<std::string>& platforms,
                                                             std::shared_ptr<KSSocialShareContent> content,
                                                             KSSocialResultBlock result);
  static void showEditViewWithShareType_shareContent_supportedInterfaceOrientations_isStatusBarHidden_uiDelegate_result(
      const std::string& platform, std::shared_ptr<KSSocialShareContent> content, long orientations,
      bool statusBarHidden, std::weak_ptr<KSSocialUIDelegate> uiDelegate, KSSocialResultBlock result);
  static void closeShareViewController();
  static void destroy();
  // Makes menu requests open the kit's own menus (list, matrix, pad panel).
  static void installKitShareMenu();

  // A URL opened by another application, handed to the part of the kit that
  // awaits it (KSSocialConfig::handleApp: the WeChat, QQ or messenger target,
  // else the seat below); answers whether it was handled.
  static bool handleOpenURL(const std::string& url);
  // The kit's seat for those URLs (its single sign-on and platform parts).
  static void setOpenURLHandler(std::function<bool(const std::string& url)> handler);

  // The share menu (KSSocialShareMenu.cc): shows the kit's menu for the
  // content with the platform keys in order. resultCode 0 success, 1
  // failure (with an error), 2 cancelled. A block may take the lists too:
  // after a share to several accounts {"success": [...], "fail": [...]},
  // else nothing.
  class ShareResult {
   public:
    using Plain = std::function<void(int resultCode, const std::string& platform, const KSSocialError* error)>;
    using WithLists = std::function<void(int resultCode, const std::string& platform,
                                         const platform::foundation::Value& lists, const KSSocialError* error)>;
    ShareResult() = default;
    ShareResult(std::nullptr_t) {}
    template <class F>
      requires std::is_invocable_v<F&, int, const std::string&, const platform::foundation::Value&,
                                   const KSSocialError*>
    ShareResult(F f) : block_(std::move(f)) {}
    template <class F>
      requires(std::is_invocable_v<F&, int, const std::string&, const KSSocialError*> &&
               !std::is_invocable_v<F&, int, const std::string&, const platform::foundation::Value&,
                                    const KSSocialError*>)
    ShareResult(F f) {
      Plain plain(std::move(f));
      if (plain)
        block_ = [plain](int code, const std::string& p, const platform::foundation::Value&, const KSSocialError* e) {
          plain(code, p, e);
        };
    }
    explicit operator bool() const { return static_cast<bool>(block_); }
    void operator()(int code, const std::string& platform, const platform::foundation::Value& lists,
                    const KSSocialError* error) const {
      block_(code, platform, lists, error);
    }
    void operator()(int code, const std::string& platform, const KSSocialError* error) const {
      block_(code, platform, platform::foundation::Value(), error);
    }

   private:
    WithLists block_;
  };
  static void showShareMenuWithShareContent_displayPlatforms_hideMultiShare_supportedInterfaceOrientations_isStatusBarHidden_targetViewForPad_uiDelegate_result(
      std::shared_ptr<KSSocialShareContent> content, const std::vector<std::string>& platforms, bool hideMultiShare,
      unsigned orientations, bool statusBarHidden, const std::shared_ptr<platform::ui::View>& targetViewForPad,
      std::weak_ptr<KSSocialUIDelegate> uiDelegate, ShareResult result);
  struct ShareMenuRequest {
    std::shared_ptr<KSSocialShareContent> content;
    std::vector<std::string> platforms;
    bool hideMultiShare = false;
    unsigned orientations = 0;
    bool statusBarHidden = false;
    // On a pad: the view the menu's tip points at (not retained).
    std::weak_ptr<platform::ui::View> targetViewForPad;
    // The caller's observer of the kit's screens (not retained).
    std::weak_ptr<KSSocialUIDelegate> uiDelegate;
    ShareResult result;
  };
  // Where menu requests go: the kit's menu once it is installed; until then
  // every request is recorded.
  static void setShareMenuPresenter(std::function<void(const ShareMenuRequest&)> presenter);
  static std::vector<ShareMenuRequest> recordedShareMenus();
  static void clearRecordedShareMenus();
};
