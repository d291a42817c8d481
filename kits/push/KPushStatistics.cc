#include "kits/push/KPushStatistics.h"

#include "kits/push/KPushUtility.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/network/url_connection.h"

namespace pf = platform::foundation;
namespace pd = platform::device;
namespace net = platform::network;
using pf::Value;

namespace {

std::mutex& instanceMu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::shared_ptr<KPushStatisticsManager>& instance() {
  static auto* slot = new std::shared_ptr<KPushStatisticsManager>;
  return *slot;
}

std::optional<std::string> textOf(const Value& v) {
  if (v.isString()) return v.string();
  if (v.isNumber()) return v.stringValue();
  return std::nullopt;
}

void setIf(Value& dict, const char* key, const std::optional<std::string>& value) {
  if (value) dict.set(key, *value);
}

std::string actionCode(const std::string& method) {
  if (method == "bind") return "020101";
  if (method == "unbind") return "020301";
  if (method == "set_tag") return "020401";
  if (method == "del_tag") return "020501";
  return "029901";
}

bool writeLog(const Value& entries) {
  if (!pf::FileManager::isDirectory(pf::Sandbox::documentsPath())) {
    KPushUtility::debugLog("Documents directory not found!");
    return false;
  }
  return pf::writePlistFile(KPushStatisticsManager::logPath(), entries, pf::PlistFormat::Xml, nullptr, 0600);
}

}  // namespace

Behavior::Behavior()
    : timestamp(KPushUtility::timeIntervalSince1970()),
      netStatus(KPushUtility::isWIFIEnabled()  ? "wifi"
                : KPushUtility::is3GEnabled() ? "3gnet"
                                              : "connectionless") {}

void Behavior::readCache(const Value& entry) {
  if (auto stamp = textOf(entry["timestamp"])) timestamp = pf::Value(*stamp).integerValue();
  if (auto status = textOf(entry["network_status"])) netStatus = *status;
  if (auto name = textOf(entry["action_name"])) actionName = *name;
}

std::shared_ptr<Behavior> Behavior::BehaviorFromDictionary(const Value& dictionary) {
  if (!dictionary.isDictionary()) return nullptr;
  const Value& kind = dictionary["action_type"];
  if (!kind.isNumber()) return nullptr;
  if (kind.integerValue() == 1) return std::make_shared<PushBehavior>(dictionary);
  if (kind.integerValue() == 2) return std::make_shared<ApiBehavior>(dictionary);
  return nullptr;
}

std::shared_ptr<Behavior> Behavior::BehaviorFromCache(const Value& entry) {
  auto record = BehaviorFromDictionary(entry);
  if (record) record->readCache(entry);
  return record;
}

Value Behavior::dumpCache() const {
  Value entry = toDictionary();
  entry.set("action_type", type);
  return entry;
}

ApiBehavior::ApiBehavior(const Value& dictionary) {
  type = 2;
  actionName = actionCode(dictionary["method"].stringValue());
  requestId = textOf(dictionary["request_id"]);
  errorCode = textOf(dictionary["err_code"]);
}

Value ApiBehavior::toDictionary() const {
  Value d = Value::dict({{"timestamp", std::to_string(timestamp)}, {"network_status", netStatus},
                         {"action_name", actionName}});
  setIf(d, "request_id", requestId);
  setIf(d, "err_code", errorCode);
  return d;
}

PushBehavior::PushBehavior(const Value& dictionary) {
  type = 1;
  actionName = "010201";
  msgLength = textOf(dictionary["msg_len"]);
}

Value PushBehavior::toDictionary() const {
  Value d = Value::dict({{"timestamp", std::to_string(timestamp)}, {"action_name", actionName},
                         {"network_status", netStatus}});
  setIf(d, "msg_len", msgLength);
  return d;
}

KPushStatisticsResponse KPushStatisticsPoster::sendLogData(const std::string& body) {
  net::URLRequest request(pf::text::addPercentEscapes(pf::Settings::stringForKey("KPUSH_STATS_HOST") + "/pushlog"),
                          net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData, 500);
  request.setHTTPMethod("POST");
  request.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
  request.setHTTPBody(std::string_view(body));
  net::URLResponse response;
  net::URLError error;
  auto answer = net::URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
  KPushStatisticsResponse result;
  const Value json = answer ? pf::parseJson(*answer).value : Value();
  const Value& code = json["error_code"];
  result.errorMessage = json["error_msg"].stringValue();
  result.errorCode = code.isNumber() ? code.integerValue() : -1;
  return result;
}

std::shared_ptr<KPushStatisticsManager> KPushStatisticsManager::sharedInstance() {
  std::lock_guard lock(instanceMu());
  auto& slot = instance();
  if (!slot) slot = std::make_shared<KPushStatisticsManager>();
  return slot;
}

void KPushStatisticsManager::resetForTesting() {
  std::shared_ptr<KPushStatisticsManager> old;
  {
    std::lock_guard lock(instanceMu());
    old = std::move(instance());
  }
  if (old) old->flush();
}

std::string KPushStatisticsManager::logPath() { return pf::Sandbox::documentsPath() + "/push_statistics_log.plist"; }

Value KPushStatisticsManager::readKPLogData() {
  auto result = pf::readPlistFile(logPath());
  return result.ok() && result.value.isArray() ? result.value : Value::array();
}

KPushStatisticsManager::KPushStatisticsManager()
    : queue_(pf::DispatchQueue::createSerial("KPushStatisticsManager")) {
  for (const Value& entry : readKPLogData()) {
    if (auto record = Behavior::BehaviorFromCache(entry))
      actions_.push_back(std::move(record));
    else
      KPushUtility::debugLog("Get Undefined action from CacheDB");
  }
}

