#include <cstdio>

#include "app/core/env.h"
#include "app/core/io_util.h"
#include "app/core/server_api.h"
#include "app/core/services/call_support.h"
#include "app/core/services/web_service_calls.h"
#include "app/core/util/device_util.h"
#include "app/core/util/strings.h"
#include "platform/foundation/clock.h"

using platform::foundation::Value;
using namespace FQServiceCall;

namespace WebService_Sys {

std::string deviceInfo(const std::string& netState, float systemVersion, const std::string& model) {
  const bool mobile = netState == "3G/2G";
  char release[32];
  std::snprintf(release, sizeof release, "iOS %.1f", static_cast<double>(systemVersion));
  Value info = Value::dict({{"network_type", mobile ? std::string("Mobile") : netState},
                            {"network_sub_type", mobile ? std::string("3G/2G") : std::string()},
                            {"RELEASE", std::string(release)},
                            {"BRAND", "APPLE"},
                            {"MODEL", model}});
  return QWJSONString::QWJSONString(info).value_or(std::string("{}"));
}

void callServiceWithUploadLogZipWithDelegate(std::shared_ptr<TaskManageDelegate> delegate) {
  Value params = Value::dict({{"appid", Env::sharedEnv()->getSysProWithKey("Auto Update App ID")},
                              {"desc", "ios log"}});
  sendChecked(ServerAPI::sharedAPI()->getUrlWithUploadLogZip(), kPost, params,
              Value::dict({{"logfile", AppFolderHelper::getLogZipPath()}}), false, true, delegate,
              [delegate](Value&) { tell(delegate, TaskManageStateSuccess); });
}

void callServiceWithFeedback_andDelegate(const std::string& content,
                                         std::shared_ptr<TaskManageDelegate> delegate) {
  sendChecked(ServerAPI::sharedAPI()->getUrlWithFeedback(), kPost,
              Value::dict({{"scene_id", "1"}, {"content", content}, {"type", "ios"}}), Value(), false,
              true, delegate, [delegate](Value&) { tell(delegate, TaskManageStateSuccess); });
}

void callServiceWithDeviceRegister_andPushAppId_andPushChannelId_andPushUserId_andDelegate(
    const std::string& deviceToken, const std::string& pushAppId, const std::string& pushChannelId,
    const std::string& pushUserId, std::shared_ptr<TaskManageDelegate> delegate) {
  Value params = Value::dict(
      {{"push_app_id", pushAppId},
       {"push_channel_id", pushChannelId},
       {"push_user_id", pushUserId},
       {"device_id", deviceToken},
       {"device_info", deviceInfo(DeviceSecurityUtil::getNetState(), DeviceUtil::getIOSVersion(),
                                  DeviceUtil::getDeviceType())}});
  sendChecked(ServerAPI::sharedAPI()->getUrlWithRegisteDevice(), kPost, params, Value(), false, true,
              delegate, [delegate](Value&) { tell(delegate, TaskManageStateDeviceRegistered); });
}

void callServiceWithActionLog_andDelegate(const std::string& action,
                                          std::shared_ptr<TaskManageDelegate> delegate) {
  Value params = Value::dict(
      {{"client_time", NSDate_QW::toStandardful(
                           platform::foundation::Date{platform::foundation::nowEpochSeconds()})},
       {"main_channel", "online"},
       {"channel_name", "online"},
       {"personal_channel", "online"},
       {"action", action},
       {"cuid", DeviceUtil::getUUID()}});
  sendChecked(ServerAPI::sharedAPI()->getUrlWithActionLogAdd(), kPost, params, Value(), false, true,
              delegate, [delegate](Value& reply) { tell(delegate, TaskManageStateActionLog, std::any(reply)); });
}

}  // namespace WebService_Sys
