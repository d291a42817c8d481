#include "kits/stats/KestuMobStatLogManager.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>

#include "kits/stats/KestuMobStatDeviceInfo.h"
#include "kits/stats/KestuMobStatExceptionHandler.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/url_connection.h"

namespace pf = platform::foundation;
namespace net = platform::network;
using pf::Value;

namespace {

constexpr const char* kLogKey = "KestuMobStatLogKey";
constexpr const char* kOldLogKey = "KestuMobStatLogOldKey";
constexpr const char* kInprogressKey = "KestuMobStatLogInprogressSession";
constexpr const char* kLastSendKey = "KestuMobStatLogLastTS";
constexpr const char* kIndexKey = "KestuMobStatLogIndexPerSession";

std::mutex& instanceMu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}
std::shared_ptr<KestuMobStatLogManager>& instance() {
  static auto* slot = new std::shared_ptr<KestuMobStatLogManager>;
  return *slot;
}
std::atomic<double>& requestTimeout() {
  static std::atomic<double> seconds{10.0};
  return seconds;
}

std::shared_ptr<pf::UserDefaults> defaults() { return pf::UserDefaults::standard(); }

double nowMs() { return std::round(pf::nowEpochSeconds() * 1000.0); }

// The array under key as a new array (an empty one when it is not an array).
Value arrayCopy(const Value& log, const char* key) {
  const Value& items = log[key];
  return items.isArray() ? items.copy() : Value::array();
}

// A stored log as a new dictionary holding the three arrays.
Value logCopy(const Value& stored) {
  Value log = stored.isDictionary() ? stored.copy() : Value::dictionary();
  for (const char* key : {"pr", "ev", "ex"}) log.set(key, arrayCopy(log, key));
  return log;
}

double slotOf(const Value& stamp) { return std::round(stamp.doubleValue() / 3600000.0); }

}  // namespace

std::shared_ptr<KestuMobStatLogManager> KestuMobStatLogManager::sharedManager() {
  std::lock_guard lock(instanceMu());
  auto& slot = instance();
  if (!slot) {
    slot = std::make_shared<KestuMobStatLogManager>();
    slot->importCrashRecords(KestuMobStatExceptionHandler::recordPath());
  }
  return slot;
}

void KestuMobStatLogManager::resetForTesting() {
  std::shared_ptr<KestuMobStatLogManager> old;
  {
    std::lock_guard lock(instanceMu());
    old = std::move(instance());
  }
  if (old) old->flush();
  requestTimeout() = 10.0;
}

void KestuMobStatLogManager::setRequestTimeoutForTesting(double seconds) { requestTimeout() = seconds; }

KestuMobStatLogManager::KestuMobStatLogManager()
    : worker_(pf::DispatchQueue::createSerial("KestuMobStatLogManager")), deviceId_(KestuUDID::value()) {
  if (defaults()->objectForKey(kLogKey).isNull()) {
    defaults()->setObject_forKey(createBlankLog(), kLogKey);
    defaults()->synchronize();
  }
}

Value KestuMobStatLogManager::createBlankLog() {
  return Value::dict({{"pr", Value::array()}, {"ev", Value::array()}, {"ex", Value::array()}});
}

size_t KestuMobStatLogManager::getOBJSizeForJSON(const Value& value) {
  if (!value.isDictionary() && !value.isArray() && !value.isString()) return 0;
  std::string error;
  std::string text = pf::toJson(value, {}, &error);
  return error.empty() ? text.size() : 0;
}

size_t KestuMobStatLogManager::logSize() const { return getOBJSizeForJSON(readLog()); }

Value KestuMobStatLogManager::readLog() const { return defaults()->objectForKey(kLogKey); }

void KestuMobStatLogManager::storeLog(const Value& log) {
  defaults()->setObject_forKey(log, kLogKey);
  defaults()->synchronize();
}

void KestuMobStatLogManager::trace(const std::string& line) const {
  if (debug_) pf::Console::log(line);
}

void KestuMobStatLogManager::putSession(const Value& sessionRecord) {
  Value snapshot = sessionRecord.copy();
  worker_->async([this, snapshot] { syncPutSession(snapshot); });
}

void KestuMobStatLogManager::putEvent(const Value& event) {
  Value snapshot = event.copy();
  worker_->async([this, snapshot] { syncPutEvent(snapshot); });
}

void KestuMobStatLogManager::putEventWithDurationTime(const Value& event) {
  Value snapshot = event.copy();
  worker_->async([this, snapshot] { syncPutEventWithDurationTime(snapshot); });
}

