#include "kits/account/PEXOLib/Classes/PEXOCache/PEXOCacheService.h"

#include <cmath>

#include "kits/common/NSString_UrlEncode.h"
#include "kits/account/PEXOLib/Classes/Enhanced/PEXODeviceInfoHelper.h"
#include "kits/account/PEXOLib/Classes/NSString_PEXO.h"
#include "kits/account/PEXOLib/Classes/PEXOInterfaceFactory.h"
#include "kits/account/PEXOLib/Classes/PEXOJSONUtility.h"
#include "kits/account/PEXOLib/Classes/PEXOMainManager.h"
#include "kits/account/PEXOLib/Classes/PEXOUtils.h"
#include "kits/account/PEXOLib/Classes/PEXOXmlDictionary.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/console.h"
#include "platform/foundation/files.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/url.h"
#include "platform/network/url_connection.h"
#include "platform/security/crypto.h"
#include "platform/ui/image.h"

namespace fnd = platform::foundation;
namespace net = platform::network;
using fnd::Value;
using NSDictionary_PEXODictionaryAddition::stringForKey;

namespace {

constexpr const char* kStatusKey = "pexo_cache_status";
constexpr const char* kDomainsKey = "pexo_cookies_authorized_domains";
constexpr const char* kSMSKey = "pexo_fast_reg_sms_num";
constexpr const char* kPlaceholder = "<link href=\"\" type=text/css rel=stylesheet id=product-skin>";
constexpr uint64_t kMaxPageBytes = 8ull << 20;

std::optional<int> shareModeOf(const Value& word) {
  if (!word.isString()) return std::nullopt;
  const std::string& w = word.stringValue();
  if (w == "silent") return 2;
  if (w == "choice") return 3;
  if (w == "disabled") return 0;
  return std::nullopt;
}

// The body of a GET; nothing on failure or an empty body.
std::optional<std::string> fetch(const std::string& url, net::URLRequestCachePolicy policy) {
  net::URLRequest request(url, policy, net::URLRequest::kDefaultTimeoutInterval);
  net::URLResponse response;
  net::URLError error;
  auto body = net::URLConnection::sendSynchronousRequest_returningResponse_error(request, &response, &error);
  if (!body || body->empty()) return std::nullopt;
  if (response.statusCode != 0 && (response.statusCode < 200 || response.statusCode >= 300)) return std::nullopt;
  return std::string(body->begin(), body->end());
}

Value modulesOf(const Value& status) {
  Value m = status["cache"]["modules"];
  return m.isArray() ? m : Value::array();
}

const Value* findById(const Value& list, const std::string& id) {
  for (size_t i = 0; i < list.count(); ++i)
    if (list[i]["id"].isString() && list[i]["id"].stringValue() == id) return &list[i];
  return nullptr;
}

int64_t versionOf(const Value& record) {
  const Value& v = record["version"];
  if (v.isString()) return std::strtoll(v.stringValue().c_str(), nullptr, 10);
  return v.integerValue();
}

std::string dataURL(const char* imageName) {
  std::string path = fnd::Bundle::main()->pathForResource_ofType(imageName, "png");
  std::vector<uint8_t> png;
  if (!path.empty())
    if (auto image = platform::ui::Image::fromFile(path)) png = image->pngData();
  return "data:image/png;base64," + platform::security::base64Encode(png);
}

void replaceAll(std::string& text, const std::string& token, const std::string& with) {
  if (token.empty()) return;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
    text.replace(at, token.size(), with);
}

}  // namespace

std::shared_ptr<PEXOCacheService> PEXOCacheService::sharedInstance() {
  // Never destroyed: jobs still running while the process exits use it.
  static auto* instance = new std::shared_ptr<PEXOCacheService>(std::make_shared<PEXOCacheService>());
  return *instance;
}

void PEXOCacheService::install() {
  PEXOMainManager::setConfigurationSyncStarter(
      [] { sharedInstance()->syncCacheStatusOnCompletion_error(nullptr, nullptr); });
  PEXOMainManager::setSyncCachePageHandler([] { sharedInstance()->syncCachePage(); });
  PEXOMainManager::setClearCachePageHandler([] { sharedInstance()->clearCachePage(); });
}

