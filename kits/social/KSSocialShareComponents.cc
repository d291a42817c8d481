/*
 * Turns a platform name into a small share component and runs it from a direct share, from the
 * open share menu or from the edit screen. The manager builds a class name from the platform, and
 * a registry filled on first use makes the component for it. A component checks what its target
 * needs, then hands the content to another application's client, the kit's server API, a screen,
 * the pasteboard or the caller itself. Much of the work goes on in callbacks after a menu has
 * closed or a sign-on has answered, so those callbacks hold their own references to what they use.
 */
#include "kits/social/KSSocialShareComponents.h"

#include <algorithm>
#include <mutex>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialAuthViewController.h"
#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialSSOManager.h"
#include "kits/social/KSSocialShareClients.h"
#include "kits/social/KSSocialShareEditViewController.h"
#include "kits/social/KSSocialShareLocalMediaViewController.h"
#include "kits/social/KSSocialUserInfo.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/class_registry.h"
#include "platform/ui/pasteboard.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
using fnd::Value;
using ContentPtr = std::shared_ptr<KSSocialShareContent>;
using MenuPtr = std::shared_ptr<KSSocialBaseViewController>;

namespace {
std::shared_ptr<KSSocialConfig> config() { return KSSocialConfig::currentConfig(); }

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A missing entry, a value that is not a string and an empty string all count as not configured.
bool hasAppId(const std::string& key) {
  const Value& v = config()->thirdPlatformsAppID[key];
  return v.isString() && !v.string().empty();
}

// A platform with no stored user counts as having no valid token, so it takes the sign-on path.
bool tokenValid(const std::string& platform) {
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
  return info && info->isTokenInfoValid();
}

// A failed check: to the block, or (direct shares only) the alert.
void raise(const KSSocialResultBlock& result, const std::string& platform, int64_t code, const char* message,
           bool alert) {
  auto error = KSSocialError::errorWithErrorCode_errorMsg(code, std::string(message));
  // The block takes precedence: when there is one, the alert is not shown even if `alert` is true.
  // With neither, the failure passes silently.
  if (result)
    result(KSSocialResultFailed, platform, Value(), error);
  else if (alert)
    KSSocialUtility::showErrorAlertWithError(error);
}

// Why a check refused. `platform` is what the block is told, which can differ from the platform
// asked for; `message` is not owned, so it must point to a string literal or something else that
// outlives the report.
struct Failure {
  int64_t code;
  const char* message;
  std::string platform;
};

// Closes the menu animated, then runs `then`.
void closeThen(const MenuPtr& menu, std::function<void()> then) {
  // Without a menu `then` runs at once, before this returns, so callers must not rely on it being
  // deferred.
  if (menu)
    menu->close(true, std::move(then));
  else
    then();
}

// `platform` is nullopt when the screen is opened for the multi share, which has no single target.
std::shared_ptr<KSSocialShareEditViewController> makeEditScreen(const std::optional<std::string>& platform,
                                                                 const ContentPtr& content, KSSocialResultBlock r) {
  if (KSSocialUtility::isPad())
    return std::make_shared<KSSocialShareEditViewController_iPad>(platform, content, std::move(r));
  return std::make_shared<KSSocialShareEditViewController>(platform, content, std::move(r));
}

// A component whose checks decide and whose work follows them.
class CheckedComponent : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string& platform, const ContentPtr& content,
                                        KSSocialResultBlock result) override {
    if (auto f = check(platform, false)) return raise(result, f->platform, f->code, f->message, true);
    work(platform, content, std::move(result));
  }
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string& platform,
                                                 const ContentPtr& content, KSSocialResultBlock result) override {
    // The check comes before the close, so a refusal leaves the menu open. No alert is asked for
    // here, unlike in the direct share.
    if (auto f = check(platform, true)) return raise(result, f->platform, f->code, f->message, false);
    // The work waits for the menu to close, and by then the caller may have dropped the component.
    // The captured shared pointer keeps it alive until `work` has run.
    closeThen(menu, [this_ = keep(), platform, content, result] { this_->work(platform, content, result); });
  }

 protected:
  // Returns nullopt to let the share go on. `fromMenu` lets a target apply other rules to menu
  // shares than to direct ones.
  virtual std::optional<Failure> check(const std::string& platform, bool fromMenu) = 0;
  virtual void work(const std::string& platform, const ContentPtr& content, KSSocialResultBlock result) = 0;
  virtual std::shared_ptr<CheckedComponent> keep() = 0;
};