void KestuMobStatLogManager::syncPutSession(const Value& record) {
  std::lock_guard lock(mu_);
  Value stored = readLog();
  const int32_t oldSize = static_cast<int32_t>(getOBJSizeForJSON(stored));
  const int32_t newSize = static_cast<int32_t>(oldSize + getOBJSizeForJSON(record));
  const std::string id = record["i"].stringValue();
  trace("Put Session " + id + " Size Check " + std::to_string(oldSize) + "=>" + std::to_string(newSize));
  Value log = logCopy(stored);
  Value sessions = log["pr"];
  for (size_t i = 0; i < sessions.count(); ++i) {
    if (sessions.at(i)["i"].stringValue() == id) {
      sessions.removeAt(i);
      break;
    }
  }
  if (newSize < kSplitSize) {
    sessions.append(record);
    storeLog(log);
    return;
  }
  Value old = defaults()->objectForKey(kOldLogKey);
  if (old.isArray()) {
    old = old.copy();
    trace("split log- append new");
  } else {
    old = Value::array();
    trace("split log- add new");
  }
  old.append(log);
  defaults()->setObject_forKey(old, kOldLogKey);
  Value fresh = createBlankLog();
  fresh["pr"].sharedArray()->push_back(record);
  storeLog(fresh);
}

void KestuMobStatLogManager::syncPutEvent(const Value& event) {
  std::lock_guard lock(mu_);
  trace("put event " + event["i"].stringValue());
  Value log = logCopy(readLog());
  Value events = log["ev"];
  const double slot = slotOf(event["t"]);
  bool merged = false;
  for (size_t i = 0; i < events.count() && !merged; ++i) {
    const Value& e = events.at(i);
    if (e["i"].stringValue() != event["i"].stringValue() || e["l"].stringValue() != event["l"].stringValue() ||
        slotOf(e["t"]) != slot)
      continue;
    Value copy = e.copy();
    copy.set("c", e["c"].integerValue() + 1);
    if (e["s"].isString()) {
      const auto gap = static_cast<int64_t>(std::fabs(event["t"].doubleValue() - e["t"].doubleValue()));
      copy.set("s", e["s"].string() + std::to_string(gap) + "|");
    } else {
      copy.set("s", "0|");
    }
    events.mutableArray()->at(i) = copy;
    merged = true;
  }
  if (!merged) events.append(event);
  storeLog(log);
}

void KestuMobStatLogManager::syncPutEventWithDurationTime(const Value& event) {
  std::lock_guard lock(mu_);
  Value log = logCopy(readLog());
  log["ev"].sharedArray()->push_back(event);
  storeLog(log);
}

void KestuMobStatLogManager::putException(const Value& record) {
  std::lock_guard lock(mu_);
  trace("put ex " + record["c"].stringValue());
  Value log = logCopy(readLog());
  Value crashes = log["ex"];
  crashes.append(record);
  if (crashes.count() >= 2 && static_cast<int64_t>(getOBJSizeForJSON(crashes)) > kCrashListSize)
    crashes.removeAt(0);
  defaults()->setObject_forKey(log, kLogKey);
  trace(std::to_string(defaults()->synchronize() ? 1 : 0));
  trace("put ex");
}

void KestuMobStatLogManager::importCrashRecords(const std::string& path) {
  auto text = pf::FileManager::contentsAtPath(path, nullptr, 16u << 20, false);
  if (!text) return;
  for (const Value& record : KestuMobStatExceptionHandler::parseRecords(*text)) putException(record);
  pf::FileManager::removeItem(path);
}

void KestuMobStatLogManager::putInprogressSession(const std::string& sessionId) {
  defaults()->setObject_forKey(Value(sessionId), kInprogressKey);
  defaults()->synchronize();
}

Value KestuMobStatLogManager::getInprogressSession() const {
  const Value id = defaults()->objectForKey(kInprogressKey);
  const Value log = readLog();
  if (!id.isString() || !log.isDictionary()) return Value();
  const Value& sessions = log["pr"];
  if (!sessions.isArray()) return Value();
  for (const Value& s : sessions) {
    if (s.isDictionary() && s["i"].isString() && s["i"].string() == id.string()) return s.copy();
  }
  return Value();
}

void KestuMobStatLogManager::sendLog(const KestuMobStatUploadFacts& facts) {
  worker_->async([this, facts] { syncSendAllLog(facts); });
}

bool KestuMobStatLogManager::flush(int64_t timeoutMs) { return worker_->drain(timeoutMs); }

double KestuMobStatLogManager::lastSendTimestamp() const {
  const Value v = defaults()->objectForKey(kLastSendKey);
  return v.isNumber() ? v.doubleValue() : -1;
}

void KestuMobStatLogManager::setLastSendTimestamp(double ms) {
  defaults()->setDouble_forKey(ms, kLastSendKey);
  defaults()->synchronize();
  trace("LastSendTimestamp " + std::to_string(ms));
}

int64_t KestuMobStatLogManager::logSentIndexPerSession() const { return defaults()->integerForKey(kIndexKey); }

void KestuMobStatLogManager::setLogSentIndexPerSession(int64_t index) {
  defaults()->setInteger_forKey(index, kIndexKey);
  defaults()->synchronize();
  trace("LogSentIndexPerSession " + std::to_string(index));
}

