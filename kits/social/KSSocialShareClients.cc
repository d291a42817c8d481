/*
 * Shares links and pictures through the QQ, WeChat and messenger kits and reports the outcome to
 * the caller's block. A share first keeps its statistics data with begin; content of type 0 then
 * has its link converted and its thumbnail resolved, other content has its picture prepared. The
 * finished message goes to the target's send, which stores the block in callback_ and marks the
 * target in the shared handleApp. The answer returns through handleOpenURL to the target's
 * response method, which maps the kit's code and calls finish. Steps that wait for the server go
 * on in lambdas that keep the client alive.
 */
#include "kits/social/KSSocialShareClients.h"

#include <mutex>

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialConfig.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/class_registry.h"
#include "platform/ui/alert.h"
#include "platform/ui/window.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
using fnd::Value;

namespace {
// In bytes, 32 * 1024: the JPEG size from which a thumbnail is scaled down. Whether exactly 32768
// counts is up to the strictlyAbove argument of oversized.
constexpr size_t kThumbLimit = 32768;
// In bytes, 10 * 1024 * 1024; used for the full picture sent to the messenger.
constexpr size_t kPictureLimit = 10485760;

// One mutex for the slots of the three clients. It is not recursive, so code that holds it must
// not call shared() or destroy().
std::mutex& clientsMu() {
  static std::mutex mu;
  return mu;
}

// Each client type gets its own static pointer, which is null until the first use and again after
// destroy().
template <class T>
std::shared_ptr<T>& slot() {
  static std::shared_ptr<T> s;
  return s;
}

template <class T>
std::shared_ptr<T> shared() {
  std::lock_guard lock(clientsMu());
  auto& s = slot<T>();
  if (!s) s = std::make_shared<T>();
  return s;
}

template <class T>
void destroy() {
  // Drops only the slot's reference. A share still waiting for the server holds the client through
  // its lambda, so that client lives on while a later shared() makes another one.
  std::lock_guard lock(clientsMu());
  slot<T>().reset();
}

// Asks the registry on each call and keeps nothing; callers test for null, which stands for an
// absent kit.
template <class T>
std::shared_ptr<T> kit(const char* name) {
  return fnd::ClassRegistry::shared().create<T>(name);
}

// The "请稍后" display over the key window.
std::shared_ptr<ui::ProgressHUD> showWait() {
  ui::Window* key = ui::Window::keyWindow();
  // Without a key window there is nothing to show the display on; hideWait accepts the null that
  // results.
  if (!key) return nullptr;
  auto hud = ui::ProgressHUD::showHUDAddedTo_animated(key, true);
  hud->labelText = "请稍后";
  return hud;
}
void hideWait(const std::shared_ptr<ui::ProgressHUD>& hud, bool animated) {
  if (hud) hud->hide(animated);
}

ui::ImagePtr scaledTo(const ui::ImagePtr& image, double longer) {
  ui::Size s = image->size();
  // The longer side becomes `longer` and the other follows in proportion: 400 x 100 with 200 gives
  // 200 x 50. A smaller image is enlarged the same way, 100 x 50 becoming 200 x 100.
  ui::Size target = s.width >= s.height ? ui::Size{longer, s.height * longer / s.width}
                                        : ui::Size{s.width * longer / s.height, longer};
  return KSSocialUtility::imageWithImageSimple_scaledToSize(image, target);
}

// The two modes differ only at the limit itself: 32768 bytes against 32768 is oversized unless
// strictlyAbove is set.
bool oversized(const KSBytes& jpeg, size_t limit, bool strictlyAbove) {
  return strictlyAbove ? jpeg.size() > limit : jpeg.size() >= limit;
}

ui::ImagePtr decode(const KSBytes& bytes) { return bytes.empty() ? nullptr : ui::Image::fromData(bytes); }

// Resolves the thumbnail of a link share: none without images; the last
// image's thumbnail, else its source (a URL fetched under the wait display).
// `fetchUrls` false hands a URL back as text. A source of another kind ends
// the share (done is not called).
void linkThumbnail(const KSSocialShareContent& content, bool fetchUrls,
                   std::function<void(ui::ImagePtr, std::optional<std::string> url)> done) {
  const KSSocialImageObject* last = content.lastImage();
  if (!last) return done(nullptr, std::nullopt);
  // The image's own thumbnail wins over its source, which also spares the fetch when the source is
  // a URL.
  if (last->thumb_image) return done(last->thumb_image, std::nullopt);
  const auto& src = last->source_image;
  if (auto* image = std::get_if<ui::ImagePtr>(&src)) return done(*image, std::nullopt);
  if (auto* bytes = std::get_if<KSBytes>(&src)) return done(decode(*bytes), std::nullopt);
  if (auto* url = std::get_if<std::string>(&src)) {
    if (!fetchUrls) return done(nullptr, *url);
    auto hud = showWait();
    KSSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl_result(
        *url, [hud, done](KSSocialResultCode code, const std::string&, const Value& data, KSErrorPtr) {
          hideWait(hud, false);
          // A failed fetch still calls done, with a null image, so the share goes on and the
          // target falls back as it does without a thumbnail.
          done(code == KSSocialResultSuccess ? decode(data.bytes()) : nullptr, std::nullopt);
        });
  }
}

// The picture of a picture share: bytes and the default thumbnail. A URL is
// fetched under the wait display.
void pictureOf(const KSSocialImageObject& object, std::function<void(KSBytes, ui::ImagePtr)> done) {
  const auto& src = object.source_image;
  // Refers to `object` directly and so serves only the branches that finish within this call.
  auto thumbOr = [&](ui::ImagePtr fallback) { return object.thumb_image ? object.thumb_image : fallback; };
  if (auto* image = std::get_if<ui::ImagePtr>(&src)) {
    // A null image ends the share here; done is not called.
    if (!*image) return;
    return done((*image)->jpegData(1.0), thumbOr(*image));
  }
  if (auto* bytes = std::get_if<KSBytes>(&src)) return done(*bytes, thumbOr(decode(*bytes)));
  if (auto* url = std::get_if<std::string>(&src)) {
    auto hud = showWait();
    // Copied for the reply, which may come after `object`, held here only by reference, has gone.
    ui::ImagePtr thumb = object.thumb_image;
    KSSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl_result(
        *url, [hud, done, thumb](KSSocialResultCode code, const std::string&, const Value& data, KSErrorPtr) {
          hideWait(hud, false);
          // A failed fetch is passed on as empty bytes; the thumbnail is then the object's own or
          // null.
          KSBytes bytes = code == KSSocialResultSuccess ? data.bytes() : KSBytes();
          done(bytes, thumb ? thumb : decode(bytes));
        });
  }
}

// The link of a link share: the server's conversion, else the content's own.
void convertLink(const std::string& type, const KSSocialShareContent& content, std::function<void(std::string)> done) {
  auto hud = showWait();
  // A copy, because the reply needs the original link as its fallback and `content` is only a
  // reference.
  std::string own = content.url;
  KSSocialAPIRequest::shareAPIRequest()->convertShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
      type, own, content.lightApiKey, content.ksuss,
      [hud, own, done](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr) {
        // The converted link is used only when the call succeeded and "url" is text; in any other
        // case the share continues with the content's own link.
        std::string link = code == KSSocialResultSuccess && answer["url"].isString() ? answer["url"].string() : own;
        // Hidden before done runs, since done may go on to fetch a thumbnail and put up a wait
        // display of its own.
        hideWait(hud, true);
        done(link);
      });
}
}  // namespace