// Supplies `keep` for each concrete component. `shared_from_this` needs an object already owned by
// a shared pointer, which the factory in `add` provides through make_shared.
template <class Self>
class Checked : public CheckedComponent, public std::enable_shared_from_this<Self> {
 protected:
  std::shared_ptr<CheckedComponent> keep() override { return this->shared_from_this(); }
};

class Component_qq : public Checked<Component_qq> {
  std::optional<Failure> check(const std::string& p, bool) override {
    // The id is looked up under the platform's own name, so qqfriend and qqdenglu each need an
    // entry. The tests run from configuration to library to installed client, and the first that
    // fails decides the code.
    if (!hasAppId(p)) return Failure{1000, "QQ平台没有进行初始化", p};
    if (!KSSocialSSOManager::shareSSOManager()->getQQSSOObj()) return Failure{1008, "QQ SDK缺失,分享功能不可用", p};
    auto qq = KSSocialShareQQ::shareQQ();
    if (!qq->isQQInstalled()) return Failure{1006, "设备未安装QQ客户端", p};
    if (!qq->isQQSupportApi()) return Failure{1007, "QQ客户端不支持此操作", p};
    return std::nullopt;
  }
  void work(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    KSSocialShareQQ::shareQQ()->shareToQQWithPlatformType_content_result(p, c, std::move(r));
  }
};

class Component_weixin : public Checked<Component_weixin> {
  std::optional<Failure> check(const std::string& p, bool fromMenu) override {
    // All weixin platforms share the one id stored under "weixin". The platform reported with this
    // failure depends on the entry: a direct share reports `p`, a menu share does not.
    if (!hasAppId("weixin")) return Failure{1000, "微信平台没有进行初始化", fromMenu ? std::string() : p};
    auto wx = KSSocialShareWX::shareWX();
    if (!wx->getWXClass()) return Failure{1005, "微信SDK缺失,分享功能不可用", p};
    if (!wx->isWXAppInstalled()) return Failure{1003, "设备未安装微信", p};
    // Only a timeline share from the menu is tested for API support; other weixin shares go on
    // once the application is installed.
    if (fromMenu && p == "weixin_timeline" && !wx->isWXAppSupportApi()) return Failure{1004, "微信版本过低", p};
    return std::nullopt;
  }
  void work(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    KSSocialShareWX::shareWX()->shareToWXWithPlatformType_content_result(p, c, std::move(r));
  }
};

class Component_ravlo : public Checked<Component_ravlo> {
  std::optional<Failure> check(const std::string& p, bool) override {
    // There is no app id test here, because making the singleton already registers the kit's API
    // key with the messenger library.
    auto ravlo = KSSocialShareRavlo::shareRavlo();
    if (!ravlo->getRavloClass()) return Failure{1011, "VeskarRavlo SDK缺失,分享功能不可用", p};
    if (!ravlo->isRavloAppInstalled()) return Failure{1012, "设备未安装新版VeskarRavlo客户端", p};
    return std::nullopt;
  }
  void work(const std::string&, const ContentPtr& c, KSSocialResultBlock r) override {
    KSSocialShareRavlo::shareRavlo()->shareToRavloWithContent_result(c, std::move(r));
  }
};

class Component_localmedia : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    if (auto f = check(p)) return raise(r, p, f->code, f->message, true);
    std::make_shared<KSSocialShareLocalMediaViewController>(p, c, std::move(r))->show(true);
  }
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string& p, const ContentPtr& c,
                                                 KSSocialResultBlock r) override {
    if (auto f = check(p)) return raise(r, p, f->code, f->message, false);
    auto screen = std::make_shared<KSSocialShareLocalMediaViewController>(p, c, std::move(r));
    // The screen takes the menu's place instead of following its close, so it needs a menu to
    // appear in.
    if (menu) menu->changeToViewController(screen);
  }

 private:
  static std::optional<Failure> check(const std::string& p) {
    // Each test applies to its own platform only: a device that cannot send texts can still share
    // by email.
    if (p == "sms" && !ui::MessageComposeViewController::canSendText()) return Failure{1009, "当前发送信息功能不可用", p};
    if (p == "email" && !ui::MailComposeViewController::canSendMail()) return Failure{1010, "当前发送邮件功能不可用", p};
    return std::nullopt;
  }
};

