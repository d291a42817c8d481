// Shares through other applications on the device: QQ friends and Qzone
// (KSSocialShareQQ), WeChat chats and timeline (KSSocialShareWX) and the
// maker's messenger (KSSocialShareRavlo). Each turns a share content into
// the other kit's message, converts a link through the kit's server first,
// sends it, and turns the answer that comes back through an opened URL into
// the kit's result, reporting a successful share to the server's statistics.
// Main thread; the singletons are made under a lock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialOutsideKits.h"
#include "kits/social/KSSocialShareContent.h"

// What a picture or thumbnail source turned into (shared by the targets).
struct KSSocialClientPicture;

class KSSocialShareClientBase : public std::enable_shared_from_this<KSSocialShareClientBase> {
 public:
  virtual ~KSSocialShareClientBase() = default;

 protected:
  // Starts a share: the content's link, light key and session token kept.
  void begin(const KSSocialShareContent& content);
  // Calls back (or shows the alert without a block) with a failure.
  void fail(const std::string& platform, int64_t code, const std::string& message, bool alertWithoutBlock = true);
  // The answer: 0 success (statistics of `type`), 2 cancel, else the error.
  void finish(KSSocialResultCode code, const std::string& platform, const std::string& statisticsType,
              int64_t errorCode, const std::string& message);

  KSSocialResultBlock callback_;
  std::optional<std::string> shareUrl_, lightApiKey_, ksuss_;
};

class KSSocialShareQQ : public KSSocialShareClientBase, public KSQQApiDelegate {
 public:
  static std::shared_ptr<KSSocialShareQQ> shareQQ();
  static void destroyQQ();

  bool isQQInstalled();
  bool isQQSupportApi();
  void shareToQQWithPlatformType_content_result(const std::string& platform,
                                                const std::shared_ptr<KSSocialShareContent>& content,
                                                KSSocialResultBlock result);
  void shareWebPageWithShareType_url_title_description_thumbImage_result(
      const std::string& platform, const std::string& url, const std::string& title,
      const std::string& description, platform::ui::ImagePtr thumb, KSSocialResultBlock result);
  void shareImageWithShareType_thumbImage_imageData_title_description_result(
      const std::string& platform, platform::ui::ImagePtr thumb, const KSBytes& imageData,
      const std::string& title, const std::string& description, KSSocialResultBlock result);
  bool handleOpenURL(const std::string& url);
  void onResp(const KSQQResponse& response) override;

  std::string shareType;

 private:
  void send(const std::string& platform, const KSQQMessage& message, bool toQZone, KSSocialResultBlock result);
};

class KSSocialShareWX : public KSSocialShareClientBase, public KSWXApiDelegate {
 public:
  static std::shared_ptr<KSSocialShareWX> shareWX();
  static void destroyWX();

  std::shared_ptr<KSWXApi> getWXClass();
  void registerApp(const std::string& appId);
  bool isWXAppInstalled();
  bool isWXAppSupportApi();
  void shareToWXWithPlatformType_content_result(const std::string& platform,
                                                const std::shared_ptr<KSSocialShareContent>& content,
                                                KSSocialResultBlock result);
  void shareWebPageWithShareType_message_url_thumbImage_result(const std::string& platform,
                                                              KSWXMediaMessage message, const std::string& url,
                                                              platform::ui::ImagePtr thumb,
                                                              KSSocialResultBlock result);
  void shareImageWithShareType_message_thumbImage_imageData_result(const std::string& platform,
                                                                  KSWXMediaMessage message,
                                                                  platform::ui::ImagePtr thumb,
                                                                  const KSBytes& imageData,
                                                                  KSSocialResultBlock result);
  bool handleOpenURL(const std::string& url);
  void onResp(const KSWXResponse& response) override;

  std::string shareType;

 private:
  void send(KSWXSendMessageReq request, KSSocialResultBlock result);
};

class KSSocialShareRavlo : public KSSocialShareClientBase, public KestuRavloShareLibResult {
 public:
  // Registers the kit's API key with the messenger library when made.
  static std::shared_ptr<KSSocialShareRavlo> shareRavlo();
  static void destroyRavlo();

  std::shared_ptr<KestuRavloShareLib> getRavloClass();
  bool isRavloAppInstalled();
  void shareToRavloWithContent_result(const std::shared_ptr<KSSocialShareContent>& content,
                                      KSSocialResultBlock result);
  void shareWebPageWithMessage_thumbImage_result(const std::shared_ptr<KestuRavloUrlRequest>& request,
                                                 platform::ui::ImagePtr thumb, KSSocialResultBlock result);
  void shareWebPageWithMessage_thumbUrl_result(const std::shared_ptr<KestuRavloUrlRequest>& request,
                                               const std::string& thumbUrl, KSSocialResultBlock result);
  void shareImageWithMessage_ImageData_result(const std::shared_ptr<KestuRavloPictureRequest>& request,
                                              platform::ui::ImagePtr image, KSSocialResultBlock result);
  void shareImageWithMessage_imageUrl_result(const std::shared_ptr<KestuRavloPictureRequest>& request,
                                             const std::string& imageUrl, KSSocialResultBlock result);
  bool handleOpenURL(const std::string& url);
  void didShareResult(const KestuRavloAnswer& answer) override;

 private:
  void send(const std::shared_ptr<KestuRavloRequest>& request, KSSocialResultBlock result);
};

// The application's own icon (Info.plist's icon names, in their order), or none.
platform::ui::ImagePtr KSSocialApplicationIcon();
// JPEG at quality 1.0; at `limit` bytes or more, scaled to 200 points on the
// longer side and encoded again (not measured again).
KSBytes KSSocialThumbnailJPEG(const platform::ui::ImagePtr& image, size_t limit, bool strictlyAbove = false);