// Collects up to three names from the bundle's info, the primary icon first, and returns the first
// that loads. Null when none does, which callers have to handle.
ui::ImagePtr KSSocialApplicationIcon() {
  auto bundle = fnd::Bundle::main();
  const Value& info = bundle->infoDictionary();
  std::vector<std::string> names;
  const Value& primary = info["CFBundleIcons"]["CFBundlePrimaryIcon"]["CFBundleIconFiles"];
  if (primary[0].isString()) names.push_back(primary[0].string());
  if (info["CFBundleIconFile"].isString()) names.push_back(info["CFBundleIconFile"].string());
  if (info["CFBundleIconFiles"][0].isString()) names.push_back(info["CFBundleIconFiles"][0].string());
  for (const auto& name : names) {
    // Each name is tried as written and then with the extension: "Icon" leads to "Icon" and
    // "Icon.png".
    for (const std::string& file : {name, name + ".png"})
      if (auto image = KSSocialUtility::getSourceImage_inBundle(file, "."); image) return image;
  }
  return nullptr;
}

// Encodes at full quality and, if that is oversized, encodes again from a copy whose longer side
// is 200. The limit only decides whether to scale. A null image gives empty bytes.
KSBytes KSSocialThumbnailJPEG(const ui::ImagePtr& image, size_t limit, bool strictlyAbove) {
  if (!image) return {};
  KSBytes jpeg = image->jpegData(1.0);
  if (oversized(jpeg, limit, strictlyAbove)) jpeg = scaledTo(image, 200)->jpegData(1.0);
  return jpeg;
}