PEXOCacheService::PEXOCacheService() : cacheQueue_(fnd::DispatchQueue::createSerial("com.kestu.pexo.cache.net")) {}

// ---- hosts

bool PEXOCacheService::isAccountPageModule(const std::string& moduleId) {
  if (!PEXOUtils::pathForModuleId(moduleId)) return false;
  int env = PEXOMainManager::sharedManager()->environmentType();
  for (const char* key : {"PEXO_MOBILE_HOST", "PEXO_ACCOUNT_HOST"}) {
    std::string prefix = PEXOHosts::hostName(PEXOHosts::host(key, env)) + "/";
    if (prefix.size() > 1 && fnd::text::hasPrefix(moduleId, prefix)) return true;
  }
  return false;
}

bool PEXOCacheService::isAllowedSource(const std::string& url) {
  return PEXOHosts::isOriginOf(url, {"PEXO_MOBILE_HOST", "PEXO_ACCOUNT_HOST", "PEXO_CONFIG_HOST"},
                               PEXOMainManager::sharedManager()->environmentType());
}

// ---- configuration

std::string PEXOCacheService::configURL(int environment, double now) {
  std::string prefix;
  if (environment == 2)
    prefix = PEXOHosts::host("PEXO_CONFIG_HOST", 2) + "/export/pexo/pexo-config.txt?cdnversion=";
  else if (environment == 3)
    prefix = PEXOHosts::host("PEXO_CONFIG_HOST", 3) + "/static/apppexo/conf/config.txt?cdnversion=";
  else
    prefix = PEXOHosts::host("PEXO_CONFIG_HOST", 1) + "/static/apppexo/conf/config.txt?cdnversion=";
  std::string url = prefix + std::to_string(static_cast<long long>(std::floor(now / 300.0)));
  auto u = net::URL::parse(url);
  std::string path = u ? u->path() : std::string();
  auto di = PEXODeviceInfoHelper::generateSystemInfoWithInterface(path);
  return url + "&di=" + NSString_UrlEncode::urlEncode(di.value_or(""));
}

void PEXOCacheService::syncCacheStatusOnCompletion_error(std::function<void()> completion,
                                                         std::function<void()> error) {
  // The job holds the service it runs on (when shared).
  cacheQueue_->async([this, self = weak_from_this().lock(), completion = std::move(completion),
                      error = std::move(error)] { runJob(completion, error); });
}

