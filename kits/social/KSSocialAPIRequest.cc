#include "kits/social/KSSocialAPIRequest.h"

#include <cstdio>
#include <mutex>

#include "kits/social/KSSocialConfig.h"
#include "kits/social/KSSocialUserInfo.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/settings.h"
#include "platform/network/url.h"

namespace fnd = platform::foundation;
namespace loc = platform::location;

namespace {
std::mutex& apiMu() {
  static std::mutex mu;
  return mu;
}
std::shared_ptr<KSSocialAPIRequest>& apiSlot() {
  static std::shared_ptr<KSSocialAPIRequest> slot;
  return slot;
}

std::string fmt(const char* format, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

void putOptional(KSSocialParams& p, const char* key, const KSOptText& v) {
  if (v) p.set(key, *v);
}

// Every text but "encode" becomes the Base64 of its bytes (an empty text stays).
void encodeTexts(KSSocialParams& p) {
  for (auto& [key, value] : p.entries()) {
    auto* s = std::get_if<std::string>(&value);
    if (!s || key == "encode") continue;
    *s = KSSocialUtility::stringByEncodingData(*s).value_or("");
  }
}

bool hasSession(const std::shared_ptr<KSSocialUserInfo>& info) {
  return info && info->session_key && info->session_secret;
}

void addShareParams(KSSocialParams& p, const std::string& title, const std::string& url,
                    const std::string& description, const KSSocialImageSource& image,
                    const std::optional<loc::Location>& location, const KSOptText& lightApiKey,
                    const KSOptText& ksuss, bool* upload) {
  p.set("title", title);
  p.set("url", url);
  p.set("content", description);
  *upload = false;
  if (auto* img = std::get_if<platform::ui::ImagePtr>(&image); img && *img) {
    p.set("pic", *img);
    *upload = true;
  } else if (auto* bytes = std::get_if<KSBytes>(&image)) {
    p.set("pic", *bytes);
    *upload = true;
  } else if (auto* text = std::get_if<std::string>(&image)) {
    p.set("pic_url", *text);
  }
  if (location) {
    p.set("lat", fmt("%f", location->coordinate.latitude));
    p.set("long", fmt("%f", location->coordinate.longitude));
  }
  putOptional(p, "statis_client_id", lightApiKey);
  putOptional(p, "ksuss", ksuss);
}
}  // namespace

KSSocialAPIRequest::KSSocialAPIRequest() : requestQueue_(KSSocialRequestQueue::create()) {}

std::shared_ptr<KSSocialAPIRequest> KSSocialAPIRequest::shareAPIRequest() {
  std::lock_guard lock(apiMu());
  if (!apiSlot()) apiSlot() = std::make_shared<KSSocialAPIRequest>();
  return apiSlot();
}

void KSSocialAPIRequest::destroyAPIRequest() {
  std::shared_ptr<KSSocialAPIRequest> old;
  {
    std::lock_guard lock(apiMu());
    old.swap(apiSlot());
  }
}

std::string KSSocialAPIRequest::urlForHost(const std::string& key, const std::string& path) {
  std::string base = fnd::Settings::stringForKey(key);
  size_t scheme = base.find("://");
  size_t slash = base.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (slash != std::string::npos) base.resize(slash);
  return base + path;
}

std::string KSSocialAPIRequest::secureURLForHost(const std::string& key, const std::string& path) {
  auto origins = platform::network::URL::originsOfHost(fnd::Settings::stringForKey(key));
  if (origins.empty()) return {};
  const platform::network::Origin& https = origins.back();  // the host's https origin
  std::string host = https.host.find(':') == std::string::npos ? https.host : "[" + https.host + "]";
  return "https://" + host + (https.port == 443 ? "" : ":" + std::to_string(https.port)) + path;
}

KSSocialParams KSSocialAPIRequest::prepareParamsOfInternalAPIWithParams(const KSSocialParams& params) {
  KSSocialParams p = params;
  auto config = KSSocialConfig::currentConfig();
  p.set("cuid", config->cuid);
  p.set("cua", config->cua);
  p.set("cut", config->cut);
  if (!config->crd.empty()) p.set("crd", config->crd);
  return p;
}

KSSocialParams KSSocialAPIRequest::prepareParamsOfAuthorizeAPIWithPlatformType_params(
    const std::string& platform, const KSSocialParams& params) {
  KSSocialParams p = prepareParamsOfInternalAPIWithParams(params);
  auto info = KSSocialUserVector::defaultUserVector()->getUserInfoWithPlatformType(platform);
  if (!hasSession(info)) return p;
  p.set("session_key", *info->session_key);
  p.set("timestamp", fmt("%f", fnd::nowEpochSeconds()));
  p.set("encode", "base64");
  p.set("sign", KSSocialUtility::generateSig_andSessionSecret(p, *info->session_secret));
  encodeTexts(p);
  return p;
}

KSSocialParams KSSocialAPIRequest::prepareParamsOfAuthorizeAPIWithMultiPlatformTypes_params(
    const std::vector<std::string>& platforms, const KSSocialParams& params) {
  KSSocialParams p = prepareParamsOfInternalAPIWithParams(params);
  auto store = KSSocialUserVector::defaultUserVector();
  std::string keys, secrets;
  for (const auto& platform : platforms) {
    auto info = store->getUserInfoWithPlatformType(platform);
    if (!hasSession(info)) continue;
    if (!keys.empty()) keys += ",";
    keys += *info->session_key;
    secrets += *info->session_secret;
  }
  p.set("session_keys", keys);
  p.set("timestamp", std::to_string(static_cast<int>(fnd::nowEpochSeconds())));
  p.set("encode", "base64");
  p.set("sign", KSSocialUtility::generateSig_andSessionSecret(p, secrets));
  encodeTexts(p);
  return p;
}

void KSSocialAPIRequest::enqueue(const std::string& platform, const std::string& url,
                                 const std::string& method, std::optional<KSSocialParams> params,
                                 KSSocialResultBlock result, int priority) {
  auto op = KSSocialRequestOperation::createRequestWithPlatformType_url_httpMethod_params_result(
      platform, url, method, std::move(params), std::move(result));
  op->setQueuePriority(priority);
  requestQueue_->addOperation(op);
}

void KSSocialAPIRequest::getUserInfoWithPlatformType_result(const std::string& platform,
                                                            KSSocialResultBlock result) {
  enqueue(platform, urlForHost("KS_API_HOST", "/social/api/2.0/user/info"), "GET",
          prepareParamsOfAuthorizeAPIWithPlatformType_params(platform, {}), std::move(result));
}

void KSSocialAPIRequest::
    singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
        const std::string& platform, const std::string& title, const std::string& url,
        const std::string& description, const KSSocialImageSource& image,
        const std::optional<loc::Location>& location, const KSOptText& lightApiKey,
        const KSOptText& ksuss, KSSocialResultBlock result) {
  KSSocialParams p;
  bool upload = false;
  addShareParams(p, title, url, description, image, location, lightApiKey, ksuss, &upload);
  std::string path = upload ? "/social/api/2.0/share/upload" : "/social/api/2.0/share";
  enqueue(platform, urlForHost("KS_API_HOST", path), "POST",
          prepareParamsOfAuthorizeAPIWithPlatformType_params(platform, p), std::move(result));
}