// ---- Common to the three targets

void KSSocialShareClientBase::begin(const KSSocialShareContent& content) {
  // Kept for finish, which reports a successful share long after the content was handed in. This
  // is the content's own link, not the converted one.
  shareUrl_ = content.url;
  lightApiKey_ = content.lightApiKey;
  ksuss_ = content.ksuss;
}

void KSSocialShareClientBase::fail(const std::string& platform, int64_t code, const std::string& message,
                                   bool alertWithoutBlock) {
  auto error = KSSocialError::errorWithErrorCode_errorMsg(code, message);
  // Emptied before the call, so that the block can start another share whose own block then stays
  // in place.
  auto cb = std::move(callback_);
  callback_ = nullptr;
  // The alert appears only when there is no block to tell and the caller asked for it.
  if (cb) cb(KSSocialResultFailed, platform, Value(), error);
  else if (alertWithoutBlock) KSSocialUtility::showErrorAlertWithError(error);
}

void KSSocialShareClientBase::finish(KSSocialResultCode code, const std::string& platform,
                                     const std::string& statisticsType, int64_t errorCode, const std::string& message) {
  // Failures leave through fail with the error code and message given; those two arguments have no
  // use for the other outcomes.
  if (code == KSSocialResultFailed) return fail(platform, errorCode, message);
  auto cb = std::move(callback_);
  callback_ = nullptr;
  if (code == KSSocialResultSuccess) {
    // Only a success is reported for statistics, and no block waits for the reply. The saved link
    // and keys are then cleared; after a cancel they stay until the next begin replaces them.
    KSSocialAPIRequest::shareAPIRequest()->statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
        statisticsType, shareUrl_.value_or(""), lightApiKey_, ksuss_, nullptr);
    shareUrl_.reset();
    lightApiKey_.reset();
    ksuss_.reset();
  }
  if (cb) cb(code, platform, Value(), nullptr);
}

// ---- QQ

std::shared_ptr<KSSocialShareQQ> KSSocialShareQQ::shareQQ() { return shared<KSSocialShareQQ>(); }
void KSSocialShareQQ::destroyQQ() { destroy<KSSocialShareQQ>(); }

bool KSSocialShareQQ::isQQInstalled() {
  // An absent kit counts as an application that is not installed.
  auto api = kit<KSQQApi>(kKSQQApiClass);
  return api && api->isQQInstalled();
}

bool KSSocialShareQQ::isQQSupportApi() {
  auto api = kit<KSQQApi>(kKSQQApiClass);
  return api && api->isQQSupportApi();
}

void KSSocialShareQQ::shareToQQWithPlatformType_content_result(const std::string& platform,
                                                               const std::shared_ptr<KSSocialShareContent>& content,
                                                               KSSocialResultBlock result) {
  if (!content) return;
  begin(*content);
  // Kept because onResp does not learn the platform from the response.
  shareType = platform;
  auto c = content;
  if (c->contentType == 0) {
    // `self` keeps the client alive and `c` the content until both replies, link and thumbnail,
    // have arrived; `platform` and `result` travel as copies.
    convertLink("qqfriend", *c, [this, self = shared_from_this(), platform, c, result](std::string link) {
      linkThumbnail(*c, true, [this, self, platform, c, result, link](ui::ImagePtr thumb, std::optional<std::string>) {
        shareWebPageWithShareType_url_title_description_thumbImage_result(platform, link, c->title, c->description,
                                                                          thumb, result);
      });
    });
    return;
  }
  const KSSocialImageObject* last = c->lastImage();
  // A picture share without images stops here, and the block is not called.
  if (!last) return;
  pictureOf(*last, [this, self = shared_from_this(), platform, c, result](KSBytes picture, ui::ImagePtr thumb) {
    shareImageWithShareType_thumbImage_imageData_title_description_result(platform, thumb, picture, c->title,
                                                                          c->description, result);
  });
}

