#include "platform/ui/wechat_kit.h"

#include <mutex>

#include "platform/foundation/class_registry.h"
#include "platform/ui/application.h"

namespace platform::ui::wechat {

namespace {

std::mutex& mu() {
  static std::mutex m;
  return m;
}
std::string& registeredAppId() {
  static std::string id;
  return id;
}

// The kit on this device: WeChat is there when an application takes its
// scheme; requests go to it by that scheme. No answer comes back from an
// application that is not there.
class DeviceApi final : public Api {
 public:
  bool registerApp(const std::string& appId) override {
    if (appId.empty()) return false;
    std::lock_guard lock(mu());
    registeredAppId() = appId;
    return true;
  }
  bool isWXAppInstalled() override { return Application::sharedApplication().canOpenURL(std::string(kScheme) + "://"); }
  bool isWXAppSupportApi() override { return isWXAppInstalled(); }
  bool sendReq(const SendMessageReq& request) override {
    std::string appId;
    {
      std::lock_guard lock(mu());
      appId = registeredAppId();
    }
    if (appId.empty() || !isWXAppInstalled()) return false;
    return Application::sharedApplication().openURL(std::string(kScheme) + "://app/" + appId +
                                                    "/sendreq/?scene=" + std::to_string(request.scene));
  }
  bool handleOpenURL(const std::string&, ApiDelegate*) override { return false; }
};

}  // namespace

void installKit() {
  auto& registry = foundation::ClassRegistry::shared();
  if (registry.isAvailable(kApiClass)) return;
  registry.registerClass<Api>(kApiClass, [] { return std::shared_ptr<Api>(std::make_shared<DeviceApi>()); });
}

void uninstallKit() {
  auto& registry = foundation::ClassRegistry::shared();
  if (registry.isAvailableAs<Api>(kApiClass)) registry.unregisterClass(kApiClass);
  std::lock_guard lock(mu());
  registeredAppId().clear();
}

}  // namespace platform::ui::wechat
