/*
 * Runs a text-message or e-mail share as a chain of asynchronous steps. Showing the screen starts
 * a link conversion behind a wait indicator; the answer opens the composer that shareType asks
 * for, and the composer's delegate call ends in finish(), which reports the outcome and closes the
 * screen. Mail may need a second request, since a picture given as a link is downloaded before the
 * composer appears. Both requests hold the controller weakly, so an answer that comes after it is
 * gone does nothing. shareUrl keeps the unconverted link while content->url carries the converted
 * one.
 */
#include "kits/social/KSSocialShareLocalMediaViewController.h"

#include "kits/social/KSSocialAPIRequest.h"
#include "kits/social/KSSocialUtility.h"
#include "platform/foundation/dispatch.h"

namespace ui = platform::ui;
namespace fnd = platform::foundation;
using fnd::Value;

KSSocialShareLocalMediaViewController::KSSocialShareLocalMediaViewController(
    std::string platform, std::shared_ptr<KSSocialShareContent> shared, KSSocialResultBlock result)
    : shareType(std::move(platform)), content(std::move(shared)), callback_(std::move(result)) {
  // Every type except "email" counts as SMS here, and viewControllerWillShow() chooses the
  // composer by the same test.
  setViewType(shareType == "email" ? KSSocialViewTypeEmail : KSSocialViewTypeSMS);
}

// One pass over the bytes, so an ampersand written by an escape is not escaped again: a<b&c
// becomes a&lt;b&amp;c. Multi-byte UTF-8 characters pass unchanged, since none of their bytes
// equals one of these ASCII characters.
std::string KSSocialShareLocalMediaViewController::escapeHTML(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void KSSocialShareLocalMediaViewController::showWait() {
  wait_ = ui::ProgressHUD::showHUDAddedTo_animated(view().get(), true);
  wait_->labelText = "请稍后";
}

void KSSocialShareLocalMediaViewController::hideWait() {
  // Moving the pointer out empties wait_, so a second call finds null and does nothing.
  if (auto wait = std::move(wait_)) wait->hide(true);
}

void KSSocialShareLocalMediaViewController::viewControllerWillShow() {
  KSSocialBaseViewController::viewControllerWillShow();
  showWait();
  std::weak_ptr<KSSocialShareLocalMediaViewController> weak =
      std::static_pointer_cast<KSSocialShareLocalMediaViewController>(shared_from_this());
  KSSocialAPIRequest::shareAPIRequest()->convertShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
      shareType, content->url, content->lightApiKey, content->ksuss,
      [weak](KSSocialResultCode code, const std::string&, const Value& answer, KSErrorPtr) {
        auto self = weak.lock();
        if (!self) return;
        self->hideWait();
        // Must come before the next line, which overwrites content->url; finish() sends this copy
        // to the statistics. If the conversion fails or its answer has no string under "url", the
        // share goes on with the unconverted link.
        self->shareUrl = self->content->url;
        if (code == KSSocialResultSuccess && answer["url"].isString()) self->content->url = answer["url"].string();
        if (self->shareType == "email")
          self->showEmailViewController();
        else
          self->showSMSViewController();
      });
}

void KSSocialShareLocalMediaViewController::present(const std::shared_ptr<ui::ViewController>& composer) {
  composer->modalPresentationStyle = ui::ModalPresentationStyle::formSheet;
  presentViewController_animated_completion(composer, true, nullptr);
}

void KSSocialShareLocalMediaViewController::showSMSViewController() {
  auto composer = std::make_shared<ui::MessageComposeViewController>();
  composer->body = content->description + " " + content->url;
  composer->setMessageComposeDelegate(
      std::dynamic_pointer_cast<ui::MessageComposeViewControllerDelegate>(shared_from_this()));
  present(composer);
}