void KSSocialShareQQ::shareWebPageWithShareType_url_title_description_thumbImage_result(
    const std::string& platform, const std::string& url, const std::string& title, const std::string& description,
    ui::ImagePtr thumb, KSSocialResultBlock result) {
  KSQQMessage message;
  message.kind = KSQQMessage::News;
  message.url = url;
  message.title = title;
  message.description = description;
  // Without a thumbnail the application's icon takes its place, sent at its own size; without
  // either the message has no preview.
  if (thumb) message.previewImageData = KSSocialThumbnailJPEG(thumb, kThumbLimit);
  else if (auto icon = KSSocialApplicationIcon()) message.previewImageData = icon->jpegData(1.0);
  // "qqdenglu" sends the link to QZone, any other platform to a QQ chat.
  send(platform, message, platform == "qqdenglu", std::move(result));
}

void KSSocialShareQQ::shareImageWithShareType_thumbImage_imageData_title_description_result(
    const std::string& platform, ui::ImagePtr thumb, const KSBytes& imageData, const std::string& title,
    const std::string& description, KSSocialResultBlock result) {
  KSQQMessage message;
  message.kind = KSQQMessage::Image;
  message.imageData = imageData;
  // For "qqdenglu" a GIF is turned into a JPEG. If it cannot be decoded, the original bytes stay
  // in the message.
  if (platform == "qqdenglu" && KSSocialUtility::isGifImage(imageData))
    if (auto decoded = decode(imageData)) message.imageData = decoded->jpegData(1.0);
  // Scaled only above the limit: a JPEG of exactly 32768 bytes is sent as it is. A null thumbnail
  // leaves the preview empty.
  message.previewImageData = KSSocialThumbnailJPEG(thumb, kThumbLimit, true);
  message.title = title;
  message.description = description;
  // Pictures go through sendReq for both platforms; the QZone call is used for links alone.
  send(platform, message, false, std::move(result));
}

void KSSocialShareQQ::send(const std::string& platform, const KSQQMessage& message, bool toQZone,
                           KSSocialResultBlock result) {
  // Stored before the request, because fail takes the block from callback_ when the kit refuses at
  // once.
  callback_ = std::move(result);
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppQQ;
  auto api = kit<KSQQApi>(kKSQQApiClass);
  // An absent kit is given the code -1 and so ends like a send error. Codes other than 5 and -1
  // leave the block waiting for onResp.
  int code = !api ? -1 : toQZone ? api->sendReqToQZone(message) : api->sendReq(message);
  if (code == 5) fail(platform, 1008, "分享的内容是无效的");
  else if (code == -1) fail(platform, 1008, "QQ分享发生错误");
}

bool KSSocialShareQQ::handleOpenURL(const std::string& url) {
  // Cleared before the kit reads the URL. If the answer's block started a new share during that
  // call, clearing afterwards would wipe the value its send had set.
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppNone;
  auto api = kit<KSQQApi>(kKSQQApiClass);
  return api && api->handleOpenURL(url, this);
}

void KSSocialShareQQ::onResp(const KSQQResponse& r) {
  // A response of another type ends the wait: the block is dropped without being called.
  if (r.type != 2) {
    callback_ = nullptr;
    return;
  }
  int result = static_cast<int>(fnd::scanInteger(r.result));
  // The result arrives as text: "0" is a success, "-4" a cancel, and anything else, such as "-1",
  // a failure with code 1008.
  KSSocialResultCode code = result == 0 ? KSSocialResultSuccess : result == -4 ? KSSocialResultCancel : KSSocialResultFailed;
  finish(code, shareType, shareType, 1008, "QQ分享发生错误");
}

// ---- WeChat

std::shared_ptr<KSSocialShareWX> KSSocialShareWX::shareWX() { return shared<KSSocialShareWX>(); }
void KSSocialShareWX::destroyWX() { destroy<KSSocialShareWX>(); }

