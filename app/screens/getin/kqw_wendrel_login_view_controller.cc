/*
 * Takes a sign-in from the account kit to the main screen. A login model, either kept from before
 * or delivered by a PEXOMainManager callback, first has its session stored by saveCookie; an
 * account without a name then goes through the name screen. doNetInitial starts a chain of
 * requests whose replies all arrive in completeWithState_andData: registration where isProd()
 * holds, then the user's data, then the segue to the main screen and, if possible, push
 * registration. netState_ names the request being waited for, since a failure reply does not say
 * which one failed.
 */
#include "app/screens/getin/kqw_wendrel_login_view_controller.h"

#include <cstdlib>

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/fq_http_api.h"
#include "app/core/fq_models.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/screens/base/kqw_view_controller.h"
#include "kits/account/PEXOLib/Classes/PEXOBridge/PEXOWebView.h"
#include "kits/account/PEXOLib/Classes/PEXOScreens/PEXOFillUnameViewController.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/alert.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;
namespace net = platform::network;

namespace {

// An absent text and an empty one become the same, so callers need only test for empty.
std::string text(const PEXOText& t) { return t.value_or(""); }

}  // namespace

std::shared_ptr<TaskManageDelegate> KQWWendrelLoginViewController::asDelegate() {
  return std::shared_ptr<TaskManageDelegate>(shared_from_this(), static_cast<TaskManageDelegate*>(this));
}

net::Cookie KQWWendrelLoginViewController::sessionCookie(const std::string& ksuss) {
  net::Cookie c;
  c.name = "KSUSS";
  c.value = ksuss;
  c.domain = pf::Settings::stringForKey("sessionCookieDomain");
  c.path = "/";
  // The zone is part of the text, so the expiry is the same instant whatever zone the device is
  // in.
  c.expiresDate = pf::text::parseDate("2028-11-01 00:00:00 +0800", "yyyy-MM-dd HH:mm:ss Z");
  c.creationDate = pf::nowEpochSeconds();
  // Kept from page scripts as the kit keeps its own session cookies: HttpOnly,
  // and Secure for an https login page; and never weaker than the kit's
  // cookie it replaces.
  c = PEXOWebView::protectedCookie(c, PEXOMainManager::sharedManager()->mainLoginUrl(), true);
  // Looks for the cookie this one would replace, which is the one with the same name, path and
  // domain; domains are compared without regard to case. A match can only switch Secure on, so a
  // cookie already Secure stays so even when the login page is not https.
  for (const net::Cookie& kept : net::CookieStorage::shared().cookies())
    if (kept.secure && kept.name == c.name && kept.path == c.path &&
        pf::text::toLower(kept.domain) == pf::text::toLower(c.domain))
      c.secure = true;
  return c;
}

void KQWWendrelLoginViewController::viewWillAppear(bool animated) {
  PEXOLoginViewController::viewWillAppear(animated);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden_animated(true, false);
  // Shares ownership with the screen while pointing at its delegate base. It is set on each
  // appearance, so the kit's callbacks come to this screen again after another delegate was in
  // place.
  std::shared_ptr<PEXOMainManagerDelegate> self(shared_from_this(), static_cast<PEXOMainManagerDelegate*>(this));
  PEXOMainManager::sharedManager()->setDelegate(self);
  // Back from the main screen: the page still shows the finished sign-in's
  // result, which takes no input; the login page comes again, empty.
  if (leftForMain_) {
    leftForMain_ = false;
    refresh();
  }
}

void KQWWendrelLoginViewController::viewDidLoad() {
  PEXOLoginViewController::viewDidLoad();
  currentLoginModel_ = PEXOMainManager::sharedManager()->currentLoginModel();
  // With no earlier sign-in the kit's login page stays uncovered, and the flow goes on from the
  // callbacks below.
  if (!currentLoginModel_) return;
  saveCookie(currentLoginModel_);
  ui::Rect frame = ui::Screen::bounds();
  // Before iOS 7 a view starts 20 points down, under the status bar, so the cover is moved up by
  // as much to line up with the screen.
  if (DeviceUtil::getIOSVersion() < 7.0f) frame.origin.y = -20;
  view()->setClipsToBounds(true);
  coverView_ = std::make_shared<ui::ImageView>(frame);
  // Chosen by screen height: 480 takes "cov", 568 takes "cov-568".
  coverView_->setImage(KQWResourceImage(DeviceUtil::getDeviceHeight() < 500 ? "cov" : "cov-568"));
  view()->addSubview(coverView_);
  doActionAfterLogin(currentLoginModel_);
}

void KQWWendrelLoginViewController::saveCookie(const std::shared_ptr<PEXOLoginModel>& model) {
  if (!model) return;
  net::CookieStorage::shared().setCookie(sessionCookie(text(model->ksuss)));
  const std::string uid = text(model->uid);
  // atoi gives 0 for an empty or non-numeric uid. The user object gets the number, while the user
  // default keeps the text.
  if (auto user = Env::sharedEnv()->currentUser()) user->wendrel_uid = std::atoi(uid.c_str());
  pf::UserDefaults::standard()->setObject_forKey(pf::Value(uid), "wendrel_uid");
  pf::UserDefaults::standard()->synchronize();
  // Comes last, when the new session cookie is already in the shared store.
  FQHTTPApi::saveCookies();
}

// Called from several paths, including a delayed one; after the first call coverView_ is null and
// further calls do nothing.
void KQWWendrelLoginViewController::removeCover() {
  if (coverView_) coverView_->removeFromSuperview();
  coverView_.reset();
}