void KSSocialAPIRequest::
    multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
        const std::vector<std::string>& platforms, const std::string& title, const std::string& url,
        const std::string& description, const KSSocialImageSource& image,
        const std::optional<loc::Location>& location, const KSOptText& lightApiKey,
        const KSOptText& ksuss, KSSocialResultBlock result) {
  KSSocialParams p;
  bool upload = false;
  addShareParams(p, title, url, description, image, location, lightApiKey, ksuss, &upload);
  std::string joined;
  for (const auto& k : platforms) joined += (joined.empty() ? "" : ",") + k;
  std::string path = upload ? "/social/api/2.0/share_batch/upload" : "/social/api/2.0/share_batch";
  enqueue(joined, urlForHost("KS_API_HOST", path), "POST",
          prepareParamsOfAuthorizeAPIWithMultiPlatformTypes_params(platforms, p), std::move(result));
}

void KSSocialAPIRequest::convertThirdPlatformTokenWithPlatformType_mediaToken_mediaUid_lightApiKey_ksuss_result(
    const KSOptText& platform, const KSOptText& mediaToken, const KSOptText& mediaUid,
    const KSOptText& lightApiKey, const KSOptText& ksuss, KSSocialResultBlock result) {
  KSSocialParams p{{"grant_type", std::string("media_token")},
                   {"client_id", KSSocialConfig::currentConfig()->apiKey}};
  putOptional(p, "media_type", platform);
  putOptional(p, "media_token", mediaToken);
  putOptional(p, "media_uid", mediaUid);
  putOptional(p, "statis_client_id", lightApiKey);
  putOptional(p, "ksuss", ksuss);
  enqueue(platform.value_or(""), urlForHost("KS_API_HOST", "/social/oauth/2.0/token"), "POST",
          prepareParamsOfInternalAPIWithParams(p), std::move(result));
}