void KestuMobStatLogManager::resetLogSentIndexPerSession() {
  trace("resetLogSentIndexPerSession");
  setLogSentIndexPerSession(0);
}

void KestuMobStatLogManager::setOnAccepted(std::function<void()> onAccepted) {
  std::lock_guard lock(appMu_);
  onAccepted_ = std::move(onAccepted);
}

void KestuMobStatLogManager::setAppId(const std::string& appId) {
  std::lock_guard lock(appMu_);
  appId_ = appId;
}

std::string KestuMobStatLogManager::appId() const {
  std::lock_guard lock(appMu_);
  return appId_;
}

Value KestuMobStatLogManager::createLogHeader(const KestuMobStatUploadFacts& facts) const {
  const std::string mac = KestuUDID::macAddress();
  const auto [width, height] = KestuMobStatDeviceInfo::getScreenResolution();
  const std::string version =
      facts.shortAppVersion.empty() ? KestuMobStatDeviceInfo::getBundleVersion() : facts.shortAppVersion;
  Value header = Value::dict({
      {"t", nowMs()},
      {"op", KestuMobStatDeviceInfo::getNOP().value_or("")},
      {"d", mac},
      {"wl", mac},
      {"c", facts.channelId.empty() ? std::string("AppStore") : facts.channelId},
      {"a", 0},
      {"n", version},
      {"o", "iOS"},
      {"l", KestuMobStatDeviceInfo::getInternetConnection()},
      {"m", KestuMobStatDeviceInfo::platform()},
      {"k", facts.appId},
      {"i", deviceId_},
      {"h", static_cast<int64_t>(height)},
      {"w", static_cast<int64_t>(width)},
      {"v", "3.3.1.2"},
      {"gl", ""},
      {"s", platform::device::DeviceProfile::current().systemVersion},
      {"cl", ""},
      {"ad", facts.adid},
      {"vd", ""},
      {"sq", logSentIndexPerSession()},
      {"ss", facts.sessionStart},
  });
  trace("ad=" + facts.adid + ", vd=");
  return header;
}

std::optional<pf::Bytes> KestuMobStatLogManager::gzipDeflate(const pf::Bytes& data) {
  if (data.empty()) return pf::Bytes();
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  constexpr size_t kStep = 16384;
  pf::Bytes out(kStep);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (zs.total_out >= out.size()) out.resize(out.size() + kStep);
    zs.next_out = out.data() + zs.total_out;
    zs.avail_out = static_cast<uInt>(out.size() - zs.total_out);
    rc = deflate(&zs, Z_FINISH);
  }
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

bool KestuMobStatLogManager::syncSendLog(const Value& log, const KestuMobStatUploadFacts& facts) {
  Value body = log.isDictionary() ? log.copy() : createBlankLog();
  body.set("he", createLogHeader(facts));
  const std::string json = pf::toJson(body);
  // Trace lines show the body with the application key masked.
  std::string shown;
  if (debug_) {
    Value masked = body.copy();
    const std::string key = facts.appId;
    masked["he"].sharedDictionary()->set("k", key.size() > 4 ? key.substr(0, 2) + "…" + key.substr(key.size() - 2)
                                                             : std::string("…"));
    shown = pf::toJson(masked);
  }
  trace("send log ........................................................");
  trace(shown);
  net::URLRequest request(pf::Settings::stringForKey("MOBSTAT_HOST") + "/app.gif",
                          net::URLRequestCachePolicy::UseProtocolCachePolicy, requestTimeout().load());
  request.setHTTPMethod("POST");
  if (auto zipped = gzipDeflate(pf::Bytes(json.begin(), json.end()))) request.setHTTPBody(std::move(*zipped));
  net::URLResponse response;
  net::URLError error;
  auto answer = net::URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
  if (!answer || response.statusCode != 200) {
    trace("send log error");
    return false;
  }
  trace("send log success " + shown);
  setLogSentIndexPerSession(logSentIndexPerSession() + 1);
  std::function<void()> accepted;
  {
    std::lock_guard lock(appMu_);
    accepted = onAccepted_;
  }
  if (accepted) pf::RunLoop::main().post(accepted);
  return true;
}

void KestuMobStatLogManager::syncSendAllLog(const KestuMobStatUploadFacts& facts) {
  std::lock_guard lock(mu_);
  setLastSendTimestamp(nowMs());
  if (facts.wifiOnly && KestuMobStatDeviceInfo::getInternetConnection() != "wifi") return;
  const Value old = defaults()->objectForKey(kOldLogKey);
  Value kept = Value::array();
  if (old.isArray()) {
    for (const Value& log : old) {
      if (!syncSendLog(log, facts)) kept.append(log.copy());
    }
  }
  defaults()->setObject_forKey(kept, kOldLogKey);
  if (syncSendLog(readLog(), facts)) defaults()->setObject_forKey(createBlankLog(), kLogKey);
  defaults()->synchronize();
}
