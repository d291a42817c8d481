#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"

#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "platform/network/url_request.h"

using platform::foundation::Value;

namespace PEXOServiceSupport {

void setText(Value& params, const std::string& key, const PEXOText& text) {
  if (filled(text)) params.set(key, *text);
}

Value failureDictionary(const platform::network::URLError& error) {
  return Value::dict({{"errno", std::to_string(error.code)}, {"errmsg", error.localizedDescription}});
}

Value unknownDictionary() { return Value::dict({{"errno", -100}, {"errmsg", "未知错误"}}); }

Value serviceErrorDictionary() { return Value::dict({{"errno", -702}, {"errmsg", "服务异常，请重试"}}); }

std::string deviceCuid() { return NSString_PEXO::md5Encrypt(PexoUIDManager::sharedInstance()->readUIDValue()); }

std::string sharedCuid() {
  auto udid = PEXOLoginShareService::sharedInstance()->PEXOUDID();
  return filled(udid) ? *udid : deviceCuid();
}

std::string clientid() { return NSString_PEXO::md5Encrypt(PEXOMainManager::sharedManager()->imei()); }

std::string pathOf(const std::string& url) {
  size_t scheme = url.find("://");
  size_t from = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (from == std::string::npos) return {};
  size_t to = url.find_first_of("?#", from);
  return url.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

std::string diFor(const std::string& url) {
  return PEXODeviceInfoHelper::generateSystemInfoWithInterface(pathOf(url)).value_or("");
}

}  // namespace PEXOServiceSupport