std::shared_ptr<KSWXApi> KSSocialShareWX::getWXClass() { return kit<KSWXApi>(kKSWXApiClass); }

void KSSocialShareWX::registerApp(const std::string& appId) {
  if (auto api = getWXClass()) api->registerApp(appId);
}

bool KSSocialShareWX::isWXAppInstalled() {
  auto api = getWXClass();
  return api && api->isWXAppInstalled();
}

bool KSSocialShareWX::isWXAppSupportApi() {
  auto api = getWXClass();
  return api && api->isWXAppSupportApi();
}

void KSSocialShareWX::shareToWXWithPlatformType_content_result(const std::string& platform,
                                                               const std::shared_ptr<KSSocialShareContent>& content,
                                                               KSSocialResultBlock result) {
  if (!content) return;
  begin(*content);
  auto c = content;
  KSWXMediaMessage message;
  message.title = c->title;
  // A picture message gets no link of its own, so the address is added to the text: description
  // "a" and url "u" give "a,u".
  message.description = c->contentType == 0 ? c->description : c->description + "," + c->url;
  if (c->contentType == 0) {
    // The message is copied into the lambda with title and description set; link and thumbnail are
    // added once known.
    convertLink("weixin", *c, [this, self = shared_from_this(), platform, c, message, result](std::string link) {
      linkThumbnail(*c, true, [this, self, platform, message, result, link](ui::ImagePtr thumb, std::optional<std::string>) {
        shareWebPageWithShareType_message_url_thumbImage_result(platform, message, link, thumb, result);
      });
    });
    return;
  }
  const KSSocialImageObject* last = c->lastImage();
  if (!last) return;
  pictureOf(*last, [this, self = shared_from_this(), platform, message, result](KSBytes picture, ui::ImagePtr thumb) {
    shareImageWithShareType_message_thumbImage_imageData_result(platform, message, thumb, picture, result);
  });
}

namespace {
// The thumbnail rule of WeChat: a large JPEG gives the scaled image, else the JPEG bytes.
void setWXThumb(KSWXMediaMessage& m, const ui::ImagePtr& thumb) {
  // `thumb` must not be null; both callers test it first.
  KSBytes jpeg = thumb->jpegData(1.0);
  // From 32768 bytes on the kit gets a scaled image object, at 32767 the encoded bytes. Only one
  // of the two fields is set here.
  if (oversized(jpeg, kThumbLimit, false)) m.thumbImage = scaledTo(thumb, 200);
  else m.thumbData = std::move(jpeg);
}
}  // namespace

void KSSocialShareWX::shareWebPageWithShareType_message_url_thumbImage_result(const std::string& platform,
                                                                             KSWXMediaMessage message,
                                                                             const std::string& url, ui::ImagePtr thumb,
                                                                             KSSocialResultBlock result) {
  shareType = platform;
  KSWXSendMessageReq req;
  // Scene 0 is chosen for "weixin_session" alone; every other platform gets scene 1.
  req.scene = platform == "weixin_session" ? 0 : 1;
  message.mediaObject = KSWXMediaMessage::WebPage{url};
  if (thumb) setWXThumb(message, thumb);
  else if (auto icon = KSSocialApplicationIcon()) message.thumbImage = icon;
  else {
    // With neither thumbnail nor icon the share becomes plain text, the description and the link
    // with a space between them.
    req.bText = true;
    req.text = message.description + " " + url;
  }
  // A text request carries no media message, so the one built above is left out.
  if (!req.bText) req.message = std::move(message);
  send(std::move(req), std::move(result));
}

void KSSocialShareWX::shareImageWithShareType_message_thumbImage_imageData_result(const std::string& platform,
                                                                                 KSWXMediaMessage message,
                                                                                 ui::ImagePtr thumb,
                                                                                 const KSBytes& imageData,
                                                                                 KSSocialResultBlock result) {
  shareType = platform;
  // A GIF goes as an emoticon only in a session. Elsewhere the same bytes are sent as an ordinary
  // image object.
  if (platform == "weixin_session" && KSSocialUtility::isGifImage(imageData))
    message.mediaObject = KSWXMediaMessage::Emoticon{imageData};
  else
    message.mediaObject = KSWXMediaMessage::ImageObject{imageData};
  // There is no fallback to the icon for pictures; without a thumbnail the message goes out with
  // the picture alone.
  if (thumb) setWXThumb(message, thumb);
  KSWXSendMessageReq req;
  req.message = std::move(message);
  req.scene = platform == "weixin_session" ? 0 : 1;
  send(std::move(req), std::move(result));
}

