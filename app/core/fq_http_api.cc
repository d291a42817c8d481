#include "app/core/fq_http_api.h"

#include <cassert>
#include <cstdio>

#include "app/core/env.h"
#include "app/core/log_mask.h"
#include "app/core/util/device_util.h"
#include "app/core/util/log_helper.h"
#include "app/core/util/strings.h"
#include "kits/common/NSString_UrlEncode.h"
#include "platform/foundation/thread_check.h"
#include "platform/foundation/files.h"
#include "platform/foundation/json.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text.h"
#include "platform/foundation/user_defaults.h"
#include "platform/network/cookie_storage.h"
#include "platform/security/keychain.h"

namespace text = platform::foundation::text;
using platform::foundation::Value;
using platform::network::URLRequest;
using platform::network::URLRequestCachePolicy;

namespace {

// A setting or user default as text; nothing when absent.
std::optional<std::string> textOf(const Value& v) {
  if (v.isNullOrNullObject()) return std::nullopt;
  return v.isString() ? v.string() : v.description();
}

std::optional<std::string> bundleSetting(const char* key) {
  return textOf(Env::sharedEnv()->getSysProWithKey(key));
}

std::optional<std::string> userId() {
  return textOf(platform::foundation::UserDefaults::standard()->objectForKey("wendrel_uid"));
}

std::string describe(const Value& v) { return v.isString() ? v.string() : v.description(); }

}  // namespace

std::shared_ptr<FQHTTPApi> FQHTTPApi::create() {
  struct Made : FQHTTPApi {};
  return std::make_shared<Made>();
}