void KSSocialAPIRequest::linkCall(const std::string& path, const std::string& platformText,
                                  const std::string& type, const std::string& url,
                                  const KSOptText& lightApiKey, const KSOptText& ksuss,
                                  KSSocialResultBlock result) {
  KSSocialParams p{{"url", url},
                   {"client_id", KSSocialConfig::currentConfig()->apiKey},
                   {"media_type", type}};
  putOptional(p, "statis_client_id", lightApiKey);
  putOptional(p, "ksuss", ksuss);
  enqueue(platformText, urlForHost("KS_API_HOST", path), "POST",
          prepareParamsOfInternalAPIWithParams(p), std::move(result));
}

void KSSocialAPIRequest::convertShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
    const std::string& type, const std::string& url, const KSOptText& lightApiKey,
    const KSOptText& ksuss, KSSocialResultBlock result) {
  linkCall("/social/api/2.0/share/back/url", "", type, url, lightApiKey, ksuss, std::move(result));
}

void KSSocialAPIRequest::statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
    const std::string& type, const std::string& url, const KSOptText& lightApiKey,
    const KSOptText& ksuss, KSSocialResultBlock result) {
  linkCall("/social/api/2.0/share/statistics", type, type, url, lightApiKey, ksuss,
           std::move(result));
}

void KSSocialAPIRequest::exchangeTokenWithKsuss_result(const std::string& ksuss,
                                                       KSSocialResultBlock result) {
  KSSocialParams p{{"grant_type", std::string("ksuss")},
                   {"client_id", KSSocialConfig::currentConfig()->apiKey},
                   {"ksuss", ksuss}};
  enqueue("", urlForHost("KS_API_HOST", "/social/oauth/2.0/token"), "POST",
          prepareParamsOfInternalAPIWithParams(p), std::move(result));
}

void KSSocialAPIRequest::statisticsActivateWithresult(KSSocialResultBlock result) {
  KSSocialParams p{{"client_id", KSSocialConfig::currentConfig()->apiKey}};
  enqueue("", urlForHost("KS_API_HOST", "/social/api/statistics/activate_widget"), "POST",
          prepareParamsOfInternalAPIWithParams(p), std::move(result));
}

void KSSocialAPIRequest::getGeoPositionInfoWithLocation_result(const loc::Location& location,
                                                               KSSocialResultBlock result) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%f,%f", location.coordinate.latitude, location.coordinate.longitude);
  KSSocialParams p{{"location", std::string(buf)},
                   {"pois", std::string("0")},
                   {"ak", fnd::Settings::stringForKey("KS_GEOCODER_AK")},
                   {"output", std::string("json")}};
  enqueue("", urlForHost("KS_GEOCODER_HOST", "/geocoder/v2/"), "GET", p, std::move(result),
          KSSocialRequestOperation::Low);
}

void KSSocialAPIRequest::getWebDataWithUrl_result(const std::string& url, KSSocialResultBlock result) {
  enqueue("", url, "GET", std::nullopt, std::move(result), KSSocialRequestOperation::Low);
}

void KSSocialAPIRequest::cancelRequest() {
  if (requestQueue_->operationCount() > 0) requestQueue_->cancelAllOperations();
}
