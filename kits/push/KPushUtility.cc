#include "kits/push/KPushUtility.h"

#include <mutex>

#include "kits/stats/KestuMobStatDeviceInfo.h"
#include "platform/device/device_profile.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/reachability.h"
#include "platform/security/crypto.h"
#include "platform/security/keychain.h"

namespace pf = platform::foundation;
namespace ps = platform::security;
namespace net = platform::network;
using pf::Value;

namespace {

std::mutex& settingsFileMu() {
  static std::mutex* mu = new std::mutex;
  return *mu;
}

bool isSecureKey(const std::string& key) { return key == "access_token" || key == "ksuss"; }

ps::KeychainAttributes secureItem(const std::string& key) {
  ps::KeychainAttributes item;
  item.service = "KPush";
  item.account = key;
  return item;
}

std::optional<std::string> readSecure(const std::string& key) {
  ps::KeychainQuery query;
  query.match = secureItem(key);
  query.returnData = true;
  ps::KeychainItem found;
  if (ps::Keychain::shared()->copyMatchingOne(query, &found) != ps::KeychainStatus::success) return std::nullopt;
  return std::string(found.data.begin(), found.data.end());
}

void writeSecure(const std::string& key, const std::string& value) {
  auto keychain = ps::Keychain::shared();
  ps::KeychainAttributes item = secureItem(key);
  keychain->remove(item);
  item.accessible = ps::kAccessibleAfterFirstUnlock;
  item.data = ps::toBytes(value);
  keychain->add(item);
}

Value readDocumentsPlist(const std::string& file) {
  auto result = pf::readPlistFile(KPushUtility::documentsPlistPath(file));
  return result.ok() && result.value.isDictionary() ? result.value : Value();
}

}  // namespace

std::string KPushUtility::documentsPlistPath(const std::string& file) {
  return pf::Sandbox::documentsPath() + "/" + file + ".plist";
}

void KPushUtility::debugLog(const std::string& line) {
  if (isDebugMode()) pf::Console::log(line);
}

bool KPushUtility::isDebugMode() { return getBundlePlist_attribute("KPushConfig", "DEBUG").boolValue(); }

int KPushUtility::getProductionMode() {
  return getBundlePlist_attribute("KPushConfig", "PRODUCTION_MODE").boolValue() ? 2 : 1;
}

Value KPushUtility::getBundlePlist_attribute(const std::string& file, const std::string& key) {
  const std::string path = pf::Bundle::main()->pathForResource_ofType(file, "plist");
  if (path.empty()) return Value();
  auto result = pf::readPlistFile(path);
  if (!result.ok() || !result.value.isDictionary()) return Value();
  if (file == "KPushConfig") {
    if (key == "API_KEY") return Value(pf::Settings::stringForKey("KPUSH_API_KEY"));
    if (key == "KPUSH_HOST") return Value(pf::Settings::stringForKey("KPUSH_HOST"));
    if (key == "PRODUCTION_MODE") return Value(pf::Settings::boolForKey("KPUSH_PRODUCTION_MODE"));
    if (key == "DEBUG") return Value(pf::Settings::boolForKey("KPUSH_DEBUG"));
  }
  return result.value[key];
}

std::optional<std::string> KPushUtility::getPlist_attribute(const std::string& file, const std::string& key) {
  std::lock_guard lock(settingsFileMu());
  if (isSecureKey(key)) return readSecure(key);
  const Value dict = readDocumentsPlist(file);
  if (!dict.contains(key)) return std::nullopt;
  return dict[key].stringValue();
}

bool KPushUtility::setPlist_attribute_withValue(const std::string& file, const std::string& key,
                                                const std::optional<std::string>& value) {
  std::lock_guard lock(settingsFileMu());
  Value dict = readDocumentsPlist(file);
  if (!dict.isDictionary()) return false;
  if (isSecureKey(key)) {
    writeSecure(key, value.value_or(""));
    return true;
  }
  dict.set(key, value.value_or(""));
  return pf::writePlistFile(documentsPlistPath(file), dict, pf::PlistFormat::Xml, nullptr, 0600);
}

void KPushUtility::copyPlistToDocuments(const std::string& file) {
  std::lock_guard lock(settingsFileMu());
  const std::string target = documentsPlistPath(file);
  if (pf::FileManager::fileExists(target)) return;
  const std::string source = pf::Bundle::main()->pathForResource_ofType("KPushConfig", "plist");
  auto config = source.empty() ? pf::PlistResult{} : pf::readPlistFile(source);
  if (source.empty() || !config.ok() || !config.value.isDictionary()) {
    debugLog("KPushConfig.plist is not exists, please check!");
    return;
  }
  Value copy = config.value.copy();
  copy.remove("API_KEY");
  pf::FileManager::createDirectory(pf::Sandbox::documentsPath());
  pf::writePlistFile(target, copy, pf::PlistFormat::Xml, nullptr, 0600);
}

