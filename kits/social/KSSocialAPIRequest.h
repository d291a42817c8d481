// The social kit's client of its server: user information, shares to one
// or several platforms (with or without a picture), token conversion and
// session-token exchange, link conversion and statistics, activation
// statistics; reverse geocoding on the geocoder host and raw fetches.
// Every address takes the scheme and host:port of KS_API_HOST or
// KS_GEOCODER_HOST. Calls on behalf of a platform account are signed with
// its session secret. Main thread; answers arrive on the main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialRequestOperation.h"
#include "kits/social/KSSocialShareContent.h"
#include "platform/location/location.h"

using KSOptText = std::optional<std::string>;

class KSSocialAPIRequest {
 public:
  static std::shared_ptr<KSSocialAPIRequest> shareAPIRequest();
  static void destroyAPIRequest();

  void getUserInfoWithPlatformType_result(const std::string& platform, KSSocialResultBlock result);
  void singlePlatformShareWithPlatformType_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      const std::string& platform, const std::string& title, const std::string& url,
      const std::string& description, const KSSocialImageSource& image,
      const std::optional<platform::location::Location>& location, const KSOptText& lightApiKey,
      const KSOptText& ksuss, KSSocialResultBlock result);
  void multiplePlatformShareWithPlatformTypes_title_url_description_imageSource_locationInfo_lightApiKey_ksuss_result(
      const std::vector<std::string>& platforms, const std::string& title, const std::string& url,
      const std::string& description, const KSSocialImageSource& image,
      const std::optional<platform::location::Location>& location, const KSOptText& lightApiKey,
      const KSOptText& ksuss, KSSocialResultBlock result);
  void convertThirdPlatformTokenWithPlatformType_mediaToken_mediaUid_lightApiKey_ksuss_result(
      const KSOptText& platform, const KSOptText& mediaToken, const KSOptText& mediaUid,
      const KSOptText& lightApiKey, const KSOptText& ksuss, KSSocialResultBlock result);
  void convertShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
      const std::string& type, const std::string& url, const KSOptText& lightApiKey,
      const KSOptText& ksuss, KSSocialResultBlock result);
  void statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
      const std::string& type, const std::string& url, const KSOptText& lightApiKey,
      const KSOptText& ksuss, KSSocialResultBlock result);
  void exchangeTokenWithKsuss_result(const std::string& ksuss, KSSocialResultBlock result);
  void statisticsActivateWithresult(KSSocialResultBlock result);
  void getGeoPositionInfoWithLocation_result(const platform::location::Location& location,
                                             KSSocialResultBlock result);
  void getWebDataWithUrl_result(const std::string& url, KSSocialResultBlock result);
  // Cancels the kit's own requests (running and waiting); others are spared.
  void cancelRequest();

  // The common parameters.
  static KSSocialParams prepareParamsOfInternalAPIWithParams(const KSSocialParams& params);
  static KSSocialParams prepareParamsOfAuthorizeAPIWithPlatformType_params(
      const std::string& platform, const KSSocialParams& params);
  static KSSocialParams prepareParamsOfAuthorizeAPIWithMultiPlatformTypes_params(
      const std::vector<std::string>& platforms, const KSSocialParams& params);

  // scheme://host:port of a host setting, followed by path.
  static std::string urlForHost(const std::string& settingKey, const std::string& path);
  // The https address of path on a host setting, whatever the setting's
  // scheme ("http://h" gives "https://h/...", a written port is kept); ""
  // when the setting is no http(s) address.
  static std::string secureURLForHost(const std::string& settingKey, const std::string& path);

  const std::shared_ptr<KSSocialRequestQueue>& requestQueue() const { return requestQueue_; }

  KSSocialAPIRequest();

 private:
  void enqueue(const std::string& platform, const std::string& url, const std::string& method,
               std::optional<KSSocialParams> params, KSSocialResultBlock result,
               int priority = KSSocialRequestOperation::Normal);
  void linkCall(const std::string& path, const std::string& platformText, const std::string& type,
                const std::string& url, const KSOptText& lightApiKey, const KSOptText& ksuss,
                KSSocialResultBlock result);

  std::shared_ptr<KSSocialRequestQueue> requestQueue_;
};