void KSSocialShareLocalMediaViewController::showEmailViewController() {
  auto composer = std::make_shared<ui::MailComposeViewController>();
  composer->setSubject(content->title);
  // The body is declared as HTML, so text and link are both escaped: ?a=1&b=2 goes in as
  // ?a=1&amp;b=2. The SMS body is plain text and needs none of this.
  composer->setMessageBody_isHTML(escapeHTML(content->description) + " " + escapeHTML(content->url), true);
  composer->setMailComposeDelegate(
      std::dynamic_pointer_cast<ui::MailComposeViewControllerDelegate>(shared_from_this()));
  // Empty data adds no attachment. "encoded" marks bytes just produced by jpegData(), which need
  // no GIF test; other bytes are tested so that a GIF keeps its own type and file name.
  auto attach = [composer](const KSBytes& data, bool encoded) {
    if (data.empty()) return;
    bool gif = !encoded && KSSocialUtility::isGifImage(data);
    composer->addAttachmentData_mimeType_fileName(data, gif ? "image/gif" : "image/jpeg",
                                                  gif ? "share.gif" : "share.jpg");
  };
  const KSSocialImageObject* last = content->lastImage();
  if (last) {
    // Only a link needs a download: that branch presents the composer from its answer and returns,
    // while an image object or raw bytes are attached at once and reach the present() at the end.
    if (auto* link = std::get_if<std::string>(&last->source_image)) {
      showWait();
      std::weak_ptr<KSSocialShareLocalMediaViewController> weak =
          std::static_pointer_cast<KSSocialShareLocalMediaViewController>(shared_from_this());
      KSSocialAPIRequest::shareAPIRequest()->getWebDataWithUrl_result(
          *link, [weak, composer, attach](KSSocialResultCode code, const std::string&, const Value& data, KSErrorPtr) {
            auto self = weak.lock();
            if (!self) return;
            self->hideWait();
            // If the download fails the mail is still presented, just without the picture.
            if (code == KSSocialResultSuccess && data.isData()) attach(data.bytes(), false);
            self->present(composer);
          });
      return;
    }
    if (auto* image = std::get_if<ui::ImagePtr>(&last->source_image); image && *image)
      attach((*image)->jpegData(1.0), true);
    else if (auto* bytes = std::get_if<KSBytes>(&last->source_image))
      attach(*bytes, false);
  }
  present(composer);
}

void KSSocialShareLocalMediaViewController::finish(bool sent, int64_t failCode, const char* failMessage,
                                                   bool failed) {
  std::weak_ptr<KSSocialShareLocalMediaViewController> weak =
      std::static_pointer_cast<KSSocialShareLocalMediaViewController>(shared_from_this());
  dismissViewControllerAnimated_completion(true, [weak] {
    auto self = weak.lock();
    if (!self) return;
    // This block holds the controller strongly, unlike the completion around it, so the screen
    // stays alive through the half second until doClose() runs.
    fnd::DispatchQueue::mainQueue()->after(0.5, [self] { self->doClose(); });
  });
  // The delegate methods set at most one of the two flags. With neither set, the outcome counts as
  // cancelled; failCode and failMessage are read only for a failure.
  if (sent) {
    KSSocialAPIRequest::shareAPIRequest()->statisticsShareUrlWithStatisticsType_url_lightApiKey_ksuss_result(
        shareType, shareUrl.value_or(std::string()), std::nullopt, std::nullopt, nullptr);
    if (callback_) callback_(KSSocialResultSuccess, shareType, Value(), nullptr);
  } else if (failed) {
    auto error = KSSocialError::errorWithErrorCode_errorMsg(failCode, std::string(failMessage));
    // Without a callback a failure is shown to the user in an alert, while a cancel passes
    // silently.
    if (callback_)
      callback_(KSSocialResultFailed, shareType, Value(), error);
    else
      KSSocialUtility::showErrorAlertWithError(error);
  } else if (callback_) {
    callback_(KSSocialResultCancel, shareType, Value(), nullptr);
  }
  shareUrl.reset();
}

void KSSocialShareLocalMediaViewController::messageComposeViewController_didFinishWithResult(
    ui::MessageComposeViewController&, ui::MessageComposeResult result) {
  finish(result == ui::MessageComposeResult::sent, 1009, "信息发送失败", result == ui::MessageComposeResult::failed);
}

void KSSocialShareLocalMediaViewController::mailComposeController_didFinishWithResult_error(
    ui::MailComposeViewController&, ui::MailComposeResult result, const std::string&) {
  finish(result == ui::MailComposeResult::sent, 1010, "邮件发送失败", result == ui::MailComposeResult::failed);
}

void KSSocialShareLocalMediaViewController::doClose() { close(true, nullptr); }
