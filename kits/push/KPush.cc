#include "kits/push/KPush.h"

#include "kits/push/KPushStatistics.h"
#include "kits/push/KPushUtility.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/console.h"
#include "platform/foundation/settings.h"

namespace pf = platform::foundation;
using pf::Value;

namespace {

struct Seats {
  std::function<void(const std::string&, KPush::Answer)> binder;
  std::function<void(const Value&)> setup;
  std::function<void(const Value&)> notification;
};

Seats& seats() {
  static Seats* s = new Seats;
  return *s;
}

std::shared_ptr<KPush>& instance() {
  static auto* slot = new std::shared_ptr<KPush>;
  return *slot;
}

std::optional<std::string> setting(const std::string& key) { return KPushUtility::getPlist_attribute("settings", key); }
void store(const std::string& key, const std::optional<std::string>& value) {
  KPushUtility::setPlist_attribute_withValue("settings", key, value);
}

std::string param(const std::string& name, const std::string& value) {
  return "&" + name + "=" + pf::text::encodeQueryValue(value);
}

// "abcd…wxyz": enough to tell tokens apart in a log.
std::string masked(const std::string& token) {
  return token.size() <= 8 ? std::string("…") : token.substr(0, 4) + "…" + token.substr(token.size() - 4);
}

// The text's value when it reads as a whole number other than 0.
std::optional<std::string> nonZeroCode(const Value& code) {
  if (!code.isNumber() && !code.isString()) return std::nullopt;
  const int64_t n = code.integerValue();
  if (n == 0) return std::nullopt;
  return code.isString() ? code.string() : std::to_string(n);
}

void putIf(Value& dict, const char* key, const Value& value) {
  if (!value.isNull()) dict.set(key, value);
}

}  // namespace

std::shared_ptr<KPush> KPush::sharedInstance() {
  auto& slot = instance();
  if (!slot) slot = std::make_shared<KPush>();
  return slot;
}

void KPush::resetForTesting() {
  instance().reset();
  seats() = Seats();
}

void KPush::setBinder(std::function<void(const std::string&, Answer)> binder) { seats().binder = std::move(binder); }
void KPush::setSetupSeat(std::function<void(const Value&)> seat) { seats().setup = std::move(seat); }
void KPush::setNotificationSeat(std::function<void(const Value&)> seat) { seats().notification = std::move(seat); }

void KPush::answer(const std::string& method, const Value& response) {
  if (auto delegate = sharedInstance()->delegate_.lock()) delegate->onMethod_response(method, response);
}

void KPush::setupChannel(const Value& launchOptions) {
  FQ_DCHECK_MAIN_THREAD();
  KPushUtility::copyPlistToDocuments("settings");
  if (KPushUtility::isFirstLaunch()) {
    KPushUtility::enableStats();
    KPushUtility::debugLog("setupChannel, isFirstLaunch");
  } else {
    KPushUtility::debugLog("setupChannel, NOT isFirstLaunch");
  }
  if (seats().setup) seats().setup(launchOptions);
  const Value& notification = launchOptions["UIApplicationLaunchOptionsRemoteNotificationKey"];
  if (notification.isDictionary()) handleNotification(notification);
}

void KPush::setDelegate(std::weak_ptr<KPushDelegate> delegate) { sharedInstance()->delegate_ = std::move(delegate); }

void KPush::registerDeviceToken(const std::vector<uint8_t>& token) {
  FQ_DCHECK_MAIN_THREAD();
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (uint8_t b : token) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  auto self = sharedInstance();
  self->mDeviceToken_ = hex;
  KPushUtility::debugLog("register device token: " + masked(hex));
  store("device_token", hex);
  if (self->bindWaiting_) bindChannel();
}

void KPush::setAccessToken(const std::string& accessToken) { store("access_token", accessToken); }

void KPush::setKsuss_forApp(const std::string& ksuss, const std::string& appId) {
  store("ksuss", ksuss);
  store("app_id", appId);
}