class Component_copy : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    ui::Pasteboard::generalPasteboard().setURL(c->url);
    if (r) r(KSSocialResultSuccess, p, Value(), nullptr);
  }
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string& p, const ContentPtr& c,
                                                 KSSocialResultBlock r) override {
    // Only the link is copied, not the title or description. It is on the pasteboard before the
    // menu starts to close, so the block can count on it.
    ui::Pasteboard::generalPasteboard().setURL(c->url);
    closeThen(menu, [p, r] {
      if (r) r(KSSocialResultSuccess, p, Value(), nullptr);
    });
  }
};

// The caller shares itself: the content comes back as the result.
Value contentValue(const KSSocialShareContent& c) {
  return Value::dict({{"title", c.title}, {"url", c.url}, {"description", c.description}});
}

// Nothing is sent by the kit here; success means that the content was handed to the caller, who
// has to share it.
class Component_custom : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    if (r) r(KSSocialResultSuccess, p, contentValue(*c), nullptr);
  }
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string& p, const ContentPtr& c,
                                                 KSSocialResultBlock r) override {
    // The block runs after the close, so the caller can present its own screen without the menu in
    // the way. Capturing `c` keeps the content alive until then.
    closeThen(menu, [p, c, r] {
      if (r) r(KSSocialResultSuccess, p, contentValue(*c), nullptr);
    });
  }
};

class Component_multi : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string&, const ContentPtr&, KSSocialResultBlock) override {}
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string&, const ContentPtr& c,
                                                 KSSocialResultBlock r) override {
    // Without a network the notice is the only answer: the menu stays open and the block is not
    // called.
    if (!KSSocialUtility::isExistenceNetwork()) return KSSocialShowNoNetworkNotice();
    auto screen = makeEditScreen(std::nullopt, c, std::move(r));
    if (menu) menu->changeToViewController(screen);
  }
};

// Shares through the kit's server, which needs a valid user token for the platform. The entries
// differ in when they sign on and in whether the user edits the content first.
class Component_thirdplatform : public KSSocialShareInterface {
 public:
  void shareWithPlatform_content_result(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) override {
    if (tokenValid(p)) return share(p, c, std::move(r));
    // After a successful sign-on the share uses the platform the answer names, not `p`. A cancel
    // or an error goes to the caller's block unchanged.
    authorise(p, c, [c, r](KSSocialResultCode code, const std::string& platform, const Value& v, KSErrorPtr e) {
      if (code == KSSocialResultSuccess)
        share(platform, c, r);
      else if (r)
        r(code, platform, v, std::move(e));
    });
  }
  void shareForShareMenu_platform_content_result(const MenuPtr& menu, const std::string& p, const ContentPtr& c,
                                                 KSSocialResultBlock r) override {
    if (!KSSocialUtility::isExistenceNetwork()) return KSSocialShowNoNetworkNotice();
    // Made before the sign-on so that the callback can carry it; it then appears only if the
    // sign-on succeeds.
    auto screen = makeEditScreen(p, c, r);
    // Three cases: a valid token swaps the edit screen into the menu; no valid token but a
    // possible single sign-on closes the menu, signs on and then shows the screen; with neither,
    // the screen still replaces the menu.
    if (!tokenValid(p) && KSSocialSSOManager::shareSSOManager()->canSSOWithPlatformType(p)) {
      closeThen(menu, [p, screen, r] { signOnThenShow(p, screen, r); });
      return;
    }
    if (menu) menu->changeToViewController(screen);
  }
  bool respondsToShareForEditView() const override { return true; }
  void shareForEditViewWithPlatform_content_result(const std::string& p, const ContentPtr& c,
                                                   KSSocialResultBlock r) override {
    // Unlike the menu entry, this one reports the lost network to the block as code 1001 and shows
    // no notice.
    if (!KSSocialUtility::isExistenceNetwork()) return raise(r, p, 1001, "当前网络不可用", false);
    auto screen = makeEditScreen(p, c, r);
    if (!tokenValid(p) && KSSocialSSOManager::shareSSOManager()->canSSOWithPlatformType(p))
      return signOnThenShow(p, screen, r);
    screen->show(true);
  }

