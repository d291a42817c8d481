#include "kits/account/PEXOLib/Classes/PEXOLogService.h"

#include <cmath>
#include <cstdio>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/network/url_connection.h"

namespace fnd = platform::foundation;
using fnd::Value;

namespace {

struct Item {
  const char* name;
  const char* interface;
};
constexpr Item kItems[] = {{"pv_login", "/v2/pexo/login"},         {"num_login_va", "/v2/pexo/login"},
                           {"pv_slogin", "/v2/pexo/getdpass"},     {"num_slogin_va", "/v2/pexo/getdpass"},
                           {"pv_reg", "/v2/pexo/applyregcode"},    {"num_reg_va", "/v2/pexo/applyregcode"},
                           {"pv_qreg", "/v2/pexo/reg/quick"},      {"num_qreg_va", "/v2/pexo/reg/quick"}};

void put(Value& params, const char* key, const std::string& value) {
  if (!value.empty()) params.set(key, value);
}

// The keys both pings open with.
Value commonParams(const std::string& name) {
  Value p = Value::dictionary();
  p.set("pid", "111");
  p.set("type", "1023");
  p.set("device", "ios");
  p.set("name", name);
  return p;
}

void putVersions(Value& p) {
  auto manager = PEXOMainManager::sharedManager();
  put(p, "tpl", manager->tpl());
  put(p, "app_version", fnd::Bundle::main()->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue());
  put(p, "sdk_version", manager->version());
}

}  // namespace

std::shared_ptr<PEXOLogService> PEXOLogService::sharedInstance() {
  // Never destroyed: jobs still running while the process exits use it.
  static auto* instance = new std::shared_ptr<PEXOLogService>(std::make_shared<PEXOLogService>());
  return *instance;
}

PEXOLogService::PEXOLogService() : logQueue_(fnd::DispatchQueue::createSerial("com.kestu.pexo.monitor")) {}

std::string PEXOLogService::uuid() { return NSString_PEXO::uuid(); }

std::string PEXOLogService::queryFromDictionary(const Value& params) {
  std::string query;
  for (const auto& [k, v] : params.dictionaryItems()) {
    if (!query.empty()) query += "&";
    query += NSString_UrlEncode::urlEncode(k) + "=" + NSString_UrlEncode::urlEncode(v.stringValue());
  }
  return query;
}

void PEXOLogService::silentLoginLog() {
  logQueue_->async([this] {
    Value p = commonParams("silent_login_share");
    putVersions(p);
    p.set("cuid", uuid());
    p.set("login_share_strategy", "silent");
    char v[64];
    std::snprintf(v, sizeof v, "%f", fnd::nowEpochSeconds());
    p.set("v", std::string(v));
    send(p);
  });
}

void PEXOLogService::enhancedLogForItem(int index) {
  if (index < 0 || index > 7) return;
  logQueue_->async([this, index] {
    const Item& item = kItems[index];
    Value p = commonParams(item.name);
    p.set("clientfrom", "mobilesdk_enhanced");
    putVersions(p);
    auto udid = PEXOLoginShareService::sharedInstance()->PEXOUDID();
    put(p, "cuid", udid && !udid->empty() ? *udid : NSString_PEXO::md5Encrypt(PexoUIDManager::sharedInstance()->readUIDValue()));
    put(p, "di", PEXODeviceInfoHelper::generateSystemInfoWithInterface(item.interface).value_or(""));
    p.set("v", std::to_string(static_cast<long long>(std::floor(fnd::nowEpochSeconds()))));
    send(p);
  });
}

void PEXOLogService::send(const Value& params) {
  std::string url = fnd::Settings::stringForKey("PEXO_STATS_HOST") + "/v.gif?" + queryFromDictionary(params);
  platform::network::URLRequest request(url, platform::network::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 60);
  request.setHTTPMethod("GET");
  platform::network::URLResponse response;
  platform::network::URLError error;
  platform::network::URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
}
