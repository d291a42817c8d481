#include "app/shell/kqw_app_delegate.h"

#include "app/core/biz_facade.h"
#include "app/core/env.h"
#include "app/core/fq_http_api.h"
#include "app/core/fq_models.h"
#include "app/core/kqw_dao.h"
#include "app/core/log_mask.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/shell/uncaught_exception_handler.h"
#include "kits/social/KSSocialShareSDK_Internal.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/storyboard.h"

namespace pf = platform::foundation;
namespace ui = platform::ui;

namespace {

std::shared_ptr<KMKMapManager>& mapManagerSlot() {
  static auto* slot = new std::shared_ptr<KMKMapManager>();
  return *slot;
}

}  // namespace

std::shared_ptr<KMKMapManager> KQWAppDelegate::mapManager() { return mapManagerSlot(); }

bool KQWAppDelegate::application_didFinishLaunchingWithOptions(ui::Application& app, const pf::Value& options) {
  // 1. Environment, log and kits.
  Env::sharedEnv()->initAllConfig();
  // 2. The map kit.
  mapManagerSlot() = std::make_shared<KMKMapManager>();
  if (!mapManagerSlot()->start_generalDelegate(pf::Settings::stringForKey("MAP_KIT_KEY"), weak_from_this()))
    LogHelper::log_from("Map Manager 启动失败!", "NULL");
  // 3, 4. Crash handlers.
  UncaughtExceptionHandler::installUncaughtExceptionHandler();
  UncaughtExceptionHandler::installSignalHandler();
  // 5. Light status bar.
  app.setStatusBarStyle_animated(ui::StatusBarStyle::lightContent, false);
  // 6. Push kit.
  KPush::setupChannel(options);
  KPush::setDelegate(weak_from_this());
  // 7. Remote notifications: badge, sound and alert.
  const unsigned types = ui::RemoteNotificationTypeBadge | ui::RemoteNotificationTypeSound |
                         ui::RemoteNotificationTypeAlert;
  if (DeviceUtil::getIOSVersion() >= 8.0f)
    app.registerUserNotificationSettings(types);
  else
    app.registerForRemoteNotificationTypes(types);
  // 8. The launch action log, its answer not awaited.
  BizFacade::sharedBizFacade()->sysManager()->addActionLogWithDelegate_andActionName(nullptr, "EnterApp");
  // 9, 10. The window and its first screen.
  window = std::make_shared<ui::Window>(ui::Screen::bounds());
  window->setBackgroundColor(ui::Color::whiteColor());
  window->makeKeyAndVisible();
  const bool everUse = pf::UserDefaults::standard()->boolForKey("EVER-USE");
  auto storyboard = ui::Storyboard::storyboardWithName_bundle(everUse ? "Main_iPhone" : "Startup");
  if (storyboard) window->setRootViewController(storyboard->instantiateViewControllerWithIdentifier(everUse ? "mainbase" : "startup"));
  return true;
}

void KQWAppDelegate::application_didRegisterUserNotificationSettings(ui::Application& app, unsigned types) {
  app.registerForRemoteNotifications();
}

std::string KQWAppDelegate::tokenText(const std::vector<uint8_t>& token) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : token) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void KQWAppDelegate::application_didRegisterForRemoteNotificationsWithDeviceToken(ui::Application& app,
                                                                                  const std::vector<uint8_t>& token) {
  const std::string hex = tokenText(token);
  // The token identifies the device: logged masked.
  LogHelper::log_from(std::string("Token is :") + FQLogMask::kMasked, "KQWAppDelegate");
  Env::sharedEnv()->setDeviceToken(hex);
  KPush::registerDeviceToken(token);
  KPush::bindChannel();
}

void KQWAppDelegate::application_didFailToRegisterForRemoteNotificationsWithError(ui::Application& app,
                                                                                 const ui::AppError& error) {
  LogHelper::log_from("获取Token 失败", "NULL");
}

void KQWAppDelegate::onMethod_response(const std::string& method, const pf::Value& response) {
  if (method == "bind") {
    auto push = std::make_shared<FQPush>();
    push->pushAppId = response["app_id"].stringValue();
    push->pushUserId = response["user_id"].stringValue();
    push->pushChannelId = response["channel_id"].stringValue();
    if (response["error_code"].integerValue() != 0) return;
    Env::sharedEnv()->setPushModel(push);
    LogHelper::log_from("*********Veskar云推送绑定成功**********", "NULL");
    BizFacade::sharedBizFacade()->sysManager()->registerDeviceWithDelegate_andToken_andPushModel(
        shared_from_this(), Env::sharedEnv()->deviceToken().value_or(""), push);
  } else if (method == "unbind") {
    LogHelper::log_from("*********Veskar云推送绑定失败**********", "NULL");
  }
}

void KQWAppDelegate::completeWithState_andData(int32_t state, const std::any& data) {
  if (state == TaskManageStateDeviceRegistered)
    LogHelper::log_from("**********绑定设备成功 in Delegate", "KQWAppDelegate");
}

void KQWAppDelegate::application_didReceiveRemoteNotification(ui::Application& app, const pf::Value& userInfo) {
  // An alert that is no text (absent, or a dictionary) shows an empty message.
  const pf::Value& alert = userInfo["aps"]["alert"];
  if (app.applicationState() == ui::ApplicationState::active) {
    auto view = std::make_shared<ui::AlertView>("通知", alert.isString() ? alert.string() : std::string(), this, "OK",
                                                std::vector<std::string>{});
    view->show();
  }
  app.setApplicationIconBadgeNumber(0);
  KPush::handleNotification(userInfo);
}

void KQWAppDelegate::applicationDidEnterBackground(ui::Application& app) { FQHTTPApi::saveCookies(); }

void KQWAppDelegate::applicationDidBecomeActive(ui::Application& app) {
  FQHTTPApi::loadCookies();
  app.setApplicationIconBadgeNumber(0);
}

void KQWAppDelegate::applicationWillTerminate(ui::Application& app) {
  FQHTTPApi::saveCookies();
  KQWCDataManager::sharedCDataManager()->saveContext();
}

bool KQWAppDelegate::application_openURL_sourceApplication_annotation(ui::Application& app, const std::string& url,
                                                                      const std::string& source,
                                                                      const pf::Value& annotation) {
  return KSSocialShareSDK_Internal::handleOpenURL(url);
}

void KQWAppDelegate::onGetNetworkState(int errorCode) {
  if (errorCode == 0)
    LogHelper::log_from("Veskar地图联网成功", "NULL");
  else
    LogHelper::log("Veskar地图联网失败 %d", errorCode);
}