 private:
  // Static, like the two helpers below, so callbacks that arrive after a sign-on do not need the
  // component to be alive.
  static void share(const std::string& p, const ContentPtr& c, KSSocialResultBlock r) {
    KSSocialImageSource image;
    // Only the content's last image is sent; without one the source stays default-constructed.
    if (c->lastImage()) image = c->lastImage()->source_image;
    KSSocialAPIRequest::shareAPIRequest()
        ->singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
            p, c->title, c->url, c->description, image, c->location, c->lightApiKey, c->ksuss, std::move(r));
  }
  static void authorise(const std::string& p, const ContentPtr& c, KSSocialResultBlock done) {
    auto sso = KSSocialSSOManager::shareSSOManager();
    // Single sign-on is preferred. The authorisation screen is the fallback, and only it receives
    // the content's light key and session token.
    if (sso->canSSOWithPlatformType(p)) return sso->doSSOWithPlatformType_scope_result(p, std::nullopt, done);
    KSSocialMakeAuthViewController(p, c->lightApiKey, c->ksuss, std::move(done))->show(true);
  }
  static void signOnThenShow(const std::string& p, const std::shared_ptr<KSSocialShareEditViewController>& screen,
                             KSSocialResultBlock r) {
    KSSocialSSOManager::shareSSOManager()->doSSOWithPlatformType_scope_result(
        p, std::nullopt, [screen, r](KSSocialResultCode code, const std::string& platform, const Value& v, KSErrorPtr e) {
          if (code == KSSocialResultSuccess)
            screen->show(true);
          else if (r)
            r(code, platform, v, std::move(e));
        });
  }
};

template <class T>
void add(const char* kind) {
  // The name prefix must match the one in `componentClassNameForPlatform`, or the lookup will not
  // find the component. The explicit conversion gives the factory the interface's pointer type.
  fnd::ClassRegistry::shared().registerClass<KSSocialShareInterface>(
      std::string("KSSocialShareComponent_") + kind, [] { return std::shared_ptr<KSSocialShareInterface>(std::make_shared<T>()); });
}

void registerComponents() {
  static std::once_flag once;
  // Runs on the first lookup; call_once keeps simultaneous first lookups from registering the
  // components twice.
  std::call_once(once, [] {
    add<Component_qq>("qq");
    add<Component_weixin>("weixin");
    add<Component_ravlo>("ravlo");
    add<Component_thirdplatform>("thirdplatform");
    add<Component_localmedia>("localmedia");
    add<Component_copy>("copy");
    add<Component_multi>("multi");
    add<Component_custom>("custom");
  });
}
}  // namespace

std::string KSSocialShareManager::componentClassNameForPlatform(const std::string& p) {
  std::string kind;
  const Value& auth = config()->supportPlatforms["auth_platform"];
  bool registered = false;
  // If the configured value is not an array the loop does not run, and the name rules below decide
  // alone.
  for (size_t i = 0; auth.isArray() && i < auth.count(); ++i) registered |= auth[i].isString() && auth[i].string() == p;
  // The order matters: a platform listed in auth_platform goes to the server share even if a later
  // rule would match its name, except qqdenglu, which goes to the QQ client. So weixin_timeline
  // gives "weixin" only when it is not listed.
  if (registered && p != "qqdenglu")
    kind = "thirdplatform";
  else if (p == "multi" || p == "copy")
    kind = p;
  else if (p == "qqdenglu" || p == "qqfriend")
    kind = "qq";
  else if (starts(p, "weixin"))
    kind = "weixin";
  else if (starts(p, "custom"))
    kind = "custom";
  else if (p == "email" || p == "sms")
    kind = "localmedia";
  else
    kind = p;
  // A name no rule matches is used as its own kind; this is how an unlisted "ravlo" becomes
  // KSSocialShareComponent_ravlo.
  return "KSSocialShareComponent_" + kind;
}

std::shared_ptr<KSSocialShareInterface> KSSocialShareManager::getShareInstanceWithPlatformType(const std::string& p) {
  // Must come before `create`, which can only make what has been registered.
  registerComponents();
  return fnd::ClassRegistry::shared().create<KSSocialShareInterface>(componentClassNameForPlatform(p));
}

void KSSocialShowNoNetworkNotice() {
  ui::Window* key = ui::Window::keyWindow();
  // The notice is drawn over the root controller's view, so without a key window or root
  // controller nothing is shown.
  if (!key || !key->rootViewController()) return;
  auto hud = ui::ProgressHUD::showHUDAddedTo_animated(key->rootViewController()->view().get(), true);
  hud->mode = ui::ProgressHUDMode::text;
  hud->labelText = "目前没有网络，无法分享";
  // The notice removes itself after 1.5 seconds, so callers have nothing to dismiss.
  hud->hide_afterDelay(true, 1.5);
}