void PEXOCacheService::runJob(const std::function<void()>& completion, const std::function<void()>& error) {
  auto manager = PEXOMainManager::sharedManager();
  auto main = fnd::DispatchQueue::mainQueue();
  auto body = fetch(configURL(manager->environmentType(), fnd::nowEpochSeconds()),
                    net::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  if (!body) {
    main->sync([&] {
      if (error) error();
    });
    return;
  }
  auto defaults = fnd::UserDefaults::standard();
  Value local = defaults->objectForKey(kStatusKey);
  if (!local.isDictionary()) local = Value::dictionary();
  Value file = PEXOJSONUtility::objectFromJSONString(*body);
  if (!file.isDictionary()) file = Value::dictionary();

  if (file["authorized_domains"].isNull())
    defaults->removeObjectForKey(kDomainsKey);
  else
    defaults->setObject_forKey(file["authorized_domains"], kDomainsKey);

  std::string sms =
      stringForKey(file, "fast_reg_sms_num").value_or(fnd::Settings::stringForKey("PEXO_FAST_REG_SMS_NUMBER_DEFAULT"));
  defaults->setObject_forKey(sms, kSMSKey);
  std::optional<int> mode = shareModeOf(file["global_share_strategy"]);
  const Value& specific = file["specific_share_strategy"];
  if (specific.isDictionary())
    if (auto m = shareModeOf(specific[manager->tpl()])) mode = m;

  Value latest = reconcile(file["cache"], local);

  main->sync([&] {
    manager->setFastRegSMSChannel(sms);
    if (mode) manager->setLoginShareMode(*mode);
    defaults->setObject_forKey(latest, kStatusKey);
    defaults->synchronize();
  });
  main->sync([&] {
    if (completion) completion();
  });
}

// ---- reconciliation

Value PEXOCacheService::reconcile(const Value& fileCache, const Value& local) {
  // The file's modules that may be cached.
  Value fileModules = Value::array();
  const Value& listed = fileCache["modules"];
  for (size_t i = 0; listed.isArray() && i < listed.count(); ++i) {
    const Value& m = listed[i];
    if (!m["id"].isString() || !m["ref"].isString()) continue;
    if (!isAccountPageModule(m["id"].stringValue()) || !isAllowedSource(m["ref"].stringValue())) continue;
    fileModules.append(m);
  }

  // A. Modules that left the file lose their page.
  Value stored = Value::array();
  Value storedAll = modulesOf(local);
  for (size_t i = 0; i < storedAll.count(); ++i) {
    const Value& m = storedAll[i];
    std::string id = m["id"].isString() ? m["id"].stringValue() : std::string();
    if (!id.empty() && findById(fileModules, id)) {
      stored.append(m);
      continue;
    }
    auto path = PEXOUtils::pathForModuleId(id);
    if (path && fnd::FileManager::removeItem(*path)) {
      std::lock_guard lock(mapMu_);
      cachePageInfo_.erase(id);
    }
  }

  // B. The records of the file's modules, from their descriptors.
  Value records = Value::array();
  for (size_t i = 0; i < fileModules.count(); ++i) {
    std::string id = fileModules[i]["id"].stringValue();
    auto body = fetch(fileModules[i]["ref"].stringValue(), net::URLRequestCachePolicy::UseProtocolCachePolicy);
    if (body) {
      Value record = Value::dictionary();
      record.set("id", id);
      Value descriptor = PEXOJSONUtility::objectFromJSONString(*body);
      if (descriptor.isDictionary())
        for (const auto& k : descriptor.keys()) record.set(k, descriptor[k]);
      // The descriptor may not move the module elsewhere.
      if (record["id"].isString() && record["id"].stringValue() == id) {
        records.append(record);
        continue;
      }
    }
    if (const Value* old = findById(stored, id)) records.append(*old);
  }

  Value cache = Value::dictionary();
  if (!fileCache["enabled"].isNull()) cache.set("enabled", fileCache["enabled"]);

  // C. Download what changed.
  if (stored.count() > records.count()) {
    cache.set("modules", records);
  } else {
    Value final = Value::array();
    for (size_t i = 0; i < records.count(); ++i) {
      const Value& record = records[i];
      const Value* old = findById(stored, record["id"].stringValue());
      if (old && versionOf(*old) == versionOf(record) && old->count() == record.count()) {
        final.append(*old);
      } else if (downloadRecord(record)) {
        final.append(record);
      } else if (old) {
        final.append(*old);
      }
    }
    cache.set("modules", final);
  }
  Value status = Value::dictionary();
  status.set("cache", cache);
  return status;
}

void PEXOCacheService::syncAllWebContent(Value& modules) {
  Value kept = Value::array();
  for (size_t i = 0; i < modules.count(); ++i)
    if (downloadRecord(modules[i])) kept.append(modules[i]);
  modules = kept;
}

bool PEXOCacheService::downloadRecord(const Value& record) {
  auto url = stringForKey(record, "download_url");
  auto hash = stringForKey(record, "hash");
  if (!url || !hash || !record["id"].isString() || !isAllowedSource(*url)) return false;
  return syncWebContentByDownloadUrl_module_hash(*url, record["id"].stringValue(), *hash);
}

// ---- pages

bool PEXOCacheService::createFileIfDoesntExist(const std::string& path) {
  if (fnd::FileManager::fileExists(path)) return true;
  size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return fnd::FileManager::createDirectory(path.substr(0, slash), true);
}

bool PEXOCacheService::syncWebContentByDownloadUrl_module_hash(const std::string& url, const std::string& moduleId,
                                                               const std::string& hash) {
  auto path = PEXOUtils::pathForModuleId(moduleId);
  if (!path || !isAccountPageModule(moduleId)) return false;
  auto body = fetch(url, net::URLRequestCachePolicy::UseProtocolCachePolicy);
  if (!body) return false;
  auto text = PEXOJSONUtility::stringFromJSONData(fnd::Bytes(body->begin(), body->end()));
  if (!text || NSString_PEXO::md5Encrypt(*text) != hash) return false;
  createFileIfDoesntExist(*path);
  fnd::FileManager::writeAtomically(*path, *text);
  setPageInfoValue_moduleId(*text, moduleId);
  PEXOLogger::writeLog("Cache Module Id: " + moduleId + ", Hash: " + hash);
  return true;
}

std::string PEXOCacheService::preparedPage(const std::string& page) {
  std::string style;
  std::string cssPath = fnd::Bundle::main()->pathForResource_ofType("pexo-custom-style", "css");
  auto css = cssPath.empty() ? std::nullopt : fnd::FileManager::contentsAtPath(cssPath, nullptr, kMaxPageBytes);
  if (!css) {
    PEXOLogger::writeLog(
        "PEXO缓存错误，请保证项目工程内包含 pexo-custom-style.css 和 pexo-nav-back-btn-bg.png 两个文件...");
    style = kPlaceholder;
  } else {
    style = "<style type=\"text/css\">" + *css + "</style>";
    replaceAll(style, "[wendrel_header_logo_img]", dataURL("pexo-nav-top-logo"));
    replaceAll(style, "[wendrel_header_back_btn_bg_img]", dataURL("pexo-nav-back-btn-bg"));
  }
  if (style.empty()) style = kPlaceholder;
  std::string out = page;
  if (style != kPlaceholder) replaceAll(out, kPlaceholder, style);
  return out;
}

void PEXOCacheService::setPageInfoValue_moduleId(const std::string& page, const std::string& moduleId) {
  std::string prepared = preparedPage(page);
  std::lock_guard lock(mapMu_);
  cachePageInfo_[moduleId] = std::move(prepared);
}

std::optional<std::string> PEXOCacheService::cachedPageInfo(const std::string& moduleId) {
  std::lock_guard lock(mapMu_);
  auto it = cachePageInfo_.find(moduleId);
  if (it == cachePageInfo_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> PEXOCacheService::loadCachePage(const std::optional<std::string>& moduleId) {
  if (!moduleId) return std::nullopt;
  if (auto cached = cachedPageInfo(*moduleId)) return cached;
  if (auto path = PEXOUtils::pathForModuleId(*moduleId)) {
    auto text = fnd::FileManager::contentsAtPath(*path, nullptr, kMaxPageBytes);
    if (text && !text->empty()) {
      // Served only while the file is the page its record names.
      Value status = fnd::UserDefaults::standard()->objectForKey(kStatusKey);
      const Value* record = findById(modulesOf(status), *moduleId);
      auto hash = record ? stringForKey(*record, "hash") : std::nullopt;
      if (hash && NSString_PEXO::md5Encrypt(*text) == *hash) {
        setPageInfoValue_moduleId(*text, *moduleId);
        return cachedPageInfo(*moduleId);
      }
    }
  }
  std::string bundled =
      fnd::Bundle::main()->pathForResource_ofType(PEXOUtils::bundleModuleNameForModuleId(*moduleId), "html");
  if (bundled.empty()) return std::nullopt;
  auto text = fnd::FileManager::contentsAtPath(bundled, nullptr, kMaxPageBytes);
  if (!text || text->empty()) return std::nullopt;
  setPageInfoValue_moduleId(*text, *moduleId);
  return cachedPageInfo(*moduleId);
}

void PEXOCacheService::syncCachePage() {
  Value modules = modulesOf(fnd::UserDefaults::standard()->objectForKey(kStatusKey));
  for (size_t i = 0; i < modules.count(); ++i)
    if (modules[i]["id"].isString()) loadCachePage(modules[i]["id"].stringValue());
}

void PEXOCacheService::clearCachePage() {
  std::lock_guard lock(mapMu_);
  cachePageInfo_.clear();
}
