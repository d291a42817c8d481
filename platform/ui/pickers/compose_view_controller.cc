/*
 * Shows a text message or a mail being composed and records the outcome in process-wide logs. Each
 * composer is a navigation controller around one screen, built in its constructor and filled with
 * the current values in viewWillAppear. Sending, saving a draft, cancelling and failing all end in
 * finish, which reports the result once. What is sent or saved is logged before finish runs, so a
 * delegate that reads the logs during its call already finds the new entry.
 */
#include "platform/ui/pickers/compose_view_controller.h"

#include "platform/device/device_profile.h"
#include "platform/ui/window.h"
#include "platform/ui/system_texts.h"

namespace platform::ui {

namespace {

// Created at first use and shared by all message composers; the two mail logs below work the same
// way.
std::vector<ComposedMessage>& messageLog() {
  static std::vector<ComposedMessage> log;
  return log;
}

std::vector<ComposedMail>& mailLog() {
  static std::vector<ComposedMail> log;
  return log;
}

std::vector<ComposedMail>& draftLog() {
  static std::vector<ComposedMail> log;
  return log;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    // The separator depends on the text so far, not on the position: "a", "b" gives "a, b", while
    // an empty first part adds neither text nor comma.
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

// The composer's one screen: a header line and the body under it.
std::shared_ptr<ViewController> composeScreen(const std::string& title, std::shared_ptr<Label>& header,
                                              std::shared_ptr<Label>& body) {
  // The labels go back through the reference parameters, so the composer shares them with the
  // screen and can fill them later.
  auto screen = std::make_shared<ViewController>();
  screen->setTitle(title);
  double width = Screen::bounds().size.width;
  // Below the status and navigation bars the screen extends under.
  header = std::make_shared<Label>(Rect{16, 72, width - 32, 24});
  body = std::make_shared<Label>(Rect{16, 104, width - 32, 24});
  screen->view()->setBackgroundColor(Color::whiteColor());
  // Zero means no limit on lines; the body wraps at the width set next.
  body->setNumberOfLines(0);
  body->preferredMaxLayoutWidth = width - 32;
  screen->view()->addSubview(header);
  screen->view()->addSubview(body);
  return screen;
}

// "Cancel" and "Send" on the composer's screen, once.
template <class Composer>
void addBarItems(Composer& composer) {
  if (composer.viewControllers().empty()) return;
  NavigationItem* item = composer.viewControllers().front()->navigationItem();
  // The view can appear more than once; items from the first time stay and are not added again.
  if (!item->leftBarButtonItems().empty()) return;
  // The composer owns the screen that holds these items, so a strong pointer here would keep it
  // alive for good.
  std::weak_ptr<ViewController> weak = composer.weak_from_this();
  // Makes a bar action from a member function such as cancel or send; it does nothing once the
  // composer is gone.
  auto run = [weak](void (Composer::*action)()) {
    return [weak, action](BarButtonItem&) {
      if (auto c = std::dynamic_pointer_cast<Composer>(weak.lock())) ((*c).*action)();
    };
  };
  item->setLeftBarButtonItem(
      BarButtonItem::initWithTitle_style_action(systemText("Cancel"), BarButtonItemStyle::plain, run(&Composer::cancel)));
  item->setRightBarButtonItem(
      BarButtonItem::initWithTitle_style_action(systemText("Send"), BarButtonItemStyle::done, run(&Composer::send)));
}

void showBody(Label& label, const std::string& text) {
  // sizeToFit may change the width as well as the height. Putting the old width back keeps only
  // the new height, so the label still spans the screen.
  double width = label.frame().size.width;
  label.setText(text);
  label.sizeToFit();
  Rect f = label.frame();
  f.size.width = width;
  label.setFrame(f);
}

}  // namespace

// ---- Text messages.

MessageComposeViewController::MessageComposeViewController() {
  setViewControllers_animated({composeScreen(systemText("New Message"), recipientsLabel_, bodyLabel_)}, false);
}

bool MessageComposeViewController::canSendText() { return device::DeviceProfile::current().canSendText; }

bool MessageComposeViewController::addAttachmentData_typeIdentifier_filename(std::vector<uint8_t> data,
                                                                            const std::string& type,
                                                                            const std::string& filename) {
  if (data.empty()) return false;
  attachments_.push_back({std::move(data), type, filename});
  return true;
}

void MessageComposeViewController::viewWillAppear(bool animated) {
  NavigationController::viewWillAppear(animated);
  // Done here and not in the constructor, where weak_from_this would still be empty and the
  // buttons would do nothing.
  addBarItems(*this);
  // The public fields are read at each appearance; a change made while the composer is on screen
  // shows only when it appears again.
  recipientsLabel_->setText(systemText("To: ") + joined(recipients));
  // A subject gets a line of its own above the body: "Hi" and "there" show as two lines, and
  // without a subject the body stands alone.
  showBody(*bodyLabel_, subject.empty() ? body : subject + "\n" + body);
}

void MessageComposeViewController::send() {
  if (finished_) return;
  // A failed message is not logged.
  if (!canSendText() || recipients.empty()) {
    finish(MessageComposeResult::failed);
    return;
  }
  messageLog().push_back({recipients, subject, body, attachments_});
  finish(MessageComposeResult::sent);
}

void MessageComposeViewController::cancel() {
  if (!finished_) finish(MessageComposeResult::cancelled);
}

void MessageComposeViewController::failSending() {
  if (!finished_) finish(MessageComposeResult::failed);
}

void MessageComposeViewController::finish(MessageComposeResult result) {
  // Set before the delegate is told, so a send or cancel made from inside its callback does
  // nothing.
  finished_ = true;
  // The delegate may release the composer during the call; this keeps it alive until the method
  // returns.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->messageComposeViewController_didFinishWithResult(*this, result);
  } else if (presentingViewController()) {
    dismissViewControllerAnimated_completion(true);
  }
}

// This is the live log, not a copy: a later send or a reset can invalidate references to its
// elements.
const std::vector<ComposedMessage>& MessageComposeViewController::sentMessages() { return messageLog(); }

void MessageComposeViewController::resetSentMessages() { messageLog().clear(); }

// ---- Mail.

MailComposeViewController::MailComposeViewController() {
  setViewControllers_animated({composeScreen(systemText("New Mail"), subjectLabel_, bodyLabel_)}, false);
}

bool MailComposeViewController::canSendMail() { return device::DeviceProfile::current().canSendMail; }

void MailComposeViewController::addAttachmentData_mimeType_fileName(std::vector<uint8_t> data,
                                                                    const std::string& mimeType,
                                                                    const std::string& fileName) {
  if (data.empty()) return;
  mail_.attachments.push_back({std::move(data), mimeType, fileName});
}

void MailComposeViewController::viewWillAppear(bool animated) {
  NavigationController::viewWillAppear(animated);
  addBarItems(*this);
  subjectLabel_->setText(mail_.subject);
  // Everything goes into the one body label: the recipients, a Cc line only if there are any, an
  // empty line, then the body. Bcc recipients are not displayed but stay in mail_ and so reach the
  // log.
  std::string header = systemText("To: ") + joined(mail_.toRecipients);
  if (!mail_.ccRecipients.empty()) header += "\n" + systemText("Cc: ") + joined(mail_.ccRecipients);
  // HTML bodies are shown as their text; tags are not interpreted.
  showBody(*bodyLabel_, header + "\n\n" + mail_.body);
}

void MailComposeViewController::send() {
  if (finished_) return;
  // Only the device is checked; unlike a text message, a mail without recipients counts as sent.
  if (!canSendMail()) {
    finish(MailComposeResult::failed, "The device cannot send mail.");
    return;
  }
  mailLog().push_back(mail_);
  finish(MailComposeResult::sent, "");
}

// Does not ask canSendMail, so a draft can be saved on a device that cannot send.
void MailComposeViewController::saveDraft() {
  if (finished_) return;
  draftLog().push_back(mail_);
  finish(MailComposeResult::saved, "");
}

void MailComposeViewController::cancel() {
  if (!finished_) finish(MailComposeResult::cancelled, "");
}

void MailComposeViewController::failSending(const std::string& error) {
  if (!finished_) finish(MailComposeResult::failed, error);
}

// Works as the message composer's finish: the flag first, then the delegate, or dismissal when no
// delegate is alive.
void MailComposeViewController::finish(MailComposeResult result, const std::string& error) {
  finished_ = true;
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) {
    d->mailComposeController_didFinishWithResult_error(*this, result, error);
  } else if (presentingViewController()) {
    dismissViewControllerAnimated_completion(true);
  }
}

const std::vector<ComposedMail>& MailComposeViewController::sentMails() { return mailLog(); }

const std::vector<ComposedMail>& MailComposeViewController::savedDrafts() { return draftLog(); }

// Clears the saved drafts too, not just the sent mails.
void MailComposeViewController::resetSentMails() {
  mailLog().clear();
  draftLog().clear();
}

}  // namespace platform::ui