void KPushStatisticsManager::add(std::shared_ptr<Behavior> record) {
  if (!record) return;
  if (!KPushUtility::isEnableStats()) {
    KPushUtility::debugLog("addAction, stats disabled");
    return;
  }
  queue_->async([this, record] {
    {
      std::lock_guard lock(mu_);
      actions_.push_back(record);
      Value entries = readKPLogData().copy();
      entries.append(record->dumpCache());
      writeLog(entries);
    }
    checkStatSend();
  });
}

bool KPushStatisticsManager::flush(int64_t timeoutMs) { return queue_->drain(timeoutMs); }

size_t KPushStatisticsManager::pendingCount() const {
  std::lock_guard lock(mu_);
  return actions_.size();
}

void KPushStatisticsManager::checkStatSend() {
  std::string body;
  size_t sent = 0;
  {
    std::lock_guard lock(mu_);
    if (actions_.empty()) return;
    sent = actions_.size();
  }
  body = generateEneryptData();
  const KPushStatisticsResponse answer = KPushStatisticsPoster::sendLogData(body);
  if (answer.errorCode != 0 && answer.errorCode != 50009) return;
  if (answer.errorCode == 50009) KPushUtility::disableStats();
  std::lock_guard lock(mu_);
  // Only this queue adds records, so the first `sent` are the ones sent.
  actions_.erase(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(std::min(sent, actions_.size())));
  writeLog(Value::array());
}

NetworkInfoData KPushStatisticsManager::getCellularProviderName() {
  NetworkInfoData info;
  if (auto carrier = pd::DeviceProfile::current().carrier) {
    info.providerName = carrier->carrierName;
    info.mcc = carrier->mobileCountryCode;
    info.mnc = carrier->mobileNetworkCode;
  }
  return info;
}

std::string KPushStatisticsManager::getIPAddress() {
  std::string en0, cellular;
  for (const auto& iface : pd::DeviceProfile::current().interfaces) {
    std::string* slot = iface.name == "en0" ? &en0 : iface.name == "pdp_ip0" ? &cellular : nullptr;
    if (!slot) continue;
    if (!iface.ipv4.empty())
      *slot = iface.ipv4.back();
    else if (!iface.ipv6.empty())
      *slot = iface.ipv6.back();
  }
  if (!en0.empty()) return en0;
  return cellular.empty() ? "0.0.0.0" : cellular;
}

Value KPushStatisticsManager::generateCommonData() const {
  const auto profile = pd::DeviceProfile::current();
  Value device = Value::dict({{"os_name", "ios"},
                              {"model", profile.machine},
                              {"wise_openudid", KPushClass::OpenUDID()()},
                              {"wise_cuid", KPushUtility::GetUniqueDeviceID()},
                              {"firmware", profile.systemVersion}});
  Value network = Value::dictionary();
  if (KPushUtility::isWIFIEnabled())
    network.set("access_type", "wifi");
  else if (KPushUtility::is3GEnabled())
    network.set("access_type", "3gnet");
  const NetworkInfoData carrier = getCellularProviderName();
  if (!carrier.providerName.empty()) network.set("detail", carrier.providerName);
  network.set("mcc", Value(carrier.mcc).integerValue());
  network.set("mnc", Value(carrier.mnc).integerValue());
  network.set("user_ip", getIPAddress());
  Value channel = Value::dictionary();
  const auto channelId = KPushUtility::getPlist_attribute("settings", "channel_id");
  if (!KPushUtility::isEmptyString(channelId)) channel.set("channel_id", *channelId);
  channel.set("push_running_version", "4");
  return Value::dict({{"user_device", device}, {"user_network", network}, {"push_channel", channel}});
}

Value KPushStatisticsManager::generateAppinfoData() const {
  Value actions = Value::array();
  {
    std::lock_guard lock(mu_);
    for (const auto& record : actions_) actions.append(record->toDictionary());
  }
  auto bundle = pf::Bundle::main();
  Value app = Value::dict({
      {"push_action", actions},
      {"app_vername", bundle->objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue()},
      {"app_package_name", bundle->bundleIdentifier()},
      {"app_name", bundle->objectForInfoDictionaryKey("CFBundleDisplayName").stringValue()},
      {"app_push_version", "4"},
      {"user_id", KPushUtility::getPlist_attribute("settings", "user_id").value_or("")},
      {"app_appid", KPushUtility::getPlist_attribute("settings", "app_id").value_or("")},
      {"app_cfrom", KPushUtility::getBundlePlist_attribute("KPushConfig", "KPUSH_CHANNEL").stringValue()},
  });
  return Value::array({app});
}

std::string KPushStatisticsManager::generateWholeJsonData() const {
  return pf::toJson(
      Value::dict({{"version", "1.0"}, {"common", generateCommonData()}, {"application_info", generateAppinfoData()}}));
}

std::string KPushStatisticsManager::encodeURL(const std::string& text) { return pf::text::percentEncode(text, "-._"); }

std::string KPushStatisticsManager::generateEneryptData() const {
  const std::string json = generateWholeJsonData();
  auto zipped = KPushClass::GzipCompressor()(pf::Bytes(json.begin(), json.end())).value_or(pf::Bytes());
  const pf::Bytes magic = pf::Settings::dataForKey("KPUSH_STATS_GZIP_MAGIC");
  for (size_t i = 0; i < 2 && i < magic.size() && i < zipped.size(); ++i) zipped[i] = magic[i];
  return "stats=" + encodeURL(KPushClass::Base64()(zipped)) + "&os=ios" + "&pbVer=1.0";
}