void KSSocialShareWX::send(KSWXSendMessageReq request, KSSocialResultBlock result) {
  callback_ = std::move(result);
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppWeChat;
  if (auto api = getWXClass()) api->sendReq(request);
}

bool KSSocialShareWX::handleOpenURL(const std::string& url) {
  // Cleared first for the same reason as in the QQ client: a share begun while the kit answers
  // must keep its own value.
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppNone;
  auto api = getWXClass();
  return api && api->handleOpenURL(url, this);
}

void KSSocialShareWX::onResp(const KSWXResponse& r) {
  if (!r.isSendMessageResponse) {
    callback_ = nullptr;
    return;
  }
  // The cancel code here is -2, not QQ's -4; an errCode of -1 would be a failure with code 1005.
  KSSocialResultCode code = r.errCode == 0 ? KSSocialResultSuccess : r.errCode == -2 ? KSSocialResultCancel : KSSocialResultFailed;
  // The block sees the exact platform, such as "weixin_session", while the statistics count them
  // all under "weixin".
  finish(code, shareType, "weixin", 1005, "微信分享发生错误");
}

// ---- The messenger

std::shared_ptr<KSSocialShareRavlo> KSSocialShareRavlo::shareRavlo() {
  // Remembers whether this call made the client, so that the registration can wait until the lock
  // is released; the kit's code then never runs under clientsMu().
  bool made = false;
  std::shared_ptr<KSSocialShareRavlo> target;
  {
    std::lock_guard lock(clientsMu());
    auto& s = slot<KSSocialShareRavlo>();
    if (!s) {
      s = std::make_shared<KSSocialShareRavlo>();
      made = true;
    }
    target = s;
  }
  // Done only by the call that created the client. After destroyRavlo the next call creates a new
  // one and registers again.
  if (made)
    if (auto lib = target->getRavloClass()) lib->registerApp(KSSocialConfig::currentConfig()->apiKey);
  return target;
}

void KSSocialShareRavlo::destroyRavlo() { destroy<KSSocialShareRavlo>(); }

std::shared_ptr<KestuRavloShareLib> KSSocialShareRavlo::getRavloClass() {
  return kit<KestuRavloShareLib>(kKestuRavloShareLibClass);
}

bool KSSocialShareRavlo::isRavloAppInstalled() {
  auto lib = getRavloClass();
  return lib && lib->canOpenKestuRavlo();
}

void KSSocialShareRavlo::shareToRavloWithContent_result(const std::shared_ptr<KSSocialShareContent>& content,
                                                        KSSocialResultBlock result) {
  if (!content) return;
  begin(*content);
  auto c = content;
  if (c->contentType == 0) {
    auto request = kit<KestuRavloUrlRequest>(kKestuRavloUrlRequestClass);
    // The request object is made before the link is converted, so an absent class ends the share
    // without asking the server.
    if (!request) return;
    request->setTitle(c->title);
    request->setDesc(c->description);
    convertLink("kesturavlo", *c, [this, self = shared_from_this(), c, request, result](std::string link) {
      request->setLinkUrl(link);
      // With fetchUrls false a thumbnail given as a URL is not loaded here: it comes back as text
      // and is passed to the messenger as an address.
      linkThumbnail(*c, false, [this, self, request, result](ui::ImagePtr thumb, std::optional<std::string> url) {
        if (url) shareWebPageWithMessage_thumbUrl_result(request, *url, result);
        else shareWebPageWithMessage_thumbImage_result(request, thumb, result);
      });
    });
    return;
  }
  auto request = kit<KestuRavloPictureRequest>(kKestuRavloPictureRequestClass);
  if (!request) return;
  request->setTitle(c->title);
  const KSSocialImageObject* last = c->lastImage();
  // Without images the content's own url is sent as the picture's address.
  if (!last) return shareImageWithMessage_imageUrl_result(request, c->url, std::move(result));
  const auto& src = last->source_image;
  // The source decides the form: an image or decodable bytes are sent as data, a URL as an
  // address. Bytes that cannot be decoded arrive as null and lead to the icon.
  if (auto* image = std::get_if<ui::ImagePtr>(&src)) shareImageWithMessage_ImageData_result(request, *image, std::move(result));
  else if (auto* bytes = std::get_if<KSBytes>(&src)) shareImageWithMessage_ImageData_result(request, decode(*bytes), std::move(result));
  else if (auto* url = std::get_if<std::string>(&src)) shareImageWithMessage_imageUrl_result(request, *url, std::move(result));
}

