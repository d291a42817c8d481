// Sharing by text message or e-mail through the device's composers: the
// content's link is first converted by the kit's server, the composer is
// filled from the content (the mail carries the last picture), and a sent
// share is reported to the share statistics with the link as it was before.
// The screen has no views of its own. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "kits/social/KSSocialBaseViewController.h"
#include "kits/social/KSSocialError.h"
#include "kits/social/KSSocialShareContent.h"
#include "platform/ui/alert.h"
#include "platform/ui/pickers/compose_view_controller.h"

class KSSocialShareLocalMediaViewController : public KSSocialBaseViewController,
                                              public platform::ui::MessageComposeViewControllerDelegate,
                                              public platform::ui::MailComposeViewControllerDelegate {
 public:
  // `platform` "sms" or "email".
  KSSocialShareLocalMediaViewController(std::string platform, std::shared_ptr<KSSocialShareContent> content,
                                        KSSocialResultBlock result);

  void viewControllerWillShow() override;
  void showSMSViewController();
  void showEmailViewController();
  void messageComposeViewController_didFinishWithResult(platform::ui::MessageComposeViewController& controller,
                                                        platform::ui::MessageComposeResult result) override;
  void mailComposeController_didFinishWithResult_error(platform::ui::MailComposeViewController& controller,
                                                       platform::ui::MailComposeResult result,
                                                       const std::string& error) override;
  void doClose();

  std::string shareType;
  std::optional<std::string> shareUrl;
  std::shared_ptr<KSSocialShareContent> content;

  // Text as HTML character data ("&", "<", ">", quotes escaped).
  static std::string escapeHTML(const std::string& text);

 private:
  void present(const std::shared_ptr<platform::ui::ViewController>& composer);
  void showWait();
  void hideWait();
  // Dismisses the composer, then closes half a second later; the outcome
  // is reported at once.
  void finish(bool sent, int64_t failCode, const char* failMessage, bool failed);

  KSSocialResultBlock callback_;
  std::shared_ptr<platform::ui::ProgressHUD> wait_;
};