void KQWWendrelLoginViewController::doActionAfterLogin(const std::shared_ptr<PEXOLoginModel>& model) {
  // The cover and the progress display have to go first, or they would lie over the name screen.
  // The flow pauses here until pexoManager_didFillUnameSucceed takes it on to doNetInitial.
  if (model && text(model->uname).empty()) {
    removeCover();
    ui::ProgressDisplay::dismiss();
    auto fill = std::make_shared<PEXOFillUnameViewController>();
    fill->model = model;
    nameSettingCtr_ = fill;
    if (auto* nav = navigationController()) {
      nav->setNavigationBarHidden_animated(true, false);
      nav->pushViewController_animated(fill, true);
    }
    return;
  }
  doNetInitial();
}

// netState_ is set before each request so that a failure can be matched to it. Outside isProd()
// the registration step is skipped and the user's data is fetched directly.
void KQWWendrelLoginViewController::doNetInitial() {
  auto users = BizFacade::sharedBizFacade()->userManager();
  if (Env::sharedEnv()->isProd()) {
    netState_ = TaskManageStateUserRegistered;
    users->registeUser(asDelegate());
  } else {
    netState_ = TaskManageStateSuccess;
    users->getUserInfoWithDelegate(asDelegate());
  }
}

void KQWWendrelLoginViewController::pexoManager_didLoginSucceed(PEXOMainManager& manager,
                                                                std::shared_ptr<PEXOLoginModel> model) {
  saveCookie(model);
  PEXOMainManager::sharedManager()->clearAllRequest();
  ui::ProgressDisplay::showWithStatus("正在登录");
  doActionAfterLogin(model);
}

void KQWWendrelLoginViewController::pexoManager_didLoginFail(PEXOMainManager&, std::shared_ptr<PEXOLoginModel>) {
  ui::ProgressDisplay::dismiss();
  removeCover();
}

void KQWWendrelLoginViewController::pexoManager_didFillUnameSucceed(PEXOMainManager&,
                                                                    std::shared_ptr<PEXOLoginModel> model) {
  saveCookie(model);
  // The name has just been given, so the check in doActionAfterLogin is not repeated.
  doNetInitial();
}

void KQWWendrelLoginViewController::pexoManager_didOauthLoginSucceed(PEXOMainManager&,
                                                                     std::shared_ptr<PEXOLoginModel> model) {
  saveCookie(model);
  doNetInitial();
}

void KQWWendrelLoginViewController::completeWithState_andData(int32_t state, const std::any&) {
  auto env = Env::sharedEnv();
  // A failed registration does not end the sign-in: it is logged, and the user's data is requested
  // as after a success.
  if (state == TaskManageStateFailure && netState_ == TaskManageStateUserRegistered) {
    LogHelper::log_as_fromTag("后台注册信息失败", LogHelper::kWarning, "KQWWendrelLoginViewController");
    netState_ = TaskManageStateSuccess;
    BizFacade::sharedBizFacade()->userManager()->getUserInfoWithDelegate(asDelegate());
    return;
  }
  // By now the main screen has been opened, so a failed push registration is only logged and the
  // user sees no error.
  if (state == TaskManageStateFailure && netState_ == TaskManageStateDeviceRegistered) {
    LogHelper::log_as_fromTag("绑定用户推送失败", LogHelper::kWarning, "KQWWendrelLoginViewController");
    netState_ = -1;
    return;
  }
  switch (state) {
    case TaskManageStateUserRegistered:
      LogHelper::log_as_fromTag("后台注册信息成功", LogHelper::kInfo, "KQWWendrelLoginViewController");
      netState_ = TaskManageStateSuccess;
      BizFacade::sharedBizFacade()->userManager()->getUserInfoWithDelegate(asDelegate());
      return;
    case TaskManageStateSuccess: {
      ui::ProgressDisplay::showSuccessWithStatus("登录成功");
      auto user = env->currentUser();
      LogHelper::log("***userId is:%d sysid is %d", user ? user->mid : 0, user ? user->serverId : 0);
      auto* nav = navigationController();
      if (nameSettingCtr_ && nav) {
        // Popped without animation so that the name screen is off the stack before the segue
        // starts from this one.
        nav->popViewControllerAnimated(false);
        nameSettingCtr_.reset();
      }
      if (nav) nav->setNavigationBarHidden_animated(false, false);
      // Tells the next viewWillAppear to reload the login page and drop the finished result.
      leftForMain_ = true;
      performSegueWithIdentifier_sender("wendrelLoginSegue", std::any(this));
      std::weak_ptr<ui::ViewController> weak = shared_from_this();
      // The cover stays for two seconds so that the login page does not show through during the
      // change of screens. The weak pointer lets the screen go before then.
      pf::RunLoop::main().performAfterDelay(2.0, [weak] {
        if (auto self = std::dynamic_pointer_cast<KQWWendrelLoginViewController>(weak.lock())) self->removeCover();
      });
      // -1 means that no reply is awaited; it remains so when there is no device token or push
      // model to register with.
      netState_ = -1;
      if (env->deviceToken() && env->pushModel()) {
        netState_ = TaskManageStateDeviceRegistered;
        BizFacade::sharedBizFacade()->sysManager()->registerDeviceWithDelegate_andToken_andPushModel(
            asDelegate(), *env->deviceToken(), env->pushModel());
      }
      return;
    }
    case TaskManageStateDeviceRegistered:
      netState_ = -1;
      LogHelper::log_as_fromTag("绑定用户推送成功", LogHelper::kInfo, "KQWWendrelLoginViewController");
      return;
    default:
      // Reached when fetching the user's data fails, as the two other failures return above.
      // Taking the cover off gives the login page back for another try.
      LogHelper::log_as_fromTag("登录失败", LogHelper::kInfo, "KQWWendrelLoginViewController");
      ui::ProgressDisplay::showErrorWithStatus("登录失败");
      removeCover();
  }
}
