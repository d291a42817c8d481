#include "kits/account/PEXOLib/Classes/PEXOServiceSupport.h"

#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOLoginShareService.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PexoUIDManager.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "platform/network/url_connection.h"

using platform::foundation::Value;

PEXORequestTracker::Ticket PEXORequestTracker::begin() {
  std::lock_guard lock(mu_);
  return {++next_, generation_.load()};
}

void PEXORequestTracker::add(uint64_t id, std::shared_ptr<platform::network::URLLoadHandle> handle) {
  if (!handle) return;
  std::lock_guard lock(mu_);
  loads_[id] = std::move(handle);
}

void PEXORequestTracker::done(uint64_t id) {
  std::lock_guard lock(mu_);
  loads_.erase(id);
}

void PEXORequestTracker::cancelAll() {
  generation_.fetch_add(1);
  std::map<uint64_t, std::shared_ptr<platform::network::URLLoadHandle>> loads;
  {
    std::lock_guard lock(mu_);
    loads.swap(loads_);
  }
  for (auto& [id, handle] : loads) handle->cancel();
}

namespace PEXOServiceSupport {

Value frameAnswer(const std::optional<platform::foundation::Bytes>& data,
                  const std::optional<platform::network::URLError>& failure, bool* parsed) {
  *parsed = false;
  if (failure || !data) return failureDictionary(failure ? *failure : platform::network::URLError::make(-1, ""));
  Value answer = PEXOJSONUtility::objectFromJSONData(*data);
  if (!answer.isDictionary()) return unknownDictionary();
  *parsed = true;
  return answer;
}

void setText(Value& params, const std::string& key, const PEXOText& text) {
  if (text) params.set(key, *text);
}

void setNonEmpty(Value& params, const std::string& key, const std::string& text) {
  if (!text.empty()) params.set(key, text);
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