void KPush::bindChannel() {
  FQ_DCHECK_MAIN_THREAD();
  auto self = sharedInstance();
  self->bindWaiting_ = false;
  std::string token = self->mDeviceToken_;
  KPushUtility::debugLog("use device token: " + masked(token));
  if (token.empty()) token = setting("device_token").value_or("");
  if (token.empty()) {
    pf::Console::log("enter bind, device token is null");
    self->bindWaiting_ = true;
    return;
  }
  if (seats().binder) {
    seats().binder(token, [](const Value& response) { KPush::answer("bind", response); });
    return;
  }
  self->bind(token);
}

void KPush::bind(const std::string& token) {
  if (hasBindAndAvailable()) {
    KPushUtility::debugLog("Has bind and still available");
    Value cached = Value::dict({{"request_id", "88888888"}, {"error_code", "0"}});
    for (const char* key : {"app_id", "user_id", "channel_id"}) {
      const auto value = setting(key);
      putIf(cached, key, value ? Value(*value) : Value());
    }
    answer("bind", cached);
    return;
  }
  if (bindTooOften()) {
    KPushUtility::debugLog("Bind too often, return with nothing");
    answer("bind", Value::dict({{"error_code", "22"}, {"error_msg", "Bind too frequence"}}));
    return;
  }
  send("bind", buildBindParams(token));
  store("device_token_old", token);
}

bool KPush::hasBindAndAvailable() const {
  const auto channel = setting("channel_id");
  const auto udid = setting("udid_old");
  const auto oldToken = setting("device_token_old");
  const auto token = setting("device_token");
  return !KPushUtility::isEmptyString(channel) && udid && *udid == KPushUtility::GetUniqueDeviceID() && oldToken &&
         token && *oldToken == *token;
}

bool KPush::bindTooOften() {
  const int64_t t = KPushUtility::getCurrentSenconds();
  const bool often = t - bindHistory_[0] < 61;
  bindHistory_[0] = bindHistory_[1];
  bindHistory_[1] = bindHistory_[2];
  bindHistory_[2] = t;
  return often;
}

void KPush::unbindChannel() { sharedInstance()->send("unbind", buildUnbindParams()); }
void KPush::setTag(const std::string& tag) { setTags({tag}); }
void KPush::delTag(const std::string& tag) { delTags({tag}); }
void KPush::setTags(const std::vector<std::string>& tags) { sharedInstance()->sendTags("set_tag", tags); }
void KPush::delTags(const std::vector<std::string>& tags) { sharedInstance()->sendTags("del_tag", tags); }
void KPush::listTags() { sharedInstance()->send("list_tag", buildListTagsParams()); }

void KPush::sendTags(const std::string& method, const std::vector<std::string>& tags) {
  if (tags.empty()) {
    KPushUtility::debugLog(method == "set_tag" ? "setTags: tags is empty." : "delTags: tags is empty.");
    return;
  }
  send(method, method == "set_tag" ? buildSetTagsParams(tags) : buildDelTagsParams(tags));
}

void KPush::send(const std::string& method, const std::string& body) {
  FQ_DCHECK_MAIN_THREAD();
  MethodConnector::request_body_delegate(method, body, shared_from_this())->startTask();
}

std::optional<std::string> KPush::getChannelId() { return setting("channel_id"); }
std::optional<std::string> KPush::getUserId() { return setting("user_id"); }
std::optional<std::string> KPush::getAppId() { return setting("app_id"); }
std::string KPush::deviceToken() { return sharedInstance()->mDeviceToken_; }

std::string KPush::buildGeneralParams() {
  const std::string name = platform::device::DeviceProfile::current().name;
  std::string out = param("device_type", "4") + param("device_name", name);
  const auto ksuss = setting("ksuss");
  if (KPushUtility::isEmptyString(ksuss)) {
    const auto accessToken = setting("access_token");
    if (KPushUtility::isEmptyString(accessToken))
      out += param("apikey", KPushUtility::getBundlePlist_attribute("KPushConfig", "API_KEY").stringValue());
    else
      out += param("access_token", *accessToken);
  } else {
    out += param("ksuss", *ksuss) + param("appid", setting("app_id").value_or(""));
  }
  const std::string stamp = std::to_string(KPushUtility::getCurrentSenconds());
  out += param("timestamp", stamp) + param("v", "2") + param("sdk_version", "4");
  out += param("vcode", KPushUtility::md5(stamp + pf::Settings::stringForKey("KPUSH_VCODE_CONSTANT")));
  return out;
}

