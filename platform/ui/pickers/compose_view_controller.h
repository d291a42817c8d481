// The text-message and mail composers. Whether the device can send comes
// from the device profile (canSendText, canSendMail). Nothing leaves the
// process: a sent message or mail is recorded (sentMessages, sentMails) for
// tests to read. Tests play the user with send, cancel, saveDraft and
// failSending, or with the composer's bar: "Cancel" on the left, "Send" on
// the right (reporting sent or failed as send does). Like the platform's, a
// composer stays presented when it finishes: the delegate dismisses it
// (without a delegate it dismisses itself). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"

namespace platform::ui {

enum class MessageComposeResult { cancelled = 0, sent = 1, failed = 2 };
enum class MailComposeResult { cancelled = 0, saved = 1, sent = 2, failed = 3 };

struct ComposeAttachment {
  std::vector<uint8_t> data;
  std::string type;  // message: type identifier; mail: MIME type
  std::string filename;
};

struct ComposedMessage {
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  std::vector<ComposeAttachment> attachments;
};

struct ComposedMail {
  std::string subject;
  std::vector<std::string> toRecipients, ccRecipients, bccRecipients;
  std::string body;
  bool bodyIsHTML = false;
  std::vector<ComposeAttachment> attachments;
};

class MessageComposeViewController;
class MailComposeViewController;

class MessageComposeViewControllerDelegate {
 public:
  virtual ~MessageComposeViewControllerDelegate() = default;
  virtual void messageComposeViewController_didFinishWithResult(MessageComposeViewController& controller,
                                                                MessageComposeResult result) {}
};

class MailComposeViewControllerDelegate {
 public:
  virtual ~MailComposeViewControllerDelegate() = default;
  // `error` is empty unless the result is failed.
  virtual void mailComposeController_didFinishWithResult_error(MailComposeViewController& controller,
                                                               MailComposeResult result,
                                                               const std::string& error) {}
};

class MessageComposeViewController : public NavigationController {
 public:
  MessageComposeViewController();

  static bool canSendText();
  static bool canSendSubject() { return canSendText(); }
  static bool canSendAttachments() { return canSendText(); }

  // Not owned; called while it lives.
  void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  // False (nothing added) when the data is empty.
  bool addAttachmentData_typeIdentifier_filename(std::vector<uint8_t> data, const std::string& type,
                                                 const std::string& filename);
  const std::vector<ComposeAttachment>& attachments() const { return attachments_; }

  // ---- The user. Each finishes the composer once; later calls do nothing.
  // Sent when the device can send texts and there is a recipient, else failed.
  void send();
  void cancel();
  // The message could not be sent (no network, say).
  void failSending();
  bool isFinished() const { return finished_; }

  // What the composer shows (after its view loaded).
  Label* recipientsLabel() const { return recipientsLabel_.get(); }
  Label* bodyLabel() const { return bodyLabel_.get(); }
  void viewWillAppear(bool animated) override;
  // Escape: as "Cancel".
  bool accessibilityPerformEscape() override {
    cancel();
    return true;
  }

  // Messages sent in this process, oldest first.
  static const std::vector<ComposedMessage>& sentMessages();
  static void resetSentMessages();

 private:
  void finish(MessageComposeResult result);
  std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
  std::vector<ComposeAttachment> attachments_;
  std::shared_ptr<Label> recipientsLabel_, bodyLabel_;
  bool finished_ = false;
};

class MailComposeViewController : public NavigationController {
 public:
  MailComposeViewController();

  static bool canSendMail();

  // Not owned; called while it lives.
  void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> d) { delegate_ = std::move(d); }

  void setSubject(const std::string& subject) { mail_.subject = subject; }
  void setToRecipients(std::vector<std::string> r) { mail_.toRecipients = std::move(r); }
  void setCcRecipients(std::vector<std::string> r) { mail_.ccRecipients = std::move(r); }
  void setBccRecipients(std::vector<std::string> r) { mail_.bccRecipients = std::move(r); }
  void setMessageBody_isHTML(const std::string& body, bool isHTML) {
    mail_.body = body;
    mail_.bodyIsHTML = isHTML;
  }
  // Empty data is ignored.
  void addAttachmentData_mimeType_fileName(std::vector<uint8_t> data, const std::string& mimeType,
                                           const std::string& fileName);
  const ComposedMail& mail() const { return mail_; }

  // ---- The user. Each finishes the composer once; later calls do nothing.
  // Sent when the device can send mail, else failed.
  void send();
  void saveDraft();
  void cancel();
  void failSending(const std::string& error = "The mail could not be sent.");
  bool isFinished() const { return finished_; }

  Label* subjectLabel() const { return subjectLabel_.get(); }
  Label* bodyLabel() const { return bodyLabel_.get(); }
  void viewWillAppear(bool animated) override;
  // Escape: as "Cancel".
  bool accessibilityPerformEscape() override {
    cancel();
    return true;
  }

  // Mails sent and drafts saved in this process, oldest first.
  static const std::vector<ComposedMail>& sentMails();
  static const std::vector<ComposedMail>& savedDrafts();
  static void resetSentMails();

 private:
  void finish(MailComposeResult result, const std::string& error);
  std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
  ComposedMail mail_;
  std::shared_ptr<Label> subjectLabel_, bodyLabel_;
  bool finished_ = false;
};

}  // namespace platform::ui