void KSSocialShareRavlo::shareWebPageWithMessage_thumbImage_result(const std::shared_ptr<KestuRavloUrlRequest>& request,
                                                                   ui::ImagePtr thumb, KSSocialResultBlock result) {
  // A thumbnail is sent as JPEG, scaled if oversized; the icon that replaces a missing one goes as
  // PNG at its own size.
  if (thumb) request->setThumbData(KSSocialThumbnailJPEG(thumb, kThumbLimit));
  else if (auto icon = KSSocialApplicationIcon()) request->setThumbData(icon->pngData());
  send(request, std::move(result));
}

void KSSocialShareRavlo::shareWebPageWithMessage_thumbUrl_result(const std::shared_ptr<KestuRavloUrlRequest>& request,
                                                                 const std::string& thumbUrl, KSSocialResultBlock result) {
  request->setThumbUrl(thumbUrl);
  send(request, std::move(result));
}

void KSSocialShareRavlo::shareImageWithMessage_ImageData_result(const std::shared_ptr<KestuRavloPictureRequest>& request,
                                                                ui::ImagePtr image, KSSocialResultBlock result) {
  if (image) {
    KSBytes jpeg = image->jpegData(1.0);
    // From 10485760 bytes on the picture is encoded again with its longer side at 640; one byte
    // less and it is sent at full size.
    if (jpeg.size() >= kPictureLimit) jpeg = scaledTo(image, 640)->jpegData(1.0);
    request->setImageData(jpeg);
  } else if (auto icon = KSSocialApplicationIcon()) {
    request->setImageData(icon->pngData());
  }
  send(request, std::move(result));
}

void KSSocialShareRavlo::shareImageWithMessage_imageUrl_result(const std::shared_ptr<KestuRavloPictureRequest>& request,
                                                               const std::string& imageUrl, KSSocialResultBlock result) {
  // An empty address puts the icon into the thumbnail field, not the picture field.
  if (!imageUrl.empty()) request->setImageUrl(imageUrl);
  else if (auto icon = KSSocialApplicationIcon()) request->setThumbData(icon->pngData());
  send(request, std::move(result));
}

void KSSocialShareRavlo::send(const std::shared_ptr<KestuRavloRequest>& request, KSSocialResultBlock result) {
  callback_ = std::move(result);
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppRavlo;
  auto lib = getRavloClass();
  // An absent library and a refused request both fail at once. The last argument suppresses the
  // alert, so without a block nothing is shown.
  if (!lib || !lib->shareRequest(request)) fail("ravlo", 1011, "Veskarravlo分享发生错误", false);
}

bool KSSocialShareRavlo::handleOpenURL(const std::string& url) {
  KSSocialConfig::currentConfig()->handleApp = KSSocialHandleAppNone;
  auto lib = getRavloClass();
  return lib && lib->handleOpenURL(url, this);
}

void KSSocialShareRavlo::didShareResult(const KestuRavloAnswer& answer) {
  // The cast tells a share response from other kinds of answer; those drop the block without
  // calling it.
  auto* response = dynamic_cast<const KestuRavloResponse*>(&answer);
  if (!response) {
    callback_ = nullptr;
    return;
  }
  int c = response->errorCode;
  // This kit reports a cancel as 2, where the others use negative codes; 1, for example, is a
  // failure with code 1011.
  KSSocialResultCode code = c == 0 ? KSSocialResultSuccess : c == 2 ? KSSocialResultCancel : KSSocialResultFailed;
  // The block is told "ravlo", while the statistics use "kesturavlo", the same type the link was
  // converted with.
  finish(code, "ravlo", "kesturavlo", 1011, "Veskarravlo分享发生错误");
}