std::string KPush::buildBindParams(const std::string& token) {
  const std::string udid = KPushUtility::GetUniqueDeviceID();
  store("udid_old", udid);
  return "method=bind" + buildGeneralParams() + param("device_id", udid) + param("device_token", token) +
         param("bind_name", platform::device::DeviceProfile::current().name) +
         param("is_product", std::to_string(KPushUtility::getProductionMode()));
}

std::string KPush::buildUnbindParams() { return "method=unbind" + buildGeneralParams(); }

namespace {
std::string tagsParams(const char* wire, const std::vector<std::string>& tags) {
  Value list = Value::array();
  for (const auto& tag : tags) list.append(tag);
  return std::string("method=") + wire + KPush::buildGeneralParams() + param("tags", pf::toJson(list));
}
}  // namespace

std::string KPush::buildSetTagsParams(const std::vector<std::string>& tags) { return tagsParams("settags", tags); }
std::string KPush::buildDelTagsParams(const std::vector<std::string>& tags) { return tagsParams("deltags", tags); }
std::string KPush::buildListTagsParams() { return "method=listags" + buildGeneralParams(); }

void KPush::onResponse_data_errorCode(MethodConnector& connector, const platform::network::Bytes& data,
                                      int errorCode) {
  FQ_DCHECK_MAIN_THREAD();
  const Value json = errorCode == 0 ? pf::parseJson(data).value : Value();
  KPushUtility::debugLog("HTTP Response: " + (json.isNull() ? std::string("(null)") : pf::toJson(json)));
  auto delegate = delegate_.lock();
  if (!delegate) return;
  const std::string& method = connector.requestMethod();
  Value response = Value::dictionary();
  // A failed transport and an answer that is no JSON object both count as a
  // network failure: nothing is stored.
  if (!json.isDictionary()) {
    response = Value::dict({{"error_code", "10002"}, {"error_msg", "Network invalible"}});
  } else if (nonZeroCode(json["error_code"])) {
    for (const char* key : {"request_id", "error_code", "error_msg"}) putIf(response, key, json[key]);
  } else {
    const Value& params = json["response_params"];
    putIf(response, "request_id", json["request_id"]);
    if (method == "bind") {
      response.set("error_code", "0");
      putIf(response, "app_id", params["appid"]);
      putIf(response, "user_id", params["user_id"]);
      putIf(response, "channel_id", params["channel_id"]);
      putIf(response, "response_params", params);
      store("channel_id", params["channel_id"].stringValue());
      store("user_id", params["user_id"].stringValue());
      store("app_id", params["appid"].stringValue());
    } else if (method == "unbind") {
      response.set("error_code", "0");
      putIf(response, "response_params", params);
      for (const char* key : {"channel_id", "user_id", "app_id"}) store(key, "");
    } else {
      putIf(response, "response_params", params);
      response.set("error_code", "0");
    }
  }
  delegate->onMethod_response(method, response);
  Value record = Value::dict({{"action_type", 2}, {"method", method}});
  putIf(record, "request_id", response["request_id"]);
  record.set("err_code", nonZeroCode(response["error_code"]).value_or("0"));
  KPushStatisticsManager::addAction(Behavior::BehaviorFromDictionary(record));
}

void KPush::handleNotification(const Value& userInfo) {
  FQ_DCHECK_MAIN_THREAD();
  if (seats().notification) {
    seats().notification(userInfo);
    return;
  }
  const Value& alert = userInfo["aps"]["alert"];
  const Value& text = alert.isString() ? alert : alert["body"];
  const size_t length = text.isString() ? pf::text::utf16Length(text.string()) : 0;
  KPushStatisticsManager::addAction(
      Behavior::BehaviorFromDictionary(Value::dict({{"action_type", 1}, {"msg_len", std::to_string(length)}})));
  KPushUtility::debugLog("handle notify info, msg length " + std::to_string(length));
}