bool KPushUtility::isFirstLaunch() {
  auto defaults = pf::UserDefaults::standard();
  const std::string current = pf::Bundle::main()->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
  const std::string old = defaults->stringForKey("kpush_app_version_old");
  pf::Console::log("cur ver: " + current + ", old ver: " + old);
  if (current != old) {
    defaults->setBool_forKey(false, "kpush_everLaunched");
    defaults->setObject_forKey(Value(current), "kpush_app_version_old");
  }
  if (defaults->boolForKey("kpush_everLaunched")) return false;
  defaults->setBool_forKey(true, "kpush_everLaunched");
  defaults->synchronize();
  return true;
}

void KPushUtility::enableStats() { setPlist_attribute_withValue("settings", "stats_switch", "YES"); }
void KPushUtility::disableStats() { setPlist_attribute_withValue("settings", "stats_switch", "NO"); }
bool KPushUtility::isEnableStats() { return getPlist_attribute("settings", "stats_switch") == "YES"; }

bool KPushUtility::isWIFIEnabled() {
  return net::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus() ==
         net::NetworkStatus::ReachableViaWiFi;
}

bool KPushUtility::is3GEnabled() { return net::Reachability::reachabilityForInternetConnection()->isReachable(); }

int64_t KPushUtility::timeIntervalSince1970() { return static_cast<int64_t>(pf::nowEpochSeconds()); }

int64_t KPushUtility::getCurrentSenconds() {
  const double now = pf::nowEpochSeconds();
  return static_cast<int64_t>(now + pf::text::TimeZone::local().offsetAt(now));
}

std::string KPushUtility::md5(const std::string& text) { return ps::md5Hex(text); }

std::string KPushUtility::GetOpenUDID() { return platform::device::DeviceProfile::sharedDeviceIdentifier(); }

std::string KPushUtility::GetUniqueDeviceID() { return KPushKestuUDID::value(); }

std::string KPushKestuUDID::value() { return KestuUDID::value(); }

std::unique_ptr<GzipCompressor> GzipCompressor::compressor() {
  auto made = std::make_unique<GzipCompressor>();
  made->setupStream();
  return made;
}

std::optional<pf::Bytes> GzipCompressor::compressData(const pf::Bytes& data) {
  return compressor()->compressBytes_length_shouldFinish(data.data(), data.size(), true);
}

void GzipCompressor::setupStream() {
  if (streamReady_) return;
  zStream_ = z_stream{};
  streamReady_ = deflateInit2(&zStream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

void GzipCompressor::closeStream() {
  if (!streamReady_) return;
  streamReady_ = false;
  deflateEnd(&zStream_);
}

std::optional<pf::Bytes> GzipCompressor::compressBytes_length_shouldFinish(const uint8_t* bytes, size_t length,
                                                                           bool shouldFinish) {
  if (length == 0 || !streamReady_) return std::nullopt;
  // Room for the whole stream at once; more only if zlib asks for it.
  pf::Bytes out(deflateBound(&zStream_, static_cast<uLong>(length)) + 32);
  zStream_.next_in = const_cast<Bytef*>(bytes);
  zStream_.avail_in = static_cast<uInt>(length);
  size_t written = 0;
  for (;;) {
    if (written == out.size()) out.resize(out.size() + std::max<size_t>(16384, length / 2));
    zStream_.next_out = out.data() + written;
    zStream_.avail_out = static_cast<uInt>(out.size() - written);
    const int rc = deflate(&zStream_, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
    written = out.size() - zStream_.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
    if (zStream_.avail_out != 0) {
      if (!shouldFinish) break;           // all input taken
      if (rc == Z_BUF_ERROR) return std::nullopt;  // no progress possible
    }
  }
  out.resize(written);
  return out;
}

std::function<std::string(const pf::Bytes&)> KPushClass::Base64() {
  return [](const pf::Bytes& data) { return ps::base64Encode(data); };
}

std::function<std::optional<pf::Bytes>(const pf::Bytes&)> KPushClass::GzipCompressor() {
  return [](const pf::Bytes& data) { return ::GzipCompressor::compressData(data); };
}

std::function<std::string()> KPushClass::OpenUDID() { return [] { return KPushUtility::GetOpenUDID(); }; }