FQHTTPApi::FQHTTPApi() {
  request_.setCachePolicy(URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
  request_.setTimeoutInterval(timeOut_);
  request_.setValue_forHTTPHeaderField("XMLHttpRequest", "X-Requested-With");
  if (auto appId = bundleSetting("Auto Update App ID"))
    request_.addValue_forHTTPHeaderField(*appId, "X-FERNQUILL-APP-ID");
  if (auto version = bundleSetting("Auto Update Version Code"))
    request_.addValue_forHTTPHeaderField(*version, "X-FERNQUILL-APP-VERSION");
  char os[32];
  std::snprintf(os, sizeof os, "iOS %.1f", static_cast<double>(DeviceUtil::getIOSVersion()));
  request_.addValue_forHTTPHeaderField(os, "X-FERNQUILL-APP-CLIENT-OS");
  request_.addValue_forHTTPHeaderField("1.0", "X-FERNQUILL-APP-API-VERSION");
}

void FQHTTPApi::setTimeOut(int32_t seconds) {
  timeOut_ = seconds;
  request_.setTimeoutInterval(seconds);
}

void FQHTTPApi::
    getRemoteDataWithUrl_andUrlType_andData_andFiles_andJsonObject_andModifier_FinishCallbackBlock(
        const std::string& url, int32_t urlType, const Value& data, const Value& files, bool json,
        bool modifier, FinishCallback finish) {
  FQ_DCHECK_MAIN_THREAD();
  // In place before the request starts, so that every event finds it.
  finishCallbackBlock_ = std::move(finish);
  Value params = modifier ? setDefaultURLModifier(data) : data;
  std::string target = url;
  if (urlType == 1) {
    get_withData(target, params);
  } else {
    if (modifier) {
      // The default parameters also go into the query, encoded; absent ones are left out.
      std::string query;
      auto addPair = [&](const char* key, const std::optional<std::string>& value) {
        if (!value) return;
        if (!query.empty()) query += "&";
        query += std::string(key) + "=" + NSString_UrlEncode::urlEncode(*value);
      };
      addPair("app_id", bundleSetting("Auto Update App ID"));
      addPair("version_code", bundleSetting("Auto Update Version Code"));
      addPair("wendrel_uid", userId());
      if (!query.empty()) target += "?" + query;
    }
    if (json)
      post_withJSON(target, params);
    else if (!files.isNull())
      post_withData_withFiles(target, params, files);
    else
      post_withData(target, params);
  }
  LogHelper::log_as_fromTag("**************Request Begin***************", LogHelper::kInfo, "NULL");
  LogHelper::log_as_fromTag("URL is:" + FQLogMask::maskedURL(target), LogHelper::kInfo, "NULL");
  if (!params.isNull()) {
    auto text = QWJSONString::QWJSONString(FQLogMask::masked(params));
    LogHelper::log_as_fromTag("Param is:" + text.value_or("(null)"), LogHelper::kInfo, "NULL");
  }
  if (!files.isNull()) {
    auto text = QWJSONString::QWJSONString(FQLogMask::masked(files));
    LogHelper::log_as_fromTag("Files is:" + text.value_or("(null)"), LogHelper::kInfo, "NULL");
  }
  LogHelper::log_as_fromTag("**************Request End***************", LogHelper::kInfo, "NULL");
}

Value FQHTTPApi::setDefaultURLModifier(const Value& params) const {
  Value out = params.isDictionary() ? params.mutableCopy() : Value::dictionary();
  auto put = [&](const char* key, const std::optional<std::string>& value) {
    if (value)
      out.set(key, *value);
    else
      out.remove(key);
  };
  put("app_id", bundleSetting("Auto Update App ID"));
  put("version_code", bundleSetting("Auto Update Version Code"));
  put("wendrel_uid", userId());
  return out;
}

std::string FQHTTPApi::paramsEncode(const Value& params) {
  std::string out;
  if (!params.isDictionary()) return out;
  for (const auto& [key, value] : params.dictionaryItems()) {
    out += NSString_UrlEncode::urlEncode(key) + "=" + NSString_UrlEncode::urlEncode(describe(value)) +
           "&";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

void FQHTTPApi::get_withData(const std::string& url, const Value& params) {
  std::string full = url;
  if (!params.isNull()) full += "?" + paramsEncode(params);
  LogHelper::log_as_fromTag("url is " + FQLogMask::maskedURL(full), LogHelper::kInfo, "NULL");
  request_.setURL(full);
  request_.setHTTPMethod("GET");
  startConnection();
}

void FQHTTPApi::post_withData(const std::string& url, const Value& params) {
  request_.setHTTPMethod("POST");
  request_.setURL(url);
  LogHelper::log_as_fromTag("post to " + FQLogMask::maskedURL(url), LogHelper::kInfo, "FQHTTPApi");
  LogHelper::log_as_fromTag("data:" + paramsEncode(FQLogMask::masked(params)), LogHelper::kInfo,
                            "FQHTTPApi");
  request_.setValue_forHTTPHeaderField("application/x-www-form-urlencoded", "Content-Type");
  request_.setHTTPBody(paramsEncode(params));
  startConnection();
}

void FQHTTPApi::post_withJSON(const std::string& url, const Value& object) {
  request_.setHTTPMethod("POST");
  request_.setURL(url);
  LogHelper::log_as_fromTag("post to " + FQLogMask::maskedURL(url), LogHelper::kInfo, "FQHTTPApi");
  request_.setHTTPBody(platform::foundation::toJson(object));
  request_.setValue_forHTTPHeaderField("application/json", "Content-Type");
  startConnection();
}

std::string FQHTTPApi::getTypeFromPath(std::string_view path) {
  std::string p = text::toLower(path);
  if (p.ends_with("png")) return "image/png";
  if (p.ends_with("log") || p.ends_with("txt")) return "text/plain";
  if (p.ends_with("rar")) return "application/octet-stream ";
  if (p.ends_with("zip")) return "application/x-zip-compressed";
  return "";
}

void FQHTTPApi::post_withData_withFiles(const std::string& url, const Value& params,
                                        const Value& files) {
  // A request of its own: none of the fixed headers.
  request_ = URLRequest(url, URLRequestCachePolicy::ReloadIgnoringLocalCacheData, timeOut_);
  request_.setHTTPMethod("POST");
  const std::string boundary = kBoundary;
  request_.setValue_forHTTPHeaderField("multipart/form-data; boundary=" + boundary, "Content-Type");
  std::string body, logged;
  // A name with a quote or a line break would end its header early or add lines.
  auto headerSafe = [](const std::string& name) {
    return name.find_first_of("\"\r\n") == std::string::npos;
  };
  auto refuse = [&](const std::string& why, int code) {
    LogHelper::log_as_fromTag("request not sent: " + why, LogHelper::kError, "FQHTTPApi");
    failLater(platform::network::URLError::make(code, FQLogMask::maskedURL(url), why));
  };
  for (const auto& [key, value] : params.dictionaryItems()) {
    if (!headerSafe(key)) {
      refuse("a part name holds a quote or line break", platform::network::URLErrorUnknown);
      return;
    }
    std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + key +
                       "\"\r\n\r\n";
    body += head + describe(value) + "\r\n";
    logged += head + (FQLogMask::isHarmlessName(key) ? describe(value) : FQLogMask::kMasked) + "\r\n";
  }
  for (const auto& [field, pathValue] : files.dictionaryItems()) {
    std::string path = describe(pathValue);
    std::string fileName = NSString_QW::getFileNameFromPath(path);
    if (!headerSafe(field) || !headerSafe(fileName)) {
      refuse("a file part name holds a quote or line break", platform::network::URLErrorUnknown);
      return;
    }
    auto bytes = platform::foundation::FileManager::contentsAtPath(path);
    if (!bytes) {
      refuse("file not readable: " + FQLogMask::maskedFilePath(path), platform::network::URLErrorResourceUnavailable);
      return;
    }
    std::string type = getTypeFromPath(path);
    std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                       "\";filename=\"" + fileName + "\"\r\nContent-Type: " +
                       (type.empty() ? "(null)" : type) + "\r\n\r\n";
    body += head + *bytes + "\r\n";
    logged += head + "<" + std::to_string(bytes->size()) + " bytes>\r\n";
  }
  body += "--" + boundary + "--\r\n";
  logged += "--" + boundary + "--\r\n";
  request_.setValue_forHTTPHeaderField(std::to_string(body.size()), "Content-Length");
  LogHelper::log_as_fromTag("strBody is \r\n" + logged, LogHelper::kInfo, "FQHTTPApi");
  request_.setHTTPBody(body);
  startConnection();
}

void FQHTTPApi::failLater(const platform::network::URLError& error) {
  // Callers hear of it from the run loop, as of any other failure.
  platform::foundation::RunLoop::main().post(
      [self = shared_from_this(), error] { self->fail(error); });
}

void FQHTTPApi::startConnection() {
  resultData_.clear();
  connect_ = platform::network::URLConnection::create(request_, shared_from_this(), false);
  connect_->start();
}

FQHTTPApiDelegate* FQHTTPApi::forwardTarget() const {
  if (!delegate_ || delegate_ == static_cast<const FQHTTPApiDelegate*>(this)) return nullptr;
  return delegate_;
}

void FQHTTPApi::connection_didReceiveResponse(platform::network::URLConnection&,
                                              const platform::network::URLResponse& response) {
  if (auto* d = forwardTarget()) d->apiReceivedHTTPStatusCode(response.statusCode);
}

void FQHTTPApi::connection_didReceiveData(platform::network::URLConnection&,
                                          const platform::network::Bytes& data) {
  resultData_.insert(resultData_.end(), data.begin(), data.end());
}

void FQHTTPApi::connectionDidFinishLoading(platform::network::URLConnection&) {
  std::string bytes(resultData_.begin(), resultData_.end());
  std::optional<std::string> raw;
  if (text::isValidUtf8(bytes)) raw = bytes;
  Value object = platform::foundation::parseJson(bytes).value;
  auto finish = std::move(finishCallbackBlock_);
  finishCallbackBlock_ = nullptr;
  if (auto* d = forwardTarget()) d->apiReceivedWithRawString(raw);
  if (finish) finish(raw);
  if (!object.isNull())
    if (auto* d = forwardTarget()) d->apiReceivedWithJSONObject(object);
  connect_.reset();
}

void FQHTTPApi::connection_didFailWithError(platform::network::URLConnection&,
                                            const platform::network::URLError& error) {
  fail(error);
}

void FQHTTPApi::fail(const platform::network::URLError& error) {
  LogHelper::log_as_fromTag("connection error! Error message: " + error.localizedDescription,
                            LogHelper::kError, "FQHTTPApi");
  auto finish = std::move(finishCallbackBlock_);
  finishCallbackBlock_ = nullptr;
  if (auto* d = forwardTarget()) d->apiReceivedError(error);
  if (finish) finish(std::nullopt);
  connect_.reset();
}

// ---- Cookies in the keychain

namespace {

platform::security::KeychainAttributes cookieItemQuery() {
  platform::security::KeychainAttributes q;
  q.service = FQHTTPApi::kCookieItem;
  q.account = FQHTTPApi::kCookieItem;
  return q;
}

}  // namespace

void FQHTTPApi::saveCookies() {
  using platform::security::KeychainStatus;
  auto data = platform::network::CookieStorage::shared().archivedCookies();
  if (data.empty()) {
    LogHelper::log_as_fromTag("cookies not archived", LogHelper::kError, "FQHTTPApi");
    return;
  }
  auto keychain = platform::security::Keychain::shared();
  platform::security::KeychainAttributes changes;
  changes.data = data;
  KeychainStatus status = keychain->update(cookieItemQuery(), changes);
  if (status == KeychainStatus::itemNotFound) {
    auto item = cookieItemQuery();
    item.data = data;
    item.accessible = platform::security::kAccessibleAfterFirstUnlock;
    status = keychain->add(item);
  }
  if (status != KeychainStatus::success)
    LogHelper::log_as_fromTag(std::string("cookies not saved: ") +
                                  platform::security::keychainStatusMessage(status),
                              LogHelper::kError, "FQHTTPApi");
}

void FQHTTPApi::loadCookies() {
  platform::security::KeychainQuery query;
  query.match = cookieItemQuery();
  query.returnData = true;
  platform::security::KeychainItem item;
  if (platform::security::Keychain::shared()->copyMatchingOne(query, &item) !=
      platform::security::KeychainStatus::success)
    return;
  if (!platform::network::CookieStorage::shared().loadArchivedCookies(item.data))
    LogHelper::log_as_fromTag("cookies not restored: the keychain item is not a cookie archive",
                              LogHelper::kError, "FQHTTPApi");
}
