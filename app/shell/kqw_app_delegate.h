// The application delegate: start-up in a fixed order (environment and kits,
// map kit, crash handlers, push kit, launch action log, first screen), then
// the push token → channel binding → device registration chain, remote
// notifications, the service cookies kept across background and exit, the
// local store saved on exit and URLs from other applications handed to the
// social kit. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/web_service.h"
#include "kits/push/KPush.h"
#include "map/sdk/src/KMKMapManager.h"
#include "platform/ui/alert.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"

class KQWAppDelegate : public platform::ui::ApplicationDelegate,
                       public TaskManageDelegate,
                       public KMKGeneralDelegate,
                       public KPushDelegate,
                       public platform::ui::AlertViewDelegate,
                       public std::enable_shared_from_this<KQWAppDelegate> {
 public:
  std::shared_ptr<platform::ui::Window> window;

  bool application_didFinishLaunchingWithOptions(platform::ui::Application& app,
                                                 const platform::foundation::Value& options) override;
  void application_didRegisterUserNotificationSettings(platform::ui::Application& app, unsigned types) override;
  void application_didRegisterForRemoteNotificationsWithDeviceToken(platform::ui::Application& app,
                                                                    const std::vector<uint8_t>& token) override;
  void application_didFailToRegisterForRemoteNotificationsWithError(platform::ui::Application& app,
                                                                   const platform::ui::AppError& error) override;
  void application_didReceiveRemoteNotification(platform::ui::Application& app,
                                                const platform::foundation::Value& userInfo) override;
  void applicationDidEnterBackground(platform::ui::Application& app) override;
  void applicationDidBecomeActive(platform::ui::Application& app) override;
  void applicationWillTerminate(platform::ui::Application& app) override;
  void applicationWillResignActive(platform::ui::Application& app) override {}
  void applicationWillEnterForeground(platform::ui::Application& app) override {}
  bool application_openURL_sourceApplication_annotation(platform::ui::Application& app, const std::string& url,
                                                        const std::string& source,
                                                        const platform::foundation::Value& annotation) override;

  void onMethod_response(const std::string& method, const platform::foundation::Value& response) override;
  void completeWithState_andData(int32_t state, const std::any& data) override;
  void onGetNetworkState(int errorCode) override;

  // The push token as text: the bytes as lower-case hexadecimal.
  static std::string tokenText(const std::vector<uint8_t>& token);
  // The map manager made at launch (kept for the process).
  static std::shared_ptr<KMKMapManager> mapManager();
};
